// Logs of the media-process server and the ring of recent lines.
#include "media_process_log.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "om_log_client.h"
#include "os_lock.h"
#include "os_time.h"

u16 g_mediaLogID = 0;
u16 g_mediaStreamLogID = 0;
u16 g_mediaCallBackLogID = 0;

namespace {

#define MP_LOG_SOURCE "media_process_log"

constexpr u32 kLogMaxSize = 512;
constexpr u32 kServerFileNum = 6;
constexpr u32 kServerFileSize = 3145728;
constexpr u32 kSmallFileNum = 2;
constexpr u32 kSmallFileSize = 524288;
constexpr u32 kNullFileLine = 127;
constexpr u32 kTimeTextSize = 64;
constexpr u32 kMaskedAddrSize = 46;

struct LogRing {
    char rows[MP_RING_CLASSES][MP_RING_ROWS][MP_RING_ROW_SIZE];
    u32 counter[MP_RING_CLASSES];
};

LogRing g_ring;
OsMutex g_ringMutex;
std::once_flag g_ringMutexOnce;

// The ring's recursive mutex, made once by whichever comes first: the log
// set-up or the first ring line.
OsMutex *RingMutex()
{
    std::call_once(g_ringMutexOnce, [] { (void)OsMutexInitRecursive(&g_ringMutex); });
    return &g_ringMutex;
}

const char *LevelName(u32 level)
{
    static const char *const kNames[] = {"CRITI", "ERROR", "WARN", "INFO", "DEBUG"};
    return level <= MP_LOG_DEBUG ? kNames[level] : "";
}

u8 NameLength(const char *name)
{
    size_t len = strlen(name);
    return static_cast<u8>(len > 255 ? 255 : len);
}

void WriteRecord(u32 level, u16 logId, const char *source, u32 line, const char *text)
{
    NuviOmLogModuleLogRecord(static_cast<u8>(level), logId, source, NameLength(source), line, "%s", text);
}

// Replaces a record whose source is missing or whose text cannot be formatted.
bool ReportBadCall(u32 level, u16 logId, const char *source, u32 line, int formatted)
{
    if (source == nullptr) {
        WriteRecord(level, logId, MP_LOG_SOURCE, kNullFileLine, "file is null.");
        return true;
    }
    if (formatted < 0) {
        char text[MP_LOG_TEXT_SIZE];
        (void)snprintf(text, sizeof(text), "vsnprintf_s fail, location: [%s:%u].", source, line);
        WriteRecord(level, logId, source, line, text);
        return true;
    }
    return false;
}

// The text of a record; -1 when there is no format.
int FormatText(char *text, size_t size, const char *format, va_list ap)
{
    return format != nullptr ? vsnprintf(text, size, format, ap) : -1;
}

bool Append(char *out, u32 outSize, const char *row)
{
    size_t used = strnlen(out, outSize);
    size_t need = strlen(row) + 1;
    if (used + need + 1 > outSize) {
        return false;
    }
    memcpy(out + used, row, need - 1);
    out[used + need - 1] = '\n';
    out[used + need] = '\0';
    return true;
}

i32 AppendRow(u32 logClass, u32 row, char *out, u32 outSize)
{
    const char *text = g_ring.rows[logClass][row];
    if (text[0] == '\0') {
        return 0;
    }
    if (!Append(out, outSize, text)) {
        MP_LOG(MP_LOG_ERROR, "sprintf_s fail.");
        return 0;
    }
    return 1;
}

bool SeqArgsOk(u32 logClass, i32 at, i32 count, const char *out)
{
    return count > 0 && logClass < MP_RING_CLASSES && out != nullptr && at >= 0 &&
           at < static_cast<i32>(MP_RING_ROWS) && count <= static_cast<i32>(MP_RING_ROWS);
}

// Appends count rows of the ring from row on, step rows apart, under the ring's lock.
i32 AppendRows(u32 logClass, u32 row, u32 step, i32 count, char *out, u32 outSize)
{
    OsMutex *mutex = RingMutex();
    (void)OsMutexLock(mutex);
    i32 printed = 0;
    for (i32 i = 0; i < count; i++) {
        printed += AppendRow(logClass, row, out, outSize);
        row = (row + step) % MP_RING_ROWS;
    }
    (void)OsMutexUnLock(mutex);
    return printed;
}

// Creates one of the small logs; the server log goes on without it.
void CreateSmallLog(NuviOmLogCreateRecord *record, const char *logName, const char *what, u16 *logId)
{
    strcpy(record->logName, logName);
    u16 id = 0;
    u32 ret = NuviOmLogCreateLog(record, &id);
    if (ret != 0) {
        MP_LOG(MP_LOG_ERROR, "NuviOmLogCreateLog failed. ret: %#x", ret);
        return;
    }
    *logId = id;
    MP_LOG(MP_LOG_INFO, "create process %s log success, logId %u", what, id);
}

void MaskAddr(const char *addr, char *out)
{
    memset(out, 0, kMaskedAddrSize);
    MediaIpAdapterFilterIpStr(addr, out, kMaskedAddrSize);
}

const u32 kMaskedMin = 46;

/* Parts of text between separators, empty ones skipped. */
std::vector<std::string> Split(const char *text, char sep)
{
    std::vector<std::string> parts;
    std::string cur;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p == sep) {
            if (!cur.empty()) {
                parts.push_back(cur);
            }
            cur.clear();
        } else {
            cur += *p;
        }
    }
    if (!cur.empty()) {
        parts.push_back(cur);
    }
    return parts;
}

