// Helpers shared by the matrix code tests: a parameter map, a sending side
// (codec and buffer in the encoder's frame cycle) and ISA-L's parity over
// the same rows, the oracle every parity is checked against.
#ifndef MATRIX_FR_TEST_SUPPORT_H
#define MATRIX_FR_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <isa-l/erasure_code.h>

#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "matrix_fr_codec.h"

namespace matrixfr_test {

using Bytes = std::vector<u8>;

inline TCodecParamMap CodecMap(u32 k, u32 r, u32 ws, u32 bs)
{
    return { { "GaloisFieldExtensionDegree", "8" }, { "InfoPacketsPerFrame", std::to_string(k) },
             { "ParityPacketsPerFrame", std::to_string(r) }, { "WindowSize", std::to_string(ws) },
             { "BackwardSteps", std::to_string(bs) }, { "CodecType", "matrix_fr" } };
}

inline Bytes RandomBytes(std::mt19937 &rng, size_t n)
{
    Bytes b(n);
    for (auto &x : b) {
        x = (u8)(rng() & 0xFF);
    }
    return b;
}

// One frame as sent: k information blocks (zero beyond those sent) and r
// parity blocks.
struct SentFrame {
    std::vector<Bytes> info;
    std::vector<Bytes> parity;
};

// A codec and its buffer, as either end owns them.
class CodecEnd {
public:
    CodecEnd(u32 k, u32 r, u32 ws, u32 bs, u32 cell) : k_(k), r_(r), cell_(cell)
    {
        int st = -1;
        codec_ = std::make_unique<TCodec>(CodecMap(k, r, ws, bs), &st);
        EXPECT_EQ(st, 0);
        buffer_.init(ws + bs, k + r, cell, &st);
        EXPECT_EQ(st, 0);
    }

    void Tick()
    {
        buffer_.tickCol();
        codec_->tickSect();
    }

    TCodec &codec() { return *codec_; }
    TCircleVoidBuffer3D &buffer() { return buffer_; }

protected:
    u32 k_;
    u32 r_;
    u32 cell_;
    std::unique_ptr<TCodec> codec_;
    TCircleVoidBuffer3D buffer_;
};

// The encoder's cycle: write the head column, encode, read the parities,
// tickCol, tickSect.
class Sender : public CodecEnd {
public:
    using CodecEnd::CodecEnd;

    SentFrame Send(const std::vector<Bytes> &data, u32 parities)
    {
        SentFrame f;
        for (u32 i = 0; i < k_; ++i) {
            Bytes b(cell_, 0);
            if (i < data.size()) {
                memcpy(b.data(), data[i].data(), std::min<size_t>(cell_, data[i].size()));
                memcpy(buffer_.cell(0, i), b.data(), cell_);
            }
            f.info.push_back(b);
        }
        EXPECT_EQ(codec_->encode(&buffer_, cell_, parities), 0);
        for (u32 j = 0; j < r_; ++j) {
            const u8 *p = buffer_.cell(0, k_ + j);
            f.parity.emplace_back(p, p + cell_);
        }
        Tick();
        return f;
    }
};

// Parity rows s·r .. s·r + r - 1 over the window, frames[0] the newest:
// ISA-L's ec_encode_data with rows G[s·r + j][d·k + i] = 1 / ((s·r + j) XOR
// (120 + d·k + i)) from gf_inv.
inline std::vector<Bytes> IsalParities(const std::vector<const SentFrame *> &frames, u32 k, u32 r, u32 ws, u32 s,
                                       u32 count, u32 len)
{
    const u32 cols = ws * k;
    std::vector<u8> a((size_t)count * cols);
    for (u32 j = 0; j < count; ++j) {
        for (u32 x = 0; x < cols; ++x) {
            a[(size_t)j * cols + x] = gf_inv((u8)((s * r + j) ^ (MATRIX_FR_CAUCHY_SIZE + x)));
        }
    }
    std::vector<u8> tables((size_t)32 * cols * count);
    ec_init_tables((int)cols, (int)count, a.data(), tables.data());
    const Bytes zero(len, 0);
    std::vector<u8 *> src(cols);
    for (u32 d = 0; d < ws; ++d) {
        for (u32 i = 0; i < k; ++i) {
            const Bytes &b = d < frames.size() && frames[d] != nullptr ? frames[d]->info[i] : zero;
            src[d * k + i] = const_cast<u8 *>(b.data());
        }
    }
    std::vector<Bytes> out(count, Bytes(len, 0));
    std::vector<u8 *> dst(count);
    for (u32 j = 0; j < count; ++j) {
        dst[j] = out[j].data();
    }
    ec_encode_data((int)len, (int)cols, (int)count, tables.data(), src.data(), dst.data());
    return out;
}

} // namespace matrixfr_test

#endif
