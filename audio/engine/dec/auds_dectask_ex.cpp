/*
 * The decode task's receive path (checks, payload-type policing and
 * adaptation, simulated loss, header extensions, synthetic time stamps,
 * packet-time adaptation, the jitter buffer) and its output tick (decode or
 * conceal, resample, meter, send out) with the reception reports.
 */
#include <arpa/inet.h>
#include <string.h>
#include <time.h>
#include <sys/time.h>

#include "acm_fec.h"
#include "acm_pcm_decoder.h"
#include "acm_queue.h"
#include "acm_resample.h"
#include "aud_common.h"
#include "aud_msg.h"
#include "aud_msg_id.h"
#include "aud_xml_cfg.h"
#include "auds_codec_stream_process.h"
#include "auds_dectask_internal.h"
#include "auds_queue.h"

namespace {

// Fixed header plus at least one payload byte; FecNormalCheck and ProcRtpData refuse shorter
// packets.
const u32 kMinPktSize = AUD_DEC_RTP_HEAD_LEN + 1;
// Both counters span all sites and do nothing but thin out the logs of unused sites and failed
// ZovEVE puts.
u32 g_unusedSiteLogCnt = 0;
u32 g_zovEvePutFailCnt = 0;

void Swap16(u8 *p)
{
    // Goes through a local with memcpy, as a header field inside a message buffer need not be
    // aligned for a 16-bit access.
    u16 v;
    memcpy(&v, p, 2);
    v = ntohs(v);
    memcpy(p, &v, 2);
}

void Swap32(u8 *p)
{
    u32 v;
    memcpy(&v, p, 4);
    v = ntohl(v);
    memcpy(p, &v, 4);
}

// Network <-> host order of sequence, time stamp and SSRC (the same swap
// either way).
void SwapHeader(u8 *rtp)
{
    // Offsets 2, 4 and 8 are sequence, time stamp and SSRC in the RTP fixed header. Calling this a
    // second time restores the wire order, which AudDecPreProc relies on before handing a packet
    // to ZovEVE.
    Swap16(rtp + 2);
    Swap32(rtp + 4);
    Swap32(rtp + 8);
}

u32 CsrcBytes(const u8 *rtp)
{
    // The low four bits of the first byte count the CSRC entries, 4 bytes each, so the list takes
    // 0 to 60 bytes.
    return 4u * (rtp[0] & 0x0Fu);
}

bool HasExtension(const u8 *rtp)
{
    return (rtp[0] & 0x10u) != 0;
}

u32 RateHz(u32 index)
{
    return AudioGetSampleRateByIdx(index);
}

// ---- drop decision ----

u32 RtpNotMatchPt(AudDecSiteInfo *s, u32 pt)
{
    // The result is 1 in every case, so the packet that triggers an adaptation is itself dropped.
    // rcvAdaptPktCnt measures a run: CountMedia and the FEC branch of DropRtpProc set it back to
    // 0, so a few stray packets between good ones do not switch the decoder.
    DEC_ERR("[%s]PT<%u> is not match", "AudDecRtpNotMatchPt", pt);
    s->dropPktCnt++;
    s->rcvAdaptPktCnt++;
    if (AudStreamProCntLog(s->rcvAdaptPktCnt, 20)) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_INFO,
                      "audioengine dec pt match: PT<%u> is not match sitePT<%u>, rcvAdaptPktCnt[%d] siteIndex[%d] "
                      "decProtocol[%s]",
                      pt, s->PTVal, s->rcvAdaptPktCnt, s->SiteIndex, AudDecProtocolName(s->DecProtocol));
    }
    if (s->rcvAdaptPktCnt > AUD_DEC_ADAPT_PT_PACKETS) {
        if (AudDecAdapatPT(s->SiteIndex, pt) != 0) {
            DEC_ERR("[%s]DecAdapatPT error!!! uwSiteIndex[%d] RTP_PT[%d] DecSitePT[%d] RedPT[%d]",
                    "AudDecRtpNotMatchPt", s->SiteIndex, pt, s->PTVal, s->redPT);
        }
        // Cleared even when the adaptation failed, so a full new run of mismatches has to arrive
        // before the next try.
        s->rcvAdaptPktCnt = 0;
        s->decAdaptCnt++;
    }
    return 1;
}

void CountMedia(AudDecSiteInfo *s, u16 seq)
{
    // An accepted media packet ends a run of payload type mismatches.
    s->rcvAdaptPktCnt = 0;
    s->rcvRtpPktCnt++;
    if (s->rcvRtpPktCnt == 1) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_INFO, "Site[%u] Rcv First Rtp Pkt, sn[%u]", s->SiteIndex, seq);
    }
}

