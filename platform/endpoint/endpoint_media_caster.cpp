// The caster (endpoint_media_caster.h): one thread paces the clip's access
// units, packs each into RTP, seals and sends it through the sink's socket
// and keeps every datagram in a ring for retransmission. Feedback runs on
// the sink's reader thread.
//
// Lock order: Impl::running (Start and Stop, one at a time), then
// Impl::lock; the sink is called with lock released.
#include "endpoint_media_caster.h"

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>


#include "endpoint_rtp_pacer.h"
#include "endpoint_rtp_words.h"
#include "endpoint_zir.h"

extern char **environ;

namespace endpoint {

namespace {

// The fixed RTP header with no CSRC entries and no extension; SendFrame writes exactly these 12
// bytes, so its first byte is a plain 0x80.
constexpr size_t kRtpHeader = 12;
constexpr uint32_t kClock = 90000;
constexpr uint8_t kNalStapA = 24;
constexpr uint8_t kNalFuA = 28;
// A power of two, so the constructor's doubling stops exactly on it, and half of the 16-bit
// sequence space, so a slot is reused at the earliest 32768 packets later.
constexpr size_t kMaxHistory = 32768;
// RTCP packet types and feedback formats (RFC 3550, 4585, 5104).
constexpr uint8_t kRtcpSr = 200;   // SR, RR, SDES, BYE and APP: 200 to 204
constexpr uint8_t kRtcpApp = 204;
constexpr uint8_t kRtcpRtpfb = 205;
constexpr uint8_t kRtcpPsfb = 206;
constexpr uint8_t kFmtNack = 1;
constexpr uint8_t kFmtTmmbr = 3;
constexpr uint8_t kFmtPli = 1;
constexpr uint8_t kFmtFir = 4;

// The low five bits of the first byte. An empty unit gives 0, which IsSlice refuses, so callers
// need no length check of their own.
uint8_t NalType(const std::vector<uint8_t> &nal)
{
    return nal.empty() ? 0 : nal[0] & 0x1F;
}

bool IsSlice(uint8_t type)
{
    return type >= 1 && type <= 5;
}

using rtp::Put16;
using rtp::Put32;
using rtp::Random32;

uint16_t Get16(const uint8_t *p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Big endian, built from two halves; the upper one is widened to 32 bits before the shift so that
// it never passes through a signed int.
uint32_t Get32(const uint8_t *p)
{
    return (uint32_t{Get16(p)} << 16) | Get16(p + 2);
}

}  // namespace

// Turns one access unit into RTP payloads of at most mtu bytes, in decoding order. Three shapes
// come out: a STAP-A for a run of small non-slice units, the unit itself when it fits, and FU-A
// pieces when it does not. The split needs an mtu above 2; Start refuses one below 16 before the
// sender gets here.
std::vector<std::vector<uint8_t>> PacketiseAccessUnit(const AccessUnit &au, size_t mtu, bool stapA)
{
    std::vector<std::vector<uint8_t>> out;
    const auto &nals = au.nals;
    for (size_t i = 0; i < nals.size();) {
        const std::vector<uint8_t> &nal = nals[i];
        // A run of small NAL units that are not slices: one STAP-A.
        size_t end = i;
        // Counts the STAP-A header byte; each unit then adds two length bytes and its own size.
        // With units of 30 and 8 bytes the payload is 1 + 32 + 10 = 43 bytes.
        size_t size = 1;
        while (stapA && end < nals.size() && !nals[end].empty() && !IsSlice(NalType(nals[end])) &&
               size + 2 + nals[end].size() <= mtu && nals[end].size() <= 0xFFFF) {
            size += 2 + nals[end].size();
            ++end;
        }
        // Aggregation pays only from two units on. A lone small unit falls through and is sent as
        // it is, without the three extra bytes.
        if (end - i >= 2) {
            std::vector<uint8_t> p(1, 0);
            for (size_t k = i; k < end; ++k) {
                // The aggregate's header takes the highest NRI of its units and sets F if one of
                // them has it. p[0] carries the result from unit to unit, and the type bits stay
                // 24 throughout.
                p[0] = static_cast<uint8_t>(std::max<uint8_t>(p[0] & 0x60, nals[k][0] & 0x60) |
                                            ((p[0] | nals[k][0]) & 0x80) | kNalStapA);
                p.push_back(static_cast<uint8_t>(nals[k].size() >> 8));
                p.push_back(static_cast<uint8_t>(nals[k].size()));
                p.insert(p.end(), nals[k].begin(), nals[k].end());
            }
            out.push_back(std::move(p));
            i = end;
            continue;
        }
        if (nal.size() <= mtu) {
            out.push_back(nal);
        } else {
            // FU-A: indicator (F, NRI, 28), header (S, E, type), the rest in pieces.
            const size_t piece = mtu - 2;
            // Starts at 1 because the unit's first byte is not sent as such: its bits travel in
            // the indicator and the FU header. With mtu 1200 a unit of 3000 bytes goes out as
            // pieces of 1198, 1198 and 603 bytes, 2999 in all.
            for (size_t at = 1; at < nal.size(); at += piece) {
                const size_t n = std::min(piece, nal.size() - at);
                std::vector<uint8_t> p = {static_cast<uint8_t>((nal[0] & 0xE0) | kNalFuA),
                                          static_cast<uint8_t>(nal[0] & 0x1F)};
                // S marks the first piece and E the last. Both never meet in one packet, since a
                // unit longer than mtu has at least mtu bytes after its header and a piece holds
                // mtu - 2.
                p[1] |= at == 1 ? 0x80 : 0;
                p[1] |= at + n == nal.size() ? 0x40 : 0;
                p.insert(p.end(), nal.begin() + static_cast<long>(at), nal.begin() + static_cast<long>(at + n));
                out.push_back(std::move(p));
            }
        }
        ++i;
    }
    return out;
}

// Cuts an Annex B byte stream into access units in two passes: first the NAL units between start
// codes, then their grouping into pictures. On failure *out is left as it was. A clip that passes
// has an IDR in its first unit, which the search for a key frame in Loop relies on to end.
bool SplitAccessUnits(const std::vector<uint8_t> &data, std::vector<AccessUnit> *out, std::string *error)
{
    // NAL units between start codes (00 00 01, or 00 00 00 01), trailing
    // zero bytes left out.
    std::vector<std::vector<uint8_t>> nals;
    size_t start = std::string::npos;
    for (size_t i = 0; i + 2 < data.size();) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (start != std::string::npos) {
                // The zeros before a start code are either padding or the first byte of the
                // four-byte form, so they do not belong to the unit that ends here.
                size_t end = i;
                while (end > start && data[end - 1] == 0) {
                    --end;
                }
                nals.emplace_back(data.begin() + static_cast<long>(start), data.begin() + static_cast<long>(end));
            }
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    if (start != std::string::npos && start < data.size()) {
        nals.emplace_back(data.begin() + static_cast<long>(start), data.end());
    }
    // A new access unit begins at an access unit delimiter, at a non-slice
    // unit that follows a slice, and at the first slice of a picture
    // (first_mb_in_slice 0: the first bit of the slice header set).
    std::vector<AccessUnit> units;
    bool sliceSeen = false;
    for (auto &nal : nals) {
        // Two start codes in a row give an empty unit; dropping it here lets the code below and
        // the packetiser read nal[0].
        if (nal.empty()) {
            continue;
        }
        const uint8_t type = NalType(nal);
        const bool firstSlice = IsSlice(type) && nal.size() > 1 && (nal[1] & 0x80) != 0;
        // For SPS, PPS, IDR, P, P the units become {SPS, PPS, IDR}, {P}, {P}: the parameter sets
        // stay with the picture they precede, because no slice has been seen when the IDR arrives.
        // Further slices of one picture have a non-zero first_mb_in_slice and join the open unit.
        const bool begins = units.empty() || type == 9 || (!IsSlice(type) && sliceSeen) || (firstSlice && sliceSeen);
        if (begins) {
            units.emplace_back();
            sliceSeen = false;
        }
        sliceSeen = sliceSeen || IsSlice(type);
        units.back().idr = units.back().idr || type == 5;
        units.back().nals.push_back(std::move(nal));
    }
    if (units.empty()) {
        *error = "no H.264 NAL units in the clip";
        return false;
    }
    if (!units.front().idr) {
        *error = "the clip does not start with an IDR";
        return false;
    }
    out->swap(units);
    return true;
}

namespace {

// The filters that draw the numbered pattern's code rows: a black strip
// with its white first block, then a white block per bit, on while bit k of
// the frame number n is set (trunc(n/2^k) - 2 trunc(n/2^(k+1)), which needs
// no escaped comma).
std::string NumberCode(uint32_t height)
{
    const std::string side = std::to_string(kCodeBlock);
    std::string filters;
    for (const uint32_t y : {0u, CodeBottomY(height)}) {
        const std::string at = ":y=" + std::to_string(y) + ":h=" + side;
        filters += ",drawbox=x=0" + at + ":w=" + std::to_string(kCodeWidth) + ":color=black:t=fill";
        filters += ",drawbox=x=0" + at + ":w=" + side + ":color=white:t=fill";
        // Bit k sits in block k + 1, lowest bit leftmost after the white marker; ReadCodeRow reads
        // the same layout. For frame 5 the enable expressions give 5 - 4 = 1, 2 - 2 = 0 and 1 - 0
        // = 1, so blocks 1 and 3 turn white. These boxes must come after the black strip, which
        // would otherwise cover them.
        for (uint32_t k = 0; k < kCodeBits; ++k) {
            filters += ",drawbox=x=" + std::to_string((k + 1) * kCodeBlock) + at + ":w=" + side +
                       ":color=white:t=fill:enable=trunc(n/" + std::to_string(1u << k) + ")-2*trunc(n/" +
                       std::to_string(2u << k) + ")";
        }
    }
    return filters;
}

}  // namespace

// Reads back the number that NumberCode drew in the row starting at line top, or returns -1 if a
// block is neither clearly white nor clearly black. The brightness callback is asked for picture
// coordinates (x, y).
int32_t ReadCodeRow(const std::function<uint32_t(uint32_t, uint32_t)> &brightness, uint32_t top)
{
    // The block's middle half, every fourth pixel: far from the edges that
    // the 4:2:0 step and the coder blur.
    // Whether the block is clearly white or black; *bit tells which.
    const auto clear = [&](uint32_t block, bool *bit) {
        uint32_t sum = 0;
        uint32_t samples = 0;
        for (uint32_t y = kCodeBlock / 4; y < kCodeBlock * 3 / 4; y += 4) {
            for (uint32_t x = kCodeBlock / 4; x < kCodeBlock * 3 / 4; x += 4) {
                sum += brightness(block * kCodeBlock + x, top + y);
                ++samples;
            }
        }
        const uint32_t mean = sum / samples;
        *bit = mean >= 160;
        // A mean from 97 to 159 counts as unreadable, so a blurred or damaged row yields no number
        // instead of a wrong bit.
        return mean >= 160 || mean <= 96;
    };
    bool bit = false;
    // Block 0 is white in every drawn row. Without this check an all black picture would read as
    // frame 0.
    if (!clear(0, &bit) || !bit) {
        return -1;
    }
    int32_t number = 0;
    for (uint32_t k = 0; k < kCodeBits; ++k) {
        if (!clear(k + 1, &bit)) {
            return -1;
        }
        number |= bit ? 1 << k : 0;
    }
    return number;
}

// Runs ffmpeg to write a raw H.264 test clip and waits for it to finish, so the caller is blocked
// for the whole encode. An existing file at path is overwritten (-y).
bool MakeTestClip(const std::string &path, const ClipOptions &o, std::string *error)
{
    if (path.empty() || o.width == 0 || o.height == 0 || o.frameRate == 0 || o.frames == 0 || o.keyInterval == 0) {
        *error = "clip options incomplete";
        return false;
    }
    // The height must hold the two code rows with at least one block between them, and the frame
    // limit keeps the number within what the code can show.
    if (o.pattern == ClipPattern::kNumbered &&
        (o.width < kCodeWidth || o.height < 3 * kCodeBlock || o.frames > kCodeMaxFrames)) {
        *error = "a numbered clip needs room for its code and at most " + std::to_string(kCodeMaxFrames) + " frames";
        return false;
    }
    const std::string size = std::to_string(o.width) + "x" + std::to_string(o.height);
    std::string source = (o.pattern == ClipPattern::kStill ? "smptehdbars=size=" : "testsrc2=size=") + size +
                         ":rate=" + std::to_string(o.frameRate);
    if (o.pattern == ClipPattern::kNumbered) {
        source += NumberCode(o.height);
    }
    // Used for both keyint and min-keyint, and with scene cuts off this puts an IDR at a fixed
    // spacing. Repeated headers place SPS and PPS before each IDR, so a decoder can start at
    // whichever one the caster jumps to; without B-frames, the stored order is also the display
    // order.
    const std::string key = std::to_string(o.keyInterval);
    // "file:" keeps ffmpeg from reading the path as an option or a protocol.
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", source,
                                     "-frames:v", std::to_string(o.frames), "-pix_fmt", "yuv420p", "-c:v", "libx264",
                                     "-preset", "veryfast", "-profile:v", "high", "-bf", "0", "-crf", "18", "-g", key,
                                     "-x264-params", "keyint=" + key + ":min-keyint=" + key +
                                                         ":scenecut=0:repeat-headers=1"
                                                         // The client's decoder takes one slice a
                                                         // picture and no weighted prediction.
                                                         ":slices=1:weightp=0",
                                     "-f", "h264", "file:" + path};
    // posix_spawnp wants mutable, null-terminated strings. The pointers refer into args, which
    // must not be changed until the spawn has returned. No shell is involved, so path needs no
    // quoting.
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) {
        *error = "cannot run ffmpeg";
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended; only then is it repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = "ffmpeg could not make " + path;
        return false;
    }
    return true;
}

