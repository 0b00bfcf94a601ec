/*
 * Media-process messages: the contract between the media-process server and
 * its callers (the client library, the RTP channel module). It names the task
 * addresses, every message id with its body and reply lengths, the records
 * that travel inside the bodies and the event the server broadcasts.
 *
 * Records are laid out byte for byte as the server and its callers exchange
 * them: host byte order, fields at fixed offsets (asserted below), reserved
 * bytes zero, text fields NUL-terminated within their width. A body that puts
 * a record behind a u32 (ConfigParameter, ConfigEncrypt, ...) is built and
 * read with memcpy at the MP_BODY_* offsets, never by casting the body.
 *
 * Key material travels only in StreamEncryptParam, for the time of one
 * request; whoever copies it zeroes the copy before releasing it, and no log
 * line shows keys, salts or IVs.
 */
#ifndef MEDIAPROCESS_MSG_H
#define MEDIAPROCESS_MSG_H

#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* ---- task addresses ---- */
#define MP_PROCESS_NAME "MediaProcess"        /* logical process of the server */
#define MP_SERVER_TASK_NAME "MediaProcTask"   /* receives every request, sends every event */
#define MP_STREAM_TASK_NAME "MediaProRtpTak"  /* stream-layer work */
#define MP_CLIENT_TASK_NAME "MediaProCliTsk"  /* event task of each calling process */

/* Time-out of every synchronous request. */
#define MP_SYN_TIMEOUT_MS 3000u

/* ---- results ---- */
#define MP_RESULT_OK 0u
#define MP_RESULT_FAIL 1u
#define MP_RESULT_NO_USER 0xFFFFFFFFu         /* stream number of no stream user */

/* ---- message ids ---- */
#define MP_MSG_INIT_USER 0x7f0001u
#define MP_MSG_DEINIT_STRM_USER 0x7f0002u
#define MP_MSG_ADD_STRM_TO_USER 0x7f0003u
#define MP_MSG_BIND_STRM_TO_QUEUE 0x7f0004u
#define MP_MSG_DEL_STRM 0x7f0005u
#define MP_MSG_ENABLE_STRM 0x7f0006u          /* async */
#define MP_MSG_DISABLE_STRM 0x7f0007u         /* async */
#define MP_MSG_ENABLE_SOCKET_BYPASS 0x7f0008u
#define MP_MSG_CONFIG_PARAMETER 0x7f0009u
#define MP_MSG_CONFIG_ENCRYPT 0x7f000au       /* async */
#define MP_MSG_GET_STATISTICS 0x7f000bu
#define MP_MSG_GET_STATISTIC_INFOS 0x7f000cu
#define MP_MSG_SEND_FLOW_INDICATION 0x7f000du
#define MP_MSG_SEND_FLOW_REQUEST 0x7f000eu
#define MP_MSG_FIR_REQUEST 0x7f000fu
#define MP_MSG_PLI_FEEDBACK 0x7f0010u
#define MP_MSG_SEND_MULTI_FLOW_REQUEST 0x7f0011u
#define MP_MSG_ATTACH_APP_CTRL_QUEUE 0x7f0012u
#define MP_MSG_INITIALIZE 0x7f0013u
#define MP_MSG_CONFIG_KEEP_ALIVE 0x7f0014u
#define MP_MSG_BUFF_FREE_QUEUE 0x7f0015u
#define MP_MSG_BUFF_CREATE_QUEUE 0x7f0016u
#define MP_MSG_SET_USER_PARAM 0x7f0017u
#define MP_MSG_EXTERNAL_JITTER 0x7f0018u      /* async */
#define MP_MSG_SET_LOG_PRINT_THRESHOLD 0x7f0019u /* async */
#define MP_MSG_DISPATCH_MSG 0x7f001au         /* async */
#define MP_MSG_ASYNC_FUNCTION 0x7f001bu       /* async, server to itself */
#define MP_MSG_HID_SWITCH_STATUS 0x7f001cu    /* async, server to itself */

