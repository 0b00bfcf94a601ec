/*
 * The camera input node of nuvi_video_vlink_camera_capture_node.h: start
 * and stop of its capture, the wrapping of each frame into a graphic buffer,
 * the frames' way back and the process-wide background registries.
 */
#include "nuvi_video_vlink_camera_capture_node.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

namespace {

/* The release target of every camera frame. Buffers hold their target
 * weakly, so it is one object that lives as long as the process: it hands a
 * frame to its node while the node lives and frees it itself otherwise. */
class CameraFrameReturn : public OsvReleaseBase<OsvGraphicBuffer> {
public:
    // Notes which node a frame belongs to before it is sent out. The weak pointer keeps a frame in
    // flight from prolonging the node's life.
    void Track(OsvGraphicBuffer *buffer, const std::shared_ptr<VideoVlinkNode> &node)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Assignment replaces an entry left under the same address, which matters because the
        // allocator may reuse addresses.
        m_owners[buffer] = node;
    }

    // Finds the owner under the lock but acts after releasing it, so the node's locks are not
    // taken inside this one.
    void ReleaseBufferDeal(OsvGraphicBuffer *buffer) override
    {
        std::shared_ptr<VideoVlinkNode> node;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            auto it = m_owners.find(buffer);
            if (it != m_owners.end()) {
                node = it->second.lock();
                // Erased before the buffer is freed: once it is, a new frame could get the same
                // address and be tracked, and a later erase would remove the wrong entry.
                m_owners.erase(it);
            }
        }
        if (node != nullptr) {
            node->ReleaseBufferDeal(buffer);
            return;
        }
        // No owner is left, so both parts are freed here. The pixel data goes first because its
        // handle is read from the buffer object.
        DevCaptureManager::FreeFrame(buffer->GetBufHandle());
        delete buffer;
    }

private:
    std::mutex m_lock;
    std::map<OsvGraphicBuffer *, std::weak_ptr<VideoVlinkNode>> m_owners;  // guarded by m_lock
};

const std::shared_ptr<CameraFrameReturn> &FrameReturn()
{
    // Never destroyed: frames may come back while the program's statics go.
    static const auto *target = new std::shared_ptr<CameraFrameReturn>(std::make_shared<CameraFrameReturn>());
    return *target;
}

// devName is a fixed array that may be filled to its last byte without a terminator; strnlen stops
// at the array's size where strlen would read on.
std::string CameraIdText(const tagCameraCaptureParams &param)
{
    return std::string(param.devName, strnlen(param.devName, sizeof(param.devName)));
}

}  // namespace

// Guards the three maps below, which all camera nodes share. It is separate from the camera mutex
// of each node.
std::mutex CameraCaptureNode::m_bgLock;
// Camera node id to the id of its background stage.
std::map<unsigned, unsigned> CameraCaptureNode::m_bgVirtualNodeMap;
// Settings kept apart from the stage, so they can be stored before it exists. They are written by
// imgNo and read by camera id, so both must be the same number for a camera.
std::map<unsigned, BackgroundVirtualityParams> CameraCaptureNode::m_bgVirtualparamMap;
std::map<unsigned, bool> CameraCaptureNode::m_bgVirtualEnableMap;

// Opens no device; that waits for StartProcess. Id 7 gives the name CAM_7, which shows up in logs
// and link texts.
CameraCaptureNode::CameraCaptureNode(unsigned id) : VideoVlinkNode(id, OS_E_MPP_DEV_CAMERA)
{
    m_nodeName = "CAM_" + std::to_string(id);
    VLINK_INFO("CameraCaptureNode: create m_nodeId[%u] success", id);
}

CameraCaptureNode::~CameraCaptureNode()
{
    VLINK_INFO("[%s] CameraCaptureNode destory m_nodeId[%u] enter.", m_nodeName.c_str(), m_nodeId);
    if (IsRunning()) {
        VLINK_INFO("CameraCaptureNode: m_nodeId[%u] is no closed", m_nodeId);
        (void)StopProcess();
        // StopProcess can return with the node still marked as running, for instance while two
        // consumers are linked, so the flag is cleared here regardless.
        SetRunning(false);
    }
    m_captureManager.reset();  // a capture still running for other nodes ends here
    VLINK_INFO("[%s] CameraCaptureNode destory m_nodeId[%u] Ok.", m_nodeName.c_str(), m_nodeId);
}

