/*
 * The graphic buffer of osv_graphic_buffer.h: counting, the hand-back to
 * the release target, the plane layout, and I420 scaling over libyuv.
 */
#include "osv_graphic_buffer.h"

#include <new>

#include <libyuv/scale.h>

namespace {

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

OsvGraphicBuffer::OsvGraphicBuffer(u32 w, u32 h, u32 allocHeight, u32 format)
    : width(w), height(h), m_format(format), m_allocHeight(allocHeight < h ? h : allocHeight)
{
    Allocate(m_allocHeight);
}

OsvGraphicBuffer::OsvGraphicBuffer(u32 w, u32 h, u32 format, bool, bool) : OsvGraphicBuffer(w, h, format) {}

OsvGraphicBuffer::OsvGraphicBuffer(u8 *data, size_t size, u32 w, u32 h, u32 format)
    : width(w), height(h), m_format(format), m_allocHeight(h), m_size(size), m_data(data)
{
    Describe();
}

OsvGraphicBuffer::~OsvGraphicBuffer() = default;

void OsvGraphicBuffer::Allocate(u32 rows)
{
    if (m_format != OSV_BUFFER_FORMAT_I420 && m_format != OSV_BUFFER_FORMAT_ARGB) {
        return;  // no layout known: no planes
    }
    size_t pixels = static_cast<size_t>(width) * rows;
    m_size = m_format == OSV_BUFFER_FORMAT_ARGB ? pixels * 4 : pixels + 2 * ChromaBytes(width, rows);
    if (m_size != 0) {
        m_owned.reset(new (std::nothrow) u8[m_size]());
        m_data = m_owned.get();
        if (m_data == nullptr) {
            m_size = 0;
        }
    }
    Describe();
}

void OsvGraphicBuffer::Describe()
{
    if (m_data == nullptr || (m_format != OSV_BUFFER_FORMAT_I420 && m_format != OSV_BUFFER_FORMAT_ARGB)) {
        return;
    }
    if (m_format == OSV_BUFFER_FORMAT_ARGB) {
        if (m_size >= static_cast<size_t>(width) * height * 4) {
            m_planes[0] = m_data;
            m_strides[0] = width * 4;
        }
        return;
    }
    size_t luma = static_cast<size_t>(width) * m_allocHeight;
    size_t chroma = ChromaBytes(width, m_allocHeight);
    if (m_size < luma + 2 * chroma) {
        return;  // too small for the picture it claims: no planes
    }
    m_planes[0] = m_data;
    m_planes[1] = m_data + luma;
    m_planes[2] = m_data + luma + chroma;
    m_strides[0] = width;
    m_strides[1] = (width + 1) / 2;
    m_strides[2] = (width + 1) / 2;
}
void OsvGraphicBuffer::IncreaseRef()
{
    m_refCount.fetch_add(1, std::memory_order_relaxed);
}

void OsvGraphicBuffer::DecreaseRef()
{
    int count = m_refCount.load(std::memory_order_relaxed);
    do {
        if (count <= 0) {
            return;  // an extra release: nothing to give back
        }
    } while (!m_refCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel));
    if (count != 1) {
        return;
    }
    std::shared_ptr<Target> target;
    {
        std::lock_guard<std::mutex> hold(m_targetLock);
        target = m_target.lock();
    }
    if (target != nullptr) {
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
    info->stride = m_strides[0];
    info->allocHeight = m_allocHeight;
    info->size = static_cast<u32>(m_size);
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

i32 I420Scale(const OsvGraphicBuffer *src, OsvGraphicBuffer *dst)
{
    u8 *s[3];
    u8 *d[3];
    if (src == nullptr || dst == nullptr || src->GetImageAddr(s) != 0 || dst->GetImageAddr(d) != 0) {
        return -1;
    }
    return libyuv::I420Scale(s[0], static_cast<int>(src->GetStride(0)), s[1], static_cast<int>(src->GetStride(1)), s[2],
                             static_cast<int>(src->GetStride(2)), static_cast<int>(src->width),
                             static_cast<int>(src->height), d[0], static_cast<int>(dst->GetStride(0)), d[1],
                             static_cast<int>(dst->GetStride(1)), d[2], static_cast<int>(dst->GetStride(2)),
                             static_cast<int>(dst->width), static_cast<int>(dst->height), libyuv::kFilterBox) == 0
               ? 0
               : -1;
}
