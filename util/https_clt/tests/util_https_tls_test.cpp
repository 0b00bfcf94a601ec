// TLS layer of the HTTP(S) client: parameter sets, certificate fields and
// TLS sockets against a real `openssl s_server` on loopback. Every key and
// certificate is made per run with the openssl CLI in a temporary folder.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "https_test_util.h"
#include "jqw_https.h"
#include "nuvi_socket.h"
#include "nuvi_testing.h"

namespace {

namespace peers = nuvi::https_test;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;
using nuvi::testing::WriteFile;

// Keys and certificates of one run.
class Pki {
public:
    // The && chain stops at the first openssl call that fails, so the CA steps stand ahead of what
    // depends on them: ca.der is converted from ca.pem, and the field certificates further down
    // are signed with ca.pem and ca.key.
    Pki()
    {
        const std::string d = dir_.path();
        ok_ = peers::MakeCa(d, "ca", "/C=NL/O=Test Org/CN=Test CA") && peers::MakeCa(d, "other", "/CN=Other CA") &&
              peers::Run({ "openssl", "x509", "-in", Path("ca.pem"), "-outform", "DER", "-out", Path("ca.der") }) &&
              peers::MakeLeaf(d, "srv", "/CN=127.0.0.1", "subjectAltName=IP:127.0.0.1,DNS:localhost\n", "", "2") &&
              peers::MakeLeaf(d, "alt", "/CN=alt.example", "subjectAltName=DNS:alt.example\n", "", "3") &&
              peers::MakeLeaf(d, "cli", "/CN=client", "", "secret", "4") &&
              peers::Run({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                           "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                           "-keyout", Path("self.key"), "-out", Path("self.pem") });
        // Field certificates from a small CA database: exact dates and names.
        WriteFile(Path("index.txt"), "");
        // openssl ca reads this file as a hexadecimal number and counts it up per certificate, so
        // the first one issued, gen, gets the serial 0x1234 that NumbersAndBytes expects.
        WriteFile(Path("serial"), "1234\n");
        // unique_subject = no is needed because both field certificates carry the same subject,
        // and a second one would otherwise be refused. The policy names only commonName; the other
        // subject parts survive because MakeFieldCert passes -preserveDN.
        WriteFile(Path("ca.cnf"), "[ca]\ndefault_ca = tca\n[tca]\ndatabase = " + Path("index.txt") +
                                      "\nnew_certs_dir = " + d + "\nserial = " + Path("serial") +
                                      "\ndefault_md = sha256\npolicy = any\nunique_subject = no\n"
                                      "[any]\ncommonName = supplied\n");
        // Two DNS names are listed so that a test can show that the first one, "a", is returned.
        // The alternative names of the issuer are written into the leaf itself and are not taken
        // from the CA certificate.
        WriteFile(Path("fields.ext"),
                  "subjectAltName=DNS:a,DNS:b,IP:127.0.0.1,email:srv@example.org,RID:1.2.3.4\n"
                  "issuerAltName=email:ca@example.org,DNS:ca.example\n");
        // gen must be issued before utc to get the first serial number. Its end date in 2055 lies
        // past 2049, the last year a UTCTime can express, so it is stored as a GeneralizedTime,
        // while the 2030 date of utc stays a UTCTime.
        MakeFieldCert("gen", "20551231235959Z");
        MakeFieldCert("utc", "301231235959Z");
    }

    bool ok() const { return ok_; }
    std::string Path(const std::string &name) const { return dir_.file(name); }

private:
    // Works in two steps, a key with a signing request and then the CA signing it. The subject of
    // the request is replaced by the -subj given to the CA, so /CN=unused never shows up in the
    // certificate. Both steps are skipped once ok_ is false.
    void MakeFieldCert(const std::string &name, const std::string &notAfter)
    {
        ok_ = ok_ && peers::Run({ "openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                  "-nodes", "-subj", "/CN=unused", "-keyout", Path(name + ".key"), "-out",
                                  Path(name + ".csr") });
        ok_ = ok_ && peers::Run({ "openssl", "ca", "-batch", "-config", Path("ca.cnf"), "-cert", Path("ca.pem"),
                                  "-keyfile", Path("ca.key"), "-in", Path(name + ".csr"), "-out",
                                  Path(name + ".pem"), "-notext", "-preserveDN", "-subj",
                                  "/C=DE/ST=Bayern/L=Munich/O=Srv Org/OU=Unit/CN=server.example/DC=example",
                                  "-startdate", "250101000000Z", "-enddate", notAfter, "-extfile",
                                  Path("fields.ext") });
    }

    TempDir dir_;
    // Turns false at the first failed openssl run and stays false, because the later assignments
    // combine it with &&.
    bool ok_ = true;
};

// Set only between SetUp and TearDown of the environment. P() dereferences it without a check, so
// paths can be asked for inside test bodies but not in static initialisers.
Pki *g_pki = nullptr;

// Runs once around all tests of the program. When its SetUp fails fatally, GoogleTest skips the
// tests, so none of them has to cope with missing certificates.
class TlsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The library is initialised before any test creates a parameter set or registers a
        // socket.
        ASSERT_EQ(JQW_HTTPS_Init(), 0u);
        g_pki = new Pki();
        ASSERT_TRUE(g_pki->ok()) << "openssl could not make the test certificates";
    }
    void TearDown() override
    {
        // Deleting a null pointer does nothing, so this also holds when SetUp stopped before g_pki
        // was assigned.
        delete g_pki;
        g_pki = nullptr;
    }
};
// Registration happens during static initialisation, before main runs the tests. GoogleTest takes
// ownership of the environment, so the pointer must not be deleted here; the constant merely gives
// the call a place at namespace scope.
const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new TlsEnvironment);

// Returns the full path by value. Callers that pass c_str() of the temporary rely on it living
// until the end of the full expression, so the pointer must not be stored.
std::string P(const std::string &name)
{
    return g_pki->Path(name);
}

// A parameter set freed at scope end.
struct Set {
    // EXPECT is used because the ASSERT macros return from the function and do not compile in a
    // constructor.
    Set() { EXPECT_EQ(JQW_HTTPS_CreateCtlPara(&p), 0u); }
    ~Set() { JQW_HTTPS_DestroyCtlPara(p); }
    // A copy would hold the same pointer, and both destructors would then destroy one set.
    Set(const Set &) = delete;
    Set &operator=(const Set &) = delete;
    JQW_HTTPS_CtlPara *p = nullptr;
};

// Whether the OpenSSL this test runs with offers the suite at all.
bool LibraryOffers(const char *suite)
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    // OpenSSL reports success when at least one suite of the string is usable, so with a single
    // name the result tells whether that very suite is available.
    bool offers = ctx != nullptr && SSL_CTX_set_cipher_list(ctx, suite) == 1;
    SSL_CTX_free(ctx);
    // A refused name leaves an entry in the error queue of the thread, which later TLS calls on
    // this thread could mistake for an error of their own.
    ERR_clear_error();
    return offers;
}

// Returns the names in order of preference, so comparing two results compares the order too. The
// list belongs to the context and is not freed here.
std::vector<std::string> CipherNames(SSL_CTX *ctx)
{
    std::vector<std::string> names;
    STACK_OF(SSL_CIPHER) *list = SSL_CTX_get_ciphers(ctx);
    for (int i = 0; i < sk_SSL_CIPHER_num(list); i++) {
        names.push_back(SSL_CIPHER_get_name(sk_SSL_CIPHER_value(list, i)));
    }
    return names;
}

// ---------------------------------------------------------------- parameter sets

TEST(HttpsParaTest, NewSetSpeaksOnlyTls12AndVerifiesThePeer)
{
    Set s;
    // These are the values before any setter ran; the tests that skip SetSslVersion or
    // SetVerifyMode build on them.
    EXPECT_EQ(s.p->versionMask, JQW_HTTPS_VERSION_TLS12);
    EXPECT_EQ(s.p->verifyMode, JQW_HTTPS_VERIFY_PEER);
    EXPECT_EQ(s.p->finalised, 0u);
    EXPECT_EQ(JQW_HTTPS_CreateCtlPara(nullptr), JQW_HTTPS_ERR_PARA);
}

TEST(HttpsParaTest, VersionMaskDecidesTheProtocolBans)
{
    struct Case {
        u16 mask;
        u32 result;
        bool tls10, tls11, tls12;
    };
    // Comparing the accepted rows shows the bits: 0x10 allows TLS 1.2, 0x18 adds 1.1 through 0x08,
    // and 0x1c adds 1.0 through 0x04. The refused masks expect only TLS 1.2, because a refused
    // call must leave the value of the new set in place.
    const Case cases[] = {
        { 0x10, 0, false, false, true },
        { 0x1c, 0, true, true, true },
        { 0x18, 0, false, true, true },
        { 0x02, JQW_HTTPS_ERR_PARA, false, false, true },
        { 0x20, JQW_HTTPS_ERR_PARA, false, false, true },
        { 0x00, JQW_HTTPS_ERR_PARA, false, false, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask);
        Set s;
        EXPECT_EQ(JQW_HTTPS_SetSslVersion(s.p, c.mask), c.result);
        ASSERT_EQ(JQW_HTTPS_FinalCtlPara(s.p), 0u);
        // The options are bans, so a cleared bit means that the version is allowed. TLS 1.3 and
        // SSL 3 must be banned whatever the mask was.
        uint64_t opts = SSL_CTX_get_options(s.p->ctx);
        EXPECT_EQ((opts & SSL_OP_NO_TLSv1) == 0, c.tls10);
        EXPECT_EQ((opts & SSL_OP_NO_TLSv1_1) == 0, c.tls11);
        EXPECT_EQ((opts & SSL_OP_NO_TLSv1_2) == 0, c.tls12);
        EXPECT_NE(opts & SSL_OP_NO_TLSv1_3, 0u);
        EXPECT_NE(opts & SSL_OP_NO_SSLv3, 0u);
    }
}

