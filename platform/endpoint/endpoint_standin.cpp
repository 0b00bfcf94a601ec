// The endpoint stand-in: three loopback listeners (HTTPS interface, control
// channel, app channel), one thread that accepts on all of them and one
// thread per accepted connection. The HTTPS side answers the session-id,
// certificate and authorisation requests; the control side decodes the
// client's frames, records them and answers CONNECT, heartbeats, the media
// capabilities and the version query as the scenario says.
//
// Lock order: a connection's send lock (TlsConn::send_), then Impl::lock,
// then the connection's TLS lock (TlsConn::io_). Only the pause of a run of
// raw parts takes Impl::lock under a send lock; nothing takes a send lock
// with Impl::lock held, and nothing holding a TLS lock takes Impl::lock.
#include "endpoint_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <thread>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace endpoint {

namespace {

// Checked only while the blank line is still missing, so the buffer may pass it by up to one
// 4096-byte read.
constexpr size_t kMaxHttpHead = 16 * 1024;
constexpr size_t kMaxHttpBody = 64 * 1024;
constexpr std::chrono::milliseconds kHandshakeBound{5000};
// Passed to each Read of the serve loops as its wait, so that an idle connection comes back to
// look at the stop flag.
constexpr std::chrono::milliseconds kReadWait{100};

bool IsLoopback(const std::string &address)
{
    in_addr a{};
    return inet_pton(AF_INET, address.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

// Returns a listening socket that the caller owns, or -1 with the reason in *error. With port 0
// the kernel picks a free port, which getsockname reads back into *bound.
int OpenListener(const std::string &address, uint16_t port, uint16_t *bound, std::string *error)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = std::string("socket: ") + strerror(errno);
        return -1;
    }
    int one = 1;
    // ApplyAccept closes and reopens the same control port during a run. Without this option the
    // new bind could fail while earlier connections are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    // The message is built before close, because close may overwrite errno.
    if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) != 0 || listen(fd, 16) != 0) {
        *error = "bind " + address + ":" + std::to_string(port) + ": " + strerror(errno);
        close(fd);
        return -1;
    }
    socklen_t len = sizeof(sa);
    getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
    *bound = ntohs(sa.sin_port);
    return fd;
}

std::string Lower(std::string s)
{
    // The lambda takes unsigned char because tolower is undefined for the negative values a plain
    // char can have.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string Trim(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t");
    size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Parses the head of a request (request line and headers, without the blank
// line); false when it is malformed.
bool ParseHead(const std::string &head, HttpRequest *req, size_t *contentLength, std::string *why)
{
    size_t lineEnd = head.find("\r\n");
    std::string line = head.substr(0, lineEnd);
    // For "GET /a HTTP/1.1" s1 is 3 and s2 is 6, so the target is the two characters from 4, "/a".
    // The version is whatever follows the second space and is not checked.
    size_t s1 = line.find(' ');
    size_t s2 = s1 == std::string::npos ? std::string::npos : line.find(' ', s1 + 1);
    if (s2 == std::string::npos) {
        *why = "malformed request line";
        return false;
    }
    req->method = line.substr(0, s1);
    req->target = line.substr(s1 + 1, s2 - s1 - 1);
    req->version = line.substr(s2 + 1);
    *contentLength = 0;
    size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        size_t end = head.find("\r\n", pos);
        if (end == std::string::npos) {
            end = head.size();
        }
        std::string h = head.substr(pos, end - pos);
        // After the last line end is head.size(), so pos lands past the head and the loop stops.
        pos = end + 2;
        size_t colon = h.find(':');
        if (colon == std::string::npos || colon == 0) {
            *why = "malformed header line";
            return false;
        }
        std::string name = h.substr(0, colon);
        std::string value = Trim(h.substr(colon + 1));
        if (Lower(name) == "content-length") {
            // At most nine digits, so stoul cannot overflow or throw: the largest text, 999999999,
            // still fits 32 bits and is then held against kMaxHttpBody. Signs and blanks inside
            // the number are refused by the digit test.
            if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos) {
                *why = "bad Content-Length";
                return false;
            }
            *contentLength = std::stoul(value);
            if (*contentLength > kMaxHttpBody) {
                *why = "body too long";
                return false;
            }
        }
        // Headers keep their order, their spelling and their duplicates; the lookups fold case
        // themselves.
        req->headers.emplace_back(name, value);
    }
    return true;
}

std::string JsonEscape(const std::string &s)
{
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

std::string SessionAnswer(const Scenario &sc)
{
    // A negative sessionException means a normal answer; 0 and above are sent as the exception's
    // id, and nothing else of the scenario goes out.
    if (sc.sessionException >= 0) {
        return "{\"success\":0,\"exception\":{\"id\":" + std::to_string(sc.sessionException) + ",\"code\":0}}";
    }
    std::string body = "{\"success\":1,\"error\":{\"id\":0}";
    // The two versions carry the site name differently: the newer one as base64 in a member of its
    // own, the older one as a JSON text inside a string. The name A gives
    // "info":"{\"sitename\":\"A\"}", hence the doubled escapes below.
    if (sc.newVersion) {
        body += ",\"version\":\"2\",\"sitenameBase64\":\"" + Base64(sc.siteName) + "\"";
    } else {
        body += ",\"info\":\"{\\\"sitename\\\":\\\"" + sc.siteName + "\\\"}\"";
    }
    body += ",\"useStandEncrypt\":" + std::to_string(sc.useStandEncrypt);
    body += ",\"supportRemote\":" + std::to_string(sc.supportRemote);
    body += ",\"Server-Feature\":" + std::to_string(sc.serverFeature);
    body += ",\"terminalType\":" + std::to_string(sc.terminalType);
    body += ",\"terminalVer\":\"" + JsonEscape(sc.terminalVer) + "\"";
    body += ",\"AES-MODE\":\"" + sc.aesMode + "\"";
    body += ",\"sessionID\":\"" + sc.sessionId + "\"}";
    return body;
}

std::string CertificateAnswer(const Scenario &sc)
{
    if (sc.certificateErrorId == 0) {
        return "{\"success\":1,\"data\":0}";
    }
    return "{\"success\":0,\"error\":{\"id\":" + std::to_string(sc.certificateErrorId) +
           ",\"code\":0,\"params\":[\"2\"]}}";
}

// The key, IV and aad go out as the scenario's own texts. GrantKeys turns the same texts into
// bytes for the media sink, and ServeHttps calls both under one hold of the lock, so the two sides
// work from the same scenario.
std::string GrantAnswer(const Scenario &sc)
{
    if (!sc.grant) {
        return "{\"success\":1,\"auth\":0,\"reason\":1,\"retrycount\":2}";
    }
    return "{\"success\":1,\"auth\":1,\"reason\":0,\"retrycount\":255,\"transmitID\":\"" + sc.transmitId +
           "\",\"controlID\":\"" + sc.controlId + "\",\"key\":\"" + sc.key + "\",\"IV\":\"" + sc.iv + "\",\"aad\":\"" +
           sc.aad + "\",\"serial\":" + std::to_string(sc.serial) + ",\"newSessionID\":\"" + sc.newSessionId + "\"}";
}

// The sink decodes Opus: the client sends it only to an endpoint whose Opus
// entry speaks zovEVE. One entry, as an endpoint lists it.
const char kDefaultMediaCapsAudio[] =
    "\"audioCaps\":{\"audioEncodeCaps\":{\"PCMInfo\":{\"sampleRate\":48000,\"channel\":2},"
    "\"codecInfo\":[{\"codecType\":4,\"sampleRate\":48000,\"channel\":1,\"zovEVE\":0}]},"
    "\"audioDecodeCaps\":{\"PCMInfo\":{\"sampleRate\":48000,\"channel\":2},"
    "\"codecInfo\":[{\"codecType\":4,\"sampleRate\":48000,\"channel\":1,\"zovEVE\":1}]}}";
// PCM only: two channels at 48 kHz, each way.
const char kPcmMediaCapsAudio[] =
    "\"audioCaps\":{\"audioEncodeCaps\":{\"PCMInfo\":{\"sampleRate\":48000,\"channel\":2}},"
    "\"audioDecodeCaps\":{\"PCMInfo\":{\"sampleRate\":48000,\"channel\":2}}}";

// The default media capabilities, announcing the media sink's port. A
// stand-in that casts announces its mirror encoding (1080p30 H.264 High)
// and no FEC, which it does not send: the client's receive channel would
// otherwise wait for FEC packets and lose every key picture.
std::string DefaultMediaCaps(uint16_t projectPort, const Scenario &sc)
{
    const std::string fecs = sc.answerMirror ? "0" : "2";
    std::string caps =
        "{\"rootType\":\"MediaCapsResult\",\"commonCaps\":{\"EncryptCTR\":1,\"displayMode\":0,\"projectPort\":" +
        std::to_string(projectPort) + ",\"castAuthValue\":0,\"projectionControlType\":0,\"mirrorControlType\":" +
        std::to_string(sc.mirrorControlType) +
        "},\"videoCaps\":{\"videoEncodeCaps\":[{\"codecType\":1,\"profile\":66,\"level\":301,"
        "\"maxResolution\":{\"width\":1920,\"height\":1080},\"frameRate\":30,\"bandWidth\":8192,\"fecs\":" +
        fecs + "}]}," + (sc.castSound.coding == SoundCoding::kPcm ? kPcmMediaCapsAudio : kDefaultMediaCapsAudio);
    // The member is there only when the scenario answers mirror requests, the same switch that
    // lets OnFrame act on them.
    if (sc.answerMirror) {
        caps += ",\"mirrorProjection\":{\"videoEncodeCaps\":[{\"codecType\":1,\"profile\":100,\"level\":40,"
                "\"maxResolution\":{\"width\":1920,\"height\":1080},\"frameRate\":30,\"bandWidth\":4096,"
                "\"fecs\":0}]}";
    }
    // The outer object is left open until here so that the optional member can be appended before
    // the closing brace.
    return caps + "}";
}

std::string DefaultDeviceCaps(const Scenario &sc)
{
    std::string caps = "{\"deviceCap\":{\"hasCamera\":1,\"hasMic\":1,\"hasSpeaker\":1,\"MaxVolume\":100}";
    if (sc.announceImageControl) {
        caps += ",\"controlCap\":{\"mirrorProjection\":{\"isSupport\":1,\"status\":" +
                std::to_string(sc.imageControlSwitch) + "}}";
    }
    return caps + "}";
}

// The integer value of member key in a JSON text; false when it has none.
// Enough for the flat requests the client sends.
bool JsonInteger(const std::string &text, const std::string &key, long long *value)
{
    // Takes the first place where the quoted key occurs, at whatever depth. For {"cmdID": 1} that
    // is offset 1, and 1 + 5 + 2 = 8 is the colon. If the first occurrence is not followed by a
    // colon the search ends with false.
    const size_t at = text.find("\"" + key + "\"");
    if (at == std::string::npos) {
        return false;
    }
    size_t p = text.find_first_not_of(" \t\r\n", at + key.size() + 2);
    if (p == std::string::npos || text[p] != ':') {
        return false;
    }
    p = text.find_first_not_of(" \t\r\n", p + 1);
    if (p == std::string::npos) {
        return false;
    }
    // The number runs to the first character that is neither a digit nor a minus sign. A quoted
    // value therefore gives an empty number and is refused below.
    const size_t digits = text.find_first_not_of("-0123456789", p);
    const std::string number = text.substr(p, digits == std::string::npos ? std::string::npos : digits - p);
    // Eleven characters hold the longest 32-bit value, -2147483648, and eleven characters always
    // fit a long long, so stoll cannot throw. A minus sign may stand only in front.
    if (number.empty() || number.size() > 11 || number.find('-', 1) != std::string::npos || number == "-") {
        return false;
    }
    *value = std::stoll(number);
    return true;
}

// An empty string reports failure for n above zero. OnMirrorRequest depends on that to refuse a
// session instead of granting one with zero keys.
std::string RandomBytes(size_t n)
{
    std::string bytes(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(&bytes[0]), static_cast<int>(n)) != 1) {
        bytes.clear();
    }
    return bytes;
}

