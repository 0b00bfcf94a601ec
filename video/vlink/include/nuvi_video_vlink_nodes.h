/*
 * The node classes of the video link graph, as far as the graph itself
 * needs them: device type and name, the parameter record each keeps, the
 * running flag set by start and cleared by stop, and the operations the
 * builders call, recorded per node. The media work (capture, conversion,
 * encoder and decoder hand-over, rendering) comes with the capture and
 * display paths; until then those operations answer 1 and a node's
 * HandleBuffer refuses the buffer.
 */
#ifndef NUVI_VIDEO_VLINK_NODES_H
#define NUVI_VIDEO_VLINK_NODES_H

#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_video_vlink_api.h"
#include "nuvi_video_vlink_node.h"
#include "nuvi_video_vlink_records.h"

/* The common part of the node classes: start, stop and the call record. */
class VlinkSeamNode : public VideoVlinkNode {
public:
    VlinkSeamNode(unsigned id, OS_E_MPP_DEV_TYPE type, const char *prefix);
    int StartProcess() override;
    int StopProcess() override;
    /* The builder-facing calls this node received, oldest first. */
    std::vector<std::string> Calls();

protected:
    void Record(const std::string &call);

private:
    std::vector<std::string> m_calls;  // guarded by m_nodeLock
};

/* The base of the input nodes configured by a ViDevInfo: the parameters,
 * with a size check, and a watchdog that reports event 3 to the engine when
 * no frame went out within 5 s of the node's creation. */
class VirtualViNode : public VlinkSeamNode {
public:
    VirtualViNode(unsigned id, const char *prefix);
    ~VirtualViNode() override;
    int CheckParam(const ViDevInfo &param);
    virtual int SetParam(const ViDevInfo &param);
    ViDevInfo GetParam();
    /* A frame went out: the watchdog stands down. */
    void BufferOut();

protected:
    ViDevInfo m_param{};  // guarded by m_nodeLock

private:
    void BufferCheckThreadFunc();

    std::atomic<bool> m_watchdogRunning{true};
    std::atomic<u64> m_lastFrameMs{0};
    std::thread m_watchdog;
};

class X11ScreenCapturer;
struct VlinkCursorParams;

/* The input node of one local monitor: its X11 capturer pushes each I420
 * frame downstream. */
class ScreenCaptureNode : public VirtualViNode {
public:
    explicit ScreenCaptureNode(unsigned id);
    ~ScreenCaptureNode() override;
    int StartProcess() override;
    int StopProcess() override;
    int SetParam(const ViDevInfo &param) override;
    unsigned GetPortId();
    void SetCaptureFps(unsigned frameRate);
    int SetEncodeResolution(unsigned width, unsigned height);
    /* The capturer's send-frame callback. */
    int SendEncFrame(OsvGraphicBuffer *buffer);

    /* One picture of the monitor into the bulk queue the request names. */
    int CapturePicture(unsigned imgNo, TagNuviVideoSnapshotStorage request);

    int GetMouseParam(VlinkCursorParams &params);
    int SetMouseParam(const VlinkCursorParams &params);
    static int GetGlobalMouseParam(unsigned nodeId, VlinkCursorParams &params);
    static int SaveGlobalMouseParam(unsigned nodeId, const VlinkCursorParams &params);

private:
    int OpenCapturer(X11ScreenCapturer &capturer, const ViDevInfo &param, u32 width, u32 height);

    u32 m_encodeWidth = 0;   // guarded by m_nodeLock
    u32 m_encodeHeight = 0;  // guarded by m_nodeLock
    std::shared_ptr<X11ScreenCapturer> m_capturer;  // guarded by m_nodeLock; used on a copy
    static std::mutex m_mouseLock;
    static std::map<unsigned, VlinkCursorParams> m_localMouseParam;  // guarded by m_mouseLock
};

class CameraCaptureNode : public VlinkSeamNode {
public:
    explicit CameraCaptureNode(unsigned id) : VlinkSeamNode(id, OS_E_MPP_DEV_CAMERA, "CAM_") {}
    int SetParam(const tagCameraCaptureParams &param);
    int GetParam(tagCameraCaptureParams &out);

    static void SetBgVirtualNodeId(unsigned bgNodeId, unsigned cameraId);
    static int GetBgVirtualNodeId(unsigned cameraId, unsigned &bgNodeId);
    static void SetBgVirtualParam(const BackgroundVirtualityParams &param, u32 imgNo);
    static int GetBgVirtualParam(unsigned cameraId, BackgroundVirtualityParams &out);
    static void SetBgVirtualParamEnableStatus(bool enable, u32 imgNo);
    static int GetBgVirtualParamEnableStatus(unsigned cameraId, bool &enable);

    /* The text overlay goes through the capture manager of a running
     * camera; this build has none, so both answer 1. */
    int SetIvrParam(int mode, const void *textInfo);
    int CloseIvr();

private:
    tagCameraCaptureParams m_param{};  // guarded by m_nodeLock
    static std::mutex m_bgLock;
    static std::map<unsigned, unsigned> m_bgVirtualNodeMap;                    // guarded by m_bgLock
    static std::map<unsigned, BackgroundVirtualityParams> m_bgVirtualparamMap;  // guarded by m_bgLock
    static std::map<unsigned, bool> m_bgVirtualEnableMap;                      // guarded by m_bgLock
};

