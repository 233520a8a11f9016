#pragma once

#include "sim/SimOptions.h"
#include "sim/SimServer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Several independent simulated modules in one process, one SimServer each, on consecutive
// ports from options.port or on free ports when it is 0. Module i (from 0) gets its own state,
// the serial number plus i and the MAC address plus i; everything else is the same for all,
// unless an adjust function changes a module's options before it starts.
//
//     SimFleet fleet(options, 5);
//     fleet.Start();             // all listening when it returns true
//     fleet.Server(2).Port();
class SimFleet {
public:
    using Adjust = std::function<void(int index, SimOptions& options)>;

    SimFleet(const SimOptions& options, int count, const Adjust& adjust = {});
    ~SimFleet();
    SimFleet(const SimFleet&) = delete;
    SimFleet& operator=(const SimFleet&) = delete;

    // Starts every module; false with Error() set (and none running) when one cannot start.
    bool Start();
    void Stop();

    int Count() const { return static_cast<int>(servers_.size()); }
    SimServer& Server(int index) { return *servers_[static_cast<size_t>(index)]; }
    std::string Error() const { return error_; }

    // The options of module index out of the common ones: serial number and MAC address plus
    // the index, port plus the index (unless 0), trace file with "-index" appended.
    static SimOptions ModuleOptions(const SimOptions& options, int index, int count);

private:
    std::vector<std::unique_ptr<SimServer>> servers_;
    std::string error_;
};
