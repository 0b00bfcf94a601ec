/*
 * Camera frames into one packed I420 picture (osv_graphic_buffer.h): the
 * source lengths are checked against what the format needs for its size
 * before libyuv reads a byte, the destination against the packed picture.
 */
#include "osv_graphic_buffer.h"

#include <libyuv/convert.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate.h>

namespace {

// Keeps the int strides and the signed sides given to libyuv small: the widest row, 4 bytes a
// pixel, is 32768 bytes.
constexpr u32 kMaxCameraSide = 8192;

/* Y at 0 (stride w), U at w*h and V at w*h*5/4 (strides w/2). */
struct Packed {
    u8 *y;
    u8 *u;
    u8 *v;
    int strideY;
    int strideUv;
};

// The sum is where V starts plus one chroma plane. For 640x480 that is 384000 + 240 * 320 = 460800
// bytes.
size_t PackedBytes(u32 w, u32 h)
{
    const size_t pixels = static_cast<size_t>(w) * h;
    return pixels * 5 / 4 + static_cast<size_t>((h + 1) / 2) * ((w + 1) / 2);
}

// Only computes addresses and checks nothing, so the caller must first compare the length with
// PackedBytes for the same sides. For 640x480, U is at 307200, V at 384000, and the chroma stride
// is 320.
Packed Lay(u8 *dst, u32 w, u32 h)
{
    const size_t pixels = static_cast<size_t>(w) * h;
    return {dst, dst + pixels, dst + pixels * 5 / 4, static_cast<int>(w), static_cast<int>(w / 2)};
}

const u8 *ConstAt(const u8 *src, size_t offset) { return src + offset; }

bool SidesOk(u32 w, u32 h) { return w != 0 && h != 0 && w <= kMaxCameraSide && h <= kMaxCameraSide; }

// The least length that a source of this format may have. 0 stands for an unknown format, which
// CameraToI420 refuses; that is why MJPEG answers 1, which also turns away an empty stream.
size_t SourceBytes(u32 format, u32 w, u32 h)
{
    const size_t pixels = static_cast<size_t>(w) * h;
    switch (format) {
    case OSV_CAMERA_I420: return PackedBytes(w, h);
    case OSV_CAMERA_YUY2: return pixels * 2;
    case OSV_CAMERA_NV12:
    case OSV_CAMERA_NV21:
    // A chroma row holds interleaved pairs, so its width rounds up to an even number: 7x3 needs 21
    // + 8 * 2 = 37 bytes.
    case OSV_CAMERA_NV12_ROTATE: return pixels + static_cast<size_t>((w + 1) & ~1u) * ((h + 1) / 2);
    case OSV_CAMERA_RGB24: return pixels * 3;
    case OSV_CAMERA_ABGR: return pixels * 4;
    case OSV_CAMERA_MJPEG: return 1;  // the decoder checks the stream itself
    default: return 0;
    }
}

// An angle other than 90, 180 or 270 means no turn. Swaps says false for the same angles, so the
// layout and the rotation agree; the two must be changed together.
libyuv::RotationMode Mode(u32 rotation)
{
    switch (rotation) {
    case 90: return libyuv::kRotate90;
    case 180: return libyuv::kRotate180;
    case 270: return libyuv::kRotate270;
    default: return libyuv::kRotate0;
    }
}

bool Swaps(u32 rotation) { return rotation == 90 || rotation == 270; }

/* Source and destination of a packed-to-packed operation, checked; the
 * destination has the sides swapped when turned. */
bool LayBoth(const u8 *src, size_t srcSize, u32 w, u32 h, bool turned, u8 *dst, size_t dstSize, Packed &s, Packed &d)
{
    const u32 outW = turned ? h : w;
    const u32 outH = turned ? w : h;
    if (src == nullptr || dst == nullptr || !SidesOk(w, h) || srcSize < PackedBytes(w, h) ||
        dstSize < PackedBytes(outW, outH)) {
        return false;
    }
    // Packed has one pointer type for both sides, hence the cast; the source planes are only read
    // afterwards.
    s = Lay(const_cast<u8 *>(src), w, h);
    d = Lay(dst, outW, outH);
    return true;
}

}  // namespace

size_t CameraI420Bytes(u32 width, u32 height)
{
    return PackedBytes(width, height);
}

