/*
 * VideoDecodeStreamGroup and VideoDecodeStream: the receive pipeline of an
 * RTP channel and the video decoder, and its display entries.
 */
#include "video_decode_stream.h"

#include <new>

#include "media_device.h"
#include "media_sync_callback.h"
#include "port_info.h"
#include "secbnd.h"

namespace {

const char* const kGroupSource = "VideoDecodeStreamGroup";
const char* const kSource = "VideoDecodeStream";
const int32_t kRefreshDelayMs = 1500;
const unsigned kResolutionUpdate = 1;

/* Holds the one display parameter mutex for a scope. */
class DisplayLock {
public:
    DisplayLock() { DisplayViewParam::Lock(true); }
    ~DisplayLock() { DisplayViewParam::Lock(false); }
    DisplayLock(const DisplayLock&) = delete;
    DisplayLock& operator=(const DisplayLock&) = delete;
};

} // namespace

/* ---- VideoDecodeStreamGroup ---- */

VideoDecodeStreamGroup::VideoDecodeStreamGroup(int type) : MediaStreamGroup(type, VIDEO_DEC_STREAM_SLOTS) {}

VideoDecodeStreamGroup::~VideoDecodeStreamGroup()
{
    timer_.Stop();
    CleanUp();
}

MediaStream* VideoDecodeStreamGroup::CreateStream()
{
    VSTREAM_NOTE(kGroupSource);
    const unsigned id = GenerateId();
    if (id == 0) {
        VSTREAM_LOG(LEVEL_ERROR, kGroupSource, "The number of streams exceeds the maximum.");
        return nullptr;
    }
    VideoDecodeStream* stream = new (std::nothrow) VideoDecodeStream(*this, id);
    if (stream == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kGroupSource, "New decStream failed.");
        return nullptr;
    }
    if (stream->CreateController() != 0) {
        VSTREAM_LOG(LEVEL_ERROR, kGroupSource, "Create controllers failed, streamType %#x, streamId %#x.",
                    static_cast<unsigned>(GroupType()), id);
        stream->Release();
        return nullptr;
    }
    if (stream->ConnectRtp2Decoder() != 0) {
        VSTREAM_LOG(LEVEL_ERROR, kGroupSource, "Connect rtp to decoder failed, streamType %d, streamId %#x.",
                    GroupType(), id);
        stream->Release();
        return nullptr;
    }
    return stream;
}

MediaStream* VideoDecodeStreamGroup::CreateStream(int value)
{
    (void)value;
    VSTREAM_LOG(LEVEL_ERROR, kGroupSource, "Not support this method.");
    return nullptr;
}

MediaStream* VideoDecodeStreamGroup::CreateStreamFromSource(int sourceType)
{
    (void)sourceType;
    VSTREAM_LOG(LEVEL_ERROR, kGroupSource, "Not support this method.");
    return nullptr;
}

void VideoDecodeStreamGroup::DestoryStream(unsigned streamId)
{
    VSTREAM_NOTE(kGroupSource);
    delete GetStream(streamId);
}

void VideoDecodeStreamGroup::FlushStreamsDisplay(const std::vector<unsigned int>& streamIds)
{
    VSTREAM_NOTE(kGroupSource);
    {
        std::lock_guard<std::mutex> guard(refreshMutex_);
        refreshList_ = streamIds;
    }
    if (timer_.IsRunning()) {
        timer_.Stop();
        VSTREAM_LOG(LEVEL_INFO, kGroupSource, "restart updateDisplayModeTimer");
    } else {
        VSTREAM_LOG(LEVEL_INFO, kGroupSource, "start updateDisplayModeTimer");
    }
    timer_.Start(kRefreshDelayMs, false, &VideoDecodeStreamGroup::UpdateDisplayModeTimerTimeout, this);
}

void VideoDecodeStreamGroup::UpdateDisplayModeTimerTimeout()
{
    SyncCallback callback;
    callback.SetCallback(&VideoDecodeStreamGroup::UpdatePreview, this);
    callback.Run();
}

void VideoDecodeStreamGroup::UpdatePreview()
{
    std::vector<unsigned> ids;
    {
        std::lock_guard<std::mutex> guard(refreshMutex_);
        ids = refreshList_;
    }
    for (unsigned id : ids) {
        MediaStream* stream = GetStream(id);
        if (stream != nullptr) {
            stream->UpdatePreview();
        }
    }
}

/* ---- VideoDecodeStream ---- */

VideoDecodeStream::VideoDecodeStream(MediaStreamGroup& group, unsigned streamId) : MediaStream(group, streamId) {}

