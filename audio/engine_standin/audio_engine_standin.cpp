// Stand-in of the audio engine library: records every call, answers control
// requests from a table, loops stream packets back and raises events on demand.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

// The engine's entries under the engine's names (aud_server_symbol.h).
#define AUD_ENGINE_STANDIN
#include "nuvi_audio_engine_standin.h"

namespace {

using Packet = std::vector<unsigned char>;

// Packets kept per stream and direction; beyond it the oldest go.
constexpr size_t kMaxPackets = 65536;

// One opened stream, whose address is the handle callers get. A write stores its packet in both
// queues: reads consume readable, while written stays for inspection. Closing only clears open and
// readable, so the record and its written packets remain until a reset.
struct Stream {
    NAEStreamAttr attr;
    bool open;
    std::deque<Packet> readable;
    std::deque<Packet> written;
};

// What one NAEControl call hands to its completion. The all-zero default with empty data is also
// what a command without a table entry gets.
struct Answer {
    u32 value;
    u32 result;
    Packet data;
};

// Everything the engine entries and the control functions share, guarded by mutex. The three
// callback and context pairs are set together under the lock and copied out together before a
// call, so a callback never runs with another one's context.
struct State {
    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<Packet> controlExt;
    // Keyed by cmd alone; consulted only after argAnswers has no match.
    std::map<u32, Answer> answers;
    std::map<std::tuple<u32, i32, i32>, Answer> argAnswers;  // (cmd, arg1, arg2 or NAE_STANDIN_ANY_ARG)
    // Keyed by function name; a name without an entry means 0.
    std::map<std::string, i32> results;
    // Counts down by one with each refused NAEControl, except at NAE_STANDIN_NEVER_READY, which
    // stays as it is.
    u32 notReady = 0;
    u32 notReadyWaitMs = 0;
    std::condition_variable readyChanged;  // notReady went to 0, or the wait was cut short
    std::vector<std::unique_ptr<Stream>> streams;
    NAEEventFn subscriber = nullptr;
    void *subscriberContext = nullptr;
    NAELogFn logger = nullptr;
    void *loggerContext = nullptr;
    NAEStreamReadFn reader = nullptr;
    void *readerContext = nullptr;
    std::string debugOutput = "ok";
};

// Creates the state on first use, which the language makes thread-safe for a local static. It is
// never deleted, so no destructor runs at process exit while a thread may still hold the mutex.
State &S()
{
    static State *state = new State;  // outlives every engine thread
    return *state;
}

// Declared apart from its definition because GCC takes the attribute in this place only on a
// declaration; with it the compiler checks the arguments against the format.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...)
{
    // Longer text is cut at 511 characters, since vsnprintf always ends the buffer with a zero.
    char buf[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof(buf), format, ap);
    va_end(ap);
    return buf;
}

// Takes the mutex itself. std::mutex is not recursive, so a caller must not hold it; NAEControl,
// which already does, appends to calls directly.
void Record(const std::string &line)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().calls.push_back(line);
}

// Takes the mutex itself too, so the entries call it before they open their own locked block.
i32 ResultOf(const char *function)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    auto it = S().results.find(function);
    return it == S().results.end() ? 0 : it->second;
}

// Caller holds the mutex.
Stream *Find(void *handle)
{
    // Compares addresses only and never dereferences the handle, so an unknown pointer simply
    // gives null. Closed streams are found as well; callers that need an open one check that
    // themselves.
    for (auto &s : S().streams) {
        if (s.get() == handle) {
            return s.get();
        }
    }
    return nullptr;
}

// Works on a deque inside the shared state, so the caller holds the mutex. Null data with len 0
// gives an empty packet.
void Keep(std::deque<Packet> &packets, const void *data, u32 len)
{
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    packets.emplace_back(bytes, bytes + len);
    // Adding comes first, then one packet goes: the 65537th pushes out the first, and index 0 then
    // names the second packet ever kept.
    if (packets.size() > kMaxPackets) {
        packets.pop_front();
    }
}

