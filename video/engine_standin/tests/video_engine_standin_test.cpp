// The engine stand-in as later tests rely on it: its default answers, what it
// records, scripting, and notifications to the announced names.
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <string>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "nuvi_testing_msg.h"
#include "nuvi_video_codec.h"
#include "nuvi_video_cursor.h"
#include "nuvi_video_msg.h"
#include "nuvi_video_notify.h"
#include "os_queue.h"
#include "os_msg.h"
#include "video_engine_standin.h"

using nuvi::video::EngineAnswer;
using nuvi::video::EngineRequest;
using nuvi::video::TestFrameCounts;
using nuvi::video::VideoEngineStandin;

namespace {

// Upper bound on waiting for a reply. Requests that stay unanswered use up this wait, so the four
// ids in IdsWithoutHandlerAreNeverAnswered cost about 0.4 seconds together.
constexpr u32 kShortWaitMs = 100;

class EngineStandinTest : public ::testing::Test {
protected:
    // Runs once per suite. EngineFramesTest inherits it, so in one process it runs again with the
    // same name, and that repeated OsMsgInit has to return 0 as well.
    static void SetUpTestSuite() { ASSERT_EQ(0u, OsMsgInit("MediaCtlSrvPro")); }
    void SetUp() override { ASSERT_TRUE(engine_.Running()); }

    static JVQV_S_MESSAGE Head(u16 id, u64 p1 = 0, u32 p2 = 0)
    {
        // Value-initialised, so the fields not set here are zero, the status field usSubMsgID
        // among them.
        JVQV_S_MESSAGE head{};
        head.usMsgID = id;
        head.ulParam1 = p1;
        head.ulParam2 = p2;
        return head;
    }

    // A raw request to "VCTL" with a short wait: the OS status and the reply payload.
    static u32 RawRequest(u32 osMsgId, const std::vector<u8> &payload, std::vector<u8> *reply)
    {
        TagMsgBlock block;
        // Zeroed first, so that header fields not set below go out as zero rather than as stack
        // contents.
        memset(&block, 0, sizeof(block));
        block.msgId = osMsgId;
        strcpy(block.recvProcName, NORTH_RECV_PROC_NAME);
        strcpy(block.recvTaskName, NORTH_RECV_TASK_NAME);
        // The block's data pointer is not const, hence the cast; the payload itself belongs to the
        // caller and must live until the send returns.
        block.data = const_cast<u8 *>(payload.data());
        block.dataLen = static_cast<u32>(payload.size());
        TagMsgBlock *response = nullptr;
        // Goes to the OS layer directly instead of through the client functions, so a test sees
        // the unprocessed reply and can choose the wait itself.
        u32 ret = OsMsgSynSend(&block, &response, kShortWaitMs);
        // On a timeout or any other failure the reply vector keeps its former contents, so callers
        // check the status first.
        if (ret == OS_MSG_OK && response != nullptr) {
            const auto *bytes = static_cast<const u8 *>(response->data);
            // The bytes are copied out before the response is given back to the OS layer on the
            // next line.
            reply->assign(bytes, bytes + response->dataLen);
            (void)OsMsgSynRespFree(response);
        }
        return ret;
    }

    static std::vector<u8> HeadBytes(const JVQV_S_MESSAGE &head)
    {
        std::vector<u8> bytes(sizeof(head));
        memcpy(bytes.data(), &head, sizeof(head));
        return bytes;
    }

