/*
 * DTMF sending of the encode sites (auds_enc_dtmf.h).
 */
#include "auds_enc_dtmf.h"

#include <math.h>
#include <string.h>

#include "acm_resample.h"
#include "aud_log.h"
#include "auds_enc_rtp.h"
#include "secbnd.h"

// Turns dialled digits into what an encode site sends, along two separate paths that each keep one
// queue per site. For in-band tones, AudSaveDtmfNo queues pointers into a tone table made at 8000
// Hz, AudGetDtmfData cuts them into frame-sized pieces, and AudEncGetDtmfCode converts a piece to
// the site rate and writes it over the voice frame. For event packets, AudPro2833DtmfInfo queues
// the characters and AudEncPro2833Pkt builds and sends one RTP packet per call for the current
// digit. The site's EncStatus and NeedSend2833Pkt drop to 0 when the matching queue ends or fails.
#define DTMF_TRACE(level, ...) AudsTraceInfoPrintf(level, __FILE__, __LINE__, __VA_ARGS__)
#define DTMF_ERR(...) DTMF_TRACE(AUD_TRACE_ERROR, __VA_ARGS__)
#define DTMF_INFO(...) DTMF_TRACE(AUD_TRACE_INFO, __VA_ARGS__)

namespace {

// A key's position in this string is its tone index in ToneTable and GetKeyTones, so a change of
// order or length has to go together with AUD_DTMF_TONE_NUM.
constexpr char kKeys[] = "0123456789ABCD*#";
// Indexed by EncSampleRate, which holds a rate index and not hertz. AudEncGetDtmfCode refuses an
// index above kRateIndexMax before it reads this table.
constexpr u32 kRateHz[8] = {8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000};
constexpr u32 kRate8k = 0;
constexpr u32 kRateIndexMax = 7;
// Both limits count samples at 8000 Hz: a fade of 12.5 ms at either end of a tone that lasts 100
// ms.
constexpr u32 kRampSamples = 100;
constexpr u32 kToneEnd = 800;

struct ToneTable {
    i16 tone[AUD_DTMF_TONE_NUM][AUD_DTMF_TONE_SAMPLES];
    ToneTable()
    {
        static const double kRow[4] = {697, 770, 852, 941};
        static const double kCol[4] = {1209, 1336, 1477, 1633};
        for (u32 t = 0; t < AUD_DTMF_TONE_NUM; t++) {
            const char key = kKeys[t];
            u32 row = 0;
            u32 col = 0;
            if (key >= '1' && key <= '9') {
                // Digits 1 to 9 fill the keypad three to a row: '5' gives 4, so row 4 / 3 = 1 and
                // column 4 % 3 = 1, which is 770 Hz with 1336 Hz.
                row = static_cast<u32>(key - '1') / 3;
                col = static_cast<u32>(key - '1') % 3;
            } else if (key >= 'A' && key <= 'D') {
                row = static_cast<u32>(key - 'A');
                col = 3;
            } else {
                row = 3;
                col = key == '*' ? 0 : (key == '0' ? 1 : 2);
            }
            for (u32 n = 0; n < AUD_DTMF_TONE_SAMPLES; n++) {
                // The envelope fades the tone in and out so that it doesn't start or stop with a
                // click: n = 50 gives 0.5, n = 700 still gives 1.0, n = 750 is back at 0.5, and
                // from 800 on the row is silent.
                double e = 0;
                if (n < kRampSamples) {
                    e = n / 100.0;
                } else if (n < kToneEnd - kRampSamples) {
                    e = 1.0;
                } else if (n < kToneEnd) {
                    e = (kToneEnd - n) / 100.0;
                }
                // The two amplitudes add up to 17928 at most, so the rounded value fits an i16
                // without clamping.
                const double v = e * (8192.0 * sin(2 * M_PI * kRow[row] * n / 8000.0) +
                                      9736.0 * sin(2 * M_PI * kCol[col] * n / 8000.0));
                tone[t][n] = static_cast<i16>(lround(v));
            }
        }
    }
};

const ToneTable &Tones()
{
    // Filled on the first call and kept until the program ends, so the pointers that the queues
    // hold into it stay valid. The language guarantees that concurrent first calls build it once.
    static const ToneTable table;
    return table;
}

void Clear2833(AudEncSiteInfo *site, u32 index)
{
    // Queue and send flag are cleared together: a flag left at 1 over an empty queue would make
    // the next frame fail in AudFill2833PacketCheck. The caller has to have checked index.
    memset(&g_2833DtmfInfo[index], 0, sizeof(g_2833DtmfInfo[index]));
    site->NeedSend2833Pkt = 0;
}

/* In-band step after the fetch: to the site rate, then into every channel. */
u32 AudEncGetDTMFChnCode(AudEncSiteInfo *site, i16 *frame, const i16 *tone, u32 toneSamples, u32 n)
{
    // n is the length per channel at the site rate, toneSamples the length at 8000 Hz. A site that
    // already runs at 8000 Hz skips the resampler, and then both lengths must be equal.
    const i16 *mono = tone;
    if (site->EncSampleRate != kRate8k) {
        i16 *out = nullptr;
        u32 outLen = 0;
        const u32 ret = site->dtmfSrcHandle == nullptr ? AUD_DTMF_ERR_NULL
                                                       : AcmSrc_Process(site->dtmfSrcHandle, tone, toneSamples, 1,
                                                                        kRate8k, &out, &outLen, site->EncSampleRate);
        if (ret != ACM_SRC_OK || out == nullptr || outLen == 0) {
            DTMF_ERR("[%s]Acm Src Process DTMF Failed! lRet[0x%x]", __func__, ret);
            return ret != ACM_SRC_OK ? ret : AUD_DTMF_ERR_PARAM;
        }
        // The copies below read exactly n samples from the converted tone, so a resampler result
        // of another length is refused and not padded.
        if (outLen != n) {
            DTMF_ERR("[%s]Src Process DTMF Failed! ulSRCOutDataLen[%d] != ulSendFrameLen[%d]", __func__,
                     static_cast<int>(outLen), static_cast<int>(n));
            return AUD_DTMF_ERR_PARAM;
        }
        mono = out;
    } else if (toneSamples != n) {
        return AUD_DTMF_ERR_PARAM;
    }
    const u32 chn = site->EncChnNum;
    if (site->EncProtocol == AUD_ENC_PROT_AACLD) {
        // AAC-LD frames hold the channels' sub-frames in turn, the same layout AudEncGetIndata
        // produces. With 2 channels and a length of 480, sub-frame 1 of channel 0 starts at (1 * 2
        // + 0) * 480 = 960. The mono tone advances by one sub-frame per k, and every channel gets
        // the same piece.
        const u32 len = site->SendFrameLen;
        for (u32 k = 0; k < site->ulSubFrameNum; k++) {
            for (u32 c = 0; c < chn; c++) {
                memcpy(frame + (k * chn + c) * len, mono + k * len, len * sizeof(i16));
            }
        }
    } else {
        for (u32 c = 0; c < chn; c++) {
            memcpy(frame + c * n, mono, n * sizeof(i16));
        }
    }
    site->getDtmfCodeCnt++;
    DTMF_INFO("Get Dtmf Data Cnt[%u]", site->getDtmfCodeCnt);
    return 0;
}

/* Steps 2 to 4 of an event packet: checks, then the packet of the current
 * digit into pkt; the queue moves on. */
u32 AudFill2833PacketCheck(const AudEncSiteInfo *site)
{
    // This half only checks and changes nothing. The site index is tested before it selects a
    // queue, and the position must lie inside both the array and the digits queued so far, since
    // the fill step reads dialNum there without a further test.
    if (site->InUse == 0) {
        DTMF_ERR("[%s]Enc Site Isn't In Use, Pro 2833 Failed!", __func__);
        return AUD_DTMF_ERR_PARAM;
    }
    const u32 index = site->SiteIndex;
    if (index >= AUD_ENC_SITE_NUM) {
        DTMF_ERR("[%s]Invalid Site[%d], Fill 2833 Packet Failed!", __func__, static_cast<int>(index));
        return AUD_DTMF_ERR_PARAM;
    }
    const Aud2833DtmfInfo *q = &g_2833DtmfInfo[index];
    if (q->active == 0) {
        DTMF_ERR("[%s]udwSite[%d]:Don't Send 2833 DTMF Num", __func__, static_cast<int>(index));
        return AUD_DTMF_ERR_PARAM;
    }
    if (q->currIndex >= AUD_DTMF_2833_MAX_QUEUED || q->currIndex >= q->dialNumLen) {
        DTMF_ERR("[%s]Invalid DTMF Num Index site=%d, index=%d!", __func__, static_cast<int>(index),
                 static_cast<int>(q->currIndex));
        return AUD_DTMF_ERR_PARAM;
    }
    return 0;
}

u32 AudFill2833PacketFill(AudEncSiteInfo *site, u8 *pkt)
{
    // Builds one packet for the digit at currIndex and moves the queue on. It relies on
    // AudFill2833PacketCheck having passed just before.
    Aud2833DtmfInfo *q = &g_2833DtmfInfo[site->SiteIndex];
    const char digit = q->dialNum[q->currIndex];
    u8 event = 0;
    if (digit >= '0' && digit <= '9') {
        event = static_cast<u8>(digit - '0');
    } else if (digit == '*') {
        event = 10;
    } else if (digit == '#') {
        event = 11;
    } else {
        // A to D have in-band tones but no event here, so such a character drops the whole queue,
        // including the digits behind it.
        DTMF_ERR("Invalid DTMF Char,digitChar[], Reset Dtmf Num");
        Clear2833(site, site->SiteIndex);
        return AUD_DTMF_ERR_PARAM;
    }
    const u32 step = __atomic_load_n(&site->TimeStampOffset, __ATOMIC_RELAXED);
    const u32 k = q->sendTimes;
    // The site's clock moves on with each event packet, but the stamp is taken at the first one,
    // because all packets of one digit must carry the same start time for the receiver to see a
    // single event.
    site->TimeStamp += step;
    if (k == 0) {
        q->eventTimeStamp = site->TimeStamp;
    }
    const u32 marker = k < 3 ? 1u : 0u;
    const u32 end = k < 3 ? 0u : 1u;
    // The duration grows while the key counts as held and then stays fixed for the end packets.
    // With a step of 160, the sends carry 160, 320 and 480, and from the fourth on 640 with the
    // end bit set.
    const u32 duration = k < 3 ? (k + 1) * step : 4 * step;
    AudRtpHead head;
    head.vpxcc = AUD_RTP_VERSION_BYTE;
    head.mpt = static_cast<u8>((marker != 0 ? AUD_RTP_MARKER_BIT : 0u) | (q->payloadType & AUD_RTP_PT_MASK));
    head.seq = __atomic_load_n(&site->RtpSeq, __ATOMIC_RELAXED);
    head.timeStamp = q->eventTimeStamp;
    head.ssrc = AUD_RTP_SSRC;
    memcpy(pkt, &head, sizeof(head));
    // The event fields follow the 12-byte RTP head. The duration is put in high byte first by
    // hand, while the head itself is still in host order until AudEncRtpHeadToNet runs.
    pkt[12] = event;
    pkt[13] = static_cast<u8>((end != 0 ? 0x80u : 0u) | 3u);
    pkt[14] = static_cast<u8>(duration >> 8);
    pkt[15] = static_cast<u8>(duration);
    DTMF_INFO("2833 Packet: site[%d] DigitChar[] pt[%d] SendTimes[%d] timeStamp[%d]Duration[%d] Marker[%d] End[%d]",
              static_cast<int>(site->SiteIndex), static_cast<int>(q->payloadType), static_cast<int>(k),
              static_cast<int>(q->eventTimeStamp), static_cast<int>(duration), static_cast<int>(marker),
              static_cast<int>(end));
    // The sequence number belongs to the site's whole RTP stream and not to the digit; the cast
    // lets it wrap from 65535 to 0.
    __atomic_store_n(&site->RtpSeq, static_cast<u16>(head.seq + 1u), __ATOMIC_RELAXED);
    q->sendTimes = k + 1;
    if (q->sendTimes >= AUD_DTMF_2833_SENDS) {
        // The digit has had its full number of sends. After the last digit the queue and
        // NeedSend2833Pkt are cleared, so the packet just built is still sent and the next frame
        // asks for none.
        q->sendTimes = 0;
        q->currIndex++;
        if (q->currIndex >= q->dialNumLen) {
            Clear2833(site, site->SiteIndex);
        }
    }
    return 0;
}

void AudCheckSnd2833RtpPktRet(AudEncSiteInfo *site, u32 ret)
{
    // Each result is counted twice, in the site's RTP totals and in the counters for event packets
    // alone.
    if (ret == 0) {
        site->SndRtpSucTimes++;
        site->snd2833RtpSucTimes++;
        return;
    }
    site->SndRtpFailTimes++;
    site->snd2833RtpFailTimes++;
    DTMF_ERR("[%s]Snd 2833 Pkt failed! lRet[%#x]", __func__, ret);
}

}  // namespace

