/*
 * Control of the audio engine stand-in (libnuvi_audio_engine.so) for tests.
 *
 * The stand-in exports the engine's nine functions (aud_engine_bridge.h),
 * the engine's NAESetStreamReadCallback and the NaeStandin* functions below. It is never built into the library
 * folder: it lives in a folder of its own with a copy of libnuvi_audio.so
 * (see its CMakeLists.txt). Tests do not link it: the server exports the
 * same nine names, so a program linking both would bind its own calls to
 * whichever comes first. AudioEngineStandin opens the library by path with
 * dlopen (the same instance the bridge loads from the same file) and binds
 * the control functions with dlsym.
 *
 * Behaviour:
 * - every call of the nine functions is recorded as one text line, e.g.
 *   "NAEControl cmd=1003 subCmd=0 arg1=0 arg2=0 extLen=0";
 * - NAEControl answers from a table per cmd (default: value 0, result 0, no
 *   data), fills respMsgId and result, calls the completion and returns the
 *   result; while "not ready" it completes and returns 0xE000000 instead,
 *   after waiting for readiness as long as NaeStandinSetNotReadyWait says
 *   (0 by default; the engine waits about 1.1 s);
 * - each stream keeps its written packets (for inspection) and loops them
 *   back to its reads in order; NaeStandinPush queues a packet to be read,
 *   or, for a send stream while a stream-read callback is registered, hands
 *   it to that callback in the caller's thread, as the engine does;
 * - NaeStandinRaise passes one event to the subscriber on a thread of the
 *   stand-in and returns when the callback has returned;
 * - NaeStandinLog calls the registered log sink.
 */
#ifndef NUVI_AUDIO_ENGINE_STANDIN_H
#define NUVI_AUDIO_ENGINE_STANDIN_H

#include "aud_engine_bridge.h"

NUVI_EXTERN_C_BEGIN

/* NaeStandinSetNotReady: count of NAEControl calls that still answer not ready. */
#define NAE_STANDIN_NEVER_READY 0xFFFFFFFFu

/* Forgets calls, streams, answers, failures, subscriber, log sink and stream reader; ready. */
NUVI_API void NaeStandinReset(void);
/* The next count NAEControl calls answer 0xE000000 (NAE_STANDIN_NEVER_READY: all). */
NUVI_API void NaeStandinSetNotReady(u32 count);
/* How long a not-ready NAEControl waits for readiness before it refuses; a
 * NaeStandinSetNotReady(0) or a change of the wait ends the waits at once. */
NUVI_API void NaeStandinSetNotReadyWait(u32 ms);
/* Answer of NAEControl for cmd: completion (value, result, data, dataLen), returned result. */
NUVI_API void NaeStandinSetAnswer(u32 cmd, u32 value, u32 result, const void *data, u32 dataLen);
/* Answer of NAEControl for cmd when its arg1 and arg2 match (arg2
 * NAE_STANDIN_ANY_ARG: any arg2); it comes before the answer for cmd alone. */
#define NAE_STANDIN_ANY_ARG (-0x7FFFFFFF - 1)
NUVI_API void NaeStandinSetArgAnswer(u32 cmd, i32 arg1, i32 arg2, u32 value, u32 result, const void *data,
                                     u32 dataLen);
/* Result of one of "NuviAudioInit", "NAESubscribe", "NAESetLogger", "NAEDebug",
 * "NAESetStreamReadCallback" (all 0 by default; a nonzero one registers
 * nothing); "NAEStreamOpen" with a nonzero result returns null. */
NUVI_API void NaeStandinSetResult(const char *function, i32 result);

/* Recorded calls: count, and the line of call index in buf (false past the end). */
NUVI_API u32 NaeStandinCallCount(void);
NUVI_API int NaeStandinCall(u32 index, char *buf, u32 size);
/* Calls of one function so far. */
NUVI_API u32 NaeStandinCountOf(const char *function);

/* The extArgs of NAEControl call number index (0-based among NAEControl
 * calls) copied into buf; its length, or -1 past the end. */
NUVI_API i32 NaeStandinControlExt(u32 index, void *buf, u32 size);

/* Streams opened so far, in order (closed ones included). */
NUVI_API u32 NaeStandinStreamCount(void);
/* Handle, attributes and whether it is still open of stream index; false past the end. */
NUVI_API int NaeStandinStreamAt(u32 index, void **handle, NAEStreamAttr *attr, int *open);
/* Packets written to a stream so far, and packet index copied into buf (its length, -1 past the end). */
NUVI_API u32 NaeStandinWrittenCount(void *handle);
NUVI_API i32 NaeStandinWritten(void *handle, u32 index, void *buf, u32 size);
/* Packets written to all streams since the last reset; read without the stand-in's lock, for measurements. */
NUVI_API u32 NaeStandinWriteTotal(void);
/* Queues one packet for the stream's reads, or hands a send stream's to the
 * registered stream reader; 0, or -1 for an unknown or closed stream. */
