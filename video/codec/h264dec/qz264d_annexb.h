// Annex B stream splitting for the decoder's callers (tool, tests, bench,
// fuzz target): the offsets of the 3- and 4-byte start codes, and the NAL
// units with their start codes, as the decoder takes them one per call.
#ifndef QZ264D_ANNEXB_H
#define QZ264D_ANNEXB_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qz264d_annexb {

// A zero byte before 00 00 01 belongs to the start code (4-byte form).
inline std::vector<size_t> StartCodes(const uint8_t *s, size_t size) {
  std::vector<size_t> at;
  for (size_t i = 0; i + 3 <= size; i++) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      at.push_back(i > 0 && s[i - 1] == 0 ? i - 1 : i);
      i += 2;
    }
  }
  return at;
}

// Each NAL unit from its start code up to the next one (bytes before the
// first start code are dropped).
inline std::vector<std::vector<uint8_t>> SplitNals(const uint8_t *s, size_t size) {
  std::vector<size_t> at = StartCodes(s, size);
  std::vector<std::vector<uint8_t>> nals;
  nals.reserve(at.size());
  for (size_t k = 0; k < at.size(); k++) {
    size_t end = k + 1 < at.size() ? at[k + 1] : size;
    nals.emplace_back(s + at[k], s + end);
  }
  return nals;
}

inline std::vector<std::vector<uint8_t>> SplitNals(const std::vector<uint8_t> &s) {
  return SplitNals(s.data(), s.size());
}

}  // namespace qz264d_annexb

#endif  // QZ264D_ANNEXB_H