u32 DropRtpProc(AudDecSiteInfo *s, const u8 *rtp)
{
    // Needs the header in host order and s->rcvPt already set by AudDecPreProc. A result other
    // than 0 tells the caller to drop the packet.
    const u16 seq = AudDecHdrSeq(rtp);
    if (s->inLoop != 0) {
        // For a looped site a changed payload type is no reason to drop: the FEC decoder is asked
        // by message to follow the new type and the packet goes on. It is not added to the media
        // count here.
        if (s->rcvPt != s->fecMediaPt && s->acmFecDecHandle != nullptr) {
            AudioMsg msg = {};
            msg.taskId = AUD_TASK_AUDCTRL;
            msg.msgId = MSG_RESET_DECFEC_PT;
            msg.sdwParam1 = s->SiteIndex;
            msg.sdwParam2 = s->rcvPt;
            const u32 ret = AudmTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, &msg, 0);
            if (ret != 0) {
                DEC_INFO("[%s]DecAdapatPT: Send Msg To reset fecPt value Failed! ulSiteIndex[%d] lRet[0x%x]",
                         "AudDecDropRtpProc", s->SiteIndex, ret);
            }
            return 0;
        }
        CountMedia(s, seq);
        return 0;
    }
    if (s->rcvPt != s->PTVal && s->rcvPt != s->redPT) {
        // FEC packets carry their own payload type. They must pass, or the FEC decoder would have
        // nothing to recover from, and they are counted apart from media.
        if (s->rcvPt == s->FecDecRtpPt) {
            s->rcvAdaptPktCnt = 0;
            s->rcvFecPktCnt++;
            if (s->rcvFecPktCnt == 1) {
                DEC_DEBUG_LOG(AUD_DEC_LOG_INFO, "Site[%u] Rcv First Fec Pkt", s->SiteIndex);
            }
            return 0;
        }
        return RtpNotMatchPt(s, s->rcvPt);
    }
    u32 drop = 0;
    // Simulated loss applies to packets whose type matched, so it does not disturb payload type
    // adaptation. A packet dropped here still counts as received, since CountMedia runs either
    // way.
    if (s->testLossEnable == 1 && s->testLossRate != 0) {
        drop = AudDecCheckTestDrop(s, seq);
    }
    CountMedia(s, seq);
    return drop;
}

// Sets the outer payload type bits, M kept.
void SetPt(u8 *rtp, u32 pt)
{
    rtp[1] = static_cast<u8>((rtp[1] & 0x80u) | (pt & 0x7Fu));
}

bool IsPrivateExt(const u8 *rtp, u32 size, bool hostOrder)
{
    // The extension starts behind the CSRC list. Five bytes are needed there: profile (2), length
    // (2) and the mark byte that is compared below.
    const u32 off = AUD_DEC_RTP_HEAD_LEN + CsrcBytes(rtp);
    if (!HasExtension(rtp) || size < off + 5) {
        return false;
    }
    u16 profile;
    memcpy(&profile, rtp + off, 2);
    // ConvertPrivateExt asks before its swap and passes false; AudDecRecoveryRtpHdr asks after it
    // and passes true.
    if (!hostOrder) {
        profile = ntohs(profile);
    }
    return profile == AUD_DEC_PRIV_EXT_PROFILE && rtp[off + 4] == AUD_DEC_PRIV_EXT_MARK;
}

// Converts the private extension's length, sequence and time stamp to host
// order (FecVer 2 streams send them in network order).
void ConvertPrivateExt(AudDecSiteInfo *s, u8 *rtp, u32 size)
{
    const u32 off = AUD_DEC_RTP_HEAD_LEN + CsrcBytes(rtp);
    // The last field swapped ends at off + 12, so the size is checked before any byte changes.
    // Without CSRC entries off is 12 and the packet needs 24 bytes.
    if (s->FecVer != 2 || size < off + 12 || !IsPrivateExt(rtp, size, false)) {
        return;
    }
    // The profile is swapped too, because AudDecRecoveryRtpHdr looks for it in host order and
    // would otherwise take the extension for an ordinary one.
    Swap16(rtp + off);
    Swap16(rtp + off + 2);
    Swap16(rtp + off + 6);
    Swap32(rtp + off + 8);
}

void SaveRtpExtVol(AudDecSiteInfo *s, const u8 *ext, u32 extBytes)
{
    // ext: profile, length, then the elements (RFC 8285 two-byte header).
    if (extBytes < 4 || AudDecRd16(ext) != 0x1000u) {
        return;
    }
    u32 pos = 4;
    while (pos + 2 <= extBytes) {
        const u8 id = ext[pos];
        // In the two-byte form an id of 0 is a single padding byte without a length, so the walk
        // moves on by one.
        if (id == 0) {
            pos++;
            continue;
        }
        const u32 len = ext[pos + 1];
        // An element that claims more bytes than the extension has ends the walk before its data
        // is read.
        if (pos + 2 + len > extBytes) {
            return;
        }
        if (id == 145 && len <= 11 && len > 0) {
            s->volumeEnable = 1;
            s->volumeNum = len;
            // The last data byte of the element is taken as the volume: with len 3 that is ext[pos
            // + 4]. The first element that fits ends the search.
            s->volumeValue = ext[pos + 2 + len - 1];
            if (AudStreamProCntLog(s->GoodPktCnt, 20)) {
                DEC_DEBUG_LOG(AUD_DEC_LOG_INFO, "dec chnnl[%d] volumeValue[%d]", s->SiteIndex, s->volumeValue);
            }
            return;
        }
        pos += 2 + len;
    }
}

u32 IsCommonProtocol(u32 p)
{
    // The last test is a range over enum values, so it depends on the order of the enumerators
    // between G7221_C and G719.
    return p == AUD_E_PROTOCOL_G711U || p == AUD_E_PROTOCOL_G711A || AudDecIsG722(p) || p == AUD_E_PROTOCOL_G728 ||
           p == AUD_E_PROTOCOL_G729A || (p >= AUD_E_PROTOCOL_G7221_C && p <= AUD_E_PROTOCOL_G719);
}