// Copies as much as fits but returns the full length, so a caller can see that the copy was cut: 7
// bytes into a buffer of 4 copies 4 and returns 7. A null buf just asks for the length.
i32 CopyOut(const Packet &packet, void *buf, u32 size)
{
    if (buf != nullptr && !packet.empty()) {
        memcpy(buf, packet.data(), packet.size() < size ? packet.size() : size);
    }
    return static_cast<i32>(packet.size());
}

// Kept outside State so that it can be read without the mutex. It counts accepted writes of all
// streams and does not shrink when Keep drops old packets.
std::atomic<u32> g_writeTotal{0};

}  // namespace

NUVI_EXTERN_C_BEGIN

NUVI_API i32 NuviAudioInit(void)
{
    Record("NuviAudioInit");
    return ResultOf("NuviAudioInit");
}

NUVI_API void *NAEStreamOpen(const NAEStreamAttr *attr)
{
    // Recorded before the checks, so refused opens show up among the calls too.
    Record(attr == nullptr ? std::string("NAEStreamOpen null")
                           : Format("NAEStreamOpen type=%u direction=%u track=%u protocol=%u slot=%u", attr->type,
                                    attr->direction, attr->track, attr->protocol, attr->streamIndex));
    if (attr == nullptr || ResultOf("NAEStreamOpen") != 0) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(S().mutex);
    // The vector holds pointers, so a stream keeps its address, and with it its handle, when the
    // vector grows.
    S().streams.emplace_back(new Stream{*attr, true, {}, {}});
    return S().streams.back().get();
}

// Returns null whether or not the handle is known. The stream stays in the list, so indexes of
// later streams do not move and its written packets can still be fetched.
NUVI_API void *NAEStreamClose(void *stream)
{
    Record(Format("NAEStreamClose %s", stream == nullptr ? "null" : "stream"));
    std::lock_guard<std::mutex> lock(S().mutex);
    Stream *s = Find(stream);
    if (s != nullptr) {
        s->open = false;
        s->readable.clear();
    }
    return nullptr;
}

// Writes and reads are not recorded as lines: a running channel makes
// thousands; the written packets are kept per stream instead.
NUVI_API i32 NAEStreamWrite(void *stream, const void *data, u32 len)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    Stream *s = Find(stream);
    // Null data is accepted only with len 0.
    if (s == nullptr || !s->open || (data == nullptr && len != 0)) {
        return -1;
    }
    // Two copies, because reading takes packets out of readable while written must keep them.
    Keep(s->written, data, len);
    Keep(s->readable, data, len);
    g_writeTotal.fetch_add(1);
    return static_cast<i32>(len);
}

// Returns one whole packet per call, never a part or two joined: its length, 0 when nothing is
// queued, -1 for a closed or unknown stream, a null buf or a packet larger than size.
NUVI_API i32 NAEStreamRead(void *stream, void *buf, u32 size)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    Stream *s = Find(stream);
    if (s == nullptr || !s->open || buf == nullptr) {
        return -1;
    }
    if (s->readable.empty()) {
        return 0;
    }
    if (s->readable.front().size() > size) {
        return -1;  // kept for a larger buffer
    }
    i32 n = CopyOut(s->readable.front(), buf, size);
    s->readable.pop_front();
    return n;
}

// A configured nonzero result leaves the earlier subscriber in place. With result 0 a null
// callback removes it, and NaeStandinRaise then returns -1.
NUVI_API i32 NAESubscribe(NAEEventFn callback, void *context)
{
    Record(Format("NAESubscribe %s", callback == nullptr ? "null" : "callback"));
    i32 result = ResultOf("NAESubscribe");
    if (result == 0) {
        std::lock_guard<std::mutex> lock(S().mutex);
        S().subscriber = callback;
        S().subscriberContext = context;
    }
    return result;
}

// The pair set here is what NaeStandinPush calls for send streams; with no reader it queues the
// packet instead.
NUVI_API i32 NAESetStreamReadCallback(NAEStreamReadFn callback, void *context)
{
    Record(Format("NAESetStreamReadCallback %s", callback == nullptr ? "null" : "callback"));
    i32 result = ResultOf("NAESetStreamReadCallback");
    if (result == 0) {
        std::lock_guard<std::mutex> lock(S().mutex);
        S().reader = callback;
        S().readerContext = context;
    }
    return result;
}

