/*
 * The playback side of the output HAL: bring-up from the configuration,
 * one playback thread per open output device, device-monitor events and
 * the USB speaker list (aud_ao_play.cpp); the per-period filling of the
 * physical outputs, the auto output mode and what each device fetches from
 * the engine (aud_ao_fill.cpp).
 */
#ifndef AUD_AO_PLAY_H
#define AUD_AO_PLAY_H

#include "aud_hal_ao_state.h"

#define AO_LOG_INFO 1u
#define AO_LOG_WARN 2u
#define AO_LOG_ERR 3u
#define AO_LOG(level, ...) AudHalAdaptLog((level), __FILE__, __LINE__, __VA_ARGS__)
#define AO_LOG_NULL(name) AO_LOG(AO_LOG_ERR, "Check pointer Failed ! %s is NULL ~!", (name))

/* ---- aud_ao_play.cpp ---- */
/* The whole bring-up (command 3): 0, or 1 at the first failing step. */
u32 AudsAOAdaptInit(const char *configRoot);
u32 AudAOInitAOMap(void);
u32 AudInitAOInfo(void);
u32 AudAOInitAlgorithm(void);
u32 AudInitPcmOutDevCfg(void);
/* Body of the playback thread of one device. */
u32 AudOutPlay(u32 pcmId);
/* The rest of every playback thread (AoAdaptSetPlayRest); also woken by the end. */
void AudAoSetPlayRest(u32 rest);
void AudHaoProMonitorEvent(const AudioMonitorDeviceEvent *event);
void AudUsbSpkPortEventStatus(u32 pcmId, u32 inserted);
void AudHalSetUsbSpkCardId(u32 card);
u32 AudReOpenPcmOutDev(u32 pcmId);
void AudReOpenAllPcmOutDev(void);
void AudResetIISOut1(void);
void AudHalProRefData(void);
bool IsAoEnable(void);
bool AudCanSndDataToMaec(void);
void AudAOCheckReturnStatus(AudPcmDevInfo *dev, u32 result);
bool AudIsAoI2sPcm(u32 pcmId);
/* Restarts the after-sleep silence of every device. */
void AudAoRestartSleepMute(void);
/* The wall clock the write-error reopen reads; tests step it. */
typedef u64 (*AudAoSecondsFunc)(void);
void AudAoSetSecondsFunc(AudAoSecondsFunc clock);

/* ---- aud_ao_fill.cpp ---- */
u32 AudsAoProcOutputData(const AudAoOutData *outData);
/* Fills the device's output buffer for one period. */
u32 AudGetSlotData(AudPcmDevInfo *dev);
u32 AudGetPcmDevDataFromAO(AudPcmDevInfo *dev);
void AudAoAutoSwitchOutPutTypeEvent(u32 type);
void AudAoProcAutoOutputModeDevChange(u32 device, u32 inserted);
void AudAoSwitchHdmi1OutEnable(u32 type);
void AudsAoUpdateOutPortMap(AcmStMatrixOutportMap *list, u32 inputEquip, u32 flag);
/* Frees the SCO converters (library unload). */
void AudAoFillRelease(void);

#endif /* AUD_AO_PLAY_H */
