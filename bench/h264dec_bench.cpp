// H.264 decoder speed: 1080p x264 streams (Baseline CAVLC, High CABAC with
// 8x8 transforms) decoded single-threaded, one NAL unit per call, with the
// frames per second as a counter. The streams are made once by ffmpeg and
// x264 into the build tree (bench_data/); without those programs the cases
// report an error. Beside each, ffmpeg's decoder on the same stream, one
// thread, with and without its assembly.
#include <benchmark/benchmark.h>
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
#include "qz264d_annexb.h"
#include "qz264d_api.h"

namespace {


const int kFrames = 60;

// The stream's file, made once; empty when it cannot be made.
std::string StreamFile(const std::string &name, const std::vector<std::string> &opts) {
  std::string dir = std::string(NUVI_BENCH_DATA_DIR);
  mkdir(dir.c_str(), 0755);
  std::string src = dir + "/testsrc2_1080p.y4m";
  std::string out = dir + "/" + name + ".264";
  struct stat st;
  if (stat(out.c_str(), &st) != 0) {
    if (stat(src.c_str(), &st) != 0 &&
        !bench::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
              "testsrc2=size=1920x1080:rate=30", "-frames:v", std::to_string(kFrames), "-f", "yuv4mpegpipe", src})) {
      return "";
    }
    std::vector<std::string> args = {"x264", "--quiet", "--no-progress", "--bframes", "0", "--weightp", "0"};
    args.insert(args.end(), opts.begin(), opts.end());
    args.insert(args.end(), {"-o", out, src});
    if (!bench::RunProgram(args)) {
      return "";
    }
  }
  return out;
}

// The stream's NAL units, each with its start code; empty when it cannot be made.
std::vector<std::vector<uint8_t>> Stream(const std::string &name, const std::vector<std::string> &opts) {
  std::string out = StreamFile(name, opts);
  if (out.empty()) {
    return {};
  }
  std::ifstream f(out, std::ios::binary);
  std::vector<uint8_t> s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return qz264d_annexb::SplitNals(s);
}

void *Alloc(uint32_t, uint32_t size) { return malloc(size); }
void Release(uint32_t, void *p) { free(p); }
void Log(uint32_t, int32_t, const char *, ...) {}

void Decode(benchmark::State &state, const std::string &name, const std::vector<std::string> &opts) {
  std::vector<std::vector<uint8_t>> nals = Stream(name, opts);
  if (nals.empty()) {
    state.SkipWithError("ffmpeg or x264 could not make the stream");
    return;
  }
  int64_t frames = 0;
  for (auto _ : state) {
    IQZ264D_INIT_PARAM init = {0, 30, 0, Alloc, Release, Log};
    IQZ264D_HANDLE h = nullptr;
    IQZ264D_Create(&h, &init);
    int out = 0;
    for (std::vector<uint8_t> &n : nals) {
      IQZ264D_INARGS in = {n.data(), static_cast<int32_t>(n.size()), 1};
      IQZ264D_OUTARGS o;
      if (IQZ264D_Decode(h, &in, &o) == QZ264D_OK && o.bFrameOut) {
        out++;
      }
    }
    IQZ264D_Delete(h);
    if (out != kFrames) {
      state.SkipWithError("the decoder did not return every frame");
      return;
    }
    frames += out;
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

// The peer on the same file: ffmpeg's decoder, one thread, with or without
// its assembly; the iteration time is the real time ffmpeg's -benchmark
// reports for its decode (process start-up left out).
void PeerDecode(benchmark::State &state, const std::string &name, const std::vector<std::string> &opts, bool asm_) {
  std::string file = StreamFile(name, opts);
  if (file.empty()) {
    state.SkipWithError("ffmpeg or x264 could not make the stream");
    return;
  }
  std::string cmd = std::string("ffmpeg -nostdin -threads 1 ") + (asm_ ? "" : "-cpuflags 0 ") + "-benchmark -i '" +
                    file + "' -f null - 2>&1";
  int64_t frames = 0;
  for (auto _ : state) {
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
      state.SkipWithError("ffmpeg could not be started");
      return;
    }
    double rtime = -1;
    char line[512];
    while (fgets(line, sizeof(line), p) != nullptr) {
      const char *at = strstr(line, "rtime=");
      if (at != nullptr) {
        rtime = atof(at + 6);
      }
    }
    if (pclose(p) != 0 || rtime <= 0) {
      state.SkipWithError("ffmpeg did not decode the stream");
      return;
    }
    state.SetIterationTime(rtime);
    frames += kFrames;
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

const std::vector<std::string> kBaseline = {"--profile", "baseline"};
const std::vector<std::string> kHigh = {"--profile", "high", "--8x8dct"};

void BM_Decode1080pBaseline(benchmark::State &state) { Decode(state, "baseline_1080p", kBaseline); }
void BM_Decode1080pHigh(benchmark::State &state) { Decode(state, "high8x8_1080p", kHigh); }
void BM_FfmpegDecode1080pBaseline(benchmark::State &state) { PeerDecode(state, "baseline_1080p", kBaseline, true); }
void BM_FfmpegDecode1080pHigh(benchmark::State &state) { PeerDecode(state, "high8x8_1080p", kHigh, true); }
void BM_FfmpegNoAsmDecode1080pBaseline(benchmark::State &state) {
  PeerDecode(state, "baseline_1080p", kBaseline, false);
}
void BM_FfmpegNoAsmDecode1080pHigh(benchmark::State &state) { PeerDecode(state, "high8x8_1080p", kHigh, false); }

BENCHMARK(BM_Decode1080pBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegDecode1080pBaseline)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FfmpegNoAsmDecode1080pBaseline)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Decode1080pHigh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegDecode1080pHigh)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FfmpegNoAsmDecode1080pHigh)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

NUVI_BENCH_MAIN();
