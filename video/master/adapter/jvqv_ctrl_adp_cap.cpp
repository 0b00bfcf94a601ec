/*
 * The capture adapter (see jvqv_ctrl_adp_cap.h). Camera records are read
 * and written only with the capture semaphore held: the parameter getters
 * and setters wait 20 ms for it and refuse when the wait runs out.
 */
#include "jvqv_ctrl_adp_cap.h"

#include <cstring>

#include "jvqv_m_internal.h"
#include "jvqv_main_ctrl.h"
#include "secbnd.h"

namespace {

// The codec types EncParamsSet tells apart. Any other value, such as 2 or 3, passes without a
// codec-specific flag and needs only the encoder and pre-process flags.
constexpr u32 kCodecH264Base = 0;
constexpr u32 kCodecH264High = 1;
constexpr u32 kCodecH265Main = 4;
constexpr u32 kCodecH265Main10 = 5;

// Refuses an engine number at or above the BUTT value, with a trace. The entry points that take an
// engine number call this before they touch a semaphore, so a bad number costs no wait.
bool InEngOk(u32 inEngNo)
{
    if (inEngNo >= VIO_E_IN_ENG_INDEX_BUTT) {
        ADP_LIMIT("inEngNo", inEngNo, "VIO_E_IN_ENG_INDEX_BUTT", VIO_E_IN_ENG_INDEX_BUTT);
        return false;
    }
    return true;
}

// The capture semaphore for at most 20 ms; false (traced) when the wait ran out.
bool CapWait(const char *timeoutText, bool alsoLog)
{
    // Only a result of 1 means the semaphore was taken. On every other path the caller holds
    // nothing and must not release it.
    if (JVQV_sm_p_timeout(&m_stJvqvMcCapSem, JVQV_CAP_SEM_WAIT_MS) == 1) {
        return true;
    }
    ADP_ERR("%s", timeoutText);
    if (alsoLog) {
        JVQV_DEBUG_LOG("%s", timeoutText);
    }
    return false;
}

// Runs work on the camera record of inEngNo under the capture semaphore (20 ms wait); 0, or 1.
template <typename Work>
u32 WithCamera(u32 inEngNo, const char *timeoutText, bool alsoLog, Work work)
{
    // Returns without a release, because the wait failed and the semaphore is not held. Every path
    // below this point has to give it back exactly once.
    if (!CapWait(timeoutText, alsoLog)) {
        return JVQV_ERR;
    }
    JvqvCameraMgnt *cam = JVQV_McGetCameraMgntByStreamNo(inEngNo);
    if (cam == nullptr) {
        ADP_ERR("Input is Error!inEngNo[%u]", inEngNo);
        JVQV_sm_v(&m_stJvqvMcCapSem);
        return JVQV_ERR;
    }
    // Runs before WithCamera returns, which is why the callers' lambdas can capture their locals
    // and arguments by reference. Keep the work short: while it runs, other callers of this helper
    // are using up their own 20 ms and will fail when it ends.
    work(*cam);
    JVQV_sm_v(&m_stJvqvMcCapSem);
    return JVQV_OK;
}

// The codec parameters the encoder stream needs before its capture connects; false (traced) when one is missing.
bool EncParamsSet(const VIDEO_S_STM_ENC_INFO &e)
{
    // Each flag must be exactly 1. The codec-specific flag is tested first, so a stream of codec
    // type 4 with no flags set is reported as lacking its H.265 parameters, and the other missing
    // sets show up only on later attempts.
    if ((e.stEncParams.eCodecType == kCodecH264Base || e.stEncParams.eCodecType == kCodecH264High) && e.H264ParamsFlag != 1) {
        ADP_ERR("Enc Stm Info JVQ_V_H264_PARAMS not set!");
        return false;
    }
    if ((e.stEncParams.eCodecType == kCodecH265Main || e.stEncParams.eCodecType == kCodecH265Main10) && e.H265ParamsFlag != 1) {
        ADP_ERR("Enc Stm Info JVQ_V_H265_PARAMS not set!");
        return false;
    }
    if (e.EncParamsFlag != 1) {
        ADP_ERR("Enc Stm Info JVQ_V_ENC_PARAMS not set!");
        return false;
    }
    if (e.PreParamsFlag != 1) {
        ADP_ERR("Enc Stm Info JVQ_V_PRE_PROCESS_PARAMS not set!");
        return false;
    }
    return true;
}

// Connect's work from the stream record on, with the conference semaphore held.
u32 ConnectLocked(u32 inEngNo, u32 encStmNo, u32 encLocation)
{
    // The stream record is looked up and changed under the caller's conference semaphore, which
    // stays held through the re-creation or the message post below. Every return here leaves that
    // semaphore to JvqvCaptureConnect.
    VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(encStmNo);
    if (e == nullptr) {
        ADP_ERR("Get Enc Stm Info Fail!input stmNo(%u) is invalid!", encStmNo);
        return JVQV_ERR;
    }
    ADP_INFO("-------inEngNo=%d, stmNo=%d------", static_cast<int>(inEngNo), static_cast<int>(encStmNo));
    // These stay set when a later step fails: the next parameter set takes the live-change path.
    e->udwCapStreamNo = inEngNo;
    e->udwConnectInEngNo = inEngNo;
    e->udwEncLocation = encLocation;
    e->udwCapImgType = JVQV_StmEnc_GetImageType(encStmNo);
    e->bConnect = 1;
    // Comes after the connection fields are written, so a connect made before the parameters
    // arrive returns an error but is still remembered in the stream record. The camera has not
    // been linked to the stream at this point.
    if (!EncParamsSet(*e)) {
        return JVQV_ERR;
    }
    // Taken inside the conference semaphore, the same nesting JvqvCaptureDisconnect uses. Taking
    // the two in the opposite order elsewhere could deadlock with these paths. This wait has no
    // time limit, unlike the one in WithCamera.
    JVQV_sm_p(&m_stJvqvMcCapSem);
    JvqvCameraMgnt *cam = JVQV_McGetCameraMgntByStreamNo(inEngNo);
    if (cam != nullptr) {
        cam->encStmNo = encStmNo;
    }
    JVQV_sm_v(&m_stJvqvMcCapSem);
    // Tested after the release so that both outcomes share one release. The pointer is only
    // compared here, not followed, so the semaphore is no longer needed.
    if (cam == nullptr) {
        ADP_ERR("Input is Error!inEngNo[%u]", inEngNo);
        return JVQV_ERR;
    }
    VIDEO_S_STM_ENC_CFG *cfg = JVQV_StmEnc_GetStmCfgInfoPtr(encStmNo);
    if (cfg == nullptr) {
        ADP_ERR("Get Stm Info Fail!input EncStreamNo(%u) is invalid!", encStmNo);
        return JVQV_ERR;
    }
    // A connect takes one of two routes: with the flag at 1 the encoder is re-created directly in
    // this call, otherwise a message asks main control to start encoding the stream. The return
    // inside this branch keeps both from happening for one connect.
    if (cfg->bRecreateFlag == 1) {
        JVQV_DEBUG_LOG("inEngNo=%u, stmNo=%u JVQV_McDealEncReCreate", inEngNo, encStmNo);
        const u32 ret = JVQV_McDealEncReCreate(encStmNo, 1, 0);
        // Cleared before the result is looked at, so a failed re-creation is not repeated by the
        // next connect, which takes the message route unless the flag has been set again.
        cfg->bRecreateFlag = 0;
        if (ret != JVQV_OK) {
            ADP_ERR("Deal JVQ_V_Encoder_SrcChange fail!");
            return JVQV_ERR;
        }
        return JVQV_OK;
    }
    // Main control's task is both sender and receiver. The stream number travels in the 16-bit
    // sub-identifier and the stream's queue handle in the first parameter. A return of 0 therefore
    // means the request was queued, not that the encoder is running.
    if (AdpPostLocal(TASKIDX_VCTL, TASKIDX_VCTL, VIDEO_ENC_ONE_STM, static_cast<u16>(encStmNo), e->queueHandle, 0) !=
        JVQV_OK) {
        ADP_ERR("Send VIDEO_ENC_ONE_STM Fail!");
        return JVQV_ERR;
    }
    ADP_INFO("------------JVQV_McDealEncOneStmMsg successful--------");
    return JVQV_OK;
}

// A path field of the wallpaper parameter, cut to its field and terminated.
void CopyPath(char *dst, const char *src)
{
    // Copies the whole field whatever the string's length, so src must have
    // JVQV_WALLPAPER_PATH_LEN readable bytes even for a short path. A path that fills the field
    // loses its last character to the terminator.
    std::memcpy(dst, src, JVQV_WALLPAPER_PATH_LEN);
    dst[JVQV_WALLPAPER_PATH_LEN - 1] = '\0';
}

// A message from VIO to main control; false (traced, and logged when asked) when it was not sent.
bool PostFromVio(u16 msgId, u16 subId, u64 param1, u64 param2, const char *failText, bool alsoLog = false)
{
    // The result covers the posting only; what main control does with the message does not come
    // back to the caller.
    if (AdpPostLocal(TASKIDX_VIO, TASKIDX_VCTL, msgId, subId, param1, param2) == JVQV_OK) {
        return true;
    }
    ADP_ERR("%s", failText);
    if (alsoLog) {
        JVQV_DEBUG_LOG("%s", failText);
    }
    return false;
}

}  // namespace