    VideoEngineStandin engine_;
};

// The client call fails when the reply has another length than asked for, as the 25-byte raw
// answer in ScriptingReplacesAndResetRestores shows. A result of 0 therefore checks the size too:
// 3 ports of 324 bytes need exactly 972.
TEST_F(EngineStandinTest, DefaultRepliesHaveTheSizeTheOperationExpects)
{
    struct Case {
        u16 id;
        u64 p1;
        u32 p2;
        // Length of the data sent after the head; it matters for the echoing operation, whose
        // reply is as long as its data.
        u32 dataLen;
        u32 replyLen;
    } cases[] = {
        {NUVI_VIDEO_MSG_GET_VI_COUNT, 0, 0, 0, 4},
        {NUVI_VIDEO_MSG_GET_VI_PORT, 3, 0, 0, 3 * 324},
        {NUVI_VIDEO_MSG_GET_VO_PORT, 2, 0, 0, 2 * 2376},
        {NUVI_VIDEO_MSG_GET_ENC_PARAM, 0, 0, 0, 72},
        {NUVI_VIDEO_MSG_GET_VI_CUTOUT_PARAM, 0, 0, 0, 788},
        {NUVI_VIDEO_MSG_GET_ENCODE_CAPABILITY, 0, 0, 0, 732},
        {NUVI_VIDEO_MSG_GET_DECODE_CAPABILITY, 0, 0, 0, 508},
        {NUVI_VIDEO_MSG_ENCODER_GET_ALL_STATUS, 0, 0, 64, 64},
        {NUVI_VIDEO_MSG_QUERY_PRESET, 0, 5, 0, 40},
        {NUVI_VIDEO_MSG_GET_CAPABILITY, 0, 0, 0, 8},
        {NUVI_VIDEO_MSG_GET_VI_PT_STATUS, 0, 0, 0, 1},
    };
    for (const Case &c : cases) {
        JVQV_S_MESSAGE head = Head(c.id, c.p1, c.p2);
        std::vector<u8> data(c.dataLen, 0x11);
        // Filled with another value than the request data, so equality for the echo case proves
        // that the reply was really written.
        std::vector<u8> reply(c.replyLen, 0xEE);
        EXPECT_EQ(0u, NuviVideoSendSyncMsg(&head, data.empty() ? nullptr : data.data(), c.dataLen, reply.data(),
                                           c.replyLen))
            << c.id;
        if (c.id == NUVI_VIDEO_MSG_ENCODER_GET_ALL_STATUS) {
            EXPECT_EQ(data, reply);
        }
    }
    // Operations whose default reply carries no data: the answer is the head alone, with the
    // status in it.
    const u16 plain[] = {NUVI_VIDEO_MSG_INIT, NUVI_VIDEO_MSG_VI_START, NUVI_VIDEO_MSG_SET_CALLBACK,
                         NUVI_VIDEO_MSG_CAMERA_CONTROL, NUVI_VIDEO_MSG_CREATE_QUEUE};
    for (u16 id : plain) {
        JVQV_S_MESSAGE head = Head(id);
        EXPECT_EQ(0u, NuviVideoSendSyncMsgWithoutResponse(&head, nullptr, 0)) << id;
    }
}

TEST_F(EngineStandinTest, InputParametersAreKeptPerEngine)
{
    std::vector<u8> first(36), second(36);
    // Gives 0 to 35 in the first block and 100 to 135 in the second; the ranges do not overlap, so
    // a mix-up shows in each byte.
    for (u32 i = 0; i < 36; ++i) {
        first[i] = static_cast<u8>(i);
        second[i] = static_cast<u8>(100 + i);
    }
    JVQV_S_MESSAGE set = Head(NUVI_VIDEO_MSG_SET_VI_PARAM, 4);
    ASSERT_EQ(0u, NuviVideoSendSyncMsgWithoutResponse(&set, first.data(), 36));
    set.ulParam1 = 9;
    ASSERT_EQ(0u, NuviVideoSendSyncMsgWithoutResponse(&set, second.data(), 36));
    struct Case {
        u64 engine;
        // Engine 5 was never set and is expected to answer with 36 zero bytes, not with an error.
        std::vector<u8> expected;
    } cases[] = {{4, first}, {9, second}, {5, std::vector<u8>(36, 0)}};
    for (const Case &c : cases) {
        std::vector<u8> got(36, 0xEE);
        JVQV_S_MESSAGE get = Head(NUVI_VIDEO_MSG_GET_VI_PARAM, c.engine);
        ASSERT_EQ(0u, NuviVideoSendSyncMsg(&get, nullptr, 0, got.data(), 36));
        EXPECT_EQ(c.expected, got) << c.engine;
    }
}

// Ids without an entry, the preset id among them, are recorded and never answered.
TEST_F(EngineStandinTest, IdsWithoutHandlerAreNeverAnswered)
{
    const u16 ids[] = {NUVI_VIDEO_MSG_SET_PRESET, NUVI_VIDEO_MSG_REPLACE_VI_PORT, NUVI_VIDEO_MSG_SET_ANDROID_OBJ, 1000};
    for (u16 id : ids) {
        std::vector<u8> reply;
        EXPECT_NE(OS_MSG_OK, RawRequest(id, HeadBytes(Head(id)), &reply)) << id;
        // A request is recorded before its answer is looked up, so an unanswered one counts as
        // well.
        EXPECT_EQ(1u, engine_.CountOf(id)) << id;
    }
}

TEST_F(EngineStandinTest, RecordsWhatCame)
{
    std::vector<u8> payload = HeadBytes(Head(NUVI_VIDEO_MSG_VI_STOP, 3, 4));
    payload.push_back(0x42);
    std::vector<u8> reply;
    ASSERT_EQ(OS_MSG_OK, RawRequest(NUVI_VIDEO_MSG_VI_STOP, payload, &reply));
    // The default reply to this id has no data, so only the head comes back.
    ASSERT_EQ(24u, reply.size());
    JVQV_S_MESSAGE replyHead;
    memcpy(&replyHead, reply.data(), 24);
    // The reply head is the request's head with the status written into usSubMsgID, which is why
    // ulParam1 still holds 3.
    EXPECT_EQ(0u, replyHead.usSubMsgID);
    EXPECT_EQ(3u, replyHead.ulParam1);

    // Shorter than a head: recorded under the OS message id, with its bytes.
    ASSERT_EQ(OS_MSG_OK, RawRequest(NUVI_VIDEO_MSG_VI_START, {1, 2, 3}, &reply));
    auto got = engine_.Requests();
    ASSERT_EQ(2u, got.size());
    // Kind 1 marks a request that came in synchronously.
    EXPECT_EQ(1u, got[0].kind);
    EXPECT_EQ(std::vector<u8>{0x42}, got[0].data);
    EXPECT_EQ(4u, got[0].head.ulParam2);
    EXPECT_EQ(NUVI_VIDEO_MSG_VI_START, got[1].head.usMsgID);
    EXPECT_EQ((std::vector<u8>{1, 2, 3}), got[1].data);
}

// Goes through a scripted handler, a raw answer and a silent one, then checks that Reset brings
// the default table back.
TEST_F(EngineStandinTest, ScriptingReplacesAndResetRestores)
{
    engine_.SetHandler(NUVI_VIDEO_MSG_GET_VI_COUNT, [](const EngineRequest &r) {
        EngineAnswer a;
        // Derived from the request, so 41 in ulParam2 must come back as 42; this shows that the
        // handler sees the real head.
        u32 value = static_cast<u32>(r.head.ulParam2) + 1;
        a.reply.resize(4);
        memcpy(a.reply.data(), &value, 4);
        return a;
    });
    u32 count = 0;
    JVQV_S_MESSAGE head = Head(NUVI_VIDEO_MSG_GET_VI_COUNT, 0, 41);
    ASSERT_EQ(0u, NuviVideoSendSyncMsg(&head, nullptr, 0, &count, 4));
    EXPECT_EQ(42u, count);

    EngineAnswer raw;
    raw.mode = EngineAnswer::Mode::Raw;
    // A raw answer goes out without a head in front. 25 bytes are fewer than the 24 of a head plus
    // the 4 of the count, so the client reports 1.
    raw.reply.assign(25, 0);
    engine_.SetAnswer(NUVI_VIDEO_MSG_GET_VI_COUNT, raw);  // replaces the handler
    EXPECT_EQ(1u, NuviVideoSendSyncMsg(&head, nullptr, 0, &count, 4));

    EngineAnswer silent;
    silent.mode = EngineAnswer::Mode::Silent;
    engine_.SetAnswer(NUVI_VIDEO_MSG_VI_START, silent);
    std::vector<u8> reply;
    // Sent raw to keep the wait for the missing answer at kShortWaitMs.
    EXPECT_NE(OS_MSG_OK, RawRequest(NUVI_VIDEO_MSG_VI_START, HeadBytes(Head(NUVI_VIDEO_MSG_VI_START)), &reply));

    engine_.Reset();
    EXPECT_TRUE(engine_.Requests().empty());
    // Set to a value the default answer cannot give, so the 0 below must have come from the reply.
    count = 7;
    EXPECT_EQ(0u, NuviVideoSendSyncMsg(&head, nullptr, 0, &count, 4));
    EXPECT_EQ(0u, count);
}

// The second instance finds the task taken and stays idle. It must not disturb the first, which
// still answers and records.
TEST_F(EngineStandinTest, OnlyOneStandinOwnsTheTask)
{
    VideoEngineStandin second;
    EXPECT_FALSE(second.Running());
    JVQV_S_MESSAGE head = Head(NUVI_VIDEO_MSG_VI_START);
    EXPECT_EQ(0u, NuviVideoSendSyncMsgWithoutResponse(&head, nullptr, 0));
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_VI_START));
}