void Wipe(std::string *s)
{
    if (!s->empty()) {
        // explicit_bzero is not removed by the optimiser, as a memset of a buffer about to be
        // dropped could be. It has to come before clear, which sets the size to 0.
        explicit_bzero(&(*s)[0], s->size());
    }
    s->clear();
}

// The 92-byte codec information record of 21004 (little-endian words):
// H.264 1080p30 at 4096 kbit/s, reverse control on; an endpoint with the
// mouse feature takes the cursor as a stream of its own at 60 a second.
std::vector<uint8_t> DefaultCodecInfo(uint32_t serverFeature)
{
    std::vector<uint8_t> record(92, 0);
    // Writes four bytes, lowest first: put(20, 4096) leaves 00 10 00 00 at 20 to 23. The offset
    // must be at most 88 to stay within the record.
    auto put = [&record](size_t at, uint32_t v) {
        for (size_t i = 0; i < 4; ++i) {
            record[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    put(0, 2);      // proto
    put(4, 85);     // level
    put(8, 8);      // profile
    put(16, 30);    // fps
    put(20, 4096);  // bw
    put(32, 1);     // reverse ctrl
    put(52, 1920);  // w
    put(56, 1080);  // h
    put(60, 30);    // fr
    // The two mouse fields are not whole words, so they are set bytewise: 60 is the low byte of
    // the u16 at 90, and byte 91 stays zero.
    if ((serverFeature & kServerFeatureMouse) != 0) {
        record[88] = 1;   // mouseCap.isExist
        record[90] = 60;  // mouseCap.maxFps (u16)
    }
    return record;
}

// Standard base64 into bytes; false for text that is not base64.
bool Unbase64(const std::string &text, std::vector<uint8_t> *out)
{
    // Unpadded base64 is refused here, since its length is not a multiple of four. The test also
    // guarantees the two characters that the padding check looks at.
    if (text.empty() || text.size() % 4 != 0) {
        return false;
    }
    std::vector<uint8_t> bytes(text.size() / 4 * 3);
    int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char *>(text.data()),
                            static_cast<int>(text.size()));
    if (n < 0) {
        // The texts decoded here are keys, so what was decoded before the failure is wiped; *out
        // is left untouched.
        explicit_bzero(bytes.data(), bytes.size());
        return false;
    }
    // EVP_DecodeBlock counts the padding as zero bytes: "QQ==" gives n = 3, and taking off the two
    // pad characters leaves the single byte 0x41.
    size_t pad = text[text.size() - 1] == '=' ? (text[text.size() - 2] == '=' ? 2 : 1) : 0;
    bytes.resize(static_cast<size_t>(n) - pad);
    out->swap(bytes);
    return true;
}

// Bytes of a text field as the client keeps them: the first size bytes,
// zero-filled when the text is shorter.
std::vector<uint8_t> FixedField(const std::string &text, size_t size)
{
    std::vector<uint8_t> field(size, 0);
    std::copy_n(text.begin(), std::min(size, text.size()), field.begin());
    return field;
}

// Gives text and not hex digits: printable ASCII as it stands and a dot for other bytes, 48
// characters at most, so a body cannot put line breaks into the trace.
std::string HexPreview(const std::vector<uint8_t> &body)
{
    std::string out;
    for (size_t i = 0; i < body.size() && i < 48; ++i) {
        unsigned char c = body[i];
        out += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '.';
    }
    return out;
}

}  // namespace

// Names match without regard to case and the first match wins. A missing header and one with an
// empty value both give an empty string; HasHeader tells them apart.
std::string HttpRequest::Header(const std::string &name) const
{
    std::string want = Lower(name);
    for (const auto &h : headers) {
        if (Lower(h.first) == want) {
            return h.second;
        }
    }
    return std::string();
}

bool HttpRequest::HasHeader(const std::string &name) const
{
    std::string want = Lower(name);
    return std::any_of(headers.begin(), headers.end(), [&](const auto &h) { return Lower(h.first) == want; });
}

std::string HttpRequest::Action() const
{
    size_t p = target.find("ActionID=");
    if (p == std::string::npos) {
        return std::string();
    }
    // 9 is the length of "ActionID=". The value runs to the next ampersand or to the end of the
    // target and is not percent-decoded: "/x?ActionID=WEB_QueryAuthResult&a=1" gives
    // WEB_QueryAuthResult.
    size_t b = p + 9;
    size_t e = target.find('&', b);
    return target.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

// State shared by the accept thread, the connection threads and the threads that call Endpoint.
// The records of requests, frames and sessions only grow, so callers can count and skip through
// them; conns holds what is live. Workers are joined in Stop and not when their connection ends.
struct Endpoint::Impl {
    // sc is copied from opt and not from o, which has been moved from by then. This needs opt to
    // be declared before sc.
    explicit Impl(Options o) : opt(std::move(o)), sc(opt.scenario) {}

    Options opt;
    SSL_CTX *ctx = nullptr;
    SSL_CTX *controlCtx = nullptr;  // the control and app ports; ctx when not given apart
    std::string caFolder;
    // Atomic because the serve loops read it without the lock. Stop sets it and nothing clears it,
    // so an endpoint runs once.
    std::atomic<bool> stop{false};
    // A pipe that interrupts the accept loop's poll: Wake writes to [1], the loop polls and drains
    // [0].
    int wake[2] = {-1, -1};
    std::thread acceptor;

    mutable std::mutex lock;
    // One condition variable for all waits: new requests and frames, handshakes, closed
    // connections and the stop. Each waiter therefore needs a predicate, and wakers use
    // notify_all.
    std::condition_variable changed;
    Scenario sc;                          // guarded by lock
    std::vector<HttpRequest> requests;    // guarded by lock
    std::vector<ControlFrame> frames;     // guarded by lock
    // Held by pointer because a worker keeps a raw TlsSession pointer, which must stay valid when
    // the vector grows.
    std::vector<std::unique_ptr<TlsSession>> sessions;  // guarded by lock
    std::vector<std::thread> workers;     // guarded by lock
    std::vector<std::shared_ptr<TlsConn>> conns;  // guarded by lock; every live connection
    std::shared_ptr<TlsConn> control;     // guarded by lock; the newest control connection
    int httpsFd = -1, controlFd = -1, appFd = -1, packageFd = -1;  // guarded by lock
    // controlPort keeps its number while the control listener is closed, so that ApplyAccept can
    // open the same port again.
    uint16_t httpsPort = 0, controlPort = 0, appPort = 0, packagePort = 0;
    std::string caPackage;  // newCA.tgz, made at start
    int connectionCount = 0;              // guarded by lock
    size_t controlHandshaken = 0;         // guarded by lock
    uint32_t authAnswers = 0;             // guarded by lock; answers since the last certificate
    bool grantedConnectPending = false;   // guarded by lock; next CONNECT gets 21000
    std::vector<AppFrame> appFrames;      // guarded by lock
    std::shared_ptr<TlsConn> app;         // guarded by lock; the newest app connection
    size_t appHandshaken = 0;             // guarded by lock
    uint32_t appSessionsGiven = 0;        // guarded by lock
    uint16_t projectPort = 0;             // set by Start
    // Members are destroyed in reverse order, so sound and caster go before the media sink they
    // were given a reference to. Keep the three in this order.
    std::unique_ptr<MediaSink> media;     // made by the constructor; its own lock
    std::unique_ptr<MediaCaster> caster;  // made by the constructor, after media; its own lock
    std::unique_ptr<SoundCaster> sound;   // made with the caster when a WAV file is named; its own lock
    MirrorSession mirror;                 // guarded by lock
    bool makeClip = false;                // Start makes the cast's clip

    void Trace(const std::string &text)
    {
        if (opt.trace) {
            opt.trace(text);
        }
    }
    void Wake()
    {
        char c = 1;
        // One unread byte is enough to wake the poll. The pipe does not block, so when it is full
        // the write fails at once, and the loop is due to wake anyway.
        ssize_t n = write(wake[1], &c, 1);
        (void)n;
    }

    void AcceptLoop();
    void Serve(std::shared_ptr<TlsConn> conn, TlsSession *session, std::string port);
    void ServeHttps(TlsConn &conn, int number);
    void ServePackage(TlsConn &conn);
    void ServeControl(const std::shared_ptr<TlsConn> &conn, int number);
    void ServeApp(const std::shared_ptr<TlsConn> &conn, int number);
    std::shared_ptr<TlsConn> CurrentApp() const;
    void OnFrame(TlsConn &conn, const ControlFrame &f);
    bool SendOn(TlsConn &conn, const std::vector<uint8_t> &payload);
    void ApplyAccept();
    void OnMirrorRequest(TlsConn &conn, const ControlFrame &f, const Scenario &now);
    void OnMirrorStream();
    void StopSound();
    void AnnouncedMediaPort(TlsConn &conn, const ControlFrame &f);
    bool ReleaseMirror(uint32_t reason, const std::string &rootType);
};

// Builds the poll set anew on each turn, because ApplyAccept may open or close the control
// listener from another thread. The lock is held while the descriptors are copied and again while
// a connection is recorded, but not during poll.
void Endpoint::Impl::AcceptLoop()
{
    while (!stop) {
        // Room for the wake pipe and the four listeners; a further listener needs a larger array.
        // names[i] belongs to fds[i], and slot 0 is always the pipe.
        pollfd fds[5];
        const char *names[5];
        nfds_t n = 0;
        fds[n++] = pollfd{wake[0], POLLIN, 0};
        names[0] = "";
        {
            std::lock_guard<std::mutex> guard(lock);
            if (httpsFd >= 0) {
                names[n] = "https";
                fds[n++] = pollfd{httpsFd, POLLIN, 0};
            }
            if (controlFd >= 0) {
                names[n] = "control";
                fds[n++] = pollfd{controlFd, POLLIN, 0};
            }
            if (appFd >= 0) {
                names[n] = "app";
                fds[n++] = pollfd{appFd, POLLIN, 0};
            }
            if (packageFd >= 0) {
                names[n] = "package";
                fds[n++] = pollfd{packageFd, POLLIN, 0};
            }
        }
        // A timeout and a failed or interrupted poll are treated alike: go round, look at stop and
        // build the set again.
        if (poll(fds, n, 500) <= 0) {
            continue;
        }
        if (fds[0].revents != 0) {
            // Drains up to 16 wake bytes at once. Clients waiting on a listener are not lost by
            // the continue, since poll reports them again on the next turn.
            char buf[16];
            ssize_t r = read(wake[0], buf, sizeof(buf));
            (void)r;
            continue;  // the listener set may have changed
        }
        for (nfds_t i = 1; i < n; ++i) {
            if ((fds[i].revents & POLLIN) == 0) {
                continue;
            }
            int fd = accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            // The records and the thread are added under one hold of the lock. The new worker
            // needs the same lock after its handshake, so it cannot find the lists half filled.
            std::lock_guard<std::mutex> guard(lock);
            auto session = std::make_unique<TlsSession>();
            session->port = names[i];
            session->connection = ++connectionCount;
            // The HTTPS and package ports use the main certificate, the control and app ports
            // controlCtx, which is the same context unless a separate one was configured.
            const bool https = session->port == "https" || session->port == "package";
            auto conn = std::make_shared<TlsConn>(fd, https ? ctx : controlCtx,
                                                  session->connection);
            conns.push_back(conn);
            // Taken before the unique_ptr is moved into the list; afterwards session is null.
            TlsSession *raw = session.get();
            sessions.push_back(std::move(session));
            workers.emplace_back(&Impl::Serve, this, conn, raw, std::string(names[i]));
        }
    }
}

// Body of a connection's thread: handshake, the service loop that belongs to the port, then
// removal from the live lists. conn is taken by value, so the object outlives its entry in conns,
// which the last lines here erase.
void Endpoint::Impl::Serve(std::shared_ptr<TlsConn> conn, TlsSession *session, std::string port)
{
    // The handshake runs here and not in the accept loop, so a client that stalls holds up its own
    // thread only, for at most kHandshakeBound.
    bool ok = conn->Handshake(stop, kHandshakeBound);
    {
        // The record is filled in under the lock because Sessions() may be copying it. A failed
        // handshake is recorded as well.
        std::lock_guard<std::mutex> guard(lock);
        session->handshakeDone = ok;
        conn->Describe(session, ok);
        changed.notify_all();
    }
    Trace(port + " connection " + std::to_string(session->connection) + (ok ? " up" : " handshake failed"));
    if (ok) {
        if (port == "https") {
            ServeHttps(*conn, session->connection);
        } else if (port == "package") {
            ServePackage(*conn);
        } else if (port == "control") {
            ServeControl(conn, session->connection);
        } else {
            ServeApp(conn, session->connection);
        }
    }
    conn->Close();
    std::lock_guard<std::mutex> guard(lock);
    // Cleared only if it is still this connection. A client that reconnects may have put a newer
    // one there before the old thread gets this far, and that one must stay.
    if (control == conn) {
        control.reset();
    }
    if (app == conn) {
        app.reset();
    }
    conns.erase(std::remove(conns.begin(), conns.end(), conn), conns.end());
    // Wakes WaitControlClosed and WaitAppClosed, which wait for the two pointers cleared above.
    changed.notify_all();
}

// Serves requests one after another on a connection. Bytes read beyond a request stay in the
// buffer, so requests sent back to back are answered in order.
void Endpoint::Impl::ServeHttps(TlsConn &conn, int number)
{
    std::string in;
    uint8_t buf[4096];
    while (!stop) {
        size_t headEnd = in.find("\r\n\r\n");
        if (headEnd == std::string::npos) {
            if (in.size() > kMaxHttpHead) {
                Trace("https: request head too long");
                return;
            }
            // A negative result ends the connection; 0 means that nothing came within the wait,
            // and the append then adds nothing.
            int r = conn.Read(buf, sizeof(buf), kReadWait);
            if (r < 0) {
                return;
            }
            in.append(reinterpret_cast<char *>(buf), static_cast<size_t>(r));
            continue;
        }
        HttpRequest req;
        req.connection = number;
        size_t contentLength = 0;
        std::string why;
        // The head is passed without its blank line; the four bytes of CR LF CR LF are skipped by
        // bodyStart.
        if (!ParseHead(in.substr(0, headEnd), &req, &contentLength, &why)) {
            Trace("https: " + why);
            std::string bad = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            conn.Write(reinterpret_cast<const uint8_t *>(bad.data()), bad.size());
            return;
        }
        size_t bodyStart = headEnd + 4;
        while (!stop && in.size() < bodyStart + contentLength) {
            int r = conn.Read(buf, sizeof(buf), kReadWait);
            if (r < 0) {
                return;
            }
            in.append(reinterpret_cast<char *>(buf), static_cast<size_t>(r));
        }
        // The loop above also ends on stop, with the body perhaps incomplete, so the request must
        // not be used then.
        if (stop) {
            return;
        }
        req.body = in.substr(bodyStart, contentLength);
        in.erase(0, bodyStart + contentLength);

        std::string action = req.Action();
        std::string answer;
        int code = 200;
        MediaKeys grantKeys;
        bool keyed = false;
        if (action == "WEB_RequestSessionID") {
            // The delay is the peer's behaviour under test; it ends early on Stop.
            std::unique_lock<std::mutex> guard(lock);
            // wait_for gives up the lock while it waits, so the other connections go on. The
            // predicate looks at stop alone, hence notifications about frames or requests do not
            // shorten the delay.
            auto delay = std::chrono::milliseconds(sc.sessionAnswerDelayMs);
            changed.wait_for(guard, delay, [this] { return stop.load(); });
        }
        {
            // Taken anew after the delay, so the session answer follows the scenario as it is now,
            // including a change made during the wait. State, answer and record change under one
            // hold of the lock, so whoever sees the request in WaitRequest also sees its effects.
            // The answer itself may not have been written yet at that moment.
            std::lock_guard<std::mutex> guard(lock);
            if (action == "WEB_RequestSessionID") {
                answer = SessionAnswer(sc);
            } else if (action == "WEB_RequestCertificate") {
                // A new certificate request starts the count of undecided answers again.
                authAnswers = 0;
                answer = CertificateAnswer(sc);
            } else if (action == "WEB_QueryAuthResult") {
                // With undecidedAnswers at 2 the first two queries are left undecided and the
                // third gets the grant or the refusal.
                if (authAnswers < sc.undecidedAnswers) {
                    ++authAnswers;
                    answer = "{\"success\":1,\"data\":0}";
                } else {
                    answer = GrantAnswer(sc);
                    if (sc.grant) {
                        // Set before the answer goes out, so that the CONNECT a client sends on
                        // receiving the grant finds it.
                        grantedConnectPending = true;
                        grantKeys = GrantKeys(sc);
                        keyed = true;
                    }
                }
            } else {
                code = 404;
                answer = "{\"success\":0}";
            }
            requests.push_back(req);
            changed.notify_all();
        }
        // Done after Impl::lock is released, as the sink has a lock of its own, and before the
        // answer is written, so the sink has its keys before the client can send anything under
        // them.
        if (keyed) {
            media->SetKeys(grantKeys);
        }
        Trace("https < " + req.method + " " + req.target + (req.body.empty() ? "" : " (body " +
              std::to_string(req.body.size()) + " bytes)"));
        std::string head = "HTTP/1.1 " + std::to_string(code) + (code == 200 ? " OK" : " Not Found") +
                           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(answer.size()) +
                           "\r\n\r\n";
        std::string whole = head + answer;
        if (!conn.Write(reinterpret_cast<const uint8_t *>(whole.data()), whole.size())) {
            return;
        }
        // The connection is kept open unless the client asks otherwise, whatever HTTP version it
        // named.
        if (Lower(req.Header("Connection")) == "close") {
            return;
        }
    }
}

// One request: GET /newCA.tgz answers the package, anything else 404.
void Endpoint::Impl::ServePackage(TlsConn &conn)
{
    std::string in;
    uint8_t buf[4096];
    while (!stop && in.find("\r\n\r\n") == std::string::npos) {
        if (in.size() > kMaxHttpHead) {
            Trace("package: request head too long");
            return;
        }
        int r = conn.Read(buf, sizeof(buf), kReadWait);
        if (r < 0) {
            return;
        }
        in.append(reinterpret_cast<char *>(buf), static_cast<size_t>(r));
    }
    const std::string line = in.substr(0, in.find("\r\n"));
    // rfind with position 0 is a prefix test. The blank at the end of the pattern keeps longer
    // names such as /newCA.tgz2 from matching.
    const bool asked = line.rfind("GET /newCA.tgz ", 0) == 0;
    Trace("package < " + line.substr(0, 200));
    // Read without the lock: Start fills caPackage before it launches the accept thread, and
    // nothing changes it later.
    const std::string body = asked ? caPackage : std::string();
    std::string head = std::string(asked ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                       "\r\nContent-Type: application/gzip\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\nConnection: close\r\n\r\n";
    std::string whole = head + body;
    conn.Write(reinterpret_cast<const uint8_t *>(whole.data()), whole.size());
}

// Makes this connection the current one, the target of SendPayload, SendRaw and CloseControl. An
// older connection that is still open goes on being served and still gets the answers to its own
// frames.
void Endpoint::Impl::ServeControl(const std::shared_ptr<TlsConn> &conn, int number)
{
    uint32_t fieldSize;
    {
        std::lock_guard<std::mutex> guard(lock);
        control = conn;
        // Counts handshakes and never goes down, so WaitControlConnections(2) also succeeds when
        // the second connection has already closed.
        ++controlHandshaken;
        // Read once per connection: a later change of useStandEncrypt affects the frames of the
        // next connection, not of this one.
        fieldSize = sc.useStandEncrypt != 0 ? 64 : 31;
        changed.notify_all();
    }
    FrameReader reader(fieldSize);
    uint8_t buf[4096];
    while (!stop) {
        int r = conn->Read(buf, sizeof(buf), kReadWait);
        if (r < 0) {
            Trace("control connection " + std::to_string(number) + " closed");
            return;
        }
        if (r == 0) {
            continue;
        }
        // One read may complete several frames or none; the reader keeps what is left over for the
        // next call.
        for (ControlFrame &f : reader.Add(buf, static_cast<size_t>(r))) {
            f.connection = number;
            {
                // The frame is recorded before it is answered, so a test can see it even when the
                // answer cannot be sent. Bad frames are recorded too, with their error set;
                // WaitFrame and FrameCount pass over those.
                std::lock_guard<std::mutex> guard(lock);
                frames.push_back(f);
                changed.notify_all();
            }
            if (!f.error.empty()) {
                Trace("control < bad frame: " + f.error);
                continue;
            }
            Trace("control < " + std::to_string(f.id) + " sub " + std::to_string(f.subId) + " body " +
                  std::to_string(f.body.size()) + " [" + HexPreview(f.body) + "]");
            OnFrame(*conn, f);
        }
        // Looked at after the loop, so that frames completed before the failure are still recorded
        // and answered. Returning makes Serve close the connection.
        if (reader.failed()) {
            return;
        }
    }
}

// Frames the payload with the scenario's present serial. The lock is dropped before Write, because
// Write takes the send lock, which comes first in the lock order.
bool Endpoint::Impl::SendOn(TlsConn &conn, const std::vector<uint8_t> &payload)
{
    uint32_t serial;
    {
        std::lock_guard<std::mutex> guard(lock);
        serial = sc.serial;
    }
    std::vector<uint8_t> frame = EncodeFrame(serial, payload);
    return conn.Write(frame.data(), frame.size());
}

// Answers from a copy of the scenario taken at the start, so one frame is handled under one set of
// switches and no lock is held while sending. A change made meanwhile counts from the next frame
// on.
void Endpoint::Impl::OnFrame(TlsConn &conn, const ControlFrame &f)
{
    Scenario now;
    bool firstConnect = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        now = sc;
        if (f.id == kMsgConnect) {
            // Reading and clearing under one hold of the lock lets exactly one CONNECT use up the
            // grant. It is used up even if answerConnect is off, so the CONNECT after it counts as
            // a reconnect: grant, CONNECT gives the result message, a second CONNECT gives the
            // reconnect acknowledgement.
            firstConnect = grantedConnectPending;
            grantedConnectPending = false;
        }
    }
    switch (f.id) {
    case kMsgConnect:
        if (firstConnect && now.answerConnect) {
            SendOn(conn, ParamMessage(kMsgConnectResult, 1, 0));
        } else if (!firstConnect && now.ackReconnect) {
            SendOn(conn, ParamMessage(kMsgReconnectAck));
        }
        break;
    case kMsgHeart:
        if (now.answerHeartbeat) {
            SendOn(conn, ParamMessage(kMsgHeartAnswer));
        }
        break;
    case kMsgMediaCap:
        // The client's port is noted even when the scenario leaves the capabilities unanswered.
        AnnouncedMediaPort(conn, f);
        if (now.answerMediaCaps) {
            // An empty text in the scenario stands for the built-in default; otherwise the
            // scenario's text is sent as given. The device capabilities follow as a second
            // message.
            SendOn(conn, DataMessage(kMsgMediaCapResult,
                                     TextData(now.mediaCapsJson.empty() ? DefaultMediaCaps(projectPort, now)
                                                                        : now.mediaCapsJson)));
            SendOn(conn, DataMessage(kMsgRemoteDevCap,
                                     TextData(now.deviceCapsJson.empty() ? DefaultDeviceCaps(now) : now.deviceCapsJson)));
        }
        break;
    case kMsgTokenReq:
        if (now.answerShareStart) {
            SendOn(conn, ParamMessage(kMsgTokenResult, now.tokenResult));
        }
        break;
    case kMsgSubmitData:
        if (now.answerShareStart) {
            SendOn(conn, DataMessage(kMsgSubmitDataResult,
                                     now.codecInfo.empty() ? DefaultCodecInfo(now.serverFeature) : now.codecInfo));
        }
        break;
    case kMsgSendAux:
        if (now.answerShareStart) {
            SendOn(conn, ParamMessage(kMsgSendAuxResult, 0));
            SendOn(conn, ParamMessage(kMsgSendAuxInd));
        }
        break;
    case kMsgVersionReq: {
        std::vector<uint8_t> record(324, 0);
        // The version text starts at byte 4 and is cut to 63 characters, so it ends at byte 66 at
        // the latest and byte 67 stays zero as its end.
        std::copy_n(now.latestVersion.begin(), std::min<size_t>(now.latestVersion.size(), 63), record.begin() + 4);
        SendOn(conn, DataMessage(kMsgVersionInfo, record));
        break;
    }
    case kMsgQuit:
        if (now.closeOnQuit) {
            conn.Close();
        }
        break;
    case kMsgMirrorRequest:
        if (now.answerMirror) {
            OnMirrorRequest(conn, f, now);
        }
        break;
    case kMsgMirrorStream:
        if (now.answerMirror) {
            OnMirrorStream();
        }
        break;
    default:
        break;
    }
}

// The client's media capabilities name the port its RTP streams use: a
// cast goes to it (at the control connection's peer address) until a
// datagram from the client shows where it really listens. A receiving
// client may send nothing before the first packet arrives.
void Endpoint::Impl::AnnouncedMediaPort(TlsConn &conn, const ControlFrame &f)
{
    // The body is text that may end in a zero byte. Without one, find returns the end and the
    // whole body is taken.
    const std::string text(f.body.begin(), std::find(f.body.begin(), f.body.end(), 0));
    long long port = 0;
    sockaddr_in peer{};
    socklen_t len = sizeof(peer);
    char address[INET_ADDRSTRLEN] = {0};
    // The port is checked while it is still a long long: narrowed first, 65537 would pass as 1. If
    // one of the tests fails, the destination announced earlier stays as it was.
    if (!JsonInteger(text, "projectPort", &port) || port <= 0 || port > 65535 ||
        getpeername(conn.fd(), reinterpret_cast<sockaddr *>(&peer), &len) != 0 || peer.sin_family != AF_INET ||
        inet_ntop(AF_INET, &peer.sin_addr, address, sizeof(address)) == nullptr) {
        return;
    }
    caster->SetAnnouncedDestination(address, static_cast<uint16_t>(port));
}

// 50003: cmdID 1 grants a session with fresh keys (or refuses it with the
// scenario's result), cmdID 0 stops the cast.
void Endpoint::Impl::OnMirrorRequest(TlsConn &conn, const ControlFrame &f, const Scenario &now)
{
    // Each way out of this method but the missing cmdID sends a result message. The caster and the
    // sound are stopped and the answers sent without Impl::lock, which the caster's ended callback
    // and SendOn both take.
    const std::string text(f.body.begin(), std::find(f.body.begin(), f.body.end(), 0));
    long long cmd = -1;
    if (!JsonInteger(text, "cmdID", &cmd)) {
        Trace("mirror: request without cmdID");
        return;
    }
    if (cmd == 0) {
        // The sound stops first because it asks the caster for its destination.
        StopSound();
        caster->Stop();
        {
            std::lock_guard<std::mutex> guard(lock);
            mirror.active = false;
        }
        Trace("mirror: stopped by the client");
        SendOn(conn, DataMessage(kMsgMirrorResult, TextData("{\"cmdID\":0,\"result\":0}")));
        return;
    }
    // An unknown command gets result 1, so cmdID 2 is answered with {"cmdID":2,"result":1}. A
    // refused request returns before the stops below, so a cast that is already running goes on.
    if (cmd != 1 || now.mirrorResult != 0) {
        const int32_t result = cmd != 1 ? 1 : now.mirrorResult;
        SendOn(conn, DataMessage(kMsgMirrorResult, TextData("{\"cmdID\":" + std::to_string(cmd) + ",\"result\":" +
                                                            std::to_string(result) + "}")));
        return;
    }
    // A new grant replaces the running cast, which would otherwise go on under the old keys.
    StopSound();
    caster->Stop();
    std::string key = RandomBytes(32);
    std::string iv = RandomBytes(16);
    std::string aad = RandomBytes(16);
    // RandomBytes gives an empty string on failure; one missing part is enough to refuse the
    // session.
    if (key.empty() || iv.empty() || aad.empty()) {
        Trace("mirror: no random bytes for the keys");
        SendOn(conn, DataMessage(kMsgMirrorResult, TextData("{\"cmdID\":1,\"result\":1}")));
        return;
    }
    MirrorSession session;
    session.active = true;
    session.keys.cipher = MediaCipher::kZir;
    // The algorithm follows the scenario as for the other media, while the key, IV and aad are the
    // session's own.
    session.keys.algorithm = GrantKeys(now).algorithm;
    session.keys.key.assign(key.begin(), key.end());
    session.keys.iv.assign(iv.begin(), iv.end());
    session.keys.aad.assign(aad.begin(), aad.end());
    session.rtpMultiplexId = MirrorMultiplexId(now.mirrorMultiplexIndex, false);
    session.rtcpMultiplexId = MirrorMultiplexId(now.mirrorMultiplexIndex, true);
    std::string answer = "{\"cmdID\":1,\"result\":0,\"rtpMirrorEncMultiplexId\":" +
                         std::to_string(session.rtpMultiplexId) +
                         ",\"rtcpMirrorEncMultiplexId\":" + std::to_string(session.rtcpMultiplexId) +
                         ",\"key\":\"" + Base64(key) + "\",\"IV\":\"" + Base64(iv) + "\",\"aad\":\"" + Base64(aad) +
                         "\",\"castIp\":\"" + opt.address + "\",\"castPort\":0,\"transNetwork\":0}";
    // Both the session and the answer hold what they need by now, so the raw strings can go.
    for (std::string *secret : {&key, &iv, &aad}) {
        Wipe(secret);
    }
    {
        // Stored before the answer is sent: the client may ask for the stream as soon as it has
        // the grant, and OnMirrorStream has to find the session active.
        std::lock_guard<std::mutex> guard(lock);
        mirror = session;
    }
    Trace("mirror: session granted, multiplex ids " + std::to_string(session.rtpMultiplexId) + "/" +
          std::to_string(session.rtcpMultiplexId));
    std::vector<uint8_t> message = DataMessage(kMsgMirrorResult, TextData(answer));
    // The answer and the message both contain the keys in base64, so each is wiped once it has
    // been used.
    Wipe(&answer);
    SendOn(conn, message);
    explicit_bzero(message.data(), message.size());
}

// 50005: the cast starts under the session's keys.
void Endpoint::Impl::OnMirrorStream()
{
    // Works on a copy, so the lock is free while the caster starts.
    MirrorSession session;
    {
        std::lock_guard<std::mutex> guard(lock);
        session = mirror;
    }
    if (!session.active) {
        Trace("mirror: stream asked without a session");
        return;
    }
    std::string error;
    // The picture comes first, and without it no sound is sent. The reverse does not hold: if the
    // sound fails to start below, the failure is traced and the picture goes on.
    if (!caster->Start(session.keys, session.rtpMultiplexId, session.rtcpMultiplexId, &error)) {
        Trace("mirror: cannot cast: " + error);
        return;
    }
    // There is a sound caster only when a WAV file was named in the options.
    if (sound == nullptr) {
        return;
    }
    // The sound goes under the session's media keys, as the client's own
    // streams do, with the multiplex ids of its receive stream.
    MediaKeys keys;
    SoundForm form;
    {
        std::lock_guard<std::mutex> guard(lock);
        // These are the keys of the grant, derived from the present scenario, and not the ones
        // made for the mirror session.
        keys = GrantKeys(sc);
        form = sc.castSound;
    }
    if (!sound->Start(keys, SoundMultiplexId(0, false), SoundMultiplexId(0, true), form, &error)) {
        Trace("mirror: cannot cast the sound: " + error);
    }
}

// Does nothing when no sound caster was made, so the paths that end a cast can call it without
// asking.
void Endpoint::Impl::StopSound()
{
    if (sound != nullptr) {
        sound->Stop();
    }
}

// The endpoint's own end of the cast (the caster is stopped, or stopping).
bool Endpoint::Impl::ReleaseMirror(uint32_t reason, const std::string &rootType)
{
    // Leaves the caster itself alone, because it is reached from the caster's own ended callback
    // as well as from EndMirror. The session is marked inactive whether or not the client can be
    // told; false means that there was no control connection or that sending failed.
    StopSound();
    std::shared_ptr<TlsConn> conn;
    {
        std::lock_guard<std::mutex> guard(lock);
        mirror.active = false;
        // The shared pointer keeps the connection alive for the send below, even if its thread
        // drops it in between.
        conn = control;
    }
    Trace("mirror: ended by the endpoint, reason " + std::to_string(reason));
    const std::string body = "{\"rootType\":\"" + JsonEscape(rootType) + "\",\"reason\":" + std::to_string(reason) + "}";
    return conn != nullptr && SendOn(*conn, DataMessage(kMsgMirrorRelease, TextData(body)));
}

// Hands out a shared pointer so that callers can write or close without holding the lock.
std::shared_ptr<TlsConn> Endpoint::Impl::CurrentApp() const
{
    std::lock_guard<std::mutex> guard(lock);
    return app;
}

// Reads the client's app frames, records each and answers a register frame
// when the scenario says so.
void Endpoint::Impl::ServeApp(const std::shared_ptr<TlsConn> &conn, int number)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        app = conn;
        ++appHandshaken;
        changed.notify_all();
    }
    std::vector<uint8_t> in;
    uint8_t buf[4096];
    while (!stop) {
        int r = conn->Read(buf, sizeof(buf), kReadWait);
        if (r < 0) {
            Trace("app connection " + std::to_string(number) + " closed");
            return;
        }
        // Bytes gather here until a frame is whole: a read may end inside a header or bring
        // several frames. When nothing arrived r is 0 and nothing is added.
        in.insert(in.end(), buf, buf + r);
        while (in.size() >= 12) {
            // Header words are in network order: 00 00 00 05 is 5. A length of 5 makes a frame of
            // 12 + 5 = 17 bytes.
            auto word = [&in](size_t at) {
                return (uint32_t(in[at]) << 24) | (uint32_t(in[at + 1]) << 16) | (uint32_t(in[at + 2]) << 8) |
                       uint32_t(in[at + 3]);
            };
            AppFrame f;
            f.type = word(0);
            f.length = word(4);
            f.session = word(8);
            f.connection = number;
            // Checked before the body is awaited, so a huge length is not collected in memory. The
            // frame is recorded with its error and the connection ends, since the start of the
            // next frame cannot be found any more.
            if (f.length > kMaxAppBody) {
                f.error = "app frame body of " + std::to_string(f.length) + " bytes";
                Trace("app: " + f.error);
                std::lock_guard<std::mutex> guard(lock);
                appFrames.push_back(f);
                changed.notify_all();
                return;
            }
            if (in.size() < 12 + size_t(f.length)) {
                break;
            }
            // The body is copied out before the erase moves the following bytes to the front.
            f.body.assign(in.begin() + 12, in.begin() + 12 + f.length);
            in.erase(in.begin(), in.begin() + 12 + f.length);
            Trace("app < type " + std::to_string(f.type) + " session " + std::to_string(f.session) + " (" +
                  std::to_string(f.length) + " bytes)");
            bool answer = false;
            uint32_t session = 0;
            {
                std::lock_guard<std::mutex> guard(lock);
                appFrames.push_back(f);
                if (f.type == kAppRegister && sc.answerAppRegister) {
                    answer = true;
                    // Numbers run on over all app connections: with a base of 100 the first
                    // register frame gets 100 and the next 101, even on another connection.
                    session = sc.appSessionBase + appSessionsGiven++;
                }
                changed.notify_all();
            }
            if (answer) {
                // The reply carries the body of the register frame back. It is sent after the lock
                // is released, in keeping with the lock order.
                std::vector<uint8_t> reply = EncodeAppFrame(kAppSession, session, f.body);
                conn->Write(reply.data(), reply.size());
            }
        }
    }
}

