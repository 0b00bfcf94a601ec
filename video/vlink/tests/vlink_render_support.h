/*
 * What the display tests share: a render callback that records a copy of
 * each header it is handed with a checksum of the pixels, and I420 frames
 * of a known colour.
 */
#ifndef VLINK_RENDER_SUPPORT_H
#define VLINK_RENDER_SUPPORT_H

#include <atomic>
#include <mutex>
#include <vector>

#include "nuvi_video_render_header.h"
#include "osv_graphic_buffer.h"

struct RenderedFrame {
    u64 window;
    NuviVideoRenderOutImgHeader header;
    u64 checksum;          // of dataLen bytes at data
    std::vector<u8> head;  // the first 12 bytes and the last 12
};

/* Recorded frames and the callback's answer. */
struct RenderRecord {
    std::mutex lock;
    std::vector<RenderedFrame> frames;  // guarded by lock
    std::atomic<int> answer{0};

    void Clear();
    std::vector<RenderedFrame> Frames();
    size_t Count();
    size_t CountFor(u64 window);
};
extern RenderRecord g_rendered;

int RecordRender(u64 window, NuviVideoRenderOutImgHeader *header);
u64 Checksum(const u8 *data, size_t size);
/* An I420 frame, the left half one colour and the right half another (Y, U, V). */
OsvGraphicBuffer *MakeFrame(u32 width, u32 height, const u8 left[3], const u8 right[3]);

#endif /* VLINK_RENDER_SUPPORT_H */
