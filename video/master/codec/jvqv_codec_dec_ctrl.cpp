/*
 * Decoder records and control: the 28 decoder records with their semaphores
 * and look-ups, the packet counters, the repeat-decoder port, the create,
 * update, delete, freeze, need-report, output-mode and FEC-capability
 * operations on VCODEC, the conversion of a configuration into the plug-in
 * record, and the freeze rule with the engine-wide freeze policy.
 */
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "jvqv_codec_api_adapt.h"
#include "jvqv_codec_ctrl.h"
#include "jvqv_codec_dec_internal.h"

using namespace jvqvdec;

extern "C" {
// Nonzero keeps create and delete away from the plug-in: the record is still filled, activated and
// cleared, but JVQV_CodeczOrizaCreDec and JVQV_CodeczOrizaDelDec are not called.
u32 g_bCloseDec = 0;
// JVQV_CodecDealDeleteDec clears the entry, so a later decoder under the same index does not
// inherit the flag.
u32 g_ulJvqvCodecRecvFullIFrame[JVQV_CODEC_DEC_NUM];
u32 g_ulJvqvEcDecErr[JVQV_CODEC_DEC_NUM][JVQV_CODEC_EC_ERR_RING];
// This counter and the next are stepped atomically, without the decoder semaphore, and go back to
// zero at initialisation and on creation.
u32 g_astJvqvDecRawStmInfo[JVQV_CODEC_DEC_NUM];
u32 g_jvqvRecvDecRawStmInfo[JVQV_CODEC_DEC_NUM];
}

