/*
 * The preview node of nuvi_video_vlink_preview_node.h. Frames arrive on
 * node pool workers; window lists, watermarks and stops come from engine
 * tasks. Every change of the window maps is made under the node lock, which
 * the drawing worker holds while it walks them.
 */
#include "nuvi_video_vlink_preview_node.h"

#include <cstring>

#include "jvqv_main_ctrl.h"
#include "nuvi_video_render_manager.h"

// Draws arriving frames into a set of windows, with one render per window handle. StartProcess and
// UpdateParam turn the sub-channel list into renders through RenderCreate and ShowWindow,
// HandleBuffer draws a frame into the windows whose srcImgNo matches it, and windows are taken
// away by RenderStop followed by RenderDelete. m_windows holds the render state and
// m_createdWindows the handles whose creation succeeded, so the two have to change together. The
// node lock is recursive, which lets these methods call one another while holding it; m_winLock
// guards just the static report callback.
std::mutex VideoPreviewNode::m_winLock;
VideoPreviewNode::WinReportCb VideoPreviewNode::m_winReportCb;

VideoPreviewNode::VideoPreviewNode(unsigned id) : VideoVlinkNode(id, OS_E_MPP_DEV_PREVIEW)
{
    m_nodeName = "VO_" + std::to_string(id);
    VLINK_INFO("[%s] create m_nodeId[%u] success", m_nodeName.c_str(), m_nodeId);
}

VideoPreviewNode::~VideoPreviewNode()
{
    VLINK_INFO("[%s] VideoPreviewNode destory m_nodeId[%u] enter.", m_nodeName.c_str(), m_nodeId);
    // The stop has to happen here, while the members of this class still exist; they are gone by
    // the time the base destructor runs.
    if (IsRunning()) {
        VLINK_ERR("[%s] m_nodeId[%u] is no closed", m_nodeName.c_str(), m_nodeId);
        (void)StopProcess();
    }
    VLINK_INFO("[%s] VideoPreviewNode destory m_nodeId[%u] Ok.", m_nodeName.c_str(), m_nodeId);
}

u32 VideoPreviewNode::WindowCount() const
{
    // Caps the count so that the loops in UpdateParam and StartProcess stay inside m_param.sub,
    // whatever subNum says. It takes no lock itself; both callers hold the node lock.
    return m_param.subNum < NUVI_VIDEO_VO_SUB_NUM ? m_param.subNum : NUVI_VIDEO_VO_SUB_NUM;
}

int VideoPreviewNode::SetParam(const tagNuviVideoVoChnParam &param)
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    // Only stores the list. No window is created or removed until StartProcess reads it, whereas
    // UpdateParam applies a list at once.
    m_param = param;
    return 0;
}

tagNuviVideoVoChnParam VideoPreviewNode::GetParam()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    return m_param;
}

int VideoPreviewNode::SetWinReportCb(const WinReportCb &callback)
{
    std::lock_guard<std::mutex> hold(m_winLock);
    // An empty callback turns the reports off, because ReportFirstFrame tests its copy before
    // calling.
    m_winReportCb = callback;
    return 0;
}

bool VideoPreviewNode::HasWinReportCb()
{
    std::lock_guard<std::mutex> hold(m_winLock);
    return static_cast<bool>(m_winReportCb);
}

bool VideoPreviewNode::IsNeedCreate(u64 window)
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    // The answer holds only as long as the node lock does, so UpdateParam and StartProcess keep
    // the lock from this test through RenderCreate.
    return m_createdWindows.count(window) == 0;
}

std::set<u64> VideoPreviewNode::CreatedWindows()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    // Returns a copy, so StopProcess can walk it while RenderDelete erases from the real set.
    return m_createdWindows;
}

int VideoPreviewNode::GetRenderParams(u64 window, JvqvRenderParams &out)
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    auto it = m_windows.find(window);
    if (it == m_windows.end() || it->second.render == nullptr) {
        return 1;
    }
    return it->second.render->GetRenderParams(out) == 0 ? 0 : 1;
}

void VideoPreviewNode::ReportFirstFrame(unsigned imgNo, u64 window)
{
    if (imgNo < REPORT_MIN_IMGNO || imgNo > REPORT_MAX_IMGNO) {
        return;
    }
    WinReportCb report;
    {
        std::lock_guard<std::mutex> hold(m_winLock);
        // The callback is copied under the lock and called after it is released. It can therefore
        // call SetWinReportCb itself without blocking on m_winLock, which is not recursive.
        report = m_winReportCb;
    }
    if (!report) {
        return;
    }
    NuviVideoDisplayWinInfo info;
    std::memset(&info, 0, sizeof(info));
    info.viPortId = imgNo - REPORT_PORT_OFFSET;
    info.isDec = 1;
    // Only the low 32 bits of the handle are reported: a window of 0x100000002 goes out as
    // surfaceId 2.
    info.surfaceId = static_cast<u32>(window);
    info.reportType = 0;
    (void)report(info);
    VLINK_INFO("[%s] winId[%#x] viPort[%u] imgNo[%u] report first frame!", m_nodeName.c_str(),
               static_cast<unsigned>(window), info.viPortId, imgNo);
}

