// Slice header and slice end, read back with a model of 7.3.3; and a whole
// stream of parameter sets and I_PCM slices written by the encoder's output
// layer, decoded by ffmpeg and by our decoder and traced with ffmpeg's
// trace_headers.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "nal_support.h"
#include "nuvi_testing.h"
#include "qz264d_api.h"

using nal_test::BitReader;
using nal_test::Bytes;
using nal_test::TestContext;

namespace {

// Writes slice headers, slice ends and I_PCM pictures through the encoder's output layer and
// checks the resulting bits. A test describes a picture here, SliceFixture copies it into the
// frame state, and QZ264E_WriteSliceHeader followed by QZ264E_EndSlice leaves the finished unit in
// t.nals. The header tests parse that unit back with ParseHeader, while the stream test passes all
// units to two decoders and a header trace. The defaults describe an IDR picture, so a test
// changes just the fields that differ.
struct Picture {
  uint32_t frameType = QZ264E_FRAME_IDR;
  int32_t frameNum = 0, idrPicId = 0, poc = 0;
  uint32_t nalRefIdc = 3;
  int32_t activeRefs = 0;
  uint32_t anchor = 0;
};

// A context with parameter sets for a picture of w x h and one NAL buffer.
struct SliceFixture {
  // Fills the configuration by hand before the parameter sets are generated from it. Macroblock
  // counts round up: 200x120 gives 13x8 = 104 macroblocks and an aligned size of 208x128.
  SliceFixture(int32_t w, int32_t h, int32_t keyInterval = 30, int32_t svc = 0, int32_t profile = 100) {
    QZ264E_ENCODER *e = t.enc;
    IQZ264E_CTRL_PARAM &c = e->cfg.stCtrl;
    c.eProfile = profile;
    c.iImgWidth = w;
    c.iImgHeight = h;
    c.iKeyInterval = keyInterval;
    c.svcExtensionFlag = svc;
    c.temporalLayerNum = svc ? 2 : 1;
    e->cfg.iRefNum = 1;
    e->cfg.iLevelIdc = 40;
    e->cfg.iMbWidth = (w + 15) / 16;
    e->cfg.iMbHeight = (h + 15) / 16;
    e->cfg.iMbCount = e->cfg.iMbWidth * e->cfg.iMbHeight;
    e->cfg.iAlignedWidth = e->cfg.iMbWidth * 16;
    e->cfg.iAlignedHeight = e->cfg.iMbHeight * 16;
    t.InitMM();
    EXPECT_EQ(QZ264E_InitNal(e), QZ264E_OK);
    EXPECT_EQ(QZ264E_InitLoopFilter(e), QZ264E_OK);
    QZ264E_GenerateSPS(e);
    QZ264E_GeneratePPS(e);
  }
  void Set(const Picture &p) {
    QZ264E_FRAME_STATE &fs = t.enc->fs;
    fs.uiFrameType = p.frameType;
    fs.iFrameNum = p.frameNum;
    fs.iIdrPicId = p.idrPicId;
    fs.iPoc = p.poc;
    fs.uiNalRefIdc = p.nalRefIdc;
    fs.iActiveRefs = p.activeRefs;
    fs.bAnchor = p.anchor;
  }
  // Parameter sets as the frame flow writes them before an IDR picture.
  void WriteParameterSets() {
    uint32_t bits = 0;
    // 7 and 8 are the NAL unit types of SPS and PPS, and 3 is nal_ref_idc. The SPS goes first
    // because the PPS refers to it.
    QZ264E_StartNal(t.enc, 7, 3);
    QZ264E_WriteSPS(&t.enc->stBw, &t.enc->stSps);
    QZ264E_EndNal(t.enc, 0, &bits);
    QZ264E_StartNal(t.enc, 8, 3);
    QZ264E_WritePPS(&t.enc->stBw, &t.enc->stPps);
    QZ264E_EndNal(t.enc, 0, &bits);
  }
  // Holds the encoder and collects the delivered NAL units in output order.
  TestContext t;
};

// Serves both as the parsed result and as the expected values of a case. Members without an
// initializer are 0 only when the object is created with {}, as ParseHeader and the cases do.
struct HeaderFields {
  uint32_t firstMb, sliceType, ppsId, frameNum, idrPicId = 0, pocLsb;
  uint32_t override = 0, numRefMinus1 = 0, listMod = 0;
  std::vector<std::pair<uint32_t, uint32_t>> mods;
  int markingBits = 0;
  uint32_t marking = 0;
  int32_t qpDelta;
  uint32_t deblockIdc;
  int32_t alpha = 0, beta = 0;
};

// 7.3.3 for this encoder's SPS and PPS (POC type 0, frame_mbs_only, CAVLC,
// deblocking control present).
HeaderFields ParseHeader(BitReader &r, int log2MaxFrameNum, uint32_t nalType, uint32_t nalRefIdc) {
  HeaderFields h{};
  h.firstMb = r.Ue();
  h.sliceType = r.Ue();
  h.ppsId = r.Ue();
  h.frameNum = r.U(log2MaxFrameNum);
  if (nalType == 5) h.idrPicId = r.Ue();
  // Four bits, matching log2_max_pic_order_cnt_lsb_minus4 = 0 in the SPS, so a POC of 34 reads
  // back as 2.
  h.pocLsb = r.U(4);
  if (h.sliceType % 5 == 0) {
    h.override = r.U(1);
    if (h.override) h.numRefMinus1 = r.Ue();
    h.listMod = r.U(1);
    if (h.listMod) {
      // The list ends with code 3; the bound and r.failed stop the loop when a broken header never
      // delivers it.
      for (int i = 0; i < 33; i++) {
        uint32_t idc = r.Ue();
        if (idc == 3 || r.failed) break;
        h.mods.emplace_back(idc, r.Ue());
      }
    }
  }
  if (nalRefIdc != 0) {
    // An IDR picture has two marking flags, another reference picture has one (adaptive marking),
    // and a non-reference picture has none.
    h.markingBits = nalType == 5 ? 2 : 1;
    h.marking = r.U(h.markingBits);
  }
  h.qpDelta = r.Se();
  h.deblockIdc = r.Ue();
  // The two filter offsets are present unless the deblocking filter is disabled by value 1.
  if (h.deblockIdc != 1) {
    h.alpha = r.Se();
    h.beta = r.Se();
  }
  return h;
}

}  // namespace

