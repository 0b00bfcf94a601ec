/*
 * Redundant audio (RFC 2198): the RED state's setters, the send role's
 * packer over its 12-entry history and the receive role's parser into the
 * arrival buffer (red_arrival.cpp).
 */
#include <cstring>

#include "red_internal.h"

/* A block length field has 10 bits. */
static const u32 kBlockLenMax = 0x3FFu;
static const u32 kRtpSamplesPer20ms = 50u;

u32 JVQ_RED_Pack_Init(JvqRedState *state)
{
    if (state == nullptr) {
        return JVQ_RED_ERR_NULL;
    }
    state->ulDepth = 0;
    state->ulMax = 0;
    state->ulMode = JVQ_RED_MODE_ALWAYS;
    state->ucOffset = 0;
    state->ucPayloadType = JVQ_RED_DEFAULT_PT;
    if (JVQ_ZovEVE_PacketPool_Init(&state->pstHistory, JVQ_RED_HISTORY_ENTRIES, &state->stHistoryLists,
                                   state->astHistory) != 0) {
        return JVQ_RED_ERR_FAIL;
    }
    return JVQ_RED_OK;
}

u32 JVQ_RED_Parse_Init(JvqRedState *state, JvqZovEveTimeFn getTime)
{
    if (state == nullptr) {
        return JVQ_RED_ERR_NULL;
    }
    state->ulDepth = 0;
    state->ulMax = 0;
    state->ulMode = JVQ_RED_MODE_ALWAYS;
    state->ucOffset = 0;
    state->ucPayloadType = JVQ_RED_DEFAULT_PT;
    state->pstHistory = nullptr;
    return JVQ_ZovEVE_DA_Init(&state->stArrival, getTime);
}

u32 JVQ_RED_Init(JvqRedState *state, JvqZovEveTimeFn getTime)
{
    u32 ret = JVQ_RED_Pack_Init(state);
    if (ret != JVQ_RED_OK) {
        return ret;
    }
    return JVQ_ZovEVE_DA_Init(&state->stArrival, getTime);
}

u32 JVQ_RED_SetREDParams(JvqRedState *state, u32 depth, u8 offset)
{
    if (state == nullptr) {
        return JVQ_RED_ERR_NULL;
    }
    /* The offset shares bits 23..22 of a block header. */
    if (offset > JVQ_RED_OFFSET_MAX) {
        return JVQ_RED_ERR_VALUE;
    }
    state->ulDepth = depth;
    state->ucOffset = offset;
    if (depth > state->ulMax) {
        state->ulMax = depth;
    }
    return JVQ_RED_OK;
}

u32 JVQ_RED_GetREDParams(const JvqRedState *state, u32 *max, u32 *depth)
{
    if (state == nullptr) {
        return JVQ_RED_ERR_NULL;
    }
    if (max != nullptr) {
        *max = state->ulMax;
    }
    if (depth != nullptr) {
        *depth = state->ulDepth;
    }
    return JVQ_RED_OK;
}

u32 JVQ_RED_SetREDPt(JvqRedState *state, u8 payloadType)
{
    if (state == nullptr) {
        return JVQ_RED_ERR_NULL;
    }
    state->ucPayloadType = payloadType;
    return JVQ_RED_OK;
}

u32 JVQ_RED_GetREDPt(const JvqRedState *state, u8 *payloadType)
{
    if (state == nullptr || payloadType == nullptr) {
        return JVQ_RED_ERR_NULL;
    }
    *payloadType = state->ucPayloadType;
    return JVQ_RED_OK;
}

u32 JVQ_RED_SetREDMode(JvqRedState *state, u32 mode)
{
    if (state == nullptr) {
        return JVQ_RED_ERR_NULL;
    }
    state->ulMode = mode;
    return JVQ_RED_OK;
}

u32 JVQ_RED_InitDAPool(JvqRedState *state)
{
    return state != nullptr ? JVQ_ZovEVE_DA_InitPool(&state->stArrival) : JVQ_RED_ERR_NULL;
}

u32 JVQ_ZovEVE_RED_GetPkt(JvqRedState *state, u8 *buffer, i32 *length, u32 *got)
{
    return state != nullptr ? JVQ_ZovEVE_DA_GetPkt(&state->stArrival, buffer, length, got) : JVQ_RED_ERR_NULL;
}

