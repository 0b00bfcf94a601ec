/*
 * RTP packetisation and sending of the encode sites (auds_enc_rtp.h).
 */
#include "auds_enc_rtp.h"

#include <arpa/inet.h>
#include <string.h>
#include <time.h>

#include "acm_encoder.h"
#include "acm_fec.h"
#include "aud_common.h"
#include "aud_log.h"
#include "aud_msg.h"
#include "auds_sd_locn_data.h"
#include "aud_xml_cfg.h"
#include "auds_enc_site.h"
#include "jvq_zoveve.h"
#include "nuvi_bytes.h"
#include "secbnd.h"

#define RTP_TRACE(level, ...) AudsTraceInfoPrintf(level, __FILE__, __LINE__, __VA_ARGS__)
#define RTP_ERR(...) RTP_TRACE(AUD_TRACE_ERROR, __VA_ARGS__)

namespace {

constexpr u32 kLogPeriodMs = 20;
// Caps one batch from the FEC3 encoder: it sizes the output array and is also the limit passed to
// the getter in AudEncFec3Send, so the two stay equal.
constexpr u32 kFec3MaxOut = 32;

/* The encode time in cycles: the time-stamp counter, else nanoseconds. */
u64 Cycles()
{
#if defined(__x86_64__) || defined(__i386__)
    // The unit depends on the build: counter cycles here, nanoseconds in the other branch. MinTick
    // values from different platforms therefore cannot be compared.
    return __builtin_ia32_rdtsc();
#else
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * 1000000000ull + static_cast<u64>(ts.tv_nsec);
#endif
}

/* Logs that may repeat per packet print on the periodic count rule. */
u32 g_extRangeCnt;

AudRtpHead ReadHead(const u8 *header)
{
    // Copying through memcpy lets the header sit at any alignment in the byte buffer. The fields
    // come back in whatever byte order the buffer holds, so seq and timeStamp are usable numbers
    // only before AudEncRtpHeadToNet has run.
    AudRtpHead h;
    memcpy(&h, header, sizeof(h));
    return h;
}

void WriteHead(u8 *header, const AudRtpHead &h)
{
    memcpy(header, &h, sizeof(h));
}

// Asked several times for one packet: AudEncUnQZALD picks the payload offset by it, AudEncSendRtp
// the length and limit, AudSndRtpPkt whether to split. The answers must agree within a packet, or
// the payload would not lie where the header code expects it.
bool PcmTransport(const AudEncSiteInfo *site)
{
    if (site->EncProtocol != AUD_ENC_PROT_PCM) {
        return false;
    }
    const AudSysXmlInfo *cfg = AudmGetSysXmlInfo();
    return cfg != nullptr && cfg->terminal.sClient != 0;
}

ZovEVEInstance *ZovEve(const AudEncSiteInfo *site)
{
    return static_cast<ZovEVEInstance *>(site->zovEveHandle);
}

/* The RED depth of the level element: 0 without ZovEVE. */
u32 SendLevelDepth(const AudEncSiteInfo *site)
{
    u32 max = 0;
    u32 depth = 0;
    // A failed query also counts as depth 0, so the level element then carries just the current
    // start slot. The maximum is fetched because the call returns both values, and is not used.
    if (ZovEve(site) == nullptr || JVQ_ZovEVE_GetRedParams(ZovEve(site), &max, &depth) != 0) {
        return 0;
    }
    return depth;
}

bool ZovEveInUse(const AudEncSiteInfo *site)
{
    // True also when the feature is enabled but no handle exists. AudEncSendRtp relies on that to
    // drop the packet instead of sending it plain, and AudEncUnQZALD to leave out the separate FEC
    // encoder.
    return site->ZovEVEEnable != 0 || site->zovEveHandle != nullptr;
}

u32 SendRecord(u32 src, u32 dst, u32 msgId, AudRtpStreamPkt *record)
{
    AudioMsg msg = {};
    msg.msgId = static_cast<u16>(msgId);
    // The message holds the record's address and size, not its bytes. Callers in this file pass
    // records from their own stack, so the address is good only until the calling function
    // returns.
    msg.sdwParam1 = reinterpret_cast<uintptr_t>(record);
    msg.sdwParam2 = sizeof(*record);
    if (dst == AUD_TASK_AUDSWH) {
        return AudsSendDataMsgToAudSwh(&msg, src);
    }
    return AudsTransferMsg(src, dst, &msg, 1);
}

/* Step 1: gain or mute, then the encoder into the record's payload area. */
u32 AudEncUnQZALDEncProc(AudEncSiteInfo *site, i16 *frame, u32 samples, AudRtpStreamPkt *record, u32 payloadOffset,
                         u32 *payloadBytes)
{
    // A muted site still encodes, on zeroed samples, so packets, sequence numbers and time stamps
    // keep running. Both branches change the caller's frame in place.
    if (site->inputMute != 0) {
        memset(frame, 0, static_cast<size_t>(samples) * sizeof(i16));
    } else {
        AudDigitGain(frame, samples, static_cast<i32>(site->inputGain));
    }
    /* A PCM payload is the frame itself: refuse one the record cannot hold
     * before it is written. */
    ACM_S_ENC_OBJ *encoder = static_cast<ACM_S_ENC_OBJ *>(site->encHandle);
    if (site->EncProtocol == AUD_ENC_PROT_PCM && encoder != nullptr) {
        // Worked out in 64 bits so the product cannot wrap before the comparison. For 960 samples
        // and enTrack 2 it is 960 * 2 * 2 = 3840 bytes, to which the header offset is added.
        const u64 bytes = static_cast<u64>(samples) * encoder->stEncInfo.enTrack * sizeof(i16);
        if (bytes + payloadOffset > AUD_RTP_PKT_MAX_BYTES) {
            RTP_ERR("[%s]ulRTPPktBytes<%u> out of range...", __func__, static_cast<u32>(bytes + payloadOffset));
            return AUD_RTP_ERR_TOO_LARGE;
        }
    }
    u32 outBytes = 0;
    const u64 start = Cycles();
    u32 ret = AcmEnc_Process(encoder, frame, samples, record->packet + payloadOffset, &outBytes, nullptr);
    const u64 spent = Cycles() - start;
    if (ret != 0) {
        RTP_ERR("[%s]Acm Enc Process Failed! rtn[0x%x]", __func__, ret);
        return AUD_RTP_ERR_ENCODE;
    }
    if (outBytes > AUD_RTP_PKT_MAX_BYTES - payloadOffset) {
        RTP_ERR("[%s]ulRTPPktBytes<%u> out of range...", __func__, outBytes + payloadOffset);
        return AUD_RTP_ERR_TOO_LARGE;
    }
    // Keeps the shortest successful encode, with 0 meaning nothing measured yet. The clamp matters
    // for the first value alone: a later one is stored only when it is below a 32-bit number
    // already.
    if (site->MinTick == 0 || spent < site->MinTick) {
        site->MinTick = static_cast<u32>(spent > 0xFFFFFFFFull ? 0xFFFFFFFFull : spent);
    }
    *payloadBytes = outBytes;
    return 0;
}

/* A packet (header in network order) through the FEC3 encoder, and every
 * FEC3 packet it gives sent. */
u32 AudEncFec3Send(AudEncSiteInfo *site, const u8 *pkt, u32 length)
{
    ZovEVEInstance *zovEve = ZovEve(site);
    // One packet goes in, and the getter below may then hand back none, one or several packets, so
    // packing has to come first.
    if (JVQ_FEC3_Send_PackRTP(zovEve, pkt, static_cast<i32>(length)) != 0) {
        RTP_ERR("[%s]AudEncFec3PackRtp failed, site[%u]", __func__, site->SiteIndex);
        return AUD_RTP_ERR_SEND;
    }
    // One static array serves the calls for every site, so a call has to finish with it before
    // another one starts.
    static Fec3FrPacket out[kFec3MaxOut];
    const i32 n = JVQ_ZovEVE_GetFec3EncodeOutToSend(zovEve, out, static_cast<i32>(kFec3MaxOut));
    // A zero or negative count skips the loop and the function returns 0, so a packet that yields
    // no output yet is a success.
    for (i32 i = 0; i < n && i < static_cast<i32>(kFec3MaxOut); i++) {
        // A bad length ends the whole batch: packets before it have been sent, those after it are
        // not.
        if (out[i].iLength <= 0 || static_cast<u32>(out[i].iLength) > AUD_RTP_PKT_MAX_BYTES) {
            RTP_ERR("[%s][FEC_3]malloc fail, %d", __func__, static_cast<int>(out[i].iLength));
            return AUD_RTP_ERR_FEC3;
        }
        AudRtpStreamPkt record = {};
        record.length = static_cast<u32>(out[i].iLength);
        memcpy(record.packet, out[i].aucData, record.length);
        const u32 ret = AudSndRtpPkt(site, &record, sizeof(record));
        // A failed send is counted per FEC3 packet and the loop goes on. The function still
        // returns 0, so the caller sees the frame as sent and these two counters are where the
        // failure shows.
        if (ret != 0) {
            site->fec3TotalSendFailNum++;
            RTP_ERR("[%s][FEC_3]AudSndRtpPkt() failed! ret[0x%x]", __func__, ret);
        } else {
            site->fec3TotalSendSucNum++;
        }
    }
    return 0;
}

/* Steps 2 to 6 for one encoded payload; *fecLen set to the FEC copy's length. */
u32 AudEncSendRtp(AudEncSiteInfo *site, AudRtpStreamPkt *record, u32 payloadBytes, u32 *fecLen)
{
    u8 *pkt = record->packet;
    AudRtpHead head;
    // The sequence number and time stamp advance here, before the length checks and the drop
    // counter, so a packet refused or dropped further down leaves a gap in the sequence.
    AudEncFillRtpHead(&head, site);
    WriteHead(pkt, head);
    u32 length = payloadBytes + AUD_RTP_HEAD_BYTES;
    u32 limit = AUD_RTP_VOICE_MAX_BYTES;
    if (PcmTransport(site)) {
        // The encoder already wrote a PCM payload behind the longer PCM header, so only the length
        // has to grow by the difference. The extension is filled while the header is still in host
        // order, because it reads seq and timeStamp from it.
        length += AUD_RTP_PCM_HEAD_BYTES - AUD_RTP_HEAD_BYTES;
        limit = AUD_RTP_PCM_EXT_MAX_BYTES;
        if (AudEncPcmExtFillHeader(pkt, sizeof(record->packet)) != 0) {
            RTP_ERR("[%s]send fill head failed!", __func__);
            return AUD_RTP_ERR_LENGTH;
        }
    }
    if (length > limit) {
        RTP_ERR("[%s]ulRTPPktBytes<%u> out of range...", __func__, length);
        return AUD_RTP_ERR_LENGTH;
    }
    *fecLen = 0;
    // The copy is taken before the RFC 5285 and FEC extensions and the byte swap, so the FEC
    // encoder gets a host-order header. A packet too long for the copy is still sent; *fecLen
    // stays 0 and AudEncUnQZALD then skips FEC for it.
    if (site->bEnableFec == 1) {
        if (length > AUD_ENC_FEC_COPY_BYTES) {
            RTP_ERR("[%s]fec ulRTPPktBytes<%u> out of range [%u]", __func__, length, AUD_ENC_FEC_COPY_BYTES);
        } else {
            memcpy(site->fecCopy, pkt, length);
            *fecLen = length;
        }
    }
    // Holds back the first packets of a site. Starting from 0 with a last value of 2, counts 0, 1
    // and 2 are dropped and the fourth packet goes out. The result is 0, so the caller still
    // counts the frame and passes its copy to FEC.
    if (site->ulDropPktNum <= AUD_RTP_DROP_LAST) {
        site->ulDropPktNum++;
        return 0;
    }
    ZovEVEInstance *zovEve = ZovEve(site);
    if (zovEve != nullptr && JVQ_ZovEVE_GetFec3EncodeIsUsed(zovEve) != 0) {
        // Swapping before the extension is added works because that step changes just the X bit in
        // the first byte and reads no multi-byte header field.
        AudEncRtpHeadToNet(pkt);
        AudEncAdd5285ExtToRtpHead(site, pkt, &length);
        return AudEncFec3Send(site, pkt, length);
    }
    if (ZovEveInUse(site)) {
        // Enabled without a handle: the packet is refused here rather than falling through to the
        // plain path.
        if (zovEve == nullptr) {
            RTP_ERR("[%s]Site[%u] has no ZovEVE sending side, packet dropped.", __func__, site->SiteIndex);
            return AUD_RTP_ERR_SEND;
        }
        AudEncRtpHeadToNet(pkt);
        // The length is passed in and the packed length comes back in the same signed variable, so
        // it is checked to be above 0 before it is cast back to unsigned.
        i32 packed = static_cast<i32>(length);
        const u32 ret = JVQ_ZovEVE_Send_PackRTP(zovEve, pkt, &packed, site->ZovEVEEnable);
        if (ret != 0 || packed <= 0 || static_cast<u32>(packed) > AUD_RTP_PKT_MAX_BYTES) {
            RTP_ERR("[%s]JVQ_ZovEVE_Send_PackRTP failed! rtn[%d] sn:[%d], timestamp:[%u]", __func__,
                    static_cast<int>(ret), static_cast<int>(__atomic_load_n(&site->RtpSeq, __ATOMIC_RELAXED)), site->TimeStamp);
            return AUD_RTP_ERR_SEND;
        }
        length = static_cast<u32>(packed);
        (void)AudEncReportBandWidthZovEVE(site);
        AudEncAdd5285ExtToRtpHead(site, pkt, &length);
    } else {
        // Order matters on this path. The FEC extension is inserted directly behind the fixed
        // header, pushing the RFC 5285 bytes after it, and it reads seq and timeStamp in host
        // order, so the swap to network order comes last.
        AudEncAdd5285ExtToRtpHead(site, pkt, &length);
        if (site->bUseFecEnc == 1) {
            AudEncAddFECUnStdToRtp(site, pkt, &length);
        }
        AudEncRtpHeadToNet(pkt);
    }
    record->length = length;
    u32 ret = AudSndRtpPkt(site, record, sizeof(*record));
    if (ret != 0) {
        site->SndRtpFailTimes++;
        if (AudStreamProCntLog(site->SndRtpFailTimes, kLogPeriodMs)) {
            RTP_ERR("[%s]AudSndRtpPkt() failed! rtn[%#x]", __func__, ret);
        }
        return AUD_RTP_ERR_SEND;
    }
    return 0;
}

}  // namespace

