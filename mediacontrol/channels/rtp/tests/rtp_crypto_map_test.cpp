// The cipher numbering table against the media-process server's own names
// of record kinds and crypto session kinds, and the record builder: body
// layout per cipher, and no half-filled record.
#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <string>

#include "crypto_rtp.h"
#include "rtp_crypto_map.h"
#include "rtp_parameters_impl.h"

namespace {

// One expected table row. The session kinds are held as a set so that the order in which a row
// lists them does not matter to the comparison.
struct MapCase {
    int32_t cryptoType;
    uint32_t recordKind;
    std::set<uint32_t> sessionKinds;
};

// Zero marks an unused slot in a row's session kind array and is dropped, so ciphers with one, two
// or three session kinds can all be compared with a plain set. Repeats within one row collapse
// here as well.
std::set<uint32_t> SessionKinds(const RtpCryptoMapEntry& entry)
{
    std::set<uint32_t> kinds;
    for (uint32_t kind : entry.sessionKinds) {
        if (kind != 0) {
            kinds.insert(kind);
        }
    }
    return kinds;
}

TEST(RtpCryptoMap, EachCipherHasOneRowInEveryNumbering)
{
    const MapCase cases[] = {
        {RtpParameters::CRYPTO_SEC, MP_CRYPTO_SEC, {CRYPTO_EN_SEC, CRYPTO_EN_SEC_SYNCH}},
        {RtpParameters::CRYPTO_SRTP, MP_CRYPTO_SRTP, {CRYPTO_EN_SRTP, CRYPTO_EN_SRTP_MP, CRYPTO_EN_SRTCP}},
        {RtpParameters::CRYPTO_ZIR, MP_CRYPTO_ZIR, {CRYPTO_EN_ZIR}},
    };
    uint32_t count = 0;
    const RtpCryptoMapEntry* table = RtpCryptoMapTable(count);
    // The table may hold no rows beyond the expected ones. The later loop over the table counts on
    // this number, so a mismatch ends the test here.
    ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), count);
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.cryptoType);
        const RtpCryptoMapEntry* byType = RtpCryptoMapByType(c.cryptoType);
        // A missing row has to stop the test, because the checks below dereference the pointer.
        ASSERT_NE(nullptr, byType);
        EXPECT_EQ(c.recordKind, byType->recordKind);
        EXPECT_EQ(c.sessionKinds, SessionKinds(*byType));
        // Pointers are compared, not contents: a lookup by type and a lookup by kind must land on
        // the same row of the one table.
        EXPECT_EQ(byType, RtpCryptoMapByKind(c.recordKind));
        EXPECT_EQ(c.recordKind, RtpCryptoRecordKind(c.cryptoType));
    }
    // Record kinds and session kinds each belong to one cipher.
    std::set<uint32_t> kinds;
    std::set<uint32_t> sessions;
    for (uint32_t i = 0; i < count; i++) {
        // The second part of what insert returns is false when the value was already present, so a
        // kind shared by two rows fails here.
        EXPECT_TRUE(kinds.insert(table[i].recordKind).second);
        for (uint32_t s : SessionKinds(table[i])) {
            // SessionKinds has already removed repeats inside the row, so a failed insert means
            // that two different ciphers claim the same session kind.
            EXPECT_TRUE(sessions.insert(s).second) << s;
        }
    }
}

TEST(RtpCryptoMap, AnyOtherTypeIsNoCipher)
{
    // Type 4 is worth noting: the parameter text accepts it as a cryptoType, while 5 is refused
    // there, yet neither has a row in this table. Negative and very large values must also end in
    // "no cipher" and not in an index outside the table.
    for (int32_t type : {0, 4, 5, -1, 7, 0x7fffffff}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(nullptr, RtpCryptoMapByType(type));
        EXPECT_EQ(MP_CRYPTO_NONE, RtpCryptoRecordKind(type));
    }
    // Kind 0 matters most here, since it is the empty value in a record and must not match a row.
    for (uint32_t kind : {0u, 1u, 3u, 5u, 6u, 8u}) {
        EXPECT_EQ(nullptr, RtpCryptoMapByKind(kind)) << kind;
    }
}

