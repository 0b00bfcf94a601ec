/*
 * VideoEncodeStreamGroup and VideoEncodeStream: the send pipeline of a
 * source, the video encoder and an RTP channel in the send direction.
 */
#include "video_encode_stream.h"

#include <stdint.h>
#include <string.h>

#include <memory>
#include <new>

#include "media_codec_parameters.h"
#include "media_system_event.h"
#include "secbnd.h"

namespace {

const char* const kGroupSource = "VideoEncodeStreamGroup";
const char* const kSource = "VideoEncodeStream";

/* Large enough for any low-power state record; only the first word is read. */
struct PowerStateBuffer {
    uint32_t words[64];
};

static_assert(sizeof(RtpParameters::Fec) == 8, "the FEC adjustment is 8 bytes");
static_assert(sizeof(VideoCodec::PktLostInfo) >= sizeof(RtpParameters::Fec), "the loss record holds the adjustment");

bool IsAcceptedSource(unsigned sourceType)
{
    switch (sourceType) {
    case DEVICE_CAMERA:
    case DEVICE_VIDEO_SOURCE:
    case DEVICE_SCREEN_IN:
    case DEVICE_EXTERNAL_CAPTURE:
        return true;
    default:
        return false;
    }
}

// The error lines of one way of building a stream.
struct BuildLines {
    const char* full;
    const char* noMemory;
    const char* noController;  // may print the stream id
};

// A stream of the id with its controls opened from the source and its
// encoder connected to the RTP channel; nullptr, logged as func, on failure.
template <typename Source>
MediaStream* BuildStream(MediaStreamGroup& group, unsigned id, Source source, const char* func,
                         const BuildLines& lines)
{
    if (id == 0) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, func, kGroupSource, __LINE__, lines.full);
        return nullptr;
    }
    VideoEncodeStream* stream = new (std::nothrow) VideoEncodeStream(group, id);
    if (stream == nullptr) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, func, kGroupSource, __LINE__, lines.noMemory);
        return nullptr;
    }
    if (stream->CreateController(source) != 0) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, func, kGroupSource, __LINE__, lines.noController, id);
        stream->Release();
        return nullptr;
    }
    if (stream->ConnectEnc2Rtp() != 0) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, func, kGroupSource, __LINE__,
                              "ConnectEnc2Rtp failed, streamId %#x.", id);
        stream->Release();
        return nullptr;
    }
    return stream;
}

} // namespace

/* ---- VideoEncodeStreamGroup ---- */

VideoEncodeStreamGroup::VideoEncodeStreamGroup() : MediaStreamGroup(VIDEO_STREAM_ENC, VIDEO_ENC_STREAM_SLOTS) {}

VideoEncodeStreamGroup::~VideoEncodeStreamGroup() { CleanUp(); }

MediaStream* VideoEncodeStreamGroup::CreateStream()
{
    VSTREAM_LOG(LEVEL_ERROR, kGroupSource, "Not suport this func.");
    return nullptr;
}

MediaStream* VideoEncodeStreamGroup::CreateStream(int value)
{
    (void)value;
    VSTREAM_LOG(LEVEL_ERROR, kGroupSource, "Not suport this func.");
    return nullptr;
}

MediaStream* VideoEncodeStreamGroup::CreateStream(unsigned deviceId)
{
    VSTREAM_NOTE(kGroupSource);
    static const BuildLines lines = {"the number of stream exceeds the maximum.", "new vid enc stream failed",
                                     "Create controller failed."};
    return BuildStream(*this, GenerateId(), deviceId, __func__, lines);
}

MediaStream* VideoEncodeStreamGroup::CreateStreamFromSource(int sourceType)
{
    VSTREAM_NOTE(kGroupSource);
    static const BuildLines lines = {"The number of streams exceeds the maximum.", "New encStream failed.",
                                     "Create controllers failed, streamId %#x."};
    return BuildStream(*this, GenerateId(), sourceType, __func__, lines);
}

void VideoEncodeStreamGroup::DestoryStream(unsigned streamId)
{
    VSTREAM_NOTE(kGroupSource);
    delete GetStream(streamId);
}

/* ---- VideoEncodeStream ---- */

