// The forwarding path between sites: the I-frame tests on exact-size
// packets, the gate and the FEC choice of each destination, and the last
// step into a destination's shared queue (os/queue) with its pending list,
// over routes added as main control adds them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "swhv_test_support.h"

namespace {

using Bytes = std::vector<u8>;
using swtest::ShmQueue;

// An RTP header (sequence number seq, no CSRC) followed by the payload.
Bytes Rtp(const Bytes &payload, u16 seq = 0, u8 cc = 0)
{
    Bytes p = { static_cast<u8>(0x80 | cc), 96, static_cast<u8>(seq >> 8), static_cast<u8>(seq), 0, 0, 0, 1, 0, 0, 0, 0 };
    p.resize(12 + 4u * cc);
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

TEST(SwhvIFrameTest, EachProtocolsTestReadsOnlyInsideThePacket)
{
    struct Case {
        const char *name;
        Bytes pkt;
        u32 vidPT, h263Plus, want;
    };
    const Bytes pps = { 0x00, 0x02, 0x68, 0xCE };
    const Bytes sps = { 0x00, 0x03, 0x67, 0x42, 0x00 };
    Bytes stapPpsSps = { 0x78 };
    stapPpsSps.insert(stapPpsSps.end(), pps.begin(), pps.end());
    stapPpsSps.insert(stapPpsSps.end(), sps.begin(), sps.end());
    Bytes stapPpsOnly = { 0x78 };
    stapPpsOnly.insert(stapPpsOnly.end(), pps.begin(), pps.end());
    const Case cases[] = {
        { "protocol 0 takes any packet", Rtp({ 0x41 }), 0, 0, 1 },
        { "protocol 4 takes none", Rtp({ 0x67 }), 4, 0, 0 },
        { "H.264 SPS", Rtp({ 0x67, 0x42 }), 2, 0, 1 },
        { "H.264 P slice", Rtp({ 0x41, 0x9A }), 2, 0, 0 },
        { "H.264 STAP-A PPS then SPS", Rtp(stapPpsSps), 2, 0, 1 },
        { "H.264 STAP-A PPS only", Rtp(stapPpsOnly), 2, 0, 0 },
        { "H.264 STAP-A unit size past the end", Rtp({ 0x78, 0x00, 0x40, 0x67, 0x42 }), 2, 0, 0 },
        { "H.264 STAP-A second size past the end, its SPS byte inside",
          Rtp({ 0x78, 0x00, 0x02, 0x68, 0xCE, 0x00, 0x10, 0x67, 0x42 }), 2, 0, 0 },
        { "H.264 STAP-A unit of size 0", Rtp({ 0x78, 0x00, 0x00, 0x00, 0x03, 0x67, 0x42, 0x00 }), 2, 0, 0 },
        { "H.264 STAP-A cut in a size field", Rtp({ 0x78, 0x00 }), 2, 0, 0 },
        { "H.264 FU-A of an IDR slice", Rtp({ 0x7C, 0x85, 0x88 }), 2, 0, 0 },
        { "H.264 FU-A of an SPS", Rtp({ 0x7C, 0x87, 0x42 }), 2, 0, 1 },
        { "H.264 FU-A without its header", Rtp({ 0x7C }), 2, 0, 0 },
        { "H.264 PACSI with the IDR flag", Rtp({ 0x7E, 0x40, 0x00, 0x00 }), 2, 0, 1 },
        { "H.264 PACSI without it", Rtp({ 0x7E, 0x00, 0x00, 0x00 }), 2, 0, 0 },
        { "H.264 header only", Rtp({}), 2, 0, 0 },
        { "H.264 CSRC list past the end", Bytes{ 0x8F, 96, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x67 }, 2, 0, 0 },
        { "H.264 SPS after two CSRCs", Rtp({ 0x67 }, 0, 2), 2, 0, 1 },
        { "H.265 VPS", Rtp({ 0x40, 0x01, 0x0C }), 3, 0, 1 },
        { "H.265 slice", Rtp({ 0x02, 0x01, 0xD0 }), 3, 0, 0 },
        { "H.265 aggregation, first unit SPS", Rtp({ 0x60, 0x01, 0x00, 0x03, 0x42, 0x01, 0x01 }), 3, 0, 0 },
        { "H.265 aggregation, first unit VPS", Rtp({ 0x60, 0x01, 0x00, 0x03, 0x40, 0x01, 0x0C }), 3, 0, 1 },
        { "H.265 aggregation cut before its first unit", Rtp({ 0x60, 0x01, 0x00, 0x03 }), 3, 0, 0 },
        { "H.263 mode A, I bit 0", Rtp({ 0x00, 0x00, 0x00, 0x00 }), 1, 0, 1 },
        { "H.263 mode A, I bit 1", Rtp({ 0x00, 0x10, 0x00, 0x00 }), 1, 0, 0 },
        { "H.263 mode B, I bit 0", Rtp({ 0x80, 0x00, 0x00, 0x00, 0x00, 0, 0, 0 }), 1, 0, 1 },
        { "H.263 mode B, I bit 1", Rtp({ 0x80, 0x00, 0x00, 0x00, 0x80, 0, 0, 0 }), 1, 0, 0 },
        { "H.263 mode B cut before its I bit", Rtp({ 0x80, 0x00, 0x00 }), 1, 0, 0 },
        { "H.263 mode C", Rtp({ 0xC0 }), 1, 0, 1 },
        { "H.263 for a destination of variant 1", Rtp({ 0x00, 0x10 }), 1, 1, 1 },
        { "H.263 header only", Rtp({}), 1, 0, 0 },
        { "2049 bytes", Rtp(Bytes(2049 - 12, 0x67)), 2, 0, 0 },
        { "2048 bytes", Rtp(Bytes(2048 - 12, 0x67)), 2, 0, 1 },
    };
    for (const Case &c : cases) {
        ASSERT_FALSE(c.pkt.empty()) << c.name;
        // A copy of exactly the packet's size, so a read past it is caught.
        std::vector<u8> exact(c.pkt);
        exact.shrink_to_fit();
        EXPECT_EQ(c.want, SWHV_IsPacketIFrame(exact.data(), static_cast<u32>(exact.size()), c.vidPT, c.h263Plus))
            << c.name;
    }
    u8 one = 0x67;
    EXPECT_EQ(0u, SWHV_IsPacketIFrame(&one, 0, 0, 0)) << "length 0 never passes";
    EXPECT_EQ(0u, SWHV_IsPacketIFrame(nullptr, 20, 0, 0));
}

// Channels routed as main control routes them: a remote receive source and
// remote send destinations, each destination on a queue of its own.
class SwhvForwardTest : public ::testing::Test {
protected:
    static constexpr u8 kSrcStrm = 3;
    void SetUp() override
    {
        swtest::InitSwitchOnce();
        ASSERT_EQ(0, swtest::Deal(TASKIDX_VCTL, SWITCH_MSG_DEL_ALL_VIDEO, 0, 0, 0));
        fecFree = SwhGetBufPoolFreeCount(SwhGetSecBufPoolHandle());
        ASSERT_EQ(0, swtest::AddRoute(swtest::Route(1, 0, kSrcStrm, 1280)));
        src = SWHV_GetSwhvChanNoByStrmNo(1, kSrcStrm);
        ASSERT_LT(src, SWHV_REM_CHAN_NUM);
    }
    void TearDown() override
    {
        EXPECT_EQ(0, swtest::Deal(TASKIDX_VCTL, SWITCH_MSG_DEL_ALL_VIDEO, 0, 0, 0));
        EXPECT_EQ(fecFree, SwhGetBufPoolFreeCount(SwhGetSecBufPoolHandle())) << "FEC packet pool";
    }
    // A remote send channel of strm on shm with that protocol, bound to the source.
    SWHV_CHAN_INFO_S *Destination(u8 strm, const ShmQueue &shm, u8 protocol)
    {
        SWHV_ADD_ROUTER r = swtest::Route(1, 1, strm, 16000, shm.id);
        r.ucProtocol = protocol;
        EXPECT_EQ(0, swtest::AddRoute(r));
        SWHV_CHAN_INFO_S *d = SWHV_GetSwhvChanInfoByChanNo(SWHV_GetSwhvChanNoByStrmNo(1, strm));
        if (d != nullptr) {
            d->stSrcChan.udwSrcSwhvChanNo = src;
        }
        return d;
    }
    // One packet released by the source, in a buffer of the FEC packet pool as a decoder hands it over.
    u32 Release(const Bytes &pkt)
    {
        void *b = SwhGetEmptyBufFromBufPool(SwhGetSecBufPoolHandle());
        EXPECT_NE(nullptr, b);
        std::memcpy(b, pkt.data(), pkt.size());
        return SWHV_SendFullRtpBuf4SECR(0x10000 + src, static_cast<u8 *>(b), static_cast<i32>(pkt.size()), 0);
    }
    // The sequence numbers of what the queue's reader finds, each buffer given back.
    static std::vector<u16> Read(const ShmQueue &shm)
    {
        std::vector<u16> seqs;
        OsShmBuffer *got[256] = {};
        const u32 n = static_cast<u32>(OsShmAdvancedReadBulkQueue(shm.id, 0, got, 256));
        for (u32 i = 0; i < n; ++i) {
            seqs.push_back(static_cast<u16>(got[i]->pData[2] << 8 | got[i]->pData[3]));
            (void)OsShmAdvancedMemFreeBuffer(got[i]);
        }
        return seqs;
    }
    u32 src = 0;
    u32 fecFree = 0;
};

// Each destination waits for an I-frame packet of its own protocol; a
// protocol with no test waits out 200 packets of the source.
TEST_F(SwhvForwardTest, ANewDestinationWaitsForAnIFramePacketOfItsProtocol)
{
    struct Case {
        const char *name;
        u8 protocol;
        std::vector<Bytes> payloads;
        std::vector<u16> want;  // indexes that reach the queue
    };
    const Case cases[] = {
        { "protocol 0 takes the first packet", 0, { { 0x41 }, { 0x41 } }, { 0, 1 } },
        { "H.264: an FU-A IDR waits, a STAP-A PPS then SPS opens",
          2,
          { { 0x7C, 0x85, 0x88 }, { 0x78, 0x00, 0x01, 0x68, 0x00, 0x02, 0x67, 0x42 }, { 0x41 } },
          { 1, 2 } },
        { "H.265: a VPS opens", 3, { { 0x02, 0x01 }, { 0x40, 0x01 }, { 0x02, 0x01 } }, { 1, 2 } },
        { "H.263: mode A with the I bit waits", 1, { { 0x00, 0x10, 0, 0 }, { 0x00, 0x00, 0, 0 } }, { 1 } },
    };
    for (const Case &c : cases) {
        ShmQueue shm(16);
        SWHV_CHAN_INFO_S *d = Destination(100, shm, c.protocol);
        ASSERT_NE(nullptr, d) << c.name;
        for (u16 i = 0; i < c.payloads.size(); ++i) {
            EXPECT_EQ(0u, Release(Rtp(c.payloads[i], i))) << c.name;
        }
        EXPECT_EQ(c.want, Read(shm)) << c.name;
        EXPECT_EQ(0, swtest::DelRoute(100, 1, 1)) << c.name;
    }

    // Protocol 4: the wait ends when 200 packets have arrived on the source.
    ShmQueue shm(16);
    SWHV_CHAN_INFO_S *d = Destination(100, shm, 4);
    ASSERT_NE(nullptr, d);
    SWHV_CHAN_INFO_S *s = SWHV_GetSwhvChanInfoByChanNo(src);
    for (u16 i = 0; i < 199; ++i) {
        SWHV_RefreshIFrameCount(s);
        ASSERT_EQ(0u, Release(Rtp({ 0x67 }, i)));
    }
    EXPECT_TRUE(Read(shm).empty());
    SWHV_RefreshIFrameCount(s);
    EXPECT_EQ(200u, d->udwTime);
    ASSERT_EQ(0u, Release(Rtp({ 0x41 }, 199)));
    SWHV_RefreshIFrameCount(s);
    EXPECT_EQ(200u, d->udwTime) << "stays at 200";
    EXPECT_EQ(std::vector<u16>{ 199 }, Read(shm));
}

// With the queue's reader stalled the pending list holds 128 packets and
// drops the next; once the reader is back they leave in order with the
// next packet; deleting the destination gives every held buffer back.
TEST_F(SwhvForwardTest, PendingPacketsWaitForAStalledQueueAndGoBackWithTheChannel)
{
    ShmQueue shm(200);
    SWHV_CHAN_INFO_S *d = Destination(100, shm, 2);
    ASSERT_NE(nullptr, d);
    const u32 dst = SWHV_GetSwhvChanNoByStrmNo(1, 100);
    auto que = [] {
        NuviVideoSwhvQue q{};
        EXPECT_EQ(0u, SwhvGetNuviVideoSwhvQue(100, &q));
        return q;
    };
    Bytes pkt = Rtp(Bytes(1000, 0x41));
    auto send = [&](u16 seq) {
        pkt[2] = static_cast<u8>(seq >> 8);
        pkt[3] = static_cast<u8>(seq);
        return SWHV_SendRTPPacketToRtp(dst, pkt.data(), static_cast<i32>(pkt.size()));
    };
    ASSERT_EQ(0u, send(0));
    EXPECT_EQ(std::vector<u16>{ 0 }, Read(shm));

    ASSERT_EQ(0, OsShmAdvancedActivateQueue(shm.id, 0));
    const u32 drops = g_ulSwhvtest[SWHV_CNT_PEND_FULL];
    for (u16 seq = 1; seq <= 128; ++seq) {
        ASSERT_EQ(0u, send(seq)) << seq;
    }
    EXPECT_EQ(128u, SwhvGetSwhvBufferInfoByChanNo(dst)->udwPendCnt);
    EXPECT_EQ(1u, send(129)) << "the 129th is dropped";
    EXPECT_EQ(drops + 1, g_ulSwhvtest[SWHV_CNT_PEND_FULL]);
    EXPECT_EQ(128u, que().queFreeBuffCnt);

    ASSERT_EQ(0, OsShmAdvancedActivateQueue(shm.id, 1));
    ASSERT_EQ(0u, send(130));
    std::vector<u16> want;
    for (u16 seq = 1; seq <= 128; ++seq) {
        want.push_back(seq);
    }
    want.push_back(130);
    EXPECT_EQ(want, Read(shm));
    EXPECT_EQ(0u, SwhvGetSwhvBufferInfoByChanNo(dst)->udwPendCnt);

    ASSERT_EQ(0, OsShmAdvancedActivateQueue(shm.id, 0));
    for (u16 seq = 131; seq < 141; ++seq) {
        ASSERT_EQ(0u, send(seq));
    }
    EXPECT_EQ(10u, que().queFreeBuffCnt);
    EXPECT_EQ(0, swtest::DelRoute(100, 1, 1));
    EXPECT_EQ(0u, SwhvGetSwhvBufferInfoByChanNo(dst)->udwPendCnt);
    EXPECT_EQ(0u, que().queFreeBuffCnt);
    EXPECT_EQ(200u, shm.FreeCount());
}

// What cannot be sent whole is dropped and counted; bad arguments are
// refused; the send decoder's channel id names its destination.
TEST_F(SwhvForwardTest, PacketsThatDoNotFitAreDroppedNeverCut)
{
    ShmQueue shm(16);
    SWHV_CHAN_INFO_S *d = Destination(100, shm, 2);
    ASSERT_NE(nullptr, d);
    const u32 dst = SWHV_GetSwhvChanNoByStrmNo(1, 100);
    QueueBuffer *probe = SwhvOsAllocQueueBuff(100, false);
    ASSERT_NE(nullptr, probe);
    const u32 room = probe->dataLen;
    ASSERT_EQ(0u, SwhvOsFreeQueueBuff(100, probe));
    Bytes big = Rtp(Bytes(room + 1 - 12, 0x41));
    const u32 longDrops = g_ulSwhvtest[210];
    EXPECT_EQ(1u, SWHV_SendRTPPacketToRtp(dst, big.data(), static_cast<i32>(big.size())));
    EXPECT_EQ(longDrops + 1, g_ulSwhvtest[210]);
    Bytes pkt = Rtp({ 0x41, 0x01 }, 7);
    EXPECT_EQ(1u, SWHV_SendRTPPacketToRtp(dst, nullptr, 10));
    EXPECT_EQ(1u, SWHV_SendRTPPacketToRtp(dst, pkt.data(), -1));
    EXPECT_EQ(1u, SWHV_SendRTPPacketToRtp(SWHV_CHAN_NUM, pkt.data(), static_cast<i32>(pkt.size())));
    EXPECT_TRUE(Read(shm).empty());

    // The send decoder's output: 0x10000 + 57 + channel, the buffer back to the FEC pool either way.
    struct Case {
        u32 chanId, rc;
        std::vector<u16> want;
    };
    for (const Case &c : { Case{ 0x10000 + SWHV_CHAN_NUM + dst, 0, { 7 } }, Case{ 0x10000 + 2 * SWHV_CHAN_NUM, 1, {} },
                           Case{ 0x10000 + 3, 1, {} } }) {
        void *b = SwhGetEmptyBufFromBufPool(SwhGetSecBufPoolHandle());
        ASSERT_NE(nullptr, b);
        std::memcpy(b, pkt.data(), pkt.size());
        EXPECT_EQ(c.rc, SWHV_SendFullRtpBuf4SECD(c.chanId, static_cast<u8 *>(b), static_cast<i32>(pkt.size())))
            << std::hex << c.chanId;
        EXPECT_EQ(c.want, Read(shm)) << std::hex << c.chanId;
        EXPECT_EQ(fecFree, SwhGetBufPoolFreeCount(SwhGetSecBufPoolHandle())) << std::hex << c.chanId;
    }
    // An unknown source: refused, the restore decoder's buffer still back.
    void *b = SwhGetEmptyBufFromBufPool(SwhGetSecBufPoolHandle());
    EXPECT_EQ(1u, SWHV_SendFullRtpBuf4SECR(0x10000 + SWHV_CHAN_NUM, static_cast<u8 *>(b), 20, 0));
    EXPECT_EQ(1u, SWHV_SendRTPPacketToRMSite(src, nullptr, 10, 0, SWHV_H263_VARIANT_NONE));
    EXPECT_EQ(1u, SWHV_SendRTPPacketToRMSite(src, pkt.data(), -1, 0, SWHV_H263_VARIANT_NONE));
}

// A FEC source: a destination with FEC takes its packets as they are; one
// without gets them through its send decoder, which gives back the source
// packets; without a send decoder, or for a packet longer than a FEC
// buffer, nothing is sent.
TEST_F(SwhvForwardTest, AFecSourcesPacketsLoseTheirFecForADestinationWithout)
{
    SWHV_GetSwhvChanInfoByChanNo(src)->udwEcCap = 1;
    const std::vector<Bytes> source = swtest::RsSourcePackets();
    swtest::RsEncoder enc;
    for (const Bytes &p : source) {
        enc.Feed(p);
    }
    ASSERT_EQ(42u, enc.wire.size());
    std::vector<u16> wireSeqs, sourceSeqs;
    for (const Bytes &w : enc.wire) {
        wireSeqs.push_back(static_cast<u16>(w[2] << 8 | w[3]));
    }
    for (const Bytes &p : source) {
        sourceSeqs.push_back(static_cast<u16>(p[2] << 8 | p[3]));
    }
    struct Case {
        const char *name;
        u32 ecCap;
        bool decoder;
        const std::vector<u16> &want;
    };
    const std::vector<u16> none;
    const Case cases[] = {
        { "destination with FEC", 1, true, wireSeqs },
        { "destination without FEC", 0, true, sourceSeqs },
        { "destination without FEC or a send decoder", 0, false, none },
    };
    for (const Case &c : cases) {
        ShmQueue shm(64);
        SWHV_CHAN_INFO_S *d = Destination(100, shm, 2);
        ASSERT_NE(nullptr, d) << c.name;
        ASSERT_NE(nullptr, d->pstSecDecSndHandle) << c.name;
        d->udwEcCap = c.ecCap;
        void *dec = d->pstSecDecSndHandle;
        if (!c.decoder) {
            d->pstSecDecSndHandle = nullptr;
        }
        const u32 noDecoder = g_ulSwhvtest[214];
        for (const Bytes &w : enc.wire) {
            ASSERT_EQ(0u, Release(w)) << c.name;
        }
        EXPECT_EQ(c.want, Read(shm)) << c.name;
        EXPECT_EQ(noDecoder + (c.decoder ? 0 : enc.wire.size()), g_ulSwhvtest[214]) << c.name;
        d->pstSecDecSndHandle = dec;
        EXPECT_EQ(0, swtest::DelRoute(100, 1, 1)) << c.name;
    }

    // A 2049-byte packet for the send decoder: dropped and counted.
    ShmQueue shm(16);
    SWHV_CHAN_INFO_S *d = Destination(100, shm, 0);
    ASSERT_NE(nullptr, d);
    Bytes big = Rtp(Bytes(2049 - 12, 0x41));
    const u32 drops = g_ulSwhvtest[SWHV_CNT_FEC_TOO_LONG];
    SWHV_SendRTPPacket(SWHV_GetSwhvChanInfoByChanNo(src), SWHV_GetSwhvChanNoByStrmNo(1, 100), big.data(),
                       static_cast<i32>(big.size()), SWHV_H263_VARIANT_NONE);
    EXPECT_EQ(drops + 1, g_ulSwhvtest[SWHV_CNT_FEC_TOO_LONG]);
    EXPECT_TRUE(Read(shm).empty());
}

}  // namespace
