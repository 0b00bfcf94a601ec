// The booted encoder side and its recording fakes.
#include "codec_enc_booted.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

#include "jvqv_codec_ctrl.h"
#include "jvqv_main_ctrl.h"
#include "nuvi_testing_services.h"
#include "os_msg.h"

namespace enctest {

namespace {

// Each fake runs on its own thread while test code reads the results, so the records below are
// touched only with this mutex held.
std::mutex g_mutex;
std::map<std::string, std::vector<Got>> g_got;  // guarded by g_mutex
std::vector<const void *> g_released;            // guarded by g_mutex
std::condition_variable g_arrived;               // a fake received, with g_mutex

const char *const kFakes[] = { "VCTL", "VIO", "VSPC", "VSPR", "VSPS", "SWHV" };

// Shared handler for every fake task. It takes ownership of a message's pool buffer, so it copies
// the payload out and gives the buffer back before filing the message under the receiving task's
// name.
u32 Record(TagMsgBlock *block)
{
    Got got;
    (void)ParseSimpleMsg(block, &got.head);
    std::memcpy(&got.bufType, &block->reserved[56], sizeof(u32));
    /* Value messages carry route word 0 or 24; a buffer's type is 1..23. */
    if (got.head.ulParam1 != 0 && got.head.ulParam2 != 0 && got.bufType >= 1 && got.bufType < JVQV_ROUTE_PLAIN) {
        // The copy must come before the return, because the pool may hand the buffer out again at
        // once.
        const u8 *p = reinterpret_cast<const u8 *>(got.head.ulParam1);
        got.payload.assign(p, p + got.head.ulParam2);
        EXPECT_EQ(1u, JVQV_ReturnBuffer(reinterpret_cast<void *>(got.head.ulParam1), got.head.ulParam2, got.bufType))
            << "message " << got.head.usMsgID;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    // The length is bounded because a name that fills the field has no terminator.
    g_got[std::string(block->recvTaskName, strnlen(block->recvTaskName, OS_MSG_NAME_LEN))].push_back(got);
    g_arrived.notify_all();
    return 0;
}

// Keeps only the address and never reads through it, so tests compare pointers rather than picture
// contents.
u32 ReleaseOsImg(u32, void *picture)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_released.push_back(picture);
    return 0;
}

// SyncCodec counts ring records with this ID, so a test sending the same ID itself would add to
// that count.
constexpr u16 kSyncId = MSG_APP_STMPROC_M3_SET_IFRAME_INTERVAL;

}  // namespace

// Returns copies in arrival order, usable without the lock. Even this lookup needs the lock, since
// operator[] inserts an empty entry for a task not seen yet.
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

// The caller must hold g_mutex. WaitCount's predicate runs with it already locked, and std::mutex
// cannot be locked twice by one thread.
size_t CountLocked(const std::string &task, u16 id)
{
    size_t n = 0;
    for (const Got &g : g_got[task]) {
        n += g.head.usMsgID == id ? 1 : 0;
    }
    return n;
}

size_t Count(const std::string &task, u16 id)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return CountLocked(task, id);
}

// The total covers everything recorded since the process started, as nothing clears g_got. With 2
// messages already in, waiting for the next one takes n = 3.
bool WaitCount(const std::string &task, u16 id, size_t n)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    return g_arrived.wait_for(lock, std::chrono::seconds(30), [&] { return CountLocked(task, id) >= n; });
}

// Proves that no buffer of this type is still held by taking the whole pool. With count 4 and one
// buffer outstanding, a try gets 3, puts them back and reports false, and the wait tries again.
// The type indexes the table directly, so it must be a valid queue.
bool AllBuffersBack(u32 type)
{
    const u32 count = JVQV_GetQueueTblPtr()[type].count;
    const u32 size = JVQV_GetQueueTblPtr()[type].size;
    return nuvi::testing::WaitFor([&] {
        std::vector<void *> taken;
        for (u32 i = 0; i < count; i++) {
            void *b = JVQV_GetBuffer(type, size);
            if (b == nullptr) {
                break;
            }
            taken.push_back(b);
        }
        // Returned before the verdict, so a failed try doesn't leave the pool short.
        for (void *b : taken) {
            (void)JVQV_ReturnBuffer(b, size, type);
        }
        return taken.size() == count;
    });
}

std::vector<const void *> ReleasedPictures()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_released;
}

