// The exported Pontivar functions, end to end: each client start runs in a
// forked child with the in-process log server, the real tasks "process" and
// "notify", and the notifications as the application's callback sees them.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc_cfg.h"
#include "pc_glb.h"
#include "pc_log.h"
#include "pc_msg.h"
#include "nuvi_testing.h"
#include "pc_test_support.h"
#include "pontivar_client.h"

extern char **environ;

namespace {

using nuvi::testing::ExpectChildPasses;
using pc_test::Notify;
using pc_test::NotifyCapture;

// Held as u32, the type the exported calls return, so the comparisons below take both sides
// unsigned.
constexpr u32 kParamError = PROJECTION_E_ERROR_PARAM_ERROR;

// The log server, then PontivarInitialize with the capture's callback; waits
// for the init-finish notification and clears the capture.
bool StartClient()
{
    // The log server has to be up first: without one PontivarInitialize returns 1 and starts
    // nothing, as WithoutALogServerNothingIsStarted checks.
    if (!pc_test::StartLogServer()) {
        ADD_FAILURE() << "log server did not start";
        return false;
    }
    NuviAppInfo app{};
    std::strcpy(app.appName, "apitest");
    u32 ret = PontivarInitialize(&app, &NotifyCapture::Callback);
    if (ret != 0) {
        ADD_FAILURE() << "PontivarInitialize returned " << ret;
        return false;
    }
    // A return of 0 from PontivarInitialize does not yet mean the client is ready, so the start
    // counts as done when the notification has arrived.
    if (!NotifyCapture::Instance().WaitNotify(PONTIVAR_ON_INIT_FINISH)) {
        ADD_FAILURE() << "no init-finish notification";
        return false;
    }
    // With the init-finish entry dropped, a test can wait for a total of 1 and read the first
    // entry as the answer to its own first request.
    NotifyCapture::Instance().Clear();
    return true;
}

// Counts the error notifications captured so far whose param1 equals status. The conditional binds
// more loosely than &&, so an entry adds 1 when both comparisons hold and 0 otherwise.
size_t CountErrors(u32 status)
{
    size_t n = 0;
    for (const Notify &e : NotifyCapture::Instance().All()) {
        n += e.id == PONTIVAR_ON_ERROR_NOTIFY && e.param1 == status ? 1 : 0;
    }
    return n;
}

// Queues a request whose answer is known (a mixed code: error 15) and waits
// for that answer; every notification queued before it has then arrived.
bool Fence()
{
    // The count is taken before the request is posted, and the wait is for a larger one. If one
    // such answer is already captured, before is 1 and the wait ends at 2, so an earlier fence
    // cannot satisfy a later one. No other request with an unknown code may be outstanding, since
    // its answer would end the wait too.
    size_t before = CountErrors(PONTIVAR_CODE_NOT_FOUND);
    if (PontivarDiscover("ABCD1234", nullptr, 0) != 0) {
        return false;
    }
    // The result is false if the answer does not come in time. The fence's own error notification
    // stays in the capture, so tests that count or list notifications afterwards have to allow for
    // it.
    return nuvi::testing::WaitFor([before] { return CountErrors(PONTIVAR_CODE_NOT_FOUND) > before; });
}

// Copies the notification's body bytes into a typed record. A body of another size records a
// failure and gives a zeroed record, so the caller's comparisons still run on defined contents.
// EXPECT is used because gtest's ASSERT macros cannot return from a function that has a result.
PontivarDiscoverResult DiscoverBody(const Notify &n)
{
    PontivarDiscoverResult r{};
    EXPECT_EQ(sizeof(r), n.body.size());
    if (n.body.size() == sizeof(r)) {
        // Copied rather than cast, since a byte buffer does not promise the alignment the record
        // needs.
        std::memcpy(&r, n.body.data(), sizeof(r));
    }
    return r;
}

// The text of each line of the client's log ("[time][level][module][ids][file:line][text]").
std::vector<std::string> LoggedTexts(const std::string &log)
{
    std::vector<std::string> texts;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        // A last line without a newline is taken up to the end of the log, and start then becomes
        // log.size(), which ends the loop.
        std::string line = log.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? log.size() : end + 1;
        size_t pos = 0;
        // The first search starts at 0 and the later ones just past the bracket found before. With
        // fewer than six brackets pos becomes npos, the loop stops and the line is skipped.
        for (int i = 0; i < 6 && pos != std::string::npos; ++i) {
            pos = line.find('[', i == 0 ? 0 : pos + 1);
        }
        if (pos != std::string::npos) {
            texts.push_back(line.substr(pos + 1));
        }
    }
    return texts;
}

