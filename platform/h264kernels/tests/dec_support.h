// Shared helpers of the decoder kernel tests: sample planes with room
// around the block, planes of seeded random samples (half the time smooth
// content), and the first difference of two planes.
#ifndef H264KERNELS_DEC_SUPPORT_H
#define H264KERNELS_DEC_SUPPORT_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "enc_support.h"

namespace dec_test {

using enc_test::Clip1;
inline int Clip3(int lo, int hi, int v) { return v < lo ? lo : (v > hi ? hi : v); }

// A sample plane with room around the block: the kernels read and write
// through a pointer into the middle of it.
class Plane {
public:
    Plane(int width, int height) : stride_(width), height_(height), data_(size_t(width) * height) {}
    int Stride() const { return stride_; }
    uint8_t *At(int x, int y) { return data_.data() + size_t(y) * stride_ + x; }
    const uint8_t *At(int x, int y) const { return data_.data() + size_t(y) * stride_ + x; }
    std::vector<uint8_t> &Data() { return data_; }
    const std::vector<uint8_t> &Data() const { return data_; }

private:
    int stride_;
    int height_;
    std::vector<uint8_t> data_;
};

// The encoder tests' random samples, and whole planes of them.
class Random : public enc_test::Random {
public:
    using enc_test::Random::Random;
    void Fill(Plane &p)
    {
        // Half the time smooth content (small steps), so that filters and
        // clipping see realistic neighbourhoods too.
        if (Int(0, 1) == 0) {
            for (auto &v : p.Data()) {
                v = Sample();
            }
        } else {
            int v = Int(0, 255);
            for (auto &s : p.Data()) {
                v = Clip1(v + Int(-6, 6));
                s = uint8_t(Int(0, 31) == 0 ? Sample() : v);
            }
        }
    }
};

// First difference of two planes, as text, or "" when equal.
inline std::string Diff(const Plane &got, const Plane &want)
{
    for (size_t i = 0; i < got.Data().size(); ++i) {
        if (got.Data()[i] != want.Data()[i]) {
            const int x = int(i % size_t(got.Stride())), y = int(i / size_t(got.Stride()));
            return "sample (" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(got.Data()[i]) +
                   " instead of " + std::to_string(want.Data()[i]);
        }
    }
    return "";
}

}  // namespace dec_test

#endif
