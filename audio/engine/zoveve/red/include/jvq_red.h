/*
 * Redundant audio (RFC 2198) for a ZovEVE instance: the send role keeps the
 * last packets it sent and packs up to "depth" of them into each new packet;
 * the receive role takes RED packets apart and feeds every block, as an RTP
 * packet of its own, to the arrival buffer, which drops duplicates, keeps
 * sequence order and releases the oldest packet once waiting cannot bring
 * back a missing predecessor.
 *
 * Everything lives in fixed pools of packet entries inside JvqRedState (12
 * for the history, 100 for the arrival buffer); nothing is allocated per
 * packet. One task drives a state; nothing here locks.
 */
#ifndef JVQ_RED_H
#define JVQ_RED_H

#include "jvq_zoveve_base.h"

NUVI_EXTERN_C_BEGIN

/* Results (the ZovEVE codes). */
#define JVQ_RED_OK 0u
#define JVQ_RED_ERR_FAIL 1u         /* the arrival buffer's pool could not be built */
#define JVQ_RED_ERR_BLOCKS 2u       /* RED block headers or lengths do not fit the payload */
#define JVQ_RED_ERR_VALUE 4u
#define JVQ_RED_ERR_NULL 5u
#define JVQ_RED_NOT_APPLIED 6u      /* history not full in mode 0: packet unchanged */
#define JVQ_RED_POOL_EMPTY (-1)     /* pool results are signed */

#define JVQ_RED_PKT_MAX JVQ_ZOVEVE_PKT_MAX
#define JVQ_RED_HISTORY_ENTRIES 12u
#define JVQ_RED_HISTORY_FULL 10u    /* entries that make the history full */
#define JVQ_RED_ARRIVAL_ENTRIES 100u
#define JVQ_RED_DELIVERED_KEEP 33u
#define JVQ_RED_DEFAULT_PT 127u
#define JVQ_RED_TS_OFFSET_MAX 16383u
#define JVQ_RED_OFFSET_MAX 3u
#define JVQ_RED_BLOCK_HDR_LEN 4u
#define JVQ_RED_PRIMARY_HDR_LEN 1u
#define JVQ_RED_DISTANCE_MAX 9u     /* largest distance taken from a timestamp offset */
#define JVQ_RED_WAIT_MAX_MS 200
#define JVQ_RED_PERIOD_MS 1000u
#define JVQ_RED_PACKET_DELAY_MS 20

/* Modes. */
#define JVQ_RED_MODE_FULL_ONLY 0u   /* RED only with a depth and a full history */
#define JVQ_RED_MODE_ALWAYS 1u      /* every packet is a RED packet */

/* Words of the ZovEVE decoder status that the RED parser writes. */
#define JVQ_RED_DECSTAT_LAST_BLOCKS 5u
#define JVQ_RED_DECSTAT_LAST_ZERO 6u
#define JVQ_RED_DECSTAT_RED_COUNT 7u
#define JVQ_RED_DECSTAT_WORDS 52u

struct JvqRedPool;

/* One packet entry, owned by its pool. */
typedef struct JvqRedPacket {
    u8 aucData[JVQ_RED_PKT_MAX];
    i32 iLength;
    u32 ulPayloadPos;      /* history: payload position of the stored packet */
    u32 ulPayloadLength;   /* history */
    u32 ulTimestamp;       /* history */
    u8 ucPayloadType;      /* history */
    u8 ucReserved;
    u16 usSequence;        /* arrival */
    u32 ulDueTime;         /* arrival: ms */
    struct JvqRedPool *pstPool;
    struct JvqRedPacket *pstPrev;
    struct JvqRedPacket *pstNext;
    u8 aucReserved[128];
} JvqRedPacket;
NUVI_STATIC_ASSERT(sizeof(JvqRedPacket) == 2176, "packet entry is 2176 bytes");

typedef struct JvqRedPacketList {
    JvqRedPacket *pstHead;
    JvqRedPacket *pstTail;
    u32 ulCount;
} JvqRedPacketList;

/* A free list and a data list over caller-owned entries. */
typedef struct JvqRedPool {
    JvqRedPacketList stFree;
    JvqRedPacketList stData;
} JvqRedPool;

/* The receive role's arrival buffer. */
typedef struct JvqRedArrival {
    i32 iValidRedNum;       /* current: set per RED packet */
    i32 iValidRedMax;       /* largest current value of the running period */
    i32 iValidRedNumUsed;   /* the previous period's maximum */
    u32 ulValidRedSet;      /* a number was set once */
    i32 iPktDelay;          /* ms per packet */
    u8 ucRedDelay;
    u8 aucPad[3];
    i64 llPeriodStart;      /* ms; -1 = not started */
    JvqRedPacketList stList; /* sorted by sequence, highest at the head */
    i32 iPktCount;
    i32 aiDelivered[JVQ_RED_DELIVERED_KEEP]; /* -1 = none */
    u32 ulDeliveredNext;
    u32 aulDeliveredBits[65536u / 32u]; /* bit per sequence number in aiDelivered */
    u32 ulFec3LossRate;
    u32 ulFec3Mode;         /* never switched on */
    JvqZovEveTimeFn pfGetTime;
    JvqRedPool stPoolLists;
    JvqRedPool *pstPool;
    JvqRedPacket astEntries[JVQ_RED_ARRIVAL_ENTRIES];
} JvqRedArrival;

