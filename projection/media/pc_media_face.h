/*
 * The media side as the rest of the library sees it: everything that code
 * outside media/ calls, and the record through which the session and the
 * mirror hand the media side the calls it makes up into them.
 */
#ifndef PC_MEDIA_FACE_H
#define PC_MEDIA_FACE_H

#include "nuvi_base.h"
#include "pc_media.h"
#include "pontivar_types.h"

NUVI_EXTERN_C_BEGIN

/* ---- what the media side calls above it ---- */

typedef void (*ProjectionMediaDevCapEdit)(PontivarRemoteDeviceCapabilitys *cap, void *arg);

/* The session's and the mirror's functions the media side calls, registered
 * once when the library is loaded. An entry that is missing is logged at
 * each call, which then gives its error result. */
typedef struct {
    bool (*isSupportDovi)(void);                                              /* false */
    u32 (*setMoveState)(u32 state);                                           /* 1 */
    void (*getRemoteDevCap)(PontivarRemoteDeviceCapabilitys *out);            /* record zeroed */
    void (*editRemoteDevCap)(ProjectionMediaDevCapEdit edit, void *arg);      /* nothing edited */
    u32 (*getRemoteSerialNumber)(char *buffer, u32 size);                     /* 0, buffer emptied */
    u32 (*doviOpenDevice)(u32 device, u32 width, u32 height);                 /* 1 */
    u32 (*doviCloseDevice)(u32 device);                                       /* 1 */
    void (*initMirrorBlock)(void);                                            /* no mirror block */
    void (*mirrorRequest)(u32 code);                                          /* request dropped */
} ProjectionMediaHost;

/* Keeps host (a record that lives as long as the library; null forgets it). */
void ProjectionClientSetMediaHost(const ProjectionMediaHost *host);

NUVI_EXTERN_C_END

#endif /* PC_MEDIA_FACE_H */
