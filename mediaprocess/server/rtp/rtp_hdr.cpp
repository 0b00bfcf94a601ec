/*
 * Header codec of the RTP stack: wire bytes to host-order records and back
 * for RTP, RTCP, ARQ, redirect headers and multiplex prefixes. Readers work
 * through a small cursor that carries the end of the input and checks
 * before every read; writers check their capacity before they write.
 */
#include "rtp_hdr.h"

#include <string.h>

#include "nuvi_bytes.h"

namespace {

/* A read position over [p, end). A read past the end fails and the cursor
 * stays failed, so a reader checks once at the end of a run of reads. */
struct Reader {
    const u8 *p;
    const u8 *end;
    bool ok;

    Reader(const u8 *src, u32 len) : p(src), end(src + len), ok(src != nullptr) {}
    u32 Left() const { return ok ? static_cast<u32>(end - p) : 0; }
    bool Take(u32 n)
    {
        if (!ok || Left() < n) {
            ok = false;
            return false;
        }
        return true;
    }
    u8 U8()
    {
        if (!Take(1)) {
            return 0;
        }
        return *p++;
    }
    u16 U16()
    {
        if (!Take(2)) {
            return 0;
        }
        const u16 v = NuviLoadBe16(p);
        p += 2;
        return v;
    }
    u32 U32()
    {
        if (!Take(4)) {
            return 0;
        }
        const u32 v = NuviLoadBe32(p);
        p += 4;
        return v;
    }
    void Bytes(u8 *out, u32 n)
    {
        if (Take(n)) {
            memcpy(out, p, n);
            p += n;
        }
    }
};

const u8 kArqName[3] = {'A', 'R', 'Q'};
const u8 kRedirectName[4] = {'E', 'C', 'E', 'C'};
const u8 kCtlnName[4] = {'C', 'T', 'L', 'N'};

/* The fields behind the 4 head bytes of an ARQ packet. */
const u32 kArqLenOffset = 4;
const u32 kArqPhaseOffset = 24;
const u32 kArqTimeOffset = 28;
const u32 kArqSeqOffset = 32;
const u32 kArqMaskOffset = 36;

const u32 kRedirectStateOffset = 6;
const u32 kRedirectReservedOffset = 16;

void ReadCommon(Reader &r, RtcpCommon *c)
{
    const u8 b0 = r.U8();
    c->count = b0 & 0x1f;
    c->p = (b0 >> 5) & 1;
    c->version = b0 >> 6;
    c->pt = r.U8();
    c->length = r.U16();
}

void ReadBlock(Reader &r, RtpReportBlock *b)
{
    b->ssrc = r.U32();
    b->lost = r.U32();
    b->extHighSeq = r.U32();
    b->jitter = r.U32();
    b->lsr = r.U32();
    b->dlsr = r.U32();
}

/* The common header of a packet the stack writes; length from its size. */
void WriteCommon(u8 *dst, u32 countOrFmt, u32 pt, u32 bytes)
{
    dst[0] = static_cast<u8>(0x80 | (countOrFmt & 0x1f));
    dst[1] = static_cast<u8>(pt);
    NuviStoreBe16(dst + 2, static_cast<u16>((bytes / 4 - 1) & 0x3fff));
}

void WriteBlock(u8 *dst, const RtpReportBlock *b)
{
    NuviStoreBe32(dst, b->ssrc);
    NuviStoreBe32(dst + 4, b->lost);
    NuviStoreBe32(dst + 8, b->extHighSeq);
    NuviStoreBe32(dst + 12, b->jitter);
    NuviStoreBe32(dst + 16, b->lsr);
    NuviStoreBe32(dst + 20, b->dlsr);
}

/* Report blocks (at most n, at most 31) while 24 bytes remain after the
 * fixed part; the count written. */
u32 WriteBlocks(u8 *dst, u32 room, const RtpReportBlock *blocks, u32 n)
{
    if (n > RTCP_MAX_COUNT) {
        n = RTCP_MAX_COUNT;
    }
    u32 i = 0;
    while (i < n && room >= RTCP_REPORT_BLOCK_LEN) {
        WriteBlock(dst + i * RTCP_REPORT_BLOCK_LEN, &blocks[i]);
        room -= RTCP_REPORT_BLOCK_LEN;
        i++;
    }
    return i;
}

u32 ReadReports(const u8 *src, u32 len, RtcpPacket *rec, u32 pt)
{
    if (rec == nullptr) {
        return 0;
    }
    memset(rec, 0, sizeof(*rec));
    Reader r(src, len);
    ReadCommon(r, &rec->common);
    RtpReportBlock *blocks;
    if (pt == RTCP_PT_SR) {
        RtcpSR *sr = &rec->sr;
        sr->ssrc = r.U32();
        sr->ntpSec = r.U32();
        sr->ntpFrac = r.U32();
        sr->rtpTs = r.U32();
        sr->pktCount = r.U32();
        sr->octetCount = r.U32();
        blocks = sr->blocks;
    } else {
        rec->rr.ssrc = r.U32();
        blocks = rec->rr.blocks;
    }
    for (u32 i = 0; i < rec->common.count; i++) {
        ReadBlock(r, &blocks[i]);
    }
    if (!r.ok) {
        memset(rec, 0, sizeof(*rec));
        return 0;
    }
    return static_cast<u32>(r.p - src);
}

/* Items the length field names behind the feedback header, held to the
 * record's 32 and to what lies inside len. */
u32 FbItems(u32 claimed, u32 len, u32 itemLen)
{
    const u32 fit = (len - RTCP_FB_HDR_LEN) / itemLen;
    if (claimed > fit) {
        claimed = fit;
    }
    return claimed > RTCP_MAX_ITEMS ? RTCP_MAX_ITEMS : claimed;
}

bool ReadFbHead(Reader &r, RtcpPacket *rec)
{
    ReadCommon(r, &rec->common);
    rec->fb.senderSsrc = r.U32();
    rec->fb.mediaSsrc = r.U32();
    return r.ok;
}

}  // namespace

