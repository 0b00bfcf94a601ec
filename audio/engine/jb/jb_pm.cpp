/*
 * The packet manager: the store of one jitter-buffer instance. Packets sit
 * in a doubly linked list in timestamp order (newest to oldest); the store
 * refuses late and repeated packets, trims itself to the allowed delay
 * span, decides when the oldest packet may go to the decoder and keeps the
 * loss counters and the network's out-of-order state. Every packet it
 * drops goes back through JVQ_PacketPool_RecyclePack exactly once.
 */
#include <string.h>

#include "jb_internal.h"

namespace {

// Floor for the trimming limit that JVQ_JB_PM_SetNetOutOfOrder derives from jitter.
constexpr u32 kMinTrimDelayMs = 150;
// A disordered term sets the hold to 3 and each later term takes one off first, so two quiet terms
// keep the state and the third clears it.
constexpr u32 kOutOfOrderHold = 3;

i32 TsDiff(u32 a, u32 b)
{
    return SystemTimeDif(a, b);
}

void FreeAll(JbPm *pm)
{
    // The older link is read before recycling, because the packet belongs to the pool afterwards.
    JbRtpPacket *p = pm->pstNewest;
    while (p != nullptr) {
        JbRtpPacket *older = p->pstOlder;
        JVQ_PacketPool_RecyclePack(p);
        p = older;
    }
    pm->pstNewest = nullptr;
    pm->pstOldest = nullptr;
    pm->lPktNumInJitter = 0;
}

void AddLost(JbPm *pm, i32 lost)
{
    // The count may be -1, when a packet already counted as lost turns up. The unsigned sum then
    // relies on wraparound: 5 plus 0xFFFFFFFF gives 4.
    pm->lPacketsLostNum += lost;
    pm->lPacketsLostNum_sum += static_cast<u32>(lost);
}

// Unlinks and returns the oldest packet.
JbRtpPacket *TakeOldest(JbPm *pm)
{
    // The store must not be empty. Trim calls this only while two or more packets are linked,
    // GetPacket after its own null test.
    JbRtpPacket *p = pm->pstOldest;
    pm->pstOldest = p->pstNewer;
    if (pm->pstOldest != nullptr) {
        pm->pstOldest->pstOlder = nullptr;
    } else {
        pm->pstNewest = nullptr;
    }
    p->pstNewer = nullptr;
    p->pstOlder = nullptr;
    pm->lPktNumInJitter--;
    return p;
}

// Drops the oldest packets while the store spans more than the current
// maximum delay; true when the packet added last went with them.
bool Trim(JbPm *pm, const JbRtpPacket *added)
{
    const u32 oldTs = pm->pstOldest->ulTs;
    bool removed = false;
    // The newest packet is never dropped, so pstOldest stays valid below. Packets 20 ms apart
    // spanning 200 ms under a 150 ms limit lose three: 200, 180 and 160 are too long, 140 stays.
    while (pm->pstOldest != pm->pstNewest &&
           JVQ_JB_Conf_SampleConvToTime(pm->pstConf, TsDiff(pm->pstNewest->ulTs, pm->pstOldest->ulTs)) >
               pm->lCurMaxDelay) {
        JbRtpPacket *p = TakeOldest(pm);
        removed = removed || p == added;
        pm->ulJBTotalLostPacketNum++;
        JVQ_PacketPool_RecyclePack(p);
    }
    // Until playing starts, the play-out timestamp is simply the oldest packet's. Later it moves
    // by the dropped span, which is 0 if nothing was dropped.
    if (pm->ucPlaying == 0) {
        JVQ_JB_Conf_WrNewlyUsedTs(pm->pstConf, pm->pstOldest->ulTs);
    } else {
        JVQ_JB_Conf_ModifyNewlyUsedTs(pm->pstConf, pm->pstOldest->ulTs - oldTs);
    }
    return removed;
}

// Links p into the store; -1 for a timestamp repeat (p freed).
i32 Link(JbPm *pm, JbRtpPacket *p, bool *trim)
{
    *trim = false;
    if (pm->pstNewest == nullptr) {
        pm->pstNewest = p;
        pm->pstOldest = p;
        p->pstNewer = nullptr;
        p->pstOlder = nullptr;
        if (pm->ucPlaying != 0) {
            // Counts the gap since the last packet handed out: 10 played and 13 arriving makes 2
            // lost. One packet spans nothing, so no trim is asked for.
            AddLost(pm, JbSeqDiff(p->usSn, pm->usSnNewlyUsed) - 1);
        }
        return JVQ_JB_OK;
    }
    JbRtpPacket *at = pm->pstNewest;
    // Stops at the first packet not later than p; null means p is older than the whole store.
    while (at != nullptr && TsDiff(at->ulTs, p->ulTs) > 0) {
        at = at->pstOlder;
    }
    if (at != nullptr && at->ulTs == p->ulTs) {
        AJB_LOG_TRACE(1, JB_LOG_ERR, ". JVQ_JB_PM_StorePacket, TS Repeat Packet (TS = %10u)", p->ulTs);
        JVQ_PacketPool_RecyclePack(p);
        return JVQ_JB_ERR_FAIL;
    }
    if (at == pm->pstNewest) {
        // Sequence numbers missing between the old newest and p count as lost at once: 20 then 23
        // adds 2, 20 then 21 adds 0.
        AddLost(pm, JbSeqDiff(p->usSn, at->usSn) - 1);
        p->pstOlder = at;
        p->pstNewer = nullptr;
        at->pstNewer = p;
        pm->pstNewest = p;
        *trim = true;
    } else if (at == nullptr) {
        AddLost(pm, -1);
        p->pstNewer = pm->pstOldest;
        p->pstOlder = nullptr;
        pm->pstOldest->pstOlder = p;
        pm->pstOldest = p;
        *trim = true;
    } else {
        // p fills a gap, so one loss is taken back: 10 and 13 stored count 2 lost, and 11 arriving
        // leaves 1. Neither end moves, so the span needs no trim, and at always has a newer
        // neighbour here.
        AddLost(pm, -1);
        JbRtpPacket *newer = at->pstNewer;
        p->pstOlder = at;
        p->pstNewer = newer;
        at->pstNewer = p;
        newer->pstOlder = p;
    }
    return JVQ_JB_OK;
}

}  // namespace

