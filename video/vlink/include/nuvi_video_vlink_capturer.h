/*
 * The screen capture devices: the X11 screen capturer, which grabs one
 * monitor through MIT-SHM, draws the cursor in and hands I420 frames at the
 * encoder's size to a send-frame callback, and the cursor capturer, which
 * sends the pointer as records of its own when the cursor is independent.
 * Xlib's headers stay in the sources.
 */
#ifndef NUVI_VIDEO_VLINK_CAPTURER_H
#define NUVI_VIDEO_VLINK_CAPTURER_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "nuvi_base.h"
#include "nuvi_video_component_param.h"
#include "nuvi_video_vlink_records.h"
#include "osv_graphic_buffer.h"

struct _XDisplay;
struct _XImage;

/* The cursor parameters of one screen input. */
struct VlinkCursorParams {
    u32 inputId = 0;
    u32 context = 0;  // handed back to send
    u8 hide = 0;
    u8 independent = 0;  // sent as its own stream instead of drawn in
    u32 frameRate = 0;   // of the cursor stream, 1 to 60
    u32 shapeId = 0;
    std::function<int(const void *data, u32 length, u32 context)> send;
};

/* What the screen capturer tells the cursor capturer of its X11 resources. */
struct VlinkX11ScreenInfo {
    _XDisplay *display;
    unsigned long root;
    u32 width;
    u32 height;
    i32 x;
    i32 y;
};

/* The record sent per cursor sample. */
struct VlinkCursorRecord {
    u32 cursorId;
    u32 zero0;
    u32 zero1;
    i16 x;
    i16 y;
    u32 zero2;
    u16 w0;
    u16 w1;
    u16 w2;
    u16 w3;
};
NUVI_STATIC_ASSERT(sizeof(VlinkCursorRecord) == 28, "the cursor record is 28 bytes");
NUVI_STATIC_ASSERT(offsetof(VlinkCursorRecord, x) == 12 && offsetof(VlinkCursorRecord, w0) == 20,
                   "cursor record offsets");

/* The head of a snapshot in a bulk-queue buffer; the picture follows, 4
 * bytes a pixel, rows of width * 4 bytes. Bytes 12 to 19 stay as the buffer
 * came. */
struct VlinkSnapshotHeader {
    u32 length;  // of the picture
    u32 width;
    u32 height;
    u32 keep[2];
    u32 format;  // always 3
    u32 one;
    u8 flag;  // 1
    u8 pad[3];
    u32 lengthAgain;
    u32 pad2;
    u64 address;  // 0: an address of this process means nothing to the reader
};
NUVI_STATIC_ASSERT(sizeof(VlinkSnapshotHeader) == 48, "the snapshot header is 48 bytes");
NUVI_STATIC_ASSERT(offsetof(VlinkSnapshotHeader, format) == 20 && offsetof(VlinkSnapshotHeader, flag) == 28 &&
                       offsetof(VlinkSnapshotHeader, lengthAgain) == 32 && offsetof(VlinkSnapshotHeader, address) == 40,
                   "snapshot header offsets");

/* What ends a paced thread's wait before its deadline: its owner's stop.
 * Armed before the thread starts, raised before it is joined. */
class VlinkStop {
public:
    VlinkStop() = default;
    VlinkStop(const VlinkStop &) = delete;
    VlinkStop &operator=(const VlinkStop &) = delete;

    void Arm();
    void Raise();
    /* Blocks until the monotonic time deadlineNs (as OsVLinkGetTimestampNs
     * counts) or a raise: true when the deadline came, false when raised. */
    bool SleepUntil(u64 deadlineNs);

private:
    std::mutex m_lock;
    std::condition_variable m_raise;
    bool m_raised = false;  // guarded by m_lock
};

/* The interval and fraction of a pace of rate pictures a second. */
struct VlinkPace {
    explicit VlinkPace(u64 intervalNs, u32 rate);
    /* One wait until the deadline has passed; false when stop was raised first. */
    bool Wait(VlinkStop &stop) const;
    /* The next deadline: one interval on, and a nanosecond more whenever the
     * fractions add up to one. */
    void Advance();

    u64 interval;
    double fraction;
    double sum;
    u64 deadline;
};

class CursorCapturer {
public:
    CursorCapturer() = default;
    virtual ~CursorCapturer();
    CursorCapturer(const CursorCapturer &) = delete;
    CursorCapturer &operator=(const CursorCapturer &) = delete;

    int SetX11ScreenInfo(const VlinkX11ScreenInfo &info);
    int SetEncodeResolution(unsigned width, unsigned height);
    int SetCaptureParams(const VlinkCursorParams &params);
    int StartCapture();
    int StopCapture();