// ---- the record builder ----

void FillKey(uint8_t* key, size_t n, uint8_t seed)
{
    // The bytes count up from the seed and wrap at 256, so a shifted, shortened or swapped copy
    // shows in memcmp. Seed 0x10 over 16 bytes gives 0x10 to 0x1f.
    for (size_t i = 0; i < n; i++) {
        key[i] = static_cast<uint8_t>(seed + i);
    }
}

RtpParameters::ZirCrypto::ZirKey ZirKey(uint32_t algorithm, uint8_t seed, uint32_t length, uint8_t pt)
{
    RtpParameters::ZirCrypto::ZirKey key;
    key.algorithm = algorithm;
    // Only as many bytes as the field holds are written, while keyLength below keeps the requested
    // number. That lets a test describe a key one byte too long without overrunning the buffer
    // itself.
    FillKey(key.key, length < MEDIA_CRYPTO_KEY_FIELD ? length : MEDIA_CRYPTO_KEY_FIELD, seed);
    key.keyLength = length;
    key.payloadType = pt;
    return key;
}

// Works on raw bytes, so when it is given a whole struct it also looks at padding. A length of
// zero counts as all zero.
bool AllZero(const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; i++) {
        if (b[i] != 0) {
            return false;
        }
    }
    return true;
}

TEST(RtpCryptoBuild, ZirTakesTheFirstTwoKeysIvAndAad)
{
    RtpParametersImpl p;
    p.cryptoType = RtpParameters::CRYPTO_ZIR;
    // Three keys go in but the record is expected to carry two. Algorithm and payload type differ
    // per key, so the checks show that the first two were taken in order and 13/100 was left out.
    p.zirCrypto.keys.push_back(ZirKey(11, 0x10, 32, 98));
    p.zirCrypto.keys.push_back(ZirKey(12, 0x40, 16, 99));
    p.zirCrypto.keys.push_back(ZirKey(13, 0x70, 16, 100));
    // The whole field is filled, not just the 12 bytes that ivLength counts. The comparison below
    // covers MP_KEY_MAX_LEN bytes, so it tells a copy of the full field from one cut at ivLength.
    // The AAD is treated the same way with its length of 20.
    FillKey(p.zirCrypto.iv, sizeof(p.zirCrypto.iv), 0xA0);
    p.zirCrypto.ivLength = 12;
    FillKey(p.zirCrypto.aad, sizeof(p.zirCrypto.aad), 0x05);
    p.zirCrypto.aadLength = 20;

    StreamEncryptParam record;
    ASSERT_EQ(RTP_CRYPTO_BUILD_OK, RtpCryptoBuildRecord(p, record));
    EXPECT_EQ(MP_CRYPTO_ZIR, record.cryptoType);
    // The cryptoType of the record tells which member of body to read, which is why it is checked
    // first.
    const ZirSecureCrypto& zir = record.body.zir;
    EXPECT_EQ(2u, zir.algNum);
    EXPECT_EQ(11u, zir.keys[0].algorithm);
    EXPECT_EQ(32u, zir.keys[0].keylen);
    EXPECT_EQ(98, zir.keys[0].pt);
    EXPECT_EQ(0, memcmp(zir.keys[0].key, p.zirCrypto.keys[0].key, 32));
    EXPECT_TRUE(AllZero(zir.keys[0].key + 32, MP_KEY_MAX_LEN - 32));  // only keyLength bytes
    EXPECT_EQ(12u, zir.keys[1].algorithm);
    EXPECT_EQ(99, zir.keys[1].pt);
    EXPECT_EQ(0, memcmp(zir.iv, p.zirCrypto.iv, MP_KEY_MAX_LEN));
    EXPECT_EQ(12u, zir.ivlen);
    EXPECT_EQ(0, memcmp(zir.aad, p.zirCrypto.aad, MP_KEY_MAX_LEN));
    EXPECT_EQ(20u, zir.addLen);
}