VideoDecodeStream::~VideoDecodeStream() = default;

int VideoDecodeStream::CreateController()
{
    std::lock_guard<std::recursive_mutex> guard(Subject<ZOrizaStream>::GetLock());
    const unsigned type = static_cast<unsigned>(StreamType());
    MediaControl* rtp = CreateControl(MEDIA_RTP_CHANNEL, 0u);
    if (rtp == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "rtp create failed, streamType %#x, streamId %#x.", type, StreamId());
        return VIDEO_STREAM_FAILED;
    }
    RtpInterface* channel = video_stream::RtpOf(rtp);
    if (channel == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "Get RtpInterface failed, streamType %#x, streamId %#x.", type, StreamId());
        return VIDEO_STREAM_FAILED;
    }
    channel->SetDirection(RtpParameters::RECV);
    channel->SetChannType(RtpParameters::VIDEO_CHAN);
    RtpNotify::Listen(*rtp);
    MediaControl* decoder = CreateControl(MEDIA_VIDEO_DECODER, 0u);
    if (decoder == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "VideoDecoder create failed, streamType %#x, streamId %#x.", type,
                    StreamId());
        return VIDEO_STREAM_FAILED;
    }
    DecoderNotify::Listen(*decoder);
    return 0;
}

int VideoDecodeStream::ConnectRtp2Decoder()
{
    MediaControl* rtp = GetControl(MEDIA_RTP_CHANNEL);
    if (rtp == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "get rtp control failed.");
        return VIDEO_STREAM_FAILED;
    }
    MediaControl* decoder = GetControl(MEDIA_VIDEO_DECODER);
    if (decoder == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "get video decoder control failed.");
        return VIDEO_STREAM_FAILED;
    }
    if (decoder->CreateQueue(rtp2DecQueue_) != 0) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "Create rtp2DecQueue %#x failed, streamType %#x, streamId %#x.",
                    rtp2DecQueue_, static_cast<unsigned>(StreamType()), StreamId());
        return VIDEO_STREAM_FAILED;
    }
    std::vector<unsigned> queues = video_stream::QueueList(rtp2DecQueue_, *decoder, *rtp);
    decoder->ConnectQueue(queues, *rtp);
    rtp->ConnectQueue(queues, *decoder);
    return 0;
}

void VideoDecodeStream::Start()
{
    VSTREAM_NOTE(kSource);
    if (RunStatus() == RUNNING) {
        return;
    }
    const unsigned type = static_cast<unsigned>(StreamType());
    MediaControl* rtp = GetControl(MEDIA_RTP_CHANNEL);
    if (rtp == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "get rtp control failed.");
        return;
    }
    MediaControl* decoder = GetControl(MEDIA_VIDEO_DECODER);
    if (decoder == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "get video decoder control failed.");
        return;
    }
    if (!video_stream::StartedControl(*decoder, *this)) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "Video start failed, streamType %#x, streamId %#x.", type, StreamId());
        return;
    }
    if (!video_stream::StartedControl(*rtp, *this)) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "Rtp start failed, streamType %#x, streamId %#x.", type, StreamId());
        Stop();
        return;
    }
    decoder->ActivateQueue(rtp2DecQueue_, true);
    std::lock_guard<std::recursive_mutex> guard(previewMutex_);
    RunStatusNotify(RunStatus() == SUSPEND ? RUNNING : CREATE);
}

void VideoDecodeStream::Stop()
{
    VSTREAM_NOTE(kSource);
    MediaControl* rtp = GetControl(MEDIA_RTP_CHANNEL);
    if (rtp != nullptr) {
        rtp->OnStop(this);
    }
    MediaControl* decoder = GetControl(MEDIA_VIDEO_DECODER);
    if (decoder != nullptr) {
        decoder->OnStop(this);
        decoder->ActivateQueue(rtp2DecQueue_, false);
    }
    std::lock_guard<std::recursive_mutex> guard(previewMutex_);
    decoderReported_ = false;
    RunStatusNotify(STOP);
}

void VideoDecodeStream::Release()
{
    VSTREAM_NOTE(kSource);
    StopPreview();
    MediaControl* decoder = GetControl(MEDIA_VIDEO_DECODER);
    if (decoder != nullptr) {
        decoder->DestoryQueue(rtp2DecQueue_);
    }
    MediaStreamGroup* group = MediaStreamGroup::GetGroup(StreamType());
    if (group != nullptr) {
        group->DestoryStream(StreamId()); /* deletes this stream */
    }
}

