// Camera monitor against fake V4L2 nodes: plain files in a folder of the test,
// answered by a fake ioctl from a table of scripted cameras. The machine's own
// /dev/video* is never opened.
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "vdm_camera_monitor.h"
#include "vdm_test_support.h"

using vdm_test::Engine;
using vdm_test::Id;
using vdm_test::PlugIn;
using vdm_test::PlugOut;
using vdm_test::Report;

namespace {

// One picture size a fake camera offers in one pixel format. A camera that offers a size in two
// formats needs two entries.
struct FakeSize {
    u32 fourcc;
    u32 width;
    u32 height;
    // The two helpers below fill this, Discrete with one entry per rate and Stepwise with exactly
    // three. Answer reads entries 0 to 2 without a check when stepwise is set.
    std::vector<v4l2_fract> intervals;  // discrete intervals, or min, max, step when stepwise
    bool stepwise = false;
};

struct FakeCam {
    std::string card;
    std::string bus;
    u32 caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    // Makes VIDIOC_G_FMT fail while the capability flags still look right, so a test can tell the
    // two reasons for refusing a camera apart.
    bool formatFails = false;
    std::vector<FakeSize> sizes;
};

// V4L2 gives frame intervals in seconds, not rates: 30 fps is 1/30. A smaller interval is
// therefore a higher rate.
v4l2_fract Per(u32 fps) { return v4l2_fract{ 1, fps }; }

FakeSize Discrete(u32 w, u32 h, std::vector<u32> rates, u32 fourcc = V4L2_PIX_FMT_YUYV)
{
    FakeSize s{ fourcc, w, h, {}, false };
    for (u32 r : rates) {
        s.intervals.push_back(Per(r));
    }
    return s;
}

// min is the shortest interval and so the highest rate: Per(30), Per(20) offers 20 to 30 fps.
// These sizes are MJPEG, while Discrete defaults to YUYV.
FakeSize Stepwise(u32 w, u32 h, v4l2_fract min, v4l2_fract max, v4l2_fract step)
{
    return FakeSize{ V4L2_PIX_FMT_MJPEG, w, h, { min, max, step }, true };
}

// The fake nodes: a folder of files and the cameras behind them.
class FakeNodes {
public:
    static FakeNodes &Get()
    {
        // Built on first use, which is in main when it asks for the prefix, so the folder exists
        // before the device manager starts.
        static FakeNodes nodes;
        return nodes;
    }
    std::string Prefix() const { return m_dir.file("video"); }
    // Another entry of the nodes' folder, written and closed.
    void WriteOther() const { nuvi::testing::WriteFile(m_dir.file("other"), "x"); }

    // The table entry comes before the file. The monitor may open the node as soon as the file
    // appears, and an ioctl that found no entry would fail as if the camera were unusable.
    void Add(u32 n, const FakeCam &cam)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_cams[Path(n)] = cam;
        }
        nuvi::testing::WriteFile(Path(n), "");
    }
    // Removing a node that is already gone does nothing: unlink fails unnoticed and erase finds no
    // key. TearDown relies on this, since some cases remove their camera themselves.
    void Remove(u32 n)
    {
        unlink(Path(n).c_str());
        std::lock_guard<std::mutex> guard(m_lock);
        m_cams.erase(Path(n));
    }
    // A device that changes shows it on its node (here its times).
    void Change(u32 n, const FakeCam &cam)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_cams[Path(n)] = cam;
        }
        // Null times mean now, so only the file's attributes change and nothing is written to it.
        // The table was updated first, so a scan started by this change reads the new camera.
        utimensat(AT_FDCWD, Path(n).c_str(), nullptr, 0);
    }

    // Static, so that it can be handed over as a plain function pointer; the state comes from the
    // single instance.
    static int Ioctl(int fd, unsigned long request, void *arg) { return Get().Answer(fd, request, arg); }

