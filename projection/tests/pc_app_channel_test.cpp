// The app channel against the endpoint stand-in: the client connects to a
// stand-in on a loopback address of its own (ports 1444, 4999 and 5999), and
// applications register, receive their session, exchange data, lose the
// link and unregister. The refusals of the function interface are checked
// without an endpoint.
//
// Every case runs in a forked child, because the client's global state
// exists once per process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pc_app_channel.h"
#include "pc_session.h"
#include "endpoint_standin.h"
#include "nuvi_testing.h"
#include "pc_test_support.h"
#include "pontivar_client.h"

namespace {

using Bytes = std::vector<uint8_t>;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;
using pc_test::NotifyCapture;
using pc_test::Text;

constexpr auto kBound = std::chrono::seconds(15);

// What one app's callback saw.
struct AppMsgSeen {
    int app = 0;
    u32 sessionArg = 0;
    u32 type = 0;
    u32 sessionId = 0;
    Bytes body;
};

// Everything the app callbacks saw, in arrival order; thread-safe.
class AppInbox {
public:
    static AppInbox &Instance()
    {
        static AppInbox inbox;
        return inbox;
    }
    void Add(AppMsgSeen m)
    {
        std::lock_guard<std::mutex> guard(lock_);
        seen_.push_back(std::move(m));
        arrived_.notify_all();
    }
    // Waits for a message of that app and type (after skip others of them).
    bool Wait(int app, u32 type, AppMsgSeen *out = nullptr, size_t skip = 0)
    {
        std::unique_lock<std::mutex> guard(lock_);
        return arrived_.wait_for(guard, kBound, [&] {
            size_t n = 0;
            for (const AppMsgSeen &m : seen_) {
                if (m.app == app && m.type == type && n++ == skip) {
                    if (out != nullptr) {
                        *out = m;
                    }
                    return true;
                }
            }
            return false;
        });
    }
    size_t Count(int app, u32 type) const
    {
        std::lock_guard<std::mutex> guard(lock_);
        size_t n = 0;
        for (const AppMsgSeen &m : seen_) {
            n += (m.app == app && m.type == type) ? 1 : 0;
        }
        return n;
    }

private:
    mutable std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<AppMsgSeen> seen_;
};

template <int N>
u32 AppCallback(u32 sessionId, PontivarAppMsg *msg)
{
    AppMsgSeen m;
    m.app = N;
    m.sessionArg = sessionId;
    m.type = msg->msgType;
    m.sessionId = msg->sessionId;
    m.body.assign(msg->body, msg->body + msg->bodyLen);
    AppInbox::Instance().Add(std::move(m));
    return 0;
}

const PontivarAppMsgCallback kCallbacks[] = {AppCallback<0>, AppCallback<1>, AppCallback<2>,
                                             AppCallback<3>, AppCallback<4>, AppCallback<5>};

PontivarAppTableKey Key(const std::string &name)
{
    PontivarAppTableKey key{};
    std::memcpy(key.appName, name.c_str(), std::min(name.size(), sizeof(key.appName) - 1));
    return key;
}

u32 Register(int app, const std::string &name)
{
    PontivarAppTableKey key = Key(name);
    return NuviChannelRegisterApp(&key, kCallbacks[app]);
}

// The error code an error notice carries; UINT32_MAX when it is not one.
u32 NoticeCode(const AppMsgSeen &m)
{
    if (m.type != NUVI_CHANNEL_MSG_ERROR || m.body.size() != sizeof(u32)) {
        return UINT32_MAX;
    }
    u32 code = 0;
    std::memcpy(&code, m.body.data(), sizeof(code));
    return code;
}

// Waits until the client log holds the text.
bool WaitLog(const std::string &text)
{
    return pc_test::WaitClientLog(text, kBound);
}

// The client started; what start-up reported stays in the capture.
NotifyCapture *StartClient()
{
    return pc_test::StartClient(false);
}

// An endpoint stand-in with the app port, and the client connected to it.
class Session : public pc_test::EndpointSession {
public:
    Session() : EndpointSession(Options()) {}

    // Starts both, trusts the stand-in's CA and connects; true once the app
    // channel knows the session is up.
    bool Connect() { return EndpointSession::Connect() && WaitLog("NuviChannel-nuvi channel update connect"); }

