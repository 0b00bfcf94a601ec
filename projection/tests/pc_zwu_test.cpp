// The projection-code lookup against a real HTTPS lookup peer on loopback
// (tests/zwu_peer.py with a certificate made per run), and its answer parser.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pc_cfg.h"
#include "pc_code.h"
#include "nuvi_testing.h"
#include "pc_test_support.h"
#include "pontivar_types.h"

extern char **environ;

namespace {

using nuvi::testing::ExpectChildPasses;

// The code a lookup sends unless a test passes another. The log check also searches for it, both
// plain and encoded.
const char kCode[] = "QWERTYUI";
// Base64 of kCode alone. The Basic header carries it without the usual user and password pair
// joined by a colon.
const char kCodeBase64[] = "UVdFUlRZVUk=";
// The tmpKey value is base64 for "secret", which is what the tests expect in the password field.
const char kGoodAnswer[] = "IPAddress=10.2.3.4&tmpKey=c2VjcmV0&resultCode=0";

// The first IPv4 address of this machine, loopback excluded; empty when none.
std::string FirstLocalAddress()
{
    std::string out;
    struct ifaddrs *all = nullptr;
    // A failed listing gives the same empty string as a machine with no address besides loopback.
    if (getifaddrs(&all) != 0) {
        return out;
    }
    for (struct ifaddrs *it = all; it != nullptr; it = it->ifa_next) {
        // getifaddrs may return an entry without an address, so the pointer is tested before its
        // family is read.
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {0};
        const auto *in = reinterpret_cast<const struct sockaddr_in *>(it->ifa_addr);
        // Loopback is recognised by the first three characters of the text, so all of 127.x.x.x is
        // skipped and not just 127.0.0.1.
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)) != nullptr && std::strncmp(text, "127", 3) != 0) {
            out = text;
            // Leaves the loop instead of returning, so that the list is still freed below.
            break;
        }
    }
    freeifaddrs(all);
    return out;
}

// Certificates made once per test program: one for the peer's loopback
// address in the CA folder the client trusts, one for the same address
// that the client does not trust.
struct Certs {
    // Declared first, so that it exists when the constructor asks it for paths and is destroyed
    // after the other members.
    nuvi::testing::TempDir dir;
    std::string host;
    std::string caDir;
    bool ok = false;

    Certs()
    {
        host = "127.0.0." + std::to_string(2 + getpid() % 250);
        caDir = dir.file("ca");
        // Trusted, but made for another address: the host check must refuse it.
        std::string elsewhere = "127.0.0." + std::to_string(2 + (getpid() + 1) % 250);
        // The chain stops at the first step that fails and leaves ok false, which the Lookup
        // fixture turns into a failure of each of its tests.
        ok = mkdir(caDir.c_str(), 0700) == 0 && Make("trusted", host) && Make("other", host) &&
             Make("wronghost", elsewhere);
        if (ok) {
            // Only these two certificates go into the CA folder. "other" has the right address but
            // is left out, while "wronghost" is in the folder but has the wrong address, so each
            // fails verification for one reason only.
            nuvi::testing::WriteFile(caDir + "/zwu.pem", nuvi::testing::ReadFile(dir.file("trusted.pem")));
            nuvi::testing::WriteFile(caDir + "/wronghost.pem", nuvi::testing::ReadFile(dir.file("wronghost.pem")));
        }
    }

    // Makes a self-signed certificate, so the certificate itself is what the client has to find in
    // the CA folder. The address goes in as an IP subjectAltName, which is what a client compares
    // when it connects to an IP address. The key is written without a passphrase, so the peer can
    // load it unattended.
    bool Make(const std::string &name, const std::string &address)
    {
        return nuvi::testing::RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                          "ec_paramgen_curve:P-256", "-nodes", "-days", "2", "-subj",
                                          "/CN=" + address, "-addext", "subjectAltName=IP:" + address, "-keyout",
                                          dir.file(name + ".key"), "-out", dir.file(name + ".pem")});
    }

    static Certs &Get()
    {
        // Built on first use and kept for the life of the process. It has to be built before a
        // test forks: the host comes from the process id, and the peer in the parent and the
        // client in the child must use the same one.
        static Certs certs;
        return certs;
    }
};

struct PeerAnswer {
    int status = 200;
    std::string body;
    bool silent = false;
    // Base name of the certificate and key files in Certs: "trusted", "other" or "wronghost".
    std::string cert = "trusted";
    std::string hold;  // answers once this file exists
};

