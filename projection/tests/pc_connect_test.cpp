// Tests of the connect sequence: the answer readers and request builders on
// their own, then whole connects against the endpoint stand-in on a loopback
// address of their own (its HTTPS interface on 1444, its control channel on
// 4999), checking what the stand-in recorded and what the application heard.
#include <arpa/inet.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include "endpoint_standin.h"
#include "nuvi_encrypt.h"
#include "nuvi_testing.h"
#include "pc_cfg.h"
#include "pc_channel.h"
#include "pc_connect.h"
#include "pc_media_face.h"
#include "pc_keepalive.h"
#include "pc_session.h"
#include "pc_test_support.h"
#include "pontivar_client.h"

namespace {

using nuvi::testing::ExpectChildPasses;

// Upper limit for the waits on the client and the endpoint. It has to outlast the slowest case,
// the attempt that ends only when the authorisation timer gives up.
constexpr auto kBound = std::chrono::seconds(20);

// ---- field readers ----

TEST(ConnectFieldReaders, StringFieldsByTheirQuotedKey)
{
    // The pattern includes the opening quote of the value, which is why a bare number does not
    // match. With quoted set to 1 the value runs to the next quote; with 0 it runs to the next
    // backslash, as in JSON escaped inside a string. The size counts the NUL, so 5 takes 1234 and
    // refuses 12345 instead of cutting it.
    struct Case {
        const char *name;
        const char *text;
        const char *pattern;
        u32 quoted;
        u32 size;
        u32 ret;
        const char *value;
    };
    const Case cases[] = {
        {"found", R"({"a":1,"sessionID":"abc"})", "\"sessionID\":\"", 1, 65, 0, "abc"},
        {"missing key", R"({"a":1})", "\"sessionID\":\"", 1, 65, 1, ""},
        {"no closing quote", R"({"sessionID":"abc)", "\"sessionID\":\"", 1, 65, 1, ""},
        {"empty value", R"({"sessionID":""})", "\"sessionID\":\"", 1, 65, 1, ""},
        {"exactly fits", R"({"k":"1234"})", "\"k\":\"", 1, 5, 0, "1234"},
        {"one too long", R"({"k":"12345"})", "\"k\":\"", 1, 5, 1, ""},
        {"escaped up to the backslash", R"({\"sitename\":\"Room A\"})", "\\\"sitename\\\":\\\"", 0, 65, 0,
         "Room A"},
        {"a number is not a string", R"({"k":12})", "\"k\":\"", 1, 65, 1, ""},
    };
    for (const Case &c : cases) {
        char out[512];
        // Zeroed so that the empty value expected of each refusal also shows that no partial text
        // was left behind.
        std::memset(out, 0, sizeof(out));
        EXPECT_EQ(GetHeaderStrValue(c.text, c.pattern, c.quoted, out, c.size), c.ret) << c.name;
        EXPECT_STREQ(out, c.value) << c.name;
    }
}

TEST(ConnectFieldReaders, NumberFieldsIncludingTheQuotedAesMode)
{
    // The number must fit a u32: 4294967295 is taken, while 4294967296 is refused instead of
    // wrapping to 0. A quote before the digits is skipped for AES-MODE, which arrives as a string.
    struct Case {
        const char *name;
        const char *text;
        const char *pattern;
        u32 ret;
        u32 value;
    };
    const Case cases[] = {
        {"found", R"({"serial":42})", "\"serial\":", 0, 42},
        {"missing", R"({"other":42})", "\"serial\":", 1, 7},
        {"not a number", R"({"serial":x})", "\"serial\":", 1, 7},
        {"quoted AES-MODE", R"({"AES-MODE":"0"})", "\"AES-MODE\":", 0, 0},
        {"largest", R"({"n":4294967295})", "\"n\":", 0, 4294967295u},
        {"out of range", R"({"n":4294967296})", "\"n\":", 1, 7},
        {"negative", R"({"n":-1})", "\"n\":", 1, 7},
        {"pattern at the end", R"({"n":)", "\"n\":", 1, 7},
    };
    for (const Case &c : cases) {
        // The 7 is a marker: a refused field must leave the caller's value as it was, which lets
        // callers set a default beforehand.
        u32 v = 7;
        EXPECT_EQ(GetHeadIntValue(c.text, c.pattern, &v), c.ret) << c.name;
        EXPECT_EQ(v, c.value) << c.name;
    }
}

// ---- request builders ----

TEST(ConnectRequestBuilders, PasswordArrivesAsExactlyTheJsonValue)
{
    // These texts would break a body put together without full escaping. If only quotes were
    // escaped, a backslash followed by a quote would become two backslashes and a quote, and the
    // string would close early.
    const std::string passwords[] = {
        "123456", R"(a"b\c)", R"(\")", "{\"password\":\"x\"}", "tab\there", "\xc3\xa9t\xc3\xa9", "",
    };
    for (const std::string &pwd : passwords) {
        char body[PC_HTTPS_BODY_LEN];
        u32 len = 0;
        ASSERT_EQ(ProjectionClientBuildCertificateBody(pwd.c_str(), body, sizeof(body), &len), 0u) << pwd;
        // The reported length leaves out the terminating NUL, so it can serve directly as the
        // number of body bytes to send.
        EXPECT_EQ(len, std::strlen(body));
        Json::Value doc;
        Json::CharReaderBuilder builder;
        // Only an object or array is accepted as the root, so a body that had degraded to a bare
        // value would not parse.
        builder["strictRoot"] = true;
        std::string errors;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        ASSERT_TRUE(reader->parse(body, body + len, &doc, &errors)) << body;
        ASSERT_TRUE(doc.isObject());
        // A single member proves that a password which looks like JSON itself stayed inside its
        // string and added no key of its own.
        EXPECT_EQ(doc.size(), 1u) << body;
        EXPECT_EQ(doc["password"].asString(), pwd) << body;
    }
}

