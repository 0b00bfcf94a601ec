/*
 * The X11 screen capturer of nuvi_video_vlink_capturer.h: one monitor (by
 * RandR) grabbed into one MIT-SHM image at a steady pace, the cursor drawn
 * in, converted to I420 into a pool of five buffers at the encoder's size.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <pthread.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "nuvi_video_vlink_capturer.h"
#include "nuvi_video_vlink_trace.h"
#include "os_queue.h"
#include "osv_shm.h"
#include "video_adapt_common.h"
#include "vlink_internal.h"

// Grabs one monitor on a thread of its own and hands I420 frames to a callback, and also puts
// single 32-bit pictures on a queue. Init opens the display, finds the monitor, allocates the
// buffers and attaches the shared image; StartCapture runs the thread, whose rounds check the
// monitor, grab, draw the cursor, convert and send. StopCapture joins the thread before it takes
// m_captureLock, which each round needs, and then frees everything. CapturePictureImp reads the
// running capture's image or opens X11 for one picture. In Shm, attached records whether the
// server must be told to detach.
struct X11ScreenCapturer::Shm {
    XShmSegmentInfo info;
    bool attached = false;
};

namespace {

constexpr u32 kPoolSize = 5;
// Counted in capture rounds, not time: at 30 rounds a second the wait is two seconds.
constexpr u32 kRetireFrames = 60;
constexpr u64 kSecondNs = 1000000000ull;
// The interval used when pacing by the requested rate is off or the rate is zero.
constexpr u64 kFixedIntervalNs = kSecondNs / NUVI_SCREEN_FIXED_FPS;
constexpr u32 kSnapshotFormat = 3;

// Ties an image's colour masks to the byte position of each colour in a pixel, with bytes as the
// step from one pixel to the next. With little-endian pixels a red mask of 0xff0000 is byte 2, and
// 0xff000000 is byte 3.
struct LayoutRow {
    u32 bits;
    unsigned long red, green, blue;
    u32 bytes, r, g, b;
};

const LayoutRow kLayouts[] = {
    {24, 0xff0000, 0xff00, 0xff, 3, 2, 1, 0},         {24, 0xff, 0xff00, 0xff0000, 3, 0, 1, 2},
    {32, 0xff0000, 0xff00, 0xff, 4, 2, 1, 0},         {32, 0xff, 0xff00, 0xff0000, 4, 0, 1, 2},
    {32, 0xff000000, 0xff0000, 0xff00, 4, 3, 2, 1},   {32, 0xff00, 0xff0000, 0xff000000, 4, 1, 2, 3},
};

const LayoutRow *LayoutOf(const XImage *image)
{
    for (const LayoutRow &row : kLayouts) {
        if (static_cast<u32>(image->bits_per_pixel) == row.bits && image->red_mask == row.red &&
            image->green_mask == row.green && image->blue_mask == row.blue) {
            return &row;
        }
    }
    return nullptr;
}

/* A buffer of the queue with room for a picture of length bytes behind
 * its header, or null (the reason logged, nothing kept). Taken before the
 * picture is made, so that no picture is made that could not be queued. */
OsShmBuffer *TakeQueueBuffer(u32 queueId, u32 length)
{
    OsShmBuffer *buffer = OsShmAdvancedMemAllocBuffer(queueId, 0);
    if (buffer == nullptr || buffer->pData == nullptr) {
        VLINK_ERR("QueueBuffer is nullptr");
        if (buffer != nullptr) {
            (void)OsShmAdvancedMemFreeBuffer(buffer);
        }
        return nullptr;
    }
    // Here dataLen is read as the room in the buffer; WritePicureToQueue later sets it to the
    // bytes used. The sum is made in 64 bits, so a large length cannot wrap and pass the test.
    if (buffer->dataLen < static_cast<u64>(length) + sizeof(VlinkSnapshotHeader)) {
        VLINK_ERR("memcpy failed, buffLen[%u], memLen[%u]", buffer->dataLen, length);
        (void)OsShmAdvancedMemFreeBuffer(buffer);
        return nullptr;
    }
    return buffer;
}

/* The picture behind its header in the buffer, and the buffer onto the
 * queue; a buffer not queued goes back to the pool. */
int WritePicureToQueue(u32 queueId, OsShmBuffer *buffer, u32 width, u32 height, const u8 *picture, u32 length)
{
    if (picture == nullptr) {
        VLINK_ERR("input null");
        (void)OsShmAdvancedMemFreeBuffer(buffer);
        return 1;
    }
    VlinkSnapshotHeader head;
    std::memcpy(&head, buffer->pData, sizeof(head));  // bytes 12 to 19 stay as they came
    head.length = length;
    head.width = width;
    head.height = height;
    head.format = kSnapshotFormat;
    head.one = 1;
    head.flag = 1;
    head.lengthAgain = length;
    head.address = 0;
    std::memcpy(buffer->pData, &head, sizeof(head));
    // Relies on TakeQueueBuffer having checked the room for header and picture; nothing is checked
    // again here.
    std::memcpy(buffer->pData + sizeof(head), picture, length);
    buffer->dataLen = length + static_cast<u32>(sizeof(head));
    // From here on the buffer belongs to the queue if the write succeeds. As it is given back on
    // each failure, the caller must not free it after this function.
    if (OsShmAdvancedWriteBulkQueue(queueId, &buffer, 1) != 0) {
        VLINK_ERR("OsShmAdvancedWriteBulkQueue fail");
        (void)OsShmAdvancedMemFreeBuffer(buffer);
        return 1;
    }
    return 0;
}

}  // namespace

