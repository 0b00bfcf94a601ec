/*
 * The video decoder control and its manager.
 *
 * Lock order: a stream's own lock, then its controls' manager lock
 * (GetLock()). A decoder calls its observers (the streams) only after it has
 * released the manager's lock, so a stream that holds its own lock while it
 * opens or asks its controls never meets a decoder that waits for it.
 */
#include "video_decoder.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>

#include "media_capability.h"
#include "media_logger.h"
#include "media_stream.h"
#include "media_utils.h"
#include "nuvi_video.h"
#include "nuvi_video_caps.h"
#include "nuvi_video_queue.h"
#include "os_queue.h"

#define DEC_LOG(level, ...) MediaLogger::LogPrint(MediaLogger::level, __func__, "VideoDecoder", __LINE__, __VA_ARGS__)
#define DEC_TRACE(level, ...) \
    MediaLogger::TracePrint(MediaLogger::level, __func__, "VideoDecoder", __LINE__, __VA_ARGS__)
// Declares a local object named note, so it can stand only once in a scope and lives until that
// scope ends.
#define DEC_NOTE InvokeNote note("VideoDecoder", __func__, __LINE__)

namespace {

const unsigned kFail = 0xFFFFFFFFu;
const int kStreamSlots = 32;

/* Engine decoder kind of a codec type, kFail when it has none. */
unsigned EngineKind(const VideoCodec& p)
{
    // The low bit of the device type picks between two neighbouring kinds: codec type 2 with
    // device type 1 gives 7 + 1 = 8, codec type 5 with device type 2 gives 11 + 0 = 11. Types
    // above 7 have no kind.
    const unsigned type = static_cast<unsigned>(p.codecType);
    const unsigned low = static_cast<unsigned>(p.codecDeviceType) & 1u;
    if (type == 0) {
        return 9;
    }
    if (type <= 3) {
        return 7 + low;
    }
    if (type <= 7) {
        return 11 + low;
    }
    return kFail;
}

// Turns a capability slot into the profile number of H.264, where 66 is baseline, 77 main and 100
// high. Slots 3 to 5 belong to H.265 and give 0, as does an index past the table.
unsigned H264Profile(unsigned index)
{
    static const unsigned table[] = {66, 77, 100, 0, 0, 0, 101};
    return index < 7 ? table[index] : 0;
}

// Counterpart for H.265, whose profiles start at slot 3: slot 3 gives 1 and slot 4 gives 2. The
// H.264 slots 0 to 2 give 0.
unsigned H265Profile(unsigned index)
{
    static const unsigned table[] = {0, 0, 0, 1, 2, 3, 4};
    return index < 7 ? table[index] : 0;
}

// Goes the opposite way to the low bit in EngineKind: kinds 8 and 12, built with the bit set, give
// 1, while 7 and 11 give 2. A kind not listed gives 0.
unsigned KindDeviceType(unsigned kind)
{
    switch (kind) {
        case 8:
        case 12:
        case 13:
            return 1;
        case 7:
        case 9:
        case 10:
        case 11:
            return 2;
        default:
            return 0;
    }
}

// Derives the codec type from an engine kind and a profile slot, so that EngineKind leads back to
// the same family: kind 8 with slot 2 is type 3, kind 12 with slot 4 is type 5. The result 9
// stands for a pair that has no codec type.
VideoCodec::CodecType GetCodecType(unsigned kind, unsigned index)
{
    if ((kind == 7 || kind == 8) && index <= 2) {
        return index + 1;
    }
    if (kind == 9) {
        return 0;
    }
    if ((kind == 11 || kind == 12 || kind == 13) && index >= 3 && index <= 5) {
        return index + 1;
    }
    return 9;
}

void FillReal(const NuviVideoDecStatus& status, const MediaResolution& resolution, const VideoCodecImpl* current,
              VideoCodec& out)
{
    // Everything is collected in a new object and assigned at the end, so nothing that out held
    // before is mixed with the measured values.
    VideoCodec fresh;
    fresh.resolution = resolution;
    fresh.Set(VideoCodec::RESOLUTION);
    fresh.frameRate = static_cast<uint32_t>(status.frameRate);
    fresh.Set(VideoCodec::FRAME_RATE);
    fresh.bitRate = status.bitRate;
    fresh.Set(VideoCodec::BIT_RATE);
    fresh.profile = status.profile;
    fresh.Set(VideoCodec::PROFILE);
    fresh.payload = status.payloadType;
    fresh.Set(VideoCodec::PAYLOAD);
    // The type comes from the set in use, since the status is read only for the profile. Without a
    // set the CODEC_TYPE flag stays unset, and the caller can tell that the type is unknown.
    if (current != nullptr) {
        VideoCodec::CodecType type = current->codecType;
        // Types 1 and 3 are corrected by the profile actually decoded: a set of type 3 whose
        // stream reports profile 66 is returned as type 1. Another profile, such as 77, leaves the
        // configured type, and so does a set of any other type.
        if (type == 1 || type == 3) {
            if (status.profile == 66) {
                type = 1;
            } else if (status.profile == 100) {
                type = 3;
            }
        }
        fresh.codecType = type;
        fresh.Set(VideoCodec::CODEC_TYPE);
    }
    out = fresh;
}

}  // namespace

// ---- control ----

VideoDecoder::VideoDecoder(VideoDecoderManager& manager) : MediaControl(manager, kStreamSlots) {}

