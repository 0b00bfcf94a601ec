/*
 * The FEC3 decoder: takes FR packets apart into media packets and parity
 * groups, rebuilds the one missing member of a group once the others are
 * there (a group missing more waits for up to 16 FR packets), and hands
 * out every media packet once, with the statistics of the channel and of
 * the media.
 */
#include <cstring>

#include "fec3_internal.h"

// Each FR packet given to Fec3DecodeProcess is split into media, cached in astMedia by sequence
// number, and parity groups, which wait in astParity until used up or too old. FRDecode then
// rebuilds what it can, and rebuilt packets pass through the same copyToDecodeRtpCache as received
// ones, so both end up in astOut. That queue is copied out and emptied within the call. The
// statistics handle made here counts FR and media packets separately, and FEC3_GetRTCP turns the
// counts into the report for the sending side. Initialise before any other call and release at the
// end.
u32 Fec3DecodeInit(Fec3Decoder *decoder)
{
    if (decoder == nullptr) {
        return FEC3_ERR_NULL;
    }
    // The old contents are overwritten unseen, so running this on a decoder still in use would
    // lose its statistics handle; release it first.
    memset(decoder, 0, sizeof(*decoder));
    decoder->pstStat = FEC3_NC_CreateStatHandle();
    if (decoder->pstStat == nullptr) {
        return FEC3_ERR_FAIL;
    }
    LOG_TRACE(1, JVQ_ZOVEVE_LOG_INFO, "Fec3 Decode Init succeed.");
    return FEC3_OK;
}

void Fec3DecodeRelease(Fec3Decoder *decoder)
{
    if (decoder != nullptr) {
        FEC3_NC_DeleteStatHandle(&decoder->pstStat);
    }
}

/* Media are matched by sequence number, so a slot taken by a later packet
 * never stands in for the member a group names. */
static const Fec3RtpCache *isRtpInDecodeCache(const Fec3Decoder *decoder, u16 sequence)
{
    const Fec3RtpCache *c = &decoder->astMedia[sequence % FEC3_CACHE_ENTRIES];
    return (c->ucValid != 0 && c->usSequence == sequence) ? c : nullptr;
}

/* Caches a media packet and queues it for output; false when it was there. */
static bool copyToDecodeRtpCache(Fec3Decoder *decoder, const Fec3RtpCache *media)
{
    if (isRtpInDecodeCache(decoder, media->usSequence) != nullptr) {
        return false;
    }
    Fec3RtpCache *c = &decoder->astMedia[media->usSequence % FEC3_CACHE_ENTRIES];
    *c = *media;
    c->ucValid = 1;
    if (decoder->ulOutCount < FEC3_DEC_OUT_MAX) {
        Fec3MediaPacket *out = &decoder->astOut[decoder->ulOutCount++];
        u8 *d = out->aucData;
        d[0] = (u8)((c->ucVersion << 6) | (c->ucPadding << 5) | (c->ucExtension << 4) | (c->ucCsrcCount & 0x0Fu));
        d[1] = (u8)((c->ucMarker << 7) | (c->ucPayloadType & 0x7Fu));
        Fec3PutBe16(d + 2, c->usSequence);
        Fec3PutBe32(d + 4, c->ulTimestamp);
        Fec3PutBe32(d + 8, c->ulSsrc);
        memcpy(d + JVQ_ZOVEVE_RTP_HDR_LEN, c->aucPayload, c->usPayloadLength);
        out->usLength = (u16)(JVQ_ZOVEVE_RTP_HDR_LEN + c->usPayloadLength);
    }
    return true;
}

static void copyToDecodeFecCache(Fec3Decoder *decoder, const u8 *sub, u32 parityLen)
{
    for (u32 i = 0; i < FEC3_CACHE_ENTRIES; i++) {
        Fec3ParityCache *e = &decoder->astParity[i];
        // ucWait is both the in-use mark and the age, so zero means a free slot. When every slot
        // is waiting, the new group is dropped.
        if (e->ucWait != 0) {
            continue;
        }
        e->ulHeader = Fec3Le32(sub);
        e->ulBase = Fec3Le32(sub + 4);
        e->ulTimestampXor = Fec3Le32(sub + 8);
        memcpy(e->aucPayload, sub + FEC3_PARITY_HDR_LEN, parityLen);
        e->ucWait = 1;
        return;
    }
}

/* Members missing from the media cache; the found ones go to apstFound. */
static u32 calLostRtpNumInDecodeCache(Fec3Decoder *decoder, const Fec3ParityCache *e, u32 *found)
{
    // Position 0 is the highest mask bit: mask 0x600 with base 100 names packets 100 and 101.
    u32 mask = e->ulHeader >> FEC3_PAR_MASK_SHIFT;
    u32 missing = 0;
    *found = 0;
    for (u32 p = 0; p < FEC3_MAX_BLOCK; p++) {
        if ((mask & (0x400u >> p)) == 0) {
            continue;
        }
        u16 sequence = (u16)(e->ulBase + p);
        const Fec3RtpCache *m = isRtpInDecodeCache(decoder, sequence);
        if (m == nullptr) {
            missing++;
            // This names the member to rebuild only when the returned count is 1; with more
            // missing it is just the last one seen.
            decoder->usLastMissing = sequence;
        } else {
            // These point into astMedia, so they must be used before another packet is written to
            // the cache.
            decoder->apstFound[(*found)++] = m;
        }
    }
    return missing;
}

