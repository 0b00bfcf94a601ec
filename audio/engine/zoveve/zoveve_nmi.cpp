// Network measurement: loss tables per block of 50 sequence numbers, the
// receive and send bandwidth and the total delay.
#include "zoveve_nmi.h"

#include <string.h>

#include "zoveve_log.h"

namespace {

// Cuts both directions of the stream into blocks of 50 sequence numbers that start on multiples of
// 50. On receipt a packet passes the delay analysis, then the block accounting, then the sorted
// list from which the loss table is built; sending measures bandwidth per block and can carry the
// measured delay to the peer. Results wait behind ready flags until a getter or an outgoing packet
// takes them.
constexpr i32 kBlock = ZOVEVE_NMI_BLOCK;

u16 Be16(const u8 *p)
{
    return static_cast<u16>(p[0] << 8 | p[1]);
}

u32 Be32(const u8 *p)
{
    return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 | static_cast<u32>(p[2]) << 8 | p[3];
}

// The next multiple of 50 after sn, as the measurement numbers blocks.
u16 NextBlock(u16 sn)
{
    // The result lies after sn even when sn is itself a multiple: 120 and 100 both give 150. Near
    // the wrap, 65500 becomes 14 and then 0.
    const u32 v = (static_cast<u32>(sn) + kBlock) % 65536u;
    return static_cast<u16>(v - v % kBlock);
}

// Returns 0 when no time has passed, which avoids the division by zero. The i64 product leaves
// room for the factor of 1000.
u32 PerSecond(i64 bytes, u32 elapsedMs)
{
    return elapsedMs == 0 ? 0 : static_cast<u32>(bytes * 1000 / elapsedMs);
}

// Bursts of 1 to 9 have a slot of their own. Those of 10 or more share the last slot, so their
// lengths are summed in longTotal because the count alone would lose them.
void AddBurst(ZovEVELossEntry *half, u32 n, u32 *longTotal)
{
    if (n == 0) {
        return;
    }
    if (n <= 9) {
        half[n - 1].uiCnt++;
    } else {
        half[9].uiCnt++;
        *longTotal += n;
    }
}

// The block's table from its list of received sequence numbers.
void FillTable(const ZovEVENmi *n, ZovEVELossTable *t)
{
    // Walks the list from the newest number to the oldest, which relies on the descending order
    // kept by ListPacket. For block 100 to 149 with 110 and 111 missing it finds runs of 38 and 10
    // and one loss of 2: astRun[9] gets count 2 and value 960, astLoss[1] count 1 and value 40.
    memset(t, 0, sizeof(*t));
    if (n->iListCnt <= 0) {
        return;
    }
    u32 longLoss = 0;
    u32 longRun = 0;
    const u16 last = static_cast<u16>(n->usBlockSn + kBlock - 1);
    const u16 head = n->astList[0].usSn;
    // Packets missing at the end of the block have no later neighbour in the list, so they are
    // counted against the block's last number. The start of the block is handled the same way
    // after the loop.
    if (JVQ_ZovEVE_Base_SeqNumberCMP(last, head) != 0) {
        AddBurst(t->astLoss, static_cast<u32>(JVQ_ZovEVE_Base_SeqNumberDif(last, head)), &longLoss);
    }
    u32 run = 1;
    for (i32 i = 1; i < n->iListCnt; i++) {
        const i32 d = JVQ_ZovEVE_Base_SeqNumberDif(n->astList[i - 1].usSn, n->astList[i].usSn);
        if (d == 1) {
            run++;
            continue;
        }
        AddBurst(t->astRun, run, &longRun);
        AddBurst(t->astLoss, static_cast<u32>(d - 1), &longLoss);
        run = 1;
    }
    AddBurst(t->astRun, run, &longRun);
    const u16 low = n->astList[n->iListCnt - 1].usSn;
    if (JVQ_ZovEVE_Base_SeqNumberCMP(low, n->usBlockSn) != 0) {
        AddBurst(t->astLoss, static_cast<u32>(JVQ_ZovEVE_Base_SeqNumberDif(low, n->usBlockSn)), &longLoss);
    }
    for (u32 i = 0; i < 9; i++) {
        t->astLoss[i].uiValue = t->astLoss[i].uiCnt * (i + 1) * 20;
        t->astRun[i].uiValue = t->astRun[i].uiCnt * (i + 1) * 20;
    }
    t->astLoss[9].uiValue = longLoss * 20;
    t->astRun[9].uiValue = longRun * 20;
}

// Collects how much later than its timestamp each packet came, and derives a total delay once the
// array is full. The packet that finds the array full triggers the evaluation, and its own
// difference is not stored.
u32 DelayAnalyse(ZovEVENmi *n, u32 ts, u32 arrival)
{
    if (n->uiSampleFreq == 0) {
        return JVQ_ZOVEVE_ERR_VALUE;
    }
    if (n->uiDelayStarted == 0) {
        n->uiDelayStarted = 1;
        n->uiPrevTs = ts;
        n->uiPrevArrival = arrival;
        n->iDeltaIdx = 0;
        return JVQ_ZOVEVE_OK;
    }
    const i32 arrDif = JVQ_ZovEVE_Base_SystemTimeDif(arrival, n->uiPrevArrival);
    // The signed cast keeps the difference right across a timestamp wrap and makes an older packet
    // negative.
    const i64 tsDif = static_cast<i32>(ts - n->uiPrevTs);
    if (tsDif == 0) {
        return JVQ_ZOVEVE_OK;
    }
    n->uiPrevTs = ts;
    n->uiPrevArrival = arrival;
    if (n->iDeltaIdx < ZOVEVE_NMI_DELTAS) {
        // At 16 kHz a timestamp step of 320 is 20 ms, so an arrival gap of 35 ms stores 15.
        n->asDelta[n->iDeltaIdx++] = static_cast<i16>(arrDif - tsDif * 1000 / n->uiSampleFreq);
        return JVQ_ZOVEVE_OK;
    }
    n->iDeltaIdx = 0;
    i32 below = 0;
    i32 still = 0;
    i32 sum = 0;
    for (i32 i = 0; i < ZOVEVE_NMI_DELTAS; i++) {
        const i32 d = n->asDelta[i];
        below += d < -1 ? 1 : 0;
        still += (d == 0 || d == -1) ? 1 : 0;
        sum += d;
    }
    // Counts as a growing delay if no packet came over 1 ms early and at most two were on time (0
    // or -1). Otherwise a pending delay is withdrawn.
    if (below == 0 && still <= 2) {
        LOG_TRACE(1, ZOVEVE_LOG_INFO, ". JVQ_ZovEVE_NMI_DelayAnalyse, total time %d NoBlockCount %d ,iBlockCount %d ",
                  sum, still, ZOVEVE_NMI_DELTAS - still);
        n->usTotalDelay = static_cast<u16>(sum > 24 ? sum : 24);
        n->usTotalDelayReady = 1;
    } else {
        n->usTotalDelay = 0;
        n->usTotalDelayReady = 0;
    }
    return JVQ_ZOVEVE_OK;
}

// Variant for version 29 with its own start state. It needs an unbroken series of late packets and
// sums their full arrival gaps, not just the excess.
u32 DelayAnalyse29(ZovEVENmi *n, u32 ts, u32 arrival)
{
    if (n->uiSampleFreq == 0) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, "JVQ_ZovEVE_NMI_DelayAnalyse29, pstNMI->iSampleFreq == 0");
        return JVQ_ZOVEVE_ERR_VALUE;
    }
    if (n->uiDelayStarted29 == 0) {
        n->uiDelayStarted29 = 1;
        n->uiPrevTs29 = ts;
        n->uiPrevArrival29 = arrival;
        return JVQ_ZOVEVE_OK;
    }
    const i32 arrDif = JVQ_ZovEVE_Base_SystemTimeDif(arrival, n->uiPrevArrival29);
    const i64 expected = static_cast<i64>(static_cast<i32>(ts - n->uiPrevTs29)) * 1000 / n->uiSampleFreq;
    n->uiPrevTs29 = ts;
    n->uiPrevArrival29 = arrival;
    // Up to 5 percent over the expected gap is on time: 20 ms allows 21. One such packet, or one
    // with an older timestamp, restarts the series.
    const i64 limit = expected * 105 / 100;
    if (expected < 0 || arrDif <= limit) {
        n->iLateIdx = 0;
        n->iMinExcess = 0;
        return JVQ_ZOVEVE_OK;
    }
    const i32 excess = static_cast<i32>(arrDif - limit);
    n->asLate[n->iLateIdx] = static_cast<i16>(arrDif);
    n->iMinExcess = n->iLateIdx == 0 ? excess : (excess < n->iMinExcess ? excess : n->iMinExcess);
    n->iLateIdx++;
    if (n->iLateIdx < ZOVEVE_NMI_DELTAS) {
        return JVQ_ZOVEVE_OK;
    }
    i32 sum = 0;
    for (i32 i = 0; i < ZOVEVE_NMI_DELTAS; i++) {
        i64 v = n->asLate[i];
        // One extreme gap must not dominate the sum, so each is capped at five times the smallest
        // excess above the limit. With a limit of 21 and a smallest excess of 4 the cap is 41.
        if (v - limit > 5ll * n->iMinExcess) {
            v = limit + 5ll * n->iMinExcess;
        }
        LOG_TRACE(1, ZOVEVE_LOG_INFO, ". JVQ_ZovEVE_NMI_DelayAnalyse,time %d", static_cast<i32>(v));
        sum += static_cast<i32>(v);
    }
    n->usTotalDelay = static_cast<u16>(sum);
    n->usTotalDelayReady = 1;
    LOG_TRACE(1, ZOVEVE_LOG_INFO, ". JVQ_ZovEVE_NMI_DelayAnalyse,total time %d mindeltatime %d", sum, n->iMinExcess);
    n->iLateIdx = 0;
    n->iMinExcess = 0;
    return JVQ_ZOVEVE_OK;
}