TEST(ConnectRequestBuilders, BodyThatDoesNotFitIsRefused)
{
    // The password alone is as long as the whole buffer, so with the JSON around it the body
    // cannot fit. It has to be refused, since a cut body would carry a wrong password.
    std::string longPwd(PC_HTTPS_BODY_LEN, 'p');
    char body[PC_HTTPS_BODY_LEN];
    u32 len = 0;
    EXPECT_NE(ProjectionClientBuildCertificateBody(longPwd.c_str(), body, sizeof(body), &len), 0u);
    EXPECT_NE(ProjectionClientBuildCertificateBody(nullptr, body, sizeof(body), &len), 0u);
}

// ---- addresses ----

TEST(ConnectAddresses, OnlyNumericAddressesAreTaken)
{
    struct Case {
        const char *text;
        u32 ret;
        u32 family;
        const char *urlHost;
    };
    // Names are refused, not resolved, and so is the short form 127.1, which some parsers read as
    // 127.0.0.1. An IPv6 address gets brackets in urlHost, because its own colons could not be
    // told from the one before a port.
    const Case cases[] = {
        {"127.0.0.1", 0, AF_INET, "127.0.0.1"},
        {"::1", 0, AF_INET6, "[::1]"},
        {"fe80::1:2", 0, AF_INET6, "[fe80::1:2]"},
        {"localhost", 1, 0, ""},
        {"endpoint.example", 1, 0, ""},
        {"127.1", 1, 0, ""},
        {"10.0.0.256", 1, 0, ""},
        {"", 1, 0, ""},
    };
    for (const Case &c : cases) {
        ProjectionCAddrInfo info;
        // Starting from a non-zero fill shows that a refused address still resets family and
        // urlHost, so a caller never finds leftovers there.
        std::memset(&info, 0x5a, sizeof(info));
        EXPECT_EQ(ProjectionClientGetAddrByHostName(c.text, PC_CTRL_PORT, &info), c.ret) << c.text;
        EXPECT_EQ(info.family, c.family) << c.text;
        EXPECT_STREQ(info.urlHost, c.urlHost) << c.text;
        if (c.family == AF_INET) {
            // The port is stored in network byte order, ready for connect, and must be turned back
            // before it is compared.
            EXPECT_EQ(ntohs(info.addr4.sin_port), PC_CTRL_PORT);
        } else if (c.family == AF_INET6) {
            EXPECT_EQ(ntohs(info.addr6.sin6_port), PC_CTRL_PORT);
        }
    }
}

