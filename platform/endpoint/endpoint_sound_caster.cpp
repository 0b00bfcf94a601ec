// The sound caster (endpoint_sound_caster.h): one thread paces the
// packets of the form, seals each and sends it through the sink's socket;
// the sink's reader thread hands it the client's RTCP through a tap.
//
// Lock order: Impl::running (Start and Stop, one at a time), then
// Impl::lock; the sink and the destination are called with lock released.
#include "endpoint_sound_caster.h"

#include <opus/opus.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "endpoint_media_stream.h"
#include "endpoint_rtp_pacer.h"
#include "endpoint_rtp_words.h"
#include "endpoint_zir.h"

namespace endpoint {

namespace {

constexpr size_t kRtpHeader = 12;
constexpr int kBitRate = 64000;
constexpr size_t kMaxOpusPacket = 1275;
constexpr uint32_t kPcmChannels = 2;
constexpr size_t kPcmExtension = 16;  // the transport extension behind the RTP header
// Packets sent before redundant audio carries earlier ones.
constexpr uint64_t kRedHistory = 10;
constexpr size_t kMaxReports = 4096;
constexpr size_t kHistory = 1024;  // packets kept for NACKs: five seconds of PCM
constexpr uint8_t kRtcpRtpfb = 205;
constexpr uint8_t kFmtNack = 1;
constexpr size_t kFeedbackHeader = 12;  // common header, sender SSRC, media SSRC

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
    int tap = 0;          // the sink's RTCP tap; set once at construction
    std::mutex running;   // held through Start and Stop, taken before lock
    std::thread sender;   // guarded by running
    std::atomic<bool> stop{false};

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<std::vector<uint8_t>> encoded;  // guarded by lock; fixed while a cast runs
    std::vector<int16_t> samples;               // guarded by lock; the file, fixed while a cast runs
    bool loaded = false;                        // guarded by lock
    MediaKeys keys;                             // guarded by lock
    uint32_t mux = 0;                           // guarded by lock
    uint32_t rtcpMux = 0;                       // guarded by lock
    bool started = false;                       // guarded by lock; a cast was started
    SoundForm form;                             // guarded by lock; fixed while a cast runs
    std::string address;                        // guarded by lock; with port, set by SetDestination
    uint16_t port = 0;                          // guarded by lock
    SoundCounts counts;                         // guarded by lock
    std::vector<std::vector<uint8_t>> rtcp;     // guarded by lock
    std::vector<SoundReport> reports;           // guarded by lock
    // The datagrams last sent, by sequence number modulo kHistory.
    struct Kept {
        bool used = false;
        uint16_t seq = 0;
        std::vector<uint8_t> datagram;
    };
    std::vector<Kept> history = std::vector<Kept>(kHistory);  // guarded by lock

    // One RTP packet of a period: the header extension (clear, X set when
    // there is one), the payload (sealed), the payload type and marker.
    struct Packet {
        std::vector<uint8_t> extension;
        std::vector<uint8_t> payload;
        uint8_t payloadType = 0;
        bool marker = false;
    };

