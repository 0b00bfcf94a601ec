// Support of the video stream module tests: the module manager of this
// process loads the video codec module, the external capture device, the
// tests' RTP channel module and the video stream module by name, against
// the video-engine stand-in and the real log and configuration servers.
// The RTP module tells the fixture every call a stream makes on it; a
// stream observer records what the streams report.
#ifndef STREAM_VIDEO_TEST_SUPPORT_H
#define STREAM_VIDEO_TEST_SUPPORT_H

#include <dlfcn.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "device_test_support.h"
#include "media_codec_parameters.h"
#include "media_device.h"
#include "media_module_interfaces.h"
#include "media_modules.h"
#include "media_stream.h"
#include "media_sync_callback.h"
#include "os_queue.h"
#include "video_decoder_notify.h"

namespace stream_video_test {

using namespace device_test;

const int kVideoEnc = 0x4010000;
const int kVideoDec = 0x4020000;
const int kProjectionDec = 0x4160000;
const int kLocalLoop = 0x41E0000;
const int kRemoteLoop = 0x41F0000;
const std::vector<int> kModuleTypes = {kVideoDec, kProjectionDec, kVideoEnc, kLocalLoop, kRemoteLoop};

const unsigned kExtCapture = 0x1190000;
const unsigned kExtCapturePortType = 10;
const unsigned kFirstPort = 1;
const unsigned kSecondPort = 4;
const unsigned kPool = 0x77;
const u32 kWait = 5000;

const char* const kStreamModule = "libnuvi_mediacontrol_stream_video.so";
const char* const kRtpModule = "libnuvi_stream_video_test_rtp.so";
const std::vector<std::string> kModules = {"libnuvi_mediacontrol_codecs_video.so",
                                           "libnuvi_mediacontrol_device_external_capture.so",
                                           "libnuvi_mediacontrol_device_screen.so", kRtpModule, kStreamModule};
// The local monitor: output port 0 of the screen device's type.
const unsigned kScreenPort = 0;
const int kScreenPortType = 0;

inline unsigned CaptureDevice(unsigned port) { return kExtCapture | (port << 8); }

inline std::string Keys()
{
    std::string keys;
    for (unsigned port : {kFirstPort, kSecondPort}) {
        const std::string base = "MEDIACTRL.VI.VIPORT" + std::to_string(port);
        keys += Services::Key(base + ".CAMSPEED", "[0,2]", 0);
        keys += Services::Key(base + ".ADAPTMODE", "[0,1]", 0);
        keys += Services::Key(base + ".ISMIRROR", "[0,1]", 0);
    }
    const std::string out = "MEDIACTRL.VO.VOPORT" + std::to_string(kScreenPort);
    keys += Services::Key(out + ".WIDTH", "[0,8192]", 1920);
    keys += Services::Key(out + ".HEIGHT", "[0,8192]", 1080);
    keys += Services::Key(out + ".FRAMERATE", "[0,240]", 60);
    keys += Services::Key(out + ".EXTENDMODE", "[0,10]", 0);
    keys += Services::Key(out + ".ISPROGRESSIVE", "[0,1]", 1);
    return keys;
}

// The program's second run (STREAM_VIDEO_WORLD set) builds the RTP channel
// module's world in a child per case and needs nothing of this process.
inline bool InRtpWorldRun() { return getenv("STREAM_VIDEO_WORLD") != nullptr; }

// The log and configuration servers, once per program.
[[maybe_unused]] inline ::testing::Environment* const g_services =
    InRtpWorldRun() ? nullptr : ::testing::AddGlobalTestEnvironment(new Services(Keys()));

// The shared-memory queue map that the media-control server makes at its
// start, named for this process.
class QueueMap : public ::testing::Environment {
public:
    void SetUp() override
    {
        const std::string name = "SvTest" + std::to_string(getpid());
        ASSERT_NE(nullptr, OsShmAdvancedQueueServerInit(name.c_str()));
    }
    void TearDown() override { (void)OsShmAdvancedQueueDeinit("stream video test"); }
};
[[maybe_unused]] inline ::testing::Environment* const g_queueMap =
    InRtpWorldRun() ? nullptr : ::testing::AddGlobalTestEnvironment(new QueueMap());

// ---------------------------------------------------------------- events

// One call of a stream on a test RTP channel: the control id and the event.
struct RtpEvent {
    unsigned control;
    std::string what;
    size_t engineRequests; // what the engine had received by then
};

struct RtpEvents {
    std::mutex mutex;
    std::vector<RtpEvent> events; // guarded by mutex
    const VideoEngineStandin* engine = nullptr;
};

inline RtpEvents& Rtp()
{
    static RtpEvents events;
    return events;
}

inline void RecordRtp(unsigned control, const char* what)
{
    std::lock_guard<std::mutex> guard(Rtp().mutex);
    const size_t requests = Rtp().engine == nullptr ? 0 : Rtp().engine->Requests().size();
    Rtp().events.push_back({control, what, requests});
}

inline std::vector<std::string> RtpCalls()
{
    std::lock_guard<std::mutex> guard(Rtp().mutex);
    std::vector<std::string> calls;
    for (const RtpEvent& e : Rtp().events) {
        calls.push_back(e.what);
    }
    return calls;
}

inline std::vector<RtpEvent> RtpEventsNamed(const std::string& what)
{
    std::lock_guard<std::mutex> guard(Rtp().mutex);
    std::vector<RtpEvent> found;
    for (const RtpEvent& e : Rtp().events) {
        if (e.what == what) {
            found.push_back(e);
        }
    }
    return found;
}

inline void ClearRtp()
{
    std::lock_guard<std::mutex> guard(Rtp().mutex);
    Rtp().events.clear();
}

// What a stream tells its observers.
class StreamObserver : public StreamCallback {
public:
    void RunStatus(ZOrizaStream&, ZOrizaStream::State state) override { Add("state " + std::to_string(state)); }
    void RecvResolution(ZOrizaStream&, unsigned type) override { Add("resolution " + std::to_string(type)); }
    void SourceUpdate(ZOrizaStream&, unsigned from, unsigned to) override
    {
        Add("source " + Hex(from) + " " + Hex(to));
    }
    void IframeRequest(ZOrizaStream&) override { Add("iframe request"); }
    void DecoderIframeRequest(ZOrizaStream&) override { Add("decoder iframe request"); }
    void FlowRequest(ZOrizaStream&, std::vector<RtpParameters::Flow>& flows) override
    {
        Add("flow request " + std::to_string(flows.size()));
    }
    void FlowIndication(ZOrizaStream&, std::vector<RtpParameters::Flow>& flows) override
    {
        Add("flow indication " + std::to_string(flows.size()));
    }
    void RateAdjustRequest(ZOrizaStream&, unsigned rate) override { Add("rate " + std::to_string(rate)); }

    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return events_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        events_.clear();
    }

private:
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        events_.push_back(event);
    }
    std::mutex mutex_;
    std::vector<std::string> events_; // guarded by mutex_
};

