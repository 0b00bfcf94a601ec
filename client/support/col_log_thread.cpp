/*
 * The log worker: staging copy, large-file parts, the two archives and the
 * system fact files. The staging copy and the archives are written through
 * checked writes, so that a full disk fails the run instead of leaving a
 * short file.
 */
#include "col_log_thread.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGui/private/qzipwriter_p.h>

#include "client_log.h"
#include "public_method.h"

namespace {

const QFileDevice::Permissions kFolderMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ExeGroup;

void MakeFolder(const QString &path)
{
    if (!QDir(path).exists()) {
        QDir().mkpath(path);
    }
    QFile::setPermissions(path, kFolderMode);
}

constexpr qint64 kCopyBlockBytes = 1048576;

// Whether path lies inside the folder (both canonical).
bool Inside(const QString &path, const QString &folder)
{
    return !path.isEmpty() && !folder.isEmpty() && path.startsWith(folder + QLatin1Char('/'));
}

enum class CopyResult { Copied, Unreadable, WriteFailed };

// Copies src to a new target block by block, each write checked; a target
// that could not be written whole is removed.
CopyResult CopyChecked(const QString &src, const QString &target)
{
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly)) {
        return CopyResult::Unreadable;
    }
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return CopyResult::WriteFailed;
    }
    bool ok = true;
    while (ok && !in.atEnd()) {
        const QByteArray block = in.read(kCopyBlockBytes);
        if (block.isEmpty()) {
            break;
        }
        ok = out.write(block) == block.size();
    }
    ok = out.flush() && ok;
    out.close();
    ok = ok && out.error() == QFileDevice::NoError;
    if (!ok) {
        out.remove();
        return CopyResult::WriteFailed;
    }
    return CopyResult::Copied;
}

// The archive's file. The zip writer neither checks its device's writes nor
// keeps their error (its seek clears it), so a short or failed write is
// remembered here; unbuffered, every write reaches the file at once.
class CheckedFile : public QFile {
public:
    using QFile::QFile;
    bool failed() const { return m_failed || error() != QFileDevice::NoError; }

protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        const qint64 written = QFile::writeData(data, len);
        if (written != len) {
            m_failed = true;
        }
        return written;
    }

private:
    bool m_failed = false;
};

}  // namespace

ColLogThread::ColLogThread() : QThread(nullptr)
{
}

ColLogThread::~ColLogThread()
{
    if (isRunning()) {
        requestInterruption();
        quit();
        wait();
    }
}

void ColLogThread::setMode(int mode)
{
    m_mode.store(mode);
}

void ColLogThread::setUploadZipPath(const QString &path)
{
    m_uploadZipPath = path;
}

QString ColLogThread::logRootPath()
{
    return LOG_ROOT_PATH;
}

QString ColLogThread::clientLogPath()
{
    return LOG_DIR_PATH;
}

QString ColLogThread::stagingPath()
{
    return LOG_ROOT_PATH + QStringLiteral("/tmplog");
}

QString ColLogThread::packagePath()
{
    return LOG_ROOT_PATH + QStringLiteral("/PontivarLog");
}

QString ColLogThread::uploadPath()
{
    return LOG_ROOT_PATH + QStringLiteral("/PontivarLog2Upload/");
}

void ColLogThread::run()
{
    m_copyFailed = false;
    CatProductInfo();
    const QString staging = stagingPath();
    if (QFileInfo::exists(staging) || QFileInfo(staging).isSymLink()) {
        deleteFileOrFolder(staging);
    }
    QDir().mkpath(staging);
    m_linkBoundary = QFileInfo(clientLogPath()).canonicalFilePath();
    copyRecursively(clientLogPath(), staging, true);
    copyRecursively(clientLogPath() + QStringLiteral("/FqzLog"), staging, true);
    dealLargeFiles(staging);
    bool ok = false;
    if (m_mode.load() == 0) {
        m_packageFile.clear();
        if (m_copyFailed) {
            // A package without the files that could not be staged would pass
            // for the whole logs.
            qWarning() << "staging copy incomplete, no log package";
        } else {
            ok = doZip();
        }
    } else {
        ok = doSecondZip();
    }
    deleteFileOrFolder(staging);
    qInfo() << "finish collect" << (ok ? "ok" : "failed");
    emit signalCollectFinish(ok);
}

