/*
 * Audio inspection items: the 18 "aud_*_ft" items registered with the
 * inspection client as "Audio_inspect", and the late results of the
 * detections that the engine reports.
 */
#ifndef AUD_INSPECT_H
#define AUD_INSPECT_H

#include "nuvi_base.h"
#include "om_inspect_protocol.h"

NUVI_EXTERN_C_BEGIN

#define AUD_INSPECT_ITEM_COUNT 18u

NUVI_API u32 AudioInspectionExecInit(void);
NUVI_API u32 AudInspectExitUninit(void);

/* Item handlers: cmd is the request's text (argLen bytes at most), item the record to fill. */
NUVI_API u32 AudMicAllFt(const char *cmd, u32 argLen, tagNuviOmInspectionResult *item);
NUVI_API u32 AudProcInspectEventHandler(const char *cmd, u32 argLen, tagNuviOmInspectionResult *item);
NUVI_API u32 AudMicSwitchFt(const char *cmd, u32 argLen, tagNuviOmInspectionResult *item);
NUVI_API u32 AudLineLocalFt(const char *cmd, u32 argLen, tagNuviOmInspectionResult *item);
NUVI_API u32 AudLineRemoteFt(const char *cmd, u32 argLen, tagNuviOmInspectionResult *item);
NUVI_API u32 AudSpkQuietFt(const char *cmd, u32 argLen, tagNuviOmInspectionResult *item);
NUVI_API u32 AudEchoDetectFt(const char *cmd, u32 argLen, tagNuviOmInspectionResult *item);
NUVI_API u32 AudUltraProjectionShowFt(const char *cmd, u32 argLen, tagNuviOmInspectionResult *item);
NUVI_API u32 AudUltraProjectionSameFt(const char *cmd, u32 argLen, tagNuviOmInspectionResult *item);
NUVI_API u32 AudUltraHighFreExistFt(const char *cmd, u32 argLen, tagNuviOmInspectionResult *item);

/* Late results, sent to the inspection service from the control task. */
NUVI_API void AudSetEchoDetectResult(u8 finished, const char *text);
NUVI_API void AudSetUltraCodeDetectResult(const char *text);
NUVI_API void AudSetUltraHFreResult(const char *text);

NUVI_EXTERN_C_END

#endif /* AUD_INSPECT_H */
