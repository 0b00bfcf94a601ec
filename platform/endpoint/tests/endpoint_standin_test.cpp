// The endpoint stand-in against a plain OpenSSL client: its framing and frame
// reader, the HTTPS answers of the connect conversation, the control answers,
// the recording, the TLS it speaks and the control port that can refuse.
#include "endpoint_standin.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_udp.h"
#include "nuvi_testing.h"
#include "zir_peer.h"

namespace {

using endpoint::ControlFrame;
using endpoint::Endpoint;
using endpoint::FrameReader;
using Bytes = std::vector<uint8_t>;
// The longest a test waits for something that should happen. Checks that nothing is there pass
// zero instead, so they cost no time.
constexpr std::chrono::milliseconds kBound{10000};

// Joins the parts in order. Handing several frames to one Client::Write this way puts them on the
// wire back to back, which is how the tests make the endpoint cut coalesced frames apart.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// A client message as the projection client frames it: tag, LE length,
// "dddd", id, sub id, N, the transmission id field of s bytes, the body.
Bytes ClientFrame(uint16_t id, const std::string &transmitId, size_t s, const Bytes &body, uint16_t subId = 0)
{
    // The id field has a fixed width of s bytes and starts out zeroed. "TX" with s 31 gives two
    // letters and 29 zeros, an id of s bytes fills the field with no terminator, and a longer one
    // is cut at s.
    Bytes data(s, 0);
    std::memcpy(data.data(), transmitId.data(), std::min(s, transmitId.size()));
    data.insert(data.end(), body.begin(), body.end());
    // The serial is fixed at 7, so these frames carry the tag "[07]". The full size is 8 bytes of
    // outer header, 12 of inner header, s and the body: a heartbeat with s 31 and no body is 8 +
    // 12 + 31 = 51 bytes.
    return endpoint::EncodeFrame(7, endpoint::DataMessage(id, data, subId));
}

// Pins the outer header byte by byte: four bytes of tag, then the payload length with its low byte
// first. The frame reader and Client::ReadFrame both rest on this layout.
TEST(EndpointFraming, OuterFrameCarriesTagAndLittleEndianLength)
{
    // The tag field stays four bytes wide whatever the serial. One digit is padded to two, and a
    // serial of three digits pushes the closing bracket out, so 123 gives "[123".
    struct Case {
        uint32_t serial;
        std::string tag;
    } cases[] = {{7, "[07]"}, {0, "[00]"}, {99, "[99]"}, {123, "[123"}};
    for (const Case &c : cases) {
        // The payload is 0x0102 = 258 bytes long, so the two low length bytes differ and a swapped
        // byte order would show: 02 01 00 00 is expected. The whole frame is 266 bytes.
        Bytes f = endpoint::EncodeFrame(c.serial, Bytes(0x0102, 0xAB));
        ASSERT_EQ(f.size(), 8u + 0x0102u);
        EXPECT_EQ(std::string(f.begin(), f.begin() + 4), c.tag) << c.serial;
        EXPECT_EQ(Bytes(f.begin() + 4, f.begin() + 8), (Bytes{0x02, 0x01, 0x00, 0x00}));
    }
}

// Inside the outer frame the numbers run the other way, high byte first. Id 21003 is 0x520B and
// 31005 is 0x791D, which is how they appear in the expected bytes.
TEST(EndpointFraming, InnerFormsAreBigEndian)
{
    // The sub id is the last argument but is written directly after the id, ahead of the two
    // 32-bit parameters. A message of this form is 16 bytes.
    EXPECT_EQ(endpoint::ParamMessage(21003, 0x01020304, 0x0A0B0C0D, 5),
              (Bytes{'c', 'c', 'c', 'c', 0x52, 0x0B, 0x00, 0x05, 1, 2, 3, 4, 0x0A, 0x0B, 0x0C, 0x0D}));
    // The length word counts the data only, here 3: the two braces and the zero byte that TextData
    // puts after a text.
    EXPECT_EQ(endpoint::DataMessage(31005, endpoint::TextData("{}")),
              (Bytes{'d', 'd', 'd', 'd', 0x79, 0x1D, 0, 0, 0, 0, 0, 3, '{', '}', 0}));
}

// The reader is told the width of the transmission id field, as the frame itself does not carry
// it. The same layout is therefore read with a width of 31 and one of 64, and then in pieces that
// do not match frame borders.
TEST(EndpointFrameReader, DelimitsAndDecodesClientFrames)
{
    Bytes heart31 = ClientFrame(20003, "TX", 31, {});
    Bytes connect64 = ClientFrame(20000, std::string(64, 'T'), 64, endpoint::TextData("pc"));
    ASSERT_EQ(heart31.size(), 51u);

    FrameReader whole(31);
    auto frames = whole.Add(heart31.data(), heart31.size());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].error, "");
    EXPECT_EQ(frames[0].tag, "[07]");
    EXPECT_EQ(frames[0].serial, 7u);
    EXPECT_EQ(frames[0].id, 20003);
    // The inner length covers the id field and the body together, so a frame without a body still
    // reports 31.
    EXPECT_EQ(frames[0].innerLength, 31u);
    EXPECT_EQ(frames[0].transmitId, "TX");
    // The undecoded bytes of the frame are kept too, outer header included.
    EXPECT_EQ(frames[0].raw, heart31);

    FrameReader full(64);
    frames = full.Add(connect64.data(), connect64.size());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].transmitId, std::string(64, 'T'));  // no terminator in a full field
    EXPECT_EQ(frames[0].body, endpoint::TextData("pc"));

    // One byte at a time, then two frames in one chunk.
    FrameReader split(31);
    // The sum over 51 one-byte calls must be 1: the frame comes out once, and no earlier call
    // yields a partial one.
    size_t got = 0;
    for (uint8_t b : heart31) {
        got += split.Add(&b, 1).size();
    }
    EXPECT_EQ(got, 1u);
    Bytes two = Cat({heart31, ClientFrame(30005, "TX", 31, endpoint::TextData("{}"))});
    // The frames are 51 and 54 bytes, 105 together. Holding back the last 3 delivers the first
    // frame and leaves 102 - 51 = 51 bytes pending; the next call supplies the 3 and empties the
    // buffer.
    frames = split.Add(two.data(), two.size() - 3);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(split.pending(), two.size() - 3 - heart31.size());
    frames = split.Add(two.data() + two.size() - 3, 3);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].id, 30005);
    EXPECT_EQ(split.pending(), 0u);
}

// Separates two kinds of damage. When the outer length is usable, the bad frame is reported with
// an error and the reader carries on behind it. When the length itself is absurd there is no next
// frame border to find, so the reader gives up for good.
TEST(EndpointFrameReader, MalformedFramesAreReportedNotTrusted)
{
    Bytes good = ClientFrame(20003, "TX", 31, {});
    Bytes badMagic = good;
    // Index 8 is the first byte after the outer header, so the inner form now starts with "cddd".
    badMagic[8] = 'c';
    Bytes badInner = good;
    // The inner length takes bytes 16 to 19 of the frame, high byte first, so index 19 is its low
    // byte.
    badInner[19] = 30;  // N says 30, 31 bytes follow
    // Ten bytes of data cannot hold the 31-byte id field, although both lengths in the frame agree
    // with each other.
    Bytes shortField = endpoint::EncodeFrame(7, endpoint::DataMessage(20003, Bytes(10, 0)));
    // Five bytes of payload end in the middle of the id, before the inner header is complete.
    Bytes shortHeader = endpoint::EncodeFrame(7, Bytes{'d', 'd', 'd', 'd', 0x4E});
    struct Case {
        const char *name;
        Bytes bytes;
    } cases[] = {{"magic", badMagic}, {"inner length", badInner}, {"field", shortField}, {"header", shortHeader}};
    for (const Case &c : cases) {
        FrameReader r(31);
        auto frames = r.Add(c.bytes.data(), c.bytes.size());
        ASSERT_EQ(frames.size(), 1u) << c.name;
        EXPECT_NE(frames[0].error, "") << c.name;
        EXPECT_FALSE(r.failed()) << c.name;  // delimited, so the stream goes on
        // The same reader gets an intact frame next. It decodes without error only if the bad one
        // was consumed to its last byte.
        frames = r.Add(good.data(), good.size());
        ASSERT_EQ(frames.size(), 1u) << c.name;
        EXPECT_EQ(frames[0].error, "") << c.name;
    }
    FrameReader hostile(31);
    // The length is chosen close to the top of 32 bits: adding the 8 header bytes gives
    // 0x100000000, which wraps to 0. A reader that computed the frame's end in 32 bits would take
    // this for a tiny frame instead of an enormous one.
    Bytes huge = endpoint::EncodeFrameWithLength(7, 0xFFFFFFF8u, {});
    auto frames = hostile.Add(huge.data(), huge.size());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_NE(frames[0].error, "");
    EXPECT_TRUE(hostile.failed());
    // Failure is final: even a well-formed frame yields nothing afterwards, since its position in
    // the stream can no longer be known.
    EXPECT_TRUE(hostile.Add(good.data(), good.size()).empty());
}

