// Shared parts of the init module's tests: a thread standing in for the
// media-control server task (the SyncCallback executor), a recorder of the
// media logger's channels, real media objects answering the interfaces the
// init module calls (each records what it gets), the video engine stand-in
// scripted as a small engine, the video engine's records as bytes, and the staging of a configuration root with the real log and
// configuration servers in process (for forked children).
#ifndef INIT_TEST_SUPPORT_H
#define INIT_TEST_SUPPORT_H

#include <stdint.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "media.h"
#include "media_control.h"
#include "media_device.h"
#include "media_device_notify.h"
#include "media_logger.h"
#include "media_module_interfaces.h"
#include "media_parameters.h"
#include "media_stream.h"
#include "nuvi_testing.h"
#include "nuvi_video.h"
#include "video_engine_standin.h"

namespace init_test {

// ---- the server task ----

// Runs every SyncCallback handed to the executor on its own thread, as the
// server task would; installed on construction. Its destructor installs an
// executor that answers nothing (a run then times out).
class ServerTask {
public:
    ServerTask();
    ~ServerTask();
    ServerTask(const ServerTask&) = delete;
    ServerTask& operator=(const ServerTask&) = delete;

    std::thread::id Id() const { return thread_.get_id(); }

private:
    int32_t Execute(uint64_t runId);
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<uint64_t> pending_; // guarded by mutex_
    std::set<uint64_t> done_;      // guarded by mutex_
    bool stop_ = false;            // guarded by mutex_
    std::thread thread_;
};

// An executor that never reaches the server task: every run times out.
void InstallStalledExecutor();

// ---- the media logger's channels ----

enum Channel { LOG, SYSLOG, TRACE };

struct LogLine {
    Channel channel;
    MediaLogger::Level level;
    std::string text;
};

// Installs recording callbacks on all three channels (trace switched on).
void RecordLogs();
void ClearLogs();
std::vector<LogLine> Logs();
bool HasLog(const std::string& text, Channel channel = LOG);
size_t CountLog(const std::string& text, Channel channel = LOG);

// ---- calls the test media record ----

// "<what>:<operation>(<arguments>)" in arrival order, with the thread.
struct Call {
    std::string text;
    std::thread::id thread;
};
void RecordCall(const std::string& text);
std::vector<std::string> Calls();
std::vector<Call> CallsWithThreads();
void ClearCalls();

// ---- test media ----

// A device manager with ports; records plug, resolution and error events
// as "dev<type hex>:plugin(<port>)", ":resolution(<port>)", ":error(<id>,<code>)".
class TestDevice : public MediaDevice {
public:
    TestDevice(uint32_t type, bool output);
    // A port for the video port; extraJson adds members to its device info.
    PortInfo* AddPort(uint32_t videoPort, const std::string& extraJson = "");
    void RecvPluginEvent(unsigned long event) override;
    void RecvResolutionEvent(unsigned long event) override;
    void OnRecvErrorEvent(unsigned deviceId, unsigned code) override;

private:
    std::string Tag() const;
    unsigned portCount_ = 0;
};

class TestCodecManager : public VideoCodecManagerInterface, public Media {
public:
    explicit TestCodecManager(uint32_t type);
    MediaInterface::AsInterface* Interfaces() override { return static_cast<VideoCodecManagerInterface*>(this); }
    void RecvDecoderStatus(unsigned decoderNo, MediaResolution resolution, unsigned frameRate) override;
    void RecvDecoderRecreateReq(unsigned decoderId) override;
    void RecvDecoderIframeReq(unsigned decoderStream) override;
    void RecvEncoderStatus(const void* data) override;
    void CodecResrcInsufficientNotify(const void* data) override;
    MediaControl* CreateControl(unsigned id) override;
    void DestoryControl(MediaControl& control) override;
};

// A codec control answering VideoCodecInterface.
class TestCodecControl : public VideoCodecInterface, public MediaControl {
public:
    explicit TestCodecControl(ZOriza& owner) : MediaControl(owner, 1) {}
    MediaInterface::AsInterface* Interfaces() override { return static_cast<VideoCodecInterface*>(this); }
    void RecvAuxAnnoCapReady() override { RecordCall("codec:RecvAuxAnnoCapReady()"); }
    void OnStart(MediaStream*) override {}
    void OnStop(MediaStream*) override {}
    int OnCreate() override { return 0; }
    void OnDestroy() override {}
    void SetParam(Parameters&) override {}
};

class TestStream : public MediaStream {
public:
    TestStream(MediaStreamGroup& group, unsigned id) : MediaStream(group, id) {}
    void Start() override {}
    void Stop() override {}
    void Release() override {}
};

class TestAudioCodecManager : public AudioCodecManagerInterface, public Media {
public:
    TestAudioCodecManager() : Media(MEDIA_AUDIO_ENCODER, "TestAudioEncoder") {}
    MediaInterface::AsInterface* Interfaces() override { return static_cast<AudioCodecManagerInterface*>(this); }
    void BandwidthNotify(unsigned channel, unsigned bandwidth) override;
};

class TestMic : public MicManagerInterface, public Media {
public:
    TestMic() : Media(DEVICE_MIC, "TestMic") {}
    MediaInterface::AsInterface* Interfaces() override { return static_cast<MicManagerInterface*>(this); }
    void NotifyEvent(unsigned event, void* data) override;
    void RecvAudPortState(unsigned kind, void* data) override;
    void OnAudioServerStart() override;
    void RecvMuteDetection(unsigned event, void* data) override;
    void AcousticBaffleNotify(unsigned event, void* data) override;
    void BusinessNotifyEvent(unsigned event, void* data) override;
    void RecvHowling(unsigned event, void* data) override;
    void AudioProjectionFindNotify(unsigned event, void* data) override;
};

class TestSpeaker : public SpeakerManagerInterface, public Media {
public:
    TestSpeaker() : Media(DEVICE_SPEAKER, "TestSpeaker") {}
    MediaInterface::AsInterface* Interfaces() override { return static_cast<SpeakerManagerInterface*>(this); }
    void NotifyEvent(unsigned event, void* data) override;
    void RecvAudPortState(unsigned kind, void* data) override;
    void OnAudioServerStart() override;
    void OnAudioEngineConnect(void* data) override;
};

class TestScreenIn : public ScreenInManagerInterface, public Media {
public:
    TestScreenIn() : Media(DEVICE_SCREEN_IN, "TestScreenIn") {}
    MediaInterface::AsInterface* Interfaces() override { return static_cast<ScreenInManagerInterface*>(this); }
    void RecvSourceState(unsigned kind, unsigned value) override;
};

class TestLayout : public LayoutInterface, public Media {
public:
    TestLayout() : Media(DEVICE_DISPLAY, "TestLayout") {}
    MediaInterface::AsInterface* Interfaces() override { return static_cast<LayoutInterface*>(this); }
    void DisplayDestroyLink(unsigned surfaceId, unsigned portId) override;
    void DisplayFirstFrame(const DisplayWinInfo& info) override;
};

class TestUvcOut : public UvcOutInterface, public Media {
public:
    TestUvcOut() : Media(DEVICE_UVC_OUT, "TestUvcOut") {}
    MediaInterface::AsInterface* Interfaces() override { return static_cast<UvcOutInterface*>(this); }
    void OnConnect(void* data, unsigned length) override { Record("OnConnect", data, length); }
    void OnDisconnect(void* data, unsigned length) override { Record("OnDisconnect", data, length); }
    void OnSetup(void* data, unsigned length) override { Record("OnSetup", data, length); }
    void OnStreamOn(void* data, unsigned length) override { Record("OnStreamOn", data, length); }
    void OnStreamOff(void* data, unsigned length) override { Record("OnStreamOff", data, length); }
    void OnData(void* data, unsigned length) override { Record("OnData", data, length); }

private:
    static void Record(const char* operation, void* data, unsigned length);
};

class TestWallpaper : public WallpaperInterface, public Media {
public:
    TestWallpaper() : Media(DEVICE_WALLPAPER, "TestWallpaper") {}
    MediaInterface::AsInterface* Interfaces() override { return static_cast<WallpaperInterface*>(this); }
    void OnDecodeOk(unsigned value) override;
};

class TestAppManager : public AppManagerInterface, public Media {
public:
    TestAppManager() : Media(DEVICE_3RD_IN, "TestAppManager") {}
    MediaInterface::AsInterface* Interfaces() override { return static_cast<AppManagerInterface*>(this); }
    void OnPixelChange(unsigned portId) override;
    void OnFreshFrameRequest(unsigned value) override;
};

class TestDeviceNotify : public MediaDeviceNotify {
public:
    void OnVideoCapbilityUpdateEvent() override { RecordCall("notify:OnVideoCapbilityUpdateEvent()"); }
};

// Registers media objects and releases every one of them (and stream groups) at the end.
class Registry {
public:
    Registry() = default;
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    template <class T> T* Add(T* media)
    {
        Media::RegisterMedia(*media, parameters_);
        ids_.push_back(media->Type());
        return media;
    }
    // A stream of type streamType whose chain holds a control of codecType.
    void AddStreamWithCodec(int streamType, int codecType);

private:
    const Parameters parameters_;
    std::vector<int> ids_;
    std::vector<MediaStreamGroup*> groups_;
};

// ---- video engine records as bytes ----

typedef std::vector<uint8_t> Bytes;

Bytes Word(uint32_t value);
NuviVideoInPortInfo InRecord(uint32_t port, uint32_t portType, uint32_t state, const char* name = "VI");
NuviVideoOutPortInfo OutRecord(uint32_t port, uint32_t portType, uint32_t state, const char* name = "VO");
template <class T> Bytes AsBytes(const T& record)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&record);
    return Bytes(p, p + sizeof(record));
}