TEST(RtpCryptoBuild, SecTakesTheFirstEntryOnly)
{
    RtpParametersImpl p;
    p.cryptoType = RtpParameters::CRYPTO_SEC;
    RtpParameters::SecCrypto sec;
    // The neutral field names find their meaning in the checks below: encryptKeyByte arrives as
    // needEncrypted, encryptKeyWord as EncryptAlgorith, authKeyWord as autnAlg, trailingWord1 as
    // SyncFlag and trailingWord2 as pt.
    sec.encryptKeyByte = 1;
    sec.encryptKeyWord = 9;
    FillKey(sec.encryptKey, 32, 0x20);
    sec.encryptKeyLength = 32;
    sec.authKeyByte = 1;
    sec.authKeyWord = 2;
    FillKey(sec.authKey, 20, 0x30);
    sec.authKeyLength = 20;
    FillKey(sec.saltKey, 14, 0x50);
    sec.saltKeyLength = 14;
    sec.trailingWord1 = 1;
    sec.trailingWord2 = 97;
    p.secCrypto.push_back(sec);
    RtpParameters::SecCrypto second = sec;
    // The second entry differs from the first in this word alone. Had the builder taken it,
    // EncryptAlgorith would be 3 and not 9.
    second.encryptKeyWord = 3;
    p.secCrypto.push_back(second);

    StreamEncryptParam record;
    ASSERT_EQ(RTP_CRYPTO_BUILD_OK, RtpCryptoBuildRecord(p, record));
    EXPECT_EQ(MP_CRYPTO_SEC, record.cryptoType);
    const SecSecureCrypto& body = record.body.sec;
    EXPECT_EQ(1u, body.num);
    const SecSecureItem& item = body.items[0];
    EXPECT_EQ(1, item.needEncrypted);
    EXPECT_EQ(9u, item.EncryptAlgorith);
    EXPECT_EQ(32u, item.cipherKeySize);
    EXPECT_EQ(0, memcmp(item.cipherKey, sec.encryptKey, 32));
    EXPECT_EQ(1, item.needAuthed);
    EXPECT_EQ(2u, item.autnAlg);
    EXPECT_EQ(20u, item.authKeyLen);
    EXPECT_EQ(0, memcmp(item.authKey, sec.authKey, 20));
    EXPECT_EQ(14u, item.saltKeySize);
    EXPECT_EQ(0, memcmp(item.salt, sec.saltKey, 14));
    EXPECT_EQ(1, item.SyncFlag);
    EXPECT_EQ(97, item.pt);
    // The surplus entry must be absent from the record, not merely left out of num.
    EXPECT_TRUE(AllZero(&body.items[1], sizeof(body.items[1])));
}

// Builds an SRTP set with the given number of keys. The count is not limited here, so that a
// caller can ask for more keys than a record holds.
RtpParameters::SrtpCrypto Srtp(size_t keys)
{
    RtpParameters::SrtpCrypto srtp;
    // In order, these are expected as encAlg, authAlg, mkiMethod and keyDeriveRate.
    const uint32_t words[4] = {4, 6, 1, 0};
    for (int i = 0; i < 4; i++) {
        srtp.words[i] = words[i];
        srtp.bytes[i] = 1;
    }
    srtp.masterKeyLength = 16;
    srtp.word5 = 20;
    srtp.masterSaltLength = 14;
    srtp.trailingWords[0] = 16;
    srtp.trailingWords[1] = 20;
    srtp.trailingWords[2] = 14;
    // This is the value expected as securityLevel.
    srtp.trailingWords[3] = 2;
    for (size_t k = 0; k < keys; k++) {
        RtpParameters::SrtpCrypto::SrtpKey key;
        // Key 0 runs from 0x10 to 0x1f and key 1 from 0x20 to 0x2f, so the two master keys share
        // no byte. Salts start at 0x80 and 0x81 and differ at every position.
        FillKey(key.masterKey, 16, static_cast<uint8_t>(0x10 * (k + 1)));
        FillKey(key.masterSalt, 14, static_cast<uint8_t>(0x80 + k));
        key.mkiLength = 4;
        FillKey(key.mki, 4, static_cast<uint8_t>(k));
        // Arrives as keyLife, 1000 for the first key and 1001 for the second.
        key.keyWord = 1000u + static_cast<uint32_t>(k);
        srtp.keys.push_back(key);
    }
    return srtp;
}

