/*
 * The OS_ entries through which the input/output control reaches the video
 * OS layer, and their forwarding of requests for the slave CPU as MSC
 * messages to the slave's tasks VLKS and VLKSCFG.
 */
#include "os_vid_entry.h"

#include <atomic>
#include <cstring>

#include "os_vid_api.h"
#include "os_vid_debug.h"
#include "os_vid_internal.h"
#include "os_vid_overlay.h"

namespace {

#define OSV_TASK_VIO 3u
#define OSV_TASK_VLKSCFG 144u
#define OSV_BUF_TYPE_OVERLAY 21u
#define OSV_OVERLAY_HEAD_LEN 40u
#define OSV_MSG_OVERLAY 0xa008u

// Sends msg to the slave's task; the send's result.
u32 SendToSlave(u32 task, TagJvqvSmsg *msg)
{
    return JVQV_SendMsg(JVQV_GetLocalCpuId(), OSV_TASK_VIO, NuviVideoGetSlaveCpuId(), task, msg);
}

// A zero-filled buffer of type holding len bytes of record; null when none.
void *FilledBuffer(u32 type, const void *record, u32 len)
{
    void *buf = JVQV_GetBuffer(type, len);
    if (buf == nullptr) {
        return nullptr;
    }
    u32 heap = JVQV_GetHeapSizeByBuffType(type);
    std::memset(buf, 0, heap > len ? heap : len);
    std::memcpy(buf, record, len);
    return buf;
}

}  // namespace

extern "C" {

u32 OsvOverlayConfig2Slave(const void *overlay)
{
    if (overlay == nullptr) {
        OSV_ERR_TRACE("overlayParam is null");
        return JVQV_ERR;
    }
    u32 head[10];
    std::memcpy(head, overlay, sizeof(head));
    u32 dataLen = head[9];
    if (dataLen > JVQV_GetHeapSizeByBuffType(OSV_BUF_TYPE_OVERLAY) ||
        OSV_OVERLAY_HEAD_LEN + dataLen < OSV_OVERLAY_HEAD_LEN) {
        OSV_ERR_TRACE("JVQV_GET_BUFFER error!");
        return JVQV_ERR;
    }
    u32 len = OSV_OVERLAY_HEAD_LEN + dataLen;
    void *buf = FilledBuffer(OSV_BUF_TYPE_OVERLAY, overlay, len);
    if (buf == nullptr) {
        OSV_ERR_TRACE("JVQV_GET_BUFFER error!");
        return JVQV_ERR;
    }
    OsvOverlayParam *entry = OsvGetOverlayParamByIdx(0);
    std::memcpy(entry, overlay, 9 * sizeof(u32));
    VlinkAddOverlayCfgCnt();
    OSV_UpdateOverlayCfgTime();
    TagJvqvSmsg msg = {};
    msg.kind = 1;
    msg.routeWord = OSV_BUF_TYPE_OVERLAY;
    msg.usMsgID = OSV_MSG_OVERLAY;
    msg.usSubMsgID = 0;
    msg.ulParam1 = static_cast<u64>(reinterpret_cast<uintptr_t>(buf));
    msg.ulParam2 = len;
    u32 ret = SendToSlave(OSV_TASK_VLKSCFG, &msg);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("MSC msg failed! inEngNo[%u], usMsgID[%u], slaveCpuId[%u], ret[%d]", 0u, OSV_MSG_OVERLAY,
                      NuviVideoGetSlaveCpuId(), static_cast<int>(ret));
        (void)JVQV_ReturnBuffer(buf, len, OSV_BUF_TYPE_OVERLAY);
    }
    return ret;
}

u32 OsvSetOverlayConfig(u32 inEngNo, void *overlay)
{
    if (inEngNo != 0) {
        OSV_ERR_TRACE("no need to send config param to subSystem, inEngNo[%u]", inEngNo);
        return JVQV_ERR;
    }
    return OsvOverlayConfig2Slave(overlay);
}

}  // extern "C"