    // Registers the app and answers its register frame (the skip-th) with session.
    bool RegisterWithSession(int app, const std::string &name, u32 session, size_t skip = 0)
    {
        endpoint::AppFrame f;
        if (Register(app, name) != 0 || !ep().WaitAppFrame(endpoint::kAppRegister, kBound, &f, skip)) {
            ADD_FAILURE() << "no register frame for " << name;
            return false;
        }
        EXPECT_EQ(f.body, Text(name));
        EXPECT_EQ(f.session, 0u);
        AppMsgSeen m;
        return ep().SendApp(endpoint::kAppSession, session, Text(name)) &&
               AppInbox::Instance().Wait(app, endpoint::kAppSession, &m) && m.sessionId == session;
    }

    // Connects and registers two apps: first under session 7, "second" under 8.
    bool ConnectTwoApps(const std::string &first)
    {
        return Connect() && RegisterWithSession(0, first, 7) && RegisterWithSession(1, "second", 8, 1);
    }

private:
    static pc_test::SessionOptions Options()
    {
        pc_test::SessionOptions o;
        o.address = pc_test::OwnLoopback(0);
        o.appPort = NUVI_CHANNEL_PORT;
        o.bound = kBound;
        o.clearAfterStart = false;
        o.waitConnected = false;
        return o;
    }
};

// Sends data (with its closing zero) under session: the stand-in gets it as
// a data frame of that session.
template <size_t N>
void ExpectSentUnder(Session *s, u32 session, const char (&data)[N])
{
    ASSERT_EQ(NuviChannelSendMsg(static_cast<i32>(session), data, N), 0u);
    endpoint::AppFrame f;
    ASSERT_TRUE(s->ep().WaitAppFrame(endpoint::kAppData, kBound, &f));
    EXPECT_EQ(f.session, session);
    EXPECT_EQ(f.body, Bytes(data, data + N));
}

TEST(AppChannelApi, RefusesBadArgumentsWithoutPosting)
{
    ExpectChildPasses([] {
        ASSERT_NE(StartClient(), nullptr);
        PontivarAppTableKey empty{};
        PontivarAppTableKey unterminated;
        std::memset(unterminated.appName, 'a', sizeof(unterminated.appName));
        PontivarAppTableKey demo = Key("demo");
        EXPECT_EQ(NuviChannelRegisterApp(nullptr, kCallbacks[0]), 1u);
        EXPECT_EQ(NuviChannelRegisterApp(&empty, kCallbacks[0]), 1u);
        EXPECT_EQ(NuviChannelRegisterApp(&unterminated, kCallbacks[0]), 1u);
        EXPECT_EQ(NuviChannelRegisterApp(&demo, nullptr), 1u);
        EXPECT_EQ(NuviChannelUnRegisterApp(nullptr), 1u);
        EXPECT_EQ(NuviChannelUnRegisterApp(&empty), 1u);

        Bytes data(NUVI_CHANNEL_DATA_MAX + 1, 'x');
        struct Case {
            i32 session;
            const void *data;
            u32 length;
            u32 result;
        } cases[] = {
            {7, data.data(), NUVI_CHANNEL_DATA_MAX + 1, 1},  // one byte above the frame
            {0, data.data(), 4, 1},                          // no session
            {7, nullptr, 4, 1},
            {7, data.data(), 0, 1},
            {7, data.data(), NUVI_CHANNEL_DATA_MAX, 0},      // the largest frame is posted
        };
        for (const Case &c : cases) {
            EXPECT_EQ(NuviChannelSendMsg(c.session, c.data, c.length), c.result) << c.session << " " << c.length;
        }
    });
}

TEST(AppChannelApi, RegisteringWithoutASessionGivesErrorZero)
{
    ExpectChildPasses([] {
        ASSERT_NE(StartClient(), nullptr);
        ASSERT_EQ(Register(0, "demo"), 0u);
        AppMsgSeen m;
        ASSERT_TRUE(AppInbox::Instance().Wait(0, NUVI_CHANNEL_MSG_ERROR, &m));
        EXPECT_EQ(NoticeCode(m), NUVI_CHANNEL_ERR_REGISTER);
        // The entry went again: the same name can be tried once more, with the same answer.
        ASSERT_EQ(Register(0, "demo"), 0u);
        ASSERT_TRUE(AppInbox::Instance().Wait(0, NUVI_CHANNEL_MSG_ERROR, &m, 1));
        EXPECT_EQ(NoticeCode(m), NUVI_CHANNEL_ERR_REGISTER);
    });
}

TEST(AppChannelLink, RegisteredAppsGetSessionsAndExchangeData)
{
    ExpectChildPasses([] {
        Session s;
        ASSERT_TRUE(s.Connect());
        ASSERT_TRUE(s.RegisterWithSession(0, "demo", 7));
        // The link is TLS 1.2 on the app port.
        ASSERT_TRUE(s.ep().WaitAppConnections(1, kBound));
        bool tls12 = false;
        for (const endpoint::TlsSession &t : s.ep().Sessions()) {
            tls12 = tls12 || (t.port == "app" && t.handshakeDone && t.version == "TLSv1.2");
        }
        EXPECT_TRUE(tls12);

        // A data frame of the endpoint reaches the app of its session.
        ASSERT_TRUE(s.ep().SendApp(endpoint::kAppData, 7, Bytes{'h', 'i', 0, 1}));
        AppMsgSeen m;
        ASSERT_TRUE(AppInbox::Instance().Wait(0, endpoint::kAppData, &m));
        EXPECT_EQ(m.sessionArg, 7u);
        EXPECT_EQ(m.sessionId, 7u);
        EXPECT_EQ(m.body, (Bytes{'h', 'i', 0, 1}));

        // The app's data goes out under its session.
        const char hello[] = "hello endpoint";
        ASSERT_NO_FATAL_FAILURE(ExpectSentUnder(&s, 7, hello));

        // A second app registered while the link is open is registered too.
        ASSERT_TRUE(s.RegisterWithSession(1, "second", 8, 1));
        ASSERT_TRUE(s.ep().SendApp(endpoint::kAppData, 8, Bytes{2}));
        ASSERT_TRUE(AppInbox::Instance().Wait(1, endpoint::kAppData, &m));
        EXPECT_EQ(m.sessionId, 8u);
        EXPECT_EQ(AppInbox::Instance().Count(0, endpoint::kAppData), 1u);
        EXPECT_EQ(s.ep().AppConnections(), 1u);  // one link for all
    });
}

// Data goes out only under a session that a registered app holds on the
// current link; the frame of a held session, sent last, shows that nothing
// of the refused ones went before it.
TEST(AppChannelLink, SendUnderASessionNoAppHoldsIsRefused)
{
    ExpectChildPasses([] {
        Session s;
        ASSERT_TRUE(s.ConnectTwoApps("demo"));
        PontivarAppTableKey second = Key("second");
        ASSERT_EQ(NuviChannelUnRegisterApp(&second), 0u);
        ASSERT_TRUE(s.ep().WaitAppFrame(endpoint::kAppUnregister, kBound));

        const char data[] = "into another session";
        struct Case {
            const char *name;
            i32 session;
        } refused[] = {
            {"a session the endpoint gave nobody here", 9},
            {"the session of an app that unregistered", 8},
            {"a negative id", -7},
        };
        for (const Case &c : refused) {
            EXPECT_EQ(NuviChannelSendMsg(c.session, data, sizeof(data)), 0u) << c.name;
        }
        const char own[] = "own session";
        ASSERT_NO_FATAL_FAILURE(ExpectSentUnder(&s, 7, own));
        size_t dataFrames = 0;
        for (const endpoint::AppFrame &frame : s.ep().AppFrames()) {
            dataFrames += frame.type == endpoint::kAppData ? 1 : 0;
        }
        EXPECT_EQ(dataFrames, 1u);
        EXPECT_TRUE(WaitFor(
            [] { return pc_test::Occurrences(pc_test::ClientLogText(), "NuviChannel-send refused") == 3; }, kBound));
        // The refusals concern no app, so none is told of them.
        EXPECT_EQ(AppInbox::Instance().Count(0, NUVI_CHANNEL_MSG_ERROR), 0u);
    });
}

TEST(AppChannelLink, SixthRegistrationIsRefusedToThatApp)
{
    ExpectChildPasses([] {
        Session s;
        s.ep().UpdateScenario([](endpoint::Scenario &sc) {
            sc.answerAppRegister = true;
            sc.appSessionBase = 7;
        });
        ASSERT_TRUE(s.Connect());
        for (int app = 0; app < 5; ++app) {
            ASSERT_EQ(Register(app, "app" + std::to_string(app)), 0u);
            AppMsgSeen m;
            ASSERT_TRUE(AppInbox::Instance().Wait(app, endpoint::kAppSession, &m)) << app;
            EXPECT_EQ(m.sessionId, 7u + static_cast<u32>(app));
        }
        ASSERT_EQ(Register(5, "app5"), 0u);
        AppMsgSeen m;
        ASSERT_TRUE(AppInbox::Instance().Wait(5, NUVI_CHANNEL_MSG_ERROR, &m));
        EXPECT_EQ(NoticeCode(m), NUVI_CHANNEL_ERR_REGISTER);
        EXPECT_EQ(m.sessionId, 0u);
        // Nobody else heard of it, and the endpoint saw five registrations.
        for (int app = 0; app < 5; ++app) {
            EXPECT_EQ(AppInbox::Instance().Count(app, NUVI_CHANNEL_MSG_ERROR), 0u) << app;
        }
        size_t registers = 0;
        for (const endpoint::AppFrame &f : s.ep().AppFrames()) {
            registers += f.type == endpoint::kAppRegister ? 1 : 0;
        }
        EXPECT_EQ(registers, 5u);
    });
}

TEST(AppChannelLink, OversizedFrameIsDroppedAndTheStreamStaysInStep)
{
    ExpectChildPasses([] {
        Session s;
        ASSERT_TRUE(s.Connect());
        ASSERT_TRUE(s.RegisterWithSession(0, "demo", 7));
        // A frame whose body would not fit the reassembly buffer, in several
        // records, then a frame split in two records.
        Bytes big = endpoint::EncodeAppFrameWithLength(endpoint::kAppData, 9000, 7, Bytes(9000, 'B'));
        ASSERT_TRUE(s.ep().SendAppRaw(Bytes(big.begin(), big.begin() + 4000)));
        ASSERT_TRUE(s.ep().SendAppRaw(Bytes(big.begin() + 4000, big.end())));
        Bytes after = endpoint::EncodeAppFrame(endpoint::kAppData, 7, Text("after"));
        ASSERT_TRUE(s.ep().SendAppRaw(Bytes(after.begin(), after.begin() + 7)));
        ASSERT_TRUE(s.ep().SendAppRaw(Bytes(after.begin() + 7, after.end())));
        AppMsgSeen m;
        ASSERT_TRUE(AppInbox::Instance().Wait(0, endpoint::kAppData, &m));
        EXPECT_EQ(m.body, Text("after"));
        // The largest frame the buffer holds still comes through whole.
        ASSERT_TRUE(s.ep().SendApp(endpoint::kAppData, 7, Bytes(NUVI_CHANNEL_DATA_MAX, 'L')));
        ASSERT_TRUE(AppInbox::Instance().Wait(0, endpoint::kAppData, &m, 1));
        EXPECT_EQ(m.body, Bytes(NUVI_CHANNEL_DATA_MAX, 'L'));
        EXPECT_EQ(AppInbox::Instance().Count(0, endpoint::kAppData), 2u);
    });
}

TEST(AppChannelLink, WriteToALostLinkIsReportedToTheSender)
{
    ExpectChildPasses([] {
        Session s;
        ASSERT_TRUE(s.Connect());
        ASSERT_TRUE(s.RegisterWithSession(0, "demo", 7));
        s.ep().ResetConnections("app");
        ASSERT_TRUE(s.ep().WaitAppClosed(kBound));
        // Once the receive side has seen the reset, the write cannot succeed.
        ASSERT_TRUE(WaitLog("NuviChannel-peer closed the link"));
        const char data[] = "lost";
        ASSERT_EQ(NuviChannelSendMsg(7, data, sizeof(data)), 0u);
        AppMsgSeen m;
        ASSERT_TRUE(AppInbox::Instance().Wait(0, NUVI_CHANNEL_MSG_ERROR, &m));
        EXPECT_EQ(NoticeCode(m), NUVI_CHANNEL_ERR_SEND);
        EXPECT_EQ(m.sessionId, 7u);
        // A registration after the loss opens a new link, on which every
        // app registers afresh: the old sessions went with the old link.
        ASSERT_EQ(Register(1, "again"), 0u);
        endpoint::AppFrame f;
        ASSERT_TRUE(s.ep().WaitAppFrame(endpoint::kAppRegister, kBound, &f, 1));
        EXPECT_EQ(f.body, Text("demo"));
        ASSERT_TRUE(s.ep().WaitAppFrame(endpoint::kAppRegister, kBound, &f, 2));
        EXPECT_EQ(f.body, Text("again"));
        EXPECT_EQ(f.connection, s.ep().AppFrames().back().connection);
        EXPECT_EQ(s.ep().AppConnections(), 2u);
    });
}

TEST(AppChannelLink, UnregisteringTheLastAppClosesTheLink)
{
    ExpectChildPasses([] {
        Session s;
        ASSERT_TRUE(s.Connect());
        ASSERT_TRUE(s.RegisterWithSession(0, "demo", 7));
        PontivarAppTableKey key = Key("demo");
        ASSERT_EQ(NuviChannelUnRegisterApp(&key), 0u);
        endpoint::AppFrame f;
        ASSERT_TRUE(s.ep().WaitAppFrame(endpoint::kAppUnregister, kBound, &f));
        EXPECT_EQ(f.session, 7u);
        ASSERT_EQ(f.body.size(), PONTIVAR_APP_NAME_LEN);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(f.body.data())), "demo");
        EXPECT_TRUE(s.ep().WaitAppClosed(kBound));
        // Frames for the gone session reach nobody.
        EXPECT_EQ(AppInbox::Instance().Count(0, NUVI_CHANNEL_MSG_ERROR), 0u);
    });
}

