/*
 * Start-up of the video OS layer, the CPU information it keeps, the
 * terminal type handed to the video link, the registry of engine callbacks
 * and the frame relays between the engine and the link (os_vid_api.h).
 * Start-up runs once on the engine's task main before any node exists; the
 * relays run on codec and node threads and only read the registry.
 */
#include "os_vid_api.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "os_vid_debug.h"
#include "os_vid_mouse.h"
#include "os_vid_internal.h"
#include "os_vid_node_table.h"
#include "os_vid_overlay.h"
#include "os_vid_run_ctrl.h"
#include "os_vid_vlink_bind.h"

#include "os_vid_entry.h"
#include "os_vid_graph.h"

namespace {

// Byte offset in an output picture header where VideoVlinkProcessOneFrame writes three u32 words,
// so a header handed to that relay needs at least 128 + 12 = 140 bytes.
#define OSV_STAMP_OFFSET 128u

// Each slot is atomic by itself, so a reader sees either null or a whole pointer. Nothing ties two
// slots together: a reader of several may catch them between two stores.
struct Registry {
    std::atomic<void *> decRelease{nullptr};
    std::atomic<void *> encProcess{nullptr};
    std::atomic<void *> encCreate{nullptr};
    std::atomic<u64> dataAuxInKey{0};
    std::atomic<void *> outputProcess{nullptr};
    std::atomic<void *> localOutputProcess{nullptr};
    std::atomic<void *> vdmProcess{nullptr};
    std::atomic<void *> mouseInfoSend{nullptr};
    std::atomic<void *> headerMalloc{nullptr};
    std::atomic<void *> headerFree{nullptr};
};

Registry g_reg;
// The valid member stays 0 until NuviVideoVlinkSetCpuInfo has run, and OS_InitVideoPort refuses to
// start while it is 0.
OsvCpuInfo g_cpuInfo = {};
std::atomic<u32> g_initStatus{0};
u32 g_termType = 0;
bool g_termTypeSet = false;

// Registration takes a plain void pointer, so the compiler cannot check that the function handed
// over has this signature; the cast back happens just before the call.
typedef u32 (*OutputProcessFn)(u32 imgNo, u32 arg, u32 outputType, void *header);

struct TermTypeRow {
    u32 engine;
    u32 link;
};
// Engine value and link value side by side. 14 has no row, so it is rejected like any other
// unlisted number.
const TermTypeRow kTermTypes[] = {{11, 3}, {12, 4}, {13, 5}, {15, 7}};

void ClearRegistry()
{
    g_reg.decRelease.store(nullptr);
    g_reg.encProcess.store(nullptr);
    g_reg.encCreate.store(nullptr);
    g_reg.dataAuxInKey.store(0);
    g_reg.outputProcess.store(nullptr);
    g_reg.localOutputProcess.store(nullptr);
    g_reg.vdmProcess.store(nullptr);
    g_reg.mouseInfoSend.store(nullptr);
    g_reg.headerMalloc.store(nullptr);
    g_reg.headerFree.store(nullptr);
}

// A null function is refused and leaves the slot as it was. A callback can be replaced this way
// but not removed; ClearRegistry does that.
u32 Store(std::atomic<void *> &slot, void *fn)
{
    if (fn == nullptr) {
        return JVQV_ERR;
    }
    slot.store(fn);
    return JVQV_OK;
}

// The first listed type wins: later calls are logged and ignored until OS_VideoExit drops the
// flag. An unlisted type leaves the flag unset, so a later call can still succeed. Type 12, for
// example, matches the row {12, 4}, so 4 is stored and passed to the link.
void VideoVlinkInitTermType(u32 terminalType)
{
    if (g_termTypeSet) {
        OSV_ERR_TRACE("already init! g_termType[%d].", static_cast<int>(g_termType));
        return;
    }
    for (const TermTypeRow &row : kTermTypes) {
        if (row.engine == terminalType) {
            g_termType = row.link;
            (void)Call<&NuviVideoInitTermType>(g_termType);
            g_termTypeSet = true;
            return;
        }
    }
    OSV_ERR_TRACE("terminalType is invalid terminalType[%d].", static_cast<int>(terminalType));
}

}  // namespace

