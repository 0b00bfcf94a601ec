// The zir cipher of the media streams, both ways: the RTP header stays in
// the clear, the payload is AES-256-GCM with the 16-byte tag appended, or
// AES-CBC with PKCS#7 padding, under the session's key and IV (and, for
// GCM, its additional data). The sink opens with it, the caster seals.
#ifndef ENDPOINT_ZIR_H
#define ENDPOINT_ZIR_H

#include <cstddef>
#include <cstdint>

#include "endpoint_media_sink.h"

namespace endpoint {
namespace zir {

// Most bytes sealing adds to a payload (the GCM tag, or a block of padding).
constexpr size_t kSealGrowth = 16;

// Keys the cipher can use: GCM with a 32-byte key and an IV; CBC with a
// 16- or 32-byte key and a 16-byte IV.
bool Usable(const MediaKeys &k);
// The payload in opened into out (size at least n); false when the keys do
// not open it (tag, padding or lengths wrong).
bool Open(const MediaKeys &k, const uint8_t *in, size_t n, uint8_t *out, size_t *outLen);
// The payload in sealed into out (size at least n + kSealGrowth); false when
// the keys are not usable.
bool Seal(const MediaKeys &k, const uint8_t *in, size_t n, uint8_t *out, size_t *outLen);

}  // namespace zir
}  // namespace endpoint

#endif  // ENDPOINT_ZIR_H