namespace {

// Creation uses the decoder number as the index, so decoder 5 lives in slot 5 and is guarded by
// semaphore 5 of the array below.
JVQV_CODEC_DEC_INFO_S g_astJvqvDecChnInfo[JVQV_CODEC_DEC_NUM];
OsSem m_stJvqvCodecDecSem[JVQV_CODEC_DEC_NUM];
// Delete and pause take this while they hold a decoder semaphore. Code that holds it must
// therefore not go on to take a decoder semaphore, or the two orders can deadlock.
OsSem g_repeatDecSem;
// Exactly 1 means repeat mode; the users of the flag compare with 1, so another nonzero value
// counts as off.
u32 g_isRepeatDec = 0;
u32 g_repeatDecPort = JVQV_CODEC_DEC_NUM;  /* guarded by g_repeatDecSem in repeat mode */
// Applies to all decoders. Only the freeze and display values override the choice made per record;
// other values leave that choice standing.
u32 g_decFreezePolicy = JVQV_DEC_POLICY_AUTO;
bool g_decFreezePolicyLoaded = false;
// Atomic because the clock may be swapped while another thread reads it. It never holds null,
// since JvqvCodecDecSetClock puts the platform clock in its place.
std::atomic<u32 (*)(void)> g_decClock{ JVQV_CLK_getltime };

constexpr u32 kH264MaxWidth = 480;
constexpr u32 kH264MaxHeight = 360;
constexpr u32 kOtherMaxSize = 3840;
constexpr u32 kSecCapSoftTerminal = 0;
constexpr u32 kFreezeStmType = 2;
constexpr u32 kOutputModeAuto = 0;
constexpr u32 kOutputModeFreeze = 1;

/* The semaphore taken for the life of a scope. */
class DecLock {
public:
    explicit DecLock(OsSem *sem) : sem_(sem) { JVQV_sm_p(sem_); }
    // The release runs on every way out of the scope, which JVQV_CodecDealUpdateDec relies on for
    // its early error returns.
    ~DecLock() { JVQV_sm_v(sem_); }
    DecLock(const DecLock &) = delete;
    DecLock &operator=(const DecLock &) = delete;

private:
    OsSem *const sem_;
};

/* The payload of a message: at least size bytes, or null with the trace
 * naming the message and its buffer. */
template <typename T>
T *Payload(const JVQV_S_MESSAGE *msg, const char *msgName, const char *bufName)
{
    if (msg == nullptr) {
        DEC_NULL_REPORT(msgName);
        return nullptr;
    }
    // ulParam1 carries the buffer address as an integer, so zero stands for no buffer.
    if (msg->ulParam1 == 0) {
        DEC_NULL_REPORT(bufName);
        return nullptr;
    }
    // A longer buffer is accepted and a shorter one refused, so the whole of T can be read. The
    // result points into the message's own buffer, which the wrappers give back after the handler;
    // whatever must outlive the handler has to be copied.
    if (msg->ulParam2 < sizeof(T)) {
        DEC_ERR_REPORT("%s is Invalid![0x%x][0x%x]", "ulParam2", msg->ulParam2, static_cast<u32>(sizeof(T)));
        return nullptr;
    }
    return reinterpret_cast<T *>(msg->ulParam1);
}

// Sets all bits, so each word of the ring reads 0xFFFFFFFF afterwards and a recorded zero stays
// distinguishable from an empty entry.
void ClearEcDecErr(u32 decIdx) { std::memset(g_ulJvqvEcDecErr[decIdx], 0xFF, sizeof(g_ulJvqvEcDecErr[decIdx])); }

// Both ends count: 3, 4 and 5 give true, 2 and 6 give false.
bool IsFreezeSecCap(u32 secCap) { return secCap >= 3 && secCap <= 5; }

void LoadDecModeCfg()
{
    if (g_decFreezePolicyLoaded) {
        return;
    }
    // Set before the read, so a failed read is not repeated on every later call; the policy then
    // keeps the value it had.
    g_decFreezePolicyLoaded = true;
    char value[16] = {};
    // Only 15 of the 16 zeroed bytes are offered, which leaves a terminator for strtoul even when
    // the value fills them.
    if (NuviVideoStringGet(JVQV_CODEC_DEC_FREEZE_POLICY_KEY, value, sizeof(value) - 1) != JVQV_OK) {
        JVQV_LOG(JVQV_LOG_ERROR, "Get CFG_VIDEO_DEC_FREEZPOLICY Failed!");
        return;
    }
    // Text that does not start with a number gives 0. The value is not range-checked here, because
    // JVQV_UpdateDeczOrizaFreeze acts on two known values and ignores the rest.
    g_decFreezePolicy = static_cast<u32>(std::strtoul(value, nullptr, 10));
    JVQV_LOG(JVQV_LOG_INFO, "Get CFG_VIDEO_DEC_FREEZPOLICY %d!", static_cast<int>(g_decFreezePolicy));
}

/* Resolves word 0 of a parameter payload to an active record and its
 * semaphore; null (traced with the given names) when there is none. */
struct Resolved {
    // Both pointers are set together or both stay null, so callers need to test only rec.
    JVQV_CODEC_DEC_INFO_S *rec = nullptr;
    OsSem *sem = nullptr;
};
Resolved ResolveAck(const JVQV_S_MESSAGE *msg, const char *recName)
{
    Resolved r;
    const auto *ack = Payload<JVQV_DEC_ACK_PARAMS_S>(msg, "pstMsg", "pstMsg->ulParam1");
    if (ack == nullptr) {
        return r;
    }
    // An unknown or inactive decoder comes back as 28, which JVQV_CodecGetDecMgntByIdx turns into
    // null; that one test below covers both cases.
    const u32 decIdx = JVQV_CodecGetDecIdxByDecNo(ack->word[JVQV_DEC_ACK_DEC_NO]);
    JVQV_CODEC_DEC_INFO_S *rec = JVQV_CodecGetDecMgntByIdx(decIdx);
    if (rec == nullptr) {
        DEC_NULL_REPORT(recName);
        return r;
    }
    OsSem *sem = JVQV_CodecGetDecSemByIdx(decIdx);
    if (sem == nullptr) {
        DEC_NULL_REPORT("pstDecSem");
        return r;
    }
    // Nothing is locked yet: the caller takes sem before it changes the record.
    r.rec = rec;
    r.sem = sem;
    return r;
}

}  // namespace

namespace jvqvdec {

// Unlike JVQV_CodecGetDecMgntByIdx, an index out of range gives null without a trace, so callers
// report it themselves if they need to.
JVQV_CODEC_DEC_INFO_S *RecordAt(u32 decIdx) { return decIdx < JVQV_CODEC_DEC_NUM ? &g_astJvqvDecChnInfo[decIdx] : nullptr; }

u32 SendFromCodec(u32 receiverTask, u16 msgId, u16 subId, u64 param1, u64 param2, u32 kind, u32 routeWord)
{
    TagJvqvSmsg m;
    // Fields that are not assigned below go out as zero instead of stack contents.
    std::memset(&m, 0, sizeof(m));
    m.kind = kind;
    m.routeWord = routeWord;
    m.usMsgID = msgId;
    m.usSubMsgID = subId;
    m.ulParam1 = param1;
    m.ulParam2 = param2;
    // The same CPU number serves as source and destination, which keeps the message local.
    const u32 cpu = JVQV_GetLocalCpuId();
    return JVQV_SendMsg(cpu, TASKIDX_VCODEC, cpu, receiverTask, &m);
}

}  // namespace jvqvdec

