// Audio server trace, log and message recorder.
#include "aud_trace.h"

#include <atomic>
#include <cstdio>

#include "om_log_client.h"
#include "om_ssh_client.h"
#include "os_file.h"

namespace {

constexpr size_t kLineSize = 1024;
constexpr size_t kLogPiece = 399;
constexpr u32 kLogLineSize = 512;
constexpr u32 kLogFileCount = 4;
constexpr u32 kLogFileSize = 0x500000;
constexpr u32 kMsgTraceLevel = AUDIO_TRACE_WARN;
constexpr u32 kReportCodeMin = 10001;
constexpr u32 kReportCodeMax = 19999;

const char kModule[] = "Audio";
const char kLogName[] = "Audio.log";

// Only the highest kind is on at start.
std::atomic<u8> g_traceOn[AUDIO_TRACE_KINDS] = {{0}, {0}, {0}, {1}};
std::atomic<u16> g_logId{0};

const char *KindName(u32 kind)
{
    static const char *const kNames[AUDIO_TRACE_KINDS] = {"ERROR", "WARN", "INFO", "HIDL"};
    return kind < AUDIO_TRACE_KINDS ? kNames[kind] : "unknown";
}

const char *BaseName(const char *file)
{
    const char *slash = strrchr(file, '/');
    return slash != nullptr ? slash + 1 : file;
}

void TraceLine(const char *module, u32 kind, const char *file, u32 line, const char *format, va_list args)
{
    if (module == nullptr || file == nullptr || format == nullptr) {
        return;
    }
    char buf[kLineSize];
    memset(buf, 0, sizeof(buf));
    int head = snprintf(buf, sizeof(buf), "[%s][%s:%u][%s]", KindName(kind), BaseName(file), line, module);
    if (head < 0 || static_cast<size_t>(head) >= sizeof(buf) - 1) {
        return;
    }
    if (vsnprintf(buf + head, sizeof(buf) - static_cast<size_t>(head), format, args) < 0) {
        return;
    }
    NuviOmSshTracePrintf("%s", buf);
}


u32 LogTraceKind(u32 level)
{
    switch (level) {
        case AUDIO_LOG_WARNING:
            return AUDIO_TRACE_WARN;
        case AUDIO_LOG_ERROR:
            return AUDIO_TRACE_ERROR;
        default:
            return AUDIO_TRACE_INFO;
    }
}

u8 LogRecordLevel(u32 level)
{
    switch (level) {
        case AUDIO_LOG_INFO:
            return NUVI_OM_LOG_LEVEL_INFO;
        case AUDIO_LOG_WARNING:
            return NUVI_OM_LOG_LEVEL_WARNING;
        case AUDIO_LOG_ERROR:
            return NUVI_OM_LOG_LEVEL_ERROR;
        default:
            return NUVI_OM_LOG_LEVEL_DEBUG;
    }
}

bool TraceOn(u32 kind)
{
    return kind < AUDIO_TRACE_KINDS && g_traceOn[kind].load(std::memory_order_relaxed) != 0;
}

}  // namespace

void AudioTracePrintf(const char *module, u32 kind, const char *file, u32 line, const char *format, va_list args)
{
    TraceLine(module, kind, file, line, format, args);
}

void AudioPeriodTrace(const char *module, const char *file, u32 line, const char *format, va_list args,
                      AudioTrace *rec)
{
    if (module == nullptr || file == nullptr || format == nullptr || rec == nullptr) {
        return;
    }
    rec->total++;
    rec->sinceLastPrint++;
    if (rec->printed == 0 || (rec->period > 0 && rec->sinceLastPrint >= rec->period)) {
        TraceLine(module, AUDIO_TRACE_INFO, file, line, format, args);
        rec->printed = 1;
        rec->sinceLastPrint = 0;
    }
}

void AudioTraceInfoPrintf(u32 kind, const char *file, u32 line, const char *format, ...)
{
    if (file == nullptr || format == nullptr || !TraceOn(kind)) {
        return;
    }
    va_list ap;
    va_start(ap, format);
    TraceLine(kModule, kind, file, line, format, ap);
    va_end(ap);
}

void AudioTraceInfoPrintfEx(u32 code, const char *file, u32 line, const char *format, ...)
{
    if (code >= kReportCodeMin && code <= kReportCodeMax) {
        // The diagnostics report hook has no effect on this platform.
    }
    if (file == nullptr || format == nullptr || !TraceOn(AUDIO_TRACE_ERROR)) {
        return;
    }
    va_list ap;
    va_start(ap, format);
    TraceLine(kModule, AUDIO_TRACE_ERROR, file, line, format, ap);
    va_end(ap);
}

