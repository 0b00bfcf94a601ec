// Video trace library: the process-wide trace level, trace lines for the ssh
// debug client, the private logs and the trace-level debug command.
#include "jvqv_trace.h"

#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "os_dlibrary.h"
#include "os_file.h"
#include "os_time.h"

namespace {

// The prefix takes 24 characters, five for the number and 19 for the space and time, so 64 bytes
// leave ample room.
constexpr size_t kPrefixSize = 64;
// The longest text that passes is 255 characters. FormatText refuses a longer one, so the line is
// dropped rather than cut.
constexpr size_t kTextSize = 256;
// Here a longer line is cut to 2047 characters and still sent, unlike the texts bounded by
// kTextSize.
constexpr size_t kSshLineSize = 2048;
// Private-log texts are cut to 511 characters, held or written directly.
constexpr size_t kRecordTextSize = 512;
constexpr size_t kReplySize = 3700;
constexpr u32 kCreateFirstWord = 512;
constexpr u32 kCreateFileNum = 6;
// 6 * 1024 * 1024.
constexpr u32 kCreateFileSize = 6291456;
constexpr u32 kDotGroup = 5;

const char kSshLibrary[] = "libnuvi_om_ssh_client.so";
const char kUsage[] = "example:\njvqv trace error|warning|info|debug|all|off\n";
const char kCommandFailed[] = "Command executed failed: jvqv trace";

using SshInitFn = u32 (*)(const char *name);
using SshDeinitFn = u32 (*)(void);
using SshRegisterCmdFn = void (*)(const void *table, const void *moduleRecord, u32 count, u32 flag);
using SshSendFn = void (*)(u32 session, u32 channel, const char *text, u32 length);
using SshRecvFn = u32 (*)(void);
using SshTracePrintfFn = void (*)(const char *format, ...);
using SshTraceSwitchFn = void (*)(u32 session, u32 on);

// Filled in this order from the library's exports.
struct SshFuns {
    // Each pointer is null until a client is loaded, and the forwarders test the one they use
    // before calling it.
    SshInitFn init;
    SshDeinitFn deinit;
    SshRegisterCmdFn registerCmd;
    SshSendFn send;
    SshRecvFn recv;
    SshRecvFn recvPwd;
    SshTracePrintfFn tracePrintf;
    SshTraceSwitchFn traceSwitch;
};

// The order is a contract with NuviVideoLogInitSshFuns, which reads the addresses by index:
// addresses[3] must be NuviOmSshSend. Moving an entry here without moving it there would call a
// function through the wrong type.
const OsDLibraryEntry kSshEntries[] = {
    {"NuviOmSshInit", 0},        {"NuviOmSshDeinit", 0},   {"NuviOmSshRegisterCmd", 0},
    {"NuviOmSshSend", 0},        {"NuviOmSshRecv", 0},     {"NuviOmSshRecvPwd", 0},
    {"NuviOmSshTracePrintf", 0}, {"NuviOmSshTraceSwitch", 0},
};
constexpr u32 kSshEntryCount = sizeof(kSshEntries) / sizeof(kSshEntries[0]);

// Besides holding the level, its address tells LibraryFolder which loaded library this code
// belongs to.
std::atomic<u32> g_level{JVQV_TRACE_OFF};
// 0 stands for a slot whose log is not made yet; SlotRecordV holds records on that value.
std::atomic<u16> g_logIds[JVQV_LOG_SLOTS] = {};  // written by the private-log thread, read by every task
SshFuns g_sshFuns = {};

// Records of a slot whose log is not made yet. The engine's tasks log from
// their start, while the private-log thread makes the logs once the log
// service answers, a second or more later on a busy machine.
struct HeldRecord {
    u8 level;
    // Own copies, because the caller's file name and text buffer need not outlive the call that
    // logged them.
    std::string file;
    u32 line;
    // Already formatted: the arguments behind a va_list cannot be kept for later.
    std::string text;
};
struct HeldSlot {
    // Holds the earliest records up to JVQV_LOG_HELD_MAX; later ones are only counted.
    std::vector<HeldRecord> records;
    u32 dropped = 0;  // past JVQV_LOG_HELD_MAX
};
// Taken alone, or before the log client's locks. A slot's id is stored
// under it, after its held records went out, so none is left behind and
// none is overtaken.
std::mutex g_heldLock;
HeldSlot g_held[JVQV_LOG_SLOTS];  // guarded by g_heldLock

// A forked child logs as a process of its own: what its parent held is not
// its to write. The lock is held across the fork, so the child's is free.
void HeldBeforeFork()
{
    // Waiting for the lock here also means no other thread is halfway through changing a vector
    // when the memory is duplicated.
    g_heldLock.lock();
}
void HeldAfterForkInParent()
{
    g_heldLock.unlock();
}
void HeldAfterForkInChild()
{
    for (HeldSlot &held : g_held) {
        // A fresh slot also zeroes the dropped count, so the child does not report its parent's
        // losses.
        held = HeldSlot{};
    }
    // The thread that called fork took the lock and is the one that goes on in the child, so it
    // may release it.
    g_heldLock.unlock();
}
// Kept for its initializer alone: the handlers are registered while the library's statics are set
// up, and the stored result is not read.
const int g_heldForkWatch = pthread_atfork(HeldBeforeFork, HeldAfterForkInParent, HeldAfterForkInChild);
// Handle of the client now in use, or null. The next load takes it over and closes it.
void *g_sshLibrary = nullptr;

// Folder this library was loaded from, resolved; empty when unknown.
std::string LibraryFolder()
{
    char folder[PATH_MAX];
    // Looking up an address inside this library gives the folder of this very copy, even when the
    // process has loaded a second one elsewhere.
    return OsDLibraryFolderOf(static_cast<const void *>(&g_level), folder, sizeof(folder)) == 0 ? std::string(folder)
                                                                                           : std::string();
}

// Picks the line layout for a level. All layouts take the same five arguments in the same order
// (prefix, module, function, line, text), so TraceV can use one call for whichever it gets.
const char *LineFormat(u32 level)
{
    switch (level) {
        case JVQV_TRACE_ERROR:
            return "[%s] Error: <%s><%s><%u>: %s";
        case JVQV_TRACE_WARNING:
            return "[%s] Warn: <%s><%s><%u>: %s";
        case JVQV_TRACE_INFO:
            return "[%s] Info: <%s><%s><%u>: %s";
        case JVQV_TRACE_DEBUG:
            return "[%s] Debug: <%s><%s><%u>: %s";
        case JVQV_TRACE_ANY:
            return "[%s] Any: <%s><%s><%u>: %s";
        // Reached by JVQV_TRACE_OFF and by numbers above JVQV_TRACE_ANY; null tells TraceV to drop
        // the line.
        default:
            return nullptr;
    }
}

// The caller's text in buf; false when it is empty, fails or needs 256 bytes or more.
bool FormatText(char *buf, size_t size, const char *format, va_list ap)
{
    if (format == nullptr) {
        return false;
    }
    // vsnprintf returns the length the whole text needs, not what it stored. For a 256-byte buffer
    // 255 passes, while 256 means the text was cut and is refused.
    int n = vsnprintf(buf, size, format, ap);
    return n > 0 && static_cast<size_t>(n) < size;
}

// One accepted command word: the level it sets, the answer for the shell with its newline, and the
// line for the logs without one.
struct TraceWord {
    const char *word;
    u32 level;
    const char *reply;
    const char *logLine;
};

// Words are compared without regard to case but as a whole, so "dEbUg" matches and "debugs" does
// not.
const TraceWord kTraceWords[] = {
    {"ERROR", JVQV_TRACE_ERROR, "jvqv error trace on\n", "Command executed successfully: jvqv trace error"},
    {"WARNING", JVQV_TRACE_WARNING, "jvqv warning trace on\n", "Command executed successfully: jvqv trace warning"},
    {"INFO", JVQV_TRACE_INFO, "jvqv info trace on\n", "Command executed successfully: jvqv trace info"},
    {"DEBUG", JVQV_TRACE_DEBUG, "jvqv debug trace on\n", "Command executed successfully: jvqv trace debug"},
    {"ALL", JVQV_TRACE_ANY, "jvqv all trace on\n", "Command executed successfully: jvqv trace all"},
    {"OFF", JVQV_TRACE_OFF, "jvqv trace off\n", "Command executed successfully: jvqv trace off"},
};

// The library's own calls stay inside it, so that a second copy of it in the
// process keeps to its own level, slots and client.
u32 Level() { return g_level.load(std::memory_order_relaxed); }

// Stores the number unchecked. A value above JVQV_TRACE_ANY acts like it, since LineFormat still
// drops levels it does not know.
void SetLevel(u32 level) { g_level.store(level, std::memory_order_relaxed); }

// Gives 0 both for an index outside the slots and for a slot without a log, so a caller cannot
// tell the two apart.
u16 LogId(i32 index)
{
    return (index >= 0 && index < JVQV_LOG_SLOTS) ? g_logIds[index].load(std::memory_order_relaxed) : 0;
}

// One record of the private log in slot, or held while the slot has no log.
void SlotRecordV(i32 slot, u8 level, const char *file, u8 fileLength, u32 line, const char *format, va_list ap)
{
    char text[kRecordTextSize];
    // Formatted before the slot is looked at, since ap can be walked once and both the held and
    // the direct path need the finished text.
    if (format == nullptr || vsnprintf(text, sizeof(text), format, ap) < 0) {
        return;
    }
    // This first look takes no lock, so once a slot has its log, records no longer contend for
    // g_heldLock.
    u16 id = LogId(slot);
    // An index outside the slots has no entry in g_held, so it skips the holding and goes on with
    // id 0.
    if (id == 0 && slot >= 0 && slot < JVQV_LOG_SLOTS) {
        std::lock_guard<std::mutex> hold(g_heldLock);
        // Looked up again under the lock, because SetLogId may have stored the id since the first
        // look. Without this the record would be held after the slot was emptied and would not be
        // written.
        id = LogId(slot);
        if (id == 0) {
            HeldSlot &held = g_held[slot];
            if (held.records.size() < JVQV_LOG_HELD_MAX) {
                // strnlen stops at fileLength, so a name without a terminator is not read past its
                // stated length.
                held.records.push_back(HeldRecord{
                    level, file != nullptr ? std::string(file, strnlen(file, fileLength)) : std::string(), line, text});
            } else {
                held.dropped++;
            }
            return;
        }
    }
    // The lock is already released here. The text goes through "%s" because it may contain percent
    // signs of its own.
    NuviOmLogModuleLogRecord(level, id, file, fileLength, line, "%s", text);
}

void SlotRecord(i32 slot, u8 level, const char *file, u8 fileLength, u32 line, const char *format, ...)
    __attribute__((format(printf, 6, 7)));
void SlotRecord(i32 slot, u8 level, const char *file, u8 fileLength, u32 line, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    SlotRecordV(slot, level, file, fileLength, line, format, ap);
    va_end(ap);
}

// Gives slot its log id, after writing what the slot held into that log.
void SetLogId(u16 index, u16 logId)
{
    // Held until the id is stored. A task that still saw id 0 waits for the lock, then finds the
    // new id, so its record follows the held ones. The caller has checked that index is below
    // JVQV_LOG_SLOTS.
    std::lock_guard<std::mutex> hold(g_heldLock);
    HeldSlot &held = g_held[index];
    for (const HeldRecord &r : held.records) {
        NuviOmLogModuleLogRecord(r.level, logId, r.file.c_str(), static_cast<u8>(r.file.size()), r.line, "%s",
                                 r.text.c_str());
    }
    // Follows the held records, which puts the note at the point in the log where the gap lies.
    if (held.dropped != 0) {
        NuviOmLogModuleLogRecord(static_cast<u8>(JVQV_LOG_WARNING), logId, __FILE__, static_cast<u8>(strlen(__FILE__)),
                                 static_cast<u32>(__LINE__), "%u records from before the log was made are lost",
                                 held.dropped);
    }
    // Frees the records and zeroes the count, so giving the slot another id later does not write
    // them twice.
    held = HeldSlot{};
    // Must stay last: a reader that sees the id writes at once without the lock and would overtake
    // records still being written out.
    g_logIds[index].store(logId, std::memory_order_relaxed);
}

// Builds a prefix such as "    0 07-04 09:05:03.007"; the leading number is a constant 0 padded to
// five places. The buffer needs at least 25 bytes, and a smaller one gets an empty string instead
// of a cut prefix.
void TimeAndTid(char *buf, u32 len)
{
    if (buf == nullptr || len == 0) {
        return;
    }
    memset(buf, 0, len);
    int n = snprintf(buf, len, "%5u", 0u);
    // With len 5 the number would lose its last digit to the terminator, so n >= len empties the
    // buffer.
    if (n != 5 || static_cast<u32>(n) >= len) {
        buf[0] = '\0';
        return;
    }
    OsTimeEx now;
    memset(&now, 0, sizeof(now));
    OsGetTimeEx(&now);
    // The month counts from 0, hence the + 1. This part needs 19 characters and a terminator: len
    // 12 leaves 7 bytes after the number, so the check below clears everything.
    int m = snprintf(buf + n, len - static_cast<u32>(n), " %02d-%02d %02d:%02d:%02d.%03d", now.month + 1, now.day,
                     now.hour, now.minute, now.second, now.millisecond);
    if (m < 0 || static_cast<u32>(m) >= len - static_cast<u32>(n)) {
        buf[0] = '\0';
    }
}

void SshSend(u32 shellId, u32 connId, const char *text, i32 len)
{
    // A negative length would turn into a huge unsigned one (-1 becomes 4294967295). Length 0 is
    // still forwarded.
    if (len < 0 || g_sshFuns.send == nullptr) {
        return;
    }
    g_sshFuns.send(shellId, connId, text, static_cast<u32>(len));
}

void Reply(u32 shellId, u32 connId, const char *text)
{
    char buf[kReplySize];
    // Measures and bounds the answer in one step. An empty text, or one of kReplySize characters
    // or more, is not sent at all.
    int n = snprintf(buf, sizeof(buf), "%s", text);
    if (n > 0 && static_cast<size_t>(n) < sizeof(buf)) {
        SshSend(shellId, connId, buf, n);
    }
}

void SshTracePrintfV(const char *format, va_list ap)
{
    if (format == nullptr) {
        return;
    }
    char buf[kSshLineSize];
    memset(buf, 0, sizeof(buf));
    int n = vsnprintf(buf, sizeof(buf), format, ap);
    // n may exceed the buffer, as it counts the uncut text, so just its sign is tested: cut lines
    // go out, empty and failed ones do not.
    if (n > 0 && g_sshFuns.tracePrintf != nullptr) {
        g_sshFuns.tracePrintf("%s", buf);
    }
}

void SshTracePrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void SshTracePrintf(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    SshTracePrintfV(format, ap);
    va_end(ap);
}

// Shared path of the trace lines: filter by level, choose the layout, stamp the time, format the
// caller's text and hand the whole line to the ssh client. A step that fails drops the line
// silently.
void TraceV(u32 currentLevel, u32 level, const char *module, const char *function, u32 line, const char *format,
            va_list ap)
{
    // JVQV_TRACE_ANY passes even when tracing is off. Otherwise a higher number is more detailed:
    // level 3 is dropped at current level 2. Level 0 gets past this test, and LineFormat then
    // rejects it.
    if (level != JVQV_TRACE_ANY && level > currentLevel) {
        return;
    }
    const char *lineFormat = LineFormat(level);
    if (lineFormat == nullptr) {
        return;
    }
    char prefix[kPrefixSize];
    TimeAndTid(prefix, sizeof(prefix));
    char text[kTextSize];
    if (!FormatText(text, sizeof(text), format, ap)) {
        return;
    }
    // lineFormat is one of the fixed formats above
    SshTracePrintf(lineFormat, prefix, module, function, line, text);
}

void Trace(u32 level, const char *function, u32 line, const char *format, ...) __attribute__((format(printf, 4, 5)));
// For traces from within this library: takes the process-wide level, where JVQV_Trace takes the
// one its caller passes.
void Trace(u32 level, const char *function, u32 line, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    TraceV(Level(), level, "JVQV", function, line, format, ap);
    va_end(ap);
}

// One record of the private log in a slot of this library.
#define JVQV_OWN_LOG(slot, level, ...)                                                                                 \
    SlotRecord((slot), (u8)(level), __FILE__, (u8)strlen(__FILE__), (u32)__LINE__, __VA_ARGS__)

// One line to the general log and to the video log.
#define JVQV_CMD_LOG(level, text)                                                                  \
    do {                                                                                           \
        NuviOmLogGeneralLogRecord((u8)(level), NUVI_OM_LOG_TYPE_OPERATION, __FILE__,               \
                                  (u8)strlen(__FILE__), (u32)__LINE__, "%s", (text));              \
        JVQV_OWN_LOG(JVQV_LOG_SLOT_VIDEO, (level), "%s", (text));                                  \
    } while (0)

}  // namespace

