/*
 * The loop stream groups and the three loop streams.
 */
#include "video_loop_stream.h"

#include <memory>
#include <new>

#include "media_codec_parameters.h"
#include "media_json.h"
#include "secbnd.h"

namespace {

// These names label the entries of VSTREAM_NOTE and VSTREAM_LOG. Groups and streams have separate
// ones, so a failed creation leaves two entries: with no source control, "vi create failed." comes
// from VideoLocalLoopStream and the message about CreateController from VideoLocalLoopStreamGroup.
const char* const kLocalGroupSource = "VideoLocalLoopStreamGroup";
const char* const kRemoteGroupSource = "VideoRemoteLoopStreamGroup";
const char* const kLocalSource = "VideoLocalLoopStream";
const char* const kInconfSource = "VideoInconfLocalLoopStream";
const char* const kRemoteSource = "VideoRemoteLoopStream";
// Stands in the engine number's place when SetVideoLoop switches a loop off; switching on passes
// the other codec's GetInEngNo() instead.
const unsigned kLoopEnd = 0;
/* The display control of the local loop's one entry. */
const unsigned kLocalLoopDisplayControl = 0;

/* Holds the one display parameter mutex for a scope. */
class DisplayLock {
public:
    // Lock(true) takes the mutex and Lock(false) gives it back, so an early return inside the
    // scope still releases it. Copying is deleted because each copy would release the mutex once
    // more.
    DisplayLock() { DisplayViewParam::Lock(true); }
    ~DisplayLock() { DisplayViewParam::Lock(false); }
    DisplayLock(const DisplayLock&) = delete;
    DisplayLock& operator=(const DisplayLock&) = delete;
};

/* The group creation steps of a loop stream: build runs its controls. */
template <class Stream, class Build>
MediaStream* CreateLoopStream(MediaStreamGroup& group, const char* source, Build build)
{
    // Id 0 means that the group has no free id, so it is tested before anything is allocated.
    const unsigned id = group.GenerateId();
    if (id == 0) {
        VSTREAM_LOG(LEVEL_ERROR, source, "the number of stream exceeds the maximum.");
        return nullptr;
    }
    // The nothrow form makes a failed allocation a null pointer, which the next test turns into a
    // null result instead of an exception.
    Stream* stream = new (std::nothrow) Stream(group, id);
    if (stream == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, source, "new steam failed.");
        return nullptr;
    }
    if (build(*stream) != 0) {
        VSTREAM_LOG(LEVEL_ERROR, source, "CreateController falied.");
        // build may have failed halfway, with some controls already made or linked. Release runs
        // the stream's own clean-up and then deletes it through its group; the pointer must not be
        // used afterwards.
        stream->Release();
        return nullptr;
    }
    return stream;
}

/* The stream's control of a media type as a control of the framework. */
MediaControl* ControlOf(ZOrizaStream* stream, int mediaType)
{
    // The result is null in three cases: no stream, no control of that type, or a control that is
    // not a MediaControl. dynamic_cast passes a null pointer through, so callers need just one
    // test.
    return stream == nullptr ? nullptr : dynamic_cast<MediaControl*>(stream->GetController(mediaType));
}

/* The parameters of both codecs of the local loop. */
std::string LocalLoopCodecText()
{
    // SetDefaultParameters writes this one text to the encoder and the decoder, so both work with
    // the same codec type, picture size and frame rate. A value changed here changes for both
    // sides at once. The size is nested, as in "resolution": {"width": 1920, "height": 1080}.
    MediaJson json;
    json["codecType"] = MediaJson(3);
    json["bitRate"] = MediaJson(2048);
    json["frameRate"] = MediaJson(30);
    json["payload"] = MediaJson(0);
    json["resolution"]["width"] = MediaJson(1920);
    json["resolution"]["height"] = MediaJson(1080);
    json["maxLevel"] = MediaJson(10);
    json["profile"] = MediaJson(0);
    return json.ToStyledString();
}

