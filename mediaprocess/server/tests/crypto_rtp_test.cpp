// Crypto sessions and algorithms: the AES-CM key derivation and AES-256-GCM
// packet vectors, the generic ciphers and HMACs against OpenSSL's one-shot
// calls, key limits and re-keying, hardware entries, and that keys are wiped
// when their records go and never reach the trace.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "crypto_rtp.h"
#include "crypto_test_support.h"
#include "rtp_util.h"

namespace {

using crypto_test::Hex;
using crypto_test::StartCatching;
using crypto_test::FromHex;
using crypto_test::TraceLines;
using crypto_test::Traced;

// Compares the crypto functions with published vectors, with independent EVP and HMAC calls, and
// with traces and freed memory caught while they run. Most tests get their records from
// MakeAlgorithm, whose smart pointer destroys them at the end of the scope. The wipe test collects
// freed blocks in a global through memory hooks, and the hardware test counts calls in globals.
// Those hooks and the registered hardware entry outlast a record, so the tests that install them
// also take them out again.
struct AlgorithmDeleter {
    void operator()(CryptoAlgorithm *a) const { CryptoDestoryAlgorithm(&a); }
};
using AlgorithmPtr = std::unique_ptr<CryptoAlgorithm, AlgorithmDeleter>;

// The checks are EXPECT because ASSERT cannot be used in a function that returns a value. A failed
// create therefore gives a null pointer. The key may be longer than the cipher needs, as the tests
// that share a 32-byte key rely on.
AlgorithmPtr MakeAlgorithm(int id, const std::vector<u8> &key, u32 mode = CRYPTO_MODE_PLAIN)
{
    CryptoAlgorithm *a = nullptr;
    EXPECT_EQ(0u, CryptoCreateAlgorithm(id, &a)) << id;
    if (a != nullptr) {
        EXPECT_EQ(0u, AlgorithmSetKey(a, key.data(), static_cast<u32>(key.size())));
        a->mode = mode;
    }
    return AlgorithmPtr(a);
}

TEST(CryptoKdf, AesCmDerivesTheSessionKeysOfEachLabel)
{
    // Master key and salt of RFC 3711 B.3; label 0 cipher key, 1 auth key, 2 salt.
    const std::vector<u8> key = FromHex("e1f97a0d3e018be0d64fa32c06de4139");
    const std::vector<u8> salt = FromHex("0ec675ad498afeebb6960b3aabe6");
    const struct {
        u8 label;
        const char *want;
    } cases[] = {
        {0, "c61e7a93744f39ee10734afe3ff7a087"},
        {1, "cebe321f6ff7716b6fd4ab49af256a156d38baa4"},
        {2, "30cbbc08863d8c85d49db34a9ae1"},
    };
    for (const auto &c : cases) {
        // The length of the expected text sets how much is derived: 16, 20 and 14 bytes. The
        // 20-byte key needs more than one AES block, so the counter is covered as well. The 0xEE
        // fill shows up any byte left unwritten.
        std::vector<u8> out(strlen(c.want) / 2, 0xEE);
        ASSERT_EQ(0u, CryptoAesCmKdf(CRYPTO_ALG_AES_CTR_128, key.data(), 16, salt.data(), 14, c.label, out.data(),
                                     static_cast<u32>(out.size())));
        EXPECT_EQ(c.want, Hex(out.data(), out.size())) << "label " << int(c.label);
    }
}

TEST(CryptoKdf, WideCiphersUseAes256AndBadInputIsRefused)
{
    // A 256-bit master key for ids 5 and 11 gives AES-256-CTR's key stream.
    std::vector<u8> key(32);
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<u8>(i * 7 + 1);
    }
    const std::vector<u8> salt = FromHex("0ec675ad498afeebb6960b3aabe6");
    // Rebuilds the derivation's counter block by hand: the salt fills bytes 0 to 13, the label is
    // XORed into byte 7, and the last two bytes stay zero as the block counter.
    u8 iv[16] = {0};
    memcpy(iv, salt.data(), salt.size());
    iv[7] ^= 3;
    // Encrypting zeros yields the bare key stream, which is what the derivation should return.
    u8 zero[32] = {0};
    u8 want[32];
    int n = 0;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ASSERT_EQ(1, EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, key.data(), iv));
    ASSERT_EQ(1, EVP_EncryptUpdate(ctx, want, &n, zero, sizeof(zero)));
    EVP_CIPHER_CTX_free(ctx);
    for (u32 id : {CRYPTO_ALG_AES_CTR_256, CRYPTO_ALG_AES_GCM_256}) {
        u8 out[32];
        ASSERT_EQ(0u, CryptoAesCmKdf(id, key.data(), 32, salt.data(), 14, 3, out, sizeof(out)));
        EXPECT_EQ(Hex(want, 32), Hex(out, 32)) << id;
    }
    u8 out[16];
    // A 17-byte salt would not fit the 16-byte counter block.
    EXPECT_EQ(1u, CryptoAesCmKdf(CRYPTO_ALG_AES_CTR_128, key.data(), 16, salt.data(), 17, 0, out, 16));
    EXPECT_EQ(1u, CryptoAesCmKdf(CRYPTO_ALG_AES_CTR_128, nullptr, 16, salt.data(), 14, 0, out, 16));
    // A master key shorter than the cipher's key is refused, not read past.
    EXPECT_EQ(1u, CryptoAesCmKdf(CRYPTO_ALG_AES_CTR_256, key.data(), 16, salt.data(), 14, 0, out, 16));
}

