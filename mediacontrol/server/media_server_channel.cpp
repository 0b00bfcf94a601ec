/*
 * RTP channel functions of the server: the RTP parameters and keys of a
 * stream's channel control, the transmission record that the client reads
 * back, per-user line switches, log thresholds and opaque messages for the
 * RTP channel manager, the T.120 parameters, and the observer that passes
 * the manager's HID events to the subscribers.
 *
 * The server never interprets the RTP parameter JSON: the control's own
 * record parses it. Key records arrive from the stream-parameter functions
 * (media_server_stream_param.cpp) and are wiped here once they have been
 * read. Everything runs on the server task except OnHidNotify, which the
 * RTP channel manager calls from its own thread.
 */
#include <stddef.h>
#include <string.h>

#include <list>
#include <memory>
#include <string>

#include "media_server_internal.h"
#include "secbnd.h"

static const char kSrvSource[] = "media_server_impl_channel";
static const char kMsgSource[] = "MediaServerUserMsg";

/* The handlers log under the message file's name. */
#define CHANNEL_MSG_LOG(level, fmt, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, kMsgSource, __LINE__, fmt, ##__VA_ARGS__)

namespace {

/* Reads fixed fields of a record or payload; every read checks its end. */
class FieldReader {
public:
    FieldReader(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}

