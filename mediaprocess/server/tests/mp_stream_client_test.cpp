// The stream layer behind the real server task and the real client library
// in one process: user requests from the client reach the layer through
// "MediaProcTask", and a stream event raised on a layer thread reaches the
// client's callback as OS event 0x1000011.
#include <gtest/gtest.h>

#include <pthread.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "mediaprocess_client.h"
#include "mediaprocess_server.h"
#include "nuvi_testing.h"
#include "os_log.h"
#include "os_timer.h"

namespace {

struct Seen {
    u32 event;
    u32 strmNo;
    u32 word;
};

std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<Seen> g_seen;  // guarded by g_mutex

void ClientCallback(StreamNotifyType event, u32 strmNo, void *data)
{
    u32 word = 0;
    memcpy(&word, data, sizeof(word));
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_seen.push_back(Seen{static_cast<u32>(event), strmNo, word});
    }
    g_changed.notify_all();
}

class StrmClientTest : public ::testing::Test {
protected:
    nuvi::testing::TempDir tmp;
};

TEST_F(StrmClientTest, UserRequestsAndStreamEventsCrossTheServerTask)
{
    nuvi::testing::ExpectChildPasses([&] {
        alarm(120);
        ASSERT_EQ(0u, OsSetLogPath(tmp.path().c_str(), static_cast<u32>(tmp.path().size())));
        ASSERT_EQ(0u, OsMsgInit(MP_PROCESS_NAME));
        ASSERT_EQ(0, OsTmrManagerInit(0, 10000, 0));
        // Both task threads detach themselves.
        pthread_t msgTask;
        pthread_t streamTask;
        ASSERT_EQ(0, pthread_create(&msgTask, nullptr, MediaProcessMsgTask, nullptr));
        ASSERT_EQ(0, pthread_create(&streamTask, nullptr, MediaProcessStreamTask, nullptr));
        // The layer starts as the server's Initialize starts it; the client's
        // Initialize starts its event task (its answer depends on the RTP
        // buffer queues of the queue server it names, which this test does
        // not start).
        ASSERT_EQ(0u, MediaProcessInitialize(MediaProcessServerCallback, MediaProcessHidStatusCallback));
        ASSERT_TRUE(nuvi::testing::WaitFor([] {
            u32 id = 0;
            return NuvzOrizaProcessInitUser(MP_USER_WIREDLESS, &id) == 0 && id != 0;
        }));
        (void)NuvzOrizaProcessInitialize(0, "MCServer", ClientCallback);

        u32 first = 0;
        u32 second = 0;
        ASSERT_EQ(0u, NuvzOrizaProcessInitUser(MP_USER_CONF, &first));
        ASSERT_EQ(0u, NuvzOrizaProcessInitUser(MP_USER_CONF, &second));
        EXPECT_NE(0u, first);
        EXPECT_EQ(first, second);
        u32 strmNo = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 1);
        ASSERT_EQ(0u, NuvzOrizaProcessAddStrmToUser(first, strmNo));
        EXPECT_EQ(0u, NuvzOrizaProcessAddStrmToUser(first, strmNo));

        // Raised on a thread of its own, as the layer's receive path raises
        // it; repeated until the client's subscription has taken effect.
        bool seen = false;
        for (int i = 0; i < 200 && !seen; ++i) {
            std::thread([&] { MediaProcessServerCallback(STREAM_NOTIFY_BITRATE_REQUEST, strmNo, 768); }).join();
            std::unique_lock<std::mutex> lock(g_mutex);
            seen = g_changed.wait_for(lock, std::chrono::milliseconds(50), [] { return !g_seen.empty(); });
        }
        ASSERT_TRUE(seen);
        std::lock_guard<std::mutex> lock(g_mutex);
        EXPECT_EQ(static_cast<u32>(STREAM_NOTIFY_BITRATE_REQUEST), g_seen[0].event);
        EXPECT_EQ(strmNo, g_seen[0].strmNo);
        EXPECT_EQ(768u, g_seen[0].word);
    });
}

}  // namespace
