/*
 * The audio send stream and its group. The group builds a stream as every
 * stream module does (id, allocation, chain, queues; a failed build is
 * released); the stream starts microphone, RTP channel and encoder and
 * then connects the audio ports the encoder mixes.
 *
 * Runs on the media-control server task; encoder, configuration and device
 * events come on their modules' threads and copy the observer list under
 * the stream subject's lock.
 */
#include "audio_enc_stream.h"

#include <string.h>

#include <mutex>
#include <new>
#include <vector>

#include "audio_stream_internal.h"
#include "media_capability.h"
#include "media_device.h"
#include "media_utils.h"
#include "nuvi_audio.h"

// Sends captured audio by chaining microphone, encoder and RTP channel, with the last two joined
// by a data and a control queue. CreateController builds the chain, connects it and then
// subscribes to events; DoStart brings it up and Stop takes it down. Besides the chain, the
// encoder has a set of source ports: the Enable methods turn devices or port names into port
// numbers and hand them to EnableSource. lineIn_ and virtualMicPort_ remember what was switched
// on, so that it can be undone. While the stream lives, configuration and video source events
// adjust the ports, and RTP reports go on to the observers or the encoder.
#define ENC_LOG(level, ...) AUD_STREAM_LOG("AudioEncStream", level, __VA_ARGS__)
#define GROUP_LOG(level, ...) AUD_STREAM_LOG("AudioEncStreamGroup", level, __VA_ARGS__)

namespace {

/* Audio port names of the microphone manager. */
const char kMainMicPort[] = "AUTOMIC";
const char kScreenAudioPort[] = "Pontivar";
const char kLineInPort[] = "LINE IN";
const char kRcaPort[] = "RCA";

/* Kind of an audio input's capability record that is a built-in microphone. */
const uint32_t kBuiltInMic = 5;
/* More inputs than the audio server can report is a broken answer. */
const uint32_t kMaxInputs = 256;

} // namespace

/* ---- AudioEncStream ---- */

AudioEncStream::AudioEncStream(MediaStreamGroup& group, unsigned streamId)
    : MediaStream(group, streamId), group_(group)
{
    // Whether line-in is mixed depends on both values, so a change of either one must reach
    // OnValueChange.
    MediaConfigAddValueListener(AUDIO_LINEIN_TYPE_KEY, *this);
    MediaConfigAddValueListener(AUDIO_LINEIN_REMOTEOUT_KEY, *this);
}

// The configuration holds this object as a listener, so it has to be removed before the object is
// gone.
AudioEncStream::~AudioEncStream() { MediaConfigRemoveListener(*this); }

// Looked up anew on each call instead of being cached. The result can be null, and each caller
// here tests it.
MicManagerInterface* AudioEncStream::MicManager()
{
    return MediaInterface::InterfaceCast<MicManagerInterface>(ZOriza::GetMedia(static_cast<int>(DEVICE_MIC)));
}

// Creates the controls, connects the queues and subscribes to events, in that order. On -1 the
// controls made so far remain, and the group's CreateStream passes the stream to Release.
int AudioEncStream::CreateController(unsigned deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(Subject<ZOrizaStream>::GetLock());
    if (MediaStream::CreateControl(static_cast<int>(DEVICE_MIC), deviceId) == nullptr) {
        ENC_LOG(LEVEL_ERROR, "create mic control failed!");
        return -1;
    }
    MediaControl* encoder = MediaStream::CreateControl(MEDIA_AUDIO_ENCODER, 0u);
    if (encoder == nullptr) {
        ENC_LOG(LEVEL_ERROR, "create enc control failed!");
        return -1;
    }
    MediaControl* rtp = MediaStream::CreateControl(MEDIA_RTP_CHANNEL, 0u);
    if (rtp == nullptr) {
        ENC_LOG(LEVEL_ERROR, "create rtp control failed!");
        return -1;
    }
    RtpInterface* rtpInterface = MediaInterface::InterfaceCast<RtpInterface>(rtp);
    if (rtpInterface == nullptr) {
        ENC_LOG(LEVEL_ERROR, "rtpControl is not RtpInterface.");
        return -1;
    }
    rtpInterface->SetDirection(RtpParameters::SEND);
    rtpInterface->SetChannType(RtpParameters::AUDIO_CHAN);
    if (ConnectRtp2Enc() != 0) {
        ENC_LOG(LEVEL_INFO, "audio enc stream connect failed!");
        return -1;
    }
    // Subscribing comes last, so a build that failed above has not registered for these events.
    RtpNotify::Listen(*rtp);
    AudioEncoderNotify::Listen(*encoder);
    ZOriza* videoSource = ZOriza::GetMedia(static_cast<int>(DEVICE_VIDEO_SOURCE));
    // A missing video source is no error; the stream then just gets no source change events.
    if (videoSource != nullptr) {
        MediaDeviceNotify::Listen(*videoSource, MediaObserverInfo::ObserverInfo());
    }
    return 0;
}

