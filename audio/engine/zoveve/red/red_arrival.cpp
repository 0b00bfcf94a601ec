/*
 * The arrival buffer of the receive role: packets sorted by sequence number
 * (highest at the head), duplicates and already delivered ones dropped, and
 * the lowest one released once it has waited long enough or the span above
 * it shows that no redundant copy can still fill the gap before it.
 */
#include <cstring>

#include "red_internal.h"

// Ordering and release for received packets: PutPkt links each new one into a sorted list, and
// GetPkt hands out the tail when its wait or the sequence span allows. Both work over one fixed
// pool of entries, so a release frees the room for a later arrival. SetRedPktNum and
// SetPacketDelay feed the wait, and the redundancy number is smoothed by taking the maximum of a
// period. DA_Init has to run before the others, since they rely on its clock, pool and delivered
// set.
static void ClearList(JvqRedArrival *buffer)
{
    buffer->stList.pstHead = nullptr;
    buffer->stList.pstTail = nullptr;
    buffer->stList.ulCount = 0;
    buffer->iPktCount = 0;
}

// Empties the buffer but keeps the delivered set, so numbers remembered there are still dropped
// afterwards; only DA_Init forgets them.
u32 JVQ_ZovEVE_DA_InitPool(JvqRedArrival *buffer)
{
    if (buffer == nullptr) {
        return JVQ_RED_ERR_NULL;
    }
    // Entries still held are not recycled here, so the pool has to be rebuilt right after.
    ClearList(buffer);
    if (JVQ_ZovEVE_PacketPool_Init(&buffer->pstPool, JVQ_RED_ARRIVAL_ENTRIES, &buffer->stPoolLists,
                                   buffer->astEntries) != 0) {
        return JVQ_RED_ERR_FAIL;
    }
    return JVQ_RED_OK;
}

u32 JVQ_ZovEVE_DA_Init(JvqRedArrival *buffer, JvqZovEveTimeFn getTime)
{
    if (buffer == nullptr) {
        return JVQ_RED_ERR_NULL;
    }
    buffer->iValidRedNum = 0;
    buffer->iValidRedMax = 0;
    buffer->iValidRedNumUsed = 0;
    buffer->ulValidRedSet = 0;
    buffer->iPktDelay = JVQ_RED_PACKET_DELAY_MS;
    buffer->ucRedDelay = 0;
    buffer->llPeriodStart = -1;
    for (u32 i = 0; i < JVQ_RED_DELIVERED_KEEP; i++) {
        buffer->aiDelivered[i] = -1;
    }
    buffer->ulDeliveredNext = 0;
    memset(buffer->aulDeliveredBits, 0, sizeof(buffer->aulDeliveredBits));
    buffer->ulFec3LossRate = 0;
    buffer->ulFec3Mode = 0;
    buffer->pfGetTime = getTime;
    return JVQ_ZovEVE_DA_InitPool(buffer);
}

static void RecordDelivered(JvqRedArrival *buffer, u16 sequence)
{
    i32 old = buffer->aiDelivered[buffer->ulDeliveredNext];
    buffer->aiDelivered[buffer->ulDeliveredNext] = sequence;
    buffer->ulDeliveredNext = (buffer->ulDeliveredNext + 1) % JVQ_RED_DELIVERED_KEEP;
    /* A delivered number is never delivered again while remembered, so
     * the one leaving the history is nowhere else in it. */
    if (old >= 0) {
        // One bit per sequence number, 32 to a word: 70 is bit 6 of word 2.
        buffer->aulDeliveredBits[(u32)old >> 5] &= ~(1u << ((u32)old & 31u));
    }
    buffer->aulDeliveredBits[sequence >> 5] |= 1u << (sequence & 31u);
}

