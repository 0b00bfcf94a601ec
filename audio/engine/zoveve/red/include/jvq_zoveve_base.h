/*
 * What every ZovEVE part shares: the process-wide print hook and log level,
 * the parsed RTP packet record that the send and receive paths hand to the
 * redundancy and FEC3 code, and the codec information record of the codec
 * callbacks. Defined once here, at the bottom of the ZovEVE folders, so that
 * the redundancy (red/), FEC3 (fec3/) and instance code all use one copy.
 *
 * The print hook and log level are set by the first instance init that
 * finds no hook; nothing here locks (one task per instance, the hook is
 * written once).
 */
#ifndef JVQ_ZOVEVE_BASE_H
#define JVQ_ZOVEVE_BASE_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Largest RTP packet anywhere in ZovEVE. */
#define JVQ_ZOVEVE_PKT_MAX 2000u
#define JVQ_ZOVEVE_RTP_HDR_LEN 12u
#define JVQ_ZOVEVE_RTP_CSRC_MAX 15u
#define JVQ_ZOVEVE_LOG_TEXT_LEN 1024u
#define JVQ_ZOVEVE_CODEC_NAME_LEN 40u

/* Log levels. */
#define JVQ_ZOVEVE_LOG_ERR 0u
#define JVQ_ZOVEVE_LOG_WARN 1u
#define JVQ_ZOVEVE_LOG_INFO 2u
#define JVQ_ZOVEVE_LOG_DETAIL 4u

/* One finished log line at its level. */
typedef u32 (*JvqZovEvePrintFn)(u32 level, const char *text);
typedef u32 (*JvqZovEveTimeFn)(void);

/* Process-wide print hook and log level (0 = off). */
extern JvqZovEvePrintFn m_pPrintf;
extern u32 g_mZovEveLogFlag;

/* LOG_TRACE: nothing when enable is 0; else clears the shared 1024-byte text
 * and, when the log level is not 0 and at least level, formats into it and
 * hands (level, text) to the hook when one is set. */
void JvqZovEveLogTrace(u32 enable, u32 level, const char *format, ...) __attribute__((format(printf, 3, 4)));
#define LOG_TRACE(enable, level, ...) JvqZovEveLogTrace((enable), (level), __VA_ARGS__)

/* A parsed RTP packet (JVQ_ZovEVE_ParseRtpForRED fills it from {data,
 * length}). Fields are in host order; pucData is the caller's buffer, which
 * holds JVQ_ZOVEVE_PKT_MAX bytes wherever a function builds in place. */
typedef struct JvqRtpPacket {
    u8 *pucData;
    u32 ulLength;
    u8 ucVersion;
    u8 ucPadding;
    u8 ucExtension;
    u8 ucCsrcCount;
    u8 ucMarker;
    u8 ucPayloadType;
    u16 usSequence;
    u32 ulTimestamp;
    u32 ulSsrc;
    u32 aulCsrc[JVQ_ZOVEVE_RTP_CSRC_MAX];
    u16 usExtProfile;
    u16 usExtLength;      /* words */
    u8 *pucExtData;
    u32 ulHeaderLength;   /* 12 + 4 x CSRCs (+ 4 + 4 x extension words) */
    u8 *pucPayload;
    u32 ulPayloadLength;
} JvqRtpPacket;

/* Codec information between ZovEVE and the codec path (the get/set codec
 * callbacks); ZovEVE reads and writes these fields only. */
typedef struct JvqZovEveCodecInfo {
    char acName[JVQ_ZOVEVE_CODEC_NAME_LEN]; /* "opus", "opus-ec", ... */
    u32 ulSampleFreq;                       /* Hz */
    u32 ulBitRate;                          /* bit/s */
    u32 ulPacketDuration;                   /* samples */
    u8 ucInbandFec;
    u8 ucInbandFecLoss;                     /* percent */
    u8 aucReserved[10];
} JvqZovEveCodecInfo;
NUVI_STATIC_ASSERT(sizeof(JvqZovEveCodecInfo) == 64, "codec information record is 64 bytes");

NUVI_EXTERN_C_END

#endif
