// Bit reader: emulation-prevention removal, fixed-length and Exp-Golomb
// reads, end-of-data behaviour, more_rbsp_data(), and a round trip against a
// bit writer.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "qz264d_bitstream_inline.h"
#include "qz264d_internal.h"
#include "syntax_bitwriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Hex(const Bytes &b) {
  std::string s;
  // Room for two hex digits, the space and the terminating zero.
  char tmp[4];
  for (uint8_t v : b) {
    snprintf(tmp, sizeof tmp, "%02x ", v);
    s += tmp;
  }
  return s;
}

// Keeps the bytes and the reader state in one object, so the buffer handed to BsInit lives as long
// as bs. The Bytes argument is taken by value because BsInit removes escape bytes in place, and
// the caller's copy has to stay as it was.
struct Reader {
  Bytes data;
  QZ264D_BITSTREAM bs{};
  explicit Reader(Bytes d) : data(std::move(d)) {
    // data() of an empty vector may or may not be null, so the empty case is pinned to a null
    // pointer with length 0.
    BsInit(&bs, data.empty() ? nullptr : data.data(), static_cast<int32_t>(data.size()));
  }
  explicit Reader(const qz264d_test::BitWriter &w) : Reader(w.Bytes()) {}
};

// The rule asks for exactly two zeros before the 03. After three zeros the 03 stays, and after a
// dropped 03 the count restarts: in 00 00 03 03 00 00 03 07 the second 03 is kept as data and the
// third is dropped, which leaves 00 00 03 00 00 07.
TEST(BitstreamTest, EbspToRbspRemovesEscapeBytes) {
  struct Case {
    const char *name;
    Bytes in;
    Bytes out;
  } cases[] = {
      {"escape before 01", {0x00, 0x00, 0x03, 0x01}, {0x00, 0x00, 0x01}},
      {"three zeros keep the 03", {0x00, 0x00, 0x00, 0x03}, {0x00, 0x00, 0x00, 0x03}},
      {"two escapes in a row", {0x00, 0x00, 0x03, 0x00, 0x00, 0x03}, {0x00, 0x00, 0x00, 0x00}},
      {"escape at the end", {0x12, 0x00, 0x00, 0x03}, {0x12, 0x00, 0x00}},
      {"byte after escape is not tested", {0x00, 0x00, 0x03, 0x03, 0x00, 0x00, 0x03, 0x07},
       {0x00, 0x00, 0x03, 0x00, 0x00, 0x07}},
      {"single zero then 03", {0x00, 0x03, 0x00, 0x00, 0x02}, {0x00, 0x03, 0x00, 0x00, 0x02}},
      {"non-zero resets the count", {0x00, 0x05, 0x00, 0x03}, {0x00, 0x05, 0x00, 0x03}},
      {"nothing to remove", {0x67, 0x42, 0xc0, 0x1e}, {0x67, 0x42, 0xc0, 0x1e}},
      {"one byte", {0x03}, {0x03}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes buf = c.in;
    int32_t len = static_cast<int32_t>(buf.size());
    // The length is both input and output. Bytes of buf beyond the new length are leftovers, so
    // the comparisons below stop at len.
    EbspToRbsp(buf.data(), &len);
    ASSERT_EQ(static_cast<size_t>(len), c.out.size()) << Hex(Bytes(buf.begin(), buf.begin() + len));
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + len), c.out);
  }
}

// Random buffers rich in zeros and 0x03 against the byte-by-byte rule: a
// 0x03 after exactly two zero bytes is dropped and the count starts again.
TEST(BitstreamTest, EbspToRbspMatchesTheByteRule) {
  // The fixed seed gives the same buffers on each run, so the iteration number in the trace is
  // enough to reproduce a failure.
  std::mt19937 rng(3);
  for (int iter = 0; iter < 3000; ++iter) {
    SCOPED_TRACE(iter);
    Bytes in(rng() % 100);
    for (uint8_t &b : in) {
      uint32_t r = rng() % 8;
      // Three draws in eight give a zero and two give 0x03, so escape patterns turn up often even
      // in buffers of at most 99 bytes.
      b = r < 3 ? 0 : (r < 5 ? 3 : static_cast<uint8_t>(rng()));
    }
    Bytes expect;
    int zeros = 0;
    bool escaped = false;
    for (uint8_t b : in) {
      // The count runs on past two, so for 00 00 00 03 it stands at 3 here and the 03 is kept.
      if (zeros == 2 && b == 3) {
        zeros = 0;
        escaped = true;
        continue;
      }
      expect.push_back(b);
      zeros = b == 0 ? zeros + 1 : 0;
    }
    // The check has to agree with the removal: 1 exactly when the rule dropped at least one byte.
    // It looks at the input that still has its escapes.
    EXPECT_EQ(EbspToRbspCheck(in.data(), static_cast<int32_t>(in.size())), escaped ? 1 : 0);
    Bytes buf = in;
    int32_t len = static_cast<int32_t>(buf.size());
    EbspToRbsp(buf.data(), &len);
    ASSERT_EQ(Bytes(buf.begin(), buf.begin() + len), expect) << Hex(in);
  }
}

