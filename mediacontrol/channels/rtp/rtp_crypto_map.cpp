/*
 * The cipher numbering table and the builder of the stream crypto record
 * (see rtp_crypto_map.h). Every copy into the record is bounded by its
 * field; a copy that does not fit ends the build with the record wiped.
 */
#include "rtp_crypto_map.h"

#include <string.h>

#include <algorithm>

#include "media_logger.h"
#include "secbnd.h"

// The function name expands where the macro is used, so an entry names the builder that failed.
// Messages carry at most a count, never key bytes.
#define CRYPTO_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "RtpChannel", __LINE__, __VA_ARGS__)

namespace {

// The lookups below return the first row that matches, so a crypto type or record kind may stand
// in one row only. The srtp row fills every session slot and has no closing 0, so a walk over
// sessionKinds must also stop at RTP_CRYPTO_SESSION_MAX.
const RtpCryptoMapEntry kCryptoMap[] = {
    {RtpParameters::CRYPTO_SEC, MP_CRYPTO_SEC, {RTP_CRYPTO_SESSION_SEC, RTP_CRYPTO_SESSION_SEC_BY_PT, 0u}, "sec"},
    {RtpParameters::CRYPTO_SRTP, MP_CRYPTO_SRTP,
     {RTP_CRYPTO_SESSION_SRTP, RTP_CRYPTO_SESSION_SRTP_MULTI, RTP_CRYPTO_SESSION_SRTCP}, "srtp"},
    {RtpParameters::CRYPTO_ZIR, MP_CRYPTO_ZIR, {RTP_CRYPTO_SESSION_ZIR, 0u, 0u}, "zir"},
};

const uint32_t kCryptoMapCount = sizeof(kCryptoMap) / sizeof(kCryptoMap[0]);

/* Copies length bytes into a field of fieldSize bytes; false when they do
 * not fit. */
bool CopyField(uint8_t* field, size_t fieldSize, const uint8_t* source, size_t length)
{
    // A zero length succeeds without looking at source and leaves the field as it was, which is
    // all zero in a record that RtpCryptoBuildRecord has just cleared. An absent salt or MKI
    // therefore does not fail the build.
    if (length == 0) {
        return true;
    }
    return memcpy_s(field, fieldSize, source, length) == EOK;
}

// Fills the body in place and may stop half-way with some keys already copied;
// RtpCryptoBuildRecord wipes the record when this returns false.
bool BuildZir(const RtpParameters::ZirCrypto& zir, ZirSecureCrypto& body)
{
    // Surplus keys are dropped without an error, unlike in BuildSrtp: with room for two, a list of
    // three gives count 2 and algNum 2, and the third key is ignored.
    const size_t count = std::min<size_t>(zir.keys.size(), MP_ZIR_KEY_MAX);
    for (size_t i = 0; i < count; i++) {
        const RtpParameters::ZirCrypto::ZirKey& key = zir.keys[i];
        ZirSecureKey& out = body.keys[i];
        out.algorithm = key.algorithm;
        if (!CopyField(out.key, sizeof(out.key), key.key, key.keyLength)) {
            CRYPTO_LOG(LEVEL_ERROR, "memcpy_s failed");
            return false;
        }
        out.keylen = key.keyLength;
        out.pt = key.payloadType;
    }
    body.algNum = static_cast<u32>(count);
    // The whole iv array is copied whatever ivLength says, and the length travels separately in
    // ivlen. The aad below is handled the same way, so bytes past the stated length reach the
    // record too.
    if (!CopyField(body.iv, sizeof(body.iv), zir.iv, sizeof(zir.iv))) {
        CRYPTO_LOG(LEVEL_ERROR, "memcpy_s failed!");
        return false;
    }
    body.ivlen = zir.ivLength;
    if (!CopyField(body.aad, sizeof(body.aad), zir.aad, sizeof(zir.aad))) {
        CRYPTO_LOG(LEVEL_ERROR, "gcm 256 memcpy_s failed");
        return false;
    }
    body.addLen = zir.aadLength;
    return true;
}

// Only items[0] is filled, and num is set to 1 after the last copy has succeeded. The byte members
// switch encryption and authentication on, and the word members carry the algorithm numbers.
bool BuildSec(const RtpParameters::SecCrypto& sec, SecSecureCrypto& body)
{
    SecSecureItem& item = body.items[0];
    item.needEncrypted = sec.encryptKeyByte;
    item.EncryptAlgorith = sec.encryptKeyWord;
    if (!CopyField(item.cipherKey, sizeof(item.cipherKey), sec.encryptKey, sec.encryptKeyLength)) {
        CRYPTO_LOG(LEVEL_ERROR, "memcpy_s is error!");
        return false;
    }
    item.cipherKeySize = sec.encryptKeyLength;
    item.needAuthed = sec.authKeyByte;
    item.autnAlg = sec.authKeyWord;
    if (!CopyField(item.authKey, sizeof(item.authKey), sec.authKey, sec.authKeyLength)) {
        CRYPTO_LOG(LEVEL_ERROR, "memcpy_s is error!");
        return false;
    }
    item.authKeyLen = sec.authKeyLength;
    if (!CopyField(item.salt, sizeof(item.salt), sec.saltKey, sec.saltKeyLength)) {
        CRYPTO_LOG(LEVEL_ERROR, "memcpy_s is error!");
        return false;
    }
    item.saltKeySize = sec.saltKeyLength;
    // These two words are narrowed to one byte each, so only their low 8 bits reach the record:
    // 0x160 would arrive as 0x60.
    item.SyncFlag = static_cast<u8>(sec.trailingWord1);
    item.pt = static_cast<u8>(sec.trailingWord2);
    body.num = 1;
    return true;
}

/* The framework's SRTP record: words = encAlg, authAlg, mkiMethod,
 * keyDeriveRate; bytes = the four enable flags; masterKeyLength, word5 and
 * masterSaltLength = the RTP key, auth key and salt lengths; trailingWords =
 * the three RTCP lengths and the security level. */
RtpCryptoBuild BuildSrtp(const RtpParameters::SrtpCrypto& srtp, SrtpSecureCrypto& body)
{
    body.encAlg = srtp.words[0];
    body.authAlg = srtp.words[1];
    body.mkiMethod = srtp.words[2];
    body.keyDeriveRate = srtp.words[3];
    body.isRtpEnc = srtp.bytes[0];
    body.isRtpAuth = srtp.bytes[1];
    body.isRtcpEnc = srtp.bytes[2];
    body.isRtcpAuth = srtp.bytes[3];
    // The count is checked before the loop because it indexes body.keys, which has a fixed size.
    // Too many keys is an error with its own result code, since here no key may be dropped
    // silently.
    if (srtp.keys.size() > MP_SRTP_KEY_MAX) {
        CRYPTO_LOG(LEVEL_ERROR, "Too many keys:%d!", static_cast<int>(srtp.keys.size()));
        return RTP_CRYPTO_BUILD_TOO_MANY_KEYS;
    }
    body.keyNum = static_cast<u32>(srtp.keys.size());
    /* The per-key length bytes are one byte wide. */
    if (srtp.masterKeyLength > MP_KEY_MAX_LEN || srtp.masterSaltLength > MP_KEY_MAX_LEN) {
        CRYPTO_LOG(LEVEL_ERROR, "memcpy_s failed");
        return RTP_CRYPTO_BUILD_COPY_FAILED;
    }
    // One key length and one salt length serve all keys of the stream, while each key brings its
    // own MKI length. That is why the first two are checked once above and the MKI inside the
    // loop.
    for (size_t i = 0; i < srtp.keys.size(); i++) {
        const RtpParameters::SrtpCrypto::SrtpKey& key = srtp.keys[i];
        SrtpSecureKey& out = body.keys[i];
        out.masterKeyLen = static_cast<u8>(srtp.masterKeyLength);
        out.saltLen = static_cast<u8>(srtp.masterSaltLength);
        if (!CopyField(out.masterKey, sizeof(out.masterKey), key.masterKey, srtp.masterKeyLength) ||
            !CopyField(out.salt, sizeof(out.salt), key.masterSalt, srtp.masterSaltLength)) {
            CRYPTO_LOG(LEVEL_ERROR, "memcpy_s failed");
            return RTP_CRYPTO_BUILD_COPY_FAILED;
        }
        // Checked before the cast below, which keeps only one byte: a length of 260 would
        // otherwise be stored as 4 and no longer match the key data.
        if (key.mkiLength > MP_KEY_MAX_LEN) {
            CRYPTO_LOG(LEVEL_ERROR, "memcpy_s failed!");
            return RTP_CRYPTO_BUILD_COPY_FAILED;
        }
        out.mkiLen = static_cast<u8>(key.mkiLength);
        if (!CopyField(out.mki, sizeof(out.mki), key.mki, key.mkiLength)) {
            CRYPTO_LOG(LEVEL_ERROR, "memcpy_s failed!");
            return RTP_CRYPTO_BUILD_COPY_FAILED;
        }
        out.keyLife = key.keyWord;
    }
    body.rtpKeyLen = srtp.masterKeyLength;
    body.rtpAuthKeyLen = srtp.word5;
    body.rtpSaltLen = srtp.masterSaltLength;
    body.rtcpKeyLen = srtp.trailingWords[0];
    body.rtcpAuthKeyLen = srtp.trailingWords[1];
    body.rtcpSaltLen = srtp.trailingWords[2];
    body.securityLevel = srtp.trailingWords[3];
    return RTP_CRYPTO_BUILD_OK;
}

}  // namespace

