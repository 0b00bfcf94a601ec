/*
 * The master's codec channels and sites, as the engine streams use them:
 * the channel tables, the site table whose open directions become the
 * add-encoder and add-decoder messages of the codec cpu, the receive-codec
 * capabilities, the test loops, the channel volume scales and the remote
 * packet-loss reports, with the handler of the conference-channel messages
 * (ids 1802 to 1999).
 *
 * Everything here belongs to the AUDMCTRL thread: the engine interface
 * calls in while it handles a request on that thread.
 */
#ifndef AUDM_SITE_H
#define AUDM_SITE_H

#include <stdbool.h>
#include <stddef.h>

#include "aud_msg.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUDM_SITE_DIRECT_SEND 0u
#define AUDM_SITE_DIRECT_RECV 1u
#define AUDM_SITE_DIRECT_NUM 2u

/* Channel and site indices run from 1 to 29; slot 0 is never a channel. */
#define AUDM_SITE_NUM 30u
#define AUDM_SITE_MAX_INDEX 29u
#define AUDM_SITE_INVALID 0xFFFFFFFFu

/* ---- codec protocols ---- */
typedef enum {
    PROTOCOL_G711U = 0,
    PROTOCOL_G711A,
    PROTOCOL_G722_48K,
    PROTOCOL_G722_56K,
    PROTOCOL_G722_64K,
    PROTOCOL_G7231,
    PROTOCOL_G728,
    PROTOCOL_G729,
    PROTOCOL_G729A,
    PROTOCOL_AAC_LD,
    PROTOCOL_AAC_LC,
    PROTOCOL_QZA_LD,
    PROTOCOL_AMR,
    PROTOCOL_G7221_C,
    PROTOCOL_G7221_B24,
    PROTOCOL_G7221_B32,
    PROTOCOL_G719,
    PROTOCOL_OPUS,
    PROTOCOL_PCM,
    PROTOCOL_BUTT
} AudProtocol;
#define AUD_PROTOCOL_NUM 19u
/* Bit rate (kbit/s) of a protocol-table row that matches any rate. */
#define AUD_PROTOCOL_ANY_RATE 129u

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
NUVI_STATIC_ASSERT(sizeof(AudCodecInfo) == 56, "the codec information is 14 words");

/* A receive capability: the codec information and three further words
 * (word 16 goes into the decoder description as it is). */
typedef struct {
    AudCodecInfo codec;
    u32 extra[3];
} AudRcvCodecCap;
NUVI_STATIC_ASSERT(sizeof(AudRcvCodecCap) == 68, "a receive capability is 17 words");

/* MSG_SET_RCV_CODEC_CAP data: at least {port id; capability}; the server
 * sends longer records, whose tail is not read. */
typedef struct {
    u32 portId;
    AudRcvCodecCap cap;
} AudRcvCodecCapMsg;
NUVI_STATIC_ASSERT(sizeof(AudRcvCodecCapMsg) == 72, "a capability request is at least 72 bytes");

/* ---- the channel record ---- */
#define AUDM_ZOVEVE_WORDS 10u
#define AUDM_RED_PT_NONE 127u
#define AUDM_FEC_PT 120u
#define AUDM_AACLD_OBJECT_TYPE 23u

/* A codec block of a channel: the codec words at bytes 44 and 108. */
typedef struct {
    u8 reserved0[44];
    u32 payloadType;
    u32 sampleFreq;
    u32 channels;
    u32 bitRate;
    u32 fecFlag;
    u32 zovEveFlag; /* receive blocks only */
    u8 reserved1[40];
    u32 aacLdSubFrameNum;
    u32 aacLdPktMode;
    u32 aacLdLatmBand;
    u32 aacLdBrMode;
    u32 aacLdWinType;
    u32 g7221CCodeMode;
} AudmCodecBlock;
NUVI_STATIC_ASSERT(sizeof(AudmCodecBlock) == 132, "a codec block is 132 bytes");
NUVI_STATIC_ASSERT(offsetof(AudmCodecBlock, payloadType) == 44, "codec words at byte 44");
NUVI_STATIC_ASSERT(offsetof(AudmCodecBlock, aacLdSubFrameNum) == 108, "AAC-LD words at byte 108");

typedef struct {
    AudmCodecBlock send;
    AudmCodecBlock recv;
    u32 zero; /* stays 0 */
    u32 redPayloadType;
    u32 zovEveFlag;
    u32 zovEve[AUDM_ZOVEVE_WORDS];
    float volumeScale[2]; /* 1.0 at creation; the scale messages set [1] */
    u32 reserved;
    u32 portId; /* of the stream that created the channel */
    u32 pad;
} AudmChannelInfo;
NUVI_STATIC_ASSERT(sizeof(AudmChannelInfo) == 336, "a channel record is 336 bytes");

