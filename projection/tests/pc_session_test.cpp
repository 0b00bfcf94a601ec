// The projection session end to end: the client, started in a forked child,
// against the endpoint stand-in on a loopback address of its own (the
// endpoint's ports 1444, 4999 and 5999 are fixed). Each test checks what the
// stand-in recorded and what the application was told.
#include <gtest/gtest.h>

#include <json/json.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "endpoint_standin.h"
#include "nuvi_testing.h"
#include "os_timer_scale.h"
#include "pc_cfg.h"
#include "pc_test_support.h"
#include "pontivar_client.h"
#include "pontivar_types.h"

namespace {

using endpoint::ControlFrame;
using endpoint::Endpoint;
using endpoint::Scenario;
using nuvi::testing::ExpectChildPasses;
using pc_test::Notify;
using pc_test::NotifyCapture;
using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr milliseconds kBound = seconds(20);
constexpr uint16_t kHttpsPort = 1444;
constexpr uint16_t kControlPort = 4999;
constexpr uint16_t kAppPort = 5999;

// 127.a.b.c from the pid, so parallel test programs never share an address.
std::string OwnAddress()
{
    unsigned pid = static_cast<unsigned>(getpid());
    return "127." + std::to_string(64 + ((pid >> 16) & 0x3f)) + "." + std::to_string((pid >> 8) & 0xff) + "." +
           std::to_string(pid & 0xff);
}

// The client started, the stand-in up on the child's own address, the CA
// folder given to the client with verification on.
class Session {
public:
    explicit Session(const Scenario &scenario, const std::string &clientCa = "", bool ownControlCert = false)
    {
        address_ = OwnAddress();
        endpoint::Options o;
        o.address = address_;
        o.httpsPort = kHttpsPort;
        o.controlPort = kControlPort;
        o.appPort = kAppPort;
        o.workDir = dir_.path();
        o.scenario = scenario;
        if (ownControlCert) {
            std::string other = dir_.path() + "/other";
            std::string error;
            EXPECT_EQ(mkdir(other.c_str(), 0700), 0);
            EXPECT_TRUE(endpoint::MakeTestCertificates(other, address_, &error)) << error;
            o.controlCertFile = other + "/server.pem";
            o.controlKeyFile = other + "/server.key";
        }
        ep_ = std::make_unique<Endpoint>(o);
        std::string error;
        started_ = ep_->Start(&error);
        EXPECT_TRUE(started_) << error;
        cap_ = pc_test::StartClientForTest();
        EXPECT_NE(cap_, nullptr);
        if (cap_ == nullptr || !started_) {
            return;
        }
        EXPECT_TRUE(cap_->WaitNotify(PONTIVAR_ON_INIT_FINISH));
        cap_->Clear();
        PontivarTlsInfo tls{};
        std::string ca = clientCa.empty() ? ep_->ca_folder() : clientCa;
        std::strncpy(tls.caPath, ca.c_str(), sizeof(tls.caPath) - 1);
        tls.verifyMode = 1;
        EXPECT_EQ(PontivarSetTls(&tls), 0u);
    }
    ~Session()
    {
        // The client closes its channel first, so that its receive thread is
        // joined before the child ends (one that ended on its own is joined only
        // by the next open or close).
        if (cap_ != nullptr) {
            (void)PontivarDisconnect();
        }
        if (ep_) {
            ep_->Stop();
        }
    }
    bool ok() const { return started_ && cap_ != nullptr; }
    Endpoint &ep() { return *ep_; }
    NotifyCapture &cap() { return *cap_; }
    const std::string &address() const { return address_; }