// A negative length must come back as 0 and not unchanged, so that callers can use the result as a
// size.
TEST(BitstreamTest, EbspToRbspEmptyOrNegativeLengthGivesZero) {
  uint8_t b[2] = {0x00, 0x03};
  for (int32_t len : {0, -1, -100}) {
    SCOPED_TRACE(len);
    int32_t l = len;
    EbspToRbsp(b, &l);
    EXPECT_EQ(l, 0);
  }
}

// The check may look only at bytes inside the given length: with 00 00 03 and length 2 the 03 is
// out of reach and the answer is 0.
TEST(BitstreamTest, EbspToRbspCheckFindsEscapesInsideLength) {
  struct Case {
    const char *name;
    Bytes in;
    int32_t len;  // -1: the whole buffer
    int32_t expect;
  } cases[] = {
      {"ends in 00 00", {0x45, 0x00, 0x00}, -1, 0},
      {"00 00 03", {0x00, 0x00, 0x03}, -1, 1},
      {"03 beyond the length", {0x00, 0x00, 0x03}, 2, 0},
      {"three zeros then 03", {0x00, 0x00, 0x00, 0x03}, -1, 0},
      {"escape in the middle", {0x11, 0x00, 0x00, 0x03, 0x01, 0x22}, -1, 1},
      {"zero length", {0x00, 0x00, 0x03}, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Zero is a tested length of its own, which is why a negative number marks the whole buffer.
    int32_t len = c.len < 0 ? static_cast<int32_t>(c.in.size()) : c.len;
    EXPECT_EQ(EbspToRbspCheck(c.in.data(), len), c.expect);
  }
}

// Five input bytes shrink to four, and both the length and the bit count refer to the unescaped
// data: one 32-bit read returns 00 00 01 A5 and ends at bit 32, not 40.
TEST(BitstreamTest, BsInitUnescapesAndReadsTheRbsp) {
  Reader r(Bytes{0x00, 0x00, 0x03, 0x01, 0xA5});
  EXPECT_EQ(r.bs.iRbspLen, 4);
  EXPECT_EQ(r.bs.iLoadEnd, 4);
  uint32_t v = 0;
  EXPECT_EQ(BsReadNbits(&r.bs, 32, &v), QZ264D_OK);
  EXPECT_EQ(v, 0x000001A5u);
  EXPECT_EQ(r.bs.uiBitsConsumed, 32u);
}

// Short RBSPs served by the one-to-three-byte load: every bit up to the last,
// then a zero with the stream-error status and the reader parked at the end.
TEST(BitstreamTest, ShortRbspReadsBitByBitThenFails) {
  // Lengths 1, 2 and 3 are short from the start, while 5 leaves a single byte after the first
  // four.
  const Bytes payloads[] = {{0xA5}, {0x5A, 0xC3}, {0x81, 0x7E, 0xFF}, {0x01, 0x02, 0x03, 0x04, 0x80}};
  for (const Bytes &p : payloads) {
    SCOPED_TRACE(Hex(p));
    Reader r(p);
    for (size_t i = 0; i < 8 * p.size(); ++i) {
      // A one-bit read can't yield 7, so a call that leaves its output untouched is noticed.
      uint32_t bit = 7;
      ASSERT_EQ(BsRead1Bits(&r.bs, &bit), QZ264D_OK) << "bit " << i;
      // Bits come most significant first: for i = 9 this takes byte 1 and shifts it right by 6.
      EXPECT_EQ(bit, (p[i / 8] >> (7 - i % 8)) & 1u) << "bit " << i;
    }
    uint32_t bit = 7;
    EXPECT_EQ(BsRead1Bits(&r.bs, &bit), QZ264D_ERR_STREAM);
    EXPECT_EQ(bit, 0u);
    EXPECT_EQ(r.bs.iValidA, 0);
    EXPECT_EQ(r.bs.uiBitsConsumed, 8u * p.size());
  }
}

TEST(BitstreamTest, ReadAcrossTheEndKeepsTheBitsThatExisted) {
  Reader r(Bytes{0xFF, 0xF0});
  uint32_t v = 0;
  ASSERT_EQ(BsReadNbits(&r.bs, 4, &v), QZ264D_OK);
  EXPECT_EQ(v, 0xFu);
  // 12 bits remain: a 16-bit read gets them followed by four zeros.
  EXPECT_EQ(BsReadNbits(&r.bs, 16, &v), QZ264D_ERR_STREAM);
  EXPECT_EQ(v, 0xFF00u);
  EXPECT_EQ(r.bs.uiBitsConsumed, 16u);
  EXPECT_EQ(r.bs.iValidA, 0);
  // Once at the end, a further read fails again, returns zero and leaves the position at 16. It
  // doesn't add the requested 32 bits.
  EXPECT_EQ(BsReadNbits(&r.bs, 32, &v), QZ264D_ERR_STREAM);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(r.bs.uiBitsConsumed, 16u);
}

TEST(BitstreamTest, EmptyRbspFailsEveryRead) {
  Reader r(Bytes{});
  uint32_t v = 9;
  EXPECT_EQ(BsReadNbits(&r.bs, 1, &v), QZ264D_ERR_STREAM);
  EXPECT_EQ(v, 0u);
  // UeV reports no status, so here it is only required to leave the position alone, which the bit
  // count at the end of the test confirms.
  UeV(&r.bs, &v);
  EXPECT_EQ(MoreRbspData(&r.bs), 0);
  int32_t s = 1;
  EXPECT_EQ(SeV32Bit(&r.bs, &s), QZ264D_ERR_STREAM);
  EXPECT_EQ(r.bs.uiBitsConsumed, 0u);
}

TEST(BitstreamTest, TwoThirtyTwoBitReadsInARow) {
  // The leading bits push the 32-bit fields off the word boundary; with 31 of them, the first
  // field starts on the last bit of the first 32. Both values have their top and lowest bits set,
  // so a shift that is off by one changes the result.
  for (int lead : {0, 1, 7, 31}) {
    SCOPED_TRACE(lead);
    qz264d_test::BitWriter w;
    w.U(lead, 0);
    w.U(32, 0xDEADBEEF);
    w.U(32, 0x80000001);
    w.U(8, 0x5A);
    Reader r(w);
    uint32_t v = 0;
    if (lead) {
      ASSERT_EQ(BsReadNbits(&r.bs, lead, &v), QZ264D_OK);
    }
    ASSERT_EQ(BsReadNbits(&r.bs, 32, &v), QZ264D_OK);
    EXPECT_EQ(v, 0xDEADBEEFu);
    ASSERT_EQ(BsReadNbits(&r.bs, 32, &v), QZ264D_OK);
    EXPECT_EQ(v, 0x80000001u);
    EXPECT_EQ(r.bs.uiBitsConsumed, static_cast<uint32_t>(lead + 64));
    ASSERT_EQ(BsReadNbits(&r.bs, 8, &v), QZ264D_OK);
    EXPECT_EQ(v, 0x5Au);
  }
}

TEST(BitstreamTest, ShowBitsPeeksWithoutConsuming) {
  Reader r(Bytes{0x12, 0x34, 0x56, 0x78, 0x9A});
  uint32_t v = 0;
  // Peeks of 12 and 32 bits start at the same bit, because the position moves only with the 28-bit
  // read further down.
  BsShowBits(&r.bs, 12, &v);
  EXPECT_EQ(v, 0x123u);
  BsShowBits(&r.bs, 32, &v);
  EXPECT_EQ(v, 0x12345678u);
  EXPECT_EQ(r.bs.uiBitsConsumed, 0u);
  ASSERT_EQ(BsReadNbits(&r.bs, 28, &v), QZ264D_OK);
  // 12 bits left: the peek of 16 ends in zeros.
  BsShowBits(&r.bs, 16, &v);
  EXPECT_EQ(v, 0x89A0u);
  EXPECT_EQ(r.bs.uiBitsConsumed, 28u);
}

// The value is the whole code read as a binary number, minus 1: 00111 is 7 and gives 6. 254 and
// 255 lie on either side of the step from 7 to 8 leading zeros, and 65534 is the largest value
// with 15 leading zeros, a code of 31 bits.
TEST(BitstreamTest, UeVCodes) {
  struct Case {
    const char *bits;
    uint32_t value;
    uint32_t consumed;
  } cases[] = {
      {"1", 0, 1},
      {"010", 1, 3},
      {"011", 2, 3},
      {"00100", 3, 5},
      {"00111", 6, 5},
      {"000000011111111", 254, 15},
      {"00000000100000000", 255, 17},
      {"0000000000000001111111111111111", 65534, 31},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bits);
    qz264d_test::BitWriter w;
    w.Bits(c.bits);
    w.U(8, 0xFF);  // what follows must stay unread
    Reader r(w);
    uint32_t v = 0;
    UeV(&r.bs, &v);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(r.bs.uiBitsConsumed, c.consumed);
  }
}

