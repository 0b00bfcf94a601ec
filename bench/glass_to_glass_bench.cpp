// Glass to glass: from a picture drawn on the X screen to that picture
// decoded from what reached the endpoint's media sink, on one 1920x1080
// Xvfb of this program's own.
//
// A drawer thread paints a frame number as a bar code across the top of the
// screen every 10 ms on average and notes when the X server had it; a reader follows the
// sink's Annex B file (the sink writes one access unit per write), decodes
// it with libavcodec and reads the bar code back: the latency of a number is
// from its drawing to the first decoded picture that shows it.
//  - ours: the share of the projection client against the endpoint
//    stand-in, the real video engine capturing, our encoder, stream
//    processing, the RTP channel module and the media-process server, the
//    sink opening the session's keys;
//  - the peer a user would pick: ffmpeg -f x11grab -framerate 20 ... libx264
//    -preset veryfast -tune zerolatency -b:v 4M -f rtp into a sink of its
//    own, in clear.
// The two run in turns, each window --window=S seconds (default 10), as many
// rounds as the benchmark library repeats. Ours runs as installed, its video
// crossing the switch's shared-memory queues; --callbacks measures the RTP
// channel's buffer callbacks instead. CPU per frame: ours is this
// process's CPU less the drawer's, the reader's and the sinks' threads;
// the peer's is the ffmpeg process's. Resident memory: ours is this whole
// process (the readers and sinks too), the peer's the ffmpeg process's.
// The wire, sampled every millisecond at the sink: the busiest two seconds
// of datagram bytes against the grant, and a picture's spread from its first
// packet to its last. Nothing is asserted.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "bench_main.h"
#include "bench_proc_cpu.h"
#include "endpoint_media_sink.h"
#include "nuvi_testing.h"
#include "nuvi_testing_video_engine.h"
#include "nuvi_testing_x11.h"
#include "pontivar_client.h"
#include "tests/pc_share_media_support.h"

// Xlib's macros come after every other header.
#include "bench_x11_cover.h"

#include <X11/Xutil.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

int g_window = 10;
bool g_callbacks = false;  // --callbacks: the RTP channel's buffer callbacks, not the installed queues
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kBits = 24;          // frame numbers wrap at 2^24 (46 hours at 100 a second)
constexpr int kBandHeight = 64;    // each of the two rows: the bits, then their inverse
// A number is drawn every 7 to 13 ms, 10 on average: a fixed 10 ms would
// lock the drawing to a road's 50 ms capture at one phase, so each road's
// wait from a drawing to its capture would be a constant set by luck.
constexpr int kDrawPeriodMinUs = 7000;
constexpr int kDrawPeriodMaxUs = 13000;
constexpr uint8_t kVideoPayloadType = 96;  // the share's, as the codec module gives the encoder

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double ThreadCpu()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double ProcessCpu()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

using bench::StatCpu;
using bench::ThreadsCpu;

// ---- the drawer ----

// Paints frame numbers on an override-redirect window over the whole
// screen and notes when the server had each one.
class Drawer {
public:
    explicit Drawer(const std::string &display) : display_(display) {}
    ~Drawer() { Stop(); }

    bool Start()
    {
        if (!cover_.Open(display_.c_str(), kWidth, kHeight)) {
            return false;
        }
        dpy_ = cover_.dpy();
        win_ = cover_.win();
        gc_ = cover_.gc();
        // Both roads draw the pointer into their pictures: keep it off the
        // bar code.
        XWarpPointer(dpy_, None, DefaultRootWindow(dpy_), 0, 0, 0, 0, kWidth - 1, kHeight - 1);
        XSync(dpy_, False);
        thread_ = std::thread([this] { Run(); });
        return true;
    }

    void Stop()
    {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        cover_.Close();
        dpy_ = nullptr;
    }

    // When number n was on the screen; false when it was not drawn (or too
    // long ago).
    bool DrawnAt(uint32_t n, Clock::time_point *at) const
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (n >= next_ || next_ - n > kHistory) {
            return false;
        }
        *at = drawn_[n % kHistory];
        return true;
    }

    double cpu() const { return cpu_.load(); }

