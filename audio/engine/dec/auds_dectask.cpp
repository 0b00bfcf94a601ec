/*
 * The decode task AUDDEC: entry, initialisation, message dispatch, the
 * decode sites' creation and deletion and the control messages.
 */
#include <string.h>

#include <atomic>
#include <mutex>

#include "acm_fec.h"
#include "acm_pcm_decoder.h"
#include "acm_resample.h"
#include "aud_common.h"
#include "aud_msg.h"
#include "aud_msg_id.h"
#include "aud_xml_cfg.h"
#include "acm_queue.h"
#include "auds_codec_stream_process.h"
#include "auds_ctrl.h"
#include "auds_dectask_internal.h"
#include "auds_enc_site.h"
#include "auds_queue.h"
#include "os_msg.h"
#include "os_thread.h"

// Runs the decode task: it takes messages from other engine tasks, routes them by sending task and
// message id, and keeps a table of decode sites that those messages create, tune and delete.
// AudDecMsgHandler parses a message under g_sitesLock and hands control messages to
// AudDecProCtrlMsg, which finds the handler in two tables. Adding a decoder fills the site record
// first and then attaches codec, FEC, jitter buffer and resampler, undoing the earlier steps if a
// later one fails. Deletion frees the handles before the record is zeroed. Delays, work rate and
// defaults live in g_audDecTaskInfo, outside the site records, so they outlast a site.
AudDecSiteInfo g_audDecSites[AUD_DEC_SITE_NUM];
// Words indexed by the AUD_DEC_TW_ constants. Two groups hold one word per site, at
// AUD_DEC_TW_JIT_DELAY + site and AUD_DEC_TW_SYNC_DELAY + site. ClearSite does not touch them, so
// a delay set for a site still counts when that site is deleted and added again; AudDecInit zeroes
// the whole array.
u32 g_audDecTaskInfo[AUD_DEC_TASK_WORDS];

namespace {

const u32 kTaskId = AUD_TASK_AUDDEC;
// The sites in use, published for the output driver after every change
// of a site's InUse (written on this task only).
std::atomic<u32> g_sitesInUse{0};

// Null until AudDecSetSitesOpenHook stores a function; PublishSitesInUse checks for that before
// calling it.
std::atomic<AudDecSitesOpenHook> g_sitesOpenHook{nullptr};

// Recounts the table instead of stepping a counter, so clearing a site that was already clear
// cannot push the count out of line. Must be called after a change of InUse, as ClearSite,
// SetSiteInfo and AudDecInit do.
void PublishSitesInUse()
{
    u32 n = 0;
    for (const AudDecSiteInfo &s : g_audDecSites) {
        n += s.InUse != 0 ? 1u : 0u;
    }
    // The count is stored before the hook runs, so a hook that calls AudDecSitesInUse sees the new
    // value. The release order pairs with the acquire load there.
    g_sitesInUse.store(n, std::memory_order_release);
    const AudDecSitesOpenHook hook = g_sitesOpenHook.load(std::memory_order_acquire);
    // The hook runs on each publish that leaves a site in use, not just on the step from zero to
    // one. Going from two sites to one calls it as well; going from one to zero does not.
    if (n != 0 && hook != nullptr) {
        hook();
    }
}
AudDecCodecCap g_decCodecCap[AUD_DEC_SITE_NUM][AUD_DEC_CAP_NUM];
// Jitter depth in packets given to sites added from now on. SetSiteInfo copies it into the record,
// so changing it leaves existing sites as they are.
u32 g_defDecJitNum = 1;
// Nonzero makes SetSiteInfo use FecVer 1 whatever the add message asks for. Written and read with
// atomic operations because the switch is set from outside the task.
u32 g_useFecOldVersion = 0;
u32 g_bClosePlc = 0;
// Copy of the last message that passed parsing, overwritten by AudDecMsgHandler before dispatch.
// It copies the AudioMsg itself, not the data that sdwParam1 may point to.
AudioMsg g_stAONewestDecMsg;
u32 g_lastPad = 0;  // padding removed from the message being handled

using DecMsgFn = u32 (*)(AudioMsg *msg);
// One row of a dispatch table. A null handler means that the id is accepted and ignored, which
// AudDecProCtrlMsg allows for rows of g_decCtrlMsgProc but not for those of g_decCtrlFixedList.
struct DecCtrlRow {
    u32 msgId;
    DecMsgFn handler;
};

// For messages whose two parameters are plain values. The taskId field stays zero here; source and
// destination are passed to AudsTransferMsg separately.
u32 SendToTask(u32 src, u32 dst, u16 msgId, u64 p1, u64 p2)
{
    AudioMsg msg = {};
    msg.msgId = msgId;
    msg.sdwParam1 = p1;
    msg.sdwParam2 = p2;
    return AudsTransferMsg(src, dst, &msg, 0);
}

// Removes the padding a sender put in the high byte of the sub id; the
// data stays at the length the message system delivered.
void StripPadding(AudioMsg *msg)
{
    // The sub id carries two values: the high byte is the count of padding bytes, the low byte the
    // real sub id. With 0x3801 and a length of 256, pad is 56, the sub id becomes 1 and the length
    // 200.
    const u32 pad = msg->uwSubMsgID >> 8;
    msg->uwSubMsgID &= 0xFF;
    // A pad larger than the length gives 0 instead of wrapping round to a huge u64; MsgData then
    // refuses the message, as its callers ask for a nonzero length.
    msg->sdwParam2 = (msg->sdwParam2 >= pad) ? msg->sdwParam2 - pad : 0;
    // MsgData needs this to rebuild the delivered length. A handler must therefore call
    // StripPadding on its own message before MsgData, or the pad of an earlier message would be
    // added.
    g_lastPad = pad;
}

// The data of a message whose padding StripPadding removed, when it holds
// exactly length bytes.
void *MsgData(const AudioMsg *msg, u32 length)
{
    // The length must match exactly, so a sender built with a different struct size is refused,
    // not read short or long. The second test keeps the delivered length within 32 bits, because
    // it is cast to u32 for AudioMsgGetData below.
    if (msg->sdwParam2 != length || msg->sdwParam2 + g_lastPad > 0xFFFFFFFFull) {
        return nullptr;
    }
    // The lookup is made on a copy with the padding counted in again, since that is the length the
    // data was delivered with. The caller's message keeps its stripped length.
    AudioMsg delivered = *msg;
    delivered.sdwParam2 = msg->sdwParam2 + g_lastPad;
    return AudioMsgGetData(&delivered, static_cast<u32>(delivered.sdwParam2));
}

// Zeroes the record without freeing anything, so the handles in it must be released first or they
// are lost. outGain becomes 0 too; SetSiteInfo and DelReset set it to unity again afterwards.
void ClearSite(u32 site)
{
    memset(&g_audDecSites[site], 0, sizeof(AudDecSiteInfo));
    PublishSitesInUse();
}

// Turns a sample rate index into Hz. Callers check that the index is at most 7 before they use the
// result.
u32 RateHz(u32 index)
{
    return AudioGetSampleRateByIdx(index);
}

// ---- site creation ----

u32 CalcExpectPktSize(const AudDecSiteInfo *s)
{
    // Fixed sizes come first, then the codecs whose result is 0, and the rest are computed from
    // rate and packet time. The order of the tests matters, as several compare against ranges of
    // the protocol enumeration.
    const u32 p = s->DecProtocol;
    if (p <= AUD_E_PROTOCOL_G722_64K) {
        return 160;
    }
    if (p == AUD_E_PROTOCOL_G728) {
        return 40;
    }
    if (p == AUD_E_PROTOCOL_G729A) {
        return 20;
    }
    if (p == AUD_E_PROTOCOL_AAC_LD || p == AUD_E_PROTOCOL_QZA_LD ||
        (p >= AUD_E_PROTOCOL_G7221_C && p <= AUD_E_PROTOCOL_OPUS)) {
        return 0;
    }
    // The product is cut to an integer before the shift divides it by 8. A DecRate of 64 with a
    // packTimeLen of 20 gives 1280, then 160.
    return static_cast<u32>(static_cast<float>(s->DecRate) * s->packTimeLen) >> 3;
}

// Sets the samples per channel of one frame, from which CreateAcm and AudDecCalcPktNum work. Reads
// aacldWinType, DecSampleRate and packTimeLen from the record, so SetSiteInfo must have filled
// those in first.
void CalcFrameLen(AudDecSiteInfo *s)
{
    const u32 p = s->DecProtocol;
    if (p == AUD_E_PROTOCOL_QZA_LD) {
        s->ulSendFrameLen = 0;
    } else if (p == AUD_E_PROTOCOL_AAC_LD) {
        // AAC-LD frames have a fixed sample count set by the window type, whatever the sample
        // rate, so packTimeLen plays no part here.
        s->ulSendFrameLen = (s->aacldWinType == 1) ? 480 : 512;
    } else if (p <= AUD_E_PROTOCOL_G722_64K || p == AUD_E_PROTOCOL_G728 || p == AUD_E_PROTOCOL_G729A ||
               (p >= AUD_E_PROTOCOL_G7221_C && p <= AUD_E_PROTOCOL_PCM)) {
        if (s->DecSampleRate > 7) {
            DEC_ERR("[%s]invalid dec SampleRate,Rate=%u", __func__, s->DecSampleRate);
            return;
        }
        // Packet time is in milliseconds, hence the division by 1000. At 48000 Hz and 20 ms this
        // gives 48000 * 20 / 1000 = 960 samples.
        s->ulSendFrameLen = static_cast<u32>(static_cast<float>(RateHz(s->DecSampleRate)) * s->packTimeLen / 1000.0f);
    } else {
        // A length of 0 makes the packet time 0 in AudDecCalcPktNum, which then returns an error,
        // so no extra jitter depth can be worked out for such a site.
        s->ulSendFrameLen = 0;
        DEC_ERR("[%s]Unknow Protocol, Get Send Frame Len Failed! DecProtocol[%#x]", __func__, p);
    }
}

// Turns an add request into a site record. The caller has checked siteIndex and that the site is
// free, since the record is wiped at the start without releasing handles. Returns 0 with the site
// marked in use, or 1 with the record cleared again.
u32 SetSiteInfo(const AudDecParam *prm)
{
    const u32 site = prm->siteIndex;
    DEC_INFO("[%s]SiteIndex[%d] Protocol[%s] reportProtocol[%s] Trans[%d] enWinType[%#x] SampleRate[%s] ChnNum[%#x] "
             "DecRate[%s]",
             __func__, site, AudDecProtocolName(prm->protocol), AudDecProtocolName(prm->reportProtocol), prm->Trans,
             prm->aacldWinType, AudGetSampleRateName(prm->sampleRate), prm->chnNum, AudGetBitrateName(prm->bitRate));
    DEC_INFO("[%s]useFecDec[%d] FecDecRtpPt<%u> PTVal<%u> FecVer<%u> redPt:[%d]", __func__, prm->useFecDec,
             prm->FecDecRtpPt, prm->PTVal, prm->FecVer, prm->redPT);
    // Starting from zeroes matters: fields that the request does not set, such as the handles,
    // inLoop and fecMediaPt, must not carry over from an earlier use of this site.
    ClearSite(site);
    AudDecSiteInfo *s = &g_audDecSites[site];
    s->SiteIndex = site;
    s->DecChnNum = prm->chnNum;
    s->DecProtocol = prm->protocol;
    s->DecRate = prm->bitRate;
    s->DecSampleRate = prm->sampleRate;
    s->PTVal = prm->PTVal;
    s->FecDecRtpPt = prm->FecDecRtpPt;
    s->useFecDec = prm->useFecDec;
    s->Is1V1A = prm->Is1V1A;
    s->NeedMix = prm->NeedMix;
    s->redPT = prm->redPT;
    s->zovEVEEnable = prm->zovEVEEnable;
    s->packTimeLen = prm->packTimeLen;
    s->reportProtocol = prm->reportProtocol;
    s->Trans = prm->Trans;
    // A new site starts on hold. AddDecoderProc asks for the hold to be lifted through
    // NotifyDecHold once the whole site exists.
    __atomic_store_n(&s->holdDec, 1u, __ATOMIC_RELAXED);
    DEC_INFO("SiteIndex[%u] holdDec[%u] ", site, s->holdDec);
    s->outGain = AUD_DEC_GAIN_UNITY;
    s->FecVer = (__atomic_load_n(&g_useFecOldVersion, __ATOMIC_RELAXED) != 0) ? 1 : prm->FecVer;
    s->enablePLC = (g_bClosePlc != 0) ? 0 : prm->enablePLC;
    // Bytes per packet, with the rate divided by 8 before the multiplication: a bitRate of 64
    // gives 8, and times a packTimeLen of 20 gives 160.
    s->codeLen = static_cast<u32>(static_cast<float>(prm->bitRate >> 3) * prm->packTimeLen);
    s->adaptCountdown = 3;
    const u32 r = prm->sampleRate;
    // Chooses between the adaptive and the fixed jitter buffer. The listed rate indexes follow the
    // task-wide default and other rates get the fixed one. The two tests below override this:
    // two-channel AAC-LD is always fixed, and PCM is always adaptive, even when AudDecSetAjbSwitch
    // has turned the default off.
    s->enableAjb = (r == 0 || r == 1 || r == 3 || r == 5)
                       ? __atomic_load_n(&g_audDecTaskInfo[AUD_DEC_TW_AJB_DEFAULT], __ATOMIC_RELAXED)
                       : 0;
    if (prm->protocol == AUD_E_PROTOCOL_AAC_LD && prm->chnNum == 2) {
        s->enableAjb = 0;
    }
    if (prm->protocol == AUD_E_PROTOCOL_PCM) {
        s->enableAjb = 1;
    }
    // Protocol details.
    for (u32 m = 0; m < AUD_DEC_VOL_CHANNELS; m++) {
        s->volInfo[m].frames = 5;
        s->volMin[m] = 255;
    }
    // Each site keeps its own copy, so AudDecSetVASync and AudDecJittCtrl go on computing its
    // depth from the value it was created with.
    s->DefJittNum = g_defDecJitNum;
    DEC_INFO("[%s]set decoder diff params: aacld param PktMode:%d, LatmBandMode:%d, WinType:%d, SubFrameNum:%d",
             __func__, prm->aacldPktMode, prm->aacldLatmBandMode, prm->aacldWinType, prm->subFrameNum);
    const u32 p = prm->protocol;
    if (p == AUD_E_PROTOCOL_AAC_LD) {
        s->aacldWinType = prm->aacldWinType;
        s->aacldPktMode = prm->aacldPktMode;
        s->aacldLatmBandMode = prm->aacldLatmBandMode;
        s->subFrameNum = prm->subFrameNum;
    } else if (p >= AUD_E_PROTOCOL_G7221_C && p <= AUD_E_PROTOCOL_G7221_B32) {
        s->subFrameNum = 1;
        const u32 mode = AudEncGetG722cCodeMode();
        // A code mode of 2 from the encoder side means that the request decides; any other value
        // overrides the request.
        s->g7221cCodeMode = (mode == 2) ? prm->g7221cCodeMode : mode;
    } else if (p != AUD_E_PROTOCOL_OPUS) {
        s->subFrameNum = 1;
    }
    // The limit matches the checks in CalcFrameLen and AudDecCalcPktNum. It has to come before
    // CalcFrameLen, which would otherwise return without setting a length.
    if (prm->sampleRate > 7) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "Invalid Sample Rate <%#x>", prm->sampleRate);
        ClearSite(site);
        return 1;
    }
    // Both calculations read protocol, rate, packet time and window type back from the record, so
    // they stand after the protocol details.
    s->expectPktSize = CalcExpectPktSize(s);
    CalcFrameLen(s);
    DEC_INFO("[%s]Dec ulSendFrameLen[%u]", __func__, s->ulSendFrameLen);
    // Raised once the fields are filled in, but before the codec, FEC and jitter buffer exist. The
    // later steps of AddDecoderProc take it back with ClearSite when they fail.
    s->InUse = 1;
    PublishSitesInUse();
    return 0;
}

