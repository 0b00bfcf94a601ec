// The H.263+/H.263 conversion channels: the empty table of this system, and
// a small conversion component of the test installed in it (it copies each
// packet, marks the copy with payload type 34 and answers the status command
// with a chosen variant), over routes and switch messages as main control
// sends them and destinations on shared-memory queues (os/queue).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "swhv_test_support.h"

namespace {

using Bytes = std::vector<u8>;
using swtest::ShmQueue;

constexpr u8 kConvertedPt = 34;

// The component's object: the table pointer first, as the switch expects.
struct CopyConverter {
    H263PLUSVSH263_OBJ obj;
    SwhvH263GetEmptyFunc get;
    SwhvH263SendFullFunc send;
    u32 chan;
    TagVidEcMemRec recs[2];
};

u32 g_variant = 1;       // the variant status command 101 answers
bool g_emitEmpty = false;  // hand the switch a 0-length packet
u32 g_processed = 0;

u32 ConvAllocNum() { return 2; }
u32 ConvAlloc(void *, void *records)
{
    auto *r = static_cast<TagVidEcMemRec *>(records);
    r[0].udwSize = sizeof(CopyConverter);
    r[0].udwAlignment = 16;
    r[1].udwSize = 4096;
    r[1].udwAlignment = 16;
    return 0;
}
u32 ConvInit(H263PLUSVSH263_OBJ *h, void *params, void *records)
{
    auto *c = reinterpret_cast<CopyConverter *>(h);
    c->chan = static_cast<H263PLUSVSH263_PARAMS *>(params)->udwChanlNO;
    std::memcpy(c->recs, records, sizeof(c->recs));
    return 0;
}
u32 ConvFree(H263PLUSVSH263_OBJ *h, void *records)
{
    std::memcpy(records, reinterpret_cast<CopyConverter *>(h)->recs, sizeof(CopyConverter::recs));
    return 0;
}
u32 ConvControl(H263PLUSVSH263_OBJ *, u32 cmd, void *record)
{
    if (cmd != SWHV_H263CONV_CMD_STATUS) {
        return 1;
    }
    std::memcpy(static_cast<u8 *>(record) + SWHV_H263CONV_STATUS_VARIANT_AT, &g_variant, sizeof(g_variant));
    return 0;
}
u32 ConvProcess(H263PLUSVSH263_OBJ *h, u8 *rtp, i32 length)
{
    auto *c = reinterpret_cast<CopyConverter *>(h);
    ++g_processed;
    void *out = nullptr;
    int room = 0;
    if (c->get(c->chan, &out, &room) != 0 || room < length) {
        return 1;
    }
    std::memcpy(out, rtp, static_cast<size_t>(length));
    static_cast<u8 *>(out)[1] = kConvertedPt;
    return c->send(c->chan, static_cast<u8 *>(out), g_emitEmpty ? 0 : length) == 0 || g_emitEmpty ? 0 : 1;
}
u32 ConvSetBuf(H263PLUSVSH263_OBJ *h, void *get, void *send)
{
    auto *c = reinterpret_cast<CopyConverter *>(h);
    c->get = reinterpret_cast<SwhvH263GetEmptyFunc>(get);
    c->send = reinterpret_cast<SwhvH263SendFullFunc>(send);
    return 0;
}
const H263PLUSVSH263_FXNS kCopyConverter = { ConvAllocNum, ConvAlloc,  ConvInit,   ConvFree,
                                             ConvControl,  ConvProcess, ConvSetBuf, nullptr };

u32 ConvPoolFree() { return SwhGetBufPoolFreeCount(SwhGetH263PlusVsH263BufPoolHandle()); }
u32 FecPoolFree() { return SwhGetBufPoolFreeCount(SwhGetSecBufPoolHandle()); }

H263PLUSVSH263_PARAMS Params(u32 chan)
{
    H263PLUSVSH263_PARAMS p{};
    p.udwChanlNO = chan;
    p.pfnTrace = SWHV_TRACEH263PlusVsH263CBB;
    return p;
}

class SwhvH263ConvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        swtest::InitSwitchOnce();
        ASSERT_EQ(0, swtest::Deal(TASKIDX_VCTL, SWITCH_MSG_DEL_ALL_VIDEO, 0, 0, 0));
        convFree = ConvPoolFree();
        fecFree = FecPoolFree();
        g_variant = 1;
        g_emitEmpty = false;
        g_processed = 0;
    }
    void TearDown() override
    {
        EXPECT_EQ(0, swtest::Deal(TASKIDX_VCTL, SWITCH_MSG_DEL_ALL_VIDEO, 0, 0, 0));
        g_h263plusVsH263IntfcFxns = H263PLUSVSH263_FXNS{};
        EXPECT_EQ(convFree, ConvPoolFree()) << "conversion pool";
        EXPECT_EQ(fecFree, FecPoolFree()) << "FEC packet pool";
    }
    u32 convFree = 0, fecFree = 0;
};

