// Stand-alone parsers: argument and length checks with their messages on
// the fixed channel, the SPS/PPS facts and slice-header fields they report,
// the bounded local copies, and x264 streams read against ffmpeg's trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qz264d_internal.h"
#include "syntax_fixture.h"

namespace qz264d_syntax_test {
namespace {

using Bytes = std::vector<uint8_t>;
// The stand-alone calls take no channel argument, so each line they log must carry this one value.
// ExpectOneMessage checks it.
constexpr uint32_t kFixedChannel = 0xAF001AB0u;

// Expects a NAL that is already escaped, as BitWriter::Bytes() returns it. The start code goes in
// front afterwards, so its own zeros are not escaped. Both the 3-byte and the 4-byte form are
// exercised by the tests below.
Bytes WithStartCode(const Bytes &nal, bool four = true) {
  Bytes b = four ? Bytes{0, 0, 0, 1} : Bytes{0, 0, 1};
  b.insert(b.end(), nal.begin(), nal.end());
  return b;
}

// An SPS/PPS pair that fails, with the status and the one message.
struct SetFailure {
  const char *name;
  // Both sets are complete inputs with their start codes. In each case one of the two is faulty
  // and the other is a good one.
  Bytes sps;
  Bytes pps;
  uint32_t status;
  // Written without the final newline, which ExpectOneMessage adds before it compares.
  const char *message;
};

// These tests need no decoder instance. Their one shared state is the static list behind Logs(),
// which outlives a test and is therefore emptied in SetUp.
class StandaloneTest : public ::testing::Test {
 protected:
  // The log is emptied before each case because ExpectOneMessage wants exactly one line. A failing
  // assertion inside that helper leaves the helper alone, so the remaining cases still run, and
  // SCOPED_TRACE tells which one failed.
  void ExpectFailures(const std::vector<SetFailure> &cases) {
    for (const SetFailure &c : cases) {
      SCOPED_TRACE(c.name);
      Logs().clear();
      IQZ264D_SPSPPS_INFO info{};
      EXPECT_EQ(SpsPps(c.sps, c.pps, &info), c.status);
      ExpectOneMessage(c.message);
    }
  }
  void SetUp() override { Logs().clear(); }
  // Passes the real vector sizes. Tests that need a null pointer or a null callback call the
  // library function directly.
  uint32_t SpsPps(const Bytes &sps, const Bytes &pps, IQZ264D_SPSPPS_INFO *info) {
    return IQZ264D_DecodeSpsPps(sps.data(), static_cast<int32_t>(sps.size()), pps.data(),
                                static_cast<int32_t>(pps.size()), info, CaptureLog);
  }
  void ExpectOneMessage(const std::string &text) {
    // Must be an ASSERT: with an empty log the accesses to Logs()[0] below would read past the end
    // of the vector.
    ASSERT_EQ(Logs().size(), 1u) << AllLogs();
    EXPECT_EQ(Logs()[0].text, text + "\n");
    EXPECT_EQ(Logs()[0].level, 0);
    EXPECT_EQ(Logs()[0].channel, kFixedChannel);
  }
};

// Each call has one null argument. A missing log callback has a status of its own, apart from the
// one for missing data or output.
TEST_F(StandaloneTest, NullArguments) {
  Bytes sps = WithStartCode(WriteSps(SpsFields()));
  Bytes pps = WithStartCode(WritePps(PpsFields()));
  IQZ264D_SPSPPS_INFO info{};
  EXPECT_EQ(IQZ264D_DecodeSpsPps(nullptr, 10, pps.data(), 10, &info, CaptureLog), QZ264D_ERR_NULL_ARG);
  EXPECT_EQ(IQZ264D_DecodeSpsPps(sps.data(), 10, nullptr, 10, &info, CaptureLog), QZ264D_ERR_NULL_ARG);
  EXPECT_EQ(IQZ264D_DecodeSpsPps(sps.data(), 10, pps.data(), 10, nullptr, CaptureLog), QZ264D_ERR_NULL_ARG);
  EXPECT_EQ(IQZ264D_DecodeSpsPps(sps.data(), 10, pps.data(), 10, &info, nullptr), QZ264D_ERR_NULL_LOG);
  IQZ264D_SLICE_INFO si{};
  Bytes slice = {0, 0, 1, 0x65, 0x88, 0x84};
  EXPECT_EQ(IQZ264D_DecodeSliceHeader(nullptr, 6, 0, &si, CaptureLog), QZ264D_ERR_NULL_ARG);
  EXPECT_EQ(IQZ264D_DecodeSliceHeader(slice.data(), 6, 0, nullptr, CaptureLog), QZ264D_ERR_NULL_ARG);
  EXPECT_EQ(IQZ264D_DecodeSliceHeader(slice.data(), 6, 0, &si, nullptr), QZ264D_ERR_NULL_LOG);
  // Null arguments are reported by status alone: five of the seven calls had a working callback
  // and still must log nothing.
  EXPECT_TRUE(Logs().empty());
}

TEST_F(StandaloneTest, SpsPpsFramingChecks) {
  Bytes sps = WithStartCode(WriteSps(SpsFields()));
  Bytes pps = WithStartCode(WritePps(PpsFields()));
  // Five bytes with NAL type 7 (0x67 & 0x1F). It also stands in as the PPS, where its type is
  // wrong too, yet the expected message is about the length: the length check comes before the
  // type check.
  Bytes shortSet = {0, 0, 1, 0x67, 0x42};
  Bytes noStart = sps;
  // Turns 00 00 00 01 into 00 00 02 01, which is neither a 3-byte nor a 4-byte start code.
  noStart[2] = 2;
  // A whole PPS is used here, since it is long enough to pass the length check and reach the type
  // check: 0x68 & 0x1F is 8, not 7.
  Bytes ppsAsSps = WithStartCode(WritePps(PpsFields()));
  Bytes spsAsPps = sps;
  Bytes ppsNoStart = pps;
  // Leaves four zero bytes before the header, so no 01 ends the start code.
  ppsNoStart[3] = 0;
  // Wrong lengths and types give the status of the set concerned, while a wrong start code gives
  // QZ264D_ERR_STREAM for either set.
  ExpectFailures({
      {"short sps", shortSet, pps, QZ264D_ERR_SPS_VALUE,
       "IQZ264D_DecodeSpsPps : sps_len is 5, should be larger than 6!"},
      {"short pps", sps, shortSet, QZ264D_ERR_PPS_VALUE,
       "IQZ264D_DecodeSpsPps : pps_len is 5, should be larger than 6!"},
      {"sps start code", noStart, pps, QZ264D_ERR_STREAM,
       "IQZ264D_DecodeSpsPps : The start code of the sps nal is wrong!"},
      {"sps type", ppsAsSps, pps, QZ264D_ERR_SPS_VALUE, "IQZ264D_DecodeSpsPps : The nal type is not sps!"},
      {"pps start code", sps, ppsNoStart, QZ264D_ERR_STREAM,
       "IQZ264D_DecodeSpsPps : The start code of the pps nal is wrong!"},
      {"pps type", sps, spsAsPps, QZ264D_ERR_PPS_VALUE, "IQZ264D_DecodeSpsPps : The nal type is not pps!"},
  });
}

TEST_F(StandaloneTest, ReportsTheFactsOfTheSets) {
  SpsFields s;
  // WriteSps writes the chroma, bit-depth and scaling fields for profile 100 alone, so the scaling
  // matrix set below depends on this value.
  s.profile_idc = 100;
  s.level_idc = 40;
  s.num_ref_frames = 4;
  s.log2_max_frame_num_minus4 = 5;
  s.width_mbs = 120;
  s.height_mbs = 68;
  s.cropping = true;
  // Index 1 is the right and index 3 the bottom offset. In 4:2:0 frame coding one unit is two luma
  // samples, so 3 removes 6 columns and 4 removes 8 rows.
  s.crop[1] = 3;
  s.crop[3] = 4;
  s.scaling_matrix = true;
  s.scaling_present[6] = true;
  // List 6 is the first 8x8 list, but two deltas are enough. Scales start from 8: 8 + 4 = 12, then
  // 12 - 12 = 0, and a next scale of 0 ends the reading of a list. Further deltas would be taken
  // for the fields that follow.
  s.scaling_deltas[6] = {4, 0 - 12};
  PpsFields p;
  p.entropy = 1;
  // Without this WritePps leaves out transform_8x8_mode_flag and all that follows it.
  p.extension = true;
  p.transform_8x8 = 1;
  IQZ264D_SPSPPS_INFO info{};
  // The SPS has a 3-byte start code and the PPS a 4-byte one, so one call covers both forms.
  // X264StreamsMatchTheTrace swaps them.
  ASSERT_EQ(SpsPps(WithStartCode(WriteSps(s), false), WithStartCode(WritePps(p)), &info), QZ264D_OK) << AllLogs();
  EXPECT_TRUE(Logs().empty());
  EXPECT_EQ(info.uiProfileIdc, 100u);
  EXPECT_EQ(info.uiLevelIdc, 40u);
  EXPECT_EQ(info.uiWidth, 1914u);   // (120 * 8 - 3) * 2
  EXPECT_EQ(info.uiHeight, 1080u);  // (68 * 8 - 4) * 2
  EXPECT_EQ(info.uiNumRefFrames, 4u);
  EXPECT_EQ(info.uiEntropyCodingModeFlag, 1u);
  EXPECT_EQ(info.uiTransform8x8ModeFlag, 1u);
  // Here the matrix is in the SPS and the PPS has none. In SliceGroupSyntaxIsSkipped it is the
  // other way round, and the flag must be 1 there as well.
  EXPECT_EQ(info.uiScalingMatrixFlag, 1u);
  EXPECT_EQ(info.uiPicWidthInMbs, 120u);
  EXPECT_EQ(info.uiPicHeightInMapUnits, 68u);
  EXPECT_EQ(info.uiLog2MaxFrameNumMinus4, 5u);
}

TEST_F(StandaloneTest, LimitsOfTheInstanceDoNotApply) {
  // profile 88, field coding, a 9001x2 picture and 8 slice groups are all
  // reported, not refused.
  SpsFields s;
  s.profile_idc = 88;
  s.frame_mbs_only = 0;
  // The largest width that is accepted: SetLimits expects 9002 to be refused.
  s.width_mbs = 9001;
  s.height_mbs = 2;
  s.cropping = true;
  s.crop[2] = 1;
  // Written by hand because WritePps has no slice-group syntax beyond the number of groups.
  qz264d_test::BitWriter p;
  p.U(8, 0x68);
  p.Ue(0);
  p.Ue(0);
  p.Flag(false);
  p.Flag(false);
  p.Ue(7);  // eight groups
  p.Ue(6);  // explicit map
  p.Ue(9001 * 2 - 1);
  // Eight groups need 3 bits per map unit, and i & 7 runs through all of them. The map takes 18002
  // * 3 = 54006 bits, or about 6750 bytes, so this PPS is far longer than the 2050 bytes to which
  // an SPS is cut.
  for (int i = 0; i < 9001 * 2; ++i) p.U(3, i & 7);
  p.Ue(0);
  p.Ue(0);
  p.Flag(true);  // weighted_pred_flag: read only
  p.U(2, 0);
  p.Se(0);
  p.Se(0);
  p.Se(0);
  p.U(3, 0);
  p.Flag(true);   // transform_8x8_mode_flag
  p.Flag(false);  // pic_scaling_matrix_present_flag
  p.Se(0);
  p.Trailing();
  IQZ264D_SPSPPS_INFO info{};
  ASSERT_EQ(SpsPps(WithStartCode(WriteSps(s)), WithStartCode(p.Bytes()), &info), QZ264D_OK) << AllLogs();
  EXPECT_EQ(info.uiProfileIdc, 88u);
  EXPECT_EQ(info.uiWidth, 9001u * 16);
  // Each of the 2 map units covers two macroblock rows, so the full height is 64. One crop unit is
  // 4 rows, which leaves 60.
  EXPECT_EQ(info.uiHeight, (2u * 8 - 1) * 4);  // field coding: the height term times 4
  // This flag lies behind the map, so it comes out right when the parser has stepped over exactly
  // the bits of all 18002 entries.
  EXPECT_EQ(info.uiTransform8x8ModeFlag, 1u);
}

// The group syntax differs in length for each map type. Known flags stand before and after it, so
// a skip of the wrong length shows up as a failed read or a wrong flag. Type 1 has no further
// syntax and needs no branch below.
TEST_F(StandaloneTest, SliceGroupSyntaxIsSkipped) {
  struct Case {
    const char *name;
    uint32_t groupsMinus1;
    uint32_t mapType;
  } cases[] = {{"interleaved", 2, 0}, {"dispersed", 3, 1}, {"foreground", 2, 2}, {"box-out", 1, 3},
               {"raster", 1, 4}, {"wipe", 1, 5}, {"explicit", 4, 6}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qz264d_test::BitWriter p;
    p.U(8, 0x68);
    p.Ue(3);
    // The PPS names SPS 1 while the SPS passed with it has id 0. The call still has to succeed:
    // the two ids are not matched against each other.
    p.Ue(1);
    p.Flag(true);  // entropy_coding_mode_flag
    p.Flag(false);
    p.Ue(c.groupsMinus1);
    p.Ue(c.mapType);
    if (c.mapType == 0) {
      // One run length for each group, so groupsMinus1 + 1 values.
      for (uint32_t g = 0; g <= c.groupsMinus1; ++g) p.Ue(10 + g);
    } else if (c.mapType == 2) {
      // One rectangle, as top-left and bottom-right, for each group but the last, which is the
      // background: 2 pairs for 3 groups.
      for (uint32_t g = 0; g < c.groupsMinus1; ++g) {
        p.Ue(1);
        p.Ue(30);
      }
    } else if (c.mapType >= 3 && c.mapType <= 5) {
      // Types 3 to 5 share one layout: a direction flag, then the change rate minus 1.
      p.Flag(true);
      p.Ue(7);
    } else if (c.mapType == 6) {
      p.Ue(11 * 9 - 1);
      // One id for each of the 99 map units of the default 11x9 picture. Five groups need 3 bits,
      // since 2 bits hold just four values.
      for (int i = 0; i < 11 * 9; ++i) p.U(3, i % 5);
    }
    p.Ue(2);
    p.Ue(0);
    p.Flag(false);
    p.U(2, 0);
    p.Se(-3);
    p.Se(0);
    p.Se(2);
    p.U(3, 5);
    p.Flag(true);  // transform_8x8_mode_flag
    p.Flag(true);  // pic_scaling_matrix_present_flag (lists not read)
    p.Trailing();
    Logs().clear();
    IQZ264D_SPSPPS_INFO info{};
    ASSERT_EQ(SpsPps(WithStartCode(WriteSps(SpsFields())), WithStartCode(p.Bytes()), &info), QZ264D_OK)
        << AllLogs();
    EXPECT_EQ(info.uiEntropyCodingModeFlag, 1u);
    EXPECT_EQ(info.uiTransform8x8ModeFlag, 1u);
    EXPECT_EQ(info.uiScalingMatrixFlag, 1u);
  }
}

// Each limit and failed read of the stand-alone SPS / PPS parsers: the
// message, and the caller sees 0xF020400B whatever the parser's own status.
TEST_F(StandaloneTest, SetLimits) {
  // Starts from the valid defaults and changes one thing, so the expected message can be traced to
  // that edit. The edits are lambdas without captures, which convert to the plain function pointer
  // taken here.
  auto sps = [](void (*edit)(SpsFields &)) {
    SpsFields f;
    edit(f);
    return WithStartCode(WriteSps(f));
  };
  auto pps = [](void (*edit)(PpsFields &)) {
    PpsFields f;
    edit(f);
    return WithStartCode(WritePps(f));
  };
  Bytes goodSps = sps([](SpsFields &) {});
  Bytes goodPps = pps([](PpsFields &) {});
  const uint32_t kFail = QZ264D_ERR_STREAM;  // whatever the parser's own status
  // Most values lie one step past a limit, such as 26 and -27 for a QP range of -26 to 25. PPS
  // rows need the good SPS to get as far as the PPS. In the last row, 0x11 is 0001000 (pps_id 7)
  // and 1 (sps_id 0), which uses up all bits before entropy_coding_mode_flag.
  ExpectFailures({
      {"level 52", sps([](SpsFields &f) { f.level_idc = 52; }), goodPps, kFail,
       "DecodeSPS : level_idc is 52, exceeds 51!"},
      {"level 14", sps([](SpsFields &f) { f.level_idc = 14; }), goodPps, kFail,
       "DecodeSPS : level_idc is 14, the value in the h.264 white paper anex. a!"},
      {"sps id 32", sps([](SpsFields &f) { f.sps_id = 32; }), goodPps, kFail, "DecodeSPS : sps_id 32 ,exceeds 31!"},
      {"frame num 13", sps([](SpsFields &f) { f.log2_max_frame_num_minus4 = 13; }), goodPps, kFail,
       "DecodeSPS : log2_max_frame_num_minus4 is 13,exceeds 12!"},
      {"poc lsb 13", sps([](SpsFields &f) { f.log2_max_poc_lsb_minus4 = 13; }), goodPps, kFail,
       "DecodeSPS : log2_max_pic_order_cnt_lsb_minus4 is 13,exceeds 12!"},
      {"poc cycle 256",
       sps([](SpsFields &f) {
         f.poc_type = 1;
         // Writes a count of 256 with no offsets behind it. The count itself must be refused
         // before any offset is read.
         f.cycle_override = 256;
       }),
       goodPps, kFail, "DecodeSPS : num_ref_frames_in_pic_order_cnt_cycle is 256,exceeds 255!"},
      {"17 refs", sps([](SpsFields &f) { f.num_ref_frames = 17; }), goodPps, kFail,
       "DecodeSPS : num_ref_frames is 17, exceeds 16!"},
      {"width 9002", sps([](SpsFields &f) { f.width_mbs = 9002; }), goodPps, kFail,
       "DecodeSPS : pic_width_in_mbs_minus1 exceeds the range!"},
      {"height 9002", sps([](SpsFields &f) { f.height_mbs = 9002; }), goodPps, kFail,
       "DecodeSPS : pic_height_in_map_units_minus1 exceeds the range!"},
      {"crop", sps([](SpsFields &f) {
         f.cropping = true;
         // 89 units of two samples are 178 columns, more than the 176 of the default picture.
         f.crop[0] = 89;
       }),
       goodPps, kFail, "DecodeSps : crop offsets exceeds limits!"},
      {"pps id 256", goodSps, pps([](PpsFields &f) { f.pps_id = 256; }), kFail, "DecodePPS : pps_id is 256, exceeds 255!"},
      {"pps sps id 32", goodSps, pps([](PpsFields &f) { f.sps_id = 32; }), kFail, "DecodePPS : sps_id is 32, exceeds 31!"},
      {"9 slice groups", goodSps, pps([](PpsFields &f) { f.num_slice_groups_minus1 = 8; }), kFail,
       "DecodePPS : num_slice_groups_minus1 is 8, exceeds 7!"},
      {"l0 32", goodSps, pps([](PpsFields &f) { f.l0_minus1 = 32; }), kFail,
       "DecodePPS : num_ref_idx_l0_active_minus1 exceeds 31!"},
      {"l1 32", goodSps, pps([](PpsFields &f) { f.l1_minus1 = 32; }), kFail,
       "DecodePPS : num_ref_idx_l1_active_minus1 exceeds 31!"},
      {"qp 26", goodSps, pps([](PpsFields &f) { f.qp_minus26 = 26; }), kFail,
       "DecodePPS : pic_init_qp_minus26 exceeds range!"},
      {"qs -27", goodSps, pps([](PpsFields &f) { f.qs_minus26 = -27; }), kFail,
       "DecodePPS : pic_init_qp_minus26 exceeds range!"},
      {"chroma offset", goodSps, pps([](PpsFields &f) { f.chroma_qp_offset = 13; }), kFail,
       "DecodePPS : chroma_qp_index_offset exceeds range!"},
      // failed reads name the element
      {"sps ends after profile_idc", {0, 0, 0, 1, 0x67, 0x42}, goodPps, kFail,
       "DecodeSPS : constrained_set0_flag can't be decoded!"},
      {"sps ends inside level_idc", {0, 0, 1, 0x67, 0x42, 0xC0}, goodPps, kFail, "DecodeSPS : level_idc can't be decoded!"},
      {"pps ends before its flags", goodSps, {0, 0, 0, 1, 0x68, 0x11}, kFail,
       "DecodePPS : entropy_coding_mode_flag can't be decoded!"},
  });
}

// Only the first 2050 bytes of an SPS are parsed: a set whose tail lies
// beyond them fails, while the same set parsed whole is fine.
TEST_F(StandaloneTest, SpsCopyIsBoundedTo2050Bytes) {
  SpsFields f;
  f.profile_idc = 100;
  f.scaling_matrix = true;
  for (int i = 0; i < 8; ++i) {
    f.scaling_present[i] = true;
    int n = i < 6 ? 16 : 64;
    // The deltas swing the scale between 135 (8 + 127) and 8, so it does not become 0 and end a
    // list early. Each delta takes 15 bits, which makes 224 * 15 = 3360 bits for the eight lists.
    for (int j = 0; j < n; ++j) f.scaling_deltas[i].push_back(j % 2 ? -127 : 127);
  }
  f.poc_type = 1;
  // The largest positive value takes 63 bits as se(v). 255 of them are 16065 bits, about 2008
  // bytes, so together with the lists the set passes 2050 bytes, and the cut falls among these
  // offsets.
  for (int i = 0; i < 255; ++i) f.offset_for_ref_frame.push_back(2147483647);
  Bytes nal = WriteSps(f);
  // Guards the premise: a set that fits into the bounded copy would make the second half
  // meaningless.
  ASSERT_GT(nal.size() + 4, 2050u);
  Bytes whole = nal;
  QZ264D_BITSTREAM bs{};
  IQZ264D_SPSPPS_INFO direct{};
  // This inner parser takes the NAL from its header byte, without a start code, and its length is
  // not cut. Success here shows that the set is valid, so the later failure comes from the bound.
  ASSERT_EQ(QZ264D_DecodeSPSNal(whole.data(), static_cast<int32_t>(whole.size()), &bs, &direct, CaptureLog), QZ264D_OK)
      << AllLogs();
  Bytes big = WithStartCode(nal);
  // The padding goes behind the complete set. The caller's buffer therefore still holds every
  // offset, and only the cut can make one unreadable.
  big.resize(3000, 0xFF);
  IQZ264D_SPSPPS_INFO info{};
  EXPECT_EQ(SpsPps(big, WithStartCode(WritePps(PpsFields())), &info), QZ264D_ERR_STREAM);
  ExpectOneMessage("DecodeSPS : offset_for_ref_frame can't be decoded!");
}

TEST_F(StandaloneTest, SliceHeader) {
  // For a header that should parse, frameNumBits must be the case's log2 value plus 4, for example
  // 16 bits with log2 12.
  auto slice = [](uint8_t header, uint64_t firstMb, uint64_t type, uint64_t ppsId, int frameNumBits,
                  uint64_t frameNum) {
    qz264d_test::BitWriter w;
    w.U(8, header);
    w.Ue(firstMb);
    w.Ue(type);
    w.Ue(ppsId);
    w.U(frameNumBits, frameNum);
    w.U(16, 0xA5A5);  // the rest of a header
    return WithStartCode(w.Bytes());
  };
  // Slice types 5 to 9 mean the same as 0 to 4. P (0, 5) and I (2, 7) are accepted, while B, SP,
  // SI and values above 9 share one message.
  struct Case {
    const char *name;
    Bytes nal;
    // The caller has to supply this, because the width of frame_num is given in the SPS and not in
    // the slice header.
    uint32_t log2;
    uint32_t status;
    // Null marks a case that must succeed without logging. The two expected values below are
    // compared for those cases alone.
    const char *message;
    uint32_t firstMb, frameNum;
  } cases[] = {
      {"idr I slice", slice(0x65, 0, 7, 0, 4, 0), 0, QZ264D_OK, nullptr, 0, 0},
      {"P slice", slice(0x41, 396, 5, 3, 16, 40000), 12, QZ264D_OK, nullptr, 396, 40000},
      {"P slice type 0", slice(0x21, 22, 0, 255, 9, 300), 5, QZ264D_OK, nullptr, 22, 300},
      {"I slice type 2", slice(0x01, 1, 2, 0, 4, 15), 0, QZ264D_OK, nullptr, 1, 15},
      {"B slice", slice(0x01, 0, 1, 0, 4, 0), 0, QZ264D_ERR_STREAM,
       "DecodeSliceHeader : slice type should be I or P slice!", 0, 0},
      {"SP slice", slice(0x01, 0, 8, 0, 4, 0), 0, QZ264D_ERR_STREAM,
       "DecodeSliceHeader : slice type should be I or P slice!", 0, 0},
      {"SI slice", slice(0x01, 0, 4, 0, 4, 0), 0, QZ264D_ERR_STREAM,
       "DecodeSliceHeader : slice type should be I or P slice!", 0, 0},
      {"slice type 10", slice(0x01, 0, 10, 0, 4, 0), 0, QZ264D_ERR_STREAM,
       "DecodeSliceHeader : slice type should be I or P slice!", 0, 0},
      {"pps id 256", slice(0x01, 0, 0, 256, 4, 0), 0, QZ264D_ERR_STREAM,
       "DecodeSliceHeader : pps_id is 256 ,exceeds 255!", 0, 0},
      {"not a slice", slice(0x67, 0, 0, 0, 4, 0), 0, QZ264D_ERR_NOT_SLICE,
       "QZ264D_DecodeSliceNal : The nal type isn't slice nale!", 0, 0},
      {"data partition", slice(0x62, 0, 0, 0, 4, 0), 0, QZ264D_ERR_NOT_SLICE,
       "QZ264D_DecodeSliceNal : The nal type isn't slice nale!", 0, 0},
      {"too short", {0, 0, 1, 0x65}, 0, QZ264D_ERR_NOT_SLICE,
       "IQZ264D_DecodeSliceHeader : nal_len is 4, should be larger than 4!", 0, 0},
      {"log2 13", slice(0x65, 0, 7, 0, 4, 0), 13, QZ264D_ERR_NOT_SLICE,
       "IQZ264D_DecodeSliceHeader : log2_max_frame_num_minus4 is wrong!", 0, 0},
      {"no start code", {0, 1, 1, 0x65, 0x88, 0x84}, 0, QZ264D_ERR_STREAM,
       "IQZ264D_DecodeSliceHeader : The start code of the slice nal is wrong!", 0, 0},
      // 1 (first_mb 0), 1 (type 0), 1 (pps 0), then only 5 of 16 frame_num bits
      {"frame_num cut off", {0, 0, 1, 0x41, 0xE0}, 12, QZ264D_ERR_STREAM,
       "DecodeSliceHeader : frame_num can't be decoded!", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Logs().clear();
    // No case expects 77, so a successful call that leaves a field unwritten is noticed.
    IQZ264D_SLICE_INFO si{77, 77};
    EXPECT_EQ(IQZ264D_DecodeSliceHeader(c.nal.data(), static_cast<int32_t>(c.nal.size()), c.log2, &si, CaptureLog),
              c.status);
    if (c.message) {
      ExpectOneMessage(c.message);
    } else {
      EXPECT_TRUE(Logs().empty()) << AllLogs();
      EXPECT_EQ(si.uiFirstMbInSlice, c.firstMb);
      EXPECT_EQ(si.uiFrameNum, c.frameNum);
    }
  }
}

// The caller's bytes stay as they are, also when they hold escapes.
TEST_F(StandaloneTest, CallerBytesAreNotTouched) {
  SpsFields s;
  s.num_ref_frames = 0;
  s.log2_max_frame_num_minus4 = 0;
  Bytes sps = WithStartCode(WriteSps(s));
  qz264d_test::BitWriter w;
  w.U(8, 0x41);
  w.Ue(0);
  w.Ue(5);
  w.Ue(0);
  w.U(4, 0);
  // Puts a long run of zeros behind the 4-bit frame_num. The RBSP becomes 41 9A 00 00 00 00 00 20,
  // and escaping turns it into 41 9A 00 00 03 00 00 03 00 20.
  w.U(32, 0);
  w.U(8, 1);
  Bytes slice = WithStartCode(w.Bytes());
  const uint8_t escape[3] = {0, 0, 3};
  // Without an escape in the slice, unchanged bytes would prove little: removing escapes in place
  // is what would alter the buffer.
  ASSERT_NE(std::search(slice.begin(), slice.end(), escape, escape + 3), slice.end());
  Bytes spsCopy = sps;
  Bytes sliceCopy = slice;
  IQZ264D_SPSPPS_INFO info{};
  EXPECT_EQ(SpsPps(sps, WithStartCode(WritePps(PpsFields())), &info), QZ264D_OK);
  IQZ264D_SLICE_INFO si{};
  EXPECT_EQ(IQZ264D_DecodeSliceHeader(slice.data(), static_cast<int32_t>(slice.size()), 0, &si, CaptureLog),
            QZ264D_OK);
  EXPECT_EQ(sps, spsCopy);
  EXPECT_EQ(slice, sliceCopy);
}

TEST_F(StandaloneTest, X264StreamsMatchTheTrace) {
  struct Case {
    const char *name;
    const char *size;
    // The parser refuses B slices, so the streams must have none: baseline does not allow them,
    // and the high profile case sets --bframes 0.
    std::vector<std::string> options;
  } cases[] = {
      {"baseline slices", "320x240", {"--profile", "baseline", "--slices", "4", "--keyint", "4"}},
      {"high cabac cropped", "200x120",
       {"--profile", "high", "--bframes", "0", "--weightp", "0", "--slices", "3", "--cqm", "jvt"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    nuvi::testing::TempDir tmp;
    X264Stream s = MakeX264Stream(tmp, c.size, 5, c.options);
    ASSERT_TRUE(s.ok);
    std::vector<Nal> nals = SplitAnnexB(s.data);
    // The first set of each type is taken, to go with entry 0 of the trace. The pointers refer
    // into nals, which must not change while they are in use.
    const Nal *sps = nullptr;
    const Nal *pps = nullptr;
    for (const Nal &n : nals) {
      if (n.type() == 7 && !sps) sps = &n;
      if (n.type() == 8 && !pps) pps = &n;
    }
    ASSERT_TRUE(sps && pps);
    // Not const, because operator[] of the map inserts missing names with value 0. An element that
    // the trace lacks, such as transform_8x8_mode_flag in a PPS without the extension, is thus
    // compared as 0.
    TraceHeader &ts = s.trace.sps[0];
    TraceHeader &tp = s.trace.pps[0];
    IQZ264D_SPSPPS_INFO info{};
    ASSERT_EQ(SpsPps(WithStartCode(sps->bytes), WithStartCode(pps->bytes, false), &info), QZ264D_OK) << AllLogs();
    EXPECT_EQ(info.uiProfileIdc, ts["profile_idc"]);
    EXPECT_EQ(info.uiLevelIdc, ts["level_idc"]);
    int w = 0, h = 0;
    // The expected size comes from the encoder's input, so cropping is checked too: 200x120 is
    // coded as 13x8 macroblocks, or 208x128, and cropped back.
    ASSERT_EQ(sscanf(c.size, "%dx%d", &w, &h), 2);
    EXPECT_EQ(info.uiWidth, static_cast<uint32_t>(w));
    EXPECT_EQ(info.uiHeight, static_cast<uint32_t>(h));
    EXPECT_EQ(info.uiNumRefFrames, ts["max_num_ref_frames"]);
    EXPECT_EQ(info.uiEntropyCodingModeFlag, tp["entropy_coding_mode_flag"]);
    EXPECT_EQ(info.uiTransform8x8ModeFlag, tp["transform_8x8_mode_flag"]);
    EXPECT_EQ(info.uiScalingMatrixFlag, tp["pic_scaling_matrix_present_flag"]);
    EXPECT_EQ(info.uiPicWidthInMbs, ts["pic_width_in_mbs_minus1"] + 1);
    EXPECT_EQ(info.uiLog2MaxFrameNumMinus4, ts["log2_max_frame_num_minus4"]);
    // Index into the trace's slice headers, which are in stream order like the NAL units. Both
    // lists must advance together.
    size_t k = 0;
    for (const Nal &n : nals) {
      // Types 1 and 5 are the slices of non-IDR and IDR pictures. Other units have no entry in
      // trace.slices and must not advance k.
      if (n.type() != 1 && n.type() != 5) continue;
      ASSERT_LT(k, s.trace.slices.size());
      TraceHeader &t = s.trace.slices[k++];
      IQZ264D_SLICE_INFO si{};
      Bytes b = WithStartCode(n.bytes);
      // Uses the value just parsed from the SPS, as a real caller would. A wrong one would misread
      // frame_num in the comparison below.
      ASSERT_EQ(IQZ264D_DecodeSliceHeader(b.data(), static_cast<int32_t>(b.size()), info.uiLog2MaxFrameNumMinus4,
                                          &si, CaptureLog),
                QZ264D_OK)
          << AllLogs();
      EXPECT_EQ(si.uiFirstMbInSlice, t["first_mb_in_slice"]) << "slice " << k;
      EXPECT_EQ(si.uiFrameNum, t["frame_num"]) << "slice " << k;
    }
    // Makes sure that the loop compared something. Five frames of 4 or 3 slices should give about
    // 20 and 15.
    EXPECT_GE(k, 10u);
  }
}

}  // namespace
}  // namespace qz264d_syntax_test
