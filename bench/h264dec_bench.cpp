// H.264 decoder speed: 1080p x264 streams (Baseline CAVLC, High CABAC with
// 8x8 transforms) decoded single-threaded, one NAL unit per call, with the
// frames per second as a counter. The streams are made once by ffmpeg and
// x264 into the build tree (bench_data/); without those programs the cases
// report an error. Each is interleaved repetition by repetition
// (bench_pair.h) with ffmpeg's decoder on the same stream, one thread, with
// and without its assembly. Every picture we decode is compared, off the
// clock, with ffmpeg's decode of the stream (made once beside it); ffmpeg
// must report every frame.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_main.h"
#include "bench_pair.h"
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

constexpr int kRepetitions = 5;

// ffmpeg's decode of file as planar 4:2:0 frames, made once beside it; empty
// when it cannot be made.
std::vector<uint8_t> Reference(const std::string &file) {
  const std::string yuv = file + ".ref.yuv";
  struct stat st;
  if (stat(yuv.c_str(), &st) != 0 &&
      !bench::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-threads", "1", "-y", "-i", file, "-f",
                          "rawvideo", "-pix_fmt", "yuv420p", yuv})) {
    return {};
  }
  std::ifstream f(yuv, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The picture o equals frame index of reference.
bool SameAsReference(const IQZ264D_OUTARGS &o, const std::vector<uint8_t> &reference, int index, std::string *error) {
  const size_t w = o.uiWidth;
  const size_t h = o.uiHeight;
  const size_t frame = w * h * 3 / 2;
  if (w == 0 || h == 0 || reference.size() < frame * static_cast<size_t>(index + 1)) {
    *error = "picture " + std::to_string(index) + " has no reference (" + std::to_string(w) + "x" + std::to_string(h) + ")";
    return false;
  }
  const uint8_t *ref = reference.data() + frame * static_cast<size_t>(index);
  const struct {
    const uint8_t *plane;
    size_t width, height, stride, offset;
  } planes[] = {
      {o.pY, w, h, o.uiStride, 0},
      {o.pU, w / 2, h / 2, o.uiStride / 2, w * h},
      {o.pV, w / 2, h / 2, o.uiStride / 2, w * h + w * h / 4},
  };
  for (const auto &p : planes) {
    for (size_t y = 0; y < p.height; y++) {
      if (memcmp(p.plane + y * p.stride, ref + p.offset + y * p.width, p.width) != 0) {
        *error = "picture " + std::to_string(index) + " differs from ffmpeg's in row " + std::to_string(y);
        return false;
      }
    }
  }
  return true;
}

// One decode of the stream on a new decoder; frames per second of the
// decode calls alone, every picture checked between them.
bool OurDecode(const std::vector<std::vector<uint8_t>> &nals, const std::vector<uint8_t> &reference,
               bench::Figures *figures, std::string *error) {
  IQZ264D_INIT_PARAM init = {0, 30, 0, Alloc, Release, Log};
  IQZ264D_HANDLE h = nullptr;
  if (IQZ264D_Create(&h, &init) != QZ264D_OK) {
    *error = "the decoder was not made";
    return false;
  }
  int out = 0;
  bool ok = true;
  std::chrono::steady_clock::duration spent{};
  for (const std::vector<uint8_t> &n : nals) {
    IQZ264D_INARGS in = {const_cast<uint8_t *>(n.data()), static_cast<int32_t>(n.size()), 1};
    IQZ264D_OUTARGS o;
    const auto start = std::chrono::steady_clock::now();
    const uint32_t ret = IQZ264D_Decode(h, &in, &o);
    spent += std::chrono::steady_clock::now() - start;
    if (ret == QZ264D_OK && o.bFrameOut) {
      if (!SameAsReference(o, reference, out, error)) {
        ok = false;
        break;
      }
      out++;
    }
  }
  IQZ264D_Delete(h);
  if (ok && out != kFrames) {
    *error = "the decoder returned " + std::to_string(out) + " of " + std::to_string(kFrames) + " frames";
    ok = false;
  }
  if (ok) {
    (*figures)["fps"] = kFrames / std::chrono::duration<double>(spent).count();
  }
  return ok;
}

// ffmpeg's decoder on the same file, one thread, with or without its
// assembly; the time is the real time ffmpeg's -benchmark reports for its
// decode (process start-up left out), and it must report every frame.
bool PeerDecode(const std::string &file, bool asm_, bench::Figures *figures, std::string *error) {
  const std::string cmd = std::string("ffmpeg -nostdin -threads 1 ") + (asm_ ? "" : "-cpuflags 0 ") +
                          "-benchmark -i '" + file + "' -f null - 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) {
    *error = "ffmpeg could not be started";
    return false;
  }
  double rtime = -1;
  int frames = -1;
  char line[512];
  while (fgets(line, sizeof(line), p) != nullptr) {
    // Progress lines end in a carriage return: every "frame=" of the line.
    for (const char *at = strstr(line, "frame="); at != nullptr; at = strstr(at + 6, "frame=")) {
      frames = atoi(at + 6);
    }
    const char *at = strstr(line, "rtime=");
    if (at != nullptr) {
      rtime = atof(at + 6);
    }
  }
  if (pclose(p) != 0 || rtime <= 0) {
    *error = "ffmpeg did not decode the stream";
    return false;
  }
  if (frames != kFrames) {
    *error = "ffmpeg decoded " + std::to_string(frames) + " of " + std::to_string(kFrames) + " frames";
    return false;
  }
  (*figures)["fps"] = kFrames / rtime;
  return true;
}

