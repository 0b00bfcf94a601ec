/*
 * Audio service messages: the head every audio request, reply and event
 * carries, the task table, the message ids of the server, the ids of the
 * client layer task, the client event kinds, port ids and status codes,
 * and the server's adapter functions that carry heads in OS messages.
 */
#ifndef AUDIO_MSG_H
#define AUDIO_MSG_H

#include <stddef.h>

#include "aud_msg_head.h"
#include "nuvi_base.h"
#include "os_msg.h"

NUVI_EXTERN_C_BEGIN

/* ---- status codes ---- */
#define AUD_OK 0u
#define AUD_ERR_NULL 0xEF000u            /* null argument or message */
#define AUD_ERR_NO_STREAM 0xEF001u       /* no stream or stream record for the request */
#define AUD_ERR_UNKNOWN_CMD 0xEF002u     /* unknown control command or no stream info */
#define AUD_ERR_NULL_STREAM 0xEF00Au     /* null stream record */
#define AUD_ERR_SECURE_COPY 0xEF00Du     /* bounded copy failed */
#define AUD_ERR_STREAM_UNUSED 0xEF00Fu   /* stream task not in use */
#define AUD_ERR_NO_ENGINE 0xEF010u       /* no audio engine installed: nothing reaches an engine */
#define AUD_ERR_ENGINE_NOT_READY 0xE000000u

/* ---- fixed names and limits ---- */
#define AUD_SERVER_PROC_NAME "AUDIO_MAIN"
#define AUD_SERVER_CPU_ID 0u
#define AUD_SLAVE_CPU_ID 2u
#define AUD_SYN_TIMEOUT_MS 10000u
#define AUD_MSG_HEAD_LEN 24u

/* ---- port ids (audio channel handles) ---- */
#define AUD_PORT_IN_TAG 0xAAu            /* top byte: input side (receive, decode) */
#define AUD_PORT_OUT_TAG 0xBBu           /* top byte: output side (send, encode) */
#define AUD_PORT_IN_BASE 0xAA000000u
#define AUD_PORT_OUT_BASE 0xBB000000u
#define AUD_INVALID_PORT_ID 0xCCDDEEu
#define AUD_PORT_DIRECT_IN 0u
#define AUD_PORT_DIRECT_OUT 1u
#define AUD_CONF_SLOT_MIN 1u
#define AUD_CONF_SLOT_MAX 29u
#define AUD_ASSIST_SLOT_MAX 1u
#define AUD_PORT_TAG(port) (((u32)(port)) >> 24)
#define AUD_PORT_SLOT(port) (((u32)(port)) & 0xFFFFu)
#define AUD_MAKE_PORT_ID(tag, slot) ((((u32)(tag)) << 24) | (((u32)(slot)) & 0xFFFFu))
/* What a server handler accepts: either tag, or a whole value below 2. */
#define AUD_PORT_ID_ACCEPTED(port) \
    (AUD_PORT_TAG(port) == AUD_PORT_IN_TAG || AUD_PORT_TAG(port) == AUD_PORT_OUT_TAG || ((u32)(port)) < 2u)

/*
 * Where the head rides in a TagMsgBlock: msgId in the block's message id;
 * in the option word the flag byte (bits 0..7), the sender task id
 * (bits 8..15) and the sub type (bits 16..31); the two parameters of a
 * plain message in the first 16 bytes of reserved; a data message in
 * data/dataLen. The word cleared on an asynchronous send is the flag word.
 */
#define AUD_BLOCK_FLAG_SHIFT 0u
#define AUD_BLOCK_SENDER_SHIFT 8u
#define AUD_BLOCK_SUB_SHIFT 16u
#define AUD_BLOCK_FLAG_DATA_MASK 0x0Fu   /* cleared for a data message */
#define AUD_BLOCK_FLAG_CHAN_MASK 0x70u   /* bits 4..6 */
#define AUD_BLOCK_FLAG_CHAN_ASYN 0x10u   /* 001 on every asynchronous send */
#define AUD_BLOCK_PARAM1_OFFSET 0u       /* into reserved */
#define AUD_BLOCK_PARAM2_OFFSET 8u

