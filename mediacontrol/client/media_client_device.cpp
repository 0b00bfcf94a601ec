/*
 * Device requests of the media-control client: device information texts,
 * availability and support queries, device control text, the frame
 * callbacks of capture and microphone devices, speaker output modes,
 * placeholder image verification and the video capability record. Each call
 * is one request to the server task through the common send paths of
 * media_client_msg.cpp; every reply is length-checked before it is read.
 */
#include <stddef.h>
#include <string.h>

#include <memory>
#include <new>

#include "media_client_caps.h"
#include "media_client_device.h"
#include "media_client_internal.h"
#include "media_utils.h"
#include "secbnd.h"

#define MEDIA_CLI_SOURCE "media_client_msg_device"

namespace {

/* Information reply: u32 result, u32 text length, the text. */
const u32 kInfoHeadLen = 2 * sizeof(u32);
/* DEVICE_INFO_TYPE payload: count, 32 type words, buffer length. */
const u32 kInfoByTypePayloadLen = 136;
const u32 kInfoByTypeBufLenOffset = 132;
/* The logged code of a failed DEVICE_INFO_TYPE send. */
const u32 kInfoByTypeSendFailCode = 1;
/* SET_VIDEO_CALLBACK: device id, reserved word, callback address. */
const u32 kVideoCallbackPayloadLen = 16;
const u32 kVideoCallbackAddrOffset = 8;
/* SET_AUDIO_CALLBACK: the 16-byte record, callback address. */
const u32 kAudioCallbackPayloadLen = 24;
const u32 kAudioCallbackAddrOffset = 16;
/* VERIFG_IMAGE: requirement, u32 path length, the path with its NUL. */
const u32 kImagePathLenOffset = 28;
const u32 kImagePathOffset = 32;
/* DEVICE_CONTROL: device id, u32 text length, the text with its NUL. */
const u32 kControlTextOffset = 8;
/* Size of one record of the codec probe and the most records it accepts. */
const u32 kProbeRecordLen = sizeof(NuvzOrizaVideoCodecCapability);
const u32 kProbeMaxRecords = 8;
const u32 kProbeReadable = 0;
const u32 kProbeUnreadable = 1;

/* SET_SPEAKER_MODE carries its two arguments in header words 23 and 24. */
static_assert(offsetof(TagMsgBlock, option) == 23 * sizeof(u32), "speaker output type in header word 23");
static_assert(offsetof(TagMsgBlock, reserved) == 24 * sizeof(u32), "speaker mode id in header word 24");

/* A callback address means something only to a server task of this process:
 * single-process operation, with this process being the server's. */
bool ServerTaskInThisProcess()
{
    if (MediaIsMultiProcess()) {
        return false;
    }
    char name[OS_MSG_NAME_LEN + 1] = { 0 };
    if (OsMsgGetProcName(name, sizeof(name)) != OS_MSG_OK) {
        return false;
    }
    return strncmp(name, MEDIA_CLI_SRV_PROC_NAME, OS_MSG_NAME_LEN) == 0;
}

/* A synchronous request whose reply the caller reads: true with the reply,
 * false (logged) for a failed send or a reply without data. sendFailCode,
 * when not 0, is logged in place of the send's result. */
bool SendForReply(u32 msgId, const void *payload, u32 len, MediaCliReply &reply, u32 sendFailCode = 0)
{
    u32 ret = MediaCliSendSync(msgId, payload, len, reply.Out());
    if (ret == NUVI_MEDIA_ERR_RESPONSE) {
        MEDIA_CLI_ERR("msg data is null!");
        return false;
    }
    if (ret != NUVI_MEDIA_OK) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", sendFailCode != 0 ? sendFailCode : ret);
        return false;
    }
    return true;
}

/* Copies the text of an information reply into buffer. The text must lie
 * inside the reply, fit bufLen and end with a NUL inside its length. */
