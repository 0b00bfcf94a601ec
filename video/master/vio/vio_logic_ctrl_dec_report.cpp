/*
 * Decoder ports after their opening: pause and close on main control's
 * request, and what the decoders report back. The first format of a stream
 * marks its slot as reported and becomes the decoder image's picture (the
 * content stream's also goes to media control); a frame-rate report updates
 * the image; the far end's camera move state switches the decoded picture's
 * anti-jitter smoothing. All run on the VIO task.
 */
#include <cstring>

#include "vio_logic_dec.h"

namespace {

constexpr u64 kErrNoDecEngine = 0x40400000025ull;
constexpr u64 kErrNullHandle = 0x40400000004ull;
constexpr u32 kDecStmLast = 27;
constexpr u32 kFormatOutOfTable = 135;
constexpr u32 kDecColorSpace = 3;
constexpr u32 kUnknownFrameRate = 0xFFFFFFFFu;

VioDecInfo *SlotOfStream(u32 decStmNo)
{
    for (VioDecInfo &dec : g_stVioState.astDecInfo) {
        if (dec.udwDecStmNo == decStmNo) {
            return &dec;
        }
    }
    return nullptr;
}

u32 KnownFrameRate(u32 frameRate)
{
    return frameRate == kUnknownFrameRate ? 0 : frameRate;
}

// The format of a reported size; 135 for a size not in the table.
u32 FormatOfSize(u32 width, u32 height)
{
    u32 format = kFormatOutOfTable;
    const u32 ret = width <= 0xFFFFu && height <= 0xFFFFu
                        ? VIO_GetFormatByWH(static_cast<u16>(width), static_cast<u16>(height), &format)
                        : VIO_ERR;
    if (ret != VIO_OK) {
        VIO_ERR_TRACE("Get format failed! width[%u], height[%u], ret[0x%x].", width, height, ret);
        return kFormatOutOfTable;
    }
    return format;
}

VioNotifyCPAnnoStatusFn CpAnnoCallback()
{
    VioNotifyCPAnnoStatusFn fn = nullptr;
    static_assert(VIO_CALLBACK_CP_ANNO_AT + sizeof(fn) <= sizeof(g_stVioState.stCallback.bytes),
                  "the sixth callback lies in the record");
    std::memcpy(&fn, g_stVioState.stCallback.bytes + VIO_CALLBACK_CP_ANNO_AT, sizeof(fn));
    return fn;
}

// A closed port with an independent mouse: its cursor is hidden and the
// mouse state cleared, under the mouse semaphore.
void HideDecPortMouse(u32 eng)
{
    VioSemWaitTraced(&s_SemVioMouse);
    const u32 r = VioSeamsInUse()->logic.logicCtrlHideDecMouse(eng);
    VioSemPostTraced(&s_SemVioMouse);
    if (r != VIO_OK) {
        VIO_ERR_TRACE("hide the mouse of dec engine[%u] failed, ret[%u].", eng, r);
    }
}

}  // namespace

extern "C" {

// ---- pause and close ----

u32 VIO_LogicCtrlPauseDecPort(u32 decStmNo)
{
    (void)VioSeamsInUse()->adapter.decoderPause(decStmNo);
    VIO_INFO_TRACE("Pasue dec port, decStmNo[%u].", decStmNo);
    VIO_LOG_INFO("Pasue dec port, decStmNo[%u].", decStmNo);
    return VIO_OK;
}

u32 VIO_LogicCtrlCloseDecPort(u32 decStmNo)
{
    const u32 imgType = VioSeamsInUse()->adapter.stmDecGetImageType(decStmNo);
    if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VIO_LIMIT_TRACE("udwImgType", imgType, "VIO_E_IMAGE_TYPE_BUTT");
        return VIO_ERR;
    }
    const u32 eng = VIO_InEngCtrlGetEngineNoByImgType(imgType);
    if (eng >= VIO_E_IN_ENG_INDEX_BUTT) {
        VIO_DBG_ERR("Get an idle dec engine number failed![%s]", VIO_ErrPrint(kErrNoDecEngine));
        return VIO_ERR;
    }
    VioInEngInfo info{};
    if (VioLogicCtrlGetInEngInfo(eng, &info) != VIO_OK) {
        VIO_ERR_TRACE("Get engine info fail.");
        return VIO_ERR;
    }
    if (info.cfgMouseIndepFlag == 1) {
        HideDecPortMouse(eng);
    }
    if (VIO_InEngCtrlSetInputHandle(eng, 0, 0, 0) != VIO_OK) {
        VIO_DBG_ERR("Set input handle failed.(udwDecEngNo[%u])", eng);
    }
    if (VIO_LogicCtrlClearDecHandle(decStmNo) != VIO_OK) {
        VIO_DBG_ERR("Set input handle failed.(udwDecEngNo[%u])", eng);
    }
    VioImage *img = VIO_LogicCtrlGetImage(imgType);
    if (img == nullptr) {
        VIO_NULL_TRACE("pstImgInfo");
        return VIO_ERR;
    }
    const CpuIdArrMgr cpus = img->cpu;
    if (VIO_InEngCtrlClose(eng, img->stInput.udwImageType, &cpus) != VIO_OK) {
        VIO_ERR_TRACE("Close input engine failed.(udwImgType[%d], udwDecEngNo[%u])", static_cast<int>(imgType), eng);
        return VIO_ERR;
    }
    VIO_InEngCtrlSetEnable(eng, 0);
    img->Enable = 0;
    VIO_INFO_TRACE("Close dec port[%u], DecHandle[%u].", eng, decStmNo);
    JVQV_DebugLog(__func__, __LINE__, "Close dec port[%u], DecHandle[%u].", eng, decStmNo);
    return VIO_OK;
}