X11ScreenCapturer::X11ScreenCapturer(unsigned id)
    : m_id(id), m_talpoKos(IsTalpoKOS()), m_talpoUos(IsTalpoUOS()), m_cursor(new CursorCapturer())
{
}

X11ScreenCapturer::~X11ScreenCapturer()
{
    StopCapture();
    {
        std::lock_guard<std::recursive_mutex> hold(m_captureLock);
        // StopCapture returns early when nothing runs, so what an Init without a start has opened
        // is released here.
        DestroyVideoCapture();
        DestroyBuffers();
    }
    VLINK_INFO("~X11ScreenCapturer");
}

int X11ScreenCapturer::SetCaptureParams(const ViDevInfo &params)
{
    // A zero size or rate is refused before anything is stored, so the earlier parameters stay in
    // force.
    if (params.width == 0 || params.height == 0 || params.outFps == 0) {
        VLINK_ERR("Invalid param for screen capture!");
        return 1;
    }
    std::lock_guard<std::recursive_mutex> hold(m_captureLock);
    m_params = params;
    return 0;
}

int X11ScreenCapturer::GetCaptureParams(ViDevInfo &params)
{
    std::lock_guard<std::recursive_mutex> hold(m_captureLock);
    params = m_params;
    return 0;
}

int X11ScreenCapturer::SetCaptureCursorParams(const VlinkCursorParams &params)
{
    VlinkCursorParams p = params;
    if ((IsTargetCpu("TalpoMx") || IsTargetCpu("Talpo Nv")) && IsTargetOs("Kylin")) {
        // With independent at 0, ScreenCaptureProcess may draw the cursor into the picture. The
        // stored copy is changed too, so GetCaptureCursorParams returns 0 rather than the value
        // passed in.
        p.independent = 0;
        VLINK_INFO("kos force not independent");
    }
    {
        std::lock_guard<std::recursive_mutex> hold(m_captureLock);
        m_cursorParams = p;
    }
    if (m_cursor->SetCaptureParams(p) != 0) {
        VLINK_ERR("Capturer[%u] SetCaptureCursorParams failed!", m_id);
        return 1;
    }
    return 0;
}

int X11ScreenCapturer::GetCaptureCursorParams(VlinkCursorParams &params)
{
    std::lock_guard<std::recursive_mutex> hold(m_captureLock);
    params = m_cursorParams;
    return 0;
}

int X11ScreenCapturer::SetSendFrameCallback(std::function<int(OsvGraphicBuffer *)> cb)
{
    if (!cb) {
        VLINK_ERR("SetSendFrameCallback failed, cb is nullptr!");
        return 1;
    }
    std::lock_guard<std::recursive_mutex> hold(m_captureLock);
    m_sendFrame = std::move(cb);
    return 0;
}

int X11ScreenCapturer::SetEncodeResolution(unsigned width, unsigned height)
{
    int result = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(m_captureLock);
        // While a side is still zero the size is just stored, for Init to allocate from. After
        // that a different size replaces the output buffers at once, and the same size changes
        // nothing.
        if (m_scaleWidth == 0 || m_scaleHeight == 0) {
            m_scaleWidth = width;
            m_scaleHeight = height;
        } else if (width != m_scaleWidth || height != m_scaleHeight) {
            result = ResetScaleSize(width, height);
        }
    }
    m_cursor->SetEncodeResolution(width, height);
    return result;
}

int X11ScreenCapturer::ResetScaleSize(unsigned width, unsigned height)
{
    std::lock_guard<std::recursive_mutex> hold(m_captureLock);
    VLINK_INFO("ResetScaleSize size: %u %u", width, height);
    for (OsvGraphicBuffer *&slot : m_outputs) {
        if (slot != nullptr) {
            // A receiver may still be reading the old buffer, so it is set aside for
            // CheckUnusedBuffer instead of being deleted.
            m_retired.push_back(slot);
        }
        slot = new OsvGraphicBuffer(width, height, OSV_BUFFER_FORMAT_I420);
        if (!slot->IsValid()) {
            VLINK_ERR("create OsvGraphicBuffer fail!");
            return 1;
        }
    }
    // The new size is taken over only after all the buffers have been made at it. Each change also
    // restarts the countdown for everything in m_retired.
    m_scaleWidth = width;
    m_scaleHeight = height;
    m_retireCountdown = kRetireFrames;
    return 0;
}

