// The endpoint stand-in: the room board's side of a projection session, for
// tests and for trying the client by hand. It listens on one loopback address
// with three TLS ports (the HTTPS interface, the control channel and the app
// channel), makes its own CA and server certificate per run (or takes the
// ones it is given), answers the session-id, certificate and authorisation
// requests and the control messages from a scenario, records every HTTP
// request and every decoded control frame, and lets a test inject any
// message and wait, with a bound, for a recorded one. Asked for a mirror
// cast, it grants a session with fresh keys and casts its screen (a clip)
// through its media socket with the caster (endpoint_media_caster.h).
//
// Nothing of the client is shared: the framing below is the stand-in's own.
#ifndef ENDPOINT_STANDIN_H
#define ENDPOINT_STANDIN_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "endpoint_media_caster.h"
#include "endpoint_media_sink.h"
#include "endpoint_sound_caster.h"

#define ENDPOINT_STANDIN_API __attribute__((visibility("default")))

namespace endpoint {

// Control message ids the stand-in speaks.
enum : uint16_t {
    kMsgConnect = 20000,
    kMsgQuit = 20001,
    kMsgHeart = 20003,
    kMsgEncoderParams = 20007,
    kMsgSubmitData = 20004,
    kMsgSendAux = 20005,
    kMsgVersionReq = 30000,
    kMsgTokenReq = 30002,
    kMsgMediaCap = 30005,
    kMsgSupport4K = 40003,
    kMsgConnectResult = 21000,
    kMsgHeartAnswer = 21003,
    kMsgSubmitDataResult = 21004,
    kMsgQuitInd = 21005,
    kMsgSendAuxInd = 21006,
    kMsgSendAuxResult = 21010,
    kMsgReconnectAck = 22000,
    kMsgVersionInfo = 31000,
    kMsgTokenResult = 31002,
    kMsgMediaCapResult = 31005,
    kMsgRemoteDevCap = 40004,
    kMsgMirrorRequest = 50003,
    kMsgMirrorStream = 50005,
    kMsgMirrorResult = 51003,
    kMsgMirrorRelease = 52001,
};

// Largest control payload the stand-in accepts from a client; a frame that
// claims more is recorded as an error and its connection is dropped.
constexpr uint32_t kMaxPayload = 1u << 20;

// One HTTP request as it arrived.
struct ENDPOINT_STANDIN_API HttpRequest {
    std::string method;
    std::string target;  // path and query, e.g. "/action.cgi?ActionID=WEB_RequestSessionID"
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
    std::string body;
    int connection = 0;  // number of the TLS connection it came on (1, 2, ...)

