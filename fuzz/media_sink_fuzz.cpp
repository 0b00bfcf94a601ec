// Fuzz target of the endpoint stand-in's media sink: one datagram as it
// arrives on the project port, read with or without a multiplex id in front
// and with clear, AES-256-GCM or AES-CBC zir keys. The first input byte picks
// the set-up; the rest is the datagram.
//
// Whatever the bytes, the datagram is counted once, as exactly one of RTP,
// RTCP or a refused kind, and an RTP packet is opened or not at most once.
#include <cstdint>
#include <vector>

#include "endpoint_media_sink.h"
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
    if (size == 0) {
        return 0;
    }
    static const uint32_t kMultiplexLens[] = {0, 2, 4, 2};
    const uint8_t setup = data[0];
    endpoint::MediaSinkOptions options;
    options.multiplexLen = kMultiplexLens[setup & 3];
    endpoint::MediaSink sink(options);
    endpoint::MediaKeys keys;
    switch ((setup >> 2) & 3) {
    case 1:
        keys.cipher = endpoint::MediaCipher::kZir;
        keys.algorithm = endpoint::kZirAlgAesGcm256;
        keys.key.assign(32, 0x5A);
        keys.iv.assign(12, 0x33);
        keys.aad.assign(16, 0);
        break;
    case 2:
        keys.cipher = endpoint::MediaCipher::kZir;
        keys.algorithm = endpoint::kZirAlgAesCbc;
        keys.key.assign(16, 0x5A);
        keys.iv.assign(16, 0x33);
        break;
    default:
        break;
    }
    sink.SetKeys(keys);
    sink.Take(data + 1, size - 1);

    const endpoint::MediaCounts c = sink.Counts();
    const uint64_t kinds = c.rtpPackets + c.rtcpPackets + c.truncated + c.oversized + c.notRtp;
    if (c.datagrams != 1 || kinds != 1 || c.opened + c.openFailures > c.rtpPackets) {
        __builtin_trap();
    }
    return 0;
}
