/*
 * The cursor send stream and its group: the cursor encoder writes into a
 * queue of the RTP channel, which sends it on the auxiliary channel. Runs
 * on the media-control server task.
 */
#include <mutex>
#include <new>
#include <vector>

#include "media_capability.h"
#include "media_utils.h"
#include "mouse_stream_internal.h"
#include "mouse_streams.h"

#define ENC_LOG(level, ...) MOUSE_STREAM_LOG("MouseEncStream", level, __VA_ARGS__)
#define GROUP_LOG(level, ...) MOUSE_STREAM_LOG("MouseEncStreamGroup", level, __VA_ARGS__)

/* ---- MouseEncStream ---- */

MouseEncStream::MouseEncStream(MediaStreamGroup& group, unsigned streamId)
    : MediaStream(group, streamId), group_(group)
{
}

MouseEncStream::~MouseEncStream() = default;

int MouseEncStream::CreateController()
{
    std::lock_guard<std::recursive_mutex> guard(Subject<ZOrizaStream>::GetLock());
    if (MediaStream::CreateControl(MEDIA_MOUSE_ENCODER, 0u) == nullptr) {
        ENC_LOG(LEVEL_ERROR, "mouse enc create failed, streamId %#x.", StreamId());
        return -1;
    }
    MediaControl* rtp = MediaStream::CreateControl(MEDIA_RTP_CHANNEL, 0u);
    if (rtp == nullptr) {
        ENC_LOG(LEVEL_ERROR, "Rtp channel create failed, streamId %#x.", StreamId());
        return -1;
    }
    RtpNotify::Listen(*rtp);
    RtpInterface* rtpInterface = MediaInterface::InterfaceCast<RtpInterface>(rtp);
    if (rtpInterface == nullptr) {
        ENC_LOG(LEVEL_ERROR, "get rtp interface failed!");
        return -1;
    }
    rtpInterface->SetDirection(RtpParameters::SEND);
    rtpInterface->SetChannType(RtpParameters::AUX_CHAN);
    return 0;
}

int MouseEncStream::ConnectEncoder2Trans()
{
    MediaControl* encoder = GetControl(MEDIA_MOUSE_ENCODER);
    if (encoder == nullptr) {
        ENC_LOG(LEVEL_ERROR, "get mouse enc control failed.");
        return -1;
    }
    MediaControl* rtp = GetControl(MEDIA_RTP_CHANNEL);
    if (rtp == nullptr) {
        ENC_LOG(LEVEL_ERROR, "get rtp control failed.");
        return -1;
    }
    if (rtp->CreateQueue(static_cast<unsigned>(MediaGetCapability("mouse_enc_data_queue_num")), queue_) != 0) {
        ENC_LOG(LEVEL_ERROR, "Create queue failed, streamId %#x.", StreamId());
        return -1;
    }
    std::vector<unsigned> queues = {queue_};
    RtpInterface* rtpInterface = MediaInterface::InterfaceCast<RtpInterface>(rtp);
    if (rtpInterface != nullptr) {
        queues.push_back(rtpInterface->GetBufferPool());
    }
    encoder->ConnectQueue(queues, *rtp);
    rtp->ConnectQueue(queues, *encoder);
    return 0;
}

void MouseEncStream::Start()
{
    InvokeNote note("MouseEncStream", __func__, __LINE__);
    MediaControl* encoder = GetControl(MEDIA_MOUSE_ENCODER);
    if (encoder == nullptr) {
        ENC_LOG(LEVEL_ERROR, "get mouse enc control failed.");
        return;
    }
    MediaControl* rtp = GetControl(MEDIA_RTP_CHANNEL);
    if (rtp == nullptr) {
        ENC_LOG(LEVEL_ERROR, "get trans control failed.");
        return;
    }
    if (!MouseStreamStartControl(*encoder, this)) {
        ENC_LOG(LEVEL_ERROR, "Mouse start failed, streamId %#x.", StreamId());
        return;
    }
    if (!MouseStreamStartControl(*rtp, this)) {
        ENC_LOG(LEVEL_ERROR, "trans start failed, streamId %#x.", StreamId());
        Stop();
        return;
    }
    encoder->ActivateQueue(queue_, true);
    RunStatusNotify(RUNNING);
}

