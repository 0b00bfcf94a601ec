/*
 * Picture conversions of osv_graphic_buffer.h: thin calls into libyuv with
 * the buffers' formats, sizes and strides checked first, and the readers of
 * BMP and raw I420 picture files.
 */
#include "osv_graphic_buffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/rotate_argb.h>
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

namespace {

// ARGBScale, Trans2Yuv and ChangeI420ToRGB hold their callers to this bound too. A row of 4-byte
// pixels then takes at most 65536 bytes, well inside the int strides that libyuv takes.
constexpr u32 kMaxSide = 16384;  // larger pictures from files are refused
constexpr size_t kMaxFile = 1u << 30;

// A null buffer gives false here, so the public functions can test their arguments with this one
// call. S, P, W, H and SameSize dereference without a check and must come after it.
bool Is(const OsvGraphicBuffer *b, u32 format)
{
    return b != nullptr && b->IsValid() && b->GetFormat() == format;
}

bool SameSize(const OsvGraphicBuffer *a, const OsvGraphicBuffer *b)
{
    return a->width == b->width && a->height == b->height;
}

int S(const OsvGraphicBuffer *b, u32 plane)
{
    return static_cast<int>(b->GetStride(plane));
}

u8 *P(const OsvGraphicBuffer *b, u32 plane)
{
    return b->GetPlaneAddr(plane);
}

int W(const OsvGraphicBuffer *b) { return static_cast<int>(b->width); }
int H(const OsvGraphicBuffer *b) { return static_cast<int>(b->height); }

// Folds whatever non-zero code libyuv gives into the -1 that the callers of this file see.
i32 Result(int libyuvResult) { return libyuvResult == 0 ? 0 : -1; }

// Chroma sides round up, so an odd last column or row still gets a sample: 5x3 needs 15 + 2 * 3 *
// 2 = 27 bytes. The widening to size_t comes before each product.
size_t I420Bytes(u32 w, u32 h)
{
    return static_cast<size_t>(w) * h + 2 * static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
}

/* Contiguous I420 planes over malloc'd memory (the file readers' output). */
struct I420Planes {
    u8 *y, *u, *v;
    int sy, suv;
};

// Must round as I420Bytes does, since the callers allocate by that. For 5x3, U starts at 15 and V
// at 21, and V's 6 bytes end exactly at 27.
I420Planes PlanesOf(u8 *data, u32 w, u32 h)
{
    const int suv = static_cast<int>((w + 1) / 2);
    u8 *u = data + static_cast<size_t>(w) * h;
    return { data, u, u + static_cast<size_t>(suv) * ((h + 1) / 2), static_cast<int>(w), suv };
}

/* The whole of a regular file no larger than kMaxFile, or false. */
bool ReadFile(const char *path, std::vector<u8> &bytes)
{
    if (path == nullptr) {
        return false;
    }
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st;
    // The cast to u64 turns a negative size into a huge one, which the limit then refuses. Pipes
    // and devices fail the regular file test.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<u64>(st.st_size) <= kMaxFile;
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        // One read may return less than was asked, so the rest is asked for again. A return of 0
        // before the end (the file shrank) or an error makes the result false. An empty file skips
        // the loop and succeeds with no bytes; both callers refuse it by size.
        while (ok && got < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            ok = n > 0;
            got += ok ? static_cast<size_t>(n) : 0;
        }
    }
    close(fd);
    return ok;
}

// The top byte is widened to u32 first, because shifting a value of 128 or more by 24 would
// overflow an int. Bytes 54, 0, 0, 0 read as 54.
u32 Le32(const u8 *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24); }
u16 Le16(const u8 *p) { return static_cast<u16>(p[0] | (p[1] << 8)); }

}  // namespace

// The sizes may differ freely, so there is no SameSize test here. The box filter averages the
// source pixels that fall on one output pixel when shrinking.
i32 I420Scale(const OsvGraphicBuffer *src, OsvGraphicBuffer *dst)
{
    if (!Is(src, OSV_BUFFER_FORMAT_I420) || !Is(dst, OSV_BUFFER_FORMAT_I420)) {
        return -1;
    }
    return Result(libyuv::I420Scale(P(src, 0), S(src, 0), P(src, 1), S(src, 1), P(src, 2), S(src, 2), W(src), H(src),
                                    P(dst, 0), S(dst, 0), P(dst, 1), S(dst, 1), P(dst, 2), S(dst, 2), W(dst), H(dst),
                                    libyuv::kFilterBox));
}

