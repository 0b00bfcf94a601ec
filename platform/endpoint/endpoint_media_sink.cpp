// The media sink: one reader thread polls one UDP socket, classifies each
// datagram (multiplex id, RTP or RTCP, header checks) and opens RTP
// payloads as the endpoint opens them: the zir cipher on OpenSSL (the
// header in the clear, the payload AES-GCM with the tag at its end, or
// AES-CBC with PKCS#7 padding, under the session's key and IV), or SRTP on
// libsrtp2. Opened packets go to their SSRC's stream (endpoint_media_stream.h).
//
// Lock order: Impl::lock only; keys, SRTP context, streams and counts are
// read and changed under it. The payload check, the RTCP tap and the trace
// run outside. Impl::sendLock, taken alone, keeps the socket open while
// SendTo writes to it.
#include "endpoint_media_sink.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <srtp2/srtp.h>

#include "endpoint_media_feedback_impl.h"
#include "endpoint_media_stream.h"
#include "endpoint_zir.h"

namespace endpoint {

namespace {

// The fixed part of an RTP header. CSRCs and the extension come on top of it, see RtpHeaderLength.
constexpr size_t kRtpHeader = 12;
// The RTCP common header and the SSRC after it. Take reads that SSRC at offset 4 once RtcpFits has
// passed.
constexpr size_t kRtcpHeader = 8;
// RTP and RTCP share the socket, and the second byte tells them apart. In RTP that byte is the
// marker bit and the payload type, so a marked packet of payload type 64 to 95 reads as 192 to 223
// and is taken as RTCP.
constexpr uint8_t kRtcpTypeFirst = 192;
constexpr uint8_t kRtcpTypeLast = 223;
// The read buffer takes any datagram, so an oversized one is seen whole.
constexpr size_t kReadBuffer = 65536;
// How often the receiver feedback looks for what is due (ms).
constexpr int kFeedbackTick = 5;

// The libsrtp2 policy of a profile and the master key and salt lengths it
// takes; false for a profile the sink does not know.
bool SrtpPolicy(SrtpProfile profile, srtp_crypto_policy_t *policy, size_t *keyLen, size_t *saltLen)
{
    struct Entry {
        SrtpProfile profile;
        void (*set)(srtp_crypto_policy_t *);
        size_t keyLen;
        size_t saltLen;
    };
    static const Entry kProfiles[] = {
        {SrtpProfile::kAesCm128HmacSha1_80, srtp_crypto_policy_set_rtp_default, 16, 14},
        {SrtpProfile::kAesCm128HmacSha1_32, srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32, 16, 14},
        {SrtpProfile::kAes256CmHmacSha1_80, srtp_crypto_policy_set_aes_cm_256_hmac_sha1_80, 32, 14},
        {SrtpProfile::kAeadAes256Gcm, srtp_crypto_policy_set_aes_gcm_256_16_auth, 32, 12},
    };
    for (const Entry &e : kProfiles) {
        if (e.profile == profile) {
            e.set(policy);
            *keyLen = e.keyLen;
            *saltLen = e.saltLen;
            return true;
        }
    }
    return false;
}

// An inbound SRTP session of any SSRC for the keys; null when they do not
// fit the profile or libsrtp2 refuses them.
srtp_t MakeSrtp(const MediaKeys &k)
{
    // A function static, so srtp_init runs once even when threads race here. A failure is
    // remembered, and every later set of SRTP keys is then refused.
    static const bool ready = srtp_init() == srtp_err_status_ok;
    srtp_policy_t policy;
    memset(&policy, 0, sizeof(policy));
    size_t keyLen = 0;
    size_t saltLen = 0;
    // The order of the tests matters: SrtpPolicy fills in keyLen and saltLen, which the size tests
    // to its right then use. For kAesCm128HmacSha1_80 the key must be exactly 16 bytes and the
    // salt 14.
    if (!ready || !SrtpPolicy(k.srtpProfile, &policy.rtp, &keyLen, &saltLen) || k.key.size() != keyLen ||
        k.salt.size() != saltLen) {
        return nullptr;
    }
    policy.rtcp = policy.rtp;
    // libsrtp2 takes the master key and salt as one run of bytes, key first: 16 + 14 = 30 for the
    // AES-128 profiles. The policy only points at this vector, so it must live until srtp_create
    // returns; it is wiped on success and failure alike.
    std::vector<uint8_t> master(k.key);
    master.insert(master.end(), k.salt.begin(), k.salt.end());
    policy.key = master.data();
    policy.ssrc.type = ssrc_any_inbound;
    // The replay window in packets. A packet further behind the newest comes back as
    // srtp_err_status_replay_old, which Open reports as kReplayed.
    policy.window_size = 1024;
    srtp_t session = nullptr;
    if (srtp_create(&session, &policy) != srtp_err_status_ok) {
        session = nullptr;
    }
    explicit_bzero(master.data(), master.size());
    return session;
}

// A reader of one datagram: a position and an end.
class Bytes {
public:
    Bytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    // Written as a subtraction after the first test, so a large at or n cannot overflow the sum.
    // The U8, U16 and U32 readers check nothing: a caller must have proved the range with Has
    // first.
    bool Has(size_t at, size_t n) const { return at <= size_ && n <= size_ - at; }
    uint8_t U8(size_t at) const { return data_[at]; }
    uint16_t U16(size_t at) const { return static_cast<uint16_t>((data_[at] << 8) | data_[at + 1]); }
    uint32_t U32(size_t at) const
    {
        return (uint32_t(data_[at]) << 24) | (uint32_t(data_[at + 1]) << 16) | (uint32_t(data_[at + 2]) << 8) |
               uint32_t(data_[at + 3]);
    }
    const uint8_t *data() const { return data_; }
    size_t size() const { return size_; }

private:
    const uint8_t *data_;
    size_t size_;
};

// Header length of an RTP packet (fixed part, CSRCs, extension), 0 when the
// packet is shorter than its header says or its padding runs past it.
size_t RtpHeaderLength(const Bytes &p)
{
    if (!p.Has(0, kRtpHeader)) {
        return 0;
    }
    // The low four bits count the CSRCs and 0x10 flags an extension, whose length word leaves out
    // its own four bytes. With a first byte of 0x92 and an extension length of 3: 12 + 8 = 20,
    // then 20 + 4 + 12 = 36.
    size_t h = kRtpHeader + 4u * (p.U8(0) & 0x0Fu);
    if ((p.U8(0) & 0x10u) != 0) {
        if (!p.Has(h, 4)) {
            return 0;
        }
        h += 4u + 4u * p.U16(h + 2);
    }
    // The lengths above come from the packet itself, so the sum is held against its real size. A
    // packet that is all header passes, with an empty payload.
    if (!p.Has(0, h)) {
        return 0;
    }
    return h;
}

// The first RTCP packet's length word must fit in the datagram.
bool RtcpFits(const Bytes &p)
{
    if (!p.Has(0, kRtcpHeader)) {
        return false;
    }
    // The length word counts 32-bit words less one: 6 stands for 28 bytes. Later packets of a
    // compound datagram are not looked at here.
    size_t words = p.U16(2);
    return p.Has(0, 4u * (words + 1u));
}

}  // namespace

MediaKeys &MediaKeys::operator=(const MediaKeys &other)
{
    // Without this test a self-assignment would wipe the very keys it is about to copy.
    if (this != &other) {
        // Wiping first zeroes the old key bytes while their buffers are still held; the vector
        // assignments below may free those buffers without clearing them.
        Wipe();
        cipher = other.cipher;
        algorithm = other.algorithm;
        srtpProfile = other.srtpProfile;
        key = other.key;
        iv = other.iv;
        aad = other.aad;
        salt = other.salt;
    }
    return *this;
}

MediaKeys::~MediaKeys()
{
    Wipe();
}

void MediaKeys::Wipe()
{
    // explicit_bzero is used because a plain memset before a release may be optimised away. It
    // must come before clear(), after which size() is 0 and nothing would be wiped.
    for (std::vector<uint8_t> *v : {&key, &iv, &aad, &salt}) {
        if (!v->empty()) {
            explicit_bzero(v->data(), v->size());
        }
        v->clear();
    }
}

// Start sets fd, wake, boundPort and feedback before it starts the reader, so the reader may read
// them without the lock. Stop closes the descriptors only after it has joined the reader.
struct MediaSink::Impl {
    explicit Impl(MediaSinkOptions o);
    ~Impl();