class TestInputInputNode : public VlinkSeamNode {
public:
    explicit TestInputInputNode(unsigned id) : VlinkSeamNode(id, OS_E_MPP_DEV_TEST_INPUT, "TEST_") {}
    int SetParam(const TestDevInfo &param);
    TestDevInfo GetParam();

private:
    TestDevInfo m_param{};  // guarded by m_nodeLock
};

#include "nuvi_video_vlink_decoder_node.h"

/* The output node that hands each frame to the engine's encoder as an
 * encoder input record; the engine gives the record back through
 * NuviVideoReleaseVEncFrame. */
class VirtualEncoderNode : public VlinkSeamNode {
public:
    explicit VirtualEncoderNode(unsigned id);
    ~VirtualEncoderNode() override;
    int CheckParam(const VencDevInfo &param);
    int SetParam(const VencDevInfo &param);
    VencDevInfo GetParam();
    u32 GetCodecType();
    int StartProcess() override;
    int StopProcess() override;
    int GetNodeResolution(unsigned &width, unsigned &height, unsigned &frameRate) override;
    /* 0: the engine took the record and with it the frame's reference. */
    int HandleBuffer(OsvGraphicBuffer *buffer) override;
    void ReleaseBuffer(OsvGraphicBuffer *buffer);
    int NotifyEncCreate();
    int ReportEncError(int error);
    void SetEncErrorCallBackFun(std::function<int(int)> callback);

private:
    int EncOutAfterAcquireBuffer(OsvGraphicBuffer *buffer);

    VencDevInfo m_param{};               // guarded by m_nodeLock
    std::function<int(int)> m_errorCb;   // guarded by m_nodeLock
    u64 m_sequence = 0;                  // guarded by m_nodeLock
};

#include "nuvi_video_vlink_preview_node.h"

class VirtualCameraNode : public VlinkSeamNode {
public:
    explicit VirtualCameraNode(unsigned id) : VlinkSeamNode(id, OS_E_MPP_DEV_VIRTUAL_CAMERA, "VCAM_") {}
    int SetParam(const VoDevInfo &param);
    VoDevInfo GetParam();

private:
    VoDevInfo m_param{};  // guarded by m_nodeLock
};

/* The tasks of an image process node: the origin at the root, a format
 * task per target format under it, a size task per target size under each.
 * Each format and size task keeps a pool of at most 10 buffers. */
struct ImageProcessTask {
    std::vector<OsvGraphicBuffer *> pool;
    std::vector<VideoVlinkNode::Ptr> nextNodes;
};
struct ImageProcessSizeTask : ImageProcessTask {
    u32 width = 0;
    u32 height = 0;
    u32 format = 0;  // of its buffers
};
struct ImageProcessFormatTask : ImageProcessSizeTask {
    u32 targetFormat = 0;
    std::vector<std::shared_ptr<ImageProcessSizeTask>> sizeTasks;
};
struct ImageProcessOriginTask : ImageProcessTask {
    std::map<u32, std::shared_ptr<ImageProcessFormatTask>> formatTasks;
};
struct ImageProcessTree {
    std::recursive_mutex lock;
    std::shared_ptr<ImageProcessOriginTask> taskRoot;
    std::vector<std::shared_ptr<ImageProcessSizeTask>> sizeTasks;  // guarded by lock
};

/* Between one input and next nodes that want its pictures in other formats
 * and sizes: one conversion per format, one scaling per size, per frame. */
class ImageProcessNode : public VlinkSeamNode {
public:
    explicit ImageProcessNode(unsigned id);
    ~ImageProcessNode() override;
    int StartProcess() override;
    int StopProcess() override;
    int ConnectFromNode(Ptr prev) override;
    int ConnectToNode(Ptr next) override;
    int DisconnectFromNode(Ptr node, bool downstream) override;
    int HandleBuffer(OsvGraphicBuffer *buffer) override;
    int InsertImageProcess(Ptr next);
    int RemoveImageProcess(Ptr node, bool force);
    int ResetImageProcess(Ptr node);

private:
    void DealBuffer(OsvGraphicBuffer *buffer, bool force);
    int GetOneBuffer(ImageProcessSizeTask *task, OsvGraphicBuffer *&out);
    int TransformFormat(ImageProcessFormatTask *task, OsvGraphicBuffer *in, OsvGraphicBuffer *&out);
    int TransformSize(ImageProcessSizeTask *task, OsvGraphicBuffer *in, OsvGraphicBuffer *&out);

    ImageProcessTree m_tree;
    std::vector<OsvGraphicBuffer *> m_deferred;  // guarded by m_tree.lock
};

class BackgroundVirtualityBaseNode : public VlinkSeamNode {
public:
    explicit BackgroundVirtualityBaseNode(unsigned id) : VlinkSeamNode(id, OS_E_MPP_DEV_BG_VIRTUALITY, "BG_VIR_") {}
    /* No change: 0; else the stage starts or stops: 1 if that fails. */
    int SetEnable(bool enable);
    bool GetEnable();

private:
    bool m_enable = false;  // guarded by m_nodeLock
};

class BackgroundVirtualityNode : public BackgroundVirtualityBaseNode {
public:
    explicit BackgroundVirtualityNode(unsigned id) : BackgroundVirtualityBaseNode(id) {}
    virtual int SetParam(const BackgroundVirtualityParams &param);
    BackgroundVirtualityParams GetParam();
    /* The model loader of other platforms: nothing to load here. */
    static void InitModeResource(std::function<void()> ready);

private:
    BackgroundVirtualityParams m_param{};  // guarded by m_nodeLock
};

#endif /* NUVI_VIDEO_VLINK_NODES_H */
