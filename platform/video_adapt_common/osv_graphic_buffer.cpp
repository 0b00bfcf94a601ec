/*
 * The graphic buffer of osv_graphic_buffer.h: counting, the hand-back to
 * the release target and the plane layout.
 */
#include "osv_graphic_buffer.h"

#include <cstdint>
#include <new>

namespace {

// Both sides round up: a 5x3 picture has 3 * 2 = 6 bytes in each chroma plane.
size_t ChromaBytes(u32 width, u32 rows)
{
    return static_cast<size_t>((width + 1) / 2) * ((rows + 1) / 2);
}

}  // namespace

OsvGraphicBuffer::OsvGraphicBuffer(u32 w, u32 h, u32 format)
    : width(w), height(h), m_format(format), m_allocHeight(h)
{
    Allocate(h);
}

// Spare rows lie between the luma and the chroma planes. With 1920x1080 and allocHeight 1088, U
// starts at 1920 * 1088 = 2088960. A value below h is raised to h.
OsvGraphicBuffer::OsvGraphicBuffer(u32 w, u32 h, u32 allocHeight, u32 format)
    : width(w), height(h), m_format(format), m_allocHeight(allocHeight < h ? h : allocHeight)
{
    Allocate(m_allocHeight);
}

OsvGraphicBuffer::OsvGraphicBuffer(u32 w, u32 h, u32 format, bool, bool) : OsvGraphicBuffer(w, h, format) {}

OsvGraphicBuffer::OsvGraphicBuffer(u8 *data, size_t size, u32 w, u32 h, u32 format)
    : OsvGraphicBuffer(data, size, w, h, 0, format)
{
}

// Wraps memory of the caller: m_owned stays empty, so the destructor does not free it, and it must
// outlive the buffer. A stride of 0 means rows without padding.
OsvGraphicBuffer::OsvGraphicBuffer(u8 *data, size_t size, u32 w, u32 h, u32 stride, u32 format)
    : width(w), height(h), m_format(format), m_allocHeight(h), m_size(size), m_capacity(size),
      m_givenStride(stride), m_data(data)
{
    Describe();
}

OsvGraphicBuffer::~OsvGraphicBuffer() = default;

void OsvGraphicBuffer::Allocate(u32 rows)
{
    const size_t pixels = static_cast<size_t>(width) * rows;
    switch (m_format) {
    case OSV_BUFFER_FORMAT_I420: m_size = pixels + 2 * ChromaBytes(width, rows); break;
    case OSV_BUFFER_FORMAT_ARGB: m_size = pixels * 4; break;
    case OSV_BUFFER_FORMAT_RGB24: m_size = pixels * 3; break;
    default: return;  // no layout known: no planes
    }
    if (m_size != 0) {
        // The trailing parentheses zero the memory. When the allocation fails m_data is null,
        // Layout refuses, and the buffer gets no planes instead of throwing.
        m_owned.reset(new (std::nothrow) u8[m_size]());
        m_data = m_owned.get();
        if (m_data == nullptr) {
            m_size = 0;
        }
    }
    m_capacity = m_size;
    Describe();
}

// Writes only to the arrays passed in, so a caller can try a layout and keep the old one if it is
// refused. The size is held against m_capacity, the real memory, and not against m_size, which
// SetImageInfo may have lowered. rows counts the luma rows in memory, h the visible ones.
bool OsvGraphicBuffer::Layout(u32 w, u32 h, u32 rows, u32 stride, size_t size, u8 *planes[3], u32 strides[3]) const
{
    if (m_data == nullptr || w == 0 || h == 0 || size > m_capacity) {
        return false;
    }
    if (m_format == OSV_BUFFER_FORMAT_ARGB || m_format == OSV_BUFFER_FORMAT_RGB24) {
        // Held in 64 bits so that pitch * h can't wrap. RGB24 with 5 pixels a row needs 15 bytes;
        // a stride of 16 and 3 rows asks for 48.
        const u64 row = static_cast<u64>(w) * (m_format == OSV_BUFFER_FORMAT_ARGB ? 4 : 3);
        const u64 pitch = stride == 0 ? row : stride;
        if (pitch < row || pitch > UINT32_MAX || size < pitch * h) {
            return false;
        }
        planes[0] = m_data;
        planes[1] = planes[2] = nullptr;
        strides[0] = static_cast<u32>(pitch);
        strides[1] = strides[2] = 0;
        return true;
    }
    if (m_format != OSV_BUFFER_FORMAT_I420) {
        return false;
    }
    const u32 pitch = stride == 0 ? w : stride;
    if (pitch < w || rows < h) {
        return false;
    }
    // Half the pitch rounded up, written without adding 1 to the pitch, which would wrap at the
    // largest u32. A pitch of 5 gives 3.
    const u32 chromaPitch = pitch / 2 + (pitch & 1u);
    const size_t luma = static_cast<size_t>(pitch) * rows;
    const size_t chroma = static_cast<size_t>(chromaPitch) * ((rows + 1) / 2);
    // For a pitch of 1920 and 1088 rows: 2088960 + 2 * 522240 = 3133440 bytes.
    if (size < luma + 2 * chroma) {
        return false;  // too small for the picture it claims: no planes
    }
    planes[0] = m_data;
    planes[1] = m_data + luma;
    planes[2] = m_data + luma + chroma;
    strides[0] = pitch;
    strides[1] = strides[2] = chromaPitch;
    return true;
}

