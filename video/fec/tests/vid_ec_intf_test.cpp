// The EC codec's interface tables: memory records and their checks, the
// check word on every slot, control commands, length limits and the EC-off
// renumbering, and the encoder's configuration rules.
#include <gtest/gtest.h>

#include <cstring>

#include "fec_test_support.h"
#include "vid_ec_internal.h"

using namespace fectest;

namespace {

// The two channel numbers differ, so a status that reports the other component's channel would
// show up in a test.
constexpr u32 kDecChn = 12;
constexpr u32 kEncChn = 3;

// Records of a component, with blocks the test lays out itself.
struct Layout {
    // Owns the memory that tab points into, so the blocks live as long as the Layout does.
    std::vector<std::unique_ptr<u8[]>> raw;
    TagVidEcMemRec tab[3]{};
    u32 n = 0;
    // Fills tab with sizes and alignment only; the addresses stay null until Place sets them. A
    // failed ASSERT_EQ leaves just this method, not the test that called it.
    void Alloc(bool dec)
    {
        tagEcDecInitParams dp = DecParams(kDecChn, 2);
        tagEcEncInitParams ep = EncParams(kEncChn, 2, VID_EC_MODE_RS);
        n = dec ? 3 : 2;
        ASSERT_EQ(0u, dec ? g_ecDecIntfcFxns.EcDecAlloc(&dp, tab, 3) : g_ecEncIntfcFxns.EcEncAlloc(&ep, tab, 2));
    }
    // One allocation holding every block one after the other at offsets.
    void Place(const std::vector<size_t> &offsets)
    {
        // The trailing parentheses zero the block, so a check word that happens to lie in it
        // cannot make a handle look initialised.
        raw.emplace_back(new u8[300000 + 64]());
        // Rounds up to the next multiple of 16, so the offsets alone decide alignment: an address
        // ending in 0x1008 becomes 0x1010, and an offset of 8 then gives 8 mod 16 on every run.
        uintptr_t base = (reinterpret_cast<uintptr_t>(raw.back().get()) + 15) / 16 * 16;
        // Only n offsets are used, so a list of three also serves the encoder, which has two
        // records.
        for (u32 i = 0; i < n; ++i) {
            tab[i].pBaseAddr = reinterpret_cast<void *>(base + offsets[i]);
            tab[i].pAlignAddr = reinterpret_cast<void *>(base + offsets[i]);
        }
    }
    // The first multiple of 16 at or after the end of block i when it starts at the given offset.
    // A block of 23044 bytes at 0 gives 23059 / 16 * 16 = 23056.
    size_t End(u32 i, size_t at) const { return (at + tab[i].udwSize + 15) / 16 * 16; }
    // Init accepts only a handle that equals the aligned address of record 0, so tests take it
    // from there.
    void *Handle() const { return tab[0].pAlignAddr; }
};

// Uses the same channel and protocol as Alloc, so a refusal comes from the memory table and not
// from the parameters.
u32 InitDec(Layout &l)
{
    tagEcDecInitParams p = DecParams(kDecChn, 2);
    return g_ecDecIntfcFxns.EcDecInit(l.Handle(), &p, l.tab, l.n);
}

u32 InitEnc(Layout &l)
{
    tagEcEncInitParams p = EncParams(kEncChn, 2, VID_EC_MODE_RS);
    return g_ecEncIntfcFxns.EcEncInit(l.Handle(), &p, l.tab, l.n);
}

// The result 1 means no buffer was delivered: EcDecGetFullBuf treats a non-zero result as a failed
// fetch.
u32 Nop(u32, u8 **, u32 *) { return 1; }
u32 NopRtn(u32, u8 *, u32) { return 0; }
u32 NopSnd(u32, u8 *, u32, u32) { return 0; }
u32 NopEncSnd(u32, u8 *, u32) { return 0; }
void NopCache(void *, u32) {}

} // namespace

