/*
 * The audio decoder control and its manager: a receive channel of the
 * audio server driven through the audio client. The first codec setting is
 * the channel's codec, every later one a receive capability. The manager
 * keeps each decoder's playback delay at memcDelay + avSync; the delay
 * path runs on the media-control server's task (configuration listeners
 * are called there too) and holds the manager's recursive mutex while it
 * walks the controls.
 */
#include "audio_decoder.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <new>

#include "media_logger.h"
#include "media_utils.h"
#include "nuvi_audio.h"

// Drives one receive channel per AudioDecoder, from creation through queues, codec and playback to
// removal. OnCreate obtains channelId_, which the later client calls are made with, so it has to
// succeed first. Settings arrive through SetParam or UpdateToAudioCodec and meet in ApplyParam,
// which sends them to the client and keeps codec records for later changes. AudioDecoderManager
// creates and deletes the decoders and pushes a common delay into them; a decoder stores that
// delay even while its own delay switch is off.
#define DEC_LOG(level, ...) MediaLogger::LogPrint(MediaLogger::level, __func__, "AudioDecoder", __LINE__, __VA_ARGS__)
#define DEC_TRACE(level, ...) \
    MediaLogger::TracePrint(MediaLogger::level, __func__, "AudioDecoder", __LINE__, __VA_ARGS__)
#define DEC_NOTE InvokeNote note("AudioDecoder", __func__, __LINE__)
#define MGR_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "AudioDecoderManager", __LINE__, __VA_ARGS__)

namespace {

const int kStreamSlots = 2;

/* Words of the decoder parameter answer. */
enum DecParamWord : uint32_t {
    DEC_WORD_PROTOCOL = 0,
    DEC_WORD_SAMPLE = 1,
    DEC_WORD_BITRATE = 2,
    DEC_WORD_PAYLOAD = 4,
    DEC_WORD_LOSS = 5,
    DEC_WORD_VALUE = 6,
};
// The first value lies behind the second: bytes 28 to 35 hold the second and 36 to 43 the first,
// which ends the 44-byte answer exactly. The words above use bytes 0 to 27.
const size_t kDecFirstU64At = 36;
const size_t kDecSecondU64At = 28;

// Neither offset is a multiple of 8, so the value is copied out instead of being read through a
// 64-bit pointer.
uint64_t ReadU64(const uint8_t* answer, size_t at)
{
    uint64_t value = 0;
    memcpy(&value, answer + at, sizeof(value));
    return value;
}

} // namespace

AudioDecoder::AudioDecoder(AudioDecoderManager& manager) : MediaControl(manager, kStreamSlots) {}

AudioDecoder::~AudioDecoder() = default;

MediaInterface::AsInterface* AudioDecoder::Interfaces() { return static_cast<AudioCodecInterface*>(this); }

unsigned AudioDecoder::GetChannelId() { return channelId_; }

// Returns an empty pointer when memory runs out, so callers have to test it.
std::unique_ptr<AudioCodec> AudioDecoder::NewParameters()
{
    return std::unique_ptr<AudioCodec>(new (std::nothrow) AudioCodecImpl());
}

// Looked up on each use and not cached; callers must handle a null result.
SpeakerManagerInterface* AudioDecoder::Speaker()
{
    return MediaInterface::InterfaceCast<SpeakerManagerInterface>(ZOriza::GetMedia(static_cast<int>(DEVICE_SPEAKER)));
}

int AudioDecoder::OnCreate()
{
    DEC_NOTE;
    if (NuviAudioCreateRcvChannel(&channelId_) != NUVI_AUDIO_OK) {
        DEC_LOG(LEVEL_ERROR, "create failed!");
        return -1;
    }
    // Reached only with a valid channel, so a failed creation never shows as CREATED.
    SetStatus(ZOrizaControl::CREATED);
    return 0;
}

int AudioDecoder::CreateQueue(unsigned& queueId)
{
    DEC_NOTE;
    const uint32_t ret = NuviAudioCreateDecRtpPacktBuf(&queueId);
    if (ret != NUVI_AUDIO_OK) {
        DEC_LOG(LEVEL_ERROR, "audio dec create rtp queue:%#x failed:%#x!", queueId, ret);
        return -1;
    }
    return 0;
}

