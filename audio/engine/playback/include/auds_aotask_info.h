/*
 * The playback task AUDAO (task 5): the output and in-port numbering and the
 * calls of the task's modules (auds_aotask, auds_aomatrix and their
 * companions). Its record g_aoInfo and the output table g_AoOutPutInfo are
 * in auds_aotask_state.h.
 *
 * Once per MSG_AO_READ the task fills and mixes the output matrix into the
 * 78 output buffers, processes the main pair, hands the frame to the HAL-out
 * library and queues every used output for its device. The HAL-out device
 * threads pull those frames back through getDataFunc (AudAoGetQueData), the
 * driver thread "AudHalDriveAo" turns each drive into frame messages.
 *
 * Threads: the task thread writes the frame state. Words read or written by
 * the HAL-out threads, the driver thread or other tasks (the output table,
 * acmMatrixPtr, the status flags, the counters, ultraInfo) are accessed with
 * __atomic builtins only; everything else is the task thread's.
 */
#ifndef AUDS_AOTASK_INFO_H
#define AUDS_AOTASK_INFO_H

#include "aud_hal_ao.h"
#include "aud_msg.h"
#include "auds_aotask_state.h"
#include "auds_ultrasound.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* ---- queue ---- */
#define AUD_AO_NODE_HEAD 112u                /* payload offset of a node */
#define AUD_AO_DEV_QUE_CLEAR_ABOVE 16u       /* a device queue above this is emptied */
#define AUD_AO_REF_QUE_SKIP_ABOVE 4u         /* the reference step skips above this */

/* ---- messages of the task without a name in the engine's table ---- */
#define AUD_AO_MSG_ANDROID_REF_A 1257u
#define AUD_AO_MSG_ANDROID_REF_B 1258u
#define AUD_AO_MSG_SUBMIX_READ 1544u       /* AUDAO -> AUDFMQSUBMIX */

/* ---- output equipments ---- */
typedef enum {
    AUD_OUTPUT_E_MAINOUT_L = 0,
    AUD_OUTPUT_E_MAINOUT_C = 1,
    AUD_OUTPUT_E_MAINOUT_R = 2,
    AUD_OUTPUT_E_AUXOUT_L = 3,
    AUD_OUTPUT_E_AUXOUT_R = 4,
    AUD_OUTPUT_E_COMPOUND = 5,
    AUD_OUTPUT_E_LOCAL_AUXOUT_R = 6,
    AUD_OUTPUT_E_RCA1_L = 7,
    AUD_OUTPUT_E_RCA1_R = 8,
    AUD_OUTPUT_E_RCA2_L = 9,
    AUD_OUTPUT_E_RCA2_R = 10,
    AUD_OUTPUT_E_TRS1_L = 11,
    AUD_OUTPUT_E_TRS1_R = 12,
    AUD_OUTPUT_E_TRS2_L = 13,
    AUD_OUTPUT_E_TRS2_R = 14,
    AUD_OUTPUT_E_TRS3_L = 15,
    AUD_OUTPUT_E_TRS3_R = 16,
    AUD_OUTPUT_E_HDMI1_L = 17,
    AUD_OUTPUT_E_HDMI1_R = 18,
    AUD_OUTPUT_E_HDMI2_L = 19,
    AUD_OUTPUT_E_HDMI2_R = 20,
    AUD_OUTPUT_E_HDMI3_L = 21,
    AUD_OUTPUT_E_HDMI3_R = 22,
    AUD_OUTPUT_E_HEADSET_L = 23,
    AUD_OUTPUT_E_HEADSET_R = 24,
    AUD_OUTPUT_E_USB_SPK_L = 25,
    AUD_OUTPUT_E_USB_SPK_R = 26,
    AUD_OUTPUT_E_SPK_L_LOW = 27,
    AUD_OUTPUT_E_SPK_L_HIGH = 28,
    AUD_OUTPUT_E_SPK_R_LOW = 29,
    AUD_OUTPUT_E_SPK_R_HIGH = 30,
    AUD_OUTPUT_E_UAC_L = 31,
    AUD_OUTPUT_E_UAC_R = 32,
    AUD_OUTPUT_E_OPS_L = 33,
    AUD_OUTPUT_E_OPS_R = 34,
    AUD_OUTPUT_E_ANDROID_L = 35,
    AUD_OUTPUT_E_ANDROID_R = 36,
    AUD_OUTPUT_E_ALL = 37,
    AUD_OUTPUT_E_DOVI_L = 38,
    AUD_OUTPUT_E_DOVI_R = 39,
    AUD_OUTPUT_E_SOFT_SPK_L = 40,
    AUD_OUTPUT_E_SOFT_SPK_R = 41,
    AUD_OUTPUT_E_UVAC_L = 42,
    AUD_OUTPUT_E_UVAC_R = 43,
    AUD_OUTPUT_E_SOFT_JVQA = 44,
    AUD_OUTPUT_E_STREAM1 = 45,   /* STREAMn = 44 + n */
    AUD_OUTPUT_E_STREAM30 = 74,
    AUD_OUTPUT_E_SUBMIX_L = 75,
    AUD_OUTPUT_E_SUBMIX_R = 76,
    AUD_OUTPUT_E_SCO_L = 77,
    AUD_OUTPUT_E_BUTT = 78,      /* no output */
} AUD_OUTPUT_EQUIP_E;

