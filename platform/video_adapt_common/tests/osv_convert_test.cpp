// The conversions against naive per-pixel references on small pictures, the
// layouts they read (strides, wrapped memory) and the picture file readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "osv_graphic_buffer.h"
#include "video_adapt_common.h"

namespace {

// The channels are ints rather than bytes, so four of them can be summed and the references'
// negative coefficients work without wrapping.
struct Rgb {
    int r, g, b;
};

// 0x1080 is 16 * 256 + 128: the luma offset of 16 plus half a step for rounding. White gives (220
// * 255 + 4224) >> 8 = 235 and black 4224 >> 8 = 16, the ends of the limited range.
int RefY(Rgb c) { return (66 * c.r + 129 * c.g + 25 * c.b + 0x1080) >> 8; }
// The three coefficients add up to 0, so a grey leaves only 0x8080 >> 8 = 128. The smallest sum,
// for yellow, is 32896 - 112 * 255 = 4336, so the shift never sees a negative number; the same
// holds for RefV.
int RefU(Rgb c) { return (112 * c.b - 74 * c.g - 38 * c.r + 0x8080) >> 8; }
int RefV(Rgb c) { return (112 * c.r - 94 * c.g - 18 * c.b + 0x8080) >> 8; }

// Rounds before limiting, because the references below run past both ends for Y, U, V triples that
// no real colour produces.
int Clamp(double v) { return std::min(255, std::max(0, static_cast<int>(std::lround(v)))); }

Rgb RefRgb(int y, int u, int v)
{
    // Stretches limited-range luma back to the full range: y = 16 gives 0 and y = 235 gives 1.164
    // * 219 = 254.9, which Clamp rounds to 255.
    const double l = 1.164 * (y - 16);
    return { Clamp(l + 1.596 * (v - 128)), Clamp(l - 0.391 * (u - 128) - 0.813 * (v - 128)),
             Clamp(l + 2.018 * (u - 128)) };
}

/* A picture of random colours, kept as RGB for the references. */
struct Picture {
    u32 w, h;
    // Row by row without padding, w * h entries. At does not check its arguments, so callers keep
    // x below w and y below h.
    std::vector<Rgb> px;
    Rgb At(u32 x, u32 y) const { return px[static_cast<size_t>(y) * w + x]; }
};

Picture Random(u32 w, u32 h, unsigned seed)
{
    // The standard fixes the output of mt19937 for a given seed, so a failing picture comes back
    // the same on the next run.
    std::mt19937 gen(seed);
    Picture p{ w, h, {} };
    for (u32 i = 0; i < w * h; ++i) {
        // Braces evaluate their elements from left to right, which fixes the order in which r, g
        // and b draw from the generator. Call arguments in parentheses would not promise that.
        p.px.push_back({ static_cast<int>(gen() % 256), static_cast<int>(gen() % 256), static_cast<int>(gen() % 256) });
    }
    return p;
}

/* The picture as X11 bytes (B, G, R, A) with rows stride bytes apart; the
 * padding is filled with a value that would show if it were read. */
std::vector<u8> Bgra(const Picture &p, u32 stride)
{
    std::vector<u8> m(static_cast<size_t>(stride) * p.h, 0xEE);
    for (u32 y = 0; y < p.h; ++y) {
        for (u32 x = 0; x < p.w; ++x) {
            // stride must be at least 4 * w or rows would overlap. With w = 16 and stride = 96,
            // bytes 64 to 95 of each row keep the 0xEE filling.
            u8 *d = &m[static_cast<size_t>(y) * stride + x * 4];
            const Rgb c = p.At(x, y);
            d[0] = static_cast<u8>(c.b);
            d[1] = static_cast<u8>(c.g);
            d[2] = static_cast<u8>(c.r);
            d[3] = 255;
        }
    }
    return m;
}

/* Checks an I420 frame against the reference of p: luma per pixel, chroma of
 * the average of each 2x2 block (cut at the picture's edges). */
void ExpectI420Of(const Picture &p, const OsvGraphicBuffer &f, int tolerance)
{
    for (u32 y = 0; y < p.h; ++y) {
        for (u32 x = 0; x < p.w; ++x) {
            // Steps by the plane's own stride, so the frame may have padded rows. A failed ASSERT
            // leaves only this helper; the calling test carries on.
            const int got = f.GetPlaneAddr(0)[y * f.GetStride(0) + x];
            ASSERT_NEAR(got, RefY(p.At(x, y)), tolerance) << "Y at " << x << "," << y;
        }
    }
    // Chroma sizes round up: a 7x5 picture has 4x3 chroma samples, and the last column and row
    // cover blocks that are only partly inside.
    for (u32 y = 0; y < (p.h + 1) / 2; ++y) {
        for (u32 x = 0; x < (p.w + 1) / 2; ++x) {
            Rgb sum{ 0, 0, 0 };
            int n = 0;
            // The bounds cut the block at the edge. In a 7x5 picture, sample (3, 2) covers just
            // pixel (6, 4), so n ends at 1 and that pixel is its own average.
            for (u32 dy = 0; dy < 2 && 2 * y + dy < p.h; ++dy) {
                for (u32 dx = 0; dx < 2 && 2 * x + dx < p.w; ++dx) {
                    const Rgb c = p.At(2 * x + dx, 2 * y + dy);
                    sum = { sum.r + c.r, sum.g + c.g, sum.b + c.b };
                    ++n;
                }
            }
            // Adding n / 2 rounds to the nearest value: a sum of 10 over 4 pixels gives (10 + 2) /
            // 4 = 3, where plain division would give 2.
            const Rgb avg{ (sum.r + n / 2) / n, (sum.g + n / 2) / n, (sum.b + n / 2) / n };
            ASSERT_NEAR(f.GetPlaneAddr(1)[y * f.GetStride(1) + x], RefU(avg), tolerance) << "U at " << x << "," << y;
            ASSERT_NEAR(f.GetPlaneAddr(2)[y * f.GetStride(2) + x], RefV(avg), tolerance) << "V at " << x << "," << y;
        }
    }
}

// Fills f from p by way of the converter itself; f must have p's size or the conversion is
// refused.
void FillI420(OsvGraphicBuffer &f, const Picture &p)
{
    std::vector<u8> bgra = Bgra(p, p.w * 4);
    // wrap describes the bytes of bgra in place, so the vector is declared first and outlives it.
    OsvGraphicBuffer wrap(bgra.data(), bgra.size(), p.w, p.h, OSV_BUFFER_FORMAT_ARGB);
    ASSERT_EQ(ConvertToI420(&wrap, &f), 0);
}

std::string TempPath(const char *name)
{
    // The process id keeps test programs that run side by side apart. Within one process the same
    // name gives the same path, so each test removes its file when done.
    return std::string(::testing::TempDir()) + "/osv_convert_" + std::to_string(getpid()) + "_" + name;
}

void WriteFile(const std::string &path, const std::vector<u8> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    // Closing flushes the buffered bytes; the reader under test opens the path next and must find
    // the whole file.
    std::fclose(f);
}

// Writes v with its lowest byte first, as BMP headers store numbers: 54 becomes 36 00 00 00 in
// hex. The bytes at to at + 3 must already exist in b.
void Put32(std::vector<u8> &b, size_t at, u32 v)
{
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<u8>(v >> (8 * i));
    }
}

