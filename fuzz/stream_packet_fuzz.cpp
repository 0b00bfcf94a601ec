// Fuzz target of the stream layer's per-packet readers and writers: a
// packet as a client hands it to a send stream, or as it arrives on a
// receive stream. The first byte is the head room in front of the packet
// (a pool buffer's head offset), the second the send-time extension id, the
// third picks the clock rate; the rest is the packet.
//
// The packet goes through the video and the audio send procedures (the
// send-time extension is added in the head room or restamped), then through
// the send-time and latency readers. Whatever the bytes: the buffer stays
// inside its block; a packet grows only by the extension the layer adds and
// only into its head room; a packet that carries another extension keeps
// its bytes; a stamped packet reads back the time and byte count written.
// The readers are also run over an exact-size copy, so a read past the
// packet is caught by AddressSanitizer.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "rtp_fuzz_pool.h"
#include "mp_stream_feedback.h"
#include "mp_stream_internal.h"
#include "mp_stream_path.h"
#include "rtp_buffer.h"
#include "rtp_hdr.h"

namespace {

const u32 kBuffers = 4;

void Check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

u32 Be32(const u8 *p)
{
    return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) | p[3];
}

bool OwnExtension(const u8 *p, u32 len)
{
    return len >= STRM_EXT_END && (p[0] & STRM_RTP_X_BIT) != 0 && p[12] == (STRM_EXT_PROFILE >> 8) &&
           p[13] == (STRM_EXT_PROFILE & 0xFFu);
}

void CheckInside(RTP_BUFFER *buf)
{
    u8 *data = RtpApiGetBufferData(buf);
    Check(data != nullptr && data == buf->pData);
    Check(static_cast<u64>(buf->headRoom) + buf->dataLen <= RTP_BUFFER_BLOCK_SIZE);
}

// A pool buffer holding the packet behind head bytes of head room; null
// when the packet does not fit.
RTP_BUFFER *Load(u32 head, const u8 *packet, u32 len)
{
    RTP_BUFFER *buf = RtpAllocBufferType();
    Check(buf != nullptr);
    RtpBufferRewind(buf);
    if (head + len > buf->dataLen) {
        RtpFreeBuffer(buf);
        return nullptr;
    }
    Check(RtpBufferSeek(buf, static_cast<i32>(head)) == static_cast<i32>(head));
    if (len != 0) {
        memcpy(buf->pData, packet, len);
    }
    buf->dataLen = len;
    CheckInside(buf);
    return buf;
}

void VideoSend(u32 head, u8 extId, const u8 *packet, u32 len)
{
    RTP_BUFFER *buf = Load(head, packet, len);
    if (buf == nullptr) {
        return;
    }
    auto session = std::make_unique<StrmSession>();
    auto channel = std::make_unique<StrmChannel>();
    channel->owner = session.get();
    session->sendTimeExt[MP_DIR_SEND] = extId;
    StrmVideoRtpSendProc(channel.get(), 0, 0, buf);
    CheckInside(buf);
    const bool active = extId != 0 && len >= RTP_HDR_LEN;
    const bool grows = active && (packet[0] & STRM_RTP_X_BIT) == 0 && head >= STRM_EXT_GROW;
    if (grows) {
        Check(buf->dataLen == len + STRM_EXT_GROW && buf->headRoom == head - STRM_EXT_GROW);
        Check(OwnExtension(buf->pData, buf->dataLen));
        Check(buf->pData[0] == (packet[0] | STRM_RTP_X_BIT) && memcmp(buf->pData + 1, packet + 1, RTP_HDR_LEN - 1) == 0);
        Check(memcmp(buf->pData + STRM_EXT_END, packet + RTP_HDR_LEN, len - RTP_HDR_LEN) == 0);
        Check(StrmReadSndTs(buf) == Be32(buf->pData + STRM_EXT_TIME_AT));
        Check(Be32(buf->pData + STRM_EXT_BYTES_AT) == buf->dataLen);   // no transport: its count is 0
    } else {
        Check(buf->dataLen == len && buf->headRoom == head);
        if (!active || !OwnExtension(packet, len)) {
            Check(len == 0 || memcmp(buf->pData, packet, len) == 0);
        } else {
            // only the time and the byte count are written
            Check(memcmp(buf->pData, packet, STRM_EXT_TIME_AT) == 0);
            Check(memcmp(buf->pData + STRM_EXT_END, packet + STRM_EXT_END, len - STRM_EXT_END) == 0);
        }
    }
    RTP_BUFFER *ref = buf;
    (void)StrmCheckIsRtpPktWithExtHead(&ref);
    RtpFreeBuffer(buf);
}

void AudioSend(u32 head, u8 extId, const u8 *packet, u32 len)
{
    RTP_BUFFER *buf = Load(head, packet, len);
    if (buf == nullptr) {
        return;
    }
    auto user = std::make_unique<StrmUser>();
    auto session = std::make_unique<StrmSession>();
    auto channel = std::make_unique<StrmChannel>();
    user->userType = MP_USER_WIREDLESS;
    session->owner = user.get();
    session->sendTimeExt[MP_DIR_SEND] = extId;
    channel->owner = session.get();
    StrmAudioRtpSendProc(channel.get(), 0, 0, buf);
    CheckInside(buf);
    Check(buf->dataLen == len && buf->headRoom == head);
    const bool stamped = extId != 0 && len >= STRM_EXT_BYTES_AT && (packet[0] & STRM_RTP_X_BIT) != 0 &&
                         packet[12] == (STRM_EXT_PROFILE >> 8) && packet[13] == (STRM_EXT_PROFILE & 0xFFu);
    if (stamped) {
        // only the send time is written
        Check(memcmp(buf->pData, packet, STRM_EXT_TIME_AT) == 0);
        Check(memcmp(buf->pData + STRM_EXT_BYTES_AT, packet + STRM_EXT_BYTES_AT, len - STRM_EXT_BYTES_AT) == 0);
        Check(StrmReadSndTs(buf) == Be32(buf->pData + STRM_EXT_TIME_AT));
    } else {
        Check(len == 0 || memcmp(buf->pData, packet, len) == 0);
    }
    RtpFreeBuffer(buf);
}

void Readers(const u8 *packet, u32 len, u32 clockRate)
{
    std::vector<u8> exact(packet, packet + len);
    const u8 *p = exact.empty() ? nullptr : exact.data();
    const u32 sent = StrmPacketSndTs(p, len);
    RtpHdr h{};
    if (p == nullptr || RtpHdrReadRtphdr(p, len, &h) == 0) {
        Check(sent == 0);
    }
    StrmLatencyRecord record{};
    record.minAbs = 0x7FFFFFFF;
    (void)StrmCalcLatency(&record, clockRate, p, len);
    (void)StrmCalcLatency(&record, clockRate, p, len);
    Check(record.maxAbs >= 0);
}

}  // namespace

int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    nuvi::fuzz::StartRtpPool("spkfz", kBuffers);
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    const u32 head = data[0];
    const u8 extId = static_cast<u8>(data[1] & 0x0Fu);
    static const u32 kClockRates[] = {0, 8000, 48000, 90000};
    const u32 clockRate = kClockRates[data[2] & 3u];
    const u8 *packet = data + 3;
    const u32 len = static_cast<u32>(size - 3 > RTP_BUFFER_BLOCK_SIZE ? RTP_BUFFER_BLOCK_SIZE : size - 3);
    VideoSend(head, extId, packet, len);
    AudioSend(head, extId, packet, len);
    Readers(packet, len, clockRate);
    return 0;
}
