// The microphone-array link commands: the trace switches of the link, the
// up-channel check, the debug counters of an array, the
// terminal adaptation, one entry of the channel command log, the API and
// transfer command logs, the control-stream recording and one recorded
// frame, the LED counters, the receive sync buffer, the arrays' sleep and
// the sync frame counts. Every index from an argument is checked before a
// record is read.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "aud_debug_cmds.h"
#include "acm_buffer.h"
#include "aud_debug_util.h"
#include "aud_hal_ai.h"
#include "auds_aitask_info.h"
#include "audm_ctrl.h"
#include "auds_mic_array.h"
#include "os_thread.h"

using auddbg::Fail;
using auddbg::Send;
using auddbg::SendBuff;
using auddbg::Text;

namespace {

#define AUDS_DBG_INVALID "invalid param\r\n"
#define AUDS_DBG_MALLOC_FAILED "Malloc Mem Fail\r\n"
constexpr u32 kTextSize = 6144;
constexpr u32 kBigTextSize = 12288;
constexpr i32 kArrayMax = 2;
constexpr u32 kLogEntries = 200;
constexpr u32 kEntryBytes = 384;
constexpr u32 kEntryWords = kEntryBytes / 4;
constexpr u32 kStrmFrames = 400;

const char *const kDbgLabels[] = {
    " ulGetFromEQueFailed:       %u  \r\n", " ulGetFromEQueOk:           %u  \r\n", "ulPostMCmd2FQueFailed:     %u  \r\n",
    " ulPostMCmd2FQueOk:         %u  \r\n", " ulPostSCmd2FQueFailed:     %u  \r\n", "ulPostSCmd2FQueOk:         %u  \r\n",
    " ulGetFQueStatusFailed:     %u  \r\n", " ulGetFQueStatusOk:         %u  \r\n", "ulGetFromFQueFailed:       %u  \r\n",
    " ulGetFromFQueOk:           %u  \r\n", " ulPackChnnlCmdFailed:      %u  \r\n", "ulPackChnnlCmdOk:          %u  \r\n",
    " ulParseInvalidAckHeader:   %u  \r\n", " ulParseAckHeaderSuccess:   %u  \r\n", "ulParseInvalidAckXor:      %u  \r\n",
    " ulParseAckTimeout:         %u  \r\n", " ulGetAckTimeoutFailed:     %u  \r\n", "ulParseAckInvalidCmd:      %u  \r\n",
    " ulParseAckOk:              %u  \r\n", " ulMscAllocFailed:          %u  \r\n", "ulMscSendFailed:           %u  \r\n",
    " ulRouteAckFailed:          %u  \r\n", " ulRouteAckOk:              %u  \r\n", "ulAckCallbackFailed:       %u  \r\n",
    " ulAckCallbackOk:           %u  \r\n", " ulRefreshStatusFailed:     %u  \r\n", "ulRefreshStatusOk:         %u  \r\n",
    " ulSemPFailed:              %u  \r\n", " ulSemVFailed:              %u  \r\n", "ulRcvBufFull:              %u  \r\n",
    " ulRcvBufGetWrAddrFailed:   %u  \r\n", " ulRcvBufWriteFailed:       %u  \r\n", "ulRcvBufReadFailed:        %u  \r\n",
    " ulRcvBufSearchHeader:      %u  \r\n", " ulRcvBufTrySyncOk:         %u  \r\n", "ulRcvBufTrySyncFailed:     %u  \r\n",
    " ulRcvBufDataNotEnoughTimes %u  \r\n", " ulRcvSearchAckOk:          %u  \r\n", "ulRcvSearchAckFailed:      %u  \r\n",
    " ulGetKeyStatusFailed:      %u  \r\n", " ulInitKeyStatusFailed:     %u  \r\n", "ulPhyLinkTimes:            %u  \r\n",
    " ulPhyUnlinkTimes:          %u  \r\n", " ulSendCmdSyncPost2QOk:     %u  \r\n", "ulSendCmdSyncPost2QFailed: %u  \r\n",
    " ulLinkOk:                  %u  \r\n",
};
constexpr u32 kDbgWords = sizeof(AudMicDbgInfo) / sizeof(u32);
static_assert(sizeof(kDbgLabels) / sizeof(kDbgLabels[0]) == kDbgWords, "one label per debug counter");

u32 LittleWord(const u8 *at)
{
    return static_cast<u32>(at[0]) | static_cast<u32>(at[1]) << 8 | static_cast<u32>(at[2]) << 16 |
           static_cast<u32>(at[3]) << 24;
}

// The control-stream show position of GetCtrlStrm.
u32 g_showPos = 0;

void Log(const char *label, u32 argc, char **argv, u32 result)
{
    AudioLogSshResult(label, static_cast<i32>(argc), argv, result);
}

constexpr u32 kLogTextSize = 49152;

// Direction 0 or 1 and a count of entries 0..199.
bool LogArgs(u32 argc, char **argv, i32 *dir, i32 *count)
{
    return argc == 2 && argv != nullptr && auddbg::IntArg(argv[0], 0, 1, dir) &&
           auddbg::IntArg(argv[1], 0, static_cast<i32>(kLogEntries) - 1, count);
}

const char *DirName(i32 dir)
{
    return dir == 0 ? "Snd" : "Rcv";
}

// The input HAL's API command log entry and its command 28 request.
struct ApiCmd {
    u32 micId;
    u32 cmdId;
    u32 cmdType;
};
struct ApiLogArg {
    u32 head[2];
    const ApiCmd *log;
    u32 direction;
};
static_assert(offsetof(ApiLogArg, log) == 8 && offsetof(ApiLogArg, direction) == 16, "command 28 request");

const char *const kLedLabels[AUD_MIC_LED_REC_WORDS] = {
    "ulRcvLink:                     %u \r\n", " ulRcvUnlink:                   %u \r\n",
    "ulRcvKeyOn:                    %u \r\n", " ulRcvKeyOff:                   %u \r\n",
    "ulVerifyLinkSetLed:            %u \r\n", "ulVerifyKeySetLed:             %u \r\n",
    "ulAudSetLedOk:                %u \r\n",  " ulAudSetLedFailed:            %u \r\n",
    "ulLinkSetLedOK:                %u \r\n", " ulLinkSetLedFailed:            %u \r\n",
    "ulKeySetLedOK:                 %u \r\n", " ulKeySetLedFailed:             %u \r\n",
    "ulRcvErrACkData:               %u \r\n", "------------for test ------------\r\n ulRcvLocalMuteOk:              %u \r\n",
    "ulSendMaKey2MasterOk:          %u \r\n", " ulSendMaKey2MasterFailed:      %u \r\n",
};

// The trace levels by switch index.
const char *const kTraceLevels[AUD_MIC_TRACE_LEVELS] = {"err", "warn", "info"};

void SendTraceSet(char *text, const char *level, u32 wordA, u32 wordB)
{
    (void)snprintf(text, kTextSize, "SetTrace: %s %s.\r\n", level, "succeed");
    Send(wordA, wordB, text);
}

}  // namespace

