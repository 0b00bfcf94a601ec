// Certificate pins of the projection client against the endpoint stand-in:
// the stand-in makes its own CA per run, which the client does not trust
// (no CA folder is given, so the system store verifies), so every connect
// meets a certificate that does not verify. The refused certificate reaches
// the application as error 17 with its fingerprint and peer address; a pin
// of exactly that certificate for exactly that address lets the HTTPS
// interface, the control channel and the app channel through with
// verification still on. Fingerprints are computed here with the openssl
// program from the stand-in's certificate file.
//
// Every case that starts the client runs in a forked child, because the
// client's global state (and the pin table) exists once per process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pc_app_channel.h"
#include "pc_cfg.h"
#include "pc_https.h"
#include "pc_session.h"
#include "endpoint_standin.h"
#include "nuvi_testing.h"
#include "pc_test_support.h"
#include "pontivar_client.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::RunProgram;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;
using pc_test::NotifyCapture;

constexpr auto kBound = std::chrono::seconds(20);

// SHA-256 of a PEM certificate's DER, as the openssl program prints it,
// in lower-case hex without colons; empty when it cannot be read.
std::string FingerprintOf(const std::string &pem)
{
    std::string out;
    if (!RunProgram({"openssl", "x509", "-in", pem, "-noout", "-fingerprint", "-sha256"}, &out)) {
        return std::string();
    }
    size_t eq = out.find('=');
    if (eq == std::string::npos) {
        return std::string();
    }
    std::string hex;
    for (char c : out.substr(eq + 1)) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            hex.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    return hex.size() == 64 ? hex : std::string();
}

// The same fingerprint with its last digit changed.
std::string OtherFingerprint(const std::string &fingerprint)
{
    std::string other = fingerprint;
    other.back() = other.back() == '0' ? '1' : '0';
    return other;
}

// A stand-in on address with the endpoint's fixed ports (and the app port
// when asked), its CA and certificate made in workDir; the control and app
// ports present controlCert instead when given (its key beside it).
std::unique_ptr<endpoint::Endpoint> StartStandIn(const std::string &address, const std::string &workDir,
                                                 bool appPort = false, const std::string &controlDir = "")
{
    endpoint::Options o;
    o.address = address;
    o.httpsPort = PC_HTTPS_PORT;
    o.controlPort = PC_CTRL_PORT;
    o.appPort = appPort ? NUVI_CHANNEL_PORT : 0;
    o.workDir = workDir;
    if (!controlDir.empty()) {
        o.controlCertFile = controlDir + "/server.pem";
        o.controlKeyFile = controlDir + "/server.key";
    }
    std::unique_ptr<endpoint::Endpoint> ep(new endpoint::Endpoint(o));
    std::string error;
    if (!ep->Start(&error)) {
        ADD_FAILURE() << "stand-in: " << error;
        ep.reset();
    }
    return ep;
}

std::string Folder(const TempDir &dir, const std::string &name)
{
    const std::string path = dir.path() + "/" + name;
    EXPECT_TRUE(RunProgram({"mkdir", "-p", path})) << path;
    return path;
}

// Asks the client to connect to address; 0 when the request was queued.
u32 ConnectTo(const std::string &address)
{
    char addrs[1][PONTIVAR_ADDR_LEN] = {};
    std::strncpy(addrs[0], address.c_str(), PONTIVAR_ADDR_LEN - 1);
    char password[] = "246810";
    return PontivarConnect(PC_HTTPS_PORT, 1, addrs, password);
}

// Waits until the client has torn its n-th session (failed or ended) down.
bool WaitTornDown(size_t n)
{
    return WaitFor([n] { return pc_test::Occurrences(pc_test::ClientLogText(), "close connect end") >= n; }, kBound);
}

