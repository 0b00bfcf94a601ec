/*
 * Small services the input/output control shares: the UTC time stamp of its
 * records, the picture sizes behind the resolution format numbers, the
 * allocator of message payload copies, the strict decimal parser of debug
 * arguments and the look-ups of the message record.
 */
#include <cerrno>
#include <cstdlib>

#include "os_time.h"
#include "vio_internal.h"

namespace {

struct FormatRow {
    u8 format;
    u8 zero;
    u16 width;
    u16 height;
};

const FormatRow kFormats[] = {
    { 0, 0, 128, 96 },     { 1, 0, 176, 144 },    { 2, 0, 320, 240 },    { 3, 0, 400, 240 },
    { 4, 0, 352, 288 },    { 5, 0, 512, 288 },    { 6, 0, 480, 320 },    { 7, 0, 640, 240 },
    { 8, 0, 704, 288 },    { 9, 0, 640, 360 },    { 10, 0, 672, 384 },   { 11, 0, 576, 448 },
    { 12, 0, 512, 512 },   { 13, 0, 720, 400 },   { 14, 0, 640, 480 },   { 15, 0, 640, 480 },
    { 16, 0, 768, 448 },   { 17, 0, 720, 480 },   { 18, 0, 848, 480 },   { 19, 0, 800, 480 },
    { 20, 0, 704, 576 },   { 21, 0, 848, 480 },   { 22, 0, 720, 576 },   { 23, 0, 1024, 576 },
    { 24, 0, 800, 600 },   { 25, 0, 1024, 576 },  { 26, 0, 1024, 576 },  { 27, 0, 1280, 600 },
    { 28, 0, 1024, 768 },  { 29, 0, 1152, 720 },  { 30, 0, 1152, 768 },  { 31, 0, 1280, 720 },
    { 32, 0, 1120, 832 },  { 33, 0, 1280, 768 },  { 34, 0, 1152, 864 },  { 35, 0, 1280, 800 },
    { 36, 0, 1152, 900 },  { 37, 0, 1360, 768 },  { 38, 0, 1024, 1024 }, { 39, 0, 1366, 768 },
    { 40, 0, 1280, 854 },  { 41, 0, 1280, 960 },  { 42, 0, 1600, 768 },  { 43, 0, 1440, 900 },
    { 44, 0, 1280, 1024 }, { 45, 0, 1440, 960 },  { 46, 0, 1600, 900 },  { 47, 0, 1392, 1050 },
    { 48, 0, 1400, 1050 }, { 49, 0, 1440, 1080 }, { 50, 0, 1408, 1152 }, { 51, 0, 1600, 1024 },
    { 52, 0, 2048, 858 },  { 53, 0, 1680, 1050 }, { 54, 0, 1920, 960 },  { 55, 0, 1200, 1600 },
    { 56, 0, 1600, 1200 }, { 57, 0, 1920, 1080 }, { 58, 0, 1920, 1080 }, { 59, 0, 1998, 1080 },
    { 60, 0, 1920, 1200 }, { 61, 0, 2048, 1152 }, { 62, 0, 1792, 1344 }, { 63, 0, 1828, 1332 },
    { 64, 0, 2048, 1236 }, { 65, 0, 1856, 1392 }, { 66, 0, 1920, 1400 }, { 67, 0, 1920, 1440 },
    { 68, 0, 2048, 1484 }, { 69, 0, 2048, 1536 }, { 70, 0, 2048, 1556 }, { 71, 0, 2560, 1600 },
    { 72, 0, 2560, 2048 }, { 73, 0, 2800, 2100 }, { 74, 0, 3200, 2048 }, { 75, 0, 4096, 1714 },
    { 76, 0, 3200, 2400 }, { 77, 0, 3840, 2160 }, { 78, 0, 3996, 2160 }, { 79, 0, 4096, 2160 },
    { 80, 0, 3840, 2400 }, { 81, 0, 3656, 2664 }, { 82, 0, 4096, 3072 }, { 83, 0, 4096, 3112 },
    { 84, 0, 5120, 3200 }, { 85, 0, 5120, 4096 }, { 86, 0, 6400, 4096 }, { 87, 0, 6400, 4800 },
    { 88, 0, 7680, 4320 }, { 89, 0, 7680, 4800 }, { 90, 0, 1280, 544 },  { 91, 0, 960, 720 },
    { 92, 0, 424, 240 },   { 93, 0, 848, 480 },   { 94, 0, 5472, 3078 }, { 95, 0, 1280, 960 },
    { 96, 0, 1600, 900 },  { 97, 0, 1920, 1200 }, { 98, 0, 3840, 1080 }, { 99, 0, 2880, 1620 },
    { 100, 0, 2880, 1800 }, { 101, 0, 3200, 1800 }, { 102, 0, 160, 90 },  { 103, 0, 320, 180 },
    { 104, 0, 480, 270 },  { 105, 0, 800, 450 },  { 106, 0, 960, 540 },  { 107, 0, 1120, 630 },
    { 108, 0, 1440, 810 }, { 109, 0, 1760, 990 }, { 110, 0, 90, 160 },   { 111, 0, 180, 320 },
    { 112, 0, 270, 480 },  { 113, 0, 360, 640 },  { 114, 0, 450, 800 },  { 115, 0, 540, 960 },
    { 116, 0, 630, 1120 }, { 117, 0, 720, 1280 }, { 118, 0, 810, 1440 }, { 119, 0, 900, 1600 },
    { 120, 0, 990, 1760 }, { 121, 0, 1080, 1920 }, { 123, 0, 704, 400 }, { 124, 0, 1280, 720 },
    { 125, 0, 1920, 1080 }, { 126, 0, 480, 360 }, { 127, 0, 800, 448 },  { 128, 0, 256, 144 },
    { 129, 0, 400, 300 },  { 130, 0, 2560, 1440 }, { 131, 0, 3264, 1836 }, { 132, 0, 416, 224 },
    { 133, 0, 640, 368 },  { 134, 0, 960, 640 },
};
static_assert(sizeof(kFormats) / sizeof(kFormats[0]) == 134, "134 resolution formats");

const u16 kNoRecordMsg[] = { 0x4013, 0x4011, 0x4012, 0x4010, 0x401F, 0x401D, 0x4020, 0xA000 };
const u16 kContentMsg[] = { 0x4005, 0x4006, 0x4007, 0x4008, 0x4009, 0x400A, 0x400E,
                            0x400D, 0x4010, 0x400F, 0x4018, 0x4019, 0x401E, 0x402C };
static_assert(sizeof(kNoRecordMsg) / sizeof(kNoRecordMsg[0]) == 8, "8 ids are never recorded");
static_assert(sizeof(kContentMsg) / sizeof(kContentMsg[0]) == 14, "14 ids keep their payload");

struct MsgName {
    u32 id;
    const char *name;
};
const MsgName kMsgNames[VIO_MSG_NAME_ROWS] = {
    { 0x4000, "OPEN_VI_PORT" },
    { 0x4001, "CLOSE_VI_PORT" },
    { 0x4002, "OPEN_DEC_PORT" },
    { 0x4003, "CLOSE_DEC_PORT" },
    { 0x4004, "PAUSE_DEC_PORT" },
    { 0x4005, "SET_VI_PARAM" },
    { 0x4006, "SET_DUALVI_RECT" },
    { 0x4007, "SET_VO_PARAM" },
    { 0x4008, "SET_VO_SRC" },
    { 0x4009, "SET_CAPTURE_CONNECT" },
    { 0x400a, "SET_CAPTURE_DISCONNECT" },
    { 0x400b, "SET_ENC_START" },
    { 0x400c, "SET_MOUSE_STATE" },
    { 0x400d, "SET_STM_IN" },
    { 0x400e, "SET_LOCAL_LOOP_UNCONF" },
    { 0x400f, "MSG_SET_ENC_FORMAT" },
    { 0x4010, "DEC_REPORT_FORMAT" },
    { 0x4011, "DEC_REPORT_FRAME" },
    { 0x4012, "DEC_REPORT_MOVE_STATE" },
    { 0x4013, "SET_LOGIC_TIMEOUT" },
    { 0x4014, "VIO_E_MSG_DISCONNECT_ENC_ENGING" },
    { 0x4015, "VIO_E_MSG_ENC_IS_UPDATED" },
    { 0x4016, "VIO_SET_UVC_INIT" },
    { 0x4017, "UVC_OPEN_UVC_PORT" },
    { 0x4018, "UVC_SET_UVC_PARAM" },
    { 0x4019, "UVC_SET_UVC_PARAM_EX" },
    { 0x401a, "UVC_START_UVC_STM" },
    { 0x401b, "UVC_STOP_UVC_STREAM" },
    { 0x401c, "UVC_CLOSE_UVC_PORT" },
    { 0x401d, "UVC_REQUST_I_FRAME" },
    { 0x401e, "VIO_E_MSG_SET_DYNAMICWP_STM" },
    { 0x401f, "VIO_E_MSG_UPDATE_MOUSE_INFO" },
    { 0x4020, "VIO_E_MSG_SET_SHARE_SCREEN_INFO" },
    { 0x4021, "LOCAL_MOUSE_SHOW_ENABLE" },
    { 0x4022, "LOCAL_MOUSE_SET_INDEPENDENT" },
    { 0x4023, "LOCAL_MOUSE_SET_PARAM" },
    { 0x4024, "LOCAL_MOUSE_ATTACH" },
    { 0x4025, "LOCAL_MOUSE_START" },
    { 0x4026, "LOCAL_MOUSE_STOP" },
    { 0x4027, "VIO_E_MSG_REMOTE_MOUSE_CONNECT" },
    { 0x4028, "VIO_E_MSG_REMOTE_MOUSE_DISCONNECT" },
    { 0x4029, "SET_LOCAL_MOUSE_QUEHANDLE" },
    { 0x402a, "VIO_E_MSG_EXECUTE_LOGIC" },
    { 0x402b, "VIO_E_MSG_DELETE_MOUSE_QUEHANDLE" },
    { 0xe001, "VIDEO_PROXY_WEBCAP_JPEG_PICTURE" },
};

template <size_t N>
bool Holds(const u16 (&list)[N], u16 id)
{
    for (u16 one : list) {
        if (one == id) {
            return true;
        }
    }
    return false;
}

u8 Byte(i32 v)
{
    return static_cast<u8>(v < 0 ? 0 : v);
}

}  // namespace