/* 0 when a fresh record of the codec took the text and the codec applied it. */
int WriteCodec(VideoCodecInterface& codec, const std::string& text)
{
    // Each call starts from a new record made by the codec itself, so nothing is carried over from
    // an earlier write. A missing record, a text that InitMembers rejects and a refused update all
    // give VIDEO_STREAM_FAILED.
    std::unique_ptr<VideoCodec> record = codec.NewParameters();
    if (!record || record->InitMembers(text) != 0) {
        return VIDEO_STREAM_FAILED;
    }
    return codec.UpdateToVideoCodec(*record) == 0 ? 0 : VIDEO_STREAM_FAILED;
}

/* Gives a borrowed codec back: unlinks it from the loop and closes it when
 * no stream holds it any more (its own stream went while it was lent). */
void GiveBack(MediaControl& control, MediaStream& loop)
{
    // The unlinking comes first so that this loop no longer counts as a holder when CloseSelf
    // runs.
    control.DisconnectFromStream(loop);
    control.CloseSelf();
}

// The stream is deleted in here, so a Release method must call this as its last step and touch no
// member afterwards. When no group is found for the stream type, nothing is deleted.
void DestroyThroughGroup(MediaStream& stream)
{
    MediaStreamGroup* group = MediaStreamGroup::GetGroup(stream.StreamType());
    if (group != nullptr) {
        group->DestoryStream(stream.StreamId()); /* deletes the stream */
    }
}

} // namespace

/* ---- groups ---- */

VideoLocalLoopStreamGroup::VideoLocalLoopStreamGroup()
    : MediaStreamGroup(VIDEO_STREAM_LOCAL_LOOPBACK, VIDEO_LOCAL_LOOP_STREAM_SLOTS)
{
}

// CleanUp is called here and not left to the base destructor: while this body runs, virtual calls
// still reach this class's DestoryStream, which they no longer would once the base part is being
// destroyed.
VideoLocalLoopStreamGroup::~VideoLocalLoopStreamGroup() { CleanUp(); }

// This group makes two kinds of stream under one stream type. Without a source type the result is
// the in-conference loop, which has no controls of its own and borrows them when it starts.
MediaStream* VideoLocalLoopStreamGroup::CreateStream()
{
    VSTREAM_NOTE(kLocalGroupSource);
    return CreateLoopStream<VideoInconfLocalLoopStream>(
        *this, kLocalGroupSource, [](VideoInconfLocalLoopStream& stream) { return stream.CreateController(); });
}

// The source type travels in the lambda's capture, by value, to the CreateController call that
// CreateLoopStream makes on the new stream.
MediaStream* VideoLocalLoopStreamGroup::CreateStreamFromSource(int sourceType)
{
    VSTREAM_NOTE(kLocalGroupSource);
    return CreateLoopStream<VideoLocalLoopStream>(
        *this, kLocalGroupSource,
        [sourceType](VideoLocalLoopStream& stream) { return stream.CreateController(sourceType); });
}

void VideoLocalLoopStreamGroup::DestoryStream(unsigned streamId)
{
    VSTREAM_NOTE(kLocalGroupSource);
    // Deleting through the base pointer runs the destructor of whichever loop kind has this id. A
    // null result from GetStream is harmless, since delete does nothing on null.
    delete GetStream(streamId);
}

VideoRemoteLoopStreamGroup::VideoRemoteLoopStreamGroup()
    : MediaStreamGroup(VIDEO_STREAM_REMOTE_LOOPBACK, VIDEO_REMOTE_LOOP_STREAM_SLOTS)
{
}

VideoRemoteLoopStreamGroup::~VideoRemoteLoopStreamGroup() { CleanUp(); }

// The remote loop borrows its codecs during creation, so this returns null unless an encode stream
// and a decode stream can both be found at that moment.
MediaStream* VideoRemoteLoopStreamGroup::CreateStream()
{
    VSTREAM_NOTE(kRemoteGroupSource);
    return CreateLoopStream<VideoRemoteLoopStream>(
        *this, kRemoteGroupSource, [](VideoRemoteLoopStream& stream) { return stream.CreateController(); });
}

