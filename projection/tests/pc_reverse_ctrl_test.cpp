// The reverse-control sender against the real input agent: records built
// from message bodies, rescaled to the desktop of an Xvfb of the test's own
// and replayed by PontivarRvrsCtl into a plain file that stands in for
// /dev/uinput; the agent's socket folder and path; its restarts and reaping;
// the full-screen check of the focused window.
//
// Every test runs in a forked child: the sender's state exists once per
// process. The agent's file holds, per agent start, its three 1116-byte
// device descriptions and then 24-byte input events.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device_test_support.h"
#include "nuvi_video.h"
#include "os_mem.h"
#include "os_msg.h"
#include "pc_cfg.h"
#include "pc_reverse_ctrl.h"
#include "pc_session.h"
#include "nuvi_testing.h"
#include "pc_test_support.h"
#include "pontivar_types.h"
#include "video_engine_standin.h"

// Xlib's macros come after every other header.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

constexpr auto kBound = std::chrono::seconds(20);
constexpr size_t kDeviceRecordLen = 1116;  // uinput_user_dev
constexpr size_t kEventLen = 24;           // input_event
constexpr size_t kStampLen = 16;
constexpr char kAgentName[] = "PontivarRvrsCtl";
constexpr u32 kOpsTerminal = 0xEEEEECu;

// ---- records ----

PontivarReverseCtrlEvent Record(i32 type, i32 action)
{
    PontivarReverseCtrlEvent e;
    std::memset(&e, 0, sizeof(e));
    e.type = type;
    e.action = action;
    return e;
}

PontivarReverseCtrlEvent MouseMove(i32 x, i32 y)
{
    PontivarReverseCtrlEvent e = Record(PONTIVAR_RVRS_TYPE_MOUSE, 2);
    e.x = x;
    e.y = y;
    return e;
}

PontivarReverseCtrlEvent MousePress(i32 x, i32 y, i32 button)
{
    PontivarReverseCtrlEvent e = Record(PONTIVAR_RVRS_TYPE_MOUSE, 0);
    e.x = x;
    e.y = y;
    e.button = button;
    return e;
}

PontivarReverseCtrlEvent MouseWheel(i32 action, i32 count)
{
    PontivarReverseCtrlEvent e = Record(PONTIVAR_RVRS_TYPE_MOUSE, action);
    e.wheelCount = count;
    return e;
}

PontivarReverseCtrlEvent TouchMove(i32 x, i32 y)
{
    PontivarReverseCtrlEvent e = Record(PONTIVAR_RVRS_TYPE_TOUCH, 2);
    e.touchX = x;
    e.touchY = y;
    e.touchKind = 1;
    return e;
}

PontivarReverseCtrlEvent Key(i32 action, i32 code)
{
    PontivarReverseCtrlEvent e = Record(PONTIVAR_RVRS_TYPE_KEYBOARD, action);
    e.y = code;
    return e;
}

// A key release: the agent writes (EV_KEY, code, 0); marks a point in the stream.
PontivarReverseCtrlEvent Marker(i32 code)
{
    return Key(1, code);
}

void Notify(const PontivarReverseCtrlEvent &e)
{
    ProjectionClientReverseCtrlNotify(&e, sizeof(e));
}

// ---- what the agent wrote ----

struct Ev {
    u16 type;
    u16 code;
    i32 value;
    bool operator==(const Ev &o) const { return type == o.type && code == o.code && value == o.value; }
};

void PrintTo(const Ev &e, std::ostream *os)
{
    *os << "(" << e.type << "," << e.code << "," << e.value << ")";
}

Ev AbsX(i32 v) { return {EV_ABS, ABS_X, v}; }
Ev AbsY(i32 v) { return {EV_ABS, ABS_Y, v}; }
Ev KeyEv(u16 code, i32 v) { return {EV_KEY, code, v}; }
Ev WheelEv(i32 step) { return {EV_REL, REL_WHEEL, step}; }

// A touch move: tracking id, then the position.
std::vector<Ev> TouchEvs(i32 x, i32 y)
{
    return {{EV_ABS, ABS_MT_TRACKING_ID, 3}, {EV_ABS, ABS_MT_POSITION_X, x}, {EV_ABS, ABS_MT_POSITION_Y, y}};
}

// Key, relative and absolute events, without the syncs and the agents' slot selection.
std::vector<Ev> AgentEvents(const std::string &file)
{
    const std::string bytes = nuvi::testing::ReadFile(file);
    std::vector<Ev> out;
    size_t pos = 0;
    while (pos < bytes.size()) {
        // A device description begins with its name, an event with a zero time stamp.
        if (bytes[pos] != '\0') {
            pos += kDeviceRecordLen;
            continue;
        }
        if (bytes.size() - pos < kEventLen) {
            break;
        }
        Ev e;
        std::memcpy(&e.type, bytes.data() + pos + kStampLen, sizeof(e.type));
        std::memcpy(&e.code, bytes.data() + pos + kStampLen + 2, sizeof(e.code));
        std::memcpy(&e.value, bytes.data() + pos + kStampLen + 4, sizeof(e.value));
        pos += kEventLen;
        if ((e.type == EV_KEY || e.type == EV_REL || e.type == EV_ABS) && !(e.type == EV_ABS && e.code == ABS_MT_SLOT)) {
            out.push_back(e);
        }
    }
    return out;
}

