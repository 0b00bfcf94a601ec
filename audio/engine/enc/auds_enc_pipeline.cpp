/*
 * The encode frame pipeline (auds_enc_pipeline.h).
 */
#include "auds_enc_pipeline.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "acm_resample.h"
#include "aud_common.h"
#include "aud_log.h"
#include "aud_msg.h"
#include "auds_codec_stream_process.h"
#include "auds_enc_dtmf.h"
#include "auds_enc_rtp.h"
#include "auds_enc_site.h"
#include "auds_volumecalc.h"
#include "jvq_zoveve.h"
#include "secbnd.h"

// Takes captured audio frames for an encode site and brings them to the point where they are
// encoded and sent. AudEncProEncData copies a frame into planes, fits it to the site's channel
// count, applies gain, mute and metering, then has it resampled and appended to the site's input
// buffers. AudEncProcess next takes at most one send frame from those buffers, lets DTMF replace
// or accompany it, and passes it to the encoder. Input frames and send frames may differ in
// length, so a call can end with nothing to send. The state lives in AudEncSiteInfo and in arrays
// indexed by site.
#define ENC_TRACE(level, ...) AudsTraceInfoPrintf(level, __FILE__, __LINE__, __VA_ARGS__)
#define ENC_ERR(...) ENC_TRACE(AUD_TRACE_ERROR, __VA_ARGS__)
#define ENC_WARN(...) ENC_TRACE(AUD_TRACE_WARNING, __VA_ARGS__)
#define ENC_INFO(...) ENC_TRACE(AUD_TRACE_INFO, __VA_ARGS__)

