/*
 * A scripted V4L2 device set for the camera tests, installed in place of
 * the capturer's system calls: each "/dev/videoN" has its bus information,
 * capabilities, the formats TRY_FMT accepts, frame intervals (a list or a
 * range), the buffers REQBUFS grants, and a queue of frames to hand out.
 */
#ifndef VLINK_FAKE_V4L2_H
#define VLINK_FAKE_V4L2_H

#include <linux/videodev2.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "nuvi_video_vlink_camera_capturer_linux.h"

struct FakeCamera {
    std::string busInfo;
    u32 deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    std::set<u32> formats = {V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_YUV420, V4L2_PIX_FMT_YUYV};
    bool timePerFrame = true;
    std::vector<V4l2Fraction> discrete = {{1, 30}};
    bool stepwise = false;
    V4l2Fraction stepMin{}, stepMax{}, step{};
    u32 grant = 4;                // buffers REQBUFS grants
    size_t bufferLength = 0;      // 0: width * height * 2
    bool streamOnFails = false;
    u32 adjustTo = 0;  // an accepted format is turned into this one, as drivers may
};

struct FakeFrame {
    std::vector<u8> bytes;
    u32 bytesUsed;  // what the driver claims, may differ from bytes.size()
};

class FakeV4l2 : public VlinkV4l2Io {
public:
    /* Installs a new fake for the capturers made from now on; Reset puts
     * the system calls back. */
    static std::shared_ptr<FakeV4l2> Install();
    static void Reset();

    void AddCamera(int index, const FakeCamera &camera);
    void PushFrame(std::vector<u8> bytes);
    void PushFrame(std::vector<u8> bytes, u32 bytesUsed);
    /* Every dequeue fails with ENODEV from now on. */
    void Unplug();
    /* While held, Poll waits for the release, past its time-out. */
    void HoldPoll(bool hold);

    std::vector<u32> TriedFormats();
    std::vector<std::string> Opened();
    V4l2Fraction TimePerFrame();
    size_t Mapped();
    int OpenFds();
    int Dequeued();

    int Open(const char *path, int flags) override;
    int Ioctl(int fd, unsigned long request, void *arg) override;
    void *Mmap(size_t length, int fd, off_t offset) override;
    int Munmap(void *address, size_t length) override;
    int Poll(struct pollfd *fds, nfds_t count, int timeoutMs) override;
    int Close(int fd) override;

private:
    struct Open_ {
        int index;
        u32 width = 0;
        u32 height = 0;
        std::vector<std::unique_ptr<u8[]>> memory;
        std::vector<size_t> lengths;
        std::set<u32> queued;
    };
    bool Ready(const Open_ &open) const;
    int IoctlLocked(Open_ &open, const FakeCamera &cam, unsigned long request, void *arg);

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<int, FakeCamera> m_cameras;   // guarded by m_lock
    std::map<int, Open_> m_open;           // guarded by m_lock
    std::vector<FakeFrame> m_frames;       // guarded by m_lock
    std::vector<u32> m_tried;              // guarded by m_lock
    std::vector<std::string> m_opened;     // guarded by m_lock
    V4l2Fraction m_timePerFrame{};         // guarded by m_lock
    size_t m_mapped = 0;                   // guarded by m_lock
    int m_dequeued = 0;                    // guarded by m_lock
    int m_nextFd = 1000;                   // guarded by m_lock
    bool m_unplugged = false;              // guarded by m_lock
    bool m_holdPoll = false;               // guarded by m_lock
};

#endif /* VLINK_FAKE_V4L2_H */