TEST(BitstreamTest, SeVAndTeVMapping) {
  // Read as a number, an even code is positive and an odd one negative: 010 is 2 and gives 1, 011
  // is 3 and gives -1. The limits 32767 and -32767 are codes 65534 and 65535, the last that fit 15
  // leading zeros.
  const int32_t se[] = {0, 1, -1, 2, -2, 127, -127, 128, -128, 32767, -32767};
  for (int32_t s : se) {
    SCOPED_TRACE(s);
    qz264d_test::BitWriter w;
    w.Se(s);
    Reader r(w);
    EXPECT_EQ(SeV(&r.bs), s);
  }
  struct Te {
    const char *bits;
    uint32_t range;
    // For range 0 or 1 the element is a single inverted bit, so "1" means 0. Above that it is an
    // ordinary ue code: 00101 is 5 and gives 4.
    uint32_t value;
  } te[] = {{"1", 1, 0}, {"0", 1, 1}, {"1", 0, 0}, {"0", 0, 1}, {"1", 2, 0}, {"010", 2, 1}, {"00101", 5, 4}};
  for (const Te &c : te) {
    SCOPED_TRACE(std::string(c.bits) + " range " + std::to_string(c.range));
    qz264d_test::BitWriter w;
    w.Bits(c.bits);
    Reader r(w);
    uint32_t v = 99;
    EXPECT_EQ(TeV(&r.bs, &v, c.range), 0);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(r.bs.uiBitsConsumed, strlen(c.bits));
  }
}

