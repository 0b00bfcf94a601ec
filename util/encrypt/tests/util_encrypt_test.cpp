/*
 * Tests a C encryption library by comparing its output with fixed vectors, with libcrypto and with
 * files written by the openssl program, then feeding it refused input. Small wrappers turn the C
 * calls for base64 and hex into std::string values, so most checks are plain comparisons. Two
 * fixtures carry state: one routes both log hooks of the library into a shared line buffer and
 * undoes this afterwards, the other adds a fixed key, IV and temporary directory. The log hooks
 * and the random callback are global to the library, so a test that changes them has to leave them
 * reset. Several tests need an openssl executable that can be run by name.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "nuvi_encrypt.h"
#include "nuvi_strfile.h"
#include "nuvi_testing.h"
#include "os_mem.h"

namespace {

using nuvi::testing::FileExists;
using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::WriteFile;

// Global because the log hooks take a plain function pointer, which can carry no state of its own.
// The Logs fixture empties it before each of its tests.
std::vector<std::string> g_lines;
void Capture(const char *text) { g_lines.emplace_back(text); }

// Searches all lines captured since the last clear, so a message logged earlier in the same test
// still counts. A test that expects the same text from a later call, or expects it to be absent,
// must clear g_lines first.
bool Logged(const std::string &text)
{
    for (const std::string &l : g_lines) {
        if (l.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Runs the openssl program with fixed arguments; true when it exits 0.
bool RunOpenssl(std::vector<std::string> args)
{
    // The program name goes in front as the first argument. The vector was taken by value, so the
    // caller's list stays as it was.
    args.insert(args.begin(), "openssl");
    return nuvi::testing::RunProgram(args);
}

// Gives two lower-case digits per byte without separators, the form that the -K and -iv options of
// openssl enc accept and in which the expected digest is written.
std::string Hex(const u8 *p, size_t n)
{
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; i++) {
        snprintf(b, sizeof(b), "%02x", p[i]);
        s += b;
    }
    return s;
}

std::string Encode(const std::string &in)
{
    char *out = nullptr;
    i32 n = NUVI_BASE64Encode(in.data(), static_cast<u32>(in.size()), &out);
    // A null result becomes an empty string, so n is used as a length only when there is a buffer
    // behind it.
    std::string s = out == nullptr ? "" : std::string(out, static_cast<size_t>(n));
    NUVI_BASE64Free(&out);
    return s;
}

// Decoded bytes, or "<fail>" when the call gives 0 with a null result.
std::string Decode(const std::string &in)
{
    // The pointer starts as a non-null dummy, so a failing call passes only if it writes null
    // itself. If the dummy or a buffer remains after a return of 0, the result is "<leak>", which
    // matches no expected text.
    char *out = reinterpret_cast<char *>(1);
    i32 n = NUVI_BASE64Decode(in.data(), static_cast<u32>(in.size()), &out);
    if (n == 0) {
        return out == nullptr ? "<fail>" : "<leak>";
    }
    std::string s(out, static_cast<size_t>(n));
    // The decoder puts a zero after the n decoded bytes, so its buffer holds at least n + 1 bytes
    // and text can be read as a C string.
    EXPECT_EQ('\0', out[n]);
    NUVI_BASE64Free(&out);
    EXPECT_EQ(nullptr, out);
    return s;
}

// Installs Capture in both log hooks and starts with no captured lines. TearDown also removes the
// random callback, because an ASSERT that ends a test early would otherwise leave FailingRandom in
// place for the tests after it.
class Logs : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_lines.clear();
        NUVI_ENCRYPT_RegisterLogFunc(Capture);
        NUVI_EncryptRegisterLog(Capture);
    }
    void TearDown() override
    {
        NUVI_ENCRYPT_RegisterLogFunc(nullptr);
        NUVI_EncryptRegisterLog(nullptr);
        NUVI_CPYPT_SetGenRandomCallBack(nullptr);
    }
};

TEST(Base64, EncodesTheRfcVectors)
{
    struct Case {
        const char *plain;
        const char *coded;
    };
    for (const Case &c : { Case{ "f", "Zg==" }, Case{ "fo", "Zm8=" }, Case{ "foo", "Zm9v" },
                           Case{ "foob", "Zm9vYg==" }, Case{ "fooba", "Zm9vYmE=" }, Case{ "foobar", "Zm9vYmFy" } }) {
        // "f" is 0x66, bits 01100110. The first six give 25, 'Z'; the remaining 10 is filled up to
        // 100000, which is 32, 'g'; two '=' complete the group of four.
        EXPECT_EQ(c.coded, Encode(c.plain)) << c.plain;
        EXPECT_EQ(c.plain, Decode(c.coded)) << c.coded;
    }
    // The length is given because the first byte is zero and would end the string at once.
    const std::string all = std::string("\x00\xff\xfe\x80\x7f", 5);
    EXPECT_EQ(all, Decode(Encode(all)));
    // The dummy pointer shows that empty input and a null input both set the result to null
    // besides returning 0.
    char *out = reinterpret_cast<char *>(1);
    EXPECT_EQ(0, NUVI_BASE64Encode("", 0, &out));
    EXPECT_EQ(nullptr, out);
    out = reinterpret_cast<char *>(1);
    EXPECT_EQ(0, NUVI_BASE64Encode(nullptr, 3, &out));
    EXPECT_EQ(nullptr, out);
}

// Every 12-bit value in both halves of a group, then each tail length.
TEST(Base64, EncodingEqualsOpensslForEveryGroupAndTail)
{
    std::string groups;
    for (u32 v = 0; v < 4096; v++) {
        // The upper half counts up while the lower counts down, so each half takes all 4096
        // values. For v = 1 the group is 0x001FFE, stored as the bytes 00 1F FE.
        const u32 group = (v << 12) | (4095u - v);
        groups += static_cast<char>(group >> 16);
        groups += static_cast<char>(group >> 8);
        groups += static_cast<char>(group);
    }
    for (size_t tail : { 0u, 1u, 2u }) {
        // The 4096 groups make 12288 bytes, a multiple of three, so tail alone decides the
        // padding: none, "==" or "=".
        const std::string in = groups + std::string("\xff\x01", tail);
        // A partial last group needs four characters more than in.size() / 3 * 4, and
        // EVP_EncodeBlock adds a zero, so five extra bytes are used of the eight.
        std::vector<unsigned char> expected(in.size() / 3 * 4 + 8);
        const int n = EVP_EncodeBlock(expected.data(), reinterpret_cast<const unsigned char *>(in.data()),
                                      static_cast<int>(in.size()));
        EXPECT_EQ(std::string(reinterpret_cast<char *>(expected.data()), static_cast<size_t>(n)), Encode(in))
            << "tail " << tail;
        EXPECT_EQ(in, Decode(Encode(in))) << "tail " << tail;
    }
}

TEST(Base64, DecodingSkipsLineBreaksAndTakesUrlSafeCharacters)
{
    struct Case {
        std::string coded;
        std::string plain;
    };
    // In "-_-_" the characters stand for 62, 63, 62, 63, that is 111110 111111 111110 111111,
    // which regroups to fb ff bf; '+' and '/' give the same. A character outside the alphabet
    // rejects the whole text, even after a complete group. Input that yields no byte at all, such
    // as "Z" or "====", is reported like a failure.
    const Case cases[] = {
        { "Zm9v\r\nYmFy", "foobar" },
        { "Zm9\nvYm\rFy\r\n", "foobar" },
        { "Zm9vYmFy", "foobar" },
        { "-_-_", "\xfb\xff\xbf" },
        { "+/+/", "\xfb\xff\xbf" },
        { "Zg", "f" },                       // unpadded tail of two
        { std::string("Zm8\0=", 5), "fo" },  // zero bytes are skipped
        { "Zm9vY", "foo" },                  // a lone last character gives nothing
        { "*Zm9v", "<fail>" },
        { "Zm9v*", "<fail>" },
        { "Zm 9v", "<fail>" },
        { "Z", "<fail>" },
        { "====", "<fail>" },
        { "", "<fail>" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.plain, Decode(c.coded)) << c.coded;
    }
}

TEST(Digest, Sha256InOneCallAndInSteps)
{
    const std::string abc = "abc";
    const std::string want = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    u8 md[32];
    u32 len = 0;
    ASSERT_EQ(1, NUVI_CRYPT_digest(0, abc.data(), 3, md, &len));
    EXPECT_EQ(32u, len);
    EXPECT_EQ(want, Hex(md, len));
    // 0x10000 has zero in its low 16 bits, so it selects algorithm 0 just as plain 0 does.
    EXPECT_EQ(32, NUVI_CRYPT_MD_size(0x10000));  // only the low 16 bits name the algorithm
    EXPECT_EQ(-1, NUVI_CRYPT_MD_size(1));
    EXPECT_EQ(0, NUVI_CRYPT_digest(1, abc.data(), 3, md, &len));

    NuviDigestCtx *ctx = nullptr;
    ASSERT_EQ(1, NUVI_CRYPT_digestInit(&ctx, 0));
    EXPECT_EQ(1, NUVI_CRYPT_digestUpdate(ctx, "a", 1));
    EXPECT_EQ(1, NUVI_CRYPT_digestUpdate(ctx, "bc", 2));
    // Cleared so that the length checked below can only come from digestFinal.
    len = 0;
    EXPECT_EQ(1, NUVI_CRYPT_digestFinal(&ctx, md, &len));
    EXPECT_EQ(nullptr, ctx);
    EXPECT_EQ(want, Hex(md, len));

    EXPECT_EQ(0, NUVI_CRYPT_digestInit(&ctx, 1));
    EXPECT_EQ(nullptr, ctx);
    // The pointer is null here, so this checks that finishing without a context is refused.
    EXPECT_EQ(0, NUVI_CRYPT_digestFinal(&ctx, md, &len));

    // A failing final still frees the context and clears the pointer.
    ASSERT_EQ(1, NUVI_CRYPT_digestInit(&ctx, 0));
    EXPECT_EQ(0, NUVI_CRYPT_digestFinal(&ctx, nullptr, &len));
    EXPECT_EQ(nullptr, ctx);

    // After a reset the context must be initialised again.
    ASSERT_EQ(1, NUVI_CRYPT_digestInit(&ctx, 0));
    EXPECT_EQ(1, NUVI_CRYPT_digestReset(ctx));
    EXPECT_EQ(0, NUVI_CRYPT_digestUpdate(ctx, "a", 1));
    // Only digestFinal releases the context by itself; this one never reaches it and has to be
    // freed by hand.
    NUVI_CRYPT_digestFree(&ctx);
}

// Fixed key and IV make the ciphertext repeatable, so it can be compared byte for byte with what
// the openssl program writes for the same values.
class Cipher : public Logs {
protected:
    TempDir dir;
    u8 key[32];
    u8 iv[16];
    void SetUp() override
    {
        // This SetUp overrides the one of Logs, so the base version must be called here or no log
        // lines would be captured.
        Logs::SetUp();
        for (int i = 0; i < 32; i++) {
            // The cast keeps the low eight bits: i = 1 gives 0x14, and i = 15 gives 0x102, stored
            // as 0x02.
            key[i] = static_cast<u8>(0x11 * i + 3);
        }
        for (int i = 0; i < 16; i++) {
            iv[i] = static_cast<u8>(0xa0 + i);
        }
    }
};

TEST_F(Cipher, TextEncryptionEqualsTheOpensslProgram)
{
    const std::string text = "fifteen chars!!";
    ASSERT_EQ(15u, text.size());
    u8 out[64];
    u32 outLen = 0;
    ASSERT_EQ(0u, NUVI_CPYPT_Encrypt(0, key, 32, iv, 16, text.c_str(), 15, out, &outLen, sizeof(out)));
    // The text is encrypted with its terminating zero: 15 + 1 = 16 bytes. That fills a block
    // exactly, so the padding adds a whole further block and the result is 32 bytes.
    EXPECT_EQ(32u, outLen);

    WriteFile(dir.file("plain"), std::string(text.c_str(), 16));  // the text and its zero
    ASSERT_TRUE(RunOpenssl({ "enc", "-aes-256-cbc", "-K", Hex(key, 32), "-iv", Hex(iv, 16), "-in", dir.file("plain"),
                             "-out", dir.file("cipher") }));
    EXPECT_EQ(ReadFile(dir.file("cipher")), std::string(reinterpret_cast<char *>(out), outLen));

    char back[64];
    u32 backLen = 0;
    ASSERT_EQ(0u, NUVI_CPYPT_Decrypt(0, key, 32, iv, 16, out, outLen, back, &backLen, sizeof(back)));
    // The zero is decrypted too but not counted, so the length is again 15 while back can be read
    // as a C string.
    EXPECT_EQ(15u, backLen);
    EXPECT_EQ(text, back);
}

TEST_F(Cipher, BinaryRoundTripsForBothKeySizes)
{
    struct Case {
        u32 id;
        const char *name;
        u32 keyLen;
    };
    for (const Case &c : { Case{ 0, "-aes-256-cbc", 32 }, Case{ 1, "-aes-128-cbc", 16 } }) {
        const std::string data(37, '\x5a');
        u8 out[64];
        u32 outLen = 0;
        ASSERT_EQ(0u, NUVI_CPYPT_EncryptForBinary(c.id, key, c.keyLen, iv, 16,
                                                  reinterpret_cast<const u8 *>(data.data()), 37, out, &outLen));
        // The binary calls add no zero: 37 bytes are padded to the next multiple of 16, which is
        // 48.
        EXPECT_EQ(48u, outLen);
        WriteFile(dir.file("bin"), data);
        ASSERT_TRUE(RunOpenssl({ "enc", c.name, "-K", Hex(key, c.keyLen), "-iv", Hex(iv, 16), "-in", dir.file("bin"),
                                 "-out", dir.file("bin.enc") }));
        EXPECT_EQ(ReadFile(dir.file("bin.enc")), std::string(reinterpret_cast<char *>(out), outLen)) << c.name;
        u8 back[64];
        u32 backLen = 0;
        ASSERT_EQ(0u, NUVI_CPYPT_DecryptForBinary(c.id, key, c.keyLen, iv, 16, out, outLen, back, &backLen));
        EXPECT_EQ(data, std::string(reinterpret_cast<char *>(back), backLen));
        EXPECT_EQ(c.keyLen, NUVI_CRYPT_GetkeyLen(c.id));
        EXPECT_EQ(16u, NUVI_CRYPT_GetblockSize(c.id));
    }
    EXPECT_EQ(32u, NUVI_CRYPT_GetivLen(0));  // reports the key length
    EXPECT_EQ(0u, NUVI_CRYPT_GetkeyLen(2));
    EXPECT_EQ(0u, NUVI_CRYPT_GetblockSize(2));
}

TEST_F(Cipher, RefusesBadArgumentsAndWrongKeys)
{
    const char *text = "secret text";
    u8 out[64];
    u32 outLen = 0;
    EXPECT_EQ(1u, NUVI_CPYPT_Encrypt(2, key, 32, iv, 16, text, 11, out, &outLen, sizeof(out)));
    EXPECT_EQ(1u, NUVI_CPYPT_Encrypt(0, key, 16, iv, 16, text, 11, out, &outLen, sizeof(out)));  // short key
    EXPECT_EQ(1u, NUVI_CPYPT_Encrypt(0, key, 32, iv, 16, nullptr, 11, out, &outLen, sizeof(out)));
    // Eleven characters and the zero are 12 bytes, padded to 16. A capacity of 15 is therefore
    // refused, and the next call succeeds with exactly 16.
    EXPECT_EQ(1u, NUVI_CPYPT_Encrypt(0, key, 32, iv, 16, text, 11, out, &outLen, 15));  // out too small
    ASSERT_EQ(0u, NUVI_CPYPT_Encrypt(0, key, 32, iv, 16, text, 11, out, &outLen, 16));

    char back[64];
    // An arbitrary mark: the checks below expect every refused decryption to leave the length
    // untouched.
    u32 backLen = 77;
    EXPECT_EQ(1u, NUVI_CPYPT_Decrypt(0, key, 32, iv, 16, out, outLen, nullptr, &backLen, sizeof(back)));
    // The output must have room for the full ciphertext length, 16 bytes here, although only 12
    // bytes of content come out.
    EXPECT_EQ(1u, NUVI_CPYPT_Decrypt(0, key, 32, iv, 16, out, outLen, back, &backLen, outLen - 1));
    // Fifteen bytes are no whole number of blocks, so they cannot be a CBC ciphertext.
    EXPECT_EQ(1u, NUVI_CPYPT_Decrypt(0, key, 32, iv, 16, out, outLen - 1, back, &backLen, sizeof(back)));
    u8 wrong[32];
    memcpy(wrong, key, 32);
    // One flipped bit is enough to garble the decrypted block. Key, IV and text are all fixed, so
    // the outcome is the same on each run and does not depend on chance padding.
    wrong[0] ^= 1;
    // Zeroed beforehand so that any byte a failed run leaves in the buffer shows up in the
    // comparison below.
    std::memset(back, 0, sizeof(back));
    if (NUVI_CPYPT_Decrypt(0, wrong, 32, iv, 16, out, outLen, back, &backLen, sizeof(back)) == 0) {
        ADD_FAILURE() << "decrypted under a wrong key";
    }
    EXPECT_EQ(77u, backLen);
    EXPECT_EQ(std::string(sizeof(back), '\0'), std::string(back, sizeof(back)));  // nothing of a failed run left

    // Binary data without the text's zero is no text.
    u8 bin[16];
    u32 binLen = 0;
    ASSERT_EQ(0u, NUVI_CPYPT_EncryptForBinary(0, key, 32, iv, 16, reinterpret_cast<const u8 *>("abc"), 3, bin, &binLen));
    // The decryption itself succeeds here, but the last byte of the content is 'c' and not zero,
    // so the text variant refuses it.
    EXPECT_EQ(1u, NUVI_CPYPT_Decrypt(0, key, 32, iv, 16, bin, binLen, back, &backLen, sizeof(back)));
}

i32 FixedRandom(u8 *buf, u32 len)
{
    std::memset(buf, 0x42, len);
    return 0;
}
// Returns 5 and not 1, so a test can tell the callback's own code, which RealRandom passes on,
// from the library's general error value.
i32 FailingRandom(u8 *, u32) { return 5; }

TEST_F(Logs, RandomBytesUseTheInstalledGenerator)
{
    u8 buf[8] = { 0 };
    EXPECT_EQ(1u, NUVI_CPYPT_RealRandom(nullptr, 8));
    EXPECT_EQ(1u, NUVI_CPYPT_RealRandom(buf, 0));
    EXPECT_EQ(0u, NUVI_CPYPT_RealRandom(buf, sizeof(buf)));
    NUVI_CPYPT_SetGenRandomCallBack(FixedRandom);
    EXPECT_EQ(0u, NUVI_CPYPT_RealRandom(buf, sizeof(buf)));
    EXPECT_EQ(std::string(8, '\x42'), std::string(reinterpret_cast<char *>(buf), 8));
    NUVI_CPYPT_SetGenRandomCallBack(FailingRandom);
    EXPECT_EQ(5u, NUVI_CPYPT_RealRandom(buf, sizeof(buf)));
    NUVI_CPYPT_SetGenRandomCallBack(nullptr);
    NUVI_CPYPT_Cleanup();
    // Drawing bytes must work again after the cleanup, without any separate initialisation.
    EXPECT_EQ(0u, NUVI_CPYPT_RealRandom(buf, sizeof(buf)));
}

TEST_F(Logs, ProtectedTextNeedsRoomForItsPaddedLength)
{
    const char *text = "fifteen chars!!";
    u8 key[32];
    u8 iv[16];
    u8 out[32];
    struct Case {
        u32 capacity;
        u32 ret;
        u32 outLen;
    };
    for (const Case &c : { Case{ 31, 1, 0 }, Case{ 32, 0, 32 } }) {
        // outLen goes in as the room available and comes back as the length written, or 0 on
        // failure. The 15 characters and their zero need 32 bytes after padding, so 31 is refused.
        // It has to be set again before each call.
        u32 outLen = c.capacity;
        EXPECT_EQ(c.ret, NUVI_CommonEncrypt(text, 15, key, 32, iv, 16, out, &outLen, sizeof(out))) << c.capacity;
        EXPECT_EQ(c.outLen, outLen) << c.capacity;
    }
    char back[32];
    u32 backLen = 0;
    u32 outLen = 32;
    // key and iv are filled by this call, so the decryption below must use the same two buffers.
    ASSERT_EQ(0u, NUVI_CommonEncrypt(text, 15, key, 32, iv, 16, out, &outLen, sizeof(out)));
    ASSERT_EQ(0u, NUVI_CommonDecrypt(out, outLen, key, 32, iv, 16, back, &backLen, sizeof(back)));
    EXPECT_EQ(15u, backLen);
    EXPECT_STREQ(text, back);

    // An empty text, a failed draw of the key, a key buffer shorter than AES-256 needs.
    outLen = 32;
    // An empty text is no error: the call succeeds with a ciphertext length of 0, and decrypting
    // that length gives an empty string.
    EXPECT_EQ(0u, NUVI_CommonEncrypt("", 0, key, 32, iv, 16, out, &outLen, sizeof(out)));
    EXPECT_EQ(0u, outLen);
    EXPECT_EQ(0u, NUVI_CommonDecrypt(out, 0, key, 32, iv, 16, back, &backLen, sizeof(back)));
    EXPECT_STREQ("", back);
    NUVI_CPYPT_SetGenRandomCallBack(FailingRandom);
    outLen = 32;
    EXPECT_EQ(1u, NUVI_CommonEncrypt(text, 15, key, 32, iv, 16, out, &outLen, sizeof(out)));
    EXPECT_EQ(0u, outLen);
    NUVI_CPYPT_SetGenRandomCallBack(nullptr);
    outLen = 32;
    EXPECT_EQ(1u, NUVI_CommonEncrypt(text, 15, key, 16, iv, 16, out, &outLen, sizeof(out)));
}

TEST_F(Logs, ProtectedRecordDrawsAFreshKeyEachTime)
{
    u8 a[32];
    u8 b[32];
    // The record's length starts as the size of the buffer and is replaced by the ciphertext
    // length. The two empty members are filled during encryption.
    NuviCommonCipher ra = { a, sizeof(a), {}, {} };
    NuviCommonCipher rb = { b, sizeof(b), {}, {} };
    ASSERT_EQ(0u, NUVI_CommonEncryptEx("password", 8, &ra, sizeof(a)));
    ASSERT_EQ(0u, NUVI_CommonEncryptEx("password", 8, &rb, sizeof(b)));
    // Eight characters and the zero are 9 bytes, padded to one block of 16.
    EXPECT_EQ(16u, ra.len);
    EXPECT_NE(0, std::memcmp(ra.key, rb.key, sizeof(ra.key)));
    // Only the first 16 bytes are compared, since the rest of both buffers was never written.
    EXPECT_NE(0, std::memcmp(a, b, 16));
    char out[32];
    u32 outLen = 0;
    ASSERT_EQ(0u, NUVI_CommonDecryptEx(&ra, out, &outLen, sizeof(out)));
    EXPECT_STREQ("password", out);
    EXPECT_EQ(8u, outLen);
    NuviCommonCipher empty = { nullptr, 16, {}, {} };
    EXPECT_EQ(1u, NUVI_CommonEncryptEx("password", 8, &empty, 16));
    EXPECT_EQ(1u, NUVI_CommonDecryptEx(&empty, out, &outLen, sizeof(out)));
}

TEST_F(Logs, HexConversions)
{
    const u8 data[] = { 0x00, 0xab, 0x10, 0xff };
    char hex[9] = "garbage";
    fqz_cvt_hex(data, 4, hex, sizeof(hex));
    EXPECT_STREQ("00ab10ff", hex);
    // Two pairs and the zero take 5 bytes; a third pair would need 7, so the sixth byte stays
    // unused.
    char small[6];
    fqz_cvt_hex(data, 4, small, sizeof(small));
    EXPECT_STREQ("00ab", small);  // whole pairs only

    struct Case {
        const char *hex;
        u32 hexLen;
        u32 outLen;
        std::vector<u8> want;
    };
    const Case cases[] = {
        { "00ab10ff", 8, 4, { 0x00, 0xab, 0x10, 0xff } },
        { "00ab10ff", 8, 2, { 0x00, 0xab } },      // stops at out_len
        { "00ab10ff", 4, 4, { 0x00, 0xab, 0, 0 } },  // stops at hex_len
        { "0zab", 4, 2, { 0x00, 0xab } },
        { "zzab", 4, 2, { 0x00, 0xab } },          // an unreadable pair stays 0
        { "abc", 3, 2, { 0xab, 0x0c } },
    };
    for (const Case &c : cases) {
        // The output starts as 0xee, so the zeros expected for missing or unreadable digits prove
        // that the function clears the buffer itself. A lone last digit counts as the low half:
        // "abc" gives 0xab, 0x0c.
        std::vector<u8> out(c.outLen, 0xee);
        fqz_cvt_bin(c.hex, c.hexLen, out.data(), c.outLen);
        EXPECT_EQ(c.want, out) << c.hex << " " << c.hexLen;
    }
}

TEST_F(Logs, PrivateKeyFilesAreCheckedAndReEncrypted)
{
    TempDir dir;
    const std::string plain = dir.file("plain.pem");
    const std::string enc = dir.file("enc.pem");
    ASSERT_TRUE(RunOpenssl({ "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", plain }));
    WriteFile(dir.file("junk.pem"), "not a key\n");

    // Neither 0 nor 1, so the check shows that the call stores its answer. The return value tells
    // only whether the file could be examined; whether it is a plain key is in the flag.
    u32 isPlain = 7;
    EXPECT_EQ(0u, NUVI_Pkey_Plaintext_Check(plain.c_str(), &isPlain));
    EXPECT_EQ(1u, isPlain);
    EXPECT_EQ(0u, NUVI_Pkey_Plaintext_Check(dir.file("junk.pem").c_str(), &isPlain));
    EXPECT_EQ(0u, isPlain);
    EXPECT_EQ(1u, NUVI_Pkey_Plaintext_Check(dir.file("none.pem").c_str(), &isPlain));
    EXPECT_TRUE(Logged("Error file not exist"));
    EXPECT_EQ(1u, NUVI_Pkey_Plaintext_Check(nullptr, &isPlain));
    EXPECT_TRUE(Logged("Error params NULL"));

    const char *pwd = "Correct-Horse9";
    ASSERT_EQ(0u, NUVI_Pkey_Plaintext_Encode(plain.c_str(), pwd, static_cast<u32>(strlen(pwd)), 0, enc.c_str()));
    EXPECT_NE(std::string::npos, ReadFile(enc).find("ENCRYPTED"));
    EXPECT_EQ(0u, NUVI_Pkey_Plaintext_Check(enc.c_str(), &isPlain));
    EXPECT_EQ(0u, isPlain);
    // The openssl program opens the file with the same pass phrase, which shows that the result is
    // a standard encrypted PEM key and not just one this library can read.
    EXPECT_TRUE(RunOpenssl({ "pkey", "-in", enc, "-passin", std::string("pass:") + pwd, "-noout" }));

    u32 ok = 7;
    EXPECT_EQ(0u, NUVI_Pkey_Ciphertext_Passwd_Check(enc.c_str(), pwd, 0, &ok));
    EXPECT_EQ(1u, ok);
    // A wrong pass phrase is an answer, not an error: the call returns 0 and sets the flag to 0.
    // An unencrypted key, tested next, is an error.
    EXPECT_EQ(0u, NUVI_Pkey_Ciphertext_Passwd_Check(enc.c_str(), "wrong", 0, &ok));
    EXPECT_EQ(0u, ok);
    EXPECT_EQ(1u, NUVI_Pkey_Ciphertext_Passwd_Check(plain.c_str(), pwd, 0, &ok));
    EXPECT_TRUE(Logged("Error plaintext"));

    // Only the first password_len characters are the pass phrase.
    ASSERT_EQ(0u, NUVI_Pkey_Plaintext_Encode(plain.c_str(), pwd, 7, 1, enc.c_str()));
    // The file was encrypted with a length of 7, and the first seven characters of
    // "Correct-Horse9" are "Correct".
    EXPECT_EQ(0u, NUVI_Pkey_Ciphertext_Passwd_Check(enc.c_str(), "Correct", 0, &ok));
    EXPECT_EQ(1u, ok);

    EXPECT_EQ(1u, NUVI_Pkey_Plaintext_Encode(enc.c_str(), pwd, 7, 0, dir.file("x.pem").c_str()));
    EXPECT_TRUE(Logged("Error not plaintext"));
    EXPECT_EQ(1u, NUVI_Pkey_Plaintext_Encode(plain.c_str(), pwd, 7, 0, dir.file("no/dir.pem").c_str()));
    EXPECT_TRUE(Logged("fileout is null"));
    // An unknown cipher would write the key in clear.
    EXPECT_EQ(1u, NUVI_Pkey_Plaintext_Encode(plain.c_str(), pwd, 7, 9, dir.file("x.pem").c_str()));
    EXPECT_TRUE(Logged("Error PEM_encode failed enAlgId:9, uiKeyLen:7"));
    EXPECT_EQ(std::string::npos, ReadFile(dir.file("x.pem")).find("BEGIN PRIVATE KEY"));
}

// Every suite the context may use, TLS 1.3 ones included.
std::vector<std::string> ContextSuites(SSL_CTX *ctx)
{
    std::vector<std::string> names;
    // The stack belongs to the context and must not be freed here. Its order is the order of
    // preference, so comparing the returned vectors checks the order as well.
    STACK_OF(SSL_CIPHER) *list = SSL_CTX_get_ciphers(ctx);
    for (int i = 0; i < sk_SSL_CIPHER_num(list); i++) {
        names.emplace_back(SSL_CIPHER_get_name(sk_SSL_CIPHER_value(list, i)));
    }
    return names;
}

TEST_F(Logs, CipherListTakesKnownSuitesOnly)
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    ASSERT_NE(nullptr, ctx);
    // The middle number is in no table row and is skipped, which leaves the suites before and
    // after it in their given order.
    const u32 two[] = { NUVI_TLS_CIPHER_ID(0xC02F), 0x12345678u, NUVI_TLS_CIPHER_ID(0xC030) };
    EXPECT_EQ(0, fqz_set_tls_cipher_list(ctx, 3, two, nullptr));
    // Exact equality also shows that the TLS 1.3 suites are gone, because the function sets them
    // to an empty list.
    EXPECT_EQ((std::vector<std::string>{ "ECDHE-RSA-AES128-GCM-SHA256", "ECDHE-RSA-AES256-GCM-SHA384" }),
              ContextSuites(ctx));

    const u32 unknown[] = { 0x0300FFFFu, 7 };
    EXPECT_EQ(1, fqz_set_tls_cipher_list(ctx, 2, unknown, nullptr));
    EXPECT_TRUE(Logged("SSL_CTX_set_cipher_list fail"));
    // Anonymous suites authenticate nobody and are left out.
    const u32 anon[] = { NUVI_TLS_CIPHER_ID(0x6C), NUVI_TLS_CIPHER_ID(0xA7) };
    EXPECT_EQ(1, fqz_set_tls_cipher_list(ctx, 2, anon, nullptr));
    // The refused calls built an empty list and returned before touching the context, so the two
    // suites set at the start are still there.
    EXPECT_EQ((std::vector<std::string>{ "ECDHE-RSA-AES128-GCM-SHA256", "ECDHE-RSA-AES256-GCM-SHA384" }),
              ContextSuites(ctx));
    EXPECT_EQ(0, fqz_set_tls_cipher_list(ctx, 0, two, nullptr));
    EXPECT_EQ(0, fqz_set_tls_cipher_list(nullptr, 2, two, nullptr));

    TempDir dir;
    const std::string dh = dir.file("dh.pem");
    ASSERT_TRUE(RunOpenssl({ "genpkey", "-genparam", "-algorithm", "DH", "-pkeyopt", "group:ffdhe2048", "-out", dh }));
    const u32 dhe[] = { NUVI_TLS_CIPHER_ID(0x9E) };
    // The refusals above already logged "SSL_CTX_set_cipher_list fail"; without clearing, the
    // check for it in the second branch would pass whatever the call did.
    g_lines.clear();
    // A system policy may drop the finite-field DHE suites from OpenSSL: the
    // list is then refused before any parameters are read.
    SSL_CTX *probe = SSL_CTX_new(TLS_client_method());
    const bool offersDhe = probe != nullptr && SSL_CTX_set_cipher_list(probe, "DHE-RSA-AES128-GCM-SHA256") == 1;
    SSL_CTX_free(probe);
    // A failed probe leaves entries in the thread's OpenSSL error queue, which are dropped before
    // the calls under test.
    ERR_clear_error();
    if (offersDhe) {
        EXPECT_EQ(0, fqz_set_tls_cipher_list(ctx, 1, dhe, dh.c_str()));
        EXPECT_FALSE(Logged("PEM_read_DHparams NULL"));
        // An unreadable parameter file is only logged: the suites are already set by then and the
        // call still returns 0. This case comes last in the branch because its message would spoil
        // the check that none was logged.
        EXPECT_EQ(0, fqz_set_tls_cipher_list(ctx, 1, dhe, dir.file("none.pem").c_str()));
        EXPECT_TRUE(Logged("PEM_read_DHparams NULL"));
    } else {
        EXPECT_EQ(1, fqz_set_tls_cipher_list(ctx, 1, dhe, dh.c_str()));
        EXPECT_TRUE(Logged("SSL_CTX_set_cipher_list fail"));
        EXPECT_FALSE(Logged("PEM_read_DHparams NULL"));
    }
    SSL_CTX_free(ctx);

    EXPECT_STREQ("RSA-PSK-CHACHA20-POLY1305", NUVI_CPYPT_GetCypherNameById(NUVI_TLS_CIPHER_ID(0xCCAE)));
    EXPECT_STREQ("AES128-SHA256", NUVI_CPYPT_GetCypherNameById(NUVI_TLS_CIPHER_ID(0x3C)));
    EXPECT_EQ(nullptr, NUVI_CPYPT_GetCypherNameById(0xC02F));  // the bare IANA number is not an id
}

TEST_F(Logs, SinksGetWholeLinesAndNothingWithoutThem)
{
    encrypt_log("value %d", 42);
    EncryptBlankPrint("%s", std::string(600, 'x').c_str());
    ASSERT_EQ(2u, g_lines.size());
    EXPECT_EQ("value 42", g_lines[0]);
    // The 600 characters are cut to 511 before they reach the sink.
    EXPECT_EQ(511u, g_lines[1].size());
    NUVI_ENCRYPT_RegisterLogFunc(nullptr);
    NUVI_EncryptRegisterLog(nullptr);
    encrypt_log("dropped");
    EncryptBlankPrint("dropped");
    EXPECT_EQ(2u, g_lines.size());
}

TEST(StrFile, MemoryFileGrowsInSteps)
{
    NuviStrFile *sf = NUVI_STRFILEOpen(0);
    ASSERT_NE(nullptr, sf);
    const std::string text(3000, 'a');
    EXPECT_EQ(3000, NUVI_STRFILEPrintf(sf, "%s", text.c_str()));
    EXPECT_EQ(3000u, NUVI_STRFILETell(sf));
    EXPECT_EQ(5, NUVI_STRFILEPrintf(sf, "%d-%s", 12, "xy"));
    EXPECT_EQ(text + "12-xy", NUVI_STRFILEBuffer(sf));
    // 3005 characters and the zero fit the 3072 bytes the growth reached: 66 bytes of room.
    const std::string bin(67, 'b');
    // WriteBin does not enlarge the buffer. The refused append changes nothing, so the 66 bytes
    // tried next start at 3005 and end at 3071.
    EXPECT_EQ(0, NUVI_STRFILEWriteBin(sf, bin.data(), 67));
    EXPECT_EQ(1, NUVI_STRFILEWriteBin(sf, bin.data(), 66));
    EXPECT_EQ(3071u, NUVI_STRFILETell(sf));

    EXPECT_EQ(0, NUVI_STRFILEFlush(sf));
    // Flushing a memory file has moved its position back to the start, so this text replaces the
    // old content.
    EXPECT_EQ(3, NUVI_STRFILEPrintf(sf, "new"));
    EXPECT_STREQ("new", NUVI_STRFILEBuffer(sf));
    NUVI_STRFILEClose(sf);
}

TEST(StrFile, BinaryAppendNeedsMoreRoomThanItsLength)
{
    NuviStrFile *sf = NUVI_STRFILEOpen(16);
    ASSERT_NE(nullptr, sf);
    // One byte is kept for the zero, so 16 bytes of room take at most 15: the next call fits, and
    // after it not even a single byte does.
    EXPECT_EQ(0, NUVI_STRFILEWriteBin(sf, "0123456789abcdef", 16));
    EXPECT_EQ(1, NUVI_STRFILEWriteBin(sf, "0123456789abcde", 15));
    EXPECT_EQ(15u, NUVI_STRFILETell(sf));
    EXPECT_EQ(0, NUVI_STRFILEWriteBin(sf, "x", 1));
    EXPECT_EQ(0, NUVI_STRFILEWriteBin(sf, nullptr, 1));
    EXPECT_EQ(0, NUVI_STRFILEWriteBin(nullptr, "x", 1));

    EXPECT_EQ(1, NUVI_STRFILEReSize(sf, 4));
    // Resizing discards the content as well. The new 4 bytes then hold "abc" and its zero.
    EXPECT_EQ(0u, NUVI_STRFILETell(sf));
    EXPECT_EQ(1, NUVI_STRFILEWriteBin(sf, "abc", 3));
    EXPECT_EQ(0, NUVI_STRFILEReSize(sf, 0));  // leaves no buffer; appends still work
    EXPECT_EQ(2, NUVI_STRFILEPrintf(sf, "ok"));
    EXPECT_STREQ("ok", NUVI_STRFILEBuffer(sf));
    NUVI_STRFILEClose(sf);
    NUVI_STRFILEClose(nullptr);
    EXPECT_EQ(0, NUVI_STRFILEPrintf(nullptr, "x"));
    EXPECT_EQ(0u, NUVI_STRFILETell(nullptr));
}

TEST(StrFile, ExistingTextIsKeptWhenAppendedTo)
{
    // The buffer is taken from the library's own allocator because the string file takes it over
    // and grows it: "hello world" and its zero need 12 bytes, not 6. After the append the test
    // uses only the string file's pointer and leaves the release to the close.
    char *text = static_cast<char *>(OsMemMalloc(6));
    ASSERT_NE(nullptr, text);
    std::memcpy(text, "hello", 6);
    // A refused open leaves the buffer with the caller, which is why text can be handed over again
    // below.
    EXPECT_EQ(nullptr, NUVI_STRFILEOpenEx(text, 0));
    EXPECT_EQ(nullptr, NUVI_STRFILEOpenEx(nullptr, 1));
    NuviStrFile *sf = NUVI_STRFILEOpenEx(text, 1);
    ASSERT_NE(nullptr, sf);
    EXPECT_EQ(5u, NUVI_STRFILETell(sf));
    EXPECT_EQ(6, NUVI_STRFILEPrintf(sf, " world"));
    EXPECT_STREQ("hello world", NUVI_STRFILEBuffer(sf));
    NUVI_STRFILEClose(sf);
}

TEST(StrFile, FileStringFileWritesTheStream)
{
    TempDir dir;
    const std::string path = dir.file("out.txt");
    NuviStrFile *sf = NUVI_STRFILEFOpen(path.c_str());
    ASSERT_NE(nullptr, sf);
    EXPECT_EQ(nullptr, NUVI_STRFILEBuffer(sf));
    EXPECT_EQ(5, NUVI_STRFILEPrintf(sf, "n=%d;", 42));
    EXPECT_EQ(1, NUVI_STRFILEWriteBin(sf, "\0\1", 2));
    EXPECT_EQ(7u, NUVI_STRFILETell(sf));
    // The flush pushes the buffered bytes out to the file, so it has to come before the file is
    // read back while the stream is still open.
    EXPECT_EQ(0, NUVI_STRFILEFlush(sf));
    EXPECT_EQ(std::string("n=42;\0\1", 7), ReadFile(path));
    EXPECT_EQ(1, NUVI_STRFILEReSize(sf, 10));
    NUVI_STRFILEClose(sf);
    EXPECT_EQ(nullptr, NUVI_STRFILEFOpen(dir.file("no/such/file").c_str()));
    EXPECT_EQ(nullptr, NUVI_STRFILEFOpen(nullptr));
}

}  // namespace
