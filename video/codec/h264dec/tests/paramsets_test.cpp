// Parameter sets of an instance: start-code search, NAL headers, SPS and PPS
// parsing with the library's limits and messages, storage per id, and the
// base-layer prefix NAL unit; checked on written sets and on x264 streams.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "qz264d_internal.h"
#include "syntax_fixture.h"

namespace qz264d_syntax_test {
namespace {

using Bytes = std::vector<uint8_t>;

// Turns a description of a parameter set into NAL unit bytes and runs them through the decoder
// instance dec_. A test sets the fields it cares about, calls Sps or Pps, and then looks at the
// returned status, the logged messages and the stored entry. Fields left alone keep the defaults
// of SpsFields and PpsFields, which some expected values below rely on.
class ParamSetsTest : public SyntaxDecoderTest {
 protected:
  uint32_t Sps(const SpsFields &f, uint32_t *id = nullptr) {
    Bytes b = WriteSps(f);
    // Receives the id when the caller has no use for it, so DecodeSpsNal is handed a valid pointer
    // either way.
    uint32_t dummy = 0xFFFF;
    return DecodeSpsNal(dec_, b.data(), static_cast<int32_t>(b.size()), id ? id : &dummy);
  }
  uint32_t Pps(const PpsFields &f) {
    Bytes b = WritePps(f);
    return DecodePpsNal(dec_, b.data(), static_cast<int32_t>(b.size()));
  }
  // The only message logged, at level 0 on the instance's channel.
  void ExpectOneMessage(const std::string &text) {
    // ASSERT leaves this helper but not the calling test, so Logs()[0] is not read from an empty
    // list and the caller goes on. Messages of earlier calls count too; a test that provokes
    // several has to clear Logs() in between.
    ASSERT_EQ(Logs().size(), 1u) << AllLogs();
    // The expected texts are written without the newline that ends the logged message.
    EXPECT_EQ(Logs()[0].text, text + "\n");
    EXPECT_EQ(Logs()[0].level, 0);
    EXPECT_EQ(Logs()[0].channel, kChannel);
  }
};

// On success the search gives the position and length of the start code and a pointer to its first
// byte. Without a code the pointer is null and the length 0, yet the offset is still set: 0 for
// the inputs of up to four bytes, and size minus 3 for the longer ones, so ten bytes give 7 and
// nine bytes give 6.
TEST(ParamSetsStartCode, FindNalStartCode) {
  struct Case {
    const char *name;
    Bytes data;
    // A four-byte input is a case of its own: a 3-byte code counts at position 0 and nowhere else,
    // so 00 00 00 01 and 12 00 00 01 both report no code. From six bytes on, a code is found at
    // later positions as well, even in the last three bytes.
    const int32_t offset;
    const int32_t scLen;  // 0: no start code
  } cases[] = {
      {"too short", {0x00, 0x01}, 0, 0},
      {"three bytes", {0x00, 0x00, 0x01}, 0, 3},
      {"three bytes, no code", {0x00, 0x00, 0x02}, 0, 0},
      {"four bytes, 3-byte code at 0", {0x00, 0x00, 0x01, 0x67}, 0, 3},
      {"four bytes, 4-byte code not taken", {0x00, 0x00, 0x00, 0x01}, 0, 0},
      {"four bytes, later code not taken", {0x12, 0x00, 0x00, 0x01}, 0, 0},
      {"4-byte code at 0", {0x00, 0x00, 0x00, 0x01, 0x67, 0x42}, 0, 4},
      {"3-byte code after garbage", {0x12, 0x34, 0x00, 0x00, 0x01, 0x68, 0x11}, 2, 3},
      {"4-byte code after garbage", {0x12, 0x00, 0x00, 0x00, 0x01, 0x68}, 1, 4},
      {"code in the last three bytes", {0x12, 0x34, 0x56, 0x00, 0x00, 0x01}, 3, 3},
      {"ten bytes without a code", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 7, 0},
      {"split code at the end", {1, 2, 3, 4, 5, 6, 7, 0, 0}, 6, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Neither -5 can be a real result, so a search that leaves an output unwritten shows up, also
    // in the cases without a code.
    int32_t off = -5;
    int32_t len = -5;
    const uint8_t *p = FindNalStartCode(c.data.data(), static_cast<int32_t>(c.data.size()), &off, &len);
    EXPECT_EQ(off, c.offset);
    EXPECT_EQ(len, c.scLen);
    if (c.scLen) {
      // The pointer includes the start code; a caller that wants the NAL header has to add the
      // length. For the code 00 00 01 found at offset 2, the header is at 2 + 3 = 5.
      EXPECT_EQ(p, c.data.data() + c.offset);
    } else {
      EXPECT_EQ(p, nullptr);
    }
  }
}

TEST(ParamSetsStartCode, NalHeaderType) {
  // 0x65 is 0 11 00101 in bits: forbidden bit 0, nal_ref_idc 3, nal_unit_type 5.
  uint8_t b = 0x65;
  uint32_t type = 0;
  uint32_t ref = 0;
  EXPECT_EQ(PVAVCDecGetNALType(&b, 1, &type, &ref), QZ264D_OK);
  EXPECT_EQ(type, 5u);
  EXPECT_EQ(ref, 3u);
  b = 0x9E;  // forbidden bit, ref 0, type 30
  // A set forbidden bit does not make this function fail; it is left out of both results.
  EXPECT_EQ(PVAVCDecGetNALType(&b, 1, &type, &ref), QZ264D_OK);
  EXPECT_EQ(type, 30u);
  EXPECT_EQ(ref, 0u);
  // The pointer is valid here, so it is the length of 0 alone that leads to the skipped status.
  EXPECT_EQ(PVAVCDecGetNALType(&b, 0, &type, &ref), QZ264D_ERR_NAL_SKIPPED);
}

TEST_F(ParamSetsTest, ValidSpsIsStoredWithItsFields) {
  SpsFields f;
  f.sps_id = 5;
  f.level_idc = 31;
  // The three top bits of the byte are constraint_set0_flag to constraint_set2_flag, so 0xE0 sets
  // all three.
  f.constraint_flags = 0xE0;
  // 16 reference frames and the 12 in the next line are the largest values the parser takes;
  // SpsLimits shows 17 and 13 being refused.
  f.num_ref_frames = 16;
  f.log2_max_frame_num_minus4 = 12;
  // Sizes are given here in macroblocks and stored minus 1: 13 by 8 is read back as 12 and 7.
  f.width_mbs = 13;
  f.height_mbs = 8;
  f.cropping = true;
  f.crop[0] = 0;
  f.crop[1] = 2;
  f.crop[2] = 1;
  f.crop[3] = 3;
  f.gaps = 1;
  // A count other than 0 is planted so that its reset by a decoded SPS can be seen below.
  dec_->uiSliceCount = 4;
  uint32_t id = 99;
  ASSERT_EQ(Sps(f, &id), QZ264D_OK) << AllLogs();
  EXPECT_EQ(id, 5u);
  EXPECT_TRUE(Logs().empty());
  EXPECT_EQ(dec_->uiSliceCount, 0u);
  const QZ264D_SPS *s = dec_->spsList[5];
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->profile_idc, 66u);
  EXPECT_EQ(s->constraint_set0_flag, 1u);
  EXPECT_EQ(s->constraint_set1_flag, 1u);
  EXPECT_EQ(s->constraint_set2_flag, 1u);
  EXPECT_EQ(s->level_idc, 31u);
  EXPECT_EQ(s->seq_parameter_set_id, 5u);
  // Profile 66 has no chroma_format_idc in its syntax. The parser has to fill in 1, which stands
  // for 4:2:0, instead of leaving the field at 0.
  EXPECT_EQ(s->chroma_format_idc, 1u);
  EXPECT_EQ(s->log2_max_frame_num_minus4, 12u);
  // Not set by this test: 2 is the default that SpsFields writes.
  EXPECT_EQ(s->log2_max_pic_order_cnt_lsb_minus4, 2u);
  EXPECT_EQ(s->num_ref_frames, 16u);
  // f.gaps is 1, and the stored flag is still expected to be 0. Unlike its neighbours, this field
  // does not mirror what was asked for in SpsFields.
  EXPECT_EQ(s->gaps_in_frame_num_value_allowed_flag, 0u);
  EXPECT_EQ(s->pic_width_in_mbs_minus1, 12u);
  EXPECT_EQ(s->pic_height_in_map_units_minus1, 7u);
  EXPECT_EQ(s->frame_mbs_only_flag, 1u);
  EXPECT_EQ(s->frame_cropping_flag, 1u);
  EXPECT_EQ(s->frame_crop_left_offset, 0u);
  EXPECT_EQ(s->frame_crop_right_offset, 2u);
  EXPECT_EQ(s->frame_crop_top_offset, 1u);
  EXPECT_EQ(s->frame_crop_bottom_offset, 3u);
  // The NAL header is not kept with the SPS but in pCommon, which the instance's NAL units share.
  // Type 7 with nal_ref_idc 3 is the header byte 0x67.
  EXPECT_EQ(dec_->pCommon->nal_unit_type, 7u);
  EXPECT_EQ(dec_->pCommon->nal_ref_idc, 3u);
}

TEST_F(ParamSetsTest, PocType1OffsetsUse32BitCodes) {
  SpsFields f;
  f.poc_type = 1;
  f.delta_pic_order_always_zero = 1;
  // The longest code in the set. A signed value k below 0 is written as code number -2k, here
  // 4294967294; adding 1 gives 4294967295, which takes 32 bits behind 31 leading zeros, 63 bits in
  // all. A reader limited to shorter codes would lose its place.
  f.offset_for_non_ref_pic = -2147483647;
  f.offset_for_top_to_bottom_field = 70000;
  // 255 entries is the largest cycle the parser takes. Signs and sizes alternate, for example 4
  // for i = 4 and -5000 for i = 5, so an entry stored one place off cannot match by chance.
  for (int i = 0; i < 255; ++i) {
    f.offset_for_ref_frame.push_back(i % 2 ? -i * 1000 : i);
  }
  ASSERT_EQ(Sps(f), QZ264D_OK) << AllLogs();
  const QZ264D_SPS *s = dec_->spsList[0];
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->pic_order_cnt_type, 1u);
  EXPECT_EQ(s->delta_pic_order_always_zero_flag, 1u);
  EXPECT_EQ(s->offset_for_non_ref_pic, -2147483647);
  EXPECT_EQ(s->offset_for_top_to_bottom_field, 70000);
  EXPECT_EQ(s->num_ref_frames_in_pic_order_cnt_cycle, 255u);
  for (int i = 0; i < 255; ++i) {
    EXPECT_EQ(s->offset_for_ref_frame[i], i % 2 ? -i * 1000 : i) << i;
  }
  EXPECT_EQ(s->num_ref_frames, 1u);  // what follows the cycle is in place
  // The default width of SpsFields is 11 macroblocks, or 176 pixels. Reading it correctly shows
  // that the long cycle was consumed to the exact bit.
  EXPECT_EQ(s->pic_width_in_mbs_minus1, 10u);
}

// Every limit of the SPS parser: status, the one message, and no entry left.
TEST_F(ParamSetsTest, SpsLimits) {
  // An edit changes an otherwise valid set, so the expected message points to one check.
  // Neighbouring values pin down both sides of a limit, and statuses differ by kind: level 52 is
  // stopped by the upper bound with QZ264D_ERR_LEVEL, while level 14 lies below the bound, is
  // missing from the level table and gives QZ264D_ERR_SPS_VALUE.
  struct Case {
    const char *name;
    std::function<void(SpsFields &)> edit;
    uint32_t status;
    const char *message;  // nullptr: accepted
  } cases[] = {
      {"profile 88", [](SpsFields &f) { f.profile_idc = 88; }, QZ264D_ERR_PROFILE,
       "DecodeSps : profile_idc is not 66/77/100!"},
      {"profile 110", [](SpsFields &f) { f.profile_idc = 110; }, QZ264D_ERR_PROFILE,
       "DecodeSps : profile_idc is not 66/77/100!"},
      {"profile 77", [](SpsFields &f) { f.profile_idc = 77; }, QZ264D_OK, nullptr},
      {"profile 100", [](SpsFields &f) { f.profile_idc = 100; }, QZ264D_OK, nullptr},
      {"profile 100 chroma 0",
       [](SpsFields &f) {
         // chroma_format_idc, the two bit depths and the transform bypass flag are in the
         // bitstream for profile 100 but not for 66 or 77, so the cases that test them have to
         // switch the profile first.
         f.profile_idc = 100;
         f.chroma_format_idc = 0;
       },
       QZ264D_ERR_SPS_VALUE, "DecodeSps : chroma_format_idc is not 1!"},
      {"profile 100 chroma 3",
       [](SpsFields &f) {
         f.profile_idc = 100;
         f.chroma_format_idc = 3;
       },
       QZ264D_ERR_SPS_VALUE, "DecodeSps : chroma_format_idc is not 1!"},
      {"10-bit luma",
       [](SpsFields &f) {
         f.profile_idc = 100;
         f.bit_depth_luma_minus8 = 2;
       },
       QZ264D_ERR_SPS_VALUE, "DecodeSps : bit_depth_luma_minus8 is not 0!"},
      {"10-bit chroma",
       [](SpsFields &f) {
         f.profile_idc = 100;
         f.bit_depth_chroma_minus8 = 2;
       },
       QZ264D_ERR_SPS_VALUE, "DecodeSps : bit_depth_chroma_minus8 is not 0!"},
      {"transform bypass",
       [](SpsFields &f) {
         f.profile_idc = 100;
         f.qpprime_bypass = 1;
       },
       QZ264D_ERR_SPS_VALUE, "DecodeSps : qpprime_y_zero_transform_bypass_flag is not 0!"},
      {"level 52", [](SpsFields &f) { f.level_idc = 52; }, QZ264D_ERR_LEVEL, "DecodeSps : level_idc exceeds 51!"},
      {"level 14", [](SpsFields &f) { f.level_idc = 14; }, QZ264D_ERR_SPS_VALUE,
       "DecodeSps : level_idc is not the value in h.264 white paper ANEX. A!"},
      {"level 9", [](SpsFields &f) { f.level_idc = 9; }, QZ264D_OK, nullptr},
      {"level 51", [](SpsFields &f) { f.level_idc = 51; }, QZ264D_OK, nullptr},
      {"sps id 32", [](SpsFields &f) { f.sps_id = 32; }, QZ264D_ERR_SPS_VALUE, "DecodeSps : sps_id exceeds 31!"},
      {"sps id 31", [](SpsFields &f) { f.sps_id = 31; }, QZ264D_OK, nullptr},
      {"log2 max frame num 13", [](SpsFields &f) { f.log2_max_frame_num_minus4 = 13; }, QZ264D_ERR_SPS_VALUE,
       "DecodeSps : log2_max_frame_num_minus4 exceeds 12!"},
      {"poc type 3", [](SpsFields &f) { f.poc_type = 3; }, QZ264D_ERR_SPS_VALUE,
       "DecodeSps : pic_order_cnt_type exceeds 2!"},
      {"poc type 2", [](SpsFields &f) { f.poc_type = 2; }, QZ264D_OK, nullptr},
      {"poc lsb 13", [](SpsFields &f) { f.log2_max_poc_lsb_minus4 = 13; }, QZ264D_ERR_SPS_VALUE,
       "DecodeSps : log2_max_pic_order_cnt_lsb_minus4 exceeds 12!"},
      {"poc type 1 empty cycle", [](SpsFields &f) { f.poc_type = 1; }, QZ264D_ERR_STREAM,
       "DecodeSps : num_ref_frames_in_pic_order_cnt_cycle can't equal to 0!"},
      {"poc type 1 cycle 256",
       [](SpsFields &f) {
         f.poc_type = 1;
         // Sets the written count directly, one above the limit of 255, without filling
         // offset_for_ref_frame. The count has to be refused before it is used to store offsets.
         f.cycle_override = 256;
       },
       QZ264D_ERR_SPS_VALUE, "DecodeSps : num_ref_frames_in_pic_order_cnt_cycle exceeds 255!"},
      {"17 reference frames", [](SpsFields &f) { f.num_ref_frames = 17; }, QZ264D_ERR_REF_FRAMES,
       "DecodeSps : num_ref_frames exceeds 16!"},
      {"120x75 macroblocks",
       [](SpsFields &f) {
         // 120 * 75 = 9000 macroblocks, a picture of 1920x1200, is still accepted. One more
         // column, in the next case, makes 9075 and is refused.
         f.width_mbs = 120;
         f.height_mbs = 75;
       },
       QZ264D_OK, nullptr},
      {"121x75 macroblocks",
       [](SpsFields &f) {
         f.width_mbs = 121;
         f.height_mbs = 75;
       },
       QZ264D_ERR_PIC_SIZE,
       "DecodeSps : pic_width_in_mbs_minus1 and pic_height_in_map_units_minus1  exceeds the range!"},
      {"2560x1440",
       [](SpsFields &f) {
         f.width_mbs = 160;
         f.height_mbs = 90;
       },
       QZ264D_ERR_PIC_SIZE,
       "DecodeSps : pic_width_in_mbs_minus1 and pic_height_in_map_units_minus1  exceeds the range!"},
      {"huge sizes do not wrap",
       [](SpsFields &f) {
         // 65535 * 65535 = 4294836225 does not fit a signed 32-bit number; there it would turn
         // into -131071 and pass a plain "not larger than" test. The parser has to refuse the size
         // whatever type it calculates in.
         f.width_mbs = 65535;
         f.height_mbs = 65535;
       },
       QZ264D_ERR_PIC_SIZE,
       "DecodeSps : pic_width_in_mbs_minus1 and pic_height_in_map_units_minus1  exceeds the range!"},
      {"one macroblock wide", [](SpsFields &f) { f.width_mbs = 1; }, QZ264D_ERR_PIC_SIZE,
       "DecodeSps : pic_width_in_mbs_minus1 exceeds the range!"},
      {"one macroblock high", [](SpsFields &f) { f.height_mbs = 1; }, QZ264D_ERR_PIC_SIZE,
       "DecodeSps : pic_height_in_map_units_minus1 exceeds the range!"},
      {"field coding", [](SpsFields &f) { f.frame_mbs_only = 0; }, QZ264D_ERR_FIELD,
       "DecodeSps : frame_mbs_only_flag indicates field!"},
      {"crop at the limit",
       [](SpsFields &f) {
         f.cropping = true;
         // With 4:2:0 chroma and frame coding a crop unit is two pixels, so the default width of
         // 176 pixels has 88 units. Left and right are limited by their sum: 44 + 44 = 88 is
         // accepted, while 45 + 44 = 89 in the next case is not.
         f.crop[0] = 44;
         f.crop[1] = 44;
         f.crop[2] = 36;
       },
       QZ264D_OK, nullptr},
      {"crop too wide",
       [](SpsFields &f) {
         f.cropping = true;
         f.crop[0] = 45;
         f.crop[1] = 44;
       },
       QZ264D_ERR_SPS_VALUE, "DecodeSps : crop offsets exceeds limits!"},
      {"crop too high",
       [](SpsFields &f) {
         f.cropping = true;
         // A single offset can break the limit too: here bottom alone, with top left at its
         // default.
         f.crop[3] = 73;
       },
       QZ264D_ERR_SPS_VALUE, "DecodeSps : crop offsets exceeds limits!"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // All cases run on the same instance, so messages of the previous case have to go before
    // ExpectOneMessage counts them.
    Logs().clear();
    SpsFields f;
    // Set before the edit, so the two cases about the id can replace it. The refused cases look at
    // entry 3.
    f.sps_id = 3;
    c.edit(f);
    uint32_t st = Sps(f);
    EXPECT_EQ(st, c.status);
    if (c.message) {
      ExpectOneMessage(c.message);
      EXPECT_EQ(dec_->spsList[3], nullptr);
    } else {
      EXPECT_TRUE(Logs().empty()) << AllLogs();
      // Indexed by the id in f and not by 3, because the case "sps id 31" is stored elsewhere. Id
      // 32 does not get here, as it has a message and takes the other branch.
      EXPECT_NE(dec_->spsList[f.sps_id], nullptr);
    }
    // Taken by reference so the list itself is changed. Entries belong to the instance's allocator
    // and go back through MmFree; without the null a freed entry would be seen as stored by the
    // next case and freed again.
    for (QZ264D_SPS *&s : dec_->spsList) {
      if (s) {
        MmFree(&dec_->mm, s);
        s = nullptr;
      }
    }
  }
}

TEST_F(ParamSetsTest, SpsNalHeaderChecks) {
  // 0xE7 is 1 11 00111: the type is 7 as it should be, so the forbidden bit is the only thing
  // wrong with the header.
  Bytes b = WriteSps(SpsFields(), 0xE7);  // forbidden bit
  uint32_t id = 0;
  EXPECT_EQ(DecodeSpsNal(dec_, b.data(), static_cast<int32_t>(b.size()), &id), QZ264D_ERR_NAL_SKIPPED);
  ExpectOneMessage("DecodeSpsNal : forbidden_bit is not 0!");
  Logs().clear();
  // 0x68 is a well-formed header of type 8, a PPS. The status equals that of the forbidden bit, so
  // the message is what tells the two checks apart.
  b = WriteSps(SpsFields(), 0x68);
  EXPECT_EQ(DecodeSpsNal(dec_, b.data(), static_cast<int32_t>(b.size()), &id), QZ264D_ERR_NAL_SKIPPED);
  ExpectOneMessage("DecodeSpsNal : nal_unit_type is not 7!");
  EXPECT_EQ(dec_->spsList[0], nullptr);
}

// A failing SPS empties only its own id, and every instance pointer to it.
TEST_F(ParamSetsTest, FailingSpsRemovesOnlyItsId) {
  SpsFields a;
  a.sps_id = 1;
  SpsFields b;
  b.sps_id = 2;
  ASSERT_EQ(Sps(a), QZ264D_OK);
  ASSERT_EQ(Sps(b), QZ264D_OK);
  // Kept as an address, to show that the entry of id 2 is neither removed nor moved.
  QZ264D_SPS *kept = dec_->spsList[2];
  // Both pointers are set by hand to the entry that is about to go. If the parser left them, they
  // would point to a set that is no longer in the list.
  dec_->pActiveSps = dec_->spsList[1];
  dec_->pSliceSps = dec_->spsList[1];
  // The id comes before num_ref_frames in the bitstream, so by the time 20 is refused the parser
  // knows which entry to empty.
  a.num_ref_frames = 20;
  EXPECT_EQ(Sps(a), QZ264D_ERR_REF_FRAMES);
  EXPECT_EQ(dec_->spsList[1], nullptr);
  EXPECT_EQ(dec_->spsList[2], kept);
  EXPECT_EQ(dec_->pActiveSps, nullptr);
  EXPECT_EQ(dec_->pSliceSps, nullptr);
}

// A new SPS under a stored id overwrites the entry; nothing of the old one
// stays behind.
TEST_F(ParamSetsTest, SpsOverwritesInPlace) {
  SpsFields a;
  a.poc_type = 1;
  a.offset_for_ref_frame = {5, 6};
  a.cropping = true;
  a.crop[1] = 4;
  ASSERT_EQ(Sps(a), QZ264D_OK);
  // Other parts of the instance may hold this address, so the second SPS has to reuse the entry
  // and not put a new one in its place.
  QZ264D_SPS *entry = dec_->spsList[0];
  SpsFields b;
  b.width_mbs = 20;
  ASSERT_EQ(Sps(b), QZ264D_OK);
  EXPECT_EQ(dec_->spsList[0], entry);
  EXPECT_EQ(entry->pic_order_cnt_type, 0u);
  EXPECT_EQ(entry->num_ref_frames_in_pic_order_cnt_cycle, 0u);
  // Set b has POC type 0 and so carries no cycle and no offsets. The 5 stored by set a can only
  // disappear if the whole entry is replaced or cleared, not just the fields that were read.
  EXPECT_EQ(entry->offset_for_ref_frame[0], 0);
  EXPECT_EQ(entry->frame_cropping_flag, 0u);
  EXPECT_EQ(entry->frame_crop_right_offset, 0u);
  EXPECT_EQ(entry->pic_width_in_mbs_minus1, 19u);
}

TEST_F(ParamSetsTest, SpsScalingListsInRasterOrder) {
  SpsFields f;
  f.profile_idc = 100;
  f.scaling_matrix = true;
  // list 0: 16 explicit values 9, 10, ... in zig-zag order
  f.scaling_present[0] = true;
  // Deltas add up from a start of 8, so sixteen times 1 gives 9 to 24.
  f.scaling_deltas[0] = std::vector<int64_t>(16, 1);
  f.scaling_deltas[0][0] = 1;  // 8 + 1
  // list 1: use-default (first delta brings nextScale to 0)
  f.scaling_present[1] = true;
  f.scaling_deltas[1] = {-8};
  // list 2: 20, then repeated to the end (nextScale 0 after two values)
  f.scaling_present[2] = true;
  f.scaling_deltas[2] = {12, 5, -25};
  // list 6 (8x8): wraps around 256: 8 + 250 = 2 mod 256, then 0 stops
  f.scaling_present[6] = true;
  f.scaling_deltas[6] = {250, -2};
  ASSERT_EQ(Sps(f), QZ264D_OK) << AllLogs();
  const QZ264D_SPS *s = dec_->spsList[0];
  // Maps the position in the scan to the index in raster order. Position 2 is index 4, the start
  // of the second row, so the third value, 11, has to be found there and not at index 2.
  static const uint8_t zz4[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
  EXPECT_EQ(s->seq_scaling_matrix_present_flag, 1u);
  for (int j = 0; j < 16; ++j) {
    EXPECT_EQ(s->ScalingList4x4[0][zz4[j]], 9 + j) << j;
  }
  // List 0 has explicit values and list 1 asks for the defaults. Both are present in the stream,
  // so the presence flag alone cannot tell which matrix applies.
  EXPECT_EQ(s->UseDefaultScalingMatrixFlag[0], 0u);
  EXPECT_EQ(s->UseDefaultScalingMatrixFlag[1], 1u);
  EXPECT_EQ(s->seq_scaling_list_present_flag[3], 0u);
  // Indices 0 and 1 are the same in scan and raster order: 8 + 12 = 20, then 20 + 5 = 25. The
  // delta -25 brings the next value to 0, which ends the reading, and the loop below finds 25 in
  // the other fourteen places.
  EXPECT_EQ(s->ScalingList4x4[2][0], 20);
  EXPECT_EQ(s->ScalingList4x4[2][1], 25);
  for (int j = 2; j < 16; ++j) {
    EXPECT_EQ(s->ScalingList4x4[2][zz4[j]], 25) << j;
  }
  // The 8x8 lists are numbered on from the six 4x4 lists, so list 6 is ScalingList8x8[0]. Without
  // the reduction modulo 256 the second delta would give 258 - 2 = 256 instead of 0, and the
  // parser would go on reading deltas that are not there.
  for (int j = 0; j < 64; ++j) {
    EXPECT_EQ(s->ScalingList8x8[0][j], 2) << j;
  }
  EXPECT_EQ(s->UseDefaultScalingMatrixFlag[6], 0u);
  EXPECT_EQ(s->seq_scaling_list_present_flag[6], 1u);
  EXPECT_EQ(s->log2_max_pic_order_cnt_lsb_minus4, 2u);  // parsing went on in step
}

// The 8x8 zig-zag used by ScalingList, against the scan generated here.
TEST_F(ParamSetsTest, ScalingList8x8FollowsTheZigzag) {
  int order[64];
  int k = 0;
  // d is row plus column, 0 to 14 for the 15 diagonals, and lo to hi are the rows a diagonal
  // crosses. For d = 1 the rows 0, 1 give indices 1, 8; for d = 2 the rows 2, 1, 0 give 16, 9, 2;
  // for d = 8 the first row is already outside, so lo is 1.
  for (int d = 0; d < 15; ++d) {
    int lo = d > 7 ? d - 7 : 0;
    int hi = d < 7 ? d : 7;
    for (int i = 0; i <= hi - lo; ++i) {
      int row = (d % 2) ? lo + i : hi - i;  // odd diagonals run down-left
      order[k++] = row * 8 + (d - row);
    }
  }
  // Guards the generator itself: a scan that did not cover 64 places would make the comparison
  // below meaningless.
  ASSERT_EQ(k, 64);
  qz264d_test::BitWriter w;
  for (int j = 0; j < 64; ++j) {
    w.Se(1);  // values 9, 10, ... 72
  }
  Bytes b = w.Bytes();
  QZ264D_BITSTREAM bs{};
  BsInit(&bs, b.data(), static_cast<int32_t>(b.size()));
  uint8_t list[64] = {};
  // Starts at a value that is neither 0 nor 1, so the 0 expected below has to be written by
  // ScalingList.
  uint32_t useDefault = 7;
  // Called directly on a bit reader, with no SPS around it, so a failure here points to the scan
  // and not to the parsing of the set.
  ScalingList(list, 64, &useDefault, &bs);
  EXPECT_EQ(useDefault, 0u);
  for (int j = 0; j < 64; ++j) {
    EXPECT_EQ(list[order[j]], 9 + j) << j;
  }
}

TEST_F(ParamSetsTest, VuiFieldsAndHrd) {
  SpsFields f;
  f.vui = true;
  // The body of the VUI is written bit by bit, with every optional part switched on. Few of its
  // values are stored; the rest must still be skipped at the right length, or the HRD fields
  // behind them come out wrong.
  qz264d_test::BitWriter &v = f.vui_body;
  v.Flag(true);  // aspect ratio
  // 255 means an extended aspect ratio, and just this value is followed by two 16-bit sizes, here
  // 4 and 3.
  v.U(8, 255);
  v.U(16, 4);
  v.U(16, 3);
  v.Flag(true);  // overscan
  v.Flag(true);
  v.Flag(true);  // video signal
  // Three bits of video format and the full-range flag, then a flag that announces the colour
  // description: three bytes, written as one 24-bit value.
  v.U(3, 5);
  v.Flag(false);
  v.Flag(true);
  v.U(24, 0x010101);
  v.Flag(true);  // chroma loc
  v.Ue(1);
  v.Ue(2);
  v.Flag(true);  // timing
  // The two timing values take 32 bits each, the widest fixed-length fields in this VUI.
  v.U(32, 1001);
  v.U(32, 60000);
  v.Flag(true);
  v.Flag(true);  // nal hrd
  // The count is stored minus 1, so 1 means two schedules, and the loop below writes two sets of
  // bit rate, buffer size and CBR flag.
  v.Ue(1);
  v.U(4, 3);
  v.U(4, 4);
  for (int i = 0; i < 2; ++i) {
    v.Ue(1000 + i);
    v.Ue(2000 + i);
    v.Flag(i);
  }
  // Four lengths of 5 bits with descending values, so that two swapped fields would be noticed.
  // The first, 23, is not compared below.
  v.U(5, 23);
  v.U(5, 22);
  v.U(5, 21);
  v.U(5, 20);
  v.Flag(true);  // vcl hrd
  // A count of 0 means one schedule. This HRD uses other lengths than the first, so a parser that
  // stored both in one place would fail.
  v.Ue(0);
  v.U(8, 0);
  v.Ue(5);
  v.Ue(6);
  v.Flag(false);
  v.U(5, 1);
  v.U(5, 2);
  v.U(5, 3);
  v.U(5, 4);
  // This flag is in the bitstream once if either HRD is present, not once per HRD.
  v.Flag(true);  // low delay
  v.Flag(true);  // pic_struct_present_flag
  v.Flag(true);  // bitstream restriction
  v.Flag(true);
  // The six numbers that close the bitstream restriction part, behind its one flag.
  for (int i = 0; i < 6; ++i) v.Ue(i + 1);
  ASSERT_EQ(Sps(f), QZ264D_OK) << AllLogs();
  const QZ264D_SPS *s = dec_->spsList[0];
  EXPECT_EQ(s->vui_parameters_present_flag, 1u);
  EXPECT_EQ(s->nal_hrd_parameters_present_flag, 1u);
  EXPECT_EQ(s->nal_hrd.cpb_cnt_minus1, 1u);
  EXPECT_EQ(s->nal_hrd.cpb_removal_delay_length_minus1, 22u);
  EXPECT_EQ(s->nal_hrd.dpb_output_delay_length_minus1, 21u);
  EXPECT_EQ(s->nal_hrd.time_offset_length, 20u);
  EXPECT_EQ(s->vcl_hrd_parameters_present_flag, 1u);
  EXPECT_EQ(s->vcl_hrd.cpb_removal_delay_length_minus1, 2u);
  EXPECT_EQ(s->vcl_hrd.time_offset_length, 4u);
  EXPECT_EQ(s->pic_struct_present_flag, 1u);
  EXPECT_TRUE(Logs().empty());
  // everything was consumed up to the stop bit
  EXPECT_EQ(MoreRbspData(dec_->pBs), 0);
}

TEST_F(ParamSetsTest, HrdWithTooManySchedulesDoesNotFailTheSps) {
  SpsFields f;
  f.vui = true;
  qz264d_test::BitWriter &v = f.vui_body;
  v.U(5, 0);     // aspect, overscan, signal, chroma loc, timing
  v.Flag(true);  // nal hrd
  // One above the 32 that the message names. The check is on the value minus 1 as it is read.
  v.Ue(33);
  v.U(64, 0);
  // An HRD error is reported but not returned: the SPS is accepted and stored, unlike any refused
  // value in SpsLimits.
  ASSERT_EQ(Sps(f), QZ264D_OK);
  ExpectOneMessage("cpb_cnt_minus1 exceeds 32!");
  EXPECT_NE(dec_->spsList[0], nullptr);
}

TEST_F(ParamSetsTest, ValidPpsIsStoredAndActive) {
  PpsFields f;
  f.pps_id = 200;
  f.sps_id = 31;  // need not exist yet
  f.entropy = 1;
  f.pic_order_present = 1;
  // 31, and below it -26, 25 and -12, are the outermost accepted values; PpsLimits tries their
  // neighbours 32, -27, 26 and -13.
  f.l0_minus1 = 31;
  f.l1_minus1 = 3;
  f.qp_minus26 = -26;
  f.qs_minus26 = 25;
  f.chroma_qp_offset = -12;
  f.deblock_control = 1;
  f.constrained_intra = 1;
  f.redundant_pic_cnt = 1;
  ASSERT_EQ(Pps(f), QZ264D_OK) << AllLogs();
  const QZ264D_PPS *p = dec_->ppsList[200];
  ASSERT_NE(p, nullptr);
  // Parsing alone makes the PPS the active one; no slice has to refer to it first.
  EXPECT_EQ(dec_->pActivePps, p);
  // The count of groups is the coded value plus 1, and 0 is the one coded value the parser
  // accepts.
  EXPECT_EQ(dec_->pCommon->uiSliceGroupCount, 1u);
  EXPECT_EQ(p->pic_parameter_set_id, 200u);
  EXPECT_EQ(p->seq_parameter_set_id, 31u);
  EXPECT_EQ(p->entropy_coding_mode_flag, 1u);
  EXPECT_EQ(p->pic_order_present_flag, 1u);
  EXPECT_EQ(p->num_ref_idx_l0_default_active_minus1, 31u);
  EXPECT_EQ(p->num_ref_idx_l1_default_active_minus1, 3u);
  EXPECT_EQ(p->pic_init_qp_minus26, -26);
  EXPECT_EQ(p->pic_init_qs_minus26, 25);
  EXPECT_EQ(p->chroma_qp_index_offset, -12);
  EXPECT_EQ(p->deblocking_filter_control_present_flag, 1u);
  EXPECT_EQ(p->constrained_intra_pred_flag, 1u);
  EXPECT_EQ(p->redundant_pic_cnt_present_flag, 1u);
  // short PPS: the defaults of the absent tail
  EXPECT_EQ(p->transform_8x8_mode_flag, 0u);
  EXPECT_EQ(p->pic_scaling_matrix_present_flag, 0u);
  // Without the tail the second chroma offset follows the first and is not 0, so it reads -12 as
  // well.
  EXPECT_EQ(p->second_chroma_qp_index_offset, -12);
}

TEST_F(ParamSetsTest, PpsTailWithScalingLists) {
  PpsFields f;
  f.chroma_qp_offset = 3;
  // Makes the writer add the optional tail, which starts with transform_8x8_mode_flag.
  f.extension = true;
  // With this flag a PPS has two 8x8 lists behind the six 4x4 ones. List 7 exists for that reason,
  // and it is stored as ScalingList8x8[1].
  f.transform_8x8 = 1;
  f.scaling_matrix = true;
  f.scaling_present[4] = true;
  f.scaling_deltas[4] = {-8};
  f.scaling_present[7] = true;
  // 8 + 8 = 16, then 16 - 16 = 0 ends the list, so 16 fills it from the first to the last place.
  f.scaling_deltas[7] = {8, -16};
  f.second_chroma_qp_offset = -7;
  ASSERT_EQ(Pps(f), QZ264D_OK) << AllLogs();
  const QZ264D_PPS *p = dec_->ppsList[0];
  EXPECT_EQ(p->transform_8x8_mode_flag, 1u);
  EXPECT_EQ(p->pic_scaling_matrix_present_flag, 1u);
  EXPECT_EQ(p->pic_scaling_list_present_flag[4], 1u);
  EXPECT_EQ(p->UseDefaultScalingMatrixFlag[4], 1u);
  EXPECT_EQ(p->pic_scaling_list_present_flag[7], 1u);
  EXPECT_EQ(p->UseDefaultScalingMatrixFlag[7], 0u);
  EXPECT_EQ(p->ScalingList8x8[1][0], 16);
  EXPECT_EQ(p->ScalingList8x8[1][63], 16);
  EXPECT_EQ(p->chroma_qp_index_offset, 3);
  EXPECT_EQ(p->second_chroma_qp_index_offset, -7);
}

TEST_F(ParamSetsTest, PpsLimits) {
  // For slice groups there are two checks with the same status: 8 is outside the coded range,
  // while 7 is inside it and refused because more than one group is not supported. The message
  // tells which check was hit.
  struct Case {
    const char *name;
    std::function<void(PpsFields &)> edit;
    uint32_t status;
    const char *message;
  } cases[] = {
      {"pps id 256", [](PpsFields &f) { f.pps_id = 256; }, QZ264D_ERR_PPS_VALUE, "DecodePps : pps_id exceeds 255!"},
      {"sps id 32", [](PpsFields &f) { f.sps_id = 32; }, QZ264D_ERR_PPS_VALUE, "DecodePps : sps_id exceeds 31!"},
      {"8 slice groups", [](PpsFields &f) { f.num_slice_groups_minus1 = 7; }, QZ264D_ERR_PPS_VALUE,
       "DecodePps : num_slice_groups_minus1 is not 0!"},
      {"9 slice groups", [](PpsFields &f) { f.num_slice_groups_minus1 = 8; }, QZ264D_ERR_PPS_VALUE,
       "DecodePps : num_slice_groups_minus1 exceeds 7!"},
      {"l0 32", [](PpsFields &f) { f.l0_minus1 = 32; }, QZ264D_ERR_PPS_VALUE,
       "DecodePps : num_ref_idx_l0_active_minus1 exceeds 31!"},
      {"l1 32", [](PpsFields &f) { f.l1_minus1 = 32; }, QZ264D_ERR_PPS_VALUE,
       "DecodePps : num_ref_idx_l1_active_minus1 exceeds 31!"},
      {"weighted prediction", [](PpsFields &f) { f.weighted_pred = 1; }, QZ264D_ERR_WEIGHTED_PRED,
       "DecodePps : weighted_pred_flag is not 0!"},
      {"weighted bi-prediction", [](PpsFields &f) { f.weighted_bipred = 2; }, QZ264D_ERR_WEIGHTED_PRED,
       "DecodePps : weighted_bipred_idc is not 0!"},
      {"qp -27", [](PpsFields &f) { f.qp_minus26 = -27; }, QZ264D_ERR_PPS_VALUE,
       "DecodePps : pic_init_qp_minus26 exceeds range!"},
      {"qp 26", [](PpsFields &f) { f.qp_minus26 = 26; }, QZ264D_ERR_PPS_VALUE,
       "DecodePps : pic_init_qp_minus26 exceeds range!"},
      {"qs 26", [](PpsFields &f) { f.qs_minus26 = 26; }, QZ264D_ERR_PPS_VALUE,
       "DecodePps : pic_init_qs_minus26 exceeds range!"},
      {"chroma offset 13", [](PpsFields &f) { f.chroma_qp_offset = 13; }, QZ264D_ERR_PPS_VALUE,
       "DecodePps : chroma_qp_index_offset exceeds range!"},
      {"chroma offset -13", [](PpsFields &f) { f.chroma_qp_offset = -13; }, QZ264D_ERR_PPS_VALUE,
       "DecodePps : chroma_qp_index_offset exceeds range!"},
      {"second chroma offset 13",
       [](PpsFields &f) {
         // The second offset is part of the tail, so it would not be written without the
         // extension.
         f.extension = true;
         f.second_chroma_qp_offset = 13;
       },
       QZ264D_ERR_PPS_VALUE, "DecodePps : chroma_qp_index_offset2 exceeds range!"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // an earlier valid PPS under the same id is removed by the failing one
    PpsFields good;
    good.pps_id = 9;
    // Storing a good set first also makes it the active one, so both the removed entry and the
    // cleared pActivePps can be seen below.
    ASSERT_EQ(Pps(good), QZ264D_OK);
    ASSERT_NE(dec_->ppsList[9], nullptr);
    // Cleared after the good PPS and before the failing one, so the one expected message belongs
    // to the latter.
    Logs().clear();
    PpsFields f;
    f.pps_id = 9;
    c.edit(f);
    EXPECT_EQ(Pps(f), c.status);
    ExpectOneMessage(c.message);
    // The removal is checked when both ids are in range. With pps id 256 the failing set does not
    // name entry 9 at all, and for sps id 32 the test leaves the state of the entry open.
    if (f.pps_id == 9 && f.sps_id <= 31) {
      EXPECT_EQ(dec_->ppsList[9], nullptr);
      EXPECT_EQ(dec_->pActivePps, nullptr);
    }
  }
}

TEST_F(ParamSetsTest, PpsNalTypeCheck) {
  Bytes b = WritePps(PpsFields(), 0x67);
  EXPECT_EQ(DecodePpsNal(dec_, b.data(), static_cast<int32_t>(b.size())), QZ264D_ERR_NAL_SKIPPED);
  ExpectOneMessage("DecodePpsNal : nal_unit_type is not 8!");
  Logs().clear();
  // 0xE8 is 1 11 01000, a PPS header with the forbidden bit set. It is accepted here, whereas
  // DecodeSpsNal refuses 0xE7, so the two entry points must not be assumed to check alike.
  b = WritePps(PpsFields(), 0xE8);  // the forbidden bit is not tested
  EXPECT_EQ(DecodePpsNal(dec_, b.data(), static_cast<int32_t>(b.size())), QZ264D_OK);
  EXPECT_TRUE(Logs().empty());
}

TEST_F(ParamSetsTest, PrefixNalUnit) {
  struct Case {
    const char *name;
    // Byte 0 is the NAL header; 0x6E is type 14. Byte 1 has the extension flag, the IDR flag and 6
    // bits of priority; byte 2 no_inter_layer_pred_flag, 3 bits of dependency id and 4 of quality
    // id; byte 3 has 3 bits of temporal id, then use_ref_base_pic_flag, discardable_flag,
    // output_flag and 2 reserved bits. So 0x90 in byte 2 is dependency id 1, and 0x17 in byte 3
    // sets use_ref_base_pic_flag.
    Bytes nal;
    uint32_t status;
    // Here a message does not imply a failure: store_ref_base_pic_flag is reported with the status
    // QZ264D_OK, so both columns have to be filled in on their own.
    const char *message;
  } cases[] = {
      {"base layer, idr", {0x6E, 0xC0, 0x80, 0xE7, 0x20}, QZ264D_OK, nullptr},
      {"base layer, not idr", {0x6E, 0x85, 0x80, 0xA7, 0x20}, QZ264D_OK, nullptr},
      {"not type 14", {0x6F, 0xC0, 0x80, 0x07, 0x40}, QZ264D_ERR_NAL_SKIPPED,
       "DecodeSvcNalHeaders : svc nal_unit_type is not 14!"},
      {"no svc extension", {0x6E, 0x40, 0x80, 0x07, 0x40}, QZ264D_ERR_NAL_SKIPPED,
       "DecodeSvcNalHeaders : svcExtensionFlag is not 1!"},
      {"inter-layer prediction", {0x6E, 0xC0, 0x00, 0x07, 0x40}, QZ264D_ERR_NAL_SKIPPED,
       "DecodeSvcPrefixHeaderExtension : no_inter_layer_pred_flag is 0!"},
      {"dependency id 1", {0x6E, 0xC0, 0x90, 0x07, 0x40}, QZ264D_ERR_NAL_SKIPPED,
       "DecodeSvcPrefixHeaderExtension : dependency_id is not 0!"},
      {"quality id 1", {0x6E, 0xC0, 0x81, 0x07, 0x40}, QZ264D_ERR_NAL_SKIPPED,
       "DecodeSvcPrefixHeaderExtension : quality_id is not 0!"},
      {"ref base picture", {0x6E, 0xC0, 0x80, 0x17, 0x40}, QZ264D_ERR_NAL_SKIPPED,
       "DecodeSvcPrefixHeaderExtension : use_ref_base_pic_flag is not 0!"},
      // the prefix RBSP never changes the result
      {"store_ref_base_pic_flag 1", {0x6E, 0xC0, 0x80, 0x07, 0x80}, QZ264D_OK,
       "DecodeSvcPrefixNalunitRbsp : store_ref_base_pic_flag is 1!"},
      {"no rbsp at all", {0x6E, 0xC0, 0x80, 0x07}, QZ264D_OK, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Logs().clear();
    Bytes nal = c.nal;
    EXPECT_EQ(DecodeSvcNalHeaders(dec_, nal.data(), static_cast<int32_t>(nal.size())), c.status);
    if (c.message) {
      ExpectOneMessage(c.message);
    } else {
      EXPECT_TRUE(Logs().empty()) << AllLogs();
    }
  }
  QZ264D_COMMON *cm = dec_->pCommon;
  // 0xC5 is 1 1 000101: extension flag, IDR flag, priority 5. 0xE7 is 111 0 0 1 11: temporal id 7,
  // output_flag 1, reserved bits 3.
  Bytes idr = {0x6E, 0xC5, 0x80, 0xE7, 0x20};
  ASSERT_EQ(DecodeSvcNalHeaders(dec_, idr.data(), 5), QZ264D_OK);
  EXPECT_EQ(cm->nal_unit_type, 14u);
  EXPECT_EQ(cm->nal_ref_idc, 3u);
  EXPECT_EQ(cm->svc_extension_flag, 1u);
  EXPECT_EQ(cm->idr_flag, 1u);
  EXPECT_EQ(cm->priority_id, 5u);
  EXPECT_EQ(cm->no_inter_layer_pred_flag, 1u);
  EXPECT_EQ(cm->temporal_id, 0u);  // 7 in the byte; 0 for an IDR prefix
  EXPECT_EQ(cm->discardable_flag, 0u);
  EXPECT_EQ(cm->output_flag, 1u);
  EXPECT_EQ(cm->reserved_three_2bits, 3u);
  EXPECT_EQ(cm->store_ref_base_pic_flag, 0u);
  EXPECT_EQ(cm->additional_prefix_nal_unit_extension_flag, 0u);
  // The same priority without the IDR flag, 0x85 being 1 0 000101. 0xAF is 101 0 1 1 11, so
  // discardable_flag is set and temporal id 5 is kept as it was read.
  Bytes p = {0x6E, 0x85, 0x80, 0xAF, 0x20};
  ASSERT_EQ(DecodeSvcNalHeaders(dec_, p.data(), 5), QZ264D_OK);
  // pCommon is reused from one NAL unit to the next, so these values also show that those of the
  // IDR prefix were overwritten.
  EXPECT_EQ(cm->idr_flag, 0u);
  EXPECT_EQ(cm->temporal_id, 5u);
  EXPECT_EQ(cm->discardable_flag, 1u);
}

TEST_F(ParamSetsTest, RbspTrailingBitsAlign) {
  Bytes b = {0xB0, 0x55};  // 1 (data), stop bit, zeros; then a new byte
  QZ264D_BITSTREAM *bs = dec_->pBs;
  BsInit(bs, b.data(), 2);
  uint32_t v = 0;
  BsRead1Bits(bs, &v);
  DecodeRbspTrailingBits(bs);
  // One bit was consumed before the call. It has to end on the next byte boundary, 8, and not
  // enter the second byte.
  EXPECT_EQ(bs->uiBitsConsumed, 8u);
}

// A global, because the allocator callback is a plain function with no argument that could carry
// test state. FailingMalloc looks at it on every call, so the test can switch failures on halfway.
bool gFailAllocations = false;
void *FailingMalloc(uint32_t, uint32_t size) { return gFailAllocations ? nullptr : malloc(size); }

// Without memory a new id cannot be stored; the instance says so and keeps
// the sets it has.
TEST_F(ParamSetsTest, AllocationFailures) {
  // The fixture's allocator is replaced by one that can fail. pBs and pCommon are then taken from
  // the new one, because the parsers read through pBs and put the header fields in pCommon.
  MmDestroy(&dec_->mm);
  InitMm(&dec_->mm, kChannel, FailingMalloc, TestFree);
  gFailAllocations = false;
  dec_->pBs = static_cast<QZ264D_BITSTREAM *>(MmMalloc(&dec_->mm, sizeof(QZ264D_BITSTREAM), QZ264D_ALIGN));
  dec_->pCommon = static_cast<QZ264D_COMMON *>(MmMalloc(&dec_->mm, sizeof(QZ264D_COMMON), QZ264D_ALIGN));
  ASSERT_TRUE(dec_->pBs && dec_->pCommon);
  // Stores id 0 while memory is still available; the overwrite at the end of the test depends on
  // this entry.
  ASSERT_EQ(Sps(SpsFields()), QZ264D_OK);
  gFailAllocations = true;
  SpsFields other;
  other.sps_id = 4;
  // Id 4 has no entry yet, so storing it needs memory. Id 0 would not reach the allocator.
  EXPECT_EQ(Sps(other), QZ264D_ERR_MEMORY);
  ExpectOneMessage("DecodeSps : sps memory malloc failed!");
  EXPECT_EQ(dec_->spsList[4], nullptr);
  Logs().clear();
  EXPECT_EQ(Pps(PpsFields()), QZ264D_ERR_MEMORY);
  ExpectOneMessage("DecodePps : pps malloc failed!");
  EXPECT_EQ(dec_->ppsList[0], nullptr);
  Logs().clear();
  // an id already stored is overwritten in place, without memory
  SpsFields again;
  again.width_mbs = 30;
  EXPECT_EQ(Sps(again), QZ264D_OK);
  EXPECT_EQ(dec_->spsList[0]->pic_width_in_mbs_minus1, 29u);
  // The flag outlives the test, so it must not stay set for code that runs later in the same
  // process.
  gFailAllocations = false;
}

// Parameter sets from x264 streams, against ffmpeg's reading of them.
TEST_F(ParamSetsTest, X264StreamsMatchTheTrace) {
  // The options keep the streams within what the parser takes: weighted prediction is switched off
  // for the main and high profiles, since a PPS that uses it is refused. Between them the cases
  // bring cropping, CABAC, scaling matrices, a second chroma offset and HRD data.
  struct Case {
    const char *name;
    const char *size;
    std::vector<std::string> options;
  } cases[] = {
      {"baseline", "176x144", {"--profile", "baseline", "--ref", "3"}},
      {"main cabac cropped", "200x120", {"--profile", "main", "--bframes", "0", "--weightp", "0", "--ref", "2"}},
      {"high jvt matrices", "176x144", {"--profile", "high", "--bframes", "0", "--weightp", "0", "--cqm", "jvt", "--chroma-qp-offset", "3"}},
      {"high hrd", "176x144",
       {"--profile", "high", "--bframes", "0", "--weightp", "0", "--nal-hrd", "vbr", "--vbv-bufsize", "1000", "--vbv-maxrate", "800",
        "--keyint", "2"}},
      {"poc type 2", "176x144", {"--profile", "baseline", "--bframes", "0", "--keyint", "3"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    nuvi::testing::TempDir tmp;
    X264Stream s = MakeX264Stream(tmp, c.size, 3, c.options);
    ASSERT_TRUE(s.ok);
    // The trace lists its headers in stream order, so the n-th SPS is compared with the n-th SPS
    // entry, and likewise for the PPS. A stream may repeat its sets, which is why these are
    // counters and not a single comparison.
    size_t spsIdx = 0;
    size_t ppsIdx = 0;
    // NAL units of other types are passed over; no slices are decoded here.
    for (Nal &n : SplitAnnexB(s.data)) {
      Logs().clear();
      if (n.type() == 7) {
        // Checked before the index is used: more sets in the stream than in the trace would
        // otherwise read past its end.
        ASSERT_LT(spsIdx, s.trace.sps.size());
        TraceHeader &t = s.trace.sps[spsIdx++];
        uint32_t id = 99;
        ASSERT_EQ(DecodeSpsNal(dec_, n.bytes.data(), static_cast<int32_t>(n.bytes.size()), &id), QZ264D_OK)
            << AllLogs();
        ASSERT_EQ(id, t["seq_parameter_set_id"]);
        const QZ264D_SPS *p = dec_->spsList[id];
        EXPECT_EQ(p->profile_idc, t["profile_idc"]);
        EXPECT_EQ(p->level_idc, t["level_idc"]);
        EXPECT_EQ(p->log2_max_frame_num_minus4, t["log2_max_frame_num_minus4"]);
        EXPECT_EQ(p->pic_order_cnt_type, t["pic_order_cnt_type"]);
        EXPECT_EQ(p->log2_max_pic_order_cnt_lsb_minus4, t["log2_max_pic_order_cnt_lsb_minus4"]);
        EXPECT_EQ(p->num_ref_frames, t["max_num_ref_frames"]);
        EXPECT_EQ(p->pic_width_in_mbs_minus1, t["pic_width_in_mbs_minus1"]);
        EXPECT_EQ(p->pic_height_in_map_units_minus1, t["pic_height_in_map_units_minus1"]);
        EXPECT_EQ(p->direct_8x8_inference_flag, t["direct_8x8_inference_flag"]);
        EXPECT_EQ(p->frame_cropping_flag, t["frame_cropping_flag"]);
        EXPECT_EQ(p->frame_crop_right_offset, t["frame_crop_right_offset"]);
        EXPECT_EQ(p->frame_crop_bottom_offset, t["frame_crop_bottom_offset"]);
        EXPECT_EQ(p->vui_parameters_present_flag, t["vui_parameters_present_flag"]);
        EXPECT_EQ(p->nal_hrd_parameters_present_flag, t["nal_hrd_parameters_present_flag"]);
        EXPECT_EQ(p->pic_struct_present_flag, t["pic_struct_present_flag"]);
        // The HRD lengths are compared only if the SPS has an HRD, because the trace has nothing
        // to offer for them otherwise.
        if (p->nal_hrd_parameters_present_flag) {
          EXPECT_EQ(p->nal_hrd.cpb_removal_delay_length_minus1, t["cpb_removal_delay_length_minus1"]);
          EXPECT_EQ(p->nal_hrd.time_offset_length, t["time_offset_length"]);
        }
        EXPECT_EQ(MoreRbspData(dec_->pBs), 0);  // the whole VUI was read
      } else if (n.type() == 8) {
        ASSERT_LT(ppsIdx, s.trace.pps.size());
        TraceHeader &t = s.trace.pps[ppsIdx++];
        ASSERT_EQ(DecodePpsNal(dec_, n.bytes.data(), static_cast<int32_t>(n.bytes.size())), QZ264D_OK)
            << AllLogs();
        // Looked up under the id from the trace, so a PPS stored under a wrong id is noticed as a
        // null entry.
        const QZ264D_PPS *p = dec_->ppsList[t["pic_parameter_set_id"]];
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->seq_parameter_set_id, t["seq_parameter_set_id"]);
        EXPECT_EQ(p->entropy_coding_mode_flag, t["entropy_coding_mode_flag"]);
        EXPECT_EQ(p->num_ref_idx_l0_default_active_minus1, t["num_ref_idx_l0_default_active_minus1"]);
        EXPECT_EQ(p->pic_init_qp_minus26, t["pic_init_qp_minus26"]);
        EXPECT_EQ(p->chroma_qp_index_offset, t["chroma_qp_index_offset"]);
        EXPECT_EQ(p->deblocking_filter_control_present_flag, t["deblocking_filter_control_present_flag"]);
        EXPECT_EQ(p->transform_8x8_mode_flag, t["transform_8x8_mode_flag"]);
        EXPECT_EQ(p->pic_scaling_matrix_present_flag, t["pic_scaling_matrix_present_flag"]);
        // If the tail is missing, the trace has no such name. The expected value is then the first
        // offset, the same rule that the short PPS follows above.
        EXPECT_EQ(p->second_chroma_qp_index_offset,
                  t.count("second_chroma_qp_index_offset") ? t["second_chroma_qp_index_offset"]
                                                           : t["chroma_qp_index_offset"]);
      }
    }
    // A stream without parameter sets would pass the loop without a single comparison; these two
    // lines make that a failure.
    EXPECT_GT(spsIdx, 0u);
    EXPECT_GT(ppsIdx, 0u);
  }
}

}  // namespace
}  // namespace qz264d_syntax_test
