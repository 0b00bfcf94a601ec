// The mirror receive road through long outages: the whole session against
// the casting stand-in (its still bars), as the mirror road test runs it,
// and then, again and again, an outage of everything the stand-in sends
// (30 s unless --outage-seconds=N says otherwise) resumed a few predicted
// pictures into a key interval. For each outage it prints the receive
// stream's jitter-buffer packets and the RTP pool's use while casting and
// at their highest during the outage, the process's RSS after the clean
// picture came back, the key-picture requests and NACKed sequence numbers
// the stand-in read, and the time from the resume to the first clean
// picture (PSNR at least 35 dB against the source) in the window.
//
// The case reports an error (and the program ends non-zero) when the
// receive side keeps packets or pool buffers through an outage, when
// either grows from one outage to the next, when the RSS grows by more
// than kRssGrowthBound from the first outage to the last, when no key
// picture is asked for or when no clean picture comes back.
// --repetitions=N sets the number of outages (3).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_args.h"
#include "bench_main.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "nuvi_testing_video_engine.h"
#include "pc_media_face.h"
#include "pc_media_rtp.h"
#include "pc_media_test_support.h"
#include "pc_mirror.h"
#include "pc_mirror_internal.h"
#include "pc_mirror_road_support.h"
#include "pc_session.h"
#include "pc_share_media_support.h"

// Last: Xlib's macros would rename what the headers above declare.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

const unsigned kWidth = 1920;
const unsigned kHeight = 1080;
const unsigned kFrameRate = 30;
const double kMinPsnr = 35.0;
// RSS the process may gain from the first outage to the last: allocator
// slack, not state kept per outage.
const long kRssGrowthBound = 16 * 1024;  // KiB

unsigned g_outageSeconds = 30;
int g_repetitions = 3;

long RssKiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 6, "VmRSS:") == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

// The client connected to a stand-in that answers the mirror request and
// casts its still bars.
class Session : public pc_test::EndpointSession {
public:
    Session() : EndpointSession(Options()) {}

private:
    static pc_test::SessionOptions Options()
    {
        pc_test::SessionOptions o =
            mirror_road::SessionOptions(1, mirror_road::MirrorCaps(kWidth, kHeight, kFrameRate));
        o.endpointOptions = mirror_road::CastingStandIn;
        return o;
    }
};

struct World {
    std::unique_ptr<pc_test::Xvfb> x;
    Display *display = nullptr;
    ::Window window = 0;
    std::unique_ptr<Session> session;
    std::string bars;  // the source picture, BGRA
    mirror_road::GapOptions gap;
    std::string dir;
    std::string why;
};

