/*
 * NAEDebug: runs one named command of one of the engine's debug modules and
 * hands its text to the caller's output callback. The module list has eight
 * slots; the rows of each module name their handlers, which the debug
 * command units define. One request runs at a time, and its callback is
 * held for the requesting thread only: text sent from any other thread, or
 * after the request, is dropped and never reaches another request.
 *
 * The message-driven path runs a command of a record carried by an engine
 * message; no engine task is created with it.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "nae_internal.h"

// The rows of each module, in table order: command name, handler.
#define NAE_DBG_INPUT_CMDS(X) \
    X(GetVersion, AudshaiDbgGetVersion) \
    X(GetHalAIInfo, AudshaiDbgGetHalAIInfo) \
    X(GetIISInfo, AudshaiDbgGetIISInfo) \
    X(GetPcmDevInfo, AudshaiDbgGetPcmDevInfo) \
    X(GetPcmCallTime, AudshaiDbgGetPcmCallTime)
#define NAE_DBG_OUTPUT_CMDS(X) \
    X(GetVersion, AudshaoDbgGetVersion) \
    X(GetHalAOInfo, AudshaoDbgGetHalAOInfo) \
    X(GetPcmDevInfo, AudshaoDbgGetPcmDevInfo) \
    X(GetPcmCallTime, AudshaoDbgGetPcmCallTime)
#define NAE_DBG_MASTER_CMDS(X) \
    X(GetCpuCfgTable, AudmDbgGetCpuCfgTable) \
    X(GetHeartBeatInfo, AudmDbgGetHeartBeatInfo) \
    X(GetSysCfgInfo, AudmDbgGetSysCfgInfo) \
    X(GetXmlCfgInfo, AudmDbgGetXmlCfgInfo) \
    X(TraceMsgRec, AudmDbgTraceMsgRec) \
    X(ResetMsgRec, AudmDbgResetMsgRec) \
    X(SetTrace, AudmDbgSetTrace) \
    X(GetDecCodecCapInfo, AudmDbgGetDecCodecCapInfo) \
    X(GetSwhInfo, AudmDbgGetSwhInfo) \
    X(GetDynLibMgrInfo, AudmDbgGetDynLibMgrInfo) \
    X(TraceAndroidMsgRec, AudmDbgTraceAndroidMsgRec) \
    X(ResetAndroidMsgRec, AudmDbgResetAndroidMsgRec) \
    X(LogcatPrimaryHalInfo, AudmDbgLogcatPrimaryHalInfo)
#define NAE_DBG_SLAVE_CMDS(X) \
    X(GetCtrlTaskInfo, AudDbgGetCtrlTaskInfo) \
    X(SetLineOutInsert, AudDbgSetLineOutInsert) \
    X(GetQueInfo, AudDbgGetQueInfo) \
    X(GetEtyQueNodeInfo, AudDbgGetEtyQueNodeInfo) \
    X(ClearQue, AudDbgClaerQue) \
    X(SetLocalSpkQuiet, AudDbgSetLocalSpkQuiet) \
    X(SetOutputGain, AudDbgSetOutputGain) \
    X(SetOutputSwitch, AudDbgSetOutputSwitch) \
    X(GetAOTaskInfo, AudDbgGetAOTaskInfo) \
    X(GetAOMatrixInfo, AudDbgGetAOMatrixInfo) \
    X(GetAOMatrixInPortInfo, AudDbgGetAOMatrixInPortInfo) \
    X(GetAOMatrixOutPortInfo, AudDbgGetAOMatrixOutPortInfo) \
    X(GetAOMatrixMapInfo, AudDbgGetAOMatrixMapInfo) \
    X(SwitchAoPostProc, AudDbgSwitchAoPostProc) \
    X(SetAOAnsGain, AudDbgSetAOAnsGain) \
    X(SetAOAgcGain, AudDbgSetAOAgcGain) \
    X(ResetMsgRec, AudDbgResetMsgRec) \
    X(TraceMsgRec, AudDbgTraceMsgRec) \
    X(SetAEC, AudDbgSetAEC) \
    X(SetDereverbParam, AudDbgSetDereverbParam) \
    X(SetAGC, AudDbgSetAGC) \
    X(GetMaecStatus, AudDbgGetMaecStatus) \
    X(GetMaecInfo, AudDbgGetMaecInfo) \
    X(ResetMaec, AudDbgResetMaec) \
    X(SetAnsExpectNoise, AudDbgSetAnsExpectNoiseLevel) \
    X(SetMaecAnsMinGain, AudDbgSetMaecAnsMinGain) \
    X(SetNoiseMode, AudDbgSetNoiseMode) \
    X(SwitchMaec, AudDbgSwitchMaec) \
    X(SetLocalMicMute, AudDbgSetLocalMicMute) \
    X(GetAIDspCfg, AudDbgGetAIDspCfg) \
    X(SetInputSwitch, AudDbgSetInputSwitch) \
    X(SetInputGain, AudDbgSetInputGain) \
    X(GetAITaskInfo, AudDbgGetAITaskInfo) \
    X(GetAIInputInfo, AudDbgGetAIInputInfo) \
    X(GetSdSourceProInfo, AudDbgGetSdLocnProInfo) \
    X(GetSdLocnAngle, AudDbgGetSdLocnAngle) \
    X(GetSdSourceStatus, AudDbgGetSdlocnStatus) \
    X(SetLineInToRemote, AudDbgSetLineInToRemote) \
    X(SetLineInLocalOut, AudDbgSetLineInLocalOut) \
    X(GetAMTaskInfo, AudDbgGetAMTaskInfo) \
    X(GetAIInfo, AudDbgGetAIInfo) \
    X(GetAIMixInfo, AudDbgGetAIMixInfo) \
    X(SetAudioMap, AudDbgSetAudioMap) \
    X(SetAioMap, AudDbgSetAioMap) \
    X(GetEncSite, AudDbgGetEncSite) \
    X(GetDecSite, AudDbgGetDecSite) \
    X(GetFecStatus, AudDbgGetFecStatus) \
    X(SetEncSendMask, AudDbgSetEncSendMask) \
    X(StartLocalLoop, AudDbgStartLocalLoop) \
    X(SetTrace, AudDbgSetTrace) \
    X(GetJittInfo, AudDbgGetJittInfo) \
    X(SetRtpRcvInfo, AudDbgSetRtpRcvInfo) \
    X(SetAVSync, AudDbgSetAVSync) \
    X(GetMicArraySwitchInfo, AudDbgGetMicArraySwitchInfo) \
    X(ver, AudDbgVer) \
    X(SetSleep, AudDbgSetSleep) \
    X(SetSdLocnSwitch, AudDbgSetSdLocnSwitch) \
    X(GetAjbInfo, AudDbgGetAjbInfo) \
    X(GetSoundWaveInfo, AudDbgGetBeamformInfo) \
    X(SetLineInMode, AudDbgSetLineInMode) \
    X(SwitchBF, AudDbgSwitchBF) \
    X(GetEncZovEVEInfo, AudDbgGetEncZoveveInfo) \
    X(GetDecZovEVEInfo, AudDbgGetDecZovEVEInfo) \
    X(GetAIMicarraySwitchInfo, AudDbgGetAIMicarrySwitchInfo) \
    X(SetUacGainLevel, AudDbgSetUacGainLevel) \
    X(GetUacInCfgInfo, AudDbgGetUacInCfgInfo) \
    X(GetUacOutCfgInfo, AudDbgGetUacOutCfgInfo) \
    X(SetCompoundGain, AudDbgSetCompoundGain) \
    X(PlayCompound, AudDbgPlayCompound) \
    X(GetCompoundInfo, AudDbgGetCompoundInfo) \
    X(SelectMainPlayDevice, AudDbgSelectAoMainPlayDevice) \
    X(SetMaecAnsEnhance, AudDbgSetMaecAnsEnhance) \
    X(ResetIis, AudDbgResetIis) \
    X(ShowAppCallTime, AudDbgShowAppCallTime) \
    X(MemMonitor, AudDbgDisplayMemMonitor) \
    X(GetCodecStreamInOutCfg, AudDbgGetCodecStreamInOutCfg)
#define NAE_DBG_MIC_CMDS(X) \
    X(SetTrace, AudMicDbgSetTrace) \
    X(GetAckCtrl, AudMicDbgGetAckCtrl) \
    X(GetDebugInfo, AudMicDbgGetDbgInfo) \
    X(GetTermAdapt, AudDbgGetTermAdapt) \
    X(GetChnnlCmdLog, AudMicDbgGetChnnlCmdLog) \
    X(GetCtrlStrm, AudMicDbgGetCtrlStrm) \
    X(GetMicStatus, AudMicDbgGetMicStatus) \
    X(CheckUpChannel, AudDbgCheckUpChannel)

// A program that links the engine interface without the debug units (the
// other units' tests) resolves the rows here, each answering as an unknown
// command does. The engine library links a handler for every row, so none
// of these stays in it (its test lists the library's weak names).
#define NAE_DBG_WEAK_FN(fn)                                                                                            \
    extern "C" NUVI_API __attribute__((weak)) i32 fn(u32 argc, char **argv, u32 wordA, u32 wordB)                      \
    {                                                                                                                  \
        (void)argc;                                                                                                    \
        (void)argv;                                                                                                    \
        (void)wordA;                                                                                                   \
        (void)wordB;                                                                                                   \
        AudioDebugSend(0, 0, NAE_DEBUG_NOT_FOUND_TEXT, static_cast<u32>(sizeof(NAE_DEBUG_NOT_FOUND_TEXT) - 1));      \
        return 0;                                                                                                      \
    }
NAE_DBG_WEAK_FN(AudshaiDbgGetVersion)
NAE_DBG_WEAK_FN(AudshaiDbgGetHalAIInfo)
NAE_DBG_WEAK_FN(AudshaiDbgGetIISInfo)
NAE_DBG_WEAK_FN(AudshaiDbgGetPcmDevInfo)
NAE_DBG_WEAK_FN(AudshaiDbgGetPcmCallTime)
NAE_DBG_WEAK_FN(AudshaoDbgGetVersion)
NAE_DBG_WEAK_FN(AudshaoDbgGetHalAOInfo)
NAE_DBG_WEAK_FN(AudshaoDbgGetPcmDevInfo)
NAE_DBG_WEAK_FN(AudshaoDbgGetPcmCallTime)
NAE_DBG_WEAK_FN(AudmDbgGetCpuCfgTable)
NAE_DBG_WEAK_FN(AudmDbgGetHeartBeatInfo)
NAE_DBG_WEAK_FN(AudmDbgGetSysCfgInfo)
NAE_DBG_WEAK_FN(AudmDbgGetXmlCfgInfo)
NAE_DBG_WEAK_FN(AudmDbgTraceMsgRec)
NAE_DBG_WEAK_FN(AudmDbgResetMsgRec)
NAE_DBG_WEAK_FN(AudmDbgSetTrace)
NAE_DBG_WEAK_FN(AudmDbgGetDecCodecCapInfo)
NAE_DBG_WEAK_FN(AudmDbgGetSwhInfo)
NAE_DBG_WEAK_FN(AudmDbgGetDynLibMgrInfo)
NAE_DBG_WEAK_FN(AudmDbgTraceAndroidMsgRec)
NAE_DBG_WEAK_FN(AudmDbgResetAndroidMsgRec)
NAE_DBG_WEAK_FN(AudmDbgLogcatPrimaryHalInfo)
NAE_DBG_WEAK_FN(AudDbgGetCtrlTaskInfo)
NAE_DBG_WEAK_FN(AudDbgSetLineOutInsert)
NAE_DBG_WEAK_FN(AudDbgGetQueInfo)
NAE_DBG_WEAK_FN(AudDbgGetEtyQueNodeInfo)
NAE_DBG_WEAK_FN(AudDbgClaerQue)
NAE_DBG_WEAK_FN(AudDbgSetLocalSpkQuiet)
NAE_DBG_WEAK_FN(AudDbgSetOutputGain)
NAE_DBG_WEAK_FN(AudDbgSetOutputSwitch)
NAE_DBG_WEAK_FN(AudDbgGetAOTaskInfo)
NAE_DBG_WEAK_FN(AudDbgGetAOMatrixInfo)
NAE_DBG_WEAK_FN(AudDbgGetAOMatrixInPortInfo)
NAE_DBG_WEAK_FN(AudDbgGetAOMatrixOutPortInfo)
NAE_DBG_WEAK_FN(AudDbgGetAOMatrixMapInfo)
NAE_DBG_WEAK_FN(AudDbgSwitchAoPostProc)
NAE_DBG_WEAK_FN(AudDbgSetAOAnsGain)
NAE_DBG_WEAK_FN(AudDbgSetAOAgcGain)
NAE_DBG_WEAK_FN(AudDbgResetMsgRec)
NAE_DBG_WEAK_FN(AudDbgTraceMsgRec)
NAE_DBG_WEAK_FN(AudDbgSetAEC)
NAE_DBG_WEAK_FN(AudDbgSetDereverbParam)
NAE_DBG_WEAK_FN(AudDbgSetAGC)
NAE_DBG_WEAK_FN(AudDbgGetMaecStatus)
NAE_DBG_WEAK_FN(AudDbgGetMaecInfo)
NAE_DBG_WEAK_FN(AudDbgResetMaec)
NAE_DBG_WEAK_FN(AudDbgSetAnsExpectNoiseLevel)
NAE_DBG_WEAK_FN(AudDbgSetMaecAnsMinGain)
NAE_DBG_WEAK_FN(AudDbgSetNoiseMode)
NAE_DBG_WEAK_FN(AudDbgSwitchMaec)
NAE_DBG_WEAK_FN(AudDbgSetLocalMicMute)
NAE_DBG_WEAK_FN(AudDbgGetAIDspCfg)
NAE_DBG_WEAK_FN(AudDbgSetInputSwitch)
NAE_DBG_WEAK_FN(AudDbgSetInputGain)
NAE_DBG_WEAK_FN(AudDbgGetAITaskInfo)
NAE_DBG_WEAK_FN(AudDbgGetAIInputInfo)
NAE_DBG_WEAK_FN(AudDbgGetSdLocnProInfo)
NAE_DBG_WEAK_FN(AudDbgGetSdLocnAngle)
NAE_DBG_WEAK_FN(AudDbgGetSdlocnStatus)
NAE_DBG_WEAK_FN(AudDbgSetLineInToRemote)
NAE_DBG_WEAK_FN(AudDbgSetLineInLocalOut)
NAE_DBG_WEAK_FN(AudDbgGetAMTaskInfo)
NAE_DBG_WEAK_FN(AudDbgGetAIInfo)
NAE_DBG_WEAK_FN(AudDbgGetAIMixInfo)
NAE_DBG_WEAK_FN(AudDbgSetAudioMap)
NAE_DBG_WEAK_FN(AudDbgSetAioMap)
NAE_DBG_WEAK_FN(AudDbgGetEncSite)
NAE_DBG_WEAK_FN(AudDbgGetDecSite)
NAE_DBG_WEAK_FN(AudDbgGetFecStatus)
NAE_DBG_WEAK_FN(AudDbgSetEncSendMask)
NAE_DBG_WEAK_FN(AudDbgStartLocalLoop)
NAE_DBG_WEAK_FN(AudDbgSetTrace)
NAE_DBG_WEAK_FN(AudDbgGetJittInfo)
NAE_DBG_WEAK_FN(AudDbgSetRtpRcvInfo)
NAE_DBG_WEAK_FN(AudDbgSetAVSync)
NAE_DBG_WEAK_FN(AudDbgGetMicArraySwitchInfo)
NAE_DBG_WEAK_FN(AudDbgVer)
NAE_DBG_WEAK_FN(AudDbgSetSleep)
NAE_DBG_WEAK_FN(AudDbgSetSdLocnSwitch)
NAE_DBG_WEAK_FN(AudDbgGetAjbInfo)
NAE_DBG_WEAK_FN(AudDbgGetBeamformInfo)
NAE_DBG_WEAK_FN(AudDbgSetLineInMode)
NAE_DBG_WEAK_FN(AudDbgSwitchBF)
NAE_DBG_WEAK_FN(AudDbgGetEncZoveveInfo)
NAE_DBG_WEAK_FN(AudDbgGetDecZovEVEInfo)
NAE_DBG_WEAK_FN(AudDbgGetAIMicarrySwitchInfo)
NAE_DBG_WEAK_FN(AudDbgSetUacGainLevel)
NAE_DBG_WEAK_FN(AudDbgGetUacInCfgInfo)
NAE_DBG_WEAK_FN(AudDbgGetUacOutCfgInfo)
NAE_DBG_WEAK_FN(AudDbgSetCompoundGain)
NAE_DBG_WEAK_FN(AudDbgPlayCompound)
NAE_DBG_WEAK_FN(AudDbgGetCompoundInfo)
NAE_DBG_WEAK_FN(AudDbgSelectAoMainPlayDevice)
NAE_DBG_WEAK_FN(AudDbgSetMaecAnsEnhance)
NAE_DBG_WEAK_FN(AudDbgResetIis)
NAE_DBG_WEAK_FN(AudDbgShowAppCallTime)
NAE_DBG_WEAK_FN(AudDbgDisplayMemMonitor)
NAE_DBG_WEAK_FN(AudDbgGetCodecStreamInOutCfg)
NAE_DBG_WEAK_FN(AudMicDbgSetTrace)
NAE_DBG_WEAK_FN(AudMicDbgGetAckCtrl)
NAE_DBG_WEAK_FN(AudMicDbgGetDbgInfo)
NAE_DBG_WEAK_FN(AudDbgGetTermAdapt)
NAE_DBG_WEAK_FN(AudMicDbgGetChnnlCmdLog)
NAE_DBG_WEAK_FN(AudMicDbgGetCtrlStrm)
NAE_DBG_WEAK_FN(AudMicDbgGetMicStatus)
NAE_DBG_WEAK_FN(AudDbgCheckUpChannel)

namespace {

#define NAE_DBG_ROW(name, fn) {#name, fn},
const NAEDebugCmd kInputCmds[] = {NAE_DBG_INPUT_CMDS(NAE_DBG_ROW)};
const NAEDebugCmd kOutputCmds[] = {NAE_DBG_OUTPUT_CMDS(NAE_DBG_ROW)};
const NAEDebugCmd kMasterCmds[] = {NAE_DBG_MASTER_CMDS(NAE_DBG_ROW)};
const NAEDebugCmd kSlaveCmds[] = {NAE_DBG_SLAVE_CMDS(NAE_DBG_ROW)};
const NAEDebugCmd kMicCmds[] = {NAE_DBG_MIC_CMDS(NAE_DBG_ROW)};
const NAEDebugCmd kTestCmds[1] = {};  // empty: count 0

template <size_t N> constexpr u32 CountOf(const NAEDebugCmd (&)[N])
{
    return static_cast<u32>(N);
}
static_assert(CountOf(kInputCmds) == 5, "input module: 5 commands");
static_assert(CountOf(kOutputCmds) == 4, "output module: 4 commands");
static_assert(CountOf(kMasterCmds) == 13, "master module: 13 commands");
static_assert(CountOf(kSlaveCmds) == 76, "slave module: 76 commands");
static_assert(CountOf(kMicCmds) == 8, "mic module: 8 commands");

i32 GiveTable(const NAEDebugCmd *table, u32 count, const NAEDebugCmd **tableOut, u32 *countOut)
{
    if (tableOut == nullptr || countOut == nullptr) {
        NAE_TRACE_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, tableOut == nullptr ? "table" : "count");
        return -1;
    }
    *tableOut = table;
    *countOut = count;
    return 0;
}

const NAEDebugGetCommands kDebugList[NAE_DEBUG_MODULE_NUM] = {
    nullptr, AudsDebugInputGetCommands,  AudsDebugOutputGetCommands, nullptr,
    nullptr, AudsDebugMasterGetCommands, AudsDebugSlaveGetCommands,  AudsDebugMicGetCommands,
};

// One request runs at a time; its output callback lives only that long,
// on the thread that runs it.
std::mutex g_debugRun;
struct HeldOutput {
    NAEDebugOutputFn output;
    void *context;
};
thread_local HeldOutput t_output = {nullptr, nullptr};

void SetOutput(NAEDebugOutputFn output, void *context)
{
    t_output = {output, context};
}

NAEDebugHandler FindHandler(const NAEDebugInfo *info)
{
    NAEDebugGetCommands getCommands = kDebugList[info->moduleType];
    if (getCommands == nullptr || info->cmdName == nullptr) {
        return nullptr;
    }
    const NAEDebugCmd *table = nullptr;
    u32 count = 0;
    if (getCommands(&table, &count) != 0 || table == nullptr || count == 0 || count <= info->reserved) {
        return nullptr;
    }
    for (u32 i = 0; i < count; i++) {
        if (strncmp(table[i].name, info->cmdName, NAE_DEBUG_NAME_LEN) == 0) {
            return table[i].handler;
        }
    }
    return nullptr;
}

}  // namespace

extern "C" {

i32 AudsDebugInputGetCommands(const NAEDebugCmd **tableOut, u32 *countOut)
{
    return GiveTable(kInputCmds, CountOf(kInputCmds), tableOut, countOut);
}

i32 AudsDebugOutputGetCommands(const NAEDebugCmd **tableOut, u32 *countOut)
{
    return GiveTable(kOutputCmds, CountOf(kOutputCmds), tableOut, countOut);
}

i32 AudsDebugMasterGetCommands(const NAEDebugCmd **tableOut, u32 *countOut)
{
    return GiveTable(kMasterCmds, CountOf(kMasterCmds), tableOut, countOut);
}

i32 AudsDebugSlaveGetCommands(const NAEDebugCmd **tableOut, u32 *countOut)
{
    return GiveTable(kSlaveCmds, CountOf(kSlaveCmds), tableOut, countOut);
}

i32 AudsDebugMicGetCommands(const NAEDebugCmd **tableOut, u32 *countOut)
{
    return GiveTable(kMicCmds, CountOf(kMicCmds), tableOut, countOut);
}

i32 AudsDebugTestGetCommands(const NAEDebugCmd **tableOut, u32 *countOut)
{
    return GiveTable(kTestCmds, 0, tableOut, countOut);
}

const NAEDebugGetCommands *AudEngineGetDebugList(u32 *countOut)
{
    if (countOut == nullptr) {
        return nullptr;
    }
    *countOut = NAE_DEBUG_MODULE_NUM;
    return kDebugList;
}

void NAEOnDebug(const char *text, u32 flag)
{
    const HeldOutput held = t_output;
    NAEDebugOutputFn output = held.output;
    void *context = held.context;
    if (output == nullptr) {
        NAE_TRACE_ERR("[%s]NAEOnDebug null callback", __func__);
        return;
    }
    if (text == nullptr) {
        return;
    }
    output(text, flag, context);
}

void AudioDebugSend(u32 wordA, u32 wordB, const char *text, u32 length)
{
    (void)wordA;
    (void)wordB;
    (void)length;
    NAEOnDebug(text, 1);
}

NUVI_API i32 NAEDebug(NAEDebugInfo *info)
{
    if (info == nullptr) {
        NAE_TRACE_ERR("[%s]NAEDebug null info", __func__);
        return NAE_DEBUG_REFUSED;
    }
    if (NAEWaitForReady() == 0) {
        NAE_LOG_ERR("NAEDebug wait for ready failed");
        return NAE_DEBUG_REFUSED;
    }
    if (info->moduleType >= NAE_DEBUG_MODULE_NUM || info->output == nullptr) {
        NAE_TRACE_ERR("[%s]NAEDebug debug list with count: %d, not match with type: %d", __func__,
                      static_cast<int>(NAE_DEBUG_MODULE_NUM), static_cast<int>(info->moduleType));
        return NAE_DEBUG_REFUSED;
    }
    std::lock_guard<std::mutex> run(g_debugRun);
    SetOutput(info->output, info->context);
    i32 result = 0;
    NAEDebugHandler handler = FindHandler(info);
    if (handler != nullptr) {
        result = handler(info->argc, info->argv, 0, 0);
    } else {
        NAE_TRACE_ERR("[%s]NAEDebug func is NULL, Not supported or not implemented.", __func__);
        NAEOnDebug(NAE_DEBUG_NOT_FOUND_TEXT, 1);
    }
    SetOutput(nullptr, nullptr);
    return result;
}

}  // extern "C"

extern "C" {

u32 AudDbgTaskEntry(void)
{
    return 0;
}

void AudSshDebugPrint(const char *format, ...)
{
    char line[512];
    va_list ap;
    va_start(ap, format);
    const int n = vsnprintf(line, sizeof(line), format, ap);
    va_end(ap);
    if (n >= 0) {
        printf("%s\n", line);
        fflush(stdout);
    }
}

void AudSshGetDebugInfo(const AudioMsg *msg)
{
    const auto *data = static_cast<const AudSshDebugCmd *>(AudioMsgGetData(msg, sizeof(AudSshDebugCmd)));
    if (data == nullptr) {
        return;
    }
    AudSshDebugCmd cmd = *data;
    cmd.name[NAE_DEBUG_NAME_LEN - 1] = '\0';
    u32 listCount = 0;
    const NAEDebugGetCommands *list = AudEngineGetDebugList(&listCount);
    if (list == nullptr || listCount == 0) {
        AudSshDebugPrint("dbgList is Empty");
        return;
    }
    if (cmd.moduleType >= listCount || list[cmd.moduleType] == nullptr) {
        AudSshDebugPrint("%s module[%u] has no command table", __func__, cmd.moduleType);
        return;
    }
    if (cmd.argc < 0 || cmd.argc > static_cast<i32>(AUD_SSH_DEBUG_ARG_NUM)) {
        AudSshDebugPrint("%s argc[%d] out of 0..%u", __func__, static_cast<int>(cmd.argc), AUD_SSH_DEBUG_ARG_NUM);
        return;
    }
    char *argv[AUD_SSH_DEBUG_ARG_NUM] = {};
    for (i32 i = 0; i < cmd.argc; i++) {
        cmd.args[i][AUD_SSH_DEBUG_ARG_LEN - 1] = '\0';
        argv[i] = cmd.args[i];
    }
    const NAEDebugCmd *table = nullptr;
    u32 count = 0;
    if (list[cmd.moduleType](&table, &count) != 0 || table == nullptr) {
        count = 0;
    }
    for (u32 i = 0; i < count; i++) {
        if (strcmp(table[i].name, cmd.name) != 0) {
            continue;
        }
        AudSshDebugPrint("szCommand = %s", cmd.name);
        AudSshDebugPrint("--------------------------------------------");
        i32 ret = 0;
        {
            // One command at a time, as NAEDebug runs them; no output is held.
            std::lock_guard<std::mutex> run(g_debugRun);
            SetOutput(nullptr, nullptr);
            ret = table[i].handler(static_cast<u32>(cmd.argc), cmd.argc > 0 ? argv : nullptr, 0, 0);
        }
        AudSshDebugPrint("%s Get Cmd = %s index = %u ret = %d", __func__, cmd.name, i, static_cast<int>(ret));
        return;
    }
    AudSshDebugPrint("%s command[%s] not found in module[%u]", __func__, cmd.name, cmd.moduleType);
}

u32 AudDbgMsgHandler(TagMsgBlock *block)
{
    if (block == nullptr) {
        NAE_TRACE_ERR("[%s]Check pointer Failed ! %s is NULL ~!", "AudDbgMsgHandler", "osMsg");
        return 1;
    }
    AudioMsg msg = {};
    const u32 ret = AudioParseOsMsgBlockSafely(block, &msg);
    if (ret != 0) {
        (void)AudsDebugLog(AUD_LOG_ERROR, __FILE__, __LINE__,
                           "[%s]Permission deny! check uid[%u] failed for msgid[%u] sender[%.16s %.16s]", __func__,
                           block->uid, block->msgId, block->sendProcName, block->sendTaskName);
        return ret;
    }
    if (msg.taskId == AUD_TASK_AUDCTRL) {
        AudSshGetDebugInfo(&msg);
    } else {
        AudSshDebugPrint("error msg. udwTaskID[%u] uwMsgID[%u].", msg.taskId, static_cast<u32>(msg.msgId));
    }
    return 0;
}

}  // extern "C"
