// The switch-side FEC channels: decoders of the real EC codec in buffers of
// the switch's FEC decoder pool, their parameters and control, and a send
// decoder that removes RS protection made by the real EC encoder.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "swhv_test_support.h"

namespace {

using Bytes = std::vector<u8>;

constexpr u32 kChan = 3;
// One channel has two decoders, so the send ids start SWHV_CHAN_NUM above the restore ids to keep
// them apart: channel 3 restores as 0x10003.
constexpr u32 kRestoreId = 0x10000 + kChan;
constexpr u32 kSendId = 0x10000 + SWHV_CHAN_NUM + kChan;

// The pools are set up once and shared by the cases, so each case is held to the free counts it
// started with, not to fixed numbers. TearDown also runs after a fatal assertion, so a case that
// stops early with a buffer in hand reports that too.
class SwhvSecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        swtest::InitSwitchOnce();
        decFree = SwhGetBufPoolFreeCount(SwhGetSecDecBufPoolHandle());
        encFree = SwhGetBufPoolFreeCount(SwhGetSecEncBufPoolHandle());
        pktFree = SwhGetBufPoolFreeCount(SwhGetSecBufPoolHandle());
    }
    void TearDown() override
    {
        EXPECT_EQ(decFree, SwhGetBufPoolFreeCount(SwhGetSecDecBufPoolHandle())) << "decoder pool";
        EXPECT_EQ(encFree, SwhGetBufPoolFreeCount(SwhGetSecEncBufPoolHandle())) << "encoder pool";
        EXPECT_EQ(pktFree, SwhGetBufPoolFreeCount(SwhGetSecBufPoolHandle())) << "FEC packet pool";
    }
    u32 decFree = 0, encFree = 0, pktFree = 0;
};

// Asks the codec itself for its state, so the checks see what reached the decoder and not what the
// switch meant to send.
tagEcDecStatus Config(void *h)
{
    tagEcDecStatus st{};
    EXPECT_EQ(0u, g_ecDecIntfcFxns.EcDecControl(h, ECDEC_GET_CONFIGINFO, &st));
    return st;
}

TEST_F(SwhvSecTest, DecodersTakeOnePoolBufferAndTheirParameters)
{
    // The open field goes only to the restore decoder; SWHV_InitSecDecHandle has no such argument,
    // so the send row passes 0 nowhere and still expects 1.
    struct Case {
        const char *name;
        u32 id, vidPtl, wantPtl, open, wantOpen, wantOutMode;
        bool restore;
    };
    const Case cases[] = {
        { "restore decoder, protocol 5 becomes 4", kRestoreId, 5, 4, 1, 1, 1, true },
        { "restore decoder of a local channel starts closed", kRestoreId, 2, 2, 0, 0, 1, true },
        { "send decoder starts open, output mode 0", kSendId, 2, 2, 0, 1, 0, false },
    };
    for (const Case &c : cases) {
        void *h = c.restore ? SWHV_InitSecRestorHandle(c.id, c.vidPtl, 0, 0, c.open)
                            : SWHV_InitSecDecHandle(c.id, c.vidPtl, 0);
        ASSERT_NE(nullptr, h) << c.name;
        EXPECT_EQ(decFree - 1, SwhGetBufPoolFreeCount(SwhGetSecDecBufPoolHandle())) << c.name;
        tagEcDecStatus st = Config(h);
        EXPECT_EQ(c.id, st.udwChanNo) << c.name;
        EXPECT_EQ(c.wantPtl, st.udwVidPtl) << c.name;
        EXPECT_EQ(c.wantOpen, st.udwOpenFlag) << c.name;
        EXPECT_EQ(c.wantOutMode, st.udwEcOutMode) << c.name;
        // Four... three records in one 204800-byte buffer, each 1 to 16
        // bytes above its base, on a multiple of 16.
        const auto *dh = static_cast<const tagEcDecHandle *>(h);
        // Record 0 starts the pool buffer and its aligned address is the handle itself. The handle
        // therefore lives inside the buffer, and dh must not be read once the channel is deleted.
        const u8 *buf = static_cast<const u8 *>(dh->apBaseAddr[0]);
        EXPECT_EQ(h, dh->apAlignAddr[0]) << c.name;
        for (u32 i = 0; i < VID_EC_DEC_MEM_RECS; ++i) {
            uintptr_t a = reinterpret_cast<uintptr_t>(dh->apAlignAddr[i]);
            uintptr_t b = reinterpret_cast<uintptr_t>(dh->apBaseAddr[i]);
            EXPECT_EQ(0u, a % 16) << c.name << " record " << i;
            // The aligned address lies strictly above the base, so a base already on a multiple of
            // 16 moves a full 16: 0x1000 and 0x100F both give 0x1010.
            EXPECT_GE(a - b, 1u) << c.name;
            EXPECT_LE(a - b, 16u) << c.name;
            EXPECT_LE(a + dh->audwMemSize[i], reinterpret_cast<uintptr_t>(buf) + SWHV_SECDEC_POOL_LEN) << c.name;
        }
        EXPECT_EQ(0u, SWHV_DeleteOneEcDecChannl(h)) << c.name;
    }
}