bool MaskV4(const char *ip, std::string *out)
{
    size_t len = strlen(ip);
    if (len < 7 || len > 15) {
        return false;
    }
    std::vector<std::string> parts = Split(ip, '.');
    if (parts.size() < 4) {
        return false;
    }
    for (const std::string &p : parts) {
        if (p.size() > 3) {
            return false;
        }
    }
    *out = parts[0] + ".**.**." + parts[3];
    return true;
}

bool MaskV6(const char *ip, std::string *out)
{
    size_t len = strlen(ip);
    if (len < 15 || len > 45) {
        return false;
    }
    std::vector<std::string> parts = Split(ip, ':');
    if (parts.size() != 8 && parts.size() != 10) {
        return false;
    }
    for (const std::string &p : parts) {
        if (p.size() > 4) {
            return false;
        }
    }
    *out = parts[0] + ":" + parts[1] + ":****:****:****:****";
    for (size_t i = 6; i < parts.size(); ++i) {
        *out += ":" + parts[i];
    }
    return true;
}

}  // namespace

u32 MediaProLogInit(const char *moduleName, const char *serverLogName)
{
    if (moduleName == nullptr || NuviOmLogClientInit(moduleName, static_cast<u32>(strlen(moduleName))) != 0) {
        return 1;
    }
    NuviOmLogCreateRecord record;
    memset(&record, 0, sizeof(record));
    record.maxRecordLength = kLogMaxSize;
    record.fileNum = kServerFileNum;
    record.fileSize = kServerFileSize;
    if (serverLogName == nullptr || strlen(serverLogName) >= sizeof(record.logName)) {
        MP_LOG(MP_LOG_ERROR, "copy failed.");
        return 1;
    }
    strcpy(record.logName, serverLogName);
    u16 id = 0;
    u32 ret = NuviOmLogCreateLog(&record, &id);
    if (ret != 0) {
        MP_LOG(MP_LOG_ERROR, "NuviOmLogCreateLog failed. ret: %#x", ret);
        return 1;
    }
    g_mediaLogID = id;
    (void)RingMutex();

    record.fileNum = kSmallFileNum;
    record.fileSize = kSmallFileSize;
    CreateSmallLog(&record, MP_STREAM_LOG_NAME, "stream", &g_mediaStreamLogID);
    CreateSmallLog(&record, MP_CALLBACK_LOG_NAME, "callback", &g_mediaCallBackLogID);
    return 0;
}

u16 MediaProGetLogId(void)
{
    return g_mediaLogID;
}

void MediaProLog(u32 level, const char *function, const char *sourceFile, u32 line, const char *format, ...)
{
    (void)function;
    char text[MP_LOG_TEXT_SIZE] = {0};
    va_list ap;
    va_start(ap, format);
    int formatted = FormatText(text, sizeof(text), format, ap);
    va_end(ap);
    if (ReportBadCall(level, g_mediaLogID, sourceFile, line, formatted)) {
        return;
    }
    WriteRecord(level, g_mediaLogID, sourceFile, line, text);
}

