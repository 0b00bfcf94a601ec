/*
 * Input node forwarders and screen notifications (os_vid_vi_process.h). The
 * forwarders run on the input/output task and touch no state of this layer;
 * the notifications run on the link's capture threads.
 */
#include "os_vid_vi_process.h"

#include <cstring>

#include "os_vid_internal.h"
#include "os_vid_vlink_bind.h"

namespace {

#define OSV_TASK_VCTL 1u
#define OSV_TASK_VIO 3u
#define OSV_OVERLAY_TYPE_MAX 4u

const u32 kOverlayTypes[OSV_OVERLAY_TYPE_MAX + 1] = {0, 1, 0, 3, 2};

u32 NuviVideoGetQueHandleFromDataAuxInAdapt(u32 node, u32 *handle)
{
    if (handle == nullptr) {
        OSV_ERR_TRACE("NuviVideoViGetQueHandle failed , ret[%d].", 1);
        return JVQV_ERR;
    }
    unsigned int h = *handle;
    int ret = Call<&NuviVideoVlinkGetQueHandle>(node, h);
    if (ret != 0) {
        OSV_ERR_TRACE("NuviVideoViGetQueHandle failed , ret[%d].", ret);
        return JVQV_ERR;
    }
    *handle = h;
    OSV_INFO_TRACE("NuviVideoViGetQueHandle success , node[%d], queHandle[%d].", static_cast<int>(node),
                   static_cast<int>(h));
    return JVQV_OK;
}

u32 FilterWindows(bool add, u32 imgNo, u32 count, u64 *windows)
{
    static_assert(sizeof(unsigned long) == sizeof(u64), "window handles are 64-bit");
    auto *handles = reinterpret_cast<unsigned long *>(windows);
    int ret = add ? Call<&NuviVideoVlinkAddFilterWindow>(imgNo, count, handles)
                  : Call<&NuviVideoVlinkDeleteFilterWindow>(imgNo, count, handles);
    const char *name = add ? "NuviVideoVlinkAddFilterWindow" : "NuviVideoVlinkDeleteFilterWindow";
    if (ret != 0) {
        OSV_ERR_TRACE("%s failed , ret[%d].", name, ret);
        return JVQV_ERR;
    }
    OSV_INFO_TRACE("%s success , imgNo[%u]", name, imgNo);
    return JVQV_OK;
}

void ScreenNotify(u16 msgId, const char *what, u32 viPort, u32 status)
{
    TagJvqvSmsg msg = {};
    msg.kind = 1;
    msg.routeWord = 1;
    msg.usMsgID = msgId;
    msg.ulParam1 = viPort;
    msg.ulParam2 = status;
    u32 ret = JVQV_SendMsg(JVQV_GetLocalCpuId(), OSV_TASK_VIO, JVQV_GetLocalCpuId(), OSV_TASK_VCTL, &msg);
    JVQV_LOG(JVQV_LOG_INFO, "send %s ret=%d, viPort=%u status=%u", what, static_cast<int>(ret), viPort, status);
}

}  // namespace

u32 NuviVideoViFreezeAppShareNode(u32 imgNo, bool freeze, std::vector<NuviVideoDefreezeStrategy> &strategies)
{
    int ret = Call<&NuviVideoVlinkFreezeLastFrame>(imgNo, freeze, strategies);
    if (ret != 0) {
        OSV_ERR_TRACE("freezeLastFrame failed , ret[%d].", ret);
        return JVQV_ERR;
    }
    OSV_INFO_TRACE("freezeLastFrame success , node[%d]", static_cast<int>(imgNo));
    return JVQV_OK;
}

