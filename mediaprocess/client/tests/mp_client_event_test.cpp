// Initialisation and events of the media-process client: Initialize names
// the queue server, the event task receives OS event 0x1000011 from either
// server task and hands it to the callback; events from an untrusted sender,
// of another id or length, or of an unknown kind are dropped.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "mediaprocess_client.h"
#include "mp_client_fixture.h"
#include "mp_client_internal.h"
#include "nuvi_testing.h"
#include "os_thread.h"

namespace {

using mctest::Answer;
using mctest::ServerTask;
using mctest::Words;

const u32 kStrm = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 1);

struct Seen {
    u32 event;
    u32 strmNo;
    std::string data;
};

std::mutex g_seenMutex;
std::condition_variable g_seenChanged;
std::vector<Seen> g_seen;  // guarded by g_seenMutex

void Callback(StreamNotifyType event, u32 strmNo, void *data)
{
    {
        std::lock_guard<std::mutex> lock(g_seenMutex);
        g_seen.push_back(
            Seen{ static_cast<u32>(event), strmNo, std::string(static_cast<char *>(data), MP_EVENT_DATA_LEN) });
    }
    g_seenChanged.notify_all();
}

size_t SeenCount()
{
    std::lock_guard<std::mutex> lock(g_seenMutex);
    return g_seen.size();
}

std::vector<Seen> SeenNow()
{
    std::lock_guard<std::mutex> lock(g_seenMutex);
    return g_seen;
}

MediaProcessEventBody Event(u32 eventId, u32 strmNo, const std::string &data)
{
    MediaProcessEventBody body;
    memset(&body, 0, sizeof(body));
    body.eventId = eventId;
    body.strmNo = strmNo;
    memcpy(body.data, data.data(), data.size());
    return body;
}

void Broadcast(const char *publisher, const MediaProcessEventBody &body)
{
    OsMsgEventRecord record;
    memset(&record, 0, sizeof(record));
    strcpy(record.taskName, publisher);
    record.eventId = MP_EVENT_ID;
    record.data = &body;
    record.dataLen = static_cast<i32>(sizeof(body));
    ASSERT_EQ(0u, OsMsgBroadcastEvent(&record, 1));
}

// The event thread subscribes on its own after Initialize returns: the
// broadcast is repeated until a first event arrives (bounded).
bool BroadcastUntilSeen(const char *publisher, const MediaProcessEventBody &body, size_t before)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        Broadcast(publisher, body);
        std::unique_lock<std::mutex> lock(g_seenMutex);
        if (g_seenChanged.wait_for(lock, std::chrono::milliseconds(50), [&] { return g_seen.size() > before; })) {
            return true;
        }
    }
    return false;
}

class MpClientEventTest : public mptest::ChildTest {};

void InitializeAnswered(ServerTask &server, NuvzOrizaProcessCallback callback)
{
    server.SetAnswer(MP_MSG_INITIALIZE, Answer{ Words({ 0 }), 0 });
    ASSERT_EQ(0u, NuvzOrizaProcessInitialize(2, "MCServer", callback));
}

TEST_F(MpClientEventTest, InitializeSendsTheQueueServerNameAndReportsTheAnswer)
{
    InChild([] {
        ServerTask server(MP_SERVER_TASK_NAME);
        const struct {
            std::string answer;
            u32 result;
        } cases[] = { { Words({ 0 }), 0 }, { Words({ 3 }), 1 }, { std::string(), 1 }, { Words({ 0, 9 }), 0 } };
        for (const auto &c : cases) {
            server.SetAnswer(MP_MSG_INITIALIZE, Answer{ c.answer, 0 });
            EXPECT_EQ(c.result, NuvzOrizaProcessInitialize(2, "MCServer", nullptr)) << c.answer.size();
        }
        auto seen = server.Requests();
        ASSERT_EQ(4u, seen.size());
        std::string name(MP_BODY_LEN_INITIALIZE, '\0');
        memcpy(&name[0], "MCServer", 8);
        EXPECT_EQ(MP_MSG_INITIALIZE, seen[0].msgId);
        EXPECT_EQ(name, seen[0].payload);
        // A null callback registers no event task.
        EXPECT_NE(0u, OsMsgUnregTask(nullptr, 0, MP_CLIENT_TASK_NAME));

        // A name that does not fit the 256-byte body is refused before sending.
        EXPECT_EQ(1u, NuvzOrizaProcessInitialize(2, std::string(MP_BODY_LEN_INITIALIZE, 'q').c_str(), nullptr));
        EXPECT_EQ(4u, server.Requests().size());
    });
}

TEST_F(MpClientEventTest, StreamEventReachesTheCallbackThroughTheBroadcast)
{
    InChild([] {
        ServerTask server(MP_SERVER_TASK_NAME);
        InitializeAnswered(server, Callback);
        const u32 rate = 1536;
        std::string rateBytes(reinterpret_cast<const char *>(&rate), sizeof(rate));
        ASSERT_TRUE(BroadcastUntilSeen(MP_SERVER_TASK_NAME, Event(STREAM_NOTIFY_BITRATE_REQUEST, kStrm, rateBytes), 0));
        Seen first = SeenNow()[0];
        EXPECT_EQ(static_cast<u32>(STREAM_NOTIFY_BITRATE_REQUEST), first.event);
        EXPECT_EQ(kStrm, first.strmNo);
        EXPECT_EQ(rateBytes + std::string(MP_EVENT_DATA_LEN - 4, '\0'), first.data);

        // The stream task is a publisher too.
        const size_t before = SeenCount();
        ASSERT_TRUE(BroadcastUntilSeen(MP_STREAM_TASK_NAME, Event(STREAM_NOTIFY_IFRAME_REQUEST, kStrm, ""), before));
        EXPECT_EQ(static_cast<u32>(STREAM_NOTIFY_IFRAME_REQUEST), SeenNow()[before].event);
    });
}

