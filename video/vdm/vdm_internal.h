// Report operations of the device manager, which the monitors call through
// the registration record, and the registration itself.
#ifndef VDM_INTERNAL_H
#define VDM_INTERNAL_H

#include <vector>

#include "nuvi_video_vdm.h"

namespace VideoVdm {

u32 VideoViPortPlugCallBack(u32 port, u32 portMode, const char *portName, const char *uniqueName);
u32 VideoViPortOutCallBack(u32 port);
u32 VideoViPixelInfoCallBack(u32 port, VideoVdmViInfo &info);
u32 VideoVoPortPlugCallBack(u32 port, u32 portMode);
u32 VideoVoPortOutCallBack(u32 port);
u32 VideoDdcInfoCallBack(u32 port, std::vector<NuviVideoVdmInfo> &formats);
void VideoViConfigSetOne(u32 port);

// Hands the report operations to the camera monitor (camera) or the screen
// monitor, creating it on first use; 0 or 0xFFFFFFFF.
u32 VideoRegVdmCallBack(bool camera);

}  // namespace VideoVdm

#endif  // VDM_INTERNAL_H