// capList_ owns the parameter sets and currentUsingParam_ only points at one of them, so both are
// cleared together. The queues recorded by ConnectQueue are given back here, except the one from
// DEVICE_WB, which OnDestroy releases.
VideoDecoder::~VideoDecoder()
{
    DEC_NOTE;
    for (VideoCodecImpl* set : capList_) {
        delete set;
    }
    capList_.clear();
    currentUsingParam_ = nullptr;
    NuviVideoBuffDestroyQueue(secondQueue_);
    NuviVideoBuffDestroyQueue(inputQueue_);
    if (dataChannelQueue_ != 0) {
        NuviVideoBuffDestroyQueue(dataChannelQueue_);
    }
}

int VideoDecoder::OnCreate()
{
    DEC_NOTE;
    const u32 ret = NuviVideoDecoderCreate(&decoderEngineNo_);
    // A virtual decoder works without the engine, so a failed create does not stop it from
    // reaching CREATED.
    if (ret != 0 && !isVirtual_) {
        DEC_LOG(LEVEL_ERROR, "NuviVideoDecoderCreate error[%#x]", ret);
        return -1;
    }
    SetStatus(ZOrizaControl::CREATED);
    // Read once here; it decides whether CreateQueue makes a real shared memory queue or only an
    // id, and whether ActivateQueue has anything to do.
    supportVideoCallback_ = MediaGetCapability("is_support_videocallback") != 0;
    return 0;
}

// Each handle is reset after its release, so a second call releases nothing twice. That matters
// because SetVirtualCodec calls this directly, apart from the normal end of the control.
void VideoDecoder::OnDestroy()
{
    DEC_NOTE;
    if (decoderEngineNo_ != 0xFFFFFFFFu) {
        NuviVideoDecoderDelete(decoderEngineNo_);
        decoderEngineNo_ = 0xFFFFFFFFu;
    }
    if (wbQueue_ != 0) {
        OsShmAdvancedDestroyQueue(wbQueue_, "MCServer");
        wbQueue_ = 0;
    }
}

void VideoDecoder::OnStart(MediaStream* stream)
{
    DEC_NOTE;
    if (isVirtual_) {
        return;
    }
    if (decoderEngineNo_ == 0xFFFFFFFFu) {
        DEC_LOG(LEVEL_ERROR, "Not found decoder engineNo.");
        return;
    }
    // A set becomes current only when the engine has accepted it, or when it replaces one that was
    // accepted, so this check keeps an unconfigured decoder from starting.
    if (currentUsingParam_ == nullptr) {
        DEC_LOG(LEVEL_ERROR, "Decoder param not set.");
        return;
    }
    if (ControlStatus() == ZOrizaControl::RUNNING) {
        DEC_LOG(LEVEL_WARNING, "Decoder has been started.");
        return;
    }
    if (NuviVideoDecoderStart(decoderEngineNo_) != 0) {
        DEC_LOG(LEVEL_ERROR, "NuviVideoDecoderStart error, decoderEngineNo %u.", decoderEngineNo_);
        return;
    }
    // The decoder listens to the control before it in the stream only once the engine runs. A null
    // stream, or a decoder with no control before it, starts without listening.
    if (stream != nullptr) {
        MediaControl* prev = stream->PrevControl(*this);
        if (prev != nullptr) {
            Listen(*prev);
        }
    }
    // Set last, so a start that the engine refused leaves the old status and can be tried again.
    SetStatus(ZOrizaControl::RUNNING);
}

void VideoDecoder::OnStop(MediaStream* stream)
{
    (void)stream;
    DEC_NOTE;
    if (isVirtual_) {
        return;
    }
    if (decoderEngineNo_ == 0xFFFFFFFFu) {
        DEC_LOG(LEVEL_WARNING, "Decoder has not been open.");
        return;
    }
    if (ControlStatus() != ZOrizaControl::RUNNING) {
        DEC_LOG(LEVEL_WARNING, "Decoder has been stop.");
        return;
    }
    // The engine stop and the status change share one hold of the lock. If the engine refuses, the
    // status stays RUNNING, so a later stop does not end at the check above and asks again.
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    if (NuviVideoDecoderStop(decoderEngineNo_) != 0) {
        DEC_LOG(LEVEL_ERROR, "NuviVideoDecoderStop failed, decoderEngineNo %u.", decoderEngineNo_);
        return;
    }
    SetStatus(ZOrizaControl::STOPPED);
}

// ---- parameters ----

unsigned VideoDecoder::GetStrmType()
{
    // The first stream decides, even when the decoder belongs to several. Having no stream gives
    // 3, the same result as a stream type not listed below.
    std::vector<MediaStream*> streams = GetOrignalStream();
    if (streams.empty() || streams[0] == nullptr) {
        return 3;
    }
    switch (static_cast<unsigned>(streams[0]->StreamType())) {
        case 0x4020000u:
        case 0x41E0000u:
            return 0;
        case 0x4040000u:
        case 0x4060000u:
            return 1;
        case 0x4160000u:
            return 2;
        default:
            return 3;
    }
}

// Sends the whole set in use to the engine, not just what changed. Callers therefore point
// currentUsingParam_ at the wanted set, or alter it, before the call, and undo that themselves
// when the result is not 0.
unsigned VideoDecoder::UpdateParam()
{
    DEC_NOTE;
    if (isVirtual_) {
        return 0;
    }
    if (currentUsingParam_ == nullptr) {
        DEC_LOG(LEVEL_ERROR, "currentUsingParam not exist.");
        return kFail;
    }
    const VideoCodecImpl& p = *currentUsingParam_;
    NuviVideoDecParam param;
    memset(&param, 0, sizeof(param));
    // Checked before the engine is called, so a codec type without an engine kind leaves the
    // running decoder as it is.
    const unsigned kind = EngineKind(p);
    if (kind == kFail) {
        DEC_LOG(LEVEL_ERROR, "Unkown codec type %d", static_cast<int>(p.codecType));
        return kFail;
    }
    param.codecType = kind;
    param.payloadType = p.payload;
    param.w = p.resolution.width;
    param.h = p.resolution.height;
    param.strmTyp = GetStrmType();
    param.svc = p.isSvc ? 1 : 0;
    // Codec type 0 is always sent without a security type, whatever fec the set holds.
    param.secType = p.codecType == 0 ? 0 : static_cast<u32>(p.fec);
    param.transType = 0;
    const u32 ret = NuviVideoDecoderSetParam(decoderEngineNo_, &param);
    if (ret != 0) {
        DEC_LOG(LEVEL_ERROR, "NuviVideoDecoderSetParam error:ret[%#x], decoderEngineNo %u.", ret, decoderEngineNo_);
        return kFail;
    }
    return 0;
}

