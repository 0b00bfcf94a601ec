// Support of the encoder's interface and end-to-end tests: an instance with
// recording callbacks (log lines, NAL units, live blocks), default records,
// clips made by ffmpeg, and decodes by ffmpeg and by our decoder.
#ifndef QZ264E_TESTS_ENC_FLOW_SUPPORT_H
#define QZ264E_TESTS_ENC_FLOW_SUPPORT_H

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "qz264d_api.h"
#include "qz264e_api.h"

namespace qz264e_flow_test {

using ByteVec = std::vector<uint8_t>;

// What the callbacks of one channel recorded.
struct Channel {
  std::vector<std::pair<int, std::string>> log;
  std::vector<ByteVec> nals;            // each with its start code
  std::vector<IQZ264E_NAL> records;     // the records as delivered
  std::vector<uint32_t> contexts;       // slice-context argument per unit
  std::set<void *> live;                // blocks not yet released
  int64_t allocs = 0;
  int64_t failAfter = -1;               // allocation number that fails (-1 never)
};

inline std::map<uint32_t, Channel> &Channels() {
  static std::map<uint32_t, Channel> c;
  return c;
}

inline void *RecMalloc(uint32_t ch, uint32_t size) {
  Channel &c = Channels()[ch];
  if (c.failAfter >= 0 && c.allocs >= c.failAfter) {
    return nullptr;
  }
  c.allocs++;
  void *p = malloc(size);
  c.live.insert(p);
  return p;
}

inline void RecFree(uint32_t ch, void *p) {
  Channel &c = Channels()[ch];
  EXPECT_EQ(c.live.erase(p), 1u) << "a block released twice or never allocated";
  free(p);
}

inline void RecLog(uint32_t ch, int32_t level, const char *fmt, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  // Slice threads log too: one line at a time.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  Channels()[ch].log.emplace_back(level, text);
}

inline void RecStream(uint32_t ch, uint32_t ctx, IQZ264E_NAL *nal) {
  Channel &c = Channels()[ch];
  c.nals.emplace_back(nal->pucNalData, nal->pucNalData + nal->NalSize);
  c.records.push_back(*nal);
  c.contexts.push_back(ctx);
}

inline bool Logged(uint32_t ch, int level, const std::string &line) {
  for (const auto &l : Channels()[ch].log) {
    if (l.first == level && l.second == line + "\n") {
      return true;
    }
  }
  return false;
}

inline int32_t *CpuList() {
  static int32_t cpus[2] = {0, 1};
  return cpus;
}

inline IQZ264E_INIT_PARAM DefaultInit(uint32_t ch, int w, int h) {
  IQZ264E_INIT_PARAM p;
  memset(&p, 0, sizeof(p));
  p.uiChannelID = ch;
  p.iMaxWidth = w;
  p.iMaxHeight = h;
  p.iRefNum = 1;
  p.iSliceThreads = 1;
  p.mallocFxn = RecMalloc;
  p.freeFxn = RecFree;
  p.logFxn = RecLog;
  p.streamFxn = RecStream;
  p.pCpuList = CpuList();
  p.uiCpuNum = 2;
  p.iShortTermRefFrmCnt = 1;
  return p;
}

inline IQZ264E_CTRL_PARAM DefaultCtrl(int w, int h, int profile = 100, int qp = 26) {
  IQZ264E_CTRL_PARAM c;
  memset(&c, 0, sizeof(c));
  c.iQuality = 1;
  c.iImgWidth = w;
  c.iImgHeight = h;
  c.iImgStride = w;
  c.iBitRate = 2000;
  c.iMaxBitRate = 2000;
  c.fFrameRate = 30.0f;
  c.eProfile = profile;
  c.eRcType = IQZ264E_RC_TYPE_0;
  c.fPeakRatio = 1.5f;
  c.fSkipThresh = 3.0f;
  c.iMinQP = qp;
  c.iMaxQP = qp;
  return c;
}

// One encoder instance on its own channel; the channel's record is fresh.
class Encoder {
 public:
  Encoder(uint32_t ch, const IQZ264E_INIT_PARAM &init) : ch_(ch) {
    Channels()[ch_] = Channel();
    IQZ264E_INIT_PARAM p = init;
    p.uiChannelID = ch_;
    status_ = IQZ264E_Create(&h_, &p);
  }
  Encoder(uint32_t ch, int w, int h) : Encoder(ch, DefaultInit(ch, w, h)) {}
  ~Encoder() {
    if (h_ != nullptr) {
      IQZ264E_Delete(h_);
      EXPECT_TRUE(Channels()[ch_].live.empty()) << "blocks left after delete";
    }
  }
  Encoder(const Encoder &) = delete;
  Encoder &operator=(const Encoder &) = delete;