// Covers the common fields; cert and hold keep their defaults, and a test that needs others sets
// them before it builds the Peer.
PeerAnswer Reply(int status, const std::string &body, bool silent = false)
{
    PeerAnswer a;
    a.status = status;
    a.body = body;
    a.silent = silent;
    return a;
}

// One lookup peer process, stopped when the object goes.
class Peer {
public:
    explicit Peer(const PeerAnswer &answer)
    {
        Certs &c = Certs::Get();
        // Used as a prefix: the peer's n-th request is looked for in a file with "." and the
        // number added, such as request.1.
        record_ = tmp_.file("request");
        std::vector<std::string> args = {"python3", pc_test::ZwuPeerScript(), "--addr", c.host, "--cert",
                                         c.dir.file(answer.cert + ".pem"), "--key", c.dir.file(answer.cert + ".key"),
                                         "--record", record_, "--status", std::to_string(answer.status), "--body",
                                         answer.body};
        if (answer.silent) {
            args.push_back("--silent");
        }
        // An empty hold means that the peer answers without waiting for a file.
        if (!answer.hold.empty()) {
            args.push_back("--hold");
            args.push_back(answer.hold);
        }
        // The object owns the process. A test checks up() before it forks, since a constructor
        // that could not start the peer does not report it.
        peer_ = std::make_unique<pc_test::PeerProcess>(std::move(args));
    }

    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    u32 port() const { return peer_->port(); }
    bool up() const { return peer_->up(); }
    // Head of the n-th request (from 1) once it is there; empty when none came within the bound.
    std::string Request(int n = 1, std::chrono::milliseconds bound = std::chrono::seconds(10)) const
    {
        // Requests reach the test through files, so a forked child can read what the parent's peer
        // recorded.
        std::string path = record_ + "." + std::to_string(n);
        if (!nuvi::testing::WaitFor([&] { return nuvi::testing::FileExists(path); }, bound)) {
            // An empty result is a normal answer: one test relies on it, with a short bound, to
            // show that no request came.
            return std::string();
        }
        return nuvi::testing::ReadFile(path);
    }
    // Looks once without waiting, so it is meaningful only when the lookup has already ended, as
    // after the child has finished.
    bool HasRequest() const { return nuvi::testing::FileExists(record_ + ".1"); }

private:

    // Declared before peer_, so it is destroyed after it: the process is stopped while its record
    // folder still exists.
    nuvi::testing::TempDir tmp_;
    std::string record_;
    std::unique_ptr<pc_test::PeerProcess> peer_;
};

PontivarDiscoverInfo LookupRequest(u32 port, const char *code = kCode)
{
    // Zeroing the record and copying at most size minus one characters keeps both strings
    // terminated, even when one is cut off. The address is the one the "trusted" certificate was
    // made for, so the host check can succeed.
    PontivarDiscoverInfo req{};
    std::strncpy(req.code, code, sizeof(req.code) - 1);
    std::strncpy(req.addr, Certs::Get().host.c_str(), sizeof(req.addr) - 1);
    req.port = port;
    return req;
}

PontivarDiscoverResult ResultOf(const pc_test::Notify &n)
{
    PontivarDiscoverResult r{};
    // The notification body is copied as raw bytes. A shorter or empty body leaves the rest of the
    // record zero, so its strings then read as empty.
    std::memcpy(&r, n.body.data(), std::min(n.body.size(), sizeof(r)));
    return r;
}

// In the forked child: the client started, trusting the CA folder.
pc_test::NotifyCapture *StartTrustingClient(u32 verifyMode = 1)
{
    pc_test::NotifyCapture *cap = pc_test::StartClientForTest();
    // The settings are changed only after the client has reported that its start is finished. Null
    // tells the caller that it is not usable, and each test asserts on that.
    if (cap == nullptr || !cap->WaitNotify(PONTIVAR_ON_INIT_FINISH)) {
        return nullptr;
    }
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        return nullptr;
    }
    // Points verification at the folder made for this run; the settings belong to the forked
    // child, so the next test does not see them.
    std::strncpy(cfg->tlsCaPath, Certs::Get().caDir.c_str(), sizeof(cfg->tlsCaPath) - 1);
    cfg->tlsVerifyMode = verifyMode;
    // Drops the notifications of the start, so that a later search or count sees only those of the
    // lookup.
    cap->Clear();
    return cap;
}