extern "C" {

AudDtmfInfo g_dtmfInfo[AUD_DTMF_QUEUE_NUM];
Aud2833DtmfInfo g_2833DtmfInfo[AUD_DTMF_QUEUE_NUM];

const i16 *GetKeyTones(u32 index)
{
    return index < AUD_DTMF_TONE_NUM ? Tones().tone[index] : nullptr;
}

u32 AudInitDtmfInfo(u32 siteIndex)
{
    if (siteIndex >= AUD_ENC_SITE_NUM) {
        DTMF_ERR("Invalid Site Index, siteIndex[%d]", static_cast<int>(siteIndex));
        return AUD_DTMF_ERR_PARAM;
    }
    memset(&g_dtmfInfo[siteIndex], 0, sizeof(g_dtmfInfo[siteIndex]));
    return 0;
}

u32 AudInit2833Info(u32 siteIndex)
{
    if (siteIndex >= AUD_ENC_SITE_NUM) {
        DTMF_ERR("siteIndex(%d) is invalid!", static_cast<int>(siteIndex));
        return AUD_DTMF_ERR_PARAM;
    }
    memset(&g_2833DtmfInfo[siteIndex], 0, sizeof(g_2833DtmfInfo[siteIndex]));
    return 0;
}

u32 AudGetDtmfCode(char key, const i16 **toneOut)
{
    if (toneOut == nullptr) {
        DTMF_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "dtmfCode");
        return AUD_DTMF_ERR_NULL;
    }
    for (u32 t = 0; t < AUD_DTMF_TONE_NUM; t++) {
        // The caller gets a pointer into the shared tone table, not a copy, and must neither free
        // nor change it.
        if (kKeys[t] == key) {
            *toneOut = GetKeyTones(t);
            return 0;
        }
    }
    DTMF_ERR("There is no Dtmf Key Num");
    return AUD_DTMF_ERR_PARAM;
}

