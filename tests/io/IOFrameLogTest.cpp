/*
 * Tests a frame log that watches an IOHookList and cuts each direction's byte stream into frames
 * running from 0xFE to 0xFF. It hands every finished frame to OnFrameLogged on the thread that
 * pumps its waker, not on the transport thread. RecordingLog stores each delivered frame as a text
 * line, together with the id of the thread that received it. The fixture keeps a raw pointer to
 * the PolledFrameLogWaker whose ownership moves into the log, so tests can count and pump pending
 * wakes. Start attaches to the shared TestHooks list and Stop detaches from it.
 */
#include "io/IOFrameLog.h"
#include "io/IOHookList.h"
#include "io/PolledFrameLogWaker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The hook list the logs under test watch.
inline IOHookList& TestHooks() {
    static IOHookList hooks;
    return hooks;
}

namespace {

// Direction 1 renders as "->" and anything else as "<-", then " %02X" per byte; part holds the
// three characters plus the terminator.
std::string Line(const uint8_t* frame, int len, int direction) {
    std::string out = direction == 1 ? "->" : "<-";
    char part[4];
    for (int i = 0; i < len; ++i) {
        std::snprintf(part, sizeof(part), " %02X", frame[i]);
        out += part;
    }
    return out;
}

class RecordingLog : public IOFrameLog {
public:
    explicit RecordingLog(std::unique_ptr<FrameLogWaker> waker) : IOFrameLog(std::move(waker)) {}
    // Stopping in the derived destructor detaches the hook while this class's override and its
    // vectors still exist.
    ~RecordingLog() override { Stop(); }

    std::vector<std::string> lines;
    std::vector<std::thread::id> threads;

protected:
    void OnFrameLogged(const uint8_t* frame, int len, int direction) override {
        lines.push_back(Line(frame, len, direction));
        threads.push_back(std::this_thread::get_id());
    }
};

class IOFrameLogTest : public ::testing::Test {
protected:
    IOFrameLogTest() {
        auto owned = std::make_unique<PolledFrameLogWaker>();
        // Keeps a non-owning pointer before the unique_ptr moves into the log; it is valid only as
        // long as log lives.
        waker = owned.get();
        log = std::make_unique<RecordingLog>(std::move(owned));
    }

    // Traffic as a transport reports it, from a thread of its own.
    static void Traffic(const std::vector<uint8_t>& bytes, int direction) {
        // Capturing bytes by reference is sound because join returns before Traffic does.
        std::thread io(
            [&] { TestHooks().Notify(bytes.data(), static_cast<int>(bytes.size()), direction); });
        io.join();
    }

