// Sequence and picture parameter sets, the level, SVC signalling and the
// temporal-layer pattern. The sets are read back with a model of 7.3.2.1 /
// 7.3.2.2 written here and with the decoder's stand-alone parser.
#include <gtest/gtest.h>

#include "nal_support.h"
#include "qz264d_api.h"

using nal_test::BitReader;
using nal_test::Bytes;
using nal_test::TestContext;

namespace {

// Puts one encoder configuration at a time through the parameter-set generators and compares the
// coded bits, the parsed fields and the derived level with expected values worked out by hand.
// Configure copies a Params into the encoder and regenerates both sets; Written then captures what
// a write function puts into a fresh buffer, and ParseSps or a BitReader takes those bytes apart
// in syntax order. The prefix-unit and temporal-layer tests need no encoder: they call the
// functions directly on a bit writer or on a hand-filled frame state. Cases in a loop build their
// own context, writer or frame state, so no result depends on the case before.
struct Params {
  int32_t profile = 100;
  int32_t width = 1920, height = 1080;
  int32_t keyInterval = 30;
  int32_t refs = 1;
  int32_t hierarchical = 0, svc = 0, layers = 1;
  int32_t cabac = 0, dct8x8 = 0, chromaOffset = 0;
  int32_t level = 40;
};

// Both sets are regenerated at the end, so a field that influences them has to be in the
// configuration before this call. The frame rate is not among the fields written here; a test that
// depends on it sets it first.
void Configure(QZ264E_ENCODER *enc, const Params &p) {
  IQZ264E_CTRL_PARAM &c = enc->cfg.stCtrl;
  c.eProfile = p.profile;
  c.iImgWidth = p.width;
  c.iImgHeight = p.height;
  c.iKeyInterval = p.keyInterval;
  c.iHierarchicalFlag = p.hierarchical;
  c.svcExtensionFlag = p.svc;
  c.temporalLayerNum = p.layers;
  c.bCabac = p.cabac;
  c.bDct8x8 = p.dct8x8;
  c.iChromaQpOffset = p.chromaOffset;
  enc->cfg.iRefNum = p.refs;
  enc->cfg.iLevelIdc = p.level;
  QZ264E_GenerateSPS(enc);
  QZ264E_GeneratePPS(enc);
}

// RBSP of a parameter set written by fn into a fresh writer.
template <typename Fn>
Bytes Written(Fn fn) {
  Bytes buf(512);
  // The writer starts at the front of the buffer with all 8 bits of its current byte free.
  QZ264E_BITWRITER bw{buf.data(), buf.data(), buf.data() + buf.size(), 0, 8};
  fn(&bw);
  // Only the bytes up to the write position are returned. Bits still pending in a partly filled
  // byte would be lost, so fn has to end on a byte boundary, as a set closed by its trailing bits
  // does.
  return Bytes(bw.pStart, bw.pPos);
}

// Members without an initializer become 0 through the braces in ParseSps. The chroma format
// defaults to 1 (4:2:0), the value the standard infers when the profile does not carry the field.
struct SpsFields {
  uint32_t profile, cs0, cs1, cs2, cs3, level, id;
  bool chromaFormatPresent = false;
  uint32_t chromaFormat = 1;
  uint32_t log2MaxFrameNum, pocType, log2MaxPocLsb, numRefFrames, gaps, widthMbs, heightMbs;
  uint32_t frameMbsOnly, direct8x8, cropping, cropL = 0, cropR = 0, cropT = 0, cropB = 0, vui;
  bool trailingOk;
};

// 7.3.2.1 for the syntax this encoder can produce.
SpsFields ParseSps(const Bytes &rbsp) {
  // Each read consumes bits, so the order of the statements is the syntax itself. One field too
  // many or too few shifts all later values, and usually shows up in the trailing-bits check as
  // well.
  BitReader r(rbsp);
  SpsFields s{};
  s.profile = r.U(8);
  s.cs0 = r.U(1);
  s.cs1 = r.U(1);
  s.cs2 = r.U(1);
  s.cs3 = r.U(1);
  EXPECT_EQ(r.U(4), 0u) << "reserved_zero_4bits";
  s.level = r.U(8);
  s.id = r.Ue();
  // Of the profiles tested here, only 100 takes this branch; 66 and 77 go straight on to the frame
  // number length.
  if (s.profile == 100 || s.profile == 110 || s.profile == 122 || s.profile == 244) {
    s.chromaFormatPresent = true;
    s.chromaFormat = r.Ue();
    // The two codes are the luma and chroma bit depths minus 8, so 0 means 8-bit samples; the flag
    // after them is the lossless transform bypass.
    EXPECT_EQ(r.Ue(), 0u);
    EXPECT_EQ(r.Ue(), 0u);
    EXPECT_EQ(r.U(1), 0u);
    EXPECT_EQ(r.U(1), 0u) << "seq_scaling_matrix_present_flag";
  }
  s.log2MaxFrameNum = r.Ue() + 4;
  s.pocType = r.Ue();
  // Only order count type 0 has this field. Type 1 would bring further fields that are not read
  // here, so the model covers types 0 and 2.
  if (s.pocType == 0) s.log2MaxPocLsb = r.Ue() + 4;
  s.numRefFrames = r.Ue();
  s.gaps = r.U(1);
  s.widthMbs = r.Ue() + 1;
  s.heightMbs = r.Ue() + 1;
  s.frameMbsOnly = r.U(1);
  // The macroblock-adaptive frame/field flag exists only when frame_mbs_only_flag is 0. Its value
  // is dropped, but the bit must be consumed to keep the later fields aligned.
  if (!s.frameMbsOnly) r.U(1);
  s.direct8x8 = r.U(1);
  s.cropping = r.U(1);
  if (s.cropping) {
    s.cropL = r.Ue();
    s.cropR = r.Ue();
    s.cropT = r.Ue();
    s.cropB = r.Ue();
  }
  // Only the presence flag is read, not the VUI body, which is enough as long as the encoder
  // writes 0 here.
  s.vui = r.U(1);
  s.trailingOk = r.TrailingBitsAndEnd();
  return s;
}

// The vector starts zeroed, so setting byte 3 completes the start code 00 00 00 01. The payload is
// copied as it is, without emulation prevention bytes, so it must not contain a sequence that
// needs them.
Bytes WithStartCode(uint8_t header, const Bytes &rbsp) {
  Bytes out(rbsp.size() + 5);
  out[3] = 1;
  out[4] = header;
  std::copy(rbsp.begin(), rbsp.end(), out.begin() + 5);
  return out;
}

// The parser takes a log callback; this one discards the messages.
void DecoderLog(uint32_t, int32_t, const char *, ...) {}

}  // namespace

