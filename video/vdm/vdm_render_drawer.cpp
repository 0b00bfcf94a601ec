/*
 * The picture drawer behind the preview channels' render callback. One xcb
 * connection of the drawer's own, opened on first use with the display of
 * the environment; per window a state with its geometry (asked again every
 * kGeometryEvery pictures and after an error), a MIT-SHM segment of the
 * window's size holding the whole window picture (black bands included) and
 * a scratch picture for scaling. A picture is turned into 32-bit pixels and
 * scaled with libyuv into the placed rectangle of the segment, then put
 * with a checked xcb_shm_put_image, whose round trip also tells that the
 * server is done with the segment before the next picture overwrites it.
 * The drawer asks for each window's structure events: a resize, move or
 * destruction makes it ask the geometry again before the next picture (an
 * id can come back as another window); a window that is gone leaves the map,
 * logged once.
 *
 * Locks: g_lock guards the connection pointer and the window map; a window's
 * own lock guards its state and is taken without g_lock held (g_lock may be
 * taken inside it to drop the window). Different windows draw at once.
 */
#include "vdm_render_drawer.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "jvqv_trace.h"
#include "libyuv/convert_argb.h"
#include "libyuv/scale_argb.h"
#include "osv_shm.h"

namespace VideoVdm {

namespace {

constexpr u32 kGeometryEvery = 30;  // pictures between two geometry checks
constexpr size_t kGoneMax = 1024;  // gone windows remembered so that each is logged once
constexpr u8 kBadWindow = 3;
constexpr u8 kBadDrawable = 9;

template <typename T>
T ReadAt(const u8 *base, u32 offset)
{
    T v;
    std::memcpy(&v, base + offset, sizeof v);
    return v;
}

// First and every 1000th of a repeated failure.
bool Sampled(std::atomic<u32> &count)
{
    return (count.fetch_add(1, std::memory_order_relaxed) % 1000) == 0;
}

std::atomic<u32> g_badHeaders{0};
std::atomic<u32> g_noDisplay{0};
std::atomic<u32> g_putFailures{0};

#define VDM_RENDER_LOG(level, traceLevel, ...)     \
    do {                                           \
        JVQV_TRACE((traceLevel), __VA_ARGS__);     \
        JVQV_LOG((level), __VA_ARGS__);            \
    } while (0)

struct Connection {
    xcb_connection_t *c = nullptr;
    const xcb_setup_t *setup = nullptr;
    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection()
    {
        if (c != nullptr) {
            xcb_disconnect(c);
        }
    }
    bool Broken() const { return xcb_connection_has_error(c) != 0; }
};

// Opens the drawer's connection; null (with a reason) when there is no
// display or it has no MIT-SHM.
std::shared_ptr<Connection> OpenConnection(const char **why)
{
    auto conn = std::make_shared<Connection>();
    conn->c = xcb_connect(nullptr, nullptr);
    if (conn->c == nullptr || xcb_connection_has_error(conn->c) != 0) {
        *why = "no X display";
        return nullptr;
    }
    conn->setup = xcb_get_setup(conn->c);
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(conn->c, &xcb_shm_id);
    if (ext == nullptr || ext->present == 0) {
        *why = "no MIT-SHM";
        return nullptr;
    }
    return conn;
}

// The bits per pixel of the server's images of depth; 0 when none.
u32 BitsPerPixel(const xcb_setup_t *setup, u8 depth)
{
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f)) {
        if (f.data->depth == depth) {
            return f.data->bits_per_pixel;
        }
    }
    return 0;
}

// True when visual is a true-colour visual with bytes B, G, R, x per pixel.
bool IsBgrxVisual(const xcb_setup_t *setup, xcb_visualid_t visual)
{
    for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(setup); s.rem > 0; xcb_screen_next(&s)) {
        for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(s.data); d.rem > 0; xcb_depth_next(&d)) {
            for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem > 0;
                 xcb_visualtype_next(&v)) {
                if (v.data->visual_id == visual) {
                    return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000u &&
                           v.data->green_mask == 0xff00u && v.data->blue_mask == 0xffu;
                }
            }
        }
    }
    return false;
}