// The client's log was written and none of its texts holds any of secrets.
void ExpectLogHoldsNone(const std::vector<std::string> &secrets)
{
    std::vector<std::string> texts = LoggedTexts(pc_test::ClientLogText());
    size_t entries = 0;
    for (const std::string &text : texts) {
        // Searching backwards from position 0 can match at the start alone, which makes this a
        // prefix test.
        entries += text.rfind("interface called", 0) == 0 ? 1 : 0;
    }
    // Guards against an empty pass: if the log could not be read or its line format changed, no
    // text would be found and the search below would succeed without having looked at anything.
    ASSERT_GT(entries, 0u) << "the log was written and its lines read";
    for (const std::string &text : texts) {
        for (const std::string &secret : secrets) {
            EXPECT_EQ(std::string::npos, text.find(secret)) << "logged: " << text;
        }
    }
}

// The projection-code lookup peer (tests/zwu_peer.py) on a loopback address
// with a certificate made for it, answering every request with one body.
class LookupPeer {
public:
    explicit LookupPeer(const std::string &body)
    {
        caDir_ = dir_.file("ca");
        // The certificate is self-signed and written into the directory that caDir() returns, so a
        // client given that directory as its CA path can verify the peer. The subjectAltName
        // carries the IP address because the client connects by address, not by a host name. On
        // failure peer_ stays null and up() is false.
        if (mkdir(caDir_.c_str(), 0700) != 0 ||
            !nuvi::testing::RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                        "ec_paramgen_curve:P-256", "-nodes", "-days", "2", "-subj", "/CN=" + kHost,
                                        "-addext", "subjectAltName=IP:" + kHost, "-keyout", dir_.file("peer.key"),
                                        "-out", caDir_ + "/peer.pem"})) {
            return;
        }
        // The key and the request record lie beside the CA directory, not in it, so that directory
        // holds just the certificate.
        peer_ = std::make_unique<pc_test::PeerProcess>(std::vector<std::string>{
            "python3", pc_test::ZwuPeerScript(), "--addr", kHost, "--cert", caDir_ + "/peer.pem", "--key",
            dir_.file("peer.key"), "--record", dir_.file("request"), "--body", body});
    }

    bool up() const { return peer_ != nullptr && peer_->up(); }
    // Returns 0 when no peer was started.
    u32 port() const { return peer_ != nullptr ? peer_->port() : 0; }
    const std::string &caDir() const { return caDir_; }
    const std::string &host() const { return kHost; }

private:
    // A std::string, so that it can be joined to the literals in the openssl arguments. It is
    // initialised before the constructor's body uses it.
    const std::string kHost = "127.0.0.1";
    nuvi::testing::TempDir dir_;
    std::string caDir_;
    // Declared after dir_, and members are destroyed in reverse order: the peer process object
    // goes before the temporary directory with its key and certificate.
    std::unique_ptr<pc_test::PeerProcess> peer_;
};

// ---- start-up and log parameters ----

TEST(PontivarStartUp, InitializeOnceAndNotifyInitFinishOnce)
{
    ExpectChildPasses([] {
        ASSERT_TRUE(pc_test::StartLogServer());
        NuviAppInfo app{};
        std::strcpy(app.appName, "apitest");
        NotifyCapture &cap = NotifyCapture::Instance();
        ASSERT_EQ(0u, PontivarInitialize(&app, &NotifyCapture::Callback));
        ASSERT_TRUE(cap.WaitNotify(PONTIVAR_ON_INIT_FINISH));
        // A second call in the same process is refused with 1 and leaves the running client in
        // place, which the fence and PontivarUninitialize then rely on.
        EXPECT_EQ(1u, PontivarInitialize(&app, &NotifyCapture::Callback));
        // A second init-finish notification, if one had been queued, would have arrived before the
        // fence's answer, so the count of 1 below is final and not just early.
        ASSERT_TRUE(Fence());
        EXPECT_EQ(1u, cap.Count(PONTIVAR_ON_INIT_FINISH));
        // The synchronous round trip to the main task is answered.
        EXPECT_EQ(0u, PontivarUninitialize());
    });
}

TEST(PontivarStartUp, NullAppInfoIsRefusedWithoutStartingTheClient)
{
    ExpectChildPasses([] {
        ASSERT_TRUE(pc_test::StartLogServer());
        // The log server is running here, so the missing app info is what causes the refusal.
        EXPECT_EQ(1u, PontivarInitialize(nullptr, &NotifyCapture::Callback));
        // Nothing was started: a real start still works afterwards.
        NuviAppInfo app{};
        EXPECT_EQ(0u, PontivarInitialize(&app, &NotifyCapture::Callback));
    });
}

TEST(PontivarStartUp, WithoutALogServerNothingIsStarted)
{
    ExpectChildPasses([] {
        NuviAppInfo app{};
        EXPECT_EQ(1u, PontivarInitialize(&app, &NotifyCapture::Callback));
        // The global manager does not exist either, so the failed call has left no half-started
        // client behind.
        EXPECT_EQ(nullptr, ProjectionClientGetGlbMngr());
    });
}

