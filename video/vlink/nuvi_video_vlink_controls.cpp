/*
 * The C interface's controls of single nodes: the local cursor of a screen
 * input, the overlay channels of a camera, the snapshot of a screen, the
 * freeze of a decoder, render stop of a preview and the camera's capture
 * size. The three maps are used by the engine one call at a time.
 */
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "nuvi_video_vlink_api.h"
#include "nuvi_video_vlink_capturer.h"
#include "nuvi_video_vlink_nodes.h"
#include "nuvi_video_vlink_trace.h"
#include "video_allowed_path.h"
#include "vlink_internal.h"

namespace {

std::map<u32, u32> g_mouseAttach;                  // mouse id -> screen image number
std::unordered_map<u32, u32> g_textOverlayChn;     // channel -> camera image number
std::unordered_map<u32, u32> g_bgVirtualChn;       // channel -> camera image number

constexpr u32 kTextOverlay = 0;
constexpr u32 kBgVirtual = 3;
constexpr u32 kSnapshotFormat = 3;

// The overlay header (1080 bytes) as the engine hands it in: its body at 36,
// the text description at the body's start, the background picture path
// (1024 bytes) 16 bytes into the body.
constexpr size_t kOverlayBody = 36;
constexpr size_t kOverlayBgPath = kOverlayBody + 16;
constexpr size_t kOverlayBgPathLen = 1024;
static_assert(kOverlayBgPathLen == VLINK_BG_PICTURE_LEN, "the background path fills the stage's field");

const u8 *OverlayBytes(const NuviVideoOverlayHeader *header)
{
    return reinterpret_cast<const u8 *>(header);
}

u32 SnapshotImgNo(u32 port)
{
    static const std::map<u32, u32> table{{99, 90}, {100, 91}};
    auto it = table.find(port);
    return it != table.end() ? it->second : port;
}

// The cursor parameters of an input: its screen node's, else the stored
// ones (none stored reads as all zero).
int ReadCursor(u32 imgNo, VlinkCursorParams &out)
{
    std::shared_ptr<ScreenCaptureNode> node = VideoVlinkNode::GetNodeByUnique<ScreenCaptureNode>(imgNo);
    if (node != nullptr) {
        return node->GetMouseParam(out);
    }
    if (ScreenCaptureNode::GetGlobalMouseParam(imgNo, out) != 0) {
        out = VlinkCursorParams{};
    }
    return 0;
}

int WriteCursor(u32 imgNo, const VlinkCursorParams &params)
{
    std::shared_ptr<ScreenCaptureNode> node = VideoVlinkNode::GetNodeByUnique<ScreenCaptureNode>(imgNo);
    if (node != nullptr) {
        return node->SetMouseParam(params);
    }
    return ScreenCaptureNode::SaveGlobalMouseParam(imgNo, params);
}

int SetMouseHidden(u32 mouseId, u8 hide)
{
    auto it = g_mouseAttach.find(mouseId);
    if (it == g_mouseAttach.end()) {
        if (hide == 0) {
            VLINK_ERR("NuviVideoShowMouse failed! mouse[%u] has not set params!", mouseId);
        } else {
            VLINK_ERR("NuviVideoHideMouse failed! mouse[%u] has not set params!", mouseId);
        }
        return 1;
    }
    VlinkCursorParams params;
    if (ReadCursor(it->second, params) != 0) {
        params = VlinkCursorParams{};
    }
    params.hide = hide;
    if (WriteCursor(it->second, params) != 0) {
        if (hide == 0) {
            VLINK_ERR("set show mouse[%u] failed!", mouseId);
        } else {
            VLINK_ERR("mouse[%u] set hide failed!", mouseId);
        }
        return 1;
    }
    return 0;
}

std::shared_ptr<CameraCaptureNode> Camera(u32 imgNo)
{
    return VideoVlinkNode::GetNodeByUnique<CameraCaptureNode>(imgNo);
}

// The camera of a text channel; null, with the error written, when the
// channel was not created or its camera is not there.
std::shared_ptr<CameraCaptureNode> TextChannelCamera(u32 channelId)
{
    auto text = g_textOverlayChn.find(channelId);
    if (text == g_textOverlayChn.end()) {
        VLINK_ERR("channel:%d not create!", channelId);
        return nullptr;
    }
    std::shared_ptr<CameraCaptureNode> camera = Camera(text->second);
    if (camera == nullptr) {
        VLINK_ERR("GetNodeByUnique fail, imgNo:%d", text->second);
    }
    return camera;
}

std::shared_ptr<BackgroundVirtualityNode> BgStage(u32 imgNo, u32 channel)
{
    unsigned bgId = 0;
    if (CameraCaptureNode::GetBgVirtualNodeId(imgNo, bgId) != 0) {
        VLINK_ERR("GetBgVirtualNodeId fail, imgNo:%d channelId:%d", imgNo, channel);
        return nullptr;
    }
    return VideoVlinkNode::GetNodeByUnique<BackgroundVirtualityNode>(bgId);
}

}  // namespace