int VideoPreviewNode::HandleBuffer(OsvGraphicBuffer *frame)
{
    if (frame == nullptr) {
        VLINK_ERR("[%s] buffer is null", m_nodeName.c_str());
        return 1;
    }
    const u32 imgNo = frame->GetSrcImgNo();
    {
        std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
        // The whole map is walked because several windows can show the same image number. A frame
        // that matches no window is not an error and still returns 0.
        for (auto &entry : m_windows) {
            WindowRender &win = entry.second;
            if (win.srcImgNo != imgNo) {
                continue;
            }
            // The report goes out before the first draw, with the node lock held, so a slow
            // callback holds up window changes and other frames. The count then rises whether or
            // not the draw succeeds, so the report is not repeated for later frames.
            if (win.framesDrawn == 0) {
                ReportFirstFrame(imgNo, entry.first);
            }
            win.framesDrawn++;
            (void)NuviVideoRenderFrame(win.render, frame);
        }
    }
    // One reference is dropped per frame, however many windows drew it: three matching windows
    // still give one decrease. The null return above drops nothing.
    frame->DecreaseRef();
    return 0;
}

int VideoPreviewNode::RenderCreate(u64 window)
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    tagOS_S_SOFT_VO_CHN_PARAM param;
    std::memset(&param, 0, sizeof(param));
    param.renderMode = JVQV_RENDER_MODE_PREVIEW;
    param.window = window;
    // Indexing the map makes the entry first, so the render handle is written straight into it. An
    // existing entry would have its handle overwritten, which is why callers ask IsNeedCreate
    // first.
    const u32 ret = NuviVideoRenderCreate(&param, &m_windows[window].render);
    if (ret != 0) {
        // Removes the entry made by the call above, so a failed window gets no frames and the next
        // lookup does not find it.
        m_windows.erase(window);
        VLINK_ERR("[%s] NuviVideoRenderCreate fail, ret:%d", m_nodeName.c_str(), static_cast<int>(ret));
        return 1;
    }
    m_createdWindows.insert(window);
    VLINK_INFO("[%s] RenderCreate[%#x] success", m_nodeName.c_str(), static_cast<unsigned>(window));
    return 0;
}

int VideoPreviewNode::RenderStop(u64 window)
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    auto it = m_windows.find(window);
    if (it == m_windows.end()) {
        VLINK_ERR("[%s] find winHandle failed.", m_nodeName.c_str());
        return 1;
    }
    // Only stops the render. The entry stays in both containers until RenderDelete takes it out.
    return static_cast<int>(NuviVideoRenderStop(it->second.render));
}

int VideoPreviewNode::RenderDelete(u64 window)
{
    {
        std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
        auto it = m_windows.find(window);
        // An unknown window is not an error here, so deleting twice is harmless and returns 0 both
        // times.
        if (it != m_windows.end()) {
            const u32 ret = NuviVideoRenderDelete(it->second.render);
            if (ret != 0) {
                VLINK_ERR("[%s] NuviVideoRenderDelete fail, ret:%d", m_nodeName.c_str(), static_cast<int>(ret));
            }
            // The entry goes even when the render could not be deleted, so no later frame is drawn
            // through that handle.
            m_windows.erase(it);
        }
        m_createdWindows.erase(window);
    }
    VLINK_INFO("[%s] RenderDelete[%#x] success", m_nodeName.c_str(), static_cast<unsigned>(window));
    return 0;
}

int VideoPreviewNode::RenderSetParam(u64 window, bool)
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    auto it = m_windows.find(window);
    if (it == m_windows.end()) {
        VLINK_ERR("[%s] find winHandle failed.", m_nodeName.c_str());
        return 1;
    }
    JvqvRenderParams params;
    // The parameters are rebuilt from zero on each call out of m_param, the window's srcImgNo and
    // m_waterMarks. All three must be up to date before the call.
    std::memset(&params, 0, sizeof(params));
    params.kind = JVQV_RENDER_KIND_PREVIEW;
    params.colorSpace = static_cast<u32>(m_param.colorSpace);
    params.renderCallback = reinterpret_cast<NuviVideoRenderCallback>(static_cast<uintptr_t>(m_param.chnWord));
    auto mark = m_waterMarks.find(it->second.srcImgNo);
    if (mark != m_waterMarks.end()) {
        params.watermarkEnable = 1;
        // The strict comparison leaves room for the terminating zero that is copied along. In a
        // field of 64 bytes, 63 characters would fit and 64 would be refused.
        if (mark->second.size() < sizeof(params.watermark)) {
            std::memcpy(params.watermark, mark->second.c_str(), mark->second.size() + 1);
        } else {
            VLINK_ERR("[%s] strcpy_s failed, ret[%d]", m_nodeName.c_str(), -1);
        }
    }
    return static_cast<int>(NuviVideoRenderSetParams(it->second.render, params));
}