// The caster's state and its working methods, held by shared_ptr so that an RTCP tap call in
// progress can outlive the MediaCaster. The sender thread and the feedback path meet in it through
// lock, and changed is notified when counts or stop change.
struct MediaCaster::Impl {
    Impl(MediaSink &s, CasterOptions o) : sink(s), opt(std::move(o)), loss(opt.loss) {}

    // One ring slot: a datagram exactly as sent, multiplex id and sealing included. The slot
    // number alone does not identify a packet, so readers must compare seq as well.
    struct Kept {
        bool used = false;
        uint16_t seq = 0;
        std::vector<uint8_t> datagram;
    };

    MediaSink &sink;
    // Declared before loss on purpose: members are initialised in this order, and loss is built
    // from opt.loss.
    CasterOptions opt;
    int tap = 0;                     // the sink's RTCP tap of this caster; set once at construction
    LossPattern loss;                // its own lock
    std::mutex running;              // held through Start and Stop, taken before lock
    std::thread sender;              // guarded by running
    // Atomic, yet Stop sets it with lock held, so that a sender about to wait cannot miss the
    // wake-up.
    std::atomic<bool> stop{false};

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<AccessUnit> clip;    // guarded by lock; fixed while a cast runs
    bool loaded = false;             // guarded by lock
    MediaKeys keys;                  // guarded by lock
    uint32_t rtpMux = 0;             // guarded by lock
    uint32_t rtcpMux = 0;            // guarded by lock
    bool haveSession = false;        // guarded by lock
    std::string address;             // guarded by lock
    uint16_t port = 0;               // guarded by lock
    std::string announcedAddress;    // guarded by lock
    uint16_t announcedPort = 0;      // guarded by lock
    std::string earlierPeer;         // the sink's peer when the cast began; guarded by lock
    uint16_t earlierPort = 0;        // guarded by lock
    bool keyRequested = false;       // guarded by lock
    uint16_t nextSeq = 0;            // guarded by lock
    std::vector<Kept> history;       // guarded by lock; by seq modulo its size
    CastCounts counts;               // guarded by lock

