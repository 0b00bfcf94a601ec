// The APA adapter: per capture frame the channel mixing, the choice of the
// channels the 3A processes, the 3A instance, float planes and reference.
#include "aud_apa_chn.h"

#include <stdio.h>
#include <string.h>

#include <new>

#include "apa_lib.h"
#include "aud_apa.h"
#include "aud_apa_chn_internal.h"
#include "aud_dev_cfg.h"
#include "aud_fence.h"
#include "aud_log.h"
#include "aud_msg_id.h"
#include "aud_task_table.h"
#include "aud_xml_cfg.h"
#include "auds_ctrl.h"
#include "auds_queue.h"
#include "auds_sf.h"

namespace {

// The one status record, shared with the 48 kHz block through AudsGetApaStatus. The functions
// below fill its fields and then pass the whole record with a command, so a field has to be set
// before the command that carries it.
ApaStatusInfo g_apaStatus;
AudApaChnCfg *g_chnCfg;  // one per configured channel
u32 g_chnCfgNum;

constexpr u32 kErrNull = 0xef000u;
constexpr u32 kErrStep = 0xef001u;
// Both ends of these slot ranges are included: 10 to 18 here, 34 to 57 on the next line, and 0 to
// kBeamLast for the beams.
constexpr u32 kMicArrFirst = 10, kMicArrLast = 18;
constexpr u32 kArrMicFirst = 34, kArrMicLast = 57;
constexpr u32 kBeamLast = 5;
constexpr float kMicArrGain = 1.995262f;  // +6 dB
constexpr float kBeamWithArrGain = 0.3548f;  // -9 dB

bool SfIdle()
{
    return __atomic_load_n(&GetSfData()->state, __ATOMIC_ACQUIRE) == 0;
}

// Does nothing without an instance, so callers can fill the status record and call this at any
// time. The result of the command is dropped.
void ApaCtl(u32 command, void *record)
{
    if (g_apaChn.apaHandle != nullptr) {
        (void)ApaPreControl(g_apaChn.apaHandle, command, record);
    }
}

// Configured channels from the engine XML's "apa" items, made once.
void EnsureChnCfg()
{
    // The lock keeps two threads from both building the array. It is recursive, so a thread that
    // already holds it can come through here.
    std::lock_guard<std::recursive_mutex> lock(apa::FirMutex());
    if (g_chnCfg != nullptr) {
        return;
    }
    const AudApaCfgInfo *cfg = AudmGetApaCfgInfo();
    if (cfg == nullptr || cfg->items == nullptr || cfg->itemCount == 0) {
        return;
    }
    // curList and newList point into this array, so it must not be replaced while they are in use.
    // When the configuration or the memory is missing, the pointer stays null and the next call
    // tries again.
    g_chnCfg = new (std::nothrow) AudApaChnCfg[cfg->itemCount]();
    if (g_chnCfg == nullptr) {
        return;
    }
    for (u32 i = 0; i < cfg->itemCount; i++) {
        const AudApaItem &it = cfg->items[i];
        // The words are copied by position and read back through the AUD_APA_W_ indices, so this
        // order has to match them.
        const u32 w[AUD_APA_CFG_WORDS] = {it.echoId, it.workMode, it.micArrMinNum, it.micArrMaxNum, it.usbMicNum,
                                          it.trs3a,  it.fenceValid, it.sdlocn, it.mcse, it.aecMode, it.eqType,
                                          it.mcseEq, it.gainType};
        memcpy(g_chnCfg[i].word, w, sizeof(w));
    }
    g_chnCfgNum = cfg->itemCount;
}

// A rule applies when all of its conditions hold. The microphone array range includes both ends: a
// minimum of 1 and a maximum of 2 accept one or two arrays but not three.
bool MixCondition(const AudMixStrategyItem &rule, const AudApaInfo &info)
{
    return rule.usbMicNum == apa::Load(info.usbMicNum) &&
           (rule.trs3a == AUD_APA_ANY_TRS3A || rule.trs3a == apa::Load(info.LineIn3A)) &&
           apa::Load(info.MicArrNum) >= rule.micArrMinNum && apa::Load(info.MicArrNum) <= rule.micArrMaxNum &&
           rule.workMode == apa::Load(info.WorkMode);
}

bool UsbSpkActive(const AudApaInfo &info)
{
    return apa::Load(info.usbMicSpking) != 0 || apa::Load(info.bScoEnable) != 0;
}

// Once enabled by configuration, localisation runs while a USB or SCO speaker path is active,
// while USB microphones are present without an enabled USB speaker, or when nothing else needs the
// 3A.
u32 NeedSdlocn(const AudApaInfo &info)
{
    if (AudmGetSdlocnEnable() == 0) {
        return 0;
    }
    if (UsbSpkActive(info) || (apa::Load(info.usbMicNum) != 0 && apa::Load(info.usbSpkEnable) == 0)) {
        return 1;
    }
    return AudApaIsNeeded() == 0 ? 1 : 0;
}

u32 NeedMcse(const AudApaInfo &info)
{
    // One unmet condition is enough to turn MCSE off. USB microphones are tolerated only when the
    // USB speaker is enabled on a card that is not one of theirs, since UsbSpkActive has to be
    // false as well.
    const AudApaCfgInfo *cfg = AudmGetApaCfgInfo();
    // The capability record's MCSE slot is read through AudApaMcseCap.
    return cfg != nullptr && cfg->mcseSwitch != 0 && AudApaIsNeeded() != 0 && !UsbSpkActive(info) &&
                   apa::AudApaMcseCap() != 0 &&
                   (apa::Load(info.usbMicNum) == 0 || apa::Load(info.usbSpkEnable) != 0) &&
                   apa::Load(info.MicArrNum) == 0 && apa::Load(info.LineIn3A) == 0 &&
                   apa::Load(info.WorkMode) == 0 && apa::Load(info.aidnsEnable) != 0 &&
                   apa::Load(info.aidrbEnable) != 0 && apa::Load(info.MusicMode) == 0
               ? 1u
               : 0u;
}

bool MicArrCondition(const AudApaChnCfg &c, const AudApaInfo &info)
{
    // A link word in range tests that one link and ignores the array count and line input: 2 reads
    // MicArrLink[1]. A larger word matches nothing, and 0 goes on to the general conditions below.
    const u32 link = c.word[AUD_APA_W_MIC_ARR_LINK];
    if (link >= 1 && link <= AUD_APA_MIC_ARR_NUM) {
        return apa::Load(info.MicArrLink[link - 1]) != 0;
    }
    if (link != 0) {
        return false;
    }
    const u32 trs = c.word[AUD_APA_W_TRS3A];
    return (trs == AUD_APA_ANY_TRS3A || trs == apa::Load(info.LineIn3A)) &&
           apa::Load(info.MicArrNum) <= c.word[AUD_APA_W_MIC_ARR_MAX];
}

// Sets usbMicSpking when the USB speaker's card is also one of the microphone cards. NeedSdlocn,
// NeedMcse and AudApaChnIsActive read that flag, so this has to run before them in each pass.
void CheckUsbMicSpk(AudApaInfo &info)
{
    u8 spking = 0;
    if (apa::Load(info.usbMicNum) != 0 && apa::Load(info.usbSpkEnable) != 0) {
        for (u32 k = 0; k < AUD_APA_USB_MIC_NUM; k++) {
            if (apa::Load(info.usbMicCardId[k]) == apa::Load(info.usbSpkCardId)) {
                spking = 1;
                break;
            }
        }
    }
    apa::Store(info.usbMicSpking, spking);
}

void FenceCapSwitch()
{
    AudApaChnManage &chn = g_apaChn;
    // Only the low byte counts, so a change in the higher bits does not lead to a report.
    const u32 cur = AudsGetFenceCapOfLimit() & 0xffu;
    const u32 old = apa::Load(chn.fenceCapLimit);
    if (cur == old) {
        return;
    }
    AudioOperLog(AUD_LOG_INFO, __FILE__, __LINE__, "FENCE CAP SWITCH old: %u, cur: %u", old, cur);
    // The new value is stored so that it is reported once, and the fence's report count starts
    // again from 0.
    apa::Store(chn.fenceCapLimit, cur);
    apa::AudApaReportFenceCap(cur);
    apa::Store(g_stFenceInfo.reportCount, 0u);
}

// Reads curList, whose first count entries must be set. The equaliser type depends on mcseOn, so
// the map has to be rebuilt when that flag changes even if the channels stay the same.
void UpdateEqMap(u32 count)
{
    AudApaChnManage &chn = g_apaChn;
    for (u32 i = 0; i < count && i < AUD_APA_INST_MAX; i++) {
        const AudApaChnCfg &c = *chn.curList[i];
        g_apaStatus.micWord[i] = c.word[AUD_APA_W_PARAM];
        AudEqGainMap map = {};
        AudmEqGetGainMap(apa::Load(chn.mcseOn) != 0 ? c.word[AUD_APA_W_MCSE_EQ] : c.word[AUD_APA_W_EQ], &map);
        g_apaStatus.eqMap[i] = {map.gain24k, map.count, map.frequencies, map.gains};
    }
}

void UpdateChnIndex(u32 count)
{
    for (u32 i = 0; i < count && i < AUD_APA_INST_MAX; i++) {
        const u32 src = g_apaChn.curList[i]->word[AUD_APA_W_SOURCE];
        // Beam sources 0 to 5 and slots 34 to 57 get index 0 and the others their own position:
        // source 10 at position 1 gives 1, while source 34 there gives 0.
        g_apaStatus.chnIndex[i] = src > kBeamLast && (src < kArrMicFirst || src > kArrMicLast) ? i : 0;
    }
}

// Only fills the status record; both callers run AudApaUpdateParam afterwards. MCSE is tested
// first, but AudApaCheckMicStatus does not switch it on together with the fence.
void SetPostCallback()
{
    ApaStatusInfo &st = g_apaStatus;
    st.cbReserve = 0;
    st.vadPost = AudApaVadPostProcess;
    st.aecPost = AudApaAecPostProcess;
    if (apa::Load(g_apaChn.mcseOn) != 0) {
        st.postProc = McseCallBack;
    } else if (apa::Load(g_apaChn.fenceOn) != 0) {
        st.postProc = FenceProcess;
    } else {
        st.postProc = nullptr;
    }
    st.procCallback = st.postProc != nullptr ? 1 : 0;
}

// The caller owns the node it gets and has to either post it or give it back with ReturnNode on
// each path.
AcmStQueHeader *TakeNode(u32 queId, u32 *err)
{
    return AcmQueGetEx(AudsQueHandlePtr(), queId, err, __FILE__, __LINE__);
}

// One slot's 384 low 16-bit samples straight to the auto-mixer.
void SlotToAm(u32 slot, const char *fn)
{
    // Works only while the capture frame is set, so it has to be called before AudApaProAIData
    // clears it.
    const i32 *src = apa::ChnData(slot);
    if (src == nullptr) {
        return;
    }
    u32 err = 0;
    AcmStQueHeader *node = TakeNode(Q_RAW_DATA_8MS_E, &err);
    if (node == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__,
                            "[%s]Get Que Node From QID_E_RAW_DATA_8MS_E Failed! queErr[0x%x]", fn, err);
        return;
    }
    i16 *dst = reinterpret_cast<i16 *>(apa::NodeData(node));
    for (u32 i = 0; i < APA_FRAME_SAMPLES; i++) {
        // The upper half is cut off without saturation: 70000 becomes 4464. KeepPassThrough clamps
        // instead.
        dst[i] = static_cast<i16>(static_cast<u32>(src[i]) & 0xffffu);
    }
    node->channelNum = 1;
    node->samplesPerChannel = APA_FRAME_SAMPLES;
    if (AcmQuePostEx(AudsQueHandlePtr(), node, Q_APA_OUT_F) != 0) {
        apa::ReturnNode(node);
        return;
    }
    AudApaDriveAM();
}