u32 CopyInfoReply(const MediaCliReply &reply, void *buffer, u32 bufLen)
{
    MediaCliReader reader = reply.Reader();
    u32 result = 0;
    u32 textLen = 0;
    if (!reader.ReadU32(result) || !reader.ReadU32(textLen)) {
        MEDIA_CLI_ERR("msg datalen:%u, need:%u, failed!", reply.Len(), kInfoHeadLen);
        return NUVI_MEDIA_FAIL;
    }
    if (textLen > reader.Remaining()) {
        MEDIA_CLI_ERR("msg datalen:%u, need:%u, failed!", reply.Len(), kInfoHeadLen + textLen);
        return NUVI_MEDIA_FAIL;
    }
    if (result != NUVI_MEDIA_OK) {
        return result;
    }
    if (textLen > bufLen) {
        MEDIA_CLI_ERR("memcpy detail info failed! Buflen [%u] Cpylen [%d]", bufLen, static_cast<int>(textLen));
        return NUVI_MEDIA_FAIL;
    }
    const u8 *text = reader.Position();
    if (memchr(text, '\0', textLen) == nullptr) {
        MEDIA_CLI_ERR("detail info is not terminated, Cpylen [%u]", textLen);
        return NUVI_MEDIA_FAIL;
    }
    if (memcpy_s(buffer, bufLen, text, textLen) != 0) {
        MEDIA_CLI_ERR("memcpy detail info failed! Buflen [%u] Cpylen [%d]", bufLen, static_cast<int>(textLen));
        return NUVI_MEDIA_FAIL;
    }
    return result;
}

/* One information request: the reply's result, or -1. */
u32 RequestInfo(u32 msgId, const void *payload, u32 len, void *buffer, u32 bufLen, u32 sendFailCode)
{
    MediaCliReply reply;
    if (!SendForReply(msgId, payload, len, reply, sendFailCode)) {
        return NUVI_MEDIA_FAIL;
    }
    return CopyInfoReply(reply, buffer, bufLen);
}

/* A query answered with one u32. exactLen: the reply must be exactly 4 bytes,
 * else it must hold at least 4. False on every failure. */
bool QueryWord(u32 msgId, const void *payload, u32 len, bool exactLen, u32 &word)
{
    MediaCliReply reply;
    if (!SendForReply(msgId, payload, len, reply)) {
        return false;
    }
    MediaCliReader reader = reply.Reader();
    bool read = exactLen ? reply.Word(word) : reader.ReadU32(word);
    if (!read) {
        MEDIA_CLI_ERR("msg datalen:%u, need:%u, failed!", reply.Len(), static_cast<u32>(sizeof(u32)));
    }
    return read;
}

/* Builds "u32 head words, u32 n, text with its NUL" in a payload of its own.
 * False (logged) when the payload would pass NUVZ_DEVICE_PAYLOAD_MAX or
 * cannot be allocated. */
bool BuildTextPayload(const char *text, u32 textOffset, const char *copyFailText, std::unique_ptr<u8[]> &payload,
                      u32 &payloadLen)
{
    const size_t textLen = strlen(text) + 1;
    const size_t total = textOffset + textLen;
    if (textLen > NUVZ_DEVICE_PAYLOAD_MAX || total > NUVZ_DEVICE_PAYLOAD_MAX) {
        MEDIA_CLI_ERR("Get bufLen:%u is error!", static_cast<u32>(total));
        return false;
    }
    payload.reset(new (std::nothrow) u8[total]);
    if (!payload) {
        MEDIA_CLI_ERR("malloc failed!");
        return false;
    }
    memset(payload.get(), 0, total);
    MediaCliPutU32(payload.get() + textOffset - sizeof(u32), static_cast<u32>(textLen));
    if (memcpy_s(payload.get() + textOffset, total - textOffset, text, textLen) != 0) {
        MEDIA_CLI_ERR("%s Buflen [%u] Cpylen [%d]", copyFailText,
                      static_cast<u32>(total - textOffset), static_cast<int>(textLen));
        return false;
    }
    payloadLen = static_cast<u32>(total);
    return true;
}