extern "C" {

// Null restores the platform clock, so JvqvCodecDecNow can call the pointer without a test.
void JvqvCodecDecSetClock(u32 (*clock)(void)) { g_decClock = clock != nullptr ? clock : JVQV_CLK_getltime; }
// Relaxed order is enough because the pointer is the only thing exchanged; no other data is
// published with it.
u32 JvqvCodecDecNow(void) { return g_decClock.load(std::memory_order_relaxed)(); }

u32 JVQV_CodecDeInitDecInfo(u32 decIdx)
{
    JVQV_CODEC_DEC_INFO_S *rec = RecordAt(decIdx);
    if (rec == nullptr) {
        DEC_LIMIT_REPORT("decIdx", decIdx);
        return JVQV_ERR;
    }
    // The record is wiped without its semaphore, which is only created below, so this has to run
    // before other threads use the record.
    std::memset(rec, 0, sizeof(*rec));
    // Zero is a valid decoder number, so a wiped record gets a marker that no created decoder can
    // carry, creation refusing numbers of 28 or more.
    rec->udwDecNo = JVQV_CODEC_DEC_NO_NONE;
    rec->isPauseDec = 0;
    const int ret = JvqvSemCreate(&m_stJvqvCodecDecSem[decIdx], 0, 1);
    if (ret != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "Create pstDecSem Fail, decIdx[%u]!", decIdx);
        return static_cast<u32>(ret);
    }
    return JVQV_OK;
}

u32 JVQV_CodecInitAllDecInfo(void)
{
    for (u32 i = 0; i < JVQV_CODEC_DEC_NUM; i++) {
        (void)JVQV_CodecDeInitDecInfo(i);
    }
    std::memset(g_astJvqvDecRawStmInfo, 0, sizeof(g_astJvqvDecRawStmInfo));
    std::memset(g_jvqvRecvDecRawStmInfo, 0, sizeof(g_jvqvRecvDecRawStmInfo));
    const int ret = JvqvSemCreate(&g_repeatDecSem, 0, 1);
    if (ret != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "Create g_repeatDecSem Fail!");
        return static_cast<u32>(ret);
    }
    return JVQV_OK;
}

JVQV_CODEC_DEC_INFO_S *JVQV_CodecGetDecMgntByIdx(u32 decIdx)
{
    if (decIdx >= JVQV_CODEC_DEC_NUM) {
        DEC_ERR_TRACE("Get decIdx out of range! decIdx = %d", static_cast<int>(decIdx));
        return nullptr;
    }
    return &g_astJvqvDecChnInfo[decIdx];
}

OsSem *JVQV_CodecGetDecSemByIdx(u32 decIdx)
{
    if (decIdx >= JVQV_CODEC_DEC_NUM) {
        DEC_ERR_TRACE("decIdx Out of range! decIdx(%d).", static_cast<int>(decIdx));
        return nullptr;
    }
    return &m_stJvqvCodecDecSem[decIdx];
}

u32 JVQV_CodecGetDecIdxByDecNo(u32 decNo)
{
    // The first record with the number decides, and an inactive one ends the search. With decoder
    // 7 active the result is 7. Once it is deleted its number word is 0, so a search for 7 runs
    // through all records and gives 28. Callers must compare the result with JVQV_CODEC_DEC_NUM
    // before they index with it.
    for (u32 i = 0; i < JVQV_CODEC_DEC_NUM; i++) {
        const JVQV_CODEC_DEC_INFO_S &rec = g_astJvqvDecChnInfo[i];
        if (Ld(rec.udwDecNo) != decNo) {
            continue;
        }
        if (Ld(rec.bIsActive) == 0) {
            DEC_WARN_TRACE("decNo[%u] decIdx[%u] is not active", decNo, i);
            return JVQV_CODEC_DEC_NUM;
        }
        return i;
    }
    DEC_WARN_TRACE("No match decIdx for decNo[%u]", decNo);
    return JVQV_CODEC_DEC_NUM;
}

u32 JVQV_GetCodecRecvFullIFrameFlag(u32 decNo)
{
    // An out-of-range number reads as 0, the value the flag also has after a delete.
    return decNo < JVQV_CODEC_DEC_NUM ? Ld(g_ulJvqvCodecRecvFullIFrame[decNo]) : 0;
}

u32 JVQV_CodecGetIsRepeatDec(void) { return Ld(g_isRepeatDec); }
void JVQV_CodecSetIsRepeatDec(u32 flag) { St(g_isRepeatDec, flag); }
u32 JVQV_CodecGetRepeatDecPort(void) { return Ld(g_repeatDecPort); }
void JVQV_CodecSetRepeatDecPort(u32 port) { St(g_repeatDecPort, port); }
OsSem *JVQV_CodecGetRepeatDecSem(void) { return &g_repeatDecSem; }

