/*
 * jvqv_stmproc_packetproc_dec: H.264 and H.265 frame assembly. The payload
 * module hands over one complete NAL-unit packet at a time (or a null packet
 * for a lost frame); each is written as Annex B behind the 36-byte head of the
 * channel's frame buffer (type 5), and the frame goes to the decoder at its
 * marker or at the next frame's start (jvqv_stmproc_packetproc.cpp sends it).
 * A frame never grows past its buffer: the pool's buffers may be smaller than
 * the largest frame, so the limit is the smaller of the two.
 */
#include <cstring>

#include "jvqv_ctrl_records.h"
#include "jvqv_stmproc_internal.h"

namespace {

constexpr u32 kHeadLen = sizeof(JVQV_STMPROC_RAW_STM_HEAD_S);
// Every NAL unit that is not a fragment gets this four-byte Annex B prefix. The space checks must
// count it along with the payload.
constexpr u32 kStartCodeLen = 4;
constexpr u8 kStartCode[kStartCodeLen] = {0, 0, 0, 1};
// Result private to pre-processing: the packet needs no more work and, unless it was null, has
// already been handed back. The caller turns it into JVQV_OK.
constexpr u32 kConsumed = 0x4000001u;
constexpr u32 kThinEvery = 1000;
constexpr u32 kPacsiType = 30;

// Lost-frame logs of pre-processing, VSPR only.
u32 g_lostFrameLogCnt = 0;

// Inner parameters of one packet.
struct JvqvUnpackInerParam {
    u32 bIsFu;
    // Type of the NAL unit inside the packet. It differs from udwOuterNaluType for fragments and
    // aggregates: an H.264 packet whose payload starts with 0x7C has outer type 28, while this
    // type comes from the byte after it.
    u32 udwNaluType;
    u32 udwCsrcLen;
    u32 udwTimeStamp;
    // Stays 0 unless the packet is a fragment, so the append step can subtract it without a test.
    u32 udwFuHdrLen;
    u32 udwMark;
    u32 udwOuterNaluType;
    u32 udwTsDiff;
};

bool H265(const JVQV_STMPROC_RECV_CHN_S *chn)
{
    return chn->stDecConfig.udwDecProto == RFC3984_PROTO_H265;
}

// Subtracts the smaller from the larger, so the order of the two timestamps does not matter: 93000
// and 90000 give 3000 either way.
u32 AbsDiff(u32 a, u32 b)
{
    return a > b ? a - b : b - a;
}

// Ends this module's use of the packet. It must run once per packet and only after the payload has
// been copied, since the bytes belong to the callback's owner again afterwards.
void ReturnPacket(const JVQV_STMPROC_RECV_CHN_S *chn, u8 *pkt, u32 len)
{
    if (chn->pfnRtnBuf != nullptr) {
        chn->pfnRtnBuf(pkt, len, JVQV_STMPROC_BUF_RECV_RTP);
    }
}

// The first byte of the payload that each kind must hold: past it lies the NAL unit proper.
u32 PayloadHeadLen(u32 outer)
{
    switch (outer) {
    case 28:
        return 2;  // FU indicator, FU header
    case 49:
        return 3;  // payload header, FU header
    case 24:
        return 4;  // STAP-A header, size, first unit header
    case 48:
        return 5;  // AP header, size, first unit header byte
    default:
        return 1;
    }
}

// The loss is counted even when no frame was open, because DropWrongFrame accepts a null buffer.
void DropFrameState(JVQV_STMPROC_RECV_CHN_S *chn)
{
    JVQV_STMPROC_RECV_RAW_INFO_S &raw = chn->stRawStmInfo;
    DropWrongFrame(chn);
    raw.udwPreRtpMark = 0;
    raw.udwLostFrameNum++;
}

// Records the length of a VPS, SPS or PPS by its type number in either codec; other types leave
// the stored lengths alone. The callers pass a length without the start code.
void NoteParamSetLen(JVQV_STMPROC_RECV_RAW_INFO_S &raw, u32 type, u32 len)
{
    if (type == 32) {
        raw.udwVpsLen = len;
    } else if (type == 7 || type == 33) {
        raw.udwSpsLen = len;
    } else if (type == 8 || type == 34) {
        raw.udwPpsLen = len;
    }
}

}  // namespace

