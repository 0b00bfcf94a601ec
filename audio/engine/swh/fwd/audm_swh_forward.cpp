/*
 * The switch's forward records and the receive-direction targets: packets
 * the server writes, gathered when they come in PCM pieces, turned into
 * engine messages for the codec cpu's control task and AUDMCTRL.
 */
#include <stddef.h>
#include <string.h>

#include <mutex>

#include "aud_common.h"
#include "aud_log.h"
#include "aud_msg.h"
#include "audm_swh_forward.h"
#include "nuvi_bytes.h"
#include "secbnd.h"

namespace {

// Packets pass through one static record per direction, type and channel. AudmSwhForwardStreamData
// checks their size, counts them and, if asked, gathers them there, then calls the target it was
// given. A target such as AusSwhRecvDecoderPkt or AusSwhRecvRtcpPkt puts channel and length in
// front and sends an engine message. Static storage starts as zero, so BufLen is 0 and a packet of
// one byte or more is refused until AudSwhResetStreamForwardRecord has run.
AudSwhForwardRecord g_records[AUD_SWH_DIRECT_NUM][AUD_SWH_TYPE_NUM][AUD_SWH_CHANNEL_NUM];
// A record is reset by the stream's open on the control task while the
// server's writer may be forwarding into it: one lock per record. Channel 0
// loops a sent packet back through its own record, so the lock is recursive.
std::recursive_mutex g_recordLocks[AUD_SWH_DIRECT_NUM][AUD_SWH_TYPE_NUM][AUD_SWH_CHANNEL_NUM];

// Indexed by the AUD_SWH_TYPE_ and AUD_SWH_DIRECT_ values, so the order has to follow those
// defines. The log calls index without a check of their own; the record lookup at the top of the
// forward has already bounded both.
const char *const kTypeNames[AUD_SWH_TYPE_NUM] = {"raw", "rtp", "vad", "android", "rtcp", "submix"};
const char *const kDirectNames[AUD_SWH_DIRECT_NUM] = {"rcv", "snd"};

constexpr u32 kLogPeriodMs = 20;
// In a piece's second byte this bit marks the last piece of a packet; the rebuilt header carries
// it as the RTP marker.
constexpr u8 kMarkerBit = 0x80;

// The RTP header of a gathered PCM packet, over the header copy at the buffer start.
void RebuildPcmHeader(AudSwhForwardRecord *r)
{
    // When another step would overflow 32 bits, time stamp and sequence both restart at 0.
    // Otherwise they step before the header is written, so the first packet after a reset carries
    // 480 and 1. The sequence alone wraps from 0xFFFF to 0.
    if (r->pcmTimeStamp > 0xFFFFFFFFu - AUD_SWH_PCM_TS_STEP) {
        r->pcmTimeStamp = 0;
        r->pcmSeq = 0;
    } else {
        r->pcmTimeStamp += AUD_SWH_PCM_TS_STEP;
        r->pcmSeq = (r->pcmSeq + 1) & 0xFFFFu;
    }
    u8 *h = r->buffer;
    u32 ssrc = 0;
    memcpy(&ssrc, h + 8, sizeof(ssrc));  // the copy is in host order
    // Keeps the padding bit and the CSRC count, clears the extension bit and forces version 2:
    // 0x92 becomes 0x82.
    h[0] = static_cast<u8>(0x80u | (h[0] & 0x2Fu));
    h[1] = static_cast<u8>(kMarkerBit | AUD_SWH_PCM_PT);
    NuviStoreBe16(h + 2, static_cast<u16>(r->pcmSeq));
    NuviStoreBe32(h + 4, r->pcmTimeStamp);
    // Overwrites the host-order copy, so the rebuild must run once per gathered packet: on a
    // little-endian machine a second run would swap the SSRC back.
    NuviStoreBe32(h + 8, ssrc);
}

}  // namespace