i32 JVQ_JB_PM_Create(JbPm **out, void *memory)
{
    if (memory == nullptr) {
        if (out != nullptr) {
            *out = nullptr;
        }
        return JVQ_JB_ERR_FAIL;
    }
    // JVQ_JB_PM_Init begins by walking the packet list, so the caller's memory must hold null
    // links before it.
    memset(memory, 0, sizeof(JbPm));
    if (out != nullptr) {
        *out = static_cast<JbPm *>(memory);
    }
    return JVQ_JB_OK;
}

void JVQ_JB_PM_Init(JbPm *pm, JbConf *conf, u16 maxDelay)
{
    if (pm == nullptr) {
        return;
    }
    // Must come before the memset, which would wipe the only links to the stored packets. The two
    // running sums are carried across it.
    FreeAll(pm);
    const u32 receivedSum = pm->lPacketsReceivedNum_sum;
    const u32 lostSum = pm->lPacketsLostNum_sum;
    memset(pm, 0, sizeof(*pm));
    pm->lPacketsReceivedNum_sum = receivedSum;
    pm->lPacketsLostNum_sum = lostSum;
    pm->ucFirstPacket = 1;
    pm->MaxJBDelay = maxDelay;
    pm->lCurMaxDelay = maxDelay;
    pm->ulOutOfOrderThreshOld = JB_OUT_OF_ORDER_THRESHOLD;
    pm->pstConf = conf;
}

void JVQ_JB_PM_Destruct(JbPm *pm)
{
    if (pm == nullptr) {
        return;
    }
    AJB_LOG_TRACE(1, JB_LOG_ERR, "Tip: JVQ_JB_PM jb lost %d,net lost = %d", static_cast<int>(pm->ulJBTotalLostPacketNum),
                  static_cast<int>(pm->lPacketsLostNum - static_cast<i32>(pm->ulJBTotalLostPacketNum)));
    // Only the packets are given back; the JbPm memory stays with whoever passed it to Create.
    FreeAll(pm);
}