void CommonFecAdapt(AudDecSiteInfo *s, u32 step)
{
    // A new step must repeat before the site is re-created. With a frame of 160 and steps of 320,
    // the first 320 differs from tsDeltaPending and sets the countdown to 3, and the next three
    // bring it to 0, so the fourth equal step adapts. The normal step, or yet another one, starts
    // again.
    if (step == s->ulSendFrameLen || step != s->tsDeltaPending) {
        s->adaptCountdown = 3;
        return;
    }
    if (s->adaptCountdown > 0) {
        s->adaptCountdown--;
    }
    if (s->adaptCountdown == 0) {
        // tsDeltaPending equals step at this point, and AudDecAdapatGxDecoder derives the new
        // packet time from it.
        const u32 ret = AudDecAdapatGxDecoder(s->SiteIndex);
        if (ret != 0) {
            DEC_ERR("[%s]Aud Dec Adapat Decoder Failed! rtn[0x%x]", "AudDecProCommonFecAdapt", ret);
        }
        s->adaptCountdown = 3;
    }
}

u32 ProCommonFecOut(AudDecSiteInfo *s, u8 *rtp)
{
    const u16 seq = AudDecHdrSeq(rtp);
    const u32 ts = AudDecHdrTs(rtp);
    // A step is measured between direct neighbours, so loss or reordering cannot look like a
    // longer packet time. lastSeq 0 stands for no earlier packet, and the pair around the wrap to
    // 0 is skipped as well.
    if (s->lastSeq != 0 && seq == static_cast<u16>(s->lastSeq + 1) && seq != 0) {
        u32 step = ts - s->lastTs;
        // G.722 samples at 16 kHz but its RTP clock runs at 8 kHz. A 20 ms packet advances the
        // time stamp by 160, doubled here to 320 samples so that it compares with ulSendFrameLen.
        if (AudDecIsG722(s->DecProtocol)) {
            step *= 2;
        }
        CommonFecAdapt(s, step);
        // Stored after CommonFecAdapt, which compares the new step with the previous one.
        s->tsDeltaPending = step;
    }
    // Keeps the sender's time stamp, read before AudDecGetTimeStamp may overwrite it in the
    // header. Steps must be measured on the sender's clock, not on the synthetic one.
    s->lastTs = ts;
    const u32 ret = AudDecGetTimeStamp(s, rtp);
    if (ret != 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "AudDecGetTimeStamp Failed! rtn[0x%x]", ret);
    }
    // Updated last, because AudDecGetTimeStamp still needs the previous sequence to work out the
    // distance.
    s->lastSeq = seq;
    return ret;
}

// aac_ld: a packet step other than the site's frames per packet is told to
// the auto-mixer's encoder now and then; the time stamp is then made from
// the sequence.
u32 ProAacldFecOut(AudDecSiteInfo *s, u8 *rtp)
{
    const u16 seq = AudDecHdrSeq(rtp);
    const u32 ts = AudDecHdrTs(rtp);
    if (s->lastSeq != 0 && seq == static_cast<u16>(s->lastSeq + 1) && seq != 0) {
        s->aacldTsDelta = ts - s->lastTs;
        // ulSendFrameLen times subFrameNum is the time stamp advance expected per packet. The
        // modulo on confFrameCnt keeps a lasting mismatch from sending a message for each packet.
        if (s->aacldTsDelta != s->ulSendFrameLen * s->subFrameNum && s->confFrameCnt % 100 == 0) {
            u32 info[4] = {s->SiteIndex, s->aacldTsDelta, s->ulSendFrameLen, s->subFrameNum};
            AudioMsg msg = {};
            msg.msgId = MSG_AAC_LD_PKT_INFO;
            msg.sdwParam1 = reinterpret_cast<uintptr_t>(info);
            msg.sdwParam2 = sizeof(info);
            const u32 ret = AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDAM, &msg, 1);
            if (ret != 0) {
                DEC_ERR("[%s]Notify AAC_LD RTP Pkt Failed! rtn[0x%x]", "AudDecProAacldFecOut", ret);
            }
        }
    }
    s->lastTs = ts;
    const u32 ret = AudDecGetTimeStamp(s, rtp);
    if (ret != 0) {
        DEC_ERR("[%s]AACLD AudDecGetTimeStamp Failed! rtn[0x%x]", "AudDecProAacldFecOut", ret);
    }
    // As in ProCommonFecOut, this has to follow AudDecGetTimeStamp, which measures from the
    // previous sequence.
    s->lastSeq = seq;
    return ret;
}

u32 ProcRtpData(void *jitt, const u8 *rtp, u32 size)
{
    if (rtp == nullptr || jitt == nullptr) {
        DEC_CHECK_PTR(rtp == nullptr ? "rtpPktPtr" : "jittBuffHdl");
        return AUD_ENG_ERR_BAD_VALUE;
    }
    if (size < kMinPktSize || size > 2048) {
        DEC_ERR("[%s]RtpPktSize Out of Range, RtpPktSize[%u], Valid Scope[0, 1024]", "AudDecProcRtpData", size);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AudioJitBuf *jb = static_cast<AudioJitBuf *>(jitt);
    u32 err = 0;
    // The node comes from the jitter buffer's own stock: it is filled here and then handed back by
    // sorting it in, or returned as empty when it has no data area.
    RtpDataNode *node = AudioJitBufGetEmptyBuffer(jb, &err);
    if (node == nullptr) {
        DEC_ERR("[%s]AudioJitBufGetEmptyBuffer failed!  ErrCode[%#x].\r\n", "AudDecProcRtpData", err);
        return AUD_ENG_ERR_STEP_3;
    }
    if (node->pData == nullptr) {
        DEC_ERR("[%s]Bad JitNode Data Buff! \r\n", "AudDecProcRtpData");
        (void)AudioJitBufReturnEmptyBuffer(jb, node);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    memcpy(node->pData, rtp, size);
    // The jitter buffer sorts by the header as it came on the wire.
    SwapHeader(node->pData);
    node->udwDataLen = size;
    const u32 ret = AudioJitBufSortPacket(jb, node);
    if (ret != 0) {
        DEC_ERR("[%s]Sort Jit Buf Failed! rtn[%#x]", "AudDecProcRtpData", ret);
        return AUD_ENG_ERR_STEP_3;
    }
    return 0;
}

// Whether the jitter buffer the site uses exists (logged when not).
bool JitterBufferPresent(const AudDecSiteInfo *s)
{
    // enableAjb selects which of the two handles counts; the other one may be null without harm to
    // this check.
    if (s->enableAjb != 0 ? s->acmAjbHandle == nullptr : s->jittBuffHandle == nullptr) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR,
                      s->enableAjb != 0 ? "ACM AJB Is NULL,Pro Audio Data Failed! uwSiteIndex[%d]"
                                        : "Jitt Buff Handle Is NULL,Pro Audio Data Failed! uwSiteIndex[%d]",
                      s->SiteIndex);
        return false;
    }
    return true;
}