/* ---- in-ports (input equipments) with a meaning here ---- */
typedef enum {
    AUD_INPUT_E_MIC1 = 0,
    AUD_INPUT_E_USB1 = 24,
    AUD_INPUT_E_SOFT_MIC_1 = 30,
    AUD_INPUT_E_AUTO_MIC = 31,
    AUD_INPUT_E_TRS1_L = 32,
    AUD_INPUT_E_TRS1_R = 33,
    AUD_INPUT_E_RCA_L = 38,
    AUD_INPUT_E_RCA_R = 39,
    AUD_INPUT_E_MICARR1_1 = 40,
    AUD_INPUT_E_HDMI1_L = 50,
    AUD_INPUT_E_ANDROID_L = 58,
    AUD_INPUT_E_CAST_L = 60,
    AUD_INPUT_E_SCO_L = 62,
    AUD_INPUT_E_UAC_L = 63,
    AUD_INPUT_E_TYPEC_L = 65,
    AUD_INPUT_E_OPS_L = 71,
    AUD_INPUT_E_SOFT_L = 73,
    AUD_INPUT_E_SHARE_L = 75,
    AUD_INPUT_E_DOVI_L = 77,
    AUD_INPUT_E_ULTRA_MIC = 79,
    AUD_INPUT_E_WA_L = 80,
    AUD_INPUT_E_RCV_L = 84,
    AUD_INPUT_E_RCV_C = 85,
    AUD_INPUT_E_RCV_R = 86,
    AUD_INPUT_E_LOOP_L = 87,
    AUD_INPUT_E_LOOP_C = 88,
    AUD_INPUT_E_LOOP_R = 89,
    AUD_INPUT_E_LOCALIN_L = 90,
    AUD_INPUT_E_LOCALIN_C = 91,
    AUD_INPUT_E_LOCALIN_R = 92,
    AUD_INPUT_E_MIN_LTN = 93,
    AUD_INPUT_E_MOUT_LTN = 94,
    AUD_INPUT_E_TTS = 95,
    AUD_INPUT_E_PCM = 96,
    AUD_INPUT_E_COMPOUND = 97,
    AUD_INPUT_E_DEC01_L = 98,    /* DECnn_L = 96 + 2n, DECnn_R = 97 + 2n */
    AUD_INPUT_E_DEC01_R = 99,
    AUD_INPUT_E_DEC30_L = 156,
    AUD_INPUT_E_DEC30_R = 157,
    AUD_INPUT_E_BUTT = 158,      /* no in-port */
} AUD_INPUT_EQUIP_E;


