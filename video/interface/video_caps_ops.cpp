// Video capability, pan-tilt-zoom, overlay and snapshot operations: each one
// checks its arguments, sends one message to the engine's control task and
// returns its status. Image verification hands the engine only pictures
// whose real path lies under the configuration root or an image folder.
#include "nuvi_video_caps.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "os_file.h"
#include "video_allowed_path.h"
#include "video_request.h"

namespace {

using nuvi::video::RefuseNull;
using nuvi::video::VideoRequest;

// Data of a stream loop request.
struct LoopParam {
    u32 encNo;
    u32 decNo;
    NuviVideoLoopMode mode;
    u32 reserved;
};
static_assert(sizeof(LoopParam) == 16, "loop request data is 16 bytes");

// Reads a one-byte answer and stores it into *out only on success.
u32 ReadFlag(VideoRequest &req, u32 inEngNo, bool *out, const char *name)
{
    if (out == nullptr) {
        return RefuseNull(req.Op(), name, NUVI_VIDEO_ERR);
    }
    u8 answer = 0;
    const u32 ret = req.Sub(inEngNo).Read(&answer, sizeof(answer));
    if (ret == NUVI_VIDEO_OK) {
        *out = answer != 0;
    }
    return ret;
}

}  // namespace

extern "C" {

u32 NuviVideoGetCapability(NuviVideoQueryCapabilityType type, NuviVideoCapability *capability)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_GET_CAPABILITY);
    if (capability == nullptr) {
        return RefuseNull(req.Op(), "capability", NUVI_VIDEO_ERR);
    }
    return req.Param2(static_cast<u32>(type)).Read(capability, sizeof(*capability));
}

/* ---- pan-tilt-zoom ---- */

u32 NuviVideoSetViPortEptzParam(u32 inEngNo, NuviVideoEptzCtrlParam *eptzParams)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_SET_VI_CUTOUT_PARAM);
    if (inEngNo > NUVI_VIDEO_MAX_IN_ENG_NO) {
        VIDEO_REFUSE_LOG("port[%u] is invalid", inEngNo);
        return NUVI_VIDEO_ERR_ENG_NO;
    }
    if (eptzParams == nullptr) {
        return RefuseNull(req.Op(), "eptzParams", NUVI_VIDEO_ERR);
    }
    return req.Sub(inEngNo).Sync(eptzParams, sizeof(*eptzParams));
}

u32 NuviVideoSetViPortPtzfParam(u32 inEngNo, NuviVideoPtzfCtrlParam *ptzfParams)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_SET_VI_PTZF_PARAM);
    if (inEngNo > NUVI_VIDEO_MAX_IN_ENG_NO) {
        VIDEO_REFUSE_LOG("port[%u] is invalid", inEngNo);
        return NUVI_VIDEO_ERR_ENG_NO;
    }
    if (ptzfParams == nullptr) {
        return RefuseNull(req.Op(), "ptzfParams", NUVI_VIDEO_ERR);
    }
    return req.Sub(inEngNo).Sync(ptzfParams, sizeof(*ptzfParams));
}

u32 NuviVideoGetViPortEptzParam(u32 inEngNo, NuviVideoEptzCtrlParam *eptzParams)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_GET_VI_CUTOUT_PARAM);
    if (eptzParams == nullptr) {
        return RefuseNull(req.Op(), "eptzParams", NUVI_VIDEO_ERR);
    }
    return req.Sub(inEngNo).Read(eptzParams, sizeof(*eptzParams));
}

u32 NuviVideoGetViPortPtzfParam(u32 inEngNo, NuviVideoPtzfCtrlParam *ptzfParams)
{
    // A null record is refused by the send.
    return VIDEO_REQUEST(NUVI_VIDEO_MSG_GET_VI_PTZF_PARAM).Sub(inEngNo).Read(ptzfParams, sizeof(*ptzfParams));
}

u32 NuviVideoExecutViPortTrackingParam(u32 inEngNo)
{
    return VIDEO_REQUEST(NUVI_VIDEO_MSG_EXECUT_VI_TRACKING_PARAM).Sub(inEngNo).Sync();
}

u32 NuviVideoGetViPortPtStatus(u32 inEngNo, bool *ptStatus)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_GET_VI_PT_STATUS);
    return ReadFlag(req, inEngNo, ptStatus, "ptStatus");
}

u32 NuviVideoGetViPortAFStatus(u32 inEngNo, bool *afStatus)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_GET_VI_AF_STATUS);
    return ReadFlag(req, inEngNo, afStatus, "afStatus");
}

u32 NuviVideoSetViFaceQueHandle(u32 inEngNo, u32 queId)
{
    return VIDEO_REQUEST(NUVI_VIDEO_MSG_SET_CAMERA_QUEUE_ID).Sub(inEngNo).Param1(queId).Async();
}

/* ---- capture callback, snapshot, annotation, wallpaper ---- */

u32 NuviVideoSetVioCallback(u32 engNo, NuviVideoVioCallbackParam *param)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_SET_VIO_CALLBACK);
    if (param == nullptr) {
        return RefuseNull(req.Op(), "param", NUVI_VIDEO_ERR_PARAM);
    }
    return req.Param1(engNo).Sync(param, sizeof(*param));
}

