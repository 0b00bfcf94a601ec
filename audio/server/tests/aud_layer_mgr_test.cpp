// Sessions, subscriptions, events and heartbeats of the client-layer table,
// driven through the control task's handler by real messages.
#include <gtest/gtest.h>

#include "aud_server_fixture.h"

namespace {

using audtest::Connect;
using audtest::ConnectAndWait;
using audtest::LayerGot;
using audtest::LayerInbox;
using audtest::SendToCtrl;
using audtest::Subscribe;
using nuvi::testing::ExpectChildPasses;

// Waits until the control task has taken every message sent so far.
void Roundtrip() { (void)ConnectAndWait("RoundtripProbe", 99); }

u32 Tick() { return SendToCtrl(AUD_TASK_AUDTIMER, MSG_HEART_BEAT_TIMER, 0, 0); }

TEST(AudLayerTable, FourthLayerGrowsTheTableAndGetsSessionFour)
{
    ExpectChildPasses([] {
        audtest::ServerTasks tasks;
        AudLayerEventManage *m = AudmGetEventManage();
        EXPECT_EQ(3u, m->layerCnt);
        for (const char *name : { "LayerOne", "LayerTwo", "LayerThree" }) {
            ASSERT_EQ(0u, Connect(name));
        }
        LayerGot ack = ConnectAndWait("LayerFour");
        EXPECT_EQ(4u, ack.head.sdwParam1);
        EXPECT_EQ(static_cast<u32>(AUD_TASK_AUDMCTRL), ack.head.taskId);
        EXPECT_EQ(6u, m->layerCnt);
        EXPECT_EQ(4u, m->historyConnectCnt);
        const char *names[] = { "LayerOne", "LayerTwo", "LayerThree", "LayerFour" };
        for (u32 i = 0; i < 4; i++) {
            EXPECT_STREQ(names[i], m->nodes[i].layerProcName);
            EXPECT_EQ(i + 1, m->nodes[i].index);
            EXPECT_EQ(10u, m->nodes[i].timeoutThrd);
        }
        EXPECT_EQ(0u, m->nodes[4].inUse);
    });
}

TEST(AudLayerTable, ReconnectKeepsTheSessionAndDisconnectFreesTheRecord)
{
    ExpectChildPasses([] {
        audtest::ServerTasks tasks;
        EXPECT_EQ(1u, ConnectAndWait("Mixer").head.sdwParam1);
        ASSERT_EQ(0u, Subscribe(1, 3, 1));
        // the same CPU id and name again: the old session, subscriptions kept
        EXPECT_EQ(1u, ConnectAndWait("Mixer").head.sdwParam1);
        AudLayerEventManage *m = AudmGetEventManage();
        EXPECT_EQ(1u, m->nodes[0].subEvent[3]);
        // another CPU id is another layer
        EXPECT_EQ(2u, ConnectAndWait("Mixer", 7).head.sdwParam1);
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_AUDLAYER, MSG_LAYER_HEARTBEAT, 2, 0));
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_AUDLAYER, MSG_LAYER_HEARTBEAT, 42, 0));  // unknown session
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_AUDLAYER, MSG_LAYER_DISCONNECT, 1, 0));
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_AUDLAYER, MSG_LAYER_DISCONNECT, 1, 0));  // gone already
        // after the disconnect the name is new again: a new session in the freed first record
        EXPECT_EQ(3u, ConnectAndWait("Mixer").head.sdwParam1);
        EXPECT_EQ(3u, m->nodes[0].index);
        EXPECT_EQ(0u, m->nodes[0].subEvent[3]);
        EXPECT_EQ(7u, m->nodes[1].layerCpuId);
        EXPECT_EQ(1u, m->nodes[1].rcvHeartbeatCnt);
        EXPECT_EQ(3u, m->layerCnt);
    });
}