// Takes the ids in a fixed order: RTP queue, RTP buffer, RTCP queue. Just the two queues are
// attached to the receive channel; the buffer id is kept so that OnDestroy can release it. The
// peer must be a channel, and a list shorter than three is refused before any id is stored.
void AudioDecoder::ConnectQueue(std::vector<unsigned>& queueIds, MediaControl& peer)
{
    DEC_NOTE;
    if (MediaClassIndex(static_cast<unsigned>(peer.MediaType())) != MEDIA_CLASS_CHANNEL) {
        DEC_LOG(LEVEL_ERROR, "audio decoder, meida type:%#x error!", static_cast<unsigned>(peer.MediaType()));
        return;
    }
    if (queueIds.size() < AUDIO_CODEC_QUEUE_IDS) {
        DEC_LOG(LEVEL_ERROR, "queue num not correct! given:%u, need:3", static_cast<unsigned>(queueIds.size()));
        return;
    }
    // Stored before the client calls, so that OnDestroy can still release the queues when
    // attaching one of them fails.
    rtpQueue_ = queueIds[0];
    rtpBuf_ = queueIds[1];
    rtcpQueue_ = queueIds[2];
    if (NuviAudioSetDecRtpPacktBufId(channelId_, AUDIO_CODEC_QUEUE_RTP, rtpQueue_) != NUVI_AUDIO_OK) {
        DEC_LOG(LEVEL_ERROR, "audio decoder, set rtp packet que:%#x failed!", rtpQueue_);
        return;
    }
    if (NuviAudioSetDecRtpPacktBufId(channelId_, AUDIO_CODEC_QUEUE_RTCP, rtcpQueue_) != NUVI_AUDIO_OK) {
        DEC_LOG(LEVEL_ERROR, "audio decoder, set rtcp packet que:%#x failed!", rtcpQueue_);
        return;
    }
    DEC_TRACE(LEVEL_INFO, "rtp q:%#x, rtcp q:%#x, rtpBuf:%#x", rtpQueue_, rtcpQueue_, rtpBuf_);
}

// The client needs the queue kind as well as the id, and the kind is found by comparing with the
// ids kept by ConnectQueue. Before that call, or for a foreign id, nothing is activated. The RTP
// buffer id is not accepted here either.
void AudioDecoder::ActivateQueue(unsigned queueId, bool activate)
{
    DEC_NOTE;
    uint32_t type = 0;
    if (queueId == rtpQueue_) {
        type = AUDIO_CODEC_QUEUE_RTP;
    } else if (queueId == rtcpQueue_) {
        type = AUDIO_CODEC_QUEUE_RTCP;
    } else {
        DEC_LOG(LEVEL_ERROR, "Activate audio decoder queue failed: %#x!", queueId);
        return;
    }
    const uint32_t ret = NuviAudioActivateRtpPacktBuf(channelId_, type, queueId, activate ? 1 : 0);
    if (ret != NUVI_AUDIO_OK) {
        DEC_LOG(LEVEL_ERROR, "Activate audio decoder queue failed: %#x!", ret);
    }
}

void AudioDecoder::DestoryQueue(unsigned queueId)
{
    DEC_NOTE;
    const uint32_t ret = NuviAudioDestroyRtpPacktBuf(queueId);
    if (ret != NUVI_AUDIO_OK) {
        DEC_LOG(LEVEL_ERROR, "audio decoder call api failed:%#x!", ret);
    }
}

// Returns nothing itself, so the outcome is parked in lastParamStatus_. Parameters that are not an
// AudioCodec count as a failure.
void AudioDecoder::SetParam(Parameters& parameters)
{
    auto* codec = dynamic_cast<AudioCodec*>(&parameters);
    lastParamStatus_ = codec != nullptr ? ApplyParam(*codec) : AUDIO_CODEC_FAIL;
}

unsigned AudioDecoder::UpdateToAudioCodec(AudioCodec& parameters)
{
    // Goes through SetParam so that both entries share one path; the status must be read before
    // another setting overwrites it.
    SetParam(parameters);
    return lastParamStatus_;
}