void ScoDataToAm()
{
    if (AudApaIsWorking() != 0) {
        SlotToAm(AUD_APA_SLOT_SCO, "AudApaScoDataToAM");
    }
}

void UsbspkDataToAm()
{
    const AudApaInfo &info = *AudsGetApaInfo();
    const u32 card = apa::Load(info.usbSpkCardId);
    if (AudApaIsWorking() == 0 || apa::Load(info.usbMicSpking) == 0 || card == 0) {
        return;
    }
    // Stops at the first microphone on the speaker's card, so one frame is sent even when several
    // positions carry the same card. Card 0 counts as no card.
    for (u32 k = 0; k < AUD_APA_USB_MIC_NUM; k++) {
        if (apa::Load(info.usbMicCardId[k]) == card) {
            SlotToAm(AUD_APA_SLOT_USB_MIC1 + k, "AudApaUsbspkDataToAM");
            return;
        }
    }
}

// While the state is not idle and a running channel is not a localisation channel, the channel set
// stays frozen, so the instance is not rebuilt in the middle of that use. A changed configuration
// is then picked up later.
bool NeedCheckMic()
{
    const AudApaChnManage &chn = g_apaChn;
    if (SfIdle() || chn.chnNum == 0) {
        return true;
    }
    for (u32 i = 0; i < chn.chnNum; i++) {
        if (chn.curList[i]->word[AUD_APA_W_SDLOCN] == 0) {
            return false;
        }
    }
    return true;
}

