// Message path, initialisation, notifications, version queries and the
// heartbeat of the media-control client, against the recording server task
// over the real message system. The message system and the client's task,
// thread and callbacks are process-wide, so each case runs in a forked child
// whose process is named "MediaCtlSrvPro".
#include <gtest/gtest.h>

#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "media_client.h"
#include "media_client_fixture.h"
#include "media_json.h"
#include "media_server_task.h"

namespace {

using mctest::Answer;
using mctest::EventData;
using mctest::Request;
using mctest::ServerTask;
using mctest::Words;

// ---- what the callbacks saw ----

struct Seen {
    char who;
    u32 event;
    bool hasText;
    std::string text;
    long thread;
};

std::mutex g_seenMutex;
std::condition_variable g_seenChanged;
std::vector<Seen> g_seen;  // guarded by g_seenMutex

void Record(char who, NuvzOrizaEvent event, void *data)
{
    Seen s{ who, static_cast<u32>(event), data != nullptr, data ? static_cast<const char *>(data) : "",
            static_cast<long>(syscall(SYS_gettid)) };
    {
        std::lock_guard<std::mutex> lock(g_seenMutex);
        g_seen.push_back(s);
    }
    g_seenChanged.notify_all();
}
void CallbackA(NuvzOrizaEvent event, void *data) { Record('A', event, data); }
void CallbackB(NuvzOrizaEvent event, void *data) { Record('B', event, data); }

bool WaitSeen(size_t n, int boundMs = 10000)
{
    std::unique_lock<std::mutex> lock(g_seenMutex);
    return g_seenChanged.wait_for(lock, std::chrono::milliseconds(boundMs), [&] { return g_seen.size() >= n; });
}
std::vector<Seen> SeenNow()
{
    std::lock_guard<std::mutex> lock(g_seenMutex);
    return g_seen;
}

class MediaClientTest : public mctest::ChildTest {};

// Sends raw data to the client's notification task, as any task could.
void SendToClientTask(u32 msgId, const std::string &data)
{
    TagMsgBlock block;
    memset(&block, 0, sizeof(block));
    strcpy(block.recvProcName, MEDIA_CLI_SRV_PROC_NAME);
    strcpy(block.recvTaskName, MEDIA_CLI_TASK_NAME);
    block.msgId = msgId;
    block.data = data.empty() ? nullptr : const_cast<char *>(data.data());
    block.dataLen = static_cast<u32>(data.size());
    ASSERT_EQ(0u, OsMsgAsynSend(&block));
}

// Broadcasts an event as the server does.
void Broadcast(const std::string &data)
{
    OsMsgEventRecord record;
    memset(&record, 0, sizeof(record));
    strcpy(record.taskName, MEDIA_CLI_SRV_TASK_NAME);
    record.eventId = MEDIA_CLI_EVENT_MEDIA;
    record.data = data.data();
    record.dataLen = static_cast<i32>(data.size());
    ASSERT_EQ(0u, OsMsgBroadcastEvent(&record, 1));
}

void InitializeAnswered(ServerTask &server)
{
    server.SetAnswer(MEDIA_MSG_INITIALIZE, Answer{ Words({ 0 }), 0 });
    ASSERT_EQ(NUVZ_ORIZA_INIT_OK, NuvzOrizaInitialize(CallbackA));
}

// ---- message blocks and result codes ----

TEST(MediaClientBlocks, NewBlockIsZeroedAndDeleteClearsThePointer)
{
    TagMsgBlock *block = nullptr;
    ASSERT_EQ(0, MediaClientNewMsgBlock(&block));
    ASSERT_NE(nullptr, block);
    const std::string zero(sizeof(TagMsgBlock), '\0');
    EXPECT_EQ(0, memcmp(zero.data(), block, sizeof(TagMsgBlock)));
    MediaClientDeleteMsgBlock(&block);
    EXPECT_EQ(nullptr, block);
    MediaClientDeleteMsgBlock(&block);  // already none: nothing happens
    MediaClientDeleteMsgBlock(nullptr);
    EXPECT_EQ(-1, MediaClientNewMsgBlock(nullptr));
}

TEST(MediaClientBlocks, FillOperationsAddressTheServer)
{
    u32 payload = 7;
    const struct {
        const char *what;
        void (*fill)(TagMsgBlock *, void *);
        u32 kind;
        u32 msgId;
        const char *task;
    } cases[] = {
        { "common", [](TagMsgBlock *b, void *d) { MediaClientSetCommomMsgBlock(b, 0x700029, d, 4); }, 1, 0x700029,
          "MediaCtlSrvTask" },
        { "async", [](TagMsgBlock *b, void *d) { MediaClientSetASyncMsgBlock(b, 0x700019, d, 4); }, 0, 0x700019,
          "MediaCtlSrvTask" },
        { "heart", [](TagMsgBlock *b, void *d) { MediaClientSetHeartMsgBlock(b, d, 4); }, 0, 0x700049,
          "MediaCtlHeart" },
    };
    for (const auto &c : cases) {
        TagMsgBlock block;
        memset(&block, 0xAB, sizeof(block));
        c.fill(&block, &payload);
        EXPECT_EQ(c.kind, block.kind) << c.what;
        EXPECT_EQ(c.msgId, block.msgId) << c.what;
        EXPECT_EQ(0u, block.recvCpuId) << c.what;
        EXPECT_STREQ("MediaCtlSrvPro", block.recvProcName) << c.what;
        EXPECT_STREQ(c.task, block.recvTaskName) << c.what;
        EXPECT_EQ(4u, block.dataLen) << c.what;
        EXPECT_EQ(&payload, block.data) << c.what;
    }
    // A missing block is only logged.
    MediaClientSetCommomMsgBlock(nullptr, 1, nullptr, 0);
    MediaClientSetASyncMsgBlock(nullptr, 1, nullptr, 0);
    MediaClientSetHeartMsgBlock(nullptr, nullptr, 0);
}

TEST(MediaClientBlocks, ServerResultCodesAreValidUpTo16010042)
{
    const struct {
        u32 code;
        bool valid;
    } cases[] = { { 0, true }, { 16010004, true }, { 16010042, true }, { 16010043, false }, { 0xFFFFFFFF, false } };
    for (const auto &c : cases) {
        EXPECT_EQ(c.valid, MediaClientCheckErrCodeIsValid(c.code)) << c.code;
    }
}

// ---- request table ----

TEST(MediaClientRequests, EveryIdOfTheRangeHasItsRow)
{
    EXPECT_EQ(nullptr, MediaCliGetRequestInfo(0x6fffff));
    EXPECT_EQ(nullptr, MediaCliGetRequestInfo(0x700056));
    for (u32 id = MEDIA_MSG_FIRST; id <= MEDIA_MSG_LAST; ++id) {
        const MediaCliRequestInfo *row = MediaCliGetRequestInfo(id);
        ASSERT_NE(nullptr, row) << std::hex << id;
        EXPECT_EQ(id, row->msgId);
        EXPECT_EQ(row->send == MEDIA_SEND_SYNC, row->timeoutMs != 0) << std::hex << id;
        bool unassigned = id == 0x700048 || id == 0x70004a;
        EXPECT_EQ(unassigned, row->name[0] == '\0') << std::hex << id;
    }
}

// The list's names, which the server's table takes too, are the request
// table's; outside the range there is none.
TEST(MediaClientRequests, ListNamesAreTheRequestTableNames)
{
    for (u32 id = MEDIA_MSG_FIRST; id <= MEDIA_MSG_LAST; ++id) {
        ASSERT_NE(nullptr, MediaMsgListName(id)) << std::hex << id;
        EXPECT_STREQ(MediaCliGetRequestInfo(id)->name, MediaMsgListName(id)) << std::hex << id;
    }
    EXPECT_EQ(nullptr, MediaMsgListName(MEDIA_MSG_FIRST - 1));
    EXPECT_EQ(nullptr, MediaMsgListName(MEDIA_MSG_LAST + 1));
    EXPECT_EQ(nullptr, MediaMsgListName(0x1000001));
}

TEST(MediaClientRequests, NamesSendKindsAndTimeouts)
{
    const struct {
        u32 id;
        const char *name;
        MediaCliSendKind send;
        u32 timeoutMs;
    } cases[] = {
        { 0x700000, "DEVICES_INFO", MEDIA_SEND_SYNC, 3000 },
        { 0x700005, "DEVICE_UVC_INFO", MEDIA_SEND_NONE, 0 },
        { 0x70000e, "SET_VIDEO_CALLBACK", MEDIA_SEND_ASYNC, 0 },
        { 0x700018, "CREATE_STREAM_FROM_DEVICE_ID", MEDIA_SEND_SYNC, 3000 },
        { 0x700019, "STREAM_SET_PARAM", MEDIA_SEND_ASYNC, 0 },
        { 0x70001f, "CREATE_STREAM_FROM_SRC", MEDIA_SEND_SYNC, 3000 },
        { 0x700029, "STREAM_GET_STATE", MEDIA_SEND_SYNC, 3000 },
        { 0x700032, "INITIALIZE", MEDIA_SEND_SYNC, 10000 },
        { 0x70003b, "REQUEST_LAYOUT", MEDIA_SEND_NONE, 0 },
        { 0x700048, "", MEDIA_SEND_NONE, 0 },
        { 0x700049, "HEART_BEAT", MEDIA_SEND_ASYNC, 0 },
        { 0x70004d, "CALLBACK", MEDIA_SEND_NONE, 0 },
        { 0x700050, "GET_TRANS_PARAM", MEDIA_SEND_SYNC, 3000 },
        { 0x700052, "GET_SERVER_VERSION", MEDIA_SEND_SYNC, 3000 },
        { 0x700053, "GET_PLATFORM_VERSION", MEDIA_SEND_SYNC, 3000 },
        { 0x700054, "DISPATCH_MSG", MEDIA_SEND_ASYNC, 0 },
        { 0x700055, "AUX_SOURCE_DELAY_NOTIFY", MEDIA_SEND_NONE, 0 },
    };
    for (const auto &c : cases) {
        const MediaCliRequestInfo *row = MediaCliGetRequestInfo(c.id);
        ASSERT_NE(nullptr, row) << std::hex << c.id;
        EXPECT_STREQ(c.name, row->name) << std::hex << c.id;
        EXPECT_EQ(c.send, row->send) << std::hex << c.id;
        EXPECT_EQ(c.timeoutMs, row->timeoutMs) << std::hex << c.id;
    }
}

// ---- initialisation ----

TEST_F(MediaClientTest, InitializeSendsOneRequestAndReadsTheFourByteReply)
{
    InChild([&] {
        ServerTask server;
        const struct {
            const char *what;
            std::string reply;
            u32 delayMs;
            u32 result;
        } cases[] = {
            { "accepted", Words({ 0 }), 0, 2 },
            { "refused", Words({ 16010004 }), 0, 0 },
            { "short", std::string(3, '\0'), 0, 0 },
            { "long", Words({ 0, 0 }), 0, 0 },
            { "no data", "", 0, 0 },
            // Later than a 3000 ms request would wait: INITIALIZE waits longer.
            { "slow server", Words({ 0 }), 3500, 2 },
        };
        size_t sent = 0;
        for (const auto &c : cases) {
            server.SetAnswer(MEDIA_MSG_INITIALIZE, Answer{ c.reply, c.delayMs });
            EXPECT_EQ(c.result, NuvzOrizaInitialize(CallbackA)) << c.what;
            ++sent;
            ASSERT_TRUE(server.WaitRequests(sent)) << c.what;
            Request r = server.Requests().back();
            EXPECT_EQ(0x700032u, r.msgId) << c.what;
            EXPECT_EQ(OS_MSG_KIND_SYN_REQ, r.kind) << c.what;
            EXPECT_EQ("", r.payload) << c.what;
            EXPECT_EQ("MediaCtlSrvTask", r.recvTask) << c.what;
        }
        EXPECT_EQ(0u, NuvzOrizaUninitialize());
    });
}

TEST_F(MediaClientTest, InitializeReturnsZeroWhenNothingAnswers)
{
    InChild([&] {
        ServerTask server;
        EXPECT_EQ(NUVZ_ORIZA_INIT_FAILED, NuvzOrizaInitialize(CallbackA));
        ASSERT_EQ(1u, server.Requests().size());
        EXPECT_EQ(0x700032u, server.Requests()[0].msgId);
        // The partial state stays: the retry succeeds once the server answers.
        server.SetAnswer(MEDIA_MSG_INITIALIZE, Answer{ Words({ 0 }), 0 });
        EXPECT_EQ(NUVZ_ORIZA_INIT_OK, NuvzOrizaInitialize(CallbackA));
    });
}

TEST_F(MediaClientTest, InitializeFailsWithoutTheProcessMessageSystem)
{
    InChild([&] { EXPECT_EQ(NUVZ_ORIZA_INIT_FAILED, NuvzOrizaInitialize(CallbackA)); }, false);
}

// ---- notifications ----

TEST_F(MediaClientTest, EventsReachEveryCallbackInOrderOnTheNotificationThread)
{
    InChild([&] {
        ServerTask server;
        InitializeAnswered(server);
        // A second caller thread registers its own callback (and repeats the init).
        std::thread other([&] { EXPECT_EQ(NUVZ_ORIZA_INIT_OK, NuvzOrizaInitialize(CallbackB)); });
        other.join();
        const long self = syscall(SYS_gettid);
        const u32 kEvents = 40;
        for (u32 i = 0; i < kEvents; ++i) {
            std::string text = "{\"n\": " + std::to_string(i) + "}";
            const u32 event = i % 2 == 0 ? static_cast<u32>(STREAM_RUN_STATUS) : 99u;
            Broadcast(EventData(event, static_cast<u32>(text.size() + 1), text + std::string(1, '\0')));
        }
        // Length 0: no text, although bytes follow.
        Broadcast(EventData(LAYOUT_CHANGE, 0, "ignored"));
        ASSERT_TRUE(WaitSeen(2 * (kEvents + 1)));
        std::vector<Seen> seen = SeenNow();
        ASSERT_EQ(2 * (kEvents + 1), seen.size());
        std::vector<u32> a, b;
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[0].thread, seen[i].thread) << i;
            EXPECT_NE(self, seen[i].thread);
            (seen[i].who == 'A' ? a : b).push_back(static_cast<u32>(i));
        }
        ASSERT_EQ(kEvents + 1, a.size());
        ASSERT_EQ(kEvents + 1, b.size());
        for (char who : { 'A', 'B' }) {
            u32 n = 0;
            for (const Seen &s : seen) {
                if (s.who != who) {
                    continue;
                }
                if (n < kEvents) {
                    EXPECT_EQ(n % 2 == 0 ? 4u : 99u, s.event);
                    ASSERT_TRUE(s.hasText);
                    MediaJson json;
                    ASSERT_EQ(0, GetJsonValue(s.text, json)) << s.text;
                    EXPECT_EQ(n, json["n"].AsUInt());
                } else {
                    EXPECT_EQ(5u, s.event);
                    EXPECT_FALSE(s.hasText);
                }
                ++n;
            }
        }
    });
}

