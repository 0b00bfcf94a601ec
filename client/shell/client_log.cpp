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

#include <cstdio>
#include <cstdlib>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "os_tombstone.h"
#include "public_method.h"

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

/* The file name after its last folder separator, either kind. */
QString FileField(const char *file)
{
    const QString name = QString::fromUtf8(file != nullptr ? file : "");
    const int cut = qMax(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
    return name.mid(cut + 1);
}

/* Between the last ':' and the first '('; to the end when that ':' lies
 * inside the parameters; before the '(' when there is no ':'. */
QString FunctionField(const char *function)
{
    const QString sig = QString::fromUtf8(function != nullptr ? function : "");
    const int colon = sig.lastIndexOf(QLatin1Char(':'));
    const int paren = sig.indexOf(QLatin1Char('('));
    if (paren < 0 || colon > paren) {
        return sig.mid(colon + 1);
    }
    return sig.mid(colon + 1, paren - colon - 1);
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
    // One pass over the template, so a '%' in a field is never read as a placeholder.
    const QString line = QStringLiteral("[%2 %3][%1][%4:%6 %5]--> %7 \n")
                             .arg(QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId())),
                                  PublicMethod::currentDateString(QStringLiteral("%1/%2/%3")),
                                  PublicMethod::currentTimeString(QStringLiteral("%1:%2:%3:%4"), true),
                                  FileField(context.file), FunctionField(context.function),
                                  QString::number(context.line), msg);
    file->write((QLatin1String(prefix) + line).toUtf8());
    file->flush();
}
