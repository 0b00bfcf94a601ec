// Rate control of the encoder on streams: QPs that vary per macroblock
// decoded by ffmpeg and by our decoder, pictures at two targets, ten
// seconds of each rate-control type held to its target, and the pictures
// around a scheduled key picture.
#include <gtest/gtest.h>
#include <math.h>

#include <cmath>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "enc_flow_support.h"
#include "qz264e_internal.h"
#include "rc_test_support.h"

using namespace qz264e_flow_test;
using namespace qz264e_rc_test;

namespace {

// ---------------------------------------------------------------------------
// Streams whose QP varies per macroblock

struct StreamCase {
  const char *name;
  int profile;
  int minQp, maxQp;
  int w, h, threads;
  int kbps;
};

class RcStream : public ::testing::Test {
 protected:
  void SetUp() override {
    NUVI_ASSERT_PEER("ffmpeg");
  }
};

TEST_F(RcStream, MacroblockQpDeltasDecodeToTheReconstruction) {
  const StreamCase cases[] = {
      // 500 kbit/s at 352x288; 720p at the same bits per macroblock, so that
      // the picture QP stays below the macroblocks' cap and their average is
      // the running QP's.
      {"baseline", 66, 0, 0, kW, kH, 1, 500},
      {"high 8x8", 100, 0, 0, kW, kH, 1, 500},
      {"high 8x8, given range 20..36", 100, 20, 36, kW, kH, 1, 500},
      {"720p, two slice contexts, high 8x8", 100, 0, 0, 1280, 720, 2, 4500},
      {"720p, two slice contexts, baseline", 66, 0, 0, 1280, 720, 2, 4500},
  };
  const int frames = 3;
  uint32_t ch = 320;
  for (const StreamCase &c : cases) {
    SCOPED_TRACE(c.name);
    nuvi::testing::TempDir tmp;
    const std::string clip = tmp.file("src.yuv");
    ASSERT_TRUE(MakeClip(clip, "testsrc2", c.w, c.h, frames));
    const ByteVec yuv = ReadBytes(clip);
    const size_t lumaSize = static_cast<size_t>(c.w) * c.h;
    const size_t picSize = lumaSize * 3 / 2;
    const int mbW = c.w / 16;
    const int mbH = (c.h + 15) / 16;
    const int mbs = mbW * mbH;
    RcSetup s;
    s.minQp = c.minQp;
    s.maxQp = c.maxQp;
    s.kbps = c.kbps;
    s.peakKbps = c.kbps;
    s.w = c.w;
    s.h = c.h;
    s.threads = c.threads;
    RcInstance in(s, ch++);
    IQZ264E_CTRL_PARAM ctrl = in.ctrl_;
    ctrl.eProfile = c.profile;
    ctrl.bDct8x8 = c.profile == 100;
    // Intra pictures: every macroblock carries the QP it was coded with (a
    // P_Skip macroblock keeps its predecessor's).
    ctrl.iKeyInterval = 1;
    ASSERT_EQ(in.encoder().Set(ctrl), QZ264E_OK);
    QZ264E_ENCODER *enc = in.enc();
    std::vector<ByteVec> recon;
    std::set<int> qps;
    for (int f = 0; f < frames; f++) {
      Frame fr = PackedFrame(yuv.data() + f * picSize, c.w, c.h);
      IQZ264E_INARGS args = fr.Args();
      IQZ264E_OUTARGS out;
      memset(&out, 0, sizeof(out));
      ASSERT_EQ(IQZ264E_Encode(enc, &args, &out), QZ264E_OK);
      recon.push_back(ReconI420(out, c.w, c.h));
      const float lo = c.minQp != 0 ? c.minQp : 4;
      const float hi = c.maxQp != 0 ? c.maxQp : 48;
      for (int i = 0; i < mbs; i++) {
        const int qp = enc->fs.pCurPic->pMbQp[i];
        qps.insert(qp);
        ASSERT_GE(qp, lo) << "macroblock " << i;
        ASSERT_LE(qp, hi) << "macroblock " << i;
      }
      // The average running QP that the frame end learns from covers the
      // macroblocks of every slice context: each macroblock of a row adds
      // the running QP that the row ended with.
      double rowSum = 0;
      for (int y = 0; y < mbH; y++) rowSum += mbW * enc->rc.stPrevRows.pfRowQp[y];
      EXPECT_NEAR(enc->rc.fQpSum, rowSum / mbs, 0.01) << "picture " << f;
    }
    // The macroblock QPs really vary (activity offsets of testsrc2's
    // energy and row steps).
    EXPECT_GE(qps.size(), 6u) << [&qps] { std::string t; for (int q : qps) t += std::to_string(q) + " "; return t; }();
    const ByteVec stream = Concat(in.encoder().Rec().nals);
    const std::string path = tmp.file("s.264");
    WriteBytes(path, stream);
    const std::string dec = tmp.file("dec.yuv");
    ASSERT_TRUE(FfmpegDecode(path, dec)) << "ffmpeg -xerror refused the stream";
    const ByteVec ff = ReadBytes(dec);
    ASSERT_EQ(ff.size(), picSize * frames);
    std::string error;
    const std::vector<ByteVec> ours = OurDecode(SplitNals(stream), &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(ours.size(), static_cast<size_t>(frames));
    for (int f = 0; f < frames; f++) {
      SCOPED_TRACE("picture " + std::to_string(f));
      const ByteVec ffPic(ff.begin() + static_cast<std::ptrdiff_t>(f * picSize),
                          ff.begin() + static_cast<std::ptrdiff_t>((f + 1) * picSize));
      EXPECT_EQ(FirstDiff(ffPic, recon[static_cast<size_t>(f)], c.w, c.h), "") << "ffmpeg";
      EXPECT_EQ(FirstDiff(ours[static_cast<size_t>(f)], recon[static_cast<size_t>(f)], c.w, c.h), "") << "ours";
    }
  }
}

// Intra-only 1080p at two targets with RC type 0: the real rates are
// reported (the model has no picture cost before the pre-analysis exists),
// the hard limits are asserted.
TEST_F(RcStream, Intra1080pAtTwoTargets) {
  const int w = 1920, h = 1080, fps = 25, frames = 3 * fps;
  nuvi::testing::TempDir tmp;
  const std::string clip = tmp.file("src.yuv");
  ASSERT_TRUE(MakeClip(clip, "testsrc2", w, h, frames));
  const size_t picSize = static_cast<size_t>(w) * h * 3 / 2;
  ByteVec pic(picSize);
  uint32_t ch = 330;
  for (int kbps : {2000, 8000}) {
    SCOPED_TRACE(std::to_string(kbps) + " kbit/s");
    RcSetup s;
    s.w = w;
    s.h = h;
    s.kbps = kbps;
    s.peakKbps = kbps;
    s.fps = fps;
    RcInstance in(s, ch++);
    QZ264E_ENCODER *enc = in.enc();
    std::unique_ptr<FILE, int (*)(FILE *)> file(fopen(clip.c_str(), "rb"), fclose);
    ASSERT_NE(file, nullptr);
    uint64_t bytes = 0;
    uint32_t largest = 0;
    std::set<int> frameQps;
    for (int f = 0; f < frames; f++) {
      ASSERT_EQ(fread(pic.data(), 1, picSize, file.get()), picSize);
      Frame fr = PackedFrame(pic.data(), w, h);
      IQZ264E_INARGS args = fr.Args();
      IQZ264E_OUTARGS out;
      memset(&out, 0, sizeof(out));
      ASSERT_EQ(IQZ264E_Encode(enc, &args, &out), QZ264E_OK);
      ASSERT_LE(out.uiFrameBytes, 1500000u) << "picture " << f;
      ASSERT_GE(out.iFrameQp, 4);
      ASSERT_LE(out.iFrameQp, 66);
      for (int i = 0; i < enc->cfg.iMbCount; i++) {
        ASSERT_LE(enc->fs.pCurPic->pMbQp[i], 48);
        ASSERT_GE(enc->fs.pCurPic->pMbQp[i], 4);
      }
      bytes += out.uiFrameBytes;
      largest = std::max(largest, out.uiFrameBytes);
      frameQps.insert(out.iFrameQp);
    }
    const double real = bytes * 8.0 / (static_cast<double>(frames) / fps) / 1000.0;
    printf("[ rate     ] 1080p intra, RC type 0, target %d kbit/s: real %.0f kbit/s (%.2f x), largest AU %u bytes, "
           "frame QPs %d..%d\n",
           kbps, real, real / kbps, largest, *frameQps.begin(), *frameQps.rbegin());
    RecordProperty("real_kbps_" + std::to_string(kbps), static_cast<int>(real));
    const std::string path = tmp.file("s.264");
    WriteBytes(path, Concat(in.encoder().Rec().nals));
    const std::string dec = tmp.file("dec.yuv");
    EXPECT_TRUE(FfmpegDecode(path, dec)) << "ffmpeg -xerror refused the stream";
  }
}

// A stream's setup: the picture size, the frame rate and one rate as both
// the target and the peak.
RcSetup StreamSetup(IQZ264E_RC_TYPE type, int w, int h, int kbps, int fps) {
  RcSetup s;
  s.type = type;
  s.w = w;
  s.h = h;
  s.kbps = kbps;
  s.peakKbps = kbps;
  s.fps = static_cast<float>(fps);
  return s;
}

struct TenSecondCase {
  const char *name;
  IQZ264E_RC_TYPE type;
  const char *clip;  // "testsrc2" or "text"
  int profile;
  int kbps;
  bool share;    // the share's settings: desktop share, the QP range of its table
  bool request;  // the key picture at 5 s is asked for (no key interval), else scheduled
  bool keyAtTop = false;  // the first key picture sits at the top QP and may pass its half second
};

// A page of code lines scrolling 3 px a picture: screen content whose bits
// follow the QP loosely.
bool MakeTextClip(const std::string &path, const std::string &textFile, int w, int h, int n) {
  std::string text;
  for (int i = 0; i < 400; i++) {
    char line[128];
    snprintf(line, sizeof(line),
             "%04d  static int32_t Step%d(ctx, src, stride) { return sum + ctx->iOffset%d; }  // row %d\n", i, i,
             i % 7, i * 37 % 1000);
    text += line;
  }
  nuvi::testing::WriteFile(textFile, text);
  const std::string graph = "color=c=0xF4F4F0:s=" + std::to_string(w) + "x" + std::to_string(h) +
                            ":r=30,drawtext=textfile=" + textFile +
                            ":expansion=none:fontsize=18:line_spacing=6:fontcolor=0x202020:x=20:y=10-t*90";
  return nuvi::testing::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", graph,
                                    "-frames:v", std::to_string(n), "-pix_fmt", "yuv420p", "-f", "rawvideo", path});
}

