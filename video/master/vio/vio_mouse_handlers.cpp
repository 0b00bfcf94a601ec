/*
 * The mouse messages of main control: the local mouse (stream 200) handed
 * to the OS layer, cursor updates and the shared screen size to the remote
 * cursor's logic, the mouse queues, and the marking of the sub-pictures
 * that draw the remote mouse.
 */
#include <cstring>

#include "jvqv_main_ctrl.h"
#include "os_queue.h"
#include "vio_internal.h"
#include "vio_logic_mouse.h"
#include "vio_logic_mouse_queue.h"
#include "vio_logic_output.h"
#include "vio_mouse.h"

namespace {

constexpr u32 kLocalMouse = VIO_LOCAL_MOUSE_STM;
// The inputs "ZIR_AUX 1".."ZIR_AUX 9", the only ones a remote mouse feeds.
constexpr u32 kZirFirst = 52;
constexpr u32 kZirLast = 60;

// Read and written on the VIO task only.
u32 s_bLocalMouseRunning = 0;

const VioSeams &Os() { return *VioSeamsInUse(); }

// The decoder stream of remote mouse stream m's record; false for an inactive
// record when active is asked for.
bool RemoteMouseDecStm(u32 m, bool active, u32 *decStm)
{
    u8 flags[4] = {};
    u32 que = 0;
    *decStm = 0;
    VideoGetMouseRecord(m, flags, decStm, &que);
    return !active || flags[0] != 0;
}

// The first of the inputs 52..60 that decoder stream decStm feeds, or 92.
u32 ZirInputOf(u32 decStm)
{
    for (u32 port = kZirFirst; port <= kZirLast; port++) {
        if (g_inPortManager[port].info.stmNo == decStm) {
            return port;
        }
    }
    return VIO_E_INPUT_INDEX_BUTT;
}

}  // namespace

u32 VioLocalMouseRunning(void) { return s_bLocalMouseRunning; }

void VIOSetMouseState(u16 sub, u64, u32)
{
    VIO_LOG_INFO("set mouse state");
    VIO_MouseStateChanged(sub == 1 ? 1 : 0);
}

void VIOSetShareScreenInfo(u16, u64 p1, u32 p2)
{
    const u32 width = static_cast<u32>(p1);
    if (VIO_LogicCtrlSetDataAuxScreenInfo(width, p2) != 0) {
        VIO_DBG_ERR("set data aux screen info error ! ScreenWidth[%u] ScreenHeight[%u]", width, p2);
    }
}

void VIOLocalMouseShowEnable(u16, u64 p1, u32 p2)
{
    const u32 stm = static_cast<u32>(p1);
    const u32 on = p2 == 1 ? 1 : 0;
    if (Os().os.osMouseShowEnable(stm, on) != VIO_OK) {
        VIO_DBG_ERR("Set Mouse Show Enable[%d] isOpen[%d] failed", static_cast<int>(stm), static_cast<int>(on));
    }
}

void VIOLocalMouseSetIndependent(u16, u64 p1, u32 p2)
{
    const u32 stm = static_cast<u32>(p1);
    const u8 on = p2 == 1 ? 1 : 0;
    if (Os().os.osSetLocalMouseIndependent(stm, on) != VIO_OK) {
        VIO_ERR_TRACE("Set Mouse[%u] Independent[%d] failed!", stm, on);
        VIO_DBG_ERR("Set Mouse[%u] Independent[%d] failed!", stm, on);
    }
}

void VIOLocalMouseSetParam(u16 sub, u64 p1, u32 p2)
{
    void *rec = VioPayload(p1);
    if (rec == nullptr) {
        VIO_NULL_TRACE("param1");
        return;
    }
    if (p2 != sizeof(VIO_S_MOUSE_PARAM)) {
        VIO_ERR_TRACE("param size[%d] not equal to VIO_S_MOUSE_PARAM!", static_cast<int>(p2));
        VIO_DBG_ERR("param size[%d] not equal to VIO_S_MOUSE_PARAM!", static_cast<int>(p2));
        VIO_McMntMemFreeMem(__func__, __LINE__, rec);
        return;
    }
    VIO_S_MOUSE_PARAM param{};
    std::memcpy(&param, rec, sizeof(param));
    VIO_McMntMemFreeMem(__func__, __LINE__, rec);
    if (Os().os.osSetLocalMouseParam(sub, &param) != VIO_OK) {
        VIO_ERR_TRACE("Set Mouse[%u] param failed!", static_cast<u32>(sub));
        VIO_DBG_ERR("Set Mouse[%u] param failed!", static_cast<u32>(sub));
    }
}

void VIOLocalMouseAttach(u16, u64 p1, u32 p2)
{
    const u32 stm = static_cast<u32>(p1);
    if (Os().os.osAttachLocalMouse2Vi(stm, VIO_GetInputIndexByVideo(p2)) != VIO_OK) {
        VIO_ERR_TRACE("Attach Mouse[%u] to inEngNo[%u] failed!", stm, p2);
        VIO_DBG_ERR("Attach Mouse[%u] to inEngNo[%u] failed!", stm, p2);
    }
}

void VIOLocalMouseStart(u16, u64 p1, u32)
{
    const u32 stm = static_cast<u32>(p1);
    if (stm == kLocalMouse) {
        s_bLocalMouseRunning = 1;
    }
    if (Os().os.osMouseStart(stm) != VIO_OK) {
        VIO_DBG_ERR("Set OS_MouseStart[%d] fail", static_cast<int>(stm));
    }
}