// Here the RTP channel owns the queues, whereas in the receive stream the decoder does. Activating
// and destroying them must therefore go through the RTP control as well.
int AudioEncStream::ConnectRtp2Enc()
{
    MediaControl* rtp = GetControl(MEDIA_RTP_CHANNEL);
    if (rtp == nullptr) {
        ENC_LOG(LEVEL_ERROR, "get rtp control failed.");
        return -1;
    }
    MediaControl* encoder = GetControl(MEDIA_AUDIO_ENCODER);
    if (encoder == nullptr) {
        ENC_LOG(LEVEL_ERROR, "get audio enc control failed.");
        return -1;
    }
    // 0 stands for "no queue" in this class. Queues that exist are kept, and a repeated call
    // merely connects them again.
    if (dataQueue_ == 0) {
        int ret = rtp->CreateQueue(static_cast<unsigned>(MediaGetCapability("audio_enc_data_queue_num")), dataQueue_);
        if (ret == 0) {
            // The control queue is attempted just when the data queue succeeded, so ret holds the
            // code of the first failure, and that code is returned.
            ret = rtp->CreateQueue(static_cast<unsigned>(MediaGetCapability("audio_enc_ctrl_queue_num")), ctrlQueue_);
        }
        if (ret != 0) {
            ENC_LOG(LEVEL_ERROR, "audio enc create que failed:%d!", ret);
            return ret;
        }
    }
    // Both ends get the same list, with the buffer pool between the queues: data queue 5, pool 9
    // and control queue 6 give {5, 9, 6}.
    std::vector<unsigned> queues = {dataQueue_};
    RtpInterface* rtpInterface = MediaInterface::InterfaceCast<RtpInterface>(rtp);
    if (rtpInterface != nullptr) {
        queues.push_back(rtpInterface->GetBufferPool());
    }
    queues.push_back(ctrlQueue_);
    encoder->ConnectQueue(queues, *rtp);
    rtp->ConnectQueue(queues, *encoder);
    return 0;
}

void AudioEncStream::Start() { (void)DoStart(); }

// The order is microphone, RTP channel, queues, encoder, ports. RUNNING is reported after all of
// these, and OnSourceChange relies on that state to tell whether there are ports to switch.
int AudioEncStream::DoStart()
{
    InvokeNote note("AudioEncStream", __func__, __LINE__);
    MediaControl* mic = GetInput();
    if (mic == nullptr) {
        ENC_LOG(LEVEL_ERROR, "get mic control failed.");
        return -1;
    }
    if (!AudioStreamStartControl(*mic, *this)) {
        ENC_LOG(LEVEL_ERROR, "mic start audio failed:%#x!", static_cast<unsigned>(mic->ControlStatus()));
        return -1;
    }
    MediaControl* rtp = GetControl(MEDIA_RTP_CHANNEL);
    if (rtp == nullptr) {
        ENC_LOG(LEVEL_ERROR, "get rtp control failed.");
        return -1;
    }
    if (!AudioStreamStartControl(*rtp, *this)) {
        ENC_LOG(LEVEL_ERROR, "audio enc start rtp failed:%#x!", static_cast<unsigned>(rtp->ControlStatus()));
        return -1;
    }
    // Activated before the encoder starts, so the queues are already open when it begins to
    // produce data.
    rtp->ActivateQueue(dataQueue_, true);
    rtp->ActivateQueue(ctrlQueue_, true);
    MediaControl* encoder = GetControl(MEDIA_AUDIO_ENCODER);
    if (encoder == nullptr) {
        ENC_LOG(LEVEL_ERROR, "get audio enc control failed.");
        return -1;
    }
    if (!AudioStreamStartControl(*encoder, *this)) {
        ENC_LOG(LEVEL_ERROR, "audio enc start audio failed:%#x!", static_cast<unsigned>(encoder->ControlStatus()));
        return -1;
    }
    // From here on nothing fails the start: a port that cannot be connected is logged, and the
    // stream runs with the remaining sources.
    EnableAudioStream(DEVICE_MIC, true);
    EnableAudioStream(DEVICE_VIDEO_SOURCE, true);
    EnableLineInMic(NeedLineInConnect());
    EnablePontivar(true);
    if (StreamType() == AUD_PLAY_STREAM) {
        AudioStreamLowPwrWakeUp();
    }
    RunStatusNotify(RUNNING);
    return 0;
}