extern "C" {

u32 AudMicDbgFillSetTraceInfo(char *text, const char *level, u32 value, u32 wordA, u32 wordB)
{
    if (text == nullptr || level == nullptr) {
        return AUD_DBG_FAIL;
    }
    for (u32 i = 0; i < AUD_MIC_TRACE_LEVELS; i++) {
        if (strcmp(level, kTraceLevels[i]) == 0) {
            AudsSetMicTraceSwitch(i, value);
            SendTraceSet(text, kTraceLevels[i], wordA, wordB);
            return 0;
        }
    }
    // The name is shown no longer than an argument's field.
    (void)snprintf(text, kTextSize, "Invalid debug level[%.*s] .\r\n", static_cast<int>(AUD_DBG_ARG_MAX), level);
    Send(wordA, wordB, text);
    return AUD_DBG_FAIL;
}

i32 AudMicDbgSetTrace(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const char *label = "AudMic SetTrace";
    if (argc != 2 || argv == nullptr || !auddbg::ArgFits(argv[0]) || !auddbg::ArgFits(argv[1]) ||
        !(AudioStrEqualsCase(argv[1], "on") || AudioStrEqualsCase(argv[1], "off"))) {
        Log(label, argc, argv, AUD_DBG_FAIL);
        return Fail();
    }
    std::unique_ptr<char[]> text(new (std::nothrow) char[kTextSize]());
    if (text == nullptr) {
        Send(wordA, wordB, AUDS_DBG_MALLOC_FAILED);
        Log(label, argc, argv, AUD_DBG_FAIL);
        return Fail();
    }
    const u32 on = AudioStrEqualsCase(argv[1], "on") ? 1u : 0u;
    if (AudioStrEqualsCase(argv[0], "all")) {
        for (u32 i = 0; i < AUD_MIC_TRACE_LEVELS; i++) {
            AudsSetMicTraceSwitch(i, on);
            SendTraceSet(text.get(), kTraceLevels[i], wordA, wordB);
        }
        Log(label, argc, argv, 0);
        return 0;
    }
    const u32 ret = AudMicDbgFillSetTraceInfo(text.get(), argv[0], on, wordA, wordB);
    Log(label, argc, argv, ret);
    return static_cast<i32>(ret);
}

i32 AudDbgCheckUpChannel(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const char *label = "audmic CheckUpChannel";
    if (argv == nullptr) {
        return Fail();
    }
    Text text(kTextSize);
    if (!text) {
        Send(wordA, wordB, AUDS_DBG_MALLOC_FAILED);
        Log(label, argc, argv, AUD_DBG_FAIL);
        return Fail();
    }
    u32 on = 0;
    if (argc != 1 || !auddbg::BoolArg(argv[0], &on)) {
        Send(wordA, wordB, AUDS_DBG_INVALID);
        Log(label, argc, argv, AUD_DBG_FAIL);
        return Fail();
    }
    AudMicSetCheckUpChannel(on);
    AudStrBuffAppend(text.get(), "%s", on != 0 ? "start checking up channel\r\n" : "stop checking up channel\r\n");
    SendBuff(wordA, wordB, text.get());
    Log(label, argc, argv, 0);
    return 0;
}

i32 AudMicDbgGetAckCtrl(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    Text text(kTextSize);
    if (!auddbg::Have(text, wordA, wordB)) {
        return Fail();
    }
    i32 id = 0;
    if (argc != 1 || argv == nullptr || !auddbg::IntArg(argv[0], 0, kArrayMax, &id)) {
        return Fail();
    }
    AudMicCtrlInfo ctrl;
    if (AudMicGetMicCtrl(static_cast<u32>(id), &ctrl, sizeof(ctrl)) != 0) {
        return Fail();
    }
    AudStrBuff *t = text.get();
    AudStrBuffAppend(t, "mic array [%d] :  \r\n", id);
    AudStrBuffAppend(t, "----------ACK base info--------\r\n bEnableAckCheck:               %u  \r\n", ctrl.bAckCheck);
    AudStrBuffAppend(t, "------------Rcv-sync info----------\r\n ulRcvCmdSyncFrameCnt:          %u  \r\n",
                     ctrl.syncedFrameCnt);
    AudStrBuffAppend(t, "bRcvCmdNeedSync:               %u  \r\n bFirstRcvCmdSyncOk:            %u  \r\n", ctrl.bResync,
                     ctrl.bRcvSyncOk);
    AudStrBuffAppend(t, "g_upNeedSyncFrame:           %u  \r\n", AudMicGetUpNeedSyncFrame());
    AudStrBuffAppend(t, " ----------Send-sync info--------\r\nulSendCmdSyncRcvAckFrameCnt:   %u  \r\n", ctrl.syncAckCnt);
    AudStrBuffAppend(t, " bSendCmdNeedSync:              %u  \r\nbFirstSendCmdSyncOk:           %u  \r\n",
                     ctrl.bNeedSendSync, ctrl.bSendSyncOk);
    AudStrBuffAppend(t, " g_downNeedSyncFrame:         %u  \r\n", AudMicGetDownNeedSyncFrame());
    AudStrBuffAppend(t, "------------other ctrl info--------\r\n bInitedMicKeyRcved:            %u  \r\n",
                     ctrl.bKeyStatusInit);
    AudStrBuffAppend(t, "bNeedSendCmdAgain:             %u  \r\n ulSendCmdAgainCnt:             %u  \r\n", ctrl.bResend,
                     ctrl.resendCnt);
    AudStrBuffAppend(t, "------------ACK debug info---------\r\nulCurTimeout:                  %u  \r\n", ctrl.curTimeout);
    AudStrBuffAppend(t, " ulNotRcvAckTimes:              %u  \r\n", ctrl.timeoutCnt);
    AudStrBuffAppend(t, "-----------KeyCtrlStatus----------\r\n g_bMAKeyCtrlStatus:            %u  \r\n",
                     AudMicGetMaKeyCtrlStatus());
    AudStrBuffAppend(t, "-----------common info----------\r\n g_bAudMicEquiptestSwitch:     %u  \r\n",
                     AudMicGetEquiptestSwitch());
    AudStrBuffAppend(t, "g_enAudMicStatus:             %u \r\n ulNotSyncOkCnt:               %u  \r\n", AudMicGetStatus(),
                     ctrl.notSyncCnt);
    AudStrBuffAppend(t, "mic array ctrl mode:          %u\r\n", AudGetMaKeyCtrlType());
    SendBuff(wordA, wordB, t);
    // The transfer command being processed, word by word.
    AudStrBuffReset(t);
    AudStrBuffAppend(t, "latest processing trs cmd :  \r\n");
    for (u32 i = 0; i < kEntryWords; i++) {
        AudStrBuffAppend(t, "0x%08x ", LittleWord(ctrl.lastCmd + 4 * i));
    }
    SendBuff(wordA, wordB, t);
    return 0;
}

i32 AudMicDbgGetDbgInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 id = 0;
    if (argc != 1 || argv == nullptr || !auddbg::IntArg(argv[0], 0, kArrayMax, &id)) {
        Send(wordA, wordB, AUDS_DBG_INVALID);
        return Fail();
    }
    Text text(kBigTextSize);
    if (!auddbg::Have(text, wordA, wordB)) {
        return Fail();
    }
    AudMicDbgInfo info = {};
    if (AudMicGetMicDbgInfo(static_cast<u32>(id), &info, sizeof(info)) != 0) {
        return Fail();
    }
    u32 words[kDbgWords];
    memcpy(words, &info, sizeof(words));
    AudStrBuff *t = text.get();
    AudStrBuffAppend(t, "mic array [%d] :  \r\n", id);
    AudStrBuffAppend(t, "----------debug info--------\r\n");
    for (u32 i = 0; i < kDbgWords; i++) {
        AudStrBuffAppend(t, kDbgLabels[i], words[i]);
    }
    SendBuff(wordA, wordB, t);
    return 0;
}

