// The sink's cursor reader, fed through the sink's own datagram path: cursor
// records under the cursor payload type give positions with their arrival
// and shape changes; payloads that are no record are refused and counted,
// and the records after them still read.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "endpoint_media_sink.h"

namespace {

using endpoint::CursorCounts;
using endpoint::MediaSink;
using endpoint::MediaSinkOptions;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kCursorPt = 127;
constexpr uint32_t kSsrc = 0xC0;

void Le16(Bytes &b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A cursor record as the client's capturer makes it, with pixels appended.
Bytes Record(uint32_t id, int16_t x, int16_t y, uint16_t w = 32, uint16_t h = 32, uint16_t bpp = 32,
             uint16_t stride = 128, size_t pixels = 0)
{
    Bytes b(28 + pixels, 0);
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<uint8_t>(id >> (8 * i));
    }
    Le16(b, 12, static_cast<uint16_t>(x));
    Le16(b, 14, static_cast<uint16_t>(y));
    Le16(b, 16, 3);
    Le16(b, 18, 4);
    Le16(b, 20, w);
    Le16(b, 22, h);
    Le16(b, 24, bpp);
    Le16(b, 26, stride);
    for (size_t i = 0; i < pixels; ++i) {
        b[28 + i] = static_cast<uint8_t>(i * 7);
    }
    return b;
}

Bytes Rtp(uint16_t seq, uint8_t pt, const Bytes &payload)
{
    Bytes p = {0x80, static_cast<uint8_t>(0x80 | pt), static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq),
               0, 0, 0, static_cast<uint8_t>(seq), 0, 0, 0, static_cast<uint8_t>(kSsrc)};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

CursorCounts Feed(const std::vector<std::pair<uint8_t, Bytes>> &payloads)
{
    MediaSink sink{MediaSinkOptions{}};
    uint16_t seq = 1;
    for (const auto &p : payloads) {
        const Bytes d = Rtp(seq++, p.first, p.second);
        sink.Take(d.data(), d.size());
    }
    const auto c = sink.Counts();
    auto it = c.bySsrc.find(kSsrc);
    return it != c.bySsrc.end() ? it->second.cursor : CursorCounts{};
}

TEST(CursorReader, RecordsGivePositionsInOrderAndShapeChangesOnce)
{
    const auto before = std::chrono::steady_clock::now();
    const CursorCounts c = Feed({{kCursorPt, Record(0, 10, 20)},
                                 {kCursorPt, Record(253, -5, 700)},
                                 {kCursorPt, Record(253, 640, 360)},
                                 {kCursorPt, Record(253, 641, 361, 2, 2, 32, 8, 16)}});
    EXPECT_EQ(c.records, 4u);
    EXPECT_EQ(c.refused, 0u);
    EXPECT_EQ(c.shown, 3u);
    ASSERT_EQ(c.positions.size(), 4u);
    const int16_t want[4][2] = {{10, 20}, {-5, 700}, {640, 360}, {641, 361}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(c.positions[i].x, want[i][0]) << i;
        EXPECT_EQ(c.positions[i].y, want[i][1]) << i;
        EXPECT_GE(c.positions[i].at, before) << i;
    }
    EXPECT_EQ(c.positions[0].cursorId, 0u);
    EXPECT_EQ(c.positions[1].cursorId, 253u);
    // Id 0, then 253 (the same 32 x 32 shape held over two records), then a
    // 2 x 2 shape with its pixels.
    ASSERT_EQ(c.shapes.size(), 3u);
    EXPECT_EQ(c.shapes[1].cursorId, 253u);
    EXPECT_EQ(c.shapes[1].width, 32);
    EXPECT_EQ(c.shapes[1].height, 32);
    EXPECT_EQ(c.shapes[1].bitsPerPixel, 32);
    EXPECT_EQ(c.shapes[1].stride, 128);
    EXPECT_EQ(c.shapes[1].hotX, 3);
    EXPECT_EQ(c.shapes[1].hotY, 4);
    EXPECT_EQ(c.shapes[1].pixelBytes, 0u);
    EXPECT_EQ(c.shapes[2].pixelBytes, 16u);
    // CRC-32 of the bytes 0, 7, 14, ... 105 (as zlib's crc32 gives it).
    EXPECT_EQ(c.shapes[2].pixelCrc, 0x54126BA2u);
}

TEST(CursorReader, PayloadsThatAreNoRecordAreRefusedAndReadingGoesOn)
{
    struct Case {
        const char *name;
        Bytes payload;
    };
    const Bytes whole = Record(253, 1, 2);
    const Case cases[] = {
        {"empty", {}},
        {"one byte short", Bytes(whole.begin(), whole.end() - 1)},
        {"stride shorter than a line", Record(253, 1, 2, 32, 32, 32, 127)},
        {"bit depth past the stride", Record(253, 1, 2, 32, 32, 0xFFFF, 128)},
        {"pixels short of height x stride", Record(253, 1, 2, 2, 2, 32, 8, 15)},
        {"pixels past height x stride", Record(253, 1, 2, 2, 2, 32, 8, 17)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const CursorCounts c = Feed({{kCursorPt, k.payload}, {kCursorPt, whole}});
        EXPECT_EQ(c.refused, 1u);
        EXPECT_EQ(c.records, 1u);
        ASSERT_EQ(c.positions.size(), 1u);
        EXPECT_EQ(c.positions[0].x, 1);
    }
}

TEST(CursorReader, OtherPayloadTypesAreNotRead)
{
    const CursorCounts c = Feed({{96, Record(253, 1, 2)}, {96, Bytes(3, 0)}});
    EXPECT_EQ(c.records, 0u);
    EXPECT_EQ(c.refused, 0u);
}

TEST(CursorReader, KeepsTheNewestPositionsOnly)
{
    std::vector<std::pair<uint8_t, Bytes>> many;
    const size_t n = CursorCounts::kKeptPositions + 5;
    for (size_t i = 0; i < n; ++i) {
        many.push_back({kCursorPt, Record(253, static_cast<int16_t>(i % 30000), 0)});
    }
    const CursorCounts c = Feed(many);
    EXPECT_EQ(c.records, n);
    ASSERT_EQ(c.positions.size(), CursorCounts::kKeptPositions);
    EXPECT_EQ(c.positions.front().x, 5);
    EXPECT_EQ(c.positions.back().x, static_cast<int16_t>((n - 1) % 30000));
}

}  // namespace
