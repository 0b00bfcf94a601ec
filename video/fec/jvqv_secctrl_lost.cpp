/*
 * jvqv_secctrl_lost: the far end's loss reports of a send channel turned into
 * FEC decisions, on the stream-processing control task. TND and STND
 * channels get their parameters again; RS (EC mode 3) and Sec6 (mode 5)
 * channels move between loss levels 0..7, up at once and down after Q
 * evaluations below the current level; a run of more than Q loss-free
 * reports closes FEC. Q is the close time / 4. At most one report per
 * channel is handled in 4000 ms of the engine clock.
 *
 * The parameter setters and the rate report are jvqv_secctrl_encpar.cpp's;
 * calls into the EC encoder and the Sec6 sender hold g_stVidSecSem. The
 * levels, the open flag and the encoder parameters are also read and written
 * by the send task's dynamic-parameter step: every entry that changes them
 * holds the channel state lock, taken before g_stVidSecSem.
 */
#include <cstring>

#include "jvqv_sec6_enc.h"
#include "jvqv_secctrl_enc_internal.h"
#include "jvqv_secctrl_lost.h"

namespace {

using secctrl::ReadDebugWord;
using secctrl::SecSemGuard;

constexpr u32 kDealIntervalMs = 4000;
constexpr u32 kLevels = 8;
constexpr u32 kBadLevel = 8;
constexpr u32 kDbgForceLevel = 0;
constexpr u32 kDbgHpMode = 1;
constexpr u32 kDbgSecSwitch = 2;
constexpr u32 kCapLowRate = 2000;
constexpr u32 kCapLowRateBand = 96000;
constexpr u32 kH263ClosedPktLen = 1200;

u32 Q()
{
    return static_cast<u32>(g_udwSecCloseTime) / 4u;
}

u32 ChnNo(const JVQV_STMPROC_SEND_CHN_S *chn)
{
    return chn->stChnPublic.udwChnID;
}

bool HpOn(const JVQV_STMPROC_SEND_CHN_S *chn)
{
    const bool hp = __atomic_load_n(&g_udwSecHpMode, __ATOMIC_RELAXED) == 1 ||
                    ReadDebugWord(&g_udwDbgFlage[kDbgHpMode]) == 1;
    return hp && JVQVStmProcIsAbleToDealSporadicLoss(chn);
}

bool StgWithStream(const JVQV_STMPROC_SEND_CHN_S *chn)
{
    return chn->stEncConfig.bIsSTG == 1 && chn->stEncConfig.udwStmType != 0;
}

/* The encoder's status into s (its open switch as the second field); 0 or the failing answer. */
u32 ReadEncStatus(JVQV_STMPROC_SEND_CHN_S *chn, tagEcEncStatus *s)
{
    void *h = chn->SecCtrlEncMng.pSecEncHandle;
    if (chn->stEncConfig.udwSecCap == JVQV_SEC_CAP_SEC6) {
        TagJvqvSec6EncStatusParam st{};
        {
            SecSemGuard g;
            static_cast<JvqvSec6EncAdapt *>(h)->GetSec6Status(&st);
        }
        s->udwOpenFlag = st.isOpenFlag;
        return st.isInitalFlag == 1 ? 0u : 1u;
    }
    auto *eh = static_cast<tagEcEncHandle *>(h);
    SecSemGuard g;
    return eh != nullptr && eh->pFxns != nullptr ? eh->pFxns->EcEncControl(eh, VID_ECENC_GET_STATUS, s) : JVQV_ERR;
}

}  // namespace