// A listening socket on addr:port; -1 when it cannot be had.
int Listen(const char *addr, u16 port)
{
    // Nobody accepts on this socket: the kernel completes the handshake for a connection in the
    // backlog, which is enough for a probe to see an answer. The caller closes the descriptor.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    (void)setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, addr, &sa.sin_addr);
    // The backlog of 4 leaves room, since the probe test names each listening address in two of
    // its cases and the connections are never taken off the queue.
    if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Loopback addresses of this test process: 127.<pid>.<n>.
std::string OwnAddress(int n)
{
    // The second octet lies between 1 and 250: pid 1234 gives 1234 % 250 + 1 = 235, so n = 3 is
    // 127.235.3.1. A forked child has its own pid and so a different address from its parent; take
    // the address in the process that uses it, and keep n within an octet.
    return "127." + std::to_string(getpid() % 250 + 1) + "." + std::to_string(n) + ".1";
}

TEST(ConnectAddresses, ProbeTakesTheLastAddressThatAnswers)
{
    const std::string a = OwnAddress(1), b = OwnAddress(2), c = OwnAddress(3);
    int la = Listen(a.c_str(), PC_CTRL_PORT);
    int lb = Listen(b.c_str(), PC_CTRL_PORT);
    ASSERT_GE(la, 0);
    ASSERT_GE(lb, 0);
    struct Case {
        const char *name;
        std::vector<std::string> addrs;
        i32 chosen;
    };
    // c has no listener: its connect is refused, which never counts as an answer.
    const Case cases[] = {
        {"both answer", {a, b}, 1},
        {"refused after an answer", {a, c}, 0},
        {"refused before an answer", {c, b}, 1},
        {"none answers", {c}, -1},
    };
    for (const Case &cs : cases) {
        std::vector<ProjectionCAddrInfo> infos(cs.addrs.size());
        for (size_t i = 0; i < cs.addrs.size(); ++i) {
            ASSERT_EQ(ProjectionClientGetAddrByHostName(cs.addrs[i].c_str(), PC_CTRL_PORT, &infos[i]), 0u);
        }
        char local[PC_HTTPS_ADDR_LEN] = {0};
        EXPECT_EQ(ProjectionClientGetAvailableConnectAddr(infos.data(), static_cast<u32>(infos.size()), local,
                                                          sizeof(local)),
                  cs.chosen)
            << cs.name;
        // The local address comes from a connection that was made, so it is checked only when some
        // address answered.
        if (cs.chosen >= 0) {
            EXPECT_STRNE(local, "") << cs.name;
        }
    }
    close(la);
    close(lb);
}

// ---- answer readers (need the session records: in a started client) ----

// Runs fn in a child with the client started.
void InClient(const std::function<void(pc_test::NotifyCapture *)> &fn)
{
    // The child keeps the started client's threads and global records out of the test process, so
    // each test begins with fresh ones. An ASSERT in fn returns from fn alone.
    ExpectChildPasses([&] {
        pc_test::NotifyCapture *cap = pc_test::StartClientForTest();
        ASSERT_NE(cap, nullptr);
        ASSERT_NE(ProjectionClientGetHttpsClientGlbMngr(), nullptr);
        fn(cap);
    });
}

// Hands a reader the body as it would lie in a receive buffer: the length passed is that of the
// whole buffer, and the rest is NUL. A body must be shorter than PC_HTTPS_BODY_LEN, or resize
// would cut it and leave no terminator.
u32 ParseAs(u32 (*reader)(const char *, u32), const std::string &body)
{
    std::vector<char> text(body.begin(), body.end());
    text.resize(PC_HTTPS_BODY_LEN, '\0');
    return reader(text.data(), static_cast<u32>(text.size()));
}

TEST(ConnectAnswers, SessionIdAnswersAndRefusals)
{
    InClient([](pc_test::NotifyCapture *) {
        ProjectionClientHttpClientGlbMngrT *m = ProjectionClientGetHttpsClientGlbMngr();
        struct Case {
            const char *name;
            std::string body;
            u32 ret;
            u32 errorId;
            const char *sessionId;
        };
        const std::string ok = R"({"success":1,"error":{"id":0},"sessionID":"S-1","version":"2",)"
                               R"("sitenameBase64":"Um9vbSBB","supportRemote":0,"terminalType":5,)"
                               R"("terminalVer":"V6","AES-MODE":"0"})";
        // A refusal takes its error id from the exception or error object. The success key must
        // follow the opening brace directly, so one space before it makes the answer a failure
        // with id 0. A session id of 65 characters is treated like a missing one, not shortened.
        const Case cases[] = {
            {"accepted", ok, 0, 0, "S-1"},
            {"denied", R"({"success":0,"exception":{"id":0}})", 1, PC_HTTPS_ERR_DENIED, ""},
            {"upgrading", R"({"success":0,"exception":{"id":1}})", 1, PC_HTTPS_ERR_UPGRADING, ""},
            {"busy", R"({"success":0,"exception":{"id":4}})", 1, PC_HTTPS_ERR_BUSY, ""},
            {"locked", R"({"success":0,"exception":{"id":14}})", 1, PC_HTTPS_ERR_LOCKED, ""},
            {"success 0 with an error", R"({"success":0,"error":{"id":9}})", 1, 9, ""},
            {"no success", R"({"sessionID":"S-2"})", 1, 0, ""},
            {"success not first", R"({ "success":1,"sessionID":"S-2"})", 1, 0, ""},
            {"no session id", R"({"success":1,"error":{"id":0}})", 1, PC_HTTPS_ERR_FIELD_MISSING, ""},
            {"session id too long", R"({"success":1,"sessionID":")" + std::string(65, 's') + "\"}", 1,
             PC_HTTPS_ERR_FIELD_MISSING, ""},
        };
        for (const Case &c : cases) {
            // The records outlive each case, so the fields checked below are cleared first;
            // otherwise an id or error from the previous answer could satisfy a later one.
            m->errorId = 0;
            std::memset(m->sessionId, 0, sizeof(m->sessionId));
            m->responseType = PROJECTION_HTTPS_RESPONSE_SESSIONID;
            EXPECT_EQ(ParseAs(ProjectionClientParseSessionIdRsp, c.body), c.ret) << c.name;
            EXPECT_EQ(m->errorId, c.errorId) << c.name;
            EXPECT_STREQ(m->sessionId, c.sessionId) << c.name;
            // Reading an answer marks the response as settled in every case: the status says
            // whether it failed and the type goes back to none, so the same answer is not expected
            // twice.
            EXPECT_EQ(PcWordGet(m->responseStatus), c.ret != 0 ? 1u : 0u) << c.name;
            EXPECT_EQ(m->responseType, static_cast<u32>(PROJECTION_HTTPS_RESPONSE_NONE)) << c.name;
        }
        // The fields of the accepted answer.
        m->aesMode = 1;
        ASSERT_EQ(ParseAs(ProjectionClientParseSessionIdRsp, ok), 0u);
        EXPECT_STREQ(m->siteName, "Room A");
        EXPECT_EQ(m->remoteSupport, 0u);
        EXPECT_EQ(m->terminalType, 5u);
        EXPECT_STREQ(m->terminalVer, "V6");
        EXPECT_EQ(m->aesMode, 0u);
        // An old endpoint names itself in the escaped form; missing fields take their defaults.
        ASSERT_EQ(ParseAs(ProjectionClientParseSessionIdRsp,
                          R"({"success":1,"sessionID":"S-3","data":"{\"sitename\":\"Old Room\"}"})"),
                  0u);
        // The records still hold 0, 5 and V6 from the answer before, so these checks prove that
        // defaults are written over old values. Remote support defaults to 1, unlike the other
        // two.
        EXPECT_STREQ(m->siteName, "Old Room");
        EXPECT_EQ(m->remoteSupport, 1u);
        EXPECT_EQ(m->terminalType, 0u);
        EXPECT_STREQ(m->terminalVer, "");
        EXPECT_EQ(m->aesMode, 0u);  // unchanged when missing
    });
}

TEST(ConnectAnswers, TruncatedOversizedAndMalformedBodiesAreRefused)
{
    InClient([](pc_test::NotifyCapture *) {
        ProjectionClientHttpClientGlbMngrT *m = ProjectionClientGetHttpsClientGlbMngr();
        const std::string good = R"({"success":1,"sessionID":"S-1"})";
        // No NUL within the given length.
        std::vector<char> unterminated(good.begin(), good.end());
        // The whole limit without an end.
        std::vector<char> full(PC_HTTPS_BODY_LEN, 'x');
        // More than the limit even with an end.
        std::vector<char> oversized(good.begin(), good.end());
        oversized.resize(PC_HTTPS_BODY_LEN + 10, '\0');
        // A text of 4096 characters.
        std::vector<char> longText(PC_HTTPS_BODY_MAX, 'y');
        longText.push_back('\0');
        struct Case {
            const char *name;
            const char *text;
            u32 len;
        };
        const Case cases[] = {
            {"null", nullptr, 10},
            {"empty", "", 0},
            {"unterminated", unterminated.data(), static_cast<u32>(unterminated.size())},
            {"full", full.data(), static_cast<u32>(full.size())},
            {"oversized", oversized.data(), static_cast<u32>(oversized.size())},
            {"4096 characters", longText.data(), static_cast<u32>(longText.size())},
        };
        // All three readers share one signature and have to apply the same checks to length and
        // terminator before they look at any field.
        u32 (*const readers[])(const char *, u32) = {ProjectionClientParseSessionIdRsp,
                                                     ProjectionClientParseCertificateRsp,
                                                     ProjectionClientParseAuthResultRsp};
        for (auto reader : readers) {
            for (const Case &c : cases) {
                // A marker for an existing session: a body refused for its form must not touch the
                // session id already held.
                std::strcpy(m->sessionId, "keep");
                EXPECT_NE(reader(c.text, c.len), 0u) << c.name;
                EXPECT_STREQ(m->sessionId, "keep") << c.name;
            }
        }
        // Texts that stop in the middle of the object, and one without its opening brace. None of
        // them may pass for a success, though two contain success with the value 1.
        for (const char *body : {"{", "{\"success\":", "{\"success\":1,\"sessionID\":\"", "\"success\":1"}) {
            EXPECT_NE(ParseAs(ProjectionClientParseSessionIdRsp, body), 0u) << body;
        }
        ProjectionClientCloseHttpConnect();
    });
}