  uint32_t Status() const { return status_; }
  IQZ264E_HANDLE Handle() const { return h_; }
  Channel &Rec() const { return Channels()[ch_]; }
  uint32_t Set(IQZ264E_CTRL_PARAM c) { return IQZ264E_Control(h_, IQZVIDEO_ALG_CMD_SET, &c); }
  // IQZ264E_PreProcEncode of the planes of in as picture seq.
  uint32_t PreProcess(const IQZ264E_INARGS &in, uint32_t seq) {
    QZ264E_PREPROC_INARGS pin{};
    pin.uiSeqNum = seq;
    pin.pucY = in.pucY;
    pin.pucU = in.pucU;
    pin.pucV = in.pucV;
    QZ264E_PREPROC_OUTARGS pout{};
    return IQZ264E_PreProcEncode(h_, &pin, &pout);
  }

 private:
  uint32_t ch_;
  uint32_t status_ = 0;
  IQZ264E_HANDLE h_ = nullptr;
};

// A planar I420 picture of w x h with the given luma stride.
struct Frame {
  int w = 0, h = 0, stride = 0;
  ByteVec y, u, v;
  IQZ264E_INARGS Args() {
    IQZ264E_INARGS a;
    memset(&a, 0, sizeof(a));
    a.pucY = y.data();
    a.pucU = u.data();
    a.pucV = v.data();
    return a;
  }
};

// A picture of packed I420 samples (w x h luma, then Cb, then Cr) in a Frame
// of luma stride `stride` (0: w); the padding columns hold 0x55.
inline Frame PackedFrame(const uint8_t *src, int w, int h, int stride = 0) {
  Frame f;
  f.w = w;
  f.h = h;
  f.stride = stride != 0 ? stride : w;
  f.y.assign(static_cast<size_t>(f.stride) * h, 0x55);
  f.u.assign(static_cast<size_t>(f.stride / 2) * (h / 2), 0x55);
  f.v.assign(f.u.size(), 0x55);
  const uint8_t *su = src + static_cast<size_t>(w) * h;
  const uint8_t *sv = su + static_cast<size_t>(w / 2) * (h / 2);
  for (int r = 0; r < h; r++) {
    memcpy(&f.y[static_cast<size_t>(r) * f.stride], src + static_cast<size_t>(r) * w, static_cast<size_t>(w));
  }
  for (int r = 0; r < h / 2; r++) {
    memcpy(&f.u[static_cast<size_t>(r) * (f.stride / 2)], su + static_cast<size_t>(r) * (w / 2),
           static_cast<size_t>(w / 2));
    memcpy(&f.v[static_cast<size_t>(r) * (f.stride / 2)], sv + static_cast<size_t>(r) * (w / 2),
           static_cast<size_t>(w / 2));
  }
  return f;
}

inline Frame GradientFrame(int w, int h, int stride, int seed) {
  Frame f;
  f.w = w;
  f.h = h;
  f.stride = stride;
  f.y.assign(static_cast<size_t>(stride) * h, 0);
  f.u.assign(static_cast<size_t>(stride / 2) * (h / 2), 0);
  f.v.assign(f.u.size(), 0);
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      f.y[static_cast<size_t>(r) * stride + c] = static_cast<uint8_t>((3 * r + 5 * c + seed * 17 + ((r * c) >> 5)) & 0xFF);
    }
  }
  for (int r = 0; r < h / 2; r++) {
    for (int c = 0; c < w / 2; c++) {
      f.u[static_cast<size_t>(r) * (stride / 2) + c] = static_cast<uint8_t>(64 + ((r + 2 * c + seed) & 0x7F));
      f.v[static_cast<size_t>(r) * (stride / 2) + c] = static_cast<uint8_t>(192 - ((2 * r + c + seed) & 0x7F));
    }
  }
  return f;
}

// Cropped I420 of an encoder's reconstruction (interleaved chroma).
inline ByteVec ReconI420(const IQZ264E_OUTARGS &o, int w, int h) {
  ByteVec out;
  out.reserve(static_cast<size_t>(w) * h * 3 / 2);
  for (int r = 0; r < h; r++) {
    const uint8_t *row = o.pucRecY + static_cast<ptrdiff_t>(r) * o.iRecStrideY;
    out.insert(out.end(), row, row + w);
  }
  for (int c = 0; c < 2; c++) {
    for (int r = 0; r < h / 2; r++) {
      const uint8_t *row = o.pucRecUV + static_cast<ptrdiff_t>(r) * o.iRecStrideUV;
      for (int x = 0; x < w / 2; x++) {
        out.push_back(row[2 * x + c]);
      }
    }
  }
  return out;
}

