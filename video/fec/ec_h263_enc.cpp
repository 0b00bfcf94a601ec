/*
 * H.263 TND encoder: groups the packets of a protected frame (at most 24),
 * marks them in the payload header's R field, appends the TND trailer and
 * sends the group's XOR check packets after its data packets. Groups left
 * without check packets by the skip setting leave as received.
 */
#include <string.h>

#include "ec_h263_tnd.h"

using namespace ech263;

namespace {

constexpr u32 kGroupMax = 24;
constexpr u32 kPosMax = 35;
/* The trailer must fit the 2048-byte buffer. */
constexpr u32 kMarkableMax = VID_EC_RTP_BUF_LEN - kTrailerLen;

u32 ChanNo(const tagEcEncMgnt *m) { return m->stInit.udwChanNo; }

// Picks the matrix by group size: 1 to 10 packets use 5, 11 to 15 use 7, 16 to 20 use 8, and 21 to
// 24 use 9.
u32 MatrixFor(u32 n)
{
    if (n > 20) {
        return 9;
    }
    if (n >= 16) {
        return 8;
    }
    return n >= 11 ? 7 : 5;
}

/* A check row's buffer: taken from the pool on first use. */
u8 *CheckBuf(tagEcEncMgnt *m, u32 row, const char *fn, bool *fresh)
{
    EC_ENC_SLOT_S &s = m->astCheck[row];
    *fresh = false;
    // The row already has a running XOR, which must be kept, so fresh stays false.
    if (s.pucBuf != nullptr) {
        return s.pucBuf;
    }
    u8 *buf = nullptr;
    u32 size = VID_EC_RTP_BUF_LEN;
    if (m->pfnGetFreeRtpBuf(ChanNo(m), &buf, &size) != 0 || buf == nullptr) {
        EC_TRACE(1, "%s: get verify buffer error\n", fn);
        return nullptr;
    }
    if (size < VID_EC_RTP_BUF_LEN) {
        EC_TRACE(1, "%s: the verify length(%d) error\n", fn, size);
        // A buffer that is too small goes back with length 0; the caller gets null and leaves the
        // row out.
        m->pfnSndFullRtpBuf(ChanNo(m), buf, 0);
        return nullptr;
    }
    s.pucBuf = buf;
    s.udwLen = 0;
    m->stH263.audwChkSum[row] = 0;
    *fresh = true;
    return buf;
}

void SendData(tagEcEncMgnt *m, u8 *rtp, u32 len)
{
    // Numbers are given at sending time from the counter shared with the check packets, so the
    // output is numbered without holes in sending order.
    EcSetRtpSeq(rtp, m->usNextOutSeq++);
    m->sdwCurFrmDByts += (i32)(len - kRtpHead);
    m->stStat.udwH263TndBufSnd++;
    m->pfnSndFullRtpBuf(ChanNo(m), rtp, len);
}

void GroupClosed(tagEcEncMgnt *m)
{
    // The next group gets a new number, which lets the receiver tell neighbouring groups of one
    // frame apart. Flush does not advance it, as its packets leave without a trailer.
    m->stH263.udwPos = 0;
    m->udwGroupNo++;
    m->udwGroupPktCnt = 0;
}

/* Sends the held data packets unprotected and gives back any check buffer
 * (a partial check has no header and must not go out). */
void Flush(tagEcEncMgnt *m)
{
    for (u32 i = 0; i < m->udwGroupPktCnt; ++i) {
        EC_ENC_SLOT_S &s = m->astData[i];
        // No trailer was added to these packets, so the mark set when they were held has to be
        // removed again.
        ClearR(s.pucBuf + kRtpHead);
        SetMarker(s.pucBuf, false);
        SendData(m, s.pucBuf, s.udwLen);
        s = EC_ENC_SLOT_S{};
    }
    for (u32 r = 0; r < kMaxChecks; ++r) {
        EC_ENC_SLOT_S &s = m->astCheck[r];
        if (s.pucBuf != nullptr) {
            m->pfnSndFullRtpBuf(ChanNo(m), s.pucBuf, 0);
            s = EC_ENC_SLOT_S{};
        }
    }
    m->stH263.udwPos = 0;
    m->udwGroupPktCnt = 0;
}

// Appends the trailer to one data packet and folds its payload into each check row covering its
// position. It must run before the packet is sent, while the buffer is still held.
u32 TndCheckPacket(tagEcEncMgnt *m, u8 *rtp, u32 len)
{
    EC_ENC_H263_S &st = m->stH263;
    if (len < VID_EC_RTP_MIN_LEN || len > kMarkableMax) {
        EC_TRACE(1, "EcEncH263TndCheckPacket: the Pktlen(%d) is out of range\n", len);
        return VID_ECENC_ERR_RTP_LEN;
    }
    if (st.ucMat >= kMatNum) {
        EC_TRACE(1, "EcEncH263TndCheckPacket: the TndMatNo(%d) is out of range\n", st.ucMat);
        return 0x81000030u;
    }
    // The position advances with every packet that gets this far, so it follows the sending order
    // within the group.
    u32 pos = st.udwPos++;
    st.usCounter++;
    WriteTrailer(rtp + len, Descriptor(st.ucMat, m->udwGroupNo, false), (u8)pos, st.usCounter);
    // The length excludes the trailer just written, so the XOR covers the payload alone, including
    // its payload header.
    u32 xl = len - kRtpHead;
    if (xl > kXorMax) {
        EC_TRACE(1, "EcEncH263TndCheckPacket: the sdwCheckLen(%d) is out of range\n", xl);
        return VID_ECENC_ERR_RTP_LEN;
    }
    const TndMatrix &mt = kTndMat[st.ucMat];
    if (pos > kPosMax || pos >= mt.d || mt.c > kMaxChecks) {
        EC_TRACE(1, "EcEncH263TndCheckPacket: ucCNodes(%d) or ucDNodeNo(%d) error\n", mt.c, pos);
        return 0x81000014u;
    }
    const u8 *src = rtp + kRtpHead;
    for (u32 r = 0; r < mt.c; ++r) {
        if (!Covers(mt, r, pos)) {
            continue;
        }
        bool fresh = false;
        u8 *buf = CheckBuf(m, r, "EcEncH263TndCheckPacket", &fresh);
        if (buf == nullptr) {
            continue;
        }
        EC_ENC_SLOT_S &s = m->astCheck[r];
        if (fresh) {
            // The first payload is copied and the rest zeroed up to kXorMax, so that a longer
            // payload can be XORed in later without picking up old bytes.
            memcpy(buf + 16, src, xl);
            memset(buf + 16 + xl, 0, kXorMax - xl);
        } else {
            for (u32 i = 0; i < xl; ++i) {
                buf[16 + i] ^= src[i];
            }
        }
        // Payloads of 900, 1000 and 600 bytes give a field of 1000 and a sum of 2500; a receiver
        // missing the last one gets 600 by subtraction.
        if (xl > s.udwLen) {
            s.udwLen = xl;
        }
        st.audwChkSum[r] += xl;
    }
    return VID_EC_OK;
}

u32 TndSendVryPacket(tagEcEncMgnt *m, u32 ts, bool frameEnded)
{
    EC_ENC_H263_S &st = m->stH263;
    if (st.ucMat >= kMatNum) {
        EC_TRACE(1, "EcEncH263TndSendVryPacket: ucTndMatNo is out of range.\n");
        return 0x81000030u;
    }
    const TndMatrix &mt = kTndMat[st.ucMat];
    // The real number of data packets, which lets the receiver treat the matrix's unused positions
    // as empty.
    u8 dataCnt = (u8)m->udwGroupPktCnt;
    for (u32 r = 0; r < mt.c; ++r) {
        bool fresh = false;
        // A row that covered no packet of this group gets its buffer here and goes out with an
        // empty XOR field and sum 0.
        u8 *buf = CheckBuf(m, r, "EcEncH263TndSendVryPacket", &fresh);
        if (buf == nullptr) {
            continue;
        }
        EC_ENC_SLOT_S &s = m->astCheck[r];
        u32 l = s.udwLen;
        WriteCheckFrame(buf, l, ts, (u16)st.audwChkSum[r], dataCnt, Descriptor(st.ucMat, m->udwGroupNo, true),
                        (u8)(mt.d + r), st.usCounter);
        // The frame's marker moves to the group's last check packet, since EndGroup took it off
        // the data packets.
        SetMarker(buf, frameEnded && r + 1 == mt.c);
        EcSetRtpSeq(buf, m->usNextOutSeq++);
        m->sdwCurFrmCByts += (i32)(l + kCheckExtra - kRtpHead);
        m->stStat.udwH263TndBufSnd++;
        m->pfnSndFullRtpBuf(ChanNo(m), buf, l + kCheckExtra);
        s = EC_ENC_SLOT_S{};
    }
    GroupClosed(m);
    return VID_EC_OK;
}

/* Ends the held group: data packets out, then its check packets unless the
 * skip setting leaves this group without. */
u32 EndGroup(void *handle, u32 ts, bool frameEnded)
{
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    EC_ENC_H263_S &st = m->stH263;
    u32 n = m->udwGroupPktCnt;
    if (n == 0) {
        return VID_EC_OK;
    }
    // With udwTndSkipGroup = 2, the counter reaches 1 and 2 for unprotected groups, then 3
    // protects the next and is reset. A setting of 0 protects every group.
    st.udwSkip++;
    // Must be set before the packets are processed, as the trailers and the check rows are built
    // from it.
    st.ucMat = (u8)MatrixFor(n);
    bool protect = st.udwSkip >= m->stInit.udwTndSkipGroup + 1;
    u32 rc = VID_EC_OK;
    for (u32 i = 0; i < n; ++i) {
        EC_ENC_SLOT_S &s = m->astData[i];
        u32 len = s.udwLen;
        if (protect) {
            rc |= TndCheckPacket(m, s.pucBuf, len);
            SetMarker(s.pucBuf, false);
            len += kTrailerLen;
        } else {
            /* Unprotected groups leave as received. */
            ClearR(s.pucBuf + kRtpHead);
        }
        SendData(m, s.pucBuf, len);
        // The buffer was passed on by SendData, so the slot drops it before the next group.
        s = EC_ENC_SLOT_S{};
    }
    if (protect) {
        rc |= TndSendVryPacket(m, ts, frameEnded);
        st.udwSkip = 0;
    } else {
        GroupClosed(m);
    }
    // Changed parameters are applied between groups, so that one group is built under a single
    // setting.
    if (m->udwParamsChange != 0) {
        EcEncConfigParams(handle, 0);
    }
    return rc;
}

/* Packets the codec cannot mark: a header other than the plain 12 bytes
 * (CSRCs, extension), no room for the payload header or the trailer, or a
 * mode C payload header, which has no field for the EC type. */
bool Markable(const u8 *rtp, u32 len)
{
    // The low five bits of the first byte are the extension flag and CSRC count. In RFC 2190, both
    // top bits set in the payload header mean mode C.
    return (rtp[0] & 0x1F) == 0 && len >= kRtpHead + kPldHead && len <= kMarkableMax &&
           (rtp[kRtpHead] & 0xC0) != 0xC0;
}

} // namespace