// Opens or closes the control listener to follow the scenario; lock held.
void Endpoint::Impl::ApplyAccept()
{
    // controlPort is 0 until Start has bound the listener, so nothing is opened before that. If
    // opening fails, controlFd stays -1 and the next scenario update tries again. Connections
    // already accepted are not touched either way.
    if (sc.acceptControl && controlFd < 0 && controlPort != 0) {
        std::string error;
        uint16_t bound = 0;
        controlFd = OpenListener(opt.address, controlPort, &bound, &error);
        if (controlFd < 0) {
            Trace("control listener: " + error);
        }
    } else if (!sc.acceptControl && controlFd >= 0) {
        // The accept loop's poll holds the socket open until it wakes;
        // shutdown ends listening now, so a connect is refused at once.
        shutdown(controlFd, SHUT_RDWR);
        close(controlFd);
        controlFd = -1;
    }
    // The accept loop has to build its poll set again, otherwise it would go on with the old
    // descriptors until its timeout.
    Wake();
}

// Builds the media sink, then the caster, then the sound caster, since each is handed what was
// made before it. Certificates and TCP listeners are left to Start.
Endpoint::Endpoint(Options options) : impl_(std::make_unique<Impl>(std::move(options)))
{
    MediaSinkOptions media;
    media.address = impl_->opt.address;
    media.port = impl_->opt.projectPort;
    media.multiplexLen = impl_->opt.mediaMultiplexLen;
    media.directory = impl_->opt.mediaDir;
    media.h264Files = impl_->opt.h264Files;
    media.opusFiles = impl_->opt.opusFiles;
    // The client's audio under zovEVE travels as redundant audio.
    media.redPayloadType = kSoundRedPayloadType;
    media.trace = impl_->opt.trace;
    media.feedback = impl_->opt.mediaFeedback;
    impl_->media = std::make_unique<MediaSink>(media);
    CasterOptions cast = impl_->opt.cast;
    // A clip is made only if none was named and the options ask for one. Without a work folder the
    // path stays empty, and Start reports that.
    impl_->makeClip = cast.clipPath.empty() && impl_->opt.makeCastClip;
    if (impl_->makeClip && !impl_->opt.workDir.empty()) {
        cast.clipPath = impl_->opt.workDir + "/cast.264";
        // Written back because Start reads the path from opt, while the caster gets the local
        // copy.
        impl_->opt.cast.clipPath = cast.clipPath;
    }
    cast.trace = impl_->opt.trace;
    // A plain pointer is enough: the caster that keeps the callback is itself owned by Impl.
    Impl *m = impl_.get();
    cast.ended = [m] {
        uint32_t reason;
        {
            // The lock must be released before ReleaseMirror, which takes it again; the mutex is
            // not recursive.
            std::lock_guard<std::mutex> guard(m->lock);
            reason = m->sc.mirrorEndReason;
        }
        m->ReleaseMirror(reason, "MirrorCastRelease");
    };
    impl_->caster = std::make_unique<MediaCaster>(*impl_->media, cast);
    if (!impl_->opt.sound.wavPath.empty()) {
        SoundOptions sound = impl_->opt.sound;
        sound.multiplexLen = impl_->opt.mediaMultiplexLen;
        sound.trace = impl_->opt.trace;
        MediaCaster *caster = impl_->caster.get();
        // The destination is asked for through the caster when it is needed, so the sound goes
        // where the caster sends, including after a datagram from the client has moved it.
        impl_->sound = std::make_unique<SoundCaster>(
            *impl_->media, sound, [caster](std::string *to, uint16_t *port) { return caster->Destination(to, port); });
    }
}

