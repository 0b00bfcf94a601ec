// Support of the decoder's stream tests: streams made by x264 from ffmpeg's
// test source in a temporary folder, NAL splitting, an instance wrapper that
// records the log, and cropped I420 pictures with their MD5.
#ifndef QZ264D_TESTS_STREAM_SUPPORT_H
#define QZ264D_TESTS_STREAM_SUPPORT_H

#include <openssl/evp.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "qz264d_annexb.h"
#include "qz264d_api.h"

namespace qz264d_test {

using ByteVec = std::vector<uint8_t>;

// Fails the current test unless x264 (which makes the streams) and ffmpeg
// (which decodes them for comparison) are installed.
#define QZ264D_ASSERT_PEERS()     \
  do {                            \
    NUVI_ASSERT_PEER("x264");     \
    NUVI_ASSERT_PEER("ffmpeg");   \
  } while (0)

inline bool HavePeers() {
  static const bool have = [] {
    std::string version;
    return nuvi::testing::RunProgram({"x264", "--version"}, &version) &&
           nuvi::testing::RunProgram({"ffmpeg", "-version"}, &version);
  }();
  return have;
}

// A y4m file of n frames of testsrc2 at w x h.
inline bool MakeSource(const std::string &path, int w, int h, int n) {
  return nuvi::testing::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                    "testsrc2=size=" + std::to_string(w) + "x" + std::to_string(h) + ":rate=30",
                                    "-frames:v", std::to_string(n), "-f", "yuv4mpegpipe", path});
}

// x264 with the given options on a y4m source.
inline bool Encode(const std::string &src, const std::string &out, const std::vector<std::string> &opts) {
  std::vector<std::string> argv = {"x264", "--quiet", "--no-progress", "--threads", "2"};
  argv.insert(argv.end(), opts.begin(), opts.end());
  argv.push_back("-o");
  argv.push_back(out);
  argv.push_back(src);
  return nuvi::testing::RunProgram(argv);
}

inline ByteVec ReadBytes(const std::string &path) {
  std::string s = nuvi::testing::ReadFile(path);
  return ByteVec(s.begin(), s.end());
}

// NAL units of an Annex B stream, each with its start code.
inline std::vector<ByteVec> SplitNals(const ByteVec &s) { return qz264d_annexb::SplitNals(s); }

inline int NalType(const ByteVec &nal) {
  size_t sc = (nal.size() > 3 && nal[2] == 0) ? 4 : 3;
  return nal.size() > sc ? (nal[sc] & 0x1F) : -1;
}

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  ByteVec yuv;  // cropped I420
  int32_t poc = 0;
  int type = 0;
};

inline std::string Md5Hex(const uint8_t *p, size_t n) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(p, n, md, &len, EVP_md5(), nullptr);
  std::string hex;
  char b[3];
  for (unsigned int i = 0; i < len; i++) {
    snprintf(b, sizeof b, "%02x", md[i]);
    hex += b;
  }
  return hex;
}

// Per-frame MD5s of ffmpeg's decode (rawvideo yuv420p), from -f framemd5.
inline bool FfmpegFrameMd5(const std::string &stream, std::vector<std::string> *md5s) {
  std::string out;
  if (!nuvi::testing::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-threads", "1", "-i", stream,
                                  "-pix_fmt", "yuv420p", "-f", "framemd5", "-"},
                                 &out)) {
    return false;
  }
  size_t pos = 0;
  while (pos < out.size()) {
    size_t eol = out.find('\n', pos);
    std::string line = out.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    pos = eol == std::string::npos ? out.size() : eol + 1;
    if (line.empty() || line[0] == '#') {
      continue;
    }
    size_t comma = line.rfind(',');
    if (comma == std::string::npos) {
      continue;
    }
    size_t start = line.find_first_not_of(' ', comma + 1);
    md5s->push_back(line.substr(start));
  }
  return true;
}

