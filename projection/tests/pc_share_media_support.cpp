// Pieces of the share media test and its bench (pc_share_media_support.h).
#include "pc_share_media_support.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "device_test_support.h"
#include "media_capability.h"
#include "om_cust_util.h"
#include "nuvi_testing.h"
#include "nuvi_video.h"
#include "os_mem.h"
#include "os_msg.h"
#include "os_timer.h"
#include "pc_cfg.h"
#include "pc_media_test_support.h"
#include "pc_reverse_ctrl.h"
#include "pc_session.h"
#include "pontivar_client.h"

extern "C" void *NuvzOrizaProcessTaskMain(void *task);

namespace share_media {

namespace {

using nuvi::testing::WaitFor;
using nuvi::video::EngineRequest;
using nuvi::video::VideoEngineStandin;
using pc_test::Ctrl;
using pc_test::Data;

// The real devices, codecs, streams and RTP channels first, so that the
// test modules leave those media to them; the init module, as installed,
// hands them the engine's events (an encoder's start among them).
const bool kModules = (pc_test::SetMediaService(
                           true, {"libnuvi_mediacontrol_init_module",
                                  "libnuvi_mediacontrol_device_display", "libnuvi_mediacontrol_device_screen",
                                  "libnuvi_mediacontrol_codecs_mouse", "libnuvi_mediacontrol_codecs_video",
                                  "libnuvi_mediacontrol_stream_video", "libnuvi_mediacontrol_stream_mouse",
                                  "libnuvi_mediacontrol_channels_rtp", "libnuvi_mcsrv_stream", "libnuvi_mcsrv_device"}),
                       true);
// The stream test module's media that the real modules provide: screen,
// screen in, cursor decoder and encoder, video encoder and decoder, decoder
// input, RTP channel.
const char kLeftToRealModules[] = "0x1050000,0x1170000,0x2040000,0x2050000,0x2020000,0x2030000,0x1860000,0x3000000";
const char kServerProcess[] = "MediaCtlSrvPro";
// The RTP channel module hands the video engine its buffer callbacks only
// in video-callback mode.
const char kCapabilityXml[] =
    "<?xml version=\"1.0\"?>\n<capabilities>\n  <is_support_videocallback capability=\"1\"/>\n</capabilities>\n";

const int kCastInPortType = 20;
const int kScreenPortType = 0;
const unsigned kCastPort = 4;
const unsigned kOutPort = 1;
const u32 kEncoderEngine = 8;
const u32 kMouseEngine = 7;
// Set at most once, by StartMediaSide, and never deleted; it stays null when a bootEngine callback
// supplies the engine, so ScriptEngine must not run in that case.
VideoEngineStandin *g_engine = nullptr;

void ScriptEngine()
{
    using namespace device_test;
    g_engine->Reset();
    NuviVideoInPortInfo in = ViPort(kCastPort, kCastInPortType, 1, 1920, 1080, 30);
    ListViPorts(*g_engine, {in});
    ListVoPorts(*g_engine, {VoPort(kOutPort, kScreenPortType, 1)});
    // The reply is computed from the request instead of being fixed: a ulParam1 of 4 is answered
    // with 104, so different ports get different values.
    g_engine->SetHandler(NUVI_VIDEO_MSG_OPEN_VI_PORT, [](const EngineRequest &r) {
        return Reply(0, BytesOf(static_cast<u32>(100 + r.head.ulParam1)));
    });
    g_engine->SetAnswer(NUVI_VIDEO_MSG_OPEN_LOCAL_MOUSE, Reply(0, BytesOf(kMouseEngine)));
    g_engine->SetAnswer(NUVI_VIDEO_MSG_ENC_CREATE, Reply(0, BytesOf(kEncoderEngine)));
}

}  // namespace

// The module list is set by the initialiser of kModules, not by this call. The comma expression
// there yields true whatever SetMediaService does, so the result tells nothing about whether a
// module loads.
bool UseModules()
{
    return kModules;
}

pc_test::Xvfb *StartDisplay()
{
    auto *x = new pc_test::Xvfb("1920x1080");
    // The geometry gives pixels over millimetres: 1920 over 508 and 1080 over 286 are both about
    // 96 dots per inch, placed at the origin.
    if (!x->up() || !x->SetMonitor("*left", "1920/508x1080/286+0+0", "screen")) {
        ADD_FAILURE() << "no Xvfb with its monitor";
        delete x;
        return nullptr;
    }
    return x;
}

bool StartScratchDisplay(const char *pattern, std::string *dir, std::unique_ptr<pc_test::Xvfb> *x, std::string *why)
{
    std::string folder = pattern;
    // mkdtemp replaces the trailing XXXXXX in place, which is why it works on a writable copy and
    // not on pattern itself.
    if (mkdtemp(&folder[0]) == nullptr) {
        *why = "no folder";
        return false;
    }
    *dir = folder;
    x->reset(StartDisplay());
    // The folder name is already in *dir at this point, so it is valid even when the display
    // fails. The variable is set for the whole process, so it has to happen before anything opens
    // the display.
    if (*x == nullptr || setenv("DISPLAY", (*x)->display().c_str(), 1) != 0) {
        *why = "no display";
        return false;
    }
    return true;
}

pc_test::Xvfb *WithDisplay::x_ = nullptr;

VideoEngineStandin *Engine()
{
    return g_engine;
}

// The ASSERT macros only return from this function, so a caller has to check HasFatalFailure()
// before it goes on. The order matters: timer, configuration, message system, engine, video
// client, and last the media process.
void StartMediaSide(bool mediaProcess, const std::function<bool()> &bootEngine, bool videoCallback)
{
    // The program's main starts the timer manager's 10 ms tick before any
    // service: the first start sets the tick, and the configuration service
    // asks for 1 s (the log server's 2 s save would take 200 s).
    ASSERT_EQ(0, OsTmrManagerInit(0, 10000, 0));
    ASSERT_EQ(0, setenv("MCSRV_STREAM_LEAVE", kLeftToRealModules, 1));
    // The capabilities load once, from the configuration root the server
    // will use, before any module asks.
    const std::string cfg = pc_test::TestRoot() + "/config/";
    // Parents are listed before children because mkdir makes one level at a time. EEXIST is
    // accepted so that a root which already has these folders can be used.
    for (const std::string &dir : {cfg, cfg + "mediacontrol", cfg + "mediacontrol/capability"}) {
        ASSERT_TRUE(mkdir(dir.c_str(), 0750) == 0 || errno == EEXIST) << dir;
    }
    if (videoCallback) {
        nuvi::testing::WriteFile(cfg + MEDIA_CAPABILITY_FILE, kCapabilityXml);
    }
    // The length passed includes the terminating null.
    ASSERT_EQ(0u, NuviOmCustUtilSetCfgPath(cfg.c_str(), static_cast<u32>(cfg.size() + 1)));
    // Without a file the defaults hold, and the load says so.
    ASSERT_EQ(videoCallback, MediaCapabilityInit(0));
    ASSERT_EQ(videoCallback ? 1 : 0, MediaGetCapability("is_support_videocallback"));
    OsMemFree(OsMemMalloc(16));
    ASSERT_EQ(0u, OsMsgInit(kServerProcess));
    if (bootEngine) {
        ASSERT_TRUE(bootEngine()) << "the video engine did not start";
        ASSERT_EQ(0u, NuviVideoInit());
    } else {
        g_engine = new VideoEngineStandin();
        ASSERT_TRUE(g_engine->Running());
        ASSERT_EQ(0u, NuviVideoInit());
        ScriptEngine();
    }
    // The thread is detached and nothing joins it, so these tasks last until the process ends.
    // Passing false leaves the media process out, as the test of a share that cannot start needs.
    if (mediaProcess) {
        std::thread([] { (void)NuvzOrizaProcessTaskMain(nullptr); }).detach();
    }
}

namespace {

// Takes over fd and closes it. End of file arrives only when no process holds the write end any
// more, so the caller must have closed its own copy first.
void ReadAll(int fd, std::string *text)
{
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof(buf))) > 0) {
        text->append(buf, static_cast<size_t>(n));
    }
    close(fd);
}

}  // namespace