void JVQV_CodecDealCalcRealPackets(u32 decNo)
{
    if (decNo >= JVQV_CODEC_DEC_NUM) {
        DEC_LIMIT_TRACE("decNo", decNo);
        return;
    }
    (void)Add(g_astJvqvDecRawStmInfo[decNo], 1u);
}

void JVQV_CodecDealCalcRecvPackets(u32 decNo)
{
    if (decNo >= JVQV_CODEC_DEC_NUM) {
        DEC_LIMIT_TRACE("decNo", decNo);
        return;
    }
    (void)Add(g_jvqvRecvDecRawStmInfo[decNo], 1u);
}

// Decides from the configuration alone, without the soft-terminal rule and the engine-wide policy
// that JVQV_UpdateDeczOrizaFreeze adds, so the two can differ. Automatic mode with capability 0
// and stream type 1 gives false here, while the record gets freeze 1 under the automatic policy.
bool JvqvCodecDecIsFreezeOutput(const tagJVQV_STMPROC_DEC_CONFIG_S *cfg)
{
    if (cfg == nullptr) {
        return false;
    }
    if (cfg->udwOutputMode == kOutputModeFreeze) {
        return true;
    }
    if (cfg->udwOutputMode == kOutputModeAuto) {
        return IsFreezeSecCap(cfg->udwSecCap) || cfg->udwStmType == kFreezeStmType;
    }
    return false;
}

// Existing records are not revisited. The new policy reaches a decoder the next time
// JVQV_UpdateDeczOrizaFreeze runs for it, that is on create, update, or a change of output mode or
// FEC capability.
void UpdateDecMode(u32 mode)
{
    g_decFreezePolicy = mode;
    char value[16];
    (void)std::snprintf(value, sizeof(value), "%u", mode);
    const u32 ret = NuviVideoConfigStringSet(JVQV_CODEC_DEC_FREEZE_POLICY_KEY, value);
    // This call reports success as 1, not as JVQV_OK. A failed store is only logged.
    if (ret != 1) {
        JVQV_LOG(JVQV_LOG_ERROR, "Set CFG_VIDEO_DEC_FREEZPOLICY %d! ret %d", static_cast<int>(mode),
                 static_cast<int>(ret));
    }
    JVQV_LOG(JVQV_LOG_INFO, "set dec mode[%d],", static_cast<int>(mode));
}

u32 GetDecMode(void)
{
    LoadDecModeCfg();
    return g_decFreezePolicy;
}

// Works in layers, each able to override the one before: output mode, soft terminal, then engine
// policy. Automatic mode with capability 4 gives 1 in the first layer, keeps it in the second, and
// ends at 0 if the policy is display. The callers hold the decoder's semaphore, as the record is
// read and written here.
void JVQV_UpdateDeczOrizaFreeze(JVQV_CODEC_DEC_INFO_S *decMgnt)
{
    if (decMgnt == nullptr) {
        DEC_NULL_REPORT("decMgnt");
        return;
    }
    const tagJVQV_STMPROC_DEC_CONFIG_S &cfg = decMgnt->stProcCfgInfo;
    u32 freeze = 0;
    if (cfg.udwOutputMode == kOutputModeFreeze) {
        freeze = 1;
    } else if (cfg.udwOutputMode == kOutputModeAuto) {
        freeze = (IsFreezeSecCap(cfg.udwSecCap) || cfg.udwStmType == kFreezeStmType) ? 1 : 0;
    }
    /* A FEC capability of 3..5 in automatic mode skips the soft-terminal check. */
    const bool secCapFreeze = cfg.udwOutputMode == kOutputModeAuto && IsFreezeSecCap(cfg.udwSecCap);
    // Capability 0 forces freezing whatever the output mode: mode 2 leaves freeze at 0 above, and
    // this step raises it to 1.
    if (!secCapFreeze && cfg.udwSecCap == kSecCapSoftTerminal) {
        JVQV_LOG(JVQV_LOG_INFO, "soft terminal, set decFreeze mode");
        freeze = 1;
    }
    LoadDecModeCfg();
    // The policy has the last word, so it must stay after the rules of the single decoder.
    if (g_decFreezePolicy == JVQV_DEC_POLICY_FREEZE) {
        JVQV_LOG(JVQV_LOG_INFO, "set decMode freeze");
        freeze = 1;
    } else if (g_decFreezePolicy == JVQV_DEC_POLICY_DISPLAY) {
        JVQV_LOG(JVQV_LOG_INFO, "set decMode display");
        freeze = 0;
    }
    DEC_INFO_TRACE("DecNo[%u] codecType[%d] OutputMode[%d] SecCap[%d] decFreeze[%u].", decMgnt->udwDecNo,
                   static_cast<int>(JVQV_DEC_CFG_CODEC_TYPE(cfg)), static_cast<int>(cfg.udwOutputMode),
                   static_cast<int>(cfg.udwSecCap), freeze);
    decMgnt->stDecAdaptInfo.decParam.bDecFreeze = freeze;
}

