// Screen monitor against an Xvfb of the test's own (3840x1080), split into
// monitors with xrandr --setmonitor.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "gui_test_support.h"
#include "jvqv_trace.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "vdm_camera_monitor.h"
#include "vdm_internal.h"
#include "vdm_screen_monitor.h"
#include "vdm_test_support.h"
#include "vdm_video_log.h"

// Xlib's macros (None, Bool, Status...) clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

using VideoVdm::ScreenInfo;
using VideoVdm::ScreenManager;
using vdm_test::Engine;
using vdm_test::Id;
using vdm_test::PlugIn;
using vdm_test::PlugOut;
using vdm_test::Report;

namespace {

bool Xrandr(const std::vector<std::string> &args)
{
    std::vector<std::string> argv{ "xrandr" };
    argv.insert(argv.end(), args.begin(), args.end());
    return nuvi::testing::RunProgram(argv);
}

// A 1920x1080 monitor at x (no output of its own).
bool AddMonitor(const std::string &name, int x)
{
    return Xrandr({ "--setmonitor", name, "1920/508x1080/286+" + std::to_string(x) + "+0", "none" });
}

bool DeleteMonitor(const std::string &name) { return Xrandr({ "--delmonitor", name }); }

VdmViFormatRecord LastFormat(u32 port)
{
    const std::vector<Report> reports = Engine::Get().Reports(Id(VDM_MSG_VI_FORMAT, port));
    return reports.empty() ? VdmViFormatRecord{} : reports.back().Format();
}

// Cases run in order on one display: L and R are there at the start.
class ScreenMonitorTest : public ::testing::Test {};

TEST_F(ScreenMonitorTest, TwoMonitorsAreReportedAsPorts90And91At30Fps)
{
    Engine &e = Engine::Get();
    for (u32 port : { 90u, 91u }) {
        SCOPED_TRACE(port);
        ASSERT_TRUE(e.WaitFor(PlugIn(port)));
        ASSERT_TRUE(e.WaitFor(Id(VDM_MSG_VI_FORMAT, port)));
        const Report plug = e.Reports(PlugIn(port)).front();
        EXPECT_EQ(plug.vi.portMode, 8u);
        EXPECT_STREQ(plug.vi.portName, "");
        EXPECT_STREQ(plug.vi.uniqueName, "");
        const VdmViFormatRecord f = LastFormat(port);
        EXPECT_EQ(f.width, 1920u);
        EXPECT_EQ(f.height, 1080u);
        EXPECT_EQ(f.fps, 30u);
        EXPECT_EQ(f.posX, port == 90 ? 0 : 1920);
        EXPECT_EQ(f.posY, 0);
        EXPECT_EQ(f.plugStatus, 1u);
        EXPECT_EQ(e.Keys().at("Video.ViPortStatus." + std::to_string(port)), 1u);
        EXPECT_EQ(e.Keys().at("Video.ViWidth." + std::to_string(port)), 1920u);
    }
    // Plug-in, then the format, once each.
    EXPECT_EQ(e.Count(PlugIn(90)), 1u);
    EXPECT_EQ(e.Count(Id(VDM_MSG_VI_FORMAT, 90)), 1u);
}

TEST_F(ScreenMonitorTest, DeletingAMonitorUnplugsItsPortAndAddingOnePlugsItBack)
{
    Engine &e = Engine::Get();
    e.Clear();
    ASSERT_TRUE(DeleteMonitor("R"));
    ASSERT_TRUE(e.WaitFor(PlugOut(91)));
    ASSERT_TRUE(AddMonitor("R2", 1920));
    ASSERT_TRUE(e.WaitFor(PlugIn(91)));  // a pass comes every 300 ms
    ASSERT_TRUE(e.WaitFor(Id(VDM_MSG_VI_FORMAT, 91)));
    EXPECT_EQ(LastFormat(91).width, 1920u);
    EXPECT_EQ(LastFormat(91).fps, 30u);
    EXPECT_EQ(e.Count(PlugOut(91)), 1u);
    EXPECT_EQ(e.Count(PlugIn(91)), 1u);
    EXPECT_EQ(e.Count([](const Report &r) { return r.port == 90; }), 0u);  // L untouched
}

TEST_F(ScreenMonitorTest, ReportThatFailsToSendGoesOutOnTheNextPass)
{
    Engine &e = Engine::Get();
    const auto formatOf = [](u32 width) {
        return [width](const Report &r) {
            return r.msgId == VDM_MSG_VI_FORMAT && r.port == 91 && r.Format().width == width;
        };
    };
    // A format change of port 91: a smaller monitor is added behind it (slot
    // 2, which has no port), then the one in slot 1 goes and the smaller one
    // moves up in a single pass.
    const std::vector<std::string> add1280 = { "--setmonitor", "R4", "1280/339x720/191+1920+0", "none" };
    const struct {
        const char *what;
        vdm_test::ReportFilter failing;
        std::vector<std::vector<std::string>> xrandr;
        vdm_test::ReportFilter expected;
        vdm_test::ReportFilter then;  // what follows the repeated report
    } cases[] = {
        { "plug-out", PlugOut(91), { { "--delmonitor", "R2" } }, PlugOut(91), nullptr },
        { "plug-in", PlugIn(91), { { "--setmonitor", "R3", "1920/508x1080/286+1920+0", "none" } }, PlugIn(91),
          formatOf(1920) },
        { "format", formatOf(1280), { add1280, { "--delmonitor", "R3" } }, formatOf(1280), nullptr },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        e.Clear();
        e.FailSends(c.failing, 1);
        for (const auto &args : c.xrandr) {
            ASSERT_TRUE(Xrandr(args));
        }
        ASSERT_TRUE(e.WaitFor(c.expected));
        EXPECT_EQ(e.FailedSends(), 1);
        EXPECT_EQ(e.Count(c.expected), 1u);
        if (c.then) {
            EXPECT_TRUE(e.WaitFor(c.then));
        }
    }
    // The last case changed the format of a port that stayed plugged.
    EXPECT_EQ(e.Count(PlugOut(91)) + e.Count(PlugIn(91)), 0u);
    EXPECT_EQ(e.Reports(formatOf(1280)).back().Format().height, 720u);
}

// The device manager's report operations, counted per kind and port as the
// monitor calls them.
struct Counted {
    static std::mutex lock;
    static std::map<std::pair<char, u32>, int> calls;
    static u32 Count(char kind, u32 port)
    {
        std::lock_guard<std::mutex> guard(lock);
        return static_cast<u32>(calls[{ kind, port }]);
    }
    static u32 OfPort(u32 port) { return Count('p', port) + Count('o', port) + Count('f', port); }
    static void Note(char kind, u32 port)
    {
        std::lock_guard<std::mutex> guard(lock);
        ++calls[{ kind, port }];
    }
    static u32 Plug(u32 port, u32 mode, const char *name, const char *unique)
    {
        Note('p', port);
        return VideoVdm::VideoViPortPlugCallBack(port, mode, name, unique);
    }
    static u32 Out(u32 port)
    {
        Note('o', port);
        return VideoVdm::VideoViPortOutCallBack(port);
    }
    static u32 Format(u32 port, VideoVdmViInfo &info)
    {
        Note('f', port);
        return VideoVdm::VideoViPixelInfoCallBack(port, info);
    }
};
std::mutex Counted::lock;
std::map<std::pair<char, u32>, int> Counted::calls;

// Waits until the monitor made n more passes.
bool WaitPasses(uint64_t n)
{
    const uint64_t from = ScreenManager::GetInstance().Passes();
    return nuvi::testing::WaitFor([from, n] { return ScreenManager::GetInstance().Passes() >= from + n; });
}

using vdm_test::VideoLog;

// Runs last: three and four monitors on the screen ports 90 and 91.
TEST_F(ScreenMonitorTest, AThirdMonitorHasNoPortAndIsLoggedOnce)
{
    Engine &e = Engine::Get();
    VdmRegisterFunctionParam ops{};
    ops.viPortPlug = Counted::Plug;
    ops.viPortOut = Counted::Out;
    ops.viPixelInfo = Counted::Format;
    ASSERT_EQ(ScreenManager::GetInstance().RegisterVdmCallback(ops), 0u);
    e.Clear();
    // L and R4 are there; T comes third. Of the passes after xrandr's
    // answer, the first may have asked the server before it.
    ASSERT_TRUE(AddMonitor("T", 0));
    ASSERT_TRUE(WaitPasses(5));
    EXPECT_EQ(Counted::OfPort(92), 0u);
    EXPECT_EQ(Counted::OfPort(90) + Counted::OfPort(91), 0u);  // nothing changed there
    EXPECT_EQ(VdmGetViPortStatus(90), 1u);
    EXPECT_EQ(VdmGetViPortStatus(91), 1u);
    std::string text = VideoLog();
    EXPECT_EQ(nuvi::testing::Count(text, "screen T 1920x1080+0+0 has no input port, not reported"), 1u) << text;
    EXPECT_EQ(nuvi::testing::Count(text, "Invalid viPortId"), 0u) << text;

    // Without R4, T moves up to port 91; U comes third.
    ASSERT_TRUE(DeleteMonitor("R4"));
    ASSERT_TRUE(e.WaitFor([](const Report &r) {
        return r.msgId == VDM_MSG_VI_FORMAT && r.port == 91 && r.Format().width == 1920 && r.Format().posX == 0;
    }));
    ASSERT_TRUE(Xrandr({ "--setmonitor", "U", "640/169x480/127+3200+0", "none" }));
    ASSERT_TRUE(WaitPasses(5));
    EXPECT_EQ(Counted::OfPort(92), 0u);
    EXPECT_EQ(e.Count(PlugOut(91)) + e.Count(PlugIn(91)), 0u);  // 91 stayed plugged
    text = VideoLog();
    EXPECT_EQ(nuvi::testing::Count(text, "screen T 1920x1080+0+0 has no input port"), 1u) << text;
    EXPECT_EQ(nuvi::testing::Count(text, "screen U 640x480+3200+0 has no input port, not reported"), 1u) << text;
    EXPECT_EQ(nuvi::testing::Count(text, "Invalid viPortId"), 0u) << text;

    ASSERT_EQ(VideoVdm::VideoRegVdmCallBack(false), 0u);
}

TEST(ScreenManagerSteps, RefreshRateOfAMode)
{
    const struct {
        unsigned long dotClock;
        unsigned int hTotal;
        unsigned int vTotal;
        unsigned long flags;
        u32 fps;
    } cases[] = {
        { 148500000, 2200, 1125, 0, 60 },
        { 148500000, 2200, 1125, 0x20, 30 },  // double scan
        { 74250000, 2200, 1125, 0x10, 60 },   // interlaced
        { 108000000, 1688, 1066, 0, 60 },     // 60.02 rounds down
        { 25175000, 800, 525, 0, 60 },        // 59.94 rounds up
        { 148500000, 0, 1125, 0, 0 },
        { 148500000, 1, 1, 0x10, 0 },         // halved to nothing
        { 0, 2200, 1125, 0, 0 },
    };
    for (const auto &c : cases) {
        XRRModeInfo mode{};
        mode.dotClock = c.dotClock;
        mode.hTotal = c.hTotal;
        mode.vTotal = c.vTotal;
        mode.modeFlags = c.flags;
        EXPECT_EQ(ScreenManager::GetFrequency(&mode), c.fps) << c.dotClock << " " << c.hTotal << "x" << c.vTotal;
    }
}

TEST(ScreenManagerSteps, AMonitorWithoutARefreshRateRunsAt30Fps)
{
    const std::map<std::string, u32> rates = { { "HDMI-1", 60 }, { "screen", 0 } };
    const struct {
        const char *name;
        u32 fps;
    } cases[] = {
        { "HDMI-1", 60 },
        { "screen", 30 },  // Xvfb's output: its mode has no dot clock
        { "L", 30 },       // a monitor of no output's name
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ScreenManager::MonitorFps(rates, c.name), c.fps) << c.name;
    }
}

