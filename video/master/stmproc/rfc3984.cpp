/*
 * rfc3984: the H.264/H.265 RTP payload module. A pack channel takes NAL units
 * from the raw-stream intake and sends single NAL unit, STAP-A, FU-A or H.265
 * FU packets; an unpack channel takes received RTP packets and hands on one
 * packet per NAL unit (or per later fragment). Buffers only travel through
 * the channel's callbacks; the module allocates nothing per packet.
 * The unpack side lives in rfc3984_unpack.cpp.
 */
#include "rfc3984_internal.h"

#include <cstdlib>
#include <cstring>

#include "jvqv_trace.h"

namespace {

// Entry 0 of the memory table is the handle and entry 1 the channel context; Alloc, Init and
// CreateHandle rely on that order.
constexpr u32 kAllocNum = 2;

/* The FEC control on VSPC sets the packet size while VSPS packs: one word, read once per use. */
u32 MaxPack(const Rfc3984Mgnt *c)
{
    return __atomic_load_n(&c->udwMaxPackSize, __ATOMIC_RELAXED);
}

// The null test must come first, as the others read the handle. The check word is written by
// Rfc3984Init as its last step, so a handle whose Init stopped halfway is refused here.
u32 HandleOk(const Rfc3984Handle *h)
{
    if (h == nullptr) {
        return RFC3984_ERR_NULL_HANDLE;
    }
    if (h->udwCheck != RFC3984_CHECK_VALUE) {
        return RFC3984_ERR_CHECK;
    }
    if (h->pContext == nullptr) {
        return RFC3984_ERR_NO_CONTEXT;
    }
    return 0;
}

// Writes the 12 fixed header bytes. For RTP input the timestamp, SSRC and payload type are those
// of the incoming packet; for raw input they come from the unit and the channel. A sequence number
// is consumed, so it must be called once per outgoing packet.
void WriteHeader(Rfc3984Mgnt *c, u8 *pkt, const Rfc3984LinkEntry &u, u32 marker)
{
    if (u.inType == RFC3984_IN_RTP) {
        std::memcpy(pkt, u.buf, 12);
    } else {
        std::memcpy(pkt, c->aucRtpHead, 8);
        Rfc3984Put32(pkt + 4, u.timestamp);
        Rfc3984Put32(pkt + 8, c->udwSsrc);
    }
    // Version 2 with the padding and extension bits clear, and the CSRC count in the low four
    // bits. This replaces the first byte copied from an RTP input.
    pkt[0] = static_cast<u8>(0x80u | (c->udwCurCsrc & 0x0Fu));
    pkt[1] = static_cast<u8>((pkt[1] & 0x7Fu) | (marker != 0 ? 0x80u : 0u));
    if (u.inType != RFC3984_IN_RTP) {
        pkt[1] = static_cast<u8>((c->aucRtpHead[1] & 0x7Fu) | (marker != 0 ? 0x80u : 0u));
    }
    Rfc3984Put16(pkt + 2, static_cast<u16>(Rfc3984TakeSeq(c, u)));
}

/* An empty packet buffer of at least need bytes, or null (given back if too small). */
u8 *TakeBuf(Rfc3984Mgnt *c, i32 need)
{
    u8 *buf = nullptr;
    i32 size = RFC3984_BUF_SIZE;
    const u32 ret = c->getFreeRtpBuf(c->udwChnNo, &buf, &size);
    if (ret != 0 || buf == nullptr || size < RFC3984_BUF_SIZE || size < need) {
        // A buffer that was obtained but is too small goes back at once; if the call failed or
        // gave null there is nothing to return.
        if (ret == 0 && buf != nullptr) {
            c->rtnStmBuf(c->udwChnNo, buf, size);
        }
        return nullptr;
    }
    c->audwCount[RFC3984_CNT_IN]++;
    return buf;
}

void Send(Rfc3984Mgnt *c, u8 *pkt, i32 len)
{
    // The packet passes to the channel with this call, and the pack code does not touch it
    // afterwards.
    c->audwCount[RFC3984_CNT_OUT]++;
    c->sndFullRtpBuf(c->udwChnNo, pkt, len);
}

/* The unit as one packet (pack channel). */
u32 SendUnitWhole(Rfc3984Mgnt *c, const Rfc3984LinkEntry &u)
{
    // For raw input the packet is the header plus the unit: 1000 bytes with two CSRC entries need
    // 12 + 8 + 1000 = 1020. RTP input already contains its header, so its own length is enough.
    const i32 hdr = 12 + 4 * static_cast<i32>(c->udwCurCsrc);
    const i32 need = u.inType == RFC3984_IN_RTP ? static_cast<i32>(u.bufLen) : static_cast<i32>(u.nalLen) + hdr;
    u8 *pkt = TakeBuf(c, need);
    if (pkt == nullptr) {
        RFC_PRINT(c, 0, "Rfc3984SendOneRtp: Chn %d curr input type is %d, but can't get a free buf for packing RTP, %d, %d %d.\r\n",
                  c->udwChnNo, u.inType, need, RFC3984_BUF_SIZE, u.bufLen);
        // The unit is used up on failure as well as on success. Callers must not give u.buf back
        // after calling this.
        c->rtnStmBuf(c->udwChnNo, u.buf, static_cast<i32>(u.bufLen));
        return RFC3984_ERR_NO_BUF;
    }
    if (u.inType == RFC3984_IN_RTP) {
        // The packet is copied whole and only its sequence number is replaced, so its marker,
        // timestamp and header length stay as they came.
        std::memcpy(pkt, u.buf, u.bufLen);
        Rfc3984Put16(pkt + 2, static_cast<u16>(Rfc3984TakeSeq(c, u)));
    } else {
        WriteHeader(c, pkt, u, u.marker);
        std::memcpy(pkt + hdr, NalOf(u), u.nalLen);
    }
    Send(c, pkt, need);
    c->rtnStmBuf(c->udwChnNo, u.buf, static_cast<i32>(u.bufLen));
    c->udwCurCsrc = c->udwCfgCsrc;
    return 0;
}

void ClearLinkHead(Rfc3984Mgnt *c)
{
    // Resets only the ring's counters. The buffers must already have been sent or given back,
    // otherwise their addresses are lost.
    c->stLink.udwPending = 0;
    c->stLink.udwPendingBytes = 0;
    c->stLink.udwStart = 0;
    c->stLink.udwNext = 0;
}

/* Every pending unit back to the channel. */
void PackClearLink(Rfc3984Mgnt *c)
{
    // Walks the ring from the oldest unit, wrapping at RFC3984_LINK_SLOTS, because the pending
    // units may lie across its end.
    for (u32 i = 0, idx = c->stLink.udwStart; i < c->stLink.udwPending; ++i, idx = (idx + 1) % RFC3984_LINK_SLOTS) {
        c->astLink[idx].buf != nullptr ? c->rtnStmBuf(c->udwChnNo, c->astLink[idx].buf,
                                                      static_cast<i32>(c->astLink[idx].bufLen))
                                       : 0u;
        // An emptied entry has a null buffer, which prevents the same buffer from being returned
        // twice.
        c->astLink[idx] = Rfc3984LinkEntry{};
    }
    ClearLinkHead(c);
}

/* One STAP-A of the units [first, first + count) of the link. */
u32 PackStapRtp(Rfc3984Mgnt *c, u32 first, u32 count, u32 running)
{
    u8 *pkt = TakeBuf(c, static_cast<i32>(running) + 16);
    if (pkt == nullptr) {
        RFC_PRINT(c, 0, "Rfc3984PackLinkBufProc: Chn %d can't get free rtp buf of %d %d stap pkt! %d, %d, %d.\n",
                  c->udwChnNo, count, running, c->stLink.udwPending, c->stLink.udwStart, c->stLink.udwNext);
        // Nothing has been taken from the link yet, so the units still own their buffers.
        // Rfc3984PackLinkBufProc clears them on this result.
        return RFC3984_ERR_NO_BUF;
    }
    const u32 hdr = 12 + 4 * c->udwCurCsrc;
    // Starts behind the RTP header and the one STAP-A byte, where the first 16-bit unit size goes.
    u32 len = hdr + 1;
    for (u32 i = 0; i < count; ++i) {
        Rfc3984LinkEntry &u = c->astLink[(first + i) % RFC3984_LINK_SLOTS];
        const u8 nalHdr = NalOf(u)[0];
        if (i == 0) {
            WriteHeader(c, pkt, u, u.marker);
            // 24 is the STAP-A type; the upper three bits are taken from the first unit. A first
            // unit starting with 0x41 gives 0x58.
            pkt[hdr] = static_cast<u8>((nalHdr & 0xE0u) | 24u);
        } else {
            // Rewritten for each further unit, so the packet ends up with the marker of its last
            // unit.
            pkt[1] = static_cast<u8>((pkt[1] & 0x7Fu) | (u.marker != 0 ? 0x80u : 0u));
            const u8 nri = static_cast<u8>(nalHdr & 0x60u);
            // The STAP-A byte must carry the highest importance (NRI) among its units. If 0x58 is
            // followed by a unit starting with 0x67, 0x60 is greater than 0x40 and the byte
            // becomes 0x78.
            if (nri > (pkt[hdr] & 0x60u)) {
                pkt[hdr] = static_cast<u8>((pkt[hdr] & 0x9Fu) | nri);
            }
            // The forbidden bit is set for the packet as soon as one of its units has it.
            pkt[hdr] = static_cast<u8>(pkt[hdr] | (nalHdr & 0x80u));
        }
        Rfc3984Put16(pkt + len, static_cast<u16>(u.nalLen));
        std::memcpy(pkt + len + 2, NalOf(u), u.nalLen);
        len += 2 + u.nalLen;
        // The unit has been copied, so its buffer can go back now; the entry is emptied so that a
        // later clear does not meet it again.
        c->rtnStmBuf(c->udwChnNo, u.buf, static_cast<i32>(u.bufLen));
        u = Rfc3984LinkEntry{};
    }
    Send(c, pkt, static_cast<i32>(len));
    return 0;
}

u32 EmitGroup(Rfc3984Mgnt *c, u32 first, u32 count, u32 running)
{
    // A lone unit goes out as a single NAL unit packet without STAP-A bytes. Its entry is emptied
    // first, since SendUnitWhole gives the buffer back whatever the outcome.
    if (count == 1) {
        Rfc3984LinkEntry u = c->astLink[first];
        c->astLink[first] = Rfc3984LinkEntry{};
        return SendUnitWhole(c, u);
    }
    return PackStapRtp(c, first, count, running);
}

}  // namespace