    // Value of the first header of that name (case-insensitive); empty when none.
    std::string Header(const std::string &name) const;
    bool HasHeader(const std::string &name) const;
    // "WEB_RequestSessionID" etc.: the ActionID of the target; empty when none.
    std::string Action() const;
};

// One control message the client sent, decoded from its frame.
struct ControlFrame {
    std::string tag;          // the four tag bytes
    uint32_t serial = 0;      // the digits of the tag ("[07]" 7, "[123" 123)
    uint32_t length = 0;      // payload length of the outer frame
    std::string magic;        // "dddd" expected
    uint16_t id = 0;
    uint16_t subId = 0;
    uint32_t innerLength = 0; // N of the inner header
    std::string transmitId;   // the transmission id field up to its first NUL
    std::vector<uint8_t> transmitField;  // the whole field (31 or 64 bytes)
    std::vector<uint8_t> body;
    std::vector<uint8_t> raw; // every byte of the frame
    int connection = 0;       // control connection number (1, 2, ...)
    std::string error;        // non-empty when the frame could not be read
};

// App-channel link types, as the endpoint reads them.
enum : uint32_t {
    kAppData = 0,
    kAppRegister = 2,
    kAppUnregister = 3,
    kAppSession = 4,
};

// Largest app-frame body the stand-in accepts from a client; a frame that
// claims more is recorded as an error and its connection is dropped.
constexpr uint32_t kMaxAppBody = 4096;

// One app-channel frame the client sent: three big-endian words, then the body.
struct AppFrame {
    uint32_t type = 0;
    uint32_t length = 0;     // body length field
    uint32_t session = 0;
    std::vector<uint8_t> body;
    int connection = 0;      // number of the TLS connection it came on
    std::string error;       // non-empty when the frame could not be read
};

// One TLS connection the stand-in accepted on any port.
struct TlsSession {
    std::string port;          // "https", "control" or "app"
    int connection = 0;
    bool handshakeDone = false;
    std::string version;       // negotiated, e.g. "TLSv1.2"
    std::string cipher;        // negotiated suite
    uint16_t helloLegacyVersion = 0;          // ClientHello's version field
    std::vector<uint16_t> helloVersions;      // supported_versions offered, empty when absent
    std::vector<std::string> helloCiphers;    // suites offered, by name where known
};

// Server-Feature bit of the mouse feature: the endpoint takes the cursor as
// a stream of its own.
constexpr uint32_t kServerFeatureMouse = 2;

// How the stand-in answers. Every member can be changed while it runs.
struct Scenario {
    // Session-id answer.
    int sessionException = -1;   // >= 0: refuse with success 0 and this exception id
    bool newVersion = true;      // sends "version" and "sitenameBase64"
    std::string siteName = "Meeting Room 1";
    uint32_t useStandEncrypt = 0;
    uint32_t supportRemote = 1;
    uint32_t serverFeature = kServerFeatureMouse;
    uint32_t terminalType = 0;
    std::string terminalVer = "V600R001";
    std::string aesMode = "1";
    std::string sessionId = "5e55104e0001";
    uint32_t sessionAnswerDelayMs = 0;  // the session-id answer waits this long
    // Certificate answer: 0 accepts, otherwise refuses with this error id.
    uint32_t certificateErrorId = 0;
    // Authorisation answers: this many undecided answers (no "auth"), then the
    // decision; grant or refusal.
    uint32_t undecidedAnswers = 0;
    bool grant = true;
    std::string transmitId = "TX-7f3a2c";
    std::string controlId = "CTRL-19";
    uint32_t serial = 7;
    std::string newSessionId = "5e55104e0002";
    // Key material for the grant (texts as sent; base64 when standard encryption).
    std::string key = "0123456789abcdef0123456789abcdef";
    std::string iv = "fedcba9876543210";
    std::string aad = "aad-aad-aad-aad!";

    // Control channel.
    bool acceptControl = true;     // false: the control port refuses connections
    bool answerConnect = true;     // 21000 (first CONNECT after a grant) / 22000 (later ones)
    bool ackReconnect = true;      // 22000 for a CONNECT on a later connection
    bool answerHeartbeat = true;   // 21003 for each 20003
    bool answerMediaCaps = true;   // 31005 and 40004 for 30005
    std::string mediaCapsJson;     // empty: a default answer
    std::string deviceCapsJson;    // empty: a default answer
    std::string latestVersion = "2.1.0";  // 31000 for 30000
    bool closeOnQuit = true;       // drop the connection after 20001
    // Share start: when set, a token request (30002) is answered with 31002
    // carrying tokenResult, a capability submission (20004) with the codec
    // information 21004 (codecInfo; empty: a 1080p30 H.264 record), and the
    // start request (20005) with its acceptance 21010 (0) and the report
    // that the share runs (21006); else the test answers them.
    bool answerShareStart = false;
    uint32_t tokenResult = 0;
    std::vector<uint8_t> codecInfo;