void VideoRemoteLoopStreamGroup::DestoryStream(unsigned streamId)
{
    VSTREAM_NOTE(kRemoteGroupSource);
    delete GetStream(streamId);
}

/* ---- VideoLocalLoopStream ---- */

VideoLocalLoopStream::VideoLocalLoopStream(MediaStreamGroup& group, unsigned streamId) : MediaStream(group, streamId)
{
}

VideoLocalLoopStream::~VideoLocalLoopStream() = default;

int VideoLocalLoopStream::CreateController(int sourceType)
{
    // The lock covers the whole build of the chain. It is recursive, so calls below that take it
    // again on the same thread do not deadlock.
    std::lock_guard<std::recursive_mutex> guard(Subject<ZOrizaStream>::GetLock());
    // The controls are created in the order source, encoder, decoder. A failure returns at once
    // and leaves the earlier controls in place; CreateLoopStream then releases the whole stream.
    if (CreateControl(sourceType, 0u) == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kLocalSource, "vi create failed.");
        return VIDEO_STREAM_FAILED;
    }
    if (CreateControl(MEDIA_VIDEO_ENCODER, 0u) == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kLocalSource, "videoEncoder create failed.");
        return VIDEO_STREAM_FAILED;
    }
    MediaControl* decoder = CreateControl(MEDIA_VIDEO_DECODER, 0u);
    if (decoder == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kLocalSource, "videoDecoder create failed.");
        return VIDEO_STREAM_FAILED;
    }
    // Registers this stream for the decoder's status. Without it RecvDecoderStatus would not be
    // called and the run status would not reach RUNNING, because Start does not set it.
    DecoderNotify::Listen(*decoder);
    RunStatusNotify(CREATE);
    VSTREAM_LOG(LEVEL_INFO, kLocalSource, "Create controllers success, streamType %#x, streamId %#x.",
                static_cast<unsigned>(StreamType()), StreamId());
    return 0;
}

// The encoder is written first. If the decoder then fails, the encoder keeps the new parameters,
// and Start gives up before it creates any queue.
int VideoLocalLoopStream::SetDefaultParameters(VideoCodecInterface& encoder, VideoCodecInterface& decoder)
{
    const std::string text = LocalLoopCodecText();
    if (WriteCodec(encoder, text) != 0) {
        VSTREAM_LOG(LEVEL_ERROR, kLocalSource, "encInterface update video codec failed.");
        return VIDEO_STREAM_FAILED;
    }
    if (WriteCodec(decoder, text) != 0) {
        VSTREAM_LOG(LEVEL_ERROR, kLocalSource, "decInterface update video codec failed.");
        return VIDEO_STREAM_FAILED;
    }
    return 0;
}

// Looks up all controls and writes the codec parameters before it changes anything else, so each
// early return leaves the queues uncreated and the controls unstarted. RUNNING is not reported
// here but later, from RecvDecoderStatus, once the decoder reports success.
void VideoLocalLoopStream::Start()
{
    VSTREAM_NOTE(kLocalSource);
    MediaControl* input = GetInput();
    if (input == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kLocalSource, "vi get failed.");
        return;
    }
    MediaControl* encoder = GetControl(MEDIA_VIDEO_ENCODER);
    MediaControl* decoder = GetControl(MEDIA_VIDEO_DECODER);
    VideoCodecInterface* encIface = video_stream::CodecOf(encoder);
    VideoCodecInterface* decIface = video_stream::CodecOf(decoder);
    if (encIface == nullptr || decIface == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kLocalSource, "get control failed.");
        return;
    }
    if (SetDefaultParameters(*encIface, *decIface) != 0) {
        VSTREAM_LOG(LEVEL_ERROR, kLocalSource, "set default param failed.");
        return;
    }
    /* The results of these steps are not examined. */
    encoder->CreateQueue(encQueues_[0]);
    // Both queues have to exist before the connect calls, which are given the vectors that hold
    // them. The connection is crosswise: the encoder is connected with the decoder's queue and the
    // decoder with the encoder's.
    decoder->CreateQueue(decQueues_[0]);
    encoder->ConnectQueue(decQueues_, *decoder);
    decoder->ConnectQueue(encQueues_, *encoder);
    input->OnStart(this);
    // The source is linked to the encoder after its own start and before the encoder starts.
    encIface->ConnectCodec(*input);
    encoder->OnStart(this);
    decoder->OnStart(this);
    // The loop is switched on last, after both codecs were started. It is set on the encoder, with
    // the decoder's engine number as the target; the remote loop does it the other way round.
    encIface->SetVideoLoop(decIface->GetInEngNo(), true);
    VSTREAM_LOG(LEVEL_INFO, kLocalSource, "set video local loop success. streamid = %#x", StreamId());
}

