/*
 * jvqv_secctrl_enc: the life of a send channel's FEC encoder. The EC
 * encoder (TND, STND, RS) or the channel's Sec6 sender is created by EC
 * mode with a starting loss level and open flag, switched, given new
 * parameters on a bit-rate change, and deleted. Runs on the control task;
 * the send task's packet path (jvqv_secctrl_rtp) meets it under
 * g_stVidSecSem: the handle is published and cleared inside that lock.
 */
#include <cstring>
#include <mutex>

#include "jvqv_secctrl_enc_internal.h"
#include "jvqv_trace.h"

using secctrl::SecSemGuard;

namespace {

constexpr u32 kLevelFlag = JVQV_TRACE_DEBUG;
constexpr u32 kSec6Window = 3;
// This and the next two constants are indexes into g_udwDbgFlage, read through DbgWord.
constexpr u32 kDbgHighLost = 0;
constexpr u32 kDbgHpMode = 1;
constexpr u32 kDbgSwitch = 2;
constexpr u32 kNoValue = 0xFFFFFFFFu;

// Recursive because the entry points nest while holding it: JVQVStmSecSetEncCap calls
// JVQVStmSecDeleteEnc, which may call JVQVStmSecDeleteSec6Enc, and each takes the lock again. A
// plain mutex would deadlock.
std::recursive_mutex g_chnStateMu;

/* Memory records of each send channel's EC encoder, from creation to deletion (control task only). */
TagVidEcMemRec g_encMemTab[JVQV_STMPROC_SEND_CHN_NUM][JVQV_SEC_MEM_RECS];

// The level applies from its key upwards, until the next row's key is reached.
struct LevelKey {
    u32 key;
    u32 level;
};
/* Ascending keys: loss rate in 1/10000, and consecutive lost packets. */
constexpr LevelKey g_sec6LostRateLevelMap[] = {{0, 0}, {600, 2}, {1200, 3}, {2000, 4}, {3500, 5}, {6500, 6}};
constexpr LevelKey g_sec6ConstLostLevelMap[] = {{0, 0}, {1, 2}, {2, 3}, {4, 4}, {6, 5}, {8, 6}, {10, 7}};

// The last key not above v wins, which relies on ascending order. Both maps start at key 0, so the
// initial 7 is always replaced.
template <size_t N>
u32 LevelOf(const LevelKey (&map)[N], u32 v)
{
    u32 level = 7;
    for (const LevelKey &k : map) {
        if (k.key <= v) {
            level = k.level;
        }
    }
    return level;
}

u32 ChnNo(const JVQV_STMPROC_SEND_CHN_S *chn)
{
    return chn->stChnPublic.udwChnID;
}

u32 DbgWord(u32 i)
{
    return secctrl::ReadDebugWord(&g_udwDbgFlage[i]);
}

// Either source is enough: the global mode flag or the debug word.
bool HpModeOn()
{
    return __atomic_load_n(&g_udwSecHpMode, __ATOMIC_RELAXED) == 1 || DbgWord(kDbgHpMode) == 1;
}

// Level for a channel that reports no loss. A 0 from here normally makes JVQVStmSecProcIfOpenSec
// close FEC, while 1 keeps light protection on for a channel able to deal with sporadic loss.
u32 ZeroRateLevel(const JVQV_STMPROC_SEND_CHN_S *chn)
{
    return JVQVStmProcIsAbleToDealSporadicLoss(chn) && HpModeOn() ? 1u : 0u;
}

void TraceLevel(const JVQV_STMPROC_SEND_CHN_S *chn)
{
    const tagJVQV_STMPROC_ENC_CONFIG_S &c = chn->stEncConfig;
    JVQV_SP_TRACE(kLevelFlag,
                  "g_udwSecHpMode = %u udwH264EncProfile = %u udwLostRate = %u constLostNum = %u udwLostLevel = %u\n",
                  __atomic_load_n(&g_udwSecHpMode, __ATOMIC_RELAXED), c.udwH264EncProfile, c.udwLostRate,
                  c.constLostNum, chn->SecCtrlEncMng.LostLevel);
}

/* The encode statistics, cleared when an encoder goes away (under the lock the send task counts in). */
void ClearStatistics(JVQV_STMPROC_SEND_CHN_S *chn)
{
    JVQV_STMPROC_SEC_ENC_MNG_S &m = chn->SecCtrlEncMng;
    m.SecProcessCnt = 0;
    m.SecRedBytes = 0;
    m.SecTotilTime = 0;
    m.SecMaxTime = 0;
    m.SecMinTime = 0;
    m.SecMeanTime = 0;
    m.SecCurTime = 0;
    m.secOverTimeCnt = 0;
}

// Parameters other than channel number and open flag go in as zero. Both callers hold
// g_stVidSecSem, so the handle cannot be freed during the call.
u32 EncSwitchCall(void *handle, u32 chnNo, u32 on)
{
    auto *h = static_cast<tagEcEncHandle *>(handle);
    if (h == nullptr || h->pFxns == nullptr || h->pFxns->EcEncControl == nullptr) {
        return VID_ECENC_ERR_NULL_HANDLE;
    }
    tagEcEncInitParams p{};
    p.udwChanNo = chnNo;
    p.udwOpenFlag = on;
    return h->pFxns->EcEncControl(handle, ECENC_SET_SWITCH, &p);
}

// Depends on the open flag, so it must follow JVQVStmSecProcIfOpenSec. A failed report is logged
// and creation goes on.
void ReportRatesOrLog(JVQV_STMPROC_SEND_CHN_S *chn)
{
    if (chn->SecCtrlEncMng.SecOpenFlag == 1 && JVQVSecReportBitandFrmRate(chn, 1, 1) != 0) {
        JVQV_SECCTRL_LOG("JVQVSecReportBitandFrmRate error!\n");
    }
}

// Adapts the Sec6 callback's signed length and void pointer to the shared RTP buffer source.
u32 Sec6GetBuf(u32 chnNo, void **buf, int *len)
{
    if (buf == nullptr) {
        return JVQV_ERR;
    }
    // A positive *len is the size asked for; a null pointer, zero or a negative value asks for the
    // default buffer length.
    u32 want = len != nullptr && *len > 0 ? static_cast<u32>(*len) : JVQV_STMPROC_RTP_BUF_LEN;
    u8 *b = nullptr;
    const u32 ret = JVQVSecEncGetFreeRtpBuf(chnNo, &b, &want);
    *buf = b;
    // The caller's length is updated only when a buffer was obtained.
    if (len != nullptr && b != nullptr) {
        *len = static_cast<int>(want);
    }
    return ret;
}

// A negative length is sent as 0; cast directly it would turn into a huge unsigned size.
u32 Sec6SendBuf(u32 chnNo, void *buf, int len)
{
    return JVQVStmEncSendFullRtpBuf(chnNo, static_cast<u8 *>(buf), len < 0 ? 0u : static_cast<u32>(len));
}

}  // namespace