// Ten seconds of 720p with a key picture after five, per RC type and
// content: the rate over the window stays within 5 % of the target, no P
// picture takes more than 2.5 times its share, the first picture at most
// half a second's bits, the key picture at 5 s at most 0.3 s when asked for
// (and the second it starts at most 10 % over) and on the schedule a second
// (a second and a half under RC type 0, which spreads it).
TEST_F(RcStream, TenSecondWindowMeetsTheTarget) {
  const int w = 1280, h = 720, fps = 30, frames = 10 * fps, keyint = 5 * fps;
  const TenSecondCase cases[] = {
      {"type 0, high profile, 1000 kbit/s", IQZ264E_RC_TYPE_0, "testsrc2", 100, 1000, false, false},
      {"type 0, high profile, 4000 kbit/s", IQZ264E_RC_TYPE_0, "testsrc2", 100, 4000, false, false},
      {"type 0, baseline profile, 4000 kbit/s", IQZ264E_RC_TYPE_0, "testsrc2", 66, 4000, false, false},
      // The P pictures sit at the top QP: what is left to cut is the
      // vectors and chroma DC of macroblocks P_Skip would do as well for.
      // The first key picture there takes about 0.63 s of the rate.
      {"type 0, baseline profile, 220 kbit/s", IQZ264E_RC_TYPE_0, "testsrc2", 66, 220, false, false, true},
      {"type 0, scrolling text, 1000 kbit/s, key asked for", IQZ264E_RC_TYPE_0, "text", 100, 1000, false, true},
      {"type 1, high profile, 1000 kbit/s", IQZ264E_RC_TYPE_1, "testsrc2", 100, 1000, false, false},
      {"type 1, baseline profile, 4000 kbit/s, key asked for", IQZ264E_RC_TYPE_1, "testsrc2", 66, 4000, false, true},
      {"type 2, high profile, 2000 kbit/s", IQZ264E_RC_TYPE_2, "testsrc2", 100, 2000, false, false},
      {"type 1, scrolling text, 1000 kbit/s", IQZ264E_RC_TYPE_1, "text", 100, 1000, false, false},
      {"share, testsrc2, 2000 kbit/s, key asked for", IQZ264E_RC_TYPE_1, "testsrc2", 100, 2000, true, true},
  };
  nuvi::testing::TempDir tmp;
  const std::string natural = tmp.file("src.yuv");
  const std::string text = tmp.file("text.yuv");
  ASSERT_TRUE(MakeClip(natural, "testsrc2", w, h, frames));
  ASSERT_TRUE(MakeTextClip(text, tmp.file("text.txt"), w, h, frames));
  const size_t picSize = static_cast<size_t>(w) * h * 3 / 2;
  ByteVec pic(picSize);
  uint32_t ch = 340;
  for (const TenSecondCase &c : cases) {
    SCOPED_TRACE(c.name);
    RcInstance in(StreamSetup(c.type, w, h, c.kbps, fps), ch++);
    IQZ264E_CTRL_PARAM ctrl = in.ctrl_;
    ctrl.eProfile = c.profile;
    ctrl.bCabac = c.profile == 100;
    ctrl.bDct8x8 = c.profile == 100;
    ctrl.iKeyInterval = c.request ? 0xFFFF : keyint;
    ctrl.fPeakRatio = 2.0f;
    if (c.share) {
      // As the plug-in sets up a desktop share at 720p, 30 pictures/s.
      ctrl.iDesktopShare = 1;
      ctrl.fSkipThresh = 0.0f;
      ctrl.iFMEThresh = 20;
      ctrl.bSkipFmeSmallP = 1;
      ctrl.bBlackBorderFast = 1;
      ctrl.iMinQP = c.kbps >= 1024 ? 16 : 17;
      ctrl.iMaxQP = c.kbps >= 1024 ? 38 : 39;
    }
    ASSERT_EQ(in.encoder().Set(ctrl), QZ264E_OK);
    const std::string &clip = strcmp(c.clip, "text") == 0 ? text : natural;
    std::unique_ptr<FILE, int (*)(FILE *)> file(fopen(clip.c_str(), "rb"), fclose);
    ASSERT_NE(file, nullptr);
    const double share = c.kbps * 1000.0 / fps;
    uint64_t bits = 0;
    double largestP = 0;
    double firstKey = 0;
    double laterKey = 0;
    int largestAt = 0;
    double keySecond = 0;  // bits of the second that starts with the key picture at 5 s
    for (int f = 0; f < frames; f++) {
      ASSERT_EQ(fread(pic.data(), 1, picSize, file.get()), picSize);
      Frame fr = PackedFrame(pic.data(), w, h);
      IQZ264E_INARGS args = fr.Args();
      args.bForceIdr = c.request && f == keyint ? 1 : 0;
      IQZ264E_OUTARGS out;
      memset(&out, 0, sizeof(out));
      ASSERT_EQ(IQZ264E_Encode(in.enc(), &args, &out), QZ264E_OK);
      const double b = out.uiFrameBytes * 8.0;
      bits += out.uiFrameBytes * 8ull;
      if (f >= keyint && f < keyint + fps) {
        keySecond += b;
      }
      if (f % keyint == 0) {
        EXPECT_EQ(out.eFrameType, 3u) << "picture " << f;
        (f == 0 ? firstKey : laterKey) = b;
      } else if (b > largestP) {
        largestP = b;
        largestAt = f;
      }
    }
    const double real = bits / 10.0 / 1000.0;
    const double over = keySecond / (c.kbps * 1000.0) - 1;
    const double second = c.kbps * 1000.0;
    printf("[ rate     ] 720p %s: real %.0f kbit/s (%+.1f %%), largest P %.2f shares (picture %d), key pictures "
           "%.2f s and %.2f s, the key's second %+.1f %%\n",
           c.name, real, 100 * (real / c.kbps - 1), largestP / share, largestAt, firstKey / second,
           laterKey / second, 100 * over);
    EXPECT_NEAR(real / c.kbps, 1.0, 0.05);
    EXPECT_LE(largestP, 2.5 * share);
    EXPECT_LE(firstKey, (c.keyAtTop ? 0.7 : 0.5) * second);
    EXPECT_LE(laterKey, (c.request ? 0.3 : c.type == IQZ264E_RC_TYPE_0 ? 1.5 : 1.0) * second);
    if (c.request) {
      EXPECT_LE(over, 0.10);
    }
  }
}

