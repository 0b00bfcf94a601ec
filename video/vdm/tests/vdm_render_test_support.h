// What the drawer's tests share: X windows of the test's own, the window read
// back as xwd dumps it, test pictures and their output image headers.
#ifndef VDM_RENDER_TEST_SUPPORT_H
#define VDM_RENDER_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nuvi_base.h"
#include "nuvi_video_render_header.h"

namespace vdm_render_test {

// A mapped top-level window at (x, y) on a connection of its own; destroyed
// with the object unless Destroy ran. Windows read back must not overlap.
class TestWindow {
public:
    TestWindow(u32 width, u32 height, i32 x = 0, i32 y = 0);
    ~TestWindow();
    TestWindow(const TestWindow &) = delete;
    TestWindow &operator=(const TestWindow &) = delete;

    bool up() const { return m_window != 0; }
    u64 id() const { return m_window; }
    void Destroy();
    // Resizes and waits (bounded) until the server reports the new size.
    bool Resize(u32 width, u32 height);

private:
    void *m_conn = nullptr;  // xcb_connection_t*
    u32 m_window = 0;
};

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// A window's pixels as `xwd -id` writes them.
struct Dump {
    u32 width = 0;
    u32 height = 0;
    std::vector<Rgb> pixels;
    Rgb At(u32 x, u32 y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Runs xwd on the window and parses its file; false (with a reason) when xwd
// failed or wrote something else than a 32-bit true-colour ZPixmap dump.
bool XwdDump(u64 window, Dump &out, std::string *why);
// Writes the dump as a PNG file.
bool SavePng(const Dump &dump, const std::string &path);
// The window's dump (test failures when xwd fails), also written as png in
// the artifacts folder unless png is empty.
Dump ReadWindow(u64 window, const std::string &png);

// True when a is within tolerance of b in every channel.
bool Near(const Rgb &a, const Rgb &b, int tolerance = 6);
// A failure naming the pixel and its colour when it is not near want.
::testing::AssertionResult PixelIs(const Dump &d, u32 x, u32 y, const Rgb &want);
extern const Rgb kRed;
extern const Rgb kBlue;
extern const Rgb kBlack;

// 32-bit pixels (bytes B, G, R, A) of a picture left half red, right half blue.
std::vector<u8> RedBlueArgb(u32 width, u32 height);

// A picture left half red, right half blue, in one of the drawer's layouts,
// with its 48-byte header pointing at its own bytes.
struct Picture {
    Picture(u32 width, u32 height, u32 layout, u32 stridePad = 0);
    Picture(const Picture &) = delete;
    Picture &operator=(const Picture &) = delete;
    std::vector<u8> bytes;
    NuviVideoRenderOutImgHeader header{};
};

}  // namespace vdm_render_test

#endif  // VDM_RENDER_TEST_SUPPORT_H
