/*
 * Engine debug log: a ring of 4000 lines that any task writes with
 * JVQV_DebugLog and that only the ssh command "logprint" reads back, newest
 * line first. The ring, its counters and its lock live for the process.
 *
 * Also the engine's general debug commands: "show" and its table, and the
 * decoder and encoder switches that write their configuration keys.
 */
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <strings.h>

#include "jvqv_ctrl_adp.h"
#include "jvqv_codec_dec.h"
#include "jvqv_debug_cmd.h"
#include "jvqv_img.h"
#include "jvqv_internal.h"
#include "jvqv_main_ctrl.h"
#include "nuvi_video_vdm.h"
#include "os_vid_vlink_bind.h"
#include "vio_interface.h"

namespace {

struct Ring {
    JVQV_S_LOG_RECORD *lines = nullptr;
    u32 next = 0;     /* guarded by lock */
    u32 wrapped = 0;  /* guarded by lock */
    OsSem lock;
};

Ring g_vidLog;
Ring g_iqzLog;
u32 g_jvqvLogInitFlag = 0;  // written once at start-up, before the tasks run

void WriteLine(Ring *ring, const char *function, u32 line, const char *text)
{
    JVQV_sm_p(&ring->lock);
    if (ring->lines == nullptr) {
        JVQV_sm_v(&ring->lock);
        return;
    }
    u32 slot = ring->next;
    if (slot >= JVQV_LOG_LINES) {
        slot = 0;
        ring->wrapped = 1;
    }
    JVQV_S_LOG_RECORD &rec = ring->lines[slot];
    std::memset(&rec, 0, sizeof(rec));
    std::memcpy(rec.text, text, sizeof(rec.text));
    rec.text[sizeof(rec.text) - 1] = '\0';
    (void)std::snprintf(rec.function, sizeof(rec.function), "%s", function);
    (void)JVQV_GetSysTimeEx(&rec.time);
    rec.line = line;
    ring->next = slot + 1;
    if (ring->next >= JVQV_LOG_LINES) {
        ring->next = 0;
        ring->wrapped = 1;
    }
    JVQV_sm_v(&ring->lock);
}

}  // namespace

extern "C" {

void JVQV_InitialLogRecord(void)
{
    if (g_jvqvLogInitFlag == 1) {
        return;
    }
    if (JvqvSemCreate(&g_vidLog.lock, 0, 1) != 0) {
        return;
    }
    if (JvqvSemCreate(&g_iqzLog.lock, 0, 1) != 0) {
        JVQV_sm_delete(&g_vidLog.lock);
        return;
    }
    g_vidLog.lines = new (std::nothrow) JVQV_S_LOG_RECORD[JVQV_LOG_LINES]();
    g_iqzLog.lines = new (std::nothrow) JVQV_S_LOG_RECORD[JVQV_LOG_LINES]();
    if (g_vidLog.lines == nullptr || g_iqzLog.lines == nullptr) {
        delete[] g_vidLog.lines;
        delete[] g_iqzLog.lines;
        g_vidLog.lines = nullptr;
        g_iqzLog.lines = nullptr;
        JVQV_sm_delete(&g_vidLog.lock);
        JVQV_sm_delete(&g_iqzLog.lock);
        g_jvqvLogInitFlag = 0;
        return;
    }
    g_jvqvLogInitFlag = 1;
}

u32 JVQV_GetLogInitFlag(void)
{
    return g_jvqvLogInitFlag;
}

u32 JVQV_GetVidLogCount(void)
{
    if (g_jvqvLogInitFlag == 0) {
        return 0;
    }
    JVQV_sm_p(&g_vidLog.lock);
    const u32 next = g_vidLog.next;
    JVQV_sm_v(&g_vidLog.lock);
    return next;
}

u32 JVQV_IsVidLogFull(void)
{
    if (g_jvqvLogInitFlag == 0) {
        return 0;
    }
    JVQV_sm_p(&g_vidLog.lock);
    const u32 wrapped = g_vidLog.wrapped;
    JVQV_sm_v(&g_vidLog.lock);
    return wrapped;
}

u32 JVQV_GetVidLogLine(u32 slot, JVQV_S_LOG_RECORD *out)
{
    if (g_jvqvLogInitFlag == 0 || out == nullptr || slot >= JVQV_LOG_LINES) {
        return JVQV_ERR;
    }
    JVQV_sm_p(&g_vidLog.lock);
    *out = g_vidLog.lines[slot];
    JVQV_sm_v(&g_vidLog.lock);
    return JVQV_OK;
}

void JVQV_DebugLog(const char *function, u32 line, const char *format, ...)
{
    if (function == nullptr) {
        JVQV_ERR_TRACE("%s is NULL!", "pszFunction");
        return;
    }
    if (format == nullptr) {
        JVQV_ERR_TRACE("%s is NULL!", "pszFmt");
        return;
    }
    if (g_jvqvLogInitFlag == 0) {
        return;
    }
    char text[256] = {};
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) {
        JVQV_ERR_TRACE("vsnprintf_s failed!");
        char failed[256] = "vsnprintf_s failed!";
        WriteLine(&g_vidLog, __func__, static_cast<u32>(__LINE__), failed);
        return;
    }
    WriteLine(&g_vidLog, function, line, text);
}

}  // extern "C"