    // Mirror cast. The default capabilities announce this mirror control
    // type (1: the client asks for trust first; 2: it asks at once) and,
    // when announceImageControl is set, image control with its switch
    // (1: mirroring allowed, 0: the client refuses to start it).
    uint32_t mirrorControlType = 1;
    bool announceImageControl = false;
    uint32_t imageControlSwitch = 1;
    // When set, a mirror-cast request (50003) is answered with 51003: cmdID
    // 1 with mirrorResult (0: fresh keys and the multiplex ids of
    // mirrorMultiplexIndex, the cast waits for 50005), cmdID 0 by stopping
    // the cast; else the test answers.
    bool answerMirror = false;
    int32_t mirrorResult = 0;
    uint32_t mirrorMultiplexIndex = 0;  // low 7 bits
    // Reason of the endpoint's own end of a cast (52001) when it comes from
    // the cast's time limit (CasterOptions::endAfter).
    uint32_t mirrorEndReason = 8;
    // How the cast's sound goes (with Options::sound naming a WAV file). The
    // default media capabilities offer what it needs: an Opus entry that
    // speaks zovEVE for the Opus forms; for PCM no Opus entry, so that the
    // client takes the endpoint's PCM.
    SoundForm castSound;

    // App channel: when set, each register frame (type 2) is answered with a
    // session frame (type 4, body the app name with its NUL) carrying
    // appSessionBase, then appSessionBase + 1, ...; else the test answers.
    bool answerAppRegister = false;
    uint32_t appSessionBase = 7;
};

struct Options {
    std::string address = "127.0.0.1";  // loopback only: anything else is refused
    uint16_t httpsPort = 0;   // 0: chosen by the system
    uint16_t controlPort = 0;
    uint16_t appPort = 0;
    // The CA package "newCA.tgz" (the per-run CA) over HTTPS at GET
    // /newCA.tgz on this port, as an endpoint serves it on 443 for the
    // client's certificate update; 0: not served. A port that cannot be
    // opened (443 needs the right to bind it) is traced and left out.
    uint16_t caPackagePort = 0;
    std::string workDir;      // where the per-run CA and certificate go; required
    std::string certFile;     // both given: use them instead of making a pair
    std::string keyFile;
    // Given: the control and app ports present this pair instead.
    std::string controlCertFile;
    std::string controlKeyFile;
    // The media sink's UDP port, announced as "projectPort" by the default
    // media capabilities (0: chosen by the system), and the length of the
    // multiplex id in front of each packet the client's streams send.
    uint16_t projectPort = 0;
    uint32_t mediaMultiplexLen = 2;
    // The media sink's Annex B files of H.264 streams: the folder and, by
    // payload type, the file names (MediaSinkOptions).
    std::string mediaDir;
    std::map<uint8_t, std::string> h264Files;
    // Opus streams: payload type -> Ogg Opus file name in mediaDir.
    std::map<uint8_t, std::string> opusFiles;
    // The media sink's receiver feedback (off unless enabled).
    FeedbackOptions mediaFeedback;
    // The cast of a mirror session: its clip, payload type, loss, time
    // limit (its trace and end callback are the stand-in's). Without a clip
    // and with makeCastClip, Start makes castClip as "cast.264" in workDir.
    CasterOptions cast;
    bool makeCastClip = false;
    ClipOptions castClip;
    // The endpoint's sound beside the cast: sent while a cast runs when a
    // WAV file is named (its trace is the stand-in's).
    SoundOptions sound;
    Scenario scenario;
    // Called (on a stand-in thread) for each request and each frame; for the
    // program's console. May be empty.
    std::function<void(const std::string &)> trace;
};

// Makes a CA and a server certificate for address (RSA 2048, the address as
// common name and IP subject alternative name) under dir: "ca/ca.pem",
// "server.pem" and "server.key" (mode 0600). False with a reason on failure.
bool ENDPOINT_STANDIN_API MakeTestCertificates(const std::string &dir, const std::string &address,
                                               std::string *error);

// The eight-letter local projection code the endpoint shows for a dotted
// IPv4 address: the address (least significant byte first) in base 26 with
// the password bits zero. Empty for a text that is not an address.
std::string ENDPOINT_STANDIN_API ProjectionCode(const std::string &address);

// The media capabilities the stand-in answers by default for a scenario,
// announcing port as "projectPort" (a relay in front of the sink announces
// its own).
std::string ENDPOINT_STANDIN_API DefaultMediaCapsFor(uint16_t port, const Scenario &scenario);

// Outer frame and inner messages as the endpoint sends them.
std::vector<uint8_t> ENDPOINT_STANDIN_API EncodeFrame(uint32_t serial, const std::vector<uint8_t> &payload);
// Frame with any length field, for hostile input.
std::vector<uint8_t> ENDPOINT_STANDIN_API EncodeFrameWithLength(uint32_t serial, uint32_t length,
                                                                const std::vector<uint8_t> &payload);
// "dddd" message: id, sub id, N, then the data.
std::vector<uint8_t> ENDPOINT_STANDIN_API DataMessage(uint16_t id, const std::vector<uint8_t> &data,
                                                      uint16_t subId = 0);
// "cccc" message: id, sub id, p1, p2.
std::vector<uint8_t> ENDPOINT_STANDIN_API ParamMessage(uint16_t id, uint32_t p1 = 0, uint32_t p2 = 0,
                                                       uint16_t subId = 0);
// App-channel frame: type, body length and session id big-endian, then the body.
std::vector<uint8_t> ENDPOINT_STANDIN_API EncodeAppFrame(uint32_t type, uint32_t session,
                                                         const std::vector<uint8_t> &body);
// The same with any length field, for hostile input.
std::vector<uint8_t> ENDPOINT_STANDIN_API EncodeAppFrameWithLength(uint32_t type, uint32_t length, uint32_t session,
                                                                   const std::vector<uint8_t> &body);

// Text with its NUL as message data.
std::vector<uint8_t> ENDPOINT_STANDIN_API TextData(const std::string &text);

// Reads the client's frames from a byte stream: whole frames out, the rest
// kept. S is 64 with standard encryption, else 31.
class ENDPOINT_STANDIN_API FrameReader {
public:
    explicit FrameReader(uint32_t transmitFieldSize);
    // Adds bytes; returns the frames completed by them. A frame whose length
    // exceeds kMaxPayload yields one frame with error set and makes failed() true.
    std::vector<ControlFrame> Add(const uint8_t *data, size_t size);
    bool failed() const { return failed_; }
    size_t pending() const { return buffer_.size(); }
    void set_transmit_field_size(uint32_t s) { transmitFieldSize_ = s; }

private:
    ControlFrame DecodeOne(const std::vector<uint8_t> &frame) const;

