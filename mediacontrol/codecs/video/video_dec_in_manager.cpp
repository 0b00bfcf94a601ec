/*
 * Turns the engine's video input ports of type 17 into capture devices, and freezes or releases a
 * decoder's picture by its engine number. Registration runs the port scan, which fills a table
 * from device id to port and engine number; lookups, freezes and control creation then read that
 * table. The manager's lock guards the table, while the NuviVideo calls here run outside it.
 */
#include "video_dec_in_manager.h"

#include <string.h>

#include <mutex>
#include <new>
#include <vector>

#include "media_logger.h"
#include "nuvi_video_port.h"
#include "video_capture.h"

#define DECIN_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "VideoDecInManager", __LINE__, __VA_ARGS__)

namespace {

const unsigned kFail = 0xFFFFFFFFu;
// Upper bound of the record buffer in InitDeviceId: a count of 82 still fits, 83 is refused before
// the ports are read.
const unsigned kMaxViPorts = 82;
const int32_t kDecoderInputPort = 17;

}  // namespace

VideoDecInManager::VideoDecInManager() : Media(MEDIA_VIDEO_DEC_IN, "device_videoDecIn") {}

VideoDecInManager::~VideoDecInManager() = default;

// The engine number sits above the low byte of the media id: number 3 gives 0x1860000 | 0x300 =
// 0x1860300.
unsigned VideoDecInManager::GenerateDeviceId(unsigned inEngNo) { return MEDIA_VIDEO_DEC_IN | (inEngNo << 8); }

void VideoDecInManager::InitDeviceId()
{
    u32 count = 0;
    NuviVideoGetViCount(&count);
    if (count > kMaxViPorts) {
        DECIN_LOG(LEVEL_ERROR, "NuviVideoGetViCount error");
        return;
    }
    // Sized for the maximum rather than for count, so the buffer has room for each count that
    // passed the check above.
    std::vector<NuviVideoInPortInfo> records(kMaxViPorts);
    memset(records.data(), 0, records.size() * sizeof(NuviVideoInPortInfo));
    if (NuviVideoGetViPort(records.data(), count) != 0) {
        DECIN_LOG(LEVEL_ERROR, "NuviVideoGetViPort error");
        return;
    }
    // Taken only now, so the lock is not held during the two engine queries.
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    for (u32 i = 0; i < count; ++i) {
        const NuviVideoInPortInfo& record = records[i];
        if (record.videoPortType != kDecoderInputPort) {
            continue;
        }
        DecInInfo info;
        info.viPort = record.videoPort;
        info.inEngNo = record.stmNo;
        // Keyed by engine number: if two ports carry the same number, the later record replaces
        // the earlier.
        devices_[GenerateDeviceId(record.stmNo)] = info;
    }
}

unsigned VideoDecInManager::GetPortId(unsigned deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    return devices_[deviceId].viPort;
}

unsigned VideoDecInManager::GetDeviceId(unsigned inEngNo)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    for (const auto& device : devices_) {
        if (device.second.inEngNo == inEngNo) {
            return device.first;
        }
    }
    DECIN_LOG(LEVEL_ERROR, "get deviceId failed inEngNo:%u", inEngNo);
    return kFail;
}

unsigned VideoDecInManager::FreezeDecoder(unsigned inEngNo, bool freeze, bool isIFrame)
{
    // All ones means "not found". The port is copied out so that the lock is released before the
    // engine is called.
    uint32_t viPort = 0xFFFFFFFFu;
    {
        std::lock_guard<std::recursive_mutex> guard(GetLock());
        for (const auto& device : devices_) {
            if (device.second.inEngNo == inEngNo) {
                viPort = device.second.viPort;
                break;
            }
        }
    }
    if (viPort == 0xFFFFFFFFu) {
        DECIN_LOG(LEVEL_ERROR, "no such inEngNo:%u", inEngNo);
        return kFail;
    }
    u32 captureEngNo = 0;
    u32 ret = NuviVideoViOpen(viPort, &captureEngNo);
    if (ret != 0) {
        DECIN_LOG(LEVEL_ERROR, "NuviVideoViOpen %u error, ret %d", viPort, static_cast<int>(ret));
        return kFail;
    }
    NuviVideoDefreezeStrategy strategy;
    memset(&strategy, 0, sizeof(strategy));
    strategy.strategy = isIFrame ? 2 : 3;
    strategy.flag = isIFrame ? 1 : 0;
    ret = NuviVideoViFreeze(captureEngNo, freeze, &strategy, sizeof(strategy));
    if (ret != 0) {
        DECIN_LOG(LEVEL_ERROR, "NuviVideoViFreeze %u error, ret %d", captureEngNo, static_cast<int>(ret));
        return kFail;
    }
    DECIN_LOG(LEVEL_INFO, "freeze video decoder %u %d isIFrame %d", inEngNo, freeze, isIFrame);
    return 0;
}

void VideoDecInManager::OnRegisterMedia(const Parameters& parameters)
{
    (void)parameters;
    InitDeviceId();
}

MediaControl* VideoDecInManager::CreateControl(unsigned deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    // GetPortId takes the same lock again, which works only because the mutex is recursive.
    MediaControl* control = new (std::nothrow) VideoCapture(*this, GetPortId(deviceId));
    if (control == nullptr) {
        DECIN_LOG(LEVEL_ERROR, "create controller failed.");
    }
    return control;
}

void VideoDecInManager::DestoryControl(MediaControl& control)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    delete &control;
}

void VideoDecInManager::OnDeregisterMedia() { ClearController(); }

MediaInterface::AsInterface* VideoDecInManager::Interfaces() { return static_cast<VideoDecInInterface*>(this); }