// AEAD_AES_256_GCM in packet mode: the header (or the 8-byte RTCP header with
// its index word) is the additional data, the tag follows the text.
struct GcmCase {
    const char *what;
    const char *header;
    // Given complete; the test does not build it from salt, SSRC and index.
    const char *iv;
    // Null in the SRTP row, where the test supplies the text itself.
    const char *plain;
    // Nonzero marks an RTCP packet, whose index word is authenticated along with the header.
    u8 rtcp;
    u32 index;
    // Encrypted text followed by the tag; null selects the SRTP result held in the test.
    const char *want;
};

const GcmCase kGcmCases[] = {
    // RFC 7714 section 16: SSRC 0x5501a0b2, sequence 0xf17b, ROC 0,
    // salt "Quid pro quo", key 00..1f.
    {"srtp", "8040f17b8041f8d35501a0b2", "51753c6580c2726f20718414", nullptr, 0, 0, nullptr},
    // Same key and salt on RTCP, index word 0x800005d4: the expected text
    // comes from Python's cryptography (AESGCM) on the same inputs.
    {"srtcp", "81c8000d4d617273", "517524055203726f207170bb",
     "47616c6c69612065737420 6f6d6e69732064697669736120696e207061727465732074726573", 1, 0x800005d4,
     "dc3fd88cd2fb2d676a82e7ab102961710c5a4e1b9af8051115293b5eaeda9f3429983cc57dc355efa8ef635ad54b04a3df7740589607"},
};

// Removes the spaces from the hex text of the RTCP row, leaving only digits for FromHex.
std::string NoSpace(const char *s)
{
    std::string t(s);
    t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
    return t;
}

TEST(CryptoGcm, PacketModeMatchesTheVectorsBothWays)
{
    std::vector<u8> key(32);
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<u8>(i);
    }
    // The RFC's SRTP text "Gallia est omnis divisa in partes tres".
    std::string gallia = Hex(reinterpret_cast<const u8 *>("Gallia est omnis divisa in partes tres"), 38);
    // Holds 54 bytes in hex: 38 of encrypted text and 16 of tag.
    const std::string rfcSrtp = "32b1de78a822fe12ef9f78fa332e33aab18012389a58e2f3b50b2a0276ffae0f"
                                "1ba63799b87b7aa3db36dfffd6b0f9bb7878d7a76c13";
    for (const GcmCase &c : kGcmCases) {
        SCOPED_TRACE(c.what);
        const std::vector<u8> header = FromHex(c.header);
        const std::vector<u8> iv = FromHex(c.iv);
        const std::vector<u8> plain = FromHex(c.rtcp != 0 ? NoSpace(c.plain) : gallia);
        const std::string want = c.want != nullptr ? c.want : rfcSrtp;
        AlgorithmPtr enc = MakeAlgorithm(CRYPTO_ALG_AES_GCM_256, key, CRYPTO_MODE_PACKET);
        // Separate records keep the decryption from leaning on any state left by the encryption.
        AlgorithmPtr dec = MakeAlgorithm(CRYPTO_ALG_AES_GCM_256, key, CRYPTO_MODE_PACKET);
        for (CryptoAlgorithm *a : {enc.get(), dec.get()}) {
            a->rtcpFlag = c.rtcp;
            a->rtcpIndex = c.index;
            // Only the length matters here. The record's own buffer is passed as a placeholder,
            // because in packet mode the header bytes are taken from the packet.
            ASSERT_EQ(0u, AlgorithmSetAdditnional(a, a->add, static_cast<u32>(header.size())));
        }
        std::vector<u8> packet = header;
        packet.insert(packet.end(), plain.begin(), plain.end());
        // Twice on the same record: the kept context starts afresh each time.
        for (int round = 0; round < 2; ++round) {
            std::vector<u8> out(packet.size() + 16, 0);
            u32 outLen = 0;
            // The input pointer stands at the header, but the length counts only the text behind
            // it. The output holds no header and starts directly with the encrypted text.
            ASSERT_EQ(0u, AlgorithmEncrypt(enc.get(), iv.data(), 12, packet.data(), static_cast<u32>(plain.size()),
                                           out.data(), &outLen));
            ASSERT_EQ(plain.size() + 16, outLen);
            EXPECT_EQ(want, Hex(out.data(), outLen));

            // Decryption also expects the header in front, so it is joined to the output again.
            // The length passed on, outLen, covers text and tag but not the header.
            std::vector<u8> wire = header;
            wire.insert(wire.end(), out.begin(), out.begin() + outLen);
            std::vector<u8> back(wire.size(), 0);
            u32 backLen = 0;
            ASSERT_EQ(0u, AlgorithmDecrypt(dec.get(), iv.data(), 12, wire.data(), outLen, back.data(), &backLen));
            ASSERT_EQ(plain.size(), backLen);
            EXPECT_EQ(Hex(plain.data(), plain.size()), Hex(back.data(), backLen));
        }
    }
}