TEST(BitstreamTest, UeVPastTheEndReadsZerosWithoutOverrun) {
  // 00100 then three zeros and the end: the second code runs off the data.
  Reader r(Bytes{0x20});  // 0010 0000
  uint32_t v = 0;
  UeV(&r.bs, &v);
  EXPECT_EQ(v, 3u);  // 00100
  UeV(&r.bs, &v);    // 000 and then nothing
  // The second code has just three bits to read. The position has to stop at bit 8 instead of
  // moving on by the length of a full code.
  EXPECT_EQ(r.bs.uiBitsConsumed, 8u);
  EXPECT_EQ(r.bs.iValidA, 0);
}

TEST(BitstreamTest, SeV32BitValues) {
  struct Case {
    int64_t value;
  } cases[] = {{0}, {1}, {-1}, {65535}, {-65536}, {1 << 20}, {INT32_MAX}, {-INT32_MAX}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    qz264d_test::BitWriter w;
    w.Se(c.value);
    w.U(1, 1);
    Reader r(w);
    int32_t v = 0;
    ASSERT_EQ(SeV32Bit(&r.bs, &v), QZ264D_OK);
    EXPECT_EQ(v, c.value);
    // The 1 written after the code is read back to show that exactly the code's bits were used up.
    uint32_t tail = 0;
    EXPECT_EQ(BsRead1Bits(&r.bs, &tail), QZ264D_OK);
    EXPECT_EQ(tail, 1u);
  }
}

