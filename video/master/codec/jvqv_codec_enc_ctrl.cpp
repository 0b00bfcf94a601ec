/*
 * Encoder records and control: the twelve encoder records with their
 * semaphores and look-ups, the link map that lets the configuration (0x6000)
 * and the OS adaptation's link notice (0x205c) arrive in either order, the
 * create, update and delete handlers, the conversion of a configuration into
 * the plug-in block, and the encoder event callback to VIO.
 */
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "jvqv_codec_api_adapt.h"
#include "jvqv_codec_ctrl.h"
#include "jvqv_codec_enc_internal.h"
#include "jvqv_codec_dec.h"
#include "jvqv_codec_enc.h"
#include "jvqv_codec_uvc.h"
#include "jvqv_codec_wallpaper.h"
#include "jvqv_codec_rate.h"

using namespace jvqvenc;

namespace {

// The record index is the encoder number: create uses the configuration's number as the index and
// writes it back as both ulEncIdx and udwEncNo.
JVQV_CODEC_ENC_INFO_S g_astJvqvEncChnInfo[JVQV_CODEC_ENC_NUM];
// Reached through JVQV_CODEC_MJPEG_ENC_IDX; the searches by encoder number or image type do not
// visit it, and it has no semaphore in the table below.
JVQV_CODEC_ENC_INFO_S g_stMjpegEncMgnt;
// The create, start, update and delete handlers hold the record's semaphore while they change it.
// The searches do not take it, so the words they compare are written with St and read with Ld.
OsSem m_stJvqvCodecEncSem[JVQV_CODEC_ENC_NUM];
// Becomes true once the record's semaphore exists and stays true, so deinitialising a record again
// reuses the semaphore.
bool g_encSemReady[JVQV_CODEC_ENC_NUM];
/* link id -> image type; guarded by g_jvqvCodecEncImgNoLinkMapSem */
std::unordered_map<u32, u32> g_imgNoLinkMap;
OsSem g_jvqvCodecEncImgNoLinkMapSem;
bool g_linkMapSemReady = false;
// Number of creates a record has seen, running from 0 to 10 and then back to 0. It gives
// successive creates of the same encoder different first time stamps.
u32 g_timeStepCycle[JVQV_CODEC_ENC_NUM];
// Switches read while a configuration is converted. Zero, the start value, selects the default:
// entry 0 picks the rate control type, entries 15 and 16 steer enExRC and enAuxPaD.
u32 m_asdwJVQVTestValue[20];
/* Set by tests while the engine runs. */
std::atomic<u32 (*)(void)> g_encClock{ JVQV_CLK_getltime };
// Atomic so that the pointer can be swapped while another thread is calling through it; the setter
// stores the default again when given null.
std::atomic<u32 (*)(u32, void *)> g_osImgRelease{ JVQV_ReleaseOsInputBuffer };

constexpr u32 kTimeStepCycles = 10;
// Subtracted from an index beyond the encoder records to get the UVC number, so index 17 means UVC
// 2.
constexpr u32 kUvcIdxBase = 15;

// Holds the link map's semaphore for a scope, so that every way out of the scope releases it. The
// semaphore must have been created by JVQV_CodecInitAllEncInfo first.
class LinkMapLock {
public:
    LinkMapLock() { JVQV_sm_p(&g_jvqvCodecEncImgNoLinkMapSem); }
    ~LinkMapLock() { JVQV_sm_v(&g_jvqvCodecEncImgNoLinkMapSem); }
    LinkMapLock(const LinkMapLock &) = delete;
    LinkMapLock &operator=(const LinkMapLock &) = delete;
};

// Keeps at most one link per image type by dropping the older links of that type before storing
// the new one. With 7->3 in the map, a call for type 3 and link 9 leaves just 9->3.
void ReplaceImgNoInImgNoLinkIdMap(u32 imgType, u32 linkId)
{
    LinkMapLock lock;
    for (auto it = g_imgNoLinkMap.begin(); it != g_imgNoLinkMap.end();) {
        if (it->second == imgType) {
            ENC_INFO_TRACE("g_imgNoLinkMap erase linkId[%u] imgNo[%u]", it->first, it->second);
            // erase returns the next valid iterator; incrementing the erased one instead would be
            // undefined behaviour.
            it = g_imgNoLinkMap.erase(it);
        } else {
            ++it;
        }
    }
    // Assignment overwrites, so a link id that belonged to another image type moves to this one:
    // 7->3 becomes 7->4.
    g_imgNoLinkMap[linkId] = imgType;
    ENC_INFO_TRACE("g_imgNoLinkMap insert linkId[%u] imgNo[%u]", linkId, imgType);
}

// An absent link id is no error, because an encoder can be deleted before any link notice was
// stored for it.
void DeleteImgNoLinkMap(u32 linkId)
{
    LinkMapLock lock;
    ENC_INFO_TRACE("linkNum[%u] delete enter", linkId);
    if (g_imgNoLinkMap.erase(linkId) != 0) {
        ENC_INFO_TRACE("linkNum[%u] delete success", linkId);
    }
}

// Puts the rate monitor back to its start values. It runs at the end of each successful
// conversion, so an update also discards the history gathered under the previous bit rate and
// frame rate.
void InitRcMonitorParam(JVQV_CODEC_ENC_INFO_S *enc)
{
    JVQV_CODEC_RC_MONITOR_S &rc = enc->stRc;
    St(rc.AttenuationCoeff, 100);
    for (i32 *f : { &rc.slCurRateDiff, &rc.slPreRateDiff, &rc.CurBuffRateDiff, &rc.PreBuffRateDiff, &rc.slHisRealBuff,
                    &rc.slHisRefBuff, &rc.slPeriodHisBuff, &rc.slPeriodFrameNum, &rc.slCurOverTimes }) {
        St(*f, 0);
    }
    St(rc.ulRcPrcTimes, 0u);
    St(rc.ulOverBitsFlag, 0u);
    St(rc.slBitsPeriod, 3);
    St(rc.ulIFrameDisMs, JVQV_CODEC_IFRAME_DIS_MS);
    St(rc.fLastOverRatio, 0.0f);
    St(rc.fMaxOverRatio, 0.0f);
}

// Works from the configuration stored in the record, not from the message, so the copy and the bit
// rate correction must be done before this call.
void SetPublicEncParam(JVQV_CODEC_ENC_INFO_S *enc)
{
    const tagJVQV_STMPROC_ENC_CONFIG_S &cfg = enc->stProcCfgInfo;
    NuviVideoEncAdaptInfo &blk = enc->encParams;
    NuviVideoCodecEncParam &p = blk.encParam;
    NuviVideoCodecPublicParam &pub = p.publicParam;
    // On a first create the record is not ready yet and this copies 0; CreateEncByParams sets the
    // block's word to 1 afterwards.
    blk.bIsReady = enc->bIsReady;
    p.codecType = enc->udwCodecType;
    p.channelId = enc->ulEncIdx;
    p.vbTblAddr = g_vbTblAddr;
    p.encLocation = enc->udwEncLocation;
    p.releaseInputBuffer = JVQV_EncReleaseInputBuffer;
    p.encCallback.codecCallback = JVQV_CodecCallback;
    /* The annotation slots stay empty until the image module and the
     * annotation output exist; the plug-in skips annotation without them. */
    p.encCallback.annoImgOutput = nullptr;
    p.encCallback.getClockTime = JVQV_CLK_getltime;
    p.encCallback.getAnnoShareMemory = nullptr;
    p.encCallback.getBuffer = JVQV_GetBuffer_FuncLine;
    /* The interface's return slot carries no length or type, which the
     * engine's give-back needs; no plug-in here returns engine buffers. */
    p.encCallback.returnBuffer = nullptr;
    p.encCallback.reportExMacblockPerSec = JVQV_ReportExMacblockPerSec;
    pub.streamType = cfg.udwStmType;
    pub.width = cfg.udwImgWidth;
    pub.height = cfg.udwImgHeight;
    pub.stride = cfg.udwImgWidth;
    // Two 32-bit values share one word, the width in the low half and the height in the high half:
    // 1920 x 1080 becomes 0x0000043800000780. The next word packs the X and Y position the same
    // way.
    pub.encRegion[0] = static_cast<u64>(cfg.udwEffectiveW) | static_cast<u64>(cfg.udwEffectiveH) << 32;
    pub.encRegion[1] = static_cast<u64>(cfg.udwPosX) | static_cast<u64>(cfg.udwPosY) << 32;
    pub.frameRate = cfg.udwEncFrmRate;
    // The block takes the rate in thousands and the remainder is dropped, so 1920500 becomes 1920.
    // MaxBitRate is given the undivided value.
    pub.bitRate = cfg.udwEncBitRate / 1000u;
    pub.maxBitRate = MaxBitRate(cfg.udwEncBitRate);
    pub.reserved0 = 0;
    pub.bAnnotation = cfg.bAnnotation;
    pub.isAnnoPageSrc = cfg.isAnnoPageSrc;
    pub.pluginFlag1 = cfg.ucPluginFlag1;
    pub.pluginFlag2 = cfg.ucPluginFlag2;
    pub.colorGamut[0] = cfg.cfgColorGamut;
    pub.colorGamut[1] = cfg.cfgColorGamut;
    pub.linkId = cfg.udwEncLinkNum;
    pub.eventHandle = JvqvCodecEncHandle(cfg);
    if (JVQV_CodecGetTestValue(15) == 0) {
        pub.enExRC = 1;
        const u32 t16 = JVQV_CodecGetTestValue(16);
        // Test value 2 forces enAuxPaD on, 0 leaves the choice to the stream type (on for 1 and
        // 3), and other values turn it off.
        pub.enAuxPaD = (t16 == 2 || (t16 == 0 && (cfg.udwStmType == 1 || cfg.udwStmType == 3))) ? 1 : 0;
    } else {
        pub.enExRC = 0;
    }
    JVQV_LOG(JVQV_LOG_INFO, "encNo[%u] enExRC[%d] enAuxPaD[%d]", enc->udwEncNo, static_cast<int>(pub.enExRC),
             static_cast<int>(pub.enAuxPaD));
}

// Asks the rate tables for the QP limits of the stored size, frame rate, bit rate and stream type.
// The helper answers through the four pointers and its return value is ignored, so an entry it
// leaves untouched stays 0.
void SetQpWords(JVQV_CODEC_ENC_INFO_S *enc, bool h265)
{
    const tagJVQV_STMPROC_ENC_CONFIG_S &cfg = enc->stProcCfgInfo;
    NuviVideoCodecPublicParam &pub = enc->encParams.encParam.publicParam;
    i32 q[4] = {};
    encQpParam req{};
    req.udwWidth = cfg.udwImgWidth;
    req.udwHeight = cfg.udwImgHeight;
    req.udwFrameRate = cfg.udwEncFrmRate;
    req.udwBitRate = cfg.udwEncBitRate;
    req.udwStmType = cfg.udwStmType;
    req.sdwqpMinIOut = &q[0];
    req.sdwqpMaxIOut = &q[1];
    req.sdwqpMinPOut = &q[2];
    req.sdwqpMaxPOut = &q[3];
    if (h265) {
        (void)JVQV_CodecGetH265EncQpParam(&req);
    } else {
        (void)JVQV_CodecGetH264EncQpParam(0, cfg.udwH264EncProfile, &req);
    }
    // Negative answers are raised to 0 before they reach the block: -1 is stored as 0, 28 stays
    // 28.
    pub.qpMinI = q[0] < 0 ? 0 : q[0];
    pub.qpMaxI = q[1] < 0 ? 0 : q[1];
    pub.qpMinP = q[2] < 0 ? 0 : q[2];
    pub.qpMaxP = q[3] < 0 ? 0 : q[3];
}

// Fills the part that depends on the codec type: 0 is H.263, 1 and 2 share the H.264 branch, 3 to
// 5 the H.265 branch, and 6 is MJPEG. Each of these branches also chooses the function that
// receives the encoded data.
void SetPrivateEncParam(JVQV_CODEC_ENC_INFO_S *enc)
{
    const tagJVQV_STMPROC_ENC_CONFIG_S &cfg = enc->stProcCfgInfo;
    NuviVideoCodecEncParam &p = enc->encParams.encParam;
    NuviVideoCodecPublicParam &pub = p.publicParam;
    const u32 type = enc->udwCodecType;
    if (type == 0) {
        p.encCallback.encDataOutProcess = JVQV_CodecH263EncOutPutStream;
        // H.263 works with the one QP from the configuration, handed over in qpMinI. The early
        // return skips the rate control choice and the QP look-up below.
        pub.qpMinI = static_cast<i32>(cfg.udwH263EncQp);
        pub.qpMaxI = 0;
        pub.qpMinP = 0;
        return;
    }
    if (type == 6) {
        p.encCallback.encDataOutProcess = JVQV_CodecMjpegEncOutPutStream;
        pub.rcType = 0;
        pub.qpMinI = 76;
        pub.qpMaxI = 74;
        return;
    }
    if (type > 6) {
        ENC_ERR_TRACE("codecType[%u] ERROR", type);
        return;
    }
    const u32 t0 = JVQV_CodecGetTestValue(0);
    // Test value 0 gives type 2, 1 gives type 0, and anything else gives type 3.
    pub.rcType = t0 == 0 ? 2u : (t0 == 1 ? 0u : 3u);
    if (type <= 2) {
        p.encCallback.encDataOutProcess = JVQV_CodecEncOutPutStream;
        p.encCallback.recreateSwEnc = JVQV_CodecRecreateSWEnc;
        NuviVideoCodecEncH264Param &h = p.h264Param;
        h.profile = cfg.udwH264EncProfile;
        h.level = cfg.udwH264EncLevel;
        // Reset first, so that an update from a multi-slice configuration to one that does not
        // qualify goes back to mode 0.
        h.sliceMode = 0;
        h.bIsSvc = cfg.bIsSvc;
        // Profile 66 is H.264 Baseline. Multi-slice needs that profile, no SVC, slice mode 1 or 2
        // and a stream type other than 2: slice mode 2 with stream type 1 gives sliceMode 1, while
        // the same with stream type 2 stays at 0.
        if (h.profile == 66 && cfg.bIsSvc != 1) {
            h.maxSliceSize = cfg.udwMaxSliceSize;
            if ((cfg.udwMultiSliceMode == 1 || cfg.udwMultiSliceMode == 2) && cfg.udwStmType != 2) {
                h.sliceMode = 1;
            }
        }
        SetQpWords(enc, false);
    } else {
        p.encCallback.encDataOutProcess = JVQV_CodecH265EncOutPutStream;
        p.h265Param.profile = cfg.h265EncProfile;
        p.h265Param.level = cfg.udwH265EncLevel;
        p.h265Param.bIsSvc = cfg.bIsSvc;
        SetQpWords(enc, true);
    }
    pub.reserved2 = 0xFFFF;
    St(pub.forceIdr, 0u);
}

/* Checks and converts a configuration into the record and its plug-in block. */
u32 ConvertConfig2EncParam(JVQV_CODEC_ENC_INFO_S *enc, tagJVQV_STMPROC_ENC_CONFIG_S *params, bool isCreate)
{
    // The checks from here to the bit rate test touch nothing in the record, so a refused update
    // leaves the previous configuration in place.
    if (enc == nullptr) {
        ENC_NULL_REPORT("encMgnt");
        return JVQV_ERR;
    }
    if (params == nullptr) {
        ENC_NULL_REPORT("params");
        return JVQV_ERR;
    }
    // The converted type is written back into the caller's message, so later readers of that
    // payload see the converted value. The range check must follow it, since it applies to the
    // converted numbering.
    params->codecType = JVQV_CodecTypeTransform(params->codecType);
    if (params->codecType > 7) {
        ENC_ERR_REPORT("%s (%u) exceeds the limit (%s)(%u)!", "params->codecType", params->codecType,
                       "NUVI_VIDEO_CODEC_TYPE_BUTT", 8u);
        return JVQV_ERR;
    }
    // Both limits are inclusive, for the width here and for the height below.
    if (params->udwImgWidth < JVQV_CODEC_IMG_MIN_SIZE || params->udwImgWidth > JVQV_CODEC_IMG_MAX_SIZE) {
        ENC_ERR_REPORT("invalid %s: %u.", "params->udwImgWidth", params->udwImgWidth);
        return JVQV_ERR;
    }
    if (params->udwImgHeight < JVQV_CODEC_IMG_MIN_SIZE || params->udwImgHeight > JVQV_CODEC_IMG_MAX_SIZE) {
        ENC_ERR_REPORT("invalid %s: %u.", "params->udwImgHeight", params->udwImgHeight);
        return JVQV_ERR;
    }
    // The frame rate divides the time stamp clock further down, so zero must be stopped here.
    if (params->udwEncFrmRate == 0) {
        ENC_ERR_REPORT("%s is Invalid!", "params->udwEncFrmRate");
        return JVQV_ERR;
    }
    if (params->udwEncBitRate == 0) {
        ENC_ERR_REPORT("%s is Invalid!", "params->udwEncBitRate");
        return JVQV_ERR;
    }
    ENC_INFO_TRACE("Codec set EncNo[%u] params udwImgType[%u] callBitRate[%u]", params->udwEncNo, params->udwImgType,
                   params->udwCallBitRate);
    // VENCIMG finds an encoder by its image type and number without the record's lock: those two words are
    // stored atomically, the rest of the configuration around them.
    constexpr size_t kImgAt = offsetof(tagJVQV_STMPROC_ENC_CONFIG_S, udwImgType);
    constexpr size_t kAfterImg = kImgAt + sizeof(u32);
    // The two copies and the atomic store after them together cover the whole structure; a plain
    // structure assignment would also write the image type non-atomically.
    std::memcpy(&enc->stProcCfgInfo, params, kImgAt);
    std::memcpy(reinterpret_cast<u8 *>(&enc->stProcCfgInfo) + kAfterImg, reinterpret_cast<const u8 *>(params) + kAfterImg,
                sizeof(enc->stProcCfgInfo) - kAfterImg);
    St(enc->stProcCfgInfo.udwImgType, params->udwImgType);
    tagJVQV_STMPROC_ENC_CONFIG_S &cfg = enc->stProcCfgInfo;
    // Index and number become the same value here, which is why later code can pass either one to
    // the plug-in calls.
    enc->ulEncIdx = cfg.udwEncNo;
    St(enc->udwEncNo, cfg.udwEncNo);
    enc->udwInEngNo = cfg.udwInEngNo;
    enc->udwEncLocation = cfg.udwEncLocation;
    enc->udwDeviceId = cfg.udwDeviceId;
    enc->udwCodecType = cfg.codecType;
    // The stored rate is derived from the flow control mode, the call rate and the requested
    // encoder rate. A result below the minimum is logged and raised to it, not refused.
    u32 real = JVQV_CodecGetRealBitrateByTotalBitrate(cfg.FlowCtrlMode, cfg.udwCallBitRate, cfg.udwEncBitRate);
    if (real < JVQV_CODEC_MIN_BIT_RATE) {
        ENC_ERR_REPORT("BR[%u] less than %u,change to %u", real, JVQV_CODEC_MIN_BIT_RATE, JVQV_CODEC_MIN_BIT_RATE);
        real = JVQV_CODEC_MIN_BIT_RATE;
    }
    // Replaces the requested rate in the record, not in the message. The public and private parts
    // of the plug-in block are both computed from this corrected value.
    cfg.udwEncBitRate = real;
    /* Read by the output path of a running encoder. */
    St(enc->ulTimeStapDiff, JVQV_CODEC_TIMESTAMP_CLOCK / cfg.udwEncFrmRate);
    // Only a create sets a new time stamp. An update changes the step between frames but keeps the
    // running stamp, so the stream's time does not jump.
    if (isCreate) {
        const u32 idx = enc->ulEncIdx;
        // The count before the increment is used below. With a step of D the first create starts
        // at D, the second at 2D and the eleventh at 11D; the count has then returned to 0 and the
        // twelfth starts at D again.
        const u32 n = g_timeStepCycle[idx];
        g_timeStepCycle[idx] = n < kTimeStepCycles ? n + 1 : 0;
        St(enc->udwTimeStamp, Ld(enc->ulTimeStapDiff) * (n + 1));
        ENC_INFO_REPORT("EncCreate[%u] Reset TimeStamp[%u] Diff[%u] FrmRate[%u]", idx, Ld(enc->udwTimeStamp),
                        Ld(enc->ulTimeStapDiff), cfg.udwEncFrmRate);
    } else {
        ENC_INFO_REPORT("Encupdate[%u] Reset TimeStamp[%u] Diff[%u] FrmRate[%u]", enc->ulEncIdx, Ld(enc->udwTimeStamp),
                        Ld(enc->ulTimeStapDiff), cfg.udwEncFrmRate);
    }
    // These must come after the copy and the bit rate correction, because they read the record.
    SetPublicEncParam(enc);
    SetPrivateEncParam(enc);
    InitRcMonitorParam(enc);
    return JVQV_OK;
}

/* Creates the plug-in encoder of a ready record; the record becomes active. */
u32 StartPluginEncoder(JVQV_CODEC_ENC_INFO_S *enc)
{
    // The caller must hold the record's semaphore and have converted a configuration into it. On
    // failure the record stays inactive, so a later delete does not ask the plug-in to remove an
    // encoder that was not created.
    const u32 ret = JVQV_CodeczOrizaCreEnc(enc->udwEncNo);
    if (ret != 0) {
        return ret;
    }
    // Set after the plug-in has accepted the encoder, since JVQV_CodecGetActiveEncNoByImgNo hands
    // out the number as soon as this word is 1.
    St(enc->bIsActive, 1u);
    St(enc->udwActiveTime, JvqvCodecEncNow());
    JVQV_CodecTimersKick();
    // Run with the new encoder's block; the delete handler makes the matching call with a saved
    // copy.
    VJQV_ComputeExceedMacroblockPerSec(&enc->encParams.encParam);
    return JVQV_OK;
}

// The configuration's half of the either-order start. If the link notice came first, its id is in
// the map and the encoder starts at once. Otherwise the record is left ready and
// JVQV_CodecDealOslinkStartEnc starts it when the notice arrives.
u32 CreateEncByParams(JVQV_CODEC_ENC_INFO_S *enc, tagJVQV_STMPROC_ENC_CONFIG_S *cfg)
{
    if (enc == nullptr) {
        ENC_NULL_REPORT("pEncMgnt");
        return JVQV_ERR;
    }
    const u32 r = ConvertConfig2EncParam(enc, cfg, true);
    if (r != 0) {
        ENC_ERR_REPORT("Enc[%u] JVQV_CodecConvertConfig2EncParam Fail, ret[%u]", cfg->udwEncNo, r);
        return r;
    }
    // Ready means a valid configuration is stored; active means a plug-in encoder exists. The
    // update and delete handlers look for ready records, so an encoder still waiting for its link
    // can be changed or removed.
    St(enc->bIsReady, 1u);
    // The conversion copied the ready word into the block before it was set, so the block needs
    // its own store.
    enc->encParams.bIsReady = 1;
    const u32 linkId = enc->stProcCfgInfo.udwEncLinkNum;
    if (!FindImgNoLinkMap(linkId)) {
        ENC_INFO_REPORT("wait for start message, EncNo[%u] location[%d] linkId[%u]", enc->udwEncNo,
                        static_cast<int>(enc->udwEncLocation), linkId);
        // Waiting for the link is a success for the sender of the configuration.
        return JVQV_OK;
    }
    const u32 ret = StartPluginEncoder(enc);
    if (ret != 0) {
        ENC_ERR_REPORT("EncNo[%u] create err[0x%08x]! linkId[%u]", enc->udwEncNo, ret, linkId);
        // The record stays ready but inactive after a failed start, so a delete message can still
        // find and clear it.
        return ret;
    }
    JVQV_DEBUG_LOG("Encoder create success, EncNo[%u] location[%d] linkId[%u]", enc->udwEncNo,
                   static_cast<int>(enc->udwEncLocation), linkId);
    ENC_INFO_REPORT("Encoder create success, EncNo[%u] location[%d] linkId[%u]", enc->udwEncNo,
                    static_cast<int>(enc->udwEncLocation), linkId);
    return JVQV_OK;
}

// Takes down one encoder; the caller holds its semaphore. A plug-in error is returned, but the
// record is cleared all the same, so the slot becomes free either way.
u32 DeleteEncByNo(JVQV_CODEC_ENC_INFO_S *enc)
{
    JVQV_TestDotAdd(11);
    if (enc == nullptr) {
        ENC_NULL_REPORT("pstEncMgnt");
        return JVQV_ERR;
    }
    ENC_INFO_TRACE("Encoder delete, EncIdx[%u]", enc->ulEncIdx);
    JVQV_TestDotAdd(12);
    if (Ld(enc->bIsReady) != 1) {
        ENC_ERR_REPORT("EncIdx[%u] Chn is not ready!", enc->ulEncIdx);
        return JVQV_ERR;
    }
    // A link id left in the map would make a later create with the same link start immediately,
    // without waiting for a new notice.
    DeleteImgNoLinkMap(enc->stProcCfgInfo.udwEncLinkNum);
    u32 ret = 0;
    // A ready record whose link notice has not come has no plug-in encoder to delete.
    if (Ld(enc->bIsActive) == 1) {
        ret = JVQV_CodeczOrizaDelEnc(enc->ulEncIdx);
        if (ret != 0) {
            ENC_ERR_REPORT("Enc[%u] delete, err[0x%08x]  ulOsNodeID[%u]", enc->ulEncIdx, ret,
                           enc->stProcCfgInfo.udwEncLinkNum);
        }
        ENC_INFO_TRACE("Encoder delete EncIdx[%u] ulOsNodeID[%u] ret[0x%x]", enc->ulEncIdx,
                       enc->stProcCfgInfo.udwEncLinkNum, ret);
    }
    ENC_INFO_REPORT("Callback to VIO_E_MSG_DISCONNECT_ENC_ENGING");
    (void)JVQV_CodecCallback(JvqvCodecEncHandle(enc->stProcCfgInfo), VIO_E_MSG_DISCONNECT_ENC_ENGING, 0);
    // Saved for the last report, since the clearing below wipes both words.
    const u32 idx = enc->ulEncIdx;
    const u32 link = enc->stProcCfgInfo.udwEncLinkNum;
    // Also clears the ready, active and deleting words, so the encoder is no longer found as ready
    // or active.
    std::memset(static_cast<void *>(enc), 0, sizeof(*enc));
    JVQV_TestDotAdd(14);
    ENC_INFO_REPORT("Encoder delete EncIdx[%u] ulOsNodeID[%u] ret[0x%x]", idx, link, ret);
    return ret;
}

/* The wrappers' common head: trace and record the message. */
bool WrapperHead(JVQV_S_MESSAGE *msg, const char *name)
{
    if (msg == nullptr) {
        ENC_ERR_TRACE("%s is NULL!", "userMsg");
        return false;
    }
    NuviVideoMsgTrace(JVQV_TRACE_INFO, JVQV_TRACE_INFO, name, msg);
    JVQV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    return true;
}

}  // namespace

