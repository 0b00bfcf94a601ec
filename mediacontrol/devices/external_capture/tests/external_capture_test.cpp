// The external capture device loaded by name through the module manager,
// against the video-engine stand-in and the real log and configuration
// servers: its ports, capture controls, the video callback relay and the
// module entries.
#include <dlfcn.h>
#include <stdint.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "device_test_support.h"
#include "external_capture.h"
#include "media_modules.h"
#include "media_parameters.h"
#include "video_capture.h"

namespace {

using namespace device_test;

// SetUp loads the module by this name and Entry looks it up again by the same name, so both reach
// one loaded library.
const char* const kModule = "libnuvi_mediacontrol_device_external_capture.so";

// Configuration keys for ports 1 and 4, the two inputs of type 10 in kPorts. Port 2 has another
// type, is skipped by the device and so needs none.
std::string Keys()
{
    std::string keys;
    for (unsigned port : {1u, 4u}) {
        const std::string base = "MEDIACTRL.VI.VIPORT" + std::to_string(port);
        keys += Services::Key(base + ".CAMSPEED", "[0,2]", 1);
        keys += Services::Key(base + ".ADAPTMODE", "[0,1]", 0);
        keys += Services::Key(base + ".ISMIRROR", "[0,1]", 0);
    }
    return keys;
}

// A namespace-scope initialiser runs before main, so the environment is registered before the
// tests start. GoogleTest takes ownership of the object.
[[maybe_unused]] ::testing::Environment* const g_services = ::testing::AddGlobalTestEnvironment(new Services(Keys()));

// Places the port number above the low eight bits of the media id: port 4 gives 0x1190000 | 0x400
// = 0x1190400.
unsigned DeviceOf(unsigned videoPort) { return EXTERNAL_CAPTURE_MEDIA_ID | (videoPort << 8); }

// What the client's video callback was given.
std::mutex g_callbackMutex;
std::vector<std::pair<uint32_t, uintptr_t>> g_frames; // guarded by g_callbackMutex

// The relay passes 0 for both kind and value, so a relayed frame is stored as 0 and the data
// number. The lock is needed because one test runs the relay on a second thread.
void ClientCallback(uint32_t kind, unsigned int value, void* data)
{
    std::lock_guard<std::mutex> guard(g_callbackMutex);
    g_frames.emplace_back(kind + value, reinterpret_cast<uintptr_t>(data));
}

// Two inputs of the device's type (ports 1 and 4) and a camera on 2.
const std::vector<NuviVideoInPortInfo> kPorts = {ViPort(1, 10, 1), ViPort(2, 3, 1), ViPort(4, 10, 0)};

// The module is loaded once per program (the module manager keeps a module
// it has loaded); each test gets it with kPorts as its inputs.
class ExternalCaptureTest : public ::testing::Test {
protected:
    // The module and the started servers outlive a single test, while the fixture and its engine
    // are new for each. The steps therefore separate what is done once from what is restored every
    // time.
    void SetUp() override
    {
        ASSERT_TRUE(engine_.Running());
        ClearLog();
        // The reply is derived from the requested port, so an open of port 4 is answered with 104.
        engine_.SetHandler(NUVI_VIDEO_MSG_OPEN_VI_PORT, [](const EngineRequest& request) {
            const u32 engineNo = static_cast<u32>(request.head.ulParam1) + 100;
            return Reply(0, BytesOf(engineNo));
        });
        // The inputs must be listed before the module is loaded, because registration runs
        // InitDevice, which reads them at once.
        ListViPorts(engine_, kPorts);
        // Function-local statics are initialised on the first pass only; later tests check the
        // stored result without starting again.
        static InitParameters init{NUVI_VIDEO_DEFAULT_PROC_NAME, "MC"};
        static const int started = MediaStartInitializer(init);
        ASSERT_EQ(0, started);
        modules_ = MediaInterface::InterfaceCast<ModuleInterface, ZOriza>(ZOriza::GetMedia(MEDIA_MODULE_MANAGER_ID));
        ASSERT_NE(nullptr, modules_);
        // Also done once per process. Nothing loads the module again after it has been unloaded,
        // which is why the unloading test has to come last.
        static const int loaded = modules_->RegisterModule(kModule);
        ASSERT_EQ(0, loaded) << AllLogs();
        manager_ = dynamic_cast<ExternalCaptureManager*>(Media::GetRegisterMedia(EXTERNAL_CAPTURE_MEDIA_ID));
        ASSERT_NE(nullptr, manager_);
        // Ports survive from test to test, so their state is read again from kPorts. Without this,
        // a link state changed by the boot event test would leak into the next one.
        manager_->RefreshInfo();
    }
    void TearDown() override
    {
        // Null after the unloading test, or when SetUp stopped early; then there is no device to
        // clear.
        if (manager_ != nullptr) {
            manager_->ClearController();
        }
    }

