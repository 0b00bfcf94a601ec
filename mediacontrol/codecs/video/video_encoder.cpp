/*
 * Runs one engine encoder stream per control and translates between the codec records of the media
 * layer and the engine's structures. OnCreate opens the stream and stores its number in encStmNo_,
 * which the later engine calls use; ConnectCodec ties a capture input to it, ConnectQueue gives it
 * an output queue, SetParam stores a record in currentParam_ and sends it on, and OnStart sets it
 * running. inEngNo_, isViConnected_ and needRestart_ remember the input side between calls. The
 * manager creates the controls, reports capabilities and turns engine events, which carry a stream
 * number, into observer notifications.
 */
#include "video_encoder.h"

#include <stdio.h>
#include <string.h>

#include <mutex>
#include <new>
#include <sstream>

#include "media_json.h"
#include "media_logger.h"
#include "media_stream.h"
#include "media_utils.h"
#include "nuvi_video.h"
#include "nuvi_video_caps.h"
#include "nuvi_video_port.h"
#include "nuvi_video_queue.h"
#include "os_queue.h"
#include "os_log.h"

// A macro so that __func__ and __LINE__ name the calling place. The level is pasted behind
// MediaLogger::, so callers write the bare enumerator, such as LEVEL_ERROR.
#define ENC_LOG(level, ...) MediaLogger::LogPrint(MediaLogger::level, __func__, "VideoEncoder", __LINE__, __VA_ARGS__)
#define ENC_TRACE(level, ...) \
    MediaLogger::TracePrint(MediaLogger::level, __func__, "VideoEncoder", __LINE__, __VA_ARGS__)
// Declares a local object called note that lives to the end of the enclosing scope, so it can
// appear once per scope and no other local there may use that name.
#define ENC_NOTE InvokeNote note("VideoEncoder", __func__, __LINE__)

namespace {

// Doubles as the "no capture id" answer of GetCaptureId, so a capture input can never be numbered
// with all ones.
const unsigned kFail = 0xFFFFFFFFu;
const uint32_t kNoEncoder = 0xFFFFFFFFu; /* encStmNo_ while no engine encoder is open */
const int kStreamSlots = 6;
// Both notify methods of the manager compare the observer's type with this number and skip the
// others.
const int kEncoderObserverType = 5;
/* The engine's FEC schemes by number: 0 SEC2, 1 SEC3, 2 SEC6; 3 is none.
 * An H.263 encoder has none of the three (SEC2 is an H.264 scheme), so asking
 * for one only makes the engine's FEC set-up of the stream fail. */
const u32 kSecNone = 3;

// Types 1 to 3 are H.264 and give its profile numbers, 4 to 6 are H.265. StatusToCodecType is the
// way back, so the two must change together: type 3 gives 100, and kind 0 with profile 100 gives 3
// again. The parameter builder calls this for types 1 to 6 only.
unsigned GetProfile(VideoCodec::CodecType type)
{
    switch (type) {
        case 1: return 66;
        case 2: return 77;
        case 3: return 100;
        case 4: return 1;
        case 5: return 2;
        case 6: return 3;
        default: return 101;
    }
}

// Only mode 2 becomes 1; 0, 1 and larger values become 0.
uint32_t ConvertSliceMode(uint32_t sliceMode) { return sliceMode == 2 ? 1 : 0; }

// The two numberings are not the same: 1 and 2 trade places, 0 stays, and an unlisted mode becomes
// 5.
NuviVideoAdaptMode ConvertScaleMode(VideoCodec::ScaleMode mode)
{
    switch (mode) {
        case 0: return 0;
        case 1: return 2;
        case 2: return 1;
        default: return 5;
    }
}

/* Engine kind and profile back to a codec type. */
VideoCodec::CodecType StatusToCodecType(uint32_t kind, uint32_t profile)
{
    // Kind 2 is H.263, which is decided without looking at the profile; UpdateFromVideoCodec
    // passes 0 for it.
    if (kind == 2) {
        return 0;
    }
    if (kind == 0 || kind == 1) {
        switch (profile) {
            case 66: return 1;
            case 77: return 2;
            case 100: return 3;
            default: return 9;
        }
    }
    if (kind == 4 || kind == 5) {
        switch (profile) {
            case 1: return 4;
            case 2: return 5;
            case 3: return 6;
            default: return 9;
        }
    }
    // 9 stands for "no matching type", both for an unlisted kind here and for an unlisted profile
    // above.
    return 9;
}

/* Capability tables: profile index to profile number, encoder kind to
 * codec device type, kind and index to codec type. */
unsigned H264Profile(unsigned index)
{
    // H.264 and H.265 share one index space: 0 to 2 belong to H.264 and 3 to 5 to H.265. A 0 marks
    // an index of the other family.
    static const unsigned table[] = {66, 77, 100, 0, 0, 0, 101};
    return index < 7 ? table[index] : 0;
}

unsigned H265Profile(unsigned index)
{
    // Index 3 is the first H.265 profile, so 3, 4 and 5 give 1, 2 and 3.
    static const unsigned table[] = {0, 0, 0, 1, 2, 3, 4};
    return index < 7 ? table[index] : 0;
}

unsigned KindDeviceType(unsigned kind)
{
    // Agrees with the kind that SwitchParam2VideoParam builds from the low bit of the device type.
    // Kind 5 gives device type 1, and type 4 with device type 1 gives 4 | 1 = 5; kind 4 gives 2,
    // whose low bit is 0, which leads back to 4.
    static const unsigned table[] = {2, 1, 2, 2, 2, 1};
    return kind < 6 ? table[kind] : 0;
}

// Works on the index of a profile flag, not on the profile number that StatusToCodecType takes.
// Kind 4 with index 3 gives type 4, while kind 0 with index 3 gives 9, because that index belongs
// to H.265.
VideoCodec::CodecType CapCodecType(unsigned kind, unsigned index)
{
    if (kind == 2) {
        return 0;
    }
    if (kind == 0 || kind == 1) {
        switch (index) {
            case 0: return 1;
            case 1: return 2;
            case 2: return 3;
            default: return 9;
        }
    }
    if (kind == 4 || kind == 5) {
        switch (index) {
            case 3: return 4;
            case 4: return 5;
            case 5: return 6;
            default: return 9;
        }
    }
    return 9;
}

// Marks a member as carrying a value. ApplyParam chooses its engine call by such marks, so a value
// assigned without its mark could be missed by a reader that tests IsSet.
void SetMember(VideoCodec& record, int member) { record.Set(member); }

// Shared by the single query and the manager's batch query. The record is built in a fresh object
// and assigned whole, so values and marks that out held before do not survive.
void FillReal(const NuviVideoEncStatus& status, VideoCodec& out)
{
    VideoCodec fresh;
    fresh.resolution.width = status.width;
    fresh.resolution.height = status.height;
    fresh.resolution.isProgressive = true;
    SetMember(fresh, VideoCodec::RESOLUTION);
    fresh.frameRate = status.frameRate;
    SetMember(fresh, VideoCodec::FRAME_RATE);
    fresh.bitRate = status.bitRate;
    SetMember(fresh, VideoCodec::BIT_RATE);
    fresh.protocol = status.protocol;
    SetMember(fresh, VideoCodec::PROTOCOL);
    fresh.profile = status.profile;
    SetMember(fresh, VideoCodec::PROFILE);
    out = fresh;
}

}  // namespace

