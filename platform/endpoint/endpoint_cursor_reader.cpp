// The media sink's reader of cursor records (endpoint_cursor.h): a small
// reader with a position and an end, checked before every field; the
// positions and shape changes it keeps are bounded.
#include "endpoint_cursor.h"

#include <zlib.h>

namespace endpoint {

namespace {

class Reader {
public:
    Reader(const uint8_t *p, size_t n) : p_(p), n_(n) {}
    bool Has(size_t at, size_t len) const { return at <= n_ && len <= n_ - at; }
    uint16_t U16(size_t at) const { return static_cast<uint16_t>(p_[at] | (p_[at + 1] << 8)); }
    uint32_t U32(size_t at) const
    {
        return uint32_t(p_[at]) | (uint32_t(p_[at + 1]) << 8) | (uint32_t(p_[at + 2]) << 16) |
               (uint32_t(p_[at + 3]) << 24);
    }
    const uint8_t *data() const { return p_; }
    size_t size() const { return n_; }

private:
    const uint8_t *p_;
    size_t n_;
};

template <typename T>
void Keep(std::vector<T> &v, const T &item, size_t most)
{
    if (v.size() >= most) {
        v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() - most + 1));
    }
    v.push_back(item);
}

}  // namespace

bool ReadCursorPayload(const uint8_t *p, size_t n, std::chrono::steady_clock::time_point at, CursorCounts *c)
{
    const Reader r(p, n);
    if (p == nullptr || !r.Has(0, kCursorRecordLen)) {
        ++c->refused;
        return false;
    }
    CursorShapeInfo shape;
    shape.cursorId = r.U32(0);
    shape.hotX = r.U16(16);
    shape.hotY = r.U16(18);
    shape.width = r.U16(20);
    shape.height = r.U16(22);
    shape.bitsPerPixel = r.U16(24);
    shape.stride = r.U16(26);
    const uint64_t line = (uint64_t(shape.width) * shape.bitsPerPixel + 7) / 8;
    const size_t pixels = n - kCursorRecordLen;
    if (line > shape.stride || (pixels != 0 && pixels != size_t(shape.height) * shape.stride)) {
        ++c->refused;
        return false;
    }
    if (pixels != 0) {
        shape.pixelBytes = static_cast<uint32_t>(pixels);
        shape.pixelCrc = static_cast<uint32_t>(crc32(0L, r.data() + kCursorRecordLen, static_cast<uInt>(pixels)));
    }
    CursorPosition pos;
    pos.cursorId = shape.cursorId;
    pos.x = static_cast<int16_t>(r.U16(12));
    pos.y = static_cast<int16_t>(r.U16(14));
    pos.at = at;
    ++c->records;
    c->shown += shape.cursorId != 0 ? 1 : 0;
    Keep(c->positions, pos, CursorCounts::kKeptPositions);
    if (c->shapes.empty() || c->shapes.back() != shape) {
        Keep(c->shapes, shape, CursorCounts::kKeptShapes);
    }
    return true;
}

}  // namespace endpoint
