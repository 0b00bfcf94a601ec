// Decoder interface and slice layer: argument checks of create, decode and
// delete, NAL location in both modes, the dispatch by NAL type, parameter-set
// limits seen through the decode call, slice-header checks, memory failure,
// and slices lost inside a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "qz264d_internal.h"
#include "stream_support.h"
#include "syntax_bitwriter.h"

namespace {

using qz264d_test::BitWriter;
using qz264d_test::ByteVec;
using qz264d_test::TestDecoder;

// The start code and header byte are written raw. Nal adds no escape bytes of its own, so the
// payload must come from BitWriter::Bytes in the form in which it goes to the decoder.
ByteVec Nal(uint8_t header, const BitWriter &w) {
  ByteVec n = {0, 0, 0, 1, header};
  ByteVec body = w.Bytes();
  n.insert(n.end(), body.begin(), body.end());
  return n;
}

// The test tables fill this struct by position, as in {66, 40, 0, 121, 75}, so a new field belongs
// at the end. The default picture of 4x3 macroblocks makes 11 the last valid macroblock address.
struct SpsFields {
  uint32_t profile = 66;
  uint32_t level = 30;
  uint32_t id = 0;
  uint32_t widthMbs = 4;
  uint32_t heightMbs = 3;
  uint32_t numRefFrames = 1;
  uint32_t pocType = 2;
  int32_t offsetForNonRefPic = 0;  // POC type 1
};

// The lengths chosen here fix how MakeSliceHeader has to write its fields. Changing one side
// without the other shifts the later bits of the slice header.
ByteVec MakeSps(const SpsFields &f) {
  BitWriter w;
  w.U(8, f.profile);
  w.U(8, 0);
  w.U(8, f.level);
  w.Ue(f.id);
  // The chroma and bit-depth fields exist in the syntax of the High profile but not in that of
  // Baseline or Extended, so the profile 66 and 88 streams go straight on to the frame_num length.
  if (f.profile == 100) {
    w.Ue(1);     // chroma_format_idc
    w.Ue(0);     // bit_depth_luma_minus8
    w.Ue(0);     // bit_depth_chroma_minus8
    w.Flag(0);   // qpprime_y_zero_transform_bypass_flag
    w.Flag(0);   // seq_scaling_matrix_present_flag
  }
  // Zero means 4-bit frame_num values, which is why MakeSliceHeader writes frame_num with U(4).
  w.Ue(0);  // log2_max_frame_num_minus4
  w.Ue(f.pocType);
  if (f.pocType == 0) {
    // A log2 length of 0 + 4 gives a 4-bit pic_order_cnt_lsb, which wraps at 16. MakeSliceHeader
    // writes pocLsb in the same 4 bits.
    w.Ue(0);
  } else if (f.pocType == 1) {
    // With this flag 0 a slice header would have to carry an order-count delta. MakeSliceHeader
    // writes none, so an SPS of type 1 from here serves for tests that decode the SPS alone.
    w.Flag(0);
    w.Se(f.offsetForNonRefPic);
    w.Se(0);
    w.Ue(1);
    w.Se(2);
  }
  w.Ue(f.numRefFrames);
  w.Flag(0);  // gaps_in_frame_num_value_allowed_flag
  // The size is coded minus one, so widthMbs and heightMbs must be at least 1; a 0 would wrap
  // round to the largest uint32_t.
  w.Ue(f.widthMbs - 1);
  w.Ue(f.heightMbs - 1);
  w.Flag(1);  // frame_mbs_only_flag
  w.Flag(1);  // direct_8x8_inference_flag
  w.Flag(0);  // frame_cropping_flag
  w.Flag(0);  // vui_parameters_present_flag
  w.Trailing();
  // 0x67 is nal_ref_idc 3 with NAL type 7: (3 << 5) | 7.
  return Nal(0x67, w);
}

// The PPS id is fixed at 0, so any other ppsId in SliceFields names a PPS that was not sent.
// numRefIdxMinus1 is the default list length, used by P slices without an override.
ByteVec MakePps(uint32_t numRefIdxMinus1 = 0, uint32_t spsId = 0) {
  BitWriter w;
  w.Ue(0);  // pps_id
  w.Ue(spsId);
  w.Flag(0);  // entropy_coding_mode_flag
  w.Flag(0);  // pic_order_present_flag
  w.Ue(0);    // num_slice_groups_minus1
  w.Ue(numRefIdxMinus1);
  w.Ue(0);
  w.Flag(0);  // weighted_pred_flag
  w.U(2, 0);  // weighted_bipred_idc
  // The initial QP is therefore 26, and a slice's QP is 26 + qpDelta: a delta of 26 gives 52 and
  // one of -27 gives -1, the first values outside the range on either side.
  w.Se(0);    // pic_init_qp_minus26
  w.Se(0);    // pic_init_qs_minus26
  w.Se(0);    // chroma_qp_index_offset
  // This flag puts disable_deblocking_filter_idc into the slice headers, where MakeSliceHeader
  // writes it without a condition.
  w.Flag(1);  // deblocking_filter_control_present_flag
  w.Flag(0);  // constrained_intra_pred_flag
  w.Flag(0);  // redundant_pic_cnt_present_flag
  w.Trailing();
  return Nal(0x68, w);
}

struct SliceFields {
  bool idr = true;
  uint32_t sliceType = 7;  // I, all slices
  uint32_t firstMb = 0;
  uint32_t ppsId = 0;
  uint32_t frameNum = 0;
  bool override = false;
  uint32_t numRefIdxMinus1 = 0;
  uint32_t cabacInitIdc = 0;  // written only for CABAC P slices: never here
  int32_t qpDelta = 0;
  uint32_t disableDeblock = 1;
  int32_t alpha = 0;
  // A negative value leaves the field out, as order-count types other than 0 require. With an SPS
  // of type 0 it must be set, in the range 0 to 15.
  int32_t pocLsb = -1;      // written for order-count type 0
  uint8_t refIdc = 3;
  int32_t pcmMbs = 0;       // I_PCM macroblocks of value pcmValue instead of junk data
  uint8_t pcmValue = 128;
};

// A slice header for the SPS and PPS above, followed by a few bytes of
// (meaningless) slice data.
ByteVec MakeSliceHeader(const SliceFields &f) {
  // The conditions below follow the slice header syntax for the SPS and PPS built above. A field
  // written or left out wrongly would not fail here but would make the decoder read the later
  // fields from the wrong bits.
  BitWriter w;
  w.Ue(f.firstMb);
  w.Ue(f.sliceType);
  w.Ue(f.ppsId);
  w.U(4, f.frameNum);
  // idr_pic_id is present in IDR slices alone.
  if (f.idr) {
    w.Ue(0);
  }
  if (f.pocLsb >= 0) {
    w.U(4, static_cast<uint64_t>(f.pocLsb));
  }
  // Types 5 to 9 mean the same as 0 to 4 but promise one type for the whole picture. So 5 counts
  // as P here, 6 is B and 7 is I.
  uint32_t type = f.sliceType % 5;
  if (type == 0) {
    w.Flag(f.override);
    if (f.override) {
      w.Ue(f.numRefIdxMinus1);
    }
    w.Flag(0);  // ref_pic_list_reordering_flag_l0
  }
  // Reference marking has three shapes: two flags for an IDR picture, one flag for another
  // reference picture, and nothing at all when refIdc is 0.
  if (f.idr) {
    w.Flag(0);
    w.Flag(0);
  } else if (f.refIdc != 0) {
    w.Flag(0);  // adaptive_ref_pic_marking_mode_flag
  }
  w.Se(f.qpDelta);
  w.Ue(f.disableDeblock);
  // The two filter offsets follow for any idc other than 1, including the invalid idc 3 of the
  // header tests.
  if (f.disableDeblock != 1) {
    w.Se(f.alpha);
    w.Se(0);
  }
  if (f.pcmMbs == 0) {
    // Filler that makes the unit look like a slice with data. The tests that use it expect the
    // decoder to stop in the header, so its contents do not matter.
    w.U(32, 0x8F3C5A11);
  }
  for (int32_t k = 0; k < f.pcmMbs; k++) {
    w.Ue(25);  // I_PCM
    // PCM samples begin on a byte boundary. The type code takes 9 bits and the padding 7, so a
    // macroblock that starts aligned is 2 + 384 = 386 bytes long.
    w.AlignZero();
    // 384 samples are 256 luma and two times 64 chroma samples of a 4:2:0 macroblock, all of the
    // same value.
    for (int i = 0; i < 384; i++) {
      w.U(8, f.pcmValue);
    }
  }
  w.Trailing();
  // With refIdc 3 the header byte is 0x65 for an IDR slice and 0x61 for another one; with refIdc 0
  // a non-IDR slice gets 0x01.
  return Nal(f.idr ? static_cast<uint8_t>(0x05 | (f.refIdc << 5)) : static_cast<uint8_t>(0x01 | (f.refIdc << 5)), w);
}

// ---------------------------------------------------------------------------
// Small x264 streams, made once for the program.

struct Streams {
  // The directory is a member so that the source and encoded files stay in place as long as the
  // static Streams object that was built from them.
  nuvi::testing::TempDir dir;
  // Stays false when the outside tools are missing or any encoding step fails; the vectors below
  // are then empty.
  bool ok = false;
  std::vector<ByteVec> slices4;   // baseline 320x240, 4 slices per picture, 3 pictures
  std::vector<ByteVec> single;    // baseline 320x240, one slice per picture, 4 pictures
  std::vector<ByteVec> weightp;   // main 320x240 with the default --weightp
  std::vector<ByteVec> other;     // baseline 352x288, 2 pictures
  std::vector<ByteVec> otherId1;  // the same with SPS id 1
  std::vector<ByteVec> ref1;      // baseline 320x240, one reference, 4 pictures
  ByteVec mainStream;             // main 320x240 (CABAC), as one buffer
};

// The streams are encoded on the first call and shared by the tests after that. Callers get a
// const reference, so a test that needs a writable buffer for the decoder makes its own copy.
const Streams &GetStreams() {
  static Streams s;
  static bool made = false;
  if (made) {
    return s;
  }
  // Set before the work is done, so a failed attempt is not repeated by each later test; they see
  // ok == false at once.
  made = true;
  if (!qz264d_test::HavePeers()) {
    return s;
  }
  std::string src = s.dir.file("src.y4m");
  std::string src2 = s.dir.file("src2.y4m");
  std::string a = s.dir.file("a.264"), b = s.dir.file("b.264"), c = s.dir.file("c.264"), d = s.dir.file("d.264");
  std::string e = s.dir.file("e.264"), f = s.dir.file("f.264"), g = s.dir.file("g.264");
  // Without deblocking a concealed macroblock keeps exactly what it copied.
  s.ok = qz264d_test::MakeSource(src, 320, 240, 4) && qz264d_test::MakeSource(src2, 352, 288, 2) &&
         qz264d_test::Encode(src, a, {"--profile", "baseline", "--bframes", "0", "--weightp", "0", "--slices", "4",
                                      "--no-deblock", "--frames", "3"}) &&
         qz264d_test::Encode(src2, d, {"--profile", "baseline", "--bframes", "0", "--weightp", "0"}) &&
         qz264d_test::Encode(src2, e, {"--profile", "baseline", "--bframes", "0", "--weightp", "0", "--sps-id", "1"}) &&
         qz264d_test::Encode(src, f, {"--profile", "baseline", "--bframes", "0", "--weightp", "0", "--ref", "1"}) &&
         qz264d_test::Encode(src, g, {"--profile", "main", "--bframes", "0", "--weightp", "0", "--slices", "2"}) &&
         qz264d_test::Encode(src, b, {"--profile", "baseline", "--bframes", "0", "--weightp", "0"}) &&
         qz264d_test::Encode(src, c, {"--profile", "main", "--bframes", "0"});
  // The file letters map to the fields as follows: a slices4, b single, c weightp, d other, e
  // otherId1, f ref1 and g mainStream. The last one is kept unsplit for the buffer mode.
  if (s.ok) {
    s.slices4 = qz264d_test::SplitNals(qz264d_test::ReadBytes(a));
    s.single = qz264d_test::SplitNals(qz264d_test::ReadBytes(b));
    s.weightp = qz264d_test::SplitNals(qz264d_test::ReadBytes(c));
    s.other = qz264d_test::SplitNals(qz264d_test::ReadBytes(d));
    s.otherId1 = qz264d_test::SplitNals(qz264d_test::ReadBytes(e));
    s.ref1 = qz264d_test::SplitNals(qz264d_test::ReadBytes(f));
    s.mainStream = qz264d_test::ReadBytes(g);
  }
  return s;
}

// Use this directly in a TEST body: it declares the name streams there, and the ASSERT macros
// return from the enclosing void function. The check for the tools comes before the check of ok,
// so that missing tools are not reported as a failed encoding.
#define REQUIRE_STREAMS()                                      \
  const Streams &streams = GetStreams();                       \
  QZ264D_ASSERT_PEERS(); \
  ASSERT_TRUE(streams.ok)

// first_mb_in_slice of a slice NAL (the first ue(v) after the header byte).
uint32_t FirstMb(const ByteVec &nal) {
  // A zero third byte means a 4-byte start code, so the payload begins after 4 + 1 bytes;
  // otherwise it begins after 3 + 1.
  size_t pos = (nal[2] == 0 ? 5 : 4) * 8;
  auto bit = [&](size_t p) { return (nal[p / 8] >> (7 - p % 8)) & 1; };
  // An Exp-Golomb code has as many leading zeros as bits after its first one. For the bits 00101
  // there are two zeros, v grows from 1 to 2 to 5, and the result is 4. The loop relies on a set
  // bit being there, so the NAL must be a real slice.
  int zeros = 0;
  while (bit(pos) == 0) {
    zeros++;
    pos++;
  }
  pos++;
  uint32_t v = 1;
  for (int i = 0; i < zeros; i++) {
    v = (v << 1) | bit(pos++);
  }
  return v - 1;
}

// The first NAL unit of the given type; empty when there is none.
ByteVec FirstOfType(const std::vector<ByteVec> &nals, int type) {
  for (const ByteVec &n : nals) {
    if (qz264d_test::NalType(n) == type) {
      return n;
    }
  }
  return {};
}

// The statuses are dropped on purpose; the callers judge the result by dec->pictures and by the
// calls that follow.
void DecodeAll(TestDecoder *dec, const std::vector<ByteVec> &nals) {
  for (const ByteVec &n : nals) {
    dec->Decode(n);
  }
}

// The slices of the stream's second picture, and what comes before them.
struct LossSetup {
  std::vector<ByteVec> before;    // SPS, PPS, the first picture's slices
  std::vector<ByteVec> second;    // the second picture's four slices
  std::vector<ByteVec> third;
};

// Slices are assigned by counting, which holds for streams with exactly four slices per picture:
// slices 0 to 3 go to before, 4 to 7 to second and the rest to third. Units that are not slices go
// to before wherever they occur in the stream.
LossSetup SplitPictures(const std::vector<ByteVec> &s) {
  LossSetup l;
  int slice = 0;
  for (const ByteVec &n : s) {
    int t = qz264d_test::NalType(n);
    bool vcl = t == 1 || t == 5;
    if (!vcl || slice < 4) {
      l.before.push_back(n);
    } else if (slice < 8) {
      l.second.push_back(n);
    } else {
      l.third.push_back(n);
    }
    // Counted after the unit has been placed, so slice is the index of the current slice during
    // the tests above.
    slice += vcl ? 1 : 0;
  }
  return l;
}

// ---------------------------------------------------------------------------

TEST(DecoderCreateTest, ArgumentsAreChecked) {
  // A null log means that nothing may be logged, either because no log function was given or
  // because the argument record itself was unusable. The freeze row uses the interval 15 and so
  // also shows that 15 passes the interval check.
  struct Case {
    const char *name;
    bool nullSlot;
    bool nullParam;
    IQZ264D_INIT_PARAM param;
    uint32_t status;
    const char *log;
  } cases[] = {
      {"null slot", true, false, {1, 30, 0, qz264d_test::TestMalloc, qz264d_test::TestFree, qz264d_test::RecordLog},
       QZ264D_ERR_NULL_ARG, nullptr},
      {"null record", false, true, {}, QZ264D_ERR_NULL_ARG, nullptr},
      {"null log", false, false, {1, 30, 0, qz264d_test::TestMalloc, qz264d_test::TestFree, nullptr},
       QZ264D_ERR_NULL_LOG, nullptr},
      {"null malloc", false, false, {1, 30, 0, nullptr, qz264d_test::TestFree, qz264d_test::RecordLog},
       QZ264D_ERR_NULL_MALLOC, "IQZ264D_Create : pstInitParam->mallocFxn is NULL !\n"},
      {"null free", false, false, {1, 30, 0, qz264d_test::TestMalloc, nullptr, qz264d_test::RecordLog},
       QZ264D_ERR_NULL_FREE, "IQZ264D_Create : pstInitParam->freeFxn is NULL !\n"},
      {"interval 14", false, false, {1, 14, 0, qz264d_test::TestMalloc, qz264d_test::TestFree, qz264d_test::RecordLog},
       QZ264D_ERR_INTERVAL, "IQZ264D_Create : pstInitParam->iRsolutionInterval is less than 15 !\n"},
      {"freeze 2", false, false, {1, 15, 2, qz264d_test::TestMalloc, qz264d_test::TestFree, qz264d_test::RecordLog},
       QZ264D_ERR_FREEZE_FLAG, "IQZ264D_Create : pstInitParam->ifFreeze is should be 0  or 1 \n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The log book outlives the single rows, so the entries of channel 1, the channel number in
    // the records above, are cleared before each call.
    qz264d_test::LogBook()[1].clear();
    // A marker value rather than a null pointer: a failing create has to leave the caller's slot
    // as it was, and writing null into it would otherwise go unnoticed.
    IQZ264D_HANDLE h = reinterpret_cast<IQZ264D_HANDLE>(0x1234);
    uint32_t ret = IQZ264D_Create(c.nullSlot ? nullptr : &h, c.nullParam ? nullptr : &c.param);
    EXPECT_EQ(ret, c.status);
    EXPECT_EQ(h, reinterpret_cast<IQZ264D_HANDLE>(0x1234));
    const auto &log = qz264d_test::LogBook()[1];
    if (c.log == nullptr) {
      EXPECT_TRUE(log.empty());
    } else {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].first, QZ264D_LOG_ERROR);
      // The text is compared in full, including the line break at its end.
      EXPECT_EQ(log[0].second, c.log);
    }
  }
}