TEST(CryptoGcm, ForgedOrShortPacketsAreRefused)
{
    std::vector<u8> key(32, 0x42);
    const std::vector<u8> iv = FromHex("51753c6580c2726f20718414");
    const std::vector<u8> header = FromHex("8040f17b8041f8d35501a0b2");
    std::vector<u8> packet = header;
    packet.resize(header.size() + 100, 0x5A);
    AlgorithmPtr a = MakeAlgorithm(CRYPTO_ALG_AES_GCM_256, key, CRYPTO_MODE_PACKET);
    ASSERT_EQ(0u, AlgorithmSetAdditnional(a.get(), a->add, 12));
    std::vector<u8> sealed(packet.size() + 16);
    memcpy(sealed.data(), header.data(), 12);
    u32 n = 0;
    // Writing behind the copied header gives the wire layout in one buffer: 12 header bytes, 100
    // of text and 16 of tag, 128 in all.
    ASSERT_EQ(0u, AlgorithmEncrypt(a.get(), iv.data(), 12, packet.data(), 100, sealed.data() + 12, &n));
    ASSERT_EQ(116u, n);

    const struct {
        const char *what;
        // Counted from the start of the packet, header included: 12 + 115 is the last byte of the
        // tag, 12 + 3 lies in the text and 1 in the header.
        size_t flip;   // byte flipped, 0: none
        u32 length;
        const char *trace;
    } cases[] = {
        {"tag", 12 + 115, 116, "[ERROR][CipherDecryptSoftGcm256]"},
        {"text", 12 + 3, 116, "EVP_DecryptFinal_ex falied"},
        {"header", 1, 116, "EVP_DecryptFinal_ex falied"},
        {"shorter than a tag", 0, 15, "check length error"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages a new copy, so the sealed packet stays intact for the check at the
        // end.
        std::vector<u8> wire = sealed;
        if (c.flip != 0) {
            wire[c.flip] ^= 0x01;
        }
        std::vector<u8> out(wire.size(), 0);
        // A value no success would give, so the later comparison shows that a failure does not
        // write the length.
        u32 outLen = 0xABCD;
        // Started anew for each case, so that the message found belongs to this decryption.
        StartCatching();
        EXPECT_EQ(1u, AlgorithmDecrypt(a.get(), iv.data(), 12, wire.data(), c.length, out.data(), &outLen));
        EXPECT_EQ(0xABCDu, outLen);
        EXPECT_NE(std::string::npos, Traced().find(c.trace)) << Traced();
        // Nothing of a forged text is left in the output.
        EXPECT_EQ(std::vector<u8>(wire.size(), 0), out);
    }
    // The record still opens the genuine packet afterwards.
    std::vector<u8> out(sealed.size());
    u32 outLen = 0;
    // A failed tag check must not leave the record in a state that spoils the next packet.
    ASSERT_EQ(0u, AlgorithmDecrypt(a.get(), iv.data(), 12, sealed.data(), 116, out.data(), &outLen));
    EXPECT_EQ(100u, outLen);
    EXPECT_EQ(std::vector<u8>(100, 0x5A), std::vector<u8>(out.begin(), out.begin() + 100));
}

// One-shot EVP of the same cipher as the reference.
std::vector<u8> EvpRun(const EVP_CIPHER *cipher, bool enc, bool pad, const std::vector<u8> &key, const u8 *iv,
                       const std::vector<u8> &in)
{
    // The spare 32 bytes leave room for a padding block, which EVP adds even when the input is
    // already a multiple of 16.
    std::vector<u8> out(in.size() + 32);
    int n = 0;
    int fin = 0;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EXPECT_EQ(1, EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv, enc ? 1 : 0));
    EVP_CIPHER_CTX_set_padding(ctx, pad ? 1 : 0);
    EXPECT_EQ(1, EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())));
    // Without padding this fails for a CBC input that is not made of whole blocks, so callers pass
    // the rounded length.
    EXPECT_EQ(1, EVP_CipherFinal_ex(ctx, out.data() + n, &fin));
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n + fin));
    return out;
}