TEST_F(MediaClientTest, MalformedEventMessagesReachNoCallback)
{
    InChild([&] {
        ServerTask server;
        InitializeAnswered(server);
        const struct {
            const char *what;
            std::string data;
        } cases[] = {
            { "empty", "" },
            { "truncated head", std::string(7, '\x01') },
            { "text shorter than its length", EventData(4, 10, std::string("abc\0", 4)) },
            { "length beyond any message", EventData(4, 0xFFFFFFFF, std::string("x\0", 2)) },
            { "length one past the data", EventData(4, 3, std::string("ab", 2)) },
            { "text without its end", EventData(4, 3, "abc") },
        };
        for (const auto &c : cases) {
            SendToClientTask(MEDIA_CLI_EVENT_MEDIA, c.data);
            // The handler itself refuses each one.
            TagMsgBlock block;
            memset(&block, 0, sizeof(block));
            block.msgId = MEDIA_CLI_EVENT_MEDIA;
            block.data = c.data.empty() ? nullptr : const_cast<char *>(c.data.data());
            block.dataLen = static_cast<u32>(c.data.size());
            EXPECT_EQ(-1, MediaCliNotifyHandler(&block)) << c.what;
        }
        // A process-exit message travels in the same form.
        SendToClientTask(MEDIA_CLI_EVENT_PROC_EXIT, EventData(13, 3, std::string("{}\0", 3)));
        ASSERT_TRUE(WaitSeen(1));
        std::vector<Seen> seen = SeenNow();
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(13u, seen[0].event);
        EXPECT_EQ("{}", seen[0].text);
        // The exact text with its NUL at the end is accepted.
        std::string ok = EventData(7, 3, std::string("{}\0", 3));
        TagMsgBlock block;
        memset(&block, 0, sizeof(block));
        block.msgId = MEDIA_CLI_EVENT_MEDIA;
        block.data = &ok[0];
        block.dataLen = static_cast<u32>(ok.size());
        EXPECT_EQ(0, MediaCliNotifyHandler(&block));
        // Senders of any uid but 0, 1000 and this process's own, and a missing message, are refused.
        block.uid = 1234;
        EXPECT_EQ(-1, MediaCliNotifyHandler(&block));
        block.uid = 1000;
        EXPECT_EQ(0, MediaCliNotifyHandler(&block));
        EXPECT_EQ(-1, MediaCliNotifyHandler(nullptr));
    });
}