// The notification callback is a plain function without a context argument, so what it catches is
// handed to the test through these globals.
std::mutex g_seenMutex;
std::condition_variable g_seenChanged;
std::vector<std::vector<u8>> g_seen;  // guarded by g_seenMutex
u32 g_seenId = 0;                     // guarded by g_seenMutex

// Runs on the thread of the receiving task. It copies the payload, so the test does not depend on
// the block once this returns.
u32 CatchNotification(TagMsgBlock *block)
{
    std::lock_guard<std::mutex> lock(g_seenMutex);
    const auto *bytes = static_cast<const u8 *>(block->data);
    g_seen.emplace_back(bytes, bytes + block->dataLen);
    g_seenId = block->msgId;
    g_seenChanged.notify_all();
    return 0;
}

TEST_F(EngineStandinTest, NotificationsGoToTheAnnouncedNames)
{
    JVQV_S_MESSAGE head = Head(NUVI_VIDEO_MSG_DEC_STOP, 5);
    // The client's names are empty until an INIT request brings them, so the send has no receiver
    // and must fail.
    EXPECT_NE(0u, engine_.Notify(106, head));  // nobody announced yet

    // The receiving task has to exist before the second Notify, otherwise there is nobody to
    // deliver to.
    nuvi::testing::TaskLoop task("VTST", CatchNotification);
    // Two name fields of 16 bytes: process name at offset 0, task name at offset 16. The zero fill
    // terminates both.
    u8 names[32] = {};
    strcpy(reinterpret_cast<char *>(names), "MediaCtlSrvPro");
    strcpy(reinterpret_cast<char *>(names) + 16, "VTST");
    JVQV_S_MESSAGE init = Head(NUVI_VIDEO_MSG_INIT);
    ASSERT_EQ(0u, NuviVideoSendSyncMsgWithoutResponse(&init, names, sizeof(names)));
    EXPECT_EQ("MediaCtlSrvPro", engine_.ClientProcName());
    EXPECT_EQ("VTST", engine_.ClientTaskName());

    const u8 body[3] = {7, 8, 9};
    // The payload is the 24-byte head followed directly by the body, 27 bytes here.
    ASSERT_EQ(0u, engine_.Notify(106, head, body, sizeof(body)));
    std::unique_lock<std::mutex> lock(g_seenMutex);
    // The notification may arrive before this wait begins; the predicate looks at g_seen itself,
    // so an earlier notify_all is not missed.
    ASSERT_TRUE(g_seenChanged.wait_for(lock, std::chrono::seconds(5), [] { return !g_seen.empty(); }));
    EXPECT_EQ(106u, g_seenId);
    std::vector<u8> expected = HeadBytes(head);
    expected.insert(expected.end(), body, body + 3);
    EXPECT_EQ(expected, g_seen[0]);
}

