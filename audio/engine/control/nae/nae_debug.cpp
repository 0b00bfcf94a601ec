/*
 * NAEDebug: runs one named command of one of the engine's debug modules and
 * hands its text to the caller's output callback, registered only for the
 * length of the call. The module list has eight slots; the commands of each
 * module are listed here by name, and each answers that it is not built
 * until the engine's debug commands are.
 */
#include <cstdio>
#include <cstring>
#include <mutex>

#include "aud_callback_slot.h"
#include "nae_internal.h"

namespace {

#define NAE_DBG_INPUT_CMDS(X) X(GetVersion) X(GetHalAIInfo) X(GetIISInfo) X(GetPcmDevInfo) X(GetPcmCallTime)
#define NAE_DBG_OUTPUT_CMDS(X) X(GetVersion) X(GetHalAOInfo) X(GetPcmDevInfo) X(GetPcmCallTime)
#define NAE_DBG_MASTER_CMDS(X)                                                                                         \
    X(GetCpuCfgTable)                                                                                                  \
    X(GetHeartBeatInfo)                                                                                                \
    X(GetSysCfgInfo)                                                                                                   \
    X(GetXmlCfgInfo)                                                                                                   \
    X(TraceMsgRec)                                                                                                     \
    X(ResetMsgRec)                                                                                                     \
    X(SetTrace)                                                                                                        \
    X(GetDecCodecCapInfo)                                                                                              \
    X(GetSwhInfo)                                                                                                      \
    X(GetDynLibMgrInfo)                                                                                                \
    X(TraceAndroidMsgRec)                                                                                              \
    X(ResetAndroidMsgRec)                                                                                              \
    X(LogcatPrimaryHalInfo)
#define NAE_DBG_SLAVE_CMDS(X)                                                                                          \
    X(GetCtrlTaskInfo)                                                                                                 \
    X(SetLineOutInsert)                                                                                                \
    X(GetQueInfo)                                                                                                      \
    X(GetEtyQueNodeInfo)                                                                                               \
    X(ClearQue)                                                                                                        \
    X(SetLocalSpkQuiet)                                                                                                \
    X(SetOutputGain)                                                                                                   \
    X(SetOutputSwitch)                                                                                                 \
    X(GetAOTaskInfo)                                                                                                   \
    X(GetAOMatrixInfo)                                                                                                 \
    X(GetAOMatrixInPortInfo)                                                                                           \
    X(GetAOMatrixOutPortInfo)                                                                                          \
    X(GetAOMatrixMapInfo)                                                                                              \
    X(SwitchAoPostProc)                                                                                                \
    X(SetAOAnsGain)                                                                                                    \
    X(SetAOAgcGain)                                                                                                    \
    X(ResetMsgRec)                                                                                                     \
    X(TraceMsgRec)                                                                                                     \
    X(SetAEC)                                                                                                          \
    X(SetDereverbParam)                                                                                                \
    X(SetAGC)                                                                                                          \
    X(GetMaecStatus)                                                                                                   \
    X(GetMaecInfo)                                                                                                     \
    X(ResetMaec)                                                                                                       \
    X(SetAnsExpectNoise)                                                                                               \
    X(SetMaecAnsMinGain)                                                                                               \
    X(SetNoiseMode)                                                                                                    \
    X(SwitchMaec)                                                                                                      \
    X(SetLocalMicMute)                                                                                                 \
    X(GetAIDspCfg)                                                                                                     \
    X(SetInputSwitch)                                                                                                  \
    X(SetInputGain)                                                                                                    \
    X(GetAITaskInfo)                                                                                                   \
    X(GetAIInputInfo)                                                                                                  \
    X(GetSdSourceProInfo)                                                                                              \
    X(GetSdLocnAngle)                                                                                                  \
    X(GetSdSourceStatus)                                                                                               \
    X(SetLineInToRemote)                                                                                               \
    X(SetLineInLocalOut)                                                                                               \
    X(GetAMTaskInfo)                                                                                                   \
    X(GetAIInfo)                                                                                                       \
    X(GetAIMixInfo)                                                                                                    \
    X(SetAudioMap)                                                                                                     \
    X(SetAioMap)                                                                                                       \
    X(GetEncSite)                                                                                                      \
    X(GetDecSite)                                                                                                      \
    X(GetFecStatus)                                                                                                    \
    X(SetEncSendMask)                                                                                                  \
    X(StartLocalLoop)                                                                                                  \
    X(SetTrace)                                                                                                        \
    X(GetJittInfo)                                                                                                     \
    X(SetRtpRcvInfo)                                                                                                   \
    X(SetAVSync)                                                                                                       \
    X(GetMicArraySwitchInfo)                                                                                           \
    X(ver)                                                                                                             \
    X(SetSleep)                                                                                                        \
    X(SetSdLocnSwitch)                                                                                                 \
    X(GetAjbInfo)                                                                                                      \
    X(GetSoundWaveInfo)                                                                                                \
    X(SetLineInMode)                                                                                                   \
    X(SwitchBF)                                                                                                        \
    X(GetEncZovEVEInfo)                                                                                                \
    X(GetDecZovEVEInfo)                                                                                                \
    X(GetAIMicarraySwitchInfo)                                                                                         \
    X(SetUacGainLevel)                                                                                                 \
    X(GetUacInCfgInfo)                                                                                                 \
    X(GetUacOutCfgInfo)                                                                                                \
    X(SetCompoundGain)                                                                                                 \
    X(PlayCompound)                                                                                                    \
    X(GetCompoundInfo)                                                                                                 \
    X(SelectMainPlayDevice)                                                                                            \
    X(SetMaecAnsEnhance)                                                                                               \
    X(ResetIis)                                                                                                        \
    X(ShowAppCallTime)                                                                                                 \
    X(MemMonitor)                                                                                                      \
    X(GetCodecStreamInOutCfg)
#define NAE_DBG_MIC_CMDS(X)                                                                                            \
    X(SetTrace)                                                                                                        \
    X(GetAckCtrl) X(GetDebugInfo) X(GetTermAdapt) X(GetChnnlCmdLog) X(GetCtrlStrm) X(GetMicStatus) X(CheckUpChannel)

i32 AnswerNotBuilt(const char *module, const char *name)
{
    char line[128];
    (void)snprintf(line, sizeof(line), "%s command %s is not built.\r\n", module, name);
    AudioDebugSend(0, 0, line, static_cast<u32>(strlen(line)));
    return 0;
}

// One handler per command, so each knows its name.
#define NAE_DBG_HANDLER(module, name)                                                                                  \
    i32 Dbg##module##_##name(u32 argc, char **argv, u32 wordA, u32 wordB)                                              \
    {                                                                                                                  \
        (void)argc;                                                                                                    \
        (void)argv;                                                                                                    \
        (void)wordA;                                                                                                   \
        (void)wordB;                                                                                                   \
        return AnswerNotBuilt(#module, #name);                                                                         \
    }
#define NAE_DBG_INPUT_HANDLER(name) NAE_DBG_HANDLER(Input, name)
#define NAE_DBG_OUTPUT_HANDLER(name) NAE_DBG_HANDLER(Output, name)
#define NAE_DBG_MASTER_HANDLER(name) NAE_DBG_HANDLER(Master, name)
#define NAE_DBG_SLAVE_HANDLER(name) NAE_DBG_HANDLER(Slave, name)
#define NAE_DBG_MIC_HANDLER(name) NAE_DBG_HANDLER(Mic, name)
NAE_DBG_INPUT_CMDS(NAE_DBG_INPUT_HANDLER)
NAE_DBG_OUTPUT_CMDS(NAE_DBG_OUTPUT_HANDLER)
NAE_DBG_MASTER_CMDS(NAE_DBG_MASTER_HANDLER)
NAE_DBG_SLAVE_CMDS(NAE_DBG_SLAVE_HANDLER)
NAE_DBG_MIC_CMDS(NAE_DBG_MIC_HANDLER)

#define NAE_DBG_INPUT_ROW(name) {#name, DbgInput_##name},
#define NAE_DBG_OUTPUT_ROW(name) {#name, DbgOutput_##name},
#define NAE_DBG_MASTER_ROW(name) {#name, DbgMaster_##name},
#define NAE_DBG_SLAVE_ROW(name) {#name, DbgSlave_##name},
#define NAE_DBG_MIC_ROW(name) {#name, DbgMic_##name},
const NAEDebugCmd kInputCmds[] = {NAE_DBG_INPUT_CMDS(NAE_DBG_INPUT_ROW)};
const NAEDebugCmd kOutputCmds[] = {NAE_DBG_OUTPUT_CMDS(NAE_DBG_OUTPUT_ROW)};
const NAEDebugCmd kMasterCmds[] = {NAE_DBG_MASTER_CMDS(NAE_DBG_MASTER_ROW)};
const NAEDebugCmd kSlaveRows[] = {NAE_DBG_SLAVE_CMDS(NAE_DBG_SLAVE_ROW)};
const NAEDebugCmd kMicCmds[] = {NAE_DBG_MIC_CMDS(NAE_DBG_MIC_ROW)};
const NAEDebugCmd kTestCmds[1] = {};  // empty: count 0

template <size_t N> constexpr u32 CountOf(const NAEDebugCmd (&)[N])
{
    return static_cast<u32>(N);
}
static_assert(CountOf(kInputCmds) == 5, "input module: 5 commands");
static_assert(CountOf(kOutputCmds) == 4, "output module: 4 commands");
static_assert(CountOf(kMasterCmds) == 13, "master module: 13 commands");
static_assert(CountOf(kSlaveRows) == 76, "slave module: 76 commands");
static_assert(CountOf(kMicCmds) == 8, "mic module: 8 commands");

}  // namespace

// The 3A path's commands: the APA adapter gives them where it is linked.
#define NAE_DBG_APA_CMDS(X)                                                                                            \
    X(SetAEC, AudDbgSetAEC)                                                                                            \
    X(SetAGC, AudDbgSetAGC)                                                                                            \
    X(GetMaecStatus, AudDbgGetMaecStatus)                                                                              \
    X(GetMaecInfo, AudDbgGetMaecInfo)                                                                                  \
    X(ResetMaec, AudDbgResetMaec)                                                                                      \
    X(SetAnsExpectNoise, AudDbgSetAnsExpectNoiseLevel)                                                                 \
    X(SetMaecAnsMinGain, AudDbgSetMaecAnsMinGain)                                                                      \
    X(SetNoiseMode, AudDbgSetNoiseMode)                                                                                \
    X(SwitchMaec, AudDbgSwitchMaec)                                                                                    \
    X(SetMaecAnsEnhance, AudDbgSetMaecAnsEnhance)
#define NAE_DBG_APA_WEAK(name, fn)                                                                                     \
    extern "C" __attribute__((weak)) i32 fn(u32 argc, char **argv, u32 wordA, u32 wordB)                               \
    {                                                                                                                  \
        return DbgSlave_##name(argc, argv, wordA, wordB);                                                              \
    }
NAE_DBG_APA_CMDS(NAE_DBG_APA_WEAK)

namespace {

struct NaeDbgOverride {
    const char *name;
    NAEDebugHandler handler;
};
#define NAE_DBG_APA_ROW(name, fn) {#name, fn},
const NaeDbgOverride kApaCmds[] = {NAE_DBG_APA_CMDS(NAE_DBG_APA_ROW)};

// The slave rows with the 3A path's handlers in place.
struct SlaveTable {
    NAEDebugCmd rows[CountOf(kSlaveRows)];
    SlaveTable()
    {
        for (u32 i = 0; i < CountOf(kSlaveRows); i++) {
            rows[i] = kSlaveRows[i];
            for (const NaeDbgOverride &o : kApaCmds) {
                if (strncmp(rows[i].name, o.name, NAE_DEBUG_NAME_LEN) == 0) {
                    rows[i].handler = o.handler;
                }
            }
        }
    }
};
const SlaveTable kSlaveCmds;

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

// One request runs at a time; its output callback lives only that long.
std::mutex g_debugRun;
AudCallbackSlot<NAEDebugOutputFn> g_output;

void SetOutput(NAEDebugOutputFn output, void *context)
{
    g_output.Set(output, context);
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
    return GiveTable(kSlaveCmds.rows, CountOf(kSlaveRows), tableOut, countOut);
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
    const auto [output, context] = g_output.Get();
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