// The record of the skip-th error 17; verifyResult 2 when there is none.
ProjectionClientCertfileIssuerInfo IssuerRecord(NotifyCapture *cap, size_t skip)
{
    ProjectionClientCertfileIssuerInfo record{};
    record.verifyResult = 2;
    size_t seen = 0;
    for (const pc_test::Notify &n : cap->All()) {
        if (n.id != PONTIVAR_ON_ERROR_NOTIFY || n.param1 != PONTIVAR_VERIFY_CERTFILE_ISSUER) {
            continue;
        }
        if (seen++ == skip && n.body.size() == sizeof(record)) {
            std::memcpy(&record, n.body.data(), sizeof(record));
        }
    }
    return record;
}

size_t CertificateErrors(NotifyCapture *cap)
{
    size_t count = 0;
    for (const pc_test::Notify &n : cap->All()) {
        count += (n.id == PONTIVAR_ON_ERROR_NOTIFY && n.param1 == PONTIVAR_VERIFY_CERTFILE_ISSUER) ? 1 : 0;
    }
    return count;
}

// Connects and expects the skip-th error 17, naming the certificate with
// fingerprint at address; the session torn down for the tornDown-th time.
void ExpectRefused(NotifyCapture *cap, const std::string &address, const std::string &fingerprint, size_t skip,
                   size_t tornDown)
{
    ASSERT_EQ(ConnectTo(address), 0u);
    ASSERT_TRUE(WaitFor([&] { return CertificateErrors(cap) > skip; }, kBound)) << "no error 17";
    const ProjectionClientCertfileIssuerInfo record = IssuerRecord(cap, skip);
    EXPECT_EQ(record.verifyResult, 0u);
    EXPECT_STREQ(record.fingerprint, fingerprint.c_str());
    EXPECT_STREQ(record.peerAddress, address.c_str());
    ASSERT_TRUE(WaitTornDown(tornDown));
    EXPECT_NE(GetZirStatus(), static_cast<u32>(PC_STATUS_CONNECT));
}

// Connects and expects the session up: connect result 0, the control
// channel handshaken, the session state connected.
void ExpectConnected(NotifyCapture *cap, endpoint::Endpoint *ep, size_t skip)
{
    ASSERT_EQ(ConnectTo(ep->address()), 0u);
    ASSERT_TRUE(cap->WaitNotify(PONTIVAR_ON_CONNECT_RESULT, kBound, skip)) << "no connect result";
    EXPECT_EQ(cap->Get(PONTIVAR_ON_CONNECT_RESULT, skip).param1, 0u);
    EXPECT_TRUE(ep->WaitControlConnections(1, kBound));
    EXPECT_TRUE(WaitFor([] { return GetZirStatus() == PC_STATUS_CONNECT; }, kBound));
}

// Disconnects and waits until the session is torn down for the n-th time.
void Disconnect(size_t tornDown)
{
    ASSERT_EQ(PontivarDisconnect(), 0u);
    ASSERT_TRUE(WaitTornDown(tornDown));
}

// What the app callback heard: error codes of the app channel.
std::vector<u32> g_appErrors;  // written on the channel task, read after a bounded wait
std::mutex g_appLock;

u32 AppCallback(u32, PontivarAppMsg *msg)
{
    if (msg != nullptr && msg->msgType == NUVI_CHANNEL_MSG_ERROR && msg->bodyLen == sizeof(u32)) {
        u32 code = 0;
        std::memcpy(&code, msg->body, sizeof(code));
        std::lock_guard<std::mutex> guard(g_appLock);
        g_appErrors.push_back(code);
    }
    return 0;
}

bool AppErrorSeen(u32 code)
{
    std::lock_guard<std::mutex> guard(g_appLock);
    return std::find(g_appErrors.begin(), g_appErrors.end(), code) != g_appErrors.end();
}

u32 RegisterApp(const char *name)
{
    PontivarAppTableKey key{};
    std::strncpy(key.appName, name, sizeof(key.appName) - 1);
    return NuviChannelRegisterApp(&key, AppCallback);
}

