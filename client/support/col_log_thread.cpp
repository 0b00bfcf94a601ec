/*
 * The log worker: staging copy, large-file parts, the two archives and the
 * system fact files.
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

// Whether path lies inside the folder (both canonical).
bool Inside(const QString &path, const QString &folder)
{
    return !path.isEmpty() && !folder.isEmpty() && path.startsWith(folder + QLatin1Char('/'));
}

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
    if (m_mode.load() == 0) {
        doZip();
    } else {
        doSecondZip();
    }
    deleteFileOrFolder(staging);
    qInfo() << "finish collect";
    emit signalCollectFinish();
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
    if (!QFile::copy(src, target)) {
        qWarning() << "copy failed:" << src;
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

// Packs folder into a new zip at path; nothing when path cannot be opened.
void PackFolder(ColLogThread *worker, const QString &path, const QString &folder)
{
    QZipWriter writer(path, QIODevice::WriteOnly | QIODevice::Truncate);
    if (writer.status() != QZipWriter::NoError || !writer.isWritable()) {
        qWarning() << "Failed to open zip file:" << path;
        return;
    }
    worker->zipWriter(&writer, folder, QString());
    writer.close();
    if (writer.status() != QZipWriter::NoError) {
        qWarning() << "Failed to write zip file:" << path;
    }
}

}  // namespace

void ColLogThread::doZip()
{
    qInfo() << "Dozip########begin###";
    MakeFolder(packagePath());
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH_mm_ss_zzz"));
    PackFolder(this, packagePath() + QStringLiteral("/PontivarLog_") + time + QStringLiteral(".zip"), stagingPath());
    qInfo() << "Dozip########end###";
}

void ColLogThread::doSecondZip()
{
    qInfo() << "doSecondZip########begin###";
    MakeFolder(uploadPath());
    PackFolder(this, m_uploadZipPath, packagePath());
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

void CatFile(const QString &path)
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
    const QString out = ColLogThread::clientLogPath() + QStringLiteral("/cat_") + QFileInfo(path).fileName() +
                        QStringLiteral(".txt");
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        qWarning() << "Failed to open file: " << out;
        return;
    }
    file.write(text);
    file.close();
}

void CatProductInfo()
{
    CatFile(QStringLiteral("/proc/cpuinfo"));
    CatFile(QStringLiteral("/etc/.kyinfo"));
    CatFile(QStringLiteral("/etc/os-version"));
}