TEST(ConnectAnswers, CertificateAnswers)
{
    InClient([](pc_test::NotifyCapture *) {
        ProjectionClientHttpClientGlbMngrT *m = ProjectionClientGetHttpsClientGlbMngr();
        struct Case {
            const char *name;
            const char *body;
            u32 ret;
            u32 errorId;
            u32 retry;
        };
        const Case cases[] = {
            {"accepted", R"({"success":1,"data":0})", 0, 0, 255},
            {"wrong password with retries", R"({"success":0,"error":{"id":3,"code":1},"params":["2"]})", 1, 3, 2},
            {"wrong password without retries", R"({"success":0,"error":{"id":3,"code":1}})", 1, 3, 255},
            {"exception", R"({"success":0,"exception":{"id":7,"code":1}})", 1, 7, 255},
            {"neither", R"({"success":0})", 1, 0, 255},
            {"no success", R"({"data":1})", 1, 0, 255},
        };
        for (const Case &c : cases) {
            m->errorId = 0;
            // 255 stands for no retry count given. Only the answer with params replaces it, here
            // with 2 taken from a quoted number, so a wrong password without params leaves it at
            // 255.
            m->retryCount = 255;
            m->responseType = PROJECTION_HTTPS_RESPONSE_CERTIFICATE;
            EXPECT_EQ(ParseAs(ProjectionClientParseCertificateRsp, c.body), c.ret) << c.name;
            EXPECT_EQ(m->errorId, c.errorId) << c.name;
            EXPECT_EQ(m->retryCount, c.retry) << c.name;
            EXPECT_EQ(PcWordGet(m->responseStatus), c.ret != 0 ? 1u : 0u) << c.name;
            EXPECT_EQ(m->responseType, static_cast<u32>(PROJECTION_HTTPS_RESPONSE_NONE)) << c.name;
            ProjectionClientCloseHttpConnect();  // the authorisation timer it started
        }
    });
}

TEST(ConnectAnswers, AuthorisationAnswersBeforeTheGrant)
{
    InClient([](pc_test::NotifyCapture *) {
        ProjectionClientHttpClientGlbMngrT *m = ProjectionClientGetHttpsClientGlbMngr();
        // Undecided: nothing changes and the waiting goes on.
        m->responseType = PROJECTION_HTTPS_RESPONSE_AUTHRESULT;
        PcWordSet(m->responseStatus, 1);
        // An answer without an auth field settles nothing. The reader reports failure, yet the
        // type stays at the authorisation result so that the next query is still expected.
        EXPECT_NE(ParseAs(ProjectionClientParseAuthResultRsp, R"({"success":1})"), 0u);
        EXPECT_EQ(m->responseType, static_cast<u32>(PROJECTION_HTTPS_RESPONSE_AUTHRESULT));
        // A late answer (no timer) only replaces the session id.
        std::strcpy(m->sessionId, "old");
        EXPECT_EQ(ParseAs(ProjectionClientParseAuthResultRsp, R"({"auth":1,"newSessionID":"new"})"), 0u);
        EXPECT_STREQ(m->sessionId, "new");
        struct Case {
            const char *name;
            const char *body;
            u32 errorId;
        };
        // A grant is taken only as a whole: without its transmit id, key or serial it counts as a
        // failure with PC_HTTPS_ERR_FIELD_MISSING. A plain refusal, with auth 0 and a reason,
        // leaves the error id at 0.
        const Case refusals[] = {
            {"no reason", R"({"auth":1})", PC_HTTPS_ERR_FIELD_MISSING},
            {"refused", R"({"auth":0,"reason":3})", 0},
            {"grant without transmitID", R"({"auth":1,"reason":0,"controlID":"C","key":"k","IV":"i",)"
                                         R"("serial":1,"newSessionID":"N"})",
             PC_HTTPS_ERR_FIELD_MISSING},
            {"grant without key", R"({"auth":1,"reason":0,"transmitID":"T","controlID":"C","IV":"i",)"
                                  R"("serial":1,"newSessionID":"N"})",
             PC_HTTPS_ERR_FIELD_MISSING},
            {"grant without serial", R"({"auth":1,"reason":0,"transmitID":"T","controlID":"C","key":"k",)"
                                     R"("IV":"i","newSessionID":"N"})",
             PC_HTTPS_ERR_FIELD_MISSING},
        };
        for (const Case &c : refusals) {
            m->errorId = 0;
            PcWordSet(m->httpsStatus, PC_HTTPS_VERIFYING);
            // The timer has to run for these answers to decide anything. Without it they would be
            // taken as late ones, which only replace the session id, as shown above.
            ASSERT_EQ(ProjectionClientStartAuthTimer(), 0u);
            m->responseType = PROJECTION_HTTPS_RESPONSE_AUTHRESULT;
            EXPECT_NE(ParseAs(ProjectionClientParseAuthResultRsp, c.body), 0u) << c.name;
            EXPECT_EQ(m->errorId, c.errorId) << c.name;
            EXPECT_EQ(PcWordGet(m->responseStatus), 1u) << c.name;
            // A decision against the client must also end the timer; left running, it would go on
            // asking about an attempt that is over.
            EXPECT_EQ(m->authTimer, nullptr) << c.name;
            tagProjectionCConnectCGlbMngrT *ctrl = ProjectionClientGetTcpClientGlbMngr();
            ASSERT_NE(ctrl, nullptr);
            EXPECT_EQ(PcWordGet(ctrl->connected), 0u) << c.name;  // nothing was opened
        }
        PcWordSet(m->httpsStatus, PC_HTTPS_FREE);
    });
}

