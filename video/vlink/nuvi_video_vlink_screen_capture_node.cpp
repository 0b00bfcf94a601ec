/*
 * The screen capture node of nuvi_video_vlink_nodes.h. Lock order: the
 * capturer's capture mutex (held around the send-frame callback) before the
 * node mutex, so the capturer is never stopped or released under the node
 * mutex.
 */
#include "nuvi_video_vlink_capturer.h"
#include "nuvi_video_vlink_nodes.h"

namespace {

// Runs one X11ScreenCapturer for a link node and passes its frames on. StartProcess copies the
// settings under m_nodeLock, opens a new capturer without that lock and swaps it in; frames then
// arrive on the capture thread through SendEncFrame until StopProcess ends the capture. Methods
// that use the capturer take a shared_ptr copy under the lock and call it after release, so it
// stays alive even if it is replaced meanwhile. Cursor settings are also kept by node id in a
// static map under m_mouseLock, and OpenCapturer applies them to each new capturer.
constexpr u32 kFirstScreenImgNo = 90;

using ReportFn = void (*)(unsigned nodeId, unsigned event);

}  // namespace

std::mutex ScreenCaptureNode::m_mouseLock;
// Entries outlive their node: the destructor leaves its own in place, so a later node with the
// same id starts with the earlier cursor settings.
std::map<unsigned, VlinkCursorParams> ScreenCaptureNode::m_localMouseParam;

ScreenCaptureNode::ScreenCaptureNode(unsigned id) : VirtualViNode(id, "SCREEN_")
{
    VLINK_INFO("[%s] ScreenCaptureNode: create m_nodeId[%u] success", m_nodeName.c_str(), m_nodeId);
}

ScreenCaptureNode::~ScreenCaptureNode()
{
    VLINK_INFO("[%s] ScreenCaptureNode destory m_nodeId[%u] enter.", m_nodeName.c_str(), m_nodeId);
    if (IsRunning()) {
        VLINK_ERR("[%s] DataAuxInLinkNode: m_nodeId[%u] is no closed", m_nodeName.c_str(), m_nodeId);
        StopProcess();
        // StopProcess can return without clearing the flag, for instance while two or more nodes
        // are still connected, so it is cleared here as well.
        SetRunning(false);
    }
    m_capturer.reset();  // stops a capture still running; not under the node mutex
    VLINK_INFO("[%s] ScreenCaptureNode: destory m_nodeId[%u] Ok", m_nodeName.c_str(), m_nodeId);
}

int ScreenCaptureNode::SetParam(const ViDevInfo &param)
{
    return VirtualViNode::SetParam(param);
}

unsigned ScreenCaptureNode::GetPortId()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    return m_param.portId;
}

void ScreenCaptureNode::SetCaptureFps(unsigned frameRate)
{
    Record("SetCaptureFps " + std::to_string(frameRate));
}

int ScreenCaptureNode::SetEncodeResolution(unsigned width, unsigned height)
{
    std::shared_ptr<X11ScreenCapturer> capturer;
    {
        std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
        Record("SetEncodeResolution " + std::to_string(width) + "x" + std::to_string(height));
        // The size is stored even when no capturer exists yet; StartProcess hands it to the next
        // one. That is why a missing capturer returns 0 below.
        m_encodeWidth = width;
        m_encodeHeight = height;
        capturer = m_capturer;
    }
    if (capturer == nullptr) {
        VLINK_WARN("[%s] m_capturer is nullptr", m_nodeName.c_str());
        return 0;
    }
    return capturer->SetEncodeResolution(width, height);
}

int ScreenCaptureNode::StartProcess()
{
    VLINK_INFO("[%s] ScreenCaptureNode::Open enter", m_nodeName.c_str());
    Record("StartProcess");
    const int base = VideoVlinkNode::StartProcess();
    if (base != 0) {
        VLINK_ERR("[%s] StartProcess failed[%u]", m_nodeName.c_str(), static_cast<unsigned>(base));
        return 1;
    }
    ViDevInfo param;
    u32 width, height;
    {
        std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
        // A second start keeps the running capturer and reports success.
        if (IsRunning()) {
            VLINK_ERR("[%s] m_nodeId[%u] is already opened", m_nodeName.c_str(), m_nodeId);
            return 0;
        }
        param = m_param;
        width = m_encodeWidth;
        height = m_encodeHeight;
    }
    // The new capturer is set up and started without the node mutex: its
    // thread takes the capture mutex before the node mutex.
    std::shared_ptr<X11ScreenCapturer> capturer(new X11ScreenCapturer(m_nodeId));
    const int ret = OpenCapturer(*capturer, param, width, height);
    {
        std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
        // The swap happens even when opening failed, so m_capturer then holds a capturer that is
        // not capturing. The running flag changes under the same lock, so CapturePicture sees flag
        // and capturer agree.
        m_capturer.swap(capturer);  // the one replaced goes below, outside the mutex
        if (ret == 0) {
            SetRunning(true);
        }
    }
    // Releasing the last reference stops a capture and joins its thread. That thread may be
    // waiting for the node mutex, so doing this under the mutex could hang.
    capturer.reset();
    if (ret != 0) {
        return 1;
    }
    VLINK_INFO("[%s] ScreenCaptureNode::Open success", m_nodeName.c_str());
    const ReportFn report = reinterpret_cast<ReportFn>(param.captureStatusNotify);
    // A zero captureStatusNotify means that nobody wants the report. The call is made without the
    // node mutex, after the node counts as running.
    if (report != nullptr) {
        report(param.imgNo, 0);
    }
    return 0;
}

