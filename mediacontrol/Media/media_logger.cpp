/*
 * MediaLogger: formats each line on the caller's stack and hands it to the
 * installed callbacks; keeps the command log ring under g_mutex.
 */
#include "media_logger.h"

#include <stdarg.h>
#include <string.h>

#include <new>

#include "media_utils.h" /* MediaSystemTime */
#include "secbnd.h"

std::atomic<MediaLogger::Callback> MediaLogger::g_printCallback{nullptr};
std::atomic<MediaLogger::Callback> MediaLogger::g_sysLogCallback{nullptr};
std::atomic<MediaLogger::Callback> MediaLogger::g_traceCallback{nullptr};
std::atomic<bool> MediaLogger::g_isTraceOn{false};
// Null until LogInit has run and again after LogUinit; readers and writers of the ring test it
// under g_mutex and give up when it is null.
std::string* MediaLogger::g_commandLog = nullptr;
// Slot of the next write, from 0 up to and including COMMAND_LOG_SIZE; the wrap to 0 is put off
// until the next save.
int32_t MediaLogger::g_commandLogIndex = 0;
std::mutex MediaLogger::g_mutex;

namespace {

constexpr size_t kLineSize = 1024;
constexpr size_t kCommandLineSize = 256;

// The level indexes the table unchecked, so the caller must pass LEVEL_CRITICAL to LEVEL_DEBUG;
// SaveCommandLog rejects anything else before it gets here.
const char* LevelName(MediaLogger::Level level)
{
    static const char* const names[] = {"CRITI", "ERROR", "WARN", "INFO", "DEBUG"};
    return names[level];
}

const char* BaseName(const char* file)
{
    if (file == nullptr) {
        return "";
    }
    const char* slash = strrchr(file, '/');
    return slash != nullptr ? slash + 1 : file;
}

/* false when the text does not fit 1023 characters or cannot be formatted */
bool Format(char (&buffer)[kLineSize], const char* format, va_list ap)
{
    if (format == nullptr) {
        return false;
    }
    return vsprintf_s(buffer, sizeof(buffer), format, ap) >= 0;
}

} // namespace

void MediaLogger::LogInit(Callback callback)
{
    g_printCallback = callback;
    // The initializer of a function-local static runs once per process, so the ring is allocated
    // on the first call and later calls only replace the callback.
    static const bool allocated = [] {
        g_commandLog = new (std::nothrow) std::string[COMMAND_LOG_SIZE];
        return true;
    }();
    (void)allocated;
}

void MediaLogger::LogUinit()
{
    std::lock_guard<std::mutex> guard(g_mutex);
    delete[] g_commandLog;
    g_commandLog = nullptr;
}

void MediaLogger::SysLogInit(Callback callback) { g_sysLogCallback = callback; }

void MediaLogger::TraceInit(Callback callback) { g_traceCallback = callback; }

void MediaLogger::TraceSwitch(bool on) { g_isTraceOn = on; }

// The print callback acts as the gate: without it nothing is formatted and the trace callback is
// not reached either. A line that fails to format is dropped whole, not cut.
void MediaLogger::LogPrint(Level level, const char* function, const char* file, int line, const char* format, ...)
{
    // Loaded once into a local, so a callback replaced by another thread between the test and the
    // call cannot turn the call into one through null.
    Callback print = g_printCallback;
    if (print == nullptr) {
        return;
    }
    char text[kLineSize];
    va_list ap;
    va_start(ap, format);
    bool ok = Format(text, format, ap);
    va_end(ap);
    if (!ok) {
        return;
    }
    const char* name = BaseName(file);
    print(level, function, name, line, text);
    // Gets the text already formatted. g_isTraceOn is not consulted here; it gates TracePrint
    // alone.
    Callback trace = g_traceCallback;
    if (trace != nullptr) {
        trace(level, function, name, line, text);
    }
}

void MediaLogger::SysLogPrint(Level level, const char* function, const char* file, int line, const char* format, ...)
{
    Callback sysLog = g_sysLogCallback;
    if (sysLog == nullptr) {
        return;
    }
    char text[kLineSize];
    va_list ap;
    va_start(ap, format);
    bool ok = Format(text, format, ap);
    va_end(ap);
    if (ok) {
        sysLog(level, function, BaseName(file), line, text);
    }
}

void MediaLogger::TracePrint(Level level, const char* function, const char* file, int line, const char* format, ...)
{
    Callback trace = g_traceCallback;
    // Tested before formatting, so a switched-off trace costs two atomic loads and no text work.
    if (trace == nullptr || !g_isTraceOn) {
        return;
    }
    char text[kLineSize];
    va_list ap;
    va_start(ap, format);
    bool ok = Format(text, format, ap);
    va_end(ap);
    if (ok) {
        trace(level, function, BaseName(file), line, text);
    }
}