/* The event the server broadcasts; its payload is a MediaProcessEventBody. */
#define MP_EVENT_ID 0x1000011u

/* ---- identifiers ---- */
/* Stream number: session (media) type in bits 16..31, direction in bits 8..15,
 * slot in bits 0..7. */
#define MP_STRM_NO(type, dir, slot) \
    ((((u32)(type) & 0xFFFFu) << 16) | (((u32)(dir) & 0xFFu) << 8) | ((u32)(slot) & 0xFFu))
#define MP_STRM_TYPE(strmNo) (((u32)(strmNo) >> 16) & 0xFFFFu)
#define MP_STRM_DIR(strmNo) (((u32)(strmNo) >> 8) & 0xFFu)
#define MP_STRM_SLOT(strmNo) ((u32)(strmNo) & 0xFFu)

#define MP_SESSION_AUDIO 0u
#define MP_SESSION_VIDEO 1u
#define MP_SESSION_AUX 2u

#define MP_DIR_UNKNOWN 0u
#define MP_DIR_SEND 1u
#define MP_DIR_RECV 2u
#define MP_DIR_SENDRECV 3u

/* User types of InitUser. */
#define MP_USER_CONF 0u
#define MP_USER_WIREDLESS 1u
#define MP_USER_BYOM 2u
#define MP_USER_SCREEN 3u
#define MP_USER_RDC 4u
#define MP_LOG_LINE_MAX 5u                    /* highest line index of SetLogPrintThreshold */

/* ---- StreamParam, the channel parameters of ConfigParameter ---- */
#define MP_ADDR_TEXT_LEN 64u
#define MP_MULTI_ADDR_MAX 32u

/* A port with its address text (66 bytes). */
typedef struct {
    u16 port;                     /* requested; the server writes back the bound port */
    char addr[MP_ADDR_TEXT_LEN];
} StreamNetAddr;
NUVI_STATIC_ASSERT(sizeof(StreamNetAddr) == 66, "StreamNetAddr is 66 bytes");

typedef struct {
    u16 low;
    u16 high;
} StreamPortRange;
NUVI_STATIC_ASSERT(sizeof(StreamPortRange) == 4, "StreamPortRange is 4 bytes");

/* An extra address pair (multicast member), 200 bytes. */
typedef struct {
    StreamNetAddr rtp;
    StreamNetAddr rtcp;
    u8 reserved[68];
} StreamMultiAddr;
NUVI_STATIC_ASSERT(sizeof(StreamMultiAddr) == 200, "StreamMultiAddr is 200 bytes");
NUVI_STATIC_ASSERT(offsetof(StreamMultiAddr, rtcp) == 66, "rtcp at 66");
NUVI_STATIC_ASSERT(offsetof(StreamMultiAddr, reserved) == 132, "reserved at 132");