// ---- report status ----

void VIO_LogicCtrlSetDecReportStatusByStmNo(u32 decStmNo)
{
    VioDecInfo *dec = SlotOfStream(decStmNo);
    if (dec != nullptr) {
        dec->udwDecReportStatus = 1;
    }
}

u32 VIO_LogicCtrlGetDecReportStatusByStmNo(u32 decStmNo)
{
    const VioDecInfo *dec = SlotOfStream(decStmNo);
    return dec != nullptr ? dec->udwDecReportStatus : 0;
}

// ---- the decoders' reports ----

u32 VIO_LogicCtrlDecReportFormatToCp(u64 decHandle, u32 width, u32 height, u32 frameRate)
{
    if (decHandle == 0) {
        VIO_DBG_ERR(" VIO_LogicCtrlDecReportFormat is null ![%s]", VIO_ErrPrint(kErrNullHandle));
        return VIO_ERR;
    }
    const u32 imgType = VIO_LogicCtrlCheckDecHandleExist(decHandle);
    if (imgType == VIO_E_IMAGE_TYPE_BUTT) {
        VIO_DBG_ERR("VIO_LogicCtrlDecReportFormat hDecHandle is not exist, failed!");
        return VIO_ERR;
    }
    VIO_INFO_TRACE("Report dec format, ImgType[%u], width[%u], height[%u].", imgType, width, height);
    const VioNotifyCPAnnoStatusFn notify = CpAnnoCallback();
    if (g_stVioState.InitState == 1 && notify != nullptr) {
        notify(decHandle, width, height, frameRate);
        VIO_INFO_TRACE("Notify MC Get annotation image end!!");
        return VIO_OK;
    }
    VIO_DBG_ERR("Notify fail, InitState[%d], pVIO_NotifyCPAnnoStatusCallbackMc Function",
                static_cast<int>(g_stVioState.InitState));
    return VIO_ERR;
}

u32 VIO_LogicMapMoveStateToAntiJitterSwitch(u32 moveState)
{
    switch (moveState) {
    case VIO_DEC_MOVE_MOVING:
        return 1;
    case VIO_DEC_MOVE_STILL:
        return 0;
    default:
        VIO_ERR_TRACE("videoMoveState[%u] is ERROR !", moveState);
        return 0;
    }
}

u32 VIO_LogicCtrlDecReportMoveState(u32 decStmNo, u32 viPort, u32 moveState)
{
    if (decStmNo > kDecStmLast) {
        return 1;
    }
    const u32 imgType = VioGetImgTypeByDecStmNo(decStmNo);
    if (imgType == VIO_E_IMAGE_TYPE_BUTT) {
        VIO_DBG_ERR("decStmNo[%u] is not exist, failed!", decStmNo);
        return 1;
    }
    VIO_INFO_TRACE("Report dec Move State, ImgType[%u], decStmNo[%u], videoMoveState[%u].", imgType, decStmNo,
                   moveState);
    VioImage *img = VIO_LogicCtrlGetImage(imgType);
    if (img == nullptr) {
        VIO_DBG_ERR("Get img[%d] info failed!", static_cast<int>(imgType));
        return 1;
    }
    if (img->Enable == 0) {
        VIO_ERR_TRACE("udwImgType:[%d] DEC IS NOT ENABLE! ", static_cast<int>(imgType));
        return 1;
    }
    img->antiJitter = VIO_LogicMapMoveStateToAntiJitterSwitch(moveState);
    if (VIO_SetAntiJitterSwitch(viPort, moveState) != VIO_OK) {
        VIO_DBG_ERR("Get img[%d] VIO_SetAntiJitterSwitch failed!", static_cast<int>(imgType));
        return 1;
    }
    return VIO_OK;
}

