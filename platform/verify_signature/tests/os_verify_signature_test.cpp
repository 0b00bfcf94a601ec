// Boot-file signature check against the build's key and a foreign key.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "nuvi_testing.h"
#include "os_verify_signature.h"

namespace {

using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::WriteFile;

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Signs a sample boot line with the private key that an environment variable points to, stores the
// signature beside a temporary path and compares the library's status codes for intact, altered
// and malformed input. The fixture loads the key, initialises the library and sets the path before
// each of its tests. The last test does without the fixture and relies on the library's
// process-wide flag still being unset, so it needs a process where no initialisation has
// succeeded.
KeyPtr BuildKey()
{
    const char *path = std::getenv("NUVI_BOOT_SIGNING_KEY");
    FILE *f = path != nullptr ? std::fopen(path, "r") : nullptr;
    EVP_PKEY *key = f != nullptr ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
    if (f != nullptr) {
        std::fclose(f);
    }
    return KeyPtr(key, EVP_PKEY_free);
}

// A fresh key on each call yields signatures of the right length and form that do not match the
// built-in public key.
KeyPtr ForeignKey()
{
    EVP_PKEY *key = nullptr;
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    return KeyPtr(key, EVP_PKEY_free);
}

std::string Sign(EVP_PKEY *key, const std::string &content)
{
    unsigned char sig[64];
    size_t len = sizeof(sig);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    // Ed25519 takes no separate digest, so the digest argument is null and signing is done in one
    // call.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char *>(content.data()), content.size());
    EVP_MD_CTX_free(ctx);
    return std::string(reinterpret_cast<char *>(sig), len);
}

class VerifyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        key_ = BuildKey();
        // A fatal failure here keeps the test body from running, so no test signs with a null key.
        ASSERT_NE(nullptr, key_) << "the build's signing key is missing";
        ASSERT_EQ(0u, OsVerifySignatureInit(dir_.path().c_str(), static_cast<u32>(dir_.path().size())));
        path_ = dir_.file("bootfile");
    }

    u32 Verify(const std::string &content)
    {
        return OsVerifySignature(path_.c_str(), static_cast<u32>(path_.size() + 1), content.c_str(),
                                 static_cast<u32>(content.size()));
    }

    TempDir dir_;
    // A unique_ptr with a function pointer as deleter has no default constructor, so the deleter
    // is named here.
    KeyPtr key_{nullptr, EVP_PKEY_free};
    std::string path_;
    const std::string content_ = "omconfig nuvi_om_config_server NuviConfigTaskMain 0 10\n";
};

TEST_F(VerifyTest, AcceptsTheContentSignedWithTheBuildKey)
{
    WriteFile(path_ + ".sig", Sign(key_.get(), content_));
    EXPECT_EQ(OS_VERIFY_OK, Verify(content_));
}

TEST_F(VerifyTest, RefusesAnyChange)
{
    std::string sig = Sign(key_.get(), content_);
    std::string flippedContent = content_;
    flippedContent[3] ^= 0x01;
    std::string flippedSig = sig;
    flippedSig[10] ^= 0x01;
    struct {
        const char *what;
        std::string sig;
        std::string content;
        u32 result;
    } cases[] = {
        {"content byte flipped", sig, flippedContent, OS_VERIFY_ERR_MISMATCH},
        {"signature byte flipped", flippedSig, content_, OS_VERIFY_ERR_MISMATCH},
        {"content cut", sig, content_.substr(0, content_.size() - 1), OS_VERIFY_ERR_MISMATCH},
        {"foreign key", Sign(ForeignKey().get(), content_), content_, OS_VERIFY_ERR_MISMATCH},
        {"short signature", sig.substr(0, 63), content_, OS_VERIFY_ERR_SIG_LEN},
        {"long signature", sig + "x", content_, OS_VERIFY_ERR_SIG_LEN},
        {"empty signature", "", content_, OS_VERIFY_ERR_SIG_LEN},
    };
    for (const auto &c : cases) {
        WriteFile(path_ + ".sig", c.sig);
        EXPECT_EQ(c.result, Verify(c.content)) << c.what;
    }
}

TEST_F(VerifyTest, RefusesAMissingSignatureAndBadArguments)
{
    // Has to run before the signature is written, while the file is still absent.
    EXPECT_EQ(OS_VERIFY_ERR_NO_SIG, Verify(content_));
    WriteFile(path_ + ".sig", Sign(key_.get(), content_));
    EXPECT_EQ(OS_VERIFY_ERR_PARAM, OsVerifySignature(nullptr, 5, "x", 1));
    EXPECT_EQ(OS_VERIFY_ERR_PARAM, OsVerifySignature(path_.c_str(), 0, content_.c_str(), 1));
    // One short: strnlen gives size(), and size() + 1 differs from the length passed.
    EXPECT_EQ(OS_VERIFY_ERR_PARAM, OsVerifySignature(path_.c_str(), static_cast<u32>(path_.size()),
                                                     content_.c_str(), 1))
        << "the length must count the terminator";
    // A size of 0 does not excuse null content.
    EXPECT_EQ(OS_VERIFY_ERR_PARAM, OsVerifySignature(path_.c_str(), static_cast<u32>(path_.size() + 1), nullptr, 0));
    std::string longPath(300, 'a');
    // 300 characters plus the terminator make 301, above the limit of 256.
    EXPECT_EQ(OS_VERIFY_ERR_PARAM, OsVerifySignature(longPath.c_str(), 301, "x", 1));
    EXPECT_EQ(OS_VERIFY_ERR_PARAM, OsVerifySignatureInit(nullptr, 4));
    EXPECT_EQ(OS_VERIFY_ERR_PARAM, OsVerifySignatureInit("/tmp", 257));
}

// Registered as a test run of its own, so that no Init of this process came before.
TEST(VerifyBeforeInit, IsRefused)
{
    // The arguments must be valid, as they are checked before the flag: "/tmp/x" is 6 characters,
    // so 7 with its terminator.
    EXPECT_EQ(OS_VERIFY_ERR_NOT_INIT, OsVerifySignature("/tmp/x", 7, "x", 1));
}

}  // namespace