namespace secctrl {

// EC encoders and Sec6 senders share the field pSecEncHandle. An address inside the g_sec6encoders
// array marks a Sec6 sender, and callers must ask before casting the handle.
bool IsSec6Sender(const void *h)
{
    const auto *p = static_cast<const JvqvSec6EncAdapt *>(h);
    return p >= &g_sec6encoders[0] && p < &g_sec6encoders[SEC6_ENC_CHANNELS];
}

}  // namespace secctrl

extern "C" {

void JVQVSecChnStateLock(void)
{
    g_chnStateMu.lock();
}

void JVQVSecChnStateUnlock(void)
{
    g_chnStateMu.unlock();
}

// Sec6 senders are fixed array slots indexed by channel number, so nothing is allocated here; a
// number beyond the array gives null.
JvqvSec6EncAdapt *JVQVStmProcGetOneSec6Chn(u32 chnNo)
{
    return chnNo < SEC6_ENC_CHANNELS ? &g_sec6encoders[chnNo] : nullptr;
}

// The worse of the two measures decides. Loss rate 1500 reaches key 1200 for level 3, five
// consecutive losses reach key 4 for level 4, and the result is 4.
u32 JVQVStmSec6LookUpLostLevel(u32 lostRate, u32 constLost)
{
    const u32 a = LevelOf(g_sec6LostRateLevelMap, lostRate);
    const u32 b = LevelOf(g_sec6ConstLostLevelMap, constLost);
    return a > b ? a : b;
}

// Sets the level for TND, STND and RS from the loss rate, refined by the run of consecutive
// losses. It must run before JVQVStmSecProcIfOpenSec, which derives the open flag from the level.
void JVQVStmSec3SetLostLevel(JVQV_STMPROC_SEND_CHN_S *chn)
{
    const u32 rate = chn->stEncConfig.udwLostRate;
    const u32 cnt = chn->stEncConfig.constLostNum;
    u32 level;
    if (rate == 0) {
        level = ZeroRateLevel(chn);
    } else if (rate <= 3) {
        // At rates 1 to 3 the run length decides: a run of 1 gives level 1, 3 gives 2, and 4 gives
        // 3.
        level = cnt < 2 ? 1u : (cnt < 4 ? 2u : 3u);
    } else if (rate < 900) {
        level = cnt < 4 ? 2u : 3u;
    } else {
        level = 3;
    }
    // The overrides come after the computed level and in this order, so the debug word wins over
    // bIsSTG.
    if (chn->stEncConfig.bIsSTG == 1) {
        level = 1;
    }
    if (DbgWord(kDbgHighLost) == 1) {
        level = 3;
    }
    chn->SecCtrlEncMng.LostLevel = level;
    TraceLevel(chn);
}

// Sec6 counterpart of JVQVStmSec3SetLostLevel: the lookup maps replace the fixed bands and the
// debug word forces 5 instead of 3. The same order of overrides applies.
void JVQVStmSec6SetLostLevel(JVQV_STMPROC_SEND_CHN_S *chn)
{
    const u32 rate = chn->stEncConfig.udwLostRate;
    u32 level = rate == 0 ? ZeroRateLevel(chn) : JVQVStmSec6LookUpLostLevel(rate, chn->stEncConfig.constLostNum);
    if (chn->stEncConfig.bIsSTG == 1) {
        level = 1;
    }
    if (DbgWord(kDbgHighLost) == 1) {
        level = 5;
    }
    chn->SecCtrlEncMng.LostLevel = level;
    TraceLevel(chn);
}

// Turns the enable request and the loss level into the open flag. One of the lost-level setters
// must have run for this channel first, otherwise a stale level decides.
void JVQVStmSecProcIfOpenSec(JVQV_STMPROC_SEND_CHN_S *chn)
{
    tagJVQV_STMPROC_ENC_CONFIG_S &c = chn->stEncConfig;
    JVQV_STMPROC_SEC_ENC_MNG_S &m = chn->SecCtrlEncMng;
    const u32 mode = c.udwSecCap;
    const bool rsOrSec6 = mode == JVQV_SEC_CAP_RS || mode == JVQV_SEC_CAP_SEC6;
    // With the switch word at 0 the reported loss is discarded, so level 0 closes FEC unless the
    // high-loss word or the bIsSTG case below opens it.
    if (DbgWord(kDbgSwitch) == 0) {
        __atomic_store_n(&g_udwDbgFlage[kDbgHpMode], 0u, __ATOMIC_RELAXED);
        c.udwLostRate = 0;
        m.LostLevel = 0;
    }
    bool open;
    if (DbgWord(kDbgHighLost) == 1 && rsOrSec6) {
        m.LostLevel = mode;
        open = c.udwSecEnable != 0;
    } else {
        open = c.udwSecEnable != 0 && m.LostLevel != 0;
    }
    // An enable value other than 0 is normalised to 1 on opening. On closing udwSecEnable is left
    // alone, so a request refused for level 0 is still on record for the next decision.
    if (open) {
        c.udwSecEnable = 1;
        secctrl::StoreOpen(&m, 1);
    } else {
        secctrl::StoreOpen(&m, 0);
    }
    JVQV_SP_TRACE(kLevelFlag, "pstStmProcSendChn->SecCtrlEncMng.udwSecOpenFlag1 = %u\n", m.SecOpenFlag);
    // Comes last so that it overrides everything above: an RS or Sec6 channel with bIsSTG set is
    // open at level 1 even if udwSecEnable was 0.
    if (rsOrSec6 && c.bIsSTG == 1) {
        c.udwSecEnable = 1;
        secctrl::StoreOpen(&m, 1);
        m.LostLevel = 1;
        JVQV_SP_TRACE(kLevelFlag, "pstStmProcSendChn->SecCtrlEncMng.udwSecOpenFlag2 = %u\n", m.SecOpenFlag);
    }
}

// Checks the mode, lets the creator for that mode build and publish the handle, and raises the
// init flag as the last step. A reader that sees the flag at 1 therefore also sees the handle
// stored before it.
u32 JVQVStmSecCreateEnc(JVQV_STMPROC_SEND_CHN_S *chn)
{
    secctrl::ChnStateGuard state;
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("pstStmProcSendChn is Null!\n");
        return JVQV_ERR;
    }
    const u32 mode = chn->stEncConfig.udwSecCap;
    if (mode == 0 || mode > JVQV_SEC_CAP_SEC6) {
        JVQV_SP_TRACE(JVQV_TRACE_WARNING, "eEcMode is out of range(%d), Channel(%d)!\n", static_cast<int>(mode),
                      static_cast<int>(ChnNo(chn)));
        return JVQV_ERR;
    }
    // A second creation is refused: JVQVStmSec123CreateEnc zeroes the channel's memory records,
    // which would lose track of the live encoder's blocks.
    if (secctrl::LoadInit(chn) == 1) {
        JVQV_SECCTRL_LOG("JVQVStmSecCreateEnc:error! chn %d is already init!\n", static_cast<int>(ChnNo(chn)));
        return JVQV_ERR;
    }
    JVQV_SP_TRACE(kLevelFlag, "JVQVStmSecCreateEnc:stEncConfig.udwLostRate = %u constLostNum = %u \n",
                  chn->stEncConfig.udwLostRate, chn->stEncConfig.constLostNum);
    chn->SecCtrlEncMng.eVidSecType = mode;
    const u32 ret = mode == JVQV_SEC_CAP_SEC6 ? JVQVStmSec6CreateEnc(chn) : JVQVStmSec123CreateEnc(chn);
    if (ret != 0) {
        JVQV_SECCTRL_LOG("chn %d create sec fail", static_cast<int>(ChnNo(chn)));
        return JVQV_ERR;
    }
    JVQV_STMPROC_SEC_ENC_MNG_S &m = chn->SecCtrlEncMng;
    m.LostRateZero = 0;
    m.bStartUpdate = 0;
    // Bit history and second count restart together, so the first redundancy cycle does not
    // measure an earlier encoder's bits against the new target.
    JVQVSecCycleHisSet(chn, 0);
    m.CurCntInS = 0;
    {
        SecSemGuard g;
        secctrl::StoreInit(chn, 1);
    }
    JVQV_SECCTRL_LOG("create success! port: %u, udwOpenFlag: %u, udwVidPtl: %u!", ChnNo(chn), m.SecOpenFlag,
                     chn->stEncConfig.udwEncProto);
    return JVQV_OK;
}

