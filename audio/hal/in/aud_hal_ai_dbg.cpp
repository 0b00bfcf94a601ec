/*
 * The input HAL's debug commands: the library state, the I2S slot checks,
 * one table per PCM input device and the devices' interval histories, as
 * text through the engine's debug-output callback. They only read the state
 * (the call-time command also switches history recording on), on the
 * engine's debug thread while the capture threads change it, so one table
 * can mix values of different periods.
 */
#include "aud_hal_ai_dbg.h"

#include "aud_ai_cap.h"
#include "aud_common.h"
#include "aud_hal_dbg.h"

#define AI_DBG_LOG_ERR 3u

namespace {

const char kVersion[] = "Hal AI version: V2.1.0";
const char kBufferFailed[] = "all audio debug string buffer failed\r\n";
const char kPrintFailed[] = "PrintPcmDevInfo failed!\r\n";

// Gives the state record, or logs an error and returns null. A caller that gets null ends with
// AUD_HAL_DBG_FAILED and builds no table, since the output callback lives in the same record.
AudHalAIInfo *StateOrLog()
{
    AudHalAIInfo *info = AudGetHalAIInfoPtr();
    if (info == nullptr) {
        AudHalAdaptLog(AI_DBG_LOG_ERR, __FILE__, __LINE__, "Check pointer Failed ! %s is NULL ~!", "halAIInfoPtr");
    }
    return info;
}

// Looks the callback up anew at each Send, so one registered later is used by the next text. The
// result is null as long as none is registered.
AudHalDebugSendFunc Sink()
{
    AudHalAIInfo *info = AudGetHalAIInfoPtr();
    return info != nullptr ? info->callBack.debugSendFunc : nullptr;
}

// The words a and b arrive with the engine's command; the functions here hand them on unchanged
// and never look at them.
void Send(u32 a, u32 b, const char *text)
{
    AudHalDbgSend(Sink(), a, b, text);
}

// Shared refusal of a wrong argument list: sends the text and yields the code to return, so a
// command can leave with one statement before it touches the state.
i32 InvalidParam(u32 a, u32 b)
{
    Send(a, b, AUD_HAL_DBG_INVALID_PARAM);
    return AUD_HAL_DBG_FAILED;
}

// The caller owns the buffer and has to test it for null before it appends cells. SendAndDestroy
// releases it on the success path.
AudStrBuff *TableBuffer()
{
    AudStrBuff *buffer = AudStrBuffCreate(AUD_HAL_DBG_TABLE_BYTES);
    AudioTableRowCells(buffer, AUD_HAL_DBG_TABLE_CELLS);
    return buffer;
}

// The text is sent first because the string is taken from the buffer. The caller must not use the
// buffer after this call.
void SendAndDestroy(AudStrBuff *buffer, u32 a, u32 b)
{
    Send(a, b, AudStrBufStr(buffer));
    AudStrBuffDestroy(buffer);
}

// Pads the label to 20 characters and the value to 9 so that the columns line up. Nothing is cut:
// a ten-digit value such as 4294967295 just makes its cell one character wider.
void CellU(AudStrBuff *buffer, const char *label, u32 value)
{
    AudioTableCellAppend(buffer, "| %-20s :%-9u", label, value);
}

// Signed twin of CellU for the time cells. The callers cast the word to i32, so a stored
// 0xFFFFFFFF is shown as -1 and not as 4294967295.
void CellD(AudStrBuff *buffer, const char *label, i32 value)
{
    AudioTableCellAppend(buffer, "| %-20s :%-9d", label, value);
}

/* One device's table; -1 when its buffer cannot be created. */
i32 PrintOneDevice(const AudPcmDevInfo *dev, u32 id, u32 a, u32 b)
{
    AudStrBuff *buffer = TableBuffer();
    if (buffer == nullptr) {
        Send(a, b, AUD_HAL_DBG_MALLOC_FAIL);
        return AUD_HAL_DBG_FAILED;
    }
    AudioTableTitle(buffer, "**********%s INFO****************************", AudAiPcmDevName(id));
    CellU(buffer, "pcmDevID", dev->pcmId);
    CellU(buffer, "deviceIsUsed", dev->used);
    // Atomic members are read with load(), plain members that change at run time through
    // AudHalDbgPeek. A new cell has to follow the same split.
    CellU(buffer, "pcmOpenFlag", dev->opened.load());
    CellU(buffer, "isReady", dev->isReady.load());
    CellU(buffer, "pcmStatus", dev->state.load());
    CellU(buffer, "cardId", AudHalDbgPeek(dev->cardId));
    CellU(buffer, "devicesId", AudHalDbgPeek(dev->deviceId));
    CellU(buffer, "subDvcId", AudHalDbgPeek(dev->subDevice));
    CellU(buffer, "enaleTimeRecord", dev->recordStats.load());
    CellU(buffer, "threadCreated", dev->threadAlive.load());
    CellU(buffer, "createTheadFiledCnt", AudHalDbgPeek(dev->createFailures));
    CellU(buffer, "tryCreateTheadCnt", AudHalDbgPeek(dev->createRetries));
    CellU(buffer, "processFailedCnt", AudHalDbgPeek(dev->processFailedCnt));
    // Labels and fields differ in name from here on: runTimes shows blockCount, pcmCallTime shows
    // callInterval, blockTimeLess shows fastBlocks and halBlockMaxTime shows timeoutThreshold.
    // Search the code for the field, not for the label.
    CellU(buffer, "runTimes", AudHalDbgPeek(dev->blockCount));
    CellU(buffer, "retNoneZreoTime", AudHalDbgPeek(dev->retNoneZreoTime));
    CellD(buffer, "pcmMaxBlockTime", (i32)AudHalDbgPeek(dev->maxBlockTime));
    CellD(buffer, "pcmBlockTime", (i32)AudHalDbgPeek(dev->blockTime));
    CellD(buffer, "pcmCallTime", (i32)AudHalDbgPeek(dev->callInterval));
    CellD(buffer, "pcmMaxCallTime", (i32)AudHalDbgPeek(dev->maxCallInterval));
    CellU(buffer, "blockTimeOut", AudHalDbgPeek(dev->blockTimeouts));
    CellU(buffer, "callTimeOut", AudHalDbgPeek(dev->callTimeouts));
    CellU(buffer, "blockTimeLess", AudHalDbgPeek(dev->fastBlocks));
    CellU(buffer, "pcmReturnErrTimes", AudHalDbgPeek(dev->pcmReturnErrTimes));
    // Two separate counters appear in this table: this cell shows reopenCount, while the reOpenCnt
    // cell further down shows the field of that name.
    CellU(buffer, "reOpenPcmDevTimes", dev->reopenCount.load());
    CellU(buffer, "taskAffinity", dev->taskAffinity);
    CellU(buffer, "isDriver", dev->isDriver.load());
    CellU(buffer, "streamProcMaxErrCnt", AudHalDbgPeek(dev->streamProcMaxErrCnt));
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
    return AUD_HAL_DBG_OK;
}

// The count and the array pointer are tested first, so argv[0] is read only when there is exactly
// one argument. After a true result the caller may read argv[0] as well.
bool IsBoolArgument(u32 argc, char **argv)
{
    return argc == 1 && argv != nullptr && AudioIsBoolValue(argv[0]);
}

}  // namespace

