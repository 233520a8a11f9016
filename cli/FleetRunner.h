#pragma once

#include "cli/CliOptions.h"
#include "cli/FleetImages.h"
#include "cli/FleetState.h"
#include "cli/FleetSummary.h"
#include "cli/Inventory.h"
#include "cli/ModuleUpdate.h"

#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

// One invocation of zelta-update against many modules: each module gets its own ModuleUpdate
// (engine, connection, log file in --log-dir, retries) on a thread of its own, at most --jobs at
// a time; the images are read and checked once and shared. The first --canary modules run
// alone first; after more than --max-failures failures nothing new starts. With --state each
// module's outcome is written after it ends, and modules done with the image they would get now
// are skipped. JSON lines of all modules interleave as whole lines, then one "summary" line.
//
//     FleetRunner fleet(options, targets, streams);
//     InterruptWatcher watcher([&] { fleet.Interrupt(); });
//     return fleet.Run();
class FleetRunner {
public:
    FleetRunner(const CliOptions& options, std::vector<FleetTarget> targets,
                const CliStreams& streams);
    ~FleetRunner();
    FleetRunner(const FleetRunner&) = delete;
    FleetRunner& operator=(const FleetRunner&) = delete;

    // Runs the fleet on the calling thread; returns the exit code.
    int Run();
    // Any thread: an interrupt, passed on to every running module; nothing new starts.
    void Interrupt();

    const FleetSummary& Summary() const { return summary_; }

private:
    struct Job;

    bool Prepare(int& exitCode);
    bool SkippedByState(std::size_t index);
    // Runs the modules of list, at most --jobs at a time; those not started are skipped with
    // the reason. The lock is held on entry.
    void RunBatch(const std::vector<std::size_t>& list, bool canary);
    void Launch(std::size_t index);
    void Reap(std::unique_lock<std::mutex>& lock);
    void Ended(Job& job);
    void Skip(std::size_t index, const std::string& reason);
    bool StopStarting() const;
    void WriteEvent(const std::string& device, const std::string& event,
                    const nlohmann::ordered_json& fields);
    void Say(const std::string& line);
    void SaveState();

    const CliOptions options_;
    const std::vector<FleetTarget> targets_;
    CliStreams streams_;
    const WorkflowTimings timings_;
    std::chrono::steady_clock::time_point start_;
    FleetImages images_;
    FleetState state_;
    FleetSummary summary_;

    std::mutex outputLock_; // one line at a time on out and err

    std::mutex mutex_; // guards jobs_, interrupted_ and the jobs' done flags
    std::condition_variable changed_;
    std::list<std::unique_ptr<Job>> jobs_;
    bool interrupted_ = false;
};