TEST(CryptoGeneric, CiphersMatchEvpInEachMode)
{
    std::vector<u8> key(32);
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<u8>(0xA0 + i);
    }
    u8 iv[16];
    for (int i = 0; i < 16; ++i) {
        iv[i] = static_cast<u8>(i * 3);
    }
    const struct {
        int id;
        const EVP_CIPHER *cipher;
        u32 mode;
        u32 length;     // input bytes
        // With 20 bytes of AES-CTR in mode 1 the cipher runs over 32 but reports 20. In mode 0 it
        // runs over 20. OFB is not rounded even in mode 1, so 21 stays 21.
        u32 processed;  // bytes the cipher runs over (rounding with mode 1)
        u32 reported;   // output length given back
        bool padded;
    } cases[] = {
        {CRYPTO_ALG_AES_CTR_128, EVP_aes_128_ctr(), 1, 20, 32, 20, false},
        {CRYPTO_ALG_AES_CTR_128, EVP_aes_128_ctr(), 0, 20, 20, 20, false},
        {CRYPTO_ALG_AES_CTR_256, EVP_aes_256_ctr(), 1, 33, 48, 33, false},
        {CRYPTO_ALG_SM4_CTR, EVP_sm4_ctr(), 1, 7, 16, 7, false},
        {CRYPTO_ALG_AES_CBC_1024, EVP_aes_128_cbc(), 0, 20, 20, 32, true},
        {CRYPTO_ALG_AES_CBC_256, EVP_aes_256_cbc(), 0, 20, 20, 32, true},
        {CRYPTO_ALG_AES_CBC_4096, EVP_aes_256_cbc(), 3, 40, 48, 40, false},
        {CRYPTO_ALG_AES_EOFB_128, EVP_aes_128_ofb(), 1, 21, 21, 21, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "id " << c.id << " mode " << c.mode << " length " << c.length);
        // The buffer has the processed size, not the input length, because the rounded modes
        // really encrypt the bytes behind the text. They get the filler 0x77, so that the
        // reference sees the same input.
        std::vector<u8> plain(c.processed);
        for (size_t i = 0; i < plain.size(); ++i) {
            plain[i] = static_cast<u8>(i < c.length ? i + 1 : 0x77);
        }
        std::vector<u8> want = EvpRun(c.cipher, true, c.padded, key, iv, plain);
        AlgorithmPtr a = MakeAlgorithm(c.id, key, c.mode);
        std::vector<u8> out(c.processed + 32, 0);
        u32 outLen = 0;
        ASSERT_EQ(0u, AlgorithmEncrypt(a.get(), iv, 16, plain.data(), c.length, out.data(), &outLen));
        EXPECT_EQ(c.reported, outLen);
        // Compares everything the reference produced, including the rounding bytes that the
        // reported length leaves out.
        EXPECT_EQ(Hex(want.data(), want.size()), Hex(out.data(), want.size()));

        // Back through the same record: padding comes off only for id 9 (and CBC_1024 keeps it).
        std::vector<u8> back(want.size() + 32, 0);
        u32 backLen = 0;
        // The whole encrypted output goes back in, not just the reported length, since CBC can
        // only decrypt full blocks.
        ASSERT_EQ(0u, AlgorithmDecrypt(a.get(), iv, 16, out.data(), static_cast<u32>(want.size()), back.data(),
                                       &backLen));
        // For 20 bytes of text, AES_CBC_256 returns 20, while AES_CBC_1024 returns 32 with the 12
        // padding bytes still attached.
        u32 expectBack = c.id == CRYPTO_ALG_AES_CBC_256 ? c.length : static_cast<u32>(want.size());
        EXPECT_EQ(expectBack, backLen);
        EXPECT_EQ(Hex(plain.data(), c.length), Hex(back.data(), c.length));
    }
}

