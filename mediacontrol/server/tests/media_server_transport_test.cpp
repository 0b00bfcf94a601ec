// The call transports: synchronous runs on the server task through
// "CALLBACK", asynchronous events, and the sends to the other CPU.
#include <pthread.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "media_capability.h"
#include "media_logger.h"
#include "media_server_test_support.h"
#include "media_sync_callback.h"

namespace {

using srvtest::LogHas;
using srvtest::Reply;
using srvtest::SendSync;
using srvtest::WaitLog;

// Exercises the ways of reaching the server task: synchronous runs, raw callback requests, and
// plain and cross-CPU events. Each test runs in its own forked child with an initialised server
// and no modules. Several tests send unassigned ids on purpose: the dispatcher has no handler for
// them and logs "Cannot find msg" with the id, which proves arrival without side effects. Since
// that happens on another thread, the tests wait for the line, and clear the log before expecting
// the same text again.
std::string ThreadName()
{
    // Linux limits thread names to 16 bytes with the terminator, so MediaCtlSrvTask, at 15
    // characters, just fits. The zeroed buffer gives an empty string if the call fails.
    char name[16] = {0};
    (void)pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

class TransportTest : public srvtest::ServerTest {};

TEST_F(TransportTest, SyncRunFromAnotherThreadRunsOnTheServerTask)
{
    InChild([] {
        std::string ranOn;
        // Starts as a failure value, so the test cannot pass unless Run has set it.
        SyncCallbackStatus status = SYNC_CALLBACK_NO_EXECUTOR;
        std::thread caller([&] {
            SyncCallback callback;
            callback.SetCallback([&ranOn] { ranOn = ThreadName(); });
            status = callback.Run();
        });
        // Joining first makes it valid to read status and ranOn here, as other threads wrote them.
        caller.join();
        EXPECT_EQ(SYNC_CALLBACK_RAN, status);
        EXPECT_EQ(MEDIA_SRV_TASK_NAME, ranOn);
        // Shows that the call travelled as a message and was not run directly on the calling
        // thread.
        EXPECT_EQ(MEDIA_MSG_CALLBACK, MediaSrvLastMsgId());
    }, true);
}

// Every "CALLBACK" is answered, whether or not anything ran.
TEST_F(TransportTest, CallbackRequestsThatRunNothingAreAnsweredEmpty)
{
    struct Case {
        const char* name;
        std::string payload;
        const char* line; // logged, or null
    };
    // A run id is 8 bytes. This one stands for a run that is not registered, while 0 has its own
    // log line; the 4, 9 and 0 byte payloads have the wrong size to hold an id.
    uint64_t stale = 0x7fffffffffffull;
    uint64_t zero = 0;
    const Case cases[] = {
        {"stale run id", std::string(reinterpret_cast<char*>(&stale), 8), "func is not avaliable, resp os msg:0!"},
        {"run id 0", std::string(reinterpret_cast<char*>(&zero), 8), "msg callback, func is null!, resp os msg:0!"},
        {"short", std::string(4, '\1'), nullptr},
        {"long", std::string(9, '\1'), nullptr},
        {"empty", std::string(), nullptr},
    };
    InChild([&] {
        for (const auto& c : cases) {
            // Cleared per case, so a line from the previous case cannot satisfy this one.
            srvtest::LogClear();
            Reply reply = SendSync(MEDIA_MSG_CALLBACK, c.payload.data(), static_cast<uint32_t>(c.payload.size()));
            EXPECT_EQ(OS_MSG_OK, reply.status) << c.name;
            EXPECT_TRUE(reply.answered) << c.name;
            EXPECT_TRUE(reply.payload.empty()) << c.name;
            if (c.line != nullptr) {
                EXPECT_TRUE(WaitLog(c.line)) << c.name << "\n" << srvtest::LogDump();
            } else {
                EXPECT_FALSE(LogHas("Resp failed")) << c.name;
            }
        }
    }, true);
}

TEST_F(TransportTest, CallbackFromAnotherProcessIsRefusedBeforeItsIdIsRead)
{
    InChild([] {
        uint64_t runId = 1;
        TagMsgBlock block = srvtest::ServerBlock(MEDIA_MSG_CALLBACK, &runId, sizeof(runId));
        // Any pid other than this process's own will do.
        block.pid = static_cast<uint32_t>(getpid()) + 1;
        // Called directly on this thread, so the altered pid reaches the handler as set and its
        // log lines are present on return, with no wait.
        EXPECT_EQ(MEDIA_SRV_FAIL, MediaSrvCallBackHandler(&block));
        EXPECT_TRUE(LogHas("send task pid is not same witch local!"));
        // This line belongs to the run id lookup; its absence shows that the pid is checked first.
        EXPECT_FALSE(LogHas("func is not avaliable"));
        EXPECT_EQ(MEDIA_SRV_FAIL, MediaSrvCallBackHandler(nullptr));
    }, true);
}

TEST_F(TransportTest, AsyncEventIsDispatchedOnTheServerTask)
{
    InChild([] {
        char data[12] = "line params";
        // 12 bytes: the 11 characters and the terminator.
        SendAsyncEvent(MEDIA_MSG_UNASSIGNED_48, data, sizeof(data));
        EXPECT_TRUE(WaitLog("Cannot find msg:0x700048!"));
        EXPECT_EQ(MEDIA_MSG_UNASSIGNED_48, MediaSrvLastMsgId());
    }, true);
}

// One CPU here: the other CPU's server task is this one, and the link is
// always synchronised.
TEST_F(TransportTest, CrossCpuEventsReachTheServerTask)
{
    InChild([] {
        char data[4] = {1, 2, 3, 4};
        SendAsyncEventToMaster(MEDIA_MSG_UNASSIGNED_48, data, sizeof(data), false);
        EXPECT_TRUE(WaitLog("Cannot find msg:0x700048!"));
        srvtest::LogClear();
        SendAsyncEventToSlave(MEDIA_MSG_UNASSIGNED_4A, data, sizeof(data), true);
        // Expected for the send whose last argument is true; 0s means the link needed no waiting.
        EXPECT_TRUE(WaitLog("reliable sent after 0s wait"));
        EXPECT_TRUE(WaitLog("Cannot find msg:0x70004a!"));
        srvtest::LogClear();
        // An event without data must get through as well. It logs the same line as the first send,
        // hence the clearing above.
        SendAsyncEventToMaster(MEDIA_MSG_UNASSIGNED_48, nullptr, 0, true);
        EXPECT_TRUE(WaitLog("Cannot find msg:0x700048!"));
    }, true);
}

// Traces go to a sink of their own, which LogHas does not read. This one passes the awaited text
// on to the ordinary log with a prefix.
void TraceRecord(MediaLogger::Level, const char*, const char*, int, const char* text)
{
    if (strcmp(text, "no slave") == 0) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_INFO, "trace", "test", 0, "trace: no slave");
    }
}

