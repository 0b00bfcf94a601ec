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
#include "h264_cabac_range_lps.inc"
};

inline const uint8_t kTransIdxLps[64] = {
#include "h264_cabac_trans_lps.inc"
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
