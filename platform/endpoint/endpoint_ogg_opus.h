// An Ogg Opus file (RFC 7845) written from one SSRC's Opus RTP payloads
// (RFC 7587): the identification and comment headers before the first
// packet, then one packet per RTP payload, each on a page of its own so a
// reader can follow the file live. Granule positions follow the RTP
// timestamps (48 kHz), so lost packets leave a gap in time, not a shift.
// Internal to the media sink; the caller serialises every call.
#ifndef ENDPOINT_OGG_OPUS_H
#define ENDPOINT_OGG_OPUS_H

#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace endpoint {
namespace media {

class OggOpusWriter {
public:
    // Makes path empty now; serial is the Ogg stream's serial number.
    OggOpusWriter(const std::string &path, uint32_t serial);
    ~OggOpusWriter();
    OggOpusWriter(const OggOpusWriter &) = delete;
    OggOpusWriter &operator=(const OggOpusWriter &) = delete;

    bool open() const { return fd_ >= 0; }
    // One Opus packet with its RTP timestamp; false when it is not a valid
    // Opus packet (nothing written) or the file did not take it.
    bool Packet(const uint8_t *p, size_t n, uint32_t timestamp);
    // Marks the last page as the stream's end (the sink stops).
    void Finish();
    uint64_t bytes() const { return bytes_; }

private:
    bool Headers(uint8_t channels);
    bool Put(ogg_packet *packet);

    int fd_ = -1;
    ogg_stream_state os_{};
    bool started_ = false;
    bool finished_ = false;
    int64_t packetNo_ = 0;
    uint32_t lastTimestamp_ = 0;
    int64_t ticks_ = 0;
    uint64_t bytes_ = 0;
    // The newest packet, held back so the last one can carry the end mark.
    std::string held_;
    int64_t heldGranule_ = 0;
};

}  // namespace media
}  // namespace endpoint

#endif  // ENDPOINT_OGG_OPUS_H
