/*
 * Stand-in for the cursor, overlay, snapshot and render controls of the C
 * interface, until they are built on the screen, camera and preview nodes.
 * Each answers 1 and changes nothing: none of them did its work.
 */
#include "nuvi_video_vlink_api.h"
#include "nuvi_video_vlink_trace.h"

namespace {

int NotBuilt(const char *name)
{
    VLINK_ERR("%s is not built yet", name);
    return 1;
}

}  // namespace

extern "C" {

int NuviVideoMouseSetParam(unsigned int, NuviVideoMouseParams const *) { return NotBuilt(__func__); }
int NuviVideoShowMouse(unsigned int, NuviVideoMouseRenderParam *) { return NotBuilt(__func__); }
int NuviVideoHideMouse(unsigned int) { return NotBuilt(__func__); }
int NuviVideoMouseStop(unsigned int) { return NotBuilt(__func__); }
int NuviVideoVlinkOverlayParamCreate(unsigned int, unsigned int, unsigned int &, AdaptOverlayType)
{
    return NotBuilt(__func__);
}
int NuviVideoVlinkOverlayParamEnable(unsigned int, bool) { return NotBuilt(__func__); }
int NuviVideoVlinkOverlayParamSet(unsigned int, NuviVideoOverlayHeader const *) { return NotBuilt(__func__); }
int NuviVideoVlinkOverlayParamDestroy(unsigned int) { return NotBuilt(__func__); }
int NuviVideoVlinkSnapShot(unsigned int, TagNuviVideoSnapshotStorage &, unsigned int) { return NotBuilt(__func__); }
int NuviVideoVlinkFreezeLastFrame(unsigned int, bool, std::vector<NuviVideoDefreezeStrategy> &)
{
    return NotBuilt(__func__);
}
int NuviVideoVlinkVoSetDefaultImage(unsigned int, unsigned long, char const *) { return NotBuilt(__func__); }
int NuviVideoVlinkVoStopRender(unsigned int, unsigned long) { return NotBuilt(__func__); }
int NuviVideoSetCapResolution(unsigned int, unsigned int, unsigned int) { return NotBuilt(__func__); }

}  // extern "C"
