/*
 * Effect, delay, gain and prompt messages of the playback task: the main
 * out equalizer bands, the effect loudspeaker and microphone types, the
 * output noise suppressor, the 3A work mode, the lip-sync delays of the
 * receive path and of one decode site, the fractional echo-path delay, the
 * HDMI check sequence, the gain steps and the loudspeaker gain, the prompt
 * tone's in-port and playback, the watermark, the low-frequency mode that
 * follows the conference and DOVI states, and the prompt-speech buffer.
 * Task thread only; a new value takes effect at the next frame.
 */
#include <string.h>

#include "acm_queue.h"
#include "ans.h"
#include "aud_tone.h"
#include "aud_xml_cfg.h"
#include "auds_aotask_msg_internal.h"
#include "auds_aotask_vol.h"
#include "auds_eq_ve.h"
#include "auds_queue.h"

namespace {

// The u64 limits are compared with the full 64-bit parameter before it is cut to 32 bits, so
// 0x100000001 is refused instead of being read as 1.
constexpr u64 kWorkModeMax = 2;
constexpr u64 kBandMax = 2;
constexpr i32 kEqGainMin = -6;
// Width of the range above kEqGainMin: -6 + 12 gives a highest gain of 6.
constexpr u32 kEqGainSpan = 12;
constexpr u64 kSpkTypeMax = 2;
constexpr u64 kEffectMicMax = 1;
constexpr u64 kEffectModeMax = 4;
// Mode 1 switches the noise suppressor off, modes 0 and 2 switch it on. Modes 3 and 4 are valid
// too but leave it as it is.
constexpr u32 kEffectModeAnsOff = 1;
constexpr u32 kEffectModeAnsOnA = 0;
constexpr u32 kEffectModeAnsOnB = 2;
constexpr u64 kVaDelayMaxMs = 300;
constexpr u64 kSiteDelayMaxMs = 1000;
// Delays arrive in milliseconds and are kept as whole frames. The remainder is dropped: 300 ms
// becomes 37 frames, which is 296 ms.
constexpr u32 kFrameMs = 8;
// Must stand in the top byte of a site word. The low 16 bits hold the site, so 0xAA000005 names
// site 5.
constexpr u32 kSiteWordTop = 0xAAu;
constexpr u32 kSiteMax = 29;
// The queue of a site is this id plus the site number, so the decode queue ids must stay
// consecutive.
constexpr u32 kDecMatrixQue0 = Q_DEC_OUT01_AO_MATRIX_F;
constexpr u32 kHdmiCheckOn = 1;
constexpr u64 kStepMin = 1;
constexpr u64 kStepMax = 30;
constexpr float kStepScale = 10.0f;
constexpr float kStepDefault = 1.0f;
constexpr float kStepBelowZeroDefault = 3.0f;
constexpr u32 kQ13Shift = 13;
// Types 0 and 1 start a tone; type 2 stops one.
constexpr u64 kPlayTypeMax = 2;
constexpr u32 kPlayTypeStop = 2;
// Layout as read here: the parameter at byte 4, the text from byte 8, its length at byte 520. That
// leaves 512 bytes for the text.
constexpr u32 kWaterMarkLen = 524;
constexpr u32 kWaterMarkParamAt = 4;
constexpr u32 kWaterMarkTextAt = 8;
constexpr u32 kWaterMarkLenAt = 520;
constexpr u32 kLowFreqModeMax = 4;
// Used when no mode is forced and none of the three states is set. The same value can also be
// forced by a message.
constexpr u32 kLowFreqIdle = 4;
constexpr u32 kLowFreqInCall = 0;

AudAoInfo &Ao()
{
    return g_aoInfo;
}

/* The watermark library is not part of this system: resolving the text
 * always succeeds and changes nothing. */
u32 ResolveWaterMark()
{
    return 0;
}

// Converts tenths into a step: 15 gives 1.5, and the accepted range 1 to 30 gives 0.1 to 3.0.
// Anything else, 0 included, sets the fallback rather than keeping the old step. okLine must take
// a string, a floating-point number and an unsigned value, errLine a string and an unsigned value.
void SetStep(const AudioMsg *msg, float &step, float fallback, const char *func, const char *okLine,
             const char *errLine)
{
    if (msg->sdwParam1 >= kStepMin && msg->sdwParam1 <= kStepMax) {
        step = static_cast<float>(AoP1(msg)) / kStepScale;
        AO_INFO(okLine, func, static_cast<double>(step), AoP1(msg));
    } else {
        AO_ERR(errLine, func, AoP1(msg));
        step = fallback;
    }
}

// Only the low 8 bits count, so 0x100 is stored as 0. The field has to be written before
// AudAoSetUseLowFreqMode runs, because that function reads it back. The log line must take one
// unsigned value.
void SetLowByte(const AudioMsg *msg, u32 &field, const char *line)
{
    field = static_cast<u32>(msg->sdwParam1 & 0xFFu);
    AO_LOG(AUD_LOG_INFO, line, field);
    AudAoSetUseLowFreqMode();
}

}  // namespace