extern "C" {

// A heap size of 0 falls back to the constant, and a heap size above the constant is cut to it.
// Allocation, return and both space checks use this one value, so they agree on where the buffer
// ends.
u32 JVQVStmProcRawFrameCapacity(void)
{
    const u32 heap = JVQVStmProcAdaptGetHeapSize(JVQV_STMPROC_BUF_RAW_FRAME);
    return heap != 0 && heap < JVQV_STMPROC_RAW_FRAME_LEN ? heap : JVQV_STMPROC_RAW_FRAME_LEN;
}

// Gives the open frame buffer back without sending it and clears the frame's state. A second call
// finds a null pointer and returns nothing twice. The length passed is the buffer's capacity, not
// the bytes filled so far.
void DropWrongFrame(JVQV_STMPROC_RECV_CHN_S *chn)
{
    JVQV_STMPROC_RECV_RAW_INFO_S &raw = chn->stRawStmInfo;
    if (raw.pucRawStmBuf != nullptr && chn->pfnRtnBuf != nullptr) {
        chn->pfnRtnBuf(raw.pucRawStmBuf, JVQVStmProcRawFrameCapacity(), JVQV_STMPROC_BUF_RAW_FRAME);
    }
    raw.pucRawStmBuf = nullptr;
    raw.udwCurDataSize = 0;
    raw.udwCurFrmTimeStamp = 0;
    raw.udwCurFrmMark = 0;
}

// Tells whether the marker bit may close a frame for this channel. Where the result is 0, the
// frame stays open until a packet that starts the next one flushes it.
u32 JVQVStmProcUnpackGetFrameEndFlag(const JVQV_STMPROC_RECV_CHN_S *chn, u32 marker)
{
    const u32 type = chn->stDecConfig.udwStmType;
    if (type == 2 || type == 3) {
        return marker;
    }
    if (type == 0) {
        // The value is read once into a local, so both range tests see the same number even if it
        // is changed meanwhile. Relaxed order gives no guarantee about other fields.
        const u32 cap = __atomic_load_n(&chn->stDecConfig.udwSecCap, __ATOMIC_RELAXED);
        return cap >= 3 && cap <= 5 ? marker : 0u;
    }
    return 0;
}

}  // extern "C"

