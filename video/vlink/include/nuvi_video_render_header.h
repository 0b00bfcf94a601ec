/*
 * The output image header the render adapter hands the engine's render
 * callback with every picture: what the picture is and where its pixels
 * are. The adapter owns header and pixels; both are valid only during the
 * callback. Plain C, so a drawer in C or C++ reads the same layout.
 */
#ifndef NUVI_VIDEO_RENDER_HEADER_H
#define NUVI_VIDEO_RENDER_HEADER_H

#include <stddef.h>

#include "nuvi_base.h"

/* Pixel layouts of the header. */
#define NUVI_VIDEO_RENDER_LAYOUT_RGB24 0u /* packed, bytes B, G, R, rows width * 3 bytes apart */
#define NUVI_VIDEO_RENDER_LAYOUT_YUV 4u   /* the frame's I420 planes as delivered */
#define NUVI_VIDEO_RENDER_HEADER_SIZE 48u

typedef struct {
    u32 headerSize; /* NUVI_VIDEO_RENDER_HEADER_SIZE */
    u32 width;
    u32 height;
    u32 stride0; /* line stride of plane 0, from the frame */
    u32 stride1; /* line stride of plane 1, from the frame */
    u32 layout;  /* NUVI_VIDEO_RENDER_LAYOUT_* */
    u32 word6;   /* 1 */
    u8 byte7;    /* 1 */
    u32 dataLen; /* bytes at data: the frame's size (YUV) or width * height * 3 (RGB24) */
    u8 *data;    /* YUV: the Y plane; U follows at stride0 * height, V at stride1 * ((height + 1) / 2) after U */
} NuviVideoRenderOutImgHeader;
NUVI_STATIC_ASSERT(sizeof(NuviVideoRenderOutImgHeader) == NUVI_VIDEO_RENDER_HEADER_SIZE &&
                       offsetof(NuviVideoRenderOutImgHeader, layout) == 20 &&
                       offsetof(NuviVideoRenderOutImgHeader, byte7) == 28 &&
                       offsetof(NuviVideoRenderOutImgHeader, dataLen) == 32 &&
                       offsetof(NuviVideoRenderOutImgHeader, data) == 40,
                   "the output image header is 48 bytes, its data pointer at 40");

/* The engine's render callback: the native window and one picture; 0 when
 * it was drawn. It runs on a node pool worker under the locks of the
 * window's render, so it must not stop, change or delete that render. */
typedef int (*NuviVideoRenderCallback)(u64 window, NuviVideoRenderOutImgHeader *header);

#endif /* NUVI_VIDEO_RENDER_HEADER_H */