// A plain OpenSSL client with bounded reads.
class Client {
public:
    // Connects and shakes hands at once, and reports the outcome through tcp() and up() instead of
    // throwing. When the TCP connect fails ssl_ stays null, so reads and writes belong behind a
    // check of up(). The highest version comes before the lowest in the argument list.
    Client(const std::string &address, uint16_t port, const std::string &caFolder, int maxVersion = TLS1_3_VERSION,
           int minVersion = TLS1_2_VERSION)
    {
        ctx_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_min_proto_version(ctx_, minVersion);
        SSL_CTX_set_max_proto_version(ctx_, maxVersion);
        // OpenSSL looks certificates up in a folder by hashed file names, so ca.pem is also loaded
        // by its own name. The handshake then does not depend on the folder holding such hashed
        // entries.
        SSL_CTX_load_verify_locations(ctx_, nullptr, caFolder.c_str());
        std::string ca = caFolder + "/ca.pem";
        SSL_CTX_load_verify_locations(ctx_, ca.c_str(), nullptr);
        // With peer verification on, a certificate that does not chain to the loaded CA fails the
        // handshake, and up() stays false.
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        // The timeouts are set before connecting, so they cover the handshake as well as later
        // reads and writes. A silent endpoint then makes a read fail after 10 seconds instead of
        // hanging the test run.
        timeval tv{10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
        if (connect(fd_, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) != 0) {
            return;
        }
        tcp_ = true;
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        // Ties verification to the address dialled: the certificate has to name this IP address.
        // Without it any certificate from the same CA would pass.
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), address.c_str());
        up_ = SSL_connect(ssl_) == 1;
        // OpenSSL keeps its error queue per thread. A refused handshake is an expected result in
        // some tests, and its entries would otherwise stay behind for later OpenSSL calls on this
        // thread.
        ERR_clear_error();
    }
    ~Client()
    {
        // There is no TLS object after a failed TCP connect or after Reset(). The socket is closed
        // separately because SSL_set_fd leaves ownership of the descriptor with the caller.
        if (ssl_ != nullptr) {
            SSL_free(ssl_);
        }
        close(fd_);
        SSL_CTX_free(ctx_);
    }
    // Leaves with a TCP reset instead of an orderly close.
    void Reset()
    {
        // Lingering switched on with a time of zero makes close() drop the connection with a
        // reset. The members are then cleared so that the destructor does not free or close the
        // same things again.
        linger l{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
        SSL_free(ssl_);
        ssl_ = nullptr;
        close(fd_);
        fd_ = -1;
    }
    // The two flags tell a refused port from a refused handshake: tcp() true with up() false means
    // that the connection was accepted but TLS failed.
    bool tcp() const { return tcp_; }
    bool up() const { return up_; }
    // Succeeds only when all bytes were taken. Small writes leave as one TLS record per call,
    // which lets a test choose whether frames are coalesced or split.
    bool Write(const Bytes &b) { return SSL_write(ssl_, b.data(), static_cast<int>(b.size())) == static_cast<int>(b.size()); }
    bool Write(const std::string &s) { return Write(Bytes(s.begin(), s.end())); }
    // Reads until n bytes are there; false when the read times out or ends.
    bool ReadExactly(size_t n, Bytes *out)
    {
        // The result is emptied first, so it holds just this read. On failure it keeps whatever
        // had arrived. Asking for 0 bytes succeeds without touching the connection, which covers
        // frames and responses with no body.
        out->clear();
        uint8_t buf[4096];
        while (out->size() < n) {
            // Asks for no more than is still missing. Bytes of a following frame stay inside the
            // TLS object for the next call, so coalesced answers can be read one at a time.
            int r = SSL_read(ssl_, buf, static_cast<int>(std::min(sizeof(buf), n - out->size())));
            if (r <= 0) {
                return false;
            }
            out->insert(out->end(), buf, buf + r);
        }
        return true;
    }
    // One HTTP response (head and Content-Length body).
    bool ReadHttp(std::string *head, std::string *body)
    {
        // The head is read a byte at a time until the blank line, because the length of the body
        // is unknown until then and reading on could swallow part of the next response.
        std::string in;
        uint8_t c;
        while (in.find("\r\n\r\n") == std::string::npos) {
            if (SSL_read(ssl_, &c, 1) != 1) {
                return false;
            }
            in += static_cast<char>(c);
        }
        *head = in;
        // The header name is matched exactly as spelled, and 16 is the length of the text searched
        // for, so parsing starts at the first digit and stops at the line end. Without the header
        // the body is taken as empty.
        size_t p = in.find("Content-Length: ");
        size_t n = p == std::string::npos ? 0 : std::stoul(in.substr(p + 16));
        Bytes b;
        if (!ReadExactly(n, &b)) {
            return false;
        }
        body->assign(b.begin(), b.end());
        return true;
    }
    // The next frame from the endpoint: its payload.
    bool ReadFrame(Bytes *payload)
    {
        // The first four bytes, the tag, are read but not compared; only the length matters here.
        Bytes head;
        if (!ReadExactly(8, &head)) {
            return false;
        }
        // Low byte first: 02 01 00 00 is 258. The top byte is widened to unsigned before the
        // shift, as a value of 128 or more moved up 24 bits does not fit a signed int.
        uint32_t len = head[4] | (head[5] << 8) | (head[6] << 16) | (uint32_t{head[7]} << 24);
        return ReadExactly(len, payload);
    }

private:
    SSL_CTX *ctx_ = nullptr;
    // Null until TCP is connected, and again after Reset().
    SSL *ssl_ = nullptr;
    int fd_ = -1;
    bool tcp_ = false;
    bool up_ = false;
};

// Extra headers are pasted in as they are, so each one has to bring its own CR LF. The content
// length is computed from the body and is sent even when it is 0.
std::string Post(const std::string &action, const std::string &extraHeaders, const std::string &body)
{
    return "POST /action.cgi?ActionID=" + action + " HTTP/1.1\r\nHost: x\r\n" + extraHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Gives each test its own running endpoint on loopback, with a fresh work folder and ports read
// back from the endpoint. Derived fixtures change the scenario or the options through two hooks
// before the start; tests change the scenario afterwards through UpdateScenario.
class EndpointLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        endpoint::Options o;
        o.address = "127.0.0.1";
        o.workDir = dir_.path();
        // Both hooks run before the endpoint is built, so their settings hold from its first
        // connection. They are called from SetUp and not from a constructor, where a derived
        // override would not be reached.
        Adjust(o.scenario);
        AdjustOptions(o);
        ep_ = std::make_unique<Endpoint>(o);
        std::string error;
        ASSERT_TRUE(ep_->Start(&error)) << error;
        // The ports are not asked for by number here, so tests have to read them from the
        // endpoint. Zero would mean that a port was not opened.
        ASSERT_NE(ep_->https_port(), 0);
        ASSERT_NE(ep_->control_port(), 0);
        ASSERT_NE(ep_->app_port(), 0);
    }
    virtual void Adjust(endpoint::Scenario &) {}
    virtual void AdjustOptions(endpoint::Options &) {}

    // The three requests of a connect, ending with the grant.
    void Authorise()
    {
        // All three requests go over one connection. The authorisation result is asked for once,
        // so the scenario must grant at the first query; one with undecided answers would fail the
        // check at the end.
        Client c(ep_->address(), ep_->https_port(), ep_->ca_folder());
        ASSERT_TRUE(c.up());
        std::string head, body;
        for (const char *action : {"WEB_RequestSessionID", "WEB_RequestCertificate", "WEB_QueryAuthResult"}) {
            ASSERT_TRUE(c.Write(Post(action, "", "")));
            ASSERT_TRUE(c.ReadHttp(&head, &body));
        }
        ASSERT_NE(body.find("\"auth\":1"), std::string::npos) << body;
    }

    // Declared before the endpoint and therefore destroyed after it, so the work folder object
    // outlives the endpoint that was given its path.
    nuvi::testing::TempDir dir_;
    std::unique_ptr<Endpoint> ep_;
};

// Walks one client through session, certificate and authorisation on a single connection, then
// compares what the endpoint recorded with what was sent.
TEST_F(EndpointLive, AnswersTheConnectConversationAndRecordsIt)
{
    ep_->UpdateScenario([](endpoint::Scenario &s) {
        s.siteName = "Room \"7\"";
        s.undecidedAnswers = 2;
    });
    Client c(ep_->address(), ep_->https_port(), ep_->ca_folder());
    ASSERT_TRUE(c.up());
    std::string head, body;
    ASSERT_TRUE(c.Write(Post("WEB_RequestSessionID", "Client-Name: pc\r\nClient-Feature: 1\r\n", "")));
    ASSERT_TRUE(c.ReadHttp(&head, &body));
    // Searching backwards from position 0 can match only at the start, so a result of 0 means
    // "begins with". The same idiom is used throughout these tests.
    EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head;
    EXPECT_EQ(body.rfind("{\"success\":1,\"error\":{\"id\":0}", 0), 0u) << body;
    // The site name contains quotes, which would need escaping in plain JSON. Its base64 form must
    // decode to exactly Room "7", quotes included.
    EXPECT_NE(body.find("\"sitenameBase64\":\"Um9vbSAiNyI=\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"sessionID\":\"5e55104e0001\""), std::string::npos);
    EXPECT_NE(body.find("\"AES-MODE\":\"1\""), std::string::npos);

    ASSERT_TRUE(c.Write(Post("WEB_RequestCertificate", "SessionID: 5e55104e0001\r\n", "{\"password\":\"pw\"}")));
    ASSERT_TRUE(c.ReadHttp(&head, &body));
    EXPECT_EQ(body, "{\"success\":1,\"data\":0}");
    // Two undecided answers, then the grant.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(c.Write(Post("WEB_QueryAuthResult", "", "")));
        ASSERT_TRUE(c.ReadHttp(&head, &body));
        EXPECT_EQ(body.find("\"auth\""), i < 2 ? std::string::npos : body.find("\"auth\":1")) << i << body;
    }
    EXPECT_NE(body.find("\"transmitID\":\"TX-7f3a2c\""), std::string::npos);
    EXPECT_NE(body.find("\"serial\":7"), std::string::npos);

    auto reqs = ep_->Requests();
    // One session request, one certificate request and three queries make five.
    ASSERT_EQ(reqs.size(), 5u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].Action(), "WEB_RequestSessionID");
    // Asked for in lower case although it was sent as Client-Name: header names are matched
    // without regard to case.
    EXPECT_EQ(reqs[0].Header("client-name"), "pc");
    EXPECT_TRUE(reqs[0].HasHeader("Client-Feature"));
    EXPECT_FALSE(reqs[0].HasHeader("SessionID"));
    EXPECT_EQ(reqs[1].Header("SessionID"), "5e55104e0001");
    EXPECT_EQ(reqs[1].body, "{\"password\":\"pw\"}");
    // Three such requests are on record. The wait succeeds with 2 and fails with 3, so the last
    // argument is the number of earlier matches to pass over, not a total.
    EXPECT_TRUE(ep_->WaitRequest("WEB_QueryAuthResult", kBound, nullptr, 2));
    EXPECT_FALSE(ep_->WaitRequest("WEB_QueryAuthResult", std::chrono::milliseconds(0), nullptr, 3));
}

