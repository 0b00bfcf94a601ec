/*
 * The cursor capturer of nuvi_video_vlink_capturer.h: with an independent
 * cursor, a thread samples the pointer at the cursor stream's rate and sends
 * one 28-byte record per sample; otherwise the screen capturer draws it.
 * The thread blocks once per sample, until its deadline or its stop, and
 * learns of cursor changes from XFixes cursor notify events, so the cursor
 * image is fetched only after a change. The pace and its stop serve the
 * screen capturer's thread too.
 */
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <pthread.h>

#include <chrono>

#include "nuvi_video_vlink_capturer.h"
#include "nuvi_video_vlink_trace.h"
#include "video_adapt_common.h"

namespace {

constexpr u64 kSecondNs = 1000000000ull;

bool TalpoUos()
{
    return (IsTargetCpu("TalpoMx") || IsTargetCpu("Talpo Nv")) && IsTargetOs("Uos");
}

enum CursorImage { kNoImage, kHidden, kShown };

/* What the server shows as the cursor: an image with some non-zero pixel,
 * one with none, or no image at all. */
CursorImage FetchCursorImage(Display *display)
{
    XFixesCursorImage *image = XFixesGetCursorImage(display);
    if (image == nullptr) {
        return kNoImage;
    }
    bool visible = false;
    const size_t n = static_cast<size_t>(image->width) * image->height;
    for (size_t i = 0; i < n && !visible; ++i) {
        visible = image->pixels[i] != 0;
    }
    XFree(image);
    return visible ? kShown : kHidden;
}

/* Takes every cursor notify event the display has read or can read without
 * waiting; true when there was one. */
bool TakeCursorNotifies(Display *display, int type)
{
    bool any = false;
    XEvent event;
    while (XCheckTypedEvent(display, type, &event)) {
        any = true;
    }
    return any;
}

}  // namespace

void VlinkStop::Arm()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_raised = false;
}

void VlinkStop::Raise()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_raised = true;
    }
    m_raise.notify_all();
}

bool VlinkStop::SleepUntil(u64 deadlineNs)
{
    using Clock = std::chrono::steady_clock;
    const u64 now = OsVLinkGetTimestampNs();
    const Clock::time_point until =
        Clock::now() + std::chrono::nanoseconds(deadlineNs > now ? deadlineNs - now : 0);
    std::unique_lock<std::mutex> hold(m_lock);
    return !m_raise.wait_until(hold, until, [this] { return m_raised; });
}

VlinkPace::VlinkPace(u64 intervalNs, u32 rate)
    : interval(intervalNs),
      fraction(rate == 0 ? 0.0 : static_cast<double>(kSecondNs - (kSecondNs / rate) * rate) / rate),
      sum(fraction),
      deadline(OsVLinkGetTimestampNs() - intervalNs)
{
}

bool VlinkPace::Wait(VlinkStop &stop) const
{
    return stop.SleepUntil(deadline);
}

void VlinkPace::Advance()
{
    deadline += interval;
    sum += fraction;
    if (sum > 1.0) {
        sum -= 1.0;
        deadline += 1;
    }
}

CursorCapturer::~CursorCapturer()
{
    StopCapture();
}

int CursorCapturer::SetX11ScreenInfo(const VlinkX11ScreenInfo &info)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_watched != nullptr && (info.display != m_watched || info.root != m_watchedRoot)) {
        // The screen capturer hands over a display it still has open, or
        // zeros before it closes it: a root of an open display is let go.
        if (info.display == m_watched) {
            XFixesSelectCursorInput(m_watched, m_watchedRoot, 0);
        }
        m_watched = nullptr;
    }
    m_screen = info;
    return 0;
}

int CursorCapturer::SetEncodeResolution(unsigned width, unsigned height)
{
    if (width > 3840 || height > 2160) {
        VLINK_ERR("invalid width[%u] height[%u]", width, height);
        return 0;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    m_encodeWidth = width;
    m_encodeHeight = height;
    return 0;
}

int CursorCapturer::SetCaptureParams(const VlinkCursorParams &params)
{
    if (!params.send) {
        VLINK_ERR("cursor callback is nullptr");
        return 1;
    }
    if (params.frameRate < 1 || params.frameRate > 60) {
        VLINK_ERR("Invalid framerate [%u]", params.frameRate);
        return 1;
    }
    bool switchMode;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        switchMode = m_running.load() && params.independent != m_params.independent;
        if (!switchMode) {
            m_params = params;
        }
    }
    if (switchMode) {
        StopCapture();
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_params = params;
        }
        StartCapture();
    }
    VLINK_INFO("Cursor SetCaptureParams success, independent[%u] fps[%u] shape [%u] isHide[%d]",
               static_cast<u32>(params.independent), params.frameRate, params.shapeId, static_cast<int>(params.hide));
    return 0;
}

int CursorCapturer::StartCapture()
{
    if (m_running.load()) {
        VLINK_INFO("cursor has been started");
        return 0;
    }
    m_running.store(true);
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_params.independent == 0) {
        return 0;  // drawn into the picture by the screen capturer
    }
    if (TalpoUos()) {
        VLINK_INFO("talpomx or talponv Uos not support independent cursor!");
        return 0;
    }
    m_startCountdown = 2 * m_params.frameRate;
    m_stop.Arm();
    m_thread = std::thread(&CursorCapturer::CursorCaptureThreadFunc, this);
    return 0;
}