// An allocator that fails from a given call on and tracks what is live.
struct CountingAllocator {
  // Counts requests, but only while failFrom is not negative.
  static int calls;
  static int failFrom;  // -1: never
  static std::set<void *> live;
  static void *Malloc(uint32_t, uint32_t size) {
    // With failFrom 2 the calls 0 and 1 succeed, and call 2 and those after it fail. With -1 the
    // first condition ends the test before calls++ runs, so nothing is counted.
    if (failFrom >= 0 && calls++ >= failFrom) {
      return nullptr;
    }
    void *p = malloc(size);
    live.insert(p);
    return p;
  }
  static void Free(uint32_t, void *p) {
    // erase returns 0 for a pointer that is not in the set, so a double free or a foreign pointer
    // shows up here as a test failure.
    EXPECT_EQ(live.erase(p), 1u) << "free of a block not allocated";
    free(p);
  }
  // Forgets the tracked blocks without freeing them. Call it when no decoder made with this
  // allocator is alive, or its later frees would be reported as unknown blocks.
  static void Reset(int from) {
    calls = 0;
    failFrom = from;
    live.clear();
  }
};
int CountingAllocator::calls = 0;
int CountingAllocator::failFrom = -1;
std::set<void *> CountingAllocator::live;

TEST(DecoderCreateTest, AllocationFailureReleasesEverything) {
  IQZ264D_INIT_PARAM param = {3, 30, 0, CountingAllocator::Malloc, CountingAllocator::Free, qz264d_test::RecordLog};
  // Count the allocations of a successful creation, then fail each one.
  CountingAllocator::Reset(1 << 30);
  IQZ264D_HANDLE h = nullptr;
  ASSERT_EQ(IQZ264D_Create(&h, &param), QZ264D_OK);
  // The limit of 1 << 30 above is never reached in a creation but switches the counting on, which
  // -1 would not do.
  int needed = CountingAllocator::calls;
  // Guards the loop below: with a count of 0 it would pass without having tried a failure.
  ASSERT_GE(needed, 4);
  EXPECT_EQ(IQZ264D_Delete(h), QZ264D_OK);
  EXPECT_TRUE(CountingAllocator::live.empty());
  // Round k lets k allocations succeed and refuses the rest, so the release path is tried after
  // every possible number of successful allocations, from none to all but one.
  for (int k = 0; k < needed; k++) {
    SCOPED_TRACE("failing allocation " + std::to_string(k));
    CountingAllocator::Reset(k);
    IQZ264D_HANDLE slot = reinterpret_cast<IQZ264D_HANDLE>(0x99);
    EXPECT_EQ(IQZ264D_Create(&slot, &param), QZ264D_ERR_MEMORY);
    EXPECT_EQ(slot, reinterpret_cast<IQZ264D_HANDLE>(0x99));
    EXPECT_TRUE(CountingAllocator::live.empty());
  }
  // The allocator's state is static, so it is put back to not failing for the tests that run
  // later.
  CountingAllocator::Reset(-1);
}