// A page of text scrolling up under a title bar, with a window playing
// testsrc2 drifting beside it: screen content whose P pictures code little
// more than the scroll. scroll is the text's top as an expression of t or n.
bool MakeScrollPageClip(const std::string &path, const std::string &textFile, int w, int h, int n,
                        const std::string &scroll) {
  std::string text;
  for (int i = 0; i < 300; i++) {
    char line[160];
    snprintf(line, sizeof(line), "%03d  The key picture of the schedule, row %d: rate %d kbit/s, slice %d of the %s page\n",
             i, i * 7 % 100, 500 + i * 37 % 4000, i % 4, i % 3 == 0 ? "serif" : "plain");
    text += line;
  }
  nuvi::testing::WriteFile(textFile, text);
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  const std::string graph =
      "color=c=0xFAFAF6:s=" + size + ":r=30,drawbox=x=0:y=0:w=" + std::to_string(w) +
      ":h=32:color=0x3C3C3C:t=fill,drawtext=textfile=" + textFile +
      ":expansion=none:fontsize=17:line_spacing=7:fontcolor=0x202020:x=16:y='" + scroll +
      "'[page];testsrc2=s=320x180:r=30[win];[page][win]overlay=x='" + std::to_string(w - 360) +
      "+20*sin(t)':y='200+t*6'";
  return nuvi::testing::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", graph,
                                    "-frames:v", std::to_string(n), "-pix_fmt", "yuv420p", "-f", "rawvideo", path});
}

