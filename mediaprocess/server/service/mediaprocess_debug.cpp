// Debug commands of the media-process server.
#include "mediaprocess_debug.h"

#include <ctype.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <vector>

#include "media_process_log.h"
#include "mp_stream_layer.h"
#include "om_log_client.h"
#include "om_ssh_client.h"
#include "rtp_layer.h"
#include "vid_layer.h"

#define MP_LOG_SOURCE "command"

namespace {

constexpr u32 kBadNumber = 0xFFFFFFFFu;
constexpr u32 kRtpModules = 4;
constexpr u32 kRtpDbgLevel = 4;
constexpr u32 kStreamDbgIndex = 5;
constexpr u32 kMaxResendRate = 100;
constexpr u32 kMaxLostRate = 50;
constexpr u32 kMaxRateMode = 3;
constexpr u32 kMaxLogNum = 1000;

char g_out[MP_DBG_OUT_SIZE + 1];

void CmdLog(u8 level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void CmdLog(u8 level, const char *format, ...)
{
    char text[MP_LOG_TEXT_SIZE];
    va_list ap;
    va_start(ap, format);
    (void)vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    NuviOmLogGeneralLogRecord(level, NUVI_OM_LOG_TYPE_DEBUG, MP_LOG_SOURCE, sizeof(MP_LOG_SOURCE) - 1, __LINE__, "%s",
                              text);
}

// Sends text to the session: one call when short, else pieces of 2048 bytes.
void Reply(u32 session0, u32 session1, const char *text, size_t len)
{
    if (len <= MP_DBG_SEND_PIECE) {
        NuviOmSshSend(session0, session1, text, static_cast<u32>(len));
        return;
    }
    size_t at = 0;
    while (len - at > MP_DBG_SEND_PIECE) {
        NuviOmSshSend(session0, session1, text + at, static_cast<u32>(MP_DBG_SEND_PIECE));
        at += MP_DBG_SEND_PIECE;
    }
    NuviOmSshSend(session0, session1, text + at, static_cast<u32>(len - at));
}

void ReplyText(u32 session0, u32 session1, const char *text)
{
    Reply(session0, session1, text, strlen(text));
}

void ReplyNoTask(u32 session0, u32 session1)
{
    ReplyText(session0, session1, MP_NO_RTP_TASK);
}

void ReplyOut(u32 session0, u32 session1)
{
    g_out[MP_DBG_OUT_SIZE] = '\0';
    ReplyText(session0, session1, g_out);
}

void ResetOut()
{
    memset(g_out, 0, sizeof(g_out));
}

// Clears the output buffer, lets print fill it and replies it.
template <typename Print> u32 ReplyPrinted(u32 session0, u32 session1, Print print)
{
    ResetOut();
    (void)print();
    ReplyOut(session0, session1);
    return 0;
}

// As ReplyPrinted once the stream task runs; before, replies that it does not.
template <typename Print> u32 ReplyPrintedWhenRunning(u32 session0, u32 session1, Print print)
{
    if (StreamIsTaskRun() == 0) {
        ReplyNoTask(session0, session1);
        return 0;
    }
    return ReplyPrinted(session0, session1, print);
}

// As ReplyPrinted, but a failed print replies that there is no task.
template <typename Print> u32 ReplyPrintedOrNoTask(u32 session0, u32 session1, Print print)
{
    ResetOut();
    if (print() != 0) {
        ReplyNoTask(session0, session1);
        return 0;
    }
    ReplyOut(session0, session1);
    return 0;
}

// Digits only, no leading zero unless the text is "0"; an empty text passes.
bool IsDecimal(const char *text)
{
    if (text[0] == '0' && text[1] != '\0') {
        return false;
    }
    for (const char *p = text; *p != '\0'; p++) {
        if (!isdigit(static_cast<unsigned char>(*p))) {
            return false;
        }
    }
    return true;
}

u32 ToNumber(const char *text, int base)
{
    if (text == nullptr || text[0] == '\0') {
        return kBadNumber;
    }
    char *end = nullptr;
    errno = 0;
    unsigned long value = strtoul(text, &end, base);
    if (end == nullptr || *end != '\0' || errno != 0 || value > 0xFFFFFFFFul || text[0] == '-') {
        return kBadNumber;
    }
    return static_cast<u32>(value);
}

u32 Decimal(const char *text)
{
    return IsDecimal(text) ? ToNumber(text, 10) : kBadNumber;
}

u32 Hex(const char *text)
{
    return ToNumber(text, 16);
}

bool Argc(u32 argc, char **argv, u32 low, u32 high)
{
    return argv != nullptr && argc >= low && argc <= high;
}

void SetTrace(bool crypto, bool on, int rtpModule, bool stream)
{
    if (crypto) {
        CryptoDebugSwitch(on ? 1 : 0);
    }
    for (u32 m = 0; m < kRtpModules; m++) {
        if (rtpModule < 0 || static_cast<u32>(rtpModule) == m) {
            RtpSetDbgLevel(m, kRtpDbgLevel, on ? 1 : 0);
        }
    }
    if (stream) {
        StreamConfigDbgLevel(kStreamDbgIndex, on ? 1 : 0);
    }
}

// A command without arguments whose print runs once the stream task runs.
template <u32 (*Print)(char *, u32)> u32 CmdPrintWhenRunning(u32 argc, char **argv, u32 s0, u32 s1)
{
    if (!Argc(argc, argv, 0, 0)) {
        return 1;
    }
    return ReplyPrintedWhenRunning(s0, s1, [] { return Print(g_out, MP_DBG_OUT_SIZE); });
}

u32 CmdTrace(u32 argc, char **argv, u32 s0, u32 s1)
{
    if (!Argc(argc, argv, 1, 1)) {
        return 1;
    }
    NuviOmSshTraceSwitch(s0, 1);
    const char *word = argv[0];
    static const char *const kRtpWords[kRtpModules] = {"comm", "rtp", "rtcp", "transport"};
    if (strcmp(word, "off") == 0) {
        SetTrace(true, false, -1, true);
        NuviOmSshTraceSwitch(s0, 0);
    } else if (strcmp(word, "all") == 0) {
        SetTrace(true, true, -1, true);
    } else if (strcmp(word, "crypto") == 0) {
        CryptoDebugSwitch(1);
    } else if (strcmp(word, "stream") == 0) {
        StreamConfigDbgLevel(kStreamDbgIndex, 1);
    } else {
        int module = -1;
        for (u32 m = 0; m < kRtpModules; m++) {
            if (strcmp(word, kRtpWords[m]) == 0) {
                module = static_cast<int>(m);
            }
        }
        if (module < 0) {
            CmdLog(NUVI_OM_LOG_LEVEL_ERROR, "command executes failed: process trace.");
            return 1;
        }
        RtpSetDbgLevel(static_cast<u32>(module), kRtpDbgLevel, 1);
    }
    CmdLog(NUVI_OM_LOG_LEVEL_INFO, "command executes success: process trace %s.", word);
    ReplyText(s0, s1, "Success!");
    return 0;
}

u32 CmdStreamUser(u32 argc, char **argv, u32 s0, u32 s1)
{
    if (!Argc(argc, argv, 0, 1)) {
        return 1;
    }
    u32 userId = 0;
    if (argc == 1) {
        userId = Decimal(argv[0]);
        if (userId == kBadNumber) {
            CmdLog(NUVI_OM_LOG_LEVEL_INFO, "ulStrmUserId is not digit!");
            return 1;
        }
    }
    return ReplyPrintedWhenRunning(s0, s1,
                                   [&] { return StreamPrintUser(argc == 1 ? 1 : 0, userId, g_out, MP_DBG_OUT_SIZE); });
}

u32 CmdShowBuffer(u32 argc, char **argv, u32 s0, u32 s1)
{
    if (!Argc(argc, argv, 0, 1)) {
        return 1;
    }
    return ReplyPrintedOrNoTask(s0, s1, [&] {
        return argc == 0 ? RtpApiPrintBufferPool(g_out, MP_DBG_OUT_SIZE)
                         : RtpApiPrintBufferPoolById(Hex(argv[0]), g_out, MP_DBG_OUT_SIZE);
    });
}

u32 CmdSession(u32 argc, char **argv, u32 s0, u32 s1)
{
    if (!Argc(argc, argv, 2, 2)) {
        return 1;
    }
    static const char *const kTypes[] = {"aud", "vid", "aux"};
    int type = -1;
    for (int i = 0; i < 3; i++) {
        if (strcasecmp(argv[0], kTypes[i]) == 0) {
            type = i;
        }
    }
    u32 userId = Decimal(argv[1]);
    if (type < 0 || userId == kBadNumber) {
        return 1;
    }
    return ReplyPrintedWhenRunning(
        s0, s1, [&] { return StreamPrintSession(userId, static_cast<u32>(type), g_out, MP_DBG_OUT_SIZE); });
}

u32 CmdInstance(u32 argc, char **argv, u32 s0, u32 s1)
{
    if (!Argc(argc, argv, 0, 1)) {
        return 1;
    }
    if (StreamIsTaskRun() == 0) {
        ReplyNoTask(s0, s1);
        return 0;
    }
    if (argc == 0) {
        return ReplyPrinted(s0, s1, [] { return RtpPrintContext(g_out, MP_DBG_OUT_SIZE); });
    }
    u32 id = Hex(argv[0]);
    if (id == 0) {
        std::vector<char> history(MP_DBG_HISTORY_OUT_SIZE + 1, '\0');
        (void)RtpPrintHistoryInstance(history.data(), MP_DBG_HISTORY_OUT_SIZE);
        ReplyText(s0, s1, history.data());
        return 0;
    }
    return ReplyPrinted(s0, s1, [&] { return RtpPrintInstance(id, g_out, MP_DBG_OUT_SIZE); });
}

u32 CmdCrypto(u32 argc, char **argv, u32 s0, u32 s1)
{
    if (!Argc(argc, argv, 2, 2)) {
        return 1;
    }
    u32 strmNo = Hex(argv[0]);
    u32 kind = Decimal(argv[1]);
    if (strmNo == kBadNumber || kind > 1) {
        return 1;
    }
    return ReplyPrintedWhenRunning(s0, s1, [&] { return StreamPrintStrmCrypto(strmNo, kind, g_out, MP_DBG_OUT_SIZE); });
}

// Replies and logs one confirmation of "cfg".
u32 CfgDone(u32 s0, u32 s1)
{
    size_t len = strnlen(g_out, MP_DBG_OUT_SIZE);
    CmdLog(NUVI_OM_LOG_LEVEL_INFO, "%s successful!, ulLen %u", g_out, static_cast<u32>(len));
    ReplyOut(s0, s1);
    return 0;
}

u32 CfgFailed(const char *keyword)
{
    CmdLog(NUVI_OM_LOG_LEVEL_ERROR, "Set %s failed!", keyword);
    return 1;
}

u32 CmdCfg(u32 argc, char **argv, u32 s0, u32 s1)
{
    if (!Argc(argc, argv, 2, 3)) {
        return 1;
    }
    ResetOut();
    const char *key = argv[0];
    if (argc == 2 && strcasecmp(key, "resendrate") == 0) {
        u32 value = Decimal(argv[1]);
        if (value > kMaxResendRate || RtpConfigMaxResendRate(value) != 0) {
            return CfgFailed(key);
        }
        (void)snprintf(g_out, MP_DBG_OUT_SIZE, "Set %s = %u%%", key, value);
        return CfgDone(s0, s1);
    }
    if (argc == 2 && strcasecmp(key, "rateMode") == 0) {
        static const char *const kModes[] = {"loose", "precise", "strict", "nolimit"};
        u32 mode = Decimal(argv[1]);
        if (mode > kMaxRateMode || StrmSetStrgyRateMode(mode) != 0) {
            return CfgFailed(key);
        }
        (void)snprintf(g_out, MP_DBG_OUT_SIZE, "Set RateMode = %s ok", kModes[mode]);
        return CfgDone(s0, s1);
    }
    if (argc == 3 && strcasecmp(key, "mocklostrate") == 0) {
        const char *mode = argv[1];
        bool uniform = strcasecmp(mode, "uniform") == 0;
        if (!uniform && strcasecmp(mode, "continuous") != 0) {
            CmdLog(NUVI_OM_LOG_LEVEL_ERROR, "no matching args");
            return 1;
        }
        u32 value = Decimal(argv[2]);
        if (value > kMaxLostRate) {
            return CfgFailed(key);
        }
        u32 ret = uniform ? RtpConfigTestLostRate(value) : RtpConfigTestContinuousLostRate(value);
        if (ret != 0) {
            return CfgFailed(key);
        }
        (void)snprintf(g_out, MP_DBG_OUT_SIZE, "Set %s %s = %lu%%", key, mode, static_cast<unsigned long>(value));
        return CfgDone(s0, s1);
    }
    if (argc == 3 && strcasecmp(key, "jitterlen") == 0) {
        u32 id = Hex(argv[1]);
        u32 time = Decimal(argv[2]);
        if (id == kBadNumber || time == kBadNumber || time == 0) {
            return CfgFailed(key);
        }
        if (StreamIsTaskRun() == 0) {
            ReplyNoTask(s0, s1);
            return 1;
        }
        if (RtpUpdateJitterBuffer(id, time) != 0) {
            return 1;
        }
        (void)snprintf(g_out, MP_DBG_OUT_SIZE, "Set 0x%lx %s = %lums", static_cast<unsigned long>(id), key,
                       static_cast<unsigned long>(time));
        return CfgDone(s0, s1);
    }
    if (argc == 3 && strcasecmp(key, "dataDrop") == 0) {
        u32 strmNo = Hex(argv[1]);
        u32 flag = Decimal(argv[2]);
        if (strmNo == kBadNumber || flag > 1) {
            return CfgFailed(key);
        }
        if (StreamIsTaskRun() == 0) {
            ReplyNoTask(s0, s1);
            return 1;
        }
        if (StreamCfgDataDrop(strmNo, static_cast<u8>(flag)) != 0) {
            return 1;
        }
        (void)snprintf(g_out, MP_DBG_OUT_SIZE, "Set 0x%lx %s = %u", static_cast<unsigned long>(strmNo), key, flag);
        return CfgDone(s0, s1);
    }
    CmdLog(NUVI_OM_LOG_LEVEL_ERROR, "no matching args");
    return 1;
}

u32 CmdShowBufferRecord(u32 argc, char **argv, u32 s0, u32 s1)
{
    if (!Argc(argc, argv, 1, 1)) {
        return 1;
    }
    return ReplyPrinted(s0, s1, [&] { return RtpApiPrintBufferRecordById(Hex(argv[0]), g_out, MP_DBG_OUT_SIZE); });
}

u32 CmdAutoInfo(u32 argc, char **argv, u32 s0, u32 s1)
{
    if (!Argc(argc, argv, 1, 1)) {
        return 1;
    }
    u32 userType = Decimal(argv[0]);
    if (userType == kBadNumber) {
        userType = 0;
    }
    return ReplyPrintedWhenRunning(s0, s1, [&] { return StreamPrintAutoInfo(userType, g_out, MP_DBG_OUT_SIZE); });
}

u32 CmdVidTestInfo(u32 argc, char **argv, u32 s0, u32 s1)
{
    if (argv == nullptr) {
        return 1;
    }
    ResetOut();
    if (VidShowTestInfo(argc, argv, g_out, MP_DBG_OUT_SIZE) != 0) {
        return 1;
    }
    ReplyOut(s0, s1);
    return 0;
}

u32 CmdLogPrint(u32 argc, char **argv, u32 s0, u32 s1)
{
    if (!Argc(argc, argv, 3, 3)) {
        return 1;
    }
    u32 order = Decimal(argv[0]);
    u32 num = Decimal(argv[1]);
    u32 type = Decimal(argv[2]);
    if (order > 1 || num == 0 || num > kMaxLogNum || type > 1) {
        return 1;
    }
    std::vector<char> out(MP_DBG_LOG_OUT_SIZE, '\0');
    int head = snprintf(out.data(), out.size(), "print log %d lines\r\n", static_cast<int>(num));
    if (head < 0) {
        return 1;
    }
    i32 n = order == 0 ? static_cast<i32>(num) : -static_cast<i32>(num);
    (void)PrintAllCommandLog(type, 0, n, out.data(), static_cast<u32>(out.size()));
    ReplyText(s0, s1, out.data());
    return 0;
}

const char kUsageTrace[] = "Example:\r\ntrace <enable>\r\ntrace <module>\r\n   >> <enable> : [all|off]\r\n"
                           "   >> <module> : [rtp|rtcp|comm|transport|crypto|stream]\r\n";
const char kUsageStreamUser[] =
    "Example:\r\nstreamuser\r\nstreamuser <strmUserId>\r\n   >> <strmUserId> : strm user Id\r\n";
const char kUsageShowBuffer[] = "Example:\r\nshowbuffer\r\nshowbuffer <queueId>\r\n   >> <queueId> : queue Id\r\n";
const char kUsageSession[] = "Example:\r\nsession <enum> <strmUserId>\r\n   >> <enum> : [aud | vid | aux]\r\n"
                             "   >> <strmUserId> : strm user Id\r\n";
const char kUsageNetwork[] = "Example:\r\nnetwork\r\n";
const char kUsageInstance[] = "Example:\r\ninstance\r\ninstance <id>\r\n    >> <id> : instance id\r\n";
const char kUsageGlobalInfo[] = "Example:\r\nglobalinfo\r\n";
const char kUsageCrypto[] = "Example:\r\ncrypto <strmno> <enum>\r\n   >> <strmno> : strmno get by streamuser\r\n"
                            "   >> <enum> : [0|1], 0: rtp, 1: rtcp\r\n";
const char kUsageCfg[] =
    "Example:\r\ncfg resendrate <value0>\r\ncfg mocklostrate uniform <value1>\r\n"
    "cfg mocklostrate continuous <value1>\r\ncfg dataDrop <streamNo> <dropFlag>\r\ncfg jitterlen <id> <time>\r\n"
    "cfg rateMode <rateMode>\r\n   >> <value0> : [0~100]\r\n   >> <value1> : [0~50]\r\n   >> <id> : instance id\r\n"
    "   >> <strmno> : strmno get by streamuser\r\n   >> <dropFlag> : [0~1]\r\n"
    "   >> <time> : jitter buffer time, in milliseconds, must larger than 0\r\n"
    "   >> <rateMode> : sendRateMode,0:loose,1:precise,2:strict,3:nolimite\r\n";
const char kUsageShowBufferRecord[] = "Example:\r\nshowbufferRecord <queueId>\r\n   >> <queueId> : queue Id\r\n";
const char kUsageAutoInfo[] = "Example:\r\nautoinfo <strmUserId>\r\n   >> <strmUserId> : strm user Id\r\n";
const char kUsageVidTestInfo[] = "example:\nvidtestinfo\n";
const char kUsageLogPrint[] =
    "Example:\r\nlogPrint <printOrder> <logNum> <logType>\r\n   >> <printOrder> : [0|1], 0:forward, 1:backward\r\n"
    "   >> <logNum> : [1~1000], number of log\r\n   >> <logType> : [0|1], 0:normal log, 1:params log\r\n";
const char kUsageFecLossRecord[] = "Example:\r\nfecLossRecord\r\n";

struct CmdDef {
    const char *name;
    const char *help;
    const char *usage;
    MediaProcDbgHandler handler;
    u32 cmdClass;
};

const CmdDef kCmds[MP_DBG_CMD_COUNT] = {
    {"trace", "Open/Disable process trace message", kUsageTrace, CmdTrace, 3},
    {"streamuser", "Show stream  detail message", kUsageStreamUser, CmdStreamUser, 3},
    {"showbuffer", "Show buffer manager detail message", kUsageShowBuffer, CmdShowBuffer, 3},
    {"session", "Show all instance detail message in session", kUsageSession, CmdSession, 3},
    {"network", "Show all running network instance id", kUsageNetwork, CmdPrintWhenRunning<TransportPrintNwInstance>,
     3},
    {"instance", "Show instance detail message", kUsageInstance, CmdInstance, 3},
    {"globalinfo", "Show global rtp configure", kUsageGlobalInfo, CmdPrintWhenRunning<StreamPrintGlobalConfig>, 3},
    {"crypto", "Show crypto detail message", kUsageCrypto, CmdCrypto, 3},
    {"cfg", "Config module", kUsageCfg, CmdCfg, 3},
    {"showbufferRecord", "Show buffer record message", kUsageShowBufferRecord, CmdShowBufferRecord, 3},
    {"autoinfo", "Show all autoinfo detail message in session", kUsageAutoInfo, CmdAutoInfo, 3},
    {"vidtestinfo", "video test info", kUsageVidTestInfo, CmdVidTestInfo, 1},
    {"logPrint", "print log info", kUsageLogPrint, CmdLogPrint, 3},
    {"fecLossRecord", "Show fec loss info", kUsageFecLossRecord, CmdPrintWhenRunning<StrgyPrintFecLostRecord>, 3},
};

MediaProcDbgCmd g_cmdTable[MP_DBG_CMD_COUNT];
MediaProcDbgGroup g_group;

void BuildTables()
{
    memset(g_cmdTable, 0, sizeof(g_cmdTable));
    for (u32 i = 0; i < MP_DBG_CMD_COUNT; i++) {
        strncpy(g_cmdTable[i].name, kCmds[i].name, sizeof(g_cmdTable[i].name) - 1);
        strncpy(g_cmdTable[i].help, kCmds[i].help, sizeof(g_cmdTable[i].help) - 1);
        g_cmdTable[i].usage = kCmds[i].usage;
        g_cmdTable[i].handler = kCmds[i].handler;
        g_cmdTable[i].cmdClass = kCmds[i].cmdClass;
    }
    memset(&g_group, 0, sizeof(g_group));
    strncpy(g_group.name, "Process", sizeof(g_group.name) - 1);
    strncpy(g_group.process, MP_PROCESS_NAME, sizeof(g_group.process) - 1);
    strncpy(g_group.help, "Process helps", sizeof(g_group.help) - 1);
    g_group.one = 1;
}

}  // namespace

void MediaProcDbgTrace(const char *format, ...)
{
    if (format == nullptr) {
        return;
    }
    char text[MP_DBG_TRACE_SIZE] = {0};
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n > 0 && text[0] != '\0') {
        NuviOmSshTracePrintf("%s", text);
    }
}

void RegisterCommand(void)
{
    BuildTables();
    NuviOmSshRegisterCmd(g_cmdTable, &g_group, MP_DBG_CMD_COUNT, 1);
    StreamDbgTrace(MediaProcDbgTrace);
    RtpSetDbgTrace(MediaProcDbgTrace);
    CryptoSetDbgTrace(MediaProcDbgTrace);
}

const MediaProcDbgCmd *MediaProcDbgGetCmdTable(void)
{
    return g_cmdTable;
}

const MediaProcDbgGroup *MediaProcDbgGetGroup(void)
{
    return &g_group;
}
