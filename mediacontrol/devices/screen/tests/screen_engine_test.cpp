// The screen device module against the real video engine, booted on a
// thread of the media-control server's process from the configuration files
// the install carries, under an Xvfb of the test's own with two monitors:
// the cast-in device takes the engine's screen-capture inputs, the screen
// device its local display, and a share's source opens the engine's capture
// of the chosen monitor, whose size and place the engine then reports.
//
// Each case runs in a forked child: the engine exists once per process.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "media.h"
#include "media_modules.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "nuvi_testing_video_engine.h"
#include "nuvi_testing_x11.h"
#include "nuvi_video.h"
#include "os_msg.h"
#include "screen_in_source.h"
#include "screen_manager.h"
#include "video_capture.h"

extern "C" int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load);
extern "C" u32 NuviVideoGetReadyCount(u32* expected);

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;

// The engine's two screen inputs and its local display (the install's chip-port file).
const unsigned kScreenInputs[] = {90, 91};
const unsigned kDisplayOutput = 0;

// The desktop's monitors, the primary on the left.
struct Monitor {
    const char* name;
    const char* geometry;
    const char* output;
    int x;
    unsigned width;
    unsigned height;
};
const Monitor kMonitors[] = {
    {"*left", "1920/508x1080/286+0+0", "screen", 0, 1920, 1080},
    {"right", "1280/338x1024/270+1920+0", "none", 1920, 1280, 1024},
};
const char kDesktop[] = "3200x1080";


// The program's process as its boot starts the services in it (each
// message keeps the service it comes from): the log and configuration
// servers, the engine's files under the configuration root, the engine
// booted and the video client announced to it.
void BootEngine(nuvi::testing::TempDir& tmp)
{
    nuvi::testing::StageConfigFiles(
        tmp, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ConfigTable version=\"1.0.0.1\"></ConfigTable>\n");
    std::string error;
    ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, OS_MSG_BOOT_PROC_NAME, nullptr, &error)) << error;
    ASSERT_TRUE(nuvi::testing::StartLogServer());
    ASSERT_TRUE(nuvi::testing::StartConfigServer());
    ASSERT_TRUE(nuvi::testing::BootVideoEngine());
    ASSERT_EQ(0u, NuviVideoInit());
    // Every task of the start list but the two that never count, and the client's init, counted.
    u32 expected = 0;
    EXPECT_TRUE(WaitFor(
        [&expected] { return NuviVideoGetReadyCount(&expected) == nuvi::testing::kVideoEngineReadyWhenUp; }))
        << NuviVideoGetReadyCount(&expected) << " of " << expected;
    EXPECT_EQ(nuvi::testing::kVideoEngineStartedTasks, expected);
}

// The Xvfb with both monitors, on $DISPLAY for the engine's capture and screen monitor. Made
// before the child and stopped after it: the engine's screen monitor must not lose its server.
struct Desktop {
    nuvi::testing::Xvfb x{kDesktop};
    bool Up()
    {
        if (!x.up()) {
            return false;
        }
        for (const Monitor& m : kMonitors) {
            if (!x.SetMonitor(m.name, m.geometry, m.output)) {
                return false;
            }
        }
        return setenv("DISPLAY", x.display().c_str(), 1) == 0;
    }
};

template <typename T> T* Registered(unsigned type)
{
    return dynamic_cast<T*>(Media::GetRegisterMedia(static_cast<int>(type)));
}

// The engine's input reports of the cast-in ports, kept by the client's receive task and handed to
// the cast-in device on the test's thread, as the media-control server hands them over on its own task.
std::mutex g_reportsMutex;
std::vector<std::pair<u32, NuviVideoInPortInfo>> g_reports;  // guarded by g_reportsMutex

void KeepInputReports(u32 event, void* data, u32 length)
{
    if ((event != NUVI_VIDEO_ON_VI_PORT_PLUG_STATE_NOTIFY && event != NUVI_VIDEO_ON_VI_PORT_PIXEL_INFO_NOTIFY) ||
        data == nullptr || length != sizeof(NuviVideoInPortInfo)) {
        return;
    }
    NuviVideoInPortInfo info;
    memcpy(&info, data, sizeof(info));
    if (info.videoPortType == CAST_IN_PORT_TYPE) {
        std::lock_guard<std::mutex> lock(g_reportsMutex);
        g_reports.emplace_back(event, info);
    }
}