    u32 Connect(const char *password = "pwd-123")
    {
        char addrs[1][PONTIVAR_ADDR_LEN] = {};
        std::strncpy(addrs[0], address_.c_str(), PONTIVAR_ADDR_LEN - 1);
        std::string pwd = password;
        std::vector<char> text(pwd.begin(), pwd.end());
        text.push_back('\0');
        return PontivarConnect(0, 1, addrs, text.data());
    }
    // Connects and waits for notify 1.
    bool Connected(const char *password = "pwd-123")
    {
        return Connect(password) == 0 && cap_->WaitNotify(PONTIVAR_ON_CONNECT_RESULT, kBound) &&
               ep_->WaitFrame(endpoint::kMsgMediaCap, kBound);
    }
    // Waits for a notify id with both parameters.
    bool WaitNotifyWith(u32 id, u32 p1, u32 p2, milliseconds bound = kBound)
    {
        return nuvi::testing::WaitFor(
            [&] {
                for (const Notify &n : cap_->All()) {
                    if (n.id == id && n.param1 == p1 && n.param2 == p2) {
                        return true;
                    }
                }
                return false;
            },
            bound);
    }

private:
    nuvi::testing::TempDir dir_;
    std::string address_;
    std::unique_ptr<Endpoint> ep_;
    NotifyCapture *cap_ = nullptr;
    bool started_ = false;
};

// The notifications so far, for failure messages.
std::string Seen(NotifyCapture &cap)
{
    std::string out;
    for (const Notify &n : cap.All()) {
        out += " " + std::to_string(n.id) + "(" + std::to_string(n.param1) + "," + std::to_string(n.param2) + ")";
    }
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// 31000 with a version text: the client answers with notify 19 carrying it.
Bytes VersionMessage(const std::string &version)
{
    Bytes record(324, 0);
    std::memcpy(record.data() + 4, version.data(), std::min<size_t>(version.size(), 63));
    return endpoint::DataMessage(endpoint::kMsgVersionInfo, record);
}

std::vector<std::string> VersionsNotified(NotifyCapture &cap)
{
    std::vector<std::string> out;
    for (const Notify &n : cap.All()) {
        if (n.id == PONTIVAR_ON_LATEST_VERSION_RESULT && !n.body.empty()) {
            out.emplace_back(reinterpret_cast<const char *>(n.body.data()),
                             strnlen(reinterpret_cast<const char *>(n.body.data()), n.body.size()));
        }
    }
    return out;
}

Scenario Default()
{
    Scenario s;
    s.siteName = "Board Room \xE2\x80\x94 East";
    return s;
}

TEST(Session, FullConnectSpeaksTheConversationAndReportsTheSite)
{
    ExpectChildPasses([] {
        Scenario sc = Default();
        sc.undecidedAnswers = 2;  // the client polls until the decision
        Session s(sc);
        ASSERT_TRUE(s.ok());
        ASSERT_TRUE(s.Connected());
        Endpoint &ep = s.ep();

        // HTTPS: session id, certificate with the password, authorisation queries.
        endpoint::HttpRequest sid, cert, auth;
        ASSERT_TRUE(ep.WaitRequest("WEB_RequestSessionID", kBound, &sid));
        ASSERT_TRUE(ep.WaitRequest("WEB_RequestCertificate", kBound, &cert));
        ASSERT_TRUE(ep.WaitRequest("WEB_QueryAuthResult", kBound, &auth));
        EXPECT_EQ(sid.method, "POST");
        EXPECT_EQ(sid.version, "HTTP/1.1");
        EXPECT_EQ(sid.target, "/action.cgi?ActionID=WEB_RequestSessionID");
        for (const char *h : {"X-Requested-With", "TermType", "Content-Type", "User-Agent", "Client-Name",
                              "Client-Feature", "userAgentExt"}) {
            EXPECT_TRUE(sid.HasHeader(h)) << h;
        }
        EXPECT_EQ(sid.Header("Client-Feature"), "1");
        const std::string clientName = ProjectionClientGetGlbCfg()->zirCltName;
        EXPECT_EQ(sid.Header("Client-Name"), clientName);
        EXPECT_TRUE(sid.body.empty());
        EXPECT_FALSE(sid.HasHeader("SessionID"));
        EXPECT_EQ(cert.body, "{\"password\":\"pwd-123\"}");
        EXPECT_EQ(cert.Header("Content-Length"), std::to_string(cert.body.size()));
        EXPECT_EQ(cert.Header("SessionID"), Default().sessionId);
        EXPECT_EQ(auth.Header("SessionID"), Default().sessionId);
        EXPECT_TRUE(auth.body.empty());
        EXPECT_TRUE(ep.WaitRequest("WEB_QueryAuthResult", kBound, nullptr, 2));

        // Control channel: CONNECT with the client name, a heartbeat and the
        // capabilities, in that order, each with the transmission id.
        ControlFrame connect, heart, caps;
        ASSERT_TRUE(ep.WaitFrame(endpoint::kMsgConnect, kBound, &connect));
        ASSERT_TRUE(ep.WaitFrame(endpoint::kMsgHeart, kBound, &heart));
        ASSERT_TRUE(ep.WaitFrame(endpoint::kMsgMediaCap, kBound, &caps));
        EXPECT_EQ(connect.body, endpoint::TextData(clientName));
        for (const ControlFrame *f : {&connect, &heart, &caps}) {
            EXPECT_EQ(f->transmitId, Default().transmitId) << f->id;
            EXPECT_EQ(f->tag, "[07]") << f->id;
            EXPECT_EQ(f->connection, connect.connection) << f->id;
        }
        std::vector<uint16_t> order;
        for (const ControlFrame &f : ep.Frames()) {
            if (f.id == endpoint::kMsgConnect || f.id == endpoint::kMsgHeart || f.id == endpoint::kMsgMediaCap) {
                order.push_back(f.id);
            }
        }
        ASSERT_GE(order.size(), 3u);
        EXPECT_EQ(std::vector<uint16_t>(order.begin(), order.begin() + 3),
                  (std::vector<uint16_t>{endpoint::kMsgConnect, endpoint::kMsgHeart, endpoint::kMsgMediaCap}));
        EXPECT_TRUE(heart.body.empty());
        ASSERT_FALSE(caps.body.empty());
        EXPECT_EQ(caps.body.back(), 0);
        Json::Value root;
        Json::CharReaderBuilder builder;
        std::string errs;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        const char *text = reinterpret_cast<const char *>(caps.body.data());
        ASSERT_TRUE(reader->parse(text, text + caps.body.size() - 1, &root, &errs)) << errs;
        EXPECT_EQ(root["rootType"].asString(), "MediaCaps");

        // After the connection is reported: the 4K announcement, its flag in
        // the sub id (this encoder reaches 1920 x 1080 only), no body.
        ControlFrame support4k;
        ASSERT_TRUE(ep.WaitFrame(endpoint::kMsgSupport4K, kBound, &support4k));
        EXPECT_EQ(support4k.subId, 0u);
        EXPECT_TRUE(support4k.body.empty());
        EXPECT_EQ(support4k.transmitId, Default().transmitId);

        // The application: notify 1 with the 648-byte record.
        Notify n = s.cap().Get(PONTIVAR_ON_CONNECT_RESULT);
        EXPECT_EQ(n.param1, 0u);
        ASSERT_EQ(n.body.size(), sizeof(PontivarConnectInfo));
        PontivarConnectInfo info;
        std::memcpy(&info, n.body.data(), sizeof(info));
        EXPECT_EQ(std::string(info.siteName), Default().siteName);
        EXPECT_EQ(std::string(info.addr), s.address());
        EXPECT_EQ(info.remoteSupport, 1u);

        // Every TLS session the client finished spoke TLS 1.2; the control
        // channel's ClientHello offered only TLS 1.2 and the one suite.
        bool sawControl = false;
        for (const endpoint::TlsSession &t : ep.Sessions()) {
            if (!t.handshakeDone) {
                continue;
            }
            EXPECT_EQ(t.version, "TLSv1.2") << t.port;
            for (uint16_t v : t.helloVersions) {
                EXPECT_EQ(v, 0x0303) << t.port << " offered " << v;
            }
            if (t.port == "control") {
                sawControl = true;
                EXPECT_EQ(t.helloLegacyVersion, 0x0303);
                EXPECT_TRUE(t.helloVersions.empty() || t.helloVersions == std::vector<uint16_t>{0x0303});
                std::vector<std::string> suites;
                for (const std::string &c : t.helloCiphers) {
                    if (c.find("SCSV") == std::string::npos && c != "0x00FF") {
                        suites.push_back(c);
                    }
                }
                EXPECT_EQ(suites, std::vector<std::string>{"ECDHE-RSA-AES256-GCM-SHA384"});
                EXPECT_EQ(t.cipher, "ECDHE-RSA-AES256-GCM-SHA384");
            }
        }
        EXPECT_TRUE(sawControl);

        // None of the session's secrets reached the client log in the clear.
        const std::string log = pc_test::ClientLogText();
        ASSERT_FALSE(log.empty());
        const struct {
            const char *what;
            std::string text;
        } secrets[] = {{"endpoint address", s.address()}, {"password", "pwd-123"}, {"transmit id", sc.transmitId},
                       {"key", sc.key}, {"IV", sc.iv}, {"aad", sc.aad}};
        for (const auto &secret : secrets) {
            EXPECT_EQ(log.find(secret.text), std::string::npos) << secret.what << " is logged";
        }
        // The address does appear, masked: 127.a.b.c as **.a.b.*.
        std::string masked = "**" + s.address().substr(3, s.address().rfind('.') - 3) + ".*";
        EXPECT_NE(log.find(masked), std::string::npos) << masked;
    });
}

// The first heartbeat, byte for byte, with standard encryption off and on.
TEST(Session, FirstHeartbeatIsExactlyTheFramedMessage)
{
    struct Case {
        uint32_t standEncrypt;
        size_t field;
    } cases[] = {{0, 31}, {1, 64}};
    for (const Case &c : cases) {
        ExpectChildPasses([c] {
            Scenario sc = Default();
            sc.useStandEncrypt = c.standEncrypt;
            if (c.standEncrypt != 0) {
                // Standard encryption sends the key material in base64.
                sc.key = "MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlhYmNkZWY=";
                sc.iv = "ZmVkY2JhOTg3NjU0MzIxMA==";
                sc.aad = "YWFkLWFhZC1hYWQtYWFkIQ==";
            }
            Session s(sc);
            ASSERT_TRUE(s.ok());
            ASSERT_TRUE(s.Connected());
            ControlFrame heart;
            ASSERT_TRUE(s.ep().WaitFrame(endpoint::kMsgHeart, kBound, &heart));
            Bytes field(c.field, 0);
            std::memcpy(field.data(), sc.transmitId.data(), sc.transmitId.size());
            Bytes inner = Cat({{'d', 'd', 'd', 'd', 0x4E, 0x23, 0x00, 0x00, 0, 0, 0, static_cast<uint8_t>(c.field)},
                               field});
            Bytes expected = Cat({{'[', '0', '7', ']', static_cast<uint8_t>(inner.size()), 0, 0, 0}, inner});
            EXPECT_EQ(heart.raw.size(), c.standEncrypt != 0 ? 84u : 51u);
            EXPECT_EQ(heart.raw, expected);
        });
    }
}

TEST(Session, RefusalsReachTheApplicationWithTheirStatus)
{
    struct Case {
        int exception;
        u32 status;
    } cases[] = {{4, 19}, {0, 21}, {14, 18}};
    for (const Case &c : cases) {
        ExpectChildPasses([c] {
            Scenario sc = Default();
            sc.sessionException = c.exception;
            Session s(sc);
            ASSERT_TRUE(s.ok());
            ASSERT_EQ(s.Connect(), 0u);
            ASSERT_TRUE(s.cap().WaitNotify(PONTIVAR_ON_ERROR_NOTIFY, kBound)) << c.exception;
            EXPECT_EQ(s.cap().Get(PONTIVAR_ON_ERROR_NOTIFY).param1, c.status) << c.exception;
            EXPECT_EQ(s.cap().Count(PONTIVAR_ON_CONNECT_RESULT), 0u);
            EXPECT_EQ(s.ep().Requests().size(), 1u);  // no certificate after a refusal
            EXPECT_EQ(s.ep().ControlConnections(), 0u);
        });
    }
}

// A refused code and an endpoint that never decides are told apart: only
// the first is an incorrect projection code.
TEST(Session, AnUndecidedAuthorisationIsNotAnIncorrectCode)
{
    struct Case {
        const char *name;
        uint32_t certificateErrorId;
        uint32_t undecidedAnswers;
        u32 status;
    } cases[] = {{"code refused", 3, 0, 16}, {"never decided", 0, 1000, 21}};
    for (const Case &c : cases) {
        ExpectChildPasses([c] {
            Scenario sc = Default();
            sc.certificateErrorId = c.certificateErrorId;
            sc.undecidedAnswers = c.undecidedAnswers;
            Session s(sc);
            ASSERT_TRUE(s.ok());
            ASSERT_EQ(s.Connect(), 0u);
            ASSERT_TRUE(s.cap().WaitNotify(PONTIVAR_ON_ERROR_NOTIFY, seconds(30))) << c.name << Seen(s.cap());
            EXPECT_EQ(s.cap().Get(PONTIVAR_ON_ERROR_NOTIFY).param1, c.status) << c.name;
            EXPECT_EQ(s.cap().Count(PONTIVAR_ON_CONNECT_RESULT), 0u) << c.name;
            EXPECT_EQ(s.ep().ControlConnections(), 0u) << c.name;
        });
    }
}

// Connect requests run one after the other on the client task, so the second
// one meets the first either still connecting (13) or already connected (14);
// either way it sends nothing and leaves the first session alone.
TEST(Session, SecondConnectWhileConnectingIsRefused)
{
    ExpectChildPasses([] {
        Scenario sc = Default();
        sc.sessionAnswerDelayMs = 2000;
        Session s(sc);
        ASSERT_TRUE(s.ok());
        ASSERT_EQ(s.Connect(), 0u);
        ASSERT_TRUE(s.ep().WaitRequest("WEB_RequestSessionID", kBound));
        ASSERT_EQ(s.Connect(), 0u);
        ASSERT_TRUE(s.cap().WaitNotify(PONTIVAR_ON_ERROR_NOTIFY, kBound)) << Seen(s.cap());
        u32 status = s.cap().Get(PONTIVAR_ON_ERROR_NOTIFY).param1;
        EXPECT_TRUE(status == 13u || status == 14u) << Seen(s.cap());
        ASSERT_TRUE(s.cap().WaitNotify(PONTIVAR_ON_CONNECT_RESULT, kBound)) << Seen(s.cap());
        size_t sessionIds = 0;
        for (const auto &r : s.ep().Requests()) {
            sessionIds += r.Action() == "WEB_RequestSessionID" ? 1 : 0;
        }
        EXPECT_EQ(sessionIds, 1u);
        EXPECT_EQ(s.ep().ControlConnections(), 1u);
        // The first session still answers.
        ASSERT_TRUE(s.ep().SendPayload(VersionMessage("1.0.9")));
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return !VersionsNotified(s.cap()).empty(); }, kBound));
    });
}

