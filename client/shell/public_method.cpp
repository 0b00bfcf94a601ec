/*
 * PublicMethod: archive unpacking, flat certificate copies, the program
 * runner with a cleaned environment, certificate record conversion and the
 * client log's time stamps. Nothing here keeps state between calls.
 *
 * Archive entries are checked before anything is written: an archive with
 * an absolute or parent-relative name, a symbolic link or an entry whose
 * data does not match its header is refused as a whole. Qt's reader strips
 * leading '/' and '.' characters from the names it reports but looks data
 * up by the stored name, so such an entry shows up as data missing; the
 * data's length and CRC are checked against the entry's.
 *
 * Qt's reader also takes the directory's sizes and offsets as they are:
 * one of 2 GiB or more turns negative, and data said to run past the end
 * of the file is inflated from beyond what was read. The directory is read
 * here first, and an archive with such an entry is refused before any data
 * is read.
 */
#include "public_method.h"

#include <array>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtGui/private/qzipreader_p.h>

#include "config.h"
#include "nuvi_env.h"

namespace {

const char *const kRemovedVariables[] = { "LD_LIBRARY_PATH", "QT_PLUGIN_PATH" };

QProcessEnvironment CleanEnvironment(bool print)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (print) {
        printEnvironment(env);
    }
    for (const char *name : kRemovedVariables) {
        if (env.contains(QLatin1String(name))) {
            env.remove(QLatin1String(name));
            qInfo() << "Removed existing environment variable:" << name;
        }
    }
    if (print) {
        printEnvironment(env);
    }
    return env;
}

// The limit of a run: the environment's when it names one in range.
int FinishLimitMs()
{
    const QByteArray text = qgetenv(PUBLIC_METHOD_FINISH_TIMEOUT_ENV);
    u32 ms = PUBLIC_METHOD_FINISH_TIMEOUT_MS;
    if (!text.isEmpty() && !NuviParsePeriodMs(text.constData(), PUBLIC_METHOD_FINISH_TIMEOUT_MS, &ms)) {
        qWarning() << PUBLIC_METHOD_FINISH_TIMEOUT_ENV << "=" << text << "ignored";
    }
    return static_cast<int>(ms);
}

QString Padded(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

/* CRC-32 of the zip format (reflected, polynomial 0xEDB88320). */
uint32_t ZipCrc32(const QByteArray &data)
{
    static const auto table = []() {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc = table[(crc ^ static_cast<uint8_t>(byte)) & 0xFFu] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

/* Zip records, little-endian. */
constexpr uint32_t kEndSignature = 0x06054b50u;
constexpr uint32_t kDirectorySignature = 0x02014b50u;
constexpr qint64 kEndSize = 22;
constexpr qint64 kEndSearch = 65535;  // the longest archive comment
constexpr qint64 kDirectorySize = 46;
constexpr qint64 kLocalSize = 30;
constexpr qint64 kFieldMax = 0x7fffffff;  // Qt's reader keeps these fields in an int
constexpr qint64 kDeflateRatio = 1032;    // the most deflate expands

uint32_t Le(const QByteArray &b, int at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<uint8_t>(b.at(at + i));
    }
    return v;
}

QByteArray ReadAt(QFile &file, qint64 at, qint64 length)
{
    return at >= 0 && file.seek(at) ? file.read(length) : QByteArray();
}

/* Why the archive's directory cannot be handed to Qt's reader; empty when
 * every entry it lists keeps its data inside the file. The end record is
 * found as Qt's reader finds it, the last one within a comment's reach. */
QString DirectoryFault(const QString &zipPath)
{
    QFile file(zipPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("archive cannot be read");
    }
    const qint64 size = file.size();
    const qint64 tailAt = qMax<qint64>(0, size - kEndSize - kEndSearch);
    const QByteArray tail = ReadAt(file, tailAt, size - tailAt);
    QByteArray end;
    for (int pos = tail.size() - static_cast<int>(kEndSize); pos >= 0 && end.isEmpty(); --pos) {
        if (Le(tail, pos, 4) == kEndSignature) {
            end = tail.mid(pos, static_cast<int>(kEndSize));
        }
    }
    if (end.isEmpty()) {
        return QString();  // not an archive: Qt's reader lists nothing
    }
    const uint32_t count = Le(end, 10, 2);
    qint64 at = Le(end, 16, 4);
    for (uint32_t i = 0; i < count; ++i) {
        const QByteArray entry = ReadAt(file, at, kDirectorySize);
        if (at > kFieldMax || entry.size() != kDirectorySize || Le(entry, 0, 4) != kDirectorySignature) {
            return QStringLiteral("directory cut short");
        }
        const qint64 packed = Le(entry, 20, 4);
        const qint64 unpacked = Le(entry, 24, 4);
        const qint64 local = Le(entry, 42, 4);
        const QByteArray head = ReadAt(file, local, kLocalSize);
        if (local > kFieldMax || head.size() != kLocalSize) {
            return QStringLiteral("entry header outside the archive");
        }
        const qint64 data = local + kLocalSize + Le(head, 26, 2) + Le(head, 28, 2);
        if (packed > kFieldMax || unpacked > kFieldMax) {
            return QStringLiteral("entry size out of range");
        }
        if (data + packed > size) {
            return QStringLiteral("entry data outside the archive");
        }
        if (unpacked > packed * kDeflateRatio) {
            return QStringLiteral("entry larger than its data can give");
        }
        at += kDirectorySize + Le(entry, 28, 2) + Le(entry, 30, 2) + Le(entry, 32, 2);
    }
    return QString();
}

/* Unpacked into the destination: regular files named *.pem at the top level. */
bool IsExpectedEntry(const QZipReader::FileInfo &entry)
{
    return entry.isFile && !entry.filePath.contains(QLatin1Char('/')) &&
           entry.filePath.endsWith(QLatin1String(".pem")) && entry.filePath != QLatin1String(".pem");
}

/* Why the archive must be refused because of this entry; empty when safe. */
QString UnsafeReason(const QZipReader &reader, const QZipReader::FileInfo &entry, QSet<QString> *seen)
{
    if (entry.isSymLink) {
        return QStringLiteral("symbolic link");
    }
    if (!entry.isFile && !entry.isDir) {
        return QStringLiteral("unknown entry type");
    }
    if (entry.filePath.isEmpty() || entry.filePath.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
        return QStringLiteral("path leaves the folder");
    }
    if (seen->contains(entry.filePath)) {
        return QStringLiteral("duplicate name");
    }
    seen->insert(entry.filePath);
    if (entry.isFile) {
        const QByteArray data = reader.fileData(entry.filePath);
        if (data.size() != entry.size || ZipCrc32(data) != entry.crc) {
            return QStringLiteral("data does not match its entry");
        }
    }
    return QString();
}

/* Writes one entry as a new file; false when it cannot be written whole. */
bool WriteNewFile(const QString &path, const QByteArray &data)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return false;
    }
    const bool ok = out.write(data) == data.size() && out.flush();
    out.close();
    return ok;
}

}  // namespace

