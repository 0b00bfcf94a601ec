// The 3A library binding: one process-wide library handle and one function
// pointer per forwarder, each set once by its first caller (function-local
// statics). Nothing is retried and nothing is logged.
#include "apa_lib.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "aud_lib_folder.h"
#include "os_dlibrary.h"
#include "os_file.h"

namespace {

// Runs a single time for the process, from the static in ApaLibLoadSymbol, and its result is kept
// even when it is null. The library folder must therefore be resolvable before the first forwarder
// is called; a call made too early leaves every forwarder on its fixed result until the process
// ends.
void *OpenLibrary()
{
    char folder[PATH_MAX] = {0};
    char path[PATH_MAX] = {0};
    // Any non-zero return counts as failure, and no other folder is tried.
    if (AudCtrlGetLibraryFolder(folder, sizeof(folder)) != 0) {
        return nullptr;
    }
    // A folder of "/" is replaced by an empty string so that the separator is not doubled: "/"
    // gives "/libnuvi_audiocore_APA_D.so", while "/opt/lib" gives
    // "/opt/lib/libnuvi_audiocore_APA_D.so".
    const int n = snprintf(path, sizeof(path), "%s/%s", strcmp(folder, "/") == 0 ? "" : folder, APA_LIB_FILE_NAME);
    // snprintf returns the length the whole path needs, without the terminator, so a value equal
    // to the buffer size already means that the last character was cut. A shortened path could
    // name a different file, which is why it is dropped rather than opened.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) {
        return nullptr;
    }
    // The handle is not closed anywhere in this unit, because the function pointers kept by the
    // forwarders point into the library and must stay valid as long as the process can call them.
    return OsDLibraryOpen(path);
}

// F has to be the exact pointer type of the library's function. The symbol carries no type
// information, so a wrong F compiles and binds without complaint and only goes wrong when the call
// is made. A missing symbol gives a null F, which the forwarders test before calling.
template <typename F> F Bind(const char *name)
{
    // The first Bind of the process also opens the library, since the handle is created inside
    // this call.
    void *address = ApaLibLoadSymbol(name);
    return address != nullptr ? OsDLibraryFunction<F>(address) : nullptr;
}

}  // namespace

// The handle is a function-local static, so when several threads arrive first together, one of
// them opens the library and the others wait for its result. Unlike the forwarders, this function
// remembers no symbol: each call looks the name up again.
extern "C" void *ApaLibLoadSymbol(const char *name)
{
    static void *const handle = OpenLibrary();
    // The static above is initialised before this test, so even a call with a null name opens the
    // library.
    if (handle == nullptr || name == nullptr) {
        return nullptr;
    }
    return OsDLibrarySym(handle, name);
}

