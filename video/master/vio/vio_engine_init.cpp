/*
 * Module starts of the input engines and the output engines, run once by
 * the VIO task's start-up: each makes its lock and numbers its records; the
 * input side also reads the cameras the capture adapter knows. The engines'
 * other operations come with their own parts.
 */
#include "os_sem.h"
#include "vio_internal.h"
#include "vio_logic_ctrl.h"

namespace {

constexpr u32 kNoDecStm = 28;
constexpr u32 kNoCameraIndex = 0xFFFFFFFFu;
constexpr u32 kOutEngModes = 255;

OsSem s_semInEng;
OsSem s_semOutEngInfo;
u32 s_cameraCount = 0;  // head of the input module table, VIO task only

struct OutEngMode {
    u32 width, height, frameRate, unused, adaptA, adaptB;
};
struct OutEngInfo {
    u32 udwOutEngNo;
    u16 width, height;
    u8 frameRate, adaptMode, colorDepth, colorSpace;
    u32 udwCount;
    OutEngMode modes[kOutEngModes];
};
static_assert(sizeof(OutEngInfo) == 6136, "VIO_S_OUT_ENG_INFO is 6136 bytes");
OutEngInfo s_astOutEngInfo[VIO_E_OUT_ENG_INDEX_BUTT];  // guarded by s_semOutEngInfo

// The camera index of an input engine, or none.
u32 CameraIndexOf(u32 inEng)
{
    if (inEng <= 25) {
        return inEng;
    }
    if (inEng >= 27 && inEng <= 43) {
        return inEng - 1;
    }
    if (inEng >= 52 && inEng <= 60) {
        return inEng - 8;
    }
    if (inEng >= 62 && inEng <= 89) {
        return inEng - 9;
    }
    return kNoCameraIndex;
}

u32 ReadCameras()
{
    u32 count = 0;
    const u32 ret = VioSeamsInUse()->captureGetCameraCount(&count);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("Get camera count fail.(%d)", static_cast<int>(ret));
        VIO_ERR_TRACE("Get camera info fail.");
        return VIO_ERR;
    }
    s_cameraCount = count;
    VIO_INFO_TRACE("Input count %u.", count);
    for (u32 e = 0; e < VIO_E_IN_ENG_INDEX_BUTT; e++) {
        VioInEngInfo info{};
        if (VioLogicCtrlGetInEngInfo(e, &info) != JVQV_OK) {
            continue;
        }
        if (info.Enable == 1) {
            VIO_DebugLog(__func__, __LINE__, "WARNING: InEngine[%u] has been used, get info failed!", e);
            continue;
        }
        const u32 index = CameraIndexOf(e);
        if (index == kNoCameraIndex) {
            continue;
        }
        const u32 r = VioSeamsInUse()->captureEnumCamera(index, &info.camera);
        if (r != JVQV_OK) {
            VIO_ERR_TRACE("Get camera(%d) enum fail.(%d)", static_cast<int>(index), static_cast<int>(r));
            VIO_DebugLog(__func__, __LINE__, "WARNING: Get camera(%d) enum fail, it may be ok if there is no aux in.(%d)",
                         static_cast<int>(index), static_cast<int>(r));
            continue;
        }
        info.camera.name[sizeof(info.camera.name) - 1] = '\0';
        info.camera.identifier[sizeof(info.camera.identifier) - 1] = '\0';
        (void)VioLogicCtrlSetInEngInfo(e, &info);
        VIO_INFO_TRACE("Camera[%u] name[%s] ID[%d]", e, info.camera.name,
                       static_cast<int>(static_cast<u8>(info.camera.identifier[0])));
    }
    return VIO_OK;
}

}  // namespace

u32 VIO_InEngCtrlInit(void)
{
    if (OsSemInit(&s_semInEng, 0, 1) != 0) {
        VIO_ERR_TRACE("ERROR: Sem Init Err!");
        VIO_ERR_TRACE("Sem init fail.");
        return VIO_ERR;
    }
    for (u32 e = 0; e < VIO_E_IN_ENG_INDEX_BUTT; e++) {
        VioInEngInfo info{};
        info.reserved = 1;
        info.InEngNum = e;
        info.decStmNo = kNoDecStm;
        (void)VioLogicCtrlSetInEngInfo(e, &info);
    }
    if (ReadCameras() != VIO_OK) {
        return VIO_ERR;
    }
    VIO_INFO_TRACE("szCameraName = %s", g_stVioState.astViInfo[0].stInEngInfo.camera.name);
    return VIO_OK;
}

u32 VIO_OutEngCtrlInit(void)
{
    if (OsSemInit(&s_semOutEngInfo, 0, 1) != 0) {
        VIO_ERR_TRACE("ERROR: Sem Init Err!");
        VIO_ERR_TRACE("Sem init fail.");
        VIO_DBG_ERR("Sem init fail.");
        return VIO_ERR;
    }
    std::memset(s_astOutEngInfo, 0, sizeof(s_astOutEngInfo));
    for (u32 o = 0; o < VIO_E_OUT_ENG_INDEX_BUTT; o++) {
        s_astOutEngInfo[o].udwOutEngNo = o;
    }
    return VIO_OK;
}
