/*
 * The engine's log (aud_log.h). The logger slot is a callback and a context
 * behind a sequence word, so a reader never pairs one registration's
 * callback with another's context. Lines meet no slot while none is
 * registered and go to the ring instead; a registration publishes its slot
 * only once the ring is empty, under the ring's lock, so the lines that
 * waited reach the logger before any later line does.
 *
 * Lock order: g_registerLock, then g_ringLock. No logger is called with
 * g_ringLock held, so a logger may log again.
 */
#include "aud_log.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include <unistd.h>

#include "aud_common.h"

extern "C" u32 AudsGetLocalCpuID(void) __attribute__((weak));

/* Every class off until a debug command switches it on. */
u32 g_audmTraceOn[AUD_TRACE_LEVELS] = {0, 0, 0};
u32 g_audsTraceOn[AUD_TRACE_LEVELS] = {0, 0, 0};

namespace {

/* The registered logger; written only under g_registerLock. */
std::atomic<u32> g_slotSeq{0}; /* odd while a registration writes */
std::atomic<NAELogFn> g_callback{nullptr};
std::atomic<void *> g_context{nullptr};

constexpr size_t kKindSize = 32;
constexpr size_t kLineSize = AUD_LOG_LINE_MAX + 1;

struct RingLine {
    char kind[kKindSize];
    i32 level;
    char text[kLineSize];
};

std::atomic<AudErrorReportFn> g_errorReport{nullptr};
std::atomic<AudsSlaveLogPost> g_slaveLogPost{nullptr};

std::mutex g_registerLock;
std::mutex g_ringLock;
RingLine g_ring[AUD_LOG_RING_LINES]; /* guarded by g_ringLock */
u32 g_ringFirst = 0;                 /* guarded by g_ringLock */
u32 g_ringCount = 0;                 /* guarded by g_ringLock */
u32 g_ringDropped = 0;               /* guarded by g_ringLock */


struct Slot {
    NAELogFn callback;
    void *context;
};

/* Every access of the slot is sequentially consistent: a reader that sees
 * one store of a registration sees its odd sequence word after it. */
Slot ReadSlot()
{
    for (;;) {
        const u32 before = g_slotSeq.load();
        if ((before & 1u) != 0) {
            continue;
        }
        Slot slot{g_callback.load(), g_context.load()};
        if (g_slotSeq.load() == before) {
            return slot;
        }
    }
}

/* With g_registerLock held. */
void PublishSlot(NAELogFn callback, void *context)
{
    const u32 seq = g_slotSeq.load();
    g_slotSeq.store(seq + 1);
    g_callback.store(callback);
    g_context.store(context);
    g_slotSeq.store(seq + 2);
}

/* Copies text into a ring field of size bytes; a text that does not fit is
 * cut and ends in AUD_LOG_CUT_MARK (ring fields hold a whole line). */
void CopyMarked(char *field, size_t size, const char *text)
{
    const size_t length = strlen(text);
    if (length < size) {
        memcpy(field, text, length + 1);
        return;
    }
    const size_t mark = sizeof(AUD_LOG_CUT_MARK) - 1;
    const size_t kept = size - 1 - mark;
    memcpy(field, text, kept);
    memcpy(field + kept, AUD_LOG_CUT_MARK, mark + 1);
}

/* With g_ringLock held. */
void Keep(const char *kind, i32 level, const char *text)
{
    u32 index = (g_ringFirst + g_ringCount) % AUD_LOG_RING_LINES;
    if (g_ringCount == AUD_LOG_RING_LINES) {
        g_ringFirst = (g_ringFirst + 1) % AUD_LOG_RING_LINES;
        g_ringDropped++;
    } else {
        g_ringCount++;
    }
    RingLine &slot = g_ring[index];
    CopyMarked(slot.kind, sizeof(slot.kind), kind);
    slot.level = level;
    CopyMarked(slot.text, sizeof(slot.text), text);
}

i32 TraceLoggerLevel(u32 level)
{
    return level <= AUD_TRACE_INFO ? static_cast<i32>(level) + 1 : 4;
}

/* Log levels 1 information, 2 warning, 3 error reach the logger as 3, 2, 1;
 * any other as 4. */
i32 LogLoggerLevel(u32 level)
{
    return level >= AUD_LOG_INFO && level <= AUD_LOG_ERROR ? static_cast<i32>(AUD_LOG_ERROR + 1 - level)
                                                           : static_cast<i32>(AUD_LOGGER_OTHER);
}

/* Appends the formatted text at used; false when it does not fit whole. */
bool AppendV(char *line, size_t size, size_t used, const char *format, va_list args)
{
    if (used >= size) {
        return false;
    }
    const size_t room = size - used;
    const int text = std::vsnprintf(line + used, room, format, args);
    return text >= 0 && static_cast<size_t>(text) < room;
}

/* "[file:line][module]" and the text; a line that does not fit is dropped. */
void TraceV(const char *module, u32 level, const char *file, u32 lineNo, const char *format, va_list args)
{
    if (module == nullptr || file == nullptr || format == nullptr) {
        return;
    }
    char line[kLineSize] = {0};
    const int used = std::snprintf(line, kLineSize, "[%s:%u][%s]", AudLogGetFileName(file), lineNo, module);
    if (used < 0 || static_cast<size_t>(used) >= kLineSize || !AppendV(line, kLineSize, used, format, args)) {
        return;
    }
    NAEOnLog(NAE_LOG_KIND_DEBUG_TRACE, TraceLoggerLevel(level), line);
}

u32 GetSwitch(const u32 (&switches)[AUD_TRACE_LEVELS], u32 level)
{
    return level < AUD_TRACE_LEVELS ? __atomic_load_n(&switches[level], __ATOMIC_RELAXED) : 0;
}

void SetSwitch(u32 (&switches)[AUD_TRACE_LEVELS], u32 level, u32 on)
{
    if (level < AUD_TRACE_LEVELS) {
        __atomic_store_n(&switches[level], on, __ATOMIC_RELAXED);
    }
}

void AudioLogV(u32 level, const char *file, u32 lineNo, const char *format, va_list args)
{
    if (file == nullptr || format == nullptr) {
        return;
    }
    char line[kLineSize] = {0};
    int used = 0;
    if (file[0] != '\0') {
        used = std::snprintf(line, kLineSize, "[%s:%u][%d:%ld]", AudLogGetFileName(file), lineNo,
                             static_cast<int>(getpid()), static_cast<long>(getpid()));
        if (used < 0 || static_cast<size_t>(used) >= kLineSize) {
            return;
        }
    }
    if (!AppendV(line, kLineSize, static_cast<size_t>(used), format, args)) {
        return;
    }
    line[kLineSize - 1] = '\0';
    NAEOnLog(NAE_LOG_KIND_DEBUG_LOG, LogLoggerLevel(level), line);
}

__attribute__((format(printf, 4, 5))) void AudioLogF(u32 level, const char *file, u32 lineNo, const char *format,
                                                     ...)
{
    va_list args;
    va_start(args, format);
    AudioLogV(level, file, lineNo, format, args);
    va_end(args);
}

/* The log's own trace line, written whatever the switches. */
__attribute__((format(printf, 2, 3))) void NaeTrace(u32 lineNo, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    TraceV(AUD_LOG_MODULE_NAE, AUD_TRACE_INFO, __FILE__, lineNo, format, args);
    va_end(args);
}

/* The slave's processor id where the slave control is linked. */
u32 AudsLogLocalCpuId()
{
    return AudsGetLocalCpuID != nullptr ? AudsGetLocalCpuID() : 0;
}

/* Hands what waited in the ring to callback until the ring is empty, then
 * publishes the slot. With g_registerLock held. */
void DrainThenPublish(NAELogFn callback, void *context)
{
    std::vector<RingLine> waiting;
    for (;;) {
        u32 dropped = 0;
        {
            std::lock_guard<std::mutex> ring(g_ringLock);
            if (g_ringCount == 0 && g_ringDropped == 0) {
                PublishSlot(callback, context);
                return;
            }
            waiting.clear();
            for (u32 i = 0; i < g_ringCount; i++) {
                waiting.push_back(g_ring[(g_ringFirst + i) % AUD_LOG_RING_LINES]);
            }
            dropped = g_ringDropped;
            g_ringFirst = 0;
            g_ringCount = 0;
            g_ringDropped = 0;
        }
        if (dropped != 0) {
            char note[kLineSize];
            (void)std::snprintf(note, sizeof(note), "[%s]%u earlier log lines dropped before the logger registered",
                                AUD_LOG_MODULE_NAE, dropped);
            callback(NAE_LOG_KIND_DEBUG_LOG, LogLoggerLevel(AUD_LOG_ERROR), note, context);
        }
        for (const RingLine &line : waiting) {
            callback(line.kind, line.level, line.text, context);
        }
    }
}

}  // namespace

