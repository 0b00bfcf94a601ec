/*
 * The two wallpaper positions: their configuration and loaded clips, their
 * decoders in the H.265 decoder plug-in (type 3; decoder indices 28 and 29),
 * one frame decoded per request from the wallpaper stream sender, and the
 * pictures handed to the OS adaptation with one format report per size.
 * The clip files are read in jvqv_codec_wallpaper_file.cpp.
 */
#include <string.h>

#include <atomic>
#include <mutex>

#include "jvqv_codec_api_adapt.h"
#include "jvqv_codec_dec_internal.h"
#include "jvqv_codec_wallpaper.h"

using namespace jvqvdec;

extern "C" {
// Counters indexed by the JVQV_CODEC_WP_STAT_ values. They are raised atomically here and also
// passed to the clip reading and releasing functions. JVQV_CodecInitWallpaperInfo does not reset
// them.
u32 g_codecWallpaperStat[JVQV_CODEC_WP_STAT_NUM];
}

namespace {

constexpr u32 kCodecTask = TASKIDX_VCODEC;
// Indexed by position. JvqvCodecGetWallpaperLocByDecIdx does the reverse by subtracting the first
// index, so the two decoder indices have to stay consecutive and in this order.
constexpr u32 kDecIdx[JVQV_CODEC_WP_POSITIONS] = {JVQV_CODEC_WP_DEC_FIRST, JVQV_CODEC_WP_DEC_LAST};
constexpr u32 kOsPort[JVQV_CODEC_WP_POSITIONS] = {JVQV_CODEC_WP_OS_PORT0, JVQV_CODEC_WP_OS_PORT1};
// One past the last position, so it fails the range checks on a position and can be passed on as
// "none".
constexpr u32 kNoPosition = JVQV_CODEC_WP_POSITIONS;

// One record per position. The clip half (stStm, bStmLoaded) is covered by g_stmLock, while the
// decoder half (stDec) is published through its bIsActive flag.
JVQV_WALLPAPER_DEC_MNT_S g_wallpaperDecoderMnt[JVQV_CODEC_WP_POSITIONS];
JVQV_WALLPAPER_STM_CFG_S g_codecWallpaperStmCfg;
/* Guards a position's stStm (its file buffer and frames) and bStmLoaded. */
std::mutex g_stmLock[JVQV_CODEC_WP_POSITIONS];
/* The size last reported per position (3840 x 2160 before the first report). */
u32 g_reportedW[JVQV_CODEC_WP_POSITIONS];
u32 g_reportedH[JVQV_CODEC_WP_POSITIONS];
// Null means the position's own record is used; see JVQV_GetWallpaperDecMnt.
std::atomic<NuviVideoDecAdaptInfo *> g_recordOverride[JVQV_CODEC_WP_POSITIONS];
std::atomic<u32 (*)(u32, u32, void *)> g_osHandOver{JVQV_DecSendOSOneFrame};

void LimitTrace(const char *name, u32 value, const char *boundName, u32 bound)
{
    DEC_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", name, value, boundName, bound);
}

// Reads ulParam1 as a buffer address and ulParam2 as its length, so it may be called only for
// messages whose ulParam1 really is a message buffer. A zero address means there is nothing to
// return.
void GiveBack(const JVQV_S_MESSAGE *msg)
{
    if (msg != nullptr && msg->ulParam1 != 0) {
        (void)JVQV_ReturnBuffer(reinterpret_cast<void *>(msg->ulParam1), msg->ulParam2, JVQV_CODEC_BUF_MSG);
    }
}


// Folds every out-of-range value into kNoPosition. JVQV_CodecGetWallpaperMnt then traces that
// value, not the number the message carried, and returns null.
u32 PositionOf(u32 loc) { return loc < JVQV_CODEC_WP_POSITIONS ? loc : kNoPosition; }

/* Step 2 of a load, under the position's lock: the loaded clip released. */
u32 UnloadLocked(u32 loc)
{
    JVQV_WALLPAPER_DEC_MNT_S &m = g_wallpaperDecoderMnt[loc];
    if (Ld(m.bStmLoaded) != 1) {
        return JVQV_OK;
    }
    DEC_WARN_TRACE("wallpaperloc[%u] already isInited", loc);
    // Cleared before the release, so the position counts as unloaded even when the release fails.
    St(m.bStmLoaded, 0u);
    if (JVQV_CodecUnInitWallPaperBuff(&m.stStm, g_codecWallpaperStat) != JVQV_OK) {
        JVQV_LOG(JVQV_LOG_ERROR, "wallpaperloc[%u] unInit failed", loc);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

// The payload is two path slots of JVQV_CODEC_WP_PATH_LEN bytes laid end to end, one per position.
// Both are checked in a local copy before the shared configuration changes, so a refused message
// leaves the earlier paths in place.
u32 DealSetWallpaper(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0) {
        DEC_NULL_REPORT(msg == nullptr ? "msg" : "msg->ulParam1");
        return JVQV_ERR;
    }
    DEC_INFO_TRACE("Begin to set Wallpaper");
    const char *payload = reinterpret_cast<const char *>(msg->ulParam1);
    const u32 len = msg->ulParam2;
    // Bounds the copy into the local array below, which has the same size as cfg.path.
    if (len > sizeof(g_codecWallpaperStmCfg.path)) {
        JVQV_DEBUG_LOG("memcpy_s Err!");
        DEC_ERR_TRACE("memcpy_s Err!");
        return JVQV_ERR;
    }
    /* Both paths must end within their 256 bytes; anything else is refused before a file is named. */
    char paths[JVQV_CODEC_WP_POSITIONS][JVQV_CODEC_WP_PATH_LEN] = {};
    memcpy(paths, payload, len);
    for (u32 i = 0; i < JVQV_CODEC_WP_POSITIONS; i++) {
        // The local array starts zeroed, so a short payload would pass the terminator test on its
        // own; the length test catches it. With len 300, slot 0 passes (256 needed) but slot 1
        // needs 512 and the message is refused.
        if (memchr(paths[i], 0, JVQV_CODEC_WP_PATH_LEN) == nullptr || len < (i + 1) * JVQV_CODEC_WP_PATH_LEN) {
            DEC_ERR_TRACE("%s is Invalid![0x%x][0x%x]", "wallpaperPath", i, len);
            return JVQV_ERR;
        }
    }
    JVQV_WALLPAPER_STM_CFG_S &cfg = g_codecWallpaperStmCfg;
    // An unchanged pair of paths returns here without a reload, so a clip that is playing keeps
    // its frame position.
    if (cfg.isSeted == 1 && strcmp(cfg.path[0], paths[0]) == 0 && strcmp(cfg.path[1], paths[1]) == 0) {
        DEC_WARN_TRACE("wallpaperStmCfg already isSeted and not change");
        return JVQV_OK;
    }
    memcpy(cfg.path, paths, sizeof(cfg.path));
    cfg.isSeted = 1;
    // Both positions are loaded even if just one path changed. The first failure ends the loop, so
    // position 1 is not attempted when position 0 fails.
    for (u32 loc = 0; loc < JVQV_CODEC_WP_POSITIONS; loc++) {
        const u32 ret = JVQV_CodecLoadWallpaper(loc);
        if (ret != JVQV_OK) {
            JVQV_LOG(JVQV_LOG_ERROR, "Load Wallpaper[%u] Fail! ret[0x%08x]", loc, ret);
            return ret;
        }
    }
    return JVQV_OK;
}

// The message gives the position in ulParam2, the stream number in ulParam1 and the picture type
// for the OS in usSubMsgID. The record is filled first, the decoder is created next, and bIsActive
// is set last, because other threads start using the record once they see that flag.
u32 DealCreateWallpaperDec(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        DEC_NULL_REPORT("msg");
        return JVQV_ERR;
    }
    const u32 loc = PositionOf(msg->ulParam2);
    JVQV_WALLPAPER_DEC_MNT_S *m = JVQV_CodecGetWallpaperMnt(loc);
    if (m == nullptr) {
        DEC_NULL_REPORT("wallpaperDecMnt");
        return JVQV_ERR;
    }
    const u32 decIdx = kDecIdx[loc];
    JVQV_WALLPAPER_DEC_INFO_S &d = m->stDec;
    // Has to come before the memset below, which would otherwise wipe the record of a running
    // decoder.
    if (Ld(d.bIsActive) != 0) {
        DEC_ERR_TRACE("wallpaperloc[%u] Create Dec[%u] Fail! already exist", loc, decIdx);
        return JVQV_ERR;
    }
    // Also zeroes the picture counters and bFormatReported, so the first picture of the new
    // decoder triggers a format report.
    memset(&d, 0, sizeof(d));
    d.udwStmNo = static_cast<u32>(msg->ulParam1);
    NuviVideoCodecDecParam &p = d.stDecAdaptInfo.decParam;
    p.uiChannelID = decIdx;
    /* The H.265 software decoder: the plug-in has no type 4. */
    p.eCodecType = NUVI_VIDEO_CODEC_TYPE_H265_SW;
    p.cfgWord[1] = JVQV_CODEC_WP_STM_TYPE;
    NuviVideoCodecDecCallback &cb = p.decCallback;
    cb.decDataOutProcess = JVQV_CodecDecOutput;
    cb.decNotify = JVQV_DecNotifyError;
    cb.reportDecFinish = JVQV_ReportDecFinish;
    cb.annoImgOutput = JVQV_CodecAnnoImgNotifyOutput;
    cb.getClockTime = JVQV_CLK_getltime;
    cb.reportDecFormat = JVQV_ReportDecFormat;
    p.maxWidth = JVQV_CODEC_WP_MAX_WIDTH;
    p.maxHeight = JVQV_CODEC_WP_MAX_HEIGHT;
    p.wallpaperMark = 1;
    d.udwImgType = msg->usSubMsgID;
    d.udwOsDecPort = kOsPort[loc];
    // A starting value for the comparison in JVQV_CodecWallpaperDecOutput. It does not suppress
    // the first report, since bFormatReported is 0 at this point: a first picture of 3840 x 2160
    // is reported too.
    g_reportedW[loc] = JVQV_CODEC_WP_MAX_WIDTH;
    g_reportedH[loc] = JVQV_CODEC_WP_MAX_HEIGHT;
    // On failure bIsActive is still 0, so a later create is accepted and fills the record afresh.
    const u32 ret = JVQV_CodeczOrizaCreDec(decIdx, false);
    if (ret != JVQV_OK) {
        DEC_ERR_TRACE("wallpaperloc[%u] Create Dec[%u] Fail!lRet[0x%08x]", loc, decIdx, ret);
        return ret;
    }
    St(m->bDecActive, 1u);
    /* Publishes the record filled above to VDECSTM and the output thread (acquired there). */
    __atomic_store_n(&d.bIsActive, 1u, __ATOMIC_RELEASE);
    DEC_INFO_TRACE("wallpaperloc[%u]", loc);
    return JVQV_OK;
}

// Takes the position from usSubMsgID, whereas create takes it from ulParam2. msg is not tested
// here because Wrapped has already turned null away. The loaded clip stays, so a new decoder can
// be created without another load.
u32 DealDeleteWallpaperDec(JVQV_S_MESSAGE *msg)
{
    const u32 loc = PositionOf(msg->usSubMsgID);
    JVQV_WALLPAPER_DEC_MNT_S *m = JVQV_CodecGetWallpaperMnt(loc);
    if (m == nullptr) {
        return JVQV_ERR;
    }
    const u32 decIdx = kDecIdx[loc];
    if (Ld(m->stDec.bIsActive) == 0) {
        DEC_ERR_TRACE("wallpaperLoc[%u] Create Dec[%u] Fail! not exist", loc, decIdx);
        return JVQV_ERR;
    }
    // If this fails, the flags and the record keep their values and the delete can be asked for
    // again.
    const u32 ret = JVQV_CodeczOrizaDelDec(decIdx);
    if (ret != JVQV_OK) {
        DEC_ERR_TRACE("wallpaperLoc[%u] delete Dec[%u] Fail! ret[0x%08x]", loc, decIdx, ret);
        return ret;
    }
    St(m->stDec.bIsActive, 0u);
    St(m->bDecActive, 0u);
    memset(&m->stDec, 0, sizeof(m->stDec));
    DEC_INFO_TRACE("wallpaperLoc[%u] delete Dec[%u] success!", loc, decIdx);
    return JVQV_OK;
}

// Fetches a private copy of one frame, decodes it and returns the buffer. usSubMsgID is the
// position; ulParam1 is zero to start again at the first frame and non-zero to go on with the next
// one.
u32 DealDecOneFrameWPStm(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        DEC_NULL_REPORT("userMsg");
        return JVQV_ERR;
    }
    const u32 loc = PositionOf(msg->usSubMsgID);
    JVQV_WALLPAPER_DEC_MNT_S *m = JVQV_CodecGetWallpaperMnt(loc);
    if (m == nullptr) {
        DEC_NULL_REPORT("wallpaperDecMnt");
        return JVQV_ERR;
    }
    void *frame = nullptr;
    u32 length = 0;
    u32 ret = JVQV_CodecGetOneFrameWPStm(m, msg->ulParam1 != 0 ? 1u : 0u, &frame, &length);
    // No buffer is held after a failed fetch, since JVQV_CodecGetOneFrameWPStm returns its own on
    // the way out.
    if (ret != JVQV_OK) {
        DEC_ERR_TRACE("wallpaperLoc[%u] get Wallpaper stm failed, ret[0x%x]!", loc, ret);
        return JVQV_ERR;
    }
    // The buffer goes back right after this call whether decoding worked or not, so the decoder
    // must not need the bytes once the call has returned.
    ret = JVQV_CodecDecWallpaperStm(&m->stDec, frame, length);
    if (ret != JVQV_OK) {
        DEC_ERR_TRACE("wallpaperLoc[%u] decoder failed, ret[0x%x]!", loc, ret);
    }
    (void)JVQV_ReturnBuffer(frame, length, JVQV_CODEC_BUF_WP_FRAME);
    return ret;
}

