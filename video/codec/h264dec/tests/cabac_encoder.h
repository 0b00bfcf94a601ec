// A CABAC encoder written from clauses 9.3.4.2 - 9.3.4.5 with the tables as
// the standard prints them, for tests that make arithmetic-coded data for
// the decoder.
#ifndef QZ264D_TESTS_CABAC_ENCODER_H
#define QZ264D_TESTS_CABAC_ENCODER_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace qz264d_test {

// Table 9-44 as the standard prints it: [pStateIdx][qCodIRangeIdx].
inline const uint8_t kRangeTabLps[64][4] = {
    {128, 176, 208, 240}, {128, 167, 197, 227}, {128, 158, 187, 216}, {123, 150, 178, 205},
    {116, 142, 169, 195}, {111, 135, 160, 185}, {105, 128, 152, 175}, {100, 122, 144, 166},
    {95, 116, 137, 158}, {90, 110, 130, 150}, {85, 104, 123, 142}, {81, 99, 117, 135},
    {77, 94, 111, 128}, {73, 89, 105, 122}, {69, 85, 100, 116}, {66, 80, 95, 110},
    {62, 76, 90, 104}, {59, 72, 86, 99}, {56, 69, 81, 94}, {53, 65, 77, 89},
    {51, 62, 73, 85}, {48, 59, 69, 80}, {46, 56, 66, 76}, {43, 53, 63, 72},
    {41, 50, 59, 69}, {39, 48, 56, 65}, {37, 45, 54, 62}, {35, 43, 51, 59},
    {33, 41, 48, 56}, {32, 39, 46, 53}, {30, 37, 43, 50}, {29, 35, 41, 48},
    {27, 33, 39, 45}, {26, 31, 37, 43}, {24, 30, 35, 41}, {23, 28, 33, 39},
    {22, 27, 32, 37}, {21, 26, 30, 35}, {20, 24, 29, 33}, {19, 23, 27, 31},
    {18, 22, 26, 30}, {17, 21, 25, 28}, {16, 20, 23, 27}, {15, 19, 22, 25},
    {14, 18, 21, 24}, {14, 17, 20, 23}, {13, 16, 19, 22}, {12, 15, 18, 21},
    {12, 14, 17, 20}, {11, 14, 16, 19}, {11, 13, 15, 18}, {10, 12, 15, 17},
    {10, 12, 14, 16}, {9, 11, 13, 15}, {9, 11, 12, 14}, {8, 10, 12, 14},
    {8, 9, 11, 13}, {7, 9, 11, 12}, {7, 9, 10, 12}, {7, 8, 10, 11},
    {6, 8, 9, 11}, {6, 7, 9, 10}, {6, 7, 8, 9}, {2, 2, 2, 2},
};

inline const uint8_t kTransIdxLps[64] = {
    0, 0, 1, 2, 2, 4, 4, 5, 6, 7, 8, 9, 9, 11, 11, 12,
    13, 13, 15, 15, 16, 16, 18, 18, 19, 19, 21, 21, 22, 22, 23, 24,
    24, 25, 26, 26, 27, 27, 28, 29, 29, 30, 30, 30, 31, 32, 32, 33,
    33, 33, 34, 34, 35, 35, 35, 36, 36, 36, 37, 37, 37, 38, 38, 63,
};

// Binary arithmetic encoder (clauses 9.3.4.2 - 9.3.4.5) writing bytes.
class CabacEncoder {
 public:
  // Restart the coder (at a slice start or after I_PCM samples).
  void Start() {
    low_ = 0;
    range_ = 510;
    outstanding_ = 0;
    first_ = true;
  }

  void Decision(uint8_t *state, int bin) {
    int p = *state >> 1;
    int mps = *state & 1;
    const uint32_t rLps = kRangeTabLps[p][(range_ >> 6) & 3];
    range_ -= rLps;
    if (bin != mps) {
      low_ += range_;
      range_ = rLps;
      if (p == 0) {
        mps = 1 - mps;
      }
      p = kTransIdxLps[p];
    } else if (p < 62) {
      p++;
    }
    *state = static_cast<uint8_t>(2 * p + mps);
    Renorm();
  }

  void Bypass(int bin) {
    low_ <<= 1;
    if (bin) {
      low_ += range_;
    }
    if (low_ >= 1024) {
      PutBit(1);
      low_ -= 1024;
    } else if (low_ < 512) {
      PutBit(0);
    } else {
      low_ -= 512;
      outstanding_++;
    }
  }

  void Terminate(int bin) {
    range_ -= 2;
    if (bin) {
      low_ += range_;
      range_ = 2;
      Renorm();
      PutBit((low_ >> 9) & 1);
      WriteBit((low_ >> 8) & 1);
      WriteBit(1);  // the stop bit, or the last bit before the pcm alignment
    } else {
      Renorm();
    }
  }

  // Zero bits up to the byte boundary (pcm_alignment_zero_bit, trailing bits).
  void AlignZero() {
    while (bits_ != 0) {
      WriteBit(0);
    }
  }

  void RawByte(uint8_t b) {
    for (int i = 7; i >= 0; i--) {
      WriteBit((b >> i) & 1);
    }
  }

  size_t BytePos() const { return bytes_.size(); }
  std::vector<uint8_t> Finish() {
    AlignZero();
    return bytes_;
  }

 private:
  void Renorm() {
    while (range_ < 256) {
      if (low_ < 256) {
        PutBit(0);
      } else if (low_ >= 512) {
        low_ -= 512;
        PutBit(1);
      } else {
        low_ -= 256;
        outstanding_++;
      }
      range_ <<= 1;
      low_ <<= 1;
    }
  }
  void PutBit(int b) {
    if (first_) {
      first_ = false;
    } else {
      WriteBit(b);
    }
    for (; outstanding_ > 0; outstanding_--) {
      WriteBit(1 - b);
    }
  }
  void WriteBit(int b) {
    cur_ = static_cast<uint8_t>((cur_ << 1) | (b & 1));
    if (++bits_ == 8) {
      bytes_.push_back(cur_);
      cur_ = 0;
      bits_ = 0;
    }
  }

  uint32_t low_ = 0, range_ = 510;
  int outstanding_ = 0;
  bool first_ = true;
  std::vector<uint8_t> bytes_;
  uint8_t cur_ = 0;
  int bits_ = 0;
};

}  // namespace qz264d_test

#endif
