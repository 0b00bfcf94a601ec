// The engine's debug command handlers, as the module tables of NAEDebug
// name them: handler(argc, argv, word A, word B), 0 or 0xFFFFFFFF.
#ifndef AUD_DEBUG_CMDS_H
#define AUD_DEBUG_CMDS_H

#include "aud_common.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Every handler is exported under its name, listed in a table or not. */
#define AUD_DEBUG_HANDLER(name) NUVI_API i32 name(u32 argc, char **argv, u32 wordA, u32 wordB)
AUD_DEBUG_HANDLER(AudDbgActivateDevice);
AUD_DEBUG_HANDLER(AudDbgClaerQue);
AUD_DEBUG_HANDLER(AudDbgDisplayMemMonitor);
AUD_DEBUG_HANDLER(AudDbgGetCtrlTaskInfo);
AUD_DEBUG_HANDLER(AudDbgGetEtyQueNodeInfo);
AUD_DEBUG_HANDLER(AudDbgGetMicArraySwitchInfo);
AUD_DEBUG_HANDLER(AudDbgGetQueInfo);
AUD_DEBUG_HANDLER(AudDbgResetIis);
AUD_DEBUG_HANDLER(AudDbgResetMsgRec);
AUD_DEBUG_HANDLER(AudDbgSelectAoMainPlayDevice);
AUD_DEBUG_HANDLER(AudDbgSet3AWorkMode);
AUD_DEBUG_HANDLER(AudDbgSetAioMap);
AUD_DEBUG_HANDLER(AudDbgSetAudioMap);
AUD_DEBUG_HANDLER(AudDbgSetEq);
AUD_DEBUG_HANDLER(AudDbgSetLineInLocalOut);
AUD_DEBUG_HANDLER(AudDbgSetLineOutInsert);
AUD_DEBUG_HANDLER(AudDbgSetMosEnable);
AUD_DEBUG_HANDLER(AudDbgSetSdLocnSwitch);
AUD_DEBUG_HANDLER(AudDbgSetSleep);
AUD_DEBUG_HANDLER(AudDbgSetTrace);
AUD_DEBUG_HANDLER(AudDbgSetUacGainLevel);
AUD_DEBUG_HANDLER(AudDbgSetZeltInsert);
AUD_DEBUG_HANDLER(AudDbgShowAppCallTime);
AUD_DEBUG_HANDLER(AudDbgSwitchDevice);
AUD_DEBUG_HANDLER(AudDbgSwitchFench);
AUD_DEBUG_HANDLER(AudDbgSwitchFenchGrade);
AUD_DEBUG_HANDLER(AudDbgTraceMsgRec);
AUD_DEBUG_HANDLER(AudDbgVer);
AUD_DEBUG_HANDLER(AudmDbgGetCpuCfgTable);
AUD_DEBUG_HANDLER(AudmDbgGetDecCodecCapInfo);
AUD_DEBUG_HANDLER(AudmDbgGetDynLibMgrInfo);
AUD_DEBUG_HANDLER(AudmDbgGetHeartBeatInfo);
AUD_DEBUG_HANDLER(AudmDbgGetSwhInfo);
AUD_DEBUG_HANDLER(AudmDbgGetSysCfgInfo);
AUD_DEBUG_HANDLER(AudmDbgGetXmlCfgInfo);
AUD_DEBUG_HANDLER(AudmDbgGetXmlMaecCfgInfo);
AUD_DEBUG_HANDLER(AudmDbgLogcatPrimaryHalInfo);
AUD_DEBUG_HANDLER(AudmDbgResetAndroidMsgRec);
AUD_DEBUG_HANDLER(AudmDbgResetMsgRec);
AUD_DEBUG_HANDLER(AudmDbgSetTrace);
AUD_DEBUG_HANDLER(AudmDbgTraceAndroidMsgRec);
AUD_DEBUG_HANDLER(AudmDbgTraceMsgRec);
AUD_DEBUG_HANDLER(AudshaiDbgGetHalAIInfo);
AUD_DEBUG_HANDLER(AudshaiDbgGetIISInfo);
AUD_DEBUG_HANDLER(AudshaiDbgGetPcmCallTime);
AUD_DEBUG_HANDLER(AudshaiDbgGetPcmDevInfo);
AUD_DEBUG_HANDLER(AudshaiDbgGetVersion);
AUD_DEBUG_HANDLER(AudshaiDbgShowSlotData);
AUD_DEBUG_HANDLER(AudshaoDbgGetHalAOInfo);
AUD_DEBUG_HANDLER(AudshaoDbgGetPcmCallTime);
AUD_DEBUG_HANDLER(AudshaoDbgGetPcmDevInfo);
AUD_DEBUG_HANDLER(AudshaoDbgGetVersion);
/* Auto-mixer. */
AUD_DEBUG_HANDLER(AudDbgGetAIMixInfo);
AUD_DEBUG_HANDLER(AudDbgGetAIInfo);
AUD_DEBUG_HANDLER(AudDbgGetAMTaskInfo);
AUD_DEBUG_HANDLER(AudDbgGetAIMicarrySwitchInfo);
AUD_DEBUG_HANDLER(AudDbgGetCompoundInfo);
AUD_DEBUG_HANDLER(AudDbgSwitchAoPostProc);
AUD_DEBUG_HANDLER(AudDbgGetDecSrcInfo);
/* Sends the converter pages of one encode site, using area (6072 bytes);
 * 0, 0xFFFFFFFF, or AUD_ENG_ERR_NULL_HANDLE for a missing site record. */
