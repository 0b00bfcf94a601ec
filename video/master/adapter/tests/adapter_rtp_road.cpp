/*
 * Runs stream processing, VLCM and the switch as live tasks and feeds them an ffmpeg clip as an
 * encoder would. StartRoad has to succeed before SendClip, because it registers the handlers,
 * starts their threads and opens port 0 towards stream 96. From there the data moves on its own:
 * VSPS packs each posted frame and VLCM passes the packets to the switch. WaitAllToSwitch and
 * RoadState only observe this, through buffer use and port 0's counters.
 */
#include "adapter_rtp_road.h"

#include <cstring>
#include <thread>

#include "adapter_enc_records.h"
#include "jvqv_m_adapter.h"
#include "jvqv_m_later_parts.h"
#include "jvqv_main_ctrl.h"
#include "nuvi_testing.h"
#include "stmproc_test_support.h"
#include "swhv_rtp_switch.h"

namespace adrtp {

namespace {

using Bytes = std::vector<u8>;

// Lets VCODEC be a registered, running task that consumes its messages without acting on them.
u32 Ignore(TagMsgBlock *) { return 0; }

// A snapshot that tasks may change right after the unlock. The type indexes the queue table
// unchecked, so it must be a valid buffer type.
u32 InUse(u32 type)
{
    JvqvQueueTbl &q = JVQV_GetQueueTblPtr()[type];
    JVQV_sm_p(&q.sem);  // the queue counts its free buffers under its lock
    const u32 used = q.count - q.curCount;
    JVQV_sm_v(&q.sem);
    return used;
}

// The payload travels by address, so the buffer belongs to the receiver once JVQV_SendMsg returns
// 0. Only a failed send gives it back here.
u32 Send(u32 sender, u32 task, u16 id, const Bytes &payload, u32 type)
{
    void *buf = JVQV_GetBuffer(type, static_cast<u32>(payload.size()));
    if (buf == nullptr) {
        return JVQV_ERR;
    }
    std::memcpy(buf, payload.data(), payload.size());
    TagJvqvSmsg m{};
    m.kind = 1;
    m.routeWord = type;
    m.usMsgID = id;
    m.ulParam1 = reinterpret_cast<u64>(buf);
    m.ulParam2 = static_cast<u32>(payload.size());
    const u32 cpu = JVQV_GetLocalCpuId();
    const u32 ret = JVQV_SendMsg(cpu, sender, cpu, task, &m);
    if (ret != 0) {
        (void)JVQV_ReturnBuffer(buf, static_cast<u32>(payload.size()), type);
    }
    return ret;
}

// Copies raw memory, padding included, so T must be trivially copyable.
template <typename T>
Bytes BytesOf(const T &v)
{
    return Bytes(reinterpret_cast<const u8 *>(&v), reinterpret_cast<const u8 *>(&v) + sizeof(v));
}

}  // namespace

bool StartRoad()
{
    if (!swrtp::StartSwitch() || JvqvInitStm() != 0 || JVQV_StmInit() != 0 || JVQVStmProcInit() != 0) {
        return false;
    }
    if (OsMsgRegTask("VLCM", 0, JVQV_ProcLcStmHandler) != 0 || OsMsgRegTask("VSPC", 0, JVQVStmProcCtrlMsgHandler) != 0 ||
        OsMsgRegTask("VSPS", 0, JVQVStmProcStmSendMsgHandler) != 0 || OsMsgRegTask("VCODEC", 0, Ignore) != 0) {
        return false;
    }
    // The threads are detached and nothing here stops them, so the road lasts as long as its
    // process. Each lambda copies the name pointer because the loop variable is gone before the
    // thread may run.
    for (const char *name : { "VLCM", "VSPC", "VSPS", "VCODEC" }) {
        std::thread([name] { (void)OsMsgTaskRoutineByName(name); }).detach();
    }
    // VLCM's 10 ms send timer drains the ready rings of packets the switch had no buffer for (the test
    // world runs the timer manager).
    if (JVQV_Conf_Initial() != 0) {
        return false;
    }
    const tagJVQV_STMPROC_ENC_CONFIG_S c = adtest::EncConfig(0);
    if (Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, BytesOf(c), JVQV_BUFFER_MSG) != 0) {
        return false;
    }
    JVQV_SetInConfIcon(1);
    return JvqvSendLcStm(0, 96, 96) == 0;
}

