// The booted stream-processing tasks and their recording fakes.
#include "stmproc_booted.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "jvqv_main_ctrl.h"
#include "jvqv_trace.h"
#include "nuvi_testing_services.h"

namespace sptest {

namespace {

constexpr size_t kRtpBufLen = 2048;  // the RTP pool's buffers
std::mutex g_mutex;
// Messages by the name of the receiving task, in order of arrival. Entries are not cleared between
// tests, so counts run for the life of the process.
std::map<std::string, std::vector<Got>> g_got;  // guarded by g_mutex

// The callback shared by the fake tasks. It runs on their threads, copies the message and its
// payload, and gives the buffer back to its queue, as a real receiver would have to.
u32 Record(TagMsgBlock *block)
{
    Got got;
    (void)ParseSimpleMsg(block, &got.head);
    // The buffer type is read from a fixed offset in the block, by memcpy so that alignment does
    // not matter.
    std::memcpy(&got.bufType, reinterpret_cast<const u8 *>(block) + 152, sizeof(u32));
    const bool hasBuf = got.head.ulParam1 != 0 && got.head.ulParam2 != 0 && got.bufType != JVQV_STMPROC_BUF_NONE &&
                        got.head.ulParam2 <= 4096;
    // Only for types 1 to 6 is the first parameter followed as a pointer; for others just the head
    // is kept.
    if (hasBuf && got.bufType >= 1 && got.bufType <= 6) {
        const u8 *p = reinterpret_cast<const u8 *>(got.head.ulParam1);
        // The copy comes before the return, because a returned buffer may be handed out and
        // overwritten at once.
        got.payload.assign(p, p + got.head.ulParam2);
        (void)JVQV_ReturnBuffer(reinterpret_cast<void *>(got.head.ulParam1), got.head.ulParam2, got.bufType);
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    // The name field may be filled to its last byte without a terminator, so its length is bounded
    // by the field size.
    g_got[std::string(block->recvTaskName, strnlen(block->recvTaskName, OS_MSG_NAME_LEN))].push_back(got);
    return 0;
}

}  // namespace

// Returns copies, so callers can go through them while the fakes keep recording. A task with no
// messages gives an empty list.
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

// Waits for at least n messages in total, including those recorded before the call. A caller that
// wants new ones must add the earlier count, as DrainVlcm does.
bool WaitCount(const std::string &task, u16 id, size_t n)
{
    return nuvi::testing::WaitFor([&] { return Of(task, id).size() >= n; });
}

size_t CountWithParam1(const std::string &task, u16 id, u64 p1)
{
    const std::vector<Got> got = Of(task, id);
    return static_cast<size_t>(std::count_if(got.begin(), got.end(), [&](const Got &g) { return g.head.ulParam1 == p1; }));
}

// Posts an RTP packet to VSPR as if VRMS had received it. The result is that of the send, or 1 if
// no buffer was free.
u32 PostRecvRtp(const Bytes &rtp, u32 decNo, u32 claimed)
{
    Bytes m = rtp;
    // Twelve bytes follow the packet: the decoder number, a zero and the end mark. A 100-byte
    // packet is thus posted with length 112.
    const u32 trailer[3] = {decNo, 0, JVQV_STMPROC_TRAILER_END};
    const u8 *t = reinterpret_cast<const u8 *>(trailer);
    m.insert(m.end(), t, t + sizeof(trailer));
    void *buf = JVQV_GetBuffer(JVQV_STMPROC_BUF_RECV_RTP, kRtpBufLen);
    EXPECT_NE(nullptr, buf);
    if (buf == nullptr) {
        return 1;
    }
    // The copy is capped at the buffer size, so an oversized packet can be tried without writing
    // past the buffer.
    std::memcpy(buf, m.data(), std::min<size_t>(m.size(), kRtpBufLen));
    TagJvqvSmsg msg{};
    msg.routeWord = JVQV_STMPROC_BUF_RECV_RTP;
    msg.usMsgID = JVQV_STMPROC_MSG_RECV_RTP;
    msg.ulParam1 = reinterpret_cast<u64>(buf);
    // A nonzero claimed length replaces the true one, which lets a test announce a size that does
    // not match the content.
    msg.ulParam2 = claimed != 0 ? claimed : static_cast<u32>(m.size());
    const u32 cpu = JVQV_GetLocalCpuId();
    return JVQV_SendMsg(cpu, TASKIDX_VRMS, cpu, TASKIDX_VSPR, &msg);
}

// The name is registered before the thread starts, because the routine looks its task up by that
// name.
FakeTask::FakeTask(const char *name) : name_(name)
{
    EXPECT_EQ(0u, OsMsgRegTask(name, 0, Record));
    loop_ = std::thread([this] { (void)OsMsgTaskRoutineByName(name_.c_str()); });
}

// Unregistering comes first: it is what lets the task routine return, and the join would wait
// forever without it.
FakeTask::~FakeTask()
{
    (void)OsMsgUnregTask(nullptr, 0, name_.c_str());
    loop_.join();
}

Booted::Booted(bool withVcap)
{
    std::string error;
    EXPECT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, JVQV_PROC_NAME, nullptr, &error)) << error;
    const std::string dir = tmp.file("cfg/video");
    (void)mkdir(dir.c_str(), 0755);
    // The start list decides which tasks the engine runs. VCAP is added on request only, and a
    // test without it has no receiver for capture copies.
    nuvi::testing::WriteFile(dir + "/nuvi_video_start_tasks.xml",
                             std::string("<start_tasks><chip isMaster=\"true\"><tasks><task>VSPC</task>"
                                         "<task>VSPS</task><task>VSPR</task>") +
                                 (withVcap ? "<task>VCAP</task>" : "") + "</tasks></chip></start_tasks>");
    nuvi::testing::WriteFile(dir + "/nuvi_video_terminal_info.xml",
                             "<terminal terminal=\"10\"><chip isMaster=\"true\">1</chip></terminal>");
    // The queue and chip settings are taken from the source tree, so the tests run with the
    // configured buffer sizes and counts.
    nuvi::testing::WriteFile(dir + "/nuvi_video_memory_queue.xml",
                             nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/video/nuvi_video_memory_queue.xml"));
    nuvi::testing::WriteFile(dir + "/nuvi_video_chip_cap.xml",
                             nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/video/nuvi_video_chip_cap.xml"));
    EXPECT_EQ(0u, OsMsgInit(JVQV_PROC_NAME));
    // VLCM is a recording fake too: these tests read what stream processing sends it.
    vlcm = std::make_unique<FakeTask>("VLCM");
    // The fakes are registered before the engine thread starts, so what the tasks send during
    // start-up already has a receiver.
    codec = std::make_unique<FakeTask>("VCODEC");
    ctl = std::make_unique<FakeTask>("VCTL");
    // Main control makes the engine's buffer queues at its start; VCTL is a fake here, so
    // the fixture does that step itself (the heap-backed types 5, 6 and 9 exist only then).
    EXPECT_EQ(0u, InitVideoConfigPath(""));
    EXPECT_EQ(0u, NuviVideoInitTerminalInfo());
    JVQV_InitMsgQue();
    // Checks that the encoder frame queue really exists with room for frames, before the queues
    // are declared ready on the next line and the engine starts using them.
    EXPECT_GE(JVQV_GetHeapSizeByBuffType(JVQV_STMPROC_BUF_ENC_FRAME), 2048u);
    JvqvSetMsgQueInitOk();
    // Setting SPTRACE in the environment turns tracing on for a run.
    JVQV_SetVideoTracLevel(getenv("SPTRACE") ? 4 : 0);
    engine = std::thread([] { (void)NuviVideoTaskMain(nullptr); });
    // VSPC has run its start-up once its message record exists.
    EXPECT_TRUE(nuvi::testing::WaitFor([] { return JvqvStmprocGetMsgRecord() != nullptr; }));
    // VLCM takes messages once a probe reaches its fake.
    static constexpr u16 kProbe = 0x7F00;
    EXPECT_TRUE(nuvi::testing::WaitFor([&] {
        (void)SendValue(TASKIDX_VSPS, TASKIDX_VLCM, kProbe, 0);
        // A probe sent too early may be lost, so the outer wait sends a new one after each 20 ms
        // without an arrival. Several may end up recorded, which does no harm under an id of their
        // own.
        return nuvi::testing::WaitFor([] { return !Of("VLCM", kProbe).empty(); }, std::chrono::milliseconds(20));
    }));
    // VSPR registers after VSPC is already running, and a send to a task not yet
    // registered is refused: wait until VSPR takes a message (it drops the unknown id).
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return SendValue(TASKIDX_VCTL, TASKIDX_VSPR, kProbe, 0) == 0; }));
    // VCAP starts last; until it registers, every capture copy is refused.
    if (withVcap) {
        EXPECT_TRUE(nuvi::testing::WaitFor([&] { return SendValue(TASKIDX_VSPS, TASKIDX_VCAP, kProbe, 0) == 0; }));
    }
}

