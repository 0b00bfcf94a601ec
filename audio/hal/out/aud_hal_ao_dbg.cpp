/*
 * The output HAL's debug commands: the library state, counters, port plug
 * states and output switches, one table per PCM output device and the
 * devices' interval histories, as text through the engine's debug-output
 * callback. They only read the state (the call-time command also switches
 * history recording on), on the engine's debug thread while the playback
 * threads change it, so one table can mix values of different periods.
 */
#include "aud_hal_ao_dbg.h"

#include <cstring>

#include "aud_common.h"
#include "aud_hal_ao_state.h"
#include "aud_hal_dbg.h"

// Each command checks its arguments first and hands its text to the callback the engine
// registered; the two words that came with the command go along unchanged with each send. Tables
// share one path: TableBuffer allocates, cells are appended, and SendAndDestroy sends the whole
// text once and frees it, so code that gets a buffer has to end there. A null buffer has already
// been reported by TableBuffer, so its callers simply return. The interval histories bypass this
// path and are sent by AudHalDbgSendHistory. The AudhaoSend and AudhaoPrint functions take no
// argument list and can be called directly.
#define AO_DBG_LOG_ERR 3u

namespace {

const char kVersion[] = "Hal AO version: V2.1.0";
/* Output ports of the port table. */
const u32 kPortRows = 22u;
/* Prefixes the tables leave out: "AUDIO_" and "AUD_OUTPUT_E_". */
const size_t kPortPrefixLen = 6u;
// Length of "AUD_OUTPUT_E_": 4 for "AUD_", 7 for "OUTPUT_" and 2 for "E_". It has to follow any
// change to the enum names' prefix.
const size_t kEquipPrefixLen = 13u;
const u32 kEquipPerRow = 3u;

// Logs a missing state through the library's log rather than Send, because the debug callback is
// itself kept in that state.
AudHalAOInfo *StateOrLog()
{
    AudHalAOInfo *info = AudGetHalAOInfoPtr();
    if (info == nullptr) {
        AudHalAdaptLog(AO_DBG_LOG_ERR, __FILE__, __LINE__, "Check pointer Failed ! %s is NULL ~!", "halAOInfoPtr");
    }
    return info;
}

// Looks the callback up afresh for each Send. The result is null as long as no table with a
// debugSendFunc is registered.
AudHalDebugSendFunc Sink()
{
    AudHalAOInfo *info = AudGetHalAOInfoPtr();
    return info != nullptr ? info->callback.debugSendFunc : nullptr;
}

void Send(u32 a, u32 b, const char *text)
{
    AudHalDbgSend(Sink(), a, b, text);
}

// Returns the failure code as well as sending the message, so a command can leave with one return
// statement.
i32 InvalidParam(u32 a, u32 b)
{
    Send(a, b, AUD_HAL_DBG_INVALID_PARAM);
    return AUD_HAL_DBG_FAILED;
}

// The caller owns the returned buffer and releases it through SendAndDestroy. When allocation
// fails the engine gets a message instead of a table, and the result is null.
AudStrBuff *TableBuffer(u32 a, u32 b)
{
    AudStrBuff *buffer = AudStrBuffCreate(AUD_HAL_DBG_TABLE_BYTES);
    if (buffer == nullptr) {
        Send(a, b, AUD_HAL_DBG_MALLOC_FAIL);
        return nullptr;
    }
    AudioTableRowCells(buffer, AUD_HAL_DBG_TABLE_CELLS);
    return buffer;
}

void SendAndDestroy(AudStrBuff *buffer, u32 a, u32 b)
{
    // The string belongs to the buffer, so it is sent before the buffer is destroyed.
    Send(a, b, AudStrBufStr(buffer));
    AudStrBuffDestroy(buffer);
}

/* The part of name after prefix characters; "" for a shorter name. */
const char *WithoutPrefix(const char *name, size_t prefix)
{
    // Null is tested before strlen. With a prefix of 6, "AUDIO_X" gives "X", while "AUDIO_" alone
    // passes the test and gives the empty rest at its terminator.
    if (name == nullptr || strlen(name) < prefix) {
        return "";
    }
    return name + prefix;
}

// Each cell is 35 characters wide: 2 for the bar, 20 for the label, 3 for the separator and 10 for
// the value. A longer label or value is not cut; it pushes the following columns out of line.
void CellU(AudStrBuff *buffer, const char *label, u32 value)
{
    AudioTableCellAppend(buffer, "| %-20s : %-10u", label, value);
}

void CellD(AudStrBuff *buffer, const char *label, i32 value)
{
    AudioTableCellAppend(buffer, "| %-20s : %-10d", label, value);
}

// Some labels differ from the fields they show: runTimes is blockCount, pcmCallTime is
// callInterval, blockTimeLess is fastBlocks and halBlockMaxTime is timeoutThreshold. The reader of
// the table sees only the labels, so look here before searching the code for one.
void PrintOneDevice(const AudPcmDevInfo *dev, const AudAoDevExtra *extra, u32 id, u32 a, u32 b)
{
    AudStrBuff *buffer = TableBuffer(a, b);
    if (buffer == nullptr) {
        return;
    }
    AudioTableTitle(buffer, "**********%s INFO***********************", AudGetAoPcmName(id));
    CellU(buffer, "pcmDevID", dev->pcmId);
    CellU(buffer, "deviceIsUsed", dev->used);
    CellU(buffer, "pcmOpenFlag", dev->opened.load());
    CellU(buffer, "isReady", dev->isReady.load());
    CellU(buffer, "pcmStatus", dev->state.load());
    // Atomic fields are read with load(), and these plain ones that the device layer keeps go
    // through AudHalDbgPeek. A new cell should follow the kind of its field.
    CellU(buffer, "cardId", AudHalDbgPeek(dev->cardId));
    // Shown as signed, so a word of 0xFFFFFFFF appears as -1 rather than 4294967295. The time
    // cells below do the same.
    CellD(buffer, "retryCount", (i32)AudHalDbgPeek(dev->retryIndex));
    CellU(buffer, "devicesId", AudHalDbgPeek(dev->deviceId));
    CellU(buffer, "subDvcId", AudHalDbgPeek(dev->subDevice));
    CellU(buffer, "enaleTimeRecord", dev->recordStats.load());
    CellU(buffer, "threadCreated", dev->threadAlive.load());
    CellU(buffer, "createTheadFiledCnt", AudHalDbgPeek(dev->createFailures));
    CellU(buffer, "tryCreateTheadCnt", AudHalDbgPeek(dev->createRetries));
    CellU(buffer, "processFailedCnt", AudHalDbgPeek(dev->processFailedCnt));
    CellU(buffer, "runTimes", AudHalDbgPeek(dev->blockCount));
    CellU(buffer, "fillZeroTimes", extra->fillZeroTimes.load());
    CellU(buffer, "retNoneZreoTime", AudHalDbgPeek(dev->retNoneZreoTime));
    CellD(buffer, "pcmMaxBlockTime", (i32)AudHalDbgPeek(dev->maxBlockTime));
    CellD(buffer, "pcmBlockTime", (i32)AudHalDbgPeek(dev->blockTime));
    CellD(buffer, "pcmCallTime", (i32)AudHalDbgPeek(dev->callInterval));
    CellD(buffer, "pcmMaxCallTime", (i32)AudHalDbgPeek(dev->maxCallInterval));
    CellU(buffer, "blockTimeOut", AudHalDbgPeek(dev->blockTimeouts));
    CellU(buffer, "callTimeOut", AudHalDbgPeek(dev->callTimeouts));
    CellU(buffer, "blockTimeLess", AudHalDbgPeek(dev->fastBlocks));
    CellU(buffer, "pcmReturnErrTimes", AudHalDbgPeek(dev->pcmReturnErrTimes));
    // Not the same number as the reOpenCnt cell further down: this one shows reopenCount, that one
    // the separate reOpenCnt field.
    CellU(buffer, "reOpenPcmDevTimes", dev->reopenCount.load());
    CellU(buffer, "taskAffinity", dev->taskAffinity);
    CellU(buffer, "isDriver", dev->isDriver.load());
    CellU(buffer, "streamMaxErrCnt", extra->streamMaxErrCnt.load());
    CellU(buffer, "getEmptyCnt", extra->getEmptyCnt.load());
    CellU(buffer, "contEmptyCnt", extra->contEmptyCnt.load());
    CellU(buffer, "AudioType", AudHalDbgPeek(dev->backendType));
    CellU(buffer, "pcmCfg.channels", AudHalDbgPeek(dev->channels));
    CellU(buffer, "pcmCfg.rate", AudHalDbgPeek(dev->rate));
    CellU(buffer, "reOpenCnt", dev->reOpenCnt.load());
    CellU(buffer, "pcmCfg.format", AudHalDbgPeek(dev->format));
    CellU(buffer, "pcmCfg.period_size", AudHalDbgPeek(dev->periodSize));
    CellU(buffer, "pcmCfg.period_count", AudHalDbgPeek(dev->periodCount));
    CellD(buffer, "halBlockMaxTime", (i32)AudHalDbgPeek(dev->timeoutThreshold));
    AudStrBuffAppend(buffer, "\r\n");
    SendAndDestroy(buffer, a, b);
}

/* The output equipments with their switches, after the two tables. */
i32 SendOutputEquipInfo(const AudHalAOInfo *info, u32 a, u32 b)
{
    AudStrBuff *buffer = TableBuffer(a, b);
    if (buffer == nullptr) {
        return AUD_HAL_DBG_FAILED;
    }
    AudStrBuffAppend(buffer, "\r\n-------------------------HalAO output equip Info---------------------\r\n");
    AudStrBuffAppend(buffer, "\r\n  %-27s %-27s %-27s\r\n", "[id] name          enable", "[id] name         enable",
                     "[id] name          enable");
    // The precision caps the ruled line at 73 characters, however long the string is.
    AudStrBuffAppend(buffer, "%.73s\n",
                     "----------------------------------------------------------------------------------------");
    // Counts the printed entries, not the ids, so skipped ids leave no gaps in the rows. If ids 0,
    // 2 and 5 are the first ones printed, the line break comes after 5.
    u32 printed = 0;
    for (u32 id = 0; id < AUD_OUTPUT_EQUIP_NUM; id++) {
        const char *name = AudsGetOutputEquipEnumName(id);
        // Skips ids without a name, names with nothing behind the prefix, and names that contain
        // "ALL". The length test also keeps the pointer step below inside the string.
        if (name == nullptr || strlen(name) <= kEquipPrefixLen || strstr(name, "ALL") != nullptr) {
            continue;
        }
        AudStrBuffAppend(buffer, "| [%-2d]%-15s :%-5u", (int)id, name + kEquipPrefixLen,
                         info->outputSwitch[id].load());
        if (++printed % kEquipPerRow == 0) {
            AudStrBuffAppend(buffer, "\r\n");
        }
    }
    SendAndDestroy(buffer, a, b);
    return AUD_HAL_DBG_OK;
}

bool IsBoolArgument(u32 argc, char **argv)
{
    // The order of the tests protects argv[0]: it is read only when there is exactly one argument
    // and the array exists.
    return argc == 1 && argv != nullptr && AudioIsBoolValue(argv[0]);
}

}  // namespace

