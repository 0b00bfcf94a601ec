/* Codec functions of the server. */
#include "media_server_internal.h"

static const char kSrvSource[] = "media_server_impl_codec";

VideoCodecNotifyImpl* MediaSrvVideoCodecObserver() { return nullptr; }
void VideoCodecNotifyImpl::OnCodecResrcInsufficientNotify(std::string) {}
void VideoCodecNotifyImpl::OnEncoderStatusNotify(std::string) {}
int MediaGetCodecType(NuvzOrizaCodecType) { return 0x2060001; }
uint32_t MediaCodecGetVideoCapabilities(MediaJson&) { return MEDIA_SRV_OK; }
uint32_t MediaCodecGetAudioCapabilities(MediaJson&) { return MEDIA_SRV_OK; }
uint32_t MediaAudioCodecInfo(NuvzOrizaCodecType, MediaJson&) { return MEDIA_SRV_FAIL; }
uint32_t MediaCodecSetVideoParam(ZOrizaStream&, int, const char*) { return MEDIA_SRV_FAIL; }
uint32_t MediaCodecGetVideoParam(const ZOrizaStream&, int, char*, int) { return MEDIA_SRV_FAIL; }
uint32_t MediaCodecSetAudioParam(ZOrizaStream&, int, const char*) { return MEDIA_SRV_FAIL; }
uint32_t MediaCodecGetAudioParam(const ZOrizaStream&, int, char*, int) { return MEDIA_SRV_FAIL; }
uint32_t MediaCodecSetMouseParam(ZOrizaStream&, int, const char*) { return MEDIA_SRV_FAIL; }
void MediaStreamListenCodec() {}
uint32_t MediaSrvVideoCodecInfoHandler(TagMsgBlock* msg) { return MediaSrvNotBuiltHandler(msg); }
uint32_t MediaSrvAudioCodecInfoHandler(TagMsgBlock* msg) { return MediaSrvNotBuiltHandler(msg); }