/* ---- the long-delay rules of the device queues ---- */
typedef struct {
    i32 output;
    i32 minNodes;
    i32 counter;
    i32 limit;
} AudAoLongDelayCfg;
#define AUD_AO_LONG_DELAY_ROWS 15u
extern AudAoLongDelayCfg g_outputLongTimeDelayCfg[AUD_AO_LONG_DELAY_ROWS];

/* ---- the output matrix's tables ---- */
typedef struct {
    u32 inPortL;
    u32 inPortR;    /* AUD_INPUT_E_BUTT when mono */
    u32 srcQue;
    u32 chnNum;
} AudAoAiInputCfg;
#define AUD_AO_AI_INPUT_ROWS 55u
typedef struct {
    u32 inPortL;
    u32 inPortC;
    u32 inPortR;
    u32 srcQue;
} AudAoDecOutCfg;

/* Output area: 78 buffers of 480 samples, and 960 samples of silence. */
extern i16 g_aoMatrixOutData[AUD_AO_OUTPUT_NUM][AUD_AO_OUT_BUF_SAMPLES];
extern i16 g_awAoSlienceData[AUD_AO_OUT_BUF_BYTES];

/* =================== auds_aotask (task, record, accessors) =================== */
void *AudAOTaskEntry(void *arg);
/* Handles one message with the task's lock held. */
u32 AudAOMsgHandler(TagMsgBlock *osMsg);
/* The playback task's lock: the task holds it while it handles a message;
 * a debug page takes it while it reads the task's record and its matrix
 * from its own thread. Words the device thread stores are still read as
 * atomics. Never held while waiting on a task. */
NUVI_API void AudAoLockTask(void);
NUVI_API void AudAoUnlockTask(void);
u32 AudAoInit(void);
void AudAoDel(void);
u32 AudAOInitHalAdapt(void);
u32 AudAOCpuResCfg(const AudAoCpuCfg *pstCpuCfg);
void AudAoProTimerMsg(const AudioMsg *msg);
void AudAoProAndroidMsg(const AudioMsg *msg);
void AudAOMsgDriveDEC(void);
/* How many decode sites are in use, asked by AudAOMsgDriveDEC before each
 * decode tick: with none the tick is not sent, as it would only count
 * itself. Without a function every tick is sent. */
typedef u32 (*AudAoDecSitesInUseFn)(void);
void AudAoSetDecSitesInUseQuery(AudAoDecSitesInUseFn fn);
/* The HAL-out's AoAdaptSetPlayRest. */
typedef u32 (*AudAoSetPlayRestFn)(u32 rest);
/* Starts a resting playback road again (any thread; nothing when it plays):
 * called by whoever starts something to play that no source queue carries. */
void AudAoWakePlay(void);
/* Non-zero while the playback road rests. */
u32 AudAoPlayResting(void);
u32 AudAOCtreatDriverThread(void);
/* Non-zero while the driver thread runs (between its start and its exit). */
u32 AudAoDriverThreadRunning(void);

/* The microphone-array test frame (384 bytes) the playback task sends while
 * the test-send flag is set; set with an atomic release store. */
extern u8 *g_pucCmd;
void AudAoDrive(void);

/* =================== auds_aomatrix (output matrix) =================== */
u32 AudAoInitSysMatrix(void);
void AudAoDelMatrix(void *handle);
u32 AudAoMatrixFillData(void *handle);
u32 AudAoMatrixProcess(void *handle);
u32 AudAoGetMatrixOutPortBuf(u32 outPort, i16 **ptr, u32 samples);
u32 AudAoGetMatrixOutDataMapSize(void);
i16 *AudAoGetMatrixOutDataPtr(u32 output);
u32 AudAoSetMatrixOutData(u32 output, const void *data, u32 bytes);
u32 AudSetMatrixMap(const AudAoMatrixCfg *config);
u32 AudAoInitMatrixMap(void *handle, void *mapList, u32 count);
u32 AudsNeedMixData(void);
/* Held around the frame step's noise suppression, AGC and VE calls and
 * their deletion: a control call from another thread on g_aoInfo's ANS, AGC
 * or VE handle takes it too, and reads the handle under it. */
