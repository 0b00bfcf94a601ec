/*
 * Boots the video engine inside a test process, with fake tasks in place of some of its
 * neighbours, and lets tests send messages in and see what comes out. Each fake's thread runs
 * Record, which files messages by receiving task in a map guarded by g_mutex; Of and WaitCount
 * read it from the test's side. Network packets leave by a shared memory queue instead, which
 * RouteStream96 must set up before ReadNetwork or WaitNetwork is used. Fakes are registered before
 * the engine starts and removed before it is stopped.
 */
#include "adapter_booted.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <map>
#include <mutex>

#include "adapter_recreations.h"
#include "jvqv_main_ctrl.h"
#include "jvqv_trace.h"
#include "nuvi_testing_services.h"
#include "stmproc_test_support.h"
#include "swhv.h"

namespace adtest {

namespace {

std::mutex g_mutex;
std::map<std::string, std::vector<Got>> g_got;  // guarded by g_mutex

// The buffer type travels in the OS message block behind the engine message.
constexpr size_t kBlockBufTypeAt = 152;

u32 Record(TagMsgBlock *block)
{
    Got got;
    (void)ParseSimpleMsg(block, &got.head);
    std::memcpy(&got.bufType, reinterpret_cast<const u8 *>(block) + kBlockBufTypeAt, sizeof(u32));
    // ulParam1 is taken as an engine buffer only if all of these hold; otherwise it is kept as a
    // plain value and the payload stays empty. The bytes are copied before the buffer goes back,
    // as the pool may hand it out again at once.
    if (got.head.ulParam1 != 0 && got.bufType >= 1 && got.bufType <= 6 && got.head.ulParam2 <= 4096) {
        const u8 *p = reinterpret_cast<const u8 *>(got.head.ulParam1);
        got.payload.assign(p, p + got.head.ulParam2);
        (void)JVQV_ReturnBuffer(reinterpret_cast<void *>(got.head.ulParam1), got.head.ulParam2, got.bufType);
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    // The name may fill its field without a NUL, so its length is bounded.
    g_got[std::string(block->recvTaskName, strnlen(block->recvTaskName, OS_MSG_NAME_LEN))].push_back(got);
    return 0;
}

}  // namespace

std::vector<Got> Of(const std::string &task, u16 id)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<Got> out;
    for (const Got &g : g_got[task]) {
        if (g.head.usMsgID == id) {
            out.push_back(g);
        }
    }
    return out;
}

// Waits for at least n, not exactly n. Recorded messages are not removed, so those from before the
// call count too.
bool WaitCount(const std::string &task, u16 id, size_t n)
{
    return nuvi::testing::WaitFor([&] { return Of(task, id).size() >= n; });
}

// Builds a 12-byte RTP header and the payload: version 2 without padding, extension or CSRCs,
// payload type 96, marker clear. The sequence number is big-endian, 0x1234 giving 0x12, 0x34;
// timestamp and SSRC keep the fill byte.
Bytes Rtp(u16 seq, size_t payload, u8 fill)
{
    Bytes p(12 + payload, fill);
    p[0] = 0x80;
    p[1] = 96;
    p[2] = static_cast<u8>(seq >> 8);
    p[3] = static_cast<u8>(seq);
    return p;
}

// Appends three words in host byte order, 12 bytes, so a packet of 112 bytes becomes 124.
Bytes WithTrailer(const Bytes &rtp, u32 port)
{
    Bytes out = rtp;
    const u32 t[3] = { port, 0, 0xFFFFFFFFu };
    const u8 *b = reinterpret_cast<const u8 *>(t);
    out.insert(out.end(), b, b + sizeof(t));
    return out;
}

FakeTask::FakeTask(const char *name) : name_(name)
{
    EXPECT_EQ(0u, OsMsgRegTask(name, 0, Record));
    // The thread uses this object's name_, so a FakeTask must stay at its address; Booted keeps
    // them behind unique_ptr. Registration comes first, so the routine finds the name.
    loop_ = std::thread([this] { (void)OsMsgTaskRoutineByName(name_.c_str()); });
}

FakeTask::~FakeTask()
{
    (void)OsMsgUnregTask(nullptr, 0, name_.c_str());
    // Waits for the routine to return, hence the unregistering first; name_ must outlive the
    // thread.
    loop_.join();
}

u32 InUse(u32 type)
{
    return JVQV_GetQueueTblPtr()[type].count - sptest::FreeBuffers(type);  // the count is fixed at start-up
}

Booted::Booted(bool withStreamProcessing, bool fakeVio)
{
    std::string error;
    EXPECT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, JVQV_PROC_NAME, nullptr, &error)) << error;
    const std::string dir = tmp.file("cfg/video");
    (void)mkdir(dir.c_str(), 0755);
    // VSPC and VSPS are started for real or left out; when left out, VSPC gets a fake further
    // down, so the name has one owner either way.
    const std::string sp = withStreamProcessing ? "<task>VSPC</task><task>VSPS</task>" : "";
    nuvi::testing::WriteFile(dir + "/nuvi_video_start_tasks.xml",
                             "<start_tasks><chip isMaster=\"true\"><tasks>" + sp +
                                 "<task>SWHV</task><task>SWHV_TIMER</task><task>VLCM</task><task>VRMS</task>"
                                 "</tasks></chip></start_tasks>");
    nuvi::testing::WriteFile(dir + "/nuvi_video_terminal_info.xml",
                             "<terminal terminal=\"10\"><chip isMaster=\"true\">1</chip></terminal>");
    // Copied from the source tree, so the queues and limits under test are those of the project's
    // own configuration.
    for (const char *f : { "nuvi_video_memory_queue.xml", "nuvi_video_chip_cap.xml" }) {
        nuvi::testing::WriteFile(dir + "/" + f, nuvi::testing::ReadFile(std::string(NUVI_SOURCE_DIR) + "/config/video/" + f));
    }
    EXPECT_EQ(0u, OsMsgInit(JVQV_PROC_NAME));
    // Registered before the engine thread starts, so what it sends while starting is recorded,
    // such as the message to VCTL awaited below.
    for (const char *name : { "VCTL", "VCODEC", "VSPR", "VDECSTM", "VCAP" }) {
        fakes_.push_back(std::make_unique<FakeTask>(name));
    }
    if (!withStreamProcessing) {
        fakes_.push_back(std::make_unique<FakeTask>("VSPC"));  // a recording row for main control's requests
    }
    if (fakeVio) {
        fakes_.push_back(std::make_unique<FakeTask>("VIO"));
    }
    // Main control's start, as JVQV_InitMC runs it: the buffer queues, then the adapter's tables and lists.
    EXPECT_EQ(0u, InitVideoConfigPath(""));
    EXPECT_EQ(0u, NuviVideoInitTerminalInfo());
    JVQV_InitMsgQue();
    EXPECT_EQ(2048u, JVQV_GetHeapSizeByBuffType(JVQV_RTP_LOCAL_BUF_TYPE));
    EXPECT_EQ(0u, JvqvInitCommAdp());
    EXPECT_EQ(0u, JvqvInitStm());
    EXPECT_EQ(0u, JVQV_StmInit());
    EXPECT_EQ(0u, JvqvStmWallpaperDecInitial());
    adtest::ForgetReCreations();
    JvqvSetMsgQueInitOk();
    // Only the presence of ADTRACE counts: set to 0 or to nothing, it still turns tracing on.
    JVQV_SetVideoTracLevel(getenv("ADTRACE") ? 4 : 0);
    engine_ = std::thread([] { (void)NuviVideoTaskMain(nullptr); });
    // Up: every started task counted itself (main control hears of it), the switch registered its
    // channels; VLCM has no send timer while nothing waits to be sent.
    EXPECT_TRUE(WaitCount("VCTL", VIDEO_INIT_OK_MSG, 1));
    EXPECT_TRUE(nuvi::testing::WaitFor([] {
        JvqvVid2SwhEntry e{};
        return JvqvGetVid2SwhEntry(107, &e) == 0;
    }));
    EXPECT_EQ(0u, JvqvGetStmSendTimerId());
}