extern "C" {

u32 JVQVStmSecDealLstRate(JVQV_STMPROC_SEND_CHN_S *chn, u32 rate, u32 constLost)
{
    secctrl::ChnStateGuard state;
    tagEcEncStatus st;
    std::memset(&st, 0, sizeof(st));
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("JVQVStmSecDealLstRate:error! pstStmProcSendChn is Null!\n");
        return JVQV_ERR;
    }
    tagJVQV_STMPROC_ENC_CONFIG_S &cfg = chn->stEncConfig;
    JVQV_STMPROC_SEC_ENC_MNG_S &m = chn->SecCtrlEncMng;
    const u32 preRate = cfg.udwLostRate;
    cfg.udwLostRate = rate;
    cfg.constLostNum = constLost;
    if (ReadDebugWord(&g_udwDbgFlage[kDbgSecSwitch]) == 0) {
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "0 == g_udwDbgFlage[JVQV_STMPROC_SEC_DBG_SWITCH], Sec closed!!!");
        __atomic_store_n(&g_udwDbgFlage[kDbgHpMode], 0u, __ATOMIC_RELAXED);
        return JVQV_OK;
    }
    if (m.pSecEncHandle == nullptr && JVQVStmSecCreateEnc(chn) != 0) {
        JVQV_SECCTRL_LOG("JVQVStmSecDealLstRate:error! Can not init Sec Enc Chn!\n");
        return JVQV_ERR;
    }
    if (m.EncInitFlg != 1) {
        JVQV_SECCTRL_LOG("JVQVStmSecDealLstRate:error! pSecCtrlEncMng is not init!\n");
        return JVQV_ERR;
    }
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG,
                  "CdcNo(%u), RemoteLostRate(%u), constLostNum[%u], PreLostRate(%u), g_udwSecCloseTime(%u),"
                  "SECCloseTime(%u) LostRateZero(%u)\n",
                  ChnNo(chn), rate, constLost, preRate, static_cast<u32>(g_udwSecCloseTime), Q(), m.LostRateZero);
    const u32 now = JVQVStmProcAdaptGetMsTime();  // the engine clock, as a test may set it
    const u32 interval = now >= m.PreLostDealTime ? now - m.PreLostDealTime : now - m.PreLostDealTime - 1;
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG,
                  "CdcNo(%u), recv JVQV_SEC_DEAL_LOSTPACKET_TIME_MS Pretime[%u], Curtime[%u], interval time[%u]\n",
                  ChnNo(chn), m.PreLostDealTime, now, interval);
    if (m.PreLostDealTime != 0 && interval < kDealIntervalMs) {
        JVQV_SP_TRACE(JVQV_TRACE_WARNING, "CdcNo(%u), recv JVQV_SEC_DEAL_LOSTPACKET_TIME_MS interval time[%u] < [%u]s!\n",
                      ChnNo(chn), interval, kDealIntervalMs / 1000u);
        return JVQV_OK;
    }
    m.PreLostDealTime = now;
    const u32 sret = ReadEncStatus(chn, &st);
    if (sret != 0) {
        JVQV_SECCTRL_LOG("err ECENC_GET_STATUS(%d)!\n", static_cast<int>(sret));
        return JVQV_ERR;
    }
    bool change;
    if (HpOn(chn)) {
        change = true;
    } else if (cfg.udwSecCap == JVQV_SEC_CAP_RS && StgWithStream(chn)) {
        change = true;
    } else {
        change = !(rate == 0 && ReadDebugWord(&g_udwDbgFlage[kDbgForceLevel]) == 0);
    }
    if (!change) {
        m.LostRateZero++;
        if (m.LostRateZero > Q()) {
            return JVQVStmSecCloseSecByLstRate(chn, &st);
        }
        return JVQV_OK;
    }
    m.LostRateZero = 0;
    const u32 ret = JVQVStmSecSetLostRate(chn, rate, constLost, &st);
    if (ret != 0) {
        JVQV_SECCTRL_LOG("JVQVStmSecSetLostRate failed!!!");
    }
    return ret;
}