private:
    static constexpr uint32_t kHistory = 4096;

    void Paint(uint32_t n)
    {
        const int cell = kWidth / kBits;
        const unsigned long white = WhitePixel(dpy_, DefaultScreen(dpy_));
        const unsigned long black = BlackPixel(dpy_, DefaultScreen(dpy_));
        for (int i = 0; i < kBits; ++i) {
            const bool one = ((n >> i) & 1u) != 0;
            XSetForeground(dpy_, gc_, one ? white : black);
            XFillRectangle(dpy_, win_, gc_, i * cell, 0, cell, kBandHeight);
            XSetForeground(dpy_, gc_, one ? black : white);
            XFillRectangle(dpy_, win_, gc_, i * cell, kBandHeight, cell, kBandHeight);
        }
        // Below it, tiles of changing grey in a moving window of the screen,
        // so the picture changes as a busy screen does.
        const int top = 2 * kBandHeight;
        const int tile = 40;
        for (int y = top; y < kHeight; y += tile) {
            for (int x = static_cast<int>((n * 4) % 480); x < kWidth; x += 2 * tile) {
                const unsigned grey = (static_cast<unsigned>(x * 7 + y * 13) + n * 29u) & 0xFFu;
                XSetForeground(dpy_, gc_, grey * 0x010101u);
                XFillRectangle(dpy_, win_, gc_, x, y, tile, tile);
            }
        }
        XSync(dpy_, False);
    }

    void Run()
    {
        pthread_setname_np(pthread_self(), "g2g-draw");
        std::mt19937 rng(std::random_device{}());
        std::uniform_int_distribution<int> period(kDrawPeriodMinUs, kDrawPeriodMaxUs);
        auto due = Clock::now();
        while (!stop_) {
            Paint(next_);
            {
                std::lock_guard<std::mutex> hold(lock_);
                drawn_[next_ % kHistory] = Clock::now();
                ++next_;
            }
            cpu_ = ThreadCpu();
            due += std::chrono::microseconds(period(rng));
            std::this_thread::sleep_until(due);
        }
    }

    std::string display_;
    bench::CoverWindow cover_;
    Display *dpy_ = nullptr;
    Window win_ = 0;
    GC gc_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    uint32_t next_ = 0;
    Clock::time_point drawn_[kHistory];
    std::atomic<double> cpu_{0};
};

// ---- the reader ----

// The frame number a decoded picture shows; false when its bar code does
// not read (both rows must be each other's inverse).
bool ReadNumber(const AVFrame *f, uint32_t *n)
{
    if (f->width <= 0 || f->height <= 0 || f->data[0] == nullptr) {
        return false;
    }
    // The picture may be scaled: sample each cell's centre in proportion.
    uint32_t value = 0;
    const int yTop = (kBandHeight / 2) * f->height / kHeight;
    const int yBottom = (kBandHeight + kBandHeight / 2) * f->height / kHeight;
    for (int i = 0; i < kBits; ++i) {
        const int x = (2 * i + 1) * f->width / (2 * kBits);
        const int top = f->data[0][yTop * f->linesize[0] + x];
        const int bottom = f->data[0][yBottom * f->linesize[0] + x];
        const bool one = top > 128;
        if (one == (bottom > 128)) {
            return false;
        }
        value |= one ? (1u << i) : 0u;
    }
    *n = value;
    return true;
}

struct Latencies {
    std::vector<double> ms;
    uint64_t pictures = 0;   // decoded
    uint64_t unread = 0;     // whose bar code did not read
    uint64_t errors = 0;     // packets the decoder refused
};

// Follows an Annex B file that grows by whole access units and decodes each
// as it comes. The file may be seen half written, so it is read only up to
// the bytes the sink says it has written (whole access units), which the
// parser then splits.
class Reader {
public:
    Reader(const Drawer &drawer, std::string path, std::function<uint64_t()> written)
        : drawer_(drawer), path_(std::move(path)), written_(std::move(written))
    {
    }
    ~Reader() { Stop(); }

    bool Start()
    {
        const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        ctx_ = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
        if (ctx_ == nullptr) {
            return false;
        }
        ctx_->thread_count = 1;
        ctx_->flags |= AV_CODEC_FLAG_LOW_DELAY;
        if (avcodec_open2(ctx_, codec, nullptr) != 0) {
            return false;
        }
        parser_ = av_parser_init(AV_CODEC_ID_H264);
        if (parser_ == nullptr) {
            return false;
        }
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        thread_ = std::thread([this] { Run(); });
        return frame_ != nullptr && packet_ != nullptr;
    }