TEST(RtpCryptoBuild, SrtpCarriesAlgorithmsFlagsKeysAndLengths)
{
    RtpParametersImpl p;
    p.cryptoType = RtpParameters::CRYPTO_SRTP;
    p.srtpCrypto = Srtp(2);

    StreamEncryptParam record;
    ASSERT_EQ(RTP_CRYPTO_BUILD_OK, RtpCryptoBuildRecord(p, record));
    EXPECT_EQ(MP_CRYPTO_SRTP, record.cryptoType);
    const SrtpSecureCrypto& s = record.body.srtp;
    EXPECT_EQ(4u, s.encAlg);
    EXPECT_EQ(6u, s.authAlg);
    EXPECT_EQ(1u, s.mkiMethod);
    EXPECT_EQ(0u, s.keyDeriveRate);
    EXPECT_EQ(1, s.isRtpEnc);
    EXPECT_EQ(1, s.isRtcpAuth);
    EXPECT_EQ(2u, s.keyNum);
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        // The master key and salt lengths are given once for the whole set and repeated in each
        // key of the record, whereas the mki length comes from the key itself.
        EXPECT_EQ(16, s.keys[k].masterKeyLen);
        EXPECT_EQ(0, memcmp(s.keys[k].masterKey, p.srtpCrypto.keys[k].masterKey, 16));
        EXPECT_EQ(14, s.keys[k].saltLen);
        EXPECT_EQ(0, memcmp(s.keys[k].salt, p.srtpCrypto.keys[k].masterSalt, 14));
        EXPECT_EQ(4, s.keys[k].mkiLen);
        EXPECT_EQ(0, memcmp(s.keys[k].mki, p.srtpCrypto.keys[k].mki, 4));
        EXPECT_EQ(1000u + k, s.keys[k].keyLife);
    }
    // Looks at slots 2 and 3 together, which a set of two keys must leave untouched.
    EXPECT_TRUE(AllZero(&s.keys[2], 2 * sizeof(s.keys[2])));
    EXPECT_EQ(16u, s.rtpKeyLen);
    EXPECT_EQ(20u, s.rtpAuthKeyLen);
    EXPECT_EQ(14u, s.rtpSaltLen);
    EXPECT_EQ(16u, s.rtcpKeyLen);
    EXPECT_EQ(20u, s.rtcpAuthKeyLen);
    EXPECT_EQ(14u, s.rtcpSaltLen);
    EXPECT_EQ(2u, s.securityLevel);
}

TEST(RtpCryptoBuild, NoCipherIsAnEmptyRecordOfKindZero)
{
    for (int32_t type : {0, 4}) {
        RtpParametersImpl p;
        p.cryptoType = type;
        // A ZIR key is present although the type names no cipher: the choice must follow
        // cryptoType and not whichever key list happens to be filled.
        p.zirCrypto.keys.push_back(ZirKey(1, 1, 16, 1));
        StreamEncryptParam record;
        // With every byte set beforehand, zeros afterwards can only come from the builder clearing
        // the record.
        memset(&record, 0xff, sizeof(record));
        // Having no cipher is a success, not an error.
        ASSERT_EQ(RTP_CRYPTO_BUILD_OK, RtpCryptoBuildRecord(p, record));
        EXPECT_TRUE(AllZero(&record, sizeof(record))) << type;
    }
}