void RefProcess()
{
    AudApaInfo &info = *AudsGetApaInfo();
    u32 err = 0;
    AudApaChnManage &chn = g_apaChn;
    AcmStQueHeader *node = TakeNode(Q_REF_DATA_3A_F, &err);
    if (node != nullptr) {
        // The first word of the node is its frame number; the next one is expected to be one
        // higher. A node too small to hold it counts as frame 0.
        u32 frameCount = 0;
        if (apa::NodeBytes(node) >= sizeof(frameCount)) {
            memcpy(&frameCount, apa::NodeData(node), sizeof(frameCount));
        }
        apa::AudAPARefFill(node);
        apa::Bump(info.GetRefDataSuccess);
        apa::Bump(chn.refNodeTotal);
        apa::Store(chn.refNextSn, frameCount + 1);
        apa::Store(chn.bGetRef, static_cast<u8>(1));
        apa::ReturnNode(node);
        return;
    }
    apa::Bump(info.GetRefDataFailed);
    apa::Bump(chn.refGetFailed);
    apa::Store(chn.bGetRef, static_cast<u8>(0));
    apa::Bump(info.emptyRefTimes);
    for (u32 r = 0; r < AUD_APA_PLANES && r < g_apaChn.refNum; r++) {
        // Without a reference the second half of each reference plane is silenced; otherwise the
        // 3A would cancel against the previous frame's sound.
        memset(&g_apaChn.planes[r][APA_FRAME_SAMPLES], 0, APA_FRAME_SAMPLES * sizeof(float));
    }
    SetSfRefLoss();
}

// Without a 3A instance (or when the 3A fails) the first microphone's slot
// goes to the auto-mixer unchanged, so that the call is not left silent.
i16 g_passThrough[APA_FRAME_SAMPLES];

// Takes its copy while the capture frame is still held, because PassThrough runs after the node
// has gone back to its queue. Values are clamped: 40000 becomes 32767.
void KeepPassThrough()
{
    const i32 *mic = apa::ChnData(AUD_APA_CAP_SLOT_MIC1);
    for (u32 i = 0; mic != nullptr && i < APA_FRAME_SAMPLES; i++) {
        g_passThrough[i] = static_cast<i16>(mic[i] > 32767 ? 32767 : (mic[i] < -32768 ? -32768 : mic[i]));
    }
}

void PassThrough()
{
    AudApaChnManage &chn = g_apaChn;
    // This can happen on each frame, so it is logged once and not again.
    if (chn.passLogged == 0) {
        chn.passLogged = 1;
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "[%s]no 3A channel, capture frames pass through", __func__);
    }
    // A sample count of 0 or above one frame is replaced by a full frame, which keeps the copy
    // within g_passThrough.
    u32 n = apa::Load(AudsGetApaInfo()->ulSampleNum);
    if (n == 0 || n > APA_FRAME_SAMPLES) {
        n = APA_FRAME_SAMPLES;
    }
    u32 err = 0;
    AcmStQueHeader *node = TakeNode(Q_RAW_DATA_8MS_E, &err);
    if (node == nullptr) {
        return;
    }
    memcpy(apa::NodeData(node), g_passThrough, n * sizeof(i16));
    node->channelNum = 1;
    node->samplesPerChannel = n;
    if (AcmQuePostEx(AudsQueHandlePtr(), node, Q_APA_OUT_F) != 0) {
        apa::ReturnNode(node);
        return;
    }
    AudApaDriveAM();
}

// True when the 3A processed the frame.
bool AllChnApaProcess()
{
    AudApaChnManage &chn = g_apaChn;
    if (chn.chnNum == 0 || chn.apaHandle == nullptr) {
        return false;
    }
    // Nobody wants the sound, which is not a failure: true keeps the caller from sending the
    // microphone through instead.
    if (AudApaIsWorking() == 0) {
        return true;
    }
    apa::Bump(AudsGetApaInfo()->apaProcessCnt);
    if (AudApaProcess48K(&chn) != 0) {
        AudApaInfo &info = *AudsGetApaInfo();
        // Every frame may fail: the first and then every 1000th is traced.
        if (apa::Load(info.apaProcessFailCnt) % 1000 == 0) {
            AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]AudApaProcess48K Failed !!",
                                "AudApaAllChnApaProcess");
        }
        // Raised after the test above, so the failures traced are those that find the counter at
        // 0, 1000, 2000 and so on.
        apa::Bump(info.apaProcessFailCnt);
        return false;
    }
    return true;
}

}  // namespace

// Gains that match the level read as decibels, with 6 and 12 rounded to 2 and 4.
// AudioApaGetBeamGain needs an exact level, so 7 is reported as unmapped and gives 1.0.
const AudApaGainLevel g_gainCoeffLevelMap[AUD_APA_BEAM_GAIN_LEVELS] = {
    {0, 1.0f}, {6, 2.0f}, {9, 2.81838f}, {12, 4.0f}};