extern "C" {

void JVQV_Trace(u32 currentLevel, u32 level, const char *module, const char *function, u32 line,
                const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    TraceV(currentLevel, level, module, function, line, format, ap);
    va_end(ap);
}

u32 JVQV_GetVideoTracLevel(void) { return Level(); }

void JVQV_SetVideoTracLevel(u32 level) { SetLevel(level); }

// Returns 1 just for a null argv, where the shell gets no answer either. A wrong word or word
// count is answered with the usage text and returns 0.
u32 JVQVSetTraceLevel(u32 argc, char **argv, u32 shellId, u32 connId)
{
    if (argv == nullptr) {
        JVQV_CMD_LOG(JVQV_LOG_ERROR, kCommandFailed);
        return 1;
    }
    // argv[0] is the first word after the command, not the command's name, so "debug info" arrives
    // as argc 2 and falls through to the usage text.
    if (argc == 1 && argv[0] != nullptr) {
        for (const TraceWord &w : kTraceWords) {
            if (strcasecmp(argv[0], w.word) == 0) {
                SetLevel(w.level);
                Reply(shellId, connId, w.reply);
                JVQV_CMD_LOG(JVQV_LOG_INFO, w.logLine);
                return 0;
            }
        }
    }
    Reply(shellId, connId, kUsage);
    JVQV_CMD_LOG(JVQV_LOG_ERROR, kCommandFailed);
    return 0;
}

void JVQV_GetLogTimeAndTid(char *buf, u32 len) { TimeAndTid(buf, len); }

void JVQV_GetLogTime(char *buf, u32 len)
{
    if (buf == nullptr || len == 0) {
        return;
    }
    // Cleared first, so the early return after a failed time conversion leaves an empty string.
    memset(buf, 0, len);
    struct timeval tv = {};
    (void)OsGetTimeOfDay(&tv, nullptr);
    time_t seconds = tv.tv_sec;
    struct tm local = {};
    if (OsLocalTimeS(&local, &seconds) == nullptr) {
        Trace(JVQV_TRACE_ERROR, __func__, (u32)__LINE__, "get localtime failed");
        return;
    }
    // The result has 18 characters, so len must be at least 19. Microseconds are truncated, not
    // rounded: 123999 prints as 123.
    int n = snprintf(buf, len, "%02d-%02d %02d:%02d:%02d.%03d", local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min, local.tm_sec, static_cast<int>(tv.tv_usec / 1000));
    if (n < 0 || static_cast<u32>(n) >= len) {
        buf[0] = '\0';
    }
}

// Prints to standard output whatever the trace level is. The function name and line number in the
// output are fixed and do not point at the caller.
void JVQV_Print(const char *module, const char *format, ...)
{
    char prefix[kPrefixSize];
    TimeAndTid(prefix, sizeof(prefix));
    char text[kTextSize];
    va_list ap;
    va_start(ap, format);
    bool ok = FormatText(text, sizeof(text), format, ap);
    va_end(ap);
    if (!ok) {
        return;
    }
    printf("[%s] <%s><%s><%u>: %s\n", prefix, module != nullptr ? module : "", "JVQV_Print", 424u, text);
}

void JVQV_AndroidLog(const char *, ...) {}

// Any failure code of the log client becomes 1; the code itself appears just in the printed line.
u32 JvqvLogInit(const char *clientName)
{
    u32 ret = NuviOmLogClientInit(clientName, clientName != nullptr ? static_cast<u32>(strlen(clientName)) : 0);
    if (ret != 0) {
        printf("video log init fail, ret = 0x%x\n", ret);
        return 1;
    }
    return 0;
}

// The slot changes only after the log was made. When a step fails, its old id and its held records
// stay, so a later call can still write them.
u32 NuviVideoPrivateLogInit(const char *fileName, u16 index)
{
    if (fileName == nullptr || index >= JVQV_LOG_SLOTS) {
        return 1;
    }
    NuviOmLogCreateRecord record;
    // The zeros behind a name shorter than the field end it, as the memcpy below copies no
    // terminator.
    memset(&record, 0, sizeof(record));
    record.maxRecordLength = kCreateFirstWord;
    record.fileNum = kCreateFileNum;
    record.fileSize = kCreateFileSize;
    size_t nameLen = strlen(fileName);
    if (nameLen > sizeof(record.logName)) {
        printf("private log memcpy_s fail\n");
        return 1;
    }
    memcpy(record.logName, fileName, nameLen);
    u16 logId = 0;
    u32 ret = NuviOmLogCreateLog(&record, &logId);
    if (ret != 0) {
        printf("init private log fail, ret = %u\n", ret);
        return 1;
    }
    SetLogId(index, logId);
    return 0;
}

u16 NuviVideoGetPrivateLogId(i32 index) { return LogId(index); }

void JVQV_SlotLogRecord(i32 slot, u8 level, const char *file, u8 fileLength, u32 line, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    SlotRecordV(slot, level, file, fileLength, line, format, ap);
    va_end(ap);
}

// Loads the client, or replaces the one loaded before. After a failed load the table stays all
// null and the forwarders do nothing.
void NuviVideoLogInitSshFuns(void)
{
    g_sshFuns = SshFuns{};
    void *previous = g_sshLibrary;
    g_sshLibrary = nullptr;

    // by absolute path beside this library, never the loader's search path
    std::string folder = LibraryFolder();
    void *addresses[kSshEntryCount] = {};
    const OsDLibraryTable table = {kSshEntries, kSshEntryCount, nullptr, nullptr};
    void *handle = nullptr;
    if (!folder.empty()) {
        // In the root folder a second slash is left out, giving "/" followed by the library name.
        std::string path = folder + (folder == "/" ? "" : "/") + kSshLibrary;
        handle = OsDLibraryOpenTable(path.c_str(), &table, addresses, nullptr);
    }
    if (handle == nullptr) {
        // With no folder nothing was opened, so the loader has no error text that fits and a fixed
        // one is used.
        const char *error = folder.empty() ? "library folder unknown" : OsDLibraryError();
        JVQV_OWN_LOG(JVQV_LOG_SLOT_VIDEO, JVQV_LOG_WARNING, "Loading SSH failed, %s.", error != nullptr ? error : "");
    } else {
        g_sshLibrary = handle;
        g_sshFuns.init = OsDLibraryFunction<SshInitFn>(addresses[0]);
        g_sshFuns.deinit = OsDLibraryFunction<SshDeinitFn>(addresses[1]);
        g_sshFuns.registerCmd = OsDLibraryFunction<SshRegisterCmdFn>(addresses[2]);
        g_sshFuns.send = OsDLibraryFunction<SshSendFn>(addresses[3]);
        g_sshFuns.recv = OsDLibraryFunction<SshRecvFn>(addresses[4]);
        g_sshFuns.recvPwd = OsDLibraryFunction<SshRecvFn>(addresses[5]);
        g_sshFuns.tracePrintf = OsDLibraryFunction<SshTracePrintfFn>(addresses[6]);
        g_sshFuns.traceSwitch = OsDLibraryFunction<SshTraceSwitchFn>(addresses[7]);
    }
    // Closed after the new open, so with the loader's reference counting a client opened again
    // from the same path stays loaded throughout.
    if (previous != nullptr) {
        (void)OsDLibraryClose(previous);
    }
}

u32 NuviVideoLogSshInit(const char *name, u32 flag)
{
    (void)flag;  // the client takes the name only
    // Without a client the answer is 0, the same as success, so its absence does not stop a
    // caller's start-up.
    return g_sshFuns.init != nullptr ? g_sshFuns.init(name) : 0;
}

u32 NuviVideoLogSshRegisterCmd(const void *table, const void *moduleRecord, u32 count, u32 flag)
{
    if (g_sshFuns.registerCmd != nullptr) {
        // Only the low 16 bits of flag are passed on: 0x12345 arrives as 0x2345.
        g_sshFuns.registerCmd(table, moduleRecord, count, static_cast<u16>(flag));
    }
    return 0;
}

void NuviVideoLogSshSend(u32 shellId, u32 connId, const char *text, i32 len) { SshSend(shellId, connId, text, len); }

void NuviVideoLogSshTracePrintf(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    SshTracePrintfV(format, ap);
    va_end(ap);
}

u32 NuviVideoLogSshTraceSwitch(u32 session, u32 on)
{
    if (g_sshFuns.traceSwitch != nullptr) {
        g_sshFuns.traceSwitch(session, on);
    }
    return 0;
}

void PrintNuviVideoInitTime(const char *name)
{
    if (name == nullptr) {
        return;
    }
    // Milliseconds: 75250 gives second 15, being 75 % 60, and millisecond 250.
    u64 t = OsGetSystemTime();
    Trace(JVQV_TRACE_INFO, "PrintNuviVideoInitTime", 317u, "NuviVideoInitTimeInfo m:[%10s] cur sec:[%lu] cur msec:[%lu]",
          name, static_cast<unsigned long>((t / 1000) % 60), static_cast<unsigned long>(t % 1000));
}

void NuviVideoPrintfDot(const u32 *counters, u32 count)
{
    if (counters == nullptr || count == 0) {
        JVQV_OWN_LOG(JVQV_LOG_SLOT_DOT, JVQV_LOG_ERROR, "ulSwhvtest is null!");
        return;
    }
    JVQV_OWN_LOG(JVQV_LOG_SLOT_DOT, JVQV_LOG_INFO, "print Dot begin! bufferlen[%u]", count);
    // i advances only when a full group remains, so it cannot pass count and the unsigned
    // subtraction cannot wrap. With count 12 the groups start at 0 and 5, and the last two
    // counters are not written.
    for (u32 i = 0; count - i >= kDotGroup; i += kDotGroup) {
        JVQV_OWN_LOG(JVQV_LOG_SLOT_DOT, JVQV_LOG_INFO, "t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u", i,
                     counters[i], i + 1, counters[i + 1], i + 2, counters[i + 2], i + 3, counters[i + 3], i + 4,
                     counters[i + 4]);
    }
    JVQV_OWN_LOG(JVQV_LOG_SLOT_DOT, JVQV_LOG_INFO, "print Dot end!");
}

}  // extern "C"
