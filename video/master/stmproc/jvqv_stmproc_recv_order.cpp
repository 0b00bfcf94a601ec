/*
 * jvqv_stmproc_recv_order: the receive window of a receive channel, between
 * the check of a received packet and everything that counts or reads its
 * sequence number (the channel's loss count, the FEC decoders, the discard
 * rules, the payload module). Packets leave it in number order: one behind a
 * gap waits, at most JVQV_STMPROC_ORDER_SLOTS places and
 * JVQV_STMPROC_ORDER_WAIT_MS on the stream-processing clock, for the packets
 * before it; then what is still missing is lost. The wait is looked at when
 * packets come, and by a one-shot engine timer of the gap when none come.
 * Duplicates and packets that come after their place was given up go back to
 * their pool. A sender that begins again far behind (two packets in
 * sequence, as RTP receivers take it) starts the window afresh. VSPR only,
 * under g_stmProcStmSem.
 */
#include "jvqv_stmproc_internal.h"
#include "os_timer.h"

namespace {

constexpr u32 kSlots = JVQV_STMPROC_ORDER_SLOTS;
constexpr u16 kMaxMisorder = 100;

/* The window's counts are VSPR's; other tasks may read them. */
void Count(u32 &field, int step)
{
    __atomic_store_n(&field, field + static_cast<u32>(step), __ATOMIC_RELAXED);
}

u32 SlotOf(u16 seq)
{
    return seq % kSlots;
}

void GiveBack(const JVQV_STMPROC_RECV_CHN_S *chn, u8 *pkt, u32 len)
{
    if (chn->pfnRtnBuf != nullptr) {
        chn->pfnRtnBuf(pkt, len, JVQV_STMPROC_BUF_RECV_RTP);
    }
}

u32 Pass(JVQV_STMPROC_RECV_CHN_S *chn, u8 *pkt, u32 len, JvqvStmProcInOrderFn next)
{
    chn->stOrder.udwNext = static_cast<u16>(((pkt[2] << 8) | pkt[3]) + 1);
    return next(chn, pkt, len);
}

/* Hands on the held packets that follow without a gap. */
u32 Drain(JVQV_STMPROC_RECV_CHN_S *chn, JvqvStmProcInOrderFn next)
{
    JVQV_STMPROC_RECV_ORDER_S &o = chn->stOrder;
    u32 rc = JVQV_OK;
    for (;;) {
        const u16 want = static_cast<u16>(o.udwNext);
        const u32 slot = SlotOf(want);
        if (o.apucPkt[slot] == nullptr || o.ausSeq[slot] != want) {
            return rc;
        }
        u8 *pkt = o.apucPkt[slot];
        o.apucPkt[slot] = nullptr;
        Count(o.udwHeld, -1);
        rc |= Pass(chn, pkt, o.audwLen[slot], next);
    }
}

/* Gives the gaps up: every held packet goes on in number order. */
u32 Flush(JVQV_STMPROC_RECV_CHN_S *chn, JvqvStmProcInOrderFn next)
{
    JVQV_STMPROC_RECV_ORDER_S &o = chn->stOrder;
    u32 rc = JVQV_OK;
    const u16 from = static_cast<u16>(o.udwNext);
    for (u32 k = 0; k < kSlots && o.udwHeld != 0; ++k) {
        const u16 seq = static_cast<u16>(from + k);
        const u32 slot = SlotOf(seq);
        if (o.apucPkt[slot] != nullptr && o.ausSeq[slot] == seq) {
            u8 *pkt = o.apucPkt[slot];
            o.apucPkt[slot] = nullptr;
            Count(o.udwHeld, -1);
            rc |= Pass(chn, pkt, o.audwLen[slot], next);
        }
    }
    return rc;
}

/* Puts the window's timer on its way for its open gap (none when the
 * engine's timers are not running: the packets that come end the wait). */
void SetTimer(JVQV_STMPROC_RECV_CHN_S *chn)
{
    JVQV_STMPROC_RECV_ORDER_S &o = chn->stOrder;
    if (o.bTimerSet != 0 || o.udwHeld == 0) {
        return;
    }
    JVQV_S_MESSAGE due{};
    due.ulSenderPid = TASKIDX_VSPR;
    due.usMsgID = MSG_STMPROC_RECV_WINDOW_DUE;
    due.ulParam1 = chn->stChnPublic.udwChnCdcNo;
    due.ulParam2 = o.udwGapNo;
    u64 id = 0;
    constexpr u32 kTicks = (JVQV_STMPROC_ORDER_WAIT_MS + 9) / 10;
    o.bTimerSet = JVQV_SetTimer(kTicks, TASKIDX_VSPR, OS_TMR_ONESHOT, &due, &id) == JVQV_OK ? 1u : 0u;
}

/* A packet waits in the window; the first behind a gap opens the gap. */
void Hold(JVQV_STMPROC_RECV_CHN_S *chn, u8 *pkt, u32 len, u16 seq, u32 now)
{
    JVQV_STMPROC_RECV_ORDER_S &o = chn->stOrder;
    const u32 slot = SlotOf(seq);
    if (o.udwHeld == 0) {
        o.udwSinceMs = now;
        o.udwGapNo++;
    }
    o.apucPkt[slot] = pkt;
    o.audwLen[slot] = len;
    o.ausSeq[slot] = seq;
    Count(o.udwHeld, 1);
    SetTimer(chn);
}

}  // namespace

