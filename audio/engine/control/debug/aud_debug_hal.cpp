// The input and output HAL commands: each forwards to the debug function of
// the same purpose in the HAL library, looked up by name on every call.
#include "aud_debug_cmds.h"
#include "aud_debug_util.h"
#include "aud_dyn_library.h"
#include "os_file.h"

namespace {

// The symbol lookup yields an untyped address, and the cast to this type checks nothing. A HAL
// function reached from here must therefore take exactly these four parameters and return a u32.
typedef u32 (*HalDbgFn)(u32 argc, char **argv, u32 wordA, u32 wordB);

// Gives AUD_DBG_FAIL when the load info cannot be read, when that side's library has no handle, or
// when the name is not found. Otherwise the target's own result comes back unchanged, so a target
// that itself returns AUD_DBG_FAIL looks the same as a failed lookup.
u32 HalCall(bool input, const char *name, u32 argc, char **argv, u32 wordA, u32 wordB)
{
    // Both handles start null, so a side that the call leaves unfilled is caught by the null test
    // below.
    AudAdaptLoadInfo libs = {nullptr, nullptr};
    if (AudDynLibraryGetAdaptLoadInfo(&libs) != 0) {
        return AUD_DBG_FAIL;
    }
    void *handle = input ? libs.aiLibHandle : libs.aoLibHandle;
    if (handle == nullptr) {
        return AUD_DBG_FAIL;
    }
    auto fn = reinterpret_cast<HalDbgFn>(OsDLibrarySym(handle, name));
    if (fn == nullptr) {
        return AUD_DBG_FAIL;
    }
    return fn(argc, argv, wordA, wordB);
}

}  // namespace

extern "C" {

u32 AudshaiDbgCall(const char *name, u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return HalCall(true, name, argc, argv, wordA, wordB);
}

u32 AudshaoDbgCall(const char *name, u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return HalCall(false, name, argc, argv, wordA, wordB);
}

// The # operator turns the target into a string, so no HAL symbol has to be linked.
// AudshaiDbgGetVersion, for example, looks up "AudhaiDbgGetVersion", without the "s". The call
// argument picks the library, so it must match the target's side.
#define AUD_HAL_FORWARD(handler, call, target)                                                                         \
    i32 handler(u32 argc, char **argv, u32 wordA, u32 wordB)                                                           \
    {                                                                                                                  \
        return static_cast<i32>(call(#target, argc, argv, wordA, wordB));                                              \
    }
AUD_HAL_FORWARD(AudshaiDbgGetVersion, AudshaiDbgCall, AudhaiDbgGetVersion)
AUD_HAL_FORWARD(AudshaiDbgGetHalAIInfo, AudshaiDbgCall, AudhaiDbgGetHalAIInfo)
AUD_HAL_FORWARD(AudshaiDbgGetIISInfo, AudshaiDbgCall, AudhaiDbgGetIISInfo)
AUD_HAL_FORWARD(AudshaiDbgGetPcmDevInfo, AudshaiDbgCall, AudhaiDbgGetPcmDevInfo)
AUD_HAL_FORWARD(AudshaiDbgGetPcmCallTime, AudshaiDbgCall, AudhaiDbgGetPcmCallTime)
AUD_HAL_FORWARD(AudshaiDbgShowSlotData, AudshaiDbgCall, AudhaiDbgShowSlotData)
AUD_HAL_FORWARD(AudshaoDbgGetVersion, AudshaoDbgCall, AudhaoDbgGetVersion)
AUD_HAL_FORWARD(AudshaoDbgGetHalAOInfo, AudshaoDbgCall, AudhaoDbgGetHalAOInfo)
AUD_HAL_FORWARD(AudshaoDbgGetPcmDevInfo, AudshaoDbgCall, AudhaoDbgGetPcmDevInfo)
AUD_HAL_FORWARD(AudshaoDbgGetPcmCallTime, AudshaoDbgCall, AudhaoDbgGetPcmCallTime)

}  // extern "C"