extern "C" {

// A null callback is refused, so this entry can replace a registered callback but not clear it.
u32 JvqvEngineSetMsgCallbackByVio(JvqvFxnFeedbackVIO fxnMsg)
{
    if (fxnMsg == nullptr) {
        ADP_NULL("fxnMsg");
        return JVQV_ERR;
    }
    if (JVQV_MC_SetMsgFxnFeedbackVIO(fxnMsg) != JVQV_OK) {
        ADP_ERR("JVQV_MC_SetMsgFxnFeedbackVIO failed!");
        return JVQV_ERR;
    }
    ADP_INFO("VIO Input CALLBACK fxnMsg Success!");
    return JVQV_OK;
}

// Takes no semaphore, unlike the calls that read camera records, so the count can be out of date
// by the time the caller enumerates.
u32 JvqvCaptureGetCameraCount(u32 *puiCount)
{
    if (puiCount == nullptr) {
        ADP_NULL("puiCount");
        return JVQV_ERR;
    }
    *puiCount = JVQV_McGetCameraCount();
    return JVQV_OK;
}

u32 JvqvCaptureEnumCamera(u32 index, JvqvCaptureCameraInfo *pstCamera)
{
    if (pstCamera == nullptr) {
        ADP_NULL("pstCamera");
        return JVQV_ERR;
    }
    if (index > JVQV_CAP_CAMERA_NUM) {
        ADP_ERR("Input index(%u) is Error!", index);
        return JVQV_ERR;
    }
    // Held until both strings are copied, because found points into the shared camera record. Each
    // return from here on needs its own release.
    JVQV_sm_p(&m_stJvqvMcCapSem);
    const JvqvCameraMgnt *found = nullptr;
    // The search compares the index stored in each record, not the slot number: a camera with
    // cameraIdx 2 sitting in slot 0 is found by index 2. Empty slots are skipped, and the first
    // match ends the loop.
    for (u32 i = 0; i < JVQV_CAP_CAMERA_NUM && found == nullptr; ++i) {
        const JvqvCameraMgnt *cam = JVQV_McGetCameraMgntByStreamNo(i);
        if (cam != nullptr && cam->info.cameraIdx == index) {
            found = cam;
        }
    }
    if (found == nullptr) {
        JVQV_sm_v(&m_stJvqvMcCapSem);
        ADP_ERR("Find camera failed! index[%u]", index);
        return JVQV_ERR;
    }
    // The identifier is the two-byte string {camera index, 0}.
    const char ident[2] = { static_cast<char>(found->info.cameraIdx), '\0' };
    if (strncpy_s(pstCamera->acCameraID, sizeof(pstCamera->acCameraID), ident, sizeof(pstCamera->acCameraID) - 1) !=
        0) {
        JVQV_sm_v(&m_stJvqvMcCapSem);
        ADP_ERR("JVQ_V_Capture_EnumCamera strncpy_s CamerID Fail");
        return JVQV_ERR;
    }
    // The count is one less than the field, which leaves room for the terminator, so a name that
    // is too long is cut to fit instead of being refused.
    if (strncpy_s(pstCamera->acCameraName, sizeof(pstCamera->acCameraName), found->info.name,
                  sizeof(pstCamera->acCameraName) - 1) != 0) {
        JVQV_sm_v(&m_stJvqvMcCapSem);
        ADP_ERR("JVQ_V_Capture_EnumCamera strncpy_s CameraName Fail");
        return JVQV_ERR;
    }
    JVQV_sm_v(&m_stJvqvMcCapSem);
    return JVQV_OK;
}

// Replaces the camera's whole parameter record, so a caller that wants to change one value should
// fill in the others too, for example from JvqvCaptureGetParams.
u32 JvqvCaptureSetParams(u32 inEngNo, const JvqvCaptureParams *pstCapParams)
{
    if (!InEngOk(inEngNo)) {
        return JVQV_ERR;
    }
    if (pstCapParams == nullptr) {
        ADP_NULL("pstCapParams");
        return JVQV_ERR;
    }
    const JvqvCaptureParams &p = *pstCapParams;
    ADP_INFO("inEngNo[%u], uiWidth[%u], uiHeight[%u], uiFrameRate[%u], uiActualFrameRate[%u], eRotationType[%u], "
             "colorDepth[%u], colorGamut[%u], dynamicRange[%u]",
             inEngNo, p.uiWidth, p.uiHeight, p.uiFrameRate, p.uiActualFrameRate, p.eRotationType, p.colorDepth,
             p.colorGamut, p.dynamicRange);
    return WithCamera(inEngNo, "wait sem timeout error!", false, [&](JvqvCameraMgnt &cam) {
        cam.stCapParams = p;
        ADP_INFO("inEngNo=%d, w=%d, h=%d", static_cast<int>(inEngNo), static_cast<int>(p.uiWidth),
                 static_cast<int>(p.uiHeight));
    });
}

// Hands out a copy taken under the semaphore, so the caller sees no half-written set. The output
// is left untouched on every failure.
u32 JvqvCaptureGetParams(u32 inEngNo, JvqvCaptureParams *pstCapParams)
{
    if (!InEngOk(inEngNo)) {
        return JVQV_ERR;
    }
    if (pstCapParams == nullptr) {
        ADP_NULL("pstCapParams");
        return JVQV_ERR;
    }
    return WithCamera(inEngNo, "wait sem timeout error!", false, [&](JvqvCameraMgnt &cam) {
        ADP_INFO("uiWidth[%d] uiHeight[%d]", static_cast<int>(cam.stCapParams.uiWidth),
                 static_cast<int>(cam.stCapParams.uiHeight));
        *pstCapParams = cam.stCapParams;
    });
}

u32 JvqvCaptureSetParamsEx(u32 inEngNo, const JvqvCaptureParamsEx *pstCapParamsEx)
{
    if (!InEngOk(inEngNo)) {
        return JVQV_ERR;
    }
    if (pstCapParamsEx == nullptr) {
        ADP_NULL("pstCapParamsEx");
        return JVQV_ERR;
    }
    // Copied first, so the value traced, stored and logged is the same one even if the caller's
    // record changes during the wait.
    const u32 mode = pstCapParamsEx->eAdaptMode;
    JVQV_DEBUG_LOG("inEngNo[%u], eAdaptMode[%u]", inEngNo, mode);
    return WithCamera(inEngNo, "wait sem timeout 20ms error!", true, [&](JvqvCameraMgnt &cam) {
        cam.adaptMode = mode;
        // Records that a caller has supplied a mode; nothing in this adapter sets it back.
        cam.adaptModeSet = 1;
        ADP_INFO("JVQ_V_Capture_SetParamsEx Mode[%u]!inEngNo[%u]", mode, inEngNo);
    });
}

u32 JvqvCaptureGetParamsEx(u32 inEngNo, JvqvCaptureParamsEx *pstCapParamsEx)
{
    if (!InEngOk(inEngNo)) {
        return JVQV_ERR;
    }
    if (pstCapParamsEx == nullptr) {
        ADP_NULL("pstCapParamsEx");
        return JVQV_ERR;
    }
    return WithCamera(inEngNo, "wait sem timeout 20ms error!", true,
                      [&](JvqvCameraMgnt &cam) { pstCapParamsEx->eAdaptMode = cam.adaptMode; });
}

// The semaphore is taken and released here, around ConnectLocked, so that function's many early
// returns cannot leave it held.
u32 JvqvCaptureConnect(u32 inEngNo, u32 encStmNo, u32 encLocation)
{
    if (!InEngOk(inEngNo)) {
        return JVQV_ERR;
    }
    JVQV_sm_p(&m_stJvqvMcConfSem);
    const u32 ret = ConnectLocked(inEngNo, encStmNo, encLocation);
    JVQV_sm_v(&m_stJvqvMcConfSem);
    return ret;
}

u32 JvqvCaptureDisconnect(u32 inEngNo, u32 stmNo)
{
    if (!InEngOk(inEngNo)) {
        return JVQV_ERR;
    }
    // A stream that does not send has no camera link to undo, so the call succeeds without taking
    // a semaphore.
    if (!AdpIsEncStm(stmNo)) {
        ADP_INFO("StmNo(%d) is not a sending stream.", static_cast<int>(stmNo));
        return JVQV_OK;
    }
    u32 ret = JVQV_OK;
    JVQV_sm_p(&m_stJvqvMcConfSem);
    // The record is only checked for existence; the disconnect changes the camera record alone. An
    // unknown stream and an unknown camera give different error codes, so callers should test for
    // non-zero, not for JVQV_ERR.
    if (JVQV_StmEnc_GetStmInfoPtr(stmNo) == nullptr) {
        ADP_ERR("Get Enc Stm Info Fail!input strmNo(%u) is invalid!", stmNo);
        ret = JVQV_CAP_DISCONNECT_NO_STM;
    } else {
        JVQV_sm_p(&m_stJvqvMcCapSem);
        JvqvCameraMgnt *cam = JVQV_McGetCameraMgntByStreamNo(inEngNo);
        if (cam == nullptr) {
            ADP_ERR("Input is Error!inEngNo[%u]", inEngNo);
            ret = JVQV_CAP_DISCONNECT_NO_CAMERA;
        } else {
            cam->encStmNo = 0;
        }
        JVQV_sm_v(&m_stJvqvMcCapSem);
    }
    JVQV_sm_v(&m_stJvqvMcConfSem);
    return ret;
}

// The parameter is read as two path fields of JVQV_WALLPAPER_PATH_LEN bytes placed back to back.
// Both are copied into a message buffer, so the caller's memory is not referred to after the
// return.
u32 JvqvSetDynamicWallpaper(const void *wallpaperParam)
{
    if (wallpaperParam == nullptr) {
        ADP_NULL("wallpaperParam");
        JVQV_DEBUG_LOG("%s is NULL!", "wallpaperParam");
        return JVQV_ERR;
    }
    char *buf = static_cast<char *>(JVQV_GetBuffer(JVQV_BUFFER_MSG, JVQV_WALLPAPER_MSG_LEN));
    if (buf == nullptr) {
        ADP_NULL("paramTmp");
        return JVQV_ERR;
    }
    std::memset(buf, 0, JVQV_WALLPAPER_MSG_LEN);
    const char *src = static_cast<const char *>(wallpaperParam);
    CopyPath(buf, src);
    CopyPath(buf + JVQV_WALLPAPER_PATH_LEN, src + JVQV_WALLPAPER_PATH_LEN);
    // The address goes in the first parameter, the length in the second and the buffer type in
    // routeWord. These are the same three values JVQV_ReturnBuffer needs to give the buffer back.
    TagJvqvSmsg m{};
    m.kind = 1;
    m.routeWord = JVQV_BUFFER_MSG;
    m.usMsgID = VIDEO_SET_WALLPAPER_STM;
    m.ulParam1 = reinterpret_cast<u64>(buf);
    m.ulParam2 = JVQV_WALLPAPER_MSG_LEN;
    const u32 cpu = JVQV_GetLocalCpuId();
    // The buffer goes with the message once the send succeeds and must not be touched here
    // afterwards. Only a failed send leaves it with this function, which then returns it.
    if (JVQV_SendMsg(cpu, TASKIDX_VIO, cpu, TASKIDX_VCTL, &m) != JVQV_OK) {
        ADP_ERR("Send VID_SUB_SET_WALLPAPER_PATH TO TASKIDX_VCTL failed!");
        (void)JVQV_ReturnBuffer(buf, JVQV_WALLPAPER_MSG_LEN, JVQV_BUFFER_MSG);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JvqvWallpaperDecoderCreate(VIDEO_S_STREAM_INFO **decHandle, u32 wallpaperLoc,
                               const JvqvWallpaperDecStartParams *startParams, u32 imgType)
{
    if (decHandle == nullptr) {
        ADP_NULL("decHandle");
        return JVQV_ERR;
    }
    if (startParams == nullptr) {
        ADP_NULL("startParams");
        return JVQV_ERR;
    }
    // Checked before a stream is taken, so a refused start leaves both wallpaper streams free.
    const u32 cpuNum = startParams->udwCpuNum;
    // Exactly JVQV_CPU_LIST_MAX processors are accepted. This test is what bounds the copy into
    // udwDecCpuId further down, so the two must stay in step.
    if (cpuNum > JVQV_CPU_LIST_MAX) {
        ADP_LIMIT("i", cpuNum, "(16)", JVQV_CPU_LIST_MAX);
        return JVQV_ERR;
    }
    // Finding a free stream, marking it enabled and filling its record happen under one hold of
    // the semaphore, so another start cannot come between the search and the marking.
    JVQV_sm_p(&m_stJvqvMcConfSem);
    VIDEO_S_STREAM_INFO *stm = JVQV_StmDec_GetWallpaperFreeStmNoPtr();
    // The record is looked up only when a stream was found, so one null test covers both failures
    // and the trace text tells them apart. Nothing has been changed at that point.
    VIDEO_S_STM_DEC_INFO *rec = stm != nullptr ? JVQV_StmWallPaperGetStmInfoPtr(stm->ulStreamNo) : nullptr;
    if (rec == nullptr) {
        JVQV_sm_v(&m_stJvqvMcConfSem);
        ADP_ERR("%s", stm == nullptr ? "Get free Stm Fail!" : "Get Dec Stm Info Fail!");
        return JVQV_ERR;
    }
    stm->bEnable = 1;
    rec->StreamType = JVQV_WALLPAPER_DEC_STM_TYPE;
    rec->stmNoWord = 0;
    rec->clientCodecType = JVQV_WALLPAPER_DEC_CODEC;
    rec->decParams.eCodecType = JVQV_WALLPAPER_DEC_CODEC;
    rec->decParams.uiMaxWidth = JVQV_WALLPAPER_DEC_MAX_WIDTH;
    rec->decParams.uiMaxHeight = JVQV_WALLPAPER_DEC_MAX_HEIGHT;
    rec->pstStreamInfo = stm;
    rec->udwImageType = imgType;
    rec->ulOsDecPort = startParams->udwInputIndex;  // the input index takes the OS decode port's place
    rec->udwWallpaperLoc = wallpaperLoc;
    rec->udwCpuCount = cpuNum;
    // Only the first cpuNum entries are written, and later ones keep what they held, so readers
    // must go by udwCpuCount. A count of 3 copies 12 bytes; a count of 0 copies none.
    std::memcpy(rec->udwDecCpuId, startParams->udwCpuId, cpuNum * sizeof(u32));
    // Copied while the semaphore is held, because the message and the trace use the number after
    // the release.
    const u32 stmNo = stm->ulStreamNo;
    JVQV_sm_v(&m_stJvqvMcConfSem);

    *decHandle = stm;
    if (!PostFromVio(VIDEO_WALLPAPER_DEC_CREATE, static_cast<u16>(wallpaperLoc), stmNo, 0,
                     "Send VIDEO_WALLPAPER_DEC_CREATE Fail!")) {
        return JVQV_ERR;
    }
    ADP_INFO("Create Wallpaper Decoder Success. decStmNo[%u]", stmNo);
    return JVQV_OK;
}

// Expects the handle that JvqvWallpaperDecoderCreate stored. The handle is followed to get the
// stream number before anything about it can be checked, so only null is refused up front.
u32 JvqvWallpaperDecoderDelete(VIDEO_S_STREAM_INFO *decHandle)
{
    if (decHandle == nullptr) {
        ADP_NULL("decHandle");
        return JVQV_ERR;
    }
    JVQV_sm_p(&m_stJvqvMcConfSem);
    const u32 stmNo = decHandle->ulStreamNo;
    VIDEO_S_STM_DEC_INFO *rec = JVQV_StmWallPaperGetStmInfoPtr(stmNo);
    if (rec == nullptr) {
        JVQV_sm_v(&m_stJvqvMcConfSem);
        ADP_ERR("Get Dec Stm Info Fail!");
        return JVQV_ERR;
    }
    decHandle->bEnable = 0;
    // The location is the sub-identifier that the create message carried too, so both messages
    // name the same wallpaper. It is read before the release because the record is shared.
    const u32 loc = rec->udwWallpaperLoc;
    JVQV_sm_v(&m_stJvqvMcConfSem);
    if (!PostFromVio(VIDEO_WALLPAPER_DEC_DELETE, static_cast<u16>(loc), stmNo, 0,
                     "Send VIDEO_WALLPAPER_DEC_DELETE Fail!")) {
        return JVQV_ERR;
    }
    ADP_INFO("delete Wallpaper Decoder Success. ulDecStmNo[%u]", stmNo);
    return JVQV_OK;
}

// The request type is passed on unchecked in the first parameter. Success means the message was
// posted, not that an I-frame was requested from an encoder or decoder.
u32 JvqvForceEncOrDecReqIFrame(u32 reqType)
{
    return PostFromVio(VID_SUB_FORCE_REQIFRAME, 0, reqType, 0, "Send VID_SUB_FORCE_REQIFRAME msg to VSCTL failed!",
                       true)
               ? JVQV_OK
               : JVQV_ERR;
}

// Both values are forwarded as they are, and the answer tells only whether the message was posted;
// the outcome of the layout check is not returned here.
u32 JvqvCheckLedLayoutMode(u32 first, u32 second)
{
    return PostFromVio(VIDEO_CHECK_LED_LAYOUT_MODE, 0, first, second,
                       "Send VIDEO_CHECK_LED_LAYOUT_MODE msg to VSCTL failed!", true)
               ? JVQV_OK
               : JVQV_ERR;
}

}  // extern "C"

/* ---- OsVideoBuffer: a placeholder on this build ---- */

OsVideoBuffer::OsVideoBuffer(const void *, unsigned int) : handle_(0) {}
OsVideoBuffer::~OsVideoBuffer() = default;
// Size, stride and time stamp are always 0, so callers must not divide by them or take them for a
// real picture.
u32 OsVideoBuffer::GetWidth() { return 0; }
u32 OsVideoBuffer::GetHeight() { return 0; }
u32 OsVideoBuffer::GetPixelStride() { return 0; }
u64 OsVideoBuffer::GetTimestampUs() { return 0; }
// Flush and UnMap do nothing and return 0, so their result says nothing about whether a buffer
// exists.
i32 OsVideoBuffer::Flush() { return 0; }
i32 OsVideoBuffer::UnMap() { return 0; }
// The stride pointer is optional and receives 0 when given. The handle is always null, so callers
// have to test it before use.
void *OsVideoBuffer::GetNativeHandle(unsigned int *stride)
{
    if (stride != nullptr) {
        *stride = 0;
    }
    return nullptr;
}