/* ---- the messages to the codec cpu ---- */
/* What MSG_ADD_ENCODER carries after the site index. */
typedef struct {
    u32 one; /* 1 */
    u32 payloadType;
    u32 fecOn;
    u32 fecPayloadType;
    u32 fecVersion;
    u32 zovEveOn;
    u32 reserved; /* not set */
    u32 redPayloadType;
    u32 loopWord; /* 0; the local loop's word */
    u32 protocol;
    u32 sampleRateIndex;
    u32 channels;
    u32 bitRate; /* kbit/s */
    u32 zero;
    u32 aacLdObjectType;
    u32 aacLdSubFrameNum;
    u32 aacLdWinType;
    u32 aacLdPktMode;
    u32 aacLdLatmBand;
    u32 aacLdBrMode;
    u32 g7221CCodeMode;
    u32 zovEve[AUDM_ZOVEVE_WORDS];
} AudmEncoderInfo;
typedef struct {
    u32 siteIndex;
    AudmEncoderInfo enc;
} AudmAddEncoderMsg;
NUVI_STATIC_ASSERT(sizeof(AudmAddEncoderMsg) == 128, "MSG_ADD_ENCODER carries 128 bytes");

/* What MSG_ADD_DECODER carries after the site index. */
#define AUDM_DEC_TAIL_LEN 48u
typedef struct {
    u32 one; /* 1 */
    u32 payloadType;
    u32 fecOn;
    u32 fecPayloadType;
    u32 rcvMarker; /* 1 */
    u32 fecVersion;
    u32 zovEveOn;
    u32 reserved; /* not set */
    u32 redPayloadType;
    u32 protocol;
    u32 sampleRateIndex;
    u32 channels;
    u32 bitRate; /* kbit/s */
    u32 payloadMode; /* 0 for AAC-LD at 32 kHz, else 1 */
    float packTimeMs; /* 20.0 */
    u32 aacLdObjectType;
    u32 aacLdSubFrameNum;
    u32 aacLdWinType;
    u32 aacLdPktMode;
    u32 aacLdLatmBand;
    u32 g7221CCodeMode;
    u8 tail[AUDM_DEC_TAIL_LEN]; /* 0; the local Opus loop puts its ZovEVE block first */
} AudmDecoderInfo;
typedef struct {
    u32 siteIndex;
    AudmDecoderInfo dec;
} AudmAddDecoderMsg;
NUVI_STATIC_ASSERT(sizeof(AudmAddDecoderMsg) == 136, "MSG_ADD_DECODER carries 136 bytes");

/* One site of g_audConfSiteInfo: its two directions as the add messages
 * carry them behind the site index. */
typedef struct {
    u32 channel;
    u32 siteIndex;
    u32 sendOpen;
    u32 rcvOpen;
    AudmEncoderInfo enc;
    AudmDecoderInfo dec;
    u32 reserved;
} AudmConfSiteInfo;
NUVI_STATIC_ASSERT(sizeof(AudmConfSiteInfo) == 276, "a site record is 276 bytes");

/* The add-site parameters, built per request from a channel's codec block. */
typedef struct {
    u32 channel;
    u32 siteIndex;
    u32 channel2;
    u32 payloadType;
    u32 bitRate; /* kbit/s */
    u32 direction; /* AUDM_ADD_SITE_RECV or AUDM_ADD_SITE_SEND */
    u32 one;
    u32 zero;
    u32 encProtocol;
    u32 decProtocol;
    u32 sampleRateIndex;
    u32 channels;
    u32 aacLdPktMode;
    u32 aacLdLatmBand;
    u32 aacLdObjectType;
    u32 aacLdSubFrameNum;
    u32 aacLdWinType;
    u32 aacLdBrMode;
    u32 g7221CCodeMode;
    u32 sendFecOn;
    u32 sendFecPayloadType;
    u32 rcvFecOn;
    u32 rcvFecPayloadType;
    u32 rcvMarker;
    u32 fecVersion;
    u32 redPayloadType;
    u32 zovEveOn;
    u32 unset;
    u32 zovEve[AUDM_ZOVEVE_WORDS];
    u32 channelZero;
} AudmAddSiteParam;
NUVI_STATIC_ASSERT(sizeof(AudmAddSiteParam) == 156, "the add-site parameters are 39 words");
#define AUDM_ADD_SITE_RECV 0u
#define AUDM_ADD_SITE_SEND 1u

