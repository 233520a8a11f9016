#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One module of a fleet: where it listens and the operator's name for it.
struct FleetTarget {
    std::string host;
    uint16_t port = 6666;
    std::string label; // empty when none was given

    // "HOST:PORT" as the JSON events name the device.
    std::string Device() const { return host + ":" + std::to_string(port); }
};

// Parses an inventory: one module a line, "HOST[:PORT] [LABEL]" (the label is the rest of the
// line), "#" starts a comment, blank lines are ignored. On the first bad line (a bad address, a
// module listed twice) returns false with error "FILE:LINE: reason" and targets untouched.
bool ParseInventory(const std::string& text, const std::string& fileName,
                    std::vector<FleetTarget>& targets, std::string& error);

// Reads and parses an inventory file; a file that cannot be read gives false and the error.
bool ReadInventory(const std::string& path, std::vector<FleetTarget>& targets, std::string& error);

struct CliOptions;

// The modules of a fleet run: those of the command line, then those of --inventory. False with
// error set on a bad inventory line or a module listed twice.
bool FleetTargets(const CliOptions& options, std::vector<FleetTarget>& targets, std::string& error);