// Tolerates missing controls, since each one is looked up and tested separately. The ports are
// removed through the encoder's codec interface, so the encoder control must still exist at that
// point, though it has been stopped.
void AudioEncStream::Stop()
{
    InvokeNote note("AudioEncStream", __func__, __LINE__);
    MediaControl* mic = GetInput();
    if (mic != nullptr) {
        mic->OnStop(this);
    }
    MediaControl* encoder = GetControl(MEDIA_AUDIO_ENCODER);
    if (encoder != nullptr) {
        encoder->OnStop(this);
    }
    MediaControl* rtp = GetControl(MEDIA_RTP_CHANNEL);
    if (rtp != nullptr) {
        rtp->OnStop(this);
        rtp->ActivateQueue(dataQueue_, false);
        rtp->ActivateQueue(ctrlQueue_, false);
    }
    EnableAudioStream(DEVICE_MIC, false);
    EnableAudioStream(DEVICE_VIDEO_SOURCE, false);
    // This and the next call do nothing if line-in was not on or no virtual port is held.
    EnableLineInMic(false);
    EnablePontivar(false);
    RunStatusNotify(STOP);
}

void AudioEncStream::Release()
{
    MediaControl* rtp = GetControl(MEDIA_RTP_CHANNEL);
    if (rtp != nullptr) {
        // After a failed build a queue may never have been created; its id is then still 0 and is
        // skipped.
        if (dataQueue_ != 0) {
            rtp->DestoryQueue(dataQueue_);
        }
        if (ctrlQueue_ != 0) {
            rtp->DestoryQueue(ctrlQueue_);
        }
    }
    group_.DestoryStream(StreamId()); /* deletes this */
}

std::string AudioEncStream::PrintStream()
{
    return AudioStreamPrint("[Audio Encoder Stream]\r\n", "queEnc2Rtp", StreamId(), static_cast<unsigned>(StreamType()),
                            dataQueue_, RunStatusString(), "get Audio Encoder Stream param failed!");
}

/* ---- audio ports ---- */

int AudioEncStream::EnableSource(unsigned port, bool on)
{
    // Common end of the port switching: EnableAudioStream, EnableLineInMic and EnablePontivar all
    // come here. The encoder does the mixing, so a port is added to or removed from its source
    // list; any nonzero code of the codec becomes -1.
    AudioCodecInterface* codec =
        MediaInterface::InterfaceCast<AudioCodecInterface>(GetController(MEDIA_AUDIO_ENCODER));
    if (codec == nullptr) {
        ENC_LOG(LEVEL_ERROR, "get audio enc control failed.");
        return -1;
    }
    const unsigned ret = on ? codec->AddSource(static_cast<int>(port)) : codec->DelSource(static_cast<int>(port));
    return ret == 0 ? 0 : -1;
}

