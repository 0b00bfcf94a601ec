/*
 * The FEC3 encoder: caches media packets by sequence number, builds the FR
 * packets of each block as soon as all their members are cached, repeats a
 * block that could not be finished as a flush packet, and hands FR packets
 * out in order with their own sequence numbers.
 */
#include <cstdlib>
#include <cstring>
#include <new>

#include "fec3_internal.h"

// Media packets enter astCache through Fec3EncodeProcess, which then lets Fec3SwitchFRMask take
// over a waiting row and FREncode build the FR packets whose members are now cached. The row sets
// how many FR packets and media packets make up a block, and its masks say which media go into
// which FR packet. Finished packets wait in astFr, marked in aucReady, until Fec3GetEncodeOut
// hands them out from ulReadIndex on. Collect the output after each packet put in: a new row, set
// in ulDesiredRow by the rate control, is adopted only while no FR packet is waiting.
static void UseRow(Fec3Encoder *encoder, u32 row)
{
    const Fec3FrMapRow &r = g_FRMap[row];
    encoder->ulRow = row;
    encoder->ulFrPackets = r.ulFrPackets;
    encoder->ulBlockSize = r.ulBlockSize;
    encoder->ulWords = r.ulWords;
    encoder->pusMasks = r.pusMasks;
}

u32 Fec3EncodeInit(Fec3Encoder *encoder)
{
    if (encoder == nullptr) {
        return FEC3_ERR_NULL;
    }
    memset(encoder, 0, sizeof(*encoder));
    UseRow(encoder, 0);
    encoder->usOutSequence = 1;
    // A failed allocation leaves a null pointer and still counts as success: FR packets are built
    // without rate control, and users of pstRate check it first.
    encoder->pstRate = new (std::nothrow) Fec3RateCtrl();
    return FEC3_OK;
}

void Fec3EncodeRelease(Fec3Encoder *encoder)
{
    if (encoder != nullptr) {
        delete encoder->pstRate;
        encoder->pstRate = nullptr;
    }
}

static bool AnyReady(const Fec3Encoder *encoder)
{
    for (u32 j = 0; j < FEC3_OUT_MAX; j++) {
        if (encoder->aucReady[j] != 0) {
            return true;
        }
    }
    return false;
}

u32 Fec3SwitchFRMask(Fec3Encoder *encoder)
{
    if (encoder == nullptr) {
        return FEC3_ERR_NULL;
    }
    if (encoder->ulDesiredRow >= FEC3_ROWS) {
        return FEC3_ERR_VALUE;
    }
    // Waiting packets belong to the old layout, and ulReadIndex counts in it, so the switch is put
    // off to a later media packet while any of them is ready.
    if (encoder->ulDesiredRow != encoder->ulRow && !AnyReady(encoder)) {
        UseRow(encoder, encoder->ulDesiredRow);
        /* Blocks of the new size start afresh. */
        encoder->ulBaseSet = 0;
        encoder->ulReadIndex = 0;
    }
    return FEC3_OK;
}

static const Fec3RtpCache *Cached(const Fec3Encoder *encoder, u16 sequence)
{
    const Fec3RtpCache *c = &encoder->astCache[sequence % FEC3_CACHE_ENTRIES];
    return (c->ucValid != 0 && c->usSequence == sequence) ? c : nullptr;
}

/* The FR header in network order: the member's first word with the
 * extension bit cleared, its sequence, timestamp and SSRC; the output step
 * rewrites payload type, sequence and timestamp. */
static void constructFRHead(u8 *out, const Fec3RtpCache *first)
{
    out[0] = (u8)((first->ucVersion << 6) | (first->ucPadding << 5) | (first->ucCsrcCount & 0x0Fu));
    out[1] = (u8)((first->ucMarker << 7) | (first->ucPayloadType & 0x7Fu));
    Fec3PutBe16(out + 2, first->usSequence);
    Fec3PutBe32(out + 4, first->ulTimestamp);
    Fec3PutBe32(out + 8, first->ulSsrc);
}

static u32 constructDataPkt(u8 *out, const Fec3RtpCache *m, bool flagged, bool last)
{
    u16 word = (u16)((last ? FEC3_SUB_LAST : 0u) | (m->ucExtension ? FEC3_SUB_EXT : 0u) |
                     ((u32)m->usPayloadLength << FEC3_SUB_LEN_SHIFT) | (flagged ? FEC3_SUB_FLAGGED : 0u));
    Fec3PutLe16(out, word);
    Fec3PutLe16(out + 2, m->usSequence);
    Fec3PutLe32(out + 4, m->ulTimestamp);
    memcpy(out + FEC3_DATA_HDR_LEN, m->aucPayload, m->usPayloadLength);
    return FEC3_DATA_HDR_LEN + m->usPayloadLength;
}