extern "C" {

u32 JVQVStmProcOrderTake(JVQV_STMPROC_RECV_CHN_S *chn, u8 *pkt, u32 len, JvqvStmProcInOrderFn next)
{
    JVQV_STMPROC_RECV_ORDER_S &o = chn->stOrder;
    const u16 seq = static_cast<u16>((pkt[2] << 8) | pkt[3]);
    if (o.udwNext == JVQV_INVALID_U32) {
        o.udwNext = seq;
        o.udwFarNext = JVQV_INVALID_U32;
    }
    u32 rc = JVQV_OK;
    const u32 now = JVQVStmProcAdaptGetMsTime();
    if (o.udwHeld != 0 && now - o.udwSinceMs >= JVQV_STMPROC_ORDER_WAIT_MS) {
        rc |= Flush(chn, next);
    }
    const u16 ahead = static_cast<u16>(seq - static_cast<u16>(o.udwNext));
    if (ahead >= 0x8000u) {
        // Behind the packet the window waits for: its place was passed.
        const u16 behind = static_cast<u16>(static_cast<u16>(o.udwNext) - 1 - seq);
        const bool far = behind >= kMaxMisorder;
        if (far && o.udwFarNext == seq) {
            rc |= Flush(chn, next);
            o.udwFarNext = JVQV_INVALID_U32;
            chn->stRunInfo.udwChnPreRtpSeqNum = JVQV_INVALID_U32;  // a new count, not a loss of thousands
            JVQV_SP_TRACE(JVQV_TRACE_WARNING, "DecNo[%u] sequence begins again at %u", chn->stDecConfig.udwDecNo, seq);
            return rc | Pass(chn, pkt, len, next);
        }
        o.udwFarNext = far ? static_cast<u16>(seq + 1) : JVQV_INVALID_U32;
        Count(o.udwStaleNum, 1);
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "DecNo[%u] seq %u behind %u, given back", chn->stDecConfig.udwDecNo, seq,
                      o.udwNext);
        GiveBack(chn, pkt, len);
        return rc;
    }
    o.udwFarNext = JVQV_INVALID_U32;
    if (ahead == 0) {
        rc |= Pass(chn, pkt, len, next);
        rc |= Drain(chn, next);
        if (o.udwHeld != 0) {
            // Another gap behind the filled one: it waits from now.
            o.udwSinceMs = now;
            o.udwGapNo++;
            SetTimer(chn);
        }
        return rc;
    }
    if (ahead >= kSlots) {
        // Beyond the window: the packets it waited for are lost.
        rc |= Flush(chn, next);
        rc |= Pass(chn, pkt, len, next);
        return rc | Drain(chn, next);
    }
    const u32 slot = SlotOf(seq);
    if (o.apucPkt[slot] != nullptr) {
        Count(o.udwStaleNum, 1);  // the same number again
        GiveBack(chn, pkt, len);
        return rc;
    }
    Hold(chn, pkt, len, seq, now);
    return rc;
}

u32 JVQVStmProcOrderDue(JVQV_STMPROC_RECV_CHN_S *chn, u32 gapNo, JvqvStmProcInOrderFn next)
{
    JVQV_STMPROC_RECV_ORDER_S &o = chn->stOrder;
    o.bTimerSet = 0;
    u32 rc = JVQV_OK;
    // The wait is the stream-processing clock's: the timer only looks again.
    if (o.udwHeld != 0 && o.udwGapNo == gapNo &&
        JVQVStmProcAdaptGetMsTime() - o.udwSinceMs >= JVQV_STMPROC_ORDER_WAIT_MS) {
        rc |= Flush(chn, next);
    }
    SetTimer(chn);  // the gap not yet due, or a later one
    return rc;
}

void JVQVStmProcOrderDrop(JVQV_STMPROC_RECV_CHN_S *chn)
{
    JVQV_STMPROC_RECV_ORDER_S &o = chn->stOrder;
    for (u32 i = 0; i < kSlots; ++i) {
        if (o.apucPkt[i] != nullptr) {
            GiveBack(chn, o.apucPkt[i], o.audwLen[i]);
            o.apucPkt[i] = nullptr;
        }
    }
    __atomic_store_n(&o.udwHeld, 0u, __ATOMIC_RELAXED);
    o.udwNext = JVQV_INVALID_U32;
    o.udwFarNext = JVQV_INVALID_U32;
}

}  // extern "C"