i32 AudDbgGetTermAdapt(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (!auddbg::NoArgs(argc, wordA, wordB)) {
        return Fail();
    }
    Text text(kTextSize);
    if (!auddbg::Have(text, wordA, wordB)) {
        return Fail();
    }
    const AudMicTermAdptCtrl *adapt = AudGetMicCtrlPtr();
    u32 head[4] = {};
    if (adapt != nullptr) {
        memcpy(head, adapt, sizeof(head));
    }
    AudStrBuff *t = text.get();
    AudStrBuffAppend(t, "-------adapt------\r\nbAdapted:       %u \r\n ulMicNum:       %u \r\nulAiSlot:       %u \r\n "
                        "ulAoSlot:       %u \r\n",
                     head[0], head[1], head[2], head[3]);
    SendBuff(wordA, wordB, t);
    AudStrBuffReset(t);
    AudStrBuffAppend(t, "g_culMicCtrlOffset:     %u \r\n", AudsGetMicCtrlOffset());
    AudStrBuffAppend(t, "index    slot1   slot2 \r\n");
    for (u32 i = 0; i < AUDIO_E_MIC_ARRAY_ID_BUTT; i++) {
        AudStrBuffAppend(t, "%-8u 0x%x 0x%x  \r\n", i, adapt != nullptr ? adapt->slot[i].upSlot : 0u,
                         adapt != nullptr ? adapt->slot[i].downSlot : 0u);
    }
    SendBuff(wordA, wordB, t);
    return 0;
}