/* A BMP of p: 24 or 32 bits, stored bottom-up unless topDown. */
std::vector<u8> Bmp(const Picture &p, u16 bits, bool topDown)
{
    // BMP rows are padded to a multiple of 4 bytes. Six pixels of 24 bits take 18 bytes, and (144
    // + 31) / 32 * 4 = 20; at 32 bits the result is 24, with no padding.
    const u32 pitch = (p.w * bits + 31) / 32 * 4;
    // 54 bytes are the 14-byte file header and the 40-byte info header. Zero filling also sets the
    // fields not written below, among them the compression field at 30, where 0 means plain
    // pixels.
    std::vector<u8> b(54 + static_cast<size_t>(pitch) * p.h, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<u32>(b.size()));
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, p.w);
    // A negative height marks rows stored from the top. The unsigned subtraction wraps to its
    // two's complement form: a height of 4 becomes 0xFFFFFFFC, which is -4.
    Put32(b, 22, topDown ? 0u - p.h : p.h);
    b[26] = 1;
    // One byte is enough for 24 or 32; the upper byte of this 16-bit field stays 0.
    b[28] = static_cast<u8>(bits);
    for (u32 y = 0; y < p.h; ++y) {
        // Bottom-up, picture row 0 lands in the last file row: with 4 rows, y = 0 goes to row 3.
        const u32 row = topDown ? y : p.h - 1 - y;
        for (u32 x = 0; x < p.w; ++x) {
            u8 *d = &b[54 + static_cast<size_t>(row) * pitch + x * (bits / 8)];
            const Rgb c = p.At(x, y);
            d[0] = static_cast<u8>(c.b);
            d[1] = static_cast<u8>(c.g);
            d[2] = static_cast<u8>(c.r);
            if (bits == 32) {
                d[3] = 255;
            }
        }
    }
    return b;
}

}  // namespace