/* ---- shared debug output, error codes, names, "logprint" ---- */

namespace {

char s_cOutputBuf[JVQV_DBG_OUT_LEN];
std::mutex g_outputMutex;  // one debug print at a time owns s_cOutputBuf
thread_local char s_ucJvqvErrCode[32];
constexpr i32 kFlushRoom = 512;

struct NameRow {
    u32 id;
    const char *name;
};

const NameRow kTaskNames[] = {
    { 1, "VCTL" }, { 3, "VIO" }, { 6, "CODEC" }, { 5, "VSPC" }, { 15, "VIMG" },
    { 12, "VLCM" }, { 13, "VRMS" }, { 20, "VDM" }, { 1002, "Unknow" },
};

#define JVQV_MSG_NAME_ROW(name, id) { id, #name },
#define JVQV_MSG_NO_ROW(name, id)
const NameRow kMsgNames[] = { JVQV_MSG_LIST(JVQV_MSG_NAME_ROW, JVQV_MSG_NO_ROW) };
#undef JVQV_MSG_NAME_ROW
#undef JVQV_MSG_NO_ROW
static_assert(sizeof(kMsgNames) / sizeof(kMsgNames[0]) == 89, "89 message names");

const char kLogPrintUsage[] =
    "example:\njvqv logprint <enum>\r\n >> <enum> : [0~4000], 0:print all, 1~4000:msg number\r\n";

void SendText(u32 shellId, u32 connId, const char *text)
{
    JVQV_DebugSendToClient(shellId, connId, text, static_cast<i32>(std::strlen(text)));
}

// The decimal number of a text, or false.
bool ReadCount(const char *text, u32 *out)
{
    if (text == nullptr || text[0] == '\0' || text[0] == '-') {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFul) {
        return false;
    }
    *out = static_cast<u32>(v);
    return true;
}

}  // namespace

i32 s_ulBufLen = JVQV_DBG_OUT_LEN;

