// Audio server trace, log and message recorder.
#include "aud_trace.h"

#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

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

// ---- message recorder ----

namespace {

struct RecorderEntry {
    u32 used;
    u32 receiverTask;
    AudioMsg head;
    i64 seconds;
    i64 microseconds;
};

constexpr u32 kHeaderEvery = 20;
const i32 kServerExcluded[] = {156, 160, 153, 76, 154, 77, 81, 166, 40, 60, 61, 168};

std::mutex g_serverRecMutex;
AudioMsgRecorder *g_serverRec = nullptr;

}  // namespace

struct AudioMsgRecorder {
    u32 capacity = 0;
    std::vector<RecorderEntry> entries;
    u32 writeIndex = 0;
    u32 oldestIndex = 0;
    u32 valid = 0;
    u32 wrapped = 0;
    std::vector<i32> excluded;
    u32 recording = 1;
    // Written by the receiving task, read by the debug commands through copies.
    std::mutex mutex;
};

AudioMsgRecorder *AudioMsgRecorderCreate(u32 capacity, const i32 *excluded, u32 count)
{
    if (capacity == 0 || capacity > AUDIO_MSG_RECORDER_MAX || (excluded == nullptr && count != 0)) {
        return nullptr;
    }
    AudioMsgRecorder *rec = new (std::nothrow) AudioMsgRecorder;
    if (rec == nullptr) {
        return nullptr;
    }
    rec->capacity = capacity;
    rec->entries.assign(capacity, RecorderEntry{});
    if (count != 0) {
        rec->excluded.assign(excluded, excluded + count);
    }
    rec->valid = 1;
    return rec;
}

void AudioMsgRecorderDestroy(AudioMsgRecorder *rec)
{
    delete rec;
}