NUVI_API u32 AudDbgEncSiteSelSrcInfo(char *area, u32 site, u32 wordA, u32 wordB);
/* Appends the voice-fence page; 0, or 0xFFFFFFFF without a text. */
NUVI_API u32 AudsGetFenceInfo(AudStrBuff *text);
AUD_DEBUG_HANDLER(AudDbgGetUacOutCfgInfo);
AUD_DEBUG_HANDLER(AudDbgSetDereverbParam);
AUD_DEBUG_HANDLER(AudDbgSetLineInToRemote);
/* Capture. */
AUD_DEBUG_HANDLER(AudDbgGetAIDspCfg);
AUD_DEBUG_HANDLER(AudDbgGetAIInputInfo);
AUD_DEBUG_HANDLER(AudDbgGetAITaskInfo);
AUD_DEBUG_HANDLER(AudDbgGetUacInCfgInfo);
AUD_DEBUG_HANDLER(AudDbgSetInputGain);
AUD_DEBUG_HANDLER(AudDbgSetInputSwitch);
AUD_DEBUG_HANDLER(AudDbgSetLineInMode);
AUD_DEBUG_HANDLER(AudDbgSetLocalMicMute);
AUD_DEBUG_HANDLER(AudDbgSetMicArrSel);
AUD_DEBUG_HANDLER(AudDbgSetVolumeSetDelay);
/* Sound localisation and beamforming. */
AUD_DEBUG_HANDLER(AudDbgGetBarSpkCheckParam);
AUD_DEBUG_HANDLER(AudDbgGetBeamformInfo);
AUD_DEBUG_HANDLER(AudDbgGetSdLocnAngle);
AUD_DEBUG_HANDLER(AudDbgGetSdLocnProInfo);
AUD_DEBUG_HANDLER(AudDbgGetSdlocnStatus);
AUD_DEBUG_HANDLER(AudDbgSetBFQMF);
AUD_DEBUG_HANDLER(AudDbgSwitchBF);
/* Playback, its processing and the voice-quality report. */
AUD_DEBUG_HANDLER(AudDbgGetAOTaskInfo);
AUD_DEBUG_HANDLER(AudDbgGetAOMatrixInfo);
AUD_DEBUG_HANDLER(AudDbgGetAOMatrixInPortInfo);
AUD_DEBUG_HANDLER(AudDbgGetAOMatrixMapInfo);
AUD_DEBUG_HANDLER(AudDbgGetAOMatrixOutPortInfo);
AUD_DEBUG_HANDLER(AudDbgGetMosInfo);
AUD_DEBUG_HANDLER(AudDbgPlayCompound);
AUD_DEBUG_HANDLER(AudDbgSetAEQGain);
AUD_DEBUG_HANDLER(AudDbgSetAOAgcGain);
AUD_DEBUG_HANDLER(AudDbgSetAOAnsGain);
AUD_DEBUG_HANDLER(AudDbgSetCompoundGain);
AUD_DEBUG_HANDLER(AudDbgSetDRCFluctuation);
AUD_DEBUG_HANDLER(AudDbgSetDRCMaxLevel);
AUD_DEBUG_HANDLER(AudDbgSetDRCTragetLevel);
AUD_DEBUG_HANDLER(AudDbgSetEffSpk);
AUD_DEBUG_HANDLER(AudDbgSetLocalSpkQuiet);
AUD_DEBUG_HANDLER(AudDbgSetOutputGain);
AUD_DEBUG_HANDLER(AudDbgSetOutputSwitch);
AUD_DEBUG_HANDLER(AudDbgSetVBBoost);
AUD_DEBUG_HANDLER(AudDbgSetWaterMarkDelta);
AUD_DEBUG_HANDLER(AudDbgSetVBSpkHpFilter);
AUD_DEBUG_HANDLER(AudDbgSetVBLpFilter);
AUD_DEBUG_HANDLER(AudDbgSetVBHlpFilter);
AUD_DEBUG_HANDLER(AudDbgSetVBDcFilter);
AUD_DEBUG_HANDLER(AudDbgShowFilterInfo);
AUD_DEBUG_HANDLER(AudDbgSetAEQDirectGain);
AUD_DEBUG_HANDLER(AudDbgSetAnsEqDirectGain);
AUD_DEBUG_HANDLER(AudDbgSetAMAgcParam);
AUD_DEBUG_HANDLER(AudDbgSetLowFreqMode);
AUD_DEBUG_HANDLER(AudDbgPostRefNode);
/* The virtual-bass filter the four filter commands apply: element 0 the
 * order (1..3), then up to three sections of six coefficients. */