// Undoes Start: both codecs are stopped, the loop is switched off, and then the queues are
// disconnected and destroyed. The queues go only after the codecs that use them have stopped. STOP
// is notified at the very end, so a return on a missing control reports no change of status.
void VideoLocalLoopStream::Stop()
{
    VSTREAM_NOTE(kLocalSource);
    MediaControl* encoder = GetControl(MEDIA_VIDEO_ENCODER);
    MediaControl* decoder = GetControl(MEDIA_VIDEO_DECODER);
    if (encoder == nullptr || decoder == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kLocalSource, "get controller failed.");
        return;
    }
    encoder->OnStop(this);
    decoder->OnStop(this);
    VideoCodecInterface* encIface = video_stream::CodecOf(encoder);
    if (encIface == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kLocalSource, "get encInterface failed.");
        return;
    }
    encIface->SetVideoLoop(kLoopEnd, false);
    MediaControl* input = GetInput();
    // A missing source skips just the disconnection; the queues and codecs are still torn down.
    if (input != nullptr) {
        encoder->DisconnectQueue(encQueues_[0], *input);
    }
    encoder->DestoryQueue(encQueues_[0]);
    decoder->DestoryQueue(decQueues_[0]);
    encoder->OnDestroy();
    decoder->OnDestroy();
    RunStatusNotify(STOP);
}

// A report of failure is ignored and leaves the run status as it was; success moves it to RUNNING.
void VideoLocalLoopStream::RecvDecoderStatus(ZOrizaControl& decoder, bool ok)
{
    (void)decoder;
    if (ok) {
        RunStatusNotify(RUNNING);
    }
}

// Finds the display through the registered display media and not through this stream's chain, so
// it also works when the stream has no controls. The result is borrowed and must not be deleted;
// null means that the media or its control 0 is absent.
DisplayInterface* VideoLocalLoopStream::GetDisplayInterface()
{
    Media* displays = Media::GetRegisterMedia(static_cast<int>(DEVICE_DISPLAY));
    if (displays == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kLocalSource, "DEVICE_DISPLAY is null");
        return nullptr;
    }
    DisplayInterface* display = video_stream::DisplayOf(displays->GetControllerById(kLocalLoopDisplayControl));
    if (display == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kLocalSource, "displayinterface is null");
    }
    return display;
}

int VideoLocalLoopStream::SetPreviewParam(const DisplayViewParam& view)
{
    DisplayInterface* display = GetDisplayInterface();
    if (display == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kLocalSource, "get display interface failed, displayinterface is null");
        return VIDEO_STREAM_FAILED;
    }
    // From here to the return the mutex is held, covering both the parameter id and the write to
    // the display.
    DisplayLock lock;
    // The id is requested on first use and kept in the member. A second preview reuses it as long
    // as the display still accepts it; otherwise a new one replaces it.
    if (!display->IsParamIdValid(displayParamId_)) {
        displayParamId_ = display->RequestParamId();
    }
    MediaControl* output = GetOutput();
    if (output == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kLocalSource, "Get output control failed!");
        return VIDEO_STREAM_FAILED;
    }
    // The type and control id come from this stream's output, and just the view's layout fields
    // come from the caller. They are copied one by one because assigning the whole view would
    // overwrite display_.display, which StartPreview has just set.
    display_.type = static_cast<uint32_t>(output->MediaType());
    display_.controlId = output->GetControlId();
    display_.mode = view.mode;
    display_.surface = view.surface;
    display_.rect = view.rect;
    display_.scaleMode = view.scaleMode;
    display_.angle = view.angle;
    display->SetParam(displayParamId_, display_);
    return 0;
}