/* ---- readers ---- */

u32 RtpHdrReadRtphdr(const u8 *src, u32 len, RtpHdr *hdr)
{
    if (src == nullptr || hdr == nullptr || len < RTP_HDR_LEN) {
        return 0;
    }
    Reader r(src, len);
    const u8 b0 = r.U8();
    const u8 b1 = r.U8();
    hdr->cc = b0 & 0x0f;
    hdr->x = (b0 >> 4) & 1;
    hdr->p = (b0 >> 5) & 1;
    hdr->version = b0 >> 6;
    hdr->pt = b1 & 0x7f;
    hdr->marker = b1 >> 7;
    hdr->seq = r.U16();
    hdr->ts = r.U32();
    hdr->ssrc = r.U32();
    return RTP_HDR_LEN;
}

u32 RtpHdrReadRtcphdr(const u8 *src, u32 len, RtcpPacket *rec)
{
    if (rec == nullptr || src == nullptr || len < RTCP_HDR_LEN) {
        return 0;
    }
    memset(rec, 0, sizeof(*rec));
    Reader r(src, len);
    ReadCommon(r, &rec->common);
    return RTCP_HDR_LEN;
}

u32 RtpHdrReadFbhdr(const u8 *src, u32 len, RtcpPacket *rec)
{
    if (rec == nullptr || src == nullptr || len < RTCP_FB_HDR_LEN) {
        return 0;
    }
    Reader r(src + RTCP_HDR_LEN, len - RTCP_HDR_LEN);
    rec->fb.senderSsrc = r.U32();
    rec->fb.mediaSsrc = r.U32();
    return RTCP_FB_HDR_LEN;
}

u32 RtpHdrReadSrcList(const u8 *src, u32 len, RtpReportBlock *block)
{
    if (block == nullptr || src == nullptr || len < RTCP_REPORT_BLOCK_LEN) {
        return 0;
    }
    Reader r(src, len);
    ReadBlock(r, block);
    return RTCP_REPORT_BLOCK_LEN;
}

u32 RtpHdrReadSR(const u8 *src, u32 len, RtcpPacket *rec)
{
    return ReadReports(src, len, rec, RTCP_PT_SR);
}