double PicturePsnr(const uint8_t *a, const uint8_t *b, size_t n) {
  double sse = 0;
  for (size_t i = 0; i < n; i++) {
    const double d = static_cast<double>(a[i]) - b[i];
    sse += d * d;
  }
  return sse <= 0 ? 99.0 : 10.0 * log10(255.0 * 255.0 * static_cast<double>(n) / sse);
}

struct KeyPictureCase {
  const char *name;
  const char *clip;  // "page" or "testsrc2"
  int kbps;
  int px;  // the page's scroll in pixels a second
  // The page scrolls 2 px a picture, 3 px into the picture before the key
  // picture and 1 px into the one after it (px is then unused).
  bool oddSteps;
};

// A scheduled key picture on 720p: no picture of the 30 from the key
// picture on falls more than 3 dB below the mean of the 30 before it (the
// key picture's excess was paid back by the second after it: a scrolling
// page fell 5-15 dB), the rate stays within 5 % of the target, and the
// stream decodes to the reconstruction.
TEST_F(RcStream, ScheduledKeyPictureKeepsTheSecondAroundIt) {
  const int w = 1280, h = 720, fps = 30, keyint = 150, around = 30, frames = keyint + 2 * fps;
  const KeyPictureCase cases[] = {
      {"page scrolling 120 px/s, 700 kbit/s", "page", 700, 120, false},
      {"page scrolling 90 px/s, 1500 kbit/s", "page", 1500, 90, false},
      {"testsrc2, 1500 kbit/s", "testsrc2", 1500, 0, false},
      // An odd step falls between the samples of the half-size analysis;
      // its cost must not read as a new page's (the picture before the key
      // picture went from QP 18 to 40, 6 dB under its neighbours).
      {"page scrolling 2 px a picture, odd steps around the key picture, 2500 kbit/s", "page", 2500, 0, true},
  };
  nuvi::testing::TempDir tmp;
  const size_t picSize = static_cast<size_t>(w) * h * 3 / 2;
  uint32_t ch = 360;
  for (const KeyPictureCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string clip = tmp.file("src.yuv");
    if (strcmp(c.clip, "page") == 0) {
      const std::string scroll = c.oddSteps ? "40-2*n-gte(n," + std::to_string(keyint - 1) + ")+gte(n," +
                                                  std::to_string(keyint + 1) + ")"
                                            : "40-t*" + std::to_string(c.px);
      ASSERT_TRUE(MakeScrollPageClip(clip, tmp.file("page.txt"), w, h, frames, scroll));
    } else {
      ASSERT_TRUE(MakeClip(clip, c.clip, w, h, frames));
    }
    const ByteVec yuv = ReadBytes(clip);
    ASSERT_EQ(yuv.size(), picSize * frames);
    RcInstance in(StreamSetup(IQZ264E_RC_TYPE_0, w, h, c.kbps, fps), ch++);
    IQZ264E_CTRL_PARAM ctrl = in.ctrl_;
    ctrl.iKeyInterval = keyint;
    ctrl.fPeakRatio = 2.0f;
    ASSERT_EQ(in.encoder().Set(ctrl), QZ264E_OK);
    std::vector<double> psnr;
    ByteVec recon;
    uint64_t bytes = 0;
    for (int f = 0; f < frames; f++) {
      Frame fr = PackedFrame(yuv.data() + f * picSize, w, h);
      IQZ264E_INARGS args = fr.Args();
      IQZ264E_OUTARGS out;
      memset(&out, 0, sizeof(out));
      ASSERT_EQ(IQZ264E_Encode(in.enc(), &args, &out), QZ264E_OK);
      EXPECT_EQ(out.eFrameType == 3u, f % keyint == 0) << "picture " << f;
      bytes += out.uiFrameBytes;
      const ByteVec pic = ReconI420(out, w, h);
      psnr.push_back(PicturePsnr(pic.data(), yuv.data() + f * picSize, picSize));
      recon.insert(recon.end(), pic.begin(), pic.end());
    }
    double before = 0;
    for (int f = keyint - around; f < keyint; f++) before += psnr[static_cast<size_t>(f)];
    before /= around;
    int lowest = keyint;
    int lowestBefore = keyint - around;
    for (int f = keyint - around; f <= keyint + around; f++) {
      int &low = f < keyint ? lowestBefore : lowest;
      if (psnr[static_cast<size_t>(f)] < psnr[static_cast<size_t>(low)]) low = f;
    }
    const double real = bytes * 8.0 * fps / frames / 1000.0;
    printf("[ key      ] 720p %s: the 30 before %.2f dB (lowest %.2f, picture %d), key picture %.2f dB, lowest after "
           "%.2f dB (picture %d), real %.0f kbit/s (%+.1f %%)\n",
           c.name, before, psnr[static_cast<size_t>(lowestBefore)], lowestBefore, psnr[keyint],
           psnr[static_cast<size_t>(lowest)], lowest, real, 100 * (real / c.kbps - 1));
    EXPECT_GE(psnr[static_cast<size_t>(lowest)], before - 3.0) << "picture " << lowest;
    // Nor does a picture of the second before it.
    EXPECT_GE(psnr[static_cast<size_t>(lowestBefore)], before - 3.0) << "picture " << lowestBefore;
    EXPECT_NEAR(real / c.kbps, 1.0, 0.05);
    const std::string path = tmp.file("s.264");
    WriteBytes(path, Concat(in.encoder().Rec().nals));
    const std::string dec = tmp.file("dec.yuv");
    ASSERT_TRUE(FfmpegDecode(path, dec)) << "ffmpeg -xerror refused the stream";
    const ByteVec ff = ReadBytes(dec);
    ASSERT_EQ(ff.size(), recon.size());
    for (int f = 0; f < frames; f++) {
      const ByteVec a(ff.begin() + static_cast<std::ptrdiff_t>(f * picSize),
                      ff.begin() + static_cast<std::ptrdiff_t>((f + 1) * picSize));
      const ByteVec b(recon.begin() + static_cast<std::ptrdiff_t>(f * picSize),
                      recon.begin() + static_cast<std::ptrdiff_t>((f + 1) * picSize));
      ASSERT_EQ(FirstDiff(a, b, w, h), "") << "picture " << f;
    }
  }
}

