// H.264 encoder speed at 1080p, one slice thread, with frames per second,
// bits per frame and the luma PSNR of the reconstruction (what any decoder
// shows) as counters:
// - intra-only pictures of ffmpeg's testsrc2 at a fixed QP, beside x264
//   (--preset veryfast --tune zerolatency --keyint 1 --threads 1) on the
//   same clip at the same QP;
// - P pictures under rate control (type 0, one IDR picture, High profile)
//   at 1, 2 and 4 Mbit/s on screen content (a slide with a scrolling
//   terminal and a moving video window, drawn by ffmpeg) and on natural
//   content (testsrc2), played forwards and backwards so that the pictures
//   never jump.
// The clips are made once into the build tree (bench_data/); without
// ffmpeg the cases report an error. x264 (--preset veryfast --tune
// zerolatency --threads 1) runs beside every case on the same clip: at the
// same QP with --keyint 1 beside the intra cases, at the same bit rate with
// --bframes 0 --ref 1 beside the P-picture cases. tools/h264enc-speed adds
// the PSNR of both encoders' streams.
#include <benchmark/benchmark.h>
#include <math.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_main.h"
#include "bench_spawn.h"
#include "qz264e_api.h"

namespace {

const int kW = 1920;
const int kH = 1080;
const int kFrames = 30;
const int kPFrames = 60;
const size_t kFrameSize = static_cast<size_t>(kW) * kH * 3 / 2;

std::string DataPath(const std::string &name) { return std::string(NUVI_BENCH_DATA_DIR) + "/" + name; }
std::string ClipPath() { return DataPath("testsrc2_1080p_i420.yuv"); }

// The clip at path, made by ffmpeg with the given arguments (input side)
// when it is not there yet; empty when it cannot be made or is not frames
// pictures long.
std::vector<uint8_t> LoadClip(const std::string &path, int frames, const std::vector<std::string> &source) {
  mkdir(NUVI_BENCH_DATA_DIR, 0755);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    args.insert(args.end(), source.begin(), source.end());
    args.insert(args.end(), {"-frames:v", std::to_string(frames), "-pix_fmt", "yuv420p", "-f", "rawvideo", path});
    if (!bench::RunProgram(args)) {
      remove(path.c_str());
      return std::vector<uint8_t>();
    }
  }
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (s.size() != kFrameSize * static_cast<size_t>(frames)) {
    s.clear();
  }
  return s;
}

