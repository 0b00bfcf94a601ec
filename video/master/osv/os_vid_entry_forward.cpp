/*
 * The pan-tilt-zoom and cursor-rectangle entries of the input/output
 * control: the master's own, and the slave's, told by MSC messages to its
 * VLKS task while it answers its heartbeat.
 */
#include <cstring>

#include "nuvi_video_eptz.h"
#include "nuvi_video_slave_sync.h"
#include "os_vid_debug.h"
#include "os_vid_mouse.h"
#include "os_vid_entry.h"
#include "os_vid_api.h"
#include "os_vid_internal.h"
#include "os_vid_run_ctrl.h"

namespace {

constexpr u32 kTaskVlks = 143;
constexpr u32 kSlaveEptzPort = 67;
constexpr u32 kInlineMsgLen = 24;
constexpr u16 kMsgPanTilt = 0xa00b;
constexpr u16 kMsgZoom = 0xa00c;
constexpr u16 kMsgMove = 0xa00f;
constexpr u16 kMsgSpeed = 0xa010;
constexpr u16 kMsgMouseRect = 0xa012;
constexpr u16 kMsgAntiJitter = 0xa013;
constexpr u32 kBufTypeMouse = 19;
constexpr u32 kMoveLimit = 8;
constexpr u32 kSpeedLimit = 2;
constexpr u32 kCpuLimit = 7;
constexpr u32 kCpuSlave = 5;
constexpr u32 kRectCpuByte = 4;
constexpr u32 kRectDecCpu = 9;
constexpr u32 kRectDecMark = 8;
constexpr u32 kDecCpuMarked = 4;
constexpr u32 kDecMark = 98;

i32 g_slaveMouseDecCpu = 8;  // input/output task only

// An inline request for the slave's input 67; the send's result.
u32 Eptz2Slave(u32 viPort, u16 msgId, u32 value)
{
    if (viPort != kSlaveEptzPort) {
        OSV_ERR_TRACE("invalid viPort[%d].", static_cast<int>(viPort));
        return JVQV_ERR;
    }
    if (msgId == kMsgMove && value > kMoveLimit) {
        OSV_ERR_TRACE("invalid move[%d]! viPort[%d].", static_cast<int>(value), static_cast<int>(viPort));
        return JVQV_ERR;
    }
    if (msgId == kMsgSpeed && value > kSpeedLimit) {
        OSV_ERR_TRACE("invalid speed[%d]! viPort[%d].", static_cast<int>(value), static_cast<int>(viPort));
        return JVQV_ERR;
    }
    TagJvqvSmsg msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.kind = 0;
    msg.routeWord = kInlineMsgLen;
    msg.usMsgID = msgId;
    msg.usSubMsgID = static_cast<u16>(viPort);
    msg.ulParam1 = value;
    const u32 ret = OsvSendToSlave(kTaskVlks, &msg);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("MSC msg failed! usMsgID[0x%x], slaveCpuId[0x%x], ret[0x%x].", msgId, NuviVideoGetSlaveCpuId(),
                      ret);
    }
    return ret;
}

// The cursor rectangle for the slave: a copy in a type-19 buffer.
u32 MouseRect2Slave(u32 mouseId, const OsvMouseRect &rect)
{
    void *buf = OsvFilledBuffer(kBufTypeMouse, &rect, sizeof(rect));
    if (buf == nullptr) {
        OSV_ERR_TRACE("null mouseParam!");
        return JVQV_ERR;
    }
    auto *copy = static_cast<OsvMouseRect *>(buf);
    if (copy->words[kRectDecCpu] == kDecCpuMarked) {
        copy->words[kRectDecMark] = kDecMark;
    }
    const i32 decCpu = static_cast<i32>(copy->words[kRectDecCpu]);
    if (copy->words[OSV_MOUSE_RECT_SHOW] == 1 && decCpu != g_slaveMouseDecCpu) {
        OSV_INFO_TRACE("slave mouseDecCpuId is change! oldId is [%d], newId is [%d].", g_slaveMouseDecCpu, decCpu);
        OSV_DEBUG_LOG("slave mouseDecCpuId is change! oldId is [%d], newId is [%d].", g_slaveMouseDecCpu, decCpu);
        g_slaveMouseDecCpu = decCpu;
    }
    TagJvqvSmsg msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.kind = 1;
    msg.routeWord = kBufTypeMouse;
    msg.usMsgID = kMsgMouseRect;
    msg.usSubMsgID = static_cast<u16>(mouseId);
    msg.ulParam1 = static_cast<u64>(reinterpret_cast<uintptr_t>(buf));
    msg.ulParam2 = sizeof(rect);
    const u32 slave = NuviVideoGetSlaveCpuId();
    OSV_INFO_TRACE("MSC msg begin, usMsgID[0x%x], slaveCpuId[0x%x].", kMsgMouseRect, slave);
    const u32 ret = OsvSendToSlave(kTaskVlks, &msg);
    if (ret != JVQV_OK) {
        (void)JVQV_ReturnBuffer(buf, sizeof(rect), kBufTypeMouse);
        OSV_ERR_TRACE("MSC msg failed! usMsgID[0x%x], slaveCpuId[0x%x], ret[0x%x].", kMsgMouseRect, slave, ret);
    }
    OSV_INFO_TRACE("MSC msg end, usMsgID[0x%x], slaveCpuId[0x%x], ret[0x%x].", kMsgMouseRect, slave, ret);
    return ret;
}