TEST(Session, PasswordWithQuoteAndBackslashIsSentAsJson)
{
    ExpectChildPasses([] {
        Session s(Default());
        ASSERT_TRUE(s.ok());
        ASSERT_EQ(s.Connect("a\"b\\c"), 0u);
        endpoint::HttpRequest cert;
        ASSERT_TRUE(s.ep().WaitRequest("WEB_RequestCertificate", kBound, &cert));
        Json::Value root;
        Json::CharReaderBuilder builder;
        Json::Value strict;
        Json::CharReaderBuilder::strictMode(&strict);
        builder.settings_ = strict;
        std::string errs;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        ASSERT_TRUE(reader->parse(cert.body.data(), cert.body.data() + cert.body.size(), &root, &errs))
            << cert.body << " " << errs;
        EXPECT_EQ(root["password"].asString(), "a\"b\\c");
        EXPECT_EQ(root.size(), 1u);
    });
}

TEST(Session, CoalescedMessagesAreEachHandledOnce)
{
    ExpectChildPasses([] {
        Session s(Default());
        ASSERT_TRUE(s.ok());
        ASSERT_TRUE(s.Connected());
        ASSERT_TRUE(s.ep().SendPayload(Cat({VersionMessage("3.0.1"), VersionMessage("3.0.2"), VersionMessage("3.0.3")})));
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return VersionsNotified(s.cap()).size() >= 3; }, kBound));
        // One more, alone, marks the end: nothing of the three came twice.
        ASSERT_TRUE(s.ep().SendPayload(VersionMessage("3.0.4")));
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return VersionsNotified(s.cap()).size() >= 4; }, kBound));
        EXPECT_EQ(VersionsNotified(s.cap()), (std::vector<std::string>{"3.0.1", "3.0.2", "3.0.3", "3.0.4"}));
    });
}

