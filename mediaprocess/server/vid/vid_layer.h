/*
 * What the server task reaches of the video channels: their configuration
 * record, their creation, configuration and release, the key-frame request
 * check and the debug command's print.
 */
#ifndef VID_LAYER_H
#define VID_LAYER_H

#include <stdbool.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* What ConfigParameter hands to the video processing channel. */
typedef struct {
    u32 stmno;
    u32 proto; /* codec: 1 H.264, 2 H.265 */
    u8 payload;
    u8 dtmfPayload;
    u32 ssrc;
    u8 isFixed;
    u32 bitrate;
    u32 lineBitrate;
    u32 jbms;     /* jitter-buffer time, ms */
    u32 sample;   /* clock rate */
    u32 extendId; /* header-extension id */
    u8 arq;
    u8 nack;
    u32 antiloss;   /* recovery mode: 3 SEC3, 5 SEC6, 0 and 2 neither */
    u32 streamType; /* media type of the stream number */
} VidCfgParam;

u32 VidInitProcChannel(u32 strmNo);
u32 VidConfigureParam(const VidCfgParam *param);
u32 VidDeInitProcChannel(u32 strmNo);
/* True when a key frame may be requested now. */
bool VidShouldReqIFrame(u32 strmNo);

/* The debug command's print, written into out. */
u32 VidShowTestInfo(u32 argc, char **argv, char *out, u32 size);

NUVI_EXTERN_C_END

#endif /* VID_LAYER_H */
