/*
 * The virtual camera transport stream group (type 0x4250000, 256 slots) and
 * its stream: a two-control chain that feeds the virtual camera output
 * (0x11A0000) from a placeholder picture of the virtual-in device or from
 * the video decoder borrowed from another stream.
 *
 * Everything runs on the media-control server task.
 */
#ifndef VIRTUAL_CAMERA_TRANSPORT_STREAM_H
#define VIRTUAL_CAMERA_TRANSPORT_STREAM_H

#include <string>

#include "media_control.h"
#include "media_stream.h"

#define STREAM_VIRTUAL_CAMERA_TRANSPORT 0x4250000
#define VIRTUAL_CAMERA_TRANSPORT_SLOTS 256
#define VCT_VIRTUAL_CAMERA_OUT 0x11A0000
#define VCT_VIDEO_DECODER 0x2030000
#define VCT_VIRTUAL_IN 0x1130000

class VirtualCameraTransportStreamGroup : public MediaStreamGroup {
public:
    VirtualCameraTransportStreamGroup();
    ~VirtualCameraTransportStreamGroup() override;

    using MediaStreamGroup::CreateStream;
    MediaStream* CreateStream() override;
    MediaStream* CreateStreamFromSource(int sourceType) override;
    MediaStream* ForkStreamFromStreamId(unsigned streamId) override;
    void DestoryStream(unsigned streamId) override;
};

class VirtualCameraTransportStream : public MediaStream {
public:
    VirtualCameraTransportStream(MediaStreamGroup& group, unsigned streamId);
    ~VirtualCameraTransportStream() override;

    void Start() override;
    void Stop() override;
    void Release() override;
    std::string PrintStream() override;

    /* 0, or -1 with the controls opened so far left in the chain. */
    int CreateController(int sourceType);
    int CreateController(ZOrizaControl& source);
    std::string Print();

private:
    bool InputIsVirtualIn();

    MediaStreamGroup& group_;
};

#endif /* VIRTUAL_CAMERA_TRANSPORT_STREAM_H */
