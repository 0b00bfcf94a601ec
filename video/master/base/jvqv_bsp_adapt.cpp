/*
 * OS video callbacks and device value maps: the callbacks that the OS video
 * layer calls back into the engine with, their registration, the two
 * engine-to-OS forwarders, and the maps from the engine's video values to
 * the OS layer's output types and the device's values.
 */
#include <cstdint>

#include "jvqv_img.h"
#include "jvqv_internal.h"
#include "nuvi_video_vdm.h"
#include "os_vid_api.h"

extern "C" {
// Connects the engine to the OS video layer and translates numbers between the two.
// JVQV_InitRegisterOsCallBackFun hands the callbacks to the OS layer, which then delivers encoded
// frames, encoder requests, mouse data and buffer releases through them. The encoder callbacks
// convert the OS type with a table lookup before passing the call on, while the other value maps
// are plain functions without state. In the other direction, two forwarders pass input buffers and
// frames to be decoded to the OS.
void JVQV_TestDotAdd(u32 counter);
u32 JVQV_CodeczOrizaDecRelaseDecBuff(void *buf);
void JVQV_Mouse_ProcessOsOutputMouseInfo(const void *block, u32 length, u32 mouseStream);
}

namespace {

struct Pair {
    u32 from;
    u32 to;
};

// OS type on the left, engine type on the right. The rows are not sorted by the left value, so the
// search has to be linear. A type without a row becomes 23: 13 gives 15, but 6 gives 23.
const Pair kOutputType[] = {
    { 0, 0 },   { 1, 1 },   { 2, 2 },   { 3, 3 },   { 4, 4 },   { 5, 5 },   { 10, 7 },  { 12, 8 },
    { 14, 9 },  { 17, 10 }, { 18, 11 }, { 19, 12 }, { 20, 13 }, { 21, 14 }, { 13, 15 }, { 25, 16 },
    { 26, 17 }, { 27, 18 }, { 28, 19 }, { 29, 20 }, { 30, 21 }, { 31, 22 }, { 36, 23 },
};
// Stops the build when a row is lost or added by accident; a deliberate change has to update the
// number too.
static_assert(sizeof(kOutputType) / sizeof(kOutputType[0]) == 23, "23 output types");

// The numbering differs in places even for small values: 3 becomes 4 and 4 becomes 3. 83 is both
// the result for many rows and the default, so a result of 83 does not tell whether the format is
// listed.
const Pair kPixel[] = {
    { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 4 }, { 4, 3 }, { 6, 5 }, { 9, 6 }, { 14, 11 },
    { 17, 9 }, { 19, 13 }, { 20, 12 }, { 21, 7 }, { 22, 10 }, { 24, 14 }, { 25, 8 }, { 26, 15 },
    { 27, 22 }, { 28, 16 }, { 29, 18 }, { 30, 19 }, { 31, 23 }, { 32, 17 }, { 33, 24 }, { 34, 20 },
    { 35, 25 }, { 36, 21 }, { 37, 29 }, { 39, 30 }, { 40, 26 }, { 41, 27 }, { 42, 36 }, { 43, 33 },
    { 44, 28 }, { 45, 34 }, { 46, 37 }, { 48, 31 }, { 49, 35 }, { 50, 32 }, { 51, 38 }, { 52, 50 },
    { 53, 40 }, { 56, 39 }, { 57, 45 }, { 58, 44 }, { 59, 49 }, { 60, 46 }, { 61, 51 }, { 62, 41 },
    { 63, 42 }, { 64, 52 }, { 65, 43 }, { 66, 47 }, { 67, 48 }, { 68, 53 }, { 69, 54 }, { 70, 55 },
    { 71, 56 }, { 72, 57 }, { 73, 58 }, { 74, 59 }, { 75, 65 }, { 76, 60 }, { 77, 62 }, { 78, 64 },
    { 79, 66 }, { 80, 63 }, { 81, 61 }, { 82, 67 }, { 83, 68 }, { 84, 69 }, { 85, 70 }, { 86, 71 },
    { 87, 72 }, { 88, 73 }, { 89, 74 }, { 94, 85 }, { 95, 86 }, { 96, 87 }, { 97, 88 }, { 98, 89 },
    { 99, 90 }, { 100, 91 }, { 101, 92 }, { 102, 83 }, { 103, 83 }, { 104, 83 }, { 105, 83 }, { 106, 83 },
    { 107, 83 }, { 108, 83 }, { 109, 83 }, { 110, 83 }, { 111, 83 }, { 112, 83 }, { 113, 83 }, { 114, 83 },
    { 115, 83 }, { 116, 83 }, { 119, 83 }, { 120, 83 }, { 121, 83 }, { 122, 83 }, { 123, 83 }, { 125, 84 },
    { 126, 75 }, { 127, 76 }, { 139, 77 }, { 140, 78 }, { 141, 79 }, { 142, 80 }, { 143, 81 }, { 144, 82 },
    { 145, 83 }, { 146, 94 }, { 148, 96 }
};
static_assert(sizeof(kPixel) / sizeof(kPixel[0]) == 115, "115 pixel formats");

// The first matching row wins, so a second row with the same left value would have no effect.
template <size_t N> u32 Lookup(const Pair (&table)[N], u32 value, u32 otherwise)
{
    for (const Pair &p : table) {
        if (p.from == value) {
            return p.to;
        }
    }
    return otherwise;
}

// Values 0..last pass unchanged; any other gives the default.
u32 Passthrough(u32 value, u32 last, u32 otherwise)
{
    return value <= last ? value : otherwise;
}

}  // namespace