extern "C" {

const char *JVQV_ErrPrint(u64 code)
{
    if (std::snprintf(s_ucJvqvErrCode, sizeof(s_ucJvqvErrCode), "%012llx", static_cast<unsigned long long>(code)) <
        0) {
        JVQV_DEBUG_LOG("snprintf_s failed!");
        JVQV_LOG(JVQV_LOG_ERROR, "snprintf_s failed!");
    }
    s_ucJvqvErrCode[sizeof(s_ucJvqvErrCode) - 1] = '\0';
    return s_ucJvqvErrCode;
}

const char *JVQV_GetTaskNameByTaskIndex(u32 taskId)
{
    for (const NameRow &row : kTaskNames) {
        if (row.id == taskId) {
            return row.name;
        }
    }
    return "Unknown";
}

const char *JVQV_GetMsgNameByMsgId(u32 msgId)
{
    for (const NameRow &row : kMsgNames) {
        if (row.id == msgId) {
            return row.name;
        }
    }
    return "NULL";
}

void JvqvDbgOutLock(void) { g_outputMutex.lock(); }
void JvqvDbgOutUnlock(void) { g_outputMutex.unlock(); }
const char *JvqvDbgOutBuffer(void) { return s_cOutputBuf; }

void JvqvDbgSend(JvqvDbgOut *out, const char *buf)
{
    JVQV_DebugSendToClient(out->shellId, out->connId, buf, out->len);
    out->sends++;
    out->len = 0;
}

u32 JvqvDbgPrintHelp(JvqvDbgOut *out, const char *format, ...)
{
    if (out == nullptr || out->len < 0 || format == nullptr) {
        JVQV_ERR_TRACE("jvqvDbgOut input is invalid!");
        return JVQV_ERR;
    }
    if (JVQV_DBG_OUT_LEN - out->len < kFlushRoom) {
        JvqvDbgSend(out, s_cOutputBuf);
    }
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(s_cOutputBuf + out->len, static_cast<size_t>(JVQV_DBG_OUT_LEN - out->len), format,
                                 args);
    va_end(args);
    if (n < 0 || n >= JVQV_DBG_OUT_LEN - out->len) {
        s_cOutputBuf[out->len] = '\0';
        return JVQV_ERR;
    }
    out->len += n;
    if (JVQV_DBG_OUT_LEN - out->len < kFlushRoom) {
        JvqvDbgSend(out, s_cOutputBuf);
    }
    return JVQV_OK;
}

u32 JvqvDbgVidLogPrint(u32 argc, char **argv, u32 shellId, u32 connId)
{
    if (argv == nullptr) {
        return JVQV_ERR;
    }
    u32 asked = 0;
    if (argc != 1 || !ReadCount(argv[0], &asked) || asked > JVQV_LOG_LINES) {
        SendText(shellId, connId, kLogPrintUsage);
        return JVQV_OK;
    }
    if (g_jvqvLogInitFlag == 0) {
        SendText(shellId, connId, "g_ulInitFlag err!\n");
        return JVQV_OK;
    }
    std::lock_guard<std::mutex> output(g_outputMutex);
    JVQV_sm_p(&g_vidLog.lock);
    if (g_vidLog.lines == nullptr) {
        SendText(shellId, connId, "Err: msg record is empty\n");
        JVQV_sm_v(&g_vidLog.lock);
        return JVQV_OK;
    }
    char head[64];
    (void)std::snprintf(head, sizeof(head), "print log %u/%u.\n", asked, g_vidLog.next);
    SendText(shellId, connId, head);
    u32 n = 0;
    u32 start = 0;
    if (g_vidLog.wrapped == 0) {
        if (g_vidLog.next == 0) {
            JVQV_sm_v(&g_vidLog.lock);
            return JVQV_OK;
        }
        n = asked == 0 || asked > g_vidLog.next ? g_vidLog.next : asked;
        start = g_vidLog.next - 1;
    } else {
        n = asked == 0 ? JVQV_LOG_LINES : asked;
        start = g_vidLog.next == 0 ? JVQV_LOG_LINES - 1 : g_vidLog.next - 1;
    }
    JvqvDbgOut out{ shellId, connId, 0, 0 };
    u32 slot = start;
    for (u32 i = 0; i < n; i++) {
        const JVQV_S_LOG_RECORD &r = g_vidLog.lines[slot];
        const int w = std::snprintf(s_cOutputBuf + out.len, static_cast<size_t>(JVQV_DBG_OUT_LEN - out.len),
                                    "[%03u]: %-64s[%4u-%02u-%02u %02u:%02u:%02u.%03u][%04u]%-32s\n", slot, r.text,
                                    r.time.year, r.time.month, r.time.day, r.time.hour, r.time.minute, r.time.second,
                                    r.time.millisecond, r.line, r.function);
        if (w < 0 || w >= JVQV_DBG_OUT_LEN - out.len) {
            JVQV_sm_v(&g_vidLog.lock);
            return JVQV_OK;  // the unfinished batch is not sent
        }
        out.len += w;
        if ((i + 1) % 15 == 0) {
            JvqvDbgSend(&out, s_cOutputBuf);
        }
        slot = slot == 0 ? JVQV_LOG_LINES - 1 : slot - 1;
    }
    if (out.len > 0) {
        JvqvDbgSend(&out, s_cOutputBuf);
    }
    JVQV_sm_v(&g_vidLog.lock);
    return JVQV_OK;
}

}  // extern "C"

/* ---- the codec-interface ring, the second error-code text, the slave log ---- */

