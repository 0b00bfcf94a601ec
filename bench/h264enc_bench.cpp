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
// --bframes 0 --ref 1 beside the P-picture cases, interleaved repetition by
// repetition (bench_pair.h); both code the clip's pictures in order, once.
// tools/h264enc-speed adds the PSNR of both encoders' streams. After each of
// our repetitions ffmpeg decodes the stream we made: every picture it shows
// must equal our reconstruction (luma, compared by hash), and x264 must
// report every picture coded.
#include <benchmark/benchmark.h>
#include <math.h>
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
// The stream of the running encode, NAL units as the encoder hands them out.
std::vector<uint8_t> *g_stream = nullptr;
void Stream(uint32_t, uint32_t, IQZ264E_NAL *nal) {
  if (g_stream != nullptr && nal != nullptr && nal->pucNalData != nullptr) {
    g_stream->insert(g_stream->end(), nal->pucNalData, nal->pucNalData + nal->NalSize);
  }
}

uint64_t HashLuma(const uint8_t *y, ptrdiff_t stride) {
  uint64_t h = 1469598103934665603ull;
  for (int row = 0; row < kH; row++) {
    const uint8_t *p = y + row * stride;
    for (int x = 0; x < kW; x++) {
      h = (h ^ p[x]) * 1099511628211ull;
    }
  }
  return h;
}

// ffmpeg's decode of stream: each picture's luma equals the reconstruction
// whose hash is in recon, and there are as many.
bool DecodesToReconstruction(const std::vector<uint8_t> &stream, const std::vector<uint64_t> &recon,
                             std::string *error) {
  const std::string path = DataPath("ours_check.264");
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(stream.data()), static_cast<std::streamsize>(stream.size()));
    if (!f) {
      *error = "cannot write " + path;
      return false;
    }
  }
  const std::string cmd = "ffmpeg -nostdin -loglevel error -threads 1 -i '" + path +
                          "' -f rawvideo -pix_fmt yuv420p - 2>/dev/null";
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) {
    *error = "ffmpeg could not be started";
    return false;
  }
  std::vector<uint8_t> frame(kFrameSize);
  size_t shown = 0;
  bool same = true;
  while (fread(frame.data(), 1, frame.size(), p) == frame.size()) {
    if (shown >= recon.size() || HashLuma(frame.data(), kW) != recon[shown]) {
      same = false;
    }
    shown++;
  }
  const int status = pclose(p);
  remove(path.c_str());
  if (status != 0 || shown != recon.size() || !same) {
    *error = "ffmpeg shows " + std::to_string(shown) + " pictures of " + std::to_string(recon.size()) +
             (same ? "" : ", not all equal to our reconstruction");
    return false;
  }
  return true;
}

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

constexpr int kRepetitions = 3;

// One encode of every picture of the case's clip, in order, on a fresh
// encoder: frames per second of the encode calls, bits per frame, luma PSNR
// of the reconstruction; then the stream checked by ffmpeg's decode.
bool OurEncode(const Case &cs, bench::Figures *figures, std::string *error) {
  const std::vector<uint8_t> &clip = *cs.clip;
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
    *error = "create failed";
    return false;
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
    *error = "control failed";
    return false;
  }
  std::vector<uint8_t> stream;
  stream.reserve(clip.size() / 4);
  std::vector<uint64_t> recon;
  g_stream = &stream;
  double bytes = 0;
  double sse = 0;
  std::chrono::steady_clock::duration spent{};
  bool ok = true;
  for (int i = 0; i < clipFrames; i++) {
    const uint8_t *src = clip.data() + static_cast<size_t>(i) * kFrameSize;
    IQZ264E_INARGS in;
    memset(&in, 0, sizeof(in));
    in.pucY = const_cast<uint8_t *>(src);
    in.pucU = in.pucY + static_cast<size_t>(kW) * kH;
    in.pucV = in.pucU + static_cast<size_t>(kW) * kH / 4;
    IQZ264E_OUTARGS out;
    const auto start = std::chrono::steady_clock::now();
    const uint32_t ret = IQZ264E_Encode(h, &in, &out);
    spent += std::chrono::steady_clock::now() - start;
    if (ret != QZ264E_OK || out.uiFrameBytes == 0) {
      *error = "encode failed at picture " + std::to_string(i);
      ok = false;
      break;
    }
    bytes += out.uiFrameBytes;
    sse += LumaSse(src, out);
    recon.push_back(HashLuma(out.pucRecY, out.iRecStrideY));
  }
  g_stream = nullptr;
  IQZ264E_Delete(h);
  if (!ok || !DecodesToReconstruction(stream, recon, error)) {
    return false;
  }
  const double mse = sse / (static_cast<double>(clipFrames) * kW * kH);
  (*figures)["fps"] = clipFrames / std::chrono::duration<double>(spent).count();
  (*figures)["bits_per_frame"] = bytes * 8 / clipFrames;
  (*figures)["psnr_y"] = mse > 0 ? 10 * log10(255.0 * 255.0 / mse) : 99.0;
  return true;
}

