#pragma once

#include "cli/Inventory.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Exit code of a fleet run in which a module failed, was refused, not reached or not started.
inline constexpr int kExitFleetFailures = 8;

// How each module of a fleet run ended, in the order of the list, and what the run as a whole
// says: the counts per status, the failed modules, the table and the exit code.
class FleetSummary {
public:
    struct Row {
        FleetTarget target;
        std::string status;     // RunStatus name, or "skipped"
        std::string skipReason; // "state", "canary", "max-failures", "interrupted"; else empty
        std::string family;     // empty when unknown
        std::string serial;
        std::string before; // application versions; empty when unknown
        std::string after;
        int attempts = 0;
        double durationS = 0;
        bool ended = false; // the module has an outcome
    };

    explicit FleetSummary(const std::vector<FleetTarget>& targets);

    Row& At(std::size_t index) { return rows_[index]; }
    const std::vector<Row>& Rows() const { return rows_; }

    // Whether a row's status counts as a failure for --max-failures and the canary.
    static bool IsFailure(const Row& row);
    int Failures() const;

    // 0, 6, 8 or 130 (see the README).
    int ExitCode() const;
    // The "summary" event's fields: counts, failed, duration_s.
    nlohmann::ordered_json Json(double durationS) const;
    // The table of the run for people.
    void PrintTable(std::ostream& out) const;

private:
    std::vector<Row> rows_;
};