namespace jvqvenc {

// Tells the VCTL task on this CPU how an encoder start ended. The body is two words in a message
// buffer, number then status, 8 bytes in total. Nothing is returned to the caller: without a
// buffer or a successful send the report is just logged.
void ReportEncStart(u32 encNo, u32 status)
{
    constexpr u32 kLen = 2 * sizeof(u32);
    u32 *body = static_cast<u32 *>(JVQV_GetBuffer(JVQV_CODEC_BUF_MSG, kLen));
    if (body == nullptr) {
        ENC_ERR_REPORT("EncNo[%u] start status[%u] not reported: no buffer", encNo, status);
        return;
    }
    body[0] = encNo;
    body[1] = status;
    TagJvqvSmsg msg{};
    msg.kind = 1;
    // The routing word names the type of the attached buffer, the same type that is used to give
    // it back.
    msg.routeWord = JVQV_CODEC_BUF_MSG;
    msg.usMsgID = static_cast<u16>(JVQV_MSG_ENC_STATUS_REPORT);
    msg.usSubMsgID = 1;
    msg.ulParam1 = reinterpret_cast<u64>(body);
    msg.ulParam2 = kLen;
    const u32 cpu = JVQV_GetLocalCpuId();
    // A successful send leaves the buffer to the receiver. After a failed one it still belongs to
    // this function, which must return it.
    if (JVQV_SendMsg(cpu, TASKIDX_VCODEC, cpu, TASKIDX_VCTL, &msg) != JVQV_OK) {
        (void)JVQV_ReturnBuffer(body, kLen, JVQV_CODEC_BUF_MSG);
        ENC_ERR_REPORT("EncNo[%u] start status[%u] not reported", encNo, status);
    }
}

// Gives a typed handler its payload after checking the pointer and the length. A longer payload is
// accepted. The result points into the message's own buffer, so it must not be used after
// ReturnPayload.
void *PayloadOf(const JVQV_S_MESSAGE *msg, size_t size)
{
    if (msg == nullptr) {
        ENC_NULL_REPORT("userMsg");
        return nullptr;
    }
    if (msg->ulParam1 == 0) {
        ENC_NULL_REPORT("userMsg->ulParam1");
        return nullptr;
    }
    if (msg->ulParam2 < size) {
        ENC_ERR_REPORT("%s is Invalid![0x%x][0x%x]", "userMsg->ulParam2", msg->ulParam2, static_cast<u32>(size));
        return nullptr;
    }
    return reinterpret_cast<void *>(msg->ulParam1);
}

// Gives the payload back to the message pool. It does not clear the pointer in the message, so it
// must be called once per message; a message without a payload is ignored.
void ReturnPayload(const JVQV_S_MESSAGE *msg)
{
    if (msg != nullptr && msg->ulParam1 != 0) {
        (void)JVQV_ReturnBuffer(reinterpret_cast<void *>(msg->ulParam1), msg->ulParam2, JVQV_CODEC_BUF_MSG);
    }
}

}  // namespace jvqvenc