// The index fills bits 3 to 9 and bit 0 marks RTCP: index 0 gives 1024 and 1025, index 3 gives
// 1048 and 1049. An index above 127 wraps.
uint32_t Endpoint::SoundMultiplexId(uint32_t index, bool rtcp)
{
    constexpr uint32_t kSoundBit = 0x400;  // the received sound's bit 10, stream type 0
    return kSoundBit | ((index & 0x7Fu) << 3) | (rtcp ? 1u : 0u);
}

// Null when no WAV file was named.
SoundCaster *Endpoint::sound() { return impl_->sound.get(); }

// Index 1 gives 8 + 4 = 12 for RTP and 13 for RTCP. The index is cut to seven bits, so 128 gives
// the same ids as 0.
uint32_t Endpoint::MirrorMultiplexId(uint32_t index, bool rtcp)
{
    constexpr uint32_t kMirrorStreamType = 2;  // the mirror kind's low two bits
    return ((index & 0x7Fu) << 3) | (kMirrorStreamType << 1) | (rtcp ? 1u : 0u);
}

Endpoint::MirrorSession Endpoint::Mirror() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->mirror;
}

// Stops the caster before the client is told, and without Impl::lock. True means that the release
// message was sent.
bool Endpoint::EndMirror(uint32_t reason, const std::string &rootType)
{
    impl_->caster->Stop();
    return impl_->ReleaseMirror(reason, rootType);
}

