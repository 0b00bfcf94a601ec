/*
 * The audio encoder control and its manager: a send channel of the audio
 * server driven through the audio client. Control operations and the
 * bandwidth events (handed over by the init module) run on the media-control
 * server's task.
 *
 * Lock order: a stream's own lock, then the manager's recursive mutex. The
 * manager walks its controls under its mutex and calls the observers (the
 * streams) after releasing it.
 */
#include "audio_encoder.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <new>

#include "media_logger.h"
#include "media_utils.h"
#include "nuvi_audio.h"

// The log helpers are macros because __func__ and __LINE__ must expand at the call site; inside a
// function they would name the helper itself. The level is pasted after MediaLogger::, so callers
// pass the bare name, such as LEVEL_ERROR.
#define ENC_LOG(level, ...) MediaLogger::LogPrint(MediaLogger::level, __func__, "AudioEncoder", __LINE__, __VA_ARGS__)
#define ENC_TRACE(level, ...) \
    MediaLogger::TracePrint(MediaLogger::level, __func__, "AudioEncoder", __LINE__, __VA_ARGS__)
// Declares a local object called note that lives to the end of the enclosing scope, so use it once
// per scope and as a statement of its own.
#define ENC_NOTE InvokeNote note("AudioEncoder", __func__, __LINE__)
#define MGR_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "AudioEncoderManager", __LINE__, __VA_ARGS__)

namespace {

const int kStreamSlots = 2;

// Compares the class part of the peer's media type, so every media id of the channel class passes,
// not one particular id.
bool IsRtpChannel(MediaControl& peer)
{
    return MediaClassIndex(static_cast<unsigned>(peer.MediaType())) == MEDIA_CLASS_CHANNEL;
}

} // namespace

AudioEncoder::AudioEncoder(AudioEncoderManager& manager) : MediaControl(manager, kStreamSlots) {}

AudioEncoder::~AudioEncoder() = default;

// The cast picks the AudioCodecInterface base of an object with several bases, so a caller that
// casts the result back to that interface gets the right address.
MediaInterface::AsInterface* AudioEncoder::Interfaces() { return static_cast<AudioCodecInterface*>(this); }

unsigned AudioEncoder::GetChannelId() { return channelId_; }

std::unique_ptr<AudioCodec> AudioEncoder::NewParameters()
{
    // With std::nothrow a failed allocation gives an empty pointer rather than an exception, so
    // callers must test the result.
    return std::unique_ptr<AudioCodec>(new (std::nothrow) AudioCodecImpl());
}

// Opens the send channel whose id nearly every other method passes to the audio server, so it has
// to succeed before they are of use. On failure it returns -1 and leaves the status as it was.
int AudioEncoder::OnCreate()
{
    ENC_NOTE;
    const uint32_t ret = NuviAudioCreateSendChannel(&channelId_);
    if (ret != NUVI_AUDIO_OK) {
        ENC_LOG(LEVEL_ERROR, "audio encoder, call api failed:%#x", ret);
        return -1;
    }
    SetStatus(ZOrizaControl::CREATED);
    return 0;
}

