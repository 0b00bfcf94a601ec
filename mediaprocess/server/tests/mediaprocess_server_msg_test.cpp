// The server task "MediaProcTask": message table, request check, answers
// through the message system of the test process, refusals of short and
// misaddressed requests, the clearing of key material and the event
// broadcast.
#include <gtest/gtest.h>
#include <pthread.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mediaprocess_server.h"
#include "mp_server_calls.h"
#include "mp_server_msg_support.h"
#include "mp_server_test_support.h"
#include "os_log.h"
#include "os_msg.h"
#include "os_queue.h"

namespace {

using mp_test::Block;
using mp_test::g_watch;
using mp_test::Reply;
using mp_test::Send;
using mp_test::StartServerTask;
using mp_test::U32s;
using mp_test::WordAt;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;

// Time allowed before a request counts as unanswered. A test that expects silence spends the whole
// of it, so it is kept short; a request that expects an answer must not use it, or a slow reply
// would look like a refusal.
constexpr u32 kNoAnswerMs = 300;

// Silence may show as either of two timeout codes. Other error codes are not accepted, so a
// request that failed for a different reason does not pass as one that was refused without an
// answer.
bool TimedOut(u32 status)
{
    return status == OS_MSG_ERR_TIMEOUT || status == OS_MSG_ERR_ADP_TIMEOUT;
}

TEST(MediaProcServerTable, NamesAndThirtyEntriesInOrder)
{
    EXPECT_STREQ("MediaProcess", MediaProcSrvGetLocalProcName());
    EXPECT_STREQ("MediaProcTask", MediaProcSrvGetLocalTaskName());
    EXPECT_STREQ("MediaProRtpTak", MediaProcSrvGetLocalRtpTaskName());
    // The first two ids come from another range and stand in descending order. From index 2 on the
    // ids rise by one without a gap, so index 2 holds 0x7f0001 and index 5 holds 0x7f0004. A new
    // message inserted in the middle shifts the ids expected of all entries after it.
    const MediaProcMsgEntry *table = MediaProcSrvGetMsgTable();
    EXPECT_EQ(0x200003u, table[0].msgId);
    EXPECT_EQ(0x200002u, table[1].msgId);
    for (u32 i = 2; i < MP_SERVER_MSG_TABLE_SIZE; i++) {
        EXPECT_EQ(0x7f0001u + (i - 2), table[i].msgId) << i;
        EXPECT_NE(nullptr, table[i].handler) << i;
    }
}

TEST(MediaProcServerCheck, RequestCheckCases)
{
    ExpectChildPasses([] {
        mp_test::LogFixture f;
        ASSERT_NO_FATAL_FAILURE(f.Start());
        u32 body = 0;
        struct Case {
            const char *task;
            bool withBody;
            bool pass;
        };
        // Only the first case has both the right task name and a body. Each of the others breaks
        // one condition, so a failure shows which check has changed. The RTP task's name is
        // refused too, although it belongs to the same server.
        const std::vector<Case> cases = {
            {MP_SERVER_TASK_NAME, true, true},
            {"MediaProRtpTak", true, false},
            {"Other", true, false},
            {MP_SERVER_TASK_NAME, false, false},
        };
        for (const Case &c : cases) {
            TagMsgBlock block = Block(MP_MSG_INIT_USER, c.withBody ? &body : nullptr, c.withBody ? 4 : 0, c.task);
            EXPECT_EQ(c.pass, MediaProcSrvCheckMsgData(&block, block.msgId)) << c.task << c.withBody;
        }
        // With no block to read, the id for the log can only come from the second argument, which
        // is why the check takes it separately.
        EXPECT_FALSE(MediaProcSrvCheckMsgData(nullptr, 7));
        std::string log = f.Server();
        EXPECT_NE(std::string::npos, log.find("check task:MediaProcTask failed, recv:Other!")) << log;
        // The log prints the id in decimal here: 8323073 is 0x7f0001, the init-user request. Code
        // 2 marks a block without a body and code 1 a missing block.
        EXPECT_NE(std::string::npos, log.find("check binder failed:2, func:8323073!")) << log;
        EXPECT_NE(std::string::npos, log.find("check binder failed:1, func:7!")) << log;
    });
}

TEST(MediaProcServerDispatch, RequestToAnotherTaskIsRefusedWithoutAnswer)
{
    ExpectChildPasses([] {
        mp_test::LogFixture f;
        ASSERT_NO_FATAL_FAILURE(f.Start());
        ASSERT_NO_FATAL_FAILURE(StartServerTask());
        // The same dispatcher serving under another name refuses what reaches it.
        ASSERT_NO_FATAL_FAILURE(StartServerTask("MediaProcOther"));
        // The request does reach a running dispatcher, because a task is registered under this
        // name. The silence therefore comes from the task check, which compares with the fixed
        // server name and not with the name the task was started under.
        Reply refused = Send(MP_MSG_INIT_USER, U32s({MP_USER_CONF}), "MediaProcOther", kNoAnswerMs);
        EXPECT_TRUE(TimedOut(refused.status)) << std::hex << refused.status;
        EXPECT_TRUE(refused.body.empty());
        // The server task itself answers the same request.
        Reply answered = Send(MP_MSG_INIT_USER, U32s({MP_USER_CONF}));
        ASSERT_EQ(OS_MSG_OK, answered.status);
        // The reply is two words, the result and then the user id. Its length does not depend on
        // success, since no stream layer runs in this test.
        EXPECT_EQ(8u, answered.body.size());
        std::string log = f.Server();
        // One refusal leaves three lines: the name mismatch, the failed check and the dispatcher's
        // report with the message id.
        EXPECT_NE(std::string::npos, log.find("check task:MediaProcTask failed, recv:MediaProcOther!")) << log;
        EXPECT_NE(std::string::npos, log.find("check failed!")) << log;
        EXPECT_NE(std::string::npos, log.find("server handler:0x7f0001 failed!")) << log;
    });
}

TEST(MediaProcServerDispatch, AnswersBeforeTheStreamLayerRuns)
{
    // Before the first Initialize the stream layer's tables do not exist:
    // every stream request fails with 1 and touches nothing.
    ExpectChildPasses([] {
        mp_test::LogFixture f;
        ASSERT_NO_FATAL_FAILURE(f.Start());
        ASSERT_NO_FATAL_FAILURE(StartServerTask());
        // The result is the first word of the reply. The reply length is checked apart from it,
        // because a failed request still answers with its full length: a failed ConfigParameter
        // sends back the whole parameter record, not just the result.
        struct Case {
            u32 msgId;
            std::string body;
            size_t replyLen;
            u32 result;
        };
        std::string param(MP_BODY_LEN_CONFIG_PARAMETER, '\0');
        const std::vector<Case> cases = {
            {MP_MSG_INIT_USER, U32s({MP_USER_SCREEN}), 8, 1},
            {MP_MSG_DEINIT_STRM_USER, U32s({1}), 4, 1},
            {MP_MSG_ADD_STRM_TO_USER, U32s({1, 0x10100}), 4, 1},
            {MP_MSG_BIND_STRM_TO_QUEUE, U32s({0x10100, 5, 1}), 4, 1},
            {MP_MSG_DEL_STRM, U32s({0x10100}), 4, 1},
            {MP_MSG_CONFIG_PARAMETER, param, MP_REPLY_LEN_CONFIG_PARAMETER, 1},
            {MP_MSG_GET_STATISTICS, U32s({0x10100}), MP_REPLY_LEN_GET_STATISTICS, MP_RESULT_NO_USER},
            {MP_MSG_FIR_REQUEST, U32s({0x10100}), 4, 1},
            {MP_MSG_PLI_FEEDBACK, U32s({0x10100}), 4, 1},
            {MP_MSG_SEND_FLOW_REQUEST, U32s({0x10100, 300}), 4, 1},
            // A keep-alive that cannot be set up says so.
            {MP_MSG_CONFIG_KEEP_ALIVE, std::string(MP_BODY_LEN_CONFIG_KEEP_ALIVE, '\0'), 4, MP_RESULT_NO_USER},
            {MP_MSG_SET_USER_PARAM, std::string(MP_BODY_LEN_SET_USER_PARAM, '\0'), 4, 1},
            {MP_MSG_BUFF_FREE_QUEUE, U32s({9}), 4, 0},
            // No RTP buffer pool can be had here: queue id 0.
            {MP_MSG_BUFF_CREATE_QUEUE, U32s({64}), 4, 0},
        };
        for (const Case &c : cases) {
            Reply r = Send(c.msgId, c.body);
            ASSERT_EQ(OS_MSG_OK, r.status) << std::hex << c.msgId;
            EXPECT_EQ(c.replyLen, r.body.size()) << std::hex << c.msgId;
            EXPECT_EQ(c.result, WordAt(r.body, 0)) << std::hex << c.msgId;
        }
        // The second word would be the user id. It must be 0 on failure, so that a caller does not
        // pick up a leftover value as an id.
        Reply init = Send(MP_MSG_INIT_USER, U32s({MP_USER_CONF}));
        EXPECT_EQ(0u, WordAt(init.body, 4));
        // The body is a count followed by that many stream numbers. The reply holds the result,
        // the count and then one record of 108 bytes per stream, so the records start at offsets 8
        // and 116. The count is echoed as 2 although the result is 1, and both records begin with
        // a zero word.
        Reply infos = Send(MP_MSG_GET_STATISTIC_INFOS, U32s({2, 0x10100, 0x10200}));
        ASSERT_EQ(OS_MSG_OK, infos.status);
        ASSERT_EQ(MP_REPLY_LEN_GET_STATISTIC_INFOS(2), infos.body.size());
        EXPECT_EQ(1u, WordAt(infos.body, 0));
        EXPECT_EQ(2u, WordAt(infos.body, 4));
        EXPECT_EQ(0u, WordAt(infos.body, 8));
        EXPECT_EQ(0u, WordAt(infos.body, 8 + 108));
        std::string log = f.Server();
        EXPECT_NE(std::string::npos, log.find("Get userId failed!")) << log;
        EXPECT_NE(std::string::npos, log.find("func call failed:0xffffffff!")) << log;
        EXPECT_NE(std::string::npos, log.find("Mediaprcess recv keep alive, from:MediaProcess.")) << log;
        EXPECT_NE(std::string::npos, log.find("Mediaprcess init buff 0 size 64")) << log;
    });
}

TEST(MediaProcServerDispatch, CreateQueueMakesTheRtpPoolOnce)
{
    // With a queue map in the process the request makes the RTP pool and
    // answers its queue id; a second request answers the same pool.
    ExpectChildPasses([] {
        mp_test::LogFixture f;
        ASSERT_NO_FATAL_FAILURE(f.Start());
        ASSERT_NO_FATAL_FAILURE(StartServerTask());
        const std::string base = nuvi::testing::UniqueName("mpq");
        // The queue map has to exist before the request is sent. Without one the same request
        // answers queue id 0, as the test before this one shows.
        ASSERT_NE(nullptr, OsShmAdvancedQueueServerInit(base.c_str()));
        Reply first = Send(MP_MSG_BUFF_CREATE_QUEUE, U32s({64}));
        ASSERT_EQ(OS_MSG_OK, first.status);
        u32 id = WordAt(first.body, 0);
        EXPECT_NE(0u, id);
        OsShmQueInfo info{};
        // Looking the id up in the queue map shows that the answer names a real queue, with the 64
        // buffers the request asked for.
        ASSERT_EQ(0, OSShmAdvancedGetQueinfoByID(id, &info));
        EXPECT_EQ(64u, info.buffNum);
        EXPECT_EQ(1u, info.sizeType);
        // The different size is deliberate. The answer is still the first id, so a later request
        // neither resizes the pool nor makes a second one.
        Reply second = Send(MP_MSG_BUFF_CREATE_QUEUE, U32s({128}));
        EXPECT_EQ(id, WordAt(second.body, 0));
        char line[64];
        snprintf(line, sizeof(line), "Mediaprcess init buff %#x size 64", id);
        std::string log = f.Server();
        EXPECT_NE(std::string::npos, log.find(line)) << log;
        EXPECT_EQ(0, OsShmAdvancedQueueDeinit("test"));
        // The map's shared memory outlives a process unless it is removed, so the test checks that
        // no entry with its unique prefix remains after the deinit.
        EXPECT_TRUE(nuvi::testing::ShmEntries(base + "_").empty());
    });
}

TEST(MediaProcServerDispatch, MalformedRequestsAreRefused)
{
    ExpectChildPasses([] {
        mp_test::LogFixture f;
        ASSERT_NO_FATAL_FAILURE(f.Start());
        ASSERT_NO_FATAL_FAILURE(StartServerTask());
        // Refusals come in two kinds. With answered false the client hears nothing and runs into
        // its timeout; with answered true it gets a single word. That word is 1 for most requests,
        // but 0 for a queue creation, where the word is a queue id and 0 means that there is none.
        struct Case {
            u32 msgId;
            std::string body;
            bool answered;
            u32 answer;
        };
        // The lengths sit next to a limit where they can: one byte less than a full parameter
        // record, 3 and 5 bytes around the 4 of a free-queue request, and a count of 43 where 42
        // is the maximum.
        const std::vector<Case> cases = {
            {MP_MSG_INIT_USER, std::string(2, '\0'), false, 0},
            {MP_MSG_INIT_USER, std::string(), false, 0},
            {MP_MSG_CONFIG_PARAMETER, std::string(MP_BODY_LEN_CONFIG_PARAMETER - 1, '\0'), false, 0},
            {MP_MSG_GET_STATISTIC_INFOS, U32s({43}), false, 0},
            {MP_MSG_GET_STATISTIC_INFOS, U32s({3, 1, 2}), false, 0},  // fewer stream numbers than counted
            {MP_MSG_SEND_MULTI_FLOW_REQUEST, U32s({1, 2}), false, 0},
            {MP_MSG_BUFF_FREE_QUEUE, std::string(3, '\0'), true, 1},
            {MP_MSG_BUFF_FREE_QUEUE, std::string(5, '\0'), true, 1},
            {MP_MSG_BUFF_CREATE_QUEUE, std::string(8, '\0'), true, 0},
            {MP_MSG_INITIALIZE, std::string(255, 'n'), true, 1},
            {MP_MSG_INITIALIZE, std::string(256, 'n'), true, 1},  // no end to the name
            {MP_MSG_CONFIG_KEEP_ALIVE, std::string(10, '\0'), true, 1},
            {MP_MSG_SET_USER_PARAM, std::string(4, '\0'), true, 1},
        };
        for (const Case &c : cases) {
            // Expected answers get three seconds, so a loaded machine does not fail the test.
            // Expected silence gets the short wait, since those cases always use it up.
            Reply r = Send(c.msgId, c.body, MP_SERVER_TASK_NAME, c.answered ? 3000 : kNoAnswerMs);
            if (c.answered) {
                ASSERT_EQ(OS_MSG_OK, r.status) << std::hex << c.msgId << " " << c.body.size();
                EXPECT_EQ(4u, r.body.size());
                EXPECT_EQ(c.answer, WordAt(r.body, 0)) << std::hex << c.msgId << " " << c.body.size();
            } else {
                EXPECT_TRUE(TimedOut(r.status)) << std::hex << c.msgId << " " << c.body.size() << " " << r.status;
            }
        }
        // 42 streams are the most one request may name: 8 + 42 x 108 bytes.
        std::string many = U32s({42}) + std::string(42 * 4, '\0');
        Reply r = Send(MP_MSG_GET_STATISTIC_INFOS, many);
        ASSERT_EQ(OS_MSG_OK, r.status);
        EXPECT_EQ(4544u, r.body.size());
        std::string log = f.Server();
        EXPECT_NE(std::string::npos, log.find("count 43 is over max num")) << log;
        EXPECT_NE(std::string::npos, log.find("msg check failed! size 8")) << log;
    });
}

TEST(MediaProcServerDispatch, UnknownIdIsIgnoredAndAsyncRequestsGetNoAnswer)
{
    ExpectChildPasses([] {
        mp_test::LogFixture f;
        ASSERT_NO_FATAL_FAILURE(f.Start());
        u32 word = 0x10100;
        // The blocks in this test go straight to the handler and not through the message system.
        // Its return value is therefore visible, which a client of an asynchronous request would
        // not see.
        TagMsgBlock unknown = Block(0x7f0099, &word, 4);
        // An id without a table entry gives 0, the same as success, while a missing block gives 1.
        EXPECT_EQ(0u, MediaProcSrvMsgHandler(&unknown));
        EXPECT_EQ(1u, MediaProcSrvMsgHandler(nullptr));
        // Asynchronous requests report their result to the dispatcher only.
        TagMsgBlock enable = Block(MP_MSG_ENABLE_STRM, &word, 4);
        EXPECT_EQ(1u, MediaProcSrvMsgHandler(&enable));
        // The first word is the length in little-endian order, so the byte 200 followed by three
        // zeros reads as 200. The handler has to compare it with the 8 bytes received before it
        // uses the data behind it.
        u8 dispatch[8] = {200, 0, 0, 0, 1, 2, 3, 4};  // claims 200 bytes, carries 4
        TagMsgBlock hid = Block(MP_MSG_DISPATCH_MSG, dispatch, sizeof(dispatch));
        EXPECT_EQ(1u, MediaProcSrvMsgHandler(&hid));
        std::string log = f.Server();
        EXPECT_NE(std::string::npos, log.find("msg is null!")) << log;
        EXPECT_NE(std::string::npos, log.find("dispatch length 200 over body 8")) << log;
        // The comparison is for equality with npos: the unknown id must leave no failure line in
        // the log.
        EXPECT_EQ(std::string::npos, log.find("server handler:0x7f0099"));
    });
}

TEST(MediaProcServerEncrypt, KeyMaterialIsClearedEverywhere)
{
    ExpectChildPasses([] {
        mp_test::LogFixture f;
        ASSERT_NO_FATAL_FAILURE(f.Start());
        // The received body: stream number, then a zir record with a key.
        std::vector<u8> body(MP_BODY_LEN_CONFIG_ENCRYPT, 0);
        StreamEncryptParam param;
        memset(&param, 0, sizeof(param));
        param.cryptoType = MP_CRYPTO_ZIR;
        param.body.zir.algNum = 1;
        memset(param.body.zir.keys[0].key, 0x5A, MP_KEY_MAX_LEN);
        param.body.zir.keys[0].keylen = 16;
        u32 strmNo = 0x10100;
        memcpy(body.data(), &strmNo, 4);
        memcpy(body.data() + 4, &param, sizeof(param));
        // The result is ignored because no stream layer runs and the configuration itself cannot
        // succeed. What counts is that the buffer is zero afterwards, the stream number included.
        TagMsgBlock block = Block(MP_MSG_CONFIG_ENCRYPT, body.data(), static_cast<u32>(body.size()));
        (void)MediaProcSrvMsgHandler(&block);
        EXPECT_EQ(std::vector<u8>(body.size(), 0), body);
        // A refused request is cleared as well.
        std::vector<u8> shortBody(100, 0x5A);
        TagMsgBlock refused = Block(MP_MSG_CONFIG_ENCRYPT, shortBody.data(), static_cast<u32>(shortBody.size()));
        EXPECT_EQ(1u, MediaProcSrvMsgHandler(&refused));
        EXPECT_EQ(std::vector<u8>(shortBody.size(), 0), shortBody);
        // The operation clears the caller's record whatever its outcome.
        StreamEncryptParam zero;
        // The local record still holds the key at this point, as the handler wiped only the copy
        // in the body. That makes it usable for the direct call that follows.
        memset(&zero, 0, sizeof(zero));
        // The failing result and the cleared record belong together: a caller that wants to try
        // again has to fill in the key anew, because the record is empty after a failure too.
        EXPECT_EQ(MP_RESULT_NO_USER, MediaProcessConfigEncrypt(strmNo, &param));
        EXPECT_EQ(0, memcmp(&zero, &param, sizeof(param)));
        EXPECT_EQ(MP_RESULT_NO_USER, MediaProcessConfigEncrypt(strmNo, nullptr));
    });
}

TEST(MediaProcServerEvents, BodyOfEachEvent)
{
    // Only the count and one rate of the second item are set. The whole structure is compared byte
    // for byte, so a copy that stopped after the first item would be noticed.
    StreamMultiFlow flow;
    memset(&flow, 0, sizeof(flow));
    flow.num = 2;
    flow.items[1].rate = 640;
    u32 reduce = 1500;
    StreamFecAdjust fec = {0.25f, 3};
    std::vector<u8> hid(MP_HID_NOTIFY_LEN, 0x11);
    // The 64-bit data word has two meanings. For some events it carries the address of a
    // structure, for others the value itself, and the event id alone decides which.
    struct Case {
        u32 eventId;
        u64 data;
        std::vector<u8> expect;  // the data bytes; the rest of the 3028 are zero
    };
    auto bytes = [](const void *p, size_t n) {
        const u8 *b = static_cast<const u8 *>(p);
        return std::vector<u8>(b, b + n);
    };
    // A bitrate keeps the low 32 bits: 0x1122334455667788 becomes 0x55667788, stored as 88 77 66
    // 55. A payload type keeps the low byte, so 0x1FF becomes 0xFF. A key-frame request drops its
    // data. The HID event accepts a null address and the unknown event 99 is built as well, both
    // with all data bytes zero.
    const std::vector<Case> cases = {
        {STREAM_NOTIFY_FLOW_REQUEST, reinterpret_cast<uintptr_t>(&flow), bytes(&flow, sizeof(flow))},
        {STREAM_NOTIFY_FLOW_INDICATION, reinterpret_cast<uintptr_t>(&flow), bytes(&flow, sizeof(flow))},
        {STREAM_NOTIFY_IFRAME_REQUEST, 0x12345678, {}},
        {STREAM_NOTIFY_BITRATE_REQUEST, 0x1122334455667788ull, {0x88, 0x77, 0x66, 0x55}},
        {STREAM_NOTIFY_PAYLOAD_CHANGED, 0x1FF, {0xFF}},
        {STREAM_NOTIFY_REDUCE_BITRATE, reinterpret_cast<uintptr_t>(&reduce), bytes(&reduce, 4)},
        {STREAM_NOTIFY_FEC_REQUEST, reinterpret_cast<uintptr_t>(&fec), bytes(&fec, sizeof(fec))},
        {STREAM_NOTIFY_HID, reinterpret_cast<uintptr_t>(hid.data()), hid},
        {STREAM_NOTIFY_HID, 0, {}},
        {99, 0x42, {}},
    };
    for (const Case &c : cases) {
        MediaProcessEventBody body;
        // The filler makes unwritten bytes visible: a builder that copied only the event's own
        // data would leave 0xEE in the rest, and these bytes go out to every subscriber.
        memset(&body, 0xEE, sizeof(body));
        EXPECT_TRUE(MediaProcessBuildEventBody(c.eventId, 0x10100, c.data, &body)) << c.eventId;
        EXPECT_EQ(c.eventId, body.eventId);
        EXPECT_EQ(0x10100u, body.strmNo);
        std::vector<u8> expect = c.expect;
        expect.resize(MP_EVENT_DATA_LEN, 0);
        EXPECT_EQ(expect, std::vector<u8>(body.data, body.data + MP_EVENT_DATA_LEN)) << c.eventId;
    }
    // Events whose data is read through a pointer refuse a missing one.
    MediaProcessEventBody body;
    EXPECT_FALSE(MediaProcessBuildEventBody(STREAM_NOTIFY_FLOW_REQUEST, 1, 0, &body));
    EXPECT_FALSE(MediaProcessBuildEventBody(STREAM_NOTIFY_REDUCE_BITRATE, 1, 0, &body));
    // The record was not initialised before the refused calls, so zero data here shows that the
    // builder clears the data area even when it returns false.
    EXPECT_EQ(std::vector<u8>(MP_EVENT_DATA_LEN, 0), std::vector<u8>(body.data, body.data + MP_EVENT_DATA_LEN));
}

TEST(MediaProcServerEvents, BroadcastReachesSubscribersAsEvent0x1000011)
{
    ExpectChildPasses([] {
        mp_test::LogFixture f;
        ASSERT_NO_FATAL_FAILURE(f.Start());
        ASSERT_NO_FATAL_FAILURE(mp_test::WatchEvents());

        MediaProcessEventBody body;
        ASSERT_TRUE(MediaProcessBuildEventBody(STREAM_NOTIFY_BITRATE_REQUEST, 0x10100, 2048, &body));
        BoardcastMsgToClient(0, &body, sizeof(body));
        // The broadcast is delivered asynchronously, so the test waits for the counter before it
        // looks at the bodies.
        ASSERT_TRUE(WaitFor([] { return g_watch.count.load() > 0; }));
        std::string got;
        {
            // The watcher fills the list of bodies from its own side, so the copy is taken under
            // its mutex and compared after the lock is released.
            std::lock_guard<std::mutex> lock(g_watch.mutex);
            got = g_watch.bodies[0];
        }
        ASSERT_EQ(sizeof(MediaProcessEventBody), got.size());
        EXPECT_EQ(0, memcmp(&body, got.data(), got.size()));
        // Without the stream layer the event cannot be posted to the message task: logged.
        MediaProcessServerCallback(STREAM_NOTIFY_IFRAME_REQUEST, 0x10100, 0);
        MediaProcessServerCallback(STREAM_NOTIFY_IFRAME_REQUEST, 0x10200, 0);
        // The count covers the whole process and is compared with an exact number, which works
        // only if nothing was lost before. The test body therefore needs a process of its own.
        EXPECT_EQ(2u, MediaProcSrvGetLostEvents());
        MediaProcessHidStatusCallback(3);
        std::string log = f.Server();
        EXPECT_NE(std::string::npos, log.find("StrmAsyncOsMsgFunction failed ret 0x1!")) << log;
        // The message carries the event, the stream and the running total, so the second loss
        // reads as 2 in all although it is the first for stream 0x10200.
        EXPECT_NE(std::string::npos, log.find("event 2 of 0x10200 lost, 2 lost in all")) << log;
        EXPECT_NE(std::string::npos, log.find("status:3.")) << log;
        std::string cb = f.CallBack();
        EXPECT_NE(std::string::npos, cb.find("broad cast event succeed")) << cb;
        // The callback log prints the stream number in decimal: 65792 is 0x10100.
        EXPECT_NE(std::string::npos, cb.find("ServerCallback eventId[2] ulStrmNo[65792]")) << cb;
    });
}

// The clock is installed as a plain function, which cannot capture anything, so its time lives at
// namespace scope. It is atomic because log calls may read it on other threads while the test
// moves it on.
std::atomic<u64> g_logMs{0};
u64 LogClock()
{
    return g_logMs.load();
}

// The search resumes one character after each hit, so overlapping matches count as well: "aa"
// occurs twice in "aaa". Text without a match gives 0.
size_t Occurrences(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        n++;
    }
    return n;
}