TEST(SequenceParameterSet, HighProfile1080pBytes) {
  TestContext t;
  Configure(t.enc, Params{});
  const Bytes sps = Written([&](QZ264E_BITWRITER *bw) { QZ264E_WriteSPS(bw, &t.enc->stSps); });
  // The width shows how the bytes are made up: from the last bit of E8 on come six zeros, a 1 and
  // 111000, which is 63 + 56 = 119, or 120 macroblocks. The 68 macroblock rows cover 1088 lines, 8
  // more than the picture, hence a bottom crop of 4 units, coded 00101 across 7E and 54.
  EXPECT_EQ(sps, (Bytes{0x64, 0x00, 0x28, 0xAC, 0xE8, 0x07, 0x80, 0x22, 0x7E, 0x54}));
}

TEST(SequenceParameterSet, FieldsAsTheEncoderSetsThem) {
  struct Case {
    const char *name;
    Params p;
    uint32_t cs0;
    uint32_t log2MaxFrameNum, numRefFrames, gaps;
    uint32_t cropR, cropB;  // in 4:2:0 crop units
  };
  std::vector<Case> cases;
  // One Params is changed step by step, so a case inherits whatever was set since the last reset
  // to Params{}. Inserting or moving a case can change the ones after it.
  Params p;
  cases.push_back({"high 1080p", p, 0, 4, 1, 0, 0, 4});
  p.profile = 66;
  p.width = 1280;
  p.height = 720;
  cases.push_back({"baseline 720p", p, 1, 4, 1, 0, 0, 0});
  p.profile = 77;
  p.width = 1366;
  p.height = 768;
  // 1366 columns need 86 macroblocks, or 1376 columns; the 10 surplus columns are 5 crop units
  // because chroma has half the width.
  cases.push_back({"main 1366x768 crops 10 columns", p, 0, 4, 1, 0, 5, 0});
  p = Params{};
  // Without a key interval the expected length follows the picture width: 120 macroblocks fit in
  // 128 = 2^7 and 20 fit in 32 = 2^5.
  p.keyInterval = 0;
  cases.push_back({"no key interval, 120 macroblocks wide", p, 0, 7, 1, 0, 0, 4});
  p.width = 320;
  p.height = 240;
  cases.push_back({"no key interval, 20 macroblocks wide", p, 0, 5, 1, 0, 0, 0});
  p = Params{};
  p.refs = 2;
  cases.push_back({"two references", p, 0, 4, 2, 0, 0, 4});
  p = Params{};
  p.hierarchical = 1;
  p.layers = 3;
  // The reference count rises although refs stays 1: the hierarchy itself needs 2 frames for three
  // layers and 4 for four. Gaps in frame_num are allowed so that a stream with upper layers
  // removed remains valid.
  cases.push_back({"three layers", p, 0, 4, 2, 1, 0, 4});
  p.layers = 4;
  cases.push_back({"four layers", p, 0, 4, 4, 1, 0, 4});
  p.hierarchical = 0;
  p.svc = 1;
  p.layers = 2;
  // SVC signalling alone also allows the gaps, but two layers keep the single reference frame.
  cases.push_back({"SVC two layers", p, 0, 4, 1, 1, 0, 4});
  p = Params{};
  p.width = 64;
  p.height = 4096;
  cases.push_back({"4096 rows", p, 0, 4, 1, 0, 0, 0});
  p.width = 4096;
  p.height = 66;
  // 66 rows round up to 5 macroblock rows, or 80 lines; the 14 surplus lines are 7 crop units.
  cases.push_back({"4096 columns, 66 rows", p, 0, 4, 1, 0, 0, 7});

  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TestContext t;
    Configure(t.enc, c.p);
    const Bytes rbsp = Written([&](QZ264E_BITWRITER *bw) { QZ264E_WriteSPS(bw, &t.enc->stSps); });
    const SpsFields s = ParseSps(rbsp);
    EXPECT_EQ(s.profile, static_cast<uint32_t>(c.p.profile));
    EXPECT_EQ(s.cs0, c.cs0);
    EXPECT_EQ(s.cs1 | s.cs2 | s.cs3, 0u);
    EXPECT_EQ(s.level, 40u);
    EXPECT_EQ(s.id, 0u);
    EXPECT_EQ(s.chromaFormatPresent, c.p.profile == 100);
    EXPECT_EQ(s.chromaFormat, 1u);
    EXPECT_EQ(s.log2MaxFrameNum, c.log2MaxFrameNum);
    EXPECT_EQ(s.pocType, 0u);
    EXPECT_EQ(s.log2MaxPocLsb, 4u);
    EXPECT_EQ(s.numRefFrames, c.numRefFrames);
    EXPECT_EQ(s.gaps, c.gaps);
    EXPECT_EQ(s.widthMbs, static_cast<uint32_t>((c.p.width + 15) / 16));
    EXPECT_EQ(s.heightMbs, static_cast<uint32_t>((c.p.height + 15) / 16));
    EXPECT_EQ(s.frameMbsOnly, 1u);
    EXPECT_EQ(s.direct8x8, 1u);
    EXPECT_EQ(s.cropping, (c.cropR | c.cropB) != 0 ? 1u : 0u);
    EXPECT_EQ(s.cropL, 0u);
    EXPECT_EQ(s.cropR, c.cropR);
    EXPECT_EQ(s.cropT, 0u);
    EXPECT_EQ(s.cropB, c.cropB);
    EXPECT_EQ(s.vui, 0u) << "no VUI";
    EXPECT_TRUE(s.trailingOk);

    // the decoder's parser reads the same set and the cropped size
    const Bytes spsNal = WithStartCode(0x67, rbsp);
    const Bytes ppsNal =
        WithStartCode(0x68, Written([&](QZ264E_BITWRITER *bw) { QZ264E_WritePPS(bw, &t.enc->stPps); }));
    IQZ264D_SPSPPS_INFO info{};
    // A failed parse ends the whole test here, since the fields compared below would mean nothing.
    ASSERT_EQ(IQZ264D_DecodeSpsPps(spsNal.data(), static_cast<int32_t>(spsNal.size()), ppsNal.data(),
                                   static_cast<int32_t>(ppsNal.size()), &info, &DecoderLog),
              0u);
    EXPECT_EQ(info.uiProfileIdc, static_cast<uint32_t>(c.p.profile));
    // The decoder reports the size after cropping, so this proves the macroblock counts and crop
    // offsets together: 120 x 16 = 1920 columns, and 68 x 16 - 4 x 2 = 1080 rows.
    EXPECT_EQ(info.uiWidth, static_cast<uint32_t>(c.p.width));
    EXPECT_EQ(info.uiHeight, static_cast<uint32_t>(c.p.height));
    EXPECT_EQ(info.uiNumRefFrames, c.numRefFrames);
    EXPECT_EQ(info.uiLog2MaxFrameNumMinus4, c.log2MaxFrameNum - 4);
  }
}

