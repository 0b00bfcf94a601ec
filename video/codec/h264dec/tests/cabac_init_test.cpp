// CABAC context start values of P slices for cabac_init_idc 1 and 2: x264's
// P slices (written with cabac_init_idc 0) are re-encoded bin for bin with
// idc 1 or 2 at other slice QPs from this decoder's (m, n) table, and
// ffmpeg's decode of the result must equal ours frame by frame. A wrong
// start value makes ffmpeg lose step at the first bin of that context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cabac_rewrite.h"
#include "cabac_synth.h"
#include "stream_support.h"

namespace {

using qz264d_test::ByteVec;
using qz264d_test::CabacSliceTrace;
using qz264d_test::CabacTraceRecorder;
using qz264d_test::Picture;
using qz264d_test::TestDecoder;

// Decodes the stream NAL unit by NAL unit, recording every CABAC slice.
bool TraceStream(const std::vector<ByteVec> &nals, std::vector<CabacSliceTrace> *slices, std::string *error) {
  CabacTraceRecorder rec;
  TestDecoder dec;
  for (size_t k = 0; k < nals.size(); k++) {
    rec.currentNal = k;
    const uint32_t ret = dec.Decode(nals[k]);
    if (ret != QZ264D_OK) {
      *error = "NAL unit " + std::to_string(k) + ": status " + std::to_string(ret);
      return false;
    }
  }
  *slices = std::move(rec.slices);
  return true;
}

// The stream with every P slice re-encoded at its own slice QP plus qpShift;
// "" in *error when all could be.
std::vector<ByteVec> RewriteStream(const std::vector<ByteVec> &nals, const std::vector<CabacSliceTrace> &slices,
                                   uint32_t idc, int32_t qpShift, std::string *error) {
  std::vector<ByteVec> out = nals;
  size_t rewritten = 0;
  for (const CabacSliceTrace &t : slices) {
    if (t.sliceType != QZ264D_SLICE_P) {
      continue;
    }
    const int32_t qp = t.picInitQp + t.sliceQpDelta + qpShift;
    if (qp < 0 || qp > 51) {
      *error = "NAL unit " + std::to_string(t.nal) + ": slice QP " + std::to_string(qp);
      return {};
    }
    ByteVec nal = qz264d_test::RewriteSlice(t, idc, qp - t.picInitQp, g_cabacContextInitPb[idc]);
    if (nal.empty()) {
      *error = "NAL unit " + std::to_string(t.nal) + " cannot be re-encoded";
      return {};
    }
    out[t.nal] = std::move(nal);
    rewritten++;
  }
  if (rewritten == 0) {
    *error = "no P slice";
  }
  return out;
}

// "" when ffmpeg's pictures of the stream equal ours, else the first frame
// and macroblock that differ.
std::string CompareWithFfmpeg(const std::vector<ByteVec> &nals, const std::string &dir) {
  const std::string path = dir + "/rewritten.264";
  ByteVec all;
  for (const ByteVec &n : nals) {
    all.insert(all.end(), n.begin(), n.end());
  }
  nuvi::testing::WriteFile(path, std::string(all.begin(), all.end()));
  TestDecoder dec;
  for (size_t k = 0; k < nals.size(); k++) {
    const uint32_t ret = dec.Decode(nals[k]);
    if (ret != QZ264D_OK) {
      return "ours: NAL unit " + std::to_string(k) + " status " + std::to_string(ret);
    }
  }
  std::vector<std::string> md5;
  if (!qz264d_test::FfmpegFrameMd5(path, &md5)) {
    return "ffmpeg could not decode the stream";
  }
  if (md5.size() != dec.pictures.size()) {
    return std::to_string(dec.pictures.size()) + " pictures, ffmpeg " + std::to_string(md5.size());
  }
  for (size_t f = 0; f < md5.size(); f++) {
    const Picture &p = dec.pictures[f];
    if (qz264d_test::Md5Hex(p.yuv.data(), p.yuv.size()) == md5[f]) {
      continue;
    }
    // Name the first differing macroblock from ffmpeg's raw pictures.
    const std::string raw = dir + "/ffmpeg.yuv";
    std::string where;
    if (qz264d_test::FfmpegRaw(path, raw)) {
      const std::string bytes = nuvi::testing::ReadFile(raw);
      const size_t frameSize = p.yuv.size();
      const uint32_t w = p.width;
      const uint32_t h = p.height;
      const uint32_t cw = (w + 1) / 2;
      int best = -1;
      for (size_t i = 0; i < frameSize && (f + 1) * frameSize <= bytes.size(); i++) {
        if (static_cast<uint8_t>(bytes[f * frameSize + i]) == p.yuv[i]) {
          continue;
        }
        uint32_t mbx, mby;
        if (i < w * h) {
          mbx = (i % w) / 16;
          mby = static_cast<uint32_t>(i / w) / 16;
        } else {
          const size_t c = (i - w * h) % (cw * ((h + 1) / 2));
          mbx = (c % cw) / 8;
          mby = static_cast<uint32_t>(c / cw) / 8;
        }
        const int mb = static_cast<int>(mby * ((w + 15) / 16) + mbx);
        if (best < 0 || mb < best) {
          best = mb;
        }
      }
      where = best >= 0 ? ", first differing macroblock " + std::to_string(best) : "";
    }
    return "frame " + std::to_string(f) + " differs" + where;
  }
  return "";
}

int Bit(const ByteVec &v, size_t b) { return (v[b / 8] >> (7 - b % 8)) & 1; }

// Bits before the last 1 (the stop bit that closes the arithmetic codeword).
// x264 writes one more 1 before its trailing bits, which no decoder reads.
size_t CodewordBits(const ByteVec &v) {
  size_t b = 8 * v.size();
  while (b > 0 && !Bit(v, b - 1)) {
    b--;
  }
  return b > 0 ? b - 1 : 0;
}

struct InitCase {
  const char *name;
  int w, h, frames;
  int qp;  // x264's constant QP, or 0 with a rate control in opts
  std::vector<std::string> opts;
};

// Main-profile P streams: every context they use is checked for both idc.
std::vector<InitCase> MainCases() {
  return {
      {"main", 176, 144, 4, 30, {"--profile", "main"}},
      {"main_ref4", 176, 144, 6, 30, {"--profile", "main", "--ref", "4"}},
      {"main_partitions_all_high_residual", 176, 144, 4, 20, {"--profile", "main", "--partitions", "all"}},
      {"main_intra_refresh", 176, 144, 6, 30, {"--profile", "main", "--intra-refresh"}},
      {"main_low_residual", 176, 144, 4, 44, {"--profile", "main"}},
      {"main_qp_delta", 176, 144, 4, 0, {"--profile", "main", "--crf", "30", "--aq-mode", "2"}},
  };
}

// High-profile P streams with the 8x8 transform.
std::vector<InitCase> High8x8Cases() {
  return {
      {"high8x8", 176, 144, 4, 30, {"--profile", "high", "--8x8dct"}},
      {"high8x8_partitions_all", 176, 144, 4, 20, {"--profile", "high", "--8x8dct", "--partitions", "all"}},
      {"high8x8_intra_refresh", 176, 144, 6, 30, {"--profile", "high", "--8x8dct", "--intra-refresh"}},
  };
}

std::vector<InitCase> InitCases() {
  std::vector<InitCase> all = MainCases();
  for (InitCase &c : High8x8Cases()) {
    all.push_back(std::move(c));
  }
  return all;
}

// --no-deblock keeps a mismatch inside the macroblock that shows it. The
// slices are re-encoded at their own QP and 10 and 20 below it, never above:
// the same levels at a higher QP could leave the coefficient range of a
// conforming stream.
const std::vector<std::string> kCommon = {"--bframes", "0", "--weightp", "0", "--no-deblock"};

class CabacInitIdcTest : public testing::Test {
 protected:
  void SetUp() override {
    QZ264D_ASSERT_PEERS();
  }