    MediaSinkOptions opt;
    std::string fileError;  // guarded by lock; why the Annex B files cannot be written, empty when they can
    int fd = -1;
    // A pipe that ends the reader's poll: Stop writes a byte to wake[1] and Loop watches wake[0].
    int wake[2] = {-1, -1};
    uint16_t boundPort = 0;
    // Set by the first Stop and not cleared again; it ends Loop and makes SendTo refuse.
    std::atomic<bool> stop{false};
    std::thread reader;

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    MediaCounts counts;                          // guarded by lock
    std::chrono::steady_clock::time_point last;  // guarded by lock; time of the last datagram
    MediaKeys keys;                              // guarded by lock
    bool keysUsable = false;                     // guarded by lock
    std::chrono::steady_clock::time_point keysAt;  // guarded by lock; when they were set
    srtp_t srtp = nullptr;                       // guarded by lock; with SRTP keys
    std::function<bool(const uint8_t *, size_t)> check;  // guarded by lock
    std::map<uint32_t, std::unique_ptr<media::SsrcStream>> streams;  // guarded by lock
    std::map<uint32_t, std::string> files;       // guarded by lock; SSRC -> path of its file
    LossPattern loss;                            // its own lock
    std::map<int, std::function<void(uint32_t, const uint8_t *, size_t)>> rtcpTaps;  // guarded by lock
    int nextTap = 1;                             // guarded by lock
    sockaddr_in peer{};                          // guarded by lock; sin_port 0 before the first datagram
    mutable std::mutex sendLock;                 // held by SendTo and while Stop closes fd
    std::unique_ptr<media::Feedback> feedback;   // made by Start before the reader; used under lock
    sockaddr_storage from{};                     // the reader's; where the datagram in Take came from
    socklen_t fromLen = 0;