TEST(DecoderCreateTest, AllocationFailureWhileDecodingIsStickyAndDeleteReleasesAll) {
  REQUIRE_STREAMS();
  IQZ264D_INIT_PARAM param = {4, 30, 0, CountingAllocator::Malloc, CountingAllocator::Free, qz264d_test::RecordLog};
  CountingAllocator::Reset(-1);
  IQZ264D_HANDLE h = nullptr;
  ASSERT_EQ(IQZ264D_Create(&h, &param), QZ264D_OK);
  IQZ264D_OUTARGS out{};
  size_t k = 0;
  // Feeds the units before the first IDR slice and leaves k at that slice, so that the parameter
  // sets are in place before memory runs out.
  for (; k < streams.single.size() && qz264d_test::NalType(streams.single[k]) != 5; k++) {
    ByteVec nal = streams.single[k];
    IQZ264D_INARGS in = {nal.data(), static_cast<int32_t>(nal.size()), 1};
    IQZ264D_Decode(h, &in, &out);
  }
  ASSERT_LT(k, streams.single.size());
  // calls is still 0 because nothing was counted with -1, so from here on each request fails.
  CountingAllocator::failFrom = 0;
  // The second round passes the same slice again: the failure has to be kept by the instance, not
  // just reported once.
  for (int round = 0; round < 2; round++) {
    ByteVec nal = streams.single[k];
    IQZ264D_INARGS in = {nal.data(), static_cast<int32_t>(nal.size()), 1};
    EXPECT_EQ(IQZ264D_Decode(h, &in, &out), QZ264D_ERR_MEMORY) << "round " << round;
  }
  // Taken after two failed calls and compared after a third one. An equal count shows that the
  // decoder fails from its own state without trying to allocate.
  int callsAfterFailure = CountingAllocator::calls;
  ByteVec nal = streams.single[k];
  IQZ264D_INARGS in = {nal.data(), static_cast<int32_t>(nal.size()), 1};
  IQZ264D_Decode(h, &in, &out);
  EXPECT_EQ(CountingAllocator::calls, callsAfterFailure) << "the allocator is not asked again";
  EXPECT_EQ(IQZ264D_Delete(h), QZ264D_OK);
  EXPECT_TRUE(CountingAllocator::live.empty());
  CountingAllocator::Reset(-1);
}

// A size change inside a picture whose macroblock records cannot be
// allocated: the picture's later slices fail instead of decoding into
// missing records.
TEST(DecoderCreateTest, AllocationFailureAtASizeChangeInsideAPicture) {
  REQUIRE_STREAMS();
  LossSetup l = SplitPictures(streams.slices4);
  // This SPS has the same id as the one in use but describes 352x288 instead of 320x240.
  ByteVec otherSps = FirstOfType(streams.other, 7);
  IQZ264D_INIT_PARAM param = {5, 30, 0, CountingAllocator::Malloc, CountingAllocator::Free, qz264d_test::RecordLog};
  CountingAllocator::Reset(-1);
  IQZ264D_HANDLE h = nullptr;
  ASSERT_EQ(IQZ264D_Create(&h, &param), QZ264D_OK);
  // Taking the unit by value gives each call its own writable copy, since the shared streams are
  // const.
  auto decode = [&](ByteVec nal) {
    IQZ264D_INARGS in = {nal.data(), static_cast<int32_t>(nal.size()), 1};
    IQZ264D_OUTARGS out{};
    return IQZ264D_Decode(h, &in, &out);
  };
  for (const ByteVec &n : l.before) {
    decode(n);
  }
  EXPECT_EQ(decode(l.second[0]), QZ264D_OK);
  EXPECT_EQ(decode(otherSps), QZ264D_OK);
  // Armed after the SPS has been accepted, so the failure falls on the slices that follow, which
  // need records for the new size.
  CountingAllocator::failFrom = 0;
  for (size_t i = 1; i < l.second.size(); i++) {
    EXPECT_EQ(decode(l.second[i]), QZ264D_ERR_MEMORY) << "slice " << i;
  }
  EXPECT_EQ(IQZ264D_Delete(h), QZ264D_OK);
  EXPECT_TRUE(CountingAllocator::live.empty());
  CountingAllocator::Reset(-1);
}