u32 FecNormalCheck(const u8 *rtp, u32 size, u32 site, u32 recovered)
{
    // The index is checked before it is used to address g_audDecSites.
    if (site > AUD_DEC_MAX_SITE_INDEX) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "Invalid Site Index, Pro Audio Data Failed! uwSiteIndex[%d]", site);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    if (size < kMinPktSize || size > AUD_DEC_MAX_RTP_PKT) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "Rtp Pkt Size[%u] is Out of Range(12-%u]", size, AUD_DEC_MAX_RTP_PKT);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AudDecSiteInfo *s = &g_audDecSites[site];
    if (rtp == nullptr) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "Rtp Data Point Is NULL, Pro Audio Data Failed! uwSiteIndex[%d]", site);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    if (s->InUse == 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "Site Unuse,Pro Audio Data Failed! uwSiteIndex[%d]", site);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    const u32 pt = rtp[1] & 0x7Fu;
    // Looped sites may carry a type other than PTVal, as DropRtpProc lets those through, so they
    // are exempt here.
    if (pt != s->PTVal && s->inLoop == 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "Bad Audio Data, Drop!!! uwSiteIndex[%d] RTP_PT[%d] DecSitePT[%d]", site, pt,
                      s->PTVal);
        s->dropPktCnt++;
        return AUD_ENG_ERR_BAD_VALUE;
    }
    if (recovered != 0) {
        s->fecRecoverCnt++;
    } else {
        // Taken from received packets alone; AudDecProFecOut writes this value into the recovered
        // ones so that both belong to the same stream.
        s->lastSsrc = AudDecHdrSsrc(rtp);
    }
    if (!JitterBufferPresent(s)) {
        s->dropPktCnt++;
        return AUD_ENG_ERR_BAD_VALUE;
    }
    return 0;
}

// The site's packet into the jitter buffer it uses (header in host order).
u32 AddToJitterBuffer(AudDecSiteInfo *s, const u8 *rtp, u32 size)
{
    if (s->enableAjb != 0) {
        return AudDecAjbAddRtpPkt(s, rtp, size);
    }
    return ProcRtpData(s->jittBuffHandle, rtp, size);
}

// Packet-time adaptation of a packet ZovEVE gave out: three steps in a row
// of 20 ms at 48 or 16 kHz that the site's frame is not re-create the site.
void OpusDecAdapt(AudDecSiteInfo *s, const u8 *rtp)
{
    const u16 seq = AudDecHdrSeq(rtp);
    const u32 ts = AudDecHdrTs(rtp);
    const u32 step = ts - s->lastTs;
    if (s->lastSeq != 0 && seq == static_cast<u16>(s->lastSeq + 1) && step != s->ulSendFrameLen &&
        (step == 960 || step == 320)) {
        if (s->adaptCountdown > 0) {
            s->adaptCountdown--;
        }
        if (s->adaptCountdown == 0) {
            // Must be set before the call, which computes both the Opus sample rate and the packet
            // time from it.
            s->tsDeltaPending = step;
            const u32 ret = AudDecAdapatGxDecoder(s->SiteIndex);
            if (ret != 0) {
                DEC_ERR("[%s]Aud Dec Adapat Decoder Failed! rtn[0x%x]", "AudOpusDecAdapt", ret);
            }
            s->adaptCountdown = 3;
        }
    } else {
        s->adaptCountdown = 3;
    }
    // Both are stored for each packet, whether or not it adapted the site, so the next step is
    // measured from the packet just seen.
    s->lastSeq = seq;
    s->lastTs = ts;
}

}  // namespace