typedef struct {
    u8 payload;                   /* RTP payload type */
    u8 DtmfPayload;
    u8 reserved0[2];
    u32 ulSsrc;
    u8 bFixed;                    /* 1: the SSRC is fixed */
    u8 reserved1[3];
    u32 bitrate;                  /* maximum bandwidth of the channel */
    u32 sessionBitrate;           /* of the session; receive streams only */
    u32 LineBitrate;              /* of the whole stream user */
    u32 jitterbufferMs;
    u32 sample;                   /* RTP clock rate */
    u8 autoRemote;                /* 1: remote RTCP address follows the peer */
    u8 reserved2[3];
    u32 snpInterval;              /* seconds, only with snpSwitch */
    u8 snpSwitch;
    u8 reserved3[3];
    u32 extendId;                 /* RTP header extension id */
    u8 arq;
    u8 nack;
    u8 reserved4[2];
    u32 antiLoss;
    i32 vidProt;                  /* 0 none, 1 or 2 */
    u32 protocol;
    StreamNetAddr localRtpAddr;
    StreamNetAddr localRtcpAddr;
    char dev[64];                 /* network device name */
    StreamPortRange portRange;
    u32 castType;                 /* 1: multicast */
    StreamNetAddr remoteRtpAddr;
    StreamNetAddr remoteRtcpAddr;
    u8 reserved5[68];
    StreamMultiAddr multi[MP_MULTI_ADDR_MAX];
    u32 multiNum;                 /* used entries of multi, 0..32 */
    u32 rtpMultiLen;              /* RTP multiplexing header length, 0 none */
    u8 reserved6[4];
    u64 rtpMultiId;
    u32 rtcpTxMultiLen;
    u8 reserved7[4];
    u64 rtcpTxMultiId;
    u32 rtcpRxMultiLen;
    u8 reserved8[4];
    u64 rtcpRxMultiId;
    u32 modifyMode;               /* redirect modify mode; the server sets 1 */
    u32 svcMaxSsrc;               /* first SSRC of the restricted pair */
    u32 svcMinSsrc;               /* second SSRC of the restricted pair */
    u32 recvMode;                 /* 0 or 1 */
} StreamParam;
NUVI_STATIC_ASSERT(sizeof(StreamParam) == 6936, "StreamParam is 6936 bytes");
NUVI_STATIC_ASSERT(offsetof(StreamParam, ulSsrc) == 4, "ulSsrc at 4");
NUVI_STATIC_ASSERT(offsetof(StreamParam, bFixed) == 8, "bFixed at 8");
NUVI_STATIC_ASSERT(offsetof(StreamParam, bitrate) == 12, "bitrate at 12");
NUVI_STATIC_ASSERT(offsetof(StreamParam, jitterbufferMs) == 24, "jitterbufferMs at 24");
NUVI_STATIC_ASSERT(offsetof(StreamParam, autoRemote) == 32, "autoRemote at 32");
NUVI_STATIC_ASSERT(offsetof(StreamParam, snpInterval) == 36, "snpInterval at 36");
NUVI_STATIC_ASSERT(offsetof(StreamParam, snpSwitch) == 40, "snpSwitch at 40");
NUVI_STATIC_ASSERT(offsetof(StreamParam, extendId) == 44, "extendId at 44");
NUVI_STATIC_ASSERT(offsetof(StreamParam, arq) == 48, "arq at 48");
NUVI_STATIC_ASSERT(offsetof(StreamParam, antiLoss) == 52, "antiLoss at 52");
NUVI_STATIC_ASSERT(offsetof(StreamParam, vidProt) == 56, "vidProt at 56");
NUVI_STATIC_ASSERT(offsetof(StreamParam, protocol) == 60, "protocol at 60");
NUVI_STATIC_ASSERT(offsetof(StreamParam, localRtpAddr) == 64, "localRtpAddr at 64");
NUVI_STATIC_ASSERT(offsetof(StreamParam, localRtcpAddr) == 130, "localRtcpAddr at 130");
NUVI_STATIC_ASSERT(offsetof(StreamParam, dev) == 196, "dev at 196");
NUVI_STATIC_ASSERT(offsetof(StreamParam, portRange) == 260, "portRange at 260");
NUVI_STATIC_ASSERT(offsetof(StreamParam, castType) == 264, "castType at 264");
NUVI_STATIC_ASSERT(offsetof(StreamParam, remoteRtpAddr) == 268, "remoteRtpAddr at 268");
NUVI_STATIC_ASSERT(offsetof(StreamParam, remoteRtcpAddr) == 334, "remoteRtcpAddr at 334");
NUVI_STATIC_ASSERT(offsetof(StreamParam, multi) == 468, "multi at 468");
NUVI_STATIC_ASSERT(offsetof(StreamParam, multiNum) == 6868, "multiNum at 6868");
NUVI_STATIC_ASSERT(offsetof(StreamParam, rtpMultiLen) == 6872, "rtpMultiLen at 6872");
NUVI_STATIC_ASSERT(offsetof(StreamParam, rtpMultiId) == 6880, "rtpMultiId at 6880");
NUVI_STATIC_ASSERT(offsetof(StreamParam, rtcpTxMultiLen) == 6888, "rtcpTxMultiLen at 6888");
NUVI_STATIC_ASSERT(offsetof(StreamParam, rtcpTxMultiId) == 6896, "rtcpTxMultiId at 6896");
NUVI_STATIC_ASSERT(offsetof(StreamParam, rtcpRxMultiLen) == 6904, "rtcpRxMultiLen at 6904");
NUVI_STATIC_ASSERT(offsetof(StreamParam, rtcpRxMultiId) == 6912, "rtcpRxMultiId at 6912");
NUVI_STATIC_ASSERT(offsetof(StreamParam, modifyMode) == 6920, "modifyMode at 6920");
NUVI_STATIC_ASSERT(offsetof(StreamParam, svcMaxSsrc) == 6924, "svcMaxSsrc at 6924");
NUVI_STATIC_ASSERT(offsetof(StreamParam, svcMinSsrc) == 6928, "svcMinSsrc at 6928");
NUVI_STATIC_ASSERT(offsetof(StreamParam, recvMode) == 6932, "recvMode at 6932");