namespace apa {

// The slots lie one after another, one frame each, so slot 2 starts at sample 768. The pointer is
// good only while the capture node is held; outside that time the result is null.
const i32 *ChnData(u32 id)
{
    const i32 *frame = g_apaChn.frame;
    if (frame == nullptr || id >= AUD_APA_CAP_SLOTS) {
        return nullptr;
    }
    return frame + static_cast<size_t>(id) * APA_FRAME_SAMPLES;
}

u8 *NodeData(AcmStQueHeader *node)
{
    return reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE;
}

u32 NodeBytes(const AcmStQueHeader *node)
{
    // The stride includes the header. The comparison keeps a stride smaller than the header from
    // wrapping round to a huge size.
    return node->stride > ACM_QUE_HEADER_SIZE ? node->stride - ACM_QUE_HEADER_SIZE : 0;
}

// Takes no lock itself: the caller must hold FirMutex. Unlike AudApaGetChnCfg it does not build
// the array, so it may give null with a count of 0.
AudApaChnCfg *ChnCfgLocked(u32 *countOut)
{
    *countOut = g_chnCfg != nullptr ? g_chnCfgNum : 0;
    return g_chnCfg;
}

void ReturnNode(AcmStQueHeader *node)
{
    (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
}

// Reads a small header and then planar 16-bit channels, and puts the first frame of each into the
// second half of the matching plane, behind the microphone samples.
void AudAPARefFill(AcmStQueHeader *node)
{
    AudApaInfo &info = *AudsGetApaInfo();
    AudApaChnManage &chn = g_apaChn;
    const u32 refs = chn.refNum == 0 ? 1 : chn.refNum;
    constexpr u32 kHeadBytes = AUD_APA_REF_HEAD_WORDS * sizeof(u32);
    const u32 bytes = NodeBytes(node);
    u32 head[AUD_APA_REF_HEAD_WORDS] = {};
    if (bytes >= kHeadBytes) {
        memcpy(head, NodeData(node), kHeadBytes);
    }
    const u32 have = head[AUD_APA_REF_W_CHANNELS];
    const u32 samples = head[AUD_APA_REF_W_SAMPLES];
    // Worked out in 64 bits because both factors come from the node and their product could wrap
    // in 32. Two channels of 384 samples need 1536 bytes after the header.
    const u64 need = kHeadBytes + static_cast<u64>(have) * samples * sizeof(i16);
    if (bytes < kHeadBytes || have < refs || samples < APA_FRAME_SAMPLES || need > bytes || refs > AUD_APA_PLANES) {
        Bump(info.FillRefDataFailed);
        return;
    }
    const i16 *data = reinterpret_cast<const i16 *>(NodeData(node) + kHeadBytes);
    for (u32 r = 0; r < refs; r++) {
        float *dst = &chn.planes[r][APA_FRAME_SAMPLES];
        // The step is the node's own sample count, not the frame length, so channel 1 is found
        // correctly when the node holds more than one frame per channel.
        const i16 *src = data + static_cast<size_t>(r) * samples;
        for (u32 i = 0; i < APA_FRAME_SAMPLES; i++) {
            dst[i] = src[i];
        }
    }
    Bump(info.FillRefDataSuccess);
}

}  // namespace apa

extern "C" {

ApaStatusInfo *AudsGetApaStatus(void)
{
    return &g_apaStatus;
}

AudApaChnCfg *AudApaGetChnCfg(u32 *countOut)
{
    EnsureChnCfg();
    if (countOut != nullptr) {
        *countOut = g_chnCfg != nullptr ? g_chnCfgNum : 0;
    }
    return g_chnCfg;
}

void AudApaInitChn(AudApaChnManage *manage)
{
    if (manage == nullptr) {
        return;
    }
    apa::Store(manage->bChnActive, static_cast<u8>(0));
    apa::Store(manage->EnableMaec, static_cast<u8>(1));
    apa::Store(manage->agcAvgGain, 32767u);
}

// Can be called again: blocks that already exist are kept. Only a missing reference node list is
// reported as a failure; AudApaCheckMicStatus tests the channel lists for null itself.
u32 AudApaCreateChn(void)
{
    AudApaChnManage &chn = g_apaChn;
    apa::Store(chn.fenceOn, 0u);
    apa::Store(chn.sdlocnOn, 0u);
    apa::Store(chn.mcseOn, 0u);
    apa::Store(chn.changed, 0u);
    if (chn.refNodeList == nullptr) {
        chn.refNodeList = new (std::nothrow) AudApaRefNodeList();
        if (chn.refNodeList == nullptr) {
            AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "[%s]Malloc Mem Failed! MAEC Init Ref Node Failed!", __func__);
            AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "[%s]Init Ref Manage Failed! lRet[0x%x]", __func__, kErrStep);
            return kErrStep;
        }
    }
    AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]APA Init Ref Manage Success!", __func__);
    for (u32 i = 0; i < AUD_APA_HISTORY_NUM; i++) {
        if (chn.history[i] == nullptr) {
            chn.history[i] = new (std::nothrow) u8[AUD_APA_HISTORY_BYTES]();
        }
    }
    EnsureChnCfg();
    if (chn.curList == nullptr) {
        chn.curList = new (std::nothrow) AudApaChnCfg *[AUD_APA_PLANES]();
        chn.newList = new (std::nothrow) AudApaChnCfg *[AUD_APA_PLANES]();
    }
    AudApaInitChn(&chn);
    chn.fenceGrade = 1;
    // The library's thread may have run the MCSE set-up since ApaComInit and
    // set the configured gain: 1.0 only where nothing has.
    float unset = 0.0f;
    float one = 1.0f;
    (void)__atomic_compare_exchange(&chn.mcseGain, &unset, &one, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
    chn.echoSampleNum = APA_FRAME_SAMPLES;
    chn.refNum = 1;
    chn.work = 1;
    AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]Init 3a Chn Info Success!", __func__);
    return 0;
}