    void Trace(const std::string &text)
    {
        if (opt.trace) {
            opt.trace(text);
        }
    }
    bool Destination(std::string *to, uint16_t *toPort);
    void Send(const std::vector<uint8_t> &datagram, bool again);
    void SendFrame(const AccessUnit &au, uint32_t timestamp);
    void Loop();
    void Stop();  // running held
    void Feedback(uint32_t multiplexId, const uint8_t *rtcp, size_t size);
    void FeedbackPacket(const uint8_t *p, size_t n, uint8_t pt, uint8_t fmt, std::vector<uint16_t> *nacked);
};

// Picks where datagrams go: a set destination first, then the peer the sink has heard, then the
// announced one. Suppose the sink knew port 5000 when the cast began and 6000 was announced:
// packets go to 6000 until the sink hears a peer other than the earlier one. Must be called
// without lock, which it takes itself around the sink call.
bool MediaCaster::Impl::Destination(std::string *to, uint16_t *toPort)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (port != 0) {
            *to = address;
            *toPort = port;
            return true;
        }
    }
    const bool heard = sink.LastPeer(to, toPort);
    std::lock_guard<std::mutex> guard(lock);
    // A peer heard before this cast began may be an earlier stream's port:
    // the announced one goes first until the client shows itself again.
    const bool earlier = *to == earlierPeer && *toPort == earlierPort;
    // With nothing announced, even a peer from before the cast is better than no destination.
    if (heard && (!earlier || announcedPort == 0)) {
        return true;
    }
    if (announcedPort == 0) {
        return false;
    }
    *to = announcedAddress;
    *toPort = announcedPort;
    return true;
}

