/*
 * RtpChannel: the media control (class "channel", 0x3000000) that stands for
 * one stream of the media-process server inside a media-control stream.
 * Codec controls and streams configure it through RtpInterface; it creates
 * the media-process stream under its user, binds it to the codec's queue,
 * configures, keys, starts and stops it, and hands the server's events that
 * its manager routes to it on to its RtpNotify observers.
 *
 * Threads: everything runs on the media-control server task under the
 * manager's recursive media lock (GetLock()); the media-process calls are
 * made while holding it. The observers are called with that lock released
 * (a stream takes its own lock before the media lock).
 */
#ifndef RTP_CHANNEL_H
#define RTP_CHANNEL_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "media_control.h"
#include "media_module_interfaces.h"
#include "media_rtp_parameters.h"
#include "mediaprocess_msg.h"
#include "nuvi_base.h"
#include "rtp_parameters_impl.h"

class MediaStream;
class RtpChannelManager;

#define RTP_CHANNEL_INVALID_USER 0xFFFFFFFFu
#define RTP_CHANNEL_INVALID_STRMNO 0u
#define RTP_CHANNEL_BYPASS_QUEUES 4u
/* A multiplexing header length that a receive channel uses for RTCP only. */
#define RTP_CHANNEL_MULTIPLEX_RTCP_ONLY 5u
#define RTP_CHANNEL_MULTIPLEX_RTCP_RX 2u
/* The most flows an event carries. */
#define RTP_CHANNEL_FLOWS_MAX MP_FLOW_ITEM_MAX
#define RTP_CHANNEL_QUEUE_NAME "Rtp_"
#define RTP_CHANNEL_QUEUE_SIZE_CLASS 1u
/* iFrameType: how a key frame is asked for. */
#define RTP_CHANNEL_IFRAME_FIR 0
#define RTP_CHANNEL_IFRAME_PLI 1
/* Video protocols of the codec types 1..3 and 4..7; other types have none. */
#define RTP_CHANNEL_VIDEO_PROT_NONE 0
#define RTP_CHANNEL_VIDEO_PROT_1 1
#define RTP_CHANNEL_VIDEO_PROT_2 2
#define RTP_CHANNEL_QUEUE_SERVER "MCServer"

class NUVI_API RtpChannel : public RtpInterface, public MediaControl {
public:
    RtpChannel(RtpChannelManager& manager, unsigned channelId);
    /* Removes the queue mapping and frees the queues the channel was given. */
    ~RtpChannel() override;
    RtpChannel(const RtpChannel&) = delete;
    RtpChannel& operator=(const RtpChannel&) = delete;

    /* ---- RtpInterface ---- */
    void SetDirection(RtpParameters::Dir direction) override;
    void SetChannType(RtpParameters::ChannelType type) override;
    /* 0 when the key-frame request went out, else -1. */
    int RequestIframe() override;
    unsigned RequestFlowControl(unsigned bitrate) override;
    /* Results of these are 0, or 0xFFFFFFFF (-1) on failure. */
    unsigned UpdateToRtpChannel(RtpParameters& parameters) override;
    unsigned UpdateFromRtpChannel(RtpParameters& parameters) override;
    unsigned UpdateRealFromRtpChannel(RtpParameters& parameters) override;
    /* A new empty record owned by the caller. */
    std::unique_ptr<RtpParameters> NewParameters() override;
    /* Keys the stream; the key bytes of the caller's record are wiped. */
    unsigned UpdateCryptoInfoToRtpChannel(RtpParameters& parameters) override;
    unsigned GetBufferPool() override;
    void SetUserParam(unsigned userId, bool detection, bool autoBandwidth) override;
    unsigned UpdateVideoPro(unsigned char payloadType) override;

    /* ---- MediaControl ---- */
    void OnStart(MediaStream* stream) override;
    void OnStop(MediaStream* stream) override;
    int OnCreate() override;
    void OnDestroy() override;
    void SetParam(Parameters& parameters) override;
    using MediaControl::CreateQueue;
    int CreateQueue(unsigned& queueId) override;
    int CreateQueue(unsigned size, unsigned& queueId) override;
    void DestoryQueue(unsigned queueId) override;
    void ActivateQueue(unsigned queueId, bool active) override;
    using MediaControl::ConnectQueue;
    void ConnectQueue(std::vector<unsigned>& queues, MediaControl& peer) override;
    std::string Print() override;
    /* The RtpInterface part. */
    MediaInterface::AsInterface* Interfaces() override;

    /* ---- event reactions (the manager calls them under the media lock) ---- */
    void RecvFlowRequest(const StreamMultiFlow& flows);
    void RecvFlowIndication(const StreamMultiFlow& flows);
    void RecvIframeRequest();
    void RecvBitrateReq(unsigned bitrate);
    void RecvReduceSendBitRate(unsigned bitrate);
    void RecvFecRequest(const StreamFecAdjust& fec);
    void RecvPayloadChanged(unsigned char payloadType);

    /* ---- others ---- */
    unsigned GetStrmNo() const { return strmNo_; }
    unsigned GetChannelId() const { return channelId_; }
    unsigned GetStrmUser() const { return strmUser_; }
    void SetStrmUser(unsigned user) { strmUser_ = user; }
    /* The accumulated configuration, with the local ports the media
     * process bound; the manager reads userContextId and ssrc. */
    const RtpParametersImpl& GetParameters() const { return parameters_; }
    /* Type 1 or 2. */
    bool InVideoStream() const;
    /* Resets this channel's fixed SSRC when another stream took it. */
    void CheckFixedSsrc(unsigned otherStrmNo, unsigned ssrc);
    void UpdateRealFromRtpManager(RtpParameters& parameters, const StreamStatistics& statistics);
    void UpdateStrmNoMap(unsigned queueId, unsigned strmNo, bool remove);
    /* 1: a codec before this control in the stream, 2: after it, else 0. */
    int JudgeDirectionInStream(MediaStream& stream);

private:
    unsigned GenerateStrmNo() const;
    unsigned CreateQueueId() const;
    int CreateStrm();
    int CreateShmQueue(unsigned count, unsigned& queueId);
    int ApplyParam(Parameters& parameters);
    int GetVideoPro();
    void SwitchParam(StreamParam& param) const;
    void SetKeepAliveParam();
    int StartStrm();
    /* True when the channel's configuration asks for a cipher. */
    bool NegotiatedEncrypted() const;
    /* Calls every RtpNotify observer; the media lock must not be held. */
    template <class Call> void ForEachRtpNotify(Call call);
    std::vector<RtpParameters::Flow> MakeFlows(const StreamMultiFlow& flows) const;
    std::string PrintCrypto() const;
    std::string PrintStatistics();

    uint32_t strmUser_ = RTP_CHANNEL_INVALID_USER;
    uint32_t strmNo_ = RTP_CHANNEL_INVALID_STRMNO;
    const uint32_t channelId_;
    RtpParametersImpl parameters_;
    uint32_t codecQueue_ = 0;
    uint32_t appCtrlQueue_ = 0;
    uint32_t bypassQueues_[RTP_CHANNEL_BYPASS_QUEUES] = {0, 0, 0, 0};
    RtpChannelManager* const manager_;
    uint32_t iFrameCount_ = 0;
    uint32_t flowControlBandwidth_ = 0;
    bool videoCallback_ = false;
    const uint32_t queueIdSeed_;
    /* Set once a cipher record went to the stream, cleared when none did. */
    bool cryptoConfigured_ = false;
};

#endif /* RTP_CHANNEL_H */