VideoEncodeStream::VideoEncodeStream(MediaStreamGroup& group, unsigned streamId) : MediaStream(group, streamId) {}

VideoEncodeStream::~VideoEncodeStream() = default;

MediaControl* VideoEncodeStream::Source() const
{
    MediaControl* input = GetInput();
    if (input == nullptr || MediaClassIndex(static_cast<unsigned>(input->MediaType())) != MEDIA_CLASS_DEVICE) {
        return nullptr;
    }
    return input;
}

int VideoEncodeStream::CreateController(unsigned deviceId)
{
    const unsigned sourceType = MediaGetDeviceTypeById(deviceId);
    if (!IsAcceptedSource(sourceType)) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "Not support sourceType: %#x, %#x.", sourceType, deviceId);
        return VIDEO_STREAM_FAILED;
    }
    return OpenControllers(sourceType, deviceId);
}

int VideoEncodeStream::CreateController(int sourceType)
{
    if (!IsAcceptedSource(static_cast<unsigned>(sourceType))) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "Not support sourceType: %d.", sourceType);
        return VIDEO_STREAM_FAILED;
    }
    return OpenControllers(static_cast<unsigned>(sourceType), 0);
}

int VideoEncodeStream::OpenControllers(unsigned sourceType, unsigned deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(Subject<ZOrizaStream>::GetLock());
    if (CreateControl(static_cast<int>(sourceType), deviceId) == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "Source device create failed, streamId %#x.", StreamId());
        return VIDEO_STREAM_FAILED;
    }
    if (CreateControl(MEDIA_VIDEO_ENCODER, 0u) == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "Video encoder create failed, streamId %#x.", StreamId());
        return VIDEO_STREAM_FAILED;
    }
    MediaControl* rtp = CreateControl(MEDIA_RTP_CHANNEL, 0u);
    if (rtp == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "rtp channel create failed, streamId %#x.", StreamId());
        return VIDEO_STREAM_FAILED;
    }
    RtpInterface* channel = video_stream::RtpOf(rtp);
    if (channel == nullptr) {
        return VIDEO_STREAM_FAILED;
    }
    channel->SetDirection(RtpParameters::SEND);
    channel->SetChannType(RtpParameters::VIDEO_CHAN);
    RtpNotify::Listen(*rtp);
    return 0;
}

int VideoEncodeStream::ConnectEnc2Rtp()
{
    MediaControl* encoder = GetControl(MEDIA_VIDEO_ENCODER);
    if (encoder == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "get video enc control failed.");
        return VIDEO_STREAM_FAILED;
    }
    MediaControl* rtp = GetControl(MEDIA_RTP_CHANNEL);
    if (rtp == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "get rtp control failed.");
        return VIDEO_STREAM_FAILED;
    }
    if (rtp->CreateQueue(queEnc2Rtp_) != 0) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "Create queue %#x failed, streamId %#x.", queEnc2Rtp_, StreamId());
        return VIDEO_STREAM_FAILED;
    }
    std::vector<unsigned> queues = video_stream::QueueList(queEnc2Rtp_, *encoder, *rtp);
    encoder->ConnectQueue(queues, *rtp);
    rtp->ConnectQueue(queues, *encoder);
    return 0;
}

void VideoEncodeStream::Start()
{
    VSTREAM_NOTE(kSource);
    MediaControl* encoder = GetControl(MEDIA_VIDEO_ENCODER);
    if (encoder == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "get video enc control failed.");
        return;
    }
    MediaControl* rtp = GetControl(MEDIA_RTP_CHANNEL);
    if (rtp == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "get rtp control failed.");
        return;
    }
    MediaControl* source = Source();
    bool started = false;
    if (source == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "start get videoInPort failed!");
    } else if (!video_stream::StartedControl(*rtp, *this)) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "Rtp start failed, streamId %#x.", StreamId());
    } else if (!video_stream::StartedControl(*source, *this)) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "VideoInPort start failed, streamId %#x.", StreamId());
    } else {
        VideoCodecInterface* codec = video_stream::CodecOf(encoder);
        if (codec != nullptr) {
            codec->ConnectCodec(*source);
        }
        /* The queue takes packets before the encoder runs: its first frame
         * (parameter sets and IDR) is written at once, and a write to a queue
         * not yet active is refused and the packet dropped. */
        rtp->ActivateQueue(queEnc2Rtp_, true);
        started = video_stream::StartedControl(*encoder, *this);
        if (!started) {
            VSTREAM_LOG(LEVEL_ERROR, kSource, "Video encoder start failed, streamId %#x.", StreamId());
        }
    }
    if (!started) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "Video encode stream start failed, streamId %#x.", StreamId());
        Stop();
        return;
    }
    LowPwrWakeUp();
    RunStatusNotify(RUNNING);
}

