/*
 * UVC stream control: the eight UVC streams, each a camera-like output fed
 * from one input engine and encoded by the codec task (VCODEC). A stream's
 * status says what its next start must do: route its picture to its output
 * engine (19..26) and commit, only send new codec parameters, or rebuild
 * the link (stop, route, send). The handlers of vio_uvc_handlers.cpp call
 * in on the VIO task; the output words of the routed images are read by the
 * engine passes, which may run on the codec callback thread.
 */
#include <mutex>

#include "vio_logic.h"
#include "vio_logic_uvc.h"

namespace {

constexpr u32 kUvcOutEngFirst = 19;
constexpr u32 kUvcLinkNum = 10000;
constexpr u32 kUvcStartFormat = 125;  // 1920 x 1080
constexpr u32 kFormat4K = 77;
constexpr u32 kNoCpu = 0xFFFFFFFFu;
constexpr u32 kSubPicLayer = 2;
constexpr u32 kUvcPortTypeButt = 3;

struct UvcStmInfo {
    u32 resolFormat;
    u32 status;
};
UvcStmInfo s_astUvcStmInfo[UVC_MAX_STM_NUM];  // VIO task only
u32 g_limitPriviewTo1080 = 1;                // VIO task only

struct UvcOut {
    u32 imgType;  // 225 until the stream is routed
    VioUvcOutWords words;
};
std::mutex s_outMutex;
UvcOut s_astUvcOut[UVC_MAX_STM_NUM];  // guarded by s_outMutex

/* A debug-log line with "INFO: " and an information record without it. */
#define UVC_DBG_INFO(fmt, ...)                                               \
    do {                                                                     \
        VIO_DebugLog(__func__, (u32)__LINE__, "INFO: " fmt, ##__VA_ARGS__);  \
        VIO_LOG_INFO(fmt, ##__VA_ARGS__);                                    \
    } while (0)

bool InRange(u32 stm, const char *name)
{
    if (stm >= UVC_MAX_STM_NUM) {
        VIO_LIMIT_TRACE(name, stm, "UVC_MAX_STM_NUM");
        return false;
    }
    return true;
}

bool Started(u32 status)
{
    return status == VIO_UVC_STARTED || status == VIO_UVC_STARTED_SAME;
}

void ResetStmTable()
{
    for (UvcStmInfo &s : s_astUvcStmInfo) {
        s = UvcStmInfo{ kUvcStartFormat, VIO_UVC_NEVER_OPENED };
    }
}

VIO_S_UVC_PARAM &Port(u32 stm)
{
    return g_stVioState.astUvcInfo[stm];
}

bool NotEnabled(const VIO_S_UVC_PARAM &s)
{
    if (s.isEnabled == 0) {
        VIO_ERR_TRACE("%s == (%s).", "uvcParam->isEnabled", "false");
        return true;
    }
    return false;
}

u32 SendToCodec(u16 msgId, u32 kind, u64 p1, u32 p2)
{
    TagJvqvSmsg rec{};
    rec.kind = kind;
    rec.routeWord = VIO_SERVICE_WORD_ONE;
    rec.usMsgID = msgId;
    rec.usSubMsgID = 0;
    rec.ulParam1 = p1;
    rec.ulParam2 = p2;
    const u32 cpu = JVQV_GetLocalCpuId();
    return JVQV_SendMsg(cpu, TASKIDX_VIO, cpu, TASKIDX_VCODEC, &rec);
}

// VioSetUvcParam2Codec: a copy of the record in a type-1 buffer, which the
// codec task owns once the message is queued.
u32 SendParams(const VIO_S_UVC_PARAM *s)
{
    if (s == nullptr) {
        VIO_ERR_TRACE("%s is NULL!", "uvcParam");
        VIO_LOG_ERR("%s is NULL!", "uvcParam");
        return 1;
    }
    VIO_INFO_TRACE("Set UVC parameters to CODEC, uvcStmNo[%u], imgNo[%u] isNeedUpdate[%d]", s->uvcStmNo,
                   s->outImgNo, static_cast<int>(s->isNeedUpdate));
    VIO_DebugLog(__func__, __LINE__, "Set UVC parameters to CODEC, uvcStmNo[%u], imgNo[%u] isNeedUpdate[%d]",
                 s->uvcStmNo, s->outImgNo, static_cast<int>(s->isNeedUpdate));
    void *buf = JVQV_GetBuffer(JVQV_BUFFER_MSG, sizeof(VIO_S_UVC_PARAM));
    if (buf == nullptr) {
        VIO_ERR_TRACE("JVQV_GET_BUFFER Fail!");
        return 1;
    }
    std::memcpy(buf, s, sizeof(VIO_S_UVC_PARAM));
    const u16 id = s->isNeedUpdate != 0 ? VIDEO_MODIFY_UVC_PARAMS : VIDEO_START_UVC;
    const u32 ret = SendToCodec(id, 1, reinterpret_cast<uintptr_t>(buf), sizeof(VIO_S_UVC_PARAM));
    if (ret != JVQV_OK) {
        (void)JVQV_ReturnBuffer(buf, sizeof(VIO_S_UVC_PARAM), JVQV_BUFFER_MSG);
        VIO_ERR_TRACE("Send msg failed.");
        return ret;
    }
    VIO_INFO_TRACE("Send UVC parameters to CODEC succeed.");
    return ret;
}

u32 SendStop(u32 stm)
{
    const u32 ret = SendToCodec(VIDEO_STOP_UVC, 0, stm, 0);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("Send msg failed.");
        VIO_DBG_ERR("Stop uvc stream failed. uvcStmNo[%u]", stm);
    } else {
        VIO_INFO_TRACE("Send UVC stop signal to CODEC succeed.");
    }
    return ret;
}

void ApplyOneLocked(void *engine)
{
    VIO_LogicCtrlSetOutEngine(1, *static_cast<const u32 *>(engine));
}

void CommitLocked(void *)
{
    VIO_LogicCtrlEnableLogicCfg();
}

// Re-applies only the stream's output engine, then commits.
void ApplyAndCommit(u32 outEngine)
{
    VioWithEngineSem(ApplyOneLocked, &outEngine);
    VioWithEngineSem(CommitLocked, nullptr);
}

u32 SetUvcOutCpuId(const VioImage &in, VioImage &out, VIO_S_UVC_PARAM &s)
{
    u32 cpu = kNoCpu;
    u32 special = 0;
    const u32 r = VIO_GetOutputCpuIdWithInput(&in.cpu, s.outEngNo, &cpu, &special, 0);
    const u32 inEng = VioUvcNorthOf(s).inEngNo;
    if (r != JVQV_OK || cpu == kNoCpu) {
        VIO_DBG_ERR("Get UVC cpu ID failed, InEngNo[%u] OutEngNo[%u].", inEng, s.outEngNo);
        return 1;
    }
    out.OutCpuId = cpu;
    out.reserved3 = special;
    s.cpuId = cpu;
    VIO_INFO_TRACE("InEngNo[%u] OutEngNo[%u] OutCpuId[%u] bOutSpecialOutput[%u].", inEng, s.outEngNo, cpu, special);
    return 0;
}

// The stream's picture as its output image: the input image whole, at the
// stream's size and frame rate.
void SetUpOutImage(u32 stm, const VIO_S_UVC_PARAM &s, u32 inImgType, u32 outImgType, VioImage &out)
{
    const VioUvcNorthParam north = VioUvcNorthOf(s);
    VioUvcNorthParamEx ex;
    std::memcpy(&ex, s.northParamEx, sizeof(ex));
    out.Enable = 1;
    out.Format = s.resolFormat;
    out.VideoPixel = s.resolFormat;
    out.width = north.width;
    out.height = north.height;
    out.frameRate = north.framerate;
    out.VoSrcInfo.SubPicNum = 1;
    VioSubPicSrc &sub = out.VoSrcInfo.astSubPicSrc[0];
    sub = VioSubPicSrc{};
    sub.srcImgType = inImgType;
    sub.oriImgType = VIO_E_IMAGE_TYPE_BUTT;
    sub.dstX = 0;
    sub.dstY = 0;
    sub.dstW = north.width;
    sub.dstH = north.height;
    sub.dstLayer = kSubPicLayer;
    sub.used = 1;
    VioUvcOutWords words{};
    words.linkNum = kUvcLinkNum;
    words.updateFlag = s_astUvcStmInfo[stm].status == VIO_UVC_NEED_RESET ? 1 : 0;
    words.mediaType = static_cast<u32>(north.uvcMediaType);
    words.displayWords[0] = ex.adaptMode;
    words.displayWords[1] = north.bitrate == VIO_UVC_PREVIEW_BITRATE ? 1 : 0;
    words.displayWords[3] = 1;
    std::lock_guard<std::mutex> lock(s_outMutex);
    s_astUvcOut[stm] = UvcOut{ outImgType, words };
}

// The output image of the stream's output engine, or null (traced).
VioImage *OutImageOf(const VIO_S_UVC_PARAM &s, u32 *imgType)
{
    *imgType = VIO_LogicCtrlVoGetImgType(s.outEngNo);
    if (*imgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VIO_LIMIT_TRACE("uvcOutImgType", *imgType, "VIO_E_IMAGE_TYPE_BUTT");
        return nullptr;
    }
    VioImage *out = VIO_LogicCtrlGetImage(*imgType);
    if (out == nullptr) {
        VIO_NULL_TRACE("uvcOutImgInfo");
    }
    return out;
}

struct RouteFill {
    u32 stm;
    VIO_S_UVC_PARAM *s;
    const VioImage *in;
    VioImage *out;
    u32 inImgType;
    u32 outImgType;
    u32 cpuResult;
};

void FillLocked(void *arg)
{
    RouteFill &f = *static_cast<RouteFill *>(arg);
    SetUpOutImage(f.stm, *f.s, f.inImgType, f.outImgType, *f.out);
    f.cpuResult = SetUvcOutCpuId(*f.in, *f.out, *f.s);
}

// SetUvcOutEngParams: routes the stream's input picture to its output
// engine and commits; 0 or 1.
u32 RouteOutput(u32 stm)
{
    VIO_S_UVC_PARAM &s = Port(stm);
    const VioUvcNorthParam north = VioUvcNorthOf(s);
    VIO_INFO_TRACE("Set UVC[%u] parameters to VLINK, inEngNo[%u] OutEngNo[%u] mediatype[%u].", stm, north.inEngNo,
                   s.outEngNo, static_cast<u32>(north.uvcMediaType));
    VIO_DebugLog(__func__, __LINE__, "INFO: Set UVC[%u]  parameters to VLINK, inEngNo[%u] OutEngNo[%u] mediatype[%u].",
                 stm, north.inEngNo, s.outEngNo, static_cast<u32>(north.uvcMediaType));
    const u32 inImgType = VIO_LogicCtrlInEngGetImgType(static_cast<i32>(north.inEngNo > 0x7FFFFFFFu ? 0x7FFFFFFFu
                                                                                                      : north.inEngNo));
    if (inImgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VIO_LIMIT_TRACE("uvcInImgType", inImgType, "VIO_E_IMAGE_TYPE_BUTT");
        return 1;
    }
    const VioImage *in = VIO_LogicCtrlGetImage(inImgType);
    if (in == nullptr) {
        VIO_NULL_TRACE("uvcInImgInfo");
        return 1;
    }
    if (in->Enable != 1) {
        VIO_DBG_ERR("Open UVC Fail!InEng[%u] not enable.", north.inEngNo);
        return 1;
    }
    u32 outImgType = VIO_E_IMAGE_TYPE_BUTT;
    VioImage *out = OutImageOf(s, &outImgType);
    if (out == nullptr) {
        return 1;
    }
    s.outImgNo = outImgType;
    // The image is written under the engine semaphore: an encoder's engine
    // pass on the codec thread reads and refreshes every image.
    RouteFill fill{ stm, &s, in, out, inImgType, outImgType, 1 };
    VioWithEngineSem(FillLocked, &fill);
    VIO_DebugLog(__func__, __LINE__,
                 "INFO: SetUvcVoParams: IN uvcInEngNo[%d]-uvcInImgType[%d], "
                 "OUT uvcOutEngNo[%d]-uvcOutImgType[%d]-w[%d]-h[%d]",
                 static_cast<int>(north.inEngNo), static_cast<int>(inImgType), static_cast<int>(s.outEngNo),
                 static_cast<int>(outImgType), static_cast<int>(north.width), static_cast<int>(north.height));
    if (fill.cpuResult != 0) {
        VIO_ERR_TRACE("%s == (%s).", "ret", "1");
        return 1;
    }
    ApplyAndCommit(out->udwEngIdx);
    VIO_INFO_TRACE("Set UVC parameters to VLINK succeed.");
    return 0;
}

// Sends the parameters and marks the stream started.
u32 SendAndStart(u32 stm, const char *what)
{
    const u32 ret = SendParams(&Port(stm));
    s_astUvcStmInfo[stm].status = VIO_UVC_STARTED;
    VIO_DebugLog(__func__, __LINE__, "INFO: %s: uvcStmNo[%u] uvcStmStatusInfo[%d]", what, stm,
                 static_cast<int>(s_astUvcStmInfo[stm].status));
    VIO_LOG_INFO("%s: uvcStmNo[%u] uvcStmStatusInfo[%d]", what, stm, static_cast<int>(s_astUvcStmInfo[stm].status));
    return ret;
}

// 1 when a started stream's output must be built again for the new record.
u32 NeedRebuild(const VIO_S_UVC_PARAM &s, const VioUvcNorthParam &next)
{
    const u32 outImgType = VIO_LogicCtrlVoGetImgType(s.outEngNo);
    if (outImgType == VIO_E_IMAGE_TYPE_BUTT) {
        return 0;
    }
    const VioImage *out = VIO_LogicCtrlGetImage(outImgType);
    if (out == nullptr) {
        VIO_NULL_TRACE("nativeUvcOutImgInfo");
        return 1;
    }
    const VioUvcNorthParam now = VioUvcNorthOf(s);
    if (out->Enable != 0 && (now.inEngNo != next.inEngNo || now.width != next.width || now.height != next.height ||
                             now.uvcMediaType != next.uvcMediaType)) {
        VIO_LOG_INFO("nativeParam[%d %d %d %d] != newParam->northParam.inEngNo[%d %d %d %d]",
                     static_cast<int>(now.inEngNo), static_cast<int>(now.width), static_cast<int>(now.height),
                     static_cast<int>(now.uvcMediaType), static_cast<int>(next.inEngNo), static_cast<int>(next.width),
                     static_cast<int>(next.height), static_cast<int>(next.uvcMediaType));
        return 1;
    }
    return 0;
}

// Whether only the codec parameters changed; the status says which kind.
u8 NeedUpdate(u32 stm, const VIO_S_UVC_PARAM &s, const VIO_S_UVC_PARAM &param)
{
    const VioUvcNorthParam now = VioUvcNorthOf(s);
    const VioUvcNorthParam next = VioUvcNorthOf(param);
    if (s.resolFormat != param.resolFormat || now.width != next.width || now.height != next.height ||
        now.inEngNo != next.inEngNo || now.uvcMediaType != next.uvcMediaType) {
        return 0;
    }
    u32 &status = s_astUvcStmInfo[stm].status;
    if (now.framerate != next.framerate) {
        status = VIO_UVC_NEED_RESET;
        return 1;
    }
    if (now.bitrate != next.bitrate || now.keyFramerate != next.keyFramerate || now.isReverse != next.isReverse ||
        now.protoInfo[3] != next.protoInfo[3] || now.minPQP != next.minPQP || now.maxPQP != next.maxPQP) {
        // A pending output re-set stays: its start sends the parameters too.
        if (status != VIO_UVC_NEED_RESET) {
            status = VIO_UVC_NEED_UPDATE;
        }
        return 1;
    }
    // Nothing new: a pending frame-rate change still goes out as a change.
    return status == VIO_UVC_NEED_RESET ? 1 : 0;
}

// ProcessSetUvcParam: whether the link must be rebuilt; sets isNeedUpdate.
u32 ProcessSetUvcParam(u32 stm, VIO_S_UVC_PARAM &s, const VIO_S_UVC_PARAM &param, u32 origStatus)
{
    if (origStatus != VIO_UVC_STARTED_SAME && origStatus != VIO_UVC_STARTED && origStatus != VIO_UVC_NEED_RESET) {
        return 0;
    }
    const u32 rebuild = NeedRebuild(s, VioUvcNorthOf(param));
    s.isNeedUpdate = NeedUpdate(stm, s, param);
    VIO_DebugLog(__func__, __LINE__,
                 "INFO: In Check isNeed relink or updateEnc, isNeedReconstructLink[%d]-isNeedUpdate[%d]",
                 static_cast<int>(rebuild), static_cast<int>(s.isNeedUpdate));
    return rebuild;
}

// ProcessStartUvcParam: every stream waiting for a rebuild gets it.
void RebuildPending()
{
    for (u32 i = 0; i < UVC_MAX_STM_NUM; i++) {
        if (s_astUvcStmInfo[i].status != VIO_UVC_NEED_REBUILD) {
            continue;
        }
        UVC_DBG_INFO("uvcStmNo[%u] need reCreate new stream", i);
        if (VIO_LogicCtrlUvcLinkReconstruct(i) != 0) {
            VIO_DBG_ERR("uvcStmNo[%u] reCreate new stream ERROR", i);
            VIO_LOG_ERR("uvcStmNo[%u] reCreate new stream ERROR", i);
        }
    }
}

}  // namespace

bool VioUvcOutWordsOf(u32 imgType, VioUvcOutWords *out)
{
    std::lock_guard<std::mutex> lock(s_outMutex);
    for (const UvcOut &o : s_astUvcOut) {
        if (o.imgType == imgType && imgType < VIO_E_IMAGE_TYPE_BUTT) {
            *out = o.words;
            return true;
        }
    }
    return false;
}

extern "C" {

u32 VIO_LogicCtrlSetUvcInit(void)
{
    ResetStmTable();
    return VIO_OK;
}

void UVCInfoInit(void)
{
    for (u32 i = 0; i < VIO_UVC_SLOTS; i++) {
        VIO_S_UVC_PARAM &uvc = Port(i);
        std::memset(&uvc, 0, sizeof(uvc));
        uvc.uvcStmNo = i;
        uvc.outEngNo = VIO_E_OUT_ENG_INDEX_BUTT;
        uvc.outImgNo = VIO_E_IMAGE_TYPE_BUTT;
        uvc.cpuId = kNoCpu;
        uvc.resolFormat = VIO_RESOL_FORMAT_NONE;
        VioUvcNorthParam north{};
        north.inEngNo = VIO_E_IN_ENG_INDEX_BUTT;
        VioUvcSetNorth(uvc, north);
    }
    ResetStmTable();
    std::lock_guard<std::mutex> lock(s_outMutex);
    for (UvcOut &o : s_astUvcOut) {
        o = UvcOut{ VIO_E_IMAGE_TYPE_BUTT, {} };
    }
}

VIO_S_UVC_PARAM *VIO_LogicCtrlGetUVCPortInfoPtr(u32 uvcStmNo)
{
    return InRange(uvcStmNo, "uvcStmNo") ? &Port(uvcStmNo) : nullptr;
}

u32 VIO_LogicCtrlGetUvcStmStatus(u32 uvcStmNo)
{
    return uvcStmNo < UVC_MAX_STM_NUM ? s_astUvcStmInfo[uvcStmNo].status : static_cast<u32>(VIO_UVC_NEVER_OPENED);
}

u32 VIO_LogicCtrlGetUvcStmFormat(u32 uvcStmNo)
{
    return uvcStmNo < UVC_MAX_STM_NUM ? s_astUvcStmInfo[uvcStmNo].resolFormat : VIO_RESOL_FORMAT_NONE;
}

u32 VIO_LogicCtrlOpenUVCPort(u32 uvcStmNo)
{
    if (!InRange(uvcStmNo, "uvcStmNo")) {
        return 1;
    }
    VIO_S_UVC_PARAM &s = Port(uvcStmNo);
    if (s.isEnabled != 0) {
        VIO_WARN_TRACE("The uvcStmNo has been enabled.");
    }
    s.isEnabled = 1;
    u32 &status = s_astUvcStmInfo[uvcStmNo].status;
    if (status > VIO_UVC_NEED_RESET) {
        status = VIO_UVC_OPEN;
    }
    UVC_DBG_INFO("OpenUVCPort: uvcStmNo[%u] uvcStmStatusInfo[%d]", uvcStmNo, static_cast<int>(status));
    return 0;
}

u32 VIO_LogicCtrlCloseUVCPort(u32 uvcStmNo)
{
    if (!InRange(uvcStmNo, "uvcStmNo")) {
        return 1;
    }
    VIO_INFO_TRACE("Close UVC port. uvcStmNo[%u].", uvcStmNo);
    VIO_S_UVC_PARAM &s = Port(uvcStmNo);
    if (s.isEnabled == 0) {
        VIO_WARN_TRACE("UVC is already closed. uvcStmNo[%u]", uvcStmNo);
    }
    s.isEnabled = 0;
    s_astUvcStmInfo[uvcStmNo].status = VIO_UVC_OPEN;
    return 0;
}

u32 VIO_LogicCtrlSetUvcParam(VIO_S_UVC_PARAM *param)
{
    if (param == nullptr) {
        VIO_NULL_TRACE("uvcParam");
        return 1;
    }
    const u32 stm = param->uvcStmNo;
    if (!InRange(stm, "uvcParam->uvcStmNo")) {
        return 1;
    }
    VIO_S_UVC_PARAM &s = Port(stm);
    const u32 origStatus = s_astUvcStmInfo[stm].status;
    const u32 rebuild = ProcessSetUvcParam(stm, s, *param, origStatus);
    s.resolFormat = param->resolFormat;
    s.uvcStmNo = param->uvcStmNo;
    s_astUvcStmInfo[stm].resolFormat = param->resolFormat;
    std::memcpy(s.northParam, param->northParam, sizeof(s.northParam));
    const u32 portType = VioUvcNorthOf(s).uvcPortType;
    if (portType >= kUvcPortTypeButt) {
        VIO_DBG_ERR("Invalid uvcPortType[%u]", portType);
        return 1;
    }
    s.outEngNo = stm + kUvcOutEngFirst;
    u32 &status = s_astUvcStmInfo[stm].status;
    if (rebuild != 0) {
        status = VIO_UVC_NEED_REBUILD;
    } else if (origStatus == VIO_UVC_OPEN) {
        status = VIO_UVC_PARAM_SET;
    } else if (origStatus == VIO_UVC_STARTED && s.isNeedUpdate == 0) {
        status = VIO_UVC_STARTED_SAME;
    }
    UVC_DBG_INFO("SetUvcParam: uvcStmNo[%u] origStatus[%d] newStatus[%d]", stm, static_cast<int>(origStatus),
                 static_cast<int>(status));
    return 0;
}

u32 VIO_LogicCtrlSetUvcParamEx(VIO_S_UVC_PARAM *param)
{
    if (param == nullptr) {
        VIO_NULL_TRACE("uvcParam");
        return 1;
    }
    if (!InRange(param->uvcStmNo, "uvcParam->uvcStmNo")) {
        return 1;
    }
    VIO_S_UVC_PARAM &s = Port(param->uvcStmNo);
    VioUvcNorthParamEx next;
    VioUvcNorthParamEx kept;
    std::memcpy(&next, param->northParamEx, sizeof(next));
    std::memcpy(&kept, s.northParamEx, sizeof(kept));
    kept.rcMode = next.rcMode;
    kept.enSkipFrame = next.enSkipFrame;
    kept.adaptMode = next.adaptMode;
    std::memcpy(s.northParamEx, &kept, sizeof(kept));
    return 0;
}

u32 VIO_LogicCtrlStartUVCPort(u32 uvcStmNo)
{
    if (!InRange(uvcStmNo, "uvcStmNo") || NotEnabled(Port(uvcStmNo))) {
        return 1;
    }
    RebuildPending();
    const u32 st = s_astUvcStmInfo[uvcStmNo].status;
    UVC_DBG_INFO("StartUVCPort: uvcStmNo[%u] uvcStmStatus[%d]", uvcStmNo, static_cast<int>(st));
    switch (st) {
        case VIO_UVC_PARAM_SET:
        case VIO_UVC_NEED_RESET:
            if (RouteOutput(uvcStmNo) != 0) {
                VIO_DBG_ERR("Set UVC OutEng params failed! uvcStmNo[%u]", uvcStmNo);
                return 1;
            }
            return SendAndStart(uvcStmNo, "StartUVCPort");
        case VIO_UVC_NEED_UPDATE:
            return SendAndStart(uvcStmNo, "StartUVCPort");
        case VIO_UVC_NEED_REBUILD:
            (void)VIO_LogicCtrlUvcLinkReconstruct(Port(uvcStmNo).uvcStmNo);
            return 0;
        case VIO_UVC_STARTED_SAME:
        case VIO_UVC_STARTED:
            return 0;
        default:
            VIO_DBG_ERR("StartUVCPort: uvcStmNo[%u] uvcStmStatus[%d] error", uvcStmNo, static_cast<int>(st));
            VIO_LOG_ERR("StartUVCPort: uvcStmNo[%u] uvcStmStatus[%d] error", uvcStmNo, static_cast<int>(st));
            return 1;
    }
}

u32 VIO_LogicCtrlStopUVCPort(u32 uvcStmNo)
{
    VIO_INFO_TRACE("Send UVC stop signal to VLINK. uvcStmNo[%u].", uvcStmNo);
    if (!InRange(uvcStmNo, "uvcStmNo") || NotEnabled(Port(uvcStmNo))) {
        return 1;
    }
    VIO_S_UVC_PARAM &s = Port(uvcStmNo);
    u32 outImgType = VIO_E_IMAGE_TYPE_BUTT;
    VioImage *out = OutImageOf(s, &outImgType);
    if (out == nullptr) {
        return 1;
    }
    out->Enable = 0;
    const u32 ret = SendStop(uvcStmNo);
    s.isNeedUpdate = 0;
    ApplyAndCommit(out->udwEngIdx);
    std::memset(s.northParam, 0, sizeof(s.northParam));
    u32 &status = s_astUvcStmInfo[uvcStmNo].status;
    status = VIO_UVC_OPEN;
    UVC_DBG_INFO("StopUVCPort: uvcStmNo[%u] uvcStmStatusInfo[%d]", uvcStmNo, static_cast<int>(status));
    return ret;
}

u32 VIO_LogicCtrlUvcReqIFrame(u32 uvcStmNo)
{
    if (!InRange(uvcStmNo, "uvcStmNo")) {
        return 1;
    }
    VIO_INFO_TRACE("UVC requst I frame. uvcStmNo[%u].", uvcStmNo);
    const u32 ret = SendToCodec(VIDEO_UVC_REQ_I_FRAME, 0, uvcStmNo, 0);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("Send msg failed.");
    } else {
        VIO_INFO_TRACE("Send UVC requst I frame signal to CODEC succeed.");
    }
    return ret;
}

u32 VIO_LogicCtrlUvcLinkReconstruct(u32 uvcStmNo)
{
    if (!InRange(uvcStmNo, "uvcStmNo") || NotEnabled(Port(uvcStmNo))) {
        return 1;
    }
    (void)SendStop(uvcStmNo);
    Port(uvcStmNo).isNeedUpdate = 0;
    u32 &status = s_astUvcStmInfo[uvcStmNo].status;
    status = VIO_UVC_OPEN;
    UVC_DBG_INFO("Reconstruct: uvcStmNo[%u] uvcStmStatusInfo[%d]", uvcStmNo, static_cast<int>(status));
    const u32 r = RouteOutput(uvcStmNo);
    if (r != 0) {
        VIO_DBG_ERR("Set UVC OutEng params failed! uvcStmNo[%u]", uvcStmNo);
        return r;
    }
    return SendAndStart(uvcStmNo, "Reconstruct");
}

u32 VIO_LogicCtrlSetUvcParamFlag(u32 flag)
{
    VIO_DebugLog(__func__, __LINE__, "stateFlag[%d] g_limitPriviewTo1080[%d]", static_cast<int>(flag),
                 static_cast<int>(g_limitPriviewTo1080));
    g_limitPriviewTo1080 = flag;
    return 0;
}

u32 VIO_LogicCtrlGetUvcParamFlag(void)
{
    return g_limitPriviewTo1080;
}

u32 GetUvcConferenceStmStartCount(void)
{
    u32 n = 0;
    for (const UvcStmInfo &s : s_astUvcStmInfo) {
        n += Started(s.status) ? 1 : 0;
    }
    VIO_DebugLog(__func__, __LINE__, "INFO: uvc conference stm start count[%u]", n);
    return n;
}

u32 GetUvcOpenStream(void)
{
    u32 n = 0;
    for (const UvcStmInfo &s : s_astUvcStmInfo) {
        n += s.status != VIO_UVC_OPEN && s.status != VIO_UVC_NEVER_OPENED ? 1 : 0;
    }
    VIO_DebugLog(__func__, __LINE__, "INFO: uvcStm count[%u] is open", n);
    VIO_LOG_INFO("uvcStm count[%u] is open", n);
    return n;
}

u32 IsExsit4KUvcStream(u32 *uvcStmNo)
{
    for (u32 i = 0; i < UVC_MAX_STM_NUM; i++) {
        if (s_astUvcStmInfo[i].resolFormat == kFormat4K && Started(s_astUvcStmInfo[i].status)) {
            UVC_DBG_INFO("uvcStmNo[%u] is 4K stream", i);
            if (uvcStmNo != nullptr) {
                *uvcStmNo = i;
            }
            return 1;
        }
    }
    return 0;
}

}  // extern "C"