// The one answer of a discover lookup: the first notification other than
// the certificate question (error 17).
pc_test::Notify DiscoverAnswer(pc_test::NotifyCapture *cap, std::chrono::milliseconds bound = std::chrono::seconds(30))
{
    pc_test::Notify none;
    // An id that neither result uses, so running out of time shows up as a wrong id in the test
    // and not as an empty but plausible notification.
    none.id = UINT32_MAX;
    // Goes through everything captured so far on each poll and takes the earliest match, so an
    // answer that came before the wait began is found too.
    auto find = [&](pc_test::Notify *out) {
        for (const pc_test::Notify &n : cap->All()) {
            if (n.id == PONTIVAR_ON_ERROR_NOTIFY && n.param1 == PONTIVAR_VERIFY_CERTFILE_ISSUER) {
                continue;
            }
            if (n.id == PONTIVAR_ON_ERROR_NOTIFY || n.id == PONTIVAR_ON_DISCOVER_RESULT) {
                *out = n;
                return true;
            }
        }
        return false;
    };
    pc_test::Notify got = none;
    (void)nuvi::testing::WaitFor([&] { return find(&got); }, bound);
    return got;
}

// Calling Get() here builds the certificates in the parent process, before any test starts a peer
// or forks a child.
class Lookup : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Certs::Get().ok) << "certificates could not be made"; }
};

}  // namespace

TEST(LookupHash, KnownAnswers)
{
    // The values fit a hash that starts at 0 and mixes shifted copies of itself with each
    // character, with the top bit cleared at the end. "1" gives its character code 49; "12" gives
    // 4294866941, which becomes 2147383293 once 2147483648 is taken off.
    const struct {
        const char *text;
        u32 hash;
    } cases[] = {{"", 0u}, {"1", 49u}, {"12", 2147383293u}, {"10.0.0.1", 1598033648u}};
    for (const auto &c : cases) {
        EXPECT_EQ(ApHash(c.text, static_cast<u32>(std::strlen(c.text))), c.hash) << c.text;
    }
}

TEST(LookupLocalAddress, FirstNonLoopbackAddress)
{
    // 16 bytes hold the longest dotted address, 15 characters, and its NUL.
    char buf[16];
    // Filled with a letter, so the comparison holds only if GetLocalIp writes the terminator
    // itself, also when it finds no address and the expected text is empty.
    std::memset(buf, 'x', sizeof(buf));
    GetLocalIp(buf, sizeof(buf));
    EXPECT_EQ(std::string(buf), FirstLocalAddress());
}

TEST_F(Lookup, RequestCarriesHashAddressAndEncodedCode)
{
    // The peer runs in the parent and the client in the forked child, so the client's process-wide
    // state ends with the child.
    Peer peer(Reply(200, kGoodAnswer));
    ASSERT_TRUE(peer.up());
    ExpectChildPasses([&] {
        pc_test::NotifyCapture *cap = StartTrustingClient();
        ASSERT_NE(cap, nullptr);
        PontivarDiscoverInfo req = LookupRequest(peer.port());
        EXPECT_EQ(ProjectionClientSearchCode(0, &req, sizeof(req)), 0u);
        std::string head = peer.Request();
        std::string local = FirstLocalAddress();
        // UniCode is the decimal ApHash of the same local address that follows in IPAddress, so
        // the expected line is computed on the machine that runs the test.
        std::string line = "GET /zwu/wireless-projection-code/getterminalinfo?UniCode=" +
                           std::to_string(ApHash(local.c_str(), static_cast<u32>(local.size()))) +
                           "&IPAddress=" + local + " HTTP/1.1\r\n";
        // Compared from position 0 and including the line end, so neither text before the request
        // line nor an extra parameter after the address would pass.
        EXPECT_EQ(head.compare(0, line.size(), line), 0) << head;
        EXPECT_NE(head.find(std::string("\r\nAuthorization: Basic ") + kCodeBase64 + "\r\n"), std::string::npos)
            << head;

        pc_test::Notify n = DiscoverAnswer(cap);
        ASSERT_EQ(n.id, static_cast<u32>(PONTIVAR_ON_DISCOVER_RESULT));
        EXPECT_EQ(n.param1, 0u);
        PontivarDiscoverResult r = ResultOf(n);
        EXPECT_STREQ(r.addrs[0], "10.2.3.4");
        EXPECT_STREQ(r.password, "secret");
        EXPECT_EQ(r.addrNum, 1u);
        EXPECT_EQ(r.status, 0u);

        // Nothing secret or identifying reaches the client's log.
        std::string log = pc_test::ClientLogText();
        // Shows first that the log really holds this lookup; on an empty log the searches below
        // would pass without proving anything.
        EXPECT_NE(log.find("Begin wait http receive"), std::string::npos);
        for (const std::string &secret : {std::string("10.2.3.4"), std::string("secret"), std::string("c2VjcmV0"),
                                          std::string(kCode), std::string(kCodeBase64), local}) {
            // The local address is empty on a machine that has only loopback, and an empty string
            // is found in any text, so the check would fail there.
            if (!secret.empty()) {
                EXPECT_EQ(log.find(secret), std::string::npos) << secret;
            }
        }
    });
}

