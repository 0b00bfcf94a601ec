// The beacon's Reed-Solomon code RS(17, 13) over GF(256): the generator,
// the field, and what the decoder makes of every single and double error
// and of words damaged in three bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "auds_ultra_rs.h"

namespace {

using cppecc::u8;
using Word = std::array<u8, cppecc::kBeaconWord>;

// The 17 bytes of a word are 13 message bytes at indexes 0 to 12 and 4 parity bytes at 13 to 16;
// the loops over kN damage both kinds.
constexpr int kN = cppecc::kBeaconWord;

// The message must supply 13 readable bytes; its terminating NUL is not encoded.
Word Encode(const char *message13)
{
    Word w{};
    EXPECT_EQ(0, cppecc::rsencode(reinterpret_cast<const u8 *>(message13), w.data()));
    return w;
}

class RsTest : public ::testing::Test {
protected:
    // Prepares the shared generator before each test. The assertion is fatal, so a test body does
    // not run on a context that failed to initialise.
    void SetUp() override { ASSERT_EQ(0, cppecc::decodeInit(cppecc::kBeaconParity)); }
};

TEST_F(RsTest, GeneratorOfFourParityBytes)
{
    // The product (x + 1)(x + 2)(x + 4)(x + 8) over the field, highest power first. The second
    // coefficient is 1 ^ 2 ^ 4 ^ 8 = 0x0F, and the last is 1 * 2 * 4 * 8 = 0x40.
    const u8 expected[] = {0x01, 0x0F, 0x36, 0x78, 0x40};
    EXPECT_EQ(0, memcmp(expected, cppecc::gcontext.genpoly, sizeof(expected)));
}

TEST_F(RsTest, FieldOperations)
{
    struct Case {
        const char *name;
        u8 got;
        u8 want;
    };
    // 2 * 128 is 0x100, and 0x100 ^ 0x11D leaves 0x1D, which is also alpha^8 since alpha is 2.
    // Exponent 258 reduces to 3, giving 8.
    const Case cases[] = {
        {"2 * 128 wraps through 0x11D", cppecc::gf_mul(2, 128), 0x1D},
        {"zero times anything", cppecc::gf_mul(0, 77), 0},
        {"0 / b", cppecc::gf_div(0, 9), 0},
        {"a / 0", cppecc::gf_div(9, 0), 255},
        {"a * alpha^e of 0", cppecc::gf_mulexp(0, 7), 0},
        {"alpha^8", cppecc::gf_pow(2, 8), 0x1D},
        {"a^0", cppecc::gf_pow(0x53, 0), 1},
        {"exponent reduced modulo 255", cppecc::gf_exp(255 + 3), 8},
        {"divexp undoes mulexp", cppecc::gf_divexp(cppecc::gf_mulexp(0x53, 40), 40), 0x53},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.want, c.got) << c.name;
    }
    // Starts at 1 because zero has no inverse.
    for (int a = 1; a < 256; a++) {
        EXPECT_EQ(1, cppecc::gf_mul(static_cast<u8>(a), cppecc::gf_inverse(static_cast<u8>(a)))) << a;
    }
}

TEST_F(RsTest, CleanWordDecodesUnchanged)
{
    const Word w = Encode("0000000000000");
    // Starts as zeros, so the comparison also proves that decode copies the data when there is
    // nothing to correct.
    u8 out[13] = {};
    EXPECT_EQ(0, cppecc::decode(w.data(), out));
    EXPECT_EQ(0, memcmp("0000000000000", out, 13));
    EXPECT_EQ(0, memcmp("0000000000000", w.data(), 13)) << "the message bytes stay";
}

TEST_F(RsTest, EverySingleErrorIsCorrected)
{
    const char *msg = "A1B2C3D4E5F60";
    const Word w = Encode(msg);
    for (int pos = 0; pos < kN; pos++) {
        // The flips cover the lowest bit, the highest bit, all bits and a mixture. A damaged
        // parity byte must also count as one correction, although the 13 bytes handed back never
        // held the error.
        for (int flip : {0x01, 0x80, 0xFF, 0x5A}) {
            Word bad = w;
            bad[pos] ^= static_cast<u8>(flip);
            u8 out[13] = {};
            EXPECT_EQ(1, cppecc::decode(bad.data(), out)) << "byte " << pos << " flip " << flip;
            EXPECT_EQ(0, memcmp(msg, out, 13)) << "byte " << pos;
        }
    }
}

TEST_F(RsTest, EveryPairOfErrorsIsCorrected)
{
    const char *msg = "0123456789ABC";
    const Word w = Encode(msg);
    for (int a = 0; a < kN; a++) {
        // Starting b at a + 1 keeps the two bytes distinct, giving 136 pairs. Two errors are the
        // most that four parity bytes can correct.
        for (int b = a + 1; b < kN; b++) {
            Word bad = w;
            bad[a] ^= 0x21;
            bad[b] ^= 0xC4;
            u8 out[13] = {};
            EXPECT_EQ(2, cppecc::decode(bad.data(), out)) << a << "," << b;
            EXPECT_EQ(0, memcmp(msg, out, 13)) << a << "," << b;
        }
    }
}