void VideoDecodeStream::RecvDecoderStatus(ZOrizaControl& decoder, bool ok)
{
    (void)decoder;
    std::lock_guard<std::recursive_mutex> guard(previewMutex_);
    if (!ok) {
        RunStatusNotify(STOP);
        return;
    }
    if (decoderReported_ || RunStatus() == RUNNING || RunStatus() == STOP) {
        ResolutionNotify(kResolutionUpdate);
        return;
    }
    RunStatusNotify(RUNNING);
    if (previewPending_) {
        SubmitPreview();
    }
    decoderReported_ = true;
}

void VideoDecodeStream::RecvDecoderframeRequest(ZOrizaControl& decoder)
{
    (void)decoder;
    VSTREAM_NOTE(kSource);
    std::lock_guard<std::recursive_mutex> guard(Subject<ZOrizaStream>::GetLock());
    ZOrizaControl* rtp = GetController(MEDIA_RTP_CHANNEL);
    if (rtp == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "rtpControl is nullptr");
        return;
    }
    RtpInterface* channel = video_stream::RtpOf(rtp);
    if (channel == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "rtpInterface is nullptr");
        return;
    }
    if (channel->RequestIframe() != 0) {
        video_stream::NotifyStreamObservers(
            *this, [this](StreamCallback& observer) { observer.DecoderIframeRequest(*this); });
    }
}

void VideoDecodeStream::RecvFlowIndication(ZOrizaControl& channel, std::vector<RtpParameters::Flow>& flows)
{
    (void)channel;
    video_stream::NotifyStreamObservers(
        *this, [this, &flows](StreamCallback& observer) { observer.FlowIndication(*this, flows); });
}

void VideoDecodeStream::RecvRateAdjustRequest(ZOrizaControl& channel, unsigned int rate)
{
    (void)channel;
    VSTREAM_LOG(LEVEL_INFO, kSource, "RecvRateAdjustRequest notify rate %u", rate);
    video_stream::NotifyStreamObservers(
        *this, [this, rate](StreamCallback& observer) { observer.RateAdjustRequest(*this, rate); });
}

void VideoDecodeStream::SavePreviewParam(Parameters& parameters)
{
    std::unique_ptr<DisplayViewParam> copy(new (std::nothrow) DisplayViewParam());
    if (!copy) {
        return;
    }
    parameters.CopyTo(*copy);
    std::lock_guard<std::recursive_mutex> guard(previewMutex_);
    entries_.emplace_back(VIDEO_DISPLAY_PARAM_ID_NONE, std::move(copy));
}

DisplayInterface* VideoDecodeStream::GetDisplayInterface()
{
    std::lock_guard<std::recursive_mutex> guard(previewMutex_);
    Media* screen = Media::GetRegisterMedia(static_cast<int>(DEVICE_SCREEN));
    if (screen == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "DEVICE_SCREEN is null");
        return nullptr;
    }
    DisplayInterface* display = nullptr;
    if (!entries_.empty() && entries_.front().second->screenId != 0) {
        Media* displays = Media::GetRegisterMedia(static_cast<int>(DEVICE_DISPLAY));
        if (displays == nullptr) {
            VSTREAM_LOG(LEVEL_ERROR, kSource, "DEVICE_DISPLAY is null");
            return nullptr;
        }
        display = video_stream::DisplayOf(displays->GetControllerById(entries_.front().second->screenId));
    } else {
        PortInfo* info = ZOrizaDevice::GetPortOut(0);
        if (info == nullptr) {
            VSTREAM_LOG(LEVEL_ERROR, kSource, "info is null");
            return nullptr;
        }
        std::list<ZOrizaControl*> controls = screen->GetControllerByDeviceId(info->GetDeviceId());
        if (controls.empty()) {
            VSTREAM_LOG(LEVEL_ERROR, kSource, "displayControl is empty");
            return nullptr;
        }
        display = video_stream::DisplayOf(controls.front());
    }
    if (display == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "displayinterface is null");
    }
    return display;
}

int VideoDecodeStream::SetPreviewParam()
{
    std::lock_guard<std::recursive_mutex> guard(previewMutex_);
    DisplayInterface* display = GetDisplayInterface();
    if (display == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "get display interface failed, displayinterface is null");
        return VIDEO_STREAM_FAILED;
    }
    DisplayLock lock;
    for (DisplayEntry& entry : entries_) {
        if (!display->IsParamIdValid(entry.first)) {
            entry.first = display->RequestParamId();
        }
        MediaControl* output = GetOutput();
        if (output == nullptr) {
            VSTREAM_LOG(LEVEL_ERROR, kSource, "Get output control failed!");
            return VIDEO_STREAM_FAILED;
        }
        entry.second->type = static_cast<uint32_t>(output->MediaType());
        entry.second->controlId = output->GetControlId();
        entry.second->priority = 1;
        display->SetParam(entry.first, *entry.second);
    }
    return 0;
}

