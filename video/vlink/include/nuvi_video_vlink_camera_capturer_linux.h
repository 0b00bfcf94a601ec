/*
 * The V4L2 camera back end: finds the "/dev/video%d" node whose bus
 * information is the camera id, agrees format, size and frame rate, maps
 * four capture buffers and runs a capture thread that hands each filled
 * buffer to the capture callback as a raw frame, then queues it again.
 *
 * Every call into the kernel goes through VlinkV4l2Io, whose default is the
 * real system calls; tests install a scripted device in its place.
 */
#ifndef NUVI_VIDEO_VLINK_CAMERA_CAPTURER_LINUX_H
#define NUVI_VIDEO_VLINK_CAMERA_CAPTURER_LINUX_H

#include <poll.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_video_vlink_capture_manager.h"

/* The kernel calls of the capturer; -1 (MAP_FAILED for Mmap) and errno on failure. */
class VlinkV4l2Io {
public:
    virtual ~VlinkV4l2Io() = default;
    virtual int Open(const char *path, int flags) = 0;
    virtual int Ioctl(int fd, unsigned long request, void *arg) = 0;
    virtual void *Mmap(size_t length, int fd, off_t offset) = 0;
    virtual int Munmap(void *address, size_t length) = 0;
    virtual int Poll(struct pollfd *fds, nfds_t count, int timeoutMs) = 0;
    virtual int Close(int fd) = 0;

    /* The system calls themselves. */
    static std::shared_ptr<VlinkV4l2Io> System();
    /* What new capturers use: System() unless a test installed another
     * (null puts System() back). */
    static std::shared_ptr<VlinkV4l2Io> Installed();
    static void Install(std::shared_ptr<VlinkV4l2Io> io);
};

#define V4L2_CAPTURE_BUFFERS 4u
#define V4L2_CAPTURE_DEVICES 64
#define V4L2_SELECT_TIMEOUT_MS 1000
#define V4L2_STOP_ATTEMPTS 10

/* Raw types, the index of the format code table. */
enum V4l2RawType : u32 {
    V4L2_RAW_MJPEG = 0,
    V4L2_RAW_YU12 = 1,
    V4L2_RAW_YUYV = 2,
    V4L2_RAW_OTHER = 3,
};

struct V4l2Fraction {
    u32 numerator;
    u32 denominator;
};

class DevCaptureCameraLinux : public IDevCaptureProxy {
public:
    explicit DevCaptureCameraLinux(std::shared_ptr<VlinkV4l2Io> io);
    ~DevCaptureCameraLinux() override;
    DevCaptureCameraLinux(const DevCaptureCameraLinux &) = delete;
    DevCaptureCameraLinux &operator=(const DevCaptureCameraLinux &) = delete;

    int Init(std::string cameraId) override;
    int CaptureStart(tagCameraCaptureParams *params) override;
    int CaptureStop() override;
    void SetCaptureCallback(DevCaptureFrameCb callback) override;

    /* What was agreed with the driver. */
    u32 GetWidth() const { return m_width; }
    u32 GetHeight() const { return m_height; }
    u32 GetRawType() const { return m_rawType; }
    u32 GetFrameRate() const { return m_frameRate; }
    size_t GetBufferCount() const { return m_buffers.size(); }

    /* The frame interval for a target rate out of a driver's list or range;
     * 0, or 1 with the reason logged. */
    static int ChooseDiscrete(const std::vector<V4l2Fraction> &intervals, u32 rate, V4l2Fraction &chosen);
    static int ChooseStepwise(const V4l2Fraction &minimum, const V4l2Fraction &maximum, const V4l2Fraction &step,
                              u32 rate, V4l2Fraction &chosen);

private:
    struct Buffer {
        void *address;
        size_t length;
    };

    int OpenCapture();
    int SetCaptureParams(const tagCameraCaptureParams &params);
    int SetVideoFormat(void *format);
    int SetCaptureFramerate(u32 pixelFormat, const tagCameraCaptureParams &params);
    int FramerateNegociate(u32 rate, u32 pixelFormat, V4l2Fraction &chosen);
    /* VIDIOC_ENUM_FRAMEINTERVALS at index into a v4l2_frmivalenum. */
    int EnumInterval(u32 index, u32 pixelFormat, void *interval);
    int DealDiscreteFramerate(u32 rate, u32 pixelFormat, V4l2Fraction &chosen);
    int CreateCaptureBuffers();
    void ReleaseBuffers();
    void CloseDevice();
    void CaptureLoop();
    void Capturing();
    void StatusAbnormalCnt();

    const std::shared_ptr<VlinkV4l2Io> m_io;
    int m_device = -1;  // owned by the capture thread while it runs
    std::string m_cameraId;
    u32 m_width = 0;
    u32 m_height = 0;
    u32 m_rawType = V4L2_RAW_MJPEG;
    u32 m_frameRate = 0;
    std::vector<Buffer> m_buffers;
    std::thread m_captureThread;
    std::atomic<bool> m_capturing{false};  // read by the capture thread each round
    DevCaptureFrameCb m_callback;          // set before capture starts
    u32 m_selectErrCnt = 0;                // the capture thread's
    u32 m_selectTimeoutCnt = 0;
    u32 m_notReadyCnt = 0;
    u32 m_abnormalTotal = 0;
};

#endif /* NUVI_VIDEO_VLINK_CAMERA_CAPTURER_LINUX_H */
