/*
 * rfc3984, unpack side: one received H.264 or H.265 RTP packet in, one packet
 * per NAL unit out (FU units as their rebuilt first fragment followed by the
 * later fragments as received), with loss counting and the I-frame request
 * throttle. Every read of the packet is checked against its length.
 */
#include <cstring>

#include "jvqv_trace.h"
#include "rfc3984_internal.h"

extern "C" u32 JVQV_GetCodecRecvFullIFrameFlag(u32 decNo);
extern "C" void JVQV_TestDotAdd(u32 counter);

namespace {

struct Codec {
    const char *fn;      /* print prefix */
    u32 hdrLen;          /* payload header bytes: 1 H.264, 2 H.265 */
    u32 fuCounter;
    u32 apCounter;
    u32 dotFuDrop;       /* dots of an abandoned FU unit */
    u32 dotFuLost;
    u32 dotOpenDrop;
    u32 dotOpenLost;
    u32 fuType;
    u32 apType;
    u32 maxSingle;       /* single NAL unit types run up to it */
    u32 discardType;     /* PACSI (kept as success) or SEI (refused) */
    u32 discardSlot;     /* status counter of a discard */
    u32 discardStat;
    u32 discardResult;
    const char *discardText;
    i32 discardAbove;    /* debug level the discard text needs */
};

const Codec kH264 = {"Rfc3984UnPackProcessH264", 1, STMPROC_UNPACK_FU_A, STMPROC_UNPACK_STAP_A, 80, 81, 82, 83, 28, 24,
                     23, 30, RFC3984_CNT_PACSI, STMPROC_UNPACK_PACSI, 0,
                     "Rfc3984UnPackProcessH264: Chn %d discard rfc3984 packet mode: nal_type = %d!\n", 2};
const Codec kH265 = {"Rfc3984UnPackProcessH265", 2, STMPROC_UNPACK_H265_FU_A, STMPROC_UNPACK_H265_STAP_A, 340, 341,
                     343, 344, 49, 48, 47, 39, RFC3984_CNT_UNSUPPORTED, STMPROC_UNPACK_H265_SEI, RFC3984_ERR_UNSUPPORTED,
                     "Rfc3984UnPackProcessH265: Chn %d unpack a SEI packet ! Lost.\n", 1};

i32 HeadLen(const u8 *rtp)
{
    return 12 + 4 * (rtp[0] & 0x0F);
}

void Back(Rfc3984Mgnt *c, u8 *buf, i32 len)
{
    c->rtnStmBuf(c->udwChnNo, buf, len);
}

void HandOn(Rfc3984Mgnt *c, u8 *buf, i32 len)
{
    c->audwCount[RFC3984_CNT_OUT]++;
    c->sndFullRtpBuf(c->udwChnNo, buf, len);
}

void StampOut(Rfc3984Mgnt *c, u8 *pkt)
{
    Rfc3984Put16(pkt + 2, static_cast<u16>(c->udwOutSeqNo));
    c->udwOutSeqNo = (c->udwOutSeqNo + 1) & 0xFFFFu;
}

void AdvanceOut(Rfc3984Mgnt *c)
{
    c->udwOutSeqNo = (c->udwOutSeqNo + 1) & 0xFFFFu;
}

/* Drops a held first fragment; with none and one-stream debugging, tells the assembler of the loss. */
void DropHeld(Rfc3984Mgnt *c, u32 dotDrop, u32 dotLost, const char *lostText)
{
    if (c->pucFuBuf != nullptr) {
        JVQV_TestDotAdd(dotDrop);
        c->sndFullRtpBuf(c->udwChnNo, c->pucFuBuf, 0);
    } else if (g_ulJvqvDisOneStream == 1) {
        RFC_PRINT(c, 0, lostText, c->udwChnNo);
        JVQV_TestDotAdd(dotLost);
        c->sndFullRtpBuf(c->udwChnNo, nullptr, 0);
    }
    c->pucFuBuf = nullptr;
}

void ResetFu(Rfc3984Mgnt *c)
{
    c->bFuInProgress = 0;
    c->udwFuLen = 0;
    c->bFuHandedOn = 0;
}

u32 UnpackFu(Rfc3984Mgnt *c, const Codec &k, u8 *pkt, i32 len, u32 lost)
{
    const i32 off = HeadLen(pkt);
    const i32 frag = len - off - static_cast<i32>(k.hdrLen) - 1;
    if (lost > 0 && c->bFuInProgress != 0) {
        RFC_PRINT(c, 0, "Rfc3984UnPackFuA: Chn %d find lost pkt(%d), have fus, buf still not find fu-end! \n", c->udwChnNo,
                  lost);
        ResetFu(c);
        c->audwCount[RFC3984_CNT_FU_ERR]++;
        Back(c, pkt, len);
        DropHeld(c, k.dotFuDrop, k.dotFuLost, "Rfc3984UnPackFuA: Chn %d find lost pkt, Discard it\n");
        return RFC3984_ERR_FU;
    }
    if (frag <= 0) {
        RFC_PRINT(c, 1, "Rfc3984UnPackFuA: error! Chn %d nal length (%d, %d) is invalid! \n", c->udwChnNo, len, frag);
        Back(c, pkt, len);
        c->audwCount[RFC3984_CNT_FU_ERR]++;
        DropHeld(c, k.dotFuDrop, k.dotFuLost, "Rfc3984UnPackFuA: Chn %d find lost pkt, Discard it\n");
        ResetFu(c);
        return RFC3984_ERR_FU;
    }
    const u8 fuHdr = pkt[off + static_cast<i32>(k.hdrLen)];
    if ((fuHdr & 0x80u) != 0) {
        if (c->bFuInProgress != 0 || c->pucFuBuf != nullptr) {
            if (c->bFuHandedOn == 0) {
                RFC_PRINT(c, 0, "Rfc3984UnPackFuAStart: error! Chn %d receive a start FU-A(e=%d), but pre FUs data(0x%08x) is already valid! Seq[%u] TS[%u]\n",
                          c->udwChnNo, (fuHdr >> 6) & 1, c->udwFuLen, Rfc3984Get16(pkt + 2), Rfc3984Get32(pkt + 4));
                DropHeld(c, k.dotFuDrop, k.dotFuLost, "Rfc3984UnPackFuA: Chn %d find lost pkt, Discard it\n");
                c->audwCount[RFC3984_CNT_FU_ERR]++;
                if (lost == 0) {
                    AdvanceOut(c);
                }
            }
            ResetFu(c);
            c->pucFuBuf = nullptr;
        }
        u8 *out = nullptr;
        i32 size = RFC3984_BUF_SIZE;
        const i32 outLen = len - 4 * (pkt[0] & 0x0F) - 1;
        const u32 ret = c->getFreeRtpBuf(c->udwChnNo, &out, &size);
        if (ret != 0 || out == nullptr || size < RFC3984_BUF_SIZE || size < outLen) {
            RFC_PRINT(c, 0, "Rfc3984UnPackFuAStart: error! Chn %d can't get FU-A buf! buf size %d.\n", c->udwChnNo,
                      RFC3984_BUF_SIZE);
            if (ret == 0 && out != nullptr) {
                Back(c, out, size);
            }
            Back(c, pkt, len);
            return RFC3984_ERR_FU;
        }
        c->audwCount[RFC3984_CNT_IN]++;
        std::memcpy(out, pkt, 12);
        out[0] = static_cast<u8>(out[0] & 0xF0u);
        StampOut(c, out);
        if (k.hdrLen == 1) {
            out[12] = static_cast<u8>((pkt[off] & 0x60u) | (fuHdr & 0x1Fu));
        } else {
            const u16 ph = Rfc3984Get16(pkt + off);
            Rfc3984Put16(out + 12, static_cast<u16>(((fuHdr & 0x3Fu) << 9) | (ph & 0x01FFu)));
        }
        std::memcpy(out + 12 + k.hdrLen, pkt + off + static_cast<i32>(k.hdrLen) + 1, static_cast<size_t>(frag));
        Back(c, pkt, len);
        if ((fuHdr & 0x40u) != 0) {
            HandOn(c, out, outLen);
            if (k.hdrLen == 2) {
                c->audwCount[RFC3984_CNT_H265_DONE]++;
            }
            return 0;
        }
        c->pucFuBuf = out;
        c->udwFuLen = static_cast<u32>(outLen);
        c->bFuInProgress = 1;
        return 0;
    }
    if (c->bFuInProgress == 0) {
        RFC_PRINT(c, 0, "Rfc3984UnPackFuA: error! Chn %d receive a mid or end FU-A(e=%d), but pre FUs data is invalid!\n",
                  c->udwChnNo, (fuHdr >> 6) & 1);
        Back(c, pkt, len);
        c->audwCount[RFC3984_CNT_FU_ERR]++;
        DropHeld(c, k.dotFuDrop, k.dotFuLost, "Rfc3984UnPackFuA: Chn %d find lost pkt, Discard it\n");
        if (lost == 0) {
            AdvanceOut(c);
        }
        return RFC3984_ERR_FU;
    }
    if (c->pucFuBuf != nullptr) {
        HandOn(c, c->pucFuBuf, static_cast<i32>(c->udwFuLen));
        c->pucFuBuf = nullptr;
        c->bFuHandedOn = 1;
    }
    RFC_PRINT(c, 2, "Rfc3984UnPackFuA H264: SndFullRtpBuf Chn[%u] Seq[%u] timeStamp[%u] bit1M[%u]\n", c->udwChnNo,
              Rfc3984Get16(pkt + 2), Rfc3984Get32(pkt + 4), pkt[1] >> 7);
    HandOn(c, pkt, len);
    if ((fuHdr & 0x40u) != 0) {
        ResetFu(c);
        if (k.hdrLen == 2) {
            c->audwCount[RFC3984_CNT_H265_DONE]++;
        }
    }
    return 0;
}

u32 UnpackAggregate(Rfc3984Mgnt *c, const Codec &k, u8 *pkt, i32 len)
{
    const i32 off = HeadLen(pkt) + static_cast<i32>(k.hdrLen);
    if (len - off < 1) {
        RFC_PRINT(c, 0, "Rfc3984UnPackStapA: Chn %d receive invalid stap-a packet: length(%d %d) error!\n", c->udwChnNo,
                  len, off);
        Back(c, pkt, len);
        return RFC3984_ERR_STAP;
    }
    const bool marker = (pkt[1] & 0x80u) != 0;
    i32 pos = off;
    u32 result = 0;
    while (len - pos >= 3) {
        const i32 size = Rfc3984Get16(pkt + pos);
        pos += 2;
        if (size > len - pos) {
            result = 1;
            break;
        }
        if (size >= 2037) {
            RFC_PRINT(c, 0, k.hdrLen == 1 ? "Rfc3984SendOneRtp: Chn %d STAP-A error!, udwNalSize = %d.\r\n"
                                          : "H265UnPackStapA: Chn %d STAP-A error!, udwNalSize = %d.\r\n",
                      c->udwChnNo, size);
            pos += size;
            continue;
        }
        u8 *out = nullptr;
        i32 bufSize = RFC3984_BUF_SIZE;
        const u32 ret = c->getFreeRtpBuf(c->udwChnNo, &out, &bufSize);
        if (ret != 0 || out == nullptr || bufSize < RFC3984_BUF_SIZE || bufSize < size + 12) {
            RFC_PRINT(c, 0, "Rfc3984SendOneRtp: Chn %d STAP can't get a free buf for packing RTP, %d, %d, %d.\r\n",
                      c->udwChnNo, size, bufSize, len);
            if (ret == 0 && out != nullptr) {
                Back(c, out, bufSize);
            }
            Back(c, pkt, len);
            return RFC3984_ERR_NO_BUF;
        }
        c->audwCount[RFC3984_CNT_IN]++;
        std::memcpy(out, pkt, 12);
        out[0] = static_cast<u8>(out[0] & 0xF0u);
        const bool last = len - (pos + size) < 3;
        out[1] = static_cast<u8>((out[1] & 0x7Fu) | (last && marker ? 0x80u : 0u));
        StampOut(c, out);
        std::memcpy(out + 12, pkt + pos, static_cast<size_t>(size));
        pos += size;
        HandOn(c, out, size + 12);
    }
    Back(c, pkt, len);
    c->audwCount[RFC3984_CNT_STAP_SPLIT]++;
    return result;
}

/* Steps shared by both protocols: loss count, I-frame request, numbering. The loss, or -1 to stop. */
i64 CountLoss(Rfc3984Handle *h, const Codec &k, u8 *pkt, i32 len, bool keyPkt, bool pacsi)
{
    Rfc3984Mgnt *c = Rfc3984Ctx(h);
    const u32 cur = Rfc3984Get16(pkt + 2);
    u32 lost = 0;
    if (c->udwPreRecvSeqNo != JVQV_INVALID_U32) {
        lost = (cur - c->udwPreRecvSeqNo - 1u) & 0xFFFFu;
        RFC_PRINT(c, 2, "%s: DecNo %u Chn %d, PreSeqNum(%d), CurSeqNum(%d)!\n", k.fn, c->udwDecNo, c->udwChnNo,
                  c->udwPreRecvSeqNo, cur);
    }
    if (lost > 0 && !keyPkt) {
        JVQV_TestDotAdd(k.hdrLen == 1 ? 157u : 342u);
        if (c->udwDecNo < JVQV_STMPROC_DEC_NO_NUM && JVQV_GetCodecRecvFullIFrameFlag(c->udwDecNo) != 0) {
            g_ulJvqvRecvFullIFrame[c->udwDecNo] = 0;
        }
        JVQV_TRACE(JVQV_TRACE_ERROR, "RFC3984 DecNo %u check lost packets! udwLostPkt[%u], PreSeqNum(%d), CurSeqNum(%d)!",
                   c->udwDecNo, lost, c->udwPreRecvSeqNo, cur);
        (void)Rfc3984IFrameReq(h, 1);
        RFC_PRINT(c, 0, "%s: DecNo %u Chn %d lost %d packets, PreSeqNum(%d), CurSeqNum(%d)!\n", k.fn, c->udwDecNo,
                  c->udwChnNo, lost, c->udwPreRecvSeqNo, cur);
        c->audwCount[RFC3984_CNT_LOST] += lost;
    }
    (void)Rfc3984IFrameReq(h, 0);
    if (!(lost > 0 && pacsi)) {
        c->udwOutSeqNo = ((c->udwOutSeqNo == JVQV_INVALID_U32 ? cur : c->udwOutSeqNo) + lost) & 0xFFFFu;
        c->udwPreRecvSeqNo = cur;
    }
    if (len <= 13 + 4 * (pkt[0] & 0x0F)) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "sdwRtpLtn is invalid!");
        Back(c, pkt, len);
        return -1;
    }
    return lost;
}

