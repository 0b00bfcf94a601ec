// Shared helpers of the encoder kernel tests: seeded random samples with the
// extremes over-represented, exact-size heap blocks (so that AddressSanitizer
// sees any access outside the region a kernel may touch), and the quantiser
// rows built in the test from the tables of the forward quantiser.
#ifndef H264KERNELS_ENC_SUPPORT_H
#define H264KERNELS_ENC_SUPPORT_H

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "h264kernels_enc.h"

namespace enc_test {

inline int Clip1(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

class Random {
public:
    explicit Random(uint32_t seed) : gen_(seed) {}
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen_); }
    // One sample in eight is 0 or 255.
    uint8_t Sample()
    {
        const int k = Int(0, 15);
        return k == 0 ? 0 : (k == 1 ? 255 : uint8_t(Int(0, 255)));
    }

private:
    std::mt19937 gen_;
};

// A heap block holding exactly a w x h region with the given stride, plus
// `top` rows above and `left` columns left of it (and `right` columns to the
// right of the row above, for the above-right samples); At(0, 0) is the
// region's first sample. Nothing outside these samples is allocated.
class Region {
public:
    Region(int w, int h, int stride, int top = 0, int left = 0, int right = 0)
        : w_(w), stride_(stride), top_(top), left_(left)
    {
        // First byte: row -top, column -left; last byte: row h - 1, column w - 1.
        const int first = -top * stride - left;
        const int lastTop = top > 0 ? -stride + w + right - 1 : 0;
        const int last = (h - 1) * stride + w - 1;
        origin_ = -first;
        data_.resize(size_t(std::max(last, lastTop) - first + 1));
    }
    int Stride() const { return stride_; }
    uint8_t *At(int x, int y) { return data_.data() + origin_ + y * stride_ + x; }
    const uint8_t *At(int x, int y) const { return data_.data() + origin_ + y * stride_ + x; }
    std::vector<uint8_t> &Data() { return data_; }
    void Fill(Random &rnd)
    {
        for (auto &v : data_) {
            v = rnd.Sample();
        }
    }

private:
    int w_;
    int stride_;
    int top_;
    int left_;
    int origin_ = 0;
    std::vector<uint8_t> data_;
};

// ---- quantiser rows (forward tables, dequantisation per 8.5.9) -----------
constexpr int kQuant4[6][3] = {{13107, 8066, 5243}, {11916, 7490, 4660}, {10082, 6554, 4194},
                               {9362, 5825, 3647},  {8192, 5243, 3355},  {7282, 4559, 2893}};
constexpr int kNorm4[6][3] = {{10, 13, 16}, {11, 14, 18}, {13, 16, 20}, {14, 18, 23}, {16, 20, 25}, {18, 23, 29}};
constexpr int kQuant8[6][6] = {{13107, 11428, 20972, 12222, 16777, 15481}, {11916, 10826, 19174, 11058, 14980, 14290},
                               {10082, 8943, 15978, 9675, 12710, 11985},   {9362, 8228, 14913, 8931, 11984, 11259},
                               {8192, 7346, 13159, 7740, 10486, 9777},     {7282, 6428, 11570, 6830, 9118, 8640}};
constexpr int kNorm8[6][6] = {{20, 18, 32, 19, 25, 24}, {22, 19, 35, 21, 28, 26}, {26, 23, 42, 24, 33, 31},
                              {28, 25, 45, 26, 35, 33}, {32, 28, 51, 30, 40, 38}, {36, 32, 58, 34, 46, 43}};

// Position class of 4x4 position (x, y): 0 both even, 1 one odd, 2 both odd.
inline int Class4(int x, int y) { return (x & 1) + (y & 1); }
// Position class of 8x8 position (x, y), the six groups of 8.5.9.
inline int Class8(int x, int y)
{
    static const int table[16] = {0, 3, 4, 3, 3, 1, 5, 1, 4, 5, 2, 5, 3, 1, 5, 1};
    return table[4 * (y & 3) + (x & 3)];
}

// Rows of one QP: multipliers, roundings (dead zone z) and the six
// dequantisation rows of 16 * normAdjust.
struct QuantRows {
    std::vector<uint16_t> mf, rnd;
    std::vector<int32_t> dq; // 6 rows
};

inline QuantRows Rows4(int qp, int z)
{
    QuantRows r;
    const int m = qp % 6, s = qp / 6;
    for (int pos = 0; pos < 16; ++pos) {
        const int f = kQuant4[m][Class4(pos % 4, pos / 4)];
        const int mf = s == 0 ? f * 2 : (s == 1 ? f : (f + (1 << (s - 2))) >> (s - 1));
        r.mf.push_back(uint16_t(mf));
        r.rnd.push_back(uint16_t(std::min((z * 1024 + mf / 2) / mf, 32768 / mf)));
    }
    for (int mm = 0; mm < 6; ++mm) {
        for (int pos = 0; pos < 16; ++pos) {
            r.dq.push_back(16 * kNorm4[mm][Class4(pos % 4, pos / 4)]);
        }
    }
    return r;
}

inline QuantRows Rows8(int qp, int z)
{
    QuantRows r;
    const int m = qp % 6, s = qp / 6;
    for (int pos = 0; pos < 64; ++pos) {
        const int f = kQuant8[m][Class8(pos % 8, pos / 8)];
        const int mf = s == 0 ? f : (f + (1 << (s - 1))) >> s;
        r.mf.push_back(uint16_t(mf));
        r.rnd.push_back(uint16_t(std::min((z * 1024 + mf / 2) / mf, 32768 / mf)));
    }
    for (int mm = 0; mm < 6; ++mm) {
        for (int pos = 0; pos < 64; ++pos) {
            r.dq.push_back(16 * kNorm8[mm][Class8(pos % 8, pos / 8)]);
        }
    }
    return r;
}

// Offsets of 4x4 block i of a macroblock in block-number order.
inline int BlockX(int i) { return 8 * ((i >> 2) & 1) + 4 * (i & 1); }
inline int BlockY(int i) { return 8 * (i >> 3) + 4 * ((i >> 1) & 1); }

} // namespace enc_test

#endif