int X11ScreenCapturer::SetCaptureScreenPort(unsigned port)
{
    if (port == m_screenPort) {
        return 0;
    }
    VLINK_INFO("change screen capture port [%u] -> [%u]", m_screenPort, port);
    m_screenPort = port;
    // A capturer that is not running picks up the new port at its next Init. A running one is
    // reset, which joins the capture thread, so this must not be called from the frame callback.
    if (m_running.load() && ResetCapture() != 0) {
        VLINK_ERR("ResetCapture failed!");
    }
    return 0;
}

int X11ScreenCapturer::ResetCapture()
{
    int r = StopCapture();
    if (r != 0) {
        VLINK_ERR("StopCapture failed while resetting");
        return r;
    }
    // StopCapture has freed the display, the image and the buffers, so all of them are set up
    // again before the thread starts.
    r = Init();
    if (r != 0) {
        VLINK_ERR("InitCapture failed while resetting");
        return r;
    }
    // The new image may order its colours differently, so the first grabbed frame has its layout
    // matched again.
    m_formatCheckPending = true;
    r = StartCapture();
    if (r != 0) {
        VLINK_ERR("StartCapture failed while resetting");
        return r;
    }
    VLINK_INFO("X11 Capturer[%u] reset sucessful!", m_id);
    return 0;
}

int X11ScreenCapturer::FindTargetScreen()
{
    const int screens = ScreenCount(m_display);
    const int first = DefaultScreen(m_display);
    u32 total = 0;
    // Starts at -1 so that the default screen is visited first and skipped when its own index
    // comes up. With two screens and default screen 1 the order is 1, 0.
    for (int i = -1; i < screens; ++i) {
        const int screen = i < 0 ? first : i;
        if (i >= 0 && screen == first) {
            continue;
        }
        const Window root = RootWindow(m_display, screen);
        int count = 0;
        XRRMonitorInfo *monitors = XRRGetMonitors(m_display, root, True, &count);
        if (monitors == nullptr || count <= 0 || total + static_cast<u32>(count) <= m_screenPort) {
            // The total counts the monitors of the screens already passed, so ports number the
            // monitors across all screens.
            total += count > 0 ? static_cast<u32>(count) : 0;
            if (monitors != nullptr) {
                XRRFreeMonitors(monitors);
            }
            continue;
        }
        // Turns the port into an index on this screen: with two monitors on the screen before,
        // port 3 becomes index 1.
        u32 idx = m_screenPort - total;
        // On these two systems a monitor away from the origin gives way to the next in the list
        // when that one lies further left, or equally far left but higher. With this one at x 1920
        // and the next at x 0, the next is taken.
        if ((m_talpoUos || m_talpoKos) && (monitors[idx].x != 0 || monitors[idx].y != 0) &&
            idx + 1 < static_cast<u32>(count)) {
            const XRRMonitorInfo &next = monitors[idx + 1];
            if (next.x < monitors[idx].x || (next.x == monitors[idx].x && next.y < monitors[idx].y)) {
                ++idx;
            }
        }
        const XRRMonitorInfo &m = monitors[idx];
        if (static_cast<u32>(m.x) != grabX.load() || static_cast<u32>(m.y) != grabY.load()) {
            VLINK_INFO("FindTargetScreen pos change index[%u] width[%u] height[%u] grabX[%d] grabY[%d]", idx,
                       static_cast<u32>(m.width), static_cast<u32>(m.height), m.x, m.y);
        }
        grabX.store(static_cast<u32>(m.x));
        grabY.store(static_cast<u32>(m.y));
        m_capability.width = static_cast<u32>(m.width);
        m_capability.height = static_cast<u32>(m.height);
        m_monitorIdx = idx;
        m_xScreen = static_cast<u32>(screen);
        m_desktopWindow = root;
        XRRFreeMonitors(monitors);
        return 0;
    }
    VLINK_ERR("not find the screen[%u]!", m_screenPort);
    // The connection is closed here on failure, so ProbeImage returns without closing it a second
    // time.
    XCloseDisplay(m_display);
    m_display = nullptr;
    return 1;
}

int X11ScreenCapturer::ProbeImage()
{
    // Overwrites m_display, so an earlier connection has to be closed by DestroyVideoCapture
    // first.
    m_display = XOpenDisplay(nullptr);
    if (m_display == nullptr) {
        VLINK_ERR("XOpenDisplay failed!");
        return 1;
    }
    if (FindTargetScreen() != 0) {
        return 1;
    }
    // One ordinary grab shows the depth and the bits per pixel of the screen. The picture itself
    // is thrown away.
    XImage *probe = XGetImage(m_display, m_desktopWindow, static_cast<int>(grabX.load()),
                              static_cast<int>(grabY.load()), m_capability.width, m_capability.height, AllPlanes,
                              ZPixmap);
    if (probe == nullptr) {
        VLINK_ERR("XGetImage failed!");
        XCloseDisplay(m_display);
        m_display = nullptr;
        return 1;
    }
    m_capability.depth = static_cast<u32>(probe->depth);
    m_capability.format = OSV_BUFFER_FORMAT_ARGB;
    // Only a first value; InitShmImages replaces it with the size computed from the real row
    // length.
    m_imageSize = m_capability.width * m_capability.height * static_cast<u32>(probe->bits_per_pixel) / 8;
    XDestroyImage(probe);
    return 0;
}