TEST(SliceHeader, IdrSliceBitString) {
  SliceFixture f(64, 64);
  f.Set(Picture{});
  QZ264E_WriteSliceHeader(f.t.enc, 0, 0, 0, 26);
  // In order: first_mb 0, slice_type 7 as 0001000, PPS id 0, frame_num in 4 bits, idr_pic_id 0,
  // POC in 4 bits, two marking flags, then QP delta, deblocking idc and both offsets as a single 1
  // each.
  EXPECT_EQ(nal_test::BitsOf(f.t.enc->stBw),
            nal_test::Squeeze("1 0001000 1 0000 1 0000 00 1 1 1 1"));
  EXPECT_EQ(f.t.enc->slice.uiSliceType, static_cast<uint32_t>(QZ264E_SLICE_I));
  QZ264E_EndSlice(f.t.enc);
  ASSERT_EQ(f.t.nals.size(), 1u);
  const nal_test::DeliveredNal &d = f.t.nals[0];
  // The start code is followed by 0x65, which is nal_ref_idc 3 << 5 | type 5. The 24 header bits
  // fill 0x88 0x84 0x0F exactly, so the trailing bits need a byte of their own, 0x80.
  EXPECT_EQ(d.bytes, (Bytes{0, 0, 0, 1, 0x65, 0x88, 0x84, 0x0F, 0x80}));
  // 9 bytes of 8 bits: the start code and the NAL header count too.
  EXPECT_EQ(f.t.enc->fs.uiFrameBits, 72u);
}