// Stream number and handle derive from encNo to keep encoders apart: encNo 3 gives stream 99 and
// handle 0x5003. Fields not set here stay zero.
tagJVQV_STMPROC_ENC_CONFIG_S Config(u32 encNo, u32 imgType, u32 link, u32 w, u32 h)
{
    tagJVQV_STMPROC_ENC_CONFIG_S c{};
    c.udwEncNo = encNo;
    c.udwStmNo = 96 + encNo;
    c.codecType = 0;
    c.udwEncProto = 2;
    c.udwH264EncProfile = 100;
    c.udwH264EncLevel = 40;
    c.udwImgWidth = w;
    c.udwImgHeight = h;
    c.udwViFramRate = 30;
    c.udwEncFrmRate = 30;
    c.udwOSFrameRate = 30;
    c.udwEncBitRate = 2000000;
    c.EncOrigBitRate = 2000000;
    c.udwImgType = imgType;
    c.udwEncLinkNum = link;
    c.udwHandleLow = 0x5000 + encNo;
    c.udwEncCpuId = JVQV_GetLocalCpuId();
    return c;
}

const char kFixtureXml[] =
    "<codecLibs><codecLib cpuId=\"1\"><enc><lib codecType=\"1\">libnuvi_test_codec_enc.so</lib>"
    "<lib codecType=\"2\">libnuvi_test_codec_enc.so</lib></enc></codecLib></codecLibs>";

// Atomic because a test may change the time while another thread reads it through TestClock.
std::atomic<u32> g_now{ 100000 };
u32 TestClock() { return g_now.load(); }

// ASSERT leaves only this helper, so the calling test carries on after a failure. It checks the
// send, not the handling; SyncCodec waits for that.
void Create(Booted &b, const tagJVQV_STMPROC_ENC_CONFIG_S &cfg)
{
    ASSERT_EQ(0u, b.SendToCodec(MSG_APP_STMPROC_M3_CREATE_ENC, &cfg, sizeof(cfg)));
}

void Link(Booted &b, u32 imgType, u32 link, u32 nodeType)
{
    ASSERT_EQ(0u, b.SendValue(VIDEO_OSLINK_NOTIFY_CREATE_ENC, static_cast<u16>(imgType), link, nodeType));
}