// Two things decide the log files: enable has to be set, and then the level picks the size. Debug
// gives 9 files of 5 * 1024 * 1024 = 5242880 bytes, info 9 files of 1048576. Without a call, or
// with enable 0, the default of 6 files of 3145728 bytes stays, although PontivarSetLog still
// returns 0.
TEST(PontivarStartUp, SetLogBeforeInitializeChoosesTheNamedLogFiles)
{
    struct Case {
        const char *name;
        bool callSetLog;
        u32 level;
        u32 enable;
        u32 wantFileNum;
        u32 wantFileSize;
    };
    const Case cases[] = {
        {"no SetLog", false, 0, 0, 6, 3u * 1024 * 1024},
        {"debug level", true, PC_LOG_DEBUG, 1, 9, 5u * 1024 * 1024},
        {"info level", true, PC_LOG_INFO, 1, 9, 1u * 1024 * 1024},
        {"not enabled", true, PC_LOG_DEBUG, 0, 6, 3u * 1024 * 1024},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A client can be initialised once per process, so each row gets a child of its own. The
        // fork copies the parent's memory, which keeps the reference to the row valid in the
        // child.
        ExpectChildPasses([&c] {
            if (c.callSetLog) {
                NuviLogInfo info{};
                info.logLevel = c.level;
                info.enable = c.enable;
                ASSERT_EQ(0u, PontivarSetLog(&info));
            }
            ASSERT_TRUE(StartClient());
            const PlogNamedLogConfig *cfg = ProjectionClientGetLogConfig();
            EXPECT_EQ(c.wantFileNum, cfg->fileNum);
            EXPECT_EQ(c.wantFileSize, cfg->fileSize);
        });
    }
}

TEST(PontivarStartUp, SetLogRefusesBadRecords)
{
    ExpectChildPasses([] {
        EXPECT_EQ(kParamError, PontivarSetLog(nullptr));
        NuviLogInfo info{};
        // With enable at 1, as in the accepted rows of the previous test, the level of 5 is what
        // gets the record refused.
        info.logLevel = 5;
        info.enable = 1;
        EXPECT_EQ(kParamError, PontivarSetLog(&info));
    });
}

// ---- projection codes through the main task ----

TEST(PontivarDiscover, CodesAnswerWithTheirNotification)
{
    struct Case {
        const char *code;
        bool resolve;       // PontivarResolveIP instead of PontivarDiscover
        u32 wantReturn;
        u32 wantId;
        u32 wantStatus;     // param1
        const char *addr0;  // null: the body is not checked
        const char *password;
    };
    const Case cases[] = {
        {"BAAAAAAA", false, 0, PONTIVAR_ON_DISCOVER_RESULT, 0, "128.178.187.222", "000001"},
        {"ZZZZZZZZ", false, 0, PONTIVAR_ON_DISCOVER_RESULT, 0, "255.32.16.159", "110000"},
        {"ABCD1234", false, 0, PONTIVAR_ON_ERROR_NOTIFY, PONTIVAR_CODE_NOT_FOUND, nullptr, nullptr},
        {"BAAAAAAA", true, 0, PONTIVAR_ON_RESOLVE_IP_RESULT, 0, "128.178.187.222", nullptr},
        {"BAAAAAA", true, 1, PONTIVAR_ON_RESOLVE_IP_RESULT, 1, nullptr, nullptr},
    };
    ExpectChildPasses([&cases] {
        ASSERT_TRUE(StartClient());
        NotifyCapture &cap = NotifyCapture::Instance();
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.code) + (c.resolve ? " resolve" : " discover"));
            // Drops the previous row's answer, otherwise WaitTotal(1) would return at once and
            // front() would give the old notification.
            cap.Clear();
            u32 ret = c.resolve ? PontivarResolveIP(c.code, "", 0) : PontivarDiscover(c.code, "", 0);
            EXPECT_EQ(c.wantReturn, ret);
            ASSERT_TRUE(cap.WaitTotal(1));
            Notify n = cap.All().front();
            EXPECT_EQ(c.wantId, n.id);
            EXPECT_EQ(c.wantStatus, n.param1);
            if (c.addr0 != nullptr) {
                // The body is read only for rows that expect an address. Such an answer carries
                // one address, in slot 0, and a password is compared only where the row names one.
                PontivarDiscoverResult r = DiscoverBody(n);
                EXPECT_STREQ(c.addr0, r.addrs[0]);
                EXPECT_EQ(1u, r.addrNum);
                if (c.password != nullptr) {
                    EXPECT_STREQ(c.password, r.password);
                }
            }
        }
    });
}

