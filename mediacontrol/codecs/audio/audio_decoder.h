/*
 * Audio decoder: the manager of media id 0x2010000 and its controls. Each
 * control owns one receive channel of the audio server: its codec and
 * receive capabilities, its RTP and RTCP queues from an RTP channel, local
 * playback on the main output, and its playback delay, which the manager
 * keeps at the media-control delay plus the "AUDIO.AVSYNC" setting.
 */
#ifndef AUDIO_DECODER_H
#define AUDIO_DECODER_H

#include <stdint.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "audio_codec_impl.h"
#include "audio_codec_internal.h"
#include "media.h"
#include "media_codec_notify.h"
#include "media_config.h"
#include "media_control.h"
#include "media_module_interfaces.h"
#include "nuvi_base.h"

#define AUDIO_DECODER_MEDIA_ID 0x2010000
#define AUDIO_DECODER_MEDIA_NAME "AudioDecoder"
#define AUDIO_AVSYNC_KEY "AUDIO.AVSYNC"

class AudioDecoderManager;

class NUVI_API AudioDecoder : public AudioCodecInterface, public MediaControl, public RtpNotify {
public:
    explicit AudioDecoder(AudioDecoderManager& manager);
    ~AudioDecoder() override;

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
    void OnStart(MediaStream* stream) override;
    void OnSuspend(MediaStream* stream) override;
    void OnStop(MediaStream* stream) override;
    int OnCreate() override;
    void OnDestroy() override;
    void SetParam(Parameters& parameters) override;
    std::string Print() override;
    int CreateQueue(unsigned& queueId) override;
    void DestoryQueue(unsigned queueId) override;
    void ActivateQueue(unsigned queueId, bool activate) override;
    void ConnectQueue(std::vector<unsigned>& queueIds, MediaControl& peer) override;
    MediaInterface::AsInterface* Interfaces() override;

    /* RtpNotify */
    void RecvPayloadConflict(ZOrizaControl& channel, unsigned char payload) override;

    /* Sends the new delay when it changed and the delay is enabled. */
    void UpdateAudioDelay(uint32_t delayMs);

    bool DelayEnable() const { return delayEnable_; }
    uint32_t DelayTime() const { return delayTime_; }
    /* The codec in use, null before the first codec setting. */
    const AudioCodecImpl* CodecParam() const { return codecParam_.get(); }
    size_t CapCount() const { return caps_.size(); }
    const std::list<uint32_t>& Sources() const { return sources_; }
    /* The result of the last SetParam. */
    unsigned LastParamStatus() const { return lastParamStatus_; }

private:
    unsigned ApplyParam(AudioCodec& parameters);
    unsigned UpdateParam();
    unsigned UpdateCapability(const AudioCodecImpl& record);
    SpeakerManagerInterface* Speaker();

    std::unique_ptr<AudioCodecImpl> codecParam_;
    std::vector<std::unique_ptr<AudioCodecImpl>> caps_;
    uint32_t channelId_ = AUDIO_CODEC_NO_CHANNEL;
    uint32_t rtpQueue_ = 0;
    uint32_t rtcpQueue_ = 0;
    uint32_t rtpBuf_ = 0;
    bool delayEnable_ = false;
    uint32_t delayTime_ = 0;
    std::list<uint32_t> sources_;
    unsigned lastParamStatus_ = 0;
};

class NUVI_API AudioDecoderManager : public AudioCodecManagerInterface, public Media, public ConfigListener {
public:
    AudioDecoderManager();
    ~AudioDecoderManager() override;

    /* AudioCodecManagerInterface; maxChannel is left as the caller set it. */
    unsigned GetCapabilty(std::vector<std::unique_ptr<AudioCodec>>& list, unsigned& maxChannel) override;
    void BandwidthNotify(unsigned channel, unsigned bandwidth) override;
    void SetMemcDelay(unsigned delayMs) override;

    /* Media */
    MediaInterface::AsInterface* Interfaces() override;
    MediaControl* CreateControl(unsigned id) override;
    void OnRegisterMedia(const Parameters& parameters) override;
    void OnDeregisterMedia() override;
    void DestoryControl(MediaControl& control) override;

    /* ConfigListener */
    void OnValueChange(std::string key, std::string value) override;

    /* memcDelay + avSync to every decoder. */
    void UpdateAudioDelay();

    uint32_t MemcDelay() const { return memcDelay_; }
    uint32_t AvSync() const { return avSync_; }

private:
    uint32_t memcDelay_ = 0;
    uint32_t avSync_ = 0;
};

#endif /* AUDIO_DECODER_H */
