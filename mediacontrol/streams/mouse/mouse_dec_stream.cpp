/*
 * The cursor receive stream and its group: RTP channel, then the cursor
 * decoder, which draws the cursor over the picture of the video decoder
 * of an existing decode stream. Runs on the media-control server task.
 */
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "media_utils.h"
#include "mouse_stream_internal.h"
#include "mouse_streams.h"

// Both macros wrap MOUSE_STREAM_LOG with a fixed tag, so a log line shows whether the stream or
// its group wrote it.
#define DEC_LOG(level, ...) MOUSE_STREAM_LOG("MouseDecStream", level, __VA_ARGS__)
#define GROUP_LOG(level, ...) MOUSE_STREAM_LOG("MouseDecStreamGroup", level, __VA_ARGS__)

/* ---- MouseDecStream ---- */

MouseDecStream::MouseDecStream(MediaStreamGroup& group, unsigned streamId)
    : MediaStream(group, streamId), group_(group)
{
}

MouseDecStream::~MouseDecStream() = default;

// Builds the two controls that the Connect methods later look up by media type, so it has to run
// first. On failure it returns -1 and leaves what was already created in place;
// ForkStreamFromStreamId then cleans up through Release.
int MouseDecStream::CreateController()
{
    // Held until return, on the error paths too. The mutex is recursive, so code called from here
    // may take the same lock again on this thread.
    std::lock_guard<std::recursive_mutex> guard(Subject<ZOrizaStream>::GetLock());
    MediaControl* rtp = MediaStream::CreateControl(MEDIA_RTP_CHANNEL, 0u);
    if (rtp == nullptr) {
        DEC_LOG(LEVEL_ERROR, "Rtp channel create failed, streamType %d, streamId %#x.", StreamType(), StreamId());
        return -1;
    }
    RtpNotify::Listen(*rtp);
    RtpInterface* rtpInterface = MediaInterface::InterfaceCast<RtpInterface>(rtp);
    if (rtpInterface == nullptr) {
        DEC_LOG(LEVEL_ERROR, "get rtp interface failed!");
        return -1;
    }
    // This end only receives, and the cursor data travels on a channel of the video type.
    rtpInterface->SetDirection(RtpParameters::RECV);
    rtpInterface->SetChannType(RtpParameters::VIDEO_CHAN);
    if (MediaStream::CreateControl(MEDIA_MOUSE_DECODER, 0u) == nullptr) {
        DEC_LOG(LEVEL_ERROR, "Mouse decoder create failed, streamType %d, streamId %#x.", StreamType(), StreamId());
        return -1;
    }
    return 0;
}

// Joins the two controls through a queue that the decoder creates. The queue id stays in queue_,
// because Start and Stop switch that queue and Release destroys it.
int MouseDecStream::ConnectRtp2Decoder()
{
    MediaControl* rtp = GetControl(MEDIA_RTP_CHANNEL);
    if (rtp == nullptr) {
        DEC_LOG(LEVEL_ERROR, "get rtp control failed.");
        return -1;
    }
    MediaControl* decoder = GetControl(MEDIA_MOUSE_DECODER);
    if (decoder == nullptr) {
        DEC_LOG(LEVEL_ERROR, "get mouse dec control failed.");
        return -1;
    }
    if (decoder->CreateQueue(queue_) != 0) {
        DEC_LOG(LEVEL_ERROR, "Create queue failed, streamType %d, streamId %#x.", StreamType(), StreamId());
        return -1;
    }
    // The decoder's queue is always the first entry. The RTP buffer pool follows only if the RTP
    // interface is available, so the list holds one or two ids. Both controls get the same list,
    // each with the other as its peer.
    std::vector<unsigned> queues = {queue_};
    RtpInterface* rtpInterface = MediaInterface::InterfaceCast<RtpInterface>(rtp);
    if (rtpInterface != nullptr) {
        queues.push_back(rtpInterface->GetBufferPool());
    }
    decoder->ConnectQueue(queues, *rtp);
    rtp->ConnectQueue(queues, *decoder);
    return 0;
}

// Ties the cursor decoder to the video decoder of another stream, which the caller looks up. Any
// nonzero result from ConnectCodec becomes -1.
int MouseDecStream::ConnectMouse2Decoder(ZOrizaControl& videoDecoder)
{
    MouseCodecInterface* codec = MediaInterface::InterfaceCast<MouseCodecInterface>(GetController(MEDIA_MOUSE_DECODER));
    if (codec == nullptr) {
        DEC_LOG(LEVEL_ERROR, "Get mouse decoder interface failed.");
        return -1;
    }
    return codec->ConnectCodec(videoDecoder) == 0 ? 0 : -1;
}