// A slide change coded as a P picture (the schedule puts no key picture
// there): no picture of the second from it falls more than 6 dB below the
// first picture, a page of the same kind (given one share, the change came
// out at the top QP, 18 dB below it), and the rate stays within 5 %.
TEST_F(RcStream, SlideChangeInAPPictureKeepsThePage) {
  const int w = 1280, h = 720, fps = 30, change = 60, around = 30, frames = change + 2 * fps;
  const int kbps = 1200;
  nuvi::testing::TempDir tmp;
  std::string text;
  for (int i = 0; i < 200; i++) {
    char line[128];
    snprintf(line, sizeof(line), "%03d  Slide %d of the review: %d items, owner %s\n", i, i % 12, i * 7 % 40,
             i % 2 != 0 ? "media" : "client");
    text += line;
  }
  const std::string textFile = tmp.file("page.txt");
  nuvi::testing::WriteFile(textFile, text);
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  const std::string on = ":enable='gte(n," + std::to_string(change) + ")'";
  // A light page scrolling 3 px a picture, then a dark page of other text.
  const std::string graph = "color=c=0xFAFAF6:s=" + size + ":r=30,drawtext=textfile=" + textFile +
                            ":expansion=none:fontsize=17:line_spacing=7:fontcolor=0x202020:x=16:y='40-3*n',"
                            "drawbox=x=0:y=0:w=" + std::to_string(w) + ":h=" + std::to_string(h) +
                            ":color=0x1E1E2A:t=fill" + on + ",drawtext=textfile=" + textFile +
                            ":expansion=none:fontsize=22:line_spacing=9:fontcolor=0xE0E0D0:x=60:y=20" + on;
  const std::string clip = tmp.file("src.yuv");
  ASSERT_TRUE(nuvi::testing::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", graph,
                                         "-frames:v", std::to_string(frames), "-pix_fmt", "yuv420p", "-f", "rawvideo",
                                         clip}));
  const ByteVec yuv = ReadBytes(clip);
  const size_t picSize = static_cast<size_t>(w) * h * 3 / 2;
  ASSERT_EQ(yuv.size(), picSize * frames);
  RcInstance in(StreamSetup(IQZ264E_RC_TYPE_0, w, h, kbps, fps), 370);
  IQZ264E_CTRL_PARAM ctrl = in.ctrl_;
  ctrl.iKeyInterval = 250;
  ctrl.fPeakRatio = 2.0f;
  ASSERT_EQ(in.encoder().Set(ctrl), QZ264E_OK);
  std::vector<double> psnr;
  uint64_t bytes = 0;
  for (int f = 0; f < frames; f++) {
    Frame fr = PackedFrame(yuv.data() + f * picSize, w, h);
    IQZ264E_INARGS args = fr.Args();
    IQZ264E_OUTARGS out;
    memset(&out, 0, sizeof(out));
    ASSERT_EQ(IQZ264E_Encode(in.enc(), &args, &out), QZ264E_OK);
    EXPECT_EQ(out.eFrameType == 3u, f == 0) << "picture " << f;
    bytes += out.uiFrameBytes;
    const ByteVec pic = ReconI420(out, w, h);
    psnr.push_back(PicturePsnr(pic.data(), yuv.data() + f * picSize, picSize));
  }
  double before = 0;
  for (int f = change - around; f < change; f++) before += psnr[static_cast<size_t>(f)];
  before /= around;
  int lowest = change;
  for (int f = change; f < change + around; f++) {
    if (psnr[static_cast<size_t>(f)] < psnr[static_cast<size_t>(lowest)]) lowest = f;
  }
  const double real = bytes * 8.0 * fps / frames / 1000.0;
  printf("[ change   ] 720p: the first picture %.2f dB, the 30 before the change %.2f dB, the change %.2f dB, lowest "
         "of the 30 from it %.2f dB (picture %d), real %.0f kbit/s (%+.1f %%)\n",
         psnr[0], before, psnr[change], psnr[static_cast<size_t>(lowest)], lowest, real, 100 * (real / kbps - 1));
  EXPECT_GE(psnr[static_cast<size_t>(lowest)], psnr[0] - 6.0) << "picture " << lowest;
  EXPECT_NEAR(real / kbps, 1.0, 0.05);
}

}  // namespace
