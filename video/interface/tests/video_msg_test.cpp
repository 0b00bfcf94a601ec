// The three send modes against the engine stand-in: payload shapes, reply
// checks, limits, concurrency and the name tables.
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "nuvi_video_msg.h"
#include "video_client_fixture.h"

using namespace video_client_test;

namespace {

// Exercises the three send functions directly, below the named operations, and checks what reaches
// the engine and what the caller gets back. Head builds a request, the engine answers as scripted
// through Reply or Raw, and the test compares the return value, and the buffer if there is one.
// Three sources of a result are kept apart: 2 for arguments the client refuses, 1 for a failed
// transfer or a malformed reply, and otherwise the engine's own status. The last test covers the
// name tables and needs no engine.
class VideoMsgTest : public VideoClientTest {
protected:
    // Fields not listed as arguments stay zero, including the sender pid, which the first test
    // expects to arrive as 0.
    static JVQV_S_MESSAGE Head(u16 id, u16 sub = 0, u64 p1 = 0, u32 p2 = 0)
    {
        JVQV_S_MESSAGE head{};
        head.usMsgID = id;
        head.usSubMsgID = sub;
        head.ulParam1 = p1;
        head.ulParam2 = p2;
        return head;
    }

    // The bytes are the complete reply, with no head added. Reply cannot produce answers shorter
    // than a head; this can.
    static EngineAnswer Raw(std::vector<u8> bytes)
    {
        EngineAnswer a;
        a.mode = EngineAnswer::Mode::Raw;
        a.reply = std::move(bytes);
        return a;
    }
};

// Sends the same head twice, with and without data. A null pointer with length 0 is a valid way to
// send no data, while a non-null pointer with length 0 is refused in the argument test.
TEST_F(VideoMsgTest, RequestCarriesHeadAndDataInOnePayload)
{
    const u8 data[5] = {1, 2, 3, 4, 5};
    JVQV_S_MESSAGE head = Head(NUVI_VIDEO_MSG_SET_SCREEN_OFFSET, 7, 0x1122334455667788ull, 99);
    EXPECT_EQ(0u, NuviVideoSendSyncMsgWithoutResponse(&head, data, sizeof(data)));
    EXPECT_EQ(0u, NuviVideoSendSyncMsgWithoutResponse(&head, nullptr, 0));
    auto got = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_SCREEN_OFFSET);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(1u, got[0].kind);
    EXPECT_EQ(0u, got[0].head.ulSenderPid);
    EXPECT_EQ(7u, got[0].head.usSubMsgID);
    // The first parameter is 64 bits wide, and a cut to 32 bits would lose 0x11223344.
    EXPECT_EQ(0x1122334455667788ull, got[0].head.ulParam1);
    EXPECT_EQ(99u, got[0].head.ulParam2);
    EXPECT_EQ(std::vector<u8>(data, data + 5), got[0].data);
    EXPECT_TRUE(got[1].data.empty());  // no data: 24 bytes
}

TEST_F(VideoMsgTest, AsyncSendsOnlyTheHead)
{
    JVQV_S_MESSAGE head = Head(NUVI_VIDEO_MSG_EXIT, 3, 4, 5);
    EXPECT_EQ(0u, NuviVideoSendAsyncMsg(&head));
    // The asynchronous call returns without waiting for the engine, so the request may not be
    // recorded yet when it comes back.
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_EXIT, 1, 5000));
    auto got = engine_.RequestsOf(NUVI_VIDEO_MSG_EXIT);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(0u, got[0].kind);
    EXPECT_TRUE(got[0].data.empty());
    EXPECT_EQ(4u, got[0].head.ulParam1);
}

// The send without reply data: the whole reply must be one head.
TEST_F(VideoMsgTest, SyncWithoutResponseChecksTheReplyShape)
{
    // Only a reply of exactly 24 bytes counts. The engine's status, such as 9, is then returned as
    // it is; 23 or 25 bytes, or none at all, give 1.
    struct Case {
        const char *what;
        EngineAnswer answer;
        u32 expected;
    } cases[] = {
        {"status 0", Reply(0), 0},
        {"engine status", Reply(9), 9},
        {"25-byte reply", Raw(std::vector<u8>(25, 0)), 1},
        {"head and data", Reply(0, {1}), 1},
        {"23-byte reply", Raw(std::vector<u8>(23, 0)), 1},
        {"empty reply", Raw({}), 1},
    };
    for (const Case &c : cases) {
        // Replaces the answer of the previous row for the same id, so no reset is needed.
        engine_.SetAnswer(NUVI_VIDEO_MSG_VI_START, c.answer);
        JVQV_S_MESSAGE head = Head(NUVI_VIDEO_MSG_VI_START);
        EXPECT_EQ(c.expected, NuviVideoSendSyncMsgWithoutResponse(&head, nullptr, 0)) << c.what;
    }
}

