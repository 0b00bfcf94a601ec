// End to end: clips made by ffmpeg, coded by the encoder, decoded by ffmpeg
// (-xerror) and by our decoder; every decoded picture equals the encoder's
// reconstruction byte for byte. The header fields are read back with
// ffmpeg's trace_headers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enc_flow_support.h"
#include "qz264e_internal.h"

namespace qz264e_flow_test {
namespace {

struct ClipCase {
  const char *name;
  const char *source;  // ffmpeg lavfi source
  int w, h, frames;
  int profile;
  int qp;              // fixed QP (0 through the rate control's range)
  int dct8x8;
  int sliceBytes;
  int threads;
  int stridePad;       // extra bytes of input stride
  int maxW = 0, maxH = 0;  // create-time maximum (0: the clip's size)
  int chromaQpOffset = 0;
  int quality = 1;
};

struct Coded {
  ByteVec stream;
  std::vector<ByteVec> recon;  // cropped I420 per picture
  std::vector<IQZ264E_OUTARGS> out;
  std::vector<size_t> nalsPerPicture;
  std::vector<ByteVec> mbQp;  // QP of every macroblock per picture
};

// Codes the clip's frames; "" or what went wrong.
std::string EncodeClip(const ClipCase &c, const ByteVec &yuv, Coded *coded, uint32_t ch) {
  IQZ264E_INIT_PARAM init = DefaultInit(ch, c.maxW != 0 ? c.maxW : c.w, c.maxH != 0 ? c.maxH : c.h);
  init.iSliceThreads = c.threads;
  init.iSliceBytes = c.sliceBytes;
  Encoder e(ch, init);
  if (e.Status() != QZ264E_OK) {
    return "create failed";
  }
  IQZ264E_CTRL_PARAM p = DefaultCtrl(c.w, c.h, c.profile, c.qp);
  p.iImgStride = c.w + c.stridePad;
  p.bDct8x8 = c.dct8x8;
  p.iSliceBytes = c.sliceBytes;
  p.iChromaQpOffset = c.chromaQpOffset;
  p.iQuality = c.quality;
  // The intra conformance clips: every picture an IDR picture.
  p.iKeyInterval = 1;
  if (c.qp == 0) {
    // RC type 1 keeps the QP range it is given per picture.
    p.eRcType = IQZ264E_RC_TYPE_1;
  }
  if (e.Set(p) != QZ264E_OK) {
    return "control failed";
  }
  if (c.qp == 0) {
    // A QP range of 0..0 is the default range of the RC type: pin QP 0 in
    // the rate control.
    auto *enc = static_cast<QZ264E_ENCODER *>(e.Handle());
    for (int i = 0; i < c.threads; i++) {
      enc->apContexts[i]->rc.fMinQp = enc->apContexts[i]->rc.fMaxQp = 0;
    }
  }
  const size_t frameSize = static_cast<size_t>(c.w) * c.h * 3 / 2;
  for (int f = 0; f < c.frames; f++) {
    // The input with its stride.
    Frame fr = PackedFrame(yuv.data() + f * frameSize, c.w, c.h, p.iImgStride);
    IQZ264E_INARGS in = fr.Args();
    IQZ264E_OUTARGS out;
    memset(&out, 0, sizeof(out));
    const size_t before = e.Rec().nals.size();
    uint32_t ret = IQZ264E_Encode(e.Handle(), &in, &out);
    if (ret != QZ264E_OK) {
      char line[64];
      snprintf(line, sizeof line, "frame %d: status 0x%08X", f, ret);
      return line;
    }
    coded->recon.push_back(ReconI420(out, c.w, c.h));
    coded->out.push_back(out);
    coded->nalsPerPicture.push_back(e.Rec().nals.size() - before);
    const auto *enc = static_cast<const QZ264E_ENCODER *>(e.Handle());
    coded->mbQp.emplace_back(enc->fs.pCurPic->pMbQp, enc->fs.pCurPic->pMbQp + enc->cfg.iMbCount);
  }
  coded->stream = Concat(e.Rec().nals);
  return "";
}

class Conformance : public ::testing::Test {
 protected:
  void SetUp() override {
    NUVI_ASSERT_PEER("ffmpeg");
  }

