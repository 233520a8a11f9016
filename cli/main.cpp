#include "cli/CliOptions.h"
#include "cli/ConsolePlatform.h"
#include "cli/InterruptWatcher.h"
#include "cli/ModuleUpdate.h"
#include "workflow/QueueEventDispatcher.h"

#include <iostream>

int main(int argc, char** argv) {
    CliOptions options;
    const CliParse parse = ParseCliOptions(argc, argv, options);
    if (!parse.run) {
        std::cout << parse.output;
        std::cerr << parse.error;
        return parse.exitCode;
    }
    QueueEventDispatcher dispatcher;
    const CliStreams streams{std::cout, std::cerr, StderrIsTerminal(), TerminalColumns()};
    ModuleUpdate update(options, CliTimings(options), dispatcher, streams);
    InterruptWatcher watcher([&update] { update.Interrupt(); });
    return update.Run();
}