u32 JVQVStmSecSetLostRate(JVQV_STMPROC_SEND_CHN_S *chn, u32 rate, u32 constLost, tagEcEncStatus *s)
{
    secctrl::ChnStateGuard state;
    if (chn == nullptr || s == nullptr) {
        JVQV_SECCTRL_LOG("pstStmProcSendChn is null!");
        return JVQV_ERR;
    }
    tagJVQV_STMPROC_ENC_CONFIG_S &cfg = chn->stEncConfig;
    JVQV_STMPROC_SEC_ENC_MNG_S &m = chn->SecCtrlEncMng;
    if (cfg.udwLostRate > kCapLowRate && cfg.udwEncBitRate < kCapLowRateBand) {
        cfg.udwLostRate = kCapLowRate;
        rate = kCapLowRate;
    }
    u32 pre = 0;
    u32 cur = 0;
    const u32 cap = cfg.udwSecCap;
    if (cap == JVQV_SEC_CAP_TND) {
        secctrl::StoreOpen(&m, 1);
        if (s->udwOpenFlag == 1) {
            return JVQV_OK;
        }
        if (cfg.udwEncProto == JVQV_SEC_PROTO_H264) {
            if (JVQVSecH264SetTndPar(chn) == 1) {
                JVQV_SECCTRL_LOG("JVQVSecH264SetTndPar err!\n");
            }
        } else if (cfg.udwEncProto == JVQV_SEC_PROTO_H263) {
            if (JVQVSecH263SetTndPar(chn) == 1) {
                JVQV_SECCTRL_LOG("JVQVSecH263SetTndPar err!\n");
            }
        } else {
            JVQV_SECCTRL_LOG("error! unknow video protocol!\n");
            return JVQV_ERR;
        }
    } else if (cap == JVQV_SEC_CAP_STND) {
        secctrl::StoreOpen(&m, 1);
        if (s->udwOpenFlag == 1) {
            return JVQV_OK;
        }
        if (cfg.udwEncProto != JVQV_SEC_PROTO_H264) {
            JVQV_SECCTRL_LOG("it isn't H.264!\n");
            return JVQV_ERR;
        }
        if (JVQVSecH264SetSTndPar(chn) == 1) {
            JVQV_SECCTRL_LOG("JVQVSecH264SetSTndPar err!\n");
        }
    } else if (cap == JVQV_SEC_CAP_RS || cap == JVQV_SEC_CAP_SEC6) {
        pre = m.LostLevel;
        cur = JVQVStmSecGetCurLostLevel(chn, rate, constLost);
        if (cur == kBadLevel) {
            JVQV_SECCTRL_LOG("udwCurLostlevel[%u] is wrong", cur);
            return JVQV_ERR;
        }
        if (cur == pre) {
            JVQV_SECCTRL_LOG("JVQVStmSecDealLstRate:return1\n");
            return JVQV_OK;
        }
        if (pre == 7 && m.LostLevelHoldCnt >= Q()) {
            cur = cap == JVQV_SEC_CAP_RS ? 3u : 4u;
            JVQVStmSecAddLevelRateCnt(chn, cur);
        }
        u32 chosen = cur;
        if (JVQVStmJudgeChangeLostLevel(chn, &chosen, pre, cur, Q()) == 0) {
            JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "JVQVStmSecDealLstRate:return2\n");
            return JVQV_OK;
        }
        if (ReadDebugWord(&g_udwDbgFlage[kDbgForceLevel]) == 1) {
            chosen = cap == JVQV_SEC_CAP_RS ? 3u : 5u;
        }
        secctrl::StoreOpen(&m, 1);
        m.LostLevel = chosen;
        u32 pret;
        if (JVQVStmProcIsSecDynamicRs(chn) != 0) {
            pret = JVQVSecSetDynamicEncPar(chn, 0, 0, 0);
            m.TotalRednRate = m.NewRednRate;
        } else {
            pret = JVQVSecH264SetRsEncPar(chn);
        }
        JVQVStmSecAddLevelRateCnt(chn, kBadLevel);
        if (pret != 0) {
            JVQV_SECCTRL_LOG("set sec3.0 error! chn: %d, uRet: %u.\n", static_cast<int>(ChnNo(chn)), pret);
            return JVQV_ERR;
        }
    } else {
        JVQV_SP_TRACE(JVQV_TRACE_WARNING, "Abnormal SecCap %d\n", static_cast<int>(cap));
    }
    if (JVQVStmProcSetMaxSliceSize(chn, 0) != 0) {
        JVQV_SECCTRL_LOG("SetMaxSliceSize %d failed. udwChnID %d.\n", static_cast<int>(chn->EncRealMaxSliceSize),
                         static_cast<int>(ChnNo(chn)));
    }
    if (JVQVSecReportBitandFrmRate(chn, 1, 1) != 0) {
        JVQV_SECCTRL_LOG("JVQVSecReportBitandFrmRate error\n");
    }
    JVQV_SP_TRACE(JVQV_TRACE_INFO,
                  "JVQVStmSecDealLstRate finally, ChnId %u, udwSecCap %u,udwEncProto %u, udwPreLostLevel %u, "
                  "udwCurLostlevel %u, udwSecOpenFlag %u, sdwRtnVal %u.\n",
                  ChnNo(chn), cap, cfg.udwEncProto, pre, cur, m.SecOpenFlag, 0u);
    return JVQV_OK;
}

