// The checked byte reader and writer: both byte orders at every width, and
// a read or write that does not fit fails without moving or storing.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include "nuvi_bytes.h"

namespace {

const u8 kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};

TEST(NuviBytes, ReadsEachWidthInBothOrders)
{
    struct Case {
        const char *what;
        u64 (*read)(NuviByteReader &);
        u64 value;
        size_t width;
    } cases[] = {
        {"u8", [](NuviByteReader &r) { u8 v = 0; EXPECT_TRUE(r.ReadU8(v)); return u64{v}; }, 0x01, 1},
        {"be16", [](NuviByteReader &r) { u16 v = 0; EXPECT_TRUE(r.ReadBe16(v)); return u64{v}; }, 0x0102, 2},
        {"le16", [](NuviByteReader &r) { u16 v = 0; EXPECT_TRUE(r.ReadLe16(v)); return u64{v}; }, 0x0201, 2},
        {"be32", [](NuviByteReader &r) { u32 v = 0; EXPECT_TRUE(r.ReadBe32(v)); return u64{v}; }, 0x01020304, 4},
        {"le32", [](NuviByteReader &r) { u32 v = 0; EXPECT_TRUE(r.ReadLe32(v)); return u64{v}; }, 0x04030201, 4},
        {"be64", [](NuviByteReader &r) { u64 v = 0; EXPECT_TRUE(r.ReadBe64(v)); return v; }, 0x0102030405060708ull, 8},
        {"le64", [](NuviByteReader &r) { u64 v = 0; EXPECT_TRUE(r.ReadLe64(v)); return v; }, 0x0807060504030201ull, 8},
    };
    for (const Case &c : cases) {
        NuviByteReader reader(kBytes, sizeof(kBytes));
        EXPECT_EQ(c.value, c.read(reader)) << c.what;
        EXPECT_EQ(c.width, reader.Pos()) << c.what;
        EXPECT_EQ(sizeof(kBytes) - c.width, reader.Remaining()) << c.what;
        EXPECT_FALSE(reader.Failed()) << c.what;
    }
}

TEST(NuviBytes, ReadsInSequenceAndAtOffsets)
{
    NuviByteReader reader(kBytes, sizeof(kBytes));
    u8 a = 0;
    u16 b = 0;
    u32 c = 0;
    ASSERT_TRUE(reader.ReadU8(a));
    ASSERT_TRUE(reader.ReadBe16(b));
    ASSERT_TRUE(reader.ReadLe32(c));
    EXPECT_EQ(0x01u, a);
    EXPECT_EQ(0x0203u, b);
    EXPECT_EQ(0x07060504u, c);
    // The At reads count from the start and leave the position alone.
    u16 at = 0;
    u32 word = 0;
    u64 wide = 0;
    EXPECT_TRUE(reader.Be16At(7, at));
    EXPECT_EQ(0x0809u, at);
    EXPECT_TRUE(reader.Le32At(0, word));
    EXPECT_EQ(0x04030201u, word);
    EXPECT_TRUE(reader.Le64At(1, wide));
    EXPECT_EQ(0x0908070605040302ull, wide);
    EXPECT_EQ(7u, reader.Pos());
    u8 bytes[2] = {};
    EXPECT_TRUE(reader.ReadBytes(bytes, 2));
    EXPECT_EQ(0x08, bytes[0]);
    EXPECT_EQ(0x09, bytes[1]);
    EXPECT_EQ(0u, reader.Remaining());
    EXPECT_TRUE(reader.ReadBytes(nullptr, 0));
}

// Every read that runs past the end: false, output and position unchanged,
// the reader marked failed; reads that fit still work after it.
TEST(NuviBytes, AReadPastTheEndFailsAndMovesNothing)
{
    struct Case {
        const char *what;
        size_t len;
        size_t skip;
        bool (*read)(NuviByteReader &, u64 &);
    } cases[] = {
        {"u8 of none", 0, 0, [](NuviByteReader &r, u64 &out) { u8 v = 0xAA; bool ok = r.ReadU8(v); out = v; return ok; }},
        {"be16 of one", 3, 2, [](NuviByteReader &r, u64 &out) { u16 v = 0xAA; bool ok = r.ReadBe16(v); out = v; return ok; }},
        {"le32 of three", 5, 2, [](NuviByteReader &r, u64 &out) { u32 v = 0xAA; bool ok = r.ReadLe32(v); out = v; return ok; }},
        {"be64 of seven", 9, 2, [](NuviByteReader &r, u64 &out) { u64 v = 0xAA; bool ok = r.ReadBe64(v); out = v; return ok; }},
        {"bytes of two", 3, 1, [](NuviByteReader &r, u64 &out) { u8 v[3] = {0xAA, 0xAA, 0xAA}; bool ok = r.ReadBytes(v, 3); out = v[0]; return ok; }},
        {"be32 at the end", 4, 0, [](NuviByteReader &r, u64 &out) { u32 v = 0xAA; bool ok = r.Be32At(1, v); out = v; return ok; }},
        {"le16 beyond the end", 4, 0, [](NuviByteReader &r, u64 &out) { u16 v = 0xAA; bool ok = r.Le16At(9, v); out = v; return ok; }},
        {"be16 at an offset that wraps", 4, 0, [](NuviByteReader &r, u64 &out) { u16 v = 0xAA; bool ok = r.Be16At(SIZE_MAX, v); out = v; return ok; }},
    };
    for (const Case &c : cases) {
        NuviByteReader reader(kBytes, c.len);
        ASSERT_TRUE(reader.Skip(c.skip)) << c.what;
        u64 out = 0;
        EXPECT_FALSE(c.read(reader, out)) << c.what;
        EXPECT_EQ(0xAAu, out) << c.what;
        EXPECT_EQ(c.skip, reader.Pos()) << c.what;
        EXPECT_TRUE(reader.Failed()) << c.what;
    }
    NuviByteReader reader(kBytes, 2);
    EXPECT_FALSE(reader.Skip(3));
    u16 v = 0;
    EXPECT_TRUE(reader.ReadBe16(v));
    EXPECT_EQ(0x0102u, v);
    EXPECT_TRUE(reader.Failed());
    // No data: nothing to read, whatever length came with it.
    NuviByteReader none(nullptr, 8);
    EXPECT_EQ(0u, none.Len());
    u8 byte = 0;
    EXPECT_FALSE(none.ReadU8(byte));
}

