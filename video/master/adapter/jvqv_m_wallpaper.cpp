/*
 * The pacing side of the moving wallpaper, on VRMS: it keeps the frame
 * counts of both clips, and on its 10 ms tick asks the decode task of every
 * decoding CPU of each running position for the next frame, at 25 or 30
 * frames per second. Main control sets the start and decoded flags; those
 * words are read here on VRMS, so they are loaded and stored atomically.
 */
#include <atomic>
#include <climits>
#include <cstring>
#include <ctime>

#include "jvqv_codec_wallpaper.h"
#include "jvqv_m_internal.h"
#include "jvqv_main_ctrl.h"
#include "video_allowed_path.h"

namespace {

// Steps counts each call of the sender, idle ones included. Sent counts tries, so a failed send
// raises both sent and failed.
enum : u32 { kStatSteps = 0, kStatIdle = 1, kStatSent = 2, kStatFailed = 3 };

JvqvWallpaperMnt g_JvqvWallpaperMnt;
u32 g_WallpaperFrameRate = 30;
// Its remainder picks the ticks that send, so storing a value shifts the phase: with 1 stored and
// a rate of 30, the next counted tick is number 2 and sends.
u32 g_receiveTimerMsgCount = 0;
/* The tick state is VRMS's; a test's clock change resets it from its own thread. */
std::atomic<u32> g_lastTickMs{ 0 };
std::atomic<bool> g_firstTickDone{ false };
u32 g_wallpaperStat[JVQV_WALLPAPER_STAT_NUM];
/* The codec's load counters of the count-only copies: its indices would
 * land on the frame-step counters of g_wallpaperStat. */
u32 g_wallpaperLoadStat[JVQV_WALLPAPER_STAT_NUM];
std::atomic<JvqvMsClock> g_clock{ nullptr };
/* The 10 ms tick runs while a loaded clip is started. */
JvqvDemandTimer g_wallpaperTimer(1, TASKIDX_VRMS, TASKIDX_VRMS, VIDEO_WALLPAPER_TIMER);

// The acquire here pairs with the release in St: a thread that sees a stored flag also sees what
// the storing thread wrote before it. Both work on plain u32 words, so fields of shared structs
// can be used as they are.
inline u32 Ld(const u32 &w) { return __atomic_load_n(&w, __ATOMIC_ACQUIRE); }
inline void St(u32 &w, u32 v) { __atomic_store_n(&w, v, __ATOMIC_RELEASE); }
// Relaxed is enough, as the counters do not signal that other data is ready.
inline void Inc(u32 &w) { (void)__atomic_fetch_add(&w, 1u, __ATOMIC_RELAXED); }

u32 Now()
{
    // Loaded once, so the pointer tested is the pointer called even if another thread swaps the
    // clock in between.
    const JvqvMsClock clock = g_clock.load();
    return clock != nullptr ? clock() : JvqvGetMonotonicMs();
}

// One started clip is enough, and only the value 1 counts as started.
bool WallpaperRuns()
{
    const JvqvWallpaperMnt &m = g_JvqvWallpaperMnt;
    return Ld(m.loaded) == 1 && (Ld(m.clip[0].isStart) == 1 || Ld(m.clip[1].isStart) == 1);
}

// Called after a start and after a finished load, since either may come last. A failed kick is
// only logged; the callers still return JVQV_OK.
void KickIfRuns()
{
    if (WallpaperRuns() && !g_wallpaperTimer.Kick()) {
        ADP_ERR("init wall paper timer failed !");
    }
}

bool CheckLoc(u32 loc)
{
    if (loc >= JVQ_V_WALLPAPER_BUTT) {
        ADP_LIMIT("wallpaperloc", loc, "JVQ_V_WALLPAPER_BUTT", JVQ_V_WALLPAPER_BUTT);
        return false;
    }
    return true;
}

/* A path of the message, NUL-terminated within its slot and resolved under the allowed folders. */
bool CheckedPath(const u8 *slot, char *resolved, size_t size)
{
    // The search ends with the slot, so the resolver below cannot read on into the next slot or
    // past the message.
    if (std::memchr(slot, 0, JVQV_WALLPAPER_PATH_LEN) == nullptr) {
        ADP_ERR("wallpaper path is not terminated within %u bytes", JVQV_WALLPAPER_PATH_LEN);
        return false;
    }
    if (!nuvi::video::ResolveAllowedPath(reinterpret_cast<const char *>(slot), resolved, size)) {
        ADP_ERR("wallpaper path is outside the allowed folders");
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

void JvqvSetWallpaperClock(JvqvMsClock clock)
{
    // Null brings the monotonic clock back. The clock goes in first, so the time stored next is
    // already its own; with the first-tick flag set too, the next tick is measured from here.
    g_clock.store(clock);
    g_lastTickMs.store(Now());
    g_firstTickDone.store(true);
}

u32 JvqvGetMonotonicMs(void)
{
    struct timespec ts {};
    (void)clock_gettime(CLOCK_MONOTONIC, &ts);
    // The value wraps after 2^32 ms, about 49.7 days, so compare times only by unsigned
    // difference. 3 s and 250000000 ns give 3250.
    return static_cast<u32>(static_cast<u64>(ts.tv_sec) * 1000u + static_cast<u64>(ts.tv_nsec) / 1000000u);
}

u32 JVQV_InitWallpaperTime(void)
{
    KickIfRuns();
    ADP_INFO("init wall paper timer success!");
    return JVQV_OK;
}

u32 JvqvSetWallpaperSendStmStart(u32 flag, u32 loc)
{
    if (!CheckLoc(loc)) {
        return JVQV_ERR;
    }
    JvqvWallpaperStm &c = g_JvqvWallpaperMnt.clip[loc];
    // Cleared before the flag is stored, so a tick that sees the new flag does not go on from the
    // index of an earlier run. A stop clears it too.
    St(c.curNodeIdx, 0);
    St(c.isStart, flag & 0xFFu);
    ADP_INFO("wallpaperloc[%d] isStart[%d]", static_cast<int>(loc), static_cast<int>(flag & 0xFFu));
    KickIfRuns();
    return JVQV_OK;
}

u32 JvqvSetWallpaperSendStmStartP(u32 flag, u32 loc)
{
    if (!CheckLoc(loc)) {
        return JVQV_ERR;
    }
    St(g_JvqvWallpaperMnt.clip[loc].isDecOk, flag & 0xFFu);
    ADP_INFO("wallpaperloc[%d] isDecOk[%d]", static_cast<int>(loc), static_cast<int>(flag & 0xFFu));
    return JVQV_OK;
}

JvqvWallpaperMnt *JVQV_GetWallpaperMntPtr(void) { return &g_JvqvWallpaperMnt; }
void JvqvSetWallpaperFrameRate(u32 rate) { St(g_WallpaperFrameRate, rate); }
u32 JvqvGetWallpaperFrameRate(void) { return Ld(g_WallpaperFrameRate); }
void JvqvSetReceiveTimerMsgCount(u32 count) { St(g_receiveTimerMsgCount, count); }
u32 JvqvGetReceiveTimerMsgCount(void) { return Ld(g_receiveTimerMsgCount); }
u32 JvqvGetWallpaperStat(u32 index) { return index < JVQV_WALLPAPER_STAT_NUM ? Ld(g_wallpaperStat[index]) : 0; }

// paths holds two slots of JVQV_WALLPAPER_PATH_LEN bytes back to back. The old counts are dropped,
// then the codec counts each clip; loaded becomes 1 only when both succeed. After a codec failure
// it stays 0 and the sender idles until a later load works.
u32 JvqvLoadWallpaper265Stm(const char *paths)
{
    if (paths == nullptr) {
        ADP_NULL("wallpaperPath");
        JVQV_LOG(JVQV_LOG_ERROR, "%s is NULL!", "wallpaperPath");
        return JVQV_ERR;
    }
    const char *path[JVQ_V_WALLPAPER_BUTT] = { paths, paths + JVQV_WALLPAPER_PATH_LEN };
    u32 size[JVQ_V_WALLPAPER_BUTT];
    for (u32 i = 0; i < JVQ_V_WALLPAPER_BUTT; ++i) {
        size[i] = JvqvGetFileSize(path[i], JVQV_WALLPAPER_PATH_LEN);
    }
    JvqvWallpaperMnt &m = g_JvqvWallpaperMnt;
    /* The clips are counted only: the codec's record holds no buffer afterwards. */
    static JVQV_WALLPAPER_STM_INFO_S counted; /* VRMS only */
    if (Ld(m.loaded) == 1) {
        St(m.loaded, 0);
        for (u32 i = 0; i < JVQ_V_WALLPAPER_BUTT; ++i) {
            JvqvWallpaperStm &c = m.clip[i];
            std::memset(&counted, 0, sizeof(counted));
            // The codec gets a blank record with just these two flags, and what it leaves in them
            // is stored back below, so its result decides whether a clip stays started across a
            // reload.
            counted.isStart = Ld(c.isStart);
            counted.isDecOk = Ld(c.isDecOk);
            const u32 ret = JVQV_CodecUnInitWallPaperBuff(&counted, g_wallpaperLoadStat);
            if (ret != 0) {
                ADP_ERR("UnInit WallPaper failed! ret:%u", ret);
                return JVQV_ERR;
            }
            St(c.isStart, counted.isStart);
            St(c.isDecOk, counted.isDecOk);
            St(c.frameNum, 0u);
            St(c.curNodeIdx, 0u);
        }
    }
    u32 frames[JVQ_V_WALLPAPER_BUTT] = { 0, 0 };
    for (u32 i = 0; i < JVQ_V_WALLPAPER_BUTT; ++i) {
        std::memset(&counted, 0, sizeof(counted));
        const u32 ret = JVQV_CodecReadStmToBuffByFrame(path[i], size[i], &counted, g_wallpaperLoadStat, 0);
        if (ret != 0) {
            ADP_ERR("read stm by frame error! ret:%u", ret);
            return JVQV_ERR;
        }
        frames[i] = counted.frameNum;
        St(m.clip[i].frameNum, frames[i]);
    }
    // Unequal lengths only warn, since each clip wraps at its own count: with 100 and 90 frames,
    // the second returns to node 0 when the first goes on to node 90.
    if (frames[0] != frames[1]) {
        JVQV_DEBUG_LOG("mainframe is not equal to slaveframe main:%u slave:%u", frames[0], frames[1]);
        ADP_WARN("mainframe is not equal to slaveframe main:%u slave:%u", frames[0], frames[1]);
        JVQV_LOG(JVQV_LOG_WARNING, "mainframe is not equal to slaveframe main:%u slave:%u", frames[0], frames[1]);
    }
    // Stored after both counts. A start flag set before the load found this at 0 and kicked
    // nothing, so the timer is kicked now.
    St(m.loaded, 1);
    KickIfRuns();
    ADP_INFO("load wall paper success! main frameNum:%u, slave frameNum:%u", frames[0], frames[1]);
    return JVQV_OK;
}

void JVQV_DealWallpaperMsg(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        ADP_NULL("pstMsg");
        return;
    }
    JVQV_RecordMsg(msg, TASKIDX_VRMS);
    ADP_INFO("set wall paper path");
    const u8 *buf = reinterpret_cast<const u8 *>(msg->ulParam1);
    u32 ret = JVQV_ERR;
    char checked[JVQ_V_WALLPAPER_BUTT * JVQV_WALLPAPER_PATH_LEN];
    std::memset(checked, 0, sizeof(checked));
    if (buf == nullptr || msg->ulParam2 < JVQV_WALLPAPER_MSG_LEN) {
        ADP_ERR("wallpaper message of %u bytes is refused", msg->ulParam2);
    } else {
        bool ok = true;
        for (u32 i = 0; i < JVQ_V_WALLPAPER_BUTT && ok; ++i) {
            // A resolved path may be longer than the slot it came from, so it gets PATH_MAX bytes
            // and is accepted only if it fits a slot with its NUL.
            char resolved[PATH_MAX];
            ok = CheckedPath(buf + i * JVQV_WALLPAPER_PATH_LEN, resolved, sizeof(resolved)) &&
                 std::strlen(resolved) < JVQV_WALLPAPER_PATH_LEN;
            if (ok) {
                std::memcpy(checked + i * JVQV_WALLPAPER_PATH_LEN, resolved, std::strlen(resolved) + 1);
            }
        }
        ret = ok ? JvqvLoadWallpaper265Stm(checked) : JVQV_ERR;
    }
    if (ret != 0) {
        JVQV_DEBUG_LOG("deal wall paper path msg error ! ret:%u", ret);
        ADP_ERR("deal wall paper path msg error ! ret:%u", ret);
    }
    // This handler gives the message buffer back for refused and failed loads too. The loader
    // worked on the copy in checked, not on buf.
    if (buf != nullptr) {
        (void)JVQV_ReturnBuffer(const_cast<u8 *>(buf), msg->ulParam2, JVQV_BUFFER_MSG);
    }
}

void JVQV_DealSetWallpaperDecStateMsg(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        ADP_NULL("pstMsg");
        return;
    }
    JVQV_McRecordMsg(msg);
    const u32 loc = static_cast<u32>(msg->ulParam1);
    const u32 stop = msg->ulParam2;
    if (loc >= JVQ_V_WALLPAPER_BUTT) {
        return;
    }
    VIDEO_S_STM_DEC_INFO *stmInfo = JVQV_StmWallPaperGetStmInfoPtrByLoc(loc);
    if (stmInfo == nullptr) {
        ADP_NULL("stmInfo");
        return;
    }
    St(stmInfo->bWallpaperStop, stop);
    VIDEO_S_STM_DEC_INFO *left = JVQV_StmWallPaperGetStmInfoPtrByLoc(0);
    VIDEO_S_STM_DEC_INFO *right = JVQV_StmWallPaperGetStmInfoPtrByLoc(1);
    if (left == nullptr || right == nullptr) {
        ADP_NULL(left == nullptr ? "leftWpStmInfo" : "rightWpStmInfo");
        return;
    }
    // Rewinding only when neither position is stopped lets both set off together from node 0. If
    // position 1 resumes while 0 is stopped, it plays on from its own index; once 0 resumes as
    // well, both go to 0.
    if (Ld(left->bWallpaperStop) == 0 && Ld(right->bWallpaperStop) == 0) {
        St(g_JvqvWallpaperMnt.clip[0].curNodeIdx, 0);
        St(g_JvqvWallpaperMnt.clip[1].curNodeIdx, 0);
    }
    JVQV_DEBUG_LOG("Set wallpaper location = %d, isStop = %d", static_cast<int>(loc), static_cast<int>(stop));
    ADP_INFO("Set wallpaper location = %d, isStop = %d", static_cast<int>(loc), static_cast<int>(stop));
}

void JVQV_DealWallpaperOutputFrameRateMsg(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        ADP_NULL("pstMsg");
        return;
    }
    JVQV_McRecordMsg(msg);
    const u32 rate = static_cast<u32>(msg->ulParam1);
    // Other rates than 25 and 30 are stored as well; the tick then logs an error and sends
    // nothing.
    if (rate != Ld(g_WallpaperFrameRate)) {
        St(g_WallpaperFrameRate, rate);
    }
}