TEST(EcInterface, AllocReportsTheRecords)
{
    tagEcDecInitParams dp = DecParams(kDecChn, 2);
    TagVidEcMemRec tab[3];
    // A pattern that no real record has makes a write by the refused call visible in the memcmp
    // below.
    std::memset(tab, 0xAB, sizeof(tab));
    TagVidEcMemRec before[3];
    std::memcpy(before, tab, sizeof(tab));
    // Too little room gives the plain value 1 and not one of the component's error codes, so a
    // caller has to test for non-zero.
    EXPECT_EQ(1u, g_ecDecIntfcFxns.EcDecAlloc(&dp, tab, 2));
    EXPECT_EQ(0, std::memcmp(before, tab, sizeof(tab))) << "room for 2 writes nothing";
    EXPECT_EQ(VID_ECDEC_ERR_NULL_PARAMS, g_ecDecIntfcFxns.EcDecAlloc(nullptr, tab, 3));
    EXPECT_EQ(VID_ECDEC_ERR_NULL_MEMTAB, g_ecDecIntfcFxns.EcDecAlloc(&dp, nullptr, 3));
    ASSERT_EQ(0u, g_ecDecIntfcFxns.EcDecAlloc(&dp, tab, 3));
    for (const TagVidEcMemRec &r : tab) {
        EXPECT_EQ(16u, r.udwAlignment);
        // Alloc describes memory but provides none, so the addresses come back null for the caller
        // to fill in.
        EXPECT_EQ(nullptr, r.pAlignAddr);
    }
    EXPECT_EQ(23044u, tab[2].udwSize);
    // The extra 16 bytes per record cover the rounding of each block's start, which costs at most
    // 15 bytes.
    EXPECT_LE(tab[0].udwSize + tab[1].udwSize + tab[2].udwSize + 3 * 16, 204719u)
        << "the switch's decoder buffer holds all three";
    tagEcEncInitParams ep = EncParams(kEncChn, 2, VID_EC_MODE_RS);
    EXPECT_EQ(1u, g_ecEncIntfcFxns.EcEncAlloc(&ep, tab, 1));
    ASSERT_EQ(0u, g_ecEncIntfcFxns.EcEncAlloc(&ep, tab, 2));
    EXPECT_LE(tab[0].udwSize + tab[1].udwSize + 2 * 16, 11183u) << "the switch's encoder buffer holds both";
    // The getter has to hand out the table itself and not a copy, hence the comparison of
    // addresses.
    EXPECT_EQ(VidEcDecGetIntfcFxnc(), &g_ecDecIntfcFxns);
    EXPECT_EQ(VidEcEncGetIntfcFxnc(), &g_ecEncIntfcFxns);
}

// Memory tables that init refuses, for both components.
TEST(EcInterface, InitRefusesBadMemoryTables)
{
    struct Case {
        const char *name;
        // Places the blocks as well as spoiling them, because Alloc leaves the addresses null.
        std::function<void(Layout &)> spoil;
        u32 low;  // the code's low half
    };
    const Case cases[] = {
        { "blocks overlap by one byte",
          [](Layout &l) {
              size_t b = l.End(0, 0);
              l.Place({ 0, b, l.End(1, b) });
              // The size becomes larger than the record needs, so the size check passes. Block 0
              // now ends at b + 1 while block 1 starts at b, and the shared byte is the only thing
              // wrong.
              l.tab[0].udwSize = static_cast<u32>(b + 1);
          },
          0x12 },
        { "an address 8 mod 16",
          [](Layout &l) {
              size_t b = l.End(0, 0);
              // b is a multiple of 16, so block 1 lands at 8 mod 16. Block 2 is measured from b +
              // 16, which keeps it aligned and clear of block 1, and alignment stays the only
              // fault.
              l.Place({ 0, b + 8, l.End(1, b + 16) });
          },
          0x15 },
        { "a null address",
          [](Layout &l) {
              size_t b = l.End(0, 0);
              l.Place({ 0, b, l.End(1, b) });
              // Only the base address is cleared and the aligned one stays valid, which shows that
              // both are checked.
              l.tab[1].pBaseAddr = nullptr;
          },
          0x14 },
    };
    for (bool dec : { true, false }) {
        for (const Case &c : cases) {
            Layout l;
            l.Alloc(dec);
            c.spoil(l);
            // The component sits in the high half and the reason in the low half: an overlap is
            // 0x82000012 in the decoder and 0x81000012 in the encoder.
            u32 want = (dec ? 0x82000000u : 0x81000000u) | c.low;
            EXPECT_EQ(want, dec ? InitDec(l) : InitEnc(l)) << c.name << (dec ? " (decoder)" : " (encoder)");
        }
    }
    Layout l;
    l.Alloc(true);
    // A valid layout, so that each refusal below comes from the one argument that is changed.
    l.Place({ 0, l.End(0, 0), l.End(1, l.End(0, 0)) });
    tagEcDecInitParams p = DecParams(kDecChn, 2);
    EXPECT_EQ(VID_ECDEC_ERR_NULL_PARAMS, g_ecDecIntfcFxns.EcDecInit(l.Handle(), nullptr, l.tab, 3));
    EXPECT_EQ(VID_ECDEC_ERR_NULL_MEMTAB, g_ecDecIntfcFxns.EcDecInit(l.Handle(), &p, nullptr, 3));
    // A table with too few records shares its code with a missing table.
    EXPECT_EQ(VID_ECDEC_ERR_NULL_MEMTAB, g_ecDecIntfcFxns.EcDecInit(l.Handle(), &p, l.tab, 2));
    // One byte below the required size is enough. This change stays in the layout, so a later call
    // on it would be refused as well.
    l.tab[1].udwSize -= 1;
    EXPECT_EQ(VID_ECDEC_ERR_NULL_MEMTAB, g_ecDecIntfcFxns.EcDecInit(l.Handle(), &p, l.tab, 3))
        << "a block smaller than its record is refused";
}