TEST(PontivarDiscover, RequestsThatCannotBeSentWholeAreRefusedAndNotPosted)
{
    ExpectChildPasses([] {
        ASSERT_TRUE(StartClient());
        // The record's sizes count the terminator, so a text of exactly that length is one
        // character too long. With a code size of 64, 63 characters fit and 64 are refused.
        const std::string longCode(PONTIVAR_CODE_LEN, 'A');
        const std::string longAddr(PONTIVAR_SERVER_ADDR_LEN, '1');
        struct Case {
            const char *name;
            const char *code;
            const char *addr;
            u32 port;
        };
        const Case cases[] = {
            {"null code", nullptr, "", 0},
            {"empty code", "", "", 0},
            {"port 65536", "BAAAAAAA", "", 65536},
            {"code of 64 characters", longCode.c_str(), "", 0},
            {"address of 257 characters", "BAAAAAAA", longAddr.c_str(), 443},
        };
        NotifyCapture &cap = NotifyCapture::Instance();
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(kParamError, PontivarDiscover(c.code, c.addr, c.port));
            // Both entry points get the same bad arguments, so their checks have to stay alike.
            EXPECT_EQ(kParamError, PontivarResolveIP(c.code, c.addr, c.port));
        }
        // A request posted in spite of its refusal would be answered before the fence, and the
        // capture would then hold more than one entry.
        ASSERT_TRUE(Fence());
        EXPECT_EQ(1u, cap.All().size()) << "only the fence's answer arrives";
        // The longest code that fits is posted (and is no valid code).
        cap.Clear();
        // The temporary string lives until the end of this expression, so its pointer is valid
        // during the call but not after it.
        EXPECT_EQ(0u, PontivarDiscover(std::string(PONTIVAR_CODE_LEN - 1, 'A').c_str(), "", 0));
        ASSERT_TRUE(cap.WaitTotal(1));
        EXPECT_EQ(static_cast<u32>(PONTIVAR_ON_ERROR_NOTIFY), cap.All().front().id);
        EXPECT_EQ(static_cast<u32>(PONTIVAR_CODE_NOT_FOUND), cap.All().front().param1);
    });
}

TEST(PontivarDiscover, WithALookupServerTheAnswerComesFromIt)
{
    ExpectChildPasses([] {
        // The tmpKey value is the encoded form of the password: the test expects "secret" in the
        // result record for it.
        LookupPeer peer("IPAddress=10.2.3.4&tmpKey=c2VjcmV0&resultCode=0");
        ASSERT_TRUE(peer.up());
        ASSERT_TRUE(StartClient());
        PontivarTlsInfo tls{};
        // The strict comparison leaves room for the terminator that strcpy writes.
        ASSERT_LT(peer.caDir().size(), sizeof(tls.caPath));
        std::strcpy(tls.caPath, peer.caDir().c_str());
        tls.verifyMode = 1;
        // The CA path has to be set before the request, because the lookup that follows verifies
        // the peer against it.
        ASSERT_EQ(0u, PontivarSetTls(&tls));

        NotifyCapture &cap = NotifyCapture::Instance();
        ASSERT_EQ(0u, PontivarDiscover("QWERTYUI", peer.host().c_str(), peer.port()));
        // The answer needs a TLS exchange with another process, so this wait is given 20 seconds.
        ASSERT_TRUE(cap.WaitTotal(1, std::chrono::seconds(20)));
        Notify n = cap.All().front();
        ASSERT_EQ(static_cast<u32>(PONTIVAR_ON_DISCOVER_RESULT), n.id);
        EXPECT_EQ(0u, n.param1);
        PontivarDiscoverResult r = DiscoverBody(n);
        EXPECT_STREQ("10.2.3.4", r.addrs[0]);
        EXPECT_STREQ("secret", r.password);
        EXPECT_EQ(1u, r.addrNum);
        // Both forms of the key are searched for, as sent by the peer and as returned to the
        // application, together with the code and the address.
        ExpectLogHoldsNone({"QWERTYUI", "10.2.3.4", "c2VjcmV0", "secret"});
    });
}

// ---- connect ----

TEST(PontivarConnect, AddressListChecks)
{
    ExpectChildPasses([] {
        ASSERT_TRUE(StartClient());
        // Holds one row more than a request may carry, so the nine-address case passes a count
        // that the array really backs. The rows start zeroed, and filling all but the last byte
        // leaves each one terminated.
        char addrs[PONTIVAR_ADDR_MAX + 1][PONTIVAR_ADDR_LEN] = {};
        for (auto &a : addrs) {
            std::memset(a, '7', PONTIVAR_ADDR_LEN - 1);  // 127 characters, the longest that fits
        }
        char empty[1][PONTIVAR_ADDR_LEN] = {};
        char unterminated[1][PONTIVAR_ADDR_LEN];
        // Fills the last byte as well. A check that looked for the terminator without a limit
        // would read past the row.
        std::memset(unterminated[0], '7', PONTIVAR_ADDR_LEN);
        struct Case {
            const char *name;
            u32 port;
            u32 count;
            const char (*addrs)[PONTIVAR_ADDR_LEN];
            u32 want;
        };
        const Case cases[] = {
            {"eight addresses of 127 characters", 4999, PONTIVAR_ADDR_MAX, addrs, 0},
            {"nine addresses", 4999, PONTIVAR_ADDR_MAX + 1, addrs, kParamError},
            {"no address", 4999, 0, addrs, kParamError},
            {"null list", 4999, 1, nullptr, kParamError},
            {"first address empty", 4999, 1, empty, kParamError},
            {"port 65536", 65536, 1, addrs, kParamError},
            {"address without its end", 4999, 1, unterminated, kParamError},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // The password is null in these calls, and the first row still expects 0, so a
            // connection without a password is accepted.
            EXPECT_EQ(c.want, PontivarConnect(c.port, c.count, c.addrs, nullptr));
        }
    });
}

