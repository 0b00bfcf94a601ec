/*
 * Device-manager task and configuration adapters. This platform has neither
 * a device manager nor a video configuration store: the "VDM" task returns
 * at once, notifications are dropped and every configuration read or write
 * reports success without touching anything, so the callers' defaults apply.
 */
#include "jvqv_internal.h"

extern "C" {

void *JvqvVdmTask(void *arg)
{
    (void)arg;
    return nullptr;
}

u32 JvqvVdmMsgHandler(TagMsgBlock *block)
{
    (void)block;
    return JVQV_OK;
}

}  // extern "C"

// Every adapter below returns at once; arguments are not read and nothing
// is stored, so a get leaves the caller's buffer as the caller prepared it.
extern "C" {

u32 VideoNotifyVdmCamCtrl(const void *) { return JVQV_OK; }
u32 VideoNotifyVdmPixelInfo(const void *) { return JVQV_OK; }
u32 VideoNotifyVdmViPlugInfo(u32, u32, const char *) { return JVQV_OK; }
u32 VideoNotifyVdmSavePreset(void) { return JVQV_OK; }
u32 VideoNotifyVdmSetPreset(void) { return JVQV_OK; }
u32 VideoNotifyVdmSetCamParam(u32, const void *) { return JVQV_OK; }
u32 NuviVideoConfigSetCamCfgOm(void) { return JVQV_OK; }
u32 NuviVideoConfigGetCamCfgOm(void) { return JVQV_OK; }
u32 NuviVideoConfigGetIcam(void) { return JVQV_OK; }
u32 NuviVideoConfigSetIcam(void) { return JVQV_OK; }
u32 NuviVideoOmConfigInit(void) { return JVQV_OK; }
u32 NuviVideoGetOmConfigEptzSpeed(void) { return JVQV_OK; }
u32 NuviVideoConfigGetPresetCount(void) { return 0; }
u32 VideoConfigPreposIsValid(u32, u32, bool *) { return JVQV_OK; }
u32 NuviVideoCamCtrlChangePreset(void) { return JVQV_OK; }
u32 VideoConfigPreposSetValid(void) { return JVQV_OK; }
u32 NuviVideoQuerySetCamCfg(void) { return JVQV_OK; }
u32 NuviVideoStringGet(const char *, char *, u32) { return JVQV_OK; }
u32 NuviVideoStringGetDefault(const char *, char *, u32) { return JVQV_OK; }
u32 NuviVideoConfigStringSet(const char *, const char *) { return JVQV_OK; }
u32 NuviVideoConfigStringInstSet(void) { return JVQV_OK; }
u32 NuviVideoConfigSetAiInt32(void) { return JVQV_OK; }
u32 NuviVideoConfigGetAiInt32(void) { return JVQV_OK; }
u32 VideoConfigGetInt32(void) { return JVQV_OK; }
u32 VideoConfigStringSet(void) { return JVQV_OK; }
u32 VideoConfigSetPrepos(void) { return JVQV_OK; }
u32 VideoConfigGetPrepos(void) { return JVQV_OK; }
u32 VideoConfigSavePrePos(void) { return JVQV_OK; }
u32 VideoConfigPreposExtended(void) { return JVQV_OK; }
u32 NuviVideoSecSmallLostInit(u32) { return JVQV_OK; }
u32 NuviVideoSetCamSpeed(u32, u32) { return JVQV_OK; }
u32 NuviVideoDealCamCtrlProcess(void) { return JVQV_OK; }
void NuviVideoDealCamPixelInfo(void) {}
void NuviVideoDealCamPlug(void) {}
void NuviVideoDealCamBootInit(void) {}
void NuviVideoGetCtrlIdNameMap(void) {}
void NuviVideoMTUInit(void) {}
void NuviVideoEncEnH264BpCifFmtInit(void) {}
void NuviVideoDecIFrameIntervalInit(void) {}
void NuviVideoGetInterlaceOutFlag(bool *) {}
u32 VideoConfigGetVoMonitorParamOm(u32, u32 *) { return JVQV_OK; }
u32 VideoSetPortName(void) { return JVQV_OK; }

}  // extern "C"