/* A non-FU packet arrived: an open FU unit is abandoned. */
void CloseOpenFu(Rfc3984Mgnt *c, const Codec &k, u32 type, u32 lost)
{
    if (c->bFuInProgress == 0) {
        return;
    }
    RFC_PRINT(c, 0, "%s: Chn %d have FUs data, but now receive a Non-FU pkt, nal_type = %d!\n", k.fn, c->udwChnNo,
              type);
    JVQVStmProcStat(STMPROC_UNPACK_UNVALID_PACK);
    ResetFu(c);
    c->audwCount[RFC3984_CNT_FU_ERR]++;
    if (lost == 0) {
        AdvanceOut(c);
    }
    DropHeld(c, k.dotOpenDrop, k.dotOpenLost, k.hdrLen == 1 ? "Rfc3984UnPackProcessH264: Chn %d have lost packet, Discard it!\n"
                                                           : "Rfc3984UnPackProcessH265: Chn %d have lost packet, Discard it!\n");
}

u32 Unsupported(Rfc3984Mgnt *c, const Codec &k, u8 *pkt, i32 len, u32 type, u32 counter)
{
    RFC_PRINT(c, 0, "%s: Chn %d don't support rfc3984 packet mode: nal_type = %d!\n", k.fn, c->udwChnNo, type);
    c->audwCount[RFC3984_CNT_UNSUPPORTED]++;
    JVQVStmProcStat(counter);
    Back(c, pkt, len);
    return RFC3984_ERR_UNSUPPORTED;
}