TEST(OsvConvert, X11PixelsToI420FollowTheReference)
{
    // The 1x1 case reduces chroma to a block of one pixel, and 7x5 has cut blocks at both edges.
    struct Case {
        u32 w, h, stride;
    };
    // Even, odd, and rows padded past 4 x width as an X image's bytes_per_line.
    const Case cases[] = { { 8, 4, 32 }, { 7, 5, 28 }, { 16, 6, 96 }, { 1, 1, 4 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " stride " + std::to_string(c.stride));
        const Picture p = Random(c.w, c.h, c.w * 31 + c.h);
        std::vector<u8> bgra = Bgra(p, c.stride);
        OsvGraphicBuffer wrap(bgra.data(), bgra.size(), c.w, c.h, c.stride, OSV_BUFFER_FORMAT_ARGB);
        ASSERT_TRUE(wrap.IsValid());
        OsvGraphicBuffer out(c.w, c.h, OSV_BUFFER_FORMAT_I420);
        ASSERT_EQ(ConvertToI420(&wrap, &out), 0);
        // The tolerance of 2 leaves room for a converter that rounds luma or block averages
        // differently from the references.
        ExpectI420Of(p, out, 2);
    }
}

TEST(OsvConvert, RedIsTheEncodersRed)
{
    // One flat, saturated colour shows a swap of red and blue at once: blue in its place would
    // give a luma of (25 * 255 + 4224) >> 8 = 41, far from the 82 expected below.
    const Picture p{ 4, 2, std::vector<Rgb>(8, Rgb{ 255, 0, 0 }) };
    std::vector<u8> bgra = Bgra(p, 16);
    OsvGraphicBuffer wrap(bgra.data(), bgra.size(), 4, 2, OSV_BUFFER_FORMAT_ARGB);
    OsvGraphicBuffer out(4, 2, OSV_BUFFER_FORMAT_I420);
    ASSERT_EQ(ConvertToI420(&wrap, &out), 0);
    // From the references: (66 * 255 + 4224) >> 8 = 82 for Y and (32896 - 38 * 255) >> 8 = 90 for
    // U. The values are compared exactly, without a tolerance.
    EXPECT_EQ(out.GetPlaneAddr(0)[0], 82);
    EXPECT_EQ(out.GetPlaneAddr(1)[0], 90);
    EXPECT_EQ(out.GetPlaneAddr(2)[0], 239);  // libyuv rounds 239.6 down
}