// Takes down the instance before the lists, and the lists before the configuration rows they point
// to.
void AudApaFreeChn(void)
{
    AudApaChnManage &chn = g_apaChn;
    delete chn.refNodeList;
    chn.refNodeList = nullptr;
    delete[] chn.echoItem;
    delete[] chn.echoItemEx;
    chn.echoItem = nullptr;
    chn.echoItemEx = nullptr;
    for (u32 i = 0; i < AUD_APA_HISTORY_NUM; i++) {
        delete[] chn.history[i];
        chn.history[i] = nullptr;
    }
    if (chn.apaHandle != nullptr) {
        void *handle = chn.apaHandle;
        // The shared handle is cleared before the instance is deleted, so whoever loads it from
        // now on finds null and not a deleted instance.
        apa::Store(chn.apaHandle, static_cast<void *>(nullptr));
        (void)ApaPreDel(handle);
    }
    delete[] chn.curList;
    delete[] chn.newList;
    chn.curList = nullptr;
    chn.newList = nullptr;
    // With the counts and last values at 0, the next AudApaCheckMicStatus that finds an active
    // channel sees a change and builds a new instance.
    apa::Store(chn.chnNum, 0u);
    apa::Store(chn.lastCount, 0u);
    apa::Store(chn.lastWork, 0u);
    apa::Store(chn.lastMcse, 0u);
    apa::Store(chn.lastFence, 0u);
    apa::Store(chn.fenceCapLimit, 0u);
    chn.frame = nullptr;
    apa::AudApaResetHowl();
    AudApaFirReset();
    // The array goes under the same lock that EnsureChnCfg takes; a later call there builds it
    // afresh.
    std::lock_guard<std::recursive_mutex> lock(apa::FirMutex());
    delete[] g_chnCfg;
    g_chnCfg = nullptr;
    g_chnCfgNum = 0;
}

float AudioApaGetBeamGain(void)
{
    AudBeamFormCfg bf = {};
    if (AudmGetBeamFormCfg(&bf) != 0) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]GetBeamFormCfg Failed", __func__);
        return 1.0f;
    }
    for (const AudApaGainLevel &row : g_gainCoeffLevelMap) {
        if (row.level == bf.beamGain) {
            return row.gain;
        }
    }
    AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]beamGain Cfg level not mapped.", __func__);
    return 1.0f;
}

// Keeps a borrowed pointer into the queue node and copies nothing. Null is logged and still
// stored, which makes ChnData give null.
void AudApaGetAIData(const i32 *frame)
{
    if (frame == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Apa get AIData echoData is NULL", __func__);
    }
    g_apaChn.frame = frame;
}

// One user of the sound is enough: an inserted OPS, a recording, a loop, encoding, the automatic
// microphone or a state that is not idle. AudApaIsWorking also counts enabled localisation, so it
// can be 1 while this is 0.
u32 AudApaIsNeeded(void)
{
    const AudApaInfo &info = *AudsGetApaInfo();
    return apa::Load(info.opsInsertStatus) != 0 || apa::Load(info.androidRecordStatus) != 0 ||
                   apa::Load(info.inLoop) != 0 || apa::Load(info.isEncoding) != 0 ||
                   apa::Load(info.autoMicUsed) != 0 || !SfIdle()
               ? 1u
               : 0u;
}

u32 AudApaIsWorking(void)
{
    return AudApaIsNeeded() != 0 || AudmGetSdlocnEnable() != 0 ? 1u : 0u;
}

u32 AudsGetApaWorkStatus(void)
{
    return apa::Load(g_apaChn.chnNum) != 0 && AudApaIsWorking() != 0 ? 1u : 0u;
}

// Goes through the modes by priority. With the fence on, only fence channels run; otherwise with
// MCSE on, only MCSE channels. After that come localisation, USB microphones and the array
// conditions, so the order of the tests matters.
u32 AudApaChnIsActive(const AudApaChnCfg *cfg, u32 workMode)
{
    if (cfg == nullptr) {
        return 0;
    }
    const AudApaChnManage &chn = g_apaChn;
    const AudApaInfo &info = *AudsGetApaInfo();
    const u32 *w = cfg->word;
    if (apa::Load(chn.fenceOn) != 0) {
        return w[AUD_APA_W_FENCE] != 0 ? 1 : 0;
    }
    if (apa::Load(chn.mcseOn) != 0) {
        return w[AUD_APA_W_MCSE] != 0 ? 1 : 0;
    }
    // Adds the localisation channels without shutting out the rest: other rows go on to the tests
    // below.
    if (apa::Load(chn.sdlocnOn) != 0 && w[AUD_APA_W_SDLOCN] != 0) {
        return 1;
    }
    if (UsbSpkActive(info)) {
        return 0;
    }
    // An MCSE word of 1 keeps a row for MCSE alone. Another non-zero value, such as 2, lets it run
    // both under MCSE and here.
    if (AudApaIsNeeded() == 0 || w[AUD_APA_W_FENCE] != 0 || w[AUD_APA_W_MCSE] == 1) {
        return 0;
    }
    const bool spkWithoutMic = apa::Load(info.usbSpkEnable) != 0 && apa::Load(info.usbMicSpking) == 0;
    const u32 usb = w[AUD_APA_W_USB_MIC];
    if (usb != 0) {
        // USB words 1 to 5 stand for usbMicLink[0] to usbMicLink[4]; a larger one would read past
        // those entries.
        if (usb > 5) {
            return 0;
        }
        return apa::Load(info.usbMicLink[usb - 1]) != 0 && !spkWithoutMic ? 1 : 0;
    }
    if (w[AUD_APA_W_WORK_MODE] != workMode || !MicArrCondition(*cfg, info)) {
        return 0;
    }
    // With a USB speaker that has no microphone of its own, the array channels stay active even if
    // USB microphones are present. In other cases a USB microphone displaces them.
    if (spkWithoutMic) {
        return 1;
    }
    return apa::Load(info.usbMicNum) != 0 ? 0 : 1;
}