extern "C" {

u32 NuviVideoGetQueHandleDataAuxInNode(u32 node, u32 *handle)
{
    return NuviVideoGetQueHandleFromDataAuxInAdapt(node, handle);
}

u32 OS_AddFilterWindow(u32 imgNo, u32 count, u64 *windows)
{
    return FilterWindows(true, imgNo, count, windows);
}

u32 OS_DeleteFilterWindow(u32 imgNo, u32 count, u64 *windows)
{
    return FilterWindows(false, imgNo, count, windows);
}

u32 NuviVideoSetAnnotationStatusAppShareNode(u32 node, int status, bool on)
{
    int ret = Call<&NuviVideoVlinkSetAnnotationStatus>(node, status, on);
    if (ret != 0) {
        OSV_ERR_TRACE("SetAnnotationStatus failed , ret[%d].", ret);
        return JVQV_ERR;
    }
    OSV_INFO_TRACE("SetAnnotationStatus success , node[%d]", static_cast<int>(node));
    return JVQV_OK;
}

u32 NuviVideoReFreshAppShareNodeParam(u32 node, const tagNuviVideoAppPositionParam *param)
{
    if (param == nullptr) {
        OSV_ERR_TRACE("setAppPositionParam failed , ret[%d].", 1);
        return JVQV_ERR;
    }
    int ret = Call<&NuviVideoVlinkSetAppPositionParam>(node, *param);
    if (ret != 0) {
        OSV_ERR_TRACE("setAppPositionParam failed , ret[%d].", ret);
        return JVQV_ERR;
    }
    OSV_INFO_TRACE("SetAppPositionParam success , node[%u]", node);
    return JVQV_OK;
}

u32 NuviVideoOverlayParamCreateNode(u32 node, u32 arg, u32 *queId, u32 overlayType)
{
    if (overlayType > OSV_OVERLAY_TYPE_MAX) {
        OSV_ERR_TRACE("overlayType[%d] error", static_cast<int>(overlayType));
        return JVQV_ERR;
    }
    if (queId == nullptr) {
        OSV_ERR_TRACE("get queId is failed");
        return JVQV_ERR;
    }
    unsigned int id = *queId;
    int ret = Call<&NuviVideoVlinkOverlayParamCreate>(node, arg, id, static_cast<AdaptOverlayType>(kOverlayTypes[overlayType]));
    if (ret != 0) {
        OSV_ERR_TRACE("get queId is failed");
        return static_cast<u32>(ret);
    }
    *queId = id;
    OSV_INFO_TRACE("OverlayParamCreateNode success, node[%u] type[%d], channelId[%u], queId[%u].", node,
                   static_cast<int>(overlayType), arg, id);
    return JVQV_OK;
}

u32 NuviVideoOverlayParamDestroyNode(u32 channelId)
{
    int ret = Call<&NuviVideoVlinkOverlayParamDestroy>(channelId);
    if (ret != 0) {
        OSV_ERR_TRACE("destroy queId is failed");
    } else {
        OSV_INFO_TRACE("OverlayParamDestroyNode success.channelId[%u]", channelId);
    }
    return static_cast<u32>(ret);
}

u32 NuviVideoOverlayParamEnableNode(u32 channelId, bool enable)
{
    int ret = Call<&NuviVideoVlinkOverlayParamEnable>(channelId, enable);
    if (ret != 0) {
        OSV_ERR_TRACE("enable queId is failed");
    } else {
        OSV_INFO_TRACE("OverlayParamEnableNode success,channelId[%u],enable[%u]", channelId, enable ? 1u : 0u);
    }
    return static_cast<u32>(ret);
}

u32 NuviVideoOverlayParamUpdateNode(u32 channelId, const NuviVideoOverlayHeader *header)
{
    int ret = Call<&NuviVideoVlinkOverlayParamSet>(channelId, header);
    if (ret != 0) {
        OSV_ERR_TRACE("NuviVideoVlinkOverlayParamSet failed");
    } else {
        OSV_INFO_TRACE("NuviVideoVlinkOverlayParamSet success,channelId[%u]", channelId);
    }
    return static_cast<u32>(ret);
}

void NuviVideoViCaptureStatusNotify(u32 viPort, u32 status)
{
    ScreenNotify(VIDEO_SCREEN_CAPTURE_STATUS, "VIDEO_SCREEN_CAPTURE_STATUS", viPort, status);
}

void NuviVideoViMotionNotify(u32 viPort, u32 status)
{
    ScreenNotify(VIDEO_SCREEN_VI_MOTION, "VIDEO_SCREEN_VI_MOTION", viPort, status);
}

}  // extern "C"
