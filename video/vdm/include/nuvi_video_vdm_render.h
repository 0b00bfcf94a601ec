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

/* Output image header offsets (48 bytes, native byte order). */
#define VDM_RENDER_HEADER_SIZE 48u
#define VDM_RENDER_HEADER_OFF_SIZE 0u
#define VDM_RENDER_HEADER_OFF_WIDTH 4u
#define VDM_RENDER_HEADER_OFF_HEIGHT 8u
#define VDM_RENDER_HEADER_OFF_STRIDE0 12u
#define VDM_RENDER_HEADER_OFF_STRIDE1 16u
#define VDM_RENDER_HEADER_OFF_LAYOUT 20u
#define VDM_RENDER_HEADER_OFF_LENGTH 32u
#define VDM_RENDER_HEADER_OFF_DATA 40u
/* Pixel layouts: planar I420 as delivered (Y rows stride 0 apart, then U and
 * V rows stride 1 apart, the planes after each other), packed 24-bit pixels
 * (bytes B, G, R, width * 3 a row). */
#define VDM_RENDER_LAYOUT_I420 4u
#define VDM_RENDER_LAYOUT_RGB24 0u

extern "C" {

/* Draws one picture into window (an X window id); 0 when it was put, non-zero
 * (with a log) for a bad header, a window that is gone or an X failure.
 * Safe from several threads at once, for one window or several. */
NUVI_API int VdmRenderDrawPicture(u64 window, const void *header);

}  // extern "C"

#endif /* NUVI_VIDEO_VDM_RENDER_H */