/* A VCODEC message: traced and recorded, handled, a failure logged, the payload given back when it has one. */
u32 Wrapped(JVQV_S_MESSAGE *msg, const char *name, u32 (*op)(JVQV_S_MESSAGE *), const char *failText, bool payload)
{
    if (msg == nullptr) {
        DEC_NULL_REPORT("pstUserMsg");
        return JVQV_ERR;
    }
    NuviVideoMsgTrace(static_cast<int>(JVQV_TRACE_INFO), static_cast<int>(JVQV_TRACE_INFO), name, msg);
    JVQV_CODEC_RecordMsg(msg, kCodecTask);
    const u32 ret = op(msg);
    if (ret != JVQV_OK) {
        // failText is used as the format string, so it needs exactly one conversion that fits a
        // u32.
        JVQV_LOG(JVQV_LOG_ERROR, failText, ret);
    }
    // Done after op on success and failure alike, so op must copy whatever it wants to keep.
    // payload has to be false for a create message: its ulParam1 is a stream number, and GiveBack
    // would take it for an address.
    if (payload) {
        GiveBack(msg);
    }
    return ret;
}

}  // namespace

extern "C" {

// Brings both positions back to the empty state and forgets the configured paths. It does not
// delete decoders, so any that exist must be deleted first, as JVQV_CodecDeleteAllWallpaperDec
// does.
void JVQV_CodecInitWallpaperInfo(void)
{
    for (u32 loc = 0; loc < JVQV_CODEC_WP_POSITIONS; loc++) {
        // Makes the release wait for a frame copy in progress in JVQV_CodecGetOneFrameWPStm, which
        // reads from this buffer.
        std::lock_guard<std::mutex> lock(g_stmLock[loc]);
        // Freeing null does nothing, so a position that never had a clip passes through here too.
        free(g_wallpaperDecoderMnt[loc].stStm.buffer);
        memset(&g_wallpaperDecoderMnt[loc], 0, sizeof(g_wallpaperDecoderMnt[loc]));
    }
    memset(&g_codecWallpaperStmCfg, 0, sizeof(g_codecWallpaperStmCfg));
}

// Deletes the decoders before the records are zeroed, because bIsActive in the record is what
// tells which decoders exist. A failed delete is logged and the loop carries on with the next
// position.
void JVQV_CodecDeleteAllWallpaperDec(void)
{
    for (u32 loc = 0; loc < JVQV_CODEC_WP_POSITIONS; loc++) {
        JVQV_WALLPAPER_DEC_MNT_S *m = &g_wallpaperDecoderMnt[loc];
        if (Ld(m->stDec.bIsActive) != 0 && JVQV_CodeczOrizaDelDec(kDecIdx[loc]) != JVQV_OK) {
            DEC_ERR_TRACE("wallpaperLoc[%u] delete Dec[%u] at the engine's end failed", loc, kDecIdx[loc]);
        }
    }
    JVQV_CodecInitWallpaperInfo();
}

// Returns the live record without taking a lock; code that touches its clip fields needs the
// position's g_stmLock.
JVQV_WALLPAPER_DEC_MNT_S *JVQV_CodecGetWallpaperMnt(u32 loc)
{
    if (loc >= JVQV_CODEC_WP_POSITIONS) {
        LimitTrace("wallpaperloc", loc, "JVQ_V_WALLPAPER_BUTT", JVQV_CODEC_WP_POSITIONS);
        return nullptr;
    }
    return &g_wallpaperDecoderMnt[loc];
}

NuviVideoDecAdaptInfo *JVQV_GetWallpaperDecMnt(u32 wpNo)
{
    if (wpNo >= JVQV_CODEC_WP_POSITIONS) {
        return nullptr;
    }
    // Relaxed order makes just the pointer exchange atomic. It does not order the contents of the
    // record, so an override should be filled before other threads can pick it up.
    NuviVideoDecAdaptInfo *own = g_recordOverride[wpNo].load(std::memory_order_relaxed);
    return own != nullptr ? own : &g_wallpaperDecoderMnt[wpNo].stDec.stDecAdaptInfo;
}

// A null record puts the position's own record back in use; an out-of-range position is ignored.
// The override is not copied, so it must outlive its use.
void JVQV_SetWallpaperDecMnt(u32 wpNo, NuviVideoDecAdaptInfo *record)
{
    if (wpNo < JVQV_CODEC_WP_POSITIONS) {
        g_recordOverride[wpNo].store(record, std::memory_order_relaxed);
    }
}

JVQV_WALLPAPER_STM_CFG_S *JVQV_CodecGetWallpaperStmCfg(void) { return &g_codecWallpaperStmCfg; }

// Any non-zero position selects the second path. The result points into the live configuration, so
// its text changes with the next accepted set message.
void JVQV_GetWallpaperFileInfo(u32 loc, const char **path)
{
    if (path != nullptr) {
        *path = g_codecWallpaperStmCfg.path[loc == 0 ? 0 : 1];
    }
}

u32 JvqvCodecGetWallpaperLocByDecIdx(u32 decIdx)
{
    if (decIdx >= JVQV_CODEC_WP_CHANNEL_BUTT) {
        LimitTrace("channelId", decIdx, "WALLPAPER_DEC_CHANNEL_BUTT", JVQV_CODEC_WP_CHANNEL_BUTT);
        return kNoPosition;
    }
    // With decoder indices 28 and 29, 28 gives 0 and 29 gives 1. A smaller index such as 27 gives
    // kNoPosition without a trace; subtracting there would wrap round to a huge unsigned value.
    return decIdx >= JVQV_CODEC_WP_DEC_FIRST ? decIdx - JVQV_CODEC_WP_DEC_FIRST : kNoPosition;
}

// The failure value is the channel bound, which JvqvCodecGetWallpaperLocByDecIdx refuses in turn.
u32 JvqvCodecGetDecIdxByWallpaperLoc(u32 loc)
{
    if (loc >= JVQV_CODEC_WP_POSITIONS) {
        LimitTrace("wallpaperloc", loc, "JVQ_V_WALLPAPER_BUTT", JVQV_CODEC_WP_POSITIONS);
        return JVQV_CODEC_WP_CHANNEL_BUTT;
    }
    return kDecIdx[loc];
}

u32 JvqvCodecGetOsDecportByWallpaperLoc(u32 loc)
{
    if (loc >= JVQV_CODEC_WP_POSITIONS) {
        LimitTrace("wallpaperloc", loc, "JVQ_V_WALLPAPER_BUTT", JVQV_CODEC_WP_POSITIONS);
        return JVQV_CODEC_WP_CHANNEL_BUTT;
    }
    return kOsPort[loc];
}

// Unlike JvqvCodecGetWallpaperLocByDecIdx this leaves no trace, so it can be asked about any
// decoder index.
bool JvqvIsWallpaperDecoder(u32 decIdx) { return decIdx == JVQV_CODEC_WP_DEC_FIRST || decIdx == JVQV_CODEC_WP_DEC_LAST; }

// Works in three stages: release the old clip under the lock, read the new one into a separate
// record without it, then install that record under the lock. When reading fails the position
// stays unloaded, and frame requests are refused until a later load succeeds.
u32 JVQV_CodecLoadWallpaper(u32 loc)
{
    if (loc >= JVQV_CODEC_WP_POSITIONS) {
        LimitTrace("wallpaperloc", loc, "JVQ_V_WALLPAPER_BUTT", JVQV_CODEC_WP_POSITIONS);
        return JVQV_ERR;
    }
    DEC_INFO_TRACE("begin to load wallpaperloc[%u]", loc);
    const u32 begin = JVQV_CLK_getltime();
    JVQV_WALLPAPER_DEC_MNT_S &m = g_wallpaperDecoderMnt[loc];
    u32 isStart = 0, isDecOk = 0;
    {
        std::lock_guard<std::mutex> lock(g_stmLock[loc]);
        if (UnloadLocked(loc) != JVQV_OK) {
            return JVQV_ERR;
        }
        // These two values belong to the position rather than the clip. They are saved here and
        // put back after the new record, which starts zeroed, replaces the old one.
        isStart = m.stStm.isStart;
        isDecOk = m.stStm.isDecOk;
    }
    /* The file is read outside the lock; VDECSTM finds the position unloaded meanwhile. */
    const char *path = nullptr;
    JVQV_GetWallpaperFileInfo(loc, &path);
    const u32 length = JvqvGetFileSize(path, JVQV_CODEC_WP_PATH_LEN);
    static JVQV_WALLPAPER_STM_INFO_S fresh[JVQV_CODEC_WP_POSITIONS]; /* VCODEC only */
    // The static record still holds the buffer pointer of the previous load, which has since
    // passed to the position's stStm. Zeroing it drops that stale pointer without freeing
    // anything.
    memset(&fresh[loc], 0, sizeof(fresh[loc]));
    fresh[loc].wallpaperLoc = loc;
    const u32 ret = JVQV_CodecReadStmToBuffByFrame(path, length, &fresh[loc], g_codecWallpaperStat, 1);
    if (ret != JVQV_OK) {
        JVQV_DEBUG_LOG("wallpaperloc[%u] read stm by frame error! ret:0x%x", loc, ret);
        DEC_ERR_TRACE("wallpaperloc[%u] read stm by frame error! ret:0x%x", loc, ret);
        return JVQV_ERR;
    }
    {
        std::lock_guard<std::mutex> lock(g_stmLock[loc]);
        // This struct copy hands the file buffer over to the position. fresh keeps the same
        // pointer, so the buffer must be released through m.stStm alone.
        m.stStm = fresh[loc];
        m.stStm.isStart = isStart;
        m.stStm.isDecOk = isDecOk;
        // Set under the same lock as the record, so a frame request sees either no clip or the
        // complete one.
        St(m.bStmLoaded, 1u);
    }
    DEC_INFO_TRACE("load wallpaperloc[%u] success! costTimeMs[%u]", loc, Elapsed(JVQV_CLK_getltime(), begin));
    return JVQV_OK;
}

// On success the caller owns *frame and must return it as a JVQV_CODEC_BUF_WP_FRAME buffer with
// the length given. On failure neither output is written and the frame position does not move.
u32 JVQV_CodecGetOneFrameWPStm(JVQV_WALLPAPER_DEC_MNT_S *mnt, u32 continueFlag, void **frame, u32 *length)
{
    if (mnt == nullptr || length == nullptr || frame == nullptr) {
        DEC_ERR_TRACE("%s is NULL!", mnt == nullptr ? "wallpaperStmInfo" : length == nullptr ? "stmLength" : "OutStmBuff");
        return JVQV_ERR;
    }
    // The index of mnt within g_wallpaperDecoderMnt selects the lock, so mnt must be an element of
    // that array and not a copy of one.
    const u32 loc = static_cast<u32>(mnt - g_wallpaperDecoderMnt);
    if (loc >= JVQV_CODEC_WP_POSITIONS) {
        DEC_NULL_REPORT("wallpaperStmInfo");
        return JVQV_ERR;
    }
    /* The buffer is copied from under the lock, so a reload waits for the copy. */
    std::lock_guard<std::mutex> lock(g_stmLock[loc]);
    JVQV_WALLPAPER_STM_INFO_S &s = mnt->stStm;
    if (Ld(mnt->bStmLoaded) != 1 || s.isInited != 1) {
        const u32 n = Add(g_codecWallpaperStat[JVQV_CODEC_WP_STAT_NOT_LOADED], 1u);
        DEC_ERR_TRACE("wallpaperLoc[%u] not isInited[%u] yet, noInitNum[%u]", loc, s.isInited, n);
        return JVQV_ERR;
    }
    const u32 idx = continueFlag == 0 ? 0u : s.curNodeIdx;
    // Guards the array bound, not the clip's frame count; a slot without data is caught by the
    // null test that follows.
    if (idx >= JVQV_CODEC_WP_FRAME_MAX) {
        DEC_ERR_TRACE("wallpaperLoc[%u], nodeindex:%u exceed limit!", loc, idx);
        return JVQV_ERR;
    }
    const JVQV_WALLPAPER_FRAME_NODE_S &node = s.node[idx];
    if (node.data == nullptr) {
        DEC_NULL_REPORT("curNode->data");
        return JVQV_ERR;
    }
    (void)Add(g_codecWallpaperStat[JVQV_CODEC_WP_STAT_BUF_ASKED], 1u);
    void *buf = JVQV_GetBuffer(JVQV_CODEC_BUF_WP_FRAME, node.len);
    if (buf == nullptr) {
        DEC_ERR_TRACE("wallpaperLoc[%u], get QWP buff failed! datalenth:%u", loc, node.len);
        return JVQV_ERR;
    }
    (void)Add(g_codecWallpaperStat[JVQV_CODEC_WP_STAT_BUF_GOT], 1u);
    /* A type without buffers of its own size gives exactly the bytes asked for. */
    const u32 heapSize = JVQV_GetHeapSizeByBuffType(JVQV_CODEC_BUF_WP_FRAME);
    // For example, a heap size of 4096 refuses a frame of 5000 bytes, while a heap size of 0 sets
    // no limit here. The buffer has to be returned on this path because the caller never receives
    // its address.
    if (heapSize != 0 && node.len > heapSize) {
        DEC_ERR_TRACE("memcpy_sp fail ! heapSize[%u]", heapSize);
        (void)JVQV_ReturnBuffer(buf, node.len, JVQV_CODEC_BUF_WP_FRAME);
        return JVQV_ERR;
    }
    memcpy(buf, node.data, node.len);
    *frame = buf;
    *length = node.len;
    // Moves on only after the copy, so a failed request can be repeated for the same frame. In a
    // clip of 3 frames the index runs 0, 1, 2 and back to 0, which loops the clip. A restart with
    // continueFlag 0 leaves it at 1.
    s.curNodeIdx = idx + 1 >= s.frameNum ? 0u : idx + 1;
    return JVQV_OK;
}

// Borrows the frame: the buffer is neither kept nor released here, and the caller returns it on
// either outcome.
u32 JVQV_CodecDecWallpaperStm(JVQV_WALLPAPER_DEC_INFO_S *dec, void *frame, u32 length)
{
    if (dec == nullptr || frame == nullptr) {
        DEC_ERR_TRACE("%s is NULL!", dec == nullptr ? "wallpaperDecInfo" : "stmBuff");
        return JVQV_ERR;
    }
    if (__atomic_load_n(&dec->bIsActive, __ATOMIC_ACQUIRE) == 0) {
        /* The record may be filled by a create on VCODEC right now: name the position's fixed channel. */
        u32 fixedIdx = JVQV_CODEC_WP_CHANNEL_BUTT;
        // Compares addresses alone and reads nothing from the record. A dec that belongs to
        // neither position is logged as JVQV_CODEC_WP_CHANNEL_BUTT.
        for (u32 loc = 0; loc < JVQV_CODEC_WP_POSITIONS; loc++) {
            fixedIdx = &g_wallpaperDecoderMnt[loc].stDec == dec ? kDecIdx[loc] : fixedIdx;
        }
        DEC_ERR_TRACE("DecIdx[%u] not active!", fixedIdx);
        return JVQV_ERR;
    }
    const u32 decIdx = dec->stDecAdaptInfo.decParam.uiChannelID;  // written before the decoder was marked active
    const u32 ret = JVQV_CodeczOrizaDecOneStream(decIdx, static_cast<u8 *>(frame), length, 0);
    if (ret != JVQV_OK) {
        DEC_ERR_TRACE("DecIdx[%u] Decoder Error! ret:[%u]", decIdx, ret);
    }
    return ret;
}

// The message to VCTL carries the stream number but not the picture size. Any send error is
// reduced to JVQV_ERR.
u32 JVQV_CodecRePortWallpaperDecFormat(u32 stmNo)
{
    const u32 ret = SendFromCodec(TASKIDX_VCTL, VID_SUB_REPORT_WPDEC_FORMAT, 0, stmNo, 0, 0, 1);
    if (ret != JVQV_OK) {
        JVQV_DEBUG_LOG("wallpaper report format fail! stmNo:%u ", stmNo);
        DEC_ERR_TRACE("wallpaper report format fail! stmNo:%u ", stmNo);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

// Takes a decoded picture, reports the format when it is new, then passes the picture to the OS
// hand-over. The hand-over's result is returned unchanged, so a caller can see
// JVQV_CODEC_WP_OS_NOT_TAKEN as well as real errors.
u32 JVQV_CodecWallpaperDecOutput(u32 decIdx, NuviVideoDecOutArgs *picture)
{
    const u32 loc = JvqvCodecGetWallpaperLocByDecIdx(decIdx);
    JVQV_WALLPAPER_DEC_MNT_S *m = loc < JVQV_CODEC_WP_POSITIONS ? &g_wallpaperDecoderMnt[loc] : nullptr;
    if (m == nullptr || picture == nullptr) {
        DEC_NULL_REPORT(m == nullptr ? "wallpaperMnt" : "decImgInfo");
        return JVQV_ERR;
    }
    JVQV_WALLPAPER_DEC_INFO_S &d = m->stDec;
    if (__atomic_load_n(&d.bIsActive, __ATOMIC_ACQUIRE) == 0) {
        DEC_ERR_TRACE("DecNo[%u] not active!", decIdx);
        return JVQV_ERR;
    }
    (void)Add(d.udwOutNum, 1u);
    // A size that is negative when read as signed counts as 0 for the comparison and the trace;
    // 0xFFFFFFF0 becomes 0, for instance. The picture itself is not altered.
    const u32 w = static_cast<i32>(picture->width) < 0 ? 0u : picture->width;
    const u32 h = static_cast<i32>(picture->height) < 0 ? 0u : picture->height;
    // A first picture of 1920 x 1080 is reported because nothing has been reported yet, further
    // ones of that size pass silently, and a change to 1280 x 720 is reported again.
    if (Ld(d.bFormatReported) == 0 || w != Ld(g_reportedW[loc]) || h != Ld(g_reportedH[loc])) {
        if (JVQV_CodecRePortWallpaperDecFormat(d.udwStmNo) != JVQV_OK) {
            DEC_ERR_TRACE("wallpaper report dec format failed! ret[0x%08x]", JVQV_ERR);
        }
        // The flag and size are stored whether or not the send worked, so a failed report does not
        // hold back the picture or repeat for each one that follows.
        St(d.bFormatReported, 1u);
        St(g_reportedW[loc], w);
        St(g_reportedH[loc], h);
        DEC_INFO_TRACE("wallpaper dec OK, width:%u height:%u", w, h);
    }
    (void)Add(d.udwSendNum, 1u);
    // A picture without image information is still handed over, as a null pointer, so a function
    // given to JvqvCodecWallpaperSetOsHandOver has to cope with null.
    OS_S_VIDEO_CODEC_IMG_INFO *img = picture->imgInfo;
    if (img != nullptr) {
        img->codecType = NUVI_VIDEO_CODEC_TYPE_H265_SW;
        img->frameRate = JVQV_CODEC_WP_FRAME_RATE;
    }
    // udwSendNum was raised before this call, so it counts attempts rather than pictures the OS
    // accepted.
    const u32 ret = g_osHandOver.load(std::memory_order_relaxed)(d.udwImgType, d.udwOsDecPort, img);
    // A picture that was not taken is an expected outcome: it is returned to the caller but leaves
    // no warning.
    if (ret != JVQV_OK && ret != JVQV_CODEC_WP_OS_NOT_TAKEN) {
        DEC_WARN_TRACE("DecNo[%u] JVQV_DecSendOSOneFrame failed! ret[0x%08x]", decIdx, ret);
    }
    return ret;
}

// Logs and counts the error; the decoder stays active and later frames are still accepted. An
// index outside the wallpaper decoders is logged but not counted.
void JVQV_WallpaperDecNotifyError(u32 decIdx, u32 errType)
{
    DEC_ERR_TRACE("channelID:%u dec error! decErrType:%u", decIdx, errType);
    const u32 loc = JvqvCodecGetWallpaperLocByDecIdx(decIdx);
    if (loc >= JVQV_CODEC_WP_POSITIONS) {
        DEC_NULL_REPORT("wallpaperMnt");
        return;
    }
    (void)Add(g_wallpaperDecoderMnt[loc].stDec.udwErrNum, 1u);
}

// Null restores JVQV_DecSendOSOneFrame. The pointer is read once per picture, so a picture already
// on its way may still reach the previous function.
void JvqvCodecWallpaperSetOsHandOver(u32 (*handOver)(u32 imgType, u32 osDecPort, void *picture))
{
    g_osHandOver = handOver != nullptr ? handOver : JVQV_DecSendOSOneFrame;
}

// The one message here whose ulParam1 is a buffer, hence the true for payload: Wrapped returns it
// after the paths have been copied.
u32 JVQV_CodecDealSetWallpaperMsg(JVQV_S_MESSAGE *msg)
{
    return Wrapped(msg, "MSG_APP_STMPROC_SET_WALLPAPER_STM", DealSetWallpaper,
                   "MSG_APP_STMPROC_SET_WALLPAPER_STM FAIL! ret[0x%08x]", true);
}

u32 JVQV_CodecDealCreateWallpaperMsg(JVQV_S_MESSAGE *msg)
{
    return Wrapped(msg, "MSG_APP_STMPROC_CREATE_WP_DEC", DealCreateWallpaperDec,
                   "MSG_APP_STMPROC_M3_CREATE_DEC FAIL!ret[0x%08x]", false);
}

u32 JVQV_CodecDealDeleteWallpaperMsg(JVQV_S_MESSAGE *msg)
{
    return Wrapped(msg, "MSG_APP_STMPROC_DELETE_WP_DEC", DealDeleteWallpaperDec,
                   "MSG_APP_STMPROC_DELETE_WP_DEC FAIL!ret[0x%08x]", false);
}

// Does not go through Wrapped, so a frame request is neither traced on arrival nor recorded. Null
// is checked in DealDecOneFrameWPStm, and ulParam1 is a flag here, so there is no payload to give
// back.
u32 JVQV_CodecDealDecOneFrameWPStmMsg(JVQV_S_MESSAGE *msg)
{
    const u32 ret = DealDecOneFrameWPStm(msg);
    if (ret != JVQV_OK) {
        DEC_ERR_TRACE("JVQV_CodecDealDecOneFrameWPStm failed, ret[0x%x]!", ret);
    }
    return ret;
}

}  // extern "C"
