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

/* ---- configuration the media side acts on ---- */

/* PontivarKeySetPolicyCfg: the policy into the configuration; the share's
 * sound capture stops when it is switched off, and starts while sending
 * when it is switched on. */
NUVI_API u32 PontivarKeySetPolicyCfg(const PontivarPolicy *policy);
/* Cursor-shape capture of the main screen (0 or 1). */
NUVI_API u32 ProjectionClientCfgGetIsSupportMouseShape(void);
/* The encoder's largest picture and frame rate into the configuration;
 * kept while valid unless force. */
NUVI_API void UpdateVideoEncCap(bool force);
NUVI_API u32 UpdateDisplayScreen(void);

/* ---- the endpoint ---- */

/* Sends the encode parameters (PC_ENC_TYPE_REALTIME or PC_ENC_TYPE_POLICY)
 * as 20007; a failed send is logged. */
NUVI_API void ProjectionClientSendEncParamsToTerminal(u32 kind);
NUVI_API void NotifyTerminalScreenChange(void);
NUVI_API void NotifyTerminalRealTimeEncodeParam(void);
/* 1 when the encoder reaches 3840x2160, also kept in the control-connection record. */
NUVI_API u32 GetIsSupport4K(void);

/* ---- RTP ---- */

/* Holds a local RTP port with a stream of its own until ReleaseRtpPort; 0 or 1. */
NUVI_API u32 OccupationRtpPort(void);
NUVI_API u32 ReleaseRtpPort(void);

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
