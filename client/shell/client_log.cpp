/*
 * Client log: one plain text file per user that every Qt message of the
 * graphical program ends up in, one line each, flushed at once so that the
 * log is complete up to a crash. The file is opened during static
 * initialisation of this file (the path constants of client_log.h are
 * defined above that point in this translation unit) and closed at exit.
 *
 * The file and the mutex live on the heap and are never freed: threads that
 * still log while the process exits find a closed file, never a destroyed one.
 */
#include "client_log.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "nuvi_om_config.h"
#include "os_sysctrl_boot.h"
#include "os_tombstone.h"

namespace {

QFile *LogFile()
{
    static QFile *file = new QFile(LOG_FILE_PATH);
    return file;
}

/* Guards LogFile()'s open state and writes. A standard mutex rather than
 * a QMutex: Qt 5's futex-based mutex is invisible to ThreadSanitizer. */
std::mutex *LogMutex()
{
    static std::mutex *mutex = new std::mutex;
    return mutex;
}

// The audio server's logical process, and how long its end may take at
// exit: it joins the engine's threads and gives the user's sound back.
constexpr char kAudioServer[] = "AUDIO_MAIN";
constexpr u32 kAudioServerEndMs = 3000;

const QFile::Permissions kFolderPermissions =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup;

const char *PrefixOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "Debug: ";
    case QtWarningMsg:
        return "Error: ";
    case QtCriticalMsg:
        return "Critical Error: ";
    case QtFatalMsg:
        return "Fatal Error: ";
    case QtInfoMsg:
        return "INFO: ";
    }
    return nullptr;
}

/* The line being formatted: a buffer whose capacity stays between lines, so
 * a line costs no allocation once the longest has been seen. */
class LineBuffer {
public:
    void clear() { size_ = 0; }
    const char *data() const { return data_.data(); }
    size_t size() const { return size_; }

    void append(const char *text, size_t length)
    {
        if (size_ + length > data_.size()) {
            data_.resize(std::max(data_.size() * 2, size_ + length));
        }
        memcpy(&data_[size_], text, length);
        size_ += length;
    }
    void append(const char *text) { append(text, strlen(text)); }
    void append(char c) { append(&c, 1); }

    /* The decimal digits of value. */
    void appendUnsigned(unsigned long long value)
    {
        char digits[24];
        char *end = digits + sizeof digits;
        char *p = end;
        do {
            *--p = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        append(p, static_cast<size_t>(end - p));
    }
    void appendSigned(long long value)
    {
        if (value < 0) {
            append('-');
            appendUnsigned(0ULL - static_cast<unsigned long long>(value));
        } else {
            appendUnsigned(static_cast<unsigned long long>(value));
        }
    }

private:
    std::string data_ = std::string(512, '\0');
    size_t size_ = 0;
};

/* Local time of the line's second, "yyyy/MM/dd HH:mm:ss:", kept for the
 * whole second. The zone is read again (tzset) only when TZ changes or a new
 * UTC hour begins, so a line costs no look at /etc/localtime; localtime_r
 * itself keeps to the zone last read. Guarded by LogMutex(). */
class LocalClock {
public:
    /* Appends "yyyy/MM/dd HH:mm:ss:zzz" of now to out. */
    void appendNow(LineBuffer &out)
    {
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        const char *zone = getenv("TZ");
        const bool zoneChanged = (zone != nullptr) != hasZone_ || (zone != nullptr && zoneName_ != zone);
        if (zoneChanged || now.tv_sec / 3600 != zoneHour_) {
            tzset();
            hasZone_ = zone != nullptr;
            zoneName_ = zone != nullptr ? zone : "";
            zoneHour_ = now.tv_sec / 3600;
            second_ = -1;
        }
        if (now.tv_sec != second_) {
            struct tm local {};
            localtime_r(&now.tv_sec, &local);
            const int length =
                snprintf(text_, sizeof text_, "%04d/%02d/%02d %02d:%02d:%02d:", local.tm_year + 1900,
                         local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
            textLength_ = length > 0 ? std::min(static_cast<size_t>(length), sizeof text_ - 1) : 0;
            second_ = now.tv_sec;
        }
        const int ms = static_cast<int>(now.tv_nsec / 1000000);
        const char digits[3] = { static_cast<char>('0' + ms / 100), static_cast<char>('0' + ms / 10 % 10),
                                 static_cast<char>('0' + ms % 10) };
        out.append(text_, textLength_);
        out.append(digits, 3);
    }

private:
    time_t second_ = -1;
    time_t zoneHour_ = -1;
    bool hasZone_ = false;
    std::string zoneName_;
    char text_[40] = {};
    size_t textLength_ = 0;
};

LocalClock *Clock()
{
    static LocalClock *clock = new LocalClock;
    return clock;
}

/* A field as the handler writes it: bytes kept as they are when plain
 * ASCII, else passed through UTF-16 as Qt's own text would be. */
void AppendField(LineBuffer &out, const char *text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            const QByteArray utf8 = QString::fromUtf8(text, static_cast<int>(length)).toUtf8();
            out.append(utf8.constData(), static_cast<size_t>(utf8.size()));
            return;
        }
    }
    out.append(text, length);
}