int X11ScreenCapturer::InitWindowImage()
{
    std::lock_guard<std::recursive_mutex> hold(m_captureLock);
    if (ProbeImage() != 0) {
        return 1;
    }
    // Lets go of buffers left from an earlier Init or a size change; overwriting the pointers
    // below would lose them.
    DestroyBuffers();
    for (OsvGraphicBuffer *&slot : m_outputs) {
        slot = new OsvGraphicBuffer(m_scaleWidth, m_scaleHeight, OSV_BUFFER_FORMAT_I420);
    }
    // The outputs have the encoder's size, and this one has the monitor's. It holds the converted
    // picture between conversion and scaling when the two sizes differ.
    m_source = new OsvGraphicBuffer(m_capability.width, m_capability.height, OSV_BUFFER_FORMAT_I420);
    for (OsvGraphicBuffer *b : m_outputs) {
        if (!b->IsValid() || !m_source->IsValid()) {
            VLINK_ERR("create OsvGraphicBuffer fail!");
            DestroyBuffers();
            DestroyVideoCapture();
            return 1;
        }
    }
    m_cursor->SetX11ScreenInfo(ScreenInfo());
    VLINK_INFO("X11 Capturer[%u] InitWindowImage successful!", m_id);
    return 0;
}

int X11ScreenCapturer::InitShmImages()
{
    std::lock_guard<std::recursive_mutex> hold(m_captureLock);
    m_shmSegmentInfo.reset(new Shm());
    XShmSegmentInfo &seg = m_shmSegmentInfo->info;
    // Both fields start at -1, the value DestroyVideoCapture takes as nothing to free. Zero would
    // not do, since it is a valid segment id.
    seg.shmid = -1;
    seg.shmaddr = reinterpret_cast<char *>(-1);
    Visual *visual = DefaultVisual(m_display, static_cast<int>(m_xScreen));
    // Created without data: the row length is known only from the image, and the memory is sized
    // from it further down.
    m_sharedImage = XShmCreateImage(m_display, visual, m_capability.depth, ZPixmap, nullptr, &seg,
                                    m_capability.width, m_capability.height);
    if (m_sharedImage == nullptr) {
        VLINK_ERR("XShmCreateImage fail");
        DestroyVideoCapture();
        return 1;
    }
    // Only 32-bit layouts are converted; the wrapper's rows are bytes_per_line apart.
    const LayoutRow *layout = LayoutOf(m_sharedImage);
    if (layout == nullptr || layout->bits != 32) {
        VLINK_ERR("The image format is incorrect!");
        DestroyVideoCapture();
        return 1;
    }
    // Uses bytes_per_line because rows may be padded. A row of 7680 bytes and 1080 rows give
    // 8294400 bytes.
    const size_t bytes = static_cast<size_t>(m_sharedImage->bytes_per_line) * m_sharedImage->height;
    seg.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (seg.shmid < 0) {
        VLINK_ERR("shmget failed, errono = %d, %s", errno, std::strerror(errno));
        DestroyVideoCapture();
        return 1;
    }
    seg.shmaddr = static_cast<char *>(OsvShmAttach(seg.shmid, bytes));
    if (seg.shmaddr == reinterpret_cast<char *>(-1)) {
        VLINK_ERR("shmat failed, errono = %d, %s", errno, std::strerror(errno));
        DestroyVideoCapture();
        return 1;
    }
    std::memset(seg.shmaddr, 0, bytes);
    m_sharedImage->data = seg.shmaddr;
    seg.readOnly = False;
    if (!XShmAttach(m_display, &seg)) {
        VLINK_ERR("XShmAttach failed");
        DestroyVideoCapture();
        return 1;
    }
    // Once the server holds it, the segment goes with its last user.
    XSync(m_display, False);
    m_shmSegmentInfo->attached = true;
    shmctl(seg.shmid, IPC_RMID, nullptr);
    // The id is already marked for removal, so DestroyVideoCapture must not remove it again. The
    // address stays valid until it is detached.
    seg.shmid = -1;
    m_imageSize = static_cast<u32>(bytes);
    VLINK_INFO("X11 Capturer[%u] InitShmImages successful", m_id);
    return 0;
}