// Hands out the channel's next sequence number and advances it modulo 65536: after 65535 comes 0.
// The first number is taken from the first RTP input packet, or is 0 for raw input, unless one was
// set beforehand. Later input packets' own numbers are ignored.
u32 Rfc3984TakeSeq(Rfc3984Mgnt *c, const Rfc3984LinkEntry &u)
{
    if (c->udwPackSeqNo == JVQV_INVALID_U32) {
        c->udwPackSeqNo = u.inType == RFC3984_IN_RTP ? Rfc3984Get16(u.buf + 2) : 0u;
    }
    const u32 seq = c->udwPackSeqNo & 0xFFFFu;
    c->udwPackSeqNo = (seq + 1u) & 0xFFFFu;
    return seq;
}

/* Sends the link's units, grouped greedily into single packets and STAP-As. */
u32 Rfc3984PackLinkBufProc(Rfc3984Mgnt *c)
{
    u32 result = 0;
    // The room behind the RTP header. With a packet size of 1400 and no CSRC entries it is 1388.
    // The size is read once, so one pass over the link uses one limit.
    const i32 limit = static_cast<i32>(MaxPack(c)) - 12 - 4 * static_cast<i32>(c->udwCurCsrc);
    u32 idx = c->stLink.udwStart;
    u32 left = c->stLink.udwPending;
    while (left > 0) {
        u32 first = idx;
        u32 count = 0;
        u32 running = 13;
        u32 wire = 1;  // the STAP-A byte, then a 16-bit size and the unit per unit
        // Two sums are checked. running starts at 13 and adds the unit lengths; wire counts the
        // real STAP-A bytes and becomes the larger one from the seventh unit on. With a limit of
        // 1388 and four units of 400, three give running 1213 and wire 1207, the fourth would
        // exceed both, so it starts the next group.
        while (left > 0 && static_cast<i32>(running + c->astLink[idx].nalLen) <= limit &&
               (count == 0 || static_cast<i32>(wire + 2 + c->astLink[idx].nalLen) <= limit)) {
            running += c->astLink[idx].nalLen;
            wire += 2 + c->astLink[idx].nalLen;
            idx = (idx + 1) % RFC3984_LINK_SLOTS;
            ++count;
            --left;
        }
        // A unit that does not pass the test even alone is sent on its own, so the loop moves on.
        // Because running starts at 13, a unit of 1380 comes here with limit 1388, though its
        // packet of 1392 bytes is within 1400.
        if (count == 0) {
            RFC_PRINT(c, 0, "Rfc3984PackLinkBufProc: Chn %d process link buf error! %d, %d, %d.\n", c->udwChnNo,
                      c->astLink[idx].nalLen, running, limit);
            count = 1;
            idx = (idx + 1) % RFC3984_LINK_SLOTS;
            --left;
        }
        const u32 ret = EmitGroup(c, first, count, running);
        // A STAP-A that found no buffer leaves its units in the link. Start and count are set to
        // that group and what follows, so that PackClearLink returns those units and not the ones
        // already sent. A single unit has already given its buffer back, so the loop can simply go
        // on.
        if (ret == RFC3984_ERR_NO_BUF && count > 1) {
            c->stLink.udwStart = first;
            c->stLink.udwPending = count + left;
            PackClearLink(c);
            c->udwCurCsrc = c->udwCfgCsrc;
            return RFC3984_ERR_NO_BUF;
        }
        // Results are combined by OR: nonzero means that something failed, but after several
        // failures it need not be one of the error codes.
        result |= ret;
    }
    ClearLinkHead(c);
    c->udwStapLen = 0;
    c->udwStapNum = 0;
    c->pucStapBuf = nullptr;
    c->udwCurCsrc = c->udwCfgCsrc;
    return result;
}