void AudApaUpdateChnGain(void)
{
    AudApaChnManage &chn = g_apaChn;
    ApaStatusInfo &st = g_apaStatus;
    const u32 n = chn.chnNum < AUD_APA_INST_MAX ? chn.chnNum : AUD_APA_INST_MAX;
    const bool fenceOrLocn = apa::Load(chn.fenceOn) != 0 || apa::Load(chn.sdlocnOn) != 0;
    for (u32 i = 0; i < n; i++) {
        const u32 g = chn.curList[i]->word[AUD_APA_W_GAIN_SRC];
        // A slot out of range leaves this channel's gain and disable flag as they were.
        if (g >= AUD_APA_CAP_SLOTS) {
            continue;
        }
        st.micDisable[i] = 0;
        if (g >= kMicArrFirst && g <= kMicArrLast) {
            st.micGain[i] = kMicArrGain;
        } else if (g > kBeamLast) {
            st.micGain[i] = 1.0f;
        } else if (fenceOrLocn) {
            st.micGain[i] = 1.0f;
        } else {
            if (apa::AudApaBeamEnable(g) == 0) {
                st.micDisable[i] = 1;
            }
            const float factor =
                apa::Load(chn.mcseOn) != 0 ? apa::Load(chn.mcseGain) : apa::Load(AudsGetApaInfo()->beamGain);
            // The beam gain has 13 fraction bits, so 8192 is 1.0: a gain of 4096 with a factor of
            // 2.0 gives 1.0.
            st.micGain[i] = static_cast<float>(apa::AudApaBeamGainQ13(g)) / 8192.0f * factor;
        }
    }
    if (n > 1) {
        const u32 s0 = chn.curList[0]->word[AUD_APA_W_SOURCE];
        const u32 s1 = chn.curList[1]->word[AUD_APA_W_SOURCE];
        // When a beam comes first and an array second, the beam is lowered. This follows the loop,
        // which would otherwise overwrite the reduced gain.
        if (s0 <= kBeamLast && s1 >= kMicArrFirst && s1 <= kMicArrLast) {
            st.micGain[0] *= kBeamWithArrGain;
        }
    }
    // Has to come after the loop as well, since the loop resets the disable flags.
    if (apa::Load(chn.sdlocnOn) != 0 && n > 0) {
        st.micDisable[0] = 1;
    }
    ApaCtl(APA_CMD_CHN_GAIN, &st);
}

// Splits the channels into noise suppression groups. An array source takes three channels as one
// group, and neighbouring other sources share one. Sources 1, 10, 11, 12 and 20 give groups of 1,
// 3 and 1, with enhanceNoise set for the middle one.
void AudApaUpdateAnsGroup(void)
{
    AudApaChnManage &chn = g_apaChn;
    ApaStatusInfo &st = g_apaStatus;
    st.ansGroupNum = 0;
    memset(st.ansGroupChn, 0, sizeof(st.ansGroupChn));
    memset(st.enhanceNoise, 0, sizeof(st.enhanceNoise));
    const u32 n = chn.chnNum < AUD_APA_INST_MAX ? chn.chnNum : AUD_APA_INST_MAX;
    if (apa::Load(chn.fenceOn) != 0 || apa::Load(chn.mcseOn) != 0) {
        st.ansGroupNum = 1;
        st.ansGroupChn[0] = 1;
    } else if (chn.work == 2) {
        st.ansGroupNum = 1;
        st.ansGroupChn[0] = n;
    } else {
        u32 i = 0;
        bool inRun = false;
        while (i < n && st.ansGroupNum < APA_ANS_GROUP_NUM) {
            const u32 src = chn.curList[i]->word[AUD_APA_W_SOURCE];
            if (src >= kMicArrFirst && src <= kMicArrLast) {
                st.ansGroupChn[st.ansGroupNum] = 3;
                st.enhanceNoise[st.ansGroupNum] = 1;
                st.ansGroupNum++;
                inRun = false;
                // Only the first of the three sources is looked at, so the three channels of an
                // array have to be next to each other in the list.
                i += 3;
                continue;
            }
            if (!inRun) {
                st.ansGroupNum++;
                inRun = true;
            }
            st.ansGroupChn[st.ansGroupNum - 1]++;
            i++;
        }
    }
    ApaCtl(APA_CMD_ANS_GROUP, &st);
}

// Replaces the 3A instance when the channel set has changed. Expects newList and enEchoTrack from
// AudApaCheckMicStatus and moves them into curList and chnNum.
u32 AudApaCreatApaHandle(u32 changed)
{
    AudApaChnManage &chn = g_apaChn;
    ApaStatusInfo &st = g_apaStatus;
    const u32 count = apa::Load(chn.enEchoTrack);
    // An unchanged set is left alone while its instance exists. If an earlier create failed, the
    // handle is null and the create is tried again on this pass.
    if (changed == 0 && (chn.apaHandle != nullptr || count == 0)) {
        return 0;
    }
    if (changed == 0 && chn.apaHandle == nullptr && count > AUD_APA_INST_MAX) {
        return 0;
    }
    // The filter parameters are updated with the old channel and reference counts, so this has to
    // happen before those counts are replaced and the old instance is deleted.
    if (chn.apaHandle != nullptr) {
        (void)AudUpdateFirParam(chn.chnNum, st.refNum);
        void *old = chn.apaHandle;
        apa::Store(chn.apaHandle, static_cast<void *>(nullptr));
        (void)ApaPreDel(old);
    }
    for (u32 i = 0; i < AUD_APA_PLANES; i++) {
        chn.curList[i] = i < count ? chn.newList[i] : nullptr;
    }
    apa::Store(chn.chnNum, count);
    st.chnNum = count;
    st.refNum = chn.refNum;
    // No channels, or more than an instance can take, is not an error: the handle stays null and
    // AllChnApaProcess then reports the frame as not processed.
    if (count == 0 || count > AUD_APA_INST_MAX) {
        return 0;
    }
    void *handle = ApaPreCreate(count, chn.refNum, apa::CountOutput);
    if (handle == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]ApaPreCreate fail ", __func__);
        return kErrNull;
    }
    apa::Store(chn.apaHandle, handle);
    const AudApaCfgInfo *cfg = AudmGetApaCfgInfo();
    st.motorAns = cfg != nullptr ? cfg->ansmSwitch : 0;
    st.libWorkMode = AudApaGetWorkMode() == 0 ? 1 : 2;
    // These steps read curList and fill the status record, so they follow the list copy and come
    // before AudApaUpdateParam sends the parameters.
    UpdateEqMap(count);
    UpdateChnIndex(count);
    SetPostCallback();
    AudApaUpdateAnsGroup();
    st.delayEstSwitch = 1;
    if (chn.curList[0]->word[AUD_APA_W_SOURCE] == AUD_APA_SLOT_SOFT_MIC) {
        st.delayEstSwitch = 0;
    }
    AudApaUpdateParam();
    (void)AudSetFirParamtoApa(count, chn.refNum);
    return 0;
}

