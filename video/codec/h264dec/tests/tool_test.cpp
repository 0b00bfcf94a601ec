// The qz264d tool: an Annex B stream to I420 frames at the cropped size,
// its summary line, and a non-zero exit on a decode error it cannot conceal.
#include <gtest/gtest.h>

#include <string>

#include "stream_support.h"

namespace {

TEST(ToolTest, DecodesAStreamToI420LikeFfmpeg) {
  QZ264D_ASSERT_PEERS();
  nuvi::testing::TempDir tmp;
  // 200x120: the height is cropped from 128.
  ASSERT_TRUE(qz264d_test::MakeSource(tmp.file("src.y4m"), 200, 120, 5));
  ASSERT_TRUE(qz264d_test::Encode(tmp.file("src.y4m"), tmp.file("s.264"),
                                  {"--profile", "main", "--bframes", "0", "--weightp", "0"}));
  std::string out;
  ASSERT_TRUE(nuvi::testing::RunProgram({QZ264D_TOOL, tmp.file("s.264"), tmp.file("o.yuv")}, &out));
  EXPECT_EQ(out.substr(0, out.find('\n')), "200x120, 5 frames");
  ASSERT_TRUE(qz264d_test::FfmpegRaw(tmp.file("s.264"), tmp.file("r.yuv")));
  EXPECT_EQ(nuvi::testing::FileSize(tmp.file("o.yuv")), 5L * 200 * 120 * 3 / 2);
  EXPECT_TRUE(qz264d_test::ReadBytes(tmp.file("o.yuv")) == qz264d_test::ReadBytes(tmp.file("r.yuv")));
}

TEST(ToolTest, FailsOnAnErrorItCannotConceal) {
  QZ264D_ASSERT_PEERS();
  nuvi::testing::TempDir tmp;
  ASSERT_TRUE(qz264d_test::MakeSource(tmp.file("src.y4m"), 64, 64, 3));
  ASSERT_TRUE(qz264d_test::Encode(tmp.file("src.y4m"), tmp.file("s.264"),
                                  {"--profile", "baseline", "--bframes", "0", "--weightp", "0"}));
  // The slices without their parameter sets.
  std::string slices;
  for (const qz264d_test::ByteVec &n : qz264d_test::SplitNals(qz264d_test::ReadBytes(tmp.file("s.264")))) {
    int t = qz264d_test::NalType(n);
    if (t == 1 || t == 5) {
      slices.append(n.begin(), n.end());
    }
  }
  nuvi::testing::WriteFile(tmp.file("bad.264"), slices);
  EXPECT_FALSE(nuvi::testing::RunProgram({QZ264D_TOOL, tmp.file("bad.264"), tmp.file("o.yuv")}));
  EXPECT_FALSE(nuvi::testing::RunProgram({QZ264D_TOOL, tmp.file("missing.264"), tmp.file("o.yuv")}));
}

}  // namespace