i32 ConvertToI420(const OsvGraphicBuffer *src, OsvGraphicBuffer *dst)
{
    // The null test on src stands apart because SameSize reads src before its format is looked at;
    // Is covers a null dst.
    if (src == nullptr || !Is(dst, OSV_BUFFER_FORMAT_I420) || !SameSize(src, dst)) {
        return -1;
    }
    if (Is(src, OSV_BUFFER_FORMAT_ARGB)) {
        return Result(libyuv::ARGBToI420(P(src, 0), S(src, 0), P(dst, 0), S(dst, 0), P(dst, 1), S(dst, 1), P(dst, 2),
                                         S(dst, 2), W(src), H(src)));
    }
    if (Is(src, OSV_BUFFER_FORMAT_I420)) {
        return Result(libyuv::I420Copy(P(src, 0), S(src, 0), P(src, 1), S(src, 1), P(src, 2), S(src, 2), P(dst, 0),
                                       S(dst, 0), P(dst, 1), S(dst, 1), P(dst, 2), S(dst, 2), W(src), H(src)));
    }
    return -1;
}

// The rotation is in degrees. The target must already have the turned shape: a 640x360 frame at 90
// or 270 needs a 360x640 buffer, at 0 or 180 a 640x360 one. Other angles give -1.
i32 ConvertToARGB(const OsvGraphicBuffer *frame, OsvGraphicBuffer *argb, u32 rotation)
{
    if (!Is(frame, OSV_BUFFER_FORMAT_I420) || !Is(argb, OSV_BUFFER_FORMAT_ARGB)) {
        return -1;
    }
    const bool turned = rotation == 90 || rotation == 270;
    if ((rotation != 0 && rotation != 180 && !turned) || argb->width != (turned ? frame->height : frame->width) ||
        argb->height != (turned ? frame->width : frame->height)) {
        return -1;
    }
    if (rotation == 0) {
        return Result(libyuv::I420ToARGB(P(frame, 0), S(frame, 0), P(frame, 1), S(frame, 1), P(frame, 2), S(frame, 2),
                                         P(argb, 0), S(argb, 0), W(frame), H(frame)));
    }
    // A turned picture is made in two steps: first converted upright into a tightly packed
    // temporary of the frame's own shape, then rotated into the target. For 640x360 the temporary
    // takes 2560 * 360 = 921600 bytes, and when it can't be had the result is -1, not an
    // exception.
    const int pitch = W(frame) * 4;
    std::unique_ptr<u8[]> upright(new (std::nothrow) u8[static_cast<size_t>(pitch) * frame->height]);
    if (upright == nullptr || libyuv::I420ToARGB(P(frame, 0), S(frame, 0), P(frame, 1), S(frame, 1), P(frame, 2),
                                                 S(frame, 2), upright.get(), pitch, W(frame), H(frame)) != 0) {
        return -1;
    }
    // The cast holds because libyuv's RotationMode values are the degrees themselves, and the
    // angle was limited to 90, 180 or 270 by this point.
    return Result(libyuv::ARGBRotate(upright.get(), pitch, P(argb, 0), S(argb, 0), W(frame), H(frame),
                                     static_cast<libyuv::RotationMode>(rotation)));
}

i32 ARGBToRGB24(const OsvGraphicBuffer *argb, OsvGraphicBuffer *rgb)
{
    if (!Is(argb, OSV_BUFFER_FORMAT_ARGB) || !Is(rgb, OSV_BUFFER_FORMAT_RGB24) || !SameSize(argb, rgb)) {
        return -1;
    }
    return Result(libyuv::ARGBToRGB24(P(argb, 0), S(argb, 0), P(rgb, 0), S(rgb, 0), W(argb), H(argb)));
}