// A dropped packet also returns JVQ_RED_OK. redIndex backdates the entry: index 2 at 20 ms per
// packet counts as having waited 40 ms already.
u32 JVQ_ZovEVE_DA_PutPkt(JvqRedArrival *buffer, const u8 *packet, i32 length, u32 redIndex)
{
    if (buffer == nullptr || packet == nullptr) {
        return JVQ_RED_ERR_NULL;
    }
    if (length < (i32)JVQ_ZOVEVE_RTP_HDR_LEN || length > (i32)JVQ_RED_PKT_MAX) {
        return JVQ_RED_ERR_VALUE;
    }
    JvqRedPacket *entry = RedArrivalPlace(buffer, RedRd16(packet + 2), length, redIndex);
    if (entry != nullptr) {
        memcpy(entry->aucData, packet, (size_t)length);
    }
    return JVQ_RED_OK;
}

u32 JVQ_ZovEVE_DA_GetPkt(JvqRedArrival *buffer, u8 *out, i32 *length, u32 *got)
{
    if (buffer == nullptr || out == nullptr || length == nullptr || got == nullptr) {
        return JVQ_RED_ERR_NULL;
    }
    *got = 0;
    u32 now = RedArrivalNow(buffer);
    if (buffer->llPeriodStart < 0) {
        // Held in 64 bits so that no clock value equals the -1 mark; the cast back to u32 keeps
        // the difference right when the clock wraps.
        buffer->llPeriodStart = now;
    } else if (now - (u32)buffer->llPeriodStart > JVQ_RED_PERIOD_MS) {
        LOG_TRACE(1, JVQ_ZOVEVE_LOG_INFO, "iPktDelay:[%d] iValidRedNum:[%d] ucRedDelay:[%d]\r\n", buffer->iPktDelay,
                  buffer->iValidRedNumUsed, buffer->ucRedDelay);
        buffer->iValidRedNumUsed = buffer->iValidRedMax;
        buffer->iValidRedMax = 0;
        buffer->llPeriodStart = now;
    }
    if (buffer->iValidRedNumUsed > 1) {
        buffer->ucRedDelay = 0;
    }
    // 20 ms with 3 redundant blocks waits 60 ms; one block with ucRedDelay 1 waits 40 ms. With no
    // redundancy the wait is 0.
    i64 wait = (i64)buffer->iPktDelay * buffer->iValidRedNumUsed * (1 + buffer->ucRedDelay);
    if (wait > JVQ_RED_WAIT_MAX_MS) {
        wait = JVQ_RED_WAIT_MAX_MS;
    }
    JvqRedPacket *lowest = buffer->stList.pstTail;
    if (lowest == nullptr) {
        return JVQ_RED_OK;
    }
    i32 age = (i32)(now - lowest->ulDueTime);
    i32 span = RedSeqDif(buffer->stList.pstHead->usSequence, lowest->usSequence);
    // With 2 blocks in use, a span of 3 releases the packet before its time.
    if (age < wait && span <= buffer->iValidRedNumUsed) {
        return JVQ_RED_OK;
    }
    memcpy(out, lowest->aucData, (size_t)lowest->iLength);
    *length = lowest->iLength;
    *got = 1;
    RecordDelivered(buffer, lowest->usSequence);
    RedListUnlink(&buffer->stList, lowest);
    buffer->iPktCount--;
    // Must follow the unlink, because recycling overwrites the entry's links.
    RedRecycle(lowest);
    return JVQ_RED_OK;
}

// Changes the wait of packets already held, while their due times keep the earlier value.
u32 JVQ_ZovEVE_DA_SetPacketDelay(JvqRedArrival *buffer, i32 ms)
{
    if (buffer == nullptr) {
        return JVQ_RED_ERR_NULL;
    }
    buffer->iPktDelay = ms;
    return JVQ_RED_OK;
}

u32 JVQ_ZovEVE_DA_SetRedPktNum(JvqRedArrival *buffer, i32 number, u8 redDelay)
{
    if (buffer == nullptr) {
        return JVQ_RED_ERR_NULL;
    }
    buffer->iValidRedNum = number;
    if (number > buffer->iValidRedMax) {
        buffer->iValidRedMax = number;
    }
    // The first number applies at once; later ones take effect through the period's maximum in
    // GetPkt.
    if (buffer->ulValidRedSet == 0) {
        buffer->iValidRedNumUsed = number;
        buffer->ulValidRedSet = 1;
    }
    buffer->ucRedDelay = redDelay;
    return JVQ_RED_OK;
}
