/*
 * The recording render callback and the coloured frames of vlink_render_support.h.
 */
#include "vlink_render_support.h"

#include <cstring>

// Keeps one process-wide record that the render callback appends to and the tests read back, and
// paints two-colour I420 frames for them to send. The record's lock guards the frame list, while
// the answer is atomic, so a test can change it between frames.
RenderRecord g_rendered;

void RenderRecord::Clear()
{
    std::lock_guard<std::mutex> hold(lock);
    frames.clear();
    answer.store(0);
}

// Returns a copy made under the lock, so a later callback can't disturb what the caller is
// reading.
std::vector<RenderedFrame> RenderRecord::Frames()
{
    std::lock_guard<std::mutex> hold(lock);
    return frames;
}

size_t RenderRecord::Count()
{
    std::lock_guard<std::mutex> hold(lock);
    return frames.size();
}

size_t RenderRecord::CountFor(u64 window)
{
    std::lock_guard<std::mutex> hold(lock);
    size_t n = 0;
    for (const RenderedFrame &f : frames) {
        n += f.window == window ? 1 : 0;
    }
    return n;
}

// Each byte is mixed in before the multiply, so the order of bytes matters as well as their
// values. Size 0 returns the starting value.
u64 Checksum(const u8 *data, size_t size)
{
    u64 sum = 1469598103934665603ull;
    for (size_t i = 0; i < size; i++) {
        sum = (sum ^ data[i]) * 1099511628211ull;
    }
    return sum;
}

int RecordRender(u64 window, NuviVideoRenderOutImgHeader *header)
{
    RenderedFrame f{};
    f.window = window;
    // Copies the data pointer, not the pixels, so the checksum and the end bytes must be taken
    // during the call.
    f.header = *header;
    // Below 12 bytes the checksum stays 0 and head stays empty; from 12 to 23 the two ranges
    // overlap.
    if (header->data != nullptr && header->dataLen >= 12) {
        f.checksum = Checksum(header->data, header->dataLen);
        f.head.assign(header->data, header->data + 12);
        f.head.insert(f.head.end(), header->data + header->dataLen - 12, header->data + header->dataLen);
    }
    std::lock_guard<std::mutex> hold(g_rendered.lock);
    g_rendered.frames.push_back(f);
    return g_rendered.answer.load();
}

// The caller owns the returned frame.
OsvGraphicBuffer *MakeFrame(u32 width, u32 height, const u8 left[3], const u8 right[3])
{
    auto *frame = new OsvGraphicBuffer(width, height, OSV_BUFFER_FORMAT_I420);
    for (u32 plane = 0; plane < 3; plane++) {
        // Chroma sizes round up: a width of 5 gives 3 samples.
        const u32 w = plane == 0 ? width : (width + 1) / 2;
        const u32 h = plane == 0 ? height : (height + 1) / 2;
        u8 *row = frame->GetPlaneAddr(plane);
        for (u32 y = 0; y < h; y++, row += frame->GetStride(plane)) {
            // With an odd width the right half gets the extra sample: 3 splits into 1 and 2.
            std::memset(row, left[plane], w / 2);
            std::memset(row + w / 2, right[plane], w - w / 2);
        }
    }
    return frame;
}