private:
    std::string Path(u32 n) const { return Prefix() + std::to_string(n); }

    // Fails as ioctl does, with -1 and errno. EINVAL is also how V4L2 ends an enumeration, so this
    // serves both as an error and as the normal end of a list.
    int Fail()
    {
        errno = EINVAL;
        return -1;
    }

    // Finds the camera from the descriptor alone: /proc/self/fd/N links to the opened file, and
    // that path is the key in the table. For an unlinked file Linux adds " (deleted)" to the path,
    // so a descriptor still open on a removed node matches nothing and fails.
    int Answer(int fd, unsigned long request, void *arg)
    {
        char path[4096] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        // readlink writes no terminator. The zeroed array and the one byte held back keep the path
        // a valid string.
        if (readlink(link.c_str(), path, sizeof path - 1) <= 0) {
            return Fail();
        }
        // Held until the answer is complete, because cam refers into the map and the test thread
        // may replace or erase that entry.
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_cams.find(path);
        if (it == m_cams.end()) {
            return Fail();
        }
        const FakeCam &cam = it->second;
        switch (request) {
        case VIDIOC_QUERYCAP: {
            auto *cap = static_cast<v4l2_capability *>(arg);
            // Fields filled to the brim, without a terminator.
            memset(cap->card, 'x', sizeof cap->card);
            memset(cap->bus_info, 'x', sizeof cap->bus_info);
            // The terminator is copied only when it fits. A name of 32 characters gives min(33,
            // 32) = 32, so the field ends without one and the reader must stop at the field's
            // size.
            memcpy(cap->card, cam.card.c_str(), std::min(cam.card.size() + 1, sizeof cap->card));
            memcpy(cap->bus_info, cam.bus.c_str(), std::min(cam.bus.size() + 1, sizeof cap->bus_info));
            // V4L2_CAP_DEVICE_CAPS tells the reader that device_caps is valid; both fields carry
            // the camera's flags.
            cap->capabilities = cam.caps | V4L2_CAP_DEVICE_CAPS;
            cap->device_caps = cam.caps;
            return 0;
        }
        case VIDIOC_G_FMT:
            // Only success or failure is given; the caller's format structure stays as it was.
            return cam.formatFails ? Fail() : 0;
        case VIDIOC_ENUM_FRAMESIZES: {
            auto *size = static_cast<v4l2_frmsizeenum *>(arg);
            u32 seen = 0;
            for (const FakeSize &s : cam.sizes) {
                // The index counts within one pixel format, as seen grows only when the fourcc
                // matches. For usb-preferred, MJPEG index 0 skips the YUV420 entry and answers
                // 640x360; index 1 runs off the list and ends the enumeration.
                if (s.fourcc == size->pixel_format && seen++ == size->index) {
                    size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
                    size->discrete.width = s.width;
                    size->discrete.height = s.height;
                    return 0;
                }
            }
            return Fail();
        }
        case VIDIOC_ENUM_FRAMEINTERVALS: {
            auto *ival = static_cast<v4l2_frmivalenum *>(arg);
            for (const FakeSize &s : cam.sizes) {
                // The first entry with this format and size answers, so a second one with the same
                // three values would never be reached.
                if (s.fourcc != ival->pixel_format || s.width != ival->width || s.height != ival->height) {
                    continue;
                }
                if (s.stepwise) {
                    // A stepwise range is one answer, at index 0; any later index ends the
                    // enumeration.
                    if (ival->index != 0) {
                        return Fail();
                    }
                    ival->type = V4L2_FRMIVAL_TYPE_STEPWISE;
                    ival->stepwise.min = s.intervals[0];
                    ival->stepwise.max = s.intervals[1];
                    ival->stepwise.step = s.intervals[2];
                    return 0;
                }
                if (ival->index >= s.intervals.size()) {
                    return Fail();
                }
                ival->type = V4L2_FRMIVAL_TYPE_DISCRETE;
                ival->discrete = s.intervals[ival->index];
                return 0;
            }
            return Fail();
        }
        default:
            return Fail();
        }
    }

    nuvi::testing::TempDir m_dir;
    // Guards m_cams, which the tests change while the monitor's ioctl calls read it.
    std::mutex m_lock;
    std::map<std::string, FakeCam> m_cams;
};