u32 JVQ_ZovEVE_RED_SetPacketDelay(JvqRedState *state, i32 ms)
{
    return state != nullptr ? JVQ_ZovEVE_DA_SetPacketDelay(&state->stArrival, ms) : JVQ_RED_ERR_NULL;
}

/* The parsed record must describe bytes inside [data, data + length). */
static bool RecordFits(const JvqRtpPacket *packet, i32 length)
{
    if (packet->pucData == nullptr || length < (i32)JVQ_ZOVEVE_RTP_HDR_LEN || length > (i32)JVQ_RED_PKT_MAX) {
        return false;
    }
    if (packet->ulHeaderLength < JVQ_ZOVEVE_RTP_HDR_LEN || packet->ulHeaderLength > (u32)length) {
        return false;
    }
    return packet->pucPayload == packet->pucData + packet->ulHeaderLength &&
           packet->ulPayloadLength == (u32)length - packet->ulHeaderLength;
}

/* Stores the unpacked packet at the tail of the history in a free entry
 * (12 entries hold at most 10 packets), before the packet is packed in
 * place; a full history then lets its oldest entry go. */
static void StoreHistory(JvqRedState *state, const JvqRtpPacket *packet, i32 length)
{
    JvqRedPacket *entry = RedListPopHead(&state->pstHistory->stFree);
    if (entry == nullptr) {
        LOG_TRACE(1, JVQ_ZOVEVE_LOG_WARN, "RED history has no entry, sn:[%u] not stored\r\n", packet->usSequence);
        return;
    }
    memcpy(entry->aucData, packet->pucData, (size_t)length);
    entry->iLength = length;
    entry->ulPayloadPos = packet->ulHeaderLength;
    entry->ulPayloadLength = packet->ulPayloadLength;
    entry->ulTimestamp = packet->ulTimestamp;
    entry->ucPayloadType = packet->ucPayloadType;
    RedListAppend(&state->pstHistory->stData, entry);
}

static void DropOldest(JvqRedState *state)
{
    JvqRedPacket *oldest = RedListPopHead(&state->pstHistory->stData);
    if (oldest != nullptr) {
        RedRecycle(oldest);
    }
}

/* Turns the packet into the RED packet in place: the payload moves behind
 * the block headers, the primary header and the blocks' data (blockBytes
 * in all); returns the RED length. */
static i32 BuildRed(JvqRedState *state, JvqRtpPacket *packet, JvqRedPacket *const *blocks, u32 nBlocks, u32 blockBytes)
{
    u8 *out = packet->pucData;
    u32 hdr = packet->ulHeaderLength;
    u32 data = hdr + JVQ_RED_BLOCK_HDR_LEN * nBlocks + JVQ_RED_PRIMARY_HDR_LEN;
    u32 primary = data + blockBytes;
    memmove(out + primary, out + hdr, packet->ulPayloadLength);
    out[1] = (u8)((out[1] & 0x80u) | (state->ucPayloadType & 0x7Fu));
    u32 fixed = 0x80000000u | ((u32)state->ucOffset << 22);
    u8 *head = out + hdr;
    for (u32 i = 0; i < nBlocks; i++) {
        const JvqRedPacket *b = blocks[i];
        u32 tsOffset = packet->ulTimestamp - b->ulTimestamp;
        RedWr32(head, fixed | ((u32)(b->ucPayloadType & 0x7Fu) << 24) | (tsOffset << 10) | b->ulPayloadLength);
        head += JVQ_RED_BLOCK_HDR_LEN;
        memcpy(out + data, b->aucData + b->ulPayloadPos, b->ulPayloadLength);
        data += b->ulPayloadLength;
    }
    *head = (u8)(packet->ucPayloadType & 0x7Fu);
    return (i32)(primary + packet->ulPayloadLength);
}

/* Picks the depth entries that precede the offset most recent ones, oldest
 * first; drops those whose timestamp offset does not fit 14 bits and stops
 * at the first that would make the packet too long; *blockBytes is the
 * data the picked ones carry. */