u32 NuviVideoGetSnapshot(NuviVideoSnapshotParam *param, NuviVideoShmMemType memType, u32 memId)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_GET_SNAPSHOT);
    if (param == nullptr) {
        return RefuseNull(req.Op(), "param", NUVI_VIDEO_ERR);
    }
    return req.Param1(memId).Param2(memType).Sync(param, sizeof(*param));
}

u32 NuviVideoSetAnnotationStatus(u32 inEngNo, NuviVideoAnnotationStatus status, bool enable)
{
    return VIDEO_REQUEST(NUVI_VIDEO_MSG_SET_ANNOTATION_STATUS)
        .Sub(inEngNo)
        .Param1(status)
        .Param2(enable ? 1u : 0u)
        .Sync();
}

u32 NuviVideoSetDynamicWallpapersStm(NuviVideoWallPaperParam *wallpaperParam)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_SET_WALLPAPER_INFO);
    if (wallpaperParam == nullptr) {
        VIDEO_REFUSE_LOG("wallpaperParam is nullptr");
        return NUVI_VIDEO_ERR_PARAM;
    }
    return req.Sync(wallpaperParam, sizeof(*wallpaperParam));
}

/* ---- stream loops ---- */

u32 NuviVideoSetStreamLoop(u32 encNo, u32 decNo, NuviVideoLoopMode mode, u32 *loopHandle)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_SET_LOOP_MODE);
    if (loopHandle == nullptr) {
        return RefuseNull(req.Op(), "loopHandle", NUVI_VIDEO_ERR_PARAM);
    }
    const LoopParam loop = {encNo, decNo, mode, 0};
    return req.Read(loopHandle, sizeof(*loopHandle), &loop, sizeof(loop));
}

u32 NuviVideoSetStreamLoopEnable(u32 loopHandle, bool enable)
{
    return VIDEO_REQUEST(NUVI_VIDEO_MSG_SET_LOOP_START).Sub(loopHandle).Param1(enable ? 1u : 0u).Sync();
}

/* ---- image verification ---- */

u32 NuviVideoVerifyImage(const char *filePath, NuviVideoImageRequirement *requirement)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_VERYFY_IMAGE);
    if (filePath == nullptr || requirement == nullptr) {
        VIDEO_REFUSE_LOG("%s: %s is NULL!", req.Op(), filePath == nullptr ? "filePath" : "requirement");
        return NUVI_VIDEO_ERR_PARAM;
    }
    // The engine opens what the path names: resolve links and ".." first and
    // hand it the resolved path, so what was checked is what it reads.
    char resolved[PATH_MAX];
    if (OsRelPath(filePath, resolved, sizeof(resolved)) != 0) {
        VIDEO_REFUSE_LOG("%s: the image path does not resolve", req.Op());
        return NUVI_VIDEO_ERR_PARAM;
    }
    if (!nuvi::video::UnderAllowedFolder(resolved)) {
        VIDEO_REFUSE_LOG("%s: the image path is outside the configuration and image folders", req.Op());
        return NUVI_VIDEO_ERR_PARAM;
    }
    // The engine reads the string during the call, while this frame waits.
    return req.Param1(static_cast<u64>(reinterpret_cast<uintptr_t>(resolved))).Sync(requirement, sizeof(*requirement));
}

/* ---- overlay channels ---- */

u32 NuviVideoCreateOverlayChannel(u32 inEngNo, NuviVideoOverlayType overlayType, u32 *channelId)
{
    // A null channelId is refused by the send.
    return VIDEO_REQUEST(NUVI_VIDEO_MSG_CREATE_OVERLAY_CHANNEL_PARAM)
        .Sub(overlayType)
        .Param1(inEngNo)
        .Read(channelId, sizeof(*channelId));
}

u32 NuviVideoGetOverlayQueHandle(u32 channelId, u32 *queHandle)
{
    return VIDEO_REQUEST(NUVI_VIDEO_MSG_GET_OVERLAY_QUE_HANDLE).Param1(channelId).Read(queHandle, sizeof(*queHandle));
}

u32 NuviVideoSetOverlayParam(u32 channelId, NuviVideoOverlayHeader *overlayParam)
{
    VideoRequest req = VIDEO_REQUEST(NUVI_VIDEO_MSG_SET_OVERLAY_PARAM);
    if (overlayParam == nullptr) {
        return RefuseNull(req.Op(), "overlayParam", NUVI_VIDEO_ERR);
    }
    return req.Param1(channelId).Sync(overlayParam, sizeof(*overlayParam));
}

u32 NuviVideoDestroyOverlayChannel(u32 channelId)
{
    return VIDEO_REQUEST(NUVI_VIDEO_MSG_DESTROY_OVERLAY_PARAM).Param1(channelId).Sync();
}

u32 NuviVideoEnableOverlay(u32 channelId, bool enable)
{
    return VIDEO_REQUEST(NUVI_VIDEO_MSG_ENABLE_OVERLAY_PARAM).Param1(channelId).Param2(enable ? 1u : 0u).Sync();
}

}  // extern "C"
