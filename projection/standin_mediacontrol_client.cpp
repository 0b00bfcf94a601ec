// Stand-in for the media-control client until it is built.
#include "standin_mediacontrol_client.h"

// No media-control server answers yet: the request fails and the record stays.
u32 NuvzOrizaGetVideoSoftHardCodecInfo(u32, u32 *)
{
    return 0;
}

u32 NuvzOrizaCreateStream(u32, u32 *)
{
    return PC_MEDIACONTROL_NOT_AVAILABLE;
}

u32 NuvzOrizaFreeStream(u32)
{
    return PC_MEDIACONTROL_NOT_AVAILABLE;
}

u32 NuvzOrizaStreamSetParam(u32, u32, const char *)
{
    return PC_MEDIACONTROL_NOT_AVAILABLE;
}

u32 NuvzOrizaGetTransmissionParam(u32, NuvzOrizaTransmissionParam *)
{
    return PC_MEDIACONTROL_NOT_AVAILABLE;
}

u32 NuvzOrizaStreamGetParam(u32, u32, char *, u32)
{
    return PC_MEDIACONTROL_NOT_AVAILABLE;
}

u32 NuvzOrizaRequestFlowControl(u32, u32)
{
    return PC_MEDIACONTROL_NOT_AVAILABLE;
}