extern "C" {

void NuviVideoVlinkSetCpuInfo(const OsvCpuInfoIn *rec)
{
    if (rec == nullptr) {
        return;
    }
    g_cpuInfo.valid = 1;
    g_cpuInfo.termType = rec->termType;
    g_cpuInfo.masterFlag = static_cast<u8>(rec->masterFlag);
    g_cpuInfo.masterCpuId = rec->masterCpuId;
    g_cpuInfo.slaveCpuId = rec->slaveCpuId;
    g_cpuInfo.cpuId = rec->cpuId;
}

OsvCpuInfo NuviVideoGetCpuInfo(void)
{
    return g_cpuInfo;
}

// Answers from NuviVideoGetCpuId and not from the cpuId kept in g_cpuInfo.
u32 NuviVideoGetCurCpuId(void)
{
    return NuviVideoGetCpuId();
}

u32 OsvCheckInitStatus(void)
{
    return g_initStatus.load();
}

// The status is a flag and not a result code: non-zero means the layer is up. OS_VideoExit passes
// 0 too, which writes the same log text as a start that failed.
void VideoVlinkSetInitStatus(u32 status)
{
    g_initStatus.store(status);
    const char *text = status != 0 ? "OSV Init success." : "OSV Init failed!";
    OSV_DEBUG_LOG("%s", text);
    JVQV_LOG(JVQV_LOG_INFO, "%s", text);
}

u32 OsvGetTermType(void)
{
    return g_termType;
}

// The CPU record has to be stored before OS_InitVideoPort, which fails without it; the same record
// supplies the terminal type. The constant 1 asks for a real start, as 0 would be turned down.
u32 OS_VideoInit(const OsvCpuInfoIn *rec)
{
    if (rec == nullptr) {
        std::printf("OS_InitVideoPort failed\n");
        return JVQV_ERR;
    }
    OsvCpuInfoIn copy = *rec;
    NuviVideoVlinkSetCpuInfo(&copy);
    (void)VideoVlinkDlopenInit();
    OSV_InitialLogRecord();
    if (OS_InitVideoPort(1, copy.termType, copy.cpuId) != JVQV_OK) {
        std::printf("OS_InitVideoPort failed\n");
        return JVQV_ERR;
    }
    return JVQV_OK;
}

// While the layer is down there is nothing to clear, so a call before start-up or after
// OS_VideoExit succeeds at once.
u32 OS_VideoStopLinks(void)
{
    if (g_initStatus.load() == 0) {
        return JVQV_OK;
    }
    const u32 ret = OSV_ClearAllPileLink();
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("clear all links failed! ret[%u].", ret);
    }
    return ret;
}

// The status drops first, so OsvCheckInitStatus already reports the layer down while the callbacks
// go, and the link is unloaded last. Resetting the terminal type flag lets the next start-up
// choose another type. Links are not cleared here: OS_VideoStopLinks does that only while the
// status is non-zero, so it has to be called before.
void OS_VideoExit(void)
{
    VideoVlinkSetInitStatus(0);
    ClearRegistry();
    g_cpuInfo = OsvCpuInfo{};
    g_termTypeSet = false;
    g_termType = 0;
    OsvVlinkUnload();
}

// A failed blend or mouse set-up ends the start early. The result of VideoVlinkInit goes only into
// the init status, while the value returned is that of the overlay registration, so a caller that
// must know whether the link is up asks OsvCheckInitStatus. An unlisted terminal type is logged
// and does not stop the start.
u32 OS_InitVideoPort(u32 reallyInit, u32 terminalType, u32 cpuId)
{
    (void)cpuId;
    if (g_cpuInfo.valid == 0) {
        OSV_ERR_TRACE("is not init cpu func");
        return JVQV_ERR;
    }
    OSV_DEBUG_LOG("OS InitVideoPort: reallyInit[%u].", reallyInit);
    JVQV_LOG(JVQV_LOG_INFO, "OS InitVideoPort: reallyInit[%u].", reallyInit);
    if (reallyInit == 0) {
        OSV_ERR_TRACE("not really init!");
        return JVQV_ERR;
    }
    VideoVlinkInitTermType(terminalType);
    VlinkRegisterOSVLinkTraceCallBack();
    // Empties the slots on each start, so the engine has to register its callbacks after this
    // point; earlier ones are gone.
    ClearRegistry();
    u32 ret = OsvInitViblendCfg();
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("InitViblendCfg failed!");
        return ret;
    }
    ret = OSV_InitMouseCfg();
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("OSV_InitMouseCfg failed!");
        return ret;
    }
    OsvInitNodeTable();
    ret = VideoVlinkInit();
    OSV_DEBUG_LOG("OS VLink_Init return: ret[%d].", static_cast<int>(ret));
    JVQV_LOG(JVQV_LOG_INFO, "OS VLink_Init return: ret[%d].", static_cast<int>(ret));
    // Turns the link's result, where 0 is success, into the flag, where 1 is up.
    VideoVlinkSetInitStatus(ret == 0 ? 1u : 0u);
    ret = OsVLinkInitOverlayConfig();
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("OsVLinkInitOverlayConfig failed!");
    }
    return ret;
}