Booted::~Booted()
{
    // The fakes stop while the message system still exists, since they unregister through it.
    // Destroying it then ends the engine's task loops, and only after that can the join return.
    codec.reset();
    ctl.reset();
    vlcm.reset();
    (void)OsMsgDestroy(JVQV_PROC_NAME);
    if (engine.joinable()) {
        engine.join();
    }
}

// Copies the payload into a buffer from the queue of the given type, which then belongs to the
// receiver. With a null payload both parameters stay zero and no buffer is taken.
u32 Booted::Send(u32 sender, u32 task, u16 id, const void *payload, u32 len, u32 type, u16 sub)
{
    TagJvqvSmsg m{};
    m.routeWord = type;
    m.usMsgID = id;
    m.usSubMsgID = sub;
    if (payload != nullptr) {
        void *buf = JVQV_GetBuffer(type, len);
        EXPECT_NE(nullptr, buf);
        std::memcpy(buf, payload, len);
        m.ulParam1 = reinterpret_cast<u64>(buf);
        m.ulParam2 = len;
    }
    const u32 cpu = JVQV_GetLocalCpuId();
    return JVQV_SendMsg(cpu, sender, cpu, task, &m);
}

// Carries a plain number in the first parameter. The second stays zero, and Record takes that as a
// sign that there is no buffer to follow.
u32 Booted::SendValue(u32 sender, u32 task, u16 id, u64 p1, u16 sub)
{
    TagJvqvSmsg m{};
    m.routeWord = JVQV_ROUTE_PLAIN;
    m.usMsgID = id;
    m.usSubMsgID = sub;
    m.ulParam1 = p1;
    const u32 cpu = JVQV_GetLocalCpuId();
    return JVQV_SendMsg(cpu, sender, cpu, task, &m);
}

