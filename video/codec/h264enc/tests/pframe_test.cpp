// P pictures end to end: screen content drawn here (scrolling text, slide
// flips, a small moving window) and ffmpeg's sources coded as IDR and P
// pictures, decoded by ffmpeg and by our decoder equal to the encoder's
// reconstruction; frame_num, picture order count and nal_ref_idc across key
// intervals as ffmpeg's trace_headers reads them; temporal layers with
// prefix units and a change of the layer count; the rate of a long run; the
// low-bit-rate frame control; what the picture set-up hands to the
// analysis and records in the picture record.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "enc_flow_support.h"
#include "qz264e_internal.h"

namespace qz264e_flow_test {
namespace {

// ---------------------------------------------------------------------------
// Screen content

// A picture of the desktop at time t: a slide (background and text lines
// that scroll up two rows per picture) that flips every 45 pictures, and a
// 64x48 window with a moving pattern that crosses it.
ByteVec ScreenPicture(int w, int h, int t) {
  ByteVec p(static_cast<size_t>(w) * h * 3 / 2);
  uint8_t *y = p.data();
  uint8_t *u = y + static_cast<size_t>(w) * h;
  uint8_t *v = u + static_cast<size_t>(w / 2) * (h / 2);
  const int slide = t / 45;
  const uint8_t bg = static_cast<uint8_t>(slide % 2 ? 235 : 40);
  const uint8_t fg = static_cast<uint8_t>(slide % 2 ? 30 : 220);
  const int scroll = 2 * (t % 45);
  for (int r = 0; r < h; r++) {
    const int line = (r + scroll) / 12;    // text lines of 12 rows
    const int inLine = (r + scroll) % 12;
    for (int c = 0; c < w; c++) {
      uint8_t s = bg;
      if (inLine >= 2 && inLine < 9 && c >= 8 && c < w - 8 - (line * 37 + slide * 11) % (w / 3)) {
        // Glyphs of 6 columns: a 5x7 bit pattern per character and line.
        const int ch = (c - 8) / 6;
        const int gx = (c - 8) % 6;
        const uint32_t bits = (static_cast<uint32_t>(ch * 2654435761u) ^ static_cast<uint32_t>(line * 40503 + slide * 977)) >> 3;
        if (gx < 5 && ((bits >> ((inLine - 2) * 5 + gx) % 29) & 1) && (ch % 7) != 6) s = fg;
      }
      y[static_cast<size_t>(r) * w + c] = s;
    }
  }
  for (int r = 0; r < h / 2; r++) {
    for (int c = 0; c < w / 2; c++) {
      u[static_cast<size_t>(r) * (w / 2) + c] = static_cast<uint8_t>(128 + (slide % 3) * 20);
      v[static_cast<size_t>(r) * (w / 2) + c] = static_cast<uint8_t>(128 - (slide % 2) * 30);
    }
  }
  // The window: a gradient with a bright bar that moves inside it.
  const int wx = (3 * t) % (w - 64), wy = (t + 20) % (h - 48);
  for (int r = 0; r < 48; r++) {
    for (int c = 0; c < 64; c++) {
      uint8_t s = static_cast<uint8_t>(60 + 2 * c + r);
      if (((c + 5 * t) % 32) < 4) s = 250;
      y[static_cast<size_t>(wy + r) * w + wx + c] = s;
    }
  }
  for (int r = 0; r < 24; r++) {
    for (int c = 0; c < 32; c++) {
      u[static_cast<size_t>(wy / 2 + r) * (w / 2) + wx / 2 + c] = static_cast<uint8_t>(90 + 3 * c);
      v[static_cast<size_t>(wy / 2 + r) * (w / 2) + wx / 2 + c] = static_cast<uint8_t>(200 - 2 * r);
    }
  }
  return p;
}

// ---------------------------------------------------------------------------
// Coding a sequence

struct SeqParams {
  int w = 320, h = 240;
  int profile = 66;
  int qp = 26;          // 0: rate control at kbps
  int kbps = 2000;
  int rcType = 0;
  int keyint = 0;
  int layers = 1;
  int hierarchical = 0;
  int svc = 0;
  int threads = 1;
  int refNum = 1;
  int sliceBytes = 0;
};

struct Coded {
  std::vector<ByteVec> nals;
  std::vector<ByteVec> recon;  // cropped I420 per picture
  std::vector<uint32_t> frameType;
  std::vector<uint32_t> bytes;
  std::vector<bool> reference;
  ByteVec stream;
};

// Codes n pictures of source(t) (packed I420); "" or what went wrong.
std::string EncodeSequence(const SeqParams &s, int n, const std::function<ByteVec(int)> &source, Coded *coded,
                           uint32_t ch) {
  IQZ264E_INIT_PARAM init = DefaultInit(ch, s.w, s.h);
  init.iSliceThreads = s.threads;
  init.iRefNum = s.refNum;
  init.iSliceBytes = s.sliceBytes;
  init.iShortTermRefFrmCnt = s.layers == 3 || s.refNum == 2 ? 2 : 1;
  Encoder e(ch, init);
  if (e.Status() != QZ264E_OK) return "create failed";
  IQZ264E_CTRL_PARAM p = DefaultCtrl(s.w, s.h, s.profile, s.qp);
  p.bCabac = s.profile == 100;
  p.bDct8x8 = s.profile == 100;
  p.iKeyInterval = s.keyint;
  p.iSliceBytes = s.sliceBytes;
  p.iHierarchicalFlag = s.hierarchical;
  p.svcExtensionFlag = s.svc;
  p.temporalLayerNum = s.layers;
  p.SmallPFrame_num = 1;
  // Every picture's reconstruction is complete, also of non-reference ones.
  p.bCompleteRec = 1;
  if (s.qp == 0) {
    p.iBitRate = p.iMaxBitRate = s.kbps;
    p.eRcType = static_cast<IQZ264E_RC_TYPE>(s.rcType);
  }
  if (e.Set(p) != QZ264E_OK) return "control failed";
  for (int t = 0; t < n; t++) {
    const ByteVec pic = source(t);
    Frame f = PackedFrame(pic.data(), s.w, s.h);
    IQZ264E_INARGS in = f.Args();
    IQZ264E_OUTARGS out;
    memset(&out, 0, sizeof(out));
    const uint32_t ret = IQZ264E_Encode(e.Handle(), &in, &out);
    if (ret != QZ264E_OK) return "picture " + std::to_string(t) + ": status " + std::to_string(ret);
    coded->recon.push_back(ReconI420(out, s.w, s.h));
    coded->frameType.push_back(out.eFrameType);
    coded->bytes.push_back(out.uiFrameBytes);
    coded->reference.push_back(static_cast<QZ264E_ENCODER *>(e.Handle())->fs.bRefFrame != 0);
  }
  coded->nals = e.Rec().nals;
  coded->stream = Concat(coded->nals);
  return "";
}

// nal_ref_idc and nal_unit_type of a unit.
int NalRefIdc(const ByteVec &nal) {
  const size_t sc = (nal.size() > 3 && nal[2] == 0) ? 4 : 3;
  return nal.size() > sc ? (nal[sc] >> 5) & 3 : -1;
}

bool IsSlice(const ByteVec &nal) { return NalType(nal) == 1 || NalType(nal) == 5; }

class PFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    NUVI_ASSERT_PEER("ffmpeg");
  }