extern "C" {

void JvqvCodecEncSetClock(u32 (*clock)(void)) { g_encClock = clock != nullptr ? clock : JVQV_CLK_getltime; }
// Relaxed order is enough, since the pointer itself is the only thing shared through the atomic.
u32 JvqvCodecEncNow(void) { return g_encClock.load(std::memory_order_relaxed)(); }
void JvqvCodecEncSetOsImgRelease(u32 (*release)(u32 imgType, void *picture))
{
    g_osImgRelease = release != nullptr ? release : JVQV_ReleaseOsInputBuffer;
}
u32 JvqvCodecEncReleaseOsImg(u32 imgType, void *picture)
{
    return g_osImgRelease.load(std::memory_order_relaxed)(imgType, picture);
}

// An index of 20 or more reads as 0, the same as a switch that was never set, and the setter
// ignores such an index.
u32 JVQV_CodecGetTestValue(u32 i) { return i < 20 ? m_asdwJVQVTestValue[i] : 0; }
void JVQV_CodecSetTestValue(u32 i, u32 value)
{
    if (i < 20) {
        m_asdwJVQVTestValue[i] = value;
    }
}

// Serves both to prepare a record at start-up and to empty it at the end. The caller must not hold
// the record's semaphore for a running change, because this function does not take it.
void JVQV_CodecDeInitEncInfo(u32 idx)
{
    if (idx >= JVQV_CODEC_ENC_NUM) {
        ENC_NULL_REPORT("pstEncInfo");
        return;
    }
    std::memset(static_cast<void *>(&g_astJvqvEncChnInfo[idx]), 0, sizeof(g_astJvqvEncChnInfo[idx]));
    // Zero is a valid encoder number, so an empty record gets the invalid number to keep the
    // search for encoder 0 from matching it.
    g_astJvqvEncChnInfo[idx].udwEncNo = JVQV_INVALID_U32;
    if (g_encSemReady[idx]) {
        return; /* one semaphore per record for the engine's life */
    }
    if (JvqvSemCreate(&m_stJvqvCodecEncSem[idx], 0, 1) != 0) {
        ENC_ERR_REPORT("EncIdx[%u] create sem fail!", idx);
        return;
    }
    // Set after a successful creation only: if it fails, JVQV_CodecGetEncSemByIdx keeps returning
    // null for the record and the next call here tries again.
    g_encSemReady[idx] = true;
}

// Must run before the first message is handled: the handlers need the record semaphores, and the
// link map lock uses its semaphore without looking at the ready flag. Repeated calls clear the
// records but keep the semaphores.
void JVQV_CodecInitAllEncInfo(void)
{
    for (u32 i = 0; i < JVQV_CODEC_ENC_NUM; i++) {
        JVQV_CodecDeInitEncInfo(i);
    }
    if (!g_linkMapSemReady) {
        if (JvqvSemCreate(&g_jvqvCodecEncImgNoLinkMapSem, 0, 1) != 0) {
            ENC_ERR_REPORT("Create g_jvqvCodecEncImgNoLinkMapSem Fail!");
            return;
        }
        g_linkMapSemReady = true;
    }
}

// Returns the record without locking it; a caller that changes it takes the semaphore from
// JVQV_CodecGetEncSemByIdx.
JVQV_CODEC_ENC_INFO_S *JVQV_CodecGetEncMgntByIdx(u32 idx)
{
    if (idx < JVQV_CODEC_ENC_NUM) {
        return &g_astJvqvEncChnInfo[idx];
    }
    if (idx == JVQV_CODEC_MJPEG_ENC_IDX) {
        return &g_stMjpegEncMgnt;
    }
    ENC_ERR_REPORT("Get EncIdx Out of range, EncIdx(%d).", static_cast<int>(idx));
    return nullptr;
}

// The MJPEG index is outside the table and yields null here, although the record look-up above
// accepts it.
OsSem *JVQV_CodecGetEncSemByIdx(u32 idx)
{
    if (idx < JVQV_CODEC_ENC_NUM && g_encSemReady[idx]) {
        return &m_stJvqvCodecEncSem[idx];
    }
    ENC_ERR_REPORT("EncIdx Out of range, EncIdx(%d).", static_cast<int>(idx));
    return nullptr;
}

// Returns the record count as "not found", so callers must compare before they index. A match that
// is not ready does not end the search, since another record may carry the same number.
u32 JVQV_CodecGetReadyEncIdxByEncNo(u32 encNo)
{
    for (u32 i = 0; i < JVQV_CODEC_ENC_NUM; i++) {
        const JVQV_CODEC_ENC_INFO_S &e = g_astJvqvEncChnInfo[i];
        if (Ld(e.udwEncNo) != encNo) {
            continue;
        }
        if (Ld(e.bIsReady) == 1) {
            return i;
        }
        ENC_INFO_TRACE("Find encIdx[%u] by encNo[%u], but not ready", i, encNo);
    }
    ENC_ERR_TRACE("Can't find encIdx by encNo[%u]", encNo);
    return JVQV_CODEC_ENC_NUM;
}

// Counts an encoder only while it is active, so one that still waits for its link notice is
// reported as not found.
u32 JVQV_CodecGetActiveEncNoByImgNo(u32 imgType)
{
    for (u32 i = 0; i < JVQV_CODEC_ENC_NUM; i++) {
        const JVQV_CODEC_ENC_INFO_S &e = g_astJvqvEncChnInfo[i];
        if (Ld(e.stProcCfgInfo.udwImgType) != imgType) {
            continue;
        }
        if (Ld(e.bIsActive) != 1) {
            ENC_INFO_TRACE("imgNo[%u] encNo[%u] is not active", imgType, Ld(e.udwEncNo));
            continue;
        }
        return Ld(e.udwEncNo);
    }
    ENC_ERR_TRACE("Can't find encoder by imgNo[%u]", imgType);
    return JVQV_CODEC_ENC_NUM;
}

// Ignores the ready and active words, because the link notice has to find an encoder that is
// configured but not yet started. The first record with the image type decides, and the record
// count means that no usable one was found.
u32 JVQV_CodecGetEncNoByImgNo(u32 imgType)
{
    for (u32 i = 0; i < JVQV_CODEC_ENC_NUM; i++) {
        const JVQV_CODEC_ENC_INFO_S &e = g_astJvqvEncChnInfo[i];
        if (Ld(e.stProcCfgInfo.udwImgType) == imgType && Ld(e.udwEncNo) < JVQV_CODEC_ENC_NUM) {
            return Ld(e.udwEncNo);
        }
        if (Ld(e.stProcCfgInfo.udwImgType) == imgType) {
            break;
        }
    }
    ENC_INFO_TRACE("Can't find encoder by imgNo[%u],Create message may not be received", imgType);
    return JVQV_CODEC_ENC_NUM;
}

// Indices below the record count are encoders, the count itself is the "not found" value of the
// searches and gives no image type, and anything above is taken as a UVC index.
u32 JVQV_CodecGetEncImgNoByIdx(u32 idx)
{
    if (idx <= JVQV_CODEC_ENC_NUM) {
        if (idx == JVQV_CODEC_ENC_NUM) {
            ENC_NULL_REPORT("encMgnt");
            return JVQV_CODEC_ENC_IMG_NONE;
        }
        return Ld(g_astJvqvEncChnInfo[idx].stProcCfgInfo.udwImgType);
    }
    // Indices below the base map to UVC 0 instead of wrapping around in the unsigned subtraction.
    const u32 uvcNo = idx < kUvcIdxBase ? 0 : idx - kUvcIdxBase;
    const JVQV_CODEC_UVC_INFO_S *uvc = JvqvCodecGetUvcMgnt(uvcNo);
    return uvc != nullptr ? uvc->outImgNo : JVQV_CODEC_ENC_IMG_NONE;
}

// Presets the create count. A value of 4 makes the next create start at five steps; a value above
// 10 is used once in the same way and then the count returns to 0.
u32 JVQV_CodecSetTimeStepByIdx(u32 idx, u32 value)
{
    if (idx >= JVQV_CODEC_ENC_NUM) {
        return JVQV_ERR;
    }
    g_timeStepCycle[idx] = value;
    return JVQV_OK;
}

// The answer holds for the moment of the call, as the lock is released before the caller acts on
// it.
bool FindImgNoLinkMap(u32 linkId)
{
    LinkMapLock lock;
    return g_imgNoLinkMap.count(linkId) != 0;
}

u32 JVQV_CodecDealCreateEnc(JVQV_S_MESSAGE *msg)
{
    auto *cfg = static_cast<tagJVQV_STMPROC_ENC_CONFIG_S *>(PayloadOf(msg, sizeof(tagJVQV_STMPROC_ENC_CONFIG_S)));
    if (cfg == nullptr) {
        return JVQV_ERR;
    }
    JVQV_DEBUG_LOG("Encoder create, EncNo[%u] inEngNo[%d] encLocation[%d] oslinkId[%u]", cfg->udwEncNo,
                   static_cast<int>(cfg->udwInEngNo), static_cast<int>(cfg->udwEncLocation), cfg->udwEncLinkNum);
    ENC_INFO_REPORT("Encoder create, EncNo[%u] inEngNo[%d] encLocation[%d] oslinkId[%u]", cfg->udwEncNo,
                    static_cast<int>(cfg->udwInEngNo), static_cast<int>(cfg->udwEncLocation), cfg->udwEncLinkNum);
    // The number is used as an index from here on. This check also excludes the MJPEG index, which
    // the record look-up would accept.
    if (cfg->udwEncNo >= JVQV_CODEC_ENC_NUM) {
        ENC_LIMIT_REPORT("encIdx", cfg->udwEncNo);
        return JVQV_ERR;
    }
    JVQV_CODEC_ENC_INFO_S *enc = JVQV_CodecGetEncMgntByIdx(cfg->udwEncNo);
    if (enc == nullptr) {
        ENC_NULL_REPORT("pEncMgnt");
        return JVQV_ERR;
    }
    OsSem *sem = JVQV_CodecGetEncSemByIdx(cfg->udwEncNo);
    if (sem == nullptr) {
        ENC_NULL_REPORT("pstEncSem");
        return JVQV_ERR;
    }
    // Held over the conversion and the plug-in start, so that a link notice for the same encoder
    // cannot act on a half-filled record.
    JVQV_sm_p(sem);
    u32 ret = CreateEncByParams(enc, cfg);
    if (ret == JVQV_CODEC_ERR_SW_RECREATE_PENDING) {
        /* A software encoder replaces the refused one shortly: stay ready. */
        ENC_INFO_REPORT("EncNo[%u] waits for its software recreate", cfg->udwEncNo);
        ret = JVQV_OK;
    } else if (ret != 0) {
        ENC_ERR_REPORT("Encoder create err[0x%08x], EncNo[%u], Proto[%u], Width[%u], Height[%u]", ret, cfg->udwEncNo,
                       cfg->udwEncProto, cfg->udwImgWidth, cfg->udwImgHeight);
        (void)JVQV_CodecCallback(JvqvCodecEncHandle(*cfg), VIO_E_MSG_DISCONNECT_ENC_ENGING, 0);
        // VIO has just been told to disconnect; this reports the same failure to the control task,
        // with the encoder number.
        ReportEncStart(cfg->udwEncNo, JVQV_CODEC_ENC_STATUS_START_FAILED);
    }
    JVQV_sm_v(sem);
    return ret;
}

// The link notice's half of the either-order start. It carries its values in the message words
// themselves: the image type in the sub id, the link id in the first parameter and the node type
// in the second.
u32 JVQV_CodecDealOslinkStartEnc(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        ENC_NULL_REPORT("userMsg");
        return JVQV_ERR;
    }
    if (msg->ulParam2 != JVQV_CODEC_ENC_NODE_TYPE) {
        ENC_ERR_REPORT("%s is Invalid![0x%x][0x%x]", "type", msg->ulParam2, JVQV_CODEC_ENC_NODE_TYPE);
        return JVQV_ERR;
    }
    const u32 imgType = msg->usSubMsgID;
    const u32 linkId = static_cast<u32>(msg->ulParam1);
    ENC_INFO_TRACE("Codec start enc! imgNo[%u] oslinkId[%u] type[%d]", imgType, linkId, 8);
    const u32 n = JVQV_CodecGetEncNoByImgNo(imgType);
    // No configuration has named this image type yet, so the link is remembered for
    // CreateEncByParams. For example, type 3 with link 9 stores 9->3, and a later create with link
    // 9 starts at once.
    if (n == JVQV_CODEC_ENC_NUM) {
        ReplaceImgNoInImgNoLinkIdMap(imgType, linkId);
        ENC_INFO_REPORT("Start Encoder wait for create message! imgNo[%u] oslinkId[%u] type[%d]", imgType, linkId, 8);
        return JVQV_OK;
    }
    JVQV_CODEC_ENC_INFO_S *enc = JVQV_CodecGetEncMgntByIdx(n);
    if (enc == nullptr) {
        ENC_NULL_REPORT("encChnInfo");
        return JVQV_ERR;
    }
    OsSem *sem = JVQV_CodecGetEncSemByIdx(n);
    if (sem == nullptr) {
        ENC_NULL_REPORT("encSem");
        return JVQV_ERR;
    }
    u32 result = JVQV_OK;
    JVQV_sm_p(sem);
    // The record belongs to another link. The new link is still stored, so a create that names it
    // can start without a second notice, but this notice counts as failed.
    if (enc->stProcCfgInfo.udwEncLinkNum != linkId) {
        ReplaceImgNoInImgNoLinkIdMap(imgType, linkId);
        ENC_ERR_REPORT("oslinkId does not match. EncNo[%u] oslinkId[%u] udwEncLinkNum[%u]", n, linkId,
                       enc->stProcCfgInfo.udwEncLinkNum);
        result = JVQV_ERR;
    } else if (Ld(enc->bIsReady) == 1) {
        // The semaphore is held here, as StartPluginEncoder requires, and the ready word shows
        // that a configuration has been converted.
        const u32 r = StartPluginEncoder(enc);
        if (r != 0) {
            ENC_ERR_REPORT("EncNo[%u] create err[0x%08x]", n, r);
            ReportEncStart(n, JVQV_CODEC_ENC_STATUS_START_FAILED);
            result = JVQV_ERR;
        } else {
            JVQV_DEBUG_LOG("EncNo[%u] create success, encLocation[%d]", n,
                           static_cast<int>(enc->encParams.encParam.encLocation));
            ENC_INFO_REPORT("EncNo[%u] create success, encLocation[%d]", n,
                            static_cast<int>(enc->encParams.encParam.encLocation));
        }
    }
    JVQV_sm_v(sem);
    return result;
}