namespace {

// Called before a unit bypasses the link, so the units that came earlier get the lower sequence
// numbers.
u32 FlushIfPending(Rfc3984Mgnt *c)
{
    return c->stLink.udwPending > 0 ? Rfc3984PackLinkBufProc(c) : 0u;
}

// Holds a small unit back so that it can share a packet with its neighbours. They are sent when
// the timestamp changes, when the next unit would exceed the limit, or when a larger unit or a
// clear forces them out.
u32 LinkUnit(Rfc3984Mgnt *c, const Rfc3984LinkEntry &u)
{
    const u32 maxNalu = GetMaxNaluLenFromXml();
    const u32 m = MaxPack(c) - 12;
    // The lower of the packet room and the configured NAL unit length bounds what is collected.
    const u32 limit = m < maxNalu ? m : maxNalu;
    Rfc3984Link &l = c->stLink;
    // One slot stays unused, so start equal to next can only mean an empty ring. If the ring is
    // full or its indexes do not fit together, the held units are sent, and the new unit is given
    // back without being linked.
    if (l.udwPending >= RFC3984_LINK_SLOTS - 1 || l.udwStart >= RFC3984_LINK_SLOTS ||
        l.udwNext >= RFC3984_LINK_SLOTS || (l.udwPending > 0 && l.udwStart == l.udwNext)) {
        RFC_PRINT(c, 0, "Rfc3984PackProcess: Chn %d Packet link error! MaxOffset %d, StartOffset %d, PackNum %d.\r\n",
                  c->udwChnNo, l.udwNext, l.udwStart, l.udwPending);
        (void)Rfc3984PackLinkBufProc(c);
        c->rtnStmBuf(c->udwChnNo, u.buf, static_cast<i32>(u.bufLen));
        return RFC3984_ERR_LINK;
    }
    u32 result = 0;
    // Units in one STAP-A share the packet's single RTP timestamp, so a new timestamp ends the
    // group. udwPreTimeStamp still belongs to the previous unit here, because Rfc3984Process
    // updates it after packing.
    if (l.udwPending > 0 && u.timestamp != c->udwPreTimeStamp) {
        result |= Rfc3984PackLinkBufProc(c);
    }
    // The held units go first if the new one would exceed the limit: with limit 1200 and 900 bytes
    // held, a unit of 400 sends the 900 and then opens a new group.
    if (l.udwPending > 0 && l.udwPendingBytes + u.nalLen > limit) {
        result |= Rfc3984PackLinkBufProc(c);
    }
    c->astLink[l.udwNext] = u;
    l.udwPending++;
    l.udwPendingBytes += u.nalLen;
    l.udwNext = (l.udwNext + 1) % RFC3984_LINK_SLOTS;
    // True when this unit alone exceeds the limit, which can happen when the configured NAL unit
    // length is below the packet room. Waiting for more would be pointless.
    if (l.udwPendingBytes > limit) {
        result |= Rfc3984PackLinkBufProc(c);
    }
    return result;
}

/* The size of fragment i when left bytes remain for n - i fragments. */
i32 FragmentSize(i32 left, i32 parts)
{
    if (parts <= 1) {
        return left;
    }
    // The rounded average plus one, so earlier fragments are slightly larger and the last takes
    // the rest. 3000 bytes in three parts become 1001, 1001 and 998.
    const i32 size = (left + parts / 2) / parts + 1;
    return size > left ? left : size;
}

/* The largest fragment cutting payload into n gives. */
i32 LargestFragment(i32 payload, i32 n)
{
    // Repeats the cutting loop of PackFu without sending, so both must use FragmentSize with the
    // same arguments for the fit test to hold.
    i32 left = payload;
    i32 largest = 0;
    for (i32 i = 0; i < n && left > 0; ++i) {
        const i32 size = FragmentSize(left, n - i);
        largest = size > largest ? size : largest;
        left -= size;
    }
    return largest;
}

/* Fragments one unit: H.264 FU-A (h 1) or H.265 FU (h 2). The number of fragments sent. */
i32 PackFu(Rfc3984Mgnt *c, const Rfc3984LinkEntry &u, i32 fragCount, u32 h)
{
    // Bytes ahead of the NAL unit in the buffer: 0 for raw input, the RTP header for RTP input.
    const i32 inHdr = static_cast<i32>(u.bufLen - u.nalLen);
    if (inHdr + static_cast<i32>(h) >= static_cast<i32>(u.bufLen)) {
        RFC_PRINT(c, 0, "Rfc3984PackFuARtp: Chn %d rtp data len %d error.\n", c->udwChnNo, u.bufLen);
        c->rtnStmBuf(c->udwChnNo, u.buf, static_cast<i32>(u.bufLen));
        return 0;
    }
    // The NAL header is not sent as payload; its fields travel in the FU bytes and the receiver
    // rebuilds it from them.
    const i32 payload = static_cast<i32>(u.nalLen - h);
    const i32 slice = static_cast<i32>(MaxPack(c)) - 12 - 4 * static_cast<i32>(c->udwCurCsrc);
    i32 n;
    if (slice > 0) {
        // The caller's fragment count is used if an average fragment fits the packet room;
        // otherwise the count is the payload divided by the room, rounded up.
        if (fragCount > 0 && payload / fragCount <= slice) {
            n = fragCount;
        } else {
            n = payload < slice ? 1 : (payload + slice - 1) / slice;
        }
    } else {
        n = fragCount > 0 ? fragCount : 1;
    }
    if (slice > 0) {
        // A fragment is rounded up by one and carries h + 1 FU bytes: cut finer until every packet fits.
        if (n == 1 && payload + static_cast<i32>(h) > slice) {
            n = 2;
        }
        // Example with H.264 and a room of 1388: a payload of 4160 first gives n = 3, whose
        // largest fragment is 1388 and needs 1390 with the FU bytes. With n = 4 the largest is
        // 1041, which fits.
        while (n > 1 && n < payload && LargestFragment(payload, n) + static_cast<i32>(h) + 1 > slice) {
            ++n;
        }
    }
    RFC_PRINT(c, 2, "Rfc3984PackFuARtp: Chn %d, bEnableFuANum:%d FuANum:%d PktDataLen:%d SliceLen:%d PktNum:%d TimeStmp:%u.\n",
              c->udwChnNo, c->bEnableFuANum, fragCount, payload, slice, n, u.timestamp);
    // One fragment would be both start and end, which the payload formats do not allow in an FU,
    // so the unit goes out unfragmented.
    if (n == 1) {
        JVQVStmProcStat(STMPROC_FUA_SINGLE_PACK);
        return SendUnitWhole(c, u) == 0 ? 1 : 0;
    }
    const u8 *nal = NalOf(u);
    const u32 hdr = 12 + 4 * c->udwCurCsrc;
    i32 left = payload;
    i32 offset = static_cast<i32>(h);
    i32 sent = 0;
    for (i32 i = 0; i < n && left > 0; ++i) {
        const i32 size = FragmentSize(left, n - i);
        if (size <= 0) {
            RFC_PRINT(c, 2, "H265PackFuARtp: JVQV_STMPROC_CONFIG_NOERR_BREAK. i[%u] stInnerParam->pPackParams->udwPackSeqNo[%u]\n",
                      i, c->udwPackSeqNo);
            break;
        }
        const i32 pktLen = static_cast<i32>(hdr) + size + static_cast<i32>(h) + 1;
        u8 *pkt = TakeBuf(c, pktLen);
        if (pkt == nullptr) {
            if (i == 0) {
                // Nothing of the unit has been sent yet, so it can still be tried as one packet.
                // SendUnitWhole also takes over returning u.buf.
                return SendUnitWhole(c, u) == 0 ? 1 : 0;
            }
            RFC_PRINT(c, 0, "Rfc3984PackFuARtp: Chn %d can't get free rtp buf of no. %d fu-a pkt! %d, %d, %d.\n",
                      c->udwChnNo, i, n, size, left);
            JVQVStmProcStat(STMPROC_FUA_BUFF_ERROR);
            continue;
        }
        // Decided by the bytes left, not by the index: the plus one in FragmentSize can use up the
        // payload early. A payload of 4 in 4 parts ends after two fragments of 2. The unit's
        // marker goes only on this last packet.
        const bool last = size == left;
        WriteHeader(c, pkt, u, last ? u.marker : 0u);
        u8 *fu = pkt + hdr;
        if (h == 1) {
            // Type 28 is FU-A; the NRI bits are kept and the real type moves to the FU header. A
            // unit starting with 0x65 gives 0x7C, then 0x85 on the first fragment and 0x45 on the
            // last.
            fu[0] = static_cast<u8>((nal[0] & 0x60u) | 28u);
            fu[1] = static_cast<u8>(nal[0] & 0x1Fu);
        } else {
            // Type 49 is the H.265 FU, placed in bits 1 to 6; the other bits of the two-byte NAL
            // header are kept. A unit starting with 0x26 has type 19: the first byte becomes 0x62,
            // and the FU header is 0x93 on the first fragment.
            fu[0] = static_cast<u8>((nal[0] & 0x81u) | (49u << 1));
            fu[1] = nal[1];
            fu[2] = static_cast<u8>((nal[0] >> 1) & 0x3Fu);
        }
        u8 &fuHdr = fu[h];
        fuHdr = static_cast<u8>(fuHdr | (i == 0 ? 0x80u : 0u) | (last ? 0x40u : 0u));
        std::memcpy(fu + h + 1, nal + offset, static_cast<size_t>(size));
        offset += size;
        left -= size;
        Send(c, pkt, pktLen);
        ++sent;
    }
    c->udwCurCsrc = c->udwCfgCsrc;
    // The fragments were copied from this buffer, so it can only go back after the loop.
    c->rtnStmBuf(c->udwChnNo, u.buf, static_cast<i32>(u.bufLen));
    return sent;
}

// Chooses by packet mode and unit length how a unit travels. Whichever way is taken, the called
// function becomes responsible for the unit's buffer.
u32 PackProcess(Rfc3984Mgnt *c, const Rfc3984LinkEntry &u, i32 fragCount)
{
    JVQVStmProcStat(STMPROC_3984_PACK_PROC);
    const u32 l = u.nalLen;
    const u32 m = MaxPack(c) - 12;
    const bool forced = c->bEnableFuANum == 1;
    enum { SINGLE, FUA, LINK, H265FU } how = SINGLE;
    switch (c->udwPacketMode) {
    // With a room of 1388, a unit of 3000 is fragmented, one of exactly 1388 goes alone and one of
    // 500 is linked. With bEnableFuANum set, each of them takes the fragment path.
    case 4: how = l > m ? FUA : (forced ? FUA : (l == m ? SINGLE : LINK)); break;
    case 5:
    case 7: how = (l > m || forced) ? FUA : SINGLE; break;
    case 6: how = l < m ? LINK : SINGLE; break;
    case 8: how = (l > m || forced) ? H265FU : SINGLE; break;
    default: how = SINGLE; break;
    }
    if (how == SINGLE) {
        JVQVStmProcStat(STMPROC_3984_SINGLE_PACK);
        // Kept as a separate statement because the operands of | have no fixed order of
        // evaluation; the held units must leave before this one.
        const u32 flushed = FlushIfPending(c);
        return flushed | SendUnitWhole(c, u);
    }
    if (how == LINK) {
        JVQVStmProcStat(STMPROC_3984_STAP_A);
        return LinkUnit(c, u);
    }
    JVQVStmProcStat(STMPROC_3984_FU_A);
    if (how == FUA) {
        const u32 flushed = FlushIfPending(c);
        const i32 ret = PackFu(c, u, fragCount, 1);
        if (ret > 0) {
            return flushed;
        }
        RFC_PRINT(c, 0, "Rfc3984PackProcess: Chn %d Packet FU-A fail! sdwRtnVal(%d)\r\n", c->udwChnNo, ret);
        return RFC3984_ERR_FRAGMENT;
    }
    // Needs no flush, because this path belongs to mode 8, which never puts a unit into the link.
    const i32 ret = PackFu(c, u, fragCount, 2);
    if (ret > 0) {
        return 0;
    }
    RFC_PRINT(c, 0, "Rfc3984PackProcess: Chn %d Packet H265 FU-A fail! sdwRtnVal(%d)\r\n", c->udwChnNo, ret);
    return RFC3984_ERR_FRAGMENT;
}

u32 CheckTable(const Rfc3984Handle *h, const VidMemTab *t)
{
    for (u32 i = 0; i < kAllocNum; ++i) {
        if (t[i].base == 0 || t[i].aligned == 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "Rfc3984Init: Allocated buf is empty!\n");
            return RFC3984_ERR_EMPTY_RECORD;
        }
    }
    (void)h;
    // The blocks are half-open ranges, so two that merely touch are accepted. This test finds
    // block 1 starting inside block 0; the next finds it starting before and reaching into it.
    if (t[1].base >= t[0].base && t[1].base < t[0].base + t[0].size) {
        JVQV_LOG(JVQV_LOG_ERROR, "Rfc3984Init: Allocated buf is overlapped!\n");
        return RFC3984_ERR_OVERLAP;
    }
    if (t[1].base < t[0].base && t[1].base + t[1].size > t[0].base) {
        JVQV_LOG(JVQV_LOG_ERROR, "Rfc3984Init: Allocated buf is overlapped too!\n");
        return RFC3984_ERR_OVERLAP;
    }
    if (t[0].aligned % RFC3984_ALIGN != 0 || t[1].aligned % RFC3984_ALIGN != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "Rfc3984Init: Allocated buf is not aligned!\n");
        return RFC3984_ERR_ALIGN;
    }
    return 0;
}

