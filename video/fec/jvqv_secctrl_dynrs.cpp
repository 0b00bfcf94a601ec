/*
 * Dynamic Reed-Solomon redundancy: the per-channel offset on the dynamic
 * tables' rate, moved once per update cycle by how much of the encoder's
 * base bit rate the channel put on the wire with FEC. The one-second timer
 * of VSPC runs the cycle; VSPS adds the bits it sends (JVQVSecCycleHisAdd).
 */
#include "jvqv_secctrl_internal.h"

namespace {

// The lookup takes the first row whose upTo is at or above the rate, so rows must stay in
// ascending order and each bound belongs to its own row.
struct CycleRow {
    u32 upTo;
    u32 seconds;
};
const CycleRow g_JvqvSecDynRednRateCycleTab[] = {
    {192000, 10}, {384000, 8}, {768000, 6}, {1152000, 5}, {2048000, 4}, {8000000, 3},
};
constexpr u32 kCycleAbove = 10;

struct StepRow {
    float upTo;
    i32 step;
};
// upTo bounds the difference between used and allowed share, step is added to the offset. A
// difference of 0.07 passes the 0.05 row and stops at 0.1, giving +2.
const StepRow g_JvqvSecDynRednRateInCreaseTab[] = {
    {-0.2f, -2}, {-0.1f, -1}, {0.0f, 0}, {0.05f, 1}, {0.1f, 2}, {0.2f, 4}, {10.0f, 6},
};

struct ShareRow {
    u32 upTo;
    float share;
};
// The lookup scans a fixed three rows of whichever table it picks, so adding or removing a row
// here means changing that loop too.
const ShareRow g_JvqvSecBandRateByLooseTab[] = {{768000, 0.98f}, {2880000, 0.96f}, {8000000, 0.92f}};
const ShareRow g_JvqvSecBandRateByNoneTab[] = {{768000, 1.0f}, {2880000, 1.0f}, {8000000, 1.0f}};
const ShareRow g_JvqvSecBandRateByLimitTab[] = {{768000, 0.92f}, {2880000, 0.92f}, {8000000, 0.92f}};
constexpr float kShareAbove = 1.0f;

constexpr i32 kMaxOffset = 10;
// Added to the allowed share when a finished cycle is settled: with 0.92 allowed, 0.97 of the
// target is taken off the history.
constexpr double kCarryMargin = 0.05;

}  // namespace

