/*
 * h263_pack: the RFC 2190 packer. Packets end at GOB or macroblock ends; a
 * boundary inside a byte puts that byte at the end of one packet (EBIT) and
 * again at the start of the next (SBIT).
 */
#include "h263_pack.h"

#include <cstring>
#include <new>

#include "h263_processor.h"
#include "jvqv_stmproc_internal.h"

// Cuts one coded H.263 picture into RFC 2190 packets and hands each one to the caller's callback
// in stream order. The picture is first scanned for GOBs, and this global then picks the strategy:
// 1 merges only the leading GOBs into one packet, while other values merge GOBs wherever they fit
// the limit. GOBs not merged are walked by the stream processor and split at macroblock ends,
// under the longer mode B header. The handle carries the last byte sent and its unused bit count
// from packet to packet, so packets must be built strictly in order.
u32 g_JvqvStmH263TermType = 0;

// Between packets, ucEbit and ucCarryByte describe the packet just sent; the carried byte has
// meaning only while ucEbit is not 0. The handle owns h263processor, whereas pSendCtx is merely
// passed on to the callback.
struct H263PackHandle {
    u32 udwChnNo;
    u16 usMaxPayloadLen;
    void *pSendCtx;
    H263PackSendFn pfnSendPacket;
    H263StreamProcessor *h263processor;
    u8 ucCarryByte;
    u8 ucEbit;
    u8 ucPktMark;
    // One buffer serves every packet, so the bytes given to the callback hold only until the next
    // packet is built.
    u8 aucPkt[H263_PACK_BUF_LEN];
};

namespace {

constexpr u32 kFail = 0xFFFFFFFFu;

// Turns the previous packet's EBIT into the next one's SBIT: 3 unused bits mean that 5 were used,
// so the next packet skips 5. The outer modulo maps 0 to 0.
u32 Sbit(const H263PackHandle *h)
{
    return (8u - h->ucEbit) % 8u;
}

u8 Iusa(const H263StreamProcessor *w)
{
    return static_cast<u8>(w->m_ptypeFlags & 0x0Fu);
}

void ModeA(u8 *hdr, const H263StreamProcessor *w)
{
    hdr[0] = 0;
    // Format 2 with flags 8 gives 0x40 | 0x10 = 0x50. Byte 0 stays 0 here because SBIT and EBIT
    // are ORed in when the packet is sent.
    hdr[1] = static_cast<u8>(w->h263PTypeFmt << 5 | Iusa(w) << 1);
    hdr[2] = 0;
    hdr[3] = 0;
}

void ModeB(u8 *hdr, const H263StreamProcessor *w, u32 quant, u32 gobn, u32 mba, i8 hmv, i8 vmv)
{
    // Seven bits keep the two's complement sign: -1 becomes 0x7F, which leaves 0xF in hdr[4] and 7
    // in the top bits of hdr[5]. The header's second vector pair stays 0.
    const u32 h = static_cast<u32>(hmv) & 0x7Fu, v = static_cast<u32>(vmv) & 0x7Fu;
    hdr[0] = 0x80;
    hdr[1] = static_cast<u8>(w->h263PTypeFmt << 5 | (quant & 31u));
    // The macroblock address has nine bits over two bytes: 70 puts 1 at the bottom of hdr[2] and 6
    // << 2 = 0x18 in hdr[3].
    hdr[2] = static_cast<u8>((gobn & 31u) << 3 | ((mba >> 6) & 7u));
    hdr[3] = static_cast<u8>((mba & 0x3Fu) << 2);
    hdr[4] = static_cast<u8>(Iusa(w) << 4 | h >> 3);
    hdr[5] = static_cast<u8>((h & 7u) << 5 | v >> 2);
    hdr[6] = static_cast<u8>((v & 3u) << 6);
    hdr[7] = 0;
}

}  // namespace