// Runs one slice per case and compares each header field. The type member is the NAL unit type, 5
// for IDR and 1 otherwise; fields of want that a case leaves alone are expected to be 0.
TEST(SliceHeader, FieldsOfIAndPSlices) {
  struct Case {
    const char *name;
    Picture pic;
    int32_t mbX, mbY, qp;
    uint32_t type;
    HeaderFields want;
  };
  std::vector<Case> cases;
  {
    Case c{"IDR at QP 30, second idr_pic_id", Picture{}, 0, 0, 30, 5, {}};
    c.pic.idrPicId = 1;
    c.want.sliceType = 7;
    c.want.idrPicId = 1;
    // The delta is relative to the PPS initial QP of 26: 30 - 26 = 4.
    c.want.qpDelta = 4;
    c.want.markingBits = 2;
    cases.push_back(c);
  }
  {
    Case c{"IDR slice cut in the middle of row 2", Picture{}, 3, 2, 20, 5, {}};
    // The picture is 64 wide, so a row has 4 macroblocks and the slice starts at macroblock 11.
    c.want.firstMb = 3 + 2 * 4;
    c.want.sliceType = 7;
    c.want.qpDelta = -6;
    c.want.markingBits = 2;
    cases.push_back(c);
  }
  {
    Case c{"non-reference P picture", Picture{}, 0, 0, 26, 1, {}};
    c.pic.frameType = QZ264E_FRAME_P;
    c.pic.frameNum = 3;
    c.pic.poc = 6;
    // With nal_ref_idc 0 the header has no marking flags, so want.markingBits stays 0.
    c.pic.nalRefIdc = 0;
    c.pic.activeRefs = 1;
    c.want.sliceType = 5;
    c.want.frameNum = 3;
    c.want.pocLsb = 6;
    c.want.override = 1;
    cases.push_back(c);
  }
  {
    Case c{"P picture, two references, no anchor", Picture{}, 0, 0, 26, 1, {}};
    c.pic.frameType = QZ264E_FRAME_P;
    c.pic.frameNum = 17;  // 4 bits keep 1
    c.pic.poc = 34;       // 4 bits keep 2
    c.pic.nalRefIdc = 2;
    c.pic.activeRefs = 2;
    c.want.sliceType = 5;
    c.want.frameNum = 1;
    c.want.pocLsb = 2;
    c.want.override = 1;
    // The syntax element stores the count minus one, so two references are written as 1.
    c.want.numRefMinus1 = 1;
    c.want.markingBits = 1;
    cases.push_back(c);
  }
  {
    // The count is stored minus one and cannot express zero references, so activeRefs 0 must still
    // give numRefMinus1 0 with the override flag set.
    Case c{"P picture without active references still announces one", Picture{}, 0, 0, 26, 1, {}};
    c.pic.frameType = QZ264E_FRAME_P;
    c.pic.frameNum = 1;
    c.pic.poc = 2;
    c.pic.nalRefIdc = 2;
    c.want.sliceType = 5;
    c.want.frameNum = 1;
    c.want.pocLsb = 2;
    c.want.override = 1;
    c.want.markingBits = 1;
    cases.push_back(c);
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case keeps t.nals at exactly one unit.
    SliceFixture f(64, 48);
    f.Set(c.pic);
    QZ264E_WriteSliceHeader(f.t.enc, c.mbX, c.mbY, 4, c.qp);
    EXPECT_EQ(f.t.enc->slice.iFirstMbIdx, static_cast<int32_t>(c.want.firstMb));
    EXPECT_EQ(f.t.enc->slice.uiSliceNum, 4u);
    EXPECT_EQ(f.t.enc->slice.uiSliceQp, static_cast<uint32_t>(c.qp));
    // The slice state keeps the plain types 2 (I) and 0 (P), while the bitstream carries 7 and 5.
    EXPECT_EQ(f.t.enc->slice.uiSliceType, c.type == 5 ? 2u : 0u);
    QZ264E_EndSlice(f.t.enc);
    ASSERT_EQ(f.t.nals.size(), 1u);
    const Bytes &nal = f.t.nals[0].bytes;
    // Byte 4 follows the four-byte start code. A P slice with nal_ref_idc 2 gives 2 << 5 | 1 =
    // 0x41.
    EXPECT_EQ(nal[4], (c.pic.nalRefIdc << 5) | c.type);
    BitReader r(nal_test::Rbsp(nal));
    const HeaderFields h = ParseHeader(r, 4, c.type, c.pic.nalRefIdc);
    EXPECT_EQ(h.firstMb, c.want.firstMb);
    EXPECT_EQ(h.sliceType, c.want.sliceType);
    EXPECT_EQ(h.ppsId, 0u);
    EXPECT_EQ(h.frameNum, c.want.frameNum);
    EXPECT_EQ(h.idrPicId, c.want.idrPicId);
    EXPECT_EQ(h.pocLsb, c.want.pocLsb);
    EXPECT_EQ(h.override, c.want.override);
    EXPECT_EQ(h.numRefMinus1, c.want.numRefMinus1);
    EXPECT_EQ(h.listMod, c.want.listMod);
    EXPECT_EQ(h.markingBits, c.want.markingBits);
    EXPECT_EQ(h.marking, 0u);
    EXPECT_EQ(h.qpDelta, c.want.qpDelta);
    EXPECT_EQ(h.deblockIdc, 0u);
    EXPECT_EQ(h.alpha, 0);
    EXPECT_EQ(h.beta, 0);
    // Requires the header to end exactly where the parser stopped, so a surplus or missing field
    // fails even if the values before it agree.
    EXPECT_TRUE(r.TrailingBitsAndEnd());
  }
}