// ---- control ----

VideoEncoder::VideoEncoder(VideoEncoderManager& manager) : MediaControl(manager, kStreamSlots) {}

// The queue ids are those received in ConnectQueue. The engine encoder is not deleted here but in
// OnDestroy, which has to run earlier.
VideoEncoder::~VideoEncoder()
{
    ENC_NOTE;
    NuviVideoBuffDestroyQueue(secondQueue_);
    NuviVideoBuffDestroyQueue(outputQueue_);
}

// The engine writes the stream number straight into encStmNo_. On failure the control does not
// reach CREATED and the caller gets -1.
int VideoEncoder::OnCreate()
{
    ENC_NOTE;
    if (NuviVideoEncoderCreate(&encStmNo_) != 0) {
        ENC_LOG(LEVEL_ERROR, "NuviVideoEncoderCreate error");
        return -1;
    }
    SetStatus(ZOrizaControl::CREATED);
    ENC_TRACE(LEVEL_INFO, "Video encoder create success, encStmNo %u.", encStmNo_);
    return 0;
}

void VideoEncoder::OnDestroy()
{
    ENC_NOTE;
    // 0 means no snapshot queue. This step stands before the encoder check below, so a queue
    // created after a suspend is still released at the close.
    if (snapshotQueue_ != 0) {
        OsShmAdvancedDestroyQueue(snapshotQueue_, "MCServer");
        snapshotQueue_ = 0;
    }
    /* A suspend deletes the engine encoder before the close does: the
     * number is given up with the first delete. */
    if (encStmNo_ == kNoEncoder) {
        return;
    }
    if (NuviVideoEncoderDelete(encStmNo_) != 0) {
        ENC_LOG(LEVEL_ERROR, "NuviVideoEncoderDelete err, encStmNo %u.", encStmNo_);
    }
    // Given up even when the engine refuses the delete, so a second OnDestroy does not try the
    // same number again.
    encStmNo_ = kNoEncoder;
}

void VideoEncoder::OnStart(MediaStream* stream)
{
    (void)stream;
    ENC_NOTE;
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    // Tested under the lock, so two concurrent starts cannot both pass and start the engine stream
    // twice.
    if (ControlStatus() == ZOrizaControl::RUNNING) {
        ENC_LOG(LEVEL_WARNING, "Video encoder has been started.");
        return;
    }
    // On failure the status is left as it was, so a later OnStart gets past the test above and
    // tries again.
    const u32 ret = NuviVideoEncoderStart(encStmNo_);
    if (ret != 0) {
        ENC_LOG(LEVEL_ERROR, "NuviVideoEncoderStart failed, encStmNo %u, ret[%d]", encStmNo_, static_cast<int>(ret));
        return;
    }
    SetStatus(ZOrizaControl::RUNNING);
}