    uint32_t transmitFieldSize_;
    std::vector<uint8_t> buffer_;
    bool failed_ = false;
};

class ENDPOINT_STANDIN_API Endpoint {
public:
    explicit Endpoint(Options options);
    ~Endpoint();
    Endpoint(const Endpoint &) = delete;
    Endpoint &operator=(const Endpoint &) = delete;

    // Makes or loads the certificate and opens the three ports; false with a
    // reason when something failed.
    bool Start(std::string *error = nullptr);
    void Stop();

    const std::string &address() const;
    uint16_t https_port() const;
    // The CA package's port (0 when it is not served).
    uint16_t ca_package_port() const;
    uint16_t control_port() const;
    uint16_t app_port() const;
    uint16_t project_port() const;
    // The media sink on project_port(). Each grant the stand-in gives keys it
    // with the grant's media keys, as the client derives them.
    MediaSink &media();
    // The keys a grant of the scenario gives the client's media streams.
    static MediaKeys GrantKeys(const Scenario &scenario);
    // The caster of mirror sessions (its counts, loss, destination).
    MediaCaster &caster();
    // The multiplex ids of a mirror session for a multiplex index: stream
    // type 2 in bits 1-2, the index in bits 3-9, bit 0 set for RTCP.
    static uint32_t MirrorMultiplexId(uint32_t index, bool rtcp);
    // The sound caster of mirror sessions; null without a WAV file.
    SoundCaster *sound();
    // The multiplex ids of the endpoint's sound as the client receives it:
    // stream type 0, bit 10 set, the index in bits 3-9, bit 0 for RTCP.
    static uint32_t SoundMultiplexId(uint32_t index, bool rtcp);
    // The newest mirror session the stand-in granted (keys as the 51003 gave
    // them; active until stopped by either side).
    struct MirrorSession {
        bool active = false;
        MediaKeys keys;
        uint32_t rtpMultiplexId = 0;
        uint32_t rtcpMultiplexId = 0;
    };
    MirrorSession Mirror() const;
    // The endpoint ends the cast: stops it and sends 52001 with rootType and
    // reason. False without a control connection.
    bool EndMirror(uint32_t reason, const std::string &rootType = "MirrorCastRelease");
    // Folder holding the CA certificate "ca.pem" that issued the server's
    // certificate (for PontivarSetTls); empty when a certificate was given.
    std::string ca_folder() const;