// Takes one of three paths. With a payload, p adds the set of that payload or replaces it; with
// neither payload nor window handle, p changes all sets at once; with a window handle alone, only
// the window goes to the engine. The payload is tested first, so it wins when both are present. A
// virtual decoder accepts everything and stores nothing.
unsigned VideoDecoder::ApplyParam(VideoCodec& p)
{
    if (isVirtual_) {
        return 0;
    }
    if (p.IsSet(VideoCodec::PAYLOAD)) {
        VideoCodecImpl* n = new (std::nothrow) VideoCodecImpl();
        if (n == nullptr) {
            DEC_LOG(LEVEL_ERROR, "new param is null.");
            return kFail;
        }
        // A new set starts as a copy of the one in use, and p is then laid over it, so a request
        // need not repeat each value.
        if (currentUsingParam_ != nullptr) {
            *n = *currentUsingParam_;
        }
        p.CopyTo(*n);
        // Sets are unique by payload. The search comes after the overlay because n has its final
        // payload only then.
        auto same = std::find_if(capList_.begin(), capList_.end(),
                                 [n](const VideoCodecImpl* s) { return s->payload == n->payload; });
        if (same != capList_.end()) {
            VideoCodecImpl* s = *same;
            // The copy above came from the set in use, which may be a different one from the set
            // being replaced. A fec known for this payload is therefore carried over when the new
            // set has none.
            if (!n->IsSet(VideoCodec::FEC) && s->IsSet(VideoCodec::FEC)) {
                n->SetFec(s->fec);
            }
            // Replacing the set in use needs the engine's consent first. With sets 96 (in use) and
            // 97, a new 96 is sent at once, and the old 96 stays alive until it is accepted; a new
            // 97 skips this step.
            if (s == currentUsingParam_) {
                currentUsingParam_ = n;
                if (UpdateParam() != 0) {
                    /* The engine still decodes with the old set: keep it. */
                    currentUsingParam_ = s;
                    delete n;
                    return kFail;
                }
            }
            // Nothing refers to s any more: either currentUsingParam_ has moved to n or it never
            // pointed at s. The iterator is used before the push_back below, which could
            // invalidate it.
            capList_.erase(same);
            delete s;
        }
        capList_.push_back(n);
        // The first set goes into use at once. If the engine refuses it, the set stays in the list
        // while none is in use, so sending the same payload again replaces it and comes back here
        // for another try.
        if (currentUsingParam_ == nullptr) {
            currentUsingParam_ = n;
            const unsigned status = UpdateParam();
            if (status != 0) {
                /* Nothing reached the engine: no set is in use yet. */
                currentUsingParam_ = nullptr;
            }
            return status;
        }
        // A set for a further payload is only stored; it reaches the engine when
        // SwitchParamByPayload selects it.
        return 0;
    }
    // Without a payload the change is meant for all sets, so that a later switch of payload keeps
    // it.
    if (!p.IsSet(VideoCodec::WIN_HANDLE)) {
        // Copies of the values, not of the pointers, because CopyTo overwrites the sets in place
        // and the old values are needed for a rollback.
        std::vector<VideoCodecImpl> before;
        for (const VideoCodecImpl* set : capList_) {
            before.push_back(*set);
        }
        for (VideoCodecImpl* set : capList_) {
            p.CopyTo(*set);
        }
        // Fails as well when no set is in use; the changes to the stored sets are then undone in
        // the same way.
        const unsigned status = UpdateParam();
        if (status != 0) {
            /* Refused by the engine: the sets stay as they were. */
            size_t i = 0;
            // Walks the list in the same order as the copy was made. This relies on neither the
            // number nor the order of the sets changing in between.
            for (VideoCodecImpl* set : capList_) {
                *set = before[i++];
            }
        }
        return status;
    }
    // The window handle travels in a call of its own. Only winHandle is read from p here, and it
    // is not kept in any set.
    NuviVideoDecParamEx ex;
    memset(&ex, 0, sizeof(ex));
    ex.winHandle = p.winHandle;
    const u32 ret = NuviVideoDecoderSetParamEx(decoderEngineNo_, &ex);
    if (ret != 0) {
        DEC_LOG(LEVEL_ERROR, "NuviVideoDecoderSetParamEx error:ret[%#x], decoderEngineNo %u.", ret,
                decoderEngineNo_);
        return kFail;
    }
    return 0;
}

void VideoDecoder::SetParam(Parameters& parameters)
{
    // Parameters of another class are refused by the cast. This method returns nothing, so the
    // outcome is left in lastParamStatus_.
    VideoCodec* p = dynamic_cast<VideoCodec*>(&parameters);
    if (p == nullptr) {
        lastParamStatus_ = kFail;
        return;
    }
    lastParamStatus_ = ApplyParam(*p);
}

unsigned VideoDecoder::UpdateToVideoCodec(VideoCodec& parameters)
{
    // The status must be read right after SetParam, since the next SetParam overwrites it.
    SetParam(parameters);
    return lastParamStatus_;
}