extern "C" {

// The callback's result is dropped, so an error returned further up comes from the packing itself.
u32 h263PackSendNalu(H263PackHandle *h, u8 *packet, i32 length)
{
    (void)h->pfnSendPacket(h->pSendCtx, packet, length, h->ucPktMark);
    return 0;
}

/* One packet: the header already at the start of the packet buffer, ebit of this packet in ucEbit. */
u32 h263PackSendPacket(H263PackHandle *h, u32 sbit, u8 *packet, const u8 *data, u32 hdrLen, u32 dataLen)
{
    // The shared byte was already counted as consumed by the previous packet, so data starts after
    // it and the carried copy adds one byte. The sum is checked before anything is copied.
    const u32 total = hdrLen + (sbit != 0 ? 1u : 0u) + dataLen;
    if (total > H263_PACK_MAX_PKT || dataLen == 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "memcpy_sp failed.");
        return kFail;
    }
    u32 at = hdrLen;
    if (sbit != 0) {
        // SBIT sits above EBIT in the low six bits: SBIT 5 and EBIT 2 together add 0x2A to the
        // mode's first byte.
        packet[0] = static_cast<u8>(packet[0] | sbit << 3);
        packet[at++] = h->ucCarryByte;
    }
    std::memcpy(packet + at, data, dataLen);
    if (h->ucEbit != 0) {
        packet[0] = static_cast<u8>(packet[0] | h->ucEbit);
        h->ucCarryByte = packet[total - 1];
    }
    return h263PackSendNalu(h, packet, static_cast<i32>(total));
}

/* A mode A packet of len bytes from data, with this packet's ebit and marker. */
static u32 SendModeA(H263PackHandle *h, const u8 *data, u32 len, u32 ebit, u8 mark)
{
    // Must be read before ucEbit is overwritten below, as it still holds the previous packet's
    // value.
    const u32 sbit = Sbit(h);
    ModeA(h->aucPkt, h->h263processor);
    h->ucEbit = static_cast<u8>(ebit);
    h->ucPktMark = mark;
    return h263PackSendPacket(h, sbit, h->aucPkt, data, H263_MODE_A_LEN, len);
}

// Takes as many whole macroblocks as fit, moving *m past them. With limit 1000 and sent 0, an end
// at bit 7990 gives 998 full bytes plus a partial one, so *pktLen is 999 and *rest 6; an end at
// bit 8005 is then refused. Returns 1 when not even one macroblock fits.
u32 h263DivideByMb(u32 gobLen, u32 limit, u32 *m, u32 count, const u32 *ends, u32 sent, u32 *pktLen, u32 *rest)
{
    (void)gobLen;
    bool took = false;
    // The comparison is strict because a partial last byte adds one. Macroblocks ending within the
    // same byte share the quotient and are taken together, so the next end never lies behind the
    // bytes sent.
    while (*m < count && ends[*m] / 8u - sent < limit) {
        *pktLen = ends[*m] / 8u - sent + (ends[*m] % 8u != 0 ? 1u : 0u);
        *rest = ends[*m] % 8u;
        ++*m;
        took = true;
    }
    return took ? 0u : 1u;
}

// Sends GOB g as mode B packets. The end positions are bits counted from gob, which points past
// any byte shared with the previous packet, and they must already have been filled in by CheckMB.
u32 h263PackSendMBs(H263PackHandle *h, u8 *out, const u8 *gob, u8 g, u32 first, u32 bufSize)
{
    (void)bufSize;
    const H263StreamProcessor *w = h->h263processor;
    const u32 count = w->GetCountOfMBsArr()[g];
    if (count == 0) {
        return 0;
    }
    const u32 *ends = w->m_mbEndArr + first;
    const u32 lastEnd = ends[count - 1];
    const u32 gobLen = (lastEnd + 7u) / 8u;
    if (lastEnd < 8 && lastEnd % 8u == 0) {
        return 0;
    }
    const bool lastGob = g + 1u == w->m_countOfGobs;
    const u32 limit = h->usMaxPayloadLen;
    u32 m = 0, sent = 0;
    while (sent < gobLen) {
        // A packet that opens a later GOB still contains that GOB's header with its quantizer, so
        // the field is 0; packets further into the GOB need the value repeated.
        const u32 quant = g == 0 ? w->m_pquant : (m == 0 ? 0u : w->GetGobQuantArr()[g]);
        ModeB(out, w, quant, g, m, w->m_mbHmvArr[first + m], w->m_mbVmvArr[first + m]);
        const u32 sbit = Sbit(h);
        // The GOB's final packet leaves through here: whenever the last macroblock would fit, the
        // remaining bytes are within the limit too. Only the picture's last GOB sets the marker
        // and ends on a whole byte.
        if (gobLen - sent <= limit) {
            h->ucEbit = static_cast<u8>(lastGob ? 0u : (8u - lastEnd % 8u) % 8u);
            h->ucPktMark = lastGob ? 1 : 0;
            return h263PackSendPacket(h, sbit, out, gob + sent, H263_MODE_B_LEN, gobLen - sent);
        }
        u32 pkt = 0, rest = 0;
        if (h263DivideByMb(gobLen, limit, &m, count, ends, sent, &pkt, &rest) != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "Error.");
            return kFail;
        }
        h->ucEbit = static_cast<u8>((8u - rest) % 8u);
        h->ucPktMark = 0;
        if (h263PackSendPacket(h, sbit, out, gob + sent, H263_MODE_B_LEN, pkt) != 0) {
            return kFail;
        }
        sent += pkt;
    }
    return 0;
}