// Finds the ready record by number and converts the new configuration into it. An active encoder
// then gets the changes through the plug-in layer and VIO is told, while one without a plug-in
// handle is answered straight away.
u32 JVQV_CodecDealUpdateEnc(JVQV_S_MESSAGE *msg)
{
    auto *cfg = static_cast<tagJVQV_STMPROC_ENC_CONFIG_S *>(PayloadOf(msg, sizeof(tagJVQV_STMPROC_ENC_CONFIG_S)));
    if (cfg == nullptr) {
        return JVQV_ERR;
    }
    ENC_INFO_REPORT("Encoder update, EncNo[%u] inEngNo[%d]", cfg->udwEncNo, static_cast<int>(cfg->udwInEngNo));
    const u32 idx = JVQV_CodecGetReadyEncIdxByEncNo(cfg->udwEncNo);
    if (idx >= JVQV_CODEC_ENC_NUM) {
        ENC_ERR_REPORT("EncNo[%u] get channel failed", cfg->udwEncNo);
        return JVQV_ERR;
    }
    OsSem *sem = JVQV_CodecGetEncSemByIdx(idx);
    if (sem == nullptr) {
        ENC_NULL_REPORT("pstEncSem");
        return JVQV_ERR;
    }
    JVQV_CODEC_ENC_INFO_S *enc = &g_astJvqvEncChnInfo[idx];
    JVQV_sm_p(sem);
    // Answers VIO at once when there is no plug-in handle. It reads the stored configuration when
    // called, so after a conversion the handle is built from the new one.
    const auto notCreatedYet = [enc, cfg] {
        if (enc->encParams.encHandle == nullptr) {
            ENC_ERR_REPORT("EncNo[%u], hEncStmHandle not create omx yet, Callback to VIO_E_MSG_ENC_IS_UPDATED",
                           cfg->udwEncNo);
            (void)JVQV_CodecCallback(JvqvCodecEncHandle(enc->stProcCfgInfo), VIO_E_MSG_ENC_IS_UPDATED, 0);
        }
    };
    // For protocol 1 the configuration is not converted: the record and its plug-in block keep
    // their old values.
    if (cfg->udwEncProto == 1) {
        notCreatedYet();
    } else {
        const u32 r = ConvertConfig2EncParam(enc, cfg, false);
        if (r != 0) {
            // This early return must release the semaphore itself; otherwise the next handler for
            // this encoder would wait forever.
            JVQV_sm_v(sem);
            ENC_ERR_REPORT("Encoder ConvertConfig2EncParam err[0x%08x], EncNo[%u]", r, cfg->udwEncNo);
            return r;
        }
        notCreatedYet();
        if (Ld(enc->bIsActive) == 1) {
            // The block was rewritten by the conversion above, so this call must come after it to
            // pass on the new values.
            NuviVideoJudgeEncLocationAndUpdate(enc->udwEncLocation, idx);
            JVQV_DEBUG_LOG("Encoder update success, EncNo[%u] update success, W x H[%u %u]", cfg->udwEncNo,
                           cfg->udwImgWidth, cfg->udwImgHeight);
            JVQV_LOG(JVQV_LOG_INFO, "Encoder update success, EncNo[%u] update success, W x H[%u %u]", cfg->udwEncNo,
                     cfg->udwImgWidth, cfg->udwImgHeight);
            (void)JVQV_CodecCallback(JvqvCodecEncHandle(enc->stProcCfgInfo), VIO_E_MSG_ENC_IS_UPDATED, 0);
        }
    }
    JVQV_sm_v(sem);
    ENC_INFO_REPORT("Encoder update success, EncNo[%u] update success", cfg->udwEncNo);
    return JVQV_OK;
}

