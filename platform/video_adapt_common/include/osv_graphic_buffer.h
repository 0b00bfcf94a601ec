/*
 * The reference-counted picture buffer in which frames travel through the
 * video link graph, and the base of whoever takes a buffer back once its
 * last reference is dropped. A buffer holds its release target weakly: a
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

class NUVI_API OsvGraphicBuffer {
public:
    using Target = OsvReleaseBase<OsvGraphicBuffer>;

    /* Owns its memory: I420 (w*h*3/2 bytes) or 32-bit pixels (w*h*4). */
    OsvGraphicBuffer(u32 width, u32 height, u32 format);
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

    u32 GetWidth() const { return m_width; }
    u32 GetHeight() const { return m_height; }
    u32 GetFormat() const { return m_format; }
    size_t GetSize() const { return m_size; }
    /* Plane i (0 Y, 1 U, 2 V for I420; 0 only for packed pixels), or null. */
    u8 *GetPlaneAddr(u32 plane) const;
    u32 GetStride(u32 plane) const;

private:
    void Describe();

    const u32 m_width;
    const u32 m_height;
    const u32 m_format;
    size_t m_size = 0;
    std::unique_ptr<u8[]> m_owned;  // zeroed; empty around the caller's memory
    u8 *m_data = nullptr;
    u8 *m_planes[3] = {nullptr, nullptr, nullptr};
    u32 m_strides[3] = {0, 0, 0};
    std::atomic<int> m_refCount{0};
    std::mutex m_targetLock;
    std::weak_ptr<Target> m_target;  // guarded by m_targetLock
};

#endif /* OSV_GRAPHIC_BUFFER_H */