static u32 PickBlocks(JvqRedState *state, const JvqRtpPacket *packet, JvqRedPacket **blocks, u32 *blockBytes)
{
    u32 count = state->pstHistory->stData.ulCount;
    u32 offset = state->ucOffset;
    u32 depth = state->ulDepth;
    if (offset >= count) {
        return 0;
    }
    if (depth > count - offset) {
        depth = count - offset;
    }
    /* From the newest back: skip offset entries, take depth, oldest first. */
    JvqRedPacket *all[JVQ_RED_HISTORY_ENTRIES];
    JvqRedPacket *e = state->pstHistory->stData.pstTail;
    for (u32 i = 0; i < offset && e != nullptr; i++) {
        e = e->pstPrev;
    }
    for (u32 i = depth; i > 0 && e != nullptr; i--) {
        all[i - 1] = e;
        e = e->pstPrev;
    }
    /* Room for the new packet, its primary header and the block headers. */
    u32 used = packet->ulHeaderLength + JVQ_RED_PRIMARY_HDR_LEN + packet->ulPayloadLength;
    u32 limit = (JVQ_RED_PKT_MAX - 1u) - JVQ_RED_BLOCK_HDR_LEN * depth;
    u32 n = 0;
    for (u32 i = 0; i < depth; i++) {
        JvqRedPacket *b = all[i];
        if (used + b->ulPayloadLength > limit) {
            break;
        }
        u32 tsOffset = packet->ulTimestamp - b->ulTimestamp;
        if (tsOffset > JVQ_RED_TS_OFFSET_MAX) {
            RedListUnlink(&state->pstHistory->stData, b);
            RedRecycle(b);
            continue;
        }
        /* A block longer than its 10-bit length field cannot be described. */
        if (b->ulPayloadLength > kBlockLenMax) {
            continue;
        }
        used += b->ulPayloadLength;
        *blockBytes += b->ulPayloadLength;
        blocks[n++] = b;
    }
    return n;
}

u32 JVQ_ZovEVE_RED_RedundancyPack(JvqRedState *state, JvqRtpPacket *packet, i32 *length)
{
    if (state == nullptr || packet == nullptr || length == nullptr || state->pstHistory == nullptr) {
        return JVQ_RED_ERR_NULL;
    }
    if (!RecordFits(packet, *length)) {
        return JVQ_RED_ERR_VALUE;
    }
    if (state->ulMode == JVQ_RED_MODE_FULL_ONLY && state->ulDepth == 0) {
        LOG_TRACE(1, JVQ_ZOVEVE_LOG_ERR, "JVQ_ZovEVE_RED_RedundancyPack eRedMode:[%d] \r\n", (int)state->ulMode);
        return JVQ_RED_OK;
    }
    /* Even the primary-only form adds a byte. */
    if ((u32)*length + JVQ_RED_PRIMARY_HDR_LEN > JVQ_RED_PKT_MAX) {
        LOG_TRACE(1, JVQ_ZOVEVE_LOG_ERR, "JVQ_ZovEVE_RED_RedundancyPack packet too long:[%d]\r\n", *length);
        return JVQ_RED_ERR_VALUE;
    }
    u32 count = state->pstHistory->stData.ulCount;
    bool full = count >= JVQ_RED_HISTORY_FULL;
    bool build = state->ulMode == JVQ_RED_MODE_ALWAYS || full;
    JvqRedPacket *blocks[JVQ_RED_HISTORY_ENTRIES];
    u32 blockBytes = 0;
    u32 n = (build && full && state->ulDepth > 0) ? PickBlocks(state, packet, blocks, &blockBytes) : 0;
    StoreHistory(state, packet, *length);
    if (build) {
        *length = BuildRed(state, packet, blocks, n, blockBytes);
    }
    if (full) {
        DropOldest(state);
    }
    return full ? JVQ_RED_OK : JVQ_RED_NOT_APPLIED;
}

/* Builds one RTP packet from the RED header straight into its arrival
 * entry; a packet the buffer would drop is not built at all. */
static inline __attribute__((always_inline)) void PutBlock(JvqRedState *state, const JvqRtpPacket *packet,
                                                           u8 payloadType, u16 sequence, u32 timestamp, const u8 *data,
                                                           u32 len, u32 redIndex)
{
    u32 hdr = packet->ulHeaderLength;
    JvqRedPacket *entry = RedArrivalPlace(&state->stArrival, sequence, (i32)(hdr + len), redIndex);
    if (entry == nullptr) {
        return;
    }
    u8 *out = entry->aucData;
    /* Most headers have no CSRC and no extension: a fixed copy. */
    if (hdr == JVQ_ZOVEVE_RTP_HDR_LEN) {
        memcpy(out, packet->pucData, JVQ_ZOVEVE_RTP_HDR_LEN);
    } else {
        memcpy(out, packet->pucData, hdr);
    }
    out[1] = (u8)((out[1] & 0x80u) | (payloadType & 0x7Fu));
    RedWr16(out + 2, sequence);
    RedWr32(out + 4, timestamp);
    memcpy(out + hdr, data, len);
}

