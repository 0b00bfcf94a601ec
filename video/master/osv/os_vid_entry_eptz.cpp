/*
 * The pan-tilt-zoom entries of the input/output control: the master's
 * moves and boundary state, and the slave's input 67 told by inline MSC
 * messages to its VLKS task while it answers its heartbeat.
 */
#include <cstring>

#include "nuvi_video_eptz.h"
#include "nuvi_video_slave_sync.h"
#include "os_vid_entry.h"
#include "os_vid_api.h"
#include "os_vid_internal.h"

namespace {

constexpr u32 kTaskVlks = 143;
constexpr u32 kSlaveEptzPort = 67;
constexpr u32 kInlineMsgLen = 24;
constexpr u16 kMsgPanTilt = 0xa00b;
constexpr u16 kMsgZoom = 0xa00c;
constexpr u16 kMsgMove = 0xa00f;
constexpr u16 kMsgSpeed = 0xa010;

// An inline request for the slave's input 67; the send's result.
u32 Eptz2Slave(u32 viPort, u16 msgId, u32 value)
{
    if (viPort != kSlaveEptzPort) {
        OSV_ERR_TRACE("invalid slave viPort[%u]! only %u is on the slave.", viPort, kSlaveEptzPort);
        return JVQV_ERR;
    }
    TagJvqvSmsg msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.kind = 0;
    msg.routeWord = kInlineMsgLen;
    msg.usMsgID = msgId;
    msg.usSubMsgID = static_cast<u16>(viPort);
    msg.ulParam1 = value;
    return OsvSendToSlave(kTaskVlks, &msg);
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

}  // extern "C"