// First step after SetSiteInfo. On failure nothing else hangs on the site yet, so clearing the
// record is enough.
u32 CreateAcm(u32 site)
{
    AudDecSiteInfo *s = &g_audDecSites[site];
    ACM_S_DEC_PARA para;
    memset(&para, 0, sizeof(para));
    para.ulFrameLen = s->ulSendFrameLen;
    para.enAllocMemMode = ACM_ALLOC_MEM_BY_MANAGER;
    para.pfMalloc = AudMallocEx;
    para.pfFree = AudFreeEx;
    if (s->DecProtocol == AUD_E_PROTOCOL_AAC_LD && s->DecSampleRate == ACM_RATE_IDX_32K) {
        // Changed in the record, not just in the parameters, so the site's own flag agrees with
        // what the decoder is created with below.
        s->enablePLC = 0;
    }
    para.stDecInfo.enProtocol = s->DecProtocol;
    para.stDecInfo.enSampleRate = s->DecSampleRate;
    para.stDecInfo.enTrack = s->DecChnNum;
    para.stDecInfo.enBitrate = s->DecRate;
    para.stDecInfo.bEnablePlc = s->enablePLC;
    para.stDecInfo.fPackTimeLen = s->packTimeLen;
    para.stDecInfo.ulSubFrameNum = s->subFrameNum;
    para.stDecInfo.enWinType = s->aacldWinType;
    para.stDecInfo.enPktMode = s->aacldPktMode;
    para.stDecInfo.enLatmBandMode = s->aacldLatmBandMode;
    para.stDecInfo.enG7221CCodeMode = s->g7221cCodeMode;
    DEC_INFO("[%s]Dec site enablePLC[0x%x]", __func__, s->enablePLC);
    u32 err = 0;
    s->acmDecHandle = AcmDec_Create(&para, &err);
    if (s->acmDecHandle == nullptr) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR,
                      "Create ACM Dec Error, Add Dec Site Failed! ulSiteIndex[%d] DecProtocol[%s], ErrCode[%#x]", site,
                      AudDecProtocolName(s->DecProtocol), err);
        ClearSite(site);
        return 1;
    }
    // Replaces the FEC payload type copied from the request. CreateFec reads this field, so it has
    // to run after this function.
    s->FecDecRtpPt = AUD_DEC_FEC_RTP_PT;
    return 0;
}

// Clearing the handle makes a second call harmless, and so lets the error paths call this without
// knowing whether the decoder was made.
void DeleteAcmDecoder(AudDecSiteInfo *s)
{
    if (s->acmDecHandle != nullptr) {
        (void)AcmDec_Delete(static_cast<ACM_S_DEC_OBJ *>(s->acmDecHandle));
        s->acmDecHandle = nullptr;
    }
}

// Adapter with the signature of the FEC decoder's output callback; recovered and received packets
// go from here into AudDecProFecOut. The channel is the site index that CreateFec put into
// prm.channel.
u32 FecOutThunk(const u8 *packet, u32 size, u32 channel, u32 recovered)
{
    return AudDecProFecOut(packet, size, channel, recovered);
}

// The FEC decoder of a site whose stream carries XOR FEC; a site without
// FEC hands its packets straight on.
u32 CreateFec(u32 site, u32 mediaPt)
{
    AudDecSiteInfo *s = &g_audDecSites[site];
    // No FEC is a success, not an error: the handle stays null, and code that needs the decoder
    // must test for that.
    if (s->useFecDec == 0) {
        return 0;
    }
    AcmFecDecParam prm;
    memset(&prm, 0, sizeof(prm));
    prm.enable = 1;
    prm.maxPktLen = 1280;
    prm.channel = static_cast<u16>(site);
    prm.fecPt = s->FecDecRtpPt;
    prm.mediaPt = mediaPt;
    prm.pfnOutRtpPktData = FecOutThunk;
    s->acmFecDecHandle = AcmFec_DecCreate(&prm);
    if (s->acmFecDecHandle == nullptr) {
        DEC_ERR("[%s]XOR FEC decoder not created, site[%u]", __func__, site);
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "Create ACM Fec Error, Add Dec Site Failed! ulSiteIndex[%d] DecProtocol[%s]",
                      site, AudDecProtocolName(s->DecProtocol));
        DeleteAcmDecoder(s);
        ClearSite(site);
        return 1;
    }
    // Remembers the payload type the decoder was built for. AudDecProcLoopMsg compares it with
    // PTVal when a loop ends, to see whether the decoder has to be rebuilt.
    s->fecMediaPt = mediaPt;
    return 0;
}