// The caller's buffer is wiped whether the request is posted or refused: the row with 200
// characters expects kParamError and zeroed bytes alike.
TEST(PontivarConnect, CallersPasswordIsZeroedOnceCopied)
{
    struct Case {
        const char *name;
        size_t length;
        u32 want;
    };
    const Case cases[] = {
        {"posted", 9, 0},
        {"longest that fits", PONTIVAR_CONN_PWD_LEN - 1, 0},
        {"too long to copy whole", 200, kParamError},
    };
    ExpectChildPasses([&cases] {
        ASSERT_TRUE(StartClient());
        const char addrs[1][PONTIVAR_ADDR_LEN] = {"10.20.30.40"};
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // A writable array is needed because the call overwrites it. It starts zeroed and at
            // most 200 of its 256 bytes are filled, so the password is terminated.
            char password[256] = {};
            std::memset(password, 'p', c.length);
            EXPECT_EQ(c.want, PontivarConnect(4999, 1, addrs, password));
            // Compares the bytes that held the password. A check with strlen would pass as soon as
            // the first byte was zero.
            const std::vector<char> zero(c.length, '\0');
            EXPECT_EQ(0, std::memcmp(zero.data(), password, c.length));
        }
    });
}

// ---- the dispatch's error reports ----

TEST(PontivarDispatch, FailingHandlersReportByTheErrorTable)
{
    ExpectChildPasses([] {
        ASSERT_TRUE(StartClient());
        NotifyCapture &cap = NotifyCapture::Instance();
        // Posted by id and without a body, past the exported functions. The 0 returned says that
        // the request was queued, not that its handler succeeded.
        for (u32 id : {PC_API_CLOSE_CONNECTION, PC_API_SEND_4K_SUPPORT, PC_API_RECONNECT}) {
            EXPECT_EQ(0u, ProjectionClientPostApi(id, nullptr, 0, 1)) << "id " << id;
        }
        EXPECT_EQ(0u, PontivarGetSdkLastestVersion());
        ASSERT_TRUE(cap.WaitNotify(PONTIVAR_ON_ERROR_NOTIFY));
        // Waiting for the first error is not enough to show that no further one follows. The fence
        // brings in whatever the earlier requests still had to report.
        ASSERT_TRUE(Fence());
        // Their handlers may report their own outcome; the error table adds
        // nothing for ids 14, 15 and 17, and status 12 for the version query.
        std::vector<u32> errors;
        for (const Notify &n : cap.All()) {
            // The fence's own answer (code not found) is not counted.
            if (n.id == static_cast<u32>(PONTIVAR_ON_ERROR_NOTIFY) && n.param1 != PONTIVAR_CODE_NOT_FOUND) {
                errors.push_back(n.param1);
            }
        }
        // Comparing the whole list catches a second report as well as a wrong status.
        EXPECT_EQ(std::vector<u32>{12u}, errors);
    });
}

// ---- argument checks and settings on the caller's thread ----

struct CallCase {
    const char *name;
    std::function<u32()> call;
    u32 want;
};

// Runs the rows in order on the calling thread. A mismatch is recorded under the row's name and
// the remaining rows still run, so a row may not depend on an earlier one having succeeded.
void RunCalls(const std::vector<CallCase> &cases)
{
    for (const CallCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.want, c.call());
    }
}