u32 RtpHdrReadRR(const u8 *src, u32 len, RtcpPacket *rec)
{
    return ReadReports(src, len, rec, RTCP_PT_RR);
}

namespace {

/* Clears rec and reads the feedback head through r; false, with rec
 * cleared, when there is no record or no whole head. */
bool BeginFeedback(Reader &r, RtcpPacket *rec)
{
    if (rec == nullptr) {
        return false;
    }
    memset(rec, 0, sizeof(*rec));
    if (!ReadFbHead(r, rec)) {
        memset(rec, 0, sizeof(*rec));
        return false;
    }
    return true;
}

}  // namespace

u32 RtpHdrReadNack(const u8 *src, u32 len, RtcpPacket *rec)
{
    Reader r(src, len);
    if (!BeginFeedback(r, rec)) {
        return 0;
    }
    const u32 length = rec->common.length;
    const u32 n = FbItems(length > 2 ? length - 2 : 0, len, RTCP_NACK_ITEM_LEN);
    for (u32 i = 0; i < n; i++) {
        rec->fb.nack[i].pid = r.U16();
        rec->fb.nack[i].blp = r.U16();
    }
    return n;
}

u32 RtpHdrReadTmmb(const u8 *src, u32 len, RtcpPacket *rec)
{
    Reader r(src, len);
    if (!BeginFeedback(r, rec)) {
        return 0;
    }
    const u32 length = rec->common.length;
    const u32 claimed = length > 2 ? (length * 4 - 8) / RTCP_TMMB_ITEM_LEN : 0;
    const u32 n = FbItems(claimed, len, RTCP_TMMB_ITEM_LEN);
    u32 stored = 0;
    for (u32 i = 0; i < n; i++) {
        const u32 ssrc = r.U32();
        const u32 value = r.U32();
        if (ssrc == 0) {
            continue;
        }
        rec->fb.tmmb[stored].ssrc = ssrc;
        rec->fb.tmmb[stored].value = value;
        stored++;
    }
    return stored;
}

u32 RtpHdrReadPli(const u8 *src, u32 len, RtcpPacket *rec)
{
    Reader r(src, len);
    if (!BeginFeedback(r, rec)) {
        return 0;
    }
    return RTCP_PLI_LEN;
}

u32 RtpHdrReadFir(const u8 *src, u32 len, RtcpPacket *rec)
{
    if (rec == nullptr) {
        return 0;
    }
    memset(rec, 0, sizeof(*rec));
    Reader r(src, len);
    ReadFbHead(r, rec);
    rec->fb.fir.ssrc = r.U32();
    rec->fb.fir.seq = r.U8();
    r.Bytes(rec->fb.fir.reserved, sizeof(rec->fb.fir.reserved));
    if (!r.ok) {
        memset(rec, 0, sizeof(*rec));
        return 0;
    }
    return RTCP_FIR_LEN;
}

u32 RtpHdrReadCtlnList(const u8 *src, u32 len, RtcpCtlnItem *item)
{
    if (item == nullptr || src == nullptr || len < RTCP_CTLN_ITEM_LEN) {
        return 0;
    }
    Reader r(src, len);
    item->ssrc = r.U32();
    item->count = r.U8();
    return RTCP_CTLN_ITEM_LEN;
}

u32 RtpHdrReadCtln(const u8 *src, u32 len, RtcpPacket *rec)
{
    if (rec == nullptr) {
        return 0;
    }
    memset(rec, 0, sizeof(*rec));
    Reader r(src, len);
    ReadCommon(r, &rec->common);
    rec->ctln.ssrc = r.U32();
    r.Bytes(rec->ctln.name, sizeof(rec->ctln.name));
    if (!r.ok || rec->common.pt != RTCP_PT_APP || memcmp(rec->ctln.name, kCtlnName, sizeof(kCtlnName)) != 0) {
        memset(rec, 0, sizeof(*rec));
        return 0;
    }
    const u32 length = rec->common.length;
    u32 n = length > 2 ? (length - 2) / 2 : 0;
    const u32 fit = (len - RTCP_CTLN_MIN_LEN) / RTCP_CTLN_ITEM_LEN;
    if (n > fit) {
        n = fit;
    }
    if (n > RTCP_MAX_ITEMS) {
        n = RTCP_MAX_ITEMS;
    }
    for (u32 i = 0; i < n; i++) {
        const u32 off = RTCP_CTLN_MIN_LEN + i * RTCP_CTLN_ITEM_LEN;
        RtpHdrReadCtlnList(src + off, len - off, &rec->ctln.items[i]);
    }
    return n;
}