int X11ScreenCapturer::Init()
{
    // Xlib has to be told about threads before it is used from several of them; here the setup and
    // the capture thread share one connection.
    if (XInitThreads() == 0) {
        VLINK_ERR("XInitThreads failed");
        return 1;
    }
    std::lock_guard<std::recursive_mutex> hold(m_captureLock);
    if (InitWindowImage() != 0) {
        VLINK_ERR("InitWindowImage failed!");
        return 1;
    }
    if (InitShmImages() != 0) {
        VLINK_ERR("InitShmImages failed!");
        return 1;
    }
    // Set only when both steps have succeeded. StartCapture and CapturePictureImp take it to mean
    // that the display and the shared image are ready.
    m_initialised = true;
    if (m_talpoUos) {
        m_drawCursorAllowed = false;
        VLINK_INFO("talpomx or talponv Uos not support draw cursor!");
    }
    VLINK_INFO("X11 Capturer[%u] init sucessful!", m_id);
    return 0;
}

int X11ScreenCapturer::StartCapture()
{
    if (m_running.load()) {
        VLINK_WARN("Capture has started");
        return 0;
    }
    // After a stop the flag is down again, so a restart goes through the whole Init.
    if (!m_initialised) {
        const int r = Init();
        if (r != 0) {
            return r;  // the reason is logged; nothing runs
        }
    }
    // The flag and the stop signal are set before the thread exists, because its loop tests the
    // flag first and would otherwise end at once.
    m_running.store(true);
    m_stop.Arm();
    m_thread = std::thread(&X11ScreenCapturer::CaptureThreadFunc, this);
    m_cursor->StartCapture();
    VLINK_INFO("X11 Capturer[%u] StartCapture successful!", m_id);
    return 0;
}

int X11ScreenCapturer::StopCapture()
{
    if (!m_running.load()) {
        VLINK_WARN("Capture has stopped");
        return 0;
    }
    m_initialised = false;
    m_running.store(false);
    // Ends the thread's wait for the next frame time, so the join does not have to sit out the
    // interval.
    m_stop.Raise();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_cursor->StopCapture();
    // Taken only after the join. The thread needs this lock in each round, so holding it while
    // joining could hang both.
    std::lock_guard<std::recursive_mutex> hold(m_captureLock);
    DestroyVideoCapture();
    DestroyBuffers();
    VLINK_INFO("X11 Capturer[%u] StopCapture successful!", m_id);
    return 0;
}

void X11ScreenCapturer::DestroyBuffers()
{
    // Frames still held downstream (an encoder's record) stay valid until given back.
    for (OsvGraphicBuffer *&slot : m_outputs) {
        VlinkLetGoBuffer(slot);
        slot = nullptr;
    }
    for (OsvGraphicBuffer *b : m_retired) {
        VlinkLetGoBuffer(b);
    }
    m_retired.clear();
    // This buffer is never handed to the callback, so unlike the outputs it can be deleted
    // outright.
    delete m_source;
    m_source = nullptr;
}

int X11ScreenCapturer::DestroyVideoCapture()
{
    std::lock_guard<std::recursive_mutex> hold(m_captureLock);
    // Copes with a setup that stopped halfway, since each step checks what exists. The server
    // detaches first, then the image, the mapping and the segment go, and the connection closes
    // last.
    if (m_shmSegmentInfo != nullptr) {
        XShmSegmentInfo &seg = m_shmSegmentInfo->info;
        if (m_shmSegmentInfo->attached && m_display != nullptr) {
            XShmDetach(m_display, &seg);
            XSync(m_display, False);
        }
        m_shmSegmentInfo->attached = false;
        if (m_sharedImage != nullptr) {
            m_sharedImage->data = nullptr;  // the segment is not Xlib's to free
            XDestroyImage(m_sharedImage);
            m_sharedImage = nullptr;
        }
        if (seg.shmaddr != reinterpret_cast<char *>(-1)) {
            shmdt(seg.shmaddr);
        }
        // Still set only when the setup failed between creating the segment and marking it for
        // removal.
        if (seg.shmid >= 0) {
            shmctl(seg.shmid, IPC_RMID, nullptr);
        }
        seg.shmid = -1;
        seg.shmaddr = reinterpret_cast<char *>(-1);
    }
    // The cursor capturer is given empty screen details before the display it was told about is
    // closed below.
    m_cursor->SetX11ScreenInfo(VlinkX11ScreenInfo{});
    m_desktopWindow = 0;
    if (m_display != nullptr) {
        XCloseDisplay(m_display);
        m_display = nullptr;
    }
    VLINK_INFO("DestroyVideoCapture success");
    return 0;
}

VlinkX11ScreenInfo X11ScreenCapturer::ScreenInfo() const
{
    return VlinkX11ScreenInfo{m_display, m_desktopWindow, m_capability.width, m_capability.height,
                              static_cast<i32>(grabX.load()), static_cast<i32>(grabY.load())};
}