    bool Has(size_t offset, size_t count) const
    {
        return data_ != nullptr && offset <= size_ && count <= size_ - offset;
    }
    bool U32(size_t offset, uint32_t& out) const
    {
        if (!Has(offset, sizeof(out))) {
            return false;
        }
        memcpy(&out, data_ + offset, sizeof(out));
        return true;
    }
    bool U8(size_t offset, uint8_t& out) const
    {
        if (!Has(offset, 1)) {
            return false;
        }
        out = data_[offset];
        return true;
    }
    /* The count bytes at offset, or null when they are not all there. */
    const uint8_t* Bytes(size_t offset, size_t count) const { return Has(offset, count) ? data_ + offset : nullptr; }
    size_t Size() const { return size_; }

private:
    const uint8_t* const data_;
    const size_t size_;
};

/* Bounded copy of count bytes at offset of the form into a key field. */
bool CopyKey(uint8_t (&field)[MEDIA_CRYPTO_KEY_FIELD], const FieldReader& form, size_t formOffset, uint32_t count)
{
    const uint8_t* src = form.Bytes(formOffset, MEDIA_CRYPTO_KEY_FIELD);
    return src != nullptr && memcpy_s(field, sizeof(field), src, count) == EOK;
}

/* ---- the key record (NuvzOrizaServerCryptoParam.form) ---- */

enum CipherKind : uint32_t { CIPHER_H235 = 1, CIPHER_SRTP = 2, CIPHER_ZIR = 3 };

/* Zir-cipher form: two key slots, the vector and the additional data. */
const size_t kZirKeySlot = 140;
const size_t kZirKeyCount = 2;
const size_t kZirAlgorithm = 0;
const size_t kZirKey = 4;
const size_t kZirKeyLength = 132;
const size_t kZirPayloadType = 136;
const size_t kZirIv = 284;
const size_t kZirIvLength = 412;
const size_t kZirAad = 416;
const size_t kZirAadLength = 544;

/* H.235 form: one key set. */
const size_t kSecEncryptByte = 0;
const size_t kSecEncryptWord = 4;
const size_t kSecEncryptKey = 8;
const size_t kSecEncryptLength = 136;
const size_t kSecAuthByte = 140;
const size_t kSecAuthWord = 144;
const size_t kSecAuthKey = 148;
const size_t kSecAuthLength = 276;
const size_t kSecSaltKey = 280;
const size_t kSecSaltLength = 408;
const size_t kSecTrailing1 = 412;
const size_t kSecTrailing2 = 416;

/* SRTP form: parameters, up to four key slots, the shared lengths. */
const size_t kSrtpWords = 0;
const size_t kSrtpBytes = 16;
const size_t kSrtpKeyCount = 20;
const size_t kSrtpSlots = 24;
const size_t kSrtpSlot = 524;
const uint32_t kSrtpMaxKeys = 4;
const size_t kSrtpMasterKey = 0;
const size_t kSrtpMasterSalt = 128;
const size_t kSrtpMki = 256;
const size_t kSrtpMkiLength = 384;
const size_t kSrtpKeyWord = 388;
const size_t kSrtpMasterKeyLength = 2120;
const size_t kSrtpWord5 = 2124;
const size_t kSrtpMasterSaltLength = 2128;
const size_t kSrtpTrailingWords = 2132;

static_assert(kZirAadLength + 4 == 548, "zir form is 548 bytes");
static_assert(kSecTrailing2 + 4 == 420, "H.235 form is 420 bytes");
static_assert(kSrtpSlots + kSrtpMaxKeys * kSrtpSlot == kSrtpMasterKeyLength, "SRTP slots end at 2120");
static_assert(kSrtpTrailingWords + 16 == sizeof(NuvzOrizaServerCryptoParam::form), "SRTP form fills the record");

/* ---- the transmission record ---- */

/* Address family flags (1: the address text holds a colon, IPv6). They sit
 * in bytes the client leaves to the server. */
const size_t kLocalFamilyFlag = 24;
const size_t kRemoteFamilyFlag = 76;
static_assert(offsetof(NuvzOrizaTransmissionParam, reserved1) == kLocalFamilyFlag, "local family flag at 24");
static_assert(offsetof(NuvzOrizaTransmissionParam, reserved2) + 3 == kRemoteFamilyFlag, "remote family flag at 76");
static_assert(kRemoteFamilyFlag + 4 <= offsetof(NuvzOrizaTransmissionParam, remoteAddress), "flag before address");

/* Request payloads of the handlers. */
const uint32_t kLineParamLen = NUVZ_SET_LINE_PARAM_LEN;
const uint32_t kLogPrintThLen = NUVZ_SET_LOG_PRINT_TH_LEN;
const uint32_t kTransParamReqLen = NUVZ_GET_TRANS_PARAM_REQ_LEN;
const size_t kDispatchHead = sizeof(uint32_t);
static_assert(kTransParamReqLen == sizeof(uint32_t) + sizeof(NuvzOrizaTransmissionParam), "stream id + record");

RtpManagerNotifyImpl g_rtpObserver; /* lives as long as the library */

/* The stream's channel control of channelType as an RtpInterface, or null. */
RtpInterface* StreamRtp(const ZOrizaStream& stream, int channelType)
{
    ZOrizaControl* control = stream.GetController(channelType);
    if (control == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get rtp from stream failed, channelType %#x, streamId %#x.",
                      static_cast<unsigned>(channelType), stream.StreamId());
        return nullptr;
    }
    RtpInterface* rtp = MediaInterface::InterfaceCast<RtpInterface>(control);
    if (rtp == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get rtpInterface failed!");
    }
    return rtp;
}

/* Copies text with its NUL into buffer; a text that does not fit fails. */
uint32_t CopyJson(const char* function, const std::string& text, char* buffer, int length)
{
    if (buffer == nullptr || length <= 0 || strcpy_s(buffer, static_cast<size_t>(length), text.c_str()) != EOK) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, function, kSrvSource, __LINE__,
                              "copy json failed, len:%d need:%zu!", length, text.size() + 1);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

/* The decoder of a video decoding stream follows the payload type. */
void UpdateDecoderParam(ZOrizaStream& stream, const RtpParameters& record)
{
    if (static_cast<unsigned>(stream.StreamType()) != MEDIA_STREAM_VIDEO_DEC ||
        !record.IsSet(RtpParameters::PAYLOAD)) {
        return;
    }
    ZOrizaControl* decoder = stream.GetController(MEDIA_VIDEO_DECODER);
    if (decoder == nullptr) {
        return;
    }
    VideoCodecInterface* codec = MediaInterface::InterfaceCast<VideoCodecInterface>(decoder);
    if (codec == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get videoInterface failed!");
        return;
    }
    (void)codec->SwitchParamByPayload(record.payload);
}

/* Each translation fills one crypto part of record; false when the form
 * cannot be applied whole (the record must then not reach the channel). */
