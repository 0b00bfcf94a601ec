/*
 * The switch's debug-log ring: the last 4000 lines that every switch path
 * writes its error and milestone lines into, from whichever thread it runs
 * on, and the logprint command that sends them to the debug client, newest
 * first. The ring's lock serialises writers and the print; the command's
 * output buffer has a lock of its own, taken inside the ring's.
 */
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "swhv_internal.h"

namespace {

constexpr const char *kSource = "swhv_debug_log.cpp";
// Bounds an explicit count only. A count of 0 also passes and asks for every line held, which may
// be more than this.
constexpr u32 kMaxPrint = 1000;

OsSem g_logLock;
bool g_logLockMade;
SWHV_LOG_RECORD_S *g_logRing;  /* guarded by g_logLock */
u32 g_logNext;                 /* guarded by g_logLock */
u32 g_logFull;                 /* guarded by g_logLock */


// strtoul alone would accept leading blanks and signs, so the first character must be a digit. "0"
// and "1000" pass; "-1", " 5", "12x" and "1001" are refused, and *out is then left unchanged.
bool ParseCount(const char *text, u32 *out)
{
    if (text == nullptr || *text < '0' || *text > '9') {
        return false;
    }
    errno = 0;
    char *end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || v > kMaxPrint) {
        return false;
    }
    *out = static_cast<u32>(v);
    return true;
}

void Send(int link, int client, const char *text)
{
    JVQV_DebugSendToClient(static_cast<u32>(link), static_cast<u32>(client), text, static_cast<i32>(strlen(text)));
}

}  // namespace

