/*
 * Lays out an install tree from the source and build folders, and makes the signed and issued
 * pieces that go with it through OpenSSL. Stage copies the configuration first, then signs the
 * boot text with SignBootFile, writes text and signature side by side, and adds the endpoint CA
 * last. IssueEndpointCert can be called without Stage, but signs with the CA that Stage installs,
 * so its certificates chain to the one in the tree. Failures come back as false or an empty
 * string, and files written before a failure stay where they are.
 */
#include "staged_install.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>

namespace staged_install {
namespace {

namespace fs = std::filesystem;

// Leaves *out alone when the file cannot be opened. An empty file is a success with an empty
// string, which is why Stage tests the CA text for emptiness itself.
bool ReadWhole(const std::string &path, std::string *out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    *out = text.str();
    return true;
}

// Replaces earlier content. The stream buffers, so the flush comes before the result is judged; a
// full disk might otherwise show only after true had been returned.
bool WriteWhole(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return static_cast<bool>(out.flush());
}

// Returns false so that a caller can report and leave in one statement. A null error is allowed
// and drops the text.
bool Fail(std::string *error, const std::string &what)
{
    if (error != nullptr) {
        *error = what;
    }
    return false;
}

}  // namespace

std::string BuildDir()
{
    if (const char *dir = std::getenv("NUVI_TEST_BINARY_DIR")) {
        return dir;
    }
    return NUVI_BINARY_DIR;
}

std::string SignBootFile(const std::string &content)
{
    // The variable holds the path of a key file, not the key itself.
    const char *env = std::getenv("NUVI_BOOT_SIGNING_KEY");
    const std::string keyPath = env != nullptr ? std::string(env) : BuildDir() + "/keys/boot_signing_key.pem";
    FILE *f = std::fopen(keyPath.c_str(), "r");
    if (f == nullptr) {
        return std::string();
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr),
                                                             &EVP_PKEY_free);
    std::fclose(f);
    if (key == nullptr) {
        return std::string();
    }
    // An Ed25519 signature is 64 bytes. len goes in as the room available and comes back as the
    // length written.
    std::string sig(64, '\0');
    size_t len = sig.size();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing, and OpenSSL offers it through the
    // one-shot EVP_DigestSign alone, without update calls.
    const bool ok = ctx != nullptr && EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
                    EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(&sig[0]), &len,
                                   reinterpret_cast<const unsigned char *>(content.data()), content.size()) == 1;
    // Guards against a key of another kind: a 2048-bit RSA signature needs 256 bytes, does not
    // fit, and ends as an empty string.
    return ok && len == sig.size() ? sig : std::string();
}

// An unreadable file and an empty one look the same to the caller; Stage refuses both as "no boot
// file".
std::string ShippedBootFile()
{
    std::string boot;
    return ReadWhole(std::string(NUVI_SOURCE_DIR) + "/config/os/bootfile", &boot) ? boot : std::string();
}

// Gives the path, not the PEM text, and does not look whether the file is there; those who open it
// find out.
std::string EndpointCaCert()
{
    return BuildDir() + "/keys/endpoint_ca.pem";
}

std::string EndpointCaKey()
{
    return BuildDir() + "/keys/endpoint_ca.key";
}

namespace {

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;
using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Reads the first certificate in the file. A missing file and one that does not parse both give
// null, and the null pointer never reaches the deleter.
X509Ptr ReadCert(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "r");
    X509Ptr cert(f != nullptr ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr, &X509_free);
    if (f != nullptr) {
        std::fclose(f);
    }
    return cert;
}

KeyPtr ReadKey(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "r");
    KeyPtr key(f != nullptr ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
    if (f != nullptr) {
        std::fclose(f);
    }
    return key;
}

// X509_add_ext stores a copy, so the extension is freed here whether or not it was added; freeing
// null does nothing. The position -1 appends. value uses the syntax of OpenSSL's configuration
// files, such as "critical,CA:FALSE".
bool AddExtension(X509 *cert, X509V3_CTX *ctx, int nid, const std::string &value)
{
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value.c_str());
    const bool ok = ext != nullptr && X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

}  // namespace