u32 JVQV_CodecGetDeczOrizaParams(JVQV_CODEC_DEC_INFO_S *decMgnt)
{
    if (decMgnt == nullptr) {
        DEC_NULL_REPORT("decMgnt");
        return JVQV_ERR;
    }
    tagJVQV_STMPROC_DEC_CONFIG_S &cfg = decMgnt->stProcCfgInfo;
    // Checked before anything is written, so a refused protocol leaves the start flag, index and
    // number untouched. The maximum itself is allowed, hence the limit traced as maximum plus one.
    if (cfg.udwDecProto > JVQV_CODEC_DEC_PROTO_MAX) {
        DEC_ERR_REPORT("%s (%u) exceeds the limit (%s)(%u)!", "decMgnt->stProcCfgInfo.udwDecProto", cfg.udwDecProto,
                       "JVQV_PROTO_BUTT", JVQV_CODEC_DEC_PROTO_MAX + 1);
        return JVQV_ERR;
    }
    St(decMgnt->bStartFlag, 1u);
    // Index and number are the same value for a created decoder; the plug-in calls and the arrays
    // of this module use the index.
    decMgnt->udwDecIdx = cfg.udwDecNo;
    St(decMgnt->udwDecNo, cfg.udwDecNo);
    const u32 type = JVQV_CodecTypeTransform(JVQV_DEC_CFG_CODEC_TYPE(cfg));
    // The transformed type overwrites the raw one in the record. Create and update copy a fresh
    // configuration in before each call, so the transform is not applied to its own result; a new
    // caller has to do the same.
    JVQV_DEC_CFG_CODEC_TYPE(cfg) = type;
    if (type >= NUVI_VIDEO_CODEC_TYPE_NUM) {
        DEC_ERR_REPORT("%s (%u) exceeds the limit (%s)(%u)!", "decCfg->codecType", type, "NUVI_VIDEO_CODEC_TYPE_BUTT",
                       NUVI_VIDEO_CODEC_TYPE_NUM);
        return JVQV_ERR;
    }
    JVQV_LOG(JVQV_LOG_INFO, "DecNo[%u] codecType[%d] , widht[%d], height[%d] isSVC[%d]!", cfg.udwDecNo,
             static_cast<int>(type), static_cast<int>(cfg.udwDecImgWidth), static_cast<int>(cfg.udwDecImgHeight),
             static_cast<int>(cfg.bIsSvc));
    NuviVideoCodecDecParam &p = decMgnt->stDecAdaptInfo.decParam;
    p.eCodecType = type;
    p.uiChannelID = decMgnt->udwDecIdx;
    p.cfgWord[0] = JVQV_DEC_CFG_STM_NO(cfg);
    p.cfgWord[1] = cfg.udwStmType;
    NuviVideoCodecDecCallback &cb = p.decCallback;
    cb.decDataOutProcess = JVQV_CodecDecOutput;
    cb.decNotify = JVQV_DecNotifyError;
    cb.reportDecFinish = JVQV_ReportDecFinish;
    cb.annoImgOutput = JVQV_CodecAnnoImgNotifyOutput;
    // The plug-in gets the platform clock directly; a clock installed with JvqvCodecDecSetClock
    // does not reach it.
    cb.getClockTime = JVQV_CLK_getltime;
    /* The annotation shared memory belongs to the image module, which does
     * not provide it yet; the plug-in skips annotation without it. */
    cb.getAnnoShareMemory = nullptr;
    cb.retAnnoShareMemory = nullptr;
    cb.reportDecFormat = JVQV_ReportDecFormat;
    cb.reportRecreateDone = JVQV_ReportReCreateDone;
    p.bIsSvc = cfg.bIsSvc;
    // These ceilings last only after an update. Creation overwrites them with the configured image
    // size once this function has returned.
    if (cfg.udwDecProto == JVQV_CODEC_DEC_PROTO_H264) {
        p.maxWidth = kH264MaxWidth;
        p.maxHeight = kH264MaxHeight;
    } else {
        p.maxWidth = kOtherMaxSize;
        p.maxHeight = kOtherMaxSize;
    }
    p.bAnnotation = JVQV_DEC_CFG_ANNOTATION(cfg);
    p.cfgFlag = JVQV_DEC_CFG_FLAG(cfg) != 0 ? 1 : 0;
    // Copied as bytes from a fixed offset, so the source needs no particular alignment.
    std::memcpy(&p.cfgWide, reinterpret_cast<const u8 *>(&cfg) + JVQV_DEC_CFG_QWORD_OFFSET, sizeof(p.cfgWide));
    // Comes last because it works from the configuration and decoder number stored above.
    JVQV_UpdateDeczOrizaFreeze(decMgnt);
    return JVQV_OK;
}