TEST(DecoderDecodeTest, HandleAndArgumentsAreChecked) {
  TestDecoder dec;
  ASSERT_EQ(dec.CreateStatus(), QZ264D_OK);
  ByteVec buf = {0, 0, 0, 1, 0x09, 0xF0};
  IQZ264D_INARGS in = {buf.data(), static_cast<int32_t>(buf.size()), 1};
  IQZ264D_OUTARGS out{};
  EXPECT_EQ(IQZ264D_Decode(nullptr, &in, &out), QZ264D_ERR_NULL_HANDLE);
  EXPECT_EQ(IQZ264D_Delete(nullptr), QZ264D_ERR_NULL_HANDLE);

  // A foreign record whose tag is not the decoder's.
  std::vector<uint8_t> foreign(sizeof(QZ264D_DECODER), 0);
  EXPECT_EQ(IQZ264D_Decode(foreign.data(), &in, &out), QZ264D_ERR_BAD_HANDLE);
  EXPECT_EQ(IQZ264D_Delete(foreign.data()), QZ264D_ERR_BAD_HANDLE);

  struct Case {
    const char *name;
    bool nullIn, nullOut, nullStream;
    uint32_t status;
    const char *log;
  } cases[] = {
      {"null input", true, false, false, QZ264D_ERR_NULL_ARG, "IQZ264D_Decode : pstInArgs is NULL !"},
      {"null output", false, true, false, QZ264D_ERR_NULL_ARG, "IQZ264D_Decode : pstOutArgs is NULL !"},
      {"null stream", false, false, true, QZ264D_ERR_NULL_STREAM, "IQZ264D_Decode : pstInArgs->pStream is NULL !"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy per row keeps the null stream pointer of one row out of the next.
    IQZ264D_INARGS args = in;
    if (c.nullStream) {
      args.pStream = nullptr;
    }
    EXPECT_EQ(IQZ264D_Decode(dec.Handle(), c.nullIn ? nullptr : &args, c.nullOut ? nullptr : &out), c.status);
    EXPECT_TRUE(dec.Logged(QZ264D_LOG_ERROR, c.log));
  }
}

TEST(DecoderDecodeTest, ShortBuffers) {
  // The first two rows share a status, so their messages tell the checks apart: five bytes fail on
  // the size of the buffer, while six bytes ending in a zero pass that check and fail in a later
  // one. Neither consumes anything.
  struct Case {
    const char *name;
    ByteVec buf;
    uint32_t status;
    uint32_t consumed;
    const char *log;
  } cases[] = {
      {"5 bytes", {0, 0, 0, 1, 0x09}, QZ264D_ERR_STREAM_SHORT, 0,
       "IQZ264D_Decode : pstInArgs->iStreamSize is too small !"},
      {"4-byte start code, header and a zero byte", {0, 0, 0, 1, 0x09, 0x00}, QZ264D_ERR_STREAM_SHORT, 0,
       "IQZ264D_Decode : StreamSize is too small !"},
      {"4-byte start code and a 2-byte access unit delimiter", {0, 0, 0, 1, 0x09, 0xF0}, QZ264D_OK, 6, nullptr},
      {"no start code", {1, 2, 3, 4, 5, 6, 7}, QZ264D_ERR_NAL_SKIPPED, 7, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new decoder per row, so that a message logged by an earlier row cannot satisfy the check
    // of a later one.
    TestDecoder dec;
    uint32_t ret = dec.Decode(c.buf);
    EXPECT_EQ(ret, c.status);
    EXPECT_EQ(dec.Out().uiBytesConsumed, c.consumed);
    EXPECT_EQ(dec.Out().bFrameOut, 0u);
    if (c.log != nullptr) {
      EXPECT_TRUE(dec.Logged(QZ264D_LOG_ERROR, c.log));
    }
  }
}

TEST(DecoderDecodeTest, NonVclUnitsAreSkippedWithoutPicture) {
  TestDecoder dec;
  // The rows with a 3-byte start code end in a zero byte that brings them to six bytes, the
  // shortest length that is not refused as too small. That byte still counts as consumed.
  struct Case {
    const char *name;
    ByteVec buf;
    uint32_t status;
    uint32_t type;
  } cases[] = {
      {"SEI", {0, 0, 0, 1, 0x06, 0x05, 0x01, 0xAA, 0x80}, QZ264D_OK, 6},
      {"access unit delimiter", {0, 0, 1, 0x09, 0xF0, 0x00}, QZ264D_OK, 9},
      {"end of sequence", {0, 0, 1, 0x0A, 0x80, 0x00}, QZ264D_OK, 10},
      {"type 13 without reference", {0, 0, 1, 0x0D, 0x80, 0x00}, QZ264D_ERR_NAL_SKIPPED, 13},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dec.Decode(c.buf), c.status);
    EXPECT_EQ(dec.Out().bFrameOut, 0u);
    EXPECT_EQ(dec.Out().uiNalType, c.type);
    EXPECT_EQ(dec.Out().uiBytesConsumed, c.buf.size());
  }
  // One decoder serves the whole table, so this covers every row, including the skipped type 13.
  EXPECT_TRUE(dec.Log().empty());
}

TEST(DecoderDecodeTest, SlicesNeedParameterSets) {
  REQUIRE_STREAMS();
  ByteVec sps = FirstOfType(streams.single, 7);
  ByteVec pps = FirstOfType(streams.single, 8);
  ByteVec pslice = FirstOfType(streams.single, 1);
  ASSERT_FALSE(sps.empty() || pps.empty() || pslice.empty());
  TestDecoder dec;
  // The same P slice is sent twice to show the order of the checks: first the SPS is missing,
  // then, with an SPS but no PPS, the PPS.
  EXPECT_EQ(dec.Decode(pslice), QZ264D_ERR_NO_SPS);
  // The unit type is reported even when the call fails.
  EXPECT_EQ(dec.Out().uiNalType, 1u);
  EXPECT_EQ(dec.Decode(sps), QZ264D_OK);
  EXPECT_EQ(dec.Out().uiWidth, 320u);
  EXPECT_EQ(dec.Out().uiHeight, 240u);
  EXPECT_EQ(dec.Out().uiProfile, 66u);
  // An SPS call already fills in the size, the profile and an IDR frame type, although no picture
  // comes out with it.
  EXPECT_EQ(dec.Out().eFrameType, IQZ264D_FRAME_TYPE_IDR);
  EXPECT_EQ(dec.Decode(pslice), QZ264D_ERR_NO_PPS);
}

TEST(DecoderDecodeTest, WeightedPredictionIsRefused) {
  REQUIRE_STREAMS();
  TestDecoder dec;
  bool sawPps = false;
  for (const ByteVec &n : streams.weightp) {
    uint32_t ret = dec.Decode(n);
    if (qz264d_test::NalType(n) == 8) {
      sawPps = true;
      // The refusal comes with the PPS, before any slice is seen. The later slices then yield no
      // picture, as the last check shows.
      EXPECT_EQ(ret, QZ264D_ERR_WEIGHTED_PRED);
    }
  }
  // Without this a stream that has no PPS would pass the loop unchecked.
  EXPECT_TRUE(sawPps);
  EXPECT_TRUE(dec.pictures.empty());
}

TEST(DecoderDecodeTest, SequenceLimits) {
  // The SPS values are profile, level, id, width and height in macroblocks; the rest keep their
  // defaults. The pair 120x75 and 121x75 sits on both sides of the width limit, 1920 and 1936
  // samples.
  struct Case {
    const char *name;
    SpsFields sps;
    uint32_t status;
  } cases[] = {
      {"120x75 macroblocks", {66, 40, 0, 120, 75}, QZ264D_OK},
      {"121x75 macroblocks", {66, 40, 0, 121, 75}, QZ264D_ERR_PIC_SIZE},
      {"one macroblock wide", {66, 30, 0, 1, 20}, QZ264D_ERR_PIC_SIZE},
      {"profile 88", {88, 30, 0, 4, 3}, QZ264D_ERR_PROFILE},
      {"profile 100", {100, 30, 0, 4, 3}, QZ264D_OK},
      {"level 52", {66, 52, 0, 4, 3}, QZ264D_ERR_LEVEL},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TestDecoder dec;
    EXPECT_EQ(dec.Decode(MakeSps(c.sps)), c.status);
    if (c.status == QZ264D_OK) {
      EXPECT_EQ(dec.Out().uiWidth, 16 * c.sps.widthMbs);
      EXPECT_EQ(dec.Out().uiHeight, 16 * c.sps.heightMbs);
      // The stride is 64 bytes more than the width, so 4 macroblocks give 64 + 64 = 128. Readers
      // of the planes have to step by the stride, not by the width.
      EXPECT_EQ(dec.Out().uiStride, 16 * c.sps.widthMbs + 64);
    }
  }
}

TEST(DecoderDecodeTest, SingleNalModeLeavesTheCallersBytes) {
  // A large offset_for_non_ref_pic puts zero bytes, and so escapes, into the SPS.
  SpsFields f;
  f.pocType = 1;
  // As a signed Exp-Golomb code this is 25 zero bits, a one and 25 more zero bits. A run of 25
  // zero bits covers at least two whole zero bytes wherever it starts.
  f.offsetForNonRefPic = 1 << 24;
  ByteVec sps = MakeSps(f);
  bool escaped = false;
  // Starting at 6 makes the first byte looked at number 4, the header, so the zeros of the start
  // code are not mistaken for an escape.
  for (size_t i = 6; i + 2 < sps.size(); i++) {
    escaped |= sps[i - 2] == 0 && sps[i - 1] == 0 && sps[i] == 3;
  }
  // Without an escape byte in the SPS neither block below would show a difference between the two
  // modes.
  ASSERT_TRUE(escaped);
  {
    TestDecoder dec;
    ByteVec buf = sps;
    // The third member selects the mode: 1 for a buffer that holds a single unit, 0 for a buffer
    // in which the decoder looks for the end of the unit itself.
    IQZ264D_INARGS in = {buf.data(), static_cast<int32_t>(buf.size()), 1};
    IQZ264D_OUTARGS out{};
    EXPECT_EQ(IQZ264D_Decode(dec.Handle(), &in, &out), QZ264D_OK);
    EXPECT_EQ(buf, sps);
    EXPECT_EQ(out.uiBytesConsumed, sps.size());
  }
  {
    TestDecoder dec;
    ByteVec buf = sps;
    // In buffer mode a unit ends at the next start code, so a second unit has to follow the SPS.
    ByteVec next = {0, 0, 0, 1, 0x09, 0xF0};
    buf.insert(buf.end(), next.begin(), next.end());
    IQZ264D_INARGS in = {buf.data(), static_cast<int32_t>(buf.size()), 0};
    IQZ264D_OUTARGS out{};
    EXPECT_EQ(IQZ264D_Decode(dec.Handle(), &in, &out), QZ264D_OK);
    // Here the decoder removes the escapes inside the caller's buffer, so the bytes of a unit
    // cannot be passed in a second time after such a call.
    EXPECT_NE(ByteVec(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(sps.size())), sps);
    // The count is the length before the escapes were removed, which leads the caller to the next
    // start code.
    EXPECT_EQ(out.uiBytesConsumed, sps.size());
    EXPECT_EQ(out.uiNalType, 7u);
  }
}

TEST(DecoderDecodeTest, BufferModeNeedsTwoStartCodes) {
  TestDecoder dec;
  // Without a start code 10 - 3 = 7 bytes are consumed; the last three stay, since a start code
  // could begin in them. With a single start code just the byte before it goes, so the unit can be
  // passed in again once more data has arrived.
  struct Case {
    const char *name;
    ByteVec buf;
    uint32_t status;
    uint32_t consumed;
  } cases[] = {
      {"no start code", {5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, QZ264D_ERR_NAL_SKIPPED, 7},
      {"one start code", {0xAA, 0, 0, 1, 0x09, 0xF0, 0x11}, QZ264D_ERR_NAL_SKIPPED, 1},
      {"leading byte, two units", {0xAA, 0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x09, 0xF0}, QZ264D_OK, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dec.Decode(c.buf, 0), c.status);
    EXPECT_EQ(dec.Out().uiBytesConsumed, c.consumed);
  }
}

// The whole stream handed over as one buffer, decoded in place unit by unit
// (a start code closes the last unit), gives the pictures of the
// single-unit mode.
TEST(DecoderDecodeTest, BufferModeDecodesAStreamLikeSingleUnits) {
  REQUIRE_STREAMS();
  TestDecoder single;
  for (const ByteVec &n : qz264d_test::SplitNals(streams.mainStream)) {
    single.Decode(n);
  }
  ASSERT_EQ(single.pictures.size(), 4u);
  // A copy, because the buffer mode changes the bytes it decodes.
  ByteVec buf = streams.mainStream;
  const ByteVec closing = {0, 0, 0, 1, 0x09, 0xF0};
  buf.insert(buf.end(), closing.begin(), closing.end());
  TestDecoder inPlace;
  size_t pos = 0;
  int calls = 0;
  // The limit of 100 calls keeps a decoder that makes hardly any progress from stalling the test
  // run.
  while (pos < buf.size() && calls++ < 100) {
    IQZ264D_INARGS in = {buf.data() + pos, static_cast<int32_t>(buf.size() - pos), 0};
    IQZ264D_OUTARGS out{};
    uint32_t ret = IQZ264D_Decode(inPlace.Handle(), &in, &out);
    if (ret == QZ264D_OK && out.bFrameOut) {
      EXPECT_EQ(out.uiWidth, 320u);
      inPlace.pictures.push_back({});
      // Just the luma plane is gathered, row by row because the rows are a stride apart. The
      // comparison below therefore covers the luma at the start of the other decoder's yuv data.
      ByteVec &y = inPlace.pictures.back().yuv;
      for (uint32_t r = 0; r < out.uiHeight; r++) {
        y.insert(y.end(), out.pY + r * out.uiStride, out.pY + r * out.uiStride + out.uiWidth);
      }
    }
    // With nothing consumed the next call would get the same input again, so the loop has to end
    // here.
    if (out.uiBytesConsumed == 0) {
      break;
    }
    pos += out.uiBytesConsumed;
  }
  ASSERT_EQ(inPlace.pictures.size(), single.pictures.size());
  for (size_t i = 0; i < single.pictures.size(); i++) {
    const ByteVec &y = inPlace.pictures[i].yuv;
    EXPECT_TRUE(std::equal(y.begin(), y.end(), single.pictures[i].yuv.begin())) << "picture " << i;
  }
}

// A lost reference picture leaves a frame_num gap: the next picture is still
// decoded; in the freeze mode the instance then waits for an IDR picture.
TEST(DecoderDecodeTest, FrameNumGap) {
  REQUIRE_STREAMS();
  // The stream keeps one reference, so the picture after the lost one has lost its reference. Of
  // four pictures three remain; in freeze mode the first of the two P pictures still comes out and
  // the second is skipped, leaving two.
  struct Case {
    const char *name;
    uint32_t freeze;
    uint32_t lastStatus;
    size_t pictures;
  } cases[] = {
      {"concealing", 0, QZ264D_OK, 3},
      {"freeze", 1, QZ264D_ERR_NAL_SKIPPED, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TestDecoder dec(11, c.freeze);
    std::vector<uint32_t> statuses;
    int pictureSlices = 0;
    for (const ByteVec &n : streams.ref1) {
      int t = qz264d_test::NalType(n);
      // The left condition keeps units that are not slices out of the count. Slice 0 is the IDR
      // picture and slice 1 the first P picture, which is dropped.
      if ((t == 1 || t == 5) && pictureSlices++ == 1) {
        continue;  // the first P picture is lost
      }
      uint32_t ret = dec.Decode(n);
      if (t == 1) {
        statuses.push_back(ret);
      }
    }
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0], QZ264D_OK);
    EXPECT_EQ(statuses[1], c.lastStatus);
    EXPECT_EQ(dec.pictures.size(), c.pictures);
  }
}

TEST(DecoderDecodeTest, UnhandledReferenceUnitWaitsForIdr) {
  REQUIRE_STREAMS();
  TestDecoder dec;
  const std::vector<ByteVec> &s = streams.single;
  size_t k = 0;
  // SPS, PPS, the IDR picture.
  for (; k < s.size(); k++) {
    dec.Decode(s[k]);
    if (qz264d_test::NalType(s[k]) == 5) {
      // Step past the IDR slice, so the loop further down starts at the first unit after it.
      k++;
      break;
    }
  }
  ASSERT_EQ(dec.pictures.size(), 1u);
  // 0x6D is type 13 with nal_ref_idc 3. The same type with nal_ref_idc 0 is skipped without
  // effect; here a reference may have been lost, so the P slices that follow are refused as well.
  EXPECT_EQ(dec.Decode({0, 0, 1, 0x6D, 0x80, 0x00}), QZ264D_ERR_NAL_SKIPPED);
  EXPECT_TRUE(dec.Logged(QZ264D_LOG_WARNING, "IQZ264D_Decode :ref nal type err,waiting for I slice!") ||
              dec.Logged(QZ264D_LOG_ERROR, "IQZ264D_Decode :ref nal type err,waiting for I slice!"));
  size_t pSlices = 0;
  for (; k < s.size(); k++) {
    if (qz264d_test::NalType(s[k]) == 1) {
      EXPECT_EQ(dec.Decode(s[k]), QZ264D_ERR_NAL_SKIPPED);
      pSlices++;
    }
  }
  EXPECT_GE(pSlices, 2u);
  EXPECT_EQ(dec.pictures.size(), 1u);
  // An SPS ends the wait.
  EXPECT_EQ(dec.Decode(FirstOfType(s, 7)), QZ264D_OK);
  // The PPS from the beginning is still in force; it is not sent again.
  EXPECT_EQ(dec.Decode(FirstOfType(s, 5)), QZ264D_OK);
  EXPECT_EQ(dec.pictures.size(), 2u);
}

TEST(DecoderDecodeTest, PicturesComeOutInTheCallOfTheirLastSlice) {
  REQUIRE_STREAMS();
  TestDecoder dec;
  std::vector<uint32_t> sliceResults;
  std::vector<uint32_t> frameOut;
  std::vector<int> types;
  for (const ByteVec &n : streams.slices4) {
    uint32_t ret = dec.Decode(n);
    int t = qz264d_test::NalType(n);
    if (t == 1 || t == 5) {
      sliceResults.push_back(ret);
      frameOut.push_back(dec.Out().bFrameOut);
      types.push_back(t);
    }
  }
  ASSERT_EQ(sliceResults.size(), 12u);
  for (size_t i = 0; i < sliceResults.size(); i++) {
    SCOPED_TRACE("slice " + std::to_string(i));
    EXPECT_EQ(sliceResults[i], QZ264D_OK);
    // With four slices per picture the output falls on the slices 3, 7 and 11.
    EXPECT_EQ(frameOut[i], i % 4 == 3 ? 1u : 0u);
  }
  ASSERT_EQ(dec.pictures.size(), 3u);
  // x264 without B pictures counts pictures with order-count type 2.
  for (size_t i = 0; i < 3; i++) {
    // Order-count type 2 follows the decoding order in steps of two for reference pictures, giving
    // 0, 2 and 4.
    EXPECT_EQ(dec.pictures[i].poc, static_cast<int32_t>(2 * i));
    EXPECT_EQ(dec.pictures[i].type, i == 0 ? IQZ264D_FRAME_TYPE_IDR : IQZ264D_FRAME_TYPE_P);
  }
}

TEST(DecoderSliceLossTest, LostMiddleSliceIsConcealedFromTheReference) {
  REQUIRE_STREAMS();
  LossSetup l = SplitPictures(streams.slices4);
  ASSERT_EQ(l.second.size(), 4u);
  TestDecoder dec;
  DecodeAll(&dec, l.before);
  ASSERT_EQ(dec.pictures.size(), 1u);
  // Slice 2 is left out. The gap shows when slice 3 arrives, and that call conceals it, finishes
  // the picture and still returns QZ264D_OK.
  EXPECT_EQ(dec.Decode(l.second[0]), QZ264D_OK);
  EXPECT_EQ(dec.Decode(l.second[1]), QZ264D_OK);
  EXPECT_EQ(dec.Decode(l.second[3]), QZ264D_OK);
  EXPECT_EQ(dec.Out().bFrameOut, 1u);
  EXPECT_TRUE(dec.Logged(QZ264D_LOG_WARNING, "DecodeSlice : mb_idx is not continuous!"));
  ASSERT_EQ(dec.pictures.size(), 2u);

  // The lost macroblocks are the co-located ones of the reference picture.
  uint32_t from = FirstMb(l.second[2]);
  uint32_t to = FirstMb(l.second[3]);
  const ByteVec &ref = dec.pictures[0].yuv;
  const ByteVec &cur = dec.pictures[1].yuv;
  const uint32_t w = 320, mbw = 20;
  for (uint32_t a = from; a < to; a++) {
    uint32_t mx = a % mbw, my = a / mbw;
    for (uint32_t y = 0; y < 16; y++) {
      // Byte offset of one 16-sample luma row. Macroblock 45 has mx 5 and my 2, so its top row
      // starts at 32 * 320 + 80 = 10320.
      size_t row = (my * 16 + y) * w + mx * 16;
      ASSERT_EQ(ByteVec(cur.begin() + row, cur.begin() + row + 16), ByteVec(ref.begin() + row, ref.begin() + row + 16))
          << "macroblock " << a << " row " << y;
    }
  }
}

TEST(DecoderSliceLossTest, LostLastSliceIsConcealedWhenTheNextPictureBegins) {
  REQUIRE_STREAMS();
  LossSetup l = SplitPictures(streams.slices4);
  ASSERT_EQ(l.third.size(), 4u);
  // A decode without losses, used as the yardstick for the third picture.
  TestDecoder full;
  DecodeAll(&full, l.before);
  DecodeAll(&full, l.second);
  DecodeAll(&full, l.third);
  ASSERT_EQ(full.pictures.size(), 3u);
  TestDecoder dec;
  DecodeAll(&dec, l.before);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(dec.Decode(l.second[i]), QZ264D_OK);
  }
  // The second picture stays open: nothing has told the decoder yet that its last slice will not
  // come.
  EXPECT_EQ(dec.pictures.size(), 1u);
  // The first slice of the third picture completes the second one and is
  // decoded itself.
  EXPECT_EQ(dec.Decode(l.third[0]), QZ264D_OK);
  EXPECT_EQ(dec.Out().bFrameOut, 1u);
  EXPECT_EQ(dec.Out().eFrameType, IQZ264D_FRAME_TYPE_P);
  EXPECT_EQ(dec.pictures.size(), 2u);
  EXPECT_TRUE(dec.Logged(QZ264D_LOG_WARNING, "DecodeSlice : mb_idx is not continuous!"));
  for (int i = 1; i < 4; i++) {
    EXPECT_EQ(dec.Decode(l.third[i]), QZ264D_OK);
  }
  ASSERT_EQ(dec.pictures.size(), 3u);
  // Without deblocking the third picture's first slice is exactly the
  // full decode's where it predicts from the second picture's decoded part.
  const uint32_t end = FirstMb(l.third[1]);
  const uint32_t w = 320, mbw = 20;
  size_t same = 0;
  for (uint32_t a = 0; a < end; a++) {
    uint32_t mx = a % mbw, my = a / mbw;
    bool equal = true;
    for (uint32_t y = 0; y < 16 && equal; y++) {
      size_t row = (my * 16 + y) * w + mx * 16;
      equal = std::equal(dec.pictures[2].yuv.begin() + row, dec.pictures[2].yuv.begin() + row + 16,
                         full.pictures[2].yuv.begin() + row);
    }
    same += equal ? 1 : 0;
  }
  // More than half is asked for, not equality, because macroblocks that predict from the concealed
  // part of the second picture may differ.
  EXPECT_GT(same, end / 2) << same << " of " << end << " macroblocks of the first slice as in the full decode";
}

