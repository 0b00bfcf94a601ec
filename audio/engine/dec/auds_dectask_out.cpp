/*
 * The decode task's output tick: per site one frame from the jitter buffer
 * decoded (or concealed), resampled to the work rate, metered, scaled and
 * handed to the codec stream site; the conference log, the reception
 * report and the loss statistics.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <sys/time.h>

#include "acm_nr_lib.h"
#include "acm_pcm_decoder.h"
#include "acm_queue.h"
#include "acm_resample.h"
#include "aud_common.h"
#include "aud_msg.h"
#include "aud_msg_id.h"
#include "auds_codec_stream_process.h"
#include "auds_dectask_internal.h"
#include "auds_queue.h"
#include "os_time.h"

namespace {

const u32 kTaskId = AUD_TASK_AUDDEC;
// Ticks are 8 ms apart, so 125 of them make one second between two reception reports of a site.
const u32 kReportTicks = 125;
const u32 kLogTicks = 125;
const u32 kMaxDecodeSamples = 5760;
// Indexed by site number. Entry 0 stays zero, because AudDecReportDecInfo leaves before storing
// anything for site 0.
AudDecReportInfo g_newestReport[AUD_DEC_SITE_NUM];
AudDecRtpCapture g_rtpCapture;
// Gate of the arrival-time capture. It is read and written atomically, and AudDecRecordRtpTime
// clears it by itself once the table is full.
u32 g_enableRtp = 0;

// DecSampleRate and the decoder's enSampleRate hold rate indices, not Hz. Anything that calculates
// with a rate has to come through here first.
u32 RateHz(u32 index)
{
    return AudioGetSampleRateByIdx(index);
}

// Samples per channel of one 8 ms tick at the site's rate.
u32 TickSamples(const AudDecSiteInfo *s)
{
    // For example 48000 Hz gives 48 * 8 = 384 samples and 16000 Hz gives 16 * 8 = 128. The channel
    // count is not part of the result.
    return RateHz(s->DecSampleRate) / 1000 * 8;
}

// A site can be found by either of its two buffer handles, so AudDecProcess works the same for the
// fixed and the adaptive buffer. The null test keeps a null handle from matching a site that
// simply has one of its handles unset.
AudDecSiteInfo *SiteOfJitter(const void *handle)
{
    for (AudDecSiteInfo &s : g_audDecSites) {
        if (s.InUse != 0 && handle != nullptr && (s.jittBuffHandle == handle || s.acmAjbHandle == handle)) {
            return &s;
        }
    }
    return nullptr;
}

void SendDecodeError()
{
    u32 data[3] = {1, 1, 128};
    AudioMsg msg = {};
    msg.taskId = AUD_TASK_AUDCTRL;
    msg.msgId = MSG_DECODE_ERR;
    // The message carries the address and byte size of a local array, so that address is good only
    // until this function returns.
    msg.sdwParam1 = reinterpret_cast<u64>(data);
    msg.sdwParam2 = sizeof(data);
    const u32 ret = AudsSendDataMsgToAudmCtrl(&msg);
    if (ret != 0) {
        DEC_ERR("[%s]Report Dec ERR Info Failed!, rtn[0x%x]", "AudDecSendDecodeError", ret);
    }
}

// Counts frames decoded without concealment. Only the step from 0 to 1 writes a log line, which
// marks when the site first had real sound.
void DecOkCount(AudDecSiteInfo *s, u32 lost)
{
    if (lost != 0) {
        return;
    }
    s->decOkCnt++;
    if (s->decOkCnt != 1) {
        return;
    }
    struct timeval tv;
    struct tm tmv;
    char text[32];
    // Each call runs only if the one before it succeeded, so text is read only when strftime has
    // filled it. On any failure the line is logged without a time.
    if (gettimeofday(&tv, nullptr) == 0 && localtime_r(&tv.tv_sec, &tmv) != nullptr &&
        strftime(text, sizeof(text), "%Y/%m/%d %H:%M:%S", &tmv) != 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_INFO, "decsite[%d] first play time[%s:%d]", s->SiteIndex, text,
                      static_cast<int>(tv.tv_usec / 1000));
    } else {
        DEC_DEBUG_LOG(AUD_DEC_LOG_INFO, "decsite[%d] first play", s->SiteIndex);
    }
}

// aac_ld: when the decoder finds other settings in the stream than the
// site was made with, the site is made again with the decoder's (once).
void CheckDecoderInfo(AudDecSiteInfo *s)
{
    // Runs after successful and failed decodes alike, so the cost is bounded: once GetDecInfoCnt
    // reaches 1000, or an adaptation was started, the decoder is no longer asked.
    if (s->DecProtocol != AUD_E_PROTOCOL_AAC_LD || s->DecAdapat != 0 || s->GetDecInfoCnt >= 1000) {
        return;
    }
    s->GetDecInfoCnt++;
    ACM_S_DEC_STATUS status;
    memset(&status, 0, sizeof(status));
    const u32 got = AcmDec_Control(static_cast<ACM_S_DEC_OBJ *>(s->acmDecHandle), ACM_DEC_CMD_GET_STATUS, 0, &status,
                                   sizeof(status));
    if (got != 0) {
        DEC_ERR("[%s]Get Dec Status Failed! ret[0x%x]", "AudDecCheckDecoderInfo", got);
        return;
    }
    const ACM_S_DEC_INFO &d = status.stDecInfo;
    // Window type, rate, sub-frame count and channels decide whether the site fits. The packet
    // mode is not compared, though it is passed on when the site is made again.
    if (d.enWinType == s->aacldWinType && d.enSampleRate == s->DecSampleRate && d.ulSubFrameNum == s->subFrameNum &&
        d.enTrack == s->DecChnNum) {
        return;
    }
    // Set before the messages go out, so a failed delete or add is not tried again on the next
    // frame.
    s->DecAdapat = 1;
    const u32 site = s->SiteIndex;
    DEC_ERR("[%s]DecAdapt: siteIndex[%d]", "AudDecCheckDecoderInfo", site);
    DEC_ERR("[%s]Site Info: aacldWinType[0x%x] decSampleRate[0x%x] subFrameNum[%d] decChnNum[0x%x]",
            "AudDecCheckDecoderInfo", s->aacldWinType, s->DecSampleRate, s->subFrameNum, s->DecChnNum);
    DEC_ERR("[%s]Decoder Info: aacldWinType[0x%x] decSampleRate[0x%x] subFrameNum[%d] decChnNum[0x%x]",
            "AudDecCheckDecoderInfo", d.enWinType, d.enSampleRate, d.ulSubFrameNum, d.enTrack);
    // The delete has to go out before the add for the same site index. If it cannot be sent, the
    // add is not sent either and the present decoder stays.
    u32 ret = AudDecSendDelDecoder(site);
    if (ret != 0) {
        DEC_ERR("[%s]DecAdapt: Send Msg To Del Site Failed! siteIndex[%d] ret[0x%x]", "AudDecCheckDecoderInfo", site,
                ret);
        return;
    }
    DEC_ERR("[%s]DecAdapt: Send Msg To Del Site Success! siteIndex[%d]", "AudDecCheckDecoderInfo", site);
    AudDecParam prm;
    // Fields not assigned below go out as zero. The site's identity, payload types, bit rate and
    // transport settings are carried over; rate, channels, sub-frames, window type and packet mode
    // come from the decoder's status.
    memset(&prm, 0, sizeof(prm));
    prm.siteIndex = site;
    prm.NeedMix = s->NeedMix;
    prm.PTVal = s->PTVal;
    prm.FecDecRtpPt = s->FecDecRtpPt;
    prm.protocol = s->DecProtocol;
    prm.bitRate = s->DecRate;
    prm.enablePLC = s->enablePLC;
    prm.aacldLatmBandMode = s->aacldLatmBandMode;
    prm.reportProtocol = s->reportProtocol;
    prm.Trans = s->Trans;
    prm.sampleRate = d.enSampleRate;
    prm.chnNum = d.enTrack;
    prm.subFrameNum = d.ulSubFrameNum;
    prm.aacldWinType = d.enWinType;
    prm.aacldPktMode = d.enPktMode;
    ret = AudDecSendAddDecoder(&prm);
    if (ret != 0) {
        DEC_ERR("[%s]DecAdapt: Send Msg To Add Dec Site Failed! siteIndex[%d] ret[0x%x]", "AudDecAdaptAddDec", site,
                ret);
        return;
    }
    DEC_ERR("[%s]DecAdapt: Send Msg To Add Dec Site Success! siteIndex[%d]", "AudDecAdaptAddDec", site);
}

u32 LostpktDecProc(AudDecSiteInfo *s, const u8 *data, u32 size, i16 *out, u32 *samples, u32 lost)
{
    // Counts concealed frames as well as received ones. It is raised before decoding, so the first
    // frame is number 1 in the start-up test below.
    s->decFrameCnt++;
    // The loss word, and the concealment instance the PCM decoder reads after it.
    const ACM_S_PCM_EXT_INFO flag = {(lost == 1) ? 1u : 0u, 0};
    const u8 *in = data;
    u32 inBytes = size;
    if (lost == 1) {
        s->BadPktCnt++;
        in = s->lastPkt;
        // For a loss the caller's data and size are ignored in favour of the last packet and its
        // length. AudDecProcess sets codeLen even for a packet too big to be kept in lastPkt,
        // hence the cap.
        inBytes = s->codeLen < AUD_DEC_MAX_RTP_PKT ? s->codeLen : AUD_DEC_MAX_RTP_PKT;
    } else {
        s->GoodPktCnt++;
    }
    u32 total = 0;
    const u32 ret = AcmDec_Process(static_cast<ACM_S_DEC_OBJ *>(s->acmDecHandle), in, inBytes, out, &total, &flag);
    if (ret != 0) {
        if (lost == 1) {
            DEC_ERR("[%s]Acm Dec Process Failed! bIsLostPkt[%d] rtn[0x%x]", "AudDecLostpktDecProc", lost, ret);
        } else {
            DEC_ERR("[%s]Acm Dec Process Failed! bIsLostPkt[%d] InputDataSize[%d] rtn[0x%x]", "AudDecLostpktDecProc",
                    lost, size, ret);
        }
        // AudDecProcess compares the settings only after a success, so a failed decode has to do
        // it here. A stream with other settings than the site's may be the very reason for the
        // failure.
        CheckDecoderInfo(s);
        SendDecodeError();
        return AUD_ENG_ERR_STEP_3;
    }
    const u32 cycles = AudsCycles();
    if (s->MinTick == 0 || cycles < s->MinTick) {
        s->MinTick = cycles;
    }
    // The decoder's total covers all channels: 1920 samples on 2 channels are 960 per channel. A
    // channel count of 0 gives 0 instead of a division by zero.
    const u32 perChannel = (s->DecChnNum != 0) ? total / s->DecChnNum : 0;
    s->expectPktSize = perChannel;
    *samples = total;
    // The first three Opus frames are played as silence. The sample count is left alone, so the
    // credit and the output timing run on as with sound.
    if (s->DecProtocol == AUD_E_PROTOCOL_OPUS && s->decFrameCnt <= 3) {
        memset(out, 0, total * sizeof(i16));
    }
    // Without a valid last packet there is nothing to conceal from, so the output is silence.
    // AudDecProcess drops the packet after each concealment, which means that only the first loss
    // after a good frame can be heard and the rest of the run is silent.
    if (lost == 1 && s->lastPktValid == 0) {
        memset(out, 0, total * sizeof(i16));
    }
    return 0;
}

// Reads the newest frame of a site into out (the decoded samples of all
// channels, *samples their total); 0 when there is output, 1 when the
// credit covers the tick, else an error.
u32 GetPcmData(AudDecSiteInfo *s, i16 *out, u32 *samples)
{
    // pcmCredit is the number of samples per channel already delivered ahead of the clock. With
    // 960-sample frames at 48 kHz and 384 needed, the first tick decodes and leaves 576, the
    // second spends 384 and leaves 192, and the third decodes again and leaves 768.
    const u32 needed = TickSamples(s);
    // The comparison is strict: a credit exactly equal to the tick still fetches a frame. Errors
    // further down leave the credit as it was, so the next tick tries again.
    if (s->pcmCredit > needed) {
        s->pcmCredit -= needed;
        return 1;
    }
    u32 length = 0;
    const u32 got = AudioJitBufGetPacket(static_cast<AudioJitBuf *>(s->jittBuffHandle), s->pktBuf, &length);
    u32 ret;
    const char *kind;
    if (got == 0) {
        // At least one payload byte must follow the RTP header. This also keeps the subtraction of
        // the header length below from wrapping.
        if (length < AUD_DEC_RTP_HEAD_LEN + 1 || length > sizeof(s->pktBuf)) {
            DEC_ERR("[%s]Bad Rtp Pkt Size, ulRtpPktSize[%u]", "AudDecGetPcmData", length);
            return AUD_ENG_ERR_BAD_VALUE;
        }
        kind = "good_frame";
        ret = AudDecProcess(s->jittBuffHandle, s->pktBuf + AUD_DEC_RTP_HEAD_LEN, length - AUD_DEC_RTP_HEAD_LEN, out,
                            samples, 0, 0);
    } else {
        // Any failure to get a packet counts as a loss and is concealed, so the tick still has
        // output. The data and size given here are placeholders in effect, since LostpktDecProc
        // uses lastPkt with codeLen.
        kind = "bad_frame";
        ret = AudDecProcess(s->jittBuffHandle, s->lastPkt, s->ulSendFrameLen, out, samples, 1, 0);
    }
    if (ret != 0) {
        DEC_ERR("[%s]AudDecProcess() Failed, rtn[%#x]", "AudDecGetPcmData", ret);
        return AUD_ENG_ERR_STEP_3;
    }
    const u32 perChannel = (s->DecChnNum != 0) ? *samples / s->DecChnNum : 0;
    // A frame shorter than a tick is refused before the credit is touched, because the unsigned
    // perChannel - needed would wrap to a huge credit and silence the site for a long time.
    if (perChannel < needed) {
        DEC_ERR("[%s]%s:ulDecOutSampleNum<%u> < ulTimerSampleNum<%u>", "AudDecGetPcmData", kind, perChannel, needed);
        memset(out, 0, *samples * sizeof(i16));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    s->pcmCredit += perChannel - needed;
    return 0;
}

// The adaptive buffer's next 10 ms (planar, in the buffer's memory) under
// the same credit rule; *samples counts all channels.
u32 AjbGetPcmData(AudDecSiteInfo *s, i16 **pcm, u32 *samples)
{
    if (s->acmAjbHandle == nullptr) {
        DEC_CHECK_PTR("decSiteInfoPtr->acmAjbHandle");
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // With 480 samples per channel at 48 kHz each fetch adds 480 - 384 = 96. Five ticks bring the
    // credit to 480, and the sixth spends 384 of it without a fetch.
    const u32 needed = TickSamples(s);
    if (s->pcmCredit > needed) {
        s->pcmCredit -= needed;
        return 1;
    }
    u16 length = 0;
    const i32 ret = JVQ_JB_GetPcmData(static_cast<JVQ_JB_Obj *>(s->acmAjbHandle), pcm, &length);
    if (ret != 0 || *pcm == nullptr) {
        DEC_ERR("[%s]AudDecGetPcmData()  JVQ_JB_GetPcmData Failed, enRet[%#x]", "AudDecAjbGetPcmData",
                static_cast<u32>(ret));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // length counts one channel. As in GetPcmData, the test must come before the credit is raised,
    // since the difference is unsigned.
    if (length < needed) {
        DEC_ERR("[%s]uwDecOutSampleNum<%u> < ulTimerSampleNum<%u>", "AudDecAjbGetPcmData", length, needed);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    s->pcmCredit += length - needed;
    *samples = static_cast<u32>(length) * (s->DecChnNum != 0 ? s->DecChnNum : 1);
    return 0;
}

void CalVol(AudDecSiteInfo *s, const i16 *pcm, u32 perChannel, u32 channels)
{
    // Levels are measured on every fourth output frame. The samples are planar, one channel after
    // the other, so channel k starts at k * perChannel.
    if (s->volFrameCnt % 4 == 0) {
        (void)AudVolumeCalc(&s->volInfo[0], pcm, perChannel);
        // Stereo uses slots 0 and 2 and leaves slot 1 as it was; three or more channels fill 0, 1
        // and 2. Readers of volInfo must not take slot 1 for the right channel.
        if (channels == 2) {
            (void)AudVolumeCalc(&s->volInfo[2], pcm + perChannel, perChannel);
        } else if (channels >= 3) {
            (void)AudVolumeCalc(&s->volInfo[1], pcm + perChannel, perChannel);
            (void)AudVolumeCalc(&s->volInfo[2], pcm + 2 * perChannel, perChannel);
        }
        s->volCalls++;
        // All slots enter the statistics, including those not measured for this channel count,
        // with the level they last held.
        for (u32 m = 0; m < AUD_DEC_VOL_CHANNELS; m++) {
            const u32 level = static_cast<u16>(s->volInfo[m].volLevel);
            if (level < s->volMin[m]) {
                s->volMin[m] = level;
            }
            if (level > s->volMax[m]) {
                s->volMax[m] = level;
            }
            s->volSum[m] += level;
            // A history slot keeps the highest level seen while it is the current one. ConfLog
            // sets it back to 0 after printing, so the next pass round the ring starts afresh.
            u32 &slot = s->volHistory[m][s->volWritePos % AUD_DEC_VOL_HISTORY];
            if (level > slot) {
                slot = level;
            }
        }
        // One slot spans 25 measurements, which is 100 output frames. The position only grows and
        // is reduced modulo the ring size on access.
        if (s->volCalls % 25 == 0) {
            s->volWritePos++;
        }
    }
    // The last measured value is added on every frame, also on the three between measurements.
    // That is why the sum is divided by 250 frames and not by the number of measurements.
    s->volDbSum += s->volInfo[0].volDb;
    s->volFrameCnt++;
    if (s->volFrameCnt % 250 == 0) {
        s->volAvg = static_cast<i32>(s->volDbSum / 250.0);
        s->volDbSum = 0;
    }
}

// On entry *samples counts all channels; on success it is the count per channel at the work rate.
// On an error it is left unchanged and out must not be sent.
u32 OutSendOutPreProcess(AudDecSiteInfo *s, const i16 *in, u32 *samples, i16 *out)
{
    const u32 channels = s->DecChnNum != 0 ? s->DecChnNum : 1;
    u32 perChannel = *samples / channels;
    const i16 *src = in;
    const u32 work = g_audDecTaskInfo[AUD_DEC_TW_WORK_RATE];
    // Both sides are rate indices. When they agree, the resampler is skipped and a site without
    // decSrcHandle still works.
    if (work != s->DecSampleRate) {
        if (s->decSrcHandle == nullptr) {
            DEC_ERR("[%s]Invalid Src handle, SiteIndex[%u]", "AudDecOutSendOutPreProcess", s->SiteIndex);
            return AUD_ENG_ERR_NULL_HANDLE;
        }
        i16 *converted = nullptr;
        u32 outMono = 0;
        const u32 ret =
            AcmSrc_Process(s->decSrcHandle, in, perChannel, channels, s->DecSampleRate, &converted, &outMono, work);
        if (ret != 0 || converted == nullptr) {
            DEC_ERR("[%s]Src failed, SiteIndex[%u], decSampleRate[0x%x] monoSampleNum[%d]",
                    "AudDecOutSendOutPreProcess", s->SiteIndex, s->DecSampleRate, perChannel);
            return AUD_ENG_ERR_STEP_3;
        }
        // The result lies in memory that the resampler hands back and that is not freed here. The
        // copy into out below is what may be changed.
        src = converted;
        perChannel = outMono;
    }
    const u32 bytes = perChannel * channels * sizeof(i16);
    // out must hold AUD_DEC_OUT_BUF_BYTES. The test follows the resampling because a higher work
    // rate makes the frame longer than the decoded one.
    if (bytes > AUD_DEC_OUT_BUF_BYTES) {
        DEC_ERR("[%s]to out buf failed, SiteIndex[%u], decSampleRate[0x%x] monoSamples[%d]",
                "AudDecOutSendOutPreProcess", s->SiteIndex, s->DecSampleRate, perChannel);
        return AUD_ENG_ERR_NAME_COPY;
    }
    memcpy(out, src, bytes);
    // The level is taken before the gain, so meters and logs show what was received, independent
    // of outGain.
    CalVol(s, out, perChannel, channels);
    AudDigitGain(out, perChannel * channels, static_cast<i32>(s->outGain));
    *samples = perChannel;
    return 0;
}

// The conference log's line of the adaptive jitter buffer: its statistics
// and run parameters, zeros for a site without one.
void AjbLog(const AudDecSiteInfo *s)
{
    JbRunParams run;
    JbStatisticsInfo stat;
    memset(&run, 0, sizeof(run));
    memset(&stat, 0, sizeof(stat));
    u32 held = 0;
    if (s->acmAjbHandle != nullptr) {
        JVQ_JB_Obj *jb = static_cast<JVQ_JB_Obj *>(s->acmAjbHandle);
        if (JVQ_JB_GetRunParams(jb, &run) != 0) {
            // Cleared again so that nothing a failed call may have left in the structure reaches
            // the log.
            memset(&run, 0, sizeof(run));
        }
        if (JVQ_JB_GetStatisticsInfo(jb, &stat) != 0) {
            memset(&stat, 0, sizeof(stat));
        }
        if (JVQ_JB_GetPackNuminJB(jb, &held) != 0) {
            held = 0;
        }
    }
    DEC_TRACE(AUD_TRACE_WARNING,
              " ajbinfo:lostRate[%0.2f] latelRt[%0.2f] tollRt[%0.2f] blokRt[%0.2f] CntInJitt[%d] jbtollCnt[%u] rCnt[%d] "
              "aveNetDelay[%0.1f] avejit[%0.1f] tolDly[%d] tolDlyprd[%d] bufDly[%u] curJit[%d] outOrder[%d] "
              "maxOrderAve[%d] outOrderThd[%u]",
              stat.fJBOutLossRate, stat.fTooLateToLossRate, stat.fTotalLossRate, stat.fBlockRate, held,
              run.ulJBTotalLostPacketNum, run.lPacketsReceivedNum_sum, run.fAveNetDelay, run.fAveJitter,
              run.lEstTotalDelay, run.lEstTotalDelayPeriod, run.uiCurrentBuffingDelay, run.iCurrentJitter,
              run.iNetOutOfOrder, run.lMaxOutOfOrderInterval, run.ulOutOfOrderThreshOld);
}

// The receiver's status for the conference log, zeros when there is none
// or it cannot be read.
ZovEVEDecStatus ZovEveStatus(const AudDecSiteInfo *s)
{
    ZovEVEDecStatus status;
    memset(&status, 0, sizeof(status));
    if (s->zovEveHandle == nullptr ||
        JVQ_ZovEVE_GetDecStatus(static_cast<ZovEVEInstance *>(s->zovEveHandle), reinterpret_cast<u32 *>(&status)) != 0) {
        memset(&status, 0, sizeof(status));
    }
    return status;
}

void ConfLog(AudDecSiteInfo *s)
{
    s->confFrameCnt++;
    const u32 c = s->confFrameCnt;
    // At 8 ms a tick this logs once a second from tick 125 to tick 1125, then once a minute at
    // 7500, 15000 and so on.
    if (!((c < 1250 && c % kLogTicks == 0) || c % 7500 == 0)) {
        return;
    }
    const ZovEVEDecStatus zov = ZovEveStatus(s);
    char hist[3][200];
    for (u32 m = 0; m < AUD_DEC_VOL_CHANNELS; m++) {
        hist[m][0] = '\0';
        if (s->volSum[m] == 0) {
            (void)snprintf(hist[m], sizeof(hist[m]), "0...");
            continue;
        }
        size_t used = 0;
        // Levels are 16-bit, so at most four hex digits. The loop condition leaves five bytes or
        // more for them and the terminator. The slot at volWritePos is still being filled and is
        // left for the next line.
        for (u32 p = s->volReadPos; p < s->volWritePos && used + 4 < sizeof(hist[m]); p++) {
            u32 &slot = s->volHistory[m][p % AUD_DEC_VOL_HISTORY];
            used += static_cast<size_t>(snprintf(hist[m] + used, sizeof(hist[m]) - used, "%x", slot));
            slot = 0;
        }
    }
    DEC_TRACE(AUD_TRACE_WARNING,
              "DS[%u, %u] Mt[%u] rP[%u] rF[%u] rR[%u] dR[%u] pR[%u] fRP[%u] lP[%u] sdRtcp[%u] netDth[%d] netLtR[%d] "
              "rBW[%d] rCnt[%d] lCnt[%d] rcyCnt[%d] SfuVol[%d] VOL[%u %u %u](%u %u %u|%u %u %u) DecVol[%s|%s|%s]",
              s->SiteIndex, c, s->bMicMute, s->rcvPktCnt, s->rcvFecPktCnt, s->rcvRtpPktCnt, s->dropPktCnt,
              s->GoodPktCnt, s->fecRecoverCnt, s->BadPktCnt, s->rtcpSendCnt, static_cast<i32>(zov.uiRedBlocks),
              static_cast<i32>(zov.uiLossRate), static_cast<i32>(zov.uiRecvBw), static_cast<i32>(zov.uiRecvCnt),
              static_cast<i32>(zov.uiGapLoss), static_cast<i32>(zov.uiRedToBuffer), s->volumeValue,
              static_cast<u32>(s->volInfo[0].volLevel), static_cast<u32>(s->volInfo[1].volLevel),
              static_cast<u32>(s->volInfo[2].volLevel), s->volMin[0], s->volMax[0], s->volSum[0], s->volMin[1],
              s->volMax[1], s->volSum[1], hist[0], hist[1], hist[2]);
    // Minimum, maximum and sum describe the time since the last log line only. 255 and 0 are the
    // starting points from which the next levels move them.
    for (u32 m = 0; m < AUD_DEC_VOL_CHANNELS; m++) {
        s->volMin[m] = 255;
        s->volMax[m] = 0;
        s->volSum[m] = 0;
    }
    // Marks the printed part of the history as read, so the next line begins with the slot that is
    // current now.
    s->volReadPos = s->volWritePos;
    AjbLog(s);
}

// One frame of a site's PCM for this tick from the jitter buffer it uses:
// 0 with *pcm and *samples (all channels) set, 1 when the credit covers the
// tick, else an error. *owned is the buffer to free afterwards.
u32 ProcSiteAjb(AudDecSiteInfo *s, i16 **pcm, u32 *samples, i16 **owned)
{
    *owned = nullptr;
    if (s->enableAjb != 0) {
        const i32 status = JVQ_JB_CheckBufStatus(static_cast<JVQ_JB_Obj *>(s->acmAjbHandle));
        if (status == JVQ_JB_ERR_REINIT) {
            // The re-initialisation is itself an argument of the log call, so this line does real
            // work and cannot be dropped as mere logging.
            DEC_ERR("[%s]aud dec ajb init, ret:%d", "AudDecProcSiteAjb", AudDecAjbReInit(s->SiteIndex));
        } else if (status != 0) {
            // Neither a bad status nor a re-initialisation ends the tick. The fetch below is tried
            // regardless, and its result is what the caller sees.
            DEC_ERR("[%s]ajb status check failed, ret[%d]", "AudDecProcSiteAjb", status);
        }
        const u32 ret = AjbGetPcmData(s, pcm, samples);
        if (ret != 0 && ret != 1) {
            DEC_ERR("[%s]AudDecAjbGetPcmData() Failed, rtn[%#x]", "AudDecProcSiteAjb", ret);
        }
        return ret;
    }
    const u32 frameBytes = s->ulSendFrameLen * 6 * (s->DecProtocol == AUD_E_PROTOCOL_AAC_LD ? s->subFrameNum : 1);
    // Zero means the site has no frame length or, for aac_ld, no sub-frames, so there is nothing
    // sensible to decode into.
    if (frameBytes == 0) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // Room for the longest frame a packet may decode to (120 ms at 48 kHz
    // per channel), whatever the site's own frame length.
    const u32 channelCount = s->DecChnNum != 0 ? s->DecChnNum : 1;
    // For two channels this is 5760 * 2 * 2 = 23040 bytes. The larger of this and the site's own
    // size is allocated.
    const u32 maxBytes = kMaxDecodeSamples * channelCount * static_cast<u32>(sizeof(i16));
    i16 *frame = static_cast<i16 *>(calloc(1, frameBytes > maxBytes ? frameBytes : maxBytes));
    if (frame == nullptr) {
        DEC_ERR("[%s]Malloc For Matrix Failed!", "AudDecProcSiteAjb");
        return AUD_ENG_ERR_NULL_HANDLE;
    }
    const u32 ret = GetPcmData(s, frame, samples);
    // Also taken when the credit covers the tick, which is no error and therefore not logged. The
    // frame is freed here and *owned stays null, so the caller has nothing to release.
    if (ret != 0) {
        if (ret != 1) {
            DEC_ERR("[%s]AudDecGetPcmData() Failed, rtn[%#x]", "AudDecProcSiteAjb", ret);
        }
        free(frame);
        return ret;
    }
    *pcm = frame;
    *owned = frame;
    return 0;
}

// One site's tick.
void SiteTick(AudDecSiteInfo *s, u32 sitesInUse)
{
    const u32 site = s->SiteIndex;
    if (s->jittBuffHandle == nullptr && s->acmAjbHandle == nullptr) {
        DEC_ERR("[%s]ACM AJB/JittBuff Isn't Init, Get Data Failed! SiteIndex[%d]", "AudDecGetOutData", site);
        return;
    }
    // ConfLog raises confFrameCnt and the report that follows tests the same counter, so this
    // order decides on which tick a report is due. Both run on ticks without PCM too.
    ConfLog(s);
    (void)AudDecReportDecInfo(site);
    if (s->zovEVEEnable != 0) {
        (void)AudDecProcSiteZovEVE(site);
    }
    // The call takes no site, only the value 0. It is repeated on each tick while more than one
    // site is in use, and nothing here sets it back.
    if (sitesInUse > 1) {
        (void)JVQ_JB_SetAiPlcSwitch(0);
    }
    s->outTickCnt++;
    i16 *pcm = nullptr;
    i16 *owned = nullptr;
    u32 samples = 0;
    // A result of 1 is the normal case of a tick covered by credit: nothing is sent and nothing is
    // owned, so returning here leaks no memory.
    if (ProcSiteAjb(s, &pcm, &samples, &owned) != 0) {
        return;
    }
    const u32 channels = s->DecChnNum != 0 ? s->DecChnNum : 1;
    i16 copy[AUD_DEC_OUT_BUF_BYTES / sizeof(i16)];
    if (s->bLongLost != 0) {
        // The adaptive buffer's own memory is not written.
        if (owned == nullptr) {
            // A frame too big for the copy is dropped. Returning directly is fine because owned is
            // null on this path.
            if (samples > sizeof(copy) / sizeof(copy[0])) {
                return;
            }
            memcpy(copy, pcm, samples * sizeof(i16));
            pcm = copy;
        }
        // Long losses mute the first two channels only. With three channels of 480 samples, 2 *
        // 480 = 960 are cleared and the third channel's 480 remain.
        const u32 muted = channels < 2 ? channels : 2;
        memset(pcm, 0, (samples / channels) * muted * sizeof(i16));
    }
    i16 out[AUD_DEC_OUT_BUF_BYTES / sizeof(i16)];
    // n goes in as the total of all channels and comes back per channel, which is how the send
    // call below takes it.
    u32 n = samples;
    u32 r = OutSendOutPreProcess(s, pcm, &n, out);
    if (r != 0) {
        DEC_ERR("[%s]dec site[%d] out data pre process failed, rtn[0x%x]", "AudDecGetOutData", site, r);
    } else {
        r = AudsDecodeSiteOutDataSendOut(site, channels, out, n);
        if (r != 0) {
            DEC_ERR("[%s]dec site[%d] out data send out failed, rtn[%#x]", "AudDecGetOutData", site, r);
        }
    }
    // Done at one tick only, about 300 * 8 ms = 2.4 s after counting began, and only if that tick
    // had PCM. More than three waiting nodes are thrown away, which removes the delay they stand
    // for.
    if (s->outTickCnt == 300) {
        const u32 q = Q_DEC_OUT01_AO_MATRIX_F + site;
        u32 err = 0;
        if (AcmQueGetQNodeNum(AudsQueHandlePtr(), q, &err) > 3) {
            (void)AcmClearQueNodeEx(AudsQueHandlePtr(), q, __FILE__, __LINE__);
        }
    }
    // Null for the adaptive buffer, whose memory stays its own; free accepts that.
    free(owned);
}

// The fixed jitter buffer's side of AudDecGetJittBuffLostRate.
u32 FixedLossRate(AudDecSiteInfo *s)
{
    AudioJitBufStatus status;
    memset(&status, 0, sizeof(status));
    const u32 ret = AudioJitBufGetStatus(static_cast<AudioJitBuf *>(s->jittBuffHandle), &status);
    if (ret != 0) {
        DEC_ERR("[%s]AudioJitBufGetStatus Failed! lRet[0x%x]", __func__, ret);
        return 1;
    }
    const u32 given = status.udwSendPkt;
    const u32 lost = status.udwLostPkt;
    // A count lower than at the last call means that the buffer started counting anew. The
    // differences would wrap, so the new counts are taken as they are and the rate is set to 100.
    if (given < s->jittLastRcv) {
        s->jittPeriodTotalRtpCnt = given;
        s->jittPeriodLostRtpCnt = lost;
        s->jittPeriodLostRate = 100;
    } else {
        // For example, going from 1000 to 1125 packets and from 10 to 15 lost gives 125, 5 and a
        // rate of 5 * 100 / 125 = 4 percent.
        s->jittPeriodTotalRtpCnt = given - s->jittLastRcv;
        s->jittPeriodLostRtpCnt = lost - s->jittLastLost;
        s->jittPeriodLostRate =
            s->jittPeriodTotalRtpCnt == 0 ? 0 : s->jittPeriodLostRtpCnt * 100u / s->jittPeriodTotalRtpCnt;
    }
    s->jittTotalRcvRtpCnt = given;
    s->jitTotalLostRtpCnt = lost;
    s->jittLastRcv = given;
    s->jittLastLost = lost;
    return 0;
}

// The adaptive buffer's side: its statistics and run parameters.
u32 AjbLossRate(AudDecSiteInfo *s)
{
    JVQ_JB_Obj *jb = static_cast<JVQ_JB_Obj *>(s->acmAjbHandle);
    if (jb == nullptr) {
        DEC_ERR("[%s]Invaled AJBHandle!", "AudDecGetJittBuffLostRate");
        return 1;
    }
    // Statistics and run parameters are kept in the site. If either read fails, the counters and
    // the baseline for the next period stay as they were.
    i32 ret = JVQ_JB_GetStatisticsInfo(jb, &s->ajbStat);
    if (ret != 0) {
        DEC_ERR("[%s]JVQ_JB_GetStatisticsInfo Failed! lRet[0x%x]", "AudDecGetJittBuffLostRate", static_cast<u32>(ret));
        return 1;
    }
    ret = JVQ_JB_GetRunParams(jb, &s->ajbRunParams);
    if (ret != 0) {
        DEC_ERR("[%s]JVQ_JB_GetRunParams Failed! lRet[%d]", "AudDecGetJittBuffLostRate", ret);
        return 1;
    }
    const JbRunParams &run = s->ajbRunParams;
    s->jittTotalRcvRtpCnt = run.lPacketsReceivedNum_sum;
    s->jitTotalLostRtpCnt = run.lPacketsLostNum_sum;
    s->jittPeriodTotalRtpCnt = run.lPacketsReceivedNum_sum - s->jittLastRcv;
    // Unlike the received count, the period's loss is taken directly from the buffer and not as a
    // difference. The rate below is likewise the buffer's own, with its fraction cut off.
    s->jittPeriodLostRtpCnt = run.lPacketsLostNum;
    s->jittPeriodLostRate = static_cast<u32>(s->ajbStat.fTotalLossRate);
    s->jittLastRcv = run.lPacketsReceivedNum_sum;
    s->jittLastLost = run.lPacketsLostNum_sum;
    return 0;
}

}  // namespace

extern "C" {

u32 AudDecProcess(void *jitterHandle, const u8 *data, u32 size, i16 *out, u32 *outSamples, u32 lostFlag, u32 extra)
{
    (void)extra;
    if (jitterHandle == nullptr || out == nullptr || outSamples == nullptr) {
        DEC_CHECK_PTR(jitterHandle == nullptr ? "amcAjbHandle" : (out == nullptr ? "decOutDataPtr" : "outSampleNumPtr"));
        return AUD_ENG_ERR_NULL_PTR;
    }
    // The caller passes only the buffer handle, so the site has to be looked up before anything
    // can be counted or decoded.
    AudDecSiteInfo *s = SiteOfJitter(jitterHandle);
    if (s == nullptr) {
        DEC_ERR("[%s]Can't Get Dec Site, Dec Process Failed!", __func__);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    if (s->acmDecHandle == nullptr) {
        DEC_ERR("[%s]Acm Dec Handle Is NULL, Dec Process Failed! SiteIndex[%d]", __func__, s->SiteIndex);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    u32 ret;
    if (lostFlag == 1) {
        s->continuousLostCnt++;
        // Set once the run of losses goes beyond the limit, not on reaching it. SiteTick then
        // mutes the output until the next received frame.
        if (s->continuousLostCnt > AUD_DEC_LONG_LOST_FRAMES) {
            s->bLongLost = 1;
        }
        ret = LostpktDecProc(s, data, size, out, outSamples, 1);
        // Must follow the decode, which still reads lastPkt. Further losses in the same run then
        // find lastPktValid at 0 and give silence.
        memset(s->lastPkt, 0, sizeof(s->lastPkt));
        s->lastPktValid = 0;
    } else {
        s->bLongLost = 0;
        s->codeLen = size;
        s->continuousLostCnt = 0;
        // The packet is saved before decoding so that it is there for a following loss. One that
        // is null or too long is not stored, and the earlier packet stays in place.
        if (data != nullptr && size <= sizeof(s->lastPkt)) {
            memcpy(s->lastPkt, data, size);
            s->lastPktValid = 1;
        }
        ret = LostpktDecProc(s, data, size, out, outSamples, lostFlag);
        // A flag other than 0 or 1 decodes the data as received but does not keep it for
        // concealment.
        if (lostFlag != 0) {
            memset(s->lastPkt, 0, sizeof(s->lastPkt));
            s->lastPktValid = 0;
        }
    }
    if (ret == 0) {
        // The failing case has already made this check inside LostpktDecProc, so it runs once per
        // frame either way.
        CheckDecoderInfo(s);
        DecOkCount(s, lostFlag == 1 ? 1 : 0);
    }
    return ret;
}

u32 AudDecGetOutData(AudioMsg *msg)
{
    if (msg == nullptr) {
        DEC_CHECK_PTR("pstMsg");
        return AUD_ENG_ERR_NULL_PTR;
    }
    if (msg->msgId != MSG_DEC_GET_DATA_TIMER) {
        DEC_ERR("[%s]Unknow Msg, Get Dec Out Data Failed! SendTsk[0x%x] MsgID[0x%x]", __func__, msg->taskId,
                static_cast<u32>(msg->msgId));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    g_audDecTaskInfo[AUD_DEC_TW_TICKS]++;
    // The sites are counted before the first one is processed, because SiteTick's behaviour
    // depends on how many there are.
    u32 inUse = 0;
    for (const AudDecSiteInfo &s : g_audDecSites) {
        inUse += (s.InUse != 0) ? 1 : 0;
    }
    // Stored atomically so that a reader in another thread gets a whole value. Relaxed order is
    // enough, as no other data is published with it.
    __atomic_store_n(&g_audDecTaskInfo[AUD_DEC_TW_SITES_IN_USE], inUse, __ATOMIC_RELAXED);
    for (AudDecSiteInfo &s : g_audDecSites) {
        if (s.InUse != 0) {
            // A site that fails logs its own error and does not keep the others from their tick;
            // the function still returns 0.
            SiteTick(&s, inUse);
        }
    }
    return 0;
}

u32 AudDecCalacLossInfo(u32 site)
{
    if (site > AUD_DEC_MAX_SITE_INDEX) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AudDecSiteInfo *s = &g_audDecSites[site];
    // The marks hold the counters as of the last call, so each delta covers the time between two
    // calls.
    s->seqDelta = s->lastRcvSeq - s->markSeq;
    s->rcvDelta = s->rcvRtpPktCnt - s->markRcv;
    u32 ret = 0;
    if (s->zovEVEEnable != 0) {
        // The receiver measures the loss the network did.
        ZovEVEInstance *z = static_cast<ZovEVEInstance *>(s->zovEveHandle);
        ZovEVERunParams run;
        ZovEVEDecStatus status;
        if (z == nullptr || JVQ_ZovEVE_GetRunParams(z, &run) != 0 ||
            JVQ_ZovEVE_GetDecStatus(z, reinterpret_cast<u32 *>(&status)) != 0) {
            DEC_ERR("[%s]packet loss information cannot be calculated", "AudDecCalacLossInfo");
            ret = AUD_ENG_ERR_STEP_2;
        } else {
            s->lostTotal = status.uiGapLoss;
            s->lossRate = status.uiLossRate / 10;
        }
    } else {
        // A packet rebuilt by FEC was still lost on the way, so it counts as loss beside the
        // concealed ones. With 3 recovered, 2 concealed and 100 received the rate is 5 * 100 / 100
        // = 5.
        s->recoverDelta = s->fecRecoverCnt - s->markRecover;
        s->lostDelta = s->BadPktCnt - s->markLost;
        s->lossDelta = s->recoverDelta + s->lostDelta;
        s->lostTotal = s->BadPktCnt + s->fecRecoverCnt;
        // Nothing received in the interval is taken as total loss, which also avoids dividing by
        // zero.
        if (s->rcvDelta == 0) {
            s->lossRate = 100;
        } else {
            // Worked out in 64 bits so the product cannot overflow. Losses are set against
            // received packets, so 30 lost to 20 received would be 150 and is capped at 100.
            const u64 rate = static_cast<u64>(s->lossDelta) * 100u / s->rcvDelta;
            s->lossRate = rate > 100 ? 100 : static_cast<u32>(rate);
        }
    }
    // The marks move even when the receiver's status could not be read. Every call closes the
    // interval, so a further caller would shorten the one that the reports measure.
    s->markRecover = s->fecRecoverCnt;
    s->markLost = s->BadPktCnt;
    s->markSeq = s->lastRcvSeq;
    s->markRcv = s->rcvRtpPktCnt;
    return ret;
}

// Reading also moves the baseline for the next period. Both result pointers may be null, which
// AudDecGetReportInfo uses just to refresh the site's figures.
u32 AudDecGetJittBuffLostRate(u32 site, u32 *totalLost, u32 *rate)
{
    if (site > AUD_DEC_MAX_SITE_INDEX) {
        DEC_ERR("[%s]Invalid SiteIndex[%u]", __func__, site);
        return AUD_ENG_ERR_NULL_PTR;
    }
    AudDecSiteInfo *s = &g_audDecSites[site];
    if (s->InUse == 0) {
        DEC_ERR("[%s]Site is Unuse! ulSiteIndex[%d]", __func__, site);
        return AUD_ENG_ERR_NULL_PTR;
    }
    if (s->enableAjb != 0) {
        if (AjbLossRate(s) != 0) {
            return 1;
        }
    } else if (FixedLossRate(s) != 0) {
        return 1;
    }
    if (totalLost != nullptr) {
        *totalLost = s->jitTotalLostRtpCnt;
    }
    if (rate != nullptr) {
        *rate = s->jittPeriodLostRate;
    }
    return 0;
}

u32 AudDecGetReportInfo(u32 site, AudDecReportInfo *report)
{
    if (site > AUD_DEC_MAX_SITE_INDEX || report == nullptr) {
        return AUD_ENG_ERR_NULL_PTR;
    }
    AudDecSiteInfo *s = &g_audDecSites[site];
    if (s->InUse == 0) {
        DEC_ERR("[%s]siteIndex[%d] is not in use!", __func__, site);
        return 0xEF00Fu;
    }
    u32 ret = AudDecCalacLossInfo(site);
    // A failed loss calculation does not stop the report: its two loss fields keep what the caller
    // put there, the jitter buffer figures are not refreshed, and the function still goes on to
    // return 0.
    if (ret != 0) {
        DEC_ERR("[%s]calc packet loss information failed, site[%u]", "AudDecGetPktLostRate", site);
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "get pkt lost info faied, ret[%d]", ret);
    } else {
        report->pktLostRate = s->lossRate;
        report->pktLostTotalCnt = s->lostTotal;
        if (AudDecGetJittBuffLostRate(site, nullptr, nullptr) != 0) {
            DEC_ERR("[%s]get ajb/jb loss rate failed, site[%u]", "AudDecGetPktLostRate", site);
        }
    }
    u32 info[5];
    (void)AudGetDecCodecInfo(site, info);
    report->protocol = info[0];
    report->sampleRate = info[1];
    report->bitRate = info[2];
    report->chnNum = info[3];
    report->ptVal = info[4];
    // Zero stands for a fixed buffer as well as for an adaptive one whose parameters could not be
    // read.
    report->totalDelay = 0;
    report->aveDelay = 0;
    report->aveJitt = 0;
    report->curJitt = 0;
    if (s->enableAjb != 0) {
        // Delay and jitter of the adaptive buffer; the fixed one has none.
        const i32 got = s->acmAjbHandle != nullptr
                            ? JVQ_JB_GetRunParams(static_cast<JVQ_JB_Obj *>(s->acmAjbHandle), &s->ajbRunParams)
                            : JVQ_JB_ERR_NULL;
        if (got != 0) {
            DEC_ERR("[%s]get ajb run params failed! ret[%d]", "AudDecGetDelayAndJitter", got);
            DEC_ERR("[%s]update delay jitt info failed, ret[0x%x]", __func__, static_cast<u32>(got));
        } else {
            const JbRunParams &run = s->ajbRunParams;
            // Delays are reported as absolute values. Negating in 64 bits keeps the most negative
            // 32-bit value from overflowing. Jitter is treated differently: negative values become
            // 0.
            report->totalDelay = static_cast<u32>(run.lEstTotalDelay < 0 ? -static_cast<i64>(run.lEstTotalDelay)
                                                                          : run.lEstTotalDelay);
            report->aveDelay = static_cast<u32>(run.fAveNetDelay < 0 ? -run.fAveNetDelay : run.fAveNetDelay);
            report->aveJitt = run.fAveJitter > 0 ? static_cast<u32>(run.fAveJitter) : 0;
            report->curJitt = run.iCurrentJitter > 0 ? static_cast<u32>(run.iCurrentJitter) : 0;
        }
    }
    return 0;
}

u32 AudDecReportDecInfo(u32 site)
{
    if (site > AUD_DEC_MAX_SITE_INDEX) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AudDecSiteInfo *s = &g_audDecSites[site];
    // confFrameCnt is raised by ConfLog in the same tick, so a report is due when it reaches 125,
    // 250 and so on. Calling this without ConfLog would repeat or miss reports.
    if (s->confFrameCnt % kReportTicks != 0 || s->inLoop != 0) {
        return 0;
    }
    // Site 0 is never reported. Each time one would be due, only its reportFailed counter goes up.
    if (site == 0) {
        s->reportFailed++;
        return 0;
    }
    AudDecReportInfo report;
    memset(&report, 0, sizeof(report));
    u32 ret = AudDecGetReportInfo(site, &report);
    // The report is sent even if collecting it failed, with zeros in the fields not reached.
    if (ret != 0) {
        DEC_ERR("[%s]get decoder report info failed, ret[%d]", __func__, ret);
    }
    report.portId = AudsCodecStreamPortID(site, AUDS_CODEC_DIRECT_DECODE);
    report.siteIndex = site;
    // Stored before sending, so the newest report can be queried even when the message does not
    // get through.
    g_newestReport[site] = report;
    AudioMsg msg = {};
    msg.msgId = MSG_REPORT_DEC_INFO;
    msg.uwSubMsgID = static_cast<u16>(site);
    msg.sdwParam1 = reinterpret_cast<u64>(&report);
    msg.sdwParam2 = sizeof(report);
    ret = AudsSendDataMsgToAudSwh(&msg, kTaskId);
    if (ret != 0) {
        s->reportFailed++;
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "Send ReportDecInfo Msg Failed! ret[%d]", ret);
    }
    s->reportOk++;
    return ret;
}

// Returns the live table entry, not a copy, so the site's next report overwrites what the pointer
// shows. Before the first report all fields are zero.
const AudDecReportInfo *AudDecGetNewestSiteReportStatus(u32 site)
{
    if (site < 1 || site > AUD_DEC_MAX_SITE_INDEX) {
        return nullptr;
    }
    return &g_newestReport[site];
}

void AudDecSetEnableRtp(u32 on)
{
    __atomic_store_n(&g_enableRtp, on, __ATOMIC_RELEASE);
}

void AudDecRecordRtpTime(u16 seq)
{
    // Runs for each packet, so the usual case of a closed gate costs one atomic load. A full table
    // also stops it, which means that opening the gate again records nothing until the count has
    // been lowered.
    if (__atomic_load_n(&g_enableRtp, __ATOMIC_ACQUIRE) == 0 || g_rtpCapture.count >= AUD_DEC_RTP_CAPTURE_NUM) {
        return;
    }
    const u32 i = g_rtpCapture.count;
    struct timeval tv;
    (void)gettimeofday(&tv, nullptr);
    g_rtpCapture.seq[i] = seq;
    g_rtpCapture.arrival[i].sec = static_cast<u64>(tv.tv_sec);
    g_rtpCapture.arrival[i].usec = static_cast<u64>(tv.tv_usec);
    // The first entry has no predecessor, so its interval is not written.
    if (i > 0) {
        const u64 now = g_rtpCapture.arrival[i].sec * 1000000u + g_rtpCapture.arrival[i].usec;
        const u64 before = g_rtpCapture.arrival[i - 1].sec * 1000000u + g_rtpCapture.arrival[i - 1].usec;
        // The wall clock can be set back between two packets; the interval is then 0 instead of a
        // wrapped number. From 10.990000 s to 11.010000 s it is 20000.
        g_rtpCapture.intervalUs[i] = now >= before ? static_cast<u32>(now - before) : 0;
    }
    // Raised last, after the entry has been filled in.
    g_rtpCapture.count = i + 1;
    if (g_rtpCapture.count == AUD_DEC_RTP_CAPTURE_NUM) {
        __atomic_store_n(&g_enableRtp, 0u, __ATOMIC_RELEASE);
    }
}

u32 AudGetDecRtpInfo(void *buffer, u32 size)
{
    // The whole structure is copied or nothing, so a buffer smaller than it is refused.
    if (buffer == nullptr || size < sizeof(g_rtpCapture)) {
        return 1;
    }
    memcpy(buffer, &g_rtpCapture, sizeof(g_rtpCapture));
    return 0;
}

u32 AudSetDecRtpInfo(const void *buffer, u32 size)
{
    if (buffer == nullptr || size < sizeof(g_rtpCapture)) {
        return 1;
    }
    // Replaces the table together with its count. Handing in a structure with count 0 is the way
    // to make room for a new capture.
    memcpy(&g_rtpCapture, buffer, sizeof(g_rtpCapture));
    if (g_rtpCapture.count > AUD_DEC_RTP_CAPTURE_NUM) {
        g_rtpCapture.count = AUD_DEC_RTP_CAPTURE_NUM;  // a count beyond the table is never indexed
    }
    return 0;
}

u32 AudDecGetTime(void)
{
    // Only the low 32 bits of the system time are kept, so the value wraps. Unsigned differences
    // between two readings stay right across one wrap.
    return static_cast<u32>(OsGetSystemTime());
}

u32 AUDDecAjbGetTime(void)
{
    return static_cast<u32>(OsGetSystemTime());
}

u32 AudDecSetRecvCodec(u32 site, ZovEVECodecInfo *info)
{
    (void)site;
    (void)info;
    // Does nothing with its arguments and reports success, so callers cannot change the codec this
    // way.
    return 0;
}

u32 AudDecGetRecvCodec(u32 site, ZovEVECodecInfo *out)
{
    if (out == nullptr) {
        DEC_CHECK_PTR("decInst");
        return 1;
    }
    if (site > AUD_DEC_MAX_SITE_INDEX) {
        DEC_ERR("[%s]AudDecGetRecvCodec failed channel:[%d]", __func__, site);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // InUse is not tested, so for an idle site the answer is whatever its fields still hold.
    const AudDecSiteInfo *s = &g_audDecSites[site];
    memset(out, 0, sizeof(*out));
    out->ulSampleFreq = RateHz(s->DecSampleRate);
    // The stored rate is multiplied by 1000: a DecRate of 64 becomes 64000.
    out->ulBitRate = s->DecRate * 1000u;
    out->ulPacketDuration = s->ulSendFrameLen;
    // If the name cannot be found the error is returned, but rate, bit rate and duration are
    // already filled in.
    const u32 ret = AudsGetAudioProtocolName(s->DecProtocol, out->acName, sizeof(out->acName));
    if (ret != 0) {
        DEC_ERR("[%s]AudsGetAudioProtocolName failed ret:[%d]", __func__, ret);
    }
    return ret;
}

u32 AudDecNotifyEncTotalDelay(u32 site, u32 delay, u32 msgId)
{
    AudioMsg msg = {};
    // The caller chooses the message, of whose number 16 bits are kept. Site and delay travel as
    // plain values in the two parameters, so no buffer has to outlive the call.
    msg.msgId = static_cast<u16>(msgId);
    msg.sdwParam1 = site;
    msg.sdwParam2 = delay;
    const u32 ret = AudsTransferMsg(kTaskId, AUD_TASK_AUDAM, &msg, 0);
    if (ret != 0) {
        DEC_ERR("[%s]NotifyEncTotalDelay  AudsTransferMsg Failed!!! rtn[%d]", __func__, ret);
    }
    return ret;
}

u32 AudDecPrintNewestReportInfo(u32 site, void *text)
{
    const AudDecReportInfo *r = AudDecGetNewestSiteReportStatus(site);
    // Site 0 and sites out of range end here as well, because the lookup gives null for them.
    if (r == nullptr || text == nullptr) {
        return 0xFFFFFFFFu;
    }
    // The report is a snapshot from the last sending, while the counters taken from the site are
    // current, so the two may belong to different moments.
    const AudDecSiteInfo *s = &g_audDecSites[site];
    AudStrBuff *b = static_cast<AudStrBuff *>(text);
    AudStrBuffAppend(b, "\n**** site[%u] reported packet net info ****\n", site);
    AudStrBuffAppend(b, "%-20s: %-20u%-20s: %-20u%-20s: %-20u\n", "pktLostRate", r->pktLostRate, "| pktLostTotalCnt",
                     r->pktLostTotalCnt, "| reportOk", s->reportOk);
    AudStrBuffAppend(b, "%-20s: %-20u%-20s: %-20u%-20s: %-20u\n", "reportFailed", s->reportFailed, "| protocol",
                     r->protocol, "| sampleRate", r->sampleRate);
    AudStrBuffAppend(b, "%-20s: %-20u%-20s: %-20u%-20s: %-20u\n", "rate", r->bitRate, "| chnNum", r->chnNum,
                     "| ptVal", r->ptVal);
    AudStrBuffAppend(b, "%-20s: %-20u%-20s: %-20u%-20s: %-20u\n", "totalDelay", r->totalDelay, "| aveDelay",
                     r->aveDelay, "| aveJitt", r->aveJitt);
    AudStrBuffAppend(b, "%-20s: %-20u%-20s: %-20u%-20s: %-20u\n", "curJitt", r->curJitt, "| reportProtocol",
                     s->reportProtocol, "| protocolTrans", static_cast<u32>(s->Trans));
    AudStrBuffAppend(b, "\n**** loss info from jitter buf status ****\n");
    // These figures were last refreshed by AudDecGetJittBuffLostRate. Printing does not call it,
    // so the measuring period is not disturbed.
    AudStrBuffAppend(b, "%-20s: %-20u%-20s: %-20u%-20s: %-20u\n", "jittTotalRcvRtpCnt", s->jittTotalRcvRtpCnt,
                     "| jitTotalLostRtpCnt", s->jitTotalLostRtpCnt, "| jittPeriodTotalRtpCnt",
                     s->jittPeriodTotalRtpCnt);
    AudStrBuffAppend(b, "%-20s: %-20u%-20s: %-20u\n", "jittPeriodLostRtpCnt", s->jittPeriodLostRtpCnt,
                     "| jittPeriodLostRate", s->jittPeriodLostRate);
    return 0;
}

}  // extern "C"