void MouseEncStream::Stop()
{
    InvokeNote note("MouseEncStream", __func__, __LINE__);
    MediaControl* rtp = GetControl(MEDIA_RTP_CHANNEL);
    if (rtp != nullptr) {
        rtp->OnStop(this);
    }
    MediaControl* encoder = GetControl(MEDIA_MOUSE_ENCODER);
    if (encoder != nullptr) {
        encoder->OnStop(this);
        encoder->ActivateQueue(queue_, false);
    }
    RunStatusNotify(STOP);
}

void MouseEncStream::Release()
{
    MediaControl* rtp = GetControl(MEDIA_RTP_CHANNEL);
    if (rtp != nullptr && queue_ != 0) {
        rtp->DestoryQueue(queue_);
    }
    group_.DestoryStream(StreamId()); /* deletes this */
}

int MouseEncStream::SetParameters(Parameters& parameters)
{
    MediaJson json;
    if (GetJsonValue(parameters.GetOctValue(), json) != 0) {
        ENC_LOG(LEVEL_ERROR, "GetJsonValue failed, streamId %#x.", StreamId());
        return -1;
    }
    const MediaJson& view = json;
    if (view["cmd"].IsString() && view["cmd"].AsString() == "showEncMouse") {
        return ShowEncMouse(view);
    }
    ENC_LOG(LEVEL_ERROR, "Input paramJson is error!");
    return -1;
}

int MouseEncStream::ShowEncMouse(const MediaJson& json)
{
    ENC_LOG(LEVEL_ERROR, "Call ShowEncMouse.");
    ZOrizaControl* encoder = GetController(MEDIA_MOUSE_ENCODER);
    if (encoder == nullptr) {
        ENC_LOG(LEVEL_ERROR, "Get controller from stream failed, streamId %#x.", StreamId());
        return -1;
    }
    if (!json.IsMember("enable")) {
        return 0;
    }
    MouseCodecInterface* codec = MediaInterface::InterfaceCast<MouseCodecInterface>(encoder);
    if (codec == nullptr) {
        ENC_LOG(LEVEL_ERROR, "get MouseCodecInterface failed!");
        return -1;
    }
    return static_cast<int>(codec->ShowMouse(json["enable"].AsBool()));
}

std::string MouseEncStream::PrintStream()
{
    return MouseStreamPrint("[Mouse Encoder Stream]\r\n", "queEnc2Trans", StreamId(),
                            static_cast<unsigned>(StreamType()), queue_, RunStatusString(),
                            "get Mouse Encoder Stream param failed!");
}

/* ---- MouseEncStreamGroup ---- */

MouseEncStreamGroup::MouseEncStreamGroup() : MediaStreamGroup(MOUSE_ENC_STREAM, MOUSE_ENC_STREAM_SLOTS) {}

MouseEncStreamGroup::~MouseEncStreamGroup() { CleanUp(); }

MediaStream* MouseEncStreamGroup::CreateStream()
{
    InvokeNote note("MouseEncStreamGroup", __func__, __LINE__);
    const unsigned id = GenerateId();
    if (id == 0) {
        GROUP_LOG(LEVEL_ERROR, "The number of streams exceeds the maximum.");
        return nullptr;
    }
    MouseEncStream* stream = new (std::nothrow) MouseEncStream(*this, id);
    if (stream == nullptr) {
        GROUP_LOG(LEVEL_ERROR, "New encStream failed.");
        return nullptr;
    }
    if (stream->CreateController() != 0) {
        GROUP_LOG(LEVEL_ERROR, "Create controllers failed, streamId %#x.", id);
        stream->Release();
        return nullptr;
    }
    if (stream->ConnectEncoder2Trans() != 0) {
        GROUP_LOG(LEVEL_ERROR, "ConnectEncoder2Trans failed, streamId %#x.", id);
        stream->Release();
        return nullptr;
    }
    return stream;
}

MediaStream* MouseEncStreamGroup::CreateStream(int value)
{
    (void)value;
    GROUP_LOG(LEVEL_ERROR, "Not support this method.");
    return nullptr;
}

MediaStream* MouseEncStreamGroup::CreateStreamFromSource(int source)
{
    (void)source;
    GROUP_LOG(LEVEL_ERROR, "Not support this method.");
    return nullptr;
}

MediaStream* MouseEncStreamGroup::ForkStreamFromStreamId(unsigned streamId)
{
    (void)streamId;
    GROUP_LOG(LEVEL_ERROR, "Not support this method.");
    return nullptr;
}

void MouseEncStreamGroup::DestoryStream(unsigned streamId)
{
    MediaStream* stream = GetStream(streamId);
    if (stream != nullptr) {
        delete stream;
    }
}