NUVI_API i32 NAESetLogger(NAELogFn callback, void *context)
{
    Record(Format("NAESetLogger %s", callback == nullptr ? "null" : "callback"));
    i32 result = ResultOf("NAESetLogger");
    if (result == 0) {
        std::lock_guard<std::mutex> lock(S().mutex);
        S().logger = callback;
        S().loggerContext = context;
    }
    return result;
}

// Records the request, waits or refuses while not ready, otherwise picks an answer, then fills
// info and runs the completion. A refusal goes through the completion as well, with value 0 and no
// data.
NUVI_API u32 NAEControl(NAEControlInfo *info)
{
    if (info == nullptr) {
        Record("NAEControl null");
        return static_cast<u32>(-1);
    }
    Answer answer{0, 0, {}};
    {
        // A unique_lock, because the wait below has to release the mutex; otherwise no control
        // function could make the engine ready.
        std::unique_lock<std::mutex> lock(S().mutex);
        // The line and its extArgs are appended under one hold of the lock, so concurrent requests
        // have the same order in both lists. This comes before the wait, so a held request is
        // already visible in the record.
        S().calls.push_back(Format("NAEControl cmd=%u subCmd=%u arg1=%d arg2=%d extLen=%d", info->cmd,
                                   info->subCmd, info->arg1, info->arg2, info->extLen));
        const unsigned char *ext = static_cast<const unsigned char *>(info->extArgs);
        // A request without extArgs still adds an empty packet, which keeps the later indexes in
        // step.
        S().controlExt.emplace_back(
            ext != nullptr && info->extLen > 0 ? Packet(ext, ext + info->extLen) : Packet());
        // as the engine does, wait a while for readiness before refusing
        if (S().notReady > 0 && S().notReadyWaitMs > 0) {
            // The wait time as it was when this request began; the predicate compares against it
            // to notice a change.
            const u32 waitMs = S().notReadyWaitMs;
            S().readyChanged.wait_for(lock, std::chrono::milliseconds(waitMs),
                                      [waitMs] { return S().notReady == 0 || S().notReadyWaitMs != waitMs; });
        }
        if (S().notReady > 0) {
            // With a count of 2, two calls are refused (2 to 1, 1 to 0) and the third gets an
            // answer.
            if (S().notReady != NAE_STANDIN_NEVER_READY) {
                S().notReady--;
            }
            answer.result = NAE_ERR_NOT_READY;
        } else {
            // The most specific entry wins: for cmd 1501, arg1 7, arg2 -2, the entry (1501, 7, -2)
            // comes before (1501, 7, any), and that before the one for 1501 alone.
            auto exact = S().argAnswers.find(std::make_tuple(info->cmd, info->arg1, info->arg2));
            auto any = S().argAnswers.find(std::make_tuple(info->cmd, info->arg1, NAE_STANDIN_ANY_ARG));
            auto it = S().answers.find(info->cmd);
            if (exact != S().argAnswers.end()) {
                answer = exact->second;
            } else if (any != S().argAnswers.end()) {
                answer = any->second;
            } else if (it != S().answers.end()) {
                answer = it->second;
            }
        }
    }
    // Filled before the completion runs, so it can already read both from info.
    info->respMsgId = info->cmd;
    info->result = answer.result;
    if (info->done != nullptr) {
        info->done(info->context, answer.value, answer.result, answer.data.empty() ? nullptr : answer.data.data(),
                   static_cast<i32>(answer.data.size()));
    }
    return answer.result;
}

NUVI_API i32 NAEDebug(NAEDebugInfo *info)
{
    if (info == nullptr) {
        Record("NAEDebug null");
        return -1;
    }
    std::string line = Format("NAEDebug module=%u cmd=%s argc=%u", info->moduleType,
                              info->cmdName != nullptr ? info->cmdName : "", info->argc);
    // A null argument still adds its space, so positions in the recorded line stay countable.
    for (u32 i = 0; i < info->argc && info->argv != nullptr; i++) {
        line += " ";
        line += info->argv[i] != nullptr ? info->argv[i] : "";
    }
    Record(line);
    std::string output;
    {
        // Copied under the lock so that the output callback runs outside it.
        std::lock_guard<std::mutex> lock(S().mutex);
        output = S().debugOutput;
    }
    if (info->output != nullptr) {
        info->output(output.c_str(), 0, info->context);
    }
    // The configured result does not hold back the output, which has been passed on by now.
    return ResultOf("NAEDebug");
}