TEST_F(TransportTest, NoSlaveWhenTheInnerCameraIsImported)
{
    InChild([this] {
        std::filesystem::create_directories(tmp.file("cfg/mediacontrol/capability"));
        nuvi::testing::WriteFile(tmp.file("cfg/" MEDIA_CAPABILITY_FILE),
                                 "<caps><is_external_import_inner_camera capability=\"1\"/></caps>");
        // Must follow the writing of the file, from which the capability is read.
        ASSERT_TRUE(MediaCapabilityInit(0));
        ASSERT_EQ(1, MediaGetCapability("is_external_import_inner_camera"));
        MediaLogger::TraceInit(TraceRecord);
        // The sink and the switch are both set before the sends, whose trace is what the test
        // looks for.
        MediaLogger::TraceSwitch(true);
        char data[4] = {0};
        SendAsyncEventToSlave(MEDIA_MSG_UNASSIGNED_4A, data, sizeof(data), false);
        SendAsyncEventToSlave(MEDIA_MSG_UNASSIGNED_4A, data, sizeof(data), true);
        EXPECT_TRUE(LogHas("trace: no slave"));
        // The master is still reached; the slave events never arrived before it.
        SendAsyncEventToMaster(MEDIA_MSG_UNASSIGNED_48, data, sizeof(data), false);
        EXPECT_TRUE(WaitLog("Cannot find msg:0x700048!"));
        // The master event was sent last and has been dispatched, so a slave event would have left
        // its line by now.
        EXPECT_FALSE(LogHas("Cannot find msg:0x70004a!"));
    }, true);
}

} // namespace