// ---- key material ----

std::string B64(const std::string &bytes)
{
    // The encoder allocates its output, so the text is copied into s before the buffer is given
    // back. A failed encoding yields an empty string.
    char *out = nullptr;
    i32 n = NUVI_BASE64Encode(bytes.data(), static_cast<u32>(bytes.size()), &out);
    std::string s = n > 0 ? std::string(out, static_cast<size_t>(n)) : std::string();
    NUVI_BASE64Free(&out);
    return s;
}

TEST(ConnectKeyMaterial, StoredDecodedWithStandardEncryptionAndAsTextWithout)
{
    InClient([](pc_test::NotifyCapture *) {
        tagProjectionCConnectCGlbMngrT *ctrl = ProjectionClientGetTcpClientGlbMngr();
        ASSERT_NE(ctrl, nullptr);
        const std::string key32(32, 'K'), iv16(16, 'I'), aad16(16, 'A');
        struct Case {
            const char *name;
            u32 standard;
            std::string key, iv, aad;
            i32 index;
            std::string key0, ivOut, aadOut;
        };
        // With standard encryption the values are Base64 and must decode to the full size: a
        // 16-byte key is refused with index -1 and nothing is stored. Without it the text itself
        // is used, cut to 32 characters for the key and 16 for the vector, and aad is ignored. A
        // missing aad is no error in either mode.
        const Case cases[] = {
            {"standard", 1, B64(key32), B64(iv16), B64(aad16), 0, key32, iv16, aad16},
            {"standard without aad", 1, B64(key32), B64(iv16), "", 0, key32, iv16, ""},
            {"standard short key", 1, B64(std::string(16, 'K')), B64(iv16), B64(aad16), -1, "", "", ""},
            {"standard bad base64", 1, "!!!", B64(iv16), B64(aad16), -1, "", "", ""},
            {"plain", 0, std::string(40, 'k'), std::string(20, 'i'), "ignored", 0, std::string(32, 'k'),
             std::string(16, 'i'), ""},
            {"plain short", 0, "abc", "xy", "", 0, "abc", "xy", ""},
        };
        for (const Case &c : cases) {
            // Clearing sets index to 0, so the -1 of a refused key has to be written by the call.
            std::memset(&ctrl->mediaKey, 0, sizeof(ctrl->mediaKey));
            ctrl->useStandEncrypt = c.standard;
            GetIVAndKeyAndAad(c.key.c_str(), static_cast<u32>(c.key.size()), c.iv.c_str(),
                              static_cast<u32>(c.iv.size()), c.aad.c_str(), static_cast<u32>(c.aad.size()));
            EXPECT_EQ(ctrl->mediaKey.index, c.index) << c.name;
            // The length limit is one more than the key can have. A key stored without its NUL
            // would read as 33 characters and fail the comparison instead of running on into the
            // next field.
            EXPECT_EQ(std::string(ctrl->mediaKey.key0, strnlen(ctrl->mediaKey.key0, 33)), c.key0) << c.name;
            EXPECT_EQ(std::string(ctrl->mediaKey.iv, strnlen(ctrl->mediaKey.iv, 17)), c.ivOut) << c.name;
            EXPECT_EQ(std::string(ctrl->mediaKey.aad, strnlen(ctrl->mediaKey.aad, 17)), c.aadOut) << c.name;
        }
        ctrl->useStandEncrypt = 0;
        std::memset(&ctrl->mediaKey, 0, sizeof(ctrl->mediaKey));
    });
}

// ---- whole connects against the endpoint stand-in ----

// Waits (bounded) until the client log holds text.
bool WaitLog(const std::string &text)
{
    // The tests use log lines as signs that a step has finished, so the wording waited for has to
    // match the client's messages exactly.
    return pc_test::WaitClientLog(text, kBound);
}

// Each test runs in a child of its own that starts the stand-in and the
// client there, so that no thread of a stand-in exists when a test forks.
class EndpointConnect : public ::testing::Test {
protected:
    // A stand-in on its own loopback address with the endpoint's fixed ports;
    // certDir: show the certificate made there instead of making one.
    std::unique_ptr<endpoint::Endpoint> StartEndpoint(int n, const endpoint::Scenario &scenario = endpoint::Scenario(),
                                                      const std::string &certDir = std::string())
    {
        endpoint::Options o;
        o.address = OwnAddress(10 + n);
        o.httpsPort = PC_HTTPS_PORT;
        o.controlPort = PC_CTRL_PORT;
        o.appPort = 0;
        o.workDir = WorkDir(n);
        o.scenario = scenario;
        if (!certDir.empty()) {
            o.certFile = certDir + "/server.pem";
            o.keyFile = certDir + "/server.key";
        }
        // dir_ belongs to the test and is shared by all its children, so a number used twice
        // within one test fails here because the directory exists.
        EXPECT_EQ(mkdir(o.workDir.c_str(), 0700), 0) << o.workDir;
        std::unique_ptr<endpoint::Endpoint> ep(new endpoint::Endpoint(o));
        std::string error;
        // ASSERT cannot be used in a function that returns a value. The failure is recorded, null
        // is returned, and each caller must assert on the pointer before using it.
        if (!ep->Start(&error)) {
            ADD_FAILURE() << error;
            ep.reset();
        }
        return ep;
    }

    std::string WorkDir(int n) const { return dir_.path() + "/ep" + std::to_string(n); }