    void Trace(const std::string &text)
    {
        if (opt.trace) {
            opt.trace(text);
        }
    }
    void Loop();
    void Take(const uint8_t *data, size_t size);
    // The feedback's hand-on into the streams and its timer; with lock held
    // and without.
    media::Feedback::Deliver Deliver(std::string *trace);
    void Tick();
    void Refuse(uint64_t MediaCounts::*kind, const char *what, size_t size);
    // kReplayed is kept apart from kNo so that a repeated SRTP packet counts as a duplicate and
    // not as a failure to open.
    enum class Opened { kYes, kNo, kReplayed };
    Opened Open(const Bytes &p, size_t header, std::vector<uint8_t> *clear, size_t *clearLen);
    media::SsrcStream &Stream(uint32_t ssrc, uint8_t payloadType, std::string *trace);
};

// A constructor has no result to return, so a bad file setting is kept in fileError and Start
// reports it. When several settings are bad, the last one found is the one told.
MediaSink::Impl::Impl(MediaSinkOptions o) : opt(std::move(o))
{
    if (opt.h264Files.empty() && opt.opusFiles.empty()) {
        return;
    }
    if (opt.directory.empty()) {
        fileError = "no folder for the stream files";
    }
    for (const auto *files : {&opt.h264Files, &opt.opusFiles}) {
        for (const auto &f : *files) {
            // The name is later joined to opt.directory; refusing slashes, "." and ".." keeps the
            // file directly in that folder.
            if (!media::PlainFileName(f.second)) {
                fileError = "not a plain file name: " + f.second;
            }
        }
    }
}

MediaSink::Impl::~Impl()
{
    if (srtp != nullptr) {
        srtp_dealloc(srtp);
    }
}

// Counts a refused datagram under the given field and traces only the first for that field, so a
// flood does not fill the trace. Short datagrams, short RTCP and short RTP share one field and so
// one trace line. It takes the lock itself, so the caller must not hold it.
void MediaSink::Impl::Refuse(uint64_t MediaCounts::*kind, const char *what, size_t size)
{
    bool first;
    {
        std::lock_guard<std::mutex> guard(lock);
        first = (counts.*kind)++ == 0;
        changed.notify_all();
    }
    if (first) {
        Trace(std::string("media: refused ") + what + " datagram of " + std::to_string(size) + " bytes");
    }
}

// Opens packet p (header bytes in the clear) into clear; with lock held.
MediaSink::Impl::Opened MediaSink::Impl::Open(const Bytes &p, size_t header, std::vector<uint8_t> *clear,
                                              size_t *clearLen)
{
    // The whole packet is copied, header included: libsrtp2 works in place, and the later steps
    // expect header and payload in one buffer. clear must already hold at least p.size() bytes.
    memcpy(clear->data(), p.data(), p.size());
    if (keys.cipher == MediaCipher::kClear) {
        *clearLen = p.size();
        return Opened::kYes;
    }
    if (keys.cipher == MediaCipher::kSrtp) {
        int len = static_cast<int>(p.size());
        // Without a session, as after SRTP keys that did not fit, the status is set to an error
        // here, so the packet ends as kNo.
        const srtp_err_status_t r = srtp != nullptr ? srtp_unprotect(srtp, clear->data(), &len)
                                                    : srtp_err_status_no_ctx;
        *clearLen = r == srtp_err_status_ok ? static_cast<size_t>(len) : 0;
        if (r == srtp_err_status_replay_fail || r == srtp_err_status_replay_old) {
            return Opened::kReplayed;
        }
        return r == srtp_err_status_ok ? Opened::kYes : Opened::kNo;
    }
    size_t body = 0;
    const bool ok = keysUsable && zir::Open(keys, p.data() + header, p.size() - header, clear->data() + header, &body);
    *clearLen = header + body;
    return ok ? Opened::kYes : Opened::kNo;
}

// The stream of ssrc, made at its first opened packet; with lock held.
media::SsrcStream &MediaSink::Impl::Stream(uint32_t ssrc, uint8_t payloadType, std::string *trace)
{
    // The first packet fixes the stream's payload type and file for good; later calls for the SSRC
    // ignore payloadType and leave trace as it was.
    auto it = streams.find(ssrc);
    if (it != streams.end()) {
        return *it->second;
    }
    std::string path;
    media::StreamFile kind = media::StreamFile::kH264;
    const std::string *named = nullptr;
    // The H.264 table is asked first, so a payload type listed in both tables gets an H.264 file.
    // One in neither table leaves the path empty, and its stream keeps counts without writing.
    if (auto h = opt.h264Files.find(payloadType); h != opt.h264Files.end()) {
        named = &h->second;
    } else if (auto o = opt.opusFiles.find(payloadType); o != opt.opusFiles.end()) {
        named = &o->second;
        kind = media::StreamFile::kOpus;
    }
    if (named != nullptr && fileError.empty()) {
        std::string name = *named;
        // Two SSRCs of one payload type would open the same file and truncate each other's. The
        // later one takes its SSRC into the name: video.h264 for SSRC 0x1234 becomes
        // video-00001234.h264.
        for (const auto &f : files) {
            if (f.second == opt.directory + "/" + name) {
                name = media::NameForSsrc(name, ssrc);
                break;
            }
        }
        path = opt.directory + "/" + name;
        files[ssrc] = path;
        counts.bySsrc[ssrc].file = name;
    }
    auto made = std::make_unique<media::SsrcStream>(payloadType, path, kind, ssrc);
    if (!path.empty()) {
        char text[48];
        snprintf(text, sizeof(text), "media: SSRC %#x %s into ", ssrc,
                 kind == media::StreamFile::kOpus ? "Ogg Opus" : "H.264");
        *trace = text + path + (made->fileOpen() ? "" : " (cannot write it)");
    }
    return *streams.emplace(ssrc, std::move(made)).first->second;
}

// Takes one datagram through loss, size, multiplex id and version checks, then down the RTCP or
// the RTP branch. The lock is taken in short stretches and let go between them, so that the taps,
// the payload check and the trace may call the sink themselves; state read in one stretch may have
// changed by the next.
void MediaSink::Impl::Take(const uint8_t *data, size_t size)
{
    // Simulated loss comes before any count, so a dropped datagram shows neither in datagrams nor
    // in the time WaitQuiet looks at.
    if (loss.Drop()) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        ++counts.datagrams;
        last = std::chrono::steady_clock::now();
    }
    if (size > kMaxMediaDatagram) {
        Refuse(&MediaCounts::oversized, "oversized", size);
        return;
    }
    Bytes whole(data, size);
    // With no multiplex id configured this stays 0, and all packets are counted under
    // byMultiplexId[0].
    uint32_t mux = 0;
    size_t at = opt.multiplexLen;
    if (!whole.Has(0, at)) {
        Refuse(&MediaCounts::truncated, "truncated", size);
        return;
    }
    if (at == 2) {
        mux = whole.U16(0);
    } else if (at == 4) {
        mux = whole.U32(0);
    }
    Bytes p(data + at, size - at);
    if (!p.Has(0, 2)) {
        Refuse(&MediaCounts::truncated, "truncated", size);
        return;
    }
    // The top two bits are the version, 2 for RTP and RTCP alike: a first byte of 0x80 passes,
    // 0x40 does not.
    if ((p.U8(0) >> 6) != 2) {
        Refuse(&MediaCounts::notRtp, "non-RTP", size);
        return;
    }
    const uint8_t second = p.U8(1);
    if (second >= kRtcpTypeFirst && second <= kRtcpTypeLast) {
        if (!RtcpFits(p)) {
            Refuse(&MediaCounts::truncated, "truncated RTCP", size);
            return;
        }
        // The taps are copied under the lock and called after it is released, so a tap may add or
        // remove taps or read the counts without a deadlock.
        std::vector<std::function<void(uint32_t, const uint8_t *, size_t)>> taps;
        {
            std::lock_guard<std::mutex> guard(lock);
            ++counts.rtcpPackets;
            if (feedback) {
                feedback->Rtcp(mux, p.data(), p.size(), std::chrono::steady_clock::now(), &counts);
            }
            // Both views get the same numbers: one by the SSRC in the RTCP header, one by
            // multiplex id. The bytes are those of the whole datagram, multiplex id included.
            for (StreamCounts *s : {&counts.bySsrc[p.U32(4)], &counts.byMultiplexId[mux]}) {
                ++s->rtcpPackets;
                s->rtcpBytes += size;
            }
            for (const auto &t : rtcpTaps) {
                taps.push_back(t.second);
            }
            changed.notify_all();
        }
        for (const auto &tap : taps) {
            tap(mux, p.data(), p.size());
        }
        return;
    }
    size_t header = RtpHeaderLength(p);
    if (header == 0) {
        Refuse(&MediaCounts::truncated, "truncated RTP", size);
        return;
    }
    const uint32_t ssrc = p.U32(8);

