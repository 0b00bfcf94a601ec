// The AGC's saturating fixed-point primitives on 32-bit two's complement
// values. Shifts that may leave the range go through 64 bits or unsigned
// arithmetic, so every result is defined and bit-exact.
#include "agc_internal.h"

namespace {

int32_t saturate(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int32_t wrapShl(int32_t a, int s) { return static_cast<int32_t>(static_cast<uint32_t>(a) << s); }

}  // namespace

int32_t agc_add(int32_t a, int32_t b) { return saturate(static_cast<int64_t>(a) + b); }

int32_t agc_ssub(int32_t a, int32_t b) { return saturate(static_cast<int64_t>(a) - b); }

int32_t agc_abs(int32_t a) {
  if (a == INT32_MIN) return INT32_MAX;
  return a < 0 ? -a : a;
}

// Rounded Q15 product, so 16384 halves b32. A result beyond 32 bits wraps instead of saturating.
int32_t agc_mpylir(int32_t a16, int32_t b32) {
  int64_t p = static_cast<int64_t>(b32) * a16 + 0x4000;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(p >> 15)));
}

int32_t agc_mpyhslu(int32_t a, int32_t b) {
  return (a >> 16) * static_cast<int32_t>(static_cast<uint32_t>(b) & 0xFFFFu);
}

// The doubling overflows only for -32768 times -32768, which saturates.
int32_t agc_multiHS(int32_t a, int32_t b) {
  return saturate(static_cast<int64_t>(a >> 16) * (b >> 16) * 2);
}

int32_t agc_norm_l(int32_t a) {
  if (a == 0) return 31;
  // The complement of -1 is 0, which would never leave the loop below.
  if (a == -1) return 31;
  if (a < 0) a = ~a;
  int32_t n = 0;
  while (a < 0x40000000) {
    a = wrapShl(a, 1);
    ++n;
  }
  return n;
}

// A negative count shifts right arithmetically; left shifts saturate.
int32_t agc_sshvl(int32_t a, int32_t s) {
  if (s > 31) s = 31;
  if (s >= 1) return saturate(static_cast<int64_t>(a) * (static_cast<int64_t>(1) << s));
  return a >> (s < -31 ? 31 : -s);
}

// One step of long division: the remainder moves up while a quotient bit enters at the bottom.
int32_t agc_subc(int32_t a, int32_t b) {
  if (a < b) return wrapShl(a, 1);
  uint32_t d = static_cast<uint32_t>(a) - static_cast<uint32_t>(b);
  return static_cast<int32_t>((d << 1) + 1u);
}

// Returns num / den in Q15. The divisor is normalised, 15 steps give its reciprocal, and the
// normalised numerator is multiplied by it; the last shift undoes both normalisations.
int32_t AGC_division_32_32(int32_t num, int32_t den) {
  int32_t n = agc_norm_l(den);
  // Clearing the low half keeps the subtractions away from the quotient bits collecting there.
  int32_t d = static_cast<int32_t>(static_cast<uint32_t>(agc_sshvl(den, n - 1)) & 0xFFFF0000u);
  int32_t r = 0x20000000;
  for (int i = 0; i < 15; ++i) r = agc_subc(r, d);
  int32_t m = agc_norm_l(num);
  int32_t q = agc_mpylir(static_cast<int16_t>(r), wrapShl(num, m));
  return agc_sshvl(q, 15 - static_cast<int16_t>(m + 29 - n));
}
