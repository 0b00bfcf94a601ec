// The endpoint stand-in's sound caster: the endpoint's own sound sent to the
// client beside its screen while mirroring. A WAV file (16-bit PCM at
// 48 kHz, mono or stereo, mixed to mono) is encoded once with libopus into
// 20 ms packets, which go out as RTP one every 20 ms, looping: the Opus
// payload type the endpoint announces, 48 kHz timestamps, the marker on the
// first packet, a random SSRC. Payloads are sealed with the session's zir
// media keys and carry the sound's multiplex id in front; packets leave from
// the media sink's socket to where the screen's cast goes.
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

namespace endpoint {

// The Opus entry's payload type in the endpoint's media capabilities.
constexpr uint8_t kSoundPayloadType = 116;
constexpr uint32_t kSoundRate = 48000;
constexpr uint32_t kSoundFrame = 960;  // samples of one 20 ms packet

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
    uint64_t periodsWaiting = 0;  // 20 ms periods without a destination
    uint64_t sendFailures = 0;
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
    size_t packets() const;
    // Starts sending under these zir keys (never in the clear) and multiplex
    // id, from the file's start with a new SSRC; a running cast is stopped.
    bool Start(const MediaKeys &keys, uint32_t rtpMultiplexId, std::string *error = nullptr);
    void Stop();
    bool running() const;
    // Sends to this address from now on instead of where destination says
    // (port 0: destination again).
    void SetDestination(const std::string &address, uint16_t port);

    SoundCounts Counts() const;
    bool WaitCounts(const std::function<bool(const SoundCounts &)> &done, std::chrono::milliseconds bound) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace endpoint

#endif  // ENDPOINT_SOUND_CASTER_H
