/*
 * Long file: every case runs on one desk (the daemon, the stand-in and the program) and its helpers.
 * The installed program's sound: pontivar_client from a staged tree with
 * every shipped media-control module and the real audio engine, over a
 * PulseAudio daemon of the test's own. A tone played into the engine's
 * "NuviLoop.speaker" travels with the screen to the endpoint stand-in,
 * whose sink writes it as an Ogg Opus file that ffmpeg decodes.
 *
 * The last run's recordings stay in <build>/test-output/sound-light/.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <sys/wait.h>
#include <signal.h>
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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
#include "program_test_support.h"
#include "share_service_controller.h"

namespace {

using namespace program_test;
using nuvi::testing::TempDir;

constexpr char kLoopSink[] = "NuviLoop.speaker";
// The media control's line for the loop sink's arrival.
constexpr char kLoopSpeakerAnnounced[] = "NotifyPortState [NuviLoopSpeaker]";
// The payload type of the share's audio on the wire: redundant audio.
constexpr uint8_t kRedPayloadType = 127;
constexpr uint32_t kRate = 48000;
constexpr char kStopResult[] = "Handler Stop Sharing result";
// Frames of the screen that count as pictures arriving: a second of them.
constexpr uint64_t kFramesPerShare = 20;
// Opus packets of 20 ms: a second of sound.
constexpr uint64_t kPacketsPerSecond = 50;
// From the window showing the share to the sink having both streams: the
// 2 s asked, and 0.5 s of the test's own for a loaded machine (about 1.15 s
// on an idle one).
constexpr milliseconds kBothStreamsBound{2500};
// The screen's packets the wire is looked at for; as many frames before the
// stop give at least as many (each has one of the payload type or more).
constexpr size_t kWireVideoPackets = 100;

std::string OutputDir()
{
    const std::string dir = BuildDir() + "/test-output/sound-light/";
    (void)mkdir((BuildDir() + "/test-output").c_str(), 0755);
    (void)mkdir(dir.c_str(), 0755);
    return dir;
}

// ---- what a recording says about a tone ----

struct Tone {
    bool found = false;
    double hz = 0;
    double dbfs = 0;          // of the sine's peak: rms * sqrt(2)
    double seconds = 0;       // from its onset to its end
    double longestGapMs = 0;  // after its first second: the longest run below 20 dB under the tone
};

double Db(double rms)
{
    return 20.0 * std::log10(std::max(rms * std::sqrt(2.0), 1e-9));
}

double Rms(const std::vector<double> &x, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i) {
        sum += x[i] * x[i];
    }
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

// The tone of a mono recording (samples in [-1, 1]): where its 5-ms windows
// rise above -40 dBFS, the frequency from the rising zero crossings of its
// steady part (settle seconds in to half a second before the end), its
// level, and its longest drop-out after settle seconds.
Tone Measure(const std::vector<double> &x, double settle = 1.0)
{
    Tone t;
    const size_t w = kRate / 200;
    std::vector<double> level;
    for (size_t i = 0; i + w <= x.size(); i += w) {
        level.push_back(Db(Rms(x, i, i + w)));
    }
    size_t first = level.size();
    size_t last = 0;
    for (size_t i = 0; i < level.size(); ++i) {
        if (level[i] > -40.0) {
            first = std::min(first, i);
            last = i;
        }
    }
    const size_t settleSamples = static_cast<size_t>(settle * kRate);
    if (first >= level.size() || (last - first) * w < settleSamples + kRate) {
        return t;
    }
    t.seconds = static_cast<double>((last + 1 - first) * w) / kRate;
    const size_t from = first * w + settleSamples;
    const size_t to = (last + 1) * w - kRate / 2;
    t.dbfs = Db(Rms(x, from, to));
    double firstCross = -1;
    double lastCross = -1;
    long crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double at = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (firstCross < 0) {
                firstCross = at;
            }
            lastCross = at;
            ++crossings;
        }
    }
    if (crossings < 2) {
        return t;
    }
    t.hz = static_cast<double>(crossings - 1) * kRate / (lastCross - firstCross);
    size_t run = 0;
    size_t longest = 0;
    for (size_t i = first + settleSamples / w; i <= last; ++i) {
        run = level[i] < t.dbfs - 20.0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    t.longestGapMs = static_cast<double>(longest * w) * 1000.0 / kRate;
    t.found = true;
    return t;
}

// Raw s16 mono at 48 kHz as doubles.
std::vector<double> ReadRaw(const std::string &path)
{
    const std::string bytes = nuvi::testing::ReadFile(path);
    std::vector<double> x(bytes.size() / 2);
    for (size_t i = 0; i < x.size(); ++i) {
        int16_t s;
        std::memcpy(&s, bytes.data() + 2 * i, 2);
        x[i] = s / 32768.0;
    }
    return x;
}

// ffmpeg decodes the file to mono 48 kHz with nothing to say; false (with
// what it said) otherwise.
bool DecodeToMono(const std::string &file, const std::string &raw, std::string *said)
{
    return RunTool({"sh", "-c",
                    "exec ffmpeg -nostdin -v error -xerror -y -i \"$1\" -ac 1 -ar 48000 -f s16le \"$2\" 2>&1", "sh",
                    file, raw},
                   said) &&
           said->empty();
}

void WriteFigures(const std::string &name, const Tone &sent, const Tone &got)
{
    char text[512];
    std::snprintf(text, sizeof(text),
                  "{\"sent\":{\"frequency\":%.2f,\"level\":%.2f},"
                  "\"received\":{\"frequency\":%.2f,\"level\":%.2f,\"seconds\":%.2f,\"longestGapMs\":%.1f}}\n",
                  sent.hz, sent.dbfs, got.hz, got.dbfs, got.seconds, got.longestGapMs);
    nuvi::testing::WriteFile(OutputDir() + name, text);
    std::printf("[ tone     ] sent %.2f Hz %.2f dBFS, received %.2f Hz %.2f dBFS for %.2f s, longest gap %.1f ms\n",
                sent.hz, sent.dbfs, got.hz, got.dbfs, got.seconds, got.longestGapMs);
}

// ---- the wire ----

// dumpcap on the loopback interface, the datagrams to one address and port,
// into a file; stopped by its pid (SIGINT, then waited) when the object goes.
class WireCapture {
public:
    WireCapture(const std::string &file, const std::string &address, uint16_t port) : file_(file)
    {
        const std::string filter = "udp and dst host " + address + " and dst port " + std::to_string(port);
        const std::vector<std::string> args = {"dumpcap", "-q", "-i", "lo", "-f", filter, "-w", file};
        std::vector<char *> argv;
        for (const std::string &a : args) {
            argv.push_back(const_cast<char *>(a.c_str()));
        }
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            const int nul = open("/dev/null", O_RDWR);
            dup2(nul, STDIN_FILENO);
            dup2(nul, STDOUT_FILENO);
            dup2(nul, STDERR_FILENO);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        // The capture runs once its file has its header.
        up_ = pid_ > 0 && nuvi::testing::WaitFor([&] { return nuvi::testing::ReadFile(file_).size() > 0; }, kBound);
    }
    ~WireCapture() { Stop(); }
    WireCapture(const WireCapture &) = delete;
    WireCapture &operator=(const WireCapture &) = delete;

    bool up() const { return up_; }
    void Stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGINT);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

private:
    std::string file_;
    pid_t pid_ = -1;
    bool up_ = false;
};

// What the capture shows of the share's RTP without the keys. The streams
// are told by their SSRCs (the sink's): the cursor's payload type is the
// redundant audio's too.
struct Wire {
    size_t frames = 0;
    size_t malformed = 0;      // tshark's count
    size_t audio = 0;          // packets of the audio stream, of the redundant-audio payload type
    size_t audioReadable = 0;  // ... whose payload opens with the Opus block's header
    size_t video = 0;          // packets of the screen stream, of the H.264 payload type
    size_t videoForbidden = 0; // ... whose first payload byte has the NAL forbidden bit set
    size_t other = 0;          // RTP packets of other streams (the cursor)
};

uint32_t Be32(const std::vector<uint8_t> &d, size_t at)
{
    return uint32_t{d[at]} << 24 | uint32_t{d[at + 1]} << 16 | uint32_t{d[at + 2]} << 8 | d[at + 3];
}

// The sink's port is chosen by the system: tshark takes its datagrams as
// plain data rather than guess a protocol from the number.
Wire ReadWire(const std::string &file, uint16_t port, size_t multiplexLen, uint32_t audioSsrc, uint32_t videoSsrc)
{
    Wire w;
    std::string out;
    if (RunTool({"tshark", "-n", "-r", file, "-d", "udp.port==" + std::to_string(port) + ",data", "-T", "fields",
                 "-e", "_ws.malformed", "-e", "udp.payload"},
                &out, milliseconds(60000))) {
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            ++w.frames;
            const size_t tab = line.find('\t');
            if (tab == std::string::npos) {
                continue;
            }
            w.malformed += tab > 0 ? 1 : 0;
            std::vector<uint8_t> d;
            for (size_t i = tab + 1; i + 1 < line.size(); i += 2) {
                d.push_back(static_cast<uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
            }
            const size_t rtp = multiplexLen;
            if (d.size() < rtp + 12 || (d[rtp] >> 6) != 2 || ((d[rtp + 1] & 0x7F) >= 72 && (d[rtp + 1] & 0x7F) <= 79)) {
                continue;  // not RTP, or RTCP
            }
            size_t at = rtp + 12 + 4 * (d[rtp] & 0x0Fu);
            if ((d[rtp] & 0x10u) != 0 && d.size() >= at + 4) {
                at += 4 + 4 * static_cast<size_t>(d[at + 2] << 8 | d[at + 3]);
            }
            if (at >= d.size()) {
                continue;
            }
            const uint8_t pt = d[rtp + 1] & 0x7Fu;
            const uint32_t ssrc = Be32(d, rtp + 8);
            if (ssrc == audioSsrc && pt == kRedPayloadType) {
                ++w.audio;
                w.audioReadable += d[at] == kShareAudioPayloadType ? 1 : 0;
            } else if (ssrc == videoSsrc && pt == kSharePayloadType) {
                ++w.video;
                w.videoForbidden += (d[at] & 0x80u) != 0 ? 1 : 0;
            } else {
                ++w.other;
            }
        }
    }
    return w;
}

// ---- the program and the room ----

std::vector<uint32_t> SsrcsOfType(const endpoint::MediaCounts &c, uint8_t pt)
{
    std::vector<uint32_t> out;
    for (const auto &kv : c.bySsrc) {
        if (kv.second.payloadType == pt) {
            out.push_back(kv.first);
        }
    }
    return out;
}

// A stream of the payload type that the sink did not know before, once
// it passed enough(); 0 when none did within the bound.
uint32_t WaitNewStream(endpoint::MediaSink &sink, uint8_t pt, const std::vector<uint32_t> &before,
                       const std::function<bool(const endpoint::StreamCounts &)> &enough)
{
    uint32_t found = 0;
    (void)sink.WaitCounts(
        [&](const endpoint::MediaCounts &c) {
            for (uint32_t s : SsrcsOfType(c, pt)) {
                if (std::find(before.begin(), before.end(), s) == before.end() && enough(c.bySsrc.at(s))) {
                    found = s;
                    return true;
                }
            }
            return false;
        },
        kBound);
    return found;
}

// The sink's streams, for a failure message.
std::string Describe(const endpoint::MediaCounts &c)
{
    std::string text = std::to_string(c.rtpPackets) + " RTP packets, " + std::to_string(c.refused()) + " refused;";
    for (const auto &kv : c.bySsrc) {
        const endpoint::StreamCounts &s = kv.second;
        text += " ssrc " + std::to_string(kv.first) + " pt " + std::to_string(s.payloadType) + ": " +
                std::to_string(s.packets) + " packets, " + std::to_string(s.opened) + " opened, " +
                std::to_string(s.checkFailures) + " refused by the check, " + std::to_string(s.opusPackets) +
                " Opus;";
    }
    return text;
}

bool Pictures(const endpoint::StreamCounts &s)
{
    return s.frames >= kFramesPerShare && s.accessUnits > 0;
}

// The test's own desktop: a PulseAudio daemon, the stand-in on an address
// of this process, the program connected to it.
struct Desk {
    TempDir tmp;
    std::unique_ptr<nuvi::testing::PulseDaemon> pulse;
    TempDir media;
    Room room;
    std::unique_ptr<Program> program;
    // Set before Open: the share's media goes through the test's own relay,
    // which drops and reports on the sound's packets.
    bool soundRelay = false;
    std::unique_ptr<RelayReceiver> relay;
    // Set before Open: what the user's desktop does once the daemon is up
    // and before the program starts; false fails the open.
    std::function<bool(nuvi::testing::PulseDaemon &)> beforeProgram;

    // serverAtStart false: the daemon's socket is this process's, but no
    // daemon runs on it while the program starts (pulse->Start() later).
    bool Open(const std::string &name, bool sound, const std::vector<std::string> &moreEnv = {},
              bool serverAtStart = true)
    {
        pulse = std::make_unique<nuvi::testing::PulseDaemon>(tmp.file("pulse"));
        if (!pulse->up()) {
            ADD_FAILURE() << pulse->error();
            return false;
        }
        if (!serverAtStart) {
            pulse->Stop();
        } else if (beforeProgram && !beforeProgram(*pulse)) {
            ADD_FAILURE() << "the desktop before the program could not be set up";
            return false;
        }
        room.SetMediaDir(media.path());
        if (!room.Open([](unsigned salt) { return OwnLoopback(3, salt); }, Trust::kInstalledCa,
                       [](endpoint::Scenario &sc) { sc.answerShareStart = true; })) {
            ADD_FAILURE() << "the stand-in did not start";
            return false;
        }
        if (soundRelay) {
            relay = std::make_unique<RelayReceiver>(room.address(), room.ep().project_port(), kRedPayloadType);
            if (relay->port() == 0) {
                ADD_FAILURE() << "the relay did not start";
                return false;
            }
            room.ep().UpdateScenario(
                [this](endpoint::Scenario &sc) { sc.mediaCapsJson = endpoint::DefaultMediaCapsFor(relay->port(), sc); });
        }
        ProgramSetup setup;
        setup.installedMedia = true;
        setup.systemKeys["default-pcmute"] = sound ? "true" : "false";
        setup.systemKeys["hide-window-after-share"] = "false";
        setup.moreEnv = moreEnv;
        program = std::make_unique<Program>(name);
        if (!program->Start(setup)) {
            ADD_FAILURE() << program->Tail();
            return false;
        }
        ConnectByCode(*program, room);
        return !::testing::Test::HasFatalFailure();
    }

    endpoint::MediaSink &sink() { return room.ep().media(); }

    void Share()
    {
        const size_t started = program->Count(kShareStarted);
        ASSERT_TRUE(ClickShareButton(*program, kShareCalled)) << program->Tail();
        ASSERT_TRUE(program->WaitLog(kShareStarted, started + 1)) << program->Tail();
    }

    void Stop()
    {
        const size_t stopped = program->Count(kStopResult);
        ASSERT_TRUE(ClickShareButton(*program, kStopCalled)) << program->Tail();
        ASSERT_TRUE(program->WaitLog(kStopResult, stopped + 1)) << program->Tail();
    }
};

// Plays a tone file into the loop sink and waits for paplay to finish.
bool Play(const std::string &wav)
{
    return RunTool({"paplay", "-d", kLoopSink, wav}, nullptr, milliseconds(30000));
}

// The lines of a service's log (file: "Audio.log", "MediaControl.log" ...)
// that contain text.
size_t ServiceLogCount(const Program &program, const std::string &file, const std::string &text)
{
    std::stringstream in(nuvi::testing::ReadFile(
        program.tmp().file("home/.log/" PONTIVAR_APPLICATION_ID "/nuvilog/nuvilog/logout/" + file)));
    size_t n = 0;
    for (std::string line; std::getline(in, line);) {
        n += line.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
}

// ---- cases ----

// Share with sound on: within 2 s of the window showing the share the sink
// has both streams; a 997 Hz tone at -12 dBFS played into the loop sink for
// 10 s comes back from the decoded Opus at 997 +- 2 Hz and -12 +- 2 dB with
// no drop-out above 20 ms after its first second; both files decode with no
// error.
TEST(ShareSound, AToneInTheLoopSinkArrivesAsOpusBesideThePictures)
{
    Desk desk;
    ASSERT_TRUE(desk.Open("sound_tone", true));
    TempDir work;
    const std::string wav = work.file("tone.wav");
    ASSERT_TRUE(RunTool({"sox", "-n", "-r", "48000", "-b", "16", "-c", "2", wav, "synth", "10", "sine", "997",
                         "gain", "-12"}));
    WireCapture capture(work.file("wire.pcapng"), desk.room.address(), desk.sink().port());
    ASSERT_TRUE(capture.up()) << nuvi::testing::MissingPeer("dumpcap");
    ASSERT_NO_FATAL_FAILURE(desk.Share());
    const auto shared = std::chrono::steady_clock::now();
    const uint32_t audio = WaitNewStream(desk.sink(), kShareAudioPayloadType, {},
                                         [](const endpoint::StreamCounts &s) { return s.packets > 0; });
    const uint32_t video = WaitNewStream(desk.sink(), kSharePayloadType, {},
                                         [](const endpoint::StreamCounts &s) { return s.packets > 0; });
    const auto bothAt = std::chrono::steady_clock::now();
    ASSERT_NE(audio, 0u) << "no audio stream; " << Describe(desk.sink().Counts());
    ASSERT_NE(video, 0u) << "no screen stream";
    const auto bothMs = std::chrono::duration_cast<milliseconds>(bothAt - shared).count();
    std::printf("[ sink     ] both streams %lld ms after the window showed the share\n",
                static_cast<long long>(bothMs));
    // Both streams within the 2 s a share asks for, and the test's own
    // margin for a loaded machine. Of the 2 s, the sound's start-up takes
    // the loop sink's activation, the encode site's 25 withheld first
    // packets and the ten that fill ZovEVE's history (0.7 s).
    EXPECT_LE(bothMs, kBothStreamsBound.count());
    ASSERT_NE(WaitNewStream(desk.sink(), kSharePayloadType, {}, Pictures), 0u) << "no pictures";
    ASSERT_TRUE(Play(wav));
    // The tone's last packets, then its end; and enough of the screen's
    // packets for the look at the wire (a slowed build sends fewer pictures).
    const uint64_t packets = desk.sink().Counts().bySsrc.at(audio).opusPackets;
    ASSERT_TRUE(desk.sink().WaitCounts(
        [&](const endpoint::MediaCounts &c) {
            return c.bySsrc.at(audio).opusPackets >= packets + kPacketsPerSecond &&
                   c.bySsrc.at(video).frames > kWireVideoPackets;
        },
        kBound));
    ASSERT_NO_FATAL_FAILURE(desk.Stop());
    capture.Stop();

    const endpoint::MediaCounts c = desk.sink().Counts();
    const endpoint::StreamCounts &a = c.bySsrc.at(audio);
    std::printf("[ sink     ] audio: %llu packets, %llu Opus packets, %llu refused by the check, %llu gaps; "
                "video: %llu frames\n",
                static_cast<unsigned long long>(a.packets), static_cast<unsigned long long>(a.opusPackets),
                static_cast<unsigned long long>(a.checkFailures), static_cast<unsigned long long>(a.gaps),
                static_cast<unsigned long long>(c.bySsrc.at(video).frames));
    EXPECT_EQ(c.refused(), 0u);
    EXPECT_EQ(a.checkFailures, 0u) << "payloads under 116 that are no Opus packets";
    EXPECT_EQ(a.writeFailures, 0u);

    const std::string ogg = desk.media.file(kShareAudioFile);
    (void)RunTool({"cp", ogg, OutputDir() + "share-audio.ogg"});
    std::string said;
    ASSERT_TRUE(DecodeToMono(ogg, work.file("got.raw"), &said)) << said;
    ASSERT_TRUE(DecodeToMono(wav, work.file("sent.raw"), &said)) << said;
    EXPECT_TRUE(RunTool({"sh", "-c", "exec ffmpeg -nostdin -v error -xerror -i \"$1\" -f null - 2>&1", "sh",
                         desk.media.file(kShareFile)},
                        &said) &&
                said.empty())
        << said;
    const Tone sent = Measure(ReadRaw(work.file("sent.raw")));
    const Tone got = Measure(ReadRaw(work.file("got.raw")));
    WriteFigures("played.json", sent, got);
    ASSERT_TRUE(sent.found);
    ASSERT_TRUE(got.found) << "no tone in the share's sound";
    EXPECT_NEAR(got.hz, 997.0, 2.0);
    EXPECT_NEAR(got.dbfs, -12.0, 2.0);
    EXPECT_GT(got.seconds, 9.0);
    EXPECT_LE(got.longestGapMs, 20.0);

    // tshark finds nothing malformed; without the keys no payload opens
    // with the Opus block's header, and the H.264 payloads' first bytes are
    // as random as the cipher makes them (a NAL header never has the
    // forbidden bit).
    const Wire w = ReadWire(work.file("wire.pcapng"), desk.sink().port(), 2, audio, video);
    (void)RunTool({"cp", work.file("wire.pcapng"), OutputDir() + "wire.pcapng"});
    std::printf("[ wire     ] %zu datagrams, %zu malformed; audio %zu (%zu readable), video %zu (%zu forbidden bit), "
                "%zu of other streams\n",
                w.frames, w.malformed, w.audio, w.audioReadable, w.video, w.videoForbidden, w.other);
    EXPECT_EQ(0u, w.malformed);
    ASSERT_GT(w.audio, 400u);
    ASSERT_GT(w.video, kWireVideoPackets);
    EXPECT_LT(w.audioReadable * 10, w.audio);
    EXPECT_GT(w.videoForbidden * 4, w.video);
}

// One command of the program's audio server through the debug shell the
// test preloads into it (aud_ssh_probe): its result and what it sent; false
// while the shell is not up.
bool AudioDebug(const std::string &socketPath, const std::string &command, unsigned *result, std::string *text)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", socketPath.c_str());
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    const std::string line = command + "\n";
    bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    std::string reply;
    char buf[4096];
    for (ssize_t n = 0; ok && (n = read(fd, buf, sizeof(buf))) > 0;) {
        reply.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    const size_t end = reply.find('\n');
    if (!ok || end == std::string::npos || reply.compare(0, end, "no such command") == 0) {
        return false;
    }
    *result = static_cast<unsigned>(std::strtoul(reply.c_str(), nullptr, 10));
    *text = reply.substr(end + 1);
    return true;
}

// The encode site in use in the engine's overview of its encode sites.
struct EncodeSiteRow {
    int site = -1;
    unsigned protocol = 0;
    unsigned rate = 0;  // the sample-rate index
};

bool EncodeSiteInUse(const std::string &socketPath, unsigned *result, std::string *overview, EncodeSiteRow *out)
{
    if (!AudioDebug(socketPath, "Audio GetEncSite", result, overview)) {
        return false;
    }
    std::istringstream rows(*overview);
    for (std::string row; std::getline(rows, row);) {
        unsigned index = 0;
        unsigned inUse = 0;
        unsigned protocol = 0;
        unsigned fecVer = 0;
        unsigned encRate = 0;
        unsigned rate = 0;
        if (std::sscanf(row.c_str(), "%u %u %u %u %u %u", &index, &inUse, &protocol, &fecVer, &encRate, &rate) == 6 &&
            inUse == 1) {
            *out = EncodeSiteRow{static_cast<int>(index), protocol, rate};
            return true;
        }
    }
    return false;
}

// A library preloaded into the program; under a sanitizer its runtime (the
// one this test loaded) comes first, as the runtime asks.
std::string PreloadOf(const std::string &lib)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const size_t at = line.find('/');
        if (at != std::string::npos &&
            (line.find("/libasan.so") != std::string::npos || line.find("/libtsan.so") != std::string::npos)) {
            return line.substr(at) + ":" + lib;
        }
    }
#endif
    return lib;
}

// While a share sends a 1 kHz tone, the audio engine's debug commands show
// the share's encode site: in use in the overview with Opus at 48 kHz, its
// detail naming them, and the encode side's FEC status page listing it.
TEST(ShareSound, TheEngineDebugCommandsShowTheSharesEncodeSiteWhileItSends)
{
    TempDir work;
    const std::string socketPath = work.file("audio-debug.sock");
    const std::string probe = BuildDir() + "/aud_ssh_probe/libaud_ssh_probe.so";
    ASSERT_EQ(0, access(probe.c_str(), R_OK)) << probe;
    Desk desk;
    ASSERT_TRUE(
        desk.Open("sound_debug", true, {"LD_PRELOAD=" + PreloadOf(probe), "AUD_SSH_PROBE_SOCKET=" + socketPath}));
    const std::string wav = work.file("tone.wav");
    ASSERT_TRUE(RunTool({"sox", "-n", "-r", "48000", "-b", "16", "-c", "2", wav, "synth", "10", "sine", "1000",
                         "gain", "-12"}));
    ASSERT_NO_FATAL_FAILURE(desk.Share());
    const uint32_t audio = WaitNewStream(desk.sink(), kShareAudioPayloadType, {},
                                         [](const endpoint::StreamCounts &s) { return s.packets > 0; });
    ASSERT_NE(audio, 0u) << "no audio stream; " << Describe(desk.sink().Counts());
    std::thread tone([&wav] { EXPECT_TRUE(Play(wav)); });
    const uint64_t before = desk.sink().Counts().bySsrc.at(audio).opusPackets;
    EXPECT_TRUE(desk.sink().WaitCounts(
        [&](const endpoint::MediaCounts &c) { return c.bySsrc.at(audio).opusPackets >= before + kPacketsPerSecond; },
        kBound));

    // The overview: the row of the site in use, protocol 17 (Opus) and rate
    // index 5 (48 kHz).
    unsigned result = 1;
    std::string overview;
    EncodeSiteRow found;
    ASSERT_TRUE(nuvi::testing::WaitFor([&] { return EncodeSiteInUse(socketPath, &result, &overview, &found); }, kBound))
        << overview << desk.program->Tail();
    const int site = found.site;
    const unsigned protocol = found.protocol;
    const unsigned rate = found.rate;
    EXPECT_EQ(0u, result);
    EXPECT_NE(std::string::npos, overview.find("Site bIsUse Protocol FecVer EncRate SampleRate ChnNum ")) << overview;
    EXPECT_EQ(17u, protocol) << overview;
    EXPECT_EQ(5u, rate) << overview;
    std::string detail;
    ASSERT_TRUE(AudioDebug(socketPath, "Audio GetEncSite " + std::to_string(site), &result, &detail));
    EXPECT_EQ(0u, result);
    EXPECT_NE(std::string::npos, detail.find("InUse               : 1                   ")) << detail;
    EXPECT_NE(std::string::npos, detail.find("EncProtocol         : PROTOCOL_OPUS")) << detail;
    EXPECT_NE(std::string::npos, detail.find("| EncSampleRate     : SAMPLE_RATE_48K")) << detail;
    // The FEC status page of the encode side: its column line and the site.
    std::string fec;
    ASSERT_TRUE(AudioDebug(socketPath, "Audio GetFecStatus 0", &result, &fec));
    EXPECT_EQ(0u, result) << fec;
    EXPECT_EQ(0u, fec.find("EncSite Enable Redundancy\r\n")) << fec;
    char row[16];
    std::snprintf(row, sizeof(row), "\r\n%-7d ", site);
    EXPECT_NE(std::string::npos, fec.find(row)) << fec;
    tone.join();
    ASSERT_NO_FATAL_FAILURE(desk.Stop());
}

// The figure in brackets after name in text ("name[12]", "name:  [12]");
// -1 when text has none.
long Figure(const std::string &text, const std::string &name)
{
    const size_t at = text.find(name);
    if (at == std::string::npos) {
        return -1;
    }
    const size_t open = text.find('[', at + name.size());
    return open == std::string::npos ? -1 : std::strtol(text.c_str() + open + 1, nullptr, 10);
}

// The ZovEVE figures of the encode site's statistics lines in the engine's
// trace, in the order traced.
struct StatisticsLine {
    long count = 0;  // frames the site has encoded
    long rtcp = 0;
    long errors = 0;
    long lostRate = 0;
    long redDepth = 0;
};

std::vector<StatisticsLine> StatisticsLines(const std::string &trace, int site)
{
    std::vector<StatisticsLine> out;
    std::istringstream lines(trace);
    const std::string head = "ES[" + std::to_string(site) + ", ";
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(head);
        if (at != std::string::npos) {
            const std::string text = line.substr(at);
            out.push_back({std::strtol(text.c_str() + head.size(), nullptr, 10), Figure(text, " rcvRtcp"),
                           Figure(text, " errRtcp"), Figure(text, " lostRate"), Figure(text, " SxRedDepth")});
        }
    }
    return out;
}

// The share's sound reaches a ZovEVE receiver of the test's own (the relay,
// as a version-31 peer) that reports each block of 50 packets in RTCP APP.
// Through 10 % random loss of the sound the encode site counts the
// reports, takes the loss rate they carry and adds redundant blocks: its
// statistics lines and its report to the audio server show them. Once the
// loss ends the reports carry a loss rate of 0.
TEST(ShareSound, TheEncodersZovEveFiguresFollowTheLossTheReceiverReports)
{
    TempDir work;
    const std::string socketPath = work.file("audio-debug.sock");
    const std::string probe = BuildDir() + "/aud_ssh_probe/libaud_ssh_probe.so";
    ASSERT_EQ(0, access(probe.c_str(), R_OK)) << probe;
    Desk desk;
    desk.soundRelay = true;
    ASSERT_TRUE(
        desk.Open("sound_zoveve", true, {"LD_PRELOAD=" + PreloadOf(probe), "AUD_SSH_PROBE_SOCKET=" + socketPath}));
    // The engine's warnings to the debug session, the statistics lines among
    // them, from before the share.
    unsigned result = 1;
    std::string said;
    ASSERT_TRUE(nuvi::testing::WaitFor([&] { return AudioDebug(socketPath, "Audio SetTrace 8 1 on", &result, &said); },
                                       kBound))
        << desk.program->Tail();
    ASSERT_EQ(0u, result) << said;
    ASSERT_TRUE(desk.relay->Say("key none"));
    ASSERT_TRUE(desk.relay->Say("loss 10"));
    ASSERT_NO_FATAL_FAILURE(desk.Share());
    const uint32_t audio = WaitNewStream(desk.sink(), kShareAudioPayloadType, {},
                                         [](const endpoint::StreamCounts &s) { return s.packets > 0; });
    ASSERT_NE(audio, 0u) << "no audio stream; " << Describe(desk.sink().Counts());
    ASSERT_TRUE(desk.relay->Say("zoveve " + std::to_string(audio) + " 31"));
    std::string overview;
    EncodeSiteRow row;
    ASSERT_TRUE(nuvi::testing::WaitFor([&] { return EncodeSiteInUse(socketPath, &result, &overview, &row); }, kBound))
        << overview;
    const std::string site = std::to_string(row.site);

    std::string trace;
    std::vector<StatisticsLine> lines;
    auto collect = [&] {
        std::string more;
        if (AudioDebug(socketPath, "probe trace", &result, &more)) {
            trace += more;
        }
        lines = StatisticsLines(trace, row.site);
    };
    // The RED depth of the site's last report as the audio server holds it.
    auto reportedDepth = [&] {
        std::string task;
        if (!AudioDebug(socketPath, "AudSer GetStreamTaskInfo rtp codec out " + site, &result, &task)) {
            return -1L;
        }
        const size_t at = task.find("redudancyDepth");
        const size_t colon = at == std::string::npos ? at : task.find(':', at);
        return colon == std::string::npos ? -1L : std::strtol(task.c_str() + colon + 1, nullptr, 10);
    };
    size_t printed = 0;
    auto print = [&] {
        for (; printed < lines.size(); ++printed) {
            const StatisticsLine &l = lines[printed];
            std::printf("[ ES %5ld ] rcvRtcp %ld errRtcp %ld lostRate %ld SxRedDepth %ld\n", l.count, l.rtcp,
                        l.errors, l.lostRate, l.redDepth);
        }
        nuvi::testing::WriteFile(OutputDir() + "zoveve-trace.txt", trace);
    };

    // 10 % loss, in the statistics lines of the site's first 9 s (every 50
    // frames): none before the first report, then the reports counted, none
    // refused, their loss rate and redundant blocks added; and the site's
    // report with a RED depth (a version-31 peer allows at most 3).
    long depth = -1;
    const bool lossy = nuvi::testing::WaitFor(
        [&] {
            collect();
            depth = depth > 0 ? depth : reportedDepth();
            return depth != 0 && !lines.empty() && lines.back().count >= 450;
        },
        milliseconds(40000));
    std::printf("[ 10 %% loss ] reported RED depth %ld; relay %s\n", depth, desk.relay->Read().text.c_str());
    print();
    ASSERT_TRUE(lossy) << lines.size() << " statistics lines; " << desk.program->Tail();
    EXPECT_GE(depth, 1);
    EXPECT_LE(depth, 3);
    EXPECT_EQ(0, lines.front().rtcp);
    EXPECT_EQ(0, lines.front().redDepth);
    const bool lossSeen = std::any_of(lines.begin(), lines.end(), [](const StatisticsLine &l) {
        return l.rtcp > 0 && l.lostRate > 0 && l.redDepth > 0;
    });
    EXPECT_TRUE(lossSeen) << "no statistics line carries a report's loss and redundancy";
    for (const StatisticsLine &l : lines) {
        EXPECT_EQ(0, l.errors) << "frame " << l.count;
    }

    // No loss: the next line (at 3000 frames of 20 ms, a minute in) has
    // more reports and a loss rate of 0.
    ASSERT_TRUE(desk.relay->Say("loss 0"));
    const long before = lines.back().rtcp;
    const bool clean = nuvi::testing::WaitFor(
        [&] {
            collect();
            return lines.back().count >= 3000;
        },
        milliseconds(80000));
    print();
    ASSERT_TRUE(clean) << lines.size() << " statistics lines";
    EXPECT_GT(lines.back().rtcp, before);
    EXPECT_EQ(0, lines.back().errors);
    EXPECT_EQ(0, lines.back().lostRate);
    ASSERT_NO_FATAL_FAILURE(desk.Stop());
}

// What the program holds: threads, descriptors, resident memory, and its
// PulseAudio streams (record and playback).
struct Held {
    size_t threads = 0;
    size_t descriptors = 0;
    long rssKb = 0;
    size_t pulseStreams = 0;
};

Held HeldBy(pid_t pid, const nuvi::testing::PulseDaemon &pulse)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    Held h;
    h.threads = nuvi::testing::DirEntries(proc + "/task").size();
    h.descriptors = nuvi::testing::DirEntries(proc + "/fd").size();
    const std::string status = nuvi::testing::ReadFile(proc + "/status");
    const size_t at = status.find("VmRSS:");
    h.rssKb = at != std::string::npos ? std::strtol(status.c_str() + at + 6, nullptr, 10) : -1;
    for (const char *list : {"source-outputs", "sink-inputs"}) {
        std::string out;
        if (pulse.Pactl({"list", "short", list}, &out)) {
            h.pulseStreams += static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
        }
    }
    return h;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMemoryCompares = false;  // the sanitizers hold freed memory back
#else
constexpr bool kMemoryCompares = true;
#endif

// Share and Stop ten times: each share carries pictures and a tone played
// while it runs; threads, descriptors and the program's PulseAudio streams
// are back at their level of the first cycle (resident memory is printed).
TEST(ShareSound, TenSharesEachCarryTheToneAndLeaveNothingBehind)
{
    Desk desk;
    ASSERT_TRUE(desk.Open("sound_cycles", true));
    TempDir work;
    const std::string wav = work.file("tone.wav");
    ASSERT_TRUE(RunTool({"sox", "-n", "-r", "48000", "-b", "16", "-c", "2", wav, "synth", "1.5", "sine", "997",
                         "gain", "-12"}));
    std::vector<uint32_t> tones;
    Held first;
    Held second;
    for (int cycle = 1; cycle <= 10; ++cycle) {
        SCOPED_TRACE(cycle);
        const endpoint::MediaCounts before = desk.sink().Counts();
        const std::vector<uint32_t> oldAudio = SsrcsOfType(before, kShareAudioPayloadType);
        const std::vector<uint32_t> oldVideo = SsrcsOfType(before, kSharePayloadType);
        ASSERT_NO_FATAL_FAILURE(desk.Share());
        const uint32_t audio = WaitNewStream(desk.sink(), kShareAudioPayloadType, oldAudio,
                                             [](const endpoint::StreamCounts &s) { return s.opusPackets > 0; });
        ASSERT_NE(audio, 0u) << Describe(desk.sink().Counts());
        ASSERT_NE(WaitNewStream(desk.sink(), kSharePayloadType, oldVideo, Pictures), 0u) << "no pictures";
        ASSERT_TRUE(Play(wav));
        const uint64_t packets = desk.sink().Counts().bySsrc.at(audio).opusPackets;
        ASSERT_TRUE(desk.sink().WaitCounts(
            [&](const endpoint::MediaCounts &c) { return c.bySsrc.at(audio).opusPackets >= packets + 25; }, kBound));
        ASSERT_NO_FATAL_FAILURE(desk.Stop());
        ASSERT_TRUE(desk.sink().WaitQuiet(milliseconds(500), kBound)) << "the streams go on after the stop";
        tones.push_back(audio);
        const Held now = HeldBy(desk.program->pid(), *desk.pulse);
        std::printf("[ cycle %2d ] %zu threads, %zu descriptors, %ld kB resident, %zu PulseAudio streams\n", cycle,
                    now.threads, now.descriptors, now.rssKb, now.pulseStreams);
        if (cycle == 1) {
            first = now;
        } else if (cycle == 2) {
            second = now;
        } else if (cycle == 10) {
            EXPECT_LE(now.threads, first.threads);
            EXPECT_LE(now.descriptors, first.descriptors);
            EXPECT_EQ(now.pulseStreams, first.pulseStreams);
            // Resident memory is a figure here, not a check.
            std::printf("[ memory   ] %+ld kB resident from the second cycle to the tenth%s\n",
                        now.rssKb - second.rssKb, kMemoryCompares ? "" : " (sanitizer build)");
        }
    }
    // Every share's sound packets parse: nothing refused, no redundant
    // block that is no Opus packet.
    const endpoint::MediaCounts all = desk.sink().Counts();
    std::printf("[ sink     ] %s\n", Describe(all).c_str());
    EXPECT_EQ(0u, all.refused());
    for (size_t i = 0; i < tones.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(0u, all.bySsrc.at(tones[i]).checkFailures);
        EXPECT_EQ(0u, all.bySsrc.at(tones[i]).writeFailures);
        std::string said;
        ASSERT_TRUE(DecodeToMono(desk.sink().FilePath(tones[i]), work.file("got.raw"), &said)) << said;
        const Tone got = Measure(ReadRaw(work.file("got.raw")), 0.25);
        ASSERT_TRUE(got.found) << "no tone in share " << i + 1;
        // Over its short steady part the tone is told by its pitch (the
        // capture's jitter buffer may stretch a few periods) and its level.
        EXPECT_NEAR(got.hz, 997.0, 20.0);
        EXPECT_NEAR(got.dbfs, -12.0, 2.0);
    }
}

// ---- what the program's logs hold ----

// Every file the program wrote outside its install tree (its home's logs,
// its data and temporary folders), by path: its size.
std::map<std::string, uintmax_t> LogFiles(const Program &program)
{
    namespace fs = std::filesystem;
    std::map<std::string, uintmax_t> files;
    const fs::path root = program.tmp().path();
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path rel = fs::relative(it->path(), root, ec);
        if (it.depth() == 0 && (rel == "install" || rel == "xdg")) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(ec)) {
            files[rel.string()] = it->file_size(ec);
        }
    }
    return files;
}

// A line with its numbers (times, counts, addresses, ids) masked, so that
// one place's line matches itself whatever it reports.
std::string Masked(const std::string &line)
{
    std::string out;
    for (size_t i = 0; i < line.size();) {
        const bool hex = line.compare(i, 2, "0x") == 0 || line.compare(i, 2, "0X") == 0;
        if (hex || std::isdigit(static_cast<unsigned char>(line[i])) != 0) {
            i += hex ? 2 : 0;
            while (i < line.size() && (std::isxdigit(static_cast<unsigned char>(line[i])) != 0)) {
                ++i;
            }
            out += '#';
        } else {
            out += line[i++];
        }
    }
    while (!out.empty() && (out.back() == '\r' || out.back() == '\n' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

struct LogGrowth {
    uintmax_t bytes = 0;
    std::string text;                                       // every line written since, after its file's name
    std::vector<std::pair<uintmax_t, std::string>> byFile;  // largest first
    std::vector<std::pair<size_t, std::string>> lines;      // most repeated first: count, file: masked line
};

// What the program's files gained from before to now: the bytes (a file
// that shrank was rotated and counts whole) and every line written since,
// counted per file with its numbers masked.
LogGrowth GrowthSince(const Program &program, const std::map<std::string, uintmax_t> &before)
{
    LogGrowth g;
    std::map<std::string, size_t> counts;
    for (const auto &kv : LogFiles(program)) {
        const auto old = before.find(kv.first);
        const uintmax_t from = old != before.end() && old->second <= kv.second ? old->second : 0;
        if (kv.second == from) {
            continue;
        }
        g.bytes += kv.second - from;
        g.byFile.emplace_back(kv.second - from, kv.first);
        std::ifstream in(program.tmp().file(kv.first), std::ios::binary);
        in.seekg(static_cast<std::streamoff>(from));
        std::string line;
        if (from > 0) {
            std::getline(in, line);  // the rest of a line begun before
        }
        // A record opens with its time ("[2027-..." or "2027/..."); the
        // lines of a record that spans several are counted as that record.
        std::string record;
        auto count = [&] {
            const std::string m = Masked(record);
            if (!m.empty()) {
                ++counts[kv.first + ": " + m];
            }
            record.clear();
        };
        while (std::getline(in, line)) {
            g.text += kv.first.substr(kv.first.rfind('/') + 1) + ": " + line + "\n";
            const bool opens = (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) != 0) ||
                               (line.size() > 1 && line[0] == '[' && std::isdigit(static_cast<unsigned char>(line[1])) != 0);
            if (opens) {
                count();
            }
            record += record.empty() ? line : " | " + line;
        }
        count();
    }
    std::sort(g.byFile.rbegin(), g.byFile.rend());
    for (const auto &kv : counts) {
        g.lines.emplace_back(kv.second, kv.first);
    }
    std::sort(g.lines.begin(), g.lines.end(),
              [](const auto &a, const auto &b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
    return g;
}

void PrintGrowth(const char *what, const LogGrowth &g)
{
    std::printf("[ logs     ] %s: %ju bytes\n", what, g.bytes);
    for (size_t i = 0; i < g.byFile.size() && i < 8; ++i) {
        std::printf("[ logs     ]   %8ju %s\n", g.byFile[i].first, g.byFile[i].second.c_str());
    }
    for (size_t i = 0; i < g.lines.size() && i < 8; ++i) {
        std::printf("[ logs     ]   %4zu x %.220s\n", g.lines[i].first, g.lines[i].second.c_str());
    }
}

// The stretches of the log check: 60 s of each, or as many seconds as
// NUVI_LOG_GROWTH_SOAK says (600 for the ten minutes of each).
std::chrono::seconds LogStretch()
{
    const char *soak = std::getenv("NUVI_LOG_GROWTH_SOAK");
    const long s = soak != nullptr ? std::strtol(soak, nullptr, 10) : 60;
    return std::chrono::seconds(s > 60 ? s : 60);
}

// Once the services have started, a share with sound (a tone played
// through it) for a minute and a minute idle after it: every file the
// program writes grows by at most 200 kB (1 MB over ten minutes of each),
// and no log record of any service, its numbers masked, is written more
// than 10 times, or 10 more for each further minute that a loaded machine
// added to the share or the idle stretch (a periodic record rightly comes
// again in it).
TEST(ShareSound, AShareWithSoundAndAnIdleStretchLogLittleAndRepeatNothing)
{
    Desk desk;
    ASSERT_TRUE(desk.Open("sound_logs", true));
    const std::chrono::seconds stretch = LogStretch();
    TempDir work;
    const std::string wav = work.file("tone.wav");
    ASSERT_TRUE(RunTool({"sox", "-n", "-r", "48000", "-b", "16", "-c", "2", wav, "synth",
                         std::to_string(stretch.count()), "sine", "997", "gain", "-12"}));
    // The services finish their start first: the loop speaker that the
    // connection brings up has been announced to the media control (its
    // device events make the share's capture read the codec capabilities
    // anew), and then the window opens once the logs grew by less than 4 kB
    // over the log client's flush period and a second.
    ASSERT_TRUE(nuvi::testing::WaitFor(
        [&] { return ServiceLogCount(*desk.program, "MediaControl.log", kLoopSpeakerAnnounced) > 0; },
        milliseconds(60000)))
        << "the loop speaker was never announced";
    auto total = [](const std::map<std::string, uintmax_t> &files) {
        uintmax_t sum = 0;
        for (const auto &kv : files) {
            sum += kv.second;
        }
        return sum;
    };
    std::map<std::string, uintmax_t> before = LogFiles(*desk.program);
    std::vector<std::pair<std::chrono::steady_clock::time_point, uintmax_t>> sizes;
    ASSERT_TRUE(nuvi::testing::WaitFor(
        [&] {
            const auto now = std::chrono::steady_clock::now();
            before = LogFiles(*desk.program);
            sizes.emplace_back(now, total(before));
            while (sizes.size() > 1 && now - sizes[1].first >= milliseconds(4000)) {
                sizes.erase(sizes.begin());
            }
            return now - sizes.front().first >= milliseconds(4000) && sizes.back().second - sizes.front().second < 4096;
        },
        milliseconds(60000)))
        << "the logs never settled";

    const auto shareFrom = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(desk.Share());
    const uint32_t audio = WaitNewStream(desk.sink(), kShareAudioPayloadType, {},
                                         [](const endpoint::StreamCounts &s) { return s.opusPackets > 0; });
    ASSERT_NE(audio, 0u) << Describe(desk.sink().Counts());
    ASSERT_TRUE(RunTool({"paplay", "-d", kLoopSink, wav}, nullptr, stretch + milliseconds(30000)));
    const uint64_t packets = desk.sink().Counts().bySsrc.at(audio).opusPackets;
    EXPECT_GT(packets, static_cast<uint64_t>(stretch.count()) * kPacketsPerSecond / 2) << "the share had no sound";
    ASSERT_NO_FATAL_FAILURE(desk.Stop());
    const LogGrowth shared = GrowthSince(*desk.program, before);
    const auto shareTo = std::chrono::steady_clock::now();

    // Idle: connected, nothing shared, for as long again (unless the
    // program ends meanwhile).
    EXPECT_FALSE(nuvi::testing::WaitFor([&] { return !desk.program->Running(); }, stretch));
    ASSERT_TRUE(desk.program->Running()) << desk.program->Tail();
    const LogGrowth all = GrowthSince(*desk.program, before);
    const auto idleTo = std::chrono::steady_clock::now();
    PrintGrowth("share with sound", shared);
    PrintGrowth("share and idle", all);
    nuvi::testing::WriteFile(gui_test::ArtifactDir() + "sound_logs.written.txt", all.text);

    // 200 kB for 120 s, 1 MB for 1200 s.
    const double seconds = 2.0 * static_cast<double>(stretch.count());
    const double bound = std::max(200000.0, 1000000.0 * seconds / 1200.0);
    EXPECT_LE(static_cast<double>(all.bytes), bound);
    ASSERT_FALSE(all.lines.empty()) << "nothing was logged at all";
    // The records written once per object and change, not per period: a
    // share's start and stop change the state of each of its media controls
    // and switch each user of its transports on and off, and with the ids
    // masked they read alike.
    const char *const kPerObjectChanges[] = {"[MediaControl:#][# change from # to #]", "pPort->runningCnt=#]"};
    // One per call that took over 2 s, and one pair per timer callback that
    // took longer than the timer thread's period: how many the load made,
    // not a repetition of the program's.
    const char *const kSlowCalls[] = {"[InvokeNote:#][media timeout warning[#]]",
                                      "executeTask execution time is too long! takes time #",
                                      "executeTask timer[#] callback[#] para[#]:#"};
    // The count allowed grows by 10 for each further stretch the load
    // added to the share or the idle time.
    const auto extra = [&](std::chrono::steady_clock::duration lasted) {
        const double stretches = std::chrono::duration<double>(lasted).count() / static_cast<double>(stretch.count());
        return static_cast<size_t>(10.0 * std::max(0.0, stretches - 1.0));
    };
    const size_t most = 10 + extra(shareTo - shareFrom) + extra(idleTo - shareTo);
    std::printf("[ logs     ] at most %zu of a record\n", most);
    for (const auto &line : all.lines) {
        if (line.first <= most) {
            break;
        }
        const auto among = [&](const char *const *from, const char *const *to) {
            return std::any_of(from, to, [&](const char *c) { return line.second.find(c) != std::string::npos; });
        };
        if (among(std::begin(kPerObjectChanges), std::end(kPerObjectChanges))) {
            std::printf("[ logs     ] one per object and change: %zu x %s\n", line.first, line.second.c_str());
            continue;
        }
        if (among(std::begin(kSlowCalls), std::end(kSlowCalls))) {
            std::printf("[ logs     ] one per slow call: %zu x %s\n", line.first, line.second.c_str());
            continue;
        }
        ADD_FAILURE() << line.first << " times: " << line.second;
    }
}

// The index of the server's source of that name, -1 when it cannot be told.
long SourceIndex(const nuvi::testing::PulseDaemon &pulse, const std::string &name)
{
    std::string sources;
    if (!pulse.Pactl({"list", "short", "sources"}, &sources)) {
        return -1;
    }
    std::istringstream lines(sources);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        long index = -1;
        std::string source;
        if (fields >> index >> source && source == name) {
            return index;
        }
    }
    return -1;
}

// The index of the server's default source, -1 when it cannot be told.
long DefaultSourceIndex(const nuvi::testing::PulseDaemon &pulse)
{
    std::string name;
    if (!pulse.Pactl({"get-default-source"}, &name)) {
        return -1;
    }
    return SourceIndex(pulse, name.substr(0, name.find('\n')));
}

// How many lines of `pactl list short source-outputs` record from source.
size_t RecordStreamsOf(long source, const std::string &outputs)
{
    size_t n = 0;
    std::istringstream lines(outputs);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        long index = -1;
        long from = -1;
        if (fields >> index >> from && from == source) {
            ++n;
        }
    }
    return n;
}

// Sound off in the settings: the share still shares the screen, no audio
// stream reaches the sink and the share opens no PulseAudio record stream
// of its own (what the program holds before it stays as it was); before
// the share the microphone is not recorded at all.
TEST(ShareSound, WithSoundOffTheShareSendsPicturesOnlyAndRecordsNothing)
{
    Desk desk;
    ASSERT_TRUE(desk.Open("sound_off", false));
    // Connected, the program switches the share's input on, and the engine
    // records the loop sink's monitor; what it holds is taken once that
    // has happened (bounded: a program that does not holds nothing more).
    (void)nuvi::testing::WaitFor(
        [&] {
            std::string outputs;
            const long loop = SourceIndex(*desk.pulse, std::string(kLoopSink) + ".monitor");
            return loop >= 0 && desk.pulse->Pactl({"list", "short", "source-outputs"}, &outputs) &&
                   RecordStreamsOf(loop, outputs) > 0;
        },
        kBound);
    std::string before;
    ASSERT_TRUE(desk.pulse->Pactl({"list", "short", "source-outputs"}, &before));
    // The program idles connected: it records nothing from the microphone,
    // the server's default source.
    const long microphone = DefaultSourceIndex(*desk.pulse);
    ASSERT_GE(microphone, 0);
    EXPECT_EQ(0u, RecordStreamsOf(microphone, before)) << before;
    ASSERT_NO_FATAL_FAILURE(desk.Share());
    const uint32_t video = WaitNewStream(desk.sink(), kSharePayloadType, {}, Pictures);
    ASSERT_NE(video, 0u) << "no pictures";
    // A second of pictures more: an audio stream started with the share
    // would have sent its packets by now.
    const uint64_t frames = desk.sink().Counts().bySsrc.at(video).frames;
    ASSERT_TRUE(desk.sink().WaitCounts(
        [&](const endpoint::MediaCounts &c) { return c.bySsrc.at(video).frames >= frames + kFramesPerShare; },
        kBound));
    std::string during;
    ASSERT_TRUE(desk.pulse->Pactl({"list", "short", "source-outputs"}, &during));
    EXPECT_EQ(before, during);
    EXPECT_TRUE(SsrcsOfType(desk.sink().Counts(), kShareAudioPayloadType).empty());
    ASSERT_NO_FATAL_FAILURE(desk.Stop());
}

// Another program's playback on the test's daemon: pacat playing silence
// into a sink until the object goes.
class OtherPlayer {
public:
    explicit OtherPlayer(const std::string &sink)
    {
        pid_ = fork();
        if (pid_ == 0) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                (void)dup2(null, STDOUT_FILENO);
                (void)dup2(null, STDERR_FILENO);
            }
            execlp("pacat", "pacat", "--playback", "-d", sink.c_str(), "--client-name=other program",
                   "--rate=48000", "--channels=2", "/dev/zero", static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~OtherPlayer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            (void)waitpid(pid_, nullptr, 0);
        }
    }
    OtherPlayer(const OtherPlayer &) = delete;
    OtherPlayer &operator=(const OtherPlayer &) = delete;

private:
    pid_t pid_ = -1;
};

// What the user's sound server holds that the program may change: its
// modules, the default sink with its volume and mute, and the sink of every
// playback stream.
struct UsersSound {
    std::string modules;
    std::string defaultSink;
    std::string volume;
    std::string mute;
    std::map<std::string, std::string> streamSinks;  // sink input index -> sink index

    bool operator==(const UsersSound &o) const
    {
        return modules == o.modules && defaultSink == o.defaultSink && volume == o.volume && mute == o.mute &&
               streamSinks == o.streamSinks;
    }
    std::string Describe() const
    {
        std::string text = "default sink " + defaultSink + ", " + volume + mute + "streams:";
        for (const auto &kv : streamSinks) {
            text += " " + kv.first + " on " + kv.second;
        }
        return text + "\nmodules:\n" + modules;
    }
};

bool ReadUsersSound(const nuvi::testing::PulseDaemon &pulse, UsersSound *out)
{
    *out = UsersSound{};  // the peer's output is appended
    std::string inputs;
    if (!pulse.Pactl({"list", "short", "modules"}, &out->modules) ||
        !pulse.Pactl({"get-default-sink"}, &out->defaultSink) ||
        !pulse.Pactl({"get-sink-volume", "@DEFAULT_SINK@"}, &out->volume) ||
        !pulse.Pactl({"get-sink-mute", "@DEFAULT_SINK@"}, &out->mute) ||
        !pulse.Pactl({"list", "short", "sink-inputs"}, &inputs)) {
        return false;
    }
    std::stringstream lines(inputs);
    for (std::string line; std::getline(lines, line);) {
        std::stringstream fields(line);
        std::string index;
        std::string sink;
        if (fields >> index >> sink) {
            out->streamSinks[index] = sink;
        }
    }
    return true;
}

// The playback streams on the server.
size_t SinkInputCount(const nuvi::testing::PulseDaemon &pulse)
{
    std::string inputs;
    return pulse.Pactl({"list", "short", "sink-inputs"}, &inputs)
               ? static_cast<size_t>(std::count(inputs.begin(), inputs.end(), '\n'))
               : 0;
}

struct ExitCase {
    const char *name;
    bool share;       // a share started and stopped at once before the Exit
    bool userMuted;   // the user's speaker muted before the program starts
};

class ShareSoundExit : public ::testing::TestWithParam<ExitCase> {};

// The program's Exit leaves the user's sound as the program found it: no
// module of the program stays loaded, the default sink, its volume and mute
// and every other program's stream (one on the default sink, one on a sink
// the user chose for it) are as before the start; also after a share
// stopped within a second of its start, whose activation had silenced the
// speaker.
TEST_P(ShareSoundExit, ExitLeavesTheUsersSoundAsItFoundIt)
{
    const ExitCase &c = GetParam();
    Desk desk;
    std::unique_ptr<OtherPlayer> onDefault;
    std::unique_ptr<OtherPlayer> onOther;
    UsersSound before;
    desk.beforeProgram = [&](nuvi::testing::PulseDaemon &pulse) {
        if (!pulse.Pactl({"load-module", "module-null-sink", "sink_name=other", "rate=48000"}) ||
            !pulse.Pactl({"set-sink-volume", "@DEFAULT_SINK@", "70%"}) ||
            !pulse.Pactl({"set-sink-mute", "@DEFAULT_SINK@", c.userMuted ? "1" : "0"})) {
            return false;
        }
        onDefault = std::make_unique<OtherPlayer>("test_spk");
        onOther = std::make_unique<OtherPlayer>("other");
        if (!nuvi::testing::WaitFor([&] { return SinkInputCount(pulse) == 2; }, kBound)) {
            ADD_FAILURE() << nuvi::testing::MissingPeer("pacat");
            return false;
        }
        return ReadUsersSound(pulse, &before);
    };
    // The program's own leak check at its end is switched off: under
    // AddressSanitizer its tracer can fault on one of the program's threads
    // and end the program with an error of its own.
    ASSERT_TRUE(desk.Open(std::string("sound_exit_") + c.name, true, {"ASAN_OPTIONS=detect_leaks=0"}));
    // Connected, the program has its loop sink loaded.
    ASSERT_TRUE(nuvi::testing::WaitFor(
        [&] {
            std::string sinks;
            return desk.pulse->Pactl({"list", "short", "sinks"}, &sinks) && sinks.find(kLoopSink) != std::string::npos;
        },
        kBound));
    if (c.share) {
        ASSERT_NO_FATAL_FAILURE(desk.Share());
        ASSERT_NO_FATAL_FAILURE(desk.Stop());
    }
    ASSERT_NO_FATAL_FAILURE(AskToExit(*desk.program, true));
    int status = 0;
    ASSERT_TRUE(desk.program->WaitExit(kBound, &status)) << desk.program->Tail();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(0u, desk.program->Count("audio server did not end")) << desk.program->Tail();
    // The server drops the gone program's own streams in its own time.
    UsersSound after;
    (void)nuvi::testing::WaitFor([&] { return ReadUsersSound(*desk.pulse, &after) && after == before; }, kBound);
    EXPECT_EQ(before.Describe(), after.Describe());
    EXPECT_EQ(std::string::npos, after.modules.find(kLoopSink)) << after.modules;
}

const ExitCase kExitCases[] = {
    {"Connected", false, false},
    {"AfterAShareStoppedAtOnce", true, false},
    {"AfterAShareStoppedAtOnceTheUserHadItMuted", true, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, ShareSoundExit, ::testing::ValuesIn(kExitCases),
                         [](const ::testing::TestParamInfo<ExitCase> &info) { return info.param.name; });

// The program's own playback stream (the output HAL's) is on the server.
bool PlaybackStreamExists(const nuvi::testing::PulseDaemon &pulse)
{
    std::string inputs;
    return pulse.Pactl({"list", "sink-inputs"}, &inputs) && inputs.find("\"NuviAudioPlayback\"") != std::string::npos;
}

// The window's hint that the share's sound is gone ("No Sound").
constexpr char kNoSoundHint[] = "AudioRecognitionDialog";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr milliseconds kHintBound = kBound;
#else
constexpr milliseconds kHintBound{3000};
#endif

// PulseAudio killed while a share with sound runs is a lost device, not a
// failed share: within 3 s the window shows that the sound is no longer
// shared, the screen's pictures keep arriving with no gap in their RTP
// sequence, and once a new daemon runs on the same socket the next share
// carries a tone again.
TEST(ShareSound, PulseAudioKilledMidShareKeepsThePicturesAndTheNextShareHasSound)
{
    Desk desk;
    ASSERT_TRUE(desk.Open("sound_lost", true));
    TempDir work;
    const std::string wav = work.file("tone.wav");
    ASSERT_TRUE(RunTool({"sox", "-n", "-r", "48000", "-b", "16", "-c", "2", wav, "synth", "1.5", "sine", "997",
                         "gain", "-12"}));
    // Half a second of Opus packets tells the share's sound from a stray packet.
    const auto sounding = [](const endpoint::StreamCounts &s) { return s.opusPackets >= kPacketsPerSecond / 2; };
    ASSERT_NO_FATAL_FAILURE(desk.Share());
    const uint32_t video = WaitNewStream(desk.sink(), kSharePayloadType, {}, Pictures);
    ASSERT_NE(video, 0u) << "no pictures";
    ASSERT_TRUE(Play(wav));
    const uint32_t audio = WaitNewStream(desk.sink(), kShareAudioPayloadType, {}, sounding);
    ASSERT_NE(audio, 0u) << Describe(desk.sink().Counts());
    ASSERT_FALSE(WindowVisible(kNoSoundHint));

    desk.pulse->Kill();
    const auto killed = std::chrono::steady_clock::now();
    const bool hinted = nuvi::testing::WaitFor([] { return WindowVisible(kNoSoundHint); }, kHintBound);
    std::printf("[ lost     ] hint %s %lld ms after the kill\n", hinted ? "shown" : "not shown",
                static_cast<long long>(
                    std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - killed).count()));
    (void)Screenshot("sound_lost_hint.png");
    EXPECT_TRUE(hinted) << desk.program->Tail();
    // The share goes on: a second of pictures more, none missing.
    const uint64_t frames = desk.sink().Counts().bySsrc.at(video).frames;
    ASSERT_TRUE(desk.sink().WaitCounts(
        [&](const endpoint::MediaCounts &c) { return c.bySsrc.at(video).frames >= frames + kFramesPerShare; },
        kBound))
        << Describe(desk.sink().Counts());
    EXPECT_EQ(0u, desk.sink().Counts().bySsrc.at(video).gaps);
    EXPECT_EQ(0u, desk.program->Count(kStopResult));
    EXPECT_TRUE(desk.program->Running());

    // A new daemon on the same socket; the program finds it again (the loop
    // sink of the running share is made on it).
    ASSERT_TRUE(desk.pulse->Start()) << desk.pulse->error();
    ASSERT_TRUE(nuvi::testing::WaitFor(
        [&] {
            std::string sinks;
            return desk.pulse->Pactl({"list", "short", "sinks"}, &sinks) && sinks.find(kLoopSink) != std::string::npos;
        },
        kBound))
        << desk.program->Tail();
    // The program's playback comes back with it.
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return PlaybackStreamExists(*desk.pulse); }, kBound))
        << "the program's playback did not come to the new daemon";
    ASSERT_NO_FATAL_FAILURE(desk.Stop());
    ASSERT_TRUE(desk.sink().WaitQuiet(milliseconds(500), kBound));

    const std::vector<uint32_t> oldAudio = SsrcsOfType(desk.sink().Counts(), kShareAudioPayloadType);
    ASSERT_NO_FATAL_FAILURE(desk.Share());
    ASSERT_NE(WaitNewStream(desk.sink(), kSharePayloadType, {video}, Pictures), 0u) << "no pictures";
    EXPECT_FALSE(WindowVisible(kNoSoundHint));
    // The tone is played once the new share's sound flows (its start takes
    // longer than the tone on a loaded machine), and the stop waits for its
    // last packets.
    const uint32_t again = WaitNewStream(desk.sink(), kShareAudioPayloadType, oldAudio, sounding);
    ASSERT_NE(again, 0u) << Describe(desk.sink().Counts());
    ASSERT_TRUE(Play(wav));
    const uint64_t played = desk.sink().Counts().bySsrc.at(again).opusPackets;
    ASSERT_TRUE(desk.sink().WaitCounts(
        [&](const endpoint::MediaCounts &c) {
            return c.bySsrc.at(again).opusPackets >= played + kPacketsPerSecond / 2;
        },
        kBound))
        << Describe(desk.sink().Counts());
    ASSERT_NO_FATAL_FAILURE(desk.Stop());
    std::string said;
    ASSERT_TRUE(DecodeToMono(desk.sink().FilePath(again), work.file("got.raw"), &said)) << said;
    const Tone got = Measure(ReadRaw(work.file("got.raw")), 0.25);
    ASSERT_TRUE(got.found) << "no tone in the share after the new daemon";
    EXPECT_NEAR(got.hz, 997.0, 20.0);
    EXPECT_NEAR(got.dbfs, -12.0, 2.0);
}

// No sound daemon while the program starts: the engine says so once and
// opens nothing; the daemon that comes up later gets the program's
// playback stream, and the first share carries a tone played into the
// loop sink.
TEST(ShareSound, PulseAudioStartedAfterTheProgramGivesTheNextShareItsSound)
{
    Desk desk;
    ASSERT_TRUE(desk.Open("sound_late", true, {}, false));
    TempDir work;
    const std::string wav = work.file("tone.wav");
    ASSERT_TRUE(RunTool({"sox", "-n", "-r", "48000", "-b", "16", "-c", "2", wav, "synth", "1.5", "sine", "997",
                         "gain", "-12"}));
    const auto sounding = [](const endpoint::StreamCounts &s) { return s.opusPackets >= kPacketsPerSecond / 2; };
    // The engine found no server before one comes up.
    ASSERT_TRUE(nuvi::testing::WaitFor(
        [&] { return ServiceLogCount(*desk.program, "Audio.log", "sound server not reachable at start") > 0; }, kBound))
        << desk.program->Tail();
    EXPECT_EQ(1u, ServiceLogCount(*desk.program, "Audio.log", "sound server not reachable at start"));

    ASSERT_TRUE(desk.pulse->Start()) << desk.pulse->error();
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return PlaybackStreamExists(*desk.pulse); }, kBound))
        << "the program's playback did not come to the new daemon";
    ASSERT_NO_FATAL_FAILURE(desk.Share());
    ASSERT_NE(WaitNewStream(desk.sink(), kSharePayloadType, {}, Pictures), 0u) << "no pictures";
    EXPECT_FALSE(WindowVisible(kNoSoundHint));
    const uint32_t audio = WaitNewStream(desk.sink(), kShareAudioPayloadType, {}, sounding);
    ASSERT_NE(audio, 0u) << Describe(desk.sink().Counts());
    ASSERT_TRUE(Play(wav));
    const uint64_t played = desk.sink().Counts().bySsrc.at(audio).opusPackets;
    ASSERT_TRUE(desk.sink().WaitCounts(
        [&](const endpoint::MediaCounts &c) {
            return c.bySsrc.at(audio).opusPackets >= played + kPacketsPerSecond / 2;
        },
        kBound))
        << Describe(desk.sink().Counts());
    ASSERT_NO_FATAL_FAILURE(desk.Stop());
    std::string said;
    ASSERT_TRUE(DecodeToMono(desk.sink().FilePath(audio), work.file("got.raw"), &said)) << said;
    const Tone got = Measure(ReadRaw(work.file("got.raw")), 0.25);
    ASSERT_TRUE(got.found) << "no tone in the share on the daemon started late";
    EXPECT_NEAR(got.hz, 997.0, 20.0);
    EXPECT_NEAR(got.dbfs, -12.0, 2.0);
}

}  // namespace

int main(int argc, char **argv)
{
    return program_test::RunTests(argc, argv);
}

// ---- rest ----

// The program's own streams on the server ("NuviAudioPlayback",
// "NuviAudioRecord"): how many, and how many of them corked.
struct OwnStreams {
    int count = 0;
    int corked = 0;
};

OwnStreams ReadOwnStreams(const nuvi::testing::PulseDaemon &pulse, const char *list, const char *application)
{
    OwnStreams s;
    std::string out;
    if (!pulse.Pactl({"list", list}, &out)) {
        return s;
    }
    // Blocks of one stream each: "Corked:" comes before the properties.
    std::stringstream lines(out);
    bool corked = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Corked:") != std::string::npos) {
            corked = line.find("yes") != std::string::npos;
        } else if (line.find(std::string("application.name = \"") + application + "\"") != std::string::npos) {
            ++s.count;
            s.corked += corked ? 1 : 0;
        }
    }
    return s;
}

bool SoundRoadsRest(const nuvi::testing::PulseDaemon &pulse)
{
    const OwnStreams play = ReadOwnStreams(pulse, "sink-inputs", "NuviAudioPlayback");
    const OwnStreams record = ReadOwnStreams(pulse, "source-outputs", "NuviAudioRecord");
    return play.count > 0 && play.corked == play.count && record.count > 0 && record.corked == record.count;
}

// The engine's threads that run with its sound roads: the HAL's device
// threads and the frame tasks. Resting, each wakes at most for the
// engine's own timers (the capture task's report tick, 300 ms).
const std::vector<std::string> kRoadThreads = {"AudCap_", "AudPlay_", "AudHalDriveAo", "AUDAI", "AUDAO",
                                               "AUDAM", "AUDMAEC"};
constexpr long kRestingSwitchesPerSecond = 8;

// The switches per second of the road threads over two seconds, with their
// names, for a failure message.
std::map<std::string, long> RoadThreadSwitches(pid_t pid)
{
    std::map<std::string, long> out = nuvi::testing::ThreadSwitchesByName("", pid);
    for (auto it = out.begin(); it != out.end();) {
        const bool road = std::any_of(kRoadThreads.begin(), kRoadThreads.end(),
                                      [&](const std::string &p) { return it->first.rfind(p, 0) == 0; });
        it = road ? std::next(it) : out.erase(it);
    }
    return out;
}

std::map<std::string, long> RoadSwitchesPerSecond(pid_t pid)
{
    const std::map<std::string, long> a = RoadThreadSwitches(pid);
    std::this_thread::sleep_for(milliseconds(2000));
    std::map<std::string, long> b = RoadThreadSwitches(pid);
    for (auto &kv : b) {
        const auto it = a.find(kv.first);
        kv.second = (kv.second - (it != a.end() ? it->second : 0)) / 2;
    }
    return b;
}

std::string Describe(const std::map<std::string, long> &perSecond)
{
    std::string text;
    for (const auto &kv : perSecond) {
        text += " " + kv.first + " " + std::to_string(kv.second) + "/s";
    }
    return text;
}

// Connected and not sharing, nothing takes the sound: the program's
// capture and playback streams are corked and the road threads wait. A
// share from there has its sound from the tone's start; after it the roads
// rest again. The device monitor never takes the paused loop capture for a
// lost one.
TEST(ShareSoundRest, ConnectedAndAfterAShareTheSoundRoadsRest)
{
    Desk desk;
    ASSERT_TRUE(desk.Open("sound_rest", true));
    TempDir work;
    const std::string wav = work.file("tone.wav");
    ASSERT_TRUE(nuvi::testing::WriteTone(wav, 997.0, 3.0));
    const pid_t pid = desk.program->pid();
    const auto restsQuietly = [&](const char *when) {
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return SoundRoadsRest(*desk.pulse); }, kBound))
            << when << ": the program's streams are not corked";
        const std::map<std::string, long> perSecond = RoadSwitchesPerSecond(pid);
        std::printf("[ rest     ] %s:%s\n", when, Describe(perSecond).c_str());
        for (const auto &kv : perSecond) {
            EXPECT_LE(kv.second, kRestingSwitchesPerSecond) << when << ":" << Describe(perSecond);
        }
    };
    ASSERT_NO_FATAL_FAILURE(restsQuietly("connected"));
    const size_t captureOpens = ServiceLogCount(*desk.program, "Audio.log", "open[1] sink info");

    ASSERT_NO_FATAL_FAILURE(desk.Share());
    const uint32_t audio = WaitNewStream(desk.sink(), kShareAudioPayloadType, {},
                                         [](const endpoint::StreamCounts &s) { return s.packets > 0; });
    ASSERT_NE(audio, 0u) << "no audio stream; " << Describe(desk.sink().Counts());
    EXPECT_FALSE(SoundRoadsRest(*desk.pulse)) << "sharing, the capture still rests";
    ASSERT_TRUE(Play(wav));
    const uint64_t packets = desk.sink().Counts().bySsrc.at(audio).opusPackets;
    ASSERT_TRUE(desk.sink().WaitCounts(
        [&](const endpoint::MediaCounts &c) { return c.bySsrc.at(audio).opusPackets >= packets + kPacketsPerSecond; },
        kBound));
    ASSERT_NO_FATAL_FAILURE(desk.Stop());
    std::string said;
    ASSERT_TRUE(DecodeToMono(desk.media.file(kShareAudioFile), work.file("got.raw"), &said)) << said;
    const Tone got = Measure(ReadRaw(work.file("got.raw")));
    ASSERT_TRUE(got.found) << "no tone in the share's sound";
    EXPECT_NEAR(got.hz, 997.0, 2.0);
    EXPECT_GT(got.seconds, 2.9);

    ASSERT_NO_FATAL_FAILURE(restsQuietly("after the share"));
    // The share's own capture opens are counted in; a rest's pause is none.
    const size_t sharedOpens = ServiceLogCount(*desk.program, "Audio.log", "open[1] sink info");
    std::this_thread::sleep_for(milliseconds(3000));
    EXPECT_TRUE(SoundRoadsRest(*desk.pulse));
    EXPECT_EQ(sharedOpens, ServiceLogCount(*desk.program, "Audio.log", "open[1] sink info"))
        << "the loop capture was opened again while it rested (" << captureOpens << " before the share)";
}