// Removes the encoder named in the acknowledge payload. It need not be active: a ready record that
// still waits for its link is also found and cleared.
u32 JVQV_CodecDealDeleteEnc(JVQV_S_MESSAGE *msg)
{
    JVQV_TestDotAdd(10);
    const auto *ack = static_cast<const JVQV_ENC_ACK_PARAMS_S *>(PayloadOf(msg, sizeof(JVQV_ENC_ACK_PARAMS_S)));
    if (ack == nullptr) {
        return JVQV_ERR;
    }
    ENC_INFO_TRACE("Encoder delete EncNo[%u]", ack->udwEncNo);
    const u32 idx = JVQV_CodecGetReadyEncIdxByEncNo(ack->udwEncNo);
    if (idx >= JVQV_CODEC_ENC_NUM) {
        ENC_ERR_REPORT("Get Enc[%u] Chn Error", ack->udwEncNo);
        return JVQV_ERR;
    }
    OsSem *sem = JVQV_CodecGetEncSemByIdx(idx);
    if (sem == nullptr) {
        ENC_NULL_REPORT("pstEncSem");
        return JVQV_ERR;
    }
    JVQV_CODEC_ENC_INFO_S *enc = &g_astJvqvEncChnInfo[idx];
    JVQV_sm_p(sem);
    enc->bDelFlag = ack->ucDelFlag;
    // Stays set while the plug-in encoder is taken down and goes back to 0 when DeleteEncByNo
    // clears the record.
    St(enc->bIsDeleting, 1u);
    // DeleteEncByNo zeroes the record, so the parameters needed for the macroblock calculation are
    // copied beforehand.
    const NuviVideoCodecEncParam kept = enc->encParams.encParam;
    const u32 ret = DeleteEncByNo(enc);
    JVQV_sm_v(sem);
    if (ret == 0) {
        ENC_INFO_TRACE("Encoder delete EncIdx[%u] success, eRet[0x%08x]", idx, ret);
        // Uses the local copy, so it can run after the semaphore has been released.
        VJQV_ComputeExceedMacroblockPerSec(&kept);
    } else {
        ENC_ERR_REPORT("Encoder delete EncIdx[%u] err[0x%08x]", idx, ret);
    }
    return ret;
}

