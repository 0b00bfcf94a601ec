/*
 * Media-control client: requests to the RTP channel of a stream. The
 * parameter and feature setters send JSON text through the stream's
 * set-parameter request (media type 0x3000000), the flow-control requests
 * send JSON commands through the stream's control request; the line, log
 * threshold, parameter read and dispatch calls have request ids of their own.
 */
#ifndef MEDIA_CLIENT_TRANS_H
#define MEDIA_CLIENT_TRANS_H

#include <stddef.h>

#include "media_client.h"

/* Media type of the RTP channel inside a stream. */
#define NUVZ_MEDIA_TYPE_RTP_CHANNEL 0x3000000u

#define NUVZ_TRANS_ADDRESS_LEN 40u       /* address text fields, NUL included when shorter */
#define NUVZ_TRANS_PARAM_SIZE 1664u
#define NUVZ_FLOW_CONTROL_MAX_COUNT 32u  /* records of one multi-stream flow-control request */

/* Transmission parameters of a stream's RTP channel. The bytes not named
 * here belong to the server and travel unchanged in the parameter read. */
typedef struct {
    u32 userContextId;                          /* "userContextId" */
    u32 maxChannelBandwidth;                    /* "maxChannelBandwidth" */
    u8 payload;                                 /* "payload" */
    u8 reserved0[11];
    u32 recvMode;                               /* "recvMode" */
    u8 reserved1[4];
    char localAddress[NUVZ_TRANS_ADDRESS_LEN];  /* "localRtp"/"localRtcp" "addressStr" */
    u16 localRtpPort;                           /* "localRtp" "port" */
    u16 localRtcpPort;                          /* "localRtcp" "port" */
    u8 isAutoRemoteAddress;                     /* "isAutoRemoteAddress"; non-zero is true */
    u8 reserved2[7];
    char remoteAddress[NUVZ_TRANS_ADDRESS_LEN]; /* "remoteRtp"/"remoteRtcp" "addressStr" */
    u16 remoteRtpPort;                          /* "remoteRtp" "port" */
    u16 remoteRtcpPort;                         /* "remoteRtcp" "port" */
    u8 reserved3[1540];
} NuvzOrizaTransmissionParam;

NUVI_STATIC_ASSERT(sizeof(NuvzOrizaTransmissionParam) == NUVZ_TRANS_PARAM_SIZE, "transmission parameters are 1664 bytes");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaTransmissionParam, payload) == 8, "payload at 8");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaTransmissionParam, recvMode) == 20, "recvMode at 20");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaTransmissionParam, localAddress) == 28, "localAddress at 28");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaTransmissionParam, localRtpPort) == 68, "localRtpPort at 68");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaTransmissionParam, localRtcpPort) == 70, "localRtcpPort at 70");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaTransmissionParam, isAutoRemoteAddress) == 72, "isAutoRemoteAddress at 72");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaTransmissionParam, remoteAddress) == 80, "remoteAddress at 80");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaTransmissionParam, remoteRtpPort) == 120, "remoteRtpPort at 120");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaTransmissionParam, remoteRtcpPort) == 122, "remoteRtcpPort at 122");

/* Kinds of NuvzOrizaTransmissionFeatures; any other kind sends an empty text. */
typedef enum {
    NUVZ_TRANS_FEATURE_EXTEND_RTP_HEADER = 0,
    NUVZ_TRANS_FEATURE_ANTI_LOSS = 1,
    NUVZ_TRANS_FEATURE_MULTIPLEX = 2,
    NUVZ_TRANS_FEATURE_I_FRAME = 3,
    NUVZ_TRANS_FEATURE_DTMF = 4,
    NUVZ_TRANS_FEATURE_H460_KEEP_ALIVE = 5,
} NuvzOrizaTransmissionFeatureKind;

/* One feature of a stream's RTP channel: the kind, then the kind's members. */
typedef struct {
    u32 kind; /* NuvzOrizaTransmissionFeatureKind */
    u32 reserved;
    union {
        u32 extendRtpHeaderId;
        struct {
            i32 antiLossType;
            i32 antiLossDuration;
        } antiLoss;
        struct {
            u32 rtpMultiplexLen;
            u32 reserved0;
            u64 rtpMultiplexId;
            u32 rtcpTxMultiplexLen;
            u32 reserved1;
            u64 rtcpTxMultiplexId;
            u32 rtcpRxMultiplexLen;
            u32 reserved2;
            u64 rtcpRxMultiplexId;
        } multiplex;
        i32 iFrameType;
        u8 dtmfPayload;
        struct {
            u8 payloadType;
            u8 reserved0[3];
            u32 interval;
            u32 multiplexingId;
            u32 reserved1;
            char addr[NUVZ_TRANS_ADDRESS_LEN];
            u16 port;
        } h460KeepAlive;
    } u;
} NuvzOrizaTransmissionFeatures;

