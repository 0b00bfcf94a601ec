/* Stream parameters and control. */
#include "media_server_internal.h"

static const char kSrvSource[] = "media_server_impl_stream";

uint32_t MediaStreamSetParam(unsigned, int, const char*) { return MEDIA_SRV_FAIL; }
uint32_t MediaStreamSetParameters(unsigned, const char*) { return MEDIA_SRV_FAIL; }
uint32_t MediaStreamSetRtpParam(ZOrizaStream&, int, const char*) { return MEDIA_SRV_FAIL; }
uint32_t MediaStreamSetCryptoParam(unsigned, NuvzOrizaServerCryptoParam&) { return MEDIA_SRV_FAIL; }
uint32_t MediaStreamUpdateSource(unsigned, unsigned) { return MEDIA_SRV_FAIL; }
uint32_t MediaStreamUpdateSourceByStreamId(unsigned, unsigned) { return MEDIA_SRV_FAIL; }
uint32_t MediaStreamControl(unsigned, const char*, int) { return MEDIA_SRV_FAIL; }
bool MediaStreamIsRecordSetParam(int) { return true; }
bool MediaCmdIsRecordStreamSetParam(const TagMsgBlock&) { return true; }
uint32_t MediaSrvStreamSetParamHandler(TagMsgBlock* msg) { return MediaSrvNotBuiltHandler(msg); }
uint32_t MediaSrvStreamSetParametersHandler(TagMsgBlock* msg) { return MediaSrvNotBuiltHandler(msg); }
uint32_t MediaSrvStreamCtrlHandler(TagMsgBlock* msg) { return MediaSrvNotBuiltHandler(msg); }
uint32_t MediaSrvSetCryptoParamHandler(TagMsgBlock* msg) { return MediaSrvNotBuiltHandler(msg); }
uint32_t MediaSrvStreamUpdateSourceHandler(TagMsgBlock* msg) { return MediaSrvNotBuiltHandler(msg); }
uint32_t MediaSrvStreamUpdateSourceByStreamIdHandler(TagMsgBlock* msg) { return MediaSrvNotBuiltHandler(msg); }