u32 EptzValue(u32 viPort, u16 msgId, u32 value)
{
    if (OsvCheckInitStatus() == 0) {
        OSV_ERR_TRACE("OSV init not ok! viPort[%d].", static_cast<int>(viPort));
        return JVQV_ERR;
    }
    if (IsSlaveNormal() == 1 && Eptz2Slave(viPort, msgId, value) != JVQV_OK) {
        OSV_ERR_TRACE("SetEptzAbsParam2Slave failed! viPort[%d].", static_cast<int>(viPort));
        return JVQV_ERR;
    }
    return JVQV_OK;
}

}  // namespace

extern "C" {

u32 OS_SetEptzPanTiltParam(u32 viPort, u32 value)
{
    return EptzValue(viPort, kMsgPanTilt, value);
}

u32 OS_SetEptzZoomParam(u32 viPort, u32 value)
{
    return EptzValue(viPort, kMsgZoom, value);
}

u32 OS_SetEptzMove(u32 viPort, u32 toSlave, u32 move)
{
    if (OsvCheckInitStatus() == 0) {
        OSV_ERR_TRACE("OSV init not ok!");
        return JVQV_ERR;
    }
    if (toSlave == 0) {
        return OSV_SetEptzMove(viPort, move);
    }
    if (IsSlaveNormal() == 1 && Eptz2Slave(viPort, kMsgMove, move) != JVQV_OK) {
        OSV_ERR_TRACE("SetEptzMove2Slave failed! viPort[%d].", static_cast<int>(viPort));
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 OS_SetEptzMoveSpeed(u32 viPort, u32 speed)
{
    if (OsvCheckInitStatus() == 0) {
        OSV_ERR_TRACE("OSV init not ok!");
        return JVQV_ERR;
    }
    if (IsSlaveNormal() == 1 && Eptz2Slave(viPort, kMsgSpeed, speed) != JVQV_OK) {
        OSV_ERR_TRACE("SetEptzMoveSpeed2Slave failed! viPort[%d].", static_cast<int>(viPort));
        return JVQV_ERR;
    }
    return OSV_SetEptzMoveSpeed(viPort, speed);
}

u32 OS_GetEptzBoundaryState(u32 viPort, OsvEptzBoundaryState *state)
{
    if (OsvCheckInitStatus() == 0) {
        OSV_ERR_TRACE("OSV init not ok!");
        return JVQV_ERR;
    }
    if (state == nullptr) {
        OSV_ERR_TRACE("state invalid! viPort[%u].", viPort);
        return JVQV_ERR;
    }
    return OSV_GetEptzBoundaryState(viPort, state);
}

u32 OS_SetMouseSfRect(u32 mouseId, const void *rectRecord)
{
    const auto *rect = static_cast<const OsvMouseRect *>(rectRecord);
    if (rect == nullptr || mouseId >= OSV_MOUSE_NUM) {
        OSV_ERR_TRACE("invalid input. mouseId[%d].", static_cast<int>(mouseId));
        return JVQV_ERR;
    }
    const u32 cpu = reinterpret_cast<const u8 *>(rect)[kRectCpuByte];
    if (cpu > kCpuLimit) {
        OSV_TRACE(JVQV_TRACE_DEBUG, "invalid mouseCpuId[%d]! ", static_cast<int>(cpu));
        return JVQV_ERR;
    }
    if (cpu == kCpuSlave) {
        if (IsSlaveNormal() != 1) {
            OSV_WARN_TRACE("msc sync abnormal! can't set slave !");
            return JVQV_ERR;
        }
        OSV_INFO_TRACE("request slave to set mouseRect begin.");
        const u32 ret = MouseRect2Slave(mouseId, *rect);
        if (ret != JVQV_OK) {
            OSV_ERR_TRACE("request slave to set mouse failed! ret[%d].", static_cast<int>(ret));
        }
        OSV_INFO_TRACE("request slave to set mouse end, ret[%d].", static_cast<int>(ret));
        return ret;
    }
    OSV_INFO_TRACE("set master mouseRect begin.");
    const u32 ret = OSV_SetMouseSfRect(mouseId, rect);
    OSV_INFO_TRACE("set master mouseRect end, ret[%d].", static_cast<int>(ret));
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("set master mouseRect failed!");
        return ret;
    }
    return JVQV_OK;
}

u32 OS_SetDecAntiJitterSwitch(u32 decPort, u32 status)
{
    const u32 master = VlinkSetDecAntiJitterSwitch(decPort, status);
    if (master == JVQV_OK) {
        OSV_INFO_TRACE("Set Dec AntiJitter Switch ok. decPort[%d]: status[%d].", static_cast<int>(decPort),
                       static_cast<int>(status));
    } else {
        OSV_ERR_TRACE("Set Dec AntiJitter Switch failed! decPort[%d]: status[%d].", static_cast<int>(decPort),
                      static_cast<int>(status));
    }
    if (IsSlaveNormal() != 1) {
        OSV_WARN_TRACE("msc sync abnormal! can't set slave !");
        return master;
    }
    OSV_INFO_TRACE("request slave to set Dec AntiJitter begin.");
    TagJvqvSmsg msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.kind = 0;
    msg.routeWord = kInlineMsgLen;
    msg.usMsgID = kMsgAntiJitter;
    msg.ulParam1 = decPort;
    msg.ulParam2 = status;
    const u32 slave = NuviVideoGetSlaveCpuId();
    const u32 ret = OsvSendToSlave(kTaskVlks, &msg);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("MSC msg failed! usMsgID[0x%x], slaveCpuId[0x%x], ret[0x%x].", kMsgAntiJitter, slave, ret);
    }
    OSV_INFO_TRACE("MSC msg end, usMsgID[0x%x], slaveCpuId[0x%x], ret[0x%x].", kMsgAntiJitter, slave, ret);
    OSV_INFO_TRACE("request slave to set  Dec AntiJitter end, ret[%d].", static_cast<int>(ret));
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("request slave to set Dec AntiJitter failed! ret[%d].", static_cast<int>(ret));
    }
    return ret;
}