void AudioMsgRecorderReset(AudioMsgRecorder *rec)
{
    if (rec == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(rec->mutex);
    rec->entries.assign(rec->capacity, RecorderEntry{});
    rec->writeIndex = 0;
    rec->oldestIndex = 0;
    rec->wrapped = 0;
}

void AudioMsgRecorderSwitch(AudioMsgRecorder *rec, u8 on)
{
    if (rec == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(rec->mutex);
    rec->recording = on;
}

i32 AudioMsgRecorderAdd(AudioMsgRecorder *rec, u32 receiverTask, const AudioMsg *msg)
{
    if (rec == nullptr || msg == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(rec->mutex);
    if (rec->valid == 0) {
        return -1;
    }
    if (rec->recording == 0 ||
        std::find(rec->excluded.begin(), rec->excluded.end(), static_cast<i32>(msg->msgId)) != rec->excluded.end()) {
        return 0;
    }
    struct timeval now;
    gettimeofday(&now, nullptr);
    RecorderEntry &e = rec->entries[rec->writeIndex];
    e.used = 1;
    e.receiverTask = receiverTask;
    e.head = *msg;
    e.seconds = now.tv_sec;
    e.microseconds = now.tv_usec;
    rec->writeIndex = (rec->writeIndex + 1) % rec->capacity;
    if (rec->wrapped == 0 && rec->writeIndex == rec->oldestIndex) {
        rec->wrapped = 1;
    }
    if (rec->wrapped != 0) {
        rec->oldestIndex = (rec->writeIndex + 1) % rec->capacity;
    }
    return 0;
}

AudioMsgRecorder *AudioMsgRecorderCopy(AudioMsgRecorder *rec)
{
    if (rec == nullptr) {
        return nullptr;
    }
    AudioMsgRecorder *copy = new (std::nothrow) AudioMsgRecorder;
    if (copy == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(rec->mutex);
    copy->capacity = rec->capacity;
    copy->entries = rec->entries;
    copy->writeIndex = rec->writeIndex;
    copy->oldestIndex = rec->oldestIndex;
    copy->valid = rec->valid;
    copy->wrapped = rec->wrapped;
    copy->excluded = rec->excluded;
    copy->recording = rec->recording;
    return copy;
}

u32 AudioMsgRecorderPrintInfo(AudioMsgRecorder *rec, u32 count, char *buf, u32 size)
{
    if (rec == nullptr || buf == nullptr || size == 0 || size > AUDIO_MSG_RECORDER_PRINT_MAX) {
        return 0;
    }
    std::unique_ptr<AudioMsgRecorder> snap(AudioMsgRecorderCopy(rec));
    if (snap == nullptr || snap->valid == 0) {
        return 0;
    }
    u32 held = (snap->writeIndex + snap->capacity - snap->oldestIndex) % snap->capacity;
    u32 todo = (count == 0 || count > held) ? held : count;
    std::string text;
    char line[512];
    u32 printed = 0;
    for (u32 i = 0; i < todo; i++) {
        const RecorderEntry &e = snap->entries[(snap->writeIndex + snap->capacity - 1 - i) % snap->capacity];
        time_t secs = static_cast<time_t>(e.seconds);
        struct tm local;
        char when[32];
        if (localtime_r(&secs, &local) == nullptr || strftime(when, sizeof(when), "%Y/%m/%d %H:%M:%S", &local) == 0) {
            continue;
        }
        if (printed % kHeaderEvery == 0) {
            snprintf(line, sizeof(line), "%-6s %-10s %-10s %-40s %-10s %-10s %-10s %s\r\n", "Index", "SendTask",
                     "RcvTask", "MsgID", "SubMsg", "Param1", "Param2", "SysTime");
            text += line;
        }
        printed++;
        int n = snprintf(line, sizeof(line), "%-6d %-10.8d %-10.8d [%-8.8d]%-30s 0x%-8.8x 0x%-8.8x 0x%-8.8x %s:%d\r\n",
                         static_cast<int>(printed), static_cast<int>(e.head.taskId), static_cast<int>(e.receiverTask),
                         static_cast<int>(e.head.msgId), AudSerGetAudsMsgStr(e.head.msgId), e.head.uwSubMsgID,
                         static_cast<u32>(e.head.sdwParam1), static_cast<u32>(e.head.sdwParam2), when,
                         static_cast<int>(e.microseconds / 1000));
        if (n > 0) {
            text.append(line, static_cast<size_t>(n) < sizeof(line) ? static_cast<size_t>(n) : sizeof(line) - 1);
        }
    }
    if (text.size() >= size) {
        return 0;
    }
    memcpy(buf, text.c_str(), text.size() + 1);
    return static_cast<u32>(text.size());
}

u32 AudioRecvMsgRecordInit(void)
{
    std::lock_guard<std::mutex> lock(g_serverRecMutex);
    if (g_serverRec == nullptr) {
        g_serverRec = AudioMsgRecorderCreate(AUDIO_RECV_MSG_RECORDER_SIZE, kServerExcluded,
                                             sizeof(kServerExcluded) / sizeof(kServerExcluded[0]));
    }
    return g_serverRec != nullptr ? 0 : 1;
}

void AudioRecvMsgRecordDestroy(void)
{
    std::lock_guard<std::mutex> lock(g_serverRecMutex);
    AudioMsgRecorderDestroy(g_serverRec);
    g_serverRec = nullptr;
}

i32 AudioRecvMsgRecordAdd(u32 receiverTask, const AudioMsg *msg)
{
    std::lock_guard<std::mutex> lock(g_serverRecMutex);
    return AudioMsgRecorderAdd(g_serverRec, receiverTask, msg);
}

u32 AudioGetRecvMsgInfo(u32 count, char *buf, u32 size)
{
    std::lock_guard<std::mutex> lock(g_serverRecMutex);
    return AudioMsgRecorderPrintInfo(g_serverRec, count, buf, size);
}

void AudioRecvMsgRecordReset(void)
{
    std::lock_guard<std::mutex> lock(g_serverRecMutex);
    AudioMsgRecorderReset(g_serverRec);
}

void AudioRecvMsgRecordSwitch(u8 on)
{
    std::lock_guard<std::mutex> lock(g_serverRecMutex);
    AudioMsgRecorderSwitch(g_serverRec, on);
}