    PolledFrameLogWaker* waker = nullptr;
    std::unique_ptr<RecordingLog> log;
};

TEST_F(IOFrameLogTest, RequestAndAnswerArriveOnTheOwningThreadInOrder) {
    log->Start(TestHooks());
    // The request goes out in two chunks; the answer carries an acknowledgement first.
    Traffic({0xFE, 0x00, 0x00, 0x00}, 1);
    Traffic({0x01, 0x18, 0x52, 0x53, 0xFF}, 1);
    Traffic({0xFE, 0x00, 0x00, 0x00, 0x02, 0x18, 0x00, 0x52, 0x53, 0xFF, 0xFE, 0x01, 0xFF}, 0);
    EXPECT_TRUE(log->lines.empty()) << "delivery must wait for the owning thread";
    // One wake per finished frame: the first frame completes in the second chunk and the third
    // chunk finishes two frames, giving 3.
    EXPECT_EQ(waker->Pending(), 3);

    EXPECT_EQ(waker->Pump(), 3);
    EXPECT_EQ(log->lines, (std::vector<std::string>{
                              "-> FE 00 00 00 01 18 52 53 FF",
                              "<- FE 00 00 00 02 18 00 52 53 FF",
                              "<- FE 01 FF",
                          }));
    for (std::thread::id id : log->threads) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
}

TEST_F(IOFrameLogTest, PartialAndOverLongFramesAreNotLogged) {
    log->Start(TestHooks());
    // 600 bytes with a start byte and no end byte; nothing of it is logged, and the next chunk's
    // 0xFE starts over.
    std::vector<uint8_t> overLong(600, 0x11);
    overLong.front() = 0xFE;
    Traffic(overLong, 0);
    // FE 22 is cut off by the next FE, FE 33 FF is logged, 44 lies outside any frame, and FE 55
    // stays partial.
    Traffic({0xFE, 0x22, 0xFE, 0x33, 0xFF, 0x44, 0xFE, 0x55}, 0);
    waker->Pump();
    EXPECT_EQ(log->lines, (std::vector<std::string>{"<- FE 33 FF"}));
}

TEST_F(IOFrameLogTest, StoppedLogSeesNothingAndStartDiscardsWhatWaited) {
    Traffic({0xFE, 0x01, 0xFF}, 1); // not started yet
    // Queued(1) counts frames waiting in direction 1; before Start the hooks do not reach the log.
    EXPECT_EQ(log->Queued(1), 0);

    log->Start(TestHooks());
    log->Start(TestHooks()); // already started: attaches only once
    EXPECT_EQ(TestHooks().Count(), 1);
    Traffic({0xFE, 0x02, 0xFF, 0xFE, 0x03}, 1);
    log->Stop();
    EXPECT_EQ(TestHooks().Count(), 0);
    Traffic({0x04, 0xFF}, 1);
    // The one queued frame is FE 02 FF from before Stop; the 04 FF sent after Stop would have
    // finished FE 03 had the log still been attached.
    EXPECT_EQ(log->Queued(1), 1);

    log->Start(TestHooks()); // empties the queues and the partial frame
    EXPECT_EQ(log->Queued(1), 0);
    // 05 FF comes without a start byte because Start dropped the partial FE 03, so only FE 06 FF
    // becomes a frame.
    Traffic({0x05, 0xFF, 0xFE, 0x06, 0xFF}, 1);
    EXPECT_EQ(waker->Pump(), 2); // one stale wake finds the new frame, the next finds none
    EXPECT_EQ(log->lines, (std::vector<std::string>{"-> FE 06 FF"}));
}

TEST_F(IOFrameLogTest, ManyFramesFromTwoThreadsKeepTheirOrderPerDirection) {
    log->Start(TestHooks());
    constexpr int kFrames = 250; // sequence bytes stay below the reserved 0xFD
    auto sender = [](int direction) {
        for (int i = 0; i < kFrames; ++i) {
            // Each frame carries its sender's direction and index, so the loop below can require
            // each direction's indexes to arrive as 0, 1, 2 and so on, even though the two
            // directions interleave.
            const uint8_t frame[] = {0xFE, static_cast<uint8_t>(direction), static_cast<uint8_t>(i),
                                     0xFF};
            TestHooks().Notify(frame, 4, direction);
        }
    };
    std::thread tx(sender, 1);
    std::thread rx(sender, 0);
    tx.join();
    rx.join();
    EXPECT_EQ(waker->Pump(), 2 * kFrames);
    int next[2] = {0, 0};
    ASSERT_EQ(log->lines.size(), static_cast<size_t>(2 * kFrames));
    for (const std::string& line : log->lines) {
        // Only direction 1 renders with a leading '-'.
        const int direction = line[0] == '-' ? 1 : 0;
        char expected[32];
        std::snprintf(expected, sizeof(expected), "%s FE %02X %02X FF", direction ? "->" : "<-",
                      direction, next[direction]);
        EXPECT_EQ(line, expected);
        ++next[direction];
    }
}

// With a null waker nothing is pumped; DeliverNext hands over one frame of the given direction and
// returns false when that queue is empty or the direction is neither 0 nor 1.
TEST(IOFrameLog, WithoutAWakerTheOwnerTakesFramesItself) {
    RecordingLog log(nullptr);
    log.Start(TestHooks());
    const uint8_t frame[] = {0xFE, 0x09, 0xFF};
    TestHooks().Notify(frame, 3, 0);
    EXPECT_FALSE(log.DeliverNext(1));
    EXPECT_TRUE(log.DeliverNext(0));
    EXPECT_FALSE(log.DeliverNext(0));
    EXPECT_FALSE(log.DeliverNext(5));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"<- FE 09 FF"}));
}

} // namespace
