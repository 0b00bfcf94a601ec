/* Device parameter setters of the server. */
#include "media_server_internal.h"

static const char kSrvSource[] = "media_server_impl_device";

uint32_t MediaDeviceSetScreenInParam(ZOrizaStream&, int, std::string) { return MEDIA_SRV_FAIL; }
uint32_t MediaDeviceSetCameraParam(ZOrizaStream&, int, std::string) { return MEDIA_SRV_FAIL; }
uint32_t MediaDeviceSetVirtualInParam(ZOrizaStream&, int, std::string) { return MEDIA_SRV_FAIL; }
uint32_t MediaDeviceSetWhiteBoardParam(ZOrizaStream&, int, std::string) { return MEDIA_SRV_FAIL; }
uint32_t MediaDeviceSet3rdParam(ZOrizaStream&, int, std::string) { return MEDIA_SRV_FAIL; }
uint32_t MediaDeviceSetAiOutParam(ZOrizaStream&, int, std::string) { return MEDIA_SRV_FAIL; }
uint32_t MediaDeviceSetAdaptMode(ZOrizaStream&, MediaJson&) { return MEDIA_SRV_FAIL; }
uint32_t MediaGetEptzParam(const ZOrizaStream&, int, char*, int) { return MEDIA_SRV_FAIL; }
std::string PrintfDeviceType(int) { return "UNKNOWN"; }