bool MediaChannelTransZirParam(const FieldReader& form, RtpParameters& record)
{
    RtpParameters::ZirCrypto& zir = record.zirCrypto;
    uint32_t ivLength = 0;
    if (!form.U32(kZirIvLength, ivLength) || ivLength == 0 || ivLength > MEDIA_CRYPTO_KEY_FIELD) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "error iv len");
        return false;
    }
    zir.ivLength = ivLength;
    if (!CopyKey(zir.iv, form, kZirIv, ivLength)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "memcpy_s failed");
        return false;
    }
    for (size_t i = 0; i < kZirKeyCount; i++) {
        const size_t slot = i * kZirKeySlot;
        RtpParameters::ZirCrypto::ZirKey key;
        /* The whole key field travels; its length must still fit it. */
        if (!form.U32(slot + kZirAlgorithm, key.algorithm) || !form.U32(slot + kZirKeyLength, key.keyLength) ||
            !form.U8(slot + kZirPayloadType, key.payloadType) || key.keyLength > MEDIA_CRYPTO_KEY_FIELD ||
            !CopyKey(key.key, form, slot + kZirKey, MEDIA_CRYPTO_KEY_FIELD)) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "memcpy_s failed");
            return false;
        }
        zir.keys.push_back(key);
    }
    uint32_t aadLength = 0;
    if (!form.U32(kZirAadLength, aadLength) || !CopyKey(zir.aad, form, kZirAad, aadLength)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "memcpy_s aad failed");
        return false;
    }
    zir.aadLength = aadLength;
    return true;
}

bool MediaChannelTransH235Param(const FieldReader& form, RtpParameters& record)
{
    RtpParameters::SecCrypto set;
    if (!form.U8(kSecEncryptByte, set.encryptKeyByte) || !form.U32(kSecEncryptWord, set.encryptKeyWord) ||
        !form.U32(kSecEncryptLength, set.encryptKeyLength) || !form.U8(kSecAuthByte, set.authKeyByte) ||
        !form.U32(kSecAuthWord, set.authKeyWord) || !form.U32(kSecAuthLength, set.authKeyLength) ||
        !form.U32(kSecSaltLength, set.saltKeyLength) || !form.U32(kSecTrailing1, set.trailingWord1) ||
        !form.U32(kSecTrailing2, set.trailingWord2)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "read h235 form failed");
        return false;
    }
    if (!CopyKey(set.encryptKey, form, kSecEncryptKey, set.encryptKeyLength)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "memcpy_s encryptKey failed");
        return false;
    }
    if (!CopyKey(set.authKey, form, kSecAuthKey, set.authKeyLength)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "memcpy_s authKey failed");
        return false;
    }
    if (!CopyKey(set.saltKey, form, kSecSaltKey, set.saltKeyLength)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "memcpy_s saltKey failed");
        return false;
    }
    record.secCrypto.push_back(set);
    return true;
}

bool MediaChannelTransSrtpParam(const FieldReader& form, RtpParameters& record)
{
    RtpParameters::SrtpCrypto srtp;
    bool read = form.U32(kSrtpMasterKeyLength, srtp.masterKeyLength) && form.U32(kSrtpWord5, srtp.word5) &&
                form.U32(kSrtpMasterSaltLength, srtp.masterSaltLength);
    for (size_t i = 0; i < 4 && read; i++) {
        read = form.U32(kSrtpWords + i * 4, srtp.words[i]) && form.U8(kSrtpBytes + i, srtp.bytes[i]) &&
               form.U32(kSrtpTrailingWords + i * 4, srtp.trailingWords[i]);
    }
    uint32_t keyCount = 0;
    if (!read || !form.U32(kSrtpKeyCount, keyCount)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "read srtp form failed");
        return false;
    }
    /* No key is no encryption: refused like a count beyond the slots. */
    if (keyCount == 0 || keyCount > kSrtpMaxKeys) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Input srtp.keyNum:%u is error!", keyCount);
        return false;
    }
    for (uint32_t i = 0; i < keyCount; i++) {
        const size_t slot = kSrtpSlots + i * kSrtpSlot;
        RtpParameters::SrtpCrypto::SrtpKey key;
        if (!CopyKey(key.masterKey, form, slot + kSrtpMasterKey, srtp.masterKeyLength)) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "memcpy_s masterKey failed");
            return false;
        }
        if (!CopyKey(key.masterSalt, form, slot + kSrtpMasterSalt, srtp.masterSaltLength)) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "memcpy_s masterSaltKey failed");
            return false;
        }
        if (!form.U32(slot + kSrtpMkiLength, key.mkiLength) || !form.U32(slot + kSrtpKeyWord, key.keyWord) ||
            !CopyKey(key.mki, form, slot + kSrtpMki, key.mkiLength)) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "memcpy_s mki failed");
            return false;
        }
        srtp.keys.push_back(key);
    }
    record.srtpCrypto = srtp;
    return true;
}

