/*
 * The local display stream group (LOCAL_DISPLAY 0x41A0000, 100 slots) and
 * its stream: one video source control, both input and output, whose
 * picture reaches a display control through display entries. The stream
 * follows the source's resolution and restart events, switches sources,
 * takes snapshots, plays the source's sound locally and, in camera-preview
 * mode, swaps the previewed port for a placeholder while the port is away.
 *
 * Files: local_display_stream.cpp (build, run state, source events,
 * commands), local_display_view.cpp (display entries), local_display_camera.cpp
 * (camera preview, device events), local_display_audio.cpp (local play).
 *
 * Group and stream operations run on the media-control server task; source,
 * device and configuration events arrive on their notifying threads. All
 * display writes and submits hold DisplayViewParam::Lock.
 */
#ifndef LOCAL_DISPLAY_STREAM_H
#define LOCAL_DISPLAY_STREAM_H

#include <stdint.h>

#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "media_config.h"
#include "media_control.h"
#include "media_device_notify.h"
#include "media_json.h"
#include "media_module_interfaces.h"
#include "media_stream.h"
#include "video_control_notify.h"

#define STREAM_LOCAL_DISPLAY 0x41A0000
#define LOCAL_DISPLAY_SLOTS 100
#define LOCAL_DISPLAY_HISTORY_MAX 10u
#define LOCAL_DISPLAY_NO_ID 0xFFFFFFFFu
#define LOCAL_DISPLAY_PRIORITY 2u
#define LOCAL_DISPLAY_MODE_MEMC 4u

#define LOCAL_DISPLAY_KEY_CAMERA_STATE "MEDIACTRL.VISOURCESTATE"
#define LOCAL_DISPLAY_KEY_MOTION_FLUENCY "VIDEO.VO.MOTIONFLUENCYMODE"
#define LOCAL_DISPLAY_KEY_MINIPC "AUDIO.MINIPC_ENABLE"

class LocalDisplayStreamGroup : public MediaStreamGroup {
public:
    LocalDisplayStreamGroup();
    ~LocalDisplayStreamGroup() override;

    MediaStream* CreateStream() override;
    MediaStream* CreateStream(unsigned deviceId) override;
    MediaStream* CreateStream(int value) override;
    MediaStream* CreateStreamFromSource(int deviceType) override;
    void DestoryStream(unsigned streamId) override;
};

class LocalDisplayStream : public MediaStream,
                           public VideoControlNotify,
                           public MediaDeviceNotify,
                           public ConfigListener {
public:
    typedef std::pair<unsigned, std::unique_ptr<DisplayViewParam>> Entry;

    LocalDisplayStream(MediaStreamGroup& group, unsigned streamId);
    ~LocalDisplayStream() override;

    /* ZOrizaStream */
    void Start() override;
    void Suspend() override;
    void Stop() override;
    void Release() override;
    int SetParameters(Parameters& parameters) override;
    int UpdateSource(unsigned source) override;
    std::list<unsigned> GetSourceHistory() const override;
    int StartPreview(Parameters& parameters) override;
    int SetDisplayParam(Parameters& parameters) override;
    int EraseDisplayParam(unsigned long surface) override;
    int StopPreview() override;
    std::string PrintStream() override;

    /* VideoControlNotify */
    void SourceUpdate(const ZOrizaControl& source, unsigned flags) override;
    void ReceiveFrashFrameRequest(const ZOrizaControl& source) override;

    /* MediaDeviceNotify */
    void OnDevPlugin(ZOriza& media, unsigned deviceId, PortLinkState state) override;
    void OnDevResolution(ZOriza& media, unsigned deviceId, std::pair<MediaResolution, unsigned> format) override;
    void OnSourceChange(ZOriza& media, unsigned oldId, unsigned newId) override;

    /* ConfigListener */
    void OnValueChange(std::string key, std::string value) override;

    /* 0, or -1 with the source (if opened) left in the chain. */
    int CreateController(unsigned deviceId);
    int CreateController(int deviceType);

    /* local_display_view.cpp */
    DisplayInterface* GetDisplayInterface();
    int SetPreviewParam();
    void SavePreviewParam(Parameters& parameters);
    void ResizeDisplayParam(MediaRect& rect);
    void RefreshDisplay();
    void UpdateMotionFluencyDisplayMode();

    /* local_display_camera.cpp */
    int OnCameraPreview(const MediaJson& json);
    void InitCameraPreview();
    void DeinitCameraPreview();
    int AddListenPort(unsigned deviceId);
    void UpdateListenPort(unsigned previewId, unsigned newId);
    void DeleteListenPort(unsigned deviceId);
    int RefreshCameraPreview(unsigned deviceId);
    void UpdateDisplay(unsigned deviceId);
    void UpdateSourceInCameraPreview(unsigned deviceId);
    void UpdateDisplayByCameraState();
    void OnVideoSourceChange(unsigned oldId, unsigned newId);
    MediaControl* GetNewSourceControl(unsigned deviceId);
    MediaControl* GetVirtualInControl(unsigned deviceId);
    MediaControl* GetPhyPortControl(unsigned deviceId);
    unsigned GetLinkState(unsigned deviceId);
    unsigned GetVideoPortByDeviceId(unsigned deviceId);
    bool GetDevicePortIsVideoSource(unsigned deviceId);
    static bool GetMediaTypeIsNeedListen(unsigned type);

    /* local_display_audio.cpp */
    void SetAudioLocalPlay(bool on);
    void RefreshAudioPlay(const ZOrizaControl& source, unsigned flags);
    void OnMinipcModeChange(int value);

private:
    int OnSnapshot(const MediaJson& json);
    int Snapshot(unsigned queueId, VideoCaptureInterface::SnapshotParam& param);
    void SaveHistorySource(unsigned deviceId);
    /* Every source the stream opens of an observed type is observed. */
    void ListenSource(MediaControl& source);
    /* The stream's observers that are the server's callbacks. */
    template <class Call> void NotifyStreamObservers(Call call);
    /* Listens to or leaves one media when it is registered. */
    void ListenMedia(unsigned type, bool listen);

    MediaStreamGroup& group_;
    std::list<Entry> entries_;
    bool displayWritten_ = false;
    bool cameraPreview_ = false;
    unsigned previewDeviceId_ = LOCAL_DISPLAY_NO_ID;
    unsigned linkState_ = 0;
    int cameraState_ = 0;
    std::list<unsigned> history_; /* oldest first */
    unsigned localPlayPort_ = LOCAL_DISPLAY_NO_ID;
    int motionFluencyMode_ = 0;
};

template <class Call> void LocalDisplayStream::NotifyStreamObservers(Call call)
{
    Subject<ZOrizaStream>::ForEachObserver<StreamCallback>(call);
}

#endif /* LOCAL_DISPLAY_STREAM_H */