void DeleteFecDecoder(AudDecSiteInfo *s)
{
    if (s->acmFecDecHandle != nullptr) {
        (void)AcmFec_DecDel(static_cast<AcmFecDecObj *>(s->acmFecDecHandle));
        s->acmFecDecHandle = nullptr;
    }
}

// Gives the site one of two buffers: the adaptive one in acmAjbHandle when enableAjb is set,
// otherwise the fixed one in jittBuffHandle. The output task is told which before either is made.
// On failure it releases the codec, FEC decoder and ZovEVE receiver that the earlier steps made,
// then clears the record.
u32 EnableJitterBuffer(u32 site)
{
    AudDecSiteInfo *s = &g_audDecSites[site];
    DEC_INFO("[%s]NotifyAjbEnable! bAjbEnalbe[%d]", __func__, s->enableAjb);
    (void)SendToTask(kTaskId, AUD_TASK_AUDAO, MSG_SET_AJB_ENABLE, s->enableAjb, 0);
    DEC_INFO("[%s]dec site[%d], enableAjb:%u", __func__, site, s->enableAjb);
    if (s->enableAjb != 0) {
        // The handle is tested as well as the return code, so a create call that reports success
        // without leaving a handle also counts as a failure.
        if (AUDDecAjbCreate(site) != 0 || s->acmAjbHandle == nullptr) {
            DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "Create JVQAjb Failed.");
            DeleteAcmDecoder(s);
            DeleteFecDecoder(s);
            AudDecZovEVEUnInit(site);
            ClearSite(site);
            return 1;
        }
        return 0;
    }
    u32 extra = 0;
    u32 depth = s->DefJittNum;
    // Both delays are kept per site by AudDecJittCtrl and AudDecSetVASync, which may have run
    // before the site existed. With delays of 40 and 20 ms and packets of 20 ms, extra is 3; added
    // to a DefJittNum of 1 this gives a depth of 4.
    const u32 ret = AudDecCalcPktNum(site,
                                     g_audDecTaskInfo[AUD_DEC_TW_JIT_DELAY + site] +
                                         g_audDecTaskInfo[AUD_DEC_TW_SYNC_DELAY + site],
                                     &extra);
    // A failed calculation does not stop the creation: the buffer is then made with DefJittNum
    // alone.
    if (ret != 0) {
        DEC_ERR("[%s]AudDecCalcJittNum() failed. lRet<%d>", __func__, ret);
    } else {
        depth += extra;
    }
    if (s->DecProtocol == AUD_E_PROTOCOL_PCM) {
        depth++;
    }
    AudioJitBufParams prm;
    memset(&prm, 0, sizeof(prm));
    prm.udwPayloadType = s->PTVal;
    prm.udwMaxCanSortPackets = AUD_DEC_JIT_MAX_SORT;
    prm.udwJitterNum = depth;
    u32 err = 0;
    s->jittBuffHandle = AudioJitBufCreat(&prm, &err);
    if (s->jittBuffHandle == nullptr) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "Create Jitter Buff Failed. ErrCode[%#x]", err);
        DeleteAcmDecoder(s);
        DeleteFecDecoder(s);
        AudDecZovEVEUnInit(site);
        ClearSite(site);
        return 1;
    }
    DEC_INFO("Create JVQAjb Success.");
    return 0;
}

// Makes the resampler from the site's rate to the work rate. When the two are equal no resampler
// is made and decSrcHandle stays null, which is a normal state of a working site.
u32 CreateAcmSrc(u32 site)
{
    AudDecSiteInfo *s = &g_audDecSites[site];
    const u32 work = g_audDecTaskInfo[AUD_DEC_TW_WORK_RATE];
    if (s->DecSampleRate == work) {
        return 0;
    }
    s->decSrcHandle = AcmSrc_Create(s->DecChnNum, s->DecSampleRate, work, 32, 2);
    if (s->decSrcHandle == nullptr) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "Create Dec Src Failed, Add Dec Site Failed! siteIndex[%d] decProtocol[0x%x]",
                      site, s->DecProtocol);
        // Last step that can fail, so it has the most to undo: codec, FEC decoder, either kind of
        // jitter buffer and the ZovEVE receiver. ClearSite comes last because the handles being
        // released are read from the record.
        DeleteAcmDecoder(s);
        DeleteFecDecoder(s);
        AudDecAjbRelease(site);
        if (s->jittBuffHandle != nullptr) {
            (void)AudioJitBufDelete(static_cast<AudioJitBuf *>(s->jittBuffHandle));
        }
        AudDecZovEVEUnInit(site);
        ClearSite(site);
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "Failed To Create DecSrc");
        return 1;
    }
    DEC_INFO("Create DecSrc Success");
    return 0;
}

// Empties the site's decoder output queue and the local output queue, so that a new or deleted
// site leaves no old frames to be played. It returns early for a site not in use, so DelReset must
// call it before ClearSite.
void ClearDecOutQue(u32 site)
{
    // Output queues are addressed as Q_DEC_OUT00_F + site, and only sites 0 and 1 are handled
    // here; a higher index would reach some other queue id.
    if (site > 1) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "not conf Site Index[%d], no need Clear Dec Out Que", site);
        return;
    }
    if (g_audDecSites[site].InUse == 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "Dec Site Isn't In Use, Clear Dec Out From Que Failed! ulSiteIndex[%d]", site);
        return;
    }
    u32 ret = AcmClearQueNodeEx(AudsQueHandlePtr(), Q_DEC_OUT00_F + site, __FILE__, __LINE__);
    if (ret != 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "Aud Dec Clear Dec Out Data Failed! rtn[0x%x]", ret);
    }
    ret = AcmClearQueNodeEx(AudsQueHandlePtr(), Q_LOCAL_OUT_F, __FILE__, __LINE__);
    if (ret != 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_INFO, "AudClearQueNode(QID_E_LOCAL_OUT_F) Failed! rtn[0x%x]", ret);
    }
}

// Sends a hold request with value 0 for the site, that is, a release. It goes to AUD_TASK_AUDMCTRL
// as a message and leaves holdDec alone here; AudDecProHoldStatus is the handler that writes the
// field. A failed send is logged and the site stays on hold.
void NotifyDecHold(u32 site)
{
    AudioMsg msg = {};
    msg.taskId = AUD_TASK_API;
    msg.msgId = MSG_DEC_HOLD;
    msg.sdwParam1 = site;
    msg.sdwParam2 = 0;
    const u32 ret = AudmTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDMCTRL, &msg, 0);
    if (ret != 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "AudmTransferMsg fail, ret[%d]", ret);
    }
}

// Runs the creation steps in a fixed order, each relying on the record the previous ones left. A
// step that fails has already released what came before it and cleared the site, so this function
// just logs and returns the code. Queue clearing and the hold release come last, when nothing can
// fail any more.
u32 AddDecoderProc(const AudDecParam *prm)
{
    const u32 site = prm->siteIndex;
    DEC_INFO("[%s]Begin Create Dec Site....", __func__);
    u32 ret = SetSiteInfo(prm);
    if (ret != 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "AudDecSetSiteInfo fail, ret[%d]", ret);
        return ret;
    }
    ret = CreateAcm(site);
    if (ret != 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "AudDecCreateAcm fail, ret[%d]", ret);
        return ret;
    }
    ret = CreateFec(site, g_audDecSites[site].PTVal);
    if (ret != 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "AudDecCreateFEC fail, ret[%d]", ret);
        return ret;
    }
    AudDecSiteInfo *s = &g_audDecSites[site];
    if (s->zovEVEEnable != 0) {
        // A receiver that cannot start only switches ZovEVE off.
        ret = AudDecZovEVEInit(site, &s->zovEveRecvParams);
        if (ret != 0) {
            DEC_DEBUG_LOG(AUD_DEC_LOG_INFO, "AudDecZovEVEInit Failed. lRet:[%d]", ret);
            s->zovEVEEnable = 0;
            // Called even though the start failed, so that whatever the receiver had set up by
            // then is dropped before the site goes on without it.
            AudDecZovEVEUnInit(site);
        }
    }
    ret = EnableJitterBuffer(site);
    if (ret != 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "create ajb failed, ret:0x%x", ret);
        return ret;
    }
    ret = CreateAcmSrc(site);
    if (ret != 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "AudDecCreateAcmSrc fail, ret[%d]", ret);
        return ret;
    }
    ClearDecOutQue(site);
    NotifyDecHold(site);
    DEC_INFO("[%s]Create Dec Site Success!!! ulSiteIndex[%d] DecProtocol[%s]", __func__, site,
             AudDecProtocolName(s->DecProtocol));
    DEC_DEBUG_LOG(AUD_DEC_LOG_INFO,
                  "DecAdd Site[%u] PRS[%s %s %s] CN[%u] M[%u] SF[%u] PM[%u] LBM[%u] BRM[%u] WT[%u] 7221[%u] MM[%u] "
                  "EF[%u] FPT[%u] PLC[%u] PT[%u] FL[%u] FV[%u]",
                  site, AudDecProtocolName(s->DecProtocol), AudGetBitrateName(s->DecRate),
                  AudGetSampleRateName(s->DecSampleRate), s->DecChnNum, s->NeedMix, s->subFrameNum, s->aacldPktMode,
                  s->aacldLatmBandMode, s->aacldBRMode, s->aacldWinType, s->g7221cCodeMode, s->bMicMute, s->useFecDec,
                  s->FecDecRtpPt, s->enablePLC, s->PTVal, s->ulSendFrameLen, s->FecVer);
    return 0;
}

