/*
 * Keeps one row per fleet target in list order and turns the rows into the run's exit code, the
 * fields of the "summary" event and a text table for people. The runner fills rows through At as
 * modules end; ExitCode, Json and PrintTable only read them. A module counts as failed when its
 * status is failed, refused or unreachable, or when it was skipped for any reason other than its
 * state file. For the exit code, a row that never ended also counts as failed.
 */
#include "cli/FleetSummary.h"

#include "cli/CliText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

namespace {

std::string OrDash(const std::string& text) {
    return text.empty() ? "-" : text;
}

// One decimal place, e.g. 12.34 becomes "12.3 s".
std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}

// Display width of a UTF-8 text in code points.
std::size_t Width(const std::string& text) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so the three-byte "→"
    // counts as one column.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

} // namespace

FleetSummary::FleetSummary(const std::vector<FleetTarget>& targets) {
    for (const FleetTarget& target : targets) {
        Row row;
        row.target = target;
        rows_.push_back(row);
    }
}

bool FleetSummary::IsFailure(const Row& row) {
    return row.status == "failed" || row.status == "refused" || row.status == "unreachable";
}

int FleetSummary::Failures() const {
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), IsFailure));
}

// Interruption outranks failure, and failure outranks an uncorrected MAC. One interrupted row
// gives 130 even if others failed, and 6 is returned only when no row is interrupted or failed.
int FleetSummary::ExitCode() const {
    bool interrupted = false;
    bool failed = false;
    bool mac = false;
    for (const Row& row : rows_) {
        // A module skipped because of an interrupt counts as interrupted, whatever its status
        // text.
        if (row.status == "interrupted" || row.skipReason == "interrupted") {
            interrupted = true;
        } else if (IsFailure(row) || (row.status == "skipped" && row.skipReason != "state") ||
                   !row.ended) {
            failed = true;
        } else if (row.status == "updated-mac-uncorrected") {
            mac = true;
        }
    }
    if (interrupted) {
        return 130;
    }
    if (failed) {
        return kExitFleetFailures;
    }
    return mac ? 6 : 0;
}

nlohmann::ordered_json FleetSummary::Json(double durationS) const {
    nlohmann::ordered_json counts = nlohmann::ordered_json::object();
    // Every known status is seeded with 0, so the counts object always carries these nine keys in
    // this order.
    for (const char* status : {"updated", "unchanged", "planned", "updated-mac-uncorrected",
                               "refused", "unreachable", "failed", "interrupted", "skipped"}) {
        counts[status] = 0;
    }
    nlohmann::ordered_json failed = nlohmann::ordered_json::array();
    for (const Row& row : rows_) {
        // value() also counts statuses outside the list, such as the empty status of a row that
        // never ended; each gets its own key after the nine.
        counts[row.status] = counts.value(row.status, 0) + 1;
        // Lists the failed and refused-type rows and every skip except those for state, so modules
        // skipped because of an interrupt appear here too. Rows with status "interrupted" and rows
        // that never ended are not listed.
        if (IsFailure(row) || (row.status == "skipped" && row.skipReason != "state")) {
            failed.push_back(
                {{"device", row.target.Device()},
                 {"label", row.target.label.empty() ? nlohmann::ordered_json(nullptr)
                                                    : nlohmann::ordered_json(row.target.label)},
                 {"status", row.status},
                 {"reason", row.skipReason.empty() ? nlohmann::ordered_json(nullptr)
                                                   : nlohmann::ordered_json(row.skipReason)}});
        }
    }
    return {{"counts", counts},
            {"failed", failed},
            {"exit_code", ExitCode()},
            {"duration_s", std::round(durationS * 1000) / 1000}};
}

void FleetSummary::PrintTable(std::ostream& out) const {
    std::vector<std::vector<std::string>> cells;
    std::vector<std::string> header;
    // All column names come from one localized text, separated by '|'. resize(8) pads a short
    // header with empty names or drops extra ones, so the header matches the eight cells of every
    // row.
    std::istringstream names(CliText("IDS_CLI_FLEET_TABLE_HEADER"));
    for (std::string name; std::getline(names, name, '|');) {
        header.push_back(name);
    }
    header.resize(8);
    cells.push_back(header);
    for (const Row& row : rows_) {
        std::string status = row.status;
        if (!row.skipReason.empty()) {
            status += " (" + row.skipReason + ")";
        }
        // The version cell reads "before → after", with "-" for an unknown side, or a single "-"
        // when both sides are unknown.
        cells.push_back({row.target.Device(), OrDash(row.target.label), OrDash(row.family),
                         OrDash(row.serial),
                         row.before.empty() && row.after.empty()
                             ? "-"
                             : OrDash(row.before) + " → " + OrDash(row.after),
                         status, std::to_string(row.attempts), Seconds(row.durationS)});
    }
    // Each column's width is its widest cell in code points, across the header and all rows.
    std::vector<std::size_t> widths(header.size(), 0);
    for (const auto& line : cells) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            widths[i] = std::max(widths[i], Width(line[i]));
        }
    }
    for (const auto& line : cells) {
        std::string text;
        for (std::size_t i = 0; i < line.size(); ++i) {
            text += line[i];
            if (i + 1 < line.size()) {
                // Every column except the last is padded to its width plus two spaces; the last
                // column gets no trailing spaces.
                text += std::string(widths[i] - Width(line[i]) + 2, ' ');
            }
        }
        out << text << '\n';
    }
}
