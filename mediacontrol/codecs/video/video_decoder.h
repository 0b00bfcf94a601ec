/*
 * Video decoder: the manager of media id 0x2030000 and its controls. Each
 * control owns one engine decoder stream, keeps one parameter set per RTP
 * payload type and switches the engine to the set whose payload arrives.
 */
#ifndef VIDEO_DECODER_H
#define VIDEO_DECODER_H

#include <stdint.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "media.h"
#include "media_codec_notify.h"
#include "media_codec_parameters.h"
#include "media_control.h"
#include "media_module_interfaces.h"
#include "nuvi_base.h"
#include "nuvi_video_codec.h"
#include "video_codec_impl.h"
#include "video_decoder_notify.h"

/* Declared ahead of its definition because the VideoDecoder constructor takes a reference to it,
   while the manager itself holds pointers to VideoDecoder. */
class VideoDecoderManager;

/* Combines three roles: the codec interface works on parameters and sources, MediaControl on life
   cycle and queues, and RtpNotify on payload conflicts, which name their RTP channel directly.
   Engine events arrive through the manager instead. These paths share the fields below, so a
   change to one entry point has to keep them consistent for the others. */
class NUVI_API VideoDecoder : public VideoCodecInterface, public MediaControl, public RtpNotify {
public:
    explicit VideoDecoder(VideoDecoderManager& manager);
    ~VideoDecoder() override;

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
    unsigned SetVideoLoop(unsigned encoder, bool enable) override;
    void ClearCapList() override;
    void RecvAuxAnnoCapReady() override;
    unsigned SetAnnotStatus(int dir, bool enable) override;
    void SetVirtualCodec() override;
    unsigned SwitchParamByPayload(unsigned payload) override;

    /* RtpNotify */
    void RecvPayloadConflict(ZOrizaControl& channel, unsigned char payload) override;

    /* MediaControl */
    void OnStart(MediaStream* stream) override;
    void OnStop(MediaStream* stream) override;
    int OnCreate() override;
    void OnDestroy() override;
    int CreateQueue(unsigned& queueId) override;
    void DestoryQueue(unsigned queueId) override;
    void ActivateQueue(unsigned queueId, bool run) override;
    void ConnectQueue(std::vector<unsigned>& queueIds, MediaControl& peer) override;
    /* Returns nothing, so a caller that needs the outcome has to read LastParamStatus()
       afterwards. */
    void SetParam(Parameters& parameters) override;
    std::string Print() override;
    MediaInterface::AsInterface* Interfaces() override;

    /* Engine events, relayed by the manager. */
    void DecoderStatus(const MediaResolution& resolution, unsigned value);
    void DecoderIframeReq();
    /* Asks the stream's RTP channel to refresh the video payload in use. */
    void DecoderRecreateReq();

    /* Fills out from one engine status record. */
    void UpdateRealFromCodecStatus(const NuviVideoDecStatus& status, VideoCodec& out) const;
    /* The status of the last SetParam. */
    unsigned LastParamStatus() const { return lastParamStatus_; }
    bool IsVirtual() const { return isVirtual_; }
    size_t CapCount() const { return capList_.size(); }
    /* The set in use, null when none. */
    const VideoCodecImpl* CurrentParam() const { return currentUsingParam_; }
    uint32_t IframeReqCnt() const { return iframeReqCnt_; }

private:
    /* Calls each DecoderNotify observer, in list order, on a copy of the list. */
    void NotifyObservers(const std::function<void(DecoderNotify&)>& call);

    unsigned ApplyParam(VideoCodec& parameters);
    unsigned UpdateParam();
    unsigned GetStrmType();

    uint32_t wbQueue_ = 0;
    /* Initial values differ between the handles: this number, secondQueue_, inputQueue_ and
       snapshotQueue_ start as all ones, wbQueue_, loopId_ and dataChannelQueue_ as 0. A test has
       to compare with the value that belongs to the field at hand. */
    uint32_t decoderEngineNo_ = 0xFFFFFFFFu;
    uint32_t loopId_ = 0;
    bool loopStatus_ = false;
    MediaResolution decodedResolution_;
    /* Holds raw pointers, so erasing an entry or clearing the list frees no parameter set; whoever
       removes one must settle its deletion too. */
    std::list<VideoCodecImpl*> capList_;
    /* A raw pointer without ownership of its own. If the set it points to is deleted, it has to be
       cleared or moved to another set first, because CurrentParam() hands it out. */
    VideoCodecImpl* currentUsingParam_ = nullptr;
    uint32_t secondQueue_ = 0xFFFFFFFFu;
    uint32_t inputQueue_ = 0xFFFFFFFFu;
    uint32_t iframeReqCnt_ = 0;
    uint32_t dataChannelQueue_ = 0;
    uint32_t snapshotQueue_ = 0xFFFFFFFFu;
    bool isVirtual_ = false;
    bool supportVideoCallback_ = false;
    /* Starts at 0, so LastParamStatus() also reads 0 before the first SetParam. */
    unsigned lastParamStatus_ = 0;
};

/* The Media side creates and destroys controls, while the codec manager side receives engine
   events that carry a decoder number instead of an object. */
class NUVI_API VideoDecoderManager : public VideoCodecManagerInterface, public Media, public RtpNotify {
public:
    VideoDecoderManager();
    ~VideoDecoderManager() override;

    /* VideoCodecManagerInterface */
    void RecvDecoderStatus(unsigned decoderNo, MediaResolution resolution, unsigned value) override;
    void RecvDecoderIframeReq(unsigned decoderNo) override;
    void RecvDecoderRecreateReq(unsigned decoderNo) override;
    unsigned GetCapabilty(std::vector<VideoCodec>& caps, unsigned& number) override;
    unsigned UpdateVideoCodecRealInfo(std::unordered_map<unsigned, std::unique_ptr<VideoCodec>>& infos) override;
    void CodecResrcInsufficientNotify(const void* eventData) override;
    void RecvEncoderStatus(const void* eventData) override;

    /* Media */
    MediaControl* CreateControl(unsigned deviceId) override;
    void DestoryControl(MediaControl& control) override;
    void OnRegisterMedia(const Parameters& parameters) override;
    void OnDeregisterMedia() override;
    MediaInterface::AsInterface* Interfaces() override;

    VideoDecoder* GetDecoder(ZOrizaControl& control);
    /* Takes the number carried by the engine events, where the other overload starts from a
       control object. */
    VideoDecoder* GetDecoder(unsigned decoderEngineNo);
    size_t DecoderCount() const { return decoders_.size(); }

private:
    /* Plain pointers, so the vector neither creates nor deletes a decoder. A control has to be
       taken out before its memory goes away, or a later lookup would touch freed memory. */
    std::vector<VideoDecoder*> decoders_;
};

#endif /* VIDEO_DECODER_H */