// Every slot after init refuses a handle whose init failed.
TEST(EcInterface, UninitialisedHandleFailsEverySlot)
{
    Pool pool(4);
    // The decoder accepts protocols 0 to 4, so 5 is the first value it refuses. Init then clears
    // the check word, which the slots below look at.
    tagEcDecInitParams dp = DecParams(kDecChn, 5);
    DecChan dec(pool, dp);
    ASSERT_EQ(VID_ECDEC_ERR_PROTOCOL, dec.initRc);
    tagEcEncInitParams ep = EncParams(kEncChn, 0, VID_EC_MODE_RS);
    EncChan enc(pool, ep);
    ASSERT_EQ(VID_ECENC_ERR_PROTOCOL, enc.initRc);
    u8 pkt[64] = { 0x80 };
    tagEcDecStatus st{};
    TagVidEcMemRec tab[3]{};
    const tagEcDecFxns &d = g_ecDecIntfcFxns;
    const tagEcEncFxns &e = g_ecEncIntfcFxns;
    // All other arguments are valid, because the setters test their function pointers before the
    // check word and a null one would give a different code.
    const u32 dCodes[] = { d.EcDecFree(dec.h, tab), d.EcDecControl(dec.h, ECDEC_GET_STATUS, &st),
                           d.EcDecProcess(dec.h, pkt, sizeof(pkt)), d.EcDecSetRtpBufFunc(dec.h, Nop, NopRtn, NopSnd),
                           d.EcDecSetCacheFunc(dec.h, NopCache, NopCache) };
    for (u32 c : dCodes) {
        EXPECT_EQ(VID_ECDEC_ERR_CHECK_DATA, c);
    }
    const u32 eCodes[] = { e.EcEncFree(enc.h, tab), e.EcEncControl(enc.h, VID_ECENC_GET_STATUS, &st),
                           e.EcEncProcess(enc.h, pkt, sizeof(pkt), 5), e.EcEncSetRtpBufFunc(enc.h, Nop, NopEncSnd),
                           e.EcEncSetCacheFunc(enc.h, NopCache, NopCache) };
    for (u32 c : eCodes) {
        EXPECT_EQ(VID_ECENC_ERR_CHECK_DATA, c);
    }
    // A null handle has its own code and must be caught first, since the check word is read
    // through the handle.
    EXPECT_EQ(VID_ECDEC_ERR_NULL_HANDLE, d.EcDecProcess(nullptr, pkt, sizeof(pkt)));
    EXPECT_EQ(VID_ECENC_ERR_NULL_HANDLE, e.EcEncControl(nullptr, 1, &st));
}

