/*
 * Audio send streams (AUD_ENC, AUD_PLAY): microphone, audio encoder, RTP
 * channel. While it runs, the stream connects the audio ports its encoder
 * mixes: the main microphone, the video source's audio, the line-in inputs
 * and the source device's virtual microphone; the port set follows the
 * video source and the line-in settings.
 */
#ifndef AUDIO_ENC_STREAM_H
#define AUDIO_ENC_STREAM_H

#include <stdint.h>

#include <string>
#include <vector>

#include "media_codec_notify.h"
#include "media_config.h"
#include "media_device_notify.h"
#include "media_module_interfaces.h"
#include "media_stream.h"

#define AUDIO_LINEIN_TYPE_KEY "AUDIO.LINEIN_TYPE"
#define AUDIO_LINEIN_REMOTEOUT_KEY "AUDIO.LINEIN_REMOTEOUT"

class AudioEncStream : public MediaStream,
                       public RtpNotify,
                       public AudioEncoderNotify,
                       public ConfigListener,
                       public MediaDeviceNotify {
public:
    AudioEncStream(MediaStreamGroup& group, unsigned streamId);
    ~AudioEncStream() override;

    void Start() override;
    void Stop() override;
    void Release() override;
    std::string PrintStream() override;

    /* MediaDeviceNotify: the video source switched. */
    void OnSourceChange(ZOriza& media, unsigned oldId, unsigned newId) override;
    /* RtpNotify */
    void RecvAdjustFec(ZOrizaControl& channel, RtpParameters::Fec& fec) override;
    /* AudioEncoderNotify */
    void RecvBandwidthNotify(ZOrizaControl& control, int bandwidth) override;
    /* ConfigListener */
    void OnValueChange(std::string key, std::string value) override;

    /* 0 when the stream's chain is built, else -1 (the group releases it). */
    int CreateController(unsigned deviceId);
    int ConnectRtp2Enc();
    int EnableSource(unsigned port, bool on);
    void EnablePontivar(bool on);
    void EnableAudioStream(unsigned deviceId, bool on);
    void EnableLineInMic(bool on);
    bool NeedLineInConnect();
    unsigned GetAudioChannelId(unsigned deviceId);
    bool IsInnerMicExisted();

private:
    int DoStart();
    MicManagerInterface* MicManager();

    MediaStreamGroup& group_;
    uint32_t virtualMicPort_ = 0xFFFFFFFFu;
    uint32_t dataQueue_ = 0;
    uint32_t ctrlQueue_ = 0;
    bool lineIn_ = false;
};

class AudioEncStreamGroup : public MediaStreamGroup {
public:
    explicit AudioEncStreamGroup(int type);
    ~AudioEncStreamGroup() override;

    MediaStream* CreateStream() override;
    MediaStream* CreateStream(unsigned deviceId) override;
    MediaStream* CreateStream(int value) override;
    MediaStream* CreateStreamFromSource(int source) override;
    void DestoryStream(unsigned streamId) override;
};

#endif /* AUDIO_ENC_STREAM_H */
