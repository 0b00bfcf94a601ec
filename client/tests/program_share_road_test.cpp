/*
 * The installed program's share on the real media road: pontivar_client
 * from a staged tree, the video engine of the shipped boot file capturing
 * this test's Xvfb, the real media-control modules and the media process
 * sending to the endpoint stand-in, whose sink opens the RTP and writes the
 * share as Annex B, which ffmpeg decodes. This road leaves sound out (the
 * installed media of program_sound_test.cpp carry it): the test modules
 * list the "Pontivar" microphone and sound sharing is off.
 *
 * The display is one 2304x768 screen split into two RandR monitors, the
 * left 1280x720 in red, the right 1024x768 in blue (the root window's
 * picture), so a decoded picture tells by its size and colour which monitor
 * it is. The cases share one program, started by the first that runs.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "endpoint_standin.h"
#include "gui_test_support.h"
#include "nuvi_testing.h"
#include "nuvi_testing_pulse.h"
#include "pc_dispatch.h"
#include "pc_keepalive.h"
#include "pc_session.h"
#include "pc_share.h"
#include "program_test_support.h"
#include "share_service_controller.h"

namespace {

using namespace program_test;
using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

constexpr char kScreenSize[] = "2304x768";

// A monitor of the test's display and the colour it shows.
struct Monitor {
    const char *name;
    int x;
    int width;
    int height;
    QColor colour;
};
const Monitor kLeft{"left", 0, 1280, 720, QColor(200, 40, 40)};
const Monitor kRight{"right", 1280, 1024, 768, QColor(40, 60, 200)};

// Client log lines of the share's steps.
constexpr char kStopResult[] = "Handler Stop Sharing result";
// The window's end of a connection lost to the network: its error toast, the
// code page.
constexpr char kShareEnded[] = "disconnect form Nework";

// The settings window's tile of the second monitor, the row above the
// buttons (the rows above it depend on what the screen offers).
constexpr Spot kSettingsRightScreen{0, 465, 1.0, -129};

// The sanitizers hold freed memory back (AddressSanitizer's quarantine) and
// make every wake cost several times more, so there the resident memory and
// the idle load are figures, not checks.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMemoryCompares = false;
constexpr bool kIdleCompares = false;
#else
constexpr bool kMemoryCompares = true;
constexpr bool kIdleCompares = true;
#endif

// The encoder plug-in the engine loads by name.
constexpr char kEncoderPlugIn[] = "libnuvi_video_h264se.so";
// Client log lines: a share's failure shown (the tip of a failed play
// request), the window's handling of a share that started.
constexpr char kFailureShown[] = "QHelpDialog \"Projection failed. Please try again later.";
constexpr char kShareStartedHandled[] = "Handler startSharing result";
// The share's log line of an encoder whose creation failed.
constexpr char kEncoderNotCreated[] = "could not be created";

// Frames a share must bring for it to count as delivering pictures: a
// second of the screen path's 20 pictures a second.
constexpr uint64_t kFramesPerShare = 20;

// Splits the display into the two monitors, paints them (xsetroot keeps
// the root window's picture when it exits) and parks the pointer outside
// both; once per process.
bool PrepareDesktop()
{
    static const bool done = [] {
        const std::string display = gui_test::Display();
        for (const Monitor *m : {&kLeft, &kRight}) {
            const std::string geometry = std::to_string(m->width) + "/" + std::to_string(m->width / 4) + "x" +
                                         std::to_string(m->height) + "/" + std::to_string(m->height / 4) + "+" +
                                         std::to_string(m->x) + "+0";
            if (!RunTool({"xrandr", "-display", display, "--setmonitor", m->name, geometry,
                          m == &kLeft ? "screen" : "none"})) {
                return false;
            }
        }
        // One row, tiled down the root window: set bits (the left monitor's
        // columns) in the foreground colour.
        const int width = kRight.x + kRight.width;
        std::string bits = "#define row_width " + std::to_string(width) + "\n#define row_height 1\n"
                           "static unsigned char row_bits[] = {\n";
        for (int byte = 0; byte < width / 8; ++byte) {
            bits += std::string(byte > 0 ? ", " : "") + (byte * 8 < kLeft.width ? "0xff" : "0x00");
        }
        bits += "};\n";
        static TempDir dir;
        nuvi::testing::WriteFile(dir.file("row.xbm"), bits);
        if (!RunTool({"xsetroot", "-display", display, "-bitmap", dir.file("row.xbm"), "-fg",
                      kLeft.colour.name().toStdString(), "-bg", kRight.colour.name().toStdString()})) {
            return false;
        }
        return RunTool({"xdotool", "mousemove", "8", "760"});
    }();
    return done;
}

// ---- what a process holds ----

// One mapping of the process: where, how large, how much of it is resident.
struct Mapping {
    std::string range;  // "start-end"
    bool anonymous = false;
    long rssKb = 0;
};

std::vector<Mapping> MappingsOf(pid_t pid)
{
    std::vector<Mapping> maps;
    std::istringstream smaps(ReadFile("/proc/" + std::to_string(pid) + "/smaps"));
    for (std::string line; std::getline(smaps, line);) {
        const size_t dash = line.find('-');
        const size_t space = line.find(' ');
        if (dash != std::string::npos && space != std::string::npos && dash < space &&
            line.find_first_not_of("0123456789abcdef") == dash) {
            std::istringstream fields(line);
            std::string range, perms, offset, device, inode, path;
            fields >> range >> perms >> offset >> device >> inode >> path;
            maps.push_back(Mapping{range, path.empty(), 0});
        } else if (line.rfind("Rss:", 0) == 0 && !maps.empty()) {
            maps.back().rssKb = std::strtol(line.c_str() + 4, nullptr, 10);
        }
    }
    return maps;
}

struct Holdings {
    size_t threads = 0;
    size_t descriptors = 0;
    long rssKb = 0;
    std::vector<Mapping> maps;
};

Holdings HoldingsOf(pid_t pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    Holdings h;
    h.threads = nuvi::testing::DirEntries(proc + "/task").size();
    h.descriptors = nuvi::testing::DirEntries(proc + "/fd").size();
    h.maps = MappingsOf(pid);
    for (const Mapping &m : h.maps) {
        h.rssKb += m.rssKb;
    }
    return h;
}

// User and system CPU time of the process, in clock ticks.
long CpuTicks(pid_t pid)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) {
        return -1;
    }
    std::istringstream rest(stat.substr(end + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    // From the state (field 3): utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) {
            utime = std::strtol(field.c_str(), nullptr, 10);
        } else if (i == 15) {
            stime = std::strtol(field.c_str(), nullptr, 10);
        }
    }
    return utime + stime;
}

// Run time of each thread of the process, by thread id: the scheduler's
// own figures (nanoseconds on a core and the times it was put on one),
// which a thread waking briefly shows in where clock ticks read 0.
struct ThreadRun {
    std::string name;
    uint64_t ns = 0;
    uint64_t slices = 0;
};

std::map<std::string, ThreadRun> ThreadRunsOf(pid_t pid)
{
    std::map<std::string, ThreadRun> threads;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR *d = opendir(tasks.c_str())) {
        while (const dirent *e = readdir(d)) {
            if (e->d_name[0] == '.') {
                continue;
            }
            const std::string dir = tasks + "/" + e->d_name;
            std::string name = ReadFile(dir + "/comm");
            while (!name.empty() && name.back() == '\n') {
                name.pop_back();
            }
            // "run-ns wait-ns slices"
            std::istringstream sched(ReadFile(dir + "/schedstat"));
            ThreadRun run{name};
            uint64_t waited = 0;
            if (!(sched >> run.ns >> waited >> run.slices)) {
                continue;
            }
            threads[e->d_name] = run;
        }
        closedir(d);
    }
    return threads;
}

// Nanoseconds the threads of the second reading ran since the first.
uint64_t RunNs(const std::map<std::string, ThreadRun> &then, const std::map<std::string, ThreadRun> &now)
{
    uint64_t ns = 0;
    for (const auto &t : now) {
        const auto old = then.find(t.first);
        ns += t.second.ns - (old != then.end() ? old->second.ns : 0);
    }
    return ns;
}

// The threads that ran between two readings, the busiest first, by name:
// "name xN: ms on a core, times woken".
std::string BusiestThreads(const std::map<std::string, ThreadRun> &then, const std::map<std::string, ThreadRun> &now,
                           size_t most = 12)
{
    struct Sum {
        uint64_t ns = 0;
        uint64_t slices = 0;
        int threads = 0;
    };
    std::map<std::string, Sum> byName;
    for (const auto &t : now) {
        const auto old = then.find(t.first);
        Sum &entry = byName[t.second.name];
        entry.ns += t.second.ns - (old != then.end() ? old->second.ns : 0);
        entry.slices += t.second.slices - (old != then.end() ? old->second.slices : 0);
        entry.threads += 1;
    }
    std::vector<std::pair<uint64_t, std::string>> busy;
    for (const auto &n : byName) {
        if (n.second.ns > 0) {
            char line[160];
            std::snprintf(line, sizeof line, "  %s x%d: %.2f ms, %llu wakes\n", n.first.c_str(), n.second.threads,
                          static_cast<double>(n.second.ns) / 1e6, static_cast<unsigned long long>(n.second.slices));
            busy.emplace_back(n.second.ns, line);
        }
    }
    std::sort(busy.rbegin(), busy.rend());
    std::string out;
    for (size_t i = 0; i < busy.size() && i < most; ++i) {
        out += busy[i].second;
    }
    return out;
}

// ---- what the sink wrote ----

// The decoded stream of an Annex B file.
struct Picture {
    bool decoded = false;  // ffmpeg -xerror decoded every frame
    int width = 0;
    int height = 0;
    QImage last;  // the last picture
};

Picture Decode(const std::string &file, const std::string &png)
{
    Picture p;
    p.decoded = RunTool({"ffmpeg", "-nostdin", "-v", "error", "-xerror", "-i", file, "-f", "null", "-"});
    std::string size;
    if (RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of",
                 "csv=p=0", file},
                &size)) {
        std::sscanf(size.c_str(), "%d,%d", &p.width, &p.height);
    }
    if (RunTool({"ffmpeg", "-nostdin", "-y", "-v", "error", "-i", file, "-update", "1", png})) {
        p.last.load(QString::fromStdString(png));
    }
    return p;
}

bool Near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

// How many of the picture's four corners (8 pixels in) show colour.
int CornersOf(const QImage &image, const QColor &colour)
{
    if (image.isNull()) {
        return 0;
    }
    const int w = image.width();
    const int h = image.height();
    int n = 0;
    for (const QPoint &p : {QPoint(8, 8), QPoint(w - 9, 8), QPoint(8, h - 9), QPoint(w - 9, h - 9)}) {
        n += Near(image.pixelColor(p), colour) ? 1 : 0;
    }
    return n;
}

// The picture is monitor m: its size, and its colour in three corners at
// least (the window or the pointer may hide one).
void ExpectMonitor(const Picture &p, const Monitor &m)
{
    EXPECT_TRUE(p.decoded);
    EXPECT_EQ(p.width, m.width);
    EXPECT_EQ(p.height, m.height);
    EXPECT_GE(CornersOf(p.last, m.colour), 3) << "not the " << m.name << " monitor's colour";
}

// The streams of a payload type the sink knows, by SSRC.
std::vector<uint32_t> SsrcsOfType(const endpoint::MediaCounts &c, uint8_t payloadType)
{
    std::vector<uint32_t> ssrcs;
    for (const auto &s : c.bySsrc) {
        if (s.second.payloadType == payloadType) {
            ssrcs.push_back(s.first);
        }
    }
    return ssrcs;
}

// The share streams (payload type 96).
std::vector<uint32_t> ShareSsrcs(const endpoint::MediaCounts &c)
{
    return SsrcsOfType(c, kSharePayloadType);
}

// ---- the cursor stream ----

// The cursor stream (its payload type, as the client announces it) the sink
// did not know before, once it has read records; 0 until then.
constexpr uint8_t kCursorPayloadType = 127;

uint32_t NewCursorSsrc(const endpoint::MediaCounts &c, const std::vector<uint32_t> &before)
{
    for (const auto &s : c.bySsrc) {
        if (s.second.payloadType == kCursorPayloadType && s.second.cursor.records > 0 &&
            std::find(before.begin(), before.end(), s.first) == before.end()) {
            return s.first;
        }
    }
    return 0;
}

// The size of the H.264 stream in file so far (ffprobe reads its first SPS).
bool StreamSize(const std::string &file, int *width, int *height)
{
    std::string size;
    return RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of",
                    "csv=p=0", file},
                   &size) &&
           std::sscanf(size.c_str(), "%d,%d", width, height) == 2;
}

// How far around the hot spot the pointer is looked for, and how many of
// those pixels a drawn pointer (the display's 16-pixel default) covers at
// least.
constexpr int kAroundPointer = 16;
constexpr int kPointerPixels = 20;

// Pixels of the picture within radius of (x, y) that are not colour.
int OffColourAround(const QImage &image, int x, int y, int radius, const QColor &colour)
{
    int n = 0;
    for (int py = std::max(0, y - radius); py <= std::min(image.height() - 1, y + radius); ++py) {
        for (int px = std::max(0, x - radius); px <= std::min(image.width() - 1, x + radius); ++px) {
            n += Near(image.pixelColor(px, py), colour) ? 0 : 1;
        }
    }
    return n;
}

// ffmpeg decodes the whole stream file without an error; what it said and
// what the sink counted otherwise.
void ExpectDecodes(const std::string &file, const endpoint::StreamCounts &s)
{
    std::string errors;
    const bool decoded =
        RunTool({"sh", "-c", "exec ffmpeg -nostdin -v error -xerror -i \"$1\" -f null - 2>&1", "sh", file}, &errors);
    if (!decoded) {
        // Kept beside the screenshots, for a look at what did not decode.
        RunTool({"cp", file, gui_test::ArtifactDir()});
    }
    EXPECT_TRUE(decoded) << file << " (" << s.accessUnits << " access units, " << s.gaps << " gaps, " << s.late << " late, "
        << s.nalDropped << " NAL units dropped): " << errors;
}

// The types of the first count NAL units of an Annex B file (fewer when it
// holds fewer).
std::vector<int> FirstNalTypes(const std::string &file, size_t count)
{
    const std::string data = ReadFile(file);
    std::vector<int> types;
    for (size_t i = 0; i + 3 < data.size() && types.size() < count; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            types.push_back(static_cast<unsigned char>(data[i + 3]) & 0x1f);
            i += 2;
        }
    }
    return types;
}

// ffmpeg decodes the whole stream file and has nothing to say about it:
// no concealed gap, no slice it could not place, no error it got past.
void ExpectDecodesSilently(const std::string &file, const endpoint::StreamCounts &s)
{
    std::string said;
    const bool decoded =
        RunTool({"sh", "-c", "exec ffmpeg -nostdin -v error -xerror -i \"$1\" -f null - 2>&1", "sh", file}, &said);
    if (!decoded || !said.empty()) {
        RunTool({"cp", file, gui_test::ArtifactDir()});
    }
    EXPECT_TRUE(decoded && said.empty())
        << file << " (" << s.accessUnits << " access units, " << s.gaps << " gaps, " << s.nalDropped
        << " NAL units dropped): " << said;
}

// ---- the shared program ----

// The program, connected to a room whose sink writes into media.
struct Road {
    TempDir media;
    TempDir desk;
    // The desktop's sound server, which the program's device monitor
    // reaches as on a user's desktop (the road's media leave sound out).
    std::unique_ptr<nuvi::testing::PulseDaemon> pulse;
    Room room;
    std::unique_ptr<Program> program;
};

Road *g_road = nullptr;

ProgramSetup RoadSetup()
{
    ProgramSetup setup;
    setup.realMedia = true;
    // Sound sharing off: this road's media leave sound out.
    setup.systemKeys["default-pcmute"] = "false";
    setup.systemKeys["hide-window-after-share"] = "false";
    // malloc as a user's program has it: no tuning of its thresholds.
    return setup;
}

// The program started and connected as a returning user (trusted room),
// unless an earlier case left it so.
Road &TheRoad()
{
    if (g_road == nullptr) {
        g_road = new Road;
        EXPECT_TRUE(PrepareDesktop());
        g_road->pulse = std::make_unique<nuvi::testing::PulseDaemon>(g_road->desk.path());
        EXPECT_TRUE(g_road->pulse->up()) << g_road->pulse->error();
        ProgramSetup setup = RoadSetup();
        for (const char *name : {"PULSE_SERVER", "PULSE_CLIENTCONFIG"}) {
            if (const char *v = std::getenv(name)) {
                setup.moreEnv.push_back(std::string(name) + "=" + v);
            }
        }
        g_road->room.SetMediaDir(g_road->media.path());
        EXPECT_TRUE(g_road->room.Open([](unsigned salt) { return OwnLoopback(1, salt); }, Trust::kInstalledCa,
                                      [](endpoint::Scenario &sc) { sc.answerShareStart = true; }));
        g_road->program = std::make_unique<Program>("share_road");
        EXPECT_TRUE(g_road->program->Start(setup)) << g_road->program->Tail();
        ConnectByCode(*g_road->program, g_road->room);
    }
    return *g_road;
}

// Starts a share and waits until the window shows it running.
void StartShare(Program &program)
{
    const size_t started = program.Count(kShareStarted);
    ASSERT_TRUE(ClickShareButton(program, kShareCalled)) << program.Tail();
    ASSERT_TRUE(program.WaitLog(kShareStarted, started + 1)) << program.Tail();
}

// Stops the share and waits for the window's stop result.
void StopShare(Program &program)
{
    const size_t stopped = program.Count(kStopResult);
    ASSERT_TRUE(ClickShareButton(program, kStopCalled)) << program.Tail();
    ASSERT_TRUE(program.WaitLog(kStopResult, stopped + 1)) << program.Tail();
}

// Waits until a share stream the sink did not know before has delivered
// kFramesPerShare frames; its SSRC in *ssrc.
void WaitPictures(endpoint::MediaSink &sink, const std::vector<uint32_t> &before, uint32_t *ssrc)
{
    const bool delivered = sink.WaitCounts(
        [&](const endpoint::MediaCounts &c) {
            for (uint32_t s : ShareSsrcs(c)) {
                const endpoint::StreamCounts &sc = c.bySsrc.at(s);
                if (std::find(before.begin(), before.end(), s) == before.end() && sc.frames >= kFramesPerShare &&
                    sc.accessUnits > 0) {
                    *ssrc = s;
                    return true;
                }
            }
            return false;
        },
        kBound);
    ASSERT_TRUE(delivered) << "no pictures from a new share stream after " << before.size();
}

// The share's newest picture once it has sent kFramesPerShare frames more,
// read while the sink still writes the stream; null when none came.
QImage NewestPicture(endpoint::MediaSink &sink, uint32_t share, const std::string &png)
{
    const uint64_t frames = sink.Counts().bySsrc.at(share).frames;
    if (!sink.WaitCounts(
            [&](const endpoint::MediaCounts &c) { return c.bySsrc.at(share).frames >= frames + kFramesPerShare; },
            kBound)) {
        return QImage();
    }
    return Decode(sink.FilePath(share), png).last;
}

// ---- cases ----

// The first share of a new user: the privacy statement, the stand-in's
// code, Trust, Share. Within 2 s of the window showing the share, RTP that
// only the grant's keys open arrives on the announced port; the stream
// decodes with no error and shows the primary (left) monitor.
TEST(ShareRoad, ANewUserSharesAndTheEndpointDecodesTheScreen)
{
    ASSERT_TRUE(PrepareDesktop());
    TempDir media;
    Room room;
    room.SetMediaDir(media.path());
    ASSERT_TRUE(room.Open([](unsigned salt) { return OwnLoopback(2, salt); }, Trust::kOwnCa));
    ProgramSetup setup = RoadSetup();
    setup.privacyAgreed = false;
    Program program("share_road_new_user");
    ASSERT_TRUE(program.Start(setup)) << program.Tail();
    Window privacy;
    ASSERT_TRUE(WaitWindow("privacyStatementdialog", &privacy));
    ASSERT_TRUE(program.AgreeToStatement(privacy));
    ASSERT_TRUE(program.WaitMainWindow()) << program.Tail();

    ASSERT_TRUE(Type(program.main(), room.code()));
    ASSERT_TRUE(program.WaitLog(kCertPrompted)) << program.Tail();
    Window prompt;
    ASSERT_TRUE(WaitWindow("CertUpdateDialog", &prompt));
    ASSERT_TRUE(Click(prompt, kCertTrust));
    ASSERT_TRUE(program.WaitLog(kConnected)) << program.Tail();
    ASSERT_TRUE(program.WaitLog("dealUpGrade")) << program.Tail();

    ASSERT_TRUE(ClickShareButton(program, kShareCalled)) << program.Tail();
    ASSERT_TRUE(room.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_AUX_TOKEN_REQ, kBound)) << program.Tail();
    ASSERT_TRUE(room.GrantShare()) << program.Tail();
    ASSERT_TRUE(room.AcceptShareStart()) << program.Tail();
    ASSERT_TRUE(program.WaitLog(kShareStarted)) << program.Tail();
    EXPECT_TRUE(room.ep().media().WaitCounts([](const endpoint::MediaCounts &c) { return c.opened > 0; },
                                             milliseconds(2000)))
        << "no RTP within 2 s of the share starting";
    EXPECT_TRUE(Screenshot("share_road_new_user_sharing.png"));
    uint32_t ssrc = 0;
    ASSERT_NO_FATAL_FAILURE(WaitPictures(room.ep().media(), {}, &ssrc));

    const endpoint::MediaCounts c = room.ep().media().Counts();
    const endpoint::StreamCounts &s = c.bySsrc.at(ssrc);
    std::printf("[ sink     ] %llu RTP packets, %llu opened, %llu frames, %llu access units, %llu gaps\n",
                static_cast<unsigned long long>(c.rtpPackets), static_cast<unsigned long long>(c.opened),
                static_cast<unsigned long long>(s.frames), static_cast<unsigned long long>(s.accessUnits),
                static_cast<unsigned long long>(s.gaps));
    // Keyed with the grant's keys, the sink opens only what was encrypted
    // with them: clear packets would count as failures.
    EXPECT_EQ(c.openFailures, 0u);
    EXPECT_EQ(c.refused(), 0u);
    EXPECT_EQ(s.malformed, 0u);
    ExpectMonitor(Decode(room.ep().media().FilePath(ssrc), gui_test::ArtifactDir() + "share_road_new_user.png"),
                  kLeft);
}


// The first and the second share of one run of the program (its own, run
// before the shared program starts: one program at a time): each stream
// opens with the parameter sets and an IDR picture, ffmpeg decodes it with
// nothing to say, and its last picture shows the shared (left) monitor.
TEST(ShareRoad, TheFirstTwoSharesOfARunEachOpenWithAKeyPictureAndShowTheScreen)
{
    ASSERT_TRUE(PrepareDesktop());
    TempDir media;
    Room room;
    room.SetMediaDir(media.path());
    ASSERT_TRUE(room.Open([](unsigned salt) { return OwnLoopback(5, salt); }, Trust::kInstalledCa,
                          [](endpoint::Scenario &sc) { sc.answerShareStart = true; }));
    Program program("share_road_two_shares");
    ASSERT_TRUE(program.Start(RoadSetup())) << program.Tail();
    ConnectByCode(program, room);
    endpoint::MediaSink &sink = room.ep().media();
    std::vector<uint32_t> streams;
    for (int share = 1; share <= 2; ++share) {
        SCOPED_TRACE(share);
        const std::vector<uint32_t> before = ShareSsrcs(sink.Counts());
        ASSERT_NO_FATAL_FAILURE(StartShare(program));
        uint32_t ssrc = 0;
        ASSERT_NO_FATAL_FAILURE(WaitPictures(sink, before, &ssrc));
        // A few seconds of pictures, long enough for a restart of the
        // stream's numbering to show.
        const uint64_t frames = sink.Counts().bySsrc.at(ssrc).frames;
        ASSERT_TRUE(sink.WaitCounts(
            [&](const endpoint::MediaCounts &c) { return c.bySsrc.at(ssrc).frames >= frames + 3 * kFramesPerShare; },
            kBound));
        ASSERT_NO_FATAL_FAILURE(StopShare(program));
        ASSERT_TRUE(sink.WaitQuiet(milliseconds(500), kBound)) << "the stream goes on after the stop";
        streams.push_back(ssrc);
    }
    const endpoint::MediaCounts c = sink.Counts();
    for (size_t i = 0; i < streams.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const std::string file = sink.FilePath(streams[i]);
        EXPECT_EQ(FirstNalTypes(file, 3), (std::vector<int>{7, 8, 5})) << "not SPS, PPS, IDR";
        ExpectDecodesSilently(file, c.bySsrc.at(streams[i]));
        ExpectMonitor(Decode(file, gui_test::ArtifactDir() + "share_road_two_shares_" + std::to_string(i + 1) + ".png"),
                      kLeft);
    }
}

// The encoder plug-in library missing from a copy of the install (its own
// program, before the shared one): the share cannot start. The window shows
// the failure within 5 s of the click and never shows the share running,
// the endpoint is not asked to start it, no video leaves, and the logs say
// why.
TEST(ShareRoad, WithoutTheEncoderPlugInTheShareFailsAndTheEndpointIsNotAskedToStartIt)
{
    ASSERT_TRUE(PrepareDesktop());
    TempDir media;
    Room room;
    room.SetMediaDir(media.path());
    ASSERT_TRUE(room.Open([](unsigned salt) { return OwnLoopback(6, salt); }, Trust::kInstalledCa,
                          [](endpoint::Scenario &sc) { sc.answerShareStart = true; }));
    ProgramSetup setup = RoadSetup();
    setup.withoutLibraries = {kEncoderPlugIn};
    Program program("share_road_no_encoder");
    ASSERT_TRUE(program.Start(setup)) << program.Tail();
    ConnectByCode(program, room);
    ASSERT_TRUE(ClickShareButton(program, kShareCalled)) << program.Tail();
    const bool shown = program.WaitLog(kFailureShown, 1, milliseconds(5000));
    EXPECT_TRUE(Screenshot("share_road_no_encoder.png"));
    ASSERT_TRUE(shown) << "no failure shown within 5 s of the click" << program.Tail();
    // What came of the attempt has been sent and handled once the endpoint
    // got the stop that ends it.
    ASSERT_TRUE(room.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_STOP_AUX, kBound)) << program.Tail();
    EXPECT_EQ(room.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_SEND_AUX), 0u) << "the endpoint was asked to start";
    EXPECT_EQ(program.Count(kShareStartedHandled), 0u) << "the window showed the share running";
    EXPECT_TRUE(ShareSsrcs(room.ep().media().Counts()).empty()) << "video left without an encoder";
    // The engine's log, which its log server writes out in its own time.
    const std::string videoLog =
        program.tmp().file("home/.log/" PONTIVAR_APPLICATION_ID "/nuvilog/nuvilog/logout/Video.log");
    EXPECT_TRUE(WaitFor([&] { return ReadFile(videoLog).find(kEncoderPlugIn) != std::string::npos; }, kBound))
        << "the log does not name the missing plug-in";
    const std::string projectionLog =
        program.tmp().file("home/.log/" PONTIVAR_APPLICATION_ID "/nuvilog/nuvilog/logout/DataProjectionClient.log");
    EXPECT_TRUE(WaitFor([&] { return ReadFile(projectionLog).find(kEncoderNotCreated) != std::string::npos; }, kBound))
        << "the share's log does not say why it failed";
}


// Connected and idle, on a desktop with its sound server, the program
// waits: over 20 s it uses at most half a percent of a core (its user and
// system time). A task that wakes only to find nothing to do is the fault
// this finds; the busiest threads are named.
TEST(ShareRoad, ConnectedAndIdleTheProgramWaits)
{
    Road &road = TheRoad();
    ASSERT_FALSE(::testing::Test::HasFailure());
    Program &program = *road.program;
    // Whatever the connection started settles first: the window's last
    // step, then the engine's roads at rest (a second of its threads under
    // 1 % of a core; the connection's own sounds play for a moment).
    ASSERT_TRUE(program.WaitLog("dealUpGrade")) << program.Tail();
    const bool rested = WaitFor(
        [&] {
            const auto then = ThreadRunsOf(program.pid());
            std::this_thread::sleep_for(milliseconds(1000));
            return RunNs(then, ThreadRunsOf(program.pid())) <= 10000000u;
        },
        milliseconds(15000));
    if (kIdleCompares) {
        ASSERT_TRUE(rested) << "the connected program did not come to rest";
    }
    const auto threadsBefore = ThreadRunsOf(program.pid());
    const long ticksBefore = CpuTicks(program.pid());
    const auto from = std::chrono::steady_clock::now();
    // A window to measure over, not a wait for an event.
    std::this_thread::sleep_for(milliseconds(20000));
    const long ticks = CpuTicks(program.pid()) - ticksBefore;
    const auto threadsAfter = ThreadRunsOf(program.pid());
    const double seconds =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - from).count() / 1000.0;
    const double load = static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
    std::printf("[ idle     ] %.2f %% of a core over %.1f s, %zu threads\n", load * 100.0, seconds,
                threadsAfter.size());
    const std::string busiest = BusiestThreads(threadsBefore, threadsAfter);
    std::printf("%s", busiest.c_str());
    if (kIdleCompares) {
        EXPECT_LE(load, 0.005) << "the idle program's busiest threads:\n" << busiest;
    }
}

// Stop and Share again, ten times on one connection: every share delivers
// pictures that decode; the threads and descriptors after the tenth are
// not more than after the first, and the resident memory after the tenth is
// within 5 MB of the second (the first share makes what every share after
// it reuses), malloc untuned as a user runs the program.
TEST(ShareRoad, TenStopAndShareCyclesEachDeliverPicturesAndLeaveNothingBehind)
{
    Road &road = TheRoad();
    ASSERT_FALSE(::testing::Test::HasFailure());
    Program &program = *road.program;
    endpoint::MediaSink &sink = road.room.ep().media();
    Holdings first;
    Holdings second;
    std::vector<uint32_t> streams;
    for (int cycle = 1; cycle <= 10; ++cycle) {
        SCOPED_TRACE(cycle);
        const std::vector<uint32_t> before = ShareSsrcs(sink.Counts());
        ASSERT_NO_FATAL_FAILURE(StartShare(program));
        uint32_t ssrc = 0;
        ASSERT_NO_FATAL_FAILURE(WaitPictures(sink, before, &ssrc));
        streams.push_back(ssrc);
        ASSERT_NO_FATAL_FAILURE(StopShare(program));
        ASSERT_TRUE(sink.WaitQuiet(milliseconds(500), kBound)) << "the stream goes on after the stop";
        const Holdings now = HoldingsOf(program.pid());
        std::printf("[ cycle %2d ] %zu threads, %zu descriptors, %ld kB resident (%+ld kB since the second)\n", cycle,
                    now.threads, now.descriptors, now.rssKb, cycle <= 2 ? 0 : now.rssKb - second.rssKb);
        if (cycle == 1) {
            first = now;
        } else if (cycle == 2) {
            second = now;
        } else if (cycle == 10) {
            EXPECT_LE(now.threads, first.threads);
            EXPECT_LE(now.descriptors, first.descriptors);
            if (kMemoryCompares) {
                EXPECT_LE(std::abs(now.rssKb - second.rssKb), 5 * 1024)
                    << "resident memory after the second cycle: " << second.rssKb << " kB";
            }
        }
    }
    const endpoint::MediaCounts c = sink.Counts();
    for (size_t i = 0; i < streams.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const endpoint::StreamCounts &s = c.bySsrc.at(streams[i]);
        EXPECT_EQ(s.openFailures, 0u);
        EXPECT_EQ(s.malformed, 0u);
        ExpectDecodesSilently(sink.FilePath(streams[i]), s);
    }
    // No uinput device here: every share reports reverse control
    // unavailable, and the window shows its tip once in the process.
    EXPECT_GE(program.Count("recevice errcode 42"), 10u);
    EXPECT_LE(program.Count("QHelpDialog \"Reverse control is unavailable"), 1u);
}

// The endpoint announces the mouse feature, so the cursor travels as its
// own stream: moving the pointer with xdotool moves the positions the sink
// reads (in the stream's picture coordinates; the time each took is
// printed), the records name a shape once the cursor has settled, and the
// screen stream has no pointer drawn in where it stands. A share the
// endpoint answers without the feature has it drawn in.
TEST(ShareRoad, TheCursorTravelsAsItsOwnStreamAndTheScreenLeavesItOut)
{
    Road &road = TheRoad();
    ASSERT_FALSE(::testing::Test::HasFailure());
    Program &program = *road.program;
    // The projection client's own log, which it writes out in its own time.
    const std::string projectionLog =
        program.tmp().file("home/.log/" PONTIVAR_APPLICATION_ID "/nuvilog/nuvilog/logout/DataProjectionClient.log");
    EXPECT_TRUE(WaitFor([&] { return ReadFile(projectionLog).find("Feature: mask 2, mouse 1") != std::string::npos; },
                        kBound))
        << "the client did not take the mouse feature";
    endpoint::MediaSink &sink = road.room.ep().media();
    const endpoint::MediaCounts start = sink.Counts();
    const std::vector<uint32_t> shares = ShareSsrcs(start);
    const std::vector<uint32_t> cursors = SsrcsOfType(start, kCursorPayloadType);
    ASSERT_TRUE(RunTool({"xdotool", "mousemove", "100", "100"}));
    ASSERT_NO_FATAL_FAILURE(StartShare(program));
    uint32_t share = 0;
    ASSERT_NO_FATAL_FAILURE(WaitPictures(sink, shares, &share));
    uint32_t cursor = 0;
    ASSERT_TRUE(sink.WaitCounts([&](const endpoint::MediaCounts &c) { return (cursor = NewCursorSsrc(c, cursors)) != 0; },
                                kBound))
        << "no cursor records" << program.Tail();
    int width = 0;
    int height = 0;
    ASSERT_TRUE(StreamSize(sink.FilePath(share), &width, &height));
    std::printf("[ cursor   ] stream %#x beside the %dx%d screen stream %#x\n", cursor, width, height, share);

    // The shape: once the cursor has settled the records name one.
    ASSERT_TRUE(sink.WaitCounts([&](const endpoint::MediaCounts &c) { return c.bySsrc.at(cursor).cursor.shown > 0; },
                                kBound))
        << "every record says no cursor";

    // The pointer to a few places of the shared (left) monitor.
    struct Place {
        int x;
        int y;
    };
    // The last stands on the desktop, clear of the program's window.
    const Place places[] = {{640, 360}, {200, 150}, {900, 500}, {1100, 220}};
    for (const Place &p : places) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        const int wantX = width * (p.x - kLeft.x) / kLeft.width;
        const int wantY = height * p.y / kLeft.height;
        const auto movedAt = std::chrono::steady_clock::now();
        ASSERT_TRUE(RunTool({"xdotool", "mousemove", std::to_string(p.x), std::to_string(p.y)}));
        std::chrono::steady_clock::time_point seenAt{};
        const bool seen = sink.WaitCounts(
            [&](const endpoint::MediaCounts &c) {
                for (const endpoint::CursorPosition &q : c.bySsrc.at(cursor).cursor.positions) {
                    if (q.at >= movedAt && q.cursorId != 0 && std::abs(q.x - wantX) <= 1 &&
                        std::abs(q.y - wantY) <= 1) {
                        seenAt = q.at;
                        return true;
                    }
                }
                return false;
            },
            kBound);
        ASSERT_TRUE(seen) << "no position near " << wantX << "," << wantY;
        std::printf("[ cursor   ] pointer to (%d, %d): the sink read (%d, %d) %lld ms after the move began\n", p.x,
                    p.y, wantX, wantY,
                    static_cast<long long>(std::chrono::duration_cast<milliseconds>(seenAt - movedAt).count()));
    }
    const endpoint::StreamCounts cs = sink.Counts().bySsrc.at(cursor);
    EXPECT_EQ(cs.cursor.refused, 0u);
    EXPECT_EQ(cs.openFailures, 0u);
    bool shaped = false;
    for (const endpoint::CursorShapeInfo &s : cs.cursor.shapes) {
        if (s.cursorId != 0) {
            shaped = true;
            EXPECT_GT(s.width, 0);
            EXPECT_GT(s.height, 0);
            EXPECT_GE(s.stride, s.width * s.bitsPerPixel / 8);
            std::printf("[ cursor   ] shape %u: %ux%u, %u bits, stride %u, hot spot (%u, %u), %u pixel bytes\n",
                        s.cursorId, s.width, s.height, s.bitsPerPixel, s.stride, s.hotX, s.hotY, s.pixelBytes);
        }
    }
    EXPECT_TRUE(shaped);

    // The picture where the pointer stands: the desktop's own colour.
    const Place &last = places[std::size(places) - 1];
    const int atX = width * (last.x - kLeft.x) / kLeft.width;
    const int atY = height * last.y / kLeft.height;
    const QImage apart = NewestPicture(sink, share, gui_test::ArtifactDir() + "share_road_cursor_apart.png");
    ASSERT_FALSE(apart.isNull());
    EXPECT_EQ(OffColourAround(apart, atX, atY, kAroundPointer, kLeft.colour), 0)
        << "the pointer is drawn into the picture";
    ASSERT_NO_FATAL_FAILURE(StopShare(program));

    // A share the endpoint answers without the mouse feature draws the
    // pointer in where it stands.
    road.room.ep().UpdateScenario([](endpoint::Scenario &sc) { sc.serverFeature = 0; });
    const std::vector<uint32_t> sharesNow = ShareSsrcs(sink.Counts());
    ASSERT_NO_FATAL_FAILURE(StartShare(program));
    uint32_t drawnShare = 0;
    ASSERT_NO_FATAL_FAILURE(WaitPictures(sink, sharesNow, &drawnShare));
    ASSERT_TRUE(RunTool({"xdotool", "mousemove", std::to_string(last.x), std::to_string(last.y)}));
    const QImage drawn = NewestPicture(sink, drawnShare, gui_test::ArtifactDir() + "share_road_cursor_drawn.png");
    ASSERT_NO_FATAL_FAILURE(StopShare(program));
    road.room.ep().UpdateScenario([](endpoint::Scenario &sc) { sc.serverFeature = endpoint::kServerFeatureMouse; });
    ASSERT_FALSE(drawn.isNull());
    EXPECT_GE(OffColourAround(drawn, atX, atY, kAroundPointer, kLeft.colour), kPointerPixels)
        << "no pointer drawn into the picture without the mouse feature";
}

// The monitor chosen in the settings is the one that arrives: the right
// one, by its size and its colour.
TEST(ShareRoad, TheMonitorChosenInTheSettingsIsTheOneThatArrives)
{
    Road &road = TheRoad();
    ASSERT_FALSE(::testing::Test::HasFailure());
    Program &program = *road.program;
    Window settings;
    ASSERT_NO_FATAL_FAILURE(OpenSettings(program, &settings));
    EXPECT_TRUE(Screenshot("share_road_settings.png"));
    ASSERT_TRUE(Click(settings, kSettingsRightScreen));
    ASSERT_TRUE(program.WaitLog("on_pushButtonRightScreen_clicked")) << program.Tail();
    ASSERT_TRUE(Click(settings, kSettingsSave));
    ASSERT_TRUE(program.WaitLog("chosenShareScreen:  1")) << program.Tail();
    ASSERT_TRUE(WaitFor([] { return !WindowVisible("SettingDialog"); }, kBound));

    endpoint::MediaSink &sink = road.room.ep().media();
    const std::vector<uint32_t> before = ShareSsrcs(sink.Counts());
    ASSERT_NO_FATAL_FAILURE(StartShare(program));
    uint32_t ssrc = 0;
    ASSERT_NO_FATAL_FAILURE(WaitPictures(sink, before, &ssrc));
    ASSERT_NO_FATAL_FAILURE(StopShare(program));
    ExpectMonitor(Decode(sink.FilePath(ssrc), gui_test::ArtifactDir() + "share_road_right_monitor.png"), kRight);
}

// The endpoint's process killed mid-share: within the keep-alive time the
// window says the share ended; the program then stays idle (its CPU time
// over three seconds stays low), and it connects to another endpoint and
// shares there.
TEST(ShareRoad, AnEndpointKilledMidShareEndsTheShareAndAnotherOneSharesAgain)
{
    Road &road = TheRoad();
    ASSERT_FALSE(::testing::Test::HasFailure());
    Program &program = *road.program;
    // Off the first room.
    ASSERT_TRUE(Click(program.main(), kDisconnectButton));
    Window question;
    ASSERT_TRUE(WaitWindow("ReConfirmation", &question));
    ASSERT_TRUE(Click(question, kReConfirmOk));
    ASSERT_TRUE(program.WaitLog("disconnect ret.")) << program.Tail();

    TempDir media;
    auto endpoint = std::make_unique<EndpointProcess>(OwnLoopback(3), media.path());
    ASSERT_TRUE(endpoint->up()) << endpoint->Output();
    const size_t connected = program.Count(kConnected);
    ASSERT_TRUE(Type(program.main(), endpoint->code()));
    ASSERT_TRUE(program.WaitLog(kConnected, connected + 1)) << program.Tail();
    ASSERT_NO_FATAL_FAILURE(StartShare(program));
    ASSERT_TRUE(WaitFor([&] { return endpoint->Output().find("media: SSRC") != std::string::npos; }, kBound))
        << endpoint->Output();
    const size_t logged = program.LogLines().size();
    endpoint->Kill();
    const auto killedAt = std::chrono::steady_clock::now();
    const bool ended = program.WaitLog(kShareEnded, program.Count(kShareEnded) + 1,
                                       milliseconds(PC_KEEPALIVE_MS * PC_HEART_MISS_MAX));
    const auto endedAfter = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - killedAt);
    EXPECT_TRUE(Screenshot("share_road_endpoint_killed.png"));
    ASSERT_TRUE(ended) << program.Tail(program.LogLines().size() - logged + 1);
    std::printf("[ ended    ] the window showed the end %lld ms after the kill\n",
                static_cast<long long>(endedAfter.count()));

    const long ticksBefore = CpuTicks(program.pid());
    const auto from = std::chrono::steady_clock::now();
    // A window to measure over, not a wait for an event.
    std::this_thread::sleep_for(milliseconds(3000));
    const long ticks = CpuTicks(program.pid()) - ticksBefore;
    const double seconds =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - from).count() / 1000.0;
    const double load = static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
    std::printf("[ idle     ] %.1f %% of a core over %.1f s\n", load * 100.0, seconds);
    EXPECT_LT(load, 0.15) << "the program spins after the endpoint went";

    Room next;
    next.SetMediaDir(media.path());
    ASSERT_TRUE(next.Open([](unsigned salt) { return OwnLoopback(4, salt); }, Trust::kInstalledCa,
                          [](endpoint::Scenario &sc) { sc.answerShareStart = true; }));
    // The window takes no keys while the toast of the end still shows.
    ASSERT_TRUE(WaitFor([] { return !WindowVisible("ErrorDialog"); }, kBound));
    const size_t again = program.Count(kConnected);
    ASSERT_TRUE(Type(program.main(), next.code()));
    ASSERT_TRUE(program.WaitLog(kConnected, again + 1)) << program.Tail();
    ASSERT_NO_FATAL_FAILURE(StartShare(program));
    uint32_t ssrc = 0;
    ASSERT_NO_FATAL_FAILURE(WaitPictures(next.ep().media(), {}, &ssrc));
    ExpectDecodes(next.ep().media().FilePath(ssrc), next.ep().media().Counts().bySsrc.at(ssrc));
    ASSERT_NO_FATAL_FAILURE(StopShare(program));
}

}  // namespace

namespace {

// The shared program goes before the test run's scratch folder (its home,
// its logs) is removed, so its logs still reach the artifacts.
class RoadEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        delete g_road;
        g_road = nullptr;
    }
};

}  // namespace

// The display is the two monitors' screen.
int main(int argc, char **argv)
{
    setenv(gui_test::kScreenEnv, kScreenSize, 0);
    ::testing::AddGlobalTestEnvironment(new RoadEnvironment);
    return program_test::RunTests(argc, argv);
}