extern "C" {

void JVQV_SetLogInitFlag(u32 flag)
{
    g_jvqvLogInitFlag = flag;
}

const JVQV_S_LOG_RECORD *JVQV_GetVidLogPTR(void)
{
    return g_vidLog.lines;
}

void JVQV_IQZ_DebugLog(const char *function, u32 line, const char *format, ...)
{
    if (function == nullptr) {
        JVQV_ERR_TRACE("%s is NULL!", "pszFunction");
        return;
    }
    if (format == nullptr) {
        JVQV_ERR_TRACE("%s is NULL!", "pszMsg");
        return;
    }
    if (g_jvqvLogInitFlag == 0) {
        return;
    }
    char text[256] = {};
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    WriteLine(&g_iqzLog, function, line, text);
}

const char *JVQV_ScErrPrint(u64 code)
{
    if (std::snprintf(s_ucJvqvErrCode, sizeof(s_ucJvqvErrCode), "%012llx", static_cast<unsigned long long>(code)) <
        0) {
        JVQV_DEBUG_LOG("snprintf_s failed!");
        JVQV_ERR_TRACE("snprintf_s failed!");
    }
    s_ucJvqvErrCode[sizeof(s_ucJvqvErrCode) - 1] = '\0';
    return s_ucJvqvErrCode;
}

void JVQV_SlaveLog(u32 tag, u8 level, const char *file, u32 line, const char *format, ...)
{
    if (file == nullptr) {
        JVQV_ERR_TRACE("%s is NULL!", "pszFile");
        return;
    }
    if (format == nullptr) {
        JVQV_ERR_TRACE("%s is NULL!", "pszFmt");
        return;
    }
    JVQV_S_SLAVE_LOG rec{};
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(rec.text, sizeof(rec.text), format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    rec.tag = tag;
    rec.line = line;
    (void)std::snprintf(rec.file, sizeof(rec.file), "%s", file);
    void *buf = JVQV_GetBuffer(JVQV_BUFFER_MSG, sizeof(rec));
    if (buf == nullptr) {
        JVQV_ERR_TRACE("failed to get CMD buff.");
        return;
    }
    std::memcpy(buf, &rec, sizeof(rec));
    TagJvqvSmsg msg{};
    msg.kind = 1;
    msg.routeWord = JVQV_BUFFER_MSG;
    msg.usMsgID = VID_SUB_SLAVE_LOG;
    msg.usSubMsgID = level;
    msg.ulParam1 = reinterpret_cast<uintptr_t>(buf);
    msg.ulParam2 = sizeof(rec);
    if (JVQV_SendMsg(JVQV_GetLocalCpuId(), TASKIDX_VCTL, JVQV_GetMasterCpuId(), TASKIDX_VCTL, &msg) != JVQV_OK) {
        JVQV_ERR_TRACE("send VID_SUB_SLAVE_LOG Failed.");
        (void)JVQV_ReturnBuffer(buf, sizeof(rec), JVQV_BUFFER_MSG);
    }
}

}  // extern "C"

/* ---- engine commands: "show", the decoder and encoder switches ---- */

namespace {

using ShowHandler = void (*)(u32 argc, char **argv, u32 connA, u32 connB);

// Show rows whose owners are not in this build answer so.
void ShowNotBuilt(u32, char **, u32 connA, u32 connB)
{
    JvqvDbgSendText(connA, connB, "not built\n");
}

// The image task's listing takes the two client words only.
void ShowImgEncInfo(u32, char **, u32 connA, u32 connB)
{
    (void)JVQV_IMG_DbgShowEncInfo(connA, connB);
}

struct ShowRow {
    u32 number;
    ShowHandler handler;
};

const ShowRow kShowRows[] = {
    { 0, JVQV_DbgGetEncStmInfo },      { 1, JVQV_DbgGetMcEncPortInfo },   { 2, JVQV_DbgGetDecStmInfo },
    { 3, JVQV_DbgGetMcDecPortInfo },   { 4, JVQV_DbgGetMouseManagerInfo }, { 5, ShowImgEncInfo },
    { 6, JVQV_DbgShowCodecTestInfo },  { 7, JVQV_DbgShowSubsysCheckInfo }, { 8, ShowNotBuilt },
    { 11, JVQV_DbgShowMcTestInfo },    { 12, JVQV_DbgShowMsgInfo },
};
static_assert(sizeof(kShowRows) / sizeof(kShowRows[0]) == 11, "11 show rows");

const char kShowHelp[] =
    "example:\nshow 1|2 ..\n0  get enc Stm info\n1  get enc port info\n2  get dec Stm info\n3  get dec port info\n4  "
    "get mouse manager Info\n5  get img enc info\n6  get codec test info\n7  get subsys check info\n8  get zir aux "
    "info\n11 get mainctrl codec test info\n12 get queue msg buffs info\n";
const char kUvcReqHelp[] = "example:\njvqv uvcReqIFrame <stmNo>: [0~7], stmNo\n";
const char kGetDecModeHelp[] = "example:\njvqv getDecOutputMode\r\n";
const char kSetDecModeHelpLf[] =
    "example:\njvqv setDecOutputMode <enum> : [0|1|2], 0:auto, 1:freeze frames, 2:display frames\n";
const char kSetDecModeHelpCrLf[] =
    "example:\r\njvqv setDecOutputMode <enum> : [0|1|2], 0:auto, 1:freeze frames, 2:display frames\r\n";

const char kKeyInterlace[] = "VIDEO.VO.ENINTERLACE";
const char kKeyTimingSwitch[] = "VIDEO.DEC.ENTIMINGIFRAMEREQ";
const char kKeyIFrameInterval[] = "VIDEO.DEC.IFRAMEINTERVAL";
const char kKeyH264Cif[] = "VIDEO.ENC.ENH264BPCIFFMT";

constexpr u32 kIntervalMin = 5;
constexpr u32 kIntervalMax = 65534;
constexpr u32 kUvcStreams = 8;
constexpr u32 kDecModes = 3;

bool WordIs(const char *word, const char *want)
{
    return word != nullptr && strcasecmp(word, want) == 0;
}

// A configuration key as a number; the getter leaving it untouched reads 0.
bool ReadKey(const char *key, int *value)
{
    char text[32] = {};
    if (NuviVideoStringGet(key, text, sizeof(text)) != JVQV_OK) {
        return false;
    }
    *value = static_cast<int>(std::strtol(text, nullptr, 10));
    return true;
}

void WriteKey(const char *key, u32 value)
{
    char text[16];
    (void)std::snprintf(text, sizeof(text), "%u", value);
    (void)NuviVideoConfigStringSet(key, text);
}

void Reply(u32 connA, u32 connB, const char *format, ...) __attribute__((format(printf, 3, 4)));
void Reply(u32 connA, u32 connB, const char *format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) {
        JVQV_ERR_TRACE("%s is %d.", "strLen", n);
        return;
    }
    JvqvDbgSendText(connA, connB, text);
}

}  // namespace