#define AUD_DBG_FILTER_FLOATS 19u
NUVI_API extern float g_afFilterInfo[AUD_DBG_FILTER_FLOATS];
/* Encode sites. */
AUD_DEBUG_HANDLER(AudDbgCtrlFec);
AUD_DEBUG_HANDLER(AudDbgGetEncSite);
AUD_DEBUG_HANDLER(AudDbgGetEncZoveveInfo);
AUD_DEBUG_HANDLER(AudDbgGetFecStatus);
AUD_DEBUG_HANDLER(AudDbgHoldEnc);
AUD_DEBUG_HANDLER(AudDbgSendDtmf);
AUD_DEBUG_HANDLER(AudDbgSetEncRemoteZovEVEEnable);
AUD_DEBUG_HANDLER(AudDbgSetEncSendMask);
AUD_DEBUG_HANDLER(AudDbgSetEncSeq);
AUD_DEBUG_HANDLER(AudDbgSetEncTS);
AUD_DEBUG_HANDLER(AudDbgSetFec);
AUD_DEBUG_HANDLER(AudDbgSetG7221CCodeMode);
AUD_DEBUG_HANDLER(AudDbgSetLocalLoopOpusBitRate);
AUD_DEBUG_HANDLER(AudDbgSetOpusMaxBitrate);
AUD_DEBUG_HANDLER(AudDbgSetOpusParam);
AUD_DEBUG_HANDLER(AudDbgSetZovEVELogOn);
AUD_DEBUG_HANDLER(AudDbgStartLocalLoop);
AUD_DEBUG_HANDLER(AudDbgSwitchFec);
AUD_DEBUG_HANDLER(AudDbgSetZoveveDelay);
/* Decode sites. */
AUD_DEBUG_HANDLER(AudDbgGetAjbInfo);
AUD_DEBUG_HANDLER(AudDbgGetAjbRunParams);
AUD_DEBUG_HANDLER(AudDbgGetCodecStreamInOutCfg);
AUD_DEBUG_HANDLER(AudDbgGetDecSite);
AUD_DEBUG_HANDLER(AudDbgGetDecZovEVEInfo);
AUD_DEBUG_HANDLER(AudDbgGetJittInfo);
AUD_DEBUG_HANDLER(AudDbgSetAJBOutOfOrderThreshold);
AUD_DEBUG_HANDLER(AudDbgSetDecRemoteZovEVEEnable);
AUD_DEBUG_HANDLER(AudDbgSetAVSync);
AUD_DEBUG_HANDLER(AudDbgSetJittNum);
AUD_DEBUG_HANDLER(AudDbgSetPLCTest);
AUD_DEBUG_HANDLER(AudDbgSetRtpRcvInfo);
AUD_DEBUG_HANDLER(AudDbgShowRtpRcvInfo);
AUD_DEBUG_HANDLER(AudDbgSwitchAjb);
AUD_DEBUG_HANDLER(AudDbgUseFecOldVersion);
/* Microphone-array link. */
AUD_DEBUG_HANDLER(AudMicDbgSetTrace);
AUD_DEBUG_HANDLER(AudDbgCheckUpChannel);
/* Sets the trace switch of the level named exactly "err", "warn" or "info"
 * to value and sends "SetTrace: <level> succeed." from text (6144 bytes);
 * 0. Any other name sends the invalid-level text; 0xFFFFFFFF. */