TEST(AudLayerTable, BadLayerRequestsChangeNothing)
{
    ExpectChildPasses([] {
        audtest::ServerTasks tasks;
        const char shortReq[8] = "Short";
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_AUDLAYER, MSG_LAYER_CONNECT, 0, 0, shortReq, sizeof(shortReq)));
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_AUDLAYER, MSG_LAYER_CONNECT, 0, 0));  // no data at all
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_AUDLAYER, 155, 0, 0));                    // not a layer request
        const u32 subShort[2] = { 1, 3 };
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_AUDLAYER, MSG_LAYER_SUBSCRIBE_EVENT, 0, 0, subShort, sizeof(subShort)));
        // a plain request whose parameter words name a valid record in this process
        AudLayerConnectData forged{};
        (void)strncpy_s(forged.procName, sizeof(forged.procName), "Forged", 6);
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_AUDLAYER, MSG_LAYER_CONNECT, reinterpret_cast<uintptr_t>(&forged),
                                 sizeof(forged)));
        // only the probe's connect made a session
        EXPECT_EQ(1u, ConnectAndWait().head.sdwParam1);
        EXPECT_EQ(1u, AudmGetEventManage()->historyConnectCnt);
    });
}

TEST(AudLayerTable, SubscriptionsDecideWhichEventsGoOut)
{
    ExpectChildPasses([] {
        audtest::ServerTasks tasks;
        const u32 session = static_cast<u32>(ConnectAndWait().head.sdwParam1);
        AudSetServerInitStatus(1);
        // kind 5 after start-up is answered at once, also with enable 0
        ASSERT_EQ(0u, Subscribe(session, EVENT_AUD_SER_START, 0));
        LayerGot started{};
        ASSERT_TRUE(LayerInbox::Get().WaitNth(AUD_LYAER_E_MSG_EVENT, 1, &started));
        EXPECT_EQ(EVENT_AUD_SER_START, started.head.uwSubMsgID);
        EXPECT_EQ(std::string("AUDIO START OK.", 16), started.data);

        ASSERT_EQ(0u, Subscribe(session, 23, 1));  // refused kind
        ASSERT_EQ(0u, Subscribe(99, 4, 1));        // unknown session
        ASSERT_EQ(0u, Subscribe(session, 2, 1));
        Roundtrip();
        AudLayerEventManage *m = AudmGetEventManage();
        EXPECT_EQ(1u, m->nodes[0].subEvent[2]);
        EXPECT_EQ(0u, m->nodes[0].subEvent[4]);

        const char payload[] = "vol";
        AudioNotifyEvent(23, payload, sizeof(payload));  // refused kind
        AudioNotifyEvent(2, nullptr, 4);                 // no data
        AudioNotifyEvent(2, payload, 0);                 // empty data
        AudioNotifyEvent(4, payload, sizeof(payload));   // nobody subscribed
        AudioNotifyEvent(2, payload, sizeof(payload));
        LayerGot event{};
        ASSERT_TRUE(LayerInbox::Get().WaitNth(AUD_LYAER_E_MSG_EVENT, 2, &event));
        EXPECT_EQ(2u, event.head.uwSubMsgID);
        EXPECT_EQ(std::string(payload, sizeof(payload)), event.data);
        EXPECT_EQ(1u, m->nodes[0].sndEventCnt[2]);

        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_AUDLAYER, MSG_LAYER_CANCEL_ALL_EVENT, session, 0));
        Roundtrip();
        EXPECT_EQ(0u, m->nodes[0].subEvent[2]);
        EXPECT_EQ(1u, m->nodes[0].sndEventCnt[2]);
        AudioNotifyEvent(2, payload, sizeof(payload));
        Roundtrip();
        EXPECT_EQ(2u, LayerInbox::Get().Count(AUD_LYAER_E_MSG_EVENT));
    });
}

TEST(AudLayerTable, KindFiveBeforeStartUpSendsNothing)
{
    ExpectChildPasses([] {
        audtest::ServerTasks tasks;
        AudSetServerInitStatus(0);
        const u32 session = static_cast<u32>(ConnectAndWait().head.sdwParam1);
        ASSERT_EQ(0u, Subscribe(session, EVENT_AUD_SER_START, 1));
        Roundtrip();
        EXPECT_EQ(0u, LayerInbox::Get().Count(AUD_LYAER_E_MSG_EVENT));
        EXPECT_EQ(1u, AudmGetEventManage()->nodes[0].subEvent[EVENT_AUD_SER_START]);
    });
}