bool PublicMethod::zipReader(const QString &zipPath, const QString &dstDir)
{
    qInfo() << "zipReader level ";
    if (!QFileInfo(zipPath).isFile()) {
        qWarning() << "zipReader, file does not exists";
        return false;
    }
    QDir dst(dstDir);
    if (!dst.exists() && !QDir().mkdir(dstDir)) {
        qWarning() << "zipReader, destination dir not exists, mkdir failed";
        return false;
    }

    const QString fault = DirectoryFault(zipPath);
    if (!fault.isEmpty()) {
        qWarning() << "zipReader, archive refused:" << fault;
        qWarning() << "zipReader, unzip file failed";
        return false;
    }
    QZipReader reader(zipPath, QIODevice::ReadOnly);
    const QVector<QZipReader::FileInfo> entries = reader.fileInfoList();
    // No entries at all: not an archive, or one cut before its directory.
    bool ok = reader.isReadable() && reader.status() == QZipReader::NoError && !entries.isEmpty();
    QSet<QString> seen;
    for (int i = 0; ok && i < entries.size(); ++i) {
        const QString reason = UnsafeReason(reader, entries.at(i), &seen);
        if (!reason.isEmpty()) {
            qWarning() << "zipReader, entry refused:" << entries.at(i).filePath << reason;
            ok = false;
        }
    }

    // A private folder (mode 700) next to the destination, so the moves stay
    // on one file system; removed with whatever it still holds.
    QTemporaryDir staging(dst.absoluteFilePath(QStringLiteral(".zipReader-XXXXXX")));
    ok = ok && staging.isValid();
    QStringList staged;
    for (int i = 0; ok && i < entries.size(); ++i) {
        const QZipReader::FileInfo &entry = entries.at(i);
        if (!IsExpectedEntry(entry)) {
            if (entry.isFile) {
                qInfo() << "zipReader, entry skipped:" << entry.filePath;
            }
            continue;
        }
        ok = WriteNewFile(staging.filePath(entry.filePath), reader.fileData(entry.filePath));
        staged << entry.filePath;
    }
    for (int i = 0; ok && i < staged.size(); ++i) {
        const QString target = dst.absoluteFilePath(staged.at(i));
        QFile::remove(target);
        ok = QFile::rename(staging.filePath(staged.at(i)), target);
    }
    reader.close();
    if (!ok) {
        qWarning() << "zipReader, unzip file failed";
        return false;
    }
    return true;
}