bool PackSizeOk(u32 size)
{
    return size >= RFC3984_MIN_PACK && size <= RFC3984_MAX_PACK;
}

u32 MemMalloc(VidMemTab *rec)
{
    // The extra alignment bytes leave room for moving the start. The memory is zeroed, so a new
    // handle has no context pointer until Init sets one.
    void *raw = std::calloc(1, static_cast<size_t>(rec->size) + rec->alignment);
    if (raw == nullptr) {
        return 1;
    }
    rec->base = reinterpret_cast<u64>(raw);
    // Moves up even from an aligned address: with an alignment of 16, 0x1008 becomes 0x1010 and
    // 0x1010 becomes 0x1020. The shift is at most the alignment, so size bytes remain behind it.
    rec->aligned = (rec->base + rec->alignment) / rec->alignment * rec->alignment;
    return 0;
}

void MemFree(VidMemTab *rec)
{
    // The raw address must be freed, not the aligned one, which calloc never returned. After a
    // second call base is 0, and free ignores null.
    std::free(reinterpret_cast<void *>(rec->base));
    rec->base = 0;
    rec->aligned = 0;
}

}  // namespace

extern "C" {

const Rfc3984IntfcFxns g_rfc3984IntfcFxns = {
    Rfc3984GetAllocNum, Rfc3984Alloc, Rfc3984Init, Rfc3984Free, Rfc3984Control, Rfc3984Process, Rfc3984SetRtpBufFunc,
};

u32 Rfc3984GetAllocNum(void)
{
    return kAllocNum;
}

// Allocates nothing: it states the size and alignment of the two blocks, and the caller obtains
// them before calling Init.
u32 Rfc3984Alloc(const Rfc3984InitParam *param, VidMemTab *table)
{
    if (param == nullptr) {
        return RFC3984_ERR_NULL_PARAM;
    }
    if (table == nullptr) {
        return RFC3984_ERR_NULL_TABLE;
    }
    table[0] = VidMemTab{RFC3984_HANDLE_SIZE, RFC3984_ALIGN, 0, 0};
    table[1] = VidMemTab{RFC3984_CONTEXT_SIZE, RFC3984_ALIGN, 0, 0};
    return 0;
}

// Builds the context in block 1 and remembers both blocks in the handle. The callbacks are not
// part of it: Rfc3984SetRtpBufFunc has to follow before units can be processed.
u32 Rfc3984Init(Rfc3984Handle *handle, Rfc3984InitParam *param, const VidMemTab *table)
{
    if (param == nullptr) {
        return RFC3984_ERR_NULL_PARAM;
    }
    if (handle == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "Rfc3984Init: rfc3984Handle null!\n");
        return RFC3984_ERR_NULL_HANDLE;
    }
    if (table == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "Rfc3984Init: VidMemTab null!\n");
        return RFC3984_ERR_NULL_TABLE;
    }
    u32 ret = CheckTable(handle, table);
    if (ret != 0) {
        return ret;
    }
    auto *c = reinterpret_cast<Rfc3984Mgnt *>(table[1].aligned);
    *c = Rfc3984Mgnt{};
    handle->pContext = c;
    // Cleared until all parameters have been accepted, so the error returns below leave a handle
    // that the other calls refuse.
    handle->udwCheck = 0;
    for (u32 i = 0; i < kAllocNum; ++i) {
        // Rfc3984Free later reads the blocks back from here, as the caller's table need not
        // outlive this call.
        handle->rawBase[i] = table[i].base;
        handle->alignedBase[i] = table[i].aligned;
        handle->size[i] = table[i].size;
    }
    if (param->DebugLevel > 3) {
        JVQV_LOG(JVQV_LOG_ERROR, "Rfc3984Init: The DebugLevel %d is out of range! will be set to RFC_ERROR_LEVEL.\n",
                 param->DebugLevel);
        // Corrected in the caller's own record, not only in the context.
        param->DebugLevel = 1;
    }
    if (param->eChnType < RFC3984_PACK_CHN || param->eChnType > RFC3984_UNPACK_CHN) {
        JVQV_LOG(JVQV_LOG_ERROR, "Rfc3984Init: The eChnType %d is out of range! \n", param->eChnType);
        return RFC3984_ERR_CHN_TYPE;
    }
    if (param->eInType < RFC3984_IN_RAW || param->eInType > RFC3984_IN_RTP) {
        JVQV_LOG(JVQV_LOG_ERROR, "Rfc3984Init: The eInType %d is out of range! \n", param->eInType);
        return RFC3984_ERR_IN_TYPE;
    }
    // The packet size matters only when packing, so an unpack channel may be set up with a value
    // outside the range.
    if (param->eChnType == RFC3984_PACK_CHN) {
        if (!PackSizeOk(param->udwMaxPackSize)) {
            JVQV_LOG(JVQV_LOG_ERROR, "Rfc3984Init: The udwMaxPackSize %d is invalid, must be large than %d, and small than %d.\n",
                     param->udwMaxPackSize, RFC3984_MIN_PACK - 1, RFC3984_MAX_PACK);
            return RFC3984_ERR_PACK_SIZE;
        }
        if (param->udwMaxPackSize > RFC3984_GOOD_PACK) {
            JVQV_LOG(JVQV_LOG_WARNING, "Rfc3984Init: Warning! the udwMaxPackSize %d is too big, max packet size of %d would be good!\n",
                     param->udwMaxPackSize, RFC3984_GOOD_PACK);
        }
    }
    c->udwChnNo = param->udwChnNo;
    c->udwDecNo = param->udwDecNo;
    c->udwChnSwitch = param->udwChnSwitch;
    c->eChnType = param->eChnType;
    c->eInType = param->eInType;
    c->udwProtocol = param->udwProtocol;
    c->udwMaxPackSize = param->udwMaxPackSize;
    c->udwPackFrmRate = param->udwPackFrmRate;
    // The invalid value means that nothing has been seen yet: the first unit then supplies the
    // timestamp, and the first packet the starting sequence number.
    c->udwPreTimeStamp = JVQV_INVALID_U32;
    c->udwPacketMode = param->udwPacketMode;
    c->udwPackSeqNo = JVQV_INVALID_U32;
    c->udwCfgCsrc = param->udwCsrcCount & 0x0Fu;
    c->udwCurCsrc = c->udwCfgCsrc;
    c->bEnableFuANum = param->bEnableFuANum;
    c->udwOutSeqNo = JVQV_INVALID_U32;
    c->udwPreRecvSeqNo = JVQV_INVALID_U32;
    c->aucRtpHead[0] = 0x80;
    c->aucRtpHead[1] = static_cast<u8>(param->udwPayloadType & 0x7Fu);
    c->pfnPrint = param->pfnPrint;
    c->DebugLevel = static_cast<i32>(param->DebugLevel);
    // Last step: from here on HandleOk accepts the handle.
    handle->udwCheck = RFC3984_CHECK_VALUE;
    return 0;
}