/* The redundant-audio state of a ZovEVE instance. */
typedef struct JvqRedState {
    u32 ulDepth;            /* redundant blocks per packet, 0 = none */
    u32 ulMax;              /* largest depth set so far */
    u32 ulMode;             /* JVQ_RED_MODE_* */
    u8 ucOffset;            /* 0..3: most recent packets skipped */
    u8 ucPayloadType;       /* RED payload type */
    u8 aucPad[2];
    JvqRedPool stHistoryLists;
    JvqRedPool *pstHistory; /* null in the receive role */
    JvqRedPacket astHistory[JVQ_RED_HISTORY_ENTRIES];
    u8 aucWork[JVQ_RED_PKT_MAX]; /* the RED packet being built */
    JvqRedArrival stArrival; /* used in the receive role */
} JvqRedState;

/* The entry points are the library's exports. */
#pragma GCC visibility push(default)

/* State. All return JVQ_RED_ERR_NULL on null, else the pool's or buffer's result. */
u32 JVQ_RED_Init(JvqRedState *state, JvqZovEveTimeFn getTime);
u32 JVQ_RED_Pack_Init(JvqRedState *state);
u32 JVQ_RED_Parse_Init(JvqRedState *state, JvqZovEveTimeFn getTime);
u32 JVQ_RED_SetREDParams(JvqRedState *state, u32 depth, u8 offset);
u32 JVQ_RED_GetREDParams(const JvqRedState *state, u32 *max, u32 *depth);
u32 JVQ_RED_SetREDPt(JvqRedState *state, u8 payloadType);
u32 JVQ_RED_GetREDPt(const JvqRedState *state, u8 *payloadType);
u32 JVQ_RED_SetREDMode(JvqRedState *state, u32 mode);
u32 JVQ_RED_InitDAPool(JvqRedState *state);

/* Packs the parsed packet in place (packet->pucData holds JVQ_RED_PKT_MAX
 * bytes; *length is the packet's length in and the RED length out).
 * 0 built, JVQ_RED_NOT_APPLIED, or an error. */
u32 JVQ_ZovEVE_RED_RedundancyPack(JvqRedState *state, JvqRtpPacket *packet, i32 *length);

/* Takes a received packet apart into the arrival buffer. sampleFreq (Hz) is
 * the decoder's; decStatus (JVQ_RED_DECSTAT_WORDS words) may be null.
 * 0, JVQ_RED_ERR_BLOCKS (nothing stored), JVQ_RED_ERR_NULL. */
u32 JVQ_ZovEVE_RED_RFC2198Parse(JvqRedState *state, u32 sampleFreq, const JvqRtpPacket *packet, i32 length,
                                u32 *blocks, u8 *redDelay, u32 *decStatus);

u32 JVQ_ZovEVE_RED_GetPkt(JvqRedState *state, u8 *buffer, i32 *length, u32 *got);
u32 JVQ_ZovEVE_RED_SetPacketDelay(JvqRedState *state, i32 ms);

/* Arrival buffer. */
u32 JVQ_ZovEVE_DA_Init(JvqRedArrival *buffer, JvqZovEveTimeFn getTime);
u32 JVQ_ZovEVE_DA_InitPool(JvqRedArrival *buffer);
/* packet: a whole RTP packet of 12..JVQ_RED_PKT_MAX bytes. */
u32 JVQ_ZovEVE_DA_PutPkt(JvqRedArrival *buffer, const u8 *packet, i32 length, u32 redIndex);
/* out holds JVQ_RED_PKT_MAX bytes; *got 1 with the packet, 0 while waiting. */
u32 JVQ_ZovEVE_DA_GetPkt(JvqRedArrival *buffer, u8 *out, i32 *length, u32 *got);
u32 JVQ_ZovEVE_DA_SetPacketDelay(JvqRedArrival *buffer, i32 ms);
u32 JVQ_ZovEVE_DA_SetRedPktNum(JvqRedArrival *buffer, i32 number, u8 redDelay);

/* Packet pool; the get functions return JVQ_RED_POOL_EMPTY on an empty list. */
i32 JVQ_ZovEVE_PacketPool_Init(JvqRedPool **pool, u32 n, JvqRedPool *lists, JvqRedPacket *entries);
i32 JVQ_ZovEVE_PacketPool_GetEmptyPack(JvqRedPool *pool, JvqRedPacket **entry);
i32 JVQ_ZovEVE_PacketPool_PutPack(JvqRedPool *pool, JvqRedPacket *entry);
i32 JVQ_ZovEVE_PacketPool_GetPack(JvqRedPool *pool, JvqRedPacket **entry);
i32 JVQ_ZovEVE_PacketPool_GetNum(const JvqRedPool *pool);
i32 JVQ_ZovEVE_PacketPool_RecyclePack(JvqRedPacket *entry);
i32 JVQ_ZovEVE_PacketPool_Destroy(JvqRedPool *pool);

#pragma GCC visibility pop

NUVI_EXTERN_C_END

#endif