// Reports the values configured for the set in use. For what the engine really decodes, use
// UpdateRealFromVideoCodec. Without a set in use, out is left untouched.
unsigned VideoDecoder::UpdateFromVideoCodec(VideoCodec& out)
{
    if (currentUsingParam_ == nullptr) {
        return kFail;
    }
    const VideoCodecImpl& p = *currentUsingParam_;
    VideoCodec fresh;
    fresh.codecType = p.codecType;
    fresh.Set(VideoCodec::CODEC_TYPE);
    fresh.resolution = p.resolution;
    fresh.Set(VideoCodec::RESOLUTION);
    fresh.frameRate = p.frameRate;
    fresh.Set(VideoCodec::FRAME_RATE);
    fresh.bitRate = p.bitRate;
    fresh.Set(VideoCodec::BIT_RATE);
    fresh.payload = p.payload;
    fresh.Set(VideoCodec::PAYLOAD);
    fresh.fec = p.fec;
    fresh.Set(VideoCodec::FEC);
    fresh.effectPriority = p.effectPriority;
    fresh.Set(VideoCodec::EFFECT_PRIORITY);
    out = fresh;
    return 0;
}

// Gives the size last stored by DecoderStatus, which can differ from the size configured in the
// set in use.
unsigned VideoDecoder::GetResolution(MediaResolution& resolution)
{
    resolution.width = decodedResolution_.width;
    resolution.height = decodedResolution_.height;
    resolution.reserved = decodedResolution_.reserved;
    return 0;
}

unsigned VideoDecoder::UpdateRealFromVideoCodec(VideoCodec& out)
{
    DEC_NOTE;
    // A virtual decoder reports success without writing to out.
    if (isVirtual_) {
        return 0;
    }
    NuviVideoDecStatus status;
    memset(&status, 0, sizeof(status));
    const u32 ret = NuviVideoDecoderGetStatus(decoderEngineNo_, &status);
    if (ret != 0) {
        DEC_LOG(LEVEL_ERROR, "NuviVideoDecoderGetstatus failed:%#x.", ret);
        return kFail;
    }
    // The size comes from the last DecoderStatus event, while frame rate, bit rate, profile and
    // payload come from the status just read.
    FillReal(status, decodedResolution_, currentUsingParam_, out);
    return 0;
}

// For a caller that already holds the status, as the manager does after asking for many decoders
// in one call; the engine is not asked again.
void VideoDecoder::UpdateRealFromCodecStatus(const NuviVideoDecStatus& status, VideoCodec& out) const
{
    FillReal(status, decodedResolution_, currentUsingParam_, out);
}

unsigned VideoDecoder::SwitchParamByPayload(unsigned payload)
{
    // The set in use is left out of the search. With sets 96 (in use) and 97, payload 97 switches
    // and a second 97 finds nothing. An unknown payload also ends with 0, so 0 does not prove that
    // a switch took place.
    auto next = std::find_if(capList_.begin(), capList_.end(), [this, payload](const VideoCodecImpl* s) {
        return s->payload == payload && s != currentUsingParam_;
    });
    if (next == capList_.end()) {
        return 0;
    }
    // Remembered because UpdateParam reads currentUsingParam_, which must already point at the new
    // set when it is called.
    VideoCodecImpl* previous = currentUsingParam_;
    currentUsingParam_ = *next;
    const unsigned status = UpdateParam();
    if (status != 0) {
        /* The engine kept the old set. */
        currentUsingParam_ = previous;
    }
    return status;
}

void VideoDecoder::RecvPayloadConflict(ZOrizaControl& channel, unsigned char payload)
{
    (void)channel;
    SwitchParamByPayload(payload);
}

// Drops the stored sets without telling the engine, which goes on with the parameters it has.
// Afterwards OnStart refuses to start, and UpdateParam fails, until a request with a payload
// brings a new set.
void VideoDecoder::ClearCapList()
{
    for (VideoCodecImpl* set : capList_) {
        delete set;
    }
    capList_.clear();
    currentUsingParam_ = nullptr;
}

std::unique_ptr<VideoCodec> VideoDecoder::NewParameters()
{
    // An empty pointer is returned when the memory cannot be had.
    return std::unique_ptr<VideoCodec>(new (std::nothrow) VideoCodecImpl());
}

unsigned VideoDecoder::ReconnectVideoCodec(ZOrizaControl& source)
{
    (void)source;
    return 0;
}

unsigned VideoDecoder::ConnectCodec(ZOrizaControl& source)
{
    (void)source;
    return 0;
}

// Gives 0xFFFFFFFF while the control holds no engine decoder, for instance after it was made
// virtual.
unsigned VideoDecoder::GetInEngNo() { return decoderEngineNo_; }

bool VideoDecoder::GetLoopStatus() { return loopStatus_; }

unsigned VideoDecoder::FocreKeyFrame() { return 0; }

unsigned VideoDecoder::SetRemotePktLost(VideoCodec::PktLostInfo& info)
{
    (void)info;
    return 0;
}

void VideoDecoder::SetVirtualCodec()
{
    // Logged before OnDestroy, which resets the engine number.
    DEC_LOG(LEVEL_INFO, "video dec %u set virtual, destroy", decoderEngineNo_);
    OnDestroy();
    isVirtual_ = true;
}

// ---- queues ----