    void Loop();
    void StopLocked();  // running held
    bool SendOne(const Packet &packet, uint16_t seq, uint32_t timestamp);
    // The packets of the n-th period (n counted from the start), sequence
    // numbers from seq on; false when the period cannot go in the form.
    // Lock held.
    bool Period(uint64_t n, uint16_t seq, uint32_t timestamp, std::vector<Packet> *packets, uint64_t *blocks) const;
    void Pcm(uint64_t n, uint16_t seq, uint32_t timestamp, std::vector<Packet> *packets) const;
    void Feedback(uint32_t multiplexId, const uint8_t *p, size_t size);
    // One packet of a compound; the sequence numbers a NACK names go to nacked.
    void FeedbackPacket(const uint8_t *p, size_t n, std::vector<uint16_t> *nacked);  // lock held
    void SendTo(const std::vector<uint8_t> &datagram, bool again);
};

// One packet sealed and sent; false when it could not go.
bool SoundCaster::Impl::SendOne(const Packet &packet, uint16_t seq, uint32_t timestamp)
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
    const size_t header = kRtpHeader + packet.extension.size();
    std::vector<uint8_t> d(at + header + packet.payload.size() + zir::kSealGrowth);
    if (at == 2) {
        Put16(d.data(), id);
    } else if (at == 4) {
        Put32(d.data(), id);
    }
    uint8_t *h = d.data() + at;
    h[0] = static_cast<uint8_t>(packet.extension.empty() ? 0x80 : 0x90);
    h[1] = static_cast<uint8_t>((packet.marker ? 0x80 : 0) | (packet.payloadType & 0x7F));
    Put16(h + 2, seq);
    Put32(h + 4, timestamp);
    Put32(h + 8, ssrc);
    std::copy(packet.extension.begin(), packet.extension.end(), h + kRtpHeader);
    size_t body = 0;
    if (!zir::Seal(now, packet.payload.data(), packet.payload.size(), h + header, &body)) {
        return false;
    }
    d.resize(at + header + body);
    {
        std::lock_guard<std::mutex> guard(lock);
        Kept &k = history[seq % kHistory];
        k.used = true;
        k.seq = seq;
        k.datagram = d;
    }
    SendTo(d, false);
    return true;
}

// A datagram to the destination; counted as waiting while there is none.
void SoundCaster::Impl::SendTo(const std::vector<uint8_t> &d, bool again)
{
    std::string to;
    uint16_t toPort = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        to = address;
        toPort = port;
    }
    if (toPort == 0 && !destination(&to, &toPort)) {
        std::lock_guard<std::mutex> guard(lock);
        counts.periodsWaiting += again ? 0 : 1;
        changed.notify_all();
        return;
    }
    const bool sent = sink.SendTo(to, toPort, d.data(), d.size());
    std::lock_guard<std::mutex> guard(lock);
    counts.packets += sent ? 1 : 0;
    counts.resent += sent && again ? 1 : 0;
    counts.sendFailures += sent ? 0 : 1;
    changed.notify_all();
}

