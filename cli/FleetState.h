#pragma once

#include <map>
#include <string>

// The state file of a fleet run (--state): each module's last outcome and the image it got,
// so that a rerun skips the modules that are done.
//
//     {"schema":1,"modules":{"10.0.0.7:6666":{"status":"updated","sha256":"…",
//      "image":"fw/brn-1.50.bin","family":"BRN","label":"studio A"}}}
class FleetState {
public:
    struct Record {
        std::string status; // RunStatus name, or "skipped"
        std::string sha256; // of the image the module got; empty when none was chosen
        std::string image;  // its path
        std::string family; // the module's family name; empty when unknown
        std::string label;
    };

    // Reads the file; a missing file is an empty state. False with error set when it exists
    // but cannot be read or is not a state file.
    bool Load(const std::string& path, std::string& error);
    // Writes the whole state to a temporary file beside path and renames it over path.
    bool Save(const std::string& path, std::string& error) const;

    const Record* Find(const std::string& device) const;
    void Set(const std::string& device, const Record& record) { records_[device] = record; }
    const std::map<std::string, Record>& Records() const { return records_; }
    void Clear() { records_.clear(); }

private:
    std::map<std::string, Record> records_;
};