// x264 on the clip at path with its options opts: the encode fps it
// reports (process start-up left out); it must report every picture coded.
bool X264Encode(const std::string &path, int frames, const std::string &opts, bench::Figures *figures,
                std::string *error) {
  const std::string cmd = "x264 --no-progress --preset veryfast --tune zerolatency --threads 1 " + opts +
                          " --input-res 1920x1080 -o /dev/null '" + path + "' 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) {
    *error = "x264 could not be started";
    return false;
  }
  double fps = -1;
  int coded = -1;
  char line[512];
  while (fgets(line, sizeof(line), p) != nullptr) {
    const char *at = strstr(line, "encoded ");
    const char *f = at != nullptr ? strstr(at, " frames, ") : nullptr;
    if (f != nullptr) {
      coded = atoi(at + 8);
      fps = atof(f + 9);
    }
  }
  if (pclose(p) != 0 || fps <= 0) {
    *error = "x264 did not encode the clip";
    return false;
  }
  if (coded != frames) {
    *error = "x264 coded " + std::to_string(coded) + " of " + std::to_string(frames) + " pictures";
    return false;
  }
  (*figures)["fps"] = fps;
  return true;
}

// Ours (A) against x264 (B) on the same clip.
void EncodeVsX264(benchmark::State &state, const Case &cs, const std::string &path, const std::string &x264Opts) {
  if (cs.clip->empty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  const int frames = static_cast<int>(cs.clip->size() / kFrameSize);
  bench::Pair pair;
  pair.nameA = "ours";
  pair.a = [&](bench::Figures *figures, std::string *error) { return OurEncode(cs, figures, error); };
  pair.nameB = "x264";
  pair.b = [&](bench::Figures *figures, std::string *error) {
    return X264Encode(path, frames, x264Opts, figures, error);
  };
  pair.repetitions = kRepetitions;
  for (auto _ : state) {
    (void)bench::RunPair(state, pair);
  }
}

// x264 beside the intra cases: the same clip and QP, every picture an IDR;
// beside the P-picture cases: the same clips and bit rates, one reference,
// no B pictures.
std::string X264IntraOpts(int64_t qp) { return "--keyint 1 --qp " + std::to_string(qp); }
std::string X264POpts(int64_t kbps) { return "--bframes 0 --ref 1 --bitrate " + std::to_string(kbps); }

void BM_EncodeIntra1080pBaselineVsX264(benchmark::State &state) {
  EncodeVsX264(state, {&Clip(), 66, 0, static_cast<int>(state.range(0)), 0}, ClipPath(), X264IntraOpts(state.range(0)));
}
void BM_EncodeIntra1080pHigh8x8VsX264(benchmark::State &state) {
  EncodeVsX264(state, {&Clip(), 100, 1, static_cast<int>(state.range(0)), 0}, ClipPath(),
               X264IntraOpts(state.range(0)));
}
void BM_EncodeP1080pScreenVsX264(benchmark::State &state) {
  EncodeVsX264(state, {&ScreenClip(), 100, 1, 0, static_cast<int>(state.range(0))},
               DataPath("screen_1080p_60_i420.yuv"), X264POpts(state.range(0)));
}
void BM_EncodeP1080pNaturalVsX264(benchmark::State &state) {
  EncodeVsX264(state, {&NaturalClip(), 100, 1, 0, static_cast<int>(state.range(0))},
               DataPath("testsrc2_1080p_60_i420.yuv"), X264POpts(state.range(0)));
}

BENCHMARK(BM_EncodeIntra1080pBaselineVsX264)->Arg(22)->Arg(26)->Arg(32)->Iterations(1)->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeIntra1080pHigh8x8VsX264)->Arg(26)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeP1080pScreenVsX264)->Arg(1000)->Arg(2000)->Arg(4000)->Iterations(1)->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeP1080pNaturalVsX264)->Arg(1000)->Arg(2000)->Arg(4000)->Iterations(1)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