std::string RealPluginXml() { return nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/video/nuvi_video_codec_lib.xml"); }

Booted::Booted(const std::string &codecLibXml, const std::vector<std::string> &tasks)
{
    roots_.Start();
    const std::string dir = roots_.Tmp().file("cfg/video");
    jvqvtest::StageVideoDir(dir, jvqvtest::StartTasks(tasks));
    nuvi::testing::WriteFile(dir + "/nuvi_video_codec_lib.xml", codecLibXml);
    nuvi::testing::WriteFile(dir + "/nuvi_video_memory_queue.xml",
                             nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/video/nuvi_video_memory_queue.xml"));
    EXPECT_EQ(0u, OsMsgInit(JVQV_PROC_NAME));
    for (const char *name : kFakes) {
        EXPECT_EQ(0u, OsMsgRegTask(name, 0, Record));
        // The name is captured by value and points to a string literal, so it outlives the thread.
        fakes_.emplace_back([name] { (void)OsMsgTaskRoutineByName(name); });
    }
    /* Main control makes the buffer queues at its start; VCTL is a fake. */
    EXPECT_EQ(0u, InitVideoConfigPath(""));
    EXPECT_EQ(0u, NuviVideoInitTerminalInfo());
    JVQV_InitMsgQue();
    // Installed before the engine thread starts, so no early release can miss the recorder.
    JvqvCodecEncSetOsImgRelease(ReleaseOsImg);
    JvqvSetMsgQueInitOk();
    engine_.reset(new jvqvtest::EngineThread());
    EXPECT_TRUE(WaitCount("VCTL", VIDEO_CODEC_MAIN_CAPABILITY, 1));
    /* VENCIMG starts after VCODEC: a picture sent before its queue exists
     * is refused. Both tasks have counted themselves ready once main control
     * hears the engine is up. */
    EXPECT_TRUE(WaitCount("VCTL", VIDEO_INIT_OK_MSG, 1));
}

Booted::~Booted()
{
    // Unregistering comes first because the joins below have no timeout and need the task routines
    // to end.
    for (const char *name : kFakes) {
        (void)OsMsgUnregTask(nullptr, 0, name);
    }
    for (std::thread &t : fakes_) {
        t.join();
    }
    char proc[OS_MSG_NAME_LEN] = {};
    EXPECT_EQ(0u, OsMsgGetProcName(proc, sizeof(proc)));
    (void)OsMsgDestroy(proc);
    engine_.reset();
}

// The payload is copied into a pool buffer, so the caller's memory may go once this returns. The
// route word names the buffer type, which the receiver needs to give it back.
u32 Booted::SendToCodec(u16 id, const void *payload, u32 len, u16 sub)
{
    TagJvqvSmsg m{};
    m.kind = 1;
    m.routeWord = JVQV_CODEC_BUF_MSG;
    m.usMsgID = id;
    m.usSubMsgID = sub;
    void *buf = JVQV_GetBuffer(JVQV_CODEC_BUF_MSG, len);
    EXPECT_NE(nullptr, buf);
    std::memcpy(buf, payload, len);
    m.ulParam1 = reinterpret_cast<u64>(buf);
    m.ulParam2 = len;
    const u32 cpu = JVQV_GetLocalCpuId();
    return JVQV_SendMsg(cpu, TASKIDX_VSPC, cpu, TASKIDX_VCODEC, &m);
}

// The plain route word marks both parameters as numbers; with a buffer type there, a receiver such
// as Record would take them for an address and a length.
u32 Booted::SendValue(u16 id, u16 sub, u64 p1, u32 p2)
{
    TagJvqvSmsg m{};
    m.routeWord = JVQV_ROUTE_PLAIN;
    m.usMsgID = id;
    m.usSubMsgID = sub;
    m.ulParam1 = p1;
    m.ulParam2 = p2;
    const u32 cpu = JVQV_GetLocalCpuId();
    return JVQV_SendMsg(cpu, TASKIDX_VSPC, cpu, TASKIDX_VCODEC, &m);
}

// Only the header is copied; the picture travels as a pointer and must stay alive until the
// encoder side has finished with it.
u32 Booted::SendPicture(u32 imgType, u32 link, NuviVideoCodecImgInfo *picture, u32 sendTime, u16 id)
{
    void *buf = nullptr;
    // Earlier pictures may still hold every header buffer, so this polls for a free one.
    EXPECT_TRUE(nuvi::testing::WaitFor(
        [&] { return (buf = JVQV_GetBuffer(JVQV_CODEC_BUF_IMG_HEADER, sizeof(JVQV_ENC_IMG_HEADER_S))) != nullptr; },
        std::chrono::seconds(20)));
    if (buf == nullptr) {
        return JVQV_ERR;
    }
    JVQV_ENC_IMG_HEADER_S h{};
    h.udwImgType = imgType;
    h.udwOutType = 8;
    h.pOsImg = picture;
    h.udwEncLinkNum = link;
    h.udwSendTime = sendTime;
    std::memcpy(buf, &h, sizeof(h));
    TagJvqvSmsg m{};
    m.kind = 1;
    m.routeWord = JVQV_CODEC_BUF_IMG_HEADER;
    m.usMsgID = id;
    m.usSubMsgID = static_cast<u16>(imgType);
    m.ulParam1 = reinterpret_cast<u64>(buf);
    m.ulParam2 = sizeof(h);
    const u32 cpu = JVQV_GetLocalCpuId();
    return JVQV_SendMsg(cpu, TASKIDX_VIMG, cpu, TASKIDX_VENCIMG, &m);
}

bool Booted::SyncCodec()
{
    /* An I-frame interval change for no encoder: VCODEC logs its refusal in
     * its message ring; the ring's count tells it was handled. */
    JVQV_ENC_ACK_PARAMS_S ack{};
    ack.udwEncNo = 11;
    if (SendToCodec(kSyncId, &ack, sizeof(ack)) != 0) {
        return false;
    }
    // Counted only after a successful send, or the wait would expect a record that never comes.
    syncs_++;
    return nuvi::testing::WaitFor([this] {
        u32 n = 0;
        for (u32 slot = 0; slot < JVQV_MSG_RECORD_NUM; slot++) {
            JVQV_S_MSG_RECORD r{};
            u32 next = 0, wrapped = 0;
            if (JvqvGetCodecMsgRecord(slot, &r, &next, &wrapped) == 0 && r.msg.usMsgID == kSyncId) {
                n++;
            }
        }
        // The ring keeps records of earlier syncs, so the target is the running total: a third
        // sync needs three records, not one.
        return n >= syncs_;
    });
}

}  // namespace enctest