// Asks the EC library how much memory it needs, allocates it, initialises the encoder in it,
// installs the packet callbacks and then publishes the handle. Each failure releases what was
// built up to that point, and pSecEncHandle is not touched before the end.
u32 JVQVStmSec123CreateEnc(JVQV_STMPROC_SEND_CHN_S *chn)
{
    if (chn == nullptr || ChnNo(chn) >= JVQV_STMPROC_SEND_CHN_NUM) {
        JVQV_SECCTRL_LOG("pstStmProcSendChn is Null!\n");
        return JVQV_ERR;
    }
    const tagEcEncFxns *fx = VidEcEncGetIntfcFxnc();
    JVQVStmSec3SetLostLevel(chn);
    JVQVStmSecProcIfOpenSec(chn);
    tagEcEncInitParams params{};
    if (JVQVSecInitParam(chn, &params, chn->stEncConfig.udwSecCap, chn->stEncConfig.udwEncProto) != 0) {
        JVQV_SECCTRL_LOG("Tnd init param failed!");
        return JVQV_ERR;
    }
    if (fx == nullptr || fx->EcEncGetAllocNum == nullptr) {
        JVQV_SECCTRL_LOG("error! pEcEncFxns->EcEncGetAllocNum is NULL!\n");
        return JVQV_ERR;
    }
    const u32 count = fx->EcEncGetAllocNum();
    // The record table has a fixed number of rows per channel; a library wanting more is turned
    // down before it can write past them.
    if (count > JVQV_SEC_MEM_RECS) {
        JVQV_SECCTRL_LOG("error! memBlocks(%d) overflow\n", static_cast<int>(count));
        return JVQV_ERR;
    }
    TagVidEcMemRec *recs = g_encMemTab[ChnNo(chn)];
    // The size is that of one channel's row of records; sizeof(recs) would be the size of a
    // pointer.
    std::memset(recs, 0, sizeof(g_encMemTab[0]));
    u32 rc;
    {
        SecSemGuard g;
        rc = fx->EcEncAlloc(&params, recs, JVQV_SEC_MEM_RECS);
    }
    if (rc != 0) {
        JVQV_SECCTRL_LOG("error! sdwRtnVal(%d) err\n", static_cast<int>(rc));
        return JVQV_ERR;
    }
    // Allocation runs without g_stVidSecSem, so the send task is not held up by it. On failure the
    // whole row goes to the free call, which covers a partly finished allocation.
    rc = JVQVStmSecMallocSechandle(recs, count, JVQV_SEC_MEM_RECS);
    if (rc != 0) {
        JVQV_SECCTRL_LOG("JVQVStmSecMallocSechandle err sdwRtnVal(%d)!\n", static_cast<int>(rc));
        (void)JVQVStmSecFreeSecHandle(recs, JVQV_SEC_MEM_RECS);
        return JVQV_ERR;
    }
    // The first record's block doubles as the encoder handle, so without its address there is
    // nothing to initialise.
    if (recs[0].pAlignAddr == nullptr) {
        JVQV_SECCTRL_LOG("error! encMemTab[0].pAlignAddr is NULL!\n");
        (void)JVQVStmSecFreeSecHandle(recs, JVQV_SEC_MEM_RECS);
        return JVQV_ERR;
    }
    void *handle = recs[0].pAlignAddr;
    // The function table is hung on the handle before it is used, because EncSwitchCall and
    // JVQVStmSecDeleteEnc later reach the library through h->pFxns.
    static_cast<tagEcEncHandle *>(handle)->pFxns = fx;
    {
        SecSemGuard g;
        rc = fx->EcEncInit(handle, &params, recs, JVQV_SEC_MEM_RECS);
    }
    if (rc != 0) {
        JVQV_SECCTRL_LOG("EcEncInit err %d\r\n", static_cast<int>(rc));
        (void)JVQVStmSecFreeSecHandle(recs, JVQV_SEC_MEM_RECS);
        return JVQV_ERR;
    }
    ReportRatesOrLog(chn);
    JVQV_SP_TRACE(kLevelFlag, "EcEncInit OK eVidPtl =%u, eEcMode =%u, udwOpenFlag = %u\r\n",
                  chn->stEncConfig.udwEncProto, chn->stEncConfig.udwSecCap, chn->SecCtrlEncMng.SecOpenFlag);
    // The encoder is not published yet, so nothing else can call it here.
    if (fx->EcEncSetRtpBufFunc == nullptr ||
        fx->EcEncSetRtpBufFunc(handle, JVQVSecEncGetFreeRtpBuf, JVQVStmEncSendFullRtpBuf) != 0) {
        JVQV_SECCTRL_LOG("JVQVStmSecCreateEnc:init chn %u error!\n", ChnNo(chn));
        {
            // From here on the encoder is initialised, so EcEncFree has to run before its memory
            // is given back.
            SecSemGuard g;
            (void)fx->EcEncFree(handle, recs);
        }
        (void)JVQVStmSecFreeSecHandle(recs, JVQV_SEC_MEM_RECS);
        return JVQV_ERR;
    }
    // Publishing is the last step: once the handle is stored, the packet path can find an encoder
    // whose callbacks are already in place.
    SecSemGuard g;
    secctrl::StoreHandle(chn, handle);
    return JVQV_OK;
}