// Remembers window as gone; true the first time.
bool MarkGone(xcb_window_t window);
void UnmarkGone(xcb_window_t window);

class WindowState {
public:
    explicit WindowState(u64 window) : m_window(static_cast<xcb_window_t>(window)) {}
    ~WindowState() { Release(); }
    WindowState(const WindowState &) = delete;
    WindowState &operator=(const WindowState &) = delete;

    std::mutex lock;
    // True while the window has drawing resources.
    std::atomic<bool> live{false};
    // Set by a structure event of the window: its geometry is asked again.
    std::atomic<bool> changed{false};
    // The window went; the state leaves the map after this picture.
    bool dead = false;  // guarded by lock

    // Draws one checked picture; 0, or 1 with a log. Called with lock held.
    int Draw(const std::shared_ptr<Connection> &conn, const RenderPicture &pic);

private:
    enum class Step { kOk, kGone, kFailed };

    Step Refresh(const std::shared_ptr<Connection> &conn, bool full);
    Step Setup(const std::shared_ptr<Connection> &conn, u32 width, u32 height, u8 depth);
    bool Convert(const RenderPicture &pic, const RenderPlacement &place);
    void Release();
    int Gone(const char *what);

    const xcb_window_t m_window;
    std::shared_ptr<Connection> m_conn;  // the connection the resources below belong to
    u32 m_width = 0;
    u32 m_height = 0;
    u8 m_depth = 0;
    xcb_gcontext_t m_gc = 0;
    xcb_shm_seg_t m_seg = 0;
    u8 *m_shm = nullptr;
    size_t m_shmSize = 0;
    std::vector<u8> m_scratch;  // the picture in 32-bit pixels before scaling, kept between pictures
    RenderPlacement m_place;    // where the last picture went; the rest is black
    u32 m_frames = 0;
};

void WindowState::Release()
{
    if (m_conn != nullptr && !m_conn->Broken()) {
        if (m_seg != 0) {
            xcb_shm_detach(m_conn->c, m_seg);
        }
        if (m_gc != 0) {
            xcb_free_gc(m_conn->c, m_gc);
        }
        xcb_flush(m_conn->c);
    }
    if (m_shm != nullptr) {
        shmdt(m_shm);
    }
    m_seg = 0;
    m_gc = 0;
    m_shm = nullptr;
    m_shmSize = 0;
    m_width = m_height = 0;
    m_place = RenderPlacement{};
    m_conn.reset();
    live.store(false, std::memory_order_relaxed);
}

int WindowState::Gone(const char *what)
{
    if (MarkGone(m_window)) {
        VDM_RENDER_LOG(JVQV_LOG_WARNING, JVQV_TRACE_WARNING, "render window[%#x] is gone (%s), drawing ends",
                       m_window, what);
    }
    Release();
    dead = true;
    return 1;
}