// An SPS of another size (under another id) between two slices of one
// picture: the remaining slices of that picture fail.
// A picture finished because the next one began, when the slice that began
// it also finished that one: the second picture waits for the next call.
TEST(DecoderSliceLossTest, SecondPictureOfACallComesOutInTheNextCall) {
  REQUIRE_STREAMS();
  LossSetup l = SplitPictures(streams.slices4);
  ASSERT_EQ(l.third.size(), 4u);
  struct Case {
    const char *name;
    bool bySlice;  // the next call is a slice (else the end of the stream)
  } cases[] = {{"the next slice", true}, {"the end of the stream", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TestDecoder dec;
    DecodeAll(&dec, l.before);
    // Two of the four slices are enough to leave the second picture open with its lower part
    // missing.
    EXPECT_EQ(dec.Decode(l.second[0]), QZ264D_OK);
    EXPECT_EQ(dec.Decode(l.second[1]), QZ264D_OK);
    ASSERT_EQ(dec.pictures.size(), 1u);
    // The third picture's last slice alone: it finishes the second picture,
    // and its own picture (the rest concealed).
    EXPECT_EQ(dec.Decode(l.third[3]), QZ264D_OK);
    // Two pictures were finished by that one call, but a call hands out one; the older comes first
    // and the other is held back.
    ASSERT_EQ(dec.pictures.size(), 2u);
    EXPECT_EQ(dec.pictures[1].poc, 2);
    // The SPS is no slice: nothing comes out with it.
    EXPECT_EQ(dec.Decode(FirstOfType(l.before, 7)), QZ264D_OK);
    EXPECT_EQ(dec.Out().bFrameOut, 0u);
    if (c.bySlice) {
      // This is the first of the IDR picture's four slices, so the picture that comes out cannot
      // be the new one; it is the one held back.
      EXPECT_EQ(dec.Decode(FirstOfType(l.before, 5)), QZ264D_OK);  // a new IDR picture
    } else {
      EXPECT_EQ(dec.Flush(), QZ264D_OK);
    }
    EXPECT_EQ(dec.Out().bFrameOut, 1u);
    ASSERT_EQ(dec.pictures.size(), 3u);
    EXPECT_EQ(dec.pictures[2].poc, 4);
    EXPECT_EQ(dec.pictures[2].type, IQZ264D_FRAME_TYPE_P);
  }
}

// This and the next allocator fill new memory with opposite patterns. Decoding the same stream
// with both shows whether any output depends on memory that was not set.
void *ZeroFilledMalloc(uint32_t, uint32_t size) { return calloc(1, size); }
void *OnesFilledMalloc(uint32_t, uint32_t size) {
  void *p = malloc(size);
  if (p != nullptr) {
    memset(p, 0xFF, size);
  }
  return p;
}

// The end-of-stream call: iStreamSize 0, with or without a buffer.
TEST(DecoderDecodeTest, EndOfStreamCallReturnsTheLastPicture) {
  TestDecoder fresh;
  EXPECT_EQ(fresh.Flush(), QZ264D_OK);
  EXPECT_EQ(fresh.Out().bFrameOut, 0u);
  EXPECT_EQ(fresh.Out().uiBytesConsumed, 0u);
  // The value reported when the call had no NAL unit to look at.
  EXPECT_EQ(fresh.Out().uiNalType, 0xFFFFFFFFu);
  ByteVec buf(8, 0);
  IQZ264D_INARGS in = {buf.data(), 0, 1};
  IQZ264D_OUTARGS out{};
  EXPECT_EQ(IQZ264D_Decode(fresh.Handle(), &in, &out), QZ264D_OK);
  EXPECT_EQ(out.bFrameOut, 0u);
  // A null stream pointer is accepted together with size 0, but not with a size that promises
  // data.
  in.iStreamSize = 6;
  in.pStream = nullptr;
  EXPECT_EQ(IQZ264D_Decode(fresh.Handle(), &in, &out), QZ264D_ERR_NULL_STREAM);

  // An IDR picture of four I_PCM macroblocks whose slice ends inside the
  // third: that macroblock is a stream error, the third and fourth are
  // concealed from the row above when the stream ends; nothing of them
  // depends on what the allocator's memory held.
  SpsFields sps;
  sps.widthMbs = 2;
  sps.heightMbs = 2;
  SliceFields f;
  f.pcmMbs = 4;
  f.pcmValue = 77;
  ByteVec slice = MakeSliceHeader(f);
  // Removes the trailing byte, the fourth macroblock of 386 bytes and 113 bytes of the third, so
  // the cut falls within the third one's samples.
  slice.resize(slice.size() - 500);
  std::vector<ByteVec> pictures;
  for (QZ264D_MALLOC_FXN alloc : {ZeroFilledMalloc, OnesFilledMalloc}) {
    TestDecoder dec(12, 0, alloc);
    ASSERT_EQ(dec.Decode(MakeSps(sps)), QZ264D_OK);
    ASSERT_EQ(dec.Decode(MakePps()), QZ264D_OK);
    // The damaged slice is reported as a warning and the picture stays open, since later slices
    // could still fill it.
    EXPECT_EQ(dec.Decode(slice), QZ264D_WARN_CONCEALED);
    EXPECT_TRUE(dec.Logged(QZ264D_LOG_WARNING, "DecodeIntraMbCavlc : pcm samples can't be decoded!"));
    EXPECT_TRUE(dec.pictures.empty());
    EXPECT_EQ(dec.Flush(), QZ264D_OK);
    ASSERT_EQ(dec.pictures.size(), 1u);
    EXPECT_EQ(dec.pictures[0].type, IQZ264D_FRAME_TYPE_IDR);
    // A second end-of-stream call returns no picture again, so callers may repeat it.
    EXPECT_EQ(dec.Flush(), QZ264D_OK);
    EXPECT_EQ(dec.pictures.size(), 1u);
    pictures.push_back(dec.pictures[0].yuv);
  }
  EXPECT_EQ(pictures[0], pictures[1]);
  // The two upper macroblocks were decoded as 77 and the lower two copied from them, so the whole
  // 32x32 luma plane has that value.
  EXPECT_EQ(std::count(pictures[0].begin(), pictures[0].begin() + 32 * 32, 77), 32 * 32);
}

// An incomplete picture followed by an IDR picture of another size (an SPS
// under the same id in between): the incomplete picture is returned at its
// own size, its planes intact although the new sequence releases every
// frame store in the same call; the IDR picture follows in the next call.
TEST(DecoderSliceLossTest, IncompletePictureBeforeASequenceChangeIsReturned) {
  REQUIRE_STREAMS();
  LossSetup l = SplitPictures(streams.slices4);
  TestDecoder dec;
  DecodeAll(&dec, l.before);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(dec.Decode(l.second[i]), QZ264D_OK);
  }
  ASSERT_EQ(dec.pictures.size(), 1u);
  std::vector<ByteVec> next;
  // Takes the parameter sets and the IDR picture of the other stream and leaves its P picture out,
  // so that the IDR picture is the last thing decoded.
  for (const ByteVec &n : streams.other) {
    const int t = qz264d_test::NalType(n);
    if (t == 7 || t == 8 || t == 5) {
      next.push_back(n);  // SPS, PPS, the IDR picture
    }
  }
  ASSERT_EQ(next.size(), 3u);
  EXPECT_EQ(dec.Decode(next[0]), QZ264D_OK);
  EXPECT_EQ(dec.Decode(next[1]), QZ264D_OK);
  // This call both returns the old picture and decodes the new one, which waits for the
  // end-of-stream call below.
  EXPECT_EQ(dec.Decode(next[2]), QZ264D_OK);
  ASSERT_EQ(dec.pictures.size(), 2u);
  EXPECT_EQ(dec.pictures[1].width, 320u);
  EXPECT_EQ(dec.pictures[1].height, 240u);
  EXPECT_EQ(dec.pictures[1].type, IQZ264D_FRAME_TYPE_P);
  // Its decoded slices are those of the full decode (no deblocking).
  TestDecoder full;
  DecodeAll(&full, l.before);
  DecodeAll(&full, l.second);
  ASSERT_EQ(full.pictures.size(), 2u);
  // Whole macroblock rows covered by the first two slices, in sample rows. The integer division
  // drops a row begun partway: a first macroblock of 150 would give 150 / 20 = 7 rows, or 112
  // sample rows.
  const size_t decodedRows = FirstMb(l.second[2]) / 20 * 16;
  EXPECT_TRUE(std::equal(full.pictures[1].yuv.begin(), full.pictures[1].yuv.begin() + decodedRows * 320,
                         dec.pictures[1].yuv.begin()));
  EXPECT_EQ(dec.Flush(), QZ264D_OK);
  ASSERT_EQ(dec.pictures.size(), 3u);
  EXPECT_EQ(dec.pictures[2].width, 352u);
  EXPECT_EQ(dec.pictures[2].type, IQZ264D_FRAME_TYPE_IDR);
}