TEST(CryptoGeneric, WrongUseFailsWithoutTouchingTheRecord)
{
    std::vector<u8> key(16, 0x11);
    u8 iv[16] = {0};
    u8 in[32] = {0};
    u8 out[64];
    u32 n = 0;
    // Ids that are not in the table, or not of the operation.
    for (int id : {10, 13, -1, 99}) {
        CryptoAlgorithm *a = reinterpret_cast<CryptoAlgorithm *>(1);
        EXPECT_EQ(1u, CryptoCreateAlgorithm(id, &a)) << id;
    }
    // An HMAC record cannot encrypt and a cipher record cannot authenticate; both have to fail
    // with a return code.
    AlgorithmPtr hmac = MakeAlgorithm(CRYPTO_ALG_HMAC_SHA1_80, key);
    EXPECT_EQ(1u, AlgorithmEncrypt(hmac.get(), iv, 16, in, 16, out, &n));
    AlgorithmPtr ctr = MakeAlgorithm(CRYPTO_ALG_AES_CTR_128, key);
    EXPECT_EQ(1u, AlgorithmAuth(ctr.get(), in, 16, out, &n));
    // A short IV is read as far as it goes, the rest zero (the sec cipher's
    // OFB with a short salt has IV length 0 over a zero IV).
    u8 shortIv[16] = {1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    // Matches shortIv in its first 8 bytes and is zero after them. If the 0xEE bytes behind the
    // stated length were read, the two outputs would differ.
    u8 zeroFilled[16] = {1, 2, 3, 4, 5, 6, 7, 8};
    u8 want[32];
    ASSERT_EQ(0u, AlgorithmEncrypt(ctr.get(), zeroFilled, 16, in, 16, want, &n));
    ASSERT_EQ(0u, AlgorithmEncrypt(ctr.get(), shortIv, 8, in, 16, out, &n));
    EXPECT_EQ(Hex(want, 16), Hex(out, 16));
    // No IV at all counts as an IV of zeros, which the next line computes for comparison.
    ASSERT_EQ(0u, AlgorithmEncrypt(ctr.get(), nullptr, 0, in, 16, out, &n));
    ASSERT_EQ(0u, AlgorithmEncrypt(ctr.get(), iv, 16, in, 16, want, &n));
    EXPECT_EQ(Hex(want, 16), Hex(out, 16));
    EXPECT_EQ(1u, AlgorithmEncrypt(nullptr, iv, 16, in, 16, out, &n));
    // A key shorter than the cipher's is refused rather than read past.
    AlgorithmPtr wide = MakeAlgorithm(CRYPTO_ALG_AES_CTR_256, key);
    EXPECT_EQ(1u, AlgorithmEncrypt(wide.get(), iv, 16, in, 16, out, &n));
    // Bad PKCS#7 padding on id 9 is an error, not a result.
    std::vector<u8> k32(32, 0x22);
    AlgorithmPtr cbc = MakeAlgorithm(CRYPTO_ALG_AES_CBC_256, k32);
    // Decrypting 32 zero bytes under this key does not end in valid padding, so it serves as the
    // bad input.
    EXPECT_EQ(1u, AlgorithmDecrypt(cbc.get(), iv, 16, in, 32, out, &n));

    // Key and additional data: 128 bytes fit, 129 fail and keep the old value.
    std::vector<u8> big(129, 0x33);
    EXPECT_EQ(0u, AlgorithmSetKey(ctr.get(), big.data(), 128));
    EXPECT_EQ(128u, ctr->keyLen);
    // Puts a known 16-byte key back, so that the two refused calls below can be shown to leave it
    // alone.
    EXPECT_EQ(0u, AlgorithmSetKey(ctr.get(), key.data(), 16));
    EXPECT_EQ(1u, AlgorithmSetKey(ctr.get(), big.data(), 129));
    EXPECT_EQ(1u, AlgorithmSetKey(ctr.get(), nullptr, 16));
    EXPECT_EQ(16u, ctr->keyLen);
    EXPECT_EQ(0, memcmp(ctr->key, key.data(), 16));
    EXPECT_EQ(0u, AlgorithmSetAdditnional(ctr.get(), big.data(), 128));
    // The refused 129 bytes must leave the length at 128 from the call before.
    EXPECT_EQ(1u, AlgorithmSetAdditnional(ctr.get(), big.data(), 129));
    EXPECT_EQ(128u, ctr->addLen);
}

TEST(CryptoGeneric, ANewKeyReplacesTheKeptKeySchedule)
{
    std::vector<u8> k1(16, 0x01);
    std::vector<u8> k2(16, 0x02);
    u8 iv[16] = {9};
    std::vector<u8> plain(32, 0x00);
    AlgorithmPtr a = MakeAlgorithm(CRYPTO_ALG_AES_CTR_128, k1);
    u8 out[48];
    u32 n = 0;
    // This first run is needed: it makes the record set up its cipher under k1, which the new key
    // then has to replace. Its output is overwritten and not compared.
    ASSERT_EQ(0u, AlgorithmEncrypt(a.get(), iv, 16, plain.data(), 32, out, &n));
    ASSERT_EQ(0u, AlgorithmSetKey(a.get(), k2.data(), 16));
    ASSERT_EQ(0u, AlgorithmEncrypt(a.get(), iv, 16, plain.data(), 32, out, &n));
    std::vector<u8> want = EvpRun(EVP_aes_128_ctr(), true, false, k2, iv, plain);
    EXPECT_EQ(Hex(want.data(), 32), Hex(out, 32));

    AlgorithmPtr h = MakeAlgorithm(CRYPTO_ALG_HMAC_SHA1_80, k1);
    // Sized for a full digest, because AlgorithmAuth writes more than the tag length it reports.
    u8 tag[CRYPTO_AUTH_DIGEST_MAX];
    ASSERT_EQ(0u, AlgorithmAuth(h.get(), plain.data(), 32, tag, &n));
    ASSERT_EQ(0u, AlgorithmSetKey(h.get(), k2.data(), 16));
    ASSERT_EQ(0u, AlgorithmAuth(h.get(), plain.data(), 32, tag, &n));
    u8 ref[EVP_MAX_MD_SIZE];
    unsigned refLen = 0;
    HMAC(EVP_sha1(), k2.data(), 16, plain.data(), 32, ref, &refLen);
    // Compares all 20 bytes of the SHA-1 digest, although the tag of this id counts only 10.
    EXPECT_EQ(Hex(ref, 20), Hex(tag, 20));
}

TEST(CryptoAuth, HmacTagsAndTheirLengths)
{
    // RFC 2202 case 1 for SHA-1; SM3 against OpenSSL's one-shot HMAC.
    const std::vector<u8> key(20, 0x0b);
    const std::string data = "Hi There";
    u8 sm3[EVP_MAX_MD_SIZE];
    unsigned sm3Len = 0;
    HMAC(EVP_sm3(), key.data(), 20, reinterpret_cast<const u8 *>(data.data()), data.size(), sm3, &sm3Len);
    const struct {
        int id;
        u32 tagLen;
        std::string digest;
    } cases[] = {
        {CRYPTO_ALG_HMAC_SHA1_96, 12, "b617318655057264e28bc0b6fb378c8ef146be00"},
        {CRYPTO_ALG_HMAC_SHA1_80, 10, "b617318655057264e28bc0b6fb378c8ef146be00"},
        {CRYPTO_ALG_HMAC_SHA1_32, 4, "b617318655057264e28bc0b6fb378c8ef146be00"},
        {CRYPTO_ALG_HMAC_SM3_80, 10, Hex(sm3, sm3Len)},
    };
    for (const auto &c : cases) {
        AlgorithmPtr a = MakeAlgorithm(c.id, key);
        u8 tag[CRYPTO_AUTH_DIGEST_MAX] = {0};
        u32 n = 0;
        // Twice: the kept MAC context restarts with the same key.
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(0u, AlgorithmAuth(a.get(), reinterpret_cast<const u8 *>(data.data()),
                                        static_cast<u32>(data.size()), tag, &n));
            EXPECT_EQ(c.tagLen, n) << c.id;
            // The buffer receives the full digest, 20 bytes for SHA-1 and 32 for SM3, whatever the
            // tag length. The three SHA-1 ids therefore share one digest and differ only in n.
            EXPECT_EQ(c.digest, Hex(tag, c.digest.size() / 2)) << c.id;
        }
        EXPECT_EQ(c.tagLen, AlgorithmGetAuthLen(a.get()));
    }
    // Ciphers report a length of 0, and so does a null record.
    for (int id : {CRYPTO_ALG_SM4_CTR, CRYPTO_ALG_AES_GCM_256, CRYPTO_ALG_AES_CBC_1024}) {
        AlgorithmPtr a = MakeAlgorithm(id, std::vector<u8>(32, 1));
        EXPECT_EQ(0u, AlgorithmGetAuthLen(a.get())) << id;
    }
    EXPECT_EQ(0u, AlgorithmGetAuthLen(nullptr));
    const struct {
        u32 length, block, fill;
    } aligns[] = {{20, 16, 12}, {32, 16, 0}, {0, 16, 0}, {5, 0, 0}, {17, 8, 7}};
    for (const auto &c : aligns) {
        EXPECT_EQ(c.fill, CipherHwAlign(nullptr, c.length, c.block)) << c.length << "/" << c.block;
    }
}