// Empties the records at the engine's end. Unlike a single delete it sends no disconnect event to
// VIO, and a plug-in failure is logged without stopping the loop.
void JVQV_CodecDeleteAllEnc(void)
{
    for (u32 idx = 0; idx < JVQV_CODEC_ENC_NUM; idx++) {
        OsSem *sem = JVQV_CodecGetEncSemByIdx(idx);
        if (sem == nullptr) {
            continue;
        }
        JVQV_CODEC_ENC_INFO_S *enc = &g_astJvqvEncChnInfo[idx];
        JVQV_sm_p(sem);
        if (Ld(enc->bIsReady) == 1) {
            St(enc->bIsDeleting, 1u);
            DeleteImgNoLinkMap(enc->stProcCfgInfo.udwEncLinkNum);
            // The plug-in is called for active records alone; the order of the conditions keeps
            // the call away from encoders that were not started.
            if (Ld(enc->bIsActive) == 1 && JVQV_CodeczOrizaDelEnc(idx) != 0) {
                ENC_ERR_REPORT("Enc[%u] delete at the engine's end failed", idx);
            }
        }
        JVQV_sm_v(sem);
        // Runs for records that were not ready too. It clears the record and marks its number
        // invalid but keeps the semaphore for later use.
        JVQV_CodecDeInitEncInfo(idx);
    }
}