TEST_F(SwhvH263ConvTest, TheEmptyTableMakesNoChannelAndTakesNoBuffer)
{
    ASSERT_EQ(&g_h263plusVsH263IntfcFxns, SWHV_GetH263plusVsH263IntfcFxns());
    H263PLUSVSH263_PARAMS p = Params(3);
    EXPECT_EQ(nullptr, SWHV_InitH263PlusVsH263Handle(&p, nullptr));
    EXPECT_EQ(nullptr, SWHV_InitH263PlusVsH263Handle(nullptr, nullptr));
    EXPECT_EQ(nullptr, SWHV_CreateOneH263PlusVsH263Channl(nullptr, &p));
    EXPECT_EQ(convFree, ConvPoolFree());
    // A current handle comes back as it is, nothing made.
    H263PLUSVSH263_OBJ current{ &kCopyConverter };
    EXPECT_EQ(&current, SWHV_InitH263PlusVsH263Handle(&p, &current));
    EXPECT_EQ(1u, SWHV_DeleteOneH263PlusVsH263Channl(nullptr));
    H263PLUSVSH263_OBJ noTable{ nullptr };
    EXPECT_EQ(1u, SWHV_DeleteOneH263PlusVsH263Channl(&noTable));
    H263PLUSVSH263_FXNS empty{};
    H263PLUSVSH263_OBJ emptyTable{ &empty };
    EXPECT_EQ(1u, SWHV_DeleteOneH263PlusVsH263Channl(&emptyTable));
}

TEST_F(SwhvH263ConvTest, MemoryAboveThePoolLimitIsRefusedBeforeABufferIsTaken)
{
    struct Case {
        u32 second, rc;
    };
    for (const Case &c : { Case{ 169999, 0 }, Case{ 170000, 1 } }) {
        TagVidEcMemRec tab[2] = { { 100000, 16, nullptr, nullptr }, { c.second, 16, nullptr, nullptr } };
        EXPECT_EQ(c.rc, SWHV_MallocMemoryH263PlusVsH263(tab, 2)) << c.second;
        EXPECT_EQ(convFree - (c.rc == 0 ? 1 : 0), ConvPoolFree()) << c.second;
        EXPECT_EQ(0u, SWHV_FreeMemH263PlusVsH263(tab, 2));
        EXPECT_EQ(nullptr, tab[0].pBaseAddr);
    }
    EXPECT_EQ(1u, SWHV_MallocMemoryH263PlusVsH263(nullptr, 2));
}

TEST_F(SwhvH263ConvTest, TwoChannelsFitTheConversionPoolAndAThirdIsRefused)
{
    g_h263plusVsH263IntfcFxns = kCopyConverter;
    std::vector<void *> made;
    for (u32 chan = 0; chan < 3; ++chan) {
        H263PLUSVSH263_PARAMS p = Params(chan);
        made.push_back(SWHV_InitH263PlusVsH263Handle(&p, nullptr));
    }
    ASSERT_NE(nullptr, made[0]);
    ASSERT_NE(nullptr, made[1]);
    EXPECT_EQ(nullptr, made[2]);
    EXPECT_EQ(0u, ConvPoolFree());
    EXPECT_EQ(1u, reinterpret_cast<CopyConverter *>(made[1])->chan);
    EXPECT_NE(nullptr, reinterpret_cast<CopyConverter *>(made[0])->send) << "the callbacks are registered";
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(0u, SWHV_DeleteOneH263PlusVsH263Channl(static_cast<H263PLUSVSH263_OBJ *>(made[i])));
    }
    EXPECT_EQ(convFree, ConvPoolFree());
}