/* ---- the head (AudioMsg) and the task ids: aud_msg_head.h ---- */
NUVI_STATIC_ASSERT(sizeof(AudioMsg) == AUD_MSG_HEAD_LEN, "AudioMsg is the head");

/* ---- message ids of the server ---- */
typedef enum {
    MSG_AUD_NULL = 0,
    MSG_TERM_SHUT_DOWN = 1,
    MSG_FLASH_DATA = 2,
    MSG_SYS_CHECK_ENGINE_READY = 3,
    MSG_TERMINAL_SLEEP = 4,
    MSG_SET_INSTTALL_ATION = 5,
    MSG_DEVICE_START = 6,
    MSG_INPUT_GAIN = 7,
    MSG_INPUT_SWITCH = 8,
    MSG_OUTPUT_GAIN = 9,
    MSG_OUTPUT_SWITCH = 10,
    MSG_LOCAL_MIC_MUTE = 11,
    MSG_LOCAL_SPK_QUIET = 12,
    MSG_COMPOUND_GAIN = 13,
    MSG_PLAY_COMPOUND = 14,
    MSG_OUTPUT_MODE = 15,
    MSG_LINEIN_MODE = 16,
    MSG_VOL_INFO_SWITCH = 17,
    MSG_SET_UAC_GAIN = 18,
    MSG_MIC_ARRAY_MODE = 19,
    MSG_OPS_INSERT = 20,
    MSG_CANON_POWER = 21,
    MSG_DEV_STREAM_CONNECT = 22,
    MSG_DEV_STREAM_DISCONNECT = 23,
    MSG_SET_STREAM_DELAY = 24,
    MSG_SET_ENC_SEND_GAIN = 25,
    MSG_VOLUME_ENABLE = 26,
    MSG_SET_LOOP = 27,
    MSG_SYS_SET_SPEAKER_VOLUME = 28,
    MSG_SYS_SET_MIC_VOLUME = 29,
    MSG_SYS_SET_MIC_MUTE = 30,
    MSG_SYS_SET_SPEAKER_MUTE = 31,
    MSG_IN_DEVICE_SWITCH = 32,
    MSG_OUT_DEVICE_SWITCH = 33,
    MSG_IN_DEVICE_MUTE = 34,
    MSG_SET_OUT_DEVICE_MUTE = 35,
    MSG_SET_IN_DEVICE_GAIN = 36,
    MSG_SET_OUT_DEVICE_GAIN = 37,
    MSG_GET_INPUT_DEV_STATUS = 38,
    MSG_GET_OUTPUT_DEV_STATUS = 39,
    MSG_SYS_GET_DEVICE_CAPS = 40,
    MSG_MIC_RUN_MUTE = 41,
    MSG_MOTOR_STATUS = 42,
    MSG_SET_AUDIO_CAP = 43,
    MSG_GET_AUDIO_CAP = 44,
    MSG_INSPECT_GET_DEV_STATUS = 45,
    MSG_AO_ENHANCE = 46,
    MSG_OPS_PERM_SWITCH = 47,
    MSG_SYNC_VID_TCP_DELAY = 48,
    MSG_SET_INPUT_DEVICES = 49,
    MSG_MA_REPORT_VERSION = 50,
    MSG_MA_LINK_STATUS = 51,
    MSG_ACTIVATE_DEVICE = 52,
    MSG_VIDEO_MIRROR_MODE = 53,
    MSG_SET_LINEIN_TYPE = 54,
    MSG_SET_AUX_RESULT = 55,
    MSG_SET_CONTEXT = 56,
    MSG_DOA_ENABLE = 57,
    MSG_BT_ENABLE = 58,
    MSG_SET_OUTPUT_MODE = 59,
    MSG_GET_OUTPUT_MODE_NUM = 60,
    MSG_GET_OUTPUT_MODE_LIST = 61,
    MSG_SET_LINEOUT_MODE = 62,
    MSG_SET_AIO_CALLBACK = 63,
    MSG_SET_HDMI_FORCE_OUT = 64,
    MSG_SET_OUT_HEIGHTEN = 65,
    MSG_SOFTMIC_GAIN = 66,
    MSG_SOFTMIC_GAIN_ENABLE = 67,
    MSG_STREAM_START = 68,
    MSG_OUT_STREAM_START = 69,
    MSG_IN_STREAM_START = 70,
    MSG_AUTH_DTMF_NO = 71,
    MSG_JITT_CTRL = 72,
    MSG_FEC_SWITCH = 73,
    MSG_ENC_HOLD = 74,
    MSG_DEC_HOLD = 75,
    MSG_GET_ENC_PARAM = 76,
    MSG_GET_DEC_PARAM = 77,
    MSG_DTMFTONE_ENABLE = 78,
    MSG_SET_RCV_CODEC_CAP = 79,
    MSG_SET_AUDIO_LOOP = 80,
    MSG_REMOTE_PKT_LOSS = 81,
    MSG_RESET_CODEC = 82,
    MSG_CHAN_MIC_MUTE = 83,
    MSG_CHAN_SPK_QUIET = 84,
    MSG_GAIN_LEVEL_STEP = 85,
    MSG_GAIN_STEP_BELOW_ZERO = 86,
    MSG_RTP_DEC_BUF_CREATE = 87,
    MSG_SET_WATER_MARK_INFO = 88,
    MSG_SET_ZOVEVE_MIN_RATE = 89,
    MSG_GET_CODEC_CAPABILITY = 90,
    MSG_SYS_GET_VOLUME_RANGE = 91,
    MSG_EFFECT_START = 92,
    MSG_LINEIN_LOCAL_OUT = 93,
    MSG_LINEIN_TO_REMOTE = 94,
    MSG_AEC_SET = 95,
    MSG_ANS_SET = 96,
    MSG_AGC_SET = 97,
    MSG_EQ_SET = 98,
    MSG_MUSIC_MODE = 99,
    MSG_DNN_DENOISE_SWITCH = 100,
    MSG_LEAK_THD = 101,
    MSG_SET_LEAK_LEVEL = 102,
    MSG_SET_MAEC_NLP_THRD = 103,
    MSG_SET_MAEC_RES_FACTOR = 104,
    MSG_SET_MAEC_RES_MAKERATE = 105,
    MSG_SET_MAEC_RES1_UPFACT = 106,
    MSG_SET_MAEC_RES2_UPFACT = 107,
    MSG_SET_MAEC_MDF_UPDATE_THRD = 108,
    MSG_SET_MAEC_SIN_LOW_THRD = 109,
    MSG_SWITCH_MAEC_ANS_DYN = 110,
    MSG_NOISE_MODE = 111,
    MSG_ANDROID_UP_AGC_SET = 112,
    MSG_SET_DEREVERB_PARAM = 113,
    MSG_DNN_RES_SET = 114,
    MSG_DNN_DEREVERB_SET = 115,
    MSG_SET_LOCAL_VAD_SWITCH = 116,
    MSG_BURST_DENOISE_LEVEL = 117,
    MSG_START_SF = 118,
    MSG_STOP_SF = 119,
    MSG_SET_FREQ_SHIFT_ENABLE = 120,
    MSG_SET_FREQ_SHIFT = 121,
    MSG_SET_LOW_FREQ_MODE = 122,
    OUT_EFFECT_MODE = 123,
    MSG_SET_HOWL_DECT = 124,
    MSG_SET_INPUT_EQ_PARAM = 125,
    MSG_SET_ULTRA_PROJECTION_INFO = 126,
    MSG_ULTRASOUND_SEND_SWITCH = 127,   /* no name in the name table */
    MSG_ULTRASOUND_FIND_SWITCH = 128,   /* no name in the name table */
    MSG_ULTRASOUND_CODE_DETECT = 129,   /* no name in the name table */
    MSG_ULTRASOUND_HF_DETECT = 130,     /* no name in the name table */
    MSG_AI_START = 131,
    MSG_SWITCH_FENCE = 132,
    MSG_SET_FENCE_GRADE = 133,
    MSG_SWITCH_SDLOCN = 134,
    MSG_SET_SDLOCN_ANGLE = 135,
    MSG_DIAG_START = 136,
    MSG_DIAG_GET_STATUS_INFO = 137,
    MSG_CREATE_SEND_CHANNEL = 138,
    MSG_RTP_ENC_BUF_ID = 139,
    MSG_RTP_DEC_BUF_ID = 140,
    MSG_CREATE_RCV_CHANNEL = 141,
    MSG_DEL_SEND_CHANNEL = 142,
    MSG_DEL_RCV_CHANNEL = 143,
    MSG_RTP_BUF_CREATE = 144,
    MSG_RTP_BUF_ACTIVE_ON = 145,
    MSG_RTP_BUF_ACTIVE_OFF = 146,
    MSG_RTP_BUF_DESOTRY = 147,
    MSG_SET_SEND_CODEC = 148,
    MSG_SET_RCV_CODEC = 149,
    MSG_DEL_SEND_CODEC = 150,
    MSG_DEL_RCV_CODEC = 151,
    MSG_RTP_SHM_SERVER_NAME = 152,
    MSG_GET_ENC_CODEC = 153,
    MSG_GET_DEC_CODEC = 154,
    MSG_QUIT = 155,                     /* name "QUIT" */
    MSG_NAE_EVENT = 156,
    MSG_SLAVE_SSH_RECOVERY = 157,
    MSG_SET_WA_BUF_SERVER_NAME = 158,
    MSG_LAYER_SUBSCRIBE_EVENT = 159,
    MSG_LAYER_HEARTBEAT = 160,
    MSG_LAYER_WHOIS_MASTER = 161,
    MSG_LAYER_CONNECT = 162,
    MSG_LAYER_DISCONNECT = 163,
    MSG_LAYER_CANCEL_ALL_EVENT = 164,
    MSG_RETRY_SETUP_ENGINE = 165,
    MSG_HEART_BEAT_TIMER = 166,
    MSG_SET_AUDIOPROXY_TRACE_ENABLE = 167,
    MSG_AUD_BUTT = 168
} AudMsgId;