// Codes at and past the 32-zero limit, and codes cut by the end: both
// 32-bit readers give the same status.
TEST(BitstreamTest, GetEgBitString32BitLimits) {
  // Packs (width, value) pairs into bytes, so that rows can spell out zero runs and info bits that
  // are no normal Exp-Golomb value.
  auto bits = [](std::initializer_list<std::pair<int, uint32_t>> fields) {
    qz264d_test::BitWriter w;
    for (const auto &f : fields) w.U(f.first, f.second);
    return w.Bytes();
  };
  struct Case {
    const char *name;
    Bytes data;
    uint32_t status;
    int32_t lz;
    uint32_t info;
    uint32_t consumed;  // by GetEgBitString32Bit
  } cases[] = {
      {"32 zeros, one and 32 info bits", bits({{32, 0}, {1, 1}, {32, 0x12345678}}), QZ264D_OK, 32, 0x12345678u, 65},
      {"17 zeros: info in two reads", bits({{17, 0}, {1, 1}, {17, 0x1ABCD}, {7, 0}}), QZ264D_OK, 17, 0x1ABCDu, 35},
      {"33 zeros", bits({{32, 0}, {2, 1}, {32, 0}}), QZ264D_ERR_STREAM, 0, 0, 33},
      {"info cut by the end", {0x00, 0x01, 0xFF}, QZ264D_ERR_STREAM, 0, 0, 24},
      {"only zeros", {0x00, 0x00}, QZ264D_ERR_STREAM, 0, 0, 16},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Reader r(c.data);
    int32_t lz = -1;
    uint32_t info = 7;
    EXPECT_EQ(GetEgBitString32Bit(&r.bs, &lz, &info), c.status);
    EXPECT_EQ(r.bs.uiBitsConsumed, c.consumed);
    // The lz and info columns count only for accepted codes; in the failing rows the zeros in them
    // are not compared.
    if (c.status == QZ264D_OK) {
      EXPECT_EQ(lz, c.lz);
      EXPECT_EQ(info, c.info);
    }
    // The first reader has already moved, so the second function gets a new one over the original
    // bytes.
    Reader r2(c.data);
    int32_t v = 0;
    EXPECT_EQ(SeV32Bit(&r2.bs, &v), c.status);
  }
}

// Follows the position through 0, 3 to 8, 17 to 24 and 55 to 56: alignment rounds up to a multiple
// of 8 and doesn't move when already there. The second argument, 0 or 1, makes no difference to
// the expected position.
TEST(BitstreamTest, ByteAlignSkipsToTheNextBoundary) {
  Reader r(Bytes{0xFF, 0x81, 0x42, 0x00, 0x00, 0x00, 0x00, 0x77});
  uint32_t v = 0;
  BsByteAlign(&r.bs, 0);  // already aligned
  EXPECT_EQ(r.bs.uiBitsConsumed, 0u);
  BsReadNbits(&r.bs, 3, &v);
  BsByteAlign(&r.bs, 1);
  EXPECT_EQ(r.bs.uiBitsConsumed, 8u);
  BsReadNbits(&r.bs, 8, &v);
  EXPECT_EQ(v, 0x81u);
  BsReadNbits(&r.bs, 1, &v);
  BsByteAlign(&r.bs, 0);
  EXPECT_EQ(r.bs.uiBitsConsumed, 24u);
  BsReadNbits(&r.bs, 31, &v);
  BsByteAlign(&r.bs, 0);  // needs a refill
  EXPECT_EQ(r.bs.uiBitsConsumed, 56u);
  BsReadNbits(&r.bs, 8, &v);
  EXPECT_EQ(v, 0x77u);
  BsReadNbits(&r.bs, 0, &v);
  // At the end of the data the position is a byte boundary too, so aligning there must leave it at
  // 8.
  Reader e(Bytes{0xF0});
  BsReadNbits(&e.bs, 8, &v);
  BsByteAlign(&e.bs, 0);
  EXPECT_EQ(e.bs.uiBitsConsumed, 8u);
}