i32 AudMicDbgGetChnnlCmdLog(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 dir = 0;
    i32 index = 0;
    if (argc != 2 || argv == nullptr || !auddbg::IntArg(argv[0], 0, 1, &dir) ||
        !auddbg::IntArg(argv[1], 0, static_cast<i32>(kLogEntries) - 1, &index)) {
        Send(wordA, wordB, AUDS_DBG_INVALID);
        return Fail();
    }
    Text text(kTextSize);
    std::unique_ptr<u8[]> log(new (std::nothrow) u8[kLogEntries * kEntryBytes]);
    if (!text || log == nullptr) {
        Send(wordA, wordB, AUDS_DBG_MALLOC_FAILED);
        return Fail();
    }
    if (AudMicGetMicChnnlCmdLog(static_cast<u32>(dir), log.get(), kLogEntries * kEntryBytes) != 0) {
        return Fail();
    }
    AudStrBuff *t = text.get();
    AudStrBuffAppend(t, "dir:   %s  index:  %d \r\n", dir == 0 ? "Snd" : "Rcv", index);
    const u8 *entry = log.get() + static_cast<u32>(index) * kEntryBytes;
    for (u32 w = 0; w < kEntryWords; w++) {
        u32 word = 0;
        memcpy(&word, entry + 4 * w, sizeof(word));
        AudStrBuffAppend(t, "0x%08x ", word);
    }
    SendBuff(wordA, wordB, t);
    return 0;
}