    // Open the payload; the clear packet goes to the check. Room for what
    // libsrtp2 may write past the packet while it works in place.
    std::vector<uint8_t> clear(p.size() + SRTP_MAX_TRAILER_LEN + 64);
    size_t clearLen = 0;
    Opened opened;
    MediaCipher now;
    std::function<bool(const uint8_t *, size_t)> checkNow;
    {
        std::lock_guard<std::mutex> guard(lock);
        // The cipher and the check are copied together with the opening, since SetKeys or
        // SetPayloadCheck may replace them once the lock is free. The copied cipher decides below
        // whether the buffer is wiped.
        now = keys.cipher;
        checkNow = check;
        opened = Open(p, header, &clear, &clearLen);
    }
    // A padded clear packet must keep its padding inside the payload.
    size_t pad = 0;
    // The last byte of a padded packet gives the padding length and counts itself, so 0 is
    // invalid. With clearLen 52 and header 12, a last byte of 4 leaves 36 payload bytes, while 41
    // exceeds the 40 there are and turns the packet into a failed opening.
    if (opened == Opened::kYes && (clear[0] & 0x20u) != 0) {
        pad = clearLen > header ? clear[clearLen - 1] : 0;
        opened = pad != 0 && pad <= clearLen - header ? Opened::kYes : Opened::kNo;
    }
    const bool ok = opened == Opened::kYes;
    bool checked = true;
    // Runs without the lock, as the check is the caller's code. A false result is only counted:
    // the packet still goes to its stream below.
    if (ok && checkNow) {
        checked = checkNow(clear.data(), clearLen);
    }
    bool newSsrc;
    std::string streamTrace;
    {
        std::lock_guard<std::mutex> guard(lock);
        ++counts.rtpPackets;
        // Must be asked before the loop below, whose operator[] makes the entry. An SSRC already
        // counted from RTCP has an entry too and is not new here.
        newSsrc = counts.bySsrc.find(ssrc) == counts.bySsrc.end();
        for (StreamCounts *s : {&counts.bySsrc[ssrc], &counts.byMultiplexId[mux]}) {
            ++s->packets;
            s->bytes += size;
            s->payloadType = second & 0x7Fu;
            s->lastSeq = p.U16(2);
            s->markers += (second & 0x80u) != 0 ? 1 : 0;
            // A replayed packet is neither an opening nor a failure: it adds to packets and,
            // further down, to duplicates.
            s->openFailures += opened == Opened::kNo ? 1 : 0;
            s->opened += ok ? 1 : 0;
            s->checkFailures += ok && !checked ? 1 : 0;
        }
        counts.openFailures += opened == Opened::kNo ? 1 : 0;
        // Details are kept for the first kUnopenedNoted failures only, so a wrong key cannot grow
        // this list without end. The time since the keys were set helps to tell packets sent
        // before a key change from a lasting mismatch.
        if (opened == Opened::kNo && counts.unopened.size() < kUnopenedNoted) {
            char text[120];
            snprintf(text, sizeof(text), "SSRC %#x seq %u multiplex id %#x: %zu bytes, %lld ms after the keys", ssrc,
                     p.U16(2), mux, size,
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - keysAt)
                                                .count()));
            counts.unopened.push_back(text);
        }
        counts.opened += ok ? 1 : 0;
        counts.checkFailures += ok && !checked ? 1 : 0;
        StreamCounts &mine = counts.bySsrc[ssrc];
        if (opened == Opened::kReplayed) {
            ++mine.duplicates;
        }
        if (ok) {
            // The clear header is the received one: SRTP and zir leave it as it came.
            media::RtpView v;
            v.seq = p.U16(2);
            v.timestamp = p.U32(4);
            v.marker = (second & 0x80u) != 0;
            v.payloadType = second & 0x7Fu;
            v.payload = clear.data() + header;
            v.payloadSize = clearLen - header - pad;
            uint8_t primary = 0;
            size_t at = 0;
            // A RED payload is unwrapped only when its primary block has an Opus file; otherwise
            // it goes on as it came. With one redundant block of 20 bytes, a 4-byte block header
            // and the 1-byte primary header, the primary starts at 4 + 1 + 20 = 25.
            if (opt.redPayloadType >= 0 && v.payloadType == opt.redPayloadType &&
                media::RedPrimary(v.payload, v.payloadSize, &primary, &at) &&
                opt.opusFiles.find(primary) != opt.opusFiles.end()) {
                v.payloadType = primary;
                v.payload += at;
                v.payloadSize -= at;
                mine.payloadType = primary;
            }
            const auto arrived = std::chrono::steady_clock::now();
            // With feedback on, packets reach the streams through the Deliver callback, which Tick
            // and Flush are handed too; otherwise they go straight to the stream in arrival order.
            if (feedback) {
                feedback->Packet(ssrc, mux, v, from, fromLen, arrived, &counts, Deliver(&streamTrace));
            } else {
                Stream(ssrc, v.payloadType, &streamTrace).Packet(v, arrived, &mine);
            }
            if (v.payloadType == opt.cursorPayloadType) {
                ReadCursorPayload(v.payload, v.payloadSize, arrived, &mine.cursor);
            }
        }
        changed.notify_all();
    }
    // Opened plaintext is cleared before the buffer returns to the heap. Packets that came in the
    // clear hold nothing the wire did not show, so the cost is saved.
    if (now != MediaCipher::kClear) {
        explicit_bzero(clear.data(), clear.size());
    }
    if (newSsrc) {
        char text[96];
        snprintf(text, sizeof(text), "media: SSRC %#x payload type %u multiplex id %#x%s", ssrc, second & 0x7Fu, mux,
                 ok ? "" : " (not opened)");
        Trace(text);
    }
    if (!streamTrace.empty()) {
        Trace(streamTrace);
    }
}

