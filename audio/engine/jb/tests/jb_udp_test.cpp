// Real UDP on loopback through the test loss relay at 10 % loss for 30 s
// of stream time, an L16 stream and an Opus stream (libopus encodes and
// decodes): one 10-ms block per tick, and the buffer's loss count within
// 2 % of what the relay dropped.
#include <gtest/gtest.h>

#include <opus.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "jb_test_support.h"
#include "nuvi_testing_loss_relay.h"
#include "nuvi_testing_udp.h"

namespace {

const char kAddress[] = "127.0.0.1";
constexpr u32 kRate = 48000;
constexpr u32 kFrame = 960;  // 20 ms
constexpr u32 kPackets = 1500;  // 30 s
constexpr int kWaitMs = 5000;

using Udp = nuvi::testing::LoopbackUdp;

// The phase comes from the stream position ts + i, not from i alone, so consecutive frames join
// without a jump.
std::vector<i16> Tone(u32 ts)
{
    std::vector<i16> out(kFrame);
    for (u32 i = 0; i < kFrame; ++i) {
        out[i] = static_cast<i16>(8000.0 * std::sin(2.0 * M_PI * 523.0 * (ts + i) / kRate));
    }
    return out;
}

// Builds the datagram for the wire. Its SSRC bytes spell 0x0a0b0c0d, the value the test passes to
// MakePacket when it rebuilds the packet on the receiving side.
std::vector<u8> Rtp(u8 pt, u16 sn, u32 ts, const std::vector<u8> &payload)
{
    std::vector<u8> d = {0x80, pt, static_cast<u8>(sn >> 8), static_cast<u8>(sn), static_cast<u8>(ts >> 24),
                         static_cast<u8>(ts >> 16), static_cast<u8>(ts >> 8), static_cast<u8>(ts), 0x0a, 0x0b,
                         0x0c, 0x0d};
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
}

// The decoder callback over libopus: packets after their 12-byte header,
// concealment with no data.
struct OpusDecoderContext {
    OpusDecoder *dec = nullptr;
    u32 concealed = 0;
};

u32 OpusDecode(void *context, JbDecParam *p)
{
    auto *c = static_cast<OpusDecoderContext *>(context);
    int n = 0;
    if (p->ulLost != 0) {
        ++c->concealed;
        // Null data with length 0 asks libopus for concealment; the frame size then says how much
        // to produce, here 960 samples or 20 ms, the same as one packet.
        n = opus_decode(c->dec, nullptr, 0, p->psOut, kFrame, 0);
    } else {
        // A packet with a header and no payload is refused here, since a length of 0 would make
        // libopus conceal without the call being counted.
        if (p->pucData == nullptr || p->ulLen <= 12) {
            return 1;
        }
        // 5760 samples are 120 ms at 48 kHz, the longest duration an Opus packet can have, so the
        // frame size does not limit what a packet may decode to.
        n = opus_decode(c->dec, p->pucData + 12, static_cast<opus_int32>(p->ulLen - 12), p->psOut, 5760, 0);
    }
    // libopus reports errors as negative numbers, which would turn into huge lengths in the u32
    // cast below.
    if (n <= 0) {
        return 1;
    }
    p->ulOutLen = static_cast<u32>(n);
    p->ulAiOutLen = p->ulOutLen;
    p->ucFrameType = 1;
    return 0;
}

struct Stream {
    const char *name;
    bool opus;
};

// Each stream gets its own sockets, relay, codec pair and buffer, so the counts compared at the
// end belong to that stream alone.
TEST(JbUdp, LossRelayTenPercentForThirtySeconds)
{
    for (const Stream &s : {Stream{"L16", false}, Stream{"Opus", true}}) {
        SCOPED_TRACE(s.name);
        Udp sender, receiver;
        ASSERT_TRUE(sender.ok() && receiver.ok());
        nuvi::testing::LossRelay relay(kAddress, 0);
        std::string why;
        ASSERT_TRUE(relay.Start(&why)) << why;
        relay.SetTarget(receiver.port());
        relay.SetLoss(10.0, 0, 23);

        int err = 0;
        OpusEncoder *enc = opus_encoder_create(kRate, 1, OPUS_APPLICATION_VOIP, &err);
        ASSERT_EQ(err, OPUS_OK);
        OpusDecoderContext opusCtx;
        opusCtx.dec = opus_decoder_create(kRate, 1, &err);
        ASSERT_EQ(err, OPUS_OK);

        {
            // The enclosing scope destroys the buffer before the Opus decoder that its callback
            // uses, and before LivePackets is read, as packets may still be queued when the ticks
            // end.
            jbtest::Buffer b;
            ASSERT_EQ(b.Init(kRate, 1), 0);
            if (s.opus) {
                // Takes the place of the L16 callback that Buffer's constructor registered.
                ASSERT_EQ(JVQ_JB_RegDecode(b.jb(), &opusCtx, OpusDecode), 0);
            }
            u32 sent = 0, received = 0, shortBlocks = 0;
            // One packet every second tick makes 3000 ticks; the 20 extra ones give the buffer
            // another 200 ms to play out what it holds.
            const u32 ticks = kPackets * 2 + 20;
            for (u32 t = 0; t < ticks; ++t) {
                if (t % 2 == 0 && sent < kPackets) {
                    const u32 ts = sent * kFrame;
                    const std::vector<i16> pcm = Tone(ts);
                    std::vector<u8> payload;
                    if (s.opus) {
                        payload.resize(1500);
                        const int n = opus_encode(enc, pcm.data(), kFrame, payload.data(), 1500);
                        ASSERT_GT(n, 0);
                        // Cut to the encoded size, or the unused rest of the 1500 bytes would
                        // travel as payload.
                        payload.resize(static_cast<size_t>(n));
                    } else {
                        for (i16 v : pcm) {
                            payload.push_back(static_cast<u8>(static_cast<u16>(v) >> 8));
                            payload.push_back(static_cast<u8>(v));
                        }
                    }
                    sender.SendTo(relay.port(), Rtp(s.opus ? 111 : 96, static_cast<u16>(40000 + sent), ts, payload));
                    ++sent;
                    // Everything sent is forwarded or dropped before the tick goes on.
                    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
                    for (;;) {
                        const nuvi::testing::LossRelay::Counts c = relay.counts();
                        // Both conditions are needed. With 5 sent, 4 forwarded and 4 received, the
                        // first one holds although the relay has not dealt with packet 5 yet; the
                        // sum of 4 against 5 keeps the loop waiting.
                        if (received == c.forwarded && c.forwarded + c.dropped + c.burstDropped == sent) {
                            break;
                        }
                        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the relay did not pass packet " << sent;
                        const std::vector<u8> d = receiver.Receive(10);
                        // Nothing usable was read, which is the normal outcome for a dropped
                        // packet; the loop goes back to the relay's counts, and the deadline above
                        // bounds the wait.
                        if (d.size() < 12) {
                            continue;
                        }
                        ++received;
                        const u16 sn = static_cast<u16>(d[2] << 8 | d[3]);
                        // Widened before shifting, because a byte of 0x80 or more shifted by 24
                        // would not fit an int.
                        const u32 rts = static_cast<u32>(d[4]) << 24 | static_cast<u32>(d[5]) << 16 |
                                        static_cast<u32>(d[6]) << 8 | d[7];
                        std::vector<u8> body(d.begin() + 12, d.end());
                        // The mask removes the RTP marker bit from the payload type. MakePacket
                        // stamps the arrival with the test clock, so real time spent in the
                        // sockets does not appear as jitter.
                        ASSERT_EQ(JVQ_JB_AddPacket(b.jb(), jbtest::MakePacket(d[1] & 0x7f, sn, rts, 0x0a0b0c0d, body)),
                                  0);
                    }
                }
                (void)JVQ_JB_CheckBufStatus(b.jb());
                i16 *pcm = nullptr;
                u16 len = 0;
                ASSERT_EQ(JVQ_JB_GetPcmData(b.jb(), &pcm, &len), 0);
                shortBlocks += len != kRate / 100 ? 1 : 0;
                jbtest::g_nowMs += 10;
            }
            const nuvi::testing::LossRelay::Counts c = relay.counts();
            const JbRunParams run = b.Run();
            EXPECT_EQ(shortBlocks, 0u);
            EXPECT_EQ(run.lPacketsReceivedNum_sum, c.forwarded);
            const double dropped = static_cast<double>(c.dropped);
            // Requires more than 105 of the 1500 packets to be dropped, so the comparison below
            // cannot pass on a run with hardly any loss.
            EXPECT_GT(dropped, kPackets * 0.07);
            // The tolerance follows the real drop count: 150 drops allow a difference of 3
            // packets.
            EXPECT_NEAR(static_cast<double>(run.lPacketsLostNum_sum), dropped, 0.02 * dropped);
            if (s.opus) {
                EXPECT_GE(opusCtx.concealed, run.lPacketsLostNum_sum);
            }
        }
        relay.Stop();
        opus_encoder_destroy(enc);
        opus_decoder_destroy(opusCtx.dec);
        EXPECT_EQ(jbtest::LivePackets(), 0u);
    }
}

}  // namespace