// A stand-in on an own loopback address, the fingerprint of its
// certificate, and the client's capture once the client is started.
struct PinnedPeer {
    std::string address;
    std::unique_ptr<endpoint::Endpoint> ep;
    std::string fingerprint;
    NotifyCapture *cap = nullptr;
};

// Starts the stand-in (with the app port when asked) in dir's "ep" folder.
void StartPeer(const TempDir &dir, bool appPort, PinnedPeer *peer)
{
    peer->address = pc_test::OwnLoopback(0);
    peer->ep = StartStandIn(peer->address, Folder(dir, "ep"), appPort);
    ASSERT_NE(peer->ep, nullptr);
    peer->fingerprint = FingerprintOf(dir.path() + "/ep/server.pem");
    ASSERT_FALSE(peer->fingerprint.empty());
}

// Starts the stand-in with the app port, then the client.
void StartPeerAndClient(const TempDir &dir, PinnedPeer *peer)
{
    ASSERT_NO_FATAL_FAILURE(StartPeer(dir, true, peer));
    peer->cap = pc_test::StartClientForTest();
    ASSERT_NE(peer->cap, nullptr);
}

// Once the peer is pinned and connected: an app channel opens to it as well,
// and the one certificate error stays the only one.
void ExpectAppChannelThroughPin(const PinnedPeer &peer)
{
    ASSERT_TRUE(pc_test::WaitClientLog("NuviChannel-nuvi channel update connect", kBound));
    ASSERT_EQ(RegisterApp("pinned"), 0u);
    EXPECT_TRUE(peer.ep->WaitAppConnections(1, kBound));
    EXPECT_FALSE(AppErrorSeen(NUVI_CHANNEL_ERR_LINK_OPEN));
    EXPECT_EQ(CertificateErrors(peer.cap), 1u);
}

// ---- the table ----

TEST(PinTable, ArgumentsAreChecked)
{
    const std::string fp(64, 'a');
    const std::string upper = "0123456789ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef";
    const std::string longAddress(PONTIVAR_ADDR_LEN, '1');
    struct Case {
        const char *name;
        const char *address;
        const char *fingerprint;
        u32 result;
    };
    const std::string d63(63, 'a');
    const std::string d65(65, 'a');
    const std::string nonHex = std::string(63, 'a') + "g";
    const std::string colons = "aa:" + std::string(61, 'a');
    const std::string spaced = " " + std::string(63, 'a');
    const Case cases[] = {
        {"null address", nullptr, fp.c_str(), PROJECTION_E_ERROR_PARAM_ERROR},
        {"empty address", "", fp.c_str(), PROJECTION_E_ERROR_PARAM_ERROR},
        {"host name", "endpoint.example", fp.c_str(), PROJECTION_E_ERROR_PARAM_ERROR},
        {"three parts", "10.0.0", fp.c_str(), PROJECTION_E_ERROR_PARAM_ERROR},
        {"with a port", "10.0.0.1:1444", fp.c_str(), PROJECTION_E_ERROR_PARAM_ERROR},
        {"with a zone", "fe80::1%lo", fp.c_str(), PROJECTION_E_ERROR_PARAM_ERROR},
        {"unterminated in its field", longAddress.c_str(), fp.c_str(), PROJECTION_E_ERROR_PARAM_ERROR},
        {"63 digits", "10.0.0.1", d63.c_str(), PROJECTION_E_ERROR_PARAM_ERROR},
        {"65 digits", "10.0.0.1", d65.c_str(), PROJECTION_E_ERROR_PARAM_ERROR},
        {"not hex", "10.0.0.1", nonHex.c_str(), PROJECTION_E_ERROR_PARAM_ERROR},
        {"colon separated", "10.0.0.1", colons.c_str(), PROJECTION_E_ERROR_PARAM_ERROR},
        {"leading space", "10.0.0.1", spaced.c_str(), PROJECTION_E_ERROR_PARAM_ERROR},
        {"IPv4, lower case", "10.0.0.1", fp.c_str(), PROJECTION_E_OK},
        {"IPv4, mixed case", "10.0.0.2", upper.c_str(), PROJECTION_E_OK},
        {"IPv6", "fd00::5", fp.c_str(), PROJECTION_E_OK},
        {"replacing a pin", "10.0.0.1", upper.c_str(), PROJECTION_E_OK},
        {"removing with null", "10.0.0.2", nullptr, PROJECTION_E_OK},
        {"removing with empty", "fd00::5", "", PROJECTION_E_OK},
        {"removing what is not pinned", "10.9.9.9", nullptr, PROJECTION_E_OK},
        {"removing with a bad address", "nowhere", nullptr, PROJECTION_E_ERROR_PARAM_ERROR},
    };
    ExpectChildPasses([&] {
        ASSERT_NE(pc_test::StartClientForTest(), nullptr);
        for (const Case &c : cases) {
            EXPECT_EQ(PontivarSetTrustedCertificate(c.address, c.fingerprint), c.result) << c.name;
        }
        // The log names addresses masked and never a fingerprint.
        ASSERT_TRUE(pc_test::WaitClientLog("certificate pin of", kBound));
        const std::string log = pc_test::ClientLogText();
        EXPECT_NE(log.find("**.0.0.*"), std::string::npos);
        EXPECT_EQ(log.find("10.0.0.1"), std::string::npos);
        EXPECT_EQ(log.find("fd00::5"), std::string::npos);
        EXPECT_EQ(log.find(fp), std::string::npos);
        EXPECT_EQ(log.find(upper), std::string::npos);
    });
}