/* ---- StreamEncryptParam, the body of ConfigEncrypt ---- */
#define MP_CRYPTO_NONE 0u                     /* encryption switched off */
#define MP_CRYPTO_SEC 2u                      /* SecSecureCrypto */
#define MP_CRYPTO_SRTP 4u                     /* SrtpSecureCrypto */
#define MP_CRYPTO_ZIR 7u                      /* ZirSecureCrypto */

#define MP_KEY_MAX_LEN 128u
#define MP_SRTP_KEY_MAX 4u
#define MP_ZIR_KEY_MAX 2u
#define MP_SEC_ITEM_MAX 2u

typedef struct {
    u8 masterKeyLen;
    u8 masterKey[MP_KEY_MAX_LEN];
    u8 saltLen;
    u8 salt[MP_KEY_MAX_LEN];
    u8 mkiLen;
    u8 mki[MP_KEY_MAX_LEN];
    u8 reserved0;
    u32 keyLife;
    u8 reserved1[132];
} SrtpSecureKey;
NUVI_STATIC_ASSERT(sizeof(SrtpSecureKey) == 524, "SrtpSecureKey is 524 bytes");
NUVI_STATIC_ASSERT(offsetof(SrtpSecureKey, saltLen) == 129, "saltLen at 129");
NUVI_STATIC_ASSERT(offsetof(SrtpSecureKey, salt) == 130, "salt at 130");
NUVI_STATIC_ASSERT(offsetof(SrtpSecureKey, mkiLen) == 258, "mkiLen at 258");
NUVI_STATIC_ASSERT(offsetof(SrtpSecureKey, mki) == 259, "mki at 259");
NUVI_STATIC_ASSERT(offsetof(SrtpSecureKey, keyLife) == 388, "keyLife at 388");

typedef struct {
    u32 encAlg;
    u32 authAlg;
    u32 mkiMethod;
    u32 keyDeriveRate;
    u8 isRtpEnc;
    u8 isRtpAuth;
    u8 isRtcpEnc;
    u8 isRtcpAuth;
    u32 keyNum;                   /* 1..4 */
    u32 keyIndex;                 /* key in use */
    SrtpSecureKey keys[MP_SRTP_KEY_MAX];
    u32 rtpKeyLen;
    u32 rtpAuthKeyLen;
    u32 rtpSaltLen;
    u32 rtcpKeyLen;
    u32 rtcpAuthKeyLen;
    u32 rtcpSaltLen;
    u32 securityLevel;            /* 0 none, 1..4 */
} SrtpSecureCrypto;
NUVI_STATIC_ASSERT(sizeof(SrtpSecureCrypto) == 2152, "SrtpSecureCrypto is 2152 bytes");
NUVI_STATIC_ASSERT(offsetof(SrtpSecureCrypto, isRtpEnc) == 16, "isRtpEnc at 16");
NUVI_STATIC_ASSERT(offsetof(SrtpSecureCrypto, keyNum) == 20, "keyNum at 20");
NUVI_STATIC_ASSERT(offsetof(SrtpSecureCrypto, keys) == 28, "keys at 28");
NUVI_STATIC_ASSERT(offsetof(SrtpSecureCrypto, rtpKeyLen) == 2124, "rtpKeyLen at 2124");
NUVI_STATIC_ASSERT(offsetof(SrtpSecureCrypto, securityLevel) == 2148, "securityLevel at 2148");