TEST(Session, MessageSplitOverThreeRecordsIsHandledOnce)
{
    ExpectChildPasses([] {
        Session s(Default());
        ASSERT_TRUE(s.ok());
        ASSERT_TRUE(s.Connected());
        Bytes frame = endpoint::EncodeFrame(Default().serial, VersionMessage("4.2.0"));
        std::vector<Bytes> parts = {Bytes(frame.begin(), frame.begin() + 5), Bytes(frame.begin() + 5, frame.begin() + 100),
                                    Bytes(frame.begin() + 100, frame.end())};
        ASSERT_TRUE(s.ep().SendRawParts(parts, milliseconds(300)));
        ASSERT_TRUE(s.ep().SendPayload(VersionMessage("4.2.1")));
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return VersionsNotified(s.cap()).size() >= 2; }, kBound));
        EXPECT_EQ(VersionsNotified(s.cap()), (std::vector<std::string>{"4.2.0", "4.2.1"}));
    });
}

TEST(Session, HostileLengthIsSurvived)
{
    ExpectChildPasses([] {
        Session s(Default());
        ASSERT_TRUE(s.ok());
        ASSERT_TRUE(s.Connected());
        Bytes hostile = endpoint::EncodeFrameWithLength(Default().serial, 0xFFFFFFF8u, {});
        Bytes valid = endpoint::EncodeFrame(Default().serial, VersionMessage("5.0.0"));
        ASSERT_TRUE(s.ep().SendRaw(Cat({hostile, valid})));
        // The stated length cannot be delimited: the client drops what it
        // holds (the valid frame of the same read with it) or drops the
        // stream and reconnects (a second CONNECT).
        ASSERT_TRUE(nuvi::testing::WaitFor(
            [&] {
                return s.ep().FrameCount(endpoint::kMsgConnect) >= 2 ||
                       pc_test::ClientLogText().find("reset the manager") != std::string::npos;
            },
            seconds(30)));
        // Then it reads on: a fresh message on the live channel is handled.
        // It is sent again on each new channel, as one sent while the old one
        // was going is lost with it.
        size_t sentOn = 0;
        ASSERT_TRUE(nuvi::testing::WaitFor(
            [&] {
                auto v = VersionsNotified(s.cap());
                if (std::find(v.begin(), v.end(), "5.0.1") != v.end()) {
                    return true;
                }
                size_t channel = s.ep().ControlConnections();
                if (channel != sentOn && s.ep().SendPayload(VersionMessage("5.0.1"))) {
                    sentOn = channel;
                }
                return false;
            },
            kBound))
            << Seen(s.cap());
    });
}