// Returns nothing, so observers learn of success only through the RUNNING notification, which is
// sent last. Each early return leaves without it.
void MouseDecStream::Start()
{
    InvokeNote note("MouseDecStream", __func__, __LINE__);
    MediaControl* rtp = GetControl(MEDIA_RTP_CHANNEL);
    if (rtp == nullptr) {
        DEC_LOG(LEVEL_ERROR, "get rtp control failed.");
        return;
    }
    MediaControl* decoder = GetControl(MEDIA_MOUSE_DECODER);
    if (decoder == nullptr) {
        DEC_LOG(LEVEL_ERROR, "get mouse dec control failed.");
        return;
    }
    // The consumer starts before the producer: the decoder is running by the time RTP can deliver
    // data.
    if (!MouseStreamStartControl(*decoder, this)) {
        DEC_LOG(LEVEL_ERROR, "Mouse start failed, streamType %d, streamId %#x.", StreamType(), StreamId());
        return;
    }
    if (!MouseStreamStartControl(*rtp, this)) {
        DEC_LOG(LEVEL_ERROR, "Rtp start failed, streamType %d, streamId %#x.", StreamType(), StreamId());
        // The decoder is already running here, so the full Stop undoes that. Observers then get
        // STOP without a RUNNING before it.
        Stop();
        return;
    }
    // The queue is activated only once both ends have started.
    decoder->ActivateQueue(queue_, true);
    RunStatusNotify(RUNNING);
}

// Reverses the order of Start: RTP stops first so that no new data comes in, then the decoder,
// then its queue. A missing control is skipped, which lets this also serve as the rollback for a
// start that got only halfway.
void MouseDecStream::Stop()
{
    InvokeNote note("MouseDecStream", __func__, __LINE__);
    MediaControl* rtp = GetControl(MEDIA_RTP_CHANNEL);
    if (rtp != nullptr) {
        rtp->OnStop(this);
    }
    MediaControl* decoder = GetControl(MEDIA_MOUSE_DECODER);
    if (decoder != nullptr) {
        decoder->OnStop(this);
        decoder->ActivateQueue(queue_, false);
    }
    RunStatusNotify(STOP);
}

// Ends the life of the stream: the display streams go first, then the queue, then the object
// itself. The caller must not use its pointer afterwards.
void MouseDecStream::Release()
{
    for (ZOrizaStream* display : ZOrizaStream::GetStream(MOUSE_DISPLAY_STREAM)) {
        DEC_LOG(LEVEL_INFO, "Release mouse report %#x.", display->StreamId());
        display->Release();
    }
    MediaControl* decoder = GetControl(MEDIA_MOUSE_DECODER);
    // A queue_ of 0 means that no queue exists, as when a fork fails before ConnectRtp2Decoder has
    // created one.
    if (decoder != nullptr && queue_ != 0) {
        decoder->DestoryQueue(queue_);
    }
    // Must stay the last statement, since no member may be touched once the group has deleted the
    // object.
    group_.DestoryStream(StreamId()); /* deletes this */
}

// Parses the octet value into a record supplied by the codec, hands it to the decoder and tells
// observers if the capture area moved or changed size. Input that cannot be parsed returns -1
// before the decoder is touched.
int MouseDecStream::SetParameters(Parameters& parameters)
{
    ZOrizaControl* control = GetController(MEDIA_MOUSE_DECODER);
    // The cast yields null for a missing controller as well as for one of another type, so the
    // single check below covers both.
    MediaControl* decoder = dynamic_cast<MediaControl*>(control);
    if (decoder == nullptr) {
        DEC_LOG(LEVEL_ERROR, "Get controller from stream failed, streamId %#x.", StreamId());
        return -1;
    }
    MouseCodecInterface* codec = MediaInterface::InterfaceCast<MouseCodecInterface>(control);
    if (codec == nullptr) {
        DEC_LOG(LEVEL_ERROR, "get MouseCodecInterface failed!");
        return -1;
    }
    std::unique_ptr<MouseCodec> record = codec->NewParameters();
    if (!record || record->InitMembers(parameters.GetOctValue()) != 0) {
        DEC_LOG(LEVEL_ERROR, "InitMembers failed, streamId %#x.", StreamId());
        return -1;
    }
    // Taken before SetParam, as the old area could not be read afterwards. If the width goes from
    // 1920 to 1280, observers are called once with the new rectangle; sending the same area again
    // calls nobody.
    const MediaRect before = codec->GetCaptureArea();
    decoder->SetParam(*record);
    const MediaRect after = codec->GetCaptureArea();
    if (before.x != after.x || before.y != after.y || before.width != after.width || before.height != after.height) {
        std::lock_guard<std::recursive_mutex> guard(Subject<ZOrizaStream>::GetLock());
        ForEachObserver<StreamCallback>([this, after](StreamCallback& observer) { observer.CaptureArea(*this, after); });
    }
    return 0;
}