MediaCaster &Endpoint::caster() { return *impl_->caster; }

// Gives the bytes behind the texts that GrantAnswer sends. It works on the scenario it is handed
// and takes no lock, so it can be called with Impl::lock held, as ServeHttps and OnMirrorStream
// do.
MediaKeys Endpoint::GrantKeys(const Scenario &sc)
{
    MediaKeys keys;
    keys.cipher = MediaCipher::kZir;
    // GCM needs both the media capabilities answered and a mode number other than 0. atoi gives 0
    // for text that is not a number, so such a mode means CBC.
    keys.algorithm = sc.answerMediaCaps && std::atoi(sc.aesMode.c_str()) != 0 ? kZirAlgAesGcm256 : kZirAlgAesCbc;
    if (sc.useStandEncrypt == 0) {
        // Here the characters themselves are the key: "abc" becomes 61 62 63 and 29 zero bytes,
        // and longer text is cut at 32. The aad is all zeros and the scenario's aad text is not
        // used.
        keys.key = FixedField(sc.key, 32);
        keys.iv = FixedField(sc.iv, 16);
        keys.aad.assign(16, 0);
        return keys;
    }
    // Standard encryption: the texts are base64 of the bytes; a missing or
    // unreadable aad stays zero, as on the client.
    std::vector<uint8_t> aad;
    // If one of the two cannot be read, both are cleared, so a key is never returned with the IV
    // missing or the other way round.
    if (!Unbase64(sc.key, &keys.key) || !Unbase64(sc.iv, &keys.iv)) {
        keys.key.clear();
        keys.iv.clear();
    }
    keys.aad.assign(16, 0);
    // An aad that decodes to some other length than 16 counts as unreadable, and the zeros stay.
    if (Unbase64(sc.aad, &aad) && aad.size() == 16) {
        keys.aad = aad;
    }
    if (!aad.empty()) {
        explicit_bzero(aad.data(), aad.size());
    }
    return keys;
}