// The returned function touches streams and counts without locking, so it may run only while the
// caller holds the lock, and only as long as trace lives.
media::Feedback::Deliver MediaSink::Impl::Deliver(std::string *trace)
{
    return [this, trace](uint32_t ssrc, const media::RtpView &v) {
        Stream(ssrc, v.payloadType, trace).Packet(v, std::chrono::steady_clock::now(), &counts.bySsrc[ssrc]);
    };
}

// Loop calls this after every poll, so due feedback is looked for under steady traffic as well as
// on a timeout. The pointer is tested before the lock because it does not change once the reader
// runs.
void MediaSink::Impl::Tick()
{
    if (!feedback) {
        return;
    }
    std::lock_guard<std::mutex> guard(lock);
    std::string trace;
    feedback->Tick(std::chrono::steady_clock::now(), &counts, Deliver(&trace));
    changed.notify_all();
}

void MediaSink::Impl::Loop()
{
    pthread_setname_np(pthread_self(), "ep-media");
    std::vector<uint8_t> buf(kReadBuffer);
    while (!stop) {
        pollfd fds[2] = {{wake[0], POLLIN, 0}, {fd, POLLIN, 0}};
        // The timeout only paces the feedback timer and is a fallback for seeing stop; a normal
        // stop arrives through the pipe at once.
        const int got = poll(fds, 2, feedback ? kFeedbackTick : 500);
        Tick();
        if (got <= 0) {
            continue;
        }
        if (fds[0].revents != 0) {
            break;
        }
        if ((fds[1].revents & POLLIN) == 0) {
            continue;
        }
        // Reads until the socket is empty, when MSG_DONTWAIT makes recvfrom return -1, so a burst
        // costs one poll and not one per datagram.
        for (;;) {
            // recvfrom overwrites the length with the sender's address size, so it is set anew for
            // each datagram.
            fromLen = sizeof(from);
            ssize_t n = recvfrom(fd, buf.data(), buf.size(), MSG_DONTWAIT | MSG_TRUNC,
                                 reinterpret_cast<sockaddr *>(&from), &fromLen);
            if (n < 0) {
                break;
            }
            // Noted before Take judges the datagram, so LastPeer also names the sender of one that
            // is refused or dropped.
            if (from.ss_family == AF_INET && fromLen >= sizeof(peer)) {
                std::lock_guard<std::mutex> guard(lock);
                std::memcpy(&peer, &from, sizeof(peer));
            }
            // MSG_TRUNC gives the datagram's own length; Take refuses an
            // oversized one before it reads a byte.
            Take(buf.data(), static_cast<size_t>(n));
        }
    }
}