// ---- control ----

NUVI_API void NaeStandinReset(void)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    g_writeTotal = 0;
    S().calls.clear();
    S().controlExt.clear();
    S().answers.clear();
    S().argAnswers.clear();
    S().results.clear();
    S().notReady = 0;
    S().notReadyWaitMs = 0;
    // Wakes requests held in NAEControl; they find notReady at 0 and an empty table, and complete
    // with result 0.
    S().readyChanged.notify_all();
    // Destroys the streams, so handles from before the reset must not be used any more.
    S().streams.clear();
    S().subscriber = nullptr;
    S().subscriberContext = nullptr;
    S().logger = nullptr;
    S().loggerContext = nullptr;
    S().reader = nullptr;
    S().readerContext = nullptr;
    S().debugOutput = "ok";
}

NUVI_API void NaeStandinSetNotReady(u32 count)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().notReady = count;
    // Wakes the waiters to look again; with a nonzero count and an unchanged wait time they go
    // back to sleep.
    S().readyChanged.notify_all();
}

NUVI_API void NaeStandinSetNotReadyWait(u32 ms)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().notReadyWaitMs = ms;
    // Only a different value releases a held request: one that began with 50 ms sleeps on when 50
    // is set again.
    S().readyChanged.notify_all();
}

NUVI_API void NaeStandinSetAnswer(u32 cmd, u32 value, u32 result, const void *data, u32 dataLen)
{
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    std::lock_guard<std::mutex> lock(S().mutex);
    // Replaces an earlier answer for the same cmd. Null data means no data, whatever dataLen says.
    S().answers[cmd] = Answer{value, result, bytes != nullptr ? Packet(bytes, bytes + dataLen) : Packet()};
}

NUVI_API void NaeStandinSetArgAnswer(u32 cmd, i32 arg1, i32 arg2, u32 value, u32 result, const void *data,
                                     u32 dataLen)
{
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    std::lock_guard<std::mutex> lock(S().mutex);
    // NAE_STANDIN_ANY_ARG is stored as an ordinary key value and looked up only in the place of
    // arg2; arg1 must always match exactly.
    S().argAnswers[std::make_tuple(cmd, arg1, arg2)] =
        Answer{value, result, bytes != nullptr ? Packet(bytes, bytes + dataLen) : Packet()};
}

NUVI_API void NaeStandinSetResult(const char *function, i32 result)
{
    if (function == nullptr) {
        return;
    }
    // The name must be spelled as the entry passes it to ResultOf; other names are stored without
    // effect.
    std::lock_guard<std::mutex> lock(S().mutex);
    S().results[function] = result;
}

NUVI_API u32 NaeStandinCallCount(void)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return static_cast<u32>(S().calls.size());
}

NUVI_API int NaeStandinCall(u32 index, char *buf, u32 size)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    if (index >= S().calls.size() || buf == nullptr || size == 0) {
        return 0;
    }
    // A line longer than size - 1 is cut and still ends with a zero; the return value is 1 in that
    // case too.
    snprintf(buf, size, "%s", S().calls[index].c_str());
    return 1;
}

NUVI_API u32 NaeStandinCountOf(const char *function)
{
    if (function == nullptr) {
        return 0;
    }
    std::string name(function);
    std::lock_guard<std::mutex> lock(S().mutex);
    u32 n = 0;
    for (const std::string &line : S().calls) {
        // The name must be the whole first word: "NAEStream" does not count "NAEStreamOpen
        // type=1", while a bare "NuviAudioInit" matches by equal size. Once compare gives 0 and
        // the sizes differ, the line is longer than the name, so the index is in range.
        if (line.compare(0, name.size(), name) == 0 && (line.size() == name.size() || line[name.size()] == ' ')) {
            n++;
        }
    }
    return n;
}