// Closes the current block: builds its table and loss rate, adds it to the long-term table, fills
// dec if given and moves on to the next block. The table must be built before usBlockSn and the
// list are reset.
void EndBlock(ZovEVENmi *n, u32 arrival, ZovEVEDecStatus *dec)
{
    // The time runs from the block's first accounted packet to the one that closes it. The rate is
    // in bytes, hence the factor of 8 for uiRecvBw.
    const u32 rate = PerSecond(n->iByteCnt, arrival - n->uiBlockTime);
    FillTable(n, &n->stShort);
    n->uiShortReady = 1;
    n->uiSnCovered += kBlock;
    u32 loss = 0;
    (void)CalculateLossRate(&n->stShort, &loss);
    n->uiLossRate = loss;
    n->uiLongBlocks++;
    for (u32 i = 0; i < 10; i++) {
        n->stLong.astLoss[i].uiCnt += n->stShort.astLoss[i].uiCnt;
        n->stLong.astLoss[i].uiValue += n->stShort.astLoss[i].uiValue;
        n->stLong.astRun[i].uiCnt += n->stShort.astRun[i].uiCnt;
        n->stLong.astRun[i].uiValue += n->stShort.astRun[i].uiValue;
    }
    if (dec != nullptr) {
        dec->stTable = n->stShort;
        dec->uiRecvBw = rate * 8;
        dec->uiLossRate = loss;
    }
    if (n->uiLongBlocks >= ZOVEVE_NMI_LONG_BLOCKS) {
        for (u32 i = 0; i < 10; i++) {
            // The values become averages per block, while the counts stay sums.
            n->stLong.astLoss[i].uiValue /= ZOVEVE_NMI_LONG_BLOCKS;
            n->stLong.astRun[i].uiValue /= ZOVEVE_NMI_LONG_BLOCKS;
        }
        n->uiLongReady = 1;
        n->uiLongBlocks = 0;
    }
    const u32 next = (static_cast<u32>(n->usBlockSn) + kBlock) % 65536u;
    n->usBlockSn = static_cast<u16>(next - next % kBlock);
    n->iListCnt = 0;
    // Clearing the time lets the next packet start the clock, so a pause between blocks does not
    // lower the measured rate.
    n->uiBlockTime = 0;
    n->uiBlockTimeSet = 0;
    n->iByteCnt = 0;
}

