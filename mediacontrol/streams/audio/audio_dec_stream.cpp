/*
 * The audio receive stream and its group: RTP channel, audio decoder and
 * speaker, joined by the decoder's two queues. Runs on the media-control
 * server task.
 */
#include "audio_dec_stream.h"

#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "audio_stream_internal.h"
#include "media_utils.h"

// Plays received audio by chaining three controls and driving them together. The group's
// CreateStream allocates the stream, has it create its controls and connect the queues, and hands
// a half-built one to Release. Start brings the chain up and opens the queues last; Stop closes
// them again and reports the new state. The decoder owns both queues, so the stream keeps their
// ids and must return them through the decoder before it is deleted. The stream type decides the
// side effects: a decode stream may join the speaker's submix, a raw stream informs the
// presentation streams.
#define DEC_LOG(level, ...) AUD_STREAM_LOG("AudioDecStream", level, __VA_ARGS__)
#define DEC_TRACE(level, ...) AUD_STREAM_TRACE("AudioDecStream", level, __VA_ARGS__)
#define GROUP_LOG(level, ...) AUD_STREAM_LOG("AudioDecStreamGroup", level, __VA_ARGS__)

/* ---- AudioDecStream ---- */

AudioDecStream::AudioDecStream(MediaStreamGroup& group, unsigned streamId)
    : MediaStream(group, streamId), group_(group)
{
}

AudioDecStream::~AudioDecStream() = default;

// Returns -1 at the first control that cannot be made and leaves the earlier ones in place; the
// group's CreateStream then calls Release on the stream.
int AudioDecStream::CreateController()
{
    // The mutex is recursive, so a call made below may take the same lock again on this thread
    // without deadlock.
    std::lock_guard<std::recursive_mutex> guard(Subject<ZOrizaStream>::GetLock());
    MediaControl* rtp = MediaStream::CreateControl(MEDIA_RTP_CHANNEL, 0u);
    if (rtp == nullptr) {
        DEC_LOG(LEVEL_ERROR, "rtp channel create failed.");
        return -1;
    }
    RtpInterface* rtpInterface = MediaInterface::InterfaceCast<RtpInterface>(rtp);
    if (rtpInterface == nullptr) {
        DEC_LOG(LEVEL_ERROR, "get rtp interface failed.");
        return -1;
    }
    rtpInterface->SetDirection(RtpParameters::RECV);
    rtpInterface->SetChannType(RtpParameters::AUDIO_CHAN);
    if (MediaStream::CreateControl(MEDIA_AUDIO_DECODER, 0u) == nullptr) {
        DEC_LOG(LEVEL_ERROR, "Audio dec create failed.");
        return -1;
    }
    if (MediaStream::CreateControl(static_cast<int>(DEVICE_SPEAKER), AUD_DEC_SPEAKER_DEVICE) == nullptr) {
        DEC_LOG(LEVEL_ERROR, "speaker create failed.");
        return -1;
    }
    return 0;
}

int AudioDecStream::ConnectControllers()
{
    MediaControl* rtp = GetControl(MEDIA_RTP_CHANNEL);
    if (rtp == nullptr) {
        DEC_LOG(LEVEL_ERROR, "audio dec stream connect, get rtp control failed!");
        return -1;
    }
    MediaControl* decoder = GetControl(MEDIA_AUDIO_DECODER);
    if (decoder == nullptr) {
        DEC_LOG(LEVEL_ERROR, "audio dec stream connect, get dec control failed!");
        return -1;
    }
    // The queues are made just once: a later call finds an id in queue_ and goes straight to
    // connecting. Each id is stored as soon as its queue exists, so that Release can destroy the
    // first one even when the second fails.
    if (queue_ == AUD_DEC_NO_QUEUE) {
        unsigned first = AUD_DEC_NO_QUEUE;
        unsigned second = AUD_DEC_NO_QUEUE;
        if (decoder->CreateQueue(first) != 0) {
            DEC_LOG(LEVEL_ERROR, "create que failed.");
            return -1;
        }
        queue_ = first;
        if (decoder->CreateQueue(second) != 0) {
            DEC_LOG(LEVEL_ERROR, "create que failed.");
            return -1;
        }
        secondQueue_ = second;
    }
    // Both ends receive the same list in the same order. With queues 3 and 4 and buffer pool 7 it
    // is {3, 7, 4}; without an RTP interface the pool is left out and it is {3, 4}.
    std::vector<unsigned> queues = {queue_};
    RtpInterface* rtpInterface = MediaInterface::InterfaceCast<RtpInterface>(rtp);
    if (rtpInterface != nullptr) {
        queues.push_back(rtpInterface->GetBufferPool());
    }
    queues.push_back(secondQueue_);
    decoder->ConnectQueue(queues, *rtp);
    rtp->ConnectQueue(queues, *decoder);
    return 0;
}