void RelayInputReports(ZOrizaDevice& castIn)
{
    std::vector<std::pair<u32, NuviVideoInPortInfo>> reports;
    {
        std::lock_guard<std::mutex> lock(g_reportsMutex);
        reports.swap(g_reports);
    }
    for (const auto& report : reports) {
        const unsigned long record = reinterpret_cast<unsigned long>(&report.second);
        if (report.first == NUVI_VIDEO_ON_VI_PORT_PLUG_STATE_NOTIFY) {
            castIn.RecvPluginEvent(record);
        } else {
            castIn.RecvResolutionEvent(record);
        }
    }
}

// The engine and the screen module loaded against it, with its three devices.
struct Booted {
    nuvi::testing::TempDir tmp;
    CastInManager* castIn = nullptr;
    ScreenManager* screen = nullptr;
    ScreenInManager* screenIn = nullptr;
    void Start()
    {
        ASSERT_NO_FATAL_FAILURE(BootEngine(tmp));
        ModuleInterface::LoadInf load;
        ASSERT_EQ(0, nuvi_mediacontrol_module_load(&load));
        castIn = Registered<CastInManager>(DEVICE_CAST_IN);
        screen = Registered<ScreenManager>(DEVICE_SCREEN);
        screenIn = Registered<ScreenInManager>(DEVICE_SCREEN_IN);
        ASSERT_TRUE(castIn != nullptr && screen != nullptr && screenIn != nullptr);
    }
};

std::vector<unsigned> VideoPortsOf(ZOrizaDevice& device)
{
    std::vector<unsigned> ports;
    for (PortInfo* port : device.GetDevicePort()) {
        ports.push_back(port->GetVideoPort());
    }
    return ports;
}

TEST(ScreenEngineTest, TheDevicesTakeTheEnginesScreenInputsAndDisplay)
{
    Desktop desktop;
    ASSERT_TRUE(desktop.Up());
    ExpectChildPasses([] {
        Booted b;
        ASSERT_NO_FATAL_FAILURE(b.Start());
        EXPECT_EQ(std::vector<unsigned>(std::begin(kScreenInputs), std::end(kScreenInputs)), VideoPortsOf(*b.castIn));
        for (PortInfo* port : b.castIn->GetDevicePort()) {
            EXPECT_EQ(CAST_IN_PORT_TYPE, port->GetVideoPortType()) << port->GetVideoPort();
        }
        EXPECT_EQ(std::vector<unsigned>{kDisplayOutput}, VideoPortsOf(*b.screen));
        const std::map<unsigned, unsigned> screens = {{0, kScreenInputs[0]}, {1, kScreenInputs[1]}};
        EXPECT_EQ(screens, b.screenIn->GetScreenPortMap());
    });
}

TEST(ScreenEngineTest, AShareSourceCapturesItsMonitorThroughTheEngine)
{
    Desktop desktop;
    ASSERT_TRUE(desktop.Up());
    ExpectChildPasses([] {
        Booted b;
        ASSERT_NO_FATAL_FAILURE(b.Start());
        ScreenInManager* screenIn = b.screenIn;
        NuviVideoCallback callbacks{};
        callbacks.eventCallback = KeepInputReports;
        ASSERT_EQ(0u, NuviVideoSetCallback(&callbacks));

        // The share's source on the first screen, then moved to the second as the Settings' choice moves it.
        ScreenInSource* source = dynamic_cast<ScreenInSource*>(screenIn->OpenControlById(0));
        ASSERT_NE(nullptr, source);
        for (unsigned screenId = 0; screenId < 2; ++screenId) {
            SCOPED_TRACE(screenId);
            ASSERT_EQ(0u, screenIn->UpdateSource(screenId));
            VideoCaptureInterface* capture = MediaInterface::InterfaceCast<VideoCaptureInterface>(source->GetSource());
            ASSERT_NE(nullptr, capture);
            // The engine opened its input for the monitor: the input engine of that port.
            EXPECT_EQ(kScreenInputs[screenId], capture->GetCaptureId());
            // The engine's screen monitor reports the X monitor behind the input.
            const Monitor& m = kMonitors[screenId];
            PortInfo* port = ZOrizaDevice::GetPortIn(kScreenInputs[screenId]);
            ASSERT_NE(nullptr, port);
            EXPECT_TRUE(WaitFor([&] {
                RelayInputReports(*b.castIn);
                const PortInfo::Format f = port->GetFormat();
                return port->GetLinkState() == 1 && f.first.width == m.width && f.first.height == m.height &&
                       static_cast<int>(port->GetPosition().first) == m.x;
            })) << port->GetFormat().first.width << "x" << port->GetFormat().first.height << " link "
                << port->GetLinkState();
        }
        source->CloseSelf();
    });
}

} // namespace