WindowState::Step WindowState::Setup(const std::shared_ptr<Connection> &conn, u32 width, u32 height, u8 depth)
{
    xcb_connection_t *c = conn->c;
    const size_t size = static_cast<size_t>(width) * height * 4;
    if (m_conn == conn && m_shmSize == size && m_depth == depth) {
        m_width = width;
        m_height = height;
        std::memset(m_shm, 0, m_shmSize);
        m_place = RenderPlacement{};
        return Step::kOk;
    }
    Release();
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) {
        VDM_RENDER_LOG(JVQV_LOG_ERROR, JVQV_TRACE_ERROR, "render window[%#x] shmget %zu failed", m_window, size);
        return Step::kFailed;
    }
    void *addr = OsvShmAttach(id, size);
    if (addr == reinterpret_cast<void *>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        VDM_RENDER_LOG(JVQV_LOG_ERROR, JVQV_TRACE_ERROR, "render window[%#x] shmat failed", m_window);
        return Step::kFailed;
    }
    const xcb_shm_seg_t seg = xcb_generate_id(c);
    xcb_generic_error_t *err = xcb_request_check(c, xcb_shm_attach_checked(c, seg, static_cast<u32>(id), 0));
    shmctl(id, IPC_RMID, nullptr);  // freed once both sides detached
    if (err != nullptr) {
        std::free(err);
        shmdt(addr);
        VDM_RENDER_LOG(JVQV_LOG_ERROR, JVQV_TRACE_ERROR, "render window[%#x] shm attach refused", m_window);
        return Step::kFailed;
    }
    m_conn = conn;
    m_seg = seg;
    m_shm = static_cast<u8 *>(addr);
    m_shmSize = size;
    std::memset(m_shm, 0, m_shmSize);
    m_gc = xcb_generate_id(c);
    err = xcb_request_check(c, xcb_create_gc_checked(c, m_gc, m_window, 0, nullptr));
    if (err != nullptr) {
        const bool gone = err->error_code == kBadWindow || err->error_code == kBadDrawable;
        std::free(err);
        m_gc = 0;
        return gone ? Step::kGone : Step::kFailed;
    }
    m_width = width;
    m_height = height;
    m_depth = depth;
    m_place = RenderPlacement{};
    live.store(true, std::memory_order_relaxed);
    return Step::kOk;
}

// Asks the window's geometry (and, when full, its visual, selecting its
// structure events) and makes the state fit it.
WindowState::Step WindowState::Refresh(const std::shared_ptr<Connection> &conn, bool full)
{
    xcb_connection_t *c = conn->c;
    const bool fresh = full || m_conn != conn;
    xcb_get_window_attributes_cookie_t attrCookie{};
    if (fresh) {
        const u32 mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_change_window_attributes(c, m_window, XCB_CW_EVENT_MASK, mask);  // an error shows in the replies
        attrCookie = xcb_get_window_attributes(c, m_window);
    }
    xcb_generic_error_t *err = nullptr;
    xcb_get_geometry_reply_t *geo = xcb_get_geometry_reply(c, xcb_get_geometry(c, m_window), &err);
    bool visualOk = true;
    if (fresh) {
        xcb_generic_error_t *attrErr = nullptr;
        xcb_get_window_attributes_reply_t *attr = xcb_get_window_attributes_reply(c, attrCookie, &attrErr);
        visualOk = attr != nullptr && IsBgrxVisual(conn->setup, attr->visual);
        std::free(attr);
        std::free(attrErr);
    }
    if (geo == nullptr) {
        const bool gone = err != nullptr && (err->error_code == kBadWindow || err->error_code == kBadDrawable);
        std::free(err);
        return gone ? Step::kGone : Step::kFailed;
    }
    const u32 width = geo->width;
    const u32 height = geo->height;
    const u8 depth = geo->depth;
    std::free(geo);
    if (!visualOk || BitsPerPixel(conn->setup, depth) != 32 || width == 0 || height == 0) {
        VDM_RENDER_LOG(JVQV_LOG_ERROR, JVQV_TRACE_ERROR,
                       "render window[%#x] depth[%u] %ux%u: not a 32-bit true-colour window", m_window, depth,
                       width, height);
        return Step::kFailed;
    }
    if (m_conn == conn && width == m_width && height == m_height && depth == m_depth) {
        return Step::kOk;
    }
    return Setup(conn, width, height, depth);
}