u32 RtpHdrCheckRtcphdr(const u8 *pkt, u32 remaining, const u8 **out)
{
    if (pkt == nullptr || remaining <= RTCP_HDR_LEN) {
        return 0;
    }
    if ((pkt[0] >> 6) != RTP_VERSION) {
        return 0;
    }
    const u32 count = pkt[0] & 0x1f;
    const u32 size = (static_cast<u32>(NuviLoadBe16(pkt + 2)) + 1) * 4;
    if (size > remaining) {
        return 0;
    }
    if (pkt[1] == RTCP_PT_SR && RTCP_SR_MIN_LEN + RTCP_REPORT_BLOCK_LEN * count > remaining) {
        return 0;
    }
    if (pkt[1] == RTCP_PT_RR && RTCP_RR_MIN_LEN + RTCP_REPORT_BLOCK_LEN * count > remaining) {
        return 0;
    }
    if (out != nullptr) {
        *out = pkt;
    }
    return size;
}

u32 RtpHdrGetExtLen(const u8 *pkt, u32 len)
{
    if (pkt == nullptr || len < RTP_HDR_LEN + RTP_EXT_HEAD_LEN || ((pkt[0] >> 4) & 1) == 0) {
        return 0;
    }
    /* The extension follows the CSRC list. */
    const u32 at = RTP_HDR_LEN + (pkt[0] & 0x0f) * RTP_CSRC_LEN;
    if (len < at + RTP_EXT_HEAD_LEN) {
        return 0;
    }
    const u32 size = static_cast<u32>(NuviLoadBe16(pkt + at + 2)) * 4 + RTP_EXT_HEAD_LEN;
    return size <= len - at ? size : 0;
}

u32 RtpHdrGetPayload(const u8 *pkt, u32 len, u32 *offset, u32 *size)
{
    if (pkt == nullptr || len < RTP_HDR_LEN) {
        return 1;
    }
    u32 head = RTP_HDR_LEN + (pkt[0] & 0x0f) * RTP_CSRC_LEN;
    if (head > len) {
        return 1;
    }
    if ((pkt[0] >> 4) & 1) {
        const u32 ext = RtpHdrGetExtLen(pkt, len);
        if (ext == 0) {
            return 1;
        }
        head += ext;
    }
    u32 payload = len - head;
    if ((pkt[0] >> 5) & 1) {
        /* The count includes itself: 0 or more than the payload is malformed. */
        const u32 pad = pkt[len - 1];
        if (pad == 0 || pad > payload) {
            return 1;
        }
        payload -= pad;
    }
    if (offset != nullptr) {
        *offset = head;
    }
    if (size != nullptr) {
        *size = payload;
    }
    return 0;
}

u32 RtpHdrTmmbBitrate(u32 value)
{
    const u32 exponent = value >> 26;
    const u64 mantissa = (value >> 9) & 0x1ffff;
    const u64 rate = exponent < 32 ? mantissa << exponent : (mantissa != 0 ? ~0ull : 0);
    return rate > 0xffffffffull ? 0xffffffffu : static_cast<u32>(rate);
}

u32 RtpHdrTmmbKbps(u32 value)
{
    const u32 rate = RtpHdrTmmbBitrate(value);
    return (rate % 1024) <= (rate % 1000) ? rate / 1024 : rate / 1000;
}

u32 RtpHdrIsArq(const u8 *pkt, u32 len)
{
    return pkt != nullptr && len > 3 && (pkt[0] == RTP_ARQ_TYPE_PROBE || pkt[0] == RTP_ARQ_TYPE_REQUEST) &&
           memcmp(pkt + 1, kArqName, sizeof(kArqName)) == 0;
}