// Takes the three queue ids in a fixed order: encoder RTP, the other RTP queue, encoder RTCP. Only
// the first and the last are bound to the send channel here; the middle one is kept so that
// OnDestroy can destroy it. Too short a list or a peer of another class changes nothing.
void AudioEncoder::ConnectQueue(std::vector<unsigned>& queueIds, MediaControl& peer)
{
    ENC_NOTE;
    if (!IsRtpChannel(peer)) {
        ENC_LOG(LEVEL_ERROR, "audio enc, class type:%d error!", peer.MediaType() & 0x0F000000);
        return;
    }
    if (queueIds.size() < AUDIO_CODEC_QUEUE_IDS) {
        ENC_LOG(LEVEL_ERROR, "queue num not correct! given:%d, need:3", static_cast<int>(queueIds.size()));
        return;
    }
    // The ids are stored before any server call, so even when a binding below fails and the method
    // returns early, OnDestroy still destroys all three queues.
    enc2RtpBuffer_ = queueIds[0];
    rtpBuffer_ = queueIds[1];
    enc2RtcpBuffer_ = queueIds[2];
    if (NuviAudioSetEncRtpPacktBufId(channelId_, AUDIO_CODEC_QUEUE_RTP, enc2RtpBuffer_) != NUVI_AUDIO_OK) {
        ENC_LOG(LEVEL_ERROR, "audio enc, set rtp bufId:%#x failed!", enc2RtpBuffer_);
        return;
    }
    (void)NuviAudioActivateRtpPacktBuf(channelId_, AUDIO_CODEC_QUEUE_RTP, enc2RtpBuffer_, 1);
    if (NuviAudioSetEncRtpPacktBufId(channelId_, AUDIO_CODEC_QUEUE_RTCP, enc2RtcpBuffer_) != NUVI_AUDIO_OK) {
        ENC_LOG(LEVEL_ERROR, "audio enc, set rtcp bufId:%#x failed!", enc2RtcpBuffer_);
        return;
    }
    (void)NuviAudioActivateRtpPacktBuf(channelId_, AUDIO_CODEC_QUEUE_RTCP, enc2RtcpBuffer_, 1);
    ENC_TRACE(LEVEL_INFO, "rtpBuffer=%#x enc2RtpBuffer=%#x enc2RtcpBuffer=%#x", rtpBuffer_, enc2RtpBuffer_,
              enc2RtcpBuffer_);
}

void AudioEncoder::SetParam(Parameters& parameters)
{
    // The pointer form of dynamic_cast yields null for a record of another type, which becomes
    // AUDIO_CODEC_FAIL instead of an exception.
    auto* codec = dynamic_cast<AudioCodec*>(&parameters);
    lastParamStatus_ = codec != nullptr ? ApplyParam(*codec) : AUDIO_CODEC_FAIL;
}

unsigned AudioEncoder::UpdateToAudioCodec(AudioCodec& parameters)
{
    // SetParam returns nothing, so the result travels through lastParamStatus_; read it before
    // another SetParam overwrites it.
    SetParam(parameters);
    return lastParamStatus_;
}

// Copies the caller's settings into codecParam_, converts them to the server's record, then sends
// gain, FEC and codec in turn. Only the codec call decides the result: if the gain call fails and
// the codec call succeeds, the failure is logged and 0 is returned.
unsigned AudioEncoder::ApplyParam(AudioCodec& parameters)
{
    ENC_NOTE;
    AudioCodecImpl::CopyRecord(parameters, codecParam_);
    // Set after the copy, so the record says send whatever direction the copy left in it.
    codecParam_.SetDir(AudioCodec::DIR_SEND);
    // Cleared first, so a field that FillCodecParam doesn't write reaches the server as zero
    // rather than as stack content.
    NuviAudioCodecParam record;
    memset(&record, 0, sizeof(record));
    (void)codecParam_.FillCodecParam(record);
    if (codecParam_.IsSet(AudioCodec::GAIN)) {
        const uint32_t ret = NuviAudioStreamGain(channelId_, codecParam_.gain);
        if (ret != NUVI_AUDIO_OK) {
            ENC_LOG(LEVEL_ERROR, "set gain %d error, ret = %d", static_cast<int>(codecParam_.gain),
                    static_cast<int>(ret));
        }
    }
    // The separate FEC call is made only for a set FEC field of version AUDIO_NET_CAP_FEC2, and
    // reduces the flag to 0 or 1: a fecFlag of 4 would be sent as 1.
    if (codecParam_.IsSet(AudioCodec::FEC) && codecParam_.fec.version == AUDIO_NET_CAP_FEC2) {
        (void)NuviAudioSetFec(channelId_, record.fecFlag != 0 ? 1 : 0);
    }
    const uint32_t ret = NuviAudioSetSendCodec(channelId_, &record);
    if (ret != NUVI_AUDIO_OK) {
        ENC_LOG(LEVEL_ERROR, "set send codec failed:%#x", ret);
        return AUDIO_CODEC_FAIL;
    }
    return 0;
}