int VideoDecoder::CreateQueue(unsigned& queueId)
{
    if (supportVideoCallback_) {
        // No queue is made in this mode, only an id: the low 24 bits of the millisecond clock
        // above the low byte of the control id. Clock 0x12345678 with control id 0x0305 gives
        // 0x34567805, as the top byte of the clock is shifted out.
        const uint32_t ms = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch()).count());
        queueId = (ms << 8) | (GetControlId() & 0xFFu);
        return 0;
    }
    OsShmQueAttr attr;
    memset(&attr, 0, sizeof(attr));
    snprintf(attr.name, sizeof(attr.name), "%s", "VDec_");
    attr.sizeType = 1;
    attr.buffNum = 500;
    u32 id = 0;
    // The queue is initialised only if it was created, and queueId is written only after both
    // steps have succeeded.
    if (OsShmAdvancedBuffCreateQueue(&attr, &id) != 0 || OsShmAdvancedInitQueue(id, "MCServer") != 0) {
        DEC_LOG(LEVEL_ERROR, "create queue failed.");
        return -1;
    }
    queueId = id;
    return 0;
}

void VideoDecoder::DestoryQueue(unsigned queueId) { OsShmAdvancedDestroyQueue(queueId, "MCServer"); }

void VideoDecoder::ActivateQueue(unsigned queueId, bool run)
{
    // In callback mode the id from CreateQueue has no shared memory queue behind it, so there is
    // nothing to switch on or off.
    if (supportVideoCallback_) {
        return;
    }
    if (OsShmAdvancedActivateQueue(queueId, run ? 1 : 0) != 0) {
        DEC_LOG(LEVEL_ERROR, "OsShmAdvancedActivateQueue failed, queueId %#x, isRun %d.", queueId, run);
    }
}

void VideoDecoder::ConnectQueue(std::vector<unsigned>& queueIds, MediaControl& peer)
{
    DEC_NOTE;
    if (isVirtual_) {
        return;
    }
    // The type of the peer decides how many queues are needed and which member remembers them, and
    // so who releases them later.
    const unsigned type = static_cast<unsigned>(peer.MediaType());
    // An RTP channel has its own check for two queues below. Once this test is passed, the other
    // branches can read queueIds[0].
    if (type != MEDIA_RTP_CHANNEL && queueIds.empty()) {
        DEC_LOG(LEVEL_ERROR, "queue num not correct! given:%u, need:1", 0u);
        return;
    }
    if (type == MEDIA_RTP_CHANNEL) {
        if (queueIds.size() < 2) {
            DEC_LOG(LEVEL_ERROR, "queue num not correct! given:%u, need:2", static_cast<unsigned>(queueIds.size()));
            return;
        }
        // Recorded before the engine is asked, so the destructor gives the queue back even when
        // the engine refuses it.
        inputQueue_ = queueIds[0];
        const u32 ret = NuviVideoDecoderSetQueHandle(decoderEngineNo_, queueIds[0]);
        if (ret != 0) {
            DEC_LOG(LEVEL_ERROR, "Connect queueId %#x failed, decoderEngineNo %u, ret %#x.", queueIds[0],
                    decoderEngineNo_, ret);
            return;
        }
        // Reached only when the engine has taken the first queue; the second one is kept for
        // release and is not passed to the engine here.
        secondQueue_ = queueIds[1];
        DEC_LOG(LEVEL_INFO, "dec=%u", decoderEngineNo_);
    } else if (type == DEVICE_WB) {
        // This queue becomes the default target of Snapshot and lives until OnDestroy.
        wbQueue_ = queueIds[0];
        OsShmAdvancedInitQueue(queueIds[0], "MCServer");
    } else if (type == MEDIA_VIDEO_ENCODER) {
        const u32 ret = NuviVideoDecoderSetQueHandle(decoderEngineNo_, queueIds[0]);
        if (ret != 0) {
            DEC_LOG(LEVEL_ERROR, "Connect queueId %#x failed, decoderEngineNo %u, ret %#x.", queueIds[0],
                    decoderEngineNo_, ret);
            return;
        }
        // Unlike the RTP branch, the queue is recorded only after the engine has accepted it, so a
        // refused queue is not destroyed by this decoder.
        inputQueue_ = queueIds[0];
    } else if (type == 0x3010000u) {
        dataChannelQueue_ = queueIds[0];
    }
}

// ---- other operations ----

unsigned VideoDecoder::Snapshot(unsigned queueId, MediaMemoryType memory)
{
    DEC_NOTE;
    if (isVirtual_) {
        return 0;
    }
    // All ones asks for the default, the queue connected from DEVICE_WB. If none is connected,
    // wbQueue_ is 0 and the snapshot fails below.
    const unsigned target = queueId == 0xFFFFFFFFu ? wbQueue_ : queueId;
    if (target == 0) {
        DEC_LOG(LEVEL_ERROR, "Not found  queueId");
        return kFail;
    }
    NuviVideoSnapshotParam param;
    memset(&param, 0, sizeof(param));
    param.inputId = decoderEngineNo_;
    param.captureType = 2;
    DEC_LOG(LEVEL_INFO, "[Video]NuviVideoGetSnapshot begin.");
    if (NuviVideoGetSnapshot(&param, static_cast<NuviVideoShmMemType>(memory), target) != 0) {
        DEC_LOG(LEVEL_ERROR, "NuviVideoGetSnapshot error");
        return kFail;
    }
    DEC_LOG(LEVEL_INFO, "[Video]NuviVideoGetSnapshot end.");
    // Keeps the id as the caller gave it, not the resolved target. After a default request this
    // holds 0xFFFFFFFF, which makes SetAnnotStatus leave wbQueue_ alone; that queue belongs to
    // OnDestroy.
    snapshotQueue_ = queueId;
    return 0;
}