void AudioDecStream::Start() { (void)DoStart(); }

// Starts the RTP channel, the decoder and the speaker in that order, and activates the queues once
// the three have started. Start drops the result, so a caller of Start learns of success through
// the RUNNING notification, which is sent last.
int AudioDecStream::DoStart()
{
    InvokeNote note("AudioDecStream", __func__, __LINE__);
    MediaControl* rtp = GetControl(MEDIA_RTP_CHANNEL);
    if (rtp == nullptr) {
        DEC_LOG(LEVEL_ERROR, "rtpControl is null, failed!");
        return -1;
    }
    MediaControl* decoder = GetControl(MEDIA_AUDIO_DECODER);
    if (decoder == nullptr) {
        DEC_LOG(LEVEL_ERROR, "decControl is null, failed!");
        return -1;
    }
    if (!AudioStreamStartControl(*rtp, *this)) {
        DEC_LOG(LEVEL_ERROR, "rtp start failed!");
        return -1;
    }
    if (!AudioStreamStartControl(*decoder, *this)) {
        DEC_LOG(LEVEL_ERROR, "dec start failed!");
        // The RTP channel is already running at this point and has to be stopped again.
        rtp->OnStop(this);
        return -1;
    }
    MediaControl* speaker = GetOutput();
    // If GetOutput gives the decoder itself, the chain has no separate speaker, and that counts as
    // a failure.
    if (speaker == nullptr || speaker == decoder) {
        DEC_LOG(LEVEL_ERROR, "get speaker control failed.");
        return -1;
    }
    if (!AudioStreamStartControl(*speaker, *this)) {
        DEC_LOG(LEVEL_ERROR, "speaker start audio failed:%#x!", static_cast<unsigned>(speaker->ControlStatus()));
        return -1;
    }
    decoder->ActivateQueue(queue_, true);
    decoder->ActivateQueue(secondQueue_, true);
    if (StreamType() == AUD_RAW_STREAM) {
        AudioStreamLowPwrWakeUp();
    }
    // Joining the submix and informing the presentation streams return nothing: their errors are
    // logged and the stream still counts as started.
    ProcessSubmix(RUNNING);
    NotifyPresentation(0);
    RunStatusNotify(RUNNING);
    return 0;
}

// Each control is looked up and tested on its own, so a missing one does not keep the others from
// being stopped. The STOP notification goes out in any case.
void AudioDecStream::Stop()
{
    InvokeNote note("AudioDecStream", __func__, __LINE__);
    NotifyPresentation(1);
    MediaControl* decoder = GetControl(MEDIA_AUDIO_DECODER);
    if (decoder != nullptr) {
        decoder->OnStop(this);
        decoder->ActivateQueue(queue_, false);
        decoder->ActivateQueue(secondQueue_, false);
    }
    MediaControl* rtp = GetControl(MEDIA_RTP_CHANNEL);
    if (rtp != nullptr) {
        rtp->OnStop(this);
    }
    MediaControl* speaker = GetOutput();
    // GetOutput may give a control that was stopped above; the comparisons keep it from getting
    // OnStop twice.
    if (speaker != nullptr && speaker != decoder && speaker != rtp) {
        speaker->OnStop(this);
    }
    ProcessSubmix(STOP);
    RunStatusNotify(STOP);
}

