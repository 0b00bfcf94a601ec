/*
 * Brings the switch up once per process and gives the tests short ways to drive it. Route messages
 * are built here and go through Deal straight into the switch's handler on the calling thread,
 * while the bind helpers write the channel record themselves and then bind. Pools and channel
 * records are shared by the whole process, so a test has to refill what it drained and unbind what
 * it bound. The encoder and the message recorder are called back through plain functions and
 * therefore keep their state in statics.
 */
#include "swhv_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "jvqv_m_adapter.h"
#include "nuvi_testing.h"

namespace swtest {

void InitSwitchOnce()
{
    static std::once_flag once;
    // A failed ASSERT only returns from the lambda, which call_once takes as done: later callers
    // do not retry the setup. The order matters, as the configuration path must be set before the
    // terminal info and the queues are made from it.
    std::call_once(once, [] {
        // The engine's buffer queues, for the messages' payload buffers.
        static nuvi::testing::TempDir tmp;  // lives for the process
        const std::string dir = tmp.file("video");
        mkdir(dir.c_str(), 0755);
        for (const char *f : { "nuvi_video_terminal_info.xml", "nuvi_video_memory_queue.xml" }) {
            nuvi::testing::WriteFile(dir + "/" + f,
                                     nuvi::testing::ReadFile(std::string(NUVI_SOURCE_DIR) + "/config/video/" + f));
        }
        ASSERT_EQ(0u, InitVideoConfigPath(dir.c_str()));
        ASSERT_EQ(0u, NuviVideoInitTerminalInfo());
        const std::string path = dir + "/nuvi_video_memory_queue.xml";
        // The length passed counts the terminating zero.
        ASSERT_EQ(0u, NuviVideoInitMemQueue(path.c_str(), static_cast<u32>(path.size() + 1)));
        ASSERT_EQ(0u, JVQV_CreateQueue());
        SWHV_InitialLogRecord();
        SWHV_ModuleInit();
        ASSERT_EQ(0u, SwhInitSwhToVidBufPool());
        ASSERT_EQ(0u, SwhInitVidToSwhBufPool());
        ASSERT_EQ(0u, SwhInitSECBufPool());
        ASSERT_EQ(0u, SwhInitSECEncBufPool());
        ASSERT_EQ(0u, SwhInitSECDecBufPool());
        ASSERT_EQ(0u, SwhInitH263PlusH263BufPool());
        // The adapter's lists, which the data channels register in, are made by main control first.
        ASSERT_EQ(0u, JvqvInitCommAdp());
        ASSERT_EQ(0u, SWHV_CreateAllVidToSwhvDataChan());
        ASSERT_EQ(0u, SWHV_CreateAllSwhvToVidDataChan());
        ASSERT_EQ(0u, SwhvInitStmNoToShareQHandle());
    });
}

int Deal(u32 sender, u16 id, u16 sub, u64 p1, u32 p2)
{
    JVQV_S_MESSAGE m{};
    m.ulSenderPid = sender;
    m.usMsgID = id;
    m.usSubMsgID = sub;
    m.ulParam1 = p1;
    m.ulParam2 = p2;
    return SWHV_MsgDealHandle(&m);
}

// The buffer always holds a full record; len only goes into the message, so a test can announce a
// length that differs from it. The buffer travels with the message and is not given back here.
int AddRoute(const SWHV_ADD_ROUTER &r, u32 len)
{
    void *buf = JVQV_GetBuffer(JVQV_BUFFER_MSG, sizeof(r));
    EXPECT_NE(nullptr, buf);
    std::memcpy(buf, &r, sizeof(r));
    return Deal(TASKIDX_VCTL, SWITCH_MSG_ADD_VIDEO_CHAN, r.Dir == 1 ? r.SndStrmNo : r.RcvStrmNo,
                reinterpret_cast<u64>(buf), len);
}

int DelRoute(u8 strm, u8 isLocOrRem, u8 dir)
{
    // P1 packs both selectors, isLocOrRem in the low byte and dir in the next: 1 and 1 give 0x101.
    return Deal(TASKIDX_VCTL, SWITCH_MSG_DEL_VIDEO_CHAN, strm,
                static_cast<u64>(isLocOrRem) | (static_cast<u64>(dir) << 8), 0);
}

// The encoder's callbacks get no object pointer and find the instance here, so only one RsEncoder
// may live at a time.
RsEncoder *RsEncoder::self_ = nullptr;

// store_ owns the 48 buffers and is never resized, which keeps the raw pointers in free_ valid.
RsEncoder::RsEncoder() : store_(48, std::vector<u8>(VID_EC_RTP_BUF_LEN))
{
    for (auto &b : store_) {
        free_.push_back(b.data());
    }
    self_ = this;
    tagEcEncInitParams p{};
    p.udwChanNo = 1;
    p.udwOpenFlag = 1;
    p.udwVidPtl = VID_EC_PTL_H264;
    p.eEcMode = VID_EC_MODE_RS;
    p.udwVidBand = 2000000;
    p.ucStndMatIdx = 4;
    p.ucStndMatSat = 100;
    p.uwSliceLen = 1456;
    p.udwLpfDataNum = p.udwMpfDataNum = p.udwSpfDataNum = p.udwNpfDataNum = 10;
    p.udwLpfChkNum = p.udwMpfChkNum = p.udwSpfChkNum = p.udwNpfChkNum = 4;
    p.udwLpfCutLen = p.udwMpfCutLen = p.udwSpfCutLen = p.udwNpfCutLen = 1200;
    // This call fills tab_ with the sizes wanted; the memory is supplied below, before EcEncInit.
    EXPECT_EQ(0u, g_ecEncIntfcFxns.EcEncAlloc(&p, tab_, VID_EC_ENC_MEM_RECS));
    mem_.resize(VID_EC_ENC_MEM_RECS);
    for (u32 i = 0; i < VID_EC_ENC_MEM_RECS; ++i) {
        // The 16 spare bytes leave room for rounding the start up to a multiple of 16, which moves
        // it by at most 15: an address ending in 0x08 becomes 0x17, then 0x10.
        mem_[i].assign(tab_[i].udwSize + 16, 0);
        uintptr_t a = (reinterpret_cast<uintptr_t>(mem_[i].data()) + 15) & ~uintptr_t{ 15 };
        tab_[i].pBaseAddr = mem_[i].data();
        tab_[i].pAlignAddr = reinterpret_cast<void *>(a);
    }
    h_ = tab_[0].pAlignAddr;
    EXPECT_EQ(0u, g_ecEncIntfcFxns.EcEncInit(h_, &p, tab_, VID_EC_ENC_MEM_RECS));
    EXPECT_EQ(0u, g_ecEncIntfcFxns.EcEncSetRtpBufFunc(h_, Get, Snd));
}

RsEncoder::~RsEncoder()
{
    TagVidEcMemRec back[VID_EC_ENC_MEM_RECS]{};
    // self_ is cleared only after this call, so a callback made during it still finds the object;
    // mem_ outlives the destructor's body.
    EXPECT_EQ(0u, g_ecEncIntfcFxns.EcEncFree(h_, back));
    self_ = nullptr;
}

// rtp must fit in VID_EC_RTP_BUF_LEN. The buffer now belongs to the encoder and comes back to
// free_ through Snd.
void RsEncoder::Feed(const std::vector<u8> &rtp)
{
    ASSERT_FALSE(free_.empty());
    u8 *b = free_.back();
    free_.pop_back();
    std::memcpy(b, rtp.data(), rtp.size());
    EXPECT_EQ(0u, g_ecEncIntfcFxns.EcEncProcess(h_, b, static_cast<i32>(rtp.size()), 5));
}

u32 RsEncoder::Get(u32, u8 **buf, u32 *size)
{
    if (self_->free_.empty()) {
        return 1;
    }
    *buf = self_->free_.back();
    self_->free_.pop_back();
    *size = VID_EC_RTP_BUF_LEN;
    return 0;
}

u32 RsEncoder::Snd(u32, u8 *rtp, u32 len)
{
    // Packets below the minimum length are not kept, but their buffer is still returned. wire gets
    // a copy because the buffer may be reused at once.
    if (len >= VID_EC_RTP_MIN_LEN) {
        self_->wire.emplace_back(rtp, rtp + len);
    }
    self_->free_.push_back(rtp);
    return 0;
}

std::vector<std::vector<u8>> RsSourcePackets()
{
    std::vector<std::vector<u8>> src;
    for (u16 f = 0; f < 30; ++f) {
        // Every tenth packet carries the RTP marker that ends its frame: f = 9 gives 0xE0,
        // sequence number 109 and timestamp 0x170. The header's 12 bytes, the NAL byte and 300
        // more make 313.
        std::vector<u8> p = { 0x80, static_cast<u8>(f % 10 == 9 ? 0xE0 : 0x60), 0, static_cast<u8>(100 + f), 0, 0,
                              static_cast<u8>(f / 10 + 1), 0x70, 0, 0, 0, 0, static_cast<u8>(f == 0 ? 0x47 : 0x41) };
        for (u32 i = 0; i < 300; ++i) {
            // Adding f makes the payloads differ between packets, so a mixed-up one shows.
            p.push_back(static_cast<u8>(i * 7 + f));
        }
        src.push_back(p);
    }
    return src;
}

SWHV_ADD_ROUTER Route(u8 isLocOrRem, u8 dir, u8 strm, u16 band, u32 handle)
{
    SWHV_ADD_ROUTER r{};
    r.isLocOrRem = isLocOrRem;
    r.Dir = dir;
    // The side not in use gets 0xFF; AddRoute picks the stream number by the same Dir.
    r.RcvStrmNo = dir == 0 ? strm : 0xFF;
    r.SndStrmNo = dir == 1 ? strm : 0xFF;
    r.ucProtocol = 2;
    r.usBand = band;
    r.shareQHandle = handle;
    return r;
}

std::vector<void *> DrainPool(u64 pool, u32 keep)
{
    std::vector<void *> out;
    while (SwhGetBufPoolFreeCount(pool) > keep) {
        out.push_back(SwhGetEmptyBufFromBufPool(pool));
    }
    return out;
}

void Refill(u64 pool, std::vector<void *> &bufs)
{
    for (void *b : bufs) {
        EXPECT_EQ(0u, SwhReturnBufToBufPool(pool, b));
    }
    // Emptied so that a second call cannot return the same buffers twice.
    bufs.clear();
}

u32 BindRemote(u32 chan, u32 band)
{
    SWHV_CHAN_INFO_S *rec = SWHV_GetSwhvChanInfoByChanNo(chan);
    // The bind call gets only the channel number, so the mark and the band must stand in the
    // record first.
    rec->udwRecvUsed = 1;
    rec->stRecvAttrib.udwBandWidth = band;
    return SWHV_BindSwhToVidDataChan(chan);
}

u32 BindLocal(u32 chan, u32 band)
{
    SWHV_CHAN_INFO_S *rec = SWHV_GetSwhvChanInfoByChanNo(chan);
    rec->udwSndChanStatus = 1;
    rec->stSendAttrib.udwBandWidth = band;
    return SWHV_BindVidToSwhvDataChan(chan);
}

void Unbind(u32 chan)
{
    SWHV_CHAN_INFO_S *rec = SWHV_GetSwhvChanInfoByChanNo(chan);
    // Both marks go before the binding does, whichever side was bound, so the channel is never
    // shown as used without one.
    __atomic_store_n(&rec->udwSndChanStatus, 0u, __ATOMIC_RELEASE);
    rec->udwRecvUsed = 0;
    (void)SWHV_DeleteBindingDataChanFromSwhvChan(chan);
}

ShmQueue::ShmQueue(u32 n)
{
    static std::atomic<int> seq{ 0 };
    // The running number keeps the names of several queues in one process apart.
    const std::string base = nuvi::testing::UniqueName("swq") + std::to_string(seq++);
    EXPECT_NE(nullptr, OsShmAdvancedQueueServerInit(base.c_str()));
    u32 type = 0;
    while (OsShmAdvancedBytes(type) < 2048) {
        ++type;
    }
    OsShmQueAttr attr{};
    attr.sizeType = type;
    attr.buffNum = n;
    EXPECT_EQ(0, OsShmAdvancedBuffCreateQueue(&attr, &id));
    EXPECT_EQ(0, OsShmAdvancedInitQueue(id, "VIDEO"));
    EXPECT_EQ(0, OsShmAdvancedActivateQueue(id, 1));
}

ShmQueue::~ShmQueue() { (void)OsShmAdvancedQueueDeinit("test"); }

// pkt must fit in one buffer of the queue.
void ShmQueue::Put(const std::vector<u8> &pkt)
{
    OsShmBuffer *b = OsShmAdvancedMemAllocBuffer(id, 0);
    ASSERT_NE(nullptr, b);
    std::memcpy(b->pData, pkt.data(), pkt.size());
    b->dataLen = static_cast<u32>(pkt.size());
    OsShmBuffer *one[1] = { b };
    ASSERT_EQ(0, OsShmAdvancedWriteBulkQueue(id, one, 1));
}

// Every buffer is held until the pool is empty, then all go back; an allocation elsewhere
// meanwhile can fail or falsify the count.
u32 ShmQueue::FreeCount() const
{
    std::vector<OsShmBuffer *> got;
    for (OsShmBuffer *b; (b = OsShmAdvancedMemAllocBuffer(id, 0)) != nullptr;) {
        got.push_back(b);
    }
    for (OsShmBuffer *b : got) {
        (void)OsShmAdvancedMemFreeBuffer(b);
    }
    return static_cast<u32>(got.size());
}

namespace {
std::mutex g_recordedMutex;
std::vector<Recorded> g_recorded;  // guarded by g_recordedMutex
}  // namespace

u32 RecordMessage(TagMsgBlock *block)
{
    JVQV_S_MESSAGE m{};
    (void)ParseSimpleMsg(block, &m);
    Recorded r{ m.usMsgID, m.usSubMsgID, {} };
    u32 type = 0;
    std::memcpy(&type, reinterpret_cast<const u8 *>(block) + 152, sizeof(type));
    if (m.ulParam1 != 0) {
        const u8 *p = reinterpret_cast<const u8 *>(m.ulParam1);
        // The bytes are copied before the engine buffer is returned. A zero length records no data
        // and returns the buffer as one of 2048 bytes.
        r.data.assign(p, p + m.ulParam2);
        (void)JVQV_ReturnBuffer(reinterpret_cast<void *>(m.ulParam1), m.ulParam2 == 0 ? 2048 : m.ulParam2, type);
    }
    std::lock_guard<std::mutex> hold(g_recordedMutex);
    g_recorded.push_back(r);
    return 0;
}

std::vector<Recorded> TakeRecorded()
{
    std::lock_guard<std::mutex> hold(g_recordedMutex);
    std::vector<Recorded> out;
    // Swapping under the lock empties the list in the same step, so no message is handed out twice
    // or lost between.
    out.swap(g_recorded);
    return out;
}

size_t RecordedCount()
{
    std::lock_guard<std::mutex> hold(g_recordedMutex);
    return g_recorded.size();
}

}  // namespace swtest