int VideoDecodeStream::SubmitPreview()
{
    std::lock_guard<std::recursive_mutex> guard(previewMutex_);
    previewPending_ = false;
    DisplayInterface* display = GetDisplayInterface();
    if (display == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "get display interface failed, displayinterface is null");
        return VIDEO_STREAM_FAILED;
    }
    for (DisplayEntry& entry : entries_) {
        entry.second->display = true;
    }
    if (SetPreviewParam() != 0) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "SetPreviewParam failed!");
        return VIDEO_STREAM_FAILED;
    }
    unsigned submitted;
    {
        DisplayLock lock;
        submitted = display->SubmitDisplay();
    }
    if (submitted != 0) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "start preview failed");
        return VIDEO_STREAM_FAILED;
    }
    return 0;
}

int VideoDecodeStream::StartPreview(Parameters& parameters)
{
    VSTREAM_NOTE(kSource);
    std::lock_guard<std::recursive_mutex> guard(previewMutex_);
    SavePreviewParam(parameters);
    if (RunStatus() == RUNNING) {
        return SubmitPreview();
    }
    previewPending_ = true;
    VSTREAM_LOG(LEVEL_INFO, kSource, "stream [%#x] is not running! wait for dec success", StreamId());
    return 0;
}

int VideoDecodeStream::SetDisplayParam(Parameters& parameters)
{
    VSTREAM_NOTE(kSource);
    std::lock_guard<std::recursive_mutex> guard(previewMutex_);
    SavePreviewParam(parameters);
    if (RunStatus() == RUNNING) {
        return SetPreviewParam();
    }
    previewPending_ = true;
    VSTREAM_LOG(LEVEL_INFO, kSource, "stream [%#x] is not running! wait for dec success", StreamId());
    return 0;
}

int VideoDecodeStream::EraseDisplayParam(unsigned long surface)
{
    VSTREAM_NOTE(kSource);
    std::lock_guard<std::recursive_mutex> guard(previewMutex_);
    DisplayInterface* display = GetDisplayInterface();
    if (display == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "get display interface failed, displayinterface is null");
        return VIDEO_STREAM_FAILED;
    }
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second->surface == static_cast<uint64_t>(surface)) {
            display->FreeParamId(it->first);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    return 0;
}

int VideoDecodeStream::StopPreview()
{
    VSTREAM_NOTE(kSource);
    std::lock_guard<std::recursive_mutex> guard(previewMutex_);
    if (entries_.empty()) {
        return 0;
    }
    DisplayInterface* display = GetDisplayInterface();
    if (display == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "get display interface failed, displayinterface is null");
        return VIDEO_STREAM_FAILED;
    }
    unsigned submitted;
    {
        DisplayLock lock;
        for (DisplayEntry& entry : entries_) {
            entry.second->display = false;
            if (display->SetParam(entry.first, *entry.second) != 0) {
                VSTREAM_LOG(LEVEL_ERROR, kSource, "SetParam[%#x] failed!", entry.first);
                return VIDEO_STREAM_FAILED;
            }
        }
        submitted = display->SubmitDisplay();
        for (DisplayEntry& entry : entries_) {
            display->FreeParamId(entry.first);
        }
    }
    entries_.clear();
    if (submitted != 0) {
        VSTREAM_LOG(LEVEL_ERROR, kSource, "stop preview failed");
        return VIDEO_STREAM_FAILED;
    }
    VSTREAM_LOG(LEVEL_INFO, kSource, "[%#x]stop preview succeed", StreamId());
    return 0;
}

void VideoDecodeStream::UpdatePreview()
{
    std::lock_guard<std::recursive_mutex> guard(previewMutex_);
    if (!previewPending_) {
        return;
    }
    for (DisplayEntry& entry : entries_) {
        entry.second->placeholder = true;
    }
    SubmitPreview();
    previewPending_ = true;
}

std::string VideoDecodeStream::PrintStream()
{
    char line[128];
    if (sprintf_s(line, sizeof(line), "streamId: %#-13x streamType: %#-13x rtp2DecQueue: %#-13x runStatus: %s\r\n",
                  StreamId(), static_cast<unsigned>(StreamType()), rtp2DecQueue_, RunStatusString().c_str()) < 0) {
        return "get Video Decoder Stream param failed!";
    }
    return std::string("[Video Decoder Stream]\r\n") + line;
}