TEST(PontivarArguments, RefusedAndAcceptedValues)
{
    ExpectChildPasses([] {
        ASSERT_TRUE(StartClient());
        // The two middle values are taken as signed so that a row can say -1. The cast turns it
        // into 4294967295, above 0x7fffffff, the largest second value a row below expects to be
        // accepted.
        auto video = [](u32 a, i32 b, i32 c, u32 d) {
            PontivarVideoCapability cap{{a, static_cast<u32>(b), static_cast<u32>(c), d}};
            return PontivarSetVideoCapability(&cap);
        };
        auto policy = [](u32 quality) {
            PontivarPolicy p{quality, 0, 0};
            return PontivarSetPolicy(&p);
        };
        auto tls = [](u32 verifyMode) {
            PontivarTlsInfo t{};
            t.verifyMode = verifyMode;
            return PontivarSetTls(&t);
        };
        // Rows on both sides of a limit stand together: volume 21 is posted and 22 refused,
        // quality 2 is stored and 3 refused. Refusals do not share one code: mouse shape 254 and
        // the null share status, DOVI status and dpi callback give 1, the others mostly
        // kParamError. Callers can tell these apart, so a changed check has to keep its function's
        // own value.
        RunCalls({
            {"discover empty code", [] { return PontivarDiscover("", nullptr, 0); }, kParamError},
            {"discover port 65536", [] { return PontivarDiscover("BAAAAAAA", nullptr, 65536); }, kParamError},
            {"volume 22", [] { return PontivarSetRemoteSpeakerVolume(22); }, kParamError},
            {"volume 21 posts", [] { return PontivarSetRemoteSpeakerVolume(21); }, 0},
            {"mouse shape 254", [] { return PontivarSetMouseShape(254); }, 1},
            {"mouse shape 252 posts", [] { return PontivarSetMouseShape(252); }, 0},
            {"device type 0", [] { return PontivarSetDeviceType(0); }, 0},
            {"device type 1", [] { return PontivarSetDeviceType(1); }, kParamError},
            {"hard encoder", [] { return PontivarSetHardEncoder(1); }, 0},
            {"policy quality 3", [&] { return policy(3); }, kParamError},
            {"policy quality 2", [&] { return policy(2); }, 0},
            {"video first value 4", [&] { return video(4, 0, 0, 0); }, kParamError},
            {"video second value negative", [&] { return video(0, -1, 0, 0); }, kParamError},
            {"video third value negative", [&] { return video(0, 0, -1, 0); }, kParamError},
            {"video fourth value 2", [&] { return video(0, 0, 0, 2); }, kParamError},
            {"video at the limits", [&] { return video(3, 0x7fffffff, 0, 1); }, 0},
            {"tls verify mode 4", [&] { return tls(4); }, kParamError},
            {"tls verify mode 3", [&] { return tls(3); }, 0},
            {"transparent window 0", [] { return PontivarSetTransparentWindow(1, 0); }, kParamError},
            {"display screen 2", [] { return PontivarSetDisplayScreen(2); }, kParamError},
            {"null policy", [] { return PontivarSetPolicy(nullptr); }, kParamError},
            {"null policy out", [] { return PontivarGetpolicy(nullptr); }, kParamError},
            {"null audio capability", [] { return PontivarSetAudioCapability(nullptr); }, kParamError},
            {"null video capability", [] { return PontivarSetVideoCapability(nullptr); }, kParamError},
            {"null tls", [] { return PontivarSetTls(nullptr); }, kParamError},
            {"null sharing info", [] { return PontivarSetStartSharingInfo(nullptr); }, kParamError},
            {"null screen info", [] { return PontivarSetScreenInfo(nullptr, nullptr); }, kParamError},
            {"null version buffer", [] { return PontivarGetSdkVersion(nullptr, 32); }, kParamError},
            {"version buffer too small", [] {
                 // Four bytes cannot hold the version text and its terminator, and the call
                 // refuses the buffer instead of cutting the text short.
                 char small[4];
                 return PontivarGetSdkVersion(small, sizeof(small));
             }, kParamError},
            {"null H.264 answer", [] { return PontivarGetIsSupportH264HW(nullptr); }, kParamError},
            {"null token", [] { return PontivarSetToken(nullptr); }, kParamError},
            {"token posts", [] { return PontivarSetToken("token-text"); }, 0},
            {"token too long for a request", [] {
                 // With its terminator the text is one byte longer than PC_MSG_BODY_MAX. It is
                 // turned down with the size error, not with kParamError as a null token is.
                 return PontivarSetToken(std::string(PC_MSG_BODY_MAX, 't').c_str());
             }, PROJECTION_E_ERROR_MSG_TOO_LARGE},
            {"cast auth posts", [] { return PontivarSetCastAuth(1, 2, 3); }, 0},
            {"null touch event", [] { return PontivarMirrorControl(nullptr); }, kParamError},
            {"null screen list", [] { return PontivarGetScreenCaptureInfo(nullptr); }, kParamError},
            {"null transmit id buffer", [] { return PontivarGetACTransmitID(nullptr, 65); }, kParamError},
            {"null share status", [] { return PontivarGetShareStatus(nullptr); }, 1},
            {"null DOVI status", [] { return PontivarGetDoviStatus(nullptr); }, 1},
            {"null dpi callback", [] { return PontivarRegScreenDpiCallBack(nullptr); }, 1},
        });
    });
}

// PontivarGetpolicy returns 0 but writes nothing to the caller's record, so a caller cannot read
// the stored policy through it.
TEST(PontivarArguments, GetpolicyLeavesTheRecord)
{
    ExpectChildPasses([] {
        ASSERT_TRUE(StartClient());
        PontivarPolicy stored{0, 1, 1};
        ASSERT_EQ(0u, PontivarSetPolicy(&stored));
        PontivarPolicy out;
        // The pattern differs from the stored values 0 and 1 in every byte, so even a partial
        // write would show in the comparison.
        std::memset(&out, 0xA5, sizeof(out));
        PontivarPolicy before = out;
        EXPECT_EQ(0u, PontivarGetpolicy(&out));
        EXPECT_EQ(0, std::memcmp(&before, &out, sizeof(out)));
    });
}