TEST_F(EndpointLive, RefusalsFollowTheScenario)
{
    // Each case changes one scenario setting and expects one exact body. A session exception of 0
    // is still a refusal carrying id 0, so zero does not stand for "no exception". An unknown
    // action gets a bare failure.
    struct Case {
        std::function<void(endpoint::Scenario &)> set;
        const char *action;
        std::string expect;
    } cases[] = {
        {[](endpoint::Scenario &s) { s.sessionException = 4; }, "WEB_RequestSessionID",
         "{\"success\":0,\"exception\":{\"id\":4,\"code\":0}}"},
        {[](endpoint::Scenario &s) { s.sessionException = 0; }, "WEB_RequestSessionID",
         "{\"success\":0,\"exception\":{\"id\":0,\"code\":0}}"},
        {[](endpoint::Scenario &s) { s.certificateErrorId = 3; }, "WEB_RequestCertificate",
         "{\"success\":0,\"error\":{\"id\":3,\"code\":0,\"params\":[\"2\"]}}"},
        {[](endpoint::Scenario &s) { s.grant = false; }, "WEB_QueryAuthResult",
         "{\"success\":1,\"auth\":0,\"reason\":1,\"retrycount\":2}"},
        {[](endpoint::Scenario &) {}, "WEB_Other", "{\"success\":0}"},
    };
    for (const Case &c : cases) {
        // Back to the defaults before the case's own change, otherwise a refusal set by an earlier
        // case would still be in force.
        ep_->SetScenario(endpoint::Scenario{});
        ep_->UpdateScenario(c.set);
        Client cl(ep_->address(), ep_->https_port(), ep_->ca_folder());
        ASSERT_TRUE(cl.up());
        std::string head, body;
        ASSERT_TRUE(cl.Write(Post(c.action, "", "")));
        ASSERT_TRUE(cl.ReadHttp(&head, &body));
        EXPECT_EQ(body, c.expect) << c.action;
    }
}

// Each malformed request gets its own connection, so the answer to one cannot be mistaken for the
// answer to another.
TEST_F(EndpointLive, MalformedHttpIsAnsweredWith400)
{
    // In turn: no valid request line, a content length above what 32 bits can hold (4294967295),
    // and a header line without a colon.
    const char *bad[] = {"GARBAGE\r\n\r\n", "POST / HTTP/1.1\r\nContent-Length: 9999999999\r\n\r\n",
                         "POST / HTTP/1.1\r\nnocolon\r\n\r\n"};
    for (const char *b : bad) {
        Client c(ep_->address(), ep_->https_port(), ep_->ca_folder());
        ASSERT_TRUE(c.up());
        std::string head, body;
        ASSERT_TRUE(c.Write(std::string(b)));
        ASSERT_TRUE(c.ReadHttp(&head, &body)) << b;
        EXPECT_EQ(head.rfind("HTTP/1.1 400", 0), 0u) << b;
    }
    // Requests answered with 400 are left out of the recording, so a test that counts requests
    // sees just the well-formed ones.
    EXPECT_TRUE(ep_->Requests().empty());
}

// The CA package an endpoint serves on 443 for the client's certificate
// update: GET /newCA.tgz gives a gzip'd tar whose one member is the run's CA;
// any other request is a 404.
class EndpointCaPackage : public EndpointLive {
    void AdjustOptions(endpoint::Options &o) override
    {
        o.address = "127.0.0.61";
        o.caPackagePort = 443;
    }
};

TEST_F(EndpointCaPackage, ServesTheRunsCaAsNewCaTgz)
{
    ASSERT_EQ(ep_->ca_package_port(), 443);
    struct Case {
        const char *request;
        const char *status;
    };
    // Both the method and the path have to match: the right path with POST is refused just like
    // another file name with GET.
    const Case cases[] = {
        {"GET /newCA.tgz HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200"},
        {"GET /other.tgz HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 404"},
        {"POST /newCA.tgz HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 404"},
    };
    std::string package;
    for (const Case &c : cases) {
        Client client(ep_->address(), ep_->ca_package_port(), ep_->ca_folder());
        ASSERT_TRUE(client.up());
        std::string head, body;
        ASSERT_TRUE(client.Write(c.request));
        ASSERT_TRUE(client.ReadHttp(&head, &body)) << c.request;
        EXPECT_EQ(head.rfind(c.status, 0), 0u) << c.request << head;
        if (std::string(c.status) == "HTTP/1.1 200") {
            package = body;
        } else {
            EXPECT_TRUE(body.empty());
        }
    }
    // The package goes through a file because Python's tarfile opens it by path. That makes an
    // independent reader, not the endpoint's own code, the judge of the archive.
    const std::string tgz = dir_.file("newCA.tgz");
    const std::string listed = dir_.file("members.txt");
    nuvi::testing::WriteFile(tgz, package);
    ASSERT_TRUE(nuvi::testing::RunProgram(
        {"python3", "-c",
         "import sys, tarfile\n"
         "t = tarfile.open(sys.argv[1], 'r:gz')\n"
         "m = t.getmembers()\n"
         "open(sys.argv[2], 'w').write(' '.join(x.name + ':' + str(int(x.isfile())) for x in m))\n"
         "open(sys.argv[3], 'wb').write(t.extractfile(m[0]).read())\n",
         tgz, listed, dir_.file("member.pem")}));
    // The script writes name:isfile for each member, separated by spaces. This exact text
    // therefore proves a single member that is a regular file.
    EXPECT_EQ(nuvi::testing::ReadFile(listed), "newCA/ca.pem:1");
    EXPECT_EQ(nuvi::testing::ReadFile(dir_.file("member.pem")),
              nuvi::testing::ReadFile(ep_->ca_folder() + "/ca.pem"));
}

// Follows one control connection through its answers, checks the recorded frames, and then sends
// frames the other way. Every answer is read in order, so an extra or missing one would shift the
// following checks.
TEST_F(EndpointLive, ControlChannelAnswersAndRecords)
{
    Authorise();
    Client c(ep_->address(), ep_->control_port(), ep_->ca_folder());
    ASSERT_TRUE(c.up());
    ASSERT_TRUE(ep_->WaitControlConnections(1, kBound));
    Bytes payload;
    // CONNECT after a grant: 21000 with result 1.
    ASSERT_TRUE(c.Write(ClientFrame(20000, "TX-7f3a2c", 31, endpoint::TextData("pc"))));
    ASSERT_TRUE(c.ReadFrame(&payload));
    EXPECT_EQ(payload, endpoint::ParamMessage(21000, 1, 0));
    // Heartbeat and the media capabilities, coalesced into one record.
    ASSERT_TRUE(c.Write(Cat({ClientFrame(20003, "TX-7f3a2c", 31, {}),
                             ClientFrame(30005, "TX-7f3a2c", 31, endpoint::TextData("{\"rootType\":\"MediaCaps\"}"))})));
    // The heartbeat is answered first, with 21003. The capabilities then bring two messages:
    // 31005, which is 0x791D, and 40004, which is 0x9C44.
    ASSERT_TRUE(c.ReadFrame(&payload));
    EXPECT_EQ(payload, endpoint::ParamMessage(21003));
    ASSERT_TRUE(c.ReadFrame(&payload));
    EXPECT_EQ(std::string(payload.begin(), payload.begin() + 6), std::string("dddd\x79\x1D"));
    EXPECT_EQ(payload.back(), 0);
    ASSERT_TRUE(c.ReadFrame(&payload));
    EXPECT_EQ(std::string(payload.begin(), payload.begin() + 6), std::string("dddd\x9C\x44"));
    // A second CONNECT (as on a reconnection) is acknowledged with 22000.
    ASSERT_TRUE(c.Write(ClientFrame(20000, "TX-7f3a2c", 31, endpoint::TextData("pc"))));
    ASSERT_TRUE(c.ReadFrame(&payload));
    EXPECT_EQ(payload, endpoint::ParamMessage(22000));

    ControlFrame f;
    ASSERT_TRUE(ep_->WaitFrame(30005, kBound, &f));
    EXPECT_EQ(f.transmitId, "TX-7f3a2c");
    // The recorded body starts behind the id field and keeps the closing zero. The text itself is
    // 24 characters, and the zero is appended separately because a string made from the literal
    // would drop it.
    EXPECT_EQ(std::string(f.body.begin(), f.body.end()), std::string("{\"rootType\":\"MediaCaps\"}", 24) + '\0');
    // Frames are counted by id over the whole connection, so both CONNECT messages are included.
    EXPECT_EQ(ep_->FrameCount(20000), 2u);
    EXPECT_EQ(ep_->FrameCount(20003), 1u);

    // The stand-in's own injections reach the client unchanged.
    Bytes three = Cat({endpoint::ParamMessage(21003), endpoint::ParamMessage(21003), endpoint::ParamMessage(21005)});
    ASSERT_TRUE(ep_->SendPayload(three));
    // The three 16-byte messages travel in one outer frame, so a single read returns all 48 bytes.
    ASSERT_TRUE(c.ReadFrame(&payload));
    EXPECT_EQ(payload, three);
    // Raw parts go out without any framing added. The split falls inside the tag, and the client
    // must see the plain run "[07]" followed by a zero length.
    ASSERT_TRUE(ep_->SendRawParts({{'[', '0'}, {'7', ']', 0, 0, 0, 0}}, std::chrono::milliseconds(1)));
    Bytes raw;
    ASSERT_TRUE(c.ReadExactly(8, &raw));
    EXPECT_EQ(raw, (Bytes{'[', '0', '7', ']', 0, 0, 0, 0}));
}

// The bare characters, unlike endpoint::TextData, which adds a zero. Keys need this form, as a
// 33rd byte would change their length.
Bytes Text(const std::string &s) { return Bytes(s.begin(), s.end()); }

std::string B64(const std::string &bytes)
{
    // EVP_EncodeBlock writes a terminating zero after the text, hence the extra byte. For 16 bytes
    // the buffer is 4 * 6 + 1 = 25, and the string is then cut to the 24 characters reported.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(&out[0]),
                            reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// A packet protected as the client's streams protect it (the zir cipher, by
// Python's cryptography), behind the two-byte multiplex id they carry.
Bytes ZirPacket(uint32_t algorithm, const Bytes &key, const Bytes &iv, const Bytes &aad, uint32_t ssrc)
{
    // An RTP header of 12 bytes: version 2, payload type 106, sequence number 1, timestamp 9 and
    // the SSRC with its high byte first. The rest, up to 600 bytes, is filler.
    Bytes in = {0x80, 106, 0, 1, 0, 0, 0, 9, static_cast<uint8_t>(ssrc >> 24), static_cast<uint8_t>(ssrc >> 16),
                static_cast<uint8_t>(ssrc >> 8), static_cast<uint8_t>(ssrc)};
    in.resize(600, 0x5A);
    std::vector<Bytes> out = zir_peer::Protect(algorithm == endpoint::kZirAlgAesGcm256, key, iv, aad, 106, {in});
    EXPECT_EQ(out.size(), 1u) << "python3 with cryptography is the peer";
    // If the peer produced nothing, the packet is just the two-byte multiplex id 0x0002. The
    // failure is then reported by the check above, without reading from an empty list.
    Bytes packet(2 + (out.empty() ? 0 : out[0].size()), 0);
    packet[1] = 0x02;
    if (!out.empty()) {
        std::copy(out[0].begin(), out[0].end(), packet.begin() + 2);
    }
    return packet;
}

// Each call uses a new socket and therefore a new source port. Success means that the datagram was
// handed over whole, not that it was received, so callers wait for the endpoint's counters.
void SendUdp(const std::string &address, uint16_t port, const Bytes &datagram)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    EXPECT_EQ(sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)),
              static_cast<ssize_t>(datagram.size()));
    close(fd);
}