// The rotation counts only for OSV_CAMERA_NV12_ROTATE; the other formats ignore it. A failure
// inside libyuv comes back as its own code, so callers should test for non-zero and not for -1.
i32 CameraToI420(u32 format, const u8 *src, size_t srcSize, u32 width, u32 height, u32 rotation, u8 *dst,
                 size_t dstSize)
{
    // Computed before the sides are checked, which does no harm: it is plain unsigned arithmetic,
    // and its result is used only if SidesOk holds as well.
    const size_t need = SourceBytes(format, width, height);
    if (src == nullptr || dst == nullptr || !SidesOk(width, height) || need == 0 || srcSize < need) {
        return -1;
    }
    const bool turned = format == OSV_CAMERA_NV12_ROTATE && Swaps(rotation);
    const u32 outW = turned ? height : width;
    const u32 outH = turned ? width : height;
    if (dstSize < PackedBytes(outW, outH)) {
        return -1;
    }
    const Packed d = Lay(dst, outW, outH);
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    const size_t pixels = static_cast<size_t>(width) * height;
    const int uvStride = static_cast<int>((width + 1) & ~1u);
    switch (format) {
    case OSV_CAMERA_I420:
        // The source must itself be packed, with V at 5/4 of the pixel count and no padding at the
        // row ends.
        return libyuv::I420Copy(src, w, ConstAt(src, pixels), w / 2, ConstAt(src, pixels * 5 / 4), w / 2, d.y,
                                d.strideY, d.u, d.strideUv, d.v, d.strideUv, w, h);
    case OSV_CAMERA_YUY2:
        return libyuv::YUY2ToI420(src, 2 * w, d.y, d.strideY, d.u, d.strideUv, d.v, d.strideUv, w, h);
    case OSV_CAMERA_NV12:
        return libyuv::NV12ToI420(src, w, ConstAt(src, pixels), uvStride, d.y, d.strideY, d.u, d.strideUv, d.v,
                                  d.strideUv, w, h);
    case OSV_CAMERA_NV21:
        return libyuv::NV21ToI420(src, w, ConstAt(src, pixels), uvStride, d.y, d.strideY, d.u, d.strideUv, d.v,
                                  d.strideUv, w, h);
    case OSV_CAMERA_NV12_ROTATE:
        // w and h are the sides before the turn, while the strides in d belong to the turned
        // picture. At 90 an 8x4 source is written with a luma stride of 4.
        return libyuv::NV12ToI420Rotate(src, w, ConstAt(src, pixels), uvStride, d.y, d.strideY, d.u, d.strideUv, d.v,
                                        d.strideUv, w, h, Mode(rotation));
    case OSV_CAMERA_RGB24:
        return libyuv::RGB24ToI420(src, 3 * w, d.y, d.strideY, d.u, d.strideUv, d.v, d.strideUv, w, h);
    case OSV_CAMERA_ABGR:
        return libyuv::ABGRToI420(src, 4 * w, d.y, d.strideY, d.u, d.strideUv, d.v, d.strideUv, w, h);
    case OSV_CAMERA_MJPEG:
        // The sides are given twice, as source and as target size, so the JPEG must have exactly
        // the asked size; libyuv fails on another one.
        return libyuv::MJPGToI420(src, srcSize, d.y, d.strideY, d.u, d.strideUv, d.v, d.strideUv, w, h, w, h);
    default: return -1;
    }
}

i32 CameraI420Rotate(const u8 *src, size_t srcSize, u32 width, u32 height, u32 rotation, u8 *dst, size_t dstSize)
{
    // LayBoth fills s and d only when it returns true.
    Packed s, d;
    if (!LayBoth(src, srcSize, width, height, Swaps(rotation), dst, dstSize, s, d)) {
        return -1;
    }
    return libyuv::I420Rotate(s.y, s.strideY, s.u, s.strideUv, s.v, s.strideUv, d.y, d.strideY, d.u, d.strideUv, d.v,
                              d.strideUv, static_cast<int>(width), static_cast<int>(height), Mode(rotation));
}

i32 CameraI420Mirror(const u8 *src, size_t srcSize, u32 width, u32 height, u8 *dst, size_t dstSize)
{
    Packed s, d;
    // Mirroring swaps left and right within each row, so the sides stay as they are and turned is
    // false.
    if (!LayBoth(src, srcSize, width, height, false, dst, dstSize, s, d)) {
        return -1;
    }
    return libyuv::I420Mirror(s.y, s.strideY, s.u, s.strideUv, s.v, s.strideUv, d.y, d.strideY, d.u, d.strideUv, d.v,
                              d.strideUv, static_cast<int>(width), static_cast<int>(height));
}
