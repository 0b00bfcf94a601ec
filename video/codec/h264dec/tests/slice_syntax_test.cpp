// Picture order counts of the three types over picture sequences (with the
// wraps of pic_order_cnt_lsb and frame_num), and the reordering and marking
// syntax of the slice header with their limits.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qz264d_internal.h"
#include "syntax_fixture.h"

namespace qz264d_syntax_test {
namespace {

using Bytes = std::vector<uint8_t>;

// One row of a picture sequence, given in decoding order. Rows for types 1 and 2 leave lsb at 0,
// and poc is the smaller of the top and bottom field counts.
struct Pic {
  bool idr;
  bool ref;
  uint32_t frameNum;
  uint32_t lsb;     // type 0
  int32_t delta0;   // delta_pic_order_cnt_bottom (type 0) or delta_pic_order_cnt[0] (type 1)
  int32_t delta1;   // delta_pic_order_cnt[1]
  int32_t poc;      // expected order count
};

// Points the decoder at a parameter set owned by the fixture, so a test can change sps_ fields
// directly and DecodePoc sees them without any SPS being parsed.
class SliceSyntaxTest : public SyntaxDecoderTest {
 protected:
  void SetUp() override {
    SyntaxDecoderTest::SetUp();
    // Zeroing matters because tests set only the fields they need:
    // PocType1NegativeOffsetsAndLargeValues, for example, relies on offset_for_top_to_bottom_field
    // being 0 so that both field counts are equal.
    memset(&sps_, 0, sizeof sps_);
    sps_.log2_max_frame_num_minus4 = 0;  // MaxFrameNum 16
    sps_.log2_max_pic_order_cnt_lsb_minus4 = 0;  // MaxPicOrderCntLsb 16
    dec_->pActiveSps = &sps_;
    dec_->pCommon->uiMaxFrameNum = 16;
  }
  // Runs the pictures in order with the state updates of a reference
  // picture's completion (clause 8.2.1), checking each order count.
  void RunPictures(const std::vector<Pic> &pics) {
    QZ264D_COMMON *c = dec_->pCommon;
    for (size_t i = 0; i < pics.size(); ++i) {
      const Pic &p = pics[i];
      SCOPED_TRACE("picture " + std::to_string(i));
      c->nal_unit_type = p.idr ? 5 : 1;
      c->nal_ref_idc = p.ref ? 2 : 0;
      // Only the previous frame_num is cleared here. The older Msb, Lsb and FrameNumOffset stay in
      // place, so the IDR rows that end a table pass only if DecodePoc itself ignores them.
      if (p.idr) {
        c->uiPrevFrameNum = 0;
      }
      dec_->sh.frame_num = p.frameNum;
      dec_->sh.pic_order_cnt_lsb = p.lsb;
      // delta0 feeds one of two syntax elements depending on the type, and the other is set to 0
      // so that no value from an earlier picture remains.
      dec_->sh.delta_pic_order_cnt_bottom = sps_.pic_order_cnt_type == 0 ? p.delta0 : 0;
      dec_->sh.delta_pic_order_cnt[0] = sps_.pic_order_cnt_type == 1 ? p.delta0 : 0;
      dec_->sh.delta_pic_order_cnt[1] = p.delta1;
      // DecodePoc reads the state left by the picture before, so one failure makes the later rows
      // meaningless. The assertion leaves RunPictures only; the calling test goes on.
      ASSERT_EQ(DecodePoc(dec_), QZ264D_OK);
      EXPECT_EQ(c->iPicOrderCnt, p.poc);
      // Type 0 predicts from the last reference picture, so a non-reference picture must not move
      // this state. In PocType0WithLsbWrap the row with lsb 6 is skipped and lsb 12 is compared
      // with 4.
      if (p.ref) {
        c->iPrevPicOrderCntMsb = c->iPicOrderCntMsb;
        c->iPrevPicOrderCntLsb = static_cast<int32_t>(p.lsb);
      }
      // Unlike the Msb and Lsb, these follow every picture, reference or not, because types 1 and
      // 2 detect a wrap by comparing frame_num with that of the picture just before.
      c->iPrevFrameNumOffset = c->iFrameNumOffset;
      c->uiPrevFrameNum = p.frameNum;
    }
  }
  QZ264D_SPS sps_;
};

// With MaxPicOrderCntLsb 16 the half range is 8. A fall in lsb of 8 or more adds 16 to the Msb, a
// rise of more than 8 subtracts 16. From lsb 12 to 2 the fall is 10, giving 16 + 2 = 18; from 1 to
// 14 the rise is 13, so Msb drops from 32 to 16 and the count is 30.
TEST_F(SliceSyntaxTest, PocType0WithLsbWrap) {
  sps_.pic_order_cnt_type = 0;
  RunPictures({
      {true, true, 0, 0, 0, 0, 0},
      {false, true, 1, 4, 0, 0, 4},
      {false, false, 2, 6, 0, 0, 6},
      {false, true, 2, 12, 0, 0, 12},
      {false, true, 3, 2, 0, 0, 18},   // lsb wrapped forwards: Msb 16
      {false, true, 4, 10, 0, 0, 26},  // difference 8 is not above half
      {false, true, 5, 1, 0, 0, 33},   // difference 9: Msb 32
      {false, true, 6, 14, 0, 0, 30},  // back across the wrap: Msb 16
      {false, true, 7, 5, -3, 0, 34},  // bottom field first: the smaller count
      {false, true, 8, 6, 4, 0, 38},
      {true, true, 0, 2, 0, 0, 2},     // IDR: Msb and Lsb start again
  });
  // Both fields are checked because iPicOrderCnt shows only the smaller. The preceding row had a
  // bottom count of 42, which must not survive the IDR picture.
  EXPECT_EQ(dec_->pCommon->iTopFieldOrderCnt, 2);
  EXPECT_EQ(dec_->pCommon->iBottomFieldOrderCnt, 2);
}

// One cycle adds 3 + 5 = 8. Frame 15 has 14 / 2 = 7 whole cycles before it and takes the first
// offset: 7 * 8 + 3 = 59. A non-reference picture counts from one frame earlier and adds -2, so
// frame 2 gives 3 - 2 = 1, while the reference picture with the same frame_num gives 8.
TEST_F(SliceSyntaxTest, PocType1Cycle) {
  sps_.pic_order_cnt_type = 1;
  sps_.num_ref_frames_in_pic_order_cnt_cycle = 2;
  sps_.offset_for_ref_frame[0] = 3;
  sps_.offset_for_ref_frame[1] = 5;
  sps_.offset_for_non_ref_pic = -2;
  sps_.offset_for_top_to_bottom_field = 1;
  RunPictures({
      {true, true, 0, 0, 0, 0, 0},
      {false, true, 1, 0, 0, 0, 3},
      {false, false, 2, 0, 0, 0, 1},
      {false, true, 2, 0, 0, 0, 8},
      {false, true, 3, 0, 0, 0, 11},
      {false, true, 4, 0, -4, 0, 12},  // delta_pic_order_cnt[0]
      {false, true, 5, 0, 0, -6, 14},  // bottom = 19 + 1 - 6: the smaller
      {false, true, 15, 0, 0, 0, 59},
      {false, true, 0, 0, 0, 0, 64},   // frame_num wrapped: FrameNumOffset 16
      {false, false, 1, 0, 0, 0, 62},
      {true, true, 0, 0, 0, 0, 0},
  });
}

TEST_F(SliceSyntaxTest, PocType1NegativeOffsetsAndLargeValues) {
  sps_.pic_order_cnt_type = 1;
  sps_.num_ref_frames_in_pic_order_cnt_cycle = 1;
  sps_.offset_for_ref_frame[0] = -7;
  sps_.offset_for_non_ref_pic = 0;
  RunPictures({
      {true, true, 0, 0, 0, 0, 0},
      {false, true, 1, 0, 0, 0, -7},
      {false, true, 2, 0, 0, 0, -14},
  });
  // Offsets at the ends of the 32-bit range compute without overflow.
  sps_.num_ref_frames_in_pic_order_cnt_cycle = 255;
  // Frame 65535 adds up 65535 offsets of INT32_MAX, about 1.4e14, which needs 64-bit sums. Only
  // the status is checked, as the exact count does not fit in 32 bits.
  for (int i = 0; i < 255; ++i) sps_.offset_for_ref_frame[i] = INT32_MAX;
  sps_.log2_max_frame_num_minus4 = 12;
  QZ264D_COMMON *c = dec_->pCommon;
  c->nal_unit_type = 1;
  c->nal_ref_idc = 1;
  c->iPrevFrameNumOffset = 0;
  c->uiPrevFrameNum = 0;
  dec_->sh.frame_num = 65535;
  dec_->sh.delta_pic_order_cnt[0] = INT32_MAX;
  EXPECT_EQ(DecodePoc(dec_), QZ264D_OK);
}

// The count comes from frame_num alone: twice FrameNumOffset + frame_num, less 1 for a
// non-reference picture. Frame 3 gives 5 as a non-reference and 6 as a reference picture; after
// the wrap, 2 * (16 + 0) = 32.
TEST_F(SliceSyntaxTest, PocType2) {
  sps_.pic_order_cnt_type = 2;
  RunPictures({
      {true, true, 0, 0, 0, 0, 0},
      {false, true, 1, 0, 0, 0, 2},
      {false, true, 2, 0, 0, 0, 4},
      {false, false, 3, 0, 0, 0, 5},
      {false, true, 3, 0, 0, 0, 6},
      {false, true, 15, 0, 0, 0, 30},
      {false, true, 0, 0, 0, 0, 32},  // frame_num wrapped
      {false, true, 1, 0, 0, 0, 34},
      {true, true, 0, 0, 0, 0, 0},
      {false, true, 1, 0, 0, 0, 2},
  });
}

// A missing active parameter set and a type above 2 are both reported as stream errors.
TEST_F(SliceSyntaxTest, PocFailures) {
  dec_->pActiveSps = nullptr;
  EXPECT_EQ(DecodePoc(dec_), QZ264D_ERR_STREAM);
  dec_->pActiveSps = &sps_;
  sps_.pic_order_cnt_type = 3;
  EXPECT_EQ(DecodePoc(dec_), QZ264D_ERR_STREAM);
}

// Order counts of an x264 stream with non-reference B pictures (type 0,
// pic_order_cnt_lsb wrapping at 64): each run from an IDR picture holds the
// counts 0, 2, 4, ... once each.
TEST_F(SliceSyntaxTest, X264PocType0) {
  nuvi::testing::TempDir tmp;
  // 50 pictures with an IDR picture at least every 40 give runs of 40 and 10. The longer run
  // reaches count 78, which is past the lsb wrap at 64.
  X264Stream s = MakeX264Stream(tmp, "64x64", 50,
                                {"--profile", "main", "--bframes", "2", "--b-pyramid", "none", "--b-adapt", "0",
                                 "--weightp", "0", "--keyint", "40", "--no-scenecut"});
  ASSERT_TRUE(s.ok);
  uint32_t id = 0;
  size_t slice = 0;
  std::vector<std::vector<int32_t>> runs;
  QZ264D_COMMON *c = dec_->pCommon;
  for (Nal &n : SplitAnnexB(s.data)) {
    if (n.type() == 7) {
      ASSERT_EQ(DecodeSpsNal(dec_, n.bytes.data(), static_cast<int32_t>(n.bytes.size()), &id), 0u);
      // The stream's own parameter set replaces sps_, since its lsb range decides where the wrap
      // falls.
      dec_->pActiveSps = dec_->spsList[id];
      ASSERT_EQ(dec_->pActiveSps->pic_order_cnt_type, 0u);
      continue;
    }
    if (n.type() != 1 && n.type() != 5) continue;
    ASSERT_LT(slice, s.trace.slices.size());
    // Slice NAL units and trace headers are paired purely by order, so every slice must advance
    // the index. The final check for 50 also shows that each picture has one slice.
    TraceHeader &t = s.trace.slices[slice++];
    c->nal_unit_type = n.type();
    // nal_ref_idc is the two bits below the top bit of the NAL header: 0x41 gives 2, 0x01 gives 0
    // for a B picture that is not a reference.
    c->nal_ref_idc = (n.bytes[0] >> 5) & 3;
    dec_->sh.frame_num = static_cast<uint32_t>(t["frame_num"]);
    dec_->sh.pic_order_cnt_lsb = static_cast<uint32_t>(t["pic_order_cnt_lsb"]);
    dec_->sh.delta_pic_order_cnt_bottom = 0;
    ASSERT_EQ(DecodePoc(dec_), QZ264D_OK);
    // An IDR picture opens a new run, as its order counts restart at 0.
    if (n.type() == 5) runs.emplace_back();
    ASSERT_FALSE(runs.empty());
    runs.back().push_back(c->iPicOrderCnt);
    // The same reference-only update as in RunPictures. The frame_num state is left alone because
    // type 0 does not use it.
    if (c->nal_ref_idc) {
      c->iPrevPicOrderCntMsb = c->iPicOrderCntMsb;
      c->iPrevPicOrderCntLsb = static_cast<int32_t>(dec_->sh.pic_order_cnt_lsb);
    }
  }
  EXPECT_EQ(slice, 50u);
  ASSERT_EQ(runs.size(), 2u);
  for (std::vector<int32_t> &r : runs) {
    // Pictures arrive in decoding order, with B pictures after the later picture they refer to, so
    // the counts must be sorted before they are compared with 0, 2, 4. A gap or a duplicate shifts
    // an entry and fails.
    std::sort(r.begin(), r.end());
    for (size_t i = 0; i < r.size(); ++i) {
      EXPECT_EQ(r[i], static_cast<int32_t>(2 * i));
    }
  }
  EXPECT_GT(runs[0].size(), 32u);  // the first run passes the wrap at 64
}

class ReorderingTest : public SyntaxDecoderTest {
 protected:
  // The bytes go into a member because BsInit receives a bare pointer; a local vector would be
  // gone before the test calls the parser.
  void Start(const qz264d_test::BitWriter &w) {
    data_ = w.Bytes();
    BsInit(dec_->pBs, data_.data(), static_cast<int32_t>(data_.size()));
  }
  Bytes data_;
};

TEST_F(ReorderingTest, ISliceReadsNothing) {
  qz264d_test::BitWriter w;
  w.U(8, 0xFF);
  Start(w);
  dec_->sh.ref_pic_list_reordering_flag_l0 = 1;
  EXPECT_EQ(RefPicListReordering(dec_->pCommon, dec_->pBs, &dec_->sh, 7), QZ264D_OK);
  EXPECT_EQ(dec_->sh.ref_pic_list_reordering_flag_l0, 0u);
  EXPECT_EQ(dec_->pBs->uiBitsConsumed, 0u);
}

// After the flag come pairs of idc and operand: (0, 3), (2, 1) and (1, 15), then a lone 3 that
// closes the list. The operand of idc 2 goes to long_term_pic_num, the others to
// abs_diff_pic_num_minus1.
TEST_F(ReorderingTest, Commands) {
  dec_->pCommon->uiMaxFrameNum = 16;
  dec_->sh.num_ref_idx_l0_active_minus1 = 3;
  qz264d_test::BitWriter w;
  w.Flag(true);
  w.Ue(0);
  w.Ue(3);
  w.Ue(2);
  w.Ue(1);
  w.Ue(1);
  w.Ue(15);  // MaxFrameNum - 1: allowed
  w.Ue(3);
  w.U(5, 0x15);
  Start(w);
  ASSERT_EQ(RefPicListReordering(dec_->pCommon, dec_->pBs, &dec_->sh, 5), QZ264D_OK);
  const QZ264D_SLICE_HEADER &sh = dec_->sh;
  EXPECT_EQ(sh.ref_pic_list_reordering_flag_l0, 1u);
  EXPECT_EQ(sh.reorder[0].reordering_of_pic_nums_idc, 0u);
  EXPECT_EQ(sh.reorder[0].abs_diff_pic_num_minus1, 3u);
  EXPECT_EQ(sh.reorder[1].reordering_of_pic_nums_idc, 2u);
  EXPECT_EQ(sh.reorder[1].long_term_pic_num, 1u);
  EXPECT_EQ(sh.reorder[2].reordering_of_pic_nums_idc, 1u);
  EXPECT_EQ(sh.reorder[2].abs_diff_pic_num_minus1, 15u);
  EXPECT_EQ(sh.reorder[3].reordering_of_pic_nums_idc, 3u);
  // Reading the pattern intact proves that parsing stopped exactly after the closing idc.
  uint32_t tail = 0;
  BsReadNbits(dec_->pBs, 5, &tail);
  EXPECT_EQ(tail, 0x15u);
}

// With MaxFrameNum 16 the coded difference may be 0 to 15. The last case has l0 = 0, so 0 + 2 = 2
// commands, (0, 0) and (0, 1), are the most that fit.
TEST_F(ReorderingTest, Limits) {
  struct Case {
    const char *name;
    std::vector<uint32_t> ues;  // after the flag
    uint32_t l0;
    uint32_t status;
  } cases[] = {
      {"idc 4", {4}, 3, QZ264D_ERR_STREAM},
      {"idc 3 at once", {3}, 3, QZ264D_ERR_STREAM},
      {"difference of MaxFrameNum", {0, 16, 3}, 3, QZ264D_ERR_STREAM},
      {"idc 4 after a command", {1, 0, 4}, 3, QZ264D_ERR_STREAM},
      {"l0 + 2 commands and the closing idc", {0, 0, 0, 1, 3}, 0, QZ264D_OK},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    dec_->pCommon->uiMaxFrameNum = 16;
    dec_->sh.num_ref_idx_l0_active_minus1 = c.l0;
    qz264d_test::BitWriter w;
    w.Flag(true);
    for (uint32_t v : c.ues) w.Ue(v);
    w.U(8, 0xFF);
    Start(w);
    EXPECT_EQ(RefPicListReordering(dec_->pCommon, dec_->pBs, &dec_->sh, 0), c.status);
  }
}

// At most num_ref_idx_l0_active_minus1 + 2 commands are read; the list the
// reference handling sees still ends with idc 3.
TEST_F(ReorderingTest, CommandLimitEndsTheList) {
  dec_->pCommon->uiMaxFrameNum = 16;
  dec_->sh.num_ref_idx_l0_active_minus1 = 0;
  // Presetting each idc to 0 means the 3 expected in entry 2 must have been written by the parser.
  for (QZ264D_REORDER_CMD &cmd : dec_->sh.reorder) cmd.reordering_of_pic_nums_idc = 0;
  qz264d_test::BitWriter w;
  w.Flag(true);
  w.Ue(0);
  w.Ue(1);
  w.Ue(2);
  w.Ue(5);
  // At this point 1 + 1 + 3 + 3 + 5 = 13 bits are written. The third command and the closing idc
  // behind it must stay unread.
  size_t afterTwo = w.BitCount();
  w.Ue(0);
  w.Ue(2);
  w.Ue(3);
  Start(w);
  ASSERT_EQ(RefPicListReordering(dec_->pCommon, dec_->pBs, &dec_->sh, 0), QZ264D_OK);
  EXPECT_EQ(dec_->pBs->uiBitsConsumed, afterTwo);
  EXPECT_EQ(dec_->sh.reorder[1].reordering_of_pic_nums_idc, 2u);
  EXPECT_EQ(dec_->sh.reorder[2].reordering_of_pic_nums_idc, 3u);
}

class MarkingTest : public ReorderingTest {};

TEST_F(MarkingTest, NonReferenceReadsNothing) {
  qz264d_test::BitWriter w;
  w.U(8, 0xFF);
  Start(w);
  dec_->pCommon->nal_ref_idc = 0;
  dec_->pCommon->nal_unit_type = 1;
  EXPECT_EQ(DecRefPicMarking(dec_->pCommon, dec_->pBs, &dec_->sh), QZ264D_OK);
  EXPECT_EQ(dec_->pBs->uiBitsConsumed, 0u);
  EXPECT_EQ(dec_->sh.adaptive_ref_pic_marking_mode_flag, 0u);
}

// The first bit is no_output_of_prior_pics_flag, the second long_term_reference_flag. The index
// limit starts at 7 so that both results have to be written: -1 for no long-term indices, 0 when
// the IDR picture itself becomes long-term.
TEST_F(MarkingTest, IdrFlags) {
  struct Case {
    const char *bits;
    uint32_t noOutput, longTerm;
    int32_t maxIdx;
  } cases[] = {{"00", 0, 0, -1}, {"10", 1, 0, -1}, {"01", 0, 1, 0}, {"11", 1, 1, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bits);
    qz264d_test::BitWriter w;
    w.Bits(c.bits);
    Start(w);
    dec_->pCommon->nal_ref_idc = 3;
    dec_->pCommon->nal_unit_type = 5;
    dec_->pCommon->iMaxLongTermFrameIdx = 7;
    ASSERT_EQ(DecRefPicMarking(dec_->pCommon, dec_->pBs, &dec_->sh), QZ264D_OK);
    EXPECT_EQ(dec_->sh.no_output_of_prior_pics_flag, c.noOutput);
    EXPECT_EQ(dec_->sh.long_term_reference_flag, c.longTerm);
    EXPECT_EQ(dec_->pCommon->iMaxLongTermFrameIdx, c.maxIdx);
    EXPECT_EQ(dec_->pBs->uiBitsConsumed, 2u);
  }
}

// Operand counts differ by operation: 3 takes two, 5 takes none, 1, 2, 4 and 6 take one, and 0
// ends the list. A wrong count would shift all later values and the three tail bits.
TEST_F(MarkingTest, Operations) {
  qz264d_test::BitWriter w;
  w.Flag(true);
  w.Ue(1);
  w.Ue(2);
  w.Ue(2);
  w.Ue(3);
  w.Ue(3);
  w.Ue(4);
  w.Ue(1);
  w.Ue(4);
  w.Ue(2);
  w.Ue(5);
  w.Ue(6);
  w.Ue(0);
  w.Ue(0);
  w.U(3, 5);
  Start(w);
  dec_->pCommon->nal_ref_idc = 1;
  dec_->pCommon->nal_unit_type = 1;
  ASSERT_EQ(DecRefPicMarking(dec_->pCommon, dec_->pBs, &dec_->sh), QZ264D_OK);
  const QZ264D_MMCO *m = dec_->sh.mmco;
  EXPECT_EQ(dec_->sh.adaptive_ref_pic_marking_mode_flag, 1u);
  EXPECT_EQ(m[0].memory_management_control_operation, 1u);
  EXPECT_EQ(m[0].difference_of_pic_nums_minus1, 2u);
  EXPECT_EQ(m[1].memory_management_control_operation, 2u);
  EXPECT_EQ(m[1].long_term_pic_num, 3u);
  EXPECT_EQ(m[2].memory_management_control_operation, 3u);
  EXPECT_EQ(m[2].difference_of_pic_nums_minus1, 4u);
  EXPECT_EQ(m[2].long_term_frame_idx, 1u);
  EXPECT_EQ(m[3].memory_management_control_operation, 4u);
  EXPECT_EQ(m[3].max_long_term_frame_idx_plus1, 2u);
  EXPECT_EQ(m[4].memory_management_control_operation, 5u);
  EXPECT_EQ(m[5].memory_management_control_operation, 6u);
  EXPECT_EQ(m[5].long_term_frame_idx, 0u);
  EXPECT_EQ(m[6].memory_management_control_operation, 0u);
  uint32_t tail = 0;
  BsReadNbits(dec_->pBs, 3, &tail);
  EXPECT_EQ(tail, 5u);
}

// Operation 5 serves as filler because it has no operand, so one code is one entry. The closing 0
// counts too: 63 + 1 = 64 entries pass, 64 + 1 fail.
TEST_F(MarkingTest, OperationLimits) {
  struct Case {
    const char *name;
    int ops;       // operations 5 before the end
    uint32_t last; // the closing operation
    uint32_t status;
  } cases[] = {
      {"operation 7", 0, 7, QZ264D_ERR_STREAM},
      {"63 operations and the end", 63, 0, QZ264D_OK},
      {"64 operations", 64, 0, QZ264D_ERR_STREAM},
      {"operation 7 after others", 3, 7, QZ264D_ERR_STREAM},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qz264d_test::BitWriter w;
    w.Flag(true);
    for (int i = 0; i < c.ops; ++i) w.Ue(5);
    w.Ue(c.last);
    w.U(8, 0xFF);
    Start(w);
    dec_->pCommon->nal_ref_idc = 1;
    dec_->pCommon->nal_unit_type = 1;
    EXPECT_EQ(DecRefPicMarking(dec_->pCommon, dec_->pBs, &dec_->sh), c.status);
  }
}

}  // namespace
}  // namespace qz264d_syntax_test