// Fills in the channel number, window and trace hook, then maps the protocol. H264 and H265 are
// the two accepted values; another one returns an error with encProto unset.
u32 JVQVStmSetSec6IntialParam(const JVQV_STMPROC_SEND_CHN_S *chn, TagSec6EncInitialParam *param)
{
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("pstStmProcSendChn is Null!\n");
        return JVQV_ERR;
    }
    if (param == nullptr) {
        JVQV_SECCTRL_LOG("param is Null!\n");
        return JVQV_ERR;
    }
    param->udwChanNo = ChnNo(chn);
    param->windowSize = kSec6Window;
    param->trace = NuviVideoLogSshTracePrintf;
    switch (chn->stEncConfig.udwEncProto) {
    case JVQV_SEC_PROTO_H264:
        param->encProto = SEC6_ENC_PROTO_H264;
        return JVQV_OK;
    case JVQV_SEC_PROTO_H265:
        param->encProto = SEC6_ENC_PROTO_H265;
        return JVQV_OK;
    default:
        JVQV_SECCTRL_LOG("error! chn [%u] sec6 doesn't support this proto [%u]!", ChnNo(chn),
                         chn->stEncConfig.udwEncProto);
        return JVQV_ERR;
    }
}

// Prepares the channel's fixed sender slot instead of allocating one: level and open flag first,
// then initialisation, callbacks, the sender's own open flag and finally the handle.
u32 JVQVStmSec6CreateEnc(JVQV_STMPROC_SEND_CHN_S *chn)
{
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("pstStmProcSendChn is Null!\n");
        return JVQV_ERR;
    }
    JVQVStmSec6SetLostLevel(chn);
    JVQVStmSecProcIfOpenSec(chn);
    JvqvSec6EncAdapt *sender = JVQVStmProcGetOneSec6Chn(ChnNo(chn));
    if (sender == nullptr) {
        JVQV_SECCTRL_LOG("sec6EncHandle is Null");
        return JVQV_ERR;
    }
    TagSec6EncInitialParam init{};
    if (JVQVStmSetSec6IntialParam(chn, &init) != 0) {
        JVQV_SECCTRL_LOG("JVQVStmSetSec6IntialParam error!\n");
    }
    u32 rc;
    {
        SecSemGuard g;
        // The slot outlives the channel's use of it and may still be initialised from before, so
        // it is deleted before being initialised again.
        TagJvqvSec6EncStatusParam st{};
        sender->GetSec6Status(&st);
        if (st.isInitalFlag == 1) {
            sender->DeleteSec6Enc();
        }
        rc = sender->InitSec6Enc(&init);
        if (rc != 0) {
            // Handle and init flag are cleared under the same lock as the failed initialisation,
            // so the send task is not left with a pointer to an unusable sender.
            secctrl::StoreHandle(chn, nullptr);
            secctrl::StoreInit(chn, 0);
        }
    }
    if (rc != 0) {
        JVQV_SECCTRL_LOG("EcEncInit fail udwOpenFlag = %u Err Num [%0x08]", chn->SecCtrlEncMng.SecOpenFlag, rc);
        return JVQV_ERR;
    }
    ReportRatesOrLog(chn);
    JVQV_SP_TRACE(kLevelFlag, "EcEncInit OK udwOpenFlag = %u\r\n", chn->SecCtrlEncMng.SecOpenFlag);
    // Held until return, so callbacks, open flag and handle change as one step for whoever takes
    // the lock.
    SecSemGuard g;
    if (sender->SetRtpBufFunc(Sec6GetBuf, Sec6SendBuf) != 0) {
        // Initialisation had succeeded, so the sender is deleted again; the handle has not been
        // stored at this point.
        secctrl::StoreInit(chn, 0);
        sender->DeleteSec6Enc();
        JVQV_SECCTRL_LOG("stm [%u] set sec6 call back function fail!\n", ChnNo(chn));
        return JVQV_ERR;
    }
    // The current parameters are fetched first so that the write back changes just the open flag.
    TagSec6EncControlParam ctl{};
    (void)sender->GetSec6Param(&ctl);
    ctl.isOpenFlag = chn->SecCtrlEncMng.SecOpenFlag != 0 ? 1u : 0u;
    (void)sender->SetSec6Param(&ctl);
    secctrl::StoreHandle(chn, sender);
    return JVQV_OK;
}