TEST(AppChannelLink, DisconnectTellsEveryAppAndClosesTheLink)
{
    ExpectChildPasses([] {
        Session s;
        ASSERT_TRUE(s.ConnectTwoApps("first"));
        ASSERT_EQ(PontivarDisconnect(), 0u);
        for (int app = 0; app < 2; ++app) {
            AppMsgSeen m;
            ASSERT_TRUE(AppInbox::Instance().Wait(app, NUVI_CHANNEL_MSG_ERROR, &m)) << app;
            EXPECT_EQ(NoticeCode(m), NUVI_CHANNEL_ERR_NET_LOST) << app;
        }
        EXPECT_TRUE(s.ep().WaitAppClosed(kBound));
    });
}

// The endpoint's certificate is checked unless verification is switched off
// by the setting: a CA folder that does not hold its issuer fails the link.
TEST(AppChannelLink, EndpointCertificateIsVerifiedUnlessSwitchedOff)
{
    struct Case {
        const char *name;
        u32 verifyMode;
        bool linkUp;
    } cases[] = {{"verified against another CA", 1, false}, {"verification off", 0, true}};
    for (const Case &c : cases) {
        ExpectChildPasses([&c] {
            TempDir otherCa;
            Session s;
            ASSERT_TRUE(s.Connect());
            // Taken at the next link open; the session itself stays as it is.
            ASSERT_TRUE(pc_test::SetTls(otherCa.path(), c.verifyMode));
            ASSERT_EQ(Register(0, "demo"), 0u);
            if (c.linkUp) {
                ASSERT_TRUE(s.ep().WaitAppFrame(endpoint::kAppRegister, kBound)) << c.name;
            } else {
                AppMsgSeen m;
                ASSERT_TRUE(AppInbox::Instance().Wait(0, NUVI_CHANNEL_MSG_ERROR, &m)) << c.name;
                EXPECT_EQ(NoticeCode(m), NUVI_CHANNEL_ERR_LINK_OPEN) << c.name;
                EXPECT_TRUE(s.ep().AppFrames().empty()) << c.name;
            }
        });
    }
}

}  // namespace