void VideoEncodeStream::Stop()
{
    VSTREAM_NOTE(kSource);
    MediaControl* encoder = GetControl(MEDIA_VIDEO_ENCODER);
    if (encoder == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "get video enc control failed.");
        return;
    }
    MediaControl* rtp = GetControl(MEDIA_RTP_CHANNEL);
    if (rtp == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "get rtp control failed.");
        return;
    }
    MediaControl* source = Source();
    if (source == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "stop get videoInPort failed!");
        return;
    }
    source->OnStop(this);
    encoder->OnStop(this);
    rtp->OnStop(this);
    rtp->ActivateQueue(queEnc2Rtp_, false);
    RunStatusNotify(STOP);
}

void VideoEncodeStream::Release()
{
    VSTREAM_NOTE(kSource);
    if (RunStatus() != STOP) {
        VSTREAM_LOG(LEVEL_INFO, kSource, "stream [%#x] has not been stopped", StreamId());
        Stop();
    }
    MediaControl* rtp = GetControl(MEDIA_RTP_CHANNEL);
    if (rtp != nullptr) {
        rtp->DestoryQueue(queEnc2Rtp_);
    }
    MediaControl* encoder = GetControl(MEDIA_VIDEO_ENCODER);
    MediaControl* source = Source();
    if (encoder != nullptr && source != nullptr) {
        encoder->DisconnectQueue(queEnc2Rtp_, *source);
    }
    MediaStreamGroup* group = MediaStreamGroup::GetGroup(StreamType());
    if (group != nullptr) {
        group->DestoryStream(StreamId()); /* deletes this stream */
    }
}

int VideoEncodeStream::UpdateSource(unsigned deviceId)
{
    VSTREAM_NOTE(kSource);
    MediaControl* source = Source();
    if (source == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "get source controll failed");
        return VIDEO_STREAM_FAILED;
    }
    if (MediaClassIndex(deviceId) != MEDIA_CLASS_DEVICE) {
        VSTREAM_LOG(LEVEL_WARNING, kSource, "sourceDeviceId %#x is not device", deviceId);
        return VIDEO_STREAM_FAILED;
    }
    const unsigned oldDeviceId = source->GetDeviceId();
    if (deviceId == oldDeviceId && deviceId != 0xFFFFFFFFu) {
        VSTREAM_LOG(LEVEL_WARNING, kSource, "new deviceId is the same as old %#x", deviceId);
        return 0;
    }
    MediaControl* fresh = UpdateControl(static_cast<int>(MediaGetDeviceTypeById(deviceId)), deviceId, *source);
    if (fresh == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "create and update source controll failed");
        return VIDEO_STREAM_FAILED;
    }
    VideoCodecInterface* codec = video_stream::CodecOf(GetControl(MEDIA_VIDEO_ENCODER));
    if (codec == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "get video enc interface failed.");
        return VIDEO_STREAM_FAILED;
    }
    if (RunStatus() == RUNNING || RunStatus() == SUSPEND) {
        codec->ConnectCodec(*fresh);
    }
    SourceUpdateNotify(oldDeviceId, fresh->GetDeviceId());
    VSTREAM_LOG(LEVEL_INFO, kSource, "stream[%#x] update source success, targetDeviceId[%#x]", StreamId(), deviceId);
    return 0;
}