// The sides are sorted first, so portrait and landscape share the same limits: 720 by 1280 is
// tested as long side 1280 and short side 720. A side of 0 is refused, and so is an empty device
// name.
int CameraCaptureNode::CheckParam(const tagCameraCaptureParams &param)
{
    const u32 longSide = std::max(param.width, param.height);
    const u32 shortSide = std::min(param.width, param.height);
    if (longSide < 1 || longSide > CAMERA_MAX_LONG_SIDE || shortSide < 1 || shortSide > CAMERA_MAX_SHORT_SIDE) {
        VLINK_ERR("CheckParam Failed, w[%u] h[%u]", param.width, param.height);
        return 1;
    }
    if (param.devName[0] == '\0') {
        VLINK_ERR("cameraId is null");
        return 1;
    }
    return 0;
}

// Only stores the values; nothing here restarts a running capture. The check works on the argument
// alone and so needs no lock, and refused values leave the earlier ones in place.
int CameraCaptureNode::SetParam(const tagCameraCaptureParams &param)
{
    VLINK_INFO("CameraCaptureNode::SetParam enter");
    const int ret = CheckParam(param);
    if (ret != 0) {
        VLINK_ERR("CameraCaptureNode CheckParam failed! ret[0x%x]", ret);
        return ret;
    }
    std::lock_guard<std::mutex> hold(m_cameraLock);
    m_param = param;
    // A separate atomic copy, because the capture callback reads the number without the camera
    // mutex.
    m_imgNo.store(param.imgNo);
    VLINK_INFO("CameraCaptureNode::SetParam success, w[%u] h[%u] fps[%u] vi[%u]", param.width, param.height,
               param.frameRate, param.portId);
    if (SetCameraInfo(CameraIdText(param).c_str()) != 0) {
        VLINK_ERR("SetCameraInfo fail!");
        return 1;
    }
    return 0;
}

// Copies under the mutex, so the caller never sees half of a SetParam. Before the first SetParam
// it gets the initial values.
int CameraCaptureNode::GetParam(tagCameraCaptureParams &out)
{
    std::lock_guard<std::mutex> hold(m_cameraLock);
    out = m_param;
    return 0;
}

// SetParam calls this with the camera mutex held, so it must not take that mutex itself. The id
// takes effect when Init next passes it to the capture manager.
int CameraCaptureNode::SetCameraInfo(const char *id)
{
    if (id == nullptr || id[0] == '\0') {
        VLINK_ERR("cameraId is null");
        return 1;
    }
    m_cameraId = id;
    VLINK_INFO("CameraCaptureNode cameraId = %s", id);
    return 0;
}

// With the camera mutex held.
int CameraCaptureNode::Init()
{
    // Made at the first start and kept across stops. The nothrow form turns a lack of memory into
    // a return code.
    if (m_captureManager == nullptr) {
        m_captureManager.reset(new (std::nothrow) DevCaptureManager());
        if (m_captureManager == nullptr) {
            VLINK_ERR("CreateDevCaptureCamera Error m_nodeId = %u", m_nodeId);
            return 1;
        }
    }
    if (m_captureManager->Init(m_cameraId) != 0) {
        VLINK_ERR("Init DevCaptureCamera Error.");
        return 1;
    }
    // The callback holds a bare pointer to this node, so capture must have ended before the node's
    // members go; the destructor sees to that by resetting the manager itself.
    m_captureManager->SetCaptureCallback([this](_JVQ_V_FRAME &frame) { return OnCaptureCbkFrame(frame); });
    return 0;
}

