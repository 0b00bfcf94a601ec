// The endpoint stand-in's caster: it sends its own screen to the client as
// the endpoint casts it while mirroring. An H.264 Annex B clip (one made by
// ffmpeg from a test pattern, or one given) is read into access units and
// sent as RTP, one access unit per frame period, looping: single NAL unit
// packets, STAP-A for runs of small parameter sets, FU-A above the MTU;
// 90 kHz timestamps, the marker on the last packet of an access unit, a
// random SSRC. Payloads are sealed with the session's zir keys (or sent
// clear) and carry the session's multiplex id in front. Packets leave from
// the media sink's own socket, to where the client's datagrams come from
// (or to a given address), so the client sees the endpoint's media port as
// their source.
//
// Feedback from the client arrives at the sink under the cast's RTCP
// multiplex id and is handed over by the sink's RTCP tap: generic NACKs are
// answered by sending the kept packets again, unchanged, from a bounded
// history; a PLI or FIR makes the next frame sent an IDR (the clip's next
// one, wrapping to its start); TMMBR requests are recorded. A loss pattern
// can drop what the caster sends, retransmissions included.
#ifndef ENDPOINT_MEDIA_CASTER_H
#define ENDPOINT_MEDIA_CASTER_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "endpoint_loss.h"
#include "endpoint_media_sink.h"

namespace endpoint {

// The RTP payload type of the client's mirror decode stream for an H.264
// High profile stream (Baseline 105, Main 106, High 107).
constexpr uint8_t kMirrorPayloadType = 107;

// Test patterns of a made clip: a picture that does not move (SMPTE HD
// colour bars), one that does (ffmpeg's testsrc2), or that moving picture
// with each frame's index in the clip drawn twice as a binary code, so that
// a reader of the shown picture tells which frame it is and whether its top
// and bottom come from the same frame.
enum class ClipPattern : uint32_t { kStill = 0, kMoving = 1, kNumbered = 2 };

// The numbered pattern's code: a row of square blocks of kCodeBlock pixels
// from the left edge, a white one first, then kCodeBits blocks for the
// frame's index, bit 0 first, white for 1 and black for 0; one row at the
// top of the picture, one at CodeBottomY. The index runs from 0 to
// frames - 1 and starts over with the clip.
constexpr uint32_t kCodeBlock = 48;
constexpr uint32_t kCodeBits = 10;
constexpr uint32_t kCodeWidth = (kCodeBits + 1) * kCodeBlock;
constexpr uint32_t kCodeMaxFrames = 1u << kCodeBits;
inline uint32_t CodeBottomY(uint32_t height) { return height - 2 * kCodeBlock; }

// Reads the code row whose blocks start at line top of a picture, where
// brightness(x, y) gives a pixel's brightness (0-255): the middle of each
// block is averaged; the number, or -1 when the first block is not white or
// a block is neither clearly white nor clearly black.
ENDPOINT_MEDIA_SINK_API int32_t ReadCodeRow(const std::function<uint32_t(uint32_t, uint32_t)> &brightness,
                                            uint32_t top);

struct ClipOptions {
    ClipPattern pattern = ClipPattern::kMoving;
    uint32_t width = 1920;
    uint32_t height = 1080;
    uint32_t frameRate = 30;
    uint32_t frames = 60;
    uint32_t keyInterval = 30;  // an IDR, with its parameter sets, every this many frames
};

// Makes an H.264 Annex B clip at path with ffmpeg (libx264, High profile,
// no B-frames, IDRs at the fixed interval); false with a reason (a numbered
// clip needs room for its code and at most kCodeMaxFrames frames).
ENDPOINT_MEDIA_SINK_API bool MakeTestClip(const std::string &path, const ClipOptions &options, std::string *error);

// One access unit of a clip: its NAL units without start codes.
struct AccessUnit {
    std::vector<std::vector<uint8_t>> nals;
    bool idr = false;
};

// Splits an Annex B stream into access units; false with a reason when it
// holds none or does not start with an IDR.
ENDPOINT_MEDIA_SINK_API bool SplitAccessUnits(const std::vector<uint8_t> &annexB, std::vector<AccessUnit> *out,
                                              std::string *error);

// The RTP payloads of one access unit (RFC 6184, non-interleaved mode):
// single NAL units, a run of small non-slice units as one STAP-A when stapA,
// FU-A fragments above mtu bytes.
ENDPOINT_MEDIA_SINK_API std::vector<std::vector<uint8_t>> PacketiseAccessUnit(const AccessUnit &au, size_t mtu,
                                                                              bool stapA);

struct CasterOptions {
    std::string clipPath;                // the Annex B clip
    uint32_t frameRate = 30;             // access units a second
    uint8_t payloadType = kMirrorPayloadType;
    uint32_t multiplexLen = 2;           // bytes of multiplex id in front: 0, 2 or 4
    size_t mtu = 1200;                   // largest RTP payload; larger NAL units go as FU-A
    bool stapA = true;                   // runs of small non-slice NAL units in one STAP-A
    size_t history = 1024;               // packets kept for retransmission (a power of two up to 32768)
    LossOptions loss;                    // on what the caster sends
    // Destination; port 0: wherever the sink's newest datagram came from
    // (frames wait, uncounted as sent, until one came).
    std::string address;
    uint16_t port = 0;
    // Above 0: the cast ends by itself after this long and calls ended (on
    // the caster's thread; it must not call Stop).
    std::chrono::milliseconds endAfter{0};
    std::function<void()> ended;
    std::function<void(const std::string &)> trace;  // may be empty
};

struct CastCounts {
    bool running = false;
    uint32_t ssrc = 0;
    uint16_t firstSeq = 0;         // of the current cast
    uint64_t packets = 0;          // RTP packets made (loss-dropped ones among them)
    uint64_t bytes = 0;            // their datagram bytes
    uint64_t frames = 0;           // access units sent
    uint64_t idrFrames = 0;
    uint64_t lastIdrFrame = 0;     // frame number (from 0) of the newest IDR sent
    uint64_t framesWaiting = 0;    // frame periods without a destination
    uint64_t dropped = 0;          // taken by the loss pattern (retransmissions included)
    uint64_t sendFailures = 0;
    uint64_t retransmitted = 0;
    // Feedback under the cast's RTCP multiplex id.
    uint64_t rtcpDatagrams = 0;
    uint64_t rtcpRefused = 0;      // packets refused: short, malformed, unknown type or format
    uint64_t rtcpOtherMux = 0;     // datagrams under another multiplex id, left alone
    uint64_t rtcpOtherSsrc = 0;    // feedback for another media SSRC, left alone
    uint64_t reports = 0;          // SR, RR, SDES, BYE, APP
    uint64_t nacks = 0;            // generic NACK packets
    uint64_t nackedPackets = 0;    // sequence numbers they named
    uint64_t nackMisses = 0;       // named but not kept
    uint64_t keyFrameRequests = 0; // PLI and FIR
    uint64_t plis = 0;
    uint64_t firs = 0;
    uint64_t tmmbrs = 0;
    uint64_t lastBandwidth = 0;    // bit/s of the newest TMMBR
};

class ENDPOINT_MEDIA_SINK_API MediaCaster {
public:
    // Installs itself as the sink's RTCP tap; the sink must outlive it.
    MediaCaster(MediaSink &sink, CasterOptions options);
    ~MediaCaster();
    MediaCaster(const MediaCaster &) = delete;
    MediaCaster &operator=(const MediaCaster &) = delete;

