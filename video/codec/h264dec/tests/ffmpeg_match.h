// A stream made by x264 from ffmpeg's test source, decoded NAL unit by NAL
// unit and compared picture by picture with ffmpeg's framemd5.
#ifndef QZ264D_TESTS_FFMPEG_MATCH_H
#define QZ264D_TESTS_FFMPEG_MATCH_H

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "stream_support.h"

namespace qz264d_test {

// "" when every picture equals ffmpeg's, else what differs first.
inline std::string MatchesFfmpeg(int w, int h, int frames, const std::vector<std::string> &opts) {
  nuvi::testing::TempDir tmp;
  const std::string src = tmp.file("src.y4m");
  const std::string stream = tmp.file("s.264");
  if (!MakeSource(src, w, h, frames) || !Encode(src, stream, opts)) {
    return "the peers could not make the stream";
  }
  std::vector<std::string> md5;
  if (!FfmpegFrameMd5(stream, &md5) || md5.empty()) {
    return "ffmpeg could not decode the stream";
  }
  std::vector<ByteVec> nals = SplitNals(ReadBytes(stream));
  TestDecoder dec;
  if (dec.CreateStatus() != QZ264D_OK) {
    return "create failed";
  }
  for (size_t k = 0; k < nals.size(); k++) {
    uint32_t ret = dec.Decode(nals[k]);
    if (ret != QZ264D_OK) {
      char line[96];
      snprintf(line, sizeof line, "NAL unit %zu (type %d): status 0x%08X", k, NalType(nals[k]), ret);
      return line;
    }
  }
  if (dec.pictures.size() != md5.size()) {
    return std::to_string(dec.pictures.size()) + " pictures, ffmpeg " + std::to_string(md5.size());
  }
  for (size_t f = 0; f < md5.size(); f++) {
    const Picture &p = dec.pictures[f];
    if (Md5Hex(p.yuv.data(), p.yuv.size()) != md5[f]) {
      return "picture " + std::to_string(f) + " (poc " + std::to_string(p.poc) + ") differs";
    }
  }
  return "";
}

// One stream of a table: size, length and the x264 options of the case.
struct StreamCase {
  const char *name;
  int w, h, frames;
  std::vector<std::string> opts;
};

// Each case with the common options in front; a mismatch fails naming it.
inline void ExpectStreamsMatchFfmpeg(const std::vector<std::string> &common, const std::vector<StreamCase> &cases) {
  for (const StreamCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> opts = common;
    opts.insert(opts.end(), c.opts.begin(), c.opts.end());
    EXPECT_EQ(MatchesFfmpeg(c.w, c.h, c.frames, opts), "");
  }
}

}  // namespace qz264d_test

#endif
