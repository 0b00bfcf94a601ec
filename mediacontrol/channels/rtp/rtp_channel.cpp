/*
 * RtpChannel: one media-process stream as a media control (see
 * rtp_channel.h).
 */
#include "rtp_channel.h"

RtpChannel::RtpChannel(RtpChannelManager& manager, unsigned channelId)
    : MediaControl(*reinterpret_cast<ZOriza*>(&manager), 1), channelId_(channelId), manager_(&manager),
      queueIdSeed_(channelId)
{
}

RtpChannel::~RtpChannel() = default;

void RtpChannel::SetDirection(RtpParameters::Dir direction)
{
    parameters_.direction = direction;
    parameters_.Set(RtpParameters::DIRECTION);
}

void RtpChannel::SetChannType(RtpParameters::ChannelType type)
{
    parameters_.type = type;
    parameters_.Set(RtpParameters::TYPE);
}

int RtpChannel::RequestIframe() { return -1; }
unsigned RtpChannel::RequestFlowControl(unsigned) { return 0xFFFFFFFFu; }
unsigned RtpChannel::UpdateToRtpChannel(RtpParameters&) { return 0xFFFFFFFFu; }
unsigned RtpChannel::UpdateFromRtpChannel(RtpParameters& parameters)
{
    parameters_.CopyTo(parameters);
    return 0;
}
unsigned RtpChannel::UpdateRealFromRtpChannel(RtpParameters&) { return 0xFFFFFFFFu; }
std::unique_ptr<RtpParameters> RtpChannel::NewParameters() { return std::unique_ptr<RtpParameters>(new RtpParametersImpl()); }
unsigned RtpChannel::UpdateCryptoInfoToRtpChannel(RtpParameters&) { return 0xFFFFFFFFu; }
unsigned RtpChannel::GetBufferPool() { return 0; }
void RtpChannel::SetUserParam(unsigned, bool, bool) {}
unsigned RtpChannel::UpdateVideoPro(unsigned char) { return 0xFFFFFFFFu; }
void RtpChannel::OnStart(MediaStream*) {}
void RtpChannel::OnStop(MediaStream*) {}
int RtpChannel::OnCreate()
{
    SetStatus(ZOrizaControl::CREATED);
    return 0;
}
void RtpChannel::OnDestroy() {}
void RtpChannel::SetParam(Parameters&) {}
int RtpChannel::CreateQueue(unsigned&) { return -1; }
int RtpChannel::CreateQueue(unsigned, unsigned&) { return -1; }
void RtpChannel::DestoryQueue(unsigned) {}
void RtpChannel::ActivateQueue(unsigned, bool) {}
void RtpChannel::ConnectQueue(std::vector<unsigned>&, MediaControl&) {}
std::string RtpChannel::Print() { return std::string(); }
MediaInterface::AsInterface* RtpChannel::Interfaces() { return static_cast<RtpInterface*>(this); }
void RtpChannel::RecvFlowRequest(const StreamMultiFlow&) {}
void RtpChannel::RecvFlowIndication(const StreamMultiFlow&) {}
void RtpChannel::RecvIframeRequest() {}
void RtpChannel::RecvBitrateReq(unsigned) {}
void RtpChannel::RecvReduceSendBitRate(unsigned) {}
void RtpChannel::RecvFecRequest(const StreamFecAdjust&) {}
void RtpChannel::RecvPayloadChanged(unsigned char) {}
bool RtpChannel::InVideoStream() const { return parameters_.type == 1 || parameters_.type == 2; }
void RtpChannel::CheckFixedSsrc(unsigned, unsigned) {}
void RtpChannel::UpdateRealFromRtpManager(RtpParameters&, const StreamStatistics&) {}
void RtpChannel::UpdateStrmNoMap(unsigned, unsigned, bool) {}
int RtpChannel::JudgeDirectionInStream(MediaStream&) { return 0; }