// Checks the reordering commands, which code each picture number as a difference from the one
// before it, starting at the current frame number.
TEST(SliceHeader, AnchorPictureReordersItsReferencesByFrameNumber) {
  SliceFixture f(64, 48);
  Picture p;
  p.frameType = QZ264E_FRAME_P;
  p.frameNum = 6;
  p.poc = 12;
  p.nalRefIdc = 2;
  p.activeRefs = 2;
  p.anchor = 1;
  f.Set(p);
  f.t.enc->astPic[3].iFrameNum = 4;
  f.t.enc->astPic[4].iFrameNum = 3;
  f.t.enc->fs.pRefPic = &f.t.enc->astPic[3];
  QZ264E_WriteSliceHeader(f.t.enc, 0, 0, 0, 26);
  QZ264E_EndSlice(f.t.enc);
  ASSERT_EQ(f.t.nals.size(), 1u);
  BitReader r(nal_test::Rbsp(f.t.nals[0].bytes));
  const HeaderFields h = ParseHeader(r, 4, 1, 2);
  EXPECT_EQ(h.listMod, 1u);
  using M = std::pair<uint32_t, uint32_t>;
  // Code 0 subtracts the value plus one. From frame 6, (0, 1) gives 6 - 2 = 4, the frame number of
  // pRefPic; from there (0, 0) gives 4 - 1 = 3, that of astPic[4].
  EXPECT_EQ(h.mods, (std::vector<M>{M(0, 1), M(0, 0)}));
  EXPECT_TRUE(r.TrailingBitsAndEnd());
}

// Skipped macroblocks at the end of a slice have no later macroblock to carry their run, so
// QZ264E_EndSlice must write it. A run of 0 must add no bits at all, whereas 5 adds 00110.
TEST(SliceEnd, PendingSkipRunIsWrittenBeforeTheTrailingBits) {
  const uint32_t runs[] = {0, 1, 5};
  for (uint32_t run : runs) {
    SCOPED_TRACE(run);
    SliceFixture f(64, 48);
    Picture p;
    p.frameType = QZ264E_FRAME_P;
    p.frameNum = 1;
    p.poc = 2;
    p.nalRefIdc = 2;
    p.activeRefs = 1;
    f.Set(p);
    QZ264E_WriteSliceHeader(f.t.enc, 0, 0, 0, 26);
    // Taken before QZ264E_EndSlice, so that skipping this many bits puts the reader on the first
    // bit that call adds.
    const uint32_t headerBits = QZ264E_BsBitCount(&f.t.enc->stBw);
    f.t.enc->slice.uiSkipRun = run;
    QZ264E_EndSlice(f.t.enc);
    ASSERT_EQ(f.t.nals.size(), 1u);
    BitReader r(nal_test::Rbsp(f.t.nals[0].bytes));
    r.U(static_cast<int>(headerBits));
    if (run > 0) {
      EXPECT_EQ(r.Ue(), run);
    }
    EXPECT_TRUE(r.TrailingBitsAndEnd());
  }
}