/* Rebuilds the one missing member; false when the group does not add up. */
static bool DecodeXOR(Fec3Decoder *decoder, const Fec3ParityCache *e, u32 found)
{
    if (found == 0) {
        return false;
    }
    u32 parityLen = (e->ulHeader >> FEC3_SUB_LEN_SHIFT) & FEC3_SUB_LEN_MASK;
    u32 len = (e->ulHeader >> FEC3_PAR_LENXOR_SHIFT) & FEC3_SUB_LEN_MASK;
    u32 ext = (e->ulHeader & FEC3_SUB_EXT) != 0 ? 1u : 0u;
    u32 ts = e->ulTimestampXor;
    // XOR of the stored value with those of all found members leaves the missing one's: payloads
    // of 40 and 60 bytes store 20, and 20 ^ 40 gives back 60.
    for (u32 i = 0; i < found; i++) {
        const Fec3RtpCache *m = decoder->apstFound[i];
        len ^= m->usPayloadLength;
        ext ^= m->ucExtension;
        ts ^= m->ulTimestamp;
    }
    // Parity is as long as its longest member, so a greater length means that the group and the
    // cached packets do not belong together.
    if (len > parityLen) {
        return false;
    }
    // Only sequence, timestamp, extension bit, length and payload are recovered; the other header
    // fields, such as SSRC and payload type, are taken over from the first found member.
    Fec3RtpCache rebuilt = *decoder->apstFound[0];
    rebuilt.usSequence = decoder->usLastMissing;
    rebuilt.ulTimestamp = ts;
    rebuilt.ucExtension = (u8)ext;
    rebuilt.usPayloadLength = (u16)len;
    memcpy(rebuilt.aucPayload, e->aucPayload, len);
    for (u32 i = 0; i < found; i++) {
        const Fec3RtpCache *m = decoder->apstFound[i];
        u32 n = m->usPayloadLength < len ? m->usPayloadLength : len;
        for (u32 k = 0; k < n; k++) {
            rebuilt.aucPayload[k] ^= m->aucPayload[k];
        }
    }
    (void)copyToDecodeRtpCache(decoder, &rebuilt);
    return true;
}

/* Rebuilds until no group has exactly one member missing (a rebuilt member
 * may complete another group); then groups still missing more age by one
 * FR packet and are dropped after FEC3_PARITY_WAIT_MAX. */
static void FRDecode(Fec3Decoder *decoder)
{
    // A pass is repeated only after a rebuild, and a rebuild frees its group's slot, so the loop
    // ends. The repeat is needed when a group earlier in the array lacks a packet that a later one
    // has just restored.
    bool again = true;
    while (again) {
        again = false;
        for (u32 i = 0; i < FEC3_CACHE_ENTRIES; i++) {
            Fec3ParityCache *e = &decoder->astParity[i];
            if (e->ucWait == 0) {
                continue;
            }
            u32 found = 0;
            u32 missing = calLostRtpNumInDecodeCache(decoder, e, &found);
            if (missing == 0) {
                e->ucWait = 0;
            } else if (missing == 1) {
                // DecodeXOR stands on the left so that it runs even when again is already true.
                // The group is freed whether or not the rebuild worked.
                again = DecodeXOR(decoder, e, found) || again;
                e->ucWait = 0;
            }
        }
    }
    for (u32 i = 0; i < FEC3_CACHE_ENTRIES; i++) {
        Fec3ParityCache *e = &decoder->astParity[i];
        if (e->ucWait != 0) {
            e->ucWait++;
            if (e->ucWait > FEC3_PARITY_WAIT_MAX) {
                e->ucWait = 0;
            }
        }
    }
}