TEST(PinTable, HoldsAtMostItsSizeOfAddresses)
{
    ExpectChildPasses([] {
        const std::string fp(64, 'b');
        const std::string other(64, 'c');
        for (u32 i = 1; i <= PONTIVAR_MAX_PINS; i++) {
            const std::string address = "10.0.0." + std::to_string(i);
            ASSERT_EQ(PontivarSetTrustedCertificate(address.c_str(), fp.c_str()), PROJECTION_E_OK) << address;
        }
        struct Step {
            const char *name;
            const char *address;
            const char *fingerprint;
            u32 result;
        };
        const Step steps[] = {
            {"a new address when full", "10.0.1.1", fp.c_str(), PROJECTION_E_ERROR},
            {"a new IPv6 address when full", "fd00::1", fp.c_str(), PROJECTION_E_ERROR},
            {"replacing when full", "10.0.0.3", other.c_str(), PROJECTION_E_OK},
            // The IPv4-mapped form names the same address, so it replaces too.
            {"the mapped form of a pinned address", "::ffff:10.0.0.4", fp.c_str(), PROJECTION_E_OK},
            {"removing one", "10.0.0.5", nullptr, PROJECTION_E_OK},
            {"a new address in the freed slot", "10.0.1.1", fp.c_str(), PROJECTION_E_OK},
            {"full again", "10.0.1.2", fp.c_str(), PROJECTION_E_ERROR},
        };
        for (const Step &s : steps) {
            EXPECT_EQ(PontivarSetTrustedCertificate(s.address, s.fingerprint), s.result) << s.name;
        }
    });
}

// ---- connections to the stand-in ----