// Translates a device id into a port number of the microphone manager. The main microphone and the
// screen input have fixed port names, the video source uses the name of the source currently
// selected, and other ids use the name in their device record. AUD_NO_PORT is returned when a
// needed interface or the device record is missing.
unsigned AudioEncStream::GetAudioChannelId(unsigned deviceId)
{
    MicManagerInterface* mic = MicManager();
    if (mic == nullptr) {
        ENC_LOG(LEVEL_ERROR, "micInterface nullpoint");
        return AUD_NO_PORT;
    }
    if (deviceId == DEVICE_MIC) {
        return mic->GetPortId(kMainMicPort);
    }
    if (deviceId == DEVICE_SCREEN_IN) {
        return mic->GetPortId(kScreenAudioPort);
    }
    if (deviceId == DEVICE_VIDEO_SOURCE) {
        VideoSouceManagerInterface* sources = MediaInterface::InterfaceCast<VideoSouceManagerInterface>(
            ZOriza::GetMedia(static_cast<int>(DEVICE_VIDEO_SOURCE)));
        if (sources == nullptr) {
            ENC_LOG(LEVEL_ERROR, "viSrcInterface nullpoint");
            return AUD_NO_PORT;
        }
        PortInfo* current = sources->GetCurSourceInfo();
        // Without a current source, control falls through to the general lookup below, which then
        // searches for the video source's own id.
        if (current != nullptr) {
            return mic->GetPortId(current->GetDeviceName());
        }
    }
    PortInfo* port = ZOrizaDevice::GetDeviceInfo(deviceId);
    if (port == nullptr) {
        ENC_LOG(LEVEL_ERROR, "no such deviceId[%#x]", deviceId);
        return AUD_NO_PORT;
    }
    return mic->GetPortId(port->GetDeviceName());
}

// Asks the audio engine on each call, so a change in the inputs is noticed. Errors also give
// false, and callers then treat the device as having no built-in microphone and go on to use the
// video source's audio.
bool AudioEncStream::IsInnerMicExisted()
{
    InvokeNote note("AudioEncStream", __func__, __LINE__);
    uint32_t count = 0;
    const u32 ret = NuviAudioGetInputDevNums(&count);
    if (ret == AUD_ERR_NO_ENGINE) {
        return false;  // no engine, no microphone
    }
    // Checked before count is used as a size: at most 256 records are allocated, however large the
    // reported number is.
    if (ret != 0 || count > kMaxInputs) {
        ENC_LOG(LEVEL_ERROR, "NuviAudioGetInputDevNums error");
        return false;
    }
    if (count == 0) {
        return false;
    }
    std::vector<uint8_t> records;
    records.resize(static_cast<size_t>(count) * NUVI_AUDIO_DEV_IN_CAPS_SIZE);
    if (NuviAudioGetInputDevCaps(count, records.data()) != 0) {
        ENC_LOG(LEVEL_ERROR, "NuviAudioGetInputDevCaps error");
        return false;
    }
    for (uint32_t i = 0; i < count; i++) {
        uint32_t kind = 0;
        // The kind is the first 4 bytes of a record; for i = 2 it is read at twice the record
        // size. memcpy is used because a byte buffer gives no promise of alignment for a uint32_t.
        memcpy(&kind, records.data() + static_cast<size_t>(i) * NUVI_AUDIO_DEV_IN_CAPS_SIZE, sizeof(kind));
        if (kind == kBuiltInMic) {
            return true;
        }
    }
    return false;
}

void AudioEncStream::EnableAudioStream(unsigned deviceId, bool on)
{
    // With a built-in microphone the video source's audio is left alone, for switching on and off
    // alike. The test covers just the general id; OnSourceChange passes ids of single sources and
    // makes the same check itself beforehand.
    if (deviceId == DEVICE_VIDEO_SOURCE && IsInnerMicExisted()) {
        return;
    }
    const unsigned port = GetAudioChannelId(deviceId);
    if (EnableSource(port, on) != 0) {
        ENC_LOG(LEVEL_ERROR, "enable audioIn[%#x][%u] failed, sourceDeviceId[%#x]", port, on ? 1u : 0u, deviceId);
    }
}