  // ffmpeg's and our decoder's pictures against the reconstruction of
  // every picture.
  void ExpectDecodes(const Coded &c, int w, int h) {
    const std::string stream = tmp_.file("s.264");
    WriteBytes(stream, c.stream);
    const std::string dec = tmp_.file("dec.yuv");
    ASSERT_TRUE(FfmpegDecode(stream, dec)) << "ffmpeg -xerror refused the stream";
    const ByteVec ff = ReadBytes(dec);
    const size_t picSize = static_cast<size_t>(w) * h * 3 / 2;
    ASSERT_EQ(ff.size(), picSize * c.recon.size());
    std::string error;
    const std::vector<ByteVec> ours = OurDecode(c.nals, &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(ours.size(), c.recon.size());
    int mismatches = 0;
    for (size_t f = 0; f < c.recon.size() && mismatches < 3; f++) {
      SCOPED_TRACE("picture " + std::to_string(f));
      const ByteVec ffPic(ff.begin() + static_cast<std::ptrdiff_t>(f * picSize),
                          ff.begin() + static_cast<std::ptrdiff_t>((f + 1) * picSize));
      const std::string a = FirstDiff(ffPic, c.recon[f], w, h);
      const std::string b = FirstDiff(ours[f], c.recon[f], w, h);
      EXPECT_EQ(a, "") << "ffmpeg against the reconstruction";
      EXPECT_EQ(b, "") << "our decoder against the reconstruction";
      mismatches += !a.empty() || !b.empty();
    }
  }

  nuvi::testing::TempDir tmp_;
};

// ---------------------------------------------------------------------------

// Over 300 pictures of screen content and of natural-like content, baseline
// CAVLC and high CABAC with the 8x8 transform.
TEST_F(PFrames, LongSequencesDecodeToTheReconstruction) {
  struct Case {
    const char *name;
    const char *source;  // "screen" or an ffmpeg source
    int w, h, profile, qp, keyint, frames, refs;
    int threads = 1;  // slice threads: the picture filter is shared by them too
  };
  const Case cases[] = {
      {"screen, baseline CAVLC", "screen", 480, 272, 66, 28, 0, 310, 1},
      {"screen, high CABAC 8x8", "screen", 480, 272, 100, 28, 150, 310, 1},
      {"testsrc2, baseline CAVLC", "testsrc2", 320, 240, 66, 30, 100, 310, 1},
      {"mandelbrot, high CABAC 8x8", "mandelbrot", 320, 240, 100, 24, 0, 310, 1},
      {"testsrc2, high CABAC 8x8, two references", "testsrc2", 320, 240, 100, 30, 0, 120, 2},
      {"screen, baseline CAVLC, two references", "screen", 320, 240, 66, 26, 50, 120, 2},
      {"testsrc2 720p, high CABAC 8x8, four slice threads", "testsrc2", 1280, 720, 100, 30, 20, 40, 1, 4},
      {"screen 720p, baseline CAVLC, three slice threads", "screen", 1280, 720, 66, 28, 0, 40, 1, 3},
      {"mandelbrot 720p, high CABAC 8x8, two slice threads", "mandelbrot", 1280, 720, 100, 24, 0, 30, 1, 2},
  };
  uint32_t ch = 600;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ByteVec clip;
    const size_t picSize = static_cast<size_t>(c.w) * c.h * 3 / 2;
    if (strcmp(c.source, "screen") != 0) {
      const std::string path = tmp_.file("src.yuv");
      ASSERT_TRUE(MakeClip(path, c.source, c.w, c.h, c.frames));
      clip = ReadBytes(path);
      ASSERT_EQ(clip.size(), picSize * c.frames);
    }
    SeqParams s;
    s.w = c.w;
    s.h = c.h;
    s.profile = c.profile;
    s.qp = c.qp;
    s.keyint = c.keyint;
    s.refNum = c.refs;
    s.threads = c.threads;
    Coded coded;
    auto source = [&](int t) {
      if (clip.empty()) return ScreenPicture(c.w, c.h, t);
      return ByteVec(clip.begin() + static_cast<std::ptrdiff_t>(t * picSize),
                     clip.begin() + static_cast<std::ptrdiff_t>((t + 1) * picSize));
    };
    ASSERT_EQ(EncodeSequence(s, c.frames, source, &coded, ch++), "");
    int pPictures = 0;
    for (int t = 0; t < c.frames; t++) {
      const bool idr = t == 0 || (c.keyint > 0 && t % c.keyint == 0);
      EXPECT_EQ(coded.frameType[t], idr ? 3u : 0u) << "picture " << t;
      pPictures += coded.frameType[t] == 0;
    }
    EXPECT_GE(pPictures, c.frames - 10);
    // Luma PSNR of the reconstruction against the source over the sequence:
    // P pictures that decode consistently but predict from the wrong place
    // would fall far below what these QPs give.
    double sse = 0;
    const size_t luma = static_cast<size_t>(c.w) * c.h;
    for (int t = 0; t < c.frames; t++) {
      const ByteVec src = source(t);
      for (size_t i = 0; i < luma; i++) {
        const double d = static_cast<double>(src[i]) - coded.recon[t][i];
        sse += d * d;
      }
    }
    const double psnr = 10.0 * log10(255.0 * 255.0 * luma * c.frames / (sse > 0 ? sse : 1.0));
    printf("[ %s ] luma PSNR %.2f dB, %zu bytes\n", c.name, psnr, coded.stream.size());
    EXPECT_GT(psnr, 33.0);
    ExpectDecodes(coded, c.w, c.h);
    if (c.refs == 2) {
      // From the second P picture after an IDR picture on, two references.
      const std::string stream = tmp_.file("s.264");
      std::map<std::string, std::vector<long>> got = TraceHeaders(stream);
      const std::vector<long> &n = got["num_ref_idx_l0_active_minus1"];
      ASSERT_EQ(n.size(), static_cast<size_t>(pPictures));
      EXPECT_EQ(n[0], 0);
      EXPECT_EQ(n.back(), 1);
    }
  }
}