// The card name is derived from the bus name, so a test that knows the bus can also work out the
// expected port name.
FakeCam Cam(const std::string &bus, std::vector<FakeSize> sizes)
{
    FakeCam cam;
    cam.card = "Cam " + bus;
    cam.bus = bus;
    cam.sizes = std::move(sizes);
    return cam;
}

// The engine, the nodes and the six ports are shared by every case in the program, so each case
// has to leave no camera behind.
class CameraMonitorTest : public ::testing::Test {
protected:
    void SetUp() override { Engine::Get().Clear(); }
    void TearDown() override
    {
        // Every camera goes, so the next case starts with six free ports.
        for (u32 n : m_nodes) {
            FakeNodes::Get().Remove(n);
        }
        EXPECT_TRUE(nuvi::testing::WaitFor([this] { return PluggedNow().empty(); }));
    }

    void Add(u32 n, const FakeCam &cam)
    {
        // Remembered for TearDown. Being a set, it holds a node once even when a case adds it
        // again.
        m_nodes.insert(n);
        FakeNodes::Get().Add(n, cam);
    }

    // Port of the camera with this bus name, once its plug report went out.
    static bool WaitPort(const std::string &bus, u32 &port)
    {
        const auto mine = [bus](const Report &r) {
            return r.msgId == VDM_MSG_VI_PLUG && r.Plugged() && bus == r.vi.uniqueName;
        };
        if (!Engine::Get().WaitFor(mine)) {
            return false;
        }
        // The latest matching report counts, so a camera that was plugged twice gives its current
        // port.
        port = Engine::Get().Reports(mine).back().port;
        return true;
    }

    // Ports whose last plug report says plugged.
    static std::set<u32> PluggedNow()
    {
        // Replays the plug reports in order: in, out, in for port 12 leaves 12 in the set.
        // Starting from an empty set is right because SetUp clears the reports only after the
        // previous case has unplugged everything.
        std::set<u32> ports;
        for (const Report &r : Engine::Get().Reports(
                 [](const Report &rep) { return rep.msgId == VDM_MSG_VI_PLUG; })) {
            if (r.Plugged()) {
                ports.insert(r.port);
            } else {
                ports.erase(r.port);
            }
        }
        return ports;
    }

    std::set<u32> m_nodes;
};