void AudsAoAlgoLock(void);
void AudsAoAlgoUnlock(void);
u32 AudsGetPcIsRecording(void);
const AudAoAiInputCfg *AudAoMatrixInputConfig(u32 *rowsOut);
const AudAoDecOutCfg *AudAoMatrixDecOutConfig(u32 *rowsOut);
void AudAoReturnInportData(u32 port, u32 mode, void *data, u32 samples, void *node);
u32 AudAoProInPortMonoData(void *handle, u32 inPort, u32 queue);
u32 AudAoProInPortStereoData(void *handle, u32 inPortL, u32 inPortR, u32 queue);
u32 AudAoProTrebleData(void *handle, u32 inPortL, u32 inPortC, u32 inPortR, u32 queue);
u32 AudAoProRefTrebleData(void *handle, u32 inPortL, u32 inPortC, u32 inPortR, u32 queue);
void AudAddStereoData(i16 *left, i16 *right, u32 samples);

/* =================== auds_aotask_frame (frame cycle, device output) =================== */
void AudProAoData(const AudioMsg *msg);
void AudAoPostProc(AudAoOutData *aoOutData);
void AoFillDataToQue(void);
u32 AudAoFillData(u32 dstQueue, const i16 *data, u32 pool);
u32 AudAoGetQueData(u32 output, AudAoDataReq *request, u32 minNodes);
u32 AudOutPutSrcProcess(u32 output, const i16 *in, i16 **out, u32 *samples, const AudAoDataReq *request);
void AudResetAoDevSrcInfo(u32 output);
u32 AudAoGetQueNode(u32 queue);
u32 AudsAoGetUltraSoundEnable(void);
void AudAoUltraNextChunk(void);
void AudAoCapOutData(const AudAoOutData *aoOutData);