i32 AudhaoSendHalAOBaseStatus(u32 a, u32 b)
{
    AudHalAOInfo *info = StateOrLog();
    if (info == nullptr) {
        return AUD_HAL_DBG_FAILED;
    }
    AudStrBuff *buffer = TableBuffer(a, b);
    if (buffer == nullptr) {
        return AUD_HAL_DBG_FAILED;
    }
    // The values are loaded once, while this array is built, and formatted afterwards. A further
    // unsigned word needs just one more row here.
    const struct {
        const char *label;
        u32 value;
    } cells[] = {
        {"terminalType", info->terminalType},
        {"is3ACpu", info->is3ACpu.load()},
        {"waOn", info->waOn.load()},
        {"srEnable", info->srEnable.load()},
        {"isCodecCpu", info->isCodecCpu.load()},
        {"isOpsOnCpu", info->isOpsOnCpu.load()},
        {"aioMapTest", info->aioMapTest.load()},
        {"isMasterCpu", info->isMasterCpu.load()},
        {"waLocalPlay", info->waLocalPlay.load()},
        {"enableFarrow", info->enableFarrow.load()},
        {"activeAoThread", info->activeAoThread[AUD_AO_PCM_HDMI1].load()},
        {"audSleepState", info->audSleepState.load()},
        {"iisNeedReset", info->iisNeedReset.load()},
        {"iisReopenTest", info->iisReopenTest.load()},
        {"lineOutInsert", info->outPortPlug[AUD_AO_OUTPORT_TRS1].load()},
        {"usbSpkInsert", info->outPortPlug[AUD_AO_OUTPORT_USB_SPK].load()},
        {"freqSplitReady", info->freqSplitReady.load()},
        {"aoThreadRunFlag", info->aoThreadRunFlag.load()},
        {"mainOutPutType", info->mainOutPutType.load()},
        {"mainLineOutMode", info->mainLineOutMode.load()},
        {"PcmReopenScheme", info->PcmReopenScheme.load()},
        {"farrowFilterReady", info->farrowFilterReady.load()},
        {"spkFreqSplitEnable", info->spkFreqSplitEnable.load()},
        {"sysSpeakMute", info->sysSpeakMute.load()},
        {"lowFreqSpkSplitEnable", info->lowFreqSpkSplitEnable.load()},
    };
    AudioTableTitle(buffer, "-------------------------HalAO Base Status---------------------");
    for (const auto &cell : cells) {
        // The label column is 21 wide because the longest label, lowFreqSpkSplitEnable, has 21
        // characters.
        AudioTableCellAppend(buffer, "| %-21s : %-7u", cell.label, cell.value);
    }
    // Printed apart from the loop because it is shown as signed, while the loop's format is
    // unsigned.
    AudioTableCellAppend(buffer, "| %-21s : %-7d", "scoSample", (int)info->scoSample.load());
    SendAndDestroy(buffer, a, b);
    return AUD_HAL_DBG_OK;
}