/* Stores the kind and translates its form; other kinds ask for no keys. */
bool TransCryptoParam(const NuvzOrizaServerCryptoParam& crypto, RtpParameters& record)
{
    const FieldReader form(crypto.form, sizeof(crypto.form));
    switch (crypto.cipherKind) {
        case CIPHER_H235:
            record.cryptoType = RtpParameters::CRYPTO_SEC;
            return MediaChannelTransH235Param(form, record);
        case CIPHER_SRTP:
            record.cryptoType = RtpParameters::CRYPTO_SRTP;
            return MediaChannelTransSrtpParam(form, record);
        case CIPHER_ZIR:
            record.cryptoType = RtpParameters::CRYPTO_ZIR;
            return MediaChannelTransZirParam(form, record);
        default:
            record.cryptoType = RtpParameters::CRYPTO_NONE;
            return true;
    }
}

void PutU32(NuvzOrizaTransmissionParam& record, size_t offset, uint32_t value)
{
    memcpy(reinterpret_cast<uint8_t*>(&record) + offset, &value, sizeof(value));
}

/* A too long address leaves the field empty, never cut or unterminated. */
void PutAddress(char (&field)[NUVZ_TRANS_ADDRESS_LEN], const std::string& address)
{
    errno_t ret = strcpy_s(field, sizeof(field), address.c_str());
    if (ret != EOK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "strcpy_s err:%d", ret);
        (void)memset_s(field, sizeof(field), 0, sizeof(field));
    }
}

/* The RTP channel manager's interface, or null (logged). */
RtpManagerInterface* RtpManager()
{
    RtpManagerInterface* manager =
        MediaInterface::InterfaceCast<RtpManagerInterface>(ZOriza::GetMedia(MEDIA_RTP_CHANNEL));
    if (manager == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get rtpInterface failed!");
    }
    return manager;
}

/* The handlers' message check, logged under the handler's name. */
bool CheckMsg(const char* handler, const TagMsgBlock* msg, MediaMsgFuncType id)
{
    if (!MediaSrvCheckMsgData(msg, id)) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, handler, kMsgSource, __LINE__, "msg data check failed!");
        return false;
    }
    return true;
}

}  // namespace

void RtpManagerNotifyImpl::OnHidNotify(const char* data, unsigned int length)
{
    MediaSrvNotifySubscriber(NUVI_MEDIA_EVT_HID_REPORT, data, length);
}

RtpManagerNotifyImpl* MediaSrvRtpObserver() { return &g_rtpObserver; }

uint32_t MediaChannelSetRtpParam(ZOrizaStream& stream, int channelType, const char* text)
{
    RtpInterface* rtp = StreamRtp(stream, channelType);
    if (rtp == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    std::unique_ptr<RtpParameters> record = rtp->NewParameters();
    if (record == nullptr || text == nullptr || record->InitMembers(text) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "InitMembers fail, channelType %#x, streamId %#x.",
                      static_cast<unsigned>(channelType), stream.StreamId());
        return MEDIA_SRV_FAIL;
    }
    if (rtp->UpdateToRtpChannel(*record) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Set rtp param failed, channelType %#x, streamId %#x.",
                      static_cast<unsigned>(channelType), stream.StreamId());
        return MEDIA_SRV_FAIL;
    }
    UpdateDecoderParam(stream, *record);
    return MEDIA_SRV_OK;
}