extern "C" {

void VIO_GetSysTimeEx(VIO_S_SYSTIME *out)
{
    if (out == nullptr) {
        return;
    }
    OsTimeEx now{};
    OsGetTimeEx(&now);
    out->year = static_cast<u16>(now.year < 0 ? 1900 : now.year + 1900);
    out->month = Byte(now.month + 1);
    out->day = Byte(now.day);
    out->hour = Byte(now.hour);
    out->minute = Byte(now.minute);
    out->second = Byte(now.second);
    out->pad = 0;
    out->millisecond = static_cast<u16>(now.millisecond < 0 ? 0 : now.millisecond);
}

u32 VIO_GetFormatByWH(u16 width, u16 height, u32 *format)
{
    if (format == nullptr) {
        VIO_NULL_TRACE("pucPixel");
        return VIO_ERR;
    }
    for (const FormatRow &row : kFormats) {
        if (row.width == width && row.height == height) {
            *format = row.format;
            return VIO_OK;
        }
    }
    return VIO_ERR;
}

u32 VIO_GetWHByFormat(u8 format, u16 *width, u16 *height)
{
    if (width == nullptr || height == nullptr) {
        VIO_NULL_TRACE(width == nullptr ? "puwWidth" : "puwHeight");
        return VIO_ERR;
    }
    for (const FormatRow &row : kFormats) {
        if (row.format == format) {
            *width = row.width;
            *height = row.height;
            return VIO_OK;
        }
    }
    return VIO_ERR;
}

void *VIO_McMntMemAllocMem(const char *, u32, i32 size)
{
    return size <= 0 ? nullptr : std::malloc(static_cast<size_t>(size));
}

void VIO_McMntMemFreeMem(const char *, u32, void *block)
{
    std::free(block);
}

u32 JVQV_Char2Uint(const char *text)
{
    if (text == nullptr) {
        return VIO_CHAR2UINT_FAIL;
    }
    errno = 0;
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE) {
        return VIO_CHAR2UINT_FAIL;
    }
    // Only 32 bits are kept; a value wider than that is refused, not cut.
    if (value > static_cast<long>(0xFFFFFFFFL) || value < -static_cast<long>(0xFFFFFFFFL)) {
        return VIO_CHAR2UINT_FAIL;
    }
    return static_cast<u32>(value);
}

u32 VioMsgIsRecorded(u16 msgId)
{
    return Holds(kNoRecordMsg, msgId) ? 0u : 1u;
}

u32 VioMsgHasContent(u16 msgId)
{
    return Holds(kContentMsg, msgId) ? 1u : 0u;
}

const char *VioGetSendTaskName(i32 taskId)
{
    switch (taskId) {
    case 5: return "VSPC";
    case 17: return "SWHV";
    case 1: return "VCTL";
    case 3: return "VIO";
    case 1002: return "Unknow";
    default: return "Unknown";
    }
}

const char *VioGetMsgName(u32 msgId)
{
    for (const MsgName &row : kMsgNames) {
        if (row.id == msgId) {
            return row.name;
        }
    }
    return "Unknown";
}

u64 VioParamDisplay(u64 param1, i32 param2)
{
    return param2 == 0 ? param1 : 0;
}

}  // extern "C"