// Waits until the log holds the line, at most timeoutMs.
inline bool WaitLogged(const std::string& line, u32 timeoutMs = kWait)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Logged(line) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline std::string StreamHex(const ZOrizaStream* stream) { return stream == nullptr ? "none" : Hex(stream->StreamId()); }

// ---------------------------------------------------------------- fixture

template <class Function> Function Entry(const char* module, const char* name)
{
    // the module manager opened it by its path in the library folder
    const std::string path = MediaLibraryFolder() + "/" + module;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return nullptr;
    }
    Function function = reinterpret_cast<Function>(dlsym(handle, name));
    dlclose(handle); // the module manager still holds it
    return function;
}

inline void SetRtp(const char* key, int value)
{
    auto set = Entry<void (*)(const char*, int)>(kRtpModule, "test_rtp_set");
    ASSERT_NE(nullptr, set);
    set(key, value);
}

// Every test starts with the modules loaded, two external capture inputs
// (ports 1 and 4), no stream and the RTP module's settings reset.
class StreamVideoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (InRtpWorldRun()) {
            GTEST_SKIP() << "this process holds the RTP channel module's world";
        }
        ASSERT_TRUE(engine_.Running());
        ClearLog();
        ClearRtp();
        OpenPortsAnswer();
        ListViPorts(engine_, {ViPort(kFirstPort, kExtCapturePortType, 1), ViPort(kSecondPort, kExtCapturePortType, 1)});
        ListVoPorts(engine_, {VoPort(kScreenPort, kScreenPortType, 1)});
        static InitParameters init{NUVI_VIDEO_DEFAULT_PROC_NAME, "MC"};
        static const int started = MediaStartInitializer(init);
        ASSERT_EQ(0, started);
        ModuleInterface* modules =
            MediaInterface::InterfaceCast<ModuleInterface, ZOriza>(ZOriza::GetMedia(MEDIA_MODULE_MANAGER_ID));
        ASSERT_NE(nullptr, modules);
        static const bool loaded = [modules] {
            for (const std::string& module : kModules) {
                if (modules->RegisterModule(module) != 0) {
                    return false;
                }
            }
            return true;
        }();
        ASSERT_TRUE(loaded) << AllLogs();
        Media* capture = Media::GetRegisterMedia(static_cast<int>(kExtCapture));
        ASSERT_NE(nullptr, capture);
        ZOrizaDevice* device = MediaInterface::DeviceInterfaceCast<ZOrizaDevice>(capture);
        ASSERT_NE(nullptr, device);
        device->RefreshInfo();
        SetRtp("reset", 0);
        {
            std::lock_guard<std::mutex> guard(Rtp().mutex);
            Rtp().engine = &engine_;
        }
        auto hook = Entry<void (*)(void (*)(unsigned, const char*))>(kRtpModule, "test_rtp_hook");
        ASSERT_NE(nullptr, hook);
        hook(RecordRtp);
        // The server's executor runs a callback on the calling thread here.
        RegisterSyncFunction([](const SyncCallback& callback) {
            return SyncCallback::IsAvailableAndExecute(callback.RunId()) ? 0 : 1;
        });
    }
    void TearDown() override
    {
        for (int type : kModuleTypes) {
            MediaStreamGroup* group = MediaStreamGroup::GetGroup(type);
            if (group != nullptr) {
                group->CleanUp();
            }
        }
        std::lock_guard<std::mutex> guard(Rtp().mutex);
        Rtp().engine = nullptr;
    }

    // Input ports open as capture 100 + port.
    void OpenPortsAnswer()
    {
        engine_.SetHandler(NUVI_VIDEO_MSG_OPEN_VI_PORT, [](const EngineRequest& request) {
            const u32 engineNo = static_cast<u32>(request.head.ulParam1) + 100;
            return Reply(0, BytesOf(engineNo));
        });
        engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_VO_PORT, Reply(0, BytesOf(static_cast<u32>(7))));
        // encoders get engine numbers 300, 301, ..., decoders 200, 201, ...
        engine_.SetHandler(NUVI_VIDEO_MSG_ENC_CREATE, [this](const EngineRequest&) {
            return Reply(0, BytesOf(static_cast<u32>(300 + encoders_++)));
        });
        engine_.SetHandler(NUVI_VIDEO_MSG_DEC_CREATE, [this](const EngineRequest&) {
            return Reply(0, BytesOf(static_cast<u32>(200 + decoders_++)));
        });
    }
    u32 decoders_ = 0;
    u32 encoders_ = 0;

    static MediaStreamGroup* Group(int type) { return MediaStreamGroup::GetGroup(type); }

    // The streams the group holds.
    static size_t StreamCount(int type)
    {
        size_t count = 0;
        for (ZOrizaStream* stream : ZOrizaStream::GetStream(type)) {
            count += stream != nullptr ? 1 : 0;
        }
        return count;
    }

    // The engine's message ids in arrival order.
    std::vector<u16> EngineIds() const { return Ids(engine_); }

    // Index of the first request of msgId, or -1.
    long IndexOf(u16 msgId) const
    {
        const std::vector<u16> ids = EngineIds();
        for (size_t i = 0; i < ids.size(); i++) {
            if (ids[i] == msgId) {
                return static_cast<long>(i);
            }
        }
        return -1;
    }

    VideoEngineStandin engine_;
};

} // namespace stream_video_test

#endif // STREAM_VIDEO_TEST_SUPPORT_H