i32 RGBToYUV420(const OsvGraphicBuffer *rgb, OsvGraphicBuffer *frame)
{
    if (!Is(rgb, OSV_BUFFER_FORMAT_RGB24) || !Is(frame, OSV_BUFFER_FORMAT_I420) || !SameSize(rgb, frame)) {
        return -1;
    }
    return Result(libyuv::RGB24ToI420(P(rgb, 0), S(rgb, 0), P(frame, 0), S(frame, 0), P(frame, 1), S(frame, 1),
                                      P(frame, 2), S(frame, 2), W(rgb), H(rgb)));
}

// The buffer comes without a length, so the caller must provide width * 3 * height bytes. Rows are
// written with no padding between them: 5 pixels take 15 bytes, not 16.
i32 ChangeI420ToRGB(const OsvGraphicBuffer *frame, u8 *buffer, u32 width, u32 height)
{
    if (!Is(frame, OSV_BUFFER_FORMAT_I420) || buffer == nullptr || width == 0 || height == 0 || width > kMaxSide ||
        height > kMaxSide) {
        return -1;
    }
    const int pitch = static_cast<int>(width) * 3;
    if (frame->width == width && frame->height == height) {
        return Result(libyuv::I420ToRGB24(P(frame, 0), S(frame, 0), P(frame, 1), S(frame, 1), P(frame, 2), S(frame, 2),
                                          buffer, pitch, W(frame), H(frame)));
    }
    // Scaling is done in I420, before the colour conversion, as that has half the bytes of RGB24
    // to filter. The temporary is freed on return.
    OsvGraphicBuffer scaled(width, height, OSV_BUFFER_FORMAT_I420);
    if (I420Scale(frame, &scaled) != 0) {
        return -1;
    }
    return Result(libyuv::I420ToRGB24(P(&scaled, 0), S(&scaled, 0), P(&scaled, 1), S(&scaled, 1), P(&scaled, 2),
                                      S(&scaled, 2), buffer, pitch, W(&scaled), H(&scaled)));
}

// The units differ: srcStride is in bytes, while dstStride and xOffset are in pixels. With
// dstStride 1920, xOffset 240 and dstWidth 1440, each row is written from byte 960 on, and rows
// lie 7680 bytes apart.
i32 ARGBScale(const u8 *src, u32 srcWidth, u32 srcHeight, u32 srcStride, u8 *dst, u32 dstWidth, u32 dstHeight,
              u32 dstStride, u32 xOffset)
{
    // Sums and products are taken in 64 bits so that a huge argument can't wrap round and pass.
    // The offset plus the width must fit in one destination row, otherwise pixels would spill into
    // the next; this also bounds dstWidth, which has no test of its own.
    if (src == nullptr || dst == nullptr || srcWidth == 0 || srcHeight == 0 || dstWidth == 0 || dstHeight == 0 ||
        static_cast<u64>(srcStride) < static_cast<u64>(srcWidth) * 4 || srcStride > INT32_MAX ||
        static_cast<u64>(xOffset) + dstWidth > dstStride || static_cast<u64>(dstStride) * 4 > INT32_MAX ||
        srcWidth > kMaxSide || srcHeight > kMaxSide || dstHeight > kMaxSide) {
        return -1;
    }
    return Result(libyuv::ARGBScale(src, static_cast<int>(srcStride), static_cast<int>(srcWidth),
                                    static_cast<int>(srcHeight), dst + static_cast<size_t>(xOffset) * 4,
                                    static_cast<int>(dstStride * 4), static_cast<int>(dstWidth),
                                    static_cast<int>(dstHeight), libyuv::kFilterBox));
}

// On success data is a malloc'd picture that the caller must release with free; on failure data is
// left as it was. The input rows are taken as width * 3 bytes with no padding.
i32 Trans2Yuv(const u8 *rgb, u32 width, u32 height, bool bottomUp, u8 *&data)
{
    if (rgb == nullptr || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        return -1;
    }
    u8 *out = static_cast<u8 *>(std::malloc(I420Bytes(width, height)));
    if (out == nullptr) {
        return -1;
    }
    const I420Planes p = PlanesOf(out, width, height);
    const int rows = static_cast<int>(height);
    // A negative height makes libyuv read the source from its last row upwards, so a bottom-up
    // picture comes out upright without a separate flip.
    if (libyuv::RGB24ToI420(rgb, static_cast<int>(width) * 3, p.y, p.sy, p.u, p.suv, p.v, p.suv,
                            static_cast<int>(width), bottomUp ? -rows : rows) != 0) {
        std::free(out);
        return -1;
    }
    data = out;
    return 0;
}