void MediaProStreamLog(u32 level, const char *function, const char *sourceFile, u32 line, const char *format, ...)
{
    (void)function;
    static thread_local char text[MP_LOG_LONG_TEXT_SIZE];
    text[0] = '\0';
    va_list ap;
    va_start(ap, format);
    int formatted = FormatText(text, sizeof(text), format, ap);
    va_end(ap);
    if (ReportBadCall(level, g_mediaStreamLogID, sourceFile, line, formatted)) {
        return;
    }
    size_t total = strnlen(text, sizeof(text));
    for (size_t at = 0; at < total; at += MP_LOG_STREAM_PIECE) {
        int piece = static_cast<int>(total - at < MP_LOG_STREAM_PIECE ? total - at : MP_LOG_STREAM_PIECE);
        NuviOmLogModuleLogRecord(static_cast<u8>(level), g_mediaStreamLogID, sourceFile, NameLength(sourceFile), line,
                                 "\n%.*s", piece, text + at);
    }
}

void MediaProCallBackLog(u32 level, const char *function, const char *sourceFile, u32 line, const char *format, ...)
{
    (void)function;
    if (g_mediaCallBackLogID == 0) {
        return;
    }
    static thread_local char text[MP_LOG_LONG_TEXT_SIZE];
    text[0] = '\0';
    va_list ap;
    va_start(ap, format);
    int formatted = FormatText(text, sizeof(text), format, ap);
    va_end(ap);
    if (ReportBadCall(level, g_mediaCallBackLogID, sourceFile, line, formatted)) {
        return;
    }
    WriteRecord(level, g_mediaCallBackLogID, sourceFile, line, text);
}

void MediaProSshLog(u32 logClass, u32 level, const char *sourceFile, u32 line, const char *format, ...)
{
    char text[MP_LOG_TEXT_SIZE] = {0};
    va_list ap;
    va_start(ap, format);
    int formatted = FormatText(text, sizeof(text), format, ap);
    va_end(ap);
    if (ReportBadCall(MP_LOG_ERROR, g_mediaLogID, sourceFile, line, formatted)) {
        return;
    }
    if (level > MP_LOG_DEBUG || logClass >= MP_RING_CLASSES) {
        return;
    }
    const char *slash = strrchr(sourceFile, '/');
    const char *source = slash != nullptr ? slash + 1 : sourceFile;
    char timeText[kTimeTextSize] = {0};
    GetLocalString(timeText, sizeof(timeText));

    OsMutex *mutex = RingMutex();
    (void)OsMutexLock(mutex);
    u32 &counter = g_ring.counter[logClass];
    if (counter > MP_RING_ROWS - 1) {
        counter = 0;
    }
    char *row = g_ring.rows[logClass][counter];
    // A longer line is cut at the row's end.
    if (snprintf(row, MP_RING_ROW_SIZE, "[%04d][%12s] %-6s [%s:%u]%s", static_cast<int>(counter + 1), timeText,
                 LevelName(level), source, line, text) < 0) {
        strcpy(row, "snprintf_s fail");
    }
    counter++;
    (void)OsMutexUnLock(mutex);
}

void GetLocalString(char *buffer, u32 size)
{
    if (buffer == nullptr || size == 0) {
        return;
    }
    OsTimeEx now;
    memset(&now, 0, sizeof(now));
    OsGetTimeEx(&now);
    int n = snprintf(buffer, size, "%d:%d:%d:%d", now.hour, now.minute, now.second, now.millisecond);
    if (n < 0 || static_cast<u32>(n) >= size) {
        buffer[0] = '\0';
        MP_LOG(MP_LOG_ERROR, "sprintf_s fail.");
    }
}

i32 PrintForwardSeq(u32 logClass, i32 last, i32 count, char *out, u32 outSize)
{
    if (!SeqArgsOk(logClass, last, count, out)) {
        return 0;
    }
    u32 row = static_cast<u32>(last - count + static_cast<i32>(MP_RING_ROWS) + 1) % MP_RING_ROWS;
    return AppendRows(logClass, row, 1, count, out, outSize);
}

i32 PrintBackwardSeq(u32 logClass, i32 first, i32 count, char *out, u32 outSize)
{
    if (!SeqArgsOk(logClass, first, count, out)) {
        return 0;
    }
    return AppendRows(logClass, static_cast<u32>(first), MP_RING_ROWS - 1, count, out, outSize);
}