TEST(EcInterface, ControlCommandsAndTheirErrors)
{
    Pool pool(4);
    DecChan dec(pool, DecParams(kDecChn, 2));
    EncChan enc(pool, EncParams(kEncChn, 2, VID_EC_MODE_RS));
    ASSERT_EQ(0u, dec.initRc);
    ASSERT_EQ(0u, enc.initRc);
    tagEcDecStatus st{};
    const tagEcDecFxns &d = g_ecDecIntfcFxns;
    const tagEcEncFxns &e = g_ecEncIntfcFxns;
    // 110 and 99 lie just outside the decoder's command range, one at each end.
    EXPECT_EQ(VID_ECDEC_ERR_CMD, d.EcDecControl(dec.h, 110, &st));
    EXPECT_EQ(VID_ECDEC_ERR_CMD, d.EcDecControl(dec.h, 99, &st));
    // This command only clears counters and reads no structure, so null is allowed.
    EXPECT_EQ(0u, d.EcDecControl(dec.h, ECDEC_SET_LOST_INFO_CLR, nullptr));
    // Reset does not read the structure either, yet it is not one of the two commands that may
    // pass null.
    EXPECT_EQ(VID_ECDEC_ERR_NULL_STRUCT, d.EcDecControl(dec.h, ECDEC_SET_RESET, nullptr));
    tagEcEncInitParams in = EncParams(kEncChn, 2, VID_EC_MODE_RS);
    // Encoder commands are bits that can be combined, so a mask of 0 asks for nothing and is
    // refused.
    EXPECT_EQ(VID_ECENC_ERR_CMD, e.EcEncControl(enc.h, 0, &in));
    EXPECT_EQ(VID_ECENC_ERR_CMD, e.EcEncControl(enc.h, 0x10000000u, &in));
    EXPECT_EQ(VID_ECENC_ERR_NULL_STRUCT, e.EcEncControl(enc.h, VID_ECENC_GET_STATUS, nullptr));
    // One missing function refuses the whole set, and the functions installed before stay in
    // place.
    EXPECT_EQ(VID_ECDEC_ERR_RTP_FUNC, d.EcDecSetRtpBufFunc(dec.h, Nop, nullptr, NopSnd));
    EXPECT_EQ(VID_ECDEC_ERR_CACHE_FUNC, d.EcDecSetCacheFunc(dec.h, NopCache, nullptr));
    EXPECT_EQ(0u, d.EcDecSetCacheFunc(dec.h, NopCache, NopCache));
    EXPECT_EQ(VID_ECENC_ERR_RTP_FUNC, e.EcEncSetRtpBufFunc(enc.h, nullptr, NopEncSnd));
    EXPECT_EQ(VID_ECENC_ERR_CACHE_FUNC, e.EcEncSetCacheFunc(enc.h, nullptr, NopCache));

    // Version word in the low 18 bits, upper bits kept.
    for (bool isDec : { true, false }) {
        // The low part starts with an old value, 0x1234, so the test sees it replaced and not
        // merely ORed with the version.
        u32 word[64] = { 0xFFFC0000u | 0x1234u };
        EXPECT_EQ(0u, isDec ? d.EcDecControl(dec.h, ECDEC_GET_VERSION, word)
                            : e.EcEncControl(enc.h, ECENC_GET_VERSION, word));
        EXPECT_EQ(0xFFFC0000u | 0x2231u, word[0]);
    }

    // Pre-receive loss switch toggles.
    EXPECT_EQ(0u, d.EcDecControl(dec.h, ECDEC_SET_PRE_RECV_LOST_SWITCH, nullptr));
    EXPECT_EQ(1, dec.Status().sdwRecPreLostFlag);
    EXPECT_EQ(0u, d.EcDecControl(dec.h, ECDEC_SET_PRE_RECV_LOST_SWITCH, nullptr));
    EXPECT_EQ(0, dec.Status().sdwRecPreLostFlag);

    // udwRsBufRtn is left as the caller set it.
    tagEcDecStatus mine{};
    // 77 is a marker: the status copy overwrites the whole structure, so the field survives only
    // if it is saved and put back.
    mine.udwRsBufRtn = 77;
    EXPECT_EQ(0u, d.EcDecControl(dec.h, ECDEC_GET_STATUS, &mine));
    EXPECT_EQ(77u, mine.udwRsBufRtn);
    // Shows that the call did fill the structure, so the marker was not kept merely because
    // nothing was written.
    EXPECT_EQ(kDecChn, mine.udwChanNo);
}

