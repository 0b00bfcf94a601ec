/*
 * PublicMethod: static helpers shared by windows of several parts of the
 * graphical program: unpacking a certificate archive, copying certificate
 * files into a folder, running an external program without a shell and
 * with a cleaned environment, certificate record conversion and the time
 * stamps of the client log. No instances, no state; every helper is
 * reentrant and may run on any thread (the process runners block it).
 */
#ifndef PUBLIC_METHOD_H
#define PUBLIC_METHOD_H

#include <cstdint>

#include <QDateTime>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "nuvi_base.h"
#include "share_app_types.h"

struct QCertInfo;

/* Time limits of the process runners, in milliseconds. */
#define PUBLIC_METHOD_START_TIMEOUT_MS 30000
#define PUBLIC_METHOD_FINISH_TIMEOUT_MS 30000
/* A shorter limit for a run of ExecuteShellCmd (1 to
 * PUBLIC_METHOD_FINISH_TIMEOUT_MS milliseconds), read at each run. */
#define PUBLIC_METHOD_FINISH_TIMEOUT_ENV "PONTIVAR_SHELL_CMD_LIMIT_MS"

class NUVI_API PublicMethod {
public:
    PublicMethod() = delete;

    /* Unpacks the archive into dstDir (created, one level, when missing).
     * Only regular files named "*.pem" at the archive's top level land in
     * dstDir; they are unpacked in a private temporary folder first and
     * moved over. An archive holding an absolute path, a ".." part, a
     * symbolic link or an entry that cannot be read is refused as a whole:
     * false, and dstDir gets nothing. True when every expected file landed. */
    static bool zipReader(const QString &zipPath, const QString &dstDir);

    /* Copies srcPath (a file, or every file of a folder tree down to
     * `levels` levels) flat into dstDir, keeping only files whose suffix is
     * in suffixes (all when empty). True only for a file that was copied;
     * a folder gives false. */
    static bool copyFilesToPath(const QString &srcPath, const QString &dstDir, const QStringList &suffixes,
                                int32_t levels, bool overwrite);

    /* Runs the program with its arguments (no shell), the environment
     * without LD_LIBRARY_PATH and QT_PLUGIN_PATH. True when it started,
     * ended within the time limits and exited normally with code 0. */
    static bool ExecuteShellCmd(const QString &program, const QStringList &arguments);

    /* Runs the program as ExecuteShellCmd does and returns the lines of
     * its standard output; waits for its end without limit, so callers
     * run it off the GUI thread. Empty when it does not start. */
    static QStringList ExecuteShellCmdWithOutput(const QString &program, const QStringList &arguments);

    static device::nuvi::CertInfo toCertInfo(const QCertInfo &info);
    static device::nuvi::CertTime fromDateTime(const QDateTime &dateTime);

    /* pattern's %1 %2 %3: year (4 digits), month, day (2 digits). */
    static QString currentDateString(const QString &pattern);
    /* pattern's %1 %2 %3: hour, minute, second (2 digits); with withMs,
     * %4: milliseconds (3 digits). */
    static QString currentTimeString(const QString &pattern, bool withMs);

    /* Appends the directory separator unless the path ends with it. */
    static void appendSeparator(QString &path);
};

/* One info line with the environment's variable names (never the values). */
NUVI_API void printEnvironment(const QProcessEnvironment &env);

#endif /* PUBLIC_METHOD_H */