void VideoEncoder::OnStop(MediaStream* stream)
{
    (void)stream;
    ENC_NOTE;
    // After a suspend the number is gone and there is no stream to stop.
    if (encStmNo_ == kNoEncoder) {
        ENC_LOG(LEVEL_WARNING, "Video encoder has not been open.");
        return;
    }
    if (ControlStatus() != ZOrizaControl::RUNNING) {
        ENC_LOG(LEVEL_WARNING, "Video encoder has been stop.");
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    // A refused stop returns with the status still RUNNING, so the stop can be repeated.
    if (NuviVideoEncoderStop(encStmNo_) != 0) {
        ENC_LOG(LEVEL_ERROR, "NuviVideoEncoderStop failed, encStmNo %u.", encStmNo_);
        return;
    }
    // sourceControl_ serves as the sign that a source was chosen and inEngNo_ holds its capture
    // id. The capture input is stopped after the encoder that takes its pictures.
    if (sourceControl_ != nullptr) {
        NuviVideoViStop(inEngNo_);
    }
    ENC_LOG(LEVEL_INFO, "Video encoder stop success, encStmNo %u.", encStmNo_);
    SetStatus(ZOrizaControl::STOPPED);
}

void VideoEncoder::OnSuspend(MediaStream* stream)
{
    (void)stream;
    ENC_NOTE;
    ENC_LOG(LEVEL_INFO, "VideoEncoder OnSuspend");
    // The input is detached while encStmNo_ is still valid, because OnDestroy resets the number.
    // If the engine refuses, the encoder stays open.
    if (NuviVideoViDisconnect(inEngNo_, encStmNo_) != 0) {
        ENC_LOG(LEVEL_ERROR, "disconect failed.");
        return;
    }
    OnDestroy();
}

// ---- source ----

unsigned VideoEncoder::GetCaptureId(ZOrizaControl& source)
{
    // Types outside this list are refused before any interface cast is tried on the source.
    static const unsigned kSourceTypes[] = {
        DEVICE_CAMERA, DEVICE_HDMI_IN, DEVICE_TYPE_C, DEVICE_OPS_IN, DEVICE_VIDEO_SOURCE, DEVICE_3RD_IN,
        DEVICE_WALLPAPER, DEVICE_ETPZ, DEVICE_WIRLESS_IN, DEVICE_VIRTUAL_IN, DEVICE_SCREEN_IN, DEVICE_USB_IN,
        DEVICE_EXTERNAL_CAPTURE, 0x1810000u, MEDIA_VIDEO_DEC_IN, DEVICE_CAST_IN,
    };
    unsigned type = static_cast<unsigned>(source.MediaType());
    bool known = false;
    for (unsigned t : kSourceTypes) {
        known = known || t == type;
    }
    if (!known) {
        ENC_LOG(LEVEL_ERROR, "Invalid MediaType: %d. MediaName: %s", static_cast<int>(type), source.MediaName().c_str());
        return kFail;
    }
    // control moves inward through wrapping sources in a fixed order: video source, screen source,
    // virtual image. A video source that yields a screen source that yields a virtual image is
    // unwrapped three times. Each later test reads the type of the control reached so far, not
    // that of the original argument, so reordering the steps would leave such chains half
    // unwrapped.
    ZOrizaControl* control = &source;
    if (type == DEVICE_3RD_IN) {
        /* No capture-id operation of application sources in this system. */
        return kFail;
    }
    if (type == DEVICE_VIDEO_SOURCE) {
        // A failed cast and a wrapper without a source end the same way, as a null control and
        // kFail.
        VideoSourceInterface* video = MediaInterface::InterfaceCast<VideoSourceInterface>(control);
        control = video != nullptr ? video->GetSource() : nullptr;
        if (control == nullptr) {
            ENC_LOG(LEVEL_ERROR, "get video source error");
            return kFail;
        }
    }
    if (static_cast<unsigned>(control->MediaType()) == DEVICE_SCREEN_IN) {
        ScreenInSourceInterface* screen = MediaInterface::InterfaceCast<ScreenInSourceInterface>(control);
        control = screen != nullptr ? screen->GetSource() : nullptr;
        if (control == nullptr) {
            ENC_LOG(LEVEL_ERROR, "get video source error");
            return kFail;
        }
    }
    if (static_cast<unsigned>(control->MediaType()) == DEVICE_VIRTUAL_IN) {
        VirtualImageInterface* image = MediaInterface::InterfaceCast<VirtualImageInterface>(control);
        control = image != nullptr ? image->GetSource() : nullptr;
        if (control == nullptr) {
            ENC_LOG(LEVEL_ERROR, "get image source error");
            return kFail;
        }
    }
    // Whatever the unwrapping reached must offer the capture interface itself, otherwise there is
    // no id to return.
    VideoCaptureInterface* capture = MediaInterface::InterfaceCast<VideoCaptureInterface>(control);
    return capture != nullptr ? capture->GetCaptureId() : kFail;
}

// Attaches the encoder to a capture input. The first successful call connects; later calls with
// another id change the input of the existing connection.
unsigned VideoEncoder::ConnectCodec(ZOrizaControl& source)
{
    ENC_NOTE;
    const unsigned captureId = GetCaptureId(source);
    if (captureId == kFail) {
        ENC_LOG(LEVEL_ERROR, "controller[%#x]get capture id error", source.GetControlId());
        return kFail;
    }
    // needRestart_ has to override the comparison. If connecting to id 5 failed, inEngNo_ is
    // already 5, and without the flag a retry with 5 would return 0 with nothing connected.
    if (captureId == inEngNo_ && !needRestart_) {
        return 0;
    }
    inEngNo_ = captureId;
    sourceControl_ = &source;
    // With a connection in place the input is exchanged directly, so no disconnect comes in
    // between.
    if (isViConnected_) {
        if (NuviVideoViModifyInput(inEngNo_, encStmNo_) != 0) {
            ENC_LOG(LEVEL_ERROR, "NuviVideoViModifyInput error");
            return kFail;
        }
        ENC_LOG(LEVEL_INFO, "Encoder %u reconnect vi %u success", encStmNo_, inEngNo_);
        return 0;
    }
    if (NuviVideoViConnect(inEngNo_, encStmNo_) != 0) {
        ENC_LOG(LEVEL_ERROR, "NuviVideoViConnect error");
        // Lets the next call through the equality test, and tells it to start the encoder once the
        // connection stands.
        needRestart_ = true;
        return kFail;
    }
    // Reached after an earlier failed connect that has now succeeded. The start comes after the
    // connect, so the encoder has its input by then.
    if (needRestart_) {
        NuviVideoEncoderStart(encStmNo_);
        needRestart_ = false;
        ENC_LOG(LEVEL_INFO, "restart encoder %u", encStmNo_);
    }
    isViConnected_ = true;
    ENC_LOG(LEVEL_INFO, "%u connect vi %u", encStmNo_, inEngNo_);
    return 0;
}

// Moves an existing connection to another source. It does not open a first connection by itself,
// except to make up for a failed ConnectCodec.
unsigned VideoEncoder::ReconnectVideoCodec(ZOrizaControl& source)
{
    ENC_NOTE;
    const unsigned captureId = GetCaptureId(source);
    if (captureId == kFail) {
        ENC_LOG(LEVEL_ERROR, "controller[%#x]get capture id error", source.GetControlId());
        return kFail;
    }
    if (captureId == inEngNo_ && !needRestart_) {
        return 0;
    }
    // Not connected and no failed attempt pending: returns 0 and keeps no trace of the new source.
    // With needRestart_ set, the whole connect and restart path of ConnectCodec runs instead.
    if (!isViConnected_) {
        return needRestart_ ? ConnectCodec(source) : 0;
    }
    if (NuviVideoViModifyInput(captureId, encStmNo_) != 0) {
        ENC_LOG(LEVEL_ERROR, "NuviVideoViModifyInput error");
        return kFail;
    }
    ENC_LOG(LEVEL_INFO, "Encoder %u reconnect vi %u success", encStmNo_, captureId);
    // Taken over only after the engine accepted the change, so after a failure the old id is still
    // recorded and a retry with the new one is not mistaken for a repeat.
    inEngNo_ = captureId;
    sourceControl_ = &source;
    return 0;
}

// Uses the id of the capture passed in, not inEngNo_. isViConnected_ is cleared only on success,
// and a later ConnectCodec to a different id then makes a new connection rather than modifying the
// old one.
unsigned VideoEncoder::DisconnectSource(VideoCaptureInterface& capture)
{
    ENC_NOTE;
    ENC_LOG(LEVEL_INFO, "[Video]NuviVideoViDisconnect begin.");
    if (NuviVideoViDisconnect(capture.GetCaptureId(), encStmNo_) != 0) {
        ENC_LOG(LEVEL_ERROR, "disconect failed.");
        return kFail;
    }
    isViConnected_ = false;
    ENC_LOG(LEVEL_INFO, "disconect success.");
    return 0;
}

// Creates the queue on the first call and returns the same id from then on, until OnDestroy
// releases it. Failure is 0 here, not kFail, which matches 0 as the unset value of snapshotQueue_.
unsigned VideoEncoder::Snapshot(unsigned queueId, MediaMemoryType memory)
{
    (void)queueId;
    (void)memory;
    if (snapshotQueue_ != 0) {
        return snapshotQueue_;
    }
    std::ostringstream name;
    // The object's address keeps the names of controls alive at the same time apart.
    name << "Encoder:" << static_cast<const void*>(this);
    OsShmQueAttr attr;
    memset(&attr, 0, sizeof(attr));
    // snprintf cuts a name that is too long for the attribute and still ends it with a zero byte.
    snprintf(attr.name, sizeof(attr.name), "%s", name.str().c_str());
    attr.sizeType = 14;
    attr.buffNum = 1;
    u32 queue = 0;
    if (OsShmAdvancedBuffCreateQueue(&attr, &queue) != 0) {
        ENC_LOG(LEVEL_ERROR, "OsShmAdvancedBuffCreateQueue ERROR");
        return 0;
    }
    OsShmAdvancedInitQueue(queue, "MCServer");
    OsShmAdvancedActivateQueue(queue, 1);
    snapshotQueue_ = queue;
    return queue;
}

// ---- queues ----

int VideoEncoder::CreateQueue(unsigned& queueId)
{
    OsShmQueAttr attr;
    memset(&attr, 0, sizeof(attr));
    snprintf(attr.name, sizeof(attr.name), "%s", "VEnc_");
    attr.sizeType = 1;
    attr.buffNum = 2000;
    u32 id = 0;
    if (OsShmAdvancedBuffCreateQueue(&attr, &id) != 0) {
        ENC_LOG(LEVEL_ERROR, "create queue failed.");
        return -1;
    }
    // Handed out as soon as the queue exists, so the caller also has the id when the init step
    // below returns -1.
    queueId = id;
    if (OsShmAdvancedInitQueue(queueId, "MCServer") != 0) {
        ENC_LOG(LEVEL_ERROR, "init queue failed.");
        return -1;
    }
    return 0;
}

void VideoEncoder::DestoryQueue(unsigned queueId) { OsShmAdvancedDestroyQueue(queueId, "MCServer"); }

void VideoEncoder::ActivateQueue(unsigned queueId, bool run)
{
    ENC_NOTE;
    ENC_LOG(LEVEL_INFO, "[Video]NuviVideoActivateQueue begin.");
    if (NuviVideoActivateQueue(queueId, run ? 1 : 0) != 0) {
        ENC_LOG(LEVEL_ERROR, "OsShmAdvancedActivateQueue failed, queueId %#x, isRun %d.", queueId, run);
        return;
    }
    ENC_LOG(LEVEL_INFO, "Activate queueId %#x success, isRun %d.", queueId, run);
}

// The kind of peer decides how many queues are needed: two for an RTP channel, one for a decoder
// or a transfer device. A peer of another type is ignored without a log.
void VideoEncoder::ConnectQueue(std::vector<unsigned>& queueIds, MediaControl& peer)
{
    ENC_NOTE;
    const unsigned type = static_cast<unsigned>(peer.MediaType());
    if (type == MEDIA_RTP_CHANNEL) {
        if (queueIds.size() < 2) {
            ENC_LOG(LEVEL_ERROR, "queue num not correct! given:%u, need:2", static_cast<unsigned>(queueIds.size()));
            return;
        }
        outputQueue_ = queueIds[0];
        if (NuviVideoEncoderSetQueHandle(encStmNo_, queueIds[0]) != 0) {
            ENC_LOG(LEVEL_ERROR, "NuviVideoEncoderSetQueHandle %#x failed, encStmNo %u.", queueIds[0], encStmNo_);
            return;
        }
        // Not passed to the engine here; it is kept for GetQueue and for the destructor.
        secondQueue_ = queueIds[1];
        ENC_LOG(LEVEL_INFO, "enc=%u", encStmNo_);
    } else if (type == MEDIA_VIDEO_DECODER || type == DEVICE_TRANSFER) {
        if (queueIds.empty()) {
            ENC_LOG(LEVEL_ERROR, "queue num not correct! given:%u, need:1", 0u);
            return;
        }
        if (NuviVideoEncoderSetQueHandle(encStmNo_, queueIds[0]) != 0) {
            ENC_LOG(LEVEL_ERROR, "NuviVideoEncoderSetQueHandle %#x failed, encStmNo %u.", queueIds[0], encStmNo_);
            return;
        }
        outputQueue_ = queueIds[0];
    }
}

// Detaches the capture input from the encoder; the queue and the peer play no part in it.
void VideoEncoder::DisconnectQueue(unsigned queueId, MediaControl& peer)
{
    (void)queueId;
    (void)peer;
    // Without a capture id or a stream number there is no pair to take apart, for instance after a
    // suspend.
    if (inEngNo_ == 0xFFFFFFFFu || encStmNo_ == 0xFFFFFFFFu) {
        return;
    }
    NuviVideoViDisconnect(inEngNo_, encStmNo_);
    isViConnected_ = false;
}

// Same order as the RTP branch of ConnectQueue takes them: output first, second queue after it.
std::vector<unsigned> VideoEncoder::GetQueue() { return {outputQueue_, secondQueue_}; }

// ---- parameters ----

unsigned VideoEncoder::GetStrmType()
{
    // Only the first stream counts, even when the control serves several.
    std::vector<MediaStream*> streams = GetOrignalStream();
    // No stream and an unlisted stream type both give 3, but just the latter is logged. Print
    // comes through here too, so it can be asked before a stream exists.
    if (streams.empty() || streams[0] == nullptr) {
        return 3;
    }
    switch (static_cast<unsigned>(streams[0]->StreamType())) {
        case 0x4010000u:
        case 0x41E0000u:
            return 0;
        case 0x4030000u:
        case 0x4050000u:
        case 0x4120000u:
        case 0x4220000u:
            return 1;
        default:
            ENC_LOG(LEVEL_ERROR, "get video encoder strm type failed.");
            return 3;
    }
}

// Builds the engine's full parameter set from currentParam_. On kFail the structure is incomplete
// and must not be sent; ApplyParam stops there.
unsigned VideoEncoder::SwitchParam2VideoParam(NuviVideoEncParam& out)
{
    const VideoCodec& p = currentParam_;
    // The branches below fill just the codec part that fits the type, and the rest has to read as
    // 0.
    memset(&out, 0, sizeof(out));
    const VideoCodec::CodecType type = p.codecType;
    if (type == 0) {
        out.codecType = 2;
        out.codec.h263.multiGob = p.multiGobMode ? 1 : 0;
        out.codec.h263.auxFmt = p.auxFmt;
    } else if (type >= 1 && type <= 6) {
        // The base is 0 for H.264 and 4 for H.265, and the low bit comes from the device type.
        // Type 2 with device type 1 gives 1; type 5 with device type 2 gives 4, since 2 & 1 is 0.
        out.codecType = (type <= 3 ? 0u : 4u) | (p.codecDeviceType & 1u);
        out.codec.h26x.rtpType = p.packetMode;
        out.codec.h26x.profile = GetProfile(type);
        out.codec.h26x.sliceMode = ConvertSliceMode(p.sliceMode);
    } else if (type == 8) {
        out.codecType = 6;
        out.codec.quality.quality = p.compQuality;
    } else {
        ENC_LOG(LEVEL_ERROR, "Unkown codec type %d", static_cast<int>(type));
        return kFail;
    }
    out.pt = p.payload;
    out.w = p.resolution.width;
    out.h = p.resolution.height;
    out.fr = p.frameRate;
    out.br = p.bitRate;
    out.stmType = GetStrmType();
    // Derived from the mask itself, so flag and mask cannot disagree.
    out.isDtFmtCfg = p.dtFmtCap != 0 ? 1 : 0;
    out.dtFmtCap = p.dtFmtCap;
    out.effect = p.effectPriority;
    out.svc = p.isSvc ? 1 : 0;
    out.secType = type == 0 ? kSecNone : p.fec;
    return 0;
}

// Fills the structure completely from the stored values, so changing one of them sends the others
// along unchanged instead of resetting them to 0.
void VideoEncoder::SwitchParam2VideoExParam(NuviVideoEncParamEx& out) const
{
    const VideoCodec& p = currentParam_;
    memset(&out, 0, sizeof(out));
    out.lineBdw = p.lineBdw;
    out.FlowCtrlMode = p.flowCtrlMode;
    out.rcMode = p.rcMode;
    // The stored value may be any number; the engine field gets plain 0 or 1, as do the two below.
    out.SkipFrame = p.skipFrame != 0 ? 1 : 0;
    out.enSurperFr = p.surperFr != 0 ? 1 : 0;
    out.enAuxDelay = p.auxDelay != 0 ? 1 : 0;
    out.adaptMode = ConvertScaleMode(p.scaleMode);
}

// Makes one engine call per set, chosen by the marks in a fixed order: maximum frame rate, then
// line bandwidth or scale mode, then the full set. With both MAX_FRAME_RATE and LINE_BDW marked,
// only the frame rate call is made.
unsigned VideoEncoder::ApplyParam(VideoCodec& p)
{
    // Must come first, because both structure builders read currentParam_ and not p.
    p.CopyTo(currentParam_);
    if (p.IsSet(VideoCodec::MAX_FRAME_RATE)) {
        // Hands back the engine's own code, where the other two branches turn an error into kFail.
        // Callers should test for non-zero, not for kFail.
        return NuviVideoEncoderModifyFrameRate(encStmNo_, p.maxFrameRate);
    }
    if (p.IsSet(VideoCodec::LINE_BDW) || p.IsSet(VideoCodec::SCALE_MODE)) {
        NuviVideoEncParamEx ex;
        SwitchParam2VideoExParam(ex);
        const u32 ret = NuviVideoEncoderSetParamEx(encStmNo_, &ex);
        if (ret != 0) {
            ENC_LOG(LEVEL_ERROR, "NuviVideoEncoderSetParamEx error, encStmNo %u, ret[%d]", encStmNo_,
                    static_cast<int>(ret));
            return kFail;
        }
        return 0;
    }
    NuviVideoEncParam param;
    if (SwitchParam2VideoParam(param) != 0) {
        ENC_LOG(LEVEL_ERROR, "UpdateParam failed.");
        return kFail;
    }
    const u32 ret = NuviVideoEncoderSetParam(encStmNo_, &param);
    if (ret != 0) {
        ENC_LOG(LEVEL_ERROR, "NuviVideoEncoderSetParam error, encStmNo %u, ret[%d]", encStmNo_,
                static_cast<int>(ret));
        return kFail;
    }
    return 0;
}

// The interface returns nothing, so the outcome goes to lastParamStatus_. A parameter object that
// is no VideoCodec makes the cast null and counts as a failure.
void VideoEncoder::SetParam(Parameters& parameters)
{
    ENC_NOTE;
    VideoCodec* p = dynamic_cast<VideoCodec*>(&parameters);
    if (p == nullptr) {
        lastParamStatus_ = kFail;
        return;
    }
    lastParamStatus_ = ApplyParam(*p);
}

// Goes through SetParam, so both ways in leave the same status behind.
unsigned VideoEncoder::UpdateToVideoCodec(VideoCodec& parameters)
{
    SetParam(parameters);
    return lastParamStatus_;
}

// Reads the parameters back from the engine. out is replaced as a whole on success and left
// untouched when the query fails.
unsigned VideoEncoder::UpdateFromVideoCodec(VideoCodec& out)
{
    NuviVideoEncParam param;
    memset(&param, 0, sizeof(param));
    const u32 ret = NuviVideoEncoderGetParam(encStmNo_, &param);
    if (ret != 0) {
        ENC_LOG(LEVEL_ERROR, "UpdateFromVideoCodec failed:%#x.", ret);
        return kFail;
    }
    // The profile is read just for the H.264 and H.265 kinds; the other kinds do not use the h26x
    // part.
    const bool h26x = param.codecType == 0 || param.codecType == 1 || param.codecType == 4 || param.codecType == 5;
    VideoCodec fresh;
    fresh.codecType = StatusToCodecType(param.codecType, h26x ? param.codec.h26x.profile : 0);
    SetMember(fresh, VideoCodec::CODEC_TYPE);
    fresh.resolution.width = param.w;
    fresh.resolution.height = param.h;
    fresh.resolution.isProgressive = true;
    SetMember(fresh, VideoCodec::RESOLUTION);
    fresh.frameRate = param.fr;
    SetMember(fresh, VideoCodec::FRAME_RATE);
    fresh.bitRate = param.br;
    SetMember(fresh, VideoCodec::BIT_RATE);
    fresh.payload = param.pt;
    SetMember(fresh, VideoCodec::PAYLOAD);
    fresh.fec = param.secType;
    SetMember(fresh, VideoCodec::FEC);
    fresh.effectPriority = param.effect;
    SetMember(fresh, VideoCodec::EFFECT_PRIORITY);
    fresh.dtFmtCap = param.dtFmtCap;
    SetMember(fresh, VideoCodec::DT_FMT_CAP);
    // Comes from the stored set, because SwitchParam2VideoParam never sends this value to the
    // engine.
    fresh.originBitRate = currentParam_.originBitRate;
    SetMember(fresh, VideoCodec::ORIGIN_BIT_RATE);
    out = fresh;
    return 0;
}

// Returns 0 without writing the resolution, so the caller's values stay as they were.
unsigned VideoEncoder::GetResolution(MediaResolution& resolution)
{
    (void)resolution;
    return 0;
}

// Lets the manager fill a record from a status it fetched for several streams at once, without a
// further engine query.
void VideoEncoder::UpdateRealFromStatus(const NuviVideoEncStatus& status, VideoCodec& out) const
{
    FillReal(status, out);
}

unsigned VideoEncoder::UpdateRealFromVideoCodec(VideoCodec& out)
{
    ENC_NOTE;
    NuviVideoEncStatus status;
    memset(&status, 0, sizeof(status));
    const u32 ret = NuviVideoEncoderGetStatus(encStmNo_, &status);
    if (ret != 0) {
        ENC_LOG(LEVEL_ERROR, "NuviVideoEncoderGetStatus failed:%#x.", ret);
        return kFail;
    }
    FillReal(status, out);
    return 0;
}

// Returns the encoder's stream number, not the capture id that inEngNo_ holds. GetEncoder and the
// batch status query rely on this, and it is all ones after a suspend.
unsigned VideoEncoder::GetInEngNo() { return encStmNo_; }

bool VideoEncoder::GetLoopStatus() { return loopStatus_; }

unsigned VideoEncoder::FocreKeyFrame()
{
    ENC_NOTE;
    // Counts requests, including those the engine then refuses; Print shows it as ForceIframeCnt.
    forceIframeCnt_++;
    const u32 ret = NuviVideoEncoderForceKeyFrame(encStmNo_);
    if (ret != 0) {
        ENC_LOG(LEVEL_ERROR, "FocreKeyFrame failed, ret=%#x", ret);
        return kFail;
    }
    return 0;
}

// The caller owns the result, and it is null when the allocation fails.
std::unique_ptr<VideoCodec> VideoEncoder::NewParameters()
{
    return std::unique_ptr<VideoCodec>(new (std::nothrow) VideoCodecImpl());
}

unsigned VideoEncoder::SetMediaPictureMode(bool moving) const
{
    (void)moving;
    return 0;
}

// Passes the loss seen by the remote side to the engine's FEC settings of this stream.
unsigned VideoEncoder::SetRemotePktLost(VideoCodec::PktLostInfo& info)
{
    ENC_NOTE;
    NuviVideoFecParam fec;
    fec.lossRate = info.lossRate;
    fec.constLostNum = info.consecutiveLost;
    const u32 ret = NuviVideoEncoderSetFecParam(encStmNo_, &fec);
    if (ret != 0) {
        ENC_LOG(LEVEL_ERROR, "Video set remote lost failed:%#x!", ret);
        return kFail;
    }
    return 0;
}

unsigned VideoEncoder::SetVideoLoop(unsigned decoder, bool enable)
{
    ENC_NOTE;
    ENC_LOG(LEVEL_INFO, "[Video]SetVideoLoop begin.");
    if (enable) {
        // The engine returns the loop's id in loopId_, and the enable call after it needs that id.
        // Switching off later uses the stored id as well, so decoder matters only when enabling.
        if (NuviVideoSetStreamLoop(encStmNo_, decoder, 0, &loopId_) != 0) {
            ENC_LOG(LEVEL_ERROR, "set stream loop failed");
            return kFail;
        }
        if (NuviVideoSetStreamLoopEnable(loopId_, true) != 0) {
            ENC_LOG(LEVEL_ERROR, "set stream loop enable failed");
            return kFail;
        }
    } else {
        if (NuviVideoSetStreamLoopEnable(loopId_, false) != 0) {
            ENC_LOG(LEVEL_ERROR, "set stream loop enable failed");
            return kFail;
        }
        loopId_ = 0xFFFFFFFFu;
    }
    // Reached only when each engine call of the branch succeeded, so a failed switch leaves
    // GetLoopStatus() at its former answer.
    loopStatus_ = enable;
    ENC_LOG(LEVEL_INFO, "Set video loop enable = %d", enable);
    return 0;
}

// An encoder keeps the single set currentParam_ and no list, so there is nothing to clear.
void VideoEncoder::ClearCapList() {}

void VideoEncoder::RecvAuxAnnoCapReady()
{
    ENC_NOTE;
    /* No observer interface of encoder controls takes this event. */
}

unsigned VideoEncoder::SetAnnotStatus(int dir, bool enable)
{
    (void)dir;
    (void)enable;
    return 0;
}

void VideoEncoder::SetVirtualCodec() {}

// With one parameter set there is no choice by payload; the call succeeds without effect.
unsigned VideoEncoder::SwitchParamByPayload(unsigned payload)
{
    (void)payload;
    return 0;
}

// The buffer is reused for each part and its content appended to text. snprintf cuts a part that
// is too long and returns a negative value only on an error, in which case the message replaces
// everything gathered so far.
std::string VideoEncoder::Print()
{
    const VideoCodec& p = currentParam_;
    char line[512];
    std::string text;
    if (snprintf(line, sizeof(line), "%-10s: %-8u %-10s: %-8d %-10s: %-8d\r\n%-10s: %-8u %-10s: %-8u %-10s: %-8u\r\n",
                 "enginNo", encStmNo_, "CodecType", static_cast<int>(p.codecType), "StmType",
                 static_cast<int>(GetStrmType()), "Payload", p.payload, "Width", p.resolution.width, "Height",
                 p.resolution.height) < 0) {
        return "get VideoEncoder Param failed!";
    }
    text += line;
    if (snprintf(line, sizeof(line), "%-10s: %-8u %-10s: %-8u %-10s: %-8u  %-10s: %-8u  %-10s: %-8u\r\n", "fps",
                 p.frameRate, "BitRate", p.bitRate, "OriginBitRate", p.originBitRate, "Priority", p.effectPriority,
                 "ForceIframeCnt", forceIframeCnt_) < 0) {
        return "get VideoEncoder bitrate Param failed!";
    }
    text += line;
    if (snprintf(line, sizeof(line), "%-10s: %-10llu %-10s: %-8d\r\n", "dtfmtCap",
                 static_cast<unsigned long long>(p.dtFmtCap), "fec", static_cast<int>(p.fec)) < 0) {
        return "get VideoEncoder bitrate Param failed!";
    }
    text += line;
    return text;
}

// With several base classes the cast selects the codec interface part of the object, whose address
// can differ from this.
MediaInterface::AsInterface* VideoEncoder::Interfaces() { return static_cast<VideoCodecInterface*>(this); }

// ---- manager ----

VideoEncoderManager::VideoEncoderManager() : Media(MEDIA_VIDEO_ENCODER, "VideoEncoder") {}

VideoEncoderManager::~VideoEncoderManager() = default;

// The manager interface is shared with decoders; their events have no effect on encoders.
void VideoEncoderManager::RecvDecoderStatus(unsigned, MediaResolution, unsigned) {}
void VideoEncoderManager::RecvDecoderIframeReq(unsigned) {}
void VideoEncoderManager::RecvDecoderRecreateReq(unsigned) {}

// Builds just the object; the engine stream follows in OnCreate. Returns null when the allocation
// fails, and the result is to be released through DestoryControl.
MediaControl* VideoEncoderManager::CreateControl(unsigned id)
{
    (void)id;
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    return new (std::nothrow) VideoEncoder(*this);
}

// Frees what CreateControl allocated, so the control must come from there and must not be used
// after the call.
void VideoEncoderManager::DestoryControl(MediaControl& control)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    delete &control;
}

