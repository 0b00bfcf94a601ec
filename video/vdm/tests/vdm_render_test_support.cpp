// The drawer tests' windows, xwd read-back and pictures.
#include "vdm_render_test_support.h"

#include <QImage>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "libyuv/convert.h"
#include "libyuv/convert_from_argb.h"
#include "gui_test_support.h"
#include "nuvi_testing.h"
#include "nuvi_video_vdm_render.h"

namespace vdm_render_test {

// Makes the X windows that the drawer draws into, builds the pictures and turns a window back into
// colours that a test can compare. Picture converts the pixels of RedBlueArgb into the wanted
// layout and points its header at the result. ReadWindow has XwdDump run xwd and parse its file
// into a Dump, which PixelIs checks through Near. A TestWindow counts as usable only while up() is
// true, and a Dump only if it has pixels.
const Rgb kRed{255, 0, 0};
const Rgb kBlue{0, 0, 255};
const Rgb kBlack{0, 0, 0};

namespace {

// TestWindow keeps its connection as a void pointer, so its header does without the xcb one.
xcb_connection_t *Conn(void *c) { return static_cast<xcb_connection_t *>(c); }

// Polls the window's attributes and geometry until done() or 5 s passed.
template <typename Done>
bool WaitWindow(xcb_connection_t *c, u32 window, Done done)
{
    // A steady clock keeps the 5 s limit unaffected by changes of the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        // A failed request gives a null reply, for example when the window does not exist; the
        // error itself is dropped because no place for it is passed.
        xcb_get_window_attributes_reply_t *a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        // The null checks come first, so done only sees real replies. Both replies belong to the
        // caller and are freed on every round.
        const bool ok = a != nullptr && g != nullptr && done(*a, *g);
        std::free(a);
        std::free(g);
        if (ok) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Big-endian 32-bit words of an xwd header.
u32 Be32(const std::string &s, size_t word)
{
    // The caller must have checked that the string reaches past word * 4 + 3. Reading through u8
    // keeps bytes above 127 from being sign-extended.
    const auto *p = reinterpret_cast<const u8 *>(s.data()) + word * 4;
    return (u32{p[0]} << 24) | (u32{p[1]} << 16) | (u32{p[2]} << 8) | u32{p[3]};
}

int Channel(u32 pixel, u32 mask)
{
    // Without this return the loop below would find no set bit and shift past the width of the
    // mask.
    if (mask == 0) {
        return 0;
    }
    u32 shift = 0;
    // Finds the lowest set bit: mask 0xff0000 gives shift 16, so pixel 0x12ab34 yields 0x12.
    while (((mask >> shift) & 1u) == 0) {
        ++shift;
    }
    return static_cast<int>((pixel & mask) >> shift);
}

}  // namespace

TestWindow::TestWindow(u32 width, u32 height, i32 x, i32 y)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (c == nullptr || xcb_connection_has_error(c) != 0) {
        return;
    }
    m_conn = c;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const u32 window = xcb_generate_id(c);
    // A white background is none of the colours tested, so black bands are found only if the
    // drawer painted them.
    const u32 values[] = {screen->white_pixel};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<i16>(x), static_cast<i16>(y), static_cast<u16>(width),
                      static_cast<u16>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL, values);
    xcb_map_window(c, window);
    xcb_flush(c);
    // m_window is set only once the server reports the window as viewable, since drawing into an
    // unmapped window leaves nothing to read back. After a timeout it stays 0 and up() is false.
    if (WaitWindow(c, window, [](const xcb_get_window_attributes_reply_t &a, const xcb_get_geometry_reply_t &) {
            return a.map_state == XCB_MAP_STATE_VIEWABLE;
        })) {
        m_window = window;
    }
}

TestWindow::~TestWindow()
{
    // Has to come before the disconnect, because it still sends requests on this connection.
    Destroy();
    if (m_conn != nullptr) {
        xcb_disconnect(Conn(m_conn));
    }
}