/* Walks the sub-blocks; each is checked against the packet's end first. */
static void copyToDecodeFRCache(Fec3Decoder *decoder, const u8 *packet, u32 length, bool *flagged)
{
    Fec3RtpCache media;
    memset(&media, 0, sizeof(media));
    // An FR packet has one RTP header, so these fields are shared by all media packets taken from
    // it.
    media.ucVersion = (u8)(packet[0] >> 6);
    media.ucPadding = (u8)((packet[0] >> 5) & 1u);
    media.ucCsrcCount = (u8)(packet[0] & 0x0Fu);
    media.ucMarker = (u8)(packet[1] >> 7);
    media.ucPayloadType = (u8)(packet[1] & 0x7Fu);
    media.ulSsrc = Fec3Be32(packet + 8);
    u32 pos = JVQ_ZOVEVE_RTP_HDR_LEN;
    *flagged = false;
    // pos stays within length, because the caller requires a full RTP header and each step is
    // checked below; otherwise the unsigned difference would wrap.
    while (length - pos >= 2) {
        u32 word = Fec3Le16(packet + pos);
        u32 len = (word >> FEC3_SUB_LEN_SHIFT) & FEC3_SUB_LEN_MASK;
        bool last = (word & FEC3_SUB_LAST) != 0;
        if ((word & FEC3_SUB_PARITY) != 0) {
            // The header is tested first so that the second subtraction cannot wrap. A truncated
            // sub-block ends the walk, but those before it are kept.
            if (length - pos < FEC3_PARITY_HDR_LEN || length - pos - FEC3_PARITY_HDR_LEN < len) {
                return;
            }
            copyToDecodeFecCache(decoder, packet + pos, len);
            pos += FEC3_PARITY_HDR_LEN + len;
        } else {
            if (length - pos < FEC3_DATA_HDR_LEN || length - pos - FEC3_DATA_HDR_LEN < len) {
                return;
            }
            *flagged = *flagged || (word & FEC3_SUB_FLAGGED) != 0;
            media.usSequence = Fec3Le16(packet + pos + 2);
            media.ulTimestamp = Fec3Le32(packet + pos + 4);
            media.ucExtension = (word & FEC3_SUB_EXT) != 0 ? 1u : 0u;
            media.usPayloadLength = (u16)len;
            memcpy(media.aucPayload, packet + pos + FEC3_DATA_HDR_LEN, len);
            (void)copyToDecodeRtpCache(decoder, &media);
            pos += FEC3_DATA_HDR_LEN + len;
        }
        if (last) {
            return;
        }
    }
}

i32 Fec3DecodeProcess(Fec3Decoder *decoder, const u8 *packet, i32 length, Fec3MediaPacket *out, i32 capacity)
{
    if (decoder == nullptr || packet == nullptr || out == nullptr || length < (i32)JVQ_ZOVEVE_RTP_HDR_LEN) {
        return 0;
    }
    u32 ssrc = Fec3Be32(packet + 8);
    // Here the FR packet's own sequence is counted, before any rebuilding; the media are counted
    // on output, so their loss is what remains after recovery.
    FeC3NcDecodeAddPack(decoder->pstStat, ssrc, Fec3Be16(packet + 2), decoder->ulArrivalTime, FEC3_STAT_CHANNEL);
    bool flagged = false;
    copyToDecodeFRCache(decoder, packet, (u32)length, &flagged);
    if (flagged) {
        decoder->ulFlaggedCount++;
    } else {
        decoder->ulUnflaggedCount++;
    }
    FRDecode(decoder);
    i32 n = 0;
    for (u32 i = 0; i < decoder->ulOutCount && n < capacity; i++) {
        out[n] = decoder->astOut[i];
        FeC3NcDecodeAddPack(decoder->pstStat, ssrc, Fec3Be16(out[n].aucData + 2), decoder->ulArrivalTime,
                            FEC3_STAT_MEDIA);
        n++;
    }
    // Packets beyond capacity are discarded with this reset, and they are not counted as media
    // either.
    decoder->ulOutCount = 0;
    return n;
}

u32 FEC3_GetRTCP(Fec3Decoder *decoder, u8 *data, i32 *length, i32 capacity)
{
    if (decoder == nullptr || data == nullptr || length == nullptr || capacity < (i32)FEC3_REPORT_LEN) {
        return FEC3_ERR_FAIL;
    }
    Fec3Report report;
    memset(&report, 0, sizeof(report));
    // With no report to give, data and *length stay untouched although the result is FEC3_OK, so
    // the caller has to preset *length to tell the cases apart.
    if (FeC3NcDecodeGetRtcpPackInfo(decoder->pstStat, &report) == 0) {
        return FEC3_OK;
    }
    Fec3PutLe32(data, decoder->ulFlaggedCount);
    Fec3PutLe32(data + 4, decoder->ulUnflaggedCount);
    Fec3PutLe32(data + 8, report.ulBurst);
    Fec3PutLe32(data + 12, report.ulLossRate);
    *length = (i32)FEC3_REPORT_LEN;
    // The next report counts from zero again, so a report covers the FR packets since the one
    // before.
    decoder->ulFlaggedCount = 0;
    decoder->ulUnflaggedCount = 0;
    return FEC3_OK;
}

void Fec3GetDecodeParams(const Fec3Decoder *decoder, Fec3DecParams *out)
{
    if (decoder == nullptr || out == nullptr) {
        return;
    }
    memset(out, 0, sizeof(*out));
    u32 stat[4] = {0, 0, 0, 0};
    FeC3NcDecodeGetStatInfo(decoder->pstStat, stat);
    out->ulChannelLossRate = stat[0];
    out->ulMediaLossRate = stat[1];
    out->ulMediaLost = stat[2];
    out->ulMediaBursts = stat[3];
    out->ulFlaggedCount = decoder->ulFlaggedCount;
    out->ulUnflaggedCount = decoder->ulUnflaggedCount;
}