TEST_F(CameraMonitorTest, ChoosesOneFormatPerCameraAndSkipsTheUnusable)
{
    // Six cameras for six ports, so a single unusable camera that got a port would leave one of
    // these without.
    const struct {
        const char *bus;
        std::vector<FakeSize> sizes;
        u32 width;
        u32 height;
        u32 fps;
    } valid[] = {
        { "usb-best-720p",
          { Discrete(1920, 1080, { 30 }), Discrete(1280, 720, { 30 }), Discrete(640, 480, { 30 }) }, 1280, 720, 30 },
        { "usb-only-1080p", { Discrete(1920, 1080, { 30 }) }, 1920, 1080, 30 },
        { "usb-discrete", { Discrete(800, 600, { 60, 30, 25, 15 }) }, 800, 600, 30 },
        { "usb-stepwise", { Stepwise(1024, 576, Per(30), Per(20), v4l2_fract{ 1, 1 }) }, 1024, 576, 30 },
        // A preferred size wins over a higher rate at another size.
        { "usb-preferred",
          { Discrete(800, 600, { 30 }, V4L2_PIX_FMT_YUV420), Discrete(640, 360, { 25 }, V4L2_PIX_FMT_MJPEG) }, 640,
          360, 25 },
        // Card and bus fields filled to their 32 bytes, without a terminator.
        { "usb-0000:00:14.0-1.2.3.4:1.0-abc", { Discrete(640, 360, { 30 }) }, 640, 360, 30 },
    };
    FakeCam noStreaming = Cam("usb-no-streaming", { Discrete(640, 480, { 30 }) });
    noStreaming.caps = V4L2_CAP_VIDEO_CAPTURE;
    FakeCam noCapture = Cam("usb-no-capture", { Discrete(640, 480, { 30 }) });
    noCapture.caps = V4L2_CAP_STREAMING | V4L2_CAP_VIDEO_OUTPUT;
    FakeCam noFormat = Cam("usb-no-format", { Discrete(640, 480, { 30 }) });
    noFormat.formatFails = true;
    // Each entry fails for one reason. In usb-rates-out, for example, 60 and 15 fps are both
    // refused, while usb-discrete has the same two rates and is accepted for its 30.
    const FakeCam unusable[] = {
        noStreaming,
        noCapture,
        noFormat,
        Cam("usb-step-too-fast", { Stepwise(640, 480, Per(60), Per(20), v4l2_fract{ 1, 1 }) }),
        Cam("usb-rates-out", { Discrete(640, 480, { 60, 15 }) }),
        Cam("usb-step-bad-step", { Stepwise(640, 480, Per(30), Per(20), v4l2_fract{ 2, 1 }) }),
        Cam("usb-step-zero", { Stepwise(640, 480, Per(30), v4l2_fract{ 0, 20 }, v4l2_fract{ 1, 1 }) }),
        Cam("usb-other-fourcc", { Discrete(640, 480, { 30 }, V4L2_PIX_FMT_H264) }),
        Cam("usb-no-sizes", {}),
    };
    u32 n = 0;
    // The unusable cameras take nodes 0 to 8 and the valid ones 9 to 14. As they are added first,
    // all of them exist by the time the last valid camera can be seen.
    for (const FakeCam &cam : unusable) {
        Add(n++, cam);
    }
    for (const auto &v : valid) {
        Add(n++, Cam(v.bus, v.sizes));
    }
    std::set<u32> ports;
    for (const auto &v : valid) {
        SCOPED_TRACE(v.bus);
        u32 port = 0;
        ASSERT_TRUE(WaitPort(v.bus, port));
        EXPECT_GE(port, 10u);
        EXPECT_LE(port, 15u);
        ports.insert(port);
        const Report plug = Engine::Get().Reports(PlugIn(port)).back();
        EXPECT_EQ(plug.vi.portMode, 3u);
        // The name is cut to the 32 bytes of the card field. The longest bus name gives 4 + 32 =
        // 36 characters, of which the last four are lost.
        EXPECT_EQ(std::string(plug.vi.portName), (std::string("Cam ") + v.bus).substr(0, 32));
        // The format arrives as a message of its own, so it needs its own wait after the plug
        // report.
        ASSERT_TRUE(Engine::Get().WaitFor(Id(VDM_MSG_VI_FORMAT, port)));
        const VdmViFormatRecord f = Engine::Get().Reports(Id(VDM_MSG_VI_FORMAT, port)).back().Format();
        EXPECT_EQ(f.width, v.width);
        EXPECT_EQ(f.height, v.height);
        EXPECT_EQ(f.fps, v.fps);
        EXPECT_EQ(f.plugStatus, 1u);
        EXPECT_EQ(f.colorSpace, 0u);
        EXPECT_EQ(f.colorDepth, 2u);
    }
    EXPECT_EQ(ports.size(), 6u);
    // One scan saw every node: none of the unusable ones got a port.
    EXPECT_EQ(PluggedNow(), ports);
}