TEST(OsvConvert, HalvingAveragesEachBlock)
{
    const Picture p = Random(16, 8, 7);
    OsvGraphicBuffer src(16, 8, OSV_BUFFER_FORMAT_I420);
    FillI420(src, p);
    // Exactly half in both directions, so each result sample has a 2x2 source block of its own
    // with no overlap.
    OsvGraphicBuffer dst(8, 4, OSV_BUFFER_FORMAT_I420);
    ASSERT_EQ(I420Scale(&src, &dst), 0);
    for (u32 plane = 0; plane < 3; ++plane) {
        const u32 w = plane == 0 ? 8 : 4;
        const u32 h = plane == 0 ? 4 : 2;
        for (u32 y = 0; y < h; ++y) {
            for (u32 x = 0; x < w; ++x) {
                const u8 *s = src.GetPlaneAddr(plane);
                const u32 ss = src.GetStride(plane);
                // The expected value is computed from the planes of src, not from p, so rounding
                // in the RGB conversion does not enter this comparison.
                const int sum = s[2 * y * ss + 2 * x] + s[2 * y * ss + 2 * x + 1] + s[(2 * y + 1) * ss + 2 * x] +
                                s[(2 * y + 1) * ss + 2 * x + 1];
                ASSERT_NEAR(dst.GetPlaneAddr(plane)[y * dst.GetStride(plane) + x], (sum + 2) / 4, 1)
                    << "plane " << plane << " at " << x << "," << y;
            }
        }
    }
}

TEST(OsvConvert, RgbRoundTripsFollowTheReference)
{
    const Picture p = Random(6, 4, 11);
    // 24-bit pixels in, I420 out.
    OsvGraphicBuffer rgb(6, 4, OSV_BUFFER_FORMAT_RGB24);
    for (u32 y = 0; y < 4; ++y) {
        for (u32 x = 0; x < 6; ++x) {
            // 24-bit pixels are stored as B, G, R, the same order as the first three bytes of a
            // 32-bit pixel. Rows step by the buffer's stride, which need not be 18.
            u8 *d = rgb.GetPlaneAddr(0) + y * rgb.GetStride(0) + x * 3;
            d[0] = static_cast<u8>(p.At(x, y).b);
            d[1] = static_cast<u8>(p.At(x, y).g);
            d[2] = static_cast<u8>(p.At(x, y).r);
        }
    }
    OsvGraphicBuffer frame(6, 4, OSV_BUFFER_FORMAT_I420);
    ASSERT_EQ(RGBToYUV420(&rgb, &frame), 0);
    ExpectI420Of(p, frame, 2);

    // I420 out to 32-bit and 24-bit pixels: each pixel from its own Y and its block's U, V.
    OsvGraphicBuffer argb(6, 4, OSV_BUFFER_FORMAT_ARGB);
    ASSERT_EQ(ConvertToARGB(&frame, &argb, 0), 0);
    OsvGraphicBuffer rgbOut(6, 4, OSV_BUFFER_FORMAT_RGB24);
    ASSERT_EQ(ARGBToRGB24(&argb, &rgbOut), 0);
    // ChangeI420ToRGB writes to bare memory that has no stride of its own, so its rows are read
    // below as 6 * 3 bytes with no padding.
    std::vector<u8> direct(6 * 4 * 3);
    ASSERT_EQ(ChangeI420ToRGB(&frame, direct.data(), 6, 4), 0);
    for (u32 y = 0; y < 4; ++y) {
        for (u32 x = 0; x < 6; ++x) {
            // Indexes with 6 and 3 as row lengths, which relies on frame's planes being unpadded.
            // Pixel (5, 3) reads luma 3 * 6 + 5 = 23 and chroma 1 * 3 + 2 = 5.
            const Rgb want = RefRgb(frame.GetPlaneAddr(0)[y * 6 + x], frame.GetPlaneAddr(1)[y / 2 * 3 + x / 2],
                                    frame.GetPlaneAddr(2)[y / 2 * 3 + x / 2]);
            const u8 *a = argb.GetPlaneAddr(0) + y * argb.GetStride(0) + x * 4;
            ASSERT_NEAR(a[2], want.r, 3) << x << "," << y;
            ASSERT_NEAR(a[1], want.g, 3) << x << "," << y;
            ASSERT_NEAR(a[0], want.b, 3) << x << "," << y;
            // I420 carries no alpha, so the converter has to supply an opaque one.
            ASSERT_EQ(a[3], 255);
            const u8 *r = rgbOut.GetPlaneAddr(0) + y * rgbOut.GetStride(0) + x * 3;
            ASSERT_EQ(0, std::memcmp(r, a, 3)) << "the alpha byte is dropped, nothing else";
            // Both ways to 24-bit pixels, through ARGB and direct, must agree to the byte, not
            // just within the tolerance.
            ASSERT_EQ(0, std::memcmp(&direct[(y * 6 + x) * 3], a, 3));
        }
    }
}

