// Fuzz target of the endpoint stand-in's receiver feedback: the sender's RTCP
// it reads (sender reports, and whatever else a compound holds) and the RTP
// packets it holds in order, asks for and gives up, on a clock the input
// moves. Records: [kind][length][bytes]; kind 0 an RTP packet of one of two
// SSRCs (seq, timestamp, marker and payload type from its first bytes), 1 an
// RTCP compound, 2 a tick that moves the clock by length milliseconds.
//
// Whatever the bytes, no more packets are handed on than came in.
#include <netinet/in.h>

#include <cstdint>
#include <cstring>

#include "endpoint_media_feedback_impl.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    (void)nuvi::fuzz::Scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using Feedback = endpoint::media::Feedback;
    endpoint::FeedbackOptions options;
    options.enabled = true;
    // No socket: what it sends fails and is counted.
    Feedback feedback(options, -1, 2);
    endpoint::MediaCounts counts;
    sockaddr_storage from{};
    from.ss_family = AF_INET;
    Feedback::Clock::time_point now{};
    size_t fed = 0;
    size_t handedOn = 0;
    const Feedback::Deliver deliver = [&handedOn](uint32_t, const endpoint::media::RtpView &) { ++handedOn; };
    size_t pos = 0;
    while (pos + 2 <= size) {
        const uint8_t kind = data[pos] % 3;
        const size_t len = data[pos + 1];
        pos += 2;
        const size_t n = len < size - pos ? len : size - pos;
        const uint8_t *p = data + pos;
        pos += n;
        if (kind == 0 && n >= 7) {
            endpoint::media::RtpView v;
            v.seq = static_cast<uint16_t>(p[0] << 8 | p[1]);
            v.timestamp = static_cast<uint32_t>(p[2]) << 24 | static_cast<uint32_t>(p[3]) << 16 |
                          static_cast<uint32_t>(p[4]) << 8;
            v.marker = (p[5] & 0x80) != 0;
            v.payloadType = p[5] & 0x7F;
            v.payload = p + 7;
            v.payloadSize = n - 7;
            const uint32_t ssrc = (p[6] & 1) != 0 ? 0x11111111u : 0x22222222u;
            feedback.Packet(ssrc, 4, v, from, sizeof(sockaddr_in), now, &counts, deliver);
            ++fed;
        } else if (kind == 1) {
            feedback.Rtcp(5, p, n, now, &counts);
        } else if (kind == 2) {
            now += std::chrono::milliseconds(len);
            feedback.Tick(now, &counts, deliver);
        }
        if (handedOn > fed) {
            __builtin_trap();
        }
    }
    feedback.Flush(now + std::chrono::seconds(5), &counts, deliver);
    if (handedOn > fed) {
        __builtin_trap();
    }
    return 0;
}