bool WindowState::Convert(const RenderPicture &pic, const RenderPlacement &place)
{
    const int dstStride = static_cast<int>(m_width) * 4;
    u8 *dst = m_shm + static_cast<size_t>(place.top) * dstStride + static_cast<size_t>(place.left) * 4;
    const int w = static_cast<int>(pic.width);
    const int h = static_cast<int>(pic.height);
    const int dw = static_cast<int>(place.width);
    const int dh = static_cast<int>(place.height);
    const bool same = dw == w && dh == h;
    if (pic.layout == NUVI_VIDEO_RENDER_LAYOUT_RGB24) {
        const int rgbStride = w * 3;
        if (same) {
            return libyuv::RGB24ToARGB(pic.data, rgbStride, dst, dstStride, w, h) == 0;
        }
        m_scratch.resize(static_cast<size_t>(w) * h * 4);
        return libyuv::RGB24ToARGB(pic.data, rgbStride, m_scratch.data(), w * 4, w, h) == 0 &&
               libyuv::ARGBScale(m_scratch.data(), w * 4, w, h, dst, dstStride, dw, dh, libyuv::kFilterBilinear) == 0;
    }
    const u8 *y = pic.data;
    const u8 *u = y + static_cast<size_t>(pic.stride0) * pic.height;
    const u8 *v = u + static_cast<size_t>(pic.stride1) * ((pic.height + 1) / 2);
    const int s0 = static_cast<int>(pic.stride0);
    const int s1 = static_cast<int>(pic.stride1);
    if (same) {
        return libyuv::I420ToARGB(y, s0, u, s1, v, s1, dst, dstStride, w, h) == 0;
    }
    // Converting first and scaling 32-bit pixels measured faster here than
    // scaling the planes first (libyuv's ARGB scaler is the better vectorised).
    m_scratch.resize(static_cast<size_t>(w) * h * 4);
    return libyuv::I420ToARGB(y, s0, u, s1, v, s1, m_scratch.data(), w * 4, w, h) == 0 &&
           libyuv::ARGBScale(m_scratch.data(), w * 4, w, h, dst, dstStride, dw, dh, libyuv::kFilterBilinear) == 0;
}

int WindowState::Draw(const std::shared_ptr<Connection> &conn, const RenderPicture &pic)
{
    const bool eventSeen = changed.exchange(false, std::memory_order_acq_rel);
    if (m_conn != conn || dead || eventSeen || (m_frames % kGeometryEvery) == 0) {
        const Step step = Refresh(conn, dead || eventSeen);
        if (step == Step::kGone) {
            return Gone("no geometry");
        }
        if (step != Step::kOk) {
            Release();
            return 1;
        }
        if (dead) {
            dead = false;
            UnmarkGone(m_window);
        }
    }
    ++m_frames;
    const RenderPlacement place = RenderPlaceAuto(pic.width, pic.height, m_width, m_height);
    if (!(place == m_place)) {
        std::memset(m_shm, 0, m_shmSize);  // the bands
        m_place = place;
    }
    if (!Convert(pic, place)) {
        if (Sampled(g_putFailures)) {
            VDM_RENDER_LOG(JVQV_LOG_ERROR, JVQV_TRACE_ERROR, "render window[%#x] conversion %ux%u failed", m_window,
                           pic.width, pic.height);
        }
        return 1;
    }
    xcb_connection_t *c = conn->c;
    xcb_generic_error_t *err = xcb_request_check(
        c, xcb_shm_put_image_checked(c, m_window, m_gc, static_cast<u16>(m_width), static_cast<u16>(m_height), 0, 0,
                                     static_cast<u16>(m_width), static_cast<u16>(m_height), 0, 0, m_depth,
                                     XCB_IMAGE_FORMAT_Z_PIXMAP, 0, m_seg, 0));
    if (err == nullptr && !conn->Broken()) {
        return 0;
    }
    if (err == nullptr) {
        if (Sampled(g_putFailures)) {
            VDM_RENDER_LOG(JVQV_LOG_ERROR, JVQV_TRACE_ERROR, "render window[%#x] put failed: connection broken",
                           m_window);
        }
        return 1;
    }
    const u8 code = err->error_code;
    std::free(err);
    if (code == kBadWindow || code == kBadDrawable) {
        return Gone("put refused");
    }
    if (Sampled(g_putFailures)) {
        VDM_RENDER_LOG(JVQV_LOG_ERROR, JVQV_TRACE_ERROR, "render window[%#x] put failed, error[%u]", m_window, code);
    }
    m_frames = 0;  // ask the geometry again
    return 1;
}