i32 AudhaoSendHalAOCntInfo(u32 a, u32 b)
{
    AudHalAOInfo *info = StateOrLog();
    if (info == nullptr) {
        return AUD_HAL_DBG_FAILED;
    }
    AudStrBuff *buffer = TableBuffer(a, b);
    if (buffer == nullptr) {
        return AUD_HAL_DBG_FAILED;
    }
    AudioTableTitle(buffer, "-------------------------HalAO Count Info---------------------");
    // These two stand outside the array because the run time is signed and the array holds
    // unsigned words; together they keep the order of the table.
    CellU(buffer, "iis1OutProCnt", info->iis1OutProCnt.load());
    CellD(buffer, "iisOut1RunTime", info->iisOut1RunTime.load());
    const struct {
        const char *label;
        u32 value;
    } cells[] = {
        {"iisResetCnt", info->iisResetCnt.load()},
        {"pcmDeviceReopenTimes", info->pcmDeviceReopenTimes.load()},
        {"pcmReOpenSecTime", info->pcmReOpenSecTime.load()},
        {"driveAOCnt", info->driveAOCnt.load()},
        {"procOutputDataCnt", info->procOutputDataCnt.load()},
        {"wrongPorcDataLenCnt", info->wrongPorcDataLenCnt.load()},
        {"spkFreqSplitCnt", info->spkFreqSplitCnt.load()},
        {"spkFreqSplitFailCnt", info->spkFreqSplitFailCnt.load()},
        {"farrowFilterCnt", info->farrowFilterCnt.load()},
        {"farrowFilterFailCnt", info->farrowFilterFailCnt.load()},
    };
    for (const auto &cell : cells) {
        CellU(buffer, cell.label, cell.value);
    }
    AudStrBuffAppend(buffer, "\r\n");

    AudioTableTitle(buffer, "-------------------------HalAO Port Info---------------------");
    // Repeats the heading once per cell of a row, the same count TableBuffer set, so that each
    // column of ports gets its own heading.
    for (u32 i = 0; i < AUD_HAL_DBG_TABLE_CELLS; i++) {
        AudioTableCellAppend(buffer, "| %-20s : %-6s", "outPortId", "isert");
    }
    // Shows ports 0 to 21 of the 55 in outPortPlug, so the index stays inside the array. A port
    // without a usable name still gets its cell, with an empty label.
    for (u32 port = 0; port < kPortRows; port++) {
        AudioTableCellAppend(buffer, "| %-20s : %-6u", WithoutPrefix(AudsGetOutPortName(port), kPortPrefixLen),
                             info->outPortPlug[port].load());
    }
    SendAndDestroy(buffer, a, b);
    return AUD_HAL_DBG_OK;
}