unsigned AudioEncoder::UpdateFromAudioCodec(AudioCodec& parameters)
{
    (void)parameters;
    ENC_LOG(LEVEL_INFO, "get param succeed!");
    return 0;
}

unsigned AudioEncoder::UpdateRealFromAudioCodec(AudioCodec& parameters)
{
    ENC_NOTE;
    // The array is sized in bytes by AUDIO_CODEC_ENC_PARAM_LEN and divided into 32-bit words; the
    // server call is given no length, so the two must stay in step.
    uint32_t words[AUDIO_CODEC_ENC_PARAM_LEN / sizeof(uint32_t)] = {};
    const uint32_t ret = NuviAudioGetEncParamInfo(channelId_, words);
    if (ret != NUVI_AUDIO_OK) {
        ENC_LOG(LEVEL_ERROR, "NuviAudioGetEncParamInfo failed:%#x!", ret);
        return AUDIO_CODEC_FAIL;
    }
    /* Only the protocol word is known to mean the same as the decoder's. */
    parameters.codecInfo.codecType = AudioProtocolToMedia(words[0]);
    parameters.Set(AudioCodec::CODEC_INFO);
    return 0;
}

void AudioEncoder::OnStart(MediaStream* stream)
{
    (void)stream;
    ENC_NOTE;
    // A second start is only a warning. After a failed start the status is not RUNNING, so the
    // call can simply be repeated; the same holds for a start after OnStop.
    if (ControlStatus() == ZOrizaControl::RUNNING) {
        ENC_LOG(LEVEL_WARNING, "audio encoder has been started.");
        return;
    }
    const uint32_t ret = NuviAudioStartSendStream(channelId_);
    if (ret != NUVI_AUDIO_OK) {
        ENC_LOG(LEVEL_ERROR, "audio encoder start send failed:%#x", ret);
        return;
    }
    SetStatus(ZOrizaControl::RUNNING);
}

void AudioEncoder::OnStop(MediaStream* stream)
{
    (void)stream;
    ENC_NOTE;
    if (ControlStatus() != ZOrizaControl::RUNNING) {
        ENC_LOG(LEVEL_WARNING, "audio encoder has been stop.");
        return;
    }
    const uint32_t ret = NuviAudioStopSendStream(channelId_);
    if (ret != NUVI_AUDIO_OK) {
        ENC_LOG(LEVEL_ERROR, "stop failed:%#x", ret);
        // The status stays RUNNING here, so a later OnStop tries again instead of being turned
        // away by the check above.
        return;
    }
    SetStatus(ZOrizaControl::STOPPED);
}

// Releases what hangs on the channel first, and the channel last, since the source and codec calls
// still need its id. Each step runs even if an earlier one failed, so one error doesn't keep the
// rest from being released.
void AudioEncoder::OnDestroy()
{
    ENC_NOTE;
    for (uint32_t queue : {rtpBuffer_, enc2RtpBuffer_, enc2RtcpBuffer_}) {
        // Zero is the initial value of the fields and means that ConnectQueue never stored a
        // queue.
        if (queue != 0) {
            (void)NuviAudioDestroyRtpPacktBuf(queue);
        }
    }
    DisconnectAllSource();
    uint32_t ret = NuviAudioDelSendCodec(channelId_);
    if (ret != NUVI_AUDIO_OK) {
        ENC_LOG(LEVEL_ERROR, "del send encoder failed:%#x", ret);
    }
    ret = NuviAudioDelSendChannel(channelId_);
    if (ret != NUVI_AUDIO_OK) {
        ENC_LOG(LEVEL_ERROR, "del send encoder failed:%#x", ret);
    }
}

std::string AudioEncoder::Print()
{
    char text[64];
    if (snprintf(text, sizeof(text), "channelId: %#x", channelId_) < 0) {
        return "get AudioEncoder ChannelId failed!";
    }
    return text;
}