TEST_F(SwhvSecTest, MemoryRequestsAboveThePoolLimitTakeNoBuffer)
{
    struct Case {
        const char *name;
        bool dec;
        std::vector<u32> sizes;
        u32 rc;
    };
    // The decoder sizes sit on either side of the limit: 204720 plus 80 is exactly the 204800-byte
    // buffer and is refused, while one byte less fits. The encoder pair brackets its own limit in
    // the same way.
    const Case cases[] = {
        { "decoder 204719 bytes", true, { 100000, 100000, 4719 }, 0 },
        { "decoder 204720 bytes", true, { 100000, 100000, 4720 }, 1 },
        { "encoder 11183 bytes", false, { 183, 11000 }, 0 },
        { "encoder 11184 bytes", false, { 184, 11000 }, 1 },
        { "no records", true, {}, 0 },
    };
    for (const Case &c : cases) {
        TagVidEcMemRec tab[5]{};
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            tab[i] = TagVidEcMemRec{ c.sizes[i], 16, nullptr, nullptr };
        }
        i32 n = static_cast<i32>(c.sizes.size());
        u64 pool = c.dec ? SwhGetSecDecBufPoolHandle() : SwhGetSecEncBufPoolHandle();
        u32 before = SwhGetBufPoolFreeCount(pool);
        EXPECT_EQ(c.rc, c.dec ? SWHV_MallocMemory4SECDec(tab, n) : SWHV_MallocMemory4SECEnc(tab, n)) << c.name;
        // Success alone does not mean a buffer was taken: an empty table returns 0 and leaves the
        // pool as it was.
        bool took = c.rc == 0 && n > 0;
        EXPECT_EQ(before - (took ? 1 : 0), SwhGetBufPoolFreeCount(pool)) << c.name;
        for (i32 i = 0; took && i < n; ++i) {
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(tab[i].pAlignAddr) % 16) << c.name;
        }
        // Freeing runs after refused and empty requests too. It must succeed there without giving
        // back a buffer that was never taken, which the TearDown counts would show.
        EXPECT_EQ(0u, c.dec ? SWHV_FreeMem4SECDec(tab, n) : SWHV_FreeMem4SECEnc(tab, n)) << c.name;
        EXPECT_EQ(nullptr, tab[0].pBaseAddr) << c.name;
    }
    EXPECT_EQ(1u, SWHV_MallocMemory4SECDec(nullptr, 3));
    EXPECT_EQ(1u, SWHV_FreeMem4SECDec(nullptr, 3));
}