/* One packet by its NAL type: FU fragment, aggregation, discard, single unit or unsupported. */
u32 Dispatch(Rfc3984Mgnt *c, const Codec &k, u8 *pkt, i32 len, u32 lost, u32 type)
{
    u32 ret = 0;
    if (type == k.fuType) {
        JVQVStmProcStat(k.fuCounter);
        ret = UnpackFu(c, k, pkt, len, lost);
        if (ret != 0) {
            RFC_PRINT(c, 0, "%s: Chn %d unpack a FU-A packet fail! udwLostPkt %d.\n", k.fn, c->udwChnNo, lost);
        }
        return ret;
    }
    if (type == k.apType) {
        JVQVStmProcStat(k.apCounter);
        ret = UnpackAggregate(c, k, pkt, len);
        if (ret != 0) {
            RFC_PRINT(c, 0, "%s: Chn %d unpack a STAP-A packet fail! udwLostPkt %d.\n", k.fn, c->udwChnNo, lost);
        }
    } else if (type == k.discardType) {
        RFC_PRINT(c, k.discardAbove, k.discardText, c->udwChnNo, type);
        c->audwCount[k.discardSlot]++;
        JVQVStmProcStat(k.discardStat);
        Back(c, pkt, len);
        ret = k.discardResult;
    } else if (type <= k.maxSingle) {
        JVQVStmProcStat(STMPROC_UNPACK_SINGLE_PACK);
        StampOut(c, pkt);
        HandOn(c, pkt, len);
    } else {
        ret = Unsupported(c, k, pkt, len, type, STMPROC_UNPACK_OTHER_PACK);
    }
    CloseOpenFu(c, k, type, lost);
    return ret;
}

}  // namespace

