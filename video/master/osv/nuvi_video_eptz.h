/*
 * Electronic pan-tilt-zoom of an input: its cut-out rectangle in the
 * 3840 x 2160 camera picture, set and read through the video link, the
 * input/output control's move and speed commands, and the boundary state
 * derived from the cut-out.
 */
#ifndef NUVI_VIDEO_EPTZ_H
#define NUVI_VIDEO_EPTZ_H

#include "nuvi_base.h"
#include "nuvi_video_vlink_api.h"

#define OSV_EPTZ_WIDTH 3840u
#define OSV_EPTZ_HEIGHT 2160u

/* A cut-out as the input/output control hands it: left, top, right, bottom;
 * the link's rectangle carries the same in its four position members, then
 * the zoom state (0 at the zoom-in limit, 1 at the zoom-out limit). */
typedef struct {
    u32 left;
    u32 top;
    u32 right;
    u32 bottom;
} OsvEptzRect;

typedef struct OsvEptzBoundaryState {
    u32 isLeft;
    u32 isTop;
    u32 isRight;
    u32 isBottom;
    u32 isZoomMax;
    u32 isZoomMin;
} OsvEptzBoundaryState;

extern "C" {
NUVI_API u32 OSV_SetEptzRect(u32 viPort, const OsvEptzRect *rect, u32 force);
NUVI_API u32 OSV_GetEptzRect(u32 viPort, tagNuviVideoRect *rect);
NUVI_API u32 OSV_GetCurrentLocation(u32 viPort, OsvEptzRect *rect);
NUVI_API u32 OSV_GetEptzBoundaryState(u32 viPort, OsvEptzBoundaryState *state);
/* The state of a cut-out for a terminal model: 0, or 1 for an invalid
 * cut-out (state untouched). */
NUVI_API u32 OsvEptzBoundaryOf(u32 viPort, const tagNuviVideoRect *rect, const char *model,
                               OsvEptzBoundaryState *state);
NUVI_API u32 OSV_SetEptzMove(u32 viPort, u32 move);
NUVI_API u32 OSV_SetEptzMoveSpeed(u32 viPort, u32 speed);
NUVI_API void OSV_SetEptzIsOpened(u32 flag);
NUVI_API u32 OsvCheckEptzIsOpened(void);
}

#endif /* NUVI_VIDEO_EPTZ_H */