/* 0 when a callback may be registered, else the call's result. */
u32 CheckCallback(bool present)
{
    if (!present) {
        MEDIA_CLI_ERR("callback is NULL");
        return NUVI_MEDIA_ERR_PARAM;
    }
    if (!ServerTaskInThisProcess()) {
        MEDIA_CLI_ERR("server task is not in this process, callback not sent!");
        return NUVI_MEDIA_ERR_NOT_SUPPORTED;
    }
    return NUVI_MEDIA_OK;
}

/* Queues a callback registration: 0 once queued, NUVI_MEDIA_ERR_NO_MEMORY
 * without a block, else the message system's code. */
u32 SendCallback(u32 msgId, const void *payload, u32 len)
{
    MediaCliSendStatus status;
    if (MediaCliSendAsync(msgId, payload, len, &status) == NUVI_MEDIA_OK) {
        return NUVI_MEDIA_OK;
    }
    if (status.noBlock) {
        return NUVI_MEDIA_ERR_NO_MEMORY;
    }
    MEDIA_CLI_ERR("OsMsgAsynSend failed! %x", status.osCode);
    return status.osCode;
}

/* 0 when the codec capability list is readable, else 1. */
u32 ProbeCodecCapabilities()
{
    u32 count = NuvzOrizaGetVideoCodecCapabilityNumber();
    if (count < 1 || count > kProbeMaxRecords) {
        MEDIA_CLI_ERR("NuvzOrizaGetVideoCodecCapabilityNumber failed. capNum[%u]", count);
        return kProbeUnreadable;
    }
    std::unique_ptr<NuvzOrizaVideoCodecCapability[]> caps(new (std::nothrow) NuvzOrizaVideoCodecCapability[count]);
    if (!caps) {
        MEDIA_CLI_ERR("capabilities is nullptr");
        return kProbeUnreadable;
    }
    memset(caps.get(), 0, static_cast<size_t>(count) * kProbeRecordLen);
    (void)NuvzOrizaGetVideoCodecCapabilities(caps.get(), 0);
    return kProbeReadable;
}

}  // namespace

/* ---- information ---- */

u32 NuvzOrizaGetDevicesInfo(u32 deviceType, char *buffer, u32 bufLen)
{
    MEDIA_CLI_NOTE();
    if (buffer == nullptr) {
        MEDIA_CLI_ERR("param is NULL!");
        return NUVI_MEDIA_FAIL;
    }
    const u32 payload[] = { deviceType, bufLen };
    return RequestInfo(MEDIA_MSG_DEVICES_INFO, payload, sizeof(payload), buffer, bufLen, 0);
}

u32 NuvzOrizaGetDeviceInfoById(u32 deviceId, void *buffer, u32 bufLen)
{
    MEDIA_CLI_NOTE();
    if (buffer == nullptr) {
        MEDIA_CLI_ERR("info is NULL");
        return NUVI_MEDIA_FAIL;
    }
    const u32 payload[] = { deviceId, bufLen };
    return RequestInfo(MEDIA_MSG_DEVICES_INFO_ID, payload, sizeof(payload), buffer, bufLen, 0);
}

u32 NuvzOrizaGetDevicesInfoByType(const NuvzOrizaDeviceTypeList *types, char *buffer, u32 bufLen)
{
    MEDIA_CLI_NOTE();
    if (buffer == nullptr) {
        MEDIA_CLI_ERR("info is NULL");
        return NUVI_MEDIA_FAIL;
    }
    if (types == nullptr || types->count > NUVZ_DEVICE_TYPE_LIST_MAX) {
        MEDIA_CLI_ERR("invalid listNum [%u]", types == nullptr ? 0u : types->count);
        return NUVI_MEDIA_FAIL;
    }
    u8 payload[kInfoByTypePayloadLen] = { 0 };
    MediaCliPutU32(payload, types->count);
    if (types->count != 0 &&
        memcpy_s(payload + sizeof(u32), sizeof(types->types), types->types, types->count * sizeof(u32)) != 0) {
        MEDIA_CLI_ERR("memcpy failed!");
        return NUVI_MEDIA_FAIL;
    }
    MediaCliPutU32(payload + kInfoByTypeBufLenOffset, bufLen);
    return RequestInfo(MEDIA_MSG_DEVICE_INFO_TYPE, payload, sizeof(payload), buffer, bufLen,
                       kInfoByTypeSendFailCode);
}