// With at most one byte left, the answer is 0 when the rest is a one followed by zeros, or when
// nothing is left. 0xA8 after 4 bits leaves 1000 and gives 0; after 3 bits it leaves 01000, where
// the leading zero counts as data. With two bytes left the answer is 1 even for 80 00.
TEST(BitstreamTest, MoreRbspData) {
  struct Case {
    const char *name;
    Bytes data;
    int skip;  // bits read first
    int32_t expect;
  } cases[] = {
      {"last byte 0x80 at its start", {0x80}, 0, 0},
      {"last byte 0xC0", {0xC0}, 0, 1},
      {"stop bit after data bits", {0xA8}, 4, 0},
      {"data bit left", {0xA8}, 3, 1},
      {"two bytes of anything", {0x80, 0x00}, 0, 1},
      {"two bytes ending in stop", {0x12, 0x80}, 8, 0},
      {"last byte all zeros", {0x00}, 0, 1},
      {"everything read", {0xFF}, 8, 0},
      {"stop bit last", {0x12, 0x34, 0x56, 0x78, 0x9A, 0x01}, 47, 0},
      {"zero data bits before the stop bit", {0x12, 0x34, 0x56, 0x78, 0x9A, 0x01}, 40, 1},
      {"stop bit inside cache", {0x12, 0x34, 0x56, 0x78, 0x9A, 0x10}, 43, 0},
      {"data before stop inside cache", {0x12, 0x34, 0x56, 0x78, 0x9A, 0x03}, 40, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Reader r(c.data);
    uint32_t v = 0;
    // Skips in reads of at most 16 bits: 47 becomes 16, 16 and 15.
    for (int left = c.skip; left > 0; left -= 16) {
      BsReadNbits(&r.bs, left > 16 ? 16 : left, &v);
    }
    EXPECT_EQ(MoreRbspData(&r.bs), c.expect);
    // Asking for more data must not move the reader.
    EXPECT_EQ(r.bs.uiBitsConsumed, static_cast<uint32_t>(c.skip));
  }
}

// Random element sequences written by the test's writer read back equal,
// with the bit position tracking the writer's, then the end is reported.
TEST(BitstreamTest, RoundTripAgainstBitWriter) {
  std::mt19937 rng(58);
  enum Kind { kU, kBit, kUe, kSe, kSe32, kAlign, kShow };
  struct Elem {
    Kind kind;
    int n;
    // 64 bits hold both an unsigned 32-bit field and a negative signed value without changing
    // either.
    int64_t v;
    size_t pos;  // bit position before the element
  };
  for (int iter = 0; iter < 300; ++iter) {
    SCOPED_TRACE(iter);
    qz264d_test::BitWriter w;
    std::vector<Elem> elems;
    int count = 1 + static_cast<int>(rng() % 200);
    for (int i = 0; i < count; ++i) {
      Elem e{static_cast<Kind>(rng() % 7), 0, 0, w.BitCount()};
      switch (e.kind) {
        case kU:
          e.n = 1 + static_cast<int>(rng() % 32);
          // Shifting a 32-bit value by 32 is undefined in C++, so the full width has its own mask.
          e.v = rng() & (e.n == 32 ? 0xFFFFFFFFu : ((1u << e.n) - 1));
          w.U(e.n, static_cast<uint32_t>(e.v));
          break;
        case kBit:
          e.v = rng() & 1;
          w.U(1, static_cast<uint32_t>(e.v));
          break;
        case kUe:
          // Half of the values stay below 300 to give short codes; the others go up to 65534, the
          // largest that UeV is tested with.
          e.v = (rng() & 1) ? rng() % 300 : rng() % 65535;
          w.Ue(static_cast<uint32_t>(e.v));
          break;
        case kSe:
          // Gives -32767..32767, the range whose codes have at most 15 leading zeros.
          e.v = static_cast<int64_t>(rng() % 65535) - 32767;
          w.Se(e.v);
          break;
        case kSe32:
          e.v = static_cast<int32_t>(rng());
          // INT32_MIN would need code 2^32 + 1, which takes 33 bits, so it is replaced by 0.
          if (e.v == INT32_MIN) e.v = 0;
          w.Se(e.v);
          break;
        case kAlign:
          w.AlignZero();
          break;
        case kShow:
          // A peek writes nothing and keeps only its width. The next element therefore has the
          // same start position, and the position check in the read loop shows whether the peek
          // consumed bits.
          e.n = 1 + static_cast<int>(rng() % 32);
          break;
      }
      elems.push_back(e);
    }
    // Ends the data with a one and zero padding, the form that MoreRbspData must recognise as no
    // more data once the elements are read.
    w.U(1, 1);
    w.AlignZero();
    Reader r(w);
    for (size_t i = 0; i < elems.size(); ++i) {
      const Elem &e = elems[i];
      // Checked before the element is read, so a wrong length in the previous read is reported
      // here and not as a puzzling value later.
      ASSERT_EQ(r.bs.uiBitsConsumed, e.pos) << "element " << i;
      uint32_t v = 0;
      switch (e.kind) {
        case kU:
          ASSERT_EQ(BsReadNbits(&r.bs, e.n, &v), QZ264D_OK);
          ASSERT_EQ(v, static_cast<uint32_t>(e.v)) << "element " << i;
          break;
        case kBit:
          ASSERT_EQ(BsRead1Bits(&r.bs, &v), QZ264D_OK);
          ASSERT_EQ(v, static_cast<uint32_t>(e.v));
          break;
        case kUe:
          UeV(&r.bs, &v);
          ASSERT_EQ(v, static_cast<uint32_t>(e.v)) << "element " << i;
          break;
        case kSe:
          ASSERT_EQ(SeV(&r.bs), e.v) << "element " << i;
          break;
        case kSe32: {
          int32_t s = 0;
          ASSERT_EQ(SeV32Bit(&r.bs, &s), QZ264D_OK);
          ASSERT_EQ(s, e.v) << "element " << i;
          break;
        }
        case kAlign:
          BsByteAlign(&r.bs, 0);
          break;
        case kShow: {
          // The expected bits come from the finished writer, since a peek may reach into elements
          // that were written after it.
          uint32_t expect = static_cast<uint32_t>(w.Peek(e.pos, e.n));
          BsShowBits(&r.bs, e.n, &v);
          ASSERT_EQ(v, expect) << "element " << i;
          break;
        }
      }
    }
    EXPECT_EQ(MoreRbspData(&r.bs), 0);
    uint32_t v = 0;
    EXPECT_EQ(BsRead1Bits(&r.bs, &v), QZ264D_OK);
    EXPECT_EQ(v, 1u);
    BsByteAlign(&r.bs, 0);
    // Compared with the size without escape bytes, because BsInit has removed them and they never
    // count as consumed.
    EXPECT_EQ(r.bs.uiBitsConsumed, 8u * w.Rbsp().size());
    EXPECT_EQ(BsRead1Bits(&r.bs, &v), QZ264D_ERR_STREAM);
  }
}

// A model of the reader by bit position: bits past the end read as zeros,
// a read stops at the end.
struct ModelReader {
  Bytes rbsp;
  uint64_t pos = 0;
  uint64_t Total() const { return 8 * rbsp.size(); }
  // A width outside 1..32 shows 0. Bits are collected one at a time, with none of the caching used
  // by the readers under test, so the two sides share no shortcut.
  uint32_t Show(int32_t n) const {
    if (n < 1 || n > 32) return 0;
    uint32_t v = 0;
    for (int32_t i = 0; i < n; ++i) {
      uint64_t p = pos + static_cast<uint64_t>(i);
      uint32_t bit = p < Total() ? (rbsp[p / 8] >> (7 - p % 8)) & 1u : 0u;
      v = (v << 1) | bit;
    }
    return v;
  }
  // Width 0 succeeds and other widths outside 1..32 fail, both without moving. A read past the end
  // returns the existing bits followed by zeros, fails and stops at the end: with 16 bits in
  // total, 16 bits read from position 4 leave the position at 16.
  uint32_t Read(int32_t n, uint32_t *v) {
    if (n == 0) {
      *v = 0;
      return QZ264D_OK;
    }
    if (n < 0 || n > 32) {
      *v = 0;
      return QZ264D_ERR_STREAM;
    }
    *v = Show(n);
    bool ok = pos + static_cast<uint64_t>(n) <= Total();
    pos = ok ? pos + static_cast<uint64_t>(n) : Total();
    return ok ? QZ264D_OK : QZ264D_ERR_STREAM;
  }
  // Returns the code with its leading one, which is the ue value plus 1: 00101 has two leading
  // zeros, so 5 bits are read and give 5. The zero count stops at 15, which keeps the read at 31
  // bits or fewer, even if the 16-bit window holds no one at all.
  uint32_t EgCode() {
    uint32_t window = Show(16);
    int lz = 0;
    while (lz < 15 && !(window & (0x8000u >> lz))) ++lz;
    uint32_t code = 0;
    Read(2 * lz + 1, &code);
    return code;
  }
};

// The functions and their inline forms step in lockstep with the model over
// random data and random reads, past the end too.
TEST(BitstreamTest, FunctionsAndInlineFormsFollowTheModel) {
  std::mt19937 rng(5858);
  for (int iter = 0; iter < 500; ++iter) {
    SCOPED_TRACE(iter);
    Bytes data(rng() % 40);
    for (uint8_t &b : data) {
      b = (rng() % 3 == 0) ? 0 : static_cast<uint8_t>(rng());
    }
    // Copied before the first BsInit, because each call edits its buffer in place. Sharing one
    // buffer would make the second call unescape data that has already been unescaped.
    Bytes copy = data;
    QZ264D_BITSTREAM a{};
    QZ264D_BITSTREAM f{};
    BsInit(&a, data.empty() ? nullptr : data.data(), static_cast<int32_t>(data.size()));
    BsInit(&f, copy.empty() ? nullptr : copy.data(), static_cast<int32_t>(copy.size()));
    ModelReader m;
    // Has to come after BsInit: the model takes the unescaped bytes from data, cut to the new
    // length.
    m.rbsp.assign(data.begin(), data.begin() + a.iRbspLen);
    // At most 39 bytes are 312 bits, so 120 operations usually run well past the end.
    for (int op = 0; op < 120; ++op) {
      // Six different start values, so an output that a call fails to set doesn't match by chance.
      // Each case below must give a value to all six.
      uint32_t va = 1, vf = 2, vm = 3, sa = 4, sf = 5, sm = 6;
      int kind = static_cast<int>(rng() % 7);
      int32_t n = static_cast<int32_t>(rng() % 34);  // 0 and 33 are outside the range
      switch (kind) {
        case 0:
          BsShowBits(&a, n, &va);
          BsShowBitsFast(&f, n, &vf);
          vm = m.Show(n);
          sa = sf = sm = 0;
          break;
        case 1:
          sa = BsReadNbits(&a, n, &va);
          sf = BsReadNbitsFast(&f, n, &vf);
          sm = m.Read(n, &vm);
          break;
        case 2:
          sa = BsRead1Bits(&a, &va);
          sf = BsRead1BitsFast(&f, &vf);
          sm = m.Read(1, &vm);
          break;
        case 3:
          UeV(&a, &va);
          UeVFast(&f, &vf);
          // If the code reads as 0, for example past the end, this wraps to 0xFFFFFFFF, and both
          // forms must return the same.
          vm = m.EgCode() - 1u;
          sa = sf = sm = 0;
          break;
        case 4: {
          va = static_cast<uint32_t>(SeV(&a));
          vf = static_cast<uint32_t>(SeVFast(&f));
          uint32_t r = m.EgCode();
          // The lowest bit is the sign and the rest the magnitude: code 4 gives 2, code 5 gives
          // -2.
          vm = static_cast<uint32_t>((r & 1u) ? -static_cast<int32_t>(r >> 1) : static_cast<int32_t>(r >> 1));
          sa = sf = sm = 0;
          break;
        }
        case 5: {
          uint32_t range = static_cast<uint32_t>(n % 4);
          sa = static_cast<uint32_t>(TeV(&a, &va, range));
          sf = static_cast<uint32_t>(TeVFast(&f, &vf, range));
          if (range <= 1) {
            uint32_t bit = 0;
            m.Read(1, &bit);
            // Past the end the bit reads as 0, so the value becomes 1 and the status is still 0.
            vm = 1u - bit;
          } else {
            vm = m.EgCode() - 1u;
          }
          sm = 0;
          break;
        }
        case 6:
          // A refill may change the cache but not the position, so the model does nothing here and
          // the checks below still have to hold.
          BsFillCache(&a);
          BsFillCacheFast(&f);
          va = vf = vm = 0;
          sa = sf = sm = 0;
          break;
      }
      ASSERT_EQ(va, vm) << "op " << op << " kind " << kind << " n " << n;
      ASSERT_EQ(vf, vm) << "op " << op << " kind " << kind << " n " << n;
      ASSERT_EQ(sa, sm) << "op " << op << " kind " << kind << " n " << n;
      ASSERT_EQ(sf, sm) << "op " << op << " kind " << kind << " n " << n;
      ASSERT_EQ(a.uiBitsConsumed, m.pos) << "op " << op << " kind " << kind << " n " << n;
      ASSERT_EQ(f.uiBitsConsumed, m.pos) << "op " << op;
      // The model has no cache, so the cache word and its valid count are compared between the two
      // forms. Equal values show that they refill at the same moments, and not just that they
      // return the same bits.
      ASSERT_EQ(a.uiCacheA, f.uiCacheA) << "op " << op;
      ASSERT_EQ(a.iValidA, f.iValidA) << "op " << op;
      ASSERT_EQ(MoreRbspData(&a), MoreRbspData(&f)) << "op " << op;
    }
  }
}

}  // namespace