// The stack's external memory hooks let the test look at each record as it
// is freed.
struct Freed {
    // Content of each block as it was just before being freed, in the order of the frees.
    std::vector<std::vector<u8>> blocks;
    // Sizes have to be remembered from the allocation, because the free hook gets only the
    // pointer.
    std::vector<std::pair<void *, size_t>> live;
};
// Global because the hooks are plain function pointers and cannot carry a context.
Freed g_freed;

void *WatchMalloc(u32 size)
{
    void *p = malloc(size);
    g_freed.live.emplace_back(p, size);
    return p;
}

// The copy must be taken before free, as the memory may not be read afterwards. A pointer missing
// from the list is freed without being recorded.
void WatchFree(void *p)
{
    for (auto it = g_freed.live.begin(); it != g_freed.live.end(); ++it) {
        if (it->first == p) {
            const u8 *b = static_cast<const u8 *>(p);
            g_freed.blocks.emplace_back(b, b + it->second);
            // Erasing invalidates the iterator, so the loop has to end here.
            g_freed.live.erase(it);
            break;
        }
    }
    free(p);
}

bool Holds(const std::vector<u8> &block, const std::vector<u8> &needle)
{
    return std::search(block.begin(), block.end(), needle.begin(), needle.end()) != block.end();
}

TEST(CryptoWipe, RecordsAreZeroedBeforeTheyAreFreed)
{
    const std::vector<u8> key = FromHex("e1f97a0d3e018be0d64fa32c06de41390ec675ad498afeebb6960b3aabe6c61e");
    const std::vector<u8> add = FromHex("8040f17b8041f8d35501a0b2");
    // Drops anything left from an earlier run, since the number of blocks is checked exactly.
    g_freed = Freed();
    RtpUtilUseExternalMem(WatchMalloc, WatchFree);
    const int ids[] = {CRYPTO_ALG_AES_CTR_128, CRYPTO_ALG_AES_GCM_256, CRYPTO_ALG_HMAC_SHA1_80,
                       CRYPTO_ALG_AES_CBC_256};
    // Each record gets a key and additional data and then runs both operations, so that whatever
    // it keeps is filled before the wipe. Their results are ignored because each id supports only
    // one of the two.
    for (int id : ids) {
        CryptoAlgorithm *a = nullptr;
        ASSERT_EQ(0u, CryptoCreateAlgorithm(id, &a));
        ASSERT_EQ(0u, AlgorithmSetKey(a, key.data(), 32));
        ASSERT_EQ(0u, AlgorithmSetAdditnional(a, add.data(), 12));
        u8 iv[16] = {1};
        u8 in[64] = {0};
        u8 out[96];
        u32 n = 0;
        (void)AlgorithmEncrypt(a, iv, 12, in, 32, out, &n);
        (void)AlgorithmAuth(a, in, 32, out, &n);
        CryptoDestoryAlgorithm(&a);
        EXPECT_EQ(nullptr, a);
    }
    // The key derivation's own record goes the same way.
    u8 derived[16];
    // Takes key and salt from the same array, the salt starting at byte 16.
    ASSERT_EQ(0u, CryptoAesCmKdf(CRYPTO_ALG_AES_CTR_128, key.data(), 16, key.data() + 16, 14, 0, derived, 16));
    // The hooks come off before the results are checked, so later tests allocate normally.
    RtpUtilUseExternalMem(nullptr, nullptr);
    // Four records and one from the key derivation make five blocks; a leaked record or an extra
    // allocation would change the count.
    ASSERT_EQ(std::size(ids) + 1, g_freed.blocks.size());
    for (const std::vector<u8> &b : g_freed.blocks) {
        EXPECT_EQ(std::vector<u8>(b.size(), 0), b);
        // Already implied by the line above when it passes. When that one fails, this tells
        // whether the bytes left over are the key.
        EXPECT_FALSE(Holds(b, std::vector<u8>(key.begin(), key.begin() + 16)));
    }
    CryptoDestoryAlgorithm(nullptr);
}