extern "C" {

int NuviVideoMouseSetParam(unsigned int mouseId, NuviVideoMouseParams const *mouseParam)
{
    if (mouseParam == nullptr) {
        VLINK_ERR("mouseParam is nullptr");
        return 1;
    }
    u32 imgNo = 0;
    if (GetImgNoFromNodeId(mouseParam->viNodeId, imgNo) != 0) {
        VLINK_ERR("GetImgNoFromNodeId faild");
        return 1;
    }
    auto it = g_mouseAttach.find(mouseId);
    if (it != g_mouseAttach.end() && it->second != imgNo) {
        VLINK_ERR("NuviVideoMouseSetParam failed! Please stop mouse [%u] before attach new vi", mouseId);
        return 1;
    }
    g_mouseAttach[mouseId] = imgNo;

    const bool onNode = VideoVlinkNode::GetNodeByUnique<ScreenCaptureNode>(imgNo) != nullptr;
    VlinkCursorParams params;
    if (ReadCursor(imgNo, params) != 0) {
        params = VlinkCursorParams{};
    }
    params.inputId = mouseParam->viNodeId;
    params.context = mouseParam->mouseId;
    params.independent = mouseParam->independent;
    params.frameRate = mouseParam->frameRate;
    params.shapeId = mouseParam->shape;
    params.send = nullptr;
    if (mouseParam->sendMouseInfo != 0) {
        NuviVideoSendMouseInfoFunc fn = reinterpret_cast<NuviVideoSendMouseInfoFunc>(mouseParam->sendMouseInfo);
        params.send = [fn](const void *data, u32 length, u32 stm) { return fn(data, length, stm); };
    }
    if (WriteCursor(imgNo, params) != 0) {
        if (onNode) {
            VLINK_ERR("mouse[%u] SetMouseParam failed!", mouseId);
        } else {
            VLINK_ERR("mouse[%u] SaveMouseParam failed!", mouseId);
        }
        return 1;
    }
    return 0;
}

int NuviVideoShowMouse(unsigned int mouseId, NuviVideoMouseRenderParam *)
{
    return SetMouseHidden(mouseId, 0);
}

int NuviVideoHideMouse(unsigned int mouseId)
{
    return SetMouseHidden(mouseId, 1);
}

int NuviVideoMouseStop(unsigned int mouseId)
{
    g_mouseAttach.erase(mouseId);
    return 0;
}

int NuviVideoVlinkOverlayParamCreate(unsigned int imgNo, unsigned int channelId, unsigned int &queId,
                                     AdaptOverlayType type)
{
    VLINK_INFO("Overlay Param Create: imgNo[%u], channelId[%u], queId[%u], vlinkOverlayType[%d]", imgNo, channelId,
               queId, static_cast<int>(type));
    if (type == kTextOverlay) {
        g_textOverlayChn[channelId] = imgNo;
    } else if (type == kBgVirtual) {
        g_bgVirtualChn[channelId] = imgNo;
    }
    VLINK_INFO("NuviVideoVlinkOverlayParamCreate enter imgNo:%d channelId:%d", imgNo, channelId);
    return 0;
}

int NuviVideoVlinkOverlayParamEnable(unsigned int channelId, bool enable)
{
    VLINK_INFO("Overlay Param Enable: channelId[%u], enable[%d]", channelId, enable ? 1 : 0);
    auto bg = g_bgVirtualChn.find(channelId);
    if (bg != g_bgVirtualChn.end()) {
        const u32 imgNo = bg->second;
        CameraCaptureNode::SetBgVirtualParamEnableStatus(enable, imgNo);
        if (Camera(imgNo) == nullptr) {
            VLINK_ERR("GetNodeByUnique fail, imgNo:%d channelId:%d", imgNo, channelId);
            return 0;
        }
        std::shared_ptr<BackgroundVirtualityNode> stage = BgStage(imgNo, channelId);
        if (stage != nullptr) {
            (void)stage->SetEnable(enable);
        }
        return 0;
    }
    if (enable) {
        return 0;  // a text overlay shows when its parameters are set
    }
    std::shared_ptr<CameraCaptureNode> camera = TextChannelCamera(channelId);
    if (camera == nullptr) {
        return 1;
    }
    return camera->CloseIvr();
}

int NuviVideoVlinkOverlayParamSet(unsigned int channelId, NuviVideoOverlayHeader const *header)
{
    VLINK_INFO("Overlay Param Set: channelId[%u]", channelId);
    if (header == nullptr) {
        VLINK_ERR("overlay header is nullptr, channelId[%u]", channelId);
        return 1;
    }
    auto bg = g_bgVirtualChn.find(channelId);
    if (bg != g_bgVirtualChn.end()) {
        const u32 imgNo = bg->second;
        // The description is a picture path: it must end inside its field
        // and lie under the picture folders.
        const char *path = reinterpret_cast<const char *>(OverlayBytes(header) + kOverlayBgPath);
        if (std::memchr(path, '\0', kOverlayBgPathLen) == nullptr) {
            VLINK_ERR("background of channel[%u] is not terminated", channelId);
            return 1;
        }
        BackgroundVirtualityParams param;
        std::memset(&param, 0, sizeof(param));
        if (!nuvi::video::ResolvePicturePath(path, param.picture, sizeof(param.picture))) {
            VLINK_ERR("background of channel[%u] is outside the picture folders", channelId);
            return 1;
        }
        CameraCaptureNode::SetBgVirtualParam(param, imgNo);
        std::shared_ptr<CameraCaptureNode> camera = Camera(imgNo);
        if (camera == nullptr) {
            VLINK_ERR("GetNodeByUnique fail, imgNo:%d channelId:%d", imgNo, channelId);
            return 0;
        }
        tagCameraCaptureParams cap{};
        (void)camera->GetParam(cap);
        param.width = cap.width;
        param.height = cap.height;
        param.frameRate = cap.frameRate;
        std::shared_ptr<BackgroundVirtualityNode> stage = BgStage(imgNo, channelId);
        if (stage != nullptr) {
            (void)stage->SetParam(param);
        }
        return 0;
    }
    std::shared_ptr<CameraCaptureNode> camera = TextChannelCamera(channelId);
    if (camera == nullptr) {
        return 1;
    }
    return camera->SetIvrParam(1, OverlayBytes(header) + kOverlayBody);
}

int NuviVideoVlinkOverlayParamDestroy(unsigned int channelId)
{
    VLINK_INFO("Overlay Param Destroy: channelId[%u]", channelId);
    if (g_textOverlayChn.count(channelId) != 0) {
        const int ret = NuviVideoVlinkOverlayParamEnable(channelId, false);
        g_textOverlayChn.erase(channelId);
        return ret;
    }
    if (g_bgVirtualChn.count(channelId) != 0) {
        const int ret = NuviVideoVlinkOverlayParamEnable(channelId, false);
        g_bgVirtualChn.erase(channelId);
        return ret;
    }
    return 0;
}

int NuviVideoVlinkSnapShot(unsigned int port, TagNuviVideoSnapshotStorage &storage, unsigned int)
{
    const u32 imgNo = SnapshotImgNo(port);
    if (storage.format != kSnapshotFormat) {
        VLINK_ERR("snapshot: the format[%d] is unsupported", static_cast<int>(storage.format));
        return 1;
    }
    std::shared_ptr<ScreenCaptureNode> node = VideoVlinkNode::GetNodeByUnique<ScreenCaptureNode>(imgNo);
    if (node == nullptr) {
        node = std::make_shared<ScreenCaptureNode>(imgNo);  // for this call only
    }
    if (node->CapturePicture(imgNo, storage) != 0) {
        VLINK_ERR("CapturePicture[%u] failed!", port);
        return 1;
    }
    VLINK_INFO_TRACE("snapshot of port[%u] imgNo[%u] done", port, imgNo);
    return 0;
}

int NuviVideoVlinkFreezeLastFrame(unsigned int imgNo, bool, std::vector<NuviVideoDefreezeStrategy> &strategies)
{
    std::shared_ptr<VirtualDecoderNode> node = VideoVlinkNode::GetNodeByUnique<VirtualDecoderNode>(imgNo);
    if (node == nullptr) {
        VLINK_ERR("decnode of inEngNo:%u is null.", imgNo);
        return 1;
    }
    node->SetDecFreeze(strategies);
    return 0;
}

int NuviVideoVlinkVoSetDefaultImage(unsigned int port, unsigned long, char const *)
{
    if (VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(port) == nullptr) {
        VLINK_ERR("node isn't exist! videoPort[%u]", port);
        return 1;
    }
    return 0;
}

int NuviVideoVlinkVoStopRender(unsigned int nodeId, unsigned long window)
{
    u32 imgNo = 0;
    const int ret = GetImgNoFromNodeId(nodeId, imgNo);
    if (ret != 0) {
        VLINK_ERR("Node[%u]PresentParam has no unsigned imgNo", nodeId);
        return ret;
    }
    std::shared_ptr<VideoPreviewNode> node = VideoVlinkNode::GetNodeByUnique<VideoPreviewNode>(imgNo);
    if (node == nullptr) {
        VLINK_ERR("not find OutputNode!");
        return 1;
    }
    return node->RenderStop(window);
}

int NuviVideoSetCapResolution(unsigned int imgNo, unsigned int width, unsigned int height)
{
    std::shared_ptr<VideoVlinkNode> node = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(imgNo);
    if (node == nullptr) {
        VLINK_ERR("node isn't exist! viPort[%u]", imgNo);
        return 1;
    }
    if (node->GetNodeType() != OS_E_MPP_DEV_CAMERA) {
        return 0;
    }
    std::shared_ptr<CameraCaptureNode> camera = Camera(imgNo);
    if (camera == nullptr) {
        VLINK_ERR("CameraCaptureNode isn't exist! viPort[%u]", imgNo);
        return 1;
    }
    tagCameraCaptureParams param{};
    (void)camera->GetParam(param);
    param.width = width;
    param.height = height;
    VLINK_INFO("updataCapture resolution w:%u h:%u vi:%u", width, height, imgNo);
    const int ret = camera->SetParam(param);
    if (ret != 0) {
        VLINK_ERR("SetParam failed");
    }
    return ret;
}

}  // extern "C"
