/*
 * The wallpaper decoder's main-control side, on VCTL: the two clip paths go
 * to stream processing of every slave CPU and to VRMS, which paces the
 * frames; creating and deleting a location's decoder is told to VSPC of
 * each CPU of the wallpaper stream's list and marked in the adapter's
 * wallpaper bookkeeping; the decoder's first format report becomes the
 * client's wallpaper notification. No handler takes the configuration
 * semaphore: the adapter writes the wallpaper stream records before it
 * sends the message that reads them. Nothing is rolled back.
 */
#include "jvqv_base.h"
#include "jvqv_m_adapter.h"
#include "mc_dec_branch.h"

namespace {

// Bounds two things: the local array that receives the slave CPU list, and the CPU count a stream
// record may claim before udwDecCpuId is walked.
constexpr u32 kCpuListMax = 16;
constexpr u32 kInEngWallpaperBase = 42;  // location 0 shows through input 42, location 1 through 43

// The values repeat between the workers: 0x70000661 means no stream record in create and in
// report, but a stream number out of range in delete. A logged code can only be read together with
// the text that names the operation.
constexpr u32 kErrCreateNotWallpaper = 0x70000661;
constexpr u32 kErrCreateStmRange = 0x70000662;
constexpr u32 kErrCreateNoCpu = 0x70000663;
constexpr u32 kErrDeleteStmRange = 0x70000661;
constexpr u32 kErrDeleteLocRange = 0x70000662;
constexpr u32 kErrDeleteNotWallpaper = 0x70000663;
constexpr u32 kErrReportNotWallpaper = 0x70000661;

// Reads msg without a null check, so each caller tests the pointer first.
void Enter(const char *name, const JVQV_S_MESSAGE *msg)
{
    NuviVideoMsgTrace(static_cast<int>(JVQV_GetVideoTracLevel()), static_cast<int>(JVQV_TRACE_INFO), name, msg);
    JVQV_McRecordMsg(msg);
}

// A create or delete command to VSPC of one CPU (head words 0 and 0).
u32 SendDecCmd(u32 cpu, u16 msgId, u16 sub, u32 stream, u32 param2)
{
    // Value-initialised, so the fields not assigned below go out as 0.
    TagJvqvSmsg m{};
    m.usMsgID = msgId;
    m.usSubMsgID = sub;
    m.ulParam1 = stream;
    m.ulParam2 = param2;
    return JVQV_SendMsg(JVQV_GetLocalCpuId(), TASKIDX_VCTL, cpu, TASKIDX_VSPC, &m);
}

// Both 256-byte paths end within their bytes and carry no line break; else logged.
bool PathsUsable(const u8 *params)
{
    // Path i starts at i * 256, so the second one begins at byte 256. The caller must have checked
    // that the buffer is long enough for all of them.
    for (u32 i = 0; i < JVQ_V_WALLPAPER_BUTT; i++) {
        const char *path = reinterpret_cast<const char *>(params + i * JVQV_WALLPAPER_PATH_LEN);
        // The terminator is looked for first because VideoCheckCharPtr gets a bare pointer and no
        // length.
        if (std::memchr(path, 0, JVQV_WALLPAPER_PATH_LEN) == nullptr) {
            MC_DEC_ERR("wallpaper path[%u] is not terminated within %u bytes", i, JVQV_WALLPAPER_PATH_LEN);
            return false;
        }
        if (VideoCheckCharPtr(path) != VIDEO_OK) {
            MC_DEC_ERR("wallpaper path[%u] is refused", i);
            return false;
        }
    }
    return true;
}

// A create or delete message: the worker takes (stream, location); a failure is logged with failText.
void DealDecCmd(const JVQV_S_MESSAGE *msg, const char *name, u32 (*worker)(u32, u32), const char *failText)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    Enter(name, msg);
    // The stream number travels in ulParam1 and the location in usSubMsgID, for create and delete
    // alike.
    const u32 ret = worker(VideoParam1(msg), msg->usSubMsgID);
    if (ret != JVQV_OK) {
        JVQV_DebugLog(name, static_cast<u32>(__LINE__), failText, ret);
        MC_DEC_ERR(failText, ret);
    }
}

}  // namespace