/* ---- queries ---- */

u32 NuvzOrizaGetAvailableDeviceNum(void)
{
    MEDIA_CLI_NOTE();
    u32 number = 0;
    return QueryWord(MEDIA_MSG_DEVICE_AVAILABLE_NUM, nullptr, 0, true, number) ? number : 0;
}

u32 NuvzOrizaGetAvailableDeviceType(u32 maxCount, u32 *types)
{
    MEDIA_CLI_NOTE();
    if (types == nullptr) {
        MEDIA_CLI_ERR("input is invailed!");
        return 0;
    }
    MediaCliReply reply;
    if (!SendForReply(MEDIA_MSG_DEVICE_GET_AVAILABLE_TYPE, &maxCount, sizeof(maxCount), reply)) {
        return 0;
    }
    /* u32 count, then maxCount type words; 64-bit so a large maxCount cannot wrap. */
    const u64 need = (static_cast<u64>(maxCount) + 1) * sizeof(u32);
    MediaCliReader reader = reply.Reader();
    u32 count = 0;
    if (reply.Len() != need || !reader.ReadU32(count)) {
        MEDIA_CLI_ERR("msg datalen:%u, need:%llu, failed!", reply.Len(), static_cast<unsigned long long>(need));
        return 0;
    }
    const u32 copied = count < maxCount ? count : maxCount;
    memcpy(types, reader.Position(), static_cast<size_t>(copied) * sizeof(u32));
    return copied;
}

NuvzOrizaDeviceType NuvzOrizaDeviceIdType(u32 deviceId)
{
    MEDIA_CLI_NOTE();
    u32 type = 0;
    return QueryWord(MEDIA_MSG_DEVICE_TYPE_ID, &deviceId, sizeof(deviceId), false, type) ? type : 0;
}

bool NuvzOrizaGetAudioBusinessIsSupported(u32 business)
{
    MEDIA_CLI_NOTE();
    u32 word = 0;
    return QueryWord(MEDIA_MSG_AUDIO_BUSINESS_CAP, &business, sizeof(business), true, word) && word != 0;
}

bool NuvzOrizaGetDoviIsSupported(void)
{
    MEDIA_CLI_NOTE();
    u32 word = 0;
    return QueryWord(MEDIA_MSG_DOVI_CAP, nullptr, 0, true, word) && word != 0;
}

/* ---- control ---- */

u32 NuvzOrizaDeviceControl(u32 deviceId, const char *control)
{
    MEDIA_CLI_NOTE();
    if (control == nullptr) {
        MEDIA_CLI_ERR("ctrlData is NULL");
        return NUVI_MEDIA_ERR_PARAM;
    }
    std::unique_ptr<u8[]> payload;
    u32 payloadLen = 0;
    if (!BuildTextPayload(control, kControlTextOffset, "memcpy ctlData failed!", payload, payloadLen)) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", NUVI_MEDIA_ERR_SEND);
        return NUVI_MEDIA_ERR_SEND;
    }
    MediaCliPutU32(payload.get(), deviceId);
    MediaCliReply reply;
    u32 ret = MediaCliSendSync(MEDIA_MSG_DEVICE_CONTROL, payload.get(), payloadLen, reply.Out());
    if (ret != NUVI_MEDIA_OK) {
        if (ret == NUVI_MEDIA_ERR_SEND) {
            MEDIA_CLI_ERR("send msg failed! ret:%#x!", ret);
        }
        return ret;
    }
    u32 result = 0;
    if (!reply.Word(result)) {
        MEDIA_CLI_ERR("msg datalen:%u, need:%u, failed!", reply.Len(), static_cast<u32>(sizeof(u32)));
        return NUVI_MEDIA_ERR_RESPONSE;
    }
    if (!MediaClientCheckErrCodeIsValid(result)) {
        MEDIA_CLI_ERR("invalid result code:%u!", result);
        return NUVI_MEDIA_ERR_RESPONSE;
    }
    return result;
}