TEST_F(SwhvSecTest, FailedCreatesAndDeletesKeepThePoolRight)
{
    // An init the codec refuses (protocol 9) gives the buffer back.
    tagEcDecInitParams p{};
    p.udwChanNo = kRestoreId;
    p.udwVidPtl = 9;
    EXPECT_EQ(nullptr, SWHV_CreateOneEcDecChannl(VidEcDecGetIntfcFxnc(), &p));
    EXPECT_EQ(nullptr, SWHV_InitSecRestorHandle(kRestoreId, 9, 0, 0, 1));
    EXPECT_EQ(nullptr, SWHV_CreateOneEcDecChannl(nullptr, &p));
    EXPECT_EQ(nullptr, SWHV_CreateOneEcDecChannl(VidEcDecGetIntfcFxnc(), nullptr));
    // Checked here as well as in TearDown, so that a buffer lost by a failed create is not blamed
    // on the deletes below.
    EXPECT_EQ(decFree, SwhGetBufPoolFreeCount(SwhGetSecDecBufPoolHandle()));

    // Deletes the codec refuses keep the memory.
    EXPECT_EQ(1u, SWHV_DeleteOneEcDecChannl(nullptr));
    EXPECT_EQ(1u, SWHV_DeleteOneEcEncChannl(nullptr));
    // Two stages of refusal: this handle has no function table, so the codec cannot be called; the
    // next has the table but was never initialised, so the codec itself refuses. Both live on the
    // stack, so nothing of theirs may go to the pool.
    tagEcDecHandle noFxns{};
    EXPECT_EQ(1u, SWHV_DeleteOneEcDecChannl(&noFxns));
    tagEcDecHandle uninit{};
    uninit.pFxns = VidEcDecGetIntfcFxnc();
    EXPECT_EQ(1u, SWHV_DeleteOneEcDecChannl(&uninit));
    tagEcEncHandle encUninit{};
    encUninit.pFxns = VidEcEncGetIntfcFxnc();
    EXPECT_EQ(1u, SWHV_DeleteOneEcEncChannl(&encUninit));
}

TEST_F(SwhvSecTest, SwitchAndProtocolCommandsReachTheDecoder)
{
    // Created closed and with protocol 2, so each command below has a visible change to make.
    void *h = SWHV_InitSecRestorHandle(kRestoreId, 2, 0, 0, 0);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(0u, SWHV_StmSecSetDecSwitch(h, kRestoreId, 7));
    EXPECT_EQ(1u, Config(h).udwOpenFlag) << "any nonzero switches on";
    EXPECT_EQ(0u, SWHV_SecSetDecVidPtl(h, kRestoreId, 3));
    EXPECT_EQ(3u, Config(h).udwVidPtl);
    EXPECT_EQ(0u, SWHV_StmSecSetDecSwitch(h, kRestoreId, 0));
    EXPECT_EQ(0u, Config(h).udwOpenFlag);
    EXPECT_EQ(1u, SWHV_StmSecSetDecSwitch(nullptr, kRestoreId, 1));
    tagEcDecHandle noFxns{};
    EXPECT_EQ(1u, SWHV_SecSetDecVidPtl(&noFxns, kRestoreId, 2));
    tagEcDecHandle uninit{};
    uninit.pFxns = VidEcDecGetIntfcFxnc();
    EXPECT_EQ(1u, SWHV_StmSecSetDecSwitch(&uninit, kRestoreId, 1)) << "the codec's refusal is a failure";
    EXPECT_EQ(0u, SWHV_DeleteOneEcDecChannl(h));
}

TEST_F(SwhvSecTest, TraceCallbackFallsBackOnEmptyText)
{
    // A null format is the one failure; empty text and a 2000-character text both still return 0.
    EXPECT_EQ(-1, SWHV_TRACE4SecCBB(nullptr));
    EXPECT_EQ(0, SWHV_TRACE4SecCBB("%s", ""));
    EXPECT_EQ(0, SWHV_TRACE4SecCBB("chn %d", 3));
    std::string big(2000, 'x');
    EXPECT_EQ(0, SWHV_TRACE4SecCBB("%s", big.c_str()));
}