void OsvGraphicBuffer::Describe()
{
    u8 *planes[3];
    u32 strides[3];
    if (Layout(width, height, m_allocHeight, m_givenStride, m_size, planes, strides)) {
        for (u32 i = 0; i < 3; ++i) {
            m_planes[i] = planes[i];
            m_strides[i] = strides[i];
        }
    }
}

// Describes another picture in the same memory. The format stays that of the buffer, and spare
// rows from the constructor are dropped, since the new height serves as the row count too. Members
// change only after Layout has accepted everything.
i32 OsvGraphicBuffer::SetImageInfo(const OsvImageInfo *info)
{
    u8 *planes[3];
    u32 strides[3];
    if (info == nullptr || !Layout(info->width, info->height, info->height, info->stride, info->size, planes, strides)) {
        return -1;
    }
    width = info->width;
    height = info->height;
    m_allocHeight = info->height;
    m_size = info->size;
    m_givenStride = info->stride;
    for (u32 i = 0; i < 3; ++i) {
        m_planes[i] = planes[i];
        m_strides[i] = strides[i];
    }
    return 0;
}

// Moves the planes within the buffer's own memory, for instance to swap U and V; the strides stay
// as they are.
i32 OsvGraphicBuffer::SetImageAddr(u8 *const planes[3])
{
    if (planes == nullptr || m_format != OSV_BUFFER_FORMAT_I420 || !IsValid()) {
        return -1;
    }
    // Compared as integers, because ordering pointers into unrelated memory has no defined result.
    const uintptr_t begin = reinterpret_cast<uintptr_t>(m_data);
    const uintptr_t end = begin + m_capacity;
    for (u32 i = 0; i < 3; ++i) {
        const u32 rows = i == 0 ? height : (height + 1) / 2;
        const uintptr_t at = reinterpret_cast<uintptr_t>(planes[i]);
        // The length is compared with the room left after the plane's start. Adding it to the
        // address instead could wrap for a bad pointer.
        if (planes[i] == nullptr || at < begin || at > end ||
            static_cast<u64>(m_strides[i]) * rows > static_cast<u64>(end - at)) {
            return -1;
        }
    }
    // Stored in a second loop, so that a bad third plane does not leave the first two moved.
    for (u32 i = 0; i < 3; ++i) {
        m_planes[i] = planes[i];
    }
    return 0;
}

void OsvGraphicBuffer::IncreaseRef()
{
    // Relaxed is enough to count up: whoever takes a reference already has access to the buffer.
    m_refCount.fetch_add(1, std::memory_order_relaxed);
}

void OsvGraphicBuffer::DecreaseRef()
{
    // The target is read before the last reference goes: once the count is 0
    // the buffer may be deleted by whoever sees it available.
    std::shared_ptr<Target> target;
    int count = m_refCount.load(std::memory_order_acquire);
    for (;;) {
        if (count <= 0) {
            return;  // an extra release: nothing to give back
        }
        if (count == 1) {
            std::lock_guard<std::mutex> hold(m_targetLock);
            target = m_target.lock();
        }
        // On failure count is reloaded with the present value and the loop decides again. If it
        // was 1 and another thread added a reference, the next turn sees 2 and only lowers it to
        // 1.
        if (m_refCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
            break;
        }
    }
    // count still holds the value before the decrement. It is tested again because a target
    // fetched in an earlier turn may be left over. The lock is no longer held here, so the target
    // may call SetReleaseTarget, and the local pointer keeps the target alive during the call.
    if (count == 1 && target != nullptr) {
        target->ReleaseBufferDeal(this);
    }
}

int OsvGraphicBuffer::GetRefCount() const
{
    return m_refCount.load(std::memory_order_acquire);
}

bool OsvGraphicBuffer::IsAvailable() const
{
    return GetRefCount() == 0;
}

void OsvGraphicBuffer::SetReleaseTarget(const std::shared_ptr<Target> &target)
{
    std::lock_guard<std::mutex> hold(m_targetLock);
    // Held weakly: the buffer does not keep its target alive, and once the target is gone the last
    // release calls nothing.
    m_target = target;
}

u8 *OsvGraphicBuffer::GetPlaneAddr(u32 plane) const
{
    return plane < 3 ? m_planes[plane] : nullptr;
}

u32 OsvGraphicBuffer::GetStride(u32 plane) const
{
    return plane < 3 ? m_strides[plane] : 0;
}

i32 OsvGraphicBuffer::GetImageInfo(OsvImageInfo *info) const
{
    if (info == nullptr || !IsValid()) {
        return -1;
    }
    info->width = width;
    info->height = height;
    // The stride in use, not the one given, so a buffer made with stride 0 reports its real row
    // length.
    info->stride = m_strides[0];
    info->allocHeight = m_allocHeight;
    info->size = static_cast<u32>(m_size);
    info->format = m_format;
    return 0;
}

i32 OsvGraphicBuffer::GetImageAddr(u8 *planes[3]) const
{
    if (planes == nullptr || !IsValid() || m_format != OSV_BUFFER_FORMAT_I420) {
        return -1;
    }
    for (u32 i = 0; i < 3; ++i) {
        planes[i] = m_planes[i];
    }
    return 0;
}