namespace {

// Finds the inner type and, for fragments, sets the flag and header length that the copy steps
// rely on. For H.264 type 28 with FU header 0x85, the low five bits give 5; for H.265 type 49 with
// FU header 0x93, the low six bits give 19.
u32 JVQVStmProcUnpackRtp2RawStmGetPayloadNaluType(const u8 *pkt, u32 len, JvqvUnpackInerParam *p)
{
    const u32 at = 12 + p->udwCsrcLen;
    // Reads past the packet's end yield 0 instead of touching memory outside it.
    auto byte = [&](u32 i) -> u32 { return at + i < len ? pkt[at + i] : 0u; };
    switch (p->udwOuterNaluType) {
    case 28:
        p->bIsFu = 1;
        p->udwFuHdrLen = 2;
        return byte(1) & 0x1Fu;
    case 49:
        p->bIsFu = 1;
        p->udwFuHdrLen = 3;
        return byte(2) & 0x3Fu;
    case 24:
        return byte(3) & 0x1Fu;
    case 48:
        return (byte(4) >> 1) & 0x3Fu;
    default:
        return p->udwOuterNaluType;
    }
}

// Validates the packet and fills p before anything is copied. With JVQV_OK or JVQV_ERR the packet
// still belongs to the caller; with kConsumed the caller must not touch it again.
u32 JVQVStmProcUnpackRtp2RawStmPreProcess(JVQV_STMPROC_RECV_CHN_S *chn, u8 *pkt, u32 len, JvqvUnpackInerParam *p)
{
    JVQV_STMPROC_RECV_RAW_INFO_S &raw = chn->stRawStmInfo;
    if (pkt == nullptr || len == 0) {
        JVQV_TestDotAdd(raw.pucRawStmBuf != nullptr ? 85 : 84);
        DropFrameState(chn);
        // Logs the first loss and then every thousandth. After the log at count 1000 the counter
        // goes to 1001 and is cut back to 1, so it never overflows.
        if (g_lostFrameLogCnt++ % kThinEvery == 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "Check not full frame stm!Discard it!LostNum[%d]\n", raw.udwLostFrameNum);
        }
        if (g_lostFrameLogCnt > kThinEvery) {
            g_lostFrameLogCnt -= kThinEvery;
        }
        return kConsumed;
    }
    // The RTP header and the payload head the kind needs must lie inside the packet.
    if (len < 12 || 12 + 4u * (pkt[0] & 0x0Fu) >= len) {
        JVQVStmProcStat(STMPROC_UNPACK_UNVALID_PACK);
        JVQV_LOG(JVQV_LOG_ERROR, "rtp packet length %u error. udwDecNo %u.\n", len, chn->stDecConfig.udwDecNo);
        ReturnPacket(chn, pkt, len);
        return kConsumed;
    }
    p->udwMark = pkt[1] >> 7;
    // The low four bits count four-byte CSRC entries. With two entries this is 8, the payload
    // starts at byte 20, and the check above has ensured at least 21 bytes.
    p->udwCsrcLen = 4u * (pkt[0] & 0x0Fu);
    p->udwTimeStamp = (static_cast<u32>(pkt[4]) << 24) | (static_cast<u32>(pkt[5]) << 16) |
                      (static_cast<u32>(pkt[6]) << 8) | pkt[7];
    const u8 first = pkt[12 + p->udwCsrcLen];
    const u32 proto = chn->stDecConfig.udwDecProto;
    if (proto == RFC3984_PROTO_H264) {
        p->udwOuterNaluType = first & 0x1Fu;
    } else if (proto == RFC3984_PROTO_H265) {
        // The H.265 type sits in bits 1 to 6 of the first header byte: 0x26 gives 19.
        p->udwOuterNaluType = (first >> 1) & 0x3Fu;
    } else {
        JVQV_LOG(JVQV_LOG_ERROR, "Not supported proto %u!", proto);
        return JVQV_ERR;
    }
    // The earlier check ensured only one payload byte. Fragments and aggregates need more: an
    // H.264 fragment without CSRC entries needs 14 bytes. This also keeps the unsigned subtraction
    // in the append step from wrapping.
    if (12 + p->udwCsrcLen + PayloadHeadLen(p->udwOuterNaluType) > len) {
        JVQVStmProcStat(STMPROC_UNPACK_UNVALID_PACK);
        JVQV_LOG(JVQV_LOG_ERROR, "rtp packet length %u error. udwDecNo %u.\n", len, chn->stDecConfig.udwDecNo);
        ReturnPacket(chn, pkt, len);
        return kConsumed;
    }
    p->udwNaluType = JVQVStmProcUnpackRtp2RawStmGetPayloadNaluType(pkt, len, p);
    // Leaves before the previous-marker and previous-type fields are updated, so a discarded
    // packet does not affect how the next one is judged.
    if (p->udwOuterNaluType == kPacsiType) {
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG,
                      "JVQVStmProcUnpackH264Rtp2RawStm: Chn %d receive a PACSI prefix NALU, discard!\n",
                      chn->stChnPublic.udwChnID);
        ReturnPacket(chn, pkt, len);
        return kConsumed;
    }
    const u32 t = p->udwNaluType;
    if (t == 5 || (t >= 19 && t <= 21)) {
        chn->stRunInfo.udwLastIFTimeMs = JVQVStmProcAdaptGetMsTime();
        (void)JVQV_GetSysTimeEx(&chn->stRunInfo.stLastIFTime);
    }
    // A parameter set that arrives while a frame is open, with no marker on the packet before it,
    // means that frame never finished. If the marker was seen, the frame is kept, and the start
    // step can send it.
    if ((t == 7 || t == 32) && raw.pucRawStmBuf != nullptr && raw.udwPreRtpMark != 1) {
        // This test only chooses the log text; the frame is dropped in both cases.
        if (raw.udwPreRtpIsKeyNalu == 1 || JVQV_GetCodecRecvFullIFrameFlag(chn->stDecConfig.udwDecNo) != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "Haven't recv mark package of pre frame, discard current RawStmBuf!");
        } else {
            JVQV_LOG(JVQV_LOG_ERROR, "Codec haven't recv I frame yet, current RawStmBuf should be sent!");
        }
        DropWrongFrame(chn);
    }
    // Must follow the test above, which needs the marker of the packet before this one.
    raw.udwPreRtpMark = p->udwMark;
    // Taken before the start step overwrites the stored timestamp. For a frame of one packet it is
    // therefore the distance from the previous timestamp, not 0.
    p->udwTsDiff = AbsDiff(p->udwTimeStamp, raw.udwCurFrmTimeStamp);
    return JVQV_OK;
}