// A null handle counts as already deleted and returns JVQV_OK, so a repeated call does no harm.
u32 JVQVStmSecDeleteSec6Enc(JVQV_STMPROC_SEND_CHN_S *chn)
{
    secctrl::ChnStateGuard state;
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("pstStmProcSendChn is Null!\n");
        return JVQV_ERR;
    }
    auto *sender = static_cast<JvqvSec6EncAdapt *>(secctrl::LoadHandle(chn));
    if (sender == nullptr) {
        JVQV_SP_TRACE(kLevelFlag, "sec6EncHandle is Null! maybe wasn't created.\n");
        return JVQV_OK;
    }
    secctrl::StoreOpen(&chn->SecCtrlEncMng, 0);
    SecSemGuard g;
    // Lowered before the sender is taken apart, because the send task tests this flag without the
    // lock when it chooses its path.
    secctrl::StoreInit(chn, 0);
    ClearStatistics(chn);
    TagJvqvSec6EncStatusParam st{};
    sender->GetSec6Status(&st);
    // The sender's own status decides, so one that was already deleted is not deleted twice; the
    // channel's fields are cleared either way.
    if (st.isInitalFlag == 1) {
        sender->DeleteSec6Enc();
    } else {
        JVQV_SP_TRACE(kLevelFlag, "chn[%u] SEC6 may be already delete!\n", ChnNo(chn));
    }
    // A deleted sender holds no callbacks; the next InitSec6Enc starts it from zero.
    (void)sender->SetRtpBufFunc(nullptr, nullptr);
    secctrl::StoreHandle(chn, nullptr);
    JVQV_SP_TRACE(kLevelFlag, "delet SEC6 enc chn %d success!\n", static_cast<int>(ChnNo(chn)));
    return JVQV_OK;
}