// Runs the base class start first, without the camera mutex, then opens the capture under it.
// Starting a running node again returns 0 and opens nothing.
int CameraCaptureNode::StartProcess()
{
    int ret = VideoVlinkNode::StartProcess();
    if (ret != 0) {
        VLINK_ERR("[%s] StartProcess failed[%u]", m_nodeName.c_str(), static_cast<u32>(ret));
        return 1;
    }
    VLINK_INFO("CameraCaptureNode::StartProcess enter");
    std::lock_guard<std::mutex> hold(m_cameraLock);
    if (IsRunning()) {
        VLINK_INFO("m_nodeId[%u] is already opened", m_nodeId);
        return 0;
    }
    // Checked again because a node can be started without SetParam ever having succeeded.
    ret = CheckParam(m_param);
    if (ret != 0) {
        VLINK_ERR("CameraCaptureNode CheckParam failed! ret[0x%x]", ret);
        return ret;
    }
    VLINK_INFO("CaptureStart uiWidth[%u], uiHeight[%u], uiFrameRate[%u]", m_param.width, m_param.height,
               m_param.frameRate);
    ret = Init();
    if (ret != 0) {
        VLINK_ERR("CameraCaptureNode init failed! ret[0x%x]", ret);
        return ret;
    }
    if (m_captureManager->CaptureStart(&m_param) != 0) {
        VLINK_ERR("m_nodeId[%u] Camera Capturer start failed!", m_nodeId);
        (void)m_captureManager->CaptureStop();  // no device kept open for a node that is not
        return 1;
    }
    // Set only once the device delivers, so a failed start can simply be repeated.
    SetRunning(true);
    VLINK_INFO("CameraCaptureNode::StartProcess success");
    return 0;
}

// Takes down the background stage of this camera. The id is copied out and m_bgLock released
// before the stage is stopped, so other cameras can use the maps during a slow stop. Only the
// stage's id is forgotten; stored settings and the enable state remain for a later stage.
void CameraCaptureNode::RemoveBgVirtualNode()
{
    unsigned bgId = 0;
    {
        std::lock_guard<std::mutex> hold(m_bgLock);
        auto it = m_bgVirtualNodeMap.find(m_nodeId);
        if (it == m_bgVirtualNodeMap.end()) {
            return;
        }
        bgId = it->second;
    }
    // The stage may be gone already; its registry entry is removed all the same.
    Ptr bg = GetNodeByUnique<VideoVlinkNode>(bgId);
    if (bg != nullptr) {
        Ptr self = weak_from_this().lock();  // none while this node is destroyed
        if (self != nullptr) {
            (void)bg->DisconnectFromNode(self, false);
        }
        const int ret = bg->StopProcess();
        if (ret != 0) {
            VLINK_ERR("[%s] bvNode StopProcess failed[%u]", m_nodeName.c_str(), static_cast<u32>(ret));
        }
    }
    (void)DeleteNodeByUnique(bgId);
    std::lock_guard<std::mutex> hold(m_bgLock);
    m_bgVirtualNodeMap.erase(m_nodeId);
}

int CameraCaptureNode::StopProcess()
{
    VLINK_INFO("[%s] CameraCaptureNode StopProcess m_nodeId[%u] enter.", m_nodeName.c_str(), m_nodeId);
    const int ret = VideoVlinkNode::StopProcess();
    if (ret != 0) {
        VLINK_ERR("[%s] StopProcess failed[%u]", m_nodeName.c_str(), static_cast<u32>(ret));
        return 1;
    }
    // The background stage stops before the camera mutex is taken: its
    // stop drains pool work, and pool workers returning camera frames take
    // that mutex.
    RemoveBgVirtualNode();
    // A unique_lock, because the wait below has to release the mutex: ReleaseFrame needs it to
    // signal returned frames.
    std::unique_lock<std::mutex> hold(m_cameraLock);
    if (!IsRunning()) {
        VLINK_INFO("m_nodeId[%u] already closed", m_nodeId);
        return 0;
    }
    // With two or more consumers linked the capture goes on and the call still reports 0; with one
    // or none it is stopped.
    if (CopyNextList().size() >= 2) {
        VLINK_INFO("m_nodeId[%u] is attach to another node", m_nodeId);
        return 0;
    }
    // Stopped before the wait, so no new frames arrive and the count can only fall.
    if (m_captureManager->CaptureStop() != 0) {
        VLINK_ERR("m_nodeId[%u] Screen Capturer stop failed!", m_nodeId);
        return 1;
    }
    // The count is tested before any waiting, so with no frames out this passes at once. After
    // CAMERA_DRAIN_MS the stop goes on regardless; frames that come back later are still freed
    // through CameraFrameReturn.
    if (!m_frameReturned.wait_for(hold, std::chrono::milliseconds(CAMERA_DRAIN_MS),
                                  [this]() { return m_bufferCnt.load() == 0; })) {
        VLINK_ERR("m_bufferCnt:%d not release!", static_cast<int>(m_bufferCnt.load()));
    }
    SetRunning(false);
    VLINK_INFO("[%s] CameraCaptureNode StopProcess m_nodeId[%u] Ok.", m_nodeName.c_str(), m_nodeId);
    return 0;
}