/* =================== auds_aotask_ref (reference and HAL-out callbacks) =================== */
u32 AudAoProRefData(void);
u32 AudAoGetMainOutQueData(u32 queue, void *buffer, u32 bytes);
void AudAoProLocalRefData(u32 chnNum, i16 *const frames[3], AudAoRefAcc *acc, u32 queue);
void AudAoRefDataToAndroid(const i16 *left);
void AudAoRefFullWatch(void);
u32 AudSetDirectEqCurve(const void *curve);
u32 AudSetAoInfo(u32 type, const u32 *value);
u32 AudSetNeedPlayDev(u32 value);
u32 AudSetUsbSpkCardId(u32 cardId);
u32 AudAoInitFarrowFilter(void);
u32 AudAoFarrowFilter(AudAoFarrowReq *request, u32 path, u32 *outCount);
void *AudAoFreqSplitCreate(const AudAoSplitInit *tables, u32 order);
u32 AudFreqSplitApply(void *inst, const i16 *in, i16 *low, i16 *high, u32 n);
void AudAoDeleteFreqSplit(void *inst);
u32 AudAoSendDataToMasterCpu(const AudAoOutData *outPtrs);
void AudProcMicSendData(void *slotBuf);
void AudsHalAoLog(u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
void AudOutputPortEventNotification(u32 portType, u32 kind, u32 value);
void AudOutputPortInsertEventPro(u32 portType, u32 insert);
void AudOutputPortRateChangePro(u32 portType, u32 rate, u32 channels);
void AudsSetPortSupportList(void);
void AudAoVirtualIOStream(u32 kind, const void *data, u32 channels, u32 samples);
void AudAoSendDataToOps(const void *data, u32 samples, u32 channels);

/* =================== auds_aotask_chain (processing chain) =================== */
u32 AudsAoAnsInit(void);
void AudsAoAnsDel(void);
void AudsAoAnsProc(i16 *left, i16 *right, u32 n);
u32 AudsAoAnsSetPara(void);
u32 AudsAoSetCreateParam(void *bufB, void *bufA, u32 lenA, u32 lenB, u32 mode);
void AudsAoAnsDataIn(const i16 *left, const i16 *right, u32 n);
void AudsAoAnsDataOut(i16 *left, i16 *right, u32 n);
u32 AudsAudAoInitEQ(void);
void AudAoInitEQFree(AudAoInfo *eqBlock);
void AudsAoEqProcess(i16 *left, i16 *right, u32 n);
u32 EQ_GainCtrolAdapt(void *eq, u32 bands, const float *gains, i32 count);
u32 AudsAoInitVe(void);
void AudsAoVeProcess(i16 *left, i16 *right, u32 n);
u32 AudsAoInitAgc(void);
void AudsAoAgcDel(void);
void AudsAoAgcProc(i16 *data, u32 bytes, u32 n);
u32 AudInitTTS(void);
void AudDelTTS(void);
void AudAoFillTestData(i16 *left, i16 *right, u32 n);
void AudAoSetSf(i32 milli);
float AudAoGetSf(void);
void AudAoFreqShift(i16 *left, i16 *right);
void AudAoMainOutSilenceProcess(AudAoOutData *aoOutData, u32 n);
void AudAoCleanAoData(void);
void AudsAOVolValueProcess(u32 output, u32 level, i32 dbu);
u32 AudAoGetMainOutVol(u32 output);
i32 AudAoGetMainOutVolDbu(u32 output);
void *AudAoGetOutEquipVol(void);

/* =================== auds_aotask_gain (output gains and switches) =================== */
void AudAoSetAudioOutSwitch(const AudioMsg *msg);
void AudAoSetLocalSpkQuiet(const AudioMsg *msg);
void AudAoSetAudioOutGain(const AudioMsg *msg);
void AudAoSetOutputHeighten(const AudioMsg *msg);
void AudAoSetAudioUvacOutGain(const AudioMsg *msg);
u32 AudAoSetOutPortGain(u32 output, float gainDb);
u32 AudAoSetOutPortMute(u32 output, u32 quiet);
u32 AudAoSetOutputQuiet(u32 output, u32 quiet);
void AudsAoSetMainOutPortGain(u32 level);

/* =================== auds_aotask_map (maps, loop, data messages) =================== */
u32 AudAoReConfigMainOut(void);
void AudAoSetLineInToMainOut(const AudioMsg *msg);
u32 AudAoMuteMatrixOutport(u32 output, const u32 *inPorts, u32 count);
u32 AudAoSetMapByInPortID(u32 inputEquip, u32 outputEquip, u32 enable);
void AudAoSetAudioMap(const AudioMsg *msg);
void AudAoProcAioMap(const AudioMsg *msg);
u32 AudAoMatrixInportMapCtrl(u32 output, const u32 *inPorts, u32 count, u32 enable);
void AudAoProLoopMsg(const AudioMsg *msg);
u32 AudAoSetLoopMatrix(u32 setLoop);
void AudSetInstallAtion(const AudioMsg *msg);
void AudAoSetAnsLowFreqGain(float gain);
void AudAoProUacOutCfg(u32 rateIndex, u32 channels);
void AudAoProUacOutInsert(u32 insert);
void AudAoRcvOutDataMsg(const AudioMsg *msg);
void AudAoRcvSoftDataMsg(const AudioMsg *msg);
void AudAoResetRCVWritePos(void);

/* =================== auds_aotask_ctrl (control dispatch, life cycle) =================== */
void AudAoProCtrlMsg(const AudioMsg *msg);
void AudAoProDECTaskMsg(const AudioMsg *msg);
void AudAoProAoTaskMsg(const AudioMsg *msg);
void AudAoProAITaskMsg(const AudioMsg *msg);
void AudsAOSetSampleRateAndFrameLen(const AudioMsg *msg);
void AudAoProTerminalType(const AudioMsg *msg);
void AudAOProQuitMsg(const AudioMsg *msg);
void AudAoSetTermShutDown(const AudioMsg *msg);
void AudAOProCpuInfo(const AudioMsg *msg);
void AudAOProcTerminalSleepMsg(const AudioMsg *msg);

/* =================== auds_aotask_dev (output devices and routing) =================== */
void AudAoSelectMainPlayDevMode(const AudioMsg *msg);
void AudAoSetOutPutMode(const AudioMsg *msg);
void AudAoSetLineOutMode(const AudioMsg *msg);
void AudAoProLineOutInsert(const AudioMsg *msg);
void AudAoProLineInMode(const AudioMsg *msg);
void AudAoSetLineType(const AudioMsg *msg);
void AudAoSetAdaptScoSample(const AudioMsg *msg);
void AudAOProcResetI2sMsg(const AudioMsg *msg);
void AudAoSetSpeakerVolumn(const AudioMsg *msg);
void AudAoSetSpeakerMute(const AudioMsg *msg);
void AudAoSetEnumOutPutDev(const AudioMsg *msg);
void AudAOReportSysDevInfo(const AudioMsg *msg);
void AudAoProcOutDeviceSwitch(const AudioMsg *msg);
void AudSetDevStreamAoConnect(const AudioMsg *msg);
void AudSetDevStreamAoDisconnect(const AudioMsg *msg);
void AudAOProcMonitEventMsg(const AudioMsg *msg);
void AudAoRcvUacOutStreamState(const AudioMsg *msg);
void AudAOProcEnableUvacMsg(const AudioMsg *msg);
void AudAOProcOpsPlugStatus(const AudioMsg *msg);
void AudAOProcAndroidRecordMsg(const AudioMsg *msg);
void AudAoProcEnforceSPK(const AudioMsg *msg);
u32 AudAoSetOutPutModeToHal(u32 type);
u32 AudAoSetLineOutModeToHal(u32 mode);
void AudmCtrlProOutpuModeEvent(u32 type);
void AudAoSendCfgToAudioServer(u32 msgId, u32 value);
u32 AudAoResetOutputList(void);
void AudsAoCmdMonitEvent(const void *info);
u32 AudProcDevStreamAoConnect(u32 inDevice, u32 outDevice, u32 connect);

/* =================== auds_aotask_effect (effect, delay, gain, prompt) =================== */
void AudAoSetWorkMode(const AudioMsg *msg);
void AudAoEQSet(const AudioMsg *msg);
void AudAoSetEffectSpk(const AudioMsg *msg);
void AudAoSetEffMicType(const AudioMsg *msg);
void AudAoSetSpkEffectMode(const AudioMsg *msg);
void AudAoSetSrEnable(const AudioMsg *msg);
void AudAoSetDriveVQE(const AudioMsg *msg);
void AudAoSetVASync(const AudioMsg *msg);
void AudAoSetAjbEnable(const AudioMsg *msg);
void AudAoProcEncVaSync(const AudioMsg *msg);
void AudAoProDelDecSite(u32 site);
void AudAoSetEncodStatus(const AudioMsg *msg);
void AudAoProcMAECDeltaT(const AudioMsg *msg);
void AudAoSetIncreasingSeqEnable(const AudioMsg *msg);
void AudAoSetGainLevelStep(const AudioMsg *msg);
void AudAoSetGainLevelStepBelowZero(const AudioMsg *msg);
void AudAoSetSpkSplitMode(const AudioMsg *msg);
void AudAoSetSpkVolumeScale(const AudioMsg *msg);
void AudAoSetCompoundGain(const AudioMsg *msg);
void AudAoPlayCompound(const AudioMsg *msg);
void AudAoSetWaterMarkEnable(const AudioMsg *msg);
void AudAoSetWaterMarkInfo(const AudioMsg *msg);
void AudAoSetConfStatus(const AudioMsg *msg);
void AudAoSetDoviCastStatus(const AudioMsg *msg);
void AudAoSetWireDoviStatus(const AudioMsg *msg);
void AudAoProLowFreqModeMsg(const AudioMsg *msg);
void AudAoSetUseLowFreqMode(void);
NUVI_API void AudProTTSData(const AudioMsg *msg);
NUVI_API void AudProTTSSwitch(const AudioMsg *msg);

NUVI_EXTERN_C_END

#endif /* AUDS_AOTASK_INFO_H */