unsigned VideoDecoder::SetAnnotStatus(int dir, bool enable)
{
    if (isVirtual_) {
        return 0;
    }
    DEC_LOG(LEVEL_INFO, "SetAnnotStatus decoderEngineNo %d, dir %d, enable %d", static_cast<int>(decoderEngineNo_),
            dir, enable);
    if (!enable && snapshotQueue_ != 0xFFFFFFFFu) {
        NuviVideoBuffDestroyQueue(snapshotQueue_);
    }
    const u32 ret = NuviVideoSetAnnotationStatus(decoderEngineNo_, static_cast<NuviVideoAnnotationStatus>(dir), enable);
    if (ret != 0) {
        DEC_LOG(LEVEL_ERROR, "NuviVideoSetAnnotationStatus failed, [%d]", static_cast<int>(ret));
        return kFail;
    }
    return 0;
}

unsigned VideoDecoder::SetMediaPictureMode(bool moving) const
{
    DEC_NOTE;
    // Needs a name of its own, because DEC_NOTE has already declared note in this scope.
    InvokeNote slow("VideoDecoder", __func__, __LINE__, 1500);
    if (isVirtual_) {
        return 0;
    }
    DEC_TRACE(LEVEL_INFO, "[Video]NuviVideoDecoderSetAntiJitter begin.");
    const u32 ret = NuviVideoDecoderSetAntiJitter(decoderEngineNo_, moving);
    if (ret != 0) {
        DEC_LOG(LEVEL_ERROR, "Set video decoder antiJitter success error:ret[%d], decoderEngineNo %u",
                static_cast<int>(ret), decoderEngineNo_);
        return kFail;
    }
    DEC_TRACE(LEVEL_INFO, "Set video decoder antiJitter success, decoderEngineNo %u.", decoderEngineNo_);
    return 0;
}

unsigned VideoDecoder::SetVideoLoop(unsigned encoder, bool enable)
{
    DEC_NOTE;
    if (isVirtual_) {
        return 0;
    }
    DEC_LOG(LEVEL_INFO, "[Video]SetVideoLoop begin.");
    // Switching on takes two steps: the first call fills loopId_, the second enables that loop.
    // Switching off needs the loopId_ of an earlier enable and clears it only when the engine
    // agrees.
    if (enable) {
        if (NuviVideoSetStreamLoop(encoder, decoderEngineNo_, 1, &loopId_) != 0) {
            DEC_LOG(LEVEL_ERROR, "set stream loop failed");
            return kFail;
        }
        if (NuviVideoSetStreamLoopEnable(loopId_, true) != 0) {
            DEC_LOG(LEVEL_ERROR, "set stream loop enable failed");
            return kFail;
        }
    } else {
        if (NuviVideoSetStreamLoopEnable(loopId_, false) != 0) {
            DEC_LOG(LEVEL_ERROR, "set stream loop enable failed");
            return kFail;
        }
        loopId_ = 0;
    }
    // Reached only when the engine calls have succeeded, so GetLoopStatus keeps the previous state
    // after a failure.
    loopStatus_ = enable;
    DEC_LOG(LEVEL_INFO, "Set video loop enable = %d", enable);
    return 0;
}

void VideoDecoder::RecvAuxAnnoCapReady()
{
    DEC_NOTE;
    NotifyObservers([](DecoderNotify& notify) { notify.AuxAnnoCapReady(); });
}

void VideoDecoder::DecoderStatus(const MediaResolution& resolution, unsigned value)
{
    (void)value;
    {
        // The inner block must end before NotifyObservers; widening it would call the streams with
        // the manager's lock held and break the lock order given at the top.
        std::lock_guard<std::recursive_mutex> guard(GetLock());
        decodedResolution_ = resolution;
    }
    NotifyObservers([this](DecoderNotify& notify) { notify.RecvDecoderStatus(*this, true); });
}

void VideoDecoder::DecoderIframeReq()
{
    {
        std::lock_guard<std::recursive_mutex> guard(GetLock());
        // Counted for Print only; the request itself is passed on to the observers.
        iframeReqCnt_++;
    }
    NotifyObservers([this](DecoderNotify& notify) { notify.RecvDecoderframeRequest(*this); });
}

// Callers must not hold GetLock() here, since an observer may take a stream's lock.
void VideoDecoder::NotifyObservers(const std::function<void(DecoderNotify&)>& call)
{
    ForEachObserver<DecoderNotify>(call);
}

void VideoDecoder::DecoderRecreateReq()
{
    /* The RTP channel is another manager's control: it is asked after this
     * manager's lock is released. */
    ZOrizaControl* rtp = nullptr;
    unsigned char payload = 0;
    {
        // The channel pointer and the payload are both fetched under this lock, so the set in use
        // is not read again after the release. If the stream, the channel or the set is missing,
        // the request ends with a log line.
        std::lock_guard<std::recursive_mutex> guard(GetLock());
        std::vector<MediaStream*> streams = GetOrignalStream();
        if (streams.empty() || streams[0] == nullptr) {
            DEC_LOG(LEVEL_ERROR, "GetOrignalStream error");
            return;
        }
        rtp = streams[0]->GetController(MEDIA_RTP_CHANNEL);
        if (rtp == nullptr) {
            DEC_LOG(LEVEL_ERROR, "get rtp error");
            return;
        }
        if (currentUsingParam_ == nullptr) {
            DEC_LOG(LEVEL_ERROR, "currentUsingParam is nullptr!");
            return;
        }
        payload = static_cast<unsigned char>(currentUsingParam_->payload);
    }
    // The control is known only by its base class, so it is asked for its RTP interface, and the
    // answer can be null.
    RtpInterface* channel = MediaInterface::InterfaceCast<RtpInterface>(rtp);
    if (channel == nullptr) {
        DEC_LOG(LEVEL_ERROR, "Get RtpInterface failed.");
        return;
    }
    channel->UpdateVideoPro(payload);
}