NUVI_STATIC_ASSERT(offsetof(NuvzOrizaTransmissionFeatures, u) == 8, "feature members start at 8");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaTransmissionFeatures, u.antiLoss.antiLossDuration) == 12, "duration at 12");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaTransmissionFeatures, u.multiplex.rtpMultiplexId) == 16, "rtp id at 16");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaTransmissionFeatures, u.multiplex.rtcpTxMultiplexLen) == 24, "tx len at 24");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaTransmissionFeatures, u.multiplex.rtcpTxMultiplexId) == 32, "tx id at 32");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaTransmissionFeatures, u.multiplex.rtcpRxMultiplexLen) == 40, "rx len at 40");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaTransmissionFeatures, u.multiplex.rtcpRxMultiplexId) == 48, "rx id at 48");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaTransmissionFeatures, u.h460KeepAlive.interval) == 12, "interval at 12");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaTransmissionFeatures, u.h460KeepAlive.multiplexingId) == 16, "id at 16");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaTransmissionFeatures, u.h460KeepAlive.addr) == 24, "addr at 24");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaTransmissionFeatures, u.h460KeepAlive.port) == 64, "port at 64");
NUVI_STATIC_ASSERT(sizeof(NuvzOrizaTransmissionFeatures) == 72, "transmission features are 72 bytes");

/* Line settings; the server gives the members their meaning. */
typedef struct {
    u32 lineValue;
    u8 lineFlag0;
    u8 lineFlag1;
    u8 reserved[2];
} NuvzOrizaTransmissionLineParam;

NUVI_STATIC_ASSERT(sizeof(NuvzOrizaTransmissionLineParam) == 8, "line record is 8 bytes");

/* One stream's bit rate in a multi-stream flow-control request. */
typedef struct {
    u32 streamId;
    u32 bitrate;
} NuvzOrizaFlowControlParam;

NUVI_STATIC_ASSERT(sizeof(NuvzOrizaFlowControlParam) == 8, "flow-control record is 8 bytes");

/* Payload lengths of the requests with their own ids. */
#define NUVZ_GET_TRANS_PARAM_REQ_LEN (4u + NUVZ_TRANS_PARAM_SIZE)
#define NUVZ_SET_LINE_PARAM_LEN 12u
#define NUVZ_SET_LOG_PRINT_TH_LEN 16u
/* Largest data of NuvzOrizaMsgDispatch: the message limit less the length word. */
#define NUVZ_MSG_DISPATCH_MAX_LEN (OS_MSG_MAX_DATA_LEN - 4u)

NUVI_EXTERN_C_BEGIN

/* Sends the record as JSON to the stream's RTP channel (queued only).
 * NUVI_MEDIA_ERR_PARAM for a missing record or stream id -1. */
NUVI_API u32 NuvzOrizaSetTransmissionParam(u32 streamId, const NuvzOrizaTransmissionParam *param);
/* The same for one feature; an unknown kind sends an empty text. */
NUVI_API u32 NuvzOrizaSetTransmissionFeatures(u32 streamId, const NuvzOrizaTransmissionFeatures *features);
/* Asks the server for the stream's record. On result 0 the record is
 * overwritten with the server's; otherwise it is left as it was. Returns the
 * server's result, -1 on a missing record or a failed request,
 * NUVI_MEDIA_ERR_PARAM for stream id -1 and NUVI_MEDIA_ERR_RESPONSE for a
 * reply too short to hold what it claims. */
NUVI_API u32 NuvzOrizaGetTransmissionParam(u32 streamId, NuvzOrizaTransmissionParam *param);
/* 0 when queued, -1 otherwise. */
NUVI_API u32 NuvzOrizaSetTransmissionLineParam(u32 id, const NuvzOrizaTransmissionLineParam *line);
/* 0 when queued, -1 otherwise. */
NUVI_API u32 NuvzOrizaSetLineLogThreshold(u32 id, u64 threshold, u32 value);
/* Asks the stream for a bit rate; failures are only logged. */
NUVI_API void NuvzOrizaRequestFlowControl(u32 streamId, u32 bitrate);
/* One request for 1 to 32 streams, addressed to the first record's stream;
 * failures are only logged. */
NUVI_API void NuvzOrizaRequestMultiFlowControl(u32 count, const NuvzOrizaFlowControlParam *list);
/* Hands length opaque bytes to the RTP channel manager (queued only). 0,
 * NUVI_MEDIA_ERR_PARAM for a length above NUVZ_MSG_DISPATCH_MAX_LEN, -1 for
 * missing data or a failed request. */
NUVI_API u32 NuvzOrizaMsgDispatch(const char *data, u32 length);
/* Sends nothing. */
NUVI_API void NuvzOrizaRequestKeyFrame(void);
/* NUVI_MEDIA_ERR_NOT_SUPPORTED; nothing is sent. */
NUVI_API u32 NuvzOrizaRequestFreeLocalAddress(void);
NUVI_API u32 NuvzOrizaGetRealTransmissionInfo(void);

NUVI_EXTERN_C_END

#endif /* MEDIA_CLIENT_TRANS_H */