// Opens a frame with this packet. A nonzero return makes the caller stop at once, while a failure
// in *status lets it carry on and report the error at the end.
u32 JVQVStmProcUnpackRtp2RawStmBegin(JVQV_STMPROC_RECV_CHN_S *chn, u8 *pkt, u32 len, u32 frameStart, JvqvUnpackInerParam *p,
                                     u32 *status)
{
    if (chn == nullptr || pkt == nullptr || p == nullptr || status == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "input args invalid!.\n");
        return JVQV_ERR;
    }
    JVQV_STMPROC_RECV_RAW_INFO_S &raw = chn->stRawStmInfo;
    // The caller comes here with an open buffer only when frameStart is set, so the old frame is
    // always flushed before its pointer is replaced below.
    if (frameStart != 0 && raw.pucRawStmBuf != nullptr) {
        *status = JVQVStmProcSendRawStm2Dec(chn, AbsDiff(p->udwTimeStamp, raw.udwCurFrmTimeStamp));
        if (*status != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "JVQVStmProcUnpackRtp2RawStmBegin: fail to send raw stm to dec!\n");
        }
        raw.udwCurDataSize = 0;
        raw.udwCurFrmTimeStamp = p->udwTimeStamp;
        raw.udwCurFrmMark = 0;
        // Cleared whatever the send returned, so the buffer is neither appended to nor returned
        // from here afterwards.
        raw.pucRawStmBuf = nullptr;
    }
    // Tested after the flush, so the previous frame still goes out. No buffer is open after this
    // return, so later packets also come here until one that is not a fragment opens a frame.
    if (p->bIsFu != 0) {
        JVQV_LOG(JVQV_LOG_ERROR,
                 "JVQVStmProcUnpackRtp2RawStmBegin: error! a fu-a pkt found in start of frame! udwDecNo %d, "
                 "\nudwTimeStamp %d, udwCurFrmTimeStamp %d, pktNum %d.\n",
                 chn->stDecConfig.udwDecNo, p->udwTimeStamp, raw.udwCurFrmTimeStamp, chn->stRunInfo.udwFrameNo);
        ReturnPacket(chn, pkt, len);
        return JVQV_ERR;
    }
    u32 want = JVQVStmProcRawFrameCapacity();
    u8 *frame = chn->pfnGetBuf != nullptr ? static_cast<u8 *>(chn->pfnGetBuf(&want, JVQV_STMPROC_BUF_RAW_FRAME))
                                          : nullptr;
    if (frame == nullptr) {
        ReturnPacket(chn, pkt, len);
        JVQVStmDecReqIFrameProc(chn, 1);
        JVQV_LOG(JVQV_LOG_WARNING, "stmproc dec[%u] REQUEST_I_FRAME", chn->stDecConfig.udwDecNo);
        return JVQV_ERR;
    }
    JVQVStmDecReqIFrameProc(chn, 0);
    raw.pucRawStmBuf = frame;
    raw.udwCurFrmMark = p->udwMark;
    // The frame carries its own timestamp, also when the one before ended at its marker.
    raw.udwCurFrmTimeStamp = p->udwTimeStamp;
    std::memcpy(frame + kHeadLen, kStartCode, kStartCodeLen);
    const u32 payload = len - 12 - p->udwCsrcLen;  // at least the NAL header: pre-processing checked it
    // Example: a 20-byte payload needs 36 + 4 + 20 = 60 bytes.
    if (kHeadLen + kStartCodeLen + payload > JVQVStmProcRawFrameCapacity()) {
        JVQV_LOG(JVQV_LOG_ERROR, "JVQVStmProcUnpackRtp2RawStmBegin: rtp packet length %u error. udwDecNo %u.\n", len,
                 chn->stDecConfig.udwDecNo);
        // The return value is JVQV_OK with the error in *status. The caller then finds no open
        // buffer, skips the marker's send and returns that status.
        DropWrongFrame(chn);
        *status = JVQV_ERR;
        ReturnPacket(chn, pkt, len);
        return JVQV_OK;
    }
    NoteParamSetLen(raw, p->udwNaluType, payload);
    std::memcpy(frame + kHeadLen + kStartCodeLen, pkt + 12 + p->udwCsrcLen, payload);
    // The size counts from the start of the buffer, head included, so it is also the offset at
    // which the next packet is appended.
    raw.udwCurDataSize = kHeadLen + kStartCodeLen + payload;
    ReturnPacket(chn, pkt, len);
    return JVQV_OK;
}