void VIOLocalMouseStop(u16, u64 p1, u32)
{
    const u32 stm = static_cast<u32>(p1);
    const u32 r = Os().os.osMouseStop(stm);
    if (stm == kLocalMouse) {
        s_bLocalMouseRunning = 0;
    }
    if (r != VIO_OK) {
        VIO_DBG_ERR("Set OS_MouseStop[%d] fail", static_cast<int>(stm));
    }
}

void VIOSetLocalMouseQueHandle(u16, u64 p1, u32 p2)
{
    const u32 que = static_cast<u32>(p1);
    if (!g_useCallback.load() && OsShmAdvancedInitQueue(que, "VIDEO") != 0) {
        VIO_DBG_ERR("OsShmAdvancedInitQueue LocalMouse[%u] QueHandle[%u] fail", p2, que);
        return;
    }
    if (p2 == kLocalMouse) {
        if (Os().os.osSetLocalMouseQueHandle(kLocalMouse, que) != VIO_OK) {
            VIO_DBG_ERR("Set LocalMouse[%u] QueHandle[%u] fail", p2, que);
            return;
        }
    } else if (VioSetRemoteMouseQueHandle(p2, que) != VIO_OK) {
        VIO_DBG_ERR("Set RemoteMouse[%u] QueHandle[%u] fail", p2, que);
        return;
    }
    VIO_INFO_TRACE("Set LocalMouse[%d] QueHandle[%d] success", static_cast<int>(p2), static_cast<int>(que));
}

void VioMainDeleteMouseQueHandle(u16, u64 p1, u32 p2)
{
    const u32 que = static_cast<u32>(p1);
    if (p2 == kLocalMouse && s_bLocalMouseRunning != 0) {
        VIO_DBG_ERR("mouseStmNo[%u] not stopped, queHandle[%u]", p2, que);
        return;
    }
    if (VioDeleteMouseQueHandle(p2, que) != VIO_OK) {
        VIO_DBG_ERR("delete mouse[%u] queHandle[%u] fail", p2, que);
    }
}

void VIORemoteMouseDisconnectFromVi(u16, u64 p1, u32 p2)
{
    if (VIO_LogicCtrlSetMouseIndependent(p2, 0) != VIO_OK) {
        VIO_DBG_ERR("VIO_LogicCtrlSetMouse dependent fail, mouseStmNo[%u] viPort[%u]", static_cast<u32>(p1), p2);
    }
}

void VIORemoteMouseConnect(u16, u64 p1, u32 p2)
{
    const u32 m = static_cast<u32>(p1);
    if (m < VIO_REMOTE_MOUSE_FIRST || m > VIO_REMOTE_MOUSE_LAST) {
        return;
    }
    u32 decStm = 0;
    (void)RemoteMouseDecStm(m, false, &decStm);
    const u32 port = ZirInputOf(decStm);
    if (port == VIO_E_INPUT_INDEX_BUTT) {
        return;
    }
    if (VIO_LogicCtrlSetMouseIndependent(g_inPortManager[port].info.videoPort, 1) != VIO_OK) {
        VIO_DBG_ERR("VIO_LogicCtrlSetMouseIndependent fail, mouseStmNo[%u], DecStmNo[%u], viport[%u]", m, p2, port);
    }
}

void VIO_SetMouseDisplay(u32 port)
{
    if (VioLogicCtrlSetMouseDisplayId(port) != VIO_OK) {
        VIO_DBG_ERR("VioLogicCtrlSetMouseDisplayId[%u] fail", port);
    }
}

void SetMouseIndependFlag(u32 port, VIO_S_VO_MULTIPIC *record)
{
    if (record == nullptr) {
        VIO_NULL_TRACE("param");
        return;
    }
    u32 n = VIO_E_INPUT_INDEX_BUTT;
    for (u32 m = VIO_REMOTE_MOUSE_FIRST; m <= VIO_REMOTE_MOUSE_LAST && n == VIO_E_INPUT_INDEX_BUTT; m++) {
        u32 decStm = 0;
        if (RemoteMouseDecStm(m, true, &decStm)) {
            n = ZirInputOf(decStm);
        }
    }
    for (size_t j = 0; j < VIO_MP_SOURCE_NUM; j++) {
        VIO_S_MP_SOURCE &src = record->astMpSource[j];
        if (src.CapHandle != n && src.sourcePort != n) {
            continue;
        }
        src.mouseIndepFlag = 1;
        VIO_LOG_INFO("Set astMpSource[%zu] mouseIndepFlag to enble, devId:%u", j, n);
        VIO_SetMouseDisplay(port);
    }
}

void VIOLogicCtrlUpdateMouseInfo(u16 sub, u64 p1, u32 p2)
{
    void *buf = VioPayload(p1);
    if (buf == nullptr) {
        VIO_NULL_TRACE("pstParam");
        return;
    }
    // A cursor update carries its 28-byte header at least.
    if (p2 < VIO_MOUSE_UPDATE_HEADER_LEN) {
        VIO_DBG_ERR("mouse[%u] info length[%u] is shorter than its header", static_cast<u32>(sub), p2);
    } else {
        CopyRemoteMousePositionParam(buf);
        if (s_bLocalMouseRunning == 0) {
            (void)VioSeamsInUse()->logic.logicCtrlUpdateMouseInfo(sub, buf);
        }
        VIO_LogicCtrlDropMousePixels(buf);
    }
    (void)JVQV_ReturnBuffer(buf, p2, JVQV_BUFFER_MSG);
}

extern "C" void VioStopCopyRemoteMousePosition(void)
{
    VioCloseCopyRemoteMousePosition();
    VIO_DebugLog(__func__, __LINE__, "INFO: VioCloseCopyRemoteMousePosition success");
}