i32 TransDat2Yuv(const char *path, u8 *&data, u32 width, u32 height)
{
    std::vector<u8> bytes;
    // The length must match exactly, as a raw file has no header to tell its size. A 4x2 picture
    // must be 8 + 2 * 2 * 1 = 12 bytes long.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || !ReadFile(path, bytes) ||
        bytes.size() != I420Bytes(width, height)) {
        return -1;
    }
    // The vector's memory can't be handed over, so the bytes are copied into a malloc'd block that
    // the caller can free, as with the other readers.
    u8 *out = static_cast<u8 *>(std::malloc(bytes.size()));
    if (out == nullptr) {
        return -1;
    }
    std::memcpy(out, bytes.data(), bytes.size());
    data = out;
    return 0;
}

// The three outputs are written together at the very end, so a refused file leaves them untouched.
// The caller frees data.
i32 Transbmp2Yuv(const char *path, u32 &width, u32 &height, u8 *&data)
{
    std::vector<u8> f;
    // 54 bytes are the 14-byte file header and the 40-byte info header, so the fixed offsets read
    // below, up to byte 33, are inside the file.
    if (!ReadFile(path, f) || f.size() < 54 || f[0] != 'B' || f[1] != 'M') {
        return -1;
    }
    const u32 offset = Le32(&f[10]);
    const u32 dibSize = Le32(&f[14]);
    const i32 w = static_cast<i32>(Le32(&f[18]));
    const i32 h = static_cast<i32>(Le32(&f[22]));
    const u16 planes = Le16(&f[26]);
    const u16 bits = Le16(&f[28]);
    const u32 compression = Le32(&f[30]);
    // The sign is dropped in unsigned arithmetic because negating the lowest i32 would overflow.
    // That value becomes 2147483648 rows and is refused by kMaxSide.
    const u32 rows = h < 0 ? 0u - static_cast<u32>(h) : static_cast<u32>(h);
    if (dibSize < 40 || planes != 1 || (bits != 24 && bits != 32) || compression != 0 || w <= 0 ||
        static_cast<u32>(w) > kMaxSide || rows == 0 || rows > kMaxSide) {
        return -1;
    }
    // BMP rows are padded to a multiple of 4 bytes. For 5 pixels of 24 bits: (120 + 31) / 32 * 4 =
    // 16 bytes, for 15 bytes of pixels.
    const u64 pitch = (static_cast<u64>(w) * bits + 31) / 32 * 4;
    // The order matters: once offset is known not to exceed the file size, the subtraction can't
    // wrap. The first test keeps the pixels from starting inside the headers.
    if (offset < 14ull + dibSize || offset > f.size() || pitch * rows > f.size() - offset) {
        return -1;
    }
    const u32 cols = static_cast<u32>(w);
    u8 *out = static_cast<u8 *>(std::malloc(I420Bytes(cols, rows)));
    if (out == nullptr) {
        return -1;
    }
    const I420Planes p = PlanesOf(out, cols, rows);
    // Rows are stored last row first unless the height is negative.
    const int signedRows = h < 0 ? static_cast<int>(rows) : -static_cast<int>(rows);
    const u8 *pixels = f.data() + offset;
    // BMP stores blue first, which is also the memory order of libyuv's RGB24 and ARGB, so neither
    // depth needs its channels swapped.
    const int r = bits == 24 ? libyuv::RGB24ToI420(pixels, static_cast<int>(pitch), p.y, p.sy, p.u, p.suv, p.v, p.suv,
                                                   static_cast<int>(cols), signedRows)
                             : libyuv::ARGBToI420(pixels, static_cast<int>(pitch), p.y, p.sy, p.u, p.suv, p.v, p.suv,
                                                  static_cast<int>(cols), signedRows);
    if (r != 0) {
        std::free(out);
        return -1;
    }
    width = cols;
    height = rows;
    data = out;
    return 0;
}
