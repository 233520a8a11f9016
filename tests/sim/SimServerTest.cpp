/*
 * Drives SimServer over real TCP with SimClient. Each test connects, sends encoded request frames,
 * reads decoded answer frames and compares their bytes as hex. Every server listens on port 0, so
 * the system picks a free port, which Port() reports; the down time is 300 ms. The tests cover a
 * status answer, the loader restart that closes the port until a fault hook lets the module come
 * back, half-close, a new connection replacing an old one, the idle time-out, the trace file and a
 * port already in use. Trace().Lines(tag) returns the trace lines of one kind for these checks.
 */
#include "sim/SimServer.h"
#include "SimClient.h"
#include "base/TestHex.h"
#include "base/Utf8Path.h"
#include "sim/SimFaultHook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Stuffed request frames with address 0 and SQC 0.
const std::vector<uint8_t> kStatusRequest = Hex("FE 00 00 00 05 2D 03 4E 53 02 6B 9C FF");

// Only the message is set, so every other SimFrame field keeps its default before EncodeSimFrame
// adds the framing.
std::vector<uint8_t> Request(const std::string& message) {
    SimFrame f;
    f.message = Hex(message);
    return EncodeSimFrame(f);
}

// A missing frame prints as "null", so the failure shows in the message instead of dereferencing a
// null pointer.
std::string Data(const std::unique_ptr<FrameData>& f) {
    return f ? ToHex(f->data(), f->size()) : "null";
}

class SimServerTest : public ::testing::Test {
protected:
    SimOptions Options() {
        SimOptions o;
        o.port = 0;
        // 300 ms is the value the restart test expects to find in its "down=300" trace line.
        o.downMs = 300;
        return o;
    }
};

TEST_F(SimServerTest, AnswersOverTcp) {
    SimServer sim(Options());
    ASSERT_TRUE(sim.Start()) << sim.Error();
    ASSERT_NE(sim.Port(), 0);
    SimClient client;
    ASSERT_TRUE(client.Connect(sim.Port()));
    ASSERT_TRUE(client.Send(kStatusRequest));
    const auto frames = client.Read(2, 5000);
    ASSERT_EQ(frames.size(), 2u);
    // Each request gets two frames: first the three-byte "18 00 00", which the restart test treats
    // as the acknowledgement, and then the answer itself.
    EXPECT_EQ(Data(frames[0]), "18 00 00");
    EXPECT_EQ(Data(frames[1]), "2D 04 4E 53 02 01");
    EXPECT_TRUE(frames[0]->crcOk && frames[1]->crcOk);
}

// Holds the module down after a restart until released.
class HoldDown : public SimFaultHook {
public:
    // The server asks this hook whether the module may come back, and the argument is ignored.
    // hold is atomic because the server's thread reads it while the test thread clears it.
    bool ComeBack(int) override { return !hold.load(); }
    std::atomic<bool> hold{true};
};

TEST_F(SimServerTest, RestartClosesThePortForTheDownTime) {
    HoldDown hook;
    SimServer sim(Options());
    sim.SetFaultHook(&hook);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    SimClient client;
    ASSERT_TRUE(client.Connect(sim.Port()));
    // After acknowledging this request the simulator closes the connection and restarts.
    ASSERT_TRUE(client.Send(Request("2D 03 4E 53 03"))); // start the update loader
    const auto ack = client.Read(1, 5000);
    ASSERT_EQ(ack.size(), 1u);
    EXPECT_EQ(Data(ack[0]), "18 00 00");
    EXPECT_TRUE(client.WaitClosed(5000));

    // While down a connect is refused; afterwards the loader answers on the same port.
    ASSERT_TRUE(sim.WaitFor([](const ModuleState& s) { return s.restarts == 1; }, 5000));
    SimClient early;
    EXPECT_FALSE(early.Connect(sim.Port()));
    EXPECT_FALSE(sim.IsListening());
    // Clearing hold lets ComeBack return true, so the module comes back and starts listening
    // again.
    hook.hold = false;
    ASSERT_TRUE(sim.WaitListening(5000));
    SimClient again;
    ASSERT_TRUE(again.Connect(sim.Port()));
    ASSERT_TRUE(again.Send(kStatusRequest));
    const auto frames = again.Read(2, 5000);
    ASSERT_EQ(frames.size(), 2u);
    // After the restart, the status answer's last byte differs from the one the application gave,
    // and State reports loader mode.
    EXPECT_EQ(Data(frames[1]), "2D 04 4E 53 02 02");
    EXPECT_EQ(sim.State().mode, ModuleMode::Loader);
    EXPECT_EQ(sim.Trace().Lines("restart"), std::vector<std::string>{"restart loader down=300"});
}

