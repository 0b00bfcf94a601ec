// Stand-in for the media-control client until it is built.
#include "standin_mediacontrol_client.h"

// No media-control server answers yet: the request fails and the record stays.
u32 NuvzOrizaGetVideoSoftHardCodecInfo(u32, u32 *)
{
    return 0;
}
