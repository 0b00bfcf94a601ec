// The endpoint stand-in's sound caster: the endpoint's own sound sent to the
// client beside its screen while mirroring. A WAV file (16-bit PCM at
// 48 kHz, mono or stereo, mixed to mono) is sent looping, in one of the
// forms the client can take the endpoint's sound in: 20 ms Opus packets
// (encoded once with libopus at 64 kbit/s), the same packets as redundant
// audio carrying earlier ones, or 10 ms of two-channel PCM in two packets
// as the engine sends PCM. RTP with 48 kHz timestamps, a random SSRC.
// Payloads are sealed with the session's zir media keys and carry the
// sound's multiplex id in front; packets leave from the media sink's socket
// to where the screen's cast goes. The RTCP the client sends for the sound
// (under its RTCP multiplex id) is kept, its network reports are read, and
// the packets its NACKs name are sent again from a history of the last ones.
#ifndef ENDPOINT_SOUND_CASTER_H
#define ENDPOINT_SOUND_CASTER_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "endpoint_media_sink.h"
#include "endpoint_sound_report.h"

namespace endpoint {

// The Opus entry's payload type in the endpoint's media capabilities; the
// client's audio server takes PCM under it too.
constexpr uint8_t kSoundPayloadType = 116;
// Redundant audio's payload type.
constexpr uint8_t kSoundRedPayloadType = 127;
constexpr uint32_t kSoundRate = 48000;
constexpr uint32_t kSoundFrame = 960;     // samples of one 20 ms packet
constexpr uint32_t kSoundPcmFrame = 480;  // samples a channel of one 10 ms PCM packet
constexpr uint32_t kSoundMaxRedDepth = 3;

// How the sound goes.
enum class SoundCoding : uint32_t {
    kOpus = 0,     // one Opus packet each 20 ms, payload type kSoundPayloadType, the marker on the first
    kOpusRed = 1,  // each Opus packet as redundant audio (below), payload type kSoundRedPayloadType
    // Each 10 ms a PCM packet (a header copy, then two-channel little-endian
    // 16-bit samples) in two halves, payload type kSoundPayloadType, each
    // behind the engine's PCM transport extension, the marker on the second.
    kPcm = 2,
};

// Redundant audio is sent as a ZovEVE sender sends it with a fixed depth:
// every packet in the redundant form; once ten packets have gone, each
// carries the depth packets before it (oldest first), before that only its
// own. The client's reports are read and counted, not acted on.
struct SoundForm {
    SoundCoding coding = SoundCoding::kOpus;
    uint32_t redDepth = 1;  // 0 to kSoundMaxRedDepth
};

// Reads a RIFF WAVE file's bytes: 16-bit PCM at 48 kHz with one or two
// channels, mixed to mono; false with the reason for anything else or for a
// chunk that runs past the end.
bool ENDPOINT_MEDIA_SINK_API ReadWave(const std::vector<uint8_t> &data, std::vector<int16_t> *mono,
                                      std::string *error);
// Mono 48 kHz samples as 20 ms Opus packets at 64 kbit/s (the last frame
// filled with silence); false with the reason when libopus refuses.
bool ENDPOINT_MEDIA_SINK_API EncodeOpus(const std::vector<int16_t> &mono, std::vector<std::vector<uint8_t>> *packets,
                                        std::string *error);

struct SoundOptions {
    std::string wavPath;
    uint8_t payloadType = kSoundPayloadType;
    uint32_t multiplexLen = 2;  // bytes of multiplex id in front: 0, 2 or 4
    std::function<void(const std::string &)> trace;  // may be empty
};

struct SoundCounts {
    bool running = false;
    uint32_t ssrc = 0;
    uint64_t packets = 0;       // RTP packets sent
    uint64_t redundantBlocks = 0;  // earlier packets they carried
    uint64_t periodsWaiting = 0;  // periods without a destination
    uint64_t sendFailures = 0;
    // The client's RTCP under the sound's RTCP multiplex id, and the
    // packets in it: network reports for this SSRC (short and long), APP
    // packets that are no such report or name another SSRC, and the rest.
    uint64_t rtcpDatagrams = 0;
    uint64_t shortReports = 0;
    uint64_t longReports = 0;
    uint64_t refusedApps = 0;
    uint64_t otherRtcp = 0;
    uint64_t reportedLoss = 0;  // per mille, summed over the short reports
    uint64_t nacks = 0;          // generic NACKs for this SSRC
    uint64_t nackedPackets = 0;  // sequence numbers they named
    uint64_t resent = 0;         // of those, sent again (counted in packets)
    uint64_t nackMisses = 0;     // named but no longer (or never) kept
};

class ENDPOINT_MEDIA_SINK_API SoundCaster {
public:
    // destination gives where the packets go now; false: nowhere yet.
    SoundCaster(MediaSink &sink, SoundOptions options,
                std::function<bool(std::string *address, uint16_t *port)> destination);
    ~SoundCaster();
    SoundCaster(const SoundCaster &) = delete;
    SoundCaster &operator=(const SoundCaster &) = delete;

    // Reads and encodes the WAV file; Start does it when it was not done.
    bool Load(std::string *error = nullptr);
    // The 20 ms Opus packets of one round of the file.
    size_t packets() const;
    // Starts sending in this form under these zir keys (never in the clear)
    // and multiplex ids, from the file's start with a new SSRC; a running
    // cast is stopped. The counts and the RTCP kept start again.
    bool Start(const MediaKeys &keys, uint32_t rtpMultiplexId, uint32_t rtcpMultiplexId, const SoundForm &form,
               std::string *error = nullptr);
    void Stop();
    bool running() const;
    // Sends to this address from now on instead of where destination says
    // (port 0: destination again).
    void SetDestination(const std::string &address, uint16_t port);

    SoundCounts Counts() const;
    bool WaitCounts(const std::function<bool(const SoundCounts &)> &done, std::chrono::milliseconds bound) const;
    // The RTCP datagrams kept (the bytes behind the multiplex id, the first
    // kKeptRtcp of them) and the network reports read from them.
    static constexpr size_t kKeptRtcp = 2048;
    std::vector<std::vector<uint8_t>> Rtcp() const;
    std::vector<SoundReport> Reports() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;  // shared with the sink's RTCP tap
};

}  // namespace endpoint

#endif  // ENDPOINT_SOUND_CASTER_H
