/*
 * MediaLogger: the one logging facade of media control. It owns no output:
 * it formats a line and hands it to the callbacks that the init module
 * installs, and keeps the command log, a ring of the last 1000 saved lines.
 */
#ifndef MEDIA_LOGGER_H
#define MEDIA_LOGGER_H

#include <atomic>
#include <mutex>
#include <string>

#include "nuvi_base.h"

class NUVI_API MediaLogger {
public:
    enum Level : int32_t { LEVEL_CRITICAL = 0, LEVEL_ERROR = 1, LEVEL_WARNING = 2, LEVEL_INFO = 3, LEVEL_DEBUG = 4 };

    /* The texts are valid only during the call. */
    typedef void (*Callback)(Level level, const char* function, const char* file, int line, const char* text);

    static constexpr int COMMAND_LOG_SIZE = 1000;

    /* Installs the log callback; the first call also allocates the command log. */
    static void LogInit(Callback callback);
    /* Frees the command log; the callbacks stay installed. */
    static void LogUinit();
    static void SysLogInit(Callback callback);
    static void TraceInit(Callback callback);
    static void TraceSwitch(bool on);

    /* Lines longer than 1023 characters are dropped. */
    static void LogPrint(Level level, const char* function, const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    static void SysLogPrint(Level level, const char* function, const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    static void TracePrint(Level level, const char* function, const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 5, 6)));

    static void SaveCommandLog(Level level, const char* function, const char* file, int line, const char* text);
    /* index 0: the newest line; 1..1000: that sequence number. count > 0: the
     * count lines ending there, oldest first; count <= 0: -count lines from
     * there backwards, newest first. */
    static std::string PrintAllCommandLog(int index, int count);
    static std::string PrintForwardSeq(int index, int count);
    static std::string PrintBackwardSeq(int index, int count);

    /* set while other threads print */
    static std::atomic<Callback> g_printCallback;
    static std::atomic<Callback> g_sysLogCallback;
    static std::atomic<Callback> g_traceCallback;
    static std::atomic<bool> g_isTraceOn;
    static std::string* g_commandLog;  /* guarded by g_mutex (LogInit/LogUinit excepted) */
    static int32_t g_commandLogIndex;  /* guarded by g_mutex */
    static std::mutex g_mutex;
};

#endif /* MEDIA_LOGGER_H */
