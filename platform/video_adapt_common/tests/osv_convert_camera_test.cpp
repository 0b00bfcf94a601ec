// Camera frames into packed I420: each source format against values worked
// out by hand from a pattern, the length checks, rotation and mirroring.
#include <gtest/gtest.h>

#include <vector>

#include "osv_graphic_buffer.h"

namespace {

// The sides differ, so a mix-up of width and height shows. A packed picture has 32 + 8 + 8 = 48
// bytes.
constexpr u32 kW = 8;
constexpr u32 kH = 4;

// Y runs from 16 to 47, U from 60 to 84 and V from 162 to 180. The ranges don't meet, so a sample
// from the wrong plane can't pass for a right one.
u8 YAt(u32 x, u32 y) { return static_cast<u8>(16 + y * kW + x); }
u8 UAt(u32 x, u32 y) { return static_cast<u8>(60 + 7 * y + x); }  // per pixel pair, per row
u8 VAt(u32 x, u32 y) { return static_cast<u8>(180 - 5 * y - x); }

struct Planes {
    // Exactly the size that CameraToI420 asks for, so one byte less is refused.
    std::vector<u8> bytes = std::vector<u8>(kW * kH * 3 / 2);
    u8 Y(u32 x, u32 y) const { return bytes[y * kW + x]; }
    u8 U(u32 x, u32 y) const { return bytes[kW * kH + y * (kW / 2) + x]; }
    u8 V(u32 x, u32 y) const { return bytes[kW * kH * 5 / 4 + y * (kW / 2) + x]; }
};

std::vector<u8> Yuyv()
{
    std::vector<u8> src;
    for (u32 y = 0; y < kH; ++y) {
        for (u32 p = 0; p < kW / 2; ++p) {
            // Two pixels share one U and one V, giving 4 bytes for each pair, 16 a row and 64 in
            // all.
            src.insert(src.end(), {YAt(2 * p, y), UAt(p, y), YAt(2 * p + 1, y), VAt(p, y)});
        }
    }
    return src;
}

// Semi-planar: chroma per 2x2 block taken from the even rows.
std::vector<u8> Nv(bool vFirst)
{
    std::vector<u8> src;
    for (u32 y = 0; y < kH; ++y) {
        for (u32 x = 0; x < kW; ++x) {
            src.push_back(YAt(x, y));
        }
    }
    for (u32 y = 0; y < kH / 2; ++y) {
        for (u32 p = 0; p < kW / 2; ++p) {
            src.push_back(vFirst ? VAt(p, 2 * y) : UAt(p, 2 * y));
            src.push_back(vFirst ? UAt(p, 2 * y) : VAt(p, 2 * y));
        }
    }
    return src;
}

std::vector<u8> I420()
{
    std::vector<u8> src = Nv(false);
    // Cuts the interleaved chroma off again and keeps the 32 luma bytes; the loops then append U
    // and V as separate planes.
    src.resize(kW * kH);
    for (int plane = 0; plane < 2; ++plane) {
        for (u32 y = 0; y < kH / 2; ++y) {
            for (u32 p = 0; p < kW / 2; ++p) {
                src.push_back(plane == 0 ? UAt(p, 2 * y) : VAt(p, 2 * y));
            }
        }
    }
    return src;
}

TEST(CameraConvert, EachSourceFormatGivesTheHandComputedPlanes)
{
    struct Case {
        const char *name;
        u32 format;
        std::vector<u8> src;
        bool averagedChroma;  // YUY2 carries chroma on every row: two rows are averaged
    } cases[] = {
        {"YUY2", OSV_CAMERA_YUY2, Yuyv(), true},
        {"NV12", OSV_CAMERA_NV12, Nv(false), false},
        {"NV21", OSV_CAMERA_NV21, Nv(true), false},
        {"I420", OSV_CAMERA_I420, I420(), false},
        {"NV12 turned by 0", OSV_CAMERA_NV12_ROTATE, Nv(false), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Planes out;
        ASSERT_EQ(CameraToI420(c.format, c.src.data(), c.src.size(), kW, kH, 0, out.bytes.data(), out.bytes.size()), 0);
        for (u32 y = 0; y < kH; ++y) {
            for (u32 x = 0; x < kW; ++x) {
                ASSERT_EQ(out.Y(x, y), YAt(x, y)) << x << "," << y;
            }
        }
        for (u32 y = 0; y < kH / 2; ++y) {
            for (u32 p = 0; p < kW / 2; ++p) {
                // For YUY2 the first U is (60 + 67 + 1) / 2 = 64 and the first V (180 + 175 + 1) /
                // 2 = 178, rounding halves up. The other formats keep 60 and 180, as their chroma
                // came from the even rows alone.
                const int u = c.averagedChroma ? (UAt(p, 2 * y) + UAt(p, 2 * y + 1) + 1) / 2 : UAt(p, 2 * y);
                const int v = c.averagedChroma ? (VAt(p, 2 * y) + VAt(p, 2 * y + 1) + 1) / 2 : VAt(p, 2 * y);
                ASSERT_EQ(out.U(p, y), u) << p << "," << y;
                ASSERT_EQ(out.V(p, y), v) << p << "," << y;
            }
        }
    }
}

TEST(CameraConvert, GreyPixelsGiveNeutralChroma)
{
    std::vector<u8> rgb(kW * kH * 3, 128);
    std::vector<u8> abgr(kW * kH * 4, 128);
    // Alpha is the fourth byte of each pixel; it is made opaque and should not affect the result.
    for (size_t i = 3; i < abgr.size(); i += 4) {
        abgr[i] = 255;
    }
    // The limited-range luma sum in 8-bit fixed point: 220 * 128 + 4224 = 32384, and shifted by 8
    // that is 126. The checks allow 1 either way for differences in rounding.
    const int y = (66 * 128 + 129 * 128 + 25 * 128 + 0x1080) >> 8;
    for (auto [format, src] : {std::pair<u32, std::vector<u8> *>{OSV_CAMERA_RGB24, &rgb}, {OSV_CAMERA_ABGR, &abgr}}) {
        SCOPED_TRACE(format);
        Planes out;
        ASSERT_EQ(CameraToI420(format, src->data(), src->size(), kW, kH, 0, out.bytes.data(), out.bytes.size()), 0);
        EXPECT_NEAR(out.Y(3, 2), y, 1);
        EXPECT_NEAR(out.U(1, 1), 128, 1);
        EXPECT_NEAR(out.V(2, 0), 128, 1);
    }
}

TEST(CameraConvert, ShortSourcesDestinationsAndSidesAreRefused)
{
    const std::vector<u8> yuyv = Yuyv();
    const std::vector<u8> nv12 = Nv(false);
    std::vector<u8> out(kW * kH * 3 / 2);
    // The claimed length is kept apart from the vector, so a length one byte short can be passed
    // while the memory behind it is whole. The rows start from a call that would succeed and spoil
    // one thing each.
    struct Case {
        const char *name;
        u32 format;
        const std::vector<u8> &src;
        size_t srcSize;
        u32 w, h;
        size_t dstSize;
    } cases[] = {
        {"YUY2 a byte short", OSV_CAMERA_YUY2, yuyv, yuyv.size() - 1, kW, kH, out.size()},
        {"NV12 a byte short", OSV_CAMERA_NV12, nv12, nv12.size() - 1, kW, kH, out.size()},
        {"destination a byte short", OSV_CAMERA_YUY2, yuyv, yuyv.size(), kW, kH, out.size() - 1},
        {"width 0", OSV_CAMERA_YUY2, yuyv, yuyv.size(), 0, kH, out.size()},
        {"width 8193", OSV_CAMERA_MJPEG, yuyv, yuyv.size(), 8193, 2, out.size()},
        {"unknown format", 99, yuyv, yuyv.size(), kW, kH, out.size()},
        {"not a JPEG", OSV_CAMERA_MJPEG, yuyv, yuyv.size(), kW, kH, out.size()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only non-zero is expected, as the bytes that are no JPEG pass the length checks and are
        // refused by libyuv with its own code.
        EXPECT_NE(CameraToI420(c.format, c.src.data(), c.srcSize, c.w, c.h, 0, out.data(), c.dstSize), 0);
    }
    EXPECT_NE(CameraToI420(OSV_CAMERA_YUY2, nullptr, 64, kW, kH, 0, out.data(), out.size()), 0);
}

TEST(CameraConvert, RotationSwapsTheSidesAndMirrorTurnsRows)
{
    const std::vector<u8> src = I420();
    std::vector<u8> turned(src.size());
    // The output is 4 wide and 8 high, yet has the same 48 bytes, so the source's size serves for
    // it.
    ASSERT_EQ(CameraI420Rotate(src.data(), src.size(), kW, kH, 90, turned.data(), turned.size()), 0);
    // Clockwise: output (x, y) of a kH x kW picture is input (y, kH - 1 - x).
    for (u32 y = 0; y < kW; ++y) {
        for (u32 x = 0; x < kH; ++x) {
            // The top left output pixel is input (0, 3), the bottom left one: 16 + 3 * 8 = 40.
            ASSERT_EQ(turned[y * kH + x], YAt(y, kH - 1 - x)) << x << "," << y;
        }
    }
    std::vector<u8> nvTurned(src.size());
    const std::vector<u8> nv = Nv(false);
    ASSERT_EQ(CameraToI420(OSV_CAMERA_NV12_ROTATE, nv.data(), nv.size(), kW, kH, 90, nvTurned.data(),
                           nvTurned.size()), 0);
    // Rotating during the NV12 conversion must give the same luma as rotating a ready I420
    // picture. Only the first 32 bytes are compared.
    EXPECT_EQ(std::vector<u8>(nvTurned.begin(), nvTurned.begin() + kW * kH),
              std::vector<u8>(turned.begin(), turned.begin() + kW * kH));

    std::vector<u8> mirrored(src.size());
    ASSERT_EQ(CameraI420Mirror(src.data(), src.size(), kW, kH, mirrored.data(), mirrored.size()), 0);
    for (u32 x = 0; x < kW; ++x) {
        // Looks at the second row: its first pixel must be the former last one, 16 + 8 + 7 = 31.
        ASSERT_EQ(mirrored[kW + x], YAt(kW - 1 - x, 1));
    }
    // One byte too few is refused on the source side for the rotation and on the destination side
    // for the mirror; both go through LayBoth.
    EXPECT_NE(CameraI420Rotate(src.data(), src.size() - 1, kW, kH, 90, turned.data(), turned.size()), 0);
    EXPECT_NE(CameraI420Mirror(src.data(), src.size(), kW, kH, mirrored.data(), mirrored.size() - 1), 0);
}

}  // namespace