TEST(EcInterface, PacketLengthsOutsideTheRangeAreGivenBack)
{
    Pool pool(8);
    {
        DecChan dec(pool, DecParams(kDecChn, 2));
        EncChan enc(pool, EncParams(kEncChn, 2, VID_EC_MODE_RS));
        // 12 bytes is a bare RTP header without payload, and 2049 is just above the longest packet
        // taken.
        for (u32 len : { 12u, 2049u }) {
            u8 *b = pool.Get();
            EXPECT_EQ(VID_ECDEC_ERR_RTP_LEN, g_ecDecIntfcFxns.EcDecProcess(dec.h, b, len)) << len;
            // The decoder has already given the first buffer back, so the encoder needs one of its
            // own.
            b = pool.Get();
            EXPECT_EQ(VID_ECENC_ERR_RTP_LEN, g_ecEncIntfcFxns.EcEncProcess(enc.h, b, static_cast<i32>(len), 5)) << len;
        }
        EXPECT_EQ(2u, dec.returned);
        EXPECT_EQ(2u, enc.returned);
        EXPECT_TRUE(dec.sent.empty());
        EXPECT_TRUE(enc.sent.empty());
        // A null packet is refused before its length is looked at, which is why the length error
        // count below stays at 2.
        EXPECT_EQ(VID_ECDEC_ERR_NULL_RTP, g_ecDecIntfcFxns.EcDecProcess(dec.h, nullptr, 100));
        EXPECT_EQ(2u, dec.Status().audwEventCnt[VID_ECDEC_EVT_RTP_LEN_ERR]);
    }
    EXPECT_EQ(pool.Size(), pool.Free());
}

// With EC off, holes in the input stay holes in the output.
TEST(EcInterface, EcOffRenumbersAndKeepsHoles)
{
    Pool pool(8);
    DecChan dec(pool, DecParams(kDecChn, 2, 0));
    tagEcEncInitParams ep = EncParams(kEncChn, 2, VID_EC_MODE_RS, 0);
    EncChan enc(pool, ep);
    // The numbers 12 and 13 are missing. Packet 14 has a gap of 14 - 11 - 1 = 2, and the next
    // output number, 12, moves on by it to 14.
    for (u16 s : { 10, 11, 14 }) {
        EXPECT_EQ(0u, dec.Feed(Rtp(s, 90, false, { 0x41, 1, 2 })));
        EXPECT_EQ(0u, enc.Feed(Rtp(s, 90, false, { 0x41, 1, 2 })));
    }
    ASSERT_EQ(3u, dec.sent.size());
    ASSERT_EQ(3u, enc.sent.size());
    const u16 want[] = { 10, 11, 14 };
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(want[i], Seq(dec.sent[i].bytes));
        EXPECT_EQ(0u, dec.sent[i].flag);
        EXPECT_EQ(want[i], Seq(enc.sent[i]));
    }
    tagEcDecStatus st = dec.Status();
    // The two lost packets are 12 and 13. The three that arrived are counted once on the way in
    // and once on the way out.
    EXPECT_EQ(2u, st.udwLstPktNum);
    EXPECT_EQ(3u, st.udwOtherBufSnd);
    EXPECT_EQ(3u, st.udwTotalBufGet);
}

TEST(EcInterface, EncoderInitChecksTheModeParameters)
{
    struct Case {
        const char *name;
        // Changes one or two fields of a valid RS configuration, so the expected code can only
        // come from them.
        std::function<void(tagEcEncInitParams &)> set;
        u32 rc;
    };
    const Case cases[] = {
        { "protocol 0", [](tagEcEncInitParams &p) { p.udwVidPtl = 0; }, VID_ECENC_ERR_PROTOCOL },
        { "mode 2", [](tagEcEncInitParams &p) { p.eEcMode = 2; }, VID_ECENC_ERR_MODE },
        { "STND band 7999", [](tagEcEncInitParams &p) { p.eEcMode = 4; p.udwVidBand = 7999; }, VID_ECENC_ERR_BAND },
        { "STND slice cut 3", [](tagEcEncInitParams &p) { p.eEcMode = 4; p.uwSliceCutFlag = 3; }, VID_ECENC_ERR_SLICE_CUT },
        { "STND slice length 1", [](tagEcEncInitParams &p) { p.eEcMode = 4; p.uwSliceLen = 1; }, VID_ECENC_ERR_SLICE_LEN },
        { "STND matrix 14", [](tagEcEncInitParams &p) { p.eEcMode = 4; p.ucStndMatIdx = 14; }, VID_ECENC_ERR_STND_MAT },
        { "STND saturation 101", [](tagEcEncInitParams &p) { p.eEcMode = 4; p.ucStndMatSat = 101; }, VID_ECENC_ERR_MAT_SAT },
        { "TND matrix 10", [](tagEcEncInitParams &p) { p.eEcMode = 3; p.eTndMatIdx = 10; }, VID_ECENC_ERR_TND_MAT },
        { "RS sets out of range only trace", [](tagEcEncInitParams &p) { p.udwLpfChkNum = 13; }, 0 },
    };
    for (const Case &c : cases) {
        Pool pool(2);
        tagEcEncInitParams p = EncParams(kEncChn, 2, VID_EC_MODE_RS);
        // Has to run before the channel is built, because the constructor already performs the
        // init.
        c.set(p);
        EncChan enc(pool, p);
        EXPECT_EQ(c.rc, enc.initRc) << c.name;
    }
}

