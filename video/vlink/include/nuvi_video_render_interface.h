/*
 * The render interface: how the preview node shows frames in a window. One
 * render manager per window, made from a software output-channel record
 * that names the window and the engine's render callback; each frame is
 * described in an output image header (nuvi_video_render_header.h) and
 * handed to that callback, which draws it. Also the position calculator
 * that places a picture of one size in a window of another.
 */
#ifndef NUVI_VIDEO_RENDER_INTERFACE_H
#define NUVI_VIDEO_RENDER_INTERFACE_H

#include <memory>

#include "nuvi_base.h"
#include "nuvi_video_render_header.h"
#include "osv_graphic_buffer.h"

#define NUVI_VIDEO_RENDER_WATERMARK_LEN 256u
#define NUVI_VIDEO_RENDER_ERR 0xFFFFFFFFu

typedef u32 JvqvRenderMode;
/* The render mode the preview node asks for. */
#define JVQV_RENDER_MODE_PREVIEW 40u
/* The kind of render parameters the preview node passes. */
#define JVQV_RENDER_KIND_PREVIEW 1u

enum JvqvAspectRatioMode : u32 {
    JVQV_ASPECT_NONE = 0,  // fill the window
    JVQV_ASPECT_AUTO = 1,  // fill when the shapes are near, else fit
    JVQV_ASPECT_CROP = 2,
    JVQV_ASPECT_ORIGINAL = 3,
    JVQV_ASPECT_FIT = 4,
    JVQV_ASPECT_CROP2 = 5,
};

struct JvqvRenderParams {
    u32 kind;
    u32 reserved[4];
    u8 watermarkEnable;
    char watermark[NUVI_VIDEO_RENDER_WATERMARK_LEN];  // zero-terminated
    u32 colorSpace;
    NuviVideoRenderCallback renderCallback;  // empty: the render cannot draw
};

struct tagOS_S_SOFT_VO_CHN_PARAM {
    JvqvRenderMode renderMode;
    u64 window;  // the native window handle
    JvqvRenderParams renderParams;
};

/* Picture and window sizes, in that order. */
struct RenderSize {
    u32 picWidth;
    u32 picHeight;
    u32 winWidth;
    u32 winHeight;
};
NUVI_STATIC_ASSERT(sizeof(RenderSize) == 16, "RenderSize is four words");

/* Where the picture lands in the window, in window pixels. */
struct RenderRect {
    float left;
    float top;
    float right;
    float bottom;
    i32 width;  // right - left, truncated toward zero
    i32 height;
};
NUVI_STATIC_ASSERT(sizeof(RenderRect) == 24, "RenderRect is six words");

class DevRenderManager;
class IDevRenderStreamProxy;

extern "C" {
/* 0 and the manager in *out; 0xFFFFFFFF when it could not be made. */
NUVI_API u32 NuviVideoRenderCreate(tagOS_S_SOFT_VO_CHN_PARAM *param, DevRenderManager **out);
/* The render's result; a null manager gives 0. */
NUVI_API u32 NuviVideoRenderFrame(DevRenderManager *manager, OsvGraphicBuffer *frame);
NUVI_API u32 NuviVideoRenderStop(DevRenderManager *manager);
/* Stops and frees the manager; 0. */
NUVI_API u32 NuviVideoRenderDelete(DevRenderManager *manager);
NUVI_API u32 NuviVideoRenderSetParams(DevRenderManager *manager, JvqvRenderParams &params);

/* Fill rect for the mode; each returns 0. */
NUVI_API int RenderGetRenderPos(RenderSize size, RenderRect &rect, JvqvAspectRatioMode mode);
NUVI_API int RenderGetPosNone(RenderSize size, RenderRect &rect);
NUVI_API int RenderGetPosOrg(RenderSize size, RenderRect &rect);
NUVI_API int RenderGetPosAdapt(RenderSize size, RenderRect &rect);
NUVI_API int RenderGetPosCrop(RenderSize size, RenderRect &rect);
}

/* The render proxy of this platform, whatever the mode. */
NUVI_API std::unique_ptr<IDevRenderStreamProxy> CreateRenderProxy(JvqvRenderMode mode);

#endif /* NUVI_VIDEO_RENDER_INTERFACE_H */