TEST(HttpsParaTest, SettersRefuseBadArguments)
{
    Set s;
    // A valid suite id, so that "null set" can fail only because of the set.
    const u32 id = JQW_HTTPS_CIPHER_ID(0xC02F);
    JQW_HTTPS_S_CAFILE entry = {};
    struct Case {
        const char *what;
        u32 result;
    };
    // The calls run while the table is being built, one after the other on the same set; the loop
    // below only compares the stored results.
    const Case cases[] = {
        { "cert DER", JQW_HTTPS_SetCertificateChainFile(s.p, "x.pem", JQW_HTTPS_FILETYPE_DER) },
        { "cert null", JQW_HTTPS_SetCertificateChainFile(s.p, nullptr, 1) },
        { "key DER", JQW_HTTPS_SetPrivateKeyFile(s.p, "x.pem", JQW_HTTPS_FILETYPE_DER, nullptr) },
        { "CA type 3", JQW_HTTPS_SetTrustCaFile(s.p, "x.pem", 3) },
        { "CA list empty", JQW_HTTPS_SetTrustCaFileList(s.p, &entry, 0) },
        { "verify 2", JQW_HTTPS_SetVerifyMode(s.p, 2) },
        { "check null", JQW_HTTPS_SetVerify(s.p, nullptr) },
        { "callback null", JQW_HTTPS_SetVerifyCallBackEx(s.p, nullptr) },
        { "ciphers null", JQW_HTTPS_SetCipherList(s.p, nullptr, 1, nullptr) },
        { "null set", JQW_HTTPS_SetCipherList(nullptr, &id, 1, nullptr) },
        { "CA dir null", JQW_HTTPS_SetTrustCaFileListInDir(s.p, nullptr) },
        { "timeout 2", JQW_HTTPS_SetSslShakeHandTimeOut(2) },
        { "timeout 61", JQW_HTTPS_SetSslShakeHandTimeOut(61) },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.result, JQW_HTTPS_ERR_PARA) << c.what;
    }
    // An unterminated CA path is refused rather than read past its end.
    std::memset(entry.path, 'a', sizeof(entry.path));
    // With a valid type and a count of 1, the path without a terminating zero is the only thing
    // left to refuse.
    entry.type = 1;
    EXPECT_EQ(JQW_HTTPS_SetTrustCaFileList(s.p, &entry, 1), JQW_HTTPS_ERR_PARA);
    // A count of 0 is accepted and stores no list, unlike a null pointer with a count of 1, which
    // is an error in the table above.
    EXPECT_EQ(JQW_HTTPS_SetCipherList(s.p, &id, 0, nullptr), 0u);
    EXPECT_EQ(s.p->cipherIds, nullptr);
}

// In a certificate check 0 means accept. Here the function serves only as a non-null argument for
// SetVerify.
int AcceptAll(X509 *, u64)
{
    return 0;
}

// Returning ok unchanged keeps the verdict OpenSSL reached for the certificate.
int VerifyOk(int ok, X509_STORE_CTX *)
{
    return ok;
}

TEST(HttpsParaTest, FinalisedSetRefusesEverySetterAndASecondFinalise)
{
    Set s;
    ASSERT_EQ(JQW_HTTPS_FinalCtlPara(s.p), 0u);
    EXPECT_EQ(s.p->finalised, 1u);
    const u32 id = JQW_HTTPS_CIPHER_ID(0xC02F);
    JQW_HTTPS_S_CAFILE entry = { "x.pem", 1 };
    // The arguments are well formed, so the finalised state alone must cause the refusal. No x.pem
    // is ever made: the setters do not need the file to exist, as the "missing cert" case of the
    // next test shows.
    const u32 results[] = {
        JQW_HTTPS_FinalCtlPara(s.p),
        JQW_HTTPS_SetSslVersion(s.p, 0x10),
        JQW_HTTPS_SetCertificateChainFile(s.p, "x.pem", 1),
        JQW_HTTPS_SetPrivateKeyFile(s.p, "x.pem", 1, "pw"),
        JQW_HTTPS_SetTrustCaFile(s.p, "x.pem", 1),
        JQW_HTTPS_SetTrustCaFileList(s.p, &entry, 1),
        JQW_HTTPS_SetVerifyMode(s.p, 1),
        JQW_HTTPS_SetVerify(s.p, AcceptAll),
        JQW_HTTPS_SetVerifyCallBackEx(s.p, VerifyOk),
        JQW_HTTPS_SetCipherList(s.p, &id, 1, nullptr),
    };
    for (size_t i = 0; i < sizeof(results) / sizeof(results[0]); i++) {
        EXPECT_EQ(results[i], JQW_HTTPS_ERR_FINALED) << "call " << i;
    }
}

// The setters only record names and return 0 even for a missing file; reading happens in
// FinalCtlPara, which answers with a code for the kind of file that failed. A null in the table
// means that the setter is not called for that row.
TEST(HttpsParaTest, FinaliseLoadsFilesOrNamesWhatFailed)
{
    struct Case {
        const char *what;
        const char *cert;
        const char *key;
        const char *password;
        const char *ca;
        u32 caType;
        u32 result;
    };
    // In "key of another cert" both files load well on their own. The error comes from alt.key not
    // belonging to the public key in srv.pem, and it is reported as a key error.
    const Case cases[] = {
        { "client pair", "cli.pem", "cli.key", "secret", "ca.pem", 1, 0 },
        { "DER CA", nullptr, nullptr, nullptr, "ca.der", 2, 0 },
        { "missing cert", "none.pem", nullptr, nullptr, nullptr, 0, JQW_HTTPS_ERR_CERT_FILE },
        { "wrong password", "cli.pem", "cli.key", "nope", nullptr, 0, JQW_HTTPS_ERR_KEY_FILE },
        { "key of another cert", "srv.pem", "alt.key", nullptr, nullptr, 0, JQW_HTTPS_ERR_KEY_FILE },
        { "missing CA", nullptr, nullptr, nullptr, "none.pem", 1, JQW_HTTPS_ERR_CA_FILE },
        { "PEM CA read as DER", nullptr, nullptr, nullptr, "ca.pem", 2, JQW_HTTPS_ERR_CA_FILE },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Set s;
        if (c.cert != nullptr) {
            ASSERT_EQ(JQW_HTTPS_SetCertificateChainFile(s.p, P(c.cert).c_str(), 1), 0u);
        }
        if (c.key != nullptr) {
            ASSERT_EQ(JQW_HTTPS_SetPrivateKeyFile(s.p, P(c.key).c_str(), 1, c.password), 0u);
        }
        if (c.ca != nullptr) {
            ASSERT_EQ(JQW_HTTPS_SetTrustCaFile(s.p, P(c.ca).c_str(), c.caType), 0u);
        }
        EXPECT_EQ(JQW_HTTPS_FinalCtlPara(s.p), c.result);
        // Success and failure must be complete: either the set is finalised and has a context, or
        // it is still open and has none.
        EXPECT_EQ(s.p->finalised, c.result == 0 ? 1u : 0u);
        EXPECT_EQ(s.p->ctx != nullptr, c.result == 0);
    }
}

TEST(HttpsParaTest, FailedFinaliseCanBeCorrected)
{
    Set s;
    // The key is set before its certificate and with a wrong password. Neither matters to the
    // setter, and the password is found wrong only when the set is finalised.
    ASSERT_EQ(JQW_HTTPS_SetPrivateKeyFile(s.p, P("cli.key").c_str(), 1, "nope"), 0u);
    ASSERT_EQ(JQW_HTTPS_SetCertificateChainFile(s.p, P("cli.pem").c_str(), 1), 0u);
    EXPECT_EQ(JQW_HTTPS_FinalCtlPara(s.p), JQW_HTTPS_ERR_KEY_FILE);
    // Still accepted because the failed finalise left the set open; the new password replaces the
    // stored one, while the certificate from the first attempt is kept.
    ASSERT_EQ(JQW_HTTPS_SetPrivateKeyFile(s.p, P("cli.key").c_str(), 1, "secret"), 0u);
    EXPECT_EQ(JQW_HTTPS_FinalCtlPara(s.p), 0u);
}