// Appends to the open frame. The caller must have checked that a frame buffer exists, since it is
// not tested here.
u32 JVQVStmProcUnpackRtp2RawStmNotBegin(JVQV_STMPROC_RECV_CHN_S *chn, u8 *pkt, u32 len, JvqvUnpackInerParam *p)
{
    if (chn == nullptr || pkt == nullptr || p == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "input args invalid!.\n");
        return JVQV_ERR;
    }
    JVQVStmProcStat(STMPROC_UNPACK_LONG_FRAME);
    JVQV_STMPROC_RECV_RAW_INFO_S &raw = chn->stRawStmInfo;
    const u32 data = len - 12 - p->udwCsrcLen - p->udwFuHdrLen;  // pre-processing kept this non-negative
    const u32 prefix = p->bIsFu != 0 ? 0u : kStartCodeLen;
    const u32 limit = JVQVStmProcRawFrameCapacity();
    // The first test keeps the unsigned subtraction in the second from wrapping. With a limit of
    // 1000 and 990 bytes used, 8 bytes of data plus a 4-byte start code exceed the 10 left and are
    // refused before anything is written.
    if (raw.udwCurDataSize > limit || data + prefix > limit - raw.udwCurDataSize) {
        JVQVStmProcStat(STMPROC_UNPACK_UNVALID_PACK);
        JVQV_LOG(JVQV_LOG_ERROR, "JVQVStmProcUnpackRtp2RawStmNotBegin: frm raw stm is too big, exceed %d! udwDecNo %d.\n",
                 limit, chn->stDecConfig.udwDecNo);
        ReturnPacket(chn, pkt, len);
        return JVQV_ERR;
    }
    NoteParamSetLen(raw, p->udwNaluType, len - 12 - p->udwCsrcLen);
    u8 *dst = raw.pucRawStmBuf + raw.udwCurDataSize;
    if (prefix != 0) {
        std::memcpy(dst, kStartCode, kStartCodeLen);
    }
    std::memcpy(dst + prefix, pkt + 12 + p->udwCsrcLen + p->udwFuHdrLen, data);
    raw.udwCurDataSize += prefix + data;
    ReturnPacket(chn, pkt, len);
    return JVQV_OK;
}

}  // namespace