std::mutex g_lock;
std::shared_ptr<Connection> g_conn;                        // guarded by g_lock
std::map<u64, std::shared_ptr<WindowState>> g_windows;      // guarded by g_lock
std::set<xcb_window_t> g_gone;                              // guarded by g_lock

bool MarkGone(xcb_window_t window)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_gone.size() >= kGoneMax) {
        g_gone.clear();
    }
    return g_gone.insert(window).second;
}

void UnmarkGone(xcb_window_t window)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_gone.erase(window);
}

// Drops the state of a window that went, unless another took its place.
void DropState(u64 window, const std::shared_ptr<WindowState> &state)
{
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_windows.find(window);
    if (it != g_windows.end() && it->second == state) {
        g_windows.erase(it);
    }
}

// The drawer's connection, opened (again, after it broke) on demand.
std::shared_ptr<Connection> CurrentConnection()
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_conn != nullptr && !g_conn->Broken()) {
        return g_conn;
    }
    g_conn.reset();
    const char *why = "";
    g_conn = OpenConnection(&why);
    if (g_conn == nullptr && Sampled(g_noDisplay)) {
        VDM_RENDER_LOG(JVQV_LOG_ERROR, JVQV_TRACE_ERROR, "render drawer: %s", why);
    }
    return g_conn;
}

// Marks the windows whose structure events arrived; drops everything else
// the server sent unasked.
void TakeEvents(const std::shared_ptr<Connection> &conn)
{
    while (xcb_generic_event_t *e = xcb_poll_for_event(conn->c)) {
        const u8 type = e->response_type & 0x7f;
        xcb_window_t window = 0;
        if (type == XCB_CONFIGURE_NOTIFY) {
            window = reinterpret_cast<xcb_configure_notify_event_t *>(e)->window;
        } else if (type == XCB_DESTROY_NOTIFY) {
            window = reinterpret_cast<xcb_destroy_notify_event_t *>(e)->window;
        }
        std::free(e);
        if (window == 0) {
            continue;
        }
        std::lock_guard<std::mutex> hold(g_lock);
        auto it = g_windows.find(window);
        if (it != g_windows.end()) {
            it->second->changed.store(true, std::memory_order_release);
        }
    }
}

std::shared_ptr<WindowState> StateOf(u64 window)
{
    std::lock_guard<std::mutex> hold(g_lock);
    std::shared_ptr<WindowState> &s = g_windows[window];
    if (s == nullptr) {
        s = std::make_shared<WindowState>(window);
    }
    return s;
}

}  // namespace

bool ReadRenderHeader(const void *header, RenderPicture &out, const char **why)
{
    if (header == nullptr) {
        *why = "null header";
        return false;
    }
    const u8 *h = static_cast<const u8 *>(header);
    if (ReadAt<u32>(h, offsetof(NuviVideoRenderOutImgHeader, headerSize)) != NUVI_VIDEO_RENDER_HEADER_SIZE) {
        *why = "header size";
        return false;
    }
    RenderPicture p;
    p.width = ReadAt<u32>(h, offsetof(NuviVideoRenderOutImgHeader, width));
    p.height = ReadAt<u32>(h, offsetof(NuviVideoRenderOutImgHeader, height));
    p.stride0 = ReadAt<u32>(h, offsetof(NuviVideoRenderOutImgHeader, stride0));
    p.stride1 = ReadAt<u32>(h, offsetof(NuviVideoRenderOutImgHeader, stride1));
    p.layout = ReadAt<u32>(h, offsetof(NuviVideoRenderOutImgHeader, layout));
    p.length = ReadAt<u32>(h, offsetof(NuviVideoRenderOutImgHeader, dataLen));
    p.data = ReadAt<const u8 *>(h, offsetof(NuviVideoRenderOutImgHeader, data));
    if (p.width == 0 || p.height == 0 || p.width > kRenderMaxSide || p.height > kRenderMaxSide) {
        *why = "picture size";
        return false;
    }
    if (p.data == nullptr) {
        *why = "null data";
        return false;
    }
    u64 need = 0;
    if (p.layout == NUVI_VIDEO_RENDER_LAYOUT_YUV) {
        if (p.stride0 < p.width || p.stride1 < (p.width + 1) / 2 || p.stride0 > 4 * kRenderMaxSide ||
            p.stride1 > 4 * kRenderMaxSide) {
            *why = "strides";
            return false;
        }
        need = static_cast<u64>(p.stride0) * p.height + 2ull * p.stride1 * ((p.height + 1) / 2);
    } else if (p.layout == NUVI_VIDEO_RENDER_LAYOUT_RGB24) {
        need = static_cast<u64>(p.width) * p.height * 3;
    } else {
        *why = "layout";
        return false;
    }
    if (p.length < need) {
        *why = "data length";
        return false;
    }
    out = p;
    return true;
}

