/*
 * RTP side of the projection streams: the RTP parameter JSON that binds a
 * stream to its RTP channel (addresses, bandwidth, the RTP/RTCP multiplex
 * flags that let the streams share one port pair), the stream's zir-cipher
 * crypto record built from the media keys of the control connection, and
 * the exported cast form of the RTP parameters.
 */
#ifndef PC_MEDIA_RTP_H
#define PC_MEDIA_RTP_H

#include <stddef.h>

#include "media_client_stream.h"
#include "nuvi_base.h"
#include "pc_media_face.h"
#include "pc_media.h"

NUVI_EXTERN_C_BEGIN

#define PC_MEDIA_TYPE_RTP_CHANNEL 0x3000000u
/* The port-holding stream of OccupationRtpPort and its local port range. */
#define PC_RTP_PORT_MIN 2222u
#define PC_RTP_PORT_MAX 2231u
#define PC_RTP_STREAM_TYPE 0x4020000u
#define PC_RTP_PARAM_TYPE 0x3000000u
#define PC_RTP_BANDWIDTH_MIN 2048u  /* kbit/s */
#define PC_RTP_BANDWIDTH_MAX 20480u /* kbit/s; also the received-video kinds' bandwidth */
#define PC_RTP_JITTER 900u
#define PC_RTP_MULTIPLEX_LEN 2u
#define PC_RTP_SELECT_RTP 0u
#define PC_RTP_SELECT_RTCP 1u

/* Multiplex flag fields. */
#define PC_MUX_RTCP_BIT 0x1u
#define PC_MUX_TYPE_SHIFT 1u
#define PC_MUX_TYPE_MASK 0x3u
#define PC_MUX_INDEX_SHIFT 3u
#define PC_MUX_INDEX_MASK 0x7Fu
#define PC_MUX_BIT10 0x400u
#define PC_MUX_RESV_SHIFT 13u
#define PC_MUX_RESV_MASK 0x7u

/* Crypto record, zir-cipher form. */
#define PC_CRYPTO_KIND_ZIR 3u
#define PC_CRYPTO_ALG_DEFAULT 1u
#define PC_CRYPTO_ALG_MODE1 11u /* the block's crypto mode is 1 */
#define PC_CRYPTO_FIELD_LEN 128u
#define PC_CRYPTO_KEY_LEN 32u
#define PC_CRYPTO_IV_LEN 16u
#define PC_CRYPTO_AAD_LEN 16u
#define PC_CRYPTO_KEY_NUM 2u
#define PC_CRYPTO_PT_ATE 127u   /* audio with network ATE, mirror video */
#define PC_CRYPTO_PT_AUDIO 116u /* audio without network ATE */

typedef struct {
    u32 algorithm;
    u8 key[PC_CRYPTO_FIELD_LEN];
    u32 keyLength;
    u8 payloadType;
    u8 pad[3];
} ProjectionZirCryptoKey;

/* The form that follows the cipher kind in NuvzOrizaServerCryptoParam. */
typedef struct {
    ProjectionZirCryptoKey keys[PC_CRYPTO_KEY_NUM];
    u32 keyNum;
    u8 iv[PC_CRYPTO_FIELD_LEN];
    u32 ivLength;
    u8 aad[PC_CRYPTO_FIELD_LEN];
    u32 aadLength;
} ProjectionZirCryptoForm;
NUVI_STATIC_ASSERT(sizeof(ProjectionZirCryptoKey) == 140, "zir key slot is 140 bytes");
NUVI_STATIC_ASSERT(sizeof(ProjectionZirCryptoForm) == 548, "zir-cipher form is 548 bytes");
NUVI_STATIC_ASSERT(offsetof(ProjectionZirCryptoForm, keyNum) == 280, "key count at 280");
NUVI_STATIC_ASSERT(offsetof(ProjectionZirCryptoForm, iv) == 284, "IV at 284");
NUVI_STATIC_ASSERT(offsetof(ProjectionZirCryptoForm, ivLength) == 412, "IV length at 412");
NUVI_STATIC_ASSERT(offsetof(ProjectionZirCryptoForm, aad) == 416, "aad at 416");
NUVI_STATIC_ASSERT(offsetof(ProjectionZirCryptoForm, aadLength) == 544, "aad length at 544");