extern "C" {

void JvqvDbgVidPrintShowHelp(u32 connA, u32 connB)
{
    JvqvDbgSendText(connA, connB, kShowHelp);
}

u32 JVQV_DbgShow(u32 argc, char **argv, u32 connA, u32 connB)
{
    if (argc == 1 && argv != nullptr && argv[0] != nullptr) {
        const u32 number = JVQV_Char2Uint(argv[0]);
        for (const ShowRow &row : kShowRows) {
            if (row.number == number) {
                row.handler(1, argv, connA, connB);
                return JVQV_OK;
            }
        }
    }
    JvqvDbgVidPrintShowHelp(connA, connB);
    return JVQV_OK;
}

void JVQV_DbgShowMsgInfo(u32 argc, char **argv, u32 connA, u32 connB)
{
    (void)argv;
    if (argc != 1) {
        JvqvDbgVidPrintShowHelp(connA, connB);
    }
    std::lock_guard<std::mutex> output(g_outputMutex);
    JvqvDbgOut out{ connA, connB, 0, 0 };
    for (u32 i = 0; i < JVQV_QUEUE_SLOTS; i++) {
        JvqvQueueSlotInfo q{};
        if (JvqvQueueMsgSlotInfo(i, &q) != JVQV_OK) {
            continue;
        }
        if (JvqvDbgPrintHelp(&out, "g_astNewMsgBuffs[%3u] first=%8u last=%8u totle=%8u szName=%s size=%u\r\n", i,
                             q.first, q.last, q.count, q.name, q.size) != JVQV_OK) {
            break;
        }
    }
    if (out.len > 0) {
        JvqvDbgSend(&out, s_cOutputBuf);
    }
}

u32 JvqvDbgH264CifEnable(u32 argc, char **argv, u32 connA, u32 connB)
{
    if (argv == nullptr) {
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv H264CifEnable");
        return JVQV_ERR;
    }
    if (argc == 1 && WordIs(argv[0], "get")) {
        Reply(connA, connB, "H264CifSwitch: %u\n", JVQ_V_Encoder_GetH264TarCIFEnc());
        return JVQV_OK;
    }
    const u32 v = argc == 2 && WordIs(argv[0], "set") ? JVQV_Char2Uint(argv[1]) : JVQV_DBG_NOT_NUMBER;
    if (v > 1) {
        JvqvDbgSendText(connA, connB, g_jvqvH264CifUsage);
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv H264CifEnable");
        return JVQV_OK;
    }
    (void)JVQ_V_Encoder_SetH264TarCIFEnc(v);
    WriteKey(kKeyH264Cif, v);
    Reply(connA, connB, "set H264CifSwitch %u success\n", v);
    JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: set H264CifSwitch %u success", v);
    return JVQV_OK;
}

u32 JvqvDbgDecTimingIFrameReq(u32 argc, char **argv, u32 connA, u32 connB)
{
    const char failed[] = "Command executed failed: jvqv decTimingIFrameReq";
    if (argv == nullptr || argc == 0) {
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "%s", failed);
        return JVQV_ERR;
    }
    int enabled = 0;
    int interval = 0;
    if (!ReadKey(kKeyTimingSwitch, &enabled) || !ReadKey(kKeyIFrameInterval, &interval)) {
        JVQV_ERR_TRACE("%s is Invalid![0x%x][0x%x]", "ret", static_cast<u32>(enabled), static_cast<u32>(interval));
        return JVQV_ERR;
    }
    if (argc == 1 && WordIs(argv[0], "get")) {
        Reply(connA, connB, "decTimingIFrameReq: Switch[%d] Interval[%d]\n", enabled, interval);
        return JVQV_OK;
    }
    const u32 v = argc == 2 ? JVQV_Char2Uint(argv[1]) : JVQV_DBG_NOT_NUMBER;
    if (argc == 2 && WordIs(argv[0], "switch") && v <= 1) {
        JVQ_V_SetDecIFrameInterval(v == 0 ? 0u : static_cast<u32>(interval));
        WriteKey(kKeyTimingSwitch, v);
        Reply(connA, connB, "decTimingIFrameReq set Switch %d success\n", static_cast<int>(v));
        JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: decTimingIFrameReq set Switch %d",
                         static_cast<int>(v));
        return JVQV_OK;
    }
    if (argc == 2 && WordIs(argv[0], "interval") && v >= kIntervalMin && v <= kIntervalMax) {
        WriteKey(kKeyIFrameInterval, v);
        if (enabled == 1) {
            JVQ_V_SetDecIFrameInterval(v);
        }
        Reply(connA, connB, "decTimingIFrameReq set Interval %d success\n", static_cast<int>(v));
        JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: decTimingIFrameReq set Interval %d ",
                         static_cast<int>(v));
        return JVQV_OK;
    }
    JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "%s", failed);
    return JVQV_ERR;
}