TEST(DecoderSliceLossTest, NewPictureSizeInsideAPictureFailsItsRemainingSlices) {
  REQUIRE_STREAMS();
  LossSetup l = SplitPictures(streams.slices4);
  // An SPS with id 1, which the PPS in use does not refer to. It still ends the picture being
  // decoded, because its size differs.
  ByteVec sps1 = FirstOfType(streams.otherId1, 7);
  ASSERT_FALSE(sps1.empty());
  TestDecoder dec;
  DecodeAll(&dec, l.before);
  EXPECT_EQ(dec.Decode(l.second[0]), QZ264D_OK);
  EXPECT_EQ(dec.Decode(sps1), QZ264D_OK);
  EXPECT_EQ(dec.Out().uiWidth, 352u);
  EXPECT_EQ(dec.Decode(l.second[1]), QZ264D_ERR_NAL_SKIPPED);
  EXPECT_EQ(dec.Decode(l.second[2]), QZ264D_ERR_NAL_SKIPPED);
  EXPECT_EQ(dec.Decode(l.second[3]), QZ264D_ERR_NAL_SKIPPED);
  // The interrupted picture does not come out; the one counted here is the IDR picture decoded
  // before.
  EXPECT_EQ(dec.pictures.size(), 1u);
}

// Any one slice of a CABAC stream lost: every call conceals or decodes, and
// every picture comes out, the last one at the end of the stream.
TEST(DecoderSliceLossTest, AnySingleLostSliceIsConcealed) {
  REQUIRE_STREAMS();
  std::vector<ByteVec> nals = qz264d_test::SplitNals(streams.mainStream);
  std::vector<size_t> slices;
  for (size_t k = 0; k < nals.size(); k++) {
    int t = qz264d_test::NalType(nals[k]);
    if (t == 1 || t == 5) {
      slices.push_back(k);
    }
  }
  // Four pictures of two slices each.
  ASSERT_EQ(slices.size(), 8u);
  // Starts at 1, so the first slice of the stream is kept and the decoder has a beginning to work
  // from.
  for (size_t lost = 1; lost < slices.size(); lost++) {
    SCOPED_TRACE("slice " + std::to_string(lost) + " lost");
    TestDecoder dec;
    for (size_t k = 0; k < nals.size(); k++) {
      if (k == slices[lost]) {
        continue;
      }
      uint32_t ret = dec.Decode(nals[k]);
      EXPECT_TRUE(ret == QZ264D_OK || ret == QZ264D_WARN_CONCEALED) << "NAL " << k << std::hex << " 0x" << ret;
    }
    // A loss inside the stream is made good as soon as a later slice arrives. If the very last
    // slice is missing, no such slice comes and the fourth picture waits for the flush.
    EXPECT_EQ(dec.pictures.size(), lost == slices.size() - 1 ? 3u : 4u);
    EXPECT_EQ(dec.Flush(), QZ264D_OK);
    EXPECT_EQ(dec.pictures.size(), 4u);
    EXPECT_EQ(dec.Flush(), QZ264D_OK);  // nothing more
    EXPECT_EQ(dec.Out().bFrameOut, 0u);
    EXPECT_EQ(dec.pictures.size(), 4u);
  }
}