// The media capabilities announce the sink's port, and a grant keys the sink
// with the grant's media keys as the client takes them: the texts' bytes
// (aad zero) without standard encryption, their base64 with it; the AES mode
// picks GCM or CBC.
TEST_F(EndpointLive, GrantKeysTheMediaSinkOnTheAnnouncedPort)
{
    // The key is 32 bytes and the iv and aad are 16 each, all printable, because the scenario
    // carries them as text.
    const Bytes key = Text("0123456789abcdef0123456789abcdef"), iv = Text("fedcba9876543210");
    const Bytes aad = Text("aad-aad-aad-aad!");
    // aadUsed is what the packet is protected with, not what the scenario holds. In the two plain
    // cases the scenario still names an aad, yet the sink has to work with 16 zeros.
    struct Case {
        const char *name;
        uint32_t standard;
        const char *aesMode;
        uint32_t algorithm;
        Bytes aadUsed;
    };
    const Case cases[] = {
        {"plain texts, GCM", 0, "1", endpoint::kZirAlgAesGcm256, Bytes(16, 0)},
        {"plain texts, CBC", 0, "0", endpoint::kZirAlgAesCbc, Bytes(16, 0)},
        {"base64 texts, GCM", 1, "1", endpoint::kZirAlgAesGcm256, aad},
    };
    // The default capabilities name that port.
    // The default capabilities name the sink's port.
    {
        Client c(ep_->address(), ep_->control_port(), ep_->ca_folder());
        ASSERT_TRUE(c.up());
        ASSERT_TRUE(c.Write(ClientFrame(30005, "TX", 31, endpoint::TextData("{}"))));
        Bytes payload;
        ASSERT_TRUE(c.ReadFrame(&payload));
        // Skips the 12-byte inner header to reach the text.
        std::string caps(payload.begin() + 12, payload.end());
        // The comma belongs to the search: without it port 4000 would also be found in 40001.
        EXPECT_NE(caps.find("\"projectPort\":" + std::to_string(ep_->project_port()) + ","), std::string::npos)
            << caps;
    }
    ASSERT_NE(ep_->project_port(), 0);
    // The sink's counts go on growing over the cases, so each case uses SSRCs of its own: 0x700
    // and 0x701, then 0x800 and 0x801, then 0x900 and 0x901.
    uint32_t ssrc = 0x700;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ep_->UpdateScenario([&](endpoint::Scenario &s) {
            s.useStandEncrypt = k.standard;
            s.aesMode = k.aesMode;
            s.key = k.standard != 0 ? B64(std::string(key.begin(), key.end()))
                                    : std::string(key.begin(), key.end());
            s.iv = k.standard != 0 ? B64(std::string(iv.begin(), iv.end()))
                                   : std::string(iv.begin(), iv.end());
            s.aad = k.standard != 0 ? B64(std::string(aad.begin(), aad.end()))
                                    : std::string(aad.begin(), aad.end());
        });
        // The sink is keyed by a grant, so a new authorisation has to follow the scenario change
        // and come before the packets.
        Authorise();
        const uint64_t before = ep_->media().Counts().datagrams;
        SendUdp(ep_->address(), ep_->project_port(), ZirPacket(k.algorithm, key, iv, k.aadUsed, ssrc));
        // The second packet differs in its aad alone, which is set to 16 bytes of 0x77.
        SendUdp(ep_->address(), ep_->project_port(), ZirPacket(k.algorithm, key, iv, Bytes(16, 0x77), ssrc + 1));
        // Both packets counted and judged, each under its own SSRC.
        const auto judged = [](const endpoint::MediaCounts &c, uint32_t s) {
            const auto it = c.bySsrc.find(s);
            return it != c.bySsrc.end() && it->second.opened + it->second.openFailures >= 1;
        };
        // Waiting for the datagram count alone would not be enough, as a packet may be counted
        // before it has been opened or rejected. The condition therefore asks for an outcome under
        // both SSRCs.
        ASSERT_TRUE(ep_->media().WaitCounts(
            [&](const endpoint::MediaCounts &c) {
                return c.datagrams >= before + 2 && judged(c, ssrc) && judged(c, ssrc + 1);
            },
            kBound));
        endpoint::MediaCounts c = ep_->media().Counts();
        EXPECT_EQ(c.bySsrc.at(ssrc).opened, 1u);
        // GCM authenticates the aad, so a wrong one must fail to open. For CBC no outcome is
        // demanded of the second packet.
        if (k.algorithm == endpoint::kZirAlgAesGcm256) {
            EXPECT_EQ(c.bySsrc.at(ssrc + 1).openFailures, 1u) << "the aad is part of the key";
        }
        ssrc += 0x100;
    }

}

// An answer the stand-in makes on its own never lands between the parts of
// a split frame the test is sending.
TEST_F(EndpointLive, AnswersWaitForARunOfRawParts)
{
    // The client sends a heartbeat while the endpoint pauses between two halves of a frame. If the
    // answer slipped in between, the client would read its header in place of the second half.
    Client c(ep_->address(), ep_->control_port(), ep_->ca_folder());
    ASSERT_TRUE(c.up());
    ASSERT_TRUE(ep_->WaitControlConnections(1, kBound));
    Bytes frame = endpoint::EncodeFrame(7, endpoint::DataMessage(31000, Bytes(40, 'v')));
    // The frame is 8 + 12 + 40 = 60 bytes. The cut after 10 leaves the outer header whole and
    // breaks the inner one after two bytes.
    Bytes first(frame.begin(), frame.begin() + 10);
    Bytes rest(frame.begin() + 10, frame.end());
    // Sent from a thread of its own, because the call lasts through the 300 ms pause and the
    // client has to act during it.
    std::thread sender([&] { EXPECT_TRUE(ep_->SendRawParts({first, rest}, std::chrono::milliseconds(300))); });
    // A failed ASSERT returns from the test at once, and destroying a thread that was not joined
    // ends the process. The joiner is declared after the thread, so it is destroyed first and
    // joins it on every way out.
    struct Joiner {
        std::thread &t;
        ~Joiner() { t.join(); }
    } joiner{sender};
    Bytes got;
    // Having the first part proves that the run of parts has begun.
    ASSERT_TRUE(c.ReadExactly(first.size(), &got));
    // A heartbeat now: its answer must queue behind the second part.
    ASSERT_TRUE(c.Write(ClientFrame(20003, "TX", 31, {})));
    ASSERT_TRUE(c.ReadExactly(rest.size(), &got));
    EXPECT_EQ(got, rest);
    Bytes answer;
    ASSERT_TRUE(c.ReadFrame(&answer));
    EXPECT_EQ(answer, endpoint::ParamMessage(21003));
}

// Uses message order in place of a timeout: a request that is answered follows the silent
// heartbeat, so an unwanted heartbeat answer would arrive first and fail the check.
TEST_F(EndpointLive, SilentHeartbeatAndQuit)
{
    ep_->UpdateScenario([](endpoint::Scenario &s) { s.answerHeartbeat = false; });
    Client c(ep_->address(), ep_->control_port(), ep_->ca_folder());
    ASSERT_TRUE(c.up());
    ASSERT_TRUE(c.Write(Cat({ClientFrame(20003, "TX", 31, {}), ClientFrame(30000, "TX", 31, {}, 6)})));
    Bytes payload;
    ASSERT_TRUE(c.ReadFrame(&payload));  // the version answer comes first: no heartbeat answer
    // The version answer is the 12-byte header and 324 bytes of data. Its id 31000 is 0x7918, and
    // the version text starts at byte 16, four bytes into the data, ending at a zero.
    ASSERT_EQ(payload.size(), 12u + 324u);
    EXPECT_EQ(std::string(payload.begin(), payload.begin() + 6), std::string("dddd\x79\x18"));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(payload.data()) + 16), "2.1.0");
    ControlFrame f;
    ASSERT_TRUE(ep_->WaitFrame(30000, kBound, &f));
    EXPECT_EQ(f.subId, 6);
    // Message 20001 ends the connection from the endpoint's side, with no frame sent before the
    // close.
    ASSERT_TRUE(c.Write(ClientFrame(20001, "TX", 31, {})));
    EXPECT_TRUE(ep_->WaitControlClosed(kBound));
    EXPECT_FALSE(c.ReadFrame(&payload));
}