extern "C" {

// Runs one packet through validation, start detection, copying and, where the marker counts,
// sending. It works on the channel's open frame without taking a lock itself.
u32 JVQVStmProcUnpackRtp2RawStm(JVQV_STMPROC_RECV_CHN_S *chn, u8 *pkt, u32 len)
{
    if (chn == nullptr) {
        JVQV_ERR_TRACE("pstRecvChn is null.\n");
        return JVQV_ERR;
    }
    JVQV_STMPROC_RECV_RAW_INFO_S &raw = chn->stRawStmInfo;
    const bool h265 = H265(chn);
    if (h265 && (pkt == nullptr || len == 0)) {
        JVQV_TestDotAdd(330);
        if (raw.pucRawStmBuf != nullptr) {
            JVQV_TestDotAdd(331);
        }
        DropFrameState(chn);
        JVQV_LOG(JVQV_LOG_ERROR, "Check not full frame stm! Discard it!LostNum[%d]\n", raw.udwLostFrameNum);
    }
    // Zeroing matters: the fragment flag and header length are set only for fragments and are read
    // for every packet.
    JvqvUnpackInerParam p{};
    u32 ret = JVQVStmProcUnpackRtp2RawStmPreProcess(chn, pkt, len, &p);
    if (ret == kConsumed) {
        return JVQV_OK;
    }
    if (ret != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "Not supported proto %u!", chn->stDecConfig.udwDecProto);
        ReturnPacket(chn, pkt, len);
        return JVQV_ERR;
    }
    // Defaults to a new frame, for the case where the check leaves the flag unset.
    u32 frameStart = 1;
    const u32 checked = h265 ? JVQVStmProcH265CheckFrameStart(p.udwOuterNaluType, raw.udwPreRtpNaluType,
                                                              p.udwCsrcLen, pkt, &frameStart, len)
                             : JVQVStmProcCheckFrameStart(p.udwOuterNaluType, raw.udwPreRtpNaluType, p.udwCsrcLen,
                                                          pkt, &frameStart, len);
    u32 pending = JVQV_OK;
    // A failed check does not stop the packet. The error is kept in pending, and the packet is
    // still placed according to frameStart.
    if (checked != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "fail to check Frame Start!\n");
        pending = checked;
    }
    // Stored after the start check, which compares against the previous packet's outer type.
    raw.udwPreRtpNaluType = p.udwOuterNaluType;
    const u32 t = p.udwNaluType;
    // Uses the inner type, so a fragment of an IDR picture counts as a key unit too. The next
    // packet's pre-processing reads this flag.
    raw.udwPreRtpIsKeyNalu = (h265 ? ((t >= 19 && t <= 21) || (t >= 32 && t <= 34)) : (t == 5 || t == 7 || t == 8))
                                 ? 1u
                                 : 0u;
    // With no open buffer the packet goes to the start step even if it was not seen as a frame
    // start.
    if (raw.pucRawStmBuf != nullptr && frameStart == 0) {
        ret = JVQVStmProcUnpackRtp2RawStmNotBegin(chn, pkt, len, &p);
        if (ret != 0) {
            pending = ret;
        }
    } else {
        u32 status = JVQV_OK;
        if (JVQVStmProcUnpackRtp2RawStmBegin(chn, pkt, len, frameStart, &p, &status) != 0) {
            return JVQV_ERR;
        }
        if (status != 0) {
            pending = status;
        }
    }
    // The buffer can be null here when the start step dropped a packet that was too large.
    if (JVQVStmProcUnpackGetFrameEndFlag(chn, p.udwMark) == 1 && raw.pucRawStmBuf != nullptr) {
        const u32 sent = JVQVStmProcSendRawStm2Dec(chn, p.udwTsDiff);
        if (sent != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, h265 ? "JVQVStmProcUnpackH265Rtp2RawStm: fail to send raw stm to dec!\n"
                                          : "JVQVStmProcUnpackH264Rtp2RawStm: fail to send raw stm to dec!\n");
        }
        raw.pucRawStmBuf = nullptr;
        raw.udwCurDataSize = 0;
        // The timestamp outlives the sent frame, so the next packet's difference is measured from
        // it.
        raw.udwCurFrmTimeStamp = p.udwTimeStamp;
        raw.udwCurFrmMark = p.udwMark;
        return sent;
    }
    return pending;
}

// This entry and the H.265 one below do the same work: the codec comes from the channel's
// configured protocol, not from which of them is called.
u32 JVQVStmProcUnpackH264Rtp2RawStm(JVQV_STMPROC_RECV_CHN_S *chn, u8 *pkt, u32 len)
{
    return JVQVStmProcUnpackRtp2RawStm(chn, pkt, len);
}

u32 JVQVStmProcUnpackH265Rtp2RawStm(JVQV_STMPROC_RECV_CHN_S *chn, u8 *pkt, u32 len)
{
    return JVQVStmProcUnpackRtp2RawStm(chn, pkt, len);
}

}  // extern "C"