int VideoLocalLoopStream::StartPreview(Parameters& parameters)
{
    VSTREAM_NOTE(kLocalSource);
    DisplayViewParam view;
    parameters.CopyTo(view);
    // Must be set before SetPreviewParam, which sends display_ to the display but does not touch
    // this flag itself.
    display_.display = true;
    if (SetPreviewParam(view) != 0) {
        VSTREAM_LOG(LEVEL_ERROR, kLocalSource, "SetPreviewParam failed!");
        return VIDEO_STREAM_FAILED;
    }
    VSTREAM_LOG(LEVEL_INFO, kLocalSource, "start preview succeed");
    return 0;
}

int VideoLocalLoopStream::StopPreview()
{
    VSTREAM_NOTE(kLocalSource);
    DisplayInterface* display = GetDisplayInterface();
    if (display == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kLocalSource, "get display interface failed, displayinterface is null");
        return VIDEO_STREAM_FAILED;
    }
    // Declared outside the block so that the result outlives the lock: the submit runs under the
    // mutex, while its result is examined and logged after the mutex is free.
    unsigned submitted;
    {
        DisplayLock lock;
        // Only the flag changes. Surface, rectangle and the other fields keep the values of the
        // last preview and are sent along with it.
        display_.display = false;
        if (display->SetParam(displayParamId_, display_) != 0) {
            VSTREAM_LOG(LEVEL_ERROR, kLocalSource, "SetParam[%#x] failed!", displayParamId_);
            return VIDEO_STREAM_FAILED;
        }
        submitted = display->SubmitDisplay();
    }
    if (submitted != 0) {
        VSTREAM_LOG(LEVEL_ERROR, kLocalSource, "DisplayPrimaryOutPort in stop preview failed");
        return VIDEO_STREAM_FAILED;
    }
    VSTREAM_LOG(LEVEL_INFO, kLocalSource, "stop preview succeed");
    return 0;
}

void VideoLocalLoopStream::Release()
{
    VSTREAM_NOTE(kLocalSource);
    // Logged before the work is done, because StreamId() and StreamType() need the object, which
    // the last call deletes.
    VSTREAM_LOG(LEVEL_INFO, kLocalSource, "Stream Release success, streamType %#x, streamId %#x.",
                static_cast<unsigned>(StreamType()), StreamId());
    DisplayInterface* display = GetDisplayInterface();
    if (display != nullptr) {
        // The parameter id is given back under the display mutex, and before the stream goes,
        // since the member holding it goes too. The inner scope frees the mutex before the stream
        // is deleted. Without a display this step is skipped and the stream is still destroyed.
        DisplayLock lock;
        display->FreeParamId(displayParamId_);
    }
    DestroyThroughGroup(*this);
}

std::string VideoLocalLoopStream::PrintStream()
{
    char line[128];
    // The format "%#-13x" pads to 13 characters on the right: 0x12 takes 4 characters and 9
    // spaces. The fixed text and both columns use 63 characters, which leaves 64 for the run
    // status in the buffer of 128 with its closing null.
    if (sprintf_s(line, sizeof(line), "streamId: %#-13x streamType: %#-13x runStatus: %s\r\n", StreamId(),
                  static_cast<unsigned>(StreamType()), RunStatusString().c_str()) < 0) {
        return "get Video Local Loop Stream param failed!";
    }
    return std::string("[Video Local Loop Stream]\r\n") + line;
}

/* ---- VideoInconfLocalLoopStream ---- */

VideoInconfLocalLoopStream::VideoInconfLocalLoopStream(MediaStreamGroup& group, unsigned streamId)
    : MediaStream(group, streamId)
{
}

VideoInconfLocalLoopStream::~VideoInconfLocalLoopStream() = default;

