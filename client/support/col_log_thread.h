/*
 * ColLogThread: the log worker. A run copies the client log folder (and a
 * second copy of its FqzLog subfolder) into a staging folder below the log
 * root and packs it into a new dated zip in the package folder (mode 0), or
 * packs the whole package folder into the upload archive at the path the
 * owner set (any other mode). Three system fact files ("cat_<name>.txt")
 * are written into the client log folder first. The run ends with
 * signalCollectFinish, whatever failed on the way; every failure is logged.
 * A write that fails (a staged copy, the archive) fails the run: no archive
 * is left under the archive's name and the signal says so.
 *
 * The owner sets the mode and the path, then starts the thread only while it
 * is not running: the staging folder has one fixed name.
 */
#ifndef COL_LOG_THREAD_H
#define COL_LOG_THREAD_H

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>

#include "nuvi_base.h"

class QZipWriter;

/* Files larger than this are cut into parts of at most COL_LOG_PART_BYTES. */
#define COL_LOG_LARGE_FILE_BYTES 20971520
#define COL_LOG_PART_BYTES 15728640

class NUVI_API ColLogThread : public QThread {
    Q_OBJECT
public:
    ColLogThread();
    // Waits, without limit, for a run that is still going to end.
    ~ColLogThread() override;

    // 0 a log package, any other value the upload archive.
    void setMode(int mode);
    int mode() const { return m_mode.load(); }
    void setUploadZipPath(const QString &path);
    QString uploadZipPath() const { return m_uploadZipPath; }
    // The log package of the last package run that wrote one; empty after a
    // failed one. Read once the run has ended.
    QString packageFile() const { return m_packageFile; }

    // The folders of a run, below the log root of the user's home.
    static QString logRootPath();
    static QString clientLogPath();
    static QString stagingPath();
    static QString packagePath();
    static QString uploadPath();

    // Copies src (a file, or a folder with its whole tree, which reappears
    // inside dst) into dst. A symbolic link is copied only when it leads to
    // a regular file inside the client log folder. Always true; a failed
    // write into dst fails the run, an unreadable file is only left out.
    bool copyRecursively(const QString &src, const QString &dst, bool overwrite);
    // False for an empty or missing path; removes a file, or a folder with
    // everything in it.
    bool deleteFileOrFolder(const QString &path);
    // Cuts every regular file larger than COL_LOG_LARGE_FILE_BYTES directly
    // in folder (no descent) into parts; false when the folder is missing.
    bool dealLargeFiles(const QString &folder);
    // Cuts path into "<path without suffix>_<n>.<suffix>", n from 1, one
    // part per COL_LOG_PART_BYTES block, and removes path.
    bool dealLargeFileWrite(const QString &path, const QString &suffix);
    // Appends data to path (opened write-only, append). Always true.
    bool dealLargeFileWriteDevides(const QString &path, QByteArray &data);
    // Adds every file of folder's tree, hidden entries left out, under
    // prefix + "/" + its path below folder (no prefix when empty).
    void zipWriter(QZipWriter *writer, const QString &folder, const QString &prefix);
    // False when the archive could not be written whole (and is removed).
    bool doZip();
    bool doSecondZip();

    // Offered, used by no path of the program.
    bool copyFileToPath(QString src, QString dst, bool overwrite);
    bool deleteXMLfile(const QString &folder, bool remove);
    bool dealExrptionFolder(const QString &folder);
    // Unpacks a zip into the staging folder through the shell's checked
    // unpacker.
    void Unzip(const QString &zipPath);

signals:
    // ok: the run's archive is written whole.
    void signalCollectFinish(bool ok);

protected:
    void run() override;

private:
    std::atomic<int> m_mode{0};
    QString m_uploadZipPath;
    QString m_packageFile;
    // A write of the current run's staging copy failed.
    bool m_copyFailed = false;
    // Canonical client log folder of the current run: links are followed only
    // to files inside it.
    QString m_linkBoundary;
};

/* Writes "cat_<file name>.txt" in the client log folder with path's lines
 * joined by "\n"; nothing for a missing path. */
NUVI_API void CatFile(const QString &path);
/* The facts of "/proc/cpuinfo", "/etc/.kyinfo" and "/etc/os-version", each
 * under that name. A source this system lacks is read from its equivalent
 * here ("/etc/debian_version", "/etc/os-release"). */
NUVI_API void CatProductInfo();

#endif /* COL_LOG_THREAD_H */