u32 AudSaveDtmfNo(const AudDialNumInfo *dial)
{
    if (dial == nullptr) {
        DTMF_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "dialNumInfoPtr");
        return AUD_DTMF_ERR_NULL;
    }
    if (dial->numLen > AUD_DTMF_MAX_DIGITS) {
        DTMF_ERR("[%s]numLen(%u) is invalid!", __func__, dial->numLen);
        return AUD_DTMF_ERR_PARAM;
    }
    if (dial->siteIndex >= AUD_DTMF_QUEUE_NUM) {
        DTMF_ERR("[%s]para dialNumInfoPtr->siteIndex[%u] is invalid.", __func__, dial->siteIndex);
        return AUD_DTMF_ERR_PARAM;
    }
    AudDtmfInfo *q = &g_dtmfInfo[dial->siteIndex];
    // CurrDialNumLen is the position being played and dialNumLen the end of the queue; new digits
    // go in at the end, so a tone that is playing isn't disturbed.
    if (q->CurrDialNumLen > AUD_DTMF_MAX_DIGITS) {
        DTMF_ERR("[%s]m_stDtmfInfo.CurrDialNumLen[%u] is invalid.", __func__, q->CurrDialNumLen);
        return AUD_DTMF_ERR_INDEX;
    }
    // Both lengths are bounded before they are added, so the sum can't wrap. A full queue takes
    // none of the new digits, but the call still returns 0, and the log is the one sign of it.
    if (q->dialNumLen > AUD_DTMF_MAX_DIGITS || q->dialNumLen + dial->numLen > AUD_DTMF_MAX_DIGITS) {
        DTMF_ERR("[%s]m_stDtmfInfo.dialNum[%u] is full.", __func__, q->dialNumLen);
        return 0;
    }
    memcpy(q->dialNum + q->dialNumLen, dial->dialNum, dial->numLen);
    DTMF_INFO("[%s]PSTN DTMF number is:<> len = %u", __func__, dial->numLen);
    // dialNumLen is raised after every key has found its tone. If one key is unknown, the entries
    // already written lie beyond the end of the queue and are never played.
    for (u32 i = 0; i < dial->numLen; i++) {
        const u32 ret = AudGetDtmfCode(dial->dialNum[i], &q->tones[q->dialNumLen + i]);
        if (ret != 0) {
            DTMF_ERR("[%s]Get dtmf code failed, lRet = %d .", __func__, static_cast<int>(ret));
            return AUD_DTMF_ERR_CODE;
        }
    }
    q->active = 1;
    q->dialNumLen += dial->numLen;
    return 0;
}