// Defines one forwarder with a result. The name serves both as the C function and, through #name,
// as the symbol looked up, so renaming an entry also changes what is searched for in the library.
// params and args are lists in their own parentheses, and args must repeat the parameter names in
// the same order. HpCreate, for example, becomes a function taking (u32 mode) that binds
// "HpCreate" once and then returns fn(mode), or nullptr when fn is null.
#define APA_FORWARD(ret, name, absent, params, args)                                                                   \
    extern "C" ret name params                                                                                         \
    {                                                                                                                  \
        using Fn = ret(*) params;                                                                                      \
        static const Fn fn = Bind<Fn>(#name);                                                                          \
        if (fn != nullptr) {                                                                                           \
            return fn args;                                                                                            \
        }                                                                                                              \
        return absent;                                                                                                 \
    }
// The same for functions without a result, which have no value to fall back to. When the symbol is
// absent the call does nothing and buffers keep their contents: FsShifProcess leaves the samples
// unshifted and ThreeBandAnalysis does not write out. A caller that reads such a buffer afterwards
// must have filled it beforehand.
#define APA_FORWARD_VOID(name, params, args)                                                                           \
    extern "C" void name params                                                                                        \
    {                                                                                                                  \
        using Fn = void(*) params;                                                                                     \
        static const Fn fn = Bind<Fn>(#name);                                                                          \
        if (fn != nullptr) {                                                                                           \
            fn args;                                                                                                   \
        }                                                                                                              \
    }

// One entry per function declared in apa_lib.h, and APA_LIB_FORWARDERS has to follow when entries
// are added or removed. The compiler checks each entry against its header declaration, but nothing
// checks either against the library itself. The third argument is the result without the symbol;
// in that case output parameters are not written either, so DetectFsProcess returns 10000.0 and
// leaves confidence as it was.
APA_FORWARD(void *, HpCreate, nullptr, (u32 mode), (mode))
APA_FORWARD_VOID(HpDel, (void *handle), (handle))
APA_FORWARD_VOID(ApaComDebugLogInt16, (const void *data, u32 count, const char *tag, u32 flag),
                 (data, count, tag, flag))
APA_FORWARD_VOID(ApaComDebugLogFloat, (const void *data, u32 count, const char *tag, u32 flag),
                 (data, count, tag, flag))
APA_FORWARD_VOID(ApaComDebugLogClose, (void), ())
APA_FORWARD_VOID(ApaComDebugLogOpen, (const void *path), (path))
APA_FORWARD_VOID(ApaComDebugLogFreq, (const void *data, const void *tag, u32 count), (data, tag, count))
APA_FORWARD_VOID(ApaComDebugLogFreqFloat, (const void *data, const void *tag, u32 count), (data, tag, count))
APA_FORWARD_VOID(ApaComDebugLogFreq32ms, (const void *data, const void *tag, u32 count), (data, tag, count))
APA_FORWARD(u8, ApaComDebugLogValid, 0, (void), ())
APA_FORWARD(u32, HpProc, 1, (void *handle, void *in, void *out, u32 length), (handle, in, out, length))
APA_FORWARD(u32, HpControl, 1, (void *handle, u32 command, void *record), (handle, command, record))
APA_FORWARD_VOID(ApaRegXpuCallBack, (ApaXpuFn callback), (callback))
APA_FORWARD(u32, ApaGetVersion, 1, (void *version), (version))
APA_FORWARD(u32, ApaComInitEx, 1, (void *a, void *b, void *c, void *d), (a, b, c, d))
APA_FORWARD(u32, ApaComInit, 1,
            (ApaLogFn log, ApaMallocFn alloc, ApaFreeFn release, ApaModelInitFn modelInit, const ApaComInitInfo *info),
            (log, alloc, release, modelInit, info))
APA_FORWARD(u32, ApaComDeInit, 1, (void), ())
APA_FORWARD(void *, ApaPreCreate, nullptr, (u32 micNum, u32 refNum, ApaOutputFn output), (micNum, refNum, output))
APA_FORWARD(u32, ApaPreDel, 1, (void *handle), (handle))
APA_FORWARD(u32, ApaPreControl, 1, (void *handle, u32 command, void *record), (handle, command, record))
APA_FORWARD(u32, ApaPreProcess, 1, (void *handle, const float *frame, u32 count, i16 *out), (handle, frame, count, out))
APA_FORWARD_VOID(ApaStatusReset, (ApaStatusInfo * status), (status))
APA_FORWARD(void *, ApaFwCreate, nullptr, (void), ())
APA_FORWARD_VOID(ApaFwDel, (void *handle), (handle))
APA_FORWARD(u32, ApaFwProcess, 1, (void *handle, void *in, u32 count, void *out, void *extra),
            (handle, in, count, out, extra))
APA_FORWARD(u32, ApaFwSetDeltaTs, 1, (void *handle, u32 delta), (handle, delta))
APA_FORWARD(void *, FsShifCreate, nullptr, (void), ())
APA_FORWARD_VOID(FsShifDel, (void *handle), (handle))
APA_FORWARD_VOID(FsShifProcess, (void *handle, float *samples, float value), (handle, samples, value))
APA_FORWARD(void *, FsCreate, nullptr, (u32 a, u32 b), (a, b))
APA_FORWARD_VOID(FsDel, (void *handle), (handle))
APA_FORWARD(u32, FsProcess, 1, (void *handle, void *in, void *out), (handle, in, out))
APA_FORWARD(void *, AuxCreate, nullptr, (u32 a, u32 b), (a, b))
APA_FORWARD(u32, AuxDel, 1, (void *handle), (handle))
APA_FORWARD(u32, AuxControl, 1, (void *handle, u32 command, void *record), (handle, command, record))
APA_FORWARD(u32, AuxProcess, 1, (void *handle, void *in, u32 count, void *out, void *extra),
            (handle, in, count, out, extra))
APA_FORWARD(void *, CreateDetectFs, nullptr, (void), ())
APA_FORWARD(float, DetectFsProcess, APA_DETECT_FS_NONE, (void *handle, const float *samples, float *confidence),
            (handle, samples, confidence))
APA_FORWARD_VOID(DelDetectFs, (void *handle), (handle))
APA_FORWARD_VOID(DetectFsControl, (void *handle, u32 command, void *record), (handle, command, record))
APA_FORWARD(void *, McseCreate, nullptr,
            (const void *mode, const void *drbMode, const void *resModel, u32 inLen, u32 outLen),
            (mode, drbMode, resModel, inLen, outLen))
APA_FORWARD(void *, McseHandleCreate, nullptr, (void), ())
APA_FORWARD_VOID(McseDel, (void *handle), (handle))
APA_FORWARD(u32, McseControl, 1, (void *handle, u32 command, void *record), (handle, command, record))
APA_FORWARD(u32, McseProcess, 1, (void *handle, void *data, u32 length), (handle, data, length))
APA_FORWARD(u32, McsePostProc, 1, (void *handle, void *data, u32 length), (handle, data, length))
APA_FORWARD(void *, BFCreate, nullptr, (u32 a, u32 b, u8 c), (a, b, c))
APA_FORWARD_VOID(BFDel, (void *handle), (handle))
APA_FORWARD(u32, BFProcess, 1, (void *handle, void *data, u32 length), (handle, data, length))
APA_FORWARD_VOID(ApaFloatMulA, (float *out, const float *in, u32 count, float factor), (out, in, count, factor))
APA_FORWARD_VOID(ThreeBandAnalysis, (const float *in, float *out, void *state, u32 count), (in, out, state, count))