// Takes down whichever encoder the channel holds. For an EC encoder the order is init flag,
// message to the codec, open flag, encoder, handle and lastly memory.
u32 JVQVStmSecDeleteEnc(JVQV_STMPROC_SEND_CHN_S *chn)
{
    secctrl::ChnStateGuard state;
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("pstStmProcSendChn is Null!\n");
        return JVQV_ERR;
    }
    void *handle = secctrl::LoadHandle(chn);
    if (handle == nullptr) {
        JVQV_SP_TRACE(kLevelFlag, "pEcEncHandle is Null! maybe wasn't created.\n");
        return JVQV_OK;
    }
    // The handle, not the configured mode, tells which kind to delete, since udwSecCap may already
    // name the next mode.
    if (secctrl::IsSec6Sender(handle)) {
        const u32 ret = JVQVStmSecDeleteSec6Enc(chn);
        JVQV_SECCTRL_LOG("maybe preSecCap is sec6.0, encConfig.seccap update so fast");
        return ret;
    }
    {
        // A short lock of its own: it waits for a packet in progress and turns later ones away
        // before the message to the codec is sent outside the lock.
        SecSemGuard g;
        secctrl::StoreInit(chn, 0);
    }
    // 0x601e telling the codec that FEC no longer holds back any rate.
    if (secctrl::SendEncParams(chn, chn->stEncConfig.udwEncCpuId, kNoValue, kNoValue, kNoValue) != 0) {
        // A lost message does not stop the deletion.
        JVQV_SECCTRL_LOG("sen msg to  enc failed. udwChnNo %d.\n", static_cast<int>(ChnNo(chn)));
    }
    secctrl::StoreOpen(&chn->SecCtrlEncMng, 0);
    auto *h = static_cast<tagEcEncHandle *>(handle);
    u32 ret;
    {
        SecSemGuard g;
        ClearStatistics(chn);
        if (EncSwitchCall(handle, ChnNo(chn), 0) != 0) {
            JVQV_SECCTRL_LOG("close enc chn: %d fail!\n", static_cast<int>(ChnNo(chn)));
        }
        // Needs pFxns, so the pointer is cleared afterwards. The handle lies inside the memory of
        // the first record, which is why the records are freed only after the last access to h and
        // after the published handle is null.
        ret = h->pFxns->EcEncFree(handle, g_encMemTab[ChnNo(chn)]);
        h->pFxns = nullptr;
        secctrl::StoreHandle(chn, nullptr);
    }
    (void)JVQVStmSecFreeSecHandle(g_encMemTab[ChnNo(chn)], JVQV_SEC_MEM_RECS);
    JVQV_SP_TRACE(kLevelFlag, "delet enc chn %d success!\n", static_cast<int>(ChnNo(chn)));
    // Result of EcEncFree; even when it is not 0, the handle and the memory are already gone.
    return ret;
}

// Initialises the channel's Sec6 slot again in place. Unlike creation it leaves the channel's
// handle, init flag, open flag and loss level as they are.
u32 JVQVStmSec6ResetEnc(JVQV_STMPROC_SEND_CHN_S *chn)
{
    secctrl::ChnStateGuard state;
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("pstStmProcSendChn is Null!\n");
        return JVQV_ERR;
    }
    JvqvSec6EncAdapt *sender = JVQVStmProcGetOneSec6Chn(ChnNo(chn));
    if (sender == nullptr) {
        return JVQV_ERR;
    }
    TagSec6EncInitialParam init{};
    if (JVQVStmSetSec6IntialParam(chn, &init) != 0) {
        JVQV_SECCTRL_LOG("JVQVStmSetSec6IntialParam error!\n");
    }
    SecSemGuard g;
    if (sender->InitSec6Enc(&init) != 0) {
        JVQV_SECCTRL_LOG("InitSec6Enc error!\n");
        return JVQV_ERR;
    }
    return JVQV_OK;
}

// Opens or closes a live EC encoder without rebuilding it; a value of on other than 0 counts as 1.
u32 JVQVStmSecSetEncSwitch(JVQV_STMPROC_SEND_CHN_S *chn, u32 on)
{
    secctrl::ChnStateGuard state;
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("pstStmProcSendChn is Null!\n");
        return JVQV_ERR;
    }
    const u32 sw = on != 0 ? 1u : 0u;
    u32 rc;
    {
        SecSemGuard g;
        void *handle = secctrl::LoadHandle(chn);
        // Tested inside the lock that also covers the call, so the handle stays valid throughout.
        // A Sec6 sender is refused because EncSwitchCall would read its memory as a
        // tagEcEncHandle.
        if (handle == nullptr || secctrl::LoadInit(chn) != 1 || secctrl::IsSec6Sender(handle)) {
            JVQV_SECCTRL_LOG("chno. %u, InitFlage %u.\n", ChnNo(chn), secctrl::LoadInit(chn));
            return JVQV_ERR;
        }
        // The open flag changes before the encoder is asked and keeps the new value if the call
        // fails; udwSecEnable follows only on success.
        secctrl::StoreOpen(&chn->SecCtrlEncMng, sw);
        rc = EncSwitchCall(handle, ChnNo(chn), sw);
    }
    if (rc != 0) {
        JVQV_SECCTRL_LOG("fail to close enc chn: %d switch %d!\n", static_cast<int>(ChnNo(chn)),
                         static_cast<int>(sw));
        return JVQV_ERR;
    }
    chn->stEncConfig.udwSecEnable = sw;
    JVQV_SP_TRACE(kLevelFlag, " udwOpenFlag[%d]!\n", static_cast<int>(sw));
    return JVQV_OK;
}

