/*
 * Checks the simulator's fault options one by one: ParseSimOptions turns command-line style
 * arguments into SimOptions, whose faults feed a SimFaultInjector set as the ModuleDevice's fault
 * hook. Most tests call device.Handle directly and render each reply with Frames; the CRC and
 * garbage tests also pass the encoded bytes through BeforeSend, and the last two run a full
 * SimServer over sockets. The injector keeps its state across calls, so the order of requests
 * inside a test matters, and SimTrace records each fault for the checks.
 */
#include "SimClient.h"
#include "base/TestHex.h"
#include "base/TestPlatform.h"
#include "sim/ModuleDevice.h"
#include "sim/SimFaultInjector.h"
#include "sim/SimScenario.h"
#include "sim/SimServer.h"
#include "sim/SimTrace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

SimRequest Uecp(const std::string& message) {
    SimRequest r;
    r.sequence = 4;
    r.message = Hex(message);
    return r;
}

SimRequest Loader(const std::string& payload) {
    SimRequest r;
    r.kind = SimFrameKind::Loader;
    r.message = Hex(payload);
    return r;
}

// "U:18 00 04 | L+20:06 00" - kind, extra delay and message of each frame.
std::string Frames(const SimReply& reply) {
    std::string out;
    for (const SimFrame& f : reply.frames) {
        // The separator goes only between frames, so a reply with no frames renders as an empty
        // string, which the table uses for replies that were not sent.
        out += out.empty() ? "" : " | ";
        out += f.kind == SimFrameKind::Loader ? "L" : "U";
        // The extra delay is shown only when nonzero: a frame with delayMs 20 renders as U+20:...
        out += f.delayMs != 0 ? "+" + std::to_string(f.delayMs) : "";
        out += ":" + ToHex(f.message);
    }
    return out;
}

SimOptions Parsed(std::vector<const char*> args) {
    // ParseSimOptions takes argc/argv style input, so a program name is put in front of the test's
    // arguments.
    args.insert(args.begin(), "zelta-sim");
    SimOptions o;
    std::string error;
    // EXPECT rather than ASSERT, since the function returns a value; a parse failure is reported
    // together with the error text, and the options are still returned.
    EXPECT_EQ(ParseSimOptions(static_cast<int>(args.size()), args.data(), o, error),
              SimParseResult::Run)
        << error;
    return o;
}

