/*
 * The VIO interface's calls that run on the caller's thread: the start of
 * logic control (once per boot of the engine), and forwarders that hand a
 * call straight to logic control or to the OS adaptation, which guard their
 * own tables.
 */
#include <mutex>

#include "nuvi_video_image_util.h"
#include "vio_internal.h"
#include "vio_logic.h"

namespace {

std::mutex g_initLock;
bool g_initDone = false;     // guarded by g_initLock
u32 g_initResult = VIO_ERR;  // guarded by g_initLock

// The engine's end: the next boot starts logic control afresh.
void VioExit(void)
{
    std::lock_guard<std::mutex> hold(g_initLock);
    g_initDone = false;
    g_initResult = VIO_ERR;
    VioClearAllCapConInfo();
}

}  // namespace

extern "C" {

u32 VIO_Init(void)
{
    VIO_INFO_TRACE("----------VIO_Init Start------------\n");
    u32 result = VIO_ERR;
    {
        std::lock_guard<std::mutex> hold(g_initLock);
        if (!g_initDone) {
            g_initResult = VioLogicCtrlInit();
            g_initDone = true;
            JvqvAddExitStep(JVQV_EXIT_RANK_TABLES, VioExit);
        }
        result = g_initResult;
    }
    if (result == VIO_OK) {
        VIO_INFO_TRACE("----------VIO_Init OK------------\n");
        return VIO_OK;
    }
    VIO_DBG_ERR("Init fail.");
    return VIO_ERR;
}

u32 VIO_StartViPort(u32 viPort) { return VIO_LogicCtrlStartViPort(viPort); }
u32 VIO_StopViPort(u32 viPort) { return VIO_LogicCtrlStopViPort(viPort); }
u32 VIO_SetCallback(u32 viPort, const void *param) { return VIO_LogicCtrlSetCallback(viPort, param); }
u32 VIO_SetViPortEptzParams(u32 viPort, const u32 *rect4, i32 move)
{
    return VIO_SetOsViPortEptzParams(viPort, rect4, move);
}

u32 VIO_SetViPortCutoutParams(u32 viPort, const void *cutOut)
{
    if (cutOut == nullptr) {
        VIO_NULL_TRACE("pstCutOutParam");
        return VIO_ERR;
    }
    return VIO_SetOsViPortCutoutParams(viPort, cutOut);
}

u32 VIO_GetViPortCurCutoutParams(u32 viPort, void *cutOut)
{
    if (cutOut == nullptr) {
        VIO_NULL_TRACE("pstCutOutParam");
        return VIO_ERR;
    }
    return VIO_GetViPortCurrentLocation(viPort, cutOut);
}

u32 VIO_ChangeCamStatus(u32 viPort, u32 open) { return VIO_OSChangeCamStatus(viPort, open); }
u32 VIO_NotifyPrivacyCoverReady(void) { return VIO_OSNotifyPrivacyCoverReady(); }

u32 VIO_GetLabelCaptureImg(u32 decFlag, void *param, u32 value, u32 queId)
{
    if (param == nullptr) {
        VIO_NULL_TRACE("param");
        return VIO_ERR;
    }
    return VIO_LogicCtrlGetLabelCaptureImg(decFlag, param, value, queId);
}

void VIO_SetEptzMoveSpeed(u32 viPort, u32 speed)
{
    VIO_LOG_INFO("udwViPort[%u] set enEptzMoveSpeed:%u.", viPort, speed);
    (void)VIO_SetOsEptzMoveSpeed(viPort, speed);
}

u32 VioSetCorrectionParam(u32 viPort, const void *param) { return VioAdaptSetCorrectionParam(viPort, param); }
u32 VioSetSetPresetNotify(u32 viPort, const void *param) { return VioAdaptSetPresetNotify(viPort, param); }

u32 VIO_GetCurrentEptzCutState(u32 viPort, void *state)
{
    VIO_LOG_INFO("udwViPort[%u] Get EptzCutState", viPort);
    VIO_LOG_INFO("udwViPort[%u] Get EptzCutState", viPort);
    if (state == nullptr) {
        VIO_ERR_TRACE("pEptzState is NULL ! udwViport:%u", viPort);
        VIO_DBG_ERR("pEptzState is NULL ! udwViport:%u", viPort);
        return VIO_ERR;
    }
    return VIO_GetOsCurrentEptzState(viPort, state);
}

void VIO_SetEptzPanTiltParam(u32 viPort, u32 value)
{
    VIO_LOG_INFO("viPort[%u] Set EptzPanTiltParam, panTiltValue[%u]", viPort, value);
    (void)VIO_SetOsEptzPanTiltParam(viPort, value);
}

void VIO_SetEptzZoomParam(u32 viPort, u32 value)
{
    VIO_LOG_INFO("viPort[%u] Set VIO_SetEptzZoomParam[%u]", viPort, value);
    (void)VIO_SetOsEptzZoomParam(viPort, value);
}

u32 VIO_GetEptzAbsParam(u32 viPort, void *param)
{
    if (param == nullptr) {
        VIO_NULL_TRACE("param");
        return JVQV_ERR;
    }
    return VIO_GetOsEptzAbsParam(viPort, param);
}

u32 VIO_GetCurrentCamera(void)
{
    if (VIO_GetOsCurrentCamera() != 0) {
        VIO_ERR_TRACE("VIO_GetCurrentCamera fail");
        return JVQV_ERR;
    }
    return VIO_OK;
}

u32 NuviVideoVioGetQueHandle(u32 viPort, u32 *queHandle) { return NuviVideoLogicCtrlGetQueHandle(viPort, queHandle); }
u32 NuviVideoVioViFreeze(u32 viPort, bool freeze, const void *strategies, u32 count)
{
    return NuviVideoLogicCtrlViFreeze(viPort, freeze, strategies, count);
}
u32 NuviVideoVioSetSrEnable(bool enable) { return NuviVideoLogicCtrlSetSrEnable(enable); }
u32 NuviVideoVioAddFilterWindow(u32 viPort, u32 count, const u64 *windows)
{
    return NuviVideoLogicCtrlAddFilterWindow(viPort, count, windows);
}
u32 NuviVideoVioDeleteFilterWindow(u32 viPort, u32 count, const u64 *windows)
{
    return NuviVideoLogicCtrlDeleteFilterWindow(viPort, count, windows);
}
u32 NuviVideoVioVoSetDefaultImage(u32 voPort, u64 value, const char *path)
{
    return NuviVideoLogicCtrlVoSetDefaultImage(voPort, value, path);
}
u32 NuviVideoVioSetAnnotationStatus(u32 viPort, u32 state, u32 flag)
{
    return NuviVideoLogicCtrlSetAnnotationStatus(viPort, state, flag);
}

u32 NuviVideoVioSetAppParam(u32 viPort, const u32 position[4])
{
    u32 copy[4] = {};
    if (position != nullptr) {
        std::memcpy(copy, position, sizeof(copy));
    }
    return NuviVideoLogicCtrlSetAppParam(viPort, copy);
}

u32 VIO_OverlayChannelCreate(u32 inEngNo, u32 channelId, u32 *queueId, u32 type)
{
    return VIO_LogicCtrlOverlayParamCreate(inEngNo, channelId, queueId, type);
}
u32 VIO_OverlayChannelDestroy(u32 channel) { return VIO_LogicCtrlOverlayParamDestroy(channel); }
u32 VIO_OverlayChannelEnable(u32 channel, u8 enable) { return VIO_LogicCtrlOverlayParamEnable(channel, enable); }
u32 VIO_OverlayChannelSetParam(u32 channel, const void *overlayHeader)
{
    return VIO_LogicCtrlSetOverlayParam(channel, overlayHeader);
}

u32 VIO_VerifyImage(const char *path, const void *requirement28)
{
    ImageVerifyRequirement copy{};
    if (requirement28 != nullptr) {
        std::memcpy(&copy, requirement28, sizeof(copy));
    }
    return static_cast<u32>(ImageUtils::VerifyImage(path, requirement28 != nullptr ? &copy : nullptr));
}

}  // extern "C"