/* XORs one more member into a parity sub-block being built. */
static void EncodeXOR(u8 *sub, const Fec3RtpCache *m)
{
    // The length field holds the longest payload so far, the second one the XOR of all lengths: 40
    // then 60 bytes give 60 and 20. The receiver needs the XOR to find the length of a lost
    // member.
    u32 word = Fec3Le32(sub);
    u32 parityLen = (word >> FEC3_SUB_LEN_SHIFT) & FEC3_SUB_LEN_MASK;
    u32 lenXor = ((word >> FEC3_PAR_LENXOR_SHIFT) & FEC3_SUB_LEN_MASK) ^ m->usPayloadLength;
    word ^= m->ucExtension ? FEC3_SUB_EXT : 0u;
    u8 *payload = sub + FEC3_PARITY_HDR_LEN;
    u32 shorter = parityLen < m->usPayloadLength ? parityLen : m->usPayloadLength;
    for (u32 i = 0; i < shorter; i++) {
        payload[i] ^= m->aucPayload[i];
    }
    if (m->usPayloadLength > parityLen) {
        // The buffer past the old parity length may still hold bytes of an earlier FR packet, so
        // the longer tail is copied; that equals an XOR with zeros.
        memcpy(payload + parityLen, m->aucPayload + parityLen, m->usPayloadLength - parityLen);
        parityLen = m->usPayloadLength;
    }
    word &= ~((FEC3_SUB_LEN_MASK << FEC3_SUB_LEN_SHIFT) | (FEC3_SUB_LEN_MASK << FEC3_PAR_LENXOR_SHIFT));
    word |= (parityLen << FEC3_SUB_LEN_SHIFT) | (lenXor << FEC3_PAR_LENXOR_SHIFT);
    Fec3PutLe32(sub, word);
    Fec3PutLe32(sub + 8, Fec3Le32(sub + 8) ^ m->ulTimestamp);
}

static u32 constructFecPkt(u8 *out, const Fec3RtpCache *const *members, u32 n, u16 mask, u16 base, bool last)
{
    // The first member seeds the sub-block, with its length in both length fields, and the others
    // are XORed in.
    const Fec3RtpCache *m = members[0];
    u32 word = (last ? FEC3_SUB_LAST : 0u) | FEC3_SUB_PARITY | (m->ucExtension ? FEC3_SUB_EXT : 0u) |
               ((u32)m->usPayloadLength << FEC3_SUB_LEN_SHIFT) | ((u32)m->usPayloadLength << FEC3_PAR_LENXOR_SHIFT) |
               ((u32)mask << 16);
    Fec3PutLe32(out, word);
    // The base is the block's first sequence, not that of the first member; the receiver adds the
    // mask position to it.
    Fec3PutLe32(out + 4, base);
    Fec3PutLe32(out + 8, m->ulTimestamp);
    memcpy(out + FEC3_PARITY_HDR_LEN, m->aucPayload, m->usPayloadLength);
    for (u32 i = 1; i < n; i++) {
        EncodeXOR(out, members[i]);
    }
    // Read back from the word, because a longer member may have raised the length.
    return FEC3_PARITY_HDR_LEN + ((Fec3Le32(out) >> FEC3_SUB_LEN_SHIFT) & FEC3_SUB_LEN_MASK);
}

/* Members of one mask word, in position order; false when one is missing. */
static bool Members(Fec3Encoder *encoder, u16 base, u16 mask, const Fec3RtpCache **out, u32 *n)
{
    *n = 0;
    for (u32 p = 0; p < FEC3_MAX_BLOCK && p < encoder->ulBlockSize; p++) {
        // Position 0 is the top bit: mask 0xA000 at base 100 means packets 100 and 102.
        if ((mask & (0x8000u >> p)) == 0) {
            continue;
        }
        const Fec3RtpCache *m = Cached(encoder, (u16)(base + p));
        if (m == nullptr) {
            return false;
        }
        out[(*n)++] = m;
    }
    return *n > 0;
}