/* ---- receive capabilities ---- */
#define AUDM_DEC_CAP_NUM 30u
/* The decoder description of one capability. */
typedef struct {
    u32 siteIndex;
    u32 zero0;
    u32 payloadType;
    u32 fecFlag;
    u32 fecPayloadType; /* 120 */
    u32 zero1;
    u32 fecVersion; /* 2 */
    u32 zovEveFlag;
    u32 word16; /* capability word 16 */
    u32 redPayloadType;
    u32 protocol;
    u32 sampleRateIndex;
    u32 channels;
    u32 bitRate; /* kbit/s */
    u32 payloadMode; /* 1 */
    float packTimeMs; /* 20.0 */
    u32 zero2;
    u32 aacLdSubFrameNum;
    u32 aacLdWinType;
    u32 aacLdPktMode;
    u32 aacLdLatmBand;
    u32 g7221CCodeMode;
    u8 zero3[40];
    u32 codecTypeBefore; /* the codec type before specialisation */
    u8 specialised;      /* 1 when the bit rate specialised the protocol */
    u8 pad[3];
    u32 entryIndex;
} AudmDecCodecDesc;
typedef struct {
    u32 used;
    AudmDecCodecDesc desc;
} AudmDecCodecCap;
NUVI_STATIC_ASSERT(sizeof(AudmDecCodecCap) == 144, "a capability entry is 144 bytes");

/* ---- test loops ---- */
typedef enum { LOOP_NONE = 0, LOOP_LOCAL_DIRECT, LOOP_LOCAL_CODE, LOOP_REMOTE_CODE, LOOP_BUTT } AudLoopType;
/* MSG_SET_AUDIO_LOOP data. */
typedef struct {
    u32 loopParam;
    u32 loopType;
    u32 protocol;
    u32 channels;
} AudLoopParam;
NUVI_STATIC_ASSERT(sizeof(AudLoopParam) == 16, "loop parameters are 16 bytes");
typedef struct {
    u32 loopParam;
    u32 loopType;
} AudLoopStatus;
/* The decode and encode handles of site 0, the local loop's. */
#define AUDM_LOOP_DEC_HANDLE 0xAA000000u
#define AUDM_LOOP_ENC_HANDLE 0xBB000000u
#define AUDM_LOOP_OPUS_BITRATE 30u

/* The unnamed conference-channel message that sets the local loop's Opus
 * bit rate (parameter 1). */
#define AUDM_MSG_LOOP_OPUS_BITRATE 1820u

/* ---- remote packet-loss report ---- */
typedef struct {
    u32 portId; /* replaced by the send channel when forwarded */
    u32 words[4];
} AudRemotePktLoss;
NUVI_STATIC_ASSERT(sizeof(AudRemotePktLoss) == 20, "a loss report is 20 bytes");

/* ---- results ---- */
#define AUDM_SITE_ERR_PARAM 0xFFFFFFFFu
#define AUDM_SITE_ERR_CODEC_ARG 0xFFFFFFFDu
#define AUDM_SITE_ERR_CAP_SEND 0xFFFFFFFCu
#define AUDM_SITE_ERR_MALLOC 2u
#define AUDM_SITE_ERR_FULL 6u
#define AUDM_SITE_ERR_CHANNEL 7u
#define AUDM_SITE_ERR_DEL_PARAM 9u
#define AUDM_SITE_ERR_LOSS 10u
#define AUDM_SITE_ERR_UNKNOWN_MSG 15u
/* AudConfHandleAddSite, AudConfDel*Channel and the local loop: 0 or 1. */
#define AUDM_SITE_FAIL 1u

/* ---- channels ---- */
/* A free channel 1 to 29 of direction for portId: 0 with *channel set;
 * 0xFFFFFFFF for a null output or a direction above 1, 2 when allocation
 * fails, 6 when every slot is used (*channel then 0xFFFFFFFF). */
u32 AudCreateChannel(u32 direction, u32 portId, u32 *channel);
/* Frees the channel's record (if any): 0, or 7 for an invalid direction
 * or channel. The channel's site stays as it is. */
u32 AudDeleteChannel(u32 direction, u32 channel);
bool AudIsValidChannelStat(u32 direction, u32 channel);
/* A delete of the channel posted to the master and not handled yet: until
 * it is, AudCreateChannel does not hand the channel out again (a close or a
 * codec reset posts its deletes; an open queued before them would otherwise
 * get the channel that the queued delete then removes). Handled counts one
 * delete done, or a post that failed. */