extern "C" {

void JVQVSecCycleHisAdd(JVQV_STMPROC_SEND_CHN_S *chn, i64 bits)
{
    // Relaxed order is enough because the counter publishes no other data; atomicity alone keeps
    // an addition from being lost against the cycle's subtraction.
    __atomic_fetch_add(&chn->SecCtrlEncMng.CycleHisBuff, bits, __ATOMIC_RELAXED);
}

i64 JVQVSecCycleHisGet(const JVQV_STMPROC_SEND_CHN_S *chn)
{
    return __atomic_load_n(&chn->SecCtrlEncMng.CycleHisBuff, __ATOMIC_RELAXED);
}

void JVQVSecCycleHisSet(JVQV_STMPROC_SEND_CHN_S *chn, i64 bits)
{
    __atomic_store_n(&chn->SecCtrlEncMng.CycleHisBuff, bits, __ATOMIC_RELAXED);
}

// Judges the configuration alone, RS mode with H265 or H264 High; whether FEC is open is tested by
// JVQVStmProcIsSecDynamicRs.
u32 JVQVStmProcIsSec3DynamicRs(const JVQV_STMPROC_SEND_CHN_S *chn)
{
    if (chn == nullptr) {
        JVQV_SECFUN_LOG("pstSendChn is NULL! \n");
        return 0;
    }
    const tagJVQV_STMPROC_ENC_CONFIG_S &c = chn->stEncConfig;
    const bool hp = c.udwEncProto == JVQV_SEC_PROTO_H265 ||
                    (c.udwEncProto == JVQV_SEC_PROTO_H264 && c.udwH264EncProfile == JVQV_SEC_H264_HIGH);
    return __atomic_load_n(&c.udwSecCap, __ATOMIC_ACQUIRE) == JVQV_SEC_CAP_RS && hp ? 1u : 0u;
}

u32 JVQVStmProcIsSecDynamicRs(JVQV_STMPROC_SEND_CHN_S *chn)
{
    if (chn == nullptr) {
        JVQV_SECFUN_LOG("pstSendChn is NULL! \n");
        return 0;
    }
    // Read by the send task while the control task changes the mode and the open flag.
    const bool dyn = JVQVStmProcIsSec3DynamicRs(chn) == 1 ||
                     __atomic_load_n(&chn->stEncConfig.udwSecCap, __ATOMIC_ACQUIRE) == JVQV_SEC_CAP_SEC6;
    return dyn && __atomic_load_n(&chn->SecCtrlEncMng.SecOpenFlag, __ATOMIC_RELAXED) == 1 ? 1u : 0u;
}

float JVQVStmProcGetAllowBandRateByCallBitRate(u32 flowCtrlMode, u32 callBitRate)
{
    // A mode that is neither limit nor none falls to the loose table, where a call rate of 1000000
    // yields 0.96.
    const ShareRow *tab = flowCtrlMode == JVQV_SEC_BAND_LIMIT  ? g_JvqvSecBandRateByLimitTab
                          : flowCtrlMode == JVQV_SEC_BAND_NONE ? g_JvqvSecBandRateByNoneTab
                                                               : g_JvqvSecBandRateByLooseTab;
    for (u32 i = 0; i < 3; ++i) {
        if (tab[i].upTo >= callBitRate) {
            return tab[i].share;
        }
    }
    return kShareAbove;
}

u32 JVQVStmProcGetRsDynRednRateUpdateCycle(u32 baseBitRate)
{
    for (const CycleRow &row : g_JvqvSecDynRednRateCycleTab) {
        if (row.upTo >= baseBitRate) {
            return row.seconds;
        }
    }
    return kCycleAbove;
}

// Example: offset 9, allowed 0.98 and used 1.12 differ by 0.14, which selects step 4; the sum 13
// is clamped to 10. A difference above 10 matches no row and keeps the offset.
i32 JVQVStmProcCalcRsDynRednRate(i32 offset, float allow, float last)
{
    const float d = last - allow;
    i32 next = offset;
    for (const StepRow &row : g_JvqvSecDynRednRateInCreaseTab) {
        if (row.upTo >= d) {
            next = offset + row.step;
            break;
        }
    }
    return next > kMaxOffset ? kMaxOffset : (next < -kMaxOffset ? -kMaxOffset : next);
}

// Returns JVQV_OK on every path, null channel and failed setter included, so a caller learns of
// trouble from the log alone.
u32 JVQVStmProcUpdateDynamicRednRate(JVQV_STMPROC_SEND_CHN_S *chn)
{
    if (chn == nullptr) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "%s is NULL!", "pstStmProcSendChn");
        return JVQV_OK;
    }
    JVQV_STMPROC_SEC_ENC_MNG_S &sec = chn->SecCtrlEncMng;
    const tagJVQV_STMPROC_ENC_CONFIG_S &c = chn->stEncConfig;
    const u32 no = chn->stChnPublic.udwChnID;
    // Recomputed on each call, so a changed base rate alters the length of the cycle already
    // running.
    sec.CycleInS = JVQVStmProcGetRsDynRednRateUpdateCycle(c.EncOrigBitRate);
    if (sec.CurCntInS < sec.CycleInS) {
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "chn %d, time has not reached, CurCntInS:%u, CycleInS:%u\n",
                      static_cast<int>(no), sec.CurCntInS, sec.CycleInS);
        return JVQV_OK;
    }
    // The target covers the seconds really counted, not the nominal cycle, so a late call does not
    // inflate the share. The cast comes before the multiplication to keep the product in 64 bits.
    sec.CycleTarBuff = static_cast<i64>(c.EncOrigBitRate) * sec.CurCntInS;
    // A base rate of 0 ends here, ahead of the division; the second count and the history stay as
    // they are.
    if (sec.CycleTarBuff == 0) {
        JVQV_SECFUN_LOG("pstSecCtrlEncMng->sdwCycleTarBuff is 0!\n");
        return JVQV_OK;
    }
    const i64 his = JVQVSecCycleHisGet(chn);
    sec.fLastBandRate = static_cast<float>(his) / static_cast<float>(sec.CycleTarBuff);
    if (sec.fLastBandRate > sec.fMaxBandRate) {
        sec.fMaxBandRate = sec.fLastBandRate;
    }
    sec.fAllowBandRate = JVQVStmProcGetAllowBandRateByCallBitRate(c.FlowCtrlMode, c.udwCallBitRate);
    sec.DynRednRate = JVQVStmProcCalcRsDynRednRate(sec.DynRednRate, sec.fAllowBandRate, sec.fLastBandRate);
    sec.CurCntInS = 0;
    // What the cycle allowed is taken off; bits the send task adds meanwhile stay for the next cycle.
    const i64 used = static_cast<i64>(static_cast<double>(sec.CycleTarBuff) *
                                      (static_cast<double>(sec.fAllowBandRate) + kCarryMargin));
    // Example: 1000000 bit/s over 5 s gives a target of 5000000; with 0.96 allowed, about 5050000
    // is taken off, so a history of 5400000 carries about 350000 over. A failed exchange reloads
    // cur and next is worked out again, down to 0 at the lowest.
    i64 cur = JVQVSecCycleHisGet(chn);
    i64 next;
    do {
        next = cur - used > 0 ? cur - used : 0;
    } while (!__atomic_compare_exchange_n(&sec.CycleHisBuff, &cur, next, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED));
    // By now the offset, the second count and the history are settled, so a failure here is not
    // retried until another full cycle has passed.
    const u32 ret = JVQVSecSetDynamicEncPar(chn, 0, 0, 0);
    if (ret == 1) {
        JVQV_SECFUN_LOG("set dynamic rs error! chn: %d, sdwRtnVal: %u.\n", static_cast<int>(no), ret);
        return JVQV_OK;
    }
    if (sec.NewRednRate != sec.TotalRednRate) {
        // Stored before the report goes out, so a failed report is not repeated while the rate
        // stays the same.
        sec.TotalRednRate = sec.NewRednRate;
        JVQV_SP_TRACE(JVQV_TRACE_INFO, "chn%d, LastBandRate%f, LastBandRate%f, MaxBandRate%f, DynRednRate%d, TotalRednRate%d",
                      static_cast<int>(no), static_cast<double>(sec.fAllowBandRate),
                      static_cast<double>(sec.fLastBandRate), static_cast<double>(sec.fMaxBandRate),
                      static_cast<int>(sec.DynRednRate), static_cast<int>(sec.TotalRednRate));
        if (JVQVSecReportBitandFrmRate(chn, 1, 0) != 0) {
            JVQV_SECFUN_LOG("JVQVSecReportBitandFrmRate error\n");
        }
    }
    return JVQV_OK;
}

}  // extern "C"