// The receiving side of the buffer callbacks: buffers of a 2560-byte block
// with 128 bytes of head room, as the RTP pool hands them out, and every
// written packet kept by queue.
struct QueueSide {
    std::mutex mutex;
    std::vector<std::pair<u32, std::vector<u8>>> written;  // guarded by mutex
    int live = 0;                                           // guarded by mutex; buffers not freed
    bool refuse = false;                                    // guarded by mutex
};
// The buffer callbacks take no context either and reach the shared record through this pointer, so
// SetUp sets it before a test installs them.
QueueSide *g_side = nullptr;

void *AllocBuffer(u32)
{
    auto *buf = new OsShmBuffer{};
    // pData points behind the head room, which leaves 2432 bytes for a packet, ample for the
    // 1200-byte limit.
    buf->pData = new u8[2560] + 128;
    std::lock_guard<std::mutex> lock(g_side->mutex);
    ++g_side->live;
    return buf;
}

u32 FreeBuffer(void *p)
{
    auto *buf = static_cast<OsShmBuffer *>(p);
    // Steps back over the head room to the address that new[] returned. This holds only if pData
    // comes back unmoved.
    delete[] (buf->pData - 128);
    delete buf;
    std::lock_guard<std::mutex> lock(g_side->mutex);
    --g_side->live;
    return 0;
}

