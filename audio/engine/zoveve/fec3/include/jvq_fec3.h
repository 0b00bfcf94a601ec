/*
 * FEC3 frame redundancy for a ZovEVE instance. The encoder groups media RTP
 * packets into blocks of consecutive sequence numbers and emits "FR"
 * packets whose sub-blocks are copies or XOR parities of block members, as
 * the row of g_FRMap in use says; the decoder takes FR packets apart,
 * rebuilds one missing member of any parity group and hands out the media
 * packets. The rate control on the sending side picks the row and the Opus
 * rate from the receiver's 16-byte statistics reports; the receiving side
 * keeps those statistics (StatisticManager).
 *
 * The instance allocates an encoder of FEC3_ENCODER_BYTES and a decoder of
 * FEC3_DECODER_BYTES; their buffers are fixed inside. One task drives each;
 * nothing here locks.
 */
#ifndef JVQ_FEC3_H
#define JVQ_FEC3_H

#include "jvq_zoveve_base.h"

NUVI_EXTERN_C_BEGIN

/* Results (the ZovEVE codes). */
#define FEC3_OK 0u
#define FEC3_ERR_FAIL 1u
#define FEC3_ERR_VALUE 4u
#define FEC3_ERR_NULL 5u
#define FEC3_ERR_CODEC 206u        /* codec or rate outside the FEC3 tables */

#define FEC3_ENCODER_BYTES 241616u
#define FEC3_DECODER_BYTES 42504u
#define FEC3_ROWS 10u
#define FEC3_MAX_WORDS 8u          /* groups per FR packet */
#define FEC3_MAX_FR_PER_BLOCK 18u
#define FEC3_MAX_BLOCK 11u         /* positions a member mask can name */
#define FEC3_CACHE_ENTRIES 32u
#define FEC3_MEDIA_PAYLOAD_MAX 511u
#define FEC3_CACHE_PAYLOAD 512u
#define FEC3_FR_PAYLOAD_MAX 4608u
#define FEC3_FR_PKT_MAX (JVQ_ZOVEVE_RTP_HDR_LEN + FEC3_FR_PAYLOAD_MAX)
#define FEC3_OUT_MAX 32u           /* FR packets per output call */
#define FEC3_FLUSH_REPEAT 3u
#define FEC3_DEC_OUT_MAX 16u       /* media packets per decode call */
#define FEC3_PARITY_WAIT_MAX 16u
#define FEC3_DATA_HDR_LEN 8u
#define FEC3_PARITY_HDR_LEN 12u
#define FEC3_REPORT_LEN 16u
#define FEC3_REPORT_RING 8u
#define FEC3_SAMPLE_RING 15u
#define FEC3_RATES 10u
#define FEC3_BURST_CAP 14u
#define FEC3_STAT_WINDOW_MS 1000u

/* Sub-block header bits (little-endian words). */
#define FEC3_SUB_LAST 0x1u
#define FEC3_SUB_PARITY 0x2u
#define FEC3_SUB_EXT 0x4u
#define FEC3_SUB_LEN_SHIFT 3u
#define FEC3_SUB_LEN_MASK 0x1FFu
#define FEC3_SUB_FLAGGED 0x1000u
#define FEC3_PAR_LENXOR_SHIFT 12u
#define FEC3_PAR_MASK_SHIFT 21u

/* Statistics kinds of FeC3NcDecodeAddPack. */
#define FEC3_STAT_MEDIA 0u
#define FEC3_STAT_CHANNEL 1u

/* One row of the FR map. */
typedef struct Fec3FrMapRow {
    u32 ulLevel;
    u32 ulWords;           /* W: groups per FR packet */
    u32 ulFrPackets;       /* F: FR packets per block */
    u32 ulBlockSize;       /* B */
    u32 ulFlagged;         /* k: first FR packets whose copies are flagged */
    u32 ulOverhead;        /* bit/s */
    double dBwFactor;
    double dExpectedRatio;
    double dBlockThreshold;
    const u16 *pusMasks;   /* F x W words; bit (15 - p) = block position p */
} Fec3FrMapRow;
extern const Fec3FrMapRow g_FRMap[FEC3_ROWS];