u32 RtpHdrReadArq(const u8 *src, u32 len, RtpArq *arq)
{
    if (arq == nullptr || len != RTP_ARQ_LEN || !RtpHdrIsArq(src, len)) {
        return 0;
    }
    Reader r(src + kArqPhaseOffset, len - kArqPhaseOffset);
    arq->type = src[0];
    arq->phase = r.U32();
    arq->sendTime = r.U32();
    arq->firstSeq = r.U32();
    arq->lossMask = r.U32();
    return RTP_ARQ_LEN;
}

u32 RtpHdrWriteArq(u8 *dst, u32 cap, const RtpArq *arq)
{
    if (dst == nullptr || arq == nullptr || cap < RTP_ARQ_LEN) {
        return 0;
    }
    memset(dst, 0, RTP_ARQ_LEN);
    dst[0] = arq->type;
    memcpy(dst + 1, kArqName, sizeof(kArqName));
    NuviStoreBe16(dst + kArqLenOffset, RTP_ARQ_LEN);
    if (arq->type == RTP_ARQ_TYPE_PROBE) {
        NuviStoreBe32(dst + kArqPhaseOffset, arq->phase);
        NuviStoreBe32(dst + kArqTimeOffset, arq->sendTime);
    } else {
        NuviStoreBe32(dst + kArqSeqOffset, arq->firstSeq);
        NuviStoreBe32(dst + kArqMaskOffset, arq->lossMask);
    }
    return RTP_ARQ_LEN;
}

u32 RtpHdrIsRedirect(const u8 *pkt, u32 len)
{
    return pkt != nullptr && len >= sizeof(kRedirectName) && memcmp(pkt, kRedirectName, sizeof(kRedirectName)) == 0;
}

u32 RtpHdrReadRedirect(const u8 *src, u32 len, RtpRedirect *rd)
{
    if (rd == nullptr || len < RTP_REDIRECT_LEN || !RtpHdrIsRedirect(src, len)) {
        return 0;
    }
    rd->state = NuviLoadBe16(src + kRedirectStateOffset);
    memcpy(&rd->address, src + 8, sizeof(rd->address));
    memcpy(&rd->port, src + 12, sizeof(rd->port));
    rd->code = NuviLoadBe16(src + 14);
    rd->reserved = NuviLoadBe16(src + kRedirectReservedOffset);
    return RTP_REDIRECT_LEN;
}

u32 RtpHdrWriteMultiplex(u8 *dst, u32 cap, u64 id, u32 l)
{
    if (dst == nullptr || cap < l) {
        return 0;
    }
    switch (l) {
        case 2:
            NuviStoreBe16(dst, static_cast<u16>(id));
            return l;
        case 4:
            NuviStoreBe32(dst, static_cast<u32>(id));
            return l;
        case 5:
            dst[0] = static_cast<u8>(id >> 32);
            NuviStoreBe32(dst + 1, static_cast<u32>(id));
            return l;
        default:
            return 0;
    }
}

u64 RtpHdrReadMultiplex(const u8 *src, u32 len, u32 l)
{
    Reader r(src, len);
    if (l == 2) {
        const u16 v = r.U16();
        return r.ok ? v : 0;
    }
    if (l == 4) {
        const u32 v = r.U32();
        return r.ok ? v : 0;
    }
    return 0;
}

/* ---- writers ---- */

u32 RtpHdrWriteRtphdr(u8 *dst, const RtpHdr *hdr)
{
    if (dst == nullptr || hdr == nullptr) {
        return 0;
    }
    dst[0] = static_cast<u8>((hdr->version << 6) | (hdr->p << 5) | (hdr->x << 4) | hdr->cc);
    dst[1] = static_cast<u8>((hdr->marker << 7) | hdr->pt);
    NuviStoreBe16(dst + 2, hdr->seq);
    NuviStoreBe32(dst + 4, hdr->ts);
    NuviStoreBe32(dst + 8, hdr->ssrc);
    return RTP_HDR_LEN;
}

