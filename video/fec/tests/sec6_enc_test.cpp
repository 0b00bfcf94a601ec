// The Sec6 sender: initial and control records, grouping and numbering on
// the wire, the flushes, check packets and their buffers, and that every
// packet and buffer given to it leaves exactly once (the Sender fixture
// checks that at its end).
#include <gtest/gtest.h>

#include <isa-l/erasure_code.h>

#include <algorithm>
#include <set>

#include "jvqv_ctrl_records.h"
#include "sec6_enc_test_support.h"
#include "sec7_isal_oracle.h"

namespace {

using sec6test::Bytes;
using sec6test::Check;
using sec6test::H264Packet;
using sec6test::ReadCheck;
using sec6test::Sender;

constexpr u8 kSlice = 1;
constexpr u8 kIdr = 5;
constexpr u8 kSps = 7;

u32 BlockLen(const Bytes &p) { return static_cast<u32>(p.size()) - 12 - 4 * (p[0] & 0x0F) + 5; }

Bytes WithoutSeq(Bytes p)
{
    p[2] = p[3] = 0;
    return p;
}

// Checks the wire of an open sender fed `in` from its first packet: the
// data packets leave unchanged but for consecutive numbers, each group's
// check packets follow it with the layout of a Sec6 check packet, group
// numbers count from 1, and each group's data count is `dataPerGroup`;
// the groups in `restarts` begin a new window. Returns the checks of each
// group.
std::vector<std::vector<Check>> ExpectGroups(const std::vector<Bytes> &wire, const std::vector<Bytes> &in,
                                             const std::vector<size_t> &dataPerGroup, u32 checksPerGroup,
                                             const std::set<size_t> &restarts = {}, u32 windowSize = 3)
{
    std::vector<std::vector<Check>> out;
    const auto groups = sec6test::SplitGroups(wire, false);
    EXPECT_EQ(dataPerGroup.size(), groups.size());
    const u16 firstSeq = fectest::Seq(in.at(0));
    for (size_t i = 0; i < wire.size(); ++i) {
        EXPECT_EQ(static_cast<u16>(firstSeq + i), fectest::Seq(wire[i])) << "wire packet " << i;
    }
    size_t next = 0;
    std::vector<u32> largest; // per group, newest last
    for (size_t g = 0; g < groups.size() && g < dataPerGroup.size(); ++g) {
        const auto &grp = groups[g];
        EXPECT_EQ(dataPerGroup[g], grp.data.size()) << "group " << g;
        EXPECT_EQ(checksPerGroup, grp.checks.size()) << "group " << g;
        if (restarts.count(g) != 0) {
            largest.clear();
        }
        const bool fresh = g == 0 || restarts.count(g) != 0;
        u32 big = 0;
        for (size_t d : grp.data) {
            EXPECT_EQ(WithoutSeq(in.at(next)), WithoutSeq(wire[d])) << "data packet " << next;
            big = std::max(big, BlockLen(wire[d]));
            next++;
        }
        largest.push_back(big);
        u32 l = 0;
        for (size_t b = 0; b < windowSize && b < largest.size(); ++b) {
            l = std::max(l, largest[largest.size() - 1 - b]);
        }
        std::vector<Check> checks;
        const Bytes &last = wire[grp.data.back()];
        for (size_t j = 0; j < grp.checks.size(); ++j) {
            Check c;
            if (!ReadCheck(wire[grp.checks[j]], false, &c)) {
                ADD_FAILURE() << "group " << g << " check " << j << " unreadable";
                continue;
            }
            EXPECT_EQ(j, c.checkSeq);
            EXPECT_EQ(checksPerGroup, c.chkNum);
            EXPECT_EQ(grp.data.size(), c.dataCount);
            EXPECT_EQ(static_cast<u16>((1 + g) & 0xFFF), c.groupNo);
            EXPECT_EQ(windowSize, c.windowSize);
            EXPECT_EQ(fresh ? 0u : dataPerGroup[g - 1], c.preData);
            EXPECT_EQ(fresh ? 0u : checksPerGroup, c.preChk);
            EXPECT_EQ(0x01, c.tail67[0]);
            EXPECT_EQ(0x00, c.tail67[1]);
            EXPECT_EQ(0x80, c.stop);
            EXPECT_EQ(l, c.L) << "parity length is the window's longest block";
            EXPECT_EQ(fectest::Ts(last), c.ts);
            EXPECT_FALSE(c.marker);
            EXPECT_EQ(last[0] & 0xF0, c.firstByte);
            EXPECT_EQ(last[1] & 0x7F, c.pt);
            checks.push_back(c);
        }
        out.push_back(checks);
    }
    EXPECT_EQ(in.size(), next) << "every data packet left";
    return out;
}

TEST(Sec6EncInit, RefusesBadInitialRecords)
{
    struct Case {
        const char *name;
        bool null;
        TagSec6EncInitialParam p;
        u32 rc;
    } cases[] = {
        { "null record", true, {}, SEC6_ENC_ERR_INIT_PARAM },
        { "null trace", false, { 0, 3, 1, nullptr }, SEC6_ENC_ERR_INIT_PARAM },
        { "window 0", false, { 0, 0, 1, sec6test::TraceFn }, SEC6_ENC_ERR_INIT_PARAM },
        { "window 6", false, { 0, 6, 1, sec6test::TraceFn }, SEC6_ENC_ERR_INIT_PARAM },
        { "protocol 3", false, { 0, 3, 3, sec6test::TraceFn }, SEC6_ENC_ERR_INIT_PARAM },
        { "H.264 window 3", false, { 0, 3, 1, sec6test::TraceFn }, 0 },
        { "H.265 window 4", false, { 0, 4, 2, sec6test::TraceFn }, 0 },
    };
    for (const Case &c : cases) {
        JvqvSec6EncAdapt enc;
        EXPECT_EQ(c.rc, enc.InitSec6Enc(c.null ? nullptr : &c.p)) << c.name;
        TagJvqvSec6EncStatusParam s{};
        enc.GetSec6Status(&s);
        EXPECT_EQ(c.rc == 0 ? 1u : 0u, s.isInitalFlag) << c.name;
        if (c.rc == 0) {
            TagSec6EncControlParam in{};
            EXPECT_EQ(0u, enc.GetSec6Param(&in));
            EXPECT_EQ(3u, in.refType) << c.name;
            EXPECT_EQ(0u, in.isOpenFlag) << c.name;
        }
        enc.DeleteSec6Enc();
    }
    JvqvSec6EncAdapt enc;
    EXPECT_EQ(1u, enc.SetRtpBufFunc(nullptr, nullptr));
    EXPECT_EQ(1u, enc.GetSec6Param(nullptr));
    EXPECT_EQ(1u, enc.SetSec6Param(nullptr));
    u8 pkt[20] = { 0x80 };
    EXPECT_EQ(1u, enc.DoSec6Enc(pkt, 20, SEC6_FRM_REF_DEFAULT)) << "no callbacks: the packet is not taken";
    EXPECT_EQ(1u, enc.DoSec6Enc(nullptr, 20, SEC6_FRM_REF_DEFAULT));
}

TEST(Sec6EncInit, TwelveChannelSenders)
{
    EXPECT_EQ(12u, sizeof(g_sec6encoders) / sizeof(g_sec6encoders[0]));
    TagSec6EncInitialParam p{ 11, 3, 1, sec6test::TraceFn };
    EXPECT_EQ(0u, g_sec6encoders[11].InitSec6Enc(&p));
    TagJvqvSec6EncStatusParam s{};
    g_sec6encoders[11].GetSec6Status(&s);
    EXPECT_EQ(11u, s.udwChanNo);
    g_sec6encoders[11].DeleteSec6Enc();
    g_sec6encoders[11].GetSec6Status(&s);
    EXPECT_EQ(0u, s.isInitalFlag);
}

// A new InitSec6Enc deletes first: what the sender held still leaves.
TEST(Sec6EncInit, ReinitSendsHeldPackets)
{
    Sender s(0);
    ASSERT_EQ(0u, s.Set(1, 5, 2));
    s.Feed(H264Packet(10, 0, false, kSlice, 300));
    s.Feed(H264Packet(11, 0, false, kSlice, 300));
    EXPECT_TRUE(s.wire.empty());
    TagSec6EncInitialParam p{ 0, 3, 1, sec6test::TraceFn };
    EXPECT_EQ(0u, s.enc->InitSec6Enc(&p));
    ASSERT_EQ(2u, s.wire.size());
    EXPECT_EQ(10, fectest::Seq(s.wire[0]));
    EXPECT_EQ(11, fectest::Seq(s.wire[1]));
    EXPECT_EQ(0u, s.Status().rtpBufPktNum);
}

TEST(Sec6EncControl, RefusesSetsBeyondTheCode)
{
    struct Case {
        const char *name;
        u32 set, dataNum, chkNum, cutLen;
        u32 rc;
    } cases[] = {
        { "25 data packets", 5, 25, 2, 1200, 1 },
        { "25 check packets", 0, 5, 25, 1200, 1 },
        { "cut length 1501", 3, 5, 2, 1501, 1 },
        { "at the limits", 5, 24, 24, 1500, 0 },
    };
    for (const Case &c : cases) {
        Sender s(1);
        TagSec6EncControlParam before{};
        ASSERT_EQ(0u, s.enc->GetSec6Param(&before));
        TagSec6EncControlParam p = sec6test::Control(1, 5, 2);
        p.dataNum[c.set] = c.dataNum;
        p.chkNum[c.set] = c.chkNum;
        p.cutLen[c.set] = c.cutLen;
        EXPECT_EQ(c.rc, s.enc->SetSec6Param(&p)) << c.name;
        TagSec6EncControlParam after{};
        ASSERT_EQ(0u, s.enc->GetSec6Param(&after));
        const TagSec6EncControlParam &want = c.rc == 0 ? p : before;
        EXPECT_EQ(0, memcmp(&want, &after, sizeof(want))) << c.name;
        EXPECT_EQ(c.rc != 0, sec6test::TraceHas("control param is wrong")) << c.name;
    }
}

TEST(Sec6Framing, GroupsOnTheWire)
{
    struct Case {
        const char *name;
        u32 dataNum, chkNum, multiFrm;
        std::vector<size_t> frames; // packets per frame (the last one has the marker)
        std::vector<size_t> groups;
        u32 checks;
    } cases[] = {
        { "five data, two checks", 5, 2, 0, { 10 }, { 5, 5 }, 2 },
        { "odd check count rounds up", 3, 3, 0, { 3 }, { 3 }, 4 },
        { "count ends groups across frames", 4, 2, 0, { 3, 3, 2 }, { 4, 4 }, 2 },
        { "each frame a group", 24, 2, 1, { 3, 1, 2 }, { 3, 1, 2 }, 2 },
        { "two frames a group", 24, 6, 2, { 2, 2, 1, 3 }, { 4, 4 }, 6 },
        { "the count first", 3, 2, 2, { 2, 2, 2 }, { 3, 3 }, 2 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sender s(2);
        ASSERT_EQ(0u, s.initRc);
        ASSERT_EQ(0u, s.Set(1, c.dataNum, c.chkNum, c.multiFrm));
        std::vector<Bytes> in;
        u16 seq = 65530; // numbers wrap inside the run
        for (size_t f = 0; f < c.frames.size(); ++f) {
            for (size_t k = 0; k < c.frames[f]; ++k) {
                in.push_back(H264Packet(seq++, static_cast<u32>(f * 3000 + 90), k + 1 == c.frames[f], kSlice,
                                        200 + 37 * in.size()));
            }
        }
        for (const Bytes &p : in) {
            EXPECT_EQ(0u, s.Feed(p));
        }
        ExpectGroups(s.wire, in, c.groups, c.checks);
        TagJvqvSec6EncStatusParam st = s.Status();
        EXPECT_EQ(c.chkNum & 1, st.isOdd);
        EXPECT_EQ(c.checks, st.chkNum);
        EXPECT_EQ(c.checks, st.lastChkNum);
        EXPECT_EQ(c.groups.back(), st.lastDataNum);
        EXPECT_EQ(c.groups.size(), st.frameCntFor);
    }
}

// Closed, each packet takes the running number: it starts at the first
// packet's own and jumps by the packets missing before the adapter. A
// packet of 12 bytes or fewer, or above 1500, leaves as it is with 1.
TEST(Sec6Framing, ClosedNumbersFollowTheInput)
{
    struct Case {
        const char *name;
        std::vector<std::pair<u16, size_t>> in; // sequence number, length
        std::vector<u16> out;
        std::vector<u32> rc;
    } cases[] = {
        { "in order", { { 100, 50 }, { 101, 50 }, { 102, 50 } }, { 100, 101, 102 }, { 0, 0, 0 } },
        { "two missing", { { 7, 50 }, { 8, 50 }, { 11, 50 }, { 12, 50 } }, { 7, 8, 11, 12 }, { 0, 0, 0, 0 } },
        { "across the wrap", { { 65534, 50 }, { 65535, 50 }, { 1, 50 } }, { 65534, 65535, 1 }, { 0, 0, 0 } },
        { "12 bytes and 1501 bytes", { { 20, 50 }, { 21, 12 }, { 22, 1501 }, { 23, 50 } }, { 20, 21, 22, 25 },
          { 0, 1, 1, 0 } },
    };
    for (const Case &c : cases) {
        Sender s(3);
        for (size_t i = 0; i < c.in.size(); ++i) {
            Bytes p = c.in[i].second >= 13 ? H264Packet(c.in[i].first, 0, true, kSlice, c.in[i].second)
                                           : fectest::Rtp(c.in[i].first, 0, true, {});
            EXPECT_EQ(c.rc[i], s.Feed(p)) << c.name << " packet " << i;
        }
        ASSERT_EQ(c.out.size(), s.wire.size()) << c.name;
        for (size_t i = 0; i < c.out.size(); ++i) {
            EXPECT_EQ(c.out[i], fectest::Seq(s.wire[i])) << c.name << " packet " << i;
        }
    }
}

// Group numbers run 1 ... 4095, 0, 1 and flushes do not restart them.
TEST(Sec6Framing, GroupNumbersWrapAcrossFlushes)
{
    Sender s(4, SEC6_ENC_PROTO_H264, 3, 64);
    ASSERT_EQ(0u, s.Set(1, 1, 2));
    std::vector<u16> groupNos;
    u16 seq = 0;
    size_t seen = 0;
    for (u32 g = 0; g < 4098; ++g) {
        // Every 1000th group starts an IDR after P frames: a flush.
        const bool idr = g % 1000 == 999;
        s.Feed(H264Packet(seq++, g * 3000, true, idr ? kIdr : kSlice, 100));
        for (; seen < s.wire.size(); ++seen) {
            Check c;
            if (ReadCheck(s.wire[seen], false, &c) && c.checkSeq == 0) {
                groupNos.push_back(c.groupNo);
                EXPECT_EQ(idr ? 0 : (g == 0 ? 0 : 1), c.preData) << "group " << g;
            }
        }
    }
    ASSERT_EQ(4098u, groupNos.size());
    for (size_t i = 0; i < groupNos.size(); ++i) {
        EXPECT_EQ((i + 1) & 0xFFF, groupNos[i]) << i;
    }
    EXPECT_GT(g_ulJvqvtest[468], 0u) << "flushes ran";
}

// The first IDR packet after P frames closes the open group with its check
// packets; the IDR packet opens the next group (window restarted).
TEST(Sec6Flush, IdrAfterPFramesClosesTheGroupFirst)
{
    Sender s(5);
    ASSERT_EQ(0u, s.Set(1, 10, 2));
    std::vector<Bytes> in = { H264Packet(1, 0, false, kSlice, 400), H264Packet(2, 0, true, kSlice, 300),
                              H264Packet(3, 3000, true, kSlice, 500) };
    for (const Bytes &p : in) {
        s.Feed(p);
    }
    EXPECT_TRUE(s.wire.empty());
    in.push_back(H264Packet(4, 6000, false, kSps, 30));
    s.Feed(in.back());
    ASSERT_EQ(5u, s.wire.size()) << "three data and two check packets, the SPS held";
    Check c;
    ASSERT_TRUE(ReadCheck(s.wire[3], false, &c));
    EXPECT_EQ(3, c.dataCount);
    EXPECT_EQ(1, c.groupNo);
    EXPECT_EQ(fectest::Ts(in[2]), c.ts);
    EXPECT_EQ(0u, s.Status().frmCnt);
    EXPECT_EQ(1u, s.Status().rtpBufPktNum);
    EXPECT_EQ(1u, s.Status().isPreIdrFrame);
    for (u16 q = 5; q < 14; ++q) {
        in.push_back(H264Packet(q, 6000, q == 13, kIdr, 700));
        s.Feed(in.back());
    }
    auto checks = ExpectGroups(s.wire, in, { 3, 10 }, 2, { 1 });
    ASSERT_EQ(2u, checks.size());
    EXPECT_EQ(0, checks[1][0].preData) << "the window restarted";
    EXPECT_EQ(0, checks[1][0].preChk);
}

// SetSec6Param while a group is open only stages the record: it takes
// effect at the first packet after a group that ends on a frame end.
TEST(Sec6Flush, NewRecordWaitsForAGroupEndingOnAFrameEnd)
{
    Sender s(6);
    ASSERT_EQ(0u, s.Set(1, 4, 2));
    std::vector<Bytes> in;
    u16 seq = 500;
    auto feed = [&](bool marker) {
        in.push_back(H264Packet(seq++, 0, marker, kSlice, 150));
        s.Feed(in.back());
    };
    feed(false);
    feed(false);
    ASSERT_EQ(0u, s.Set(1, 2, 4));
    feed(false);
    feed(false); // group 1 ends by count, no marker: the record waits
    feed(false);
    feed(false);
    feed(false);
    feed(true); // group 2 ends on a frame end
    EXPECT_EQ(4u, s.Status().dataNum);
    feed(false);
    EXPECT_EQ(2u, s.Status().dataNum) << "in force from the next packet";
    feed(true);
    const auto split = sec6test::SplitGroups(s.wire, false);
    ASSERT_EQ(3u, split.size());
    EXPECT_EQ(4u, split[0].data.size());
    EXPECT_EQ(2u, split[0].checks.size());
    EXPECT_EQ(4u, split[1].data.size());
    EXPECT_EQ(2u, split[1].checks.size());
    EXPECT_EQ(2u, split[2].data.size());
    EXPECT_EQ(4u, split[2].checks.size());
}

// A data packet whose trailer does not fit before byte 1500 fails its
// group: DoSec6Enc answers 2 at the group's end, the held packets leave
// unprotected on consecutive numbers, and the next group starts a new
// window with the group number the failed group did not use.
TEST(Sec6Flush, LongPacketFailsItsGroup)
{
    Sender s(7);
    ASSERT_EQ(0u, s.Set(1, 3, 2));
    std::vector<Bytes> in = { H264Packet(40, 0, false, kSlice, 100), H264Packet(41, 0, false, kSlice, 1498),
                              H264Packet(42, 0, true, kSlice, 100) };
    EXPECT_EQ(0u, s.Feed(in[0]));
    EXPECT_EQ(0u, s.Feed(in[1]));
    EXPECT_EQ(SEC6_ENC_STEP_FAILED, s.Feed(in[2]));
    EXPECT_TRUE(sec6test::TraceHas("memcpy_sp fail!") || sec6test::TraceHas("AddDataToBlock fail"));
    ASSERT_EQ(3u, s.wire.size());
    for (u16 q = 43; q < 46; ++q) {
        in.push_back(H264Packet(q, 3000, q == 45, kSlice, 200));
        EXPECT_EQ(0u, s.Feed(in.back()));
    }
    // Six data packets, then the second group's checks.
    const auto split = sec6test::SplitGroups(s.wire, false);
    ASSERT_EQ(1u, split.size());
    EXPECT_EQ(6u, split[0].data.size());
    ASSERT_EQ(2u, split[0].checks.size());
    for (size_t i = 0; i < s.wire.size(); ++i) {
        EXPECT_EQ(static_cast<u16>(40 + i), fectest::Seq(s.wire[i])) << "no false gap after the failure";
    }
    Check c;
    ASSERT_TRUE(ReadCheck(s.wire[split[0].checks[0]], false, &c));
    EXPECT_EQ(3, c.dataCount);
    EXPECT_EQ(1, c.groupNo);
    EXPECT_EQ(0, c.preData);
    EXPECT_EQ(BlockLen(in[3]), c.L) << "the failed group is not in the window";
}

// A payload whose parity holds 00 00 01 leaves escaped (00 00 03 01); the
// size byte still gives the unescaped payload.
TEST(Sec6Flush, EscapedCheckPayloadKeepsItsSize)
{
    Sender s(8);
    ASSERT_EQ(0u, s.Set(1, 1, 2));
    // One block in section 0: check 0 is C[0][0] x block, so a block
    // starting 00 00 1/C[0][0] gives parity 00 00 01.
    const u8 inv = gf_inv(sec7oracle::Coef(0, 0));
    Bytes payload(60, 0x55);
    payload[0] = 0;
    payload[1] = 0;
    payload[2] = inv;
    s.Feed(fectest::Rtp(9, 0, true, payload));
    ASSERT_EQ(3u, s.wire.size());
    Check c;
    ASSERT_TRUE(ReadCheck(s.wire[1], false, &c));
    EXPECT_TRUE(c.escaped);
    EXPECT_EQ(0, c.payload[0]);
    EXPECT_EQ(0, c.payload[1]);
    EXPECT_EQ(1, c.payload[2]);
    const Bytes &w = s.wire[1];
    const Bytes esc = { 0, 0, 3, 1 };
    EXPECT_NE(w.end(), std::search(w.begin(), w.end(), esc.begin(), esc.end()));
    EXPECT_EQ(c.payload.size() - 1, c.sizeField);
    EXPECT_EQ(60u + 5u, c.L);
    EXPECT_EQ(c.L + 12 - 1, w[14]) << "one size byte, P - 1";
    Check c1;
    ASSERT_TRUE(ReadCheck(s.wire[2], false, &c1));
}

// Check buffers: the get callback's size decides. Below 1500, or none
// given, the group fails (its data still leaves) and a buffer goes back; a buffer that holds 1500 but not its
// packet goes back and that check packet is skipped without using a
// number.
TEST(Sec6CheckBuffers, ShortBuffers)
{
    struct Case {
        const char *name;
        int bufLen;
        size_t pktLen;
        u32 rc;
        size_t checksSent;
    } cases[] = {
        { "2048, long block", 2048, 1480, 0, 2 },
        { "1500, short block", 1500, 600, 0, 2 },
        { "1500, long block", 1500, 1480, 0, 0 },
        { "1499", 1499, 600, SEC6_ENC_STEP_FAILED, 0 },
        { "none to have", 0, 600, SEC6_ENC_STEP_FAILED, 0 },
    };
    for (const Case &c : cases) {
        Sender s(9);
        s.checkBufLen = c.bufLen;
        s.noCheckBufs = c.bufLen == 0;
        ASSERT_EQ(0u, s.Set(1, 1, 2));
        EXPECT_EQ(c.rc, s.Feed(H264Packet(70, 0, true, kSlice, c.pktLen))) << c.name;
        EXPECT_EQ(c.rc, s.Feed(H264Packet(71, 3000, true, kSlice, 100))) << c.name;
        const auto split = sec6test::SplitGroups(s.wire, false);
        ASSERT_FALSE(split.empty()) << c.name;
        EXPECT_EQ(c.checksSent, split[0].checks.size()) << c.name;
        for (size_t i = 0; i < s.wire.size(); ++i) {
            EXPECT_EQ(static_cast<u16>(70 + i), fectest::Seq(s.wire[i])) << c.name;
        }
        for (size_t i : split[0].checks) {
            EXPECT_LE(s.wire[i].size(), static_cast<size_t>(c.bufLen)) << c.name;
        }
    }
}

// H.265 check packets: SEI prefix 0x4E 0x00 and payload type 176.
TEST(Sec6Framing, H265CheckPacketHeader)
{
    Sender s(10, SEC6_ENC_PROTO_H265);
    ASSERT_EQ(0u, s.Set(1, 2, 2));
    Bytes payload(80, 0x11);
    payload[0] = 1 << 1; // TRAIL_R
    payload[1] = 1;
    s.Feed(fectest::Rtp(1, 0, false, payload));
    s.Feed(fectest::Rtp(2, 0, true, payload));
    ASSERT_EQ(4u, s.wire.size());
    Check c;
    ASSERT_TRUE(ReadCheck(s.wire[2], true, &c));
    EXPECT_EQ(0x4E, s.wire[2][12]);
    EXPECT_EQ(0x00, s.wire[2][13]);
    EXPECT_EQ(176, s.wire[2][14]);
    EXPECT_EQ(2, c.dataCount);
}

} // namespace

namespace {

// Closing waits for the next statistics period (after a frame end), then
// flushes the open group with its check packets; opening again takes
// effect at the period after that. Numbers run on throughout.
TEST(Sec6Flush, CloseFlushesWithChecksAndOpenResumes)
{
    Sender s(11);
    ASSERT_EQ(0u, s.Set(1, 5, 2));
    s.Feed(H264Packet(1, 0, false, kSlice, 120));
    s.Feed(H264Packet(2, 0, true, kSlice, 120));
    ASSERT_EQ(0u, s.Set(0, 5, 2));
    EXPECT_TRUE(s.wire.empty()) << "closing waits";
    s.Feed(H264Packet(3, 3000, true, kSlice, 120));
    ASSERT_EQ(5u, s.wire.size()) << "two data, two checks, then the packet unprotected";
    Check c;
    ASSERT_TRUE(ReadCheck(s.wire[2], false, &c));
    EXPECT_EQ(2, c.dataCount);
    EXPECT_FALSE(ReadCheck(s.wire[4], false, &c));
    EXPECT_EQ(0u, s.Status().isOpenFlag);
    ASSERT_EQ(0u, s.Set(1, 2, 2));
    EXPECT_EQ(1u, s.Status().isOpenFlag) << "the closed sender takes the record at once";
    s.Feed(H264Packet(4, 6000, false, kSlice, 120));
    s.Feed(H264Packet(5, 6000, true, kSlice, 120));
    ASSERT_EQ(9u, s.wire.size());
    ASSERT_TRUE(ReadCheck(s.wire[7], false, &c));
    EXPECT_EQ(0, c.preData) << "a new window after the flush";
    for (size_t i = 0; i < s.wire.size(); ++i) {
        EXPECT_EQ(static_cast<u16>(1 + i), fectest::Seq(s.wire[i]));
    }
}

} // namespace

namespace {

// Where a group closes early with its check packets: a change of reference
// type, a frame that ended without marker when each frame is a group; and
// where it does not.
TEST(Sec6Flush, FlushPoints)
{
    struct Pkt {
        u32 ts;
        bool marker;
        u8 nal;
        Sec6FrmRef ref;
    };
    const Sec6FrmRef d = SEC6_FRM_REF_DEFAULT;
    struct Case {
        const char *name;
        u32 dataNum, multiFrm;
        std::vector<Pkt> pkts;
        std::vector<size_t> groups;
        std::set<size_t> restarts;
    } cases[] = {
        { "reference type change", 10, 0,
          { { 0, false, kSlice, d }, { 0, false, kSlice, d }, { 0, true, kSlice, SEC6_FRM_REF_2 } }, { 2, 1 }, { 1 } },
        { "frame without marker, a group per frame", 10, 1,
          { { 0, false, kSlice, d }, { 0, false, kSlice, d }, { 3000, true, kSlice, d } }, { 2, 1 }, { 1 } },
        { "frame without marker, groups by count", 3, 0,
          { { 0, false, kSlice, d }, { 0, false, kSlice, d }, { 3000, true, kSlice, d } }, { 3 }, {} },
        { "IDR slices after the IDR start", 3, 0,
          { { 0, false, kIdr, d }, { 0, false, kIdr, d }, { 0, true, kIdr, d } }, { 3 }, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sender s(2);
        ASSERT_EQ(0u, s.Set(1, c.dataNum, 2, c.multiFrm));
        std::vector<Bytes> in;
        for (const Pkt &p : c.pkts) {
            in.push_back(H264Packet(static_cast<u16>(300 + in.size()), p.ts, p.marker, p.nal, 90 + 10 * in.size()));
            EXPECT_EQ(0u, s.Feed(in.back(), p.ref));
        }
        ExpectGroups(s.wire, in, c.groups, 2, c.restarts);
    }
}

} // namespace