void TestWindow::Destroy()
{
    // The id is set to 0 below, so the destructor does nothing more after an explicit Destroy.
    if (m_window != 0) {
        xcb_connection_t *c = Conn(m_conn);
        xcb_destroy_window(c, m_window);
        // The server handles one connection's requests in order, so this reply proves that the
        // window is already destroyed, also for the drawer.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // a round trip
        m_window = 0;
    }
}

bool TestWindow::Resize(u32 width, u32 height)
{
    xcb_connection_t *c = Conn(m_conn);
    // xcb takes the values in the order of the mask bits, width before height.
    const u32 values[] = {width, height};
    xcb_configure_window(c, m_window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    xcb_flush(c);
    return WaitWindow(c, m_window, [&](const xcb_get_window_attributes_reply_t &, const xcb_get_geometry_reply_t &g) {
        return g.width == width && g.height == height;
    });
}

bool XwdDump(u64 window, Dump &out, std::string *why)
{
    // Removes the dump file again when the function returns; the bytes have been read into s by
    // then.
    nuvi::testing::TempDir dir;
    const std::string file = dir.file("window.xwd");
    if (!nuvi::testing::RunProgram({"xwd", "-silent", "-id", std::to_string(window), "-out", file})) {
        *why = "xwd failed";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr size_t kWords = 25;
    // Has to pass before any Be32 call, as the words up to 24 are then inside the string.
    if (s.size() < kWords * 4) {
        *why = "xwd file shorter than its header";
        return false;
    }
    const u32 headerSize = Be32(s, 0);
    const u32 version = Be32(s, 1);
    const u32 format = Be32(s, 2);
    const u32 width = Be32(s, 4);
    const u32 height = Be32(s, 5);
    const u32 byteOrder = Be32(s, 7);
    const u32 bpp = Be32(s, 11);
    const u32 bytesPerLine = Be32(s, 12);
    const u32 redMask = Be32(s, 14), greenMask = Be32(s, 15), blueMask = Be32(s, 16);
    const u32 colours = Be32(s, 19);
    // Pixels follow the header, whose size includes the window name, and a colour table of 12
    // bytes an entry: 104 bytes and 256 colours put them at 3176. The 64-bit sum cannot wrap.
    const u64 start = u64{headerSize} + u64{colours} * 12;
    // These bounds are what lets the loop below index s unchecked: each row holds width * 4 bytes
    // and the last row ends inside the file. out is still untouched on refusal.
    if (version != 7 || format != 2 || bpp != 32 || headerSize < kWords * 4 ||
        bytesPerLine < u64{width} * 4 || start + u64{bytesPerLine} * height > s.size()) {
        *why = "not a 32-bit ZPixmap dump of its size";
        return false;
    }
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<size_t>(width) * height);
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            // Rows are stepped by bytesPerLine, since they may be padded beyond width * 4.
            const auto *p = reinterpret_cast<const u8 *>(s.data()) + start + u64{y} * bytesPerLine + x * 4u;
            // Header words are always big-endian, but pixels use the byte order the header names,
            // 0 meaning least significant byte first.
            const u32 pixel = byteOrder == 0
                                  ? (u32{p[0]} | (u32{p[1]} << 8) | (u32{p[2]} << 16) | (u32{p[3]} << 24))
                                  : ((u32{p[0]} << 24) | (u32{p[1]} << 16) | (u32{p[2]} << 8) | u32{p[3]});
            out.pixels[static_cast<size_t>(y) * width + x] =
                Rgb{Channel(pixel, redMask), Channel(pixel, greenMask), Channel(pixel, blueMask)};
        }
    }
    return true;
}