// Three routes: a configured channel without a usable encoder gets one created in the new mode, a
// change into or out of Sec6 deletes and creates, and a change among the other modes keeps the
// encoder and switches it off.
u32 JVQVStmSecSetEncCap(JVQV_STMPROC_SEND_CHN_S *chn, u32 cap)
{
    secctrl::ChnStateGuard state;
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("pstStmProcSendChn is Null!\n");
        return JVQV_ERR;
    }
    const u32 pre = secctrl::LoadCap(chn);
    if (pre != 0 && secctrl::LoadInit(chn) != 1) {
        secctrl::StoreCap(chn, cap);
        const u32 ret = JVQVStmSecCreateEnc(chn);
        if (ret != 0) {
            JVQV_SECCTRL_LOG("JVQVStmSecCreateEnc error! ret: %d!\n", static_cast<int>(ret));
            return JVQV_ERR;
        }
        return JVQV_OK;
    }
    // Sec6 and the EC encoders are different objects, so the old one must go first;
    // JVQVStmSecCreateEnc would refuse while the init flag is still 1.
    if (pre == JVQV_SEC_CAP_SEC6 || cap == JVQV_SEC_CAP_SEC6) {
        JVQV_SP_TRACE(kLevelFlag, "3 chn: %d preSecCap(%u), newSecCap(%u).\n", static_cast<int>(ChnNo(chn)), pre, cap);
        (void)JVQVStmSecDeleteEnc(chn);
        secctrl::StoreCap(chn, cap);
        if (cap != 0) {
            const u32 ret = JVQVStmSecCreateEnc(chn);
            if (ret != 0) {
                JVQV_SECCTRL_LOG("JVQVStmSecCreateEnc error! ret: %d!\n", static_cast<int>(ret));
                // The new mode stays stored while handle and flags are cleared, so the next call
                // takes the first route and tries creation again.
                secctrl::StoreOpen(&chn->SecCtrlEncMng, 0);
                SecSemGuard g;
                secctrl::StoreHandle(chn, nullptr);
                secctrl::StoreInit(chn, 0);
                return JVQV_ERR;
            }
            return JVQV_OK;
        }
    } else {
        JVQV_SP_TRACE(kLevelFlag, "2 chn: %d preSecCap(%u), newSecCap(%u).\n", static_cast<int>(ChnNo(chn)), pre, cap);
        // The result is held back until the mode is stored, so udwSecCap changes even when closing
        // fails. From TND to RS the encoder object survives with its switch off, and
        // JVQVStmSecSetBitRate raises the open flag again.
        const u32 sw = JVQVStmSecSetEncSwitch(chn, 0);
        secctrl::StoreCap(chn, cap);
        if (sw != 0) {
            JVQV_SECCTRL_LOG("close sec enc chn: %d fail!\n", static_cast<int>(ChnNo(chn)));
            return JVQV_ERR;
        }
        if (cap != 0) {
            const u32 rc = JVQVSecReportBitandFrmRate(chn, 1, 1);
            if (rc != 0) {
                JVQV_SECCTRL_LOG("send msg to  enc failed. udwChnID %d, sdwRtnVal %d.\n",
                                 static_cast<int>(ChnNo(chn)), static_cast<int>(rc));
                return JVQV_ERR;
            }
            JVQV_SECCTRL_LOG("set OK, preSecCap(%u), udwSecCap(%u).\n", pre, cap);
            return JVQV_OK;
        }
    }
    JVQV_SECCTRL_LOG("set enc cap none!\n");
    return JVQV_OK;
}