/* Engine control id used directly, without a server id. */
#define AUD_NAE_SYNC_MAIN_OUTPUT_INFO 1557u
#define AUD_NAE_MSG_MAX 3502u

/* ---- ids of the client layer task "AUDLAYER" ---- */
typedef enum {
    AUD_LYAER_E_MSG_SUBSCRIBE = 0,      /* from the layer's own API, never the server */
    AUD_LYAER_E_MSG_EVENT = 1,
    AUD_LYAER_E_MSG_TIMER = 2,          /* the layer's timer, never the server */
    AUD_LYAER_E_MSG_HEARTBEAT = 3,
    AUD_LYAER_E_MSG_CONNECT_ACK = 4,
    AUD_LYAER_E_MSG_MASTER_QUIT = 5,
    AUD_LYAER_E_MSG_IAMMASTER = 6,
    AUD_LYAER_E_MSG_BUTT = 7
} AudLayerMsgId;

/* ---- client event kinds ---- */
typedef enum {
    EVENT_IO_VOL = 0,
    EVENT_INPUT_STATUS = 1,
    EVENT_OUTPUT_STATUS = 2,
    EVENT_ENC_BANDWIDTH = 3,
    EVENT_DEC_ERR = 4,
    EVENT_AUD_SER_START = 5,
    EVENT_SDLOCN_ANGLE = 6,
    EVENT_ASR_BOS = 7,
    EVENT_ASR_EOS = 8,
    EVENT_TTS_END = 9,
    EVENT_STREAM_LINK = 10,
    EVENT_LOCAL_VAD = 11,
    EVENT_FENCE_VAD = 12,
    EVENT_AUDIO_CAP = 13,
    EVENT_HOWLING = 14,
    EVENT_IN_GAIN_CHANGE = 15,
    EVENT_OUT_GAIN_CHANGE = 16,
    EVENT_IN_DEVICE_DEFAULT_CHANGE = 17,
    EVENT_OUT_DEVICE_DEFAULT_CHANGE = 18,
    EVENT_DEV_LISTS_CHANGE = 19,
    EVENT_OUTPUT_MODE = 20,
    EVENT_PROJECTION_CODE_FIND = 21,
    EVENT_COMPOUND_PLAY_END = 22,
    EVENT_AUD_BUTT = 23
} AudEventKind;