bool ColLogThread::copyRecursively(const QString &src, const QString &dst, bool overwrite)
{
    const QFileInfo info(src);
    // The client log folder itself may be reached through a link.
    const bool logFolder = src == clientLogPath() && info.isDir();
    if (info.isSymLink() && !logFolder) {
        // A link is taken only as the file it leads to inside the log folder.
        const QFileInfo target(info.canonicalFilePath());
        if (!target.isFile() || !Inside(target.filePath(), m_linkBoundary)) {
            qWarning() << "link left out:" << src;
            return true;
        }
    } else if (info.isDir()) {
        const QDir dir(src);
        const QString into = dst + QDir::separator() + info.fileName();
        const QStringList names =
            dir.entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QString &name : names) {
            copyRecursively(src + QDir::separator() + name, into, overwrite);
        }
        return true;
    } else if (!info.isFile()) {
        return true;
    }
    QString folder = QDir::toNativeSeparators(dst);
    PublicMethod::appendSeparator(folder);
    QDir().mkpath(folder);
    const QString target = folder + info.fileName();
    if (overwrite && (QFileInfo::exists(target) || QFileInfo(target).isSymLink())) {
        QFile::remove(target);
    }
    switch (CopyChecked(src, target)) {
    case CopyResult::Copied:
        break;
    case CopyResult::Unreadable:
        qWarning() << "copy failed:" << src;
        break;
    case CopyResult::WriteFailed:
        qWarning() << "copy failed:" << src << "write to" << target;
        m_copyFailed = true;
        break;
    }
    return true;
}

bool ColLogThread::deleteFileOrFolder(const QString &path)
{
    if (path.isEmpty()) {
        return false;
    }
    const QFileInfo info(path);
    if (info.isSymLink()) {
        // The link itself, never what it leads to.
        QFile::remove(path);
        return true;
    }
    if (!info.exists()) {
        return false;
    }
    if (info.isDir()) {
        QDir(path).removeRecursively();
    } else {
        QFile::remove(QDir::toNativeSeparators(path));
    }
    return true;
}

bool ColLogThread::dealLargeFiles(const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists()) {
        return false;
    }
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (entry.isFile() && !entry.isSymLink() && entry.size() > COL_LOG_LARGE_FILE_BYTES) {
            dealLargeFileWrite(folder + QLatin1Char('/') + entry.fileName(), entry.suffix());
        }
    }
    return true;
}

bool ColLogThread::dealLargeFileWrite(const QString &path, const QString &suffix)
{
    if (!QFileInfo::exists(path)) {
        return false;
    }
    // The parts stay beside the file: a dot in a folder name is no suffix.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString base = (dot > slash ? path.left(dot) : path) + QLatin1Char('_');
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        for (int n = 1; !file.atEnd(); ++n) {
            QByteArray block = file.read(COL_LOG_PART_BYTES);
            if (block.isEmpty()) {
                break;
            }
            dealLargeFileWriteDevides(base + QString::number(n) + QLatin1Char('.') + suffix, block);
        }
        file.close();
    }
    deleteFileOrFolder(path);
    return true;
}

bool ColLogThread::dealLargeFileWriteDevides(const QString &path, QByteArray &data)
{
    QFile part(path);
    if (part.open(QIODevice::WriteOnly | QIODevice::Append)) {
        part.write(data);
        part.close();
    }
    return true;
}

void ColLogThread::zipWriter(QZipWriter *writer, const QString &folder, const QString &prefix)
{
    if (writer == nullptr) {
        qInfo() << "zipWriter is nullptr ";
        return;
    }
    const QFileInfo info(folder);
    if (info.fileName() == QLatin1String(".") || info.fileName() == QLatin1String("..")) {
        return;
    }
    if (!info.exists()) {
        qWarning() << "Folder does not exist:" << folder;
        return;
    }
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        const QString name = prefix.isEmpty() ? entry.fileName() : prefix + QLatin1Char('/') + entry.fileName();
        if (entry.isSymLink()) {
            // Links lead out of the packed tree, or round in it.
            qWarning() << "link left out:" << entry.filePath();
        } else if (entry.isDir()) {
            zipWriter(writer, entry.filePath(), name);
        } else {
            QFile file(entry.filePath());
            if (!file.open(QIODevice::ReadOnly)) {
                qWarning() << "Failed to open file:" << entry.filePath();
                continue;
            }
            writer->addFile(name, file.readAll());
            file.close();
        }
    }
}

namespace {

// Packs folder into a new zip at path. False when path cannot be opened, or
// when a write failed: then the short file is removed.
bool PackFolder(ColLogThread *worker, const QString &path, const QString &folder)
{
    CheckedFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        qWarning() << "Failed to open zip file:" << path;
        return false;
    }
    {
        QZipWriter writer(&file);
        worker->zipWriter(&writer, folder, QString());
        writer.close();
        if (writer.status() == QZipWriter::NoError && !file.failed()) {
            return true;
        }
    }
    qWarning() << "Failed to write zip file:" << path;
    file.remove();
    return false;
}

}  // namespace