    // Trusts caFolder and connects with password.
    static u32 Connect(const std::string &addr, const std::string &caFolder, const std::string &password)
    {
        // The trust settings have to be in place before the connect starts, since the certificate
        // is checked on the first HTTPS exchange.
        PontivarTlsInfo tls{};
        std::strncpy(tls.caPath, caFolder.c_str(), sizeof(tls.caPath) - 1);
        tls.verifyMode = 1;
        EXPECT_EQ(PontivarSetTls(&tls), 0u);
        char addrs[1][PONTIVAR_ADDR_LEN] = {};
        std::strncpy(addrs[0], addr.c_str(), PONTIVAR_ADDR_LEN - 1);
        // The call takes a writable password buffer, so it gets a terminated copy of its own
        // instead of the string's storage.
        std::vector<char> pwd(password.begin(), password.end());
        pwd.push_back('\0');
        // A 0 here means only that the attempt was taken on. Whether it succeeds is told later by
        // a notification, also when the endpoint refuses or a connect is already running.
        return PontivarConnect(0, 1, addrs, pwd.data());
    }

    nuvi::testing::TempDir dir_;
};

TEST_F(EndpointConnect, RequestsCarryTheirHeadersAndThePasswordArrivesIntact)
{
    const std::string password = R"(a"b\c)";
    ExpectChildPasses([&] {
        endpoint::Scenario s;
        s.siteName = "Salle \xc3\xa9t\xc3\xa9";
        std::unique_ptr<endpoint::Endpoint> ep = StartEndpoint(1, s);
        ASSERT_NE(ep, nullptr);
        const std::string addr = ep->address();
        pc_test::NotifyCapture *cap = pc_test::StartClientForTest();
        ASSERT_NE(cap, nullptr);
        ASSERT_EQ(Connect(addr, ep->ca_folder(), password), 0u);
        ASSERT_TRUE(cap->WaitNotify(PONTIVAR_ON_CONNECT_RESULT, kBound));
        pc_test::Notify n = cap->Get(PONTIVAR_ON_CONNECT_RESULT);
        EXPECT_EQ(n.param1, 0u);
        ASSERT_EQ(n.body.size(), sizeof(PontivarConnectInfo));
        PontivarConnectInfo info;
        std::memcpy(&info, n.body.data(), sizeof(info));
        EXPECT_STREQ(info.addr, addr.c_str());
        EXPECT_STREQ(info.siteName, "Salle \xc3\xa9t\xc3\xa9");
        EXPECT_EQ(info.remoteSupport, 1u);
        EXPECT_EQ(cap->Count(PONTIVAR_ON_CONNECT_UPDATE_REFUSED), 0u);
        ProjectionClientHttpClientGlbMngrT *m = ProjectionClientGetHttpsClientGlbMngr();
        // The result notification is waited for first, because the connect fills these records on
        // its own and they are complete only once it has reported success.
        EXPECT_EQ(PcWordGet(m->httpsStatus), static_cast<u32>(PC_HTTPS_VERIFY));
        // The requests checked further down carry an id ending in 0001; the grant replaced it with
        // this one, which is what the client must hold from then on.
        EXPECT_STREQ(m->sessionId, "5e55104e0002");
        EXPECT_STREQ(m->controlId, "CTRL-19");
        tagProjectionCConnectCGlbMngrT *ctrl = ProjectionClientGetTcpClientGlbMngr();
        EXPECT_STREQ(ctrl->transmitId, "TX-7f3a2c");
        EXPECT_EQ(ctrl->sessionSerial, 7u);
        EXPECT_EQ(std::string(ctrl->mediaKey.key0), "0123456789abcdef0123456789abcdef");
        // The reservation stream could not be made: the configured port stays.
        EXPECT_EQ(m->portOccupationStreamId, PC_NO_STREAM);
        EXPECT_EQ(m->localRtpPort, PC_RTP_PORT);

        std::string log = pc_test::ClientLogText();
        // The key is searched for by its first half, so a log line that printed only part of it
        // would be found too.
        for (const std::string &secret : {password, std::string("0123456789abcdef"), addr}) {
            EXPECT_EQ(log.find(secret), std::string::npos) << secret;
        }

        endpoint::HttpRequest r;
        ASSERT_TRUE(ep->WaitRequest("WEB_RequestSessionID", kBound, &r));
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.version, "HTTP/1.1");
        EXPECT_EQ(r.Header("User-Agent"), "Windows/3.2");
        EXPECT_EQ(r.Header("Client-Name"), "pctest");  // the application's name
        EXPECT_EQ(r.Header("Client-Feature"), "1");
        EXPECT_EQ(r.Header("userAgentExt"), "XC");
        EXPECT_EQ(r.Header("TermType"), "AEROLUME");
        EXPECT_EQ(r.Header("X-Requested-With"), "XMLHttpRequest");
        EXPECT_TRUE(r.body.empty());
        ASSERT_TRUE(ep->WaitRequest("WEB_RequestCertificate", kBound, &r));
        EXPECT_EQ(r.Header("SessionID"), "5e55104e0001");
        // The password contains characters that grow when escaped, so this length must be that of
        // the finished JSON and not that of the password.
        EXPECT_EQ(r.Header("Content-Length"), std::to_string(r.body.size()));
        Json::Value doc;
        Json::CharReaderBuilder builder;
        std::string errors;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        ASSERT_TRUE(reader->parse(r.body.data(), r.body.data() + r.body.size(), &doc, &errors)) << r.body;
        EXPECT_EQ(doc["password"].asString(), password);
        // Asking for the decision still uses the first session id, since the new one only arrives
        // with the grant.
        ASSERT_TRUE(ep->WaitRequest("WEB_QueryAuthResult", kBound, &r));
        EXPECT_EQ(r.Header("SessionID"), "5e55104e0001");
        EXPECT_TRUE(r.body.empty());
        // The completion opened the channel and started the capability exchange.
        EXPECT_TRUE(ep->WaitFrame(endpoint::kMsgConnect, kBound));
        EXPECT_TRUE(ep->WaitFrame(endpoint::kMsgMediaCap, kBound));
    });
}