i32 AudMicDbgGetCtrlStrm(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    if (argc == 0 || argv == nullptr) {
        return Fail();
    }
    u32 index = 0;
    if (argc == 1 && auddbg::ArgFits(argv[0]) && AudioStrEqualsCase(argv[0], "show")) {
        index = g_showPos;
        g_showPos = (g_showPos + 1) % kStrmFrames;
    } else if (argc == 2 && auddbg::ArgFits(argv[0]) && AudioStrEqualsCase(argv[0], "seek")) {
        i32 seek = 0;
        if (!auddbg::IntArg(argv[1], 0, static_cast<i32>(kLogEntries) - 1, &seek)) {
            Send(wordA, wordB, AUDS_DBG_INVALID);
            return Fail();
        }
        index = static_cast<u32>(seek);
        g_showPos = index;
    } else {
        return Fail();
    }
    Text text(kTextSize);
    if (!auddbg::Have(text, wordA, wordB)) {
        return Fail();
    }
    const u32 end = AudGetMicCtrlStrmFrameEnd();
    const u32 frame = index < end ? index : end;
    u8 data[kEntryBytes] = {};
    if (frame >= kStrmFrames || AudGetMicStrmFrameLog(frame, data, sizeof(data)) != 0) {
        return Fail();
    }
    AudStrBuff *t = text.get();
    for (u32 w = 0; w < kEntryWords; w++) {
        AudStrBuffAppend(t, "0x%08x, ", LittleWord(data + 4 * w));
        if (w % 8 == 7) {
            AudStrBuffAppend(t, "  \r\n");
        }
    }
    SendBuff(wordA, wordB, t);
    return 0;
}

i32 AudMicDbgSetSleep(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const char *label = "audmic SetMicSleep";
    u32 sleep = 0;
    if (argc != 1 || argv == nullptr || !auddbg::ArgFits(argv[0])) {
        Log(label, argc, argv, AUD_DBG_FAIL);
        return Fail();
    }
    if (AudioStrEqualsCase(argv[0], "on")) {
        sleep = 1;
    } else if (!AudioStrEqualsCase(argv[0], "off")) {
        Log(label, argc, argv, AUD_DBG_FAIL);
        return Fail();
    }
    (void)AudMicNotifyDevSleep(0, sleep);
    char text[64];
    (void)snprintf(text, sizeof(text), "bSleep:   %u \r\n", sleep);
    Send(wordA, wordB, text);
    Log(label, argc, argv, 0);
    return 0;
}