// Each fault as the device model's reply shows it, the second time too.
TEST(SimFaults, WhatEachFaultDoesToAReply) {
    const struct {
        std::vector<const char*> args;
        ModuleMode mode;
        SimRequest request;
        const char* first;
        const char* second;
    } cases[] = {
        {{"--ignore", "NS:02/1"},
         ModuleMode::Application,
         Uecp("2D 03 4E 53 02"),
         "",
         "U:18 00 04 | U:2D 04 4E 53 02 01"},
        {{"--no-ack", "NS:02"},
         ModuleMode::Application,
         Uecp("2D 03 4E 53 02"),
         "U:2D 04 4E 53 02 01",
         "U:2D 04 4E 53 02 01"},
        {{"--nack", "NS:02/1,13"},
         ModuleMode::Application,
         Uecp("2D 03 4E 53 02"),
         "U:18 0D 04",
         "U:18 00 04 | U:2D 04 4E 53 02 01"},
        {{"--answer-size", "NS:02,2"},
         ModuleMode::Application,
         Uecp("2D 03 4E 53 02"),
         "U:18 00 04 | U:2D 06 4E 53 02 01 00 00",
         "U:18 00 04 | U:2D 06 4E 53 02 01 00 00"},
        {{"--answer-size", "NS:02/1,-1"},
         ModuleMode::Application,
         Uecp("2D 03 4E 53 02"),
         "U:18 00 04 | U:2D 03 4E 53 02",
         "U:18 00 04 | U:2D 04 4E 53 02 01"},
        {{"--wrong-answer", "NS:02/1,3"},
         ModuleMode::Application,
         Uecp("2D 03 4E 53 02"),
         "U:18 00 04 | U:2D 04 4E 53 82 01 | U+20:2D 04 4E 53 82 01 | U+20:2D 04 4E 53 82 01",
         "U:18 00 04 | U:2D 04 4E 53 02 01"},
        {{"--slow", "NS,500"},
         ModuleMode::Application,
         Uecp("2D 03 4E 53 02"),
         "U:18 00 04 | U+500:2D 04 4E 53 02 01",
         "U:18 00 04 | U+500:2D 04 4E 53 02 01"},
        {{"--slow", "QB,500"},
         ModuleMode::Application,
         Uecp("2D 03 4E 53 02"),
         "U:18 00 04 | U:2D 04 4E 53 02 01",
         "U:18 00 04 | U:2D 04 4E 53 02 01"},
        {{"--nack", "loader:07/1,3"}, ModuleMode::Loader, Loader("07"), "L:18 03", "L:18 00"},
        {{"--no-ack", "loader:07"}, ModuleMode::Loader, Loader("07"), "", ""},
        {{"--answer-size", "loader:09,1"},
         ModuleMode::Loader,
         Loader("09"),
         "L:09 30 32 2E 30 33 00",
         "L:09 30 32 2E 30 33 00"},
        {{"--wrong-answer", "loader"},
         ModuleMode::Loader,
         Loader("09"),
         "L:89 30 32 2E 30 33",
         "L:89 30 32 2E 30 33"},
        {{"--flash-never-done", "--flash-polls", "0"},
         ModuleMode::Loader,
         Loader("06"),
         "L:06 01",
         "L:06 01"},
        {{"--nack", "*,2"}, ModuleMode::Loader, Loader("06"), "L:18 02", "L:18 02"},
    };
    // Each case builds its own options, trace, device and injector, so no fault count carries over
    // from one case to the next. In this table, the cases whose argument has a /1 suffix differ
    // between the first and second reply, while the others give the same reply both times.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.args[0]) + " " + c.args[1]);
        SimOptions o = Parsed(c.args);
        // The mode comes from the case instead of the arguments, so the loader cases need no
        // --mode option.
        o.mode = c.mode;
        SimTrace trace;
        ModuleDevice device(o, trace);
        SimFaultInjector faults(o.faults, false, trace);
        device.SetFaultHook(&faults);
        EXPECT_EQ(Frames(device.Handle(c.request)), c.first);
        EXPECT_EQ(Frames(device.Handle(c.request)), c.second);
    }
}

TEST(SimFaults, RefusedAndIgnoredCommandsAreNotCarriedOut) {
    SimOptions o = Parsed({"--nack", "NS:05,2", "--ignore", "NS:03", "--flash-never-done"});
    SimTrace trace;
    ModuleDevice device(o, trace);
    SimFaultInjector faults(o.faults, false, trace);
    device.SetFaultHook(&faults);
    // Neither request may lead to a restart, and the refused one leaves the MAC as configured in
    // the options.
    EXPECT_FALSE(device.Handle(Uecp("2D 09 4E 53 05 00 11 22 33 44 55")).restart);
    EXPECT_EQ(device.State().mac, o.mac);
    EXPECT_FALSE(device.Handle(Uecp("2D 03 4E 53 03")).restart);
    // The trace keeps one line per injected fault, in the order the requests were handled.
    EXPECT_EQ(trace.Lines("fault"),
              (std::vector<std::string>{"fault nack NS:05", "fault ignore NS:03"}));

    // A flash that never ends is never recorded as done.
    device.Restart(ModuleMode::Loader);
    device.Handle(Loader("04"));
    for (int i = 0; i < 3; ++i) {
        // With --flash-never-done the poll reply never changes, however often it is asked.
        EXPECT_EQ(Frames(device.Handle(Loader("06"))), "L:06 01");
    }
    EXPECT_TRUE(device.State().flashed.empty());
}