/* Switch 0: the packet goes on with the unpack numbering. */
u32 Rfc3984UnpackWhole(Rfc3984Mgnt *c, u8 *buf, i32 len)
{
    if (c->eInType != RFC3984_IN_RTP || len < 12) {
        RFC_PRINT(c, 0, "Rfc3984SendOneRtp: Chn %d curr input type is %d, pucBuf is NULL.\r\n", c->udwChnNo, c->eInType);
        Back(c, buf, len);
        return RFC3984_ERR_INPUT;
    }
    if (c->udwOutSeqNo == JVQV_INVALID_U32) {
        c->udwOutSeqNo = Rfc3984Get16(buf + 2);
    }
    StampOut(c, buf);
    HandOn(c, buf, len);
    return 0;
}

void Rfc3984UnpackClear(Rfc3984Mgnt *c)
{
    if (c->udwFuLen != 0) {
        ResetFu(c);
        AdvanceOut(c);
    }
    ResetFu(c);
    if (c->pucFuBuf != nullptr && c->sndFullRtpBuf != nullptr) {
        c->sndFullRtpBuf(c->udwChnNo, c->pucFuBuf, 0);
    }
    c->pucFuBuf = nullptr;
}

u32 Rfc3984UnPackProcessH264(Rfc3984Handle *h, u8 *pkt, i32 len)
{
    Rfc3984Mgnt *c = Rfc3984Ctx(h);
    if (pkt == nullptr) {
        RFC_PRINT(c, 0, "Rfc3984UnPackProcessH264: Chn %d pucRtpData is null!\r\n", c->udwChnNo);
        return RFC3984_ERR_INPUT;
    }
    if (len <= 11) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "sdwRtpLtn is invalid!");
        Back(c, pkt, len);
        return RFC3984_ERR_SHORT;
    }
    JVQVStmProcStat(STMPROC_UNPACK_RTP_PROC);
    const bool pacsi = Rfc3894IsPacsiPkg(pkt, len) != 0;
    const bool sps = Rfc3894GetH264NalType(pkt, len) == 7;
    const i64 lost = CountLoss(h, kH264, pkt, len, sps || pacsi, pacsi);
    if (lost < 0) {
        return RFC3984_ERR_SHORT;
    }
    return Dispatch(c, kH264, pkt, len, static_cast<u32>(lost), pkt[HeadLen(pkt)] & 0x1Fu);
}