void VideoEncoderManager::OnRegisterMedia(const Parameters& parameters)
{
    (void)parameters;
    ENC_LOG(LEVEL_INFO, "On register video encoder manager.");
}

void VideoEncoderManager::OnDeregisterMedia() { ClearController(); }

MediaInterface::AsInterface* VideoEncoderManager::Interfaces()
{
    return static_cast<VideoCodecManagerInterface*>(this);
}

// Searches the controls one by one and skips those that are not encoders. Null means that no
// control has this number, for example when an event arrives after the encoder was deleted.
VideoEncoder* VideoEncoderManager::GetEncoder(unsigned encStmNo)
{
    for (ZOrizaControl* control : GetController()) {
        VideoEncoder* encoder = dynamic_cast<VideoEncoder*>(control);
        if (encoder != nullptr && encoder->GetInEngNo() == encStmNo) {
            return encoder;
        }
    }
    return nullptr;
}

// Appends one record per supported kind and profile flag, without clearing caps first. Kind 0 with
// flags 0 and 2 gives two records, types 1 and 3 with profiles 66 and 100. number is the engine's
// channel limit, not the count of records.
unsigned VideoEncoderManager::GetCapabilty(std::vector<VideoCodec>& caps, unsigned& number)
{
    ENC_NOTE;
    NuviVideoEncodeCapability cap;
    memset(&cap, 0, sizeof(cap));
    const u32 ret = NuviVideoGetEncodeCapability(&cap);
    if (ret != 0) {
        ENC_LOG(LEVEL_ERROR, "call NuviVideoGetEncodeCapability err[%#x].", ret);
        return kFail;
    }
    number = cap.maxChannel;
    const unsigned kinds = sizeof(cap.codec) / sizeof(cap.codec[0]);
    for (unsigned i = 0; i < kinds; ++i) {
        const auto& entry = cap.codec[i];
        if (!entry.support) {
            continue;
        }
        for (unsigned index = 0; index < 6; ++index) {
            if (!entry.profiles[index]) {
                continue;
            }
            const VideoCodec::CodecType type = CapCodecType(i, index);
            // A flag that does not belong to its kind, such as index 3 under kind 0, ends the
            // whole query. Records appended before it stay in caps.
            if (type == 9) {
                ENC_LOG(LEVEL_ERROR, "GetCodecType err. codecType[%#x], profileId[%u]", i, index);
                return kFail;
            }
            VideoCodec record;
            record.codecType = type;
            SetMember(record, VideoCodec::CODEC_TYPE);
            record.videoCodecType = i;
            SetMember(record, VideoCodec::VIDEO_CODEC_TYPE);
            record.blocksPs = entry.blocksPs;
            SetMember(record, VideoCodec::BLOCKS_PS);
            record.blockspf = entry.blockspf;
            SetMember(record, VideoCodec::BLOCKS_PF);
            record.resolution.width = entry.maxWidth;
            record.resolution.height = entry.maxHeight;
            record.resolution.isProgressive = true;
            SetMember(record, VideoCodec::RESOLUTION);
            record.bandWidth = entry.maxBandWidth;
            SetMember(record, VideoCodec::BAND_WIDTH);
            const unsigned fecCount = sizeof(entry.fecs) / sizeof(entry.fecs[0]);
            for (unsigned j = 0; j < fecCount; ++j) {
                if (entry.fecs[j]) {
                    // The position in the flag array is itself the scheme number, so the set holds
                    // the same numbers that the fec member uses.
                    record.fecs.insert(j);
                }
            }
            SetMember(record, VideoCodec::FECS);
            record.codecDeviceType = KindDeviceType(i);
            SetMember(record, VideoCodec::CODEC_DEVICE_TYPE);
            if (i == 0 || i == 1) {
                record.maxLevel = entry.h264MaxLevel;
                record.profile = H264Profile(index);
                record.protocol = 1;
            } else if (i == 4 || i == 5) {
                record.maxLevel = entry.h265MaxLevel;
                record.profile = H265Profile(index);
                record.protocol = 2;
            } else {
                record.protocol = 0;
            }
            // H.263 has no level or profile assigned above, so these members stay unmarked for it.
            if (i != 2) {
                SetMember(record, VideoCodec::MAX_LEVEL);
                SetMember(record, VideoCodec::PROFILE);
            }
            SetMember(record, VideoCodec::PROTOCOL);
            caps.push_back(record);
        }
    }
    return 0;
}