int ScreenCaptureNode::OpenCapturer(X11ScreenCapturer &capturer, const ViDevInfo &param, u32 width, u32 height)
{
    // Keeps the unsigned subtraction below from wrapping: 89 - 90 would give port 4294967295,
    // while image number 92 gives port 2.
    if (param.imgNo < kFirstScreenImgNo) {
        VLINK_ERR("[%s] m_nodeId[%u] invalid imgNo[%u]", m_nodeName.c_str(), m_nodeId, param.imgNo);
        return 1;
    }
    if (capturer.SetCaptureParams(param) != 0) {
        VLINK_ERR("m_nodeId[%u] Screen SetCaptureParams failed!", m_nodeId);
        return 1;
    }
    // Size and port must be set before Init, which allocates the output buffers at this size and
    // looks up the monitor by this port.
    if (capturer.SetEncodeResolution(width, height) != 0) {
        VLINK_ERR("m_nodeId[%u] Screen SetEncodeResolution failed!", m_nodeId);
        return 1;
    }
    if (capturer.SetCaptureScreenPort(param.imgNo - kFirstScreenImgNo) != 0) {
        VLINK_ERR("m_nodeId[%u] Screen SetCaptureScreenPort failed!", m_nodeId);
        return 1;
    }
    VlinkCursorParams cursor;
    bool saved;
    {
        std::lock_guard<std::mutex> mouse(m_mouseLock);
        auto it = m_localMouseParam.find(m_nodeId);
        saved = it != m_localMouseParam.end();
        if (saved) {
            // Copied out so that the capturer, which takes locks of its own, is called without
            // m_mouseLock held.
            cursor = it->second;
        }
    }
    if (saved && capturer.SetCaptureCursorParams(cursor) != 0) {
        VLINK_ERR("m_nodeId[%u] SetCaptureCursorParams failed!", m_nodeId);
        return 1;
    }
    if (capturer.Init() != 0) {
        VLINK_ERR("m_nodeId[%u] Screen Capturer Init failed!", m_nodeId);
        return 1;
    }
    // Set before StartCapture because the capture thread sends frames from its first round on. The
    // lambda holds a bare this, so the node must outlive the thread; the destructor sees to that
    // by releasing the capturer.
    if (capturer.SetSendFrameCallback([this](OsvGraphicBuffer *b) { return SendEncFrame(b); }) != 0) {
        VLINK_ERR("m_nodeId[%u] SetSendFrameCallback failed!", m_nodeId);
        return 1;
    }
    if (capturer.StartCapture() != 0) {
        VLINK_ERR("m_nodeId[%u] Screen Capturer start failed!", m_nodeId);
        return 1;
    }
    return 0;
}

int ScreenCaptureNode::StopProcess()
{
    VLINK_INFO("[%s] ScreenCaptureNode StopProcess m_nodeId[%u] enter.", m_nodeName.c_str(), m_nodeId);
    Record("StopProcess");
    const int base = VideoVlinkNode::StopProcess();
    if (base != 0) {
        VLINK_ERR("[%s] StopProcess failed[%u]", m_nodeName.c_str(), static_cast<unsigned>(base));
        return 1;
    }
    if (!IsRunning()) {
        VLINK_ERR("[%s] m_nodeId[%u] already closed", m_nodeName.c_str(), m_nodeId);
        return 0;
    }
    std::shared_ptr<X11ScreenCapturer> capturer;
    {
        std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
        // With two or more next nodes the capture still serves another output, so it goes on and
        // the call returns 0. With one or none left it is stopped.
        if (GetNextConnectList().size() >= 2) {
            VLINK_ERR("[%s] m_nodeId[%u] is attach to another node", m_nodeName.c_str(), m_nodeId);
            return 0;
        }
        capturer = m_capturer;
    }
    // StopCapture joins the thread that delivers frames into this node, so it is called after the
    // node mutex is released.
    if (capturer != nullptr && capturer->StopCapture() != 0) {
        VLINK_ERR("m_nodeId[%u] Screen Capturer stop failed!", m_nodeId);
        return 1;
    }
    // m_capturer is kept after the stop, so its cursor settings can still be read and changed
    // until another capturer replaces it.
    SetRunning(false);
    VLINK_INFO("[%s] ScreenCaptureNode StopProcess m_nodeId[%u] Ok.", m_nodeName.c_str(), m_nodeId);
    return 0;
}