bool SavePng(const Dump &dump, const std::string &path)
{
    QImage image(static_cast<int>(dump.width), static_cast<int>(dump.height), QImage::Format_RGB32);
    for (u32 y = 0; y < dump.height; ++y) {
        for (u32 x = 0; x < dump.width; ++x) {
            const Rgb p = dump.At(x, y);
            image.setPixel(static_cast<int>(x), static_cast<int>(y), qRgb(p.r, p.g, p.b));
        }
    }
    // Qt picks the image format from the file suffix, so path should end in .png.
    return image.save(QString::fromStdString(path));
}

bool Near(const Rgb &a, const Rgb &b, int tolerance)
{
    // Going through I420 and back does not return exact colours. With the default of 6, 249 still
    // passes for 255 and 248 does not.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::vector<u8> RedBlueArgb(u32 width, u32 height)
{
    std::vector<u8> argb(static_cast<size_t>(width) * height * 4);
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            u8 *p = &argb[(static_cast<size_t>(y) * width + x) * 4];
            // An odd width gives the extra column to blue: of 5 columns, 0 and 1 are red.
            const bool left = x < width / 2;
            p[0] = left ? 0 : 255;
            p[1] = 0;
            p[2] = left ? 255 : 0;
            p[3] = 255;
        }
    }
    return argb;
}

::testing::AssertionResult PixelIs(const Dump &d, u32 x, u32 y, const Rgb &want)
{
    // At does no bounds check, so the point must lie inside a dump that was read successfully.
    const Rgb got = d.At(x, y);
    if (Near(got, want)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << got.r << "," << got.g << "," << got.b
                                         << " not " << want.r << "," << want.g << "," << want.b;
}

Dump ReadWindow(u64 window, const std::string &png)
{
    Dump d;
    std::string why;
    // EXPECT lets the function go on and return an empty dump, as ASSERT cannot be used where a
    // value is returned. Callers check the size before they probe.
    EXPECT_TRUE(XwdDump(window, d, &why)) << why;
    if (!png.empty() && !d.pixels.empty()) {
        const std::string path = gui_test::ArtifactDir() + png;
        EXPECT_TRUE(SavePng(d, path));
        std::printf("window written to %s\n", path.c_str());
    }
    return d;
}

Picture::Picture(u32 width, u32 height, u32 layout, u32 stridePad)
{
    const std::vector<u8> argb = RedBlueArgb(width, height);
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    u32 stride0 = width + stridePad;
    // Chroma rows are rounded up, so width 5 needs 3 samples. Width 1920 with a pad of 64 gives
    // strides 1984 and 992.
    u32 stride1 = (width + 1) / 2 + stridePad / 2;
    if (layout == NUVI_VIDEO_RENDER_LAYOUT_RGB24) {
        // RGB24 rows are packed without padding, 3 bytes a pixel.
        bytes.resize(static_cast<size_t>(width) * height * 3);
        libyuv::ARGBToRGB24(argb.data(), w * 4, bytes.data(), w * 3, w, h);
    } else {
        const size_t luma = static_cast<size_t>(stride0) * height;
        const size_t chroma = static_cast<size_t>(stride1) * ((height + 1) / 2);
        // The conversion leaves the padding at this filler, so a reader that ignores the strides
        // picks up wrong samples and the colour probes fail.
        bytes.assign(luma + 2 * chroma, 0x55);
        libyuv::ARGBToI420(argb.data(), w * 4, bytes.data(), static_cast<int>(stride0), bytes.data() + luma,
                           static_cast<int>(stride1), bytes.data() + luma + chroma, static_cast<int>(stride1), w, h);
    }
    header.headerSize = NUVI_VIDEO_RENDER_HEADER_SIZE;
    header.width = width;
    header.height = height;
    header.stride0 = stride0;
    header.stride1 = stride1;
    header.layout = layout;
    header.word6 = 1;
    header.byte7 = 1;
    header.dataLen = static_cast<u32>(bytes.size());
    // Points into this object's own vector, which must not be resized afterwards; a copied Picture
    // would still point at the first one's bytes, hence the deleted copy operations.
    header.data = bytes.data();
}

}  // namespace vdm_render_test