TEST(PinnedEndpoint, TrustedCertificateConnectsEveryChannelWithVerificationOn)
{
    ExpectChildPasses([] {
        TempDir dir;
        PinnedPeer peer;
        ASSERT_NO_FATAL_FAILURE(StartPeerAndClient(dir, &peer));
        // Before any TLS setting the client verifies.
        ASSERT_NE(ProjectionClientGetGlbCfg(), nullptr);
        EXPECT_EQ(ProjectionClientGetGlbCfg()->tlsVerifyMode, 1u);

        // The certificate the client cannot verify reaches the application.
        ExpectRefused(peer.cap, peer.address, peer.fingerprint, 0, 1);
        EXPECT_TRUE(peer.ep->Requests().empty());

        // The user trusts it: the same endpoint now connects, verification still on.
        ASSERT_EQ(PontivarSetTrustedCertificate(peer.address.c_str(), peer.fingerprint.c_str()), 0u);
        ExpectConnected(peer.cap, peer.ep.get(), 0);
        EXPECT_FALSE(peer.ep->Requests().empty());
        EXPECT_EQ(ProjectionClientGetGlbCfg()->tlsVerifyMode, 1u);
        ASSERT_NO_FATAL_FAILURE(ExpectAppChannelThroughPin(peer));
        // The log names the pinned peer masked only.
        const std::string log = pc_test::ClientLogText();
        EXPECT_NE(log.find("accepted by its pin"), std::string::npos);
        EXPECT_EQ(log.find(peer.fingerprint), std::string::npos);

        // Without the pin the certificate is refused again.
        Disconnect(2);
        ASSERT_EQ(PontivarSetTrustedCertificate(peer.address.c_str(), nullptr), 0u);
        ExpectRefused(peer.cap, peer.address, peer.fingerprint, 1, 3);
    });
}

// Modes 2 and 3 add flags to the peer check: a certificate that does not
// verify reaches the application as in mode 1, and its pin lets every channel through.
TEST(PinnedEndpoint, EveryVerifyingModeOffersTheCertificateToPin)
{
    for (u32 mode : {2u, 3u}) {
        ExpectChildPasses([mode] {
            TempDir dir;
            PinnedPeer peer;
            ASSERT_NO_FATAL_FAILURE(StartPeerAndClient(dir, &peer));
            // The CA folder holds another endpoint's CA only.
            std::string error;
            ASSERT_TRUE(endpoint::MakeTestCertificates(Folder(dir, "other"), peer.address, &error)) << error;
            ASSERT_TRUE(pc_test::SetTls(dir.path() + "/other/ca", mode)) << mode;

            ExpectRefused(peer.cap, peer.address, peer.fingerprint, 0, 1);
            EXPECT_TRUE(peer.ep->Requests().empty()) << mode;

            ASSERT_EQ(PontivarSetTrustedCertificate(peer.address.c_str(), peer.fingerprint.c_str()), 0u);
            ExpectConnected(peer.cap, peer.ep.get(), 0);
            EXPECT_EQ(ProjectionClientGetGlbCfg()->tlsVerifyMode, mode);
            SCOPED_TRACE(mode);
            ASSERT_NO_FATAL_FAILURE(ExpectAppChannelThroughPin(peer));
        });
    }
}

TEST(PinnedEndpoint, PinsOfOtherAddressesOrCertificatesDoNotHelp)
{
    struct Case {
        const char *name;
        bool otherAddress;     // the stand-in's fingerprint, pinned for the process's other address
        bool wrongDigit;       // the stand-in's address, one digit of the fingerprint changed
    };
    const Case cases[] = {
        {"pinned for another address", true, false},
        {"another fingerprint for this address", false, true},
        {"the certificate of another endpoint for this address", false, false},
    };
    for (const Case &c : cases) {
        ExpectChildPasses([&] {
            TempDir dir;
            const std::string address = pc_test::OwnLoopback(0);
            std::unique_ptr<endpoint::Endpoint> ep = StartStandIn(address, Folder(dir, "ep"));
            ASSERT_NE(ep, nullptr) << c.name;
            const std::string fingerprint = FingerprintOf(dir.path() + "/ep/server.pem");
            ASSERT_FALSE(fingerprint.empty());
            std::string pinAddress = address;
            std::string pin = fingerprint;
            if (c.otherAddress) {
                pinAddress = pc_test::OwnLoopback(1);
            } else if (c.wrongDigit) {
                pin = OtherFingerprint(fingerprint);
            } else {
                // A certificate made for the same address under another CA.
                std::string error;
                ASSERT_TRUE(endpoint::MakeTestCertificates(Folder(dir, "other"), address, &error)) << error;
                pin = FingerprintOf(dir.path() + "/other/server.pem");
                ASSERT_FALSE(pin.empty());
                ASSERT_NE(pin, fingerprint);
            }
            NotifyCapture *cap = pc_test::StartClientForTest();
            ASSERT_NE(cap, nullptr);
            ASSERT_EQ(PontivarSetTrustedCertificate(pinAddress.c_str(), pin.c_str()), 0u) << c.name;
            ExpectRefused(cap, address, fingerprint, 0, 1);
            EXPECT_TRUE(ep->Requests().empty()) << c.name;
            EXPECT_EQ(ep->ControlConnections(), 0u) << c.name;
            EXPECT_EQ(cap->Count(PONTIVAR_ON_CONNECT_RESULT), 0u) << c.name;
        });
    }
}