/* Walks GOB g and sends it by macroblocks; its byte length in *len. */
static u32 SendGobByMbs(H263PackHandle *h, const u8 *data, u32 length, u8 g, u32 consumed, u32 *len)
{
    H263StreamProcessor *w = h->h263processor;
    // The whole picture goes in, since the walker finds the GOB by its own offsets. This has to
    // succeed before offsets or counts are read, because a failed walk clears them.
    if (w->CheckMB(data, length, g) != 0) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "%s is Invalid!", "ret");
        return kFail;
    }
    const i32 offset = w->GetMbOffset(g);
    if (offset < 0) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "%s is Invalid!", "offset");
        return kFail;
    }
    if (h263PackSendMBs(h, h->aucPkt, data + consumed, g, static_cast<u32>(offset), H263_PACK_MAX_PKT) != 0) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "%s is Invalid![0x%x][0x%x]", "ret", g, consumed);
        return kFail;
    }
    const u32 count = w->GetCountOfMBsArr()[g];
    *len = count == 0 ? 0u : (w->m_mbEndArr[offset + count - 1] + 7u) / 8u;
    return 0;
}

/* The picture walked: 0, or kFail with the reason traced. */
static u32 Prepare(H263PackHandle *h, const u8 *data, i32 length)
{
    if (h->h263processor == nullptr) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "%s is NULL!", "h263processor");
        JVQV_LOG(JVQV_LOG_ERROR, "%s is NULL!", "h263processor");
        return kFail;
    }
    // Keeps the previous picture's last bits from leaking into this one: the first packet gets
    // SBIT 0 and no carried byte.
    h->ucEbit = 0;
    h->h263processor->ClearParams();
    if (length <= 0 || h->h263processor->CheckEncInfo(data, static_cast<u32>(length)) != 0) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "%s is Invalid!", "ret");
        return kFail;
    }
    return 0;
}

u32 h263PackRunDefault(H263PackHandle *h, const u8 *data, i32 length)
{
    if (length <= 0) {
        return 0;
    }
    if (Prepare(h, data, length) != 0) {
        return kFail;
    }
    const H263StreamProcessor *w = h->h263processor;
    const u32 *off = w->GetGobbufferArr();
    const u8 *startBit = w->GetGobBufStartBitArr();
    const u32 limit = h->usMaxPayloadLen, count = w->m_countOfGobs, total = static_cast<u32>(length);
    u32 rest = total, used = 0, g = 0;
    for (;;) {
        // The limit counts bytes taken from the picture; the header and a carried byte come on
        // top.
        if (rest <= limit) {
            return SendModeA(h, data + used, rest, 0, 1) != 0 ? kFail : 0u;
        }
        if (g >= count) {
            JVQV_TRACE(JVQV_TRACE_ERROR, "%s is Invalid!", "ret");
            return kFail;
        }
        const u32 first = g;
        // off[count] holds the picture length, so g + 1 is valid for the last GOB as well.
        while (g < count && off[g + 1] - used < limit) {
            ++g;
        }
        if (g > first) {
            const u32 k = startBit[g];
            // If GOB g starts at bit 3 of its byte, that byte is included here with EBIT 5, and
            // the next packet repeats it with SBIT 3. The marker is 0 because data remains: had g
            // reached count, rest would have been within the limit.
            const u32 len = off[g] - used + (k != 0 ? 1u : 0u);
            if (SendModeA(h, data + used, len, k != 0 ? 8u - k : 0u, 0) != 0) {
                JVQV_TRACE(JVQV_TRACE_ERROR, "%s is Invalid![0x%x][0x%x]", "ret", g, used);
                return kFail;
            }
            rest -= len;
            used += len;
            continue;
        }
        u32 len = 0;
        if (SendGobByMbs(h, data, total, static_cast<u8>(g), used, &len) != 0) {
            return kFail;
        }
        rest = len >= rest ? 0u : rest - len;
        used += len;
        ++g;
        if (rest < 1) {
            return 0;
        }
    }
}