// Frees no memory itself. It copies the block addresses into the caller's table and clears the
// channel, which on a pack channel sends the units still held. The caller then releases the
// blocks, so the callbacks must still work at this point.
u32 Rfc3984Free(Rfc3984Handle *handle, VidMemTab *table)
{
    if (handle == nullptr) {
        return RFC3984_ERR_NULL_HANDLE;
    }
    if (table == nullptr) {
        return RFC3984_ERR_NULL_TABLE;
    }
    for (u32 i = 0; i < kAllocNum; ++i) {
        table[i].size = handle->size[i];
        table[i].base = handle->rawBase[i];
        table[i].aligned = handle->alignedBase[i];
    }
    (void)Rfc3984Clear(handle);
    return 0;
}

u32 Rfc3984SetRtpBufFunc(Rfc3984Handle *handle, Rfc3984GetFreeRtpBufFn getFreeRtpBuf, Rfc3984BufFn rtnStmBuf,
                         Rfc3984BufFn sndFullRtpBuf)
{
    // All three callbacks are required together; if one is missing, those set earlier stay in
    // place.
    if (getFreeRtpBuf == nullptr || rtnStmBuf == nullptr || sndFullRtpBuf == nullptr) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "Rfc3984SetRtpBufFunc: getFreeRtpBuf or sndFullRtpBuf or rtnStmBuf is null.\n");
        return RFC3984_ERR_NO_CALLBACK;
    }
    if (HandleOk(handle) != 0) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "Rfc3984SetRtpBufFunc: CheckData is error.\n");
        return RFC3984_ERR_CHECK;
    }
    Rfc3984Mgnt *c = Rfc3984Ctx(handle);
    c->getFreeRtpBuf = getFreeRtpBuf;
    c->rtnStmBuf = rtnStmBuf;
    c->sndFullRtpBuf = sndFullRtpBuf;
    return 0;
}