u32 JVQV_CodecDealCreateEncMsg(JVQV_S_MESSAGE *msg)
{
    if (!WrapperHead(msg, "MSG_APP_STMPROC_M3_CREATE_ENC")) {
        return JVQV_ERR;
    }
    const u32 ret = JVQV_CodecDealCreateEnc(msg);
    if (ret != 0) {
        ENC_ERR_TRACE("Create encoder failed");
    }
    // The handler reads the configuration inside the payload up to its last report, so the buffer
    // goes back after it has returned, on success and failure alike.
    ReturnPayload(msg);
    if (ret != 0) {
        JVQV_DEBUG_LOG("MSG_APP_STMPROC_M3_CREATE_ENC FAIL!ret[0x%08x]", ret);
        JVQV_LOG(JVQV_LOG_ERROR, "MSG_APP_STMPROC_M3_CREATE_ENC FAIL!ret[0x%08x]", ret);
    }
    return ret;
}

u32 JVQV_CodecDealUpdateEncMsg(JVQV_S_MESSAGE *msg)
{
    if (!WrapperHead(msg, "MSG_APP_STMPROC_M3_UPDATE_ENC")) {
        return JVQV_ERR;
    }
    JVQV_TestDotAdd(25);
    const u32 ret = JVQV_CodecDealUpdateEnc(msg);
    JVQV_TestDotAdd(26);
    // Every result of the handler passes through here, so a refused update does not keep its
    // message buffer.
    ReturnPayload(msg);
    if (ret != 0) {
        JVQV_DEBUG_LOG("MSG_APP_STMPROC_M3_UPDATE_ENC FAIL! ulRet[0x%08x]", ret);
        JVQV_LOG(JVQV_LOG_ERROR, "MSG_APP_STMPROC_M3_UPDATE_ENC FAIL! ulRet[0x%08x]", ret);
    }
    return ret;
}