// The smallest level of Table A-1 at or above the size rule (40, 42 for
// 8193..8704 macroblocks, 50 for 8705..9000) whose limits the stream keeps.
TEST(Level, SizeRuleRaisedToTheLimitsOfTableA1) {
  const struct {
    int32_t w, h;
    float fps;
    int32_t kbps;
    int32_t profile;
    // The level times ten, as level_idc carries it. For 3840x2160 at 60 pictures per second, 32400
    // x 60 = 1944000 macroblocks/s exceeds the 983040 of level 5.1, which gives 52.
    int32_t level;
  } cases[] = {
      {1920, 1080, 30, 4000, 100, 40},   // 8160 macroblocks
      {1920, 1152, 30, 4000, 100, 42},   // 8640
      {2048, 1080, 30, 4000, 100, 42},   // 8704
      {1920, 1200, 30, 4000, 100, 50},   // 9000
      {1088, 1920, 30, 4000, 100, 40},   // portrait 8160
      {1280, 720, 60, 4000, 100, 40},    // 216000 macroblocks/s
      {1920, 1080, 60, 4000, 100, 42},   // 489600 macroblocks/s exceed level 4.1
      {1920, 1080, 0, 0, 100, 40},       // rate and bit rate unknown
      {2048, 1152, 30, 4000, 100, 50},   // 9216: above MaxFS 8704
      {2560, 1440, 30, 4000, 100, 50},   // 14400
      {3840, 2160, 30, 4000, 100, 51},   // 32400 at 972000 macroblocks/s
      {3840, 2160, 60, 4000, 100, 52},
      {4096, 64, 30, 4000, 100, 40},     // 256 wide fits sqrt(8 x 8192)
      {64, 4096, 30, 4000, 100, 40},
      {1280, 720, 30, 20000, 66, 40},    // 20 Mbit/s at factor 1000
      {1280, 720, 30, 20001, 66, 41},
      {1280, 720, 30, 25000, 100, 40},   // factor 1250 for High
      {1280, 720, 30, 25001, 100, 41},
      {1280, 720, 30, 62501, 100, 50},   // above 50000 x 1250
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " @" << c.fps << " " << c.kbps << " kbit/s profile "
                                    << c.profile);
    EXPECT_EQ(QZ264E_LevelOfSize(c.w, c.h, c.fps, c.kbps, c.profile), c.level);
  }
}