// Just the decoder is suspended. The RTP channel, the speaker and the activation of the queues
// stay as they are, and SUSPEND is reported even without a decoder.
void AudioDecStream::Suspend()
{
    MediaControl* decoder = GetControl(MEDIA_AUDIO_DECODER);
    if (decoder != nullptr) {
        decoder->OnSuspend(this);
    }
    RunStatusNotify(SUSPEND);
}

// Also the exit for a build that failed halfway, so the decoder and either queue may be absent.
// For a raw stream that was stopped before, the presentation streams get event 1 a second time.
// The queues go first because their ids and the way to the decoder are lost with the stream; after
// the group's call no member may be touched.
void AudioDecStream::Release()
{
    NotifyPresentation(1);
    MediaControl* decoder = GetControl(MEDIA_AUDIO_DECODER);
    if (decoder != nullptr) {
        if (queue_ != AUD_DEC_NO_QUEUE) {
            decoder->DestoryQueue(queue_);
        }
        if (secondQueue_ != AUD_DEC_NO_QUEUE) {
            decoder->DestoryQueue(secondQueue_);
        }
    }
    group_.DestoryStream(StreamId()); /* deletes this */
}

std::string AudioDecStream::PrintStream()
{
    return AudioStreamPrint("[Audio Decoder Stream]\r\n", "queDec2Rtp", StreamId(), static_cast<unsigned>(StreamType()),
                            queue_, RunStatusString(), "get Audio Decoder Stream param failed!");
}

/* ---- submix and presentation ---- */

void AudioDecStream::ProcessSubmix(ZOrizaStream::State state)
{
    // Both stream types share this class, but a raw stream takes no part in the submix.
    if (StreamType() != AUD_DEC_STREAM) {
        return;
    }
    ZOrizaControl* rtp = GetController(MEDIA_RTP_CHANNEL);
    if (rtp == nullptr) {
        DEC_LOG(LEVEL_ERROR, "Get rtp from stream failed");
        return;
    }
    RtpInterface* rtpInterface = MediaInterface::InterfaceCast<RtpInterface>(rtp);
    if (rtpInterface == nullptr) {
        DEC_LOG(LEVEL_ERROR, "get rtpInterface failed!");
        return;
    }
    std::unique_ptr<RtpParameters> parameters = rtpInterface->NewParameters();
    // Missing parameters are turned into an error code, so that both failures leave through the
    // same branch.
    const unsigned ret = parameters ? rtpInterface->UpdateFromRtpChannel(*parameters) : 0xFFFFFFFFu;
    if (ret != 0) {
        DEC_LOG(LEVEL_ERROR, "get rtp param failed:%#x!", ret);
        return;
    }
    if (parameters->userContextId != 0) {
        return;
    }
    /* Only a start joins; the decoder leaves the submix itself when it stops. */
    if (state == RUNNING) {
        SwitchSubmixDevice(true);
    }
}

void AudioDecStream::SwitchSubmixDevice(bool on)
{
    // The submix belongs to the speaker's manager, not to this stream's speaker control, so the
    // manager is fetched by device type and given the decoder's channel id.
    ZOriza* speakerMedia = ZOriza::GetMedia(static_cast<int>(DEVICE_SPEAKER));
    if (speakerMedia == nullptr) {
        DEC_LOG(LEVEL_ERROR, "Speaker media is null!");
        return;
    }
    SpeakerManagerInterface* speakers = MediaInterface::InterfaceCast<SpeakerManagerInterface>(speakerMedia);
    if (speakers == nullptr) {
        DEC_LOG(LEVEL_ERROR, "interface is null!");
        return;
    }
    ZOrizaControl* decoder = GetController(MEDIA_AUDIO_DECODER);
    if (decoder == nullptr) {
        DEC_LOG(LEVEL_ERROR, "get dec control failed!");
        return;
    }
    AudioCodecInterface* codec = MediaInterface::InterfaceCast<AudioCodecInterface>(decoder);
    if (codec == nullptr) {
        DEC_LOG(LEVEL_ERROR, "get audioInter control failed!");
        return;
    }
    speakers->SubmixControl(codec->GetChannelId(), on);
}