// At the top QPs a coded macroblock without luma levels may become P_Skip
// after it was coded, and chroma planes may drop their DC: the stream, the
// reconstruction and the neighbours' vectors must still agree, at a fixed
// QP 51 and with the rate asking for more than QP 51 gives.
TEST_F(PFrames, TopQpSkipDecisionsDecodeToTheReconstruction) {
  struct Case {
    const char *name;
    int w, h, profile, qp, kbps, frames, threads;
  };
  const Case cases[] = {
      {"baseline CAVLC, QP 51", 320, 240, 66, 51, 0, 60, 1},
      {"high CABAC 8x8, QP 51", 320, 240, 100, 51, 0, 60, 1},
      {"baseline CAVLC, 40 kbit/s", 320, 240, 66, 0, 40, 60, 1},
      {"720p baseline CAVLC, 150 kbit/s, two slice threads", 1280, 720, 66, 0, 150, 20, 2},
  };
  uint32_t ch = 640;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tmp_.file("src.yuv");
    ASSERT_TRUE(MakeClip(path, "testsrc2", c.w, c.h, c.frames));
    const ByteVec clip = ReadBytes(path);
    const size_t picSize = static_cast<size_t>(c.w) * c.h * 3 / 2;
    ASSERT_EQ(clip.size(), picSize * c.frames);
    SeqParams s;
    s.w = c.w;
    s.h = c.h;
    s.profile = c.profile;
    s.qp = c.qp;
    s.kbps = c.kbps;
    s.threads = c.threads;
    Coded coded;
    auto source = [&](int t) {
      return ByteVec(clip.begin() + static_cast<std::ptrdiff_t>(t * picSize),
                     clip.begin() + static_cast<std::ptrdiff_t>((t + 1) * picSize));
    };
    ASSERT_EQ(EncodeSequence(s, c.frames, source, &coded, ch++), "");
    ExpectDecodes(coded, c.w, c.h);
  }
}

#ifdef QZ264E_TOOL
// The tool's --keyint N: an IDR picture every N pictures with P pictures
// between; frame_num counts the reference pictures since the IDR picture
// (wrapping at MaxFrameNum 16), the picture order count lsb is twice the
// pictures since the IDR picture modulo 16, every unit is a reference.
TEST_F(PFrames, FrameNumPocAndNalRefIdcAcrossKeyIntervals) {
  const int kFrames = 20;
  const std::string clip = tmp_.file("src.yuv");
  ASSERT_TRUE(MakeClip(clip, "testsrc2", 176, 144, kFrames));
  for (int keyint : {0, 1, 4, 7}) {
    SCOPED_TRACE("keyint " + std::to_string(keyint));
    const std::string stream = tmp_.file("k.264");
    std::string out;
    ASSERT_TRUE(nuvi::testing::RunProgram({QZ264E_TOOL, "--width", "176", "--height", "144", "--qp", "30", "--profile",
                                           "66", "--keyint", std::to_string(keyint), clip, stream},
                                          &out))
        << out;
    std::map<std::string, std::vector<long>> got = TraceHeaders(stream);
    ASSERT_EQ(got["slice_type"].size(), static_cast<size_t>(kFrames));
    std::vector<long> wantType, wantFrameNum, wantPoc;
    int since = 0;
    for (int t = 0; t < kFrames; t++) {
      since = (t == 0 || (keyint > 0 && t % keyint == 0)) ? 0 : since + 1;
      wantType.push_back(since == 0 ? 7 : 5);
      wantFrameNum.push_back(since % 16);
      wantPoc.push_back((2 * since) % 16);
    }
    EXPECT_EQ(got["slice_type"], wantType);
    EXPECT_EQ(got["frame_num"], wantFrameNum);
    EXPECT_EQ(got["pic_order_cnt_lsb"], wantPoc);
    const size_t idrs = static_cast<size_t>(std::count(wantType.begin(), wantType.end(), 7));
    EXPECT_EQ(got["idr_pic_id"].size(), idrs);
    EXPECT_EQ(got["num_ref_idx_active_override_flag"].size(), kFrames - idrs);
    for (long v : got["adaptive_ref_pic_marking_mode_flag"]) EXPECT_EQ(v, 0);
    EXPECT_EQ(got["adaptive_ref_pic_marking_mode_flag"].size(), kFrames - idrs);
    for (const ByteVec &n : SplitNals(ReadBytes(stream))) {
      EXPECT_NE(NalRefIdc(n), 0) << "unit of type " << NalType(n);
    }
    const std::string dec = tmp_.file("k.yuv");
    EXPECT_TRUE(FfmpegDecode(stream, dec));
  }
}
#endif

