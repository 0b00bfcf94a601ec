// Ogg Opus pages from Opus RTP payloads, through libogg; packet lengths
// and durations checked with libopus before anything is written.
#include "endpoint_ogg_opus.h"

#include <opus/opus.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace endpoint {
namespace media {

namespace {

constexpr int kRate = 48000;
constexpr size_t kMaxOpusPacket = 1275 * 3 + 7;  // RFC 6716's largest packet
constexpr int64_t kMaxPacketSamples = 5760;      // 120 ms at 48 kHz

void Le16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Le32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

}  // namespace

OggOpusWriter::OggOpusWriter(const std::string &path, uint32_t serial)
{
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (ogg_stream_init(&os_, static_cast<int>(serial)) != 0 && fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

OggOpusWriter::~OggOpusWriter()
{
    Finish();
    ogg_stream_clear(&os_);
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool OggOpusWriter::Put(ogg_packet *packet)
{
    if (ogg_stream_packetin(&os_, packet) != 0) {
        return false;
    }
    ogg_page page;
    while (ogg_stream_flush(&os_, &page) != 0) {
        for (const auto &part : {std::make_pair(page.header, page.header_len), std::make_pair(page.body, page.body_len)}) {
            long done = 0;
            while (done < part.second) {
                const ssize_t n = write(fd_, part.first + done, static_cast<size_t>(part.second - done));
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    return false;
                }
                done += n;
            }
            bytes_ += static_cast<uint64_t>(part.second);
        }
    }
    return true;
}

bool OggOpusWriter::Headers(uint8_t channels)
{
    // Identification header: version 1, channels, no pre-skip known from
    // RTP, the 48 kHz input rate, gain 0, mapping family 0.
    uint8_t head[19] = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, channels};
    Le16(head + 10, 0);
    Le32(head + 12, kRate);
    Le16(head + 16, 0);
    head[18] = 0;
    const char vendor[] = "pontivar endpoint stand-in";
    uint8_t tags[8 + 4 + sizeof(vendor) - 1 + 4] = {'O', 'p', 'u', 's', 'T', 'a', 'g', 's'};
    Le32(tags + 8, sizeof(vendor) - 1);
    memcpy(tags + 12, vendor, sizeof(vendor) - 1);
    Le32(tags + 12 + sizeof(vendor) - 1, 0);
    ogg_packet p = {};
    p.packet = head;
    p.bytes = sizeof(head);
    p.b_o_s = 1;
    p.packetno = packetNo_++;
    if (!Put(&p)) {
        return false;
    }
    p = {};
    p.packet = tags;
    p.bytes = sizeof(tags);
    p.packetno = packetNo_++;
    return Put(&p);
}

bool OggOpusWriter::Packet(const uint8_t *p, size_t n, uint32_t timestamp)
{
    if (fd_ < 0 || finished_ || p == nullptr || n == 0 || n > kMaxOpusPacket) {
        return false;
    }
    // The whole packet must parse: its frame count and every frame's length
    // (a payload of another codec rarely does).
    unsigned char toc = 0;
    const unsigned char *frames[48];
    opus_int16 sizes[48];
    if (opus_packet_parse(p, static_cast<opus_int32>(n), &toc, frames, sizes, nullptr) <= 0) {
        return false;
    }
    const int samples = opus_packet_get_nb_samples(p, static_cast<opus_int32>(n), kRate);
    if (samples <= 0 || samples > kMaxPacketSamples) {
        return false;
    }
    if (!started_) {
        started_ = true;
        lastTimestamp_ = timestamp;
        if (!Headers((p[0] & 0x04) != 0 ? 2 : 1)) {
            return false;
        }
    }
    if (!held_.empty()) {
        ogg_packet prev = {};
        prev.packet = reinterpret_cast<unsigned char *>(held_.data());
        prev.bytes = static_cast<long>(held_.size());
        prev.granulepos = heldGranule_;
        prev.packetno = packetNo_++;
        if (!Put(&prev)) {
            return false;
        }
    }
    // Ticks since the first packet, each step taken modulo 2^32; the
    // granule is the end of the packet's samples.
    ticks_ += static_cast<uint32_t>(timestamp - lastTimestamp_);
    lastTimestamp_ = timestamp;
    held_.assign(reinterpret_cast<const char *>(p), n);
    heldGranule_ = ticks_ + samples;
    return true;
}

void OggOpusWriter::Finish()
{
    if (finished_ || fd_ < 0) {
        return;
    }
    finished_ = true;
    if (held_.empty()) {
        return;
    }
    ogg_packet last = {};
    last.packet = reinterpret_cast<unsigned char *>(held_.data());
    last.bytes = static_cast<long>(held_.size());
    last.granulepos = heldGranule_;
    last.packetno = packetNo_++;
    last.e_o_s = 1;
    (void)Put(&last);
    held_.clear();
}

}  // namespace media
}  // namespace endpoint