// An error ends the whole step: later positions get nothing this time, and the failing one keeps
// its index, so the next step asks for the same node again.
u32 JVQV_SendOneFrameWallpaperStm(void)
{
    Inc(g_wallpaperStat[kStatSteps]);
    JvqvWallpaperMnt &m = g_JvqvWallpaperMnt;
    // One started clip lets both positions through; a single position is held back by its
    // bWallpaperStop.
    if (Ld(m.loaded) != 1 || (Ld(m.clip[0].isStart) != 1 && Ld(m.clip[1].isStart) != 1)) {
        Inc(g_wallpaperStat[kStatIdle]);
        return JVQV_OK;
    }
    for (u32 loc = 0; loc < JVQ_V_WALLPAPER_BUTT; ++loc) {
        VIDEO_S_STM_DEC_INFO *stm = JVQV_StmWallPaperGetStmInfoPtrByLoc(loc);
        if (stm == nullptr) {
            ADP_ERR("stmInfourrent is NULL! index[%d]", static_cast<int>(loc));
            continue;
        }
        const u32 cpus = Ld(stm->udwCpuCount);
        if (cpus > JVQV_CPU_LIST_MAX) {
            ADP_ERR("actualIndex:%u exceed limit!", cpus);
            return JVQV_ERR;
        }
        if (Ld(stm->bWallpaperStop) != 0) {
            continue;
        }
        JvqvWallpaperStm &clip = m.clip[loc];
        // Read once, so the CPUs of this position are all asked for the same node even if main
        // control rewinds the index meanwhile.
        const u32 node = Ld(clip.curNodeIdx);
        for (u32 i = 0; i < cpus; ++i) {
            if (node > JVQV_WALLPAPER_NODE_MAX) {
                ADP_ERR("nodeindex:%u exceed limit!", node);
                return JVQV_ERR;
            }
            TagJvqvSmsg out{};
            out.kind = 0;
            out.routeWord = JVQV_ROUTE_PLAIN;
            out.usMsgID = MSG_APP_STMPROC_DEC_WP_STM;
            out.usSubMsgID = static_cast<u16>(loc);
            out.ulParam1 = node;
            const u32 ret = JVQV_SendMsg(JVQV_GetLocalCpuId(), TASKIDX_VCTL, Ld(stm->udwDecCpuId[i]), TASKIDX_VDECSTM, &out);
            Inc(g_wallpaperStat[kStatSent]);
            if (ret != 0) {
                Inc(g_wallpaperStat[kStatFailed]);
                ADP_ERR("fail to send one frame msg , ret[0x%x].", ret);
                return JVQV_ERR;
            }
        }
        // Until the decoded flag is 1 the same node is asked for again. With 3 frames the index
        // then runs 0, 1, 2, 0; a count of 0 keeps it at 0.
        if (Ld(clip.isDecOk) == 1) {
            const u32 frames = Ld(clip.frameNum);
            St(clip.curNodeIdx, frames == 0 || node + 1 >= frames ? 0 : node + 1);
        }
    }
    return JVQV_OK;
}