// Five combinations of CA and mode. Peer verification is off in just one of them, mode 0 without a
// CA file; a trusted CA switches it on again even after mode 0 was set.
TEST(HttpsParaTest, TrustedCaVerifiesThePeerWhateverTheMode)
{
    Set withCa;
    ASSERT_EQ(JQW_HTTPS_SetTrustCaFile(withCa.p, P("ca.pem").c_str(), 1), 0u);
    ASSERT_EQ(JQW_HTTPS_FinalCtlPara(withCa.p), 0u);
    EXPECT_EQ(SSL_CTX_get_verify_mode(withCa.p->ctx) & SSL_VERIFY_PEER, SSL_VERIFY_PEER);

    Set bare;
    ASSERT_EQ(JQW_HTTPS_FinalCtlPara(bare.p), 0u);
    EXPECT_EQ(SSL_CTX_get_verify_mode(bare.p->ctx) & SSL_VERIFY_PEER, SSL_VERIFY_PEER);

    Set off;
    ASSERT_EQ(JQW_HTTPS_SetVerifyMode(off.p, 0), 0u);
    ASSERT_EQ(JQW_HTTPS_FinalCtlPara(off.p), 0u);
    // SSL_VERIFY_NONE is 0, so the whole value is compared instead of masking a bit as in the
    // other cases.
    EXPECT_EQ(SSL_CTX_get_verify_mode(off.p->ctx), SSL_VERIFY_NONE);

    Set offWithCa;
    ASSERT_EQ(JQW_HTTPS_SetTrustCaFile(offWithCa.p, P("ca.pem").c_str(), 1), 0u);
    // Mode 0 is set after the CA, which shows that the later call does not win over the trusted
    // CA.
    ASSERT_EQ(JQW_HTTPS_SetVerifyMode(offWithCa.p, 0), 0u);
    ASSERT_EQ(JQW_HTTPS_FinalCtlPara(offWithCa.p), 0u);
    EXPECT_EQ(SSL_CTX_get_verify_mode(offWithCa.p->ctx) & SSL_VERIFY_PEER, SSL_VERIFY_PEER);

    Set verify;
    ASSERT_EQ(JQW_HTTPS_SetVerifyMode(verify.p, 1), 0u);
    ASSERT_EQ(JQW_HTTPS_FinalCtlPara(verify.p), 0u);
    EXPECT_EQ(SSL_CTX_get_verify_mode(verify.p->ctx) & SSL_VERIFY_PEER, SSL_VERIFY_PEER);
}

TEST(HttpsParaTest, CipherSuitesOfTheContext)
{
    Set def;
    ASSERT_EQ(JQW_HTTPS_FinalCtlPara(def.p), 0u);
    // The default list, less the suites this machine's OpenSSL leaves out
    // (a system policy may drop the finite-field DHE suites).
    std::vector<std::string> expected;
    // Written in the order of preference the context must have, since the vectors are compared
    // element by element.
    for (const char *name : { "ECDHE-RSA-AES256-GCM-SHA384", "ECDHE-RSA-AES128-GCM-SHA256",
                              "ECDHE-ECDSA-AES256-GCM-SHA384", "ECDHE-ECDSA-AES128-GCM-SHA256",
                              "DHE-RSA-AES128-GCM-SHA256", "DHE-RSA-AES256-GCM-SHA384" }) {
        if (LibraryOffers(name)) {
            expected.push_back(name);
        }
    }
    // Guards the comparison below: if LibraryOffers failed for every name, two empty lists would
    // match and prove nothing. The four ECDHE suites are the ones expected everywhere.
    ASSERT_GE(expected.size(), 4u);
    // The names are compared without a filter, so the context of a finalised set must not list TLS
    // 1.3 suites either.
    EXPECT_EQ(CipherNames(def.p->ctx), expected);

    Set one;
    const u32 id = JQW_HTTPS_CIPHER_ID(0xC02F);
    ASSERT_EQ(JQW_HTTPS_SetCipherList(one.p, &id, 1, nullptr), 0u);
    ASSERT_EQ(JQW_HTTPS_FinalCtlPara(one.p), 0u);
    EXPECT_EQ(CipherNames(one.p->ctx), (std::vector<std::string>{ "ECDHE-RSA-AES128-GCM-SHA256" }));

    Set unknown;
    // The setter stores ids without looking them up, so an unknown one is reported only by
    // FinalCtlPara.
    const u32 bad = JQW_HTTPS_CIPHER_ID(0x1234);
    ASSERT_EQ(JQW_HTTPS_SetCipherList(unknown.p, &bad, 1, nullptr), 0u);
    EXPECT_EQ(JQW_HTTPS_FinalCtlPara(unknown.p), JQW_HTTPS_ERR_CIPHER);
}

// Calls the inner function on a bare context. It returns 1 for success and 0 for failure, the
// reverse of the JQW_HTTPS functions, where 0 is success.
TEST(HttpsParaTest, InnerCipherListLeavesWeakSuitesOut)
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    ASSERT_NE(ctx, nullptr);
    // No suite of this list may be kept, so the call has nothing to set and must report failure.
    const u32 weak[] = { JQW_HTTPS_CIPHER_ID(0x0001), JQW_HTTPS_CIPHER_ID(0x0005), JQW_HTTPS_CIPHER_ID(0x000A),
                         JQW_HTTPS_CIPHER_ID(0x0034) };
    EXPECT_EQ(httpsInnerSetCipherList(ctx, weak, 4), 0);
    // One usable id, 0x009C, among ids that are dropped. The unknown 0x7777 is skipped and does
    // not fail the list, in contrast to a list with nothing else in it.
    const u32 mixed[] = { JQW_HTTPS_CIPHER_ID(0x0004), JQW_HTTPS_CIPHER_ID(0x009C), JQW_HTTPS_CIPHER_ID(0x7777),
                          JQW_HTTPS_CIPHER_ID(0x006C) };
    EXPECT_EQ(httpsInnerSetCipherList(ctx, mixed, 4), 1);
    std::vector<std::string> names = CipherNames(ctx);
    // TLS 1.3 suites are listed apart; the TLS 1.2 part is the one strong suite.
    std::vector<std::string> tls12;
    for (const auto &n : names) {
        // rfind with position 0 looks only at the start of the string, so it is a prefix test.
        // OpenSSL names its TLS 1.3 suites with the prefix TLS_, and its TLS 1.2 suites without
        // it.
        if (n.rfind("TLS_", 0) != 0) {
            tls12.push_back(n);
        }
    }
    EXPECT_EQ(tls12, (std::vector<std::string>{ "AES128-GCM-SHA256" }));
    EXPECT_EQ(httpsInnerSetCipherList(nullptr, mixed, 4), 0);
    SSL_CTX_free(ctx);
}

TEST(HttpsParaTest, CaDirectoryTakesUpToTwentyPemFiles)
{
    TempDir many;
    // Makes 25 matching files, more than the limit, one of them with a capital ending. The content
    // can be a bare "x" because listing the directory looks at names and does not parse the files.
    for (int i = 0; i < 25; i++) {
        WriteFile(many.file("ca" + std::to_string(i) + (i == 0 ? ".PEM" : ".pem")), "x");
    }
    WriteFile(many.file("notes.txt"), "x");
    Set s;
    ASSERT_EQ(JQW_HTTPS_SetTrustCaFileListInDir(s.p, many.path().c_str()), 0u);
    EXPECT_EQ(s.p->caCount, JQW_HTTPS_CA_DIR_MAX);
    for (u32 i = 0; i < s.p->caCount; i++) {
        // Checks only that each entry is one of the ca files under the full directory path. Which
        // of the 25 are taken is left open.
        EXPECT_EQ(std::string(s.p->caList[i].path).rfind(many.path() + "/ca", 0), 0u);
        EXPECT_EQ(s.p->caList[i].type, JQW_HTTPS_FILETYPE_PEM);
    }

    TempDir capital;
    WriteFile(capital.file("root.PEM"), "x");
    WriteFile(capital.file("pem"), "x"); // a name of just the three letters counts as well
    Set c;
    ASSERT_EQ(JQW_HTTPS_SetTrustCaFileListInDir(c.p, capital.path().c_str()), 0u);
    EXPECT_EQ(c.p->caCount, 2u);

    // A directory without a matching name and a directory that cannot be opened give different
    // codes, so a caller can tell an empty folder from a wrong path.
    TempDir none;
    WriteFile(none.file("ca.crt"), "x");
    Set n;
    EXPECT_EQ(JQW_HTTPS_SetTrustCaFileListInDir(n.p, none.path().c_str()), JQW_HTTPS_ERR_CA_DIR_LIST);
    EXPECT_EQ(JQW_HTTPS_SetTrustCaFileListInDir(n.p, none.file("missing").c_str()), JQW_HTTPS_ERR_CA_DIR);
}

TEST(HttpsParaTest, CaDirectoryWithRealCasVerifies)
{
    TempDir d;
    WriteFile(d.file("root.pem"), nuvi::testing::ReadFile(P("ca.pem")));
    Set s;
    ASSERT_EQ(JQW_HTTPS_SetTrustCaFileListInDir(s.p, d.path().c_str()), 0u);
    // This set is finalised before junk.pem is written, so it sees only the real CA.
    EXPECT_EQ(JQW_HTTPS_FinalCtlPara(s.p), 0u);
    Set bad;
    // One unreadable file fails the whole set, although root.pem beside it is good. The file must
    // exist before the directory is listed in the next step.
    WriteFile(d.file("junk.pem"), "not a certificate");
    ASSERT_EQ(JQW_HTTPS_SetTrustCaFileListInDir(bad.p, d.path().c_str()), 0u);
    EXPECT_EQ(JQW_HTTPS_FinalCtlPara(bad.p), JQW_HTTPS_ERR_CA_FILE);
}