TEST(CryptoTrace, NoKeyReachesTheTrace)
{
    const std::vector<u8> key = FromHex("5ec2e7a1d0ff3c3b9a81e27d4f60b1a2c3d4e5f60718293a4b5c6d7e8f901234");
    const std::string hexKey = Hex(key.data(), key.size());
    StartCatching();
    u8 iv[16] = {0};
    u8 in[64] = {0};
    u8 out[96];
    u32 n = 0;
    AlgorithmPtr gcm = MakeAlgorithm(CRYPTO_ALG_AES_GCM_256, key, CRYPTO_MODE_PLAIN);
    (void)AlgorithmDecrypt(gcm.get(), iv, 12, in, 40, out, &n);        // bad tag
    (void)AlgorithmDecrypt(gcm.get(), iv, 0, in, 40, out, &n);         // no IV
    // Half the key for a cipher that needs all 32 bytes, so the message about the short key is
    // among those searched.
    AlgorithmPtr wide = MakeAlgorithm(CRYPTO_ALG_AES_CTR_256, std::vector<u8>(key.begin(), key.begin() + 16));
    (void)AlgorithmEncrypt(wide.get(), iv, 16, in, 16, out, &n);      // short key
    AlgorithmPtr cbc = MakeAlgorithm(CRYPTO_ALG_AES_CBC_256, key);
    (void)AlgorithmDecrypt(cbc.get(), iv, 16, in, 32, out, &n);        // bad padding
    (void)CryptoCreateAlgorithm(10, nullptr);
    CryptoAlgorithm *none = nullptr;
    (void)CryptoCreateAlgorithm(10, &none);
    CryptoSession *s = nullptr;
    (void)CryptoSessionCreate(6, key.data(), &s);
    // Far too small for 32 bytes in hex, which forces the error message of the hex printer while
    // it is handling the key.
    char text[8];
    (void)CryptoHexPrint(text, sizeof(text), key.data(), 32);
    const std::string t = Traced();
    // These two checks show that the trace was really caught; an empty one would pass the search
    // below without proving anything.
    EXPECT_NE(std::string::npos, t.find("EVP_DecryptFinal_ex falied")) << t;
    EXPECT_NE(std::string::npos, t.find("snprintf_s pszString error!")) << t;
    // Slides a 4-byte window over the key, so even a fragment is found, both as 8 hex digits and
    // as raw bytes. For 32 bytes there are 29 positions.
    for (size_t at = 0; at + 4 <= key.size(); ++at) {
        EXPECT_EQ(std::string::npos, t.find(hexKey.substr(2 * at, 8))) << t;
        EXPECT_EQ(std::string::npos, t.find(std::string(key.begin() + at, key.begin() + at + 4))) << t;
    }
}

