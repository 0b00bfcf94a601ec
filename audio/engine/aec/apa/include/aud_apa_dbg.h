/*
 * Debug-shell commands of the 3A path: setters that change a switch or
 * value of the APA parameter record and ask the 3A task to apply it, and
 * reports of the 3A records. Each command takes (argument count, arguments,
 * two reply-channel words), answers through AudioDebugSend and returns 0 or
 * -1; every argument is range-checked before it is used.
 */
#ifndef AUD_APA_DBG_H
#define AUD_APA_DBG_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUD_APA_DBG_TEXT_MAX 6072u
#define AUD_APA_DBG_REPORT_MAX 102400u
#define AUD_APA_DBG_SWITCHES 22u

i32 AudDbgSetMaecAnsMinGain(u32 argc, char **argv, u32 wordA, u32 wordB);
i32 AudDbgSetMaecSampleRate(u32 argc, char **argv, u32 wordA, u32 wordB);
i32 AudDbgSetNoiseMode(u32 argc, char **argv, u32 wordA, u32 wordB);
i32 AudDbgSwitchMaecChn(u32 argc, char **argv, u32 wordA, u32 wordB);
i32 AudDbgSetMaecAnsEnhance(u32 argc, char **argv, u32 wordA, u32 wordB);
i32 AudDbgResetMaec(u32 argc, char **argv, u32 wordA, u32 wordB);
i32 AudDbgSetResOddEven(u32 argc, char **argv, u32 wordA, u32 wordB);
i32 AudDbgRemoveHF(u32 argc, char **argv, u32 wordA, u32 wordB);
i32 AudDbgSetAEC(u32 argc, char **argv, u32 wordA, u32 wordB);
i32 AudDbgSetAGC(u32 argc, char **argv, u32 wordA, u32 wordB);
i32 AudDbgSetAmVE(u32 argc, char **argv, u32 wordA, u32 wordB);
i32 AudDbgSetMaecEq(u32 argc, char **argv, u32 wordA, u32 wordB);
i32 AudDbgSetAnsExpectNoiseLevel(u32 argc, char **argv, u32 wordA, u32 wordB);
i32 AudDbgSetMaecResStep(u32 argc, char **argv, u32 wordA, u32 wordB);
i32 AudDbgSwitchMaec(u32 argc, char **argv, u32 wordA, u32 wordB);
i32 AudDbgGetMaecInfo(u32 argc, char **argv, u32 wordA, u32 wordB);
i32 AudDbgGetMaecStatus(u32 argc, char **argv, u32 wordA, u32 wordB);

/* Reports into buf (size 1..102400, else 0); the text length. */
i32 AudDbgGetMaecXmlInfo(u32 argc, char **argv, u32 wordA, u32 wordB);

u32 AudDbgMaecTerminalInfo(char *buf, u32 size);
u32 AudDbgMaecWorkModeInfo(char *buf, u32 size);
u32 AudDbgMaecCntInfo(char *buf, u32 size);
u32 AudDbgMaecAlgParmInfo(char *buf, u32 size);
u32 AudDbgMaecRefProInfo(char *buf, u32 size);
/* The five above, in order: terminal, work mode, counts, parameters, reference. */
u32 AudMakeMaecMainInfo(char *buf, u32 size);
u32 AudMakeMaecFenceInfo(char *buf, u32 size);
u32 AudDbgMaecRefInfo(char *buf, u32 size);
u32 AudMakeMaecNpuCallInfo(char *buf, u32 size);
u32 AudMakeMaecSfInfo(char *buf, u32 size);
u32 AudmGetMaecMixStrate(char *buf, u32 size);
u32 AudmGetMaecChnlCondition(char *buf, u32 size);
u32 AudmGetMaecXmlChnl(char *buf, u32 size);
/* The post-EQ and the first two channels' EQ maps of a status copy; 0
 * while the EQ is off. */
u32 AudDbgGetCurEqGainMap(const struct ApaStatusInfo *status, char *buf, u32 size);
/* The other reports of a status copy; 0 for a null copy or a bad buffer. */
u32 AudDbgGetLFilterSt(const struct ApaStatusInfo *status, u32 echo, u32 ref, char *buf, u32 size);
u32 AudDbgGetHFilterSt(const struct ApaStatusInfo *status, u32 echo, u32 ref, char *buf, u32 size);
u32 AudDbgGetAecOther(const struct ApaStatusInfo *status, u32 echo, char *buf, u32 size);
u32 AudDbgGetAecAllInfo(const struct ApaStatusInfo *status, char *buf, u32 size);
/* 0 unless the copy has 1..24 channels. */
u32 AudDbgGetAecAllChnEnable(const struct ApaStatusInfo *status, char *buf, u32 size);
u32 AudDbgGetAecStatusInfo(const struct ApaStatusInfo *status, char *buf, u32 size);
u32 AudDbgGetDnnStatusInfo(const struct ApaStatusInfo *status, char *buf, u32 size);
u32 AudDbgGetMotorStatus(const struct ApaStatusInfo *status, char *buf, u32 size);
/* 0: no delay adjustment is recorded. */
u32 AudDbgGetAdjustDelayInfo(const struct ApaStatusInfo *status, char *buf, u32 size);

NUVI_EXTERN_C_END

#endif /* AUD_APA_DBG_H */
