// The endpoint stand-in's media sink: one UDP socket on the stand-in's
// loopback address, at the port its media capabilities announce as
// "projectPort". It takes the client's RTP and RTCP datagrams, strips the
// multiplex id the client's streams put in front of each packet, opens RTP
// packets with the session's media keys (the zir cipher or SRTP) and counts
// what it got per SSRC: packets, sequence gaps, frames and packets the keys
// did not open. The H.264 streams it is told of (by payload type) are
// depacketised (single NAL unit, STAP-A, FU-A) into an Annex B file each,
// written one access unit at a time so a reader can follow it live.
// Datagrams it cannot read (truncated, oversized, not RTP, wrongly keyed)
// are counted as refused, each kind apart, and never stop the sink. The Opus
// streams it is told of are written as an Ogg Opus file each.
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

#include "endpoint_cursor.h"
#include "endpoint_loss.h"
#include "endpoint_media_feedback.h"

#define ENDPOINT_MEDIA_SINK_API __attribute__((visibility("default")))

namespace endpoint {

// Largest datagram the sink reads: what one RTP buffer of the client's pool
// holds (a 2560-byte block less its 128 bytes of head room).
constexpr size_t kMaxMediaDatagram = 2432;
// Packets the keys did not open that MediaCounts::unopened describes.
constexpr size_t kUnopenedNoted = 4;

// How RTP payloads arrive.
enum class MediaCipher : uint32_t {
    kClear = 0,  // not encrypted
    kZir = 1,    // the zir cipher: clear header, payload under key and IV
    kSrtp = 2,   // SRTP (RFC 3711, RFC 7714) under a master key and salt
};

// The SRTP profiles the client's SRTP streams can be keyed with, and the
// master key and salt lengths each takes.
enum class SrtpProfile : uint32_t {
    kAesCm128HmacSha1_80 = 1,  // 16-byte key, 14-byte salt
    kAesCm128HmacSha1_32 = 2,  // 16-byte key, 14-byte salt
    kAes256CmHmacSha1_80 = 3,  // 32-byte key, 14-byte salt
    kAeadAes256Gcm = 4,        // 32-byte key, 12-byte salt, 16-byte tag
};

// Zir cipher ids the client uses (the media-process server's numbering):
// AES-CBC with PKCS#7 padding, AES-256-GCM with the 16-byte tag appended.
constexpr uint32_t kZirAlgAesCbc = 1;
constexpr uint32_t kZirAlgAesGcm256 = 11;

// Media keys as the grant gave them (zir: algorithm, key, IV, aad; SRTP:
// profile, master key in key, master salt in salt). Key material: the
// destructor and Wipe() overwrite it.
struct ENDPOINT_MEDIA_SINK_API MediaKeys {
    MediaCipher cipher = MediaCipher::kClear;
    uint32_t algorithm = kZirAlgAesGcm256;
    SrtpProfile srtpProfile = SrtpProfile::kAesCm128HmacSha1_80;
    std::vector<uint8_t> key;
    std::vector<uint8_t> iv;
    std::vector<uint8_t> aad;
    std::vector<uint8_t> salt;

    MediaKeys() = default;
    MediaKeys(const MediaKeys &other) = default;
    MediaKeys &operator=(const MediaKeys &other);
    ~MediaKeys();
    void Wipe();
};

// What arrived of one SSRC, or under one multiplex id. The members after
// rtcpBytes are kept per SSRC only, over the packets that opened.
struct StreamCounts {
    uint64_t packets = 0;       // RTP packets
    uint64_t bytes = 0;         // their datagram bytes, multiplex id included
    uint64_t opened = 0;        // opened with the keys (or clear)
    uint64_t openFailures = 0;  // the keys did not open them (authentication failures)
    uint64_t checkFailures = 0; // opened, but the payload check refused them
    uint64_t markers = 0;       // packets with the marker bit (frame ends)
    uint8_t payloadType = 0;    // of the last packet
    uint16_t lastSeq = 0;
    uint64_t rtcpPackets = 0;   // RTCP datagrams (by the first packet's sender SSRC)
    uint64_t rtcpBytes = 0;

