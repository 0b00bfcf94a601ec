// Node queue tests: the lines that the queue layer's trace output and the
// engine's logger receive, kept for the tests to read.
#ifndef QUEUE_TEST_LINES_H
#define QUEUE_TEST_LINES_H

#include <stdarg.h>
#include <stdio.h>

#include <mutex>
#include <string>
#include <vector>

#include "aud_log.h"
#include "nuvi_base.h"

namespace queue_test {

struct LogLine {
    u32 level;
    std::string file;
    std::string text;
};

inline std::mutex g_linesLock;
inline std::vector<std::string> g_traces; /* guarded by g_linesLock */
inline std::vector<LogLine> g_logs;       /* guarded by g_linesLock */

inline std::string Format(const char *format, va_list args)
{
    char text[2048];
    const int n = vsnprintf(text, sizeof(text), format, args);
    return n < 0 ? std::string() : std::string(text);
}

// A trace output: printf-style.
inline void KeepTrace(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = Format(format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(g_linesLock);
    g_traces.push_back(std::move(text));
}

// The engine's logger: trace lines kept as Traces, log lines as Logs with
// the file of their "[file:line][pid:pid]" prefix.
inline void KeepLine(const char *kind, i32 level, const char *text, void * /*context*/)
{
    std::string line = text;
    std::lock_guard<std::mutex> lock(g_linesLock);
    if (line.rfind("[", 0) == 0 && std::string(kind) == NAE_LOG_KIND_DEBUG_LOG) {
        const size_t colon = line.find(':');
        const size_t close = line.find(']');
        if (colon != std::string::npos && close != std::string::npos && colon < close) {
            // then "[pid:pid]"
            const size_t pids = line.find(']', close + 1);
            const size_t textAt = line.compare(close + 1, 1, "[") == 0 && pids != std::string::npos ? pids + 1
                                                                                                 : close + 1;
            g_logs.push_back({static_cast<u32>(level), line.substr(1, colon - 1), line.substr(textAt)});
            return;
        }
    }
    g_traces.push_back(std::move(line));
}

inline void ClearLines();

// Registers KeepLine as the engine's logger; what reached it before is
// cleared.
inline void RegisterLogger()
{
    // The error and warning traces the cases read; the library loads them off.
    for (u32 level : {0u, 1u}) {
        AudmSetTraceOn(level, 1);
        AudsSetTraceOn(level, 1);
    }
    (void)NAESetLogger(KeepLine, nullptr);
    ClearLines();
}

inline void UnregisterLogger()
{
    (void)NAESetLogger(nullptr, nullptr);
}

inline void ClearLines()
{
    std::lock_guard<std::mutex> lock(g_linesLock);
    g_traces.clear();
    g_logs.clear();
}

inline std::vector<std::string> Traces()
{
    std::lock_guard<std::mutex> lock(g_linesLock);
    return g_traces;
}

inline std::vector<LogLine> Logs()
{
    std::lock_guard<std::mutex> lock(g_linesLock);
    return g_logs;
}

// Whether a trace line ends with text.
inline bool HasTraceEnding(const std::string &text)
{
    for (const std::string &line : Traces()) {
        if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace queue_test

#endif  // QUEUE_TEST_LINES_H