// Discover path: the notification for each kind of answer.
TEST_F(Lookup, DiscoverAnswersByStatusAndResultCode)
{
    // The status column is the notification's param1. HTTP 423 and result code 602070004 both
    // become 28, and 602070001 becomes 27. A plain server error is an error notification with
    // status 0, so the id has to be read before the status.
    const struct {
        const char *name;
        int http;
        const char *body;
        u32 id;
        u32 status;
        const char *addr;
    } cases[] = {
        {"locked", 423, "", PONTIVAR_ON_ERROR_NOTIFY, 28, ""},
        {"result unauthorized", 200, "IPAddress=10.2.3.4&tmpKey=c2VjcmV0&resultCode=602070001",
         PONTIVAR_ON_ERROR_NOTIFY, 27, "10.2.3.4"},
        {"result locked", 200, "IPAddress=10.2.3.4&resultCode=602070004", PONTIVAR_ON_ERROR_NOTIFY, 28, "10.2.3.4"},
        {"server error", 500, "oops", PONTIVAR_ON_ERROR_NOTIFY, 0, ""},
        {"no address", 200, "tmpKey=c2VjcmV0&resultCode=0", PONTIVAR_ON_DISCOVER_RESULT, 0, ""},
    };
    // Each row gets its own peer and its own child, so no answer or client state carries over from
    // the row before.
    for (const auto &c : cases) {
        Peer peer(Reply(c.http, c.body));
        ASSERT_TRUE(peer.up()) << c.name;
        ExpectChildPasses([&] {
            pc_test::NotifyCapture *cap = StartTrustingClient();
            ASSERT_NE(cap, nullptr);
            PontivarDiscoverInfo req = LookupRequest(peer.port());
            ProjectionClientSearchCode(0, &req, sizeof(req));
            pc_test::Notify n = DiscoverAnswer(cap);
            EXPECT_EQ(n.id, c.id) << c.name;
            EXPECT_EQ(n.param1, c.status) << c.name;
            if (c.id == PONTIVAR_ON_DISCOVER_RESULT) {
                PontivarDiscoverResult r = ResultOf(n);
                // The count is 1 even in the row without an address, so it does not prove that
                // addrs[0] holds anything.
                EXPECT_EQ(r.addrNum, 1u) << c.name;
                EXPECT_STREQ(r.addrs[0], c.addr) << c.name;
                EXPECT_STREQ(r.password, "secret") << c.name;
            } else if (!n.body.empty()) {
                EXPECT_STREQ(ResultOf(n).addrs[0], c.addr) << c.name;
            }
            // One lookup must end in one notification: not an error and a result together, and not
            // the same one twice.
            EXPECT_EQ(cap->Count(PONTIVAR_ON_DISCOVER_RESULT) + cap->Count(PONTIVAR_ON_ERROR_NOTIFY), 1u) << c.name;
        });
    }
}