// address has to be an IP address: it goes into an "IP:" alternative name, and a host name there
// makes AddExtension fail.
bool IssueEndpointCert(const std::string &address, const std::string &certFile, const std::string &keyFile)
{
    const X509Ptr ca = ReadCert(EndpointCaCert());
    const KeyPtr caKey = ReadKey(EndpointCaKey());
    if (ca == nullptr || caKey == nullptr) {
        return false;
    }
    const KeyPtr key(EVP_RSA_gen(2048), &EVP_PKEY_free);
    const X509Ptr cert(X509_new(), &X509_free);
    uint64_t serial = 0;
    // One && chain, so the first failure skips the rest. Version 2 is how X.509 encodes v3, which
    // extensions require. The shift clears the serial's top bit, so it stays positive in eight
    // bytes: all ones become 0x7fffffffffffffff. Validity starts an hour back, which tolerates a
    // peer whose clock is slightly behind.
    bool ok = key != nullptr && cert != nullptr &&
              RAND_bytes(reinterpret_cast<unsigned char *>(&serial), sizeof(serial)) == 1 &&
              X509_set_version(cert.get(), 2) == 1 &&
              ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), serial >> 1) == 1 &&
              X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr &&
              X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2 * 86400) != nullptr &&
              X509_set_pubkey(cert.get(), key.get()) == 1 &&
              X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                                         reinterpret_cast<const unsigned char *>(address.c_str()), -1, -1, 0) == 1 &&
              X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get())) == 1;
    if (ok) {
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, ca.get(), cert.get(), nullptr, nullptr, 0);
        // The signature covers the extensions, so signing has to come last.
        ok = AddExtension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:FALSE") &&
             AddExtension(cert.get(), &ctx, NID_subject_alt_name, "IP:" + address) &&
             X509_sign(cert.get(), caKey.get(), EVP_sha256()) > 0;
    }
    // Opened only after the certificate is complete, so an earlier failure leaves an existing file
    // as it was.
    FILE *certOut = ok ? std::fopen(certFile.c_str(), "w") : nullptr;
    ok = certOut != nullptr && PEM_write_X509(certOut, cert.get()) == 1;
    if (certOut != nullptr) {
        // fclose stands first so that it runs even when ok is already false, and it reports write
        // errors held back by buffering.
        ok = std::fclose(certOut) == 0 && ok;
    }
    FILE *keyOut = ok ? std::fopen(keyFile.c_str(), "w") : nullptr;
    // The mode is narrowed while the file is still empty, before the key is written into it.
    ok = keyOut != nullptr && chmod(keyFile.c_str(), 0600) == 0 &&
         PEM_write_PrivateKey(keyOut, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (keyOut != nullptr) {
        ok = std::fclose(keyOut) == 0 && ok;
    }
    return ok;
}

namespace {

// The regular files of folder from into folder to (made when missing).
bool CopyFiles(const std::string &from, const std::string &to, std::string *error)
{
    std::error_code ec;
    fs::create_directories(to, ec);
    for (const fs::directory_entry &e : fs::directory_iterator(from, ec)) {
        // Subfolders are not entered, so Stage needs a call of its own for config/audio/raw.
        if (e.is_regular_file()) {
            fs::copy_file(e.path(), to + "/" + e.path().filename().string(), fs::copy_options::overwrite_existing,
                          ec);
        }
        if (ec) {
            return Fail(error, "cannot copy " + e.path().string() + ": " + ec.message());
        }
    }
    // A folder that cannot be opened yields no entries but sets ec, so the loop is skipped and the
    // error is reported here.
    return !ec || Fail(error, "cannot read " + from + ": " + ec.message());
}

}  // namespace

// Can be run again on the same tree: existing folders are no error and files are overwritten.
// Files that no longer have a source are not removed.
bool Stage(const std::string &install, const std::string &bootFile, std::string *error)
{
    std::error_code ec;
    for (const char *d : {"/config/om", "/config/os", "/config/ca"}) {
        fs::create_directories(install + d, ec);
        if (ec) {
            return Fail(error, "cannot make " + install + d + ": " + ec.message());
        }
    }
    const std::string shipped = std::string(NUVI_SOURCE_DIR) + "/config/om";
    size_t copied = 0;
    for (const fs::directory_entry &e : fs::directory_iterator(shipped, ec)) {
        if (!e.is_regular_file()) {
            continue;
        }
        fs::copy_file(e.path(), install + "/config/om/" + e.path().filename().string(),
                      fs::copy_options::overwrite_existing, ec);
        if (ec) {
            return Fail(error, "cannot copy " + e.path().string() + ": " + ec.message());
        }
        ++copied;
    }
    // Counting the copies makes an empty source folder a failure too, as ec alone would stay
    // clear.
    if (ec || copied == 0) {
        return Fail(error, "cannot read the shipped configuration in " + shipped);
    }
    // The video and audio engines' files, as the install rules place them.
    for (const char *d : {"/config/video", "/config/audio"}) {
        if (!CopyFiles(std::string(NUVI_SOURCE_DIR) + d, install + d, error)) {
            return false;
        }
    }
    // The speaker's prompt tones, which the build writes, as installed.
    if (!CopyFiles(BuildDir() + "/config/audio/raw", install + "/config/audio/raw", error)) {
        return false;
    }
    // The legal documents the agreement viewer shows, as installed.
    if (!CopyFiles(std::string(NUVI_SOURCE_DIR) + "/client/resources/legal", install + "/config", error)) {
        return false;
    }
    // Relies on config/audio, which the loop above has made by now.
    fs::copy_file(std::string(NUVI_SOURCE_DIR) + "/audio/engine/aec/vad/nuvi_vad_model.bin",
                  install + "/config/audio/nuvi_vad_model.bin", fs::copy_options::overwrite_existing, ec);
    if (ec) {
        return Fail(error, "cannot copy the VAD model: " + ec.message());
    }
    if (bootFile.empty()) {
        return Fail(error, "no boot file");
    }
    // Signing precedes both writes, so a missing key leaves no new boot file without its
    // signature. The signed bytes are exactly those written, as WriteWhole uses binary mode.
    const std::string sig = SignBootFile(bootFile);
    if (sig.empty()) {
        return Fail(error, "the build's boot signing key is missing");
    }
    if (!WriteWhole(install + "/config/os/bootfile", bootFile) ||
        !WriteWhole(install + "/config/os/bootfile.sig", sig)) {
        return Fail(error, "cannot write the boot file");
    }
    std::string ca;
    if (!ReadWhole(EndpointCaCert(), &ca) || ca.empty() ||
        !WriteWhole(install + "/config/ca/pontivar_endpoint_ca.pem", ca)) {
        return Fail(error, "cannot copy the build's endpoint CA");
    }
    return true;
}

}  // namespace staged_install
