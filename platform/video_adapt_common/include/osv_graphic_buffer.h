/*
 * OsvGraphicBuffer: one reference-counted planar 4:2:0 picture (luma stride
 * equal to the width, chroma strides half of it). The codec plug-ins and the
 * video link pass pictures between each other in it.
 */
#ifndef OSV_GRAPHIC_BUFFER_H
#define OSV_GRAPHIC_BUFFER_H

#include <atomic>

#include "nuvi_base.h"

/* NuviVideoVlinkFormat: 0 is planar 4:2:0 (I420). */
#define NUVI_VIDEO_VLINK_FORMAT_I420 0u

/* GetImageInfo's record: the first two values are width and height. */
typedef struct {
    u32 width;
    u32 height;
    u32 stride;     /* luma; chroma is half */
    u32 allocHeight;
    u32 size;       /* bytes of the three planes */
} OsvImageInfo;

class NUVI_API OsvGraphicBuffer {
public:
    /* The encoder's form: the planes are laid out for allocHeight rows. */
    OsvGraphicBuffer(u32 width, u32 height, u32 allocHeight, u32 format);
    /* The decoder's form: allocation height = height. */
    OsvGraphicBuffer(u32 width, u32 height, u32 format, bool flag1, bool flag2);
    OsvGraphicBuffer(const OsvGraphicBuffer &) = delete;
    OsvGraphicBuffer &operator=(const OsvGraphicBuffer &) = delete;

    /* A new buffer holds one reference; the last Release deletes it. */
    void AddRef();
    void Release();

    /* False when the planes could not be allocated (or the size is 0 or odd). */
    bool IsValid() const { return data_ != nullptr; }
    u32 GetWidth() const { return width; }
    u32 GetHeight() const { return height; }
    u32 GetFormat() const { return format_; }
    void SetFrameType(u32 type) { frameType_.store(type); }
    u32 GetFrameType() const { return frameType_.load(); }
    /* 0, or -1 for a null record or an invalid buffer. */
    i32 GetImageInfo(OsvImageInfo *info) const;
    /* Y, U, V: 0, or -1 for a null array or an invalid buffer. */
    i32 GetImageAddr(u8 *planes[3]) const;

    const u32 width;
    const u32 height;

private:
    ~OsvGraphicBuffer();
    void Allocate(u32 allocHeight);

    const u32 format_;
    u32 allocHeight_ = 0;
    u32 size_ = 0;
    u8 *data_ = nullptr;
    std::atomic<u32> frameType_{ 0 };
    std::atomic<int> refs_{ 1 };
};

/* Scales src to dst's size (I420, box filter); 0, or -1 on null or invalid buffers. */
NUVI_API i32 I420Scale(const OsvGraphicBuffer *src, OsvGraphicBuffer *dst);

#endif /* OSV_GRAPHIC_BUFFER_H */
