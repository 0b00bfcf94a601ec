/*
 * Audio encoder: the manager of media id 0x2000000 and its controls. Each
 * control owns one send channel of the audio server: its codec settings,
 * its RTP and RTCP queues towards an RTP channel, the audio ports it takes
 * its sound from, DTMF, and the send bandwidth it passes to its observers.
 */
#ifndef AUDIO_ENCODER_H
#define AUDIO_ENCODER_H

#include <stdint.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "audio_codec_impl.h"
#include "audio_codec_internal.h"
#include "media.h"
#include "media_control.h"
#include "media_module_interfaces.h"
#include "nuvi_base.h"

#define AUDIO_ENCODER_MEDIA_ID 0x2000000
#define AUDIO_ENCODER_MEDIA_NAME "AudioEncMan"

class AudioEncoderManager;

class NUVI_API AudioEncoder : public AudioCodecInterface, public MediaControl {
public:
    /* A source port and how many users asked for it. */
    struct ConnectedPort {
        uint32_t port;
        uint32_t count;
    };

    explicit AudioEncoder(AudioEncoderManager& manager);
    ~AudioEncoder() override;

    /* AudioCodecInterface */
    unsigned UpdateToAudioCodec(AudioCodec& parameters) override;
    unsigned UpdateFromAudioCodec(AudioCodec& parameters) override;
    unsigned UpdateRealFromAudioCodec(AudioCodec& parameters) override;
    unsigned SendDtmf(const std::vector<char>& digits, unsigned pt, unsigned dialType) override;
    unsigned GetChannelId() override;
    unsigned AddSource(int port) override;
    unsigned DelSource(int port) override;
    void DisconnectAllSource() override;
    void ConnectAllSource() override;
    std::unique_ptr<AudioCodec> NewParameters() override;
    unsigned SetRemotePktLost(AudioCodec::RealInfo& info) override;

    /* MediaControl */
    int OnCreate() override;
    void OnStart(MediaStream* stream) override;
    void OnStop(MediaStream* stream) override;
    void OnDestroy() override;
    void SetParam(Parameters& parameters) override;
    std::string Print() override;
    void ConnectQueue(std::vector<unsigned>& queueIds, MediaControl& peer) override;
    MediaInterface::AsInterface* Interfaces() override;

    /* Tells every AudioEncoderNotify observer the send bandwidth. */
    void RecvBandwidthNotify(int bandwidth);

    const AudioCodecImpl& CodecParam() const { return codecParam_; }
    const std::list<ConnectedPort>& Sources() const { return sources_; }
    /* The result of the last SetParam. */
    unsigned LastParamStatus() const { return lastParamStatus_; }

private:
    unsigned ApplyParam(AudioCodec& parameters);

    AudioCodecImpl codecParam_;
    std::list<ConnectedPort> sources_;
    uint32_t channelId_ = AUDIO_CODEC_NO_CHANNEL;
    uint32_t rtpBuffer_ = 0;
    uint32_t enc2RtpBuffer_ = 0;
    uint32_t enc2RtcpBuffer_ = 0;
    unsigned lastParamStatus_ = 0;
};

class NUVI_API AudioEncoderManager : public AudioCodecManagerInterface, public Media {
public:
    AudioEncoderManager();
    ~AudioEncoderManager() override;

    /* AudioCodecManagerInterface; maxChannel is left as the caller set it. */
    unsigned GetCapabilty(std::vector<std::unique_ptr<AudioCodec>>& list, unsigned& maxChannel) override;
    void BandwidthNotify(unsigned channel, unsigned bandwidth) override;
    void SetMemcDelay(unsigned delayMs) override;

    /* Media */
    MediaInterface::AsInterface* Interfaces() override;
    void OnDeregisterMedia() override;
    void DestoryControl(MediaControl& control) override;
    MediaControl* CreateControl(unsigned id) override;
    void OnRegisterMedia(const Parameters& parameters) override;
};

#endif /* AUDIO_ENCODER_H */