TEST_F(MediaClientTest, EventsReachCallbacksUnderTheDesktopUsersOwnUid)
{
    InChild([&] {
        // A desktop user is neither root nor 1000; the server runs in this process under the same uid.
        ASSERT_EQ(0, setgid(4321));
        ASSERT_EQ(0, setuid(4321));
        ServerTask server;
        InitializeAnswered(server);
        SendToClientTask(MEDIA_CLI_EVENT_MEDIA, EventData(7, 3, std::string("{}\0", 3)));
        ASSERT_TRUE(WaitSeen(1));
        std::vector<Seen> seen = SeenNow();
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(7u, seen[0].event);
        std::string ok = EventData(7, 3, std::string("{}\0", 3));
        TagMsgBlock block;
        memset(&block, 0, sizeof(block));
        block.msgId = MEDIA_CLI_EVENT_MEDIA;
        block.data = &ok[0];
        block.dataLen = static_cast<u32>(ok.size());
        block.uid = 4321;
        EXPECT_EQ(0, MediaCliNotifyHandler(&block));
        block.uid = 1234;
        EXPECT_EQ(-1, MediaCliNotifyHandler(&block));
    });
}

TEST_F(MediaClientTest, HandlerRefusesMessagesWhileNoCallbackIsRegistered)
{
    InChild([&] {
        std::string data = EventData(4, 0, "");
        TagMsgBlock block;
        memset(&block, 0, sizeof(block));
        block.msgId = MEDIA_CLI_EVENT_MEDIA;
        block.data = &data[0];
        block.dataLen = static_cast<u32>(data.size());
        EXPECT_EQ(-1, MediaCliNotifyHandler(&block));
    });
}