// The events of a running stream come several a second: the callback log
// notes them once a minute with the count of those it did not write.
TEST(MediaProcServerEvents, ASteadyRunOfEventsIsNotedOnceAMinute)
{
    ExpectChildPasses([] {
        mp_test::LogFixture f;
        ASSERT_NO_FATAL_FAILURE(f.Start());
        // The clock has to be replaced before the first event, or the first line would be stamped
        // with real time and the minute could not be reached by adding steps.
        OsLogRepeatSetClock(LogClock);
        g_logMs = 1000;
        MediaProcessEventBody body;
        ASSERT_TRUE(MediaProcessBuildEventBody(STREAM_NOTIFY_BITRATE_REQUEST, 0x10100, 2048, &body));
        TagMsgBlock async = Block(MP_MSG_ASYNC_FUNCTION, nullptr, 0);
        // The first round runs at 1000 ms and writes its lines. The other 239 run from 1250 to
        // 60750 ms, less than a minute later, and are held back. After the loop the clock stands
        // at 61000 ms, exactly one minute after the first line, so the next round is written
        // again.
        for (int i = 0; i < 240; i++) {  // a minute at 4 a second
            BoardcastMsgToClient(0, &body, sizeof(body));
            MediaProcessServerCallback(STREAM_NOTIFY_IFRAME_REQUEST, 0x10100, 0);
            (void)MediaProcSrvMsgHandler(&async);
            g_logMs += 250;
        }
        BoardcastMsgToClient(0, &body, sizeof(body));
        MediaProcessServerCallback(STREAM_NOTIFY_IFRAME_REQUEST, 0x10100, 0);
        (void)MediaProcSrvMsgHandler(&async);
        // The replacement clock is taken out before the log is read, so that nothing after the
        // measured run depends on the stopped time.
        OsLogRepeatSetClock(nullptr);
        const std::string cb = f.CallBack();
        for (const char *line : {"broad cast event succeed", "ServerCallback eventId[2] ulStrmNo[65792]",
                                 "MediaProcMsgBroadcastHandler start"}) {
            SCOPED_TRACE(line);
            // The second line consists of the same text with the held-back count added, so the
            // plain text is found twice and the text with the count once.
            EXPECT_EQ(2u, Occurrences(cb, line)) << cb;
            EXPECT_EQ(1u, Occurrences(cb, std::string(line) + " (239 more like it held back)")) << cb;
        }
        // A failure of each event is still logged every time.
        EXPECT_EQ(241u, MediaProcSrvGetLostEvents());
    });
}