TEST_F(EndpointConnect, RefusalsReachTheApplicationAsTheirStatus)
{
    struct Case {
        const char *name;
        int sessionException;
        u32 certificateErrorId;
        bool grant;
        u32 status;
        bool refusedUpdate;  // notify 306
    };
    // A sessionException of -1 lets the session request succeed; 0 cannot mean that, because it is
    // the id for denied. The refused-update notification goes only with refusals of the session
    // request. A wrong password or a missing grant gives an authentication failure alone.
    const Case cases[] = {
        {"busy", 4, 0, true, PC_CONNECT_STATUS_BUSY, true},
        {"denied", 0, 0, true, PC_CONNECT_STATUS_DENIED, true},
        {"locked", 14, 0, true, PC_CONNECT_STATUS_LOCKED, true},
        {"upgrading", 1, 0, true, PC_CONNECT_STATUS_UPGRADING, true},
        {"wrong password", -1, 3, true, PC_CONNECT_STATUS_AUTH_FAIL, false},
        {"not granted", -1, 0, false, PC_CONNECT_STATUS_AUTH_FAIL, false},
    };
    int n = 2;
    for (const Case &c : cases) {
        ExpectChildPasses([&] {
            endpoint::Scenario s;
            s.sessionException = c.sessionException;
            s.certificateErrorId = c.certificateErrorId;
            s.grant = c.grant;
            std::unique_ptr<endpoint::Endpoint> ep = StartEndpoint(n, s);
            ASSERT_NE(ep, nullptr) << c.name;
            pc_test::NotifyCapture *cap = pc_test::StartClientForTest();
            ASSERT_NE(cap, nullptr);
            ASSERT_EQ(Connect(ep->address(), ep->ca_folder(), "pwd"), 0u);
            ASSERT_TRUE(cap->WaitNotify(PONTIVAR_ON_ERROR_NOTIFY, kBound)) << c.name;
            EXPECT_EQ(cap->Get(PONTIVAR_ON_ERROR_NOTIFY).param1, c.status) << c.name;
            // Counting starts only after the teardown has logged its end, so a second error sent
            // by the cleanup would be included.
            ASSERT_TRUE(WaitLog("close connect end")) << c.name;
            EXPECT_EQ(cap->Count(PONTIVAR_ON_ERROR_NOTIFY), 1u) << c.name;
            EXPECT_EQ(cap->Count(PONTIVAR_ON_CONNECT_UPDATE_REFUSED), c.refusedUpdate ? 1u : 0u) << c.name;
            EXPECT_EQ(cap->Count(PONTIVAR_ON_CONNECT_RESULT), 0u) << c.name;
            // No connect frame may have been sent: the control channel carries it only after a
            // grant.
            EXPECT_EQ(ep->FrameCount(endpoint::kMsgConnect), 0u) << c.name;
        });
        // The next case needs a fresh work directory and address, so the numbers 2 to 7 are used
        // up here.
        ++n;
    }
}

TEST_F(EndpointConnect, UndecidedEndpointEndsTheAttemptOnceAfterNineQueries)
{
    ExpectChildPasses([&] {
        endpoint::Scenario s;
        // Far more than the ten queries the client can make, so the endpoint never reaches a
        // decision and only the timer can end the attempt.
        s.undecidedAnswers = 1000;
        std::unique_ptr<endpoint::Endpoint> ep = StartEndpoint(20, s);
        ASSERT_NE(ep, nullptr);
        pc_test::NotifyCapture *cap = pc_test::StartClientForTest();
        ASSERT_NE(cap, nullptr);
        ASSERT_EQ(Connect(ep->address(), ep->ca_folder(), "pwd"), 0u);
        ASSERT_TRUE(cap->WaitNotify(PONTIVAR_ON_ERROR_NOTIFY, kBound));
        // The code was right: the endpoint never admitted the client.
        EXPECT_EQ(cap->Get(PONTIVAR_ON_ERROR_NOTIFY).param1, PC_CONNECT_STATUS_DENIED);
        // Both the timer that gave up and the waiting connect ended this
        // attempt; the teardown after both runs once the connect returned.
        ASSERT_TRUE(WaitLog("auth timer out proc"));
        ASSERT_TRUE(WaitLog("query auth rst failed"));
        ASSERT_TRUE(WaitLog("close connect end"));
        EXPECT_EQ(cap->Count(PONTIVAR_ON_ERROR_NOTIFY), 1u);
        EXPECT_EQ(cap->Count(PONTIVAR_ON_CONNECT_RESULT), 0u);
        // The waited query and the timer's nine at most.
        size_t queries = 0;
        for (const endpoint::HttpRequest &r : ep->Requests()) {
            queries += r.Action() == "WEB_QueryAuthResult" ? 1 : 0;
        }
        // At least two queries show that the timer asked again after the first. The upper limit is
        // 1 + 9 = 10.
        EXPECT_GE(queries, 2u);
        EXPECT_LE(queries, 10u);
        EXPECT_EQ(ep->ControlConnections(), 0u);
    });
}