// The send with reply data copies exactly the expected bytes, or nothing.
TEST_F(VideoMsgTest, SyncWithResponseCopiesOnlyAnExactReply)
{
    // A non-zero status wins over the data: status 3 with a full four bytes returns 3 and copies
    // nothing. With status 0 the length decides, and three or five bytes for a four-byte buffer
    // give 1.
    struct Case {
        const char *what;
        EngineAnswer answer;
        u32 expected;
        std::vector<u8> buffer;  // the caller's buffer afterwards
    } cases[] = {
        {"four bytes", Reply(0, {1, 2, 3, 4}), 0, {1, 2, 3, 4}},
        {"three of four", Reply(0, {1, 2, 3}), 1, {0xAA, 0xAA, 0xAA, 0xAA}},
        {"five of four", Reply(0, {1, 2, 3, 4, 5}), 1, {0xAA, 0xAA, 0xAA, 0xAA}},
        {"status without data", Reply(7), 7, {0xAA, 0xAA, 0xAA, 0xAA}},
        {"status with data", Reply(3, {1, 2, 3, 4}), 3, {0xAA, 0xAA, 0xAA, 0xAA}},
        {"shorter than a head", Raw(std::vector<u8>(20, 0)), 1, {0xAA, 0xAA, 0xAA, 0xAA}},
    };
    for (const Case &c : cases) {
        engine_.SetAnswer(NUVI_VIDEO_MSG_GET_VI_COUNT, c.answer);
        // Filled with 0xAA so that a partial copy shows up, for example if three reply bytes had
        // been written before the length was checked.
        std::vector<u8> buffer(4, 0xAA);
        JVQV_S_MESSAGE head = Head(NUVI_VIDEO_MSG_GET_VI_COUNT);
        EXPECT_EQ(c.expected, NuviVideoSendSyncMsg(&head, nullptr, 0, buffer.data(), 4)) << c.what;
        EXPECT_EQ(c.buffer, buffer) << c.what;
    }
}

// A missing head, a missing or zero-length reply buffer, and data with length 0 all give 2, and
// the empty request list proves that the checks run before sending.
TEST_F(VideoMsgTest, ArgumentChecksComeBeforeAnySend)
{
    JVQV_S_MESSAGE head = Head(NUVI_VIDEO_MSG_GET_VI_COUNT);
    u8 reply[4];
    const u8 data[1] = {0};
    EXPECT_EQ(2u, NuviVideoSendSyncMsg(&head, nullptr, 0, nullptr, 4));
    EXPECT_EQ(2u, NuviVideoSendSyncMsg(&head, nullptr, 0, reply, 0));
    EXPECT_EQ(2u, NuviVideoSendSyncMsgWithoutResponse(&head, data, 0));
    EXPECT_EQ(2u, NuviVideoSendSyncMsgWithoutResponse(nullptr, nullptr, 0));
    EXPECT_EQ(2u, NuviVideoSendSyncMsg(nullptr, nullptr, 0, reply, 4));
    EXPECT_EQ(2u, NuviVideoSendAsyncMsg(nullptr));
    EXPECT_EQ(0u, engine_.Requests().size());
}

// Own limits give 2 before anything is sent; what passes them meets the OS
// layer's payload limit, which the caller sees as 1.
TEST_F(VideoMsgTest, PayloadLimits)
{
    // The row with 0xFFFFFFFF guards the addition: plus the 24-byte head it wraps to 23 in 32-bit
    // arithmetic, which would look like a tiny message. The check has to hold without relying on
    // that sum.
    struct Case {
        bool withReply;
        u32 dataLen;
        u32 expected;
    } cases[] = {
        {false, NUVI_VIDEO_MAX_SYNC_DATA_LEN, 1},
        {false, NUVI_VIDEO_MAX_SYNC_DATA_LEN + 1, 2},
        {true, NUVI_VIDEO_MAX_SYNC_TOTAL_LEN - NUVI_VIDEO_MSG_HEAD_LEN, 1},
        {true, NUVI_VIDEO_MAX_SYNC_TOTAL_LEN - NUVI_VIDEO_MSG_HEAD_LEN + 1, 2},
        {true, 0xFFFFFFFFu, 2},
    };
    // Large enough for the lengths that pass the client's checks. The 0xFFFFFFFF row claims far
    // more than this buffer holds and relies on being refused before the data is read.
    std::vector<u8> data(NUVI_VIDEO_MAX_SYNC_TOTAL_LEN, 0x5A);
    for (const Case &c : cases) {
        JVQV_S_MESSAGE head = Head(NUVI_VIDEO_MSG_SET_VO_SRC);
        u8 reply[4];
        u32 ret = c.withReply ? NuviVideoSendSyncMsg(&head, data.data(), c.dataLen, reply, sizeof(reply))
                              : NuviVideoSendSyncMsgWithoutResponse(&head, data.data(), c.dataLen);
        EXPECT_EQ(c.expected, ret) << c.withReply << " " << c.dataLen;
    }
    // Holds for the rows returning 1 as well: the OS layer stops those messages before they reach
    // the engine.
    EXPECT_EQ(0u, engine_.Requests().size());
}