// Held buffers go back while the switch can still take them, and the fakes end before the message
// layer they run on is destroyed. The engine thread is joined last.
Booted::~Booted()
{
    ReleaseSwitchBuffers();
    fakes_.clear();
    (void)OsMsgDestroy(JVQV_PROC_NAME);
    if (engine_.joinable()) {
        engine_.join();
    }
}

// Once sent, the buffer belongs to the receiver; if sending fails it is returned here. A nonzero
// lenOverride changes only the length the message claims: 112 bytes with an override of 50 are all
// copied but announced as 50.
u32 Booted::Send(u32 sender, u32 task, u16 id, u16 sub, const Bytes &payload, u32 type, u32 lenOverride)
{
    TagJvqvSmsg m{};
    m.kind = 1;
    m.routeWord = type;
    m.usMsgID = id;
    m.usSubMsgID = sub;
    void *buf = JVQV_GetBuffer(type, static_cast<u32>(payload.size()));
    EXPECT_NE(nullptr, buf);
    if (buf == nullptr) {
        return JVQV_ERR;
    }
    std::memcpy(buf, payload.data(), payload.size());
    m.ulParam1 = reinterpret_cast<u64>(buf);
    m.ulParam2 = lenOverride != 0 ? lenOverride : payload.size();
    const u32 cpu = JVQV_GetLocalCpuId();
    const u32 ret = JVQV_SendMsg(cpu, sender, cpu, task, &m);
    if (ret != 0) {
        (void)JVQV_ReturnBuffer(buf, static_cast<u32>(payload.size()), type);
    }
    return ret;
}

u32 Booted::SendValue(u32 sender, u32 task, u16 id, u16 sub, u64 p1, u32 p2)
{
    TagJvqvSmsg m{};
    m.routeWord = JVQV_ROUTE_PLAIN;
    m.usMsgID = id;
    m.usSubMsgID = sub;
    m.ulParam1 = p1;
    m.ulParam2 = p2;
    const u32 cpu = JVQV_GetLocalCpuId();
    return JVQV_SendMsg(cpu, sender, cpu, task, &m);
}