// Temporal layers with SVC signalling: every slice follows its own prefix
// unit (type 14) with the slice's nal_ref_idc and the picture's temporal_id;
// the pattern of nal_ref_idc; non-reference pictures take the frame_num
// that follows the last reference picture; ffmpeg decodes the stream and
// our decoder decodes it bit-exactly.
TEST_F(PFrames, TemporalLayersWithPrefixUnits) {
  struct Case {
    const char *name;
    int layers, hierarchical, profile, threads;
    std::vector<int> temporalId;  // of pictures 1, 2, ... (cyclic)
    std::vector<int> nalRefIdc;
  };
  const std::vector<Case> cases = {
      {"two layers, SVC only", 2, 0, 66, 1, {1, 0}, {0, 2}},
      {"three layers, hierarchy and SVC", 3, 1, 66, 1, {2, 1, 2, 0}, {0, 1, 0, 2}},
      {"three layers, CABAC 8x8", 3, 1, 100, 1, {2, 1, 2, 0}, {0, 1, 0, 2}},
      {"four layers", 4, 1, 66, 1, {3, 2, 3, 1, 3, 2, 3, 0}, {0, 1, 0, 2, 0, 1, 0, 3}},
      {"three layers, two slice threads at 720p, slices of 5000 bytes", 3, 1, 100, 2, {2, 1, 2, 0}, {0, 1, 0, 2}},
      // Hierarchy 2 codes pictures of a high-cost picture as references
      // outside the pattern: only the stream and its decode are checked.
      {"three layers, hierarchy 2 without SVC", 3, 2, 66, 1, {}, {}},
  };
  uint32_t ch = 620;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SeqParams s;
    s.w = c.threads > 1 ? 1280 : 320;
    s.h = c.threads > 1 ? 720 : 240;
    s.profile = c.profile;
    s.qp = 30;
    s.layers = c.layers;
    s.hierarchical = c.hierarchical;
    s.svc = c.hierarchical == 2 ? 0 : 1;
    s.threads = c.threads;
    // Several slice threads keep the units of a picture until its end: a
    // table of buffers, one per unit, comes with a slice size.
    s.sliceBytes = c.threads > 1 ? 5000 : 0;
    const int frames = c.threads > 1 ? 10 : 33;
    Coded coded;
    ASSERT_EQ(EncodeSequence(s, frames, [&](int t) { return ScreenPicture(s.w, s.h, 3 * t); }, &coded, ch++), "");
    if (c.temporalId.empty()) {
      ExpectDecodes(coded, s.w, s.h);
      continue;
    }
    // Units per picture: the prefix unit right before each slice.
    int picture = -1;
    int prefixTid = -1, prefixRef = -1;
    std::vector<int> pictureRef;
    for (size_t k = 0; k < coded.nals.size(); k++) {
      const ByteVec &n = coded.nals[k];
      const int type = NalType(n);
      const size_t sc = n[2] == 0 ? 4 : 3;
      if (type == 14) {
        EXPECT_EQ(sc, 4u) << "prefix unit " << k << " with a short start code";
        ASSERT_GE(n.size(), sc + 4);
        // svc_extension_flag 1, idr_flag, priority_id 0, then
        // no_inter_layer_pred_flag 1, dependency_id 0, quality_id 0,
        // temporal_id, use_ref_base_pic_flag 0, discardable_flag 1,
        // output_flag 1, reserved_three_2bits 3.
        const uint8_t b1 = n[sc + 1], b2 = n[sc + 2], b3 = n[sc + 3];
        EXPECT_EQ(b1 & 0x80, 0x80);
        EXPECT_EQ(b1 & 0x3F, 0);
        EXPECT_EQ(b2, 0x80);
        EXPECT_EQ(b3 & 0x1F, 0x0F);
        prefixTid = b3 >> 5;
        prefixRef = NalRefIdc(n);
        continue;
      }
      if (!IsSlice(n)) continue;
      ASSERT_GT(k, 0u);
      EXPECT_EQ(NalType(coded.nals[k - 1]), 14) << "slice unit " << k << " without its prefix";
      EXPECT_EQ(prefixRef, NalRefIdc(n)) << "unit " << k;
      // first_mb_in_slice 0 (the bit 1) opens a picture.
      if (n[sc + 1] & 0x80) {
        picture++;
        pictureRef.push_back(NalRefIdc(n));
      }
      if (picture == 0) {
        EXPECT_EQ(prefixTid, 0);
        EXPECT_EQ(type, 5);
      } else {
        const size_t i = static_cast<size_t>(picture - 1) % c.temporalId.size();
        EXPECT_EQ(prefixTid, c.temporalId[i]) << "picture " << picture;
        EXPECT_EQ(NalRefIdc(n), c.nalRefIdc[i]) << "picture " << picture;
      }
    }
    ASSERT_EQ(pictureRef.size(), static_cast<size_t>(frames));
    // frame_num: +1 after each reference picture, for every picture.
    const std::string stream = tmp_.file("l.264");
    WriteBytes(stream, coded.stream);
    std::map<std::string, std::vector<long>> got = TraceHeaders(stream);
    std::vector<long> frameNums = got["frame_num"];
    // One entry per slice: keep the first slice of each picture.
    if (c.threads > 1) {
      std::vector<long> firsts;
      const std::vector<long> &mb = got["first_mb_in_slice"];
      for (size_t k = 0; k < frameNums.size() && k < mb.size(); k++)
        if (mb[k] == 0) firsts.push_back(frameNums[k]);
      frameNums = firsts;
    }
    ASSERT_EQ(frameNums.size(), static_cast<size_t>(frames));
    ASSERT_FALSE(got["log2_max_frame_num_minus4"].empty());
    const long maxFrameNum = 1L << (got["log2_max_frame_num_minus4"][0] + 4);
    long prevRef = 0;
    for (int t = 1; t < frames; t++) {
      EXPECT_EQ(frameNums[t], (prevRef + 1) % maxFrameNum) << "picture " << t;
      if (pictureRef[t] != 0) prevRef = frameNums[t];
    }
    ExpectDecodes(coded, s.w, s.h);
  }
}

}  // namespace
}  // namespace qz264e_flow_test