TEST(Session, SilentHeartbeatsLeadToANewChannelAndTheAckEndsIt)
{
    ExpectChildPasses([] {
        // The timers run ten times faster: a tick comes every second.
        ASSERT_EQ(OsSetRelTimerScale(10), 0u);
        Session s(Default());
        ASSERT_TRUE(s.ok());
        ASSERT_TRUE(s.Connected());
        s.ep().UpdateScenario([](Scenario &sc) { sc.answerHeartbeat = false; });
        // Five unanswered ticks of 10 s, then a new TLS session and CONNECT.
        ASSERT_TRUE(s.ep().WaitControlConnections(2, seconds(120)));
        s.ep().UpdateScenario([](Scenario &sc) { sc.answerHeartbeat = true; });
        ControlFrame again;
        ASSERT_TRUE(s.ep().WaitFrame(endpoint::kMsgConnect, kBound, &again, 1));
        EXPECT_EQ(again.connection, s.ep().Frames().back().connection);
        EXPECT_EQ(again.body, endpoint::TextData(ProjectionClientGetGlbCfg()->zirCltName));
        EXPECT_EQ(again.transmitId, Default().transmitId);
        // The stand-in acknowledged with 22000; the client took it.
        ASSERT_TRUE(nuvi::testing::WaitFor(
            [] { return pc_test::ClientLogText().find("recv server connect ack") != std::string::npos; }, kBound));
        EXPECT_EQ(s.cap().Count(PONTIVAR_ON_ERROR_NOTIFY), 0u);
    });
}