void X11ScreenCapturer::CaptureThreadFunc()
{
    pthread_setname_np(pthread_self(), "ScreenCapSendBu");  // "ScreenCapSendBufferToEnc", cut to 15
    // Read once when the thread starts, so a rate set during a capture takes effect only after a
    // restart.
    const u32 rate = m_params.outFps;
    const bool paced = ScreenCapturePaced();
    // At a rate of 25 the interval is 1000000000 / 25 = 40000000 ns.
    VlinkPace pace(paced && rate != 0 ? kSecondNs / rate : kFixedIntervalNs, rate);
    while (m_running.load()) {
        if (!pace.Wait(m_stop)) {
            break;
        }
        // A failed round is logged and the loop goes on, so a passing error costs one frame and
        // not the capture.
        if (ScreenCaptureProcess() != 0) {
            VLINK_ERR("Capturer[%u] ScreenCaptureProcess failed!", m_id);
        }
        CheckUnusedBuffer();
        pace.Advance();
    }
}

int X11ScreenCapturer::CheckMonitorInfo()
{
    std::lock_guard<std::recursive_mutex> hold(m_captureLock);
    if (m_display == nullptr) {
        return 1;
    }
    int count = 0;
    XRRMonitorInfo *monitors = XRRGetMonitors(m_display, m_desktopWindow, True, &count);
    int result = 0;
    // If the list cannot be read or no longer has this index, the result stays 0 and the grab is
    // tried with the last known position.
    if (monitors != nullptr && m_monitorIdx < static_cast<u32>(count)) {
        const XRRMonitorInfo &m = monitors[m_monitorIdx];
        if (static_cast<u32>(m.width) != m_capability.width || static_cast<u32>(m.height) != m_capability.height) {
            // Logs the first of these rounds and then one in every hundred: counts 0, 100, 200.
            if (m_sizeChangeCount % 100 == 0) {
                VLINK_WARN("wait recreate link! count[%u] oldWidth[%u] oldHeight[%u] newWidth[%d] newHeight[%d]",
                           m_sizeChangeCount, m_capability.width, m_capability.height, m.width, m.height);
            }
            ++m_sizeChangeCount;
            // The shared image and the buffers still have the old size, so rounds are refused
            // until the capture is set up again. A mere move, handled below, needs only a new
            // origin.
            result = 1;
        } else if (static_cast<u32>(m.x) != grabX.load() || static_cast<u32>(m.y) != grabY.load()) {
            grabX.store(static_cast<u32>(m.x));
            grabY.store(static_cast<u32>(m.y));
            m_cursor->SetX11ScreenInfo(ScreenInfo());
            VLINK_INFO("reset capturer MonitorInfo change! m_monitorIdx[%u] grabX[%u] grabY[%u]", m_monitorIdx,
                       grabX.load(), grabY.load());
        }
    }
    if (monitors != nullptr) {
        XRRFreeMonitors(monitors);
    }
    return result;
}

bool X11ScreenCapturer::MatchLayout()
{
    const LayoutRow *row = LayoutOf(m_sharedImage);
    if (row == nullptr) {
        // A pixel step of zero tells ScreenCaptureProcess not to draw the cursor, as the byte
        // positions are unknown.
        std::memset(m_layout, 0, sizeof(m_layout));
        VLINK_ERR("The image format is incorrect!");
        return false;
    }
    m_layout[0] = row->bytes;
    m_layout[1] = row->r;
    m_layout[2] = row->g;
    m_layout[3] = row->b;
    return true;
}

int X11ScreenCapturer::ScreenCaptureProcess()
{
    if (CheckMonitorInfo() != 0) {
        return 1;
    }
    std::lock_guard<std::recursive_mutex> hold(m_captureLock);
    // The lock was released between CheckMonitorInfo and here, so the display is tested again.
    if (m_display == nullptr) {
        VLINK_ERR("m_display is nullptr");
        return 1;
    }
    if (m_desktopWindow == 0) {
        VLINK_ERR("m_desktopWindow is zero");
        return 1;
    }
    if (!XShmGetImage(m_display, m_desktopWindow, m_sharedImage, static_cast<int>(grabX.load()),
                      static_cast<int>(grabY.load()), AllPlanes)) {
        VLINK_ERR("XShmGetImage failed! grabX[%u] grabY[%u]", grabX.load(), grabY.load());
        return 1;
    }
    if (m_formatCheckPending) {
        MatchLayout();
        m_formatCheckPending = false;
    }
    // The cursor is drawn into the shared image before conversion, so it is scaled along with the
    // picture.
    if (m_cursorParams.hide == 0 && m_drawCursorAllowed && m_cursorParams.independent == 0 && m_layout[0] != 0) {
        X11ImageDrawCursor();
    }
    // Wraps the shared memory where it lies. The row length is passed separately because it can
    // exceed the width times four.
    OsvGraphicBuffer wrapper(reinterpret_cast<u8 *>(m_sharedImage->data), m_imageSize, m_capability.width,
                             m_capability.height, static_cast<u32>(m_sharedImage->bytes_per_line),
                             OSV_BUFFER_FORMAT_ARGB);
    OsvGraphicBuffer *out = nullptr;
    for (OsvGraphicBuffer *b : m_outputs) {
        // Buffers still held by a receiver are passed over. When all are held, this frame is
        // dropped and the next round tries again.
        if (b != nullptr && b->IsAvailable()) {
            out = b;
            break;
        }
    }
    if (out == nullptr) {
        VLINK_ERR("no available buffer!");
        return 1;
    }
    // With equal sizes the picture is converted straight into the output. A 1920x1080 monitor with
    // a 1280x720 encoder goes through m_source and is then scaled.
    if (m_capability.width == m_scaleWidth && m_capability.height == m_scaleHeight) {
        if (ConvertToI420(&wrapper, out) != 0) {
            VLINK_ERR("Convert srcImg to I420 failed!");
            return 1;
        }
    } else {
        if (ConvertToI420(&wrapper, m_source) != 0) {
            VLINK_ERR("Convert srcImg to I420 failed!");
            return 1;
        }
        if (I420Scale(m_source, out) != 0) {
            VLINK_ERR("I420Scale failed!");
            return 1;
        }
    }
    // The callback runs with m_captureLock held, so any lock it takes comes after this one. A
    // missing callback counts as a failed send.
    if (!m_sendFrame || m_sendFrame(out) != 0) {
        VLINK_ERR("SendFrame to Encoder failed!");
        return 1;
    }
    return 0;
}

