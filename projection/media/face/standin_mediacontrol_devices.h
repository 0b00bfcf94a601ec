/*
 * Stand-in for the media-control server's screen devices while no video
 * engine reports the monitors to them in the program: the X server's
 * monitors and their cursor-shape capture.
 */
#ifndef STANDIN_MEDIACONTROL_DEVICES_H
#define STANDIN_MEDIACONTROL_DEVICES_H

#include "nuvi_base.h"
#include "pontivar_types.h"

NUVI_EXTERN_C_BEGIN

#define PC_MEDIA_NOT_AVAILABLE 1u

/* Cursor-shape capture of a local screen: no screen source reports it here, 0. */
NUVI_API u8 ProjectionClientMonitorCursorShapeSupport(u32 screenType);

/* The X server's active monitors (XRandR, default display), for the screen
 * list while the media-control server has no screen source that lists
 * them: one record per monitor, at most capacity, the rest zeroed; link
 * state 1, screen type 0 for the primary monitor (the first when none is
 * marked) and 1 for the others, choice 2. Reports the monitor count to the
 * configuration. PC_MEDIA_NOT_AVAILABLE without a display or RandR 1.5. */
NUVI_API u32 StandinXrandrScreenInfo(PontivarScreenCaptureInfo *list, u32 capacity);

NUVI_EXTERN_C_END

#endif /* STANDIN_MEDIACONTROL_DEVICES_H */
