// Words of the casters' RTP headers: big-endian writes and the random
// starting values (SSRC, sequence number, timestamp); the sequence numbers
// a generic NACK names.
#ifndef ENDPOINT_RTP_WORDS_H
#define ENDPOINT_RTP_WORDS_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <openssl/rand.h>

namespace endpoint {
namespace rtp {

inline void Put16(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

inline void Put32(uint8_t *p, uint32_t v)
{
    Put16(p, v >> 16);
    Put16(p + 2, v);
}

// From the system's random source; the clock when that fails.
inline uint32_t Random32()
{
    uint32_t v = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char *>(&v), sizeof(v)) != 1) {
        v = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    return v;
}

// The sequence numbers the FCI entries of a generic NACK (RFC 4585) name,
// appended to out: each entry's PID and one after it for each bit of its BLP.
inline void NackedSequences(const uint8_t *fci, size_t size, std::vector<uint16_t> *out)
{
    for (size_t at = 0; at + 4 <= size; at += 4) {
        const uint16_t pid = static_cast<uint16_t>(fci[at] << 8 | fci[at + 1]);
        const uint16_t blp = static_cast<uint16_t>(fci[at + 2] << 8 | fci[at + 3]);
        out->push_back(pid);
        for (int b = 0; b < 16; ++b) {
            if ((blp >> b) & 1) {
                out->push_back(static_cast<uint16_t>(pid + 1 + b));
            }
        }
    }
}

}  // namespace rtp
}  // namespace endpoint

#endif  // ENDPOINT_RTP_WORDS_H