// The caller holds the decoder's semaphore and has checked that the number is below 28, since the
// number becomes the index into the counters here.
u32 JVQV_CodecCreateAppointedDec(JVQV_CODEC_DEC_INFO_S *decMgnt, const tagJVQV_STMPROC_DEC_CONFIG_S *cfg)
{
    std::memcpy(&decMgnt->stProcCfgInfo, cfg, sizeof(*cfg));
    u32 ret = JVQV_CodecGetDeczOrizaParams(decMgnt);
    if (ret != JVQV_OK) {
        DEC_ERR_TRACE("Get DecIdx[%u] zOriza Params Fail!", decMgnt->udwDecIdx);
        return ret;
    }
    const u32 decIdx = decMgnt->udwDecIdx;
    JVQV_LOG(JVQV_LOG_INFO,
             "JVQV_CodecCreateAppointedDec decIdx [%d] decCfg.udwDecImgWidth [%u] decCfg.udwDecImgHeight[%u]",
             static_cast<int>(decIdx), cfg->udwDecImgWidth, cfg->udwDecImgHeight);
    // Must follow the parameter conversion, which sets its own limits, and precede the plug-in
    // call. An H.264 decoder configured as 1920 x 1080 goes from 480 x 360 to 1920 x 1080 here.
    decMgnt->stDecAdaptInfo.decParam.maxWidth = cfg->udwDecImgWidth;
    decMgnt->stDecAdaptInfo.decParam.maxHeight = cfg->udwDecImgHeight;
    if (Ld(g_bCloseDec) == 0) {
        DEC_INFO_TRACE("Create DecIdx[%u] in!", decIdx);
        ret = JVQV_CodeczOrizaCreDec(decIdx, cfg->isReCreate != 0);
        if (ret != JVQV_OK) {
            JVQV_LOG(JVQV_LOG_ERROR, "Create DecIdx[%u] Fail! ret[0x%08x]", decIdx, ret);
            JVQV_DEBUG_LOG("Create DecIdx[%u] Fail! ret[0x%08x]", decIdx, ret);
            DEC_ERR_TRACE("Create DecIdx[%u] Fail! ret[0x%08x]", decIdx, ret);
            return ret;
        }
    }
    const u32 now = JvqvCodecDecNow();
    // One clock reading serves both the statistics period and udwCreateTime, so the two start at
    // the same instant.
    St(decMgnt->stStat.ulPeriodStart, now);
    St(g_astJvqvDecRawStmInfo[decIdx], 0u);
    St(g_jvqvRecvDecRawStmInfo[decIdx], 0u);
    // From here the look-ups by number find this decoder. The error returns above come earlier, so
    // a failed creation does not activate the record.
    St(decMgnt->bIsActive, 1u);
    JVQV_CodecTimersKick();
    St(decMgnt->isDecodering, 0u);
    St(decMgnt->isRepeating, 0u);
    DEC_INFO_TRACE("Create DecIdx[%u] Succeed!", decIdx);
    decMgnt->udwCreateTime = now;
    ClearEcDecErr(decIdx);
    return JVQV_OK;
}

u32 JVQV_CodecDealCreateDec(JVQV_S_MESSAGE *msg)
{
    const auto *cfg = Payload<tagJVQV_STMPROC_DEC_CONFIG_S>(msg, "msg", "msg->ulParam1");
    if (cfg == nullptr) {
        return JVQV_ERR;
    }
    const u32 decNo = cfg->udwDecNo;
    if (decNo >= JVQV_CODEC_DEC_NUM) {
        DEC_LIMIT_REPORT("decCfg->udwDecNo", decNo);
        return JVQV_ERR;
    }
    JVQV_CODEC_DEC_INFO_S *rec = JVQV_CodecGetDecMgntByIdx(decNo);
    // Stored atomically before the semaphore is taken, so the request for a report stands even
    // when the creation fails.
    St(rec->stStat.bNeedReport, 1u);
    OsSem *sem = JVQV_CodecGetDecSemByIdx(decNo);
    if (sem == nullptr) {
        DEC_NULL_REPORT("decSem");
        return JVQV_ERR;
    }
    u32 ret;
    {
        DecLock lock(sem);
        ret = JVQV_CodecCreateAppointedDec(rec, cfg);
    }
    if (ret != JVQV_OK) {
        DEC_ERR_TRACE("Create Dec[%u] Fail! ret[0x%08x]", decNo, ret);
    }
    return ret;
}