// The caller gets a pointer into the static table, valid for the life of the library and not to be
// freed.
const RtpCryptoMapEntry* RtpCryptoMapTable(uint32_t& count)
{
    count = kCryptoMapCount;
    return kCryptoMap;
}

// A linear search is enough for a table this short. Null is a normal answer meaning that the type
// has no cipher row, so callers must test for it.
const RtpCryptoMapEntry* RtpCryptoMapByType(int32_t cryptoType)
{
    for (const RtpCryptoMapEntry& entry : kCryptoMap) {
        if (entry.cryptoType == cryptoType) {
            return &entry;
        }
    }
    return nullptr;
}

const RtpCryptoMapEntry* RtpCryptoMapByKind(uint32_t recordKind)
{
    for (const RtpCryptoMapEntry& entry : kCryptoMap) {
        if (entry.recordKind == recordKind) {
            return &entry;
        }
    }
    return nullptr;
}

uint32_t RtpCryptoRecordKind(int32_t cryptoType)
{
    const RtpCryptoMapEntry* entry = RtpCryptoMapByType(cryptoType);
    return entry != nullptr ? entry->recordKind : MP_CRYPTO_NONE;
}

// Clears the record, maps the channel's crypto type to a record kind and lets the matching builder
// fill the body. A type without a table row takes the default branch and returns OK with an
// all-zero body, so OK alone does not mean that the stream is encrypted.
RtpCryptoBuild RtpCryptoBuildRecord(const RtpParameters& parameters, StreamEncryptParam& record)
{
    (void)memset_s(&record, sizeof(record), 0, sizeof(record));
    const uint32_t kind = RtpCryptoRecordKind(parameters.cryptoType);
    RtpCryptoBuild result = RTP_CRYPTO_BUILD_OK;
    switch (kind) {
        case MP_CRYPTO_ZIR:
            result = BuildZir(parameters.zirCrypto, record.body.zir) ? RTP_CRYPTO_BUILD_OK
                                                                      : RTP_CRYPTO_BUILD_COPY_FAILED;
            break;
        case MP_CRYPTO_SEC:
            /* No entry: an empty body, which the server cannot key. */
            if (!parameters.secCrypto.empty() && !BuildSec(parameters.secCrypto.front(), record.body.sec)) {
                result = RTP_CRYPTO_BUILD_COPY_FAILED;
            }
            break;
        case MP_CRYPTO_SRTP:
            result = BuildSrtp(parameters.srtpCrypto, record.body.srtp);
            break;
        default:
            break;
    }
    // The builders can fail after some keys are already in place, so the whole record is cleared
    // again before the error is returned.
    if (result != RTP_CRYPTO_BUILD_OK) {
        (void)memset_s(&record, sizeof(record), 0, sizeof(record));
        return result;
    }
    // The kind is written last, so a record that names a cipher has been through its builder
    // successfully.
    record.cryptoType = kind;
    return RTP_CRYPTO_BUILD_OK;
}