TEST(EcInterface, EncoderStagesValuesUntilApplied)
{
    Pool pool(2);
    tagEcEncInitParams p = EncParams(kEncChn, 2, VID_EC_MODE_RS);
    p.udwEncOutType = 2;
    EncChan enc(pool, p);
    ASSERT_EQ(0u, enc.initRc);
    const tagEcEncFxns &e = g_ecEncIntfcFxns;
    // Each call reads into a fresh structure, so no value from an earlier query can hide a missing
    // one.
    auto status = [&] {
        tagEcEncStatus st{};
        EXPECT_EQ(0u, e.EcEncControl(enc.h, VID_ECENC_GET_STATUS, &st));
        return st;
    };
    EXPECT_EQ(5u, status().ucEcType);
    EXPECT_EQ(10u, status().uwRSDataNum);
    EXPECT_EQ(4u, status().uwRSChkNum);

    tagEcEncInitParams in = p;
    // 13 is refused when it is set. The apply that follows must then leave the 4 from init in
    // force.
    in.uwRSChkNum = 13;
    EXPECT_EQ(VID_ECENC_ERR_RS_CHECK_NUM, e.EcEncControl(enc.h, ECENC_SET_RS_CHECK_NUM, &in));
    EXPECT_EQ(0u, e.EcEncControl(enc.h, ECENC_SET_APPLY, &in));
    EXPECT_EQ(4u, status().uwRSChkNum) << "a refused value stages nothing";

    // Setting 5 changes nothing until the apply, which turns it into 6 and reports the rounding in
    // udwIsOdd.
    in.uwRSChkNum = 5;
    EXPECT_EQ(0u, e.EcEncControl(enc.h, ECENC_SET_RS_CHECK_NUM, &in));
    EXPECT_EQ(4u, status().uwRSChkNum) << "staged, not applied";
    EXPECT_EQ(0u, e.EcEncControl(enc.h, ECENC_SET_APPLY, &in));
    EXPECT_EQ(6u, status().uwRSChkNum) << "rounded up to even";
    EXPECT_EQ(1u, status().udwIsOdd);

    // The first call passes with an npf set of zeros. Once udwNpfCutLen is 1 that set counts as
    // given, and the same command is refused.
    tagEcEncInitParams sets{};
    sets.udwLpfCutLen = 1;
    EXPECT_EQ(0u, e.EcEncControl(enc.h, ECENC_SET_RS_FRM_REF, &sets)) << "an all-zero npf set allows any cut length";
    sets.udwNpfCutLen = 1;
    EXPECT_EQ(VID_ECENC_ERR_RS_SETS, e.EcEncControl(enc.h, ECENC_SET_RS_FRM_REF, &sets));

    // The band is too low while matrix index 3 is valid, so the combined result is the band error
    // alone.
    in.udwVidBand = 7000;
    in.eTndMatIdx = 3;
    EXPECT_EQ(VID_ECENC_ERR_BAND, e.EcEncControl(enc.h, ECENC_SET_VID_BAND | ECENC_SET_TND_MAT, &in))
        << "the results of several bits are ORed";
}