extern "C" {

// Fills a host-order header and steps the site's counters. The time stamp moves before it is used
// and the sequence number after: with TimeStamp 0, a step of 960 and RtpSeq 5, the packet carries
// 960 and 5 and the site is left at 960 and 6. The cast wraps the sequence from 65535 to 0.
void AudEncFillRtpHead(AudRtpHead *header, AudEncSiteInfo *site)
{
    if (header == nullptr || site == nullptr) {
        return;
    }
    // The sequence number and the timestamp step are words a debug command
    // may set while the site sends.
    site->TimeStamp += __atomic_load_n(&site->TimeStampOffset, __ATOMIC_RELAXED);
    header->vpxcc = AUD_RTP_VERSION_BYTE;
    header->mpt = static_cast<u8>(site->PTVal & AUD_RTP_PT_MASK);
    header->seq = __atomic_load_n(&site->RtpSeq, __ATOMIC_RELAXED);
    header->timeStamp = site->TimeStamp;
    header->ssrc = AUD_RTP_SSRC;
    __atomic_store_n(&site->RtpSeq, static_cast<u16>(header->seq + 1u), __ATOMIC_RELAXED);
}

// Has to run exactly once per packet, after the steps that read the header as numbers; on a
// little-endian machine a second call would swap the fields back. The first two fields are single
// bytes and need no swap.
void AudEncRtpHeadToNet(u8 *header)
{
    if (header == nullptr) {
        return;
    }
    AudRtpHead h = ReadHead(header);
    h.seq = htons(h.seq);
    h.timeStamp = htonl(h.timeStamp);
    h.ssrc = htonl(h.ssrc);
    WriteHead(header, h);
}

// Builds the element bytes and their size in 32-bit words; words 0 tells AudEncAdd5285ExtToRtpHead
// that there is nothing to add. Clearing the structure first also provides the zero padding after
// the last element.
void AudEncBuild5285Ext(const AudEncSiteInfo *site, AudRtp5285Ext *ext)
{
    if (ext == nullptr) {
        return;
    }
    memset(ext, 0, sizeof(*ext));
    if (site == nullptr) {
        return;
    }
    u32 e = 0;
    if (site->doaEnable != 0) {
        const u16 angle = __atomic_load_n(&g_sdlocnAngle, __ATOMIC_RELAXED);
        // Two elements in the two-byte form of RFC 5285: id, length 2, then a big-endian 16-bit
        // value. The first carries the flag value 1, the second the angle, 8 bytes together.
        u8 *p = ext->elem;
        p[0] = AUD_RTP_EXT_ID_DOA_FLAG;
        p[1] = 2;
        NuviStoreBe16(p + 2, 1);
        p[4] = AUD_RTP_EXT_ID_DOA_ANGLE;
        p[5] = 2;
        NuviStoreBe16(p + 6, angle);
        e = AUD_RTP_DOA_ELEM_BYTES;
    }
    if (site->volumeEnable != 0) {
        u32 d = SendLevelDepth(site);
        // A depth as large as the ring falls back to a single level, so one element does not read
        // the same slot twice.
        if (d >= AUD_ENC_SEND_VOL_SLOTS) {
            d = 0;
        }
        const u32 slots = AUD_ENC_SEND_VOL_SLOTS;
        // Finds the ring slot to start from; the loop below reads d + 1 slots forward from it,
        // wrapping at the end. A step of SendVolIdx moves the start back one slot, and one more
        // level of depth moves it forward one.
        const u32 s = ((d + 12u) - ((site->SendVolIdx + 10u) % slots)) % slots;
        // Loaded once, so one packet uses one value throughout. When non-zero it replaces each
        // level taken from the ring.
        const u8 volMask = __atomic_load_n(&site->sendVolMask, __ATOMIC_RELAXED);
        u8 *p = ext->elem + e;
        p[0] = AUD_RTP_EXT_ID_SEND_LEVEL;
        p[1] = static_cast<u8>(d + 1u);
        for (u32 i = 0; i <= d; i++) {
            p[2 + i] = volMask != 0 ? volMask : static_cast<u8>(site->SendVolRing[(s + i) % slots] & 0xFF);
        }
        // One id byte, one length byte and d + 1 levels make d + 3 bytes.
        e += d + 3u;
    }
    // If the elements exceed the limit the whole extension is given up, the angle included. An
    // empty one must leave here too, since e - 1 below would wrap at 0.
    if (e == 0 || e > AUD_RTP_5285_MAX_ELEM_BYTES) {
        memset(ext, 0, sizeof(*ext));
        return;
    }
    // Rounds up to whole words. Angle plus a single level is 8 + 3 = 11 bytes: 10 / 4 + 1 = 3
    // words, the last byte being padding.
    ext->words = (e - 1u) / 4u + 1u;
}

// Inserts an extension between the fixed header and the payload, in place. The buffer behind
// header needs room for the grown packet, and *lengthInOut changes only on success. Three words of
// elements add (3 + 1) * 4 = 16 bytes, the extra word holding profile and word count.
u32 AudEncAddTwoByteToRtpHead(AudEncSiteInfo *site, u8 *header, u32 *lengthInOut, const AudRtp5285Ext *ext)
{
    if (site == nullptr || header == nullptr || lengthInOut == nullptr || ext == nullptr) {
        return AUD_RTP_ERR_NULL;
    }
    const u32 length = *lengthInOut;
    const u32 total = (ext->words + 1u) * 4u;
    if (length < AUD_RTP_HEAD_BYTES || ext->words * 4u > sizeof(ext->elem) || total + length > AUD_RTP_EXT_MAX_BYTES) {
        RTP_ERR("[%s]ulRTPPktBytes<%u> out of range...", __func__, length);
        g_extRangeCnt++;
        if (AudStreamProCntLog(g_extRangeCnt, kLogPeriodMs)) {
            RTP_ERR("ulRTPPktBytes<%u> out of range...", length);
        }
        return AUD_RTP_ERR_LENGTH;
    }
    u8 *payload = header + AUD_RTP_HEAD_BYTES;
    const u32 payloadBytes = length - AUD_RTP_HEAD_BYTES;
    header[0] = static_cast<u8>(header[0] | AUD_RTP_X_BIT);
    // The old and new payload ranges can overlap, hence memmove. It has to come before the
    // extension is written, which lands where the payload was.
    memmove(payload + total, payload, payloadBytes);
    NuviStoreBe16(payload, AUD_RTP_5285_PROFILE);
    NuviStoreBe16(payload + 2, static_cast<u16>(ext->words));
    memcpy(payload + 4, ext->elem, ext->words * 4u);
    const u8 dataMask = __atomic_load_n(&site->sendDataMask, __ATOMIC_RELAXED);
    // A non-zero mask overwrites the payload with that byte and puts the low 8 bits of the payload
    // size in front: 300 bytes give 44 in the first byte and the mask in the other 299. This
    // happens only on packets that get an extension.
    if (dataMask != 0 && payloadBytes > 0) {
        memset(payload + total, dataMask, payloadBytes);
        payload[total] = static_cast<u8>(payloadBytes & 0xFF);
    }
    *lengthInOut = length + total;
    return 0;
}

// Reports 0 even when the extension did not fit: the packet and its length are then unchanged and
// it goes out without the extension.
u32 AudEncAdd5285ExtToRtpHead(AudEncSiteInfo *site, u8 *header, u32 *lengthInOut)
{
    if (site == nullptr || header == nullptr || lengthInOut == nullptr) {
        return AUD_RTP_ERR_NULL;
    }
    AudRtp5285Ext ext;
    AudEncBuild5285Ext(site, &ext);
    if (ext.words == 0) {
        return 0;
    }
    (void)AudEncAddTwoByteToRtpHead(site, header, lengthInOut, &ext);
    return 0;
}

// Moves the packet's own payload type, sequence number and time stamp into an extension, then
// renumbers the fixed header from uwRtpSeqExt and ulTimeStampExt. AudEncSendRtp and AudEncFecOut
// both come through here, so voice and FEC packets of a site share one outer numbering. The header
// must be in host order on entry.
u32 AudEncAddFECUnStdToRtp(AudEncSiteInfo *site, u8 *header, u32 *lengthInOut)
{
    if (site == nullptr || header == nullptr || lengthInOut == nullptr) {
        return AUD_RTP_ERR_NULL;
    }
    const u32 length = *lengthInOut;
    if (length < AUD_RTP_HEAD_BYTES || length > AUD_RTP_FEC_EXT_MAX_PKT) {
        RTP_ERR("[%s]Pkt size<%u> is too large! ulMscMemSize<%u> sizeof(AUDIO_S_RTP_HEADER_EXT)<%u>", __func__, length,
                AUD_RTP_PKT_MAX_BYTES, AUD_RTP_FEC_EXT_BYTES);
        return AUD_RTP_ERR_LENGTH;
    }
    AudRtpHead head = ReadHead(header);
    u8 *payload = header + AUD_RTP_HEAD_BYTES;
    memmove(payload + AUD_RTP_FEC_EXT_BYTES, payload, length - AUD_RTP_HEAD_BYTES);
    // FecVer sets the byte order of the extension fields alone. The fixed header stays in host
    // order here and is swapped later by AudEncRtpHeadToNet.
    const bool net = site->FecVer == AUD_RTP_FEC_VER_NETWORK;
    (net ? NuviStoreBe16 : NuviStoreLe16)(payload, AUD_RTP_FEC_EXT_PROFILE);
    (net ? NuviStoreBe16 : NuviStoreLe16)(payload + 2, AUD_RTP_FEC_EXT_WORDS);
    payload[4] = AUD_RTP_FEC_EXT_TAG;
    payload[5] = static_cast<u8>(head.mpt & AUD_RTP_PT_MASK);
    (net ? NuviStoreBe16 : NuviStoreLe16)(payload + 6, head.seq);
    (net ? NuviStoreBe32 : NuviStoreLe32)(payload + 8, head.timeStamp);

    head.vpxcc = static_cast<u8>(head.vpxcc | AUD_RTP_X_BIT);
    // The marker bit of the packet is kept while the payload type becomes the site's; the one it
    // had is saved in payload[5] above.
    head.mpt = static_cast<u8>((head.mpt & AUD_RTP_MARKER_BIT) | (site->PTVal & AUD_RTP_PT_MASK));
    head.seq = site->uwRtpSeqExt;
    site->uwRtpSeqExt = static_cast<u16>(site->uwRtpSeqExt + 1u);
    site->ulTimeStampExt += __atomic_load_n(&site->TimeStampOffset, __ATOMIC_RELAXED);
    head.timeStamp = site->ulTimeStampExt;
    head.ssrc = AUD_RTP_SSRC;
    WriteHead(header, head);
    *lengthInOut = length + AUD_RTP_FEC_EXT_BYTES;
    return 0;
}

u32 AudEncAddFECUnStdExtToRtp(AudEncSiteInfo *site, u8 *header, u32 *lengthInOut)
{
    return AudEncAddFECUnStdToRtp(site, header, lengthInOut);
}

// Expects a finished host-order header at the start of packet and writes nothing from
// AUD_RTP_PCM_HEAD_BYTES on if the constants match the layout, where the encoder has already put
// the samples.
u32 AudEncPcmExtFillHeader(u8 *packet, u32 capacity)
{
    if (packet == nullptr || capacity < AUD_RTP_PCM_HEAD_BYTES) {
        return AUD_RTP_ERR_LENGTH;
    }
    AudRtpHead head = ReadHead(packet);
    head.vpxcc = static_cast<u8>(head.vpxcc | AUD_RTP_X_BIT);
    WriteHead(packet, head);
    NuviStoreBe16(packet + 12, AUD_RTP_PCM_EXT_PROFILE);
    NuviStoreBe16(packet + 14, AUD_RTP_PCM_EXT_WORDS);
    packet[16] = AUD_RTP_PCM_EXT_ELEM;
    packet[17] = static_cast<u8>(head.mpt & AUD_RTP_PT_MASK);
    NuviStoreBe16(packet + 18, head.seq);
    NuviStoreBe32(packet + 20, head.timeStamp);
    memset(packet + 24, 0, 4);
    // This copy of the header, taken after the X bit is set, lies at AUD_RTP_PCM_PIECE_HEAD, where
    // AudEncPcmSubcontracting starts dividing. It is therefore split along with the samples and
    // not repeated in both pieces.
    if (memcpy_s(packet + AUD_RTP_PCM_PIECE_HEAD, capacity - AUD_RTP_PCM_PIECE_HEAD, packet, AUD_RTP_HEAD_BYTES) != 0) {
        return AUD_RTP_ERR_LENGTH;
    }
    return 0;
}

// Sends a PCM packet as two records. Both repeat the same leading header bytes, and so the same
// sequence number and time stamp; the marker bit tells them apart, clear on the first and set on
// the second.
u32 AudEncPcmSubcontracting(AudEncSiteInfo *site, const AudRtpStreamPkt *record)
{
    if (site == nullptr || record == nullptr) {
        return AUD_RTP_ERR_NULL;
    }
    if (record->length < AUD_RTP_PCM_PIECE_HEAD || record->length > AUD_RTP_PKT_MAX_BYTES) {
        RTP_ERR("[%s]ulRTPPktBytes<%u> out of range...", __func__, record->length);
        return AUD_RTP_ERR_LENGTH;
    }
    // With 1000 bytes behind the piece header each record gets 500. The division rounds down, so
    // the count has to be even for the halves to cover it.
    const u32 half = (record->length - AUD_RTP_PCM_PIECE_HEAD) / 2u;
    for (u32 k = 0; k < 2; k++) {
        AudRtpStreamPkt piece;
        piece.channel = site->SiteIndex;
        piece.length = half + AUD_RTP_PCM_PIECE_HEAD;
        memcpy(piece.packet, record->packet, AUD_RTP_PCM_PIECE_HEAD);
        memcpy(piece.packet + AUD_RTP_PCM_PIECE_HEAD, record->packet + AUD_RTP_PCM_PIECE_HEAD + k * half, half);
        // The record is not initialised and is passed on at its full size, so the tail is cleared
        // to keep leftover stack bytes out of it.
        memset(piece.packet + piece.length, 0, sizeof(piece.packet) - piece.length);
        if (k == 0) {
            piece.packet[1] = static_cast<u8>(piece.packet[1] & ~AUD_RTP_MARKER_BIT);
        } else {
            piece.packet[1] = static_cast<u8>(piece.packet[1] | AUD_RTP_MARKER_BIT);
        }
        u32 ret = SendRecord(AUD_TASK_AUDAM, AUD_TASK_AUDSWH, MSG_ENC_STREAM, &piece);
        // A failure on the first piece returns at once, and the second is not sent.
        if (ret != 0) {
            RTP_ERR("[%s]encoder out data send to shw task failed! rtn[0x%x].", __func__, ret);
            return ret;
        }
    }
    return 0;
}

// Last step for voice, FEC and FEC3 packets alike. Loopback is tested first, so a looped PCM
// packet goes whole to the decode task on loopDstChannel; otherwise PCM transport is split and the
// rest goes to AUD_TASK_AUDSWH under the site's index. The record's channel is set here, so
// callers need not fill it.
u32 AudSndRtpPkt(AudEncSiteInfo *site, AudRtpStreamPkt *record, u32 size)
{
    if (site == nullptr || record == nullptr) {
        return AUD_RTP_ERR_NULL;
    }
    if (size != sizeof(AudRtpStreamPkt) || record->length > AUD_RTP_PKT_MAX_BYTES) {
        RTP_ERR("[%s]stream record size<%u> packet<%u> too large", __func__, size, record->length);
        return AUD_RTP_ERR_TOO_LARGE;
    }
    if (site->inLoop != 0) {
        record->channel = site->loopDstChannel;
        u32 ret = SendRecord(AUD_TASK_AUDAM, AUD_TASK_AUDDEC, MSG_RTP_DATA, record);
        if (ret != 0) {
            RTP_ERR("[%s]encoder out data send to dec task failed! ret[0x%x].", __func__, ret);
        }
        return ret;
    }
    if (PcmTransport(site)) {
        return AudEncPcmSubcontracting(site, record);
    }
    record->channel = site->SiteIndex;
    u32 ret = SendRecord(AUD_TASK_AUDAM, AUD_TASK_AUDSWH, MSG_ENC_STREAM, record);
    if (ret != 0) {
        RTP_ERR("[%s]encoder out data send to shw task failed! rtn[0x%x].", __func__, ret);
    }
    return ret;
}

// Takes one frame from samples to sent packet: encode behind the space left for the header, add
// header and extensions, send, then feed the saved copy to the FEC encoder.
u32 AudEncUnQZALD(AudEncSiteInfo *site, i16 *frame, u32 samples)
{
    if (site == nullptr || frame == nullptr) {
        return AUD_RTP_ERR_NULL;
    }
    if (site->EncProtocol == AUD_ENC_PROT_QZALD) {
        return AUD_RTP_ERR_LENGTH;
    }
    AudRtpStreamPkt record;
    memset(&record, 0, sizeof(record));
    const u32 payloadOffset = PcmTransport(site) ? AUD_RTP_PCM_HEAD_BYTES : AUD_RTP_HEAD_BYTES;
    u32 payloadBytes = 0;
    u32 ret = AudEncUnQZALDEncProc(site, frame, samples, &record, payloadOffset, &payloadBytes);
    if (ret != 0) {
        return ret;
    }
    // The encoder has run, so its state follows the audio, but no header is built: RtpSeq and
    // TimeStamp stay where they are and the frame still counts as handled.
    if (payloadBytes == 0 || site->NeedSend2833Pkt == 1) {
        return 0;
    }
    u32 fecLen = 0;
    ret = AudEncSendRtp(site, &record, payloadBytes, &fecLen);
    if (ret != 0) {
        return ret;
    }
    site->SndRtpSucTimes++;
    if (site->SndRtpSucTimes == 1) {
        // RtpSeq has already moved on to the next packet, so the number just used is one less. The
        // cast handles the wrap: 0 gives 65535.
        const u16 seq = static_cast<u16>(__atomic_load_n(&site->RtpSeq, __ATOMIC_RELAXED) - 1u);
        RTP_TRACE(AUD_TRACE_WARNING, "Site[%u] Send First Rtp Pkt,sn[%u]", site->SiteIndex, static_cast<u32>(seq));
    }
    // Runs after the voice packet is on its way, so a failure is logged without changing the
    // result.
    if (!ZovEveInUse(site) && site->bUseFecEnc == 1 && site->bEnableFec == 1 && fecLen > 0) {
        u32 fret = AcmFec_EncEncode(static_cast<AcmFecEncObj *>(site->fecEncHandle), site->fecCopy, fecLen);
        if (fret != 0) {
            RTP_ERR("[%s]AcmFec_EncEncode() failed! rtn<%#x>", __func__, fret);
        }
    }
    return 0;
}

// Sends one packet given by site index rather than pointer, which is why the index range and InUse
// are checked before anything else. The packet must have a host-order header, as the extension
// step reads it before the swap.
u32 AudEncFecOut(const u8 *packet, u32 length, u32 siteIndex, u32 recovered)
{
    (void)recovered;
    if (siteIndex >= AUD_ENC_SITE_NUM) {
        RTP_ERR("AudEncFecOut() Failed, Bad Site Index! ulSiteIndex[%d]", static_cast<int>(siteIndex));
        return AUD_RTP_ERR_LENGTH;
    }
    AudEncSiteInfo *site = AudEncGetSiteInfo(siteIndex);
    if (site == nullptr || site->InUse == 0) {
        RTP_ERR("Enc Site Isn't In Use!");
        return AUD_RTP_ERR_NULL;
    }
    if (packet == nullptr) {
        return AUD_RTP_ERR_NULL;
    }
    if (length > AUD_RTP_PKT_MAX_BYTES) {
        RTP_ERR("uwLength too long");
        return AUD_RTP_ERR_TOO_LARGE;
    }
    if (length < AUD_RTP_HEAD_BYTES) {
        RTP_ERR("[%s]uwLength<%u> shorter than an RTP header", __func__, length);
        return AUD_RTP_ERR_LENGTH;
    }
    AudRtpStreamPkt record;
    memset(&record, 0, sizeof(record));
    if (memcpy_s(record.packet, sizeof(record.packet), packet, length) != 0) {
        RTP_ERR("AudEncFecOut memcpy_s failed,return[%d]!", -1);
        return AUD_RTP_ERR_TOO_LARGE;
    }
    u32 len = length;
    AudEncAdd5285ExtToRtpHead(site, record.packet, &len);
    // Forces RTP version 2 in the top two bits and keeps the lower six, among them the X bit the
    // extension step may just have set: 0x10 becomes 0x90.
    record.packet[0] = static_cast<u8>((record.packet[0] & 0x3Fu) | 0x80u);
    if (site->bUseFecEnc == 1) {
        AudEncAddFECUnStdExtToRtp(site, record.packet, &len);
    }
    AudEncRtpHeadToNet(record.packet);
    record.length = len;
    u32 ret = AudSndRtpPkt(site, &record, sizeof(record));
    if (ret != 0) {
        // These counters are separate from SndRtpFailTimes and SndRtpSucTimes, so FEC losses do
        // not show up in the voice figures.
        site->SndFecFailTimes++;
        RTP_ERR("AudSndRtpPkt() failed! lRet<%#x>", ret);
        return AUD_RTP_ERR_SEND;
    }
    site->SndFecSucTimes++;
    return 0;
}

}  // extern "C"