TEST(OsvConvert, RotationMovesEachPixel)
{
    const Picture p = Random(6, 4, 5);
    OsvGraphicBuffer frame(6, 4, OSV_BUFFER_FORMAT_I420);
    FillI420(frame, p);
    // The picture converted without a turn serves as the reference. Turned pixels can then be
    // compared exactly, since both come from the same Y, U and V.
    OsvGraphicBuffer upright(6, 4, OSV_BUFFER_FORMAT_ARGB);
    ASSERT_EQ(ConvertToARGB(&frame, &upright, 0), 0);
    auto px = [](const OsvGraphicBuffer &b, u32 x, u32 y) {
        u32 v;
        // Copies the pixel instead of casting the pointer, which avoids any demand on alignment
        // and aliasing.
        std::memcpy(&v, b.GetPlaneAddr(0) + y * b.GetStride(0) + x * 4, 4);
        return v;
    };
    struct Case {
        u32 rotation, w, h;
    };
    // A quarter turn swaps the sides, so the target is 4x6 for 90 and 270.
    for (const Case &c : { Case{ 90, 4, 6 }, Case{ 180, 6, 4 }, Case{ 270, 4, 6 } }) {
        OsvGraphicBuffer turned(c.w, c.h, OSV_BUFFER_FORMAT_ARGB);
        ASSERT_EQ(ConvertToARGB(&frame, &turned, c.rotation), 0);
        // Walks the unturned picture, so each of the 24 pixels is looked up at its new place. At
        // 90, the top right pixel (5, 0) is expected at (3, 5), the bottom right corner.
        for (u32 y = 0; y < 4; ++y) {
            for (u32 x = 0; x < 6; ++x) {
                // Clockwise: (x, y) goes to (h-1-y, x) at 90, (w-1-x, h-1-y) at 180, (y, w-1-x) at 270.
                const u32 tx = c.rotation == 90 ? 3 - y : c.rotation == 180 ? 5 - x : y;
                const u32 ty = c.rotation == 90 ? x : c.rotation == 180 ? 3 - y : 5 - x;
                ASSERT_EQ(px(turned, tx, ty), px(upright, x, y)) << c.rotation << " at " << x << "," << y;
            }
        }
    }
    // Right for no turn or 180, but a turn by 90 needs 4x6. The call after it has fitting sizes
    // and fails on the angle alone.
    OsvGraphicBuffer wrongSize(6, 4, OSV_BUFFER_FORMAT_ARGB);
    EXPECT_EQ(ConvertToARGB(&frame, &wrongSize, 90), -1);
    EXPECT_EQ(ConvertToARGB(&frame, &upright, 45), -1);
}