TEST(HttpsParaTest, BindingNeedsAFinalisedSetAndOneSetPerHost)
{
    Set open;
    // An open set has no context to connect with, so it can be neither bound to a host nor made
    // the default.
    EXPECT_EQ(JQW_HTTPS_SetCtlParaToUrl("https://bind.example/", open.p), JQW_HTTPS_ERR_NOT_FINAL);
    EXPECT_EQ(JQW_HTTPS_SetDefaultCtlPara(open.p), JQW_HTTPS_ERR_NOT_FINAL);
    EXPECT_EQ(JQW_HTTPS_SetCtlParaToUrl(nullptr, open.p), JQW_HTTPS_ERR_PARA);

    // Created with new so that it can be destroyed in the middle of the test, while the other sets
    // live on.
    auto *first = new Set;
    Set second;
    ASSERT_EQ(JQW_HTTPS_FinalCtlPara(first->p), 0u);
    ASSERT_EQ(JQW_HTTPS_FinalCtlPara(second.p), 0u);
    // The set is bound with port 8443 and path /a, yet the next binding without a port is refused
    // and the lookup with path /x finds it. The host name alone is the key.
    ASSERT_EQ(JQW_HTTPS_SetCtlParaToUrl("https://bind.example:8443/a", first->p), 0u);
    EXPECT_STREQ(first->p->url, "https://bind.example:8443/a");
    EXPECT_EQ(JQW_HTTPS_SetCtlParaToUrl("https://bind.example/b", second.p), JQW_HTTPS_ERR_EXIST);

    JQW_HTTPS_CtlPara *found = nullptr;
    ASSERT_EQ(URLCTL_GetHndByUrl("https://bind.example/x", &found), 0u);
    EXPECT_EQ(found, first->p);
    EXPECT_EQ(URLCTL_GetHndByUrl("https://other.example/", &found), JQW_HTTPS_ERR_NOT_FOUND);

    // The default answers for every host without a set of its own.
    ASSERT_EQ(JQW_HTTPS_SetDefaultCtlPara(second.p), 0u);
    EXPECT_EQ(JQW_HTTPS_SetDefaultCtlPara(second.p), JQW_HTTPS_ERR_EXIST);
    ASSERT_EQ(URLCTL_GetHndByUrl("https://other.example/", &found), 0u);
    EXPECT_EQ(found, second.p);

    delete first; // frees its host
    // The destroyed set has left the table, so the lookup falls through to the default instead of
    // returning a dangling pointer.
    ASSERT_EQ(URLCTL_GetHndByUrl("https://bind.example/x", &found), 0u);
    EXPECT_EQ(found, second.p);
    Set third;
    ASSERT_EQ(JQW_HTTPS_FinalCtlPara(third.p), 0u);
    // The freed host can be bound again, and its own set then takes precedence over the default.
    EXPECT_EQ(JQW_HTTPS_SetCtlParaToUrl("https://bind.example/c", third.p), 0u);
    ASSERT_EQ(URLCTL_GetHndByUrl("https://bind.example/x", &found), 0u);
    EXPECT_EQ(found, third.p);
    // The table and the default belong to the whole process, so both are cleared for the tests
    // that follow. second has no host of its own; the call removes it as the default, which the
    // next check confirms.
    ASSERT_EQ(JQW_HTTPS_DeleteCtlParaToUrl(third.p), 0u);
    ASSERT_EQ(JQW_HTTPS_DeleteCtlParaToUrl(second.p), 0u);
    EXPECT_EQ(URLCTL_GetDefaultHnd(&found), JQW_HTTPS_ERR_NOT_FOUND);
    EXPECT_EQ(URLCTL_GetHndByUrl("https://bind.example/x", &found), JQW_HTTPS_ERR_NOT_FOUND);
}

TEST(HttpsParaTest, PerHostTableHoldsThirtyOneHosts)
{
    Set s;
    ASSERT_EQ(JQW_HTTPS_FinalCtlPara(s.p), 0u);
    // At this level one set may stand for many hosts. Hosts h0 to h30 fill the table, so h31 is
    // the first to find no room.
    for (int i = 0; i < 31; i++) {
        ASSERT_EQ(URLCTL_SetUrlHnd(("https://h" + std::to_string(i) + ".example/").c_str(), s.p), 0u) << i;
    }
    EXPECT_EQ(URLCTL_SetUrlHnd("https://h31.example/", s.p), JQW_HTTPS_ERR_URL_FULL);
    // The table is still full here, yet the answer is not URL_FULL: a URL with another scheme is
    // turned down before a free place is looked for.
    EXPECT_EQ(URLCTL_SetUrlHnd("ftp://h32.example/", s.p), JQW_HTTPS_ERR_NOMEM);
    // After removing the set, the host refused a moment ago fits.
    EXPECT_EQ(URLCTL_RemoveHnd(s.p), 0u);
    EXPECT_EQ(URLCTL_SetUrlHnd("https://h31.example/", s.p), 0u);
    // Releases the entry before the set goes out of scope and leaves room for later tests.
    EXPECT_EQ(URLCTL_RemoveHnd(s.p), 0u);
}

TEST(HttpsParaTest, SmallGlobals)
{
    char buf[64];
    ASSERT_EQ(JQW_HTTPS_GetVersion(buf, sizeof(buf)), 0u);
    // The terminating zero needs a place too: a buffer of exactly len bytes is refused, and len +
    // 1 is the smallest that works.
    const u32 len = (u32)std::strlen(buf);
    EXPECT_GT(len, 0u);
    EXPECT_EQ(JQW_HTTPS_GetVersion(buf, len), JQW_HTTPS_ERR_PARA);
    EXPECT_EQ(JQW_HTTPS_GetVersion(buf, len + 1), 0u);
    EXPECT_EQ(JQW_HTTPS_GetVersion(nullptr, 64), JQW_HTTPS_ERR_PARA);

    EXPECT_EQ(JQW_HTTPS_DebugSwitchSet(3), 0u);
    // The accepted values run 3 and then 0, so the switch is left at 0; the refused values after
    // it must not change that.
    EXPECT_EQ(JQW_HTTPS_DebugSwitchSet(0), 0u);
    EXPECT_NE(JQW_HTTPS_DebugSwitchSet(1), 0u);
    EXPECT_NE(JQW_HTTPS_DebugSwitchSet(6), 0u);

    EXPECT_EQ(JQW_HTTPS_SetSslShakeHandTimeOut(9), 0u);
    // The time-out is one value for the process. 3 is accepted here while 2 is refused in
    // SettersRefuseBadArguments.
    EXPECT_EQ(JQW_HTTPS_SetSslShakeHandTimeOut(3), 0u);
    EXPECT_EQ(JQW_HTTPS_Init(), 0u); // counted
    // Balances the Init one line up. The environment made an earlier Init call, so the library
    // stays initialised for the remaining tests.
    EXPECT_EQ(JQW_HTTPS_Uninit(), 0u);
}

// ---------------------------------------------------------------- certificate fields

X509 *LoadCert(const std::string &name)
{
    FILE *f = fopen(P(name).c_str(), "r");
    if (f == nullptr) {
        return nullptr;
    }
    // The caller owns the certificate and frees it with X509_free. Null means that the file is
    // missing or holds no PEM certificate.
    X509 *cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    fclose(f);
    return cert;
}

// One certificate field copied out of the library. type keeps its 99 and bytes stays empty when
// the field could not be read.
struct Field {
    u32 result = 0;
    u32 type = 99;
    std::string bytes;
};

// Fetches a field and unpacks it. The bytes are copied into the string before the field is
// destroyed, so the result does not depend on memory of the field or the certificate.
Field Read(X509 *cert, u32 id)
{
    Field out;
    JQW_HTTPS_S_FIELD *field = nullptr;
    out.result = JQW_HTTPS_GetFieldFromCert(cert, id, &field);
    if (out.result == 0) {
        u32 gotId = 0;
        u32 length = 0;
        void *data = nullptr;
        EXPECT_EQ(JQW_HTTPS_GetFieldData(field, &gotId, &out.type, &data, &length), 0u);
        EXPECT_EQ(gotId, id);
        out.bytes.assign(static_cast<const char *>(data), length);
        JQW_HTTPS_DestroyField(field);
    }
    return out;
}

// Text fields count their terminating zero in the length, so the expected bytes include it: "NL"
// becomes the three bytes 4E 4C 00.
std::string Text(const char *s)
{
    return std::string(s, std::strlen(s) + 1);
}

// Loads both field certificates afresh for each test. If one is missing, the asserts in SetUp keep
// the test body from running, while TearDown still runs and X509_free accepts null.
class HttpsCertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gen_ = LoadCert("gen.pem");
        utc_ = LoadCert("utc.pem");
        ASSERT_NE(gen_, nullptr);
        ASSERT_NE(utc_, nullptr);
    }
    void TearDown() override
    {
        X509_free(gen_);
        X509_free(utc_);
    }
    X509 *gen_ = nullptr;
    X509 *utc_ = nullptr;
};