// Resolve path: the (status, result) pair and the caller's record.
TEST_F(Lookup, ResolveAnswersByStatusAndResultCode)
{
    // The status is the notification's param1, the result is the return value and the status in
    // both records. They differ only for a server error, where param1 is 0 but the result is 1, so
    // param1 alone does not show that failure.
    const struct {
        const char *name;
        int http;
        const char *body;
        u32 status;
        u32 result;
        const char *addr;
        const char *password;
    } cases[] = {
        {"found", 200, kGoodAnswer, 0, 0, "10.2.3.4", "secret"},
        {"locked", 423, "", 28, 28, "", ""},
        {"result unauthorized", 200, "IPAddress=10.2.3.4&resultCode=602070001", 27, 27, "10.2.3.4", ""},
        {"result locked", 200, "IPAddress=10.2.3.4&resultCode=602070004", 28, 28, "10.2.3.4", ""},
        {"server error", 500, "", 0, 1, "", ""},
    };
    for (const auto &c : cases) {
        Peer peer(Reply(c.http, c.body));
        ASSERT_TRUE(peer.up()) << c.name;
        ExpectChildPasses([&] {
            pc_test::NotifyCapture *cap = StartTrustingClient();
            ASSERT_NE(cap, nullptr);
            PontivarDiscoverInfo req = LookupRequest(peer.port());
            // Zeroed, so a field that the lookup leaves alone compares as empty.
            PontivarDiscoverResult out{};
            EXPECT_EQ(ProjectionClientResolveCodeIP(&req, &out), c.result) << c.name;
            EXPECT_EQ(out.status, c.result) << c.name;
            EXPECT_STREQ(out.addrs[0], c.addr) << c.name;
            EXPECT_STREQ(out.password, c.password) << c.name;
            // The answer goes out twice, in the caller's record and as a notification. The
            // notification is waited for, as it need not be there yet when the call returns.
            ASSERT_TRUE(cap->WaitNotify(PONTIVAR_ON_RESOLVE_IP_RESULT)) << c.name;
            pc_test::Notify n = cap->Get(PONTIVAR_ON_RESOLVE_IP_RESULT);
            EXPECT_EQ(n.param1, c.status) << c.name;
            EXPECT_EQ(ResultOf(n).status, c.result) << c.name;
        });
    }
}

// HTTP 401 gives status 27 on both paths. The HTTPS client wrapper raises no
// event for the library's authorisation-failure state, so a 401 answer never
// completes the request and the lookup ends in its time-out instead; enable
// once the wrapper completes the request there.
TEST_F(Lookup, UnauthorizedAnswerGivesStatus27)
{
    Peer peer(Reply(401, ""));
    ASSERT_TRUE(peer.up());
    ExpectChildPasses([&] {
        pc_test::NotifyCapture *cap = StartTrustingClient();
        ASSERT_NE(cap, nullptr);
        PontivarDiscoverInfo req = LookupRequest(peer.port());
        ProjectionClientSearchCode(0, &req, sizeof(req));
        pc_test::Notify n = DiscoverAnswer(cap);
        EXPECT_EQ(n.id, static_cast<u32>(PONTIVAR_ON_ERROR_NOTIFY));
        EXPECT_EQ(n.param1, 27u);

        PontivarDiscoverResult out{};
        EXPECT_EQ(ProjectionClientResolveCodeIP(&req, &out), 27u);
        EXPECT_EQ(out.status, 27u);
        ASSERT_TRUE(cap->WaitNotify(PONTIVAR_ON_RESOLVE_IP_RESULT));
        EXPECT_EQ(cap->Get(PONTIVAR_ON_RESOLVE_IP_RESULT).param1, 27u);
    });
}

TEST_F(Lookup, SilentPeerEndsWithStatusZero)
{
    // The last argument makes the peer take the request and send no answer.
    Peer peer(Reply(200, "", true));
    ASSERT_TRUE(peer.up());
    ExpectChildPasses([&] {
        pc_test::NotifyCapture *cap = StartTrustingClient();
        ASSERT_NE(cap, nullptr);
        PontivarDiscoverInfo req = LookupRequest(peer.port());
        ProjectionClientSearchCode(0, &req, sizeof(req));
        // Shows that the request reached the peer, so the failure that follows comes from the
        // missing answer and not from a connection that was never made.
        EXPECT_FALSE(peer.Request().empty());
        // The default bound of 30 seconds has to be longer than the client's own time-out, or the
        // test would give up before the error is sent.
        pc_test::Notify n = DiscoverAnswer(cap);
        EXPECT_EQ(n.id, static_cast<u32>(PONTIVAR_ON_ERROR_NOTIFY));
        EXPECT_EQ(n.param1, 0u);
        EXPECT_EQ(cap->Count(PONTIVAR_ON_DISCOVER_RESULT), 0u);
    });
}

