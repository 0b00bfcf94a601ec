/*
 * The reference-counted picture buffer in which frames travel through the
 * video link graph and between it and the codec plug-ins, and the base of
 * whoever takes a buffer back once its last reference is dropped. A buffer holds its release target weakly: a
 * node that names itself the target of its own buffers can still be freed,
 * and a release whose target is gone is dropped.
 */
#ifndef OSV_GRAPHIC_BUFFER_H
#define OSV_GRAPHIC_BUFFER_H

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

#include "nuvi_base.h"

/* Takes back a buffer whose last reference went. */
template <typename T>
class OsvReleaseBase {
public:
    virtual void ReleaseBufferDeal(T *buffer) = 0;

protected:
    OsvReleaseBase() = default;
    OsvReleaseBase(const OsvReleaseBase &) = default;
    OsvReleaseBase &operator=(const OsvReleaseBase &) = default;
    ~OsvReleaseBase() = default;
};

/* Pixel formats of the buffers (NuviVideoVlinkFormat codes). */
#define OSV_BUFFER_FORMAT_I420 0u
#define OSV_BUFFER_FORMAT_ARGB 12u  /* 32-bit pixels, bytes B, G, R, A (X11's ZPixmap) */
#define OSV_BUFFER_FORMAT_RGB24 15u /* 24-bit pixels, bytes B, G, R */
#define NUVI_VIDEO_VLINK_FORMAT_I420 OSV_BUFFER_FORMAT_I420

/* GetImageInfo's record: the first two values are width and height. */
typedef struct {
    u32 width;
    u32 height;
    u32 stride;      /* luma; chroma is half of it, rounded up */
    u32 allocHeight; /* rows the planes are laid out for */
    u32 size;        /* bytes of the planes */
    u32 format;      /* the buffer's format code; not changed by SetImageInfo */
} OsvImageInfo;

class NUVI_API OsvGraphicBuffer {
public:
    using Target = OsvReleaseBase<OsvGraphicBuffer>;

    /* Owns its memory, zeroed: I420 (w*h*3/2 bytes) or 32-bit pixels (w*h*4). */
    OsvGraphicBuffer(u32 width, u32 height, u32 format);
    /* The encoder's form: I420 planes laid out for allocHeight rows (at least height). */
    OsvGraphicBuffer(u32 width, u32 height, u32 allocHeight, u32 format);
    /* The decoder's form: as (width, height, format); the flags are not used here. */
    OsvGraphicBuffer(u32 width, u32 height, u32 format, bool flag1, bool flag2);
    /* Around memory the caller keeps alive, described as width x height. */
    OsvGraphicBuffer(u8 *data, size_t size, u32 width, u32 height, u32 format);
    /* The same with the rows stride bytes apart (packed formats), or the luma
     * rows stride bytes apart and chroma half of it (I420). */
    OsvGraphicBuffer(u8 *data, size_t size, u32 width, u32 height, u32 stride, u32 format);
    ~OsvGraphicBuffer();
    OsvGraphicBuffer(const OsvGraphicBuffer &) = delete;
    OsvGraphicBuffer &operator=(const OsvGraphicBuffer &) = delete;

    void IncreaseRef();
    /* The count never goes below 0; reaching 0 hands the buffer to its
     * release target, if it still lives. */
    void DecreaseRef();
    int GetRefCount() const;
    /* True while nobody holds a reference. */
    bool IsAvailable() const;
    void SetReleaseTarget(const std::shared_ptr<Target> &target);

    /* Re-describes the picture: width, height, luma stride and byte size of
     * info (its allocHeight is ignored; the planes follow each other).
     * 0, or -1 when the memory is too small or a stride too short; the buffer
     * is then left as it was. */
    i32 SetImageInfo(const OsvImageInfo *info);
    /* Points the three I420 planes at memory inside the buffer's own; 0, or
     * -1 for a non-I420 buffer or a plane that does not fit. */
    i32 SetImageAddr(u8 *const planes[3]);
    void SetSrcImgNo(u32 imgNo) { m_srcImgNo.store(imgNo, std::memory_order_relaxed); }
    u32 GetSrcImgNo() const { return m_srcImgNo.load(std::memory_order_relaxed); }
    /* The data handle: the start of the buffer's memory. */
    void *GetBufHandle() const { return m_data; }

    u32 GetWidth() const { return width; }
    u32 GetHeight() const { return height; }
    u32 GetFormat() const { return m_format; }
    size_t GetSize() const { return m_size; }
    /* False when the buffer has no planes (size 0, memory too small, allocation failed). */
    bool IsValid() const { return m_planes[0] != nullptr; }
    /* Plane i (0 Y, 1 U, 2 V for I420; 0 only for packed pixels), or null. */
    u8 *GetPlaneAddr(u32 plane) const;
    u32 GetStride(u32 plane) const;
    /* 0, or -1 for a null record or a buffer without planes. */
    i32 GetImageInfo(OsvImageInfo *info) const;
    /* Y, U, V of an I420 buffer: 0, or -1 for a null array or no planes. */
    i32 GetImageAddr(u8 *planes[3]) const;
    void SetFrameType(u32 type) { m_frameType.store(type, std::memory_order_relaxed); }
    u32 GetFrameType() const { return m_frameType.load(std::memory_order_relaxed); }