extern "C" {

i32 NAESetLogger(NAELogFn callback, void *context)
{
    {
        std::lock_guard<std::mutex> hold(g_registerLock);
        if (callback == nullptr) {
            std::lock_guard<std::mutex> ring(g_ringLock);
            PublishSlot(nullptr, nullptr);
        } else {
            DrainThenPublish(callback, context);
        }
    }
    NaeTrace(__LINE__, "[%s]NAESetLogger enter", __func__);
    return 0;
}

void NAEOnLog(const char *kind, i32 level, const char *text)
{
    if (kind == nullptr || text == nullptr) {
        return;
    }
    Slot slot = ReadSlot();
    if (slot.callback == nullptr) {
        std::unique_lock<std::mutex> ring(g_ringLock);
        slot = ReadSlot();
        if (slot.callback == nullptr) {
            Keep(kind, level, text);
            return;
        }
    }
    slot.callback(kind, level, text, slot.context);
}

const char *AudLogGetFileName(const char *path)
{
    if (path == nullptr) {
        return nullptr;
    }
    const char *base = path;
    for (const char *at = path; *at != '\0'; at++) {
        if (*at == '/' || *at == '\\') {
            base = at + 1;
        }
    }
    return base;
}

void AudioLog(u32 level, const char *file, u32 line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    AudioLogV(level, file, line, format, args);
    va_end(args);
}

void AudioOperLog(u32 level, const char *file, u32 line, const char *format, ...)
{
    if (format == nullptr) {
        return;
    }
    char text[kLineSize] = {0};
    va_list args;
    va_start(args, format);
    const bool fits = AppendV(text, kLineSize, 0, format, args);
    va_end(args);
    if (!fits) {
        return;
    }
    NAEOnLog(NAE_LOG_KIND_OPER_LOG, LogLoggerLevel(level), text);
    AudioLogF(level, file, line, "%s", text);
}

void AudioLogSshResult(const char *label, i32 argc, char **argv, u32 result)
{
    if (result == AUD_LOG_SSH_NO_RESULT || label == nullptr) {
        return;
    }
    AudStrBuff *text = AudStrBuffCreate(AUD_LOG_SSH_TEXT_SIZE);
    if (text == nullptr) {
        return;
    }
    AudStrBuffAppend(text, result == 0 ? "%s success:" : "%s failed:", "SSH COMMAND ");
    AudStrBuffAppend(text, " %s", label);
    if (argv != nullptr) {
        for (i32 i = 0; i < argc && i < static_cast<i32>(AUD_LOG_SSH_MAX_ARGS); i++) {
            AudStrBuffAppend(text, " %s", argv[i] != nullptr ? argv[i] : "");
        }
    }
    if (result == 0) {
        AudioOperLog(AUD_LOG_INFO, "audm_log", 146, "%s", AudStrBufStr(text));
    } else {
        AudioOperLog(AUD_LOG_ERROR, "audm_log", 148, "%s", AudStrBufStr(text));
    }
    AudStrBuffDestroy(text);
}

u32 AudmGetTraceOn(u32 level)
{
    return GetSwitch(g_audmTraceOn, level);
}

void AudmSetTraceOn(u32 level, u32 on)
{
    SetSwitch(g_audmTraceOn, level, on);
}

u32 AudsGetTraceOn(u32 level)
{
    return GetSwitch(g_audsTraceOn, level);
}

void AudsSetTraceOn(u32 level, u32 on)
{
    SetSwitch(g_audsTraceOn, level, on);
}

bool AudsTraceLevelOn(u32 level)
{
    return AudsGetTraceOn(level) == 1;
}

void(AudmTraceInfoPrintf)(u32 level, const char *file, u32 line, const char *format, ...)
{
    if (AudmGetTraceOn(level) != 1) {
        return;
    }
    va_list args;
    va_start(args, format);
    TraceV(AUD_LOG_MODULE_MASTER, level, file, line, format, args);
    va_end(args);
}

void(AudsTraceInfoPrintf)(u32 level, const char *file, u32 line, const char *format, ...)
{
    if (AudsGetTraceOn(level) != 1) {
        return;
    }
    va_list args;
    va_start(args, format);
    TraceV(AUD_LOG_MODULE_SLAVE, level, file, line, format, args);
    va_end(args);
}

void AudmSetErrorReport(AudErrorReportFn report)
{
    g_errorReport.store(report);
}

void AudsSetSlaveLogPost(AudsSlaveLogPost post)
{
    g_slaveLogPost.store(post);
}

void AudmTraceInfoPrintfEx(u32 errCode, const char *file, u32 line, const char *format, ...)
{
    if (errCode >= AUD_ERR_REPORT_CODE_MIN && errCode <= AUD_ERR_REPORT_CODE_MAX) {
        const AudErrorReportFn report = g_errorReport.load();
        if (report != nullptr) {
            (void)report(errCode);
        }
    }
    if (AudmGetTraceOn(AUD_TRACE_ERROR) != 1) {
        return;
    }
    va_list args;
    va_start(args, format);
    TraceV(AUD_LOG_MODULE_MASTER, AUD_TRACE_ERROR, file, line, format, args);
    va_end(args);
}

u32 AudsDebugLogV(u32 level, const char *file, u32 line, const char *format, va_list args)
{
    if (file == nullptr || format == nullptr) {
        return 1;
    }
    const char *base = AudLogGetFileName(file);
    if (strlen(base) >= AUD_SLAVE_LOG_FILE_LEN) {
        return 1;
    }
    AudSlaveTraceInfo info;
    memset(&info, 0, sizeof(info));
    info.level = level;
    info.line = line;
    memcpy(info.file, base, strlen(base) + 1);
    const int used = std::snprintf(info.text, sizeof(info.text), "[cpu:%u]", AudsLogLocalCpuId());
    if (used < 0 || static_cast<size_t>(used) >= sizeof(info.text) ||
        !AppendV(info.text, sizeof(info.text), static_cast<size_t>(used), format, args)) {
        return 1;
    }
    const AudsSlaveLogPost post = g_slaveLogPost.load();
    if (post != nullptr) {
        (void)post(&info);
    } else {
        AudioLogF(info.level, info.file, info.line, "%s", info.text);
    }
    return 0;
}

u32 AudsDebugLog(u32 level, const char *file, u32 line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const u32 ret = AudsDebugLogV(level, file, line, format, args);
    va_end(args);
    return ret;
}

void AudsDebugLogVoid(u32 level, const char *file, u32 line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    (void)AudsDebugLogV(level, file, line, format, args);
    va_end(args);
}

void AudsTracePrintf(const char *format, ...)
{
    if (format == nullptr) {
        return;
    }
    char text[AUD_TRACE_PLAIN_SIZE] = {0};
    va_list args;
    va_start(args, format);
    const bool fits = AppendV(text, sizeof(text), 0, format, args);
    va_end(args);
    if (!fits) {
        return;
    }
    NAEOnLog(NAE_LOG_KIND_DEBUG_TRACE, TraceLoggerLevel(AUD_TRACE_INFO), text);
}

}  // extern "C"