// The share start is the test's to answer unless the scenario asks the
// stand-in: then the token result it names, the codec information and the
// start's acceptance with its running report.
TEST_F(EndpointLive, AnswersTheShareStartWhenAsked)
{
    Client c(ep_->address(), ep_->control_port(), ep_->ca_folder());
    ASSERT_TRUE(c.up());
    Bytes payload;
    // The version request comes last as a probe. Had the endpoint answered either of the two
    // requests before it, that answer would be the first frame read.
    ASSERT_TRUE(c.Write(Cat({ClientFrame(30002, "TX", 31, {}), ClientFrame(20004, "TX", 31, Bytes(640, 0)),
                             ClientFrame(30000, "TX", 31, {})})));
    ASSERT_TRUE(c.ReadFrame(&payload));
    EXPECT_EQ(std::string(payload.begin(), payload.begin() + 6), std::string("dddd\x79\x18")) << "only the version";

    ep_->UpdateScenario([](endpoint::Scenario &s) {
        s.answerShareStart = true;
        s.tokenResult = 5;
    });
    ASSERT_TRUE(c.Write(Cat({ClientFrame(30002, "TX", 31, {}), ClientFrame(20004, "TX", 31, Bytes(640, 0))})));
    ASSERT_TRUE(c.ReadFrame(&payload));
    // The scenario's token result arrives as the first parameter of 31002.
    EXPECT_EQ(payload, endpoint::ParamMessage(31002, 5));
    ASSERT_TRUE(c.ReadFrame(&payload));
    // The codec information is 92 bytes of data behind the 12-byte header, under id 21004, which
    // is 0x520C.
    ASSERT_EQ(payload.size(), 12u + 92u);
    EXPECT_EQ(std::string(payload.begin(), payload.begin() + 6), std::string("dddd\x52\x0C"));
    EXPECT_EQ(payload[12], 2u) << "H.264";
    // Numbers inside this block have their low byte first, unlike those in the message header:
    // 1920 is 0x0780 and is stored as 80 07.
    EXPECT_EQ(payload[12 + 52] | (payload[12 + 53] << 8), 1920);
    // With the mouse feature the cursor is taken as a stream at 60 a second.
    EXPECT_EQ(payload[12 + 88], 1u) << "mouseCap.isExist";
    EXPECT_EQ(payload[12 + 90] | (payload[12 + 91] << 8), 60) << "mouseCap.maxFps";
    // The start request: accepted, then reported running.
    ASSERT_TRUE(c.Write(ClientFrame(20005, "TX", 31, Bytes(8, 0))));
    // One start request produces two messages, so both have to be read before the next request is
    // sent.
    ASSERT_TRUE(c.ReadFrame(&payload));
    EXPECT_EQ(payload, endpoint::ParamMessage(21010, 0));
    ASSERT_TRUE(c.ReadFrame(&payload));
    EXPECT_EQ(payload, endpoint::ParamMessage(21006));

    // Without the mouse feature, no cursor stream.
    ep_->UpdateScenario([](endpoint::Scenario &s) { s.serverFeature = 0; });
    // UpdateScenario edits the scenario in force, so the share start is still answered here; only
    // the feature value has changed.
    ASSERT_TRUE(c.Write(ClientFrame(20004, "TX", 31, Bytes(640, 0))));
    ASSERT_TRUE(c.ReadFrame(&payload));
    ASSERT_EQ(payload.size(), 12u + 92u);
    EXPECT_EQ(payload[12 + 88], 0u) << "mouseCap.isExist";
    EXPECT_EQ(payload[12 + 90] | (payload[12 + 91] << 8), 0) << "mouseCap.maxFps";

    // When the scenario supplies codec information it is sent as given, here 4 bytes in place of
    // the 92-byte block.
    const Bytes codec = {1, 2, 3, 4};
    ep_->UpdateScenario([&codec](endpoint::Scenario &s) { s.codecInfo = codec; });
    ASSERT_TRUE(c.Write(ClientFrame(20004, "TX", 31, Bytes(640, 0))));
    ASSERT_TRUE(c.ReadFrame(&payload));
    EXPECT_EQ(payload, endpoint::DataMessage(21004, codec));
}

// ---- mirror cast ----

// The value of a member of a flat JSON text: the text between the quotes
// of a string, or the digits of a number; empty when absent.
std::string Member(const std::string &json, const std::string &key)
{
    // The quotes and the colon are part of the search, so a key that is merely the tail of a
    // longer name does not match. Escapes are not interpreted: a string value ends at the next
    // quote.
    size_t at = json.find("\"" + key + "\":");
    if (at == std::string::npos) {
        return std::string();
    }
    // Steps over the key, its two quotes and the colon. In {"reason":14} the match is at 1, and 1
    // + 6 + 3 = 10 is the position of the first digit; the value runs up to the brace.
    at += key.size() + 3;
    if (json[at] == '"') {
        return json.substr(at + 1, json.find('"', at + 1) - at - 1);
    }
    return json.substr(at, json.find_first_of(",}", at) - at);
}

Bytes Unbase64(const std::string &text)
{
    Bytes out(text.size());
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char *>(text.data()),
                            static_cast<int>(text.size()));
    if (n < 0) {
        return {};
    }
    // EVP_DecodeBlock counts the padding as decoded bytes. A 32-byte key is 44 characters with one
    // '=', decoded as 33, so one is taken off; 16 bytes come back as 18 with two to remove.
    out.resize(static_cast<size_t>(n) - std::count(text.begin(), text.end(), '='));
    return out;
}

// The endpoint's next control message: its id and its text.
bool ReadMessage(Client &c, uint16_t *id, std::string *text)
{
    Bytes p;
    // Without the full 12-byte header there is no id or text to read, so a shorter payload counts
    // as a failure.
    if (!c.ReadFrame(&p) || p.size() < 12) {
        return false;
    }
    *id = static_cast<uint16_t>((p[4] << 8) | p[5]);
    // The text ends at its first zero byte, or at the end of the payload when there is none.
    text->assign(p.begin() + 12, std::find(p.begin() + 12, p.end(), 0));
    return true;
}

std::string MirrorClip()
{
    // The clip is made on first use and shared by the tests of this process, so the encoding is
    // done once. If that fails, the failure is reported in the test that came first, and later
    // callers still get the path.
    static nuvi::testing::TempDir dir;
    static std::string path;
    static std::once_flag once;
    std::call_once(once, [] {
        endpoint::ClipOptions o;
        o.pattern = endpoint::ClipPattern::kStill;
        o.width = 320;
        o.height = 180;
        o.frames = 30;
        path = dir.file("mirror.264");
        std::string error;
        EXPECT_TRUE(endpoint::MakeTestClip(path, o, &error)) << error;
    });
    return path;
}

// An endpoint that answers mirror requests itself. The two helpers speak the client's side:
// Request asks for a start or a stop, and Stream asks for the packets once a start was granted.
class EndpointMirror : public EndpointLive {
protected:
    void Adjust(endpoint::Scenario &s) override
    {
        s.answerMirror = true;
        s.mirrorControlType = 2;
        s.announceImageControl = true;
        s.mirrorMultiplexIndex = 5;
    }
    void AdjustOptions(endpoint::Options &o) override { o.cast.clipPath = MirrorClip(); }

    // 50003 with cmdID, then the 51003 answer.
    void Request(Client &c, int cmd, std::string *answer)
    {
        // Command 1 starts a session and 0 stops it. The helper asserts, which leaves only the
        // helper itself, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
        const std::string body = "{\"cmdID\":" + std::to_string(cmd) +
                                 ",\"mirrorProjectionCaps\":{\"videoEncode\":{\"codecType\":1}},"
                                 "\"multicastCaps\":{\"support\":1}}";
        ASSERT_TRUE(c.Write(ClientFrame(50003, "TX", 31, endpoint::TextData(body))));
        uint16_t id = 0;
        ASSERT_TRUE(ReadMessage(c, &id, answer));
        ASSERT_EQ(id, 51003);
    }
    // 50005, then the first datagram of the cast at the client's socket.
    void Stream(Client &c, loopback::Udp &media, Bytes *first)
    {
        ASSERT_TRUE(c.Write(ClientFrame(50005, "TX", 31, {})));
        uint16_t from = 0;
        ASSERT_TRUE(media.Receive(first, kBound, &from));
        // The cast has to come from the port that the capabilities announced, the same one that
        // receives media.
        EXPECT_EQ(from, ep_->project_port());
    }
};

// Start, stop, and the endpoint's own end, as the client meets them; each
// session with fresh keys that open its cast.
TEST_F(EndpointMirror, CastsWhenTheClientAsksAndStopsEitherWay)
{
    // Runs two sessions over one control connection. The client stops the first and the endpoint
    // ends the second; both must leave no session, no running cast and no further packets.
    Client c(ep_->address(), ep_->control_port(), ep_->ca_folder());
    ASSERT_TRUE(c.up());
    // The capabilities let the client ask for the mirror at once.
    uint16_t id = 0;
    std::string text;
    ASSERT_TRUE(c.Write(ClientFrame(30005, "TX", 31, endpoint::TextData("{}"))));
    ASSERT_TRUE(ReadMessage(c, &id, &text));
    EXPECT_EQ(Member(text, "mirrorControlType"), "2");
    // The cast's encoding, and no FEC anywhere: the caster sends none.
    EXPECT_NE(text.find("\"mirrorProjection\":{\"videoEncodeCaps\":[{\"codecType\":1,\"profile\":100,"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("\"fecs\":2"), std::string::npos) << text;
    EXPECT_NE(text.find("\"fecs\":0"), std::string::npos) << text;
    ASSERT_TRUE(ReadMessage(c, &id, &text));
    EXPECT_NE(text.find("\"controlCap\":{\"mirrorProjection\":{\"isSupport\":1,\"status\":1}}"), std::string::npos)
        << text;

    // The client's media socket shows itself with a receiver report.
    loopback::Udp media;
    // The first two bytes are the multiplex id 0x002d = 45, that is (5 << 3) | 5, the RTCP id for
    // index 5. The rest is an RTCP receiver report, type 201, from SSRC 9.
    media.SendTo(ep_->project_port(), Bytes{0, 0x2d, 0x80, 201, 0, 1, 0, 0, 0, 9});
    // The report travels over UDP and the requests over TLS, with no order between them. Waiting
    // for the count makes sure that the endpoint has the report before a cast is asked for.
    ASSERT_TRUE(ep_->media().WaitCounts([](const endpoint::MediaCounts &m) { return m.rtcpPackets == 1; }, kBound));

    Bytes keysBefore;
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE(session);
        std::string answer;
        ASSERT_NO_FATAL_FAILURE(Request(c, 1, &answer));
        EXPECT_EQ(Member(answer, "cmdID"), "1");
        EXPECT_EQ(Member(answer, "result"), "0");
        // With index 5 the RTP id is 40 + 4 = 44 and the RTCP id 40 + 5 = 45.
        EXPECT_EQ(Member(answer, "rtpMirrorEncMultiplexId"), std::to_string((5 << 3) | 4));
        EXPECT_EQ(Member(answer, "rtcpMirrorEncMultiplexId"), std::to_string((5 << 3) | 5));
        EXPECT_EQ(Member(answer, "castIp"), ep_->address());
        EXPECT_EQ(Member(answer, "castPort"), "0");
        EXPECT_EQ(Member(answer, "transNetwork"), "0");
        const Bytes key = Unbase64(Member(answer, "key"));
        EXPECT_EQ(key.size(), 32u);
        EXPECT_EQ(Unbase64(Member(answer, "IV")).size(), 16u);
        EXPECT_EQ(Unbase64(Member(answer, "aad")).size(), 16u);
        // In the first round this compares with an empty value and holds trivially; the second
        // round is the real check against the keys of the first.
        EXPECT_NE(key, keysBefore) << "fresh keys each session";
        keysBefore = key;
        const Endpoint::MirrorSession granted = ep_->Mirror();
        ASSERT_TRUE(granted.active);
        EXPECT_EQ(granted.keys.key, key);
        EXPECT_EQ(granted.keys.iv, Unbase64(Member(answer, "IV")));
        EXPECT_EQ(granted.keys.aad, Unbase64(Member(answer, "aad")));
        EXPECT_FALSE(ep_->caster().running()) << "the cast waits for 50005";

        Bytes first;
        ASSERT_NO_FATAL_FAILURE(Stream(c, media, &first));
        // Two bytes of multiplex id and a 12-byte RTP header are the least that the following
        // checks read.
        ASSERT_GE(first.size(), 14u);
        EXPECT_EQ((first[0] << 8) | first[1], (5 << 3) | 4);
        // The payload type shares its byte with the marker bit, which the mask removes.
        EXPECT_EQ(first[3] & 0x7F, endpoint::kMirrorPayloadType);
        // The 51003 keys open it.
        endpoint::MediaSinkOptions so;
        // A separate sink is used so that the keys are tested on their own: it has to know the
        // two-byte prefix, and the datagram is handed to it directly instead of over a socket.
        so.multiplexLen = 2;
        endpoint::MediaSink opener(so);
        endpoint::MediaKeys k = granted.keys;
        opener.SetKeys(k);
        opener.Take(first.data(), first.size());
        EXPECT_EQ(opener.Counts().opened, 1u);

        if (session == 0) {
            ASSERT_NO_FATAL_FAILURE(Request(c, 0, &answer));
            EXPECT_EQ(answer, "{\"cmdID\":0,\"result\":0}");
            EXPECT_FALSE(ep_->Mirror().active);
        } else {
            ASSERT_TRUE(ep_->EndMirror(8));
            ASSERT_TRUE(ReadMessage(c, &id, &text));
            EXPECT_EQ(id, 52001);
            EXPECT_EQ(Member(text, "reason"), "8");
            EXPECT_EQ(Member(text, "rootType"), "MirrorCastRelease");
        }
        EXPECT_FALSE(ep_->caster().running());
        // Nothing more arrives once the cast stopped.
        while (media.Receive(&first, std::chrono::milliseconds(0))) {
        }
        // The packet count is taken after the stop, and a heartbeat round trip then gives a caster
        // that was still running the chance to send more.
        const uint64_t sent = ep_->caster().Counts().packets;
        ASSERT_TRUE(c.Write(ClientFrame(20003, "TX", 31, {})));
        ASSERT_TRUE(ReadMessage(c, &id, &text));
        EXPECT_EQ(ep_->caster().Counts().packets, sent);
    }
}