// Creates no controls and cannot fail. The codecs are linked in Start, which leaves time for
// SetParameters to name the two streams first.
int VideoInconfLocalLoopStream::CreateController()
{
    RunStatusNotify(CREATE);
    VSTREAM_LOG(LEVEL_INFO, kInconfSource, "local loop inconf create, streamType %#x, streamId %#x.",
                static_cast<unsigned>(StreamType()), StreamId());
    return 0;
}

// Only stores the ids; whether such streams exist is found out in LinkControllers. Both members
// must be present, and they are tested before either id is written, so a rejected text leaves the
// earlier pair unchanged.
int VideoInconfLocalLoopStream::SetParameters(Parameters& parameters)
{
    VSTREAM_NOTE(kInconfSource);
    MediaJson json;
    if (GetJsonValue(parameters.GetOctValue(), json) != 0) {
        VSTREAM_LOG(LEVEL_ERROR, kInconfSource, "GetJsonValue failed, streamId %#x.", StreamId());
        return VIDEO_STREAM_FAILED;
    }
    if (!json.IsMember("encStreamId") || !json.IsMember("decStreamId")) {
        VSTREAM_LOG(LEVEL_ERROR, kInconfSource, "param has not streamId!");
        return VIDEO_STREAM_FAILED;
    }
    encStreamId_ = json["encStreamId"].AsUInt();
    decStreamId_ = json["decStreamId"].AsUInt();
    VSTREAM_LOG(LEVEL_INFO, kInconfSource, "set encStreamId %#x, decStreamId %#x.", encStreamId_, decStreamId_);
    return 0;
}

int VideoInconfLocalLoopStream::LinkControllers()
{
    ZOrizaStream* encStream = nullptr;
    ZOrizaStream* decStream = nullptr;
    // 0xFFFFFFFF, the initial value, means that no stream was chosen. One such id is enough to
    // have both streams looked up by type: with encStreamId_ 0x10 and decStreamId_ 0xFFFFFFFF, the
    // 0x10 is ignored too.
    if (encStreamId_ == 0xFFFFFFFFu || decStreamId_ == 0xFFFFFFFFu) {
        encStream = ZOrizaStream::QueryStream(VIDEO_STREAM_ENC);
        decStream = ZOrizaStream::QueryStream(VIDEO_STREAM_DEC);
    } else {
        encStream = ZOrizaStream::QueryStreamById(encStreamId_);
        decStream = ZOrizaStream::QueryStreamById(decStreamId_);
    }
    if (encStream == nullptr || decStream == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kInconfSource, "get stream failed.");
        return VIDEO_STREAM_FAILED;
    }
    // Writes the ids of the streams really found back to the members. Release and PrintStream then
    // refer to these, and a later Start looks up the same pair by id instead of by type.
    encStreamId_ = encStream->StreamId();
    decStreamId_ = decStream->StreamId();
    MediaControl* encoder = ControlOf(encStream, MEDIA_VIDEO_ENCODER);
    MediaControl* decoder = ControlOf(decStream, MEDIA_VIDEO_DECODER);
    if (encoder == nullptr || decoder == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kInconfSource, "get controller failed.");
        return VIDEO_STREAM_FAILED;
    }
    // Nothing is linked until both codecs are known, so a failure above leaves no codec borrowed.
    // After these calls GetControl on this stream can find them.
    encoder->ConnectToStream(*this);
    decoder->ConnectToStream(*this);
    DecoderNotify::Listen(*decoder);
    VSTREAM_LOG(LEVEL_INFO, kInconfSource, "link controllers success, streamType %#x, streamId %#x.",
                static_cast<unsigned>(StreamType()), StreamId());
    return 0;
}