    Scenario scenario() const;
    void SetScenario(const Scenario &s);
    void UpdateScenario(const std::function<void(Scenario &)> &change);

    // Recorded traffic, in arrival order.
    std::vector<HttpRequest> Requests() const;
    std::vector<ControlFrame> Frames() const;
    std::vector<TlsSession> Sessions() const;
    size_t FrameCount(uint16_t id) const;
    size_t ControlConnections() const;  // accepted and handshaken

    // Waits until a request with that ActionID (after skip others of it)
    // arrived; empty action matches any.
    bool WaitRequest(const std::string &action, std::chrono::milliseconds bound, HttpRequest *out = nullptr,
                     size_t skip = 0);
    // Waits until a frame with that id (after skip others of it) arrived.
    bool WaitFrame(uint16_t id, std::chrono::milliseconds bound, ControlFrame *out = nullptr, size_t skip = 0);
    bool WaitControlConnections(size_t n, std::chrono::milliseconds bound);
    // Waits until the current control connection is gone (closed by either side).
    bool WaitControlClosed(std::chrono::milliseconds bound);

    // Writes to the current control connection: a payload framed with the
    // session serial, or raw bytes as one TLS record. False without a connection.
    bool SendPayload(const std::vector<uint8_t> &payload);
    bool SendRaw(const std::vector<uint8_t> &bytes);
    // Each part as its own TLS record, waiting gap between them.
    bool SendRawParts(const std::vector<std::vector<uint8_t>> &parts, std::chrono::milliseconds gap);
    // Drops the current control connection.
    void CloseControl();
    // App channel: the frames the client sent, in arrival order.
    std::vector<AppFrame> AppFrames() const;
    // Waits until an app frame of that type (after skip others of it) arrived.
    bool WaitAppFrame(uint32_t type, std::chrono::milliseconds bound, AppFrame *out = nullptr, size_t skip = 0);
    size_t AppConnections() const;  // accepted and handshaken
    bool WaitAppConnections(size_t n, std::chrono::milliseconds bound);
    // Waits until the current app connection is gone (closed by either side).
    bool WaitAppClosed(std::chrono::milliseconds bound);
    // Writes to the current app connection: one frame, or raw bytes as one
    // TLS record. False without a connection.
    bool SendApp(uint32_t type, uint32_t session, const std::vector<uint8_t> &body);
    bool SendAppRaw(const std::vector<uint8_t> &bytes);
    // Drops the current app connection.
    void CloseApp();

    // Drops every connection of a port ("https", "control" or "app") with a
    // TCP reset, as a peer that vanished; the listener stays.
    void ResetConnections(const std::string &port);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace endpoint

#endif  // ENDPOINT_STANDIN_H
