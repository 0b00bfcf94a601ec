/*
 * Records and containers of the main control and its camera control that
 * the engine builds when the library loads: saved display capabilities, the
 * notifications waiting to be resent, the queue handles of outputs and
 * overlays, and the camera tracking state. All start zeroed or empty; the
 * VCTL thread fills them.
 */
#ifndef JVQV_CTRL_RECORDS_H
#define JVQV_CTRL_RECORDS_H

#include <atomic>
#include <list>
#include <map>
#include <queue>
#include <string>

#include "nuvi_base.h"

constexpr u32 JVQV_OUT_PORT_CAP_NUM = 65;  // one per output port
constexpr u32 JVQV_PORT_CAP_MAX = 36;      // display formats of one port
constexpr u32 JVQV_FOCUS_RECT_NUM = 15;

// One display format (24 bytes).
struct NuviVideoPortCapability {
    u32 width;
    u32 height;
    u32 fps;
    u8 reserved[8];
    u8 isProgressive;
};
static_assert(sizeof(NuviVideoPortCapability) == 24, "24-byte capability");

// The display capabilities saved for one output port.
struct JvqvOutPortCapability {
    JvqvOutPortCapability() : valid(0) {}
    u32 port = 0;
    u32 count = 0;
    u8 valid;
    NuviVideoPortCapability capability[JVQV_PORT_CAP_MAX] = {};
};

// Device-manager camera records.
struct VdmRect {
    u32 width;
    u32 height;
    u32 x;
    u32 y;
};

struct VdmPtzfCtrlParam {
    i32 panPos;
    i32 tiltPos;
    i32 zoomPos;
    u32 word;
    i32 zoomDistance;
    u32 camIdx;
    u32 speed;
};

struct VdmFocusInfo {
    u32 roiNum;
    VdmRect roi[JVQV_FOCUS_RECT_NUM];
    u32 areaNum;
    VdmRect area[JVQV_FOCUS_RECT_NUM];
    u32 areaValue[JVQV_FOCUS_RECT_NUM];
    u8 tracking;
    u8 flagA;
    u8 flagB;
};

NUVI_API extern JvqvOutPortCapability g_outPortCapability[JVQV_OUT_PORT_CAP_NUM];
// Output port to its queue handle; overlay channel to its queue handle.
NUVI_API extern std::map<u32, u32> g_outPortQueHandles;
NUVI_API extern std::map<u32, u32> g_overlayQueHandles;
// Empty until the advanced shared-memory queue client is set up (VCTL only).
NUVI_API extern std::string g_advShmQueServerName;

/* The hardware codec capability word of the codec-capability file
 * ("HardwareCaps"), set by main control, handed to encoder plug-ins by the
 * codec task (another thread). */
NUVI_API extern std::atomic<u32> g_hardCodecType;

/* The engine's test dots: counters that code all over the engine adds to at
 * fixed points; JVQV_TestDotAdd ignores numbers from JVQV_TEST_DOT_NUM. */
constexpr u32 JVQV_TEST_DOT_NUM = 600;
extern "C" NUVI_API u32 g_ulJvqvtest[JVQV_TEST_DOT_NUM];
extern "C" NUVI_API void JVQV_TestDotAdd(u32 dot);
/* Debug overrides of the encoder QP limits; all ones while not set. */
extern "C" NUVI_API u32 m_udwJvqvTestQPMinI;
extern "C" NUVI_API u32 m_udwJvqvTestQPMaxI;
extern "C" NUVI_API u32 m_udwJvqvTestQPMinP;
extern "C" NUVI_API u32 m_udwJvqvTestQPMaxP;
// Camera index to its focus record (entries made zeroed on first use), and
// the pan-tilt-zoom-focus requests waiting for the tracking step.
NUVI_API extern std::map<u32, VdmFocusInfo> g_vdmFocusInfos;
NUVI_API extern std::queue<VdmPtzfCtrlParam> g_vdmPtzfCtrlQueue;

#endif /* JVQV_CTRL_RECORDS_H */