namespace {

// Length of one input frame in milliseconds, as assumed by the log pacing and by activeTime; a
// different capture period would skew both.
constexpr u32 kFrameMs = 8;
constexpr u32 kWorkSamples = AUD_ENC_WORK_BYTES / sizeof(i16);
// The factor 5799 / 8192 is about 0.708, a drop of 3 dB.
constexpr u32 kQ13Minus3dB = 5799;
// Counted in frames, 250 * 8 ms = 2 s for each average level.
constexpr u32 kMeanFrames = 250;
constexpr u32 kSlotUpdates = 25;
// The mean square that counts as 0 dB, 10 to the power of 9.1; AudEncCalcVolumeByEgy measures
// downwards from it.
constexpr double kFullEnergy = 1258925412.0;

// The records have static storage because AudEncReportEncInfo sends their address in a message and
// not their contents.
AudEncReportInfo g_encReports[AUD_ENC_SITE_NUM]; /* site 0's is never used */

/* Per-site frame counters of the periodic logs. */
u32 g_badChnCnt[AUD_ENC_SITE_NUM];
u32 g_holdLogCnt[AUD_ENC_SITE_NUM];
u32 g_procFailCnt[AUD_ENC_SITE_NUM];
u32 g_abandonCnt[AUD_ENC_SITE_NUM];
u32 g_noUseCnt[AUD_ENC_SITE_NUM];
u32 g_invalidChnCnt[AUD_ENC_SITE_NUM];
u32 g_noHandleCnt[AUD_ENC_SITE_NUM];
/* Total delays asked for a site's ZovEVE from another thread, 0 for none:
 * the site's next frame applies it on this task. */
u32 g_zovEveDelayAsked[AUD_ENC_SITE_NUM];

inline i16 Sat(i32 v)
{
    return static_cast<i16>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// The adapters work in place on planar data: n samples per channel, one plane after the other. The
// frame must have room for the larger of the two channel counts.
u32 AudEncTrackSame(i16 *, u32)
{
    return AUD_ENC_OK;
}

u32 AudEncTrack2To1(i16 *p, u32 n)
{
    for (u32 i = 0; i < n; i++) {
        p[i] = Sat(p[i] + p[n + i]);
    }
    return AUD_ENC_OK;
}

u32 AudEncTrack3To1(i16 *p, u32 n)
{
    for (u32 i = 0; i < n; i++) {
        // Clamping after each addition can give another result than clamping once: 30000 + 10000
        // becomes 32767, and adding -5000 gives 27767, where the plain sum of 35000 would end at
        // 32767.
        p[i] = Sat(p[i] + p[n + i]);
        p[i] = Sat(p[i] + p[2 * n + i]);
    }
    return AUD_ENC_OK;
}

u32 AudEncTrack1To2(i16 *p, u32 n)
{
    if (memcpy_s(p + n, n * sizeof(i16), p, n * sizeof(i16)) != EOK) {
        ENC_ERR("[%s]AudEncTrack1To2 memcpy_s failed!", __func__);
        return AUD_ENC_ERR_PARAM;
    }
    return AUD_ENC_OK;
}

u32 AudEncTrack3To2(i16 *p, u32 n)
{
    for (u32 i = 0; i < n; i++) {
        // The order matters: the first line needs the middle plane as it came in, and the second
        // then overwrites it. Both outputs receive the middle channel in full.
        p[i] = Sat(p[i] + p[n + i]);
        p[n + i] = Sat(p[n + i] + p[2 * n + i]);
    }
    return AUD_ENC_OK;
}

u32 AudEncTrack1To3(i16 *p, u32 n)
{
    if (memcpy_s(p + 2 * n, n * sizeof(i16), p, n * sizeof(i16)) != EOK) {
        ENC_ERR("[%s]AudEncTrack1To3 memcpy_s failed!", __func__);
        return AUD_ENC_ERR_PARAM;
    }
    for (u32 i = 0; i < n; i++) {
        // The outer planes carry the mono signal unchanged and the middle one 3 dB less: 10000
        // becomes 7078. The factor is below 1, so no clamp is needed.
        p[n + i] = static_cast<i16>(p[i] * static_cast<i32>(kQ13Minus3dB) / 8192);
    }
    return AUD_ENC_OK;
}

u32 AudEncTrack2To3(i16 *p, u32 n)
{
    // The second channel has to move to the last plane first, as the loop below overwrites its old
    // place with the mix.
    if (memcpy_s(p + 2 * n, n * sizeof(i16), p + n, n * sizeof(i16)) != EOK) {
        ENC_ERR("[%s]AudEncTrack2To3 memcpy_s failed!", __func__);
        return AUD_ENC_ERR_PARAM;
    }
    for (u32 i = 0; i < n; i++) {
        const i32 k = static_cast<i32>(kQ13Minus3dB);
        // Two samples of 20000 give 14157 each and 28314 together; two of 30000 would give 42472
        // and are clamped to 32767.
        p[n + i] = Sat(p[n + i] * k / 8192 + p[i] * k / 8192);
    }
    return AUD_ENC_OK;
}

bool LogDue(u32 *counter)
{
    // Each call advances the counter, whether or not a log is due. Some counters serve several
    // messages, so these share one pace.
    return AudStreamProCntLog((*counter)++, kFrameMs);
}

/* Step 3: the frame's planes as the site's channel count, in frame. */
u32 AudEncChnAdapt(AudEncSiteInfo *site, const AudEncDataInfo *d, i16 *frame)
{
    if (d->chnNum == site->EncChnNum) {
        return AUD_ENC_OK;
    }
    // Counts every mismatch, including those the adapter then resolves.
    site->EncErrChnNumCnt++;
    if (LogDue(&g_badChnCnt[d->siteIndex])) {
        ENC_WARN("[%s]Bad Data ChnNum, Pro Enc Failed! SiteIndex[%u] DataChnNum[0x%x] EncSiteChnNum[0x%x]",
                 __func__, d->siteIndex, d->chnNum, site->EncChnNum);
    }
    if (site->EncChnNum < 1 || site->EncChnNum > AUD_ENC_MAX_CHANNELS || d->chnNum < 1 ||
        d->chnNum > AUD_ENC_MAX_CHANNELS) {
        if (LogDue(&g_invalidChnCnt[d->siteIndex])) {
            ENC_ERR("[%s]ChnNum is Invalid. SrcChnNum<%u>, DstChnNum<%u>", __func__, d->chnNum, site->EncChnNum);
        }
        return AUD_ENC_ERR_PARAM;
    }
    // The table has a row per site channel count and a column per data channel count: three
    // channels into a stereo site give (2 - 1) * 3 + (3 - 1) = 5, which is AudEncTrack3To2. The
    // range checks above keep the index within 0 to 8.
    return m_apfnEncTrackAdapter[(site->EncChnNum - 1) * 3 + (d->chnNum - 1)](frame, d->samples);
}

void AudEncProVolGain(const AudEncSiteInfo *site, i16 *frame, u32 n)
{
    // Unity and levels above the maximum leave the samples alone; level 0 writes zeros and doesn't
    // use volumeGainValue.
    if (site->volumeEnable == 0 || site->volumeGainLevel == AUD_ENC_GAIN_LEVEL_UNITY ||
        site->volumeGainLevel > AUD_ENC_GAIN_LEVEL_MAX) {
        return;
    }
    if (site->volumeGainLevel == 0) {
        memset(frame, 0, n * sizeof(i16));
        return;
    }
    AudDigitGain(frame, n, static_cast<i32>(site->volumeGainValue));
}

void AudEncUpdateVolStat(AudEncSiteInfo *site)
{
    // VolSlotWrite keeps counting up and is reduced to a slot only on access, so AudEncConfLog can
    // walk from VolSlotRead to VolSlotWrite across the end of the ring.
    const u32 slot = site->VolSlotWrite % AUD_ENC_VOL_SLOTS;
    for (u32 m = 0; m < AUD_ENC_METERS; m++) {
        // A negative level would turn into a huge value as u32 and spoil maximum and sum, so it
        // counts as 0.
        const u32 level = static_cast<u32>(site->volInfo[m].volLevel < 0 ? 0 : site->volInfo[m].volLevel);
        if (level < site->VolMin[m]) {
            site->VolMin[m] = level;
        }
        if (level > site->VolMax[m]) {
            site->VolMax[m] = level;
        }
        site->VolSum[m] += level;
        if (level > site->VolSlotPeak[m][slot]) {
            site->VolSlotPeak[m][slot] = level;
        }
    }
    site->VolStatCnt++;
    if (site->VolStatCnt % kSlotUpdates == 0) {
        site->VolSlotWrite++;
    }
}

void AudEncProVolCalc(AudEncSiteInfo *site, i16 *frame, u32 n)
{
    // Muting comes before metering, so a muted site shows silence on its meters. The frame stays
    // in the pipeline and silence is encoded.
    if (site->SpkMute == 1) {
        memset(frame, 0, static_cast<size_t>(n) * site->EncChnNum * sizeof(i16));
    }
    if (site->VolFrameCnt % AUD_ENC_METER_FRAMES == 0) {
        if (site->EncChnNum == 1) {
            AudVolumeCalc(&site->volInfo[0], frame, n);
        } else if (site->EncChnNum == 2) {
            AudVolumeCalc(&site->volInfo[0], frame, n);
            // Stereo uses meters 0 and 2, matching the input buffers that kBufOf assigns to two
            // channels; meter 1 isn't refreshed.
            AudVolumeCalc(&site->volInfo[2], frame + n, n);
        } else {
            for (u32 m = 0; m < AUD_ENC_METERS; m++) {
                AudVolumeCalc(&site->volInfo[m], frame + m * n, n);
            }
        }
        AudEncUpdateVolStat(site);
    }
    // The last measured value is added on every frame, also on those that weren't metered, so the
    // sum always has kMeanFrames terms. A sum of -9000 gives an average of -36.
    site->VolMeanSum += static_cast<double>(site->volInfo[0].volDb);
    site->VolFrameCnt++;
    if (site->VolFrameCnt % kMeanFrames == 0) {
        site->lVolAvg = static_cast<i32>(site->VolMeanSum / kMeanFrames);
        site->VolMeanSum = 0;
    }
}

void AudEncCalVol(AudEncSiteInfo *site, const i16 *frame, u32 n)
{
    double sum = 0;
    for (u32 i = 0; i < n; i++) {
        sum += static_cast<double>(frame[i]) * frame[i];
    }
    // An empty frame counts as zero energy and is stored as -72, the bottom of the scale. The
    // index then points to the oldest entry, which is the one AudEncConfLog prints.
    site->SendVolRing[site->SendVolIdx % AUD_ENC_SEND_VOL_SLOTS] = AudEncCalcVolumeByEgy(n != 0 ? sum / n : 0);
    site->SendVolIdx = (site->SendVolIdx + 1) % AUD_ENC_SEND_VOL_SLOTS;
}

/* Steps 7 and 8: to the site rate, then into the input buffers. */
u32 AudEncProSrcData(AudEncSiteInfo *site, const AudEncDataInfo *d, const i16 *frame)
{
    const i16 *out = frame;
    u32 outSamples = d->samples;
    // Both values are rate indexes, so equal ones mean that no conversion is needed and the frame
    // is used directly.
    if (d->sampleRate != site->EncSampleRate) {
        if (site->srcHandle == nullptr) {
            if (LogDue(&g_noHandleCnt[d->siteIndex])) {
                ENC_ERR("[%s]AcmSrcHandle Exception... SiteIndex[%d] EncSampRate[%s]", __func__,
                    static_cast<int>(d->siteIndex), AudGetSampleRateName(site->EncSampleRate));
            }
            return AUD_ENC_ERR_NULL;
        }
        i16 *converted = nullptr;
        outSamples = 0;
        const u32 ret = AcmSrc_Process(site->srcHandle, frame, d->samples, site->EncChnNum, d->sampleRate,
                                       &converted, &outSamples, site->EncSampleRate);
        if (ret != ACM_SRC_OK || converted == nullptr || outSamples == 0) {
            if (LogDue(&g_procFailCnt[d->siteIndex])) {
                ENC_ERR("[%s]Enc Acm Src Process Failed! rtn[0x%x]", __func__, ret);
            }
            return ret != ACM_SRC_OK ? ret : AUD_ENC_ERR_ENCODE;
        }
        out = converted;
    }
    // WritePos is tested first because the subtraction would wrap if it were beyond the buffer. A
    // frame that doesn't fit is dropped whole, which keeps the channels in step.
    if (site->WritePos > AUD_ENC_IN_BUF_SAMPLES || outSamples > AUD_ENC_IN_BUF_SAMPLES - site->WritePos) {
        site->InDataBufFull++;
        if (LogDue(&g_procFailCnt[d->siteIndex])) {
            ENC_ERR("[%s]InDataBuf Is Full, Pro Data Failed! SiteIndex[%d] WritePos[%d] ulSRCOutDataLen[%d]",
                    __func__, static_cast<int>(d->siteIndex), static_cast<int>(site->WritePos),
                    static_cast<int>(outSamples));
        }
        return AUD_ENC_ERR_LENGTH;
    }
    // Maps channel to input buffer, with one row per channel count: mono uses buffer 0, stereo 0
    // and 2, three channels 0, 1 and 2. AudEncGetIndata has to use the same map or it would read
    // the wrong buffer.
    static const u32 kBufOf[3][3] = {{0, 0, 0}, {0, 2, 0}, {0, 1, 2}};
    if (site->EncChnNum < 1 || site->EncChnNum > AUD_ENC_MAX_CHANNELS) {
        ENC_ERR("[%s]Don't Support ChnNum, SiteIndex[%d] enInDataChnNum[0x%x]", "AudEncProChnData",
                static_cast<int>(d->siteIndex), site->EncChnNum);
        return AUD_ENC_ERR_PARAM;
    }
    for (u32 c = 0; c < site->EncChnNum; c++) {
        memcpy(&site->inBuf[kBufOf[site->EncChnNum - 1][c]][site->WritePos], out + c * outSamples,
               outSamples * sizeof(i16));
    }
    // One write position serves all channels, so it moves after the last of them has been copied.
    site->WritePos += outSamples;
    return AUD_ENC_OK;
}

/* Step 9: one send frame from the buffers into work, planar (AAC-LD: the
 * channels' sub-frames in turn). */
u32 AudEncGetIndata(AudEncSiteInfo *site, i16 *work, u32 *samplesOut)
{
    const bool aacld = site->EncProtocol == AUD_ENC_PROT_AACLD;
    const u32 sub = aacld ? site->ulSubFrameNum : 1u;
    const u32 n = site->SendFrameLen * sub;
    const u32 chn = site->EncChnNum;
    // A frame longer than an input buffer could never be collected and one larger than work would
    // overrun it, so both are refused. The product is taken in 64 bits so that it can't wrap.
    if (n == 0 || n > AUD_ENC_IN_BUF_SAMPLES || static_cast<u64>(n) * chn > kWorkSamples) {
        return AUD_ENC_ERR_PARAM;
    }
    // The normal case while a send frame is still filling up: the samples stay where they are and
    // AudEncProEncData doesn't log it.
    if (site->WritePos < n) {
        return AUD_ENC_ERR_NOT_YET;
    }
    static const u32 kBufOf[3][3] = {{0, 0, 0}, {0, 2, 0}, {0, 1, 2}};
    if (!aacld) {
        for (u32 c = 0; c < chn; c++) {
            memcpy(work + c * n, site->inBuf[kBufOf[chn - 1][c]], n * sizeof(i16));
        }
    } else {
        const u32 len = site->SendFrameLen;
        i16 *w = work;
        // Two channels with two sub-frames come out as channel 0 part 0, channel 1 part 0, channel
        // 0 part 1, channel 1 part 1. AudEncGetDTMFChnCode writes tones in the same order.
        for (u32 k = 0; k < sub; k++) {
            for (u32 c = 0; c < chn; c++) {
                memcpy(w, site->inBuf[kBufOf[chn - 1][c]] + k * len, len * sizeof(i16));
                w += len;
            }
        }
    }
    // InConfCnt moves in AudEncConfLog, which runs after this fetch and not for held frames, so
    // frames dropped during a hold don't use up this start phase.
    if (site->EncProtocol == AUD_ENC_PROT_OPUS && site->InConfCnt < 3) {
        memset(work, 0, n * sizeof(i16));
    }
    const u32 rest = site->WritePos - n;
    for (u32 c = 0; c < chn; c++) {
        i16 *b = site->inBuf[kBufOf[chn - 1][c]];
        // The rest moves to the front, and memmove is needed as source and target may overlap:
        // with 1100 samples stored and n = 960, 140 remain.
        memmove(b, b + n, rest * sizeof(i16));
    }
    site->WritePos = rest;
    *samplesOut = n;
    return AUD_ENC_OK;
}

void AppendF(char *buf, size_t size, size_t *pos, const char *format, ...) __attribute__((format(printf, 4, 5)));
void AppendF(char *buf, size_t size, size_t *pos, const char *format, ...)
{
    if (*pos >= size) {
        return;
    }
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(buf + *pos, size - *pos, format, args);
    va_end(args);
    if (n > 0) {
        *pos += static_cast<size_t>(n);
        // vsnprintf returns the length the text would have had, so a cut text would push the
        // position past the buffer. Held at size - 1, it makes later calls write no more than the
        // terminating zero.
        if (*pos >= size) {
            *pos = size - 1;
        }
    }
}

/* ZovEVE's sending status of a site with ZovEVE on; 0 or the read's result. */
u32 AudEncReadZovEveStatus(const AudEncSiteInfo *site, ZovEVEEncStatus *status)
{
    // The words start at zero and are copied whatever the result, so status is always filled and
    // callers must look at the return value. The array must be at least as large as
    // ZovEVEEncStatus.
    u32 words[JVQ_ZOVEVE_ENC_STATUS_WORDS] = {};
    const u32 ret = JVQ_ZovEVE_GetEncStatus(static_cast<ZovEVEInstance *>(site->zovEveHandle), words);
    memcpy(status, words, sizeof(*status));
    return ret;
}

void AudEncConfLog(AudEncSiteInfo *site)
{
    if (site->InUse == 0) {
        if (LogDue(&g_noUseCnt[site->SiteIndex % AUD_ENC_SITE_NUM])) {
            ENC_WARN("[%s]Site[%u] No Use, Log Failed!", __func__, site->SiteIndex);
        }
        return;
    }
    // This counter also paces AudEncReportEncInfo and ends the Opus start phase, so it has to
    // advance even when no log is written.
    site->InConfCnt++;
    const u32 cnt = site->InConfCnt;
    // Logs come at 50, 100 and so on up to 450, and after that at every multiple of 3000.
    if (!((cnt < 500 && cnt % 50 == 0) || cnt % 3000 == 0)) {
        return;
    }
    /* Zeros without ZovEVE or when its status cannot be read. */
    ZovEVEEncStatus zov = {};
    int rate = 0;
    if (site->ZovEVEEnable != 0 && AudEncReadZovEveStatus(site, &zov) == JVQ_ZOVEVE_OK) {
        rate = static_cast<int>(site->EncRate);
    }
    char text[1024];
    size_t pos = 0;
    AppendF(text, sizeof(text), &pos,
            "ES[%u, %u] PT[%u] Mt[%u] SxRtpOK[%u] SxRtpFd[%u] SxFecOK[%u] SxFecFd[%u] SxFec3OK[%u] SxFec3Fd[%u] "
            "rcvRtcp[%d] errRtcp[%d] lostRate[%d] SxRedDepth[%u] iSendBW[%d] iSendTotalNum[%d] enEncRate[%d] "
            "SendVol[%u] VOL[%u %u %u](%u %u %u|%u %u %u|%u %u %u",
            site->SiteIndex, site->InConfCnt, site->PTVal, site->SpkMute, site->SndRtpSucTimes,
            site->SndRtpFailTimes, site->SndFecSucTimes, site->SndFecFailTimes, site->fec3TotalSendSucNum,
            site->fec3TotalSendFailNum, static_cast<int>(zov.uiRtcpCnt), static_cast<int>(zov.uiRtcpErrCnt),
            static_cast<int>(zov.uiLossRate), zov.uiRedDepth, static_cast<int>(zov.uiSendBw),
            static_cast<int>(zov.uiPackedCnt), rate,
            static_cast<u32>(site->SendVolRing[site->SendVolIdx % AUD_ENC_SEND_VOL_SLOTS]) & 0xFFu,
            static_cast<u32>(site->volInfo[0].volLevel), static_cast<u32>(site->volInfo[1].volLevel),
            static_cast<u32>(site->volInfo[2].volLevel), site->VolMin[0], site->VolMax[0], site->VolSum[0],
            site->VolMin[1], site->VolMax[1], site->VolSum[1], site->VolMin[2], site->VolMax[2], site->VolSum[2]);
    AppendF(text, sizeof(text), &pos, " EncVol[");
    for (u32 m = 0; m < AUD_ENC_METERS; m++) {
        if (m != 0) {
            AppendF(text, sizeof(text), &pos, "|");
        }
        if (site->VolSum[m] == 0) {
            AppendF(text, sizeof(text), &pos, "0...");
        } else {
            // Prints the finished slots in hex and empties them for reuse. The slot still being
            // filled is VolSlotWrite itself and waits for the next log.
            for (u32 s = site->VolSlotRead; s != site->VolSlotWrite; s++) {
                u32 *peak = &site->VolSlotPeak[m][s % AUD_ENC_VOL_SLOTS];
                AppendF(text, sizeof(text), &pos, "%x", *peak);
                *peak = 0;
            }
        }
        // The minimum restarts at 255 and the maximum at 0, so the next measured level can replace
        // both.
        site->VolMin[m] = 255;
        site->VolMax[m] = 0;
        site->VolSum[m] = 0;
    }
    AppendF(text, sizeof(text), &pos, "]");
    // Moved on after the loop, as every meter has to walk the same range of slots.
    site->VolSlotRead = site->VolSlotWrite;
    ENC_TRACE(AUD_TRACE_WARNING, "%s", text);
}

u32 AudEncGetReportInfo(const AudEncSiteInfo *site, AudEncReportInfo *rec)
{
    if (site->InUse == 0) {
        ENC_ERR("siteIndex[%d] is not in use!", static_cast<int>(site->SiteIndex));
        return AUD_ENC_ERR_NOT_USED;
    }
    rec->codecPort = AudsCodecStreamPortID(site->SiteIndex, AUDS_CODEC_DIRECT_ENCODE);
    rec->siteIndex = site->SiteIndex;
    rec->protocol = site->EncProtocol;
    rec->sampleRate = site->EncSampleRate;
    rec->bitRate = site->EncRate;
    rec->chnNum = site->EncChnNum;
    rec->ptVal = site->PTVal;
    rec->activeTime = site->VolFrameCnt * kFrameMs;
    // With FEC on, its mode is reported as the depth; ZovEVE's own depth takes over below when FEC
    // is off.
    rec->redundancyDepth = static_cast<u16>(site->bEnableFec != 0 ? site->FecMakeMode : 0u);
    if (site->ZovEVEEnable != 0) {
        ZovEVEEncStatus zov;
        const u32 ret = AudEncReadZovEveStatus(site, &zov);
        if (ret != JVQ_ZOVEVE_OK) {
            /* Sent all the same: packets and level stay the last report's. */
            ENC_ERR("get zoveve status failed, ret[%d]", static_cast<int>(ret));
            ENC_ERR("get run status failed, ret[%d]", static_cast<int>(ret));
            return AUD_ENC_OK;
        }
        if (site->bEnableFec == 0) {
            rec->redundancyDepth = static_cast<u16>(zov.uiRedDepth);
        }
    }
    rec->packetsSent = site->SndRtpSucTimes;
    rec->sndMeanSpeechLevel = site->volInfo[0].volLevel;
    return AUD_ENC_OK;
}

void AudEncReportEncInfo(AudEncSiteInfo *site)
{
    // Reads the count that AudEncConfLog has just raised, so that call must come first.
    if (site->InConfCnt % AUD_ENC_REPORT_FRAMES != 0) {
        return;
    }
    const u32 index = site->SiteIndex;
    if (index == 0 || index >= AUD_ENC_SITE_NUM) {
        site->reportFailed++;
        return;
    }
    AudEncReportInfo *rec = &g_encReports[index];
    const u32 ret = AudEncGetReportInfo(site, rec);
    if (ret != AUD_ENC_OK) {
        ENC_ERR("get encoder report info failed, ret[0x%x]", ret);
        return;
    }
    AudioMsg msg = {};
    msg.msgId = MSG_REPORT_ENC_INFO;
    msg.uwSubMsgID = static_cast<u16>(index);
    // The message carries the address of the site's record, which the next report overwrites, so a
    // receiver that reads late sees the newer values.
    msg.sdwParam1 = reinterpret_cast<uintptr_t>(rec);
    msg.sdwParam2 = sizeof(*rec);
    const u32 sent = AudsSendDataMsgToAudSwh(&msg, AUD_TASK_AUDAM);
    if (sent != 0) {
        site->reportFailed++;
        ENC_ERR("Send ReportEncInfo Msg Failed! ret[0x%x]", sent);
    }
    site->reportOk++;
}

u32 AudEncProcess(AudEncSiteInfo *site)
{
    u32 &asked = g_zovEveDelayAsked[site->SiteIndex % AUD_ENC_SITE_NUM];
    // The plain load keeps the usual frame cheap. The exchange takes and clears the request in one
    // step, so a request that arrives right after it waits for the next frame and isn't lost.
    // Without a ZovEVE handle the value is dropped.
    if (__atomic_load_n(&asked, __ATOMIC_RELAXED) != 0) {
        const u32 delay = __atomic_exchange_n(&asked, 0u, __ATOMIC_ACQ_REL);
        if (delay != 0 && site->zovEveHandle != nullptr) {
            (void)JVQ_ZovEVE_SetTotalDelay(static_cast<ZovEVEInstance *>(site->zovEveHandle), delay);
        }
    }
    if (site->encHandle == nullptr) {
        if (LogDue(&g_noHandleCnt[site->SiteIndex % AUD_ENC_SITE_NUM])) {
            ENC_ERR("[%s]Enc Handle Is Null, Enc Process Failed!", __func__);
        }
        return AUD_ENC_ERR_NULL;
    }
    i16 work[kWorkSamples];
    u32 n = 0;
    // The fetch comes before the hold check, so a held site keeps draining its buffers and they
    // don't fill up with old audio.
    u32 ret = AudEncGetIndata(site, work, &n);
    if (ret != AUD_ENC_OK) {
        return ret;
    }
    if (site->HoldEnc != 0) {
        site->HoldTims++;
        if (LogDue(&g_holdLogCnt[site->SiteIndex % AUD_ENC_SITE_NUM])) {
            ENC_INFO("[%s]Site Is In Holding, Don't Need Encode.", __func__);
        }
        return AUD_ENC_OK;
    }
    AudEncConfLog(site);
    AudEncReportEncInfo(site);
    if (site->EncStatus == 1) {
        // The result isn't used: after an error, work holds either silence or the untouched voice,
        // and both can be encoded.
        AudEncGetDtmfCode(site, work);
    }
    if (site->NeedSend2833Pkt == 1) {
        ret = AudEncPro2833Pkt(site);
        // A failed event packet ends this frame without voice. After a successful one the voice
        // path below still runs.
        if (ret != AUD_ENC_OK) {
            return ret;
        }
    }
    if (site->EncProtocol == AUD_ENC_PROT_QZALD) {
        return AUD_ENC_OK;
    }
    return AudEncUnQZALD(site, work, n);
}

} // namespace

extern "C" {

// The order is fixed by the index in AudEncChnAdapt, site channels by row and data channels by
// column, so entries can't be moved on their own.
const AudEncTrackAdapterFn m_apfnEncTrackAdapter[9] = {
    AudEncTrackSame, AudEncTrack2To1, AudEncTrack3To1, AudEncTrack1To2, AudEncTrackSame,
    AudEncTrack3To2, AudEncTrack1To3, AudEncTrack2To3, AudEncTrackSame,
};

void AudEncAskZovEveDelay(u32 siteIndex, u32 delay)
{
    if (siteIndex < AUD_ENC_SITE_NUM) {
        // A later request replaces one not yet applied, and a delay of 0 withdraws it, since 0
        // stands for none.
        __atomic_store_n(&g_zovEveDelayAsked[siteIndex], delay, __ATOMIC_RELEASE);
    }
}

u32 AudEncZovEveDelayAsked(u32 siteIndex)
{
    return siteIndex < AUD_ENC_SITE_NUM ? __atomic_load_n(&g_zovEveDelayAsked[siteIndex], __ATOMIC_ACQUIRE) : 0u;
}

i32 AudEncCalcVolumeByEgy(double energy)
{
    if (energy > kFullEnergy) {
        return 0;
    }
    // This threshold meets the scale: 79 against the full energy is about -72.02 dB, so results
    // run from -72 to 0 without a jump.
    if (energy < 79.0) {
        return -72;
    }
    // The cast cuts towards zero: an energy of 2000000 gives about -27.99 and returns -27.
    return static_cast<i32>(10.0f * log10f(static_cast<float>(energy / kFullEnergy)));
}

const AudEncReportInfo *AudEncGetReportRecord(u32 siteIndex)
{
    return siteIndex >= 1 && siteIndex < AUD_ENC_SITE_NUM ? &g_encReports[siteIndex] : nullptr;
}

void AudEncProEncData(const AudEncDataInfo *d)
{
    if (d == nullptr) {
        ENC_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "encDataInfoPtr");
        return;
    }
    const u32 index = d->siteIndex;
    if (index >= AUD_ENC_SITE_NUM) {
        ENC_ERR("[%s]Invalid Site Index, Pro Enc Failed! ulSiteIndex[%d]", __func__, static_cast<int>(index));
        return;
    }
    AudsCodecSiteUser *user = AudsCodecGetSiteUser(index, AUDS_CODEC_DIRECT_ENCODE);
    // Frames for a site that hasn't been started are ignored without a log.
    if (user == nullptr || __atomic_load_n(&user->Start, __ATOMIC_ACQUIRE) == 0) {
        return;
    }
    user->StartCnt++;
    // The first frames after a start are thrown away before they reach gain, meters or buffers.
    if (user->StartCnt <= AUD_ENC_START_DROP) {
        ENC_INFO("[%s]Abandon sending, site start cnt:%d", __func__, static_cast<int>(user->StartCnt));
        return;
    }
    /* The frame is copied into planes for the site's channel count, so an
     * adapter that widens the frame never writes past the caller's data. */
    if (d->data == 0 || d->samples == 0 || d->samples > AUD_ENC_IN_BUF_SAMPLES || d->chnNum < 1 ||
        d->chnNum > AUD_ENC_MAX_CHANNELS) {
        if (LogDue(&g_abandonCnt[index])) {
            ENC_ERR("[%s]Bad frame, SiteIndex[%u] samples[%u] chnNum[%u]", __func__, index, d->samples, d->chnNum);
        }
        return;
    }
    AudEncSiteInfo *site = AudEncGetSiteInfo(index);
    // Sized for the largest channel count and frame length, and samples was limited above, so
    // neither the copy nor an adapter can run past it.
    i16 frame[AUD_ENC_MAX_CHANNELS * AUD_ENC_IN_BUF_SAMPLES];
    memset(frame, 0, sizeof(frame));
    memcpy(frame, reinterpret_cast<const i16 *>(static_cast<uintptr_t>(d->data)),
           static_cast<size_t>(d->samples) * d->chnNum * sizeof(i16));
    if (AudEncChnAdapt(site, d, frame) != AUD_ENC_OK) {
        return;
    }
    const u32 n = d->samples;
    // Gain comes before the meters, so the levels describe what will be sent. All three steps work
    // on the input rate, ahead of the resampler.
    AudEncProVolGain(site, frame, n);
    AudEncProVolCalc(site, frame, n);
    AudEncCalVol(site, frame, n);
    if (AudEncProSrcData(site, d, frame) != AUD_ENC_OK) {
        return;
    }
    const u32 ret = AudEncProcess(site);
    if (ret != AUD_ENC_OK && ret != AUD_ENC_ERR_NOT_YET) {
        if (LogDue(&g_procFailCnt[index])) {
            ENC_ERR("[%s]Aud Enc Process Failed! SiteIndex[%d] rtn[0x%x]", __func__, static_cast<int>(index), ret);
        }
    }
}

u32 AudEncPrintNewestReportInfo(u32 siteIndex, char *buffer, u32 size)
{
    const AudEncReportInfo *rec = AudEncGetReportRecord(siteIndex);
    // Three outcomes for the caller: 0xFFFFFFFF if the site has no record, which includes site 0;
    // 0 if there is no buffer or it is too small; otherwise the text length.
    if (rec == nullptr) {
        return 0xFFFFFFFFu;
    }
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    const AudEncSiteInfo *site = AudEncGetSiteInfo(siteIndex);
    char text[1024];
    size_t pos = 0;
    AppendF(text, sizeof(text), &pos, "\n*** site[%u] reported packet net info ***\n", siteIndex);
    AppendF(text, sizeof(text), &pos, "%-20s: %-20d", "reportOk", static_cast<int>(site->reportOk));
    AppendF(text, sizeof(text), &pos, "%-20s: %-20d", "| reportFailed", static_cast<int>(site->reportFailed));
    AppendF(text, sizeof(text), &pos, "%-20s: %-20u\n", "| protocol", rec->protocol);
    AppendF(text, sizeof(text), &pos, "%-20s: %-20u", "sampleRate", rec->sampleRate);
    AppendF(text, sizeof(text), &pos, "%-20s: %-20u", "| rate", rec->bitRate);
    AppendF(text, sizeof(text), &pos, "%-20s: %-20u\n", "| chnNum", rec->chnNum);
    AppendF(text, sizeof(text), &pos, "%-20s: %-20u", "ptVal", rec->ptVal);
    AppendF(text, sizeof(text), &pos, "%-20s: %-20u", "| activeTime", rec->activeTime);
    AppendF(text, sizeof(text), &pos, "%-20s: %-20u\n", "| redudancyDepth", static_cast<u32>(rec->redundancyDepth));
    AppendF(text, sizeof(text), &pos, "%-20s: %-20u", "packetsSent", rec->packetsSent);
    AppendF(text, sizeof(text), &pos, "%-20s: %-20u", "| sndMeanSpeechLevel",
            static_cast<u32>(rec->sndMeanSpeechLevel));
    AppendF(text, sizeof(text), &pos, "%-20s: %-u kbps\n", "| lastBandWidth", site->lastBandWidth);
    // A buffer that can't hold the whole text with its terminating zero makes this copy fail, so
    // no cut text is returned.
    if (strcpy_s(buffer, size, text) != EOK) {
        return 0;
    }
    return static_cast<u32>(strlen(buffer));
}

} // extern "C"