// The channel breaks (orderly close, or a TCP reset as from a vanished peer)
// and the endpoint accepts no new one: the client gives up.
TEST(Session, EndpointThatNeverAcceptsMakesTheClientGiveUp)
{
    for (bool reset : {false, true}) {
        ExpectChildPasses([reset] {
            Session s(Default());
            ASSERT_TRUE(s.ok());
            ASSERT_TRUE(s.Connected());
            // The reconnect timer runs ten times faster.
            ASSERT_EQ(OsSetRelTimerScale(10), 0u);
            s.ep().UpdateScenario([](Scenario &sc) { sc.acceptControl = false; });
            if (reset) {
                s.ep().ResetConnections("control");
            } else {
                s.ep().CloseControl();
            }
            ASSERT_TRUE(s.WaitNotifyWith(PONTIVAR_ON_SHARE_STATUS_CHANGED, 3, 2, seconds(90))) << Seen(s.cap());
            EXPECT_EQ(s.ep().ControlConnections(), 1u);
        });
    }
}

TEST(Session, EndpointQuitAndApplicationDisconnect)
{
    ExpectChildPasses([] {
        Session s(Default());
        ASSERT_TRUE(s.ok());
        ASSERT_TRUE(s.Connected());
        ASSERT_TRUE(s.ep().SendPayload(endpoint::ParamMessage(endpoint::kMsgQuitInd)));
        ASSERT_TRUE(s.WaitNotifyWith(PONTIVAR_ON_SHARE_STATUS_CHANGED, 3, 3));
        // The teardown closes the channel.
        EXPECT_TRUE(s.ep().WaitControlClosed(kBound));
    });
    ExpectChildPasses([] {
        Session s(Default());
        ASSERT_TRUE(s.ok());
        ASSERT_TRUE(s.Connected());
        ASSERT_EQ(PontivarDisconnect(), 0u);
        ASSERT_TRUE(s.ep().WaitFrame(endpoint::kMsgQuit, kBound));
        ASSERT_TRUE(s.WaitNotifyWith(PONTIVAR_ON_DISCONNECT_RESULT, 0, 0));
        EXPECT_TRUE(s.ep().WaitControlClosed(kBound));
    });
}

