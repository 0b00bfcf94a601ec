/*
 * The external capture device (media 0x1190000, "device_external_capture"):
 * the video engine's input ports of type 10 as a device-in device, one
 * capture control per opened port, and a relay that hands the engine's
 * per-port capture callback to the media-control client's video callback.
 *
 * Control creation and destruction hold the device's lock. The module-wide
 * video callback is written on the server task and read by the relay on the
 * engine's callback thread; it is one atomic, so the relay sees the old or
 * the new callback whole.
 */
#ifndef EXTERNAL_CAPTURE_H
#define EXTERNAL_CAPTURE_H

#include "media_device_in.h"
#include "media_module_interfaces.h"
#include "media_modules.h"
#include "nuvi_base.h"
#include "nuvi_video.h"

#define EXTERNAL_CAPTURE_MEDIA_ID 0x1190000u
#define EXTERNAL_CAPTURE_MEDIA_NAME "device_external_capture"
#define EXTERNAL_CAPTURE_PORT_TYPE 10
/* callbackType of the engine's callback record for this device. */
#define EXTERNAL_CAPTURE_VIO_CALLBACK_TYPE 0u

class NUVI_API ExternalCaptureManager : public ExternalCaptureInterface, public MediaDeviceIn {
public:
    ExternalCaptureManager();
    ~ExternalCaptureManager() override;

    unsigned SetVideoCallback(unsigned int deviceId, MediaVideoCallback callback) override;

    bool IsVideoTypeMatch(int portType) override;
    void onBootEvent() override;
    void OnRegisterMedia(const Parameters& parameters) override;
    MediaInterface::AsInterface* Interfaces() override;
    void OnDeregisterMedia() override;
    MediaControl* CreateControl(unsigned deviceId) override;
    void DestoryControl(MediaControl& control) override;

    /* What the engine calls for a port: the client's callback gets the
     * engine's first value as its data; -1 while no callback is set. */
    static u32 VideoCallbackRelay(u32 value, u64 value64);
};

#endif /* EXTERNAL_CAPTURE_H */