// Writes two slices of one picture and expects four units, a type 14 prefix before each type 1
// slice.
TEST(SliceHeader, SvcPrefixUnitPrecedesEverySlice) {
  SliceFixture f(64, 48, 30, 1);
  Picture p;
  p.frameType = QZ264E_FRAME_P;
  p.frameNum = 1;
  p.poc = 2;
  p.nalRefIdc = 0;
  p.activeRefs = 1;
  f.Set(p);
  // Shows up in the prefix as the top three bits, 001, of the extension byte 0x2F.
  f.t.enc->fs.ucTemporalId = 1;
  for (int s = 0; s < 2; s++) {
    QZ264E_WriteSliceHeader(f.t.enc, 0, s, s, 26);
    QZ264E_EndSlice(f.t.enc);
  }
  ASSERT_EQ(f.t.nals.size(), 4u);
  uint32_t bits = 0;
  for (int i = 0; i < 4; i++) {
    const Bytes &n = f.t.nals[i].bytes;
    bits += static_cast<uint32_t>(n.size()) * 8;
    ASSERT_GE(n.size(), 5u);
    EXPECT_EQ(Bytes(n.begin(), n.begin() + 4), (Bytes{0, 0, 0, 1})) << i;
    EXPECT_EQ(n[4] & 31, i % 2 == 0 ? 14 : 1) << i;
  }
  // prefix: svc_extension_flag, idr 0, ..., temporal_id 1, ..., trailing bits
  EXPECT_EQ(nal_test::Rbsp(f.t.nals[0].bytes), (Bytes{0x80, 0x80, 0x2F, 0x80}));
  // The frame's bit count covers the prefix units and start codes as well as the slices.
  EXPECT_EQ(f.t.enc->fs.uiFrameBits, bits);
}

// ---------------------------------------------------------------------------
// A whole stream: SPS, PPS and I_PCM slices, two pictures.