// Handles one kind of setting per call, and the first match wins: codec info, jitter number, delay
// switch, watermark. A record with both CODEC_INFO and JIT_NUM therefore has its jitNum stored
// with the codec but not sent by NuviAudioSetJitNum. Whatever matches none of these, such as FEC
// alone, is merged into the codec and capabilities already held.
unsigned AudioDecoder::ApplyParam(AudioCodec& parameters)
{
    DEC_NOTE;
    if (parameters.IsSet(AudioCodec::CODEC_INFO)) {
        std::unique_ptr<AudioCodecImpl> record(new (std::nothrow) AudioCodecImpl());
        if (record == nullptr) {
            DEC_LOG(LEVEL_ERROR, "new param failed.");
            return AUDIO_CODEC_FAIL;
        }
        // A private copy is kept because later settings are merged into it, independently of the
        // caller's object.
        AudioCodecImpl::CopyRecord(parameters, *record);
        // Three codec settings A, B and C in a row leave A as the codec and B and C as
        // capabilities. A is stored before it is sent, so a refusal by the client does not make B
        // the codec.
        if (codecParam_ == nullptr) {
            codecParam_ = std::move(record);
            return UpdateParam();
        }
        caps_.push_back(std::move(record));
        return UpdateCapability(*caps_.back());
    }
    if (parameters.IsSet(AudioCodec::JIT_NUM)) {
        if (NuviAudioSetJitNum(channelId_, parameters.jitNum) != NUVI_AUDIO_OK) {
            DEC_LOG(LEVEL_ERROR, "set jitNum error");
            return AUDIO_CODEC_FAIL;
        }
        return 0;
    }
    if (parameters.IsSet(AudioCodec::DELAY_ENABLE)) {
        delayEnable_ = parameters.delayEnable;
        DEC_TRACE(LEVEL_INFO, "AudDelay. delayEnable:%u delayTimeMs:%u channelId:%#x.", delayEnable_ ? 1u : 0u,
                  delayTime_, channelId_);
        if (!delayEnable_) {
            return AUDIO_CODEC_FAIL;
        }
        // Sends the delay gathered so far: a value of 40 that UpdateAudioDelay stored while the
        // switch was off takes effect here.
        const uint32_t ret = NuviAudioStreamDelay(channelId_, delayTime_);
        if (ret != NUVI_AUDIO_OK) {
            DEC_LOG(LEVEL_ERROR, "AudDelay. NuviAudioStreamDelay error%u. delayTime:%u channelId:%#x", ret, delayTime_,
                    channelId_);
            return AUDIO_CODEC_FAIL;
        }
        return 0;
    }
    if (parameters.IsSet(AudioCodec::WATER_MARK)) {
        if (NuviAudioSetWaterMark(channelId_, parameters.waterMark, parameters.waterMarkLength) != NUVI_AUDIO_OK) {
            DEC_LOG(LEVEL_ERROR, "set waterMark error");
            return AUDIO_CODEC_FAIL;
        }
        return 0;
    }
    // From here on the setting changes an existing codec, so one must have been given before.
    if (codecParam_ == nullptr) {
        DEC_LOG(LEVEL_ERROR, "m_codecParam is null");
        return AUDIO_CODEC_FAIL;
    }
    // With FEC alone this changes only the fec part and keeps the codec. The codec is sent first,
    // and the capabilities follow only if it was accepted.
    AudioCodecImpl::CopyRecord(parameters, *codecParam_);
    if (UpdateParam() != 0) {
        DEC_LOG(LEVEL_ERROR, "audio decoder set param error");
        return AUDIO_CODEC_FAIL;
    }
    unsigned result = 0;
    for (std::unique_ptr<AudioCodecImpl>& cap : caps_) {
        // Each capability gets the same change and is sent again, so that they do not keep the old
        // fec. Without capabilities the result stays 0.
        AudioCodecImpl::CopyRecord(parameters, *cap);
        result = UpdateCapability(*cap);
    }
    return result;
}