  // The case's stream and its bin record.
  bool Make(const InitCase &c, std::vector<ByteVec> *nals, std::vector<CabacSliceTrace> *slices) {
    const std::string src = tmp_.file(std::string(c.name) + ".y4m");
    const std::string stream = tmp_.file(std::string(c.name) + ".264");
    std::vector<std::string> opts = kCommon;
    if (c.qp > 0) {
      opts.insert(opts.end(), {"--qp", std::to_string(c.qp)});
    }
    opts.insert(opts.end(), c.opts.begin(), c.opts.end());
    if (!qz264d_test::MakeSource(src, c.w, c.h, c.frames) || !qz264d_test::Encode(src, stream, opts)) {
      ADD_FAILURE() << "the peers could not make the stream";
      return false;
    }
    *nals = qz264d_test::SplitNals(qz264d_test::ReadBytes(stream));
    std::string error;
    if (!TraceStream(*nals, slices, &error)) {
      ADD_FAILURE() << error;
      return false;
    }
    return true;
  }

  // Each case's P slices re-encoded with every idc at every slice QP and
  // decoded by ffmpeg and by us.
  void ExpectRewritesMatchFfmpeg(const std::vector<InitCase> &cases, const std::vector<uint32_t> &idcs) {
    for (const InitCase &c : cases) {
      std::vector<ByteVec> nals;
      std::vector<CabacSliceTrace> slices;
      {
        SCOPED_TRACE(c.name);
        if (!Make(c, &nals, &slices)) {
          continue;
        }
      }
      for (uint32_t idc : idcs) {
        for (int32_t shift : {0, -10, -20}) {
          SCOPED_TRACE(std::string(c.name) + " idc " + std::to_string(idc) + " QP shift " + std::to_string(shift));
          std::string error;
          const std::vector<ByteVec> out = RewriteStream(nals, slices, idc, shift, &error);
          ASSERT_EQ(error, "");
          EXPECT_EQ(CompareWithFfmpeg(out, tmp_.path()), "");
        }
      }
    }
  }