// Copies the packets and keeps no buffer: taken or refused, the buffers stay the caller's to free,
// which the checks on live rely on.
u32 WriteBuffers(u32 queue, void **buffers, u32 count)
{
    std::lock_guard<std::mutex> lock(g_side->mutex);
    if (g_side->refuse) {
        // A refusal covers the whole batch; nothing of it is recorded.
        return 1;
    }
    for (u32 i = 0; i < count; ++i) {
        auto *buf = static_cast<OsShmBuffer *>(buffers[i]);
        g_side->written.emplace_back(queue, std::vector<u8>(buf->pData, buf->pData + buf->dataLen));
    }
    return 0;
}

// The side outlives every engine, whose feeding stops when the fixture goes.
QueueSide &Side()
{
    // Created on first use and not deleted, so the reference stays valid up to the end of the
    // process.
    static QueueSide *side = new QueueSide;
    return *side;
}

// Adds buffer callbacks and a record of written packets. The record is shared by the tests of this
// suite, so SetUp empties it.
class EngineFramesTest : public EngineStandinTest {
protected:
    void SetUp() override
    {
        EngineStandinTest::SetUp();
        g_side = &Side();
        std::lock_guard<std::mutex> lock(side_.mutex);
        // live is not reset, so a buffer lost in one test also shows up in the checks of later
        // ones.
        side_.written.clear();
        side_.refuse = false;
    }
    static void SetCallbacks()
    {
        NuviVideoCallback set{};
        // The structure holds plain pointers, so the compiler no longer checks the signatures; the
        // three functions must match what the engine calls.
        set.writeRtpBuffers = reinterpret_cast<void *>(WriteBuffers);
        set.allocRtpBuffer = reinterpret_cast<void *>(AllocBuffer);
        set.freeRtpBuffer = reinterpret_cast<void *>(FreeBuffer);
        ASSERT_EQ(0u, NuviVideoSetCallback(&set));
    }
    static void SetParam(u32 enc, u32 fps, u32 pt)
    {
        NuviVideoEncParam param{};
        param.codecType = static_cast<NuviVideoCodecType>(0);
        param.fr = fps;
        param.pt = pt;
        ASSERT_EQ(0u, NuviVideoEncoderSetParam(enc, &param));
    }
    size_t Written()
    {
        std::lock_guard<std::mutex> lock(side_.mutex);
        return side_.written.size();
    }
    bool WaitFrames(u64 n)
    {
        // The count covers the engine's whole life, so a later wait has to add to the current
        // value, as in before + 2. The 20 seconds are an upper limit, not a delay.
        return engine_.WaitForFrames([n](const TestFrameCounts &c) { return c.frames >= n; }, 20000);
    }