// Works out which modes and channels apply now and brings the instance into line with them. The
// mode flags are stored first because AudApaChnIsActive reads them for each row.
void AudApaCheckMicStatus(u32 workMode)
{
    AudApaChnManage &chn = g_apaChn;
    AudApaInfo &info = *AudsGetApaInfo();
    if (chn.curList == nullptr || chn.newList == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]paramer is NULL", __func__);
        return;
    }
    (void)AudWriteApaFirParams();
    CheckUsbMicSpk(info);
    u32 changed = 0;
    const u32 fence = AudsGetFenceCap() != 0 ? 1u : 0u;
    // The fence shuts out the other two modes, so localisation and MCSE are forced to 0 while it
    // is on.
    apa::Store(chn.fenceOn, fence);
    apa::Store(chn.sdlocnOn, fence != 0 ? 0u : NeedSdlocn(info));
    apa::Store(chn.mcseOn, fence != 0 ? 0u : NeedMcse(info));
    u32 count = 0;
    for (u32 i = 0; i < g_chnCfgNum && g_chnCfg != nullptr; i++) {
        if (AudApaChnIsActive(&g_chnCfg[i], workMode) == 0) {
            continue;
        }
        if (count < AUD_APA_PLANES) {
            // Rows are compared by position, so the same channels in a different order also count
            // as a change.
            if (chn.curList[count] != &g_chnCfg[i]) {
                changed = 1;
            }
            chn.newList[count] = &g_chnCfg[i];
        }
        count++;
    }
    if (count > AUD_APA_PLANES) {
        count = AUD_APA_PLANES;
    }
    const u32 work = workMode != 0 ? 2 : 1;
    apa::Store(chn.enEchoTrack, count);
    chn.refNum = work;
    chn.enRefTrack = work;
    // The loop cannot see a list that only got shorter: going from three channels to the first two
    // of them matches at both positions. The count reveals it.
    if (count != chn.lastCount || work != chn.lastWork) {
        changed = 1;
    }
    chn.work = work;
    apa::Store(chn.changed, changed);
    FenceCapSwitch();
    if (AudApaCreatApaHandle(changed) != 0) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "CreatApaHandle fail");
    }
    // A mode switch that leaves the channels alone keeps the instance and only renews the
    // equaliser map, the callback and the parameters.
    if (changed == 0 && (chn.mcseOn != chn.lastMcse || chn.fenceOn != chn.lastFence)) {
        UpdateEqMap(chn.chnNum);
        SetPostCallback();
        AudApaUpdateParam();
    }
    AudApaUpdateChnGain();
    chn.lastMcse = chn.mcseOn;
    chn.lastFence = chn.fenceOn;
    chn.lastCount = count;
    chn.lastWork = work;
}

// Adds slots together inside the capture node itself, so it must run while the node is held and
// before the planes are made. Rules apply in turn: 0 into 1 and then 1 into 2 also brings slot 0
// into slot 2.
void AudApaMixChannels(void)
{
    const AudApaCfgInfo *cfg = AudmGetApaCfgInfo();
    i32 *frame = const_cast<i32 *>(g_apaChn.frame);
    if (cfg == nullptr || cfg->mixItems == nullptr || frame == nullptr) {
        return;
    }
    const AudApaInfo &info = *AudsGetApaInfo();
    for (u32 r = 0; r < cfg->mixCount; r++) {
        const AudMixStrategyItem &rule = cfg->mixItems[r];
        if (rule.echoId >= AUD_APA_CAP_SLOTS || rule.dst >= AUD_APA_CAP_SLOTS || !MixCondition(rule, info)) {
            continue;
        }
        const i32 *src = frame + static_cast<size_t>(rule.echoId) * APA_FRAME_SAMPLES;
        i32 *dst = frame + static_cast<size_t>(rule.dst) * APA_FRAME_SAMPLES;
        for (u32 i = 0; i < APA_FRAME_SAMPLES; i++) {
            // Added as unsigned because signed overflow is undefined in C++; a sum that is too
            // large wraps.
            dst[i] = static_cast<i32>(static_cast<u32>(dst[i]) + static_cast<u32>(src[i]));
        }
    }
}

// Fills the first half of each plane and leaves the second half to the reference. Samples are not
// scaled, so they keep their integer range; a missing source gives silence.
void AudApaConvertToFloat(void)
{
    AudApaChnManage &chn = g_apaChn;
    const u32 n = chn.chnNum;
    if (chn.curList == nullptr || n == 0 || n > AUD_APA_PLANES) {
        return;
    }
    for (u32 k = 0; k < n; k++) {
        const i32 *src = apa::ChnData(chn.curList[k]->word[AUD_APA_W_SOURCE]);
        float *dst = chn.planes[k];
        if (src == nullptr) {
            memset(dst, 0, APA_FRAME_SAMPLES * sizeof(float));
            continue;
        }
        for (u32 i = 0; i < APA_FRAME_SAMPLES; i++) {
            dst[i] = static_cast<float>(src[i]);
        }
    }
}

void AudApaDriveAM(void)
{
    if (AudIsCodecCpu() == 0 || AudIs3ACpu() == 0 || AudGetTaskDriveMode() != 0) {
        return;
    }
    AudioMsg drive = {};
    drive.msgId = MSG_AM_PRO_DATA_TIMER;
    const u32 ret = AudsTransferMsg(AUD_TASK_AUDMAEC, AUD_TASK_AUDAM, &drive, 0);
    if (ret != 0) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]AI Snd Msg To AM failed,ret[0x%x]", __func__,
                            ret);
        return;
    }
    // Counts only messages that were accepted. AudApaProAIData compares this counter before and
    // after its work to see whether the auto-mixer still needs driving.
    apa::Bump(AudsGetApaInfo()->driveAmCnt);
}

