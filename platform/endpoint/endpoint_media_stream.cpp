// One SSRC of the media sink: sequence accounting, frames, and the H.264
// depacketiser (RFC 6184: single NAL unit, STAP-A, FU-A) with its Annex B
// file. A NAL unit is written only whole: an FU-A that lost a fragment, and
// any payload whose lengths do not add up, is counted and left out.
#include "endpoint_media_stream.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace endpoint {
namespace media {

namespace {

constexpr uint8_t kNalTypeMask = 0x1F;
constexpr uint8_t kNalHeadMask = 0xE0;  // forbidden bit and NRI
constexpr uint8_t kStapA = 24;
constexpr uint8_t kFuA = 28;
constexpr uint8_t kSei = 6;
// SEI payload types of the check packets the client's FEC sends among a
// frame's packets and after its marker.
constexpr uint8_t kCheckSeiTypes[] = {
    169,  // TND
    170,  // STND
    172,  // RS
    175,  // Sec6
};
constexpr uint8_t kFuStart = 0x80;
constexpr uint8_t kFuEnd = 0x40;
constexpr uint8_t kStartCode[] = {0, 0, 0, 1};
// Largest NAL unit an FU-A may rebuild; a longer one is refused.
constexpr size_t kMaxNal = 8u << 20;
// The first packet's number is placed this far up, so packets older than
// it still have an extended number.
constexpr uint64_t kExtendedBase = 1ull << 32;

}  // namespace

SequenceWindow::Order SequenceWindow::Add(uint16_t seq)
{
    if (!started_) {
        started_ = true;
        first_ = newest_ = kExtendedBase + seq;
        received_ = 1;
        seen_.set(newest_ % kWindow);
        return Order::kFirst;
    }
    const uint16_t newestLow = static_cast<uint16_t>(newest_);
    const uint16_t ahead = static_cast<uint16_t>(seq - newestLow);
    if (ahead == 0) {
        return Order::kDuplicate;
    }
    if (ahead < 0x8000) {
        const uint64_t next = newest_ + ahead;
        if (ahead >= kWindow) {
            seen_.reset();
        } else {
            for (uint64_t i = newest_ + 1; i < next; ++i) {
                seen_.reset(i % kWindow);
            }
        }
        newest_ = next;
        seen_.set(next % kWindow);
        ++received_;
        return ahead == 1 ? Order::kNext : Order::kAfterGap;
    }
    const uint16_t back = static_cast<uint16_t>(newestLow - seq);
    const uint64_t number = newest_ - back;
    // Beyond the window a duplicate cannot be told from a late packet: it
    // is taken as late and leaves its number counted missing.
    if (back < kWindow) {
        if (seen_.test(number % kWindow)) {
            return Order::kDuplicate;
        }
        seen_.set(number % kWindow);
        ++received_;
        if (number < first_) {
            first_ = number;
        }
    }
    return Order::kLate;
}

uint64_t SequenceWindow::gaps() const
{
    const uint64_t expected = started_ ? newest_ - first_ + 1 : 0;
    return expected > received_ ? expected - received_ : 0;
}

void H264Depacketiser::Nal(const uint8_t *p, size_t n)
{
    au_.insert(au_.end(), kStartCode, kStartCode + sizeof(kStartCode));
    au_.insert(au_.end(), p, p + n);
    ++auNals_;
}

void H264Depacketiser::DropFragments(StreamCounts *c)
{
    if (fuOpen_) {
        ++c->nalDropped;
    }
    fuOpen_ = false;
    fu_.clear();
}

void H264Depacketiser::Payload(const uint8_t *p, size_t n, bool lostBefore, StreamCounts *c)
{
    if (lostBefore && fuOpen_) {
        DropFragments(c);
        skipping_ = true;  // the rest of that NAL unit's fragments
    }
    if (n == 0) {
        ++c->malformed;
        return;
    }
    const uint8_t type = p[0] & kNalTypeMask;
    if (type != kFuA) {
        // Another NAL unit: an FU-A still open lost its end.
        DropFragments(c);
        skipping_ = false;
    }
    if (type >= 1 && type <= 23) {
        Nal(p, n);
        return;
    }
    if (type == kStapA) {
        // Every unit must fit before any is taken.
        std::vector<std::pair<size_t, size_t>> units;
        size_t at = 1;
        while (at < n) {
            if (n - at < 2) {
                ++c->malformed;
                return;
            }
            const size_t size = (size_t(p[at]) << 8) | p[at + 1];
            at += 2;
            if (size == 0 || size > n - at) {
                ++c->malformed;
                return;
            }
            units.emplace_back(at, size);
            at += size;
        }
        if (units.empty()) {
            ++c->malformed;
            return;
        }
        for (const auto &u : units) {
            Nal(p + u.first, u.second);
        }
        return;
    }
    if (type != kFuA) {
        ++c->unsupported;  // STAP-B, MTAP, FU-B and the reserved types
        return;
    }
    if (n < 2) {
        ++c->malformed;
        return;
    }
    const uint8_t fu = p[1];
    const uint8_t inner = fu & kNalTypeMask;
    const bool start = (fu & kFuStart) != 0;
    const bool end = (fu & kFuEnd) != 0;
    if ((start && end) || inner == 0 || inner >= kStapA) {
        DropFragments(c);
        skipping_ = !end;
        ++c->malformed;
        return;
    }
    if (start) {
        DropFragments(c);
        skipping_ = false;
        fu_.assign(1, static_cast<uint8_t>((p[0] & kNalHeadMask) | inner));
        fu_.insert(fu_.end(), p + 2, p + n);
        fuOpen_ = true;
        return;
    }
    if (!fuOpen_) {
        // A fragment whose start is lost: its NAL unit is dropped once.
        if (!skipping_) {
            ++c->nalDropped;
        }
        skipping_ = !end;
        return;
    }
    if (fu_.size() + (n - 2) > kMaxNal) {
        DropFragments(c);
        skipping_ = !end;
        return;
    }
    fu_.insert(fu_.end(), p + 2, p + n);
    if (end) {
        Nal(fu_.data(), fu_.size());
        fuOpen_ = false;
        fu_.clear();
    }
}

void H264Depacketiser::EndAccessUnit(StreamCounts *c)
{
    DropFragments(c);
    skipping_ = false;
}

void H264Depacketiser::Clear()
{
    au_.clear();
    auNals_ = 0;
}

SsrcStream::SsrcStream(uint8_t payloadType, std::string path, StreamFile kind, uint32_t serial)
    : payloadType_(payloadType), h264_(!path.empty() && kind == StreamFile::kH264)
{
    if (h264_) {
        fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    } else if (!path.empty()) {
        ogg_ = std::make_unique<OggOpusWriter>(path, serial);
    }
}

SsrcStream::~SsrcStream()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool SsrcStream::Write(const std::vector<uint8_t> &bytes)
{
    if (fd_ < 0) {
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void SsrcStream::CloseFrame(std::chrono::steady_clock::time_point now, StreamCounts *c)
{
    frameOpen_ = false;
    if (c->frames++ == 0) {
        c->firstFrameAt = now;
    } else {
        c->frameTicks += static_cast<uint32_t>(frameTimestamp_ - c->lastFrameTimestamp);
    }
    c->lastFrameAt = now;
    c->lastFrameTimestamp = frameTimestamp_;
    if (!h264_) {
        return;
    }
    depack_.EndAccessUnit(c);
    const std::vector<uint8_t> &au = depack_.accessUnit();
    if (!au.empty()) {
        // One write per access unit: a reader never sees half of one.
        if (Write(au)) {
            ++c->accessUnits;
            c->nalUnits += depack_.nalUnits();
            c->fileBytes += au.size();
        } else {
            ++c->writeFailures;
        }
    }
    depack_.Clear();
}

void SsrcStream::Packet(const RtpView &v, std::chrono::steady_clock::time_point now, StreamCounts *c)
{
    const SequenceWindow::Order order = seq_.Add(v.seq);
    c->gaps = seq_.gaps();
    if (order == SequenceWindow::Order::kDuplicate) {
        ++c->duplicates;
        return;
    }
    if (order == SequenceWindow::Order::kLate) {
        ++c->late;
        return;
    }
    if (v.payloadType != payloadType_) {
        ++c->otherPayload;
        return;
    }
    if (h264_ && IsFecCheckPacket(v.payload, v.payloadSize)) {
        ++c->fecChecks;
        return;
    }
    if (frameOpen_ && v.timestamp != frameTimestamp_) {
        CloseFrame(now, c);
    }
    frameOpen_ = true;
    frameTimestamp_ = v.timestamp;
    if (h264_) {
        depack_.Payload(v.payload, v.payloadSize, order == SequenceWindow::Order::kAfterGap, c);
    }
    if (ogg_) {
        // Each payload is one Opus packet, and one frame.
        const uint64_t before = ogg_->bytes();
        if (ogg_->Packet(v.payload, v.payloadSize, v.timestamp)) {
            ++c->opusPackets;
        } else if (ogg_->open()) {
            ++c->malformed;
        } else {
            ++c->writeFailures;
        }
        c->fileBytes += ogg_->bytes() - before;
        CloseFrame(now, c);
        return;
    }
    if (v.marker) {
        CloseFrame(now, c);
    }
}

void SsrcStream::Finish(std::chrono::steady_clock::time_point now, StreamCounts *c)
{
    if (frameOpen_) {
        CloseFrame(now, c);
    }
    if (ogg_) {
        const uint64_t before = ogg_->bytes();
        ogg_->Finish();
        c->fileBytes += ogg_->bytes() - before;
    }
}

bool IsFecCheckPacket(const uint8_t *p, size_t n)
{
    if (n < 2 || (p[0] & kNalTypeMask) != kSei) {
        return false;
    }
    for (uint8_t type : kCheckSeiTypes) {
        if (p[1] == type) {
            return true;
        }
    }
    return false;
}

bool PlainFileName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string NameForSsrc(const std::string &name, uint32_t ssrc)
{
    char hex[16];
    snprintf(hex, sizeof(hex), "-%08x", ssrc);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return name + hex;
    }
    return name.substr(0, dot) + hex + name.substr(dot);
}

bool RedPrimary(const uint8_t *payload, size_t size, uint8_t *payloadType, size_t *offset)
{
    size_t at = 0;
    size_t blocks = 0;
    while (at < size && (payload[at] & 0x80u) != 0) {
        if (size - at < 4) {
            return false;
        }
        blocks += ((static_cast<size_t>(payload[at + 2]) & 0x03u) << 8) | payload[at + 3];
        at += 4;
    }
    if (at >= size || blocks > size - at - 1) {
        return false;
    }
    *payloadType = payload[at] & 0x7Fu;
    *offset = at + 1 + blocks;
    return true;
}

bool RedPayload(const std::vector<RedBlock> &blocks, uint8_t primaryType, const uint8_t *primary, size_t size,
                std::vector<uint8_t> *out)
{
    constexpr uint32_t kMaxOffset = 0x3FFF;
    constexpr size_t kMaxLength = 0x3FF;
    std::vector<uint8_t> p;
    for (const RedBlock &b : blocks) {
        if (b.timestampOffset > kMaxOffset || b.size > kMaxLength) {
            return false;
        }
        const uint32_t word = 0x80000000u | uint32_t{b.payloadType & 0x7Fu} << 24 | b.timestampOffset << 10 |
                              static_cast<uint32_t>(b.size);
        for (int shift = 24; shift >= 0; shift -= 8) {
            p.push_back(static_cast<uint8_t>(word >> shift));
        }
    }
    p.push_back(primaryType & 0x7Fu);
    for (const RedBlock &b : blocks) {
        p.insert(p.end(), b.data, b.data + b.size);
    }
    p.insert(p.end(), primary, primary + size);
    out->swap(p);
    return true;
}

}  // namespace media
}  // namespace endpoint
