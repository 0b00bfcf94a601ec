/*
 * ScreenInSource: forwarding to the wrapped capture control, and the swap
 * of that control for another screen's while the stream keeps running.
 */
#include "screen_in_source.h"

#include "media_logger.h"
#include "media_stream.h"

#define SRC_LOG(level, ...) MediaLogger::LogPrint(MediaLogger::level, __func__, "ScreenInSource", __LINE__, __VA_ARGS__)
#define SRC_TRACE(level, ...) \
    MediaLogger::TracePrint(MediaLogger::level, __func__, "ScreenInSource", __LINE__, __VA_ARGS__)

ScreenInSource::ScreenInSource(Media& owner, MediaControl& source)
    : MediaControl(owner, SCREEN_IN_SOURCE_STREAM_SLOTS), source_(&source)
{
}

ScreenInSource::~ScreenInSource() = default;

ZOrizaControl* ScreenInSource::GetSource() { return source_; }
MediaInterface::AsInterface* ScreenInSource::Interfaces() { return static_cast<ScreenInSourceInterface*>(this); }
void ScreenInSource::ReceiveFrashFrameRequest(const ZOrizaControl&) {}

int ScreenInSource::OnCreate()
{
    if (source_ != nullptr) {
        (void)source_->OnCreate();
    }
    SetStatus(CREATED);
    if (source_ != nullptr) {
        Listen(*source_);
    }
    return 0;
}

void ScreenInSource::OnStart(MediaStream* stream)
{
    if (source_ == nullptr) {
        return;
    }
    source_->OnStart(stream);
    if (source_->ControlStatus() == RUNNING) {
        SetStatus(RUNNING);
    }
}

void ScreenInSource::OnStop(MediaStream* stream)
{
    if (source_ == nullptr) {
        return;
    }
    source_->OnStop(stream);
    SetStatus(STOPPED);
}

void ScreenInSource::OnDestroy()
{
    if (source_ == nullptr) {
        return;
    }
    SetStatus(IDLE);
    Quit(*source_);
    MediaControl* source = source_;
    source_ = nullptr;
    source->CloseSelf();
}

void ScreenInSource::SetParam(Parameters& parameters)
{
    if (source_ != nullptr) {
        source_->SetParam(parameters);
    }
}

int ScreenInSource::CreateQueue(unsigned& queueId)
{
    return source_ != nullptr ? source_->CreateQueue(queueId) : -1;
}

void ScreenInSource::DestoryQueue(unsigned queueId)
{
    if (source_ != nullptr) {
        source_->DestoryQueue(queueId);
    }
}

void ScreenInSource::ActivateQueue(unsigned queueId, bool active)
{
    if (source_ != nullptr) {
        source_->ActivateQueue(queueId, active);
    }
}

void ScreenInSource::ConnectQueue(std::vector<unsigned>& queues, MediaControl& peer)
{
    if (source_ != nullptr) {
        source_->ConnectQueue(queues, peer);
    }
}

void ScreenInSource::SourceUpdate(const ZOrizaControl&, unsigned updateType)
{
    ForEachObserver<VideoControlNotify>(
        [this, updateType](VideoControlNotify& notify) { notify.SourceUpdate(*this, updateType); });
}

unsigned ScreenInSource::ReplaceSource(ZOrizaControl& replacement)
{
    MediaControl* next = static_cast<MediaControl*>(&replacement);
    if (source_ != nullptr) {
        const ControlState old = source_->ControlStatus();
        Quit(*source_);
        MediaControl* previous = source_;
        source_ = next;
        previous->CloseSelf();
        Listen(*source_);
        if (old == STOPPED || old == RUNNING) {
            source_->Start();
        }
        if (old == STOPPED) {
            source_->Stop();
        }
    } else {
        source_ = next;
        Listen(*source_);
    }
    UpdateEncoder();
    return 0;
}

void ScreenInSource::UpdateEncoder()
{
    for (MediaStream* stream : GetOrignalStream()) {
        if (stream == nullptr) {
            continue;
        }
        MediaControl* encoder = stream->GetControl(MEDIA_VIDEO_ENCODER);
        const ZOrizaStream::State state = stream->RunStatus();
        if (state == ZOrizaStream::SUSPEND || state == ZOrizaStream::RUNNING) {
            VideoCodecInterface* codec = MediaInterface::InterfaceCast<VideoCodecInterface>(encoder);
            if (codec == nullptr) {
                SRC_TRACE(LEVEL_ERROR, "get video encController error");
                return;
            }
            (void)codec->ConnectCodec(*this);
        } else {
            SRC_LOG(LEVEL_DEBUG, "stream %x 's state[%u] do not need to reconnect", stream->StreamId(),
                    static_cast<unsigned>(state));
        }
    }
}
