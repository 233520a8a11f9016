// Sends an image through the module handler and the TCP transport to the in-process simulator
// (in loader mode) and prints how long it took until the simulator held every byte.
//
//   zelta-transfer-bench [--size BYTES] [--runs N] [--link-rate BYTES_PER_S]

#include "base/TCP_ConnectionParams.h"
#include "sim/SimServer.h"
#include "uecp/Quarvo_UECPMessageHandler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct BenchOptions {
    std::size_t size = 16u << 20;
    int runs = 3;
    long linkRate = 0;
};

bool ParseArgs(int argc, char** argv, BenchOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) {
            return false;
        }
        char* end = nullptr;
        const long long value = std::strtoll(argv[++i], &end, 0);
        if (end == nullptr || *end != '\0' || value <= 0) {
            return false;
        }
        if (name == "--size" && value <= (1 << 24)) {
            options.size = static_cast<std::size_t>(value);
        } else if (name == "--runs" && value <= 100) {
            options.runs = static_cast<int>(value);
        } else if (name == "--link-rate" && value <= 1000000000) {
            options.linkRate = static_cast<long>(value);
        } else {
            return false;
        }
    }
    return true;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// One transfer; false when it failed.
bool RunOnce(const BenchOptions& options, const std::vector<uint8_t>& image) {
    SimOptions simOptions;
    simOptions.port = 0;
    simOptions.mode = ModuleMode::Loader;
    simOptions.linkRate = static_cast<uint32_t>(options.linkRate);
    SimServer sim(simOptions);
    if (!sim.Start()) {
        std::fprintf(stderr, "simulator: %s\n", sim.Error().c_str());
        return false;
    }
    TCP_ConnectionParams params("127.0.0.1", sim.Port());
    params.readTimeout = 4000;
    params.sendTimeout = 4000;
    Quarvo_UECPMessageHandler handler;
    handler.SetConnectionParams(params);
    if (handler.Open() != IDS_ERR_OK) {
        std::fprintf(stderr, "cannot connect to the simulator\n");
        return false;
    }
    const auto start = Clock::now();
    for (std::size_t done = 0; done < image.size();) {
        const int count = static_cast<int>(
            std::min<std::size_t>(image.size() - done, Quarvo_UECPMessageHandler::kMaxWriteData));
        const UECP_IO_Error result = handler.LoaderWriteData(image.data() + done, count);
        if (result != IDS_ERR_OK) {
            std::fprintf(stderr, "write failed at %zu: %d\n", done, result);
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    const auto written = Clock::now();
    const UECP_IO_Error drained = handler.WaitSendDrained();
    const auto drainedAt = Clock::now();
    if (drained != IDS_ERR_OK) {
        std::fprintf(stderr, "drain wait failed: %d\n", drained);
        return false;
    }
    const bool complete =
        sim.WaitFor([&](const ModuleState& s) { return s.image.size() >= image.size(); }, 600000);
    const auto arrived = Clock::now();
    if (!complete) {
        std::fprintf(stderr, "the simulator did not get every byte\n");
        return false;
    }
    std::printf("%zu bytes: sender done after %.3f s, drained after %.3f s, simulator complete "
                "after %.3f s, %.2f MB/s\n",
                image.size(), Seconds(written - start), Seconds(drainedAt - start),
                Seconds(arrived - start), double(image.size()) / 1e6 / Seconds(arrived - start));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    BenchOptions options;
    if (!ParseArgs(argc, argv, options)) {
        std::fprintf(stderr, "usage: zelta-transfer-bench [--size BYTES] [--runs N] "
                             "[--link-rate BYTES_PER_S]\n");
        return 2;
    }
    std::vector<uint8_t> image(options.size);
    uint32_t x = 0x12345678u;
    for (uint8_t& b : image) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    for (int run = 0; run < options.runs; ++run) {
        if (!RunOnce(options, image)) {
            return 1;
        }
    }
    return 0;
}
