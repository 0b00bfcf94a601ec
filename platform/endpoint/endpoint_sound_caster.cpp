// The sound caster (endpoint_sound_caster.h): one thread paces the
// encoded packets, seals each and sends it through the sink's socket.
//
// Lock order: Impl::running (Start and Stop, one at a time), then
// Impl::lock; the sink and the destination are called with lock released.
#include "endpoint_sound_caster.h"

#include <opus/opus.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "endpoint_rtp_pacer.h"
#include "endpoint_rtp_words.h"
#include "endpoint_zir.h"

namespace endpoint {

namespace {

constexpr size_t kRtpHeader = 12;
constexpr int kBitRate = 64000;
constexpr size_t kMaxOpusPacket = 1275;

uint32_t Le32(const uint8_t *p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint16_t Le16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

using rtp::Put16;
using rtp::Put32;
using rtp::Random32;

}  // namespace

bool ReadWave(const std::vector<uint8_t> &data, std::vector<int16_t> *mono, std::string *error)
{
    if (data.size() < 12 || std::memcmp(data.data(), "RIFF", 4) != 0 || std::memcmp(data.data() + 8, "WAVE", 4) != 0) {
        *error = "not a RIFF WAVE file";
        return false;
    }
    uint16_t channels = 0;
    bool format = false;
    for (size_t at = 12; at + 8 <= data.size();) {
        const uint32_t size = Le32(data.data() + at + 4);
        const uint8_t *body = data.data() + at + 8;
        if (size > data.size() - at - 8) {
            *error = "a chunk runs past the end of the file";
            return false;
        }
        if (std::memcmp(data.data() + at, "fmt ", 4) == 0) {
            // PCM (1) or WAVE_FORMAT_EXTENSIBLE (0xFFFE) of 16-bit samples.
            const uint16_t tag = size >= 16 ? Le16(body) : 0;
            if (size < 16 || (tag != 1 && tag != 0xFFFE) || Le32(body + 4) != kSoundRate || Le16(body + 14) != 16 ||
                Le16(body + 2) < 1 || Le16(body + 2) > 2) {
                *error = "not 16-bit PCM at 48 kHz with one or two channels";
                return false;
            }
            channels = Le16(body + 2);
            format = true;
        } else if (std::memcmp(data.data() + at, "data", 4) == 0) {
            if (!format) {
                *error = "samples before their format";
                return false;
            }
            const size_t frames = size / (2u * channels);
            mono->resize(frames);
            for (size_t i = 0; i < frames; ++i) {
                int32_t sum = 0;
                for (uint16_t c = 0; c < channels; ++c) {
                    sum += static_cast<int16_t>(Le16(body + 2 * (i * channels + c)));
                }
                (*mono)[i] = static_cast<int16_t>(sum / channels);
            }
            if (frames == 0) {
                *error = "no samples";
                return false;
            }
            return true;
        }
        at += 8 + size + (size & 1);
    }
    *error = "no samples";
    return false;
}

bool EncodeOpus(const std::vector<int16_t> &mono, std::vector<std::vector<uint8_t>> *packets, std::string *error)
{
    int err = 0;
    OpusEncoder *enc = opus_encoder_create(kSoundRate, 1, OPUS_APPLICATION_AUDIO, &err);
    if (enc == nullptr || err != OPUS_OK) {
        *error = std::string("libopus: ") + opus_strerror(err);
        return false;
    }
    (void)opus_encoder_ctl(enc, OPUS_SET_BITRATE(kBitRate));
    std::vector<std::vector<uint8_t>> out;
    std::vector<int16_t> frame(kSoundFrame);
    uint8_t packet[kMaxOpusPacket];
    bool ok = true;
    for (size_t at = 0; at < mono.size() && ok; at += kSoundFrame) {
        const size_t n = std::min<size_t>(kSoundFrame, mono.size() - at);
        std::fill(frame.begin(), frame.end(), 0);
        std::copy(mono.begin() + static_cast<long>(at), mono.begin() + static_cast<long>(at + n), frame.begin());
        const opus_int32 len = opus_encode(enc, frame.data(), kSoundFrame, packet, sizeof(packet));
        if (len <= 0) {
            *error = std::string("libopus: ") + opus_strerror(len);
            ok = false;
        } else {
            out.emplace_back(packet, packet + len);
        }
    }
    opus_encoder_destroy(enc);
    if (ok) {
        packets->swap(out);
    }
    return ok;
}

struct SoundCaster::Impl {
    Impl(MediaSink &s, SoundOptions o, std::function<bool(std::string *, uint16_t *)> d)
        : sink(s), opt(std::move(o)), destination(std::move(d))
    {
    }