TEST_F(VideoMsgTest, EightCallersGetTheirOwnRepliesAnsweredInReverse)
{
    constexpr int kThreads = 8;
    engine_.SetHandler(NUVI_VIDEO_MSG_GET_VI_COUNT, [](const EngineRequest &r) {
        EngineAnswer a;
        // Derives the answer from the caller's number, so caller 3 must get 3007. If replies were
        // matched by arrival order, reversing them would give callers each other's values.
        u32 value = static_cast<u32>(r.head.ulParam1) * 1000u + 7u;
        a.reply.resize(4);
        memcpy(a.reply.data(), &value, 4);
        return a;
    });
    engine_.AnswerInReverse(kThreads);
    // The starting values cannot pass for a result: success is 0, not 99, and the smallest
    // expected value is 7. Both vectors have their full size before the threads start, so the
    // element addresses stay valid.
    std::vector<u32> results(kThreads, 99), values(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // `i` is captured by value because the loop changes it while threads are running. Each
        // thread writes only its own two elements, so no lock is needed.
        threads.emplace_back([&, i] {
            JVQV_S_MESSAGE head = Head(NUVI_VIDEO_MSG_GET_VI_COUNT, 0, static_cast<u64>(i));
            results[i] = NuviVideoSendSyncMsg(&head, nullptr, 0, &values[i], 4);
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(0u, results[i]) << i;
        EXPECT_EQ(static_cast<u32>(i) * 1000u + 7u, values[i]) << i;
    }
}

// An id without a handler costs one time-out and one request: no retry.
TEST_F(VideoMsgTest, UnansweredIdFailsOnceWithoutRetry)
{
    const u8 preset[8] = {1, 0, 0, 0, 3, 0, 0, 0};
    JVQV_S_MESSAGE head = Head(NUVI_VIDEO_MSG_SET_PRESET, 2);
    EXPECT_EQ(1u, NuviVideoSendSyncMsgWithoutResponse(&head, preset, sizeof(preset)));
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_SET_PRESET));
    // The total is checked too, so the time-out must not cause a request under another id either.
    EXPECT_EQ(1u, engine_.Requests().size());
}

TEST(VideoMsgNames, SearchTables)
{
    // The buffer must hold the name and its terminator: "VIDEO_API" has 9 characters and fails
    // with length 9, and "VAPI" fails with 4. Process ids 0 and 1 are known, but only 1 is a known
    // task id.
    struct Case {
        bool proc;
        u32 id;
        u32 bufLen;
        u32 expected;
        const char *name;
    } cases[] = {
        {true, 0, 16, 0, "VIDEO"},      {true, 1, 16, 0, "VIDEO_API"}, {true, 2, 16, 1, ""},
        {true, 1, 9, 1, ""},            {false, 1, 16, 0, "VAPI"},     {false, 0, 16, 1, ""},
        {false, 1, 4, 1, ""},
    };
    for (const Case &c : cases) {
        char buf[16];
        // Leaves no zero byte in the buffer, so the string comparison succeeds only if the
        // function writes the terminator itself.
        memset(buf, 'x', sizeof(buf));
        u32 ret = c.proc ? NuviVideoSearchProcName(buf, c.id, c.bufLen) : NuviVideoSearchTaskName(buf, c.id, c.bufLen);
        EXPECT_EQ(c.expected, ret) << c.proc << c.id << c.bufLen;
        // The name is compared only after success; for a failed search the test checks the return
        // value alone.
        if (ret == 0) {
            EXPECT_STREQ(c.name, buf);
        }
    }
    EXPECT_EQ(1u, NuviVideoSearchProcName(nullptr, 0, 16));
    EXPECT_EQ(1u, NuviVideoSearchTaskName(nullptr, 1, 16));
}

}  // namespace