// Finds the program through PATH, collects its output and then reaps it. *ok becomes true only for
// a normal exit with code 0; a program that cannot be run ends the child with 127, which gives
// false.
std::string Run(const std::vector<std::string> &args, bool *ok, std::string *err)
{
    int out[2];
    int errPipe[2] = {-1, -1};
    *ok = false;
    // Close-on-exec keeps these descriptors out of programs started at the same time from other
    // threads, where a stray write end would hold back end of file. The copies dup2 makes on 1 and
    // 2 do not carry the flag, so the program still gets them.
    if (pipe2(out, O_CLOEXEC) != 0) {
        return std::string();
    }
    if (err != nullptr && pipe2(errPipe, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return std::string();
    }
    // Made before the fork: the child of a threaded process only calls
    // async-signal-safe functions until it runs the program.
    std::vector<char *> argv;
    for (const std::string &a : args) {
        // The pointers refer to the strings in args, which outlive the fork; the cast only
        // satisfies execvp's signature.
        argv.push_back(const_cast<char *>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err != nullptr ? errPipe[1] : open("/dev/null", O_WRONLY), 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // While the parent kept this write end open, reading out[0] would never reach end of file.
    close(out[1]);
    std::string text;
    if (err != nullptr) {
        // Standard error read on a thread of its own, so neither pipe fills.
        close(errPipe[1]);
        // Only this thread touches *err until the join, so the caller's string needs no lock.
        std::thread reader([fd = errPipe[0], err] { ReadAll(fd, err); });
        ReadAll(out[0], &text);
        reader.join();
    } else {
        ReadAll(out[0], &text);
    }
    // The wait comes after the output is drained: waiting first could hang on a child that is
    // blocked writing to a full pipe.
    int status = 0;
    *ok = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return text;
}

// Counts newline characters, so a last line without one is not counted: "1\n2\n" gives 2 and
// "1\n2" gives 1.
size_t Lines(const std::string &text)
{
    size_t n = 0;
    for (char c : text) {
        n += c == '\n' ? 1 : 0;
    }
    return n;
}

// Starts tshark and returns once it reports that it is capturing, or after kBound at the latest. A
// failure is not raised here; capturing() stays false and the caller has to check it before
// sending traffic.
Capture::Capture(const std::string &file, const std::string &address, uint16_t port)
{
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) {
        return;
    }
    const std::string filter = "udp and dst host " + address + " and dst port " + std::to_string(port);
    pid_ = fork();
    if (pid_ == 0) {
        // tshark writes its status messages to standard error, so that stream goes into the pipe
        // the parent watches while standard output is discarded.
        dup2(err[1], 2);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        // A large capture buffer, so that a burst of frames is not dropped.
        execlp("tshark", "tshark", "-q", "-i", "lo", "-B", "64", "-f", filter.c_str(), "-w", file.c_str(), nullptr);
        _exit(127);
    }
    close(err[1]);
    errFd_ = err[0];
    // Capturing once tshark says so on its error output.
    std::string said;
    const auto end = std::chrono::steady_clock::now() + kBound;
    // The message may arrive split over several reads, so the whole text gathered so far is
    // searched. The 200 ms poll lets the loop look at the deadline even when tshark stays silent.
    while (pid_ > 0 && said.find("Capturing on") == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{errFd_, POLLIN, 0};
        if (poll(&p, 1, 200) > 0) {
            char buf[512];
            ssize_t n = read(errFd_, buf, sizeof(buf));
            // End of file here means tshark ended before it captured, for example because it could
            // not be run.
            if (n <= 0) {
                break;
            }
            said.append(buf, static_cast<size_t>(n));
        }
    }
    capturing_ = said.find("Capturing on") != std::string::npos;
}

// After an explicit Stop this does nothing, because pid_ is already -1.
Capture::~Capture()
{
    (void)Stop();
}

bool Capture::Stop()
{
    if (pid_ <= 0) {
        return false;
    }
    // On SIGINT tshark finishes its file and exits by itself, and the wait below makes the file
    // complete for the caller. Any exit code counts as success, unlike in Run; only death by a
    // signal does not.
    kill(pid_, SIGINT);
    int status = 0;
    const bool ok = waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status);
    // Forgetting the process makes a second call return false instead of signalling a number the
    // system may have given to another process.
    pid_ = -1;
    if (errFd_ >= 0) {
        close(errFd_);
        errFd_ = -1;
    }
    return ok;
}

namespace {

// n selects the loopback address through OwnLoopback, so sessions meant to be kept apart need
// different numbers.
pc_test::SessionOptions SessionOptionsOf(u32 n, const std::string &mediaDir = std::string(),
                                         const std::map<uint8_t, std::string> &h264Files = {})
{
    pc_test::SessionOptions o;
    o.mediaDir = mediaDir;
    o.h264Files = h264Files;
    o.address = pc_test::OwnLoopback(n);
    o.bound = kBound;
    o.waitConnectFrame = true;
    // Readiness is the client's mediaCapsApplied word being nonzero, so a session does not count
    // as ready on the connection alone.
    o.ready = [] { return PcWordGet(ProjectionClientGetGlbCfg()->mediaCapsApplied) != 0; };
    o.clearAfterConnect = true;
    return o;
}

}  // namespace

Session::Session(u32 n) : EndpointSession(SessionOptionsOf(n)) {}

Session::Session(u32 n, const std::string &mediaDir, const std::map<uint8_t, std::string> &h264Files)
    : EndpointSession(SessionOptionsOf(n, mediaDir, h264Files))
{
}

bool Session::ConnectForShare()
{
    if (!Connect()) {
        return false;
    }
    pc_test::RecordServerLog();
    if (!pc_test::SetDeviceTestSetting("mic.named", 1)) {
        ADD_FAILURE() << "no device test module";
        return false;
    }
    ProjectionClientCheckPptFullScreen(nullptr);
    return true;
}

bool Session::PlayToSend()
{
    return pc_test::PlayToSend(*this, kBound);
}

std::string Session::ServerLog()
{
    return pc_test::ServerLogText();
}

bool RebuildAsUdp(const std::vector<std::vector<uint8_t>> &payloads, uint16_t port, const std::string &file,
                  std::string *why)
{
    // text2pcap's hexdump form, one packet per offset 0 run.
    std::string dump;
    char cell[24];
    for (const std::vector<uint8_t> &p : payloads) {
        // Sixteen bytes go on a line, each headed by its offset in hex. A 20-byte packet gives a
        // line at 000000 with 16 bytes and one at 000010 with 4; the next packet starts at 000000
        // again, which is how text2pcap tells them apart.
        for (size_t i = 0; i < p.size(); i += 16) {
            snprintf(cell, sizeof(cell), "%06zx", i);
            dump += cell;
            for (size_t j = i; j < p.size() && j < i + 16; ++j) {
                snprintf(cell, sizeof(cell), " %02x", p[j]);
                dump += cell;
            }
            dump += '\n';
        }
    }
    const std::string text = file + ".txt";
    nuvi::testing::WriteFile(text, dump);
    bool ok = false;
    (void)Run({"text2pcap", "-q", "-u", "40000," + std::to_string(port), text, file}, &ok);
    if (!ok) {
        *why = "text2pcap failed";
    }
    return ok;
}

// Runs in three stages: read the UDP payloads as hex, strip the ids and rebuild a capture without
// them, then let tshark decode that one. On false, *out may be partly filled.
bool DecodeAsRtp(const std::string &capture, uint16_t port, size_t idLen, RtpDecode *out, std::string *why,
                 std::string *rebuiltFile)
{
    bool ok = false;
    const std::string payloads = Run({"tshark", "-r", capture, "-T", "fields", "-e", "udp.payload"}, &ok);
    if (!ok) {
        *why = "tshark could not read " + capture;
        return false;
    }
    // The packets without their multiplex ids; the id of each datagram, by
    // its frame number less one.
    std::vector<std::vector<uint8_t>> packets;
    std::vector<uint32_t> ids;
    size_t at = 0;
    for (size_t nl; (nl = payloads.find('\n', at)) != std::string::npos; at = nl + 1) {
        std::string hex;
        for (char c : payloads.substr(at, nl - at)) {
            // Colons between bytes are dropped, so payloads printed as "80:60" and as "8060" read
            // the same.
            if (c != ':') {
                hex += c;
            }
        }
        // Two hex digits make a byte, so a 2-byte id needs at least four digits, and an odd count
        // would leave half a byte.
        if (hex.size() < 2 * idLen || hex.size() % 2 != 0) {
            *why = "a datagram shorter than its multiplex id";
            return false;
        }
        // Counts and headers are added to what *out already holds, so the caller passes a fresh
        // RtpDecode.
        ++out->datagrams;
        // The first byte is the most significant: the digits 0102 give 258. The 32-bit result
        // holds ids of up to four bytes.
        ids.push_back(static_cast<uint32_t>(std::stoul(hex.substr(0, 2 * idLen), nullptr, 16)));
        std::vector<uint8_t> packet;
        // Setting bit 0x20 turns an upper-case letter into lower case, so 'C' and 'c' both give 2
        // + 10 = 12.
        auto nibble = [](char c) { return static_cast<uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10); };
        for (size_t i = 2 * idLen; i < hex.size(); i += 2) {
            packet.push_back(static_cast<uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
        }
        packets.push_back(std::move(packet));
    }
    const std::string rebuilt = capture + ".rtp.pcap";
    if (!RebuildAsUdp(packets, port, rebuilt, why)) {
        return false;
    }
    if (rebuiltFile != nullptr) {
        *rebuiltFile = rebuilt;
    }
    const std::string decodeAs = "udp.port==" + std::to_string(port) + ",rtp";
    // The filters are independent, so a malformed packet can also be counted as RTP; the three
    // numbers need not add up to the datagram count.
    const struct {
        const char *filter;
        size_t *count;
    } reads[] = {{"rtp", &out->rtp}, {"rtcp", &out->rtcp}, {"_ws.malformed", &out->malformed}};
    for (const auto &r : reads) {
        // The -d option tells tshark to treat this port as RTP, which it could not know from a
        // bare UDP port. One frame number is printed per match, so the line count is the packet
        // count.
        const std::string lines =
            Run({"tshark", "-r", rebuilt, "-d", decodeAs, "-Y", r.filter, "-T", "fields", "-e", "frame.number"}, &ok);
        if (!ok) {
            *why = std::string("tshark -Y ") + r.filter + " failed";
            return false;
        }
        *r.count = Lines(lines);
    }
    const std::string headers = Run({"tshark", "-r", rebuilt, "-d", decodeAs, "-Y", "rtp", "-T", "fields", "-e",
                                     "frame.number", "-e", "rtp.ssrc", "-e", "rtp.p_type", "-e", "rtp.seq"},
                                    &ok);
    if (!ok) {
        *why = "tshark could not read the RTP headers";
        return false;
    }
    at = 0;
    for (size_t nl; (nl = headers.find('\n', at)) != std::string::npos; at = nl + 1) {
        const std::string line = headers.substr(at, nl - at);
        size_t frame = 0;
        unsigned long ssrc = 0;
        unsigned pt = 0;
        unsigned seq = 0;
        // tshark numbers frames from 1 while ids starts at 0. The range check protects the lookup
        // below, where frame 1 takes ids[0].
        if (sscanf(line.c_str(), "%zu\t%lx\t%u\t%u", &frame, &ssrc, &pt, &seq) != 4 || frame == 0 ||
            frame > ids.size()) {
            *why = "an RTP line without frame, SSRC, payload type and sequence number: " + line;
            return false;
        }
        out->headers.push_back({ids[frame - 1], static_cast<uint32_t>(ssrc), static_cast<uint8_t>(pt),
                                static_cast<uint16_t>(seq)});
    }
    return true;
}

// Appends to *out in capture order, which MostBytesInWindow and LongestGap rely on; lines read
// before a failing one stay in it.
bool ReadCapture(const std::string &capture, std::vector<CapturedDatagram> *out, std::string *why)
{
    bool ok = false;
    const std::string lines =
        Run({"tshark", "-r", capture, "-T", "fields", "-e", "frame.time_relative", "-e", "frame.len"}, &ok);
    if (!ok) {
        *why = "tshark could not read " + capture;
        return false;
    }
    size_t at = 0;
    for (size_t nl; (nl = lines.find('\n', at)) != std::string::npos; at = nl + 1) {
        const std::string line = lines.substr(at, nl - at);
        CapturedDatagram d;
        unsigned long length = 0;
        if (sscanf(line.c_str(), "%lf\t%lu", &d.time, &length) != 2) {
            *why = "a capture line without its time and length: " + line;
            return false;
        }
        d.bytes = static_cast<uint32_t>(length);
        out->push_back(d);
    }
    return true;
}

// Slides a window over the datagrams, which must be in time order, with seconds above 0. With 100
// bytes at each of 0, 1, 2 and 3 s and a 2 s window, the starts at 0 and 1 fit and hold 200 bytes
// each, so the result is 200 and *windows is 2.
uint64_t MostBytesInWindow(const std::vector<CapturedDatagram> &datagrams, double seconds, size_t *windows)
{
    *windows = 0;
    if (datagrams.empty()) {
        return 0;
    }
    const double last = datagrams.back().time;
    uint64_t most = 0;
    uint64_t inWindow = 0;
    size_t end = 0;
    for (size_t begin = 0; begin < datagrams.size() && datagrams[begin].time + seconds <= last; ++begin) {
        // The window excludes its end: a datagram exactly seconds after the first belongs to a
        // later window. end never moves back, so each datagram is added once.
        while (end < datagrams.size() && datagrams[end].time < datagrams[begin].time + seconds) {
            inWindow += datagrams[end++].bytes;
        }
        most = std::max(most, inWindow);
        ++*windows;
        // The first datagram leaves the sum before the next start point is tried.
        inWindow -= datagrams[begin].bytes;
    }
    return most;
}

// Fewer than two datagrams give 0; times of 0, 0.5 and 2 s give 1.5.
double LongestGap(const std::vector<CapturedDatagram> &datagrams)
{
    double longest = 0;
    for (size_t i = 1; i < datagrams.size(); ++i) {
        longest = std::max(longest, datagrams[i].time - datagrams[i - 1].time);
    }
    return longest;
}

// Returns 0 when no id has packets, so a caller that looks the result up must first know that some
// arrived. On a tie the id visited first stays.
uint32_t Busiest(const endpoint::MediaCounts &c)
{
    uint32_t best = 0;
    uint64_t most = 0;
    for (const auto &s : c.byMultiplexId) {
        if (s.second.packets > most) {
            most = s.second.packets;
            best = s.first;
        }
    }
    return best;
}

}  // namespace share_media