void VideoPreviewNode::SetWaterMarkParam(unsigned imgNo, bool enable, std::string content)
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    if (enable) {
        VLINK_INFO("[%s] SetWaterMarkParam imgNo:%d, content:%s", m_nodeName.c_str(), static_cast<int>(imgNo),
                   content.c_str());
        // Texts are kept by image number, not by window, so one set before its window exists is
        // picked up when ShowWindow later calls RenderSetParam.
        m_waterMarks[imgNo] = std::move(content);
    } else {
        m_waterMarks.erase(imgNo);
    }
    // This runs after the map is changed because RenderSetParam reads the text from there. That
    // call adds and removes no windows, so the iteration stays valid.
    for (auto &entry : m_windows) {
        if (entry.second.srcImgNo == imgNo) {
            (void)RenderSetParam(entry.first, false);
        }
    }
}

// The window of sub gets its parameters and its image number; it has a render.
void VideoPreviewNode::ShowWindow(const tagNuviVideoVoChnSub &sub)
{
    // The image number is set first because RenderSetParam uses it to look up the watermark. For
    // an unknown handle this line would make an entry without a render.
    m_windows[sub.surfaceId].srcImgNo = sub.SrcImg;
    (void)RenderSetParam(sub.surfaceId, sub.windowByte != 0);
}

int VideoPreviewNode::UpdateParam(const tagNuviVideoVoChnParam &param)
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    m_param = param;
    // Collects the windows that the new list keeps. With A and B created and a list of B and C, C
    // is created, B gets fresh parameters, and A is stopped and deleted below.
    std::set<u64> wanted;
    for (u32 i = 0; i < WindowCount(); i++) {
        const tagNuviVideoVoChnSub &sub = m_param.sub[i];
        if (IsNeedCreate(sub.surfaceId) && RenderCreate(sub.surfaceId) != 0) {
            VLINK_ERR("[%s] RenderCreate[%#x] fail", m_nodeName.c_str(), static_cast<unsigned>(sub.surfaceId));
            continue;
        }
        ShowWindow(sub);
        wanted.insert(sub.surfaceId);
    }
    // A copy is walked because RenderDelete erases from m_createdWindows during the loop.
    const std::set<u64> created = m_createdWindows;
    for (u64 window : created) {
        if (wanted.count(window) != 0) {
            continue;
        }
        (void)RenderStop(window);
        (void)RenderDelete(window);
        VLINK_INFO("[%s] Delete old handle[%#x]", m_nodeName.c_str(), static_cast<unsigned>(window));
    }
    VLINK_INFO("[%s] node:%d UpdateParam success", m_nodeName.c_str(), static_cast<int>(m_nodeId));
    return 0;
}

int VideoPreviewNode::StartProcess()
{
    if (IsRunning()) {
        return 0;
    }
    const int ret = VideoVlinkNode::StartProcess();
    if (ret != 0) {
        VLINK_ERR("[%s] StartProcess failed[%u]", m_nodeName.c_str(), static_cast<unsigned>(ret));
        return 1;
    }
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    for (u32 i = 0; i < WindowCount(); i++) {
        const tagNuviVideoVoChnSub &sub = m_param.sub[i];
        // A handle listed twice keeps its one render.
        if (IsNeedCreate(sub.surfaceId) && RenderCreate(sub.surfaceId) != 0) {
            VLINK_ERR("[%s] RenderCreate[%#x] fail", m_nodeName.c_str(), static_cast<unsigned>(sub.surfaceId));
            // A window that fails is skipped and the others still start; the node runs even if
            // none could be created.
            continue;
        }
        ShowWindow(sub);
    }
    // Set last, once the windows have their renders and parameters, and still under the node lock.
    SetRunning(true);
    return 0;
}

int VideoPreviewNode::StopProcess()
{
    VLINK_INFO("[%s] VideoPreviewNode StopProcess m_nodeId[%u] enter.", m_nodeName.c_str(), m_nodeId);
    // Not running first: no new frame is queued while the renders go.
    SetRunning(false);
    const int ret = VideoVlinkNode::StopProcess();
    // When the base stop fails, the renders are left in place, although the node already counts as
    // not running.
    if (ret != 0) {
        VLINK_ERR("[%s] StopProcess failed[%u]", m_nodeName.c_str(), static_cast<unsigned>(ret));
        return 1;
    }
    for (u64 window : CreatedWindows()) {
        VLINK_INFO("[%s] VideoPreviewNode StopProcess m_nodeId[%u] start.", m_nodeName.c_str(), m_nodeId);
        (void)RenderStop(window);
        (void)RenderDelete(window);
        VLINK_INFO("[%s] VideoPreviewNode StopProcess m_nodeId[%u] done.", m_nodeName.c_str(), m_nodeId);
    }
    {
        std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
        // Leaves both containers empty, so IsNeedCreate is true for each window at the next
        // StartProcess.
        m_windows.clear();
        m_createdWindows.clear();
    }
    VLINK_INFO("[%s] VideoPreviewNode StopProcess m_nodeId[%u] Ok.", m_nodeName.c_str(), m_nodeId);
    return 0;
}