void AudioEncStream::EnablePontivar(bool on)
{
    MicManagerInterface* mic = MicManager();
    if (mic == nullptr) {
        ENC_LOG(LEVEL_ERROR, "micInterface nullpoint");
        return;
    }
    if (on) {
        MediaControl* input = GetInput();
        if (input == nullptr) {
            ENC_LOG(LEVEL_ERROR, "source nullpoint");
            return;
        }
        // The port is picked at run time for the current input device, so it is remembered:
        // switching off must remove this very port, and a new query might give another one.
        virtualMicPort_ = mic->GetAvailableVirtualMicPortId(input->GetDeviceId());
        if (virtualMicPort_ != AUD_NO_PORT && EnableSource(virtualMicPort_, true) != 0) {
            ENC_LOG(LEVEL_ERROR, "connect pontivar failed! port = %#x.", virtualMicPort_);
        }
        return;
    }
    if (virtualMicPort_ != AUD_NO_PORT) {
        if (EnableSource(virtualMicPort_, false) != 0) {
            ENC_LOG(LEVEL_ERROR, "connect pontivar failed! port = %#x.", virtualMicPort_);
        }
        // Forgetting the port makes a second switch-off do nothing.
        virtualMicPort_ = AUD_NO_PORT;
    }
}

bool AudioEncStream::NeedLineInConnect()
{
    // All three conditions must hold. With remote-out 1 and type 0, an AUD_ENC_STREAM connects
    // line-in; with type 1, or for an AUD_PLAY_STREAM, it does not.
    return MediaConfigGetIntValue(AUDIO_LINEIN_REMOTEOUT_KEY) == 1 && MediaConfigGetIntValue(AUDIO_LINEIN_TYPE_KEY) != 1 &&
           StreamType() == AUD_ENC_STREAM;
}

void AudioEncStream::EnableLineInMic(bool on)
{
    // Callers pass the wanted state without knowing the current one. Stopping here when nothing
    // changes keeps a repeated configuration event from adding the same ports twice.
    if (on == lineIn_) {
        return;
    }
    lineIn_ = on;
    MicManagerInterface* mic = MicManager();
    if (mic == nullptr) {
        ENC_LOG(LEVEL_ERROR, "micInterface nullpoint");
        return;
    }
    // Line-in and RCA are handled independently: a port that the manager does not know is skipped
    // without an error, and the other one is still switched.
    const unsigned lineIn = mic->GetPortId(kLineInPort);
    if (lineIn != AUD_NO_PORT && EnableSource(lineIn, on) != 0) {
        ENC_LOG(LEVEL_ERROR, "connect LineInmic failed! LineInmic port = %#x.", lineIn);
    }
    const unsigned rca = mic->GetPortId(kRcaPort);
    if (rca != AUD_NO_PORT && EnableSource(rca, on) != 0) {
        ENC_LOG(LEVEL_ERROR, "connect rcaMic failed! rcaMic port = %#x.", rca);
    }
}

void AudioEncStream::OnValueChange(std::string key, std::string value)
{
    (void)value;
    // The delivered value is not used, because the decision needs both keys; NeedLineInConnect
    // reads them from the configuration.
    if (key == AUDIO_LINEIN_TYPE_KEY || key == AUDIO_LINEIN_REMOTEOUT_KEY) {
        EnableLineInMic(NeedLineInConnect());
    }
}

// Moves the encoder from the old video source's port to the new one's. It acts just when the event
// concerns the video source, the id really changed, there is no built-in microphone and the stream
// is running; a stream that is not running selects its ports in DoStart.
void AudioEncStream::OnSourceChange(ZOriza& media, unsigned oldId, unsigned newId)
{
    if (static_cast<unsigned>(media.Type()) != DEVICE_VIDEO_SOURCE || oldId == newId || IsInnerMicExisted() ||
        RunStatus() != RUNNING) {
        ENC_LOG(LEVEL_INFO, "no need to change main audio stream.");
        return;
    }
    EnableAudioStream(oldId, false);
    EnableAudioStream(newId, true);
    // Has an effect only if the line-in decision differs from lineIn_.
    EnableLineInMic(NeedLineInConnect());
}

/* ---- events ---- */