// The threads use Impl, so they have to be joined before impl_ is destroyed.
Endpoint::~Endpoint()
{
    Stop();
}

// Sets everything up in the order of need and launches the accept thread last. On false, what was
// opened so far stays in Impl; Stop, or the destructor, closes and frees it.
bool Endpoint::Start(std::string *error)
{
    std::string why;
    // Callers may pass null for error; the helpers below always get a string to write to.
    std::string *err = error != nullptr ? error : &why;
    Impl &m = *impl_;
    if (!IsLoopback(m.opt.address)) {
        *err = "only loopback addresses are served: " + m.opt.address;
        return false;
    }
    std::string cert = m.opt.certFile;
    std::string key = m.opt.keyFile;
    // Both files are needed. If one is missing, a new pair is made in the work folder and the one
    // that was named is not used. Only then is there a CA folder, which the package below needs.
    if (cert.empty() || key.empty()) {
        if (m.opt.workDir.empty()) {
            *err = "no folder for the certificates";
            return false;
        }
        if (!MakeTestCertificates(m.opt.workDir, m.opt.address, err)) {
            return false;
        }
        cert = m.opt.workDir + "/server.pem";
        key = m.opt.workDir + "/server.key";
        m.caFolder = m.opt.workDir + "/ca";
    }
    m.ctx = MakeServerContext(cert, key, err);
    if (m.ctx == nullptr) {
        return false;
    }
    m.controlCtx = m.ctx;
    // Naming either control file asks for a separate context. On failure controlCtx is set back to
    // the shared one, which Stop frees once.
    if (!m.opt.controlCertFile.empty() || !m.opt.controlKeyFile.empty()) {
        m.controlCtx = MakeServerContext(m.opt.controlCertFile, m.opt.controlKeyFile, err);
        if (m.controlCtx == nullptr) {
            m.controlCtx = m.ctx;
            return false;
        }
    }
    // Has to exist before ApplyAccept, which writes to it. Non-blocking, so that neither Wake nor
    // the drain in AcceptLoop can hang.
    if (pipe2(m.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        *err = "pipe failed";
        return false;
    }
    m.httpsFd = OpenListener(m.opt.address, m.opt.httpsPort, &m.httpsPort, err);
    if (m.httpsFd < 0) {
        return false;
    }
    // Opened even if the scenario refuses control connections, so that the port number is known.
    // ApplyAccept closes it again further down.
    m.controlFd = OpenListener(m.opt.address, m.opt.controlPort, &m.controlPort, err);
    if (m.controlFd < 0) {
        return false;
    }
    m.appFd = OpenListener(m.opt.address, m.opt.appPort, &m.appPort, err);
    if (m.appFd < 0) {
        return false;
    }
    // The package is optional: failures here go to the trace and into a string of their own, and
    // Start carries on without it.
    if (m.opt.caPackagePort != 0) {
        std::string why;
        if (m.caFolder.empty() || !MakeCaPackage(m.caFolder + "/ca.pem", &m.caPackage, &why)) {
            m.Trace("ca package not served: " + (m.caFolder.empty() ? std::string("no CA of this run") : why));
        } else {
            m.packageFd = OpenListener(m.opt.address, m.opt.caPackagePort, &m.packagePort, &why);
            if (m.packageFd < 0) {
                m.Trace("ca package not served: " + why);
            }
        }
    }
    if (!m.media->Start(err)) {
        return false;
    }
    if (m.makeClip && m.opt.cast.clipPath.empty()) {
        *err = "no folder for the cast's clip";
        return false;
    }
    // The clip has to be written before Load reads it.
    if (m.makeClip && !MakeTestClip(m.opt.cast.clipPath, m.opt.castClip, err)) {
        return false;
    }
    if (!m.opt.cast.clipPath.empty() && !m.caster->Load(err)) {
        return false;
    }
    if (m.sound != nullptr && !m.sound->Load(err)) {
        return false;
    }
    // The port is known only once the sink has started; the capabilities sent to the client
    // announce this number.
    m.projectPort = m.media->port();
    {
        std::lock_guard<std::mutex> guard(m.lock);
        m.ApplyAccept();
    }
    m.acceptor = std::thread(&Impl::AcceptLoop, &m);
    return true;
}

// The order matters: wake the waiters, end accepting, stop the media, close the connections, join
// their threads, and only then close descriptors and free contexts. The recorded requests, frames
// and sessions stay readable afterwards.
void Endpoint::Stop()
{
    Impl &m = *impl_;
    // The exchange lets one caller through; a second call, such as the destructor's after an
    // explicit Stop, returns at once.
    if (m.stop.exchange(true)) {
        return;
    }
    {
        // stop was set without the lock. Taking it before the notify means that a waiter which
        // still saw stop as false is already asleep, so it cannot miss the wake-up.
        std::lock_guard<std::mutex> guard(m.lock);
        m.changed.notify_all();
    }
    // Joined before the connections are collected, so that no new one can be added behind the loop
    // below. After a failed Start there is no such thread.
    if (m.acceptor.joinable()) {
        m.Wake();
        m.acceptor.join();
    }
    // Without Impl::lock, and in the reverse of the order in which they were made.
    m.StopSound();
    m.caster->Stop();
    m.media->Stop();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> guard(m.lock);
        for (auto &c : m.conns) {
            c->Close();
        }
        // The threads are moved out and joined with the lock free, because each one takes the lock
        // at the end of Serve; joining under it would hang.
        workers.swap(m.workers);
    }
    for (auto &t : workers) {
        t.join();
    }
    std::lock_guard<std::mutex> guard(m.lock);
    // The threads that used these descriptors are gone by now. Setting them to -1 marks them as
    // closed.
    for (int *fd : {&m.httpsFd, &m.controlFd, &m.appFd, &m.packageFd, &m.wake[0], &m.wake[1]}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
    m.control.reset();
    m.conns.clear();
    // The two are often the same context, which must be freed only once.
    if (m.controlCtx != nullptr && m.controlCtx != m.ctx) {
        SSL_CTX_free(m.controlCtx);
    }
    m.controlCtx = nullptr;
    if (m.ctx != nullptr) {
        SSL_CTX_free(m.ctx);
        m.ctx = nullptr;
    }
}

const std::string &Endpoint::address() const { return impl_->opt.address; }
// The ports read 0 until Start has bound them. The package port stays 0 when the package is not
// served.
uint16_t Endpoint::https_port() const { return impl_->httpsPort; }
uint16_t Endpoint::ca_package_port() const { return impl_->packagePort; }
uint16_t Endpoint::control_port() const { return impl_->controlPort; }
uint16_t Endpoint::app_port() const { return impl_->appPort; }
uint16_t Endpoint::project_port() const { return impl_->projectPort; }
MediaSink &Endpoint::media() { return *impl_->media; }
// Empty when the certificate files were supplied by the caller.
std::string Endpoint::ca_folder() const { return impl_->caFolder; }

Scenario Endpoint::scenario() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->sc;
}