int ScreenCaptureNode::SendEncFrame(OsvGraphicBuffer *buffer)
{
    if (buffer == nullptr) {
        VLINK_ERR("null pointer");
        return 1;
    }
    BufferOut();
    // Runs on the capture thread with the capturer's lock held. The result goes back to the
    // capturer, which logs a non-zero value as a failed send.
    return SendBuffer(buffer);
}

int ScreenCaptureNode::CapturePicture(unsigned imgNo, TagNuviVideoSnapshotStorage request)
{
    std::shared_ptr<X11ScreenCapturer> capturer;
    {
        std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
        // Only a running node lends its capturer; a stopped one left in m_capturer is not used for
        // the picture.
        if (IsRunning()) {
            capturer = m_capturer;
        }
    }
    if (capturer == nullptr) {
        // A closed node grabs with a capturer of its own that opens and
        // releases X11 for the one picture.
        if (imgNo < kFirstScreenImgNo) {
            VLINK_ERR("[%s] invalid imgNo[%u]", m_nodeName.c_str(), imgNo);
            return 1;
        }
        capturer.reset(new X11ScreenCapturer(imgNo));
        if (capturer->SetCaptureScreenPort(imgNo - kFirstScreenImgNo) != 0) {
            VLINK_ERR("imgNo[%u] Screen SetCaptureScreenPort failed!", imgNo);
            return 1;
        }
        std::shared_ptr<X11ScreenCapturer> replaced;
        {
            std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
            // Tested again because the node may have been started since the first look. In that
            // case the running capturer stays in place and the new one serves just this picture.
            if (!IsRunning()) {
                replaced = m_capturer;
                m_capturer = capturer;
            }
        }
        replaced.reset();  // outside the node mutex
    }
    if (capturer->CapturePictureImp(request) != 0) {
        VLINK_ERR("imgNo[%u] ScreenCaptureNode::CapturePicture failed!", imgNo);
        return 1;
    }
    VLINK_INFO("[%s] ScreenCaptureNode::CapturePicture success", m_nodeName.c_str());
    return 0;
}

int ScreenCaptureNode::GetMouseParam(VlinkCursorParams &params)
{
    std::shared_ptr<X11ScreenCapturer> capturer;
    {
        std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
        capturer = m_capturer;
    }
    // There is no capturer before the first start or the first picture taken on a closed node, so
    // the call fails until then.
    if (capturer == nullptr) {
        VLINK_ERR("mouseParam is nullptr");
        return 1;
    }
    if (capturer->GetCaptureCursorParams(params) != 0) {
        VLINK_ERR("m_nodeId[%u] GetCaptureCursorParams failed!", m_nodeId);
        return 1;
    }
    return 0;
}

int ScreenCaptureNode::SetMouseParam(const VlinkCursorParams &params)
{
    std::shared_ptr<X11ScreenCapturer> capturer;
    {
        std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
        capturer = m_capturer;
    }
    if (capturer == nullptr) {
        VLINK_ERR("mouseParam is nullptr");
        return 1;
    }
    if (capturer->SetCaptureCursorParams(params) != 0) {
        VLINK_ERR("m_nodeId[%u] SetCaptureCursorParams failed!", m_nodeId);
        return 1;
    }
    // Saved only after the capturer has accepted the values, so a later start does not apply
    // refused ones.
    return SaveGlobalMouseParam(m_nodeId, params);
}

int ScreenCaptureNode::GetGlobalMouseParam(unsigned nodeId, VlinkCursorParams &params)
{
    std::lock_guard<std::mutex> hold(m_mouseLock);
    auto it = m_localMouseParam.find(nodeId);
    // When the id is unknown, params is left untouched.
    if (it == m_localMouseParam.end()) {
        VLINK_ERR("cannot find uniqueId[%u]", nodeId);
        return 1;
    }
    params = it->second;
    return 0;
}

int ScreenCaptureNode::SaveGlobalMouseParam(unsigned nodeId, const VlinkCursorParams &params)
{
    std::lock_guard<std::mutex> hold(m_mouseLock);
    m_localMouseParam[nodeId] = params;
    return 0;
}