i32 PrintAllCommandLog(u32 logClass, u32 start, i32 n, char *out, u32 outSize)
{
    if (n > static_cast<i32>(MP_RING_ROWS) || n < -static_cast<i32>(MP_RING_ROWS) || start > MP_RING_ROWS ||
        logClass >= MP_RING_CLASSES || out == nullptr) {
        return 0;
    }
    OsMutex *mutex = RingMutex();
    (void)OsMutexLock(mutex);
    u32 counter = g_ring.counter[logClass];
    u32 row = start != 0 ? start - 1 : (counter != 0 ? counter - 1 : MP_RING_ROWS - 1);
    i32 printed = 0;
    if (g_ring.rows[logClass][row][0] != '\0') {
        printed = n > 0 ? PrintForwardSeq(logClass, static_cast<i32>(row), n, out, outSize)
                        : PrintBackwardSeq(logClass, static_cast<i32>(row), -n, out, outSize);
    }
    (void)OsMutexUnLock(mutex);
    return printed;
}

#undef MP_LOG_SOURCE
#define MP_LOG_SOURCE "mediaprocess_server"

void PrintStreamParam(const StreamParam *param)
{
    if (param == nullptr) {
        return;
    }
    MP_LOG(MP_LOG_INFO,
           "payload[%u] DtmfPayload[%u] ulSsrc[%u] bFixed[%d] bitrate[%u] LineBitrate[%u] jitterbufferMs[%u] "
           "sample[%u] snpInterval[%u] snpSwitch[%d] extendId[%u] arq[%d] nack[%d] antiLoss[%d] vidProt[%d]",
           param->payload, param->DtmfPayload, param->ulSsrc, param->bFixed, param->bitrate, param->LineBitrate,
           param->jitterbufferMs, param->sample, param->snpInterval, param->snpSwitch, param->extendId, param->arq,
           param->nack, static_cast<int>(param->antiLoss), param->vidProt);
    char localRtp[kMaskedAddrSize];
    char localRtcp[kMaskedAddrSize];
    char remoteRtp[kMaskedAddrSize];
    char remoteRtcp[kMaskedAddrSize];
    MaskAddr(param->localRtpAddr.addr, localRtp);
    MaskAddr(param->localRtcpAddr.addr, localRtcp);
    MaskAddr(param->remoteRtpAddr.addr, remoteRtp);
    MaskAddr(param->remoteRtcpAddr.addr, remoteRtcp);
    char dev[sizeof(param->dev) + 1] = {0};
    memcpy(dev, param->dev, sizeof(param->dev));
    MP_LOG(MP_LOG_INFO,
           "localRtpAddr[%s:%u] localRtcpAddr[%s:%u] portRange[%u-%u]remoteRtpAddr[%s:%u] remoteRtcpAddr[%s:%u] "
           "autoRemote[%d] dev[%s]",
           localRtp, param->localRtpAddr.port, localRtcp, param->localRtcpAddr.port, param->portRange.low,
           param->portRange.high, remoteRtp, param->remoteRtpAddr.port, remoteRtcp, param->remoteRtcpAddr.port,
           param->autoRemote, dev);
    MP_LOG(MP_LOG_INFO,
           "rtpMultiLen[%u] rtpMultiId[%llu] rtcpTxMultiLen[%u] rtcpTxMultiId[%llu] rtcpRxMultiLen[%u] "
           "rtcpRxMultiId[%llu] modifyMode[%d] svcMaxSsrc[%u] svcMinSsrc[%u]",
           param->rtpMultiLen, static_cast<unsigned long long>(param->rtpMultiId), param->rtcpTxMultiLen,
           static_cast<unsigned long long>(param->rtcpTxMultiId), param->rtcpRxMultiLen,
           static_cast<unsigned long long>(param->rtcpRxMultiId), static_cast<int>(param->modifyMode),
           param->svcMaxSsrc, param->svcMinSsrc);
    u32 used = param->multiNum < MP_MULTI_ADDR_MAX ? param->multiNum : MP_MULTI_ADDR_MAX;
    for (u32 i = 0; i < used; i++) {
        MaskAddr(param->multi[i].rtp.addr, remoteRtp);
        MaskAddr(param->multi[i].rtcp.addr, remoteRtcp);
        MP_LOG(MP_LOG_INFO, "multi[%d] RtpAddr[%s:%u] RtcpAddr[%s:%u]", static_cast<int>(i), remoteRtp,
               param->multi[i].rtp.port, remoteRtcp, param->multi[i].rtcp.port);
    }
}