// Requires codecParam_ to be set, which ApplyParam checks or ensures before both calls. Sends the
// whole stored record, not just the part that changed.
unsigned AudioDecoder::UpdateParam()
{
    codecParam_->SetDir(AudioCodec::DIR_RECEIVE);
    NuviAudioCodecParam record;
    // FillCodecParam writes redPT for Opus only; without the clearing, other codecs would send
    // stack contents in it.
    memset(&record, 0, sizeof(record));
    (void)codecParam_->FillCodecParam(record);
    const uint32_t ret = NuviAudioSetRcvCodec(channelId_, &record);
    if (ret != NUVI_AUDIO_OK) {
        DEC_LOG(LEVEL_ERROR, "set rcv codec, channelId:%d failed:%#x!", static_cast<int>(channelId_), ret);
        return AUDIO_CODEC_FAIL;
    }
    return 0;
}

unsigned AudioDecoder::UpdateCapability(const AudioCodecImpl& record)
{
    NuviAudioCodecParam converted;
    memset(&converted, 0, sizeof(converted));
    (void)record.FillCodecParam(converted);
    const uint32_t ret = NuviAudioSetRcvCodecCap(channelId_, &converted);
    if (ret != NUVI_AUDIO_OK) {
        DEC_LOG(LEVEL_ERROR, "set rcv codec capability, channelId:%d failed:%#x!", static_cast<int>(channelId_), ret);
        return AUDIO_CODEC_FAIL;
    }
    return 0;
}

unsigned AudioDecoder::UpdateFromAudioCodec(AudioCodec& parameters)
{
    (void)parameters;
    DEC_LOG(LEVEL_INFO, "audio decoder get param succeed!");
    return 0;
}

// Fills parameters with what the channel actually receives, as opposed to what was configured. If
// the client call fails, parameters stay as they were.
unsigned AudioDecoder::UpdateRealFromAudioCodec(AudioCodec& parameters)
{
    DEC_NOTE;
    uint8_t answer[AUDIO_CODEC_DEC_PARAM_LEN];
    memset(answer, 0, sizeof(answer));
    const uint32_t ret = NuviAudioGetDecParamInfo(channelId_, answer);
    if (ret != NUVI_AUDIO_OK) {
        DEC_LOG(LEVEL_ERROR, "NuviAudioGetDecParamInfo failed:%#x!", ret);
        return AUDIO_CODEC_FAIL;
    }
    uint32_t words[AUDIO_CODEC_DEC_PARAM_LEN / sizeof(uint32_t)];
    memcpy(words, answer, sizeof(words));
    // The engine's protocol id is translated back into a media type; an id outside the table
    // becomes CODEC_NULL.
    parameters.codecInfo.codecType = AudioProtocolToMedia(words[DEC_WORD_PROTOCOL]);
    parameters.codecInfo.sample = static_cast<AudioCodec::Sample>(words[DEC_WORD_SAMPLE]);
    parameters.codecInfo.bitrate = static_cast<int32_t>(words[DEC_WORD_BITRATE]);
    // The same word as codecInfo.bitrate, passed on unscaled.
    parameters.realInfo.realBitrate = words[DEC_WORD_BITRATE];
    parameters.codecInfo.payload = static_cast<int32_t>(words[DEC_WORD_PAYLOAD]);
    parameters.realInfo.lossRatio = static_cast<float>(words[DEC_WORD_LOSS]);
    parameters.realInfo.value = words[DEC_WORD_VALUE];
    parameters.realInfo.first = ReadU64(answer, kDecFirstU64At);
    parameters.realInfo.second = ReadU64(answer, kDecSecondU64At);
    // Marks the group as valid; without the flag, ToJson and similar readers of the record would
    // skip it.
    parameters.Set(AudioCodec::CODEC_INFO);
    return 0;
}

// Starts the receive stream and then connects it to the local output. A second start while RUNNING
// does nothing, so the speaker and the stream are not activated twice.
void AudioDecoder::OnStart(MediaStream* stream)
{
    (void)stream;
    DEC_NOTE;
    if (ControlStatus() == ZOrizaControl::RUNNING) {
        DEC_LOG(LEVEL_WARNING, "audio decoder has been started.");
        return;
    }
    SpeakerManagerInterface* speaker = Speaker();
    if (speaker == nullptr) {
        // A missing speaker is logged but does not keep the stream from starting.
        DEC_LOG(LEVEL_ERROR, "interface is null!");
    } else {
        (void)speaker->ActivateDevice(AUDIO_CODEC_DEFAULT_SPEAKER, true);
    }
    uint32_t ret = NuviAudioStartRcvStream(channelId_);
    if (ret != NUVI_AUDIO_OK) {
        DEC_LOG(LEVEL_ERROR, "audio decoder call api failed:%#x, channel:%#x!", ret, channelId_);
        // Leaves the status unchanged, so a later OnStart tries again.
        return;
    }
    ret = NuviAudioStreamConnect(channelId_, AUDIO_CODEC_LOCAL_OUTPUT);
    if (ret != NUVI_AUDIO_OK) {
        DEC_LOG(LEVEL_ERROR, "Start audio local play failed:%#x!", ret);
    }
    // Set even if the local connection failed, because the receive stream itself is running by
    // now.
    SetStatus(ZOrizaControl::RUNNING);
}