// A peer the client cannot verify never sees the code, and the lookup fails.
TEST_F(Lookup, UnverifiedPeerIsRefused)
{
    // Each row breaks one condition: the certificate is not in the folder, its address is wrong,
    // or the folder is not set at all. The answer offered is a good one each time, so only
    // verification can make the lookup fail.
    const struct {
        const char *name;
        const char *cert;
        bool caFolder;
    } cases[] = {
        {"not under the CA folder", "other", true},
        {"made for another address", "wronghost", true},
        {"not in the system store", "trusted", false},
    };
    for (const auto &c : cases) {
        PeerAnswer answer = Reply(200, kGoodAnswer);
        answer.cert = c.cert;
        Peer peer(answer);
        ASSERT_TRUE(peer.up()) << c.name;
        ExpectChildPasses([&] {
            pc_test::NotifyCapture *cap = StartTrustingClient();
            ASSERT_NE(cap, nullptr);
            if (!c.caFolder) {
                // With no folder set, a self-signed certificate made during this run cannot be
                // found in the system store either.
                ProjectionClientGetGlbCfg()->tlsCaPath[0] = '\0';
            }
            PontivarDiscoverInfo req = LookupRequest(peer.port());
            ProjectionClientSearchCode(0, &req, sizeof(req));
            pc_test::Notify n = DiscoverAnswer(cap);
            EXPECT_EQ(n.id, static_cast<u32>(PONTIVAR_ON_ERROR_NOTIFY)) << c.name;
            EXPECT_EQ(n.param1, 0u) << c.name;
            EXPECT_TRUE(n.body.empty()) << c.name;

            // The discover part is finished; clearing makes the checks below speak for the resolve
            // call alone.
            cap->Clear();
            PontivarDiscoverResult out{};
            // Only "not 0" is required here, as the exact failure value is not part of what this
            // test fixes.
            EXPECT_NE(ProjectionClientResolveCodeIP(&req, &out), 0u) << c.name;
            EXPECT_NE(out.status, 0u) << c.name;
            EXPECT_EQ(out.addrNum, 0u) << c.name;
            EXPECT_STREQ(out.password, "") << c.name;
            ASSERT_TRUE(cap->WaitNotify(PONTIVAR_ON_RESOLVE_IP_RESULT)) << c.name;
            EXPECT_NE(cap->Get(PONTIVAR_ON_RESOLVE_IP_RESULT).param1, 0u) << c.name;
            EXPECT_EQ(cap->Count(PONTIVAR_ON_DISCOVER_RESULT), 0u) << c.name;
        });
        // Checked in the parent once the child has ended, so neither lookup can still be running.
        // No recorded request means that the header with the code was never received.
        EXPECT_FALSE(peer.HasRequest()) << c.name;
    }
}

// Only the explicit setting turns verification off.
TEST_F(Lookup, VerificationOffOnlyByTheSetting)
{
    PeerAnswer answer = Reply(200, kGoodAnswer);
    // The same certificate that the test above sees refused, so the verify mode of 0 is the one
    // thing that lets this lookup through.
    answer.cert = "other";
    Peer peer(answer);
    ASSERT_TRUE(peer.up());
    ExpectChildPasses([&] {
        pc_test::NotifyCapture *cap = StartTrustingClient(0);
        ASSERT_NE(cap, nullptr);
        PontivarDiscoverInfo req = LookupRequest(peer.port());
        ProjectionClientSearchCode(0, &req, sizeof(req));
        pc_test::Notify n = DiscoverAnswer(cap);
        EXPECT_EQ(n.id, static_cast<u32>(PONTIVAR_ON_DISCOVER_RESULT));
        EXPECT_STREQ(ResultOf(n).addrs[0], "10.2.3.4");
    });
    // The peer must have been asked; this is the opposite of the check after a refused
    // certificate.
    EXPECT_TRUE(peer.HasRequest());
}

TEST_F(Lookup, UnreachableServerIsAFailure)
{
    u32 closedPort = 0;
    {
        // The peer lives only inside this block. Once it is stopped its port has just been given
        // up, so a connection to it is expected to find no listener.
        Peer gone(Reply(200, ""));
        ASSERT_TRUE(gone.up());
        closedPort = gone.port();
    }
    ExpectChildPasses([&] {
        pc_test::NotifyCapture *cap = StartTrustingClient();
        ASSERT_NE(cap, nullptr);
        PontivarDiscoverInfo req = LookupRequest(closedPort);
        ProjectionClientSearchCode(0, &req, sizeof(req));
        pc_test::Notify n = DiscoverAnswer(cap);
        EXPECT_EQ(n.id, static_cast<u32>(PONTIVAR_ON_ERROR_NOTIFY));
        EXPECT_EQ(n.param1, 0u);
        EXPECT_TRUE(n.body.empty());

        PontivarDiscoverResult out{};
        u32 ret = ProjectionClientResolveCodeIP(&req, &out);
        EXPECT_NE(ret, 0u);
        // The failure value is not fixed, but the record has to carry the same one that the call
        // returned.
        EXPECT_EQ(out.status, ret);
    });
}