    MediaSink &sink;
    const SoundOptions opt;
    const std::function<bool(std::string *, uint16_t *)> destination;
    std::mutex running;   // held through Start and Stop, taken before lock
    std::thread sender;   // guarded by running
    std::atomic<bool> stop{false};

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<std::vector<uint8_t>> encoded;  // guarded by lock; fixed while a cast runs
    bool loaded = false;                        // guarded by lock
    MediaKeys keys;                             // guarded by lock
    uint32_t mux = 0;                           // guarded by lock
    std::string address;                        // guarded by lock; with port, set by SetDestination
    uint16_t port = 0;                          // guarded by lock
    SoundCounts counts;                         // guarded by lock

    void Loop();
    void StopLocked();  // running held
    bool SendOne(const std::vector<uint8_t> &payload, uint16_t seq, uint32_t timestamp, bool first);
};

// One packet sealed and sent; false when it could not go.
bool SoundCaster::Impl::SendOne(const std::vector<uint8_t> &payload, uint16_t seq, uint32_t timestamp, bool first)
{
    MediaKeys now;
    uint32_t id;
    uint32_t ssrc;
    {
        std::lock_guard<std::mutex> guard(lock);
        now = keys;
        id = mux;
        ssrc = counts.ssrc;
    }
    const size_t at = opt.multiplexLen;
    std::vector<uint8_t> d(at + kRtpHeader + payload.size() + zir::kSealGrowth);
    if (at == 2) {
        Put16(d.data(), id);
    } else if (at == 4) {
        Put32(d.data(), id);
    }
    uint8_t *h = d.data() + at;
    h[0] = 0x80;
    h[1] = static_cast<uint8_t>((first ? 0x80 : 0) | (opt.payloadType & 0x7F));
    Put16(h + 2, seq);
    Put32(h + 4, timestamp);
    Put32(h + 8, ssrc);
    size_t body = 0;
    if (!zir::Seal(now, payload.data(), payload.size(), h + kRtpHeader, &body)) {
        return false;
    }
    d.resize(at + kRtpHeader + body);
    std::string to;
    uint16_t toPort = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        to = address;
        toPort = port;
    }
    if (toPort == 0 && !destination(&to, &toPort)) {
        std::lock_guard<std::mutex> guard(lock);
        ++counts.periodsWaiting;
        changed.notify_all();
        return true;
    }
    const bool sent = sink.SendTo(to, toPort, d.data(), d.size());
    std::lock_guard<std::mutex> guard(lock);
    counts.packets += sent ? 1 : 0;
    counts.sendFailures += sent ? 0 : 1;
    changed.notify_all();
    return true;
}

void SoundCaster::Impl::Loop()
{
    pthread_setname_np(pthread_self(), "ep-sound");
    rtp::Pacer pacer(kSoundRate / kSoundFrame);
    uint16_t seq = static_cast<uint16_t>(Random32());
    uint32_t timestamp = Random32();
    size_t next = 0;
    bool first = true;
    for (;;) {
        const std::vector<uint8_t> *payload;
        {
            std::unique_lock<std::mutex> guard(lock);
            if (!pacer.Wait(guard, changed, [this] { return stop.load(); })) {
                break;
            }
            payload = &encoded[next];
        }
        if (!SendOne(*payload, seq, timestamp, first)) {
            break;  // the keys cannot seal: nothing leaves in the clear
        }
        first = false;
        ++seq;
        timestamp += kSoundFrame;
        next = (next + 1) % encoded.size();
    }
    std::lock_guard<std::mutex> guard(lock);
    counts.running = false;
    changed.notify_all();
}

SoundCaster::SoundCaster(MediaSink &sink, SoundOptions options,
                         std::function<bool(std::string *, uint16_t *)> destination)
    : impl_(std::make_unique<Impl>(sink, std::move(options), std::move(destination)))
{
}

SoundCaster::~SoundCaster()
{
    Stop();
}

bool SoundCaster::Load(std::string *error)
{
    std::string why;
    std::string *err = error != nullptr ? error : &why;
    Impl &m = *impl_;
    std::ifstream in(m.opt.wavPath, std::ios::binary);
    if (m.opt.wavPath.empty() || !in) {
        *err = "cannot read the sound " + m.opt.wavPath;
        return false;
    }
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> mono;
    std::vector<std::vector<uint8_t>> packets;
    if (!ReadWave(data, &mono, err) || !EncodeOpus(mono, &packets, err)) {
        *err = m.opt.wavPath + ": " + *err;
        return false;
    }
    std::lock_guard<std::mutex> guard(m.lock);
    if (m.counts.running) {
        *err = "a cast runs";
        return false;
    }
    m.encoded.swap(packets);
    m.loaded = true;
    return true;
}

size_t SoundCaster::packets() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->encoded.size();
}