u32 Rfc3984Clear(Rfc3984Handle *handle)
{
    if (HandleOk(handle) != 0) {
        return HandleOk(handle);
    }
    Rfc3984Mgnt *c = Rfc3984Ctx(handle);
    if (c->eChnType == RFC3984_PACK_CHN) {
        u32 ret = 0;
        // Held units are sent, not thrown away. Without callbacks there is no way to send them, so
        // the link is left alone.
        if (c->stLink.udwPending > 0 && c->sndFullRtpBuf != nullptr) {
            ret = Rfc3984PackLinkBufProc(c);
            if (ret != 0) {
                RFC_PRINT(c, 0, "Rfc3984PackLinkBufProc: Chn %d type %d error!\n", c->udwChnNo, c->eChnType);
            }
        }
        c->udwStapLen = 0;
        return ret;
    }
    if (c->eChnType == RFC3984_UNPACK_CHN) {
        Rfc3984UnpackClear(c);
        return 0;
    }
    RFC_PRINT(c, 0, "Rfc3984Clear: Chn %d type %d error!\n", c->udwChnNo, c->eChnType);
    return RFC3984_ERR_CHN_TYPE;
}

// The record's type depends on the command: the two query commands fill an Rfc3984Status, the
// others read an Rfc3984InitParam, of which only the field for that command is used.
u32 Rfc3984Control(Rfc3984Handle *handle, u32 cmd, void *record)
{
    const u32 ok = HandleOk(handle);
    if (ok != 0) {
        return ok;
    }
    Rfc3984Mgnt *c = Rfc3984Ctx(handle);
    if (cmd < ECENC_GET_STATUS || cmd > RFC3984_SET_PROTOCOL) {
        RFC_PRINT(c, 0, "Rfc3984Control: Chn %d EcEncCmd 0x%08x is overflow!\n", c->udwChnNo, cmd);
        return RFC3984_ERR_CMD;
    }
    if (record == nullptr) {
        RFC_PRINT(c, 0, "Rfc3984Control: Chn %d pStructAddr pointer is empty!\n", c->udwChnNo);
        return RFC3984_ERR_NULL_CMD;
    }
    if (cmd == ECENC_GET_STATUS || cmd == ECENC_GET_CONFIGINFO) {
        auto *st = static_cast<Rfc3984Status *>(record);
        *st = Rfc3984Status{};
        st->udwChnNo = c->udwChnNo;
        st->udwChnSwitch = c->udwChnSwitch;
        st->eChnType = c->eChnType;
        st->DebugLevel = static_cast<u32>(c->DebugLevel);
        std::memcpy(st->audwCount, c->audwCount, sizeof(st->audwCount));
        st->eInType = c->eInType;
        st->udwPayloadType = c->aucRtpHead[1];
        st->udwPackFrmRate = c->udwPackFrmRate;
        st->udwMaxPackSize = MaxPack(c);
        return 0;
    }
    const auto *p = static_cast<const Rfc3984InitParam *>(record);
    switch (cmd) {
    case RFC3984_SET_SWITCH:
        c->udwChnSwitch = p->udwChnSwitch;
        // With the switch off, later units are sent whole and no longer look at the link, so what
        // it holds must go out now.
        if (p->udwChnSwitch == 0) {
            (void)Rfc3984Clear(handle);
        }
        break;
    case RFC3984_SET_DEBUG_LEVEL: c->DebugLevel = static_cast<i32>(p->DebugLevel); break;
    case RFC3984_SET_CHANNEL:
        RFC_PRINT(c, 1, "Rfc3984Control: Set channel cmd: %d, now don't support!\n", cmd);
        // Accepted without effect: the caller gets 0, but the channel stays as it was.
        return 0;
    case RFC3984_SET_MAX_PACK:
        if (!PackSizeOk(p->udwMaxPackSize)) {
            RFC_PRINT(c, 0, "Rfc3984Control: Chn %d set the udwMaxPackSize %d is invalid, must be large than %d, and small than %d.\n",
                      c->udwChnNo, p->udwMaxPackSize, RFC3984_MIN_PACK - 1, RFC3984_MAX_PACK);
            return RFC3984_ERR_PACK_SIZE;
        }
        if (p->udwMaxPackSize > RFC3984_GOOD_PACK) {
            RFC_PRINT(c, 1, "Rfc3984Control: Warning! Chn %d set the udwMaxPackSize %d is too big, max packet size of %d would be good!\n",
                      c->udwChnNo, p->udwMaxPackSize, RFC3984_GOOD_PACK);
        }
        // The counterpart of the atomic read in MaxPack. A unit being packed meanwhile may see
        // either size, but never a torn value.
        __atomic_store_n(&c->udwMaxPackSize, p->udwMaxPackSize, __ATOMIC_RELAXED);
        RFC_PRINT(c, 2, "Rfc3984Control: Chn %d set the udwMaxPackSize: %d.\n", c->udwChnNo, c->udwMaxPackSize);
        break;
    case RFC3984_SET_FRM_RATE: c->udwPackFrmRate = p->udwPackFrmRate; break;
    // Masked to seven bits, because the top bit of this header byte is the marker, which is set
    // per packet.
    case RFC3984_SET_PT: c->aucRtpHead[1] = static_cast<u8>(p->udwPayloadType & 0x7Fu); break;
    case RFC3984_SET_CSRC:
        c->udwCfgCsrc = p->udwCsrcCount & 0x0Fu;
        c->udwCurCsrc = c->udwCfgCsrc;
        break;
    default: c->udwProtocol = p->udwProtocol; break;
    }
    return 0;
}

