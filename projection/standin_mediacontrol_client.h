/* Stand-in for the media-control client until it is built: every request fails. */
#ifndef STANDIN_MEDIACONTROL_CLIENT_H
#define STANDIN_MEDIACONTROL_CLIENT_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Leaves record (four u32: kind, max width, height, frame rate) as it was; 0. */
NUVI_API u32 NuvzOrizaGetVideoSoftHardCodecInfo(u32 hardware, u32 *record);

NUVI_EXTERN_C_END

#endif /* STANDIN_MEDIACONTROL_CLIENT_H */