// 10 ms of both channels (the file's samples in each) as the engine sends
// PCM: behind each RTP header a transport extension (the one-byte form,
// element 1: payload type, sequence number and timestamp of the PCM
// packet, four zero bytes); the data, a copy of the PCM packet's header as
// its sender fills it (little-endian words) and then the samples, split in
// two halves, one a packet, the marker on the second.
void SoundCaster::Impl::Pcm(uint64_t n, uint16_t seq, uint32_t timestamp, std::vector<Packet> *packets) const
{
    std::vector<uint8_t> data(kRtpHeader + size_t{kSoundPcmFrame} * kPcmChannels * 2);
    data[0] = 0x90;
    data[1] = opt.payloadType & 0x7F;
    const auto le = [&data](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            data[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    le(2, seq, 2);
    le(4, timestamp, 4);
    le(8, counts.ssrc, 4);
    const size_t from = static_cast<size_t>((n * kSoundPcmFrame) % samples.size());
    for (size_t i = 0; i < kSoundPcmFrame; ++i) {
        const uint16_t v = static_cast<uint16_t>(samples[(from + i) % samples.size()]);
        for (uint32_t c = 0; c < kPcmChannels; ++c) {
            le(kRtpHeader + (i * kPcmChannels + c) * 2, v, 2);
        }
    }
    std::vector<uint8_t> ext = {0xBE, 0xDE, 0x00, 0x03, 0x1A, static_cast<uint8_t>(opt.payloadType & 0x7F)};
    ext.resize(kPcmExtension);
    Put16(&ext[6], seq);
    Put32(&ext[8], timestamp);
    const size_t half = data.size() / 2;
    for (size_t k = 0; k < 2; ++k) {
        Packet p;
        p.extension = ext;
        p.payload.assign(data.begin() + static_cast<long>(k * half), data.begin() + static_cast<long>((k + 1) * half));
        p.payloadType = opt.payloadType;
        p.marker = k == 1;
        packets->push_back(p);
    }
}

bool SoundCaster::Impl::Period(uint64_t n, uint16_t seq, uint32_t timestamp, std::vector<Packet> *packets,
                               uint64_t *blocks) const
{
    packets->clear();
    *blocks = 0;
    if (form.coding == SoundCoding::kPcm) {
        Pcm(n, seq, timestamp, packets);
        return true;
    }
    const size_t count = encoded.size();
    const std::vector<uint8_t> &primary = encoded[static_cast<size_t>(n % count)];
    Packet p;
    p.marker = n == 0;
    if (form.coding == SoundCoding::kOpus) {
        p.payload = primary;
        p.payloadType = opt.payloadType;
        packets->push_back(p);
        return true;
    }
    std::vector<media::RedBlock> earlier;
    const uint64_t depth = n >= kRedHistory ? form.redDepth : 0;
    for (uint64_t k = depth; k >= 1; --k) {
        const std::vector<uint8_t> &b = encoded[static_cast<size_t>((n - k) % count)];
        media::RedBlock block;
        block.payloadType = opt.payloadType;
        block.timestampOffset = static_cast<uint32_t>(k * kSoundFrame);
        block.data = b.data();
        block.size = b.size();
        earlier.push_back(block);
    }
    *blocks = depth;
    p.payloadType = kSoundRedPayloadType;
    if (!media::RedPayload(earlier, opt.payloadType, primary.data(), primary.size(), &p.payload)) {
        return false;
    }
    packets->push_back(p);
    return true;
}

void SoundCaster::Impl::Loop()
{
    pthread_setname_np(pthread_self(), "ep-sound");
    // The endpoint is another machine: its sound keeps its pace beside the
    // client's real-time threads and whatever else loads this one (FIFO 99,
    // as the client's engine runs its tasks; as it was where not allowed).
    sched_param param{};
    param.sched_priority = 99;
    (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    uint32_t step;
    {
        std::lock_guard<std::mutex> guard(lock);
        step = form.coding == SoundCoding::kPcm ? kSoundPcmFrame : kSoundFrame;
    }
    rtp::Pacer pacer(kSoundRate / step);
    uint16_t seq = static_cast<uint16_t>(Random32());
    uint32_t timestamp = Random32();
    std::vector<Packet> packets;
    for (uint64_t n = 0;; ++n) {
        uint64_t blocks = 0;
        {
            std::unique_lock<std::mutex> guard(lock);
            if (!pacer.Wait(guard, changed, [this] { return stop.load(); })) {
                break;
            }
            if (!Period(n, seq, timestamp, &packets, &blocks)) {
                break;  // a packet too long for its redundant form: the file cannot go so
            }
            counts.redundantBlocks += blocks;
        }
        bool sealed = true;
        for (const Packet &p : packets) {
            sealed = sealed && SendOne(p, seq++, timestamp);
        }
        if (!sealed) {
            break;  // the keys cannot seal: nothing leaves in the clear
        }
        timestamp += step;
    }
    std::lock_guard<std::mutex> guard(lock);
    counts.running = false;
    changed.notify_all();
}

void SoundCaster::Impl::Feedback(uint32_t multiplexId, const uint8_t *p, size_t size)
{
    std::vector<std::vector<uint8_t>> again;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!started || (opt.multiplexLen != 0 && multiplexId != rtcpMux)) {
            return;
        }
        ++counts.rtcpDatagrams;
        if (rtcp.size() < kKeptRtcp) {
            rtcp.emplace_back(p, p + size);
        }
        std::vector<uint16_t> nacked;
        for (size_t at = 0; at < size;) {
            const size_t left = size - at;
            const size_t len = left >= 4 ? 4u * ((size_t{p[at + 2]} << 8 | p[at + 3]) + 1u) : 0;
            if (left < 4 || (p[at] >> 6) != 2 || len > left) {
                ++counts.otherRtcp;
                break;
            }
            FeedbackPacket(p + at, len, &nacked);
            at += len;
        }
        for (uint16_t seq : nacked) {
            const Kept &k = history[seq % kHistory];
            ++counts.nackedPackets;
            if (k.used && k.seq == seq && counts.running) {
                again.push_back(k.datagram);
            } else {
                ++counts.nackMisses;
            }
        }
        changed.notify_all();
    }
    for (const std::vector<uint8_t> &d : again) {
        SendTo(d, true);
    }
}

void SoundCaster::Impl::FeedbackPacket(const uint8_t *p, size_t n, std::vector<uint16_t> *nacked)
{
    if (p[1] == kRtcpRtpfb && (p[0] & 0x1F) == kFmtNack && n >= kFeedbackHeader + 4 &&
        (uint32_t{p[8]} << 24 | uint32_t{p[9]} << 16 | uint32_t{p[10]} << 8 | p[11]) == counts.ssrc) {
        ++counts.nacks;
        rtp::NackedSequences(p + kFeedbackHeader, n - kFeedbackHeader, nacked);
        return;
    }
    if (p[1] != kRtcpAppType) {
        ++counts.otherRtcp;
        return;
    }
    SoundReport r;
    std::string why;
    if (!ReadSoundReport(p, n, &r, &why) || r.ssrc != counts.ssrc) {
        ++counts.refusedApps;
        return;
    }
    if (r.name == 'S') {
        ++counts.shortReports;
        counts.reportedLoss += r.lossRate();
    } else {
        ++counts.longReports;
    }
    if (reports.size() < kMaxReports) {
        reports.push_back(r);
    }
}

SoundCaster::SoundCaster(MediaSink &sink, SoundOptions options,
                         std::function<bool(std::string *, uint16_t *)> destination)
    : impl_(std::make_shared<Impl>(sink, std::move(options), std::move(destination)))
{
    // The sink may be in a call of the tap while the caster goes: the tap
    // keeps what it calls alive.
    std::weak_ptr<Impl> weak = impl_;
    impl_->tap = sink.AddRtcpTap([weak](uint32_t mux, const uint8_t *p, size_t size) {
        if (std::shared_ptr<Impl> m = weak.lock()) {
            m->Feedback(mux, p, size);
        }
    });
}

SoundCaster::~SoundCaster()
{
    impl_->sink.RemoveRtcpTap(impl_->tap);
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
    m.samples.swap(mono);
    m.loaded = true;
    return true;
}

size_t SoundCaster::packets() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->encoded.size();
}

