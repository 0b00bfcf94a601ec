// The send side's FEC parameter lookups over the fixed tables: RS and Sec6
// selection, TND packet lengths and matrices, STND rows, FU-A cut lengths and
// the valid MTU.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jvqv_secctrl_fun.h"

namespace {

using Words = std::vector<u32>;

// The debug override words, restored when the test ends.
struct Overrides {
    Overrides(u32 data, u32 check, u32 rate)
    {
        g_sec36DataNum = data;
        g_sec36CheckNum = check;
        g_sec36RntRate = rate;
    }
    ~Overrides()
    {
        g_sec36DataNum = 0;
        g_sec36CheckNum = 0;
        g_sec36RntRate = 0;
    }
};

// The configured maximum NALU length (and the MTU word), restored when the test ends.
struct MaxNalu {
    explicit MaxNalu(u32 len)
    {
        SetMaxNaluLenFromXml(len);
        g_stmProcSendChnMgnt.udwMaxNaluLen = len;
    }
    ~MaxNalu()
    {
        SetMaxNaluLenFromXml(JVQV_STMPROC_DEFAULT_NALU_LEN);
        g_stmProcSendChnMgnt.udwMaxNaluLen = JVQV_STMPROC_DEFAULT_NALU_LEN;
    }
};

JvqvSecChnMngInfo Info(u32 bitRate, u32 level)
{
    JvqvSecChnMngInfo info{};
    info.udwBitRate = bitRate;
    info.udwLostLevel = level;
    return info;
}

// {rate, data, check, MultiFrm, adjusted bit rate, level after the selection} of a dynamic selection.
Words Dynamic(u32 bitRate, u32 level, JvqvSecDynKey key)
{
    JvqvSecChnMngInfo info = Info(bitRate, level);
    if (JVQVSecGetDynamicEncPar(&info, &key) != 0) {
        return {};
    }
    return {info.udwRednRate, info.NpfDataNum, info.NpfChkNum, info.MultiFrm, info.udwAdjBitRate, info.udwLostLevel};
}

JvqvSecDynKey Key(u32 ave, u32 cur, u32 cap, u32 iFrame = 0, i32 offset = 0)
{
    return JvqvSecDynKey{ave, cur, offset, cap, iFrame};
}

// {rate, data, check, cut, MultiFrm, adjusted bit rate, level after the selection} of a static selection.
Words Static(u32 bitRate, u32 level, u32 frameRate, u32 strategy = 0)
{
    JvqvSecChnMngInfo info = Info(bitRate, level);
    if (JVQVSecH264GetRsEncPar(&info, frameRate, strategy) != 0) {
        return {};
    }
    const u32 rate = info.udwAdjBitRate == 0 ? 0 : 100 - static_cast<u32>(100ull * info.udwAdjBitRate / bitRate);
    return {rate, info.NpfDataNum, info.NpfChkNum, info.NpfCutLen, info.MultiFrm, info.udwAdjBitRate, info.udwLostLevel};
}

Words Stnd(u32 bitRate)
{
    const JvqvSecStndRow *row = JVQVSecGetStndRow(bitRate);
    if (row == nullptr) {
        return {};
    }
    return {static_cast<u32>(row->sdwId), static_cast<u32>(row->eStndMatIdx), static_cast<u32>(row->udwSliceLen)};
}

TEST(SecCtrlSelectionTest, TheIssuesCasesGiveTheirRows)
{
    constexpr u32 kSec6 = JVQV_SEC_CAP_SEC6;
    const struct {
        const char *name;
        Words got;
        Words want;
    } cases[] = {
        // Sec6 R70, block below 6000 average bytes, row from 7000 current bytes.
        {"sec6 level 6, 5000 / 8000", Dynamic(1000000, 6, Key(5000, 8000, kSec6)), {68, 16, 10, 1, 320000, 6}},
        // The block's last row; an I frame closes its group alone.
        {"sec6 level 6, 400-byte I frame", Dynamic(1000000, 6, Key(5000, 400, kSec6, 1)), {70, 14, 10, 1, 300000, 6}},
        {"sec6 level 6, 400-byte P frame", Dynamic(1000000, 6, Key(5000, 400, kSec6)), {70, 14, 10, 2, 300000, 6}},
        // Level 7 on Sec6: the normal frame takes 16 + 14 over the row's 16 + 10.
        {"sec6 level 7 at 100000", Dynamic(100000, 7, Key(5000, 8000, kSec6)), {68, 16, 14, 1, 32000, 7}},
        // Level 7 below 60000 bit/s falls to level 3 (R30) and keeps the row's counts.
        {"sec6 level 7 at 50000", Dynamic(50000, 7, Key(5000, 8000, kSec6)), {40, 12, 4, 1, 30000, 3}},
        // EC mode 3 dynamic: level 3 under 30000 bit/s falls to level 2 (Redn35).
        {"rs level 3 at 20000", Dynamic(20000, 3, Key(2000, 8000, JVQV_SEC_CAP_RS)), {44, 12, 6, 1, 11200, 2}},
        {"rs level 7", Dynamic(1000000, 7, Key(7000, 13000, JVQV_SEC_CAP_RS)), {54, 16, 12, 1, 460000, 7}},
        {"rs level 1", Dynamic(1000000, 1, Key(9000, 500, JVQV_SEC_CAP_RS)), {26, 6, 4, 1, 740000, 1}},
        // Offsets: 26 - 10 = 16; a sum below 1 keeps the rate.
        {"offset -10 on 26", Dynamic(1000000, 1, Key(5000, 11000, kSec6, 0, -10)), {16, 10, 2, 1, 840000, 1}},
        {"offset +10 on 26", Dynamic(1000000, 1, Key(5000, 11000, kSec6, 0, 10)), {36, 10, 2, 1, 640000, 1}},
        // Static RS: Redn10 band 768000..1024000 (Main profile at level 1).
        {"static level 1 at 1000000", Static(1000000, 1, 30), {25, 9, 2, 500, 3, 750000, 1}},
        {"static level 1 at 60 fps", Static(1000000, 1, 60), {25, 9, 2, 500, 6, 750000, 1}},
        {"static level 1, strategy", Static(1000000, 1, 30, 1), {25, 9, 2, 1000, 3, 750000, 1}},
        {"static level 7 at 50000", Static(50000, 7, 30), {50, 9, 8, 400, 3, 25000, 3}},
        {"static level 7 at 20000", Static(20000, 7, 30), {35, 9, 4, 400, 3, 13000, 2}},
        {"static level 7 at 1000000", Static(1000000, 7, 30), {75, 6, 12, 500, 3, 250000, 7}},
        {"static level 2 at 7000000", Static(7000000, 2, 30), {35, 18, 8, 1000, 3, 4550000, 2}},
        // Above every band the last row; bit rate 0 leaves nothing and fails.
        {"static above the bands", Static(9000000, 1, 30), {20, 20, 4, 1000, 3, 7200000, 1}},
        {"static bit rate 0", Static(0, 1, 30), {}},
        // FU-A cut at 300000 bit/s (band cut 300): at most 300 fragments unless the cut is already maxNalu.
        {"fu-a 300000 / 120000 bytes", {JVQVSecGetFuACutLen(0, 300000, 120000)}, {400}},
        {"fu-a 300000 / 300000 bytes", {JVQVSecGetFuACutLen(0, 300000, 300000)}, {1000}},
        {"fu-a 300000 / 600000 bytes", {JVQVSecGetFuACutLen(0, 300000, 600000)}, {1200}},
        {"fu-a 300000 / 9000 bytes", {JVQVSecGetFuACutLen(0, 300000, 9000)}, {300}},
        {"fu-a 0 bit/s", {JVQVSecGetFuACutLen(0, 0, 9000)}, {1200}},
        {"fu-a 2000000 / 600000 bytes", {JVQVSecGetFuACutLen(0, 2000000, 600000)}, {1200}},
        // STND: rows 5 and 6 overlap; the first wins. 16000000 and above: none.
        {"stnd 680000", Stnd(680000), {5, 6, 400}},
        {"stnd 704000", Stnd(704000), {6, 2, 900}},
        {"stnd 0", Stnd(0), {0, 2, 200}},
        {"stnd 15999999", Stnd(15999999), {16, 10, 1200}},
        {"stnd 16000000", Stnd(16000000), {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.want, c.got) << c.name;
    }
}

TEST(SecCtrlSelectionTest, DebugOverridesApplyOnlyWhenBothCountsAreSet)
{
    {
        Overrides o(8, 0, 0);
        EXPECT_EQ((Words{68, 16, 10, 1, 320000, 6}), Dynamic(1000000, 6, Key(5000, 8000, JVQV_SEC_CAP_SEC6)));
    }
    {
        // Both set: they replace the normal frame's counts, also over the level-7 counts.
        Overrides o(8, 3, 0);
        EXPECT_EQ((Words{68, 8, 3, 1, 32000, 7}), Dynamic(100000, 7, Key(5000, 8000, JVQV_SEC_CAP_SEC6)));
    }
    {
        // Rate 5 with offset -10 would be -5: the override rate stays.
        Overrides o(0, 0, 5);
        EXPECT_EQ((Words{5, 10, 2, 1, 950000, 1}), Dynamic(1000000, 1, Key(5000, 11000, JVQV_SEC_CAP_SEC6, 0, -10)));
    }
    {
        // A rate the offset takes past 100 leaves no bit rate: refused, not wrapped.
        Overrides o(0, 0, 100);
        EXPECT_EQ(Words{}, Dynamic(1000000, 1, Key(5000, 11000, JVQV_SEC_CAP_SEC6, 0, 5)));
    }
}

TEST(SecCtrlSelectionTest, BadRecordsAndFrameSizesOutsideEveryRowFail)
{
    JvqvSecDynKey key = Key(5000, 8000, JVQV_SEC_CAP_SEC6);
    EXPECT_EQ(1u, JVQVSecGetDynamicEncPar(nullptr, &key));
    JvqvSecChnMngInfo info = Info(1000000, 6);
    EXPECT_EQ(1u, JVQVSecGetDynamicEncPar(&info, nullptr));
    EXPECT_EQ(1u, JVQVSecH264GetRsEncPar(nullptr, 30, 0));
    // Each block ends at current bytes 0, so only an average of 1000000 bytes or more finds no row.
    EXPECT_EQ(Words{}, Dynamic(1000000, 6, Key(1000000, 8000, JVQV_SEC_CAP_SEC6)));
    EXPECT_EQ(Words{}, Dynamic(1000000, 1, Key(1000000, 8000, JVQV_SEC_CAP_RS)));
    EXPECT_FALSE(Dynamic(1000000, 6, Key(999999, 0, JVQV_SEC_CAP_SEC6)).empty());
    // Copying a row refuses what is missing and copies nothing.
    info = Info(1000000, 6);
    EXPECT_EQ(1u, JVQVSecSetSecChnMngInfo(&info, &key, nullptr, 0));
    EXPECT_EQ(1u, JVQVSecSetSecChnMngInfo(&info, nullptr, g_h264Sec6R70Dynamic, 0));
    EXPECT_EQ(0u, info.NpfDataNum);
    EXPECT_EQ(1u, JVQVSecSetSec6HighLossNpf(nullptr));
}

TEST(SecCtrlSelectionTest, TndPacketLengthsAndMatrices)
{
    const struct {
        u32 bitRate, frameRate, want;
    } lens[] = {
        {1000000, 30, 464}, {1000000, 5, 1208}, {1000000, 60, 360}, {9000000, 30, 1200},
        {1000000, 0, 1208},  // frame rate 0 counts as 1
        {8388608, 1, 1208},
    };
    for (const auto &c : lens) {
        EXPECT_EQ(c.want, JVQVSecH264GetPktLen(c.bitRate, c.frameRate)) << c.bitRate << "@" << c.frameRate;
        EXPECT_EQ(c.want, JVQVSecH263GetPktLen(c.bitRate, c.frameRate)) << c.bitRate << "@" << c.frameRate;
    }
    EXPECT_EQ(3u, JVQVSecGetTndPktNum(1000000, 0, 30));
    EXPECT_EQ(3u, JVQVSecGetTndPktNum(1000000, 464, 0));
    EXPECT_EQ(9u, JVQVSecGetTndPktNum(1000000, 464, 30));

    const struct {
        u32 pktNum;
        Words h263, h264;  // {mat 1, mat 2, AvaRage}
    } rows[] = {
        {0, {12, 12, 100}, {9, 9, 100}}, {3, {5, 12, 33}, {2, 9, 33}}, {10, {5, 12, 56}, {2, 9, 63}},
        {16, {5, 5, 60}, {2, 2, 55}},    {25, {5, 5, 60}, {2, 2, 60}}, {40, {5, 5, 60}, {2, 2, 60}},
    };
    for (const auto &c : rows) {
        Words got(3);
        ASSERT_EQ(0u, JVQVSecH263GetTNDPar(c.pktNum, &got[0], &got[1], &got[2]));
        EXPECT_EQ(c.h263, got) << "H.263 " << c.pktNum;
        ASSERT_EQ(0u, JVQVSecH264GetTNDPar(c.pktNum, &got[0], &got[1], &got[2]));
        EXPECT_EQ(c.h264, got) << "H.264 " << c.pktNum;
    }
    u32 a = 0, b = 0;
    EXPECT_EQ(1u, JVQVSecH263GetTNDPar(3, &a, &b, nullptr));
    EXPECT_EQ(1u, JVQVSecH264GetTNDPar(3, nullptr, &a, &b));
}

TEST(SecCtrlSelectionTest, ValidMtuFollowsTheConfiguredLengthAndBaselineMultiSlice)
{
    JVQV_STMPROC_SEND_CHN_S multi{};
    multi.stEncConfig.udwEncProto = JVQV_SEC_PROTO_H264;
    multi.stEncConfig.udwH264EncProfile = JVQV_SEC_H264_BASELINE;
    multi.stEncConfig.udwMultiSliceMode = 2;
    JVQV_STMPROC_SEND_CHN_S single = multi;
    single.stEncConfig.udwMultiSliceMode = 0;
    JVQV_STMPROC_SEND_CHN_S aux = multi;
    aux.stEncConfig.udwStmType = JVQV_SEC_STM_ZIR_AUX;
    JVQV_STMPROC_SEND_CHN_S svc = multi;
    svc.stEncConfig.bIsSvc = 1;
    EXPECT_EQ(1u, JVQV_IsH264BPMultiSliceModle(&multi));
    EXPECT_EQ(0u, JVQV_IsH264BPMultiSliceModle(&single));
    EXPECT_EQ(0u, JVQV_IsH264BPMultiSliceModle(&aux));
    EXPECT_EQ(0u, JVQV_IsH264BPMultiSliceModle(&svc));
    EXPECT_EQ(0u, JVQV_IsH264BPMultiSliceModle(nullptr));
    const struct {
        u32 configured;
        u32 withMulti, without;
    } cases[] = {{1500, 1400, 1500}, {1200, 1200, 1200}, {150, 200, 150}};
    for (const auto &c : cases) {
        MaxNalu m(c.configured);
        EXPECT_EQ(c.withMulti, JVQV_GetValidMTU(0, &multi)) << c.configured;
        EXPECT_EQ(c.without, JVQV_GetValidMTU(0, &single)) << c.configured;
    }
}

}  // namespace