// Handles one capture frame: mixing, channel choice, direct paths, float planes, reference and
// then the 3A. All that reads the capture slots has to happen before the node is returned.
void AudApaProAIData(AudioMsg *msg)
{
    if (msg == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!", __func__,
                            "msgPtr");
        return;
    }
    AudApaInfo &info = *AudsGetApaInfo();
    u32 err = 0;
    AcmStQueHeader *node = TakeNode(Q_MIC_MAEC_IN_F, &err);
    if (node == nullptr) {
        return;
    }
    // Remembered before anything is sent, so that a direct SCO or USB frame is also noticed by the
    // comparisons at the end.
    const u32 driven = apa::Load(info.driveAmCnt);
    if (static_cast<u64>(AUD_APA_CAP_SLOTS) * APA_FRAME_SAMPLES * sizeof(i32) > apa::NodeBytes(node)) {
        apa::ReturnNode(node);
        return;
    }
    AudApaGetAIData(reinterpret_cast<const i32 *>(apa::NodeData(node)));
    AudApaMixChannels();
    if (NeedCheckMic()) {
        AudApaCheckMicStatus(apa::Load(info.WorkMode));
    }
    if (apa::Load(info.bScoEnable) != 0) {
        ScoDataToAm();
    } else {
        UsbspkDataToAm();
    }
    AudApaConvertToFloat();
    KeepPassThrough();
    // Cleared before the node goes back, so ChnData gives null afterwards and not a pointer into
    // memory the queue may hand out again.
    g_apaChn.frame = nullptr;
    if (AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__) != 0) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]MAEC IN return node failed. errcode:[0x%x]",
                            __func__, 0u);
    }
    RefProcess();
    // Only the low byte of the result decides. If it is non-zero the 3A runs here, and the
    // microphone is passed through when that fails and nothing has driven the auto-mixer yet.
    if ((SfProcess(&g_apaChn.planes[0][0], apa::Load(g_apaChn.enEchoTrack), g_apaChn.refNum) & 0xffu) != 0) {
        if (!AllChnApaProcess() && apa::Load(info.driveAmCnt) == driven) {
            PassThrough();
        }
    } else if (apa::Load(info.driveAmCnt) == driven) {
        // No 3A output is made on this path, so the auto-mixer is driven here to keep its turn for
        // this frame.
        AudApaDriveAM();
    }
}

void AudApaProJustJoinMeet(AudioMsg *msg)
{
    (void)msg;
}

void AudApaVadPostProcess(void *data, u32 count)
{
    const AudCpuXmlInfo *cpu0 = AudmGetCpuXmlInfo(0);
    if (data == nullptr || cpu0 == nullptr || cpu0->sdlocn == 0 || AudmGetSdlocnEnable() == 0) {
        return;
    }
    apa::Bump(AudsGetApaInfo()->vadPostProcessCnt);
    u32 err = 0;
    AcmStQueHeader *node = TakeNode(Q_RAW_DATA_16MS_E, &err);
    if (node == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__,
                            "[%s]Get Que Node From QID_E_RAW_DATA_16MS_E Failed! queErr[0x%x]", __func__, err);
        return;
    }
    // Each counted item takes 8 bytes, so 160 items need 1280. The size is worked out in 64 bits
    // and checked before the copy.
    const u64 bytes = static_cast<u64>(count) * 8;
    if (bytes > apa::NodeBytes(node)) {
        apa::ReturnNode(node);
        return;
    }
    memcpy(apa::NodeData(node), data, bytes);
    if (AcmQuePostEx(AudsQueHandlePtr(), node, Q_SDL_VAD_F) != 0) {
        apa::ReturnNode(node);
    }
}

void AudApaAecPostProcess(void *data, u32 samples, u32 channels)
{
    const AudCpuXmlInfo *cpu0 = AudmGetCpuXmlInfo(0);
    if (data == nullptr || cpu0 == nullptr || cpu0->sdlocn == 0 || AudmGetSdlocnEnable() == 0 || channels == 0) {
        return;
    }
    AudApaInfo &info = *AudsGetApaInfo();
    if (g_apaChn.apaHandle != nullptr) {
        // Fetches the library's current values into the status record first; the three stores
        // below then copy them to the shared information.
        ApaCtl(APA_CMD_GET_COUNTERS, &g_apaStatus);
        apa::Store(info.locValue[0], g_apaStatus.locValue[0]);
        apa::Store(info.locValue[1], g_apaStatus.locValue[1]);
        apa::Store(info.locWord, g_apaStatus.locWord);
    }
    apa::Bump(info.aecPostProcessCnt);
    u32 err = 0;
    AcmStQueHeader *node = TakeNode(Q_RAW_DATA_32MS_E, &err);
    if (node == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__,
                            "[%s]Get Que Node From QID_E_RAW_DATA_16MS_E Failed! queErr[0x%x]", __func__, err);
        return;
    }
    const u64 oneChn = static_cast<u64>(samples) * 2;
    u8 *dst = apa::NodeData(node);
    u64 used = 0;
    if (apa::Load(g_apaChn.mcseOn) != 0) {
        AudSdlocnCfg sd = {};
        (void)AudmGetSdlocnCfg(&sd);
        const u32 limit = apa::AudApaMcseMicNum();
        u32 copied = 0;
        // The selected microphones are packed without gaps: with flags 1, 0, 1, channel 2 is
        // written directly after channel 0. Copying ends once the MCSE microphone number is
        // reached.
        for (u32 c = 0; c < channels && c < AUD_XML_MIC_NUM && copied < limit; c++) {
            if (sd.mcsemic[c] == 0 || used + oneChn > apa::NodeBytes(node)) {
                continue;
            }
            memcpy(dst + used, static_cast<const u8 *>(data) + c * oneChn, oneChn);
            used += oneChn;
            copied++;
        }
    } else if (oneChn <= apa::NodeBytes(node)) {
        // Without MCSE only the first channel is passed on, however many were handed in.
        memcpy(dst, data, oneChn);
    }
    if (AcmQuePostEx(AudsQueHandlePtr(), node, Q_SDL_AEC_F) != 0) {
        apa::ReturnNode(node);
    }
}

}  // extern "C"
