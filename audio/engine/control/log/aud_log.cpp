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

#include "aud_common.h"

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

std::mutex g_registerLock;
std::mutex g_ringLock;
RingLine g_ring[AUD_LOG_RING_LINES]; /* guarded by g_ringLock */
u32 g_ringFirst = 0;                 /* guarded by g_ringLock */
u32 g_ringCount = 0;                 /* guarded by g_ringLock */
u32 g_ringDropped = 0;               /* guarded by g_ringLock */

std::atomic<bool> g_traceOn[AUD_TRACE_LEVELS] = {{true}, {true}, {false}};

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

/* Copies text into a field of size bytes; a text that does not fit is cut
 * and ends in AUD_LOG_CUT_MARK. */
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

/* "[base:line]", then "[module]" and "[code]" where given, then the text,
 * into line; a line that does not fit ends in AUD_LOG_CUT_MARK. */
void FormatLine(char (&line)[kLineSize], const char *module, const char *code, const char *file, u32 lineNo,
                const char *format, va_list args)
{
    const char *base = AudioGetFileName(file);
    if (base == nullptr) {
        base = file;
    }
    int used = module != nullptr ? std::snprintf(line, kLineSize, "[%s:%u][%s]%s", base, lineNo, module,
                                                 code != nullptr ? code : "")
                                 : std::snprintf(line, kLineSize, "[%s:%u]", base, lineNo);
    bool cut = used < 0 || static_cast<size_t>(used) >= kLineSize;
    if (used < 0) {
        line[0] = '\0';
    } else if (!cut) {
        const size_t room = kLineSize - static_cast<size_t>(used);
        const int text = std::vsnprintf(line + used, room, format, args);
        cut = text < 0 || static_cast<size_t>(text) >= room;
    }
    if (cut) {
        const size_t mark = sizeof(AUD_LOG_CUT_MARK) - 1;
        const size_t length = strlen(line);
        const size_t at = length + mark < kLineSize ? length : kLineSize - 1 - mark;
        memcpy(line + at, AUD_LOG_CUT_MARK, mark + 1);
    }
}

void WriteV(const char *kind, i32 level, const char *module, const char *code, const char *file, u32 lineNo,
            const char *format, va_list args)
{
    if (file == nullptr || format == nullptr) {
        return;
    }
    char line[kLineSize] = {0};
    FormatLine(line, module, code, file, lineNo, format, args);
    NAEOnLog(kind, level, line);
}

__attribute__((format(printf, 6, 7))) void Write(const char *kind, i32 level, const char *module,
                                                 const char *file, u32 lineNo, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    WriteV(kind, level, module, nullptr, file, lineNo, format, args);
    va_end(args);
}

void TraceV(const char *module, u32 level, const char *code, const char *file, u32 lineNo, const char *format,
            va_list args)
{
    if (!AudsTraceLevelOn(level)) {
        return;
    }
    WriteV(NAE_LOG_KIND_DEBUG_TRACE, TraceLoggerLevel(level), module, code, file, lineNo, format, args);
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
    Write(NAE_LOG_KIND_DEBUG_TRACE, TraceLoggerLevel(AUD_TRACE_INFO), AUD_LOG_MODULE_NAE, __FILE__, __LINE__,
          "[%s]NAESetLogger enter", __func__);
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

void AudioLog(u32 level, const char *file, u32 line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    WriteV(NAE_LOG_KIND_DEBUG_LOG, LogLoggerLevel(level), nullptr, nullptr, file, line, format, args);
    va_end(args);
}

void AudioOperLog(u32 level, const char *file, u32 line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    WriteV(NAE_LOG_KIND_OPER_LOG, LogLoggerLevel(level), nullptr, nullptr, file, line, format, args);
    va_end(args);
}

void AudmTraceInfoPrintf(u32 level, const char *file, u32 line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    TraceV(AUD_LOG_MODULE_MASTER, level, nullptr, file, line, format, args);
    va_end(args);
}

void AudsTraceInfoPrintf(u32 level, const char *file, u32 line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    TraceV(AUD_LOG_MODULE_SLAVE, level, nullptr, file, line, format, args);
    va_end(args);
}

void AudmTraceInfoPrintfEx(u32 level, u32 errCode, const char *file, u32 line, const char *format, ...)
{
    char code[16];
    (void)std::snprintf(code, sizeof(code), "[%u]", errCode);
    va_list args;
    va_start(args, format);
    TraceV(AUD_LOG_MODULE_MASTER, level, code, file, line, format, args);
    va_end(args);
}

void AudsSetTraceOn(u32 level, u32 on)
{
    if (level < AUD_TRACE_LEVELS) {
        g_traceOn[level].store(on != 0, std::memory_order_relaxed);
    }
}

bool AudsTraceLevelOn(u32 level)
{
    return level < AUD_TRACE_LEVELS && g_traceOn[level].load(std::memory_order_relaxed);
}

void AudsDebugLog(u32 level, const char *file, u32 line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    WriteV(NAE_LOG_KIND_DEBUG_LOG, LogLoggerLevel(level), AUD_LOG_MODULE_SLAVE, nullptr, file, line, format, args);
    va_end(args);
}

void AudsTracePrintf(const char *format, ...)
{
    if (format == nullptr) {
        return;
    }
    char text[kLineSize] = {0};
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (length < 0) {
        return;
    }
    if (static_cast<size_t>(length) >= sizeof(text)) {
        const size_t mark = sizeof(AUD_LOG_CUT_MARK) - 1;
        memcpy(text + sizeof(text) - 1 - mark, AUD_LOG_CUT_MARK, mark + 1);
    }
    NAEOnLog(NAE_LOG_KIND_DEBUG_TRACE, TraceLoggerLevel(AUD_TRACE_INFO), text);
}

}  // extern "C"