/* One table per used output device (only the open ones for onlyOpen); a
 * table that cannot be built is left out. */
i32 AudhaoPrintPcmDevInfo(u32 onlyOpen, u32 a, u32 b)
{
    AudHalAOInfo *info = StateOrLog();
    if (info == nullptr) {
        return AUD_HAL_DBG_FAILED;
    }
    for (u32 id = 0; id < AUD_AO_PCM_NUM; id++) {
        const AudPcmDevInfo *dev = &info->pcmDevs[id];
        // A device that is not used is skipped in both modes. If none qualifies, nothing is sent
        // and the result is still AUD_HAL_DBG_OK.
        if (dev->used == 0 || (onlyOpen != 0 && dev->opened.load() == 0)) {
            continue;
        }
        // The device context and the extra record are separate arrays with the same index, so both
        // must be taken with the same id.
        PrintOneDevice(dev, &info->devExtra[id], id, a, b);
    }
    return AUD_HAL_DBG_OK;
}

i32 AudhaoDbgGetVersion(u32 argc, char ** /*argv*/, u32 a, u32 b)
{
    if (argc != 0) {
        return InvalidParam(a, b);
    }
    Send(a, b, kVersion);
    return AUD_HAL_DBG_OK;
}

i32 AudhaoDbgGetHalAOInfo(u32 argc, char ** /*argv*/, u32 a, u32 b)
{
    if (argc != 0) {
        return InvalidParam(a, b);
    }
    // The tables go out one after another and the first failure ends the command, so the engine
    // may already have received the base status when the result is a failure.
    if (AudhaoSendHalAOBaseStatus(a, b) != AUD_HAL_DBG_OK || AudhaoSendHalAOCntInfo(a, b) != AUD_HAL_DBG_OK) {
        return AUD_HAL_DBG_FAILED;
    }
    // The pointer needs no new check: both calls above succeed only with a state record, and that
    // record is static.
    return SendOutputEquipInfo(AudGetHalAOInfoPtr(), a, b);
}