/* A media packet as cached, fields in host order. */
typedef struct Fec3RtpCache {
    u8 ucValid;
    u8 ucVersion;
    u8 ucPadding;
    u8 ucExtension;
    u8 ucCsrcCount;
    u8 ucMarker;
    u8 ucPayloadType;
    u8 ucPad;
    u16 usSequence;
    u16 usPayloadLength;
    u32 ulTimestamp;
    u32 ulSsrc;
    u8 aucPayload[FEC3_CACHE_PAYLOAD];
} Fec3RtpCache;

/* An FR packet as sent (header in network order). */
typedef struct Fec3FrPacket {
    u8 aucData[FEC3_FR_PKT_MAX];
    i32 iLength;
} Fec3FrPacket;
NUVI_STATIC_ASSERT(sizeof(Fec3FrPacket) == 4624, "FR packet buffer is 4624 bytes");

/* A media packet handed out by the decoder (header in network order). */
typedef struct Fec3MediaPacket {
    u16 usLength;
    u8 aucData[528];
} Fec3MediaPacket;
NUVI_STATIC_ASSERT(sizeof(Fec3MediaPacket) == 530, "decoder output packet is 530 bytes");

/* The 16-byte report payload, little-endian u32 on the wire. */
typedef struct Fec3Report {
    u32 ulFlagged;         /* flagged FR packets since the last report */
    u32 ulUnflagged;
    u32 ulBurst;           /* largest channel loss burst of the last window */
    u32 ulLossRate;        /* channel loss, per mille */
} Fec3Report;
NUVI_STATIC_ASSERT(sizeof(Fec3Report) == FEC3_REPORT_LEN, "FEC3 report payload is 16 bytes");

/* The sending side's rate control. */
typedef struct Fec3RateCtrl {
    Fec3Report astReports[FEC3_REPORT_RING];
    u32 ulReportIndex;
    u32 ulLastFlagged;
    double dLastRatio;
    double dBlockRate;
    u32 ulCurRow;
    u32 ulTargetRow;
    u32 ulPrevRow;
    i32 iBlockHold;
    i32 iIncreaseHold;
    double dFastLoss;
    double dSlowLoss;
    u32 aulBurstRing[FEC3_SAMPLE_RING];
    u32 aulLossRing[FEC3_SAMPLE_RING];
    double adMaxRing[FEC3_SAMPLE_RING];
    u32 ulSampleIndex;
    u32 aulSendBw[FEC3_REPORT_RING];
    u32 ulSendBwIndex;
} Fec3RateCtrl;

typedef struct Fec3Encoder {
    u32 ulRow;
    u32 ulFrPackets;       /* F of the row in use */
    u32 ulBlockSize;       /* B */
    u32 ulWords;           /* W */
    const u16 *pusMasks;
    u32 ulDesiredRow;
    Fec3RtpCache astCache[FEC3_CACHE_ENTRIES]; /* by sequence modulo 32 */
    const Fec3RtpCache *apstMembers[FEC3_MAX_WORDS][FEC3_MAX_BLOCK];
    u32 ulBaseSet;
    u16 usPrevBase;
    u16 usCurBase;
    u32 ulPrevMade;        /* FR packets made for the previous block */
    u32 ulCurMade;
    u32 ulCurMadeMask;     /* bit j: FR packet j of the current block built */
    u32 ulFlushPending;
    Fec3FrPacket stFlush;
    Fec3FrPacket astFr[FEC3_OUT_MAX];
    u8 aucReady[FEC3_OUT_MAX];
    u32 ulReadIndex;
    u16 usOutSequence;     /* starts at 1 */
    u16 usPad;
    u32 ulLastTimestamp;
    Fec3RateCtrl *pstRate; /* allocated by Fec3EncodeInit */
} Fec3Encoder;
NUVI_STATIC_ASSERT(sizeof(Fec3Encoder) <= FEC3_ENCODER_BYTES, "encoder fits its block");

#ifdef __cplusplus
class StatisticManager;
#else
typedef struct StatisticManager StatisticManager;
#endif

typedef struct Fec3ParityCache {
    u32 ulHeader;          /* the parity sub-block's first word */
    u32 ulBase;            /* block base sequence */
    u32 ulTimestampXor;
    u8 ucWait;             /* 0 = free */
    u8 aucPayload[FEC3_MEDIA_PAYLOAD_MAX];
} Fec3ParityCache;