u32 JvqvInterlaceOutFlag(u32 argc, char **argv, u32 connA, u32 connB)
{
    const char failed[] = "Command executed failed: jvqv InterlaceOutFlag";
    if (argv == nullptr || argc == 0) {
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "%s", failed);
        return JVQV_OK;
    }
    int flag = 0;
    if (!ReadKey(kKeyInterlace, &flag)) {
        JvqvDbgSendText(connA, connB, "product not suport set interlaceOutFlag\n");
        return JVQV_OK;
    }
    if (argc == 1 && WordIs(argv[0], "get")) {
        Reply(connA, connB, "InterlaceOutFlag: [%d]\n", flag);
        return JVQV_OK;
    }
    const u32 v = argc == 2 && WordIs(argv[0], "set") ? JVQV_Char2Uint(argv[1]) : JVQV_DBG_NOT_NUMBER;
    if (v > 1) {
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "%s", failed);
        return JVQV_ERR;
    }
    WriteKey(kKeyInterlace, v);
    Reply(connA, connB, "interlaceFlag set mode %d success, need to re-plug the output port!\n", static_cast<int>(v));
    JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: InterlaceOutFlag set %d", static_cast<int>(v));
    return JVQV_OK;
}

u32 JvqvDbgUvcReqIFrame(u32 argc, char **argv, u32 connA, u32 connB)
{
    const u32 n = argc == 1 && argv != nullptr ? JVQV_Char2Uint(argv[0]) : JVQV_DBG_NOT_NUMBER;
    if (n >= kUvcStreams) {
        JvqvDbgSendText(connA, connB, kUvcReqHelp);
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv uvcReqIFrame");
        return JVQV_OK;
    }
    if (VIO_UvcReqIFrame(n) != JVQV_OK) {
        JVQV_ERR_TRACE("requst I frame failed, uvcStmNo[%u]", n);
    }
    Reply(connA, connB, "uvcStmNo[%u] requst encode I Frame finish\n", n);
    JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv uvcReqIFrame %u", n);
    return JVQV_OK;
}

u32 JvqvGetDecOutputMode(u32 argc, char **argv, u32 connA, u32 connB)
{
    (void)argv;
    if (argc != 0) {
        JvqvDbgSendText(connA, connB, kGetDecModeHelp);
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv getDecOutputMode");
        return JVQV_OK;
    }
    Reply(connA, connB, "cur dec mode[%d]", static_cast<int>(GetDecMode()));
    JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv getDecOutputMode");
    return JVQV_OK;
}

u32 JvqvSetDecOutputMode(u32 argc, char **argv, u32 connA, u32 connB)
{
    const char failed[] = "Command executed failed: jvqv setDecOutputMode";
    if (argc != 1 || argv == nullptr) {
        JvqvDbgSendText(connA, connB, kSetDecModeHelpLf);
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "%s", failed);
        return JVQV_OK;
    }
    u32 mode = 0;
    if (!ToInteger(argv[0], &mode) || mode >= kDecModes) {
        JvqvDbgSendText(connA, connB, kSetDecModeHelpCrLf);
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "%s", failed);
        return JVQV_OK;
    }
    UpdateDecMode(mode);
    JvqvDbgSendText(connA, connB, "set dec output mode success.");
    JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: dec output mode %d", static_cast<int>(mode));
    return JVQV_OK;
}

bool ToInteger(const char *text, u32 *value)
{
    if (text == nullptr || value == nullptr || text[0] == '\0') {
        return false;
    }
    for (const char *p = text; *p != '\0'; p++) {
        if (*p < '0' || *p > '9') {
            return false;
        }
    }
    errno = 0;
    const unsigned long long v = std::strtoull(text, nullptr, 10);
    if (errno != 0 || v > 0xFFFFFFFFull) {
        return false;  // beyond u32: never truncated into a small value
    }
    *value = static_cast<u32>(v);
    return true;
}

void JvqvDbgSendLongText(u32 connA, u32 connB, const char *text)
{
    if (text == nullptr) {
        return;
    }
    const size_t len = std::strlen(text);
    for (size_t at = 0; at < len; at += JVQV_DBG_LONG_PIECE) {
        const size_t piece = len - at < JVQV_DBG_LONG_PIECE ? len - at : JVQV_DBG_LONG_PIECE;
        JVQV_DebugSendToClient(connA, connB, text + at, static_cast<i32>(piece));
    }
}

}  // extern "C"

/* ---- commands the video device manager answers ---- */

