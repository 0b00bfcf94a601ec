/*
 * Video encoder: the manager of media id 0x2020000 and its controls. Each
 * control owns one engine encoder stream: it creates and deletes it, feeds
 * it from a capture input, binds its output to the RTP channel's queue and
 * turns codec parameters into engine parameter records.
 */
#ifndef VIDEO_ENCODER_H
#define VIDEO_ENCODER_H

#include <stdint.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "media.h"
#include "media_codec_parameters.h"
#include "media_control.h"
#include "media_module_interfaces.h"
#include "nuvi_base.h"
#include "nuvi_video_codec.h"
#include "media_codec_notify.h"
#include "video_codec_impl.h"

class VideoEncoderManager;

class NUVI_API VideoEncoder : public VideoCodecInterface, public MediaControl, public RtpNotify {
public:
    explicit VideoEncoder(VideoEncoderManager& manager);
    ~VideoEncoder() override;

    /* VideoCodecInterface */
    unsigned UpdateToVideoCodec(VideoCodec& parameters) override;
    unsigned UpdateFromVideoCodec(VideoCodec& parameters) override;
    unsigned GetResolution(MediaResolution& resolution) override;
    unsigned UpdateRealFromVideoCodec(VideoCodec& parameters) override;
    unsigned ReconnectVideoCodec(ZOrizaControl& source) override;
    unsigned GetInEngNo() override;
    bool GetLoopStatus() override;
    unsigned FocreKeyFrame() override;
    unsigned Snapshot(unsigned queueId, MediaMemoryType memory) override;
    unsigned ConnectCodec(ZOrizaControl& source) override;
    std::unique_ptr<VideoCodec> NewParameters() override;
    unsigned SetMediaPictureMode(bool moving) const override;
    unsigned SetRemotePktLost(VideoCodec::PktLostInfo& info) override;
    unsigned SetVideoLoop(unsigned decoder, bool enable) override;
    void ClearCapList() override;
    void RecvAuxAnnoCapReady() override;
    unsigned SetAnnotStatus(int dir, bool enable) override;
    void SetVirtualCodec() override;
    unsigned SwitchParamByPayload(unsigned payload) override;

    /* MediaControl */
    void OnStart(MediaStream* stream) override;
    void OnStop(MediaStream* stream) override;
    void OnSuspend(MediaStream* stream) override;
    int OnCreate() override;
    void OnDestroy() override;
    int CreateQueue(unsigned& queueId) override;
    void DestoryQueue(unsigned queueId) override;
    void ActivateQueue(unsigned queueId, bool run) override;
    void ConnectQueue(std::vector<unsigned>& queueIds, MediaControl& peer) override;
    void DisconnectQueue(unsigned queueId, MediaControl& peer) override;
    void SetParam(Parameters& parameters) override;
    std::string Print() override;
    MediaInterface::AsInterface* Interfaces() override;
    std::vector<unsigned> GetQueue() override;

    unsigned DisconnectSource(VideoCaptureInterface& capture);

    /* The status of the last SetParam (0 or 0xFFFFFFFF, or the frame-rate
     * request's own status). */
    unsigned LastParamStatus() const { return lastParamStatus_; }
    /* Fills out from one engine status record. */
    void UpdateRealFromStatus(const NuviVideoEncStatus& status, VideoCodec& out) const;

private:
    /* The capture id of a source control, 0xFFFFFFFF when it has none. */
    static unsigned GetCaptureId(ZOrizaControl& source);
    unsigned ApplyParam(VideoCodec& parameters);
    unsigned GetStrmType();
    /* 0, or 0xFFFFFFFF when the codec type has no engine kind. */
    unsigned SwitchParam2VideoParam(NuviVideoEncParam& out);
    void SwitchParam2VideoExParam(NuviVideoEncParamEx& out) const;

    uint32_t encStmNo_ = 0xFFFFFFFFu; /* the engine encoder; 0xFFFFFFFF once deleted */
    uint32_t inEngNo_ = 0xFFFFFFFFu;
    uint32_t snapshotQueue_ = 0;
    uint32_t loopId_ = 0xFFFFFFFFu;
    bool loopStatus_ = false;
    VideoCodecImpl currentParam_;
    ZOrizaControl* sourceControl_ = nullptr;
    uint32_t secondQueue_ = 0xFFFFFFFFu;
    uint32_t outputQueue_ = 0xFFFFFFFFu;
    bool isViConnected_ = false;
    bool needRestart_ = false;
    uint32_t forceIframeCnt_ = 0;
    unsigned lastParamStatus_ = 0;
};

class NUVI_API VideoEncoderManager : public VideoCodecManagerInterface, public Media {
public:
    VideoEncoderManager();
    ~VideoEncoderManager() override;

    /* VideoCodecManagerInterface */
    void RecvDecoderStatus(unsigned decoderNo, MediaResolution resolution, unsigned frameRate) override;
    void RecvDecoderIframeReq(unsigned decoderStream) override;
    void RecvDecoderRecreateReq(unsigned decoderId) override;
    unsigned GetCapabilty(std::vector<VideoCodec>& caps, unsigned& number) override;
    unsigned UpdateVideoCodecRealInfo(std::unordered_map<unsigned, std::unique_ptr<VideoCodec>>& infos) override;
    void CodecResrcInsufficientNotify(const void* eventData) override;
    void RecvEncoderStatus(const void* eventData) override;

    /* Media */
    MediaControl* CreateControl(unsigned id) override;
    void DestoryControl(MediaControl& control) override;
    void OnRegisterMedia(const Parameters& parameters) override;
    void OnDeregisterMedia() override;
    MediaInterface::AsInterface* Interfaces() override;

    VideoEncoder* GetEncoder(unsigned encStmNo);
};

#endif /* VIDEO_ENCODER_H */
