// The endpoint stand-in's media sink: one UDP socket on the stand-in's
// loopback address, at the port its media capabilities announce as
// "projectPort". It takes the client's RTP and RTCP datagrams, strips the
// multiplex id the client's streams put in front of each packet, opens RTP
// packets with the session's media keys and counts what it got per SSRC.
// Datagrams it cannot read (truncated, oversized, not RTP, wrongly keyed)
// are counted as refused, each kind apart, and never stop the sink.
#ifndef ENDPOINT_MEDIA_SINK_H
#define ENDPOINT_MEDIA_SINK_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#define ENDPOINT_MEDIA_SINK_API __attribute__((visibility("default")))

namespace endpoint {

// Largest datagram the sink reads: what one RTP buffer of the client's pool
// holds (a 2560-byte block less its 128 bytes of head room).
constexpr size_t kMaxMediaDatagram = 2432;

// How RTP payloads arrive.
enum class MediaCipher : uint32_t {
    kClear = 0,  // not encrypted
    kZir = 1,    // the zir cipher: clear header, payload under key and IV
};

// Zir cipher ids the client uses (the media-process server's numbering):
// AES-CBC with PKCS#7 padding, AES-256-GCM with the 16-byte tag appended.
constexpr uint32_t kZirAlgAesCbc = 1;
constexpr uint32_t kZirAlgAesGcm256 = 11;

// Media keys as the grant gave them. Key material: the destructor and
// Wipe() overwrite it.
struct ENDPOINT_MEDIA_SINK_API MediaKeys {
    MediaCipher cipher = MediaCipher::kClear;
    uint32_t algorithm = kZirAlgAesGcm256;
    std::vector<uint8_t> key;
    std::vector<uint8_t> iv;
    std::vector<uint8_t> aad;

    MediaKeys() = default;
    MediaKeys(const MediaKeys &other) = default;
    MediaKeys &operator=(const MediaKeys &other);
    ~MediaKeys();
    void Wipe();
};

// What arrived of one SSRC, or under one multiplex id.
struct StreamCounts {
    uint64_t packets = 0;       // RTP packets
    uint64_t bytes = 0;         // their datagram bytes, multiplex id included
    uint64_t opened = 0;        // opened with the keys (or clear)
    uint64_t openFailures = 0;  // the keys did not open them
    uint64_t checkFailures = 0; // opened, but the payload check refused them
    uint64_t markers = 0;       // packets with the marker bit (frame ends)
    uint8_t payloadType = 0;    // of the last packet
    uint16_t lastSeq = 0;
    uint64_t rtcpPackets = 0;   // RTCP datagrams (by the first packet's sender SSRC)
    uint64_t rtcpBytes = 0;
};

struct MediaCounts {
    uint64_t datagrams = 0;   // every datagram read
    uint64_t rtpPackets = 0;
    uint64_t rtcpPackets = 0;
    uint64_t opened = 0;      // RTP packets opened (sum over the SSRCs)
    uint64_t openFailures = 0;
    uint64_t checkFailures = 0;
    // Refused before any SSRC was known, each kind apart.
    uint64_t truncated = 0;   // shorter than its headers say
    uint64_t oversized = 0;   // above kMaxMediaDatagram
    uint64_t notRtp = 0;      // not RTP version 2
    std::map<uint32_t, StreamCounts> bySsrc;
    std::map<uint32_t, StreamCounts> byMultiplexId;

    uint64_t refused() const { return truncated + oversized + notRtp + openFailures; }
};

struct MediaSinkOptions {
    std::string address = "127.0.0.1";  // loopback only
    uint16_t port = 0;                   // 0: chosen by the system
    uint32_t multiplexLen = 0;           // 0, 2 or 4 bytes of multiplex id before each packet
    // Called for every new SSRC and every first refusal of a kind; may be empty.
    std::function<void(const std::string &)> trace;
};

class ENDPOINT_MEDIA_SINK_API MediaSink {
public:
    explicit MediaSink(MediaSinkOptions options);
    ~MediaSink();
    MediaSink(const MediaSink &) = delete;
    MediaSink &operator=(const MediaSink &) = delete;

    // Binds the socket and starts the reader; false with a reason.
    bool Start(std::string *error = nullptr);
    void Stop();
    uint16_t port() const;
    const std::string &address() const;

    // Keys for the packets that arrive from now on.
    void SetKeys(const MediaKeys &keys);
    // Called, on the reader thread, with each opened RTP packet (clear
    // header and payload); false counts it as a check failure.
    void SetPayloadCheck(std::function<bool(const uint8_t *packet, size_t size)> check);

    // Reads one datagram as if it had arrived on the socket (the reader's
    // own path); the sink need not be started.
    void Take(const uint8_t *datagram, size_t size);

    MediaCounts Counts() const;
    // Waits until done(counts) holds; false after bound.
    bool WaitCounts(const std::function<bool(const MediaCounts &)> &done, std::chrono::milliseconds bound) const;
    // Waits until no datagram arrived for quiet; false when they kept coming
    // until bound.
    bool WaitQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds bound) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace endpoint

#endif  // ENDPOINT_MEDIA_SINK_H