// Sends one datagram through the loss pattern.
void MediaCaster::Impl::Send(const std::vector<uint8_t> &datagram, bool again)
{
    // Runs on the sender thread for new packets and on the feedback thread for repeats, and needs
    // lock released. It looks up the destination for each datagram, so a change takes effect in
    // the middle of a frame.
    std::string to;
    uint16_t toPort = 0;
    const bool dropped = loss.Drop();
    // A datagram dropped by the pattern counts as sent, not as a failure, and needs no
    // destination.
    const bool sent = dropped || (Destination(&to, &toPort) && sink.SendTo(to, toPort, datagram.data(), datagram.size()));
    std::lock_guard<std::mutex> guard(lock);
    counts.dropped += dropped ? 1 : 0;
    counts.sendFailures += sent ? 0 : 1;
    counts.retransmitted += again ? 1 : 0;
    changed.notify_all();
}

// Packetises one access unit and, for each payload, builds the header, seals, stores and sends.
// All packets of the frame share one timestamp and the keys copied at its start.
void MediaCaster::Impl::SendFrame(const AccessUnit &au, uint32_t timestamp)
{
    MediaKeys now;
    uint32_t mux;
    uint32_t ssrc;
    {
        std::lock_guard<std::mutex> guard(lock);
        now = keys;
        mux = rtpMux;
        ssrc = counts.ssrc;
    }
    const std::vector<std::vector<uint8_t>> payloads = PacketiseAccessUnit(au, opt.mtu, opt.stapA);
    const size_t at = opt.multiplexLen;
    for (size_t i = 0; i < payloads.size(); ++i) {
        const std::vector<uint8_t> &payload = payloads[i];
        // Allocated with room for the growth that sealing adds; the resize below cuts it to the
        // length actually used.
        std::vector<uint8_t> d(at + kRtpHeader + payload.size() + zir::kSealGrowth);
        if (at == 2) {
            Put16(d.data(), mux);
        } else if (at == 4) {
            Put32(d.data(), mux);
        }
        uint8_t *h = d.data() + at;
        uint16_t seq;
        {
            std::lock_guard<std::mutex> guard(lock);
            // Wraps from 65535 to 0 by its type, as RTP sequence numbers do.
            seq = nextSeq++;
        }
        h[0] = 0x80;
        // The marker bit goes on the frame's last packet, which tells the receiver that the
        // picture is complete.
        h[1] = static_cast<uint8_t>((i + 1 == payloads.size() ? 0x80 : 0) | (opt.payloadType & 0x7F));
        Put16(h + 2, seq);
        Put32(h + 4, timestamp);
        Put32(h + 8, ssrc);
        size_t body = payload.size();
        if (now.cipher == MediaCipher::kZir) {
            if (!zir::Seal(now, payload.data(), payload.size(), h + kRtpHeader, &body)) {
                // When sealing fails the datagram is cut back to its header, so no payload bytes
                // go out in clear.
                body = 0;
            }
        } else {
            std::copy(payload.begin(), payload.end(), h + kRtpHeader);
        }
        d.resize(at + kRtpHeader + body);
        {
            std::lock_guard<std::mutex> guard(lock);
            // Stored before sending, because a NACK can be handled on the other thread as soon as
            // the packet is out. Packets the loss pattern drops are stored too, which is what lets
            // a retransmission repair them.
            Kept &k = history[seq % history.size()];
            k.used = true;
            k.seq = seq;
            k.datagram = d;
            ++counts.packets;
            counts.bytes += d.size();
        }
        Send(d, false);
    }
    std::lock_guard<std::mutex> guard(lock);
    if (au.idr) {
        ++counts.idrFrames;
        // Taken before frames is incremented, so it is the zero-based index of the frame just
        // sent.
        counts.lastIdrFrame = counts.frames;
    }
    ++counts.frames;
    changed.notify_all();
}

