/*
 * The graphic buffer of osv_graphic_buffer.h: counting, the hand-back to
 * the release target and the plane layout. Conversions come with the
 * capture path.
 */
#include "osv_graphic_buffer.h"

OsvGraphicBuffer::OsvGraphicBuffer(u32 width, u32 height, u32 format)
    : m_width(width), m_height(height), m_format(format)
{
    size_t pixels = static_cast<size_t>(width) * height;
    size_t chroma = static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2);
    m_size = format == OSV_BUFFER_FORMAT_ARGB ? pixels * 4 : pixels + 2 * chroma;
    if (m_size != 0) {
        m_owned.reset(new u8[m_size]());
        m_data = m_owned.get();
    }
    Describe();
}

OsvGraphicBuffer::OsvGraphicBuffer(u8 *data, size_t size, u32 width, u32 height, u32 format)
    : m_width(width), m_height(height), m_format(format), m_size(size), m_data(data)
{
    Describe();
}

OsvGraphicBuffer::~OsvGraphicBuffer() = default;

void OsvGraphicBuffer::Describe()
{
    if (m_data == nullptr) {
        return;
    }
    if (m_format == OSV_BUFFER_FORMAT_ARGB) {
        if (m_size >= static_cast<size_t>(m_width) * m_height * 4) {
            m_planes[0] = m_data;
            m_strides[0] = m_width * 4;
        }
        return;
    }
    size_t luma = static_cast<size_t>(m_width) * m_height;
    size_t chroma = static_cast<size_t>((m_width + 1) / 2) * ((m_height + 1) / 2);
    if (m_size < luma + 2 * chroma) {
        return;  // too small for the picture it claims: no planes
    }
    m_planes[0] = m_data;
    m_planes[1] = m_data + luma;
    m_planes[2] = m_data + luma + chroma;
    m_strides[0] = m_width;
    m_strides[1] = (m_width + 1) / 2;
    m_strides[2] = (m_width + 1) / 2;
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
