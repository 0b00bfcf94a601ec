// Framing of the control channel as the endpoint sees it: the outer frame
// (four tag bytes, a little-endian length, the payload), the two inner forms
// the endpoint sends ("dddd" with data, "cccc" with two parameters) and the
// reader of the client's "dddd" messages, which carry a transmission id field
// of fixed size ahead of the body.
#include "endpoint_standin.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

namespace endpoint {

namespace {

void PutBe16(std::vector<uint8_t> &out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void PutBe32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

// A reader over [pos, end) that checks before each read.
class ByteReader {
public:
    ByteReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool Has(size_t n) const { return size_ - pos_ >= n; }
    uint16_t Be16()
    {
        uint16_t v = static_cast<uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
        pos_ += 2;
        return v;
    }
    uint32_t Be32()
    {
        uint32_t v = (uint32_t{data_[pos_]} << 24) | (uint32_t{data_[pos_ + 1]} << 16) |
                     (uint32_t{data_[pos_ + 2]} << 8) | uint32_t{data_[pos_ + 3]};
        pos_ += 4;
        return v;
    }
    std::vector<uint8_t> Bytes(size_t n)
    {
        std::vector<uint8_t> v(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return v;
    }
    size_t Left() const { return size_ - pos_; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

uint32_t Le32(const uint8_t *p)
{
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

constexpr size_t kOuterHeader = 8;
constexpr size_t kInnerHeader = 12;

}  // namespace

std::vector<uint8_t> EncodeFrameWithLength(uint32_t serial, uint32_t length, const std::vector<uint8_t> &payload)
{
    char tag[16];
    std::snprintf(tag, sizeof(tag), "[%02u]", serial);
    std::vector<uint8_t> out(tag, tag + 4);
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(length >> (8 * i)));
    }
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<uint8_t> EncodeFrame(uint32_t serial, const std::vector<uint8_t> &payload)
{
    return EncodeFrameWithLength(serial, static_cast<uint32_t>(payload.size()), payload);
}

std::vector<uint8_t> DataMessage(uint16_t id, const std::vector<uint8_t> &data, uint16_t subId)
{
    std::vector<uint8_t> out{'d', 'd', 'd', 'd'};
    PutBe16(out, id);
    PutBe16(out, subId);
    PutBe32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> ParamMessage(uint16_t id, uint32_t p1, uint32_t p2, uint16_t subId)
{
    std::vector<uint8_t> out{'c', 'c', 'c', 'c'};
    PutBe16(out, id);
    PutBe16(out, subId);
    PutBe32(out, p1);
    PutBe32(out, p2);
    return out;
}

std::vector<uint8_t> TextData(const std::string &text)
{
    std::vector<uint8_t> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

std::string ProjectionCode(const std::string &address)
{
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) {
        return std::string();
    }
    // s_addr is in network order: its first byte is the address's first part.
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&parsed.s_addr);
    uint64_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    std::string code(8, 'A');
    for (int i = 7; i >= 0; --i) {
        code[static_cast<size_t>(i)] = static_cast<char>('A' + value % 26);
        value /= 26;
    }
    return code;
}

std::vector<uint8_t> EncodeAppFrameWithLength(uint32_t type, uint32_t length, uint32_t session,
                                              const std::vector<uint8_t> &body)
{
    std::vector<uint8_t> out;
    out.reserve(12 + body.size());
    for (uint32_t w : {type, length, session}) {
        out.push_back(static_cast<uint8_t>(w >> 24));
        out.push_back(static_cast<uint8_t>(w >> 16));
        out.push_back(static_cast<uint8_t>(w >> 8));
        out.push_back(static_cast<uint8_t>(w));
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> EncodeAppFrame(uint32_t type, uint32_t session, const std::vector<uint8_t> &body)
{
    return EncodeAppFrameWithLength(type, static_cast<uint32_t>(body.size()), session, body);
}

FrameReader::FrameReader(uint32_t transmitFieldSize) : transmitFieldSize_(transmitFieldSize) {}

std::vector<ControlFrame> FrameReader::Add(const uint8_t *data, size_t size)
{
    std::vector<ControlFrame> out;
    if (failed_) {
        return out;
    }
    buffer_.insert(buffer_.end(), data, data + size);
    while (buffer_.size() >= kOuterHeader) {
        uint32_t length = Le32(buffer_.data() + 4);
        if (length > kMaxPayload) {
            ControlFrame bad;
            bad.tag.assign(buffer_.begin(), buffer_.begin() + 4);
            bad.length = length;
            bad.raw.assign(buffer_.begin(), buffer_.begin() + kOuterHeader);
            bad.error = "payload length " + std::to_string(length) + " over the limit";
            out.push_back(std::move(bad));
            failed_ = true;
            buffer_.clear();
            break;
        }
        size_t whole = kOuterHeader + length;
        if (buffer_.size() < whole) {
            break;
        }
        std::vector<uint8_t> frame(buffer_.begin(), buffer_.begin() + static_cast<long>(whole));
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(whole));
        out.push_back(DecodeOne(frame));
    }
    return out;
}

ControlFrame FrameReader::DecodeOne(const std::vector<uint8_t> &frame) const
{
    ControlFrame f;
    f.raw = frame;
    f.tag.assign(frame.begin(), frame.begin() + 4);
    for (size_t i = 1; i < 4 && f.tag[i] >= '0' && f.tag[i] <= '9'; ++i) {
        f.serial = f.serial * 10 + static_cast<uint32_t>(f.tag[i] - '0');
    }
    f.length = Le32(frame.data() + 4);
    ByteReader r(frame.data() + kOuterHeader, frame.size() - kOuterHeader);
    if (!r.Has(kInnerHeader)) {
        f.error = "payload shorter than the message header";
        return f;
    }
    std::vector<uint8_t> magic = r.Bytes(4);
    f.magic.assign(magic.begin(), magic.end());
    f.id = r.Be16();
    f.subId = r.Be16();
    f.innerLength = r.Be32();
    if (f.magic != "dddd") {
        f.error = "unexpected magic";
        return f;
    }
    if (f.innerLength != r.Left()) {
        f.error = "message length " + std::to_string(f.innerLength) + " does not match the payload";
        return f;
    }
    if (!r.Has(transmitFieldSize_)) {
        f.error = "message shorter than the transmission id field";
        return f;
    }
    f.transmitField = r.Bytes(transmitFieldSize_);
    size_t end = 0;
    while (end < f.transmitField.size() && f.transmitField[end] != 0) {
        ++end;
    }
    f.transmitId.assign(f.transmitField.begin(), f.transmitField.begin() + static_cast<long>(end));
    f.body = r.Bytes(r.Left());
    return f;
}

}  // namespace endpoint