extern "C" {

u32 AudDecCheckTestDrop(const AudDecSiteInfo *siteInfo, u16 seq)
{
    const u32 rate = siteInfo->testLossRate;
    if (rate < 1 || rate > 80) {
        DEC_ERR("[%s]Do Not Support This LossRate[%u], Only Support[1, 80]", __func__, rate);
        return 0;
    }
    if (rate % 10 != 0) {
        // Rates that are no multiple of ten drop one packet in every 100 / rate. Rate 5 gives k =
        // 20 and drops sequences 1, 21, 41 and so on; the integer division makes some rates
        // approximate, as 15 gives one in 6.
        const u32 k = 100 / rate;
        return (seq % k == 1) ? 1 : 0;
    }
    const u32 m = seq % 10;
    // Multiples of ten drop a burst at the start of each ten sequences: rate 30 drops those ending
    // in 1, 2 and 3. The choice depends on the sequence alone, so a test run can be repeated.
    return (m >= 1 && m <= rate / 10) ? 1 : 0;
}

u32 AudDecNormalCheck(const AudDecRtpDataHead *data, u32 srcTask)
{
    const u32 site = data->siteIndex;
    if (site > AUD_DEC_MAX_SITE_INDEX) {
        DEC_ERR("[%s]Invalid Site Index, Pro Audio Data Failed! ulSiteIndex[%d]", __func__, site);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AudDecSiteInfo *s = &g_audDecSites[site];
    if (s->InUse == 0) {
        if (AudStreamProCntLog(++g_unusedSiteLogCnt, 20)) {
            DEC_ERR("[%s]Site Unuse,Pro Audio Data Failed! ulSiteIndex[%u]", __func__, site);
        }
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // While a site is held its packets are counted and refused, before they touch any other
    // receive state.
    if (s->holdDec != 0) {
        s->holdCnt++;
        if (AudStreamProCntLog(s->holdCnt, 20)) {
            DEC_DEBUG_LOG(AUD_DEC_LOG_INFO, "audioengine dec hold: siteIndex[%d] decProtocol[%s] holdCnt[%d]", site,
                          AudDecProtocolName(s->DecProtocol), s->holdCnt);
            DEC_INFO("[%s]Dec Site is Holding, SiteIndex[%d]", __func__, site);
        }
        return AUD_ENG_ERR_BAD_VALUE;
    }
    const bool fromLoop = srcTask == AUD_TASK_AUDAM;
    // A looped site accepts packets from the AUDAM task and no other, and a normal site refuses
    // those from it, so the two sources cannot mix in one jitter buffer. The refusal is silent.
    if ((s->inLoop != 0) != fromLoop) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    return 0;
}

u32 AudDecRecoveryRtpHdr(u8 *rtp, u32 *size, AudDecSiteInfo *s)
{
    if (rtp == nullptr || s == nullptr || size == nullptr) {
        DEC_CHECK_PTR(rtp == nullptr ? "rtpHeadPtr" : (s == nullptr ? "decSiteInfoPtr" : "rtpPktSizePtr"));
        return AUD_ENG_ERR_NULL_PTR;
    }
    // Expects the fixed header in host order and ConvertPrivateExt already applied. It edits the
    // packet in place and lowers *size by the bytes removed.
    const u32 csrc = CsrcBytes(rtp);
    const u32 head = AUD_DEC_RTP_HEAD_LEN + csrc;
    if (*size < head) {
        return AUD_ENG_ERR_NULL_PTR;
    }
    s->lastSsrc = AudDecHdrSsrc(rtp);
    u32 cut = csrc;  // bytes between the fixed header and the payload
    if (HasExtension(rtp)) {
        if (IsPrivateExt(rtp, *size, true)) {
            const u8 *ext = rtp + head;
            // The private extension takes 12 bytes, and at least one payload byte has to follow
            // it.
            if (*size < head + 13) {
                DEC_ERR("[%s]ulRtpPktSize<%u> is too little", __func__, *size);
                return AUD_ENG_ERR_BAD_VALUE;
            }
            u16 len;
            memcpy(&len, ext + 2, 2);
            if (len != AUD_DEC_PRIV_EXT_LEN) {
                DEC_ERR("[%s]pstRtpHdrExt->length<%u> is Not Match! uwExtLen<%u>", __func__, len,
                        AUD_DEC_PRIV_EXT_LEN);
                return AUD_ENG_ERR_BAD_VALUE;
            }
            // The extension holds the payload type, sequence and time stamp that replace the outer
            // ones. They are copied before the memmove below, which overwrites the extension.
            SetPt(rtp, ext[5]);
            memcpy(rtp + 2, ext + 6, 2);
            memcpy(rtp + 4, ext + 8, 4);
            cut += 12;
        } else {
            if (*size < head + 4) {
                return AUD_ENG_ERR_NULL_PTR;
            }
            // The length field counts 32-bit words without the extension's own 4-byte head, hence
            // the + 1: a length of 2 means 12 bytes.
            const u32 extBytes = ((static_cast<u32>(AudDecRd16(rtp + head + 2)) + 1u) * 4u) % 16384u;
            if (head + extBytes > *size) {
                return AUD_ENG_ERR_NULL_PTR;
            }
            if (s->DecProtocol == AUD_E_PROTOCOL_OPUS) {
                SaveRtpExtVol(s, rtp + head, extBytes);
            }
            cut += extBytes;
        }
        s->extRecoverCnt++;
    }
    // Two CSRC entries and a 12-byte extension give cut = 20: the payload moves from offset 32 to
    // 12 and a size of 200 becomes 180. The areas can overlap, so memmove is required.
    if (cut != 0) {
        // The CSRC list and the extension go; the payload follows the fixed
        // header, the CSRC count is cleared.
        memmove(rtp + AUD_DEC_RTP_HEAD_LEN, rtp + AUD_DEC_RTP_HEAD_LEN + cut, *size - AUD_DEC_RTP_HEAD_LEN - cut);
        *size -= cut;
        rtp[0] &= 0xF0u;
    }
    return 0;
}

u32 AudDecPreProc(u32 site, u8 *rtp, u32 *size)
{
    // The caller must have checked the index, as AudDecNormalCheck does. A result of 0 means the
    // packet goes on, with its header in host order; any other means the caller is finished with
    // it, be it dropped, malformed or taken over by ZovEVE.
    AudDecSiteInfo *s = &g_audDecSites[site];
    s->rcvPktCnt++;
    SwapHeader(rtp);
    // This is the outer payload type, read before a private extension can replace it. The drop
    // decision is based on it.
    s->rcvPt = rtp[1] & 0x7Fu;
    const u32 drop = DropRtpProc(s, rtp);
    if (drop != 0) {
        DEC_INFO("[%s]dec rtp pkt[%d] drop[%d]", __func__, AudDecHdrSeq(rtp), drop);
        return 1;
    }
    s->lastRcvSeq = AudDecHdrSeq(rtp);
    if (s->zovEVEEnable != 0 && s->zovEveHandle != nullptr) {
        // The receiver takes the packet as it came; its output reaches the
        // jitter buffer at the output ticks.
        SwapHeader(rtp);
        u32 consumed = 0;
        const u32 ret = JVQ_ZovEVE_Recv_PutRTP(static_cast<ZovEVEInstance *>(s->zovEveHandle), rtp,
                                               static_cast<i32>(*size), AudDecGetTime(), s->zovEVEEnable, &consumed);
        if (ret != 0 && AudStreamProCntLog(++g_zovEvePutFailCnt, 20)) {
            DEC_ERR("[%s]JVQ_ZovEVE_Recv_PutRTP lRet:[%d]", __func__, ret);
        }
        // Not an error: ZovEVE was given the packet, so the caller must not queue it a second
        // time.
        return 1;
    }
    ConvertPrivateExt(s, rtp, *size);
    const u32 ret = AudDecRecoveryRtpHdr(rtp, size, s);
    if (ret != 0) {
        s->dropPktCnt++;
    }
    return ret;
}

u32 AudDecProAudioData(AudioMsg *msg)
{
    if (msg == nullptr) {
        DEC_CHECK_PTR("pstMsg");
        return AUD_ENG_ERR_NULL_PTR;
    }
    // The high byte of the sub message id is a number of extra bytes, which the size check below
    // adds to the packet size.
    const u32 pad = msg->uwSubMsgID >> 8;
    // The upper limit keeps the cast to u32 from cutting off part of the size.
    u8 *data = (msg->sdwParam2 > 8 && msg->sdwParam2 <= 0xFFFFFFFFull)
                   ? static_cast<u8 *>(AudioMsgGetData(msg, static_cast<u32>(msg->sdwParam2)))
                   : nullptr;
    if (data == nullptr) {
        DEC_ERR("[%s]pstMsg->sdwParam1 Is NULL, Pro Audio Data Failed!, msgSize:%u", __func__,
                static_cast<u32>(msg->sdwParam2));
        return AUD_ENG_ERR_NULL_PTR;
    }
    AudDecRtpDataHead head;
    // Copied into a local, so the head can be read whatever the alignment of the message data.
    memcpy(&head, data, sizeof(head));
    u32 ret = AudDecNormalCheck(&head, msg->taskId);
    if (ret != 0) {
        return ret;
    }
    AudDecSiteInfo *s = &g_audDecSites[head.siteIndex];
    const u64 avail = msg->sdwParam2 - sizeof(head);
    // The packet must lie inside the message and hold a whole fixed header.
    if (head.pktSize < AUD_DEC_RTP_HEAD_LEN || head.pktSize > avail || head.pktSize + pad > msg->sdwParam2 ||
        head.pktSize > AUD_DEC_MAX_RTP_PKT + 64) {
        s->dropPktCnt++;
        return AUD_ENG_ERR_BAD_VALUE;
    }
    u8 *rtp = data + sizeof(head);
    u32 size = head.pktSize;
    // Dropped and taken-over packets are normal results for the task, so it reports success.
    if (AudDecPreProc(head.siteIndex, rtp, &size) != 0) {
        return 0;
    }
    AudDecRecordRtpTime(AudDecHdrSeq(rtp));
    if (AudmGetSysXmlInfo()->terminal.isPontivar != 0 && s->zovEVEEnable == 0 && (rtp[1] & 0x7Fu) != s->PTVal) {
        // Sets the site's own type, since FecNormalCheck would drop a packet whose type differs
        // from PTVal.
        SetPt(rtp, s->PTVal);
    }
    // With a FEC decoder the packet goes there instead of straight to AudDecProFecOut. PCM skips
    // it even if a decoder exists.
    if (s->acmFecDecHandle != nullptr && s->DecProtocol != AUD_E_PROTOCOL_PCM) {
        ret = AcmFec_DecDecode(static_cast<AcmFecDecObj *>(s->acmFecDecHandle), rtp, size);
        if (ret != 0) {
            DEC_ERR("[%s]AcmFec_DecDecode() failed! ret<%#x>", __func__, ret);
        }
        return ret;
    }
    return AudDecProFecOut(rtp, size, head.siteIndex, 0);
}

u32 AudDecProFecOut(const u8 *rtp, u32 size, u32 site, u32 recovered)
{
    // Has to come before the copy: it limits size to AUD_DEC_MAX_RTP_PKT, which is exactly the
    // size of the local buffer.
    u32 ret = FecNormalCheck(rtp, size, site, recovered);
    if (ret != 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "AudDecProFecNormalCheck Failed! rtn[0x%x]", ret);
        return ret;
    }
    AudDecSiteInfo *s = &g_audDecSites[site];
    u8 pkt[AUD_DEC_MAX_RTP_PKT];
    // The input is const while the SSRC and time stamp may be rewritten, so the changes are made
    // on a copy.
    memcpy(pkt, rtp, size);
    if (recovered != 0) {
        memcpy(pkt + 8, &s->lastSsrc, 4);
    }
    // The results are ignored on purpose of flow: when no synthetic time stamp can be made, the
    // packet is still queued with the one it has.
    if (IsCommonProtocol(s->DecProtocol) != 0) {
        (void)ProCommonFecOut(s, pkt);
    } else if (s->DecProtocol == AUD_E_PROTOCOL_AAC_LD) {
        (void)ProAacldFecOut(s, pkt);
    }
    ret = AddToJitterBuffer(s, pkt, size);
    if (ret != 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "add rtp package to Jitt Buff Failed! rtn[0x%x]", ret);
        s->dropPktCnt++;
        return AUD_ENG_ERR_STEP_3;
    }
    return 0;
}

u32 AudDecGetTimeStamp(AudDecSiteInfo *s, u8 *rtp)
{
    if (s == nullptr || rtp == nullptr) {
        DEC_CHECK_PTR(s == nullptr ? "decSiteInfoPtr" : "rtpHeaderPtr");
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // Codecs other than G.722 and AAC-LD keep the sender's time stamp and report success.
    const bool g722 = AudDecIsG722(s->DecProtocol);
    if (!g722 && s->DecProtocol != AUD_E_PROTOCOL_AAC_LD) {
        return 0;
    }
    const i64 seq = AudDecHdrSeq(rtp);
    const i64 last = s->lastSeq;
    i64 d;
    if (seq < last) {
        // A large backward jump is a wrap of the 16-bit sequence: last 65535 and seq 1 give 1 -
        // 65535 + 65536 = 2. Smaller ones are late packets and give a negative distance.
        d = (last - seq > 60000) ? seq - last + 65536 : seq - last;
    } else {
        // The mirror case is a late packet from before the wrap: last 2 and seq 65534 give -4
        // rather than 65532.
        d = (seq - last > 60000) ? seq - last - 65536 : seq - last;
    }
    i64 ts;
    if (g722) {
        // Lost packets still advance the clock: with a frame of 320 and d = 2 it moves by 640. A
        // late packet moves it back, and as lastSeq moves back too, the two stay in step.
        ts = static_cast<i64>(s->synthTs) + d * static_cast<i64>(s->ulSendFrameLen);
    } else {
        // RateHz takes an index, and values above 7 are refused before the lookup.
        if (s->DecSampleRate > 7) {
            DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "decSampleRate[%d]", s->DecSampleRate);
            return 1;
        }
        // Each subframe counts as 10 ms: at 48 kHz that is 480 samples, so a packet of two
        // subframes advances by 960.
        ts = static_cast<i64>(s->synthTs) + d * s->subFrameNum * (RateHz(s->DecSampleRate) / 1000) * 10;
    }
    const i64 wrap = 1ll << 32;
    ts %= wrap;
    // The remainder keeps the sign of a negative value, so one turn is added: -320 becomes
    // 4294966976, as unsigned 32-bit arithmetic would give.
    if (ts < 0) {
        ts += wrap;
    }
    AudDecSetHdrTs(rtp, static_cast<u32>(ts));
    s->synthTs = static_cast<u32>(ts);
    return 0;
}

u32 AudDecAdapatPT(u32 site, u32 pt)
{
    if (site > AUD_DEC_MAX_SITE_INDEX) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    const AudDecCodecCap *found = nullptr;
    // The first pass compares the main payload type of every capability, the second redPT, so a
    // main match wins even if a redPT match stands earlier in the table.
    for (u32 pass = 0; pass < 2 && found == nullptr; pass++) {
        for (u32 i = 0; i < AUD_DEC_CAP_NUM; i++) {
            const AudDecCodecCap *cap = AudDecGetCodecCap(site, i);
            if (cap->valid != 0 && (pass == 0 ? cap->param.PTVal : cap->param.redPT) == pt) {
                found = cap;
                break;
            }
        }
    }
    // With no matching capability the running decoder is left as it is.
    if (found == nullptr) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    u32 ret = AudDecSendDelDecoder(site);
    if (ret != 0) {
        DEC_ERR("[%s]DecAdapatPT: Send Msg To Del Site Failed! ulSiteIndex[%d] lRet[0x%x]", __func__, site, ret);
        return ret;
    }
    DEC_ERR("[%s]DecAdapatPT: Send Msg To Del Site Success! ulSiteIndex[%d]", __func__, site);
    // A copy, so the overrides below do not change the capability table.
    AudDecParam prm = found->param;
    prm.siteIndex = site;
    prm.Is1V1A = 0;
    prm.FecVer = 0;
    prm.enablePLC = 1;
    DEC_INFO("[%s]AudDecAdapatPT WinType:%d, LatmBandMode:%d, PktMode:%d, SubFrameNum:%d", __func__,
             prm.aacldWinType, prm.aacldLatmBandMode, prm.aacldPktMode, prm.subFrameNum);
    ret = AudDecSendAddDecoder(&prm);
    if (ret != 0) {
        DEC_INFO("[%s]DecAdapatPT: Send Msg To Add Dec Site Failed! ulSiteIndex[%d] lRet[0x%x]", __func__, site, ret);
        return ret;
    }
    // Sent after the delete and add requests. A failure here returns 1 although both of those were
    // already sent.
    AudioMsg hold = {};
    hold.taskId = AUD_TASK_API;
    hold.msgId = MSG_DEC_HOLD;
    hold.sdwParam1 = site;
    ret = AudmTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDMCTRL, &hold, 0);
    if (ret != 0) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "AudmTransferMsg fail, ret[0x%x]", ret);
        return 1;
    }
    DEC_DEBUG_LOG(AUD_DEC_LOG_INFO, "DecAdapatPT: Send Msg To Add Dec Site Success! ulSiteIndex[%d], pt[%d]->pt[%d]",
                  site, g_audDecSites[site].PTVal, pt);
    return 0;
}

