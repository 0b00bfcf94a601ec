/* RTP channel functions of the server. */
#include "media_server_internal.h"

static const char kSrvSource[] = "media_server_impl_channel";

RtpManagerNotifyImpl* MediaSrvRtpObserver() { return nullptr; }
void RtpManagerNotifyImpl::OnHidNotify(const char*, unsigned int) {}
uint32_t MediaChannelSetRtpParam(ZOrizaStream&, int, const char*) { return MEDIA_SRV_FAIL; }
uint32_t MediaChannelGetRtpParam(const ZOrizaStream&, int, char*, int) { return MEDIA_SRV_FAIL; }
uint32_t MediaChannelSetCryptoParam(ZOrizaStream&, int, NuvzOrizaServerCryptoParam&) { return MEDIA_SRV_FAIL; }
uint32_t MediaChannelGetTransmissionParam(unsigned, NuvzOrizaTransmissionParam*) { return MEDIA_SRV_FAIL; }
uint32_t MediaChannelSetLineParam(unsigned, unsigned, bool, bool) { return MEDIA_SRV_FAIL; }
uint32_t MediaChannelSetLogPrintThreshold(unsigned, const MediaLogPrintTh&) { return MEDIA_SRV_FAIL; }
uint32_t MediaDispatchMsg(const char*, unsigned) { return MEDIA_SRV_FAIL; }
uint32_t MediaChannelGetT120Param(const ZOrizaStream&, char*, int) { return MEDIA_SRV_FAIL; }
void MediaStreamListenChannel() {}
uint32_t MediaSrvSetLineParamHandler(TagMsgBlock* msg) { return MediaSrvNotBuiltHandler(msg); }
uint32_t MediaSrvSetLogPrintThHandler(TagMsgBlock* msg) { return MediaSrvNotBuiltHandler(msg); }
uint32_t MediaSrvGetTransimissionParamHandler(TagMsgBlock* msg) { return MediaSrvNotBuiltHandler(msg); }
uint32_t MediaDispatchMsgHandler(TagMsgBlock* msg) { return MediaSrvNotBuiltHandler(msg); }