    // Finds an exported entry of the already loaded module by name and returns it as the given
    // function type. Null means that the module is not loaded or has no such symbol.
    template <class Function> Function Entry(const char* name)
    {
        // RTLD_NOLOAD yields a handle only if the library is already resident, so a missing module
        // shows up here and is not loaded by accident. The handle counts as a reference, which
        // dlclose gives back.
        void* handle = dlopen(kModule, RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(nullptr, handle);
        if (handle == nullptr) {
            return nullptr;
        }
        Function function = reinterpret_cast<Function>(dlsym(handle, name));
        dlclose(handle); // the module manager still holds it
        return function;
    }

    VideoEngineStandin engine_;
    ModuleInterface* modules_ = nullptr;
    ExternalCaptureManager* manager_ = nullptr;
};

TEST_F(ExternalCaptureTest, TheInputsOfType10BecomeTheDevicesPorts)
{
    ExternalCaptureManager* manager = manager_;
    std::vector<unsigned> ids;
    for (PortInfo* port : manager->GetDevicePort()) {
        ids.push_back(port->GetDeviceId());
    }
    // Port 2 is absent because its type 3 fails IsVideoTypeMatch.
    EXPECT_EQ((std::vector<unsigned>{DeviceOf(1), DeviceOf(4)}), ids);
    EXPECT_EQ(EXTERNAL_CAPTURE_MEDIA_NAME, manager->Name());
    EXPECT_NE(nullptr, MediaInterface::InterfaceCast<ExternalCaptureInterface>(manager));

    auto query = Entry<MediaModuleQueryFunc>(MEDIA_MODULE_QUERY_ENTRY);
    ASSERT_NE(nullptr, query);
    ModuleInterface::ModuleInf info;
    EXPECT_EQ(0, query("1", &info));
    EXPECT_EQ((std::vector<int>{static_cast<int>(EXTERNAL_CAPTURE_MEDIA_ID)}), info.types);

    // the boot event reads the inputs again
    ListViPorts(engine_, {ViPort(1, 10, 0), ViPort(4, 10, 1)});
    ZOriza::BroadcastEvent(ZOriza::BOOT_EVENT);
    // kPorts gave port 4 link state 0, so a 1 here can only come from the second read.
    EXPECT_EQ(1u, static_cast<unsigned>(manager->GetDevicePortById(DeviceOf(4))->GetLinkState()));
}

TEST_F(ExternalCaptureTest, ASecondLoadFailsAndRegistersNothing)
{
    ExternalCaptureManager* manager = manager_;
    auto load = Entry<MediaModuleLoadFunc>(MEDIA_MODULE_LOAD_ENTRY);
    ASSERT_NE(nullptr, load);
    ModuleInterface::LoadInf info;
    // The id is taken, so load returns before it appends to info.types; the check below relies on
    // that order.
    EXPECT_EQ(-1, load(&info));
    EXPECT_TRUE(info.types.empty());
    EXPECT_EQ(manager, Media::GetRegisterMedia(EXTERNAL_CAPTURE_MEDIA_ID));
}

TEST_F(ExternalCaptureTest, AControlOpensACaptureOnItsPortOrElseOnTheFirstPort)
{
    ExternalCaptureManager* manager = manager_;
    // DeviceOf(9) is 0x1190900, for which no port exists; like id 0 it falls back to the front of
    // the port list, which is port 1.
    const struct {
        const char* name;
        unsigned deviceId;
        unsigned videoPort;
    } cases[] = {
        {"its own port", DeviceOf(4), 4},
        {"a device id without a port", DeviceOf(9), 1},
        {"no device id", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        // Log and request record start afresh for each case, so the counts of one below belong to
        // this open alone.
        engine_.Reset();
        VideoCapture* capture = dynamic_cast<VideoCapture*>(manager->OpenControlById(c.deviceId));
        ASSERT_NE(nullptr, capture);
        EXPECT_EQ(c.videoPort, capture->GetCapturePort());
        ASSERT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_OPEN_VI_PORT));
        EXPECT_EQ(c.videoPort, engine_.RequestsOf(NUVI_VIDEO_MSG_OPEN_VI_PORT)[0].head.ulParam1);
        EXPECT_EQ(1u, Logged("create videoPort " + std::to_string(c.videoPort))) << AllLogs();
        manager->CloseControl(*capture);
    }
    EXPECT_TRUE(manager->GetController().empty());
}

TEST_F(ExternalCaptureTest, ADeviceWithoutPortsOpensNoControl)
{
    ListViPorts(engine_, {ViPort(2, 3, 1)});
    ExternalCaptureManager device; // a second device, never registered
    // Called by hand, since OnRegisterMedia does not run for a device that is never registered.
    device.InitDevice();
    EXPECT_TRUE(device.GetDevicePort().empty());
    // Reset after InitDevice, whose own port queries would otherwise break the check that opening
    // sends no request.
    engine_.Reset();
    EXPECT_EQ(nullptr, device.OpenControlById(0));
    EXPECT_EQ(1u, Logged("no device.")) << AllLogs();
    EXPECT_TRUE(engine_.Requests().empty());
}

TEST_F(ExternalCaptureTest, TheRelayHandsTheEnginesValueToTheClientsCallback)
{
    ExternalCaptureManager* manager = manager_;
    {
        // The list is global and may hold frames from an earlier test.
        std::lock_guard<std::mutex> guard(g_callbackMutex);
        g_frames.clear();
    }
    // no callback: refused, and the relay answers -1
    EXPECT_EQ(0xFFFFFFFFu, manager->SetVideoCallback(DeviceOf(1), nullptr));
    EXPECT_EQ(1u, Logged("callback is nullptr, device " + Hex(DeviceOf(1)))) << AllLogs();
    // The refused null was still stored, which is what makes the relay answer -1.
    EXPECT_EQ(0xFFFFFFFFu, ExternalCaptureManager::VideoCallbackRelay(7, 0));
    // an unknown device: the callback is kept, the engine is not told
    engine_.Reset();
    EXPECT_EQ(0xFFFFFFFFu, manager->SetVideoCallback(DeviceOf(9), ClientCallback));
    EXPECT_EQ(1u, Logged("set callback error, device " + Hex(DeviceOf(9)))) << AllLogs();
    EXPECT_TRUE(engine_.Requests().empty());

    EXPECT_EQ(0u, manager->SetVideoCallback(DeviceOf(4), ClientCallback));
    const std::vector<EngineRequest> sets = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_VIO_CALLBACK);
    ASSERT_EQ(1u, sets.size());
    EXPECT_EQ(4u, sets[0].head.ulParam1);
    // The size is checked first so that the memcpy below reads exactly one whole record.
    ASSERT_EQ(sizeof(NuviVideoVioCallbackParam), sets[0].data.size());
    NuviVideoVioCallbackParam sent;
    memcpy(&sent, sets[0].data.data(), sizeof(sent));
    EXPECT_EQ(EXTERNAL_CAPTURE_VIO_CALLBACK_TYPE, sent.callbackType);
    ASSERT_EQ(&ExternalCaptureManager::VideoCallbackRelay, sent.callback);
    // Calls through the pointer the engine was given. The second argument, 99, is dropped by the
    // relay, and 0x1234 must reach the client as data.
    EXPECT_EQ(0u, sent.callback(0x1234, 99));
    {
        std::lock_guard<std::mutex> guard(g_callbackMutex);
        EXPECT_EQ((std::vector<std::pair<uint32_t, uintptr_t>>{{0u, 0x1234u}}), g_frames);
    }
    // an engine refusal is a failure
    engine_.SetAnswer(NUVI_VIDEO_MSG_SET_VIO_CALLBACK, Reply(3));
    EXPECT_EQ(0xFFFFFFFFu, manager->SetVideoCallback(DeviceOf(4), ClientCallback));
}