// Takes the channel off the local output but does not stop the receive stream, unlike OnStop. The
// status still becomes STOPPED, so the next OnStart runs its full sequence, including the
// connection undone here.
void AudioDecoder::OnSuspend(MediaStream* stream)
{
    (void)stream;
    DEC_NOTE;
    if (ControlStatus() != ZOrizaControl::RUNNING) {
        DEC_LOG(LEVEL_WARNING, "audio decoder is not running.");
        return;
    }
    const uint32_t ret = NuviAudioStreamDisconnect(channelId_, AUDIO_CODEC_LOCAL_OUTPUT);
    if (ret != NUVI_AUDIO_OK) {
        DEC_LOG(LEVEL_ERROR, "NuviAudioStreamDisconnect failed ret %d channelId %#x.", static_cast<int>(ret),
                channelId_);
    }
    SetStatus(ZOrizaControl::STOPPED);
}

// Does not test the status, so it can also finish a decoder that OnSuspend has already marked
// STOPPED.
void AudioDecoder::OnStop(MediaStream* stream)
{
    (void)stream;
    DEC_NOTE;
    SpeakerManagerInterface* speaker = Speaker();
    if (speaker == nullptr) {
        DEC_LOG(LEVEL_ERROR, "interface is null!");
        return;
    }
    // Playback is taken apart from the output side: submix, then local output, then the receive
    // stream.
    speaker->SubmixControl(channelId_, false);
    uint32_t ret = NuviAudioStreamDisconnect(channelId_, AUDIO_CODEC_LOCAL_OUTPUT);
    if (ret != NUVI_AUDIO_OK) {
        // Logged only, so that the receive stream is still stopped below.
        DEC_LOG(LEVEL_ERROR, "Stop audio play failed:%#x.", ret);
    }
    ret = NuviAudioStopRcvStream(channelId_);
    if (ret != NUVI_AUDIO_OK) {
        DEC_LOG(LEVEL_ERROR, "audio decoder call api failed:%#x, channel:%#x!", ret, channelId_);
        // The status is left as it was, since the stream may still be running.
        return;
    }
    SetStatus(ZOrizaControl::STOPPED);
}

// Releases what hangs on the channel before the channel itself: queues, sources, codec. The
// channel must go last because the calls before it still use channelId_. A failing step is logged
// and the rest goes on, so one error does not hold back the remaining resources.
void AudioDecoder::OnDestroy()
{
    DEC_NOTE;
    for (uint32_t queue : {rtpBuf_, rtpQueue_, rtcpQueue_}) {
        // An id of 0 is taken to mean that no queue was connected.
        if (queue != 0) {
            (void)NuviAudioDestroyRtpPacktBuf(queue);
        }
    }
    DisconnectAllSource();
    uint32_t ret = NuviAudioDelRcvCodec(channelId_);
    if (ret != NUVI_AUDIO_OK) {
        DEC_LOG(LEVEL_ERROR, "audio dec call fun failed:%#x, channel:%#x!", ret, channelId_);
    }
    ret = NuviAudioDelRcvChannel(channelId_);
    if (ret != NUVI_AUDIO_OK) {
        DEC_LOG(LEVEL_ERROR, "del audio decoder channel failed:%#x", ret);
    }
}

std::string AudioDecoder::Print()
{
    // The longest text, with a full 32-bit channel id and delay, is 58 characters, so it is not
    // cut off.
    char text[96];
    if (snprintf(text, sizeof(text), "channelId: %#x AudDelay[enable: %u time: %u]", channelId_,
                 delayEnable_ ? 1u : 0u, delayTime_) < 0) {
        return "get AudioDecoder ChannelId failed!";
    }
    return text;
}