typedef struct {
    u32 algorithm;
    u8 key[MP_KEY_MAX_LEN];
    u32 keylen;
    u8 pt;                        /* payload type written into protected packets */
    u8 reserved[3];
} ZirSecureKey;
NUVI_STATIC_ASSERT(sizeof(ZirSecureKey) == 140, "ZirSecureKey is 140 bytes");
NUVI_STATIC_ASSERT(offsetof(ZirSecureKey, keylen) == 132, "keylen at 132");
NUVI_STATIC_ASSERT(offsetof(ZirSecureKey, pt) == 136, "pt at 136");

typedef struct {
    ZirSecureKey keys[MP_ZIR_KEY_MAX];
    u32 algNum;                   /* at most 2 are used */
    u8 iv[MP_KEY_MAX_LEN];
    u32 ivlen;
    u8 aad[MP_KEY_MAX_LEN];       /* additional authenticated data */
    u32 addLen;
} ZirSecureCrypto;
NUVI_STATIC_ASSERT(sizeof(ZirSecureCrypto) == 548, "ZirSecureCrypto is 548 bytes");
NUVI_STATIC_ASSERT(offsetof(ZirSecureCrypto, algNum) == 280, "algNum at 280");
NUVI_STATIC_ASSERT(offsetof(ZirSecureCrypto, iv) == 284, "iv at 284");
NUVI_STATIC_ASSERT(offsetof(ZirSecureCrypto, ivlen) == 412, "ivlen at 412");
NUVI_STATIC_ASSERT(offsetof(ZirSecureCrypto, aad) == 416, "aad at 416");
NUVI_STATIC_ASSERT(offsetof(ZirSecureCrypto, addLen) == 544, "addLen at 544");

typedef struct {
    u8 needEncrypted;
    u8 reserved0[3];
    u32 EncryptAlgorith;
    u8 cipherKey[MP_KEY_MAX_LEN];
    u32 cipherKeySize;
    u8 needAuthed;
    u8 reserved1[3];
    u32 autnAlg;
    u8 authKey[MP_KEY_MAX_LEN];
    u32 authKeyLen;
    u8 salt[MP_KEY_MAX_LEN];
    u32 saltKeySize;
    u8 SyncFlag;
    u8 pt;
    u8 reserved2[2];
} SecSecureItem;
NUVI_STATIC_ASSERT(sizeof(SecSecureItem) == 416, "SecSecureItem is 416 bytes");
NUVI_STATIC_ASSERT(offsetof(SecSecureItem, EncryptAlgorith) == 4, "EncryptAlgorith at 4");
NUVI_STATIC_ASSERT(offsetof(SecSecureItem, cipherKey) == 8, "cipherKey at 8");
NUVI_STATIC_ASSERT(offsetof(SecSecureItem, cipherKeySize) == 136, "cipherKeySize at 136");
NUVI_STATIC_ASSERT(offsetof(SecSecureItem, needAuthed) == 140, "needAuthed at 140");
NUVI_STATIC_ASSERT(offsetof(SecSecureItem, autnAlg) == 144, "autnAlg at 144");
NUVI_STATIC_ASSERT(offsetof(SecSecureItem, authKey) == 148, "authKey at 148");
NUVI_STATIC_ASSERT(offsetof(SecSecureItem, authKeyLen) == 276, "authKeyLen at 276");
NUVI_STATIC_ASSERT(offsetof(SecSecureItem, salt) == 280, "salt at 280");
NUVI_STATIC_ASSERT(offsetof(SecSecureItem, saltKeySize) == 408, "saltKeySize at 408");
NUVI_STATIC_ASSERT(offsetof(SecSecureItem, SyncFlag) == 412, "SyncFlag at 412");
NUVI_STATIC_ASSERT(offsetof(SecSecureItem, pt) == 413, "pt at 413");

