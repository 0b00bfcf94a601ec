/*
 * Client log of the graphical program: every Qt message goes as one line
 * into LOG_FILE_PATH ("Pontivar.log" below the user's log folder), and the
 * OS layer's crash records go into the same folder.
 *
 * The file is opened during static initialisation of client_log.cpp (before
 * main) and closed at process exit; main installs logMessageHandler with
 * qInstallMessageHandler and then calls setLogFilePermission. A mutex inside
 * the handler serialises formatting and writing, and every line is flushed
 * before it is released, so lines of several threads never interleave.
 */
#ifndef CLIENT_LOG_H
#define CLIENT_LOG_H

#include <QDir>
#include <QString>
#include <QtGlobal>

#include "nuvi_base.h"

/* Each including source gets its own copies; "home" is QDir::homePath()
 * during static initialisation. */
static const QString LOG_ROOT_PATH = QDir::homePath() + "/.log/com.varnok.pontivar";
static const QString LOG_DIR_PATH = LOG_ROOT_PATH + "/nuvilog";
static const QString LOG_FILE_PATH = LOG_DIR_PATH + "/Pontivar.log";

/* The log file is appended to while it is at most this long, else restarted. */
#define CLIENT_LOG_MAX_APPEND_SIZE 10485760

/* Creates the log folder, opens the file and points crash records into the
 * folder. Runs once during static initialisation; failures are silent. */
NUVI_API void openLogFile();
/* Closes the file; registered to run at process exit. */
NUVI_API void closeLogFile();
/* Ends the process with code once the window and the share service are
 * gone: ends the audio server (bounded), flushes the standard streams, closes the file and leaves without
 * running the globals' destructors, which would destroy state under the
 * service threads that run to the end of the process. Under
 * AddressSanitizer the leak check runs first. */
[[noreturn]] NUVI_API void endProcess(int code);
/* Log file permissions: owner read and write, group read. */
NUVI_API void setLogFilePermission();
/* The handler for qInstallMessageHandler: one line per message of the five
 * known types, written and flushed at once; other types are dropped. */
NUVI_API void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg);

#endif /* CLIENT_LOG_H */
