/*
 * Handlers of the VIO task for the UVC streams and the preview-stream
 * limit: each hands its stream or record to UVC stream control
 * (vio_logic_ctrl_uvc.cpp) and frees a record once, also after a failure.
 * While a conference stream runs, the preview stream (bit rate 32000) is
 * held to 1920 x 1080 when the limit is on; any other stream's parameter
 * change re-applies the preview at the size the limit then allows.
 */
#include "vio_logic_uvc.h"

namespace {

constexpr u32 kLimitWidth = 1920;
constexpr u32 kLimitHeight = 1080;
constexpr u32 kLimitFormat = 57;

struct PriviewStm {
    u32 udwStmNo;
    u32 udwWidth;
    u32 udwHeight;
    u32 udwResolFormat;
};
PriviewStm s_stPriviewStm = { UVC_MAX_STM_NUM, 0, 0, 0 };  // VIO task only

u32 StreamOf(u64 p1)
{
    return p1 > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(p1);
}

bool Started(u32 status)
{
    return status == VIO_UVC_STARTED || status == VIO_UVC_STARTED_SAME;
}

// The record a parameter message carries, or null (traced) when it is
// missing or not a whole record.
VIO_S_UVC_PARAM *RecordOf(u64 p1, u32 p2)
{
    VIO_S_UVC_PARAM *rec = static_cast<VIO_S_UVC_PARAM *>(VioPayload(p1));
    if (rec == nullptr) {
        VIO_NULL_TRACE("uvcParam");
        return nullptr;
    }
    if (p2 != sizeof(VIO_S_UVC_PARAM)) {
        VIO_ERR_TRACE("uvc param length[%u] is invalid.", p2);
        return nullptr;
    }
    return rec;
}

void FreeRecord(u64 p1)
{
    VIO_McMntMemFreeMem(__func__, __LINE__, VioPayload(p1));
}

// A request on one stream: the receipt traced, the work done, a failure traced.
void StreamRequest(u64 p1, const char *received, u32 (*op)(u32), const char *failed)
{
    const u32 stm = StreamOf(p1);
    VIO_INFO_TRACE(received, stm);
    const u32 r = op(stm);
    if (r != 0) {
        VIO_ERR_TRACE(failed, r);
    }
}

}  // namespace

extern "C" {

void VIO_LogicCtrlCheckPriviewStmInfo(VIO_S_UVC_PARAM *record)
{
    if (record == nullptr) {
        VIO_NULL_TRACE("uvcParam");
        return;
    }
    VioUvcNorthParam north = VioUvcNorthOf(*record);
    const bool preview = north.bitrate == VIO_UVC_PREVIEW_BITRATE;
    if (preview) {
        s_stPriviewStm = PriviewStm{ record->uvcStmNo, north.width, north.height, record->resolFormat };
    }
    if (GetUvcConferenceStmStartCount() == 0) {
        return;
    }
    if (!preview) {
        const u32 r = VIO_LogicCtrlResetPriviewStm();
        JVQV_DEBUG_LOG("reset priview stm result[%d]", static_cast<int>(r));
        return;
    }
    if (VIO_LogicCtrlGetUvcParamFlag() != 0 && north.width > kLimitWidth) {
        north.width = kLimitWidth;
        north.height = kLimitHeight;
        VioUvcSetNorth(*record, north);
        record->resolFormat = kLimitFormat;
    }
}

u32 VIO_LogicCtrlResetPriviewStm(void)
{
    const u32 stm = s_stPriviewStm.udwStmNo;
    if (stm >= UVC_MAX_STM_NUM) {
        VIO_ERR_TRACE("priview stm not opened");
        return 0;
    }
    const u32 status = VIO_LogicCtrlGetUvcStmStatus(stm);
    if (status == VIO_UVC_OPEN || status == VIO_UVC_NEVER_OPENED) {
        VIO_INFO_TRACE("VIO_LogicCtrlResetPriviewParam fail. priviewStmStatu[%d]", static_cast<int>(status));
        return 0;
    }
    if (s_stPriviewStm.udwWidth <= kLimitWidth) {
        VIO_INFO_TRACE("width less 1080p");
        return 0;
    }
    VIO_S_UVC_PARAM *now = VIO_LogicCtrlGetUVCPortInfoPtr(stm);
    if (now == nullptr) {
        VIO_NULL_TRACE("vioUvcParam");
        return 1;
    }
    if (VioUvcNorthOf(*now).bitrate != VIO_UVC_PREVIEW_BITRATE) {
        VIO_INFO_TRACE("not priview stm");
        return 0;
    }
    const u32 r = VIO_LogicCtrlResetPriviewParam(now, status);
    if (r != 0) {
        VIO_ERR_TRACE("VIO_LogicCtrlResetPriviewParam fail.ret[0x%x]", r);
        return 1;
    }
    return 0;
}

u32 VIO_LogicCtrlResetPriviewParam(VIO_S_UVC_PARAM *record, u32 status)
{
    if (record == nullptr) {
        VIO_NULL_TRACE("vioUvcParam");
        return 1;
    }
    VIO_S_UVC_PARAM copy = *record;
    const bool limit = VIO_LogicCtrlGetUvcParamFlag() != 0;
    const u32 w = limit ? kLimitWidth : s_stPriviewStm.udwWidth;
    const u32 h = limit ? kLimitHeight : s_stPriviewStm.udwHeight;
    const u32 format = limit ? kLimitFormat : s_stPriviewStm.udwResolFormat;
    VioUvcNorthParam north = VioUvcNorthOf(copy);
    if (north.width == w && north.height == h && copy.resolFormat == format) {
        return 0;
    }
    north.width = w;
    north.height = h;
    VioUvcSetNorth(copy, north);
    copy.resolFormat = format;
    if (VIO_LogicCtrlSetUvcParam(&copy) != 0) {
        VIO_ERR_TRACE("VIO_LogicCtrlSetUvcParam fail. stmNo[%u]", copy.uvcStmNo);
        return 1;
    }
    if (Started(status) && VIO_LogicCtrlStartUVCPort(copy.uvcStmNo) != 0) {
        VIO_ERR_TRACE("VIO_LogicCtrlStartUVCPort fail. stmNo[%u]", copy.uvcStmNo);
        return 1;
    }
    return 0;
}

}  // extern "C"

