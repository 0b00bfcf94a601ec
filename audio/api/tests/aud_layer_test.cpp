// The client layer against a scripted "AUDIOCTRL": discovery and connect,
// subscriptions before and after the connection, event delivery, expiry of a
// silent server with rediscovery and re-sent subscriptions, server quit.
#include <atomic>
#include <cstring>

#include <gtest/gtest.h>

#include "aud_server_script.h"

namespace aud_api_test {
namespace {

::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new ClientEnvironment);

struct Seen {
    std::atomic<int> calls{0};
    std::atomic<uintptr_t> context{0};
    std::atomic<u32> firstWord{0xFFFFFFFFu};
};
Seen g_seen[NUVI_AUD_EVENT_NUM];

void Callback(NuviAudEventId id, uintptr_t context, const void *data)
{
    g_seen[id].context = context;
    if (data != nullptr) {
        u32 w = 0;
        memcpy(&w, data, sizeof(w));
        g_seen[id].firstWord = w;
    }
    g_seen[id].calls++;
}

struct SubscribeRecord {
    u32 sId;
    u32 eventId;
    u32 isSubscribe;
};

std::vector<SubscribeRecord> Subscriptions(const std::vector<Received> &got)
{
    std::vector<SubscribeRecord> out;
    for (const Received &r : got) {
        if (r.head.msgId == kMsgLayerSubscribe && r.data.size() == sizeof(SubscribeRecord)) {
            SubscribeRecord s;
            memcpy(&s, r.data.data(), sizeof(s));
            out.push_back(s);
        }
    }
    return out;
}

bool WaitUntil(const std::function<bool()> &pred)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// One tick of the layer, besides its own 500 ms timer.
void Tick() { (void)ScriptedServer::ToLayer(kLayerMsgTimer, 0, 0, 0); }

class AudLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (Seen &s : g_seen) {
            s.calls = 0;
            s.context = 0;
            s.firstWord = 0xFFFFFFFFu;
        }
    }
    void TearDown() override { NuviAudioClientUninit(); }

    void StartConnected()
    {
        ASSERT_EQ(0u, NuviAudioClientInit());
        ASSERT_EQ(0u, NuviAudioWaitForClientReady());
    }

    ScriptedServer server_;
};

TEST_F(AudLayerTest, FindsServerConnectsAndSendsItsNameAndCpu)
{
    server_.SetSessionId(4);
    StartConnected();
    std::vector<Received> got = server_.Messages();
    ASSERT_GE(server_.Count(kMsgLayerWhoisMaster), 1u);
    ASSERT_EQ(1u, server_.Count(kMsgLayerConnect));
    for (const Received &r : got) {
        if (r.head.msgId == kMsgLayerWhoisMaster) {
            ASSERT_EQ(20u, r.data.size());
            EXPECT_STREQ("MCServer", reinterpret_cast<const char *>(r.data.data() + 4));
            EXPECT_EQ(kAudTaskLayer, r.head.taskId);
            EXPECT_STREQ("AUDLAYER", r.sendTask);
        } else if (r.head.msgId == kMsgLayerConnect) {
            ASSERT_EQ(68u, r.data.size());
            u32 cpu = 1;
            memcpy(&cpu, r.data.data(), 4);
            EXPECT_EQ(0u, cpu);
            EXPECT_STREQ("MCServer", reinterpret_cast<const char *>(r.data.data() + 4));
        }
    }
    EXPECT_EQ(1u, NuviAudioCheckReady());
    // heartbeats carry the session id
    ASSERT_TRUE(server_.WaitFor([](const std::vector<Received> &g) {
        for (const Received &r : g) {
            if (r.head.msgId == kMsgLayerHeartbeat) {
                return true;
            }
        }
        return false;
    }, std::chrono::seconds(10), Tick));
    for (const Received &r : server_.Messages()) {
        if (r.head.msgId == kMsgLayerHeartbeat) {
            EXPECT_EQ(4u, r.head.sdwParam1);
        }
    }
    EXPECT_EQ(1u, NuviAudioClientInit());  // runs already
}