TEST(EcInterface, StndBandTableAndSaturation)
{
    struct Band {
        u32 band, row;
    };
    // 7423999 and 7424000 pin the edge between rows 14 and 15. Rows do not simply rise with the
    // band: 100000 gives row 9, although the higher 112000 gives row 0.
    for (const Band &b : { Band{ 100000, 9 }, Band{ 7424000, 15 }, Band{ 1344000, 7 }, Band{ 112000, 0 },
                           Band{ 175999, 0 }, Band{ 7423999, 14 }, Band{ 128000000, 15 } }) {
        EXPECT_EQ(b.row, EcEncStndBandRow(b.band)) << b.band;
    }
    struct Sat {
        u32 g, sat, out;
    };
    // 10 at 50% gives 5, and small results are held at 1: 3 at 10% would be 0.3. A group of 80
    // comes back whole at 50%, so the percentage does not apply to every size.
    for (const Sat &s : { Sat{ 10, 50, 5 }, Sat{ 1, 50, 1 }, Sat{ 10, 100, 10 }, Sat{ 80, 50, 80 }, Sat{ 3, 10, 1 } }) {
        EXPECT_EQ(s.out, EcEncSaturateGroup(s.g, s.sat)) << s.g << " at " << s.sat << "%";
    }
}

// The interface's error rows side by side, each on a fresh channel.
TEST(EcInterface, ErrorsTable)
{
    struct Row {
        const char *name;
        // Takes the pool as an argument, so the loop can check after the channel is gone that no
        // packet was kept.
        std::function<u32(Pool &)> run;
        u32 want;
    };
    const Row rows[] = {
        { "EcDecAlloc with room for 2",
          [](Pool &) {
              tagEcDecInitParams p = DecParams(kDecChn, 2);
              TagVidEcMemRec tab[2]{};
              return g_ecDecIntfcFxns.EcDecAlloc(&p, tab, 2);
          },
          1 },
        { "one-byte overlap",
          [](Pool &) {
              Layout l;
              l.Alloc(true);
              size_t b = l.End(0, 0);
              l.Place({ 0, b, l.End(1, b) });
              l.tab[0].udwSize = static_cast<u32>(b + 1);
              return InitDec(l);
          },
          VID_ECDEC_ERR_MEM_OVERLAP },
        { "pAlignAddr 8 mod 16",
          [](Pool &) {
              Layout l;
              l.Alloc(true);
              size_t b = l.End(0, 0);
              l.Place({ 0, b + 8, l.End(1, b + 16) });
              return InitDec(l);
          },
          VID_ECDEC_ERR_MEM_ALIGN },
        { "uninitialised handle",
          [](Pool &pool) {
              DecChan dec(pool, DecParams(kDecChn, 5));
              // A local array and not a pool buffer: the refused call does not give the packet
              // back, so a pool buffer would be missing at the end.
              u8 pkt[20] = { 0x80 };
              return g_ecDecIntfcFxns.EcDecProcess(dec.h, pkt, sizeof(pkt));
          },
          VID_ECDEC_ERR_CHECK_DATA },
        { "command 110",
          [](Pool &pool) {
              DecChan dec(pool, DecParams(kDecChn, 2));
              tagEcDecStatus st{};
              return g_ecDecIntfcFxns.EcDecControl(dec.h, 110, &st);
          },
          VID_ECDEC_ERR_CMD },
        { "encoder mask 0",
          [](Pool &pool) {
              EncChan enc(pool, EncParams(kEncChn, 2, VID_EC_MODE_RS));
              tagEcEncInitParams in{};
              return g_ecEncIntfcFxns.EcEncControl(enc.h, 0, &in);
          },
          VID_ECENC_ERR_CMD },
        { "12-byte packet",
          [](Pool &pool) {
              DecChan dec(pool, DecParams(kDecChn, 2));
              // The packet comes from the pool and is not released here, so the count after the
              // row proves that the decoder returned it.
              return g_ecDecIntfcFxns.EcDecProcess(dec.h, pool.Get(), 12);
          },
          VID_ECDEC_ERR_RTP_LEN },
        { "2049-byte packet",
          [](Pool &pool) {
              DecChan dec(pool, DecParams(kDecChn, 2));
              return g_ecDecIntfcFxns.EcDecProcess(dec.h, pool.Get(), 2049);
          },
          VID_ECDEC_ERR_RTP_LEN },
    };
    for (const Row &r : rows) {
        Pool pool(2);
        EXPECT_EQ(r.want, r.run(pool)) << r.name;
        EXPECT_EQ(pool.Size(), pool.Free()) << r.name << ": every packet returned";
    }
}
