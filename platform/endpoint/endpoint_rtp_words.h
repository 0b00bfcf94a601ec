// Words of the casters' RTP headers: big-endian writes and the random
// starting values (SSRC, sequence number, timestamp).
#ifndef ENDPOINT_RTP_WORDS_H
#define ENDPOINT_RTP_WORDS_H

#include <chrono>
#include <cstdint>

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

}  // namespace rtp
}  // namespace endpoint

#endif  // ENDPOINT_RTP_WORDS_H
