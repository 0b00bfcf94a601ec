/*
 * The placeholder image device (media 0x1130000, "device_virtual"): virtual
 * input ports of the video engine that show a still YUV picture. A
 * VirtualImage control takes a port, opens a VideoCapture on it, points the
 * port at the picture file and then acts through that capture.
 *
 * Everything runs on the media-control server task; control creation,
 * destruction and status updates hold the device's lock.
 */
#ifndef VIRTUAL_IMAGE_H
#define VIRTUAL_IMAGE_H

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media_control.h"
#include "media_device.h"
#include "media_module_interfaces.h"
#include "media_modules.h"
#include "nuvi_base.h"
#include "nuvi_video.h"

class VideoCapture;
class MediaStream;

#define VIRTUAL_IMAGE_MEDIA_ID 0x1130000u
#define VIRTUAL_IMAGE_MEDIA_NAME "device_virtual"
#define VIRTUAL_IMAGE_PORT_TYPE 8u
#define VIRTUAL_IMAGE_MAX_VI 82u
#define VIRTUAL_IMAGE_BLANK_PATH "<blank>"
#define VIRTUAL_IMAGE_PATH_KEY "MEDIACTRL.VIRTUALIMG.PATH"

namespace MediaVirtualImage {
enum ImageType : uint32_t {
    BLACK = 0,
    COLOR = 1,
    MUTED = 2,
    DISCONNECTED = 3,
    OPS_DISCONNECTED = 4,
    USER_SPECIFY = 5,
    DOVI_OPS = 6,
    TRANSITION = 7,
    AUDIO_REMOTE = 8,
    BY_PATH = 9,
};
} // namespace MediaVirtualImage

/* One virtual input port of the device. */
struct VirtualInInfo {
    uint32_t isFree = 1;
    uint32_t videoPort = 0xFFFFFFFFu;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t imageType = MediaVirtualImage::USER_SPECIFY;
    std::string path;
    std::string extra;
    ZOrizaControl* control = nullptr;
};

class NUVI_API VirtualImage : public VirtualImageInterface, public MediaControl {
public:
    explicit VirtualImage(Media& owner);
    ~VirtualImage() override;

    unsigned GetSourceDeviceId() const { return sourceDeviceId_; }
    unsigned SetSourceDeviceId(unsigned deviceId) override;
    unsigned GetImageType() const { return imageType_; }
    unsigned SetVirtualImage(MediaVirtualImage::ImageInfo info) override;
    ZOrizaControl* GetSource() override;

    void OnStart(MediaStream* stream) override;
    void OnStop(MediaStream* stream) override;
    int OnCreate() override;
    void OnDestroy() override;
    void SetParam(Parameters& parameters) override;
    int CreateQueue(unsigned& queueId) override;
    void DestoryQueue(unsigned queueId) override;
    void ActivateQueue(unsigned queueId, bool active) override;
    void ConnectQueue(std::vector<unsigned>& queues, MediaControl& peer) override;
    std::string Print() override;
    MediaInterface::AsInterface* Interfaces() override;

    /* Replaces the capture shown; the new one takes over the running state. */
    void AttachCapture(unsigned type, std::unique_ptr<VideoCapture> capture);

private:
    uint32_t sourceDeviceId_ = 0xFFFFFFFFu;
    uint32_t imageType_ = MediaVirtualImage::BY_PATH;
    std::unique_ptr<VideoCapture> capture_;
};

class NUVI_API VirtualImageManager : public VirtualImageManagerInterface, public MediaDevice {
public:
    VirtualImageManager();
    ~VirtualImageManager() override;

    /* 0, or 0xFFFFFFFF when no port takes the picture or the engine refuses. */
    unsigned SetVirtualImage(ZOrizaControl& control, MediaVirtualImage::ImageInfo info) override;
    std::vector<MediaStream*> GetOrignalStream(unsigned sourceDeviceId) const;
    ZOrizaControl* GetVirtualControl(MediaVirtualImage::ImageType type) const;
    ZOrizaControl* GetVirtualControl(unsigned imageType) const override
    {
        return GetVirtualControl(static_cast<MediaVirtualImage::ImageType>(imageType));
    }
    unsigned GetImageType(unsigned deviceId) override;
    unsigned GetVerifyImageResult(const char* path, MediaImageRequirement requirement) override;

    MediaControl* CreateControl(unsigned id) override;
    void DestoryControl(MediaControl& control) override;
    void OnRegisterMedia(const Parameters& parameters) override;
    void onMediaLoad(Media& other) override;
    void OnDeregisterMedia() override;
    void OnControlStatusUpdate(unsigned controlId) override;
    std::string SerializeInfo(unsigned deviceId) override;
    /* {"deviceName", "videoPort"} of an engine port description. */
    using MediaDevice::SerializeVideoInfo;
    static std::string SerializeVideoInfo(const NuviVideoInPortInfo& port);
    std::string PrintDeviceInfo() override;
    void OnValueChange(std::string key, std::string value) override;
    MediaInterface::AsInterface* Interfaces() override;

    /* Stops and closes every control bound to a port. */
    void CloseBoundControls();
    const std::map<unsigned, VirtualInInfo>& Devices() const { return devices_; }

    /* Type 9 with a path takes the type of the built-in file it names. */
    static void SyncImage(MediaVirtualImage::ImageInfo& info);
    /* The height in a built-in file name ("1080" of "blackscreen_1080p.yuv");
     * false when the digits are not a whole number. */
    static bool HeightOfName(const std::string& name, uint32_t& height);
    static const char* PrintImageType(unsigned type);

private:
    bool IsImageTypeRegister(unsigned type) const;
    void RegisterImageInfo(const MediaVirtualImage::ImageInfo& info);
    unsigned GetImageId(const MediaVirtualImage::ImageInfo& info);
    void RegisterVirtualControl(unsigned type);
    bool BusyDevice(unsigned deviceId) const;

    std::map<unsigned, VirtualInInfo> devices_; /* device id -> port */
    std::map<unsigned, unsigned> videoPorts_;   /* video port -> device id */
};

#endif /* VIRTUAL_IMAGE_H */