// Entry for both directions. Once a buffer gets past the handle and callback checks the module is
// responsible for it, and the length errors give it back too; on an earlier error return it has
// not been touched.
u32 Rfc3984Process(Rfc3984Handle *handle, u8 *buf, i32 len, u32 timestamp, u32 marker, i32 fragCount)
{
    const u32 ok = HandleOk(handle);
    if (ok != 0) {
        return ok;
    }
    Rfc3984Mgnt *c = Rfc3984Ctx(handle);
    if (c->getFreeRtpBuf == nullptr || c->sndFullRtpBuf == nullptr || c->rtnStmBuf == nullptr) {
        RFC_PRINT(c, 0, "Rfc3984Process: Chn %d getFreeRtpBuf or sndFullRtpBuf or rtnStmBuf is null!\n", c->udwChnNo);
        return RFC3984_ERR_NO_CALLBACK;
    }
    if (buf == nullptr) {
        // A null buffer is passed on as an empty packet by an unpack channel, while a pack channel
        // only prints it. Neither counts as an error.
        if (c->eChnType == RFC3984_UNPACK_CHN) {
            c->sndFullRtpBuf(c->udwChnNo, nullptr, 0);
        } else {
            RFC_PRINT(c, 0, "Rfc3984Process: Chn %d RtpData buf pointer is null.\n", c->udwChnNo);
        }
        return 0;
    }
    c->audwCount[RFC3984_CNT_IN]++;
    const u32 heap = JVQV_GetHeapSizeByBuffType(JVQV_STMPROC_BUF_ENC_FRAME);
    // A negative length is caught by the first test, before the cast would turn it into a large
    // number.
    if (len < 2 || static_cast<u32>(len) >= heap) {
        RFC_PRINT(c, 0, "Rfc3984Process: Chn %d RtpLen %d error or invalid heapSize[%u], return buf!\n", c->udwChnNo,
                  len, heap);
        c->rtnStmBuf(c->udwChnNo, buf, len);
        return RFC3984_ERR_UNIT_LEN;
    }
    // For RTP input the header decides: the timestamp and marker arguments are replaced by those
    // in the packet.
    if (c->eInType == RFC3984_IN_RTP && len >= 12) {
        timestamp = Rfc3984Get32(buf + 4);
        marker = buf[1] >> 7;
    }
    if (c->udwPreTimeStamp == JVQV_INVALID_U32) {
        c->udwPreTimeStamp = timestamp;
    }
    c->udwCurTimeStamp = timestamp;
    c->ucCurMark = static_cast<u8>(marker != 0 ? 1 : 0);
    u32 ret = 0;
    if (c->eChnType == RFC3984_PACK_CHN) {
        Rfc3984LinkEntry u{buf, static_cast<u32>(len), static_cast<u32>(len), timestamp, c->ucCurMark,
                           c->eInType};
        if (c->eInType == RFC3984_IN_RTP) {
            // Header length from the CSRC count: a count of 2 gives 20 bytes. Anything shorter
            // than 12 bytes is treated as all header, so the next test refuses it.
            const i32 hdr = len >= 12 ? 12 + 4 * (buf[0] & 0x0F) : len;
            if (len - hdr < 1) {
                RFC_PRINT(c, 0, "Rfc3984PackFuARtp: Chn %d rtp data len %d error.\n", c->udwChnNo, len);
                c->rtnStmBuf(c->udwChnNo, buf, len);
                return RFC3984_ERR_UNIT_LEN;
            }
            // Only nalLen shrinks; the difference from bufLen tells the packing code where the NAL
            // unit starts.
            u.nalLen = static_cast<u32>(len - hdr);
        }
        ret = c->udwChnSwitch == 0 ? SendUnitWhole(c, u) : PackProcess(c, u, fragCount);
    } else if (c->eChnType == RFC3984_UNPACK_CHN) {
        ret = c->udwChnSwitch == 0 ? Rfc3984UnpackWhole(c, buf, len)
                                   : (c->udwProtocol == RFC3984_PROTO_H265 ? Rfc3984UnPackProcessH265(handle, buf, len)
                                                                           : Rfc3984UnPackProcessH264(handle, buf, len));
    } else {
        RFC_PRINT(c, 0, "Rfc3984Process: Chn %d chn type %d of Chn %d error, rtn stm buf.\n", c->udwChnNo, c->eChnType,
                  c->udwChnNo);
        c->rtnStmBuf(c->udwChnNo, buf, len);
    }
    // Updated after packing, because LinkUnit compares the new timestamp with that of the unit
    // before.
    c->udwPreTimeStamp = c->udwCurTimeStamp;
    return ret;
}

