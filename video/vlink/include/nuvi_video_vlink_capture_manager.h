/*
 * The camera capture manager: between a camera node and its back end. It
 * starts and stops the back end, turns each raw frame the back end hands it
 * (on the back end's capture thread) into an I420 array of its own and
 * passes that to the node's callback, which owns the array from then on and
 * gives it back through ReleaseBuffer. Caption text has no provider here.
 *
 * Lock order: m_captureMutex, then the back end's state; the frame path only
 * tries m_captureMutex, so a stop that joins the capture thread never waits
 * on a frame in progress.
 */
#ifndef NUVI_VIDEO_VLINK_CAPTURE_MANAGER_H
#define NUVI_VIDEO_VLINK_CAPTURE_MANAGER_H

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "nuvi_base.h"
#include "nuvi_video_vlink_records.h"

/* Frame format codes of _JVQ_V_FRAME. */
#define JVQ_V_FRAME_I420 100u
#define JVQ_V_FRAME_YUY2 102u
#define JVQ_V_FRAME_NV12 104u
#define JVQ_V_FRAME_NV21 105u
#define JVQ_V_FRAME_NV12_ROTATE 106u
#define JVQ_V_FRAME_RGB24 201u
#define JVQ_V_FRAME_ABGR 205u
#define JVQ_V_FRAME_MJPEG 300u
#define JVQ_V_FRAME_UNKNOWN 999u

#define JVQ_V_FRAME_MAX_SIDE 8192u
#define DEV_CAPTURE_FAIL 0xFFFFFFFFu

/* One raw camera frame, from the back end to the manager and on to the node. */
struct _JVQ_V_FRAME {
    u32 format;
    u32 width;
    u32 height;
    u8 *data;
    u32 size;
    u32 stride;    // set by the NV21 conversion only
    u32 rotation;  // degrees: 0, 90, 180, 270
    u8 mirror;
    u8 reserved[3];
    u8 keepNv21;
};

using DevCaptureFrameCb = std::function<int(_JVQ_V_FRAME &)>;

/* A camera back end. */
class IDevCaptureProxy {
public:
    virtual ~IDevCaptureProxy() = default;
    virtual int Init(std::string cameraId) = 0;
    virtual int CaptureStart(tagCameraCaptureParams *params) = 0;
    virtual int CaptureStop() = 0;
    virtual void SetCaptureCallback(DevCaptureFrameCb callback) = 0;
    virtual void ReleaseBuffer(void *) {}
    virtual void SetQuibCameraId(unsigned) {}
};

/* The platform's back end: the V4L2 capturer. */
IDevCaptureProxy *CreateDevCaptureProxy();

/* The caption-text provider; none exists on this platform. */
class ICsnProxy {
public:
    virtual ~ICsnProxy() = default;
};

class DevCaptureManager {
public:
    DevCaptureManager();
    ~DevCaptureManager();
    DevCaptureManager(const DevCaptureManager &) = delete;
    DevCaptureManager &operator=(const DevCaptureManager &) = delete;

    int Init(std::string cameraId);
    void SetCaptureCallback(DevCaptureFrameCb callback);
    int CaptureStart(tagCameraCaptureParams *params);
    int CaptureStop();
    /* Deletes an array this manager converted; null is ignored. */
    void ReleaseBuffer(void *data);
    /* The same without a manager: a frame can outlive its camera node. */
    static void FreeFrame(void *data);
    /* Converted arrays not yet given back, over the whole process. */
    static int OutstandingFrames();

    int SetIvrParam(int index, const void *overlayText);
    int CloseIvr();

    /* The back end's frame callback: converts, then calls the node's. */
    int OnCaptureCbkFrame(_JVQ_V_FRAME &frame);

    /* Turns an I420 frame by its rotation, or mirrors it; the frame then
     * describes the new array and the old one is deleted. */
    static u32 TransRotate(_JVQ_V_FRAME &frame);
    static u32 MirrorYuvI420(_JVQ_V_FRAME &frame);

private:
    u32 FrameConvert(_JVQ_V_FRAME &frame);
    u32 ConvertToI420(_JVQ_V_FRAME &frame);

    std::unique_ptr<IDevCaptureProxy> m_devCaptureProxy;
    std::recursive_mutex m_captureMutex;
    std::unique_ptr<ICsnProxy> m_csnProxy;  // always empty here
    DevCaptureFrameCb m_frameCb;            // set before capture starts
    void *m_statistics = nullptr;
    std::atomic<bool> m_capturing{false};
};

#endif /* NUVI_VIDEO_VLINK_CAPTURE_MANAGER_H */