    /* Set at construction; changed only by SetImageInfo, before the buffer is shared. */
    u32 width;
    u32 height;

private:
    void Allocate(u32 allocHeight);
    void Describe();
    bool Layout(u32 w, u32 h, u32 rows, u32 stride, size_t size, u8 *planes[3], u32 strides[3]) const;

    const u32 m_format;
    u32 m_allocHeight;
    size_t m_size = 0;
    size_t m_capacity = 0;  // bytes of memory at m_data
    u32 m_givenStride = 0;  // 0: the natural one
    std::unique_ptr<u8[]> m_owned;  // zeroed; empty around the caller's memory
    u8 *m_data = nullptr;
    u8 *m_planes[3] = {nullptr, nullptr, nullptr};
    u32 m_strides[3] = {0, 0, 0};
    std::atomic<int> m_refCount{0};
    std::atomic<u32> m_frameType{0};
    std::atomic<u32> m_srcImgNo{0};
    std::mutex m_targetLock;
    std::weak_ptr<Target> m_target;  // guarded by m_targetLock
};

/* Conversions over libyuv: 0, or -1 on null or invalid buffers, formats or
 * sizes that do not fit. */
/* Scales src to dst's size (I420, box filter). */
NUVI_API i32 I420Scale(const OsvGraphicBuffer *src, OsvGraphicBuffer *dst);
/* 32-bit pixels (format 12) or I420 into an I420 buffer of the same size. */
NUVI_API i32 ConvertToI420(const OsvGraphicBuffer *src, OsvGraphicBuffer *dst);
/* I420 into 32-bit pixels, turned by rotation degrees (0, 90, 180, 270):
 * argb is width x height, or height x width for 90 and 270. */
NUVI_API i32 ConvertToARGB(const OsvGraphicBuffer *frame, OsvGraphicBuffer *argb, u32 rotation);
/* 32-bit pixels into 24-bit ones (format 15) of the same size. */
NUVI_API i32 ARGBToRGB24(const OsvGraphicBuffer *argb, OsvGraphicBuffer *rgb);
/* 24-bit pixels (format 15) into an I420 buffer of the same size. */
NUVI_API i32 RGBToYUV420(const OsvGraphicBuffer *rgb, OsvGraphicBuffer *frame);
/* An I420 frame into width x height 24-bit pixels at buffer (width * 3 bytes
 * a row), scaled when the sizes differ. */
NUVI_API i32 ChangeI420ToRGB(const OsvGraphicBuffer *frame, u8 *buffer, u32 width, u32 height);
/* Scales 32-bit pixels into the column band [xOffset, xOffset + dstWidth) of
 * a picture dstStride pixels wide and dstHeight rows high (box filter). */
NUVI_API i32 ARGBScale(const u8 *src, u32 srcWidth, u32 srcHeight, u32 srcStride, u8 *dst, u32 dstWidth,
                       u32 dstHeight, u32 dstStride, u32 xOffset);

/* Pictures read into I420 memory of width * height * 3 / 2 bytes that the
 * call allocates with malloc and the caller frees with free. */
/* An uncompressed 24- or 32-bit BMP file; its size is returned. */
NUVI_API i32 Transbmp2Yuv(const char *path, u32 &width, u32 &height, u8 *&data);
/* A raw I420 file of exactly width x height. */
NUVI_API i32 TransDat2Yuv(const char *path, u8 *&data, u32 width, u32 height);
/* 24-bit pixels (bytes B, G, R, rows width * 3 bytes apart); bottomUp names
 * rows stored last row first, as BMP files do. */
NUVI_API i32 Trans2Yuv(const u8 *rgb, u32 width, u32 height, bool bottomUp, u8 *&data);

/* Camera frames into one packed I420 picture: Y at 0 (stride width), U at
 * width * height and V at width * height * 5 / 4 (strides width / 2). Sides
 * are 1 to 8192. The source must hold what its format needs for the size
 * (MJPEG: a stream of that size), the destination CameraI420Bytes of the
 * output size. libyuv's result (0 success), or -1 for what fails a check. */
enum OsvCameraFormat : u32 {
    OSV_CAMERA_I420,
    OSV_CAMERA_YUY2,
    OSV_CAMERA_NV12,
    OSV_CAMERA_NV21,
    OSV_CAMERA_NV12_ROTATE, /* turned by rotation: height x width for 90 and 270 */
    OSV_CAMERA_RGB24,
    OSV_CAMERA_ABGR,
    OSV_CAMERA_MJPEG,
};
NUVI_API size_t CameraI420Bytes(u32 width, u32 height);
NUVI_API i32 CameraToI420(u32 format, const u8 *src, size_t srcSize, u32 width, u32 height, u32 rotation, u8 *dst,
                          size_t dstSize);
/* A packed I420 picture turned by rotation degrees (0, 90, 180, 270; others
 * are 0), or mirrored left to right. */
NUVI_API i32 CameraI420Rotate(const u8 *src, size_t srcSize, u32 width, u32 height, u32 rotation, u8 *dst,
                              size_t dstSize);
NUVI_API i32 CameraI420Mirror(const u8 *src, size_t srcSize, u32 width, u32 height, u8 *dst, size_t dstSize);

#endif /* OSV_GRAPHIC_BUFFER_H */