/* Cast form of the RTP parameters (exported; nothing here uses it). */
#define PC_CAST_ADDR_LEN 32u
#define PC_CAST_RTP_PORT 2222u
#define PC_CAST_AF_INET 2u

typedef struct {
    char addressStr[PC_CAST_ADDR_LEN];
    u16 port;
} CastChannelRtpNetWork;

typedef struct {
    u32 userContextId;
    u32 maxLineBandwidth;
    u32 maxChannelBandwidth;
    u32 payload;
    u32 dtmfPayload;
    u32 ssrc;
    u8 fixed;
    u32 jitter;
    u32 sample;
    u32 udpPacketDelay;
    u32 networkRTT;
    u32 extendRtpHeaderId;
    u8 arq;
    u8 nack;
    u32 antiLossType;
    CastChannelRtpNetWork remoteRtp;
    CastChannelRtpNetWork remoteRtcp;
    CastChannelRtpNetWork localRtp;
    CastChannelRtpNetWork localRtcp;
    u16 multiplexLen;
    u16 rtpMultiplexId;
    u16 rtcpMultiplexId;
    u32 svcMaxSsrc;
    u32 svcMinSsrc;
    u32 cryptoType;
} CastRtpParam;

/* One side's address as GetLocaAndRemountIPInfo copies it. */
typedef struct {
    u32 family;
    char addr[128];
    u16 rtpPort;
    u16 rtcpPort;
} CastNetAddrInfo;

/* Builds the stream's RTP parameter JSON and sends it to the stream's RTP
 * channel; the media-control client's code. */
NUVI_API u32 SetMediaStreamRtpParam(u32 kind, const MediaChanParams *record);
/* The zir-cipher crypto record of a stream into *param (key material: the
 * caller wipes it); 1 without configuration or key source. */
NUVI_API u32 BuildMediaStreamCryptoParam(u32 kind, const MediaChanParams *record, NuvzOrizaServerCryptoParam *param);
/* Multiplex flag of a stream kind for RTP (0) or RTCP (1); kind 6 gives the
 * mirror-cast block's stored flag (0 without that block). */
NUVI_API u16 GetMediaStreamMultiplexFlag(u32 kind, u32 rtcp);
/* The flag a stream reports its RTCP on. */
NUVI_API u16 GetMediaStreamRtcpMultiplexFlag(u32 kind);

NUVI_API u32 CastQueryRtpPort2Client(u32 streamId, u32 *rtpPort, u32 *rtcpPort);
NUVI_API u32 CastGetRtpParam(CastRtpParam *param);
/* Printed JSON text, freed by the caller with free(); null on failure. */
NUVI_API char *CastRtpParamToJson(const CastRtpParam *param);
NUVI_API u32 GetLocaAndRemountIPInfo(CastNetAddrInfo *local, CastNetAddrInfo *remote);

NUVI_EXTERN_C_END

#ifdef __cplusplus
#include <string>

struct cJSON;

/* The RTP parameter JSON of a stream; empty without the HTTPS session or
 * the configuration. */
NUVI_API std::string BuildMediaStreamRtpParamJson(u32 kind, const MediaChanParams *record);
/* The four address objects of the cast RTP JSON into object; 0 or 1. */
NUVI_API u32 CastAllNetWorkToJson(const CastRtpParam *param, cJSON *object);
NUVI_API u32 CastRtpNetWorkToJson(const CastChannelRtpNetWork *net, cJSON *object);
#endif

#endif /* PC_MEDIA_RTP_H */