// Fetches the status of several streams with one engine call and fills the matching records. An
// empty map is a success with nothing to do; a map in which no stream has an encoder is a failure.
unsigned VideoEncoderManager::UpdateVideoCodecRealInfo(std::unordered_map<unsigned, std::unique_ptr<VideoCodec>>& infos)
{
    if (infos.empty()) {
        return 0;
    }
    const unsigned kEntries = 6;
    NuviVideoSpecEncStatus status[kEntries];
    memset(status, 0, sizeof(status));
    // Leads from the engine's stream number back to the media stream id, so the results are
    // matched by number and not by position.
    std::unordered_map<unsigned, unsigned> streamOf;
    unsigned count = 0;
    for (auto& info : infos) {
        // Keeps the index inside the six-entry array. Streams without an encoder do not use up a
        // slot, because count grows only at the end of the loop body, and the map decides the
        // order.
        if (count == kEntries) {
            /* The engine is asked for the first six streams only. */
            break;
        }
        ZOrizaStream* stream = ZOrizaStream::QueryStreamById(info.first);
        if (stream == nullptr) {
            ENC_LOG(LEVEL_ERROR, "get inst failed! streamId:%#x", info.first);
            continue;
        }
        VideoCodecInterface* codec =
            MediaInterface::InterfaceCast<VideoCodecInterface>(stream->GetController(MEDIA_VIDEO_ENCODER));
        if (codec == nullptr) {
            ENC_LOG(LEVEL_ERROR, "get enc control failled! streamId:%#x", info.first);
            continue;
        }
        status[count].encStmNo = codec->GetInEngNo();
        streamOf[status[count].encStmNo] = info.first;
        count++;
    }
    if (count == 0) {
        return kFail;
    }
    // The size passed is that of the whole array, while count says how many entries are filled.
    if (NuviVideoEncoderGetStatusInfos(count, status, sizeof(status)) != 0) {
        ENC_LOG(LEVEL_ERROR, "get status error");
        return kFail;
    }
    for (unsigned i = 0; i < count; ++i) {
        auto stream = streamOf.find(status[i].encStmNo);
        if (stream == streamOf.end()) {
            continue;
        }
        auto info = infos.find(stream->second);
        VideoEncoder* encoder = GetEncoder(status[i].encStmNo);
        // The record may be null and the control may be gone; such an entry is passed over and the
        // others are still updated.
        if (info != infos.end() && info->second != nullptr && encoder != nullptr) {
            encoder->UpdateRealFromStatus(status[i].status, *info->second);
        }
    }
    return 0;
}