extern "C" {

void AudAoSetWorkMode(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    AudAoStatusCtrlInfo &st = Ao().aostatusCtrlInfo;
    if (msg->sdwParam1 > kWorkModeMax) {
        AO_DBG(AO_DBG_ERROR, "Invalid Work Mode, Set AO Work Mode Failed! workMode[0x%x]", AoP1(msg));
        return;
    }
    // Logged before the store, while the old mode can still be read.
    AO_LOG(AUD_LOG_INFO, "AO Wrok Change, Old Mode[0x%x]->New Mode[0x%x]", AoLoad(st.enAOWorkMode), AoP1(msg));
    AoStore(st.enAOWorkMode, AoP1(msg));
}

// Changes one band, then passes all three gains to the left and right equalizers so both sides
// stay equal. Band 0 is bass, 1 is mid, 2 is treble. A failure on the left does not keep the right
// from being set.
void AudAoEQSet(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    AudAoInfo &ao = Ao();
    // The signed cast restores negative gains from the unsigned parameter.
    const i32 gain = static_cast<i32>(AoP2(msg));
    // Must come before the bands array is indexed with this parameter.
    if (msg->sdwParam1 > kBandMax) {
        AO_ERR("[%s]Set Output Eq Failed! Bad bandType: [%d]", __func__, static_cast<int>(AoP1(msg)));
        return;
    }
    // Calculated in 64 bits, because subtracting -6 from a very large 32-bit gain would overflow.
    // Gain 6 gives 12 and passes, gain 7 gives 13 and is refused.
    if (static_cast<i64>(gain) < kEqGainMin || static_cast<i64>(gain) - kEqGainMin > kEqGainSpan) {
        AO_ERR("[%s]Set Output Eq Failed! Bad gain: [%d]", __func__, static_cast<int>(gain));
        return;
    }
    i16 *bands[] = {&ao.enBass, &ao.enMid, &ao.enTreble};
    *bands[AoP1(msg)] = static_cast<i16>(gain);
    // The equalizer counts as enabled while at least one band is not zero. With bass 3 and the
    // others 0 it is on; setting bass back to 0 turns it off.
    ao.bEnableEQ = (ao.enBass != 0 || ao.enMid != 0 || ao.enTreble != 0) ? 1u : 0u;
    AO_LOG(AUD_LOG_INFO, "Set EQ, EnableEQ[%d] Bass[%d] Mid[%d] Treble[%d].", static_cast<int>(ao.bEnableEQ),
           ao.enBass, ao.enMid, ao.enTreble);
    const i16 gains[AUD_EQ_BASS_MID_TREBLE] = {ao.enBass, ao.enMid, ao.enTreble};
    u32 ret = AudEqSetGain(static_cast<AudEqHandle *>(ao.eqMainL), gains);
    if (ret != 0) {
        AO_ERR("[%s]Set L Main Out Eq Failed! ret[0x%x]", __func__, ret);
    }
    ret = AudEqSetGain(static_cast<AudEqHandle *>(ao.eqMainR), gains);
    if (ret != 0) {
        AO_ERR("[%s]Set R Main Out Eq Failed! ret[0x%x]", __func__, ret);
    }
}

// Whichever valid type is chosen, the same three switches follow: VE and ANS off, output AGC on.
// The type itself is only recorded.
void AudAoSetEffectSpk(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    AudAoInfo &ao = Ao();
    if (msg->sdwParam1 > kSpkTypeMax) {
        AO_ERR("[%s]Invalid Spk Type <%#x>", __func__, AoP1(msg));
        return;
    }
    ao.aostatusCtrlInfo.enAoSpkType = AoP1(msg);
    AO_INFO("[%s]Effect Spk Type[%d]!", __func__, static_cast<int>(AoP1(msg)));
    ao.bEnableVE = 0;
    ao.bEnableAoAgc = 1;
    ao.bEnableANS = 0;
    /* The preset equalizers never filter a frame here, so their sample
     * buffers are already empty: nothing to restart. */
}

void AudAoSetEffMicType(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    if (msg->sdwParam1 > kEffectMicMax) {
        AO_ERR("[%s]invalid ulEffectMicType[%u], AudAo set enEffectMicType failed.", __func__, AoP1(msg));
        return;
    }
    Ao().aostatusCtrlInfo.effectMicType = AoP1(msg);
    AO_INFO("[%s]MicTye change to be %d.  ", __func__, static_cast<int>(AoP1(msg)));
}

// Records the mode, then sets the noise suppressor for the modes that define it. The mode stays
// recorded even if the suppressor rejects the switch.
void AudAoSetSpkEffectMode(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    AudAoInfo &ao = Ao();
    const u32 mode = AoP1(msg);
    if (msg->sdwParam1 > kEffectModeMax) {
        AO_LOG(AUD_LOG_ERROR, "AO Set soutputEffectMode <%u> err!", mode);
        return;
    }
    ao.outputEffectMode = mode;
    // Modes 3 and 4 stop here, so the suppressor keeps whatever state an earlier mode gave it.
    if (mode != kEffectModeAnsOff && mode != kEffectModeAnsOnA && mode != kEffectModeAnsOnB) {
        return;
    }
    const u32 on = mode == kEffectModeAnsOff ? 0u : 1u;
    ANS_CTRL_PARAM_S sw = {};
    sw.iAnsSwitch = on;
    const u32 ret = ANS_Control(ao.ansHandle, ANS_CMD_SET_ANS_SWITCH, &sw);
    if (ret != ANS_OK) {
        AO_ERR("[%s]AO Set spk ans enable<%u> failed, ret[0x%x]", __func__, on, ret);
        return;
    }
    AO_LOG(AUD_LOG_INFO, "AO Set spk ans enable<%u> success!", on);
}

// The HAL gets the new setting first, then the main output is configured again, whether or not the
// command succeeded.
void AudAoSetSrEnable(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    AO_INFO("[%s]Set SrEnable Enable :[%d]", __func__, static_cast<int>(AoP1(msg)));
    const u32 ret = AoHalCmdU32(AO_HAL_CMD_SR_ENABLE, AoP1(msg));
    if (ret != AUD_AO_HAL_OK) {
        AO_ERR("[%s]AOADAPT_E_CMD_SET_SR_ENABLE CMD Failed 0x%x", __func__, ret);
    }
    (void)AudAoReConfigMainOut();
}

void AudAoSetDriveVQE(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    Ao().driveVqe = msg->sdwParam1 != 0 ? 1 : 0;
    AO_LOG(AUD_LOG_INFO, "AO Set drive vqe enable<%d> success!", static_cast<int>(Ao().driveVqe));
}

// The delay is in the second parameter; the first is not used. Too large a delay is refused and
// the current one stays in force.
void AudAoSetVASync(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    AudAoInfo &ao = Ao();
    if (msg->sdwParam2 > kVaDelayMaxMs) {
        AO_ERR("[%s]AudAoSetVASync Failed! ulDelayms[%u] > MaxDelayms[%u]", __func__, AoP2(msg),
               static_cast<u32>(kVaDelayMaxMs));
        return;
    }
    const u32 delay = AoP2(msg);
    AoStore(ao.aoCountInfo.delayNodeNum, static_cast<u32>(delay / kFrameMs));  // the debug page reads it
    // Frames queued under the old delay are dropped only while the flag set by AudAoSetAjbEnable
    // is on.
    if (ao.aostatusCtrlInfo.bAjbEnable != 0) {
        (void)AcmClearQueNodeEx(AudsQueHandlePtr(), Q_LOCAL_OUT_F, __FILE__, __LINE__);
    }
    AO_INFO("[%s]AudAoSetVASync ulDelayms:[%u] g_aoInfo.aoCountInfo.delayNodeNum:[%u]", __func__, delay,
            ao.aoCountInfo.delayNodeNum);
}

void AudAoSetAjbEnable(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    AudAoStatusCtrlInfo &st = Ao().aostatusCtrlInfo;
    st.bAjbEnable = msg->sdwParam1 != 0 ? 1u : 0u;
    AO_INFO("[%s]AudAoSetAjbEnable bAjbEnable:[%d] sdwParam1:[%u]", __func__, static_cast<int>(st.bAjbEnable),
            AoP1(msg));
}

// Gives one decode site a delay and takes it from all others. For 0xAA000005 and 100 ms, site 5 is
// enabled with time 100 and 100 / 8 = 12 frames. A delay of 0 leaves every site disabled.
void AudAoProcEncVaSync(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    AudAoInfo &ao = Ao();
    const u32 siteWord = AoP1(msg);
    const u32 site = siteWord & 0xFFFFu;
    // A bad delay, top byte or site is ignored without a log line. Site 0 is refused here,
    // although AudAoProDelDecSite accepts it.
    if (msg->sdwParam2 > kSiteDelayMaxMs || (siteWord >> 24) != kSiteWordTop || site == 0 || site > kSiteMax) {
        return;
    }
    const u32 delay = AoP2(msg);
    // Clears the whole table first, so at most one site has a delay after this message.
    memset(ao.decSiteInfo, 0, sizeof(ao.decSiteInfo));
    AudAoDecSiteInfo &s = ao.decSiteInfo[site];
    s.enable = delay != 0 ? 1 : 0;
    s.delayCnt = delay / kFrameMs;
    s.time = delay;
    (void)AcmClearQueNodeEx(AudsQueHandlePtr(), kDecMatrixQue0 + site, __FILE__, __LINE__);
    AO_INFO("ao proc enc VA sync. site[0x%x, %d] time[%u], delayCnt[%u]", siteWord, static_cast<int>(site), delay,
            s.delayCnt);
}

// Takes a plain site number, not the packed site word. It resets this site alone and then empties
// its queue, so no delayed frames remain for the next use of the site.
void AudAoProDelDecSite(u32 site)
{
    // The limit protects both the table index and the queue id calculated from the site.
    if (site > kSiteMax) {
        AO_ERR("[%s]Bad Site Index, Del Dec Failed! site[%d]", __func__, static_cast<int>(site));
        return;
    }
    AudAoDecSiteInfo &s = Ao().decSiteInfo[site];
    s.delayCnt = 0;
    s.time = 0;
    s.enable = 0;
    (void)AcmClearQueNodeEx(AudsQueHandlePtr(), kDecMatrixQue0 + site, __FILE__, __LINE__);
}

void AudAoSetEncodStatus(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    Ao().aostatusCtrlInfo.isEncoding = msg->sdwParam1 != 0 ? 1 : 0;
    AO_LOG(AUD_LOG_INFO, "update ao_task encode status[%u]", static_cast<u32>(Ao().aostatusCtrlInfo.isEncoding));
}

void AudAoProcMAECDeltaT(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    // All echo-path states get the same value, read as a signed number so the delay can be
    // negative.
    for (AudAoFarrowState &f : Ao().farrow) {
        AoStore(f.DeltaT, static_cast<i32>(AoP1(msg)));
    }
}

// Starts or ends the HDMI check. The fractional delay is switched the opposite way, both in the
// record and in the HAL: value 1 starts the check and turns it off, any other value turns it on.
void AudAoSetIncreasingSeqEnable(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    AudAoInfo &ao = Ao();
    const u32 v = AoP1(msg);
    const u32 farrow = v != kHdmiCheckOn ? 1u : 0u;
    AoStore(ao.bEnableFarrow, farrow);
    AoStore(ao.hdmiCheck.bStartHdmiCheck, v);
    // Back to the first state on each message, so a check never continues a half-finished earlier
    // sequence.
    AoStore(ao.hdmiCheck.seqState, 0u);
    const u32 ret = AoHalCmdU32(AO_HAL_CMD_FARROW_ENABLE, farrow);
    if (ret != AUD_AO_HAL_OK) {
        AO_ERR("[%s]AOADAPT_E_CMD_SET_FARROW_ENABLE CMD Failed[%x]", __func__, ret);
    }
    AO_INFO("[%s]AudAoSetIncreasingSeq Enable:[%d]", __func__, static_cast<int>(v));
}

// An invalid parameter sets the step to 1.0.
void AudAoSetGainLevelStep(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    SetStep(msg, Ao().aoCountInfo.fGainLevelStep, kStepDefault, __func__,
            "[%s]AudAoSetGainLevelStep fGainLevelStep:[%f] sdwParam1:[%u]",
            "[%s]AudAoSetGainLevelStep Error sdwParam1[%u]");
}

// An invalid parameter sets the step to 3.0 here, three times the default of the other step.
void AudAoSetGainLevelStepBelowZero(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    SetStep(msg, Ao().aoCountInfo.fGainLevelStep0_15, kStepBelowZeroDefault, __func__,
            "[%s]AudAoSetGainLevelStepBelowZero fGainLevelStepBelowZero:[%f] sdwParam1:[%u]",
            "[%s]AudAoSetGainLevelStepBelowZero Error sdwParam1[%u]");
}

void AudAoSetSpkSplitMode(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    const u32 ret = AoHalCmdU32(AO_HAL_CMD_SPK_FREQ_SPLIT, msg->sdwParam1 != 0 ? 1u : 0u);
    if (ret != AUD_AO_HAL_OK) {
        AO_ERR("[%s]AOADAPT_E_CMD_SET_SPK_FREQSPLIT_ENABLE CMD Failed[%u]", __func__, ret);
    }
}

void AudAoSetSpkVolumeScale(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    // Stored as fixed point with 13 fraction bits: a parameter of 1 becomes 8192, a parameter of 3
    // becomes 24576.
    Ao().aoCountInfo.SpkGain = static_cast<i32>(AoP1(msg) << kQ13Shift);
}

// Mute and gain go to the matrix as two commands, each with its own zeroed record. If the mute
// fails, the gain is still set.
void AudAoSetCompoundGain(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    const u32 mute = AoP1(msg);
    // Read as signed, so a gain below zero survives the unsigned parameter.
    const i32 gain = static_cast<i32>(AoP2(msg));
    AO_INFO("[%s]AO Task Rcv Compound Gain Msg, bMute[%d] lGain[%d]", __func__, static_cast<int>(mute),
            static_cast<int>(gain));
    ACM_S_MATRIX_INPORT_STATUS muteRec = {};
    muteRec.ulInPortIndex = AUD_INPUT_E_COMPOUND;
    muteRec.ulMute = mute;
    u32 ret = AcmMatrixControl(AoMatrix(), ACM_MATRIX_CMD_SET_INPORT_MUTE, &muteRec);
    if (ret != 0) {
        AO_ERR("[%s]Set Compound In Port Mute Failed! bMute[%d] ret[0x%x]", __func__, static_cast<int>(mute), ret);
    }
    ACM_S_MATRIX_INPORT_STATUS gainRec = {};
    gainRec.ulInPortIndex = AUD_INPUT_E_COMPOUND;
    gainRec.lGainLevel = static_cast<float>(gain);
    ret = AcmMatrixControl(AoMatrix(), ACM_MATRIX_CMD_SET_INPORT_GAIN, &gainRec);
    if (ret != 0) {
        AO_ERR("[%s]Set Compound In Port Gain Failed! lGain[%d] ret[0x%x]", __func__, static_cast<int>(gain), ret);
    }
}

// Stops or starts a prompt tone. A stop with index 0 stops all tones, any other index just that
// one. A start first clears the current tone, so the new one does not begin on top of it.
void AudAoPlayCompound(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    const u32 index = AoP1(msg);
    const u32 type = AoP2(msg);
    AO_INFO("[%s]AO Task Rcv playback Compound Msg, compoundIndex[%u] playType[%u]", __func__, index, type);
    if (msg->sdwParam2 > kPlayTypeMax) {
        AO_ERR("[%s]Invalid Play Type or compoundIndex, Can't Play Compound! playType[%u] compoundIndex[%u]", __func__,
               type, index);
        return;
    }
    if (type == kPlayTypeStop) {
        if (index == 0) {
            AudStopAllCompound();
        } else {
            AudStopCompound(index);
        }
        return;
    }
    AudSetLastFlashInfo();
    (void)AudSetCompound(0, 0);
    // Reset before the new tone is set, so the status of the previous tone is not carried over.
    AudAoSetCompoundPlayStatus(0);
    const u32 ret = AudSetCompound(index, type);
    if (ret != 0) {
        AO_ERR("[%s]Set Compound Failed!!! ret[%u]", __func__, ret);
        AudAoSetCompoundPlayStatus(0);
        return;
    }
    AO_LOG(AUD_LOG_INFO, "Set Compound Success! compoundIndex[%u] playType[%u]", index, type);
}

void AudAoSetWaterMarkEnable(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    AoStore(Ao().waterMark.isEnableWaterMark, static_cast<u8>(msg->sdwParam1 != 0 ? 1 : 0));
    AO_LOG(AUD_LOG_INFO, "AO Set water mark enable<%u> success!", static_cast<u32>(Ao().waterMark.isEnableWaterMark));
}

// Takes over text and parameter and switches the watermark on, even if AudAoSetWaterMarkEnable had
// turned it off. The message must carry at least 524 bytes of data.
void AudAoSetWaterMarkInfo(const AudioMsg *msg)
{
    AudAoWaterMark &wm = Ao().waterMark;
    memset(wm.info, 0, sizeof(wm.info));
    const auto *data = static_cast<const u8 *>(AudioMsgGetData(msg, kWaterMarkLen));
    if (data == nullptr) {
        AO_NULL(__func__, "waterMarkInfo");
        return;
    }
    u32 length = 0;
    // Copied byte by byte, since the payload need not be aligned for a 32-bit read.
    memcpy(&length, data + kWaterMarkLenAt, sizeof(length));
    /* A text longer than the buffer is not taken. */
    if (length > AUD_AO_WATERMARK_INFO_LEN) {
        return;
    }
    wm.infoLen = length;
    memcpy(wm.info, data + kWaterMarkTextAt, length);
    memcpy(&wm.param, data + kWaterMarkParamAt, sizeof(wm.param));
    // Set only after text, length and parameter are in place, because other threads act on this
    // flag.
    AoStore(wm.isEnableWaterMark, static_cast<u8>(1));  // read by the mix check on other threads
    const u32 ret = ResolveWaterMark();
    if (ret != 0) {
        AoStore(wm.isEnableWaterMark, static_cast<u8>(0));
        AO_ERR("[%s]AO Set water mark info fail!, ret[0x%x]", __func__, ret);
        return;
    }
    // The text has an explicit length and need not end in a zero byte, so the log prints exactly
    // that many characters.
    AO_INFO("[%s]AO Set water mark info success!, [%.*s]", __func__, static_cast<int>(length), wm.info);
    AO_LOG(AUD_LOG_INFO, "AO Set water mark info success!");
}

// Derives the mode in use and passes its configured gain to the noise suppressor. It must run
// after every change to the selected mode or to one of the three states; the message handlers
// below do this.
void AudAoSetUseLowFreqMode(void)
{
    AudAoLowFreqMode &lf = Ao().lowFreq;
    u32 mode = lf.AoCurLowFreqMode;
    // Selected mode 0 means automatic: 4 if all three states are zero, otherwise 0. A conference
    // status of 1 therefore gives mode 0. A selected mode other than 0 wins over the states.
    if (mode == 0) {
        mode = (lf.confStatus == 0 && lf.doviCastStatus == 0 && lf.wireDoviStatus == 0) ? kLowFreqIdle : kLowFreqInCall;
    }
    AoStore(lf.AoUseLowFreqMode, mode);  // the playback page reads it from the debug thread
    const float gain = XmlGetLowFreqGainbyMode(mode);
    AudAoSetAnsLowFreqGain(gain);
    AO_LOG(AUD_LOG_INFO, "set Low  Freq Mode = %u gainValue = %f", mode, static_cast<double>(gain));
}

void AudAoSetConfStatus(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    SetLowByte(msg, Ao().lowFreq.confStatus, "AO Set Conf Status <%u>!");
}

void AudAoSetDoviCastStatus(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    SetLowByte(msg, Ao().lowFreq.doviCastStatus, "AO Set Dovi Cast Status <%u>!");
}

void AudAoSetWireDoviStatus(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    SetLowByte(msg, Ao().lowFreq.wireDoviStatus, "AO Set Wire Dovi Status <%u>!");
}

// Selecting 0 hands the choice back to the conference and DOVI states. The mode in use is worked
// out again at once.
void AudAoProLowFreqModeMsg(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    if ((msg->sdwParam1 & 0xFFu) > kLowFreqModeMax) {
        return;
    }
    AoStore(Ao().lowFreq.AoCurLowFreqMode, static_cast<u32>(AoP1(msg)));
    AudAoSetUseLowFreqMode();
}

// Appends speech data behind the bytes already stored. Nothing wraps round: once the buffer is
// full, further data is dropped until the write position is reset.
void AudProTTSData(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    AudAoInfo &ao = Ao();
    // Signed, so a negative length is caught by the test below instead of being taken as a huge
    // size.
    const i32 length = static_cast<i32>(AoP2(msg));
    /* Only data the message system delivered is read, never an address
     * named by a parameter. */
    const void *data = length > 0 ? AudioMsgGetData(msg, static_cast<u32>(length)) : nullptr;
    if (data == nullptr) {
        AO_ERR("[%s]Invald TTS Data.", __func__);
        return;
    }
    // Besides a missing buffer, this rules out a write position beyond the end, for which the
    // subtraction below would wrap to a huge room.
    if (ao.ttsBuf != nullptr && ao.ttsWritePos <= ao.ttsBufSize) {
        const u32 room = ao.ttsBufSize - ao.ttsWritePos;
        // Copies what fits: with size 1000, position 900 and length 300, 100 bytes are stored and
        // 200 are lost.
        const u32 n = static_cast<u32>(length) < room ? static_cast<u32>(length) : room;
        memcpy(reinterpret_cast<u8 *>(ao.ttsBuf) + ao.ttsWritePos, data, n);
        ao.ttsWritePos += n;
        ao.ttsFill += n;
    } else {
        AO_ERR("copy tts data failed: %d", static_cast<int>(length));
    }
    // Data that arrives while the switch is off is thrown away by setting both counters back, so
    // it is not heard after a later switch-on.
    if (ao.ttsSwitch == 0) {
        ao.ttsFill = 0;
        ao.ttsWritePos = 0;
    }
}

// Each switch message empties the buffer, even if the value stays the same, so playback starts
// with fresh data. The message is then passed on to the AUDMAEC task.
void AudProTTSSwitch(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    AudAoInfo &ao = Ao();
    AO_INFO("[%s]switch tts, old: %d, new: %d", __func__, static_cast<int>(ao.ttsSwitch), static_cast<int>(AoP1(msg)));
    ao.ttsFill = 0;
    ao.ttsWritePos = 0;
    ao.ttsSwitch = AoP1(msg);
    // A copy is needed because the received message is const and the send call gets a pointer to a
    // message of its own.
    AudioMsg forward = *msg;
    (void)AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDMAEC, &forward, 0);
}

}  // extern "C"