TEST_F(AudLayerTest, SubscriptionBeforeConnectIsSavedAndSentAfterTheAcknowledgement)
{
    server_.SetAnswerConnect(false);
    ASSERT_EQ(0u, NuviAudioClientInit());
    ASSERT_TRUE(server_.WaitFor([](const std::vector<Received> &g) {
        for (const Received &r : g) {
            if (r.head.msgId == kMsgLayerConnect) {
                return true;
            }
        }
        return false;
    }));
    ASSERT_EQ(0u, NuviAudioSubscribeEvent(EVENT_ENC_BANDWIDTH, 1, Callback, 77));
    ASSERT_EQ(0u, NuviAudioSubscribeEvent(EVENT_AUD_SER_START, 1, Callback, 55));
    EXPECT_EQ(0u, server_.Count(kMsgLayerSubscribe));
    EXPECT_EQ(0u, NuviAudioCheckReady());
    ASSERT_EQ(0u, ScriptedServer::ToLayer(kLayerMsgConnectAck, 0, 3, 0));
    ASSERT_TRUE(server_.WaitFor([](const std::vector<Received> &g) { return Subscriptions(g).size() == 2; }));
    std::vector<SubscribeRecord> subs = Subscriptions(server_.Messages());
    EXPECT_EQ(3u, subs[0].sId);
    EXPECT_EQ(EVENT_ENC_BANDWIDTH, subs[0].eventId);
    EXPECT_EQ(1u, subs[0].isSubscribe);
    EXPECT_EQ(EVENT_AUD_SER_START, subs[1].eventId);
    // the start callback ran at once with a zero word
    ASSERT_TRUE(WaitUntil([] { return g_seen[EVENT_AUD_SER_START].calls.load() == 1; }));
    EXPECT_EQ(0u, g_seen[EVENT_AUD_SER_START].firstWord.load());
    EXPECT_EQ(55u, g_seen[EVENT_AUD_SER_START].context.load());
    u8 on = 0;
    u64 context = 0;
    ASSERT_TRUE(WaitUntil([&] {
        return NuviAudioQueryEvent(EVENT_ENC_BANDWIDTH, &on, &context) == 0 && on == 1;
    }));
    EXPECT_EQ(77u, context);
}

// The queue server name reaches each server the layer connects to: the
// name given to a connected server is not sent twice, and a server that
// takes over after the last one quit gets it after its acknowledgement.
TEST_F(AudLayerTest, ServerNameReachesEachServerOnce)
{
    auto names = [](const std::vector<Received> &g) {
        size_t n = 0;
        for (const Received &r : g) {
            if (r.head.msgId == 152 && r.data.size() == 10 &&
                strcmp(reinterpret_cast<const char *>(r.data.data()), "shm_audio") == 0) {
                n++;
            }
        }
        return n;
    };
    StartConnected();
    ASSERT_EQ(0u, NuviAudioSetServerName("shm_audio"));
    ASSERT_TRUE(server_.WaitFor([&](const std::vector<Received> &g) { return names(g) == 1; }));
    ASSERT_EQ(0u, ScriptedServer::ToLayer(kLayerMsgMasterQuit, 0, 0, 0));
    ASSERT_TRUE(WaitUntil([] { return NuviAudioCheckReady() == 0; }));
    server_.Clear();
    // A subscription sent after the acknowledgement marks the end of its handling.
    ASSERT_EQ(0u, NuviAudioSubscribeEvent(EVENT_IO_VOL, 1, Callback, 0));  // saved only
    ASSERT_EQ(0u, ScriptedServer::ToLayer(kLayerMsgConnectAck, 0, 5, 0));
    ASSERT_TRUE(server_.WaitFor([](const std::vector<Received> &g) { return Subscriptions(g).size() == 1; }));
    EXPECT_TRUE(server_.WaitFor([&](const std::vector<Received> &g) { return names(g) == 1; }))
        << "the new server never got the name";
    // The same server acknowledging once more gets nothing twice.
    ASSERT_EQ(0u, NuviAudioSubscribeEvent(EVENT_OUTPUT_MODE, 1, Callback, 0));
    ASSERT_EQ(0u, ScriptedServer::ToLayer(kLayerMsgConnectAck, 0, 5, 0));
    ASSERT_EQ(0u, NuviAudioSubscribeEvent(EVENT_ENC_BANDWIDTH, 1, Callback, 0));
    ASSERT_TRUE(server_.WaitFor([](const std::vector<Received> &g) { return Subscriptions(g).size() >= 3; }));
    EXPECT_EQ(1u, names(server_.Messages()));
}