bool ColLogThread::doZip()
{
    qInfo() << "Dozip########begin###";
    MakeFolder(packagePath());
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH_mm_ss_zzz"));
    const QString path = packagePath() + QStringLiteral("/PontivarLog_") + time + QStringLiteral(".zip");
    const bool ok = PackFolder(this, path, stagingPath());
    if (ok) {
        m_packageFile = path;
    }
    qInfo() << "Dozip########end###";
    return ok;
}

bool ColLogThread::doSecondZip()
{
    qInfo() << "doSecondZip########begin###";
    MakeFolder(uploadPath());
    return PackFolder(this, m_uploadZipPath, packagePath());
}

bool ColLogThread::copyFileToPath(QString src, QString dst, bool overwrite)
{
    dst.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (src == dst) {
        return true;
    }
    if (!QFileInfo::exists(src)) {
        return false;
    }
    if (overwrite && QFileInfo::exists(dst)) {
        QFile::remove(dst);
    }
    return QFile::copy(src, dst);
}

bool ColLogThread::deleteXMLfile(const QString &folder, bool remove)
{
    const QDir dir(folder);
    if (!dir.exists()) {
        return true;
    }
    if (remove) {
        const QFileInfoList entries =
            dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QFileInfo &entry : entries) {
            const QString suffix = entry.suffix();
            if (suffix == QLatin1String("xml") || suffix == QLatin1String("dmp") || suffix == QLatin1String("exc")) {
                deleteFileOrFolder(entry.filePath());
            }
        }
    }
    return true;
}

bool ColLogThread::dealExrptionFolder(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo::exists(folder)) {
        return false;
    }
    deleteFileOrFolder(folder + QStringLiteral("/Local"));
    const QString send = folder + QStringLiteral("/Send");
    if (QDir(send).exists()) {
        const QFileInfoList entries = QDir(send).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QFileInfo &entry : entries) {
            if (entry.suffix() == QLatin1String("zip")) {
                Unzip(entry.filePath());
            }
        }
    }
    deleteFileOrFolder(send);
    return true;
}

void ColLogThread::Unzip(const QString &zipPath)
{
    if (!QFileInfo::exists(zipPath)) {
        qInfo() << "not exists " << zipPath;
        return;
    }
    if (!PublicMethod::zipReader(zipPath, stagingPath())) {
        qWarning() << "Unzip failed:" << zipPath;
    }
    qInfo() << "zipReader" << stagingPath();
}

namespace {

// Writes the fact file "cat_<name>.txt" from source.
void CatFileAs(const QString &path, const QString &name)
{
    if (!QFileInfo::exists(path)) {
        qWarning() << "file" << path << " not exist";
        return;
    }
    // The file's lines joined with "\n": its bytes without one final line end.
    QByteArray text;
    QFile source(path);
    if (source.open(QIODevice::ReadOnly)) {
        text = source.readAll();
        source.close();
    }
    if (text.endsWith('\n')) {
        text.chop(1);
    }
    const QString out = ColLogThread::clientLogPath() + QStringLiteral("/cat_") + name + QStringLiteral(".txt");
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        qWarning() << "Failed to open file: " << out;
        return;
    }
    const bool ok = file.write(text) == text.size() && file.flush();
    file.close();
    if (!ok) {
        qWarning() << "Failed to write file: " << out;
    }
}

// A fact and where to read it: the first source that exists. The first is
// the product's own; the others are this system's equivalents.
struct Fact {
    const char *name;
    const char *sources[3];
};

const Fact kFacts[] = {
    {"cpuinfo", {"/proc/cpuinfo"}},
    {".kyinfo", {"/etc/.kyinfo", "/etc/debian_version"}},
    {"os-version", {"/etc/os-version", "/etc/os-release", "/usr/lib/os-release"}},
};

}  // namespace

void CatFile(const QString &path)
{
    CatFileAs(path, QFileInfo(path).fileName());
}

void CatProductInfo()
{
    for (const Fact &fact : kFacts) {
        QString source = QString::fromLatin1(fact.sources[0]);
        for (const char *other : fact.sources) {
            if (other != nullptr && QFileInfo::exists(QString::fromLatin1(other))) {
                source = QString::fromLatin1(other);
                break;
            }
        }
        CatFileAs(source, QString::fromLatin1(fact.name));
    }
}
