/*
 * Weak defaults of the chain, gain, map, control, device and effect calls
 * of the playback task, for the modules not in the build yet: each does
 * nothing and reports success. A module's own definitions replace them;
 * its rows go from here when it lands.
 */
#include "auds_aotask_info.h"

// Supplies link-time fallbacks, so the playback task can call its modules while some of them are
// absent. Each body ignores its arguments and touches no state, so the order of calls between them
// does not matter and a getter never reflects what a setter was given. Sample buffers, structures
// and messages come back as they were passed, and ownership stays with the caller. C linkage lets
// the name alone decide which definition wins. A linker does not pull a member out of a static
// archive just to override a weak definition it already has.
#define AUD_AO_WEAK __attribute__((weak))

extern "C" {


/* auds_aotask_chain (processing chain) */
AUD_AO_WEAK u32 AudsAoAnsInit(void)
{
    // Zero here does not mean that an instance exists: no handle in g_aoInfo is set, so code that
    // uses one must still test the handle itself.
    return 0;
}

AUD_AO_WEAK void AudsAoAnsDel(void)
{
}

AUD_AO_WEAK void AudsAoAnsProc(i16 *, i16 *, u32)
{
}

AUD_AO_WEAK u32 AudsAoAnsSetPara(void)
{
    return 0;
}

// The prototype takes the buffers as B then A but the lengths as A then B; equal types mean the
// compiler cannot catch a swap. Neither buffer is written here.
AUD_AO_WEAK u32 AudsAoSetCreateParam(void *, void *, u32, u32, u32)
{
    return 0;
}

AUD_AO_WEAK void AudsAoAnsDataIn(const i16 *, const i16 *, u32)
{
}

// Both channels keep the samples they held on entry, so a frame given to AudsAoAnsDataIn does not
// come back through this call.
AUD_AO_WEAK void AudsAoAnsDataOut(i16 *, i16 *, u32)
{
}

AUD_AO_WEAK u32 AudsAudAoInitEQ(void)
{
    return 0;
}

// Releases nothing and leaves the record untouched; any EQ pointer in it stays as it was.
AUD_AO_WEAK void AudAoInitEQFree(AudAoInfo *)
{
}

AUD_AO_WEAK void AudsAoEqProcess(i16 *, i16 *, u32)
{
}

AUD_AO_WEAK u32 EQ_GainCtrolAdapt(void *, u32, const float *, i32)
{
    return 0;
}

AUD_AO_WEAK u32 AudsAoInitVe(void)
{
    return 0;
}

AUD_AO_WEAK void AudsAoVeProcess(i16 *, i16 *, u32)
{
}

AUD_AO_WEAK u32 AudsAoInitAgc(void)
{
    return 0;
}

AUD_AO_WEAK void AudsAoAgcDel(void)
{
}

// The prototype names the second argument bytes and the third n, a sample count: 480 mono samples
// of i16 would be 960 bytes.
AUD_AO_WEAK void AudsAoAgcProc(i16 *, u32, u32)
{
}

AUD_AO_WEAK u32 AudInitTTS(void)
{
    return 0;
}

AUD_AO_WEAK void AudDelTTS(void)
{
}

AUD_AO_WEAK void AudAoFillTestData(i16 *, i16 *, u32)
{
}

AUD_AO_WEAK void AudAoSetSf(i32)
{
}

AUD_AO_WEAK float AudAoGetSf(void)
{
    // Independent of AudAoSetSf: after AudAoSetSf(1500) this still gives 0.0f, so a caller must
    // not divide by the result.
    return 0.0f;
}

AUD_AO_WEAK void AudAoFreqShift(i16 *, i16 *)
{
}

AUD_AO_WEAK void AudAoMainOutSilenceProcess(AudAoOutData *, u32)
{
}

AUD_AO_WEAK void AudAoCleanAoData(void)
{
}

// The prototype stands in both auds_aotask_info.h and auds_aotask_vol.h, so a change of parameters
// has to be made in both headers and here.
AUD_AO_WEAK void AudsAOVolValueProcess(u32, u32, i32)
{
}

AUD_AO_WEAK u32 AudAoGetMainOutVol(u32)
{
    // Zero is also the documented answer for an output above 77, so the value alone does not tell
    // a silent output from a refused one.
    return 0;
}

AUD_AO_WEAK i32 AudAoGetMainOutVolDbu(u32)
{
    return 0;
}

AUD_AO_WEAK void * AudAoGetOutEquipVol(void)
{
    // No statistics area exists behind this fallback, so a caller has to test for null before it
    // reads any of the 26752 bytes.
    return nullptr;
}


/* auds_aotask_gain (output gains and switches) */
AUD_AO_WEAK void AudAoSetAudioOutSwitch(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetLocalSpkQuiet(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetAudioOutGain(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetOutputHeighten(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetAudioUvacOutGain(const AudioMsg *)
{
}

AUD_AO_WEAK u32 AudAoSetOutPortGain(u32, float)
{
    // Returned for any output number, even 78 and above: the fallback makes no range check, so
    // zero does not prove that the port exists.
    return 0;
}

AUD_AO_WEAK u32 AudAoSetOutPortMute(u32, u32)
{
    return 0;
}

AUD_AO_WEAK u32 AudAoSetOutputQuiet(u32, u32)
{
    return 0;
}

AUD_AO_WEAK void AudsAoSetMainOutPortGain(u32)
{
}


/* auds_aotask_map (maps, loop, data messages) */
AUD_AO_WEAK u32 AudAoReConfigMainOut(void)
{
    return 0;
}

AUD_AO_WEAK void AudAoSetLineInToMainOut(const AudioMsg *)
{
}

// The port list is never dereferenced, so a null list or a zero count gives the same result as a
// filled one.
AUD_AO_WEAK u32 AudAoMuteMatrixOutport(u32, const u32 *, u32)
{
    return 0;
}

// Takes the input first and the output second, while AudAoMatrixInportMapCtrl takes the output
// first. All are plain u32 values, so a swapped pair compiles without complaint.
AUD_AO_WEAK u32 AudAoSetMapByInPortID(u32, u32, u32)
{
    return 0;
}

AUD_AO_WEAK void AudAoSetAudioMap(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoProcAioMap(const AudioMsg *)
{
}

AUD_AO_WEAK u32 AudAoMatrixInportMapCtrl(u32, const u32 *, u32, u32)
{
    return 0;
}

AUD_AO_WEAK void AudAoProLoopMsg(const AudioMsg *)
{
}

AUD_AO_WEAK u32 AudAoSetLoopMatrix(u32)
{
    return 0;
}

AUD_AO_WEAK void AudSetInstallAtion(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetAnsLowFreqGain(float)
{
}

AUD_AO_WEAK void AudAoProUacOutCfg(u32, u32)
{
}

AUD_AO_WEAK void AudAoProUacOutInsert(u32)
{
}

// The prototype stands in auds_aotask_vol.h beside the level getters; a change of the parameter
// has to be made there too.
AUD_AO_WEAK void AudAoSetCompoundPlayStatus(u32)
{
}

AUD_AO_WEAK void AudAoRcvOutDataMsg(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoRcvSoftDataMsg(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoResetRCVWritePos(void)
{
}


/* auds_aotask_ctrl (control dispatch, life cycle) */
AUD_AO_WEAK void AudAoProCtrlMsg(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoProDECTaskMsg(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoProAoTaskMsg(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoProAITaskMsg(const AudioMsg *)
{
}

AUD_AO_WEAK void AudsAOSetSampleRateAndFrameLen(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoProTerminalType(const AudioMsg *)
{
}

// Sets no stop flag and sends no answer, so the message alone does not end the task through this
// body.
AUD_AO_WEAK void AudAOProQuitMsg(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetTermShutDown(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAOProCpuInfo(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAOProcTerminalSleepMsg(const AudioMsg *)
{
}



/* auds_aotask_dev (output devices and routing) */
AUD_AO_WEAK void AudAoSelectMainPlayDevMode(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetOutPutMode(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetLineOutMode(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoProLineOutInsert(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoProLineInMode(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetLineType(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetAdaptScoSample(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAOProcResetI2sMsg(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetSpeakerVolumn(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetSpeakerMute(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetEnumOutPutDev(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAOReportSysDevInfo(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoProcOutDeviceSwitch(const AudioMsg *)
{
}

AUD_AO_WEAK void AudSetDevStreamAoConnect(const AudioMsg *)
{
}

AUD_AO_WEAK void AudSetDevStreamAoDisconnect(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAOProcMonitEventMsg(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoRcvUacOutStreamState(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAOProcEnableUvacMsg(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAOProcOpsPlugStatus(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAOProcAndroidRecordMsg(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoProcEnforceSPK(const AudioMsg *)
{
}

AUD_AO_WEAK u32 AudAoSetOutPutModeToHal(u32)
{
    // Nothing is passed to the HAL here, so zero says only that the call returned, not that the
    // device changed its mode.
    return 0;
}

AUD_AO_WEAK u32 AudAoSetLineOutModeToHal(u32)
{
    return 0;
}

AUD_AO_WEAK void AudmCtrlProOutpuModeEvent(u32)
{
}

AUD_AO_WEAK void AudAoSendCfgToAudioServer(u32, u32)
{
}

AUD_AO_WEAK u32 AudAoResetOutputList(void)
{
    // The output table is not touched: bUsed and bEnable in g_AoOutPutInfo keep their values
    // across this call.
    return 0;
}

AUD_AO_WEAK void AudsAoCmdMonitEvent(const void *)
{
}

AUD_AO_WEAK u32 AudProcDevStreamAoConnect(u32, u32, u32)
{
    // Connect and disconnect requests get the same zero, and no device pair is remembered between
    // them.
    return 0;
}


/* auds_aotask_effect (effect, delay, gain, prompt) */
AUD_AO_WEAK void AudAoSetWorkMode(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoEQSet(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetEffectSpk(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetEffMicType(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetSpkEffectMode(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetSrEnable(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetDriveVQE(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetVASync(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetAjbEnable(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoProcEncVaSync(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoProDelDecSite(u32)
{
}

AUD_AO_WEAK void AudAoSetEncodStatus(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoProcMAECDeltaT(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetIncreasingSeqEnable(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetGainLevelStep(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetGainLevelStepBelowZero(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetSpkSplitMode(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetSpkVolumeScale(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetCompoundGain(const AudioMsg *)
{
}

// Starts no tone and makes no call to AudAoSetCompoundPlayStatus, so nobody learns of a start or
// an end from here.
AUD_AO_WEAK void AudAoPlayCompound(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetWaterMarkEnable(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetWaterMarkInfo(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetConfStatus(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetDoviCastStatus(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetWireDoviStatus(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoProLowFreqModeMsg(const AudioMsg *)
{
}

AUD_AO_WEAK void AudAoSetUseLowFreqMode(void)
{
}

// The payload is not consumed, and nothing the message may point to is released here.
AUD_AO_WEAK void AudProTTSData(const AudioMsg *)
{
}

AUD_AO_WEAK void AudProTTSSwitch(const AudioMsg *)
{
}

}  // extern "C"