TEST(PontivarArguments, CallsThatChangeNothingLeaveTheConfiguration)
{
    ExpectChildPasses([] {
        ASSERT_TRUE(StartClient());
        const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
        ASSERT_NE(nullptr, cfg);
        ProjectionClientGlbCfg before;
        // The snapshot is a byte copy because memcmp looks at padding too, which a plain struct
        // assignment need not preserve.
        std::memcpy(&before, cfg, sizeof(before));
        EXPECT_EQ(0u, PontivarSetDeviceType(0));
        EXPECT_EQ(0u, PontivarSetHardEncoder(1));
        EXPECT_EQ(0, std::memcmp(&before, cfg, sizeof(before)));
    });
}

TEST(PontivarSettings, ValuesReachTheConfiguration)
{
    ExpectChildPasses([] {
        ASSERT_TRUE(StartClient());
        // The pointer is fetched once and leads to the live configuration. The settings are
        // written on the caller's thread before the call returns, so they can be read back at once
        // without a fence.
        const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
        ASSERT_NE(nullptr, cfg);

        PontivarPolicy policy{0, 0, 1};
        EXPECT_EQ(0u, PontivarSetPolicy(&policy));
        EXPECT_EQ(0u, cfg->shareQuality);
        EXPECT_EQ(0u, cfg->shareAudio);
        EXPECT_EQ(1u, cfg->policyThird);

        PontivarAudioCapability audio{{1, 2, 3, 4}};
        EXPECT_EQ(0u, PontivarSetAudioCapability(&audio));
        EXPECT_EQ(0, std::memcmp(audio.value, cfg->audioCapability, sizeof(audio.value)));

        PontivarVideoCapability video{{2, 1920, 1080, 1}};
        EXPECT_EQ(0u, PontivarSetVideoCapability(&video));
        EXPECT_EQ(0, std::memcmp(video.value, cfg->videoCapability, sizeof(video.value)));

        // The value is kept, not the window.
        EXPECT_EQ(0u, PontivarSetTransparentWindow(7, 0x5000));
        EXPECT_EQ(7u, cfg->transparentWindow);

        EXPECT_EQ(0u, PontivarSetDeviceOSType(3));
        EXPECT_EQ(3u, cfg->devOSType);

        PontivarTlsInfo tls{};
        std::strcpy(tls.caPath, "/tmp/ca");
        tls.verifyMode = 0;
        EXPECT_EQ(0u, PontivarSetTls(&tls));
        EXPECT_STREQ("/tmp/ca", cfg->tlsCaPath);
        EXPECT_EQ(0u, cfg->tlsVerifyMode);

        // Share type 1 keeps the window handle. The next call passes the same handle with type 0
        // and expects null, which shows a real reset because this call has left 0x1234 behind.
        PontivarStartSharingInfo window{1, 0x1234, 0};
        EXPECT_EQ(0u, PontivarSetStartSharingInfo(&window));
        EXPECT_EQ(1u, cfg->shareType);
        EXPECT_EQ(reinterpret_cast<void *>(0x1234), cfg->shareAppHandle);
        PontivarStartSharingInfo screen{0, 0x1234, 1};
        EXPECT_EQ(0u, PontivarSetStartSharingInfo(&screen));
        EXPECT_EQ(0u, cfg->shareType);
        EXPECT_EQ(nullptr, cfg->shareAppHandle);
        // The third value of the sharing record ends up here.
        EXPECT_EQ(1u, cfg->displayScreen);

        char version[32] = {};
        EXPECT_EQ(0u, PontivarGetSdkVersion(version, sizeof(version)));
        EXPECT_STREQ(PONTIVAR_SDK_VERSION, version);
    });
}

// ---- queries ----

TEST(PontivarQueries, SessionStateAfterStart)
{
    ExpectChildPasses([] {
        ASSERT_TRUE(StartClient());
        // Starts at a value other than the expected 3, so the check fails if the call does not
        // write.
        i32 status = -1;
        EXPECT_EQ(0u, PontivarGetShareStatus(&status));
        EXPECT_EQ(3, status) << "a free session reads as 3";

        // Although the call returns 1, it does write its output: the 7 has to become 0.
        u32 dovi = 7;
        EXPECT_EQ(1u, PontivarGetDoviStatus(&dovi)) << "DOVI is never set up on this platform";
        EXPECT_EQ(0u, dovi);

        char id[PONTIVAR_TRANSMIT_ID_LEN];
        // The buffer has no terminator before the call, so reading it as an empty string depends
        // on the call writing one.
        std::memset(id, 'x', sizeof(id));
        EXPECT_EQ(0u, PontivarGetACTransmitID(id, sizeof(id)));
        EXPECT_STREQ("", id) << "no connection has given a transmit id";

        EXPECT_EQ(1u, PontivarGetCastClientAuthList()) << "no control channel carries the request";
    });
}