// DoStart passes 0; Stop and Release pass 1. The number is cast unchanged to the stream event
// type, so these values must keep matching that enumeration.
void AudioDecStream::NotifyPresentation(int event)
{
    if (StreamType() != AUD_RAW_STREAM) {
        DEC_TRACE(LEVEL_INFO, "type %#x isn't audio raw", static_cast<unsigned>(StreamType()));
        return;
    }
    const MediaStream::EventType what = static_cast<MediaStream::EventType>(event);
    const struct {
        int type;
        const char* error;
    } targets[] = {
        {PRESENTATION_ENC_STREAM, "Get presentation stream error"},
        {PRESENTATION_DATA_ENC_STREAM, "Get data presentation stream error"},
    };
    for (const auto& target : targets) {
        for (ZOrizaStream* entry : ZOrizaStream::GetStream(target.type)) {
            MediaStream* stream = dynamic_cast<MediaStream*>(entry);
            if (stream == nullptr) {
                DEC_LOG(LEVEL_ERROR, "%s", target.error);
                // An entry of another class is skipped, and the remaining streams are still told.
                continue;
            }
            stream->OnMediaStreamEvent(*this, what);
        }
    }
}

/* ---- AudioDecStreamGroup ---- */

AudioDecStreamGroup::AudioDecStreamGroup(int type) : MediaStreamGroup(type, AUD_DEC_STREAM_SLOTS) {}

// CleanUp is called here and not left to the base destructor, because virtual calls made from it
// still reach this class's overrides, such as DestoryStream, while this body runs.
AudioDecStreamGroup::~AudioDecStreamGroup() { CleanUp(); }

MediaStream* AudioDecStreamGroup::CreateStream()
{
    InvokeNote note("AudioDecStreamGroup", __func__, __LINE__);
    const unsigned id = GenerateId();
    if (id == 0) {
        GROUP_LOG(LEVEL_ERROR, "the number of stream exceeds the maximum.");
        return nullptr;
    }
    AudioDecStream* stream = new (std::nothrow) AudioDecStream(*this, id);
    if (stream == nullptr) {
        GROUP_LOG(LEVEL_ERROR, "audio new dec stream failed!");
        return nullptr;
    }
    // From here on a failure goes through Release rather than a plain delete, so that queues
    // already created are given back. Release also frees the object, so the pointer must not be
    // used afterwards.
    if (stream->CreateController() != 0) {
        GROUP_LOG(LEVEL_ERROR, "audio dec create controller failed!");
        stream->Release();
        return nullptr;
    }
    const int ret = stream->ConnectControllers();
    if (ret != 0) {
        GROUP_LOG(LEVEL_ERROR, "audio dec connect failed:%#x!", static_cast<unsigned>(ret));
        stream->Release();
        return nullptr;
    }
    return stream;
}

MediaStream* AudioDecStreamGroup::CreateStream(int value)
{
    (void)value;
    GROUP_LOG(LEVEL_ERROR, "create fork is not supported!");
    return nullptr;
}

MediaStream* AudioDecStreamGroup::CreateStreamFromSource(int source)
{
    (void)source;
    GROUP_LOG(LEVEL_ERROR, "create from source is not supported!");
    return nullptr;
}

// The last step of AudioDecStream::Release. An id that GetStream does not find is ignored.
void AudioDecStreamGroup::DestoryStream(unsigned streamId)
{
    MediaStream* stream = GetStream(streamId);
    if (stream != nullptr) {
        delete stream;
    }
}