NUVI_API i32 NaeStandinControlExt(u32 index, void *buf, u32 size)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    if (index >= S().controlExt.size()) {
        return -1;
    }
    return CopyOut(S().controlExt[index], buf, size);
}

NUVI_API u32 NaeStandinStreamCount(void)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return static_cast<u32>(S().streams.size());
}

NUVI_API int NaeStandinStreamAt(u32 index, void **handle, NAEStreamAttr *attr, int *open)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    if (index >= S().streams.size()) {
        return 0;
    }
    Stream *s = S().streams[index].get();
    // Each output is optional; null skips it.
    if (handle != nullptr) {
        *handle = s;
    }
    if (attr != nullptr) {
        *attr = s->attr;
    }
    if (open != nullptr) {
        *open = s->open ? 1 : 0;
    }
    return 1;
}

NUVI_API u32 NaeStandinWrittenCount(void *handle)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    Stream *s = Find(handle);
    // Stops growing at kMaxPackets, unlike NaeStandinWriteTotal.
    return s == nullptr ? 0 : static_cast<u32>(s->written.size());
}

NUVI_API u32 NaeStandinWriteTotal(void)
{
    return g_writeTotal.load();
}

NUVI_API i32 NaeStandinWritten(void *handle, u32 index, void *buf, u32 size)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    Stream *s = Find(handle);
    if (s == nullptr || index >= s->written.size()) {
        return -1;
    }
    return CopyOut(s->written[index], buf, size);
}

// Feeds a packet in as if it came from the far end, so it appears neither in written nor in the
// write total.
NUVI_API i32 NaeStandinPush(void *handle, const void *data, u32 len)
{
    NAEStreamReadFn reader = nullptr;
    void *context = nullptr;
    NAEStreamAttr attr{};
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        Stream *s = Find(handle);
        if (s == nullptr || !s->open || (data == nullptr && len != 0)) {
            return -1;
        }
        // Only a send stream with a registered reader goes on to the callback; any other packet
        // waits in readable for NAEStreamRead.
        if (S().reader == nullptr || s->attr.direction != NAE_STREAM_SEND) {
            Keep(s->readable, data, len);
            return 0;
        }
        // Copied so that nothing of the shared state is touched after the lock is released.
        reader = S().reader;
        context = S().readerContext;
        attr = s->attr;
    }
    // As the engine does for a send stream: handed to the reader at once, outside the lock.
    (void)reader(context, attr.type, attr.streamIndex, data, len);
    return 0;
}

// Blocks until the subscriber has returned, so the caller must not hold a lock the subscriber
// needs.
NUVI_API i32 NaeStandinRaise(u32 type, u32 subType, u64 value, const void *data, i32 dataLen)
{
    NAEEventFn callback;
    void *context;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        callback = S().subscriber;
        context = S().subscriberContext;
    }
    if (callback == nullptr) {
        return -1;
    }
    // the event's data lives only during the call, as the engine's does
    Packet copy;
    if (data != nullptr && dataLen > 0) {
        const unsigned char *bytes = static_cast<const unsigned char *>(data);
        copy.assign(bytes, bytes + dataLen);
    }
    // Capturing by reference works because the join below ends the thread before these locals go
    // away.
    std::thread engine([&] {
        NAEEvent event{type, subType, value, copy.empty() ? nullptr : copy.data(), copy.empty() ? 0 : dataLen};
        callback(&event, context);
        if (!copy.empty()) {
            // Overwritten once the callback is back, so a subscriber that needs the bytes later
            // has to copy them during the call.
            memset(copy.data(), 0xEE, copy.size());
        }
    });
    engine.join();
    return 0;
}

NUVI_API i32 NaeStandinLog(const char *kind, i32 level, const char *text)
{
    NAELogFn callback;
    void *context;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        callback = S().logger;
        context = S().loggerContext;
    }
    if (callback == nullptr) {
        return -1;
    }
    callback(kind, level, text, context);
    return 0;
}

NUVI_API void NaeStandinSetDebugOutput(const char *text)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    // Null is stored as empty text; NAEDebug still calls its output callback with it.
    S().debugOutput = text != nullptr ? text : "";
}

NUVI_EXTERN_C_END