/* The message in UTF-8: ASCII copied unit by unit, anything else through
 * QString::toUtf8. */
void AppendMessage(LineBuffer &out, const QString &msg)
{
    const QChar *units = msg.constData();
    const int length = msg.size();
    char chunk[256];
    int done = 0;
    while (done < length) {
        int n = 0;
        while (n < static_cast<int>(sizeof chunk) && done + n < length) {
            const ushort unit = units[done + n].unicode();
            if (unit >= 0x80) {
                out.append(chunk, static_cast<size_t>(n));
                const QByteArray utf8 = msg.midRef(done + n).toUtf8();
                out.append(utf8.constData(), static_cast<size_t>(utf8.size()));
                return;
            }
            chunk[n++] = static_cast<char>(unit);
        }
        out.append(chunk, static_cast<size_t>(n));
        done += n;
    }
}

/* The file name after its last folder separator, either kind. */
void AppendFileField(LineBuffer &out, const char *file)
{
    const char *name = file != nullptr ? file : "";
    const char *cut = name;
    for (const char *p = name; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            cut = p + 1;
        }
    }
    AppendField(out, cut, strlen(cut));
}

/* Between the last ':' and the first '('; to the end when that ':' lies
 * inside the parameters; before the '(' when there is no ':'. */
void AppendFunctionField(LineBuffer &out, const char *function)
{
    const char *sig = function != nullptr ? function : "";
    const char *colon = strrchr(sig, ':');
    const char *paren = strchr(sig, '(');
    const char *begin = colon != nullptr ? colon + 1 : sig;
    if (paren == nullptr || (colon != nullptr && colon > paren)) {
        AppendField(out, begin, strlen(begin));
        return;
    }
    AppendField(out, begin, static_cast<size_t>(paren - begin));
}

/* The whole line to fd, retrying short writes and interruptions; a line
 * that cannot be written is dropped. */
void WriteAll(int fd, const char *data, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
}

struct LogOpener {
    LogOpener() { openLogFile(); }
};
const LogOpener g_logOpener;

}  // namespace

void openLogFile()
{
    std::lock_guard<std::mutex> lock(*LogMutex());
    QDir dir(LOG_DIR_PATH);
    if (!dir.exists()) {
        dir.mkpath(LOG_DIR_PATH);
    }
    QFile::setPermissions(LOG_DIR_PATH, kFolderPermissions);
    QFile::setPermissions(LOG_ROOT_PATH, kFolderPermissions);

    QFile *file = LogFile();
    if (!file->isOpen()) {
        const QFileInfo info(LOG_FILE_PATH);
        const bool append = !info.exists() || info.size() <= CLIENT_LOG_MAX_APPEND_SIZE;
        file->open(QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate));
        std::atexit(closeLogFile);
    }

    const QByteArray folder = LOG_DIR_PATH.toUtf8();
    (void)OsSetTombstonePath(folder.constData(), static_cast<u32>(folder.size() + 1));
}

void closeLogFile()
{
    std::lock_guard<std::mutex> lock(*LogMutex());
    LogFile()->close();
}

void endProcess(int code)
{
    // The audio server ends first: its end unloads what it loaded into the
    // user's sound server and puts the user's streams and volume back.
    if (OsSysctrlStopService(kAudioServer, kAudioServerEndMs) != 0) {
        qWarning() << "audio server did not end within" << kAudioServerEndMs << "ms, exiting anyway";
    }
    // The configuration server writes changed settings to its store from a
    // task of its own; the threads die with the process, so let it finish
    // what it accepted first (a failure is the client's to log; it comes at
    // once when no server runs).
    (void)NuviOmConfigFlush();
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    closeLogFile();
    _exit(code);
}

void setLogFilePermission()
{
    QFile::setPermissions(LOG_FILE_PATH, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
}

void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    std::lock_guard<std::mutex> lock(*LogMutex());
    const char *prefix = PrefixOf(type);
    QFile *file = LogFile();
    if (prefix == nullptr || !file->isOpen()) {
        return;  // an unknown type, or the file is not (or no longer) open
    }
    // "<prefix>[date time][thread][file:line function]--> text \n", fields
    // copied as they are, so a '%' in one is never read as a placeholder.
    // Written straight to the descriptor: nothing of the file's own buffer
    // is used, so every line is in the file when the call returns.
    static LineBuffer *line = new LineBuffer;  // reused; guarded by LogMutex()
    line->clear();
    line->append(prefix);
    line->append('[');
    Clock()->appendNow(*line);
    line->append("][");
    line->appendUnsigned(static_cast<unsigned long long>(reinterpret_cast<quintptr>(QThread::currentThreadId())));
    line->append("][");
    AppendFileField(*line, context.file);
    line->append(':');
    line->appendSigned(context.line);
    line->append(' ');
    AppendFunctionField(*line, context.function);
    line->append("]--> ");
    AppendMessage(*line, msg);
    line->append(" \n");
    WriteAll(file->handle(), line->data(), line->size());
}