// Sends a request that VSPC passes on to VCODEC and waits for it to arrive there. Once it has, the
// messages queued to VSPC earlier have been handled too. The counter moves only after an accepted
// send, so a refused one does not upset later calls.
bool Booted::SyncVspc()
{
    if (Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_CREATE_WP_DEC, nullptr, 0, JVQV_STMPROC_BUF_NONE) != 0) {
        return false;
    }
    return WaitCount("VCODEC", MSG_APP_STMPROC_CREATE_WP_DEC, ++syncs_);
}

// The same idea for VSPR: the I-frame request comes out at VCTL with the decoder number in its
// first parameter, and its arrival shows that the earlier messages were worked off.
bool Booted::SyncVspr(u32 decNo)
{
    if (SendValue(TASKIDX_VCODEC, TASKIDX_VSPR, JVQV_STMPROC_MSG_DEC_RECV_IFRAME, decNo) != 0) {
        return false;
    }
    ++vsprSyncs_;
    return nuvi::testing::WaitFor(
        [&] { return CountWithParam1("VCTL", JVQV_STMPROC_MSG_DEC_RECV_IFRAME, decNo) >= vsprSyncs_; });
}

tagJVQV_STMPROC_ENC_CONFIG_S Booted::Config(u32 encNo)
{
    return sptest::EncConfig(encNo);
}

tagJVQV_STMPROC_DEC_CONFIG_S Booted::DecConfig(u32 decNo, u32 proto)
{
    // Fields not set here stay zero. Payload type 96 is the one the test packets carry.
    tagJVQV_STMPROC_DEC_CONFIG_S c{};
    c.udwDecNo = decNo;
    c.udwDecProto = proto;
    c.udwH264DecPT = 96;
    c.udwDecCpuId = JVQV_GetLocalCpuId();
    return c;
}

namespace {

std::mutex g_framesMu;
std::vector<Bytes> g_frames;  // guarded by g_framesMu

// Keeps decoded-stream frames for TakeFrames and ignores other messages. A message without a
// raw-frame buffer is left alone, since its first parameter need not be a pointer.
u32 KeepFrame(TagMsgBlock *block)
{
    JVQV_S_MESSAGE head{};
    (void)ParseSimpleMsg(block, &head);
    u32 type = 0;
    std::memcpy(&type, reinterpret_cast<const u8 *>(block) + 152, sizeof(type));
    if (head.usMsgID != JVQV_STMPROC_MSG_DEC_FRAME || head.ulParam1 == 0 || type != JVQV_STMPROC_BUF_RAW_FRAME) {
        return 0;
    }
    const u8 *p = reinterpret_cast<const u8 *>(head.ulParam1);
    JVQV_STMPROC_RAW_STM_HEAD_S fh{};
    std::memcpy(&fh, p, sizeof(fh));
    // A kept frame is the four timestamp bytes in host order, then the stream without its head. A
    // message of head size plus 1000 bytes is kept as 1004.
    Bytes f(4);
    std::memcpy(f.data(), &fh.udwTimeStamp, 4);
    f.insert(f.end(), p + sizeof(fh), p + head.ulParam2);
    {
        // The lock covers only the append, and is released before the buffer goes back to its
        // queue.
        std::lock_guard<std::mutex> lock(g_framesMu);
        g_frames.push_back(std::move(f));
    }
    (void)JVQV_ReturnBuffer(reinterpret_cast<void *>(head.ulParam1), JVQVStmProcRawFrameCapacity(), type);
    return 0;
}

}  // namespace

