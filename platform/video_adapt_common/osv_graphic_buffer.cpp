// The graphic buffer: one allocation holding the three I420 planes.
#include "osv_graphic_buffer.h"

#include <cstdlib>
#include <cstring>

#include <libyuv/scale.h>

OsvGraphicBuffer::OsvGraphicBuffer(u32 w, u32 h, u32 allocHeight, u32 format) : width(w), height(h), format_(format)
{
    Allocate(allocHeight < h ? h : allocHeight);
}

OsvGraphicBuffer::OsvGraphicBuffer(u32 w, u32 h, u32 format, bool, bool) : width(w), height(h), format_(format)
{
    Allocate(h);
}

OsvGraphicBuffer::~OsvGraphicBuffer() { std::free(data_); }

void OsvGraphicBuffer::Allocate(u32 allocHeight)
{
    /* Planar 4:2:0 only, even sizes, at most 8192 x 8192. */
    if (format_ != NUVI_VIDEO_VLINK_FORMAT_I420 || width == 0 || allocHeight == 0 || (width & 1u) != 0 ||
        (allocHeight & 1u) != 0 || width > 8192 || allocHeight > 8192) {
        return;
    }
    allocHeight_ = allocHeight;
    size_ = width * allocHeight * 3u / 2u;
    data_ = static_cast<u8 *>(std::calloc(size_, 1));
    if (data_ == nullptr) {
        size_ = 0;
    }
}

void OsvGraphicBuffer::AddRef() { refs_.fetch_add(1); }

void OsvGraphicBuffer::Release()
{
    if (refs_.fetch_sub(1) == 1) {
        delete this;
    }
}

i32 OsvGraphicBuffer::GetImageInfo(OsvImageInfo *info) const
{
    if (info == nullptr || data_ == nullptr) {
        return -1;
    }
    info->width = width;
    info->height = height;
    info->stride = width;
    info->allocHeight = allocHeight_;
    info->size = size_;
    return 0;
}

i32 OsvGraphicBuffer::GetImageAddr(u8 *planes[3]) const
{
    if (planes == nullptr || data_ == nullptr) {
        return -1;
    }
    const u32 luma = width * allocHeight_;
    planes[0] = data_;
    planes[1] = data_ + luma;
    planes[2] = data_ + luma + luma / 4u;
    return 0;
}

i32 I420Scale(const OsvGraphicBuffer *src, OsvGraphicBuffer *dst)
{
    u8 *s[3];
    u8 *d[3];
    if (src == nullptr || dst == nullptr || src->GetImageAddr(s) != 0 || dst->GetImageAddr(d) != 0) {
        return -1;
    }
    const int sw = static_cast<int>(src->width);
    const int dw = static_cast<int>(dst->width);
    return libyuv::I420Scale(s[0], sw, s[1], sw / 2, s[2], sw / 2, sw, static_cast<int>(src->height), d[0], dw, d[1],
                             dw / 2, d[2], dw / 2, dw, static_cast<int>(dst->height), libyuv::kFilterBox) == 0
               ? 0
               : -1;
}
