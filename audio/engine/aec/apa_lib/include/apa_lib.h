/*
 * The engine's way to the 3A library libnuvi_audiocore_APA_D: 51 functions
 * named and typed like the library's entry points. Each resolves its
 * namesake on its first call and forwards to it; without the library or
 * the symbol it returns its fixed result (null handles, status 1,
 * ApaComDebugLogValid 0, DetectFsProcess 10000.0, nothing for the others).
 * The library is opened once, from the engine's library folder.
 */
#ifndef APA_LIB_H
#define APA_LIB_H

#include "apa_types.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define APA_LIB_FILE_NAME "libnuvi_audiocore_APA_D.so"
#define APA_LIB_FORWARDERS 51u
#define APA_DETECT_FS_NONE 10000.0f

/* The library's symbol, or null (library absent or symbol missing). */
void *ApaLibLoadSymbol(const char *name);

void *HpCreate(u32 mode);
void HpDel(void *handle);
void ApaComDebugLogInt16(const void *data, u32 count, const char *tag, u32 flag);
void ApaComDebugLogFloat(const void *data, u32 count, const char *tag, u32 flag);
void ApaComDebugLogClose(void);
void ApaComDebugLogOpen(const void *path);
void ApaComDebugLogFreq(const void *data, const void *tag, u32 count);
void ApaComDebugLogFreqFloat(const void *data, const void *tag, u32 count);
void ApaComDebugLogFreq32ms(const void *data, const void *tag, u32 count);
u8 ApaComDebugLogValid(void);
u32 HpProc(void *handle, void *in, void *out, u32 length);
u32 HpControl(void *handle, u32 command, void *record);
void ApaRegXpuCallBack(ApaXpuFn callback);
u32 ApaGetVersion(void *version);
u32 ApaComInitEx(void *a, void *b, void *c, void *d);
u32 ApaComInit(ApaLogFn log, ApaMallocFn alloc, ApaFreeFn release, ApaModelInitFn modelInit,
               const ApaComInitInfo *info);
u32 ApaComDeInit(void);
void *ApaPreCreate(u32 micNum, u32 refNum, ApaOutputFn output);
u32 ApaPreDel(void *handle);
u32 ApaPreControl(void *handle, u32 command, void *record);
u32 ApaPreProcess(void *handle, const float *frame, u32 count, i16 *out);
void ApaStatusReset(ApaStatusInfo *status);
void *ApaFwCreate(void);
void ApaFwDel(void *handle);
u32 ApaFwProcess(void *handle, void *in, u32 count, void *out, void *extra);
u32 ApaFwSetDeltaTs(void *handle, u32 delta);
void *FsShifCreate(void);
void FsShifDel(void *handle);
void FsShifProcess(void *handle, float *samples, float value);
void *FsCreate(u32 a, u32 b);
void FsDel(void *handle);
u32 FsProcess(void *handle, void *in, void *out);
void *AuxCreate(u32 a, u32 b);
u32 AuxDel(void *handle);
u32 AuxControl(void *handle, u32 command, void *record);
u32 AuxProcess(void *handle, void *in, u32 count, void *out, void *extra);
void *CreateDetectFs(void);
float DetectFsProcess(void *handle, const float *samples, float *confidence);
void DelDetectFs(void *handle);
void DetectFsControl(void *handle, u32 command, void *record);
void *McseCreate(const void *mode, const void *drbMode, const void *resModel, u32 inLen, u32 outLen);
void *McseHandleCreate(void);
void McseDel(void *handle);
u32 McseControl(void *handle, u32 command, void *record);
u32 McseProcess(void *handle, void *data, u32 length);
u32 McsePostProc(void *handle, void *data, u32 length);
void *BFCreate(u32 a, u32 b, u8 c);
void BFDel(void *handle);
u32 BFProcess(void *handle, void *data, u32 length);
void ApaFloatMulA(float *out, const float *in, u32 count, float factor);
void ThreeBandAnalysis(const float *in, float *out, void *state, u32 count);

NUVI_EXTERN_C_END

#endif /* APA_LIB_H */
