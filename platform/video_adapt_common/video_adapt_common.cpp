// Stand-in for the platform library libnuvi_video_adapt_common: this desktop
// build runs on none of the processors or operating-system variants that the
// video libraries adapt to, so every platform test answers false. The codec
// library handles, stream counters and time stamp are real.
#include "video_adapt_common.h"

#include <time.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>

#include "jvqv_trace.h"
#include "os_dlibrary.h"
#include "os_file.h"

namespace {

/* Opens name from the folder this library was loaded from; logs a failure. */
void *OpenFromLibraryFolder(const char *name)
{
    // Only its address matters: a static object lies inside this library's image, which lets the
    // lookup find the library's folder. A local variable on the stack would not.
    static const int anchor = 0;
    char folder[4096];
    if (OsDLibraryFolderOf(&anchor, folder, sizeof(folder)) != 0) {
        JVQV_Trace(JVQV_GetVideoTracLevel(), 1, "JVQV", __func__, __LINE__, "library folder unknown for %s", name);
        return nullptr;
    }
    // A folder of one character, the root "/", already ends in a slash, so none is added;
    // "/opt/lib" gets one before the name.
    const std::string path = std::string(folder) + (folder[1] == '\0' ? "" : "/") + name;
    void *handle = OsDLibraryOpen(path.c_str());
    if (handle == nullptr) {
        const char *why = OsDLibraryError();
        JVQV_Trace(JVQV_GetVideoTracLevel(), 1, "JVQV", __func__, __LINE__, "open %s failed: %s", path.c_str(),
                   why != nullptr ? why : "");
    }
    return handle;
}

// A handle together with the flag that guards its one opening. The handle is written inside
// call_once only.
struct LibraryOnce {
    std::once_flag once;
    void *handle = nullptr;
};

void *HandleOf(LibraryOnce &lib, const char *name)
{
    // Threads that arrive during the first call wait for it to finish. A failed open counts as
    // done too: the null handle is kept and later calls do not try again.
    std::call_once(lib.once, [&lib, name] { lib.handle = OpenFromLibraryFolder(name); });
    return lib.handle;
}

LibraryOnce g_h264Enc;
LibraryOnce g_h264Dec;
LibraryOnce g_h265Dec;

// The counters are atomic, so one thread can count input while another counts output without a
// lock. The other fields are set on creation and only read afterwards.
struct StreamQi {
    StreamQiPrintFn print;
    u32 id;
    u32 type;
    char name[32];
    std::atomic<u64> in{ 0 };
    std::atomic<u64> out{ 0 };
};

}  // namespace

extern "C" {

bool IsTargetCpu(const char *) { return false; }
bool IsTargetOs(const char *) { return false; }
bool IsTalpoUOS(void) { return false; }
bool IsTalpoKOS(void) { return false; }

bool ScreenCapturePaced(void) { return IsTargetCpu("TalpoMx") || IsTargetCpu("Talpo Nv"); }

u32 ScreenCaptureFps(u32 asked)
{
    // The condition groups as (paced or asked below the fixed rate). Without pacing, 10 stays 10
    // and 30 becomes the fixed rate.
    return ScreenCapturePaced() || asked < NUVI_SCREEN_FIXED_FPS ? asked : NUVI_SCREEN_FIXED_FPS;
}

void *GetH264SwEncHandle(void) { return HandleOf(g_h264Enc, NUVI_H264_SW_ENC_LIB); }
void *GetH264SwDecHandle(void) { return HandleOf(g_h264Dec, NUVI_H264_SW_DEC_LIB); }
void *GetH265SwDecHandle(void) { return HandleOf(g_h265Dec, NUVI_H265_SW_DEC_LIB); }

void *StreamQiCreate(StreamQiPrintFn print, u32 id, const char *name, u32 type)
{
    // The nothrow form turns a lack of memory into a null result instead of an exception leaving a
    // C interface.
    StreamQi *qi = new (std::nothrow) StreamQi();
    if (qi == nullptr) {
        return nullptr;
    }
    qi->print = print;
    qi->id = id;
    qi->type = type;
    // Cuts a long name to 31 characters plus the terminator, and stores an empty text for a null
    // name.
    std::snprintf(qi->name, sizeof(qi->name), "%s", name != nullptr ? name : "");
    return qi;
}

void StreamQiIn(void *qi)
{
    if (qi != nullptr) {
        static_cast<StreamQi *>(qi)->in.fetch_add(1);
    }
}

void StreamQiOut(void *qi)
{
    if (qi != nullptr) {
        static_cast<StreamQi *>(qi)->out.fetch_add(1);
    }
}

// The two counters are loaded one after the other, so while streams run the pair need not belong
// to a single moment.
i32 StreamQiGet(const void *qi, u64 *in, u64 *out)
{
    if (qi == nullptr || in == nullptr || out == nullptr) {
        return -1;
    }
    *in = static_cast<const StreamQi *>(qi)->in.load();
    *out = static_cast<const StreamQi *>(qi)->out.load();
    return 0;
}

// Reports the final counts, then frees the object; no thread may still be counting on it by then.
i32 StreamQiDelete(void *qi)
{
    if (qi == nullptr) {
        return -1;
    }
    StreamQi *q = static_cast<StreamQi *>(qi);
    if (q->print != nullptr) {
        q->print(q->name, q->id, q->in.load(), q->out.load());
    }
    delete q;
    return 0;
}

void StreamQiPrint(const char *name, u32 id, u64 in, u64 out)
{
    JVQV_Trace(JVQV_GetVideoTracLevel(), 3, "JVQV", __func__, __LINE__, "%s[%u] in[%llu] out[%llu]",
               name != nullptr ? name : "", id, static_cast<unsigned long long>(in),
               static_cast<unsigned long long>(out));
}

u64 OsVLinkGetTimestampNs(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The seconds are widened before the multiplication, so the product is formed in 64 bits: 2 s
    // and 5 ns give 2000000005.
    return static_cast<u64>(ts.tv_sec) * 1000000000ull + static_cast<u64>(ts.tv_nsec);
}

// Division drops the remainder: 1999 ns count as 1 us.
u64 OsVLinkGetTimestampUs(void) { return OsVLinkGetTimestampNs() / 1000ull; }
u64 OsVLinkGetTimestampMs(void) { return OsVLinkGetTimestampNs() / 1000000ull; }

}  // extern "C"