extern "C" {

u32 g_ulSWHVLogInitFlag;

void SWHV_InitialLogRecord(void)
{
    if (__atomic_load_n(&g_ulSWHVLogInitFlag, __ATOMIC_ACQUIRE) != 0) {
        return;
    }
    // A call that fails further down leaves the init flag at 0 and may be repeated. g_logLockMade
    // keeps such a repeat from initialising the same semaphore twice.
    if (!g_logLockMade) {
        if (OsSemInit(&g_logLock, 0, 1) != 0) {
            return;
        }
        g_logLockMade = true;
    }
    SWHV_LOG_RECORD_S *ring = static_cast<SWHV_LOG_RECORD_S *>(std::calloc(SWHV_LOG_LINES, sizeof(SWHV_LOG_RECORD_S)));
    if (ring == nullptr) {
        SWHV_FILE_LOG(kSource, JVQV_LOG_ERROR, "malloc Err!");
        SWHV_ERR_TRACE("malloc Err!");
        return;
    }
    if (!SwhSemP(&g_logLock, "g_logLock")) {
        std::free(ring);
        return;
    }
    g_logRing = ring;
    g_logNext = 0;
    g_logFull = 0;
    SwhSemV(&g_logLock, "g_logLock");
    SWHV_INFO_TRACE("InitialLogRecord OK");
    // Stored last, with release order. A thread whose acquire load sees 1 therefore also sees the
    // semaphore and the ring, which is why the other entry points test this flag before touching
    // either.
    __atomic_store_n(&g_ulSWHVLogInitFlag, 1u, __ATOMIC_RELEASE);
}

void SWHV_DebugLog(const char *function, int line, const char *fmt, ...)
{
    if (fmt == nullptr) {
        SWHV_ERR_TRACE("%s is NULL!", "pszFmt");
        return;
    }
    if (function == nullptr) {
        SWHV_ERR_TRACE("%s is NULL!", "pszFunction");
        return;
    }
    // Lines logged before initialisation are dropped, because the semaphore waited on below does
    // not exist yet.
    if (__atomic_load_n(&g_ulSWHVLogInitFlag, __ATOMIC_ACQUIRE) == 0) {
        return;
    }
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    // Formatted before the lock is taken, so writers wait only for the copy. Text beyond 255
    // characters is cut, which is not a failure; only a negative result drops the line.
    const int n = std::vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    if (n < 0) {
        return;
    }
    /* The ring's lock is a plain semaphore wait: a failure here must not log again. */
    if (OsSemWait(&g_logLock) != 0) {
        return;
    }
    if (g_logRing != nullptr) {
        if (g_logNext >= SWHV_LOG_LINES) {
            g_logNext = 0;
            g_logFull = 1;
        }
        SWHV_LOG_RECORD_S &rec = g_logRing[g_logNext];
        // Copies the full width of the record field, so szText must not be wider than the 256
        // bytes of text. The terminator is then forced, because a longer line is cut at the
        // field's end.
        std::memcpy(rec.szText, text, sizeof(rec.szText));
        rec.szText[sizeof(rec.szText) - 1] = '\0';
        (void)std::snprintf(rec.szFunction, sizeof(rec.szFunction), "%s", function);
        (void)JVQV_GetSysTimeEx(&rec.stTime);
        rec.udwLine = static_cast<u32>(line);
        // g_logNext is the slot of the next write and stays below SWHV_LOG_LINES between calls.
        // After slot 3999 is written it returns to 0 and g_logFull becomes 1 for good, as the
        // oldest line is the next one overwritten.
        if (++g_logNext >= SWHV_LOG_LINES) {
            g_logNext = 0;
            g_logFull = 1;
        }
    }
    (void)OsSemPost(&g_logLock);
}

// Gives the next write slot, which equals the number of lines held only until the ring wraps:
// after 4001 lines it returns 1. Read it together with SWHV_IsVidLogFull. It is also 0 before
// initialisation or when the wait fails.
u32 SWHV_GetVidLogCount(void)
{
    if (__atomic_load_n(&g_ulSWHVLogInitFlag, __ATOMIC_ACQUIRE) == 0 || OsSemWait(&g_logLock) != 0) {
        return 0;
    }
    const u32 n = g_logNext;
    (void)OsSemPost(&g_logLock);
    return n;
}

u32 SWHV_IsVidLogFull(void)
{
    if (__atomic_load_n(&g_ulSWHVLogInitFlag, __ATOMIC_ACQUIRE) == 0 || OsSemWait(&g_logLock) != 0) {
        return 0;
    }
    const u32 full = g_logFull;
    (void)OsSemPost(&g_logLock);
    return full;
}

const SWHV_LOG_RECORD_S *SWHV_GetVidLogPTR(void)
{
    return __atomic_load_n(&g_ulSWHVLogInitFlag, __ATOMIC_ACQUIRE) != 0 ? g_logRing : nullptr;
}

// slot is a position in the ring, not an age. The record is copied under the lock, so no writer
// can change it halfway; a slot not yet written gives the zeroed record from calloc.
u32 SWHV_GetVidLogLine(u32 slot, SWHV_LOG_RECORD_S *out)
{
    if (out == nullptr || slot >= SWHV_LOG_LINES || __atomic_load_n(&g_ulSWHVLogInitFlag, __ATOMIC_ACQUIRE) == 0 ||
        OsSemWait(&g_logLock) != 0) {
        return SWHV_ERR;
    }
    *out = g_logRing[slot];
    (void)OsSemPost(&g_logLock);
    return SWHV_OK;
}

/* Runs with the ring's lock held. */
u32 SWHV_DbgVidDoLogPrint(int link, int client, u32 count, char *buf, int len)
{
    if (buf == nullptr) {
        return SWHV_ERR;
    }
    if (len < 1) {
        SWHV_ERR_TRACE("%s is %u.", "(unsigned int)sdwBufLen", static_cast<unsigned>(len));
        return SWHV_ERR;
    }
    if (g_logRing == nullptr) {
        Send(link, client, "Err: msg record is empty\n");
        return SWHV_OK;
    }
    // len is one less than the buffer's size, as SWHV_DbgVidLogPrint passes it, so adding one
    // gives snprintf the whole buffer.
    const size_t cap = static_cast<size_t>(len) + 1;
    (void)std::snprintf(buf, cap, "pint log %u/%u.\n", count, g_logNext);
    Send(link, client, buf);
    u32 todo;
    // Once the ring has wrapped, all slots hold lines and g_logNext no longer limits the count.
    // Before that, only the slots below g_logNext are filled.
    if (g_logFull != 0) {
        todo = (count == 0 || count > SWHV_LOG_LINES) ? SWHV_LOG_LINES : count;
    } else {
        todo = (count == 0 || count > g_logNext) ? g_logNext : count;
    }
    // Starts at the newest line and walks back, wrapping at slot 0. In a full ring with g_logNext
    // 1 and count 3, the slots printed are 0, 3999 and 3998.
    u32 idx = g_logNext == 0 ? SWHV_LOG_LINES - 1 : g_logNext - 1;
    for (u32 i = 0; i < todo; ++i) {
        const SWHV_LOG_RECORD_S &r = g_logRing[idx];
        (void)std::snprintf(buf, cap, "[%03u]: %-64s[%4u-%02u-%02u %02u:%02u:%02u.%03u][%04u]%-32s\n", idx, r.szText,
                            r.stTime.year, r.stTime.month, r.stTime.day, r.stTime.hour, r.stTime.minute,
                            r.stTime.second, r.stTime.millisecond, r.udwLine, r.szFunction);
        Send(link, client, buf);
        idx = idx == 0 ? SWHV_LOG_LINES - 1 : idx - 1;
    }
    return SWHV_OK;
}

u32 SWHV_DbgVidLogPrint(int argc, char **argv, int link, int client)
{
    u32 count = 0;
    if (argc != 1 || argv == nullptr || !ParseCount(argv[0], &count)) {
        return SWHV_ERR;
    }
    if (__atomic_load_n(&g_ulSWHVLogInitFlag, __ATOMIC_ACQUIRE) == 0) {
        Send(link, client, "g_ulSWHVLogInitFlag err!\n");
        return SWHV_OK;
    }
    // The output buffer's lock first: the other commands may log (take the
    // ring's lock) while they hold it.
    std::lock_guard<std::mutex> hold(SwhvDbgOutputLock());
    if (OsSemWait(&g_logLock) != 0) {
        return SWHV_ERR;
    }
    const u32 ret = SWHV_DbgVidDoLogPrint(link, client, count, SWHV_GetSwhvOutputBuf(),
                                          static_cast<int>(SWHV_GetSwhvOutputBufSize()) - 1);
    (void)OsSemPost(&g_logLock);
    return ret;
}

}  // extern "C"