TEST(DecoderSliceLossTest, FreezeModeRefusesAGap) {
  REQUIRE_STREAMS();
  LossSetup l = SplitPictures(streams.slices4);
  TestDecoder dec(9, 1);
  DecodeAll(&dec, l.before);
  EXPECT_EQ(dec.Decode(l.second[0]), QZ264D_OK);
  // The same kind of gap is concealed with a warning when freeze, the second constructor argument,
  // is 0. Here it fails the slice and is logged as an error.
  EXPECT_EQ(dec.Decode(l.second[2]), QZ264D_ERR_STREAM);
  EXPECT_TRUE(dec.Logged(QZ264D_LOG_ERROR, "DecodeSlice : mb_idx is not continuous!"));
}

TEST(DecoderSliceHeaderTest, HeaderChecks) {
  // The rows fill SliceFields by position. All of them expect the same status, so the logged text
  // is what proves that the intended check refused the slice.
  struct Case {
    const char *name;
    SliceFields slice;
    // The default list length in the PPS. The two P rows ask for two entries against
    // num_ref_frames 1, once through this default and once through the override in the slice
    // header.
    uint32_t ppsRefIdxMinus1;
    const char *log;
  } cases[] = {
      {"IDR with frame_num 3", {true, 7, 0, 0, 3}, 0, "DecodeSliceHeader1 : frame_num must be 0 when idr slice!"},
      {"B slice", {true, 6}, 0, "DecodeSliceHeader1 : slice_type is not i or p slice!"},
      {"unknown PPS", {true, 7, 0, 5}, 0, "DecodeSliceHeader1 : pps_id exceeds 255 or pps_list is null!"},
      {"slice QP 52", {true, 7, 0, 0, 0, false, 0, 0, 26}, 0, "DecodeSliceHeader1 : slice_qp is exceeds range [0,51]!"},
      {"slice QP -1", {true, 7, 0, 0, 0, false, 0, 0, -27}, 0,
       "DecodeSliceHeader1 : slice_qp is exceeds range [0,51]!"},
      {"first macroblock past the picture", {true, 7, 12}, 0,
       "DecodeSliceHeader1 : first_mb_in_slice exceeds pic_mb_count!"},
      {"deblocking idc 3", {true, 7, 0, 0, 0, false, 0, 0, 0, 3}, 0,
       "DecodeSliceHeader1 : disable_deblocking_filter_idc exceeds 2 !"},
      {"alpha offset 7", {true, 7, 0, 0, 0, false, 0, 0, 0, 0, 7}, 0,
       "DecodeSliceHeader1 : slice_alpha_c0_offset_div2 exceeds range [-6,6]!"},
      {"P default list longer than num_ref_frames", {false, 5, 0, 0, 1}, 1,
       "DecodeSliceHeader1 : num_ref_idx_l0_active_minus1 exceeds num_ref_frames - 1!"},
      {"P override longer than num_ref_frames", {false, 5, 0, 0, 1, true, 1}, 0,
       "DecodeSliceHeader1 : num_ref_idx_l0_active_minus1 exceeds num_ref_frames - 1!"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TestDecoder dec;
    ASSERT_EQ(dec.Decode(MakeSps(SpsFields())), QZ264D_OK);
    ASSERT_EQ(dec.Decode(MakePps(c.ppsRefIdxMinus1)), QZ264D_OK);
    EXPECT_EQ(dec.Decode(MakeSliceHeader(c.slice)), QZ264D_ERR_STREAM);
    EXPECT_TRUE(dec.Logged(QZ264D_LOG_ERROR, c.log));
    EXPECT_TRUE(dec.pictures.empty());
  }
}

// Order count type 0 across a non-reference picture: the wrap of
// pic_order_cnt_lsb is judged against the previous reference picture
// (clause 8.2.1.1), not against the non-reference picture between them.
TEST(DecoderPictureOrderTest, Type0CountsFromThePreviousReferencePicture) {
  SpsFields sps;
  sps.widthMbs = 2;
  sps.heightMbs = 2;
  // The 4-bit order count makes 16 the wrap and 8 the largest step that still counts as forward.
  sps.pocType = 0;
  TestDecoder dec;
  ASSERT_EQ(dec.Decode(MakeSps(sps)), QZ264D_OK);
  ASSERT_EQ(dec.Decode(MakePps()), QZ264D_OK);
  // The third picture has lsb 11 against 2 of the reference before it: a step of 9 is more than 8,
  // so it counts backwards as 11 - 16 = -5. The fourth has 6 against 2 and stays 6; measured from
  // the picture in between it would be -10. Both have frame_num 2, since a picture that is not a
  // reference does not advance it.
  struct Pic {
    bool idr;
    uint32_t frameNum;
    int32_t lsb;
    uint8_t refIdc;
    int32_t poc;
  } pics[] = {{true, 0, 0, 3, 0}, {false, 1, 2, 3, 2}, {false, 2, 11, 0, -5}, {false, 2, 6, 3, 6}};
  for (const Pic &p : pics) {
    SCOPED_TRACE("frame_num " + std::to_string(p.frameNum) + " lsb " + std::to_string(p.lsb));
    SliceFields f;
    f.idr = p.idr;
    f.frameNum = p.frameNum;
    f.pocLsb = p.lsb;
    f.refIdc = p.refIdc;
    f.pcmMbs = 4;
    // A grey level of its own for each picture (40, 42, 51 and 46), so the sample checked below
    // shows that the picture returned is the one just sent.
    f.pcmValue = static_cast<uint8_t>(40 + p.lsb);
    ASSERT_EQ(dec.Decode(MakeSliceHeader(f)), QZ264D_OK);
    ASSERT_EQ(dec.Out().bFrameOut, 1u);
    EXPECT_EQ(dec.Out().iPoc, p.poc);
    EXPECT_EQ(dec.pictures.back().yuv[0], 40 + p.lsb);
  }
  EXPECT_EQ(dec.pictures.size(), 4u);
}

TEST(DecoderSliceHeaderTest, PSliceAfterSequenceChangeHasNoReference) {
  REQUIRE_STREAMS();
  TestDecoder dec;
  ByteVec pslice = FirstOfType(streams.single, 1);
  // Everything but the P slices is decoded, which leaves the parameter sets and the IDR picture as
  // the one possible reference.
  for (const ByteVec &n : streams.single) {
    if (qz264d_test::NalType(n) != 1) {
      dec.Decode(n);
    }
  }
  ASSERT_EQ(dec.pictures.size(), 1u);
  // Another stream's SPS (another picture size, the same id and syntax
  // lengths) drops every reference.
  ASSERT_EQ(dec.Decode(FirstOfType(streams.other, 7)), QZ264D_OK);
  EXPECT_EQ(dec.Out().uiWidth, 352u);
  // The header can still be read with the new SPS, so the slice fails for want of a reference
  // picture and not for a missing parameter set.
  EXPECT_EQ(dec.Decode(pslice), QZ264D_ERR_STREAM);
  EXPECT_EQ(dec.pictures.size(), 1u);
}

}  // namespace
