/*
 * Parses the command line, then runs either a fleet of targets or one module update, and returns
 * its exit code. When the parse says not to run, its output and error are printed and its exit
 * code is returned. In both paths the InterruptWatcher is declared after the object it interrupts,
 * so it is destroyed first and never forwards an interrupt to a destroyed object.
 */
#include "cli/CliOptions.h"
#include "cli/ConsolePlatform.h"
#include "cli/FleetRunner.h"
#include "cli/InterruptWatcher.h"
#include "cli/ModuleUpdate.h"
#include "workflow/QueueEventDispatcher.h"

#include <iostream>

namespace {

int RunFleet(const CliOptions& options, const CliStreams& streams) {
    std::vector<FleetTarget> targets;
    std::string error;
    // Targets that cannot be formed count as a bad command line, not as a failed run.
    if (!FleetTargets(options, targets, error)) {
        streams.err << error << '\n';
        return kExitBadCommandLine;
    }
    FleetRunner fleet(options, std::move(targets), streams);
    InterruptWatcher watcher([&fleet] { fleet.Interrupt(); });
    return fleet.Run();
}

} // namespace

int main(int argc, char** argv) {
    CliOptions options;
    const CliParse parse = ParseCliOptions(argc, argv, options);
    if (!parse.run) {
        std::cout << parse.output;
        std::cerr << parse.error;
        return parse.exitCode;
    }
    const CliStreams streams{std::cout, std::cerr, StderrIsTerminal(), TerminalColumns()};
    if (options.fleet) {
        return RunFleet(options, streams);
    }
    QueueEventDispatcher dispatcher;
    ModuleUpdate update(options, CliTimings(options), dispatcher, streams);
    InterruptWatcher watcher([&update] { update.Interrupt(); });
    return update.Run();
}
