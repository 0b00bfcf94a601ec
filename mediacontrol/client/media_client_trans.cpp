/*
 * Requests to the RTP channel of a stream: transmission parameters and
 * features as JSON text through the stream's set-parameter request,
 * flow-control commands through the stream's control request, and the line,
 * log threshold, parameter read and dispatch requests with ids of their own,
 * sent through the common paths of media_client_msg.cpp.
 */
#include "media_client_trans.h"

#include <string.h>

#include <string>

#include "media_client_internal.h"
#include "media_client_stream.h"
#include "media_json.h"
#include "media_utils.h"
#include "secbnd.h"

#define MEDIA_CLI_SOURCE "media_client_trans"

namespace {

void SerializeTransmissionParam(const NuvzOrizaTransmissionParam &param, MediaJson &json)
{
    const std::string local = MediaCliFieldText(param.localAddress, sizeof(param.localAddress));
    const std::string remote = MediaCliFieldText(param.remoteAddress, sizeof(param.remoteAddress));
    json["maxChannelBandwidth"] = MediaJson(param.maxChannelBandwidth);
    json["userContextId"] = MediaJson(param.userContextId);
    json["localRtp"]["addressStr"] = MediaJson(local);
    json["localRtcp"]["addressStr"] = MediaJson(local);
    json["localRtp"]["port"] = MediaJson(static_cast<int>(param.localRtpPort));
    json["localRtcp"]["port"] = MediaJson(static_cast<int>(param.localRtcpPort));
    json["payload"] = MediaJson(static_cast<int>(param.payload));
    json["remoteRtp"]["addressStr"] = MediaJson(remote);
    json["remoteRtcp"]["addressStr"] = MediaJson(remote);
    json["remoteRtp"]["port"] = MediaJson(static_cast<int>(param.remoteRtpPort));
    json["remoteRtcp"]["port"] = MediaJson(static_cast<int>(param.remoteRtcpPort));
    json["recvMode"] = MediaJson(static_cast<int>(param.recvMode));
    json["isAutoRemoteAddress"] = MediaJson(param.isAutoRemoteAddress != 0);
}

/* An unknown kind leaves json without a value. */
void SerializeTransmissionFeatures(const NuvzOrizaTransmissionFeatures &features, MediaJson &json)
{
    MEDIA_CLI_NOTE();
    switch (features.kind) {
        case NUVZ_TRANS_FEATURE_EXTEND_RTP_HEADER:
            json["extendRtpHeaderId"] = MediaJson(features.u.extendRtpHeaderId);
            break;
        case NUVZ_TRANS_FEATURE_ANTI_LOSS:
            json["antiLossDuration"] = MediaJson(static_cast<int>(features.u.antiLoss.antiLossDuration));
            json["antiLossType"] = MediaJson(static_cast<int>(features.u.antiLoss.antiLossType));
            break;
        case NUVZ_TRANS_FEATURE_MULTIPLEX:
            json["rtpMultiplexLen"] = MediaJson(features.u.multiplex.rtpMultiplexLen);
            json["rtpMultiplexId"] = MediaJson(static_cast<unsigned long>(features.u.multiplex.rtpMultiplexId));
            json["rtcpTxMultiplexLen"] = MediaJson(features.u.multiplex.rtcpTxMultiplexLen);
            json["rtcpTxMultiplexId"] = MediaJson(static_cast<unsigned long>(features.u.multiplex.rtcpTxMultiplexId));
            json["rtcpRxMultiplexLen"] = MediaJson(features.u.multiplex.rtcpRxMultiplexLen);
            json["rtcpRxMultiplexId"] = MediaJson(static_cast<unsigned long>(features.u.multiplex.rtcpRxMultiplexId));
            break;
        case NUVZ_TRANS_FEATURE_I_FRAME:
            json["iFrameType"] = MediaJson(static_cast<int>(features.u.iFrameType));
            break;
        case NUVZ_TRANS_FEATURE_DTMF:
            json["DtmfPayload"] = MediaJson(static_cast<int>(features.u.dtmfPayload));
            break;
        case NUVZ_TRANS_FEATURE_H460_KEEP_ALIVE: {
            const auto &keep = features.u.h460KeepAlive;
            MediaJson &obj = json["H460keepAlive"];
            obj["interval"] = MediaJson(keep.interval);
            obj["pt"] = MediaJson(static_cast<int>(keep.payloadType));
            obj["multiplexingId"] = MediaJson(keep.multiplexingId);
            obj["addr"] = MediaJson(MediaCliFieldText(keep.addr, sizeof(keep.addr)));
            obj["port"] = MediaJson(static_cast<int>(keep.port));
            break;
        }
        default:
            break;
    }
}

}  // namespace