// The CRC faults and the MAC quirk change only the encoded bytes.
TEST(SimFaults, EncodedFrames) {
    SimOptions o = Parsed({"--bad-crc-answer", "NS:02/1", "--bad-crc-ack", "NS:09/1"});
    SimTrace trace;
    ModuleDevice device(o, trace);
    SimFaultInjector faults(o.faults, true, trace);
    device.SetFaultHook(&faults);
    // Each reply frame is encoded, altered by BeforeSend as it would be on the wire, and parsed
    // back, so crcOk and lengthOk show what a receiver would detect.
    const auto encoded = [&](const SimRequest& request) {
        std::vector<std::unique_ptr<FrameData>> out;
        for (const SimFrame& f : device.Handle(request).frames) {
            std::vector<uint8_t> bytes = EncodeSimFrame(f);
            faults.BeforeSend(f, bytes);
            out.push_back(ParseModuleFrame(bytes.data(), static_cast<int>(bytes.size())));
        }
        return out;
    };
    const struct {
        SimRequest request;
        std::vector<bool> crcOk;
        std::vector<bool> lengthOk;
    } cases[] = {
        {Uecp("2D 03 4E 53 02"), {true, false}, {true, true}},
        {Uecp("2D 03 4E 53 02"), {true, true}, {true, true}},
        {Uecp("2D 03 4E 53 09"), {false, true}, {true, true}},
        {Uecp("2D 03 4E 53 04"), {true, true}, {true, false}},
    };
    // Rows share one device and injector, so the first two rows send the same request and see the
    // /1 fault only on the first; reordering the rows changes which of them is affected.
    for (const auto& c : cases) {
        SCOPED_TRACE(ToHex(c.request.message));
        const auto frames = encoded(c.request);
        ASSERT_EQ(frames.size(), c.crcOk.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i]->crcOk, c.crcOk[i]) << i;
            EXPECT_EQ(frames[i]->lengthOk, c.lengthOk[i]) << i;
        }
    }
    // The MAC answer says MFL 9, yet all 11 bytes are there for a module-frame parser.
    const auto mac = encoded(Uecp("2D 03 4E 53 04"));
    EXPECT_EQ(ToHex(mac[1]->data(), mac[1]->size()), "2D 09 4E 53 04 02 00 5A 10 20 30");
}

TEST(SimFaults, GarbageNeverStartsAFrame) {
    SimOptions o = Parsed({"--garbage", "600"});
    SimTrace trace;
    SimFaultInjector faults(o.faults, false, trace);
    SimFrame frame;
    frame.message = Hex("18 00 01");
    const std::vector<uint8_t> plain = EncodeSimFrame(frame);
    std::vector<uint8_t> bytes = plain;
    faults.BeforeSend(frame, bytes);
    // The 600 bytes go in front of the frame, which follows them unchanged.
    ASSERT_EQ(bytes.size(), plain.size() + 600);
    // No byte of the garbage equals 0xFE, so a receiver scanning the stream cannot begin a frame
    // inside it.
    EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + 600, 0xFE), 0);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), bytes.begin() + 600));
}

// A raw client that also tells a reset from an orderly close.
struct RawRead {
    std::vector<uint8_t> bytes;
    bool closed = false;
    bool reset = false;
};

RawRead ReadUntilClosed(SocketApi::Handle s, int timeoutMs) {
    RawRead r;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Polls in 10 ms waits until the peer closes or the deadline passes; at the deadline closed
    // stays false, which the callers check.
    while (!r.closed && std::chrono::steady_clock::now() < end) {
        if (SocketApi::WaitReadable(s, nullptr, 10) != SocketApi::Result::Ready) {
            continue;
        }
        uint8_t buffer[2048];
        const int n = SocketApi::Recv(s, buffer, sizeof buffer);
        if (n > 0) {
            r.bytes.insert(r.bytes.end(), buffer, buffer + n);
        } else if (n != SocketApi::kWouldBlock) {
            r.closed = true;
            r.reset = n == SocketApi::kFailed;
        }
    }
    return r;
}