TEST_F(ExternalCaptureTest, TheRelaySeesWholeCallbacksWhileTheyChange)
{
    ExternalCaptureManager* manager = manager_;
    std::atomic<bool> stop{false};
    std::atomic<unsigned> answers{0};
    // Plays the engine's callback thread. Whichever callback it catches, only 0 or -1 may come
    // back.
    std::thread engineThread([&] {
        while (!stop.load()) {
            const u32 result = ExternalCaptureManager::VideoCallbackRelay(1, 0);
            EXPECT_TRUE(result == 0 || result == 0xFFFFFFFFu);
            answers++;
        }
    });
    // Even rounds set the callback and odd rounds clear it, so round 199 leaves it null. The
    // device id has no port, so each call returns before it reaches the engine.
    for (int i = 0; i < 200; i++) {
        (void)manager->SetVideoCallback(DeviceOf(9), (i % 2) == 0 ? ClientCallback : nullptr);
    }
    // The loop above can finish before the thread first runs, so wait for at least one answer
    // before stopping it.
    ASSERT_TRUE(nuvi::testing::WaitFor([&] { return answers.load() > 0; }));
    stop = true;
    engineThread.join();
}

TEST_F(ExternalCaptureTest, UnloadingReleasesTheDevice)
{
    // last: the device is gone afterwards
    modules_->UnregisterModule(static_cast<int>(EXTERNAL_CAPTURE_MEDIA_ID));
    // TearDown must not call into the device after it has been released.
    manager_ = nullptr;
    EXPECT_EQ(nullptr, Media::GetRegisterMedia(EXTERNAL_CAPTURE_MEDIA_ID));
    EXPECT_EQ(1u, Logged("DEVICE_EXTERANL_IN deregister success.")) << AllLogs();
}

} // namespace