inline bool FfmpegRaw(const std::string &stream, const std::string &out) {
  return nuvi::testing::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-threads", "1", "-i", stream,
                                    "-pix_fmt", "yuv420p", "-f", "rawvideo", out});
}

// Log lines per channel, for the log callback, which carries only the channel.
inline std::map<uint32_t, std::vector<std::pair<int, std::string>>> &LogBook() {
  static std::map<uint32_t, std::vector<std::pair<int, std::string>>> book;
  return book;
}

inline void RecordLog(uint32_t channel, int32_t level, const char *fmt, ...) {
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  LogBook()[channel].emplace_back(level, text);
}

inline void *TestMalloc(uint32_t, uint32_t size) { return malloc(size); }
inline void TestFree(uint32_t, void *p) { free(p); }

// One decoder instance; decodes NAL units and keeps the returned pictures.
class TestDecoder {
 public:
  explicit TestDecoder(uint32_t channel = 7, uint32_t freeze = 0, QZ264D_MALLOC_FXN mallocFxn = TestMalloc)
      : channel_(channel) {
    LogBook()[channel_].clear();
    IQZ264D_INIT_PARAM init = {channel_, 30, freeze, mallocFxn, TestFree, RecordLog};
    status_ = IQZ264D_Create(&handle_, &init);
  }
  ~TestDecoder() {
    if (handle_ != nullptr) {
      IQZ264D_Delete(handle_);
    }
  }
  TestDecoder(const TestDecoder &) = delete;
  TestDecoder &operator=(const TestDecoder &) = delete;

  uint32_t CreateStatus() const { return status_; }
  IQZ264D_HANDLE Handle() const { return handle_; }
  const IQZ264D_OUTARGS &Out() const { return out_; }

  // One NAL unit with its start code; a returned picture is kept (it may
  // come with the status of a unit that failed after it was finished).
  uint32_t Decode(ByteVec nal, uint32_t single = 1) {
    memset(&out_, 0, sizeof(out_));
    IQZ264D_INARGS in = {nal.data(), static_cast<int32_t>(nal.size()), single};
    uint32_t ret = IQZ264D_Decode(handle_, &in, &out_);
    if (out_.bFrameOut) {
      Keep();
    }
    return ret;
  }

  // The end-of-stream call; a returned picture is kept.
  uint32_t Flush() {
    memset(&out_, 0, sizeof(out_));
    IQZ264D_INARGS in = {nullptr, 0, 1};
    uint32_t ret = IQZ264D_Decode(handle_, &in, &out_);
    if (out_.bFrameOut) {
      Keep();
    }
    return ret;
  }

  std::vector<Picture> pictures;

  const std::vector<std::pair<int, std::string>> &Log() const { return LogBook()[channel_]; }
  bool Logged(int level, const std::string &text) const {
    for (const auto &l : Log()) {
      if (l.first == level && l.second == text + "\n") {
        return true;
      }
    }
    return false;
  }

 private:
  void Keep() {
    Picture p;
    p.width = out_.uiWidth;
    p.height = out_.uiHeight;
    p.poc = out_.iPoc;
    p.type = out_.eFrameType;
    uint32_t cw = (p.width + 1) / 2;
    uint32_t ch = (p.height + 1) / 2;
    p.yuv.reserve(p.width * p.height + 2 * cw * ch);
    for (uint32_t y = 0; y < p.height; y++) {
      p.yuv.insert(p.yuv.end(), out_.pY + y * out_.uiStride, out_.pY + y * out_.uiStride + p.width);
    }
    for (const uint8_t *plane : {out_.pU, out_.pV}) {
      for (uint32_t y = 0; y < ch; y++) {
        p.yuv.insert(p.yuv.end(), plane + y * (out_.uiStride / 2), plane + y * (out_.uiStride / 2) + cw);
      }
    }
    pictures.push_back(std::move(p));
  }

  uint32_t channel_;
  uint32_t status_ = 0;
  IQZ264D_HANDLE handle_ = nullptr;
  IQZ264D_OUTARGS out_{};
};

}  // namespace qz264d_test

#endif