MediaSink::MediaSink(MediaSinkOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

MediaSink::~MediaSink()
{
    Stop();
}

// Checks the options first and opens descriptors after, so a refused option leaves nothing to
// undo. Later failures close the socket and set fd back to -1, which SendTo and Stop take as not
// open. The reader starts last, when all it reads is in place.
bool MediaSink::Start(std::string *error)
{
    std::string why;
    std::string *err = error != nullptr ? error : &why;
    Impl &m = *impl_;
    in_addr a{};
    if (inet_pton(AF_INET, m.opt.address.c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127) {
        *err = "only loopback addresses are served: " + m.opt.address;
        return false;
    }
    if (m.opt.multiplexLen != 0 && m.opt.multiplexLen != 2 && m.opt.multiplexLen != 4) {
        *err = "multiplex id of " + std::to_string(m.opt.multiplexLen) + " bytes";
        return false;
    }
    struct stat folder{};
    const bool files = !m.opt.h264Files.empty() || !m.opt.opusFiles.empty();
    if (files && (stat(m.opt.directory.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))) {
        std::lock_guard<std::mutex> guard(m.lock);
        if (m.fileError.empty()) {
            m.fileError = "no folder " + m.opt.directory + " for the stream files";
        }
    }
    {
        std::lock_guard<std::mutex> guard(m.lock);
        if (!m.fileError.empty()) {
            *err = m.fileError;
            return false;
        }
    }
    m.fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m.fd < 0) {
        *err = std::string("socket: ") + strerror(errno);
        return false;
    }
    // Asks for 4 MiB so that bursts of video wait in the kernel while the reader is busy. The
    // result is not checked, as the system may grant less and the sink still works.
    int size = 4 << 20;
    setsockopt(m.fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(m.opt.port);
    sa.sin_addr = a;
    if (bind(m.fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) != 0) {
        *err = "bind " + m.opt.address + ":" + std::to_string(m.opt.port) + ": " + strerror(errno);
        close(m.fd);
        m.fd = -1;
        return false;
    }
    // With port 0 the kernel picks one at bind; reading the address back is how port() learns it.
    socklen_t len = sizeof(sa);
    getsockname(m.fd, reinterpret_cast<sockaddr *>(&sa), &len);
    m.boundPort = ntohs(sa.sin_port);
    if (pipe2(m.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        *err = "pipe failed";
        close(m.fd);
        m.fd = -1;
        return false;
    }
    if (m.opt.feedback.enabled) {
        std::lock_guard<std::mutex> guard(m.lock);
        m.feedback = std::make_unique<media::Feedback>(m.opt.feedback, m.fd, m.opt.multiplexLen);
    }
    m.reader = std::thread(&Impl::Loop, &m);
    return true;
}

// The order matters: the reader is joined before its descriptors are closed, and the streams are
// finished only when no more packets can come from it.
void MediaSink::Stop()
{
    Impl &m = *impl_;
    // Only the first call does the work, so the destructor may follow an explicit Stop. A second
    // caller returns at once, even if the first is still at it.
    if (m.stop.exchange(true)) {
        return;
    }
    if (m.reader.joinable()) {
        char c = 1;
        ssize_t n = write(m.wake[1], &c, 1);
        (void)n;
        m.reader.join();
    }
    {
        // Waits for a SendTo in progress. Otherwise the number could be closed and given to
        // another file in the middle of its send.
        std::lock_guard<std::mutex> sending(m.sendLock);
        for (int *fd : {&m.fd, &m.wake[0], &m.wake[1]}) {
            if (*fd >= 0) {
                close(*fd);
                *fd = -1;
            }
        }
    }
    std::lock_guard<std::mutex> guard(m.lock);
    if (m.feedback) {
        std::string trace;
        // Flushed before the streams finish, so that what the feedback hands on now still gets
        // into frames and files.
        m.feedback->Flush(std::chrono::steady_clock::now(), &m.counts, m.Deliver(&trace));
    }
    for (auto &s : m.streams) {
        s.second->Finish(std::chrono::steady_clock::now(), &m.counts.bySsrc[s.first]);
    }
    m.changed.notify_all();
}

uint16_t MediaSink::port() const { return impl_->boundPort; }
const std::string &MediaSink::address() const { return impl_->opt.address; }

// Builds the SRTP session before taking the lock, so the reader is not held up by it, then changes
// keys, usable flag and session in one step. Unusable keys are stored all the same: they replace
// the old ones, and packets fail to open until better keys come.
void MediaSink::SetKeys(const MediaKeys &keys)
{
    srtp_t srtp = keys.cipher == MediaCipher::kSrtp ? MakeSrtp(keys) : nullptr;
    const bool usable = keys.cipher == MediaCipher::kClear || (keys.cipher == MediaCipher::kZir && zir::Usable(keys)) ||
                        srtp != nullptr;
    if (!usable) {
        impl_->Trace("media: the keys do not fit the cipher; every packet will be refused");
    }
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        impl_->keys = keys;
        impl_->keysUsable = usable;
        impl_->keysAt = std::chrono::steady_clock::now();
        // After the swap the local variable holds the previous session, which is freed below
        // outside the lock. No reader can still be using it, as Open runs under the lock.
        std::swap(srtp, impl_->srtp);
    }
    if (srtp != nullptr) {
        srtp_dealloc(srtp);
    }
}

std::string MediaSink::FilePath(uint32_t ssrc) const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    auto it = impl_->files.find(ssrc);
    return it != impl_->files.end() ? it->second : std::string();
}

// N frames span N - 1 intervals: 61 frames with 2 seconds between first and last give 60 / 2 = 30.
// Fewer than two frames, or no time between them, give 0 and not a division by zero.
double FrameRate(const StreamCounts &s)
{
    if (s.frames < 2) {
        return 0;
    }
    const double seconds = std::chrono::duration<double>(s.lastFrameAt - s.firstFrameAt).count();
    return seconds > 0 ? static_cast<double>(s.frames - 1) / seconds : 0;
}

// Start reads these options when it makes the feedback, so a later call changes nothing in a
// running sink. No lock is taken: call it before Start.
void MediaSink::SetFeedback(const FeedbackOptions &options)
{
    impl_->opt.feedback = options;
}

void MediaSink::SetPayloadCheck(std::function<bool(const uint8_t *, size_t)> check)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->check = std::move(check);
}