u32 NuvzOrizaSetTransmissionParam(u32 streamId, const NuvzOrizaTransmissionParam *param)
{
    MEDIA_CLI_NOTE();
    if (!MediaCliSetParamArgsValid(param, "param is null ptr.", streamId)) {
        return NUVI_MEDIA_ERR_PARAM;
    }
    MediaJson json;
    SerializeTransmissionParam(*param, json);
    return MediaCliStreamSetJson(streamId, NUVZ_MEDIA_TYPE_RTP_CHANNEL, json);
}

u32 NuvzOrizaSetTransmissionFeatures(u32 streamId, const NuvzOrizaTransmissionFeatures *features)
{
    MEDIA_CLI_NOTE();
    if (!MediaCliSetParamArgsValid(features, "feature is null ptr.", streamId)) {
        return NUVI_MEDIA_ERR_PARAM;
    }
    MediaJson json;
    SerializeTransmissionFeatures(*features, json);
    return MediaCliStreamSetJson(streamId, NUVZ_MEDIA_TYPE_RTP_CHANNEL, json);
}

u32 NuvzOrizaGetTransmissionParam(u32 streamId, NuvzOrizaTransmissionParam *param)
{
    MEDIA_CLI_NOTE();
    if (param == nullptr) {
        MEDIA_CLI_ERR("NuvzOrizaTransmissionParam param is null!");
        return NUVI_MEDIA_FAIL;
    }
    if (streamId == NUVZ_STREAM_ID_INVALID) {
        return NUVI_MEDIA_ERR_PARAM;
    }
    u8 payload[NUVZ_GET_TRANS_PARAM_REQ_LEN];
    MediaCliPutU32(payload, streamId);
    memcpy(payload + sizeof(u32), param, sizeof(*param));
    MediaCliReply reply;
    if (MediaCliSendSync(MEDIA_MSG_GET_TRANS_PARAM, payload, sizeof(payload), reply.Out()) != NUVI_MEDIA_OK) {
        return NUVI_MEDIA_FAIL;
    }
    /* u32 result, then the whole record when the result is 0. */
    MediaCliReader reader = reply.Reader();
    u32 result = 0;
    if (!reader.ReadU32(result) || (result == NUVI_MEDIA_OK && reader.Remaining() < sizeof(*param))) {
        MEDIA_CLI_ERR("dataLen err, len:%u, need:%u, failed!", reply.Len(), NUVZ_GET_TRANS_PARAM_REQ_LEN);
        return NUVI_MEDIA_ERR_RESPONSE;
    }
    if (result == NUVI_MEDIA_OK) {
        memcpy(param, reader.Position(), sizeof(*param));
    }
    return result;
}

u32 NuvzOrizaSetTransmissionLineParam(u32 id, const NuvzOrizaTransmissionLineParam *line)
{
    MEDIA_CLI_NOTE();
    if (line == nullptr) {
        MEDIA_CLI_ERR("lineInfo param is null!");
        return NUVI_MEDIA_FAIL;
    }
    u8 payload[NUVZ_SET_LINE_PARAM_LEN] = { 0 };
    MediaCliPutU32(payload, id);
    MediaCliPutU32(payload + 4, line->lineValue);
    payload[8] = line->lineFlag0;
    payload[9] = line->lineFlag1;
    return MediaCliSendAsync(MEDIA_MSG_SET_LINE_PARAM, payload, sizeof(payload));
}