u32 RtpHdrWriteSrcList(u8 *dst, u32 cap, const RtpReportBlock *src, u32 n)
{
    if (dst == nullptr || src == nullptr || cap < RTCP_REPORT_BLOCK_LEN) {
        return 0;
    }
    u32 i = 0;
    while (i < n && cap - i * RTCP_REPORT_BLOCK_LEN >= RTCP_REPORT_BLOCK_LEN) {
        WriteBlock(dst + i * RTCP_REPORT_BLOCK_LEN, &src[i]);
        i++;
    }
    return i * RTCP_REPORT_BLOCK_LEN;
}

u32 RtpHdrWriteRtcpSR(u8 *dst, u32 cap, u32 n, const RtcpPacket *sr)
{
    if (dst == nullptr || sr == nullptr || cap < RTCP_SR_MIN_LEN) {
        return 0;
    }
    const RtcpSR *s = &sr->sr;
    NuviStoreBe32(dst + 4, s->ssrc);
    NuviStoreBe32(dst + 8, s->ntpSec);
    NuviStoreBe32(dst + 12, s->ntpFrac);
    NuviStoreBe32(dst + 16, s->rtpTs);
    NuviStoreBe32(dst + 20, s->pktCount);
    NuviStoreBe32(dst + 24, s->octetCount);
    const u32 blocks = WriteBlocks(dst + RTCP_SR_MIN_LEN, cap - RTCP_SR_MIN_LEN, s->blocks, n);
    const u32 bytes = RTCP_SR_MIN_LEN + blocks * RTCP_REPORT_BLOCK_LEN;
    WriteCommon(dst, blocks, RTCP_PT_SR, bytes);
    return bytes;
}

u32 RtpHdrWriteRtcpRR(u8 *dst, u32 cap, u32 n, const RtcpPacket *rr)
{
    if (dst == nullptr || rr == nullptr || cap < RTCP_RR_MIN_LEN) {
        return 0;
    }
    NuviStoreBe32(dst + 4, rr->rr.ssrc);
    const u32 blocks = WriteBlocks(dst + RTCP_RR_MIN_LEN, cap - RTCP_RR_MIN_LEN, rr->rr.blocks, n);
    const u32 bytes = RTCP_RR_MIN_LEN + blocks * RTCP_REPORT_BLOCK_LEN;
    WriteCommon(dst, blocks, RTCP_PT_RR, bytes);
    return bytes;
}

u32 RtpHdrWriteRtcpNack(u8 *dst, u32 cap, const RtcpPacket *fb, u32 n)
{
    if (dst == nullptr || fb == nullptr || cap < RTCP_NACK_MIN_LEN) {
        return 0;
    }
    if (n > RTCP_MAX_ITEMS) {
        n = RTCP_MAX_ITEMS;  // the record holds no more
    }
    NuviStoreBe32(dst + 4, fb->fb.senderSsrc);
    NuviStoreBe32(dst + 8, fb->fb.mediaSsrc);
    u32 bytes = RTCP_NACK_MIN_LEN;
    for (u32 i = 0; i < n && cap - bytes >= RTCP_NACK_ITEM_LEN; i++) {
        NuviStoreBe16(dst + bytes, fb->fb.nack[i].pid);
        NuviStoreBe16(dst + bytes + 2, fb->fb.nack[i].blp);
        bytes += RTCP_NACK_ITEM_LEN;
    }
    WriteCommon(dst, RTCP_FMT_NACK, RTCP_PT_RTPFB, bytes);
    return bytes;
}

u32 RtpHdrWriteRtcpTmmb(u8 *dst, u32 cap, const RtcpPacket *fb, u32 fmt)
{
    if (dst == nullptr || fb == nullptr || cap < RTCP_TMMB_MIN_LEN ||
        (fmt != RTCP_FMT_TMMBR && fmt != RTCP_FMT_TMMBN)) {
        return 0;
    }
    NuviStoreBe32(dst + 4, fb->fb.senderSsrc);
    NuviStoreBe32(dst + 8, fb->fb.mediaSsrc);
    u32 items = 0;
    for (u32 i = 0; i < RTCP_MAX_ITEMS; i++) {
        if (fb->fb.tmmb[i].ssrc == 0) {
            continue;
        }
        u8 *at = dst + RTCP_FB_HDR_LEN + items * RTCP_TMMB_ITEM_LEN;
        NuviStoreBe32(at, fb->fb.tmmb[i].ssrc);
        NuviStoreBe32(at + 4, fb->fb.tmmb[i].value);
        items++;
    }
    const u32 bytes = RTCP_FB_HDR_LEN + items * RTCP_TMMB_ITEM_LEN;
    WriteCommon(dst, fmt, RTCP_PT_RTPFB, bytes);
    return bytes;
}