// LinkControllers has to run first, since the codecs looked up below are the borrowed ones.
// Nothing is started here, because the codecs belong to other streams; only the loop is switched
// on.
void VideoInconfLocalLoopStream::Start()
{
    VSTREAM_NOTE(kInconfSource);
    if (LinkControllers() != 0) {
        VSTREAM_LOG(LEVEL_ERROR, kInconfSource, "LinkControllers failed!");
        return;
    }
    VideoCodecInterface* encIface = video_stream::CodecOf(GetControl(MEDIA_VIDEO_ENCODER));
    VideoCodecInterface* decIface = video_stream::CodecOf(GetControl(MEDIA_VIDEO_DECODER));
    if (encIface == nullptr || decIface == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kInconfSource, "get control failed!");
        return;
    }
    encIface->SetVideoLoop(decIface->GetInEngNo(), true);
    VSTREAM_LOG(LEVEL_INFO, kInconfSource, "set video local loop success. streamid = %#x", StreamId());
}

// Switches the loop off but keeps the codecs linked and does not stop them, as they belong to the
// encode and decode streams. They are given back in Release.
void VideoInconfLocalLoopStream::Stop()
{
    VSTREAM_NOTE(kInconfSource);
    VideoCodecInterface* encIface = video_stream::CodecOf(GetControl(MEDIA_VIDEO_ENCODER));
    VideoCodecInterface* decIface = video_stream::CodecOf(GetControl(MEDIA_VIDEO_DECODER));
    if (encIface == nullptr || decIface == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kInconfSource, "get control failed.");
        return;
    }
    encIface->SetVideoLoop(kLoopEnd, false);
    RunStatusNotify(STOP);
}

void VideoInconfLocalLoopStream::RecvDecoderStatus(ZOrizaControl& decoder, bool ok)
{
    (void)decoder;
    if (ok) {
        RunStatusNotify(RUNNING);
        VSTREAM_LOG(LEVEL_INFO, kInconfSource, "notify local loop running in conf!");
    }
}

void VideoInconfLocalLoopStream::Release()
{
    VSTREAM_NOTE(kInconfSource);
    VSTREAM_LOG(LEVEL_INFO, kInconfSource, "Stream Release success, streamType %#x, streamId %#x.",
                static_cast<unsigned>(StreamType()), StreamId());
    // Encoder and decoder are handled independently, so a missing one does not keep the other from
    // being given back.
    MediaControl* encoder = GetControl(MEDIA_VIDEO_ENCODER);
    if (ZOrizaStream::QueryStreamById(encStreamId_) != nullptr && encoder != nullptr) {
        GiveBack(*encoder, *this);
    }
    MediaControl* decoder = GetControl(MEDIA_VIDEO_DECODER);
    if (ZOrizaStream::QueryStreamById(decStreamId_) != nullptr && decoder != nullptr) {
        GiveBack(*decoder, *this);
    }
    DestroyThroughGroup(*this);
}

std::string VideoInconfLocalLoopStream::PrintStream()
{
    char line[128];
    // With both trailing ids at their longest, 10 characters such as 0xffffffff, 20 characters
    // remain for the run status in this buffer. That value is also what is printed before any ids
    // are set.
    if (sprintf_s(line, sizeof(line),
                  "streamId: %#-13x streamType: %#-13x runStatus: %s encStream:%#x, decStream:%#x.\r\n", StreamId(),
                  static_cast<unsigned>(StreamType()), RunStatusString().c_str(), encStreamId_, decStreamId_) < 0) {
        return "get Video Inconf Local Loop Stream param failed!";
    }
    return std::string("[Video Inconf Local Loop Stream]\r\n") + line;
}

/* ---- VideoRemoteLoopStream ---- */

VideoRemoteLoopStream::VideoRemoteLoopStream(MediaStreamGroup& group, unsigned streamId) : MediaStream(group, streamId)
{
}

VideoRemoteLoopStream::~VideoRemoteLoopStream() = default;