TEST_F(HttpsCertTest, TextFieldsOfNamesAndAlternativeNames)
{
    struct Case {
        u32 id;
        const char *text; // null: absent
    };
    // The names come from three sources: the issuer rows from the subject of ca.pem, the subject
    // rows from the -subj in MakeFieldCert, and the alternative names from fields.ext. Of the two
    // DNS names a and b, the first is expected.
    const Case cases[] = {
        { JQW_HTTPS_FIELD_ISSUER_C, "NL" },
        { JQW_HTTPS_FIELD_ISSUER_O, "Test Org" },
        { JQW_HTTPS_FIELD_ISSUER_CN, "Test CA" },
        { JQW_HTTPS_FIELD_SUBJECT_C, "DE" },
        { 21, "Srv Org" },
        { 22, "Unit" },
        { 24, "Bayern" },
        { 26, "Munich" },
        { 34, "example" },
        { JQW_HTTPS_FIELD_SUBJECT_CN, "server.example" },
        { 31, nullptr }, // pseudonym
        { JQW_HTTPS_FIELD_ISSUER_ALT_EMAIL, "ca@example.org" },
        { JQW_HTTPS_FIELD_ISSUER_ALT_DNS, "ca.example" },
        { JQW_HTTPS_FIELD_ISSUER_ALT_IP, nullptr },
        { JQW_HTTPS_FIELD_SUBJECT_ALT_EMAIL, "srv@example.org" },
        { JQW_HTTPS_FIELD_SUBJECT_ALT_DNS, "a" },
        { JQW_HTTPS_FIELD_SUBJECT_ALT_IP, "127.0.0.1" },
        { JQW_HTTPS_FIELD_SUBJECT_ALT_RID, "1.2.3.4" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        Field f = Read(gen_, c.id);
        if (c.text == nullptr) {
            EXPECT_EQ(f.result, JQW_HTTPS_ERR_NOT_FOUND);
            continue;
        }
        ASSERT_EQ(f.result, 0u);
        EXPECT_EQ(f.type, JQW_HTTPS_FIELD_TYPE_TEXT);
        EXPECT_EQ(f.bytes, Text(c.text));
    }
    // A certificate without alternative names.
    X509 *ca = LoadCert("ca.pem");
    // A certificate without the extension gives the same answer as an extension that lacks the
    // wanted kind of name.
    EXPECT_EQ(Read(ca, JQW_HTTPS_FIELD_SUBJECT_ALT_DNS).result, JQW_HTTPS_ERR_NOT_FOUND);
    X509_free(ca);
}

TEST_F(HttpsCertTest, NumbersAndBytes)
{
    Field version = Read(gen_, JQW_HTTPS_FIELD_VERSION);
    ASSERT_EQ(version.result, 0u);
    EXPECT_EQ(version.type, JQW_HTTPS_FIELD_TYPE_INT);
    // The X.509 encoding counts versions from zero, so version 3 is stored as 2, here a four-byte
    // integer with the lowest byte first.
    EXPECT_EQ(version.bytes, std::string("\x02\x00\x00\x00", 4));

    Field serial = Read(gen_, JQW_HTTPS_FIELD_SERIAL);
    ASSERT_EQ(serial.result, 0u);
    EXPECT_EQ(serial.type, JQW_HTTPS_FIELD_TYPE_BYTES);
    // The serial is given as raw bytes with the highest first, just as it was written in the
    // serial file.
    EXPECT_EQ(serial.bytes, std::string("\x12\x34", 2));

    // ecdsa-with-SHA256, 1.2.840.10045.4.3.2
    Field alg = Read(gen_, JQW_HTTPS_FIELD_SIGALG);
    ASSERT_EQ(alg.result, 0u);
    // The content bytes of the object identifier without tag and length. The first byte joins 1.2
    // as 1 * 40 + 2 = 0x2a; 840 is 6 * 128 + 72, giving 86 48; 10045 is 78 * 128 + 61, giving ce
    // 3d; then 4, 3 and 2 follow.
    EXPECT_EQ(alg.bytes, std::string("\x2a\x86\x48\xce\x3d\x04\x03\x02", 8));

    Field keyType = Read(gen_, JQW_HTTPS_FIELD_PUBKEY_TYPE);
    ASSERT_EQ(keyType.result, 0u);
    i32 type = 0;
    // Copied with memcpy because the string buffer has no promised alignment for an integer.
    std::memcpy(&type, keyType.bytes.data(), sizeof(type));
    EXPECT_EQ(type, EVP_PKEY_EC);

    Field key = Read(gen_, JQW_HTTPS_FIELD_PUBKEY);
    ASSERT_EQ(key.result, 0u);
    ASSERT_EQ(key.bytes.size(), 8u);
    u64 address = 0;
    std::memcpy(&address, key.bytes.data(), sizeof(address));
    // The field holds the address of the key object inside the certificate, not the encoded key.
    // It is borrowed: it must not be freed, and it is valid only as long as the certificate.
    EXPECT_EQ(address, (u64)(uintptr_t)X509_get0_pubkey(gen_));

    // Unique identifiers are optional in X.509 and these certificates have none, so they are
    // reported as absent and not as empty fields.
    EXPECT_EQ(Read(gen_, JQW_HTTPS_FIELD_ISSUER_UID).result, JQW_HTTPS_ERR_NOT_FOUND);
    EXPECT_EQ(Read(gen_, JQW_HTTPS_FIELD_SUBJECT_UID).result, JQW_HTTPS_ERR_NOT_FOUND);
}

TEST_F(HttpsCertTest, DatesOfBothTimeLayouts)
{
    struct Case {
        X509 *cert;
        u32 id;
        JQW_HTTPS_S_TIME want;
    };
    // The members run second, minute, hour, day, month, year. The year is taken over as written:
    // 250101000000Z gives 25 and not 2025, while the four-digit layout gives 2055. A caller has to
    // tell the two apart. Day and month count from 1.
    const Case cases[] = {
        { utc_, JQW_HTTPS_FIELD_NOT_BEFORE, { 0, 0, 0, 1, 1, 25, {} } },
        { utc_, JQW_HTTPS_FIELD_NOT_AFTER, { 59, 59, 23, 31, 12, 30, {} } },
        // 2055 is written as a GeneralizedTime: four year digits, then the same layout.
        { gen_, JQW_HTTPS_FIELD_NOT_AFTER, { 59, 59, 23, 31, 12, 2055, {} } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        Field f = Read(c.cert, c.id);
        ASSERT_EQ(f.result, 0u);
        EXPECT_EQ(f.type, JQW_HTTPS_FIELD_TYPE_BYTES);
        ASSERT_EQ(f.bytes.size(), sizeof(JQW_HTTPS_S_TIME));
        JQW_HTTPS_S_TIME got;
        // The field data is the time structure itself, so it is copied back into one after its
        // size was checked.
        std::memcpy(&got, f.bytes.data(), sizeof(got));
        EXPECT_EQ(got.second, c.want.second);
        EXPECT_EQ(got.minute, c.want.minute);
        EXPECT_EQ(got.hour, c.want.hour);
        EXPECT_EQ(got.day, c.want.day);
        EXPECT_EQ(got.month, c.want.month);
        EXPECT_EQ(got.year, c.want.year);
        for (u32 r : got.reserved) {
            EXPECT_EQ(r, 0u);
        }
    }
}

TEST_F(HttpsCertTest, BadRequests)
{
    JQW_HTTPS_S_FIELD *field = nullptr;
    // COUNT is the first id outside the table, so it must be refused like any wild number.
    EXPECT_EQ(JQW_HTTPS_GetFieldFromCert(gen_, JQW_HTTPS_FIELD_COUNT, &field), JQW_HTTPS_ERR_PARA);
    EXPECT_EQ(JQW_HTTPS_GetFieldFromCert(nullptr, 0, &field), JQW_HTTPS_ERR_PARA);
    EXPECT_EQ(JQW_HTTPS_GetFieldFromCert(gen_, 0, nullptr), JQW_HTTPS_ERR_PARA);
    EXPECT_EQ(JQW_HTTPS_GetFieldData(nullptr, nullptr, nullptr, nullptr, nullptr), JQW_HTTPS_ERR_PARA);
    // Destroying a null field must simply return.
    JQW_HTTPS_DestroyField(nullptr);
    EXPECT_EQ(JQW_HTTPS_GetFieldFromCertStore(nullptr, 0, 0, &field), JQW_HTTPS_ERR_PARA);
}

// ---------------------------------------------------------------- tables

TEST(HttpsSocketTableTest, EntriesAndPseudoOptions)
{
    const int s = 700001; // table entries need no real descriptor
    ASSERT_EQ(SSLSOC_AddSocket(s), 0u);
    EXPECT_EQ(SSLSOC_IsSslSocket(s), 1);

    // The brackets of the IPv6 address, the port and the path must be gone from the stored host.
    // The length passed includes the terminating zero, which the option demands.
    const char url[] = "https://[::1]:8443/path";
    EXPECT_EQ(HTTPS_SetSockOpt(s, 1, HTTPS_SO_URL, url, sizeof(url)), 0);
    char host[64];
    int len = sizeof(host);
    ASSERT_EQ(HTTPS_GetSockOpt(s, 1, HTTPS_SO_URL, host, &len), 0);
    EXPECT_STREQ(host, "::1");
    // The length returned leaves out the terminating zero, although the buffer needs room for it.
    EXPECT_EQ(len, 3);
    len = 3; // no room for the terminator
    EXPECT_EQ(HTTPS_GetSockOpt(s, 1, HTTPS_SO_URL, host, &len), -1);
    const char unterminated[4] = { 'h', 't', 't', 'p' };
    EXPECT_EQ(HTTPS_SetSockOpt(s, 1, HTTPS_SO_URL, unterminated, 4), -1);

    u64 user = 0x1122334455667788ull;
    EXPECT_EQ(HTTPS_SetSockOpt(s, 1, HTTPS_SO_USERDATA, &user, 8), 0);
    // Clearing the variable after the call shows that the table took the value and not its
    // address.
    user = 0;
    u64 back = 0;
    len = 8;
    ASSERT_EQ(HTTPS_GetSockOpt(s, 1, HTTPS_SO_USERDATA, &back, &len), 0);
    EXPECT_EQ(back, 0x1122334455667788ull); // a copy, not the caller's variable
    EXPECT_EQ(HTTPS_SetSockOpt(s, 1, HTTPS_SO_USERDATA, &user, 4), -1);

    struct Case {
        u32 option;
        u16 bit;
    };
    // All four options act on one entry one after the other. Each reads 0 before it is set, which
    // also shows that the flags set by earlier rows do not spill over.
    const Case flags[] = {
        { HTTPS_SO_PROXY, SSLSOC_FLAG_PROXY },
        { HTTPS_SO_PROXY_DONE, SSLSOC_FLAG_PROXY_DONE },
        { HTTPS_SO_SHAKEHAND_OK, SSLSOC_FLAG_SHAKEHAND_OK },
        { HTTPS_SO_SHAKEFAIL, SSLSOC_FLAG_SHAKEHAND_FAIL },
    };
    for (const Case &c : flags) {
        SCOPED_TRACE(c.option);
        int v = 2;
        // Setting 2 returns success but is ignored, so the value read back must be 0.
        EXPECT_EQ(HTTPS_SetSockOpt(s, 1, c.option, &v, sizeof(v)), 0);
        len = sizeof(v);
        ASSERT_EQ(HTTPS_GetSockOpt(s, 1, c.option, &v, &len), 0);
        EXPECT_EQ(v, 0); // a value other than 1 changes nothing
        v = 1;
        EXPECT_EQ(HTTPS_SetSockOpt(s, 1, c.option, &v, sizeof(v)), 0);
        ASSERT_EQ(HTTPS_GetSockOpt(s, 1, c.option, &v, &len), 0);
        EXPECT_EQ(v, 1);
        u16 state = 0;
        ASSERT_EQ(SSLSOC_GetFlag(s, &state), 0u);
        EXPECT_NE(state & c.bit, 0);
    }
    int one = 1;
    EXPECT_EQ(HTTPS_SetSockOpt(s, 1, HTTPS_SO_CONNECTED, &one, 1), -1);    // too short
    // The variable has four bytes while the call claims 1025, so the length must be refused before
    // the value is read.
    EXPECT_EQ(HTTPS_SetSockOpt(s, 1, HTTPS_SO_CONNECTED, &one, 1025), -1); // too long
    EXPECT_EQ(HTTPS_SetSockOpt(s + 1, 1, HTTPS_SO_CONNECTED, &one, 4), -1); // no entry
    len = sizeof(one);
    EXPECT_EQ(HTTPS_GetSockOpt(s + 1, 1, HTTPS_SO_PROXY, &one, &len), -1);

    JQW_HTTPS_CtlPara *set = nullptr;
    // A registered socket without an attached set gives an error and not a null set.
    EXPECT_EQ(SSLSOC_GetHnd(s, &set), JQW_HTTPS_ERR_PARA);
    Set a, b;
    EXPECT_EQ(SSLSOC_SetHnd(s, a.p), 0u);
    // A socket keeps the first set attached to it; a second one is refused, which the lookup below
    // confirms.
    EXPECT_EQ(SSLSOC_SetHnd(s, b.p), JQW_HTTPS_ERR_EXIST);
    ASSERT_EQ(SSLSOC_GetHnd(s, &set), 0u);
    EXPECT_EQ(set, a.p);

    ASSERT_EQ(SSLSOC_DelSocket(s), 0u);
    EXPECT_EQ(SSLSOC_IsSslSocket(s), 0);
    EXPECT_EQ(SSLSOC_IsSslSocket(0), 0); // a removed entry does not make descriptor 0 a TLS socket
    EXPECT_EQ(SSLSOC_DelSocket(s), JQW_HTTPS_ERR_PARA);
}

TEST(HttpsSocketTableTest, ThirtyThirdSocketIsRefused)
{
    // The table is shared by the whole process, so each entry added here is removed again. An
    // entry left over from another test would make this loop fail early.
    for (int i = 0; i < 32; i++) {
        ASSERT_EQ(SSLSOC_AddSocket(710000 + i), 0u) << i;
    }
    EXPECT_EQ(SSLSOC_AddSocket(710032), JQW_HTTPS_ERR_SOCK_FULL);
    for (int i = 0; i < 32; i++) {
        EXPECT_EQ(SSLSOC_DelSocket(710000 + i), 0u);
    }
    // The number refused before is accepted once places are free, so the refusal was due to the
    // full table alone.
    EXPECT_EQ(SSLSOC_AddSocket(710032), 0u);
    EXPECT_EQ(SSLSOC_DelSocket(710032), 0u);
}

TEST(HttpsSessionCacheTest, ThirtyThirdSessionReplacesTheFirst)
{
    // Destroying and creating the cache empties it, so sessions from other tests cannot shift
    // which one is replaced.
    SSLSES_destroy();
    ASSERT_EQ(SSLSES_init(), 0u);
    // Sessions s0 to s32 make 33. The last one takes the place of s0, while s1 and s31 must
    // survive.
    for (int i = 0; i < 33; i++) {
        SSL_SESSION *session = SSL_SESSION_new();
        ASSERT_EQ(SSLSES_SetSession(("https://s" + std::to_string(i) + ".example/").c_str(), session), 0u);
        SSL_SESSION_free(session); // the cache keeps its own reference
    }
    SSL_SESSION *got = nullptr;
    EXPECT_EQ(SSLSES_GetSession("https://s0.example/", &got), JQW_HTTPS_ERR_NOT_FOUND);
    for (int i : { 1, 31, 32 }) {
        ASSERT_EQ(SSLSES_GetSession(("https://s" + std::to_string(i) + ".example/").c_str(), &got), 0u) << i;
        // A lookup hands out a reference of its own, which the caller has to release.
        SSL_SESSION_free(got);
    }
    // A URL that cannot be parsed gives the same code as in the per-host table, not NOT_FOUND.
    EXPECT_EQ(SSLSES_GetSession("nope://x/", &got), JQW_HTTPS_ERR_NOMEM);
    SSLSES_destroy();
    ASSERT_EQ(SSLSES_init(), 0u);
}

// ---------------------------------------------------------------- TLS sockets

// `openssl s_server -rev` with the server certificate of the run on a free
// loopback port, stopped at scope end.
class SServer {
public:
    // cert is the base name of a pair made by Pki; extra is added at the end of the command line
    // for protocol limits and client checks.
    explicit SServer(const std::vector<std::string> &extra, const std::string &cert = "srv")
        : server_(dir_.path(), WithCert(extra, cert))
    {
    }

    // The tests take 0 as a sign that the server did not start, and check for it before
    // connecting.
    int port() const { return server_.port(); }

private:
    static std::vector<std::string> WithCert(const std::vector<std::string> &extra, const std::string &cert)
    {
        // With -rev the server sends each line back with its characters reversed, so a correct
        // answer proves that data went both ways through TLS.
        std::vector<std::string> args = { "-cert", P(cert + ".pem"), "-key", P(cert + ".key"), "-rev" };
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // Must stay declared before server_, whose constructor uses its path. Members are destroyed in
    // reverse order, so the server is stopped before the folder object goes.
    TempDir dir_;
    peers::SServer server_;
};

// One TLS socket driven the way the TCP client thread drives it.
class TlsClient {
public:
    // The socket is registered and given its set, URL and user value before connecting, because
    // the connect call needs the set and the URL names the host to check. A null set leaves the
    // socket unattached, so the set has to come from the per-host table or the default.
    TlsClient(JQW_HTTPS_CtlPara *set, int port, const std::string &host = "127.0.0.1", const char *sni = nullptr,
              u64 user = 0)
    {
        s_ = HTTPS_Socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        // Non-blocking mode must be on before connecting; that is why the connect call returns -1
        // with EINPROGRESS instead of waiting.
        ioctl_ok_ = PLOV_IoctlSocket(s_, FIONBIO, &on) == 0;
        EXPECT_EQ(SSLSOC_AddSocket(s_), 0u);
        if (set != nullptr) {
            EXPECT_EQ(SSLSOC_SetHnd(s_, set), 0u);
        }
        // host is only the name the certificate is checked against. The connection itself goes to
        // loopback in every case, so names such as wrong.example need no name lookup.
        std::string url = "https://" + host + ":" + std::to_string(port) + "/";
        EXPECT_EQ(HTTPS_SetSockOpt(s_, 1, HTTPS_SO_URL, url.c_str(), (int)url.size() + 1), 0);
        EXPECT_EQ(HTTPS_SetSockOpt(s_, 1, HTTPS_SO_USERDATA, &user, 8), 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons((u16)port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int err = 0;
        connect_ = HTTPS_ConnectWithErr(s_, reinterpret_cast<sockaddr *>(&addr), sizeof(addr), &err, sni);
        connectErr_ = err;
    }
    // Closing also takes the socket out of the TLS table, so no entry outlives the client.
    ~TlsClient() { HTTPS_Close(s_); }
    TlsClient(const TlsClient &) = delete;
    TlsClient &operator=(const TlsClient &) = delete;

    int connectResult() const { return connect_; }
    int connectErr() const { return connectErr_; }
    int sock() const { return s_; }

    // Waits for the TCP connection, then runs select rounds until the
    // handshake is reported done (1) or failed (0).
    int Handshake()
    {
        EXPECT_TRUE(ioctl_ok_);
        // For a connecting socket, becoming writable means that TCP has finished. Each round
        // rebuilds the set because select overwrites it.
        bool up = WaitFor([this] {
            PLOV_FdSet w;
            PLOV_FD_ZERO(&w);
            PLOV_FD_SET(s_, &w);
            timeval tv = { 0, 100000 };
            return HTTPS_Select(1024, nullptr, &w, nullptr, &tv) > 0 && PLOV_FD_ISSET(s_, &w);
        });
        EXPECT_TRUE(up);
        // Tells the TLS layer that TCP is up; the select rounds below come after this step.
        int one = 1;
        EXPECT_EQ(HTTPS_SetSockOpt(s_, 1, HTTPS_SO_CONNECTED, &one, sizeof(one)), 0);
        // Stays -1 if neither flag appears within 20 seconds. That matches neither expected
        // outcome, so a stalled handshake fails the test.
        int result = -1;
        WaitFor([&] {
            timeval tv = { 0, 1000 };
            PLOV_FdSet r;
            PLOV_FD_ZERO(&r);
            (void)HTTPS_Select(1024, &r, nullptr, nullptr, &tv);
            // The socket is not in the select set and the return value is ignored: the rounds only
            // move the handshake along, and its outcome is read from the flags. Failure is looked
            // at first, so it wins if both flags are set.
            if (Flag(HTTPS_SO_SHAKEFAIL)) {
                result = 0;
            } else if (Flag(HTTPS_SO_SHAKEHAND_OK)) {
                result = 1;
            }
            return result >= 0;
        }, std::chrono::seconds(20));
        return result;
    }

    // Also answers false when the option cannot be read, so false does not prove that the flag is
    // clear.
    bool Flag(u32 option)
    {
        int v = 0;
        int len = sizeof(v);
        return HTTPS_GetSockOpt(s_, 1, option, &v, &len) == 0 && v == 1;
    }

    // Select for reading on this socket alone, with a short time-out.
    bool Readable(long usec = 0)
    {
        PLOV_FdSet r;
        PLOV_FD_ZERO(&r);
        PLOV_FD_SET(s_, &r);
        // With the default of 0 the call only polls and returns at once.
        timeval tv = { 0, usec };
        return HTTPS_Select(1024, &r, nullptr, nullptr, &tv) > 0 && PLOV_FD_ISSET(s_, &r);
    }

    // Writes all of text, then reads until want bytes arrived.
    std::string Exchange(const std::string &text, size_t want, int chunk = 4096)
    {
        size_t sent = 0;
        WaitFor([&] {
            // A non-blocking write may take part of the text or nothing at all, so each round
            // continues at the first unsent byte. A failed write is simply tried again until the
            // wait runs out.
            int n = HTTPS_Write(s_, text.data() + sent, (int)(text.size() - sent), 0);
            if (n > 0) {
                sent += (size_t)n;
            }
            return sent == text.size();
        });
        std::string got;
        WaitFor([&] {
            if (Readable(50000)) {
                std::vector<char> buf((size_t)chunk);
                int tlsError = 0;
                int n = HTTPS_Read(s_, buf.data(), chunk, 0, &tlsError);
                if (n > 0) {
                    got.append(buf.data(), (size_t)n);
                }
            }
            // On a time-out the bytes received so far are returned, so the comparison in the test
            // shows what is missing.
            return got.size() >= want;
        });
        return got;
    }

private:
    int s_ = -1;
    bool ioctl_ok_ = false;
    int connect_ = 0;
    int connectErr_ = 0;
};

// A finalised set trusting the given CA.
struct VerifiedSet : Set {
    // Leaves the set open on purpose, so that a test can still add a client certificate or a check
    // before calling Final. Once finalised, the set would refuse them.
    explicit VerifiedSet(const char *ca = "ca.pem", u16 mask = 0x10)
    {
        EXPECT_EQ(JQW_HTTPS_SetTrustCaFile(p, P(ca).c_str(), 1), 0u);
        EXPECT_EQ(JQW_HTTPS_SetVerifyMode(p, 1), 0u);
        EXPECT_EQ(JQW_HTTPS_SetSslVersion(p, mask), 0u);
    }
    // A separate function without a return value, because ASSERT cannot be used in a constructor.
    void Final() { ASSERT_EQ(JQW_HTTPS_FinalCtlPara(p), 0u); }
};

TEST(HttpsSocketTest, VerifiedHandshakeThenReadsAndWrites)
{
    SServer server({ "-tls1_2" });
    ASSERT_NE(server.port(), 0);
    VerifiedSet set;
    set.Final();
    TlsClient c(set.p, server.port());
    EXPECT_EQ(c.connectResult(), -1);
    EXPECT_EQ(c.connectErr(), EINPROGRESS);
    ASSERT_EQ(c.Handshake(), 1);

    // Non-blocking: nothing sent yet, so the read must not wait.
    char buf[16];
    int tlsError = 0;
    EXPECT_LT(HTTPS_Read(c.sock(), buf, sizeof(buf), 0, &tlsError), 0);
    EXPECT_EQ(tlsError, SSL_ERROR_WANT_READ);
    EXPECT_FALSE(c.Readable());

    // The ten bytes sent include the newline, which ends the line for the server and stays at the
    // end while the nine characters before it are reversed.
    EXPECT_EQ(c.Exchange("hello tls\n", 10), "slt olleh\n");
    // The 5002 bytes exceed the 4096 of one read, so the answer has to be gathered from more than
    // one. The y moving to the front shows that the line was reversed as a whole.
    std::string big(5000, 'x');
    big += "y\n";
    std::string back = c.Exchange(big, big.size());
    EXPECT_EQ(back, "y" + std::string(5000, 'x') + "\n");
}

TEST(HttpsSocketTest, BufferedRecordBytesMakeTheSocketReadable)
{
    SServer server({ "-tls1_2" });
    ASSERT_NE(server.port(), 0);
    VerifiedSet set;
    set.Final();
    TlsClient c(set.p, server.port());
    ASSERT_EQ(c.Handshake(), 1);
    ASSERT_EQ(HTTPS_Write(c.sock(), "abcdef\n", 7, 0), 7);
    ASSERT_TRUE(WaitFor([&] { return c.Readable(50000); }));
    char buf[3];
    // Takes "fed" out of the seven-byte answer. The record is already decrypted, so the other four
    // bytes wait inside OpenSSL, where select on the descriptor cannot see them.
    ASSERT_EQ(HTTPS_Read(c.sock(), buf, sizeof(buf), 0, nullptr), 3);
    u16 state = 0;
    ASSERT_EQ(SSLSOC_GetFlag(c.sock(), &state), 0u);
    EXPECT_NE(state & SSLSOC_FLAG_PENDING, 0);
    // No new bytes on the wire, yet the socket is reported readable.
    EXPECT_TRUE(c.Readable());
    std::string rest;
    // Drains the four bytes that are left. Only then may the pending flag be cleared, or select
    // would go on reporting the socket readable with nothing to read.
    while (rest.size() < 4) {
        char more[8];
        int n = HTTPS_Read(c.sock(), more, sizeof(more), 0, nullptr);
        ASSERT_GT(n, 0);
        rest.append(more, (size_t)n);
    }
    EXPECT_EQ(std::string(buf, 3) + rest, "fedcba\n");
    ASSERT_EQ(SSLSOC_GetFlag(c.sock(), &state), 0u);
    EXPECT_EQ(state & SSLSOC_FLAG_PENDING, 0);
}

TEST(HttpsSocketTest, HandshakeFailures)
{
    SServer tls12({ "-tls1_2" });
    SServer tls13({ "-tls1_3" });
    ASSERT_NE(tls12.port(), 0);
    ASSERT_NE(tls13.port(), 0);
    struct Case {
        const char *what;
        const char *ca;
        int port;
        const char *host;
        int shaken;
    };
    // Each failing row differs from the first one in a single point, so the reason for the failure
    // is certain: the CA, the host name or the protocol. The last row fails because VerifiedSet
    // allows only TLS 1.2.
    const Case cases[] = {
        { "CA and host match", "ca.pem", tls12.port(), "127.0.0.1", 1 },
        { "name in the certificate", "ca.pem", tls12.port(), "localhost", 1 },
        { "wrong CA", "other.pem", tls12.port(), "127.0.0.1", 0 },
        { "host not in the certificate", "ca.pem", tls12.port(), "wrong.example", 0 },
        { "server offers only TLS 1.3", "ca.pem", tls13.port(), "127.0.0.1", 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VerifiedSet set(c.ca);
        set.Final();
        TlsClient client(set.p, c.port, c.host);
        EXPECT_EQ(client.Handshake(), c.shaken);
    }
}

TEST(HttpsSocketTest, NewSetVerifiesThePeerUnlessTurnedOff)
{
    SServer server({ "-tls1_2" }, "self");
    ASSERT_NE(server.port(), 0);
    struct Case {
        const char *what;
        const char *ca;  // none: the system's CA store
        int mode;        // -1: left as created
        const char *host;
        int shaken;
    };
    // Rows three and four trust the certificate and still fail, which shows that the host check is
    // part of the default verification. The last row succeeds with no CA because mode 0 was asked
    // for.
    const Case cases[] = {
        { "new set, self-signed peer", nullptr, -1, "127.0.0.1", 0 },
        { "new set, the peer's certificate as CA", "self.pem", -1, "127.0.0.1", 1 },
        { "CA, host name not in the certificate", "self.pem", -1, "localhost", 0 },
        { "CA, another address than the certificate's", "self.pem", -1, "127.0.0.2", 0 },
        { "verification turned off explicitly", nullptr, 0, "127.0.0.1", 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Set set;
        if (c.ca != nullptr) {
            ASSERT_EQ(JQW_HTTPS_SetTrustCaFile(set.p, P(c.ca).c_str(), 1), 0u);
        }
        if (c.mode >= 0) {
            ASSERT_EQ(JQW_HTTPS_SetVerifyMode(set.p, (u32)c.mode), 0u);
        }
        ASSERT_EQ(JQW_HTTPS_FinalCtlPara(set.p), 0u);
        TlsClient client(set.p, server.port(), c.host);
        EXPECT_EQ(client.Handshake(), c.shaken);
    }
}

TEST(HttpsSocketTest, DerCaVerifiesToo)
{
    SServer server({ "-tls1_2" });
    ASSERT_NE(server.port(), 0);
    Set set;
    ASSERT_EQ(JQW_HTTPS_SetTrustCaFile(set.p, P("ca.der").c_str(), JQW_HTTPS_FILETYPE_DER), 0u);
    // No verify mode is set, so this handshake also relies on verification being on from the
    // start.
    ASSERT_EQ(JQW_HTTPS_FinalCtlPara(set.p), 0u);
    TlsClient c(set.p, server.port());
    EXPECT_EQ(c.Handshake(), 1);
}

TEST(HttpsSocketTest, ClientCertificateMode)
{
    // The capital -Verify makes the server demand a client certificate and refuse clients without
    // one. In TLS 1.2 that refusal arrives before the client has finished its handshake, so it
    // shows up as a failed one.
    SServer server({ "-tls1_2", "-Verify", "1", "-CAfile", P("ca.pem") });
    ASSERT_NE(server.port(), 0);
    {
        // The inner block closes the first connection before the second client starts, since
        // s_server deals with one connection at a time.
        VerifiedSet without;
        without.Final();
        TlsClient c(without.p, server.port());
        EXPECT_EQ(c.Handshake(), 0);
    }
    VerifiedSet with;
    // Certificate and key have to be added between construction and Final.
    ASSERT_EQ(JQW_HTTPS_SetCertificateChainFile(with.p, P("cli.pem").c_str(), 1), 0u);
    ASSERT_EQ(JQW_HTTPS_SetPrivateKeyFile(with.p, P("cli.key").c_str(), 1, "secret"), 0u);
    with.Final();
    TlsClient c(with.p, server.port());
    ASSERT_EQ(c.Handshake(), 1);
    EXPECT_EQ(c.Exchange("ping\n", 5), "gnip\n");
}

TEST(HttpsSocketTest, ServerNameChoosesTheServerCertificate)
{
    // s_server switches to the second certificate when the name sent by the client equals
    // -servername. Without a name it shows srv, which does not cover alt.example, so the host
    // check fails.
    SServer server({ "-tls1_2", "-servername", "alt.example", "-cert2", P("alt.pem"), "-key2", P("alt.key") });
    ASSERT_NE(server.port(), 0);
    struct Case {
        const char *sni;
        int shaken;
    };
    // The host checked is alt.example; only with SNI does the server show that certificate.
    for (const Case &c : { Case{ "alt.example", 1 }, Case{ nullptr, 0 } }) {
        SCOPED_TRACE(c.sni == nullptr ? "no SNI" : c.sni);
        VerifiedSet set;
        set.Final();
        TlsClient client(set.p, server.port(), "alt.example", c.sni);
        EXPECT_EQ(client.Handshake(), c.shaken);
    }
}

// What the check function was given, kept in a global because the callback receives only the
// certificate and the user value. The test resets it in each round.
struct CheckSeen {
    int calls = 0;
    u64 user = 0;
    std::string cn;
};
CheckSeen g_seen;
// The answer RecordingCheck gives: 0 accepts the peer, and 1 makes the handshake fail.
int g_checkAnswer = 0;

int RecordingCheck(X509 *peer, u64 user)
{
    g_seen.calls++;
    g_seen.user = user;
    JQW_HTTPS_S_FIELD *field = nullptr;
    if (JQW_HTTPS_GetFieldFromCert(peer, JQW_HTTPS_FIELD_SUBJECT_CN, &field) == 0) {
        // The text is zero-terminated, so it can be assigned as a C string. The copy must happen
        // before the field is destroyed.
        g_seen.cn = static_cast<const char *>(field->data);
        JQW_HTTPS_DestroyField(field);
    }
    return g_checkAnswer;
}

TEST(HttpsSocketTest, CertificateCheckDecidesAndSessionsAreCachedForBoundSets)
{
    SServer server({ "-tls1_2" });
    ASSERT_NE(server.port(), 0);
    SSLSES_destroy();
    ASSERT_EQ(SSLSES_init(), 0u);
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
    // The refusal comes first. In the reverse order, the session cached by the accepted round
    // would still be there when its absence is checked.
    for (int answer : { 1, 0 }) {
        SCOPED_TRACE(answer);
        g_seen = CheckSeen();
        g_checkAnswer = answer;
        VerifiedSet set;
        ASSERT_EQ(JQW_HTTPS_SetVerify(set.p, RecordingCheck), 0u);
        set.Final();
        // Bound through the per-host table, not attached to the socket.
        ASSERT_EQ(JQW_HTTPS_SetCtlParaToUrl(url.c_str(), set.p), 0u);
        {
            // The socket gets no set, so the check function can run only if the set was found
            // through the URL. The block closes the client before the set is unbound and
            // destroyed.
            TlsClient c(nullptr, server.port(), "127.0.0.1", nullptr, 0xA1B2C3D4E5F60718ull);
            EXPECT_EQ(c.Handshake(), answer == 0 ? 1 : 0);
        }
        EXPECT_EQ(g_seen.calls, 1);
        EXPECT_EQ(g_seen.user, 0xA1B2C3D4E5F60718ull);
        EXPECT_EQ(g_seen.cn, "127.0.0.1");
        SSL_SESSION *session = nullptr;
        // A session is kept only when the check accepted the peer; one from a refused peer must
        // not be available for resumption.
        EXPECT_EQ(SSLSES_GetSession(url.c_str(), &session), answer == 0 ? 0u : JQW_HTTPS_ERR_NOT_FOUND);
        SSL_SESSION_free(session);
        // Without this, the next round could not bind its own set, because the host would still be
        // taken.
        ASSERT_EQ(JQW_HTTPS_DeleteCtlParaToUrl(set.p), 0u);
    }
}

TEST(HttpsSocketTest, SocketWithoutUsableSetCannotConnect)
{
    Set open; // never finalised: no context
    const int s = HTTPS_Socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    ASSERT_EQ(SSLSOC_AddSocket(s), 0u);
    // The port stays 0, since the call has to be refused for want of a usable set before the
    // address matters.
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Neither attached nor bound nor default.
    EXPECT_EQ(HTTPS_Connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), (int)JQW_HTTPS_ERR_NOT_FINAL);
    ASSERT_EQ(SSLSOC_SetHnd(s, open.p), 0u);
    EXPECT_EQ(HTTPS_Connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), (int)JQW_HTTPS_ERR_NOT_FINAL);
    // Starts as a non-null dummy, so the null seen afterwards must have been written by the call.
    // It is never dereferenced.
    SSL *ssl = reinterpret_cast<SSL *>(1);
    ASSERT_EQ(SSLSOC_GetSsl(s, &ssl), 0u);
    EXPECT_EQ(ssl, nullptr);
    EXPECT_EQ(HTTPS_Close(s), 0);
    EXPECT_EQ(SSLSOC_IsSslSocket(s), 0);
}

TEST(HttpsSocketTest, SilentPeerFailsTheHandshakeAtTheTimeout)
{
    // A listener that never answers: the kernel completes TCP, TLS never starts.
    int l = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname then reports for the client to
    // use.
    ASSERT_EQ(bind(l, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(listen(l, 4), 0);
    socklen_t len = sizeof(addr);
    ASSERT_EQ(getsockname(l, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    // Handshake stops waiting after 20 seconds with -1, so the library has to report the failure
    // earlier for the result to be 0.
    ASSERT_EQ(JQW_HTTPS_SetSslShakeHandTimeOut(3), 0u);
    VerifiedSet set;
    set.Final();
    TlsClient c(set.p, ntohs(addr.sin_port));
    EXPECT_EQ(c.Handshake(), 0);
    close(l);
}

TEST(HttpsSocketTest, PlainSocketsPassThrough)
{
    int sv[2];
    // Neither end is registered in the TLS table, so the HTTPS functions must behave like the
    // ordinary socket calls.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    EXPECT_EQ(HTTPS_Write(sv[0], "plain", 5, 0), 5);
    // Zero-filled and larger than the five bytes, so the text is terminated for the comparison.
    char buf[8] = {};
    EXPECT_EQ(HTTPS_Read(sv[1], buf, sizeof(buf), 0, nullptr), 5);
    EXPECT_STREQ(buf, "plain");
    int one = 1;
    EXPECT_EQ(HTTPS_SetSockOpt(sv[0], 1, SO_KEEPALIVE, &one, sizeof(one)), 0);
    int v = 0;
    int vlen = sizeof(v);
    EXPECT_EQ(HTTPS_GetSockOpt(sv[0], 1, SO_KEEPALIVE, &v, &vlen), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(HTTPS_Close(sv[0]), 0);
    EXPECT_EQ(HTTPS_Close(sv[1]), 0);
}

TEST(HttpsSocketTest, TunnelPendingCarriesPlainBytes)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    ASSERT_EQ(SSLSOC_AddSocket(sv[0]), 0u);
    // Registered but neither tunnelled nor handshaken: no plain bytes leave.
    EXPECT_EQ(HTTPS_Write(sv[0], "secret", 6, 0), -1);
    int one = 1;
    // Marks the socket as talking to a proxy, which permits plain bytes ahead of the handshake.
    ASSERT_EQ(HTTPS_SetSockOpt(sv[0], 1, HTTPS_SO_PROXY, &one, sizeof(one)), 0);
    EXPECT_EQ(HTTPS_Write(sv[0], "CONNECT", 7, 0), 7);
    char buf[8] = {};
    // Reading exactly seven bytes also proves that nothing of the refused "secret" went out; it
    // would have come first and filled the eight-byte buffer.
    EXPECT_EQ(read(sv[1], buf, sizeof(buf)), 7);
    EXPECT_EQ(HTTPS_Close(sv[0]), 0);
    // This end was never registered, so the ordinary close is enough.
    close(sv[1]);
}

} // namespace