uint32_t MediaChannelGetRtpParam(const ZOrizaStream& stream, int channelType, char* buffer, int length)
{
    RtpInterface* rtp = StreamRtp(stream, channelType);
    if (rtp == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    std::unique_ptr<RtpParameters> record = rtp->NewParameters();
    unsigned ret = record == nullptr ? MEDIA_SRV_FAIL : rtp->UpdateRealFromRtpChannel(*record);
    if (ret != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get rtp param failed:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    return CopyJson(__func__, record->ToJson(), buffer, length);
}

uint32_t MediaChannelSetCryptoParam(ZOrizaStream& stream, int channelType, NuvzOrizaServerCryptoParam& crypto)
{
    RtpInterface* rtp = StreamRtp(stream, channelType);
    if (rtp == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    std::unique_ptr<RtpParameters> record = rtp->NewParameters();
    const bool translated = record != nullptr && TransCryptoParam(crypto, *record);
    /* The caller's copy of the keys ends here, whatever became of them. */
    (void)memset_s(&crypto, sizeof(crypto), 0, sizeof(crypto));
    if (!translated) {
        /* Keys that cannot be applied whole are not applied at all: the
         * channel must not report success and send in the clear. */
        MEDIA_SRV_LOG(LEVEL_ERROR, "Trans crypto param failed, channelType %#x, streamId %#x.",
                      static_cast<unsigned>(channelType), stream.StreamId());
        return MEDIA_SRV_FAIL;
    }
    if (rtp->UpdateCryptoInfoToRtpChannel(*record) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Set crypto param failed, channelType %#x, streamId %#x.",
                      static_cast<unsigned>(channelType), stream.StreamId());
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

uint32_t MediaChannelGetTransmissionParam(unsigned streamId, NuvzOrizaTransmissionParam* record)
{
    if (record == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "record is nullptr!");
        return MEDIA_SRV_FAIL;
    }
    ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get stream is null! streamId:0x%x.", streamId);
        return MEDIA_SRV_FAIL;
    }
    ZOrizaControl* control = stream->GetController(MEDIA_RTP_CHANNEL);
    if (control == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get rtp from stream failed, streamId %#x.", streamId);
        return MEDIA_SRV_FAIL;
    }
    RtpInterface* rtp = MediaInterface::InterfaceCast<RtpInterface>(control);
    if (rtp == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get rtpInterface failed!");
        return MEDIA_SRV_FAIL;
    }
    std::unique_ptr<RtpParameters> current = rtp->NewParameters();
    unsigned ret = current == nullptr ? MEDIA_SRV_FAIL : rtp->UpdateFromRtpChannel(*current);
    if (ret != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get rtp param failed:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    record->userContextId = current->userContextId;
    record->maxChannelBandwidth = current->maxChannelBandwidth;
    record->payload = current->payload;
    PutU32(*record, kLocalFamilyFlag, current->localRtp.addressStr.find(':') != std::string::npos ? 1 : 0);
    PutAddress(record->localAddress, current->localRtp.addressStr);
    record->localRtpPort = current->localRtp.port;
    record->localRtcpPort = current->localRtcp.port;
    PutU32(*record, kRemoteFamilyFlag, current->remoteRtp.addressStr.find(':') != std::string::npos ? 1 : 0);
    PutAddress(record->remoteAddress, current->remoteRtp.addressStr);
    record->remoteRtpPort = current->remoteRtp.port;
    record->remoteRtcpPort = current->remoteRtcp.port;
    return MEDIA_SRV_OK;
}

uint32_t MediaChannelSetLineParam(unsigned userId, unsigned unused, bool detection, bool autoBandwidth)
{
    (void)unused;
    ZOriza* manager = ZOriza::GetMedia(MEDIA_RTP_CHANNEL);
    if (manager == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get controller failed!");
        return MEDIA_SRV_FAIL;
    }
    const std::list<ZOrizaControl*> controls = manager->GetController();
    if (controls.empty()) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "controllers is empty");
        return MEDIA_SRV_FAIL;
    }
    for (ZOrizaControl* control : controls) {
        RtpInterface* rtp = MediaInterface::InterfaceCast<RtpInterface>(control);
        if (rtp == nullptr) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "get rtpInterface failed!");
            continue;
        }
        std::unique_ptr<RtpParameters> record = rtp->NewParameters();
        unsigned ret = record == nullptr ? MEDIA_SRV_FAIL : rtp->UpdateFromRtpChannel(*record);
        if (ret != 0) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "get rtp param failed:%#x!", ret);
            return MEDIA_SRV_FAIL;
        }
        if (record->userContextId == userId) {
            rtp->SetUserParam(userId, detection, autoBandwidth);
            return MEDIA_SRV_OK;
        }
    }
    MEDIA_SRV_LOG(LEVEL_ERROR, "no found user:%u", userId);
    return MEDIA_SRV_FAIL;
}