void RtpCryptoWipeZirKeys(RtpParameters::ZirCrypto& zir)
{
    // The loop variable must stay a reference; by value, only a temporary copy would be zeroed.
    // The key list keeps its size, so the entries remain with blank keys.
    for (RtpParameters::ZirCrypto::ZirKey& key : zir.keys) {
        (void)memset_s(key.key, sizeof(key.key), 0, sizeof(key.key));
    }
    (void)memset_s(zir.iv, sizeof(zir.iv), 0, sizeof(zir.iv));
    (void)memset_s(zir.aad, sizeof(zir.aad), 0, sizeof(zir.aad));
}

// Handles a single entry, whereas the channel parameters hold a list of them. A caller has to run
// it on each entry, including those after the first, which the record builder does not read.
void RtpCryptoWipeSecKeys(RtpParameters::SecCrypto& sec)
{
    (void)memset_s(sec.encryptKey, sizeof(sec.encryptKey), 0, sizeof(sec.encryptKey));
    (void)memset_s(sec.authKey, sizeof(sec.authKey), 0, sizeof(sec.authKey));
    (void)memset_s(sec.saltKey, sizeof(sec.saltKey), 0, sizeof(sec.saltKey));
}

// Clears each array over its full size rather than the stated length, so bytes beyond a short key
// go as well.
void RtpCryptoWipeSrtpKeys(RtpParameters::SrtpCrypto& srtp)
{
    for (RtpParameters::SrtpCrypto::SrtpKey& key : srtp.keys) {
        (void)memset_s(key.masterKey, sizeof(key.masterKey), 0, sizeof(key.masterKey));
        (void)memset_s(key.masterSalt, sizeof(key.masterSalt), 0, sizeof(key.masterSalt));
        (void)memset_s(key.mki, sizeof(key.mki), 0, sizeof(key.mki));
    }
}