// The trailer takes 12 of the 2048 bytes of a local RTP buffer, which leaves 2036 for rtp.
u32 Booted::SendLocal(const Bytes &rtp, u32 port)
{
    return Send(TASKIDX_VSPS, TASKIDX_VLCM, 0x6021, 0, WithTrailer(rtp, port), JVQV_RTP_LOCAL_BUF_TYPE);
}

// A failed ASSERT leaves only this function, so the caller has to check for fatal failures before
// relying on the route.
void Booted::RouteStream96(u32 buffers)
{
    const std::string base = nuvi::testing::UniqueName("adq");
    ASSERT_NE(nullptr, OsShmAdvancedQueueServerInit(base.c_str()));
    u32 type = 0;
    // Picks the first size class that holds 2048 bytes.
    while (OsShmAdvancedBytes(type) < 2048) {
        ++type;
    }
    OsShmQueAttr attr{};
    attr.sizeType = type;
    attr.buffNum = buffers;
    ASSERT_EQ(0, OsShmAdvancedBuffCreateQueue(&attr, &queue_));
    ASSERT_EQ(0, OsShmAdvancedInitQueue(queue_, "VIDEO"));
    ASSERT_EQ(0, OsShmAdvancedActivateQueue(queue_, 1));
    for (int isLocOrRem : { 0, 1 }) {
        SWHV_ADD_ROUTER r{};
        r.isLocOrRem = static_cast<u8>(isLocOrRem);
        r.Dir = 1;
        r.RcvStrmNo = 0xFF;
        r.SndStrmNo = 96;
        r.ucProtocol = 2;
        r.usBand = 16000;
        r.shareQHandle = isLocOrRem == 1 ? queue_ : 0;
        ASSERT_EQ(0u, Send(TASKIDX_VCTL, TASKIDX_SWHV, SWITCH_MSG_ADD_VIDEO_CHAN, 96,
                           Bytes(reinterpret_cast<u8 *>(&r), reinterpret_cast<u8 *>(&r) + sizeof(r)), JVQV_BUFFER_MSG));
    }
    // The fields are packed into one word, here 0x160000060; the one at bit 32 needs 64-bit
    // arithmetic.
    ASSERT_EQ(0u, SendValue(TASKIDX_VCTL, TASKIDX_SWHV, SWITCH_MSG_VIDEO_SWITCH, 0,
                            96u | (0u << 8) | (96ull << 24) | (1ull << 32)));
    const u32 q = queue_;
    // The switch handles these messages on its own thread, so packets sent before both channels
    // report status 1 could miss the route.
    ASSERT_TRUE(nuvi::testing::WaitFor([q] {
        const SWHV_CHAN_INFO_S *loc = SWHV_GetSwhvChanInfoByChanNo(45);
        return SwhvGetShareQHandleByStmNo(96) == q && __atomic_load_n(&loc->udwSndChanStatus, __ATOMIC_ACQUIRE) == 1 &&
               SWHV_GetSwhvChanInfoByChanNo(SWHV_GetRemChanNoByStreamNo(96))->udwSndChanStatus == 1;
    }));
}

// Drains the queue in batches of up to 256 until a read gives none: 300 packets come as 256 and
// 44. Each is copied out before its buffer is freed.
std::vector<Bytes> Booted::ReadNetwork()
{
    std::vector<Bytes> out;
    OsShmBuffer *got[256] = {};
    for (u32 n; (n = OsShmAdvancedReadBulkQueue(queue_, 0, got, 256)) > 0;) {
        for (u32 i = 0; i < n; ++i) {
            out.emplace_back(got[i]->pData, got[i]->pData + got[i]->dataLen);
            (void)OsShmAdvancedMemFreeBuffer(got[i]);
        }
    }
    return out;
}

// Reading removes packets, so they gather in got across polls. What got already holds counts: with
// 2 in it and n at 5, three more are enough.
bool Booted::WaitNetwork(std::vector<Bytes> &got, size_t n)
{
    return nuvi::testing::WaitFor([&] {
        for (Bytes &b : ReadNetwork()) {
            got.push_back(std::move(b));
        }
        return got.size() >= n;
    });
}

// Takes buffers until the getter returns null, leaving the pool empty for tests of that case.
// Stream 96 needs its switch entry first.
void Booted::HoldSwitchBuffers()
{
    JvqvVid2SwhEntry e{};
    ASSERT_EQ(0u, JvqvGetVid2SwhEntry(96, &e));
    for (void *b; (b = e.pfnGet(2048)) != nullptr;) {
        held_.push_back(b);
    }
    ASSERT_FALSE(held_.empty());
}

// Gives back at most n, the last taken first. Without an entry for stream 96 it does nothing, so
// the destructor can call it on an unrouted engine.
void Booted::ReleaseSwitchBuffers(size_t n)
{
    JvqvVid2SwhEntry e{};
    if (JvqvGetVid2SwhEntry(96, &e) != 0) {
        return;
    }
    while (n-- > 0 && !held_.empty()) {
        e.pfnRelease(held_.back(), 2048);
        held_.pop_back();
    }
}

}  // namespace adtest