RenderPlacement RenderPlaceAuto(u32 picWidth, u32 picHeight, u32 winWidth, u32 winHeight)
{
    RenderPlacement r{0, 0, winWidth, winHeight};
    if (picWidth == 0 || picHeight == 0 || winWidth == 0 || winHeight == 0) {
        return r;
    }
    const i64 picRatio = static_cast<i64>(picWidth) * 100 / picHeight;
    const i64 winRatio = static_cast<i64>(winWidth) * 100 / winHeight;
    if (std::llabs(picRatio - winRatio) <= 5) {
        return r;
    }
    const float ww = static_cast<float>(winWidth);
    const float wh = static_cast<float>(winHeight);
    const float a = static_cast<float>(picWidth) / static_cast<float>(picHeight);
    const float b = ww / wh;
    float left = 0, top = 0, right = ww, bottom = wh;
    if (b < a) {
        const float f = (1.0f - b / a) * 0.5f;
        top = wh * f;
        bottom = (1.0f - f) * wh;
    } else {
        const float f = (1.0f - a / b) * 0.5f;
        left = ww * f;
        right = (1.0f - f) * ww;
    }
    r.left = static_cast<u32>(left);
    r.top = static_cast<u32>(top);
    r.width = static_cast<u32>(right - left);
    r.height = static_cast<u32>(bottom - top);
    // Inside the window, at least one pixel.
    r.width = std::max(1u, std::min(r.width, winWidth - std::min(r.left, winWidth - 1)));
    r.height = std::max(1u, std::min(r.height, winHeight - std::min(r.top, winHeight - 1)));
    r.left = std::min(r.left, winWidth - r.width);
    r.top = std::min(r.top, winHeight - r.height);
    return r;
}

size_t RenderWindowCount()
{
    std::lock_guard<std::mutex> hold(g_lock);
    size_t n = 0;
    for (const auto &w : g_windows) {
        n += w.second->live.load(std::memory_order_relaxed) ? 1 : 0;
    }
    return n;
}

}  // namespace VideoVdm

extern "C" int VdmRenderDrawPicture(u64 window, NuviVideoRenderOutImgHeader *header)
{
    using namespace VideoVdm;
    RenderPicture pic;
    const char *why = "";
    if (!ReadRenderHeader(header, pic, &why)) {
        if (Sampled(g_badHeaders)) {
            VDM_RENDER_LOG(JVQV_LOG_ERROR, JVQV_TRACE_ERROR, "render window[%#llx] bad picture header: %s",
                           static_cast<unsigned long long>(window), why);
        }
        return 1;
    }
    if (window == 0 || window > UINT32_MAX) {
        if (Sampled(g_badHeaders)) {
            VDM_RENDER_LOG(JVQV_LOG_ERROR, JVQV_TRACE_ERROR, "render window[%#llx] is not an X window",
                           static_cast<unsigned long long>(window));
        }
        return 1;
    }
    const std::shared_ptr<Connection> conn = CurrentConnection();
    if (conn == nullptr) {
        return 1;
    }
    TakeEvents(conn);
    const std::shared_ptr<WindowState> state = StateOf(window);
    std::lock_guard<std::mutex> hold(state->lock);
    const int ret = state->Draw(conn, pic);
    if (state->dead) {
        DropState(window, state);
    }
    return ret;
}