// Waits (bounded) until the agent has written at least as many events as expected.
std::vector<Ev> WaitEvents(const std::string &file, size_t count)
{
    std::vector<Ev> got;
    (void)WaitFor(
        [&] {
            got = AgentEvents(file);
            return got.size() >= count;
        },
        kBound);
    return got;
}

void Append(std::vector<Ev> *to, const std::vector<Ev> &more)
{
    to->insert(to->end(), more.begin(), more.end());
}

// ---- the agent processes of this process ----

struct Proc {
    pid_t pid;
    char state;
    std::string name;
};

std::vector<Proc> Children()
{
    std::vector<Proc> out;
    DIR *dir = opendir("/proc");
    if (dir == nullptr) {
        return out;
    }
    while (dirent *entry = readdir(dir)) {
        pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) {
            continue;
        }
        std::string stat = nuvi::testing::ReadFile("/proc/" + std::to_string(pid) + "/stat");
        size_t open = stat.find('(');
        size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) {
            continue;
        }
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        long ppid = 0;
        rest >> state >> ppid;
        if (ppid == getpid()) {
            out.push_back({pid, state, stat.substr(open + 1, close - open - 1)});
        }
    }
    closedir(dir);
    return out;
}

std::vector<Proc> Agents()
{
    std::vector<Proc> out;
    for (const Proc &p : Children()) {
        if (p.name == kAgentName) {
            out.push_back(p);
        }
    }
    return out;
}

size_t Zombies()
{
    size_t n = 0;
    for (const Proc &p : Children()) {
        n += p.state == 'Z' ? 1 : 0;
    }
    return n;
}

// The one running agent, once there is one other than not; 0 when the bound passes.
pid_t WaitAgent(pid_t notThis = 0)
{
    pid_t found = 0;
    (void)WaitFor(
        [&] {
            std::vector<Proc> agents = Agents();
            found = agents.size() == 1 && agents[0].state != 'Z' && agents[0].pid != notThis ? agents[0].pid : 0;
            return found != 0;
        },
        kBound);
    return found;
}

std::vector<std::string> Cmdline(pid_t pid)
{
    std::string raw = nuvi::testing::ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> args;
    std::string arg;
    for (char c : raw) {
        if (c == '\0') {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += c;
        }
    }
    return args;
}

// The socket path the running agent was started with. Mid-exec the new
// name shows before the new arguments do.
std::string AgentSocket()
{
    pid_t pid = WaitAgent();
    std::vector<std::string> args;
    (void)WaitFor(
        [&] {
            args = pid != 0 ? Cmdline(pid) : std::vector<std::string>{};
            return args.size() == 2;
        },
        kBound);
    return args.size() == 2 ? args[1] : std::string();
}

// Sends ignored records (type 0) until one is written: the agent is connected.
bool WaitConnected()
{
    return WaitFor(
        [] {
            PontivarReverseCtrlEvent probe = Record(0, 0);
            return ProjectionClientRvrsCtlEventSend(probe) == PC_RVRS_SENT;
        },
        kBound);
}