// Takes over the packet whatever the result: it is either stored or already recycled, so the
// caller must not recycle it after an error.
i32 JVQ_JB_PM_StorePacket(JbPm *pm, u32 mode, JbRtpPacket *packet)
{
    if (pm == nullptr || packet == nullptr) {
        if (packet != nullptr) {
            JVQ_PacketPool_RecyclePack(packet);
        }
        return JVQ_JB_ERR_FAIL;
    }
    JbConf *conf = pm->pstConf;
    if (pm->ucFirstPacket != 0) {
        // The first packet sets the play-out timestamp and last sequence number to its own, so it
        // is neither late nor out of order below.
        JVQ_JB_Conf_WrNewlyUsedTs(conf, packet->ulTs);
        pm->usLastRecvSn = packet->usSn;
        pm->ucFirstPacket = 0;
        AJB_LOG_TRACE(1, JB_LOG_INFO, "First Packet ulNewlyUsedTs=0x%x\r\n", packet->ulTs);
    }
    const u32 newlyUsed = JVQ_JB_Conf_RdNewlyUsedTs(conf);
    const i32 late = TsDiff(packet->ulTs, newlyUsed);
    const i32 reorder = JbSeqDiff(pm->usLastRecvSn, packet->usSn);
    if (reorder > JB_OUT_OF_ORDER_DEPTH) {
        pm->ulPacketsOutOfOrderNum++;
        if (static_cast<u32>(reorder) > pm->lMaxOutOfOrderInterval) {
            pm->lMaxOutOfOrderInterval = static_cast<u32>(reorder);
        }
    }
    // Updated even for packets refused below, and may step back: after 20, 15, 16 the last is
    // compared with 15, not 20.
    pm->usLastRecvSn = packet->usSn;

    // In fixed mode a playing store wants a packet at least one packet length ahead: with 320
    // samples, 0 to 319 ahead is refused too.
    if (mode == AJB_FIXED_MODE && pm->ucPlaying != 0 &&
        late < static_cast<i32>(JVQ_JB_Conf_RdPackTimeLen(conf))) {
        pm->lPacketsJBLostNum++;
        pm->ulJBTotalLostPacketNum++;
        AJB_LOG_TRACE(1, JB_LOG_ERR, ". JVQ_JB_PM_StorePacket, JB_STATIC  Packet too late to lost (TotalLostNum = %10d)",
                      static_cast<int>(pm->lPacketsJBLostNum));
        JVQ_PacketPool_RecyclePack(packet);
        return JVQ_JB_ERR_FAIL;
    }
    if (late < 0) {
        pm->lPacketsJBLostNum++;
        pm->ulJBTotalLostPacketNum++;
        AJB_LOG_TRACE(1, JB_LOG_ERR,
                      ". JVQ_JB_PM_StorePacket, Packet too late to lost (TotalLostNum = %10d, ulCurrentTs=0x%x,"
                      "ulNewlyUsedTs=0x%x)",
                      static_cast<int>(pm->lPacketsJBLostNum), packet->ulTs, newlyUsed);
        JVQ_PacketPool_RecyclePack(packet);
        return JVQ_JB_ERR_TOO_LATE;
    }
    // Before the first hand-out no sequence number has been handed out.
    if (pm->ucPlaying != 0 && packet->usSn == pm->usSnNewlyUsed) {
        AJB_LOG_TRACE(1, JB_LOG_ERR, ". JVQ_JB_PM_StorePacket, SN Repeat Packet (SN = %5d)", packet->usSn);
        JVQ_PacketPool_RecyclePack(packet);
        return JVQ_JB_ERR_FAIL;
    }
    bool trim = false;
    if (Link(pm, packet, &trim) != JVQ_JB_OK) {
        return JVQ_JB_ERR_FAIL;
    }
    // Counted before trimming, because TakeOldest lowers the count for every packet it removes.
    pm->lPktNumInJitter++;
    pm->lPacketsReceivedNum++;
    pm->lPacketsReceivedNum_sum++;
    if (trim && Trim(pm, packet)) {
        AJB_LOG_TRACE(1, JB_LOG_ERR, ". JVQ_JB_PM_StorePacket, Current Packet Removed");
        return JVQ_JB_ERR_FAIL;
    }
    return JVQ_JB_OK;
}