TEST(SequenceParameterSet, LevelComesFromTheSizeWhenNotSet) {
  TestContext t;
  Params p;
  p.level = 0;
  p.height = 1200;
  // This has to come before Configure, which generates the SPS and with it the level. With level 0
  // in the configuration the size decides: 120 x 75 = 9000 macroblocks give 50.
  t.enc->cfg.stCtrl.fFrameRate = 30;
  Configure(t.enc, p);
  EXPECT_EQ(t.enc->stSps.level_idc, 50);
}

TEST(PictureParameterSet, BytesOfTheTwoForms) {
  const struct {
    const char *name;
    int32_t cabac, dct8x8, offset;
    // In the first form the fields fill exactly two bytes, so the stop bit stands alone in 80. In
    // the second the offset 2 is coded as 00100 twice, once in the base fields and once after the
    // 8x8 flags.
    Bytes bytes;
  } cases[] = {
      {"CAVLC, offset 0, no 8x8", 0, 0, 0, {0xCE, 0x3C, 0x80}},
      {"CABAC, offset 2, 8x8", 1, 1, 2, {0xEE, 0x32, 0x48, 0x90}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TestContext t;
    Params p;
    p.cabac = c.cabac;
    p.dct8x8 = c.dct8x8;
    p.chromaOffset = c.offset;
    Configure(t.enc, p);
    EXPECT_EQ(t.enc->stPps.scaling_preset, 0);
    // The comparison is of addresses: every entry must point to the shared flat table itself, and
    // a copy with equal contents would fail.
    for (const uint8_t *table : t.enc->stPps.apScalingTables) EXPECT_EQ(table, CQM_FLAT_8_TABLE);
    const Bytes pps = Written([&](QZ264E_BITWRITER *bw) { QZ264E_WritePPS(bw, &t.enc->stPps); });
    EXPECT_EQ(pps, c.bytes);
  }
}

TEST(PictureParameterSet, FieldsReadBack) {
  const struct {
    int32_t refs, cabac, dct8x8, offset;
  } cases[] = {{1, 0, 0, 0}, {2, 0, 1, 4}, {1, 1, 0, 3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.refs << c.cabac << c.dct8x8 << c.offset);
    TestContext t;
    Params p;
    p.refs = c.refs;
    p.cabac = c.cabac;
    p.dct8x8 = c.dct8x8;
    p.chromaOffset = c.offset;
    Configure(t.enc, p);
    BitReader r(Written([&](QZ264E_BITWRITER *bw) { QZ264E_WritePPS(bw, &t.enc->stPps); }));
    EXPECT_EQ(r.Ue(), 0u);  // pic_parameter_set_id
    EXPECT_EQ(r.Ue(), 0u);  // seq_parameter_set_id
    EXPECT_EQ(r.U(1), static_cast<uint32_t>(c.cabac));
    EXPECT_EQ(r.U(1), 0u);                                // bottom_field_pic_order_in_frame_present_flag
    EXPECT_EQ(r.Ue(), 0u);                                // num_slice_groups_minus1
    EXPECT_EQ(r.Ue(), static_cast<uint32_t>(c.refs - 1));  // num_ref_idx_l0_default_active_minus1
    EXPECT_EQ(r.Ue(), 0u);
    EXPECT_EQ(r.U(1), 0u);  // weighted_pred_flag
    EXPECT_EQ(r.U(2), 0u);  // weighted_bipred_idc
    EXPECT_EQ(r.Se(), 0);   // pic_init_qp_minus26
    EXPECT_EQ(r.Se(), 0);   // pic_init_qs_minus26
    EXPECT_EQ(r.Se(), c.offset);
    EXPECT_EQ(r.U(1), 1u);  // deblocking_filter_control_present_flag
    EXPECT_EQ(r.U(1), 0u);  // constrained_intra_pred_flag
    EXPECT_EQ(r.U(1), 0u);  // redundant_pic_cnt_present_flag
    // Without the 8x8 transform the set ends after the previous flag. With it the tail also
    // carries the second chroma offset, which must equal the first so that Cb and Cr use the same
    // QP mapping.
    if (c.dct8x8) {
      EXPECT_EQ(r.U(1), 1u);  // transform_8x8_mode_flag
      EXPECT_EQ(r.U(1), 0u);  // pic_scaling_matrix_present_flag
      EXPECT_EQ(r.Se(), c.offset);
    }
    EXPECT_TRUE(r.TrailingBitsAndEnd());
  }
}

// ---------------------------------------------------------------------------
// SVC signalling

TEST(SvcSignalling, HeaderExtensionAndPrefixUnitBits) {
  {
    Bytes buf(16);
    QZ264E_BITWRITER bw{buf.data(), buf.data(), buf.data() + buf.size(), 0, 8};
    QZ264E_nal_unit_header_svc_extension(&bw, 1, 5);
    // The extension is 23 bits long and so ends inside a byte; the prefix unit below puts
    // svc_extension_flag in front to make it 24.
    EXPECT_EQ(nal_test::BitsOf(bw), nal_test::Squeeze("1000000 1 000 0000 101 0 1 1 11"));
  }
  const struct {
    uint32_t idr, tid, refIdc;
    const char *bits;
  } cases[] = {
      {1, 0, 2, "1 1000000 1 000 0000 000 0 1 1 11 0 0 1 00000"},
      {0, 2, 0, "1 0000000 1 000 0000 010 0 1 1 11 1 0000000"},
      {0, 3, 0, "1 0000000 1 000 0000 011 0 1 1 11 1 0000000"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bits);
    Bytes buf(16);
    QZ264E_BITWRITER bw{buf.data(), buf.data(), buf.data() + buf.size(), 0, 8};
    QZ264E_Prefix_Nal_Unit(&bw, c.idr, c.tid, c.refIdc);
    EXPECT_EQ(nal_test::BitsOf(bw), nal_test::Squeeze(c.bits));
    // All 8 bits free again means that the unit ended on a byte boundary.
    EXPECT_EQ(bw.uiFree, 8u);
  }
}

// ---------------------------------------------------------------------------
// Temporal layers

namespace {
struct Picture {
  uint32_t tid, refIdc, ref, anchor;
};
// The order count advances by 2 per picture, so n is the distance from the layer base. The
// temporal id is seeded with 7, which no table expects, so a call that leaves it unwritten is
// noticed; nal_ref_idc 2 and the reference flag 1 are the values that an unsupported layer count
// must leave in place.
Picture Pattern(int32_t layers, int32_t smallP, int32_t n, int32_t layerBase = 0) {
  QZ264E_FRAME_STATE fs{};
  fs.iPoc = layerBase + 2 * n;
  fs.iLayerBase = layerBase;
  fs.uiNalRefIdc = 2;
  fs.bRefFrame = 1;
  fs.ucTemporalId = 7;
  QZ264E_CalcTemporalId(&fs, layers, smallP);
  return Picture{fs.ucTemporalId, fs.uiNalRefIdc, fs.bRefFrame, fs.bAnchor};
}
}  // namespace

TEST(TemporalLayers, PatternsOfTwoThreeAndFourLayers) {
  const struct {
    const char *name;
    int32_t layers, smallP;
    // Members are temporal id, nal_ref_idc, reference flag and anchor flag. Three layers repeat
    // every 4 pictures and four layers every 8; two layers repeat every SmallPFrame_num + 1, so a
    // value of 2 gives one picture of layer 1 and then two of layer 0.
    std::vector<Picture> pictures;  // n = 1, 2, ...
  } cases[] = {
      {"three layers", 3, 0, {{2, 0, 0, 0}, {1, 1, 1, 0}, {2, 0, 0, 0}, {0, 2, 1, 1}, {2, 0, 0, 0}, {1, 1, 1, 0}}},
      {"two layers, SmallPFrame_num 2", 2, 2,
       {{1, 0, 0, 0}, {0, 2, 1, 0}, {0, 2, 1, 0}, {1, 0, 0, 0}, {0, 2, 1, 0}, {0, 2, 1, 0}}},
      {"two layers, SmallPFrame_num 1", 2, 1, {{1, 0, 0, 0}, {0, 2, 1, 0}, {1, 0, 0, 0}, {0, 2, 1, 0}}},
      {"four layers", 4, 0,
       {{3, 0, 0, 0}, {2, 1, 1, 0}, {3, 0, 0, 0}, {1, 2, 1, 1}, {3, 0, 0, 0}, {2, 1, 1, 0}, {3, 0, 0, 0},
        {0, 3, 1, 1}}},
      {"one layer is left alone", 1, 0, {{0, 2, 1, 0}, {0, 2, 1, 0}}},
      {"five layers are left alone", 5, 0, {{0, 2, 1, 0}}},
  };
  for (const auto &c : cases) {
    for (size_t i = 0; i < c.pictures.size(); i++) {
      SCOPED_TRACE(testing::Message() << c.name << ", n " << i + 1);
      const Picture got = Pattern(c.layers, c.smallP, static_cast<int32_t>(i + 1));
      const Picture &want = c.pictures[i];
      EXPECT_EQ(got.tid, want.tid);
      EXPECT_EQ(got.refIdc, want.refIdc);
      EXPECT_EQ(got.ref, want.ref);
      EXPECT_EQ(got.anchor, want.anchor);
    }
  }
}

TEST(TemporalLayers, LayerBaseRestartsThePattern) {
  // after a change at picture order count 14, the next picture is n = 1
  for (int32_t n = 1; n <= 4; n++) {
    SCOPED_TRACE(n);
    // For n = 1 the order count is 16, and 16 - 14 = 2 gives layer 2. Taken without the base, 16
    // would be n = 8, a multiple of the period 4, and give layer 0.
    const Picture shifted = Pattern(3, 0, n, 14);
    const Picture plain = Pattern(3, 0, n, 0);
    EXPECT_EQ(shifted.tid, plain.tid);
    EXPECT_EQ(shifted.refIdc, plain.refIdc);
  }
}

TEST(TemporalLayers, NegativeSmallPFrameCountDoesNotDivideByZero) {
  // Two layers have a period of SmallPFrame_num + 1, so -1 would give a period of 0 and INT32_MAX
  // would overflow. Only the range of the id is checked, as no particular pattern is required for
  // such counts.
  const int32_t values[] = {-1, -2, INT32_MIN, INT32_MAX};
  for (int32_t s : values) {
    SCOPED_TRACE(s);
    const Picture p = Pattern(2, s, 3);
    EXPECT_LE(p.tid, 1u);
  }
}

TEST(TemporalLayers, NextPictureIsAReference) {
  // For two to four layers the answer belongs to the order count passed in: half of it odd gives
  // 0, even gives 1. With four layers, 12 is n = 6 and a reference.
  const struct {
    int32_t layers, poc;
    uint32_t ref;
  } cases[] = {
      {2, 0, 1}, {2, 2, 0}, {2, 4, 1}, {3, 2, 0}, {3, 4, 1}, {3, 6, 0}, {3, 8, 1},
      {4, 2, 0}, {4, 4, 1}, {4, 12, 1}, {1, 2, 1}, {5, 2, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.layers << " layers, POC " << c.poc);
    QZ264E_FRAME_STATE fs{};
    fs.iPoc = c.poc;
    fs.ucTemporalId = 3;
    EXPECT_EQ(QZ264E_IsNextFrmRef(&fs, c.layers), c.ref);
    // Outside two to four layers every picture is a reference, and the id seeded with 3 has to be
    // reset to 0.
    if (c.layers < 2 || c.layers > 4) {
      EXPECT_EQ(fs.ucTemporalId, 0);
    }
  }
}
