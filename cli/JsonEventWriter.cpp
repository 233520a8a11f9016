/*
 * Serializes each event as a single JSON line that starts with four fixed keys, followed by the
 * caller's fields, and flushes it so a reader sees every line at once.
 */
#include "cli/JsonEventWriter.h"

#include <cmath>

JsonEventWriter::JsonEventWriter(std::ostream& out, std::string device)
    : out_(out), device_(std::move(device)), start_(std::chrono::steady_clock::now()) {}

double JsonEventWriter::Elapsed() const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start_)
                        .count();
    // duration_cast truncates to whole milliseconds before dividing, e.g. 1234.9 ms gives 1.234.
    return static_cast<double>(ms) / 1000.0;
}

void JsonEventWriter::Write(const std::string& event, const Fields& fields) {
    Fields line;
    line["schema"] = 1;
    line["event"] = event;
    line["time"] = Elapsed();
    line["device"] = device_;
    // A field with the same name as one of the fixed keys overwrites its value but keeps its early
    // position, because ordered_json keeps the first insertion order.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        line[it.key()] = it.value();
    }
    // Texts from the module or the file system may hold bytes that are not UTF-8.
    out_ << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    out_.flush();
}
