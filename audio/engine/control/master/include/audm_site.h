/*
 * The master's codec channels and sites, as the engine streams use them.
 */
#ifndef AUDM_SITE_H
#define AUDM_SITE_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUDM_SITE_DIRECT_SEND 0u
#define AUDM_SITE_DIRECT_RECV 1u

/* The codec parameters of a site: words 3 to 16 of a stream's open request. */
typedef struct {
    u32 codecType; /* protocol */
    u32 redPayloadType;
    u32 payloadType;
    u32 sampleFreq; /* Hz */
    u32 channels;
    u32 bitRate; /* bit/s */
    u32 fecFlag;
    u32 zovEveFlag;
    u32 aacLdSubFrameNum;
    u32 aacLdPktMode;
    u32 aacLdLatmBand;
    u32 aacLdBrMode;
    u32 aacLdWinType;
    u32 g7221CCodeMode;
} AudCodecInfo;

/* A free channel 1 to 29 of direction for portId: 0 with *channel set;
 * 0xFFFFFFFF for a null output or a direction above 1, 2 when allocation
 * fails, 6 when every slot is used (*channel then 0xFFFFFFFF). */
u32 AudCreateChannel(u32 direction, u32 portId, u32 *channel);
/* Sets the channel's send or receive codec and opens its site: 0;
 * 0xFFFFFFFD for a null record or an unknown channel, 0xFFFFFFFF when the
 * site does not open. */
u32 AudmSetSendCodec(u32 channel, const AudCodecInfo *info);
u32 AudmSetRcvCodec(u32 channel, const AudCodecInfo *info);

NUVI_EXTERN_C_END

#endif /* AUDM_SITE_H */
