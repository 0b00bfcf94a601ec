/*
 * ScreenInSource: the video source that the screen-in device hands to a
 * sending stream. It wraps the capture control of the selected screen's
 * cast-in port, forwards the stream's control operations to it, passes its
 * source updates on as its own, and can swap it for the capture control of
 * another screen while the stream runs, reconnecting the stream's encoder.
 *
 * Runs on the media-control server task; source updates arrive on the
 * capture control's notifying thread under that control's lock.
 */
#ifndef SCREEN_IN_SOURCE_H
#define SCREEN_IN_SOURCE_H

#include <vector>

#include "media.h"
#include "media_control.h"
#include "media_module_interfaces.h"
#include "video_control_notify.h"
#include "nuvi_base.h"

#define SCREEN_IN_SOURCE_STREAM_SLOTS 6
#define SCREEN_IN_FAILED 0xFFFFFFFFu

class NUVI_API ScreenInSource : public ScreenInSourceInterface, public MediaControl, public VideoControlNotify {
public:
    ScreenInSource(Media& owner, MediaControl& source);
    ~ScreenInSource() override;

    /* ScreenInSourceInterface */
    ZOrizaControl* GetSource() override;
    unsigned ReplaceSource(ZOrizaControl& source) override;

    /* MediaControl */
    int OnCreate() override;
    void OnStart(MediaStream* stream) override;
    void OnStop(MediaStream* stream) override;
    void OnDestroy() override;
    void SetParam(Parameters& parameters) override;
    int CreateQueue(unsigned& queueId) override;
    using MediaControl::CreateQueue;
    void DestoryQueue(unsigned queueId) override;
    void ActivateQueue(unsigned queueId, bool active) override;
    void ConnectQueue(std::vector<unsigned>& queues, MediaControl& peer) override;
    using MediaControl::ConnectQueue;
    MediaInterface::AsInterface* Interfaces() override;

    /* VideoControlNotify */
    void SourceUpdate(const ZOrizaControl& control, unsigned updateType) override;
    void ReceiveFrashFrameRequest(const ZOrizaControl& control) override;

    /* Moves the encoder of every running or suspended stream to the source. */
    void UpdateEncoder();

private:
    MediaControl* source_; /* not owned; closed through its media */
};

#endif /* SCREEN_IN_SOURCE_H */
