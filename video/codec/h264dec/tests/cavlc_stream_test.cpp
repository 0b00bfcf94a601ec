// CAVLC streams from x264 that reach the parser's less common paths (the
// 8x8 transform and Intra8x8 without CABAC, 4x4 sub-partitions, large
// levels on a noisy source, constrained intra prediction, scaling
// matrices, a chroma QP offset, a cropped odd size), decoded through the
// interface and compared frame by frame with ffmpeg's decoder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream_support.h"

namespace {

// Each table row drives one pass through the test: ffmpeg synthesises a source, the encoder turns
// it into a stream, ffmpeg hashes the frames of that stream, and a fresh decoder takes the same
// NAL units one by one. Each stage reads what the one before it wrote, so a failed stage ends the
// test.
struct StreamCase {
  const char *name;
  int width, height, frames;
  bool noise;
  std::vector<std::string> opts;
};

// In the 200x120 row neither side is a multiple of 16: 13 x 8 macroblocks code 208x128, and
// cropping removes 8 columns and 8 rows.
const StreamCase kStreams[] = {
    {"high profile without CABAC, 8x8 transform, all partitions", 320, 192, 8, false,
     {"--profile", "high", "--no-cabac", "--8x8dct", "--partitions", "all", "--ref", "3"}},
    {"baseline at QP 1 on noise: level escapes", 176, 144, 4, true, {"--profile", "baseline", "--qp", "1"}},
    {"8x8 transform at QP 1 on noise", 176, 144, 3, true,
     {"--profile", "high", "--no-cabac", "--8x8dct", "--qp", "1"}},
    {"constrained intra with intra refresh", 320, 192, 10, false,
     {"--profile", "high", "--no-cabac", "--8x8dct", "--constrained-intra", "--intra-refresh"}},
    {"scaling matrices and chroma QP offset", 320, 192, 8, false,
     {"--profile", "high", "--no-cabac", "--8x8dct", "--cqm", "jvt", "--chroma-qp-offset", "4"}},
    {"cropped odd size, QP 45", 200, 120, 8, false, {"--profile", "baseline", "--qp", "45"}},
};

bool MakeSource(const std::string &path, const StreamCase &c) {
  std::string filter = "testsrc2=size=" + std::to_string(c.width) + "x" + std::to_string(c.height) + ":rate=30";
  if (c.noise) {
    // Temporal noise (allf=t) changes from frame to frame, so inter prediction leaves large
    // residuals too.
    filter += ",noise=alls=90:allf=t";
  }
  return nuvi::testing::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", filter,
                                    "-frames:v", std::to_string(c.frames), "-f", "yuv4mpegpipe", path});
}

TEST(CavlcStreams, MatchFfmpegFrameByFrame) {
  QZ264D_ASSERT_PEERS();
  for (const StreamCase &c : kStreams) {
    SCOPED_TRACE(c.name);
    nuvi::testing::TempDir tmp;
    const std::string src = tmp.file("src.y4m");
    const std::string stream = tmp.file("s.264");
    ASSERT_TRUE(MakeSource(src, c));
    // Without B-frames, decoding order equals output order, which the comparison by index below
    // relies on. The options of the row come after these.
    std::vector<std::string> opts = {"--bframes", "0", "--weightp", "0"};
    opts.insert(opts.end(), c.opts.begin(), c.opts.end());
    ASSERT_TRUE(qz264d_test::Encode(src, stream, opts));
    std::vector<std::string> refMd5;
    ASSERT_TRUE(qz264d_test::FfmpegFrameMd5(stream, &refMd5));

    qz264d_test::TestDecoder dec;
    ASSERT_EQ(dec.CreateStatus(), QZ264D_OK);
    const std::vector<qz264d_test::ByteVec> nals = qz264d_test::SplitNals(qz264d_test::ReadBytes(stream));
    for (size_t k = 0; k < nals.size(); ++k) {
      const uint32_t ret = dec.Decode(nals[k]);
      const int type = qz264d_test::NalType(nals[k]);
      // Types 1 and 5 are non-IDR and IDR slices. Other units, such as SEI (type 6), may be
      // skipped, but a skipped slice would lose picture data.
      const bool vcl = type == 1 || type == 5;
      EXPECT_TRUE(ret == QZ264D_OK || (ret == QZ264D_ERR_NAL_SKIPPED && !vcl))
          << "NAL unit " << k << " (type " << type << "): status " << std::hex << ret;
    }
    for (const auto &l : dec.Log()) {
      // A message at level 0 or 1 fails the case even when every status was accepted.
      EXPECT_GT(l.first, 1) << "logged " << l.second;
    }
    // Equal counts are required before the loop, which indexes refMd5 by decoded picture.
    ASSERT_EQ(dec.pictures.size(), refMd5.size());
    for (size_t f = 0; f < dec.pictures.size(); ++f) {
      const qz264d_test::Picture &p = dec.pictures[f];
      EXPECT_EQ(qz264d_test::Md5Hex(p.yuv.data(), p.yuv.size()), refMd5[f]) << "frame " << f;
    }
  }
}

} // namespace