// A cast with a time limit: the endpoint ends it by itself with 52001 and
// the scenario's reason.
class EndpointMirrorLimited : public EndpointMirror {
protected:
    void AdjustOptions(endpoint::Options &o) override
    {
        // The base version supplies the clip, so it has to be called here as well.
        EndpointMirror::AdjustOptions(o);
        o.cast.endAfter = std::chrono::milliseconds(300);
        // With the destination given in the options, the test needs no receiver report to show the
        // endpoint where the client is.
        o.cast.address = "127.0.0.1";
        o.cast.port = media_.port();
    }
    // Built with the fixture and so before SetUp runs, which is why its port is already known when
    // the options are adjusted.
    loopback::Udp media_;
};

TEST_F(EndpointMirrorLimited, EndsTheCastByItselfAfterItsTime)
{
    ep_->UpdateScenario([](endpoint::Scenario &s) { s.mirrorEndReason = 14; });
    Client c(ep_->address(), ep_->control_port(), ep_->ca_folder());
    ASSERT_TRUE(c.up());
    std::string answer;
    ASSERT_NO_FATAL_FAILURE(Request(c, 1, &answer));
    Bytes first;
    ASSERT_NO_FATAL_FAILURE(Stream(c, media_, &first));
    uint16_t id = 0;
    std::string text;
    ASSERT_TRUE(ReadMessage(c, &id, &text));
    EXPECT_EQ(id, 52001);
    EXPECT_EQ(text, "{\"rootType\":\"MirrorCastRelease\",\"reason\":14}");
    // The session is already over when the release message arrives, whereas the caster may take a
    // moment longer to stop; the next line therefore waits for it.
    EXPECT_FALSE(ep_->Mirror().active);
    EXPECT_TRUE(ep_->caster().WaitCounts([](const endpoint::CastCounts &k) { return !k.running; }, kBound));
}

// Refusals: a scenario result, a stream asked without a session, and
// requests the stand-in cannot read (no cmdID, an unknown one).
TEST_F(EndpointMirror, RefusesWhatItCannotGrant)
{
    // Covers the two ways of refusing: an answer with a result other than 0, and silence. In
    // neither case may a session or a cast come into being.
    Client c(ep_->address(), ep_->control_port(), ep_->ca_folder());
    ASSERT_TRUE(c.up());
    ep_->UpdateScenario([](endpoint::Scenario &s) { s.mirrorResult = 12; });
    std::string answer;
    ASSERT_NO_FATAL_FAILURE(Request(c, 1, &answer));
    EXPECT_EQ(answer, "{\"cmdID\":1,\"result\":12}");
    EXPECT_FALSE(ep_->Mirror().active);
    ASSERT_NO_FATAL_FAILURE(Request(c, 7, &answer));
    // The scenario's result 12 is still set, yet an unknown command gets result 1: the command is
    // checked ahead of the scenario's answer.
    EXPECT_EQ(answer, "{\"cmdID\":7,\"result\":1}");

    // Neither a stream without a session nor a request without cmdID gets
    // an answer: the heartbeat's answer is the next message.
    ASSERT_TRUE(c.Write(Cat({ClientFrame(50005, "TX", 31, {}),
                             ClientFrame(50003, "TX", 31, endpoint::TextData("{\"cmd\":1}")),
                             ClientFrame(50003, "TX", 31, endpoint::TextData("{\"cmdID\":\"1\"}")),
                             ClientFrame(20003, "TX", 31, {})})));
    uint16_t id = 0;
    std::string text;
    ASSERT_TRUE(ReadMessage(c, &id, &text));
    EXPECT_EQ(id, 21003);
    EXPECT_FALSE(ep_->caster().running());

    // The switch turned off is announced as such.
    ep_->UpdateScenario([](endpoint::Scenario &s) { s.imageControlSwitch = 0; });
    ASSERT_TRUE(c.Write(ClientFrame(30005, "TX", 31, endpoint::TextData("{}"))));
    // A capabilities request brings two messages. The switch is announced in the second, so the
    // first is read and then overwritten.
    ASSERT_TRUE(ReadMessage(c, &id, &text));
    ASSERT_TRUE(ReadMessage(c, &id, &text));
    EXPECT_NE(text.find("\"mirrorProjection\":{\"isSupport\":1,\"status\":0}"), std::string::npos) << text;

    // Unless asked, the stand-in leaves the mirror requests to the test.
    ep_->UpdateScenario([](endpoint::Scenario &s) {
        s.answerMirror = false;
        s.mirrorResult = 0;
    });
    // The mirror request gets no answer, which shows in the heartbeat's answer being the next
    // message.
    ASSERT_TRUE(c.Write(Cat({ClientFrame(50003, "TX", 31, endpoint::TextData("{\"cmdID\":1}")),
                             ClientFrame(20003, "TX", 31, {})})));
    ASSERT_TRUE(ReadMessage(c, &id, &text));
    EXPECT_EQ(id, 21003);
    EXPECT_FALSE(ep_->Mirror().active);
}

// Writing to a client that has gone fails; it does not raise SIGPIPE in the
// process hosting the stand-in (which here is the test itself).
TEST_F(EndpointLive, WritesToAVanishedClientFailQuietly)
{
    {
        Client c(ep_->address(), ep_->control_port(), ep_->ca_folder());
        ASSERT_TRUE(c.up());
        ASSERT_TRUE(ep_->WaitControlConnections(1, kBound));
        c.Reset();
    }
    // A write can still succeed before the endpoint's socket has learned of the reset, so the send
    // is repeated until it fails.
    ASSERT_TRUE(nuvi::testing::WaitFor([&] { return !ep_->SendPayload(endpoint::ParamMessage(21003)); }, kBound));
    EXPECT_TRUE(ep_->WaitControlClosed(kBound));
}

// Holds a connection to each of two ports and resets one of them by name, to show that the other
// is left alone.
TEST_F(EndpointLive, ResetDropsTheConnectionsOfOnePort)
{
    Client https(ep_->address(), ep_->https_port(), ep_->ca_folder());
    Client control(ep_->address(), ep_->control_port(), ep_->ca_folder());
    ASSERT_TRUE(https.up());
    ASSERT_TRUE(control.up());
    ASSERT_TRUE(ep_->WaitControlConnections(1, kBound));
    ep_->ResetConnections("https");
    Bytes b;
    EXPECT_FALSE(https.ReadExactly(1, &b));
    // The control connection and the HTTPS listener are still there.
    ASSERT_TRUE(control.Write(ClientFrame(20003, "TX", 31, {})));
    ASSERT_TRUE(control.ReadFrame(&b));
    EXPECT_EQ(b, endpoint::ParamMessage(21003));
    Client again(ep_->address(), ep_->https_port(), ep_->ca_folder());
    EXPECT_TRUE(again.up());
}

TEST_F(EndpointLive, HostileLengthDropsTheConnection)
{
    Client c(ep_->address(), ep_->control_port(), ep_->ca_folder());
    ASSERT_TRUE(c.up());
    ASSERT_TRUE(ep_->WaitControlConnections(1, kBound));
    ASSERT_TRUE(c.Write(endpoint::EncodeFrameWithLength(7, 0xFFFFFFF8u, {})));
    EXPECT_TRUE(ep_->WaitControlClosed(kBound));
    // The offending frame is recorded with its error although the connection was dropped, so a
    // test can tell why it ended.
    auto frames = ep_->Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_NE(frames[0].error, "");
}

// The next app frame from the endpoint.
bool ReadAppFrame(Client &c, endpoint::AppFrame *f)
{
    // The app channel has its own header: type, body length and session, each 32 bits with the
    // high byte first. The length counts the body alone, so 0 is a complete frame of 12 bytes.
    Bytes head;
    if (!c.ReadExactly(12, &head)) {
        return false;
    }
    auto word = [&head](size_t at) {
        return (uint32_t{head[at]} << 24) | (uint32_t{head[at + 1]} << 16) | (uint32_t{head[at + 2]} << 8) |
               uint32_t{head[at + 3]};
    };
    f->type = word(0);
    f->length = word(4);
    f->session = word(8);
    return c.ReadExactly(f->length, &f->body);
}

