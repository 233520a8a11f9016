/*
 * Reads and writes the --state file: a JSON object with schema 1 and a "modules" map keyed by
 * device, each entry holding a record's five texts. Load replaces the in-memory records as a whole
 * and treats a missing file as an empty state. Any other problem leaves the records empty and sets
 * a localized error. Save rewrites the entire file, first to PATH.tmp and then by renaming that
 * over PATH, so a failed write leaves PATH as it was. Find returns a pointer into the map that
 * stays usable until Clear or Load empties it.
 */
#include "cli/FleetState.h"

#include "cli/CliText.h"
#include "workflow/Utf8Path.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The file text may be at most 64 MiB (64 << 20 bytes); a larger file is reported as unreadable
// rather than parsed.
constexpr std::size_t kMaxStateBytes = 64u << 20;

// A missing key and a value that is not a string both read as an empty string. This includes the
// nulls Save writes for empty fields, so empty fields survive a Save followed by a Load.
std::string Text(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

// Clearing first means a failing load never leaves records from an earlier load behind.
bool FleetState::Load(const std::string& path, std::string& error) {
    records_.clear();
    const std::filesystem::path file = PathFromUtf8(path);
    std::error_code ec;
    // exists with an error code returns false when it fails, so an error while checking and a
    // missing file both give an empty state with no error.
    if (!std::filesystem::exists(file, ec)) {
        return true;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    if (in) {
        content << in.rdbuf();
    }
    const std::string text = content.str();
    // Covers both a file that could not be opened and text above the size bound.
    if (!in || text.size() > kMaxStateBytes) {
        error = CliText("IDS_CLI_STATE_UNREADABLE", {path});
        return false;
    }
    // With allow_exceptions false, bad JSON gives a discarded value instead of throwing. The top
    // level must be an object with schema 1 and an object under "modules"; a missing schema reads
    // as 0 and is rejected.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object() || json.value("schema", 0) != 1 ||
        !json.contains("modules") || !json["modules"].is_object()) {
        error = CliText("IDS_CLI_STATE_UNREADABLE", {path});
        return false;
    }
    // A single entry that is not an object rejects the whole file and clears what was read so far,
    // so the records are loaded all or nothing.
    for (const auto& [device, entry] : json["modules"].items()) {
        if (!entry.is_object()) {
            error = CliText("IDS_CLI_STATE_UNREADABLE", {path});
            records_.clear();
            return false;
        }
        records_[device] =
            Record{Text(entry, "status"), Text(entry, "sha256"), Text(entry, "image"),
                   Text(entry, "family"), Text(entry, "label")};
    }
    return true;
}

// Empty sha256, image and family are written as null, while status and label are always written as
// strings, even when empty.
bool FleetState::Save(const std::string& path, std::string& error) const {
    nlohmann::ordered_json modules = nlohmann::ordered_json::object();
    for (const auto& [device, r] : records_) {
        modules[device] = {{"status", r.status},
                           {"sha256", r.sha256.empty() ? nlohmann::ordered_json(nullptr)
                                                       : nlohmann::ordered_json(r.sha256)},
                           {"image", r.image.empty() ? nlohmann::ordered_json(nullptr)
                                                     : nlohmann::ordered_json(r.image)},
                           {"family", r.family.empty() ? nlohmann::ordered_json(nullptr)
                                                       : nlohmann::ordered_json(r.family)},
                           {"label", r.label}};
    }
    // ordered_json keeps insertion order, so "schema" comes first in the file.
    const nlohmann::ordered_json json = {{"schema", 1}, {"modules", modules}};
    const std::filesystem::path target = PathFromUtf8(path);
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        // Indents one space per level. The replace handler substitutes bytes that are not UTF-8
        // (in labels or paths) instead of letting dump throw.
        out << json.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
        // Flushing before the check lets a write error show in the stream's state while it is
        // still open; the closing brace then closes the file before the rename.
        out.flush();
        if (!out) {
            error = CliText("IDS_CLI_STATE_UNWRITABLE", {path});
            return false;
        }
    }
    std::error_code ec;
    // If the rename fails, the temporary file is removed and PATH keeps its earlier content.
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        error = CliText("IDS_CLI_STATE_UNWRITABLE", {path});
        return false;
    }
    return true;
}

const FleetState::Record* FleetState::Find(const std::string& device) const {
    const auto it = records_.find(device);
    return it == records_.end() ? nullptr : &it->second;
}