// Returns JVQ_JB_OK when a packet leaves the store, 1 when none is due. The caller then owns the
// packet in out; with a null out it is recycled.
i32 JVQ_JB_PM_GetPacket(JbPm *pm, JbRtpPacket **out, u32 bufDelay, u32 minDelay, u32 mode)
{
    if (pm == nullptr) {
        return JVQ_JB_ERR_FAIL;
    }
    if (out != nullptr) {
        *out = nullptr;
    }
    JbConf *conf = pm->pstConf;
    if (pm->pstOldest == nullptr) {
        // Remembers that the store ran empty, so the next call that finds a packet settles the
        // repair data first.
        JVQ_JB_Conf_WrHistyPacketBufState(conf, 0);
        return 1;
    }
    JbRtpPacket *oldest = pm->pstOldest;
    if (pm->ucPlaying != 0 && oldest->ucPt != pm->ucLastPt && oldest->ucPt != JB_PT_CN) {
        // On a payload type change adaptive mode forces the packet out at once; otherwise it must
        // have waited minDelay: arrival 1000 with 60 is forced from 1060.
        if (mode == AJB_ADAPTIVE_MODE ||
            SystemTimeDif(JVQ_OS_TimeGetTime(), oldest->ulArrivalTime + minDelay) >= 0) {
            pm->ucForce = 1;
        }
    }
    const u32 packTimeLen = JVQ_JB_Conf_RdPackTimeLen(conf);
    const i32 ahead = TsDiff(oldest->ulTs, JVQ_JB_Conf_RdNewlyUsedTs(conf));
    if (JVQ_JB_Conf_RdHistyPacketBufState(conf) == 1) {
        if (pm->ucForce != 0) {
            JVQ_JB_Conf_WrRepairData(conf, 0);
        } else if (pm->ucPlaying == 0) {
            pm->ucPlaying = 1;
        } else if (pm->lMinDelay > bufDelay) {
            return 1;
        } else if (ahead > static_cast<i32>(packTimeLen)) {
            return 1;
        }
    } else if (pm->ucForce == 0) {
        JVQ_JB_Conf_WrHistyPacketBufState(conf, 1);
        const u32 repair = JVQ_JB_Conf_RdRepairData(conf);
        // Summed in 64 bits so it cannot wrap. With length 320 and repair 640, a packet 800 ahead
        // goes out and 160 is added to ulDataLenBlocked. One 1280 ahead waits, and the play-out
        // timestamp advances by 640.
        const i64 covered = static_cast<i64>(packTimeLen) + repair;
        if (covered >= ahead) {
            pm->ulDataLenBlocked += static_cast<u32>(covered - ahead);
            JVQ_JB_Conf_WrRepairData(conf, 0);
        } else {
            JVQ_JB_Conf_ModifyNewlyUsedTs(conf, repair);
            JVQ_JB_Conf_WrRepairData(conf, 0);
            return 1;
        }
    } else {
        JVQ_JB_Conf_WrRepairData(conf, 0);
        JVQ_JB_Conf_WrHistyPacketBufState(conf, 1);
    }
    JbRtpPacket *p = TakeOldest(pm);
    // Comfort noise is not remembered, so speech resuming with the same payload type after it
    // forces nothing.
    if (p->ucPt != JB_PT_CN) {
        pm->ucLastPt = p->ucPt;
    }
    if (out != nullptr) {
        *out = p;
    } else {
        JVQ_PacketPool_RecyclePack(p);
    }
    return JVQ_JB_OK;
}