    // Reads and splits the clip; Start does it when it was not done.
    bool Load(std::string *error = nullptr);
    size_t accessUnits() const;
    // Starts a cast under these keys (zir or clear) and multiplex ids, from
    // the clip's start with a new SSRC; a running cast is stopped first.
    bool Start(const MediaKeys &keys, uint32_t rtpMultiplexId, uint32_t rtcpMultiplexId,
               std::string *error = nullptr);
    void Stop();
    bool running() const;

    void SetLoss(const LossOptions &loss);
    // Drops the next n packets sent.
    void Burst(uint32_t n);
    LossCounts Loss() const;
    // Sends to this address from now on (port 0: follow the sink's peer).
    void SetDestination(const std::string &address, uint16_t port);
    // Where to send while no datagram has come and no destination is set:
    // the client's address and the RTP port it announced.
    void SetAnnouncedDestination(const std::string &address, uint16_t port);

    // Where the cast's packets go now (as they would be sent); false while
    // there is nowhere.
    bool Destination(std::string *address, uint16_t *port) const;

    // One RTCP datagram as the sink's tap hands it over.
    void Feedback(uint32_t multiplexId, const uint8_t *rtcp, size_t size);
    // The datagram sent with sequence number seq while it is kept.
    bool Sent(uint16_t seq, std::vector<uint8_t> *datagram) const;

    CastCounts Counts() const;
    // Waits until done(counts) holds; false after bound.
    bool WaitCounts(const std::function<bool(const CastCounts &)> &done, std::chrono::milliseconds bound) const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace endpoint

#endif  // ENDPOINT_MEDIA_CASTER_H
