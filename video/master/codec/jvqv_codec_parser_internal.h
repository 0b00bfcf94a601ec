/*
 * What the parser files and the H.264 parameter-set reader share: a reader
 * that remembers its first failed read, so that a sequence of elements is
 * read and checked once, the NAL payload bounds, and the H.264 profiles
 * whose SPS carries the chroma block.
 */
#ifndef JVQV_CODEC_PARSER_INTERNAL_H
#define JVQV_CODEC_PARSER_INTERNAL_H

#include "jvqv_codec_parser.h"

namespace jvqvparse {

/* Reads through a bit reader; after the first failure every read answers 0
 * and ok stays false. */
class Bits {
public:
    explicit Bits(JVQV_BIT_READER &reader) : r_(reader) {}
    u32 U(u32 n)
    {
        u32 v = 0;
        if (ok_ && jvqv_read_n_bits(&r_, n, &v) == 0) {
            ok_ = false;
        }
        return ok_ ? v : 0;
    }
    bool Flag() { return U(1) != 0; }
    void Skip(u32 n)
    {
        if (ok_ && jvqv_read_n_bits(&r_, n) == 0) {
            ok_ = false;
        }
    }
    u32 Ue()
    {
        u32 v = 0;
        if (ok_ && jvqv_read_ue(&r_, &v) == 0) {
            ok_ = false;
        }
        return ok_ ? v : 0;
    }
    i32 Se()
    {
        i32 v = 0;
        if (ok_ && jvqv_read_se(&r_, &v) == 0) {
            ok_ = false;
        }
        return ok_ ? v : 0;
    }
    bool ok() const { return ok_; }
    /* Payload bits consumed so far, dropped bytes included. */
    u32 Consumed() const { return r_.bytePos * 8u - r_.bitsInCache; }

private:
    JVQV_BIT_READER &r_;
    bool ok_ = true;
};

/* The length of the start code at the head of data (3 or 4), 0 for none. */
u32 LeadingStartCode(const u8 *data, u32 len);

/* The payload of the NAL unit whose header starts at nalu (headerLen bytes):
 * up to the next start code within len, or to len. */
u32 NalPayloadLength(const u8 *nalu, u32 len, u32 headerLen);

/* H.264 profiles whose SPS carries chroma_format_idc, the bit depths and the
 * scaling matrix. */
bool H264HasChromaInfo(u32 profileIdc);

/* Zig-zag scan positions of the 4x4 and 8x8 frame blocks. */
const u8 *ZigZag4x4();
const u8 *ZigZag8x8();

}  // namespace jvqvparse

#endif /* JVQV_CODEC_PARSER_INTERNAL_H */