u32 JVQV_CodecDealUpdateDec(JVQV_S_MESSAGE *msg)
{
    const auto *cfg = Payload<tagJVQV_STMPROC_DEC_CONFIG_S>(msg, "pstMsg", "pstMsg->ulParam1");
    if (cfg == nullptr) {
        return JVQV_ERR;
    }
    if (cfg->udwDecNo >= JVQV_CODEC_DEC_NUM) {
        DEC_LIMIT_REPORT("pstDecCfg->udwDecNo", cfg->udwDecNo);
        return JVQV_ERR;
    }
    // The number was in range, but the decoder may still be missing or inactive; the look-up then
    // gives 28 and the second check refuses the update.
    const u32 decIdx = JVQV_CodecGetDecIdxByDecNo(cfg->udwDecNo);
    if (decIdx >= JVQV_CODEC_DEC_NUM) {
        DEC_LIMIT_REPORT("decIdx", decIdx);
        return JVQV_ERR;
    }
    JVQV_CODEC_DEC_INFO_S *rec = JVQV_CodecGetDecMgntByIdx(decIdx);
    DecLock lock(JVQV_CodecGetDecSemByIdx(decIdx));
    std::memcpy(&rec->stProcCfgInfo, cfg, sizeof(*cfg));
    St(rec->stStat.bNeedReport, 1u);
    // For H.263 the new configuration is kept in the record, but neither the plug-in parameters
    // nor the plug-in itself are touched, and the result is still JVQV_OK.
    if (cfg->udwDecProto == JVQV_CODEC_DEC_PROTO_H263) {
        DEC_ERR_TRACE("H.263 unsupport dec update DecIdx[%u]!", decIdx);
    } else {
        const u32 ret = JVQV_CodecGetDeczOrizaParams(rec);
        if (ret != JVQV_OK) {
            DEC_ERR_TRACE("Get DecIdx[%u] zOriza Params Fail!", decIdx);
            return ret;
        }
        if (JVQV_UpdateDec(rec->udwDecIdx) != JVQV_OK) {
            return JVQV_ERR;
        }
    }
    St(rec->bFstIFrm, 0u);
    DEC_INFO_TRACE("Dec[%u] update success!", decIdx);
    return JVQV_OK;
}

// Runs under the decoder's semaphore, taken by the caller. The record is cleared even when the
// plug-in refuses the deletion; the plug-in's result is still returned.
u32 JVQV_CodecDealDeleteDec(JVQV_CODEC_DEC_INFO_S *decMgnt)
{
    if (decMgnt == nullptr) {
        DEC_NULL_REPORT("decMgnt");
        return JVQV_ERR;
    }
    // Kept in a local because the loop below zeroes udwDecIdx, while the flag, error ring and
    // repeat port still need it.
    const u32 decIdx = decMgnt->udwDecIdx;
    u32 ret = JVQV_OK;
    if (Ld(g_bCloseDec) == 0) {
        ret = JVQV_CodeczOrizaDelDec(decIdx);
        if (ret != JVQV_OK) {
            DEC_ERR_TRACE("Delete Dec[%u] Fail!lRet[0x%08x]", decIdx, ret);
        }
    }
    JVQV_LOG(JVQV_LOG_INFO, "Delete Dec[%u] succeed! ret[0x%08x]", decIdx, ret);
    /* VDECSTM and the look-ups read the head words without the semaphore:
     * they are cleared with the relaxed stores they are read with. */
    for (u32 *word : { &decMgnt->bIsActive, &decMgnt->bIsDeleting, &decMgnt->udwCreateTime, &decMgnt->bStartFlag,
                       &decMgnt->udwDecIdx, &decMgnt->udwDecNo, &decMgnt->bFstIFrm, &decMgnt->isDecodering,
                       &decMgnt->isRepeating, &decMgnt->isPauseDec }) {
        St(*word, 0u);
    }
    // Covers everything from stProcCfgInfo to the end of the record. A member added in front of it
    // is not cleared here and needs its own entry in the loop above.
    std::memset(static_cast<void *>(&decMgnt->stProcCfgInfo), 0,
                sizeof(*decMgnt) - offsetof(JVQV_CODEC_DEC_INFO_S, stProcCfgInfo));
    if (decIdx < JVQV_CODEC_DEC_NUM) {
        St(g_ulJvqvCodecRecvFullIFrame[decIdx], 0u);
        ClearEcDecErr(decIdx);
    }
    if (JVQV_CodecGetIsRepeatDec() == 1) {
        DecLock lock(&g_repeatDecSem);
        // Compared under the semaphore so that another decoder's claim survives: with port 5,
        // deleting decoder 3 changes nothing, and deleting 5 sets it to 28, meaning none.
        if (JVQV_CodecGetRepeatDecPort() == decIdx) {
            JVQV_CodecSetRepeatDecPort(JVQV_CODEC_DEC_NUM);
        }
    } else {
        // Outside repeat mode the port has no owner to protect, so it is reset without a
        // comparison.
        JVQV_CodecSetRepeatDecPort(JVQV_CODEC_DEC_NUM);
    }
    DEC_INFO_TRACE("Set Dec %u g_ulJvqvCodecRecvFullIFrame to %u", decIdx, 0u);
    return ret;
}