u32 JVQVStmSecGetCurLostLevel(JVQV_STMPROC_SEND_CHN_S *chn, u32 rate, u32 constLost)
{
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("error! pstStmProcSendChn is NULL.\n");
        return kBadLevel;
    }
    JVQV_STMPROC_SEC_ENC_MNG_S &m = chn->SecCtrlEncMng;
    if (rate == 0) {
        JVQVStmSecAddLevelRateCnt(chn, 0);
        u32 level = 0;
        if (HpOn(chn) || chn->stEncConfig.bIsSTG == 1) {
            level = 1;
            JVQVStmSecAddLevelRateCnt(chn, 1);
            m.levelRateCnt[1] = Q();
        }
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "lostratezero = %u udwCurLostlevel = %u\n ", m.LostRateZero, level);
        return level;
    }
    if (rate <= 3 && constLost <= 1) {
        const u32 level = StgWithStream(chn) ? 2u : 1u;
        JVQVStmSecAddLevelRateCnt(chn, level);
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "CurLostlevelCnt = %u CurLostlevel = %u\n", m.levelRateCnt[level], level);
        return level;
    }
    if (chn->stEncConfig.udwSecCap == JVQV_SEC_CAP_SEC6) {
        return JvqvStmSec6GetLostLevel(chn, rate, constLost);
    }
    JvqvSecLostThreshold w = {rate, 900, 2000, 0, constLost, 3, 5, 0};
    return JVQVStmSecGetCurLostLevelWithLoss(chn, &w);
}

u32 JVQVStmSecGetCurLostLevelWithLoss(JVQV_STMPROC_SEND_CHN_S *chn, const JvqvSecLostThreshold *w)
{
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("error! pstStmProcSendChn is NULL.\n");
        return kBadLevel;
    }
    if (w == nullptr) {
        JVQV_SECCTRL_LOG("error! lostParam is NULL.\n");
        return kBadLevel;
    }
    u32 level;
    if (w->udwRate <= w->udwLowRate && w->udwCount <= w->udwLowCount) {
        level = StgWithStream(chn) ? 3u : 2u;
    } else if (w->udwRate <= w->udwHighRate && w->udwCount <= w->udwHighCount) {
        level = 3;
    } else {
        level = 3;
        if (w->udwSuperRate != 0) {
            level = 5;
            if (w->udwSuperCount != 0 && w->udwRate <= w->udwSuperRate) {
                level = w->udwCount <= w->udwSuperCount ? 4u : 5u;
            }
        }
    }
    JVQVStmSecAddLevelRateCnt(chn, level);
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "udwRemoteLostRate = %u constLostNum = %u levelRateCnt = %u udwCurLostlevel = %u\n",
                  w->udwRate, w->udwCount, chn->SecCtrlEncMng.levelRateCnt[level], level);
    return level;
}

u32 JvqvStmSec6GetLostLevel(JVQV_STMPROC_SEND_CHN_S *chn, u32 rate, u32 constLost)
{
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("error! pstStmProcSendChn is NULL.\n");
        return kBadLevel;
    }
    const tagJVQV_STMPROC_ENC_CONFIG_S &cfg = chn->stEncConfig;
    u32 level = JVQVStmSec6LookUpLostLevel(rate, constLost);
    const bool stgMain = cfg.bIsSTG == 1 && cfg.udwStmType == 0;
    if (cfg.bIsSTG == 1 && cfg.udwStmType != 0 && (level == 2 || level == 3)) {
        level = 4;
    }
    if (!stgMain && cfg.udwStmType == JVQV_SEC_STM_ZIR_AUX && level > 5) {
        level = 5;
    }
    if (level >= kLevels) {
        return kBadLevel;
    }
    JVQVStmSecAddLevelRateCnt(chn, level);
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "udwChnID[%u] lostRate = %u constLostNum = %u levelRateCnt = %u lostLevel = %u\n",
                  ChnNo(chn), rate, constLost, chn->SecCtrlEncMng.levelRateCnt[level], level);
    return level;
}

u32 JVQVStmJudgeChangeLostLevel(JVQV_STMPROC_SEND_CHN_S *chn, u32 *chosen, u32 pre, u32 cur, u32 q)
{
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("pstStmProcSendChn is null!");
        return 0;
    }
    if (chosen == nullptr) {
        JVQV_SECCTRL_LOG("finalChooseLevel is null!");
        return 0;
    }
    *chosen = cur;
    if (cur >= pre) {
        return 1;
    }
    u32 sum = 0;
    for (u32 l = 0; l < pre && l < kLevels; ++l) {
        sum += chn->SecCtrlEncMng.levelRateCnt[l];
        if (chn->SecCtrlEncMng.levelRateCnt[l] != 0) {
            *chosen = l;
        }
    }
    return sum >= q ? 1u : 0u;
}

void JVQVStmSecAddLevelRateCnt(JVQV_STMPROC_SEND_CHN_S *chn, u32 level)
{
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("error! pstStmProcSendChn is NULL.\n");
        return;
    }
    JVQV_STMPROC_SEC_ENC_MNG_S &m = chn->SecCtrlEncMng;
    if (level >= kLevels) {
        std::memset(m.levelRateCnt, 0, sizeof(m.levelRateCnt));
    } else {
        for (u32 l = 0; l < level; ++l) {
            m.levelRateCnt[l] = 0;
        }
        m.levelRateCnt[level]++;
    }
    m.LostLevelHoldCnt = 0;
}