typedef struct Fec3Decoder {
    Fec3RtpCache astMedia[FEC3_CACHE_ENTRIES];    /* by sequence modulo 32 */
    Fec3ParityCache astParity[FEC3_CACHE_ENTRIES];
    const Fec3RtpCache *apstFound[FEC3_MAX_BLOCK];
    Fec3MediaPacket astOut[FEC3_DEC_OUT_MAX];
    u32 ulOutCount;
    u16 usLastMissing;
    u16 usPad;
    u32 ulArrivalTime;     /* set by the instance per received packet */
    u32 ulFlaggedCount;    /* FR packets since the last report */
    u32 ulUnflaggedCount;
    StatisticManager *pstStat;
} Fec3Decoder;
NUVI_STATIC_ASSERT(sizeof(Fec3Decoder) <= FEC3_DECODER_BYTES, "decoder fits its block");

/* Debug copies. */
typedef struct Fec3EncParams {
    u32 ulFrPackets;
    u32 ulBlockSize;
    u32 ulWords;
    u32 ulRow;
    double dBwFactor;
    u32 ulLevel;
    u32 ulLastFlagged;
    double dLastRatio;
    double dFastLoss;
    double dSlowLoss;
    u32 ulLastBurst;
    u32 ulLastLoss;
    double dLastMax;
} Fec3EncParams;

typedef struct Fec3DecParams {
    u32 ulChannelLossRate;  /* per mille */
    u32 ulMediaLossRate;    /* per mille */
    u32 ulMediaLost;        /* accumulated */
    u32 ulMediaBursts;      /* accumulated largest bursts */
    u32 ulFlaggedCount;
    u32 ulUnflaggedCount;
} Fec3DecParams;

/* Encoder. */
u32 Fec3EncodeInit(Fec3Encoder *encoder);
void Fec3EncodeRelease(Fec3Encoder *encoder);
u32 Fec3SwitchFRMask(Fec3Encoder *encoder);
/* packet: a media RTP packet of at least 12 bytes (network order). */
u32 Fec3EncodeProcess(Fec3Encoder *encoder, const u8 *packet, i32 length);
u32 FREncode(Fec3Encoder *encoder, u16 sequence);
/* Writes up to capacity (<= FEC3_OUT_MAX) FR packets; returns how many. */
i32 Fec3GetEncodeOut(Fec3Encoder *encoder, Fec3FrPacket *out, i32 capacity, u8 payloadType);
void Fec3GetEncodeParams(const Fec3Encoder *encoder, Fec3EncParams *out);

/* Decoder. */
u32 Fec3DecodeInit(Fec3Decoder *decoder);
void Fec3DecodeRelease(Fec3Decoder *decoder);
/* Returns the media packets written to out (at most capacity). */
i32 Fec3DecodeProcess(Fec3Decoder *decoder, const u8 *packet, i32 length, Fec3MediaPacket *out, i32 capacity);
void Fec3GetDecodeParams(const Fec3Decoder *decoder, Fec3DecParams *out);

/* Statistics on the receiving side. */
StatisticManager *FEC3_NC_CreateStatHandle(void);
void FEC3_NC_DeleteStatHandle(StatisticManager **handle);
void FeC3NcDecodeAddPack(StatisticManager *handle, u32 ssrc, u16 sequence, u32 time, u32 kind);
/* out: channel loss, media loss (per mille), media lost, media bursts. */
void FeC3NcDecodeGetStatInfo(const StatisticManager *handle, u32 out[4]);
/* 1 with ulBurst and ulLossRate filled (clears the channel's flag), 0 without a new evaluation. */
u32 FeC3NcDecodeGetRtcpPackInfo(StatisticManager *handle, Fec3Report *payload);
u32 FEC3NcDecodeGetLossRate(const StatisticManager *handle);

/* Reports. FEC3_GetRTCP: 1 on null or capacity below 16, else 0 (length 16
 * with a new evaluation, untouched without). FEC3_PutRTCP: data is the
 * 16-byte payload; 1 taken (codec's rate may be changed), 0 ignored. */
u32 FEC3_GetRTCP(Fec3Decoder *decoder, u8 *data, i32 *length, i32 capacity);
u32 FEC3_PutRTCP(Fec3Encoder *encoder, const u8 *data, i32 length, JvqZovEveCodecInfo *codec);

/* Rate control selection: 0 or FEC3_ERR_CODEC. */
u32 JVQ_ZovEVE_NetCtrl_SetCodecAndRed_FEC3(Fec3Encoder *encoder, JvqZovEveCodecInfo *codec);

NUVI_EXTERN_C_END

#endif