extern "C" {

AudSwhForwardRecord *AudSwhGetStreamForwardRecord(u32 direction, u32 type, u32 channel)
{
    // The other record functions call this first, because the same bounds protect their index into
    // g_recordLocks. The pointer is handed out without the lock.
    if (direction >= AUD_SWH_DIRECT_NUM || type >= AUD_SWH_TYPE_NUM || channel >= AUD_SWH_CHANNEL_NUM) {
        return nullptr;
    }
    return &g_records[direction][type][channel];
}

u32 AudSwhCopyStreamForwardCounts(u32 direction, u32 type, u32 channel, AudSwhForwardRecord *out)
{
    const AudSwhForwardRecord *r = AudSwhGetStreamForwardRecord(direction, type, channel);
    if (r == nullptr || out == nullptr) {
        return AUD_SWH_ERR_INDEX;
    }
    // BufLen sits right behind the 4096-byte buffer, so 4164 - 4096 = 68 bytes are copied.
    constexpr size_t kFirst = offsetof(AudSwhForwardRecord, BufLen);
    std::lock_guard<std::recursive_mutex> guard(g_recordLocks[direction][type][channel]);
    memcpy(reinterpret_cast<u8 *>(out) + kFirst, reinterpret_cast<const u8 *>(r) + kFirst, sizeof(*r) - kFirst);
    return 0;
}

u32 AudSwhResetStreamForwardRecord(u32 direction, u32 type, u32 channel)
{
    AudSwhForwardRecord *r = AudSwhGetStreamForwardRecord(direction, type, channel);
    if (r == nullptr) {
        return AUD_SWH_ERR_INDEX;
    }
    std::lock_guard<std::recursive_mutex> guard(g_recordLocks[direction][type][channel]);
    (void)memset_s(r, sizeof(*r), 0, sizeof(*r));
    // The clear also drops a half-gathered packet and restarts time stamp and sequence. Without
    // this line the record would go on refusing packets.
    r->BufLen = AUD_SWH_BUF_BYTES;
    return 0;
}

u32 AudmSwhForwardStreamData(u32 type, u32 direction, u32 channel, const void *data, u32 length, AudSwhSendFn sendFn,
                             u32 pcmPieces)
{
    AudSwhForwardRecord *r = AudSwhGetStreamForwardRecord(direction, type, channel);
    if (r == nullptr || data == nullptr) {
        return AUD_SWH_ERR_INDEX;
    }
    std::lock_guard<std::recursive_mutex> guard(g_recordLocks[direction][type][channel]);
    r->PktSize = length;
    // Summed in 64 bits so that a huge length cannot wrap past the check. A piece counts with its
    // 28-byte head although only its data is stored: at WritePos 4000, a piece with 69 data bytes
    // is 97 long and is refused.
    if (static_cast<u64>(r->WritePos) + length > r->BufLen) {
        r->WritePos = 0;
        r->PutFailed++;
        r->PutBufFull++;
        return AUD_SWH_ERR_OVERFLOW;
    }
    r->PutSuccess++;
    const void *out = data;
    u32 outLen = length;
    if (pcmPieces != 0) {
        const u8 *piece = static_cast<const u8 *>(data);
        // A piece shorter than its transport header carries nothing to gather.
        if (length < AUD_SWH_PCM_PIECE_HEAD ||
            memcpy_s(r->buffer + r->WritePos, r->BufLen - r->WritePos, piece + AUD_SWH_PCM_PIECE_HEAD,
                     length - AUD_SWH_PCM_PIECE_HEAD) != 0) {
            r->PutFailed++;
            return AUD_SWH_ERR_COPY;
        }
        const u32 dataLen = length - AUD_SWH_PCM_PIECE_HEAD;
        // Without the marker the packet is unfinished: its data stays in the buffer and nothing is
        // sent yet.
        if ((piece[1] & kMarkerBit) == 0) {
            r->WritePos += dataLen;
            r->notCompleted++;
            if (AudStreamProCntLog(r->notCompleted, kLogPeriodMs)) {
                AudsDebugLog(AUD_LOG_INFO, __FILE__, __LINE__,
                             "audioengine swh direct[%s] notCompleted: channel[%d] type[%s]  notCompleted[%d]",
                             kDirectNames[direction], static_cast<int>(channel), kTypeNames[type],
                             static_cast<int>(r->notCompleted));
            }
            return 0;
        }
        // WritePos is not moved for the last piece, so its data is added here: 500 gathered plus
        // 500 gives 1000.
        outLen = r->WritePos + dataLen;
        RebuildPcmHeader(r);
        out = r->buffer;
    }
    // Emptied before the target runs, because a looped-back packet re-enters this function on the
    // same record and its size check must start from 0.
    r->WritePos = 0;
    if (sendFn == nullptr) {
        r->SendFailed++;
        return AUD_SWH_ERR_INDEX;
    }
    if (sendFn(channel, out, outLen) != 0) {
        // A refusal shows in the counter and the log; the caller still gets 0.
        r->SendFailed++;
        if (AudStreamProCntLog(r->SendFailed, kLogPeriodMs)) {
            AudsDebugLog(AUD_LOG_ERROR, __FILE__, __LINE__,
                         "swh direct[%s] fail: channel[%d] type[%s] sendFailed[%d] sendDataSize[%d]",
                         kDirectNames[direction], static_cast<int>(channel), kTypeNames[type],
                         static_cast<int>(r->SendFailed), static_cast<int>(outLen));
        }
    } else {
        r->SendSuccess++;
        if (type != AUD_SWH_TYPE_RTCP && AudStreamProCntLog(r->SendSuccess, kLogPeriodMs)) {
            AudsDebugLog(AUD_LOG_INFO, __FILE__, __LINE__,
                         "swh direct[%s] ok: chnl[%d] type[%s] sendOK[%d] sendDataSize[%d]", kDirectNames[direction],
                         static_cast<int>(channel), kTypeNames[type], static_cast<int>(r->SendSuccess),
                         static_cast<int>(outLen));
        }
    }
    return 0;
}

u32 AusSwhRecvDecoderPkt(u32 channel, const void *data, u32 length)
{
    if (length < 1 || length > AUD_SWH_RTP_MAX_BYTES) {
        AudmTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Invalid Rtp Pkt, Size[%u]", __func__, length);
        return AUD_SWH_ERR_INVALID;
    }
    // 4096 bytes: two head words and the longest packet. The message carries a pointer to this
    // local array, which is valid only until the function returns.
    u32 block[(AUD_SWH_RTP_MAX_BYTES + 8) / 4];
    block[0] = channel;
    block[1] = length;
    // Null data takes the path of a failed copy, logged as -1.
    const int copied = data != nullptr ? memcpy_s(block + 2, AUD_SWH_RTP_MAX_BYTES, data, length) : -1;
    if (copied != 0) {
        AudmTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]memcpy failed: %d", __func__, copied);
        return AUD_SWH_ERR_COPY;
    }
    AudioMsg msg = {};
    msg.msgId = static_cast<u16>(MSG_RTP_DATA);
    msg.sdwParam1 = reinterpret_cast<uintptr_t>(block);
    msg.sdwParam2 = length + 8u;
    const u32 ret = AudmMscTransferDataMsg2CodecCpu(&msg);
    if (ret != 0) {
        AudmTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]send rtp pkt data msg failed: %d", __func__,
                            static_cast<int>(ret));
    }
    return ret;
}