namespace {

const char kNameplateBegin[] = "--------------------------- Show nameplate begin ---------------------------\n";
const char kNameplateEnd[] = "--------------------------- Show nameplate end ---------------------------\n";
const char kExtvpHelp[] =
    "example:\r\njvqv extvp deviceinfo\r\njvqv extvp streaminfo\r\njvqv extvp halinfo\r\njvqv extvp debugdot "
    "help\r\njvqv extvp debugdot count\r\njvqv extvp debugdot log <enum>\r\n >> <enum>: "
    "[50|100|500|1000|2000|3000|5000|null], log print line number\r\n";
const char kDumpProcHelp[] = "example:\r\njvqv dumpproc <desensitization>: [0|1], 0: off, 1: on\r\n";
const char kSetUiHelp[] =
    "example:\r\njvqv setui <port> <enable>: set ui state to show or hide ui\r\nparameter description:\r\n<port>: "
    "[0|1], 0:main screen, 1:sub screen\r\n<enable>: [0|1], 0:hide ui, 1:show ui\r\n";
const char kProxyLevelHelp[] =
    "example:\r\njvqv setVideoProxyLoglevel <level> : [0|1|2|3|4|5], 0:verbose, 1:debug, 2:info, 3:warn, 4:error, "
    "5:fatal\r\n";
const char kVpInfoHelp[] =
    "example:\r\njvqv catVpInfo link\r\njvqv catVpInfo jitter\r\njvqv catVpInfo venc\r\njvqv catVpInfo node\r\n";
constexpr u32 kProxyLevelMax = 5;
constexpr size_t kOverlayTextRoom = 2u * 1024u * 1024u;

struct VdmCall {
    std::string answer;
    std::string error;
};

u32 Exec(const char *command, const std::vector<std::string> &params, VdmCall *call)
{
    return NuviVideoVdmGetExeCommand(command, params, call->answer, call->error);
}

void SendSizeAndAnswer(u32 connA, u32 connB, const std::string &answer)
{
    char line[96];
    (void)std::snprintf(line, sizeof(line), "************* outInfo size [%zu]*************\n", answer.size());
    JvqvDbgSendText(connA, connB, line);
    JvqvDbgSendLongText(connA, connB, answer.c_str());
}

/* Each word a 0 or 1 read by ToInteger, into values. */
bool ZeroOrOne(u32 argc, char **argv, u32 want, u32 *values)
{
    if (argc != want || argv == nullptr) {
        return false;
    }
    for (u32 i = 0; i < want; i++) {
        if (!ToInteger(argv[i], &values[i]) || values[i] > 1) {
            return false;
        }
    }
    return true;
}

/* The commands without words whose answer goes out as a long text. */
u32 AnswerCommand(u32 argc, u32 connA, u32 connB, const char *command, const char *help, const char *fail)
{
    if (argc != 0) {
        JvqvDbgSendText(connA, connB, help);
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv %s", command);
        return JVQV_OK;
    }
    VdmCall call;
    if (Exec(command, {}, &call) != JVQV_OK) {
        JvqvDbgSendText(connA, connB, fail);
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv %s", command);
        return JVQV_OK;
    }
    JvqvDbgSendLongText(connA, connB, call.answer.c_str());
    JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv %s", command);
    return JVQV_OK;
}

}  // namespace