TEST(OsvConvert, BandScaleFillsOnlyItsColumns)
{
    // A flat 8x16 source into columns [3, 7) of a 10 x 8 picture.
    std::vector<u8> src(8 * 4 * 16);
    for (size_t i = 0; i < src.size(); i += 4) {
        src[i] = 10;
        src[i + 1] = 20;
        src[i + 2] = 30;
        src[i + 3] = 255;
    }
    // Zeroed, so a write outside the band's columns shows up as a non-zero byte.
    std::vector<u8> dst(10 * 4 * 8, 0);
    // The last two arguments are the width of the whole picture in pixels and the band's first
    // column: 3 + 4 = 7 stays within 10. The source is flat, so the scaling filter cannot change
    // its values.
    ASSERT_EQ(ARGBScale(src.data(), 8, 16, 32, dst.data(), 4, 8, 10, 3), 0);
    for (u32 y = 0; y < 8; ++y) {
        for (u32 x = 0; x < 10; ++x) {
            const u8 *d = &dst[(y * 10 + x) * 4];
            const bool inside = x >= 3 && x < 7;
            ASSERT_EQ(d[0], inside ? 10 : 0) << x << "," << y;
            ASSERT_EQ(d[2], inside ? 30 : 0) << x << "," << y;
        }
    }
    // A band past the picture's width, a short source stride, null memory.
    EXPECT_EQ(ARGBScale(src.data(), 8, 16, 32, dst.data(), 4, 8, 10, 7), -1);
    // Eight pixels need 32 bytes a row. The band starts at column 0 and would fit, so the stride
    // of 31 is the only reason to refuse.
    EXPECT_EQ(ARGBScale(src.data(), 8, 16, 31, dst.data(), 4, 8, 10, 0), -1);
    EXPECT_EQ(ARGBScale(nullptr, 8, 16, 32, dst.data(), 4, 8, 10, 0), -1);
}

TEST(OsvConvert, MismatchedBuffersAreRefused)
{
    OsvGraphicBuffer i420(8, 8, OSV_BUFFER_FORMAT_I420);
    OsvGraphicBuffer small(4, 4, OSV_BUFFER_FORMAT_I420);
    OsvGraphicBuffer argb(8, 8, OSV_BUFFER_FORMAT_ARGB);
    OsvGraphicBuffer rgb(8, 8, OSV_BUFFER_FORMAT_RGB24);
    OsvGraphicBuffer invalid(0, 8, OSV_BUFFER_FORMAT_I420);
    // Large enough for the whole 8x8 picture, so the call that uses it can only be refused for its
    // width of 0.
    u8 out[8 * 8 * 3];
    EXPECT_EQ(ConvertToI420(&argb, &small), -1);   // size
    EXPECT_EQ(ConvertToI420(&rgb, &i420), -1);     // format
    EXPECT_EQ(ConvertToI420(&argb, &invalid), -1);
    EXPECT_EQ(ConvertToI420(nullptr, &i420), -1);
    EXPECT_EQ(I420Scale(&argb, &i420), -1);
    EXPECT_EQ(ARGBToRGB24(&i420, &rgb), -1);
    EXPECT_EQ(RGBToYUV420(&rgb, &small), -1);
    EXPECT_EQ(ConvertToARGB(&argb, &argb, 0), -1);
    EXPECT_EQ(ChangeI420ToRGB(&i420, nullptr, 8, 8), -1);
    EXPECT_EQ(ChangeI420ToRGB(&i420, out, 0, 8), -1);
    // Same-size I420 is a copy.
    i420.GetPlaneAddr(0)[5] = 77;
    OsvGraphicBuffer copy(8, 8, OSV_BUFFER_FORMAT_I420);
    ASSERT_EQ(ConvertToI420(&i420, &copy), 0);
    EXPECT_EQ(copy.GetPlaneAddr(0)[5], 77);
}