u32 NuvzOrizaSetLineLogThreshold(u32 id, u64 threshold, u32 value)
{
    MEDIA_CLI_NOTE();
    u8 payload[NUVZ_SET_LOG_PRINT_TH_LEN];
    MediaCliPutU32(payload, id);
    memcpy(payload + 4, &threshold, sizeof(threshold));
    MediaCliPutU32(payload + 12, value);
    return MediaCliSendAsync(MEDIA_MSG_SET_LOG_PRINT_TH, payload, sizeof(payload));
}

void NuvzOrizaRequestFlowControl(u32 streamId, u32 bitrate)
{
    MEDIA_CLI_NOTE();
    MediaJson command;
    command["cmd"] = MediaJson("flowControlReq");
    command["param"]["bitrate"] = MediaJson(bitrate);
    std::string text = command.ToStyledString();
    (void)NuvzOrizaStreamControl(streamId, text.c_str());
}

void NuvzOrizaRequestMultiFlowControl(u32 count, const NuvzOrizaFlowControlParam *list)
{
    MEDIA_CLI_NOTE();
    if (list == nullptr || count == 0 || count > NUVZ_FLOW_CONTROL_MAX_COUNT) {
        MEDIA_CLI_ERR("num %u wrong or params is nullptr.", count);
        return;
    }
    MediaJson command;
    command["cmd"] = MediaJson("multiFlowControlReq");
    MediaJson &streams = command["param"];
    for (u32 i = 0; i < count; ++i) {
        MediaJson &item = streams[static_cast<int32_t>(i)];
        item["streamId"] = MediaJson(list[i].streamId);
        item["bitrate"] = MediaJson(list[i].bitrate);
    }
    std::string text = command.ToStyledString();
    (void)NuvzOrizaStreamControl(list[0].streamId, text.c_str());
}

u32 NuvzOrizaMsgDispatch(const char *data, u32 length)
{
    MEDIA_CLI_NOTE();
    /* Checked before length + 4 is formed: a larger length would wrap it. */
    if (length > NUVZ_MSG_DISPATCH_MAX_LEN) {
        MEDIA_CLI_ERR("dispatch len:%u is out of range!", length);
        return NUVI_MEDIA_ERR_PARAM;
    }
    const u32 bufLen = length + static_cast<u32>(sizeof(u32));
    if (data == nullptr) {
        MEDIA_CLI_ERR("memcpy param data failed! Buflen [%u]", bufLen);
        return NUVI_MEDIA_FAIL;
    }
    MediaCliPayload payload(bufLen, MEDIA_CLI_SOURCE);
    if (payload.Data() == nullptr) {
        MEDIA_CLI_ERR("malloc failed!");
        return NUVI_MEDIA_FAIL;
    }
    MediaCliPutU32(payload.Data(), length);
    if (length != 0 && memcpy_s(payload.Data() + sizeof(u32), bufLen - sizeof(u32), data, length) != 0) {
        MEDIA_CLI_ERR("memcpy param data failed! Buflen [%u]", bufLen);
        return NUVI_MEDIA_FAIL;
    }
    MediaCliSendStatus status;
    if (MediaCliSendAsync(MEDIA_MSG_DISPATCH_MSG, payload.Data(), bufLen, &status) == NUVI_MEDIA_OK) {
        return NUVI_MEDIA_OK;
    }
    return status.noBlock ? NUVI_MEDIA_ERR_NO_MEMORY : NUVI_MEDIA_FAIL;
}

void NuvzOrizaRequestKeyFrame(void)
{
    MEDIA_CLI_NOTE();
}

u32 NuvzOrizaRequestFreeLocalAddress(void)
{
    MEDIA_CLI_NOTE();
    return NUVI_MEDIA_ERR_NOT_SUPPORTED;
}

u32 NuvzOrizaGetRealTransmissionInfo(void)
{
    MEDIA_CLI_NOTE();
    return NUVI_MEDIA_ERR_NOT_SUPPORTED;
}