std::string MouseDecStream::PrintStream()
{
    return MouseStreamPrint("[Mouse Decoder Stream]\r\n", "queDec2Rtp", StreamId(), static_cast<unsigned>(StreamType()),
                            queue_, RunStatusString(), "get Mouse Decoder Stream param failed!");
}

/* ---- MouseDecStreamGroup ---- */

MouseDecStreamGroup::MouseDecStreamGroup() : MediaStreamGroup(MOUSE_DEC_STREAM, MOUSE_DEC_STREAM_SLOTS) {}

// CleanUp is called here rather than left to the base destructor, because virtual calls made
// during it still reach the overrides of this class.
MouseDecStreamGroup::~MouseDecStreamGroup() { CleanUp(); }

MediaStream* MouseDecStreamGroup::CreateStream()
{
    GROUP_LOG(LEVEL_ERROR, "Use another CreateStream instead.");
    return nullptr;
}

// Turns a stream type into the id of an existing stream and forks from that one. The type selects
// the source stream, not the kind of stream created.
MediaStream* MouseDecStreamGroup::CreateStream(int streamType)
{
    ZOrizaStream* previous = ZOrizaStream::QueryStream(streamType);
    if (previous == nullptr) {
        GROUP_LOG(LEVEL_ERROR, "Query previous stream failed.");
        return nullptr;
    }
    return ForkStreamFromStreamId(previous->StreamId());
}

MediaStream* MouseDecStreamGroup::CreateStreamFromSource(int source)
{
    (void)source;
    GROUP_LOG(LEVEL_ERROR, "Not support this method.");
    return nullptr;
}

// Creates a cursor stream on top of the stream with the given id, which must already have a video
// decoder. The result is fully connected but not started; null means that nothing was left behind
// in the group.
MediaStream* MouseDecStreamGroup::ForkStreamFromStreamId(unsigned streamId)
{
    InvokeNote note("MouseDecStreamGroup", __func__, __LINE__);
    MouseCodecManagerInterface* manager =
        MediaInterface::InterfaceCast<MouseCodecManagerInterface>(ZOriza::GetMedia(MEDIA_MOUSE_DECODER));
    // Stopping the local mouse is optional: a missing manager or a failed stop does not prevent
    // the fork.
    if (manager != nullptr) {
        (void)manager->StopLocalMouse();
    }
    ZOrizaStream* previous = ZOrizaStream::QueryStreamById(streamId);
    if (previous == nullptr) {
        GROUP_LOG(LEVEL_ERROR, "Query previous stream failed.");
        return nullptr;
    }
    ZOrizaControl* videoDecoder = previous->GetController(MEDIA_VIDEO_DECODER);
    if (videoDecoder == nullptr) {
        GROUP_LOG(LEVEL_ERROR, "Get previous stream's controller failed.");
        return nullptr;
    }
    const unsigned id = GenerateId();
    // An id of 0 means that every slot of the group is taken.
    if (id == 0) {
        GROUP_LOG(LEVEL_ERROR, "the number of stream exceeds the maximum.");
        return nullptr;
    }
    // With nothrow, a failed allocation gives null and reaches the check below instead of
    // throwing.
    MouseDecStream* stream = new (std::nothrow) MouseDecStream(*this, id);
    if (stream == nullptr) {
        GROUP_LOG(LEVEL_ERROR, "New mouse dec stream failed.");
        return nullptr;
    }
    // The steps depend on each other, so the chain ends at the first failure. If
    // ConnectRtp2Decoder fails, for example, ConnectMouse2Decoder is never called and failure
    // holds the RTP message.
    const char* failure = nullptr;
    if (stream->CreateController() != 0) {
        failure = "Mouse dec stream create controllers failed.";
    } else if (stream->ConnectRtp2Decoder() != 0) {
        failure = "Connect rtp to decoder failed.";
    } else if (stream->ConnectMouse2Decoder(*videoDecoder) != 0) {
        failure = "Connect mouse to previous stream failed.";
    }
    if (failure != nullptr) {
        GROUP_LOG(LEVEL_ERROR, "%s", failure);
        // Release rather than a plain delete, so that a queue created by an earlier step is
        // destroyed as well.
        stream->Release();
        return nullptr;
    }
    return stream;
}

// Deletes the stream object itself, so pointers to it become invalid. An unknown id is ignored.
void MouseDecStreamGroup::DestoryStream(unsigned streamId)
{
    MediaStream* stream = GetStream(streamId);
    if (stream != nullptr) {
        delete stream;
    }
}
