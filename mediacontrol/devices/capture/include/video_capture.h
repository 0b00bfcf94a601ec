/*
 * VideoCapture: the media control of one video input (VI) port of the video
 * engine. It opens the port, starts and stops capture, hands out the capture
 * queue, takes snapshots, manages overlays and tells its VideoControlNotify
 * observers when the input's format changes. Several controls of one device
 * may share a VI handle: the input stops and closes with the last of them.
 *
 * Calls arrive on the media-control server task. The per-port overlay table
 * is shared by all controls of the library and is used only on that task.
 */
#ifndef VIDEO_CAPTURE_H
#define VIDEO_CAPTURE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "media.h"
#include "media_control.h"
#include "media_stream.h"
#include "nuvi_video.h"
#include "media_module_interfaces.h"
#include "nuvi_base.h"

#define VIDEO_CAPTURE_ID_NONE 255u
#define VIDEO_CAPTURE_QUEUE_NONE 0xFFFFFFFFu
#define VIDEO_CAPTURE_STREAM_SLOTS 6
#define VIDEO_CAPTURE_FAILED 0xFFFFFFFFu

class NUVI_API VideoCapture : public VideoCaptureInterface, public MediaControl {
public:
    struct PixelInfoMsg {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t frameRate = 0;
        uint32_t colorSpace = 0;
        uint32_t plug = 0;
    };

    VideoCapture(Media& owner, unsigned capturePort);
    ~VideoCapture() override;

    /* VideoCaptureInterface */
    unsigned GetCaptureId() override;
    unsigned GetCapturePort() override;
    unsigned Snapshot(unsigned queueId, MediaMemoryType memory) override;
    unsigned Snapshot(unsigned queueId, SnapshotParam& param) override;
    unsigned FullSnapshot(unsigned queueId, MediaMemoryType memory) override;
    unsigned GetViWidth() override;
    unsigned GetViHeight() override;
    void OnUpdateSource() override;
    void SetColorSpace(DisplayViewParam::ColorSpace colorSpace) override;
    DisplayViewParam::ColorSpace GetColorSpace() override;
    unsigned SelectViPort() override;
    unsigned CreateOverlayQueue(unsigned& queue, unsigned& channel, unsigned type) override;
    unsigned SetOverlayVirtualBackgroundParam(unsigned channel, const char* path) override;
    unsigned SetOverlayWatermarkParam(unsigned channel, const char* text) override;
    unsigned SetOverlaySiteNameParam(unsigned channel, const char* text, bool display) override;
    unsigned DestoryOverlayQueue(unsigned channel) override;
    unsigned EnableOverlayQueue(unsigned channel, bool enable) override;
    void FreezeOverlayQueue(bool freeze) override;
    void UpdateParamWithConfig() override;
    unsigned SetCameraQueueid(unsigned queue) override;
    unsigned SetAnnotStatus(int direction, bool enable) override;
    unsigned SetAdaptMode(unsigned mode) override;
    unsigned SetCaptureResolution(unsigned width, unsigned height) override;

    /* MediaControl */
    void OnStart(MediaStream* stream) override;
    void OnStop(MediaStream* stream) override;
    int OnCreate() override;
    void OnDestroy() override;
    void SetParam(Parameters& parameters) override;
    int CreateQueue(unsigned& queueId) override;
    using MediaControl::CreateQueue;
    void DestoryQueue(unsigned queueId) override;
    void ActivateQueue(unsigned queueId, bool active) override;
    void ConnectQueue(std::vector<unsigned>& queues, MediaControl& peer) override;
    using MediaControl::ConnectQueue;
    std::string Print() override;
    MediaInterface::AsInterface* Interfaces() override;

    void UpdateInitParam();
    void SetViWidth(unsigned width);
    void SetViHeight(unsigned height);
    void InitPixelWidthAndHeight();
    void InitPixelByMediaDevice();
    void InitPixelByVideoDevice();
    unsigned QueryPixelInfo(PixelInfoMsg& info);
    unsigned QueryPixelByMediaDevice(PixelInfoMsg& info);
    unsigned QueryPixelByVideoDevice(PixelInfoMsg& info, unsigned deviceType);
    unsigned GetColorSpaceFromVideo(const NuviVideoInPortInfo& port);
    unsigned CheckAndSavePixelInfo(const PixelInfoMsg& info);
    unsigned CheckAndSavePlugInfo(const PixelInfoMsg& info, unsigned updateType);
    bool CheckOnlyRunningCapture(unsigned captureId);
    bool checkOnlyCapture(unsigned captureId);
    void DecoderStatus(int status);

private:
    unsigned SetOverlayParam(unsigned channel, const NuviVideoOverlayHeader& record, const char* failureFormat);
    unsigned TakeSnapshot(unsigned queueId, MediaMemoryType memory, bool full);
    void NotifySourceUpdate(unsigned updateType);

    uint32_t captureId_ = VIDEO_CAPTURE_ID_NONE;
    const uint32_t capturePort_;
    uint32_t snapshotQueueId_ = VIDEO_CAPTURE_QUEUE_NONE;
    uint32_t viWidth_ = 0;
    uint32_t viHeight_ = 0;
    uint32_t frameRate_ = 0;
    DisplayViewParam::ColorSpace colorSpace_ = DisplayViewParam::COLOR_SPACE_DEFAULT;
    uint32_t plugState_ = 0;
    NuviVideoInPortParam viParam_;
    uint32_t overlayChannel_ = 0;
    uint32_t annotationQueueId_ = VIDEO_CAPTURE_QUEUE_NONE;
};

#endif /* VIDEO_CAPTURE_H */