TEST_F(CameraMonitorTest, SeventhCameraWaitsUntilAPortIsFreed)
{
    for (u32 i = 0; i < 7; ++i) {
        Add(20 + i, Cam("usb-seven-" + std::to_string(i), { Discrete(640, 360, { 30 }) }));
    }
    ASSERT_TRUE(nuvi::testing::WaitFor([] { return PluggedNow().size() == 6; }));
    EXPECT_EQ(PluggedNow(), (std::set<u32>{ 10, 11, 12, 13, 14, 15 }));
    std::string waiting;
    std::map<std::string, u32> portOf;
    for (u32 i = 0; i < 7; ++i) {
        const std::string bus = "usb-seven-" + std::to_string(i);
        u32 port = 0;
        // Counted without waiting: six ports are already taken, so for the seventh camera WaitPort
        // would wait for a report that cannot come yet. Which camera is left over is not assumed.
        if (Engine::Get().Count([&bus](const Report &r) {
                return r.msgId == VDM_MSG_VI_PLUG && r.Plugged() && bus == r.vi.uniqueName;
            }) == 0) {
            waiting = bus;
        } else {
            ASSERT_TRUE(WaitPort(bus, port));
            portOf[bus] = port;
        }
    }
    ASSERT_FALSE(waiting.empty());
    ASSERT_EQ(portOf.size(), 6u);

    // Unplug the camera on port 12; the waiting one takes that port.
    u32 gone = 0;
    for (const auto &item : portOf) {
        if (item.second == 12) {
            // The digit at the end of the bus name gives the node: usb-seven-3 is node 23. Nodes
            // start at 20 here, so 0 can stand for not found.
            gone = 20 + static_cast<u32>(std::stoul(item.first.substr(strlen("usb-seven-"))));
        }
    }
    ASSERT_NE(gone, 0u);
    FakeNodes::Get().Remove(gone);
    ASSERT_TRUE(Engine::Get().WaitFor(PlugOut(12)));
    u32 port = 0;
    ASSERT_TRUE(WaitPort(waiting, port));
    EXPECT_EQ(port, 12u);
    EXPECT_EQ(Engine::Get().Keys().at("Video.ViPortStatus.12"), 1u);
}

TEST_F(CameraMonitorTest, RateChangeGivesOneFormatReportOnTheSamePort)
{
    Add(40, Cam("usb-rate", { Discrete(640, 360, { 30 }) }));
    u32 port = 0;
    ASSERT_TRUE(WaitPort("usb-rate", port));
    ASSERT_TRUE(Engine::Get().WaitFor(Id(VDM_MSG_VI_FORMAT, port)));

    // Same node and same bus name, only the rate differs, so this must count as the same camera.
    FakeNodes::Get().Change(40, Cam("usb-rate", { Discrete(640, 360, { 25 }) }));
    const auto at25 = [port](const Report &r) {
        return r.msgId == VDM_MSG_VI_FORMAT && r.port == port && r.Format().fps == 25;
    };
    ASSERT_TRUE(Engine::Get().WaitFor(at25));
    EXPECT_EQ(Engine::Get().Reports(at25).back().Format().plugStatus, 1u);

    // Unplugging ends it with one plug-out; between, no other report.
    FakeNodes::Get().Remove(40);
    ASSERT_TRUE(Engine::Get().WaitFor(PlugOut(port)));
    EXPECT_EQ(Engine::Get().Count(at25), 1u);
    EXPECT_EQ(Engine::Get().Count(PlugIn(port)), 1u);
    EXPECT_EQ(Engine::Get().Count(PlugOut(port)), 1u);
    // One report for 30 fps and one for 25; the unplugging adds none.
    EXPECT_EQ(Engine::Get().Count(Id(VDM_MSG_VI_FORMAT, port)), 2u);
    EXPECT_EQ(Engine::Get().Keys().at("Video.ViPortStatus." + std::to_string(port)), 0u);
}