void MediaSink::Take(const uint8_t *datagram, size_t size)
{
    impl_->Take(datagram, size);
}

void MediaSink::SetReceiveLoss(const LossOptions &loss)
{
    impl_->loss.Reset(loss);
}

void MediaSink::ReceiveBurst(uint32_t n)
{
    impl_->loss.Burst(n);
}

LossCounts MediaSink::ReceiveLoss() const
{
    return impl_->loss.Counts();
}

// Ids start at 1 and count up, so the id of a removed tap is not handed out again and a late
// RemoveRtcpTap cannot hit another's tap.
int MediaSink::AddRtcpTap(std::function<void(uint32_t, const uint8_t *, size_t)> tap)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    const int id = impl_->nextTap++;
    impl_->rtcpTaps[id] = std::move(tap);
    return id;
}

void MediaSink::RemoveRtcpTap(int id)
{
    // A Take in progress may have copied the tap already and call it after this returns, so what
    // the tap uses must outlive that call.
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->rtcpTaps.erase(id);
}

bool MediaSink::LastPeer(std::string *address, uint16_t *port) const
{
    sockaddr_in from;
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        from = impl_->peer;
    }
    char text[INET_ADDRSTRLEN] = {};
    // Port 0 marks that no datagram has come yet. On false, address and port are left as they
    // were.
    if (from.sin_port == 0 || inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text)) == nullptr) {
        return false;
    }
    *address = text;
    *port = ntohs(from.sin_port);
    return true;
}