    void Stop()
    {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        if (parser_ != nullptr) {
            av_parser_close(parser_);
            parser_ = nullptr;
        }
        avcodec_free_context(&ctx_);
    }

    // What was measured since the last call.
    Latencies Take()
    {
        std::lock_guard<std::mutex> hold(lock_);
        Latencies out = std::move(got_);
        got_ = Latencies{};
        return out;
    }

private:
    void Decode(const uint8_t *data, size_t size, Clock::time_point arrived)
    {
        packet_->data = const_cast<uint8_t *>(data);
        packet_->size = static_cast<int>(size);
        if (avcodec_send_packet(ctx_, packet_) != 0) {
            std::lock_guard<std::mutex> hold(lock_);
            ++got_.errors;
            return;
        }
        while (avcodec_receive_frame(ctx_, frame_) == 0) {
            uint32_t n = 0;
            Clock::time_point drawn;
            std::lock_guard<std::mutex> hold(lock_);
            ++got_.pictures;
            if (!ReadNumber(frame_, &n)) {
                ++got_.unread;
            } else if (n != last_ && drawer_.DrawnAt(n, &drawn)) {
                // A number seen again (a picture that did not change) is
                // not a new arrival.
                last_ = n;
                got_.ms.push_back(Ms(arrived - drawn));
            }
        }
        (void)arrived;
    }

    // Cuts the bytes into access units; they end on one, so the parser is
    // drained at their end.
    void Split(const uint8_t *data, size_t size, Clock::time_point arrived)
    {
        while (size > 0) {
            uint8_t *unit = nullptr;
            int unitSize = 0;
            const int used = av_parser_parse2(parser_, ctx_, &unit, &unitSize, data, static_cast<int>(size),
                                              AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (used < 0) {
                return;
            }
            data += used;
            size -= static_cast<size_t>(used);
            if (unitSize > 0) {
                Decode(unit, static_cast<size_t>(unitSize), arrived);
            }
        }
        uint8_t *unit = nullptr;
        int unitSize = 0;
        (void)av_parser_parse2(parser_, ctx_, &unit, &unitSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (unitSize > 0) {
            Decode(unit, static_cast<size_t>(unitSize), arrived);
        }
    }

    void Run()
    {
        pthread_setname_np(pthread_self(), "g2g-read");
        int fd = -1;
        std::vector<uint8_t> chunk(8 << 20);
        while (!stop_) {
            if (fd < 0) {
                fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
            }
            // Whole access units only: what the sink has written by now.
            const uint64_t written = written_();
            size_t got = 0;
            while (done_ + got < written && got < chunk.size()) {
                const size_t want = static_cast<size_t>(std::min<uint64_t>(written - done_ - got, chunk.size() - got));
                const ssize_t r = read(fd, chunk.data() + got, want);
                if (r <= 0) {
                    break;
                }
                got += static_cast<size_t>(r);
            }
            if (got == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(500));
                continue;
            }
            done_ += got;
            Split(chunk.data(), got, Clock::now());
        }
        if (fd >= 0) {
            close(fd);
        }
    }

    const Drawer &drawer_;
    std::string path_;
    std::function<uint64_t()> written_;
    uint64_t done_ = 0;  // bytes of the file decoded
    AVCodecContext *ctx_ = nullptr;
    AVCodecParserContext *parser_ = nullptr;
    AVFrame *frame_ = nullptr;
    AVPacket *packet_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    Latencies got_;
    uint32_t last_ = ~0u;
};

double Percentile(std::vector<double> v, double p)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

// What the video streams of a sink got: bytes on the wire, sequence gaps
// and NAL units lost with a fragment.
struct Wire {
    uint64_t bytes = 0;
    uint64_t gaps = 0;
    uint64_t dropped = 0;
};

// The bytes the sink has written to its file of that name: whole access units.
uint64_t FileBytes(const endpoint::MediaSink &sink, const std::string &name)
{
    for (const auto &s : sink.Counts().bySsrc) {
        if (s.second.file == name) {
            return s.second.fileBytes;
        }
    }
    return 0;
}

// A process's resident memory in MB ("VmRSS" of its status), 0 when gone.
double ResidentMb(const std::string &pid)
{
    std::ifstream status("/proc/" + pid + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
        }
    }
    return 0;
}