    QueueSide &side_ = Side();
};

// Started with callbacks and a queue, the engine writes test frames: FU-A
// packets of at most 1200 bytes that each pass the check, frames of 30 to
// 200 KB ending on a marker, the first one a key frame, every buffer freed;
// after the stop returns nothing more is written.
TEST_F(EngineFramesTest, FeedsTheEncoderQueueUntilTheEncoderStops)
{
    SetCallbacks();
    SetParam(3, 60, 106);
    ASSERT_EQ(0u, NuviVideoEncoderSetQueHandle(3, 0x2A));
    ASSERT_EQ(0u, NuviVideoEncoderStart(3));
    ASSERT_TRUE(WaitFrames(4));
    ASSERT_EQ(0u, NuviVideoEncoderStop(3));
    // Taken right after the stop returned and compared again further down; a packet written late
    // would make the two differ.
    const size_t atStop = Written();
    const TestFrameCounts counts = engine_.FrameCounts();
    EXPECT_EQ(counts.feeding, 0u);
    EXPECT_EQ(counts.allocFailures + counts.writeFailures, 0u);

    std::lock_guard<std::mutex> lock(side_.mutex);
    EXPECT_EQ(side_.live, 0) << "every buffer went back";
    EXPECT_EQ(atStop, side_.written.size());
    EXPECT_EQ(counts.packets, side_.written.size());
    ASSERT_FALSE(side_.written.empty());
    size_t frameBytes = 1;  // the NAL header travels in the FU bytes
    u64 frames = 0;
    // Bytes 2 and 3 of an RTP header hold the sequence number, high byte first. The first one may
    // have any value; after it each packet must add one, and u16 wraps from 65535 to 0.
    u16 seq = static_cast<u16>((side_.written[0].second[2] << 8) | side_.written[0].second[3]);
    for (size_t i = 0; i < side_.written.size(); ++i) {
        const std::vector<u8> &p = side_.written[i].second;
        SCOPED_TRACE(i);
        ASSERT_EQ(side_.written[i].first, 0x2Au);
        ASSERT_LE(p.size(), nuvi::video::kTestPacketMax);
        ASSERT_TRUE(nuvi::video::CheckTestFramePacket(p.data(), p.size()));
        // The low seven bits are the payload type given to SetParam; the top bit is the marker
        // tested below.
        EXPECT_EQ(p[1] & 0x7F, 106);
        EXPECT_EQ(static_cast<u16>((p[2] << 8) | p[3]), seq++);
        if (i == 0) {
            // In the FU header 0x80 is the start bit and 5 is the H.264 type of an IDR slice, so
            // the byte is 0x85.
            EXPECT_EQ(p[13], 0x80 | 5) << "a key frame starts";
        }
        // Leaves out 12 bytes of RTP header and 2 FU bytes; a full packet of 1200 bytes adds 1186.
        frameBytes += p.size() - 14;
        if ((p[1] & 0x80) != 0) {
            EXPECT_EQ(p[13] & 0x40, 0x40) << "the marker ends the NAL unit";
            // Frame sizes are looked up by the frame's running number, starting at 0 for the first
            // frame after the start.
            EXPECT_EQ(frameBytes, nuvi::video::TestFrameSize(frames));
            EXPECT_GE(frameBytes, nuvi::video::kTestFrameMin);
            EXPECT_LE(frameBytes, nuvi::video::kTestFrameMax);
            frameBytes = 1;
            ++frames;
        }
    }
    EXPECT_EQ(frames, counts.frames);
}