TEST_F(EndpointConnect, UnverifiedCertificateIsRefusedBeforeAnyRequest)
{
    struct Case {
        const char *name;
        int n;
        bool firstCertificate;  // the second stand-in shows the first one's certificate
    };
    const Case cases[] = {
        {"issued by an authority not in the CA folder", 9, false},
        {"made for another address", 5, true},
    };
    for (const Case &c : cases) {
        ExpectChildPasses([&] {
            // The client trusts only the authority of a first stand-in, which
            // made a certificate for its own address.
            std::unique_ptr<endpoint::Endpoint> first = StartEndpoint(7 + c.n);
            ASSERT_NE(first, nullptr);
            std::unique_ptr<endpoint::Endpoint> ep =
                StartEndpoint(c.n, endpoint::Scenario(), c.firstCertificate ? WorkDir(7 + c.n) : std::string());
            ASSERT_NE(ep, nullptr) << c.name;
            pc_test::NotifyCapture *cap = pc_test::StartClientForTest();
            ASSERT_NE(cap, nullptr);
            ASSERT_EQ(Connect(ep->address(), first->ca_folder(), "pwd"), 0u);
            ASSERT_TRUE(cap->WaitNotify(PONTIVAR_ON_ERROR_NOTIFY, kBound)) << c.name;
            EXPECT_EQ(cap->Get(PONTIVAR_ON_ERROR_NOTIFY).param1, static_cast<u32>(PONTIVAR_VERIFY_CERTFILE_ISSUER))
                << c.name;
            // The certificate notification replaces the general failure; the
            // endpoint refused nothing.
            ASSERT_TRUE(WaitLog("close connect end")) << c.name;
            EXPECT_EQ(cap->Count(PONTIVAR_ON_ERROR_NOTIFY), 1u) << c.name;
            EXPECT_EQ(cap->Count(PONTIVAR_ON_CONNECT_UPDATE_REFUSED), 0u) << c.name;
            EXPECT_EQ(cap->Count(PONTIVAR_ON_CONNECT_RESULT), 0u) << c.name;
            // An empty list shows that the connection was dropped during the TLS handshake, before
            // any HTTP request, and with it any password, was sent.
            EXPECT_TRUE(ep->Requests().empty()) << c.name;
            EXPECT_TRUE(first->Requests().empty()) << c.name;
        });
    }
}

TEST_F(EndpointConnect, ReconnectionByProjectionCodeIsNotReportedAgain)
{
    ExpectChildPasses([&] {
        std::unique_ptr<endpoint::Endpoint> ep = StartEndpoint(21);
        ASSERT_NE(ep, nullptr);
        pc_test::NotifyCapture *cap = pc_test::StartClientForTest();
        ASSERT_NE(cap, nullptr);
        PontivarTlsInfo tls{};
        std::strncpy(tls.caPath, ep->ca_folder().c_str(), sizeof(tls.caPath) - 1);
        tls.verifyMode = 1;
        ASSERT_EQ(PontivarSetTls(&tls), 0u);
        PontivarConnectDevInfo info{};
        std::strcpy(info.password, "pwd");
        info.addrNum = 1;
        std::strncpy(info.addrs[0], ep->address().c_str(), sizeof(info.addrs[0]) - 1);
        // Called directly instead of through PontivarConnect, which is the path that reports its
        // outcome to the application.
        EXPECT_EQ(ProjectionClientConnectServWithoutNotify(&info), 0u);
        // The session is up again on a new channel, and the application heard nothing.
        EXPECT_TRUE(ep->WaitFrame(endpoint::kMsgMediaCap, kBound));
        // The flag that silences the report must be back at 0, or the next ordinary connect would
        // go unreported as well.
        EXPECT_EQ(ProjectionClientGetNotifyWhenReconnectByCastCode(), 0u);
        // The spelling is that of the client's own message. Waiting for this late step gives a
        // wrong notification time to appear before the counts are checked.
        ASSERT_TRUE(WaitLog("Beacause not use http after connect"));
        EXPECT_EQ(cap->Count(PONTIVAR_ON_CONNECT_RESULT), 0u);
        EXPECT_EQ(cap->Count(PONTIVAR_ON_ERROR_NOTIFY), 0u);
    });
}

TEST(ConnectRtpPort, ReservationStreamIsMadeOnceAndKept)
{
    InClient([](pc_test::NotifyCapture *) {
        ProjectionClientHttpClientGlbMngrT *m = ProjectionClientGetHttpsClientGlbMngr();
        m->localRtpPort = PC_RTP_PORT;
        // Without a media-control service no stream can be made: the port stays.
        m->portOccupationStreamId = PC_NO_STREAM;
        EXPECT_NE(OccupationRtpPort(), 0u);
        EXPECT_EQ(m->portOccupationStreamId, PC_NO_STREAM);
        EXPECT_EQ(m->localRtpPort, PC_RTP_PORT);
        // A stream that holds the port already is kept as it is.
        m->portOccupationStreamId = 0x1234;
        m->localRtpPort = 2225;
        EXPECT_EQ(OccupationRtpPort(), 0u);
        EXPECT_EQ(m->portOccupationStreamId, 0x1234u);
        EXPECT_EQ(m->localRtpPort, 2225u);
        // Letting it go forgets it even when the service cannot free it.
        (void)ReleaseRtpPort();
        EXPECT_EQ(m->portOccupationStreamId, PC_NO_STREAM);
    });
}

TEST_F(EndpointConnect, SecondConnectWhileConnectingIsRefusedWithoutARequest)
{
    ExpectChildPasses([&] {
        std::unique_ptr<endpoint::Endpoint> ep = StartEndpoint(8);
        ASSERT_NE(ep, nullptr);
        pc_test::NotifyCapture *cap = pc_test::StartClientForTest();
        ASSERT_NE(cap, nullptr);
        ProjectionClientHttpClientGlbMngrT *m = ProjectionClientGetHttpsClientGlbMngr();
        // A connect that is still connecting.
        PcWordSet(m->httpsStatus, PC_HTTPS_CONNECTING);
        std::strcpy(m->sessionId, "first");
        ASSERT_EQ(Connect(ep->address(), ep->ca_folder(), "pwd"), 0u);
        ASSERT_TRUE(cap->WaitNotify(PONTIVAR_ON_ERROR_NOTIFY, kBound));
        EXPECT_EQ(cap->Get(PONTIVAR_ON_ERROR_NOTIFY).param1, PC_CONNECT_STATUS_CONNECTING);
        // The refused attempt must leave the running one alone: its state and session id stay, and
        // no request goes out that could disturb it.
        EXPECT_EQ(PcWordGet(m->httpsStatus), static_cast<u32>(PC_HTTPS_CONNECTING));
        EXPECT_STREQ(m->sessionId, "first");
        EXPECT_EQ(cap->Count(PONTIVAR_ON_CONNECT_UPDATE_REFUSED), 0u);
        EXPECT_TRUE(ep->Requests().empty());
        PcWordSet(m->httpsStatus, PC_HTTPS_FREE);
    });
}

}  // namespace