u32 Rfc3984UnPackProcessH265(Rfc3984Handle *h, u8 *pkt, i32 len)
{
    Rfc3984Mgnt *c = Rfc3984Ctx(h);
    if (pkt == nullptr) {
        return RFC3984_ERR_INPUT;
    }
    if (len <= 11) {
        JVQV_TRACE(JVQV_TRACE_ERROR, "sdwRtpLtn is invalid!");
        Back(c, pkt, len);
        return RFC3984_ERR_SHORT;
    }
    JVQVStmProcStat(STMPROC_UNPACK_RTP_PROC);
    const bool vps = Rfc3894IsH265VpsPkg(pkt, len) != 0;
    const i64 lost = CountLoss(h, kH265, pkt, len, vps, false);
    if (lost < 0) {
        return RFC3984_ERR_SHORT;
    }
    return Dispatch(c, kH265, pkt, len, static_cast<u32>(lost), (pkt[HeadLen(pkt)] >> 1) & 0x3Fu);
}

extern "C" {

u32 Rfc3984IFrameReq(Rfc3984Handle *handle, u32 force)
{
    if (handle == nullptr || handle->pContext == nullptr || handle->udwCheck != RFC3984_CHECK_VALUE) {
        return RFC3984_ERR_NULL_HANDLE;
    }
    Rfc3984Mgnt *c = Rfc3984Ctx(handle);
    const u32 now = JVQV_CLK_getltime();
    const u32 elapsed = now - c->udwLastIReqMs;
    if (elapsed < RFC3984_IFRAME_GAP_MS) {
        if (force != 0) {
            c->bIReqPending = 1;
        }
        return 0;
    }
    if (force == 0 && c->bIReqPending == 0) {
        return 0;
    }
    TagJvqvSmsg msg{};
    msg.routeWord = JVQV_ROUTE_PLAIN;
    msg.usMsgID = VID_SUB_DEC_REQ_IFRAME;
    msg.ulParam1 = c->udwDecNo;
    const u32 cpu = JVQV_GetLocalCpuId();
    const u32 ret = JVQV_SendMsg(cpu, TASKIDX_VCODEC, cpu, TASKIDX_VSPR, &msg);
    if (ret != 0) {
        RFC_PRINT(c, 0, "Rfc3984IFrameReq: DecNo %d Requst I Frame fail!\r\n", c->udwChnNo);
        return ret;
    }
    JVQV_TRACE(JVQV_TRACE_ERROR, "RFC3984 Req I Frame Suc!");
    JVQV_TestDotAdd(158);
    if (c->bIReqPending != 0) {
        JVQV_TestDotAdd(159);
    }
    c->udwLastIReqMs = now;
    c->bIReqPending = 0;
    RFC_PRINT(c, 0, "Rfc3984IFrameReq: Fast Update I Req: DecNo = %d, result = %d!\r\n", c->udwDecNo, ret);
    return 0;
}

u32 Rfc3894GetH264NalType(const u8 *rtp, i32 len)
{
    if (rtp == nullptr || len < 13 || len < HeadLen(rtp) + 1) {
        JVQV_TRACE(JVQV_TRACE_WARNING, "rtpLen is invalid");
        return 31;
    }
    const i32 off = HeadLen(rtp);
    const u32 type = rtp[off] & 0x1Fu;
    if (type == 28 || type == 24) {
        const i32 need = type == 28 ? off + 2 : off + 4;
        if (len < need) {
            JVQV_TRACE(JVQV_TRACE_WARNING, "rtpLen is invalid");
            return 31;
        }
        return type == 28 ? (rtp[off + 1] & 0x1Fu) : (rtp[off + 3] & 0x1Fu);
    }
    return type;
}

u32 Rfc3894IsSpsPkg(const u8 *rtp, i32 len)
{
    const u32 type = Rfc3894GetH264NalType(rtp, len);
    if (type == 7) {
        JVQV_TRACE(JVQV_TRACE_WARNING, "Current is SPS Package, nal_type[%u].", type);
        return 1;
    }
    return 0;
}

u32 Rfc3894IsPacsiPkg(const u8 *rtp, i32 len)
{
    const u32 type = Rfc3894GetH264NalType(rtp, len);
    if (type == 30) {
        JVQV_TRACE(JVQV_TRACE_WARNING, "Current is Pacsi Package, nal_type[%u].", type);
        return 1;
    }
    return 0;
}

u32 Rfc3894GetH265NalType(const u8 *rtp, i32 len)
{
    if (rtp == nullptr || len < 12 || len < 17 + 4 * (rtp[0] & 0x0F)) {
        return 0;
    }
    const i32 off = HeadLen(rtp);
    const u32 type = (rtp[off] >> 1) & 0x3Fu;
    if (type == 49) {
        return rtp[off + 2] & 0x3Fu;
    }
    if (type == 48) {
        return (rtp[off + 4] >> 1) & 0x3Fu;
    }
    return type;
}

u32 Rfc3894IsH265VpsPkg(const u8 *rtp, i32 len)
{
    const u32 type = Rfc3894GetH265NalType(rtp, len);
    if (type == 32) {
        JVQV_TRACE(JVQV_TRACE_WARNING, "Current is VPS Package, nal_type[%u].", type);
        return 1;
    }
    return 0;
}

}  // extern "C"
