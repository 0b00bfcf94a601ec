// H.265 SPS size reader: emulation prevention removed into a copy, then a
// bit reader that carries its end.
#include "h265_sps.h"

#include <cstddef>
#include <vector>

namespace {

// Extracts the cropped picture size from an H.265 SPS. ParseH265SpsWH first copies the unit
// without its emulation prevention bytes, then walks the fields in order with the bit reader until
// the size and the cropping window are known. Each read reports whether enough bits were left, and
// the first failure ends the parse with the outputs untouched.
class BitReader {
public:
    BitReader(const u8 *data, size_t size) : data_(data), size_(size) {}

    bool Bit(u32 *out) { return Bits(1, out); }

    // Reads up to 32 bits, highest first; n = 0 gives 0. On failure out is not written, but the
    // bits up to the end are used up.
    bool Bits(u32 n, u32 *out)
    {
        u32 v = 0;
        for (u32 i = 0; i < n; i++) {
            if (pos_ >= size_ * 8) {
                return false;
            }
            v = (v << 1) | ((data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u);
            pos_++;
        }
        *out = v;
        return true;
    }

    bool Skip(u32 n)
    {
        // pos_ stays at or below the bit count, so the subtraction cannot wrap.
        if (n > size_ * 8 - pos_) {
            return false;
        }
        pos_ += n;
        return true;
    }

    /* Exp-Golomb; more than 33 leading zeros stop at 33. */
    bool Ue(u32 *out)
    {
        u32 zeros = 0;
        u32 bit = 0;
        for (;;) {
            if (!Bit(&bit)) {
                return false;
            }
            if (bit == 1) {
                break;
            }
            if (++zeros >= 33) {
                break;
            }
        }
        if (zeros > 31) {
            return false;
        }
        // The bits 00101 have two leading zeros and the rest 01, which gives 4 - 1 + 1 = 4.
        u32 rest = 0;
        if (!Bits(zeros, &rest)) {
            return false;
        }
        *out = static_cast<u32>((1ull << zeros) - 1ull + rest);
        return true;
    }

private:
    const u8 *data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace

i32 ParseH265SpsWH(const u8 *nal, u32 length, u32 *width, u32 *height)
{
    if (nal == nullptr || width == nullptr || height == nullptr) {
        return -1;
    }
    std::vector<u8> rbsp;
    rbsp.reserve(length);
    u32 zeros = 0;
    for (u32 i = 0; i < length; i++) {
        // The bytes 00 00 03 01 become 00 00 01. The count restarts at the dropped byte, so the
        // next 03 needs two new zeros before it.
        if (zeros >= 2 && nal[i] == 0x03) {
            zeros = 0;
            continue;
        }
        zeros = nal[i] == 0 ? zeros + 1 : 0;
        rbsp.push_back(nal[i]);
    }
    BitReader r(rbsp.data(), rbsp.size());
    u32 v = 0, maxSubLayersMinus1 = 0;
    // The first 16 bits are the NAL header, so nal has to start behind the start code. The limit
    // of 6 also keeps the loops below inside their arrays.
    if (!r.Skip(16) || !r.Bits(4, &v) || !r.Bits(3, &maxSubLayersMinus1) || maxSubLayersMinus1 > 6 || !r.Bit(&v)) {
        return -1;
    }
    /* profile_tier_level(1, sps_max_sub_layers_minus1) */
    if (!r.Skip(2 + 1 + 5 + 32 + 4 + 43 + 1 + 8)) {
        return -1;
    }
    u32 profilePresent[8] = {};
    u32 levelPresent[8] = {};
    for (u32 i = 0; i < maxSubLayersMinus1; i++) {
        if (!r.Bit(&profilePresent[i]) || !r.Bit(&levelPresent[i])) {
            return -1;
        }
    }
    // The flag pairs are padded to eight entries: with 2 sub-layers, 2 * (8 - 2) = 12 bits follow.
    if (maxSubLayersMinus1 > 0 && !r.Skip(2 * (8 - maxSubLayersMinus1))) {
        return -1;
    }
    for (u32 i = 0; i < maxSubLayersMinus1; i++) {
        if ((profilePresent[i] != 0 && !r.Skip(88)) || (levelPresent[i] != 0 && !r.Skip(8))) {
            return -1;
        }
    }
    u32 chroma = 0, w = 0, h = 0, window = 0;
    if (!r.Ue(&v) || !r.Ue(&chroma)) {
        return -1;
    }
    if (chroma == 3 && !r.Bit(&v)) {
        return -1;
    }
    if (!r.Ue(&w) || !r.Ue(&h) || !r.Bit(&window) || w == 0 || h == 0) {
        return -1;
    }
    if (window != 0) {
        u32 left = 0, right = 0, top = 0, bottom = 0;
        if (!r.Ue(&left) || !r.Ue(&right) || !r.Ue(&top) || !r.Ue(&bottom)) {
            return -1;
        }
        const u64 cropW = (static_cast<u64>(left) + right) * 2u;
        const u64 cropH = (static_cast<u64>(top) + bottom) * 2u;
        // Offsets count chroma units, two luma samples in 4:2:0: a height of 1088 with a bottom
        // offset of 4 gives 1088 - 8 = 1080. The 64-bit sums cannot wrap, and a window that leaves
        // nothing is refused.
        if (cropW >= w || cropH >= h) {
            return -1;
        }
        w -= static_cast<u32>(cropW);
        h -= static_cast<u32>(cropH);
    }
    *width = w;
    *height = h;
    return 0;
}
