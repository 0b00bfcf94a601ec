// The instance's entry points: init checks, packet length limits, the
// switches of adaptive mode and the RTCP hand-over of the send role.
#include <gtest/gtest.h>

#include <string.h>

#include <map>

#include "zoveve_test_support.h"

namespace {

// Runs whole instances in the send and receive roles through their exported calls and checks
// return codes, outputs and the bytes of the packets they produce. Each role has a site in the
// test support that stands for its codec, and both share one clock that the tests move by hand.
// Single-role tests feed packets or reports built by the helpers; the FEC3 test joins both roles
// in a loop, with media going one way and reports coming back. An instance must be initialised
// first, and adaptive mode must be on before a receive role delivers ordinary loss reports.
constexpr u32 kSend = 0;
constexpr u32 kRecv = 1;
constexpr u32 kSsrc = 0x51525354u;

// Builds a report whose table holds just lossCount bursts of one packet, 20 ms each. In a block of
// 50, one such loss is 20 per mille and two are 40.
std::vector<u8> App(const char *name, u8 subtype, u16 endSn, u32 lossCount)
{
    ZovEVELossTable t{};
    t.astLoss[0] = {lossCount, lossCount * 20};
    return zovtest::AppReport(name, subtype, t, endSn, 40, kSsrc);
}

class Path : public ::testing::Test {
protected:
    // The sites and the clock live outside the fixture and keep what an earlier test did to them,
    // the count of codec sets included, so each test starts by resetting them.
    void SetUp() override
    {
        zovtest::ResetSite(kSend, "opus", 16000, 30000, 320);
        zovtest::ResetSite(kRecv, "opus", 16000, 0, 0);
        zovtest::SetNow(1000);
    }
};

TEST_F(Path, InitNeedsItsRecord)
{
    // An instance lives in memory supplied by the caller, which must hold JVQ_ZOVEVE_MEM_BYTES and
    // last as long as the instance is used.
    std::vector<u8> mem(JVQ_ZOVEVE_MEM_BYTES);
    ZovEVEInitParam p{};
    p.pfGetCodec = zovtest::GetCodec;
    p.pfSetCodec = zovtest::SetCodec;
    p.pfGetTime = zovtest::Now;
    p.pvMem = mem.data();
    ZovEVEInstance *z = nullptr;
    struct Case {
        const char *name;
        void (*edit)(ZovEVEInitParam &);
        u32 send;
        u32 recv;
    };
    // Both roles need the memory and the clock. The codec callbacks are required by the send role
    // alone, so the last case fails there with 5 and succeeds for the receive role.
    const Case cases[] = {
        {"complete", [](ZovEVEInitParam &) {}, 0, 0},
        {"no memory", [](ZovEVEInitParam &q) { q.pvMem = nullptr; }, 5, 5},
        {"no clock", [](ZovEVEInitParam &q) { q.pfGetTime = nullptr; }, 5, 5},
        {"no codec callbacks", [](ZovEVEInitParam &q) { q.pfGetCodec = nullptr; q.pfSetCodec = nullptr; }, 5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits its own copy, so a pointer cleared by one case doesn't reach the next.
        ZovEVEInitParam q = p;
        c.edit(q);
        EXPECT_EQ(c.send, JVQ_ZovEVE_Send_Init(&z, &q));
        EXPECT_EQ(c.recv, JVQ_ZovEVE_Recv_Init(&z, &q));
    }
    EXPECT_EQ(5u, JVQ_ZovEVE_Send_Init(&z, nullptr));
    // An instance never initialised answers 8.
    std::vector<u8> blank(JVQ_ZOVEVE_MEM_BYTES, 0);
    ZovEVEInstance *u = reinterpret_cast<ZovEVEInstance *>(blank.data());
    std::vector<u8> pkt = zovtest::Rtp(111, 1, 320, kSsrc, 40);
    i32 len = static_cast<i32>(pkt.size());
    u32 consumed = 0, got = 0;
    i32 params[JVQ_ZOVEVE_PARAM_WORDS] = {0};
    EXPECT_EQ(8u, JVQ_ZovEVE_Send_PackRTP(u, pkt.data(), &len, 1));
    EXPECT_EQ(8u, JVQ_ZovEVE_Recv_PutRTP(u, pkt.data(), len, 0, 1, &consumed));
    EXPECT_EQ(8u, JVQ_ZovEVE_Recv_GetRTP(u, pkt.data(), &len, &got));
    EXPECT_EQ(8u, JVQ_ZovEVE_Recv_PutRTCP(u, pkt.data(), len, &consumed));
    EXPECT_EQ(8u, JVQ_ZovEVE_SetParams(u, params));
    EXPECT_EQ(8u, JVQ_ZovEVE_Send_GetRTCP(u, pkt.data(), &len, &got));
}

TEST_F(Path, PacketLengthsAndHeaders)
{
    zovtest::Instance s(zovtest::Role::kSend, kSend);
    ASSERT_EQ(0u, s.initResult());
    struct Case {
        const char *name;
        size_t length;
        void (*edit)(std::vector<u8> &);
        u32 result;
    };
    // A length outside 1..2000 gives 4 before the header matters; a header that doesn't fit the
    // length gives 2. 0x83 announces three CSRCs, so the header needs 24 bytes of the 20. The
    // length word 0x0010 announces 16 words, so 12 + 4 + 64 = 80 bytes are needed of the 40. At 14
    // bytes, the 4-byte extension header itself is cut.
    const Case cases[] = {
        {"2000 bytes", 2000, [](std::vector<u8> &) {}, 0},
        {"2001 bytes", 2001, [](std::vector<u8> &) {}, 4},
        {"0 bytes", 0, [](std::vector<u8> &) {}, 4},
        {"shorter than a header", 11, [](std::vector<u8> &) {}, 2},
        {"version 1", 100, [](std::vector<u8> &p) { p[0] = 0x40; }, 2},
        {"CSRCs past the end", 20, [](std::vector<u8> &p) { p[0] = 0x83; }, 2},
        {"extension past the end", 40, [](std::vector<u8> &p) { p[0] = 0x90; p[14] = 0x00; p[15] = 0x10; }, 2},
        {"extension word cut off", 14, [](std::vector<u8> &p) { p[0] = 0x90; }, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Rtp adds 12 header bytes to the payload, so this gives c.length in total. For the
        // 11-byte and empty cases the resize below cuts into the header.
        std::vector<u8> p = zovtest::Rtp(111, 9, 320, kSsrc, c.length > 12 ? c.length - 12 : 0);
        p.resize(c.length);
        // The edits write to header bytes, which the shortest packets don't have.
        if (p.size() >= 12) {
            c.edit(p);
        }
        // The buffer is larger than the longest case, so the copy of 2001 bytes fits and the
        // refusal comes from the length passed in.
        std::vector<u8> buf(2004, 0);
        memcpy(buf.data(), p.data(), p.size());
        i32 len = static_cast<i32>(c.length);
        EXPECT_EQ(c.result, JVQ_ZovEVE_Send_PackRTP(s.z(), buf.data(), &len, 0));
    }
}

TEST_F(Path, AdaptiveModeOwnsTheRedDepth)
{
    zovtest::Instance s(zovtest::Role::kSend, kSend);
    ASSERT_EQ(0u, s.initResult());
    // The depth is set before adaptive mode is switched on, because afterwards the same call is
    // refused.
    EXPECT_EQ(0u, JVQ_ZovEVE_SetRedDepth(s.z(), 2, 0));
    u32 max = 0, depth = 0;
    ASSERT_EQ(0u, JVQ_ZovEVE_GetRedParams(s.z(), &max, &depth));
    EXPECT_EQ(2u, depth);
    EXPECT_EQ(4u, JVQ_ZovEVE_SetRedDepth(s.z(), 11, 0));
    ASSERT_EQ(0u, s.SetAdaptive(16000));
    // Depth 1 is a legal value, so the 6 comes from adaptive mode and not from the range check,
    // which answers 4 as for 11. The depth of 2 read back below shows that the refused call
    // changed nothing.
    EXPECT_EQ(6u, JVQ_ZovEVE_SetRedDepth(s.z(), 1, 0));
    ASSERT_EQ(0u, JVQ_ZovEVE_GetRedParams(s.z(), &max, &depth));
    EXPECT_EQ(2u, depth);
    // An RTP payload type has 7 bits, so 127 is the highest and 128 is out of range.
    EXPECT_EQ(4u, JVQ_ZovEVE_SetRedPt(s.z(), 128));
    EXPECT_EQ(4u, JVQ_ZovEVE_SetRedMode(s.z(), 2));
    i32 bad[JVQ_ZOVEVE_PARAM_WORDS] = {2};
    EXPECT_EQ(4u, JVQ_ZovEVE_SetParams(s.z(), bad));
    i32 fixed[JVQ_ZOVEVE_PARAM_WORDS] = {0, 0, 0, 0, 0, 0, 4};
    EXPECT_EQ(4u, JVQ_ZovEVE_SetParams(s.z(), fixed));
}

TEST_F(Path, TheSendRoleTakesOnlyValidAppReports)
{
    zovtest::Instance s(zovtest::Role::kSend, kSend);
    ASSERT_EQ(0u, s.initResult());
    ASSERT_EQ(0u, s.SetAdaptive(16000));
    u32 consumed = 9;
    // The status counts every RTCP packet, those not taken and the loss
    // rate (per mille) of the last report taken.
    struct Case {
        const char *name;
        std::vector<u8> report;
        u32 consumed;
        u32 version;
        u32 rejected;
        u32 lossRate;
    };
    std::vector<u8> sr = App("S", 26, 49, 0);
    // Byte 1 of an RTCP packet is its type. Changing it to 200 leaves an otherwise valid report,
    // so the type alone causes the rejection.
    sr[1] = 200;  // a sender report
    // The rows build on each other: the rejected count climbs to 3 and then stays, and the version
    // stays at 26 until a report is taken, when it becomes that report's subtype. Moving a row
    // changes the numbers expected after it.
    const Case cases[] = {
        {"a sender report", sr, 0, 26, 1, 0},
        {"subtype 25", App("S", 25, 49, 0), 0, 26, 2, 0},
        {"name X", App("X", 26, 49, 0), 0, 26, 3, 0},
        {"long report of a version-31 peer", App("L", 31, 49, 1), 1, 31, 3, 20},
        {"short report of a version-27 peer", App("S", 27, 99, 2), 1, 27, 3, 40},
    };
    u32 received = 0;
    u32 status[JVQ_ZOVEVE_ENC_STATUS_WORDS];
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Remembers how often the codec has been set, so that a report which must not trigger
        // network control can be told from one that may.
        const u32 sets = zovtest::SiteOf(kSend).sets;
        const u32 r = JVQ_ZovEVE_Recv_PutRTCP(s.z(), c.report.data(), static_cast<i32>(c.report.size()), &consumed);
        EXPECT_EQ(c.consumed, consumed);
        ASSERT_EQ(0u, JVQ_ZovEVE_GetEncStatus(s.z(), status));
        EXPECT_EQ(c.version, status[10]);
        EXPECT_EQ(++received, status[6]);
        EXPECT_EQ(c.rejected, status[7]);
        EXPECT_EQ(c.lossRate, status[8]);
        // Byte 8 is the first letter of the APP name, after the 4-byte header and the SSRC. For a
        // short report that is taken, neither the result nor the codec sets are checked here.
        if (c.consumed == 0 || c.report[8] == 'L') {
            EXPECT_EQ(0u, r);
            EXPECT_EQ(sets, zovtest::SiteOf(kSend).sets);  // no network control
        }
    }
    EXPECT_EQ(4u, JVQ_ZovEVE_Recv_PutRTCP(s.z(), sr.data(), 0, &consumed));
    // 2001 is more than sr really holds, so the length has to be refused before any byte is read.
    EXPECT_EQ(4u, JVQ_ZovEVE_Recv_PutRTCP(s.z(), sr.data(), 2001, &consumed));
    EXPECT_EQ(5u, JVQ_ZovEVE_Recv_PutRTCP(s.z(), nullptr, 16, &consumed));
    ASSERT_EQ(0u, JVQ_ZovEVE_GetEncStatus(s.z(), status));
    EXPECT_EQ(received, status[6]) << "refused lengths are not received packets";
    // The peer's version 27 limits the depth to 3 whatever the parameters say.
    i32 params[JVQ_ZOVEVE_PARAM_WORDS];
    ASSERT_EQ(0u, JVQ_ZovEVE_GetParams(s.z(), params));
    EXPECT_EQ(3, params[ZOVEVE_PARAM_MAX_RED_DEPTH]);
}

TEST_F(Path, NoReportBeforeTheFirstBlockEnds)
{
    zovtest::Instance r(zovtest::Role::kRecv, kRecv);
    ASSERT_EQ(0u, r.initResult());
    u8 buf[2000];
    i32 len = 5;
    u32 flag = 9;
    EXPECT_EQ(7u, JVQ_ZovEVE_Send_GetRTCP(r.z(), buf, &len, &flag));  // feedback off
    EXPECT_EQ(0, len);
    ASSERT_EQ(0u, r.SetAdaptive(16000));
    // Packets 10 to 48 all come before the first counted block, which starts at 50, so there is
    // nothing to report even though adaptive mode is on.
    for (u16 sn = 10; sn < 49; sn++) {
        const std::vector<u8> p = zovtest::Rtp(111, sn, sn * 320u, kSsrc, 40);
        u32 consumed = 0;
        ASSERT_EQ(0u, JVQ_ZovEVE_Recv_PutRTP(r.z(), p.data(), static_cast<i32>(p.size()), sn * 20u, 1, &consumed));
        EXPECT_EQ(1u, consumed);
    }
    // len is made non-zero again to show that the call clears it when it has no report.
    len = 5;
    EXPECT_EQ(7u, JVQ_ZovEVE_Send_GetRTCP(r.z(), buf, &len, &flag));
    EXPECT_EQ(0, len);
    // Going up to 100 matters: the block 50..99 is closed by the first packet after it.
    for (u16 sn = 49; sn <= 100; sn++) {
        const std::vector<u8> p = zovtest::Rtp(111, sn, sn * 320u, kSsrc, 40);
        u32 consumed = 0;
        ASSERT_EQ(0u, JVQ_ZovEVE_Recv_PutRTP(r.z(), p.data(), static_cast<i32>(p.size()), sn * 20u, 1, &consumed));
    }
    ASSERT_EQ(0u, JVQ_ZovEVE_Send_GetRTCP(r.z(), buf, &len, &flag));
    // The 12 bytes of APP header, SSRC and name are followed by 8 bytes for the two items.
    EXPECT_EQ(20, len);  // one run of 50 and the end item
    EXPECT_EQ(1u, flag);
    // The report carries the SSRC of the media stream that was received.
    EXPECT_EQ(kSsrc, zovtest::Be32(buf + 4));
    EXPECT_EQ('S', buf[8]);
}

}  // namespace

namespace {

// FEC3 instead of redundant audio: the FR packets of the send role carry
// the stream to the receive role, which hands the media packets back out
// and reports in APP framing with subtype 0; the send role gives every
// RTCP packet to the FEC3 rate control.
TEST_F(Path, Fec3InsteadOfRedundantAudio)
{
    zovtest::Instance s(zovtest::Role::kSend, kSend, 1);
    zovtest::Instance r(zovtest::Role::kRecv, kRecv, 1);
    ASSERT_EQ(0u, s.initResult());
    ASSERT_EQ(0u, r.initResult());
    // The encoder is in use in the send role only, even though both instances were created with
    // the FEC3 switch on. The handles are created separately, before any packet flows.
    ASSERT_EQ(1u, JVQ_ZovEVE_GetFec3EncodeIsUsed(s.z()));
    ASSERT_EQ(0u, JVQ_ZovEVE_GetFec3EncodeIsUsed(r.z()));
    ASSERT_EQ(0u, JVQ_ZovEVE_CreateFec3EncodeHandle(s.z()));
    ASSERT_EQ(0u, JVQ_ZovEVE_CreateFec3DecodeHandle(r.z()));
    ASSERT_EQ(0u, r.SetAdaptive(16000));
    std::map<u16, std::vector<u8>> sent;
    std::map<u16, std::vector<u8>> got;
    std::vector<Fec3FrPacket> frs(32);
    u32 frCount = 0;
    u8 pt = 0;
    for (u16 i = 0; i < 300; i++) {
        zovtest::SetNow(1000 + i * 20u);
        const u16 sn = static_cast<u16>(500 + i);
        // The payload length cycles from 40 to 99 bytes, so a packet handed out with the wrong
        // length fails the comparison at the end.
        const std::vector<u8> m = zovtest::Rtp(111, sn, i * 320u, kSsrc, 40 + i % 60);
        sent[sn] = m;
        ASSERT_EQ(0u, JVQ_FEC3_Send_PackRTP(s.z(), m.data(), static_cast<i32>(m.size())));
        const i32 n = JVQ_ZovEVE_GetFec3EncodeOutToSend(s.z(), frs.data(), 32);
        for (i32 k = 0; k < n; k++) {
            pt = frs[k].aucData[1] & 0x7F;
            // Every ninth FR packet is dropped, counted across the whole run. Its payload type is
            // noted first, so pt is set by lost packets too.
            if (++frCount % 9 == 0) {
                continue;  // lost on the way
            }
            u32 consumed = 0;
            ASSERT_EQ(0u, JVQ_ZovEVE_Recv_PutRTP(r.z(), frs[k].aucData, frs[k].iLength, zovtest::Now(), 1, &consumed));
        }
        // One FR packet can release several media packets or none, so the output is drained until
        // have is 0. Storing by sequence number keeps one copy if a number comes out twice.
        for (;;) {
            u8 out[JVQ_ZOVEVE_MAX_PKT];
            i32 len = 0;
            u32 have = 0;
            ASSERT_EQ(0u, JVQ_ZovEVE_Recv_GetRTP(r.z(), out, &len, &have));
            if (have == 0) {
                break;
            }
            const std::vector<u8> p(out, out + len);
            got[zovtest::Sn(p)] = p;
        }
        u8 rep[JVQ_ZOVEVE_MAX_PKT];
        i32 repLen = 0;
        u32 flag = 7;
        // A report is available on every pass here, without waiting for a block of 50 to close as
        // the ordinary loss report does.
        ASSERT_EQ(0u, JVQ_ZovEVE_Send_GetRTCP(r.z(), rep, &repLen, &flag));
        ASSERT_GE(repLen, 12);
        EXPECT_EQ(7u, flag);  // not written in FEC3 mode
        EXPECT_EQ(0x80, rep[0]);  // subtype 0
        EXPECT_EQ(204, rep[1]);
        EXPECT_EQ(0u, zovtest::Be32(rep + 8));
        // A report is either the bare 12 bytes or has 16 more after them.
        EXPECT_TRUE(repLen == 12 || repLen == 28) << repLen;
        u32 consumed = 9;
        ASSERT_EQ(0u, JVQ_ZovEVE_Recv_PutRTCP(s.z(), rep, repLen, &consumed));
    }
    EXPECT_EQ(127, pt);  // stamped with the RED payload type
    // More than 240 of the 300 media packets must come out, which leaves room for the dropped FR
    // packets.
    EXPECT_GT(got.size(), sent.size() * 8 / 10);
    // Media packets taken out of FR packets keep the FR packet's payload
    // type; everything else is the original.
    for (const auto &g : got) {
        ASSERT_EQ(1u, sent.count(g.first)) << g.first;
        std::vector<u8> expect = sent[g.first];
        // Byte 1 holds the payload type and the marker bit. It is copied from the received packet
        // so that the full comparison covers the remaining bytes; the type itself is checked
        // separately.
        expect[1] = g.second.size() > 1 ? g.second[1] : 0;
        EXPECT_EQ(127, expect[1] & 0x7F);
        EXPECT_EQ(expect, g.second) << g.first;
    }
    // A short report of a ZovEVE peer is not read as one.
    const std::vector<u8> app = App("S", 31, 49, 1);
    u32 consumed = 9;
    ASSERT_EQ(0u, JVQ_ZovEVE_Recv_PutRTCP(s.z(), app.data(), static_cast<i32>(app.size()), &consumed));
    EXPECT_EQ(0u, consumed);
    u32 status[JVQ_ZOVEVE_ENC_STATUS_WORDS];
    ASSERT_EQ(0u, JVQ_ZovEVE_GetEncStatus(s.z(), status));
    // The version is still 26, not the 31 of the report, so the APP packet left no trace in the
    // peer's version.
    EXPECT_EQ(26u, status[10]);
    EXPECT_EQ(0u, JVQ_ZovEVE_ResetFec3DecodeHandle(r.z()));
    EXPECT_EQ(0u, JVQ_ZovEVE_DeleteFec3EncodeHandle(s.z()));
    EXPECT_EQ(0u, JVQ_ZovEVE_DeleteFec3DecodeHandle(r.z()));
    // The handle is already gone, so a second delete answers 5. The reset above must come before
    // the delete for the same reason.
    EXPECT_EQ(5u, JVQ_ZovEVE_DeleteFec3DecodeHandle(r.z()));
}

}  // namespace

namespace {

// The armed total delay rides in the next packed packet as a header
// extension after the CSRCs, once.
TEST_F(Path, TotalDelayGoesOutOnce)
{
    zovtest::Instance s(zovtest::Role::kSend, kSend);
    ASSERT_EQ(0u, s.initResult());
    ASSERT_EQ(0u, s.SetAdaptive(16000));
    // Packs one 62-byte packet in place. The buffer is enlarged first because packing can add
    // bytes, then cut to the length returned, so the checks can use p.size().
    auto pack = [&](u16 sn, std::vector<u8> *out) {
        std::vector<u8> p = zovtest::Rtp(111, sn, sn * 320u, kSsrc, 50);
        const size_t n = p.size();
        p.resize(JVQ_ZOVEVE_MAX_PKT);
        i32 len = static_cast<i32>(n);
        const u32 r = JVQ_ZovEVE_Send_PackRTP(s.z(), p.data(), &len, 1);
        p.resize(static_cast<size_t>(len));
        *out = p;
        return r;
    };
    std::vector<u8> p;
    u16 sn = 100;
    // Until there is enough history, packing answers 6. The check on sn ends the loop with a
    // failure if that never changes.
    while (pack(sn++, &p) == 6) {  // the history fills first
        ASSERT_LT(sn, 120);
    }
    // 12 bytes of header, 1 byte of RED primary header and 50 of payload make 63. The extension
    // adds 4, giving 67 below.
    ASSERT_EQ(63u, p.size());  // RED with the primary header only
    ASSERT_EQ(0u, JVQ_ZovEVE_SetTotalDelay(s.z(), 300));
    ASSERT_EQ(0u, pack(sn++, &p));
    ASSERT_EQ(67u, p.size());
    EXPECT_EQ(0x90, p[0]);
    EXPECT_EQ(127, p[1]);
    // 300 is 0x012C, high byte first, followed by a length of 0 words. It starts at byte 12
    // because these packets have no CSRCs.
    const u8 ext[4] = {0x01, 0x2C, 0, 0};
    EXPECT_EQ(0, memcmp(p.data() + 12, ext, 4));
    ASSERT_EQ(0u, pack(sn++, &p));
    EXPECT_EQ(63u, p.size());
    EXPECT_EQ(0x80, p[0]);
    // A blocking time of 0 is nothing; one of 30 ms is judged and kept.
    EXPECT_EQ(0u, JVQ_ZovEVE_Send_PutDelay(s.z(), 0));
    EXPECT_EQ(0u, JVQ_ZovEVE_Send_PutDelay(s.z(), 30));
    ZovEVERunParams run;
    ASSERT_EQ(0u, JVQ_ZovEVE_GetRunParams(s.z(), &run));
    EXPECT_EQ(kSsrc, run.uiSentSsrc);
    // sn was advanced after the last call to pack, so the packet sent last is sn - 1.
    EXPECT_EQ(static_cast<u16>(sn - 1), run.usLastSentSn);
}

}  // namespace
