/*
 * The preview node: the output node that shows pictures in windows of the
 * desktop. The channel parameters list up to 40 windows, each with the
 * source image number it shows; every window has one render manager
 * (nuvi_video_render_interface.h). The first frame drawn into a window is
 * reported once through the class-wide window report callback.
 *
 * Locks: the node lock guards the window maps and the channel copy; it is
 * held while a frame is drawn, so a render is never changed or deleted
 * under a drawing worker. The report callback has a lock of its own, taken
 * only to copy it.
 */
#ifndef NUVI_VIDEO_VLINK_PREVIEW_NODE_H
#define NUVI_VIDEO_VLINK_PREVIEW_NODE_H

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "nuvi_video_component_param.h"
#include "nuvi_video_render_interface.h"
#include "nuvi_video_vlink_node.h"

class VideoPreviewNode : public VideoVlinkNode {
public:
    using WinReportCb = std::function<int(NuviVideoDisplayWinInfo &)>;

    /* Decoder images whose first frame is reported, and the input port of the first. */
    static constexpr u32 REPORT_MIN_IMGNO = 150;
    static constexpr u32 REPORT_MAX_IMGNO = 177;
    static constexpr u32 REPORT_PORT_OFFSET = 88;

    struct WindowRender {
        u32 srcImgNo = 0;
        u32 framesDrawn = 0;
        DevRenderManager *render = nullptr;
    };

    explicit VideoPreviewNode(unsigned id);
    ~VideoPreviewNode() override;
    int StartProcess() override;
    int StopProcess() override;
    int HandleBuffer(OsvGraphicBuffer *frame) override;
    /* Keeps the record; the renders come with the start. */
    virtual int SetParam(const tagNuviVideoVoChnParam &param);
    /* A new window list: new windows get a render, gone ones lose theirs. */
    int UpdateParam(const tagNuviVideoVoChnParam &param);
    tagNuviVideoVoChnParam GetParam();

    static int SetWinReportCb(const WinReportCb &callback);
    static bool HasWinReportCb();

    void SetWaterMarkParam(unsigned imgNo, bool enable, std::string content);
    int RenderCreate(u64 window);
    /* Stops drawing into window and keeps its render; 1 when it has none. */
    int RenderStop(u64 window);
    int RenderDelete(u64 window);
    int RenderSetParam(u64 window, bool flag);
    bool IsNeedCreate(u64 window);
    void ReportFirstFrame(unsigned imgNo, u64 window);
    /* What window's render draws with: 0, or 1 when it has no render. */
    int GetRenderParams(u64 window, JvqvRenderParams &out);
    /* The windows with a render, in handle order. */
    std::set<u64> CreatedWindows();

private:
    /* The first (count) window records, at most 40. */
    u32 WindowCount() const;
    void ShowWindow(const tagNuviVideoVoChnSub &sub);

    tagNuviVideoVoChnParam m_param{};         // guarded by m_nodeLock
    std::map<u64, WindowRender> m_windows;    // guarded by m_nodeLock
    std::map<u32, std::string> m_waterMarks;  // guarded by m_nodeLock
    std::set<u64> m_createdWindows;           // guarded by m_nodeLock
    static std::mutex m_winLock;
    static WinReportCb m_winReportCb;  // guarded by m_winLock
};

#endif /* NUVI_VIDEO_VLINK_PREVIEW_NODE_H */
