/*
 * The stream observer: one object, attached to every stream the server
 * creates, that turns each stream report into an event to the clients with
 * a styled JSON payload. It runs on whatever thread the stream reports on
 * and holds no state of its own.
 */
#include <vector>

#include "media_json.h"
#include "media_server_internal.h"
#include "media_stream.h"

static const char kSrvSource[] = "media_server_stream_notify";

namespace {

const int kLocalDisplayStream = 0x41A0000;
const int kLocalLoopBit = 0x40000; /* local loop 0x41E0000 = local display | bit */
const int kMouseDecodeStream = 0x40D0000;

void SendJson(NuvzOrizaEvent event, const MediaJson& json)
{
    std::string text = json.ToStyledString();
    MediaSrvNotifySubscriber(event, text.c_str(), static_cast<unsigned>(text.size() + 1));
}

MediaJson FlowArray(const std::vector<RtpParameters::Flow>& flows, const char* ipName)
{
    MediaJson array;
    for (const RtpParameters::Flow& flow : flows) {
        MediaJson item;
        item["ssrc"] = MediaJson(flow.ssrc);
        item["rate"] = MediaJson(flow.rate);
        item[ipName] = MediaJson(flow.remoteIp);
        array.Append(item);
    }
    return array;
}

void SendFir(ZOrizaStream& stream)
{
    MediaJson json;
    json["streamId"] = MediaJson(stream.StreamId());
    SendJson(NUVI_MEDIA_EVT_STREAM_FIR, json);
}

} // namespace

void StreamNotifyImpl::RunStatus(ZOrizaStream& stream, ZOrizaStream::State state)
{
    MediaJson json;
    json["streamId"] = MediaJson(stream.StreamId());
    json["status"] = MediaJson(static_cast<int>(state));
    SendJson(NUVI_MEDIA_EVT_STREAM_RUN_STATUS, json);
    if (state == ZOrizaStream::DESTORY) {
        Quit(stream);
    }
}

void StreamNotifyImpl::SourceUpdate(ZOrizaStream& stream, unsigned source, unsigned target)
{
    MediaJson json;
    json["streamType"] = MediaJson(stream.StreamType());
    json["streamId"] = MediaJson(stream.StreamId());
    json["sourceDeviceId"] = MediaJson(source);
    json["targetDeviceId"] = MediaJson(target);
    SendJson(NUVI_MEDIA_EVT_SOURCE_CHANGE, json);
}

void StreamNotifyImpl::DecoderIframeRequest(ZOrizaStream& stream) { SendFir(stream); }

void StreamNotifyImpl::FrashFrameRequest(ZOrizaStream& stream)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "FrashFrameRequest streamid %x", stream.StreamId());
    SendFir(stream);
}

void StreamNotifyImpl::FlowIndication(ZOrizaStream& stream, std::vector<RtpParameters::Flow>& flows)
{
    if (flows.empty()) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "flows is empty");
        return;
    }
    MediaJson json;
    json["streamId"] = MediaJson(stream.StreamId());
    json["bandwidth"] = MediaJson(flows.front().rate);
    json["flowArray"] = FlowArray(flows, "RemoteIp");
    SendJson(NUVI_MEDIA_EVT_STREAM_FLOW_IND, json);
}

void StreamNotifyImpl::RateAdjustRequest(ZOrizaStream& stream, unsigned rate)
{
    MediaJson json;
    json["streamId"] = MediaJson(stream.StreamId());
    json["recvTotalBandwidth"] = MediaJson(rate);
    SendJson(NUVI_MEDIA_EVT_STREAM_RATE_LIMIT, json);
}

void StreamNotifyImpl::FlowRequest(ZOrizaStream& stream, std::vector<RtpParameters::Flow>& flows)
{
    if (flows.empty()) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "flows is empty");
        return;
    }
    uint32_t bandwidth = 0;
    for (const RtpParameters::Flow& flow : flows) {
        bandwidth += flow.rate; /* wraps modulo 2^32 */
    }
    MediaJson json;
    json["streamId"] = MediaJson(stream.StreamId());
    json["flowArray"] = FlowArray(flows, "remoteIp");
    json["bandwidth"] = MediaJson(bandwidth);
    SendJson(NUVI_MEDIA_EVT_STREAM_FLOW_REQ, json);
}

void StreamNotifyImpl::PreviewStatus(ZOrizaStream& stream, bool on)
{
    int type = stream.StreamType();
    if ((type & ~kLocalLoopBit) != kLocalDisplayStream) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Input streamType:0x%x is error!", static_cast<unsigned>(type));
        return;
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "PreviewStatus streamType:0x%x, runStatus:%d.", static_cast<unsigned>(type),
                  on ? 1 : 0);
    MediaJson json;
    json["previewStatus"] = MediaJson(on);
    json["previewType"] = MediaJson(type);
    json["screenId"] = MediaJson(0);
    json["isGuiScreen"] = MediaJson(1);
    SendJson(NUVI_MEDIA_EVT_PREVIEW, json);
}

void StreamNotifyImpl::CaptureArea(ZOrizaStream& stream, MediaRect rect)
{
    int type = stream.StreamType();
    if (type != kMouseDecodeStream) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Input streamType:%#x is error!", static_cast<unsigned>(type));
        return;
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "streamType:%#x, width:%d, height:%d.", static_cast<unsigned>(type), rect.width,
                  rect.height);
    MediaJson json;
    json["width"] = MediaJson(static_cast<int>(rect.width));
    json["height"] = MediaJson(static_cast<int>(rect.height));
    SendJson(NUVI_MEDIA_EVT_MOUSE_DISPLAY, json);
}

StreamNotifyImpl* MediaSrvStreamObserver()
{
    static StreamNotifyImpl observer;
    return &observer;
}

void MediaSrvStreamListen(ZOrizaStream& stream) { MediaSrvStreamObserver()->Listen(stream); }