inline ByteVec Concat(const std::vector<ByteVec> &parts) {
  ByteVec s;
  for (const ByteVec &p : parts) {
    s.insert(s.end(), p.begin(), p.end());
  }
  return s;
}

inline int NalType(const ByteVec &nal) {
  size_t sc = (nal.size() > 3 && nal[2] == 0) ? 4 : 3;
  return nal.size() > sc ? (nal[sc] & 0x1F) : -1;
}

inline bool HaveFfmpeg() {
  static const bool have = [] {
    std::string v;
    return nuvi::testing::RunProgram({"ffmpeg", "-version"}, &v);
  }();
  return have;
}

// n frames of an ffmpeg source ("testsrc2", "mandelbrot", or "noise": grey
// with strong noise of the filter's fixed seed) as raw I420.
inline bool MakeClip(const std::string &path, const std::string &source, int w, int h, int n) {
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  const std::string graph = source == "noise" ? "color=c=gray:size=" + size + ":rate=30,noise=alls=100:allf=t"
                                              : source + "=size=" + size + ":rate=30";
  return nuvi::testing::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", graph,
                                    "-frames:v", std::to_string(n), "-pix_fmt", "yuv420p", "-f", "rawvideo", path});
}

inline void WriteBytes(const std::string &path, const ByteVec &b) {
  nuvi::testing::WriteFile(path, std::string(b.begin(), b.end()));
}

inline ByteVec ReadBytes(const std::string &path) {
  std::string s = nuvi::testing::ReadFile(path);
  return ByteVec(s.begin(), s.end());
}

// ffmpeg's decode (stopping at the first error) as raw I420; false when
// ffmpeg reports an error.
inline bool FfmpegDecode(const std::string &stream, const std::string &out) {
  return nuvi::testing::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-xerror", "-y", "-threads", "1",
                                    "-i", stream, "-f", "rawvideo", "-pix_fmt", "yuv420p", out});
}

// The header fields ffmpeg's trace_headers filter prints, name -> values in
// stream order.
inline std::map<std::string, std::vector<long>> TraceHeaders(const std::string &stream) {
  std::map<std::string, std::vector<long>> fields;
  // The trace goes to ffmpeg's log: have it written to a report file.
  const std::string report = stream + ".trace";
  setenv("FFREPORT", ("file=" + report + ":level=48").c_str(), 1);
  bool ran = nuvi::testing::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "quiet", "-i", stream, "-c:v", "copy",
                                        "-bsf:v", "trace_headers", "-f", "null", "-"});
  unsetenv("FFREPORT");
  if (!ran || !nuvi::testing::FileExists(report)) {
    return fields;
  }
  const std::string out = nuvi::testing::ReadFile(report);
  // Lines like "[trace_headers @ 0x..] 41  profile_idc  01100100 = 100".
  size_t pos = 0;
  while (pos < out.size()) {
    size_t eol = out.find('\n', pos);
    std::string line = out.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    pos = eol == std::string::npos ? out.size() : eol + 1;
    if (line.find("trace_headers") == std::string::npos) {
      continue;
    }
    size_t eq = line.rfind(" = ");
    if (eq == std::string::npos) {
      continue;
    }
    size_t close = line.find("] ");
    if (close == std::string::npos) {
      continue;
    }
    std::string rest = line.substr(close + 2, eq - close - 2);
    // position, name, bits
    char name[128];
    long bitpos = 0;
    char bits[128];
    if (sscanf(rest.c_str(), "%ld %127s %127s", &bitpos, name, bits) != 3) {
      continue;
    }
    fields[name].push_back(strtol(line.c_str() + eq + 3, nullptr, 10));
  }
  return fields;
}

inline void *DecMalloc(uint32_t, uint32_t size) { return malloc(size); }
inline void DecFree(uint32_t, void *p) { free(p); }
inline void DecLog(uint32_t, int32_t, const char *, ...) {}