// A discover on the message task and a resolve on another thread share one
// HTTPS client and one manager: each must get its own answer.
TEST_F(Lookup, DiscoverAndResolveDoNotMixAnswers)
{
    nuvi::testing::TempDir tmp;
    PeerAnswer slow = Reply(200, "IPAddress=10.0.0.11&tmpKey=c2VjcmV0&resultCode=0");
    // The first peer keeps its answer back until this file exists, which lets the test hold one
    // lookup open for as long as it needs.
    slow.hold = tmp.file("release");
    Peer first(slow);
    // The two answers differ in address and in password ("secret" against "other"), so a mix-up of
    // either field would show.
    Peer second(Reply(200, "IPAddress=10.0.0.22&tmpKey=b3RoZXI=&resultCode=0"));
    ASSERT_TRUE(first.up());
    ASSERT_TRUE(second.up());
    ExpectChildPasses([&] {
        pc_test::NotifyCapture *cap = StartTrustingClient();
        ASSERT_NE(cap, nullptr);
        PontivarDiscoverInfo discover = LookupRequest(first.port());
        // Runs on a thread of its own so that the test can go on while the first answer is held
        // back.
        std::thread discoverer([&] { ProjectionClientSearchCode(0, &discover, sizeof(discover)); });
        // Waits until the first lookup has reached its peer. Without this the resolve could get in
        // first, and the check that it is kept waiting would fail.
        EXPECT_FALSE(first.Request().empty());

        PontivarDiscoverInfo resolve = LookupRequest(second.port());
        PontivarDiscoverResult out{};
        // Starts as a failure, so the check for 0 passes only if the call really stored its
        // result.
        u32 resolveRet = 1;
        std::thread resolver([&] { resolveRet = ProjectionClientResolveCodeIP(&resolve, &out); });
        // While the first lookup is open, the second must not start.
        EXPECT_TRUE(second.Request(1, std::chrono::milliseconds(300)).empty());
        // The release has to come before the joins: the first lookup waits for this file and the
        // second waits for the first, so joining earlier would block until a time-out.
        nuvi::testing::WriteFile(slow.hold, "go");
        discoverer.join();
        resolver.join();

        pc_test::Notify n = DiscoverAnswer(cap);
        ASSERT_EQ(n.id, static_cast<u32>(PONTIVAR_ON_DISCOVER_RESULT));
        EXPECT_STREQ(ResultOf(n).addrs[0], "10.0.0.11");
        EXPECT_STREQ(ResultOf(n).password, "secret");
        // Reading the resolver's result and record without a lock is allowed here because join()
        // orders its writes before these reads.
        EXPECT_EQ(resolveRet, 0u);
        EXPECT_STREQ(out.addrs[0], "10.0.0.22");
        EXPECT_STREQ(out.password, "other");
    });
}

// ---- the answer parser ----

// In a forked child with the manager made alone.
void WithManager(const std::function<void()> &body)
{
    ExpectChildPasses([&] {
        // An ASSERT that fails here leaves the child's function, so the body never runs without a
        // manager.
        ASSERT_EQ(ProjectionClientInitHttpsToZwu(), 0u);
        // A failed ASSERT inside the body returns only from the body, so the manager is still
        // released afterwards.
        body();
        ProjectionClientUninitHttpsToZwu();
    });
}

PontivarDiscoverResult &Result()
{
    // Refers to the manager's own record, not a copy, so each Parse changes what it shows. The
    // pointer is not tested, so call it only inside WithManager.
    return ProjectionClientGetCodeMatchGlbMngr()->result;
}

u32 Parse(const std::string &text)
{
    // The size passed includes the terminating NUL, since the parser refuses a buffer whose end is
    // not within the given size.
    return ParseSearchProjectionCodeResult(text.c_str(), static_cast<u32>(text.size() + 1));
}