void AudChannelDeletePosted(u32 direction, u32 channel);
void AudChannelDeleteHandled(u32 direction, u32 channel);
/* Frees every channel record of both directions and closes every site
 * record: the engine's end, once its tasks are gone. */
void AudDeleteAllChannels(void);
/* 0 with *record set, or 7. */
u32 AudGetChannelHandle(u32 direction, u32 channel, AudmChannelInfo **record);
/* The channel of direction whose record has portId; AUDM_SITE_INVALID. */
u32 AudGetChannelByPort(u32 direction, u32 portId);

/* ---- sites ---- */
/* Sets the channel's send or receive codec and opens its site: 0;
 * 0xFFFFFFFD for a null record or an unknown channel, 0xFFFFFFFF when the
 * site does not open. */
u32 AudmSetSendCodec(u32 channel, const AudCodecInfo *info);
u32 AudmSetRcvCodec(u32 channel, const AudCodecInfo *info);
/* Opens the direction of param: 0, or 1 (logged) when it is refused. */
u32 AudConfHandleAddSite(const AudmAddSiteParam *param);
/* Closes one direction (AUDM_SITE_DIRECT_RECV the receive one, any other
 * the send one): the close's result, 9 for invalid arguments. */
u32 AudEngineDelSite(u32 direction, u32 channel);
u32 AudConfDelInChannel(u32 site);
u32 AudConfDelOutChannel(u32 site);
/* Posts MSG_3A_WORK_MODE for channelNum; 0xFFFFFFFF without the capture
 * HAL's command or when the post fails. */
u32 AudConfSet3AWorkMode(u32 channelNum);
/* The site record of index 0 to 29, or null. */
const AudmConfSiteInfo *AudGetConfSiteInfo(u32 site);
/* Payload type of the loop send or receive table for a protocol; 0 above 18. */
u32 AudConfGetLoopSendPt(u32 protocol);
u32 AudConfGetLoopRcvPt(u32 protocol);

/* ---- protocols and enumerations ---- */
u32 AudGetAudioProtocolNum(u32 codecType, u32 bitRateKbps);
/* Index 0 to 7 of a rate in Hz, 8 for one not listed. */
u32 AudGetSampleRateNumber(u32 rate);
bool AudConfIsConstPtProtocol(u32 protocol);
/* Whether a site may use the protocol. */
bool AudConfIsValidSiteProtocol(u32 protocol);
/* The master's name of a protocol ("PROTOCOL_BUTT" out of range). */
const char *AudmProtocolName(u32 protocol);
u32 EnumTranslateWinTypeJVQ2Audio(u32 value);
u32 EnumTranslateBrModeJVQ2Audio(u32 value);
u32 EnumTranslateLatmJVQ2Audio(u32 value);
u32 EnumTranslateG7221CCodeModeJVQ2Audio(u32 value);
u32 EnumTranslatePktModeJVQ2Audio(u32 value);

/* ---- receive capabilities ---- */
u32 AudmSetRcvCodecCap(u32 channel, const AudRcvCodecCap *cap);
/* MSG_DEL_DEC_CAP: parameter 1 is the site 1 to 29; 0 or 0xFFFFFFFF. */
u32 AudmProDelCodecCap(const AudioMsg *msg);
AudmDecCodecCap *GetAudmDecCodecCap(u32 site, u32 entry);

/* ---- test loops ---- */
u32 AudmSetAudioLoop(const AudLoopParam *loop);
u32 AudConfSetLocalLoop(const AudLoopParam *loop);
u32 AudConfStartLocalLoop(u32 protocol, u32 channels, u32 sampleRateIndex, u32 zovEveOn, u32 loopWord);
u32 AudConfStopLoop(u32 loopParam);
void AudmConfigLocalCodecLoopStream(u32 enable);
u32 AudmSetLoopOpusBitRate(u32 bitRate);
u32 AudioGetLoopStatus(void);
const char *AudGetLoopTypeName(u32 loopType);

/* ---- volume scales, packet loss and the message handlers ---- */
u32 AudEngineRunSetChannelVolumeScale(u32 direction, u32 channel, float scale);
u32 AudmCtrlProConfChannelMsg(const AudioMsg *msg);
u32 AudmCtrlProConfNetAdaptabilityMsg(const AudioMsg *msg);

NUVI_EXTERN_C_END

#endif /* AUDM_SITE_H */