TEST_F(SimServerTest, ClosesWhenTheClientShutsDownItsSide) {
    SimServer sim(Options());
    ASSERT_TRUE(sim.Start()) << sim.Error();
    SimClient client;
    ASSERT_TRUE(client.Connect(sim.Port()));
    // WaitFor is used only to poll IsConnected, so the half-close happens after the server has
    // accepted the connection.
    ASSERT_TRUE(sim.WaitFor([&](const ModuleState&) { return sim.IsConnected(); }, 5000));
    // Only the sending side is shut down. The server sees end of stream, closes its side and
    // writes one peer-closed trace line.
    client.ShutdownSend();
    EXPECT_TRUE(client.WaitClosed(5000));
    EXPECT_TRUE(sim.WaitDisconnected(5000));
    EXPECT_EQ(sim.Trace().Lines("peer-closed").size(), 1u);
}

TEST_F(SimServerTest, NewConnectionReplacesTheOldOne) {
    SimServer sim(Options());
    ASSERT_TRUE(sim.Start()) << sim.Error();
    SimClient first;
    ASSERT_TRUE(first.Connect(sim.Port()));
    ASSERT_TRUE(first.Send(kStatusRequest));
    // Reading first's answers proves that first was accepted before second connects.
    ASSERT_EQ(first.Read(2, 5000).size(), 2u);
    SimClient second;
    ASSERT_TRUE(second.Connect(sim.Port()));
    EXPECT_TRUE(first.WaitClosed(5000));
    ASSERT_TRUE(second.Send(kStatusRequest));
    EXPECT_EQ(second.Read(2, 5000).size(), 2u);
}

TEST_F(SimServerTest, IdleConnectionIsClosed) {
    SimOptions o = Options();
    // No data for 200 ms must close the connection; WaitClosed allows up to 10 s for it.
    o.idleTimeoutMs = 200;
    SimServer sim(o);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    SimClient client;
    ASSERT_TRUE(client.Connect(sim.Port()));
    EXPECT_TRUE(client.WaitClosed(10000));
    EXPECT_EQ(sim.Trace().Lines("idle-timeout").size(), 1u);
}

TEST_F(SimServerTest, WritesTheTraceFile) {
    // A name with non-ASCII letters: the trace is opened by its UTF-8 name on every system.
    const std::string path = ::testing::TempDir() + "zelta-sim-trace-\xC3\xA4\xCE\xB1.txt";
    std::error_code ignored;
    // Any file left over from an earlier run is removed, so the checks only see lines written by
    // this server.
    std::filesystem::remove(PathFromUtf8(path), ignored);
    SimOptions o = Options();
    o.tracePath = path;
    {
        SimServer sim(o);
        ASSERT_TRUE(sim.Start()) << sim.Error();
        SimClient client;
        ASSERT_TRUE(client.Connect(sim.Port()));
        ASSERT_TRUE(client.Send(kStatusRequest));
        ASSERT_EQ(client.Read(2, 5000).size(), 2u);
    }
    std::ifstream in(PathFromUtf8(path));
    std::stringstream text;
    text << in.rdbuf();
    for (const char* line :
         {" listen 127.0.0.1:", " application\n", " accept\n",
          " rx uecp addr=0 sqc=0 2D 03 4E 53 02\n", " tx uecp addr=0 sqc=0 18 00 00\n",
          " tx uecp addr=0 sqc=0 2D 04 4E 53 02 01\n", "closed\n"}) {
        EXPECT_NE(text.str().find(line), std::string::npos) << line;
    }
    // The stream is closed before the removal, because some systems refuse to delete a file that
    // is still open.
    in.close();
    EXPECT_TRUE(std::filesystem::remove(PathFromUtf8(path), ignored));

    SimOptions bad = Options();
    // A directory that does not exist makes Start fail and leaves a message in Error.
    bad.tracePath = ::testing::TempDir() + "no-such-dir/trace.txt";
    SimServer sim(bad);
    EXPECT_FALSE(sim.Start());
    EXPECT_FALSE(sim.Error().empty());
}

TEST_F(SimServerTest, RefusesAPortInUse) {
    SimServer first(Options());
    ASSERT_TRUE(first.Start());
    SimOptions o = Options();
    // The second server asks for the port the first one already holds, so its Start must fail.
    o.port = first.Port();
    SimServer second(o);
    EXPECT_FALSE(second.Start());
}

} // namespace