void PrintConfigEncrypt(const StreamEncryptParam *param)
{
    if (param == nullptr) {
        MP_LOG(MP_LOG_ERROR, "encryptParam is null");
        return;
    }
    switch (param->cryptoType) {
        case MP_CRYPTO_ZIR: {
            const ZirSecureCrypto &zir = param->body.zir;
            u32 count = zir.algNum < MP_ZIR_KEY_MAX ? zir.algNum : MP_ZIR_KEY_MAX;
            for (u32 i = 0; i < count; i++) {
                MP_LOG(MP_LOG_INFO, "zir ConfigEncrypt: Algorith[%u],pt[%u], keylen[%u]", zir.keys[i].algorithm,
                       zir.keys[i].pt, zir.keys[i].keylen);
            }
            MP_LOG(MP_LOG_INFO, "aireless ivlen[%u],addLen[%u]", zir.ivlen, zir.addLen);
            break;
        }
        case MP_CRYPTO_SRTP: {
            const SrtpSecureCrypto &srtp = param->body.srtp;
            MP_LOG(MP_LOG_INFO,
                   "srtp ConfigEncrypt: encAlg[%u],authAlg[%u], mkiMethod[%u],keyDeriveRate[%u],isRtpEnc[%d],"
                   "isRtpAuth[%d],isRtcpEnc[%d],isRtcpAuth[%d]",
                   srtp.encAlg, srtp.authAlg, srtp.mkiMethod, srtp.keyDeriveRate, srtp.isRtpEnc, srtp.isRtpAuth,
                   srtp.isRtcpEnc, srtp.isRtcpAuth);
            MP_LOG(MP_LOG_INFO,
                   "rtpKeyLen[%u],rtpAuthKeyLen[%u],rtpSaltLen[%u]rtcpKeyLen[%u],rtcpAuthKeyLen[%u],rtcpSaltLen[%u]",
                   srtp.rtpKeyLen, srtp.rtpAuthKeyLen, srtp.rtpSaltLen, srtp.rtcpKeyLen, srtp.rtcpAuthKeyLen,
                   srtp.rtcpSaltLen);
            u32 count = srtp.keyNum < MP_SRTP_KEY_MAX ? srtp.keyNum : MP_SRTP_KEY_MAX;
            for (u32 i = 0; i < count; i++) {
                MP_LOG(MP_LOG_INFO, "keyLife[%u],mkiLen[%u]", srtp.keys[i].keyLife, srtp.keys[i].mkiLen);
            }
            break;
        }
        case MP_CRYPTO_SEC: {
            const SecSecureItem &item = param->body.sec.items[0];
            MP_LOG(MP_LOG_INFO,
                   "sec ConfigEncrypt: num[%u] needEncrypted[%d],EncryptAlgorith[%u], cipherKeySize[%u], "
                   "needAuthed[%d],autnAlg[%u], authKeyLen[%u], SyncFlag[%u], pt[%u], saltKeySize[%u]",
                   param->body.sec.num, item.needEncrypted, item.EncryptAlgorith, item.cipherKeySize, item.needAuthed,
                   item.autnAlg, item.authKeyLen, item.SyncFlag, item.pt, item.saltKeySize);
            break;
        }
        default:
            MP_LOG(MP_LOG_ERROR, "invalid crypto type %d", static_cast<int>(param->cryptoType));
            break;
    }
}

NUVI_EXTERN_C_BEGIN

NUVI_API void MediaIpAdapterFilterIpStr(const char *ip, char *out, u32 size)
{
    if (ip == nullptr || out == nullptr || size < kMaskedMin) {
        return;
    }
    std::string masked;
    if (strchr(ip, '.') != nullptr) {
        memset(out, 0, size);
        if (MaskV4(ip, &masked)) {
            memcpy(out, masked.c_str(), masked.size());
            return;
        }
    }
    if (strchr(ip, ':') != nullptr) {
        memset(out, 0, size);
        /* A masked form that does not fit leaves out empty. */
        if (MaskV6(ip, &masked) && masked.size() < size) {
            memcpy(out, masked.c_str(), masked.size());
        }
        return;
    }
    memset(out, 0, size);
}

NUVI_EXTERN_C_END