void AudioTraceInfoPeriodPrintf(AudioTrace *rec, const char *file, u32 line, const char *format, ...)
{
    if (!TraceOn(AUDIO_TRACE_INFO)) {
        return;
    }
    va_list ap;
    va_start(ap, format);
    AudioPeriodTrace(kModule, file, line, format, ap, rec);
    va_end(ap);
}

void AudioTraceResetPeriod(AudioTrace *rec, i32 period)
{
    if (rec == nullptr) {
        return;
    }
    rec->period = period;
    rec->printed = 0;
    rec->total = 0;
    rec->sinceLastPrint = 0;
}

u8 AudioGetTraceOn(u32 kind)
{
    return TraceOn(kind) ? 1 : 0;
}

void AudioSetTraceOn(u32 kind, u8 on)
{
    if (kind < AUDIO_TRACE_KINDS) {
        g_traceOn[kind].store(on, std::memory_order_relaxed);
    }
}

u32 AudSerMsgGetTraceLevel(void)
{
    return kMsgTraceLevel;
}

void AudSerMsgTracePrintf(u32 kind, const char *file, u32 line, const char *format, ...)
{
    if (kind > AUDIO_TRACE_INFO || kind > AudSerMsgGetTraceLevel()) {
        return;
    }
    va_list ap;
    va_start(ap, format);
    TraceLine("AudMsg", kind, file, line, format, ap);
    va_end(ap);
}

u32 AudioLogInit(void)
{
    u32 ret = NuviOmLogClientInit(kModule, sizeof(kModule) - 1);
    if (ret != 0) {
        AudioTraceInfoPrintf(AUDIO_TRACE_ERROR, __FILE__, __LINE__, "[%s] AudioServerNuviOmLogClientInit fail!!! ret[%u]",
                   __func__, ret);
        return ret;
    }
    AudioTraceInfoPrintf(AUDIO_TRACE_INFO, __FILE__, __LINE__, "[%s] AudioServer NuviOmLogClientInit success!!! ret[%u]",
               __func__, ret);
    NuviOmLogCreateRecord desc;
    memset(&desc, 0, sizeof(desc));
    desc.maxRecordLength = kLogLineSize;
    desc.fileNum = kLogFileCount;
    desc.fileSize = kLogFileSize;
    if (snprintf(desc.logName, sizeof(desc.logName), "%s", kLogName) != static_cast<int>(sizeof(kLogName) - 1)) {
        AudioTraceInfoPrintf(AUDIO_TRACE_ERROR, __FILE__, __LINE__, "[%s] create audio lob, copy logName failed.",
                   __func__);
        return static_cast<u32>(-1);
    }
    u16 logId = 0;
    ret = NuviOmLogCreateLog(&desc, &logId);
    if (ret != 0) {
        AudioTraceInfoPrintf(AUDIO_TRACE_ERROR, __FILE__, __LINE__, "[%s] NuviOmLogCreateLog fail!!! ret[%u]", __func__,
                   ret);
        return ret;
    }
    g_logId.store(logId, std::memory_order_release);
    AUD_LOG_INFO("Audio Log Init OK.");
    return 0;
}

u16 AudioGetLogId(void)
{
    return g_logId.load(std::memory_order_acquire);
}

void AudioSerLog(u32 level, const char *file, u32 line, const char *format, ...)
{
    if (file == nullptr || format == nullptr) {
        return;
    }
    char buf[kLineSize];
    memset(buf, 0, sizeof(buf));
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(buf, sizeof(buf), format, ap);
    va_end(ap);
    if (n < 0) {
        return;
    }
    AudioTraceInfoPrintf(LogTraceKind(level), file, line, "%s", buf);
    u16 logId = AudioGetLogId();
    if (logId == 0) {
        return;
    }
    size_t fileLen = strlen(file);
    u8 fileLen8 = static_cast<u8>(fileLen > 255 ? 255 : fileLen);
    size_t len = strlen(buf);
    char piece[kLogPiece + 1];
    for (size_t at = 0; at < len; at += kLogPiece) {
        size_t take = len - at < kLogPiece ? len - at : kLogPiece;
        memcpy(piece, buf + at, take);
        piece[take] = '\0';
        NuviOmLogModuleLogRecord(LogRecordLevel(level), logId, file, fileLen8, line, "%s", piece);
    }
}

i32 AudioCheckFilePathValidity(const char *path, u32 maxLen)
{
    if (path == nullptr || strnlen(path, maxLen) >= maxLen) {
        return -1;
    }
    char resolved[4096];
    return OsRelPath(path, resolved, static_cast<int>(sizeof(resolved))) == 0 ? 0 : -1;
}
