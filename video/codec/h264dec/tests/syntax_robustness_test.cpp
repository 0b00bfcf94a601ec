// Hostile input for the syntax parsers: random bytes and bit-flipped valid
// sets, each in a buffer of exactly its size, fed to the instance and
// stand-alone parsers. Every call must return a status of the library and
// leave the set tables consistent; the sanitizer build checks the reads.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "qz264d_internal.h"
#include "syntax_fixture.h"

namespace qz264d_syntax_test {
namespace {

using Bytes = std::vector<uint8_t>;

// Statuses the entry points may return on bad input. The set is looked up after each call, so a
// value from outside the library, such as an uninitialised one, fails the test even when nothing
// crashes.
const std::set<uint32_t> kStatuses = {QZ264D_OK,
                                      QZ264D_ERR_MEMORY,
                                      QZ264D_ERR_NULL_ARG,
                                      QZ264D_ERR_NULL_LOG,
                                      QZ264D_ERR_STREAM_SHORT,
                                      QZ264D_ERR_PROFILE,
                                      QZ264D_ERR_LEVEL,
                                      QZ264D_ERR_PIC_SIZE,
                                      QZ264D_ERR_REF_FRAMES,
                                      QZ264D_ERR_FIELD,
                                      QZ264D_ERR_WEIGHTED_PRED,
                                      QZ264D_ERR_SPS_VALUE,
                                      QZ264D_ERR_PPS_VALUE,
                                      QZ264D_ERR_NAL_SKIPPED,
                                      QZ264D_ERR_STREAM,
                                      QZ264D_ERR_NOT_SLICE};

// Flips one to four bits at random positions. Two flips can hit the same bit and cancel, so the
// result may equal the seed. Byte 0 is not spared, so a mutated unit can change its NAL type and
// reach another parser.
Bytes Mutate(const Bytes &seed, std::mt19937 &rng) {
  Bytes b = seed;
  int flips = 1 + static_cast<int>(rng() % 4);
  for (int i = 0; i < flips && !b.empty(); ++i) {
    size_t pos = rng() % b.size();
    b[pos] ^= static_cast<uint8_t>(1u << (rng() % 8));
  }
  if (rng() % 4 == 0 && b.size() > 1) {
    // The new length is 1 to the current size, so a non-empty seed never becomes empty and callers
    // may read byte 0.
    b.resize(1 + rng() % b.size());  // cut short
  }
  return b;
}

// Builds 1 to 64 random bytes behind a given header byte. The header is stored last, over the
// random value in byte 0, so the caller decides which parser the buffer goes to.
Bytes Random(std::mt19937 &rng, uint8_t header) {
  Bytes b(1 + rng() % 64);
  for (uint8_t &v : b) v = static_cast<uint8_t>(rng());
  // zero runs make escapes and long Exp-Golomb codes
  for (size_t i = 1; i < b.size(); ++i) {
    if (rng() % 3 == 0) b[i] = 0;
  }
  b[0] = header;
  return b;
}

class SyntaxRobustnessTest : public SyntaxDecoderTest {
 protected:
  // Checks what must hold after any parse, accepted or refused: an occupied slot holds the set
  // with that slot's id, and stored sizes and counts stay in range. Empty slots are skipped.
  void CheckTables() {
    for (uint32_t i = 0; i < QZ264D_MAX_SPS; ++i) {
      if (dec_->spsList[i]) {
        const QZ264D_SPS *s = dec_->spsList[i];
        ASSERT_EQ(s->seq_parameter_set_id, i);
        // The limit counts macroblocks: 120 by 68, the size of a 1920x1088 picture, gives 8160 and
        // passes.
        ASSERT_LE((s->pic_width_in_mbs_minus1 + 1) * (s->pic_height_in_map_units_minus1 + 1), 9000u);
        ASSERT_LE(s->num_ref_frames, 16u);
        ASSERT_LE(s->num_ref_frames_in_pic_order_cnt_cycle, 255u);
      }
    }
    for (uint32_t i = 0; i < QZ264D_MAX_PPS; ++i) {
      if (dec_->ppsList[i]) {
        ASSERT_EQ(dec_->ppsList[i]->pic_parameter_set_id, i);
      }
    }
    if (dec_->pActivePps) {
      // Compares pointers, not contents: the active set must be the very entry in the table, so
      // replacing or freeing a slot while the active pointer still refers to the old set is
      // caught.
      ASSERT_EQ(dec_->ppsList[dec_->pActivePps->pic_parameter_set_id], dec_->pActivePps);
    }
  }
};

TEST_F(SyntaxRobustnessTest, HostileParameterSetsAndPrefixes) {
  // Turns on the optional parts of an SPS, so that bit flips also land in the offset cycle, the
  // scaling list and the VUI.
  SpsFields high;
  high.profile_idc = 100;
  high.poc_type = 1;
  high.offset_for_ref_frame = {1, -2, 3};
  high.scaling_matrix = true;
  high.scaling_present[0] = true;
  high.scaling_deltas[0] = std::vector<int64_t>(16, 3);
  high.vui = true;
  high.vui_body.U(5, 0);
  high.vui_body.Flag(true);
  // This count is coded less one, so 2 announces the three entries the loop below writes. Changing
  // one without the other shifts every later field.
  high.vui_body.Ue(2);
  high.vui_body.U(8, 0x11);
  for (int i = 0; i < 3; ++i) {
    high.vui_body.Ue(100);
    high.vui_body.Ue(200);
    high.vui_body.Flag(false);
  }
  high.vui_body.U(20, 0xABCDE);
  high.vui_body.U(4, 0);
  PpsFields pps;
  pps.extension = true;
  pps.transform_8x8 = 1;
  pps.scaling_matrix = true;
  // List 6 is the first 8x8 list, which a PPS carries only when transform_8x8 is set, as above.
  pps.scaling_present[6] = true;
  pps.scaling_deltas[6] = {5, -5, 0};
  // The order matters: entries 2 and 3 must stay the PPS seeds, since the second buffer of the
  // stand-alone call picks from them by index. The last entry has NAL type 14 (0x6E & 0x1F) and
  // takes the default branch below.
  const Bytes seeds[] = {WriteSps(SpsFields()), WriteSps(high), WritePps(PpsFields()), WritePps(pps),
                         Bytes{0x6E, 0xC0, 0x80, 0xE7, 0x20}};
  // The fixed seed makes each run produce the same inputs, so the iteration number in a failure
  // trace is enough to find the case again.
  std::mt19937 rng(264);
  int spsAccepted = 0;
  int ppsAccepted = 0;
  for (int iter = 0; iter < 6000; ++iter) {
    SCOPED_TRACE(iter);
    Logs().clear();
    Bytes in;
    if (iter % 2) {
      in = Mutate(seeds[rng() % 5], rng);
    } else {
      static const uint8_t headers[] = {0x67, 0x68, 0x6E, 0x27, 0x08};
      in = Random(rng, headers[rng() % 5]);
    }
    Bytes copy = in;  // the instance parsers unescape in place
    uint32_t st = 0;
    // Dispatches on the type actually in the buffer, not on the seed's kind. Neither generator
    // returns an empty buffer, so reading byte 0 is valid.
    switch (in[0] & 0x1F) {
      case 7: {
        uint32_t id = 0;
        st = DecodeSpsNal(dec_, copy.data(), static_cast<int32_t>(copy.size()), &id);
        if (st == QZ264D_OK) {
          ASSERT_NE(dec_->spsList[id], nullptr);
          ++spsAccepted;
        }
        break;
      }
      case 8:
        st = DecodePpsNal(dec_, copy.data(), static_cast<int32_t>(copy.size()));
        ppsAccepted += st == QZ264D_OK;
        break;
      default:
        // The header byte and its three extension bytes need four bytes; shorter buffers skip the
        // call and leave st at 0.
        if (copy.size() >= 4) {
          st = DecodeSvcNalHeaders(dec_, copy.data(), static_cast<int32_t>(copy.size()));
        }
        break;
    }
    ASSERT_TRUE(kStatuses.count(st)) << std::hex << st;
    ASSERT_LE(Logs().size(), 1u) << AllLogs();
    CheckTables();
    // The limit is the payload length in bits: 10 payload bytes allow a position of at most 80. A
    // reader that counts past the end fails here even if the memory access went unnoticed.
    ASSERT_LE(dec_->pBs->uiBitsConsumed, 8u * static_cast<uint32_t>(dec_->pBs->iRbspLen));

    // the stand-alone parsers on the same bytes behind a start code
    Bytes framed = {0, 0, 0, 1};
    framed.insert(framed.end(), in.begin(), in.end());
    Bytes other = {0, 0, 1};
    Bytes pick = Mutate(seeds[2 + rng() % 2], rng);
    other.insert(other.end(), pick.begin(), pick.end());
    IQZ264D_SPSPPS_INFO info{};
    st = IQZ264D_DecodeSpsPps(framed.data(), static_cast<int32_t>(framed.size()), other.data(),
                              static_cast<int32_t>(other.size()), &info, CaptureLog);
    ASSERT_TRUE(kStatuses.count(st)) << std::hex << st;
    IQZ264D_SLICE_INFO si{};
    // Keeps the top three bits of the header and replaces the type with 5 or 1, so 0x67 becomes
    // 0x65 or 0x61. Index 4 is the first byte after the four-byte start code.
    framed[4] = static_cast<uint8_t>((framed[4] & 0xE0) | ((rng() & 1) ? 5 : 1));
    st = IQZ264D_DecodeSliceHeader(framed.data(), static_cast<int32_t>(framed.size()), rng() % 13, &si, CaptureLog);
    ASSERT_TRUE(kStatuses.count(st)) << std::hex << st;
  }
  // the mutations reach deep into the sets, not only their first checks
  EXPECT_GT(spsAccepted, 100);
  EXPECT_GT(ppsAccepted, 100);
}

// Calls the two slice sub-parsers directly, setting the state by hand, so no valid parameter sets
// or slice header are needed to get there.
TEST_F(SyntaxRobustnessTest, HostileSliceSubSyntax) {
  std::mt19937 rng(58);
  for (int iter = 0; iter < 4000; ++iter) {
    SCOPED_TRACE(iter);
    Bytes in = Random(rng, static_cast<uint8_t>(rng()));
    QZ264D_COMMON *c = dec_->pCommon;
    // Gives a power of two from 16 (shift 4) to 65536 (shift 16), the range H.264 allows.
    c->uiMaxFrameNum = 1u << (4 + rng() % 13);
    c->nal_ref_idc = rng() % 4;
    c->nal_unit_type = (rng() & 1) ? 5 : 1;
    dec_->sh.num_ref_idx_l0_active_minus1 = rng() % 32;
    BsInit(dec_->pBs, in.data(), static_cast<int32_t>(in.size()));
    uint32_t st = RefPicListReordering(c, dec_->pBs, &dec_->sh, rng() % 10);
    ASSERT_TRUE(st == QZ264D_OK || st == QZ264D_ERR_STREAM);
    if (st == QZ264D_OK && dec_->sh.ref_pic_list_reordering_flag_l0) {
      // the list always ends with idc 3 inside the array
      bool ended = false;
      // Stops at the first terminator; entries behind it are not checked, as they may hold remains
      // of earlier passes.
      for (const QZ264D_REORDER_CMD &cmd : dec_->sh.reorder) {
        ASSERT_LE(cmd.reordering_of_pic_nums_idc, 3u);
        if (cmd.reordering_of_pic_nums_idc == 3) {
          ended = true;
          break;
        }
      }
      ASSERT_TRUE(ended);
    }
    // Continues in the same bit reader wherever reordering stopped, even after an error, so
    // marking also starts from odd positions and from exhausted input.
    st = DecRefPicMarking(c, dec_->pBs, &dec_->sh);
    ASSERT_TRUE(st == QZ264D_OK || st == QZ264D_ERR_STREAM);
    ASSERT_LE(dec_->pBs->uiBitsConsumed, 8u * static_cast<uint32_t>(dec_->pBs->iRbspLen));
  }
}

}  // namespace
}  // namespace qz264d_syntax_test