namespace {

// Chroma planes have half the width and height, so w and h must be even.
struct Frame {
  int32_t w, h;
  Bytes y, u, v;  // cropped planes
};

// Samples with long zero runs (emulation prevention) and noise.
Frame MakeFrame(int32_t w, int32_t h, uint32_t seed) {
  Frame f{w, h, Bytes(w * h), Bytes(w * h / 4), Bytes(w * h / 4)};
  // A fixed seed gives the same samples on every run, so a failure can be repeated.
  std::mt19937 rng(seed);
  auto fill = [&](Bytes &p, int32_t pw) {
    for (size_t i = 0; i < p.size(); i++) {
      const int32_t x = static_cast<int32_t>(i % pw);
      // Zeroes 8 of every 24 columns: 0 to 7, 24 to 31 and so on. Samples are written as raw
      // bytes, so these runs would look like start codes without emulation prevention.
      p[i] = (x / 8) % 3 == 0 ? 0 : static_cast<uint8_t>(rng());
    }
  };
  fill(f.y, w);
  fill(f.u, w / 2);
  fill(f.v, w / 2);
  return f;
}

// Sample of a plane at (x, y), edge-replicated outside the cropped size.
uint8_t At(const Bytes &p, int32_t pw, int32_t ph, int32_t x, int32_t y) {
  // For 200x120 coded as 208x128, (205, 125) reads the sample at (199, 119). The SPS cropping
  // removes such samples again, so they never reach the compared output.
  return p[std::min(y, ph - 1) * pw + std::min(x, pw - 1)];
}

// One IDR picture of I_PCM macroblocks in slices of sliceMbs macroblocks.
void WritePcmPicture(SliceFixture &f, const Frame &fr, int32_t idrPicId, int32_t sliceMbs) {
  // I_PCM carries raw samples without prediction or quantisation, so decoders must return exactly
  // the input. Consecutive IDR pictures need different idrPicId values, or their slices could be
  // taken for one picture.
  QZ264E_ENCODER *e = f.t.enc;
  Picture p;
  p.idrPicId = idrPicId;
  f.Set(p);
  f.WriteParameterSets();
  QZ264E_BITWRITER *bw = &e->stBw;
  const int32_t mbw = e->cfg.iMbWidth;
  for (int32_t mb = 0; mb < e->cfg.iMbCount; mb++) {
    const int32_t mx = mb % mbw, my = mb / mbw;
    e->mb.iMbIdx = mb;
    if (mb % sliceMbs == 0) {
      QZ264E_WriteSliceHeader(e, mx, my, static_cast<uint32_t>(mb / sliceMbs), 26);
    }
    // Written as the 9 bits 000011010. After the 24-bit header of the first slice this leaves 33
    // bits, one into a new byte.
    QZ264E_WriteUe(bw, 25);  // I_PCM
    // I_PCM samples must start on a byte boundary. Zero bits fill the current byte, 7 of them
    // after those 33 bits; a free count of 8 means the writer is already aligned.
    if (bw->uiFree != 8) QZ264E_BsWriteBits(bw, bw->uiFree, 0);
    for (int32_t y = 0; y < 16; y++) {
      for (int32_t x = 0; x < 16; x++) QZ264E_BsWriteBits(bw, 8, At(fr.y, fr.w, fr.h, mx * 16 + x, my * 16 + y));
    }
    for (const Bytes *c : {&fr.u, &fr.v}) {
      for (int32_t y = 0; y < 8; y++) {
        for (int32_t x = 0; x < 8; x++) {
          QZ264E_BsWriteBits(bw, 8, At(*c, fr.w / 2, fr.h / 2, mx * 8 + x, my * 8 + y));
        }
      }
    }
    // The second test closes a short last slice: 16 macroblocks in slices of 3 leave macroblock 15
    // alone in the sixth.
    if (mb % sliceMbs == sliceMbs - 1 || mb == e->cfg.iMbCount - 1) QZ264E_EndSlice(e);
  }
}

// The units already begin with start codes, so joining them gives a playable byte stream.
Bytes Concat(const std::vector<nal_test::DeliveredNal> &nals) {
  Bytes s;
  for (const auto &n : nals) s.insert(s.end(), n.bytes.begin(), n.bytes.end());
  return s;
}

void DecLog(uint32_t, int32_t, const char *, ...) {}
void *DecMalloc(uint32_t, uint32_t size) { return malloc(size); }
void DecFree(uint32_t, void *p) { free(p); }

// Pictures our decoder outputs for the NAL units, cropped, planar I420.
std::vector<Bytes> DecodeWithOurDecoder(const std::vector<nal_test::DeliveredNal> &nals) {
  std::vector<Bytes> pictures;
  IQZ264D_HANDLE h = nullptr;
  IQZ264D_INIT_PARAM init{1, 30, 0, &DecMalloc, &DecFree, &DecLog};
  EXPECT_EQ(IQZ264D_Create(&h, &init), 0u);
  for (const auto &n : nals) {
    // A copy keeps the delivered units unchanged for the ffmpeg runs that follow, whatever the
    // decoder does with its input.
    Bytes unit = n.bytes;
    IQZ264D_INARGS in{unit.data(), static_cast<int32_t>(unit.size()), 1};
    IQZ264D_OUTARGS out{};
    const uint32_t st = IQZ264D_Decode(h, &in, &out);
    EXPECT_EQ(st, 0u) << "NAL type " << n.record.Type;
    // Nothing flushes the decoder after the last unit, so the final picture has to come out while
    // its own slices are being decoded.
    if (out.bFrameOut) {
      Bytes pic;
      // Copies only the visible width of each row, which drops the stride padding. Chroma rows
      // below use half the luma stride.
      for (uint32_t y = 0; y < out.uiHeight; y++) pic.insert(pic.end(), out.pY + y * out.uiStride, out.pY + y * out.uiStride + out.uiWidth);
      for (uint8_t *plane : {out.pU, out.pV}) {
        for (uint32_t y = 0; y < out.uiHeight / 2; y++) {
          pic.insert(pic.end(), plane + y * (out.uiStride / 2), plane + y * (out.uiStride / 2) + out.uiWidth / 2);
        }
      }
      pictures.push_back(pic);
    }
  }
  IQZ264D_Delete(h);
  return pictures;
}

// name = value of every traced syntax element, one map per traced unit.
std::vector<std::pair<std::string, std::map<std::string, long>>> TraceHeaders(const std::string &log) {
  std::vector<std::pair<std::string, std::map<std::string, long>>> units;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    const size_t b = line.find("[trace_headers @ ");
    if (b == std::string::npos) continue;
    std::string rest = line.substr(line.find(']', b) + 2);
    // A heading opens a new unit, and the element lines after it belong to that unit until the
    // next heading.
    if (rest == "Sequence Parameter Set" || rest == "Picture Parameter Set" || rest == "Slice Header") {
      units.emplace_back(rest, std::map<std::string, long>());
      continue;
    }
    std::istringstream f(rest);
    long pos;
    std::string name, bits, eq;
    long value;
    // An element line has position, name, bits, an equals sign and value, such as "0 profile_idc
    // 01100100 = 100". Lines of another form, or before the first heading, are skipped.
    if (units.empty() || !(f >> pos >> name >> bits >> eq >> value) || eq != "=") continue;
    // emplace keeps the first value when a name occurs more than once in a unit.
    units.back().second.emplace(name, value);
  }
  return units;
}

}  // namespace