// The endpoint vanishes (TCP reset) while the client polls for the
// authorisation: the connect fails and the application hears of it; the
// writes on the dead connection must not kill the process with SIGPIPE.
TEST(Session, EndpointVanishingDuringAuthorisationFailsTheConnect)
{
    ExpectChildPasses([] {
        Scenario sc = Default();
        sc.undecidedAnswers = 1000;
        Session s(sc);
        ASSERT_TRUE(s.ok());
        ASSERT_EQ(s.Connect(), 0u);
        ASSERT_TRUE(s.ep().WaitRequest("WEB_QueryAuthResult", kBound, nullptr, 1));
        s.ep().ResetConnections("https");
        ASSERT_TRUE(s.cap().WaitNotify(PONTIVAR_ON_ERROR_NOTIFY, seconds(30))) << Seen(s.cap());
        EXPECT_EQ(s.cap().Count(PONTIVAR_ON_CONNECT_RESULT), 0u);
        EXPECT_EQ(s.ep().ControlConnections(), 0u);
    });
}

TEST(Session, CertificateOutsideTheCaFolderIsRefused)
{
    // HTTPS leg: the client trusts another CA; the endpoint never gets a request.
    ExpectChildPasses([] {
        nuvi::testing::TempDir other;
        std::string error;
        ASSERT_TRUE(endpoint::MakeTestCertificates(other.path(), OwnAddress(), &error)) << error;
        Session s(Default(), other.path() + "/ca");
        ASSERT_TRUE(s.ok());
        ASSERT_EQ(s.Connect(), 0u);
        ASSERT_TRUE(s.cap().WaitNotify(PONTIVAR_ON_ERROR_NOTIFY, kBound));
        EXPECT_EQ(s.cap().Count(PONTIVAR_ON_CONNECT_RESULT), 0u);
        EXPECT_TRUE(s.ep().Requests().empty());
        // The client did reach the HTTPS port and broke off the handshake.
        bool triedHttps = false;
        for (const endpoint::TlsSession &t : s.ep().Sessions()) {
            triedHttps = triedHttps || t.port == "https";
            EXPECT_FALSE(t.handshakeDone) << t.port;
        }
        EXPECT_TRUE(triedHttps);
    });
    // Control leg: the HTTPS certificate is trusted, the control channel's is not.
    ExpectChildPasses([] {
        Session s(Default(), "", true);
        ASSERT_TRUE(s.ok());
        ASSERT_EQ(s.Connect(), 0u);
        ASSERT_TRUE(s.ep().WaitRequest("WEB_QueryAuthResult", kBound));
        ASSERT_TRUE(s.cap().WaitNotify(PONTIVAR_ON_ERROR_NOTIFY, seconds(40)));
        EXPECT_EQ(s.cap().Count(PONTIVAR_ON_CONNECT_RESULT), 0u);
        EXPECT_EQ(s.ep().ControlConnections(), 0u);
        EXPECT_TRUE(s.ep().Frames().empty());
    });
}

}  // namespace