u32 AudPro2833DtmfInfo(const AudDialNumInfo *dial)
{
    if (dial == nullptr) {
        DTMF_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "dialNumInfoPtr");
        return AUD_DTMF_ERR_NULL;
    }
    if (dial->enDialUpType != AUD_DTMF_DIAL_2833) {
        DTMF_ERR("[%s]Invalid Dial Type, enDialUpType[0x%x]", __func__, dial->enDialUpType);
        return AUD_DTMF_ERR_PARAM;
    }
    if (dial->siteIndex >= AUD_ENC_SITE_NUM) {
        DTMF_ERR("[%s]siteIndex(%d) is invalid!", __func__, static_cast<int>(dial->siteIndex));
        return AUD_DTMF_ERR_PARAM;
    }
    if (dial->numLen > AUD_DTMF_MAX_DIGITS) {
        DTMF_ERR("[%s]numLen(%d) is invalid!", __func__, static_cast<int>(dial->numLen));
        return AUD_DTMF_ERR_PARAM;
    }
    Aud2833DtmfInfo *q = &g_2833DtmfInfo[dial->siteIndex];
    if (q->dialNumLen > AUD_DTMF_2833_MAX_QUEUED || q->dialNumLen + dial->numLen > AUD_DTMF_2833_MAX_QUEUED) {
        DTMF_ERR("[%s]2833 Buff Is Full, Send Failed! existNum[] CurInNum[%d]", __func__,
                 static_cast<int>(dial->numLen));
        return AUD_DTMF_ERR_PARAM;
    }
    // Returning here keeps active at 0 for an empty request; otherwise the queue would be active
    // with no digit to send.
    if (dial->numLen == 0) {
        return 0;
    }
    const bool wasEmpty = q->dialNumLen == 0;
    memcpy(q->dialNum + q->dialNumLen, dial->dialNum, dial->numLen);
    // The payload type is kept once per queue, so digits still waiting from an earlier request go
    // out with the newest type.
    q->payloadType = dial->payloadType;
    q->dialNumLen += dial->numLen;
    // The send position is reset just for a queue that was empty. Doing it while digits are
    // waiting would start the current event again. NeedSend2833Pkt isn't raised here, and
    // AudEncProcess sends nothing until it is 1.
    if (wasEmpty) {
        q->active = 1;
        q->eventTimeStamp = 0;
        q->currIndex = 0;
        q->sendTimes = 0;
    }
    return 0;
}

