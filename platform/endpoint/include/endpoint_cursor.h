// What the media sink reads of the client's cursor stream: each RTP payload
// is one cursor record, 28 bytes little-endian, optionally followed by the
// cursor's pixels (height lines of stride bytes):
//   0 u32 cursor id (0: no cursor shown)   4 8 bytes, not read
//  12 i16 x, 14 i16 y: the hot spot in picture coordinates
//  16 u16, 18 u16: the hot spot inside the cursor image
//  20 u16 width, 22 u16 height, 24 u16 bits per pixel, 26 u16 stride
// A payload shorter than the record, with a stride that cannot hold a line
// of its width, or with pixel bytes other than height x stride, is refused
// and counted; the sink goes on.
#ifndef ENDPOINT_CURSOR_H
#define ENDPOINT_CURSOR_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace endpoint {

constexpr size_t kCursorRecordLen = 28;

// One position as it arrived.
struct CursorPosition {
    uint32_t cursorId = 0;
    int16_t x = 0;
    int16_t y = 0;
    std::chrono::steady_clock::time_point at{};
};

// The shape a record names; a new entry whenever any member changes.
struct CursorShapeInfo {
    uint32_t cursorId = 0;
    uint16_t hotX = 0;
    uint16_t hotY = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t bitsPerPixel = 0;
    uint16_t stride = 0;
    uint32_t pixelBytes = 0;  // 0 when the record carried no pixels
    uint32_t pixelCrc = 0;    // zlib's CRC-32 of the pixels; 0 without them
    bool operator==(const CursorShapeInfo &o) const
    {
        return cursorId == o.cursorId && hotX == o.hotX && hotY == o.hotY && width == o.width &&
               height == o.height && bitsPerPixel == o.bitsPerPixel && stride == o.stride &&
               pixelBytes == o.pixelBytes && pixelCrc == o.pixelCrc;
    }
    bool operator!=(const CursorShapeInfo &o) const { return !(*this == o); }
};

// The cursor records of one SSRC.
struct CursorCounts {
    static constexpr size_t kKeptPositions = 8192;  // the newest positions kept
    static constexpr size_t kKeptShapes = 256;      // the newest shape changes kept
    uint64_t records = 0;        // read
    uint64_t refused = 0;        // payloads that are no cursor record
    uint64_t shown = 0;          // records with a cursor id other than 0
    std::vector<CursorPosition> positions;
    std::vector<CursorShapeInfo> shapes;
};

// Reads one cursor payload into c; false (c->refused counted) when it is
// none. The caller serialises calls on one c.
bool ReadCursorPayload(const uint8_t *p, size_t n, std::chrono::steady_clock::time_point at, CursorCounts *c);

}  // namespace endpoint

#endif  // ENDPOINT_CURSOR_H