// The sender thread. Each turn waits for the pacer's next slot, checks the time limit, finds a
// destination and sends one access unit, going round the clip until stopped. Both ways out of the
// loop clear counts.running.
void MediaCaster::Impl::Loop()
{
    pthread_setname_np(pthread_self(), "ep-cast");
    const auto started = std::chrono::steady_clock::now();
    // Timestamp units per frame on the 90 kHz clock: 3000 at 30 frames a second, 3600 at 25. The
    // max only prevents a division by zero.
    const uint32_t step = kClock / std::max<uint32_t>(1, opt.frameRate);
    uint32_t timestamp = Random32();
    size_t next = 0;
    rtp::Pacer pacer(opt.frameRate, started);
    bool endedByItself = false;
    for (;;) {
        std::string to;
        uint16_t toPort = 0;
        {
            std::unique_lock<std::mutex> guard(lock);
            if (!pacer.Wait(guard, changed, [this] { return stop.load(); })) {
                break;
            }
            // Zero means no limit. The check comes once per frame slot, so the cast ends at the
            // first slot at or after the limit.
            if (opt.endAfter.count() > 0 && std::chrono::steady_clock::now() - started >= opt.endAfter) {
                endedByItself = true;
                break;
            }
        }
        // While nobody can be reached, neither the clip position nor the timestamp moves. The
        // first frame sent is therefore the clip's opening IDR, however long the wait was.
        if (!Destination(&to, &toPort)) {
            std::lock_guard<std::mutex> guard(lock);
            ++counts.framesWaiting;
            changed.notify_all();
            continue;
        }
        const AccessUnit *au;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (keyRequested) {
                keyRequested = false;
                // Skips forward to the nearest IDR, the current unit included. With IDRs at 0 and
                // 30 in a clip of 60, position 12 goes to 30 and position 45 wraps to 0. The
                // search ends because the first unit has an IDR. Several requests before one frame
                // are met by a single jump.
                while (!clip[next].idr) {
                    next = (next + 1) % clip.size();
                }
            }
            // The pointer is used after lock is released; that holds because Load refuses to
            // replace the clip while counts.running is set.
            au = &clip[next];
        }
        SendFrame(*au, timestamp);
        next = (next + 1) % clip.size();
        timestamp += step;
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        counts.running = false;
        changed.notify_all();
    }
    if (endedByItself) {
        Trace("cast: ended by the endpoint");
        // Called on the sender thread with lock released. The callback must not call Start or
        // Stop, since both join this very thread.
        if (opt.ended) {
            opt.ended();
        }
    }
}