extern "C" {

// Gives one CPU its own copy of the parameters, since a sent buffer goes with its message. The
// copy is returned here only when the send fails. wallpaperParam must point to at least
// JVQV_WALLPAPER_MSG_LEN readable bytes.
void JVQV_McSetSubSysCpuWallpaper(u32 cpuId, const void *wallpaperParam)
{
    void *copy = JVQV_GetBuffer(JVQV_BUFFER_MSG, JVQV_WALLPAPER_MSG_LEN);
    if (copy == nullptr) {
        MC_ERR_TRACE("JVQV_GET_CMD_BUFF Failed!");
        return;
    }
    std::memcpy(copy, wallpaperParam, JVQV_WALLPAPER_MSG_LEN);
    TagJvqvSmsg m = McDecBufferMsg(MSG_APP_STMPROC_SET_WALLPAPER_STM, 0, copy, JVQV_WALLPAPER_MSG_LEN);
    if (JVQV_SendMsg(JVQV_GetLocalCpuId(), TASKIDX_VCTL, cpuId, TASKIDX_VSPC, &m) != JVQV_OK) {
        MC_DEC_ERR("SEND MSG_APP_STMPROC_SET_WALLPAPER_STM to CPU(%d) Failed!", static_cast<int>(cpuId));
        (void)JVQV_ReturnBuffer(copy, JVQV_WALLPAPER_MSG_LEN, JVQV_BUFFER_MSG);
    }
}

// Owns the buffer whose address is in ulParam1: from the null check on, each path either returns
// it to the message pool or hands it to VRMS. A new early return has to do the same, or the buffer
// is lost.
void JVQV_McDealWallpaperMsg(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    JVQV_McRecordMsg(msg);
    MC_INFO_TRACE("set wall paper path");
    auto *params = reinterpret_cast<u8 *>(msg->ulParam1);
    if (params == nullptr) {
        MC_NULL_TRACE("wallpaperParam");
        return;
    }
    // The length is compared first, so PathsUsable reads the buffer only when it has the full
    // size. The buffer goes back with the length the message gave, not the expected one.
    if (msg->ulParam2 != JVQV_WALLPAPER_MSG_LEN || !PathsUsable(params)) {
        if (msg->ulParam2 != JVQV_WALLPAPER_MSG_LEN) {
            MC_DEC_ERR("wallpaper parameters of %u bytes are refused", msg->ulParam2);
        }
        (void)JVQV_ReturnBuffer(params, msg->ulParam2, JVQV_BUFFER_MSG);
        return;
    }
    u32 cpus[kCpuListMax];
    const u32 n = JVQV_GetSlaveCtrlCpuList(cpus, kCpuListMax);
    // Accepts 1 to 15 CPUs; a list that fills all 16 entries is refused like an empty one.
    if (n < 1 || n >= kCpuListMax) {
        MC_DEC_ERR("invalid slaveCpuNum[%u].", n);
        (void)JVQV_ReturnBuffer(params, msg->ulParam2, JVQV_BUFFER_MSG);
        return;
    }
    // A CPU that can't be reached is logged inside the call and doesn't stop the others or the
    // message to VRMS.
    for (u32 i = 0; i < n; i++) {
        JVQV_McSetSubSysCpuWallpaper(cpus[i], params);
    }
    // VRMS gets the original buffer and must come last: after this send the buffer is no longer
    // ours, and the loop above still copies from it.
    TagJvqvSmsg m = McDecBufferMsg(VIDEO_SET_WALLPAPER_STM, 0, params, JVQV_WALLPAPER_MSG_LEN);
    const u32 cpu = JVQV_GetLocalCpuId();
    if (JVQV_SendMsg(cpu, TASKIDX_VCTL, cpu, TASKIDX_VRMS, &m) != JVQV_OK) {
        MC_DEC_ERR("Send VID_SUB_SET_WALLPAPER_PATH TO TASKIDX_VRMS failed!");
        (void)JVQV_ReturnBuffer(params, JVQV_WALLPAPER_MSG_LEN, JVQV_BUFFER_MSG);
    }
}

// Commands go out CPU by CPU in list order, and the first failure ends the walk. With a list of
// one valid CPU followed by JVQV_INVALID_U32, the first CPU has already been told to create when
// 0x70000663 is returned.
u32 JVQV_MC_CreateWallpaperDecoder(u32 wallpaperStream, u32 location)
{
    if (wallpaperStream >= VIDEO_WALLPAPER_STREAM_BUTT) {
        return kErrCreateStmRange;
    }
    const VIDEO_S_STM_DEC_INFO *info = JVQV_StmWallPaperGetStmInfoPtr(wallpaperStream);
    if (info == nullptr) {
        return kErrCreateNotWallpaper;
    }
    const u32 imageType = JVQV_StmDec_GetImageType(wallpaperStream);
    const u32 count = info->udwCpuCount;
    // Checked before the loop because the count comes from the record and is used to index
    // udwDecCpuId.
    if (count > kCpuListMax) {
        MC_DEC_ERR("actualIndex is invalid");
        return JVQV_ERR;
    }
    for (u32 i = 0; i < count; i++) {
        const u32 cpu = info->udwDecCpuId[i];
        if (cpu == JVQV_INVALID_U32) {
            return kErrCreateNoCpu;
        }
        // Create carries the image type in the sub id and the location in the second parameter.
        // Delete puts the location in the sub id and leaves the second parameter 0, so the two
        // commands can't share one layout.
        if (SendDecCmd(cpu, MSG_APP_STMPROC_CREATE_WP_DEC, static_cast<u16>(imageType), wallpaperStream, location) !=
            JVQV_OK) {
            return JVQV_ERR;
        }
    }
    // The location is marked as started only once the command to each listed CPU has been sent.
    const u32 ret = JvqvSetWallpaperSendStmStart(1, location);
    if (ret != JVQV_OK) {
        MC_DEC_ERR("failed start wallpaper send stm!, ret[0x%x].", ret);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JVQV_MC_DeleteWallpaperDecoder(u32 wallpaperStream, u32 location)
{
    if (wallpaperStream >= VIDEO_WALLPAPER_STREAM_BUTT) {
        return kErrDeleteStmRange;
    }
    if (location >= JVQ_V_WALLPAPER_BUTT) {
        return kErrDeleteLocRange;
    }
    const VIDEO_S_STM_DEC_INFO *info = JVQV_StmWallPaperGetStmInfoPtr(wallpaperStream);
    if (info == nullptr) {
        return kErrDeleteNotWallpaper;
    }
    const u32 count = info->udwCpuCount;
    if (count > kCpuListMax) {
        return JVQV_ERR;
    }
    for (u32 i = 0; i < count; i++) {
        const u32 cpu = info->udwDecCpuId[i];
        // The validity test comes first, so nothing is sent to an unset CPU entry. Both cases give
        // JVQV_ERR here, whereas create has a code of its own for the unset entry.
        if (cpu == JVQV_INVALID_U32 ||
            SendDecCmd(cpu, MSG_APP_STMPROC_DELETE_WP_DEC, static_cast<u16>(location), wallpaperStream, 0) != JVQV_OK) {
            return JVQV_ERR;
        }
    }
    // Both marks are cleared before either result is looked at, so a failure on the first doesn't
    // leave the second set. The first was set by create, the second by the format report.
    const u32 started = JvqvSetWallpaperSendStmStart(0, location);
    const u32 decoded = JvqvSetWallpaperSendStmStartP(0, location);
    if (started != JVQV_OK || decoded != JVQV_OK) {
        MC_DEC_ERR("failed stop wallpaper send stm!, ret[0x%x].", started != JVQV_OK ? started : decoded);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

void JVQV_McDealWallpaperDecCreateMsg(const JVQV_S_MESSAGE *msg)
{
    DealDecCmd(msg, "VIDEO_WALLPAPER_DEC_CREATE", JVQV_MC_CreateWallpaperDecoder,
               "create wall paper decoder msg error ! ret:%u");
}

void JVQV_McDealWallpaperDecDeleteMsg(const JVQV_S_MESSAGE *msg)
{
    DealDecCmd(msg, "VIDEO_WALLPAPER_DEC_DELETE", JVQV_MC_DeleteWallpaperDecoder,
               "delete wall paper decoder msg error ! ret:%u");
}

// Expects a non-null message; JVQV_McDealWallPaperDecReportFmtMsg has tested that and a zero
// ulParam1 beforehand.
u32 JVQV_McDealWallpaperDecReportFmt(const JVQV_S_MESSAGE *msg)
{
    const u32 stream = VideoParam1(msg);
    const VIDEO_S_STM_DEC_INFO *info = JVQV_StmWallPaperGetStmInfoPtr(stream);
    if (info == nullptr) {
        return kErrReportNotWallpaper;
    }
    const u32 location = info->udwWallpaperLoc;
    // A stream decoded on any number of CPUs other than one, or without a valid location, is no
    // error: the report is accepted, but no mark is set and the client isn't notified.
    if (info->udwCpuCount != 1 || location >= JVQ_V_WALLPAPER_BUTT) {
        return JVQV_OK;
    }
    // The mark comes before the notification, so the client isn't told about a location whose mark
    // could not be set.
    if (JvqvSetWallpaperSendStmStartP(1, location) != JVQV_OK) {
        MC_DEC_ERR(" set send stm p start! wallpaperLoc:%u", location);
        return JVQV_ERR;
    }
    const u32 inEngNo = kInEngWallpaperBase + location;
    if (VideoNotifyWallPaperDecodeOk(inEngNo) != VIDEO_OK) {
        MC_ERR_TRACE("notify wallpaper decode ok failed! inEngNo[%u] stmNo[%u] wallpaperLoc[%u]", inEngNo, stream,
                     location);
        return JVQV_ERR;
    }
    MC_INFO_TRACE("notify wallpaper decode ok! inEngNo[%u] stmNo[%u] wallpaperLoc[%u]", inEngNo, stream, location);
    return JVQV_OK;
}

void JVQV_McDealWallPaperDecReportFmtMsg(const JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    Enter("VID_SUB_REPORT_WPDEC_FORMAT", msg);
    // Zero counts as "no stream", so a report for stream number 0 ends here.
    if (msg->ulParam1 == 0) {
        MC_ERR_TRACE("VID_SUB_REPORT_WPDEC_FORMAT: no stream");
        return;
    }
    const u32 ret = JVQV_McDealWallpaperDecReportFmt(msg);
    if (ret != JVQV_OK) {
        JVQV_DEBUG_LOG("VID_SUB_REPORT_DEC_FORMAT FAIL!ulRet[0x%08x]", ret);
        MC_DEC_ERR("VID_SUB_REPORT_DEC_FORMAT FAIL!ulRet[0x%08x]", ret);
    }
}

}  // extern "C"