TEST(OsvGraphicBuffer, DescribingMemoryChecksItFits)
{
    std::vector<u8> memory(40 * 10);
    // A stride shorter than a row of pixels, memory short of stride x height.
    OsvGraphicBuffer shortStride(memory.data(), memory.size(), 10, 10, 36, OSV_BUFFER_FORMAT_ARGB);
    EXPECT_FALSE(shortStride.IsValid());
    OsvGraphicBuffer shortMemory(memory.data(), memory.size(), 10, 10, 44, OSV_BUFFER_FORMAT_ARGB);
    EXPECT_FALSE(shortMemory.IsValid());

    OsvGraphicBuffer b(memory.data(), memory.size(), 10, 10, 40, OSV_BUFFER_FORMAT_ARGB);
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(b.GetBufHandle(), memory.data());
    // Five rows of 64 bytes make 320, within the 400 bytes of memory, so the buffer may be
    // described anew with another size and stride.
    OsvImageInfo info{ 8, 5, 64, 0, 320, 0 };
    ASSERT_EQ(b.SetImageInfo(&info), 0);
    EXPECT_EQ(b.width, 8u);
    EXPECT_EQ(b.GetStride(0), 64u);
    OsvImageInfo got{};
    ASSERT_EQ(b.GetImageInfo(&got), 0);
    EXPECT_EQ(got.size, 320u);
    EXPECT_EQ(got.format, OSV_BUFFER_FORMAT_ARGB);
    // One byte more than the memory holds, with a size and stride that would fit by themselves.
    OsvImageInfo tooBig{ 10, 10, 40, 0, 401, 0 };
    EXPECT_EQ(b.SetImageInfo(&tooBig), -1);
    EXPECT_EQ(b.width, 8u) << "a refused description leaves the buffer as it was";

    // I420 planes pointed inside the buffer's memory, never outside.
    OsvGraphicBuffer f(8, 4, OSV_BUFFER_FORMAT_I420);
    u8 *p[3];
    ASSERT_EQ(f.GetImageAddr(p), 0);
    // U and V may trade places, because both planes are equally large and still lie inside the
    // buffer.
    u8 *swapped[3] = { p[0], p[2], p[1] };
    ASSERT_EQ(f.SetImageAddr(swapped), 0);
    EXPECT_EQ(f.GetPlaneAddr(1), p[2]);
    // The V plane of an 8x4 frame takes 4 * 2 = 8 bytes and is the last one, so moving it on by 5
    // runs past the end.
    u8 *outside[3] = { p[0], p[1], p[2] + 5 };
    EXPECT_EQ(f.SetImageAddr(outside), -1);
    u8 *foreign[3] = { memory.data(), p[1], p[2] };
    EXPECT_EQ(f.SetImageAddr(foreign), -1);
    f.SetSrcImgNo(91);
    EXPECT_EQ(f.GetSrcImgNo(), 91u);
}

TEST(OsvPictureFiles, BmpFilesReadUprightInEitherRowOrder)
{
    const Picture p = Random(6, 4, 3);
    struct Case {
        u16 bits;
        bool topDown;
    };
    for (const Case &c : { Case{ 24, false }, Case{ 24, true }, Case{ 32, false }, Case{ 32, true } }) {
        SCOPED_TRACE(std::to_string(c.bits) + (c.topDown ? " top-down" : " bottom-up"));
        const std::string path = TempPath("p.bmp");
        WriteFile(path, Bmp(p, c.bits, c.topDown));
        u32 w = 0, h = 0;
        u8 *data = nullptr;
        ASSERT_EQ(Transbmp2Yuv(path.c_str(), w, h, data), 0);
        ASSERT_EQ(w, 6u);
        ASSERT_EQ(h, 4u);
        // An I420 picture of 6x4 takes 24 + 6 + 6 = 36 bytes. The view only describes data, which
        // the reader allocated and the test frees.
        OsvGraphicBuffer view(data, 6 * 4 * 3 / 2, 6, 4, OSV_BUFFER_FORMAT_I420);
        ExpectI420Of(p, view, 2);
        std::free(data);
        std::remove(path.c_str());
    }
}