void AudioEncStream::RecvBandwidthNotify(ZOrizaControl& control, int bandwidth)
{
    (void)control;
    // The lock is held while the observers run, so the list cannot change under another thread
    // that takes it; being recursive, it also lets an observer take it again on this thread.
    std::lock_guard<std::recursive_mutex> guard(Subject<ZOrizaStream>::GetLock());
    ForEachObserver<StreamCallback>([this, bandwidth](StreamCallback& observer) {
        // Built inside the lambda, so each observer gets its own list and cannot alter what the
        // next one sees. The whole bandwidth is given as a single flow with ssrc 0.
        std::vector<RtpParameters::Flow> flows(1);
        flows[0].ssrc = 0;
        flows[0].rate = static_cast<uint32_t>(bandwidth);
        observer.FlowRequest(*this, flows);
    });
}

// Passes the loss figures reported by the RTP channel on to the encoder. The codec's result is
// ignored, so a refusal leaves no trace here.
void AudioEncStream::RecvAdjustFec(ZOrizaControl& channel, RtpParameters::Fec& fec)
{
    (void)channel;
    ZOrizaControl* encoder = GetController(MEDIA_AUDIO_ENCODER);
    if (encoder == nullptr) {
        ENC_LOG(LEVEL_ERROR, "control is nullptr");
        return;
    }
    AudioCodecInterface* codec = MediaInterface::InterfaceCast<AudioCodecInterface>(encoder);
    if (codec == nullptr) {
        ENC_LOG(LEVEL_ERROR, "inter is nullptr");
        return;
    }
    // The two checks pin the record sizes, so a change to either structure stops the build instead
    // of passing unnoticed.
    static_assert(sizeof(RtpParameters::Fec) == 8, "the FEC adjustment is 8 bytes");
    static_assert(sizeof(AudioCodec::RealInfo) == 32, "the loss record is 32 bytes");
    /* The adjustment fills the record's first 8 bytes; the rest stays 0. */
    AudioCodec::RealInfo info;
    info.lossRatio = fec.lossRate;
    info.value = fec.consecutiveLost;
    (void)codec->SetRemotePktLost(info);
}

/* ---- AudioEncStreamGroup ---- */

AudioEncStreamGroup::AudioEncStreamGroup(int type) : MediaStreamGroup(type, AUD_ENC_STREAM_SLOTS) {}

// Called in this destructor, while virtual calls from CleanUp still reach this class's
// DestoryStream.
AudioEncStreamGroup::~AudioEncStreamGroup() { CleanUp(); }

// The cast selects the overload that takes a device id; the int overload just logs and returns
// null.
MediaStream* AudioEncStreamGroup::CreateStream() { return CreateStream(static_cast<unsigned>(DEVICE_MIC)); }

// The device id chooses the microphone control at the head of the chain. Id 0 from GenerateId
// means that no stream can be added. CreateController also connects the queues, so there is a
// single build step to check here.
MediaStream* AudioEncStreamGroup::CreateStream(unsigned deviceId)
{
    InvokeNote note("AudioEncStreamGroup", __func__, __LINE__);
    const unsigned id = GenerateId();
    if (id == 0) {
        GROUP_LOG(LEVEL_ERROR, "audio enc stream, get streamId failed!");
        return nullptr;
    }
    AudioEncStream* stream = new (std::nothrow) AudioEncStream(*this, id);
    if (stream == nullptr) {
        GROUP_LOG(LEVEL_ERROR, "audio new enc stream failed!");
        return nullptr;
    }
    if (stream->CreateController(deviceId) != 0) {
        GROUP_LOG(LEVEL_ERROR, "stream init err.");
        // Release gives back any queue already made and deletes the stream, so null is returned
        // and the pointer is not used again.
        stream->Release();
        return nullptr;
    }
    return stream;
}

MediaStream* AudioEncStreamGroup::CreateStream(int value)
{
    (void)value;
    GROUP_LOG(LEVEL_ERROR, "not support.");
    return nullptr;
}

MediaStream* AudioEncStreamGroup::CreateStreamFromSource(int source)
{
    (void)source;
    GROUP_LOG(LEVEL_ERROR, "not support.");
    return nullptr;
}

// Reached from AudioEncStream::Release, whose object is deleted here; an id that is not found is
// ignored.
void AudioEncStreamGroup::DestoryStream(unsigned streamId)
{
    MediaStream* stream = GetStream(streamId);
    if (stream != nullptr) {
        delete stream;
    }
}