i32 JVQ_JB_PM_SetNetOutOfOrder(JbPm *pm, double aveJitter)
{
    if (pm == nullptr) {
        return JVQ_JB_ERR_NULL;
    }
    // Each call restores the full maximum, so a tighter limit set at a term's end lasts until the
    // next call.
    pm->lCurMaxDelay = pm->MaxJBDelay;
    pm->ulPacketsRecvedNumInTerm++;
    if (pm->ulPacketsRecvedNumInTerm % JB_OUT_OF_ORDER_TERM != 0) {
        return JVQ_JB_OK;
    }
    if (pm->ulHold > 0) {
        pm->ulHold--;
    }
    if (pm->ulPacketsOutOfOrderNum > pm->ulOutOfOrderThreshOld) {
        pm->bNetStateOutOfOrder = 1;
        // A negative jitter must not reach the cast, as converting it to unsigned is undefined.
        pm->lMinDelay = aveJitter > 0 ? static_cast<u32>(aveJitter) : 0;
        pm->ulHold = kOutOfOrderHold;
    } else if (pm->ulHold == 0) {
        pm->bNetStateOutOfOrder = 0;
        pm->lMinDelay = 0;
        pm->lMaxOutOfOrderInterval = 0;
        const double three = 3.0 * aveJitter;
        // With MaxJBDelay 400, a jitter of 80 gives 240, 200 gives 400, and 30 gives 90, raised to
        // 150.
        i32 limit = three < pm->MaxJBDelay ? static_cast<i32>(three) : pm->MaxJBDelay;
        if (limit < static_cast<i32>(kMinTrimDelayMs)) {
            limit = kMinTrimDelayMs;
        }
        pm->lCurMaxDelay = limit;
    }
    AJB_LOG_TRACE(1, JB_LOG_INFO,
                  ". JVQ_JB_PM_SetNetOutOfOrder, ulPacketsRecvedNumInTerm:[%d], ulPacketsOutOfOrderNum:[%d], "
                  "bNetStateOutOfOrder:[%d], lMinDelay:[%d], MaxJBDelay:[%d]",
                  static_cast<int>(pm->ulPacketsRecvedNumInTerm), static_cast<int>(pm->ulPacketsOutOfOrderNum),
                  pm->bNetStateOutOfOrder, static_cast<int>(pm->lMinDelay), static_cast<int>(pm->lCurMaxDelay));
    // Disorder is judged per term, so this restarts, while the received count runs on.
    pm->ulPacketsOutOfOrderNum = 0;
    return JVQ_JB_OK;
}

i32 JVQ_JB_PM_SetOutOfOrderChangeThreshold(JbPm *pm, u32 threshold)
{
    if (pm == nullptr) {
        return JVQ_JB_ERR_FAIL;
    }
    // Takes effect at the next term's end; JVQ_JB_PM_Init puts the default back.
    pm->ulOutOfOrderThreshOld = threshold;
    return JVQ_JB_OK;
}

void JVQ_JB_PM_SetGetPacketFlag(JbPm *pm, u8 force)
{
    if (pm != nullptr) {
        // GetPacket never clears this flag, even when it set it itself, so forcing lasts until 0
        // is written here or Init runs.
        pm->ucForce = force;
    }
}

void JVQ_JB_PM_WrSnNewlyUsed(JbPm *pm, u16 sn)
{
    if (pm != nullptr) {
        // GetPacket does not record this itself. The repeat check in StorePacket and the gap count
        // in Link depend on it being written after a hand-out.
        pm->usSnNewlyUsed = sn;
    }
}

void JVQ_JB_PM_GetFirstPacketFlag(const JbPm *pm, u32 *flag)
{
    // On a null argument the flag is left untouched, so the caller should set it beforehand.
    if (pm != nullptr && flag != nullptr) {
        *flag = pm->ucFirstPacket;
    }
}

i32 JVQ_JB_GetPacketNum(const JbPm *pm)
{
    // The error code shares the return value with the count, so check for it before using the
    // number.
    return pm != nullptr ? pm->lPktNumInJitter : JVQ_JB_ERR_FAIL;
}