u32 RtpHdrWriteRtcpPli(u8 *dst, u32 cap, const RtcpPacket *fb)
{
    if (dst == nullptr || fb == nullptr || cap < RTCP_PLI_LEN) {
        return 0;
    }
    NuviStoreBe32(dst + 4, fb->fb.senderSsrc);
    NuviStoreBe32(dst + 8, fb->fb.mediaSsrc);
    WriteCommon(dst, RTCP_FMT_PLI, RTCP_PT_PSFB, RTCP_PLI_LEN);
    return RTCP_PLI_LEN;
}

u32 RtpHdrWriteRtcpFir(u8 *dst, u32 cap, const RtcpPacket *fir)
{
    if (dst == nullptr || fir == nullptr || cap < RTCP_FIR_LEN) {
        return 0;
    }
    NuviStoreBe32(dst + 4, fir->fb.senderSsrc);
    NuviStoreBe32(dst + 8, fir->fb.mediaSsrc);
    NuviStoreBe32(dst + 12, fir->fb.fir.ssrc);
    dst[16] = fir->fb.fir.seq;
    memcpy(dst + 17, fir->fb.fir.reserved, sizeof(fir->fb.fir.reserved));
    WriteCommon(dst, RTCP_FMT_FIR, RTCP_PT_PSFB, RTCP_FIR_LEN);
    return RTCP_FIR_LEN;
}

u32 RtpHdrWriteRtcpContinueLossNumList(u8 *dst, u32 cap, const RtcpCtlnItem *items, u32 n)
{
    if (dst == nullptr || items == nullptr || cap < RTCP_CTLN_ITEM_LEN) {
        return 0;
    }
    if (n > RTCP_MAX_ITEMS) {
        n = RTCP_MAX_ITEMS;
    }
    u32 bytes = 0;
    for (u32 i = 0; i < n && cap - bytes >= RTCP_CTLN_ITEM_LEN; i++) {
        NuviStoreBe32(dst + bytes, items[i].ssrc);
        dst[bytes + 4] = items[i].count;
        memset(dst + bytes + 5, 0, 3);
        bytes += RTCP_CTLN_ITEM_LEN;
    }
    return bytes;
}

u32 RtpHdrWriteRtcpContinueLossNum(u8 *dst, u32 cap, u32 n, const RtcpPacket *ctln)
{
    if (dst == nullptr || ctln == nullptr || cap < RTCP_CTLN_MIN_LEN) {
        return 0;
    }
    NuviStoreBe32(dst + 4, ctln->ctln.ssrc);
    memcpy(dst + 8, kCtlnName, sizeof(kCtlnName));
    const u32 bytes = RTCP_CTLN_MIN_LEN + RtpHdrWriteRtcpContinueLossNumList(
                                              dst + RTCP_CTLN_MIN_LEN, cap - RTCP_CTLN_MIN_LEN, ctln->ctln.items, n);
    WriteCommon(dst, 0, RTCP_PT_APP, bytes);
    return bytes;
}

u32 RtpHdrWriteRedirect(u8 *dst, u32 cap, u32 address, u16 port, u16 code, u16 state, u8 reserved)
{
    if (dst == nullptr || cap < RTP_REDIRECT_LEN) {
        return 0;
    }
    memset(dst, 0, RTP_REDIRECT_LEN);
    memcpy(dst, kRedirectName, sizeof(kRedirectName));
    NuviStoreBe16(dst + 4, RTP_REDIRECT_LEN);
    NuviStoreBe16(dst + kRedirectStateOffset, state);
    memcpy(dst + 8, &address, sizeof(address));
    memcpy(dst + 12, &port, sizeof(port));
    NuviStoreBe16(dst + 14, code);
    NuviStoreBe16(dst + kRedirectReservedOffset, reserved);
    return RTP_REDIRECT_LEN;
}