void VideoEncodeStream::RecvIframeRequest(ZOrizaControl& channel)
{
    (void)channel;
    VSTREAM_NOTE(kSource);
    std::lock_guard<std::recursive_mutex> guard(Subject<ZOrizaStream>::GetLock());
    video_stream::NotifyStreamObservers(*this, [this](StreamCallback& observer) { observer.IframeRequest(*this); });
    ZOrizaControl* encoder = GetController(MEDIA_VIDEO_ENCODER);
    if (encoder == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "videoControl is nullptr");
        return;
    }
    VideoCodecInterface* codec = video_stream::CodecOf(encoder);
    if (codec == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "vcInterface is nullptr");
        return;
    }
    codec->FocreKeyFrame();
}

void VideoEncodeStream::RecvFlowRequest(ZOrizaControl& channel, std::vector<RtpParameters::Flow>& flows)
{
    (void)channel;
    VSTREAM_NOTE(kSource);
    video_stream::NotifyStreamObservers(
        *this, [this, &flows](StreamCallback& observer) { observer.FlowRequest(*this, flows); });
}

void VideoEncodeStream::RecvFlowIndication(ZOrizaControl& channel, std::vector<RtpParameters::Flow>& flows)
{
    (void)channel;
    (void)flows;
    VSTREAM_LOG(LEVEL_INFO, kSource, "RecvFlowIndication notify");
}

void VideoEncodeStream::RecvAdjustFec(ZOrizaControl& channel, RtpParameters::Fec& fec)
{
    (void)channel;
    VSTREAM_NOTE(kSource);
    ZOrizaControl* encoder = GetController(MEDIA_VIDEO_ENCODER);
    if (encoder == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "control is nullptr");
        return;
    }
    VideoCodecInterface* codec = video_stream::CodecOf(encoder);
    if (codec == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "inter is nullptr");
        return;
    }
    VideoCodec::PktLostInfo info;
    memcpy(static_cast<void*>(&info), &fec, sizeof(fec)); /* the stream only copies the 8 bytes */
    codec->SetRemotePktLost(info);
}

void VideoEncodeStream::RecvReduceSendBitRate(ZOrizaControl& channel, unsigned int bitRate)
{
    (void)channel;
    VSTREAM_NOTE(kSource);
    ZOrizaControl* encoder = GetController(MEDIA_VIDEO_ENCODER);
    if (encoder == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "videoControl is nullptr");
        return;
    }
    VideoCodecInterface* codec = video_stream::CodecOf(encoder);
    if (codec == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "vcInterface is nullptr");
        return;
    }
    std::unique_ptr<VideoCodec> record = codec->NewParameters();
    if (!record) {
        return;
    }
    const unsigned filled = codec->UpdateFromVideoCodec(*record);
    const uint32_t origin = record->originBitRate;
    if (origin == 0) {
        return;
    }
    // Above the origin the encoder goes back to the origin: ignoring the
    // request would leave it at the last lower rate for good once the
    // channel had more room than the encoder was created with.
    const uint32_t target = bitRate > origin ? origin : bitRate;
    if (filled != 0) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "UpdateFromVideoCodec failed");
        return;
    }
    if (target == record->bitRate) {
        return;
    }
    record->Clear();
    record->Resize(VideoCodec::MEMBER_COUNT);
    record->bitRate = target;
    record->Set(VideoCodec::BIT_RATE);
    codec->UpdateToVideoCodec(*record);
}

void VideoEncodeStream::LowPwrWakeUp()
{
    PowerStateBuffer state;
    memset(&state, 0, sizeof(state));
    if (MediaDevmLowPwrGetCurState(reinterpret_cast<tagNuviOmDevmPwrState*>(&state)) == 0 && state.words[0] == 0) {
        MediaDevmLowPwrWakeup();
    }
}

void VideoEncodeStream::NotifyScenesSwitch() { VSTREAM_LOG(LEVEL_INFO, kSource, "ScenesSwitch notify"); }

std::string VideoEncodeStream::PrintStream()
{
    char line[128];
    if (sprintf_s(line, sizeof(line), "streamId: %#-13x streamType: %#-13x queEnc2Rtp: %#-13x runStatus: %s\r\n",
                  StreamId(), static_cast<unsigned>(StreamType()), queEnc2Rtp_, RunStatusString().c_str()) < 0) {
        return "get Video Encoder Stream param failed!";
    }
    return std::string("[Video Encoder Stream]\r\n") + line;
}
