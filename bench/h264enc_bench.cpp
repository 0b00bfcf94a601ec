// H.264 encoder speed: intra-only 1080p pictures at a fixed QP, one slice
// thread, with frames per second, bits per frame and the luma PSNR of the
// reconstruction (what any decoder shows) as counters. The clip (ffmpeg's
// testsrc2) is made once into the build tree (bench_data/); without ffmpeg
// the cases report an error. Beside them x264 (--preset veryfast --tune
// zerolatency --keyint 1 --threads 1) on the same clip at the same QP;
// tools/h264enc-speed adds the PSNR of both streams.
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


std::string ClipPath() { return std::string(NUVI_BENCH_DATA_DIR) + "/testsrc2_1080p_i420.yuv"; }

// kFrames raw I420 pictures; empty when the clip cannot be made.
const std::vector<uint8_t> &Clip() {
  static const std::vector<uint8_t> clip = [] {
    std::string dir = std::string(NUVI_BENCH_DATA_DIR);
    mkdir(dir.c_str(), 0755);
    std::string path = ClipPath();
    struct stat st;
    if (stat(path.c_str(), &st) != 0 &&
        !bench::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
              "testsrc2=size=1920x1080:rate=30", "-frames:v", std::to_string(kFrames), "-pix_fmt", "yuv420p", "-f",
              "rawvideo", path})) {
      return std::vector<uint8_t>();
    }
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (s.size() != static_cast<size_t>(kW) * kH * 3 / 2 * kFrames) {
      s.clear();
    }
    return s;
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

void Encode(benchmark::State &state, int profile, int dct8x8) {
  const int qp = static_cast<int>(state.range(0));
  const std::vector<uint8_t> &clip = Clip();
  if (clip.empty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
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
  c.iBitRate = c.iMaxBitRate = 8000;
  c.fFrameRate = 30.0f;
  c.eProfile = profile;
  c.bDct8x8 = dct8x8;
  c.fPeakRatio = 1.0f;
  c.iMinQP = c.iMaxQP = qp;
  if (IQZ264E_Control(h, IQZVIDEO_ALG_CMD_SET, &c) != QZ264E_OK) {
    IQZ264E_Delete(h);
    state.SkipWithError("control failed");
    return;
  }
  const size_t frameSize = static_cast<size_t>(kW) * kH * 3 / 2;
  int64_t frames = 0;
  double bytes = 0;
  double sse = 0;
  int next = 0;
  for (auto _ : state) {
    const uint8_t *src = clip.data() + static_cast<size_t>(next) * frameSize;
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
    next = (next + 1) % kFrames;
  }
  IQZ264E_Delete(h);
  if (frames == 0) {
    return;
  }
  const double mse = sse / (static_cast<double>(frames) * kW * kH);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["bits_per_frame"] = bytes * 8 / frames;
  state.counters["psnr_y"] = mse > 0 ? 10 * log10(255.0 * 255.0 / mse) : 99.0;
}

// The peer on the same clip and QP: the iteration time is the encode time
// x264 reports (its fps), process start-up left out.
void BM_X264EncodeIntra1080p(benchmark::State &state) {
  const int qp = static_cast<int>(state.range(0));
  if (Clip().empty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  const std::string cmd = "x264 --no-progress --preset veryfast --tune zerolatency --keyint 1 --threads 1 --qp " +
                          std::to_string(qp) + " --input-res 1920x1080 -o /dev/null '" + ClipPath() + "' 2>&1";
  int64_t frames = 0;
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
    state.SetIterationTime(kFrames / fps);
    frames += kFrames;
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_EncodeIntra1080pBaseline(benchmark::State &state) { Encode(state, 66, 0); }
void BM_EncodeIntra1080pHigh8x8(benchmark::State &state) { Encode(state, 100, 1); }

BENCHMARK(BM_EncodeIntra1080pBaseline)->Arg(22)->Arg(26)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeIntra1080pHigh8x8)->Arg(26)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X264EncodeIntra1080p)->Arg(22)->Arg(26)->Arg(32)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

NUVI_BENCH_MAIN();