TEST(EndpointFraming, AppFramesAreThreeBigEndianWordsAndTheBody)
{
    // The session is passed before the body but written after the length. Here the length is 3:
    // two letters and the closing zero.
    EXPECT_EQ(endpoint::EncodeAppFrame(2, 0x01020304, endpoint::TextData("ab")),
              (Bytes{0, 0, 0, 2, 0, 0, 0, 3, 1, 2, 3, 4, 'a', 'b', 0}));
    EXPECT_EQ(endpoint::EncodeAppFrameWithLength(0, 0xFFFFFFFFu, 7, {}),
              (Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 7}));
}

TEST_F(EndpointLive, AppChannelRecordsFramesAndInjects)
{
    Client c(ep_->address(), ep_->app_port(), ep_->ca_folder());
    ASSERT_TRUE(c.up());
    ASSERT_TRUE(ep_->WaitAppConnections(1, kBound));
    // Two frames in one record, the second split over two records.
    Bytes reg = endpoint::EncodeAppFrame(endpoint::kAppRegister, 0, endpoint::TextData("demo"));
    Bytes data = endpoint::EncodeAppFrame(endpoint::kAppData, 7, Bytes{1, 2, 3});
    // The cut after 5 bytes falls inside the length word, so the endpoint must hold an incomplete
    // header until the next record arrives.
    ASSERT_TRUE(c.Write(Cat({reg, Bytes(data.begin(), data.begin() + 5)})));
    ASSERT_TRUE(c.Write(Bytes(data.begin() + 5, data.end())));
    endpoint::AppFrame f;
    ASSERT_TRUE(ep_->WaitAppFrame(endpoint::kAppData, kBound, &f));
    EXPECT_EQ(f.session, 7u);
    EXPECT_EQ(f.body, (Bytes{1, 2, 3}));
    auto frames = ep_->AppFrames();
    // Exactly two frames: the split one was neither dropped nor recorded twice.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].type, endpoint::kAppRegister);
    EXPECT_EQ(frames[0].body, endpoint::TextData("demo"));
    // Nothing answers the register frame unless the scenario says so.
    ASSERT_TRUE(ep_->SendApp(endpoint::kAppSession, 9, endpoint::TextData("demo")));
    endpoint::AppFrame in;
    ASSERT_TRUE(ReadAppFrame(c, &in));
    EXPECT_EQ(in.type, endpoint::kAppSession);
    EXPECT_EQ(in.session, 9u);
    EXPECT_EQ(in.body, endpoint::TextData("demo"));
    ep_->CloseApp();
    EXPECT_TRUE(ep_->WaitAppClosed(kBound));
}

TEST_F(EndpointLive, AppRegistrationsAreAnsweredWhenAsked)
{
    ep_->UpdateScenario([](endpoint::Scenario &s) {
        s.answerAppRegister = true;
        s.appSessionBase = 7;
    });
    Client c(ep_->address(), ep_->app_port(), ep_->ca_folder());
    ASSERT_TRUE(c.up());
    // Both names are sent before any answer is read. The answers must keep that order and number
    // the sessions upward from the base, so 7 and then 8.
    for (const char *name : {"demo", "second"}) {
        ASSERT_TRUE(c.Write(endpoint::EncodeAppFrame(endpoint::kAppRegister, 0, endpoint::TextData(name))));
    }
    endpoint::AppFrame in;
    ASSERT_TRUE(ReadAppFrame(c, &in));
    EXPECT_EQ(in.type, endpoint::kAppSession);
    EXPECT_EQ(in.session, 7u);
    EXPECT_EQ(in.body, endpoint::TextData("demo"));
    ASSERT_TRUE(ReadAppFrame(c, &in));
    EXPECT_EQ(in.session, 8u);
    EXPECT_EQ(in.body, endpoint::TextData("second"));
}

TEST_F(EndpointLive, AppFrameAboveTheLimitDropsTheConnection)
{
    Client c(ep_->address(), ep_->app_port(), ep_->ca_folder());
    ASSERT_TRUE(c.up());
    ASSERT_TRUE(ep_->WaitAppConnections(1, kBound));
    // One byte over the limit, and no body follows: the endpoint has to judge by the length in the
    // header without waiting for the data.
    ASSERT_TRUE(c.Write(endpoint::EncodeAppFrameWithLength(0, endpoint::kMaxAppBody + 1, 7, {})));
    EXPECT_TRUE(ep_->WaitAppClosed(kBound));
    auto frames = ep_->AppFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_NE(frames[0].error, "");
    // The refused frame had type 0, yet waiting for type 0 does not find it. Frames with an error
    // appear in the recording but do not satisfy a wait.
    EXPECT_FALSE(ep_->WaitAppFrame(0, std::chrono::milliseconds(0)));
}

// Makes three connections in a fixed order, one that works, one limited to TLS 1.3 and one
// trusting another CA. The order matters because the recorded sessions are then checked by index.
TEST_F(EndpointLive, SpeaksOnlyTls12WithItsOwnCa)
{
    {
        Client c(ep_->address(), ep_->control_port(), ep_->ca_folder());
        ASSERT_TRUE(c.up());
    }
    {
        Client only13(ep_->address(), ep_->https_port(), ep_->ca_folder(), TLS1_3_VERSION, TLS1_3_VERSION);
        // TCP connects and only the handshake fails, so the refusal comes from the TLS version and
        // not from a closed port.
        EXPECT_TRUE(only13.tcp());
        EXPECT_FALSE(only13.up());
    }
    {
        // A second endpoint is started just for its CA. The client trusts that one and dials the
        // first endpoint, whose certificate it must reject.
        nuvi::testing::TempDir other;
        endpoint::Options o;
        o.workDir = other.path();
        Endpoint second(o);
        ASSERT_TRUE(second.Start());
        Client wrongCa(ep_->address(), ep_->https_port(), second.ca_folder());
        EXPECT_FALSE(wrongCa.up());
    }
    // The client can finish before the endpoint has recorded the session, hence the wait for three
    // entries.
    ASSERT_TRUE(nuvi::testing::WaitFor([&] { return ep_->Sessions().size() >= 3; }));
    auto sessions = ep_->Sessions();
    EXPECT_TRUE(sessions[0].handshakeDone);
    EXPECT_EQ(sessions[0].port, "control");
    EXPECT_EQ(sessions[0].version, "TLSv1.2");
    EXPECT_EQ(sessions[0].cipher, "ECDHE-RSA-AES256-GCM-SHA384");
    EXPECT_FALSE(sessions[0].helloCiphers.empty());
    EXPECT_FALSE(sessions[1].handshakeDone);
    // 0x0304 is the protocol number of TLS 1.3, the one version this client offered.
    EXPECT_EQ(sessions[1].helloVersions, (std::vector<uint16_t>{0x0304}));
}

// The port refuses as soon as the change returns, each time: the accept loop
// may still be asleep on the listener it had.
TEST_F(EndpointLive, ControlPortRefusesWhileNotAccepting)
{
    // Repeated because the risk is one of timing: a single round could pass by luck.
    for (int round = 0; round < 10; ++round) {
        ep_->UpdateScenario([](endpoint::Scenario &s) { s.acceptControl = false; });
        {
            Client refused(ep_->address(), ep_->control_port(), ep_->ca_folder());
            // The TCP connect itself has to be refused. A connection that is accepted and then
            // dropped would still set tcp().
            EXPECT_FALSE(refused.tcp()) << round;
        }
        ep_->UpdateScenario([](endpoint::Scenario &s) { s.acceptControl = true; });
        Client again(ep_->address(), ep_->control_port(), ep_->ca_folder());
        EXPECT_TRUE(again.up()) << round;
    }
}

// Starts the stand-in program with args, its standard output into a pipe:
// the pipe's read end, or null when no process started; its pid in *pid.
FILE *StartStandin(const std::vector<std::string> &args, pid_t *pid)
{
    const char *bin = std::getenv("NUVI_TEST_BINARY_DIR");
    int out[2];
    if (bin == nullptr || pipe(out) != 0) {
        return nullptr;
    }
    std::vector<std::string> argv = {std::string(bin) + "/bin/pontivar_endpoint_standin"};
    argv.insert(argv.end(), args.begin(), args.end());
    *pid = fork();
    if (*pid == 0) {
        // execv wants a null-terminated array of writable strings. The pointers refer to the
        // child's own copy of argv, which lives until the new program replaces it.
        std::vector<char *> v;
        for (std::string &a : argv) {
            v.push_back(&a[0]);
        }
        v.push_back(nullptr);
        dup2(out[1], 1);
        close(out[0]);
        execv(v[0], v.data());
        // Reached only if the program could not be started. _exit skips the exit handlers and
        // buffered output inherited from the test process; 127 is the shell's code for a command
        // not found.
        _exit(127);
    }
    // The parent has to close its copy of the write end, or reading would not come to an end when
    // the program exits.
    close(out[1]);
    if (*pid < 0) {
        close(out[0]);
        return nullptr;
    }
    return fdopen(out[0], "r");
}