/* Builds FR packet j of the block at base into its buffer. */
static void BuildFr(Fec3Encoder *encoder, u32 j, u16 base)
{
    // Each FR packet has ulWords mask words in a row, so with two words packet 3 uses words 6 and
    // 7; a zero word ends its list early.
    const u16 *masks = encoder->pusMasks + j * encoder->ulWords;
    u32 groups = 0;
    u32 counts[FEC3_MAX_WORDS];
    for (u32 g = 0; g < encoder->ulWords && masks[g] != 0; g++) {
        // All groups are gathered before anything is written. If a member is missing, the packet
        // is left unbuilt, and FREncode tries again when another of its members arrives while the
        // block is current.
        if (!Members(encoder, base, masks[g], encoder->apstMembers[g], &counts[g])) {
            return;
        }
        groups++;
    }
    if (groups == 0) {
        return;
    }
    Fec3FrPacket *fr = &encoder->astFr[j];
    constructFRHead(fr->aucData, encoder->apstMembers[0][0]);
    // The first ulFlagged packets of a row mark their media sub-blocks, from which the receiver
    // counts how many flagged and unflagged FR packets came through.
    bool flagged = j < g_FRMap[encoder->ulRow].ulFlagged;
    u32 pos = JVQ_ZOVEVE_RTP_HDR_LEN;
    for (u32 g = 0; g < groups; g++) {
        bool last = g + 1 == groups;
        // A group of one needs no XOR and travels as plain media.
        if (counts[g] > 1) {
            pos += constructFecPkt(fr->aucData + pos, encoder->apstMembers[g], counts[g], masks[g], base, last);
        } else {
            pos += constructDataPkt(fr->aucData + pos, encoder->apstMembers[g][0], flagged, last);
        }
    }
    fr->iLength = (i32)pos;
    encoder->aucReady[j] = 1;
    encoder->ulCurMade++;
    // aucReady is cleared on output, so this mask is what keeps a packet already handed out from
    // being built again in the same block.
    encoder->ulCurMadeMask |= 1u << j;
}

/* Every cached packet of the previous block as flagged copies, as many as
 * fit one FR packet. */
static void Fec3BuildFlushPacket(Fec3Encoder *encoder)
{
    const Fec3RtpCache *members[FEC3_MAX_BLOCK];
    u32 n = 0;
    u32 room = FEC3_FR_PAYLOAD_MAX;
    for (u32 p = 0; p < encoder->ulBlockSize && p < FEC3_MAX_BLOCK; p++) {
        const Fec3RtpCache *m = Cached(encoder, (u16)(encoder->usPrevBase + p));
        if (m == nullptr) {
            continue;
        }
        u32 need = FEC3_DATA_HDR_LEN + m->usPayloadLength;
        if (need > room) {
            // Collecting stops at the first packet that does not fit, even if a shorter one
            // follows.
            break;
        }
        room -= need;
        members[n++] = m;
    }
    if (n == 0) {
        return;
    }
    Fec3FrPacket *fr = &encoder->stFlush;
    constructFRHead(fr->aucData, members[0]);
    u32 pos = JVQ_ZOVEVE_RTP_HDR_LEN;
    for (u32 i = 0; i < n; i++) {
        pos += constructDataPkt(fr->aucData + pos, members[i], true, i + 1 == n);
    }
    fr->iLength = (i32)pos;
    encoder->ulFlushPending = 1;
}

