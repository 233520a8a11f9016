// zelta-sim: the module simulator as a program. See --help.
#include "io/SocketApi.h"
#include "sim/SimFleet.h"
#include "sim/SimOptions.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Written only by the signal handler and polled by main. A volatile sig_atomic_t is the type a
// handler may write.
volatile std::sig_atomic_t g_stop = 0;

extern "C" void OnSignal(int) {
    g_stop = 1;
}

} // namespace

int main(int argc, char** argv) {
    // --version answers alone, like --help, whatever else is given.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("zelta-sim %s\n", ZELTA_VERSION_TEXT);
            return 0;
        }
    }
    SimOptions options;
    std::string error;
    switch (ParseSimOptions(argc, argv, options, error)) {
    case SimParseResult::Help:
        std::fputs(SimHelpText().c_str(), stdout);
        return 0;
    case SimParseResult::Error:
        std::fprintf(stderr, "zelta-sim: %s (see --help)\n", error.c_str());
        // Exit codes: 0 for help, version or a normal stop, 2 for bad arguments, 1 when the fleet
        // fails to start.
        return 2;
    case SimParseResult::Run:
        break;
    }

    SocketApi::Startup();
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    int rc = 0;
    {
        SimFleet fleet(options, options.modules);
        if (!fleet.Start()) {
            std::fprintf(stderr, "zelta-sim: %s\n", fleet.Error().c_str());
            rc = 1;
        } else {
            for (int i = 0; i < fleet.Count(); ++i) {
                std::printf("zelta-sim listening on 127.0.0.1:%u (%s)\n",
                            static_cast<unsigned>(fleet.Server(i).Port()),
                            ModuleModeName(options.mode));
            }
            // Flushed so a process reading stdout through a pipe sees the ports at once.
            std::fflush(stdout);
            // The handler only sets the flag, so the stop happens here, within about 50 ms of the
            // signal.
            while (g_stop == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            fleet.Stop();
        }
    }
    SocketApi::Cleanup();
    return rc;
}