// No client is started in this child, and the arguments are ones that pass the argument checks,
// such as quality 1 and window 5. What is reported is therefore the absent state, as
// PROJECTION_E_ERROR_NO_CONFIG from some functions and as a plain 1 from others.
TEST(PontivarQueries, WithoutAStartedClientTheMissingStateIsReported)
{
    ExpectChildPasses([] {
        PontivarAudioCapability audio{};
        PontivarVideoCapability video{};
        PontivarStartSharingInfo sharing{};
        PontivarScreenInfo screen{};
        PontivarPolicy policy{1, 0, 0};
        char id[PONTIVAR_TRANSMIT_ID_LEN];
        u32 dovi = 0;
        RunCalls({
            {"audio capability", [&] { return PontivarSetAudioCapability(&audio); }, PROJECTION_E_ERROR_NO_CONFIG},
            {"video capability", [&] { return PontivarSetVideoCapability(&video); }, PROJECTION_E_ERROR_NO_CONFIG},
            {"transparent window", [] { return PontivarSetTransparentWindow(1, 5); }, PROJECTION_E_ERROR_NO_CONFIG},
            {"start sharing info", [&] { return PontivarSetStartSharingInfo(&sharing); },
             PROJECTION_E_ERROR_NO_CONFIG},
            {"policy", [&] { return PontivarSetPolicy(&policy); }, 1},
            {"screen info", [&] { return PontivarSetScreenInfo(&screen, &screen); }, 1},
            {"device OS type", [] { return PontivarSetDeviceOSType(1); }, 1},
            {"transmit id", [&] { return PontivarGetACTransmitID(id, sizeof(id)); }, 1},
            {"DOVI status", [&] { return PontivarGetDoviStatus(&dovi); }, 1},
            {"cast auth cannot be queued", [] { return PontivarSetCastAuth(1, 2, 3); }, 1},
        });
        // Requests fail in the message system: no task "process" runs.
        EXPECT_NE(0u, PontivarPlay());
        // With a started client this returns 0. Here the test asks only for a failure and leaves
        // its exact code open.
        EXPECT_NE(0u, PontivarUninitialize());
    });
}

// The answer is read from the chassis type: 3 and 7 give 0, 10 gives 1. A file that cannot be
// found counts as no desktop and also gives 1. No client has to be started for this call.
TEST(PontivarQueries, UltrasoundScanIsForComputersThatAreNoDesktop)
{
    struct Case {
        const char *name;
        const char *chassisType;  // null: the file is missing
        u32 want;
    };
    const Case cases[] = {
        {"desktop", "3\n", 0},
        {"tower", "7\n", 0},
        {"notebook", "10\n", 1},
        {"unknown chassis", nullptr, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExpectChildPasses([&c] {
            nuvi::testing::TempDir root;
            // Rebuilds the sysfs path below the temporary root, so the result does not depend on
            // the machine that runs the test.
            std::string dir = root.path() + "/sys/class/dmi/id";
            ASSERT_TRUE(nuvi::testing::RunProgram({"mkdir", "-p", dir}));
            if (c.chassisType != nullptr) {
                nuvi::testing::WriteFile(dir + "/chassis_type", c.chassisType);
            }
            // Has to be set before the call below. It is set in the child, so neither the parent
            // nor the other rows see it.
            ASSERT_EQ(0, setenv("NUVI_SYS_ROOT", root.path().c_str(), 1));
            EXPECT_EQ(c.want, PontivarIsSupportUltrasoundScan());
        });
    }
}

// ---- what the log may hold ----

TEST(PontivarLog, HoldsNoAddressCodeOrPassword)
{
    ExpectChildPasses([] {
        ASSERT_TRUE(StartClient());
        NotifyCapture &cap = NotifyCapture::Instance();
        ASSERT_EQ(0u, PontivarDiscover("BAAAAAAA", nullptr, 0));
        ASSERT_TRUE(cap.WaitNotify(PONTIVAR_ON_DISCOVER_RESULT));
        EXPECT_EQ(0u, PontivarResolveIP("ZZZZZZZZ", nullptr, 0));
        ASSERT_TRUE(cap.WaitNotify(PONTIVAR_ON_RESOLVE_IP_RESULT));
        // An array and not a pointer to the literal, because PontivarConnect zeroes the caller's
        // password.
        char password[] = "Pa55word!";
        const char addrs[2][PONTIVAR_ADDR_LEN] = {"10.20.30.40", "172.31.44.55"};
        EXPECT_EQ(0u, PontivarConnect(4999, 2, addrs, password));
        // The connect request has no notification that this test waits for, so the fence makes
        // sure it has been taken up before the log is read. The fence's own code is in the list of
        // strings too.
        ASSERT_TRUE(Fence());

        ExpectLogHoldsNone({"BAAAAAAA", "ZZZZZZZZ", "ABCD1234", "128.178.187.222", "255.32.16.159", "10.20.30.40",
                            "172.31.44.55", "Pa55word!"});
    });
}

}  // namespace