// Counts users per port, so the server sees one connection however many ask. Adding port 5 twice
// connects once and leaves a count of 2; the first DelSource(5) lowers it to 1 and returns 0, the
// second disconnects and removes the entry. A port is listed only after its connection succeeded.
unsigned AudioEncoder::AddSource(int port)
{
    ENC_NOTE;
    const uint32_t src = static_cast<uint32_t>(port);
    for (ConnectedPort& entry : sources_) {
        if (entry.port == src) {
            entry.count++;
            ENC_LOG(LEVEL_INFO, "input[%#x] is already displaying.", src);
            return 0;
        }
    }
    if (NuviAudioStreamConnect(src, channelId_) != NUVI_AUDIO_OK) {
        ENC_LOG(LEVEL_ERROR, "add fail src[%#x] dst[%#x].", src, channelId_);
        return AUDIO_CODEC_FAIL;
    }
    ENC_LOG(LEVEL_INFO, "NuviAudioStreamConnect src[%#x] dst[%#x]", src, channelId_);
    sources_.push_back(ConnectedPort{src, 1});
    return 0;
}

unsigned AudioEncoder::DelSource(int port)
{
    ENC_NOTE;
    const uint32_t src = static_cast<uint32_t>(port);
    auto entry = std::find_if(sources_.begin(), sources_.end(), [src](const ConnectedPort& p) { return p.port == src; });
    if (entry == sources_.end()) {
        return AUDIO_CODEC_FAIL;
    }
    // The count can already be 0 when an earlier disconnect failed and left the entry in place.
    // The test keeps the unsigned value from wrapping, so that a repeated call goes straight to
    // the disconnect again.
    if (entry->count > 0) {
        entry->count--;
    }
    if (entry->count > 0) {
        ENC_LOG(LEVEL_INFO, "input[%#x] is occupied by times[%u].", src, entry->count);
        return 0;
    }
    if (NuviAudioStreamDisconnect(src, channelId_) != NUVI_AUDIO_OK) {
        ENC_LOG(LEVEL_ERROR, "del fail src[%#x] dst[%#x].", src, channelId_);
        return AUDIO_CODEC_FAIL;
    }
    sources_.erase(entry);
    return 0;
}

// Leaves the list and its counts untouched, which is what lets ConnectAllSource join the same
// ports again. Failures are logged and the loop goes on.
void AudioEncoder::DisconnectAllSource()
{
    for (const ConnectedPort& entry : sources_) {
        const uint32_t ret = NuviAudioStreamDisconnect(entry.port, channelId_);
        ENC_LOG(LEVEL_INFO, "NuviAudioStreamDisconnect ret[%d] src[%#x] dst[%#x]", static_cast<int>(ret), entry.port,
                channelId_);
    }
}

void AudioEncoder::ConnectAllSource()
{
    for (const ConnectedPort& entry : sources_) {
        const uint32_t ret = NuviAudioStreamConnect(entry.port, channelId_);
        ENC_LOG(LEVEL_INFO, "NuviAudioStreamConnect ret[%d] src[%#x] dst[%#x]", static_cast<int>(ret), entry.port,
                channelId_);
    }
}

unsigned AudioEncoder::SendDtmf(const std::vector<char>& digits, unsigned pt, unsigned dialType)
{
    ENC_NOTE;
    // Bounds the copy into the request's digit array below; exactly AUDIO_CODEC_DTMF_MAX digits
    // are still accepted.
    if (digits.size() > AUDIO_CODEC_DTMF_MAX) {
        ENC_LOG(LEVEL_ERROR, "dial.numberLen[%u] is error!", static_cast<unsigned>(digits.size()));
        return AUDIO_CODEC_FAIL;
    }
    AudioDtmfRequest request;
    memset(&request, 0, sizeof(request));
    request.numberLen = static_cast<uint32_t>(digits.size());
    request.pt = pt;
    request.dialUpType = dialType;
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes. The request is still sent, with numberLen 0.
    if (!digits.empty()) {
        memcpy(request.number, digits.data(), digits.size());
    }
    ENC_LOG(LEVEL_INFO, "pt[%u], dialUpType[%d], numberLen[%u]", request.pt, static_cast<int>(request.dialUpType),
            request.numberLen);
    const uint32_t ret = NuviAudioSendDtmf(&request);
    if (ret != NUVI_AUDIO_OK) {
        ENC_LOG(LEVEL_ERROR, "NuviAudioSendDtmf failed:%#x", ret);
        return AUDIO_CODEC_FAIL;
    }
    ENC_LOG(LEVEL_INFO, "NuviAudioSendDtmf succeed!");
    return 0;
}

