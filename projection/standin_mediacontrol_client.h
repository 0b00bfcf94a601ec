/* Stand-in for the media-control client until it is built: every request fails. */
#ifndef STANDIN_MEDIACONTROL_CLIENT_H
#define STANDIN_MEDIACONTROL_CLIENT_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Leaves record (four u32: kind, max width, height, frame rate) as it was; 0. */
NUVI_API u32 NuvzOrizaGetVideoSoftHardCodecInfo(u32 hardware, u32 *record);

/* Transmission parameters of a stream (1664 bytes); the first word is the
 * local RTP port the stream's transport is bound to. */
typedef struct {
    u32 localRtpPort;
    u8 reserved[1660];
} NuvzOrizaTransmissionParam;
NUVI_STATIC_ASSERT(sizeof(NuvzOrizaTransmissionParam) == 1664, "transmission parameters are 1664 bytes");

#define PC_MEDIACONTROL_NOT_AVAILABLE 1u

/* No media-control server: streams cannot be made; each returns 1. */
NUVI_API u32 NuvzOrizaCreateStream(u32 type, u32 *id);
NUVI_API u32 NuvzOrizaFreeStream(u32 id);
NUVI_API u32 NuvzOrizaStreamSetParam(u32 id, u32 mediaType, const char *json);
NUVI_API u32 NuvzOrizaGetTransmissionParam(u32 id, NuvzOrizaTransmissionParam *param);

/* Writes a stream's JSON parameters of mediaType into text; 1 here. */
NUVI_API u32 NuvzOrizaStreamGetParam(u32 id, u32 mediaType, char *text, u32 size);

/* Asks a stream's RTP channel for a bit rate; 1 here. */
NUVI_API u32 NuvzOrizaRequestFlowControl(u32 id, u32 bitrate);

/* Key messages (1024 bytes) towards the HID link. There is no HID link:
 * the block is kept for NuvzOrizaStandinTakeKeyMsg and 1 returned. */
NUVI_API u32 NuvzOrizaMsgDispatch(const void *block, u32 length);
/* Device lists and records of the media-control server: none here, 1. */
NUVI_API u32 NuvzOrizaGetDevicesInfo(u32 kind, char *buffer, u32 size);
NUVI_API u32 NuvzOrizaGetDeviceInfoById(u32 deviceId, char *buffer, u32 size);
/* For tests: waits at most timeoutMs for the first kept key message whose
 * id (first i16) is msgId, copies its 1024 bytes into out and drops it and
 * everything kept before it; 0, or 1 when none came. */
NUVI_API u32 NuvzOrizaStandinTakeKeyMsg(i32 msgId, u32 timeoutMs, void *out);
/* For tests: forgets every kept key message. */
NUVI_API void NuvzOrizaStandinClearKeyMsgs(void);

NUVI_EXTERN_C_END

#endif /* STANDIN_MEDIACONTROL_CLIENT_H */
