/* Stream parameter queries. */
#include "media_server_internal.h"

static const char kSrvSource[] = "media_server_impl_stream";

uint32_t MediaStreamGetParam(unsigned, int, char*, int) { return MEDIA_SRV_FAIL; }
uint32_t MediaStreamGetParamByStreamIdAndType(unsigned, int, char*, int) { return MEDIA_SRV_FAIL; }
uint32_t MediaStreamGetParameters(NuvzOrizaStreamParamType*, unsigned, char*, int) { return MEDIA_SRV_FAIL; }
uint32_t MediaSrvStreamGetParamHandler(TagMsgBlock* msg) { return MediaSrvNotBuiltHandler(msg); }
uint32_t MediaSrvStreamGetParametersHandler(TagMsgBlock* msg) { return MediaSrvNotBuiltHandler(msg); }