std::atomic<int> g_oldCalls{ 0 };
void OldCallback(StreamNotifyType, u32, void *)
{
    g_oldCalls.fetch_add(1);
}

TEST_F(MpClientEventTest, InitializeAgainReplacesTheCallback)
{
    InChild([] {
        ServerTask server(MP_SERVER_TASK_NAME);
        InitializeAnswered(server, OldCallback);
        InitializeAnswered(server, Callback);
        ASSERT_TRUE(BroadcastUntilSeen(MP_SERVER_TASK_NAME, Event(STREAM_NOTIFY_FEC_REQUEST, kStrm, "\x01"), 0));
        EXPECT_EQ(static_cast<u32>(STREAM_NOTIFY_FEC_REQUEST), SeenNow()[0].event);
        EXPECT_EQ(0, g_oldCalls.load());
        EXPECT_EQ(2u, server.Requests().size());
    });
}

TEST_F(MpClientEventTest, SenderIsTrustedWhenRootOrTheProcessesOwnUser)
{
    const struct {
        u32 sender, own;
        bool trusted;
    } cases[] = {
        { 0, 1234, true }, { 1234, 1234, true }, { 1000, 1234, false }, { 1235, 1234, false },
        { 1000, 1000, true }, { 0, 0, true }, { 1000, 0, false },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.trusted, MpCliSenderTrusted(c.sender, c.own)) << c.sender << " own " << c.own;
    }
}

// Hands a block to the event task's handler as the message system does.
u32 Deliver(u32 msgId, u32 uid, const std::string &body)
{
    TagMsgBlock block;
    memset(&block, 0, sizeof(block));
    block.msgId = msgId;
    block.uid = uid;
    std::string copy = body;
    block.data = copy.empty() ? nullptr : &copy[0];
    block.dataLen = static_cast<u32>(copy.size());
    return MediaProcessCliMsgHandler(&block);
}

TEST_F(MpClientEventTest, HandlerDropsWhatIsNotATrustedWellFormedEvent)
{
    InChild([] {
        ServerTask server(MP_SERVER_TASK_NAME);
        // Without a callback nothing is delivered.
        const std::string keyFrame = mptest::Bytes(Event(STREAM_NOTIFY_IFRAME_REQUEST, kStrm, ""));
        const std::string bitRate =
            mptest::Bytes(Event(STREAM_NOTIFY_BITRATE_REQUEST, kStrm, std::string("\x00\x04\x00\x00", 4)));
        EXPECT_EQ(1u, Deliver(MP_EVENT_ID, (u32)OsGetUId(), keyFrame));
        InitializeAnswered(server, Callback);

        const u32 own = (u32)OsGetUId();
        const u32 stranger = own == 0 ? 1000 : own + 1;
        const struct {
            const char *name;
            u32 msgId;
            u32 uid;
            std::string body;
            u32 result;
        } cases[] = {
            { "own uid", MP_EVENT_ID, own, keyFrame, 0 },
            { "bit rate, own uid", MP_EVENT_ID, own, bitRate, 0 },
            { "root", MP_EVENT_ID, 0, keyFrame, 0 },
            { "another uid", MP_EVENT_ID, stranger, keyFrame, 1 },
            { "another id", MP_EVENT_ID + 1, own, keyFrame, 1 },
            { "no body", MP_EVENT_ID, own, std::string(), 1 },
            { "short body", MP_EVENT_ID, own, keyFrame.substr(0, 8), 1 },
            { "long body", MP_EVENT_ID, own, keyFrame + "x", 1 },
            { "unknown kind", MP_EVENT_ID, own, mptest::Bytes(Event(STREAM_NOTIFY_BUTT, kStrm, "")), 1 },
        };
        size_t delivered = 0;
        for (const auto &c : cases) {
            EXPECT_EQ(c.result, Deliver(c.msgId, c.uid, c.body)) << c.name;
            delivered += c.result == 0 ? 1 : 0;
        }
        EXPECT_EQ(delivered, SeenCount());
        EXPECT_EQ(1u, MediaProcessCliMsgHandler(nullptr));
    });
}

}  // namespace

// Libraries whose event tasks run on detached threads stay mapped after the
// last dlclose of the module that loaded them: the thread still runs their
// code when a module is unloaded.
TEST(ClientLibraryLifetime, TaskLibrariesStayLoadedAfterTheirLastClose)
{
    for (const char *name : {"libnuvi_mediaprocess_client.so", "libnuvi_video_interface.so"}) {
        SCOPED_TRACE(name);
        const std::string path = nuvi::testing::BuildLibDir() + "/" + name;
        void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        ASSERT_EQ(dlclose(handle), 0);
        void *again = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(again, nullptr) << "unmapped at its last close";
        if (again != nullptr) {
            dlclose(again);
        }
    }
}