// Splits an Annex B stream at its start codes, each unit with its code.
inline std::vector<ByteVec> SplitNals(const ByteVec &s) {
  std::vector<size_t> at;
  for (size_t i = 0; i + 3 <= s.size(); i++) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      at.push_back(i > 0 && s[i - 1] == 0 ? i - 1 : i);
      i += 2;
    }
  }
  std::vector<ByteVec> nals;
  for (size_t k = 0; k < at.size(); k++) {
    size_t end = k + 1 < at.size() ? at[k + 1] : s.size();
    nals.emplace_back(s.begin() + static_cast<std::ptrdiff_t>(at[k]), s.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return nals;
}

// Our decoder's pictures (cropped I420) of a stream given as NAL units;
// "" or what went wrong in *error.
inline std::vector<ByteVec> OurDecode(const std::vector<ByteVec> &nals, std::string *error) {
  std::vector<ByteVec> pics;
  IQZ264D_HANDLE h = nullptr;
  IQZ264D_INIT_PARAM init = {99, 30, 0, DecMalloc, DecFree, DecLog};
  if (IQZ264D_Create(&h, &init) != QZ264D_OK) {
    *error = "decoder create failed";
    return pics;
  }
  for (size_t k = 0; k < nals.size(); k++) {
    ByteVec nal = nals[k];
    IQZ264D_INARGS in = {nal.data(), static_cast<int32_t>(nal.size()), 1};
    IQZ264D_OUTARGS out;
    memset(&out, 0, sizeof(out));
    uint32_t ret = IQZ264D_Decode(h, &in, &out);
    if (ret != QZ264D_OK) {
      char line[96];
      snprintf(line, sizeof line, "NAL unit %zu (type %d): status 0x%08X", k, NalType(nals[k]), ret);
      *error = line;
      break;
    }
    if (out.bFrameOut) {
      ByteVec p;
      for (uint32_t r = 0; r < out.uiHeight; r++) {
        p.insert(p.end(), out.pY + r * out.uiStride, out.pY + r * out.uiStride + out.uiWidth);
      }
      for (const uint8_t *plane : {out.pU, out.pV}) {
        for (uint32_t r = 0; r < out.uiHeight / 2; r++) {
          p.insert(p.end(), plane + r * (out.uiStride / 2), plane + r * (out.uiStride / 2) + out.uiWidth / 2);
        }
      }
      pics.push_back(p);
    }
  }
  IQZ264D_Delete(h);
  return pics;
}

// Where two pictures first differ: "" when equal.
inline std::string FirstDiff(const ByteVec &a, const ByteVec &b, int w, int h) {
  if (a.size() != b.size()) {
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  }
  const size_t luma = static_cast<size_t>(w) * h;
  for (size_t i = 0; i < a.size(); i++) {
    if (a[i] != b[i]) {
      const char *plane = i < luma ? "Y" : (i < luma + luma / 4 ? "U" : "V");
      size_t off = i < luma ? i : (i - luma) % (luma / 4);
      int pw = i < luma ? w : w / 2;
      char line[128];
      snprintf(line, sizeof line, "plane %s x %zu y %zu (macroblock %zu,%zu): %d vs %d", plane, off % pw, off / pw,
               (off % pw) / (i < luma ? 16 : 8), (off / pw) / (i < luma ? 16 : 8), a[i], b[i]);
      return line;
    }
  }
  return "";
}

// Our decoder's pictures of the stream against want, one by one.
inline void ExpectOurDecode(const std::vector<ByteVec> &nals, const std::vector<ByteVec> &want, int w, int h) {
  std::string error;
  const std::vector<ByteVec> ours = OurDecode(nals, &error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(ours.size(), want.size());
  for (size_t k = 0; k < want.size(); k++) EXPECT_EQ(FirstDiff(ours[k], want[k], w, h), "") << "picture " << k;
}

// A stream of two pictures: its second picture, as our decoder and as
// ffmpeg decode it, equals want.
inline void ExpectSecondPictureDecodes(const std::vector<ByteVec> &nals, const ByteVec &want, int w, int h) {
  std::string error;
  const std::vector<ByteVec> ours = OurDecode(nals, &error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(ours.size(), 2u);
  EXPECT_EQ(FirstDiff(ours[1], want, w, h), "") << "our decoder";

  NUVI_ASSERT_PEER("ffmpeg");
  nuvi::testing::TempDir tmp;
  WriteBytes(tmp.file("p.264"), Concat(nals));
  ASSERT_TRUE(FfmpegDecode(tmp.file("p.264"), tmp.file("p.yuv")));
  const ByteVec dec = ReadBytes(tmp.file("p.yuv"));
  ASSERT_EQ(dec.size(), 2 * want.size());
  const ByteVec second(dec.begin() + static_cast<std::ptrdiff_t>(want.size()), dec.end());
  EXPECT_EQ(FirstDiff(second, want, w, h), "") << "ffmpeg";
}

}  // namespace qz264e_flow_test

#endif