u32 JVQV_CodecDealFreezeDec(JVQV_S_MESSAGE *msg)
{
    const Resolved r = ResolveAck(msg, "pstDecMgnt");
    if (r.rec == nullptr) {
        return JVQV_ERR;
    }
    DecLock lock(r.sem);
    // Starts a wait for parameter sets with its count at zero and the present time as its start.
    // The output freeze flag bDecFreeze is not involved.
    St(r.rec->stStat.bWaitParamSet, 1u);
    St(r.rec->stStat.ulWaitParamSetCnt, 0u);
    St(r.rec->stStat.ulWaitParamSetStart, JvqvCodecDecNow());
    return JVQV_OK;
}

u32 JVQV_CodecDealSetDecNeedReport(JVQV_S_MESSAGE *msg)
{
    const auto *ack = Payload<JVQV_DEC_ACK_PARAMS_S>(msg, "pstMsg", "pstMsg->ulParam1");
    if (ack == nullptr) {
        return JVQV_ERR;
    }
    const u32 decIdx = JVQV_CodecGetDecIdxByDecNo(ack->word[JVQV_DEC_ACK_DEC_NO]);
    if (decIdx >= JVQV_CODEC_DEC_NUM) {
        DEC_LIMIT_REPORT("decIdx", decIdx);
        return JVQV_ERR;
    }
    JVQV_CODEC_DEC_INFO_S *rec = JVQV_CodecGetDecMgntByIdx(decIdx);
    OsSem *sem = JVQV_CodecGetDecSemByIdx(decIdx);
    if (rec == nullptr || sem == nullptr) {
        DEC_NULL_REPORT(rec == nullptr ? "pstDecInfo" : "pstDecSem");
        return JVQV_ERR;
    }
    DecLock lock(sem);
    St(rec->stStat.bNeedReport, 1u);
    DEC_INFO_TRACE("Dec[%u] set need report success!", decIdx);
    return JVQV_OK;
}

u32 JVQV_CodecDealSetDecOutputMode(JVQV_S_MESSAGE *msg)
{
    const Resolved r = ResolveAck(msg, "pstDecMgnt");
    if (r.rec == nullptr) {
        return JVQV_ERR;
    }
    // ResolveAck has checked the address and size of this payload, and the wrapper gives the
    // buffer back only after this handler returns.
    const u32 mode = reinterpret_cast<const JVQV_DEC_ACK_PARAMS_S *>(msg->ulParam1)->word[JVQV_DEC_ACK_OUTPUT_MODE];
    {
        DecLock lock(r.sem);
        r.rec->stProcCfgInfo.udwOutputMode = mode;
        // Recomputed under the same lock as the mode change, so whoever takes the semaphore next
        // sees the mode and the freeze flag agree.
        JVQV_UpdateDeczOrizaFreeze(r.rec);
    }
    DEC_INFO_TRACE("Set Dec %u OutputMode to %u", r.rec->udwDecIdx, mode);
    return JVQV_OK;
}

u32 JVQV_CodecDealSetDecSecCap(JVQV_S_MESSAGE *msg)
{
    const Resolved r = ResolveAck(msg, "decInfo");
    if (r.rec == nullptr) {
        return JVQV_ERR;
    }
    const u32 cap = reinterpret_cast<const JVQV_DEC_ACK_PARAMS_S *>(msg->ulParam1)->word[JVQV_DEC_ACK_SEC_CAP];
    u32 now;
    {
        DecLock lock(r.sem);
        r.rec->stProcCfgInfo.udwSecCap = cap;
        // The capability feeds the freeze rule: going from 2 to 3 in automatic mode turns freezing
        // on, unless the policy is display.
        JVQV_UpdateDeczOrizaFreeze(r.rec);
        now = r.rec->stProcCfgInfo.udwSecCap;
    }
    JVQV_LOG(JVQV_LOG_INFO, "Set Dec %u udwSecCap to %u nowCap[%u]", r.rec->udwDecIdx, cap, now);
    return JVQV_OK;
}

}  // extern "C"