TEST(MediaProcServerServices, ServiceEventsRunTheTableEntry)
{
    ExpectChildPasses([] {
        mp_test::LogFixture f;
        ASSERT_NO_FATAL_FAILURE(f.Start());
        struct Case {
            u32 msgId;
            const char *service;
            // Text expected in the log, or null for a service that the server has no action for.
            // Such an event is still no error, and the handler returns 0 for it.
            const char *line;
        };
        const std::vector<Case> cases = {
            {MP_MSG_SERVICE_START, "MediaCtlSrvPro", "MediaControl crash init!"},
            {MP_MSG_SERVICE_EXIT, "keym", "Om Keym crash exit!"},
            {MP_MSG_SERVICE_EXIT, "omssh", "Om ssh crash exit!"},
            {MP_MSG_SERVICE_EXIT, "MediaCtlSrvPro", "MediaControl crash exit!"},
            {MP_MSG_SERVICE_START, "nobody", nullptr},
        };
        for (const Case &c : cases) {
            // These messages carry no body. The service is identified by the sender's process name
            // in the block, so they must pass without the body check that stops ordinary requests.
            TagMsgBlock block = Block(c.msgId, nullptr, 0);
            strcpy(block.sendProcName, c.service);
            EXPECT_EQ(0u, MediaProcSrvMsgHandler(&block)) << c.service;
        }
        // The log is read once after all cases, so the lines are checked for presence and not for
        // order.
        std::string log = f.Server();
        for (const Case &c : cases) {
            if (c.line != nullptr) {
                EXPECT_NE(std::string::npos, log.find(c.line)) << c.line << log;
            }
        }
    });
}