    // Sequence numbers (16 bits, wrapping at 65536).
    uint64_t gaps = 0;          // missing between the first and the newest
    uint64_t duplicates = 0;    // seen before (SRTP replays among them); not used again
    uint64_t late = 0;          // older than the newest and not seen before; fill their gap, not used
    // Frames: packets of one timestamp, closed by the marker bit or by a
    // packet of another timestamp.
    uint64_t frames = 0;
    std::chrono::steady_clock::time_point firstFrameAt{};
    std::chrono::steady_clock::time_point lastFrameAt{};
    // RTP timestamps: the newest frame's, and the ticks from the first frame
    // to the newest (each step taken modulo 2^32).
    uint32_t lastFrameTimestamp = 0;
    uint64_t frameTicks = 0;
    // The H.264 stream of the SSRC, when its payload type names a file.
    std::string file;           // the Annex B file's name in the sink's folder
    uint64_t accessUnits = 0;   // written to the file
    uint64_t nalUnits = 0;      // written to the file
    uint64_t fileBytes = 0;
    uint64_t nalDropped = 0;    // lost with an FU-A fragment, never written
    uint64_t malformed = 0;     // payloads the depacketiser could not read
    uint64_t unsupported = 0;   // payload structures other than single NAL, STAP-A, FU-A
    uint64_t otherPayload = 0;  // packets of the SSRC under another payload type
    uint64_t fecChecks = 0;     // FEC check packets of the H.264 stream: in no frame, not written
    uint64_t writeFailures = 0; // access units (Opus packets) the file did not take
    uint64_t opusPackets = 0;   // Opus packets written to the Ogg file
    // The cursor records, when the payload type is the cursor stream's.
    CursorCounts cursor;
    FeedbackCounts feedback;    // with the receiver feedback on
};

// Frames a second between the first and the last frame; 0 below two frames.
ENDPOINT_MEDIA_SINK_API double FrameRate(const StreamCounts &s);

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
    // The first kUnopenedNoted RTP packets the keys did not open, one line
    // each (SSRC, sequence number, size, time since the keys were set).
    std::vector<std::string> unopened;

    uint64_t refused() const { return truncated + oversized + notRtp + openFailures; }
};

struct MediaSinkOptions {
    std::string address = "127.0.0.1";  // loopback only
    uint16_t port = 0;                   // 0: chosen by the system
    uint32_t multiplexLen = 0;           // 0, 2 or 4 bytes of multiplex id before each packet
    // H.264 streams: payload type -> Annex B file name (a plain name) in
    // directory. An SSRC takes the file of its first packet's payload type;
    // a second SSRC of that type takes "<stem>-<ssrc in hex><ext>".
    std::string directory;
    std::map<uint8_t, std::string> h264Files;
    // Opus streams: payload type -> Ogg Opus file name in directory, named
    // for a second SSRC as the H.264 files are.
    std::map<uint8_t, std::string> opusFiles;
    // The payload type whose payloads are cursor records (-1: none).
    int cursorPayloadType = 127;
    // RFC 2198 redundant audio (-1: none): a packet of this payload type
    // whose primary block is of an Opus stream's payload type is taken as
    // that block under that type.
    int redPayloadType = -1;
    // Called for every new SSRC and every first refusal of a kind; may be empty.
    std::function<void(const std::string &)> trace;
    FeedbackOptions feedback;            // receiver feedback, off unless enabled
};

class ENDPOINT_MEDIA_SINK_API MediaSink {
public:
    explicit MediaSink(MediaSinkOptions options);
    ~MediaSink();
    MediaSink(const MediaSink &) = delete;
    MediaSink &operator=(const MediaSink &) = delete;

    // Binds the socket and starts the reader; false with a reason.
    bool Start(std::string *error = nullptr);
    // Stops the reader; an access unit still open is written out.
    void Stop();
    uint16_t port() const;
    const std::string &address() const;

    // Keys for the packets that arrive from now on; keys that do not fit
    // their cipher open nothing.
    void SetKeys(const MediaKeys &keys);
    // Called, on the reader thread, with each opened RTP packet (clear
    // header and payload); false counts it as a check failure.
    void SetPayloadCheck(std::function<bool(const uint8_t *packet, size_t size)> check);
    // Receiver feedback for the packets that arrive from Start on; before Start.
    void SetFeedback(const FeedbackOptions &options);

    // Reads one datagram as if it had arrived on the socket (the reader's
    // own path); the sink need not be started, but files are written only
    // once Start checked their names.
    void Take(const uint8_t *datagram, size_t size);
    // The path of an SSRC's Annex B file; empty when it has none.
    std::string FilePath(uint32_t ssrc) const;

    // Loss applied to every datagram the sink reads (socket or Take), before
    // it is counted or opened; Burst drops the next n.
    void SetReceiveLoss(const LossOptions &loss);
    void ReceiveBurst(uint32_t n);
    LossCounts ReceiveLoss() const;
    // Called, on the reader thread, with each RTCP datagram that fits its
    // headers: the multiplex id and the RTCP bytes behind it. Every tap
    // added is called until it is removed (by the id Add returned); a tap
    // may be in a call while it is removed.
    int AddRtcpTap(std::function<void(uint32_t mux, const uint8_t *rtcp, size_t size)> tap);
    void RemoveRtcpTap(int id);
    // The address and port the newest datagram on the socket came from;
    // false before the first.
    bool LastPeer(std::string *address, uint16_t *port) const;
    // Sends one datagram from the sink's socket; false when it is not bound
    // or the send failed.
    bool SendTo(const std::string &address, uint16_t port, const uint8_t *data, size_t size) const;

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