i32 AudDbgSetSyncFrameCnt(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const char *label = "audmic SetSyncFrameCnt";
    i32 up = 0;
    i32 down = 0;
    if (argc != 2 || argv == nullptr || !auddbg::IntArg(argv[0], 50, 100, &up) ||
        !auddbg::IntArg(argv[1], 50, 100, &down)) {
        Log(label, argc, argv, AUD_DBG_FAIL);
        return Fail();
    }
    AudMicSetUpNeedSyncFrame(static_cast<u32>(up));
    AudMicSetDownNeedSyncFrame(static_cast<u32>(down));
    Send(wordA, wordB, "set frame success!");
    Log(label, argc, argv, 0);
    return 0;
}

i32 AudMicDbgGetApiCmdLog(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const AudAiHalCmdFn cmd = __atomic_load_n(&g_stAIProInfo.aiAdaptCMDControlFunc, __ATOMIC_ACQUIRE);
    if (cmd == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!", __func__,
                            "aiAdaptCMDControlFunc");
        return 1;
    }
    i32 dir = 0;
    i32 count = 0;
    if (!LogArgs(argc, argv, &dir, &count)) {
        Send(wordA, wordB, AUDS_DBG_INVALID);
        return Fail();
    }
    const u32 *sums = nullptr;
    ApiLogArg logArg = {{0, 0}, nullptr, static_cast<u32>(dir)};
    if (cmd(AIADAPT_E_CMD_GET_MIC_API_CMD_SUM, &sums) != AUD_HAL_OK || sums == nullptr ||
        cmd(AIADAPT_E_CMD_GET_MIC_API_CMD_LOG, &logArg) != AUD_HAL_OK || logArg.log == nullptr) {
        return Fail();
    }
    Text text(kLogTextSize);
    if (!auddbg::Have(text, wordA, wordB)) {
        return Fail();
    }
    AudStrBuff *t = text.get();
    AudStrBuffAppend(t, "dir:   %s \r\n", DirName(dir));
    AudStrBuffAppend(t, "Index MicId CmdId CmdType\r\n");
    const u32 logged = sums[dir] < kLogEntries ? sums[dir] : kLogEntries;
    const u32 shown = static_cast<u32>(count) < logged ? static_cast<u32>(count) : logged;
    for (u32 i = 0; i < shown; i++) {
        const ApiCmd &e = logArg.log[i];
        AudStrBuffAppend(t, "%-5u %-5u %-5u %-7u\r\n", i, e.micId, e.cmdId, e.cmdType);
    }
    SendBuff(wordA, wordB, t);
    return 0;
}

i32 AudMicDbgGetTrsCmdLog(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 dir = 0;
    i32 count = 0;
    if (!LogArgs(argc, argv, &dir, &count)) {
        Send(wordA, wordB, AUDS_DBG_INVALID);
        return Fail();
    }
    Text text(kLogTextSize);
    if (!auddbg::Have(text, wordA, wordB)) {
        return Fail();
    }
    const u32 logged = AudMicGetMicTrsCmdSum(static_cast<u32>(dir));
    const u32 shown = static_cast<u32>(count) < logged ? static_cast<u32>(count) : logged;
    AudStrBuff *t = text.get();
    AudStrBuffAppend(t, "dir:   %s \r\n", DirName(dir));
    AudStrBuffAppend(t, "Index MicId CmdId CmdType DataLen Data\r\n");
    for (u32 i = 0; i < shown; i++) {
        AudMicTrsCmd e;
        if (AudMicGetCmdLog(static_cast<u32>(dir), i, &e, sizeof(e)) != 0) {
            continue;
        }
        AudStrBuffAppend(t, "%-5d %-5u %-5u %-7u %-7u ", static_cast<int>(i), e.micId, e.cmdId, e.cmdType, e.dataLen);
        if (e.cmdId == AUD_MIC_CMD_LED) {
            u16 first = 0;
            memcpy(&first, e.data, sizeof(first));
            AudStrBuffAppend(t, "%u", static_cast<u32>(first));
        }
        AudStrBuffAppend(t, "     \r\n");
    }
    SendBuff(wordA, wordB, t);
    return 0;
}