// Needs a mode, the init flag and a handle. The rate is stored in the channel first because the
// setters are given nothing but the channel; a setter that fails is logged and the final report is
// still sent.
u32 JVQVStmSecSetBitRate(JVQV_STMPROC_SEND_CHN_S *chn, u32 bitRate)
{
    secctrl::ChnStateGuard state;
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("pstStmProcSendChn is Null!\n");
        return JVQV_ERR;
    }
    tagJVQV_STMPROC_ENC_CONFIG_S &c = chn->stEncConfig;
    JVQV_STMPROC_SEC_ENC_MNG_S &m = chn->SecCtrlEncMng;
    const u32 mode = secctrl::LoadCap(chn);
    if (mode == 0 || secctrl::LoadInit(chn) != 1) {
        return JVQV_ERR;
    }
    if (secctrl::LoadHandle(chn) == nullptr) {
        JVQV_SECCTRL_LOG("error! secEncHandle is Null!");
        return JVQV_ERR;
    }
    c.udwEncBitRate = bitRate;
    if (c.udwEncProto == JVQV_SEC_PROTO_H264 || c.udwEncProto == JVQV_SEC_PROTO_H265) {
        m.eVidSecType = mode;
        // Raised before the switch because JVQVStmProcIsSecDynamicRs answers 0 while the flag is
        // down, and RS would then take the static setter.
        secctrl::StoreOpen(&m, 1);
        switch (mode) {
        case JVQV_SEC_CAP_TND: {
            SecSemGuard g;  // the TND setter calls the encoder without the lock of its own
            if (JVQVSecH264SetTndPar(chn) != 0) {
                JVQV_SECCTRL_LOG("set JVQVSecH264SetTndPar err!\n");
            }
            break;
        }
        case JVQV_SEC_CAP_STND:
            if (JVQVSecH264SetSTndPar(chn) != 0) {
                JVQV_SECCTRL_LOG("set JVQVSecH264SetSTndPar err!\n");
            }
            break;
        case JVQV_SEC_CAP_RS:
            if (JVQVStmProcIsSecDynamicRs(chn) != 0) {
                (void)JVQVSecSetDynamicEncPar(chn, 0, 0, 0);
                // Brought level with the new rate here, as the report at the end announces it;
                // JVQVStmProcUpdateDynamicRednRate would otherwise see a difference and report it
                // once more.
                m.TotalRednRate = m.NewRednRate;
            } else if (JVQVSecH264SetRsEncPar(chn) != 0) {
                JVQV_SECCTRL_LOG("set JVQVSecH264SetRsEncPar err!\n");
            }
            break;
        case JVQV_SEC_CAP_SEC6:
            if (JVQVSecSetDynamicEncPar(chn, 0, 0, 0) != 0) {
                JVQV_SECCTRL_LOG("set JVQVSecSetDynamicEncPar err!\n");
            }
            m.TotalRednRate = m.NewRednRate;
            break;
        default:
            JVQV_SECCTRL_LOG("JVQVStmSecSetBitRate:error! unknow H264 sec mode!\n");
            return JVQV_ERR;
        }
        if (m.SecOpenFlag != 0) {
            const u32 rc = JVQVStmProcSetMaxSliceSize(chn, 1);
            if (rc != 0) {
                JVQV_SECCTRL_LOG("SetMaxSliceSize %d failed. udwChnID %d, sdwRtnVal %d.\n",
                                 static_cast<int>(chn->EncRealMaxSliceSize), static_cast<int>(ChnNo(chn)),
                                 static_cast<int>(rc));
            }
        }
    } else if (c.udwEncProto == JVQV_SEC_PROTO_H263) {
        // TND is the one mode with an H263 setter, and it too runs under the caller's lock.
        if (mode == JVQV_SEC_CAP_TND) {
            m.eVidSecType = mode;
            secctrl::StoreOpen(&m, 1);
            SecSemGuard g;
            if (JVQVSecH263SetTndPar(chn) != 0) {
                JVQV_SECCTRL_LOG("set JVQVSecH263SetTndPar err!\n");
            }
        } else {
            JVQV_SECCTRL_LOG("JVQVStmSecSetBitRate:error! unknow H263 sec mode!\n");
        }
    } else {
        JVQV_SECCTRL_LOG("JVQVStmSecSetBitRate:error! unknow video protocol!\n");
        return JVQV_ERR;
    }
    // The new parameters are already in force, so an error from here means the codec was not told,
    // not that the change was undone.
    const u32 rc = JVQVSecReportBitandFrmRate(chn, 1, 1);
    if (rc != 0) {
        JVQV_SECCTRL_LOG("send msg to  enc failed. udwChnID %d, sdwRtnVal %d.\n", static_cast<int>(ChnNo(chn)),
                         static_cast<int>(rc));
        return JVQV_ERR;
    }
    return JVQV_OK;
}

// Passes the channel's slice size on to the RFC 3984 packetiser. Returns JVQV_OK without doing
// anything for other protocols, without a mode or while FEC is closed.
u32 JVQVStmProcSetMaxSliceSize(JVQV_STMPROC_SEND_CHN_S *chn, u32 unused)
{
    (void)unused;
    if (chn == nullptr) {
        JVQV_SECCTRL_LOG("pstStmProcSendChn is Null!\n");
        return JVQV_ERR;
    }
    const u32 proto = chn->stEncConfig.udwEncProto;
    if ((proto != JVQV_SEC_PROTO_H264 && proto != JVQV_SEC_PROTO_H265) || secctrl::LoadCap(chn) == 0 ||
        chn->SecCtrlEncMng.SecOpenFlag == 0) {
        return JVQV_OK;
    }
    if (chn->pRfc3984Handle != nullptr) {
        Rfc3984InitParam p{};
        // The packet limit is the slice size plus 12, so a slice size of 1200 allows packets of
        // 1212.
        p.udwMaxPackSize = chn->EncRealMaxSliceSize + 12u;
        JVQV_SP_TRACE(kLevelFlag, "udwMaxPackSize[%u], ChnID[%u]", p.udwMaxPackSize, ChnNo(chn));
        const u32 rc = Rfc3984Control(chn->pRfc3984Handle, RFC3984_SET_MAX_PACK, &p);
        // A refused limit is logged and the function still returns JVQV_OK.
        if (rc != 0) {
            JVQV_SECCTRL_LOG("Rfc3984Control error! ret[0x%x]\n", rc);
        }
    }
    JVQV_SP_TRACE(kLevelFlag, "set OK!\n");
    return JVQV_OK;
}

}  // extern "C"