int CursorCapturer::StopCapture()
{
    if (!m_running.exchange(false)) {
        VLINK_INFO("cursor has been stopped!");
        return 0;
    }
    m_stop.Raise();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    return 0;
}

void CursorCapturer::CursorCaptureThreadFunc()
{
    pthread_setname_np(pthread_self(), "CursorCapture");
    u32 rate;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        rate = m_params.frameRate;
        m_watching = true;
    }
    VLINK_INFO("m_cursorParam.framerate: %u", rate);
    VlinkPace pace(kSecondNs / rate, rate);
    while (m_running.load()) {
        if (!pace.Wait(m_stop)) {
            break;
        }
        if (IndepedentCapture() != 0) {
            VLINK_ERR("Cursor capture failed!");
        }
        pace.Advance();
        u32 wanted;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            wanted = m_params.frameRate;
        }
        if (wanted != 0 && wanted != rate) {
            VLINK_INFO("FPS change[%u -> %u]", rate, wanted);
            rate = wanted;
            const u64 deadline = pace.deadline;
            pace = VlinkPace(kSecondNs / rate, rate);
            pace.deadline = deadline;
        }
    }
    Unwatch();
}

/* Whether the cursor is shown, with m_lock held. The cursor thread asks the
 * server for the image after a notified change only (and once when it takes
 * up a display); a sample taken by hand asks every time. */
bool CursorCapturer::CursorShown(Display *display)
{
    if (!m_watching) {
        return FetchCursorImage(display) == kShown;
    }
    bool changed = false;
    if (display != m_watched || m_screen.root != m_watchedRoot) {
        int eventBase = 0, errorBase = 0;
        if (!XFixesQueryExtension(display, &eventBase, &errorBase)) {
            return FetchCursorImage(display) == kShown;
        }
        // Selected before the first fetch: a change after it is notified.
        XFixesSelectCursorInput(display, m_screen.root, XFixesDisplayCursorNotifyMask);
        m_watched = display;
        m_watchedRoot = m_screen.root;
        m_notifyEvent = eventBase + XFixesCursorNotify;
        changed = true;
    }
    changed = TakeCursorNotifies(display, m_notifyEvent) || changed || m_fetchAgain;
    if (changed) {
        const CursorImage image = FetchCursorImage(display);
        m_shown = image == kShown;
        m_fetchAgain = image == kNoImage;  // no answer is not kept: asked again next sample
    }
    return m_shown;
}

/* The cursor thread's end: the display it watched, when still the screen's,
 * sends no more cursor notifies, and none is left queued. */
void CursorCapturer::Unwatch()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_watched != nullptr && m_watched == m_screen.display) {
        XFixesSelectCursorInput(m_watched, m_watchedRoot, 0);
        XSync(m_watched, False);  // every notify sent before it has come in
        (void)TakeCursorNotifies(m_watched, m_notifyEvent);
    }
    m_watched = nullptr;
    m_watching = false;
}

int CursorCapturer::IndepedentCapture()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_params.send) {
        VLINK_ERR("cursor independent transport callback is nullptr");
        return 1;
    }
    Display *display = m_screen.display;
    if (display == nullptr) {
        VLINK_ERR("display is nullptr");
        return 1;
    }
    Window rootBack, child;
    int rootX = 0, rootY = 0, winX, winY;
    unsigned int mask;
    if (XQueryPointer(display, m_screen.root, &rootBack, &child, &rootX, &rootY, &winX, &winY, &mask) != 1) {
        VLINK_ERR("XQueryPointer failed");
        return 1;
    }
    const bool visible = CursorShown(display);
    const i32 dx = rootX - m_screen.x;
    const i32 dy = rootY - m_screen.y;
    i32 x = dx;
    i32 y = dy;
    if (m_screen.width != m_encodeWidth || m_screen.height != m_encodeHeight) {
        x = m_screen.width == 0 ? 0 : static_cast<i32>(m_encodeWidth) * dx / static_cast<i32>(m_screen.width);
        y = m_screen.height == 0 ? 0 : static_cast<i32>(m_encodeHeight) * dy / static_cast<i32>(m_screen.height);
    }
    VlinkCursorRecord record{};
    record.cursorId = (m_params.hide != 0 || !visible) ? 0 : m_params.shapeId;
    record.x = static_cast<i16>(x);
    record.y = static_cast<i16>(y);
    record.w0 = 32;
    record.w1 = 32;
    record.w2 = 32;
    record.w3 = 128;
    if (m_startCountdown != 0) {
        record.cursorId = 0;
        --m_startCountdown;
    } else if (x < 0 || y < 0 || x > static_cast<i32>(m_screen.width) || y > static_cast<i32>(m_screen.height)) {
        record.cursorId = 0;
    }
    VLINK_INFO_TRACE("sendMouseLocation CursorID = %d x = %d y = %d", static_cast<int>(record.cursorId), x, y);
    if (m_params.send(&record, sizeof(record), m_params.context) != 0) {
        VLINK_ERR("failed to send cursorData!");
        return 1;
    }
    return 0;
}