namespace qz264e_flow_test {
namespace {

// Ten seconds at 2000 kbit/s with RC type 0 come within 10 % of the target
// (the real rate is printed) with no access unit above the hard limit of
// 1 500 000 bytes.
TEST_F(PFrames, TenSecondsAtTwoMegabits) {
  struct Case {
    const char *name;
    const char *source;
    int profile;
  };
  const Case cases[] = {
      {"720p screen content, baseline", "screen", 66},
      {"720p mandelbrot, high", "mandelbrot", 100},
  };
  const int w = 1280, h = 720, frames = 300;
  const size_t picSize = static_cast<size_t>(w) * h * 3 / 2;
  uint32_t ch = 640;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ByteVec clip;
    if (strcmp(c.source, "screen") != 0) {
      const std::string path = tmp_.file("rc.yuv");
      ASSERT_TRUE(MakeClip(path, c.source, w, h, frames));
      clip = ReadBytes(path);
    }
    SeqParams s;
    s.w = w;
    s.h = h;
    s.profile = c.profile;
    s.qp = 0;
    s.kbps = 2000;
    s.rcType = 0;
    Coded coded;
    auto source = [&](int t) {
      if (clip.empty()) return ScreenPicture(w, h, t);
      return ByteVec(clip.begin() + static_cast<std::ptrdiff_t>(t * picSize),
                     clip.begin() + static_cast<std::ptrdiff_t>((t + 1) * picSize));
    };
    ASSERT_EQ(EncodeSequence(s, frames, source, &coded, ch++), "");
    uint64_t total = 0;
    uint32_t largest = 0;
    for (uint32_t b : coded.bytes) {
      total += b;
      largest = std::max(largest, b);
    }
    const double kbps = total * 8.0 / (frames / 30.0) / 1000.0;
    printf("[ %s ] %.0f kbit/s for 2000 (%.1f %%), largest access unit %u bytes\n", c.name, kbps,
           100.0 * (kbps - 2000) / 2000, largest);
    EXPECT_NEAR(kbps, 2000.0, 200.0);
    EXPECT_LE(largest, 1500000u);
  }
}

}  // namespace
}  // namespace qz264e_flow_test