u32 JVQV_CodecDealDeleteEncMsg(JVQV_S_MESSAGE *msg)
{
    if (!WrapperHead(msg, "MSG_APP_STMPROC_M3_DELETE_ENC")) {
        return JVQV_ERR;
    }
    const u32 ret = JVQV_CodecDealDeleteEnc(msg);
    // The acknowledge structure lies in this buffer, so it is given back after the delete has
    // finished.
    ReturnPayload(msg);
    if (ret == 0) {
        ENC_INFO_TRACE("MSG_APP_STMPROC_M3_DELETE_ENC SUCCESS!ulRet[0x%08x]", ret);
    } else {
        ENC_ERR_TRACE("MSG_APP_STMPROC_M3_DELETE_ENC FAIL!ulRet[0x%08x]", ret);
    }
    return ret;
}

u32 JVQV_CodecDealOslinkStartEncMsg(JVQV_S_MESSAGE *msg)
{
    if (!WrapperHead(msg, "VIDEO_OSLINK_NOTIFY_CREATE_ENC")) {
        return JVQV_ERR;
    }
    // No ReturnPayload here: the first parameter of this message is a link id, and giving it back
    // would treat that number as a buffer address.
    const u32 ret = JVQV_CodecDealOslinkStartEnc(msg);
    if (ret != 0) {
        ENC_ERR_TRACE("Create encoder failed");
        JVQV_DEBUG_LOG("VIDEO_OSLINK_NOTIFY_CREATE_ENC FAIL!ret[0x%08x]", ret);
        JVQV_LOG(JVQV_LOG_ERROR, "VIDEO_OSLINK_NOTIFY_CREATE_ENC FAIL!ret[0x%08x]", ret);
    }
    return ret;
}

// Forwards an encoder event to the VIO task on the master CPU. Three events are accepted, others
// are refused without a message. The handle travels as a plain value in the first parameter, so
// there is no buffer to give back.
u32 JVQV_CodecCallback(u64 hHandle, u32 event, u32 arg)
{
    JVQV_TestDotAdd(39);
    if (hHandle == 0) {
        ENC_ERR_TRACE("%s is NULL!", "hHandle");
        return JVQV_ERR;
    }
    u16 sub = 0;
    switch (event) {
        case VIO_E_MSG_DISCONNECT_ENC_ENGING:
            ENC_INFO_TRACE("callback DISCONNECT_ENC_ENGING, eMsg:%u!", event);
            break;
        case VIO_E_MSG_ENC_IS_UPDATED:
            ENC_INFO_TRACE("callback ENC_IS_UPDATED, eMsg:%u!", event);
            break;
        case VIDEO_REPORT_ENCODE_ERROR:
            ENC_INFO_TRACE("callback ENCODE_ERROR, eMsg:%u!", event);
            // Only the encode error carries the argument, cut to the 16 bits of the sub id:
            // 0x10005 arrives as 5. The other events send 0.
            sub = static_cast<u16>(arg);
            break;
        default:
            ENC_ERR_TRACE("Msg type is invalid, eMsg:%u!", event);
            return JVQV_ERR;
    }
    TagJvqvSmsg m{};
    m.kind = 0;
    m.routeWord = JVQV_ROUTE_PLAIN;
    m.usMsgID = static_cast<u16>(event);
    m.usSubMsgID = sub;
    m.ulParam1 = hHandle;
    if (JVQV_SendMsg(JVQV_GetLocalCpuId(), TASKIDX_VCODEC, JVQV_GetMasterCpuId(), TASKIDX_VIO, &m) != JVQV_OK) {
        ENC_ERR_REPORT("callback eMsg:%u, but send msg Fail!", event);
        return JVQV_ERR;
    }
    JVQV_TestDotAdd(58);
    return JVQV_OK;
}

// Given to the plug-in as its input release callback. The plug-in knows an encoder index, while
// the release needs the image type, so the index is translated first; UVC indices work as well.
void JVQV_EncReleaseInputBuffer(u32 encIdx, NuviVideoCodecImgInfo *picture)
{
    const u32 imgType = JVQV_CodecGetEncImgNoByIdx(encIdx);
    ENC_DEBUG_TRACE("JVQV_EncReleaseInputBuffer start, imgNo[%u]", imgType);
    // Goes through the replaceable release function, so a test's hook sees these pictures too. A
    // failure is traced and not passed back to the plug-in.
    if (JvqvCodecEncReleaseOsImg(imgType, picture) != 0) {
        ENC_ERR_TRACE("JVQV_ReleaseOsInputBuffer imgNo[%u]", imgType);
    }
}

}  // extern "C"