TEST_F(AudLayerTest, EventsReachTheSubscribedCallbackOnly)
{
    StartConnected();
    ASSERT_EQ(0u, NuviAudioSubscribeEvent(EVENT_IO_VOL, 1, Callback, 9));
    ASSERT_TRUE(server_.WaitFor([](const std::vector<Received> &g) { return Subscriptions(g).size() == 1; }));
    const u32 payload[2] = {0x12345678u, 2};
    ASSERT_EQ(0u, ScriptedServer::ToLayer(kLayerMsgEvent, EVENT_IO_VOL, 0, 0, payload, sizeof(payload)));
    ASSERT_EQ(0u, ScriptedServer::ToLayer(kLayerMsgEvent, EVENT_DEC_ERR, 0, 0, payload, sizeof(payload)));
    ASSERT_EQ(0u, ScriptedServer::ToLayer(kLayerMsgEvent, 23, 0, 0, payload, sizeof(payload)));
    ASSERT_TRUE(WaitUntil([] { return g_seen[EVENT_IO_VOL].calls.load() == 1; }));
    EXPECT_EQ(0x12345678u, g_seen[EVENT_IO_VOL].firstWord.load());
    EXPECT_EQ(9u, g_seen[EVENT_IO_VOL].context.load());

    // unsubscribing without a callback is sent and stops delivery
    ASSERT_EQ(0u, NuviAudioSubscribeEvent(EVENT_IO_VOL, 0, nullptr, 0));
    ASSERT_TRUE(server_.WaitFor([](const std::vector<Received> &g) { return Subscriptions(g).size() == 2; }));
    EXPECT_EQ(0u, Subscriptions(server_.Messages())[1].isSubscribe);
    ASSERT_EQ(0u, ScriptedServer::ToLayer(kLayerMsgEvent, EVENT_IO_VOL, 0, 0, payload, sizeof(payload)));
    // a later delivered event shows the earlier one was handled (one task, in order)
    ASSERT_EQ(0u, NuviAudioSubscribeEvent(EVENT_DEC_ERR, 1, Callback, 1));
    ASSERT_TRUE(server_.WaitFor([](const std::vector<Received> &g) { return Subscriptions(g).size() == 3; }));
    ASSERT_EQ(0u, ScriptedServer::ToLayer(kLayerMsgEvent, EVENT_DEC_ERR, 0, 0, payload, sizeof(payload)));
    ASSERT_TRUE(WaitUntil([] { return g_seen[EVENT_DEC_ERR].calls.load() == 1; }));
    EXPECT_EQ(1, g_seen[EVENT_IO_VOL].calls.load());
}

TEST_F(AudLayerTest, ArgumentRefusals)
{
    EXPECT_EQ(1u, NuviAudioSubscribeEvent(23, 1, Callback, 0));
    EXPECT_EQ(1u, NuviAudioSubscribeEvent(EVENT_IO_VOL, 1, nullptr, 0));
    EXPECT_EQ(0u, NuviAudioSubscribeEvent(22, 1, Callback, 0));  // saved, layer not started
    u8 on = 0;
    u64 context = 0;
    EXPECT_EQ(1u, NuviAudioQueryEvent(22, &on, &context));  // not connected
    EXPECT_EQ(1u, NuviAudioQueryEvent(22, nullptr, &context));
    StartConnected();
    EXPECT_EQ(1u, NuviAudioQueryEvent(23, &on, &context));
    EXPECT_EQ(0x1234u, AudLayerGetLolcalCpuId());
    EXPECT_EQ(0u, AudApiGetLocalCpuId());
}