u32 AudGetDtmfData(u32 siteIndex, u32 count, i16 *outBuf, u32 *doneOut)
{
    // A request may not exceed one tone, so a piece touches two tones at most and one step to the
    // next digit is enough.
    if (count == 0 || count > AUD_DTMF_TONE_SAMPLES) {
        DTMF_ERR("[%s]Parameter samplesLen(%d) is invalide.", __func__, static_cast<int>(count));
        return AUD_DTMF_ERR_PARAM;
    }
    if (siteIndex >= AUD_ENC_SITE_NUM) {
        DTMF_ERR("[%s]siteIndex(%d) is invalid!", __func__, static_cast<int>(siteIndex));
        return AUD_DTMF_ERR_PARAM;
    }
    if (outBuf == nullptr || doneOut == nullptr) {
        DTMF_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, outBuf == nullptr ? "outBuf" : "isDtmfDataOver");
        return AUD_DTMF_ERR_NULL;
    }
    AudDtmfInfo *q = &g_dtmfInfo[siteIndex];
    const u32 total = q->dialNumLen < AUD_DTMF_MAX_DIGITS ? q->dialNumLen : AUD_DTMF_MAX_DIGITS;
    // With nothing to play, the queue is wiped and done is reported, but outBuf is left unwritten.
    // AudEncGetDtmfCode therefore looks for an empty queue before it calls.
    if (q->active == 0 || q->CurrDialNumLen >= total || q->tones[q->CurrDialNumLen] == nullptr ||
        q->offset >= AUD_DTMF_TONE_SAMPLES) {
        memset(q, 0, sizeof(*q));
        *doneOut = 1;
        return 0;
    }
    // Cleared first because the last tone may end inside this piece, and the samples behind it
    // have to be silent.
    memset(outBuf, 0, count * sizeof(i16));
    *doneOut = 0;
    const u32 o = q->offset;
    // If a tone had 1600 samples, offset 1500 and count 160 would give first = 100; the next tone
    // then fills the other 60 and its offset becomes 60.
    const u32 first = count < AUD_DTMF_TONE_SAMPLES - o ? count : AUD_DTMF_TONE_SAMPLES - o;
    if (memcpy_s(outBuf, count * sizeof(i16), q->tones[q->CurrDialNumLen] + o, first * sizeof(i16)) != EOK) {
        DTMF_ERR("[%s]Secure Function Check Failed  !. \r\n", __func__);
        return AUD_DTMF_ERR_COPY;
    }
    if (o + count < AUD_DTMF_TONE_SAMPLES) {
        q->offset = o + count;
        return 0;
    }
    /* The current tone is at its end: on to the next; past the last tone the
     * queue is done (the rest of the output stays quiet). */
    q->CurrDialNumLen++;
    q->offset = 0;
    if (q->CurrDialNumLen >= total || q->tones[q->CurrDialNumLen] == nullptr) {
        memset(q, 0, sizeof(*q));
        *doneOut = 1;
        DTMF_INFO("[%s]All data is send, m_stDtmfInfo is reset.", __func__);
        return 0;
    }
    const u32 rest = count - first;
    if (rest > 0) {
        memcpy(outBuf + first, q->tones[q->CurrDialNumLen], rest * sizeof(i16));
        q->offset = rest;
    }
    return 0;
}