MediaCaster::MediaCaster(MediaSink &sink, CasterOptions options)
    : impl_(std::make_shared<Impl>(sink, std::move(options)))
{
    size_t n = 1;
    // Rounds the requested history up to a power of two, 1000 to 1024 for example. Such a size
    // divides 65536, so slots keep following each other when the sequence number wraps: 65535
    // falls in slot 1023 and 0 in slot 0.
    while (n < std::min(std::max<size_t>(impl_->opt.history, 1), kMaxHistory)) {
        n <<= 1;
    }
    impl_->history.resize(n);
    impl_->address = impl_->opt.address;
    impl_->port = impl_->opt.port;
    // The sink may be in a call of the tap while the caster goes: the tap
    // keeps what it calls alive.
    std::weak_ptr<Impl> weak = impl_;
    impl_->tap = sink.AddRtcpTap([weak](uint32_t mux, const uint8_t *p, size_t size) {
        if (std::shared_ptr<Impl> m = weak.lock()) {
            m->Feedback(mux, p, size);
        }
    });
}

MediaCaster::~MediaCaster()
{
    // The tap goes first so that no new feedback comes in. Stop then joins the sender, so an Impl
    // kept alive a little longer by a tap call holds no joinable thread when it is destroyed.
    impl_->sink.RemoveRtcpTap(impl_->tap);
    Stop();
}

// Reads and splits the clip before taking lock, so feedback and counters are not held up by file
// access. If it fails, a clip loaded earlier stays in place. It does not take running, which is
// why Start can call it while holding that mutex.
bool MediaCaster::Load(std::string *error)
{
    std::string why;
    std::string *err = error != nullptr ? error : &why;
    Impl &m = *impl_;
    std::ifstream in(m.opt.clipPath, std::ios::binary);
    if (m.opt.clipPath.empty() || !in) {
        *err = "cannot read the clip " + m.opt.clipPath;
        return false;
    }
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<AccessUnit> units;
    if (!SplitAccessUnits(data, &units, err)) {
        return false;
    }
    std::lock_guard<std::mutex> guard(m.lock);
    if (m.counts.running) {
        *err = "a cast runs";
        return false;
    }
    m.clip.swap(units);
    m.loaded = true;
    return true;
}

size_t MediaCaster::accessUnits() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->clip.size();
}