// Runs the whole set-up: ask for the block sizes, allocate, then Init. It returns a ready handle
// or null, and on null it has released what it had allocated.
Rfc3984Handle *Rfc3984CreateHandle(const Rfc3984IntfcFxns *intfc, Rfc3984InitParam *param)
{
    if (intfc == nullptr || param == nullptr) {
        return nullptr;
    }
    const u32 num = intfc->GetAllocNum();
    if (num != kAllocNum) {
        return nullptr;
    }
    VidMemTab table[kAllocNum] = {};
    if (intfc->Alloc(param, table) != 0) {
        return nullptr;
    }
    for (u32 i = 0; i < num; ++i) {
        if (MemMalloc(&table[i]) != 0) {
            // Only the blocks before the failed one exist, so only those are released.
            for (u32 j = 0; j < i; ++j) {
                MemFree(&table[j]);
            }
            return nullptr;
        }
    }
    // The handle lives inside block 0, so it must not be freed by its own address;
    // Rfc3984FreeHandle is the way to release it.
    auto *h = reinterpret_cast<Rfc3984Handle *>(table[0].aligned);
    h->pIntfc = intfc;
    if (intfc->Init(h, param, table) != 0) {
        for (u32 i = 0; i < num; ++i) {
            MemFree(&table[i]);
        }
        return nullptr;
    }
    return h;
}

u32 Rfc3984FreeHandle(Rfc3984Handle *handle)
{
    if (handle == nullptr || handle->pIntfc == nullptr) {
        return 1;
    }
    // The table is on the stack because the handle itself lies in block 0: once the first block is
    // freed, its record of the second can no longer be read.
    VidMemTab table[kAllocNum] = {};
    if (handle->pIntfc->Free(handle, table) != 0) {
        return 1;
    }
    for (u32 i = 0; i < kAllocNum; ++i) {
        MemFree(&table[i]);
    }
    return 0;
}

// Gives the number the next packet will carry, or JVQV_INVALID_U32 if none has been sent or set. A
// replacement channel can be started from it with Rfc3984SetPackSeqNo.
u32 Rfc3984GetPackSeqNo(const Rfc3984Handle *handle, u32 *seq)
{
    if (HandleOk(handle) != 0 || seq == nullptr) {
        return 1;
    }
    *seq = static_cast<const Rfc3984Mgnt *>(handle->pContext)->udwPackSeqNo;
    return 0;
}

u32 Rfc3984SetPackSeqNo(Rfc3984Handle *handle, u32 seq)
{
    if (HandleOk(handle) != 0) {
        return 1;
    }
    // Only the low 16 bits are used when the number is taken. Setting JVQV_INVALID_U32 makes the
    // channel choose its starting number afresh.
    Rfc3984Ctx(handle)->udwPackSeqNo = seq;
    return 0;
}

u32 Rfc3984SetSsrc(Rfc3984Handle *handle, u32 ssrc)
{
    if (HandleOk(handle) != 0) {
        return 1;
    }
    // Takes effect for raw input only; packets made from RTP input keep the SSRC they arrived
    // with.
    Rfc3984Ctx(handle)->udwSsrc = ssrc;
    return 0;
}

}  // extern "C"