bool SoundCaster::Start(const MediaKeys &keys, uint32_t rtpMultiplexId, uint32_t rtcpMultiplexId,
                        const SoundForm &form, std::string *error)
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
    if (form.coding != SoundCoding::kOpus && form.coding != SoundCoding::kOpusRed &&
        form.coding != SoundCoding::kPcm) {
        *err = "no such sound coding";
        return false;
    }
    if (form.redDepth > kSoundMaxRedDepth) {
        *err = "redundancy depth " + std::to_string(form.redDepth) + " above " + std::to_string(kSoundMaxRedDepth);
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
        m.rtcpMux = rtcpMultiplexId;
        m.form = form;
        m.started = true;
        m.counts = SoundCounts();
        m.counts.running = true;
        m.counts.ssrc = Random32();
        m.rtcp.clear();
        m.reports.clear();
        m.history.assign(kHistory, Impl::Kept());
        m.changed.notify_all();
    }
    if (m.opt.trace) {
        static const char *const kCoding[] = {"Opus", "redundant Opus", "PCM"};
        char text[160];
        snprintf(text, sizeof(text), "sound: SSRC %#x, %s (depth %u), multiplex ids %#x and %#x", m.counts.ssrc,
                 kCoding[static_cast<uint32_t>(form.coding)], form.redDepth, rtpMultiplexId, rtcpMultiplexId);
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

std::vector<std::vector<uint8_t>> SoundCaster::Rtcp() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->rtcp;
}

std::vector<SoundReport> SoundCaster::Reports() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->reports;
}

}  // namespace endpoint