// Fits only the first packet of a picture, because the offsets are compared from the picture's
// start. On return *g is the first GOB not yet sent; *used is left alone if none was.
u32 h263PackModeA(H263PackHandle *h, const u8 *data, u32 *g, u32 *used)
{
    const H263StreamProcessor *w = h->h263processor;
    const u32 *off = w->GetGobbufferArr();
    while (*g < w->m_countOfGobs && off[*g + 1] < h->usMaxPayloadLen) {
        ++*g;
    }
    if (*g == 0) {
        return 0;  // GOB 0 alone is too large: it goes by macroblocks like the others
    }
    const u32 k = w->GetGobBufStartBitArr()[*g];
    const u32 len = off[*g] + (k != 0 ? 1u : 0u);
    if (SendModeA(h, data, len, k != 0 ? 8u - k : 0u, 0) != 0) {
        return kFail;
    }
    *used = len;
    return 0;
}

u32 h263PackRunWithCisco(H263PackHandle *h, const u8 *data, i32 length)
{
    if (length < 1) {
        return 0;
    }
    if (Prepare(h, data, length) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "CheckEncInfo failed.");
        return kFail;
    }
    const u32 total = static_cast<u32>(length), limit = h->usMaxPayloadLen;
    if (total <= limit) {
        return SendModeA(h, data, total, 0, 1) != 0 ? kFail : 0u;
    }
    u32 g = 0, used = 0;
    if (h263PackModeA(h, data, &g, &used) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "h263PackModeA failed. gobCnt:%d", g);
        return kFail;
    }
    u32 rest = total - used;
    // After the leading packet, each GOB is split by macroblocks even if it is small, until the
    // remainder fits one mode A packet.
    while (rest >= 1) {
        if (rest <= limit) {
            if (SendModeA(h, data + used, rest, 0, 1) != 0) {
                JVQV_TRACE(JVQV_TRACE_ERROR, "%s is Invalid![0x%x][0x%x]", "ret", g, used);
                return kFail;
            }
            return 0;
        }
        if (g >= h->h263processor->m_countOfGobs) {
            return kFail;
        }
        u32 len = 0;
        if (SendGobByMbs(h, data, total, static_cast<u8>(g), used, &len) != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "SendH263MBs failed.");
            return kFail;
        }
        rest = len >= rest ? 0u : rest - len;
        used += len;
        ++g;
    }
    return 0;
}

u32 h263PackRun(H263PackHandle *h, const u8 *data, i32 length)
{
    return g_JvqvStmH263TermType == 1 ? h263PackRunWithCisco(h, data, length) : h263PackRunDefault(h, data, length);
}

H263PackHandle *H263PACK_Create(const H263PackConfig *config)
{
    if (config == nullptr || config->pfnSendPacket == nullptr) {
        return nullptr;
    }
    // The parentheses zero the whole handle, including the bit state.
    auto *h = new (std::nothrow) H263PackHandle();
    if (h == nullptr) {
        return nullptr;
    }
    h->udwChnNo = config->udwChnNo;
    // The clamp comes before the narrowing; otherwise 65537 would become 1.
    h->usMaxPayloadLen = static_cast<u16>(config->udwMaxPayloadLen > H263_PACK_MAX_PAYLOAD
                                              ? H263_PACK_MAX_PAYLOAD
                                              : config->udwMaxPayloadLen);
    h->pSendCtx = config->pSendCtx;
    h->pfnSendPacket = config->pfnSendPacket;
    h->h263processor = new (std::nothrow) H263StreamProcessor();
    if (h->h263processor == nullptr || h->h263processor->InitH263Params() != 0) {
        delete h->h263processor;
        delete h;
        return nullptr;
    }
    return h;
}

void H263PACK_Delete(H263PackHandle *handle)
{
    if (handle == nullptr) {
        return;
    }
    // Has to precede the memset, which wipes the pointer.
    delete handle->h263processor;
    std::memset(static_cast<void *>(handle), 0, sizeof(*handle));
    delete handle;
}

// A null handle gives 0, the same as success.
u32 H263PACK_Pack(H263PackHandle *handle, const u8 *picture, i32 length)
{
    return handle == nullptr ? 0u : h263PackRun(handle, picture, length);
}

}  // extern "C"