void JVQV_DealWallpaperTimerMsg(const JVQV_S_MESSAGE *)
{
    const u32 now = Now();
    if (!g_firstTickDone.load()) {
        g_lastTickMs.store(now);
        g_firstTickDone.store(true);
    }
    // The unsigned difference holds across the clock's wrap: from 4294967290 to 4 is 10 ms. Ticks
    // 5 ms or less after the last counted one are dropped and leave g_lastTickMs alone, so a burst
    // of late ticks does not send a burst of frames.
    if (now - g_lastTickMs.load() <= 5) {  // also the first tick, which only sets the time
        return;
    }
    g_lastTickMs.store(now);
    const u32 c = Ld(g_receiveTimerMsgCount) + 1;
    St(g_receiveTimerMsgCount, c);
    const u32 rate = Ld(g_WallpaperFrameRate);
    bool step = false;
    if (rate == 30) {
        // Three of every ten 10 ms ticks make 30 frames a second; ticks 2, 5, 8 and 12 lie 30, 30
        // and 40 ms apart.
        step = c % 10 == 2 || c % 10 == 5 || c % 10 == 8;
    } else if (rate == 25) {
        // Every fourth tick is one frame per 40 ms, which makes 25 a second.
        step = c % 4 == 0;
    } else {
        ADP_ERR("get wallpaperFrameRate(%u) err!", rate);
    }
    if (step) {
        const u32 ret = JVQV_SendOneFrameWallpaperStm();
        if (ret != 0) {
            ADP_ERR("fail to deal wallpaper time msg , ret[0x%x].", ret);
        }
    }
    // A start flag may be set on another thread right after this check, so IdleUnless is handed
    // the predicate itself and not its result.
    if (!WallpaperRuns()) {
        g_wallpaperTimer.IdleUnless(WallpaperRuns);
    }
}

}  // extern "C"