extern "C" {

u32 JvqvGetNameplateInfo(u32 argc, char **argv, u32 connA, u32 connB)
{
    (void)argv;
    if (argc != 0) {
        JvqvDbgSendText(connA, connB, "example:\njvqv getNameplateInfo\r\n");
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv getNameplateInfo");
        return JVQV_OK;
    }
    JvqvDbgSendText(connA, connB, kNameplateBegin);
    VdmCall call;
    if (Exec("getNameplateInfo", {}, &call) != JVQV_OK) {
        JvqvDbgSendText(connA, connB, "get nameplate info fail.");
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv getNameplateInfo");
        return JVQV_OK;
    }
    JvqvDbgSendLongText(connA, connB, call.answer.c_str());
    call.answer.clear();
    call.answer.reserve(kOverlayTextRoom);
    (void)Call<&NuviVideoPrintOverlayCacheInfo>(call.answer);
    JvqvDbgSendLongText(connA, connB, call.answer.c_str());
    JvqvDbgSendText(connA, connB, kNameplateEnd);
    JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv getNameplateInfo");
    return JVQV_OK;
}

u32 JvqvGetPcieOutInfo(u32 argc, char **argv, u32 connA, u32 connB)
{
    (void)argv;
    return AnswerCommand(argc, connA, connB, "getPcieOutInfo", "example:\njvqv getPcieOutInfo\r\n",
                         "get pcieout info fail.");
}

u32 JvqvGetInnerCameraStmInfo(u32 argc, char **argv, u32 connA, u32 connB)
{
    (void)argv;
    return AnswerCommand(argc, connA, connB, "getInnerCameraStmInfo", "example:\njvqv getInnerCameraStmInfo\r\n",
                         "inner camera not support or not open");
}

u32 JvqvExtvpInfo(u32 argc, char **argv, u32 connA, u32 connB)
{
    struct Sub {
        const char *word;
        const char *command;
    };
    static const Sub kSubs[] = {
        { "deviceinfo", "extvp_deviceinfo" },
        { "streaminfo", "extvp_streaminfo" },
        { "halinfo", "extvp_halinfo" },
    };
    const char *command = nullptr;
    std::vector<std::string> params;
    if (argv != nullptr && argc == 1 && argv[0] != nullptr) {
        for (const Sub &s : kSubs) {
            if (std::strcmp(argv[0], s.word) == 0) {
                command = s.command;
            }
        }
    } else if (argv != nullptr && argc >= 2 && argv[0] != nullptr && std::strcmp(argv[0], "debugdot") == 0) {
        command = "extvp_debugdot";
        for (u32 i = 1; i < argc; i++) {
            params.emplace_back(argv[i] != nullptr ? argv[i] : "");
        }
    }
    if (command == nullptr) {
        JvqvDbgSendText(connA, connB, kExtvpHelp);
        return JVQV_OK;
    }
    VdmCall call;
    if (Exec(command, params, &call) != JVQV_OK) {
        JvqvDbgSendText(connA, connB, "ExtvpDebugdotInfo fail.");
        return JVQV_OK;
    }
    SendSizeAndAnswer(connA, connB, call.answer);
    Reply(connA, connB, "ExtvpInfo result: %s", call.error.c_str());
    return JVQV_OK;
}

u32 JvqvDumpProc(u32 argc, char **argv, u32 connA, u32 connB)
{
    u32 on = 0;
    if (!ZeroOrOne(argc, argv, 1, &on)) {
        JvqvDbgSendText(connA, connB, kDumpProcHelp);
        return JVQV_OK;
    }
    VdmCall call;
    if (Exec("dumpproc", { argv[0] }, &call) != JVQV_OK) {
        JvqvDbgSendText(connA, connB, "dump proc fail.");
        return JVQV_OK;
    }
    SendSizeAndAnswer(connA, connB, call.answer);
    Reply(connA, connB, "dump proc success: %s", call.error.c_str());
    return JVQV_OK;
}

u32 JvqvSetUi(u32 argc, char **argv, u32 connA, u32 connB)
{
    u32 v[2] = {};
    if (!ZeroOrOne(argc, argv, 2, v)) {
        JvqvDbgSendText(connA, connB, kSetUiHelp);
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv setui");
        return JVQV_OK;
    }
    VdmCall call;
    if (Exec("setui", { argv[0], argv[1] }, &call) != JVQV_OK) {
        JvqvDbgSendText(connA, connB, "set ui state fail.");
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv setui");
        return JVQV_OK;
    }
    JvqvDbgSendText(connA, connB, "set ui state success.");
    JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv setui %d", static_cast<int>(v[1]));
    return JVQV_OK;
}

u32 JvqvSetVideoProxyLogLevel(u32 argc, char **argv, u32 connA, u32 connB)
{
    u32 level = 0;
    if (argc != 1 || argv == nullptr || !ToInteger(argv[0], &level) || level > kProxyLevelMax) {
        JvqvDbgSendText(connA, connB, kProxyLevelHelp);
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv setVideoProxyLoglevel");
        return JVQV_OK;
    }
    VdmCall call;
    if (Exec("debuglevel", { argv[0] }, &call) != JVQV_OK) {
        JvqvDbgSendText(connA, connB, "set video proxy log level fail.");
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv setVideoProxyLoglevel");
        return JVQV_OK;
    }
    Reply(connA, connB, "set video proxy log level to %d success.", static_cast<int>(level));
    JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv setVideoProxyLoglevel %d",
                     static_cast<int>(level));
    return JVQV_OK;
}

bool JvqvGetVpInfoCheckParam(const char *text)
{
    static const char *const kSelectors[] = { "link", "jitter", "venc", "node" };
    if (text == nullptr) {
        return false;
    }
    for (const char *s : kSelectors) {
        if (std::strcmp(text, s) == 0) {
            return true;
        }
    }
    return false;
}

u32 JvqvGetVpInfo(u32 argc, char **argv, u32 connA, u32 connB)
{
    if (argc != 1 || argv == nullptr || !JvqvGetVpInfoCheckParam(argv[0])) {
        JvqvDbgSendText(connA, connB, kVpInfoHelp);
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv catVpInfo");
        return JVQV_OK;
    }
    VdmCall call;
    if (Exec("getVpInfo", { argv[0] }, &call) != JVQV_OK) {
        JvqvDbgSendText(connA, connB, "get videoproxy info fail.");
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv catVpInfo");
        return JVQV_OK;
    }
    JvqvDbgSendLongText(connA, connB, call.answer.c_str());
    JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv catVpInfo");
    return JVQV_OK;
}

u32 JvqvSrGavlet(void)
{
    VdmCall call;
    if (Exec("getSrInfo", {}, &call) != JVQV_OK) {
        JVQV_LOG(JVQV_LOG_ERROR, "jvqv get sr info error");
        return JVQV_ERR;
    }
    return JVQV_OK;
}

}  // extern "C"
