// The RED parser of the receive role on one received RTP packet: the first
// byte picks the decoder's sample rate, the rest is the packet. Every block
// it yields goes through the arrival buffer and out again.
#include <cstring>
#include <memory>

#include "fuzz_common.h"
#include "jvq_red.h"

namespace {

u32 g_now = 0;
u32 Now() { return g_now; }

// The parsed record as the instance's RTP header parse gives it; false
// when the header does not fit the packet.
bool ParseRtp(u8 *data, u32 len, JvqRtpPacket *rec)
{
    if (len < 12 || len > JVQ_RED_PKT_MAX || (data[0] >> 6) != 2) {
        return false;
    }
    memset(rec, 0, sizeof(*rec));
    rec->pucData = data;
    rec->ulLength = len;
    rec->ucExtension = static_cast<u8>((data[0] >> 4) & 1u);
    rec->ucCsrcCount = static_cast<u8>(data[0] & 0x0Fu);
    rec->ucPayloadType = static_cast<u8>(data[1] & 0x7Fu);
    rec->usSequence = static_cast<u16>((data[2] << 8) | data[3]);
    rec->ulTimestamp = (static_cast<u32>(data[4]) << 24) | (data[5] << 16) | (data[6] << 8) | data[7];
    u32 hdr = 12u + 4u * rec->ucCsrcCount;
    if (rec->ucExtension != 0) {
        if (hdr + 4 > len) {
            return false;
        }
        hdr += 4u + 4u * ((data[hdr + 2] << 8) | data[hdr + 3]);
    }
    if (hdr > len) {
        return false;
    }
    rec->ulHeaderLength = hdr;
    rec->pucPayload = data + hdr;
    rec->ulPayloadLength = len - hdr;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const u32 kRates[4] = {0, 8000, 16000, 48000};
    static std::unique_ptr<JvqRedState> state = std::make_unique<JvqRedState>();
    if (size < 1 || size - 1 > JVQ_RED_PKT_MAX) {
        return 0;
    }
    (void)JVQ_RED_Parse_Init(state.get(), Now);
    u8 packet[JVQ_RED_PKT_MAX];
    const u32 len = static_cast<u32>(size - 1);
    memcpy(packet, data + 1, len);
    JvqRtpPacket rec;
    if (!ParseRtp(packet, len, &rec)) {
        return 0;
    }
    u32 blocks = 0;
    u8 delay = 0;
    u32 status[JVQ_RED_DECSTAT_WORDS] = {};
    (void)JVQ_ZovEVE_RED_RFC2198Parse(state.get(), kRates[data[0] & 3u], &rec, static_cast<i32>(len), &blocks,
                                      &delay, status);
    (void)JVQ_ZovEVE_DA_SetRedPktNum(&state->stArrival, 0, 0);
    u8 out[JVQ_RED_PKT_MAX];
    for (u32 got = 1; got != 0;) {
        i32 outLen = 0;
        got = 0;
        (void)JVQ_ZovEVE_RED_GetPkt(state.get(), out, &outLen, &got);
        g_now += 20;
    }
    return 0;
}