  void ExpectMatches(const std::vector<ClipCase> &cases) {
    uint32_t ch = 40;
    for (const ClipCase &c : cases) {
      SCOPED_TRACE(c.name);
      nuvi::testing::TempDir tmp;
      const std::string clip = tmp.file("src.yuv");
      ASSERT_TRUE(MakeClip(clip, c.source, c.w, c.h, c.frames));
      ByteVec yuv = ReadBytes(clip);
      ASSERT_EQ(yuv.size(), static_cast<size_t>(c.w) * c.h * 3 / 2 * c.frames);
      Coded coded;
      ASSERT_EQ(EncodeClip(c, yuv, &coded, ch++), "");
      const std::string stream = tmp.file("s.264");
      WriteBytes(stream, coded.stream);
      const std::string dec = tmp.file("dec.yuv");
      ASSERT_TRUE(FfmpegDecode(stream, dec)) << "ffmpeg -xerror refused the stream";
      ByteVec ff = ReadBytes(dec);
      const size_t picSize = static_cast<size_t>(c.w) * c.h * 3 / 2;
      ASSERT_EQ(ff.size(), picSize * c.frames);
      std::string error;
      std::vector<ByteVec> ours = OurDecode(SplitNals(coded.stream), &error);
      EXPECT_EQ(error, "");
      ASSERT_EQ(ours.size(), static_cast<size_t>(c.frames));
      for (int f = 0; f < c.frames; f++) {
        SCOPED_TRACE("picture " + std::to_string(f));
        ByteVec ffPic(ff.begin() + static_cast<std::ptrdiff_t>(f * picSize),
                      ff.begin() + static_cast<std::ptrdiff_t>((f + 1) * picSize));
        EXPECT_EQ(FirstDiff(ffPic, coded.recon[f], c.w, c.h), "") << "ffmpeg against the reconstruction";
        EXPECT_EQ(FirstDiff(ours[f], coded.recon[f], c.w, c.h), "") << "our decoder against the reconstruction";
        EXPECT_EQ(coded.out[f].eFrameType, 3u);
        // QP 0 is pinned below the frame decision, which keeps its headroom.
        if (c.qp != 0) {
          EXPECT_EQ(coded.out[f].iFrameQp, c.qp);
        }
        EXPECT_EQ(coded.mbQp[f], ByteVec(coded.mbQp[f].size(), static_cast<uint8_t>(c.qp)));
      }
    }
  }
};

TEST_F(Conformance, ProfilesAndQps) {
  ExpectMatches({
      {"baseline 1280x720 testsrc2 QP 26", "testsrc2", 1280, 720, 2, 66, 26, 0, 0, 1, 0},
      {"main 1280x720 mandelbrot QP 51", "mandelbrot", 1280, 720, 1, 77, 51, 0, 0, 1, 0},
      {"high 1920x1080 testsrc2 QP 26", "testsrc2", 1920, 1080, 1, 100, 26, 0, 0, 1, 0},
      {"high 8x8 1920x1080 mandelbrot QP 30", "mandelbrot", 1920, 1080, 1, 100, 30, 1, 0, 1, 0},
      {"high 8x8 352x288 testsrc2 QP 0", "testsrc2", 352, 288, 1, 100, 0, 1, 0, 1, 0},
      {"baseline 352x288 mandelbrot QP 0", "mandelbrot", 352, 288, 1, 66, 0, 0, 0, 1, 0},
      {"main 352x288 chroma QP offset 3", "testsrc2", 352, 288, 1, 77, 34, 0, 0, 1, 0, 0, 0, 3},
      {"high 8x8 352x288 chroma QP offset 4, QP 51", "mandelbrot", 352, 288, 1, 100, 51, 1, 0, 1, 0, 0, 0, 4},
      {"high 352x288 quality 0", "testsrc2", 352, 288, 1, 100, 26, 0, 0, 1, 0, 0, 0, 0, 0},
      {"high 8x8 352x288 quality 2", "mandelbrot", 352, 288, 1, 100, 26, 1, 0, 1, 0, 0, 0, 0, 2},
  });
}

// Sizes and strides that are not multiples of 16 go through the padded copy
// and a cropped SPS; a wider stride of a multiple of 16 is read in place.
TEST_F(Conformance, PaddedSizes) {
  ExpectMatches({
      {"200x120", "testsrc2", 200, 120, 2, 77, 26, 0, 0, 1, 0},
      {"1366x768", "mandelbrot", 1366, 768, 1, 100, 24, 1, 0, 1, 0},
      {"176x144, stride 184", "testsrc2", 176, 144, 1, 66, 20, 0, 0, 1, 8},
      {"176x144, stride 208 (coded in place)", "mandelbrot", 176, 144, 1, 100, 20, 1, 0, 1, 32},
  });
}

// A rotated picture on an instance made for the landscape size fills its
// buffers exactly.
TEST_F(Conformance, RotatedPictureOnALandscapeInstance) {
  ExpectMatches({
      {"1088x1920 on 1920x1088", "mandelbrot", 1088, 1920, 1, 100, 28, 1, 0, 1, 0, 1920, 1088},
      {"1080x1920 on 1920x1080", "testsrc2", 1080, 1920, 1, 66, 28, 0, 0, 1, 0, 1920, 1080},
  });
}

// A set command between pictures changes the picture size: the next IDR
// picture carries the new parameter sets and decodes to the new size.
TEST_F(Conformance, SizeChangesBetweenPictures) {
  const uint32_t ch = 52;
  Encoder e(ch, 352, 288);
  ASSERT_EQ(e.Status(), QZ264E_OK);
  struct Step {
    int w, h, profile, qp;
  };
  const std::vector<Step> steps = {{352, 288, 100, 26}, {200, 120, 77, 30}, {288, 352, 66, 22}, {352, 288, 100, 34}};
  nuvi::testing::TempDir tmp;
  for (size_t k = 0; k < steps.size(); k++) {
    const Step &st = steps[k];
    SCOPED_TRACE("step " + std::to_string(k));
    ASSERT_EQ(e.Set(DefaultCtrl(st.w, st.h, st.profile, st.qp)), QZ264E_OK);
    const std::string clip = tmp.file("src.yuv");
    ASSERT_TRUE(MakeClip(clip, "testsrc2", st.w, st.h, 1));
    ByteVec yuv = ReadBytes(clip);
    Frame f = PackedFrame(yuv.data(), st.w, st.h);
    IQZ264E_INARGS in = f.Args();
    IQZ264E_OUTARGS out;
    e.Rec().nals.clear();
    ASSERT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_OK);
    const ByteVec rec = ReconI420(out, st.w, st.h);
    const std::string stream = tmp.file("s.264");
    WriteBytes(stream, Concat(e.Rec().nals));
    const std::string dec = tmp.file("dec.yuv");
    ASSERT_TRUE(FfmpegDecode(stream, dec));
    EXPECT_EQ(FirstDiff(ReadBytes(dec), rec, st.w, st.h), "");
    ExpectOurDecode(e.Rec().nals, {rec}, st.w, st.h);
  }
}

// A slice size limit cuts slices inside rows; two slice contexts code their
// row ranges one after the other and deliver in context order.
TEST_F(Conformance, SlicesAndContexts) {
  ExpectMatches({
      {"352x288 slices of 800 bytes", "testsrc2", 352, 288, 2, 100, 22, 0, 800, 1, 0},
      {"1280x720 two contexts", "testsrc2", 1280, 720, 1, 100, 26, 0, 0, 2, 0},
      {"1280x720 three contexts, 8x8", "mandelbrot", 1280, 720, 1, 100, 26, 1, 0, 3, 0},
      {"1280x720 two contexts, slices of 1500 bytes", "testsrc2", 1280, 720, 2, 77, 24, 0, 1500, 2, 0},
  });
}

// Noise at QP 0 codes to more bytes than the picture has samples: the slice
// is cut before its NAL buffer ends, and nothing is lost.
TEST_F(Conformance, PictureLargerThanItsNalBuffer) {
  const ClipCase c = {"352x288 noise QP 0", "noise", 352, 288, 1, 100, 0, 0, 0, 1, 0};
  ExpectMatches({c});
  nuvi::testing::TempDir tmp;
  const std::string clip = tmp.file("src.yuv");
  ASSERT_TRUE(MakeClip(clip, c.source, c.w, c.h, c.frames));
  Coded coded;
  ASSERT_EQ(EncodeClip(c, ReadBytes(clip), &coded, 53), "");
  EXPECT_GT(coded.stream.size(), static_cast<size_t>(c.w) * c.h * 3 / 2);
  EXPECT_GE(coded.nalsPerPicture[0], 4u) << "the picture did not take a second slice";
}

// Two contexts without a slice size keep one slice buffer each: a picture
// larger than that is refused whole instead of delivered with lost bits,
// and the next picture is coded as usual.
TEST_F(Conformance, PictureTooLargeForTwoContextsIsRefused) {
  const uint32_t ch = 54;
  IQZ264E_INIT_PARAM init = DefaultInit(ch, 1280, 720);
  init.iSliceThreads = 2;
  Encoder e(ch, init);
  ASSERT_EQ(e.Status(), QZ264E_OK);
  IQZ264E_CTRL_PARAM ctrl = DefaultCtrl(1280, 720, 100, 0);
  ctrl.eRcType = IQZ264E_RC_TYPE_1;  // keeps the pinned range
  ASSERT_EQ(e.Set(ctrl), QZ264E_OK);
  auto *enc = static_cast<QZ264E_ENCODER *>(e.Handle());
  for (int i = 0; i < 2; i++) {
    enc->apContexts[i]->rc.fMinQp = enc->apContexts[i]->rc.fMaxQp = 0;
  }
  nuvi::testing::TempDir tmp;
  const std::string noise = tmp.file("noise.yuv");
  ASSERT_TRUE(MakeClip(noise, "noise", 1280, 720, 1));
  ByteVec yuv = ReadBytes(noise);
  Frame f = PackedFrame(yuv.data(), 1280, 720);
  IQZ264E_INARGS in = f.Args();
  IQZ264E_OUTARGS out;
  EXPECT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_ERR_MEMORY);
  EXPECT_TRUE(Logged(ch, QZ264E_LOG_ERROR, "IQZ264E_Encode : slice context 0 ran out of NAL buffer, picture dropped!"));
  EXPECT_TRUE(e.Rec().nals.empty());