// Checks the request before anything is changed: data of the exact size, an index within the table
// and a free site. A site in use is refused, not replaced, because SetSiteInfo would wipe its
// handles; a caller that wants other parameters must delete the site first.
u32 AudDecAddDecoder(AudioMsg *msg)
{
    StripPadding(msg);
    const AudDecParam *prm = static_cast<const AudDecParam *>(MsgData(msg, sizeof(AudDecParam)));
    if (prm == nullptr) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "Dec Info Is NULL, Add Decoder Failed!");
        return AUD_ENG_ERR_NULL_PTR;
    }
    DEC_INFO("[%s]SiteIndex[%d] Protocol[%s] enWinType[%#x] SampleRate[%s] ChnNum[%#x] DecRate[%s]", __func__,
             prm->siteIndex, AudDecProtocolName(prm->protocol), prm->aacldWinType,
             AudGetSampleRateName(prm->sampleRate), prm->chnNum, AudGetBitrateName(prm->bitRate));
    DEC_INFO("[%s]useFecDec[%d] FecDecRtpPt<%u> PTVal<%u> FecVer<%u> RedPT:[%d] is1V1A[%d]", __func__, prm->useFecDec,
             prm->FecDecRtpPt, prm->PTVal, prm->FecVer, prm->redPT, prm->Is1V1A);
    if (prm->siteIndex > AUD_DEC_MAX_SITE_INDEX) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "Bad Site Index, Add Decoder Failed! siteIndex[%d]", prm->siteIndex);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    if (g_audDecSites[prm->siteIndex].InUse != 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "Site Has In Conf, can't Add Dec Again! inUse[%d] siteIndex[%d]",
                      g_audDecSites[prm->siteIndex].InUse, prm->siteIndex);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    return AddDecoderProc(prm);
}

// ---- site deletion ----

void DelAcm(u32 site)
{
    // Releases the codec, both kinds of jitter buffer, the resampler and the FEC decoder, and
    // nulls the handles it owns. It leaves InUse and the ZovEVE receiver alone, so the caller must
    // follow it with AudDecZovEVEUnInit and ClearSite.
    AudDecSiteInfo *s = &g_audDecSites[site];
    if (s->acmDecHandle != nullptr) {
        const u32 ret = AcmDec_Delete(static_cast<ACM_S_DEC_OBJ *>(s->acmDecHandle));
        // A failed delete does not stop the rest: the handle is dropped either way, so that the
        // site can be used again.
        if (ret != 0) {
            DEC_ERR("[%s]ACM Del Dec Site Failed, Will Reset Site Info! lRet[0x%x]", __func__, ret);
        }
        s->acmDecHandle = nullptr;
    } else {
        DEC_ERR("[%s]Failed to Del Decsite : DecSite Handle is NULL!!!", __func__);
    }
    if (s->jittBuffHandle != nullptr) {
        (void)AudioJitBufDelete(static_cast<AudioJitBuf *>(s->jittBuffHandle));
        s->jittBuffHandle = nullptr;
    }
    AudDecAjbRelease(site);
    if (s->decSrcHandle != nullptr) {
        AcmSrc_Del(s->decSrcHandle);
        s->decSrcHandle = nullptr;
    } else {
        // Also reached for a normal site whose rate equals the work rate, as CreateAcmSrc makes no
        // resampler then. The same goes for the FEC message below and a site added without FEC.
        DEC_ERR("[%s]Failed to Del SRC : SRC Handle is NULL!!!", __func__);
    }
    if (s->acmFecDecHandle != nullptr) {
        (void)AcmFec_DecDel(static_cast<AcmFecDecObj *>(s->acmFecDecHandle));
        s->acmFecDecHandle = nullptr;
    } else {
        DEC_ERR("[%s]Failed to Del FEC : FEC Handle is NULL!!!", __func__);
    }
}

// Second half of a deletion, after DelAcm. The order is fixed: the queue can be cleared only while
// InUse is still set, and the gain must be written after ClearSite, which zeroes it.
void DelReset(u32 site)
{
    AudDecZovEVEUnInit(site);
    ClearDecOutQue(site);
    ClearSite(site);
    g_audDecSites[site].outGain = AUD_DEC_GAIN_UNITY;
    // A report that is zero apart from the site index replaces the figures last reported for this
    // site. Failures here and in the write position reset below are logged only, as the site is
    // already gone.
    AudDecReportInfo report;
    memset(&report, 0, sizeof(report));
    report.siteIndex = site;
    AudioMsg msg = {};
    msg.msgId = MSG_RESET_DEC_INFO;
    msg.uwSubMsgID = static_cast<u16>(site);
    msg.sdwParam1 = reinterpret_cast<u64>(&report);
    msg.sdwParam2 = sizeof(report);
    u32 ret = AudsSendDataMsgToAudSwh(&msg, kTaskId);
    if (ret != 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "Send reset ReportDecInfo Msg Failed! ret[0x%x]", ret);
    } else {
        DEC_DEBUG_LOG(AUD_DEC_LOG_INFO, "Send reset ReportDecInfo Msg ok");
    }
    ret = SendToTask(kTaskId, AUD_TASK_AUDAO, MSG_MSC_RESET_WRT_POS, site, 0);
    if (ret != 0) {
        DEC_ERR("[%s]AudsTransferMsg Failed!!! rtn[%d]", __func__, ret);
    }
}

// Frees the site, resets its reports and then passes the same message on to the output task, so
// that task hears of the deletion after the handles are released. Once the site has been found in
// use the result is 0, even if that last transfer fails.
u32 AudDecDelDecoder(AudioMsg *msg)
{
    const u64 site = msg->sdwParam1;
    DEC_INFO("[%s]Aud Pro Del Dec Msg, ulSiteIndex[%d]", __func__, static_cast<u32>(site));
    if (site > AUD_DEC_MAX_SITE_INDEX) {
        DEC_ERR("[%s]Bad Site Index, Del Dec Failed! ulSiteIndex[%d]", __func__, static_cast<u32>(site));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    if (g_audDecSites[site].InUse == 0) {
        DEC_ERR("[%s]Site isn't In Use, Del Dec Failed!", "AudDecDelAcm");
        return AUD_ENG_ERR_BAD_VALUE;
    }
    DelAcm(static_cast<u32>(site));
    DelReset(static_cast<u32>(site));
    const u32 ret = AudsTransferMsg(kTaskId, AUD_TASK_AUDAO, msg, 0);
    if (ret != 0) {
        DEC_ERR("[%s]AudsTransferMsg Failed!!! rtn[%d]", __func__, ret);
    }
    DEC_INFO("[%s]Del Dec Site Success! ulSiteIndex[%d]", __func__, static_cast<u32>(site));
    return 0;
}

// ---- control messages ----

AudDecSiteInfo *UsedSite(u64 site, const char *badFmt, const char *unusedFmt, const char *func)
{
    // Compared as 64 bits before any narrowing. A parameter of 0x100000001 is refused here,
    // whereas cast to u32 first it would pass as site 1. Both format strings must take a string
    // and then a 32-bit number, in that order.
    if (site > AUD_DEC_MAX_SITE_INDEX) {
        DEC_ERR(badFmt, func, static_cast<u32>(site));
        return nullptr;
    }
    if (g_audDecSites[site].InUse == 0) {
        DEC_ERR(unusedFmt, func, static_cast<u32>(site));
        return nullptr;
    }
    return &g_audDecSites[site];
}

u32 AudDecSetMulQuiet(AudioMsg *msg)
{
    DEC_INFO("[%s]Aud Dec Rcv Set Multi Mic Mute Msg, ulSiteIndex[%d] bMicMute[%d]", __func__,
             static_cast<u32>(msg->sdwParam1), static_cast<u32>(msg->sdwParam2));
    AudDecSiteInfo *s = UsedSite(msg->sdwParam1, "[%s]Bad Site Index, Set Multi Mic Mute Failed! ulSiteIndex[%d]",
                                 "[%s]Site Isn't In Use, Set Multi Mic Mute Failed! ulSiteIndex[%d]", __func__);
    if (s == nullptr) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    s->bMicMute = static_cast<u32>(msg->sdwParam2);
    DEC_INFO("[%s]Set Multi Mic Mute Success, ulSiteIndex[%d] bMicMute[%d]", __func__, s->SiteIndex, s->bMicMute);
    return 0;
}

u32 AudDecProFecSwitch(AudioMsg *msg)
{
    const u32 site = static_cast<u32>(msg->sdwParam1);
    DEC_INFO("[%s]FEC Switch Dec siteIndex<%u> fecEnable<%u>", __func__, site, static_cast<u32>(msg->sdwParam2));
    if (UsedSite(msg->sdwParam1, "[%s]Invalid SiteIndex[%u]", "[%s]Site is Unuse, Set Site Dec Failed! siteIndex[%u]",
                 __func__) == nullptr) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    DEC_INFO("[%s]FEC Switch Dec Success!!! siteIndex<%u> fecEnable<%u>", __func__, site,
             static_cast<u32>(msg->sdwParam2));
    return 0;
}

u32 AudDecProAddCodecCap(AudioMsg *msg)
{
    StripPadding(msg);
    const AudDecCodecCap *cap = static_cast<const AudDecCodecCap *>(MsgData(msg, sizeof(AudDecCodecCap)));
    if (cap == nullptr) {
        DEC_CHECK_PTR("addStDecCap");
        return AUD_ENG_ERR_NULL_PTR;
    }
    const u32 site = cap->param.siteIndex;
    if (site > AUD_DEC_MAX_SITE_INDEX || cap->capIndex > AUD_DEC_MAX_SITE_INDEX) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "Pro Add Codec Cap Failed, SiteIndex[%u] capIndex[%u]", site, cap->capIndex);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // Copied by value, because the table must keep the entry after the message is done with. An
    // earlier entry at the same place is overwritten, and the site need not be in use.
    g_decCodecCap[site][cap->capIndex] = *cap;
    DEC_DEBUG_LOG(AUD_DEC_LOG_INFO, "Cap ok, Site[%d] Index[%d] pt[%d] pro[%s] bit[%s]", site, cap->capIndex,
                  cap->param.PTVal, AudDecProtocolName(cap->param.protocol), AudGetBitrateName(cap->param.bitRate));
    return 0;
}