// Connects another audio port into this decoder's channel. The port is an int in the interface;
// the cast keeps its bits, so handles above the int range survive.
unsigned AudioDecoder::AddSource(int port)
{
    DEC_NOTE;
    const uint32_t src = static_cast<uint32_t>(port);
    if (NuviAudioStreamConnect(src, channelId_) != NUVI_AUDIO_OK) {
        DEC_LOG(LEVEL_ERROR, "add fail src[%#x] dst[%#x].", src, channelId_);
        return AUDIO_CODEC_FAIL;
    }
    DEC_LOG(LEVEL_INFO, "NuviAudioStreamConnect src[%#x] dst[%#x].", src, channelId_);
    // Recorded only after the connection succeeded, so sources_ lists ports that
    // DisconnectAllSource has to undo.
    sources_.push_back(src);
    return 0;
}

unsigned AudioDecoder::DelSource(int port)
{
    DEC_NOTE;
    const uint32_t src = static_cast<uint32_t>(port);
    if (NuviAudioStreamDisconnect(src, channelId_) != NUVI_AUDIO_OK) {
        DEC_LOG(LEVEL_ERROR, "del fail src[%#x] dst[%#x].", src, channelId_);
        return AUDIO_CODEC_FAIL;
    }
    // Not reached when disconnecting fails, so the source stays listed and OnDestroy tries it
    // again. The call removes all entries equal to src.
    sources_.remove(src);
    DEC_LOG(LEVEL_INFO, "NuviAudioStreamDisconnect src[%#x] dst[%#x].", src, channelId_);
    return 0;
}

// Leaves sources_ as it is, which lets ConnectAllSource restore the same connections afterwards.
// Errors are logged and do not end the loop.
void AudioDecoder::DisconnectAllSource()
{
    for (uint32_t src : sources_) {
        const uint32_t ret = NuviAudioStreamDisconnect(src, channelId_);
        DEC_LOG(LEVEL_INFO, "NuviAudioStreamDisconnect ret[%d] src[%#x] dst[%#x]", static_cast<int>(ret), src,
                channelId_);
    }
}

void AudioDecoder::ConnectAllSource()
{
    for (uint32_t src : sources_) {
        const uint32_t ret = NuviAudioStreamConnect(src, channelId_);
        DEC_LOG(LEVEL_INFO, "NuviAudioStreamConnect ret[%d] src[%#x] dst[%#x]", static_cast<int>(ret), src,
                channelId_);
    }
}

unsigned AudioDecoder::SendDtmf(const std::vector<char>& digits, unsigned pt, unsigned dialType)
{
    (void)digits;
    (void)pt;
    (void)dialType;
    DEC_LOG(LEVEL_ERROR, "Not used. Used encoder instead.");
    return AUDIO_CODEC_FAIL;
}

unsigned AudioDecoder::SetRemotePktLost(AudioCodec::RealInfo& info)
{
    (void)info;
    return 0;
}

void AudioDecoder::RecvPayloadConflict(ZOrizaControl& channel, unsigned char payload)
{
    (void)channel;
    (void)payload;
    DEC_LOG(LEVEL_WARNING, "payload conflict is not supported, audio decoder!");
}

// Takes the total delay from the manager. An unchanged value costs no client call.
void AudioDecoder::UpdateAudioDelay(uint32_t delayMs)
{
    if (delayMs == delayTime_) {
        DEC_TRACE(LEVEL_INFO, "AudDelay. DelayEnable[%u] delayTime[%u] not change for channelId %#x.",
                  delayEnable_ ? 1u : 0u, delayTime_, channelId_);
        return;
    }
    // Stored ahead of the switch test: with the delay off the value just waits until ApplyParam
    // handles DELAY_ENABLE.
    delayTime_ = delayMs;
    if (!delayEnable_) {
        DEC_TRACE(LEVEL_INFO, "AudDelay. DelayEnable[%u] not Enable. delayTime[%u] for channelId %#x.", 0u,
                  delayTime_, channelId_);
        return;
    }
    const uint32_t ret = NuviAudioStreamDelay(channelId_, delayTime_);
    if (ret != NUVI_AUDIO_OK) {
        DEC_LOG(LEVEL_ERROR, "AudDelay. NuviAudioStreamDelay error%u. delayTimeMs:%u channelId:%#x", ret, delayTime_,
                channelId_);
        return;
    }
    DEC_TRACE(LEVEL_INFO, "AudDelay. NuviAudioStreamDelay succeed. delayTimeMs:%u channelId:%#x", delayTime_,
              channelId_);
}