TEST(AnswerParser, ReadsTheThreeKeys)
{
    WithManager([] {
        // The keys may come in any order and unknown ones are skipped. A value that cannot be used
        // leaves its own field empty or 0 while the call still returns 0. The length limit applies
        // to the encoded tmpKey: 28 characters are accepted and give 21 letters, while 32
        // characters are dropped although they would decode to only 23.
        const struct {
            const char *text;
            const char *addr;
            const char *password;
            u32 status;
        } cases[] = {
            {kGoodAnswer, "10.2.3.4", "secret", 0},
            {"resultCode=7&tmpKey=c2VjcmV0&IPAddress=10.9.8.7", "10.9.8.7", "secret", 7},
            {"x=1&IPAddress=10.2.3.4&y=2", "10.2.3.4", "", 0},
            {"IPAddress=10.2.3", "10.2.3", "", 0},                       // truncated answer
            {"IPAddress=&tmpKey=&resultCode=x", "", "", 0},              // empty values
            {"tmpKey=!!!!&resultCode=99999999999", "", "", 0},           // bad base64, overflowing code
            {"tmpKey=YWJjZGVmZ2hpamtsbW5vcHFyc3R1", "", "abcdefghijklmnopqrstu", 0},
            {"tmpKey=YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnc=", "", "", 0},     // value longer than 31 characters
            {"resultCode=602070004", "", "", 602070004},
            {"", "", "", 0},
        };
        for (const auto &c : cases) {
            ASSERT_EQ(Parse(c.text), 0u) << c.text;
            EXPECT_STREQ(Result().addrs[0], c.addr) << c.text;
            EXPECT_STREQ(Result().password, c.password) << c.text;
            EXPECT_EQ(Result().status, c.status) << c.text;
            EXPECT_EQ(Result().addrNum, 1u) << c.text;  // whatever was found
        }
    });
}

TEST(AnswerParser, OverlongAddressIsNotStored)
{
    WithManager([] {
        // 128 characters are one too many, and the address is dropped as a whole instead of being
        // cut. The result code after it is still read, so one bad value does not end the parse.
        std::string text = "IPAddress=" + std::string(128, '1') + "&resultCode=5";
        ASSERT_EQ(Parse(text), 0u);
        EXPECT_STREQ(Result().addrs[0], "");
        EXPECT_EQ(Result().status, 5u);
        // 127 characters are the longest address that is kept.
        text = "IPAddress=" + std::string(127, '1');
        ASSERT_EQ(Parse(text), 0u);
        EXPECT_EQ(std::string(Result().addrs[0]), std::string(127, '1'));
    });
}

TEST(AnswerParser, EachAnswerReplacesTheLast)
{
    WithManager([] {
        ASSERT_EQ(Parse(kGoodAnswer), 0u);
        // This answer has neither an address nor a key, so the fields must have been emptied by
        // the parse itself and not merely overwritten.
        ASSERT_EQ(Parse("resultCode=1"), 0u);
        EXPECT_STREQ(Result().addrs[0], "");
        EXPECT_STREQ(Result().password, "");
    });
}

TEST(AnswerParser, RefusesBuffersItCannotTrust)
{
    WithManager([] {
        // A heap buffer of exactly the size passed, so a search for the end that went further
        // would leave the allocation.
        std::vector<char> open(64, 'A');  // no NUL within the size
        std::vector<char> big(8193, 'A');
        big.back() = '\0';
        // The limit of 8192 counts the NUL: 8191 letters and the terminator are accepted. The text
        // has no known key, so the return of 0 says only that the buffer was taken.
        std::vector<char> max(8192, 'A');
        max.back() = '\0';
        const struct {
            const char *name;
            const char *text;
            u32 size;
            u32 ret;
        } cases[] = {
            {"null", nullptr, 16, 1},
            {"size 0", kGoodAnswer, 0, 1},
            {"no end within the size", open.data(), static_cast<u32>(open.size()), 1},
            {"end just past the size", kGoodAnswer, static_cast<u32>(std::strlen(kGoodAnswer)), 1},
            {"above 8192", big.data(), static_cast<u32>(big.size()), 1},
            {"8192", max.data(), static_cast<u32>(max.size()), 0},
        };
        for (const auto &c : cases) {
            // Puts a known answer in place before each row, so that the check below can tell a
            // refusal that leaves the record alone from one that empties it first.
            Parse(kGoodAnswer);
            EXPECT_EQ(ParseSearchProjectionCodeResult(c.text, c.size), c.ret) << c.name;
            if (c.ret != 0) {
                EXPECT_STREQ(Result().addrs[0], "10.2.3.4") << c.name << ": the last answer stays";
            }
        }
    });
}

TEST(AnswerParser, RefusesToStoreWithoutTheManager)
{
    ExpectChildPasses([] {
        // A fresh child has no manager, because the other parser tests make theirs in children of
        // their own. This confirms it before the call.
        ASSERT_EQ(ProjectionClientGetCodeMatchGlbMngr(), nullptr);
        // sizeof counts the NUL of the array, so text and size are acceptable and the missing
        // manager is the only ground for refusal.
        EXPECT_EQ(ParseSearchProjectionCodeResult(kGoodAnswer, sizeof(kGoodAnswer)), 1u);
    });
}