  ASSERT_EQ(e.Set(DefaultCtrl(1280, 720, 100, 26)), QZ264E_OK);
  const std::string clip = tmp.file("src.yuv");
  ASSERT_TRUE(MakeClip(clip, "testsrc2", 1280, 720, 1));
  yuv = ReadBytes(clip);
  f = PackedFrame(yuv.data(), 1280, 720);
  in = f.Args();
  ASSERT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_OK);
  ExpectOurDecode(e.Rec().nals, {ReconI420(out, 1280, 720)}, 1280, 720);
}

TEST_F(Conformance, SliceCutsAtTheLimit) {
  const ClipCase c = {"352x288 slices of 700 bytes", "testsrc2", 352, 288, 1, 77, 18, 0, 700, 1, 0};
  nuvi::testing::TempDir tmp;
  const std::string clip = tmp.file("src.yuv");
  ASSERT_TRUE(MakeClip(clip, c.source, c.w, c.h, c.frames));
  Coded coded;
  ASSERT_EQ(EncodeClip(c, ReadBytes(clip), &coded, 50), "");
  std::vector<ByteVec> nals = SplitNals(coded.stream);
  ASSERT_GT(nals.size(), 4u) << "no slice was cut";
  // Every unit, start code and escapes included, stays within the limit.
  for (size_t k = 2; k < nals.size(); k++) {
    EXPECT_EQ(NalType(nals[k]), 5);
    EXPECT_LE(nals[k].size(), 700u) << "slice " << k - 2;
  }
  const auto &records = Channels()[50].records;
  ASSERT_EQ(records.size(), nals.size());
  for (size_t k = 2; k < records.size(); k++) {
    EXPECT_EQ(records[k].bLast, k + 1 == records.size() ? 1u : 0u) << "slice " << k - 2;
  }
}