/* ---- manager ---- */

AudioDecoderManager::AudioDecoderManager() : Media(AUDIO_DECODER_MEDIA_ID, AUDIO_DECODER_MEDIA_NAME) {}

AudioDecoderManager::~AudioDecoderManager() = default;

MediaInterface::AsInterface* AudioDecoderManager::Interfaces()
{
    return static_cast<AudioCodecManagerInterface*>(this);
}

// Capabilities come from the engine and not from existing decoders; maxChannel is left as the
// caller set it.
unsigned AudioDecoderManager::GetCapabilty(std::vector<std::unique_ptr<AudioCodec>>& list, unsigned& maxChannel)
{
    (void)maxChannel;
    return AudioCodecReadCapability(list);
}

void AudioDecoderManager::BandwidthNotify(unsigned channel, unsigned bandwidth)
{
    (void)channel;
    (void)bandwidth;
}

void AudioDecoderManager::SetMemcDelay(unsigned delayMs)
{
    memcDelay_ = delayMs;
    UpdateAudioDelay();
}

// Recomputes the total and hands it to each decoder: a memcDelay_ of 30 and an avSync_ of 20 give
// 50. The lock keeps CreateControl and DestoryControl from running on another thread during the
// walk.
void AudioDecoderManager::UpdateAudioDelay()
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    for (ZOrizaControl* control : GetController()) {
        // Controls of another type yield null and are passed over.
        auto* decoder = dynamic_cast<AudioDecoder*>(control);
        if (decoder != nullptr) {
            decoder->UpdateAudioDelay(memcDelay_ + avSync_);
        }
    }
}

void AudioDecoderManager::OnRegisterMedia(const Parameters& parameters)
{
    (void)parameters;
    // Registered before the first read, so a change that arrives in between is still reported.
    MediaConfigAddValueListener(AUDIO_AVSYNC_KEY, *this);
    avSync_ = static_cast<uint32_t>(MediaConfigGetIntValue(AUDIO_AVSYNC_KEY));
    MGR_LOG(LEVEL_INFO, "register succeed!");
}

void AudioDecoderManager::OnDeregisterMedia() { MGR_LOG(LEVEL_INFO, "unregister succeed!"); }

void AudioDecoderManager::OnValueChange(std::string key, std::string value)
{
    MGR_LOG(LEVEL_INFO, "key %s value %s", key.c_str(), value.c_str());
    // The listener may be told about other keys; those must not trigger a walk over the decoders.
    if (key != AUDIO_AVSYNC_KEY) {
        return;
    }
    // Read again from the configuration as an integer, so the text passed in serves the log only.
    avSync_ = static_cast<uint32_t>(MediaConfigGetIntValue(AUDIO_AVSYNC_KEY));
    UpdateAudioDelay();
}

// Returns null when memory runs out. Otherwise the decoder is only constructed; its channel does
// not exist until OnCreate.
MediaControl* AudioDecoderManager::CreateControl(unsigned id)
{
    (void)id;
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    AudioDecoder* decoder = new (std::nothrow) AudioDecoder(*this);
    if (decoder == nullptr) {
        MGR_LOG(LEVEL_ERROR, "audio decoder new failed!");
        return nullptr;
    }
    // Gives the new decoder the current total at once, because UpdateAudioDelay otherwise runs
    // only when one of the two parts is set or changes.
    decoder->UpdateAudioDelay(memcDelay_ + avSync_);
    return decoder;
}

// The control must come from CreateControl, as it is deleted here, and the reference is dead
// afterwards. Holding the lock keeps the delay walk from using a decoder while it is being
// deleted.
void AudioDecoderManager::DestoryControl(MediaControl& control)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    delete &control;
}