#define AUD_SER_START_TEXT "AUDIO START OK."   /* 16 bytes with its zero */
#define AUD_OUTPUT_MODE_RECORD_LEN 528u

/* ---- layer request and server message payloads ---- */
typedef struct {
    u32 sessionId;
    u32 eventKind;
    u32 enable;       /* 1 subscribe, 0 cancel */
} AudLayerSubscribeData;
NUVI_STATIC_ASSERT(sizeof(AudLayerSubscribeData) == 12, "AudLayerSubscribeData is 12 bytes");

typedef struct {
    u32 cpuId;
    char procName[16];
} AudLayerWhoisMasterData;
NUVI_STATIC_ASSERT(sizeof(AudLayerWhoisMasterData) == 20, "AudLayerWhoisMasterData is 20 bytes");

typedef struct {
    u32 cpuId;
    char procName[64];
} AudLayerConnectData;
NUVI_STATIC_ASSERT(sizeof(AudLayerConnectData) == 68, "AudLayerConnectData is 68 bytes");

typedef struct {
    u32 cpuId;        /* the server's CPU id, 0 */
    u8 zero[16];
} AudLayerIamMasterData;
NUVI_STATIC_ASSERT(sizeof(AudLayerIamMasterData) == 20, "AudLayerIamMasterData is 20 bytes");