typedef struct {
    SecSecureItem items[MP_SEC_ITEM_MAX];
    u32 num;                      /* used items */
} SecSecureCrypto;
NUVI_STATIC_ASSERT(sizeof(SecSecureCrypto) == 836, "SecSecureCrypto is 836 bytes");
NUVI_STATIC_ASSERT(offsetof(SecSecureCrypto, num) == 832, "num at 832");

#define MP_CRYPTO_BODY_LEN 2152u

typedef struct {
    u32 cryptoType;               /* MP_CRYPTO_* */
    union {
        SecSecureCrypto sec;
        SrtpSecureCrypto srtp;
        ZirSecureCrypto zir;
        u8 raw[MP_CRYPTO_BODY_LEN];
    } body;
} StreamEncryptParam;
NUVI_STATIC_ASSERT(sizeof(StreamEncryptParam) == 2156, "StreamEncryptParam is 2156 bytes");
NUVI_STATIC_ASSERT(offsetof(StreamEncryptParam, body) == 4, "body at 4");

/* ---- smaller records ---- */
#define MP_KEEP_ALIVE_ADDR_LEN 54u

/* H.460 keep-alive of ConfigKeepAlive, 68 bytes. */
typedef struct {
    u32 interval;                 /* seconds */
    u32 payloadType;
    u16 port;                     /* remote port */
    char addr[MP_KEEP_ALIVE_ADDR_LEN]; /* remote address text */
    u32 multiId;
} MediaProcessKeepAlive;
NUVI_STATIC_ASSERT(sizeof(MediaProcessKeepAlive) == 68, "MediaProcessKeepAlive is 68 bytes");
NUVI_STATIC_ASSERT(offsetof(MediaProcessKeepAlive, port) == 8, "port at 8");
NUVI_STATIC_ASSERT(offsetof(MediaProcessKeepAlive, addr) == 10, "addr at 10");
NUVI_STATIC_ASSERT(offsetof(MediaProcessKeepAlive, multiId) == 64, "multiId at 64");

typedef struct {
    u32 lineBandwidth;            /* carried, not used by the server */
    u8 bandwidthDetect;           /* 1 on, 0 off */
    u8 autoBandwidth;             /* 1 on, 0 off */
    u8 reserved[2];
} MediaProcessUserParam;
NUVI_STATIC_ASSERT(sizeof(MediaProcessUserParam) == 8, "MediaProcessUserParam is 8 bytes");

typedef struct {
    u32 loss;                     /* per cent */
    u32 jitter;                   /* ms */
    u32 delay;                    /* ms */
} MediaProcessLogThreshold;
NUVI_STATIC_ASSERT(sizeof(MediaProcessLogThreshold) == 12, "MediaProcessLogThreshold is 12 bytes");

typedef struct {
    i32 totalDelay;               /* total audio delay */
    u32 secondDelay;
    u32 netJitter;                /* also applied to the user's video receive channels */
    u32 curJitter;                /* current audio jitter */
} MediaProcessExternalJitter;
NUVI_STATIC_ASSERT(sizeof(MediaProcessExternalJitter) == 16, "MediaProcessExternalJitter is 16 bytes");