// The server goes silent: the sixth tick over the window of 10 outstanding
// heartbeats expires it; the layer broadcasts again, reconnects and sends
// every saved subscription once more.
TEST_F(AudLayerTest, SilentServerExpiresIsRediscoveredAndGetsTheSubscriptionsAgain)
{
    StartConnected();
    ASSERT_EQ(0u, NuviAudioSubscribeEvent(EVENT_ENC_BANDWIDTH, 1, Callback, 1));
    ASSERT_EQ(0u, NuviAudioSubscribeEvent(EVENT_OUTPUT_MODE, 1, Callback, 2));
    ASSERT_TRUE(server_.WaitFor([](const std::vector<Received> &g) { return Subscriptions(g).size() == 2; }));

    server_.SetSilent(true);
    // 10 outstanding are tolerated, then 6 more ticks over the window: 17
    // heartbeats after the last answered one; the next tick searches again.
    // Only the layer's own 500 ms timer ticks here, so every answer has
    // arrived before the next heartbeat goes out.
    ASSERT_TRUE(server_.WaitFor(
        [](const std::vector<Received> &g) {
            for (const Received &r : g) {
                if (r.head.msgId == kMsgLayerWhoisMaster) {
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(30)));
    std::vector<Received> got = server_.Messages();
    size_t beats = 0;
    for (const Received &r : got) {
        if (r.head.msgId == kMsgLayerWhoisMaster) {
            break;
        }
        beats += r.head.msgId == kMsgLayerHeartbeat ? 1 : 0;
    }
    // the last heartbeat before the broadcast is the one that expired the link
    EXPECT_EQ(17u, beats);
    EXPECT_EQ(0u, NuviAudioCheckReady());

    server_.SetSessionId(8);
    server_.SetSilent(false);
    ASSERT_TRUE(server_.WaitFor([](const std::vector<Received> &g) { return Subscriptions(g).size() >= 2; }));
    std::vector<SubscribeRecord> subs = Subscriptions(server_.Messages());
    EXPECT_EQ(EVENT_ENC_BANDWIDTH, subs[0].eventId);
    EXPECT_EQ(static_cast<u32>(EVENT_OUTPUT_MODE), subs[1].eventId);
    EXPECT_EQ(8u, subs[0].sId);
    // the new connection survives its first heartbeats: nothing is sent twice
    size_t before = server_.Count(kMsgLayerHeartbeat);
    ASSERT_TRUE(server_.WaitFor(
        [&](const std::vector<Received> &) { return server_.CountUnlocked(kMsgLayerHeartbeat) >= before + 3; }));
    EXPECT_EQ(1u, NuviAudioCheckReady());
    EXPECT_EQ(2u, Subscriptions(server_.Messages()).size());
    EXPECT_EQ(1u, server_.Count(kMsgLayerConnect));
}

TEST_F(AudLayerTest, ServerQuitStopsSearchAndHeartbeatsUntilInitAgain)
{
    StartConnected();
    ASSERT_EQ(0u, ScriptedServer::ToLayer(kLayerMsgMasterQuit, 0, 0, 0));
    ASSERT_TRUE(WaitUntil([] { return NuviAudioCheckReady() == 0; }));
    server_.Clear();
    for (int i = 0; i < 5; ++i) {
        Tick();
    }
    // a subscription sent through the layer task after the ticks marks their end
    ASSERT_EQ(0u, NuviAudioSubscribeEvent(EVENT_IO_VOL, 1, Callback, 0));  // saved only
    ASSERT_EQ(0u, ScriptedServer::ToLayer(kLayerMsgConnectAck, 0, 5, 0));
    ASSERT_TRUE(server_.WaitFor([](const std::vector<Received> &g) { return Subscriptions(g).size() == 1; }));
    EXPECT_EQ(0u, server_.Count(kMsgLayerWhoisMaster));
    ASSERT_EQ(0u, ScriptedServer::ToLayer(kLayerMsgMasterQuit, 0, 0, 0));
    ASSERT_TRUE(WaitUntil([] { return NuviAudioCheckReady() == 0; }));
    EXPECT_EQ(1u, NuviAudioClientInit());  // re-arms the search
    ASSERT_EQ(0u, NuviAudioWaitForClientReady());
}

TEST_F(AudLayerTest, CancelAllWhileNotConnectedStillForgetsTheHistory)
{
    server_.SetAnswerConnect(false);
    ASSERT_EQ(0u, NuviAudioClientInit());
    ASSERT_EQ(0u, NuviAudioSubscribeEvent(EVENT_IO_VOL, 1, Callback, 0));
    EXPECT_EQ(1u, NuviAudioCancelAllEvent());
    ASSERT_EQ(0u, ScriptedServer::ToLayer(kLayerMsgConnectAck, 0, 3, 0));
    ASSERT_TRUE(WaitUntil([] { return NuviAudioCheckReady() == 1; }));
    ASSERT_EQ(0u, NuviAudioCancelAllEvent());
    ASSERT_TRUE(server_.WaitFor([](const std::vector<Received> &g) {
        for (const Received &r : g) {
            if (r.head.msgId == kMsgLayerCancelAll) {
                return true;
            }
        }
        return false;
    }));
    EXPECT_EQ(0u, server_.Count(kMsgLayerSubscribe));
}

TEST_F(AudLayerTest, UninitCancelsDisconnectsAndAllowsAFreshStart)
{
    server_.SetSessionId(6);
    StartConnected();
    NuviAudioClientUninit();
    EXPECT_EQ(0u, NuviAudioCheckReady());
    ASSERT_TRUE(server_.WaitFor([](const std::vector<Received> &g) {
        return !g.empty() && g.back().head.msgId == kMsgLayerDisconnect;
    }));
    std::vector<Received> got = server_.Messages();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(kMsgLayerCancelAll, got[got.size() - 2].head.msgId);
    EXPECT_EQ(6u, got[got.size() - 2].head.sdwParam1);
    EXPECT_EQ(6u, got.back().head.sdwParam1);
    StartConnected();
}

}  // namespace
}  // namespace aud_api_test