unsigned AudioEncoder::SetRemotePktLost(AudioCodec::RealInfo& info)
{
    AudioPktLossInfo loss;
    memset(&loss, 0, sizeof(loss));
    // The server takes the send channel id as the port the loss belongs to; of the caller's info
    // only lossRatio is used.
    loss.port = channelId_;
    loss.lossRatio = info.lossRatio;
    const uint32_t ret = NuviAudioSetRemotePktLossInfo(&loss);
    if (ret != NUVI_AUDIO_OK) {
        ENC_LOG(LEVEL_ERROR, "Audio set remote lost failed:%#x!", ret);
        return AUDIO_CODEC_FAIL;
    }
    return 0;
}

void AudioEncoder::RecvBandwidthNotify(int bandwidth)
{
    // Passes the encoder itself along, so an observer attached to several can tell which one the
    // bandwidth is for.
    ForEachObserver<AudioEncoderNotify>(
        [this, bandwidth](AudioEncoderNotify& notify) { notify.RecvBandwidthNotify(*this, bandwidth); });
}

/* ---- manager ---- */

AudioEncoderManager::AudioEncoderManager() : Media(AUDIO_ENCODER_MEDIA_ID, AUDIO_ENCODER_MEDIA_NAME) {}

AudioEncoderManager::~AudioEncoderManager() = default;

MediaInterface::AsInterface* AudioEncoderManager::Interfaces()
{
    return static_cast<AudioCodecManagerInterface*>(this);
}

unsigned AudioEncoderManager::GetCapabilty(std::vector<std::unique_ptr<AudioCodec>>& list, unsigned& maxChannel)
{
    (void)maxChannel;
    return AudioCodecReadCapability(list);
}

// Works in two steps: matching encoders are gathered under the manager's mutex, then notified once
// the inner block has released it. Calling observers inside the block would take a stream's lock
// after the manager's, the reverse of the lock order, and could deadlock.
void AudioEncoderManager::BandwidthNotify(unsigned channel, unsigned bandwidth)
{
    std::vector<AudioEncoder*> targets;
    {
        std::lock_guard<std::recursive_mutex> guard(GetLock());
        for (ZOrizaControl* control : GetController()) {
            auto* encoder = dynamic_cast<AudioEncoder*>(control);
            if (encoder != nullptr && encoder->GetChannelId() == channel) {
                targets.push_back(encoder);
            }
        }
    }
    /* Controls close on this task only: the ones found stay meanwhile. */
    for (AudioEncoder* encoder : targets) {
        encoder->RecvBandwidthNotify(static_cast<int>(bandwidth));
    }
}

void AudioEncoderManager::SetMemcDelay(unsigned delayMs) { (void)delayMs; }

void AudioEncoderManager::OnRegisterMedia(const Parameters& parameters)
{
    (void)parameters;
    MGR_LOG(LEVEL_INFO, "on register audio succeed!");
}

void AudioEncoderManager::OnDeregisterMedia() { MGR_LOG(LEVEL_INFO, "on deregister audio succeed!"); }

// Only allocates the object; the server channel comes later, in OnCreate. Null is returned when
// memory runs out, and a control made here is freed by DestoryControl.
MediaControl* AudioEncoderManager::CreateControl(unsigned id)
{
    (void)id;
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    AudioEncoder* encoder = new (std::nothrow) AudioEncoder(*this);
    if (encoder == nullptr) {
        MGR_LOG(LEVEL_ERROR, "create controller failed!");
    }
    return encoder;
}

// The encoder's destructor releases nothing at the audio server, so OnDestroy must have run before
// this. The reference is dangling once the call returns.
void AudioEncoderManager::DestoryControl(MediaControl& control)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    delete &control;
}