u32 AudEncGetDtmfCode(AudEncSiteInfo *site, i16 *frame)
{
    if (site == nullptr || frame == nullptr) {
        DTMF_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, site == nullptr ? "site" : "frame");
        return AUD_DTMF_ERR_NULL;
    }
    const u32 chn = site->EncChnNum;
    if (chn < 1 || chn > AUD_ENC_MAX_CHANNELS) {
        DTMF_ERR("[%s]Invalid Chn Num <%#x>", __func__, chn);
        site->EncStatus = 0;
        return AUD_DTMF_ERR_PARAM;
    }
    if (site->EncSampleRate > kRateIndexMax) {
        DTMF_ERR("[%s]invalid Enc SampleRate,Rate=%u", __func__, site->EncSampleRate);
        site->EncStatus = 0;
        return AUD_DTMF_ERR_PARAM;
    }
    const u32 sub = site->EncProtocol == AUD_ENC_PROT_AACLD ? site->ulSubFrameNum : 1u;
    const u32 n = site->SendFrameLen * sub;
    // The tone length at 8000 Hz for the same time span: 960 samples at 48000 Hz need 160. The
    // product is taken in 64 bits so that it can't overflow, and AudGetDtmfData refuses 0 or more
    // than the tone buffer holds.
    const u32 m = static_cast<u32>(static_cast<u64>(n) * 8000u / kRateHz[site->EncSampleRate]);
    // An invalid site index leaves q null, so the check below is skipped and AudGetDtmfData
    // reports the error.
    const AudDtmfInfo *q = site->SiteIndex < AUD_ENC_SITE_NUM ? &g_dtmfInfo[site->SiteIndex] : nullptr;
    if (q != nullptr && (q->active == 0 || q->CurrDialNumLen >= q->dialNumLen ||
                         q->CurrDialNumLen >= AUD_DTMF_MAX_DIGITS || q->tones[q->CurrDialNumLen] == nullptr)) {
        /* No tone queued (a refused request): the frame keeps the site's input. */
        AudInitDtmfInfo(site->SiteIndex);
        site->EncStatus = 0;
        return 0;
    }
    i16 tone[AUD_DTMF_TONE_SAMPLES];
    u32 done = 0;
    u32 ret = AudGetDtmfData(site->SiteIndex, m, tone, &done);
    if (ret == 0) {
        // EncStatus ends with the last tone, yet this frame still carries that tone's tail.
        if (done != 0) {
            site->EncStatus = 0;
        }
        ret = AudEncGetDTMFChnCode(site, frame, tone, m, n);
        if (ret == 0) {
            return 0;
        }
    } else {
        DTMF_ERR("Get Dtmf Data Failed! ulSiteIndex[%d]", static_cast<int>(site->SiteIndex));
    }
    // After a failure the rest of the queue is dropped and the frame is sent as silence, which
    // keeps voice from slipping in between tones.
    AudInitDtmfInfo(site->SiteIndex);
    memset(frame, 0, static_cast<size_t>(n) * chn * sizeof(i16));
    site->EncStatus = 0;
    return ret;
}