  nuvi::testing::TempDir tmp_;
};

// With the slice's own cabac_init_idc 0 and QP the writer gives back x264's
// slice bit for bit: the bin record and the writer lose nothing.
TEST_F(CabacInitIdcTest, RewriteWithTheSameIdcAndQpGivesTheOriginalSlice) {
  for (const InitCase &c : InitCases()) {
    SCOPED_TRACE(c.name);
    std::vector<ByteVec> nals;
    std::vector<CabacSliceTrace> slices;
    if (!Make(c, &nals, &slices)) {
      continue;
    }
    size_t checked = 0;
    for (const CabacSliceTrace &t : slices) {
      if (t.sliceType != QZ264D_SLICE_P) {
        continue;
      }
      ASSERT_EQ(t.cabacInitIdc, 0u);
      const ByteVec nal = qz264d_test::RewriteSlice(t, 0, t.sliceQpDelta, g_cabacContextInitPb[0]);
      ASSERT_FALSE(nal.empty()) << "NAL unit " << t.nal;
      const ByteVec &orig = nals[t.nal];
      const size_t sc = orig[2] == 1 ? 3 : 4;
      const ByteVec want(orig.begin() + static_cast<std::ptrdiff_t>(sc), orig.end());
      const ByteVec got(nal.begin() + 4, nal.end());
      EXPECT_EQ(got.size(), want.size()) << "NAL unit " << t.nal;
      const size_t bits = CodewordBits(got);
      for (size_t b = 0; b < bits && got.size() == want.size(); b++) {
        if (Bit(got, b) != Bit(want, b)) {
          ADD_FAILURE() << "NAL unit " << t.nal << ": bit " << b << " of " << bits << " differs";
          break;
        }
      }
      checked++;
    }
    EXPECT_GT(checked, 0u);
  }
}

// Main-profile P slices with cabac_init_idc 1 at three slice QPs (the
// mb_qp_delta case also with changing macroblock QPs): every
// frame of ffmpeg's decode equals ours. idc 0 at the same QPs shows the
// re-encoding itself sound.
TEST_F(CabacInitIdcTest, MainProfilePSlicesWithInitIdc1DecodeLikeFfmpeg) {
  ExpectRewritesMatchFfmpeg(MainCases(), {0, 1});
}

// One-macroblock P slices made bin by bin reach every residual context of the
// 8x8 and 4x4 luma blocks, of the Intra16x16 DC and AC blocks and of the
// chroma DC and AC blocks (each position of the significance map, each level
// context, the UEG0 suffix), which x264's P slices leave mostly unused;
// re-encoded with every idc at three slice QPs, ffmpeg's decode equals ours.
TEST_F(CabacInitIdcTest, SyntheticResidualBlocksDecodeLikeFfmpeg) {
  using qz264d_test::Bins;
  using qz264d_test::Coef;
  const InitCase base = {"synth_base", 352, 288, 2, 30,
                         {"--profile", "high", "--8x8dct", "--ref", "1", "--slice-max-mbs", "1", "--scenecut", "0"}};
  std::vector<ByteVec> nals;
  std::vector<CabacSliceTrace> slices;
  ASSERT_TRUE(Make(base, &nals, &slices));
  std::vector<CabacSliceTrace> pSlices;
  for (const CabacSliceTrace &t : slices) {
    if (t.sliceType == QZ264D_SLICE_P) {
      pSlices.push_back(t);
    }
  }
  ASSERT_EQ(pSlices.size(), 396u);

  // Level patterns that walk the level contexts: 1..4 ones (the first-bin
  // contexts by count of ones), 2s after a 1 and several 2s (the greater-one
  // contexts), and a large level with its suffix.
  const std::vector<std::vector<Coef>> levelPatterns = {
      {{0, 2}},
      {{0, 1}, {1, 1}},
      {{0, 1}, {1, 1}, {2, 1}},
      {{0, 1}, {1, 1}, {2, 1}, {3, -1}},
      {{0, 1}, {1, 2}},
      {{0, 2}, {1, 2}},
      {{0, 2}, {1, -2}, {2, 2}},
      {{0, 2}, {1, 2}, {2, 2}, {3, 2}},
      {{0, 3}, {1, 2}, {2, 2}, {3, 2}, {4, -2}},
      {{0, -20}, {3, 1}},
  };
  std::vector<Bins> designs;
  for (int variant = 0; variant < 2; variant++) {
    for (int p = 0; p < 64; p++) {
      designs.push_back(qz264d_test::PMacroblock8x8({{p, variant == 0 ? 1 : -3}}, variant));
    }
    for (int p = 0; p < 16; p++) {
      designs.push_back(qz264d_test::IMacroblock16x16({{p, variant == 0 ? 1 : 3}}, false, variant));
    }
    for (int p = 0; p < 15; p++) {
      designs.push_back(qz264d_test::IMacroblock16x16({{p, variant == 0 ? -1 : 2}}, true, -variant));
    }
    for (int p = 0; p < 16; p++) {
      designs.push_back(qz264d_test::IMacroblock4x4({{p, variant == 0 ? 1 : -2}}, variant));
    }
  }
  for (const auto &pattern : levelPatterns) {
    designs.push_back(qz264d_test::PMacroblock8x8(pattern, 0));
    designs.push_back(qz264d_test::IMacroblock16x16(pattern, false, 1));
    designs.push_back(qz264d_test::IMacroblock16x16(pattern, true, 0));
    designs.push_back(qz264d_test::IMacroblock4x4(pattern, -1));
  }
  // Chroma: each DC and AC position in inter and intra macroblocks (the
  // coded_block_flag contexts of both kinds of edge), the level patterns in
  // the DC blocks (four coefficients) and in an AC block.
  using qz264d_test::ChromaResidual;
  for (int inter = 0; inter < 2; inter++) {
    for (int p = 0; p < 4; p++) {
      ChromaResidual c;
      c.dc[0] = {{p, inter != 0 ? -1 : 1}};
      c.dc[1] = {{3 - p, 2}};
      designs.push_back(qz264d_test::ChromaMacroblock(inter != 0, c, inter));
    }
    for (int p = 0; p < 15; p++) {
      ChromaResidual c;
      c.withAc = true;
      c.ac[0][p % 4] = {{p, inter != 0 ? 1 : -2}};
      c.ac[1][(p + 1) % 4] = {{14 - p, 1}};
      c.ac[1][(p + 3) % 4] = {{p / 2, -1}};
      designs.push_back(qz264d_test::ChromaMacroblock(inter != 0, c, -inter));
    }
  }
  for (const auto &pattern : levelPatterns) {
    ChromaResidual c;
    bool fitsDc = true;
    for (const Coef &k : pattern) {
      fitsDc = fitsDc && k.pos < 4;
    }
    if (fitsDc) {
      c.dc[0] = pattern;
      c.dc[1] = {{0, 1}};
    }
    c.withAc = true;
    c.ac[1][2] = pattern;
    designs.push_back(qz264d_test::ChromaMacroblock(true, c, 0));
    designs.push_back(qz264d_test::ChromaMacroblock(false, c, 1));
  }
  ASSERT_LE(designs.size(), pSlices.size());

  for (uint32_t idc : {0u, 1u, 2u}) {
    for (int32_t qp : {22, 30, 40}) {
      SCOPED_TRACE("idc " + std::to_string(idc) + " slice QP " + std::to_string(qp));
      std::vector<ByteVec> out = nals;
      for (size_t i = 0; i < pSlices.size(); i++) {
        CabacSliceTrace t = pSlices[i];
        t.bins = designs[(i + static_cast<size_t>(qp)) % designs.size()];
        ByteVec nal = qz264d_test::RewriteSlice(t, idc, qp - t.picInitQp, g_cabacContextInitPb[idc]);
        ASSERT_FALSE(nal.empty());
        out[t.nal] = std::move(nal);
      }
      EXPECT_EQ(CompareWithFfmpeg(out, tmp_.path()), "");
    }
  }
}

// High-profile P slices with the 8x8 transform, idc 0 and 1 at three slice
// QPs: every frame of ffmpeg's decode equals ours.
TEST_F(CabacInitIdcTest, High8x8PSlicesWithInitIdc1DecodeLikeFfmpeg) {
  ExpectRewritesMatchFfmpeg(High8x8Cases(), {0, 1});
}

// Main and High 8x8 P slices with cabac_init_idc 2 at three slice QPs:
// every frame of ffmpeg's decode equals ours.
TEST_F(CabacInitIdcTest, PSlicesWithInitIdc2DecodeLikeFfmpeg) {
  ExpectRewritesMatchFfmpeg(MainCases(), {2});
  ExpectRewritesMatchFfmpeg(High8x8Cases(), {2});
}

}  // namespace