typedef struct {
    /* line block */
    u32 userMaxBandwidth;
    u32 sendBitRate;              /* summed over the user's sessions */
    u32 recvBitRate;
    u32 detectRate;               /* effective rate of bandwidth detection */
    /* network block */
    u32 bitRate;                  /* bytes per second */
    u32 netLostPer;               /* per cent x 10 */
    u32 lostPer;                  /* residual, per cent x 10 */
    u32 lostPackets;
    u32 octetCount;
    u32 totalPackets;
    u32 totalControlRecvPackets;  /* received RTCP datagrams */
    u32 delay;                    /* RTCP round-trip time */
    u32 reserved0;
    /* error block */
    u32 verifyErrors;
    u32 reserved1;
    u32 ssrcChanges;
    u32 payloadChanges;
    /* jitter-buffer block */
    u32 jbInterval;
    u32 jbPackets;
    u32 jbHighIndex;
    u32 jbLowIndex;
    u32 jbNetJitter;
    u32 jbDiscardPackets;
    u32 jbDiscardBytes;
    u32 jbReturnPackets;
    u32 reserved2;
} StreamStatistics;
NUVI_STATIC_ASSERT(sizeof(StreamStatistics) == 104, "StreamStatistics is 104 bytes");
NUVI_STATIC_ASSERT(offsetof(StreamStatistics, bitRate) == 16, "bitRate at 16");
NUVI_STATIC_ASSERT(offsetof(StreamStatistics, verifyErrors) == 52, "verifyErrors at 52");
NUVI_STATIC_ASSERT(offsetof(StreamStatistics, jbInterval) == 68, "jbInterval at 68");
NUVI_STATIC_ASSERT(offsetof(StreamStatistics, jbNetJitter) == 84, "jbNetJitter at 84");

typedef struct {
    u32 strmNo;                   /* 0 when the statistics could not be read */
    StreamStatistics stats;
} StreamStatisticInfo;
NUVI_STATIC_ASSERT(sizeof(StreamStatisticInfo) == 108, "StreamStatisticInfo is 108 bytes");

#define MP_STAT_INFO_MAX 42u
#define MP_FLOW_ITEM_MAX 42u

typedef struct {
    u32 ssrc;
    u32 rate;                     /* kbit/s */
    char addr[MP_ADDR_TEXT_LEN];  /* network address text of the stream */
} StreamFlowItem;
NUVI_STATIC_ASSERT(sizeof(StreamFlowItem) == 72, "StreamFlowItem is 72 bytes");

/* A multi-stream bit-rate request or indication (TMMBR, TMMBN). */
typedef struct {
    u32 num;                      /* at most 42 */
    StreamFlowItem items[MP_FLOW_ITEM_MAX];
} StreamMultiFlow;
NUVI_STATIC_ASSERT(sizeof(StreamMultiFlow) == 3028, "StreamMultiFlow is 3028 bytes");

typedef struct {
    float lossRate;
    u32 constLostNum;             /* consecutive lost packets */
} StreamFecAdjust;
NUVI_STATIC_ASSERT(sizeof(StreamFecAdjust) == 8, "StreamFecAdjust is 8 bytes");

/* ---- events ---- */
typedef enum {
    STREAM_NOTIFY_FLOW_REQUEST = 0,      /* StreamMultiFlow */
    STREAM_NOTIFY_FLOW_INDICATION = 1,   /* StreamMultiFlow */
    STREAM_NOTIFY_IFRAME_REQUEST = 2,    /* no data */
    STREAM_NOTIFY_BITRATE_REQUEST = 3,   /* u32 rate */
    STREAM_NOTIFY_PAYLOAD_CHANGED = 4,   /* u8 payload type */
    STREAM_NOTIFY_REDUCE_BITRATE = 5,    /* u32 rate */
    STREAM_NOTIFY_FEC_REQUEST = 6,       /* StreamFecAdjust */
    STREAM_NOTIFY_HID = 7,               /* 1024 bytes, stream number 0 */
    STREAM_NOTIFY_BUTT
} StreamNotifyType;

#define MP_EVENT_DATA_LEN 3028u
#define MP_HID_NOTIFY_LEN 1024u

typedef struct {
    u32 eventId;                  /* StreamNotifyType */
    u32 strmNo;
    u8 data[MP_EVENT_DATA_LEN];   /* zero where the event carries less */
} MediaProcessEventBody;
NUVI_STATIC_ASSERT(sizeof(MediaProcessEventBody) == 3036, "MediaProcessEventBody is 3036 bytes");
NUVI_STATIC_ASSERT(offsetof(MediaProcessEventBody, data) == 8, "data at 8");

/* ---- bodies ---- */
/* Every request that names a stream (or a user, a queue, a line) starts with
 * that u32; a record behind it sits at offset 4. */