u32 OS_SetCutoutSrcRect(u32 viPort, const tagOS_S_CUTOUT_PARAM *cutOut)
{
    if (OsvCheckInitStatus() == 0) {
        OSV_ERR_TRACE("OSV init not ok! viPortId[%d].", static_cast<int>(viPort));
        return JVQV_ERR;
    }
    if (cutOut == nullptr) {
        OSV_ERR_TRACE("param is null! viPortId[%d].", static_cast<int>(viPort));
        return JVQV_ERR;
    }
    const tagOS_S_CUTOUT_RECT &in = cutOut->region[0].rect[0];
    const OsvEptzRect rect = {in.left, in.top, in.left + in.width, in.top + in.height};
    return OSV_SetEptzRect(viPort, &rect, 0);
}

u32 OS_GetCurrentLocation(u32 viPort, tagOS_S_CUTOUT_PARAM *cutOut)
{
    if (OsvCheckInitStatus() == 0) {
        OSV_ERR_TRACE("OSV init not ok!");
        return JVQV_ERR;
    }
    if (cutOut == nullptr) {
        OSV_ERR_TRACE("param invalid! viPort[%d].", static_cast<int>(viPort));
        return JVQV_ERR;
    }
    OsvEptzRect rect{};
    const u32 ret = OSV_GetCurrentLocation(viPort, &rect);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("OSV_GetCurrentLocation fail!");
        return ret;
    }
    tagOS_S_CUTOUT_REGION &region = cutOut->region[0];
    cutOut->num = 1;
    region.rect[0] = {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    region.flag[0] = 0;
    region.flag[1] = 0;
    return JVQV_OK;
}

}  // extern "C"