// Sends from the media socket itself, so the receiver sees the sink's own port as the source.
// False for port 0, an address that is not dotted IPv4, a sink not started or already stopping, or
// a send that did not take the whole datagram.
bool MediaSink::SendTo(const std::string &address, uint16_t port, const uint8_t *data, size_t size) const
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (port == 0 || inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) {
        return false;
    }
    std::lock_guard<std::mutex> sending(impl_->sendLock);
    return impl_->fd >= 0 && !impl_->stop &&
           sendto(impl_->fd, data, size, 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)) ==
               static_cast<ssize_t>(size);
}

MediaCounts MediaSink::Counts() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->counts;
}

// The predicate runs under the lock, on each change and once at the end, so it must judge by the
// counts it is given and not call the sink. False means it still did not hold when the bound ran
// out.
bool MediaSink::WaitCounts(const std::function<bool(const MediaCounts &)> &done,
                           std::chrono::milliseconds bound) const
{
    std::unique_lock<std::mutex> guard(impl_->lock);
    return impl_->changed.wait_for(guard, bound, [&] { return done(impl_->counts); });
}

bool MediaSink::WaitQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds bound) const
{
    auto end = std::chrono::steady_clock::now() + bound;
    std::unique_lock<std::mutex> guard(impl_->lock);
    for (;;) {
        auto now = std::chrono::steady_clock::now();
        // Before the first datagram there is no last time, so the sink counts as quiet already and
        // the call returns true at once. Otherwise, with quiet at 200 ms and the last datagram 50
        // ms ago, it waits up to 150 ms more.
        auto calm = impl_->counts.datagrams == 0 ? now - quiet : impl_->last;
        if (now - calm >= quiet) {
            return true;
        }
        if (now >= end) {
            return false;
        }
        // Woken by every datagram; otherwise when the quiet time would be up.
        impl_->changed.wait_until(guard, std::min(end, calm + quiet));
    }
}

}  // namespace endpoint
