/*
 * The cursor capturer of nuvi_video_vlink_capturer.h: with an independent
 * cursor, a thread samples the pointer at the cursor stream's rate and sends
 * one 28-byte record per sample; otherwise the screen capturer draws it.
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

/* Whether the server shows a cursor: an image with some non-zero pixel. */
bool CursorVisible(Display *display)
{
    XFixesCursorImage *image = XFixesGetCursorImage(display);
    if (image == nullptr) {
        return false;
    }
    bool visible = false;
    const size_t n = static_cast<size_t>(image->width) * image->height;
    for (size_t i = 0; i < n && !visible; ++i) {
        visible = image->pixels[i] != 0;
    }
    XFree(image);
    return visible;
}

}  // namespace

VlinkPace::VlinkPace(u64 intervalNs, u32 rate)
    : interval(intervalNs),
      fraction(rate == 0 ? 0.0 : static_cast<double>(kSecondNs - (kSecondNs / rate) * rate) / rate),
      sum(fraction),
      deadline(OsVLinkGetTimestampNs() - intervalNs)
{
}

void VlinkPace::Wait() const
{
    using std::chrono::milliseconds;
    while (deadline > OsVLinkGetTimestampNs() + 4000000ull) {
        std::this_thread::sleep_for(milliseconds(3));
    }
    while (OsVLinkGetTimestampNs() < deadline) {
        std::this_thread::sleep_for(milliseconds(1));
    }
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
    m_thread = std::thread(&CursorCapturer::CursorCaptureThreadFunc, this);
    return 0;
}

int CursorCapturer::StopCapture()
{
    if (!m_running.exchange(false)) {
        VLINK_INFO("cursor has been stopped!");
        return 0;
    }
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
    }
    VLINK_INFO("m_cursorParam.framerate: %u", rate);
    VlinkPace pace(kSecondNs / rate, rate);
    while (m_running.load()) {
        pace.Wait();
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
    const bool visible = CursorVisible(display);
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