TEST(AudLayerTable, UnreachableLayerGoesOfflineOnTheSixthFailedHeartbeatAndComesBackWithItsSession)
{
    ExpectChildPasses([] {
        audtest::ServerTasks tasks;
        const u32 session = static_cast<u32>(ConnectAndWait().head.sdwParam1);
        ASSERT_EQ(0u, Tick());
        LayerGot beat{};
        ASSERT_TRUE(LayerInbox::Get().WaitNth(AUD_LYAER_E_MSG_HEARTBEAT, 1, &beat));
        EXPECT_EQ(session, beat.head.sdwParam1);
        Roundtrip();  // the tick's pass is over, not only its heartbeat sent

        AudLayerEventManage *m = AudmGetEventManage();
        // The layer's process has gone. The passes run here while the control
        // task is idle (every message before was taken), as its timer tick would.
        tasks.StopLayer();
        for (int i = 0; i < 5; i++) {
            AudmCtrlProLayerTimer(nullptr);
        }
        tasks.StartLayer();
        Roundtrip();
        EXPECT_EQ(5u, m->nodes[0].sndFailCnt);
        EXPECT_EQ(1u, m->nodes[0].inUse);

        tasks.StopLayer();
        AudmCtrlProLayerTimer(nullptr);
        tasks.StartLayer();
        Roundtrip();
        EXPECT_EQ(0u, m->nodes[0].inUse);
        EXPECT_EQ(session, m->nodes[0].index);

        // offline: no heartbeats and no events for it any more
        ASSERT_EQ(0u, Subscribe(session, 2, 1));
        const char payload[] = "x";
        AudioNotifyEvent(2, payload, sizeof(payload));
        const size_t beats = LayerInbox::Get().Count(AUD_LYAER_E_MSG_HEARTBEAT);
        ASSERT_EQ(0u, Tick());
        LayerGot probeBeat{};
        ASSERT_TRUE(LayerInbox::Get().WaitNth(AUD_LYAER_E_MSG_HEARTBEAT, beats + 1, &probeBeat));
        EXPECT_NE(session, probeBeat.head.sdwParam1);
        Roundtrip();
        EXPECT_EQ(beats + 1, LayerInbox::Get().Count(AUD_LYAER_E_MSG_HEARTBEAT));
        EXPECT_EQ(0u, LayerInbox::Get().Count(AUD_LYAER_E_MSG_EVENT));

        // the restarted layer under the same CPU id and name: its old session
        EXPECT_EQ(session, ConnectAndWait().head.sdwParam1);
        EXPECT_EQ(1u, m->nodes[0].inUse);
        EXPECT_EQ(0u, m->nodes[0].sndFailCnt);
    });
}

TEST(AudLayerTable, WhoIsMasterIsAnsweredWithTheServersCpu)
{
    ExpectChildPasses([] {
        audtest::ServerTasks tasks;
        struct {
            u32 cpuId;
            char procName[16];
        } req{};
        (void)strcpy_s(req.procName, sizeof(req.procName), AUD_SERVER_PROC_NAME);
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_AUDLAYER, MSG_LAYER_WHOIS_MASTER, 0, 0, &req, sizeof(req)));
        LayerGot master{};
        ASSERT_TRUE(LayerInbox::Get().WaitNth(AUD_LYAER_E_MSG_IAMMASTER, 1, &master));
        EXPECT_EQ(std::string(20, '\0'), master.data);
        // a short request is refused and gets no answer
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_AUDLAYER, MSG_LAYER_WHOIS_MASTER, 0, 0, &req, 8));
        Roundtrip();
        EXPECT_EQ(1u, LayerInbox::Get().Count(AUD_LYAER_E_MSG_IAMMASTER));
    });
}

}  // namespace