bool SoundCaster::Start(const MediaKeys &keys, uint32_t rtpMultiplexId, std::string *error)
{
    std::string why;
    std::string *err = error != nullptr ? error : &why;
    Impl &m = *impl_;
    std::lock_guard<std::mutex> serial(m.running);
    m.StopLocked();
    if (keys.cipher != MediaCipher::kZir || !zir::Usable(keys)) {
        *err = "the sound is sent only under usable zir keys";
        return false;
    }
    if (m.opt.multiplexLen != 0 && m.opt.multiplexLen != 2 && m.opt.multiplexLen != 4) {
        *err = "multiplex id of " + std::to_string(m.opt.multiplexLen) + " bytes";
        return false;
    }
    bool loaded;
    {
        std::lock_guard<std::mutex> guard(m.lock);
        loaded = m.loaded;
    }
    if (!loaded && !Load(err)) {
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(m.lock);
        m.keys = keys;
        m.mux = rtpMultiplexId;
        m.counts = SoundCounts();
        m.counts.running = true;
        m.counts.ssrc = Random32();
        m.changed.notify_all();
    }
    if (m.opt.trace) {
        char text[96];
        snprintf(text, sizeof(text), "sound: SSRC %#x payload type %u multiplex id %#x", m.counts.ssrc,
                 m.opt.payloadType, rtpMultiplexId);
        m.opt.trace(text);
    }
    m.stop = false;
    m.sender = std::thread(&Impl::Loop, &m);
    return true;
}

void SoundCaster::Stop()
{
    std::lock_guard<std::mutex> serial(impl_->running);
    impl_->StopLocked();
}

void SoundCaster::Impl::StopLocked()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
        changed.notify_all();
    }
    if (sender.joinable()) {
        sender.join();
    }
    std::lock_guard<std::mutex> guard(lock);
    keys.Wipe();
    counts.running = false;
}

bool SoundCaster::running() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->counts.running;
}

void SoundCaster::SetDestination(const std::string &address, uint16_t port)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->address = address;
    impl_->port = port;
}

SoundCounts SoundCaster::Counts() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->counts;
}

bool SoundCaster::WaitCounts(const std::function<bool(const SoundCounts &)> &done,
                             std::chrono::milliseconds bound) const
{
    std::unique_lock<std::mutex> guard(impl_->lock);
    return impl_->changed.wait_for(guard, bound, [&] { return done(impl_->counts); });
}

}  // namespace endpoint