u32 OS_SetDecReleaseBuffer(void *fn) { return Store(g_reg.decRelease, fn); }
u32 OS_SetEncCreate(void *fn) { return Store(g_reg.encCreate, fn); }
u32 OS_SetImageHeaderMalloc(void *fn) { return Store(g_reg.headerMalloc, fn); }
u32 OS_SetImageHeaderFree(void *fn) { return Store(g_reg.headerFree, fn); }

// One registration fills three slots: the engine's function becomes both the encode and the output
// callback, and the local output slot gets VideoVlinkProcessOneFrame, which loads outputProcess
// and calls it. outputProcess is stored before the relay, so code that picks up the relay during a
// first registration finds a function behind it.
u32 OS_SetEncProcessBuffer(void *fn)
{
    if (fn == nullptr) {
        return JVQV_ERR;
    }
    g_reg.encProcess.store(fn);
    g_reg.outputProcess.store(fn);
    g_reg.localOutputProcess.store(reinterpret_cast<void *>(&VideoVlinkProcessOneFrame));
    return JVQV_OK;
}

u32 OS_SetVdmProcessBuffer(void *fn)
{
    if (fn == nullptr) {
        OSV_ERR_TRACE("vdmOutFunc is nullptr");
        return JVQV_ERR;
    }
    return Store(g_reg.vdmProcess, fn);
}

u32 OS_SetMouseInfoSendFunc(void *fn)
{
    if (fn == nullptr) {
        OSV_ERR_TRACE("MouseInfoSendFunc is nullptr");
        return JVQV_ERR;
    }
    return Store(g_reg.mouseInfoSend, fn);
}

void *OsGetDecReleaseBuffer(void) { return g_reg.decRelease.load(); }
void *OsGetEncProcessBuffer(void) { return g_reg.encProcess.load(); }
void *OsGetEncCreateFunc(void) { return g_reg.encCreate.load(); }
u64 OS_GetDataAuxInKey(void) { return g_reg.dataAuxInKey.load(); }
void *OsGetOutputProcessBuffer(void) { return g_reg.outputProcess.load(); }
void *OsGetLocalOutputProcessBuffer(void) { return g_reg.localOutputProcess.load(); }
void *OsGetVdmProcessBuffer(void) { return g_reg.vdmProcess.load(); }
void *OsGetSendMouseInfoCb(void) { return g_reg.mouseInfoSend.load(); }
void *OsGetImageHeaderMalloc(void) { return g_reg.headerMalloc.load(); }
void *OsGetImageHeaderFree(void) { return g_reg.headerFree.load(); }

// The engine speaks in input ports and the link in nodes, so the port is translated first: port 26
// becomes node 27. A port without a node is refused before the link sees the frame.
u32 OS_DecProcessBuffer(u32 imgNo, u32 viPort, void *frame)
{
    if (frame == nullptr) {
        OSV_ERR_TRACE("null data! viPort[%d], imgNo[%d].", static_cast<int>(viPort), static_cast<int>(imgNo));
        return JVQV_ERR;
    }
    u32 node = 0;
    if (OsvGetNodeIdxByVi(viPort, &node) != JVQV_OK) {
        OSV_ERR_TRACE("GetNodeIdxByVi failed! viPort[%d], imgNo[%d].", static_cast<int>(viPort),
                      static_cast<int>(imgNo));
        return JVQV_ERR;
    }
    u32 ret = VlinkReceiveDecFrame(node, imgNo, frame);
    OSV_TRACE(JVQV_TRACE_DEBUG, "ReceiveDecFrame end: ret[0x%x]. imgNo[%d], viPort[%d], ulDecNod[%d].", ret,
              static_cast<int>(imgNo), static_cast<int>(viPort), static_cast<int>(node));
    // OSV_FRAME_NOT_SHOWN goes back to the caller like any other result, but it is an expected
    // outcome and gets no warning.
    if (ret != 0 && ret != OSV_FRAME_NOT_SHOWN) {
        OSV_WARN_TRACE("ReceiveDecFrame failed! imgNo[%d], viPort[%d], ulDecNod[%d].", static_cast<int>(imgNo),
                       static_cast<int>(viPort), static_cast<int>(node));
    }
    return ret;
}