Wire WireOf(const endpoint::MediaSink &sink)
{
    Wire w;
    for (const auto &s : sink.Counts().bySsrc) {
        if (!s.second.file.empty()) {
            w.bytes += s.second.bytes;
            w.gaps += s.second.gaps;
            w.dropped += s.second.nalDropped;
        }
    }
    return w;
}

// The stand-in's codec capability grants the share 4096 kbit/s; the peer is
// told -b:v 4M.
constexpr double kGrantKbps = 4096;

// Follows the video streams of a sink every millisecond: the busiest two
// seconds of datagram bytes, and for each picture the time from its first
// packet to its last (the sink closes a picture at its marker bit).
class WireSampler {
public:
    explicit WireSampler(const endpoint::MediaSink &sink) : sink_(sink)
    {
        thread_ = std::thread([this] { Run(); });
    }
    ~WireSampler() { Stop(); }

    void Stop()
    {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    // Bytes of the busiest two seconds, as kbit/s.
    double BusiestTwoSecondsKbps() const
    {
        double best = 0;
        size_t from = 0;
        for (size_t to = 0; to < samples_.size(); ++to) {
            while (samples_[to].at - samples_[from].at > std::chrono::seconds(2)) {
                ++from;
            }
            best = std::max(best, static_cast<double>(samples_[to].bytes - samples_[from].bytes));
        }
        return best * 8 / 2 / 1000;
    }

    const std::vector<double> &spreadsMs() const { return spreads_; }

private:
    struct Sample {
        Clock::time_point at;
        uint64_t bytes;
        uint64_t packets;
        uint64_t frames;
    };

    void Run()
    {
        pthread_setname_np(pthread_self(), "g2g-wire");
        bool open = false;          // a picture's first packet was seen
        Clock::time_point first{};  // when
        uint64_t closedAt = 0;      // packets when the previous picture closed
        while (!stop_) {
            Sample now{Clock::now(), 0, 0, 0};
            for (const auto &s : sink_.Counts().bySsrc) {
                if (!s.second.file.empty()) {
                    now.bytes += s.second.bytes;
                    now.packets += s.second.packets;
                    now.frames += s.second.frames;
                }
            }
            if (!samples_.empty()) {
                const Sample &last = samples_.back();
                if (now.frames == last.frames + 1 && open) {
                    spreads_.push_back(Ms(now.at - first));
                }
                if (now.frames != last.frames) {
                    open = false;
                    closedAt = now.packets;
                } else if (!open && now.packets > closedAt) {
                    open = true;
                    first = now.at;
                }
            } else {
                closedAt = now.packets;
            }
            samples_.push_back(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    const endpoint::MediaSink &sink_;
    std::vector<Sample> samples_;
    std::vector<double> spreads_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

// One window of a road: latencies of what the reader decoded, the road's
// CPU (cpu() in seconds, read at both ends), the wire's rate and losses,
// the busiest two seconds against the grant and how long a picture takes
// from its first packet to its last.
void MeasureRoad(benchmark::State &state, const std::string &road, Reader &reader, const endpoint::MediaSink &sink,
                 const std::function<double()> &cpu)
{
    double seconds = 0;
    double spent = 0;
    Latencies all;
    Wire wire;
    (void)reader.Take();
    WireSampler sampler(sink);
    for (auto _ : state) {
        const Wire before = WireOf(sink);
        const double cpu0 = cpu();
        const auto begin = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(g_window));
        spent += cpu() - cpu0;
        seconds += std::chrono::duration<double>(Clock::now() - begin).count();
        const Wire after = WireOf(sink);
        wire.bytes += after.bytes - before.bytes;
        wire.gaps += after.gaps - before.gaps;
        wire.dropped += after.dropped - before.dropped;
        Latencies l = reader.Take();
        all.ms.insert(all.ms.end(), l.ms.begin(), l.ms.end());
        all.pictures += l.pictures;
        all.unread += l.unread;
        all.errors += l.errors;
    }
    sampler.Stop();
    if (all.ms.empty()) {
        const std::string why = "no picture of " + road + " read back: " + std::to_string(all.pictures) +
                                " decoded, " + std::to_string(all.unread) + " unread, " + std::to_string(all.errors) +
                                " refused, " + std::to_string(wire.bytes) + " bytes on the wire";
        state.SkipWithError(why.c_str());
        return;
    }
    state.counters["p50_ms"] = Percentile(all.ms, 0.50);
    state.counters["p95_ms"] = Percentile(all.ms, 0.95);
    state.counters["pictures/s"] = static_cast<double>(all.pictures) / seconds;
    state.counters["cpu_ms_per_picture"] =
        all.pictures != 0 ? 1000.0 * spent / static_cast<double>(all.pictures) : 0.0;
    state.counters["Mbit/s"] = static_cast<double>(wire.bytes) * 8.0 / seconds / 1e6;
    state.counters["unread"] = static_cast<double>(all.unread);
    state.counters["decode_errors"] = static_cast<double>(all.errors);
    state.counters["seq_gaps"] = static_cast<double>(wire.gaps);
    state.counters["nal_lost"] = static_cast<double>(wire.dropped);
    const double busiest = sampler.BusiestTwoSecondsKbps();
    state.counters["busiest_2s_kbps"] = busiest;
    state.counters["busiest_2s_per_grant"] = busiest / kGrantKbps;
    state.counters["picture_spread_p50_ms"] = Percentile(sampler.spreadsMs(), 0.50);
    state.counters["picture_spread_p95_ms"] = Percentile(sampler.spreadsMs(), 0.95);
}

// ---- the screen, the drawer and the two roads ----

struct World {
    std::unique_ptr<nuvi::testing::Xvfb> x;
    std::unique_ptr<Drawer> drawer;
    std::string folder;
    // ours
    share_media::Session *session = nullptr;
    std::unique_ptr<Reader> ours;
    // the peer
    std::unique_ptr<endpoint::MediaSink> peerSink;
    std::unique_ptr<Reader> peer;
    std::string why;
};

World *g_world = nullptr;

std::string MakeFolder()
{
    char pattern[] = "/tmp/nuvi-g2g-XXXXXX";
    const char *made = mkdtemp(pattern);
    return made != nullptr ? std::string(made) : std::string();
}

World *Up()
{
    if (g_world != nullptr) {
        return g_world;
    }
    g_world = new World;
    World &w = *g_world;
    w.folder = MakeFolder();
    w.x.reset(share_media::StartDisplay());
    if (w.x == nullptr || w.folder.empty()) {
        w.why = "no display or folder";
        return g_world;
    }
    setenv("DISPLAY", w.x->display().c_str(), 1);
    w.drawer.reset(new Drawer(w.x->display()));
    if (!w.drawer->Start()) {
        w.why = "the drawer has no display";
        return g_world;
    }
    return g_world;
}

// ---- the peer: ffmpeg x11grab + libx264 into a sink in clear ----

class Peer {
public:
    ~Peer() { Stop(); }

    bool Start(const std::string &display, uint16_t port)
    {
        const std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "x11grab",
            "-framerate", "20", "-video_size", "1920x1080", "-i", display, "-c:v", "libx264", "-preset", "veryfast",
            "-tune", "zerolatency", "-b:v", "4M", "-f", "rtp", "-payload_type", "96",
            "rtp://127.0.0.1:" + std::to_string(port) + "?pkt_size=1200"};
        std::vector<char *> argv;
        for (const std::string &a : args) {
            argv.push_back(const_cast<char *>(a.c_str()));
        }
        argv.push_back(nullptr);
        return posix_spawnp(&pid_, "ffmpeg", nullptr, nullptr, argv.data(), environ) == 0;
    }

    double cpu() const { return pid_ > 0 ? StatCpu("/proc/" + std::to_string(pid_) + "/stat") : 0; }
    double residentMb() const { return pid_ > 0 ? ResidentMb(std::to_string(pid_)) : 0; }

    void Stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
};

void BM_GlassToGlassPeer(benchmark::State &state)
{
    World *w = Up();
    if (!w->why.empty()) {
        state.SkipWithError(w->why.c_str());
        return;
    }
    // A sink and a reader for each run: ffmpeg draws a new SSRC each time.
    static int run = 0;
    const std::string name = "peer-" + std::to_string(++run) + ".264";
    w->peer.reset();
    w->peerSink.reset();
    endpoint::MediaSinkOptions o;
    o.directory = w->folder;
    o.h264Files[96] = name;
    w->peerSink.reset(new endpoint::MediaSink(o));
    std::string error;
    if (!w->peerSink->Start(&error)) {
        state.SkipWithError(("peer sink: " + error).c_str());
        return;
    }
    endpoint::MediaSink *peerSink = w->peerSink.get();
    w->peer.reset(new Reader(*w->drawer, w->folder + "/" + name, [peerSink, name] { return FileBytes(*peerSink, name); }));
    if (!w->peer->Start()) {
        state.SkipWithError("no H.264 decoder");
        return;
    }
    Peer ffmpeg;
    if (!ffmpeg.Start(w->x->display(), w->peerSink->port())) {
        state.SkipWithError("ffmpeg did not start");
        return;
    }
    // The first pictures pay for ffmpeg's start.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    (void)w->peer->Take();
    MeasureRoad(state, "the peer", *w->peer, *w->peerSink, [&ffmpeg] { return ffmpeg.cpu(); });
    // The ffmpeg process alone.
    state.counters["resident_MB"] = ffmpeg.residentMb();
    ffmpeg.Stop();
}

// ---- ours ----

bool OursUp(World *w)
{
    static bool tried = false;
    if (tried) {
        return w->session != nullptr;
    }
    tried = true;
    share_media::StartMediaSide(true, [] { return nuvi::testing::BootVideoEngine(); }, g_callbacks);
    if (::testing::Test::HasFailure()) {
        w->why = "the media side did not start";
        return false;
    }
    auto *s = new share_media::Session(1, w->folder, {{kVideoPayloadType, "share.264"}});
    if (!s->ConnectForShare() || !s->PlayToSend()) {
        w->why = "no share";
        return false;
    }
    w->session = s;
    return true;
}

// The Annex B file of the share's video, once its first access unit is in.
std::string ShareFile(const endpoint::MediaSink &sink)
{
    uint32_t ssrc = 0;
    const bool got = sink.WaitCounts(
        [&ssrc](const endpoint::MediaCounts &c) {
            for (const auto &s : c.bySsrc) {
                if (!s.second.file.empty() && s.second.accessUnits > 0) {
                    ssrc = s.first;
                    return true;
                }
            }
            return false;
        },
        std::chrono::milliseconds(10000));
    return got ? sink.FilePath(ssrc) : std::string();
}

// CPU of this process that is neither the drawer, the readers nor the sinks.
double OursCpu()
{
    return ProcessCpu() - ThreadsCpu("g2g-") - ThreadsCpu("ep-media");
}

void BM_GlassToGlassOurs(benchmark::State &state)
{
    World *w = Up();
    if (!w->why.empty() || !OursUp(w)) {
        state.SkipWithError(w->why.c_str());
        return;
    }
    if (w->ours == nullptr) {
        const std::string file = ShareFile(w->session->ep().media());
        if (file.empty()) {
            state.SkipWithError("the sink wrote no share file");
            return;
        }
        endpoint::MediaSink *sink = &w->session->ep().media();
        const std::string name = file.substr(file.find_last_of('/') + 1);
        w->ours.reset(new Reader(*w->drawer, file, [sink, name] { return FileBytes(*sink, name); }));
        if (!w->ours->Start()) {
            state.SkipWithError("no H.264 decoder");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    MeasureRoad(state, "ours", *w->ours, w->session->ep().media(), OursCpu);
    // This whole process: the media side, the engine and its pools, and also
    // the drawer, the readers' decoders and the sinks.
    state.counters["resident_MB"] = ResidentMb("self");
}

}  // namespace

// Interleaved: ours, the peer, ours, the peer.
BENCHMARK(BM_GlassToGlassOurs)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_GlassToGlassPeer)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_GlassToGlassOurs)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_GlassToGlassPeer)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const bool window = strncmp(argv[i], "--window=", 9) == 0;
        if (window || strcmp(argv[i], "--callbacks") == 0) {
            if (window) {
                g_window = std::max(1, atoi(argv[i] + 9));
            } else {
                g_callbacks = true;
            }
            for (int j = i; j + 1 < argc; ++j) {
                argv[j] = argv[j + 1];
            }
            --argc;
            --i;
        }
    }
    const int rc = bench::RunBenchmarks(argc, argv);
    // The share, the sinks and the display go with the process.
    _exit(rc);
}