void Endpoint::SetScenario(const Scenario &s)
{
    UpdateScenario([&s](Scenario &now) { now = s; });
}

// The change runs with Impl::lock held, so it must not call other Endpoint methods that take the
// lock, or it would hang. Using this instead of scenario() followed by SetScenario() avoids
// undoing a change that another thread made in between.
void Endpoint::UpdateScenario(const std::function<void(Scenario &)> &change)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    change(impl_->sc);
    // Before Start and after Stop there is no listener to adjust; the new scenario is just stored.
    if (impl_->ctx != nullptr && !impl_->stop) {
        impl_->ApplyAccept();
    }
}

std::vector<HttpRequest> Endpoint::Requests() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->requests;
}

std::vector<ControlFrame> Endpoint::Frames() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->frames;
}

// Copies the records, those of closed connections and failed handshakes included.
std::vector<TlsSession> Endpoint::Sessions() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    std::vector<TlsSession> out;
    for (const auto &s : impl_->sessions) {
        out.push_back(*s);
    }
    return out;
}

size_t Endpoint::FrameCount(uint16_t id) const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return static_cast<size_t>(std::count_if(impl_->frames.begin(), impl_->frames.end(),
                                             [id](const ControlFrame &f) { return f.error.empty() && f.id == id; }));
}