// The send decoder's output goes to its channel's shared queue.
TEST_F(SwhvSecTest, SendDecoderFedRsReleasesTheSourcePacketsToItsQueue)
{
    // Three frames of ten slices: RS groups of 10 data and 4 check packets.
    // The decoder learns RS from the first check packet, so the first group
    // leaves as it came (its last packet keeps the group-end mark).
    const std::vector<Bytes> src = swtest::RsSourcePackets();
    swtest::RsEncoder enc;
    for (const Bytes &p : src) {
        enc.Feed(p);
    }
    ASSERT_EQ(42u, enc.wire.size());
    swtest::ShmQueue shm(64);
    SWHV_CHAN_INFO_S *rec = SWHV_GetSwhvChanInfoByChanNo(kChan);
    // The decoder's output finds its queue in steps: the send id names channel 3, the channel
    // names stream 104, and the stream names the shared queue.
    rec->stmNO = 104;
    ASSERT_EQ(0u, SwhvSetShareQHandleByStmNo(shm.id, 104));
    // Index 99 lies beyond the 42 wire packets, so that round loses nothing. Index 18 is the fifth
    // data packet of the second group, which covers 14 to 27, so source packet 14 has to be
    // rebuilt from the check packets.
    for (size_t lost : { size_t{ 99 }, size_t{ 18 } }) {
        // Both rounds send the same sequence numbers, so the second must not start from the last
        // number of the first.
        rec->udwLastSeqNum = 0xFFFFFFFFu;
        void *h = SWHV_InitSecDecHandle(kSendId, VID_EC_PTL_H264, 0);
        ASSERT_NE(nullptr, h);
        for (size_t i = 0; i < enc.wire.size(); ++i) {
            if (i == lost) {
                continue;
            }
            // Each packet gets its own pool buffer, which passes to the decoder with the call;
            // this code does not free it, and TearDown checks that it came back.
            void *fec = SwhGetEmptyBufFromBufPool(SwhGetSecBufPoolHandle());
            ASSERT_NE(nullptr, fec);
            std::memcpy(fec, enc.wire[i].data(), enc.wire[i].size());
            EXPECT_EQ(0u, static_cast<tagEcDecHandle *>(h)->pFxns->EcDecProcess(h, static_cast<u8 *>(fec),
                                                                              static_cast<u32>(enc.wire[i].size())))
                << i;
        }
        EXPECT_EQ(0u, SWHV_DeleteOneEcDecChannl(h));
        // Room for 64 where 30 are due, so a check packet or a duplicate that slipped through
        // would show in the count.
        OsShmBuffer *got[64] = {};
        const u32 n = static_cast<u32>(OsShmAdvancedReadBulkQueue(shm.id, 0, got, 64));
        ASSERT_EQ(src.size(), n) << "lost " << lost;
        for (size_t i = 0; i < src.size(); ++i) {
            // After the first group, RS output hands nal_ref_idc 2 on as 1 (a group's last packet gets its value
            // back from the check header).
            Bytes want = src[i];
            // Packets 10 to 18 and 20 to 28 expect the changed header byte; 19 and 29, the last of
            // their groups, must equal the source.
            if (i >= 10 && i % 10 != 9) {
                want[12] = 0x21;
            }
            // Packet 9 ends the first group, which passes through in the encoder's form: the RTP
            // marker bit is cleared and the header byte is already changed.
            if (i == 9) {
                want[1] &= 0x7F;
                want[12] = 0x21;
            }
            EXPECT_EQ(want, Bytes(got[i]->pData, got[i]->pData + got[i]->dataLen)) << "lost " << lost << ": " << i;
            (void)OsShmAdvancedMemFreeBuffer(got[i]);
        }
    }
    (void)SwhvSetShareQHandleByStmNo(0, 104);
    (void)SWHV_InitOneSwhvChanlInfo(kChan);
}

}  // namespace