// A key that does not fit its field, or more keys than the record holds,
// leave no half-filled record behind.
TEST(RtpCryptoBuild, WhatDoesNotFitLeavesTheRecordEmpty)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing. Each one
        // receives a fresh parameter record.
        void (*make)(RtpParametersImpl&);
        RtpCryptoBuild expected;
    };
    const Case cases[] = {
        {"zir key longer than its field",
         [](RtpParametersImpl& p) {
             p.cryptoType = RtpParameters::CRYPTO_ZIR;
             // One byte past the limit, the smallest length that has to be refused.
             p.zirCrypto.keys.push_back(ZirKey(1, 1, MEDIA_CRYPTO_KEY_FIELD + 1, 1));
         },
         RTP_CRYPTO_BUILD_COPY_FAILED},
        {"sec key longer than its field",
         [](RtpParametersImpl& p) {
             p.cryptoType = RtpParameters::CRYPTO_SEC;
             RtpParameters::SecCrypto sec;
             // This length would fit, so the refusal rests on the salt alone: one bad field
             // refuses the whole record.
             sec.encryptKeyLength = 16;
             sec.saltKeyLength = MEDIA_CRYPTO_KEY_FIELD + 1;
             p.secCrypto.push_back(sec);
         },
         RTP_CRYPTO_BUILD_COPY_FAILED},
        {"srtp key length beyond its byte",
         [](RtpParametersImpl& p) {
             p.cryptoType = RtpParameters::CRYPTO_SRTP;
             p.srtpCrypto = Srtp(1);
             p.srtpCrypto.masterKeyLength = 200;
         },
         RTP_CRYPTO_BUILD_COPY_FAILED},
        {"srtp mki longer than its field",
         [](RtpParametersImpl& p) {
             p.cryptoType = RtpParameters::CRYPTO_SRTP;
             p.srtpCrypto = Srtp(1);
             p.srtpCrypto.keys[0].mkiLength = MEDIA_CRYPTO_KEY_FIELD + 1;
         },
         RTP_CRYPTO_BUILD_COPY_FAILED},
        {"five srtp keys",
         [](RtpParametersImpl& p) {
             p.cryptoType = RtpParameters::CRYPTO_SRTP;
             // Surplus SRTP keys are an error with its own code, unlike surplus ZIR keys or SEC
             // entries, which are dropped while the build succeeds.
             p.srtpCrypto = Srtp(5);
         },
         RTP_CRYPTO_BUILD_TOO_MANY_KEYS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RtpParametersImpl p;
        c.make(p);
        StreamEncryptParam record;
        EXPECT_EQ(c.expected, RtpCryptoBuildRecord(p, record));
        // After a failure the record looks the same as one built for no cipher, so the return code
        // is what tells the two apart.
        EXPECT_TRUE(AllZero(&record, sizeof(record)));
    }
}

// Wiping clears key bytes in place. Entries, algorithms and lengths stay, so the parameters can
// still be inspected afterwards.
TEST(RtpCryptoBuild, WipesClearKeysButKeepTheirShape)
{
    RtpParameters::ZirCrypto zir;
    zir.keys.push_back(ZirKey(5, 0x11, 32, 96));
    FillKey(zir.iv, sizeof(zir.iv), 1);
    zir.ivLength = 12;
    RtpCryptoWipeZirKeys(zir);
    // The whole field is checked, not only the 32 bytes in use.
    EXPECT_TRUE(AllZero(zir.keys[0].key, sizeof(zir.keys[0].key)));
    EXPECT_TRUE(AllZero(zir.iv, sizeof(zir.iv)));
    EXPECT_EQ(5u, zir.keys[0].algorithm);
    EXPECT_EQ(32u, zir.keys[0].keyLength);
    EXPECT_EQ(12u, zir.ivLength);

    RtpParameters::SrtpCrypto srtp = Srtp(2);
    RtpCryptoWipeSrtpKeys(srtp);
    // The wipe has to reach all keys of the set, not just the first.
    for (const auto& key : srtp.keys) {
        EXPECT_TRUE(AllZero(key.masterKey, sizeof(key.masterKey)));
        EXPECT_TRUE(AllZero(key.masterSalt, sizeof(key.masterSalt)));
        EXPECT_EQ(4u, key.mkiLength);
    }

    RtpParameters::SecCrypto sec;
    FillKey(sec.encryptKey, 16, 3);
    sec.encryptKeyLength = 16;
    RtpCryptoWipeSecKeys(sec);
    EXPECT_TRUE(AllZero(sec.encryptKey, sizeof(sec.encryptKey)));
    EXPECT_EQ(16u, sec.encryptKeyLength);
}

}  // namespace
