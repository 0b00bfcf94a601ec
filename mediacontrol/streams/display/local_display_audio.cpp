/*
 * Local play of the displayed source's sound: the audio port of the source
 * (the microphone manager's port of its device name) is connected to the
 * default output through the audio client while the stream shows it.
 */
#include "local_display_stream.h"
#include "media_device.h"
#include "media_logger.h"
#include "media_utils.h"
#include "nuvi_audio.h"

#define LDA_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "LocalDisplayStream", __LINE__, __VA_ARGS__)
#define LDA_TRACE(level, ...) \
    MediaLogger::TracePrint(MediaLogger::level, __func__, "LocalDisplayStream", __LINE__, __VA_ARGS__)

namespace {

const u32 kDefaultOutput = 0;

} // namespace

void LocalDisplayStream::SetAudioLocalPlay(bool on)
{
    InvokeNote note("LocalDisplayStream", __func__, __LINE__);
    MediaControl* source = GetInput();
    if (source == nullptr) {
        LDA_LOG(LEVEL_ERROR, "null point.");
        return;
    }
    const unsigned deviceId = source->GetDeviceId();
    PortInfo* port = ZOrizaDevice::GetDeviceInfo(deviceId);
    if (port == nullptr) {
        LDA_LOG(LEVEL_ERROR, "no such deviceId[%#x]", deviceId);
        return;
    }
    MicManagerInterface* mic =
        MediaInterface::InterfaceCast<MicManagerInterface>(ZOriza::GetMedia(static_cast<int>(DEVICE_MIC)));
    if (mic == nullptr) {
        LDA_LOG(LEVEL_ERROR, "micInterface is null");
        return;
    }
    const unsigned audioPort = mic->GetPortId(port->GetDeviceName());
    if (audioPort == LOCAL_DISPLAY_NO_ID) {
        LDA_TRACE(LEVEL_INFO, "device %s doesn't exist", port->GetDeviceName().c_str());
        return;
    }
    if (on || audioPort != localPlayPort_) {
        if (GetDevicePortIsVideoSource(deviceId)) {
            VideoSouceManagerInterface* videoSource = MediaInterface::InterfaceCast<VideoSouceManagerInterface>(
                ZOriza::GetMedia(static_cast<int>(DEVICE_VIDEO_SOURCE)));
            if (videoSource == nullptr) {
                LDA_LOG(LEVEL_ERROR, "get video source failed");
                return;
            }
            PortInfo* current = videoSource->GetCurSourceInfo();
            if (current != nullptr && current->GetDeviceType() == DEVICE_HDMI_IN) {
                LDA_LOG(LEVEL_INFO, "HDMI set as video source, no need to set audio local play");
                return;
            }
        }
    } else {
        LDA_TRACE(LEVEL_INFO, "no need to judge videoSource when closing");
    }
    u32 result = 0;
    if (on) {
        result = NuviAudioStreamConnect(audioPort, kDefaultOutput);
        if (result == 0) {
            localPlayPort_ = audioPort;
        }
    } else {
        result = NuviAudioStreamDisconnect(audioPort, kDefaultOutput);
        if (result == 0) {
            localPlayPort_ = LOCAL_DISPLAY_NO_ID;
        }
    }
    if (result == 0) {
        LDA_LOG(LEVEL_INFO, "set local play[%d] success, deviceId[%#x], sourceAudio[%#x]", on ? 1 : 0, deviceId,
                audioPort);
    } else {
        LDA_LOG(LEVEL_ERROR, "set local play[%d] failed, deviceId[%#x], sourceAudio[%#x]", on ? 1 : 0, deviceId,
                audioPort);
    }
    const unsigned type = static_cast<unsigned>(source->MediaType());
    if (type == DEVICE_TYPE_C || type == DEVICE_OPS_IN) {
        (void)mic->SwitchLumoAudio(STREAM_LOCAL_DISPLAY, deviceId, on);
    }
    if (type == DEVICE_TYPE_C) {
        SpeakerManagerInterface* speaker = MediaInterface::InterfaceCast<SpeakerManagerInterface>(
            ZOriza::GetMedia(static_cast<int>(DEVICE_SPEAKER)));
        if (speaker == nullptr) {
            LDA_LOG(LEVEL_ERROR, "interface is null!");
            return;
        }
        speaker->SubmixControl(audioPort, on);
    }
}

void LocalDisplayStream::RefreshAudioPlay(const ZOrizaControl& source, unsigned flags)
{
    InvokeNote note("LocalDisplayStream", __func__, __LINE__);
    if ((flags & VIDEO_SOURCE_UPDATE_PLUGGED) == 0 ||
        static_cast<unsigned>(source.MediaType()) != DEVICE_VIDEO_SOURCE) {
        return;
    }
    if (localPlayPort_ != LOCAL_DISPLAY_NO_ID) {
        const u32 result = NuviAudioStreamDisconnect(localPlayPort_, kDefaultOutput);
        if (result != 0) {
            LDA_LOG(LEVEL_ERROR, "disconnect failed: %#x, sourceAudio[%#x]", result, localPlayPort_);
        } else {
            LDA_LOG(LEVEL_INFO, "disconnect success, sourceAudio[%#x]", localPlayPort_);
            localPlayPort_ = LOCAL_DISPLAY_NO_ID;
        }
    }
    SetAudioLocalPlay(true);
}

void LocalDisplayStream::OnMinipcModeChange(int value)
{
    MediaControl* source = GetInput();
    if (source == nullptr || static_cast<unsigned>(source->MediaType()) != DEVICE_TYPE_C ||
        RunStatus() != SUSPEND) {
        return;
    }
    SetAudioLocalPlay(value == 1);
    LDA_LOG(LEVEL_INFO, "miniPc mode changed, [%s] audio local play!", value == 1 ? "start" : "stop");
}
