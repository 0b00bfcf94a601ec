#include "staged_install.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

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

bool WriteWhole(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return static_cast<bool>(out.flush());
}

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
    std::string sig(64, '\0');
    size_t len = sig.size();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    const bool ok = ctx != nullptr && EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
                    EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(&sig[0]), &len,
                                   reinterpret_cast<const unsigned char *>(content.data()), content.size()) == 1;
    return ok && len == sig.size() ? sig : std::string();
}

std::string ShippedBootFile()
{
    std::string boot;
    return ReadWhole(std::string(NUVI_SOURCE_DIR) + "/config/os/bootfile", &boot) ? boot : std::string();
}

std::string EndpointCaCert()
{
    return BuildDir() + "/keys/endpoint_ca.pem";
}

std::string EndpointCaKey()
{
    return BuildDir() + "/keys/endpoint_ca.key";
}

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
    if (ec || copied == 0) {
        return Fail(error, "cannot read the shipped configuration in " + shipped);
    }
    if (bootFile.empty()) {
        return Fail(error, "no boot file");
    }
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