// Nothing is fed while a piece is missing: without the callbacks, without a
// queue, before the start; the callbacks coming last start it.
TEST_F(EngineFramesTest, FeedsOnlyWithCallbacksQueueAndStart)
{
    SetParam(4, 60, 96);
    ASSERT_EQ(0u, NuviVideoEncoderStart(4));
    ASSERT_EQ(0u, NuviVideoEncoderSetQueHandle(4, 0x31));
    // Encoder 5 stays without a queue to the end, so the later count of feeding encoders is 1 and
    // not 2.
    ASSERT_EQ(0u, NuviVideoEncoderStart(5));  // no queue
    EXPECT_EQ(engine_.FrameCounts().feeding, 0u);
    EXPECT_EQ(engine_.FrameCounts().frames, 0u);
    SetCallbacks();
    ASSERT_TRUE(WaitFrames(1));
    EXPECT_EQ(engine_.FrameCounts().feeding, 1u);
    // A new queue handle moves the feeding there.
    ASSERT_EQ(0u, NuviVideoEncoderSetQueHandle(4, 0x32));
    const u64 before = engine_.FrameCounts().frames;
    // The first of these two frames may have been under way when the handle changed; the second
    // begins after it.
    ASSERT_TRUE(WaitFrames(before + 2));
    // Deleting without a stop before it must end the feeding too.
    ASSERT_EQ(0u, NuviVideoEncoderDelete(4));
    EXPECT_EQ(engine_.FrameCounts().feeding, 0u);
    std::lock_guard<std::mutex> lock(side_.mutex);
    EXPECT_EQ(side_.written.back().first, 0x32u);
    EXPECT_EQ(side_.live, 0);
}

// A queue that refuses the writes is counted, and the buffers still go back.
TEST_F(EngineFramesTest, RefusedWritesAreCountedAndBuffersFreed)
{
    {
        std::lock_guard<std::mutex> lock(side_.mutex);
        // Set in a scope of its own, because WriteBuffers takes the same mutex and would block
        // while the test waits for frames.
        side_.refuse = true;
    }
    SetCallbacks();
    ASSERT_EQ(0u, NuviVideoEncoderSetQueHandle(6, 0x40));
    ASSERT_EQ(0u, NuviVideoEncoderStart(6));
    // Frames count even when their writes are refused, otherwise this wait would run out.
    ASSERT_TRUE(WaitFrames(2));
    ASSERT_EQ(0u, NuviVideoEncoderStop(6));
    TestFrameCounts c = engine_.FrameCounts();
    // Each of the two frames has at least one refused write; how many more there are depends on
    // the batches.
    EXPECT_GE(c.writeFailures, 2u);
    EXPECT_EQ(c.packets, 0u);
    std::lock_guard<std::mutex> lock(side_.mutex);
    EXPECT_EQ(side_.live, 0);
}

// The check refuses packets that are not intact test-frame packets.
TEST(TestFramePackets, CheckRefusesDamagedPackets)
{
    std::vector<std::vector<u8>> frame = nuvi::video::TestFramePackets(31, 100, 9000, 96, 0x1234);
    ASSERT_GT(frame.size(), 20u);
    // With more than 20 packets in the frame, number 3 is a middle fragment, having neither start
    // nor end bit.
    std::vector<u8> good = frame[3];
    ASSERT_TRUE(nuvi::video::CheckTestFramePacket(good.data(), good.size()));
    // The same packet behind a one-word header extension still passes.
    std::vector<u8> ext(good.begin(), good.begin() + 12);
    // Sets the extension bit. The extension goes behind the 12 fixed bytes: two profile bytes, a
    // length of one 32-bit word, then that word, so the FU bytes move from offset 12 to 20.
    ext[0] |= 0x10;
    ext.insert(ext.end(), {0xBE, 0xDE, 0x00, 0x01, 0x10, 0x55, 0x66, 0x77});
    ext.insert(ext.end(), good.begin() + 12, good.end());
    EXPECT_TRUE(nuvi::video::CheckTestFramePacket(ext.data(), ext.size()));
    // One damage per case: the byte at offset at becomes value, then the packet is cut to size.
    struct Case {
        const char *name;
        size_t at;
        u8 value;
        size_t size;
    };
    const Case cases[] = {
        {"payload byte changed", 500, 0x00, good.size()},
        {"not RTP version 2", 0, 0x40, good.size()},
        {"not FU-A", 12, 0x41, good.size()},
        {"start bit on a middle fragment", 13, 0x81, good.size()},
        {"header only", 0, 0x80, 12},
        {"extension past the end", 0, 0x90, good.size()},
    };
    for (const Case &c : cases) {
        std::vector<u8> bad = good;
        bad[c.at] = c.value;
        if (c.at == 500) {
            // The table's value is not used here: flipping a bit changes the byte whatever it was,
            // while a fixed value might equal the original.
            bad[c.at] = static_cast<u8>(good[c.at] ^ 0x01);
        }
        if (c.at == 0 && c.value == 0x90) {
            // With the extension bit set, bytes 14 and 15 are read as its length in words: 65535
            // words are 262140 bytes, far past the end of the packet.
            bad[14] = 0xFF;
            bad[15] = 0xFF;
        }
        bad.resize(c.size);
        EXPECT_FALSE(nuvi::video::CheckTestFramePacket(bad.data(), bad.size())) << c.name;
    }
}

