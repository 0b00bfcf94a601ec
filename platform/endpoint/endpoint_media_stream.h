// What the media sink keeps of one SSRC once its packets open: the
// sequence window that tells gaps, duplicates and late packets apart, the
// frame boundaries, and for an H.264 stream the RFC 6184 depacketiser and
// the Annex B file it writes one access unit at a time. Internal to the
// sink (endpoint_media_sink.cpp); the caller serialises every call and
// passes the SSRC's counts to update.
#ifndef ENDPOINT_MEDIA_STREAM_H
#define ENDPOINT_MEDIA_STREAM_H

#include <bitset>
#include <memory>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "endpoint_media_sink.h"
#include "endpoint_ogg_opus.h"

namespace endpoint {
namespace media {

// One opened RTP packet: the header fields the stream reads and the payload
// without header, extension and padding.
struct RtpView {
    uint16_t seq = 0;
    uint32_t timestamp = 0;
    bool marker = false;
    uint8_t payloadType = 0;
    const uint8_t *payload = nullptr;
    size_t payloadSize = 0;
};

// Sequence numbers of one SSRC, extended over their 16-bit wrap.
class SequenceWindow {
public:
    enum class Order { kFirst, kNext, kAfterGap, kDuplicate, kLate };
    Order Add(uint16_t seq);
    // Numbers missing between the first and the newest, late ones filled in.
    uint64_t gaps() const;

private:
    static constexpr uint64_t kWindow = 4096;  // how far back duplicates are told from late packets
    bool started_ = false;
    uint64_t first_ = 0;     // extended number of the first packet
    uint64_t newest_ = 0;    // extended number of the newest packet
    uint64_t received_ = 0;  // distinct numbers received
    std::bitset<kWindow> seen_;
};

// H.264 RTP payloads (single NAL unit, STAP-A, FU-A) into one access unit of
// Annex B NAL units with four-byte start codes.
class H264Depacketiser {
public:
    // lostBefore: packets are missing right before this one.
    void Payload(const uint8_t *p, size_t n, bool lostBefore, StreamCounts *c);
    // Ends the access unit: an FU-A still open is dropped.
    void EndAccessUnit(StreamCounts *c);
    const std::vector<uint8_t> &accessUnit() const { return au_; }
    uint64_t nalUnits() const { return auNals_; }
    void Clear();

private:
    void Nal(const uint8_t *p, size_t n);
    void DropFragments(StreamCounts *c);

    std::vector<uint8_t> au_;   // Annex B bytes of the access unit so far
    uint64_t auNals_ = 0;
    std::vector<uint8_t> fu_;   // the NAL unit an FU-A is rebuilding
    bool fuOpen_ = false;
    bool skipping_ = false;     // in the fragments of a NAL unit already dropped
};

// What an SSRC's file holds.
enum class StreamFile { kH264, kOpus };

class SsrcStream {
public:
    // path: the file to write (made empty now), or empty for none: Annex B
    // for H.264, Ogg Opus (serial: its stream serial) for Opus.
    SsrcStream(uint8_t payloadType, std::string path, StreamFile kind = StreamFile::kH264, uint32_t serial = 0);
    ~SsrcStream();
    SsrcStream(const SsrcStream &) = delete;
    SsrcStream &operator=(const SsrcStream &) = delete;

    void Packet(const RtpView &v, std::chrono::steady_clock::time_point now, StreamCounts *c);
    // Closes the frame still open (the sink stops).
    void Finish(std::chrono::steady_clock::time_point now, StreamCounts *c);
    // False when the file could not be made.
    bool fileOpen() const { return fd_ >= 0 || (ogg_ && ogg_->open()); }

private:
    void CloseFrame(std::chrono::steady_clock::time_point now, StreamCounts *c);
    bool Write(const std::vector<uint8_t> &bytes);

    const uint8_t payloadType_;
    const bool h264_;
    int fd_ = -1;
    std::unique_ptr<OggOpusWriter> ogg_;
    SequenceWindow seq_;
    H264Depacketiser depack_;
    bool frameOpen_ = false;
    uint32_t frameTimestamp_ = 0;
};

// Whether an H.264 payload is an FEC check packet (an SEI NAL unit of a
// check type): no part of a frame, never written.
bool IsFecCheckPacket(const uint8_t *p, size_t n);
// Whether name is a plain file name (no folder, not "." or "..").
bool PlainFileName(const std::string &name);
// The name a second SSRC of one payload type takes: "<stem>-<ssrc><ext>".
std::string NameForSsrc(const std::string &name, uint32_t ssrc);

// The primary block of an RFC 2198 redundant-audio payload: the block
// headers (4 bytes each while the F bit is set, then one byte), the
// redundant blocks, then the primary. False, with nothing set, when the
// headers or the block lengths do not fit in size.
bool RedPrimary(const uint8_t *payload, size_t size, uint8_t *payloadType, size_t *offset);

// One earlier block of a redundant-audio payload.
struct RedBlock {
    uint8_t payloadType = 0;
    uint32_t timestampOffset = 0;  // the primary's timestamp less the block's: 14 bits
    const uint8_t *data = nullptr;
    size_t size = 0;               // 10 bits
};
// The redundant-audio payload of a primary and earlier blocks (oldest
// first): a 4-byte header per block (F set, payload type, timestamp offset,
// length), the primary's 1-byte header, the blocks' data, the primary's.
// False, with out untouched, when an offset or a length does not fit its field.
bool RedPayload(const std::vector<RedBlock> &blocks, uint8_t primaryType, const uint8_t *primary, size_t size,
                std::vector<uint8_t> *out);

}  // namespace media
}  // namespace endpoint

#endif  // ENDPOINT_MEDIA_STREAM_H
