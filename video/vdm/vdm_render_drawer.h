// The drawer's steps that its tests reach: the checked reading of the output
// image header, the automatic placement and the count of windows it keeps.
#ifndef VDM_RENDER_DRAWER_H
#define VDM_RENDER_DRAWER_H

#include <cstddef>

#include "nuvi_video_vdm_render.h"

namespace VideoVdm {

// Sides above this are refused as a bad header.
constexpr u32 kRenderMaxSide = 8192;

struct RenderPicture {
    u32 width = 0;
    u32 height = 0;
    u32 stride0 = 0;
    u32 stride1 = 0;
    u32 layout = 0;
    u32 length = 0;
    const u8 *data = nullptr;
};

// Reads the 48-byte header at header and checks every field against the
// data length; false with a short reason for the log.
bool ReadRenderHeader(const void *header, RenderPicture &out, const char **why);

struct RenderPlacement {
    u32 left = 0;
    u32 top = 0;
    u32 width = 0;
    u32 height = 0;
    bool operator==(const RenderPlacement &o) const
    {
        return left == o.left && top == o.top && width == o.width && height == o.height;
    }
};

// Where a picture lands in a window in the automatic mode: the whole window
// when picture width * 100 / height and window width * 100 / height differ by
// at most 5, else fitted and centred (float arithmetic, truncated).
RenderPlacement RenderPlaceAuto(u32 picWidth, u32 picHeight, u32 winWidth, u32 winHeight);

// Windows that hold drawing resources now (gone ones do not).
size_t RenderWindowCount();

}  // namespace VideoVdm

#endif  // VDM_RENDER_DRAWER_H