u32 FREncode(Fec3Encoder *encoder, u16 sequence)
{
    if (encoder == nullptr) {
        return FEC3_ERR_NULL;
    }
    u32 b = encoder->ulBlockSize;
    // Blocks lie at multiples of the block size: with size 5, sequence 103 belongs to base 100 at
    // position 3.
    u16 base = (u16)((sequence / b) * b);
    u32 p = (u32)(u16)(sequence - base);
    if (encoder->ulBaseSet == 0) {
        encoder->ulBaseSet = 1;
        encoder->usCurBase = base;
        encoder->ulCurMade = 0;
        encoder->ulCurMadeMask = 0;
        encoder->usPrevBase = base;
        // There is no earlier block yet, so it is entered as complete and no flush packet is built
        // for it.
        encoder->ulPrevMade = encoder->ulFrPackets;
    } else if (Fec3SeqAfter(base, encoder->usCurBase)) {
        encoder->usPrevBase = encoder->usCurBase;
        encoder->ulPrevMade = encoder->ulCurMade;
        encoder->usCurBase = base;
        encoder->ulCurMade = 0;
        encoder->ulCurMadeMask = 0;
        /* An unfinished block must not hold the output at a packet that
         * will never be built. */
        if (encoder->ulReadIndex >= encoder->ulFrPackets || encoder->aucReady[encoder->ulReadIndex] == 0) {
            encoder->ulReadIndex = 0;
        }
    }
    if (base != encoder->usCurBase) {
        return FEC3_OK; /* a late packet of an older block: cached only */
    }
    if (encoder->ulPrevMade < encoder->ulFrPackets) {
        LOG_TRACE(1, JVQ_ZOVEVE_LOG_WARN, "encodeHandle->preFinishNum: %d", (int)encoder->ulPrevMade);
        Fec3BuildFlushPacket(encoder);
    }
    u16 bit = (u16)(0x8000u >> p);
    for (u32 j = 0; j < encoder->ulFrPackets; j++) {
        const u16 *masks = encoder->pusMasks + j * encoder->ulWords;
        bool uses = false;
        for (u32 g = 0; g < encoder->ulWords; g++) {
            uses = uses || (masks[g] & bit) != 0;
        }
        // Only FR packets that use this sequence can have become complete, and those made before
        // are skipped.
        if (uses && (encoder->ulCurMadeMask & (1u << j)) == 0) {
            BuildFr(encoder, j, base);
        }
    }
    return FEC3_OK;
}

/* Caches one media packet; payload after the first 12 bytes. */
static u32 copyToEncodeRtpCache(Fec3Encoder *encoder, const u8 *packet, i32 length, u16 *sequence, u32 *timestamp)
{
    // The caller has checked for at least 12 bytes, so this cannot wrap. CSRC entries and a header
    // extension count as payload and are protected along with it.
    u32 payloadLen = (u32)length - JVQ_ZOVEVE_RTP_HDR_LEN;
    if (payloadLen > FEC3_MEDIA_PAYLOAD_MAX) {
        return FEC3_ERR_VALUE;
    }
    u16 sn = Fec3Be16(packet + 2);
    *sequence = sn;
    *timestamp = Fec3Be32(packet + 4);
    Fec3RtpCache *c = &encoder->astCache[sn % FEC3_CACHE_ENTRIES];
    if (c->ucValid != 0 && c->usSequence == sn && sn != 0) {
        return FEC3_OK;
    }
    c->ucValid = 1;
    c->ucVersion = (u8)(packet[0] >> 6);
    c->ucPadding = (u8)((packet[0] >> 5) & 1u);
    c->ucExtension = (u8)((packet[0] >> 4) & 1u);
    c->ucCsrcCount = (u8)(packet[0] & 0x0Fu);
    c->ucMarker = (u8)(packet[1] >> 7);
    c->ucPayloadType = (u8)(packet[1] & 0x7Fu);
    c->usSequence = sn;
    c->ulTimestamp = *timestamp;
    c->ulSsrc = Fec3Be32(packet + 8);
    c->usPayloadLength = (u16)payloadLen;
    memcpy(c->aucPayload, packet + JVQ_ZOVEVE_RTP_HDR_LEN, payloadLen);
    return FEC3_OK;
}

u32 Fec3EncodeProcess(Fec3Encoder *encoder, const u8 *packet, i32 length)
{
    if (encoder == nullptr || packet == nullptr || length < (i32)JVQ_ZOVEVE_RTP_HDR_LEN) {
        LOG_TRACE(1, JVQ_ZOVEVE_LOG_ERR, "Fec3 Encode Process failed: Invalid input, encodeHandle=%p, inData=%p",
                  (void *)encoder, (const void *)packet);
        return FEC3_ERR_NULL;
    }
    u16 sequence = 0;
    u32 timestamp = 0;
    // The packet is cached first because FREncode looks members up there; the row switch comes in
    // between so that this packet can open a block of the new size.
    u32 ret = copyToEncodeRtpCache(encoder, packet, length, &sequence, &timestamp);
    if (ret != FEC3_OK) {
        LOG_TRACE(1, JVQ_ZOVEVE_LOG_ERR, "Fec3 Encode Process failed when copy rtp to cache, ret: %d", (int)ret);
        return ret;
    }
    ret = Fec3SwitchFRMask(encoder);
    if (ret != FEC3_OK) {
        LOG_TRACE(1, JVQ_ZOVEVE_LOG_ERR, "Fec3 Encode Process failed when Switch Mask, ret: %d", (int)ret);
        return ret;
    }
    ret = FREncode(encoder, sequence);
    if (ret != FEC3_OK) {
        LOG_TRACE(1, JVQ_ZOVEVE_LOG_ERR, "Fec3 Encode Process failed when encode FR pack, ret: %d", (int)ret);
        return ret;
    }
    encoder->ulLastTimestamp = timestamp;
    return FEC3_OK;
}

