// VLCM and VRMS booted with the real switch: local packets to the switch's
// network side through the ready rings, the send timer across conferences,
// local and remote loops, and bad packets.
#include <gtest/gtest.h>

#include <cstring>

#include "adapter_booted.h"
#include "jvqv_main_ctrl.h"
#include "jvqv_stmproc.h"
#include "nuvi_testing_services.h"
#include "swhv.h"

namespace {

using adtest::Booted;
using adtest::Bytes;
using adtest::InUse;
using adtest::Of;
using adtest::Rtp;
using adtest::WaitCount;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;

u16 SeqOf(const Bytes &p) { return static_cast<u16>(p[2] << 8 | p[3]); }

JVQV_LC_TRANS_INFO_S Lc(u32 port)
{
    JVQV_LC_TRANS_INFO_S r{};
    EXPECT_EQ(0u, JvqvGetLcTransInfo(port, &r));
    return r;
}

JVQV_RM_TRANS_INFO_S Rm(u32 index)
{
    JVQV_RM_TRANS_INFO_S r{};
    EXPECT_EQ(0u, JvqvGetRmTransInfo(index, &r));
    return r;
}

// Decoder port `port` decodes on the local CPU only.
void DecodeOnLocalCpu(u32 port)
{
    VIDEO_S_DEC_PORT_INFO *p = JVQV_Dec_GetPortInfoPtr(port);
    ASSERT_NE(nullptr, p);
    p->stDecCpuIdArr.cpuId[0] = JVQV_GetLocalCpuId();
    p->stDecCpuIdArr.actualIndex = 1;
}

TEST(AdapterRouteTest, PacketsQueueWhileTheSwitchHasNoBufferAndLeaveInOrder)
{
    ExpectChildPasses([] {
        Booted b;
        b.RouteStream96();
        JVQV_SetInConfIcon(1);
        ASSERT_EQ(0u, JvqvSendLcStm(0, 96, 96));

        // A packet goes straight through while the ring is empty.
        ASSERT_EQ(0u, b.SendLocal(Rtp(1000, 1188), 0));
        std::vector<Bytes> got;
        ASSERT_TRUE(b.WaitNetwork(got, 1));
        EXPECT_EQ(1200u, got[0].size());  // the trailer stays behind
        EXPECT_EQ(1000, SeqOf(got[0]));
        got.clear();

        // All of stream 96's switch buffers held: 40 packets queue.
        const u32 inUse = InUse(JVQV_RTP_LOCAL_BUF_TYPE);
        b.HoldSwitchBuffers();
        for (u16 i = 0; i < 40; ++i) {
            ASSERT_EQ(0u, b.SendLocal(Rtp(i, 1000, static_cast<u8>(i)), 0));
        }
        ASSERT_TRUE(WaitFor([] { return JvqvGetReadyCount(96) == 40; }));
        EXPECT_EQ(inUse + 40, InUse(JVQV_RTP_LOCAL_BUF_TYPE));  // queued packets keep their engine buffers
        EXPECT_TRUE(b.ReadNetwork().empty());

        // With the drain stopped (a refused packet behind any tick already posted shows VLCM idle),
        // one free switch buffer still does not let a later packet overtake.
        ASSERT_EQ(0u, JVQV_KillStmSend10MSTimer());
        ASSERT_EQ(0u, b.SendLocal(Rtp(0, 100), 12));
        ASSERT_TRUE(WaitFor([&] { return InUse(JVQV_RTP_LOCAL_BUF_TYPE) == inUse + 40; }));
        b.ReleaseSwitchBuffers(1);
        void *late = JVQV_GetBuffer(JVQV_RTP_LOCAL_BUF_TYPE, 1012);
        ASSERT_NE(nullptr, late);
        const Bytes p40 = adtest::WithTrailer(Rtp(40, 1000, 40), 0);
        std::memcpy(late, p40.data(), p40.size());
        EXPECT_EQ(0u, JvqvSendMsgtoSWH(JVQV_STM_PACKET_MSG, 96 << 8 | 96, late, static_cast<u32>(p40.size())));
        EXPECT_EQ(41u, JvqvGetReadyCount(96));
        EXPECT_TRUE(b.ReadNetwork().empty());

        // Released, they leave on the next drain in order.
        b.ReleaseSwitchBuffers();
        ASSERT_EQ(0u, JVQV_Conf_Initial());
        ASSERT_TRUE(b.WaitNetwork(got, 41));
        ASSERT_EQ(41u, got.size());
        for (u16 i = 0; i <= 40; ++i) {
            EXPECT_EQ(i, SeqOf(got[i]));
            EXPECT_EQ(static_cast<u8>(i), got[i][500]);
        }
        EXPECT_TRUE(WaitFor([&] { return InUse(JVQV_RTP_LOCAL_BUF_TYPE) == inUse; }));
        EXPECT_EQ(0u, JvqvGetReadyCount(96));
        EXPECT_EQ(41u, Lc(0).ulSendToSwh);  // packet 40 went in behind VLCM
    });
}

TEST(AdapterRouteTest, AFullRingDropsTheNextPacketAndReturnsItsBuffer)
{
    ExpectChildPasses([] {
        Booted b;
        b.RouteStream96();
        JVQV_SetInConfIcon(1);
        b.HoldSwitchBuffers();
        // Nothing waits yet, so no send timer runs; the first queued packet brings it.
        EXPECT_EQ(0u, JvqvGetStmSendTimerId());
        u32 index = 0;
        ASSERT_EQ(1u, JvqvGetIndexOfVid2SwhListbyChnNo(96, &index));
        const u32 base = InUse(JVQV_RTP_LOCAL_BUF_TYPE);
        const Bytes pkt = adtest::WithTrailer(Rtp(7, 200), 0);
        auto put = [&] {
            void *buf = JVQV_GetBuffer(JVQV_RTP_LOCAL_BUF_TYPE, static_cast<u32>(pkt.size()));
            EXPECT_NE(nullptr, buf);
            std::memcpy(buf, pkt.data(), pkt.size());
            return JvqvSendMsgtoSWH(JVQV_STM_PACKET_MSG, 96 << 8 | 96, buf, static_cast<u32>(pkt.size()));
        };
        for (u32 i = 0; i < JVQV_LOCAL_READY_BUFF_LEN; ++i) {
            ASSERT_EQ(0u, put()) << i;
        }
        EXPECT_EQ(1u, JVQV_IsLocalReadyStmFull(96));
        EXPECT_EQ(0u, JvqvGetReadyDropCount(index));
        EXPECT_EQ(1u, put());
        EXPECT_EQ(1u, JvqvGetReadyDropCount(index));
        EXPECT_EQ(base + JVQV_LOCAL_READY_BUFF_LEN, InUse(JVQV_RTP_LOCAL_BUF_TYPE));
        // A packet longer than a type-3 buffer is dropped and counted, not queued.
        // The ring is emptied before the switch takes buffers again: VLCM's drain must find nothing to send.
        JvqvClearLocalOneReadyStmFull(96);
        b.ReleaseSwitchBuffers();
        EXPECT_EQ(base, InUse(JVQV_RTP_LOCAL_BUF_TYPE));
        void *big = JVQV_GetBuffer(JVQV_RTP_LOCAL_BUF_TYPE, 100);
        EXPECT_EQ(1u, JvqvSendMsgtoSWH(JVQV_STM_PACKET_MSG, 96 << 8 | 96, big, 2049));
        EXPECT_EQ(1u, JvqvGetSendToSwhTooLong());
        EXPECT_EQ(0u, JvqvGetReadyCount(96));
        EXPECT_EQ(base, InUse(JVQV_RTP_LOCAL_BUF_TYPE));
        // An unregistered channel returns the buffer.
        void *other = JVQV_GetBuffer(JVQV_RTP_LOCAL_BUF_TYPE, 100);
        EXPECT_EQ(1u, JvqvSendMsgtoSWH(JVQV_STM_PACKET_MSG, 95 << 8 | 1, other, 100));
        EXPECT_EQ(base, InUse(JVQV_RTP_LOCAL_BUF_TYPE));
        EXPECT_TRUE(b.ReadNetwork().empty());
    });
}

TEST(AdapterRouteTest, OutsideAConferenceTheNextTickFlushesQueuedPackets)
{
    ExpectChildPasses([] {
        Booted b;
        b.RouteStream96();
        JVQV_SetInConfIcon(1);
        ASSERT_EQ(0u, JvqvSendLcStm(0, 96, 96));
        const u32 base = InUse(JVQV_RTP_LOCAL_BUF_TYPE);
        b.HoldSwitchBuffers();
        for (u16 i = 0; i < 3; ++i) {
            ASSERT_EQ(0u, b.SendLocal(Rtp(i, 300), 0));
        }
        ASSERT_TRUE(WaitFor([] { return JvqvGetReadyCount(96) == 3; }));
        JVQV_SetInConfIcon(0);
        ASSERT_TRUE(WaitFor([] { return JvqvGetReadyCount(96) == 0; }));
        EXPECT_TRUE(WaitFor([&] { return InUse(JVQV_RTP_LOCAL_BUF_TYPE) == base; }));
        b.ReleaseSwitchBuffers();
        EXPECT_TRUE(b.ReadNetwork().empty());
    });
}

// The send timer runs only while packets wait for a switch buffer: none
// after a conference end or a new start, one with the first packet queued,
// none again once the ring drained.
TEST(AdapterRouteTest, AfterAConferenceEndTheSendTimerRunsWhilePacketsWait)
{
    ExpectChildPasses([] {
        Booted b;
        b.RouteStream96();
        JVQV_Stm_SetEnableIcon(100, 1);
        JVQV_EndConf();  // asks the switch to close every channel
        EXPECT_EQ(0u, JVQV_Stm_IsEnabled(100));
        EXPECT_EQ(0u, JvqvGetStmSendTimerId());
        EXPECT_EQ(1u, JVQV_KillStmSend10MSTimer());  // "invalid timer ID."
        EXPECT_EQ(0u, JvqvConfDeInitial());

        JVQV_McInitConf();
        EXPECT_EQ(0u, JvqvGetStmSendTimerId());
        b.RouteStream96();  // the end closed its channels
        JVQV_SetInConfIcon(1);
        ASSERT_EQ(0u, JvqvSendLcStm(0, 96, 96));
        b.HoldSwitchBuffers();
        for (u16 i = 0; i < 5; ++i) {
            ASSERT_EQ(0u, b.SendLocal(Rtp(i, 500), 0));
        }
        ASSERT_TRUE(WaitFor([] { return JvqvGetReadyCount(96) == 5; }));
        EXPECT_NE(0u, JvqvGetStmSendTimerId());
        b.ReleaseSwitchBuffers();
        std::vector<Bytes> got;
        ASSERT_TRUE(b.WaitNetwork(got, 5));
        for (u16 i = 0; i < 5; ++i) {
            EXPECT_EQ(i, SeqOf(got[i]));
        }
        EXPECT_TRUE(WaitFor([] { return JvqvGetStmSendTimerId() == 0; })) << "the drained ring keeps its timer";
    });
}

TEST(AdapterRouteTest, ALocalLoopFeedsTheDecoderOnlyOrBothAndWinsOverRemotePackets)
{
    ExpectChildPasses([] {
        Booted b;
        b.RouteStream96();
        JVQV_SetInConfIcon(1);
        DecodeOnLocalCpu(5);
        ASSERT_EQ(0u, JvqvSendLcStm(0, 96, 96));
        ASSERT_EQ(0u, JvqvLoopLcStm(0, 0x77, 5, 1));
        ASSERT_EQ(0u, b.SendLocal(Rtp(1, 400, 0x41), 0));
        ASSERT_TRUE(WaitCount("VSPR", JVQV_STMPROC_MSG_RECV_RTP, 1));
        adtest::Got g = Of("VSPR", JVQV_STMPROC_MSG_RECV_RTP)[0];
        EXPECT_EQ(TASKIDX_VRMS, g.head.ulSenderPid);
        EXPECT_EQ(JVQV_RTP_REMOTE_BUF_TYPE, g.bufType);
        ASSERT_EQ(412u + 12u, g.payload.size());
        u32 trailer[3];
        std::memcpy(trailer, g.payload.data() + 412, sizeof(trailer));
        EXPECT_EQ((std::vector<u32>{ 5, 0, 0 }), std::vector<u32>(trailer, trailer + 3));
        EXPECT_EQ(0x41, g.payload[100]);
        EXPECT_EQ(1u, Lc(0).ulLoopSent);
        EXPECT_EQ(1u, Lc(0).ulLoopToDec);
        EXPECT_EQ(0u, Lc(0).ulSendToSwh);  // loop only: not to the switch
        EXPECT_TRUE(b.ReadNetwork().empty());

        // Loop-only off: both.
        ASSERT_EQ(0u, JvqvLoopLcStm(0, 0x77, 5, 0));
        ASSERT_EQ(0u, b.SendLocal(Rtp(2, 400), 0));
        std::vector<Bytes> net;
        ASSERT_TRUE(b.WaitNetwork(net, 1));
        ASSERT_TRUE(WaitCount("VSPR", JVQV_STMPROC_MSG_RECV_RTP, 2));
        EXPECT_EQ(2, SeqOf(net[0]));

        // A remote packet for decoder port 5 is returned: the local loop feeds that port.
        ASSERT_EQ(0u, JvqvSendRmStm(3, 3, 5));
        const u32 rem = InUse(JVQV_RTP_REMOTE_BUF_TYPE);
        ASSERT_EQ(0u, b.Send(TASKIDX_SWHV, TASKIDX_VRMS, VIDEO_H323_PACKET, 3, Rtp(9, 300), JVQV_RTP_REMOTE_BUF_TYPE));
        ASSERT_TRUE(WaitFor([] { return Rm(3).ulRecv == 1; }));
        EXPECT_TRUE(WaitFor([&] { return InUse(JVQV_RTP_REMOTE_BUF_TYPE) == rem; }));
        EXPECT_EQ(2u, Of("VSPR", JVQV_STMPROC_MSG_RECV_RTP).size());

        // With the loop stopped, the remote packet is decoded.
        ASSERT_EQ(0u, JvqvStopLoopLcStm(0));
        ASSERT_EQ(0u, b.Send(TASKIDX_SWHV, TASKIDX_VRMS, VIDEO_H320_PACKET, 3, Rtp(10, 300, 0x52), JVQV_RTP_REMOTE_BUF_TYPE));
        ASSERT_TRUE(WaitCount("VSPR", JVQV_STMPROC_MSG_RECV_RTP, 3));
        g = Of("VSPR", JVQV_STMPROC_MSG_RECV_RTP)[2];
        ASSERT_EQ(312u + 12u, g.payload.size());
        std::memcpy(trailer, g.payload.data() + 312, sizeof(trailer));
        EXPECT_EQ((std::vector<u32>{ 5, 0, 0 }), std::vector<u32>(trailer, trailer + 3));
        EXPECT_EQ(0x52, g.payload[200]);
        EXPECT_EQ(0u, Rm(3).ulLostPkt);  // 9 then 10
    });
}

TEST(AdapterRouteTest, ARemoteLoopSendsThePacketBackAndKeepsTheLocalStreamOff)
{
    ExpectChildPasses([] {
        Booted b;
        b.RouteStream96();
        JVQV_SetInConfIcon(1);
        ASSERT_EQ(0u, JvqvSendLcStm(0, 96, 96));
        ASSERT_EQ(0u, JvqvLoopRmStm(4, 4, 96, 96));
        // A second mode for another source stream is refused.
        EXPECT_EQ(1u, JvqvSendRmStm(4, 6, 2));
        ASSERT_EQ(0u, b.Send(TASKIDX_SWHV, TASKIDX_VRMS, VIDEO_H323_PACKET, 4, Rtp(77, 600, 0x61), JVQV_RTP_REMOTE_BUF_TYPE));
        std::vector<Bytes> net;
        ASSERT_TRUE(b.WaitNetwork(net, 1));
        EXPECT_EQ(612u, net[0].size());
        EXPECT_EQ(77, SeqOf(net[0]));
        EXPECT_EQ(1u, Rm(4).ulLoopSent);
        // The far end gets its own stream back: the local packet of port 0 stays here.
        const u32 base = InUse(JVQV_RTP_LOCAL_BUF_TYPE);
        ASSERT_EQ(0u, b.SendLocal(Rtp(5, 300), 0));
        ASSERT_TRUE(WaitFor([] { return Lc(0).ulRecv == 1; }));
        EXPECT_TRUE(WaitFor([&] { return InUse(JVQV_RTP_LOCAL_BUF_TYPE) == base; }));
        EXPECT_TRUE(b.ReadNetwork().empty());
        EXPECT_EQ(0u, Lc(0).ulSendToSwh);
        ASSERT_EQ(0u, JvqvStopLoopRmStm(4));
        EXPECT_EQ(255u, Rm(4).ulSrcStmNo);
    });
}

TEST(AdapterRouteTest, BadLocalPacketsAreReturnedOnce)
{
    ExpectChildPasses([] {
        Booted b;
        b.RouteStream96();
        JVQV_SetInConfIcon(1);
        const u32 base = InUse(JVQV_RTP_LOCAL_BUF_TYPE);
        struct Case {
            const char *what;
            Bytes payload;
            u32 len;
        } cases[] = {
            { "12 bytes: no room for a packet", Bytes(12, 0), 0 },
            { "longer than a type-3 buffer", adtest::WithTrailer(Rtp(1, 100), 0), 3000 },
            { "encoder port 12", adtest::WithTrailer(Rtp(1, 100), 12), 0 },
            { "a port in neither mode", adtest::WithTrailer(Rtp(1, 100), 3), 0 },
        };
        for (const Case &c : cases) {
            ASSERT_EQ(0u, b.Send(TASKIDX_VSPS, TASKIDX_VLCM, 0x6021, 0, c.payload, JVQV_RTP_LOCAL_BUF_TYPE, c.len)) << c.what;
            EXPECT_TRUE(WaitFor([&] { return InUse(JVQV_RTP_LOCAL_BUF_TYPE) == base; })) << c.what;
        }
        EXPECT_EQ(1u, Lc(3).ulRecv);
        // Remote packets of a stream nobody routes, and too long for the trailer, are returned too.
        const u32 rem = InUse(JVQV_RTP_REMOTE_BUF_TYPE);
        ASSERT_EQ(0u, b.Send(TASKIDX_SWHV, TASKIDX_VRMS, VIDEO_H323_PACKET, 9, Rtp(1, 100), JVQV_RTP_REMOTE_BUF_TYPE));
        ASSERT_EQ(0u, b.Send(TASKIDX_SWHV, TASKIDX_VRMS, VIDEO_H323_PACKET, 9, Rtp(1, 100), JVQV_RTP_REMOTE_BUF_TYPE, 2040));
        ASSERT_EQ(0u, b.Send(TASKIDX_VLCM, TASKIDX_VRMS, VIDEO_LOOP_PACKET, 12, Rtp(1, 100), JVQV_RTP_REMOTE_BUF_TYPE));
        ASSERT_EQ(0u, b.Send(TASKIDX_VLCM, TASKIDX_VRMS, VIDEO_LOOP_PACKET, 2, Rtp(1, 100), JVQV_RTP_REMOTE_BUF_TYPE));
        EXPECT_TRUE(WaitFor([&] { return InUse(JVQV_RTP_REMOTE_BUF_TYPE) == rem; }));
        EXPECT_TRUE(b.ReadNetwork().empty());
        EXPECT_TRUE(Of("VSPR", JVQV_STMPROC_MSG_RECV_RTP).empty());
    });
}

TEST(AdapterRouteTest, ModeFunctionsRefuseBadArgumentsAndKeepIdentityUntilTheLastModeStops)
{
    ExpectChildPasses([] {
        Booted b;
        EXPECT_EQ(1u, JvqvSendLcStm(12, 96, 96));
        EXPECT_EQ(1u, JvqvSendLcStm(0, 255, 96));
        EXPECT_EQ(1u, JvqvLoopLcStm(0, 0, 28, 0));
        EXPECT_EQ(1u, JvqvSendRmStm(28, 1, 1));
        EXPECT_EQ(1u, JvqvLoopRmStm(0, 255, 96, 1));
        EXPECT_EQ(1u, JvqvStopLoopRmStm(255));
        ASSERT_EQ(0u, JvqvSendLcStm(2, 97, 9));
        ASSERT_EQ(0u, JvqvLoopLcStm(2, 0, 4, 0));
        ASSERT_EQ(0u, JvqvStopSendLcStm(2));
        EXPECT_EQ(2u, Lc(2).ulEncPort);  // still in loop mode
        EXPECT_EQ(255u, Lc(2).ulDstChnNo);
        ASSERT_EQ(0u, JvqvStopLoopLcStm(2));
        EXPECT_EQ(12u, Lc(2).ulEncPort);
        ASSERT_EQ(0u, JvqvSendZirAuxDecStm(5, 5, 6, 2));
        EXPECT_EQ(1u, JvqvStopZirAuxDecStm(4));
        EXPECT_EQ(0u, JvqvStopZirAuxDecStm(5));
        // A conference start keeps sending remote records and resets the rest.
        ASSERT_EQ(0u, JvqvSendRmStm(1, 1, 1));
        ASSERT_EQ(0u, JvqvLoopRmStm(2, 2, 96, 2));
        ASSERT_EQ(0u, JvqvInitStmInConf());
        EXPECT_EQ(1u, Rm(1).bSend);
        EXPECT_EQ(0u, Rm(2).bLoop);
        EXPECT_EQ(1u, JVQV_GetRmTransInfoIdxByStmNo(1));
        EXPECT_EQ(28u, JVQV_GetRmTransInfoIdxByStmNo(2));
    });
}

TEST(AdapterRouteTest, SequenceGapsCountTheLatestGapAcrossTheWrap)
{
    const u8 seq65535[4] = { 0x80, 96, 0xFF, 0xFF }, seq0[4] = { 0x80, 96, 0, 0 }, seq10[4] = { 0x80, 96, 0, 10 },
             seq13[4] = { 0x80, 96, 0, 13 };
    ExpectChildPasses([&] {
        Booted b;
        JVQV_CalcSendLostRate(1, seq65535);
        JVQV_CalcSendLostRate(1, seq0);
        EXPECT_EQ(0u, Lc(1).ulLostPkt);
        JVQV_CalcSendLostRate(1, seq10);
        JVQV_CalcSendLostRate(1, seq13);
        EXPECT_EQ(2u, Lc(1).ulLostPkt);
        JVQV_CalcRecvLostRate(1, seq10);  // the first packet computes nothing
        EXPECT_EQ(0u, Rm(1).ulLostPkt);
        JVQV_CalcRecvLostRate(1, seq13);
        EXPECT_EQ(2u, Rm(1).ulLostPkt);
        EXPECT_EQ(nullptr, JVQV_GetStmProcRTPInfo(nullptr, 20));
        u8 buf[13] = {};
        EXPECT_EQ(nullptr, JVQV_GetStmProcRTPInfo(buf, 12));
        EXPECT_EQ(reinterpret_cast<JVQV_STMPROC_RTP_INFO_S *>(buf + 1), JVQV_GetStmProcRTPInfo(buf, 13));
    });
}

}  // namespace