TEST_F(Conformance, TwoContextsDeliverInContextOrder) {
  const ClipCase c = {"1280x720 two contexts", "testsrc2", 1280, 720, 1, 66, 30, 0, 0, 2, 0};
  nuvi::testing::TempDir tmp;
  const std::string clip = tmp.file("src.yuv");
  ASSERT_TRUE(MakeClip(clip, c.source, c.w, c.h, c.frames));
  Coded coded;
  ASSERT_EQ(EncodeClip(c, ReadBytes(clip), &coded, 51), "");
  const Channel &r = Channels()[51];
  ASSERT_EQ(r.nals.size(), 4u);  // SPS, PPS, one slice per context
  EXPECT_EQ(r.contexts, (std::vector<uint32_t>{0, 0, 0, 1}));
  EXPECT_EQ(r.records[2].bFirst, 1u);
  EXPECT_EQ(r.records[2].bLast, 0u);
  EXPECT_EQ(r.records[3].bFirst, 0u);
  EXPECT_EQ(r.records[3].bLast, 1u);
  // Context 1's slice has the short start code and starts at row 22.
  EXPECT_EQ(ByteVec(r.nals[3].begin(), r.nals[3].begin() + 3), (ByteVec{0, 0, 1}));
  IQZ264D_SLICE_INFO info;
  ASSERT_EQ(IQZ264D_DecodeSliceHeader(r.nals[3].data(), static_cast<int32_t>(r.nals[3].size()), 0, &info, DecLog),
            QZ264D_OK);
  EXPECT_EQ(info.uiFirstMbInSlice, 22u * 80);
  uint64_t bytes = 0;
  for (const ByteVec &n : r.nals) {
    bytes += n.size();
  }
  EXPECT_EQ(coded.out[0].uiFrameBytes, bytes);
}