// Three damaged bytes are beyond the code: never a clean word, and never a
// count above two.
TEST_F(RsTest, ThreeErrorsNeverGiveStatusZero)
{
    const char *msg = "FEDCBA9876543";
    const Word w = Encode(msg);
    std::mt19937 gen(7);
    for (int a = 0; a < kN; a++) {
        for (int b = a + 1; b < kN; b++) {
            for (int c = b + 1; c < kN; c++) {
                Word bad = w;
                // The remainder is 0 to 254, so the XOR value is 1 to 255 and the byte is sure to
                // change; a zero would leave fewer than three errors.
                bad[a] ^= static_cast<u8>(1 + gen() % 255);
                bad[b] ^= static_cast<u8>(1 + gen() % 255);
                bad[c] ^= static_cast<u8>(1 + gen() % 255);
                Word copy = bad;
                u8 out[13] = {};
                const int status = cppecc::decode(bad.data(), out);
                // Two codewords of this code differ in at least five bytes, so three changes
                // cannot turn one into another and the syndromes cannot all be zero.
                EXPECT_NE(0, status) << a << "," << b << "," << c;
                EXPECT_TRUE(status == -1 || status == 1 || status == 2) << status;
                if (status == -1) {
                    EXPECT_EQ(0, memcmp(copy.data(), out, 13)) << "refused words come back as received";
                } else {
                    // A correction changes at most two bytes, while the sent word is three away,
                    // so it must end on another codeword. The parity follows from the message,
                    // hence another codeword also means another message.
                    EXPECT_NE(0, memcmp(msg, out, 13)) << "a miscorrection is never the message";
                }
            }
        }
    }
}

// Position i counts from the last byte: the last parity byte is alpha^0,
// the first message byte alpha^16.
TEST_F(RsTest, ErrorPositionsCountFromTheLastByte)
{
    const Word w = Encode("0000000000000");
    struct Case {
        int byte;
        u8 position;
    };
    for (const Case c : {Case{kN - 1, 1}, Case{0, cppecc::gf_exp(16)}}) {
        Word bad = w;
        bad[c.byte] ^= 0x33;
        u8 copy[kN];
        memcpy(copy, bad.data(), kN);
        // Calls rs_decode directly because it repairs the buffer in place, so all 17 bytes can be
        // compared, parity included.
        EXPECT_EQ(1, cppecc::rs_decode(&cppecc::gcontext, 13, copy, 4));
        EXPECT_EQ(c.position, cppecc::gcontext.errpos[0]) << "byte " << c.byte;
        EXPECT_EQ(0, memcmp(w.data(), copy, kN));
    }
}

TEST_F(RsTest, BadSizesAreRefused)
{
    cppecc::RSContext ctx;
    u8 buf[256] = {};
    EXPECT_EQ(-1, cppecc::gf_initialize(&ctx, 0));
    EXPECT_EQ(-1, cppecc::gf_initialize(&ctx, 53));
    // A valid generator comes first, so that the refusals of the next two calls are due to their
    // sizes: 252 + 4 is one more than the 255 bytes a word may have.
    ASSERT_EQ(0, cppecc::gf_initialize(&ctx, 4));
    EXPECT_EQ(-1, cppecc::rs_encode(&ctx, 252, buf, 4));
    EXPECT_EQ(-1, cppecc::rs_decode(&ctx, 0, buf, 4));
    EXPECT_EQ(-1, cppecc::rs_decode(nullptr, 13, buf, 4));
}

// The code is generic: with 8 parity bytes four errors are corrected,
// through the general root search.
TEST_F(RsTest, LongerCodesCorrectMoreErrors)
{
    cppecc::RSContext ctx;
    ASSERT_EQ(0, cppecc::gf_initialize(&ctx, 8));
    std::vector<u8> word(40 + 8);
    for (size_t i = 0; i < 40; i++) {
        // The cast wraps modulo 256: the last byte is 39 * 7 + 1 = 274, stored as 18.
        word[i] = static_cast<u8>(i * 7 + 1);
    }
    ASSERT_EQ(0, cppecc::rs_encode(&ctx, 40, word.data(), 8));
    for (int errors = 1; errors <= 4; errors++) {
        std::vector<u8> bad = word;
        for (int e = 0; e < errors; e++) {
            // The errors fall on bytes 5, 16, 27 and 38, all within the message, with the flips
            // 0x11 to 0x44. Each round damages a fresh copy, since decoding repairs the buffer in
            // place.
            bad[static_cast<size_t>(5 + 11 * e)] ^= static_cast<u8>(0x11 * (e + 1));
        }
        EXPECT_EQ(errors, cppecc::rs_decode(&ctx, 40, bad.data(), 8));
        EXPECT_EQ(word, bad) << errors << " errors";
    }
}

}  // namespace
