/*
 * libnuvi_audio_halao's entry points: the command dispatcher over the fixed
 * table g_aoCmdMap, the engine's callback registration, the per-period
 * output processing, the SCO sample setter and the line-in switch of the
 * engine's out-port map lists. The handlers only store words; the playback
 * threads (aud_ao_play.cpp) and the filling (aud_ao_fill.cpp) read them.
 */
#include "aud_hal_ao.h"

#include <string.h>

#include "aud_ao_play.h"

namespace {

// Takes control requests from the engine by command id. AoAdaptCmdControl looks the id up and
// passes the caller's untyped pointer to the handler, so the id alone settles whether that pointer
// is a word to read, a word to fill, a struct or a string, and no size travels with it. Most
// handlers go through StoreWord or WriteWord, which hold the null check and the return code. The
// sleep, line-out and output-type handlers store the new value before they act on it. The init
// command sets the run flag, and the uninit command clears it and waits for the device threads to
// end.
constexpr u32 kCmdSlots = 49;
// Both the highest type AoAdaptSetOutPutType accepts and the one that marks the SCO device as
// inserted, so raising it moves the two meanings together.
constexpr u32 kOutputTypeMax = 5;
// Index into outPortPlug; it has to stay equal to AUD_AO_OUTPORT_HDMI1.
constexpr u32 kOutPortHdmi1 = 9;

typedef u32 (*AudAoCmdHandler)(void *argument);

typedef struct {
    u32 id;
    AudAoCmdHandler handler;
} AudAoCmdEntry;

// Copied as raw bytes from the command argument, so the order of the fields is part of the
// interface; the assert below catches only a change of size.
typedef struct {
    u32 isCodecCpu;
    u32 is3ACpu;
    u32 isMasterCpu;
    u32 isOpsOnCpu;
} AudAoCpuInfoArg;
NUVI_STATIC_ASSERT(sizeof(AudAoCpuInfoArg) == 16, "cpu info is four words");

typedef struct {
    u32 equip;
    u32 on;
} AudAoOutputSwitchArg;
NUVI_STATIC_ASSERT(sizeof(AudAoOutputSwitchArg) == 8, "output switch is two words");

/* The engine's record of its out-port map lists. */
typedef struct {
    AcmStMatrixOutportMap *lists;
} AudAoOutPortMaps;

AudHalAOInfo *Info()
{
    return AudGetHalAOInfoPtr();
}

// Checked before a handler touches its argument; a failure is logged here, so callers return their
// error code without a message of their own.
bool StateAndArg(const void *argument, bool needsArgument)
{
    if (Info() == nullptr) {
        AO_LOG_NULL("halAOInfoPtr");
        return false;
    }
    if (needsArgument && argument == nullptr) {
        AO_LOG_NULL("data");
        return false;
    }
    return true;
}

// The bytes are copied because a void pointer promises neither alignment nor type. The caller must
// have ruled out null first.
u32 ReadWord(const void *argument)
{
    u32 value;
    memcpy(&value, argument, sizeof(value));
    return value;
}

// Used by the get commands: the caller provides room for one 32-bit word, which is left untouched
// on failure.
u32 WriteWord(void *argument, u32 value)
{
    if (!StateAndArg(argument, true)) {
        return AUD_HAL_ERR_NULL;
    }
    memcpy(argument, &value, sizeof(value));
    return AUD_HAL_OK;
}

/* Stores the argument word into target. */
u32 StoreWord(void *argument, std::atomic<u32> &target)
{
    if (!StateAndArg(argument, true)) {
        return AUD_HAL_ERR_NULL;
    }
    target.store(ReadWord(argument));
    return AUD_HAL_OK;
}

u32 AoAdaptInit(void *)
{
    AudHalAOInfo *info = Info();
    // The run flag goes up without touching the device threads; init then marks both filters not
    // ready, zeroes the reopen counters and records HDMI1 as unplugged. The argument is ignored,
    // so null is fine.
    info->aoThreadRunFlag.store(1);
    info->PcmReopenScheme.store(1);
    info->farrowFilterReady.store(0);
    info->freqSplitReady.store(0);
    info->pcmDeviceReopenTimes.store(0);
    info->pcmReOpenSecTime.store(0);
    info->outPortPlug[kOutPortHdmi1].store(0);
    AO_LOG(AO_LOG_INFO, "Ao adapt init success");
    return AUD_HAL_OK;
}

constexpr u32 kUnInitWaitMs = 1000;

// The order matters: the flag is cleared before resting threads are woken, so that a woken thread
// finds 0 and can leave instead of resting again. The wait is bounded by kUnInitWaitMs; on a
// timeout the command fails and the flag stays 0.
u32 AoAdaptUnInit(void *)
{
    Info()->aoThreadRunFlag.store(0);
    AudPcmWakeRested();
    // each device thread closes its stream as it leaves
    if (!AudPcmWaitThreadsGone(kUnInitWaitMs)) {
        AO_LOG(AO_LOG_ERR, "Ao adapt uninit: a device thread did not end");
        return AUD_HAL_ERR_FAILED;
    }
    AO_LOG(AO_LOG_INFO, "Ao adapt uninit success");
    return AUD_HAL_OK;
}

u32 AoAdaptSetCpuInfo(void *argument)
{
    if (!StateAndArg(argument, true)) {
        return AUD_HAL_ERR_NULL;
    }
    AudAoCpuInfoArg cpu;
    memcpy(&cpu, argument, sizeof(cpu));
    AudHalAOInfo *info = Info();
    info->isCodecCpu.store(cpu.isCodecCpu);
    info->is3ACpu.store(cpu.is3ACpu);
    info->isMasterCpu.store(cpu.isMasterCpu);
    info->isOpsOnCpu.store(cpu.isOpsOnCpu);
    return AUD_HAL_OK;
}

// The argument is a C string here, not a word, and must be terminated. A nonzero result of
// AudsAOAdaptInit becomes AUD_HAL_ERR_FAILED, so its exact value is lost to the caller.
u32 AoAdaptSetTerminalType(void *argument)
{
    if (!StateAndArg(argument, true)) {
        return AUD_HAL_ERR_NULL;
    }
    return AudsAOAdaptInit(static_cast<const char *>(argument)) == 0 ? AUD_HAL_OK : AUD_HAL_ERR_FAILED;
}

u32 AoAdaptGetIsExistInnerSpk(void *argument)
{
    return WriteWord(argument, 1);
}

u32 AoAdaptSetAoMatrix(void *)
{
    u32 ret = AudAOInitAOMap();
    // Cleared before the result is looked at, so the map test flag is off whether or not the
    // default map could be set.
    Info()->aioMapTest.store(0);
    if (ret != AUD_HAL_OK) {
        AO_LOG(AO_LOG_ERR, "SetAoMatrix to default Failed! ret<%#x>", ret);
        return AUD_HAL_ERR_FAILED;
    }
    return AUD_HAL_OK;
}

u32 AoAdaptGetMaxMainOutNum(void *argument)
{
    return WriteWord(argument, 2);
}

u32 AoAdaptSetSpkFreqSplitEnable(void *argument)
{
    return StoreWord(argument, Info()->spkFreqSplitEnable);
}

u32 AoAdaptSetFarrowEnable(void *argument)
{
    return StoreWord(argument, Info()->enableFarrow);
}

u32 AoAdaptSetTermShutDown(void *argument)
{
    return StoreWord(argument, Info()->termShutDown);
}

u32 AoAdaptSetMainPlayDevmode(void *)
{
    return AUD_HAL_OK;
}

u32 AoAdaptGetInnerSpkSelected(void *argument)
{
    // Any nonzero selected value is reported as 1, so the engine sees a plain yes or no.
    const AudAoAutoModeDev &inner = Info()->autoModeDev[AUD_AO_AUTO_DEV_INNER_SPK];
    return WriteWord(argument, inner.selected.load() != 0 ? 1u : 0u);
}

u32 AoAdaptSetAudSleepState(void *argument)
{
    u32 ret = StoreWord(argument, Info()->audSleepState);
    // The sleep mute restarts only once the new state is stored; a null argument leaves both as
    // they were. Sending the same state again restarts it too.
    if (ret == AUD_HAL_OK) {
        AudAoRestartSleepMute();
    }
    return ret;
}

u32 AoAdaptSetSREnable(void *argument)
{
    return StoreWord(argument, Info()->srEnable);
}

u32 AoAdaptSetInnerSpkEnable(void *argument)
{
    return StoreWord(argument, Info()->innerSpkEnable);
}

u32 AoAdaptSetLineOutInsert(void *argument)
{
    if (!StateAndArg(argument, true)) {
        return AUD_HAL_ERR_NULL;
    }
    u32 value = ReadWord(argument);
    // The plug state is recorded before the auto-mode step runs, so code reached from that step
    // already finds the new value for port 6.
    Info()->outPortPlug[AUD_AO_OUTPORT_TRS1].store(value);
    AudAoProcAutoOutputModeDevChange(AUD_AO_AUTO_DEV_LINE_OUT, value);
    return AUD_HAL_OK;
}

u32 AoAdaptSetPlayCompound(void *argument)
{
    return StoreWord(argument, Info()->playCompound);
}

u32 AoAdaptSetAOMapTest(void *argument)
{
    return StoreWord(argument, Info()->aioMapTest);
}

u32 AoAdaptSetWaOn(void *argument)
{
    return StoreWord(argument, Info()->waOn);
}

u32 AoAdaptSetWaLocalPlay(void *argument)
{
    return StoreWord(argument, Info()->waLocalPlay);
}

u32 AoAdaptSetEshareOn(void *argument)
{
    return StoreWord(argument, Info()->eshareOn);
}

u32 AoAdaptSetEshareLocalPlay(void *argument)
{
    return StoreWord(argument, Info()->eshareLocalPlay);
}

u32 AoAdaptSetFrameLen(void *argument)
{
    return StoreWord(argument, Info()->outFrameLenMs);
}

u32 AoAdaptSetSampleRate(void *argument)
{
    return StoreWord(argument, Info()->outSampleRate);
}

u32 AoAdaptGetPerBit(void *argument)
{
    return WriteWord(argument, 16);
}

u32 AoAdaptSetOutputSwitch(void *argument)
{
    if (!StateAndArg(argument, true)) {
        return AUD_HAL_ERR_NULL;
    }
    AudAoOutputSwitchArg arg;
    memcpy(&arg, argument, sizeof(arg));
    // This check keeps the store below inside outputSwitch, which has AUD_AO_OUTPUT_EQUIP_NUM
    // entries. The on word is kept as sent, not reduced to 0 or 1.
    if (arg.equip >= AUD_AO_OUTPUT_EQUIP_NUM) {
        return AUD_HAL_ERR_BAD_CMD;
    }
    Info()->outputSwitch[arg.equip].store(arg.on);
    AO_LOG(AO_LOG_INFO, "set ao adapt output[%d] switch[%d].", (int)arg.equip, (int)arg.on);
    return AUD_HAL_OK;
}

u32 AoAdaptSetSysSpeakMute(void *argument)
{
    u32 ret = StoreWord(argument, Info()->sysSpeakMute);
    if (ret == AUD_HAL_OK) {
        // The argument is read a second time for the log, which is allowed only because StoreWord
        // has succeeded and so proved it non-null.
        AO_LOG(AO_LOG_INFO, "set ao adapt set system speak mute [%d].", (int)ReadWord(argument));
    }
    return ret;
}

u32 AoAdaptMonitorEvent(void *argument)
{
    if (!StateAndArg(argument, true)) {
        return AUD_HAL_ERR_NULL;
    }
    // Works on a local copy, so that ending the names does not write into the caller's struct. The
    // copy lives only until this handler returns.
    AudioMonitorDeviceEvent event;
    memcpy(&event, argument, sizeof(event));
    /* Names from outside: always terminated. */
    event.pcm.name[AUD_MONIT_PCM_NAME_LEN - 1] = '\0';
    event.pcm.address[AUD_MONIT_PCM_NAME_LEN - 1] = L'\0';
    // Only the two playback directions are passed on; an event of another direction is dropped and
    // still answered with AUD_HAL_OK.
    if (event.direct == AUD_PCM_DIR_OUT || event.direct == AUD_PCM_DIR_SOURCE_PLAY) {
        AudHaoProMonitorEvent(&event);
    }
    return AUD_HAL_OK;
}

// Needs a non-null argument but does not read it. Of the two I2S outputs, those that are open are
// reopened and a closed one stays closed; the result of a reopen does not reach the caller.
u32 AoAdaptResetIis(void *argument)
{
    if (!StateAndArg(argument, true)) {
        return AUD_HAL_ERR_NULL;
    }
    for (u32 id : {AUD_AO_PCM_IIS_OUT_1, AUD_AO_PCM_IIS_OUT_2}) {
        AudPcmDevInfo *dev = AudGetOutPcmDevInfoById(id);
        if (dev->opened.load() != 0) {
            (void)AudReOpenPcmDevice(dev);
        }
    }
    return AUD_HAL_OK;
}

u32 AoAdaptSetLineOutMode(void *argument)
{
    return StoreWord(argument, Info()->mainLineOutMode);
}

u32 AoAdaptSetOutPutType(void *argument)
{
    if (!StateAndArg(argument, true)) {
        return AUD_HAL_ERR_NULL;
    }
    u32 type = ReadWord(argument);
    if (type > kOutputTypeMax) {
        AO_LOG(AO_LOG_ERR, "Invalid mainOutputType <%#x>", type);
        return AUD_HAL_ERR_BAD_CMD;
    }
    // The SCO device counts as inserted only for type 5: type 5 stores 1, type 3 stores 0, and
    // type 6 was refused above with nothing changed. The store precedes the switch event so that
    // the event sees the matching state.
    Info()->autoModeDev[AUD_AO_AUTO_DEV_SCO].inserted.store(type == kOutputTypeMax ? 1u : 0u);
    AudAoAutoSwitchOutPutTypeEvent(type);
    return AUD_HAL_OK;
}

/* 31 filled slots in this order, 18 empty. */
const AudAoCmdEntry g_aoCmdMap[kCmdSlots] = {
    {AOADAPT_E_CMD_INIT, AoAdaptInit},
    {AOADAPT_E_CMD_UNINIT, AoAdaptUnInit},
    {AOADAPT_E_CMD_SET_CPU_INFO, AoAdaptSetCpuInfo},
    {AOADAPT_E_CMD_TERMINAL_TYPE, AoAdaptSetTerminalType},
    {AOADAPT_E_CMD_GET_EXIST_INNER_SPK, AoAdaptGetIsExistInnerSpk},
    {AOADAPT_E_CMD_SET_AO_MATRIX, AoAdaptSetAoMatrix},
    {AOADAPT_E_CMD_GET_MAX_MAIN_OUT_NUM, AoAdaptGetMaxMainOutNum},
    {AOADAPT_E_CMD_SET_SPK_FREQSPLIT_ENABLE, AoAdaptSetSpkFreqSplitEnable},
    {AOADAPT_E_CMD_SET_FARROW_ENABLE, AoAdaptSetFarrowEnable},
    {AOADAPT_E_CMD_SET_TERM_SHUT_DOWN, AoAdaptSetTermShutDown},
    {AOADAPT_E_CMD_SET_MAIN_PLAY_DEVMODE, AoAdaptSetMainPlayDevmode},
    {AOADAPT_E_CMD_GET_INNER_SPK_SELECTED, AoAdaptGetInnerSpkSelected},
    {AOADAPT_E_CMD_SET_SLEEP_STATE, AoAdaptSetAudSleepState},
    {AOADAPT_E_CMD_SET_SR_ENABLE, AoAdaptSetSREnable},
    {AOADAPT_E_CMD_SET_ENABLE_INNERSPK, AoAdaptSetInnerSpkEnable},
    {AOADAPT_E_CMD_SET_LINEOUT_INSERT, AoAdaptSetLineOutInsert},
    {AOADAPT_E_CMD_SET_PLAY_COMPOUND, AoAdaptSetPlayCompound},
    {AOADAPT_E_CMD_SET_AO_MAP_TEST, AoAdaptSetAOMapTest},
    {AOADAPT_E_CMD_SET_WA_ON, AoAdaptSetWaOn},
    {AOADAPT_E_CMD_SET_WA_LOCAL_PLAY, AoAdaptSetWaLocalPlay},
    {AOADAPT_E_CMD_SET_ESHARE_ON, AoAdaptSetEshareOn},
    {AOADAPT_E_CMD_SET_ESHARE_LOCAL_PLAY, AoAdaptSetEshareLocalPlay},
    {AOADAPT_E_CMD_SET_FRAME_LEN, AoAdaptSetFrameLen},
    {AOADAPT_E_CMD_SET_SAMPLE_RATE, AoAdaptSetSampleRate},
    {AOADAPT_E_CMD_GET_PER_BIT, AoAdaptGetPerBit},
    {AOADAPT_E_CMD_SET_OUTPUT_SWITCH, AoAdaptSetOutputSwitch},
    {AOADAPT_E_CMD_SET_SYS_SPEAK_MUTE, AoAdaptSetSysSpeakMute},
    {AOADAPT_E_CMD_MONITOR_EVENT, AoAdaptMonitorEvent},
    {AOADAPT_E_CMD_RESET_IIS, AoAdaptResetIis},
    {AOADAPT_E_CMD_SET_LINEOUT_MODE, AoAdaptSetLineOutMode},
    {AOADAPT_E_CMD_SET_OUTPUT_TYPE, AoAdaptSetOutPutType},
};

/* Empty slots carry id 0 behind the filled ones; the scan stops at the first match. */
const AudAoCmdEntry *FindCommand(u32 command)
{
    for (const AudAoCmdEntry &entry : g_aoCmdMap) {
        if (entry.id == command) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

u32 AoAdaptCmdControl(u32 command, void *argument)
{
    const AudAoCmdEntry *entry = FindCommand(command);
    if (entry == nullptr) {
        return AUD_HAL_ERR_BAD_CMD;
    }
    if (entry->handler == nullptr) {
        // Reached through an empty slot: id 0 lands on the first of them if no filled slot has
        // that id. An id found nowhere in the table was answered above with AUD_HAL_ERR_BAD_CMD.
        return AUD_HAL_ERR_NO_HANDLER;
    }
    return entry->handler(argument);
}

u32 AoAdaptRegCallbackFunc(const AudAoCallbackFuncs *table)
{
    AudHalAOInfo *info = Info();
    if (info == nullptr) {
        AO_LOG_NULL("halAOInfoPtr");
        return AUD_HAL_ERR_NULL;
    }
    if (table == nullptr) {
        AO_LOG_NULL("callbackFuncPtr");
        return AUD_HAL_ERR_NULL;
    }
    // The whole table is copied, so the caller's struct need not outlive the call, though its
    // functions must. The copy is a plain assignment without a lock, which is why registration has
    // to come before the playback threads start.
    info->callback = *table;
    SetAudAdaptLogFuncPtr(table->logFunc);
    AO_LOG(AO_LOG_INFO, "RegCallbackFunc success!!!");
    return AUD_HAL_OK;
}

u32 AoAdaptProcOutputData(const AudAoOutData *outData)
{
    return AudsAoProcOutputData(outData);
}

u32 AoAdaptSetScoSample(u32 value)
{
    // Takes the value directly instead of through a command argument, so there is no pointer to
    // check and the call cannot fail.
    Info()->scoSample.store(value);
    AO_LOG(AO_LOG_INFO, "Adapt Set ScoSample[%d]", (int)value);
    return AUD_HAL_OK;
}

u32 AoAdaptSetPlayRest(u32 rest)
{
    AudAoSetPlayRest(rest);
    return AUD_HAL_OK;
}

// maps points to a struct whose first word is the list pointer; either being null makes the call a
// no-op. Left inputs go to the first list, right inputs to the last main output's list.
void AoAdaptSetLineInToMainOut(void *maps, u32 mainOutCount, u32 flag)
{
    if (maps == nullptr) {
        return;
    }
    AcmStMatrixOutportMap *lists = static_cast<AudAoOutPortMaps *>(maps)->lists;
    if (lists == nullptr) {
        return;
    }
    // Any nonzero flag counts as on, so the map update receives just 0 or 1.
    const u32 on = flag != 0 ? 1u : 0u;
    AudsAoUpdateOutPortMap(&lists[0], 32, on); /* AUD_INPUT_E_TRS1_L */
    AudsAoUpdateOutPortMap(&lists[0], 38, on); /* AUD_INPUT_E_RCA_L */
    if (mainOutCount == 2 || mainOutCount == 3) {
        // With 2 main outputs the right inputs go to lists[1], with 3 to lists[2]. For another
        // count, 1 for example, only the left inputs are switched.
        AcmStMatrixOutportMap *right = &lists[mainOutCount - 1];
        AudsAoUpdateOutPortMap(right, 33, on); /* AUD_INPUT_E_TRS1_R */
        AudsAoUpdateOutPortMap(right, 39, on); /* AUD_INPUT_E_RCA_R */
    }
}