uint32_t MediaChannelSetLogPrintThreshold(unsigned lineId, const MediaLogPrintTh& thresholds)
{
    RtpManagerInterface* manager = RtpManager();
    if (manager == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    RtpManagerInterface::RtpLogPrintTh th;
    th.loss = thresholds.loss;
    th.jitter = thresholds.jitter;
    th.delay = thresholds.delay;
    return static_cast<uint32_t>(manager->SetLogPrintTh(lineId, th));
}

uint32_t MediaDispatchMsg(const char* data, unsigned length)
{
    RtpManagerInterface* manager = RtpManager();
    if (manager == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    return manager->DispatchMsg(data, length);
}

uint32_t MediaChannelGetT120Param(const ZOrizaStream& stream, char* buffer, int length)
{
    (void)stream;
    T120ManagerInterface* manager =
        MediaInterface::InterfaceCast<T120ManagerInterface>(ZOriza::GetMedia(MEDIA_T120_CHANNEL));
    if (manager == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get t120 interface failed!");
        return MEDIA_SRV_FAIL;
    }
    std::unique_ptr<T120Paramters> record = manager->NewParameters();
    unsigned ret = record == nullptr ? MEDIA_SRV_FAIL : manager->FillParameters(*record);
    if (ret != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get t120 param failed:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    return CopyJson(__func__, record->ToJson(), buffer, length);
}

void MediaStreamListenChannel()
{
    ZOriza* manager = ZOriza::GetMedia(MEDIA_RTP_CHANNEL);
    if (manager == nullptr) {
        return;
    }
    g_rtpObserver.Listen(*manager, MediaObserverInfo::ObserverInfo());
    MediaLogger::LogPrint(MediaLogger::LEVEL_INFO, "MediaListenRtp", kSrvSource, __LINE__, "rtp media listen succeed");
}

/* ---- handlers ---- */

uint32_t MediaSrvSetLineParamHandler(TagMsgBlock* msg)
{
    if (!CheckMsg(__func__, msg, MEDIA_MSG_SET_LINE_PARAM)) {
        return MEDIA_SRV_FAIL;
    }
    const FieldReader payload(msg->data, msg->data == nullptr ? 0 : msg->dataLen);
    uint32_t userId = 0;
    uint32_t second = 0;
    uint8_t detection = 0;
    uint8_t autoBandwidth = 0;
    if (msg->data == nullptr || msg->dataLen != kLineParamLen || !payload.U32(0, userId) ||
        !payload.U32(4, second) || !payload.U8(8, detection) || !payload.U8(9, autoBandwidth)) {
        CHANNEL_MSG_LOG(LEVEL_ERROR, "msg data is nullptr or dataLen[%u] error", msg->dataLen);
        return MEDIA_SRV_FAIL;
    }
    uint32_t ret = MediaChannelSetLineParam(userId, second, detection != 0, autoBandwidth != 0);
    if (ret != MEDIA_SRV_OK) {
        CHANNEL_MSG_LOG(LEVEL_ERROR, "call func failed, ret:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvSetLogPrintThHandler(TagMsgBlock* msg)
{
    if (!CheckMsg(__func__, msg, MEDIA_MSG_SET_LOG_PRINT_TH)) {
        return MEDIA_SRV_FAIL;
    }
    const FieldReader payload(msg->data, msg->data == nullptr ? 0 : msg->dataLen);
    uint32_t lineId = 0;
    MediaLogPrintTh th = {0, 0, 0};
    if (msg->data == nullptr || msg->dataLen != kLogPrintThLen || !payload.U32(0, lineId) ||
        !payload.U32(4, th.loss) || !payload.U32(8, th.jitter) || !payload.U32(12, th.delay)) {
        CHANNEL_MSG_LOG(LEVEL_ERROR, "msg data is nullptr or dataLen[%u] error", msg->dataLen);
        return MEDIA_SRV_FAIL;
    }
    uint32_t ret = MediaChannelSetLogPrintThreshold(lineId, th);
    if (ret != MEDIA_SRV_OK) {
        CHANNEL_MSG_LOG(LEVEL_ERROR, "call func failed, ret:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvGetTransimissionParamHandler(TagMsgBlock* msg)
{
    if (msg == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    /* Status word, then the record; a failure answers all ones and zeros. */
    uint8_t answer[kTransParamReqLen] = {0};
    NuvzOrizaTransmissionParam record;
    uint32_t ret = MEDIA_SRV_FAIL;
    if (CheckMsg(__func__, msg, MEDIA_MSG_GET_TRANS_PARAM)) {
        const FieldReader payload(msg->data, msg->data == nullptr ? 0 : msg->dataLen);
        uint32_t streamId = 0;
        const uint8_t* carried = payload.Bytes(sizeof(streamId), sizeof(record));
        if (msg->data == nullptr || msg->dataLen != kTransParamReqLen || !payload.U32(0, streamId) ||
            carried == nullptr) {
            CHANNEL_MSG_LOG(LEVEL_ERROR, "msg data is nullptr or dataLen[%u] error", msg->dataLen);
        } else {
            memcpy(&record, carried, sizeof(record));
            ret = MediaChannelGetTransmissionParam(streamId, &record);
            if (ret != MEDIA_SRV_OK) {
                CHANNEL_MSG_LOG(LEVEL_ERROR, "call func failed, ret:%#x!", ret);
            }
        }
    }
    const uint32_t status = ret == MEDIA_SRV_OK ? MEDIA_SRV_OK : MEDIA_SRV_FAIL;
    memcpy(answer, &status, sizeof(status));
    if (status == MEDIA_SRV_OK) {
        memcpy(answer + sizeof(status), &record, sizeof(record));
    }
    uint32_t sent = OsMsgSynSendResp(msg, answer, sizeof(answer));
    if (sent != OS_MSG_OK) {
        CHANNEL_MSG_LOG(LEVEL_ERROR, "resp failed:%#x!", sent);
        return MEDIA_SRV_FAIL;
    }
    return status;
}

uint32_t MediaDispatchMsgHandler(TagMsgBlock* msg)
{
    if (!CheckMsg(__func__, msg, MEDIA_MSG_DISPATCH_MSG)) {
        return MEDIA_SRV_FAIL;
    }
    if (msg->data == nullptr) {
        CHANNEL_MSG_LOG(LEVEL_ERROR, "msg data is nullptr");
        return MEDIA_SRV_FAIL;
    }
    /* The length word may not claim bytes the payload does not carry. */
    const FieldReader payload(msg->data, msg->dataLen);
    uint32_t length = 0;
    const uint8_t* bytes = nullptr;
    if (payload.U32(0, length)) {
        bytes = payload.Bytes(kDispatchHead, length);
    }
    if (bytes == nullptr) {
        CHANNEL_MSG_LOG(LEVEL_ERROR, "msg data is nullptr or dataLen[%u] error", msg->dataLen);
        return MEDIA_SRV_FAIL;
    }
    uint32_t ret = MediaDispatchMsg(reinterpret_cast<const char*>(bytes), length);
    if (ret != MEDIA_SRV_OK) {
        CHANNEL_MSG_LOG(LEVEL_ERROR, "call func failed, ret:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}