// Called by the capture for each frame, and takes charge of frame.data: each failing path gives it
// back through FreeFrame, and on success it is freed when the consumer returns the buffer.
int CameraCaptureNode::OnCaptureCbkFrame(_JVQ_V_FRAME &frame)
{
    // Read once, so the tag and the log lines of one frame agree even if SetParam changes the
    // number meanwhile.
    const u32 imgNo = m_imgNo.load();
    auto *buffer =
        new (std::nothrow) OsvGraphicBuffer(frame.data, frame.size, frame.width, frame.height, OSV_BUFFER_FORMAT_I420);
    if (buffer == nullptr) {
        DevCaptureManager::FreeFrame(frame.data);
        return 1;
    }
    buffer->SetSrcImgNo(imgNo);
    // Widened before multiplying so the product is not limited to 32 bits. I420 holds a full plane
    // and two quarter planes: for 640 by 480 that is 307200 pixels, so the second plane starts at
    // 307200 and the third at 384000.
    const size_t pixels = static_cast<size_t>(frame.width) * frame.height;
    u8 *const planes[3] = {frame.data, frame.data + pixels, frame.data + pixels + pixels / 4};
    if (buffer->SetImageAddr(planes) != 0) {
        VLINK_ERR("Capturer[%u] SetImageAddr failed!", imgNo);
        DevCaptureManager::FreeFrame(frame.data);
        delete buffer;
        return 1;
    }
    // Counted before sending, because a consumer may return the frame before SendEncFrame ends.
    // DropFrame would then find 0 and leave it, the late addition would make it 1 for good, and
    // each stop would wait its full time.
    m_bufferCnt.fetch_add(1);
    if (SendEncFrame(buffer) != 0) {
        VLINK_ERR("Capturer[%u] SendEncFrame to Encoder failed!", imgNo);
        // No signal from here: a stop joining this thread holds the camera
        // mutex, and it looks at the count before it waits.
        DropFrame(buffer);
        return 1;
    }
    return 0;
}

// A result other than 0 means the buffer is still the caller's to drop.
int CameraCaptureNode::SendEncFrame(OsvGraphicBuffer *buffer)
{
    if (m_firstFrame) {
        VLINK_INFO("CameraCaptureNode SendEncFrame first frame nodeId=%u", m_nodeId);
        m_firstFrame = false;
    }
    if (buffer == nullptr) {
        VLINK_ERR("OsMemMalloc null pointer");
        return 1;
    }
    // lock gives null once the last owner has let go, where shared_from_this would throw.
    Ptr self = weak_from_this().lock();
    if (self == nullptr) {
        return 1;  // the node is going: the frame goes back at once
    }
    // Tracked before the target is set and the buffer sent, since another thread may release it at
    // once. An untracked buffer would be freed without lowering this node's count.
    FrameReturn()->Track(buffer, self);
    buffer->SetReleaseTarget(FrameReturn());
    return SendBuffer(buffer);
}

// Frees the pixel data and the buffer, then lowers the count, and tells whether it did. It takes
// no lock, so the capture thread can use it during a stop.
bool CameraCaptureNode::DropFrame(OsvGraphicBuffer *buffer)
{
    DevCaptureManager::FreeFrame(buffer->GetBufHandle());
    delete buffer;
    u32 count = m_bufferCnt.load();
    // Never goes below 0, where an unsigned count would wrap to a huge value. A failed exchange
    // reloads count and tries again. From 1 the stored value becomes 0 while count keeps the old
    // 1, giving true; from 0 the result is false.
    while (count > 0 && !m_bufferCnt.compare_exchange_weak(count, count - 1)) {
    }
    return count > 0;
}

