// Bit writer of the decoder's tests: builds RBSPs element by element and
// returns them escaped as a NAL payload (emulation-prevention bytes added).
#ifndef QZ264D_TESTS_SYNTAX_BITWRITER_H
#define QZ264D_TESTS_SYNTAX_BITWRITER_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace qz264d_test {

class BitWriter {
 public:
  // n bits of v, most significant first (n 0 to 64).
  void U(int n, uint64_t v) {
    for (int i = n - 1; i >= 0; --i) {
      bits_.push_back(static_cast<uint8_t>((v >> i) & 1u));
    }
  }
  // A string of '0' and '1'.
  void Bits(const char *s) {
    for (; *s; ++s) {
      bits_.push_back(*s == '1' ? 1 : 0);
    }
  }
  void Flag(bool b) { U(1, b ? 1 : 0); }
  // ue(v) of any value up to 2^32 - 2.
  void Ue(uint64_t v) {
    uint64_t code = v + 1;
    int len = 0;
    while ((code >> len) > 1) {
      ++len;
    }
    U(len, 0);
    U(len + 1, code);
  }
  void Se(int64_t v) { Ue(v > 0 ? static_cast<uint64_t>(2 * v - 1) : static_cast<uint64_t>(-2 * v)); }
  void AlignZero() {
    while (bits_.size() % 8) {
      bits_.push_back(0);
    }
  }
  // rbsp_trailing_bits()
  void Trailing() {
    U(1, 1);
    AlignZero();
  }
  size_t BitCount() const { return bits_.size(); }
  // n bits from bit position pos; bits past the end read as zeros.
  uint64_t Peek(size_t pos, int n) const {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
      size_t p = pos + static_cast<size_t>(i);
      v = (v << 1) | (p < bits_.size() ? bits_[p] : 0u);
    }
    return v;
  }
  // The RBSP, the last byte padded with zeros.
  std::vector<uint8_t> Rbsp() const {
    std::vector<uint8_t> out((bits_.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits_.size(); ++i) {
      out[i / 8] |= static_cast<uint8_t>(bits_[i] << (7 - i % 8));
    }
    return out;
  }
  // The RBSP with emulation-prevention bytes inserted.
  std::vector<uint8_t> Bytes() const { return Escape(Rbsp()); }

  static std::vector<uint8_t> Escape(const std::vector<uint8_t> &rbsp) {
    std::vector<uint8_t> out;
    int zeros = 0;
    for (uint8_t b : rbsp) {
      if (zeros == 2 && b <= 3) {
        out.push_back(0x03);
        zeros = 0;
      }
      out.push_back(b);
      zeros = (b == 0) ? zeros + 1 : 0;
    }
    return out;
  }

 private:
  std::vector<uint8_t> bits_;
};

}  // namespace qz264d_test

#endif