namespace qz264e_flow_test {
namespace {

// Low-bit-rate frame control with the reference decision: every second
// picture after the last raise (an IDR picture) is a non-reference
// candidate; the size ratio of the one-second window promotes it to a
// reference picture or it is dropped. A model of the counter and the window
// written here predicts which pictures are dropped; the coded ones decode
// to their reconstruction.
TEST_F(PFrames, LowRateFrameControlDropsUnpromotedCandidates) {
  struct Case {
    const char *name;
    int ratioMode;
    int qp;
  };
  const Case cases[] = {
      {"ratio mode 1 (below 0.4)", 1, 30},
      {"ratio mode 0 (below 0.8)", 0, 34},
  };
  const int w = 320, h = 240, frames = 45, fps = 30;
  const std::string path = tmp_.file("fc.yuv");
  ASSERT_TRUE(MakeClip(path, "testsrc2", w, h, frames));
  const ByteVec clip = ReadBytes(path);
  const size_t picSize = static_cast<size_t>(w) * h * 3 / 2;
  uint32_t ch = 660;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Encoder e(ch++, w, h);
    ASSERT_EQ(e.Status(), QZ264E_OK);
    IQZ264E_CTRL_PARAM p = DefaultCtrl(w, h, 66, c.qp);
    p.iBitRate = p.iMaxBitRate = 200;  // kbit/s, below the 250 kbit/s limit
    p.bFrameCtrl = 1;
    p.iRefDecisionMode = 1;
    p.iRefRatioMode = c.ratioMode;
    ASSERT_EQ(e.Set(p), QZ264E_OK);
    const double limit = c.ratioMode == 1 ? 0.4 : 0.8;
    int count = 0;
    bool raise = false;
    std::vector<uint32_t> window(fps, 0);
    double windowSum = 0;
    int dropped = 0, promoted = 0;
    std::vector<ByteVec> recon;
    for (int t = 0; t < frames; t++) {
      SCOPED_TRACE("picture " + std::to_string(t));
      const bool candidate = count >= 2 && count % 2 == 0;
      const bool drop = candidate && !(windowSum / 200000.0 < limit);
      Frame f = PackedFrame(clip.data() + t * picSize, w, h);
      IQZ264E_INARGS in = f.Args();
      IQZ264E_OUTARGS out;
      memset(&out, 0, sizeof(out));
      const size_t unitsBefore = e.Rec().nals.size();
      ASSERT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_OK);
      EXPECT_EQ(out.uiFrameBytes == 0, drop);
      EXPECT_EQ(e.Rec().nals.size() == unitsBefore, drop);
      dropped += drop;
      promoted += candidate && !drop;
      if (!drop) recon.push_back(ReconI420(out, w, h));
      // The counter restarts at an IDR picture or a picture of high intra
      // ratio; it counts every picture after that.
      if (t == 0 || (!drop && out.dQpCapRatio > 0.25)) {
        count = 0;
        raise = true;
      }
      if (raise) count++;
      const uint32_t bits = drop ? 0 : out.uiFrameBytes * 8;
      windowSum += static_cast<double>(bits) - (t >= fps ? static_cast<double>(window[t % fps]) : 0.0);
      window[t % fps] = bits;
    }
    EXPECT_GT(dropped, 0);
    EXPECT_GT(promoted, 0);
    ExpectOurDecode(e.Rec().nals, recon, w, h);
  }
}

}  // namespace
}  // namespace qz264e_flow_test

namespace qz264e_flow_test {
namespace {

// The decoder information given to the pre-processing pass reaches the
// analysis of every slice context when the pre-processed picture is coded,
// and only then.
TEST(PFrameSetUp, DecoderInformationOfThePreProcessedPicture) {
  const int w = 1280, h = 720;
  IQZ264E_INIT_PARAM init = DefaultInit(680, w, h);
  init.iSliceThreads = 2;
  Encoder e(680, init);
  ASSERT_EQ(e.Status(), QZ264E_OK);
  ASSERT_EQ(e.Set(DefaultCtrl(w, h, 66, 30)), QZ264E_OK);
  auto *enc = static_cast<QZ264E_ENCODER *>(e.Handle());
  Frame f = GradientFrame(w, h, w, 3);
  const int mbs = (w / 16) * (h / 16);
  // Every macroblock a P_Skip macroblock with the zero vector.
  std::vector<uint8_t> info(static_cast<size_t>(6 * mbs), 0);
  for (int i = 0; i < mbs; i++) info[static_cast<size_t>(6 * i)] = 10;
  struct Step {
    const char *name;
    bool preproc, decInfo;
    uint32_t useDecInfo;  // expected in the contexts
  };
  const Step steps[] = {
      {"pre-processed IDR picture without information", true, false, 0},
      {"pre-processed P picture with information", true, true, 1},
      {"P picture without pre-processing", false, false, 0},
  };
  uint32_t seq = 1;
  std::vector<ByteVec> recon;
  for (const Step &s : steps) {
    SCOPED_TRACE(s.name);
    IQZ264E_INARGS in = f.Args();
    if (s.preproc) {
      QZ264E_PREPROC_INARGS pin{};
      pin.uiSeqNum = seq++;
      pin.pucY = in.pucY;
      pin.pucU = in.pucU;
      pin.pucV = in.pucV;
      pin.bUseDecInfo = s.decInfo ? 1 : 0;
      pin.iMBWidth = w / 16;
      pin.iMBHeight = h / 16;
      pin.pDecInfo = s.decInfo ? info.data() : nullptr;
      QZ264E_PREPROC_OUTARGS pout{};
      ASSERT_EQ(IQZ264E_PreProcEncode(e.Handle(), &pin, &pout), QZ264E_OK);
      in.bUsePreproc = 1;
      in.uiSeqNum = pin.uiSeqNum;
      in.pstPreProcMBInfo = pout.pstPreProcMBInfo;
    }
    IQZ264E_OUTARGS out{};
    ASSERT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_OK);
    recon.push_back(ReconI420(out, w, h));
    for (int i = 0; i < 2; i++) {
      SCOPED_TRACE("context " + std::to_string(i));
      const QZ264E_MB_STATE &mb = enc->apContexts[i]->mb;
      EXPECT_EQ(mb.bUseDecInfo, s.useDecInfo);
      EXPECT_EQ(mb.pDecInfo, s.useDecInfo ? info.data() : nullptr);
    }
  }
  ExpectOurDecode(e.Rec().nals, recon, w, h);
}

}  // namespace
}  // namespace qz264e_flow_test