TEST(NuviBytes, WritesBothOrdersAndRefusesWhatDoesNotFit)
{
    u8 out[15] = {};
    NuviByteWriter writer(out, sizeof(out));
    EXPECT_TRUE(writer.WriteU8(0x01));
    EXPECT_TRUE(writer.WriteBe16(0x0203));
    EXPECT_TRUE(writer.WriteLe32(0x07060504));
    EXPECT_TRUE(writer.WriteBe64(0x08090a0b0c0d0e0full));
    EXPECT_EQ(0u, writer.Remaining());
    for (size_t i = 0; i < sizeof(out); ++i) {
        EXPECT_EQ(i + 1, out[i]) << i;
    }
    EXPECT_TRUE(writer.PutLe16At(13, 0x1110));
    EXPECT_EQ(0x10, out[13]);
    EXPECT_EQ(0x11, out[14]);
    EXPECT_TRUE(writer.PutBe32At(0, 0xa1a2a3a4));
    EXPECT_EQ(0xa1, out[0]);
    EXPECT_EQ(0xa4, out[3]);
    EXPECT_FALSE(writer.Failed());

    // A write that does not fit stores none of its bytes.
    u8 small[3] = {0xEE, 0xEE, 0xEE};
    NuviByteWriter tight(small, sizeof(small));
    EXPECT_TRUE(tight.WriteU8(0x01));
    EXPECT_FALSE(tight.WriteLe32(0x05040302));
    EXPECT_FALSE(tight.PutBe16At(2, 0x0102));
    EXPECT_FALSE(tight.PutLe64At(SIZE_MAX, 1));
    EXPECT_TRUE(tight.Failed());
    EXPECT_EQ(1u, tight.Pos());
    EXPECT_EQ(0x01, small[0]);
    EXPECT_EQ(0xEE, small[1]);
    EXPECT_EQ(0xEE, small[2]);
    EXPECT_TRUE(tight.WriteBe16(0x0203));
    EXPECT_EQ(0x03, small[2]);
}

// The unchecked loads and stores, at an odd offset: a store writes exactly
// its width, and a load gives back what the store wrote.
TEST(NuviBytes, PlainLoadsAndStoresAtAnyAlignment)
{
    struct Case {
        const char *what;
        u64 (*load)(const void *);
        void (*store)(void *, u64);
        u64 value;
        size_t width;
    } cases[] = {
        {"be16", [](const void *p) { return u64{NuviLoadBe16(p)}; },
         [](void *p, u64 v) { NuviStoreBe16(p, static_cast<u16>(v)); }, 0x0102, 2},
        {"le16", [](const void *p) { return u64{NuviLoadLe16(p)}; },
         [](void *p, u64 v) { NuviStoreLe16(p, static_cast<u16>(v)); }, 0x0201, 2},
        {"be32", [](const void *p) { return u64{NuviLoadBe32(p)}; },
         [](void *p, u64 v) { NuviStoreBe32(p, static_cast<u32>(v)); }, 0x01020304, 4},
        {"le32", [](const void *p) { return u64{NuviLoadLe32(p)}; },
         [](void *p, u64 v) { NuviStoreLe32(p, static_cast<u32>(v)); }, 0x04030201, 4},
        {"be64", [](const void *p) { return NuviLoadBe64(p); }, [](void *p, u64 v) { NuviStoreBe64(p, v); },
         0x0102030405060708ull, 8},
        {"le64", [](const void *p) { return NuviLoadLe64(p); }, [](void *p, u64 v) { NuviStoreLe64(p, v); },
         0x0807060504030201ull, 8},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.value, c.load(kBytes)) << c.what;
        u8 out[11];
        memset(out, 0xEE, sizeof(out));
        c.store(out + 1, c.value);
        EXPECT_EQ(0xEE, out[0]) << c.what;
        EXPECT_EQ(0, memcmp(out + 1, kBytes, c.width)) << c.what;
        EXPECT_EQ(0xEE, out[1 + c.width]) << c.what;
        EXPECT_EQ(c.value, c.load(out + 1)) << c.what;
    }
}

}  // namespace