extern "C" {

u32 JVQV_GetOutputTypeByOs(u32 osType) { return Lookup(kOutputType, osType, 23); }
u32 JVQV_GetBspPixelByVideo(u32 pixel) { return Lookup(kPixel, pixel, 83); }
// In this and the next five maps the default equals the last value, so anything too large ends up
// there: a port status of 9 gives 3.
u32 VIO_GetBspPortStatusByVideo(u32 v) { return Passthrough(v, 3, 3); }
u32 VIO_GetBspImgFormatByVideo(u32 v) { return Passthrough(v, 12, 12); }
u32 VIO_GetBspColorDepthByVideo(u32 v) { return Passthrough(v, 6, 6); }
u32 VIO_GetBspColorSpaceByVideo(u32 v) { return Passthrough(v, 4, 4); }
u32 VIO_GetBspColorGamutByVideo(u32 v) { return Passthrough(v, 3, 3); }
u32 VIO_GetBspDynamicRangeByVideo(u32 v) { return Passthrough(v, 2, 2); }

// 0 to 11 stay as they are, 12 and 13 move to 14 and 15, and everything above gives 16, so an
// input of 14 also becomes 16.
u32 VIO_GetBspPortModeByVideo(u32 v)
{
    if (v <= 11) {
        return v;
    }
    return v == 12 ? 14 : (v == 13 ? 15 : 16);
}

u32 JVQV_ProcessOsOutputOneFrameAdp(u32 imgNo, void *encArg, u32 osType, void *frame)
{
    return JVQV_IMG_ProcessOsOutputFrame(imgNo, encArg, JVQV_GetOutputTypeByOs(osType), frame);
}

u32 JVQV_ProcessOsCreateEncoderAdp(u32 arg0, u32 arg1, u32 osType)
{
    // Checked on the OS value before the lookup, so 36 is refused here although the table has a
    // row for it.
    if (osType > 35) {
        return 1;
    }
    // The OS layer gets the low byte alone: a result of 0x1201 arrives as 0x01.
    return JVQV_CodecNotifyCreateEncCallBack(arg0, arg1, JVQV_GetOutputTypeByOs(osType)) & 0xFFu;
}

// The buffer must not be null, but only the header and the length are passed on.
u32 JVQV_ProcessOsOutputFrameToVdm(u32 port, const void *imgHeader, const void *buffer, u32 length)
{
    if (imgHeader == nullptr || buffer == nullptr) {
        JVQV_ERR_TRACE("imgHeader or buffer pointer is nullptr!");
        return 1;
    }
    return VideoVdmReceiveFrame(port, imgHeader, length);
}

u32 JVQV_RegisterOsRelaseDecBuffer(u32 unused, void *buf)
{
    (void)unused;
    if (buf == nullptr) {
        JVQV_NULL_REPORT("pBuf");
        return 1;
    }
    return JVQV_CodeczOrizaDecRelaseDecBuff(buf);
}

// The capture node's sender (NuviVideoSendMouseInfoFunc): nothing comes back to the producer.
int JVQV_ReportMouseInfo(const void *block, u32 length, u32 mouseStream)
{
    JVQV_Mouse_ProcessOsOutputMouseInfo(block, length, mouseStream);
    return 0;
}

// Folds every OS error into 1, so the caller cannot tell the errors apart.
u32 JVQV_ReleaseOsInputBuffer(u32 imgNo, void *buf)
{
    if (buf == nullptr) {
        JVQV_ERR_TRACE("pBuffer is NULL");
        return 1;
    }
    return OS_EncReleaseBuffer(imgNo, buf) != 0 ? 1 : 0;
}

// The two counters enclose the OS call: if 448 stays ahead of 449, a call has gone in and not come
// back.
u32 JVQV_DecSendOSOneFrame(u32 imgNo, u32 viPort, void *frame)
{
    JVQV_TestDotAdd(448);
    const u32 ret = OS_DecProcessBuffer(imgNo, viPort, frame);
    JVQV_TestDotAdd(449);
    return ret;
}

void JVQV_InitRegisterOsCallBackFun(void)
{
    struct Step {
        u32 dot;  // 0: none
        const char *trace;
        u32 (*setter)(void *);
        // The setters take a plain pointer, so the compiler does not compare a callback's
        // signature with the one the OS layer calls; both have to be changed together.
        void *callback;
        // Used as a format string with the return code as its one argument, so it needs exactly
        // one matching conversion.
        const char *failText;
    };
    const Step steps[] = {
        { 415, "Register process OS output buffer callback!", OS_SetEncProcessBuffer,
          reinterpret_cast<void *>(JVQV_ProcessOsOutputOneFrameAdp), "JVQV_RegisterOsProcessOutputBuffer failed! lRet[0x%08x]" },
        { 416, "Register process OS create encoder callback!", OS_SetEncCreate,
          reinterpret_cast<void *>(JVQV_ProcessOsCreateEncoderAdp), "JVQV_RegisterOsCreateEncoder failed! lRet[0x%08x]" },
        { 0, "Register process VDM output buffer callback!", OS_SetVdmProcessBuffer,
          reinterpret_cast<void *>(JVQV_ProcessOsOutputFrameToVdm), "JVQV_RegisterOsProcessVdmOutputBuffer failed! lRet[0x%08x]" },
        { 417, "Register Dec Release Buffer to OS!", OS_SetDecReleaseBuffer,
          reinterpret_cast<void *>(JVQV_RegisterOsRelaseDecBuffer), "JVQV_RegisterOSDecReleaseBuffer failed! lRet[0x%08x]" },
        { 418, "Register process OS img header malloc callback!", OS_SetImageHeaderMalloc,
          reinterpret_cast<void *>(JVQV_IMG_OsImgHeaderMalloc), "JVQV_RegisterOsImgHeaderMalloc failed! lRet[0x%08x]" },
        { 419, "Register process OS img header free callback!", OS_SetImageHeaderFree,
          reinterpret_cast<void *>(JVQV_IMG_OsImgHeaderFree), "JVQV_RegisterOsImgHeaderFree failed! lRet[0x%08x]" },
        { 420, "Register process OS output mouse buffer callback!", OS_SetMouseInfoSendFunc,
          reinterpret_cast<void *>(JVQV_ReportMouseInfo), "JVQV_RegisterOsProcessOutputMouseInfo failed! lRet[0x%08x]" },
    };
    for (const Step &s : steps) {
        if (s.dot != 0) {
            JVQV_TestDotAdd(s.dot);
        }
        JVQV_INFO_TRACE("%s", s.trace);
        const u32 ret = s.setter(s.callback);
        // A failed registration is logged and the loop goes on, so the remaining callbacks are
        // still set. The caller is not told.
        if (ret != 0) {
            JVQV_DebugLog("JVQV_InitRegisterOsCallBackFun", static_cast<u32>(__LINE__), s.failText, ret);
        }
    }
    JVQV_TestDotAdd(421);
}

}  // extern "C"