// Unlike the in-conference local loop, this one takes its codecs at creation, from the encode and
// decode streams found by type. Both lookups finish before the first link, so a failure leaves
// nothing borrowed.
int VideoRemoteLoopStream::CreateController()
{
    ZOrizaStream* encStream = ZOrizaStream::QueryStream(VIDEO_STREAM_ENC);
    ZOrizaStream* decStream = ZOrizaStream::QueryStream(VIDEO_STREAM_DEC);
    if (encStream == nullptr || decStream == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kRemoteSource, "get stream failed.");
        return VIDEO_STREAM_FAILED;
    }
    MediaControl* encoder = ControlOf(encStream, MEDIA_VIDEO_ENCODER);
    MediaControl* decoder = ControlOf(decStream, MEDIA_VIDEO_DECODER);
    if (encoder == nullptr || decoder == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kRemoteSource, "get controller failed.");
        return VIDEO_STREAM_FAILED;
    }
    encoder->ConnectToStream(*this);
    decoder->ConnectToStream(*this);
    RunStatusNotify(CREATE);
    VSTREAM_LOG(LEVEL_INFO, kRemoteSource, "link controllers success, streamType %#x, streamId %#x.",
                static_cast<unsigned>(StreamType()), StreamId());
    return 0;
}

void VideoRemoteLoopStream::Start()
{
    VSTREAM_NOTE(kRemoteSource);
    VideoCodecInterface* encIface = video_stream::CodecOf(GetControl(MEDIA_VIDEO_ENCODER));
    VideoCodecInterface* decIface = video_stream::CodecOf(GetControl(MEDIA_VIDEO_DECODER));
    if (encIface == nullptr || decIface == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kRemoteSource, "get control failed.");
        return;
    }
    // The loop is set on the decoder with the encoder's engine number as the target, which sends
    // the received picture into the encoder.
    decIface->SetVideoLoop(encIface->GetInEngNo(), true);
    // This stream does not listen to the decoder, so it reports RUNNING itself, directly after the
    // loop is switched on.
    RunStatusNotify(RUNNING);
    VSTREAM_LOG(LEVEL_INFO, kRemoteSource, "set video local loop success. streamid = %#x", StreamId());
}

void VideoRemoteLoopStream::Stop()
{
    VSTREAM_NOTE(kRemoteSource);
    VideoCodecInterface* encIface = video_stream::CodecOf(GetControl(MEDIA_VIDEO_ENCODER));
    VideoCodecInterface* decIface = video_stream::CodecOf(GetControl(MEDIA_VIDEO_DECODER));
    if (encIface == nullptr || decIface == nullptr) {
        VSTREAM_LOG(LEVEL_ERROR, kRemoteSource, "get control failed.");
        return;
    }
    // Has to address the decoder, the same side on which Start set the loop. The borrowed codecs
    // stay linked until Release.
    decIface->SetVideoLoop(kLoopEnd, false);
    RunStatusNotify(STOP);
}

void VideoRemoteLoopStream::Release()
{
    VSTREAM_NOTE(kRemoteSource);
    VSTREAM_LOG(LEVEL_INFO, kRemoteSource, "Stream Release success, streamType %#x, streamId %#x.",
                static_cast<unsigned>(StreamType()), StreamId());
    MediaControl* encoder = GetControl(MEDIA_VIDEO_ENCODER);
    if (ZOrizaStream::QueryStream(VIDEO_STREAM_ENC) != nullptr && encoder != nullptr) {
        GiveBack(*encoder, *this);
    }
    MediaControl* decoder = GetControl(MEDIA_VIDEO_DECODER);
    if (ZOrizaStream::QueryStream(VIDEO_STREAM_DEC) != nullptr && decoder != nullptr) {
        GiveBack(*decoder, *this);
    }
    // Comes after both codecs are given back, because GiveBack needs this stream alive to unlink
    // it.
    DestroyThroughGroup(*this);
}

std::string VideoRemoteLoopStream::PrintStream()
{
    char line[128];
    if (sprintf_s(line, sizeof(line), "streamId: %#-13x streamType: %#-13x runStatus: %s\r\n", StreamId(),
                  static_cast<unsigned>(StreamType()), RunStatusString().c_str()) < 0) {
        // Returned when sprintf_s reports an error with a negative result; line is not used in
        // that case.
        return "get Video Inconf Remote Loop Stream param failed!";
    }
    return std::string("[Video Inconf Remote Loop Stream]\r\n") + line;
}