u32 AudEncPro2833Pkt(AudEncSiteInfo *site)
{
    if (site == nullptr) {
        DTMF_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "site");
        return AUD_DTMF_ERR_NULL;
    }
    AudRtpStreamPkt record;
    memset(&record, 0, sizeof(record));
    u32 ret = AudFill2833PacketCheck(site);
    if (ret == 0) {
        ret = AudFill2833PacketFill(site, record.packet);
    } else if (site->SiteIndex < AUD_ENC_SITE_NUM) {
        /* Nothing left to send: voice goes on. */
        Clear2833(site, site->SiteIndex);
    } else {
        site->NeedSend2833Pkt = 0;
    }
    if (ret != 0) {
        DTMF_ERR("Fill 2833 Packet Failed! ulSiteIndex[%d] lRet[0x%x]", static_cast<int>(site->SiteIndex), ret);
        AudRtpHead head;
        AudEncFillRtpHead(&head, site);
        memcpy(record.packet, &head, sizeof(head));
        return AUD_DTMF_ERR_PARAM;
    }
    record.channel = site->SiteIndex;
    u32 length = AUD_DTMF_2833_PKT_BYTES;
    if (site->bUseFecEnc == 1 && site->ZovEVEEnable == 0 && site->zovEveHandle == nullptr) {
        AudEncAddFECUnStdToRtp(site, record.packet, &length);
    }
    // The FEC step comes before this call and so gets the head in host order; it may also change
    // the length, which is why the length is stored afterwards.
    AudEncRtpHeadToNet(record.packet);
    record.length = length;
    ret = AudSndRtpPkt(site, &record, sizeof(record));
    // The queue has already moved on, so a packet that fails to send is counted but not repeated.
    AudCheckSnd2833RtpPktRet(site, ret);
    return ret != 0 ? AUD_DTMF_ERR_SEND : 0;
}

}  // extern "C"
