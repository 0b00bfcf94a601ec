/*
 * The media side's calls up into the session and the mirror, through the
 * record they registered (pc_media_face.h). Each logs a missing entry and
 * gives the error result the record names.
 */
#ifndef PC_MEDIA_HOST_H
#define PC_MEDIA_HOST_H

#include "nuvi_base.h"
#include "pc_media_face.h"

NUVI_EXTERN_C_BEGIN

bool PcHostIsSupportDovi(void);
u32 PcHostSetMoveState(u32 state);
void PcHostGetRemoteDevCap(PontivarRemoteDeviceCapabilitys *out);
/* 0 when edit ran with the device record's lock held, 1 when nobody registered. */
u32 PcHostEditRemoteDevCap(ProjectionMediaDevCapEdit edit, void *arg);
u32 PcHostGetRemoteSerialNumber(char *buffer, u32 size);
u32 PcHostDoviOpenDevice(u32 device, u32 width, u32 height);
u32 PcHostDoviCloseDevice(u32 device);
void PcHostInitMirrorBlock(void);
void PcHostMirrorRequest(u32 code);

NUVI_EXTERN_C_END

#endif /* PC_MEDIA_HOST_H */