// The program prints the HTTPS port first, then its address and code, every
// port and the CA folder; it serves until SIGTERM and then exits 0. With
// --media-dir the screen stream's payload type (96) goes to "share.264".
TEST(EndpointProgram, ServesUntilTerminated)
{
    nuvi::testing::TempDir dir;
    pid_t pid = -1;
    FILE *f = StartStandin({"--dir", dir.path(), "--silent-heartbeat", "--media-dir", dir.path()}, &pid);
    ASSERT_NE(f, nullptr);
    char line[512] = {};
    char second[512] = {};
    ASSERT_NE(std::fgets(line, sizeof(line), f), nullptr);
    ASSERT_NE(std::fgets(second, sizeof(second), f), nullptr);
    unsigned long port = std::strtoul(line, nullptr, 10);
    // strtoul gives 0 for a line that does not begin with a number, so this also checks that the
    // port comes first on the line.
    EXPECT_GT(port, 0ul);
    EXPECT_NE(std::string(second).find("https " + std::to_string(port) + " control "), std::string::npos) << second;
    EXPECT_NE(std::string(second).find(dir.path() + "/ca"), std::string::npos) << second;
    EXPECT_EQ(std::string(second).rfind("address 127.0.0.1 code " + endpoint::ProjectionCode("127.0.0.1") + " https ", 0),
              0u)
        << second;
    {
        Client c("127.0.0.1", static_cast<uint16_t>(port), dir.path() + "/ca");
        EXPECT_TRUE(c.up());
        ASSERT_TRUE(c.Write(Post("WEB_RequestSessionID", "", "")));
        std::string head, body;
        ASSERT_TRUE(c.ReadHttp(&head, &body));
        EXPECT_NE(body.find("\"sessionID\""), std::string::npos);
    }
    // One RTP packet to the media port, counted in the closing lines.
    std::string text(second);
    size_t media = text.find(" media ");
    ASSERT_NE(media, std::string::npos) << text;
    // The port number starts 7 characters on, the length of " media " with both spaces.
    unsigned long mediaPort = std::strtoul(text.c_str() + media + 7, nullptr, 10);
    // Multiplex id 0x0002, then an RTP header with payload type 96, sequence number 1 and SSRC
    // 0x0A0B, which the program prints as 0xa0b.
    Bytes rtp = {0x00, 0x02, 0x80, 96, 0, 1, 0, 0, 0, 0, 0, 0, 0x0A, 0x0B};
    rtp.resize(100, 0x33);
    SendUdp("127.0.0.1", static_cast<uint16_t>(mediaPort), rtp);
    std::string rest;
    // The signal must not overtake the datagram, so the output is read until the program reports
    // this SSRC. Lines read on the way are kept for the checks below.
    while (rest.find("media: SSRC 0xa0b") == std::string::npos && std::fgets(line, sizeof(line), f) != nullptr) {
        rest += line;
    }
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // What the program wrote before exiting is still in the pipe, so the closing lines can be read
    // after it has been waited for.
    while (std::fgets(line, sizeof(line), f) != nullptr) {
        rest += line;
    }
    EXPECT_NE(rest.find("media: 1 datagrams, 1 RTP (1 opened, 0 not opened), 0 RTCP, 0 refused"), std::string::npos)
        << rest;
    EXPECT_NE(rest.find("media: SSRC 0xa0b: 1 packets, 100 bytes, 1 opened"), std::string::npos) << rest;
    EXPECT_NE(rest.find("media: SSRC 0xa0b: share.264: 1 access units, 1 NAL units, 90 bytes"), std::string::npos)
        << rest;
    // The zeros are given as single characters because a string literal would end at the first
    // one. The packet is 100 bytes, less 14 of headers leaves 86 of payload, and with this start
    // code the file has the 90 bytes reported.
    std::string nal = {0, 0, 0, 1};
    nal.append(86, 0x33);
    EXPECT_EQ(nuvi::testing::ReadFile(dir.file("share.264")), nal);
    fclose(f);
}

// A line the endpoint traces while it starts (here: its CA package port is
// taken by another listener) comes after the port lines, not before them,
// so a reader of the first line still gets the HTTPS port.
TEST(EndpointProgram, ALineTracedWhileItStartsComesAfterThePorts)
{
    // Holds a loopback port for the whole test. The port is left at 0 when binding, so the kernel
    // picks a free one, and getsockname then tells which.
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(taken, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(at);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr *>(&at), sizeof(at)), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr *>(&at), &len), 0);
    const std::string port = std::to_string(ntohs(at.sin_port));

    nuvi::testing::TempDir dir;
    pid_t pid = -1;
    FILE *f = StartStandin({"--dir", dir.path(), "--ca-package-port", port}, &pid);
    ASSERT_NE(f, nullptr);
    std::vector<std::string> lines;
    char line[512];
    // Stops after three lines, as the program goes on serving and would not end the output by
    // itself. If it exits early, the loop ends with fewer.
    while (lines.size() < 3 && std::fgets(line, sizeof(line), f) != nullptr) {
        lines.emplace_back(line);
    }
    kill(pid, SIGTERM);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    fclose(f);
    close(taken);
    // The checks come after the program has been stopped and the files closed, so a failure here
    // leaves no process behind.
    ASSERT_EQ(3u, lines.size());
    EXPECT_GT(std::strtoul(lines[0].c_str(), nullptr, 10), 0ul) << lines[0];
    EXPECT_EQ(0u, lines[1].rfind("address 127.0.0.1 code ", 0)) << lines[1];
    EXPECT_EQ(0u, lines[2].rfind("ca package not served: ", 0)) << lines[2];
}

// Exit status of the program run with args; -1 when it did not end normally.
int RunStandin(const std::vector<std::string> &args)
{
    // Waits until the program ends, so it is meant for arguments that are refused. With valid ones
    // the program would go on serving and this call would not return.
    const char *bin = std::getenv("NUVI_TEST_BINARY_DIR");
    if (bin == nullptr) {
        return -1;
    }
    std::vector<std::string> argv = {std::string(bin) + "/bin/pontivar_endpoint_standin"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> v;
        for (std::string &a : argv) {
            v.push_back(&a[0]);
        }
        v.push_back(nullptr);
        // The messages of the refused runs are discarded; the tests look at the status alone.
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(v[0], v.data());
        _exit(127);
    }
    int status = 0;
    // A program killed by a signal has no exit status and gives -1, which matches none of the
    // expected values.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Bad Annex B options end the program before it serves: 2 for the command
// line, 1 for a name the sink refuses.
TEST(EndpointProgram, RefusesBadMediaFileOptions)
{
    nuvi::testing::TempDir dir;
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // The values refused with 2 lack a number or a name, or give a payload type of 200, which does
    // not fit RTP's seven bits. Status 1 goes to a name that leads out of the folder and to a
    // media folder that does not exist.
    const Case cases[] = {
        {{"--h264", "share.264"}, 2},  {{"--h264", "200=share.264"}, 2}, {{"--h264", "96="}, 2},
        {{"--h264", "x=share.264"}, 2}, {{"--media-dir"}, 2},             {{"--h264", "96=../share.264"}, 1},
        {{"--media-dir", dir.file("none")}, 1},
    };
    for (const Case &k : cases) {
        std::vector<std::string> args = {"--dir", dir.path()};
        // A valid media folder is supplied with --h264, so that the refusal is due to the value
        // under test and not to a missing folder.
        if (k.args[0] == "--h264") {
            args.insert(args.end(), {"--media-dir", dir.path()});
        }
        args.insert(args.end(), k.args.begin(), k.args.end());
        EXPECT_EQ(RunStandin(args), k.status) << k.args.back();
    }
}

// Bad cast and loss options end the program before it serves, as above.
TEST(EndpointProgram, RefusesBadCastOptions)
{
    nuvi::testing::TempDir dir;
    nuvi::testing::WriteFile(dir.file("empty.264"), "");
    // Several values lie just past a limit: payload type 128 where 127 is the highest, and a loss
    // of 101 or -1 percent. A pattern given together with a clip is refused although the clip
    // exists. Missing and empty clip files give 1 instead of 2.
    const struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--cast-pattern", "blue"}, 2},
        {{"--cast-pattern", "still", "--cast-clip", MirrorClip()}, 2},
        {{"--cast-pt", "128"}, 2},
        {{"--send-loss", "101"}, 2},
        {{"--recv-loss", "-1"}, 2},
        {{"--send-burst", "5/3"}, 2},
        {{"--recv-burst", "5"}, 2},
        {{"--send-burst"}, 2},
        {{"--mirror-end-after", "x"}, 2},
        {{"--cast-audio-form", "g722"}, 2},
        {{"--cast-audio-form"}, 2},
        {{"--red-depth", "4"}, 2},
        {{"--cast-clip", dir.file("none.264")}, 1},
        {{"--cast-clip", dir.file("empty.264")}, 1},
    };
    for (const Case &k : cases) {
        std::vector<std::string> args = {"--dir", dir.path()};
        args.insert(args.end(), k.args.begin(), k.args.end());
        EXPECT_EQ(RunStandin(args), k.status) << k.args[0] << " " << k.args.back();
    }
}

// Each --cast-pattern makes its clip before the program serves; the
// numbered one carries each frame's index (frame 1 reads as 1, top and
// bottom), the others no code.
TEST(EndpointProgram, MakesTheCastClipOfEachPattern)
{
    // -1 stands for "no code found", the expected reading for patterns that do not number their
    // frames.
    const struct {
        const char *pattern;
        int32_t secondFrame;
    } cases[] = {{"still", -1}, {"moving", -1}, {"numbered", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        nuvi::testing::TempDir dir;
        pid_t pid = -1;
        FILE *f = StartStandin({"--dir", dir.path(), "--answer-mirror", "--cast-pattern", c.pattern}, &pid);
        ASSERT_NE(f, nullptr);
        char line[512] = {};
        // The first line of output means that the program has reached serving, and by then the
        // clip must be finished. The result is kept and checked later, so the process is stopped
        // first in either case.
        const bool serves = std::fgets(line, sizeof(line), f) != nullptr;
        kill(pid, SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        fclose(f);
        ASSERT_TRUE(serves) << "the program ended before it served";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        // ffmpeg decodes the clip, so it is checked by a decoder independent of the program. One
        // gray byte per pixel makes 1920 * 1080 = 2073600 bytes a frame.
        std::string gray;
        ASSERT_TRUE(nuvi::testing::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", dir.file("cast.264"),
                                               "-frames:v", "2", "-f", "rawvideo", "-pix_fmt", "gray", "-"},
                                              &gray));
        const size_t frameSize = size_t{1920} * 1080;
        ASSERT_EQ(gray.size(), 2 * frameSize);
        // Reads a pixel of the second frame by skipping one whole frame. The byte goes through
        // uint8_t first because char may be signed, and a bright pixel would otherwise turn into a
        // huge number.
        const auto luma = [&gray, frameSize](uint32_t x, uint32_t y) {
            return static_cast<uint32_t>(static_cast<uint8_t>(gray[frameSize + size_t{y} * 1920 + x]));
        };
        EXPECT_EQ(endpoint::ReadCodeRow(luma, 0), c.secondFrame);
        EXPECT_EQ(endpoint::ReadCodeRow(luma, endpoint::CodeBottomY(1080)), c.secondFrame);
    }
}

// Tries the wildcard address, an address that is not loopback, and a host name. Even localhost is
// refused, so an address has to be given in numbers.
TEST(EndpointStart, ServesLoopbackOnly)
{
    nuvi::testing::TempDir dir;
    for (const char *address : {"0.0.0.0", "192.0.2.1", "localhost"}) {
        endpoint::Options o;
        o.address = address;
        o.workDir = dir.path();
        Endpoint ep(o);
        std::string error;
        EXPECT_FALSE(ep.Start(&error)) << address;
        // A failed start also has to say why, through the error argument.
        EXPECT_NE(error, "");
    }
}

}  // namespace
