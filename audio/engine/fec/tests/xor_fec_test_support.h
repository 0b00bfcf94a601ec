// Packets, channels and captured outputs for the XOR FEC tests.
#pragma once

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "xor_fec.h"

namespace xorfec {

using Bytes = std::vector<u8>;

// Builds RTP packets and channel records, owns one encoder or decoder channel for the length of a
// scope, and collects what the library puts out. The records name EncOut and DecOut as callbacks,
// so FEC packets land in Out().fec and delivered media in Out().media. Out() is one object shared
// by the whole test program, so its contents outlive a channel until Clear() runs.
constexpr u32 kFecPt = 120;
constexpr u32 kMediaPt = 96;
constexpr u16 kL = 1280;
constexpr u32 kSsrc = 0x1234ABCDu;

// An RTP packet with its numbers in host order and a payload of n bytes
// that follow from the sequence number.
inline Bytes Rtp(u16 seq, u32 ts, size_t n, u8 pt = kMediaPt, bool marker = false, u32 ssrc = kSsrc)
{
    Bytes p(12 + n);
    p[0] = 0x80;
    p[1] = static_cast<u8>((marker ? 0x80 : 0) | pt);
    memcpy(&p[2], &seq, 2);
    memcpy(&p[4], &ts, 4);
    memcpy(&p[8], &ssrc, 4);
    for (size_t i = 0; i < n; ++i) {
        // Neighbouring sequence numbers differ by 31 in each payload byte, so a packet rebuilt
        // from the wrong data shows up in a compare. For seq 500 the first bytes are 15501 mod 256
        // = 141, then 148.
        p[12 + i] = static_cast<u8>(seq * 31u + i * 7u + 1u);
    }
    return p;
}

inline u16 SeqOf(const Bytes &p)
{
    u16 v;
    memcpy(&v, &p[2], 2);
    return v;
}
inline u32 TsOf(const Bytes &p)
{
    u32 v;
    memcpy(&v, &p[4], 4);
    return v;
}
inline u16 Le16(const Bytes &p, size_t at)
{
    // Puts the value together byte by byte, so the result does not hang on the host's byte order:
    // 0x34, 0x12 gives 0x1234. Both bytes must lie inside p.
    return static_cast<u16>(p[at] | p[at + 1] << 8);
}
inline u32 Le32(const Bytes &p, size_t at)
{
    return static_cast<u32>(p[at]) | static_cast<u32>(p[at + 1]) << 8 | static_cast<u32>(p[at + 2]) << 16 |
           static_cast<u32>(p[at + 3]) << 24;
}

struct Delivered {
    Bytes packet;
    u16 channel;
    u32 flag;
};

// What the outputs of the latest created encoder and decoder were given.
struct Outputs {
    std::vector<Bytes> fec;
    std::vector<Delivered> media;
    // What DecOut returns to the library for each packet; a test sets it to make the output
    // callback report a failure.
    i32 mediaResult = 0;
    void Clear()
    {
        fec.clear();
        media.clear();
        mediaResult = 0;
    }
};
Outputs &Out();

i32 EncOut(const u8 *packet, u16 length, u16 channel);
i32 DecOut(const u8 *packet, u16 length, u16 channel, u32 flag);

// An 8-byte aligned block.
struct Block {
    std::vector<u64> words;
    // Rounds up to whole words and adds one: 1280 bytes give 160 + 1 words. The extra word means a
    // length of 0 still has storage behind data().
    explicit Block(u32 bytes) : words((bytes + 7) / 8 + 1) {}
    void *data() { return words.data(); }
};

inline FECENC_ChannelRecord EncRecord(u32 makeMode = 0, u16 l = kL)
{
    FECENC_ChannelRecord r = {};
    r.size = sizeof r;
    r.maxPktLen = l;
    r.channel = 7;
    r.fecPt = kFecPt;
    r.mediaPt = kMediaPt;
    r.cacheDepth = 4;
    r.enable = 1;
    r.makeMode = makeMode;
    r.output = EncOut;
    r.memMode = FEC_MEM_CALLER;
    return r;
}

inline FECDEC_ChannelRecord DecRecord(u16 l = kL)
{
    FECDEC_ChannelRecord r = {};
    r.size = sizeof r;
    r.maxPktLen = l;
    r.channel = 9;
    r.fecPt = kFecPt;
    r.mediaPt = kMediaPt;
    r.mediaSlots = 4;
    r.fecSlots = 3;
    r.output = DecOut;
    r.enable = 1;
    r.memMode = FEC_MEM_CALLER;
    return r;
}

// A created encoder over its own block.
class Encoder {
public:
    explicit Encoder(FECENC_ChannelRecord r = EncRecord()) : rec_(r), block_(FEC_GetEncChannelLength(&r))
    {
        rec_.memory = block_.data();
        rec_.memLen = FEC_GetEncChannelLength(&rec_);
        u32 err = 0;
        h_ = FECENC_Create(&rec_, &err);
        EXPECT_NE(nullptr, h_) << std::hex << err;
    }
    // Deletes the channel in the destructor body, while block_, which holds the channel's memory,
    // still exists.
    ~Encoder()
    {
        if (h_ != nullptr) {
            EXPECT_EQ(0u, FECENC_Delete(h_));
        }
    }
    // A copy would delete the same handle twice, and its record would point into the other
    // object's block.
    Encoder(const Encoder &) = delete;
    Encoder &operator=(const Encoder &) = delete;
    FEC_Obj *h() const { return h_; }
    u32 Encode(const Bytes &p, u32 *err = nullptr)
    {
        u32 e = 0;
        // The size is cut to 16 bits, so p must not exceed 65535 bytes.
        return FEC_Encode(h_, p.data(), static_cast<u16>(p.size()), err != nullptr ? err : &e);
    }

private:
    FECENC_ChannelRecord rec_;
    Block block_;
    FEC_Obj *h_ = nullptr;
};

class Decoder {
public:
    explicit Decoder(FECDEC_ChannelRecord r = DecRecord()) : rec_(r), block_(FEC_GetDecChannelLength(&r))
    {
        rec_.memory = block_.data();
        rec_.memLen = FEC_GetDecChannelLength(&rec_);
        u32 err = 0;
        h_ = FECDEC_Create(&rec_, &err);
        EXPECT_NE(nullptr, h_) << std::hex << err;
    }
    // As with the encoder, the channel goes before the block it lives in.
    ~Decoder()
    {
        if (h_ != nullptr) {
            EXPECT_EQ(0u, FECDEC_Delete(h_));
        }
    }
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;
    FEC_Obj *h() const { return h_; }
    u32 Decode(const Bytes &p, u32 *err = nullptr)
    {
        u32 e = 0;
        return FEC_Decode(h_, p.data(), static_cast<u16>(p.size()), err != nullptr ? err : &e);
    }

private:
    FECDEC_ChannelRecord rec_;
    Block block_;
    FEC_Obj *h_ = nullptr;
};

}  // namespace xorfec