u32 NuvzOrizaDeviceControlByType(u32 deviceType, const char *control)
{
    MEDIA_CLI_NOTE();
    (void)deviceType;
    (void)control;
    return NUVI_MEDIA_ERR_NOT_SUPPORTED;
}

u32 NuvzOrizaGetFilterWindowMaxNum(void)
{
    return NUVI_MEDIA_FAIL;
}

/* ---- callbacks and speaker mode ---- */

u32 NuvzOrizaSetVideoCallback(u32 deviceId, NuvzOrizaVideoCallback callback)
{
    MEDIA_CLI_NOTE();
    u32 refused = CheckCallback(callback != nullptr);
    if (refused != NUVI_MEDIA_OK) {
        return refused;
    }
    u8 payload[kVideoCallbackPayloadLen] = { 0 };
    MediaCliPutU32(payload, deviceId);
    static_assert(sizeof(callback) <= kVideoCallbackPayloadLen - kVideoCallbackAddrOffset, "address fits");
    memcpy(payload + kVideoCallbackAddrOffset, &callback, sizeof(callback));
    return SendCallback(MEDIA_MSG_SET_VIDEO_CALLBACK, payload, sizeof(payload));
}

u32 NuvzOrizaSetAudioCallback(NuvzOrizaAudioCallbackParam param, NuvzOrizaAudioCallback callback)
{
    MEDIA_CLI_NOTE();
    u32 refused = CheckCallback(callback != nullptr);
    if (refused != NUVI_MEDIA_OK) {
        return refused;
    }
    u8 payload[kAudioCallbackPayloadLen] = { 0 };
    static_assert(sizeof(param) == kAudioCallbackAddrOffset, "record before the address");
    memcpy(payload, &param, sizeof(param));
    static_assert(sizeof(callback) <= kAudioCallbackPayloadLen - kAudioCallbackAddrOffset, "address fits");
    memcpy(payload + kAudioCallbackAddrOffset, &callback, sizeof(callback));
    return SendCallback(MEDIA_MSG_SET_AUDIO_CALLBACK, payload, sizeof(payload));
}

u32 NuvzOrizaSetSpeakerMode(u32 outputType, u32 modeId)
{
    MEDIA_CLI_NOTE();
    /* The arguments live in the header, which the common async path does not
     * fill, so this request builds its own block. */
    TagMsgBlock *block = nullptr;
    if (MediaClientNewMsgBlock(&block) != 0) {
        MEDIA_CLI_ERR("malloc failed!");
        return NUVI_MEDIA_FAIL;
    }
    MediaClientSetCommomMsgBlock(block, MEDIA_MSG_SET_SPEAKER_MODE, nullptr, 0);
    block->option = outputType;
    memcpy(block->reserved, &modeId, sizeof(modeId));
    u32 ret = OsMsgAsynSend(block);
    MediaClientDeleteMsgBlock(&block);
    if (ret != OS_MSG_OK) {
        MEDIA_CLI_ERR("OsMsgAsynSend failed! %x", ret);
        return ret;
    }
    return NUVI_MEDIA_OK;
}

/* ---- speaker modes, image verification, video capability ---- */