TEST_F(MediaClientTest, ServerStartBecomesServiceStatusTwo)
{
    InChild([&] {
        ServerTask server;
        InitializeAnswered(server);
        SendToClientTask(MEDIA_CLI_EVENT_PROC_START, "");
        ASSERT_TRUE(WaitSeen(1, 15000));
        std::vector<Seen> seen = SeenNow();
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(static_cast<u32>(SERVICE_STATUS), seen[0].event);
        MediaJson json;
        ASSERT_EQ(0, GetJsonValue(seen[0].text, json));
        EXPECT_EQ(2, json["serviceStatus"].AsInt());
        EXPECT_EQ(std::vector<std::string>{ "serviceStatus" }, json.GetMemberNames());
    });
}

// ---- version queries ----

TEST_F(MediaClientTest, VersionQueriesCopyTheTextWhenItFits)
{
    InChild([&] {
        ServerTask server;
        const std::string version = "V1.2";
        server.SetAnswer(MEDIA_MSG_GET_SERVER_VERSION, Answer{ version + std::string(1, '\0'), 0 });
        server.SetAnswer(MEDIA_MSG_GET_PLATFORM_VERSION, Answer{ "P9" + std::string(1, '\0'), 0 });
        char buffer[200];
        const struct {
            const char *what;
            u32 length;
            u32 result;
            bool sent;
        } cases[] = {
            { "fits", 5, 0, true },       { "no room for the NUL", 4, NUVI_MEDIA_FAIL, true },
            { "largest", 129, 0, true },  { "too large", 130, NUVI_MEDIA_FAIL, false },
            { "zero", 0, NUVI_MEDIA_FAIL, true },
        };
        size_t sent = 0;
        for (const auto &c : cases) {
            memset(buffer, 'x', sizeof(buffer));
            EXPECT_EQ(c.result, NuvzOrizaGetVersion(buffer, c.length)) << c.what;
            sent += c.sent ? 1 : 0;
            EXPECT_EQ(sent, server.Requests().size()) << c.what;
            if (c.result == 0) {
                EXPECT_EQ(version, std::string(buffer)) << c.what;
            }
        }
        EXPECT_EQ(NUVI_MEDIA_FAIL, NuvzOrizaGetVersion(nullptr, 10));
        EXPECT_EQ(0u, NuvzOrizaGetPlatformVersion(buffer, sizeof(buffer) < 129 ? sizeof(buffer) : 129));
        EXPECT_STREQ("P9", buffer);
        std::vector<Request> requests = server.Requests();
        EXPECT_EQ(0x700052u, requests.front().msgId);
        EXPECT_EQ(0x700053u, requests.back().msgId);
        EXPECT_EQ("", requests.back().payload);
    });
}