// SPS, PPS and slice header fields as ffmpeg reads them (the parameter
// sets appear once more in the trace, as the stream's extradata).
TEST_F(Conformance, HeaderFieldsAsFfmpegReadsThem) {
  struct HeaderCase {
    ClipCase clip;
    std::vector<std::pair<const char *, long>> fields;
  };
  const std::vector<HeaderCase> cases = {
      {{"baseline 1920x1080", "testsrc2", 1920, 1080, 2, 66, 30, 0, 0, 1, 0},
       {{"profile_idc", 66},
        {"constraint_set0_flag", 1},
        {"level_idc", 40},
        {"pic_order_cnt_type", 0},
        {"log2_max_pic_order_cnt_lsb_minus4", 0},
        {"vui_parameters_present_flag", 0},
        {"pic_width_in_mbs_minus1", 119},
        {"pic_height_in_map_units_minus1", 67},
        {"frame_cropping_flag", 1},
        {"frame_crop_bottom_offset", 4},
        {"entropy_coding_mode_flag", 0},
        {"deblocking_filter_control_present_flag", 1},
        {"slice_type", 7},
        {"first_mb_in_slice", 0},
        {"slice_qp_delta", 4},
        {"disable_deblocking_filter_idc", 0},
        {"pic_order_cnt_lsb", 0}}},
      {{"high 8x8 640x480", "testsrc2", 640, 480, 1, 100, 20, 1, 0, 1, 0},
       {{"profile_idc", 100},
        {"constraint_set0_flag", 0},
        {"chroma_format_idc", 1},
        {"frame_cropping_flag", 0},
        {"transform_8x8_mode_flag", 1},
        {"slice_qp_delta", -6}}},
  };
  uint32_t ch = 60;
  for (const HeaderCase &c : cases) {
    SCOPED_TRACE(c.clip.name);
    nuvi::testing::TempDir tmp;
    const std::string clip = tmp.file("src.yuv");
    ASSERT_TRUE(MakeClip(clip, c.clip.source, c.clip.w, c.clip.h, c.clip.frames));
    Coded coded;
    ASSERT_EQ(EncodeClip(c.clip, ReadBytes(clip), &coded, ch++), "");
    const std::string stream = tmp.file("s.264");
    WriteBytes(stream, coded.stream);
    std::map<std::string, std::vector<long>> got = TraceHeaders(stream);
    ASSERT_FALSE(got.empty()) << "trace_headers printed nothing";
    for (const auto &f : c.fields) {
      SCOPED_TRACE(f.first);
      ASSERT_FALSE(got[f.first].empty());
      for (long v : got[f.first]) {
        EXPECT_EQ(v, f.second);
      }
    }
    EXPECT_EQ(got["slice_type"].size(), static_cast<size_t>(c.clip.frames));
    // Every IDR picture has its own idr_pic_id.
    const std::vector<long> &ids = got["idr_pic_id"];
    ASSERT_EQ(ids.size(), static_cast<size_t>(c.clip.frames));
    for (size_t k = 1; k < ids.size(); k++) {
      EXPECT_NE(ids[k], ids[k - 1]);
    }
  }
}

}  // namespace
}  // namespace qz264e_flow_test