u32 JVQVStmIsSecClosed(u32 openFlag, u32 encSwitch, u32 level)
{
    return openFlag == 0 && encSwitch == 0 && level == 0 ? 1u : 0u;
}

void JVQVStmSecCloseSecPreproccess(JVQV_STMPROC_SEND_CHN_S *chn)
{
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("pstStmProcSendChn is null!");
        return;
    }
    tagJVQV_STMPROC_ENC_CONFIG_S &cfg = chn->stEncConfig;
    JVQV_STMPROC_SEC_ENC_MNG_S &m = chn->SecCtrlEncMng;
    chn->EncRealFrmRate = cfg.udwEncFrmRate;
    chn->EncRealBitRate = cfg.udwEncBitRate;
    m.LostLevel = 0;
    if (chn->EncRealMaxSliceSize != cfg.udwMaxSliceSize) {
        chn->EncRealMaxSliceSize = cfg.udwMaxSliceSize;
        const u32 ret = JVQVStmProcSetMaxSliceSize(chn, 0);
        if (ret != 0) {
            JVQV_SECCTRL_LOG("chn %d JVQVStmProcSetMaxSliceSize fail! rtn %d.\n", static_cast<int>(ChnNo(chn)),
                             static_cast<int>(ret));
        }
    }
    secctrl::StoreOpen(&m, 0);
    m.DynRsDataNum = 0;
    const u32 ret = JVQVSecReportBitandFrmRate(chn, 1, 1);
    if (ret != 0) {
        JVQV_SECCTRL_LOG("chn %d report bitrate or frame rate fail! rtn %d.\n", static_cast<int>(ChnNo(chn)),
                         static_cast<int>(ret));
    }
    chn->stRawStmInfo.H263MaxPktLen = kH263ClosedPktLen;
}

u32 JVQVStmSecCloseSecByLstRate(JVQV_STMPROC_SEND_CHN_S *chn, tagEcEncStatus *s)
{
    secctrl::ChnStateGuard state;
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("pstStmProcSendChn is null!");
        return JVQV_ERR;
    }
    if (s == nullptr) {
        JVQV_SECCTRL_LOG("ecEncStatus is null!");
        return JVQV_ERR;
    }
    JVQV_STMPROC_SEC_ENC_MNG_S &m = chn->SecCtrlEncMng;
    JVQVStmSecAddLevelRateCnt(chn, kBadLevel);
    const bool sec6 = chn->stEncConfig.udwSecCap == JVQV_SEC_CAP_SEC6;
    if (sec6 && m.pSecEncHandle == nullptr) {
        JVQV_SECCTRL_LOG("sec6EncHandle is null!");
        return JVQV_ERR;
    }
    (void)ReadEncStatus(chn, s);
    if (JVQVStmIsSecClosed(m.SecOpenFlag, s->udwOpenFlag, m.LostLevel) == 1) {
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "udwChnID %d sec is not open.\n", static_cast<int>(ChnNo(chn)));
    }
    JVQVStmSecCloseSecPreproccess(chn);
    u32 ret;
    if (sec6) {
        auto *o = static_cast<JvqvSec6EncAdapt *>(m.pSecEncHandle);
        TagSec6EncControlParam p{};
        if (o->GetSec6Param(&p) != 0) {
            JVQV_SECCTRL_LOG("no sec cap, close enc chn: %d fail!\n", static_cast<int>(ChnNo(chn)));
            return JVQV_ERR;
        }
        p.isOpenFlag = 0;
        SecSemGuard g;
        ret = o->SetSec6Param(&p);
    } else {
        auto *eh = static_cast<tagEcEncHandle *>(m.pSecEncHandle);
        tagEcEncInitParams sw{};
        sw.udwChanNo = ChnNo(chn);
        sw.udwOpenFlag = 0;
        SecSemGuard g;
        ret = eh != nullptr && eh->pFxns != nullptr ? eh->pFxns->EcEncControl(eh, ECENC_SET_SWITCH, &sw) : JVQV_ERR;
    }
    if (ret != 0) {
        JVQV_SECCTRL_LOG("no sec cap, close enc chn: %d fail!\n", static_cast<int>(ChnNo(chn)));
        return JVQV_ERR;
    }
    return JVQV_OK;
}

}  // extern "C"