/* One FR packet to the caller with its own sequence number and timestamp. */
static void Emit(Fec3Encoder *encoder, const Fec3FrPacket *fr, Fec3FrPacket *out, u32 position, const u8 *pt)
{
    memcpy(out->aucData, fr->aucData, (size_t)fr->iLength);
    out->iLength = fr->iLength;
    out->aucData[0] &= (u8)~0x10u;
    // Flush packets pass null here and keep the payload type of their first media packet.
    if (pt != nullptr) {
        out->aucData[1] = (u8)((out->aucData[1] & 0x80u) | (*pt & 0x7Fu));
    }
    // Repeated flush copies get numbers of their own too, so the receiver's channel count sees
    // them as separate packets.
    Fec3PutBe16(out->aucData + 2, encoder->usOutSequence++);
    // Packets of one call get rising timestamps: after media at 960 they are 961, 962 and so on.
    Fec3PutBe32(out->aucData + 4, encoder->ulLastTimestamp + 1u + position);
}

i32 Fec3GetEncodeOut(Fec3Encoder *encoder, Fec3FrPacket *out, i32 capacity, u8 payloadType)
{
    if (encoder == nullptr || out == nullptr) {
        LOG_TRACE(1, JVQ_ZOVEVE_LOG_ERR, "encodeHandle or out is NULL");
        return 0;
    }
    if (capacity > (i32)FEC3_OUT_MAX) {
        capacity = (i32)FEC3_OUT_MAX;
    }
    i32 n = 0;
    // The flush packet goes out before the current block's packets. It is dropped afterwards even
    // if capacity cut the repeats short.
    if (encoder->ulFlushPending != 0) {
        for (u32 r = 0; r < FEC3_FLUSH_REPEAT && n < capacity; r++) {
            Emit(encoder, &encoder->stFlush, &out[n], (u32)n, nullptr);
            n++;
        }
        encoder->ulFlushPending = 0;
    }
    while (n < capacity) {
        u32 j = encoder->ulReadIndex;
        // Output stops at the first packet not yet built, so FR packets leave in block order even
        // if a later one is ready.
        if (j >= encoder->ulFrPackets || encoder->aucReady[j] == 0) {
            break;
        }
        Emit(encoder, &encoder->astFr[j], &out[n], (u32)n, &payloadType);
        n++;
        encoder->aucReady[j] = 0;
        encoder->ulReadIndex = (j + 1) % encoder->ulFrPackets;
        // One call does not go past the end of a block.
        if (j + 1 == encoder->ulFrPackets) {
            break;
        }
    }
    return n;
}

void Fec3GetEncodeParams(const Fec3Encoder *encoder, Fec3EncParams *out)
{
    if (encoder == nullptr || out == nullptr) {
        return;
    }
    memset(out, 0, sizeof(*out));
    out->ulFrPackets = encoder->ulFrPackets;
    out->ulBlockSize = encoder->ulBlockSize;
    out->ulWords = encoder->ulWords;
    out->ulRow = encoder->ulRow;
    out->dBwFactor = g_FRMap[encoder->ulRow].dBwFactor;
    out->ulLevel = g_FRMap[encoder->ulRow].ulLevel;
    const Fec3RateCtrl *r = encoder->pstRate;
    if (r != nullptr) {
        // ulSampleIndex is the next slot to write, so the newest sample lies one before it; adding
        // the ring size keeps index 0 from going below zero.
        u32 last = (r->ulSampleIndex + FEC3_SAMPLE_RING - 1u) % FEC3_SAMPLE_RING;
        out->ulLastFlagged = r->ulLastFlagged;
        out->dLastRatio = r->dLastRatio;
        out->dFastLoss = r->dFastLoss;
        out->dSlowLoss = r->dSlowLoss;
        out->ulLastBurst = r->aulBurstRing[last];
        out->ulLastLoss = r->aulLossRing[last];
        out->dLastMax = r->adMaxRing[last];
    }
}