bool MediaCaster::Start(const MediaKeys &keys, uint32_t rtpMultiplexId, uint32_t rtcpMultiplexId, std::string *error)
{
    std::string why;
    std::string *err = error != nullptr ? error : &why;
    Impl &m = *impl_;
    std::lock_guard<std::mutex> serial(m.running);
    // Ends the earlier cast before the arguments are checked, so a refused Start also leaves the
    // caster stopped. It must also come before Load, which refuses while a cast runs.
    m.Stop();
    if (keys.cipher == MediaCipher::kSrtp || (keys.cipher == MediaCipher::kZir && !zir::Usable(keys))) {
        *err = "the cast is sent clear or under usable zir keys";
        return false;
    }
    if (m.opt.multiplexLen != 0 && m.opt.multiplexLen != 2 && m.opt.multiplexLen != 4) {
        *err = "multiplex id of " + std::to_string(m.opt.multiplexLen) + " bytes";
        return false;
    }
    // The upper bound keeps the largest datagram, with header, sealing and multiplex id, within
    // kMaxMediaDatagram.
    if (m.opt.mtu < 16 || m.opt.mtu + kRtpHeader + zir::kSealGrowth + m.opt.multiplexLen > kMaxMediaDatagram) {
        *err = "MTU of " + std::to_string(m.opt.mtu) + " bytes";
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
    // A new SSRC for each cast lets FeedbackPacket tell reports about this stream from late ones
    // about the last.
    const uint32_t ssrc = Random32();
    std::string earlierPeer;
    uint16_t earlierPort = 0;
    (void)m.sink.LastPeer(&earlierPeer, &earlierPort);
    {
        std::lock_guard<std::mutex> guard(m.lock);
        m.earlierPeer = earlierPeer;
        m.earlierPort = earlierPort;
        m.keys = keys;
        m.rtpMux = rtpMultiplexId;
        m.rtcpMux = rtcpMultiplexId;
        m.haveSession = true;
        m.keyRequested = false;
        // Old datagrams carry the earlier SSRC and keys; left in the ring, they could answer a
        // NACK of the new cast.
        for (Impl::Kept &k : m.history) {
            k.used = false;
            k.datagram.clear();
        }
        m.counts = CastCounts();
        // Set before the thread exists. Set afterwards, it could overwrite the false that a
        // quickly ending Loop writes.
        m.counts.running = true;
        m.counts.ssrc = ssrc;
        m.nextSeq = static_cast<uint16_t>(Random32());
        m.counts.firstSeq = m.nextSeq;
        m.changed.notify_all();
    }
    char text[96];
    snprintf(text, sizeof(text), "cast: SSRC %#x payload type %u multiplex ids %#x/%#x", ssrc,
             m.opt.payloadType, rtpMultiplexId, rtcpMultiplexId);
    m.Trace(text);
    // Cleared only here, after Stop has joined the old sender, which might otherwise have missed
    // its order to end.
    m.stop = false;
    m.sender = std::thread(&Impl::Loop, &m);
    return true;
}

void MediaCaster::Stop()
{
    std::lock_guard<std::mutex> serial(impl_->running);
    impl_->Stop();
}

// Does nothing harmful when no cast runs. A cast that ended by itself still has a joinable thread,
// which is joined here.
void MediaCaster::Impl::Stop()
{
    Impl &m = *this;
    {
        std::lock_guard<std::mutex> guard(m.lock);
        m.stop = true;
        m.changed.notify_all();
    }
    if (m.sender.joinable()) {
        // Joined with lock released, because the sender needs lock to finish its frame. The keys
        // are wiped only afterwards. The ring and haveSession stay, so a late NACK can still be
        // answered from stored datagrams, without keys.
        m.sender.join();
    }
    std::lock_guard<std::mutex> guard(m.lock);
    m.keys.Wipe();
    m.counts.running = false;
}

bool MediaCaster::running() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->counts.running;
}

void MediaCaster::SetLoss(const LossOptions &loss)
{
    // The pattern has its own lock, so Impl::lock is not needed here or in Burst and Loss.
    impl_->loss.Reset(loss);
}

void MediaCaster::Burst(uint32_t n)
{
    impl_->loss.Burst(n);
}

LossCounts MediaCaster::Loss() const
{
    return impl_->loss.Counts();
}

// Port 0 withdraws the set destination, and the choice falls back to the heard or announced peer.
void MediaCaster::SetDestination(const std::string &address, uint16_t port)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->address = address;
    impl_->port = port;
}

bool MediaCaster::Destination(std::string *address, uint16_t *port) const
{
    return impl_->Destination(address, port);
}

void MediaCaster::SetAnnouncedDestination(const std::string &address, uint16_t port)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->announcedAddress = address;
    impl_->announcedPort = port;
}

// One RTCP packet of a compound (lock held); the sequence numbers a NACK
// names go to nacked.
void MediaCaster::Impl::FeedbackPacket(const uint8_t *p, size_t n, uint8_t pt, uint8_t fmt,
                                       std::vector<uint16_t> *nacked)
{
    // The caller guarantees at least 4 readable bytes and a length n inside the datagram; the
    // minimum lengths below cover the SSRC reads.
    constexpr size_t kFbHeader = 12;  // common header, sender SSRC, media SSRC
    if (pt >= kRtcpSr && pt <= kRtcpApp) {
        ++counts.reports;
        return;
    }
    const bool nack = pt == kRtcpRtpfb && fmt == kFmtNack;
    const bool tmmbr = pt == kRtcpRtpfb && fmt == kFmtTmmbr;
    const bool pli = pt == kRtcpPsfb && fmt == kFmtPli;
    const bool fir = pt == kRtcpPsfb && fmt == kFmtFir;
    // Generic NACK and PLI name the media SSRC in the header; TMMBR and FIR
    // in each 8-byte item behind it.
    const size_t least = nack ? kFbHeader + 4 : (tmmbr || fir) ? kFbHeader + 8 : kFbHeader;
    if (!(nack || tmmbr || pli || fir) || n < least || ((tmmbr || fir) && (n - kFbHeader) % 8 != 0)) {
        ++counts.rtcpRefused;
        return;
    }
    if (nack || pli) {
        if (Get32(p + 8) != counts.ssrc) {
            ++counts.rtcpOtherSsrc;
            return;
        }
        if (pli) {
            ++counts.plis;
            ++counts.keyFrameRequests;
            // Only leaves a mark; the sender acts on it when it picks its next frame.
            keyRequested = true;
            return;
        }
        ++counts.nacks;
        rtp::NackedSequences(p + kFbHeader, n - kFbHeader, nacked);
        return;
    }
    bool mine = false;
    for (size_t at = kFbHeader; at + 8 <= n; at += 8) {
        if (Get32(p + at) != counts.ssrc) {
            continue;
        }
        mine = true;
        if (tmmbr) {
            const uint32_t v = Get32(p + at + 4);
            ++counts.tmmbrs;
            // The item packs a 6-bit exponent, a 17-bit mantissa and 9 bits of overhead, which are
            // ignored. Exponent 4 with mantissa 62500 gives 1000000 bits per second. The 64-bit
            // type keeps a shift of up to 63 defined.
            counts.lastBandwidth = uint64_t{(v >> 9) & 0x1FFFF} << (v >> 26);
        } else {
            ++counts.firs;
            ++counts.keyFrameRequests;
            keyRequested = true;
        }
    }
    // Counted once per packet, and only when none of its items names this stream.
    counts.rtcpOtherSsrc += mine ? 0 : 1;
}