// PSNR of the window against the bars over the colour channels, dB; -1
// while the window is black.
double Score(World *w)
{
    const std::string now = mirror_road::GrabBgra(w->display, w->window, kWidth, kHeight);
    if (now.size() != w->bars.size() || now.empty()) {
        return 0;
    }
    double sum = 0;
    bool black = true;
    for (size_t i = 0; i < now.size(); ++i) {
        if (i % 4 == 3) {
            continue;
        }
        black = black && now[i] == 0;
        const double d = static_cast<double>(static_cast<uint8_t>(now[i])) - static_cast<uint8_t>(w->bars[i]);
        sum += d * d;
    }
    if (black) {
        return -1;
    }
    const double mse = sum / (static_cast<double>(now.size()) * 3 / 4);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

bool Up(World *w)
{
    if (!share_media::StartScratchDisplay("/tmp/nuvi-mirror-gap-XXXXXX", &w->dir, &w->x, &w->why)) {
        return false;
    }
    if (!mirror_road::StartMediaRoad(&w->why)) {
        return false;
    }
    w->session.reset(new Session());
    if (!w->session->Connect()) {
        w->why = "the client did not connect";
        return false;
    }
    pc_test::RecordServerLog();
    const std::string raw = w->dir + "/bars.bgra";
    bool ok = false;
    std::string err;
    (void)share_media::Run({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                            "smptehdbars=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight), "-frames:v",
                            "1", "-vf", "format=yuv420p,format=bgra", "-f", "rawvideo", "-y", raw},
                           &ok, &err);
    w->bars = nuvi::testing::ReadFile(raw);
    if (!ok || w->bars.size() != size_t{kWidth} * kHeight * 4) {
        w->why = "ffmpeg made no picture: " + err;
        return false;
    }
    w->display = XOpenDisplay(nullptr);
    if (w->display == nullptr) {
        w->why = "no X connection";
        return false;
    }
    const int screen = DefaultScreen(w->display);
    w->window = XCreateSimpleWindow(w->display, RootWindow(w->display, screen), 0, 0, kWidth, kHeight, 0, 0,
                                    BlackPixel(w->display, screen));
    XMapRaised(w->display, w->window);
    XSync(w->display, False);

    // The pool comes with the first stream: none before the session.
    w->gap.poolBefore = mirror_road::RtpPoolInUse();
    if (w->gap.poolBefore == ~0u) {
        w->gap.poolBefore = 0;
    }
    if (mirror_road::StartCast(w->session->ep(), w->window, &w->why) == PC_MEDIA_INVALID_ID ||
        !nuvi::testing::WaitFor([w] { return Score(w) >= kMinPsnr; }, share_media::kBound)) {
        w->why = "the cast is not shown: " + w->why + "\n" + pc_test::ServerLogText();
        return false;
    }
    w->gap.strmNo = mirror_road::MirrorRecvStream();
    if (w->gap.strmNo == 0) {
        w->why = "no receive stream in the media process";
        return false;
    }
    w->gap.gap = mirror_road::Gap::kOutage;
    w->gap.least = std::chrono::seconds(g_outageSeconds);
    w->gap.bound = std::chrono::seconds(20);
    w->gap.clear = [w] {
        XClearWindow(w->display, w->window);
        XSync(w->display, False);
    };
    w->gap.score = [w] { return Score(w); };
    w->gap.clean = kMinPsnr;
    return true;
}

World *g_world = nullptr;

void BM_MirrorOutage(benchmark::State &state)
{
    World *w = g_world;
    for (auto _ : state) {
        std::string error;
        long firstRss = -1;
        long lastRss = -1;
        uint32_t firstHeld = 0;
        uint32_t firstPool = 0;
        double slowest = 0;
        for (int i = 0; i < g_repetitions; ++i) {
            const mirror_road::GapFigures f = mirror_road::RunGap(w->session->ep(), w->gap);
            const long rss = RssKiB();
            std::printf("outage %d of %u s: jitter buffer %u packets casting, at most %u in the outage; RTP pool %u "
                        "before the session, %u casting, at most %u in the outage; %llu packets lost, %llu named "
                        "in NACKs, %llu key-picture requests; clean %lld ms after the resume (worst picture %.2f "
                        "dB); RSS %ld KiB\n",
                        i + 1, g_outageSeconds, f.heldCasting, f.heldQuiet, w->gap.poolBefore, f.poolCasting,
                        f.poolQuiet, static_cast<unsigned long long>(f.dropped),
                        static_cast<unsigned long long>(f.nacked), static_cast<unsigned long long>(f.keyRequests),
                        static_cast<long long>(f.cleanAfter.count()), f.worst, rss);
            std::fflush(stdout);
            if (!f.why.empty() || !f.freed) {
                error = "outage " + std::to_string(i + 1) + ": " + (f.why.empty() ? "the state was kept" : f.why);
            } else if (f.keyRequests == 0) {
                error = "outage " + std::to_string(i + 1) + ": no key picture asked for";
            } else if (f.worst < kMinPsnr) {
                error = "outage " + std::to_string(i + 1) + ": a broken picture was shown";
            } else if (i > 0 && (f.heldQuiet > firstHeld || f.poolQuiet > firstPool + mirror_road::kGapPoolSlack)) {
                error = "outage " + std::to_string(i + 1) + ": the state grew";
            }
            if (i == 0) {
                firstRss = rss;
                firstHeld = f.heldQuiet;
                firstPool = f.poolQuiet;
            }
            lastRss = rss;
            slowest = std::max(slowest, static_cast<double>(f.cleanAfter.count()));
            if (!error.empty()) {
                break;
            }
        }
        if (error.empty() && lastRss - firstRss > kRssGrowthBound) {
            error = "RSS grew by " + std::to_string(lastRss - firstRss) + " KiB";
        }
        state.counters["slowest_clean_ms"] = slowest;
        state.counters["rss_growth_kib"] = static_cast<double>(lastRss - firstRss);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
        }
    }
}

BENCHMARK(BM_MirrorOutage)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char **argv)
{
    g_outageSeconds = static_cast<unsigned>(bench::TakeNumber(&argc, argv, "--outage-seconds=", 30, 1));
    g_repetitions = bench::TakeNumber(&argc, argv, "--repetitions=", 3, 1);
    World *w = new World;
    g_world = w;
    const bool up = Up(w);
    const int rc = up ? bench::RunBenchmarks(argc, argv) : 1;
    if (!up) {
        std::fprintf(stderr, "mirror gap: %s\n", w->why.c_str());
    }
    std::error_code ignored;
    std::filesystem::remove_all(w->dir, ignored);
    // The client, the engine and the display go with the process.
    _exit(rc);
}