// ---- the video engine ----

// One port request as the engine received it: its message id and the port
// (or output engine number) it names.
struct PortRequest {
    uint16_t msgId;
    uint64_t value;
    bool operator==(const PortRequest& other) const { return msgId == other.msgId && value == other.value; }
};
std::ostream& operator<<(std::ostream& out, const PortRequest& request);

// The engine stand-in (task "VCTL"; the message system must be up) scripted
// as a small engine: the port lists it is given answer ids 5 to 8, the
// capability types it is given answer id 153 (others are refused with 1),
// and the port requests 138 to 141, 20 and 29 are accepted for the ports it
// lists and the output engines it opened, refused with 1 otherwise.
class VideoEngine {
public:
    VideoEngine();
    VideoEngine(const VideoEngine&) = delete;
    VideoEngine& operator=(const VideoEngine&) = delete;

    void SetViPorts(const std::vector<NuviVideoInPortInfo>& records);
    void SetVoPorts(const std::vector<NuviVideoOutPortInfo>& records);
    void SetCapability(uint32_t type, const NuviVideoCapability& answer);
    // Back to no ports, no capabilities and no requests.
    void Reset();
    // The port requests received, accepted or not, in arrival order.
    std::vector<PortRequest> PortRequests() const;
    bool Received(const PortRequest& request) const;
    nuvi::video::VideoEngineStandin& Standin() { return standin_; }

private:
    struct Model;
    void Script();

    std::shared_ptr<Model> model_;
    nuvi::video::VideoEngineStandin standin_;
};

// ---- services for forked children ----

// Configuration defaults of the media-control keys these tests use.
std::string MediaDefaults();
// cfg/ (defaults given, shipped capability and log files), store/, data/,
// mnt/, logs/ under tmp; the message system; the log server, then the
// configuration server when asked. Fails the test on a failed step.
void StartServices(const nuvi::testing::TempDir& tmp, const std::string& defaults, bool withConfig);
// "logs/nuvilog/logout/<name>" under tmp.
std::string LogFile(const nuvi::testing::TempDir& tmp, const std::string& name);
// Writes a key through the configuration client; 0 on success.
uint32_t SetConfig(const std::string& key, const std::string& value);

}  // namespace init_test

#endif  // INIT_TEST_SUPPORT_H