TEST_F(CameraMonitorTest, CameraSeenAgainAfterUnplugIsPluggedAgain)
{
    Add(41, Cam("usb-again", { Discrete(640, 360, { 30 }) }));
    u32 port = 0;
    ASSERT_TRUE(WaitPort("usb-again", port));
    FakeNodes::Get().Remove(41);
    // The plug-out must be seen before the node returns, otherwise the monitor could take the
    // removal and the new file for a single change.
    ASSERT_TRUE(Engine::Get().WaitFor(PlugOut(port)));
    Add(41, Cam("usb-again", { Discrete(640, 360, { 30 }) }));
    const auto plugs = [](const Report &r) {
        return r.msgId == VDM_MSG_VI_PLUG && r.Plugged() && std::string("usb-again") == r.vi.uniqueName;
    };
    // Two reports are needed, because the first plug is still recorded and would satisfy a wait
    // for one at once.
    ASSERT_TRUE(Engine::Get().WaitFor(plugs, 2));
}

// Context switches of the monitor thread so far, -1 when it is not found;
// waiting, whether it sleeps in its poll.
long MonitorWakes(bool *waiting = nullptr)
{
    long wakes = -1;
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return wakes;
    }
    while (dirent *entry = readdir(dir)) {
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(task + "/comm");
        std::string name;
        // Linux keeps 15 characters of a thread name, and this is exactly 15, so a full comparison
        // works.
        if (!std::getline(comm, name) || name != "CAMERA_MONITOR_") {
            continue;
        }
        if (waiting != nullptr) {
            std::ifstream wchan(task + "/wchan");
            std::string where;
            *waiting = std::getline(wchan, where) && where.find("poll") != std::string::npos;
        }
        std::ifstream status(task + "/status");
        std::string line;
        while (std::getline(status, line)) {
            // Matches only at the start of the line, which leaves out the
            // nonvoluntary_ctxt_switches line. The voluntary count grows each time the thread goes
            // to sleep, so a wake shows even if it was very short.
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                wakes = std::strtol(line.c_str() + line.find(':') + 1, nullptr, 10);
            }
        }
    }
    closedir(dir);
    return wakes;
}

// Writes to other entries of the nodes' folder (on a desktop, /dev/null and
// the terminals) do not wake the waiting monitor; a node's change does.
TEST_F(CameraMonitorTest, OtherEntriesWrittenInTheFolderDoNotWakeTheMonitor)
{
    FakeNodes::Get().WriteOther();  // made before the monitor settles
    Add(51, Cam("usb-quiet", { Discrete(640, 360, { 30 }) }));
    u32 port = 0;
    ASSERT_TRUE(WaitPort("usb-quiet", port));
    // The scan after the plug report has ended once the thread sleeps in its poll.
    long before = MonitorWakes();
    ASSERT_GE(before, 0);
    // Settled means asleep in poll with the same count in two samples running. before is renewed
    // on every try, so it ends as the base for the checks below.
    ASSERT_TRUE(nuvi::testing::WaitFor([&before] {
        bool waiting = false;
        const long now = MonitorWakes(&waiting);
        const bool settled = waiting && now == before;
        before = now;
        return settled;
    }));
    // The file exists already, so this is a plain write and no new entry in the folder.
    FakeNodes::Get().WriteOther();
    // Here the wait is meant to run out: two seconds without a new context switch is the pass.
    EXPECT_FALSE(nuvi::testing::WaitFor([before] { return MonitorWakes() != before; }, std::chrono::seconds(2)))
        << "the monitor woke for another entry";
    // The camera's data is the same as before, so the node's new times alone have to wake the
    // monitor.
    FakeNodes::Get().Change(51, Cam("usb-quiet", { Discrete(640, 360, { 30 }) }));
    EXPECT_TRUE(nuvi::testing::WaitFor([before] { return MonitorWakes() != before; }));
}

}  // namespace

int main(int argc, char **argv)
{
    unsetenv("DISPLAY");  // no screens in this program
    // The prefix and the ioctl are set before the device manager is initialised, so that the
    // monitor works on the fake nodes from its first scan.
    VideoVdm::SetCameraNodePrefix(FakeNodes::Get().Prefix());
    VideoVdm::SetCameraIoctl(FakeNodes::Ioctl);
    if (Engine::Get().Init() != 0 || VideoDeviceFeatureInit() != 0) {
        fprintf(stderr, "device manager did not start\n");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