// Adds a packet to the running block and closes that block when the number belongs to a later one.
// A finished block is therefore noticed when a packet from beyond it arrives.
void AccountBlock(ZovEVENmi *n, u16 sn, i32 len, u32 arrival, ZovEVEDecStatus *dec)
{
    if (n->uiBlockTimeSet == 0) {
        n->uiBlockTime = arrival;
        n->uiBlockTimeSet = 1;
    }
    n->iByteCnt += len + 12;
    if (dec != nullptr) {
        // -1 means that no packet has been seen yet. Number 13 after 10 adds 2 to the gap loss.
        if (dec->iLastSn != -1 && dec->iLastSn + 1 < static_cast<i32>(sn)) {
            dec->uiGapLoss += static_cast<u32>(static_cast<i32>(sn) - dec->iLastSn - 1);
        }
        dec->iLastSn = sn;
        dec->uiRecvCnt++;
    }
    n->usLastSn = sn;
    if (JVQ_ZovEVE_Base_SeqNumberDif(sn, static_cast<u16>(n->usBlockSn + kBlock)) >= 0) {
        EndBlock(n, arrival, dec);
    }
}

// Inserts sn in descending order, so a packet in sequence goes straight to the front. Numbers
// before the block are dropped as a success, a duplicate gives JVQ_ZOVEVE_ERR_FAIL and a full list
// JVQ_ZOVEVE_ERR_NO_DATA.
u32 ListPacket(ZovEVENmi *n, u16 sn)
{
    if (JVQ_ZovEVE_Base_SeqNumberDif(sn, n->usBlockSn) < 0) {
        return JVQ_ZOVEVE_OK;
    }
    if (n->iListCnt >= ZOVEVE_NMI_LIST_MAX) {
        return JVQ_ZOVEVE_ERR_NO_DATA;
    }
    i32 at = 0;
    while (at < n->iListCnt) {
        const i32 d = JVQ_ZovEVE_Base_SeqNumberDif(sn, n->astList[at].usSn);
        if (d == 0) {
            return JVQ_ZOVEVE_ERR_FAIL;
        }
        if (d > 0) {
            break;
        }
        at++;
    }
    // Opens a gap at the insertion point; the check for a full list above guarantees the extra
    // slot.
    memmove(&n->astList[at + 1], &n->astList[at], static_cast<size_t>(n->iListCnt - at) * sizeof(n->astList[0]));
    memset(&n->astList[at], 0, sizeof(n->astList[0]));
    n->astList[at].usSn = sn;
    n->iListCnt++;
    return JVQ_ZOVEVE_OK;
}

}  // namespace