NUVI_API u32 AudMicDbgFillSetTraceInfo(char *text, const char *level, u32 value, u32 wordA, u32 wordB);
AUD_DEBUG_HANDLER(AudDbgGetTermAdapt);
AUD_DEBUG_HANDLER(AudDbgSetSyncFrameCnt);
AUD_DEBUG_HANDLER(AudMicDbgGetChnnlCmdLog);
AUD_DEBUG_HANDLER(AudMicDbgGetCtrlStrm);
AUD_DEBUG_HANDLER(AudMicDbgGetAckCtrl);
AUD_DEBUG_HANDLER(AudMicDbgGetDbgInfo);
AUD_DEBUG_HANDLER(AudMicDbgGetMicStatus);
AUD_DEBUG_HANDLER(AudMicDbgSetSleep);
AUD_DEBUG_HANDLER(AudMicDbgGetApiCmdLog);
AUD_DEBUG_HANDLER(AudMicDbgGetTrsCmdLog);
AUD_DEBUG_HANDLER(AudMicDbgSetCtrlStrm);
AUD_DEBUG_HANDLER(AudMicDbgGetMicLedRec);
AUD_DEBUG_HANDLER(AudDbgGetSyncCmdBufInfo);
AUD_DEBUG_HANDLER(AudMicDbgShowRcvData);
/* The receive capture's dumps: every int slot (a piece each), or the byte
 * slot and the selected int slot; perLine words to a line. 0 or 0xFFFFFFFF. */
NUVI_API u32 AudMicDbgFillRcvData1(u32 perLine, u32 wordA, u32 wordB);
NUVI_API u32 AudMicDbgFillRcvData2(u32 perLine, u32 wordA, u32 wordB);
/* Microphone-array test frames and the key test. */
AUD_DEBUG_HANDLER(AudMicDbgGetCapSendData);
AUD_DEBUG_HANDLER(AudMicDbgTestFlash);
AUD_DEBUG_HANDLER(AudMicDbgTestLed);
AUD_DEBUG_HANDLER(AudMicDbgTestReg);
AUD_DEBUG_HANDLER(AudMicDbgTestSendLed);
/* The posts behind them: FEC control of an encode or decode site, the
 * local codec loop (loop type 2 start, 0 none) and its Opus bit rate. */
NUVI_API u32 AudDbgEncSiteCtrlFec(u32 enable, u32 site, u32 makeMode);
NUVI_API u32 AudDbgDecSiteCtrlFec(u32 enable, u32 site);
NUVI_API u32 AudDbgSetLocalLoop(u32 protocol, u32 channels, u32 loopType);
NUVI_API u32 AudDbgSetLocLpOpusBitrate(u32 bitRate);
/* The FEC tables of the encode and decode sites into a 6072-byte area:
 * 0, or 0xFFFFFFFF with the failure's text in the area. */
NUVI_API u32 AudDbgEncSiteFecStus(char *area);
NUVI_API u32 AudDbgDecSiteFecStus(char *area);
/* The local loop's usage text into a 6072-byte area. */
NUVI_API void AudDbgStarLocalLoopProtocolPrint(char *area);
/* The pages' name tables: rows of 64 characters, the last for any value
 * beyond the named rows. */
#define AUD_DBG_NAME_ROW 64u
extern const char g_acWorkModeStr[4][AUD_DBG_NAME_ROW];
extern const char g_acEffectMicTypeStr[3][AUD_DBG_NAME_ROW];
extern const char g_acAIInputDev[6][AUD_DBG_NAME_ROW];
extern const char g_acSampleStr[9][AUD_DBG_NAME_ROW];
extern const char g_acEffSpkStr[4][AUD_DBG_NAME_ROW];
extern const char g_acLoopStr[5][AUD_DBG_NAME_ROW];
/* 0 when argc is expected, else "invalid param" sent and 0xFFFFFFFF. */
NUVI_API u32 AudsCheckArgsRet(i32 argc, i32 expected, u32 wordA, u32 wordB);

/* The HAL library's debug function of that name; 0xFFFFFFFF when the
 * library or the function is missing. */
u32 AudshaiDbgCall(const char *name, u32 argc, char **argv, u32 wordA, u32 wordB);
u32 AudshaoDbgCall(const char *name, u32 argc, char **argv, u32 wordA, u32 wordB);
/* The working part of the slave SetTrace, its answer in text (6072 bytes). */
u32 AudSetTraceOn(u32 argc, char **argv, u32 wordA, u32 wordB, char *text);
/* Appends one algorithm module's version lines to the version page. */
void AudDbgAmmendVerInfo(const char *module, char *page, u32 wordA, u32 wordB);
/* The sub-devices of every input (output) device, four to a line. */
void AudsPrintSubDevInCaps(AudStrBuff *buffer);
void AudsPrintSubDevOutCaps(AudStrBuff *buffer);
/* The memory monitor's output: debug output of the latest MemMonitor. */
void AudsDebugMemDisplayContent(const char *text, u32 length);

NUVI_EXTERN_C_END

#endif /* AUD_DEBUG_CMDS_H */