std::string VideoDecoder::Print()
{
    if (currentUsingParam_ == nullptr) {
        return "Param is null.\r\n";
    }
    const VideoCodecImpl& p = *currentUsingParam_;
    char line[512];
    std::string text;
    // snprintf returns a negative value only on an encoding error; text that is too long would be
    // cut, not reported. The six columns take about 200 of the 512 characters.
    if (snprintf(line, sizeof(line), "%-20s: %-10u %-20s: %-10d %-20s: %-10d\r\n%-20s: %-10d %-20s: %-10u %-20s: %-10u\r\n",
                 "VideoEngineNo", decoderEngineNo_, "CodecType", static_cast<int>(p.codecType), "[Video]StreamType",
                 static_cast<int>(GetStrmType()), "Payload", static_cast<int>(p.payload), "Width", p.resolution.width,
                 "Height", p.resolution.height) < 0) {
        return "get VideoDecoder Param failed!";
    }
    text += line;
    if (snprintf(line, sizeof(line), "%-20s: %-10u %-20s: %-10u %-20s: %-10u\r\n", "FrameRate", p.frameRate,
                 "BitRate", p.bitRate, "IframeReqCnt", iframeReqCnt_) < 0) {
        return "get VideoDecoder bitrate Param failed!";
    }
    text += line;
    return text;
}

MediaInterface::AsInterface* VideoDecoder::Interfaces() { return static_cast<VideoCodecInterface*>(this); }

// ---- manager ----

VideoDecoderManager::VideoDecoderManager() : Media(MEDIA_VIDEO_DECODER, "VideoDecoder") {}

VideoDecoderManager::~VideoDecoderManager() = default;

MediaControl* VideoDecoderManager::CreateControl(unsigned deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    VideoDecoder* decoder = new (std::nothrow) VideoDecoder(*this);
    if (decoder == nullptr) {
        return nullptr;
    }
    // Listed here so that engine events, which carry only a decoder number, can find their
    // control.
    decoders_.push_back(decoder);
    // The bare media id used as a device id asks for a virtual decoder, one that works without the
    // engine.
    if (deviceId == MEDIA_VIDEO_DECODER) {
        decoder->SetVirtualCodec();
    }
    return decoder;
}

void VideoDecoderManager::DestoryControl(MediaControl& control)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    // Finds the decoder behind the base reference and proves that it belongs to this manager; a
    // control that is not in the list is logged and not deleted.
    VideoDecoder* decoder = GetDecoder(control);
    if (decoder == nullptr) {
        DEC_LOG(LEVEL_ERROR, "DestoryControl: decoderControl is null.");
        return;
    }
    // The find cannot miss, since GetDecoder took the pointer from this same list under the same
    // lock. The entry goes before the delete, so the list holds no pointer to a freed decoder.
    decoders_.erase(std::find(decoders_.begin(), decoders_.end(), decoder));
    delete decoder;
}

void VideoDecoderManager::OnRegisterMedia(const Parameters& parameters)
{
    (void)parameters;
    DEC_LOG(LEVEL_INFO, "On register video decoder manager.");
}

void VideoDecoderManager::OnDeregisterMedia() { ClearController(); }

MediaInterface::AsInterface* VideoDecoderManager::Interfaces()
{
    return static_cast<VideoCodecManagerInterface*>(this);
}

VideoDecoder* VideoDecoderManager::GetDecoder(ZOrizaControl& control)
{
    for (VideoDecoder* decoder : decoders_) {
        // Both sides are compared as the same base class. With several bases the address of a
        // decoder can differ from that of its control part, so the cast goes through MediaControl.
        if (static_cast<ZOrizaControl*>(static_cast<MediaControl*>(decoder)) == &control) {
            return decoder;
        }
    }
    return nullptr;
}

// Matches the engine number a decoder holds at this moment. After OnDestroy that number is
// 0xFFFFFFFF, so its former number finds nothing and the result is null.
VideoDecoder* VideoDecoderManager::GetDecoder(unsigned decoderEngineNo)
{
    for (VideoDecoder* decoder : decoders_) {
        if (decoder->GetInEngNo() == decoderEngineNo) {
            return decoder;
        }
    }
    return nullptr;
}

void VideoDecoderManager::RecvDecoderStatus(unsigned decoderNo, MediaResolution resolution, unsigned value)
{
    // An event for a number that no decoder holds is dropped. The two receivers below do the same.
    VideoDecoder* decoder = GetDecoder(decoderNo);
    if (decoder != nullptr) {
        decoder->DecoderStatus(resolution, value);
    }
}

void VideoDecoderManager::RecvDecoderIframeReq(unsigned decoderNo)
{
    VideoDecoder* decoder = GetDecoder(decoderNo);
    if (decoder != nullptr) {
        decoder->DecoderIframeReq();
    }
}

void VideoDecoderManager::RecvDecoderRecreateReq(unsigned decoderNo)
{
    DEC_LOG(LEVEL_INFO, "recv dec %u recreate success.", decoderNo);
    VideoDecoder* decoder = GetDecoder(decoderNo);
    if (decoder != nullptr) {
        decoder->DecoderRecreateReq();
    }
}

