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
#define OSV_BUFFER_FORMAT_ARGB 12u
#define NUVI_VIDEO_VLINK_FORMAT_I420 OSV_BUFFER_FORMAT_I420

/* GetImageInfo's record: the first two values are width and height. */
typedef struct {
    u32 width;
    u32 height;
    u32 stride;      /* luma; chroma is half of it, rounded up */
    u32 allocHeight; /* rows the planes are laid out for */
    u32 size;        /* bytes of the planes */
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

    const u32 width;
    const u32 height;

private:
    void Allocate(u32 allocHeight);
    void Describe();

    const u32 m_format;
    u32 m_allocHeight;
    size_t m_size = 0;
    std::unique_ptr<u8[]> m_owned;  // zeroed; empty around the caller's memory
    u8 *m_data = nullptr;
    u8 *m_planes[3] = {nullptr, nullptr, nullptr};
    u32 m_strides[3] = {0, 0, 0};
    std::atomic<int> m_refCount{0};
    std::atomic<u32> m_frameType{0};
    std::mutex m_targetLock;
    std::weak_ptr<Target> m_target;  // guarded by m_targetLock
};

/* Scales src to dst's size (I420, box filter); 0, or -1 on null or invalid buffers. */
NUVI_API i32 I420Scale(const OsvGraphicBuffer *src, OsvGraphicBuffer *dst);

#endif /* OSV_GRAPHIC_BUFFER_H */