mode_t ModeOf(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

std::string Parent(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The child's environment: agent device file, runtime and temporary
// folders inside dir; no X display unless the test has its own.
struct AgentFiles {
    std::string uinput;
    std::string runtime;
};

AgentFiles UseTempDirs(const std::string &dir, bool withRuntime = true)
{
    AgentFiles f;
    f.uinput = dir + "/uinput";
    f.runtime = dir + "/run";
    nuvi::testing::WriteFile(f.uinput, "");
    setenv("PONTIVAR_UINPUT_PATH", f.uinput.c_str(), 1);
    setenv("TMPDIR", dir.c_str(), 1);
    if (withRuntime) {
        mkdir(f.runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", f.runtime.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
    return f;
}

// The log server (which points the agent at its own folder), then the
// agent's files in dir, then the client's start-up.
bool StartClientWith(const std::string &dir, AgentFiles *files)
{
    if (!pc_test::StartLogServer()) {
        return false;
    }
    *files = UseTempDirs(dir);
    return pc_test::StartClient() != nullptr;
}

using pc_test::Xvfb;

// One monitor of the desktop: its place and size as the engine reports it.
struct EngineMonitor {
    i32 x;
    i32 y;
    u32 width;
    u32 height;
};

// The monitor list's screen source, in this child: the real screen devices
// of the media-control server over the video-engine stand-in, which lists
// one linked screen-capture input (type 20, ports 90 on) and one local output
// per monitor. Before the server starts (StartClientWith).
void ListMonitorsOfTheEngine(const std::vector<EngineMonitor> &monitors)
{
    constexpr int kCastInPortType = 20;
    constexpr int kScreenPortType = 0;
    constexpr unsigned kFirstScreenInput = 90;
    pc_test::SetMediaService(true, {"libnuvi_mediacontrol_device_display", "libnuvi_mediacontrol_device_screen",
                                    "libnuvi_mcsrv_stream", "libnuvi_mcsrv_device"});
    ASSERT_EQ(0, setenv("MCSRV_STREAM_LEAVE", "0x1050000,0x1170000", 1));
    OsMemFree(OsMemMalloc(16));
    ASSERT_EQ(0u, OsMsgInit("MediaCtlSrvPro"));
    // Alive until the child exits.
    static nuvi::video::VideoEngineStandin *engine = new nuvi::video::VideoEngineStandin();
    ASSERT_TRUE(engine->Running());
    ASSERT_EQ(0u, NuviVideoInit());
    std::vector<NuviVideoInPortInfo> inputs;
    std::vector<NuviVideoOutPortInfo> outputs;
    for (const EngineMonitor &m : monitors) {
        const unsigned n = static_cast<unsigned>(inputs.size());
        NuviVideoInPortInfo in = device_test::ViPort(kFirstScreenInput + n, kCastInPortType, 1, m.width, m.height, 30);
        in.x = m.x;
        in.y = m.y;
        inputs.push_back(in);
        outputs.push_back(device_test::VoPort(n, kScreenPortType, 1));
    }
    device_test::ListViPorts(*engine, inputs);
    device_test::ListVoPorts(*engine, outputs);
}

// A 3840x1080 desktop of two 1920x1080 monitors, the primary on the left.
class ReverseCtrlDesktop : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        x_ = new Xvfb("3840x1080");
        ASSERT_TRUE(x_->up()) << "no Xvfb";
        ASSERT_TRUE(x_->SetMonitor("*left", "1920/508x1080/286+0+0", "screen"));
        ASSERT_TRUE(x_->SetMonitor("right", "1920/508x1080/286+1920+0", "none"));
        setenv("DISPLAY", x_->display().c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        unsetenv("DISPLAY");
        delete x_;
        x_ = nullptr;
    }

    TempDir dir_;
    static Xvfb *x_;
};
Xvfb *ReverseCtrlDesktop::x_ = nullptr;

// ---- records and rescaling ----

TEST(ReverseCtrlRecord, BeforeTheFirstCheckEveryRescaledCoordinateIsZero)
{
    TempDir dir;
    ExpectChildPasses([&dir] {
        unsetenv("DISPLAY");
        AgentFiles files = UseTempDirs(dir.path());
        ProjectionClientReverseCtrlInit(nullptr);
        ASSERT_TRUE(WaitConnected());
        Notify(MouseMove(500, 300));
        Notify(TouchMove(100, 200));
        Notify(MousePress(1919, 1079, 1));
        Notify(Marker(KEY_A));
        std::vector<Ev> want = {AbsX(0), AbsY(0)};
        Append(&want, TouchEvs(0, 0));
        Append(&want, {AbsX(0), AbsY(0), KeyEv(BTN_LEFT, 1), KeyEv(KEY_A, 0)});
        EXPECT_EQ(WaitEvents(files.uinput, want.size()), want);
        ProjectionClientReverseCtrlUninit();
    });
}

TEST_F(ReverseCtrlDesktop, MouseAndTouchAreRescaledToTheSharedMonitor)
{
    struct Case {
        u32 screen;  // configured screen: 0 the primary, 1 the other
        PontivarReverseCtrlEvent record;
        std::vector<Ev> events;
    };
    const Case cases[] = {
        // Shared monitor at x 1920 of a 3840-pixel desktop.
        {1, MouseMove(0, 0), {AbsX(32768), AbsY(0)}},
        {1, MouseMove(1919, 1079), {AbsX(65518), AbsY(65475)}},
        {1, MouseMove(-1920, 540), {AbsX(0), AbsY(32768)}},
        // Touch spans the primary monitor, offset by the shared one's origin.
        {1, TouchMove(0, 540), TouchEvs(65536, 32768)},
        // The primary shared: no origin, no offset.
        {0, MouseMove(0, 0), {AbsX(0), AbsY(0)}},
        {0, MouseMove(1920, 540), {AbsX(32768), AbsY(32768)}},
        {0, TouchMove(960, 540), TouchEvs(32768, 32768)},
        // Keyboard records are not rescaled.
        {1, Key(0, KEY_B), {KeyEv(KEY_B, 1)}},
    };
    ExpectChildPasses([this, &cases] {
        ASSERT_NO_FATAL_FAILURE(ListMonitorsOfTheEngine({{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}}));
        AgentFiles files;
        ASSERT_TRUE(StartClientWith(dir_.path(), &files));
        ASSERT_TRUE(WaitConnected());
        std::vector<Ev> want;
        for (const Case &c : cases) {
            (void)ProjectionClientSetDisplayScreenCfg(c.screen);
            ProjectionClientCheckPptFullScreen(nullptr);
            ASSERT_EQ(ProjectionClientGetScreenType(), c.screen);
            Notify(c.record);
            Append(&want, c.events);
        }
        EXPECT_EQ(WaitEvents(files.uinput, want.size()), want);
    });
}

// Three monitors, the primary on the left: the other screen is the first
// other monitor, as the screen list and the screen record take it.
TEST(ReverseCtrlDesktopOfThree, TheOtherScreenIsTheFirstOtherMonitor)
{
    Xvfb x("3840x1080");
    ASSERT_TRUE(x.up()) << "no Xvfb";
    ASSERT_TRUE(x.SetMonitor("*left", "1280/338x1080/286+0+0", "screen"));
    ASSERT_TRUE(x.SetMonitor("middle", "1280/338x1080/286+1280+0", "none"));
    ASSERT_TRUE(x.SetMonitor("right", "1280/338x1080/286+2560+0", "none"));
    TempDir dir;
    ExpectChildPasses([&x, &dir] {
        setenv("DISPLAY", x.display().c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(
            ListMonitorsOfTheEngine({{0, 0, 1280, 1080}, {1280, 0, 1280, 1080}, {2560, 0, 1280, 1080}}));
        AgentFiles files;
        ASSERT_TRUE(StartClientWith(dir.path(), &files));
        ASSERT_TRUE(WaitConnected());
        (void)ProjectionClientSetDisplayScreenCfg(1);
        ProjectionClientCheckPptFullScreen(nullptr);
        ASSERT_EQ(ProjectionClientGetScreenType(), 1u);
        Notify(MouseMove(0, 0));
        // The middle monitor's origin, 1280 of 3840.
        const std::vector<Ev> want = {AbsX(21845), AbsY(0)};
        EXPECT_EQ(WaitEvents(files.uinput, want.size()), want);
    });
}

TEST(ReverseCtrlRecord, BodyLengthsUpToTheRecordAreZeroFilledLongerOnesAreDropped)
{
    TempDir dir;
    ExpectChildPasses([&dir] {
        unsetenv("DISPLAY");
        AgentFiles files;
        ASSERT_TRUE(StartClientWith(dir.path(), &files));
        ASSERT_TRUE(WaitConnected());
        // Every body starts a press of the right button at (100, 100): only
        // the bytes within the length may reach the agent.
        std::vector<u8> buffer(PONTIVAR_RVRS_EVENT_LEN + 1, 0xA5);
        PontivarReverseCtrlEvent press = MousePress(100, 100, 2);
        std::memcpy(buffer.data(), &press, sizeof(press));
        struct Case {
            u32 length;
            std::vector<Ev> events;
        };
        const Case cases[] = {
            {10, {AbsX(0), AbsY(0)}},  // type and action only: a move, no button
            {PONTIVAR_RVRS_EVENT_LEN, {AbsX(0), AbsY(0), KeyEv(BTN_RIGHT, 1)}},
            {PONTIVAR_RVRS_EVENT_LEN + 1, {}},  // dropped
            {0, {}},                            // a zero record: type 0, ignored
        };
        std::vector<Ev> want;
        u16 marker = KEY_Q;
        for (const Case &c : cases) {
            ProjectionClientReverseCtrl(buffer.data(), c.length);
            Notify(Marker(marker));
            Append(&want, c.events);
            want.push_back(KeyEv(marker, 0));
            ++marker;
        }
        ProjectionClientReverseCtrl(nullptr, 7);
        Notify(Marker(marker));
        want.push_back(KeyEv(marker, 0));
        EXPECT_EQ(WaitEvents(files.uinput, want.size()), want);
        const std::string log = pc_test::ClientLogText();
        EXPECT_EQ(pc_test::Occurrences(log, "memcpy_s error."), 1u);
        EXPECT_NE(log.find("invalid parameter, length=7"), std::string::npos);
    });
}

TEST(ReverseCtrlRecord, WithoutMouseAndTouchSupportOnlyKeyboardRecordsAreSent)
{
    struct Case {
        u32 terminalType;
        const char *version;
        bool mouseAndTouch;
    };
    const Case cases[] = {
        {kOpsTerminal, "", false},
        {kOpsTerminal, "V600R023", true},
        {0x123456u, "", true},
    };
    TempDir dir;
    ExpectChildPasses([&dir, &cases] {
        unsetenv("DISPLAY");
        AgentFiles files;
        ASSERT_TRUE(StartClientWith(dir.path(), &files));
        ProjectionClientHttpClientGlbMngrT *http = ProjectionClientGetHttpsClientGlbMngr();
        ASSERT_NE(http, nullptr);
        ASSERT_TRUE(WaitConnected());
        std::vector<Ev> want;
        u16 marker = KEY_Q;
        for (const Case &c : cases) {
            http->terminalType = c.terminalType;
            ASSERT_LT(std::strlen(c.version), sizeof(http->terminalVer));
            std::strcpy(http->terminalVer, c.version);
            ProjectionClientCheckPptFullScreen(nullptr);
            Notify(MouseMove(10, 10));
            Notify(TouchMove(10, 10));
            Notify(Key(0, KEY_A));
            Notify(Marker(marker));
            if (c.mouseAndTouch) {
                Append(&want, {AbsX(0), AbsY(0)});
                Append(&want, TouchEvs(0, 0));
            }
            Append(&want, {KeyEv(KEY_A, 1), KeyEv(marker, 0)});
            ++marker;
        }
        EXPECT_EQ(WaitEvents(files.uinput, want.size()), want);
        EXPECT_EQ(pc_test::Occurrences(pc_test::ClientLogText(), "g_supportMouseTouch false!"), 2u);
    });
}

TEST(ReverseCtrlRecord, WheelRecordsPastTheBoundAreRefusedAndTheNextRecordIsSent)
{
    struct Case {
        i32 action;
        i32 count;
        size_t steps;  // wheel events the agent writes
        i32 step;
    };
    const Case cases[] = {
        {PONTIVAR_RVRS_ACT_WHEEL_UP, PONTIVAR_RVRS_WHEEL_COUNT_MAX, PONTIVAR_RVRS_WHEEL_COUNT_MAX, 1},
        {PONTIVAR_RVRS_ACT_WHEEL_DOWN, PONTIVAR_RVRS_WHEEL_COUNT_MAX + 1, 0, -1},
        {PONTIVAR_RVRS_ACT_WHEEL_UP, 0x7fffffff, 0, 1},
        {PONTIVAR_RVRS_ACT_WHEEL_DOWN, 3, 3, -1},
    };
    TempDir dir;
    ExpectChildPasses([&dir, &cases] {
        unsetenv("DISPLAY");
        AgentFiles files;
        ASSERT_TRUE(StartClientWith(dir.path(), &files));
        ASSERT_TRUE(WaitConnected());
        std::vector<Ev> want;
        u16 marker = KEY_Q;
        for (const Case &c : cases) {
            Notify(MouseWheel(c.action, c.count));
            Notify(Marker(marker));
            want.insert(want.end(), c.steps, WheelEv(c.step));
            want.push_back(KeyEv(marker, 0));
            ++marker;
        }
        EXPECT_EQ(WaitEvents(files.uinput, want.size()), want);
        const std::string log = pc_test::ClientLogText();
        EXPECT_EQ(pc_test::Occurrences(log, "wheel count 201 refused"), 1u);
        EXPECT_EQ(pc_test::Occurrences(log, "wheel count 2147483647 refused"), 1u);
    });
}

// ---- the socket ----

TEST(ReverseCtrlSocket, TheFirstCandidatePathThatIsFreeOrRemovableIsTaken)
{
    struct Case {
        const char *name;
        std::function<void(const std::string &folder)> prepare;
        const char *expected;
    };
    const Case cases[] = {
        {"nothing there", [](const std::string &) {}, ".pontivar_socket0"},
        {"a stale file at 0", [](const std::string &f) { nuvi::testing::WriteFile(f + "/.pontivar_socket0", "x"); },
         ".pontivar_socket0"},
        {"a non-empty folder at 0",
         [](const std::string &f) {
             mkdir((f + "/.pontivar_socket0").c_str(), 0700);
             nuvi::testing::WriteFile(f + "/.pontivar_socket0/keep", "x");
         },
         ".pontivar_socket1"},
        {"non-empty folders at 0 and 1",
         [](const std::string &f) {
             for (const char *n : {"/.pontivar_socket0", "/.pontivar_socket1"}) {
                 mkdir((f + n).c_str(), 0700);
                 nuvi::testing::WriteFile(f + n + "/keep", "x");
             }
         },
         ".pontivar_socket2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ExpectChildPasses([&dir, &c] {
            unsetenv("DISPLAY");
            AgentFiles files = UseTempDirs(dir.path());
            const std::string folder = files.runtime + "/pontivar";
            ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
            c.prepare(folder);
            ProjectionClientReverseCtrlInit(nullptr);
            EXPECT_EQ(AgentSocket(), folder + "/" + c.expected);
            EXPECT_TRUE(WaitConnected());
            ProjectionClientReverseCtrlUninit();
        });
    }
}

TEST(ReverseCtrlSocket, TheSocketFolderIsPrivateAndNotAFixedTmpPath)
{
    enum class Runtime { kUsable, kUnset, kRelative, kSymlink, kOpenMode };
    struct Case {
        const char *name;
        Runtime runtime;
        bool inRuntime;  // else a fresh folder below TMPDIR
    };
    const Case cases[] = {
        {"runtime folder", Runtime::kUsable, true},
        {"no runtime folder", Runtime::kUnset, false},
        {"relative runtime folder", Runtime::kRelative, false},
        {"runtime entry is a link", Runtime::kSymlink, false},
        {"runtime entry is open to others", Runtime::kOpenMode, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ExpectChildPasses([&dir, &c] {
            unsetenv("DISPLAY");
            AgentFiles files = UseTempDirs(dir.path(), c.runtime != Runtime::kUnset);
            const std::string entry = files.runtime + "/pontivar";
            if (c.runtime == Runtime::kRelative) {
                setenv("XDG_RUNTIME_DIR", "run", 1);
            } else if (c.runtime == Runtime::kSymlink) {
                ASSERT_EQ(mkdir((dir.path() + "/elsewhere").c_str(), 0700), 0);
                ASSERT_EQ(symlink((dir.path() + "/elsewhere").c_str(), entry.c_str()), 0);
            } else if (c.runtime == Runtime::kOpenMode) {
                ASSERT_EQ(mkdir(entry.c_str(), 0700), 0);
                ASSERT_EQ(chmod(entry.c_str(), 0755), 0);
            }
            ProjectionClientReverseCtrlInit(nullptr);
            const std::string socket = AgentSocket();
            const std::string folder = Parent(socket);
            ASSERT_FALSE(folder.empty());
            if (c.inRuntime) {
                EXPECT_EQ(folder, entry);
            } else {
                const std::string prefix = dir.path() + "/pontivar-rvrs-";
                ASSERT_EQ(folder.compare(0, prefix.size(), prefix), 0) << folder;
                EXPECT_EQ(folder.size(), prefix.size() + 6) << folder;
                EXPECT_EQ(folder.find("XXXXXX"), std::string::npos) << folder;
            }
            EXPECT_TRUE(WaitConnected());
            // Once connected the socket's name is gone, and a folder made for
            // it with it, even if the process then ends without exit handlers;
            // the runtime folder stays, private.
            EXPECT_TRUE(WaitFor([&] { return !nuvi::testing::FileExists(socket); }, std::chrono::seconds(5)));
            EXPECT_EQ(nuvi::testing::FileExists(folder), c.inRuntime) << folder;
            if (c.inRuntime) {
                EXPECT_EQ(ModeOf(folder), 0700u) << folder;
            }
            ProjectionClientReverseCtrlUninit();
            EXPECT_FALSE(nuvi::testing::FileExists(socket));
        });
    }
}

// ---- the agent's lifetime ----

TEST(ReverseCtrlAgent, InitReplacesTheAgentAndUninitEndsIt)
{
    TempDir dir;
    ExpectChildPasses([&dir] {
        unsetenv("DISPLAY");
        AgentFiles files = UseTempDirs(dir.path());
        ProjectionClientReverseCtrlInit(nullptr);
        pid_t first = WaitAgent();
        ASSERT_NE(first, 0);
        ASSERT_TRUE(WaitConnected());
        // A second initialisation (the key app's) starts a new agent in place of the first.
        ProjectionClientReverseCtrlInit(nullptr);
        pid_t second = WaitAgent(first);
        ASSERT_NE(second, 0);
        ASSERT_TRUE(WaitConnected());
        EXPECT_EQ(Agents().size(), 1u);
        Notify(Marker(KEY_A));
        EXPECT_EQ(WaitEvents(files.uinput, 1), std::vector<Ev>{KeyEv(KEY_A, 0)});
        const std::string socket = AgentSocket();
        ProjectionClientReverseCtrlUninit();
        EXPECT_TRUE(Agents().empty());
        EXPECT_EQ(Zombies(), 0u);
        EXPECT_FALSE(nuvi::testing::FileExists(socket));
        PontivarReverseCtrlEvent probe = Record(0, 0);
        EXPECT_EQ(ProjectionClientRvrsCtlEventSend(probe), PC_RVRS_NOT_SENT);
        ProjectionClientReverseCtrlUninit();  // twice: nothing left to do
        ProjectionClientReverseCtrlInit(nullptr);
        EXPECT_NE(WaitAgent(), 0);
        EXPECT_TRUE(WaitConnected());
        ProjectionClientReverseCtrlUninit();
    });
}

// Running or not yet reaped by whoever inherited it.
bool Alive(pid_t pid)
{
    std::string stat = nuvi::testing::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

TEST(ReverseCtrlAgent, AnAgentEndsWithAClientThatDies)
{
    // The client dies as soon as its agent runs, mostly before the two are connected.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TempDir dir;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t client = fork();
        ASSERT_GE(client, 0);
        if (client == 0) {
            close(fds[0]);
            unsetenv("DISPLAY");
            UseTempDirs(dir.path());
            ProjectionClientReverseCtrlInit(nullptr);
            pid_t agent = WaitAgent();
            (void)!write(fds[1], &agent, sizeof(agent));
            raise(SIGKILL);
        }
        close(fds[1]);
        pid_t agent = 0;
        ASSERT_EQ(read(fds[0], &agent, sizeof(agent)), static_cast<ssize_t>(sizeof(agent)));
        close(fds[0]);
        ASSERT_EQ(waitpid(client, nullptr, 0), client);
        ASSERT_NE(agent, 0);
        EXPECT_TRUE(WaitFor([agent] { return !Alive(agent); }, kBound)) << "agent " << agent << " outlived its client";
    }
}

// (restart, pause after the previous start in ms), in log order.
std::vector<std::pair<u32, u32>> LoggedRestarts(const std::string &log)
{
    static const std::regex line("reverse control agent restart ([0-9]+), ([0-9]+) ms after the last start");
    std::vector<std::pair<u32, u32>> out;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
        out.emplace_back(static_cast<u32>(std::stoul((*it)[1])), static_cast<u32>(std::stoul((*it)[2])));
    }
    return out;
}

size_t UnavailableNotifications(pc_test::NotifyCapture *capture)
{
    size_t n = 0;
    for (const pc_test::Notify &e : capture->All()) {
        n += e.id == PONTIVAR_ON_ERROR_NOTIFY && e.param1 == PONTIVAR_REVERSE_CTRL_UNAVAILABLE ? 1 : 0;
    }
    return n;
}

constexpr size_t kRounds = 3;

TEST(ReverseCtrlAgent, AKilledAgentIsReapedAndRestarted)
{
    TempDir dir;
    ExpectChildPasses([&dir] {
        unsetenv("DISPLAY");
        AgentFiles files;
        ASSERT_TRUE(StartClientWith(dir.path(), &files));
        pid_t agent = WaitAgent();
        ASSERT_NE(agent, 0);
        ASSERT_TRUE(WaitConnected());
        // Records keep flowing while the agents are killed.
        std::atomic<bool> stop{false};
        std::thread flow([&stop] {
            while (!stop.load()) {
                Notify(MouseMove(1, 1));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        u16 marker = KEY_Q;
        for (size_t round = 1; round <= kRounds; ++round) {
            SCOPED_TRACE(round);
            ASSERT_EQ(kill(agent, SIGKILL), 0);
            pid_t next = WaitAgent(agent);
            ASSERT_NE(next, 0);
            agent = next;
            EXPECT_EQ(Zombies(), 0u);
            // Sending goes on with the new agent.
            ASSERT_TRUE(WaitConnected());
            Notify(Marker(marker));
            ASSERT_TRUE(WaitFor(
                [&] {
                    std::vector<Ev> got = AgentEvents(files.uinput);
                    return std::find(got.begin(), got.end(), KeyEv(marker, 0)) != got.end();
                },
                kBound));
            ++marker;
        }
        stop.store(true);
        flow.join();
        const std::string log = pc_test::ClientLogText();
        EXPECT_EQ(pc_test::Occurrences(log, "started, socket"), 1u + kRounds);
        EXPECT_GE(pc_test::Occurrences(log, "write g_socketFd error. tryCnt: 0"), 1u);
        // Each agent was connected before it was killed: every restart is the
        // first of its run, one base interval after the previous start.
        EXPECT_EQ(pc_test::Occurrences(log, "reverse control agent restart 1, 1000 ms after the last start"), kRounds);
        EXPECT_EQ(pc_test::Occurrences(log, "reverse control agent restart 2,"), 0u);
        pc_test::NotifyCapture *capture = &pc_test::NotifyCapture::Instance();
        ASSERT_TRUE(pc_test::Drain(capture, kBound));
        EXPECT_EQ(UnavailableNotifications(capture), 0u);
    });
}

TEST(ReverseCtrlAgent, WithoutAUinputDeviceRestartsBackOffAndTheApplicationIsToldOnceAndAtEachShare)
{
    // A base interval of 5 ms in place of 1 s: the pauses double from it up
    // to 60 of it, as 1, 2, 4 ... 32, 60, 60 s would.
    constexpr u32 kBaseMs = 5;
    const std::vector<u32> pauses = {5, 10, 20, 40, 80, 160, 300, 300, 300};
    TempDir dir;
    ExpectChildPasses([&dir, &pauses] {
        unsetenv("DISPLAY");
        ASSERT_TRUE(pc_test::StartLogServer());
        AgentFiles files = UseTempDirs(dir.path());
        const std::string late = dir.path() + "/late-uinput";
        setenv("PONTIVAR_UINPUT_PATH", late.c_str(), 1);
        setenv(PC_RVRS_RESTART_BASE_ENV, std::to_string(kBaseMs).c_str(), 1);
        pc_test::NotifyCapture *capture = pc_test::StartClient(false);
        ASSERT_NE(capture, nullptr);

        // Every agent ends at once without its device: restarts go on, each
        // logged once with its pause.
        const std::string after = "reverse control agent restart " + std::to_string(pauses.size() + 1) + ",";
        ASSERT_TRUE(pc_test::WaitClientLog(after, kBound));
        std::string log = pc_test::ClientLogText();
        std::vector<std::pair<u32, u32>> restarts = LoggedRestarts(log);
        ASSERT_GT(restarts.size(), pauses.size());
        for (size_t i = 0; i < pauses.size(); ++i) {
            EXPECT_EQ(restarts[i], std::make_pair(static_cast<u32>(i + 1), pauses[i]));
        }
        EXPECT_GE(pc_test::Occurrences(log, "started, socket"), pauses.size() + 1);
        ASSERT_TRUE(pc_test::Drain(capture, kBound));
        EXPECT_EQ(UnavailableNotifications(capture), 1u);

        // Each share started meanwhile is told again, once.
        for (size_t share = 1; share <= 2; ++share) {
            ProjectionClientReverseCtrlStart();
            ProjectionClientReverseCtrlStop();
            ASSERT_TRUE(pc_test::Drain(capture, kBound));
            EXPECT_EQ(UnavailableNotifications(capture), 1u + share);
        }

        // Once the device is there the next start connects and input flows.
        nuvi::testing::WriteFile(late, "");
        ASSERT_TRUE(WaitConnected());
        Notify(Marker(KEY_A));
        EXPECT_EQ(WaitEvents(late, 1), std::vector<Ev>{KeyEv(KEY_A, 0)});

        // The connection began a new run: an agent that ends now is restarted
        // after the base interval, and nothing more is told.
        pid_t agent = WaitAgent();
        ASSERT_NE(agent, 0);
        ASSERT_EQ(kill(agent, SIGKILL), 0);
        EXPECT_NE(WaitAgent(agent), 0);
        EXPECT_TRUE(WaitConnected());
        EXPECT_EQ(pc_test::Occurrences(pc_test::ClientLogText(), "reverse control agent restart 1, 5 ms after"), 2u);
        // A share with the agent up is told nothing.
        ProjectionClientReverseCtrlStart();
        ProjectionClientReverseCtrlStop();
        ASSERT_TRUE(pc_test::Drain(capture, kBound));
        EXPECT_EQ(UnavailableNotifications(capture), 3u);
    });
}

TEST(ReverseCtrlAgent, StoppingTheShareEndsTheAgentsPendingInput)
{
    TempDir dir;
    ExpectChildPasses([&dir] {
        unsetenv("DISPLAY");
        AgentFiles files;
        ASSERT_TRUE(StartClientWith(dir.path(), &files));
        pid_t first = WaitAgent();
        ASSERT_NE(first, 0);
        ASSERT_TRUE(WaitConnected());

        // Everything replayed: the agent and its connection stay across shares.
        ProjectionClientReverseCtrlStart();
        Notify(Marker(KEY_A));
        ASSERT_EQ(WaitEvents(files.uinput, 1), std::vector<Ev>{KeyEv(KEY_A, 0)});
        ProjectionClientReverseCtrlStop();
        PontivarReverseCtrlEvent probe = Record(0, 0);
        EXPECT_EQ(ProjectionClientRvrsCtlEventSend(probe), PC_RVRS_SENT);
        EXPECT_EQ(WaitAgent(), first);

        // An agent that holds input of the share unread when the share stops
        // is ended with it; the next share has a fresh agent.
        ProjectionClientReverseCtrlStart();
        ASSERT_EQ(kill(first, SIGSTOP), 0);
        for (int i = 0; i < 3; ++i) {
            Notify(MouseWheel(PONTIVAR_RVRS_ACT_WHEEL_UP, PONTIVAR_RVRS_WHEEL_COUNT_MAX));
        }
        Notify(Marker(KEY_B));
        ProjectionClientReverseCtrlStop();
        pid_t second = WaitAgent(first);
        ASSERT_NE(second, 0);
        EXPECT_FALSE(Alive(first));
        EXPECT_EQ(Zombies(), 0u);
        ASSERT_TRUE(WaitConnected());
        ProjectionClientReverseCtrlStart();
        Notify(Marker(KEY_C));
        EXPECT_EQ(WaitEvents(files.uinput, 2), (std::vector<Ev>{KeyEv(KEY_A, 0), KeyEv(KEY_C, 0)}));
        ProjectionClientReverseCtrlStop();
    });
}

// ---- the full-screen check ----

std::atomic<int> g_lastFullScreen{-1};

void RecordFullScreen(i32 fullScreen)
{
    g_lastFullScreen.store(fullScreen);
}

// A mapped, focused top-level window of the test's own X connection.
Window FocusedWindow(Display *display, int width, int height, const char *title)
{
    Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, 0, 0);
    if (title != nullptr) {
        XStoreName(display, w, title);
    }
    XMapWindow(display, w);
    XSync(display, False);
    XSetInputFocus(display, w, RevertToParent, CurrentTime);
    XSync(display, False);
    return w;
}

TEST_F(ReverseCtrlDesktop, AFocusedWpsWindowOfThePrimaryMonitorsSizeIsFullScreen)
{
    struct Case {
        const char *title;  // null: no title
        int width;
        int height;
        int fullScreen;
    };
    const Case cases[] = {
        {"WPS Presentation Slide Show", 1920, 1080, 1},
        {"WPS", 1920, 1080, 1},
        {"Slide Show - WPS", 1920, 1080, 0},
        {"wps presentation", 1920, 1080, 0},
        {"WPS Presentation Slide Show", 1919, 1080, 0},
        {"WPS Presentation Slide Show", 1920, 1079, 0},
        {"WPS Presentation Slide Show", 3840, 1080, 0},
        {nullptr, 1920, 1080, 0},
    };
    ExpectChildPasses([this, &cases] {
        // The primary monitor's size comes from the monitor list.
        ASSERT_NO_FATAL_FAILURE(ListMonitorsOfTheEngine({{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}}));
        AgentFiles files;
        ASSERT_TRUE(StartClientWith(dir_.path(), &files));
        Display *display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        ProjectionClientReverseCtrlInit(RecordFullScreen);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.title != nullptr ? c.title : "(no title)");
            Window w = FocusedWindow(display, c.width, c.height, c.title);
            g_lastFullScreen.store(-1);
            ProjectionClientCheckPptFullScreen(RecordFullScreen);
            EXPECT_EQ(g_lastFullScreen.load(), c.fullScreen) << c.width << "x" << c.height;
            XDestroyWindow(display, w);
            XSync(display, False);
        }
        // No focus at all.
        XSetInputFocus(display, None, RevertToNone, CurrentTime);
        XSync(display, False);
        g_lastFullScreen.store(-1);
        ProjectionClientCheckPptFullScreen(RecordFullScreen);
        EXPECT_EQ(g_lastFullScreen.load(), 0);
        // While sharing the tick timer runs the check with the stored callback.
        Window w = FocusedWindow(display, 1920, 1080, "WPS Presentation Slide Show");
        g_lastFullScreen.store(-1);
        ProjectionClientReverseCtrlStart();
        EXPECT_TRUE(WaitFor([] { return g_lastFullScreen.load() == 1; }, kBound));
        ProjectionClientReverseCtrlStop();
        XDestroyWindow(display, w);
        XCloseDisplay(display);
        ProjectionClientReverseCtrlUninit();
    });
}

}  // namespace