// Handshakes completed since the start, not connections now open.
size_t Endpoint::ControlConnections() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->controlHandshaken;
}

// Searches from the first record, so a request that came before the call counts as well. An empty
// action matches any request, and skip = 1 waits for the second match. On a timeout *out is left
// alone.
bool Endpoint::WaitRequest(const std::string &action, std::chrono::milliseconds bound, HttpRequest *out, size_t skip)
{
    std::unique_lock<std::mutex> guard(impl_->lock);
    const HttpRequest *found = nullptr;
    bool ok = impl_->changed.wait_for(guard, bound, [&] {
        size_t seen = 0;
        for (const auto &r : impl_->requests) {
            if (action.empty() || r.Action() == action) {
                if (seen++ == skip) {
                    // The pointer stays good until the copy below, because the lock is held from
                    // the moment the predicate succeeds and the vector cannot grow.
                    found = &r;
                    return true;
                }
            }
        }
        return false;
    });
    if (ok && out != nullptr) {
        *out = *found;
    }
    return ok;
}

bool Endpoint::WaitFrame(uint16_t id, std::chrono::milliseconds bound, ControlFrame *out, size_t skip)
{
    std::unique_lock<std::mutex> guard(impl_->lock);
    const ControlFrame *found = nullptr;
    bool ok = impl_->changed.wait_for(guard, bound, [&] {
        size_t seen = 0;
        for (const auto &f : impl_->frames) {
            // seen++ has to stand last: only frames that are whole and have the wanted id are
            // counted against skip.
            if (f.error.empty() && f.id == id && seen++ == skip) {
                found = &f;
                return true;
            }
        }
        return false;
    });
    if (ok && out != nullptr) {
        *out = *found;
    }
    return ok;
}

bool Endpoint::WaitControlConnections(size_t n, std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> guard(impl_->lock);
    return impl_->changed.wait_for(guard, bound, [&] { return impl_->controlHandshaken >= n; });
}

// Also true at once if no control connection was ever made, so wait for the connection first.
bool Endpoint::WaitControlClosed(std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> guard(impl_->lock);
    return impl_->changed.wait_for(guard, bound, [&] { return impl_->control == nullptr; });
}

// Sends one framed payload on the newest control connection; false when there is none or the write
// fails.
bool Endpoint::SendPayload(const std::vector<uint8_t> &payload)
{
    std::shared_ptr<TlsConn> conn;
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        conn = impl_->control;
    }
    return conn != nullptr && impl_->SendOn(*conn, payload);
}

// Sends the bytes as they are, without framing or serial, so a test can send damaged or partial
// frames.
bool Endpoint::SendRaw(const std::vector<uint8_t> &bytes)
{
    std::shared_ptr<TlsConn> conn;
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        conn = impl_->control;
    }
    return conn != nullptr && conn->Write(bytes.data(), bytes.size());
}

bool Endpoint::SendRawParts(const std::vector<std::vector<uint8_t>> &parts, std::chrono::milliseconds gap)
{
    std::shared_ptr<TlsConn> conn;
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        conn = impl_->control;
    }
    if (conn == nullptr) {
        return false;
    }
    // The pause is the peer's behaviour under test, not a wait for a result;
    // it ends early on Stop.
    return conn->WriteParts(parts, [this, gap] {
        std::unique_lock<std::mutex> guard(impl_->lock);
        impl_->changed.wait_for(guard, gap, [this] { return impl_->stop.load(); });
    });
}

// Connections do not know their port, so the session records translate: port name to connection
// number, and the number to a live connection. Sessions that have ended match nothing. The names
// are those AcceptLoop gives: https, control, app and package.
void Endpoint::ResetConnections(const std::string &port)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    for (const auto &session : impl_->sessions) {
        if (session->port != port) {
            continue;
        }
        for (const auto &conn : impl_->conns) {
            if (conn->number() == session->connection) {
                conn->Reset();
            }
        }
    }
}

std::vector<AppFrame> Endpoint::AppFrames() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->appFrames;
}

bool Endpoint::WaitAppFrame(uint32_t type, std::chrono::milliseconds bound, AppFrame *out, size_t skip)
{
    std::unique_lock<std::mutex> guard(impl_->lock);
    const AppFrame *found = nullptr;
    bool ok = impl_->changed.wait_for(guard, bound, [&] {
        size_t seen = 0;
        for (const auto &f : impl_->appFrames) {
            // As in WaitFrame, the count comes last, so oversized frames, which carry an error,
            // are never counted.
            if (f.error.empty() && f.type == type && seen++ == skip) {
                found = &f;
                return true;
            }
        }
        return false;
    });
    if (ok && out != nullptr) {
        *out = *found;
    }
    return ok;
}

size_t Endpoint::AppConnections() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->appHandshaken;
}

bool Endpoint::WaitAppConnections(size_t n, std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> guard(impl_->lock);
    return impl_->changed.wait_for(guard, bound, [&] { return impl_->appHandshaken >= n; });
}

// True at once when there is no app connection yet, as with WaitControlClosed.
bool Endpoint::WaitAppClosed(std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> guard(impl_->lock);
    return impl_->changed.wait_for(guard, bound, [&] { return impl_->app == nullptr; });
}

bool Endpoint::SendApp(uint32_t type, uint32_t session, const std::vector<uint8_t> &body)
{
    return SendAppRaw(EncodeAppFrame(type, session, body));
}

// Sends the bytes unframed on the newest app connection; SendApp comes through here after framing.
bool Endpoint::SendAppRaw(const std::vector<uint8_t> &bytes)
{
    std::shared_ptr<TlsConn> conn = impl_->CurrentApp();
    return conn != nullptr && conn->Write(bytes.data(), bytes.size());
}

void Endpoint::CloseApp()
{
    std::shared_ptr<TlsConn> conn = impl_->CurrentApp();
    if (conn != nullptr) {
        conn->Close();
    }
}

// The connection's own thread clears the control pointer a little later, so use WaitControlClosed
// to know that it is gone.
void Endpoint::CloseControl()
{
    std::shared_ptr<TlsConn> conn;
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        conn = impl_->control;
    }
    if (conn != nullptr) {
        conn->Close();
    }
}

// Makes the builder in the unnamed namespace available to callers outside, who get the same text
// that OnFrame sends by default for this port and scenario.
std::string DefaultMediaCapsFor(uint16_t port, const Scenario &scenario)
{
    return DefaultMediaCaps(port, scenario);
}

}  // namespace endpoint