u32 JVQ_ZovEVE_NMI_Init(ZovEVENmi *n, ZovEVEGetTimeFn getTime)
{
    if (n == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    memset(n, 0, sizeof(*n));
    n->pfGetTime = getTime;
    n->uiSampleFreq = 16000;
    return JVQ_ZOVEVE_OK;
}

// Takes a whole RTP packet with its fixed header of 12 bytes, whose fields are big-endian. Errors
// from the delay analysis return before the packet is accounted or listed.
u32 JVQ_ZovEVE_NMI_Recv_PutPacket(ZovEVENmi *n, const u8 *packet, i32 len, u32 arrival, ZovEVEDecStatus *dec)
{
    if (n == nullptr || packet == nullptr || len < 12) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    const u16 sn = Be16(packet + 2);
    const u32 ts = Be32(packet + 4);
    const u32 ssrc = Be32(packet + 8);
    if (ssrc != n->uiSsrc || n->uiStarted == 0) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, "JVQ_ZovEVE_NMI_Recv_PutPacket uiSSRC:[%d] \r\n", static_cast<i32>(ssrc));
        const ZovEVEGetTimeFn t = n->pfGetTime;
        // A new source starts from zero and just the clock callback survives. The sampling rate is
        // cleared too, so it must be set again before later packets get past the delay analysis.
        memset(n, 0, sizeof(*n));
        n->pfGetTime = t;
        n->uiSsrc = ssrc;
        n->iByteCnt = len;
        // Measuring starts at the next full block, because the current one may already have missed
        // packets.
        n->usBlockSn = NextBlock(sn);
        n->uiStarted = 1;
        return JVQ_ZOVEVE_OK;
    }
    u32 ret;
    if (n->uiRemoteVersion == 29) {
        ret = DelayAnalyse29(n, ts, arrival);
        if (ret != JVQ_ZOVEVE_OK) {
            LOG_TRACE(1, ZOVEVE_LOG_ERR, "JVQ_ZovEVE_NMI_DelayAnalyse29 failed iRet:[%d]\r\n", static_cast<i32>(ret));
            return ret;
        }
    } else {
        ret = DelayAnalyse(n, ts, arrival);
        if (ret != JVQ_ZOVEVE_OK) {
            LOG_TRACE(1, ZOVEVE_LOG_ERR, "JVQ_ZovEVE_NMI_DelayAnalyse failed iRet:[%d]\r\n", static_cast<i32>(ret));
            return ret;
        }
    }
    // Has to run before ListPacket, so that a packet which closes a block is listed in the new
    // one.
    AccountBlock(n, sn, len, arrival, dec);
    return ListPacket(n, sn);
}

