// Writes H.264/H.265 syntax for test fixtures: fixed-width fields, Exp-Golomb
// codes, the RBSP trailing bits, and NAL units with emulation-prevention
// bytes inserted as an encoder inserts them.
#ifndef CODEC_BITS_WRITER_H
#define CODEC_BITS_WRITER_H

#include <stdint.h>

#include <vector>

namespace codectest {

class BitWriter {
public:
    BitWriter &U(unsigned n, uint64_t v)
    {
        for (unsigned i = n; i-- > 0;) {
            Bit(static_cast<unsigned>((v >> i) & 1u));
        }
        return *this;
    }
    BitWriter &Ue(uint64_t v)
    {
        const uint64_t x = v + 1;
        unsigned len = 0;
        while ((x >> len) != 0) {
            len++;
        }
        U(len - 1, 0);
        return U(len, x);
    }
    BitWriter &Se(int64_t v) { return Ue(v > 0 ? static_cast<uint64_t>(2 * v - 1) : static_cast<uint64_t>(-2 * v)); }
    /* A 1 bit, then zeros to the byte boundary. */
    BitWriter &Trailing()
    {
        Bit(1);
        while (bits_ % 8 != 0) {
            Bit(0);
        }
        return *this;
    }
    BitWriter &Bytes(const std::vector<uint8_t> &b)
    {
        for (uint8_t v : b) {
            U(8, v);
        }
        return *this;
    }
    /* The bytes written, the last one padded with zero bits. */
    std::vector<uint8_t> Data() const { return bytes_; }
    unsigned BitCount() const { return bits_; }

private:
    void Bit(unsigned b)
    {
        if (bits_ % 8 == 0) {
            bytes_.push_back(0);
        }
        if (b != 0) {
            bytes_.back() = static_cast<uint8_t>(bytes_.back() | (0x80u >> (bits_ % 8)));
        }
        bits_++;
    }
    std::vector<uint8_t> bytes_;
    unsigned bits_ = 0;
};

/* An encoder's emulation prevention: a 0x03 after two zeros ahead of any byte up to 0x03. */
inline std::vector<uint8_t> AddEpb(const std::vector<uint8_t> &rbsp, unsigned *inserted = nullptr)
{
    std::vector<uint8_t> out;
    unsigned zeros = 0, count = 0;
    for (uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
            count++;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    if (inserted != nullptr) {
        *inserted = count;
    }
    return out;
}

/* A NAL unit behind a 4-byte start code: its header bytes, then the payload with prevention bytes. */
inline std::vector<uint8_t> Nal(const std::vector<uint8_t> &header, const std::vector<uint8_t> &rbsp)
{
    std::vector<uint8_t> out = {0, 0, 0, 1};
    out.insert(out.end(), header.begin(), header.end());
    const std::vector<uint8_t> payload = AddEpb(rbsp);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline std::vector<uint8_t> Cat(std::vector<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

}  // namespace codectest

#endif /* CODEC_BITS_WRITER_H */
