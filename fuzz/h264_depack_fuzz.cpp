// Fuzz target of the endpoint stand-in's H.264 depacketiser: a run of RTP
// payloads as they leave the sink's cipher, each as [length][flags][bytes]
// (flags bit 0: packets were lost before it, bit 1: its access unit ends
// after it). Single NAL units, STAP-A, FU-A and whatever else the bytes say.
//
// Whatever the bytes, the access unit holds one 4-byte start code per NAL
// unit it counts, and never more bytes than the payloads brought in.
#include <cstdint>
#include <cstring>

#include "endpoint_media_stream.h"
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
    endpoint::media::H264Depacketiser depack;
    endpoint::StreamCounts counts;
    size_t broughtIn = 0;  // payload bytes since the access unit began
    size_t pos = 0;
    while (pos + 2 <= size) {
        const size_t len = data[pos];
        const uint8_t flags = data[pos + 1];
        pos += 2;
        const size_t n = len < size - pos ? len : size - pos;
        depack.Payload(data + pos, n, (flags & 1) != 0, &counts);
        pos += n;
        broughtIn += n;
        const std::vector<uint8_t> &au = depack.accessUnit();
        // STAP-A and FU-A headers and lengths are dropped, start codes added: 4 per NAL unit at most.
        if (au.size() > broughtIn + 4 * depack.nalUnits() || (depack.nalUnits() > 0 && au.size() < 5)) {
            __builtin_trap();
        }
        if (!au.empty() && std::memcmp(au.data(), "\0\0\0\1", 4) != 0) {
            __builtin_trap();
        }
        if ((flags & 2) != 0) {
            depack.EndAccessUnit(&counts);
            depack.Clear();
            broughtIn = 0;
        }
    }
    depack.EndAccessUnit(&counts);
    return 0;
}