TEST(OsvPictureFiles, DamagedFilesAreRefused)
{
    // 54 header bytes and 4 rows of 20 make 134 bytes. Each case damages a fresh copy in a single
    // place, so a refusal can be put down to that one change.
    const std::vector<u8> good = Bmp(Random(6, 4, 3), 24, false);
    struct Case {
        const char *what;
        size_t at;
        int value;  // -1: cut the file at `at`
    };
    // Byte 11 is the second of the pixel offset: 0x7f there makes it 54 + 127 * 256 = 32566, far
    // past the end. Byte 21 is the top of the width, giving 2130706438 pixels, which times 3 no
    // longer fits in 32 bits.
    const Case cases[] = { { "truncated pixels", good.size() - 1, -1 }, { "header only", 30, -1 },
                           { "magic", 0, 'X' }, { "compressed", 30, 1 }, { "16 bits", 28, 16 },
                           { "pixel offset past the end", 11, 0x7f }, { "huge width", 21, 0x7f },
                           { "zero width", 18, 0 } };
    for (const Case &c : cases) {
        std::vector<u8> bad = good;
        if (c.value < 0) {
            bad.resize(c.at);
        } else {
            bad[c.at] = static_cast<u8>(c.value);
        }
        const std::string path = TempPath("bad.bmp");
        WriteFile(path, bad);
        u32 w = 0, h = 0;
        u8 *data = nullptr;
        EXPECT_EQ(Transbmp2Yuv(path.c_str(), w, h, data), -1) << c.what;
        // A refused file leaves the pointer null, so there is nothing for the caller to free.
        EXPECT_EQ(data, nullptr) << c.what;
        std::remove(path.c_str());
    }
    u32 w = 0, h = 0;
    u8 *data = nullptr;
    EXPECT_EQ(Transbmp2Yuv(TempPath("missing.bmp").c_str(), w, h, data), -1);
    EXPECT_EQ(Transbmp2Yuv(::testing::TempDir().c_str(), w, h, data), -1) << "a folder";
}

TEST(OsvPictureFiles, RawI420FilesMustHoldExactlyOnePicture)
{
    // 36 bytes. The sizes tried below need 54 for 6x6 and 24 for 4x4, so one finds the file too
    // short and the other too long.
    std::vector<u8> raw(6 * 4 * 3 / 2);
    for (size_t i = 0; i < raw.size(); ++i) {
        raw[i] = static_cast<u8>(i);
    }
    const std::string path = TempPath("p.dat");
    WriteFile(path, raw);
    u8 *data = nullptr;
    ASSERT_EQ(TransDat2Yuv(path.c_str(), data, 6, 4), 0);
    EXPECT_EQ(0, std::memcmp(data, raw.data(), raw.size()));
    std::free(data);
    // Reset after the free, so the check at the end shows that the refused calls left the pointer
    // alone.
    data = nullptr;
    EXPECT_EQ(TransDat2Yuv(path.c_str(), data, 6, 6), -1) << "short of the picture";
    EXPECT_EQ(TransDat2Yuv(path.c_str(), data, 4, 4), -1) << "longer than the picture";
    EXPECT_EQ(data, nullptr);
    std::remove(path.c_str());
}

TEST(OsvPictureFiles, PackedPixelsTurnUprightWhenStoredBottomUp)
{
    // Row 0 white, row 1 black: stored bottom-up, the first luma row is black.
    const u8 rgb[2 * 2 * 3] = { 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0 };
    u8 *upright = nullptr;
    u8 *flipped = nullptr;
    ASSERT_EQ(Trans2Yuv(rgb, 2, 2, false, upright), 0);
    ASSERT_EQ(Trans2Yuv(rgb, 2, 2, true, flipped), 0);
    // The luma rows are 2 bytes long, so index 0 starts the first row and index 2 the second.
    // White has luma 235 and black 16.
    EXPECT_EQ(upright[0], 235);
    EXPECT_EQ(upright[2], 16);
    EXPECT_EQ(flipped[0], 16);
    EXPECT_EQ(flipped[2], 235);
    std::free(upright);
    std::free(flipped);
    u8 *none = nullptr;
    EXPECT_EQ(Trans2Yuv(nullptr, 2, 2, false, none), -1);
}

TEST(Timestamp, UnitsAgree)
{
    // The coarsest unit is read first. Each later reading is of the same or a later moment, so
    // divided down it cannot be smaller; in the opposite order, a millisecond passing between two
    // calls would fail the test.
    const u64 ms = OsVLinkGetTimestampMs();
    const u64 us = OsVLinkGetTimestampUs();
    const u64 ns = OsVLinkGetTimestampNs();
    EXPECT_LE(ms, us / 1000);
    EXPECT_LE(us, ns / 1000);
}
