// The video client stand-in: it answers only from its model and refuses
// what the model does not hold.
#include <gtest/gtest.h>

#include <string.h>

#include <thread>
#include <vector>

#include "nuvi_video.h"

namespace {

NuviVideoInPortInfo InPort(u32 port)
{
    NuviVideoInPortInfo record;
    // Zeroes the fields the tests don't set, so the model never copies indeterminate bytes.
    memset(&record, 0, sizeof(record));
    record.videoPort = port;
    return record;
}

NuviVideoOutPortInfo OutPort(u32 port)
{
    NuviVideoOutPortInfo record;
    memset(&record, 0, sizeof(record));
    record.videoPort = port;
    return record;
}

std::vector<NuviVideoStandinCall> Calls()
{
    // The first call copies nothing and returns the size, the second fills the vector. This works
    // because no other thread logs calls in between.
    std::vector<NuviVideoStandinCall> calls(NuviVideoStandinCalls(nullptr, 0));
    (void)NuviVideoStandinCalls(calls.data(), static_cast<u32>(calls.size()));
    return calls;
}

class VideoStandin : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The model outlives a single test, so ports, counters and log entries of the previous one
        // would otherwise leak in.
        NuviVideoStandinReset();
        // Input and output numbers don't overlap, so a lookup in the wrong list shows up as a
        // wrong status.
        NuviVideoInPortInfo in[2] = {InPort(1), InPort(4)};
        NuviVideoStandinSetViPorts(in, 2);
        NuviVideoOutPortInfo out = OutPort(7);
        NuviVideoStandinSetVoPorts(&out, 1);
    }
};

TEST_F(VideoStandin, PortListsComeFromTheModel)
{
    u32 count = 0;
    ASSERT_EQ(NUVI_VIDEO_OK, NuviVideoGetViCount(&count));
    EXPECT_EQ(2u, count);
    NuviVideoInPortInfo records[2];
    ASSERT_EQ(NUVI_VIDEO_OK, NuviVideoGetViPort(records, 2));
    EXPECT_EQ(1u, records[0].videoPort);
    EXPECT_EQ(4u, records[1].videoPort);
    ASSERT_EQ(NUVI_VIDEO_OK, NuviVideoGetVoCount(&count));
    EXPECT_EQ(1u, count);
    NuviVideoOutPortInfo out;
    ASSERT_EQ(NUVI_VIDEO_OK, NuviVideoGetVoPort(&out, 1));
    EXPECT_EQ(7u, out.videoPort);
}

TEST_F(VideoStandin, PortQueriesBeyondTheModelAreRefused)
{
    NuviVideoInPortInfo records[3];
    NuviVideoOutPortInfo out[2];
    // One more than the two input ports held; a count of 0 succeeds even though ports exist.
    EXPECT_EQ(NUVI_VIDEO_ERR, NuviVideoGetViPort(records, 3));
    EXPECT_EQ(NUVI_VIDEO_OK, NuviVideoGetViPort(records, 0));
    EXPECT_EQ(NUVI_VIDEO_ERR, NuviVideoGetViPort(nullptr, 1));
    EXPECT_EQ(NUVI_VIDEO_ERR, NuviVideoGetVoPort(out, 2));
    EXPECT_EQ(NUVI_VIDEO_ERR, NuviVideoGetViCount(nullptr));
}

TEST_F(VideoStandin, OnlyKnownPortsAreSwitchedAndRecorded)
{
    EXPECT_EQ(NUVI_VIDEO_OK, NuviVideoViDisable(4));
    EXPECT_EQ(NUVI_VIDEO_ERR, NuviVideoViDisable(7));  // an output port, not an input
    EXPECT_EQ(NUVI_VIDEO_ERR, NuviVideoVoDisable(1));
    EXPECT_EQ(NUVI_VIDEO_OK, NuviVideoVoEnable(7));
    EXPECT_EQ(NUVI_VIDEO_OK, NuviVideoViEnable(1));
    std::vector<NuviVideoStandinCall> calls = Calls();
    // Five operations were tried, but the two refused ones left no entry, so the log holds 4, 7
    // and 1 in that order.
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(NUVI_VIDEO_STANDIN_VI_DISABLE, calls[0].op);
    EXPECT_EQ(4, calls[0].value);
    EXPECT_EQ(NUVI_VIDEO_STANDIN_VO_ENABLE, calls[1].op);
    EXPECT_EQ(NUVI_VIDEO_STANDIN_VI_ENABLE, calls[2].op);
}