// The second 32-bit word of the frame is the node type, and it decides whether the link is asked
// to release the buffer. Encoder and UVC frames go to the link; WEB_CAP and AI_OUT frames need no
// release here and count as success.
u32 OS_EncReleaseBuffer(u32 imgNo, void *frame)
{
    if (frame == nullptr) {
        OSV_ERR_TRACE("null data! ulImgNo[%u].", imgNo);
        return JVQV_ERR;
    }
    u32 words[2];
    // Copying the first eight bytes reads both words without assuming any alignment of the frame.
    std::memcpy(words, frame, sizeof(words));
    switch (words[1]) {
        case OS_E_NODE_ENC:
        case OS_E_NODE_UVC:
            return VlinkReleaseEncFrame(frame);
        case OS_E_NODE_WEB_CAP:
        case OS_E_NODE_AI_OUT:
            return JVQV_OK;
        default:
            return JVQV_ERR;
    }
}

// The engine's output function answers non-zero when it took the picture;
// this relay answers as the layer's other entries do.
i32 VideoVlinkProcessOneFrame(u32 imgNo, u32 arg, u32 outputType, void *header)
{
    if (header == nullptr) {
        OSV_ERR_TRACE("null buf! imgNo[%u].", imgNo);
        return static_cast<i32>(JVQV_ERR);
    }
    const u32 stamp[3] = {2, 1, 0};
    // Written before the callback is looked up, so the header is altered even when no output
    // function is registered and the call fails.
    std::memcpy(static_cast<u8 *>(header) + OSV_STAMP_OFFSET, stamp, sizeof(stamp));
    void *fn = g_reg.outputProcess.load();
    if (fn == nullptr) {
        OSV_ERR_TRACE("null outputFunc! imgNo[%u].", imgNo);
        return static_cast<i32>(JVQV_ERR);
    }
    u32 r = reinterpret_cast<OutputProcessFn>(fn)(imgNo, arg, outputType, header);
    if (r == 0) {
        OSV_ERR_TRACE("Func failed! imgNo[%u], Type[%d], d[%d], g[%d], d[%d].", imgNo, static_cast<int>(outputType), 2,
                      1, 0);
        return static_cast<i32>(JVQV_ERR);
    }
    OSV_TRACE(JVQV_TRACE_DEBUG, "Func success. imgNo[%u], Type[%d], d[%d], g[%d], d[%d].", imgNo,
              static_cast<int>(outputType), 2, 1, 0);
    return static_cast<i32>(JVQV_OK);
}

u32 OSV_SetOutputDisplayModeProc(u32 displayMode, u32 frameRate)
{
    OSV_INFO_TRACE("OSV_SetOutputDisplayModeProc displayMode [%u] framerate [%u] enter", displayMode, frameRate);
    int ret = Call<&NuviVideoSetVoDisplayMode>(static_cast<NuviVideoDisplayMode>(displayMode), frameRate);
    if (ret == 0) {
        OSV_INFO_TRACE("OSV_SetOutputDisplayModeProc succes");
    } else {
        OSV_ERR_TRACE("OSV_SetOutputDisplayModeProc failed");
    }
    // The int goes back bit for bit, so a -1 would arrive as 0xFFFFFFFF; 0 is the value to test
    // for.
    return static_cast<u32>(ret);
}

void SetSrEnable(bool enable)
{
    if (Call<&NuviVideoSetSrEnableInAdapt>(enable) == 0) {
        OSV_INFO_TRACE("SetSrEnable succes");
    } else {
        OSV_ERR_TRACE("SetSrEnable failed");
    }
}

// Last step of OS_InitVideoPort, which returns this result as its own.
u32 OsVLinkInitOverlayConfig(void)
{
    int ret = Call<&NuviVideoRegistVlinkOverlayCallBack>(reinterpret_cast<void *>(&OsvSetOverlayConfig));
    OSV_DEBUG_LOG("NuviVideoRegistVlinkOverlayCallBack ret = %d", ret);
    return static_cast<u32>(ret);
}

u32 VideoVlinkDlopenInit(void) { return JVQV_OK; }
u32 VioSetVlinkCorrectionParam(void) { return JVQV_ERR; }
u32 VlinkPresetNotify(void) { return JVQV_ERR; }

}  // extern "C"
