/*
 * The forwarding path between sites: the packets a source switch channel
 * releases (its restore decoder, its H.263+/H.263 conversion, or the entry
 * without FEC) go to every remote channel bound to it. A destination newly
 * bound waits for an I-frame packet (at most 200 packets of the source); a
 * FEC source's packets go through the send decoder of a destination that
 * cannot take FEC; the last step copies the packet into a buffer of the
 * destination's shared queue, appends it to the destination's pending list
 * and writes the list out as SwhvProcSendOnePacket writes one packet.
 *
 * The path runs on the thread that drives the decoder or conversion that
 * produced the packet (the switch task); channel records are not locked.
 * Lock order: a pending list's semaphore (m_SwhSendPakgSemID) before the
 * stream's queue record lock of swhv_shareq.cpp.
 */
#include <utility>

#include "swhv_internal.h"

namespace {

constexpr const char *kSource = "swhv_secprocess.cpp";
// The low 16 bits of a decoder's channel id carry the channel number.
constexpr u32 kChanIdMask = 0xFFFF;
constexpr u32 kRtpFixedLen = 12;
// A longer packet is never taken for an I-frame, so a destination still waiting for one does not
// get it.
constexpr u32 kIFrameMaxLen = 2048;
constexpr u32 kReportEvery = 100000;
constexpr const char *kListSem = "swhvBufferInfo->pstSemMutex";

/* Video protocols of the channel attributes. */
constexpr u32 kPtAny = 0;
constexpr u32 kPtH263 = 1;
constexpr u32 kPtH264 = 2;
constexpr u32 kPtH265 = 3;

/* NAL unit types the I-frame tests look for. */
constexpr u32 kH264Sps = 7;
constexpr u32 kH264StapA = 24;
constexpr u32 kH264FuA = 28;
constexpr u32 kH264Pacsi = 30;
constexpr u32 kH265Vps = 32;
constexpr u32 kH265Aggregation = 48;

/* The EC decoder's interface errors: it did not keep the buffer. */
constexpr u32 kDecIfErrFirst = 0x82000000u;
// The range is inclusive at both ends. Any other result, failure or not, means that the decoder
// has the buffer.
constexpr u32 kDecIfErrLast = 0x8200000Fu;

/* Steps of g_ulSwhvtest. */
enum : u32 {
    // These values index g_ulSwhvtest directly, and the SWHV_CNT_ constants used below index the
    // same array. A new step needs a number that neither set uses.
    kCntIFrameH263Plus = 99,
    kCntStapAWalked = 165,
    kCntToRtp = 166,
    kCntListFound = 167,
    kCntHandleFound = 168,
    kCntBufWithData = 169,
    kCntCopied = 170,
    kCntAppended = 171,
    kCntSendOne = 172,
    kCntDstFound = 173,
    kCntFecToPlain = 174,
    kCntH263Direct = 175,
    kCntThroughDec = 176,
    kCntFecCopied = 177,
    kCntDirect = 178,
    kCntDirectDone = 179,
    kCntRmSite = 180,
    kCntRmValid = 181,
    kCntRmSrc = 182,
    kCntRmLookedUp = 183,
    kCntRmBound = 184,
    kCntRmPassed = 185,
    kCntRmGate = 186,
    kCntRmSent = 188,
    kCntSecrCall = 189,
    kCntSecrValid = 190,
    kCntSecrSrc = 191,
    kCntSecrForward = 192,
    kCntSecrForwarded = 193,
    kCntSecrDone = 194,
    kCntFuANoSps = 200,
    kCntPacsiNoIdr = 201,
    kCntOtherNal = 202,
    kCntH265NoVps = 203,
    kCntSeqGap = 207,
    kCntNoQueueBuf = 208,
    kCntNoData = 209,
    kCntTooLong = 210,
    kCntSvc = 212,
    kCntAppendStart = 213,
    kCntNoDecoder = 214,
    kCntNoFecBuf = 215,
    kCntDecRefused = 217,
    kCntRmMissing = 218,
    kCntRmSkipped = 219,
};

/* The path runs on one thread: its step counters have one writer, so a
 * plain (unlocked) add of atomic loads and stores does. */
void CountN(u32 index, u32 n)
{
    __atomic_store_n(&g_ulSwhvtest[index], __atomic_load_n(&g_ulSwhvtest[index], __ATOMIC_RELAXED) + n,
                     __ATOMIC_RELAXED);
}
void Count(u32 index) { CountN(index, 1); }

// True for 1, 100001, 200001 and so on, so a lasting failure is logged at its first occurrence and
// then rarely. For 0 the subtraction wraps to 4294967295, whose remainder is 67295, so the result
// is false.
bool ReportNow(u32 n) { return (n - 1) % kReportEvery == 0; }

/* A failure that goes to the engine log, the video trace and the debug ring. */
#define FWD_REPORT(...)                                              \
    do {                                                             \
        SWHV_FILE_LOG(kSource, JVQV_LOG_ERROR, __VA_ARGS__);         \
        SWHV_ERR_TRACE(__VA_ARGS__);                                 \
        SWHV_DEBUG_LOG("ERROR: " __VA_ARGS__);                       \
    } while (0)
// The first argument must be a string literal, because the prefix is joined to it at compile time.
// The arguments appear three times in the expansion, so they must have no side effects such as an
// increment. FWD_REPORT has the same two rules.
#define FWD_REPORT_INFO(...)                                         \
    do {                                                             \
        SWHV_FILE_LOG(kSource, JVQV_LOG_INFO, __VA_ARGS__);          \
        SWHV_INFO_TRACE(__VA_ARGS__);                                \
        SWHV_DEBUG_LOG("INFO: " __VA_ARGS__);                        \
    } while (0)

SWHV_CHAN_INFO_S *Chan(u32 chan) { return chan < SWHV_CHAN_NUM ? SWHV_GetSwhvChanInfoByChanNo(chan) : nullptr; }

u32 ReadBe16(const u8 *p) { return (static_cast<u32>(p[0]) << 8) | p[1]; }

/* The source side the packets are taken from: the send attributes of a
 * local channel sending (or of an adapter's channel), else the receive ones. */
bool FromSendSide(const SWHV_CHAN_INFO_S &src)
{
    // A udwAdaptNO other than 0 selects the send side whatever the other two fields hold.
    return (src.ucIsLocOrRem == 0 && src.udwSndChanStatus == 1) || src.udwAdaptNO != 0;
}

/* Writes the list out in order; what the queue refuses stays, first in
 * front, for the next attempt. Runs with the list's semaphore held. */
void DrainPending(SWHV_BUFFER_INFO_S &list, SWHV_CHAN_INFO_S &d)
{
    u32 sent = 0;
    // Stops at the first refusal instead of trying later entries, since skipping one would put
    // packets out of order. A buffer that was written belongs to the queue and must leave the
    // list, or it would be written twice.
    while (sent < list.udwPendCnt) {
        QueueBuffer *b = static_cast<QueueBuffer *>(list.apstPendBuf[sent]);
        if (SwhvWriteOneQueueBuff(d.stmNO, b) != 0) {
            ++d.stCnt.SndToRtpFullBufFail;
            break;
        }
        ++d.stCnt.SndToRtpFullBufOk;
        ++sent;
    }
    if (sent == 0) {
        return;
    }
    // With 5 pending and the third refused, sent is 2 and left is 3: entries 2 to 4 move to 0 to
    // 2, and slots 3 and 4 are cleared. The ranges can overlap, hence memmove.
    const u32 left = list.udwPendCnt - sent;
    std::memmove(list.apstPendBuf, list.apstPendBuf + sent, left * sizeof(list.apstPendBuf[0]));
    std::memset(list.apstPendBuf + left, 0, sent * sizeof(list.apstPendBuf[0]));
    list.udwPendCnt = left;
}

/* The common tail of the source-side entries. */
u32 ForwardFromSource(u32 chan, u8 *rtp, i32 length, u32 flag, bool counted)
{
    SWHV_CHAN_INFO_S *src = Chan(chan);
    if (src == nullptr) {
        SWHV_ERR_TRACE("pstSrcSwhvChan[%d] is NULL.", static_cast<int>(chan));
        return SWHV_ERR;
    }
    if (counted) {
        Count(kCntSecrSrc);
    }
    const bool send = FromSendSide(*src);
    const SWHV_VIDEO_ATTRIB_S &side = send ? src->stSendAttrib : src->stRecvAttrib;
    u32 variant = SWHV_H263_VARIANT_NONE;
    // The packet goes to the conversion and is still forwarded below in its own form. variant then
    // lets SWHV_IsH263vsH263Plus pass over destinations that use the other form. Without a
    // conversion it stays SWHV_H263_VARIANT_NONE and no destination is passed over on that ground.
    if (side.udwVidPT == kPtH263 && src->udwStmType != 0) {
        if (SWHV_SendFullRTPBufToH263PlusVsH263(chan, rtp, length) != SWHV_OK) {
            SWHV_ERR_TRACE(send ? "SWHV_SendRTPPacketToRMSite SWHV_SendToH263PlusVsH263Proc err."
                                : " SWHV_SendToH263PlusVsH263Proc err.");
        }
        variant = side.udwH263PlusMode;
    }
    if (counted) {
        Count(kCntSecrForward);
    }
    if (SWHV_SendRTPPacketToRMSite(chan, rtp, length, flag, variant) != SWHV_OK) {
        SWHV_ERR_TRACE("Send packet fail.");
    }
    if (counted) {
        Count(kCntSecrForwarded);
    }
    // The buffer is given back last, because the destinations copy from it during the forwarding
    // above. This also happens when the conversion or the forwarding failed, so those failures are
    // only traced.
    int n = length;
    if (SWHV_ReturnEmptyBufForSECR(chan, rtp, &n) != SWHV_OK) {
        SWHV_ERR_TRACE("Return buf fail.");
    }
    return SWHV_OK;
}

// A length of 0 passes; only a null pointer or a negative length is refused.
bool ValidPacket(const u8 *rtp, i32 length)
{
    if (rtp == nullptr) {
        SWHV_ERR_TRACE("pRtpData is NULL!");
        return false;
    }
    if (length < 0) {
        SWHV_ERR_TRACE("sdwLength < 0!");
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

// Takes over a packet buffer from the decoder and forwards it for the channel in the low 16 bits
// of chanId. SWHV_OK means that the source channel was found, not that any destination got the
// packet.
u32 SWHV_SendFullRtpBuf4SECR(u32 chanId, u8 *rtp, i32 length, u32 flag)
{
    Count(kCntSecrCall);
    if (!ValidPacket(rtp, length)) {
        return SWHV_ERR;
    }
    Count(kCntSecrValid);
    const u32 chan = chanId & kChanIdMask;
    if (Chan(chan) == nullptr) {
        SWHV_ERR_TRACE("pstSrcSwhvChan[%d] is NULL.", static_cast<int>(chan));
        /* The decoder handed the buffer over: it goes back to the FEC pool. */
        int n = length;
        if (SWHV_ReturnEmptyBufForSECR(chan, rtp, &n) != SWHV_OK) {
            SWHV_ERR_TRACE("Return buf fail.");
        }
        return SWHV_ERR;
    }
    const u32 r = ForwardFromSource(chan, rtp, length, flag, true);
    Count(kCntSecrDone);
    return r;
}

// Shares ForwardFromSource with the decoder's entry, including the return of the buffer at its
// end. Here the channel number is used without a mask, and the kCntSecr steps are not counted.
u32 SWHV_SendFullRtpBufNoSECCap(u32 chanNo, u8 *rtp, i32 length, u32 flag)
{
    if (!ValidPacket(rtp, length)) {
        return SWHV_ERR;
    }
    return ForwardFromSource(chanNo, rtp, length, flag, false);
}

u32 SWHV_SendRTPPacketToRMSite(u32 srcChanNo, u8 *rtp, i32 length, u32 flag, u32 h263Variant)
{
    (void)flag;
    Count(kCntRmSite);
    if (rtp == nullptr) {
        SWHV_ERR_TRACE("RtpData is NULL!");
        return SWHV_ERR;
    }
    if (length < 0) {
        SWHV_ERR_TRACE("sdwLength is less than 0!");
        return SWHV_ERR;
    }
    Count(kCntRmValid);
    SWHV_CHAN_INFO_S *src = Chan(srcChanNo);
    if (src == nullptr) {
        return SWHV_ERR;
    }
    Count(kCntRmSrc);
    /* The per-destination steps are summed here and counted once per packet. */
    u32 missing = 0, bound = 0, skipped = 0, passed = 0, gated = 0, sent = 0;
    /* The channel records are one table: looked up once, walked here. */
    SWHV_CHAN_INFO_S *table = SWHV_GetSwhvChanInfoByChanNo(0);
    for (u32 d = 0; d < SWHV_REM_CHAN_NUM; ++d) {
        SWHV_CHAN_INFO_S *dst = table != nullptr ? table + d : nullptr;
        if (dst == nullptr) {
            SWHV_ERR_TRACE("pstDstSwhvChan[%d] is NULL.\r\n", static_cast<int>(d));
            ++missing;
            continue;
        }
        // A destination names its source in its own record, so the whole table has to be walked to
        // find the bound ones. One source may feed several.
        if (dst->stSrcChan.udwSrcSwhvChanNo != src->udwSwhvChanNo) {
            continue;
        }
        ++bound;
        if (SWHV_IsH263vsH263Plus(src, dst, h263Variant) == 1) {
            ++skipped;
            continue;
        }
        ++passed;
        // The gate for a newly bound destination. Below SWHV_IFRAME_WAIT_DONE packets are withheld
        // until one tests as an I-frame, which opens the gate for good measure at once and is
        // itself sent. SWHV_RefreshIFrameCount also raises udwTime, so the wait ends even if no
        // I-frame is recognised.
        if (dst->udwTime < SWHV_IFRAME_WAIT_DONE) {
            ++gated;
            // Judged by the destination's protocol and H.263 variant, not by the source's.
            if (SWHV_IsPacketIFrame(rtp, static_cast<u32>(length), dst->stSendAttrib.udwVidPT,
                                    dst->stSendAttrib.udwH263PlusMode) == 0) {
                continue;
            }
            dst->udwTime = SWHV_IFRAME_WAIT_DONE;
        }
        ++passed;
        // The packet is copied before it is altered for a destination, so the same bytes serve the
        // next one. A failure for one destination is not reported back and does not stop the loop.
        SWHV_SendRTPPacket(src, d, rtp, length, h263Variant);
        ++sent;
    }
    const std::pair<u32, u32> sums[] = { { kCntRmLookedUp, SWHV_REM_CHAN_NUM }, { kCntRmMissing, missing },
                                         { kCntRmBound, bound },                { kCntRmSkipped, skipped },
                                         { kCntRmPassed, passed },              { kCntRmGate, gated },
                                         { kCntRmSent, sent } };
    for (const auto &c : sums) {
        if (c.second != 0) {
            CountN(c.first, c.second);
        }
    }
    return SWHV_OK;
}

// Returns 1 when the destination must be passed over: both sides are H.263 and their variants are
// set and differ. If either variant is SWHV_H263_VARIANT_NONE the packet goes through. A null
// record also gives 1, so nothing is sent on its behalf.
u32 SWHV_IsH263vsH263Plus(SWHV_CHAN_INFO_S *src, SWHV_CHAN_INFO_S *dst, u32 h263Variant)
{
    if (src == nullptr) {
        SWHV_ERR_TRACE("pstSrcSwhvChan is null.");
        return 1;
    }
    if (dst == nullptr) {
        SWHV_ERR_TRACE("pstDstSwhvChan is null.");
        return 1;
    }
    const u32 dstVariant = dst->stSendAttrib.udwH263PlusMode;
    if (dstVariant == h263Variant || dstVariant == SWHV_H263_VARIANT_NONE || h263Variant == SWHV_H263_VARIANT_NONE) {
        return 0;
    }
    const u32 srcPt = FromSendSide(*src) ? src->stSendAttrib.udwVidPT : src->stRecvAttrib.udwVidPT;
    return srcPt == kPtH263 && dst->stSendAttrib.udwVidPT == kPtH263 ? 1 : 0;
}

u32 SWHV_IsPacketIFrame(const u8 *rtp, u32 length, u32 vidPT, u32 h263Plus)
{
    if (rtp == nullptr || length < 1 || length > kIFrameMaxLen) {
        return 0;
    }
    // The low four bits of the first RTP byte count the 4-byte CSRC entries after the 12-byte
    // fixed header. With a count of 2 the payload starts at 12 + 8 = 20.
    const u32 cc = rtp[0] & 0x0Fu;
    const u32 off = kRtpFixedLen + 4 * cc;
    switch (vidPT) {
        case kPtAny:
            return 1;
        case kPtH263:
            // If the header fills the packet, the payload is passed as the packet's end with
            // length 0, which the callee refuses before reading.
            return SWHV_IsH263PacketIFrame(off < length ? rtp + off : rtp + length, off < length ? length - off : 0,
                                           h263Plus);
        case kPtH264:
            return SWHV_IsH264PacketIFrame(rtp, rtp + (off < length ? off : length), length, cc);
        case kPtH265:
            return SWHV_IsH265PacketIFrame(rtp, length, cc);
        default:
            return 0;
    }
}

// With h263Plus set the payload is not examined, so a waiting destination is released by the first
// packet within the length limit. Otherwise the payload header is read, whose first two bits, F
// and P, select its layout.
u32 SWHV_IsH263PacketIFrame(const u8 *payload, u32 payloadLen, u32 h263Plus)
{
    if (h263Plus != 0) {
        Count(kCntIFrameH263Plus);
        return 1;
    }
    if (payload == nullptr || payloadLen < 1) {
        return 0;
    }
    const bool f = (payload[0] & 0x80u) != 0;
    const bool p = (payload[0] & 0x40u) != 0;
    if (!f) {
        /* Mode A: the I bit is bit 4 of byte 1. */
        return payloadLen >= 2 && (payload[1] & 0x10u) == 0 ? 1 : 0;
    }
    if (!p) {
        /* Mode B: the I bit is bit 7 of byte 4. */
        return payloadLen >= 5 && (payload[4] & 0x80u) == 0 ? 1 : 0;
    }
    return 1;
}

// Looks for a sequence parameter set (type 7), alone or inside one of the packet forms below,
// since a decoder cannot start without it. A plain IDR slice, type 5, is counted under
// kCntOtherNal and gives 0.
u32 SWHV_IsH264PacketIFrame(const u8 *rtp, const u8 *payload, u32 length, u32 csrcCount)
{
    if (rtp == nullptr || payload == nullptr || payload < rtp || payload >= rtp + length) {
        return 0;
    }
    const u32 avail = length - static_cast<u32>(payload - rtp);
    const u32 type = payload[0] & 0x1Fu;
    if (type == kH264Sps) {
        return 1;
    }
    if (type == kH264StapA) {
        Count(kCntStapAWalked);
        // The extra 1 steps over the aggregation packet's own NAL header byte.
        const u32 first = kRtpFixedLen + 1 + 4 * csrcCount;
        if (first >= length) {
            return 0;
        }
        /* Each unit: a 2-byte size, then the unit, all inside the packet. */
        u32 pos = first;
        u32 remaining = length - first;
        // With length 40 and no CSRC entries, pos starts at 13 and remaining at 27. A unit of size
        // 5 moves pos to 20 and leaves 20. A size of 0, or one that runs past the packet, ends the
        // walk as no I-frame, which keeps pos inside the packet.
        while (remaining > 3) {
            const u32 size = ReadBe16(rtp + pos);
            if (size == 0 || size > remaining - 2) {
                return 0;
            }
            if ((rtp[pos + 2] & 0x1Fu) == kH264Sps) {
                return 1;
            }
            remaining -= 2 + size;
            pos += 2 + size;
        }
        return 0;
    }
    if (type == kH264FuA) {
        // The low five bits of the second byte hold the type of the fragmented unit. The start bit
        // is not tested, so any fragment of a parameter set passes, not just the first.
        if (avail >= 2 && (payload[1] & 0x1Fu) == kH264Sps) {
            return 1;
        }
        Count(kCntFuANoSps);
        return 0;
    }
    if (type == kH264Pacsi) {
        if (avail >= 2 && (payload[1] & 0x40u) != 0) {
            return 1;
        }
        Count(kCntPacsiNoIdr);
        return 0;
    }
    Count(kCntOtherNal);
    return 0;
}

u32 SWHV_IsH265PacketIFrame(const u8 *rtp, u32 length, u32 csrcCount)
{
    const u32 off = kRtpFixedLen + 4 * csrcCount;
    if (rtp == nullptr || off >= length) {
        return 0;
    }
    // The type is the six bits after the top bit of the first payload byte: 0x40 gives 32, a VPS,
    // and 0x60 gives 48, an aggregation packet.
    const u32 type = (rtp[off] >> 1) & 0x3Fu;
    u32 typeA = 0;
    bool yes = type == kH265Vps;
    if (type == kH265Aggregation) {
        /* The first aggregated unit's header: after the 2-byte payload header and its 2-byte size. */
        const u32 unit = off + 4;
        typeA = unit < length ? (rtp[unit] >> 1) & 0x3Fu : 0;
        // Only the first aggregated unit is examined; a VPS behind another unit is not noticed.
        yes = unit < length && typeA == kH265Vps;
    }
    if (!yes) {
        Count(kCntH265NoVps);
        return 0;
    }
    SWHV_INFO_TRACE("udwNaluType[%u], udwNaluTypeA[%u].", type, typeA);
    return 1;
}

// Picks the route for one destination: straight to its queue, or through its send decoder when the
// source uses FEC and the destination cannot take it. Nothing is returned, so failures show only
// in traces and counters.
void SWHV_SendRTPPacket(SWHV_CHAN_INFO_S *src, u32 dstChanNo, const void *rtp, i32 length, u32 h263Variant)
{
    Count(kCntSendOne);
    SWHV_CHAN_INFO_S *d = Chan(dstChanNo);
    if (src == nullptr || d == nullptr) {
        return;
    }
    Count(kCntDstFound);
    u8 *data = const_cast<u8 *>(static_cast<const u8 *>(rtp));
    if (src->udwEcCap == 0 || d->udwEcCap != 0) {
        Count(kCntDirect);
        if (SWHV_SendRTPPacketToRtp(dstChanNo, data, length) != SWHV_OK) {
            SWHV_ERR_TRACE("Send packet fail.");
        }
        Count(kCntDirectDone);
        return;
    }
    Count(kCntFecToPlain);
    const bool srcH263 = src->stSendAttrib.udwVidPT == kPtH263 || src->stRecvAttrib.udwVidPT == kPtH263;
    // An H.263 packet of variant 1 for an H.263 destination skips the decoder even though the
    // source has FEC.
    if (srcH263 && d->stSendAttrib.udwVidPT == kPtH263 && h263Variant == 1) {
        Count(kCntH263Direct);
        if (SWHV_SendRTPPacketToRtp(dstChanNo, data, length) != SWHV_OK) {
            SWHV_ERR_TRACE("Send packet fail.");
        }
        return;
    }
    Count(kCntThroughDec);
    void *dec = d->pstSecDecSndHandle;
    if (dec == nullptr) {
        SWHV_ERR_TRACE("udwDstChno[%d] err, pstSecDecSndHandle is NULL.\r\n", static_cast<int>(dstChanNo));
        Count(kCntNoDecoder);
        return;
    }
    int capacity = 0;
    u8 *buf = static_cast<u8 *>(SWHV_SWHGetEmptyBufForSECD(dstChanNo, &capacity));
    if (buf == nullptr) {
        FWD_REPORT_INFO("udwDstChno[%d] get SEC buff err, buf is NULL. \r\n", static_cast<int>(dstChanNo));
        Count(kCntNoFecBuf);
        return;
    }
    // The pool buffer was already taken at this point, so this exit has to return it before
    // leaving.
    if (rtp == nullptr || length < 0 || length > capacity) {
        /* A cut packet is a corrupt one: dropped and counted, never decoded. */
        SWHV_ERR_TRACE("udwDstChno[%d] packet of %d bytes does not fit the SEC buff of %d.",
                       static_cast<int>(dstChanNo), static_cast<int>(length), capacity);
        Count(SWHV_CNT_FEC_TOO_LONG);
        int n = capacity;
        (void)SWHV_ReturnEmptyBufForSECR(dstChanNo, buf, &n);
        return;
    }
    std::memcpy(buf, rtp, static_cast<size_t>(length));
    Count(kCntFecCopied);
    const u32 r = SwhvSecDecProcess(dec, buf, static_cast<u32>(length));
    // Only a result in this range leaves the buffer here to be returned. Returning it after any
    // other result would give back a buffer that the decoder still holds.
    if (r >= kDecIfErrFirst && r <= kDecIfErrLast) {
        Count(kCntDecRefused);
        int n = length;
        if (SWHV_ReturnEmptyBufForSECR(dstChanNo, buf, &n) != SWHV_OK) {
            SWHV_ERR_TRACE("Return buf fail.");
        }
    }
}

u32 SWHV_SendFullRtpBuf4SECD(u32 chanId, u8 *rtp, i32 length)
{
    if (length < 0 || rtp == nullptr) {
        return SWHV_ERR;
    }
    // The ids used here are the channel number plus SWHV_CHAN_NUM. An id below that wraps to a
    // huge unsigned value, so the single comparison below refuses ids that are too low as well as
    // too high. The buffer is returned under the full chanId, not under d.
    const u32 d = (chanId & kChanIdMask) - SWHV_CHAN_NUM;
    if (d >= SWHV_CHAN_NUM) {
        SWHV_ERR_TRACE("udwChanNO[%u] is bigger than m_udwMaxSwhvChanNum[%u].", d, SWHV_CHAN_NUM);
        /* The decoder handed the buffer over: it goes back to the FEC pool. */
        if (SWHV_ReturnBufForSECD(chanId, rtp, length) != SWHV_OK) {
            SWHV_ERR_TRACE("Return buf fail.");
        }
        return SWHV_ERR;
    }
    if (Chan(d) == nullptr) {
        if (SWHV_ReturnBufForSECD(chanId, rtp, length) != SWHV_OK) {
            SWHV_ERR_TRACE("Return buf fail.");
        }
        return SWHV_ERR;
    }
    if (SWHV_SendRTPPacketToRtp(d, rtp, length) != SWHV_OK) {
        SWHV_ERR_TRACE("Send packet fail.");
    }
    if (SWHV_ReturnBufForSECD(chanId, rtp, length) != SWHV_OK) {
        SWHV_ERR_TRACE("Return buf fail.");
    }
    return SWHV_OK;
}

// Copies one packet into a buffer of the destination's shared queue and writes it out behind
// whatever is already pending. The caller keeps rtp. Until the append, each failing exit after the
// allocation must free qb; from then on the list or the queue owns it.
u32 SWHV_SendRTPPacketToRtp(u32 dstChanNo, u8 *rtp, i32 length)
{
    Count(kCntToRtp);
    if (rtp == nullptr) {
        SWHV_ERR_TRACE("rtpData is NULL!");
        return SWHV_ERR;
    }
    if (length < 0) {
        SWHV_ERR_TRACE("length < 0!");
        return SWHV_ERR;
    }
    SWHV_BUFFER_INFO_S *list = SwhvGetSwhvBufferInfoByChanNo(dstChanNo);
    if (list == nullptr) {
        SWHV_ERR_TRACE("swhvBufferInfo is NULL!");
        return SWHV_ERR;
    }
    Count(kCntListFound);
    SWHV_CHAN_INFO_S *d = SWHV_GetSwhvChanInfoByChanNo(dstChanNo);
    if (d == nullptr) {
        SWHV_ERR_TRACE("dstSwhvChan is NULL!");
        return SWHV_ERR;
    }
    const u32 strm = d->stmNO;
    const u32 handle = SwhvGetSwhvShareQHandleByChanNo(strm);
    if (handle == 0) {
        SWHV_ERR_TRACE("shareQHandle[%u] is invaild! stmNo[%u]", 0u, strm);
        return SWHV_ERR;
    }
    Count(kCntHandleFound);
    const u32 len = static_cast<u32>(length);
    // A packet shorter than the RTP header is not checked, since the header could not be read from
    // it. A sequence gap is traced and counted, but the packet is sent all the same.
    if (len >= sizeof(SWHV_RTP_HEADER) && SwhvProcCheckIsPktLoss(d, reinterpret_cast<const SWHV_RTP_HEADER *>(rtp)) != 0) {
        SWHV_ERR_TRACE("sec stmNo[%u]!, seqNo[%u]", strm, d->udwLastSeqNum);
        Count(kCntSeqGap);
    }
    QueueBuffer *qb = SwhvOsAllocQueueBuff(strm, false);
    if (qb == nullptr) {
        Count(kCntNoQueueBuf);
        // The failure count is kept per destination, so one starved channel does not hide the
        // first report of another.
        const u32 n = ++d->stCnt.GetFromRtpEmpyBufFail;
        if (ReportNow(n)) {
            FWD_REPORT("get rtpEmptyBuf failed! chnNo[%u] shareQHandle[0x%x] SeqNo[%u] ErrCnt[%u]", dstChanNo, handle,
                       d->udwLastSeqNum, n);
        }
        return SWHV_ERR;
    }
    Count(kCntHandleFound);
    if (qb->pData == nullptr) {
        Count(kCntNoData);
        const u32 n = ++d->stCnt.GetFromRtpEmpyBufFatalErr;
        if (ReportNow(n)) {
            FWD_REPORT("RTP_GetEmptyVideoRtppack failed! chnNo[%u] shareQHandle[0x%x] fatalErrCnt[%u]", dstChanNo,
                       handle, n);
        }
        (void)SwhvOsFreeQueueBuff(strm, qb);
        return SWHV_ERR;
    }
    Count(kCntBufWithData);
    ++d->stCnt.GetFromRtpEmpyBufOk;
    // Before the copy dataLen holds the room in the buffer; after it, the length of the packet.
    // This test has to come before the assignment below.
    if (qb->dataLen < len) {
        /* A cut RTP packet is a corrupt one: dropped and counted, never sent. */
        FWD_REPORT("fatal error, GetEmptyVideoRtppack empty buf too small, emptybufLth: %d, dataLth: %u",
                   static_cast<int>(qb->dataLen), len);
        Count(kCntTooLong);
        (void)SwhvOsFreeQueueBuff(strm, qb);
        return SWHV_ERR;
    }
    std::memcpy(qb->pData, rtp, len);
    qb->dataLen = len;
    Count(kCntCopied);
    // Works on the queue's copy, so what it does to the buffer cannot reach the other
    // destinations. Mouse channels skip this step.
    if (d->ucIsMouseChan == 0) {
        SWHV_CalcSvcLayerAndAppendToRtp(d, qb);
        Count(kCntSvc);
    }
    Count(kCntAppendStart);
    if (!SwhSemP(list->pstSemMutex, kListSem)) {
        /* Never appended unlocked: the packet is dropped. */
        (void)SwhvOsFreeQueueBuff(strm, qb);
        return SWHV_ERR;
    }
    /* What waits goes first; the list is full only while the queue refuses. */
    DrainPending(*list, *d);
    // Still full after the drain means that the queue refused enough to leave no slot. The new
    // packet is dropped and the older ones keep their places.
    if (list->udwPendCnt >= SWHV_PEND_BUF_NUM) {
        SwhSemV(list->pstSemMutex, kListSem);
        Count(SWHV_CNT_PEND_FULL);
        // This counter is shared by all destinations, so the report comes at the first drop
        // overall and then at every 100000th after it, naming whichever channel met it.
        const u32 n = __atomic_load_n(&g_ulSwhvtest[SWHV_CNT_PEND_FULL], __ATOMIC_RELAXED);
        if (ReportNow(n)) {
            FWD_REPORT("chnNo[%u] pending list full (%u), packet dropped, dropCnt[%u]", dstChanNo, SWHV_PEND_BUF_NUM, n);
        }
        (void)SwhvOsFreeQueueBuff(strm, qb);
        return SWHV_ERR;
    }
    // Appended behind what the first drain left, which preserves the packet order. The second
    // drain then tries to write it at once; if the queue refuses, it stays for the next packet's
    // call, and this call still returns SWHV_OK.
    list->apstPendBuf[list->udwPendCnt++] = qb;
    DrainPending(*list, *d);
    SwhSemV(list->pstSemMutex, kListSem);
    Count(kCntAppended);
    // Tested before the increment, so udwPkgs is 0 for the first packet and nothing is traced. The
    // trace appears at 1, on the second packet, and next at 100001.
    if (ReportNow(d->udwPkgs)) {
        SWHV_INFO_TRACE("chnNo[%d] Snd %d Package Que[0x%x]", static_cast<int>(dstChanNo),
                        static_cast<int>(d->udwPkgs), handle);
    }
    ++d->udwPkgs;
    return SWHV_OK;
}

// Empties the pending list of a channel that is going away. The buffers are freed to the stream's
// queue, not written out, and the list's semaphore keeps a concurrent append or drain away. A null
// list is accepted and ignored.
void NuviVideoSwhvDoubleCheckBuffer(u32 strmNo, SWHV_BUFFER_INFO_S *list)
{
    if (list == nullptr || !SwhSemP(list->pstSemMutex, kListSem)) {
        return;
    }
    if (list->udwPendCnt != 0) {
        SWHV_ERR_TRACE("channel has been destroyed, but some buffer is leak, force writing!!");
        for (u32 i = 0; i < list->udwPendCnt && i < SWHV_PEND_BUF_NUM; ++i) {
            // A failed free is only traced. The entry is cleared either way, so it cannot be freed
            // a second time.
            if (SwhvOsFreeQueueBuff(strmNo, static_cast<QueueBuffer *>(list->apstPendBuf[i])) != 0) {
                SWHV_ERR_TRACE("SwhvOsFreeQueueBuff Fail!!");
            }
            list->apstPendBuf[i] = nullptr;
        }
        list->udwPendCnt = 0;
    }
    SwhSemV(list->pstSemMutex, kListSem);
}

// Ages the wait for an I-frame: each call moves the bound destinations that still wait one step
// closer to SWHV_IFRAME_WAIT_DONE. From there SWHV_SendRTPPacketToRMSite forwards without testing,
// and the count is not raised further.
void SWHV_RefreshIFrameCount(SWHV_CHAN_INFO_S *src)
{
    if (src == nullptr) {
        return;
    }
    for (u32 d = 0; d < SWHV_REM_CHAN_NUM; ++d) {
        SWHV_CHAN_INFO_S *dst = SWHV_GetSwhvChanInfoByChanNo(d);
        if (dst == nullptr) {
            SWHV_ERR_TRACE("pstDstSwhvChan[%d] is NULL.", static_cast<int>(d));
            continue;
        }
        if (dst->stSrcChan.udwSrcSwhvChanNo == src->udwSwhvChanNo && dst->udwTime < SWHV_IFRAME_WAIT_DONE) {
            ++dst->udwTime;
        }
    }
}

}  // extern "C"

// Uses the stream number in the channel record to free the buffers, so it must run while that
// record still holds the stream they were allocated from.
void SwhvDropPendingOfChan(u32 chan)
{
    SWHV_CHAN_INFO_S *c = Chan(chan);
    if (c != nullptr) {
        NuviVideoSwhvDoubleCheckBuffer(c->stmNO, SwhvGetSwhvBufferInfoByChanNo(chan));
    }
}
