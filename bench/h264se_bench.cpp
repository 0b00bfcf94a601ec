// The encoder plug-in's cost over the bare H.264 encoder at 1080p and
// 4000 kbit/s: 300 pictures of testsrc2 and 300 of screen content (a slide
// whose text scrolls by 2 rows a picture, drawn by ffmpeg) go through one
// encoder channel of libnuvi_video_h264se, from NuviVideoEncOneImage to
// encDataOutProcess, one image per access unit; beside it, interleaved
// repetition by repetition (bench_pair.h), the encoder library is called
// directly on the same pictures with the settings the channel gives it.
// Figure: milliseconds per picture; the ratio plugin/library is the
// plug-in's cost (target: at most 1.05).
//
// BM_PluginFivePictureRuns1080p: 200 runs of a caller that opens a channel,
// hands in five 1080p pictures, each when the last one's access unit came
// back (and no faster than the channel's 60 a second), and deletes it; the
// figure is the slowest delay from a picture's hand-in to its access unit
// (target: under 1 s), with the median, the pictures handed back without
// one, and the machine's load average.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <cstdlib>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "bench_pair.h"
#include "bench_spawn.h"
#include "nuvi_video_codec_plugin.h"
#include "osv_graphic_buffer.h"
#include "qz264e_api.h"
#include "sw_plugin_record.h"

