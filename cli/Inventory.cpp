/*
 * Builds the list of fleet targets from command-line hosts and an inventory file. ReadInventory
 * loads the file within a size bound and hands the text to ParseInventory. ParseInventory checks
 * each line and stops at the first bad one with a FILE:LINE message. FleetTargets puts the
 * command-line hosts first and then the inventory entries, and rejects an inventory entry whose
 * HOST:PORT is already given on the command line.
 */
#include "cli/Inventory.h"

#include "cli/CliOptions.h"
#include "cli/CliText.h"
#include "workflow/Utf8Path.h"

#include <fstream>
#include <set>
#include <sstream>

namespace {

// The inventory text may be at most 16 MiB.
constexpr std::size_t kMaxInventoryBytes = 16u << 20;
// Labels may be at most 200 bytes, counted in bytes rather than characters.
constexpr std::size_t kMaxLabelLength = 200;

// Text made only of whitespace yields empty, which lets blank lines and comment-only lines be
// skipped.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

bool ParseInventory(const std::string& text, const std::string& fileName,
                    std::vector<FleetTarget>& targets, std::string& error) {
    std::vector<FleetTarget> found;
    std::set<std::string> devices;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const std::string where = fileName + ":" + std::to_string(number);
        // Everything from the first '#' on is dropped, so a label cannot contain '#'. When there
        // is no '#', find returns npos and substr keeps the whole line.
        const auto hash = line.find('#');
        const std::string content = Trimmed(line.substr(0, hash));
        if (content.empty()) {
            continue;
        }
        const auto gap = content.find_first_of(" \t");
        const std::string address = content.substr(0, gap);
        FleetTarget target;
        if (gap != std::string::npos) {
            target.label = Trimmed(content.substr(gap));
        }
        if (!ParseHostPort(address, target.host, target.port)) {
            error = CliText("IDS_CLI_INVENTORY_BAD_ADDRESS", {where, address});
            return false;
        }
        if (target.label.size() > kMaxLabelLength || target.label.find('\0') != std::string::npos) {
            error = CliText("IDS_CLI_INVENTORY_BAD_LABEL", {where});
            return false;
        }
        // Duplicates are compared as Device() text, so the same host with two different ports is
        // allowed.
        if (!devices.insert(target.Device()).second) {
            error = CliText("IDS_CLI_INVENTORY_DUPLICATE", {where, target.Device()});
            return false;
        }
        found.push_back(target);
    }
    // A file with only comments and blank lines is an error as well.
    if (found.empty()) {
        error = CliText("IDS_CLI_INVENTORY_EMPTY", {fileName});
        return false;
    }
    // targets is assigned only on success, so the caller's vector is left untouched on every
    // error.
    targets = std::move(found);
    return true;
}

bool ReadInventory(const std::string& path, std::vector<FleetTarget>& targets, std::string& error) {
    std::ifstream file(PathFromUtf8(path), std::ios::binary);
    std::string text;
    if (file) {
        std::ostringstream content;
        content << file.rdbuf();
        text = content.str();
    }
    // Covers both a file that could not be opened and one above the size bound.
    if (!file || text.size() > kMaxInventoryBytes) {
        error = CliText("IDS_CLI_INVENTORY_UNREADABLE", {path});
        return false;
    }
    return ParseInventory(text, path, targets, error);
}

bool FleetTargets(const CliOptions& options, std::vector<FleetTarget>& targets,
                  std::string& error) {
    std::vector<FleetTarget> all;
    std::set<std::string> devices;
    for (const std::string& text : options.targets) {
        FleetTarget target;
        if (!ParseHostPort(text, target.host, target.port)) {
            error = CliText("IDS_CLI_BAD_HOST", {text});
            return false;
        }
        // This set collects the command-line devices so that an inventory entry repeating one of
        // them is rejected below.
        devices.insert(target.Device());
        all.push_back(target);
    }
    if (!options.inventory.empty()) {
        std::vector<FleetTarget> listed;
        // An inventory error is passed on unchanged in error.
        if (!ReadInventory(options.inventory, listed, error)) {
            return false;
        }
        for (const FleetTarget& target : listed) {
            if (!devices.insert(target.Device()).second) {
                error = CliText("IDS_CLI_DUPLICATE_HOST", {target.Device()});
                return false;
            }
            all.push_back(target);
        }
    }
    targets = std::move(all);
    return true;
}