NUVI_API i32 NaeStandinPush(void *handle, const void *data, u32 len);

/* Raises one event on a stand-in thread; 0, or -1 without a subscriber. */
NUVI_API i32 NaeStandinRaise(u32 type, u32 subType, u64 value, const void *data, i32 dataLen);
/* Calls the log sink; 0, or -1 without one. */
NUVI_API i32 NaeStandinLog(const char *kind, i32 level, const char *text);
/* Text that NAEDebug writes through the output callback (default "ok"). */
NUVI_API void NaeStandinSetDebugOutput(const char *text);

NUVI_EXTERN_C_END

#ifdef __cplusplus
#include <dlfcn.h>

#include <string>

namespace nuvi {
namespace testing {

#ifdef NAE_STANDIN_DIR
// The stand-in's file: in a folder of its own, beside the copy of the audio
// server's library that programs linking nuvi_audio_engine_standin_folder load.
inline std::string AudioEngineStandinPath() { return NAE_STANDIN_DIR "/" AUD_ENGINE_LIBRARY; }
#endif

// The stand-in's control functions, bound from the library at path. Once
// opened the library stays loaded for the process: its record outlives
// every engine thread, and Reset clears it for the next case.
class AudioEngineStandin {
public:
    explicit AudioEngineStandin(const std::string &path)
    {
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (handle_ == nullptr) {
            error_ = dlerror();
            return;
        }
        ok_ = Bind("NaeStandinReset", Reset) && Bind("NaeStandinSetNotReady", SetNotReady) &&
              Bind("NaeStandinSetNotReadyWait", SetNotReadyWait) &&
              Bind("NaeStandinSetAnswer", SetAnswer) && Bind("NaeStandinSetResult", SetResult) &&
              Bind("NaeStandinCallCount", CallCount) && Bind("NaeStandinCall", Call) &&
              Bind("NaeStandinCountOf", CountOf) && Bind("NaeStandinControlExt", ControlExt) &&
              Bind("NaeStandinStreamCount", StreamCount) && Bind("NaeStandinStreamAt", StreamAt) &&
              Bind("NaeStandinWrittenCount", WrittenCount) && Bind("NaeStandinWritten", Written) &&
              Bind("NaeStandinPush", Push) && Bind("NaeStandinRaise", Raise) && Bind("NaeStandinLog", Log) &&
              Bind("NaeStandinSetDebugOutput", SetDebugOutput) && Bind("NaeStandinSetArgAnswer", SetArgAnswer);
    }
    ~AudioEngineStandin()
    {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    AudioEngineStandin(const AudioEngineStandin &) = delete;
    AudioEngineStandin &operator=(const AudioEngineStandin &) = delete;

    bool ok() const { return ok_; }
    const std::string &error() const { return error_; }

    // Recorded call lines, in order.
    std::string Line(u32 index) const
    {
        char buf[512];
        return Call(index, buf, sizeof(buf)) != 0 ? std::string(buf) : std::string();
    }

    decltype(&NaeStandinReset) Reset = nullptr;
    decltype(&NaeStandinSetNotReady) SetNotReady = nullptr;
    decltype(&NaeStandinSetNotReadyWait) SetNotReadyWait = nullptr;
    decltype(&NaeStandinSetAnswer) SetAnswer = nullptr;
    decltype(&NaeStandinSetResult) SetResult = nullptr;
    decltype(&NaeStandinCallCount) CallCount = nullptr;
    decltype(&NaeStandinCall) Call = nullptr;
    decltype(&NaeStandinCountOf) CountOf = nullptr;
    decltype(&NaeStandinControlExt) ControlExt = nullptr;
    decltype(&NaeStandinStreamCount) StreamCount = nullptr;
    decltype(&NaeStandinStreamAt) StreamAt = nullptr;
    decltype(&NaeStandinWrittenCount) WrittenCount = nullptr;
    decltype(&NaeStandinWritten) Written = nullptr;
    decltype(&NaeStandinPush) Push = nullptr;
    decltype(&NaeStandinRaise) Raise = nullptr;
    decltype(&NaeStandinLog) Log = nullptr;
    decltype(&NaeStandinSetDebugOutput) SetDebugOutput = nullptr;
    decltype(&NaeStandinSetArgAnswer) SetArgAnswer = nullptr;

private:
    template <typename F>
    bool Bind(const char *name, F &fn)
    {
        fn = reinterpret_cast<F>(dlsym(handle_, name));
        if (fn == nullptr) {
            error_ = std::string("missing ") + name;
        }
        return fn != nullptr;
    }

    void *handle_ = nullptr;
    bool ok_ = false;
    std::string error_;
};

}  // namespace testing
}  // namespace nuvi
#endif

#endif /* NUVI_AUDIO_ENGINE_STANDIN_H */