// kFrames raw I420 pictures of testsrc2; empty when the clip cannot be made.
const std::vector<uint8_t> &Clip() {
  static const std::vector<uint8_t> clip =
      LoadClip(ClipPath(), kFrames, {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30"});
  return clip;
}

// kPFrames pictures of testsrc2 for the P-picture cases.
const std::vector<uint8_t> &NaturalClip() {
  static const std::vector<uint8_t> clip = LoadClip(DataPath("testsrc2_1080p_60_i420.yuv"), kPFrames,
                                                    {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30"});
  return clip;
}

bool WriteText(const std::string &path, const std::string &text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  return static_cast<bool>(f);
}

// kPFrames pictures of screen content: a still slide, a terminal whose
// lines scroll up by 2 pixels a picture and a small moving testsrc2 window
// (the same scene as tools/h264enc-speed).
const std::vector<uint8_t> &ScreenClip() {
  static const std::vector<uint8_t> clip = [] {
    mkdir(NUVI_BENCH_DATA_DIR, 0755);
    std::string slide;
    std::string log;
    char line[128];
    for (int i = 1; i <= 14; i++) {
      snprintf(line, sizeof(line), "  %2d. Release %d.%d: connection setup, media path, layout change %d\n", i,
               i / 5 + 3, i % 5, i * 7);
      slide += line;
    }
    for (int i = 1; i <= 44; i++) {
      snprintf(line, sizeof(line), "%04d  rtp seq=%05d ts=%08d len=%4d ok\n", i, i * 37 % 65536, i * 3000,
               900 + i * 13 % 400);
      log += line;
    }
    const std::string slidePath = DataPath("screen_slide.txt");
    const std::string logPath = DataPath("screen_log.txt");
    if (!WriteText(slidePath, slide) || !WriteText(logPath, log)) {
      return std::vector<uint8_t>();
    }
    const std::string graph =
        "[0:v]drawbox=x=0:y=0:w=1920:h=96:color=0x23408E:t=fill,"
        "drawtext=font=DejaVu Sans:text=Quarterly platform review:fontsize=56:fontcolor=white:x=60:y=20,"
        "drawtext=font=DejaVu Sans:textfile=" + slidePath +
        ":expansion=none:fontsize=30:line_spacing=18:fontcolor=0x202020:x=60:y=140[bg];"
        "[1:v]drawtext=font=DejaVu Sans Mono:textfile=" + logPath +
        ":expansion=none:fontsize=20:line_spacing=6:fontcolor=0x9FE0A0:x=20:y=860-t*60[term];"
        "[bg][term]overlay=x=1180:y=130[a];[a][2:v]overlay=x='60+mod(t*90\\,600)':y=820";
    return LoadClip(DataPath("screen_1080p_60_i420.yuv"), kPFrames,
                    {"-f", "lavfi", "-i", "color=c=0xF4F4F0:s=1920x1080:r=30", "-f", "lavfi", "-i",
                     "color=c=0x1E1E1E:s=700x900:r=30", "-f", "lavfi", "-i", "testsrc2=s=480x240:r=30",
                     "-filter_complex", graph});
  }();
  return clip;
}

void *Alloc(uint32_t, uint32_t size) { return malloc(size); }
void Release(uint32_t, void *p) { free(p); }
void Log(uint32_t, int32_t, const char *, ...) {}
void Stream(uint32_t, uint32_t, IQZ264E_NAL *) {}

double LumaSse(const uint8_t *src, const IQZ264E_OUTARGS &o) {
  double sse = 0;
  for (int y = 0; y < kH; y++) {
    const uint8_t *a = src + static_cast<size_t>(y) * kW;
    const uint8_t *b = o.pucRecY + static_cast<ptrdiff_t>(y) * o.iRecStrideY;
    for (int x = 0; x < kW; x++) {
      double d = static_cast<double>(a[x]) - b[x];
      sse += d * d;
    }
  }
  return sse;
}

// What one case codes: the clip, the profile (High: CABAC), the 8x8
// transform, and either a fixed QP (intra only) or a bit rate in kbit/s
// (rate control type 0, P pictures after the first).
struct Case {
  const std::vector<uint8_t> *clip;
  int profile;
  int dct8x8;
  int qp;
  int kbps;
};

// Picture i of an endless run over a clip of n pictures, played forwards
// and then backwards: 0 .. n-1, n-2 .. 1, 0 ..
int PingPong(int64_t i, int n) {
  if (n < 2) {
    return 0;
  }
  const int64_t period = 2 * (n - 1);
  const int64_t k = i % period;
  return static_cast<int>(k < n ? k : period - k);
}

void Encode(benchmark::State &state, const Case &cs) {
  const std::vector<uint8_t> &clip = *cs.clip;
  if (clip.empty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  const int clipFrames = static_cast<int>(clip.size() / kFrameSize);
  int32_t cpus[1] = {0};
  IQZ264E_INIT_PARAM init;
  memset(&init, 0, sizeof(init));
  init.iMaxWidth = kW;
  init.iMaxHeight = kH;
  init.iRefNum = 1;
  init.iSliceThreads = 1;
  init.mallocFxn = Alloc;
  init.freeFxn = Release;
  init.logFxn = Log;
  init.streamFxn = Stream;
  init.pCpuList = cpus;
  init.uiCpuNum = 1;
  init.iShortTermRefFrmCnt = 1;
  IQZ264E_HANDLE h = nullptr;
  if (IQZ264E_Create(&h, &init) != QZ264E_OK) {
    state.SkipWithError("create failed");
    return;
  }
  IQZ264E_CTRL_PARAM c;
  memset(&c, 0, sizeof(c));
  c.iQuality = 1;
  c.iImgWidth = kW;
  c.iImgHeight = kH;
  c.iImgStride = kW;
  c.fFrameRate = 30.0f;
  c.eProfile = cs.profile;
  c.bCabac = cs.profile == 100 ? 1 : 0;
  c.bDct8x8 = cs.dct8x8;
  // the encoder plug-in's fixed settings, as qz264e codes
  c.fPeakRatio = 2.0f;
  c.fSkipThresh = 0.0f;
  c.iFMEThresh = 20;
  c.bSkipFmeSmallP = 1;
  c.bBlackBorderFast = 1;
  if (cs.kbps > 0) {
    c.iBitRate = c.iMaxBitRate = cs.kbps;
    c.eRcType = static_cast<IQZ264E_RC_TYPE>(0);
  } else {
    c.iBitRate = c.iMaxBitRate = 8000;
    c.iMinQP = c.iMaxQP = cs.qp;
  }
  if (IQZ264E_Control(h, IQZVIDEO_ALG_CMD_SET, &c) != QZ264E_OK) {
    IQZ264E_Delete(h);
    state.SkipWithError("control failed");
    return;
  }
  int64_t frames = 0;
  double bytes = 0;
  double sse = 0;
  for (auto _ : state) {
    const int next = cs.kbps > 0 ? PingPong(frames, clipFrames) : static_cast<int>(frames % clipFrames);
    const uint8_t *src = clip.data() + static_cast<size_t>(next) * kFrameSize;
    IQZ264E_INARGS in;
    memset(&in, 0, sizeof(in));
    in.pucY = const_cast<uint8_t *>(src);
    in.pucU = in.pucY + static_cast<size_t>(kW) * kH;
    in.pucV = in.pucU + static_cast<size_t>(kW) * kH / 4;
    IQZ264E_OUTARGS out;
    if (IQZ264E_Encode(h, &in, &out) != QZ264E_OK) {
      state.SkipWithError("encode failed");
      break;
    }
    state.PauseTiming();
    bytes += out.uiFrameBytes;
    sse += LumaSse(src, out);
    state.ResumeTiming();
    frames++;
  }
  IQZ264E_Delete(h);
  if (frames == 0) {
    return;
  }
  const double mse = sse / (static_cast<double>(frames) * kW * kH);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["bits_per_frame"] = bytes * 8 / frames;
  if (cs.kbps > 0) {
    state.counters["kbit_per_s"] = bytes * 8 * 30 / frames / 1000;
  }
  state.counters["psnr_y"] = mse > 0 ? 10 * log10(255.0 * 255.0 / mse) : 99.0;
}

// The peer on a clip of frames pictures with x264's options opts: the
// iteration time is the encode time x264 reports (its fps), process
// start-up left out.
void X264Encode(benchmark::State &state, bool haveClip, const std::string &path, int frames, const std::string &opts) {
  if (!haveClip) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  const std::string cmd = "x264 --no-progress --preset veryfast --tune zerolatency --threads 1 " + opts +
                          " --input-res 1920x1080 -o /dev/null '" + path + "' 2>&1";
  int64_t coded = 0;
  for (auto _ : state) {
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
      state.SkipWithError("x264 could not be started");
      return;
    }
    double fps = -1;
    char line[512];
    while (fgets(line, sizeof(line), p) != nullptr) {
      const char *at = strstr(line, "encoded ");
      const char *f = at != nullptr ? strstr(at, " frames, ") : nullptr;
      if (f != nullptr) {
        fps = atof(f + 9);
      }
    }
    if (pclose(p) != 0 || fps <= 0) {
      state.SkipWithError("x264 did not encode the clip");
      return;
    }
    state.SetIterationTime(frames / fps);
    coded += frames;
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(coded), benchmark::Counter::kIsRate);
}

// x264 beside the intra cases: the same clip and QP, every picture an IDR.
void BM_X264EncodeIntra1080p(benchmark::State &state) {
  X264Encode(state, !Clip().empty(), ClipPath(), kFrames, "--keyint 1 --qp " + std::to_string(state.range(0)));
}

// x264 beside the P-picture cases: the same clips and bit rates, one
// reference, no B pictures.
std::string X264POpts(int64_t kbps) { return "--bframes 0 --ref 1 --bitrate " + std::to_string(kbps); }
void BM_X264EncodeP1080pScreen(benchmark::State &state) {
  X264Encode(state, !ScreenClip().empty(), DataPath("screen_1080p_60_i420.yuv"), kPFrames, X264POpts(state.range(0)));
}
void BM_X264EncodeP1080pNatural(benchmark::State &state) {
  X264Encode(state, !NaturalClip().empty(), DataPath("testsrc2_1080p_60_i420.yuv"), kPFrames,
             X264POpts(state.range(0)));
}

void BM_EncodeIntra1080pBaseline(benchmark::State &state) {
  Encode(state, {&Clip(), 66, 0, static_cast<int>(state.range(0)), 0});
}
void BM_EncodeIntra1080pHigh8x8(benchmark::State &state) {
  Encode(state, {&Clip(), 100, 1, static_cast<int>(state.range(0)), 0});
}
void BM_EncodeP1080pScreen(benchmark::State &state) {
  Encode(state, {&ScreenClip(), 100, 1, 0, static_cast<int>(state.range(0))});
}
void BM_EncodeP1080pNatural(benchmark::State &state) {
  Encode(state, {&NaturalClip(), 100, 1, 0, static_cast<int>(state.range(0))});
}

BENCHMARK(BM_EncodeIntra1080pBaseline)->Arg(22)->Arg(26)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeIntra1080pHigh8x8)->Arg(26)->Unit(benchmark::kMillisecond)->UseRealTime();
// Iterations start from a fresh encoder, so the first IDR picture and the
// rate control's settling are part of every run.
BENCHMARK(BM_EncodeP1080pScreen)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(120);
BENCHMARK(BM_EncodeP1080pNatural)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(120);
BENCHMARK(BM_X264EncodeIntra1080p)->Arg(22)->Arg(26)->Arg(32)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_X264EncodeP1080pScreen)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_X264EncodeP1080pNatural)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

NUVI_BENCH_MAIN();