ScreenInfo Monitor(const char *name, i32 w, i32 h, i32 x, i32 y)
{
    ScreenInfo s;
    s.name = name;
    s.width = w;
    s.height = h;
    s.x = x;
    s.y = y;
    s.fps = 30;
    return s;
}

std::vector<std::string> Names(const std::vector<ScreenInfo> &slots)
{
    std::vector<std::string> names;
    for (const ScreenInfo &s : slots) {
        EXPECT_EQ(s.used, 1u);
        names.push_back(s.name);
    }
    return names;
}

TEST(ScreenManagerSteps, SlotsFromTheMonitorsOfTheServer)
{
    const std::vector<ScreenInfo> six = { Monitor("a", 100, 100, 500, 0), Monitor("b", 100, 100, 400, 0),
                                          Monitor("c", 100, 100, 300, 0), Monitor("d", 100, 100, 200, 0),
                                          Monitor("e", 100, 100, 100, 0), Monitor("f", 100, 100, 0, 0) };
    EXPECT_EQ(Names(ScreenManager::PickScreens(six, false)),
              (std::vector<std::string>{ "a", "b", "c", "d", "e" }));  // the sixth is ignored
    const std::vector<ScreenInfo> zero = { Monitor("flat", 0, 100, 0, 0), Monitor("thin", 100, 0, 0, 0),
                                           Monitor("ok", 100, 100, 0, 0) };
    EXPECT_EQ(Names(ScreenManager::PickScreens(zero, false)), (std::vector<std::string>{ "ok" }));
    // Leftmost, then topmost, alone; among the first five only.
    EXPECT_EQ(Names(ScreenManager::PickScreens(six, true)), (std::vector<std::string>{ "e" }));
    const std::vector<ScreenInfo> column = { Monitor("low", 100, 100, 0, 900), Monitor("high", 100, 100, 0, 0),
                                             Monitor("right", 100, 100, 100, 0) };
    EXPECT_EQ(Names(ScreenManager::PickScreens(column, true)), (std::vector<std::string>{ "high" }));
    EXPECT_EQ(Names(ScreenManager::PickScreens({ Monitor("one", 100, 100, 50, 50) }, true)),
              (std::vector<std::string>{ "one" }));
    EXPECT_TRUE(ScreenManager::PickScreens({}, false).empty());
}

}  // namespace

int main(int argc, char **argv)
{
    nuvi::testing::TempDir nodes;
    VideoVdm::SetCameraNodePrefix(nodes.file("video"));  // never the machine's cameras
    // The monitors' records go to "Video.log" of a log server of this run's own.
    nuvi::testing::TempDir roots;
    if (!vdm_test::StartVideoLog(roots, "VdmScreenTest")) {
        return 1;
    }
    setenv(gui_test::kScreenEnv, "3840x1080", 1);
    if (!gui_test::StartXvfb()) {
        fprintf(stderr, "no Xvfb\n");
        return 1;
    }
    // The server forgets its monitors when its last client leaves: this
    // connection stays open for the whole run.
    Display *keep = XOpenDisplay(nullptr);
    if (keep == nullptr || !Xrandr({ "--setmonitor", "L", "1920/508x1080/286+0+0", "screen" }) ||
        !AddMonitor("R", 1920)) {
        fprintf(stderr, "no monitors L and R\n");
        return 1;
    }
    if (Engine::Get().Init() != 0) {
        fprintf(stderr, "device manager did not start\n");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    XCloseDisplay(keep);
    return rc;
}