namespace qz264e_flow_test {
namespace {

// A change of the layer count in the middle of a period restarts the
// pattern after the last picture; anchors whose layer predecessor is not
// held take the oldest reference held. The stream decodes to the
// reconstruction.
TEST_F(PFrames, LayerPatternChangedInThePeriod) {
  const int w = 320, h = 240;
  IQZ264E_INIT_PARAM init = DefaultInit(690, w, h);
  init.iShortTermRefFrmCnt = 2;
  Encoder e(690, init);
  ASSERT_EQ(e.Status(), QZ264E_OK);
  IQZ264E_CTRL_PARAM p = DefaultCtrl(w, h, 66, 30);
  p.svcExtensionFlag = 1;
  p.temporalLayerNum = 2;
  p.SmallPFrame_num = 1;
  p.bCompleteRec = 1;
  ASSERT_EQ(e.Set(p), QZ264E_OK);
  auto *enc = static_cast<QZ264E_ENCODER *>(e.Handle());
  Coded coded;
  for (int t = 0; t < 20; t++) {
    SCOPED_TRACE("picture " + std::to_string(t));
    if (t == 3 || t == 11) {
      p.temporalLayerNum = t == 3 ? 4 : 3;
      ASSERT_EQ(e.Set(p), QZ264E_OK);
    }
    const ByteVec pic = ScreenPicture(w, h, 2 * t);
    Frame f = PackedFrame(pic.data(), w, h);
    IQZ264E_INARGS in = f.Args();
    IQZ264E_OUTARGS out{};
    ASSERT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_OK);
    coded.recon.push_back(ReconI420(out, w, h));
    // The reference record always holds a picture of the period.
    if (out.eFrameType == 0) {
      ASSERT_NE(enc->fs.pRefPic, nullptr);
      EXPECT_NE(enc->fs.pRefPic->iKey, -1);
      EXPECT_LT(enc->fs.pRefPic->iPoc, enc->fs.iPoc);
    }
  }
  coded.nals = e.Rec().nals;
  coded.stream = Concat(coded.nals);
  ExpectDecodes(coded, w, h);
}

}  // namespace
}  // namespace qz264e_flow_test

namespace qz264e_flow_test {
namespace {

// The picture record of a P picture names the references it is coded
// from (their picture order counts and frame numbers, read by the temporal
// vector candidate of later pictures): the previous reference pictures, or
// for the anchors of three layers the previous picture of their layer.
TEST(PFrameSetUp, ReferencesRecordedInThePictureRecord) {
  struct Case {
    const char *name;
    int refs, layers;
    std::vector<std::vector<int>> refPoc;  // per picture from 1 on
    std::vector<int> refCount;
  };
  const std::vector<Case> cases = {
      {"two references", 2, 1, {{0, -1}, {2, 0}, {4, 2}, {6, 4}}, {1, 2, 2, 2}},
      {"three layers", 1, 3,
       {{0, -1}, {0, -1}, {4, -1}, {0, -1}, {8, -1}, {8, -1}, {12, -1}, {8, -1}},
       {1, 1, 1, 1, 1, 1, 1, 1}},
  };
  uint32_t ch = 700;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    IQZ264E_INIT_PARAM init = DefaultInit(ch, 64, 64);
    init.iRefNum = c.refs;
    init.iShortTermRefFrmCnt = 2;
    Encoder e(ch++, init);
    ASSERT_EQ(e.Status(), QZ264E_OK);
    IQZ264E_CTRL_PARAM p = DefaultCtrl(64, 64, 66, 30);
    if (c.layers > 1) {
      p.iHierarchicalFlag = 1;
      p.temporalLayerNum = c.layers;
      p.SmallPFrame_num = 1;
    }
    ASSERT_EQ(e.Set(p), QZ264E_OK);
    auto *enc = static_cast<QZ264E_ENCODER *>(e.Handle());
    for (size_t t = 0; t <= c.refPoc.size(); t++) {
      SCOPED_TRACE("picture " + std::to_string(t));
      Frame f = GradientFrame(64, 64, 64, static_cast<int>(t));
      IQZ264E_INARGS in = f.Args();
      IQZ264E_OUTARGS out{};
      ASSERT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_OK);
      const QZ264E_PICTURE *cur = enc->fs.pCurPic;
      if (t == 0) {
        EXPECT_EQ(cur->iRefCount, 0);
        continue;
      }
      EXPECT_EQ(cur->iRefCount, c.refCount[t - 1]);
      EXPECT_EQ(cur->aiRefPoc[0], c.refPoc[t - 1][0]);
      EXPECT_EQ(cur->aiRefPoc[1], c.refPoc[t - 1][1]);
      EXPECT_EQ(enc->fs.pRefPic->iPoc, c.refPoc[t - 1][0]);
      EXPECT_EQ(cur->aiRefFrameNum[0], enc->fs.pRefPic->iFrameNum);
    }
  }
}

