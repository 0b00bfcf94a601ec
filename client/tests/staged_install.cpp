#include "staged_install.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace staged_install {
namespace {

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
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0) {
        return std::string();
    }
    std::string build(exe, static_cast<size_t>(n));
    for (int up = 0; up < 3; ++up) {
        build = build.substr(0, build.rfind('/'));
    }
    return build;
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

bool Stage(const std::string &install, const std::string &bootFile, std::string *error)
{
    for (const std::string &d : {install, install + "/config", install + "/config/om", install + "/config/os",
                                 install + "/config/ca"}) {
        if (mkdir(d.c_str(), 0700) != 0) {
            return Fail(error, "cannot make " + d + ": " + std::strerror(errno));
        }
    }
    for (const char *f : {"config_default.xml", "config_capability.xml", "log_config.xml"}) {
        std::string shipped;
        if (!ReadWhole(std::string(NUVI_SOURCE_DIR "/config/om/") + f, &shipped) || shipped.empty() ||
            !WriteWhole(install + "/config/om/" + f, shipped)) {
            return Fail(error, std::string("cannot copy config/om/") + f);
        }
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
    if (!ReadWhole(BuildDir() + "/keys/endpoint_ca.pem", &ca) || ca.empty() ||
        !WriteWhole(install + "/config/ca/pontivar_endpoint_ca.pem", ca)) {
        return Fail(error, "cannot copy the build's endpoint CA");
    }
    return true;
}

}  // namespace staged_install