TEST(PinnedEndpoint, AnotherEndpointAtThePinnedAddressIsRefused)
{
    ExpectChildPasses([] {
        TempDir dir;
        const std::string address = pc_test::OwnLoopback(0);
        std::unique_ptr<endpoint::Endpoint> first = StartStandIn(address, Folder(dir, "first"));
        ASSERT_NE(first, nullptr);
        const std::string pinned = FingerprintOf(dir.path() + "/first/server.pem");
        ASSERT_FALSE(pinned.empty());
        NotifyCapture *cap = pc_test::StartClientForTest();
        ASSERT_NE(cap, nullptr);
        ASSERT_EQ(PontivarSetTrustedCertificate(address.c_str(), pinned.c_str()), 0u);
        ExpectConnected(cap, first.get(), 0);
        Disconnect(1);
        first.reset();

        // Another endpoint, with a certificate of its own, takes the address.
        std::unique_ptr<endpoint::Endpoint> second = StartStandIn(address, Folder(dir, "second"));
        ASSERT_NE(second, nullptr);
        const std::string presented = FingerprintOf(dir.path() + "/second/server.pem");
        ASSERT_FALSE(presented.empty());
        ASSERT_NE(presented, pinned);
        ExpectRefused(cap, address, presented, 0, 2);
        EXPECT_TRUE(second->Requests().empty());
        EXPECT_EQ(second->ControlConnections(), 0u);
    });
}

TEST(PinnedEndpoint, ChannelsCheckThePinAtTheirOwnHandshake)
{
    struct Case {
        const char *name;
        bool controlOther;  // the control and app ports present another certificate
    };
    const Case cases[] = {
        {"control channel with another certificate than the pinned one", true},
        {"app channel after the pin changed", false},
    };
    for (const Case &c : cases) {
        ExpectChildPasses([&] {
            TempDir dir;
            const std::string address = pc_test::OwnLoopback(0);
            std::string controlDir;
            if (c.controlOther) {
                std::string error;
                controlDir = Folder(dir, "control");
                ASSERT_TRUE(endpoint::MakeTestCertificates(controlDir, address, &error)) << error;
            }
            std::unique_ptr<endpoint::Endpoint> ep = StartStandIn(address, Folder(dir, "ep"), true, controlDir);
            ASSERT_NE(ep, nullptr) << c.name;
            const std::string fingerprint = FingerprintOf(dir.path() + "/ep/server.pem");
            ASSERT_FALSE(fingerprint.empty());
            NotifyCapture *cap = pc_test::StartClientForTest();
            ASSERT_NE(cap, nullptr);
            ASSERT_EQ(PontivarSetTrustedCertificate(address.c_str(), fingerprint.c_str()), 0u);
            if (c.controlOther) {
                // The HTTPS interface passes on the pin; the control channel refuses its certificate.
                ASSERT_EQ(ConnectTo(address), 0u);
                ASSERT_TRUE(ep->WaitRequest("", kBound)) << c.name;
                ASSERT_TRUE(pc_test::WaitClientLog("ssl verify fail", kBound)) << c.name;
                EXPECT_EQ(ep->ControlConnections(), 0u) << c.name;
                EXPECT_NE(GetZirStatus(), static_cast<u32>(PC_STATUS_CONNECT)) << c.name;
                return;
            }
            ExpectConnected(cap, ep.get(), 0);
            ASSERT_TRUE(pc_test::WaitClientLog("NuviChannel-nuvi channel update connect", kBound));
            // The pin now names another certificate: the app link is refused.
            ASSERT_EQ(PontivarSetTrustedCertificate(address.c_str(), OtherFingerprint(fingerprint).c_str()), 0u);
            ASSERT_EQ(RegisterApp("pinned"), 0u);
            ASSERT_TRUE(WaitFor([] { return AppErrorSeen(NUVI_CHANNEL_ERR_LINK_OPEN); }, kBound)) << c.name;
            EXPECT_TRUE(pc_test::WaitClientLog("NuviChannel-ssl verify fail", kBound)) << c.name;
            EXPECT_EQ(ep->AppConnections(), 0u) << c.name;
        });
    }
}