// Baseline has no B-frames, so the access units come in display order. An empty string means
// ffmpeg failed.
std::string MakeClip(const std::string &dir)
{
    const std::string clip = dir + "/s.h264";
    const int rc = sptest::Run({ "ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30",
                                 "-frames:v", "60", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-profile:v", "baseline",
                                 "-preset", "veryfast", "-b:v", "2M", "-f", "h264", clip });
    return rc == 0 ? clip : std::string();
}

size_t SendClip(const std::string &clip, const std::function<bool(size_t)> &paced)
{
    const std::string stream = nuvi::testing::ReadFile(clip);
    const std::vector<sptest::Unit> units = sptest::SplitAnnexB(Bytes(stream.begin(), stream.end()), false);
    size_t frames = 0;
    for (size_t next = 0; next < units.size();) {
        const size_t au = units[next].au;
        std::vector<const Bytes *> nals;
        for (; next < units.size() && units[next].au == au; ++next) {
            nals.push_back(&units[next].nal);
        }
        // 3000 ticks are one frame at 30 fps on RTP's 90 kHz video clock: access unit 2 is stamped
        // 6000.
        const Bytes rec = adtest::EncFrame(0, static_cast<u32>(au * 3000), nals);
        // An encoded-frame buffer is free again once VSPS packed the one before.
        if (!paced(frames) || !nuvi::testing::WaitFor([] { return InUse(JVQV_STMPROC_BUF_ENC_FRAME) < 4; }) ||
            Send(TASKIDX_VCODEC, TASKIDX_VSPS, JVQV_STMPROC_MSG_ENC_RAW, rec, JVQV_STMPROC_BUF_ENC_FRAME) != 0) {
            // A short count shows where the clip stopped: if the eleventh frame fails, 10 is
            // returned.
            return frames;
        }
        ++frames;
    }
    return frames;
}

bool WaitAllToSwitch(uint32_t &sent)
{
    JVQV_LC_TRANS_INFO_S lc{};
    // Zero received equals zero sent before the first packet, hence the check for a nonzero
    // ulRecv. A frame still in use could yield more packets, so those buffers must be free too.
    const bool done = nuvi::testing::WaitFor([&] {
        return InUse(JVQV_STMPROC_BUF_ENC_FRAME) == 0 && JvqvGetLcTransInfo(0, &lc) == 0 && lc.ulRecv != 0 &&
               lc.ulRecv == lc.ulSendToSwh && JvqvGetReadyCount(96) == 0;
    });
    // Set after a timeout as well, so the caller can report how far it got.
    sent = lc.ulSendToSwh;
    return done;
}

std::string RoadState()
{
    JVQV_LC_TRANS_INFO_S lc{};
    (void)JvqvGetLcTransInfo(0, &lc);
    swrtp::QueueCounts q{};
    (void)swrtp::Counts(96, q);
    return "VLCM received " + std::to_string(lc.ulRecv) + ", to the switch " + std::to_string(lc.ulSendToSwh) +
           ", failed " + std::to_string(lc.ulSwhFail) + ", ready ring " + std::to_string(JvqvGetReadyCount(96)) +
           ", encoded frames in use " + std::to_string(InUse(JVQV_STMPROC_BUF_ENC_FRAME)) + "; stream 96 queue alloc " +
           std::to_string(q.allocCnt) + " free " + std::to_string(q.freeCnt) + " write " + std::to_string(q.writeCnt) +
           " free buffers " + std::to_string(q.queFreeBuffCnt);
}

std::vector<std::string> SourceMd5(const std::string &clip, const std::string &out)
{
    if (sptest::Run({ "ffmpeg", "-nostdin", "-i", clip, "-f", "framemd5", "-" }, out) != 0) {
        return {};
    }
    return sptest::Md5Column(nuvi::testing::ReadFile(out));
}

}  // namespace adrtp