#define MP_BODY_HEAD_LEN 4u

#define MP_BODY_LEN_U32 4u                    /* stream number, user id, user type, queue id */
#define MP_BODY_LEN_TWO_U32 8u                /* AddStrmToUser, flows, AttachAppCtrlQueue */
#define MP_BODY_LEN_BIND_STRM_TO_QUEUE 12u
#define MP_BODY_LEN_INITIALIZE 256u           /* char[256] queue server name */
#define MP_BODY_LEN_CONFIG_PARAMETER (MP_BODY_HEAD_LEN + (u32)sizeof(StreamParam))                 /* 6940 */
#define MP_BODY_LEN_CONFIG_ENCRYPT (MP_BODY_HEAD_LEN + (u32)sizeof(StreamEncryptParam))            /* 2160 */
#define MP_BODY_LEN_SEND_MULTI_FLOW (MP_BODY_HEAD_LEN + (u32)sizeof(StreamMultiFlow))              /* 3032 */
#define MP_BODY_LEN_CONFIG_KEEP_ALIVE (MP_BODY_HEAD_LEN + (u32)sizeof(MediaProcessKeepAlive))      /* 72 */
#define MP_BODY_LEN_SET_USER_PARAM (MP_BODY_HEAD_LEN + (u32)sizeof(MediaProcessUserParam))         /* 12 */
#define MP_BODY_LEN_EXTERNAL_JITTER (MP_BODY_HEAD_LEN + (u32)sizeof(MediaProcessExternalJitter))   /* 20 */
#define MP_BODY_LEN_SET_LOG_THRESHOLD (MP_BODY_HEAD_LEN + (u32)sizeof(MediaProcessLogThreshold))   /* 16 */
/* GetStatisticInfos: u32 count, then count stream numbers. */
#define MP_BODY_LEN_GET_STATISTIC_INFOS(count) (MP_BODY_HEAD_LEN + 4u * (u32)(count))
/* DispatchMsg: u32 length n, then n bytes. */
#define MP_BODY_LEN_DISPATCH_MSG(n) (MP_BODY_HEAD_LEN + (u32)(n))

/* EnableSocketBypass body, 24 bytes. */
typedef struct {
    u32 strmNo;
    u8 enable;
    u8 reserved[3];
    u64 first;                    /* names the peer's socket-bypass queues */
    u64 second;
} MediaProcessSocketBypass;
NUVI_STATIC_ASSERT(sizeof(MediaProcessSocketBypass) == 24, "MediaProcessSocketBypass is 24 bytes");
NUVI_STATIC_ASSERT(offsetof(MediaProcessSocketBypass, first) == 8, "first at 8");
#define MP_BODY_LEN_ENABLE_SOCKET_BYPASS ((u32)sizeof(MediaProcessSocketBypass))

/* Replies. Most are a single u32 result. */
#define MP_REPLY_LEN_RESULT 4u
#define MP_REPLY_LEN_INIT_USER 8u                 /* result, user id */
/* ConfigParameter: result at 0, zero at 4, StreamParam at 8. */
#define MP_REPLY_PARAM_OFFSET 8u
#define MP_REPLY_LEN_CONFIG_PARAMETER (MP_REPLY_PARAM_OFFSET + (u32)sizeof(StreamParam))   /* 6944 */
/* GetStatistics: result, StreamStatistics. */
#define MP_REPLY_LEN_GET_STATISTICS (MP_REPLY_LEN_RESULT + (u32)sizeof(StreamStatistics))  /* 108 */
/* GetStatisticInfos: result at 0, count at 4, count StreamStatisticInfo at 8. */
#define MP_REPLY_INFOS_OFFSET 8u
#define MP_REPLY_LEN_GET_STATISTIC_INFOS(count) \
    (MP_REPLY_INFOS_OFFSET + (u32)sizeof(StreamStatisticInfo) * (u32)(count))

NUVI_EXTERN_C_END

#endif /* MEDIAPROCESS_MSG_H */
