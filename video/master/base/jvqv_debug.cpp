/*
 * Engine debug log: a ring of 4000 lines that any task writes with
 * JVQV_DebugLog and that only the ssh command "logprint" reads back, newest
 * line first. The ring, its counters and its lock live for the process.
 */
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include <strings.h>

#include "jvqv_debug_cmd.h"
#include "jvqv_internal.h"

namespace {

// Keeps recent log lines in two memory rings and prints the first of them on request.
// JVQV_InitialLogRecord must run first; until it has set the common flag, log calls are dropped. A
// log call formats its text on its own stack, and WriteLine copies it into the slot at next under
// the ring's lock. next then moves on and wrapped stays 1 once the last slot has been filled,
// which is how JvqvDbgVidLogPrint finds the newest line and the number of lines. Debug printing
// shares one output buffer, guarded by its own mutex.
struct Ring {
    JVQV_S_LOG_RECORD *lines = nullptr;
    u32 next = 0;     /* guarded by lock */
    u32 wrapped = 0;  /* guarded by lock */
    OsSem lock;
};

Ring g_vidLog;
Ring g_iqzLog;
u32 g_jvqvLogInitFlag = 0;  // written once at start-up, before the tasks run

// Copies the full size of rec.text whatever the length of the string, so text must point to at
// least that many readable bytes. The callers pass zeroed arrays of 256 bytes for this reason,
// even for a fixed message.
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
    // Filling slot 3999 sets next to 0 and wrapped to 1 together; without wrapped, a ring that has
    // just become full would look empty.
    if (ring->next >= JVQV_LOG_LINES) {
        ring->next = 0;
        ring->wrapped = 1;
    }
    JVQV_sm_v(&ring->lock);
}

}  // namespace

extern "C" {

// Sets up both rings or neither. Each failure undoes the earlier steps and leaves the flag at 0,
// so a later call can try again; the flag is raised last, when both rings are usable.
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
    // Zeroed by calloc: the 4000 lines' pages are not touched before they are written.
    static_assert(std::is_trivial<JVQV_S_LOG_RECORD>::value, "log lines are plain records");
    g_vidLog.lines = static_cast<JVQV_S_LOG_RECORD *>(std::calloc(JVQV_LOG_LINES, sizeof(JVQV_S_LOG_RECORD)));
    g_iqzLog.lines = static_cast<JVQV_S_LOG_RECORD *>(std::calloc(JVQV_LOG_LINES, sizeof(JVQV_S_LOG_RECORD)));
    if (g_vidLog.lines == nullptr || g_iqzLog.lines == nullptr) {
        // Freeing a null pointer does nothing, so this also covers the case where just one
        // allocation failed.
        std::free(g_vidLog.lines);
        std::free(g_iqzLog.lines);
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

// Gives the next slot to write, not the number of lines logged: after 4005 lines it returns 5.
// JVQV_IsVidLogFull tells whether older lines follow behind that slot, but a line may be written
// between the two calls.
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

// A slot that was not written yet is no error and gives a zeroed record.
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

// The text is formatted before the ring's lock is taken, which keeps the lock short. Text beyond
// 255 characters is cut off without an error; a failed conversion is logged as a line of its own.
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
// Shared by JVQV_ErrPrint and JVQV_ScErrPrint, one per thread. The next call of either on the same
// thread overwrites the text, so two codes in one log statement would both show the same value.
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

// The message list is expanded with two macros: entries of the first kind become a row with the
// name as text, entries of the second kind vanish.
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
    // strtoul accepts a minus sign and wraps the value around, so it is refused beforehand.
    if (text == nullptr || text[0] == '\0' || text[0] == '-') {
        return false;
    }
    char *end = nullptr;
    // strtoul reports a range error through errno but does not clear it on success.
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

// Pads to at least 12 hex digits: 0x1a gives 00000000001a.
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

// Hold this around JvqvDbgPrintHelp and JvqvDbgSend, which use the output buffer without locking.
// The mutex is not recursive and JvqvDbgVidLogPrint takes it itself, so that one must be called
// without it.
void JvqvDbgOutLock(void) { g_outputMutex.lock(); }
void JvqvDbgOutUnlock(void) { g_outputMutex.unlock(); }
const char *JvqvDbgOutBuffer(void) { return s_cOutputBuf; }

void JvqvDbgSend(JvqvDbgOut *out, const char *buf)
{
    JVQV_DebugSendToClient(out->shellId, out->connId, buf, out->len);
    out->sends++;
    out->len = 0;
}

// Appends to the shared buffer and sends it when fewer than 512 bytes remain, before or after the
// new text. Text still in the buffer at the end is not sent by itself: the caller has to finish
// with JvqvDbgSend.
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
        // Text that does not fit is dropped whole; ending the string at the old length leaves the
        // earlier text intact.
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
    // The output mutex is taken before the ring's lock, and other code needing both must keep this
    // order. The ring's lock is held through all sends, so the lines cannot change, but tasks that
    // log have to wait meanwhile.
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
        // Never more than was written: with next at 10, asking for 50 prints 10 lines, and asking
        // for 3 prints slots 9, 8 and 7.
        n = asked == 0 || asked > g_vidLog.next ? g_vidLog.next : asked;
        start = g_vidLog.next - 1;
    } else {
        n = asked == 0 ? JVQV_LOG_LINES : asked;
        // In a full ring the newest line is just before next: with next at 5 the print runs from
        // slot 4 down to 0 and goes on at 3999.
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
        // Sends in batches of 15 lines; 20 lines make one batch of 15 and a last one of 5 after
        // the loop.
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

// Null until the rings are set up. The pointer is given out without the ring's lock, while
// JVQV_GetVidLogLine returns a copy made under it.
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
    // Unlike in JVQV_DebugLog, a failed conversion leaves no trace.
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

// Sends one log line from the local CPU's control task to the master's. The record is built on the
// stack first, so a formatting failure leaves no message buffer to give back.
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
    // After a successful send the buffer is no longer touched here; if the send fails, it is still
    // ours and goes back to the pool it came from.
    if (JVQV_SendMsg(JVQV_GetLocalCpuId(), TASKIDX_VCTL, JVQV_GetMasterCpuId(), TASKIDX_VCTL, &msg) != JVQV_OK) {
        JVQV_ERR_TRACE("send VID_SUB_SLAVE_LOG Failed.");
        (void)JVQV_ReturnBuffer(buf, sizeof(rec), JVQV_BUFFER_MSG);
    }
}

}  // extern "C"
