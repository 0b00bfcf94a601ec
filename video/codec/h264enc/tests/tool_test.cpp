// The qz264e tool: raw I420 in, an Annex B stream and the reconstruction
// out; ffmpeg decodes the stream to the reconstruction; bad arguments and
// inputs end with a non-zero status and no stream claimed as written.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "enc_flow_support.h"

#ifdef QZ264E_TOOL

namespace qz264e_flow_test {
namespace {

// Exit status of the tool with these arguments; its standard output in *out.
int RunTool(const std::vector<std::string> &args, std::string *out) {
  std::vector<std::string> argv = {QZ264E_TOOL};
  argv.insert(argv.end(), args.begin(), args.end());
  // RunProgram reports success only for status 0.
  return nuvi::testing::RunProgram(argv, out) ? 0 : 1;
}

class Tool : public ::testing::Test {
 protected:
  void SetUp() override {
    NUVI_ASSERT_PEER("ffmpeg");
    clip_ = tmp_.file("src.yuv");
    ASSERT_TRUE(MakeClip(clip_, "testsrc2", 200, 120, 3));
  }
  nuvi::testing::TempDir tmp_;
  std::string clip_;
};

TEST_F(Tool, EncodesAndWritesTheReconstruction) {
  struct Case {
    const char *name;
    std::vector<std::string> opts;
  };
  const std::vector<Case> cases = {
      {"fixed QP, high", {"--qp", "24"}},
      {"bit rate, baseline", {"--bitrate", "1500", "--profile", "66", "--fps", "25"}},
      {"fixed QP 51, main", {"--qp", "51", "--profile", "77"}},
      {"bit rate, RC type 2", {"--bitrate", "800", "--rc", "2"}},
      {"frame-rate control, low rate", {"--bitrate", "20", "--frame-rate-control"}},
      {"frame-rate control, RC type 2", {"--bitrate", "800", "--rc", "2", "--frame-rate-control"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream = tmp_.file("out.264");
    const std::string recon = tmp_.file("rec.yuv");
    std::vector<std::string> args = {"--width", "200", "--height", "120"};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    args.insert(args.end(), {"--recon", recon, clip_, stream});
    std::string out;
    ASSERT_EQ(RunTool(args, &out), 0) << out;
    const long bytes = nuvi::testing::FileSize(stream);
    EXPECT_EQ(out.rfind("3 frames, " + std::to_string(bytes) + " bytes, ", 0), 0u) << out;
    EXPECT_NE(out.find(" fps\n"), std::string::npos) << out;
    const std::string dec = tmp_.file("dec.yuv");
    ASSERT_TRUE(FfmpegDecode(stream, dec));
    EXPECT_EQ(ReadBytes(dec), ReadBytes(recon));
  }
}

// --frame-control drops what IQZ264E_FrameControl refuses: at 10 kbit/s
// every IDR picture of testsrc2 is far over its budget, so pictures are
// dropped; the stream holds the coded ones (ffmpeg decodes them to the
// reconstruction), the reconstruction has every picture, a dropped one
// repeating the picture before it, and the summary counts the drops.
TEST_F(Tool, FrameControlDropsPicturesFarOverBudget) {
  const int n = 30;
  const std::string clip = tmp_.file("long.yuv");
  ASSERT_TRUE(MakeClip(clip, "testsrc2", 200, 120, n));
  const std::string stream = tmp_.file("fc.264");
  const std::string recon = tmp_.file("fcrec.yuv");
  std::string out;
  ASSERT_EQ(RunTool({"--width", "200", "--height", "120", "--bitrate", "10", "--keyint", "1", "--frame-control",
                     "--recon", recon, clip, stream},
                    &out),
            0)
      << out;
  unsigned frames = 0, dropped = 0;
  long bytes = 0;
  double fps = 0;
  ASSERT_EQ(sscanf(out.c_str(), "%u frames, %ld bytes, %lf fps, %u dropped", &frames, &bytes, &fps, &dropped), 4)
      << out;
  EXPECT_EQ(frames, static_cast<unsigned>(n));
  EXPECT_EQ(bytes, nuvi::testing::FileSize(stream));
  EXPECT_GT(dropped, 0u);
  EXPECT_LT(dropped, frames);
  const size_t pic = 200 * 120 * 3 / 2;
  const ByteVec rec = ReadBytes(recon);
  ASSERT_EQ(rec.size(), pic * n);
  // The reconstruction without its repeats is the decoded stream.
  ByteVec coded;
  unsigned repeats = 0;
  for (int i = 0; i < n; i++) {
    const auto p = rec.begin() + static_cast<std::ptrdiff_t>(i * pic);
    if (i > 0 && std::equal(p, p + static_cast<std::ptrdiff_t>(pic), p - static_cast<std::ptrdiff_t>(pic))) {
      repeats++;
      continue;
    }
    coded.insert(coded.end(), p, p + static_cast<std::ptrdiff_t>(pic));
  }
  EXPECT_EQ(repeats, dropped);
  const std::string dec = tmp_.file("fcdec.yuv");
  ASSERT_TRUE(FfmpegDecode(stream, dec));
  EXPECT_EQ(ReadBytes(dec), coded);

  // Without the switch every picture is coded and the summary has no count.
  std::string plain;
  ASSERT_EQ(RunTool({"--width", "200", "--height", "120", "--bitrate", "10", "--keyint", "1", clip, stream}, &plain),
            0);
  EXPECT_EQ(plain.find("dropped"), std::string::npos) << plain;
  ASSERT_TRUE(FfmpegDecode(stream, dec));
  EXPECT_EQ(ReadBytes(dec).size(), pic * n);
}

// One slice per slice thread: --threads N and --slices N give N slices per
// picture, decoded to the reconstruction.
TEST_F(Tool, SliceThreads) {
  const std::string clip = tmp_.file("hd.yuv");
  ASSERT_TRUE(MakeClip(clip, "testsrc2", 1280, 720, 2));
  struct Case {
    const char *name;
    std::vector<std::string> opts;
    int slices;
  };
  const std::vector<Case> cases = {
      {"two threads", {"--threads", "2"}, 2},
      {"three slices", {"--slices", "3"}, 3},
      {"four of both", {"--threads", "4", "--slices", "4"}, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream = tmp_.file("hd.264");
    const std::string recon = tmp_.file("hdrec.yuv");
    std::vector<std::string> args = {"--width", "1280", "--height", "720", "--qp", "28"};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    args.insert(args.end(), {"--recon", recon, clip, stream});
    std::string out;
    ASSERT_EQ(RunTool(args, &out), 0) << out;
    int units = 0;
    for (const ByteVec &n : SplitNals(ReadBytes(stream))) {
      units += NalType(n) == 5 || NalType(n) == 1 ? 1 : 0;
    }
    EXPECT_EQ(units, 2 * c.slices);
    EXPECT_EQ(out.rfind("2 frames, ", 0), 0u) << out;
    const std::string dec = tmp_.file("hddec.yuv");
    ASSERT_TRUE(FfmpegDecode(stream, dec));
    EXPECT_EQ(ReadBytes(dec), ReadBytes(recon));
  }
  // A mapped clip that ends inside its second frame still fails after the
  // first.
  ByteVec partial = ReadBytes(clip);
  partial.resize(1280 * 720 * 3 / 2 + 1000);
  const std::string cut = tmp_.file("hdcut.yuv");
  WriteBytes(cut, partial);
  std::string out;
  EXPECT_NE(RunTool({"--width", "1280", "--height", "720", "--qp", "28", "--threads", "2", cut, tmp_.file("cut.264")},
                    &out),
            0);
  EXPECT_EQ(out.find("frames, "), std::string::npos) << "a summary for a failed run";
}

// Writes b into the FIFO at path on a thread of its own; Finish() returns
// once the writer is done, reading off what nobody read (bounded at 10 s).
class FifoWriter {
 public:
  FifoWriter(const std::string &path, ByteVec b) : path_(path), bytes_(std::move(b)) {
    thread_ = std::thread([this] {
      const int fd = open(path_.c_str(), O_WRONLY);
      for (size_t off = 0; fd >= 0 && off < bytes_.size();) {
        const ssize_t n = write(fd, bytes_.data() + off, bytes_.size() - off);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
      }
      if (fd >= 0) close(fd);
    });
  }
  void Finish() {
    const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    char buf[65536];
    for (int waits = 0; fd >= 0 && waits < 100;) {
      const ssize_t n = read(fd, buf, sizeof(buf));
      if (n == 0) break;
      if (n < 0 && errno == EAGAIN) {
        pollfd p = {fd, POLLIN, 0};
        waits += poll(&p, 1, 100) == 0 ? 1 : 0;
      }
    }
    if (fd >= 0) close(fd);
    thread_.join();
  }

 private:
  const std::string path_;
  const ByteVec bytes_;
  std::thread thread_;
};

// Input that cannot be mapped (a pipe) is read frame by frame and codes
// the same stream as the mapped file, with one thread and with four.
TEST_F(Tool, PipeInputCodesAsTheFile) {
  const std::string clip = tmp_.file("pipe.yuv");
  ASSERT_TRUE(MakeClip(clip, "testsrc2", 1280, 720, 3));
  const std::string fifo = tmp_.file("in.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const char *threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    const std::vector<std::string> opts = {"--width", "1280", "--height", "720", "--bitrate", "2000", "--threads",
                                           threads};
    std::vector<std::string> args = opts;
    args.insert(args.end(), {clip, tmp_.file("file.264")});
    std::string out;
    ASSERT_EQ(RunTool(args, &out), 0) << out;
    args = opts;
    args.insert(args.end(), {fifo, tmp_.file("pipe.264")});
    FifoWriter writer(fifo, ReadBytes(clip));
    const int rc = RunTool(args, &out);
    writer.Finish();
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(out.rfind("3 frames, ", 0), 0u) << out;
    EXPECT_EQ(ReadBytes(tmp_.file("pipe.264")), ReadBytes(tmp_.file("file.264")));
  }
}

TEST_F(Tool, RefusesBadArgumentsAndInput) {
  const std::string stream = tmp_.file("bad.264");
  // A clip that ends inside its second frame.
  ByteVec partial = ReadBytes(clip_);
  partial.resize(200 * 120 * 3 / 2 + 100);
  const std::string cut = tmp_.file("cut.yuv");
  WriteBytes(cut, partial);
  struct Case {
    const char *name;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"no size", {clip_, stream}},
      {"one file", {"--width", "200", "--height", "120", clip_}},
      {"unknown option", {"--width", "200", "--height", "120", "--tiles", "2", clip_, stream}},
      {"five threads", {"--width", "200", "--height", "120", "--threads", "5", clip_, stream}},
      {"two threads below 1280x720", {"--width", "200", "--height", "120", "--threads", "2", clip_, stream}},
      {"slices and threads disagree", {"--width", "200", "--height", "120", "--slices", "2", "--threads", "3", clip_,
                                       stream}},
      {"qp and bit rate", {"--width", "200", "--height", "120", "--qp", "20", "--bitrate", "900", clip_, stream}},
      {"qp 52", {"--width", "200", "--height", "120", "--qp", "52", clip_, stream}},
      {"RC type 3", {"--width", "200", "--height", "120", "--rc", "3", clip_, stream}},
      {"odd width", {"--width", "201", "--height", "120", clip_, stream}},
      {"bit rate above the range", {"--width", "200", "--height", "120", "--bitrate", "20000", clip_, stream}},
      {"profile 88", {"--width", "200", "--height", "120", "--profile", "88", clip_, stream}},
      {"missing input", {"--width", "200", "--height", "120", tmp_.file("none.yuv"), stream}},
      {"input ends inside a frame", {"--width", "200", "--height", "120", cut, stream}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    EXPECT_NE(RunTool(c.args, &out), 0);
    EXPECT_EQ(out.find("frames, "), std::string::npos) << "a summary for a failed run";
  }
}

}  // namespace
}  // namespace qz264e_flow_test

#endif