void X11ScreenCapturer::X11ImageDrawCursor()
{
    XFixesCursorImage *cursor = XFixesGetCursorImage(m_display);
    if (cursor == nullptr) {
        VLINK_ERR("XFixesGetCursorImage failed!");
        return;
    }
    const i32 cw = cursor->width;
    const i32 ch = cursor->height;
    bool any = false;
    // A cursor whose pixels are all zero would draw nothing, so it is treated as hidden.
    for (i32 i = 0; i < cw * ch && !any; ++i) {
        any = cursor->pixels[i] != 0;
    }
    if (!any) {
        VLINK_WARN_TRACE("cursor is hided!");
        XFree(cursor);
        return;
    }
    // The hot spot, not the corner, sits at the pointer position. On a monitor starting at x 1920,
    // a pointer at 1930 with xhot 4 puts the left edge at 6.
    const i32 ox = cursor->x - cursor->xhot - static_cast<i32>(grabX.load());
    const i32 oy = cursor->y - cursor->yhot - static_cast<i32>(grabY.load());
    const i32 pw = static_cast<i32>(m_capability.width);
    const i32 ph = static_cast<i32>(m_capability.height);
    // Clips the cursor to the monitor. With ox -3 drawing starts at column 3; with ox 1910, a
    // cursor 24 wide and a width of 1920, it ends before column 10. A cursor wholly outside gives
    // an empty range.
    const i32 c0 = ox < 0 ? -ox : 0;
    const i32 c1 = cw < pw - ox ? cw : pw - ox;
    const i32 r0 = oy < 0 ? -oy : 0;
    const i32 r1 = ch < ph - oy ? ch : ph - oy;
    u8 *data = reinterpret_cast<u8 *>(m_sharedImage->data);
    const size_t pitch = static_cast<size_t>(m_sharedImage->bytes_per_line);
    const u32 shift[3] = {16, 8, 0};  // red, green, blue bits of a cursor pixel
    for (i32 r = r0; r < r1; ++r) {
        for (i32 c = c0; c < c1; ++c) {
            // XFixes delivers each pixel in an unsigned long, of which the low 32 bits hold the
            // colour.
            const u32 p = static_cast<u32>(cursor->pixels[r * cw + c]);
            const u32 a = p >> 24;
            u8 *d = data + static_cast<size_t>(oy + r) * pitch + static_cast<size_t>(ox + c) * m_layout[0];
            for (u32 k = 0; k < 3; ++k) {
                const u32 s = (p >> shift[k]) & 0xffu;
                u8 &dst = d[m_layout[1 + k]];
                // The cursor's colours are already multiplied by their alpha, so only the
                // background is weighted, with 127 added for rounding. For alpha 128, colour 100
                // and background 200: (127 * 200 + 127) / 255 = 100, plus 100 gives 200.
                dst = static_cast<u8>(a == 255 ? s : ((255 - a) * dst + 127) / 255 + s);
            }
        }
    }
    XFree(cursor);
}

void X11ScreenCapturer::CheckUnusedBuffer()
{
    std::lock_guard<std::recursive_mutex> hold(m_captureLock);
    // Nothing is freed until the countdown set by ResetScaleSize has run out, one step per capture
    // round.
    if (m_retireCountdown != 0) {
        --m_retireCountdown;
        return;
    }
    for (auto it = m_retired.begin(); it != m_retired.end(); ++it) {
        if ((*it)->IsAvailable()) {
            delete *it;
            m_retired.erase(it);
            // At most one buffer is freed per round. Erasing invalidates the iterator, so the loop
            // has to end here; buffers still in use wait for a later round.
            return;
        }
    }
}