// The lookup service's HTTPS client never takes a pin; the endpoint's does.
TEST(PinnedEndpoint, OnlyTheEndpointsHttpsClientTakesPins)
{
    struct Case {
        const char *name;
        bool acceptPins;
        bool pinned;
        u32 connect;  // 0 connected
    };
    const Case cases[] = {
        {"pin taken", true, true, 0},
        {"client that takes no pins", false, true, 1},
        {"no pin", true, false, 1},
    };
    for (const Case &c : cases) {
        ExpectChildPasses([&] {
            TempDir dir;
            PinnedPeer peer;
            ASSERT_NO_FATAL_FAILURE(StartPeer(dir, false, &peer));
            if (c.pinned) {
                ASSERT_EQ(PontivarSetTrustedCertificate(peer.address.c_str(), peer.fingerprint.c_str()), 0u);
            }
            ProjectionClientHttpsClient client;
            ASSERT_EQ(client.Init(), 0u);
            client.AcceptPinnedPeers(c.acceptPins);
            ASSERT_EQ(client.CreatClientSession(1, nullptr), 0u) << c.name;
            const std::string url = "https://" + peer.address + ":" + std::to_string(PC_HTTPS_PORT);
            // Connected means the TLS handshake finished.
            EXPECT_EQ(client.Connect(url.c_str(), static_cast<u32>(url.size()), 8000), c.connect) << c.name;
            (void)client.CloseClientSession();
            (void)client.UnInit();
        });
    }
}

// A CA folder that is missing or holds no certificate leaves the system
// store to verify: the session is made, the endpoint is still checked, and
// its pin lets it through.
TEST(PinnedEndpoint, ACaFolderWithoutCertificatesVerifiesAgainstTheSystemStore)
{
    struct Case {
        const char *name;
        const char *folder;  // below the test's folder
        bool make;
    };
    const Case cases[] = {
        {"empty folder", "ca", true},
        {"missing folder", "absent", false},
    };
    for (const Case &c : cases) {
        ExpectChildPasses([&] {
            TempDir dir;
            PinnedPeer peer;
            ASSERT_NO_FATAL_FAILURE(StartPeer(dir, false, &peer));
            const std::string folder = c.make ? Folder(dir, c.folder) : dir.path() + "/" + c.folder;
            const std::string url = "https://" + peer.address + ":" + std::to_string(PC_HTTPS_PORT);
            ProjectionClientHttpsClient client;
            ASSERT_EQ(client.Init(), 0u);
            client.AcceptPinnedPeers(true);
            for (bool pinned : {false, true}) {
                if (pinned) {
                    ASSERT_EQ(PontivarSetTrustedCertificate(peer.address.c_str(), peer.fingerprint.c_str()), 0u);
                }
                ASSERT_EQ(client.CreatClientSession(1, folder.c_str()), 0u) << c.name;
                EXPECT_EQ(client.Connect(url.c_str(), static_cast<u32>(url.size()), 8000), pinned ? 0u : 1u)
                    << c.name << (pinned ? ", pinned" : "");
                (void)client.CloseClientSession();
            }
            (void)client.UnInit();
        });
    }
}

}  // namespace