i32 AudhaiSendHalAIBaseStatus1(u32 a, u32 b)
{
    AudHalAIInfo *info = StateOrLog();
    if (info == nullptr) {
        return AUD_HAL_DBG_FAILED;
    }
    AudStrBuff *buffer = TableBuffer();
    if (buffer == nullptr) {
        Send(a, b, kBufferFailed);
        return AUD_HAL_DBG_FAILED;
    }
    // The one source besides the state record. Without a capability record the arrayMicCtrl cell
    // shows 0, the same as for a terminal whose arrayMic value is 0.
    const AudHaiDevCapability *capability = AudHaiGetDevCapability();
    // The values are loaded into this array before any formatting, and the loop below prints them
    // in this order, so a new status needs just one more row. The cells hold u32; scoSample is
    // signed and is therefore appended after the loop with its own format.
    const struct {
        const char *label;
        u32 value;
    } cells[] = {
        {"terminalType", info->terminalType},
        {"aiThreadRunFlag", info->aiThreadRunFlag.load()},
        {"audSleepState", info->audSleepState.load()},
        {"isCodecCpu", info->isCodecCpu.load()},
        {"is3ACpu", info->is3ACpu.load()},
        {"isMasterCpu", info->isMasterCpu.load()},
        {"isOpsOnCpu", info->isOpsOnCpu.load()},
        {"srEnable", info->srEnable.load()},
        {"bLineInInsert", info->bLineInInsert.load()},
        {"bIIS1InResetFlag", info->bIIS1InResetFlag.load()},
        {"iisNeedReset", info->iisNeedReset.load()},
        {"iisReopenTest", info->iisReopenTest.load()},
        {"bAIOActiveAiThread", info->bAIOActiveAiThread.load()},
        {"bPcmReopenScheme", info->bPcmReopenScheme.load()},
        {"audMicRcvEnable", info->audMicRcvEnable.load()},
        {"arrayMicCtrl", capability != nullptr ? (u32)capability->arrayMic : 0u},
    };
    AudioTableTitle(buffer, "-------------------------HalAI Base Status---------------------");
    for (const auto &cell : cells) {
        AudioTableCellAppend(buffer, "| %-19s : %-8u", cell.label, cell.value);
    }
    AudioTableCellAppend(buffer, "| %-19s : %-8d", "scoSample", (int)info->scoSample.load());
    SendAndDestroy(buffer, a, b);
    return AUD_HAL_DBG_OK;
}

