/*
 * The virtual camera output device (media 0x11A0000,
 * "device_virtual_camera_out"): the video engine's output ports of type 13,
 * through which a received video (a decoder) or a placeholder picture is
 * offered to the computer as a camera. EnableDevice opens or closes a port's
 * engine output; a VirtualCameraOut control lays out one full-size picture
 * of its connected source on that output while it runs.
 *
 * Everything runs on the media-control server task; control creation and
 * destruction hold the device's lock.
 */
#ifndef VIRTUAL_CAMERA_OUT_H
#define VIRTUAL_CAMERA_OUT_H

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "media_control.h"
#include "media_device_out.h"
#include "media_module_interfaces.h"
#include "nuvi_base.h"
#include "nuvi_video.h"

#define VIRTUAL_CAMERA_OUT_MEDIA_ID 0x11A0000u
#define VIRTUAL_CAMERA_OUT_MEDIA_NAME "device_virtual_camera_out"
#define VIRTUAL_CAMERA_OUT_PORT_TYPE 13
#define VIRTUAL_CAMERA_OUT_INVALID_SOURCE 255u
#define VIRTUAL_CAMERA_OUT_NONE 0xFFFFFFFFu
#define VIRTUAL_CAMERA_OUT_STREAM_SLOTS 2

class NUVI_API VirtualCameraOut : public VirtualCameraOutInterface, public MediaControl {
public:
    VirtualCameraOut(Media& owner, unsigned portId);
    ~VirtualCameraOut() override;

    /* VirtualCameraOutInterface */
    void UpdateFormat(std::pair<MediaResolution, unsigned int> format) override;
    unsigned SetCamOutDefaultImage(std::string filePath) override;

    /* MediaControl */
    int OnCreate() override;
    void OnStart(MediaStream* stream) override;
    void OnStop(MediaStream* stream) override;
    void OnDestroy() override;
    void SetParam(Parameters& parameters) override;
    void ConnectQueue(std::vector<unsigned>& queues, MediaControl& source) override;
    using MediaControl::ConnectQueue;
    MediaInterface::AsInterface* Interfaces() override;
    std::string Print() override;

    std::pair<MediaResolution, unsigned int> GetFormat() const { return m_format; }
    unsigned GetEngineId() const { return m_engineId; }
    unsigned GetSourceId() const { return m_sourceId; }
    bool IsDecoderSource() const { return m_isDecoder; }

private:
    /* Lays out the source as the output's one full-size picture; 0 on success. */
    unsigned SetVi2Vo(unsigned width, unsigned height);

    std::pair<MediaResolution, unsigned int> m_format;
    const unsigned m_portId;
    unsigned m_engineId = VIRTUAL_CAMERA_OUT_NONE;
    unsigned m_sourceId = VIRTUAL_CAMERA_OUT_INVALID_SOURCE; /* capture id or decoder input engine number */
    bool m_isDecoder = false;
};

class NUVI_API VirtualCameraOutManager : public VirtualCameraOutManagerInterface, public MediaDeviceOut {
public:
    VirtualCameraOutManager();
    ~VirtualCameraOutManager() override;

    unsigned EnableDevice(unsigned int deviceId, bool enable) override;

    void OnRegisterMedia(const Parameters& parameters) override;
    MediaControl* CreateControl(unsigned id) override;
    void DestoryControl(MediaControl& control) override;
    void OnResolutionChange(PortInfo& port) override;
    std::string SerializeInfo(unsigned deviceId) override;
    using MediaDeviceOut::SerializeInfo;
    void OnDeregisterMedia() override;
    bool IsVideoTypeMatch(int type) override;
    MediaInterface::AsInterface* Interfaces() override;

    unsigned GetPortId() const { return m_portId; }

private:
    unsigned m_portId = VIRTUAL_CAMERA_OUT_NONE; /* video port of the port last enabled */
};

#endif /* VIRTUAL_CAMERA_OUT_H */