TEST(MediaProcServerTask, TasksRegisterAndTearDown)
{
    ExpectChildPasses([] {
        mp_test::LogFixture f;
        ASSERT_NO_FATAL_FAILURE(f.Start());
        // The task's thread detaches itself, as under the task main.
        pthread_t thread;
        ASSERT_EQ(0, pthread_create(&thread, nullptr, MediaProcessMsgTask, nullptr));
        // The new thread registers its task at some later moment, so the test repeats a harmless
        // request until one is answered. Freeing queue 1 suits this because it gets an answer even
        // without a stream layer.
        ASSERT_TRUE(WaitFor([] { return Send(MP_MSG_BUFF_FREE_QUEUE, U32s({1})).status == OS_MSG_OK; }));
        EXPECT_EQ(0u, MediaProcSrvMsgDestory());
        // A second teardown finds no registered task and must report 1. The log then holds both
        // outcomes, the success of the first call and the failure of the second.
        EXPECT_EQ(1u, MediaProcSrvMsgDestory());
        std::string log = f.Server();
        EXPECT_NE(std::string::npos, log.find("reg msg task:MediaProcTask succeed!")) << log;
        EXPECT_NE(std::string::npos, log.find("unreg task succeed!")) << log;
        EXPECT_NE(std::string::npos, log.find("unreg failed, ret:")) << log;
    });
}

}  // namespace
