/*
 * The header checks of a received RTP packet, apart from the receive path so
 * that the fuzz target reads exactly what the stack reads.
 */
#include "rtp_recv.h"
#include "nuvi_bytes.h"
#include "rtp_buffer.h"

namespace {

const u32 kMaxExtWords = 3;

}  // namespace

u32 RtpRecvCheckPacket(const u8 *pkt, u32 len, u8 extendCheck, u32 *words)
{
    if (words != nullptr) {
        *words = 0;
    }
    if (pkt == nullptr || len <= RTP_HDR_LEN || (pkt[0] >> 6) != RTP_VERSION) {
        return RTP_RECV_CHECK_SHORT;
    }
    if (extendCheck != 0 && ((pkt[0] >> 4) & 1) != 0) {
        // the extension head follows the CSRC list
        u32 head = RTP_HDR_LEN + (pkt[0] & 0x0f) * RTP_CSRC_LEN;
        if (len <= head + RTP_EXT_HEAD_LEN) {
            return RTP_RECV_CHECK_EXTENSION;
        }
        u16 n = 0;
        NuviByteReader reader(pkt, len);
        if (!reader.Be16At(head + 2, n)) {
            return RTP_RECV_CHECK_EXTENSION;
        }
        if (words != nullptr) {
            *words = n;
        }
        if (head + RTP_EXT_HEAD_LEN + n * 4 >= len || n > kMaxExtWords) {
            return RTP_RECV_CHECK_EXTENSION;
        }
    }
    return RtpHdrGetPayload(pkt, len, nullptr, nullptr) == 0 ? RTP_RECV_CHECK_OK : RTP_RECV_CHECK_MALFORMED;
}