u32 NuvzOrizaGetSpeakerModeList(NuvzOrizaSpeakerModeInfoList *list)
{
    MEDIA_CLI_NOTE();
    if (list == nullptr) {
        MEDIA_CLI_ERR("modeList is null");
        return NUVI_MEDIA_FAIL;
    }
    MediaCliReply reply;
    MediaCliSendStatus status;
    u32 ret = MediaCliSendSync(MEDIA_MSG_GET_SPEAKER_MODE, nullptr, 0, reply.Out(), &status);
    if (ret == NUVI_MEDIA_ERR_NO_MEMORY) {
        return NUVI_MEDIA_FAIL;
    }
    if (ret == NUVI_MEDIA_ERR_RESPONSE) {
        /* The server answers without data when it could not read the list. */
        MEDIA_CLI_ERR("msg data is null!");
        return NUVI_MEDIA_FAIL;
    }
    if (ret != NUVI_MEDIA_OK) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", status.osCode);
        return status.osCode;
    }
    if (reply.Len() != sizeof(*list)) {
        MEDIA_CLI_ERR("msg datalen:%u, need:%u, failed!", reply.Len(), static_cast<u32>(sizeof(*list)));
        return NUVI_MEDIA_FAIL;
    }
    errno_t copy = memcpy_s(list, sizeof(*list), reply.Data(), reply.Len());
    if (copy != 0) {
        MEDIA_CLI_ERR("memcpy_s respMsg failed! ret:%d!", copy);
        return static_cast<u32>(copy);
    }
    return NUVI_MEDIA_OK;
}

u32 NuvzOrizaVerifyImage(const char *filePath, const NuvzOrizaImageRequirement *req)
{
    MEDIA_CLI_NOTE();
    if (filePath == nullptr || req == nullptr) {
        MEDIA_CLI_ERR("filePath or req is null");
        return NUVI_MEDIA_FAIL;
    }
    std::unique_ptr<u8[]> payload;
    u32 payloadLen = 0;
    static_assert(sizeof(*req) == kImagePathLenOffset, "requirement before the path length");
    if (!BuildTextPayload(filePath, kImagePathOffset, "memcpy filePath failed!", payload, payloadLen)) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", NUVI_MEDIA_FAIL);
        return NUVI_MEDIA_FAIL;
    }
    memcpy(payload.get(), req, sizeof(*req));
    u32 result = 0;
    return QueryWord(MEDIA_MSG_VERIFG_IMAGE, payload.get(), payloadLen, true, result) ? result : NUVI_MEDIA_FAIL;
}

u32 NuvzOrizaGetVideoCapability(NuvzOrizaVideoCapability *cap)
{
    MEDIA_CLI_NOTE();
    if (cap == nullptr) {
        MEDIA_CLI_ERR("cap is null!");
        return NUVI_MEDIA_FAIL;
    }
    const u8 payload[sizeof(NuvzOrizaVideoCapability)] = { 0 };
    errno_t copy = 0;
    {
        MediaCliReply reply;
        u32 ret = MediaCliSendSync(MEDIA_MSG_VIDEO_CAP, payload, sizeof(payload), reply.Out());
        if (ret != NUVI_MEDIA_OK) {
            if (ret == NUVI_MEDIA_ERR_SEND) {
                MEDIA_CLI_ERR("send msgId:%d failed:%#x!", MEDIA_MSG_VIDEO_CAP, ret);
            }
            return NUVI_MEDIA_FAIL;
        }
        /* A shorter reply is refused: cap stays as it was. */
        copy = reply.Len() < sizeof(*cap) ? ERANGE : memcpy_s(cap, sizeof(*cap), reply.Data(), sizeof(*cap));
    }
    /* The reply is released before the probe sends its own requests. */
    if (copy != 0) {
        MEDIA_CLI_ERR("memcpy error!ret = %d", copy);
        return NUVI_MEDIA_FAIL;
    }
    cap->values[NUVZ_VIDEO_CAPABILITY_CODEC_PROBE] = ProbeCodecCapabilities();
    return NUVI_MEDIA_OK;
}