TEST(CryptoSessions, KindsAndDispatchRefuseWhatIsNotThere)
{
    CryptoSession *s = nullptr;
    // The values lie below, between and above the valid kinds, with the largest u32 last. The
    // session pointer must still be null after each failure.
    for (u32 kind : {0u, 6u, 8u, 0xFFFFFFFFu}) {
        EXPECT_EQ(1u, CryptoSessionCreate(kind, nullptr, &s)) << kind;
        EXPECT_EQ(nullptr, s);
    }
    EXPECT_EQ(1u, CryptoSessionCreate(CRYPTO_EN_SRTP, nullptr, nullptr));
    // The table holds the six kinds, each with create and destroy; the
    // asynchronous pair only for kinds 2 and 4, hardware only for 1 and 3.
    const u32 kinds[] = {1, 2, 3, 4, 5, 7};
    for (size_t i = 0; i < CRYPTO_CTX_NUM; ++i) {
        const CryptoCtx &e = g_astCryptoCtx[i];
        EXPECT_EQ(kinds[i], e.kind);
        EXPECT_NE(nullptr, e.create);
        EXPECT_NE(nullptr, e.destroy);
        EXPECT_NE(nullptr, e.encrypt);
        EXPECT_NE(nullptr, e.decrypt);
        // Kinds 2 and 4 need both asynchronous functions and the others neither, so a half-filled
        // entry fails one of the two checks.
        bool async = e.kind == 2 || e.kind == 4;
        EXPECT_EQ(async, e.asyncEncrypt != nullptr) << e.kind;
        EXPECT_EQ(async, e.asyncDecrypt != nullptr) << e.kind;
        EXPECT_EQ(e.kind == 1 || e.kind == 3, e.cfgHw != nullptr) << e.kind;
    }
    u8 in[16] = {0};
    u8 out[16];
    u32 n = 0;
    EXPECT_EQ(1u, CryptoEncrypt(nullptr, in, 16, out, &n));
    EXPECT_EQ(1u, CryptoDecrypt(nullptr, in, 16, out, &n));
    EXPECT_EQ(1u, CryptoAsyncEncrypt(nullptr, nullptr, nullptr, in, 16, out, &n));
    EXPECT_EQ(1u, CryptoSetAsyncState(nullptr, true));
    EXPECT_EQ(1u, CryptoSetRestrictSsrc(nullptr, 2, 1));
    // The text must survive the call with a null session, which reports 0 characters and writes
    // nothing.
    char text[16] = "unchanged";
    EXPECT_EQ(0u, CryptoDbgDisplay(text, sizeof(text), nullptr));
    EXPECT_STREQ("unchanged", text);
    CryptoEnableHw(nullptr, 1, 1);
    EXPECT_EQ(0u, CryptoSessionDestory(nullptr));
    // Here the pointer is valid but the session it holds is null; that counts as success, like
    // passing no pointer at all.
    EXPECT_EQ(0u, CryptoSessionDestory(&s));

    // A bare header of kind 5 (no asynchronous operations, no hardware): the
    // dispatch refuses what its kind lacks before it calls anything.
    CryptoSession header = {g_astCryptoCtx[4]};
    EXPECT_EQ(1u, CryptoAsyncDecrypt(&header, nullptr, nullptr, in, 16, out, &n));
    EXPECT_EQ(1u, CryptoSetAsyncState(&header, true));
    EXPECT_EQ(1u, CryptoSetRestrictSsrc(&header, 2, 1));
    // Has no result to check; the test passes if the call returns without following the missing
    // hardware function.
    CryptoEnableHw(&header, 1, 1);
}

// Filled by CountHw, a plain function that has no other way to report how it was called.
u32 g_hwCalls;
u32 g_hwValue;
u8 g_hwFlag;

u32 CountHw(CryptoAlgorithm *a, u32 value, u8 flag)
{
    ++g_hwCalls;
    g_hwValue = value;
    g_hwFlag = flag;
    // Marks the record it was given, so the test can tell that its own record was passed.
    a->hwHandle = 1;
    return 0;
}

TEST(CryptoHardware, EntriesReachOnlyRecordsMadeAfterThem)
{
    g_hwCalls = 0;
    // Made before any entry is registered, so it must stay without one.
    AlgorithmPtr before = MakeAlgorithm(CRYPTO_ALG_AES_CTR_128, std::vector<u8>(16, 1));
    AlgorithmSetHwEntry(10, CountHw);   // no id 10: nothing changes
    AlgorithmPtr none = MakeAlgorithm(CRYPTO_ALG_AES_CBC_256, std::vector<u8>(32, 1));
    EXPECT_EQ(nullptr, none->hwEntry);
    AlgorithmSetHwEntry(CRYPTO_ALG_AES_CTR_128, CountHw);
    AlgorithmPtr after = MakeAlgorithm(CRYPTO_ALG_AES_CTR_128, std::vector<u8>(16, 1));
    // Removing the entry keeps it from reaching later tests. It also shows that "after" holds its
    // own copy, since its hardware call below still works.
    AlgorithmSetHwEntry(CRYPTO_ALG_AES_CTR_128, nullptr);
    EXPECT_EQ(nullptr, before->hwEntry);
    // Without an entry the call fails and does not reach CountHw, which is why the count below is
    // exactly 1.
    EXPECT_EQ(1u, AlgorithmConfigHw(before.get(), 5, 6));
    EXPECT_EQ(0u, AlgorithmConfigHw(after.get(), 5, 6));
    EXPECT_EQ(1u, g_hwCalls);
    EXPECT_EQ(5u, g_hwValue);
    EXPECT_EQ(6u, g_hwFlag);
    EXPECT_EQ(1u, after->hwHandle);
    // Records made after the removal have no entry again.
    AlgorithmPtr later = MakeAlgorithm(CRYPTO_ALG_AES_CTR_128, std::vector<u8>(16, 1));
    EXPECT_EQ(nullptr, later->hwEntry);
}

}  // namespace