FrameSink::FrameSink()
{
    EXPECT_EQ(0u, OsMsgRegTask("VDECSTM", 0, KeepFrame));
    loop_ = std::thread([] { (void)OsMsgTaskRoutineByName("VDECSTM"); });
}

FrameSink::~FrameSink()
{
    (void)OsMsgUnregTask(nullptr, 0, "VDECSTM");
    // Joining after the unregistration means no callback can still be adding frames once the sink
    // is gone.
    loop_.join();
}

// The swap hands over the frames and empties the store in one locked step, so each call returns
// just those since the last one.
std::vector<Bytes> TakeFrames()
{
    std::lock_guard<std::mutex> lock(g_framesMu);
    std::vector<Bytes> f;
    f.swap(g_frames);
    return f;
}

// Levels the NRI bits after each 00 00 01 start code, so frames can be compared by whether a unit
// is a reference and not by its exact priority. Header 0x41 becomes 0x61, 0x65 stays, and 0x01
// keeps its zero. The copy is changed, not the caller's frame.
Bytes RefOnlyFrame(Bytes f)
{
    for (size_t i = 0; i + 3 < f.size(); ++i) {
        if (f[i] == 0 && f[i + 1] == 0 && f[i + 2] == 1) {
            u8 &h = f[i + 3];
            h = static_cast<u8>((h & 0x9F) | ((h & 0x60) != 0 ? 0x60 : 0));
        }
    }
    return f;
}

std::vector<Unit> SyntheticFrames(size_t frames)
{
    std::vector<Unit> units;
    for (size_t au = 0; au < frames; ++au) {
        // Frames 0, 30, 60 and so on are key frames, whose parameter sets and picture share one au
        // number so that FeedFrames sends them as a single frame.
        if (au % 30 == 0) {
            units.push_back({Nal(12, 0x67), au});
            units.push_back({Nal(5, 0x68), au});
            units.push_back({Nal(12000, 0x65), au});
        } else {
            // Sizes go through a cycle of seven: 2537 bytes for frame 1, 2722 for frame 6, then
            // 2500 for frame 7. Neighbouring frames therefore differ in length.
            units.push_back({Nal(2500 + 37 * (au % 7), 0x41), au});
        }
    }
    return units;
}

// Messages reach the fake in order, so once the probe is recorded, those sent to VLCM before it
// are recorded as well. Its id differs from the start-up probe's, which keeps the counts apart.
void DrainVlcm(Booted &e)
{
    constexpr u16 kDrainProbe = 0x7F01;
    const size_t n = Of("VLCM", kDrainProbe).size();
    ASSERT_EQ(0u, e.SendValue(TASKIDX_VSPS, TASKIDX_VLCM, kDrainProbe, 0));
    ASSERT_TRUE(WaitCount("VLCM", kDrainProbe, n + 1));
}

void FeedFrames(Booted &e, const std::vector<Unit> &units, const std::vector<u32> &encs, u32 tsBase, bool waitVlcm)
{
    // Taken before anything is sent, as the level to return to. No encoder frame buffer should be
    // in use elsewhere at this point.
    const u32 freeFrames = FreeBuffers(JVQV_STMPROC_BUF_ENC_FRAME);
    size_t next = 0;
    while (next < units.size()) {
        const size_t au = units[next].au;
        std::vector<Bytes> frame;
        // Gathers the run of units with the same au number, so units of one frame must be
        // neighbours in the list.
        for (; next < units.size() && units[next].au == au; ++next) {
            frame.push_back(units[next].nal);
        }
        for (u32 enc : encs) {
            // Frames are 3000 ticks apart, which is 30 a second on the 90 kHz RTP clock: frame 30
            // is stamped tsBase + 90000.
            const Bytes rec = EncFrame(enc, tsBase + static_cast<u32>(au * 3000), frame);
            ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPS, JVQV_STMPROC_MSG_ENC_RAW, rec.data(),
                                 static_cast<u32>(rec.size()), JVQV_STMPROC_BUF_ENC_FRAME));
        }
        // All frame buffers being free again shows that VSPS is done with this frame. Feeding in
        // step like this keeps at most one buffer per encoder in use, so a long list can't drain
        // the pool.
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return FreeBuffers(JVQV_STMPROC_BUF_ENC_FRAME) == freeFrames; }));
        if (waitVlcm) {
            // A failed assertion inside DrainVlcm leaves only that function; the wrapper makes the
            // feeding stop as well.
            ASSERT_NO_FATAL_FAILURE(DrainVlcm(e));
        }
    }
}

}  // namespace sptest