TEST(PcmStream, FfmpegAndOurDecoderReadEverySampleAndEveryHeaderField) {
  const struct {
    int32_t w, h, sliceMbs, profile;
  } cases[] = {{200, 120, 1000, 100}, {64, 64, 3, 66}};
  // The first size needs cropping and fits in one slice per picture; the second is a multiple of
  // 16 and is cut into six slices per picture.
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << ", " << c.sliceMbs << " macroblocks per slice, profile "
                                    << c.profile);
    SliceFixture f(c.w, c.h, 30, 0, c.profile);
    const Frame frames[2] = {MakeFrame(c.w, c.h, 1), MakeFrame(c.w, c.h, 2)};
    WritePcmPicture(f, frames[0], 0, c.sliceMbs);
    WritePcmPicture(f, frames[1], 1, c.sliceMbs);
    Bytes expect;
    for (const Frame &fr : frames) {
      for (const Bytes *p : {&fr.y, &fr.u, &fr.v}) expect.insert(expect.end(), p->begin(), p->end());
    }
    const std::vector<Bytes> ours = DecodeWithOurDecoder(f.t.nals);
    ASSERT_EQ(ours.size(), 2u);
    // expect holds two pictures of equal size, so its midpoint is where the second begins.
    EXPECT_TRUE(ours[0] == Bytes(expect.begin(), expect.begin() + expect.size() / 2));
    EXPECT_TRUE(ours[1] == Bytes(expect.begin() + expect.size() / 2, expect.end()));

    nuvi::testing::TempDir tmp;
    const std::string stream = tmp.file("s.264");
    const Bytes all = Concat(f.t.nals);
    nuvi::testing::WriteFile(stream, std::string(all.begin(), all.end()));
    const std::string yuv = tmp.file("out.yuv");
    // The -xerror option makes ffmpeg fail on a decoding error instead of concealing it and
    // exiting normally.
    ASSERT_TRUE(nuvi::testing::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-xerror", "-y", "-i", stream,
                                           "-f", "rawvideo", "-pix_fmt", "yuv420p", yuv}));
    const std::string decoded = nuvi::testing::ReadFile(yuv);
    EXPECT_TRUE(decoded == std::string(expect.begin(), expect.end())) << "ffmpeg's decode differs";

    const std::string report = tmp.file("trace.log");
    // The report file receives the trace at debug level while the console output stays quiet.
    setenv("FFREPORT", ("file=" + report + ":level=48").c_str(), 1);
    const bool ran = nuvi::testing::RunProgram(
        {"ffmpeg", "-nostdin", "-loglevel", "quiet", "-i", stream, "-c:v", "copy", "-bsf:v", "trace_headers", "-f",
         "null", "-"});
    // Cleared before the result is asserted, so a failed run does not leave the variable set for
    // later programs.
    unsetenv("FFREPORT");
    ASSERT_TRUE(ran);
    const auto units = TraceHeaders(nuvi::testing::ReadFile(report));
    int sps = 0, pps = 0, slices = 0;
    for (const auto &u : units) {
      const std::map<std::string, long> &m = u.second;
      // -999 stands for an element that was not traced, which lets the checks below also demand
      // its absence.
      auto v = [&](const char *name) { return m.count(name) ? m.at(name) : -999; };
      if (u.first == "Sequence Parameter Set") {
        sps++;
        EXPECT_EQ(v("profile_idc"), c.profile);
        EXPECT_EQ(v("constraint_set0_flag"), c.profile == 66 ? 1 : 0);
        EXPECT_EQ(v("level_idc"), 40);
        // The SPS carries this element for High profile but not for Baseline.
        EXPECT_EQ(v("chroma_format_idc"), c.profile == 100 ? 1 : -999);
        EXPECT_EQ(v("pic_order_cnt_type"), 0);
        EXPECT_EQ(v("log2_max_pic_order_cnt_lsb_minus4"), 0);
        EXPECT_EQ(v("max_num_ref_frames"), 1);
        EXPECT_EQ(v("pic_width_in_mbs_minus1"), (c.w + 15) / 16 - 1);
        EXPECT_EQ(v("pic_height_in_map_units_minus1"), (c.h + 15) / 16 - 1);
        // Cropping is counted in units of two luma samples for 4:2:0. Height 120 leaves 8 of 16
        // rows unused, giving 4; a size of 64 needs no cropping, so the element is absent.
        EXPECT_EQ(v("frame_crop_bottom_offset"), c.h % 16 ? (16 - c.h % 16) / 2 : -999);
        EXPECT_EQ(v("frame_crop_right_offset"), c.w % 16 ? (16 - c.w % 16) / 2 : -999);
        EXPECT_EQ(v("vui_parameters_present_flag"), 0);
      } else if (u.first == "Picture Parameter Set") {
        pps++;
        EXPECT_EQ(v("entropy_coding_mode_flag"), 0);
        EXPECT_EQ(v("deblocking_filter_control_present_flag"), 1);
        EXPECT_EQ(v("pic_init_qp_minus26"), 0);
      } else {
        const int32_t mbs = ((c.w + 15) / 16) * ((c.h + 15) / 16);
        const int32_t perPicture = (mbs + c.sliceMbs - 1) / c.sliceMbs;
        // The slice counter runs on across both pictures. With 6 slices of 3 macroblocks, slice 7
        // is the second slice of picture 1: 7 % 6 * 3 = 3, and idr_pic_id is 7 / 6 = 1.
        EXPECT_EQ(v("first_mb_in_slice"), (slices % perPicture) * c.sliceMbs);
        EXPECT_EQ(v("slice_type"), 7);
        EXPECT_EQ(v("idr_pic_id"), slices / perPicture);
        EXPECT_EQ(v("pic_order_cnt_lsb"), 0);
        EXPECT_EQ(v("slice_qp_delta"), 0);
        EXPECT_EQ(v("disable_deblocking_filter_idc"), 0);
        slices++;
      }
    }
    // ffmpeg traces the first SPS and PPS once more as extradata
    EXPECT_EQ(sps, 3);
    EXPECT_EQ(pps, 3);
    EXPECT_EQ(slices, 2 * (((c.w + 15) / 16) * ((c.h + 15) / 16) + c.sliceMbs - 1) / c.sliceMbs);
  }
}