namespace {

const u32 kW = 1920;
const u32 kH = 1080;
const u32 kFrames = 300;
const u32 kBitRate = 4000;
const u32 kKeyInterval = 0xFFFF; /* what the engine sets */
// One I420 picture is a full Y plane plus two quarter-size chroma planes: 1920 * 1080 * 3 / 2 =
// 3110400 bytes. As a size_t it also keeps products such as kFrameSize * i in size_t; a whole clip
// is 933120000 bytes.
const size_t kFrameSize = static_cast<size_t>(kW) * kH * 3 / 2;

// Returns the clip's bytes, or an empty vector on any failure, which callers report as a skipped
// benchmark. The file on disk is a cache looked up by name alone, so a changed source needs a new
// name or the old file would be read again.
std::vector<u8> LoadClip(const std::string &name, const std::vector<std::string> &source)
{
    mkdir(NUVI_BENCH_DATA_DIR, 0755);
    const std::string path = std::string(NUVI_BENCH_DATA_DIR) + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        std::vector<std::string> args = { "ffmpeg", "-nostdin", "-loglevel", "error", "-y" };
        args.insert(args.end(), source.begin(), source.end());
        // The lavfi sources have no end of their own, so -frames:v stops them. Raw yuv420p output
        // has no headers or padding, which is why picture i starts at kFrameSize * i.
        args.insert(args.end(), { "-frames:v", std::to_string(kFrames), "-pix_fmt", "yuv420p", "-f", "rawvideo", path });
        if (!bench::RunProgram(args)) {
            // A failed ffmpeg can leave a partial file, and the stat above would take it for a
            // finished clip on the next run.
            remove(path.c_str());
            return {};
        }
    }
    std::ifstream f(path, std::ios::binary);
    std::vector<u8> clip((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Later code reads kFrames whole pictures from the buffer without further bounds checks, so
    // only the exact size passes.
    if (clip.size() != kFrameSize * kFrames) {
        clip.clear();
    }
    return clip;
}

std::vector<u8> NaturalClip()
{
    // The size in the source string must agree with kW and kH, or the length check in LoadClip
    // rejects the clip.
    return LoadClip("testsrc2_1080p_300_i420.yuv", { "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30" });
}

std::vector<u8> ScreenClip()
{
    std::string text;
    for (int i = 1; i <= 120; i++) {
        text += "  " + std::to_string(i) + ". agenda item, owner, due date, status: open\n";
    }
    const std::string textPath = std::string(NUVI_BENCH_DATA_DIR) + "/h264se_slide.txt";
    mkdir(NUVI_BENCH_DATA_DIR, 0755);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // ffmpeg opens it through textfile=. The directory has to be made beforehand, since LoadClip's
    // own mkdir comes too late for this file.
    std::ofstream(textPath) << text;
    // With y=120-n*2 the text starts at row 120 in picture 0 and has moved to row -478 by picture
    // 299. expansion=none makes drawtext take the file literally.
    return LoadClip("screen_1080p_300_i420.yuv",
                    { "-f", "lavfi", "-i", "color=c=0xF8F8F4:s=1920x1080:r=30", "-vf",
                      "drawbox=x=0:y=0:w=1920:h=90:color=0x30508E:t=fill,drawtext=font=DejaVu Sans:textfile=" +
                          textPath + ":expansion=none:fontsize=28:fontcolor=0x202020:x=80:y=120-n*2" });
}

/* The channel's control settings for these pictures (mode 0, no desktop share). */
void Settings(IQZ264E_INIT_PARAM *init, IQZ264E_CTRL_PARAM *ctrl)
{
    // Fields not named below stay zero. The memset also clears the callback pointers, so
    // BareEncode has to set those after this call.
    std::memset(init, 0, sizeof(*init));
    init->iMaxWidth = kW;
    init->iMaxHeight = kH;
    init->iRefNum = 1;
    init->iSliceThreads = 1;
    init->iShortTermRefFrmCnt = 1;
    // Static because init keeps only a pointer to the list, which must stay valid after this
    // function returns.
    static int32_t cpuList[1] = { 0 };
    init->pCpuList = cpuList;
    std::memset(ctrl, 0, sizeof(*ctrl));
    ctrl->iQuality = 1;
    ctrl->iImgWidth = kW;
    ctrl->iImgHeight = kH;
    // The stride equals the width because the clip's rows are packed without padding.
    ctrl->iImgStride = kW;
    // At 4000 kbit/s and 60 pictures a second the average budget is about 66.7 kbit a picture, a
    // number to hold kbit_per_picture against.
    ctrl->iBitRate = kBitRate;
    ctrl->iMaxBitRate = kBitRate;
    ctrl->fFrameRate = 60.0f;
    ctrl->iKeyInterval = kKeyInterval;
    ctrl->eProfile = 100;
    ctrl->eRcType = IQZ264E_RC_TYPE_1;
    ctrl->bCabac = 1;
    ctrl->bDct8x8 = 1;
    ctrl->fPeakRatio = 2.0f;
    ctrl->iFMEThresh = 20;
    ctrl->bSkipFmeSmallP = 1;
    ctrl->bBlackBorderFast = 1;
    ctrl->temporalLayerNum = 1;
    ctrl->iRefRatioMode = 1;
    ctrl->iMinQP = 10;
    ctrl->iMaxQP = 51;
}

void *Alloc(uint32_t, uint32_t size) { return malloc(size); }
void Free(uint32_t, void *p) { free(p); }
void Log(uint32_t, int32_t, const char *, ...) {}
// A global because CountNal is handed nothing that points back to the run. BareEncode zeroes it
// before the first picture and reads it after the last.
u64 g_bareBytes = 0;
// Only the size of each NAL is added up; the stream itself is not kept.
void CountNal(uint32_t, uint32_t, IQZ264E_NAL *nal) { g_bareBytes += nal->NalSize; }

// Encodes the whole clip through direct library calls. Creating and deleting the encoder stay
// outside the timed span, and a run that yields no bytes counts as failed even if every call
// returned 0.
bool BareEncode(const std::vector<u8> &clip, bench::Figures *figures, std::string *error)
{
    IQZ264E_INIT_PARAM init;
    IQZ264E_CTRL_PARAM ctrl;
    Settings(&init, &ctrl);
    init.mallocFxn = Alloc;
    init.freeFxn = Free;
    init.logFxn = Log;
    init.streamFxn = CountNal;
    IQZ264E_HANDLE h = nullptr;
    const uint32_t created = IQZ264E_Create(&h, &init);
    // The message carries the result of IQZ264E_Create, so a code of 0 in it means that the
    // control call was the one refused.
    if (created != 0 || IQZ264E_Control(h, IQZVIDEO_ALG_CMD_SET, &ctrl) != 0) {
        *error = "IQZ264E_Create or IQZ264E_Control failed: " + std::to_string(created);
        return false;
    }
    g_bareBytes = 0;
    IQZ264E_OUTARGS out;
    const auto start = std::chrono::steady_clock::now();
    for (u32 i = 0; i < kFrames; i++) {
        IQZ264E_INARGS in;
        std::memset(&in, 0, sizeof(in));
        // The input struct takes non-const pointers, hence the cast. The clip is used again by
        // later repetitions, so its bytes must not change here.
        u8 *y = const_cast<u8 *>(clip.data()) + kFrameSize * i;
        in.pucY = y;
        // The planes lie back to back: U starts at 1920 * 1080 = 2073600 and V a quarter plane
        // later, at 2073600 * 5 / 4 = 2592000.
        in.pucU = y + kW * kH;
        in.pucV = y + kW * kH * 5 / 4;
        if (IQZ264E_Encode(h, &in, &out) != 0) {
            *error = "IQZ264E_Encode failed at picture " + std::to_string(i);
            IQZ264E_Delete(h);
            return false;
        }
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    IQZ264E_Delete(h);
    (*figures)["ms_per_picture"] = ms / kFrames;
    (*figures)["kbit_per_picture"] = g_bareBytes * 8.0 / 1000.0 / kFrames;
    return g_bareBytes > 0;
}

/* The engine side of the plug-in run. */
struct Engine {
    // Guards all the fields below, which the plug-in's callbacks write and the bench functions
    // read.
    std::mutex lock;
    std::condition_variable changed;
    u32 aus = 0;
    u64 bytes = 0;
    u32 released = 0;
    std::chrono::steady_clock::time_point lastAu;
} g_engine;

// Counts the access unit and stamps its arrival; FivePictureRun takes the end of a picture's delay
// from lastAu. The bytes are counted and not stored.
i32 DataOut(u32, NuviVideoCodecEncStreamInfo *s, u32)
{
    std::lock_guard<std::mutex> guard(g_engine.lock);
    g_engine.aus++;
    g_engine.bytes += s->stmBuffSize;
    g_engine.lastAu = std::chrono::steady_clock::now();
    g_engine.changed.notify_all();
    return 0;
}

// Wakes the caller waiting for its picture. Both waiting loops look at aus as soon as released has
// risen, so they rely on a picture's DataOut having come before its Released.
void Released(u32, NuviVideoCodecImgInfo *)
{
    std::lock_guard<std::mutex> guard(g_engine.lock);
    g_engine.released++;
    g_engine.changed.notify_all();
}

// The figures in this bench come from steady_clock; none of them reads this value.
u32 Clock() { return 0; }

// Filled by OpenPlugin. The pointers stay valid because the library handle is never closed.
struct PluginFns {
    NuviVideoEncCallFn create = nullptr, update = nullptr, destroy = nullptr;
    NuviVideoEncOneImageFn image = nullptr;
};

// Opens the library once per process and looks the entry points up on each call. A failed open is
// remembered too, since the static handle is initialised only once.
bool OpenPlugin(PluginFns *fns, std::string *error)
{
    static void *handle = [] {
        char exe[4096];
        // readlink does not terminate the string, so the length n bounds it in the next step.
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
        dir = dir.substr(0, dir.rfind('/'));
        // The library is found relative to the program, so /x/bin/bench loads
        // /x/bin/../lib/libnuvi_video_h264se.so. RTLD_NOW makes an unresolved symbol fail here and
        // not in the middle of a measurement; RTLD_LOCAL keeps the plug-in's symbols out of the
        // global scope.
        return dlopen((dir + "/../lib/libnuvi_video_h264se.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    }();
    if (handle == nullptr) {
        *error = "libnuvi_video_h264se.so does not open";
        return false;
    }
    auto sym = [&](const char *name, auto *fn) {
        void *a = dlsym(handle, name);
        // Copies the pointer's bytes because standard C++ does not guarantee a cast from an object
        // pointer to a function pointer.
        std::memcpy(fn, &a, sizeof(a));
        return a != nullptr;
    };
    NuviVideoCodecInitFn init = nullptr;
    if (!sym("NuviVideoCodecInit", &init) || !sym("NuviVideoCreateEncoder", &fns->create) ||
        !sym("NuviVideoUpdateEncParam", &fns->update) || !sym("NuviVideoDeleteEncoder", &fns->destroy) ||
        !sym("NuviVideoEncOneImage", &fns->image)) {
        *error = "an entry point is missing";
        return false;
    }
    init(8, nullptr, 0);
    return true;
}

/* The engine's record of a 1080p channel at 60 pictures a second. */
NuviVideoEncAdaptInfo Record(u32 channel)
{
    NuviVideoEncAdaptInfo r = swtest::EncoderRecord(channel, kW, kH, Released, DataOut, Clock);
    r.encParam.publicParam.bitRate = kBitRate;
    r.encParam.publicParam.reserved2 = kKeyInterval;
    return r;
}

// Sends the clip through one channel in lockstep: the next picture goes in only after the current
// one was handed back and its access unit counted. Time spent on retries is part of the figure,
// and input_retries shows how many there were.
bool PluginEncode(const std::vector<OsvGraphicBuffer *> &pictures, bench::Figures *figures, std::string *error)
{
    PluginFns fns;
    if (!OpenPlugin(&fns, error)) {
        return false;
    }
    NuviVideoEncAdaptInfo r = Record(1);
    if (fns.create(&r) != 0 || fns.update(&r) != 0) {
        *error = "the channel does not start";
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(g_engine.lock);
        // The loop compares aus with the picture number, so the counters must start from zero in
        // each repetition.
        g_engine.aus = g_engine.released = 0;
        g_engine.bytes = 0;
    }
    // Sized up front so that the address given to the plug-in for each picture does not move while
    // the channel is open.
    std::vector<NuviVideoCodecImgInfo> images(pictures.size());
    u32 retries = 0;
    const auto start = std::chrono::steady_clock::now();
    for (u32 i = 0; i < kFrames; i++) {
        images[i].videoFrame = pictures[i];
        for (;;) {
            u32 released;
            {
                std::lock_guard<std::mutex> guard(g_engine.lock);
                // Read before the picture is handed in, because Released may run before the image
                // call returns; a later reading could miss that release and wait for one that does
                // not come.
                released = g_engine.released;
            }
            if (fns.image(&r, &images[i]) != 0) {
                retries++; /* the loop is starting */
                continue;
            }
            std::unique_lock<std::mutex> lock(g_engine.lock);
            g_engine.changed.wait(lock, [&] { return g_engine.released > released; });
            // Picture 0 is done when aus is 1, picture 1 when it is 2. If the picture came back
            // and aus is still i, it produced no access unit and goes round again.
            if (g_engine.aus == i + 1) {
                break;
            }
            retries++; /* dropped at the channel's input: handed in again */
        }
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    fns.destroy(&r);
    (*figures)["ms_per_picture"] = ms / kFrames;
    (*figures)["kbit_per_picture"] = g_engine.bytes * 8.0 / 1000.0 / kFrames;
    (*figures)["input_retries"] = retries;
    return g_engine.aus == kFrames;
}

/* The first count pictures of clip in graphic buffers; the caller deletes them. */
std::vector<OsvGraphicBuffer *> Pictures(const std::vector<u8> &clip, u32 count)
{
    std::vector<OsvGraphicBuffer *> pictures;
    for (u32 i = 0; i < count; i++) {
        OsvGraphicBuffer *b = new OsvGraphicBuffer(kW, kH, kH, NUVI_VIDEO_VLINK_FORMAT_I420);
        u8 *p[3];
        b->GetImageAddr(p);
        // A single copy fills all three planes. This holds only while the buffer keeps Y, U and V
        // back to back from p[0] with rows of kW bytes, as the clip does.
        std::memcpy(p[0], clip.data() + kFrameSize * i, kFrameSize);
        pictures.push_back(b);
    }
    return pictures;
}

void RunClip(benchmark::State &state, const std::vector<u8> &clip)
{
    if (clip.empty()) {
        state.SkipWithError("the clip cannot be made (ffmpeg)");
        return;
    }
    // Made once and shared by all repetitions, so copying the pictures into graphic buffers is not
    // in the plug-in's time.
    const std::vector<OsvGraphicBuffer *> pictures = Pictures(clip, kFrames);
    bench::Pair pair;
    pair.nameA = "plugin";
    pair.a = [&](bench::Figures *figures, std::string *error) { return PluginEncode(pictures, figures, error); };
    pair.nameB = "library";
    pair.b = [&](bench::Figures *figures, std::string *error) { return BareEncode(clip, figures, error); };
    pair.repetitions = 3;
    pair.warmups = 1;
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    for (OsvGraphicBuffer *b : pictures) {
        delete b;
    }
}

// 200 runs of 5 pictures give up to 1000 delays for the median and the maximum.
const u32 kRuns = 200;
const u32 kRunPictures = 5;

/* One run: a new channel, five pictures handed in one at a time, deleted.
 * The delay of each picture's access unit in ms goes to *delays; a picture
 * handed back without one counts in *withoutAu. */
bool FivePictureRun(const PluginFns &fns, const std::vector<OsvGraphicBuffer *> &pictures,
                    std::vector<double> *delays, u32 *withoutAu, std::string *error)
{
    NuviVideoEncAdaptInfo r = Record(2);
    if (fns.create(&r) != 0 || fns.update(&r) != 0) {
        *error = "the channel does not start";
        return false;
    }
    // The plug-in gets pointers into this array, so it has to live until destroy has run; once
    // pictures are going in, every path below reaches that call.
    NuviVideoCodecImgInfo images[kRunPictures] = {};
    // 1000000 / 60 + 1000 = 17666 microseconds, one millisecond more than the 60 a second
    // interval, so that pictures are not handed in faster than the channel's rate.
    const auto spacing = std::chrono::microseconds(1000000 / 60 + 1000);
    // Set one spacing into the past so that the first picture goes in without a sleep.
    auto last = std::chrono::steady_clock::now() - spacing;
    bool ok = true;
    for (u32 i = 0; i < kRunPictures && ok; i++) {
        images[i].videoFrame = pictures[i];
        std::this_thread::sleep_until(last + spacing);
        u32 released, aus;
        {
            std::lock_guard<std::mutex> guard(g_engine.lock);
            // The counters are not reset between runs, so each picture is judged by how they
            // change from these values.
            released = g_engine.released;
            aus = g_engine.aus;
        }
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (fns.image(&r, &images[i]) != 0) {
            if (std::chrono::steady_clock::now() > bound) {
                *error = "picture " + std::to_string(i) + " refused for 10 s";
                ok = false;
                break;
            }
            std::this_thread::yield(); /* the encode loop is starting */
        }
        if (!ok) {
            break;
        }
        // Taken once the picture has been accepted, so time spent in refused calls is not part of
        // the delay. It is also the base for the next picture's spacing.
        last = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(g_engine.lock);
        if (!g_engine.changed.wait_for(lock, std::chrono::seconds(10), [&] { return g_engine.released > released; })) {
            *error = "picture " + std::to_string(i) + " taken and not handed back within 10 s";
            ok = false;
        } else if (g_engine.aus == aus) {
            (*withoutAu)++;
        } else {
            delays->push_back(std::chrono::duration<double, std::milli>(g_engine.lastAu - last).count());
        }
    }
    fns.destroy(&r);
    return ok;
}

void BM_PluginFivePictureRuns1080p(benchmark::State &state)
{
    const std::vector<u8> clip = NaturalClip();
    if (clip.empty()) {
        state.SkipWithError("the clip cannot be made (ffmpeg)");
        return;
    }
    PluginFns fns;
    std::string error;
    if (!OpenPlugin(&fns, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::vector<OsvGraphicBuffer *> pictures = Pictures(clip, kRunPictures);
    std::vector<double> delays;
    u32 withoutAu = 0;
    bool ok = true;
    for (auto _ : state) {
        // The first failing run ends the loop, and its message is reported after the pictures are
        // freed.
        for (u32 run = 0; run < kRuns && ok; run++) {
            ok = FivePictureRun(fns, pictures, &delays, &withoutAu, &error);
        }
    }
    for (OsvGraphicBuffer *b : pictures) {
        delete b;
    }
    if (!ok) {
        state.SkipWithError(error.c_str());
        return;
    }
    double load[1] = { 0 };
    getloadavg(load, 1);
    const double slowest = delays.empty() ? 0.0 : bench::Quantile(delays, 1.0);
    state.counters["slowest_au_ms"] = slowest;
    state.counters["p50_au_ms"] = bench::Median(delays);
    state.counters["pictures_without_au"] = withoutAu;
    // Needs both conditions: if no picture gave an access unit, delays is empty and slowest is
    // 0.0, yet withoutAu keeps the flag at 0.
    state.counters["all_within_1s"] = withoutAu == 0 && slowest < 1000.0 ? 1 : 0;
    state.counters["load_1min"] = load[0];
    std::printf("%u runs of %u pictures: slowest access unit %.1f ms after its picture, median %.1f ms, "
                "%u pictures without one, load %.1f\n",
                kRuns, kRunPictures, slowest, bench::Median(delays), withoutAu, load[0]);
}

void BM_PluginVsLibrary1080pNatural(benchmark::State &state) { RunClip(state, NaturalClip()); }
void BM_PluginVsLibrary1080pScreen(benchmark::State &state) { RunClip(state, ScreenClip()); }

}  // namespace

// One iteration is enough because RunPair and the five-picture loop do their own repetitions.
BENCHMARK(BM_PluginVsLibrary1080pNatural)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PluginVsLibrary1080pScreen)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PluginFivePictureRuns1080p)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

NUVI_BENCH_MAIN();