// An H.263 source of variant 0 with destinations of variant 0 and 1: the
// source's packets reach the destination of its variant, the converted ones
// that of theirs (both when the component names no variant).
TEST_F(SwhvH263ConvTest, ConvertedPacketsReachOnlyDestinationsOfTheirVariant)
{
    g_h263plusVsH263IntfcFxns = kCopyConverter;
    SWHV_ADD_ROUTER s = swtest::Route(1, 0, 3, 1280);
    s.StmType = 1;
    s.ucProtocol = 1;
    ASSERT_EQ(0, swtest::AddRoute(s));
    ShmQueue q0(16), q1(16);
    const struct {
        u8 strm;
        u8 variant;
        const ShmQueue &q;
    } dests[] = { { 100, 0, q0 }, { 101, 1, q1 } };
    for (const auto &d : dests) {
        SWHV_ADD_ROUTER r = swtest::Route(1, 1, d.strm, 16000, d.q.id);
        r.StmType = 1;
        r.ucProtocol = 1;
        r.ucH263Plus = d.variant;
        ASSERT_EQ(0, swtest::AddRoute(r));
        ASSERT_EQ(0, swtest::Deal(TASKIDX_VCTL, SWITCH_MSG_VIDEO_SWITCH, 0,
                                  3u | (1u << 8) | (static_cast<u64>(d.strm) << 24) | (1ull << 32), 0));
    }
    const u32 src = SWHV_GetSwhvChanNoByStrmNo(1, 3);
    ASSERT_NE(nullptr, SWHV_GetSwhvChanInfoByChanNo(src)->pstH263PlusVsH263SndHandle);
    EXPECT_EQ(convFree - 1, ConvPoolFree());

    auto release = [&](const Bytes &pkt) {
        void *b = SwhGetEmptyBufFromBufPool(SwhGetSecBufPoolHandle());
        EXPECT_NE(nullptr, b);
        std::memcpy(b, pkt.data(), pkt.size());
        return SWHV_SendFullRtpBufNoSECCap(src, static_cast<u8 *>(b), static_cast<i32>(pkt.size()), 0);
    };
    auto payloadTypes = [](const ShmQueue &q) {
        std::vector<u8> pts;
        OsShmBuffer *got[16] = {};
        const u32 n = static_cast<u32>(OsShmAdvancedReadBulkQueue(q.id, 0, got, 16));
        for (u32 i = 0; i < n; ++i) {
            pts.push_back(got[i]->pData[1]);
            (void)OsShmAdvancedMemFreeBuffer(got[i]);
        }
        return pts;
    };
    // Mode A, I bit 0: an intra packet for a destination of variant 0.
    Bytes pkt = { 0x80, 96, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x11, 0x22 };
    struct Case {
        const char *name;
        u32 variant;
        std::vector<u8> want0, want1;
    };
    const Case cases[] = {
        { "converted to variant 1", 1, { 96 }, { kConvertedPt } },
        { "converted, no variant named", SWHV_H263_VARIANT_NONE, { kConvertedPt, 96 }, { kConvertedPt } },
    };
    for (const Case &c : cases) {
        g_variant = c.variant;
        EXPECT_EQ(0u, release(pkt)) << c.name;
        EXPECT_EQ(c.want0, payloadTypes(q0)) << c.name;
        EXPECT_EQ(c.want1, payloadTypes(q1)) << c.name;
    }

    // A converted packet of length 0 goes back unsent.
    g_emitEmpty = true;
    EXPECT_EQ(0u, release(pkt));
    EXPECT_EQ(std::vector<u8>{ 96 }, payloadTypes(q0));
    EXPECT_TRUE(payloadTypes(q1).empty());
    g_emitEmpty = false;

    // A source packet longer than the conversion's buffer is dropped and counted, never cut.
    const u32 processed = g_processed;
    const u32 drops = g_ulSwhvtest[SWHV_CNT_CONV_TOO_LONG];
    Bytes big(2049, 0);
    big[0] = 0x80;
    EXPECT_EQ(1u, SWHV_SendFullRTPBufToH263PlusVsH263(src, big.data(), static_cast<i32>(big.size())));
    EXPECT_EQ(drops + 1, g_ulSwhvtest[SWHV_CNT_CONV_TOO_LONG]);
    EXPECT_EQ(processed, g_processed);
    EXPECT_EQ(1u, SWHV_SendFullRTPBufToH263PlusVsH263(src, nullptr, 10));
    EXPECT_EQ(1u, SWHV_SendFullRTPBufToH263PlusVsH263(SWHV_CHAN_NUM, pkt.data(), 10));
    EXPECT_EQ(1u, SWHV_H263PlusVsH263SndFullRtpBuf(src, nullptr, 10));
}

}  // namespace