// Takes one packet and holds it until its group is full or the frame ends. A refused non-null
// packet of bad length is given back with length 0.
u32 EcEncH263Process(void *handle, u8 *rtp, u32 len)
{
    if (static_cast<tagEcEncHandle *>(handle)->sdwCheckData != VID_ECENC_CHECK_DATA) {
        EC_TRACE(1, "EcEncH263Process: CheckData is error.\n");
        return VID_ECENC_ERR_CHECK_DATA;
    }
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    if (rtp == nullptr) {
        EC_TRACE(1, "EcEncH263Process: pucRtpData is null.\n");
        return VID_ECENC_ERR_NULL_RTP;
    }
    if (len > VID_EC_RTP_BUF_LEN || len <= kRtpHead) {
        EC_TRACE(1, "EcEncH263Process: Rtp packet lenght[%d] error!", len);
        m->pfnSndFullRtpBuf(ChanNo(m), rtp, 0);
        return VID_ECENC_ERR_RTP_LEN;
    }
    EC_ENC_H263_S &st = m->stH263;
    m->stStat.udwH263TndBufGet++;
    u32 ts = EcGetRtpTs(rtp);
    bool marker = (rtp[1] & 0x80) != 0;
    u32 rc = VID_EC_OK;
    // The protection setting is read at the start of a frame, after a marker or on the first
    // packet, so a change takes effect with the next frame.
    if (!st.bSeen || m->udwLastMark != 0) {
        st.bProtected = m->stInit.udwOpenFlag != 0 ? 1 : 0;
    } else if (ts != m->udwLastTs) {
        EC_TRACE(1, "err: has no marker in pre-frame packets,TS(0x%08X-0x%08X)\r\n", m->udwLastTs, ts);
        // The timestamp changed without a marker, so the held packets belong to an older frame and
        // leave unprotected before this one.
        EcEncH263TndPktsClear(handle);
    }
    st.bSeen = 1;
    m->udwLastMark = marker ? 1 : 0;
    m->udwLastTs = ts;
    m->ucEcType = VID_EC_ENC_TYPE_STND;
    if (m->stInit.udwH263Plus != 0 || st.bProtected == 0) {
        return EcEncPassOn(m, rtp, len);
    }
    if (!Markable(rtp, len)) {
        /* Passes unprotected, after the group held before it. */
        rc |= EndGroup(handle, ts, false);
        SendData(m, rtp, len);
        return rc;
    }
    // Marked before the group is built, because the XOR covers the payload header and must match
    // the bytes sent.
    SetTndR(rtp + kRtpHead);
    m->astData[m->udwGroupPktCnt++] = EC_ENC_SLOT_S{ rtp, len };
    // Closing at 24 resets the count, so the next packet starts at slot 0 again.
    if (m->udwGroupPktCnt == kGroupMax || marker) {
        rc |= EndGroup(handle, ts, marker);
    }
    return rc;
}

// Drops protection for the held packets and then applies waiting parameters, as no group is open
// any more.
void EcEncH263TndPktsClear(void *handle)
{
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    Flush(m);
    if (m->udwParamsChange != 0) {
        EcEncConfigParams(handle, 0);
    }
}

void EcEncH263TndPktsInitClear(void *handle) { Flush(EcEncMgntOf(handle)); }

void EcEncH263Clear(void *handle)
{
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    EcEncH263TndPktsInitClear(handle);
    // The next packet then counts as a frame start: the protection setting is read again and its
    // timestamp is not compared with the old one.
    m->stH263.bSeen = 0;
}