// Recording starts with the switch off while the count and end position go
// back to 0, each step given a capture period to be seen.
i32 AudMicDbgSetCtrlStrm(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const char *label = "audmic SetCtrlStrm";
    Text text(kTextSize);
    if (!text) {
        Send(wordA, wordB, AUDS_DBG_MALLOC_FAILED);
        Log(label, argc, argv, AUD_DBG_FAIL);
        return Fail();
    }
    if (argc != 0) {
        i32 id = 0;
        const bool on = argc == 2 && argv != nullptr && auddbg::ArgFits(argv[0]) && AudioStrEqualsCase(argv[0], "on");
        const bool off = argc == 2 && argv != nullptr && auddbg::ArgFits(argv[0]) && AudioStrEqualsCase(argv[0], "off");
        if ((!on && !off) || !auddbg::IntArg(argv[1], 0, kArrayMax, &id)) {
            Send(wordA, wordB, AUDS_DBG_INVALID);
            Log(label, argc, argv, AUD_DBG_FAIL);
            return Fail();
        }
        AudMicSetSaveCtrlStrm(0);
        if (on) {
            OsSleepMs(200);
            AudMicResetCtrlStrm();
            OsSleepMs(200);
            AudMicSetSaveCtrlStrm(1);
            AudMicSetStrmMidId(static_cast<u32>(id));
        }
    }
    AudStrBuffAppend(text.get(), "g_bAudMicSaveCtrlStrm:        %u \r\ng_lAudMicSaveCtrlStrmMidId:   %d \r\n",
                     AudGetMicSaveCtrlStrm(), static_cast<int>(AudGetMicStrmMidId()));
    SendBuff(wordA, wordB, text.get());
    Log(label, argc, argv, 0);
    return 0;
}

i32 AudMicDbgGetMicLedRec(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (!auddbg::NoArgs(argc, wordA, wordB)) {
        return Fail();
    }
    Text text(kBigTextSize);
    if (!auddbg::Have(text, wordA, wordB)) {
        return Fail();
    }
    AudMicLedRec rec = {};
    (void)AudMicGetLedRec(&rec, sizeof(rec));
    for (u32 i = 0; i < AUD_MIC_LED_REC_WORDS; i++) {
        AudStrBuffAppend(text.get(), kLedLabels[i], rec.words[i]);
    }
    SendBuff(wordA, wordB, text.get());
    return 0;
}

i32 AudDbgGetSyncCmdBufInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    Text text(kTextSize);
    if (!auddbg::Have(text, wordA, wordB)) {
        return Fail();
    }
    i32 id = 0;
    if (argc != 1 || argv == nullptr || !auddbg::IntArg(argv[0], 0, kArrayMax, &id)) {
        Send(wordA, wordB, AUDS_DBG_INVALID);
        return Fail();
    }
    AudStrBuffAppend(text.get(), "micRcvSyncCmdBuffer[%u]: \r\n", static_cast<u32>(id));
    ACM_S_BUF buf = {};
    if (AudMicGetAcmBuff(static_cast<u32>(id), &buf, sizeof(buf)) != 0) {
        return Fail();
    }
    AudStrBuffAppend(text.get(), "ulBufLen: %u\r\n enType: %u\r\n ulCheckCode: %u\r\n ulHeadIndex: %u\r\n ulTailIndex: %u\r\n",
                     buf.dstSize, buf.enType, buf.checkCode, buf.headIndex, buf.tailIndex);
    SendBuff(wordA, wordB, text.get());
    return 0;
}

}  // extern "C"