u32 AusSwhRecvRtcpPkt(u32 channel, const void *data, u32 length)
{
    // 1024 bytes, head included. The length is not checked up front: memcpy_s refuses more than
    // 1016, and its own error code, not AUD_SWH_ERR_COPY, goes back to the caller.
    u32 block[(AUD_SWH_RTCP_MAX_BYTES + 8) / 4];
    block[0] = channel;
    block[1] = length;
    if (data == nullptr) {
        return AUD_SWH_ERR_INDEX;
    }
    const int copied = memcpy_s(block + 2, AUD_SWH_RTCP_MAX_BYTES, data, length);
    if (copied != 0) {
        AudmTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]memcpy failed: %d", __func__, copied);
        return static_cast<u32>(copied);
    }
    AudioMsg msg = {};
    msg.msgId = static_cast<u16>(MSG_RTCP_STREAM);
    msg.sdwParam1 = reinterpret_cast<uintptr_t>(block);
    msg.sdwParam2 = length + 8u;
    const u32 ret = AudmTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDMCTRL, &msg, 1);
    if (ret != 0) {
        AudmTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]send rtcp data msg failed, ret[0x%x] site[%d]",
                            __func__, ret, static_cast<int>(channel));
    }
    return ret;
}

u32 AudSwhIsMyMsg(void)
{
    return 0;
}

}  // extern "C"
