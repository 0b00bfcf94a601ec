/*
 * The engine's stream and port tables: one common record per stream
 * number, the configuration and stream records of the send streams
 * (96..107), the receive streams (0..27) and the two wallpaper decode
 * streams (29, 30), and the encoder and decoder port records. Accessors
 * answer a bad number with a fixed invalid value after a trace; none locks
 * (main control holds its conference semaphore where several tasks write).
 * The decoder port's ready flag is atomic, and so is a receive stream's
 * type, which VIO's tasks read.
 */
#include <atomic>
#include <cstddef>
#include <cstring>

#include "jvqv_m_internal.h"
#include "jvqv_codec_enc.h"
#include "jvqv_codec_format.h"
#include "jvqv_stmproc.h"

JvqvFxnFeedbackVIO g_pJVQVFxnFeedbackVIO = nullptr;
u32 g_ulJvqvTestSecCap = JVQV_NO_SEC_OVERRIDE;
u32 g_bTestIsSvcCodec = 0;

namespace {

VIDEO_S_STREAM_INFO g_astStreamInfo[VIDEO_STREAM_NO_BUTT];
VIDEO_S_STM_ENC_CFG g_astStmEncCfg[VIDEO_ENC_STREAM_NUM];
VIDEO_S_STM_ENC_INFO g_astStmEncInfo[VIDEO_ENC_STREAM_NUM];
VIDEO_S_STM_DEC_CFG g_astStmDecCfg[VIDEO_REM_STREAM_BUTT];
VIDEO_S_STM_DEC_INFO g_astStmDecInfo[VIDEO_REM_STREAM_BUTT];
VIDEO_S_STM_DEC_INFO g_astStmWallPaperInfo[JVQ_V_WALLPAPER_BUTT];
VIDEO_S_ENC_PORT_INFO g_astEncPortInfo[JVQV_ENC_PORT_BUTT];
VIDEO_S_DEC_PORT_INFO g_astDecPortInfo[JVQV_DEC_PORT_BUTT];
std::atomic<bool> g_decPortReady[JVQV_DEC_PORT_BUTT];
u32 g_encCursor = VIDEO_ENC_STREAM_BEGIN;
u32 g_decCursor = 0;
u32 g_masterDecMainStm = 0;

bool StreamOk(u32 stmNo, const char *name)
{
    if (stmNo >= VIDEO_STREAM_NO_BUTT) {
        ADP_LIMIT(name, stmNo, "VIDEO_STREAM_NO_BUTT", VIDEO_STREAM_NO_BUTT);
        return false;
    }
    return true;
}

VIDEO_S_STM_ENC_CFG *EncCfg(u32 stmNo)
{
    if (!AdpIsEncStm(stmNo)) {
        ADP_ERR("StmNo(%u) is not a sending stream.", stmNo);
        return nullptr;
    }
    return &g_astStmEncCfg[stmNo - VIDEO_ENC_STREAM_BEGIN];
}

VIDEO_S_STM_ENC_INFO *EncInfo(u32 stmNo, const char *what)
{
    if (!AdpIsEncStm(stmNo)) {
        ADP_ERR("invalid %s: %u.", what, stmNo);
        return nullptr;
    }
    return &g_astStmEncInfo[stmNo - VIDEO_ENC_STREAM_BEGIN];
}

bool DecOk(u32 stmNo, const char *name)
{
    if (stmNo >= VIDEO_REM_STREAM_BUTT) {
        ADP_LIMIT(name, stmNo, "VIDEO_REM_STREAM_BUTT", VIDEO_REM_STREAM_BUTT);
        return false;
    }
    return true;
}

bool DecSetOk(u32 stmNo)
{
    if (stmNo >= VIDEO_REM_STREAM_BUTT) {
        ADP_LIMIT_SET("ulStmNo", stmNo, "VIDEO_REM_STREAM_BUTT");
        return false;
    }
    return true;
}

void ResetCommon(u32 stmNo, u32 mode)
{
    VIDEO_S_STREAM_INFO &c = g_astStreamInfo[stmNo];
    c.ulStreamNo = stmNo;
    c.bEnable = 0;
    c.StreamMode = mode;
    c.StreamState = 0;
}

void ResetDecRecord(VIDEO_S_STM_DEC_INFO &d, u32 stmNo)
{
    // The stream type is read by VIO's tasks (JVQV_StmDec_GetStreamType)
    // while main control resets the record: it is cleared around and
    // stored atomically.
    constexpr size_t kTypeAt = offsetof(VIDEO_S_STM_DEC_INFO, StreamType);
    constexpr size_t kAfterType = kTypeAt + sizeof(d.StreamType);
    std::memset(&d, 0, kTypeAt);
    std::memset(reinterpret_cast<u8 *>(&d) + kAfterType, 0, sizeof(d) - kAfterType);
    __atomic_store_n(&d.StreamType, JVQ_V_STM_BUTT, __ATOMIC_RELAXED);
    d.ulStreamNo = stmNo;
    d.decParams.eStmType = JVQ_V_STM_BUTT;
    d.pCallbackFunc = JvqvFeedbackVio();
    d.udwCpuCount = 0;
    for (u32 &cpu : d.udwDecCpuId) {
        cpu = JVQV_INVALID_U32;
    }
}

/* The free-stream search: at most tries numbers from the cursor, wrapping above last to first. */
u32 FreeSearch(u32 &cursor, u32 first, u32 last, u32 tries)
{
    for (u32 i = 0; i < tries; ++i) {
        if (cursor > last) {
            cursor = first;
        }
        const u32 s = cursor++;
        if (g_astStreamInfo[s].bEnable == 0) {
            ADP_INFO("Get free stm(%u)", s);
            return g_astStreamInfo[s].ulStreamNo;
        }
    }
    ADP_ERR("Get free stm failed.");
    return VIDEO_STREAM_NO_BUTT;
}

}  // namespace