u32 VIO_LogicCtrlDecReportFormat(const VIO_S_DEC_REPORT_FMT *decFormatInfo)
{
    if (decFormatInfo == nullptr) {
        VIO_NULL_TRACE("decFormatInfo");
        return 1;
    }
    if (decFormatInfo->decHandle == 0) {
        VIO_NULL_TRACE("decFormatInfo->pWnd");
        return 1;
    }
    const VIO_S_DEC_REPORT_FMT &f = *decFormatInfo;
    const u32 imgType = VioGetImgTypeByDecStmNo(f.udwStreamNo);
    if (imgType == VIO_E_IMAGE_TYPE_BUTT) {
        VIO_ERR_TRACE("VIO_LogicCtrlDecReportFormat is not exist, failed!");
        return 1;
    }
    VIO_INFO_TRACE("Report dec format, imgType[%u], width[%u], height[%u], FR[%d], colorD[%d], colorG[%d] "
                   "dynamicR[%d] decStmNo[%u].",
                   imgType, f.udwWidth, f.udwHeight, static_cast<int>(f.udwFrameRate), static_cast<int>(f.colorDepth),
                   static_cast<int>(f.colorGamut), static_cast<int>(f.dynamicRange), f.udwStreamNo);
    VioImage *img = VIO_LogicCtrlGetImage(imgType);
    if (img == nullptr) {
        VIO_ERR_TRACE("Get img[%d] info failed!", static_cast<int>(imgType));
        return 1;
    }
    VIO_LogicCtrlSetDecReportStatusByStmNo(f.udwStreamNo);
    // The frame-rate reports and the report to media control name the
    // decoder by this handle: the slot keeps it from the first format on.
    SlotOfStream(f.udwStreamNo)->DecHandle = f.decHandle;
    const u32 format = FormatOfSize(f.udwWidth, f.udwHeight);
    img->Enable = 1;
    img->decFed = 1;
    img->Format = format;
    img->VideoPixel = format;
    img->width = f.udwWidth;
    img->height = f.udwHeight;
    img->colorSpace = kDecColorSpace;
    img->frameRate = KnownFrameRate(f.udwFrameRate);
    img->colorDepth = f.colorDepth;
    img->colorGamut = f.colorGamut;
    img->dynamicRange = f.dynamicRange;
    img->stInput.udwImageType = VioSeamsInUse()->adapter.stmDecGetImageType(f.udwStreamNo);
    VIO_INFO_TRACE("[ImgNo:%u] [pstImgInfo->stInput.udwImageType:%u] [udwStreamNo:%u]", imgType,
                   img->stInput.udwImageType, f.udwStreamNo);
    VioLogicCtrlSetLogicExecuteDelay();
    return VIO_OK;
}

u32 VIO_LogicCtrlDecReportFrame(u64 hDecHandle, u32 frameRate)
{
    if (hDecHandle == 0) {
        VIO_DBG_ERR("hDecHandle is null ![%s]", VIO_ErrPrint(kErrNullHandle));
        return VIO_ERR;
    }
    const u32 imgType = VIO_LogicCtrlCheckDecHandleExist(hDecHandle);
    if (imgType == VIO_E_IMAGE_TYPE_BUTT) {
        VIO_ERR_TRACE("hDecHandle is not exist, failed!");
        return VIO_ERR;
    }
    VIO_INFO_TRACE("Report dec frame, ImgType[%u], frame[%u].", imgType, frameRate);
    VIO_LOG_INFO("Report dec frame, ImgType[%u], frame[%u].", imgType, frameRate);
    VioImage *img = VIO_LogicCtrlGetImage(imgType);
    if (img == nullptr) {
        VIO_DBG_ERR("Get img[%d] info failed!", static_cast<int>(imgType));
        return VIO_ERR;
    }
    img->frameRate = KnownFrameRate(frameRate);
    VioLogicCtrlSetLogicExecuteDelay();
    return VIO_OK;
}

}  // extern "C"
