/*
 * The input node of one local camera. Its capture manager converts each
 * camera frame to I420 on the capture thread; the node wraps the array into
 * a graphic buffer and sends it on. When the last holder gives the buffer
 * back the array is freed: through the node while it lives, directly when
 * the node is gone. The node also keeps, for the whole process, the
 * virtual-background settings of every camera input.
 *
 * Locks: the camera mutex guards parameters and the open state and carries
 * the frame-return signal; the capture thread never takes it. The
 * background registries have a mutex of their own, taken last.
 */
#ifndef NUVI_VIDEO_VLINK_CAMERA_CAPTURE_NODE_H
#define NUVI_VIDEO_VLINK_CAMERA_CAPTURE_NODE_H

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "nuvi_video_vlink_capture_manager.h"
#include "nuvi_video_vlink_node.h"
#include "nuvi_video_vlink_records.h"

#define CAMERA_MAX_LONG_SIDE 3840u
#define CAMERA_MAX_SHORT_SIDE 2160u
#define CAMERA_DRAIN_MS 300

class CameraCaptureNode : public VideoVlinkNode {
public:
    explicit CameraCaptureNode(unsigned id);
    ~CameraCaptureNode() override;
    int StartProcess() override;
    int StopProcess() override;
    void ReleaseFrame(OsvGraphicBuffer *buffer) override;

    int CheckParam(const tagCameraCaptureParams &param);
    int SetParam(const tagCameraCaptureParams &param);
    int GetParam(tagCameraCaptureParams &out);
    int SetCameraInfo(const char *id);
    int Init();

    /* The capture manager's frame callback; the frame is I420 and its array
     * this node's from now on. */
    int OnCaptureCbkFrame(_JVQ_V_FRAME &frame);
    int SendEncFrame(OsvGraphicBuffer *buffer);
    /* Frames sent and not yet back. */
    u32 BuffersOut() const { return m_bufferCnt.load(); }

    static void SetBgVirtualNodeId(unsigned bgNodeId, unsigned cameraId);
    static int GetBgVirtualNodeId(unsigned cameraId, unsigned &bgNodeId);
    static void SetBgVirtualParam(const BackgroundVirtualityParams &param, u32 imgNo);
    static int GetBgVirtualParam(unsigned cameraId, BackgroundVirtualityParams &out);
    static void SetBgVirtualParamEnableStatus(bool enable, u32 imgNo);
    static int GetBgVirtualParamEnableStatus(unsigned cameraId, bool &enable);

    /* Caption text goes through the capture manager; it has no provider
     * here, so both fail (1 without a manager too). */
    int SetIvrParam(int mode, const void *textInfo);
    int CloseIvr();

private:
    void RemoveBgVirtualNode();
    /* Frees the frame and counts it back; true when it was counted out. */
    bool DropFrame(OsvGraphicBuffer *buffer);

    std::mutex m_cameraLock;
    std::condition_variable m_frameReturned;  // waits with m_cameraLock
    std::atomic<u32> m_bufferCnt{0};
    bool m_firstFrame = true;  // the capture thread's
    std::string m_cameraId;    // guarded by m_cameraLock
    tagCameraCaptureParams m_param{};  // guarded by m_cameraLock
    std::atomic<u32> m_imgNo{0};       // m_param.imgNo, for the capture thread
    /* Last, so it goes first: its back end's capture thread stops before
     * the members the frame path uses. */
    std::unique_ptr<DevCaptureManager> m_captureManager;  // guarded by m_cameraLock

    static std::mutex m_bgLock;
    static std::map<unsigned, unsigned> m_bgVirtualNodeMap;                    // guarded by m_bgLock
    static std::map<unsigned, BackgroundVirtualityParams> m_bgVirtualparamMap;  // guarded by m_bgLock
    static std::map<unsigned, bool> m_bgVirtualEnableMap;                      // guarded by m_bgLock
};

#endif /* NUVI_VIDEO_VLINK_CAMERA_CAPTURE_NODE_H */