/*
 * The answer of a synchronous request that the server refuses without
 * running it (there is no audio engine): this record in place of the
 * request's answer. No answer of the service is 16 bytes long, so a client
 * tells it from an answer by its length and mark.
 */
#define AUD_STATUS_ANSWER_MARK 0x54415453u  /* "STAT" */
typedef struct {
    u32 mark;         /* AUD_STATUS_ANSWER_MARK */
    u32 status;       /* AUD_ERR_NO_ENGINE */
    u32 msgId;        /* the refused request's id */
    u32 reserved;     /* 0 */
} AudStatusAnswer;
NUVI_STATIC_ASSERT(sizeof(AudStatusAnswer) == 16, "AudStatusAnswer is 16 bytes");

#define AUD_CODEC_PARAM_LEN 72u

/* Codec parameters as a client sends them (72 bytes). */
typedef struct {
    u32 codec;
    u32 redPT;
    u32 pt;
    u32 sample;
    u32 chnl;
    u32 rate;
    u32 fecFlag;
    u32 zoveve;
    u32 aacldFrame;
    u32 aacldPkt;
    u32 aacldLatmBand;
    u32 aacldBR;
    u32 aacldWinType;
    u32 g7221CCode;
    u32 opusTimestamp;
    u32 minRate;
    u32 volumeEnable;
    u32 doaFlag;
} AudCodecParam;
NUVI_STATIC_ASSERT(sizeof(AudCodecParam) == AUD_CODEC_PARAM_LEN, "codec parameters are 72 bytes");

/* Event kind names, indexed by kind. */
NUVI_API extern const char *const g_audEventNameList[EVENT_AUD_BUTT];