std::vector<uint8_t> LoaderRequest(const std::vector<uint8_t>& payload) {
    SimFrame f;
    f.kind = SimFrameKind::Loader;
    f.message = payload;
    return EncodeSimFrame(f);
}

TEST(SimFaults, ConnectionResetAfterTheNthChunk) {
    SimOptions o = Parsed({"--mode", "loader", "--reset-after-chunks", "3", "--port", "0"});
    SimServer sim(o);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    const SocketApi::Handle s = SocketApi::OpenStream();
    SocketApi::Result r = SocketApi::StartConnect(s, SocketApi::LoopbackAddress(), sim.Port());
    // StartConnect may finish at once or report Pending; only in the latter case is the connection
    // awaited, for up to 2000 ms.
    if (r == SocketApi::Result::Pending) {
        r = SocketApi::WaitConnected(s, nullptr, 2000);
    }
    ASSERT_EQ(r, SocketApi::Result::Ready);
    std::vector<uint8_t> bytes;
    // All five chunk frames go out in a single Send, so the server has more data than it should
    // serve when it resets after the third.
    for (int i = 0; i < 5; ++i) {
        const std::vector<uint8_t> chunk = LoaderRequest(std::vector<uint8_t>(101, 0x03));
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    }
    ASSERT_EQ(SocketApi::Send(s, bytes.data(), static_cast<int>(bytes.size())),
              static_cast<int>(bytes.size()));
    const RawRead read = ReadUntilClosed(s, 5000);
    SocketApi::Close(s);
    EXPECT_TRUE(read.closed);
    // Wine (8.0) hands a reset to the program as an orderly end (recv returns 0, not
    // WSAECONNRESET); Linux and Windows report it as an error. The reset itself is sent: a
    // Linux peer of the Windows build sees ECONNRESET.
    if (!RunningUnderWine()) {
        EXPECT_TRUE(read.reset);
    }
    // Exactly three chunk lines show that the reset came after the third chunk and the fourth and
    // fifth were never handled.
    EXPECT_EQ(sim.Trace().Lines("chunk").size(), 3u);
    EXPECT_EQ(sim.Trace().Lines("fault"), std::vector<std::string>{"fault reset-after-chunks 3"});
    // The module itself goes on: a new connection is served.
    SimClient client;
    ASSERT_TRUE(client.Connect(sim.Port()));
    ASSERT_TRUE(client.Send(LoaderRequest({0x09})));
    // A one-byte read is all that is checked, to show the simulator still answers after the reset.
    EXPECT_EQ(client.Read(1, 5000).size(), 1u);
}

TEST(SimFaults, StaysAwayAfterTheNthRestart) {
    SimOptions o = Parsed({"--stay-away", "2", "--down-ms", "50", "--port", "0"});
    SimServer sim(o);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    const std::vector<uint8_t> reboot = [] {
        SimFrame f;
        f.message = Hex("2D 03 4E 53 80");
        return EncodeSimFrame(f);
    }();
    // For each of the two restarts, the loop waits for the server to listen again, sends the
    // reboot frame on a new connection and waits until the device state counts that restart.
    for (int restart = 1; restart <= 2; ++restart) {
        ASSERT_TRUE(sim.WaitListening(5000)) << restart;
        SimClient client;
        ASSERT_TRUE(client.Connect(sim.Port())) << restart;
        ASSERT_TRUE(client.Send(reboot));
        ASSERT_TRUE(sim.WaitFor([&](const ModuleState& s) { return s.restarts == restart; }, 5000));
    }
    // Listening again after the first restart, never after the second.
    EXPECT_FALSE(sim.WaitListening(500));
    // One stay-away line and two listen lines: the initial start and the return after the first
    // restart.
    EXPECT_EQ(sim.Trace().Lines("stay-away").size(), 1u);
    EXPECT_EQ(sim.Trace().Lines("listen").size(), 2u);
}

} // namespace
