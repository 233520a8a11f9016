// Sends an image through the module handler and the TCP transport to the in-process simulator
// (in loader mode) and prints how long it took until the simulator held every byte.
//
// With --plain 1 it also sends the same loader frames, encoded beforehand, through a plain
// socket writer that waits for nothing, and prints both rates and their ratio.
//
//   zelta-transfer-bench [--size BYTES] [--runs N] [--link-rate BYTES_PER_S] [--plain 1]

#include "base/TCP_ConnectionParams.h"
#include "io/SocketApi.h"
#include "sim/SimCodec.h"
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

// Defaults: a 16 MiB image (16 << 20 = 16777216 bytes), three runs, a link rate of 0 passed to the
// simulator as it is, and no plain-writer comparison.
struct BenchOptions {
    std::size_t size = 16u << 20;
    int runs = 3;
    long linkRate = 0;
    bool plain = false;
};

// Every option takes a value, so an option name in the last place fails. A value is read by
// strtoll with base 0, so "0x100" and "0400" are accepted too. An unknown name, a value out of its
// range, or a --plain other than 1 makes the whole command line fail.
bool ParseArgs(int argc, char** argv, BenchOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) {
            return false;
        }
        char* end = nullptr;
        const long long value = std::strtoll(argv[++i], &end, 0);
        // The whole text must be a number and it must be positive, so "12k", "0" and "-5" are
        // refused.
        if (end == nullptr || *end != '\0' || value <= 0) {
            return false;
        }
        // The upper bound 1 << 24 equals the default size, so --size can only make the image
        // smaller.
        if (name == "--size" && value <= (1 << 24)) {
            options.size = static_cast<std::size_t>(value);
        } else if (name == "--runs" && value <= 100) {
            options.runs = static_cast<int>(value);
        } else if (name == "--plain" && value == 1) {
            options.plain = true;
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

// One transfer; false when it failed. rate: bytes per second until the simulator held all.
bool RunOnce(const BenchOptions& options, const std::vector<uint8_t>& image, double& rate) {
    // Each run starts its own simulator in loader mode; the connection uses the port read back
    // with Port(), not the configured 0.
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
    // Sends the image in pieces of at most kMaxWriteData bytes, with the last piece shorter; any
    // failed write ends the run.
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
    // The three timestamps separate three spans: handing every piece to the handler, draining its
    // send side, and the simulator holding all the bytes.
    const UECP_IO_Error drained = handler.WaitSendDrained();
    const auto drainedAt = Clock::now();
    if (drained != IDS_ERR_OK) {
        std::fprintf(stderr, "drain wait failed: %d\n", drained);
        return false;
    }
    // Waits up to 600000 ms (ten minutes) for the simulator's image to reach the full size.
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
    // The rate covers the whole span up to arrival; 16777216 bytes in 2.0 s give about 8.39e6 B/s,
    // which is printed as 8.39 MB/s.
    rate = double(image.size()) / Seconds(arrived - start);
    return true;
}

// The same loader frames through a plain socket writer: encoded beforehand, written as fast as
// the socket takes them, answers left unread.
bool RunPlain(const BenchOptions& options, const std::vector<uint8_t>& image, double& rate) {
    // Encodes every frame before the timer starts, so encoding cost stays out of the plain rate.
    // Each frame is a loader frame whose message is the byte 0x03 followed by up to kMaxWriteData
    // image bytes.
    std::vector<uint8_t> wire;
    for (std::size_t done = 0; done < image.size();) {
        const std::size_t count =
            std::min<std::size_t>(image.size() - done, Quarvo_UECPMessageHandler::kMaxWriteData);
        SimFrame frame;
        frame.kind = SimFrameKind::Loader;
        frame.message.push_back(0x03); // write data
        frame.message.insert(frame.message.end(), image.begin() + static_cast<long>(done),
                             image.begin() + static_cast<long>(done + count));
        const std::vector<uint8_t> bytes = EncodeSimFrame(frame);
        wire.insert(wire.end(), bytes.begin(), bytes.end());
        done += count;
    }
    SimOptions simOptions;
    simOptions.port = 0;
    simOptions.mode = ModuleMode::Loader;
    simOptions.linkRate = static_cast<uint32_t>(options.linkRate);
    SimServer sim(simOptions);
    if (!sim.Start()) {
        std::fprintf(stderr, "simulator: %s\n", sim.Error().c_str());
        return false;
    }
    const SocketApi::Handle s = SocketApi::OpenStream();
    if (s == SocketApi::kInvalid) {
        return false;
    }
    // A connect that is still pending gets up to 4000 ms to finish.
    auto result = SocketApi::StartConnect(s, SocketApi::ParseDottedIPv4("127.0.0.1"), sim.Port());
    if (result == SocketApi::Result::Pending) {
        result = SocketApi::WaitConnected(s, nullptr, 4000);
    }
    if (result != SocketApi::Result::Ready) {
        SocketApi::Close(s);
        std::fprintf(stderr, "plain writer: cannot connect\n");
        return false;
    }
    const auto start = Clock::now();
    // Writes at most 1 MiB per Send. On kWouldBlock it waits up to 4000 ms for the socket to
    // become writable and tries again; any other result of zero or less ends the run.
    for (std::size_t sent = 0; sent < wire.size();) {
        const int n =
            SocketApi::Send(s, wire.data() + sent,
                            static_cast<int>(std::min<std::size_t>(wire.size() - sent, 1 << 20)));
        if (n == SocketApi::kWouldBlock) {
            SocketApi::WaitWritable(s, 4000);
            continue;
        }
        if (n <= 0) {
            SocketApi::Close(s);
            std::fprintf(stderr, "plain writer: send failed\n");
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    // As with the handler run, the timer started after the connection was made, so the rate runs
    // from the first byte sent until the simulator holds the whole image.
    const bool complete =
        sim.WaitFor([&](const ModuleState& st) { return st.image.size() >= image.size(); }, 600000);
    const auto arrived = Clock::now();
    SocketApi::Close(s);
    if (!complete) {
        std::fprintf(stderr, "plain writer: the simulator did not get every byte\n");
        return false;
    }
    rate = double(image.size()) / Seconds(arrived - start);
    std::printf("%zu bytes: plain socket writer, simulator complete after %.3f s, %.2f MB/s\n",
                image.size(), Seconds(arrived - start), rate / 1e6);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    BenchOptions options;
    if (!ParseArgs(argc, argv, options)) {
        std::fprintf(stderr, "usage: zelta-transfer-bench [--size BYTES] [--runs N] "
                             "[--link-rate BYTES_PER_S]\n");
        // Exit code 2 means a bad command line, 1 a failed run, and 0 success.
        return 2;
    }
    // Fills the image from a linear congruential sequence with a fixed seed, taking the top byte
    // of each state, so every run and every invocation sends the same bytes.
    std::vector<uint8_t> image(options.size);
    uint32_t x = 0x12345678u;
    for (uint8_t& b : image) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    double best = 0;
    double bestPlain = 0;
    // Each run does a handler transfer and then, with --plain, a plain one. The first failure ends
    // the program with exit code 1, and only the best rate of each kind is kept.
    for (int run = 0; run < options.runs; ++run) {
        double rate = 0;
        if (!RunOnce(options, image, rate)) {
            return 1;
        }
        best = std::max(best, rate);
        if (options.plain) {
            if (!RunPlain(options, image, rate)) {
                return 1;
            }
            bestPlain = std::max(bestPlain, rate);
        }
    }
    if (options.plain) {
        // A ratio below 1 means the handler was slower; 8 MB/s against 10 MB/s prints 0.80.
        std::printf("best of %d: program %.2f MB/s, plain socket writer %.2f MB/s, ratio %.2f\n",
                    options.runs, best / 1e6, bestPlain / 1e6, best / bestPlain);
    }
    return 0;
}