// Turns an engine event into one notification per stream that the encoder serves.
void VideoEncoderManager::RecvEncoderStatus(const void* eventData)
{
    if (eventData == nullptr) {
        ENC_LOG(LEVEL_ERROR, "eventData is null");
        return;
    }
    uint32_t number = 0;
    int32_t encStatus = 0;
    // The event is two 4-byte values in a row, the stream number at offset 0 and the status at
    // offset 4. memcpy reads them without asking the buffer for any alignment.
    memcpy(&number, eventData, sizeof(number));
    memcpy(&encStatus, static_cast<const char*>(eventData) + sizeof(number), sizeof(encStatus));
    VideoEncoder* encoder = GetEncoder(number);
    if (encoder == nullptr) {
        ENC_LOG(LEVEL_ERROR, "encoder no exist[%d]", static_cast<int>(number));
        return;
    }
    std::vector<MediaStream*> streams = encoder->GetOrignalStream();
    if (streams.empty()) {
        ENC_LOG(LEVEL_ERROR, "streamList is empty");
        return;
    }
    // An encoder that stays overloaded reports at every check.
    OS_LOG_EVERY(ENC_LOG, OS_LOG_STEADY_PERIOD_MS, LEVEL_INFO, "encoder strNo[%d] encSt[%d]", static_cast<int>(number),
                 encStatus);
    for (MediaStream* stream : streams) {
        if (stream == nullptr) {
            continue;
        }
        // Built anew for each stream, because the stream id is part of the text.
        MediaJson json;
        json["streamId"] = MediaJson(static_cast<unsigned>(stream->StreamId()));
        json["encStatus"] = MediaJson(static_cast<int>(encStatus));
        OS_LOG_EVERY(ENC_LOG, OS_LOG_STEADY_PERIOD_MS, LEVEL_INFO, "encoder strId[0x%x]",
                     static_cast<unsigned>(stream->StreamId()));
        const std::string text = json.ToStyledString();
        ForEachObserver<VideoCodecNotify>([&text](VideoCodecNotify& notify) {
            if (notify.GetObserverType() == kEncoderObserverType) {
                notify.OnEncoderStatusNotify(text);
            }
        });
    }
}

// Passes on an engine-wide event: it carries a single 4-byte value and no stream number, so no
// encoder is looked up.
void VideoEncoderManager::CodecResrcInsufficientNotify(const void* eventData)
{
    if (eventData == nullptr) {
        ENC_LOG(LEVEL_ERROR, "eventData is null");
        return;
    }
    int32_t value = 0;
    memcpy(&value, eventData, sizeof(value));
    ENC_LOG(LEVEL_INFO, "Macroblocks per second exceeded = %d", value);
    MediaJson json;
    json["event"] = MediaJson(1);
    json["data"] = MediaJson(static_cast<int>(value));
    // The text is the same for each observer, so it is made once before the loop.
    const std::string text = json.ToStyledString();
    ForEachObserver<VideoCodecNotify>([&text](VideoCodecNotify& notify) {
        if (notify.GetObserverType() == kEncoderObserverType) {
            notify.OnCodecResrcInsufficientNotify(text);
        }
    });
}