i32 AudhaoDbgGetPcmDevInfo(u32 argc, char **argv, u32 a, u32 b)
{
    if (!IsBoolArgument(argc, argv)) {
        return InvalidParam(a, b);
    }
    // "1" limits the output to open devices; another accepted boolean value lists all used ones,
    // open or not.
    return AudhaoPrintPcmDevInfo(AudioStrEquals(argv[0], "1") ? 1u : 0u, a, b);
}

i32 AudhaoDbgGetPcmCallTime(u32 argc, char ** /*argv*/, u32 a, u32 b)
{
    if (argc != 0) {
        return InvalidParam(a, b);
    }
    AudHalAOInfo *info = StateOrLog();
    if (info == nullptr) {
        return AUD_HAL_DBG_FAILED;
    }
    // Fetched once so that all histories of this command go to the same callback.
    AudHalDebugSendFunc sink = Sink();
    for (u32 id = 0; id < AUD_AO_PCM_NUM; id++) {
        AudPcmDevInfo *dev = &info->pcmDevs[id];
        if (dev->used == 0 || dev->opened.load() == 0) {
            continue;
        }
        // Recording is switched on by the first request and stays on, as nothing here clears it. A
        // device whose recording was off is still reported in this call, but intervals timed from
        // now on show up only in a later one.
        if (dev->recordStats.load() == 0) {
            dev->recordStats.store(1);
        }
        AudHalDbgSendHistory(sink, a, b, dev, AudGetAoPcmName(id), AUD_HAL_DBG_CALL_INTERVAL);
        AudHalDbgSendHistory(sink, a, b, dev, AudGetAoPcmName(id), AUD_HAL_DBG_BLOCK_INTERVAL);
    }
    return AUD_HAL_DBG_OK;
}
