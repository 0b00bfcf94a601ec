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

SWHV_ADD_ROUTER Route(u8 isLocOrRem, u8 dir, u8 strm, u16 band, u32 handle)
{
    SWHV_ADD_ROUTER r{};
    r.isLocOrRem = isLocOrRem;
    r.Dir = dir;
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
    bufs.clear();
}

u32 BindRemote(u32 chan, u32 band)
{
    SWHV_CHAN_INFO_S *rec = SWHV_GetSwhvChanInfoByChanNo(chan);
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
    __atomic_store_n(&rec->udwSndChanStatus, 0u, __ATOMIC_RELEASE);
    rec->udwRecvUsed = 0;
    (void)SWHV_DeleteBindingDataChanFromSwhvChan(chan);
}

ShmQueue::ShmQueue(u32 n)
{
    static std::atomic<int> seq{ 0 };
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

void ShmQueue::Put(const std::vector<u8> &pkt)
{
    OsShmBuffer *b = OsShmAdvancedMemAllocBuffer(id, 0);
    ASSERT_NE(nullptr, b);
    std::memcpy(b->pData, pkt.data(), pkt.size());
    b->dataLen = static_cast<u32>(pkt.size());
    OsShmBuffer *one[1] = { b };
    ASSERT_EQ(0, OsShmAdvancedWriteBulkQueue(id, one, 1));
}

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
    out.swap(g_recorded);
    return out;
}

size_t RecordedCount()
{
    std::lock_guard<std::mutex> hold(g_recordedMutex);
    return g_recorded.size();
}

}  // namespace swtest