// Adds a pending delay to the packet and measures the send rate per block. A rate of 0 means that
// no block was completed or no time was measured, and endSn is written just when a block closes.
u32 JVQ_ZovEVE_NMI_Send_PutPacket(ZovEVENmi *n, u16 sn, u8 *packet, i32 *len, u32 *bytesPerSec, u16 *endSn,
                                  u32 redundancyOn)
{
    if (n == nullptr || packet == nullptr || len == nullptr || bytesPerSec == nullptr || endSn == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    *bytesPerSec = 0;
    if (redundancyOn != 0 && n->usTotalDelayReady != 0 && *len >= 12) {
        // Only into a packet without an extension of its own (a second one
        // would corrupt the header) and with the 4 bytes of room.
        const i32 hdr = 12 + 4 * (packet[0] & 0x0F);
        if ((packet[0] & 0x10) == 0 && hdr <= *len && *len + 4 <= JVQ_ZOVEVE_MAX_PKT) {
            memmove(packet + hdr + 4, packet + hdr, static_cast<size_t>(*len - hdr));
            // Forms an RTP extension without payload: the delay travels in the 16 bits that a
            // profile may define, and the length field is 0. The flag in the first byte tells the
            // receiver that it is there.
            packet[hdr] = static_cast<u8>(n->usTotalDelay >> 8);
            packet[hdr + 1] = static_cast<u8>(n->usTotalDelay);
            packet[hdr + 2] = 0;
            packet[hdr + 3] = 0;
            packet[0] = static_cast<u8>(packet[0] | 0x10);
            *len += 4;
            n->usTotalDelayReady = 0;
        }
    }
    const u32 now = n->pfGetTime != nullptr ? n->pfGetTime() : 0;
    if (n->uiSendStarted == 0) {
        n->uiSendStarted = 1;
        n->usSendBlockSn = NextBlock(sn);
        n->uiSendBlockTime = now;
        return JVQ_ZOVEVE_OK;
    }
    const i32 pos = JVQ_ZovEVE_Base_SeqNumberDif(sn, n->usSendBlockSn);
    // Numbers before the first full block are not counted, so the rate is not taken from a partial
    // one.
    if (pos < 0 || pos >= kBlock) {
        return JVQ_ZOVEVE_OK;
    }
    n->iSendByteCnt += *len;
    if (pos == kBlock - 1) {
        *bytesPerSec = PerSecond(n->iSendByteCnt, now - n->uiSendBlockTime);
        const u32 next = (static_cast<u32>(n->usSendBlockSn) + kBlock) % 65536u;
        // Moved on first, since endSn is derived from the new start: block 100 moves to 150 and
        // reports 149.
        n->usSendBlockSn = static_cast<u16>(next - next % kBlock);
        *endSn = static_cast<u16>(n->usSendBlockSn - 1);
        n->iSendByteCnt = 0;
        n->uiSendBlockTime = now;
    }
    return JVQ_ZOVEVE_OK;
}

// Hands out a table and uses it up: the long-term one goes first, three times before it is
// cleared, while a ready short one waits. Type 1 is long, 0 is short, and -1 means that table and
// endSn were left alone.
u32 JVQ_ZovEVE_NMI_GetNetInfo(ZovEVENmi *n, ZovEVELossTable *table, u16 *endSn, i32 *type)
{
    if (n == nullptr || table == nullptr || endSn == nullptr || type == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (n->uiLongReady != 0) {
        n->uiLongReported++;
        *type = 1;
        *table = n->stLong;
        *endSn = static_cast<u16>(n->usBlockSn - 1);
        if (n->uiLongReported > 2) {
            n->uiLongReady = 0;
            n->uiLongReported = 0;
            memset(&n->stLong, 0, sizeof(n->stLong));
        }
    } else if (n->uiShortReady != 0) {
        n->uiShortReady = 0;
        *type = 0;
        *table = n->stShort;
        *endSn = static_cast<u16>(n->usBlockSn - 1);
    } else {
        *type = -1;
    }
    return JVQ_ZOVEVE_OK;
}

// Same choice as GetNetInfo without clearing any flag, so the table can still be fetched there.
u32 JVQ_ZovEVE_NMI_GetNetInfo2(const ZovEVENmi *n, ZovEVELossTable *table, i32 *type)
{
    if (n == nullptr || table == nullptr || type == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (n->uiLongReady != 0) {
        *type = 1;
        *table = n->stLong;
    } else if (n->uiShortReady != 0) {
        *type = 0;
        *table = n->stShort;
    } else {
        *type = -1;
    }
    return JVQ_ZOVEVE_OK;
}

// Longest loss burst in the last finished block; 10 stands for 10 or more, 0 for no loss.
u32 JVQ_ZovEVE_NMI_GetMaxDropInterval(const ZovEVENmi *n, u32 *interval)
{
    if (n == nullptr || interval == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    *interval = 0;
    for (u32 i = 10; i > 0; i--) {
        if (n->stShort.astLoss[i - 1].uiCnt != 0) {
            *interval = i;
            break;
        }
    }
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_NMI_SetCodecInfo(ZovEVENmi *n, u32 sampleFreq)
{
    if (n == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    n->uiSampleFreq = sampleFreq;
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_NMI_SetFrequency(ZovEVENmi *n, u32 sampleFreq)
{
    return JVQ_ZovEVE_NMI_SetCodecInfo(n, sampleFreq);
}

u32 JVQ_ZovEVE_NMI_SetRemoteZovEVE(ZovEVENmi *n, u32 version)
{
    if (n == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    // Value 29 selects DelayAnalyse29 for received packets.
    n->uiRemoteVersion = version;
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_NMI_SetTotalDelay(ZovEVENmi *n, u32 ms)
{
    if (n == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    // Kept in 16 bits, the width of the field in the packet.
    n->usTotalDelay = static_cast<u16>(ms);
    n->usTotalDelayReady = 1;
    return JVQ_ZOVEVE_OK;
}

// Taking the delay clears the flag that Send_PutPacket also tests, so a value read here is no
// longer sent to the peer.
u32 JVQ_ZovEVE_NMI_GetTotalDelay(ZovEVENmi *n, u32 *ms)
{
    if (n == nullptr || ms == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (n->usTotalDelayReady == 0) {
        return JVQ_ZOVEVE_ERR_NO_DATA;
    }
    *ms = n->usTotalDelay;
    n->usTotalDelayReady = 0;
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_NMI_SetTotalDelayEnable(ZovEVENmi *n, i32 v)
{
    if (n == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    n->uiTotalDelayEnable = v > 0 ? 1 : 0;
    return JVQ_ZOVEVE_OK;
}