TEST_F(VideoStandin, OutputEnginesOpenOnKnownPortsAndCloseOnce)
{
    i32 engine = -1;
    EXPECT_EQ(NUVI_VIDEO_ERR, NuviVideoVoOpen(3, &engine, -1));
    // The starting value of -1 shows that a refused open doesn't write to the caller's variable.
    EXPECT_EQ(-1, engine);
    ASSERT_EQ(NUVI_VIDEO_OK, NuviVideoVoOpen(7, &engine, -1));
    EXPECT_EQ(NUVI_VIDEO_OK, NuviVideoVoClose(engine));
    EXPECT_EQ(NUVI_VIDEO_ERR, NuviVideoVoClose(engine));
    std::vector<NuviVideoStandinCall> calls = Calls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(NUVI_VIDEO_STANDIN_VO_OPEN, calls[0].op);
    EXPECT_EQ(7, calls[0].value);
    EXPECT_EQ(NUVI_VIDEO_STANDIN_VO_CLOSE, calls[1].op);
    // An open is logged with its port, here 7, and a close with the engine number.
    EXPECT_EQ(engine, calls[1].value);
}

TEST_F(VideoStandin, CapabilitiesNeverSetAreRefused)
{
    NuviVideoCapability answer = {{1, 9, 9, 9, 9, 9, 9, 9}};
    NuviVideoStandinSetCapability(NUVI_VIDEO_CAP_TYPE_5, &answer);
    // The filler differs from both 1 and 9, so a byte that was copied can be told from one left
    // alone.
    NuviVideoCapability got = {{0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee}};
    ASSERT_EQ(NUVI_VIDEO_OK, NuviVideoGetCapability(NUVI_VIDEO_CAP_TYPE_5, &got));
    EXPECT_EQ(1, got.value[0]);
    EXPECT_EQ(0xee, got.value[1]);  // only byte 0 is written
    // Type 4 is in range but has no answer; the next line uses the first value past the range.
    EXPECT_EQ(NUVI_VIDEO_ERR, NuviVideoGetCapability(NUVI_VIDEO_CAP_TYPE_4, &got));
    EXPECT_EQ(NUVI_VIDEO_ERR, NuviVideoGetCapability(NUVI_VIDEO_CAP_TYPE_NUM, &got));
    EXPECT_EQ(NUVI_VIDEO_ERR, NuviVideoGetCapability(NUVI_VIDEO_CAP_TYPE_5, nullptr));
}

// Written on the event thread and read by the test without a lock, which holds because raising an
// event joins that thread before it returns.
std::thread::id g_eventThread;
u32 g_eventLength = 0;

int EventFunction(u32 event, void* data, u32 length)
{
    g_eventThread = std::this_thread::get_id();
    g_eventLength = length;
    // The result needs both the event number and the data, so 3 with a value of 5 gives 8 only if
    // both arrived.
    return static_cast<int>(event) + *static_cast<int*>(data);
}

TEST_F(VideoStandin, EventsReachTheRegisteredFunctionOnAnotherThread)
{
    int value = 5;
    EXPECT_EQ(1, NuviVideoStandinRaiseEvent(3, &value, 4));  // nothing registered yet
    // Init has to come before the registration, since it clears the callback.
    ASSERT_EQ(NUVI_VIDEO_OK, NuviVideoInit(0));
    NuviVideoCallback callback;
    memset(&callback, 0, sizeof(callback));
    callback.eventCallback = EventFunction;
    ASSERT_EQ(NUVI_VIDEO_OK, NuviVideoSetCallback(&callback));
    EXPECT_EQ(8, NuviVideoStandinRaiseEvent(3, &value, 4));
    EXPECT_NE(std::this_thread::get_id(), g_eventThread);
    EXPECT_EQ(4u, g_eventLength);
    ASSERT_EQ(NUVI_VIDEO_OK, NuviVideoExit());
    EXPECT_EQ(1, NuviVideoStandinRaiseEvent(3, &value, 4));  // exit forgets the callback
    EXPECT_EQ(0, NuviVideoStandinIsRunning());
    // Both counters start at 0 from the fixture's reset, so they count this test's single init and
    // exit.
    EXPECT_EQ(1u, NuviVideoStandinInitCount());
    EXPECT_EQ(1u, NuviVideoStandinExitCount());
}

TEST_F(VideoStandin, QueueClientNeedsAServerName)
{
    EXPECT_EQ(NUVI_VIDEO_ERR, NuviVideoAdvancedQueueClientInit(nullptr));
    EXPECT_EQ(NUVI_VIDEO_ERR, NuviVideoAdvancedQueueClientInit(""));
    // Neither refused call stored a name.
    EXPECT_STREQ("", NuviVideoStandinQueueServer());
    EXPECT_EQ(NUVI_VIDEO_OK, NuviVideoAdvancedQueueClientInit("MC"));
    EXPECT_STREQ("MC", NuviVideoStandinQueueServer());
}

}  // namespace