i32 AudhaiSendHalAICntInfo(u32 a, u32 b)
{
    AudHalAIInfo *info = StateOrLog();
    if (info == nullptr) {
        return AUD_HAL_DBG_FAILED;
    }
    AudStrBuff *buffer = TableBuffer();
    if (buffer == nullptr) {
        Send(a, b, AUD_HAL_DBG_MALLOC_FAIL);
        return AUD_HAL_DBG_FAILED;
    }
    // Same scheme as the base status, but with a value column ten characters wide. That is enough
    // for the largest u32, 4294967295, so a counter cannot push the columns out of line.
    const struct {
        const char *label;
        u32 value;
    } cells[] = {
        {"iis1InProCnt", info->iis1InProCnt.load()}, {"hdmi1InProCnt", info->hdmi1InProCnt.load()},
        {"uacInProCnt", info->uacInProCnt.load()},   {"iisResetCnt", info->iisResetCnt.load()},
        {"driveAICnt", info->driveAICnt.load()},
    };
    AudioTableTitle(buffer, "-------------------------HalAI Count Info---------------------");
    for (const auto &cell : cells) {
        AudioTableCellAppend(buffer, "| %-19s : %-10u", cell.label, cell.value);
    }
    SendAndDestroy(buffer, a, b);
    return AUD_HAL_DBG_OK;
}

// Devices with used equal to 0 are left out, and with a nonzero onlyOpen the closed ones too. If
// no device matches, nothing is sent and the result is still AUD_HAL_DBG_OK.
i32 AudhaiPrintPcmDevInfo(u32 onlyOpen, u32 a, u32 b)
{
    AudHalAIInfo *info = StateOrLog();
    if (info == nullptr) {
        return AUD_HAL_DBG_FAILED;
    }
    for (u32 id = 0; id < AUD_AI_PCM_NUM; id++) {
        const AudPcmDevInfo *dev = &info->pcmDevs[id];
        if (dev->used == 0 || (onlyOpen != 0 && dev->opened.load() == 0)) {
            continue;
        }
        // The first table that cannot be built ends the listing. The tables of the lower ids have
        // gone out by then, so a failed command may still have shown some devices.
        if (PrintOneDevice(dev, id, a, b) != AUD_HAL_DBG_OK) {
            return AUD_HAL_DBG_FAILED;
        }
    }
    return AUD_HAL_DBG_OK;
}

i32 AudhaiDbgGetVersion(u32 argc, char ** /*argv*/, u32 a, u32 b)
{
    if (argc != 0) {
        return InvalidParam(a, b);
    }
    Send(a, b, kVersion);
    return AUD_HAL_DBG_OK;
}

i32 AudhaiDbgGetHalAIInfo(u32 argc, char ** /*argv*/, u32 a, u32 b)
{
    if (argc != 0) {
        return InvalidParam(a, b);
    }
    // The status and the counters are two separate texts. The counters follow only if the status
    // was sent, so the command reports AUD_HAL_DBG_OK only when both were.
    if (AudhaiSendHalAIBaseStatus1(a, b) != AUD_HAL_DBG_OK) {
        return AUD_HAL_DBG_FAILED;
    }
    return AudhaiSendHalAICntInfo(a, b);
}