// Ours (A) against ffmpeg (B) on one stream.
void DecodeVsFfmpeg(benchmark::State &state, const std::string &name, const std::vector<std::string> &opts,
                    bool asm_) {
  const std::vector<std::vector<uint8_t>> nals = Stream(name, opts);
  const std::string file = StreamFile(name, opts);
  const std::vector<uint8_t> reference = file.empty() ? std::vector<uint8_t>() : Reference(file);
  if (nals.empty() || reference.empty()) {
    state.SkipWithError("ffmpeg or x264 could not make the stream or its reference");
    return;
  }
  bench::Pair pair;
  pair.nameA = "ours";
  pair.a = [&](bench::Figures *figures, std::string *error) { return OurDecode(nals, reference, figures, error); };
  pair.nameB = asm_ ? "ffmpeg" : "ffmpeg_noasm";
  pair.b = [&](bench::Figures *figures, std::string *error) { return PeerDecode(file, asm_, figures, error); };
  pair.repetitions = kRepetitions;
  for (auto _ : state) {
    (void)bench::RunPair(state, pair);
  }
}

const std::vector<std::string> kBaseline = {"--profile", "baseline"};
const std::vector<std::string> kHigh = {"--profile", "high", "--8x8dct"};

void BM_Decode1080pBaselineVsFfmpeg(benchmark::State &state) {
  DecodeVsFfmpeg(state, "baseline_1080p", kBaseline, true);
}
void BM_Decode1080pBaselineVsFfmpegNoAsm(benchmark::State &state) {
  DecodeVsFfmpeg(state, "baseline_1080p", kBaseline, false);
}
void BM_Decode1080pHighVsFfmpeg(benchmark::State &state) { DecodeVsFfmpeg(state, "high8x8_1080p", kHigh, true); }
void BM_Decode1080pHighVsFfmpegNoAsm(benchmark::State &state) {
  DecodeVsFfmpeg(state, "high8x8_1080p", kHigh, false);
}

BENCHMARK(BM_Decode1080pBaselineVsFfmpeg)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode1080pBaselineVsFfmpegNoAsm)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode1080pHighVsFfmpeg)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode1080pHighVsFfmpegNoAsm)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
