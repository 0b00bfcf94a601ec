/*
 * VirtualImage: one placeholder control. It holds the capture of the port
 * its picture is bound to and forwards the control operations to it.
 */
#include "virtual_image.h"

#include <stdio.h>

#include "media_logger.h"
#include "video_capture.h"

#define VIMG_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "VirtualImage", __LINE__, __VA_ARGS__)

namespace {
const int kStreamSlots = 3;
} // namespace

VirtualImage::VirtualImage(Media& owner) : MediaControl(owner, kStreamSlots) {}

VirtualImage::~VirtualImage() = default;

unsigned VirtualImage::SetSourceDeviceId(unsigned deviceId)
{
    VIMG_LOG(LEVEL_INFO, "virtual controller[%#x] sets source device id[%#x]", GetControlId(), deviceId);
    sourceDeviceId_ = deviceId;
    return 0;
}

unsigned VirtualImage::SetVirtualImage(MediaVirtualImage::ImageInfo info)
{
    VirtualImageManager* manager = dynamic_cast<VirtualImageManager*>(ControlledMedia());
    if (manager == nullptr) {
        VIMG_LOG(LEVEL_ERROR, "virtual controller[%#x] get media interface error", GetControlId());
        return 0xFFFFFFFFu;
    }
    return manager->SetVirtualImage(*this, info);
}

ZOrizaControl* VirtualImage::GetSource() { return capture_.get(); }

void VirtualImage::OnStart(MediaStream* stream)
{
    if (capture_ == nullptr) {
        return;
    }
    SetStatus(RUNNING);
    capture_->OnStart(stream);
}

void VirtualImage::OnStop(MediaStream* stream)
{
    if (capture_ == nullptr) {
        return;
    }
    capture_->OnStop(stream);
    SetStatus(STOPPED);
}

int VirtualImage::OnCreate()
{
    SetStatus(CREATED);
    return 0;
}

void VirtualImage::OnDestroy()
{
    if (capture_ == nullptr) {
        return;
    }
    SetStatus(IDLE);
    capture_->OnDestroy();
    capture_.reset();
}

void VirtualImage::SetParam(Parameters& parameters)
{
    if (capture_ != nullptr) {
        capture_->SetParam(parameters);
    }
}

int VirtualImage::CreateQueue(unsigned& queueId)
{
    if (capture_ == nullptr) {
        return -1;
    }
    return capture_->CreateQueue(queueId);
}

void VirtualImage::DestoryQueue(unsigned queueId)
{
    if (capture_ != nullptr) {
        capture_->DestoryQueue(queueId);
    }
}

void VirtualImage::ActivateQueue(unsigned queueId, bool active)
{
    if (capture_ != nullptr) {
        capture_->ActivateQueue(queueId, active);
    }
}

void VirtualImage::ConnectQueue(std::vector<unsigned>& queues, MediaControl& peer)
{
    if (capture_ != nullptr) {
        capture_->ConnectQueue(queues, peer);
    }
}

std::string VirtualImage::Print()
{
    char text[128];
    const int n = snprintf(text, sizeof(text), "virtualDeviceId: %#x sourceDeviceId: %#x\r\nimageType: %s\r\n",
                           GetDeviceId(), sourceDeviceId_, VirtualImageManager::PrintImageType(imageType_));
    if (n < 0 || static_cast<size_t>(n) >= sizeof(text)) {
        return "get virtual image Param failed!";
    }
    return std::string("virtual image :\r\n") + text;
}

MediaInterface::AsInterface* VirtualImage::Interfaces() { return static_cast<VirtualImageInterface*>(this); }

void VirtualImage::AttachCapture(unsigned type, std::unique_ptr<VideoCapture> capture)
{
    if (capture->ControlStatus() == IDLE) {
        (void)capture->OnCreate();
    }
    SetDeviceId(capture->GetDeviceId());
    std::unique_ptr<VideoCapture> previous = std::move(capture_);
    capture_ = std::move(capture);
    if (previous != nullptr) {
        const ControlState state = previous->ControlStatus();
        previous->OnDestroy();
        previous.reset();
        if (state == RUNNING) {
            capture_->OnStart(nullptr);
        } else if (state == STOPPED) {
            capture_->OnStart(nullptr);
            capture_->OnStop(nullptr);
        }
    }
    imageType_ = type;
}