u32 JVQ_ZovEVE_RED_RFC2198Parse(JvqRedState *state, u32 sampleFreq, const JvqRtpPacket *packet, i32 length, u32 *blocks,
                                u8 *redDelay, u32 *decStatus)
{
    if (state == nullptr) {
        LOG_TRACE(1, JVQ_ZOVEVE_LOG_ERR, "pstZovEVE null\r\n");
        return JVQ_RED_ERR_NULL;
    }
    if (packet == nullptr || blocks == nullptr || redDelay == nullptr) {
        return JVQ_RED_ERR_NULL;
    }
    if (!RecordFits(packet, length)) {
        return JVQ_RED_ERR_BLOCKS;
    }
    if (packet->ucPayloadType != (state->ucPayloadType & 0x7Fu)) {
        (void)JVQ_ZovEVE_DA_PutPkt(&state->stArrival, packet->pucData, length, 0);
        return JVQ_RED_OK;
    }
    const u8 *payload = packet->pucPayload;
    u32 payloadLen = packet->ulPayloadLength;
    /* Block headers are read only while they lie inside the payload. */
    u32 pos = 0;
    u32 n = 0;
    u32 sum = 0;
    while (pos < payloadLen && (payload[pos] & 0x80u) != 0) {
        if (payloadLen - pos < JVQ_RED_BLOCK_HDR_LEN) {
            return JVQ_RED_ERR_BLOCKS;
        }
        sum += RedRd32(payload + pos) & kBlockLenMax;
        n++;
        pos += JVQ_RED_BLOCK_HDR_LEN;
    }
    if (pos >= payloadLen || sum + JVQ_RED_BLOCK_HDR_LEN * n + JVQ_RED_PRIMARY_HDR_LEN >= payloadLen) {
        return JVQ_RED_ERR_BLOCKS;
    }
    u32 samples20ms = sampleFreq / kRtpSamplesPer20ms;
    u32 data = JVQ_RED_BLOCK_HDR_LEN * n + JVQ_RED_PRIMARY_HDR_LEN;
    for (u32 i = 0; i < n; i++) {
        u32 word = RedRd32(payload + JVQ_RED_BLOCK_HDR_LEN * i);
        u32 k = n - i;
        u32 tsOffset = (word >> 10) & JVQ_RED_TS_OFFSET_MAX;
        u32 len = word & kBlockLenMax;
        if (sampleFreq >= kRtpSamplesPer20ms && tsOffset != k * samples20ms) {
            u32 fromOffset = tsOffset / samples20ms;
            if (fromOffset > JVQ_RED_DISTANCE_MAX) {
                LOG_TRACE(1, JVQ_ZOVEVE_LOG_ERR, "uiSnDiff[%d] err\r\n", (int)fromOffset);
            } else if (fromOffset > 0) {
                /* 0 would give the primary's own sequence number. */
                k = fromOffset;
            }
        }
        /* A copy of a packet delivered already goes no further. */
        u16 sequence = (u16)(packet->usSequence - k);
        if (!RedWasDelivered(&state->stArrival, sequence)) {
            PutBlock(state, packet, (u8)((word >> 24) & 0x7Fu), sequence, packet->ulTimestamp - tsOffset,
                     payload + data, len, k);
        }
        data += len;
        if (decStatus != nullptr) {
            decStatus[JVQ_RED_DECSTAT_RED_COUNT]++;
        }
    }
    PutBlock(state, packet, (u8)(payload[pos] & 0x7Fu), packet->usSequence, packet->ulTimestamp, payload + data,
             payloadLen - data, 0);
    *blocks = n;
    *redDelay = 0;
    if (decStatus != nullptr) {
        decStatus[JVQ_RED_DECSTAT_LAST_BLOCKS] = n;
        decStatus[JVQ_RED_DECSTAT_LAST_ZERO] = 0;
    }
    return JVQ_RED_OK;
}