// A picture whose size is not a multiple of 16 is coded from the
// instance's padded copy, which the slice contexts fill in row bands: every
// row of every plane is the input's, its right margin repeats the last
// sample and the bottom margin the last row; the picture's macroblock
// energies are those of the copy.
TEST(PFrameSetUp, PaddedCopyOfEveryBand) {
  struct Case {
    const char *name;
    int threads, w, h;
  };
  const Case cases[] = {
      {"one slice thread", 1, 200, 120}, {"two slice threads", 2, 1272, 712}, {"four slice threads", 4, 1272, 712}};
  uint32_t ch = 730;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    IQZ264E_INIT_PARAM init = DefaultInit(ch, c.w, c.h);
    init.iSliceThreads = c.threads;
    Encoder e(ch++, init);
    ASSERT_EQ(e.Status(), QZ264E_OK);
    IQZ264E_CTRL_PARAM p = DefaultCtrl(c.w, c.h, 100, 0);
    ASSERT_EQ(e.Set(p), QZ264E_OK);
    auto *enc = static_cast<QZ264E_ENCODER *>(e.Handle());
    Frame f = GradientFrame(c.w, c.h, c.w, 5);
    IQZ264E_INARGS in = f.Args();
    IQZ264E_OUTARGS out{};
    ASSERT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_OK);
    const int cw = (c.w + 15) / 16 * 16, chh = (c.h + 15) / 16 * 16;
    const ByteVec *planes[3] = {&f.y, &f.u, &f.v};
    int bad = 0;
    for (int k = 0; k < 3 && bad == 0; k++) {
      const int sh = k == 0 ? 0 : 1;
      const int pw = c.w >> sh, ph = c.h >> sh, pcw = cw >> sh, pch = chh >> sh;
      const uint8_t *copy = enc->stPadPic.apY[k];
      ASSERT_EQ(enc->fs.apSrc[k], copy);
      ASSERT_EQ(enc->fs.aiSrcStride[k], pcw);
      for (int r = 0; r < pch && bad < 3; r++) {
        const int sr = r < ph ? r : ph - 1;
        for (int x = 0; x < pcw; x++) {
          const uint8_t want = (*planes[k])[static_cast<size_t>(sr) * pw + (x < pw ? x : pw - 1)];
          if (copy[static_cast<size_t>(r) * pcw + x] != want) {
            ADD_FAILURE() << "plane " << k << " row " << r << " column " << x;
            bad++;
            break;
          }
        }
      }
    }
    const int mbW = cw / 16;
    for (int mb = 0; mb < mbW * (chh / 16); mb++) {
      const uint8_t *blk = enc->stPadPic.apY[0] + static_cast<size_t>(mb / mbW) * 16 * cw + 16 * (mb % mbW);
      int32_t s = 0;
      for (int r = 0; r < 16; r++)
        for (int x = 0; x < 16; x++) s += blk[r * cw + x];
      const int32_t m = (s + 128) >> 8;
      int32_t dev = 0;
      for (int r = 0; r < 16; r++)
        for (int x = 0; x < 16; x++) dev += abs(blk[r * cw + x] - m);
      ASSERT_EQ(enc->stPre.puiEnergy[mb], static_cast<uint32_t>((dev + 128) >> 8)) << "macroblock " << mb;
    }
  }
}

// What the pre-analysis gives the macroblock loops of every slice context
// reaches them. The decimation flag: on a simple P picture (a flat picture
// whose top-left 4x4 block of each macroblock is raised by 2, one isolated
// level 1 per block at QP 20) an inter macroblock's residual is dropped, so
// no macroblock keeps luma levels; without decimation the first row of each
// slice (no skipped neighbour above, so no skip test) codes them.
TEST(PFrameSetUp, MacroblockLoopsTakeDecimationAndCostMap) {
  struct Case {
    const char *name;
    int threads, w, h;
  };
  const Case cases[] = {{"one slice thread", 1, 352, 288}, {"two slice threads", 2, 1280, 720}};
  uint32_t ch = 720;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    IQZ264E_INIT_PARAM init = DefaultInit(ch, c.w, c.h);
    init.iSliceThreads = c.threads;
    Encoder e(ch++, init);
    ASSERT_EQ(e.Status(), QZ264E_OK);
    ASSERT_EQ(e.Set(DefaultCtrl(c.w, c.h, 66, 20)), QZ264E_OK);
    auto *enc = static_cast<QZ264E_ENCODER *>(e.Handle());
    Frame f = GradientFrame(c.w, c.h, c.w, 0);
    std::fill(f.y.begin(), f.y.end(), 128);
    std::fill(f.u.begin(), f.u.end(), 128);
    std::fill(f.v.begin(), f.v.end(), 128);
    IQZ264E_INARGS in = f.Args();
    IQZ264E_OUTARGS out{};
    ASSERT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_OK);
    for (int r = 0; r < c.h; r++) {
      for (int x = 0; x < c.w; x++) {
        if (r % 16 < 4 && x % 16 < 4) f.y[static_cast<size_t>(r) * c.w + x] = 130;
      }
    }
    in = f.Args();
    ASSERT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_OK);
    ASSERT_EQ(out.eFrameType, 0u);
    ASSERT_EQ(enc->stPre.bDecimate, 1u) << "a simple picture";
    const QZ264E_PICTURE *pic = enc->fs.pCurPic;
    const int mbs = (c.w / 16) * (c.h / 16);
    int withLevels = 0;
    for (int mb = 0; mb < mbs; mb++) {
      const uint8_t *nnz = pic->pNnz + 16 * mb;
      withLevels += std::any_of(nnz, nnz + 16, [](uint8_t n) { return n != 0; });
    }
    EXPECT_EQ(withLevels, 0);
    // The analysis writes its decisions into the picture's cost map (where
    // the pre-analysis left at least 1): 0 for a P_Skip decision (all but
    // the first macroblock of each slice, which becomes P_Skip only when
    // coded without levels), the luma cost of an intra decision (vertical:
    // SAD 32 plus lambda 3 at QP 20). Intra pays its longer macroblock
    // type, so against the zero vector's equal SAD no macroblock goes intra.
    int skipped = 0, zeros = 0, intra = 0;
    for (int mb = 0; mb < mbs; mb++) {
      zeros += enc->stPre.puiCost[mb] == 0;
      if (pic->pMbType[mb] == QZ264E_MB_PSKIP) skipped++;
      if (pic->pMbType[mb] < 3) {
        intra++;
        EXPECT_EQ(enc->stPre.puiCost[mb], 35u) << "macroblock " << mb;
      }
    }
    EXPECT_GT(zeros, 0);
    EXPECT_GE(zeros, skipped - c.threads);
    EXPECT_EQ(intra, 0);
  }
}

}  // namespace
}  // namespace qz264e_flow_test