bool PublicMethod::copyFilesToPath(const QString &srcPath, const QString &dstDir, const QStringList &suffixes,
                                   int32_t levels, bool overwrite)
{
    if (levels < 1) {
        qInfo() << " Over Levels ";
        return false;
    }
    const QFileInfo src(srcPath);
    if (src.isFile() || src.isSymLink()) {
        QString target = QDir::toNativeSeparators(dstDir);
        appendSeparator(target);
        if (!QDir(target).exists()) {
            QDir().mkpath(target);
        }
        if (!suffixes.isEmpty() && !suffixes.contains(src.suffix())) {
            qInfo() << " other Files " << src.suffix();
            return false;
        }
        const QString dest = target + src.fileName();
        if (overwrite) {
            QFile::setPermissions(dest, QFile::WriteOwner);
            if (QFile::exists(dest)) {
                QFile::remove(dest);
            }
        }
        if (!QFile::copy(srcPath, dest)) {
            qWarning() << "copyFilesToPath, copy failed:" << src.fileName();
            return false;
        }
        return true;
    }
    if (src.isDir()) {
        QDir dir(srcPath);
        if (!dir.exists()) {
            return false;
        }
        QString base = QDir::toNativeSeparators(srcPath);
        appendSeparator(base);
        const QStringList names =
            dir.entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QString &name : names) {
            (void)copyFilesToPath(base + name, dstDir, suffixes, levels - 1, overwrite);
        }
        return false;
    }
    return false;
}

bool PublicMethod::ExecuteShellCmd(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(CleanEnvironment(true));
    process.start(program, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(PUBLIC_METHOD_START_TIMEOUT_MS)) {
        qWarning() << "Failed to start process:" << process.errorString();
        return false;
    }
    if (!process.waitForFinished(FinishLimitMs())) {
        qWarning() << "Failed to finish process:" << process.errorString();
        process.kill();
        process.waitForFinished(-1);
        return false;
    }
    if (process.exitStatus() == QProcess::CrashExit) {
        qWarning() << "Failed to start process error code: " << process.exitCode() << ", details: "
                   << process.errorString();
        return false;
    }
    if (process.exitCode() != 0) {
        qWarning() << "Process ended with exit code" << process.exitCode();
        return false;
    }
    return true;
}

QStringList PublicMethod::ExecuteShellCmdWithOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(CleanEnvironment(false));
    process.setReadChannel(QProcess::StandardOutput);
    process.start(program, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(PUBLIC_METHOD_START_TIMEOUT_MS)) {
        qWarning() << "Failed to start process:" << process.errorString();
        return QStringList();
    }
    // A line that arrives in pieces is joined before it is handed out.
    QStringList lines;
    QByteArray pending;
    auto take = [&process, &lines, &pending]() {
        pending += process.readAllStandardOutput();
        int start = 0;
        int end;
        while ((end = pending.indexOf('\n', start)) >= 0) {
            lines << QString::fromLocal8Bit(pending.constData() + start, end - start);
            start = end + 1;
        }
        pending.remove(0, start);
    };
    while (process.waitForReadyRead(-1)) {
        take();
    }
    take();  // what came with the end
    if (!pending.isEmpty()) {
        lines << QString::fromLocal8Bit(pending);
    }
    process.waitForFinished(-1);
    return lines;
}

void printEnvironment(const QProcessEnvironment &env)
{
    qInfo() << "envList: " << env.keys();
}

device::nuvi::CertInfo PublicMethod::toCertInfo(const QCertInfo &info)
{
    device::nuvi::CertInfo cert;
    cert.subject = info.subjectDn.toUtf8().toStdString();
    cert.issuer = info.issuerDn.toUtf8().toStdString();
    cert.validFrom = fromDateTime(info.notBefore);
    cert.validTo = fromDateTime(info.notAfter);
    return cert;
}

device::nuvi::CertTime PublicMethod::fromDateTime(const QDateTime &dateTime)
{
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    return device::nuvi::CertTime{ date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second() };
}

QString PublicMethod::currentDateString(const QString &pattern)
{
    const QDate today = QDate::currentDate();
    return pattern.arg(Padded(today.year(), 4), Padded(today.month(), 2), Padded(today.day(), 2));
}

QString PublicMethod::currentTimeString(const QString &pattern, bool withMs)
{
    const QTime now = QTime::currentTime();
    if (withMs) {
        return pattern.arg(Padded(now.hour(), 2), Padded(now.minute(), 2), Padded(now.second(), 2),
                           Padded(now.msec(), 3));
    }
    return pattern.arg(Padded(now.hour(), 2), Padded(now.minute(), 2), Padded(now.second(), 2));
}

void PublicMethod::appendSeparator(QString &path)
{
    if (!path.endsWith(QDir::separator())) {
        path += QDir::separator();
    }
}