void MediaLogger::SaveCommandLog(Level level, const char* function, const char* file, int line, const char* text)
{
    if (level < LEVEL_CRITICAL || level > LEVEL_DEBUG) {
        return;
    }
    // Taken before the lock, which keeps the time lookup out of the critical section; two threads
    // may therefore store their lines in the opposite order to their stamps.
    std::string now = MediaSystemTime::GetLocalString();
    std::lock_guard<std::mutex> guard(g_mutex);
    if (g_commandLog == nullptr) {
        return;
    }
    int32_t i = g_commandLogIndex;
    // After the last slot is written the index equals COMMAND_LOG_SIZE, and this save starts over
    // at slot 0, replacing the oldest line.
    if (i >= COMMAND_LOG_SIZE || i < 0) {
        i = 0;
        g_commandLogIndex = 0;
    }
    char buffer[kCommandLineSize];
    /* "%012s" of the log format: glibc pads a string with blanks, as "%12s" does */
    int n = snprintf_s(buffer, sizeof(buffer), sizeof(buffer) - 1, "[%04d][%12s] %-6s [%s:%d]<%s>%s", i + 1,
                       now.c_str(), LevelName(level), file != nullptr ? file : "", line,
                       function != nullptr ? function : "", text != nullptr ? text : "");
    // A negative result stores a fixed text instead, so the slot is used up all the same and the
    // printed numbers stay in step with the slots.
    g_commandLog[i] = n >= 0 ? buffer : "snprintf_s error";
    g_commandLogIndex = i + 1;
}

// An index of 1 to COMMAND_LOG_SIZE is the number printed in the line, and 0 means the newest
// line. A positive count lists that many lines ending at the index, oldest first; zero or a
// negative count walks back from it, newest first.
std::string MediaLogger::PrintAllCommandLog(int index, int count)
{
    // Bounding the count on both sides also keeps the later -count from overflowing.
    if (count > COMMAND_LOG_SIZE || count < -COMMAND_LOG_SIZE) {
        return "no logger";
    }
    std::lock_guard<std::mutex> guard(g_mutex);
    if (g_commandLog == nullptr) {
        return "no logger";
    }
    // The cast turns a negative index into a huge unsigned value, so one comparison rejects both
    // ends: -1 becomes 4294967295.
    if (static_cast<unsigned>(index) > static_cast<unsigned>(COMMAND_LOG_SIZE)) {
        return "illegal index";
    }
    int slot = index - 1;
    if (index == 0) {
        slot = g_commandLogIndex - 1;
        // Reached only before the first save; the last slot is then still empty and the answer is
        // "wrong index".
        if (slot < 0) {
            slot = COMMAND_LOG_SIZE - 1;
        }
    }
    if (g_commandLog[slot].empty()) {
        return "wrong index";
    }
    return count > 0 ? PrintForwardSeq(slot, count) : PrintBackwardSeq(slot, -count);
}

/* Called with g_mutex held (through PrintAllCommandLog). */
std::string MediaLogger::PrintForwardSeq(int index, int count)
{
    std::string out;
    if (g_commandLog == nullptr || index < 0 || index >= COMMAND_LOG_SIZE || count > COMMAND_LOG_SIZE) {
        return out;
    }
    // First slot to print, chosen so that the run ends at index. Adding COMMAND_LOG_SIZE keeps the
    // sum positive: index 4 with count 3 starts at slot 2 and prints 2, 3, 4, while index 1 with
    // count 3 starts at the last slot and goes on with 0 and 1.
    int p = (index - count + COMMAND_LOG_SIZE + 1) % COMMAND_LOG_SIZE;
    for (int k = 0; k < count; k++) {
        const std::string* line;
        if (p == COMMAND_LOG_SIZE) {
            line = &g_commandLog[0];
            p = 1;
        } else {
            line = &g_commandLog[p];
            p++;
        }
        // Empty slots are skipped, not treated as the end: in a ring not yet full, the run may
        // begin in slots never written and reach the real lines later.
        if (!line->empty()) {
            out += *line;
            out += "\n";
        }
    }
    return out;
}

std::string MediaLogger::PrintBackwardSeq(int index, int count)
{
    std::string out;
    if (g_commandLog == nullptr || index < 0 || index >= COMMAND_LOG_SIZE) {
        return out;
    }
    int p = index;
    for (int k = 0; k < count && k < COMMAND_LOG_SIZE; k++) {
        // Going back in time, an empty slot means nothing older was saved, so the walk ends here.
        if (g_commandLog[p].empty()) {
            break;
        }
        out += g_commandLog[p];
        out += "\n";
        p = p == 0 ? COMMAND_LOG_SIZE - 1 : p - 1;
    }
    return out;
}
