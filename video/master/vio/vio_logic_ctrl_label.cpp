/*
 * Labelled capture: one picture of an input (or of the input a decoder
 * feeds) handed to the OS layer's capture, with the capture CPU chosen as
 * for the input's picture. Runs on the calling task.
 */
#include <cstring>

#include "jvqv_base.h"
#include "jvqv_m_adapter.h"
#include "os_vid_entry.h"
#include "vio_internal.h"
#include "vio_logic.h"
#include "vio_logic_ctrl.h"
#include "vio_logic_dec.h"
#include "vio_logic_mouse_queue.h"
#include "vio_logic_request.h"

namespace {

constexpr u32 kRefused = 1;
constexpr u32 kDecEngOffset = 62;
constexpr u32 kZirStmFirst = 52;
constexpr u32 kZirStmLast = 60;
constexpr u32 kInnerCameraPortType = 0;
constexpr u64 kDecPortNotOpen = 0x40400000026ull;

static_assert(sizeof(OsvCaptureDesc) == 48, "the OS layer's capture descriptor is 48 bytes");

// The input engine of a capture handle; VIO_E_IN_ENG_INDEX_BUTT when none.
u32 CaptureEngine(u32 decFlag, u32 handle)
{
    if (decFlag == 0) {
        return handle;
    }
    if (handle >= kZirStmFirst && handle <= kZirStmLast) {
        return VIO_InEngCtrlGetEngNoByStmNo(handle);
    }
    // A handle past the decoder engines is no open decoder port (and would wrap).
    return handle < VIO_E_IN_ENG_INDEX_BUTT - kDecEngOffset ? handle + kDecEngOffset : VIO_E_IN_ENG_INDEX_BUTT;
}

}  // namespace

u32 VIO_LogicCtrlGetLabelCaptureImg(u32 decFlag, void *param, u32 value, u32 queId)
{
    if (param == nullptr) {
        VIO_NULL_TRACE("param");
        return kRefused;
    }
    const auto *req = static_cast<const VioLabelCaptureReq *>(param);
    const u32 handle = req->udwCapHandle;
    VIO_INFO_TRACE("Get label capture img, bDecFlag[%u], udwCapHandle[%u], queId[%u].", decFlag, handle, queId);
    CpuIdArrMgr cpus{};
    u32 engine = handle;
    u32 masterDec = 0;
    if (decFlag == 0) {
        if (VIO_LogicCtrlGetLocalInputCpuId(engine, &cpus) != VIO_OK) {
            VIO_DBG_ERR("[inEngNo:%u] get InCpuId error!", engine);
            return kRefused;
        }
    } else {
        engine = CaptureEngine(decFlag, handle);
        if (engine >= VIO_E_IN_ENG_INDEX_BUTT) {
            VIO_DBG_ERR("Dec port is not open.[%s]", VIO_ErrPrint(kDecPortNotOpen));
            return kRefused;
        }
        masterDec = VIO_LogicCtrlIsMasterCpuDec(handle);
        if (VIO_GetInputCpuId(engine, &cpus, masterDec) != VIO_OK) {
            VIO_DBG_ERR("[inEngNo:%u] get cpuId error!", engine);
            return kRefused;
        }
    }
    const u32 portType = JVQV_GetViPortType(engine);
    VIO_LOG_INFO("inEngNo=%u cpuId=%u viType=%d captureType=%d", engine, cpus.cpuId[0],
                 static_cast<int>(portType), static_cast<int>(req->captureType));
    if (portType == kInnerCameraPortType) {
        const u32 ret = VioSnapShotInnerCameraImg(req);
        if (ret != VIO_OK) {
            VIO_LOG_ERR("VioSnapShotInnerCameraImg failed");
            return ret;
        }
    }
    const u32 mode = VIO_LogicCtrlGetInputCpuIdSelectMode(decFlag, handle, engine);
    const u32 viCpu = JVQV_GetInCpuIdWithOutCpuId(&cpus, JVQV_GetMasterCpuId(), mode);
    if (viCpu == JVQV_INVALID_U32) {
        VIO_DBG_ERR("VIO_LogicCtrlGetLabelCaptureImg get viCpuId fail!");
        return kRefused;
    }
    const u32 osCpu = VIO_GetOsCpuIdByVideo(viCpu);
    if (VIO_GetOsLabelCaptureImg(engine, osCpu, req, value, queId) != VIO_OK) {
        VIO_DBG_ERR("Get label capture img fail.(InEngine = %d, osCpuId = %d, isMasterCpuDec = %d, viCpuId = %d)",
                    static_cast<int>(engine), static_cast<int>(osCpu), static_cast<int>(masterDec),
                    static_cast<int>(viCpu));
        return kRefused;
    }
    return VIO_OK;
}

extern "C" {

u32 VIO_LogicCtrlGetInputCpuIdSelectMode(u32 decFlag, u32 capHandle, u32 engNo)
{
    if (capHandle == 0) {
        VIO_NULL_TRACE("capHandle");
        return VIO_ERR;
    }
    u32 streamType = 0;
    u32 scc = 0;
    if (decFlag != 0) {
        if (capHandle >= VIO_STREAM_NO_BUTT) {
            VIO_LIMIT_TRACE("streamNo", capHandle, "VIDEO_STREAM_NO_BUTT");
            return VIO_ERR;
        }
        const VioSeams *seams = VioSeamsInUse();
        streamType = seams->adapter.stmDecGetStreamType(capHandle);
        scc = JvqvStmDecIsSccStream(capHandle) ? 1 : 0;
    }
    const CpuSelectSt sel = VIO_LogicCtrlCodecSelectRequest(decFlag, streamType, engNo, scc);
    return JVQV_CpuStCodecSelect(&sel);
}

// The caller's request laid onto the OS layer's capture descriptor: the data
// area's address and size, the request itself as the header, {c} and
// {value, queue id} as the two 64-bit words, the OS CPU and the format b.
u32 VIO_GetOsLabelCaptureImg(u32 viPort, u32 osCpuId, const VioLabelCaptureReq *request, u32 value, u32 queId)
{
    if (viPort >= VIO_E_IN_ENG_INDEX_BUTT) {
        VIO_LIMIT_TRACE("udwViPort", viPort, "VIO_E_IN_ENG_INDEX_BUTT");
        return kRefused;
    }
    if (request == nullptr) {
        VIO_NULL_TRACE("request");
        return kRefused;
    }
    OsvCaptureDesc desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.data = reinterpret_cast<uintptr_t>(request->data);
    desc.length = sizeof(request->data);
    desc.header = const_cast<VioLabelCaptureReq *>(request);
    desc.words64[0] = request->c;
    desc.words64[1] = static_cast<u64>(value) | (static_cast<u64>(queId) << 32);
    desc.cpuId = osCpuId;
    desc.format = static_cast<u32>(request->b);
    const u32 osIn = VIO_GetInputIndexByVideo(viPort);
    if (VioSeamsInUse()->os.osCaptureImage(osIn, &desc) != VIO_OK) {
        VIO_ERR_TRACE("InPort[%u] get label capture img fail", viPort);
        VIO_DBG_ERR("InPort[%u] get label capture img fail", viPort);
        return kRefused;
    }
    return VIO_OK;
}

}  // extern "C"