// Adds one record for each supported pair of engine kind and profile slot. Kind 8 with slots 0 and
// 2 gives two records of device type 1: codec type 1 with profile 66, and codec type 3 with
// profile 100.
unsigned VideoDecoderManager::GetCapabilty(std::vector<VideoCodec>& caps, unsigned& number)
{
    DEC_NOTE;
    NuviVideoDecodeCapability cap;
    memset(&cap, 0, sizeof(cap));
    const u32 ret = NuviVideoGetDecodeCapability(&cap);
    if (ret != 0) {
        DEC_LOG(LEVEL_ERROR, "call NuviVideoGetDecodeCapability err[%#x].", ret);
        return kFail;
    }
    number = cap.maxChannel;
    const unsigned kinds = sizeof(cap.codec) / sizeof(cap.codec[0]);
    // The index into the array is itself the engine kind, the same number that EngineKind
    // produces.
    for (unsigned i = 0; i < kinds; ++i) {
        const auto& entry = cap.codec[i];
        if (!entry.support) {
            continue;
        }
        for (unsigned index = 0; index < 6; ++index) {
            if (!entry.profiles[index]) {
                continue;
            }
            const VideoCodec::CodecType type = GetCodecType(i, index);
            if (type == 9) {
                DEC_LOG(LEVEL_ERROR, "GetCodecType err. codecType[%#x], profileId[%u]", i, index);
            }
            VideoCodecImpl record;
            record.SetCodecType(type);
            record.SetBlocksPs(entry.blocksPs);
            MediaResolution resolution;
            resolution.width = entry.maxWidth;
            resolution.height = entry.maxHeight;
            record.SetResolution(resolution);
            std::set<VideoCodec::SecType> fecs;
            const unsigned fecCount = sizeof(entry.fecs) / sizeof(entry.fecs[0]);
            // The position of a flag is the value that is stored: flags at 0 and 2 give the set
            // {0, 2}.
            for (unsigned j = 0; j < fecCount; ++j) {
                if (entry.fecs[j]) {
                    fecs.insert(j);
                }
            }
            record.SetFecs(fecs);
            record.SetCodecDeviceType(KindDeviceType(i));
            record.SetIsTile(entry.isTile != 0);
            // Profile and protocol are set for the H.264 kinds 7 and 8 and the H.265 kinds 11 to
            // 13. Other kinds, such as 9, keep the defaults of the record.
            if (i == 7 || i == 8) {
                record.SetProfile(H264Profile(index));
                record.SetProtocol(1);
            } else if (i == 11 || i == 12 || i == 13) {
                record.SetProfile(H265Profile(index));
                record.SetProtocol(2);
            }
            // Records are appended, so whatever the caller already had in caps stays in front of
            // them.
            caps.push_back(record);
        }
    }
    if (caps.empty()) {
        DEC_LOG(LEVEL_ERROR, "info size is 0");
        return kFail;
    }
    return 0;
}

// Fills the real values of many streams with a single engine call. The keys of infos are stream
// ids, but the engine knows decoder numbers, so the ids are translated first and the answers are
// led back afterwards.
unsigned VideoDecoderManager::UpdateVideoCodecRealInfo(std::unordered_map<unsigned, std::unique_ptr<VideoCodec>>& infos)
{
    if (infos.empty()) {
        return 0;
    }
    const unsigned kEntries = 32;
    NuviVideoSpecDecStatus status[kEntries];
    memset(status, 0, sizeof(status));
    // Leads from a decoder number back to its stream. If stream 0x10 uses decoder 4, streamOf[4]
    // is 0x10, and the status returned for 4 ends up in infos[0x10].
    std::unordered_map<unsigned, unsigned> streamOf;
    unsigned count = 0;
    for (auto& info : infos) {
        if (count == kEntries) {
            /* The engine is asked for the first 32 streams only. */
            break;
        }
        ZOrizaStream* stream = ZOrizaStream::QueryStreamById(info.first);
        if (stream == nullptr) {
            DEC_LOG(LEVEL_ERROR, "get inst failed! streamId:%#x", info.first);
            // count is not raised for a stream that is skipped, so the entries handed to the
            // engine have no gaps.
            continue;
        }
        VideoCodecInterface* codec =
            MediaInterface::InterfaceCast<VideoCodecInterface>(stream->GetController(MEDIA_VIDEO_DECODER));
        if (codec == nullptr) {
            DEC_LOG(LEVEL_ERROR, "get dec control failled! streamId:%#x", info.first);
            continue;
        }
        status[count].decStmNo = codec->GetInEngNo();
        streamOf[status[count].decStmNo] = info.first;
        count++;
    }
    // None of the requested streams had a usable decoder. This is a failure, unlike an empty
    // request, which returned 0 at the top.
    if (count == 0) {
        return kFail;
    }
    // count says how many entries are filled, while the last argument is the size of the whole
    // array of 32.
    const u32 ret = NuviVideoDecoderGetStatusInfos(count, status, sizeof(status));
    if (ret != 0) {
        DEC_LOG(LEVEL_ERROR, "get status error, ret %d", static_cast<int>(ret));
        return kFail;
    }
    for (unsigned i = 0; i < count; ++i) {
        // Answers are matched by decoder number, not by position, so their order does not matter.
        auto stream = streamOf.find(status[i].decStmNo);
        if (stream == streamOf.end()) {
            DEC_LOG(LEVEL_ERROR, "get mcStream %#x error", status[i].decStmNo);
            continue;
        }
        auto info = infos.find(stream->second);
        VideoDecoder* decoder = GetDecoder(status[i].decStmNo);
        // The caller must supply the object to be filled; an entry with a null pointer is passed
        // over. Entries skipped earlier keep the values they came with.
        if (info != infos.end() && info->second != nullptr && decoder != nullptr) {
            decoder->UpdateRealFromCodecStatus(status[i].status, *info->second);
        }
    }
    return 0;
}

void VideoDecoderManager::CodecResrcInsufficientNotify(const void* eventData) { (void)eventData; }

void VideoDecoderManager::RecvEncoderStatus(const void* eventData) { (void)eventData; }