// The way back for frames that were sent out. Unlike the failure path of the capture callback, it
// signals a waiting stop.
void CameraCaptureNode::ReleaseFrame(OsvGraphicBuffer *buffer)
{
    if (buffer == nullptr) {
        VLINK_ERR("buffer is nullptr");
        return;
    }
    if (DropFrame(buffer)) {
        // The count was lowered outside the mutex. Taking it before the signal means a stop that
        // has just seen the old count is already asleep and gets the wake-up.
        std::lock_guard<std::mutex> hold(m_cameraLock);
        m_frameReturned.notify_all();
    }
}

// Works only after a first start has created the manager; until then it returns 1 and the setting
// is not kept. As the manager outlives a stop, calls made after one still reach it.
int CameraCaptureNode::SetIvrParam(int mode, const void *textInfo)
{
    std::lock_guard<std::mutex> hold(m_cameraLock);
    if (m_captureManager == nullptr) {
        VLINK_ERR("[%s] no capture manager: ivr mode[%d] not set", m_nodeName.c_str(), mode);
        return 1;
    }
    return m_captureManager->SetIvrParam(mode, textInfo);
}

int CameraCaptureNode::CloseIvr()
{
    std::lock_guard<std::mutex> hold(m_cameraLock);
    if (m_captureManager == nullptr) {
        VLINK_ERR("[%s] no capture manager: ivr not closed", m_nodeName.c_str());
        return 1;
    }
    return m_captureManager->CloseIvr();
}

// A second call for the same camera replaces the id; the earlier stage itself is not touched.
void CameraCaptureNode::SetBgVirtualNodeId(unsigned bgNodeId, unsigned cameraId)
{
    std::lock_guard<std::mutex> hold(m_bgLock);
    m_bgVirtualNodeMap[cameraId] = bgNodeId;
}

// On failure bgNodeId keeps the caller's value, so callers set it beforehand if they log it.
int CameraCaptureNode::GetBgVirtualNodeId(unsigned cameraId, unsigned &bgNodeId)
{
    std::lock_guard<std::mutex> hold(m_bgLock);
    auto it = m_bgVirtualNodeMap.find(cameraId);
    if (it == m_bgVirtualNodeMap.end()) {
        VLINK_ERR("imgNo[%u] m_bgVirtualNodeMap is empty", cameraId);
        return 1;
    }
    bgNodeId = it->second;
    return 0;
}

// Only stores the settings. VlinkCameraBuilder reads them when it makes the stage, so a stage
// already running does not change through this call.
void CameraCaptureNode::SetBgVirtualParam(const BackgroundVirtualityParams &param, u32 imgNo)
{
    std::lock_guard<std::mutex> hold(m_bgLock);
    m_bgVirtualparamMap[imgNo] = param;
}

// With nothing stored, out is left alone; the builder relies on this to fall back on its zeroed
// settings.
int CameraCaptureNode::GetBgVirtualParam(unsigned cameraId, BackgroundVirtualityParams &out)
{
    std::lock_guard<std::mutex> hold(m_bgLock);
    auto it = m_bgVirtualparamMap.find(cameraId);
    if (it == m_bgVirtualparamMap.end()) {
        VLINK_ERR("imgNo[%u] m_bgVirtualparamMap is empty", cameraId);
        return 1;
    }
    out = it->second;
    return 0;
}

void CameraCaptureNode::SetBgVirtualParamEnableStatus(bool enable, u32 imgNo)
{
    std::lock_guard<std::mutex> hold(m_bgLock);
    m_bgVirtualEnableMap[imgNo] = enable;
}

// Tells "never set" from "switched off": the first returns 1 and leaves enable alone, the second
// returns 0 with enable false.
int CameraCaptureNode::GetBgVirtualParamEnableStatus(unsigned cameraId, bool &enable)
{
    std::lock_guard<std::mutex> hold(m_bgLock);
    auto it = m_bgVirtualEnableMap.find(cameraId);
    if (it == m_bgVirtualEnableMap.end()) {
        VLINK_ERR("imgNo[%u] m_bgVirtualEnableMap is empty", cameraId);
        return 1;
    }
    enable = it->second;
    return 0;
}