u32 AudDecProDelCodecCap(AudioMsg *msg)
{
    const u64 site = msg->sdwParam1;
    if (site == 0) {
        DEC_CHECK_PTR("pstMsg->sdwParam1");
        return AUD_ENG_ERR_NULL_PTR;
    }
    if (site > AUD_DEC_MAX_SITE_INDEX) {
        DEC_ERR("[%s]Invalid Site Index, Pro Del Codec Cap Failed. siteIndex[%d]", __func__, static_cast<u32>(site));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    memset(g_decCodecCap[site], 0, sizeof(g_decCodecCap[site]));
    return 0;
}

u32 AudDecProOutPutChannelGain(AudioMsg *msg)
{
    const u64 site = msg->sdwParam1;
    DEC_DEBUG_LOG(AUD_DEC_LOG_INFO, "Dec Output Channel Gain Set, ulSiteIndex [%d], outPutGainVal [%d]",
                  static_cast<u32>(site), static_cast<u32>(msg->sdwParam2));
    if (site > AUD_DEC_MAX_SITE_INDEX) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "Dec Output Channel Gain Set For Invalid SiteIndex[%u]", static_cast<u32>(site));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    if (g_audDecSites[site].InUse == 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "Dec Output Channel Gain Set For Unuse SiteIndex[%u], Set Site Dec Failed!",
                      static_cast<u32>(site));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // Lasts as long as the site does: SetSiteInfo and DelReset put the gain back to unity.
    g_audDecSites[site].outGain = static_cast<u32>(msg->sdwParam2);
    return 0;
}

u32 AudDecProHoldStatus(AudioMsg *msg)
{
    AudDecSiteInfo *s = UsedSite(msg->sdwParam1, "[%s]Invalid siteIndex[%u]",
                                 "[%s]Site is Unuse, Set Dec Site Hold Failed! siteIndex[%d]", __func__);
    if (s == nullptr) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // The debug pages read the hold from their own thread.
    __atomic_store_n(&s->holdDec, static_cast<u32>(msg->sdwParam2), __ATOMIC_RELAXED);
    DEC_DEBUG_LOG(AUD_DEC_LOG_INFO, "Hold Dec, Site[%u] Hold[%u]", s->SiteIndex, s->holdDec);
    DEC_INFO("[%s]Set Dec Site Hold Success!!! siteIndex<%u> hold<%u>", __func__, s->SiteIndex, s->holdDec);
    return 0;
}

// Connects a decode port to an output port. It shares AudsDecodeStreamConnectOutput with the
// disconnect handler; the last argument, 1 here and 0 there, is what tells the two apart.
u32 AudDecStreamConnectOutput(AudioMsg *msg)
{
    const u32 port = static_cast<u32>(msg->sdwParam1);
    const u32 out = static_cast<u32>(msg->sdwParam2);
    DEC_DEBUG_LOG(AUD_DEC_LOG_INFO, "decode[%#x] to out[0x%x] start", port, out);
    const u32 ret = AudsDecodeStreamConnectOutput(port, out, 1);
    if (ret != 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "set decodePort[%#x] connect outPort[0x%x] failed, ret[0x%x]", port, out, ret);
        return ret;
    }
    DEC_INFO("[%s]set decodePort[%#x] connect outPort[0x%x] success", __func__, port, out);
    return 0;
}

u32 AudDecStreamDisconnectOutput(AudioMsg *msg)
{
    const u32 port = static_cast<u32>(msg->sdwParam1);
    const u32 out = static_cast<u32>(msg->sdwParam2);
    DEC_INFO("[%s]set decodePort[%#x] disconnect outPort[0x%x] start", __func__, port, out);
    const u32 ret = AudsDecodeStreamConnectOutput(port, out, 0);
    if (ret != 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "set decodePort[%#x] disconnect outPort[0x%x] failed, ret[0x%x]", port, out,
                      ret);
        return ret;
    }
    DEC_DEBUG_LOG(AUD_DEC_LOG_INFO, "set decodePort[%#x] disconnect outPort[0x%x] success", port, out);
    return 0;
}

u32 AudDecProInStreamStart(AudioMsg *msg)
{
    const u32 port = static_cast<u32>(msg->sdwParam1);
    // Any nonzero parameter counts as a start, so AudsDecodeStreamSwitchOut gets exactly 0 or 1.
    const u32 start = (msg->sdwParam2 != 0) ? 1 : 0;
    const u32 ret = AudsDecodeStreamSwitchOut(port, start);
    if (ret != 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "set dec stream start[%u] failed, portId[0x%x} , ret:0x%x", start, port, ret);
        return ret;
    }
    DEC_DEBUG_LOG(AUD_DEC_LOG_INFO, "set dec stream start[%u] success, portId[0x%x]", start, port);
    return 0;
}

// The fixed jitter buffer's depth, and the depth it starts playing at.
u32 SetJitterDepth(const AudDecSiteInfo *s, u32 depth)
{
    AudioJitBufCtrlParams prm;
    memset(&prm, 0, sizeof(prm));
    prm.udwJitterNum = depth;
    prm.udwStartDepth = depth;
    return AudioJitBufControl(static_cast<AudioJitBuf *>(s->jittBuffHandle), 2, &prm);
}

