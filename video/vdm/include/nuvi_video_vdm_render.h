/*
 * The picture drawer of the preview channels: the render callback that the
 * engine's preview-channel creator puts in every channel record. The render
 * adapter of the video link calls it with a window handle and its 48-byte
 * output image header; the picture is drawn into that X window, placed as the
 * automatic aspect-ratio mode does (filled when the ratios are close, else
 * fitted between black bands), through MIT-SHM on a connection of its own.
 */
#ifndef NUVI_VIDEO_VDM_RENDER_H
#define NUVI_VIDEO_VDM_RENDER_H

#include "nuvi_base.h"
/* The render adapter's 48-byte output image header and its layouts. */
#include "nuvi_video_render_header.h"

extern "C" {

/* Draws one picture into window (an X window id); 0 when it was put, non-zero
 * (with a log) for a bad header, a window that is gone or an X failure.
 * Safe from several threads at once, for one window or several. */
NUVI_API int VdmRenderDrawPicture(u64 window, NuviVideoRenderOutImgHeader *header);

}  // extern "C"

#endif /* NUVI_VIDEO_VDM_RENDER_H */