    /* One sample: position, visibility, record sent. 0, or 1. */
    int IndepedentCapture();

private:
    void CursorCaptureThreadFunc();
    bool CursorShown(_XDisplay *display);
    void Unwatch();

    std::atomic<bool> m_running{false};
    VlinkStop m_stop;
    VlinkX11ScreenInfo m_screen{};  // guarded by m_lock
    VlinkCursorParams m_params;     // guarded by m_lock
    std::thread m_thread;
    std::mutex m_lock;
    u32 m_encodeWidth = 0;  // guarded by m_lock
    u32 m_encodeHeight = 0;
    u32 m_startCountdown = 0;
    /* While the cursor thread runs, the display whose cursor changes it
     * receives (XFixes cursor notify), and what the image showed after the
     * last change; the image is fetched again only when one is notified. */
    bool m_watching = false;           // guarded by m_lock
    _XDisplay *m_watched = nullptr;    // guarded by m_lock
    unsigned long m_watchedRoot = 0;   // guarded by m_lock
    int m_notifyEvent = 0;             // guarded by m_lock
    bool m_shown = false;              // guarded by m_lock
    bool m_fetchAgain = false;         // guarded by m_lock
};

/* Video capture capability of the captured monitor. */
struct VideoCaptureCapability {
    u32 width;
    u32 height;
    u32 depth;
    u32 format;
};

class X11ScreenCapturer {
public:
    explicit X11ScreenCapturer(unsigned id);
    virtual ~X11ScreenCapturer();
    X11ScreenCapturer(const X11ScreenCapturer &) = delete;
    X11ScreenCapturer &operator=(const X11ScreenCapturer &) = delete;

    virtual int Init();
    virtual int StartCapture();
    virtual int StopCapture();
    int ResetCapture();

    int SetCaptureParams(const ViDevInfo &params);
    int GetCaptureParams(ViDevInfo &params);
    int SetCaptureCursorParams(const VlinkCursorParams &params);
    int GetCaptureCursorParams(VlinkCursorParams &params);
    int SetEncodeResolution(unsigned width, unsigned height);
    int SetCaptureScreenPort(unsigned port);
    int SetSendFrameCallback(std::function<int(OsvGraphicBuffer *)> cb);

    /* One picture of the monitor, scaled to the request's size (0 x 0: the
     * monitor's, written back), into a buffer of the request's bulk queue. */
    int CapturePictureImp(TagNuviVideoSnapshotStorage &request);

    /* One round of the capture thread's work; public for the bench. */
    int ScreenCaptureProcess();

private:
    struct Shm;

    int FindTargetScreen();
    int ProbeImage();
    int InitWindowImage();
    int InitShmImages();
    int CapturePictureInit();
    int ScalePicture(u32 width, u32 height, u8 *picture);
    int DestroyVideoCapture();
    void DestroyBuffers();
    int ResetScaleSize(unsigned width, unsigned height);
    int CheckMonitorInfo();
    void CheckUnusedBuffer();
    bool MatchLayout();
    void X11ImageDrawCursor();
    void CaptureThreadFunc();
    VlinkX11ScreenInfo ScreenInfo() const;

    bool m_initialised = false;
    std::atomic<bool> m_running{false};
    bool m_formatCheckPending = true;
    const u32 m_id;
    u32 m_screenPort = 0;
    u32 m_monitorIdx = 0;
    u32 m_xScreen = 0;
    std::atomic<u32> grabX{0};
    std::atomic<u32> grabY{0};
    u32 m_imageSize = 0;
    _XDisplay *m_display = nullptr;
    unsigned long m_desktopWindow = 0;
    std::unique_ptr<Shm> m_shmSegmentInfo;
    _XImage *m_sharedImage = nullptr;
    VideoCaptureCapability m_capability{0, 0, 0, 16};
    std::thread m_thread;
    std::recursive_mutex m_captureLock;
    bool m_talpoKos;
    bool m_talpoUos;
    u32 m_layout[4] = {0, 0, 0, 0};  // bytes per pixel, red, green, blue byte
    ViDevInfo m_params{};
    VlinkCursorParams m_cursorParams;
    std::function<int(OsvGraphicBuffer *)> m_sendFrame;
    std::unique_ptr<CursorCapturer> m_cursor;
    VlinkStop m_stop;
    OsvGraphicBuffer *m_outputs[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    OsvGraphicBuffer *m_source = nullptr;
    bool m_drawCursorAllowed = true;
    u32 m_sizeChangeCount = 0;
    u32 m_scaleWidth = 0;
    u32 m_scaleHeight = 0;
    std::vector<OsvGraphicBuffer *> m_retired;
    u32 m_retireCountdown = 0;
};

#endif /* NUVI_VIDEO_VLINK_CAPTURER_H */