// Sets the delay that keeps audio in step with video, at most 300 ms, and resizes the fixed jitter
// buffer to match. The total is this delay plus the one from AudDecJittCtrl, so neither message
// undoes the other.
u32 AudDecSetVASync(AudioMsg *msg)
{
    const u64 site = msg->sdwParam1;
    const u64 delay = msg->sdwParam2;
    DEC_DEBUG_LOG(AUD_DEC_LOG_INFO, "Set VA Sync Start, Site[%u] DelayMs[%u]", static_cast<u32>(site),
                  static_cast<u32>(delay));
    if (delay > 300) {
        DEC_ERR("[%s]ulDelayms<%u>", __func__, static_cast<u32>(delay));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    if (site > AUD_DEC_MAX_SITE_INDEX) {
        DEC_ERR("[%s]Invalid SiteIndex[%u]", __func__, static_cast<u32>(site));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // Stored before the site is checked. If the site is not in use the message returns an error,
    // but EnableJitterBuffer will count the delay when the site is added.
    g_audDecTaskInfo[AUD_DEC_TW_SYNC_DELAY + site] = static_cast<u32>(delay);
    AudDecSiteInfo *s = &g_audDecSites[site];
    if (s->InUse == 0) {
        DEC_ERR("[%s]Site is Unuse, Jitt Ctrl Failed! ulSiteIndex[%d]", __func__, static_cast<u32>(site));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // A site with the adaptive buffer has no fixed one, so it ends here with an error although its
    // delay has been recorded.
    if (s->jittBuffHandle == nullptr) {
        DEC_ERR("[%s]JittBuffHandle is NULL,Jitt Ctrl Failed! ulSiteIndex[%d]", __func__, static_cast<u32>(site));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    u32 extra = 0;
    u32 ret = AudDecCalcPktNum(static_cast<u32>(site),
                               g_audDecTaskInfo[AUD_DEC_TW_JIT_DELAY + site] + static_cast<u32>(delay), &extra);
    if (ret != 0) {
        DEC_ERR("[%s]AudDecCalcJittNum() failed, lRet<%d>", __func__, ret);
        return ret;
    }
    ret = SetJitterDepth(s, s->DefJittNum + extra);
    if (ret != 0) {
        DEC_ERR("[%s]AudioJitBufControl() Failed. lRet<%d>", __func__, ret);
    }
    return ret;
}

// Sets the wanted jitter delay, at most 1000 ms, for a site named by its port. The mirror of
// AudDecSetVASync: it stores its own delay and adds the sync delay already stored. With DefJittNum
// 1, a delay of 100, a sync delay of 0 and 20 ms packets, the depth becomes 6.
u32 AudDecJittCtrl(AudioMsg *msg)
{
    const u64 port = msg->sdwParam1;
    const u64 delay = msg->sdwParam2;
    // Port 0xAA000001 gives site 1. A smaller port would wrap round in this unsigned subtraction;
    // the test below refuses ports under 0xAA000001, so site 0 cannot be addressed by this
    // message.
    const u64 site = port - 0xAA000000ull;
    if (port < 0xAA000001ull || site > AUD_DEC_MAX_SITE_INDEX || delay > 1000) {
        DEC_ERR("[%s]set jit num param invalid: chnnel[0%x], decDelayms:%d", __func__, static_cast<u32>(port),
                static_cast<u32>(delay));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // Kept even when the site check below fails, for the same reason as in AudDecSetVASync: a site
    // added later starts with this delay.
    g_audDecTaskInfo[AUD_DEC_TW_JIT_DELAY + site] = static_cast<u32>(delay);
    AudDecSiteInfo *s = &g_audDecSites[site];
    if (s->InUse == 0 || s->jittBuffHandle == nullptr || s->enableAjb != 0) {
        DEC_ERR("[%s]Site [%u] invalid, used[%u], handle ? %u", __func__, static_cast<u32>(site), s->InUse,
                s->jittBuffHandle != nullptr ? 1u : 0u);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    u32 extra = 0;
    u32 ret = AudDecCalcPktNum(static_cast<u32>(site),
                               static_cast<u32>(delay) + g_audDecTaskInfo[AUD_DEC_TW_SYNC_DELAY + site], &extra);
    if (ret != 0) {
        DEC_ERR("[%s]AudDec Calc JittNum  failed, ret<%d>", __func__, ret);
        return ret;
    }
    ret = SetJitterDepth(s, s->DefJittNum + extra);
    if (ret != 0) {
        DEC_ERR("[%s]Audio JitBuf Control Failed. ret<%d>", __func__, ret);
        return ret;
    }
    DEC_DEBUG_LOG(AUD_DEC_LOG_INFO, "Set Jit End, Site[%u] DelayMs[%u]", static_cast<u32>(site),
                  static_cast<u32>(delay));
    return 0;
}

u32 AudDecSetPktLossRate(AudioMsg *msg)
{
    AudDecSiteInfo *s = UsedSite(msg->sdwParam1, "[%s]Invalid SiteIndex[%u]",
                                 "[%s]Site Unuse,Set Pkt Loss Rate Failed. ulSiteIndex[%d]", __func__);
    if (s == nullptr) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    s->testLossEnable = static_cast<u32>(msg->sdwParam2);
    // The rate travels in the sub id because both parameters are taken by site and enable flag.
    // StripPadding is not called here, so all 16 bits belong to the rate.
    s->testLossRate = msg->uwSubMsgID;
    return 0;
}

// Clamps the value to the range 1 to AUD_DEC_DEF_JIT_MAX instead of refusing it, so 0 becomes 1.
// It takes effect for sites added afterwards.
u32 AudDecSetDefJitNum(AudioMsg *msg)
{
    u64 v = msg->sdwParam1;
    if (v < 1) {
        v = 1;
    }
    if (v > AUD_DEC_DEF_JIT_MAX) {
        v = AUD_DEC_DEF_JIT_MAX;
    }
    DEC_INFO("[%s]Set Def Jit, Old:%u New:%u", __func__, g_defDecJitNum, static_cast<u32>(v));
    g_defDecJitNum = static_cast<u32>(v);
    return 0;
}

u32 AudDecFecCtrl(AudioMsg *msg)
{
    StripPadding(msg);
    // Three words: the site, the command (0 to get, 1 to set) and the value. The pointer is not
    // const because data[2] is handed to AcmFec_DecCtrl by address.
    u32 *data = static_cast<u32 *>(MsgData(msg, 3 * sizeof(u32)));
    if (data == nullptr) {
        DEC_ERR("[%s]pstMsg->sdwParam1 is NULL", __func__);
        return AUD_ENG_ERR_NULL_PTR;
    }
    AudDecSiteInfo *s = UsedSite(data[0], "[%s]Invalid SiteIndex[%u]", "[%s]Site is Unuse, Fec Ctrl Failed! ulSiteIndex[%d]",
                                 __func__);
    if (s == nullptr) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    if (s->acmFecDecHandle == nullptr) {
        DEC_ERR("[%s]JittBuffHandle is NULL,Fec Ctrl Failed! ulSiteIndex[%d]", __func__, s->SiteIndex);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AcmFecDecObj *fec = static_cast<AcmFecDecObj *>(s->acmFecDecHandle);
    u32 ret = 0;
    if (data[1] == 0) {
        ret = AcmFec_DecCtrl(fec, ACM_FEC_CMD_GET, &data[2]);
        if (ret != 0) {
            DEC_ERR("[%s]AcmFec_DecCtrl() Failed. lRet<%d>", __func__, ret);
        }
    } else if (data[1] == 1) {
        ret = AcmFec_DecCtrl(fec, ACM_FEC_CMD_SET, &data[2]);
        if (ret != 0) {
            DEC_ERR("[%s]AcmFec_DecCtrl() Failed. ret<%d>", __func__, ret);
        } else {
            // The record follows the decoder only after the set has succeeded. The value may be 0
            // while the decoder still exists, which is why AudDecReSetFECPtValue raises the flag
            // before it rebuilds.
            s->useFecDec = data[2];
        }
    } else {
        DEC_ERR("[%s]AcmFecCmd Into default !", __func__);
    }
    return ret;
}

// Rebuilds the site's FEC decoder for another media payload type, given in sdwParam2, by deleting
// the old one and creating a new one. A site that is unused or has no FEC decoder has nothing to
// reset, and that counts as success.
u32 AudDecReSetFECPtValue(AudioMsg *msg)
{
    const u64 site = msg->sdwParam1;
    if (site > AUD_DEC_MAX_SITE_INDEX) {
        DEC_ERR("[%s]Invalid SiteIndex[%u]", __func__, static_cast<u32>(site));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AudDecSiteInfo *s = &g_audDecSites[site];
    if (s->InUse == 0 || s->acmFecDecHandle == nullptr) {
        return 0;
    }
    (void)AcmFec_DecDel(static_cast<AcmFecDecObj *>(s->acmFecDecHandle));
    s->acmFecDecHandle = nullptr;
    // CreateFec returns at once without a decoder when this is 0, and AudDecFecCtrl may have set
    // it so.
    s->useFecDec = 1;
    return CreateFec(static_cast<u32>(site), static_cast<u32>(msg->sdwParam2));
}

// Switches a loop from an encode channel to a decode site on or off; the sub id is the switch and
// the parameters are the two ports. Both ports are turned into channel numbers and checked before
// the site is touched.
u32 AudDecProcLoopMsg(AudioMsg *msg)
{
    const u32 on = msg->uwSubMsgID;
    const u32 src = static_cast<u32>(msg->sdwParam1);
    const u32 dst = static_cast<u32>(msg->sdwParam2);
    const u32 enc = AudsCodecStreamCodecChannel(src, AUDS_CODEC_DIRECT_ENCODE);
    const u32 dec = AudsCodecStreamCodecChannel(dst, AUDS_CODEC_DIRECT_DECODE);
    if (enc > AUD_DEC_MAX_SITE_INDEX || dec > AUD_DEC_MAX_SITE_INDEX) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "invalid srcPort[0x%x] encodeChannel[%d] or dstPort[0x%x] decodeChannel[%d]",
                      src, enc, dst, dec);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AudDecSiteInfo *s = &g_audDecSites[dec];
    if (s->InUse == 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR,
                      "set[%u] dec stream loop failed, get decoder info failed, srcPort[0x%x] encodeChannel[%d] "
                      "dstPort[0x%x] decodeChannel[%d]",
                      on, src, enc, dst, dec);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    s->inLoop = (on != 0) ? 1 : 0;
    s->loopEncChannel = enc;
    // When the loop ends and the FEC decoder was built for another payload type than the site's
    // own, the decoder has to go back to PTVal. That is requested with MSG_RESET_DECFEC_PT, which
    // the dispatch table maps to AudDecReSetFECPtValue. This branch returns with the result of the
    // send, so the resets below are not reached.
    if (on == 0 && s->fecMediaPt != s->PTVal && s->acmFecDecHandle != nullptr) {
        AudioMsg reset = {};
        reset.taskId = AUD_TASK_AUDCTRL;
        reset.msgId = MSG_RESET_DECFEC_PT;
        reset.sdwParam1 = dec;
        reset.sdwParam2 = s->PTVal;
        const u32 ret = AudmTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, &reset, 0);
        if (ret != 0) {
            DEC_INFO("[%s]DecAdapatPT: Send Msg To reset fecPt value Failed! ulSiteIndex[%d] lRet[0x%x]", __func__,
                     dec, ret);
        }
        return ret;
    }
    // The site's ZovEVE receiver and adaptive jitter buffer start afresh;
    // the fixed jitter buffer keeps its packets.
    (void)AudDecZovEVEReset(dec);
    (void)AudDecAjbReInit(dec);
    DEC_DEBUG_LOG(AUD_DEC_LOG_INFO,
                  "reset zoveve/ajb, for set[%u] dec stream loop, srcPort[0x%x] encodeChannel[%d] dstPort[0x%x] "
                  "decodeChannel[%d]",
                  on, src, enc, dst, dec);
    DEC_DEBUG_LOG(AUD_DEC_LOG_INFO,
                  "set[%u] dec stream loop success, srcPort[0x%x] encodeChannel[%d] dstPort[0x%x] decodeChannel[%d]",
                  on, src, enc, dst, dec);
    return 0;
}

// Marks the decode channel of a port as carrying a watermark. Of the message only the first word,
// the port, is read here; the rest counts just towards the exact length that MsgData demands.
u32 AudDecProWaterMarkMsg(AudioMsg *msg)
{
    StripPadding(msg);
    const u32 *data = static_cast<const u32 *>(MsgData(msg, 524));
    if (data == nullptr) {
        DEC_CHECK_PTR("waterMarkInfo");
        return AUD_ENG_ERR_NULL_PTR;
    }
    const u32 dec = AudsCodecStreamCodecChannel(data[0], AUDS_CODEC_DIRECT_DECODE);
    if (dec > AUD_DEC_MAX_SITE_INDEX) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "decChannel[%d] for decodePort[0x%x] is invalid", dec, data[0]);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AudsCodecSiteUser *user = AudsCodecGetSiteUser(dec, AUDS_CODEC_DIRECT_DECODE);
    if (user == nullptr) {
        DEC_ERR("[%s]The site is not exist!", __func__);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    user->waterMark = 1;
    return 0;
}

// Searched first, from top to bottom. MSG_PLC_SWITCH is listed with a null handler so that it
// returns 0 quietly; without the row it would end in the unknown message error.
const DecCtrlRow g_decCtrlMsgProc[] = {
    {MSG_RTP_DATA, AudDecProAudioData},
    {MSG_SET_SAMPLERATE_AND_FRAMELEN, AudsDecSetSampleRateAndFrameLen},
    {MSG_QUIT, AudDecProQuitMsg},
    {MSG_ADD_DECODER, AudDecAddDecoder},
    {MSG_DEL_DECODER, AudDecDelDecoder},
    {MSG_CHAN_SPK_QUIET, AudDecSetMulQuiet},
    {MSG_PLC_SWITCH, nullptr},
    {MSG_FEC_SWITCH, AudDecProFecSwitch},
    {MSG_ADD_CODEC_CAP, AudDecProAddCodecCap},
    {MSG_DEL_CODEC_CAP, AudDecProDelCodecCap},
    {MSG_OUTPUT_CHANNEL_GAIN, AudDecProOutPutChannelGain},
    {MSG_DEC_HOLD, AudDecProHoldStatus},
    {MSG_DEC_SITE_STREAM_INFO, AudDecProSiteStreamInfoMsg},
    {MSG_DEV_STREAM_CONNECT, AudDecStreamConnectOutput},
    {MSG_DEV_STREAM_DISCONNECT, AudDecStreamDisconnectOutput},
    {MSG_STREAM_LOOP, AudDecProcLoopMsg},
    {MSG_IN_STREAM_START, AudDecProInStreamStart},
    {MSG_SET_WATER_MARK_INFO, AudDecProWaterMarkMsg},
    {MSG_RESET_DECFEC_PT, AudDecReSetFECPtValue},
};

// Searched after the first table. Handlers here are called without a null test, so each row needs
// a real function.
const DecCtrlRow g_decCtrlFixedList[] = {
    {MSG_SYNC_VIDEO_DELAY, AudDecSetVASync}, {MSG_JITT_CTRL, AudDecJittCtrl},
    {MSG_PLC_TEST, AudDecSetPktLossRate},    {MSG_DEF_JIT_NUM, AudDecSetDefJitNum},
    {MSG_FEC_DEC_CTRL, AudDecFecCtrl},
};

// Held by the task for each message and by the debug commands that read
// the sites (AudDecLockSites).
std::mutex g_sitesLock;

}  // namespace

// ---- shared helpers ----

u16 AudDecHdrSeq(const u8 *rtp)
{
    // The header bytes are copied as they stand, with no swap. RTP sends numbers high byte first,
    // so on a little-endian CPU the bytes 12 34 come back as 0x3412, and the caller must convert
    // before doing arithmetic. memcpy also allows a packet at any alignment. The timestamp and
    // SSRC readers work the same way.
    u16 v;
    memcpy(&v, rtp + 2, sizeof(v));
    return v;
}

u32 AudDecHdrTs(const u8 *rtp)
{
    u32 v;
    memcpy(&v, rtp + 4, sizeof(v));
    return v;
}

u32 AudDecHdrSsrc(const u8 *rtp)
{
    u32 v;
    memcpy(&v, rtp + 8, sizeof(v));
    return v;
}

// Writes the value as it lies in memory, so ts must already be in the packet's byte order, the
// form in which AudDecHdrTs returns it.
void AudDecSetHdrTs(u8 *rtp, u32 ts)
{
    memcpy(rtp + 4, &ts, sizeof(ts));
}

bool AudDecIsG722(u32 protocol)
{
    return protocol >= AUD_E_PROTOCOL_G722_48K && protocol <= AUD_E_PROTOCOL_G722_64K;
}

const char *AudDecProtocolName(u32 protocol)
{
    return AudGetProtocolName(protocol);
}

// Sending side of MSG_ADD_DECODER, matched by StripPadding and MsgData in AudDecAddDecoder. The
// parameters are sent in a zeroed 256-byte block, and the receiver is told how much of it is
// padding.
u32 AudDecSendAddDecoder(const AudDecParam *param)
{
    u8 padded[256];
    memset(padded, 0, sizeof(padded));
    memcpy(padded, param, sizeof(*param));
    AudioMsg msg = {};
    msg.taskId = AUD_TASK_AUDCTRL;
    msg.msgId = MSG_ADD_DECODER;
    // The padding count has one byte, so it must stay under 256, and AudDecParam must fit into the
    // block. A parameter size of 200 would give (256 - 200) << 8 = 0x3800, and the receiver would
    // get back to 200.
    msg.uwSubMsgID = static_cast<u16>((sizeof(padded) - sizeof(*param)) << 8);
    msg.sdwParam1 = reinterpret_cast<u64>(padded);
    msg.sdwParam2 = sizeof(padded);
    return AudmTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, &msg, 1);
}

u32 AudDecSendDelDecoder(u32 site)
{
    AudioMsg msg = {};
    msg.taskId = AUD_TASK_AUDCTRL;
    msg.msgId = MSG_DEL_DECODER;
    msg.sdwParam1 = site;
    return AudmTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, &msg, 0);
}

extern "C" {

// Returns the record for any valid index, in use or not; AudDecCheckSiteInfo tells the two apart.
// The pointer leads into the live table, so a thread other than the task should hold
// AudDecLockSites while it reads.
AudDecSiteInfo *AudDecGetSiteInfo(u32 site)
{
    if (site > AUD_DEC_MAX_SITE_INDEX) {
        DEC_ERR("[%s]Invalid SiteIndex[%u]", __func__, site);
        return nullptr;
    }
    return &g_audDecSites[site];
}

u32 AudDecCheckSiteInfo(const AudDecSiteInfo *siteInfo)
{
    return (siteInfo != nullptr && siteInfo->InUse != 0) ? 0 : 0xFFFFFFFFu;
}

// Fills out with protocol, sample rate index, bit rate, channel count and payload type. When Trans
// is set the protocol is the one to be reported, not the one being decoded. A bad site or a null
// out also returns 0 and writes nothing, so the result does not tell whether out was filled.
u32 AudGetDecCodecInfo(u32 site, u32 out[5])
{
    if (site > AUD_DEC_MAX_SITE_INDEX || out == nullptr) {
        return 0;
    }
    const AudDecSiteInfo *s = &g_audDecSites[site];
    out[0] = (s->Trans != 0) ? s->reportProtocol : s->DecProtocol;
    out[1] = s->DecSampleRate;
    out[2] = s->DecRate;
    out[3] = s->DecChnNum;
    out[4] = s->PTVal;
    return 0;
}

u32 AudDecGetWorkSampleRate(void)
{
    return g_audDecTaskInfo[AUD_DEC_TW_WORK_RATE];
}

// An index past the end reads as 0, which cannot be told from a word that holds 0.
u32 AudDecGetTaskWord(u32 index)
{
    return index < AUD_DEC_TASK_WORDS ? g_audDecTaskInfo[index] : 0;
}

u32 AudDecGetDefJitNum(void)
{
    return g_defDecJitNum;
}

const AudDecCodecCap *AudDecGetCodecCap(u32 site, u32 capIndex)
{
    if (site > AUD_DEC_MAX_SITE_INDEX || capIndex > AUD_DEC_MAX_SITE_INDEX) {
        return nullptr;
    }
    return &g_decCodecCap[site][capIndex];
}

u32 AudDecInitRedPT(u32 pt)
{
    for (AudDecSiteInfo &s : g_audDecSites) {
        s.redPT = pt;
    }
    return 0;
}

u32 AudDecInitGainVal(u32 gain)
{
    for (AudDecSiteInfo &s : g_audDecSites) {
        s.outGain = gain;
    }
    return 0;
}

// Both switches are words a debug command sets while the task runs.
void AudDecSetUseFecOldVerStatus(u32 on)
{
    __atomic_store_n(&g_useFecOldVersion, on, __ATOMIC_RELAXED);
}

void AudDecSetAjbSwitch(u32 on)
{
    // Changes the default that SetSiteInfo reads for new sites. A site that exists keeps the kind
    // of jitter buffer it was made with.
    __atomic_store_n(&g_audDecTaskInfo[AUD_DEC_TW_AJB_DEFAULT], on, __ATOMIC_RELAXED);
}

// Number of whole packets that cover a delay, rounded down. Works from the site's frame length and
// rate, so the record must be filled in. When it fails, out is not written.
u32 AudDecCalcPktNum(u32 site, u32 delayMs, u32 *out)
{
    if (site > AUD_DEC_MAX_SITE_INDEX || out == nullptr) {
        return AUD_ENG_ERR_NULL_PTR;
    }
    const AudDecSiteInfo *s = &g_audDecSites[site];
    if (s->DecSampleRate > 7) {
        DEC_ERR("[%s]invalid Dec SampleRate,Rate=%u", __func__, s->DecSampleRate);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // Packet time in whole milliseconds: 960 samples at 48000 Hz give 20, so a delay of 50 ms
    // yields 2 packets. For AAC-LD one packet holds subFrameNum frames: 480 samples are 10 ms, and
    // with two frames the packet time is 20.
    u32 pktTime = s->ulSendFrameLen * 1000 / RateHz(s->DecSampleRate);
    if (s->DecProtocol == AUD_E_PROTOCOL_AAC_LD) {
        pktTime *= s->subFrameNum;
    }
    // Guards the division below. It is reached when the frame length is 0, as for protocols
    // without a fixed length, or when an AAC-LD site has no sub-frames.
    if (pktTime == 0) {
        DEC_ERR("[%s]ulPktTimeLen<0>!!! frameLen<%u> * AUD_MS_PER_SEC<%u> / SampleRate<%u>", __func__,
                s->ulSendFrameLen, 1000u, RateHz(s->DecSampleRate));
        return AUD_ENG_ERR_NULL_PTR;
    }
    *out = delayMs / pktTime;
    return 0;
}

// Replaces the previous hook; null removes it. Sites already open do not trigger a call, the next
// publish does. While a message is handled the hook runs on the decode task with g_sitesLock held,
// so it must not call AudDecLockSites, which would block for ever on this non-recursive mutex.
void AudDecSetSitesOpenHook(AudDecSitesOpenHook hook)
{
    g_sitesOpenHook.store(hook, std::memory_order_release);
}

u32 AudDecSitesInUse(void)
{
    return g_sitesInUse.load(std::memory_order_acquire);
}

// Puts the task's tables into their starting state. Records are zeroed without freeing handles, so
// no site may be open. The default jitter depth, the old FEC version switch and the open hook are
// not touched and keep their values.
u32 AudDecInit(void)
{
    AudDecReleasePacketBlocks();
    memset(g_audDecSites, 0, sizeof(g_audDecSites));
    PublishSitesInUse();
    memset(g_audDecTaskInfo, 0, sizeof(g_audDecTaskInfo));
    memset(g_decCodecCap, 0, sizeof(g_decCodecCap));
    g_audDecTaskInfo[0] = 1;
    g_audDecTaskInfo[AUD_DEC_TW_AJB_DEFAULT] = 1;
    g_audDecTaskInfo[AUD_DEC_TW_READ_FJB] = 1;
    // Starting values of work rate, frame code and frame samples, in force until
    // AudsDecSetSampleRateAndFrameLen replaces the three together.
    g_audDecTaskInfo[AUD_DEC_TW_WORK_RATE] = ACM_RATE_IDX_48K;
    g_audDecTaskInfo[AUD_DEC_TW_FRAME_CODE] = 0;
    g_audDecTaskInfo[AUD_DEC_TW_FRAME_SAMPLES] = 384;
    (void)AcmDec_RegDebugFunc(AudsTracePrintf);
    (void)AcmSrc_RegMemFunc(AudMallocEx, AudFreeEx, AudsTracePrintf);
    (void)AcmFec_RegMemFunc(AudSysMalloc, AudSysFree, AudsTracePrintf);
    for (u32 level = 0; level < 3; level++) {
        (void)AcmDec_SetDebugCmd(level, 0);
        (void)AcmSrc_SetDebugCmd(level, 0);
        (void)AcmFec_SetDebugCmd(level, 0);
    }
    (void)AudDecInitRedPT(AUD_DEC_RED_PT);
    (void)AudDecInitGainVal(AUD_DEC_GAIN_UNITY);
    return 0;
}

// Body of the decode thread. It waits for the control task, initialises, reports itself ready and
// then stays in the message routine until AudDecProQuitMsg ends it. What follows that call is the
// clean-up on the way out.
void *AudDecTaskEntry(void *arg)
{
    (void)arg;
    const char *name = AudGetTaskName(kTaskId);
    AudWaitForCtrlTskInitOk(name);
    (void)AudDecInit();
    (void)OsPthreadSetName(name);
    DEC_INFO("[%s]AudDecTaskEntry Start OK!", __func__);
    (void)AudTaskSetSchedMask(kTaskId);
    // Set after AudDecInit, so that whoever sees the task as ready finds its tables already
    // initialised.
    AudsSetTaskInitOk(kTaskId, 1);
    AudsSetTaskLoopRun(kTaskId, 1);
    DEC_INFO("[%s]DEC SysNotifyTaskStartup OK!", __func__);
    if (OsMsgTaskRoutineByName(name) != 0) {
        DEC_ERR("[%s]OsMsgTaskRoutineByName Failed", __func__);
    }
    // The sites of a call still up when the engine ends; nobody reads their reports any more.
    for (u32 site = 0; site <= AUD_DEC_MAX_SITE_INDEX; site++) {
        if (g_audDecSites[site].InUse != 0) {
            // Same order as a normal deletion, but without DelReset and its messages. The record
            // is cleared last, because the release calls read their handles from it.
            DelAcm(site);
            AudDecZovEVEUnInit(site);
            ClearSite(site);
        }
    }
    return nullptr;
}

// Keeps the task from handling a message while another thread reads the sites. Must be paired with
// AudDecUnlockSites on the same thread and held briefly, as decoding waits meanwhile. Code running
// inside a message handler already has the lock and must not take it again.
void AudDecLockSites(void)
{
    g_sitesLock.lock();
}

void AudDecUnlockSites(void)
{
    g_sitesLock.unlock();
}

u32 AudDecMsgHandler(TagMsgBlock *osMsg)
{
    // Held until the function returns, so a site cannot be created, changed or deleted halfway
    // through a reader's look at it.
    const std::lock_guard<std::mutex> guard(g_sitesLock);
    if (osMsg == nullptr) {
        DEC_CHECK_PTR("osMsg");
        return AUD_ENG_ERR_NULL_PTR;
    }
    AudioMsg msg = {};
    const u32 ret = AudioParseOsMsgBlockSafely(osMsg, &msg);
    if (ret != 0) {
        // Nothing is dispatched when parsing refuses the message. The names are printed with a
        // length limit, so they need not end in a zero byte.
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "[%s]Permission deny! check uid[%u] failed for msgid[%u] sender[%.*s %.*s]",
                      __func__, osMsg->uid, osMsg->msgId, static_cast<int>(OS_MSG_NAME_LEN), osMsg->sendProcName,
                      static_cast<int>(OS_MSG_NAME_LEN), osMsg->sendTaskName);
        return ret;
    }
    g_stAONewestDecMsg = msg;
    // The sending task decides the path. AUDMCTRL and MSC may deliver RTP data and their other ids
    // are dropped silently, AUDCTRL goes through the tables, AUDAM and AUDSWH always mean audio
    // data, and AUDHALAO asks for decoded output. Handler results are discarded: once parsed, a
    // message returns 0.
    switch (msg.taskId) {
    case AUD_TASK_AUDMCTRL:
    case AUD_TASK_MSC:
        if (msg.msgId == MSG_RTP_DATA) {
            (void)AudDecProAudioData(&msg);
        }
        break;
    case AUD_TASK_AUDCTRL:
        (void)AudDecProCtrlMsg(&msg);
        break;
    case AUD_TASK_AUDAM:
    case AUD_TASK_AUDSWH:
        (void)AudDecProAudioData(&msg);
        break;
    case AUD_TASK_AUDHALAO:
        (void)AudDecGetOutData(&msg);
        break;
    default:
        DEC_ERR("[%s]error msg. udwTaskID[%u] uwMsgID[%u].", __func__, msg.taskId, static_cast<u32>(msg.msgId));
        break;
    }
    return 0;
}

// Finds the handler by message id and returns its result. The first match wins, so an id present
// in both tables would be served by g_decCtrlMsgProc. An id in neither is logged and returns
// AUD_ENG_ERR_BAD_VALUE.
u32 AudDecProCtrlMsg(AudioMsg *msg)
{
    if (msg == nullptr) {
        DEC_CHECK_PTR("pstMsg");
        return AUD_ENG_ERR_NULL_PTR;
    }
    for (const DecCtrlRow &row : g_decCtrlMsgProc) {
        if (row.msgId == msg->msgId) {
            return row.handler != nullptr ? row.handler(msg) : 0;
        }
    }
    for (const DecCtrlRow &row : g_decCtrlFixedList) {
        if (row.msgId == msg->msgId) {
            return row.handler(msg);
        }
    }
    DEC_ERR("[%s]error msg! TaskID(0x%x) MsgID(0x%x).", __func__, msg->taskId, static_cast<u32>(msg->msgId));
    return AUD_ENG_ERR_BAD_VALUE;
}

u32 AudsDecSetSampleRateAndFrameLen(AudioMsg *msg)
{
    if (msg == nullptr) {
        DEC_CHECK_PTR("pstMsg");
        return AUD_ENG_ERR_NULL_PTR;
    }
    // Rate index and frame code are checked together before anything is stored, so a refused
    // message leaves all three words as they were.
    if ((msg->sdwParam1 != 1 && msg->sdwParam1 != 5) || msg->sdwParam2 > 2) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    g_audDecTaskInfo[AUD_DEC_TW_WORK_RATE] = static_cast<u32>(msg->sdwParam1);
    g_audDecTaskInfo[AUD_DEC_TW_FRAME_CODE] = static_cast<u32>(msg->sdwParam2);
    // Derived from the two words above and stored with them, so the sample count always matches
    // the rate and frame code. Resamplers of open sites are not rebuilt here; CreateAcmSrc reads
    // the work rate when a site is added.
    g_audDecTaskInfo[AUD_DEC_TW_FRAME_SAMPLES] =
        AudsCalSampleNum(static_cast<u32>(msg->sdwParam1), static_cast<u32>(msg->sdwParam2));
    return 0;
}

// Acknowledges the quit, marks the loop as stopped, releases the packet blocks and asks the
// message loop to end. A lost acknowledgement is only logged, so the task still stops. Open sites
// are left alone; AudDecTaskEntry frees them once the loop has returned.
u32 AudDecProQuitMsg(AudioMsg *msg)
{
    if (msg == nullptr) {
        DEC_CHECK_PTR("pstMsg");
        return AUD_ENG_ERR_NULL_PTR;
    }
    DEC_INFO("[%s]DEC Task Rcv Quit Msg!", __func__);
    if (SendToTask(kTaskId, AUD_TASK_AUDCTRL, MSG_QUIT_ACK, kTaskId, 0) != 0) {
        DEC_ERR("[%s]DEC Snd Quit Ack To S_CTRL Failed.", __func__);
    }
    AudsSetTaskLoopRun(kTaskId, 0);
    AudDecReleasePacketBlocks();
    DEC_DEBUG_LOG(AUD_DEC_LOG_INFO, "DEC TASK QUIT");
    (void)AudQuitTaskMsgLoop(kTaskId);
    return 0;
}

// Adds or removes the stream description of a decode site. The low byte of the sub id says which,
// any nonzero value meaning add, while the high byte holds the padding count. The description must
// have the exact size of AudsCodecStreamInfo.
u32 AudDecProSiteStreamInfoMsg(AudioMsg *msg)
{
    if (msg == nullptr) {
        DEC_CHECK_PTR("pstMsg");
        return AUD_ENG_ERR_NULL_PTR;
    }
    const u32 add = (msg->uwSubMsgID & 0xFF) != 0 ? 1 : 0;
    DEC_INFO("[%s]update dec site stream info, add:%u", __func__, add);
    StripPadding(msg);
    const AudsCodecStreamInfo *info = static_cast<const AudsCodecStreamInfo *>(MsgData(msg, sizeof(AudsCodecStreamInfo)));
    if (info == nullptr) {
        DEC_CHECK_PTR("streamInfo");
        return AUD_ENG_ERR_NULL_PTR;
    }
    const u32 ret = AudsCodecStreamUpdateConfig(info, AUDS_CODEC_DIRECT_DECODE, add);
    if (ret != 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "update dec site stream info failed, add:%u", add);
    }
    return ret;
}

}  // extern "C"