void VioMSetUvcInit(u16, u64, u32)
{
    VIO_INFO_TRACE("Receive Uvc init.");
    (void)VIO_LogicCtrlSetUvcInit();
}

void VioMOpenUvcPort(u16, u64 p1, u32)
{
    StreamRequest(p1, "Receive open UVC port, uvcStmNo[%u].", VIO_LogicCtrlOpenUVCPort, "Open UVC Port fail.ret[0x%x]");
}

void VioMSetParamForUVC(u16, u64 p1, u32 p2)
{
    VIO_S_UVC_PARAM *rec = RecordOf(p1, p2);
    if (rec != nullptr) {
        const VioUvcNorthParam north = VioUvcNorthOf(*rec);
        VIO_INFO_TRACE("Set YUV param:[stmNo:%u],[resolFormat:%u],[frameRate:%u],[width:%u],[height:%u]", rec->uvcStmNo,
                       rec->resolFormat, north.framerate, north.width, north.height);
        VIO_LogicCtrlCheckPriviewStmInfo(rec);
        const u32 r = VIO_LogicCtrlSetUvcParam(rec);
        if (r != 0) {
            VIO_ERR_TRACE("Set YUV Info fail.ret[0x%x]", r);
        }
    }
    FreeRecord(p1);
}

void VioMSetExParamForUVC(u16, u64 p1, u32 p2)
{
    VIO_S_UVC_PARAM *rec = RecordOf(p1, p2);
    if (rec != nullptr) {
        const u32 r = VIO_LogicCtrlSetUvcParamEx(rec);
        if (r != 0) {
            VIO_ERR_TRACE("Set UVC extra param failed. ret[0x%x]", r);
        }
    }
    FreeRecord(p1);
}

void VioMStartUVCStm(u16, u64 p1, u32)
{
    StreamRequest(p1, "Receive start UVC stm, uvcStmNo[%u].", VIO_LogicCtrlStartUVCPort,
                  "Start UVC stm fail.ret[0x%x]");
}

void VioMStopUVCStm(u16, u64 p1, u32)
{
    StreamRequest(p1, "Receive stop UVC stm, uvcStmNo[%u].", VIO_LogicCtrlStopUVCPort, "Stop UVC stm fail.ret[0x%x]");
}

void VioMCloseUVCPort(u16, u64 p1, u32)
{
    StreamRequest(p1, "Receive close UVC port, uvcStmNo[%u].", VIO_LogicCtrlCloseUVCPort,
                  "Close UVC Port fail!ret[0x%x]");
}

void VioMUvcReqIFrame(u16, u64 p1, u32)
{
    StreamRequest(p1, "Receive UVC req I frame msg, uvcStmNo[%u].", VIO_LogicCtrlUvcReqIFrame,
                  "UVC req I frame fail! ret[0x%x]");
}

void VioDealSetPriviewLimitFlagMsg(u16, u64 p1, u32)
{
    (void)VIO_LogicCtrlSetUvcParamFlag(p1 != 0 ? 1 : 0);
}