VIDEO_S_STM_DEC_INFO *AdpWallpaperRecord(u32 index)
{
    return index < JVQ_V_WALLPAPER_BUTT ? &g_astStmWallPaperInfo[index] : nullptr;
}

extern "C" {

u32 JVQV_StmInit(void)
{
    ADP_INFO("Init EncStm[%u~%u], DecStm[%u~%u], EncPort[0~%u], DecPort[0~%u] VIO_SEND_IMAGE_BEGIN[%d].",
             VIDEO_ENC_STREAM_BEGIN, VIDEO_ENC_STREAM_END + 1, 0u, VIDEO_REM_STREAM_BUTT, JVQV_ENC_PORT_BUTT,
             JVQV_DEC_PORT_BUTT, static_cast<int>(VIO_SEND_IMAGE_BEGIN));
    for (u32 s = VIDEO_ENC_STREAM_BEGIN; s <= VIDEO_ENC_STREAM_END; ++s) {
        JVQV_StmEnc_Initial(s);
    }
    for (u32 r = 0; r < VIDEO_REM_STREAM_BUTT; ++r) {
        JVQV_StmDec_Initial(r);
    }
    for (u32 p = 0; p < JVQV_ENC_PORT_BUTT; ++p) {
        JVQV_DEBUG_LOG("StmInit, init enc port info, encPortNo[%u]", p);
        JVQV_Enc_Initial(p);
    }
    for (u32 p = 0; p < JVQV_DEC_PORT_BUTT; ++p) {
        JVQV_Dec_Initial(p);
    }
    g_encCursor = VIDEO_ENC_STREAM_BEGIN;
    g_decCursor = 0;
    return JVQV_OK;
}

u32 JvqvStmWallpaperDecInitial(void)
{
    for (u32 i = 0; i < JVQ_V_WALLPAPER_BUTT; ++i) {
        const u32 s = VIDEO_WALLPAPER_STREAM_BEGIN + i;
        ResetCommon(s, 0);
        VIDEO_S_STM_DEC_INFO &w = g_astStmWallPaperInfo[i];
        w.ulStreamNo = s;
        w.StreamType = JVQ_V_STM_BUTT;
        w.pCallbackFunc = JvqvFeedbackVio();
        w.bWallpaperStop = 1;
        JVQV_DEBUG_LOG("Init wallpaper dec, g_astStreamInfo[%u].ulStreamNo:%u", s, g_astStreamInfo[s].ulStreamNo);
    }
    return JVQV_OK;
}

VIDEO_S_STREAM_INFO *JVQV_Stm_GetStreamInfoPtr(u32 stmNo)
{
    return StreamOk(stmNo, "ulStmNo") ? &g_astStreamInfo[stmNo] : nullptr;
}

u32 JVQV_Stm_IsEnabled(u32 stmNo)
{
    return StreamOk(stmNo, "ulStmNo") ? g_astStreamInfo[stmNo].bEnable : 0;
}

void JVQV_Stm_SetEnableIcon(u32 stmNo, u32 value)
{
    if (stmNo >= VIDEO_STREAM_NO_BUTT) {
        ADP_LIMIT_SET("ulStmNo", stmNo, "VIDEO_STREAM_NO_BUTT");
        return;
    }
    g_astStreamInfo[stmNo].bEnable = value;
    ADP_INFO("Set stm(%u) to [%u]", stmNo, value);
}

VIDEO_S_STREAM_INFO *JVQV_StmEnc_GetStmNoPtr(u32 stmNo)
{
    return EncCfg(stmNo) != nullptr ? &g_astStreamInfo[stmNo] : nullptr;
}

VIDEO_S_STREAM_INFO *JVQV_StmDec_GetStmNoPtr(u32 stmNo)
{
    return DecOk(stmNo, "ulStmNo") ? &g_astStreamInfo[stmNo] : nullptr;
}

u32 JVQV_StmEnc_GetFreeStmNoPtr(void)
{
    return FreeSearch(g_encCursor, VIDEO_ENC_STREAM_BEGIN, VIDEO_ENC_STREAM_END, VIDEO_ENC_STREAM_NUM + 1);
}

u32 JVQV_StmDec_GetFreeStmNoPtr(void)
{
    return FreeSearch(g_decCursor, 0, VIDEO_REM_STREAM_BUTT - 1, VIDEO_REM_STREAM_BUTT + 1);
}

void JvqvStmSetSearchCursors(u32 encCursor, u32 decCursor)
{
    g_encCursor = encCursor;
    g_decCursor = decCursor;
}

VIDEO_S_STREAM_INFO *JVQV_StmDec_GetWallpaperFreeStmNoPtr(void)
{
    for (u32 s = VIDEO_WALLPAPER_STREAM_BEGIN; s < VIDEO_WALLPAPER_STREAM_BUTT; ++s) {
        if (g_astStreamInfo[s].bEnable == 0) {
            return &g_astStreamInfo[s];
        }
    }
    return nullptr;
}

/* ---- send streams ---- */

void JVQV_StmEnc_Initial(u32 stmNo)
{
    VIDEO_S_STM_ENC_CFG *cfg = EncCfg(stmNo);
    if (cfg == nullptr) {
        return;
    }
    ADP_INFO("Init StmNo(%u).", stmNo);
    ResetCommon(stmNo, 1);
    std::memset(cfg, 0, sizeof(*cfg));
    cfg->ulEncPortNo = stmNo - VIDEO_ENC_STREAM_BEGIN;
    cfg->ulDstStreamNo = VIDEO_STREAM_NO_BUTT;
    cfg->ulRemStreamNo = VIDEO_STREAM_NO_BUTT;
    cfg->ulUICfgFrameRate = VIDEO_STREAM_NO_BUTT;
    cfg->ulImgType = stmNo + 110;
    VIDEO_S_STM_ENC_INFO &e = g_astStmEncInfo[stmNo - VIDEO_ENC_STREAM_BEGIN];
    std::memset(&e, 0, sizeof(e));
    e.ulStreamNo = VIDEO_STREAM_NO_BUTT;
    e.udwStreamType = JVQ_V_STM_BUTT;
    e.udwFormat = VIDEO_CUSTOM_FMT;
    e.udwStreamNoSrc = VIDEO_STREAM_NO_BUTT;
    e.stEncParams.StmType = JVQ_V_STM_BUTT;
    e.stEncParams.SvcResType = 5;
    e.stEncParams.colorGamut = 3;
    e.statistics[0] = 2;
    e.udwEncCpuId = JVQV_INVALID_U32;
    e.cfgColorGamut = 3;
    e.pCallbackFunc = JvqvFeedbackVio();
}

VIDEO_S_STM_ENC_INFO *JVQV_StmEnc_GetStmInfoPtr(u32 stmNo)
{
    return EncCfg(stmNo) != nullptr ? &g_astStmEncInfo[stmNo - VIDEO_ENC_STREAM_BEGIN] : nullptr;
}

VIDEO_S_STM_ENC_CFG *JVQV_StmEnc_GetStmCfgInfoPtr(u32 stmNo) { return EncCfg(stmNo); }

u32 JVQV_StmEnc_IsConnectd(u32 stmNo)
{
    VIDEO_S_STM_ENC_INFO *e = EncInfo(stmNo, "ulStmNo");
    return e != nullptr ? e->bConnect : 0;
}

u32 JvqvSetEncoderConnect(u32 inEngNo, u32 stmNo)
{
    if (!AdpIsEncStm(stmNo)) {
        ADP_ERR("StmNo(%u) is not a sending stream.", stmNo);
        return JVQV_ERR;
    }
    VIDEO_S_STM_ENC_INFO &e = g_astStmEncInfo[stmNo - VIDEO_ENC_STREAM_BEGIN];
    e.udwConnectInEngNo = inEngNo;
    e.bConnect = 1;
    ADP_INFO("Connect inEngNo[%u] to encStmNo[%u] success", inEngNo, stmNo);
    return JVQV_OK;
}

u32 JVQV_StmEnc_GetPortNo(u32 stmNo)
{
    VIDEO_S_STM_ENC_CFG *c = EncCfg(stmNo);
    return c != nullptr ? c->ulEncPortNo : JVQV_ENC_PORT_BUTT;
}

u32 JVQV_StmEnc_GetImageType(u32 stmNo)
{
    VIDEO_S_STM_ENC_CFG *c = EncCfg(stmNo);
    return c != nullptr ? c->ulImgType : VIDEO_IMAGE_TYPE_NONE;
}

u32 JVQV_StmEnc_GetCodecType(u32 stmNo)
{
    VIDEO_S_STM_ENC_INFO *e = EncInfo(stmNo, "ulStmNo");
    return e != nullptr ? e->stEncParams.eCodecType : 0;
}

u32 JVQV_StmEnc_GetChannelNo(u32 stmNo)
{
    VIDEO_S_STM_ENC_INFO *e = EncInfo(stmNo, "ulStmNo");
    return e != nullptr ? e->udwChannelNo : VIDEO_STREAM_NO_BUTT;
}

u32 JVQV_StmEnc_GetStreamType(u32 stmNo)
{
    VIDEO_S_STM_ENC_INFO *e = EncInfo(stmNo, "ulStmNo");
    return e != nullptr ? e->udwStreamType : JVQ_V_STM_BUTT;
}

u32 JVQV_StmEnc_GetProtocol(u32 stmNo)
{
    VIDEO_S_STM_ENC_INFO *e = EncInfo(stmNo, "ulStmNo");
    return e != nullptr ? e->udwProto : JVQV_PROTO_NONE;
}

u32 JVQV_StmEnc_IsLocLoopInConf(u32 stmNo)
{
    VIDEO_S_STM_ENC_CFG *c = EncCfg(stmNo);
    return c != nullptr ? c->bLocLoopInConf : 0;
}

u32 JVQV_StmEnc_IsLocLoopOutConf(u32 stmNo)
{
    VIDEO_S_STM_ENC_CFG *c = EncCfg(stmNo);
    return c != nullptr ? c->bLocLoop : 0;
}

u32 JVQV_StmEnc_IsRemLoop(u32 stmNo)
{
    VIDEO_S_STM_ENC_CFG *c = EncCfg(stmNo);
    return c != nullptr ? c->bRemLoop : 0;
}

u32 JVQV_StmEnc_GetDstStreamNo(u32 stmNo)
{
    VIDEO_S_STM_ENC_CFG *c = EncCfg(stmNo);
    return c != nullptr ? c->ulDstStreamNo : VIDEO_STREAM_NO_BUTT;
}

void JVQV_StmEnc_SetLocLoopInConf(u32 state, u32 stmNo, u32 dstStmNo)
{
    VIDEO_S_STM_ENC_CFG *c = EncCfg(stmNo);
    if (c != nullptr) {
        c->bLocLoopInConf = state;
        c->ulDstStreamNo = state == 1 ? dstStmNo : VIDEO_STREAM_NO_BUTT;
    }
}

void JVQV_StmEnc_SetRemLoopParam(u32 peer, u32 stmNo, u32 flag)
{
    VIDEO_S_STM_ENC_CFG *c = EncCfg(stmNo);
    if (c != nullptr) {
        c->bRemLoop = flag;
        c->ulRemStreamNo = flag == 1 ? peer : VIDEO_STREAM_NO_BUTT;
    }
}

u32 JVQV_StmEnc_IncDeleteNum(u32 stmNo)
{
    VIDEO_S_STM_ENC_CFG *c = EncCfg(stmNo);
    return c != nullptr ? ++c->ulDeleteNum : 0;
}

u32 JVQV_StmEnc_IncIFrmUpdateNum(u32 stmNo)
{
    VIDEO_S_STM_ENC_CFG *c = EncCfg(stmNo);
    return c != nullptr ? ++c->ulFastUpdateNum : 0;
}

void JVQV_StmEnc_SaveLostRate(u32 stmNo, u32 value)
{
    VIDEO_S_STM_ENC_INFO *e = EncInfo(stmNo, "ulStmNo");
    if (e != nullptr) {
        e->udwLatestLostRate = value;
    }
}

u32 JVQV_StmEnc_FindLocLoopInConfStmNo(u32 *encStmNo, u32 *dstStmNo)
{
    if (encStmNo == nullptr || dstStmNo == nullptr) {
        ADP_NULL(encStmNo == nullptr ? "pulEncStmNo" : "pulDstStreamNo");
        return JVQV_ERR;
    }
    for (u32 i = 0; i < VIDEO_ENC_STREAM_NUM; ++i) {
        if (g_astStmEncCfg[i].bLocLoopInConf != 0) {
            *encStmNo = i + VIDEO_ENC_STREAM_BEGIN;
            *dstStmNo = g_astStmEncCfg[i].ulDstStreamNo;
            return JVQV_OK;
        }
    }
    return JVQV_ERR;
}

/* ---- receive and wallpaper streams ---- */

void JVQV_StmDec_Initial(u32 stmNo)
{
    if (stmNo >= VIDEO_REM_STREAM_BUTT) {
        ADP_ERR("StmNo(%u) is not a remote stream.", stmNo);
        return;
    }
    ResetCommon(stmNo, 0);
    VIDEO_S_STM_DEC_CFG &c = g_astStmDecCfg[stmNo];
    const u32 cfgFrameRate = c.CfgFrameRate;
    std::memset(&c, 0, sizeof(c));
    c.DecPortNo = stmNo;
    c.ulImgType = stmNo + VIDEO_REM_IMAGE_BEGIN;
    c.CfgFrameRate = cfgFrameRate;
    c.ulLocStreamNo = VIDEO_STREAM_NO_BUTT;
    c.ulSrcStreamNo = VIDEO_STREAM_NO_BUTT;
    ResetDecRecord(g_astStmDecInfo[stmNo], stmNo);
}

VIDEO_S_STM_DEC_INFO *JVQV_StmDec_GetStmInfoPtr(u32 stmNo)
{
    return DecOk(stmNo, "ulStmNo") ? &g_astStmDecInfo[stmNo] : nullptr;
}

VIDEO_S_STM_DEC_INFO *JVQV_StmWallPaperGetStmInfoPtr(u32 stmNo)
{
    if (stmNo < VIDEO_WALLPAPER_STREAM_BEGIN || stmNo >= VIDEO_WALLPAPER_STREAM_BUTT) {
        ADP_ERR("index[%u] exceeds the limit [%d]!", stmNo, static_cast<int>(VIDEO_WALLPAPER_STREAM_BEGIN));
        return nullptr;
    }
    return &g_astStmWallPaperInfo[stmNo - VIDEO_WALLPAPER_STREAM_BEGIN];
}

VIDEO_S_STM_DEC_INFO *JVQV_StmWallPaperGetStmInfoPtrByLoc(u32 loc)
{
    if (loc >= JVQ_V_WALLPAPER_BUTT) {
        ADP_LIMIT("wallpaperloc", loc, "JVQ_V_WALLPAPER_BUTT", JVQ_V_WALLPAPER_BUTT);
        return nullptr;
    }
    for (VIDEO_S_STM_DEC_INFO &w : g_astStmWallPaperInfo) {
        if (w.udwWallpaperLoc == loc) {
            return &w;
        }
    }
    return nullptr;
}

VIDEO_S_STM_DEC_CFG *JVQV_StmDec_GetStmCfgInfoPtr(u32 stmNo)
{
    return DecOk(stmNo, "ulStmNo") ? &g_astStmDecCfg[stmNo] : nullptr;
}

u32 JVQV_StmDec_GetPortNo(u32 stmNo)
{
    return DecOk(stmNo, "ulStmNo") ? g_astStmDecCfg[stmNo].DecPortNo : JVQV_DEC_PORT_BUTT;
}

u32 JVQV_StmDec_GetImageType(u32 stmNo)
{
    if (stmNo < VIDEO_REM_STREAM_BUTT) {
        // Fixed per stream (the reset writes it again): computed, so the input/output control's lookups do not
        // read the record while main control resets it.
        return stmNo + VIDEO_REM_IMAGE_BEGIN;
    }
    if (stmNo == VIDEO_REM_STREAM_BUTT) {
        return VIDEO_IMAGE_TYPE_NONE;
    }
    if (stmNo < VIDEO_WALLPAPER_STREAM_BUTT) {
        return g_astStmWallPaperInfo[stmNo - VIDEO_WALLPAPER_STREAM_BEGIN].udwImageType;
    }
    ADP_ERR("StmNo(%u) is not a receive stream.", stmNo);
    JVQV_DEBUG_LOG("StmNo(%u) is not a receive stream.", stmNo);
    return VIDEO_IMAGE_TYPE_NONE;
}

u32 JVQV_StmDec_GetStreamType(u32 stmNo)
{
    return DecOk(stmNo, "ulStmNo") ? __atomic_load_n(&g_astStmDecInfo[stmNo].StreamType, __ATOMIC_RELAXED)
                                   : JVQ_V_STM_BUTT;
}

u32 JVQV_StmDec_GetChannelNo(u32 stmNo)
{
    if (stmNo >= VIDEO_REM_STREAM_BUTT) {
        ADP_ERR("StmNo(%u) is not a remote stream.", stmNo);
        return VIDEO_STREAM_NO_BUTT;
    }
    return g_astStmDecInfo[stmNo].ChannelNo;
}

u32 JVQV_StmDec_IsH265Main10(u32 stmNo)
{
    if (!DecOk(stmNo, "ulStmNo")) {
        return 0;
    }
    return g_astStmDecInfo[stmNo].Protocol == 3 && g_astStmDecInfo[stmNo].H265Profile == 2 ? 1 : 0;
}

u32 JVQV_StmDec_GetColorGamut(u32 stmNo)
{
    return DecOk(stmNo, "ulStmNo") ? g_astStmDecInfo[stmNo].decColorGamut : 3;
}

u32 JVQV_StmDec_IsDataAux(u32 stmNo)
{
    return DecOk(stmNo, "ulStmNo") &&
                   __atomic_load_n(&g_astStmDecInfo[stmNo].StreamType, __ATOMIC_RELAXED) == JVQV_STM_TYPE_DATA_AUX
               ? 1
               : 0;
}

u32 JVQV_StmDec_IsRemLoop(u32 stmNo)
{
    return DecOk(stmNo, "ulStmNo") ? g_astStmDecCfg[stmNo].bRemLoop : 0;
}

u32 JVQV_StmDec_IsLocLoopInConf(u32 stmNo)
{
    return DecOk(stmNo, "ulStmNo") ? g_astStmDecCfg[stmNo].bLocLoopInConf : 0;
}

void JVQV_StmDec_SetRemLoop(u32 stmNo, u32 peer, u32 flag)
{
    if (DecSetOk(stmNo)) {
        g_astStmDecCfg[stmNo].bRemLoop = flag;
        g_astStmDecCfg[stmNo].ulLocStreamNo = flag == 1 ? peer : VIDEO_STREAM_NO_BUTT;
    }
}

void JVQV_StmDec_SetLocLoopInConf(u32 stmNo, u32 peer, u32 flag)
{
    if (DecSetOk(stmNo)) {
        g_astStmDecCfg[stmNo].bLocLoopInConf = flag;
        g_astStmDecCfg[stmNo].ulSrcStreamNo = flag == 1 ? peer : VIDEO_STREAM_NO_BUTT;
    }
}

void JVQV_StmDec_IncCreateNum(u32 stmNo)
{
    if (DecSetOk(stmNo)) {
        g_astStmDecCfg[stmNo].McCreateNum++;
    }
}

void JVQV_StmDec_IncDeleteNum(u32 stmNo)
{
    if (DecSetOk(stmNo)) {
        g_astStmDecCfg[stmNo].McDeleteNum++;
    }
}

void JVQV_StmDec_IncRemIFrameReqNum(u32 stmNo, u32 failed)
{
    if (!DecSetOk(stmNo)) {
        return;
    }
    if (failed != 0) {
        g_astStmDecCfg[stmNo].ReqIfrmErr++;
        ADP_INFO("increase ulRequestFarIfrmErr. value = %d.", static_cast<int>(g_astStmDecCfg[stmNo].ReqIfrmErr));
    } else {
        g_astStmDecCfg[stmNo].ReqIfrmOK++;
    }
}

u32 JVQV_StmDec_GetLoopEncStmNo(u32 stmNo)
{
    for (u32 i = 0; i < VIDEO_ENC_STREAM_NUM; ++i) {
        const VIDEO_S_STM_ENC_CFG &c = g_astStmEncCfg[i];
        if (g_astStreamInfo[i + VIDEO_ENC_STREAM_BEGIN].bEnable != 0 && (c.bLocLoop != 0 || c.bLocLoopInConf != 0) &&
            c.ulDstStreamNo == stmNo) {
            return i + VIDEO_ENC_STREAM_BEGIN;
        }
    }
    return VIDEO_STREAM_NO_BUTT;
}

u32 JVQV_StmDec_GetRemLoopEncStm(u32 stmNo)
{
    const u32 t = JVQV_StmDec_GetStreamType(stmNo);
    if (t >= JVQ_V_STM_BUTT) {
        ADP_LIMIT("ulStmType", t, "JVQ_V_STM_BUTT", JVQ_V_STM_BUTT);
        return VIDEO_STREAM_NO_BUTT;
    }
    for (u32 i = 0; i < VIDEO_ENC_STREAM_NUM; ++i) {
        if (g_astStreamInfo[i + VIDEO_ENC_STREAM_BEGIN].bEnable != 0 && g_astStmEncInfo[i].udwStreamType == t) {
            ADP_INFO("succeed to get EncStm %u.", i + VIDEO_ENC_STREAM_BEGIN);
            return i + VIDEO_ENC_STREAM_BEGIN;
        }
    }
    return VIDEO_STREAM_NO_BUTT;
}

/* ---- ports ---- */

void JVQV_Enc_Initial(u32 port)
{
    if (port >= JVQV_ENC_PORT_BUTT) {
        ADP_LIMIT_SET("ulEncPortNo", port, "JVQV_ENC_PORT_BUTT");
        return;
    }
    VIDEO_S_ENC_PORT_INFO &p = g_astEncPortInfo[port];
    const VIDEO_S_ENC_PORT_INFO kept = p;
    std::memset(&p, 0, sizeof(p));
    p.H263AuxFmt = kept.H263AuxFmt;
    p.ulImageType = kept.ulImageType;
    p.ulEncLinkNum = kept.ulEncLinkNum;
    p.ulCaptureValue = kept.ulCaptureValue;
    p.constLostNum = kept.constLostNum;
    p.ROIEnable = kept.ROIEnable;
    p.ClearOrSmooth = kept.ClearOrSmooth;
    std::memcpy(p.encRegion, kept.encRegion, sizeof(p.encRegion));
    p.ulInnerReCreateWord = kept.ulInnerReCreateWord;
    p.cfgVideo.ulFormat = VIDEO_FMT_NONE;
    p.cfgVideo.ulAdaptMode = kept.cfgVideo.ulAdaptMode;
    p.stVinVideo.ulFormat = VIDEO_FMT_NONE;
    p.stVinVideo.ulAdaptMode = kept.stVinVideo.ulAdaptMode;
    p.tarVideo.ulFormat = VIDEO_FMT_NONE;
    p.tarVideo.ulAdaptMode = kept.tarVideo.ulAdaptMode;
    if (JVQV_IsInConf() == 0) {
        p.bRangeReset = 1;
    } else {
        p.bRangeReset = kept.bRangeReset;
        p.ulHighestBitRate = kept.ulHighestBitRate;
        p.ulLowestBitRate = kept.ulLowestBitRate;
    }
    p.ulStreamNo = VIDEO_STREAM_NO_BUTT;
    p.ulStreamType = JVQ_V_STM_BUTT;
    p.ulChannelNo = VIDEO_STREAM_NO_BUTT;
    p.ulProtocol = JVQV_PROTO_NONE;
    p.ulFormat = VIDEO_FMT_NONE;
    p.H265Profile = 1;
    p.H264Level = 52;
    p.H264Profile = 100;
    p.H264PT = 105;
    p.H263PT = 34;
    p.H263MultiGobMode = 1;
    p.dstDecPortNo = JVQV_DEC_PORT_BUTT;
    p.FluentLevel = JVQV_INVALID_U32;
    p.TargetFormat = VIDEO_FMT_NONE;
    p.SecCap = JVQV_NO_SEC_OVERRIDE;
    p.MaxNaluSize = GetMaxNaluLenFromXml();
    p.eSvcResType = 5;
    p.udwEncCpuId = JVQV_INVALID_U32;
    p.colorDepth = 6;
    p.cfgColorGamut = 3;
    p.colorGamut = 3;
    p.dynamicRange = 2;
    JVQV_DEBUG_LOG("init encoder port info PortNo[%u]", port);
}

VIDEO_S_ENC_PORT_INFO *JVQV_Enc_GetPortInfoPtr(u32 port)
{
    if (port >= JVQV_ENC_PORT_BUTT) {
        ADP_LIMIT("ulEncPortNo", port, "JVQV_ENC_PORT_BUTT", JVQV_ENC_PORT_BUTT);
        return nullptr;
    }
    return &g_astEncPortInfo[port];
}

u32 JVQV_Enc_IsReady(u32 port)
{
    VIDEO_S_ENC_PORT_INFO *p = JVQV_Enc_GetPortInfoPtr(port);
    return p != nullptr ? p->bReady : 0;
}

void JVQV_Enc_SetReady(u32 port, u32 value)
{
    if (port >= JVQV_ENC_PORT_BUTT) {
        ADP_LIMIT_SET("ulEncPortNo", port, "JVQV_ENC_PORT_BUTT");
        return;
    }
    g_astEncPortInfo[port].bReady = value;
}

u32 JVQV_Enc_GetStmNoByPortNo(u32 port)
{
    VIDEO_S_ENC_PORT_INFO *p = JVQV_Enc_GetPortInfoPtr(port);
    return p != nullptr ? p->ulStreamNo : VIDEO_STREAM_NO_BUTT;
}

void JVQV_Enc_RecordIFrmReq(u32 port, u32 reason)
{
    if (port >= JVQV_ENC_PORT_BUTT) {
        ADP_LIMIT_SET("ulEncPortNo", port, "JVQV_ENC_PORT_BUTT");
        return;
    }
    /* The counters stand in the order of reasons 1, 2, 4, 3. */
    static const u32 kSlot[] = { 0, 0, 1, 3, 2 };
    if (reason < 1 || reason > 4) {
        return;
    }
    g_astEncPortInfo[port].IFrmReqNum[kSlot[reason]]++;
    g_astEncPortInfo[port].IFrmReqTotal++;
}

void JVQV_Dec_Initial(u32 port)
{
    if (port >= JVQV_DEC_PORT_BUTT) {
        ADP_LIMIT_SET("ulDecPortNo", port, "JVQV_DEC_PORT_BUTT");
        return;
    }
    VIDEO_S_DEC_PORT_INFO &p = g_astDecPortInfo[port];
    const u32 codec = p.clientCodecType;
    const u32 osPort = p.ulOsDecPort;
    std::memset(&p, 0, sizeof(p));
    g_decPortReady[port].store(false);
    p.clientCodecType = codec;
    p.ulOsDecPort = osPort;
    p.ulStreamNo = VIDEO_STREAM_NO_BUTT;
    p.StreamType = JVQ_V_STM_BUTT;
    p.ChannelNo = VIDEO_STREAM_NO_BUTT;
    p.Protocol = 3;
    p.H265Profile = 1;
    p.H264Level = 52;
    p.H264Profile = 100;
    p.H264PT = 105;
    p.H263PT = 34;
    p.Format = VIDEO_FMT_NONE;
    p.remLoopEncPort = JVQV_ENC_PORT_BUTT;
    for (u32 &cpu : p.stDecCpuIdArr.cpuId) {
        cpu = JVQV_INVALID_U32;
    }
    p.stDecCpuIdArr.actualIndex = 0;
}

VIDEO_S_DEC_PORT_INFO *JVQV_Dec_GetPortInfoPtr(u32 port)
{
    if (port >= JVQV_DEC_PORT_BUTT) {
        ADP_LIMIT("ulDecPortNo", port, "JVQV_DEC_PORT_BUTT", JVQV_DEC_PORT_BUTT);
        return nullptr;
    }
    return &g_astDecPortInfo[port];
}

bool JVQV_Dec_IsReady(u32 port)
{
    if (port >= JVQV_DEC_PORT_BUTT) {
        ADP_LIMIT("ulDecPortNo", port, "JVQV_DEC_PORT_BUTT", JVQV_DEC_PORT_BUTT);
        return false;
    }
    return g_decPortReady[port].load();
}

void JVQV_Dec_SetReady(u32 port, u32 value)
{
    if (port >= JVQV_DEC_PORT_BUTT) {
        ADP_LIMIT_SET("ulDecPortNo", port, "JVQV_DEC_PORT_BUTT");
        return;
    }
    g_decPortReady[port].store(value != 0);
    ADP_INFO("SET READY ulDecPortNo %u isready %d", port, value != 0 ? 1 : 0);
}

void JVQV_Dec_SetRemLoop(u32 port, u32 encPort, u32 flag)
{
    if (port >= JVQV_DEC_PORT_BUTT) {
        ADP_LIMIT_SET("ulDecPortNo", port, "JVQV_DEC_PORT_BUTT");
        return;
    }
    g_astDecPortInfo[port].bRemLoop = flag;
    g_astDecPortInfo[port].remLoopEncPort = flag == 1 ? encPort : JVQV_ENC_PORT_BUTT;
}

u32 JVQV_Dec_GetStmNoByPortNo(u32 port)
{
    VIDEO_S_DEC_PORT_INFO *p = JVQV_Dec_GetPortInfoPtr(port);
    return p != nullptr ? p->ulStreamNo : VIDEO_STREAM_NO_BUTT;
}

/* ---- adapters and CPU choice ---- */

u32 JVQV_GetMasterDecoderMainStm(void) { return g_masterDecMainStm; }
void JVQV_SetMasterDecoderMainStm(u32 flag) { g_masterDecMainStm = flag; }

u32 JVQV_IsOnlySlaveCpuDecoder(u32 stmType)
{
    CpuSelectSt query;
    std::memset(&query, 0xFF, sizeof(query));
    query.word[0] = stmType;
    if (g_masterDecMainStm != 1) {
        query.word[1] = 1;
        query.word[2] = 0;
    }
    return JVQV_CpuStCodecInfoRec(&query) != JVQV_GetMasterCpuId() ? 1 : 0;
}

u32 JVQV_Stm_StreamTypeAdapt(u32 dataChannel, u32 clientStmType)
{
    if (clientStmType == JVQV_STM_TYPE_DATA_AUX || clientStmType == JVQV_STM_TYPE_ZIR_AUX) {
        return clientStmType;
    }
    return dataChannel == 1 ? JVQV_STM_TYPE_AUX : JVQV_STM_TYPE_MAIN;
}

u32 JVQV_StmEnc_PacketModeAdapt(void) { return 5; }
u32 JVQV_StmEnc_H265PacketModeAdapt(u32) { return 8; }
u32 JVQV_StmEnc_EffectProAdapt(u32 effectPriority) { return effectPriority == 2 ? 1 : 0; }

u32 JVQV_Stm_SecCapAdapt(u32 antiPktLoss)
{
    if (g_ulJvqvTestSecCap != JVQV_NO_SEC_OVERRIDE) {
        return g_ulJvqvTestSecCap;
    }
    switch (antiPktLoss) {
        case 13: case 25: return 5;
        case 12: case 24: return 3;
        case 11: case 23: return 2;
        default: return 0;
    }
}

u32 JVQV_Stm_CodecTypeAdapt(u32 clientCodecType)
{
    switch (clientCodecType) {
        case 2: case 9: case 10: return 1;
        case 4: case 5: case 11: case 12: case 13: return 3;
        default: return 2;
    }
}

void JVQV_StmEnc_GetEncStmInfoAdaptProto(u32 clientCodecType, u32 payloadType, u32 *proto, u32 *rfcNum)
{
    if (proto == nullptr || rfcNum == nullptr) {
        ADP_NULL(proto == nullptr ? "udwProto" : "udwRfcNum");
        return;
    }
    ADP_INFO("eCodecType= %d\n", static_cast<int>(clientCodecType));
    switch (clientCodecType) {
        case 0: case 1: *proto = 2; *rfcNum = 5; break;
        case 2: *proto = 1; *rfcNum = payloadType == 34 ? 0 : 1; break;
        case 4: case 5: *proto = 3; *rfcNum = 8; break;
        case 6: *proto = 6; *rfcNum = 8; break;
        default: *proto = 7; *rfcNum = 9; break;
    }
    ADP_INFO("udwProto= %d\n", static_cast<int>(*proto));
}

/* The codec debug test value that forces every send stream to client codec 5. */
constexpr u32 kTestForceH265 = 6;
constexpr u32 kDefaultLevel = 40;
constexpr u64 kDefaultH264FmtCap = 0x7ff7feull;
constexpr u64 kDefaultH265FmtCap = 0x1fffffffeull;

u32 JVQV_StmEnc_GetEncStmInfoAdapt(u32 stmNo)
{
    VIDEO_S_STM_ENC_INFO *e = EncInfo(stmNo, "ulStmNo");
    if (e == nullptr) {
        return JVQV_ERR;
    }
    JVQ_V_ENC_PARAMS &p = e->stEncParams;
    if (JVQV_CodecGetTestValue(kTestForceH265) == 1) {
        p.eCodecType = 5;
    }
    e->ulStreamNo = stmNo;
    e->udwStreamType = JVQV_Stm_StreamTypeAdapt(p.bDataChannel, p.StmType);
    JVQV_DEBUG_LOG("EncNo[%d] w[%d] h[%d] level[%d] strmType[%u] dtFlag[%u] dtFmtCap[%llu]", static_cast<int>(stmNo),
                   static_cast<int>(p.uiWidth), static_cast<int>(p.uiHeight), static_cast<int>(e->uiLevel),
                   e->udwStreamType, static_cast<u32>(p.isDtFmtCfg), static_cast<unsigned long long>(p.dtFmtCap));
    e->udwChannelNo = stmNo;
    e->udwStreamNoSrc = e->udwCapStreamNo;
    e->FluentLevel = JVQV_StmEnc_EffectProAdapt(p.eEffectPriority);
    e->udwDtFmtCap = p.dtFmtCap;
    e->uiDtFmtCap = p.dtFmtCap;
    e->H264CapParamsFlag = p.isDtFmtCfg;
    JVQV_StmEnc_GetEncStmInfoAdaptProto(p.eCodecType, p.uiPayloadType, &e->udwProto, &e->udwRfcNum);
    e->udwFormat = JVQV_CodecGetFormatByWH(p.uiWidth, p.uiHeight);
    ADP_INFO("g_astStmEncInfo[%d].udwFormat= %d\n", static_cast<int>(stmNo - VIDEO_ENC_STREAM_BEGIN),
             static_cast<int>(e->udwFormat));
    e->udwBR = p.BitRate;
    e->udwFR = static_cast<u32>(p.fFrameRate);
    e->udwEncBR = JVQV_GetEncBRByReduceRate(p.BitRate, e->udwReduceRate);
    e->udwTotalBitrate = e->stParamsEx.uiTotalBitrate;
    e->h265EncProfile = e->stH265Params.eProfile;
    e->H264EncProfile = e->stH264Params.eProfile;
    e->H264EncPT = p.uiPayloadType;
    e->H263EncPT = p.uiPayloadType;
    e->EnableCABAC = 1;
    e->EnableTrans8x8Mode = 1;
    const bool h264 = p.eCodecType == 0 || p.eCodecType == 1;
    const bool h265 = p.eCodecType == 4 || p.eCodecType == 5;
    if (e->EncParamsFlag == 1 && p.dtFmtCap != 0) {
        e->H264EncLevel = e->uiLevel;
        e->udwDtFmtCap = p.dtFmtCap;
    } else {
        JVQV_DEBUG_LOG("Using Default DtFmtCap.");
        if (h264) {
            e->H264EncLevel = kDefaultLevel;
            e->udwDtFmtCap = kDefaultH264FmtCap;
        } else if (h265) {
            e->H264EncLevel = kDefaultLevel;
            e->udwDtFmtCap = kDefaultH265FmtCap;
        }
    }
    ADP_INFO("Enc[%u] w[%u] h[%u] Cap Flag[%u] FmtCap[%llu]", stmNo, p.uiWidth, p.uiHeight,
             static_cast<u32>(p.isDtFmtCfg), static_cast<unsigned long long>(e->udwDtFmtCap));
    JVQV_LOG(JVQV_LOG_INFO, "Enc[%u] w[%u] h[%u] Cap Flag[%u] FmtCap[%llu]", stmNo, p.uiWidth, p.uiHeight,
             static_cast<u32>(p.isDtFmtCfg), static_cast<unsigned long long>(e->udwDtFmtCap));
    e->udwMBTYPE = 0;
    e->udwSetPktChk = 0;
    e->udwROIEnable = 0;
    e->udwISFieldEnc = 0;
    e->udwTIPCommFlag = 0;
    e->bIsZirAuxStmCodec = 0;
    e->bAddExtraByteInPayload = 0;
    e->bInEncryptConf = 0;
    e->bIs4E1 = 0;
    e->udwIs480P = 0;
    e->udwSecCap = JVQV_Stm_SecCapAdapt(p.AntiPktLoss);
    e->bIsSTG = p.STG;
    e->cfgColorGamut = p.colorGamut;
    if (h264 || h265) {
        e->udwScalability = h264 ? e->stH264Params.uiScalePNum : e->stH265Params.uiScalePNum;
        e->bIsSvc = (p.bIsSvc | e->udwScalability) & 1u;
    } else {
        e->bIsSvc = p.bIsSvc;
    }
    if (g_bTestIsSvcCodec != 0 && e->udwStreamType == JVQV_STM_TYPE_MAIN) {
        e->bIsSvc = g_bTestIsSvcCodec;
    }
    e->pCallbackFunc = JvqvFeedbackVio();
    e->eSvcResType = p.SvcResType;
    return JVQV_OK;
}

}  // extern "C"