int X11ScreenCapturer::CapturePictureInit()
{
    if (XInitThreads() == 0) {
        VLINK_ERR("XInitThreads failed");
        return 1;
    }
    // Does the part of Init that one picture needs, with no output buffers and without setting
    // m_initialised. After a failure the caller cleans up with DestroyVideoCapture.
    if (ProbeImage() != 0) {
        return 1;
    }
    VLINK_INFO("X11 Capturer[%u] InitWindowImage successful!", m_id);
    if (InitShmImages() != 0) {
        VLINK_ERR("InitShmImages failed!");
        return 1;
    }
    // The server holds the segment (InitShmImages synced), and the grab's
    // answer is the picture: nothing to settle before it.
    if (!XShmGetImage(m_display, m_desktopWindow, m_sharedImage, static_cast<int>(grabX.load()),
                      static_cast<int>(grabY.load()), AllPlanes)) {
        VLINK_ERR("XShmGetImage failed");
        return 1;
    }
    return 0;
}

int X11ScreenCapturer::ScalePicture(u32 width, u32 height, u8 *picture)
{
    const u32 mw = m_capability.width;
    const u32 mh = m_capability.height;
    const u8 *src = reinterpret_cast<const u8 *>(m_sharedImage->data);
    const u32 stride = static_cast<u32>(m_sharedImage->bytes_per_line);
    // A 1080x1920 monitor asked for 1280x720 gives a band of 1080 * 720 / 1920 = 405 pixels at
    // offset (1280 - 405) / 2 = 437. The columns beside it keep the zeros the caller filled in.
    if (mw < mh && mw > height) {
        // A portrait monitor keeps its shape in a centred band, as wide as
        // the requested height allows and never wider than the picture.
        u64 band = static_cast<u64>(mw) * height / mh;
        band = band > width ? width : band;
        if (band == 0) {
            VLINK_ERR("libyuv::ARGBScale failed");
            return 1;
        }
        const u32 offset = (width - static_cast<u32>(band)) / 2;
        if (ARGBScale(src, mw, mh, stride, picture, static_cast<u32>(band), height, width, offset) != 0) {
            VLINK_ERR("libyuv::ARGBScale failed");
            return 1;
        }
        return 0;
    }
    // Other pictures are stretched to the requested size, whatever the shape of the monitor.
    if (ARGBScale(src, mw, mh, stride, picture, width, height, width, 0) != 0) {
        VLINK_ERR("libyuv::ARGBScale failed");
        return 1;
    }
    return 0;
}

int X11ScreenCapturer::CapturePictureImp(TagNuviVideoSnapshotStorage &request)
{
    std::lock_guard<std::recursive_mutex> hold(m_captureLock);
    // Tells whether this call has to open X11 itself, and therefore close it at the end.
    const bool own = !m_initialised;
    int result = 1;
    // Runs once; the loop is there so that a break on any failure leaves result at 1 and still
    // reaches the clean-up below.
    do {
        // With a capture already set up no new grab is made: the picture comes from what the
        // shared image last received, with the cursor if it was drawn in.
        if (own && CapturePictureInit() != 0) {
            break;
        }
        // One zero side is enough to replace both with the monitor's size. The request is passed
        // by reference, so the caller sees the size used.
        if (request.width == 0 || request.height == 0) {
            request.width = m_capability.width;
            request.height = m_capability.height;
        }
        const u64 length = static_cast<u64>(request.width) * request.height * 4;
        // Keeps picture and header together within 32 bits, because the lengths handed on from
        // here are u32.
        if (length > std::numeric_limits<u32>::max() - sizeof(VlinkSnapshotHeader)) {
            VLINK_ERR("snapshot of %ux%u is too large", request.width, request.height);
            break;
        }
        OsShmBuffer *buffer = TakeQueueBuffer(request.bulk.queueId, static_cast<u32>(length));
        if (buffer == nullptr) {
            VLINK_ERR("WritePicureToQueue failed");
            break;
        }
        std::vector<u8> picture(static_cast<size_t>(length), 0);
        if (ScalePicture(request.width, request.height, picture.data()) != 0) {
            (void)OsShmAdvancedMemFreeBuffer(buffer);
            break;
        }
        if (IsTargetCpu("TalpoMx") && IsTargetOs("Uos")) {
            // Sets the fourth byte of each pixel, at 3, 7, 11 and so on, which makes the picture
            // fully opaque.
            for (size_t i = 3; i < picture.size(); i += 4) {
                picture[i] = 255;
            }
        }
        // This call takes over the buffer, so unlike the scaling failure above, a failure here
        // frees nothing.
        if (WritePicureToQueue(request.bulk.queueId, buffer, request.width, request.height, picture.data(),
                               static_cast<u32>(length)) != 0) {
            VLINK_ERR("WritePicureToQueue failed");
            break;
        }
        result = 0;
    } while (false);
    // A capture that was already set up keeps its display and image; only what this call opened is
    // closed.
    if (own) {
        DestroyVideoCapture();
    }
    return result;
}