// A started local cursor with a queue: cursor packets go straight into that
// shared-memory queue at the cursor's frame rate, and stop with the cursor.
TEST_F(EngineFramesTest, CursorPacketsGoIntoTheCursorQueueUntilTheCursorStops)
{
    // Static, so the queue server is set up once per process; the process id in the name keeps
    // test runs side by side apart.
    static const char *server = OsShmAdvancedQueueServerInit(("engcur" + std::to_string(getpid())).c_str());
    ASSERT_NE(nullptr, server);
    OsShmQueAttr attr{};
    snprintf(attr.name, sizeof(attr.name), "%s", "Rtp_");
    attr.sizeType = 1;
    attr.buffNum = 256;
    u32 queue = 0;
    ASSERT_EQ(0, OsShmAdvancedBuffCreateQueue(&attr, &queue));
    ASSERT_EQ(0, OsShmAdvancedActivateQueue(queue, 1));

    NuviVideoMouseParam param{};
    // At 100 packets a second the five waited for below take about 50 ms.
    param.frameRate = 100;
    ASSERT_EQ(0u, NuviVideoLocalMouseSetParam(7, &param));
    ASSERT_EQ(0u, NuviVideoLocalMouseSetQueHandle(7, queue));
    EXPECT_EQ(engine_.FrameCounts().cursors, 0u) << "not before the start";
    ASSERT_EQ(0u, NuviVideoLocalMouseStart(7));
    ASSERT_TRUE(engine_.WaitForFrames([](const TestFrameCounts &c) { return c.cursorPackets >= 5; }, 20000));
    ASSERT_EQ(0u, NuviVideoLocalMouseStop(7));
    const TestFrameCounts c = engine_.FrameCounts();
    EXPECT_EQ(c.cursors, 0u);
    EXPECT_EQ(c.cursorFailures, 0u);

    u64 read = 0;
    // Cursor packets are numbered from 1 and must arrive without a gap.
    u16 seq = 1;
    OsShmBuffer *got[64];
    u32 n;
    // Read only after the stop, so the count is final; up to 64 buffers come per call, and 0 means
    // the queue is empty.
    while ((n = OsShmAdvancedReadBulkQueue(queue, 0, got, 64)) > 0) {
        for (u32 i = 0; i < n; ++i) {
            const u8 *p = got[i]->pData;
            EXPECT_EQ(got[i]->dataLen, 12u + nuvi::video::kTestCursorPayload);
            EXPECT_EQ(p[0], 0x80);
            // Each cursor packet is complete in itself and so carries the marker bit.
            EXPECT_EQ(p[1], 0x80 | nuvi::video::kTestCursorPayloadType);
            EXPECT_EQ(static_cast<u16>((p[2] << 8) | p[3]), seq++);
            (void)OsShmAdvancedMemFreeBuffer(got[i]);
        }
        read += n;
    }
    // What was read must equal what the engine counted, so no packet was lost between the two.
    EXPECT_EQ(read, c.cursorPackets);
    (void)OsShmAdvancedDestroyQueue(queue, "MCServer");
}

}  // namespace