void MediaCaster::Feedback(uint32_t multiplexId, const uint8_t *rtcp, size_t size)
{
    impl_->Feedback(multiplexId, rtcp, size);
}

// Walks a compound RTCP datagram under lock, collects the stored packets that NACKs ask for, then
// resends them with lock released. It runs on the thread that delivers the feedback.
void MediaCaster::Impl::Feedback(uint32_t multiplexId, const uint8_t *rtcp, size_t size)
{
    Impl &m = *this;
    std::vector<uint16_t> nacked;
    std::vector<std::vector<uint8_t>> again;
    {
        std::lock_guard<std::mutex> guard(m.lock);
        // Without a multiplex id on the wire there is nothing to compare, so the id is checked
        // only for a non-zero length.
        if (!m.haveSession || (m.opt.multiplexLen != 0 && multiplexId != m.rtcpMux)) {
            ++m.counts.rtcpOtherMux;
            m.changed.notify_all();
            return;
        }
        ++m.counts.rtcpDatagrams;
        for (size_t at = 0; at < size;) {
            const size_t left = size - at;
            // The length field counts 32-bit words less one: a value of 3 means 16 bytes. The
            // result is therefore at least 4, and the loop always moves forward.
            const size_t len = left >= 4 ? 4u * (Get16(rtcp + at + 2) + 1u) : 0;
            if (left < 4 || (rtcp[at] >> 6) != 2 || len > left) {
                ++m.counts.rtcpRefused;
                // With a broken length the next packet cannot be found, so the rest is given up.
                // Packets already read keep their effect, and their NACKs are answered below.
                break;
            }
            m.FeedbackPacket(rtcp + at, len, rtcp[at + 1], rtcp[at] & 0x1F, &nacked);
            at += len;
        }
        for (uint16_t seq : nacked) {
            const Impl::Kept &k = m.history[seq % m.history.size()];
            ++m.counts.nackedPackets;
            // The slot may hold a later packet by now: in a ring of 1024, sequence 1029 replaces
            // 5. A miss is only counted.
            if (k.used && k.seq == seq) {
                again.push_back(k.datagram);
            } else {
                ++m.counts.nackMisses;
            }
        }
        m.changed.notify_all();
    }
    // Works on copies, since the sender may reuse the slots meanwhile and Send takes lock itself.
    // Repeats pass through the loss pattern again and can be dropped too.
    for (const auto &d : again) {
        m.Send(d, true);
    }
}

// Looks in the same ring as NACK handling, so it finds a packet only until a later one takes its
// slot; otherwise it returns false and leaves *datagram alone.
bool MediaCaster::Sent(uint16_t seq, std::vector<uint8_t> *datagram) const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    const Impl::Kept &k = impl_->history[seq % impl_->history.size()];
    if (!k.used || k.seq != seq) {
        return false;
    }
    *datagram = k.datagram;
    return true;
}

CastCounts MediaCaster::Counts() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->counts;
}

// Blocks until done accepts the counts or bound has passed, and returns what done said last. The
// predicate runs with lock held, so it must not call caster methods that take lock, such as Counts
// or running.
bool MediaCaster::WaitCounts(const std::function<bool(const CastCounts &)> &done,
                             std::chrono::milliseconds bound) const
{
    std::unique_lock<std::mutex> guard(impl_->lock);
    return impl_->changed.wait_for(guard, bound, [&] { return done(impl_->counts); });
}

}  // namespace endpoint