u32 AudDecProcZovEVEJBOutData(u32 site, u32 size)
{
    if (site > AUD_DEC_MAX_SITE_INDEX) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AudDecSiteInfo *s = &g_audDecSites[site];
    if (!JitterBufferPresent(s)) {
        s->dropPktCnt++;
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // Works on the shared buffer rather than on a parameter: the packet must already be there, in
    // network order, with size giving its length.
    u8 *rtp = m_aucTempZoveveRtpBuf;
    if (size < AUD_DEC_RTP_HEAD_LEN || size > sizeof(m_aucTempZoveveRtpBuf)) {
        s->dropPktCnt++;
        return AUD_ENG_ERR_BAD_VALUE;
    }
    SwapHeader(rtp);
    // Runs before the header recovery, so the steps are measured on the outer sequence and time
    // stamp, not on those from a private extension.
    OpusDecAdapt(s, rtp);
    ConvertPrivateExt(s, rtp, size);
    u32 ret = AudDecRecoveryRtpHdr(rtp, &size, s);
    if (ret != 0) {
        DEC_ERR("[%s]Failed to Recovery Rtp Header! rtn<%#x>", __func__, ret);
        s->dropPktCnt++;
        return ret;
    }
    AudDecRecordRtpTime(AudDecHdrSeq(rtp));
    ret = AddToJitterBuffer(s, rtp, size);
    if (ret != 0) {
        DEC_ERR("[%s]AudDecProcZovEVEJBOutData Jitt Buff Pro Err, Pro Audio Data Failed! rtn[0x%x]", __func__, ret);
        s->dropPktCnt++;
    }
    return ret;
}

u32 AudDecAdapatGxDecoder(u32 site)
{
    if (site > AUD_DEC_MAX_SITE_INDEX) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // The site's present settings are carried over and the packet time is renewed, for Opus the
    // sample rate too. tsDeltaPending must hold the new step in samples before the call.
    const AudDecSiteInfo *s = &g_audDecSites[site];
    AudDecParam prm;
    memset(&prm, 0, sizeof(prm));
    prm.siteIndex = site;
    prm.NeedMix = s->NeedMix;
    prm.PTVal = s->PTVal;
    prm.useFecDec = s->useFecDec;
    prm.FecDecRtpPt = s->FecDecRtpPt;
    prm.Is1V1A = s->Is1V1A;
    prm.FecVer = s->FecVer;
    prm.zovEVEEnable = s->zovEVEEnable;
    prm.redPT = s->redPT;
    prm.protocol = s->DecProtocol;
    prm.sampleRate = s->DecSampleRate;
    prm.chnNum = s->DecChnNum;
    prm.bitRate = s->DecRate;
    prm.enablePLC = s->enablePLC;
    prm.subFrameNum = s->subFrameNum;
    prm.aacldWinType = s->aacldWinType;
    prm.aacldPktMode = s->aacldPktMode;
    prm.aacldLatmBandMode = s->aacldLatmBandMode;
    prm.g7221cCodeMode = s->g7221cCodeMode;
    prm.reportProtocol = s->reportProtocol;
    prm.Trans = s->Trans;
    if (s->DecProtocol == AUD_E_PROTOCOL_OPUS) {
        // The step is taken as 20 ms: 960 / 20 * 1000 gives 48000 Hz and 320 gives 16000 Hz,
        // matching the two steps OpusDecAdapt accepts.
        prm.sampleRate = AudioGetIdxBySampleRate(s->tsDeltaPending / 20 * 1000);
        DEC_DEBUG_LOG(AUD_DEC_LOG_INFO, "opus Dec Adapat [%u]to[%u] ", s->DecSampleRate, prm.sampleRate);
    }
    if (prm.sampleRate > 7) {
        DEC_DEBUG_LOG(AUD_DEC_LOG_ERR, "invalid Dec SampleRate,Rate=%u", prm.sampleRate);
        DEC_ERR("[%s]invalid Dec SampleRate,Rate=%u", __func__, prm.sampleRate);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    const u32 hz = RateHz(prm.sampleRate);
    // Samples to milliseconds: a step of 320 at 16000 Hz gives 20 ms.
    prm.packTimeLen = static_cast<float>(s->tsDeltaPending) * 1000.0f / static_cast<float>(hz);
    // Packets longer than 30 ms switch enablePLC off. At 16 kHz the limit is 480 samples, so a
    // step of 640 (40 ms) does so and 320 keeps the site's setting.
    if (s->tsDeltaPending > hz * 30 / 1000) {
        prm.enablePLC = 0;
    }
    // prm is complete before the delete request goes out, so nothing has to be read from the site
    // afterwards. If the add request then fails, the delete has already been sent.
    u32 ret = AudDecSendDelDecoder(site);
    if (ret != 0) {
        DEC_ERR("[%s]DecAdapt: Send Msg To Del Site Failed! siteIndex[%d] ret[0x%x]", __func__, site, ret);
        return ret;
    }
    DEC_ERR("[%s]DecAdapt: Send Msg To Del Site Success! siteIndex[%d]", __func__, site);
    ret = AudDecSendAddDecoder(&prm);
    if (ret != 0) {
        DEC_ERR("[%s]DecAdapt: Send Msg To Add Dec Site Failed! siteIndex[%d] ret[0x%x]", __func__, site, ret);
        return ret;
    }
    DEC_ERR("[%s]DecAdapt: Send Msg To Add Dec Site Success! siteIndex[%d]", __func__, site);
    return 0;
}

}  // extern "C"
