/*
 * Media capability exchange with the endpoint: the client's capability text
 * (control message 30005), the endpoint's answer (31005) parsed into one
 * fixed record, and the selection of the video and audio formats and of the
 * media encryption mode from that record. Everything chosen lands in the
 * client configuration block (pc_cfg.h); the media side gets the common
 * capabilities through its own calls.
 *
 * pc_caps.cpp holds the exchange, pc_caps_answer.cpp the handler of the
 * answer, pc_caps_select.cpp the selection and the two audio capability sets.
 */
#ifndef PC_CAPS_H
#define PC_CAPS_H

#include <stddef.h>

#include "nuvi_base.h"

#ifdef __cplusplus
#include <json/value.h>
#endif

NUVI_EXTERN_C_BEGIN

/* The capability text sent by this module; the answer's id is in pc_dispatch.h. */
#ifndef PROJECTION_C_TCP_CLT_2_SRV_MEDIA_CAP
#define PROJECTION_C_TCP_CLT_2_SRV_MEDIA_CAP 30005u
#endif

#define PC_CAPS_JSON_MAX 2048u              /* the 30005 text stays below this, NUL included */
#define PC_CAPS_ROOT_TYPE_LEN 128u
#define PC_CAPS_VIDEO_ENTRIES 8u
#define PC_CAPS_AUDIO_BLOCKS 8u
#define PC_CAPS_AUDIO_SLOTS 8u

#define PC_AUDIO_FORMAT_OPUS 4u
#define PC_AUDIO_FORMAT_PCM 9u

/* The client's own capabilities behind the 30005 text. */
typedef struct {
    u32 encryptCtr;    /* always 1 */
    u32 second;        /* always 1, not written to the text */
    u32 rtpSourcePort; /* the HTTPS session's local RTP port */
} ClientMediaCapability;

typedef struct {
    u32 present; /* 1 when the member was an unsigned integer */
    u32 value;
} JsonPontivarCapsValue;

typedef struct {
    u32 codecType;
    u32 profile;
    u32 level;
    u32 width;
    u32 height;
    u32 frameRate;
    u32 bandWidth;
    u32 fecs;
} JsonPontivarVideoCap;

typedef struct {
    u32 codecType;
    u32 channel;
    u32 sampleRate;
    u32 zovEVE;
} JsonPontivarAudioSlot;

/* Slot 0 of block 0 carries "PCMInfo"; entry e of "codecInfo" sits in
 * block e from slot e + 1 on. */
typedef struct {
    u32 unused;
    JsonPontivarAudioSlot slot[PC_CAPS_AUDIO_SLOTS];
} JsonPontivarAudioBlock;

/* The endpoint's 31005 answer; zeroed before every parse. */
typedef struct {
    char rootType[PC_CAPS_ROOT_TYPE_LEN];
    JsonPontivarCapsValue encryptCtr;
    JsonPontivarCapsValue displayMode;
    JsonPontivarCapsValue projectPort;
    JsonPontivarCapsValue castAuthValue;
    JsonPontivarCapsValue projectionControlType;
    JsonPontivarCapsValue mirrorControlType;
    JsonPontivarVideoCap video[PC_CAPS_VIDEO_ENTRIES];
    u8 reserved[256];                   /* nothing fills it */
    JsonPontivarAudioBlock audioEncode[PC_CAPS_AUDIO_BLOCKS];
    JsonPontivarAudioBlock audioDecode[PC_CAPS_AUDIO_BLOCKS];
    JsonPontivarVideoCap mirror[PC_CAPS_VIDEO_ENTRIES];
} JsonPontivarMediaCapabilitys;

NUVI_STATIC_ASSERT(sizeof(JsonPontivarAudioBlock) == 132, "audio block is 132 bytes");
NUVI_STATIC_ASSERT(sizeof(JsonPontivarMediaCapabilitys) == 3056, "answer record is 3056 bytes");
NUVI_STATIC_ASSERT(offsetof(JsonPontivarMediaCapabilitys, encryptCtr) == 128, "EncryptCTR at 128");
NUVI_STATIC_ASSERT(offsetof(JsonPontivarMediaCapabilitys, mirrorControlType) == 168, "mirrorControlType at 168");
NUVI_STATIC_ASSERT(offsetof(JsonPontivarMediaCapabilitys, video) == 176, "video entries at 176");
NUVI_STATIC_ASSERT(offsetof(JsonPontivarMediaCapabilitys, audioEncode) == 688, "audio encode at 688");
NUVI_STATIC_ASSERT(offsetof(JsonPontivarMediaCapabilitys, audioDecode) == 1744, "audio decode at 1744");
NUVI_STATIC_ASSERT(offsetof(JsonPontivarMediaCapabilitys, mirror) == 2800, "mirror entries at 2800");

/* pc_caps.cpp */

/* Builds and sends 30005 once the control channel is up. 0, the send's
 * error, or 1 without the control-connection or HTTPS record. The caller
 * owns the failure (the connect completion stops there). */
NUVI_API u32 ProjectionClientNegotiateMediaCapability(void);
/* Writes the 30005 text with its NUL into buffer; 1 for a null buffer or a
 * text that does not fit (buffer then holds an empty text when size > 0). */
NUVI_API u32 ProjectionClientMakeMediaCapabilityJsonString(const ClientMediaCapability *capability, char *buffer,
                                                           u32 size);
/* Fills record (which the caller zeroed) from the 31005 text; 0 or 1. */
NUVI_API u32 ParseMediaCapabilitysJsonString(const char *text, u32 length, JsonPontivarMediaCapabilitys *record);
/* Applies encryption mode, remote RTP port and display mode to the media side. */
NUVI_API void ProjectionClientSetMediaCapability(const JsonPontivarMediaCapabilitys *record);

/* pc_caps_answer.cpp */

/* Handler of 31005 on the control channel's receive thread. */
NUVI_API void ProjectionClientDealMediaCapsResult(const u8 *body, u32 bodyLen, u32 param1, u32 param2);

/* pc_caps_select.cpp */

NUVI_API void ProjectionClientInitVideoCapabilities(void);
NUVI_API void ProjectionClientInitCapabilitiesAudio(void);
/* Rewrites audio sets A and B and makes the right one current. */
NUVI_API void ProjectionClientResetAudioCapability(void);
/* Switches the current audio format to set A or B; without force only on a change. */
NUVI_API void ProjectionFreshAudioCapability(bool force);
NUVI_API void ProjectionClientNegotiationCapabilities(const JsonPontivarMediaCapabilitys *record);
/* Run by the share request: media encryption mode from the answer and the AES mode. */
NUVI_API void CheckMediaCapabilityNegotiateCallBackAndSetEncyptMode(void);

NUVI_EXTERN_C_END

#ifdef __cplusplus
/* Reads "commonCaps" of the answer; members missing or mistyped stay 0. */
NUVI_API void ParseCommonCaps(const Json::Value &json, JsonPontivarMediaCapabilitys *record);

/* What the 31005 answer hands the mirror cast, registered by the mirror when
 * the library loads: parse reads its section of the text into the record,
 * take its capabilities from the parsed record. */
struct PcCapsMirrorHooks {
    void (*parse)(const Json::Value &root, JsonPontivarMediaCapabilitys *record);
    void (*take)(const JsonPontivarMediaCapabilitys *record);
};
/* pc_caps.cpp */
void PcCapsSetMirrorHooks(const PcCapsMirrorHooks &hooks);
const PcCapsMirrorHooks &PcCapsMirror();
#endif

#endif /* PC_CAPS_H */