i32 AudhaiDbgGetIISInfo(u32 argc, char ** /*argv*/, u32 a, u32 b)
{
    if (argc != 0) {
        return InvalidParam(a, b);
    }
    AudHalAIInfo *info = StateOrLog();
    if (info == nullptr) {
        return AUD_HAL_DBG_FAILED;
    }
    // Created directly and not through TableBuffer, because this report consists of plain lines
    // that bring their own line ends. The sections of the I2S inputs share the buffer and go out
    // as one text.
    AudStrBuff *buffer = AudStrBuffCreate(AUD_HAL_DBG_TABLE_BYTES);
    if (buffer == nullptr) {
        Send(a, b, kBufferFailed);
        return AUD_HAL_DBG_FAILED;
    }
    AudStrBuffAppend(buffer, "-------------------------HalAI IIS Info---------------------\r\n");
    AudStrBuffAppend(buffer, "ulSlotDataCnt: %u\r\n", AudHalDbgPeek(info->ulSlotDataCnt));
    // The signed members are read with a relaxed atomic load: each number is read whole, but there
    // is no order between the lines. lLostMach below is unsigned in the record and only printed as
    // signed.
    AudStrBuffAppend(buffer, "lSlotHeadIndex: %d\r\n", (int)__atomic_load_n(&info->lSlotHeadIndex, __ATOMIC_RELAXED));
    AudStrBuffAppend(buffer, "lLostMach: %d\r\n", (int)AudHalDbgPeek(info->lLostMach));
    for (u32 i = 0; i < AUD_AI_IIS_NUM; i++) {
        const AudIisCheckInfo &iis = info->iisCheck[i];
        int n = (int)i;
        AudStrBuffAppend(buffer, "-----------------------------------\r\n");
        AudStrBuffAppend(buffer, "iis%d badSlotDataCnt : %u\r\n", n, AudHalDbgPeek(iis.badSlotDataCnt));
        AudStrBuffAppend(buffer, "iis%d frameConnectCnt: %u\r\n", n, AudHalDbgPeek(iis.frameConnectCnt));
        AudStrBuffAppend(buffer, "iis%d continuityBadSlotCnt: %u\r\n", n, AudHalDbgPeek(iis.continuityBadSlotCnt));
        AudStrBuffAppend(buffer, "iis%d d0d1NotSyncCnt : %u\r\n", n, AudHalDbgPeek(iis.d0d1NotSyncCnt));
        // The three numbers are the gap, d1 and d0 of the last row: with d1 = 120 and d0 = 100 the
        // line ends in 20 120 100.
        AudStrBuffAppend(buffer, "iis%d d0d1Gap(d1-d0) : %d %d %d\r\n", n,
                         (int)__atomic_load_n(&iis.d0d1Gap[0], __ATOMIC_RELAXED),
                         (int)__atomic_load_n(&iis.d0d1Gap[1], __ATOMIC_RELAXED),
                         (int)__atomic_load_n(&iis.d0d1Gap[2], __ATOMIC_RELAXED));
        // The number in brackets is the ulSlotDataCnt at which the maximum was seen. Set against
        // the ulSlotDataCnt at the top of the report it dates the event: 500 at the top and 480
        // here means 20 counts ago.
        AudStrBuffAppend(buffer, "iis%d d0d1MaxGap(d1-d0) : %d[%u]\r\n", n,
                         (int)__atomic_load_n(&iis.d0d1MaxGap, __ATOMIC_RELAXED), AudHalDbgPeek(iis.d0d1MaxGapCnt));
    }
    AudStrBuffAppend(buffer, "\r\n");
    SendAndDestroy(buffer, a, b);
    return AUD_HAL_DBG_OK;
}

i32 AudhaiDbgShowSlotData(u32 /*argc*/, char ** /*argv*/, u32 /*a*/, u32 /*b*/)
{
    return AUD_HAL_DBG_OK;
}

i32 AudhaiDbgGetPcmDevInfo(u32 argc, char **argv, u32 a, u32 b)
{
    if (!IsBoolArgument(argc, argv)) {
        return InvalidParam(a, b);
    }
    // The argument "1" limits the listing to open devices; the other accepted values list each
    // used device, open or not. argv[0] can be read here because IsBoolArgument has checked it.
    if (AudhaiPrintPcmDevInfo(AudioStrEquals(argv[0], "1") ? 1u : 0u, a, b) != AUD_HAL_DBG_OK) {
        Send(a, b, kPrintFailed);
        return AUD_HAL_DBG_FAILED;
    }
    return AUD_HAL_DBG_OK;
}

i32 AudhaiDbgGetPcmCallTime(u32 argc, char ** /*argv*/, u32 a, u32 b)
{
    if (argc != 0) {
        return InvalidParam(a, b);
    }
    AudHalAIInfo *info = StateOrLog();
    if (info == nullptr) {
        return AUD_HAL_DBG_FAILED;
    }
    // Fetched once before the loop, so the histories of one command all go to the same callback.
    AudHalDebugSendFunc sink = Sink();
    for (u32 id = 0; id < AUD_AI_PCM_NUM; id++) {
        AudPcmDevInfo *dev = &info->pcmDevs[id];
        if (dev->used == 0 || dev->opened.load() == 0) {
            continue;
        }
        // Recording starts here if it was off, just before the histories are sent. A device asked
        // for the first time may thus have little to show; repeating the command shows what has
        // gathered since. This command never switches recording off again.
        if (dev->recordStats.load() == 0) {
            dev->recordStats.store(1);
        }
        // Each open device yields two texts, the call intervals first and then the block
        // intervals.
        AudHalDbgSendHistory(sink, a, b, dev, AudAiPcmDevName(id), AUD_HAL_DBG_CALL_INTERVAL);
        AudHalDbgSendHistory(sink, a, b, dev, AudAiPcmDevName(id), AUD_HAL_DBG_BLOCK_INTERVAL);
    }
    return AUD_HAL_DBG_OK;
}