TEST_F(MediaClientTest, VersionQueriesFailOnBadOrLateReplies)
{
    InChild([&] {
        ServerTask server;
        char buffer[64];
        const struct {
            const char *what;
            bool answer;
            Answer reply;
        } cases[] = {
            { "no answer", false, {} },
            { "unterminated text", true, { "V1.2", 0 } },
            { "no data", true, { "", 0 } },
            // Later than the 3000 ms wait of a version query.
            { "late", true, { std::string("V1\0", 3), 3500 } },
        };
        for (const auto &c : cases) {
            if (c.answer) {
                server.SetAnswer(MEDIA_MSG_GET_SERVER_VERSION, c.reply);
            } else {
                server.ClearAnswer(MEDIA_MSG_GET_SERVER_VERSION);
            }
            EXPECT_EQ(NUVI_MEDIA_FAIL, NuvzOrizaGetVersion(buffer, sizeof(buffer))) << c.what;
        }
        EXPECT_EQ(4u, server.Requests().size());
    });
}

// ---- heartbeat ----

TEST_F(MediaClientTest, HeartbeatGoesToTheHeartTaskCountingFromZero)
{
    InChild([&] {
        ServerTask heart(MEDIA_CLI_HEART_TASK_NAME);
        MediaClientFmeaInit();
        ASSERT_TRUE(heart.WaitRequests(2));
        MediaClientFmeaDeInit();
        std::vector<Request> beats = heart.Requests();
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(0x700049u, beats[i].msgId);
            EXPECT_EQ(OS_MSG_KIND_ASYN, beats[i].kind);
            EXPECT_EQ("MediaCtlHeart", beats[i].recvTask);
            EXPECT_EQ(Words({ static_cast<u32>(i) }), beats[i].payload);
        }
    });
}

}  // namespace