/* ---- sending ---- */
/* Asynchronous, to a task of "AUDIO_MAIN" on CPU 0; null message: 0xEF000. */
NUVI_API u32 AudioSerTransferMsg(u32 fromTask, u32 toTask, AudioMsg *msg, u32 isData);
/* Asynchronous with an explicit CPU id; writes fromTask into the head; null message: 1. */
NUVI_API u32 AudSerAsynTransferMasterMsg(u32 cpuId, u32 fromTask, u32 toTask, AudioMsg *msg, u32 isData);
NUVI_API u32 AudLayerAsynTransferMasterMsg(u32 cpuId, u32 fromTask, u32 toTask, AudioMsg *msg, u32 isData);
/* Asynchronous, to task "AUDLAYER" of the named process. */
NUVI_API u32 AudioSerAsynTransferLayerMsg(u32 cpuId, const char *procName, u32 fromTask, AudioMsg *msg,
                                          u32 isData);
NUVI_API u32 AudSerAsynTransferLayerMsg(u32 cpuId, const char *procName, u32 fromTask, AudioMsg *msg,
                                        u32 isData);
/* A data message to "AUDIO_MAIN"; null message: 1. */
NUVI_API u32 AudSerAsynTransferBigDataMsg(u32 cpuId, u32 fromTask, u32 toTask, AudioMsg *msg);
/* Asynchronous, to the named process on CPU 2. */
NUVI_API u32 AudSerSendDataToSlaveMsg(u32 fromTask, u32 toTask, const char *procName, AudioMsg *msg,
                                      u32 isData);
/* Synchronous, 10000 ms; the reply is the caller's, freed with OsMsgSynRespFree. */
NUVI_API u32 AudSerTransferSynMsg(const char *procName, u32 toTask, AudioMsg *msg, TagMsgBlock **reply,
                                  u32 isData);
/* Clears the kind word and sends. */
NUVI_API u32 AudioSerASynSendMsg(TagMsgBlock *block);

/* ---- packing and parsing ---- */
NUVI_API u32 AudioSerMsgToOsMsg(const AudioMsg *msg, TagMsgBlock *block, u32 isData);
NUVI_API u32 AudioSerTranComMsgToMsgBlock(const AudioMsg *msg, TagMsgBlock *block, u32 isData);
/* Fills the head from a received block; null argument: 0xEF000. */
NUVI_API u32 AudSerParseOsMsgBlock(const TagMsgBlock *block, AudioMsg *out);
/* The same after the sender check. */
NUVI_API u32 AudSerParseOsMsgBlockSafety(const TagMsgBlock *block, AudioMsg *out);
/* Clears out, then parses after the sender check. */
NUVI_API u32 AudSerParseOsMsg(const TagMsgBlock *block, AudioMsg *out);
/*
 * The data of a received data message when its length is len, else null.
 * Only the payload of the block last parsed on the calling thread is handed
 * out, so a plain message cannot pass an address of its choosing.
 */
NUVI_API void *AudSerMsgGetData(const AudioMsg *msg, u32 len);

/* ---- tables ---- */
NUVI_API u32 IsApiDataMsg(u32 id);
NUVI_API u32 IsApiResponseMsg(u32 id);
NUVI_API const char *AudSerGetAudsMsgStr(u32 id);
NUVI_API const char *AudSerGetTaskName(u32 id);
/* 33 when not found or null. */
NUVI_API u32 AudSerGetTaskIdByName(const char *name);
NUVI_API u32 AudSerMsg2NAEMsg(u32 id);
NUVI_API u32 AudNAEMsg2SerMsg(u32 id);

/* ---- sender check and shut-down ---- */
/* 0 when the sender runs under the service's own user id. */
NUVI_API u32 AudSerSecurityCheckForMsgSender(const TagMsgBlock *block);
/* 0 for a task id up to 32, else 1. */
NUVI_API u32 AudSerQuitTaskMsgLoop(u32 taskId);
NUVI_API u32 AudSerProcQuitNoticeMsgDestroy(void);

NUVI_EXTERN_C_END

#endif /* AUDIO_MSG_H */
