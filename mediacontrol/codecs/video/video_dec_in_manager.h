/*
 * Decoder inputs (media id 0x1860000): the engine presents a decoder
 * stream's output as a video input port of type 17; each such port is a
 * device, opened as a capture control.
 */
#ifndef VIDEO_DEC_IN_MANAGER_H
#define VIDEO_DEC_IN_MANAGER_H

#include <stdint.h>

#include <unordered_map>

#include "media.h"
#include "media_module_interfaces.h"
#include "nuvi_base.h"

class NUVI_API VideoDecInManager : public Media, public VideoDecInInterface {
public:
    struct DecInInfo {
        uint32_t viPort = 0;
        uint32_t inEngNo = 0;
    };

    VideoDecInManager();
    ~VideoDecInManager() override;

    /* VideoDecInInterface */
    unsigned GetDeviceId(unsigned inEngNo) override;
    unsigned FreezeDecoder(unsigned inEngNo, bool freeze, bool isIFrame) override;

    /* Media */
    void OnRegisterMedia(const Parameters& parameters) override;
    void OnDeregisterMedia() override;
    MediaControl* CreateControl(unsigned deviceId) override;
    void DestoryControl(MediaControl& control) override;
    MediaInterface::AsInterface* Interfaces() override;

    /* The video input port of a device id; an unknown id gets an entry
     * {0, 0} and yields port 0. */
    unsigned GetPortId(unsigned deviceId);
    static unsigned GenerateDeviceId(unsigned inEngNo);

private:
    void InitDeviceId();

    std::unordered_map<uint32_t, DecInInfo> devices_; /* guarded by GetLock() */
};

#endif /* VIDEO_DEC_IN_MANAGER_H */
