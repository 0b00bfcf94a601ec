// Decoded picture buffer: store layout, reference marking (sliding window,
// IDR, memory-management operations), RefPicList0 construction and
// reordering, output choice and allocation failures.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "ffmpeg_match.h"
#include "qz264d_internal.h"

namespace {

// Allocation callbacks with a failure switch: allocation number failAt
// (counted from 1) and every later one fail.
struct Allocator {
  // Counts failed requests too, so tests can show that no further request was made by comparing
  // this before and after a call.
  int calls = 0;
  // 0 switches failures off. With 3, requests 1 and 2 succeed and every request from the third on
  // returns null, until a test sets it back.
  int failAt = 0;
  // Successful allocations minus frees. TearDown expects 0, so a leak leaves it positive and a
  // surplus free makes it negative.
  int live = 0;
};
// Global because the callbacks get no context pointer. SetUp resets it, so counts never carry over
// from one test to the next.
Allocator g_alloc;

void *TestMalloc(uint32_t, uint32_t size) {
  g_alloc.calls++;
  if (g_alloc.failAt != 0 && g_alloc.calls >= g_alloc.failAt) {
    return nullptr;
  }
  g_alloc.live++;
  return malloc(size);
}

void TestFree(uint32_t, void *p) {
  g_alloc.live--;
  free(p);
}

// Drives the buffer the way a decoder does: Configure once, then Start and Finish for each
// picture. Tests that need a picture to stay waiting for output call StorePicInDpb themselves
// instead of Finish, because Finish gives up the older waiting pictures.
class DpbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_alloc = Allocator();
    // calloc leaves every pointer null and every count 0, the state of a decoder that has seen no
    // sequence yet.
    dec_.reset(static_cast<QZ264D_DECODER *>(calloc(1, sizeof(QZ264D_DECODER))));
    common_.reset(static_cast<QZ264D_COMMON *>(calloc(1, sizeof(QZ264D_COMMON))));
    dpb_.reset(static_cast<QZ264D_DPB *>(calloc(1, sizeof(QZ264D_DPB))));
    dec_->pCommon = common_.get();
    common_->pDpb = dpb_.get();
    // -1 means that no long-term index is allowed. The 0 left by calloc would already permit index
    // 0.
    common_->iMaxLongTermFrameIdx = -1;
    InitMm(&dec_->mm, 7, TestMalloc, TestFree);
  }

  void TearDown() override {
    // The slice group map is released separately from the stores, and both must go before the live
    // count is checked. Loops over cases call TearDown and SetUp by hand. They start with
    // TearDown, since the framework has already run SetUp, and the framework's closing TearDown
    // then matches the last SetUp.
    CleanupDpb(dec_.get(), common_.get());
    MmFree(&dec_->mm, common_->pSliceGroupMap);
    EXPECT_EQ(g_alloc.live, 0);
    MmDestroy(&dec_->mm);
  }

  // Sets the fields that ConfigureSequence reads and returns its status instead of asserting, so
  // that tests of allocation failures can use it too.
  uint32_t Configure(int32_t numRefFrames, int32_t mbWidth = 2, int32_t mbHeight = 2, uint32_t maxFrameNum = 16) {
    dec_->iPicWidthInMbs = mbWidth;
    dec_->iPicHeightInMbs = mbHeight;
    dec_->iPicSizeInMbs = mbWidth * mbHeight;
    dec_->iLumaWidth = 16 * mbWidth;
    dec_->iLumaHeight = 16 * mbHeight;
    // 32 samples of margin on each side: 2 macroblocks give 32 + 64 = 96, and 3 give 112.
    dec_->iLumaStride = 16 * mbWidth + 64;
    dec_->uiNumRefFrames = static_cast<uint32_t>(numRefFrames);
    common_->uiMaxFrameNum = maxFrameNum;
    return ConfigureSequence(dec_.get(), common_.get(), 1);
  }

  // Starts a picture as the slice layer does: a free store, new planes,
  // the picture's numbers, the list of its (P) slice. keepPrior: an IDR
  // picture that leaves the earlier stores to the marking.
  uint32_t Start(int32_t frameNum, bool idr, bool ref, int32_t poc, uint32_t sliceType = QZ264D_SLICE_P,
                 uint32_t numRefIdxActive = 16, bool keepPrior = false) {
    // NAL unit type 5 is a slice of an IDR picture, type 1 a slice of any other picture.
    common_->nal_unit_type = idr ? 5 : 1;
    common_->nal_ref_idc = ref ? 1 : 0;
    common_->uiFrameNum = static_cast<uint32_t>(frameNum);
    common_->iPicOrderCnt = poc;
    dec_->uiSliceType = idr ? QZ264D_SLICE_I : sliceType;
    // The header stores the count minus one, so numRefIdxActive must be at least 1. A 0 would wrap
    // to the largest unsigned value.
    dec_->sh.num_ref_idx_l0_active_minus1 = numRefIdxActive - 1;
    if (idr && !keepPrior) {
      for (uint32_t i = 0; i < dpb_->uiSize; i++) {
        UnmarkForReference(dpb_.get(), static_cast<int32_t>(i));
        // In uiOutState, bit 1 says the picture is output or given up, and bit 2 that it is no
        // longer held as a reference. With both set the store is free to take, so the IDR picture
        // is sure to find one.
        dpb_->fs[i]->uiOutState = 3;
      }
    }
    // DpbInitBuffer only picks the store; DpbInitBufferRealloc then gives it new planes. If the
    // second step fails there is no current store, so the function must return before DpbInitPic.
    uint32_t status = DpbInitBuffer(common_.get());
    if (status == QZ264D_OK) {
      status = DpbInitBufferRealloc(dec_.get(), common_.get());
    }
    if (status != QZ264D_OK) {
      return status;
    }
    DpbInitPic(dec_.get(), frameNum);
    if (!ref) {
      // Nothing will refer to this picture, so its store becomes free as soon as it is output.
      common_->pCurFs->uiOutState |= 2;
    }
    ref_list_init(dec_.get());
    return QZ264D_OK;
  }

  // Ends the picture: marking, older pictures given up, output choice.
  uint32_t Finish(QZ264D_OUTPUT *out = nullptr) {
    uint32_t status = StorePicInDpb(dec_.get(), common_.get());
    if (status != QZ264D_OK) {
      return status;
    }
    for (uint32_t i = 0; i < dpb_->uiSize; i++) {
      QZ264D_FRAME_STORE *fs = dpb_->fs[i];
      // Stores without planes hold no picture and are skipped. The current store is left alone,
      // and so is one whose iPicNum equals the current frame_num. Any other picture still waiting
      // is treated as output, so it does not compete in the choice below.
      if (fs != common_->pCurFs && fs->pY != nullptr && (fs->uiOutState & 1) == 0 &&
          fs->iPicNum != common_->pCurFs->iFrameNum) {
        fs->uiOutState |= 1;
      }
    }
    // GetDecodeOutput gets a place to write to even when the caller doesn't want the result.
    QZ264D_OUTPUT local;
    int32_t index = -1;
    int32_t storeFree = -1;
    return GetDecodeOutput(dec_.get(), &index, &storeFree, out != nullptr ? out : &local);
  }

  // Decodes a whole reference P picture (or IDR) through the DPB.
  void Picture(int32_t frameNum, bool idr = false, bool ref = true) {
    // A failed ASSERT leaves only this method, and the calling test runs on. The order count is
    // twice the frame_num, so it falls back to 0 when frame_num wraps.
    ASSERT_EQ(Start(frameNum, idr, ref, 2 * frameNum), QZ264D_OK);
    ASSERT_EQ(Finish(), QZ264D_OK);
  }

  // Only stores with uiRefState 3 count. A set hides the store order, which the tests don't depend
  // on, but it also merges two references with the same frame_num.
  std::set<int32_t> ShortTermFrameNums() const {
    std::set<int32_t> s;
    for (uint32_t i = 0; i < dpb_->uiSize; i++) {
      if (dpb_->fs[i]->uiRefState == 3 && dpb_->fs[i]->uiLongTerm == 0) {
        s.insert(dpb_->fs[i]->iFrameNum);
      }
    }
    return s;
  }

  // Needs uiLongTerm 3, while ShortTermFrameNums needs 0, so a store with any other value appears
  // in neither set.
  std::set<int32_t> LongTermIdx() const {
    std::set<int32_t> s;
    for (uint32_t i = 0; i < dpb_->uiSize; i++) {
      if (dpb_->fs[i]->uiRefState == 3 && dpb_->fs[i]->uiLongTerm == 3) {
        s.insert(dpb_->fs[i]->iLongTermFrameIdx);
      }
    }
    return s;
  }

  // Long-term entries are shown as 100 plus their index, so index 1 reads 101. The frame_nums used
  // here stay far below 100, so the two kinds can't be confused. This reads bIsLongTerm, not
  // uiLongTerm, so tests that make a picture long-term by hand and then check the list must set
  // both.
  std::vector<int32_t> ListFrameNums() const {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < dec_->iRefListLen; i++) {
      v.push_back(dec_->RefPicList0[i]->bIsLongTerm ? 100 + dec_->RefPicList0[i]->iLongTermFrameIdx
                                                    : dec_->RefPicList0[i]->iFrameNum);
    }
    return v;
  }

  // Finds short-term and long-term references alike, but no picture that has lost its marking.
  // Tests that need the store later must fetch it before the marking runs.
  QZ264D_FRAME_STORE *StoreWithFrameNum(int32_t frameNum) const {
    for (uint32_t i = 0; i < dpb_->uiSize; i++) {
      if (dpb_->fs[i]->uiRefState == 3 && dpb_->fs[i]->iFrameNum == frameNum) {
        return dpb_->fs[i];
      }
    }
    return nullptr;
  }

  // UnmarkForReference takes an index, not a pointer. The result is -1 when the store isn't in the
  // buffer.
  int32_t IndexOf(const QZ264D_FRAME_STORE *fs) const {
    for (uint32_t i = 0; i < dpb_->uiSize; i++) {
      if (dpb_->fs[i] == fs) {
        return static_cast<int32_t>(i);
      }
    }
    return -1;
  }

  // The three structures come from calloc, so they must go back through free and not delete.
  struct FreeDeleter {
    void operator()(void *p) const { free(p); }
  };
  // These blocks bypass TestMalloc, so g_alloc.live counts only what the decoder code itself
  // allocates.
  std::unique_ptr<QZ264D_DECODER, FreeDeleter> dec_;
  std::unique_ptr<QZ264D_COMMON, FreeDeleter> common_;
  std::unique_ptr<QZ264D_DPB, FreeDeleter> dpb_;
};

TEST_F(DpbTest, StoresHoldPaddedPlanesOfTheirGeometry) {
  ASSERT_EQ(Configure(4, 3, 2), QZ264D_OK);
  EXPECT_EQ(dpb_->uiSize, 5u);
  // Each plane has two macroblocks of margin on every side, and a 4:2:0 macroblock takes 256 + 2 *
  // 64 = 384 bytes. Here that gives 7 * 6 * 384 = 16128 bytes for each store.
  const uint32_t bytes = (3 + 4) * (2 + 4) * 384;
  EXPECT_EQ(dpb_->uiTotalBytes, 5 * bytes);
  EXPECT_EQ(dpb_->uiUsedBytes, 5 * bytes);
  for (uint32_t i = 0; i < dpb_->uiSize; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(dpb_->fs[i]->uiOutState, 3u);
    EXPECT_EQ(dpb_->fs[i]->uiRefState, 0u);
    EXPECT_EQ(dec_->RefPicList0[i], dpb_->fs[i]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(dpb_->fs[i]->pBuffer) % 16, 0u);
    EXPECT_EQ(dpb_->fs[i]->pBuffer - dpb_->fs[i]->pBufferAlloc, 16)
        << "malloc gives 16-byte aligned blocks, the aligned start is one step further";
  }
  ASSERT_NE(common_->pSliceGroupMap, nullptr);
  // Entry 5 is the last one of a picture of 3 x 2 macroblocks.
  EXPECT_EQ(common_->pSliceGroupMap[5], 0u);

  ASSERT_EQ(Start(0, true, true, 0), QZ264D_OK);
  QZ264D_FRAME_STORE *fs = common_->pCurFs;
  const int32_t stride = (3 + 4) * 16;
  EXPECT_EQ(fs->iStride, stride);
  EXPECT_EQ(fs->iStride, dec_->iLumaStride);
  EXPECT_EQ(fs->iWidth, 48);
  EXPECT_EQ(fs->iHeight, 32);
  // The picture starts 32 rows down and 32 samples in: 32 * 112 + 32 = 3616 bytes after the
  // aligned start.
  EXPECT_EQ(fs->pY, fs->pBuffer + 32 * stride + 32);
  // The luma plane with its margins takes 112 * 96 = 10752 bytes. Each chroma plane adds 56 * 48 =
  // 2688, which gives 16128 in total.
  uint8_t *cb = fs->pBuffer + stride * (2 + 4) * 16;
  EXPECT_EQ(fs->pU, cb + 16 * (stride / 2) + 16);
  EXPECT_EQ(fs->pV, cb + (stride / 2) * (2 + 4) * 8 + 16 * (stride / 2) + 16);
  // the Cr plane with its margins ends where the buffer ends
  EXPECT_EQ(fs->pV - 16 * (stride / 2) - 16 + (stride / 2) * (2 + 4) * 8, fs->pBuffer + bytes);
}

TEST_F(DpbTest, SequenceChangeReleasesEveryStoreAndItsPointers) {
  ASSERT_EQ(Configure(2), QZ264D_OK);
  Picture(0, true);
  Picture(1);
  // Three stores exist here and the new sequence needs two. Each store accounts for three
  // allocations, and the slice group map is replaced one for one.
  const int liveBefore = g_alloc.live;
  ASSERT_EQ(Configure(1, 4, 3), QZ264D_OK);
  EXPECT_EQ(dpb_->uiSize, 2u);
  // The old stores are gone, so a pointer or list length kept from the earlier sequence would lead
  // into released memory.
  EXPECT_EQ(common_->pCurFs, nullptr);
  EXPECT_EQ(dec_->iRefListLen, 0);
  EXPECT_EQ(g_alloc.live, liveBefore - 1 * 3) << "one store with its buffer and information array fewer";
  EXPECT_TRUE(ShortTermFrameNums().empty());
}

TEST_F(DpbTest, BufferSizeThatDoesNotFitIsAMemoryFailure) {
  // The padded size is 40004 * 40004 * 384, about 614 billion bytes, far beyond 32 bits. It must
  // be refused before any request is made, which the call count of 0 shows.
  dec_->iPicWidthInMbs = 40000;
  dec_->iPicHeightInMbs = 40000;
  dec_->iPicSizeInMbs = 1;
  dec_->uiNumRefFrames = 1;
  EXPECT_EQ(InitDpb(dec_.get(), common_.get(), 1), QZ264D_ERR_MEMORY);
  EXPECT_EQ(g_alloc.calls, 0);
}

struct SlidingCase {
  const char *name;
  int32_t numRefFrames;
  int32_t pictures;  // IDR then reference P pictures
  // The frame_nums expected at the end, after wrapping at 16.
  std::set<int32_t> refs;
};

TEST_F(DpbTest, SlidingWindowKeepsTheNewestReferences) {
  // In the wrap case pictures 16 to 19 carry frame_num 0 to 3, and these must stay while 12 to 15
  // leave. Comparing raw frame_num values would drop the new 0 instead of the older 12.
  const SlidingCase cases[] = {
      {"one reference", 1, 5, {4}},
      {"four references", 4, 6, {2, 3, 4, 5}},
      {"four references, frame_num wraps", 4, 20, {0, 1, 2, 3}},
      {"not yet full", 4, 3, {0, 1, 2}},
  };
  for (const SlidingCase &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_EQ(Configure(c.numRefFrames), QZ264D_OK);
    EXPECT_EQ(dpb_->uiSize, static_cast<uint32_t>(c.numRefFrames + 1));
    for (int32_t n = 0; n < c.pictures; n++) {
      // Only the first picture is IDR. Picture 16 has frame_num 0 again but is an ordinary P
      // picture.
      Picture(n % 16, n == 0);
      // Checked after each picture, so a window that overflows for a while is noticed even if it
      // ends up right.
      EXPECT_LE(ShortTermFrameNums().size(), static_cast<size_t>(c.numRefFrames));
    }
    EXPECT_EQ(ShortTermFrameNums(), c.refs);
  }
}

TEST_F(DpbTest, NonReferencePicturesLeaveTheReferencesAlone) {
  ASSERT_EQ(Configure(1), QZ264D_OK);
  Picture(0, true);
  Picture(1);
  // Both non-reference pictures carry frame_num 2, because frame_num only advances after a
  // reference picture. The second one needs the store that the first gave back.
  Picture(2, false, false);
  Picture(2, false, false);
  EXPECT_EQ(ShortTermFrameNums(), std::set<int32_t>({1}));
  EXPECT_EQ(dpb_->uiSize, 2u) << "two stores suffice for one reference and the current picture";
}

TEST_F(DpbTest, WithoutReferenceFramesAReferencePictureReplacesTheLastOne) {
  ASSERT_EQ(Configure(0), QZ264D_OK);
  Picture(0, true);
  ASSERT_EQ(Start(1, false, true, 2, QZ264D_SLICE_I), QZ264D_OK);
  EXPECT_EQ(Finish(), QZ264D_OK);
  EXPECT_EQ(ShortTermFrameNums(), std::set<int32_t>({1}));
}

TEST_F(DpbTest, SlidingWindowWithOnlyLongTermReferencesFails) {
  ASSERT_EQ(Configure(1), QZ264D_OK);
  // On an IDR picture this flag makes the picture long-term with index 0. Start doesn't touch the
  // flag, so it is cleared by hand before the next picture.
  dec_->sh.long_term_reference_flag = 1;
  Picture(0, true);
  dec_->sh.long_term_reference_flag = 0;
  EXPECT_EQ(LongTermIdx(), std::set<int32_t>({0}));
  ASSERT_EQ(Start(1, false, true, 2), QZ264D_OK);
  // The only reference place is held by a long-term picture, and the sliding window can remove
  // short-term pictures only. With none to remove, it must report an error.
  EXPECT_EQ(StorePicInDpb(dec_.get(), common_.get()), QZ264D_ERR_STREAM);
}

TEST_F(DpbTest, IdrMarkingAndNoOutputOfPriorPictures) {
  for (uint32_t noOutput = 0; noOutput < 2; noOutput++) {
    SCOPED_TRACE(noOutput);
    TearDown();
    SetUp();
    ASSERT_EQ(Configure(4), QZ264D_OK);
    Picture(0, true);
    Picture(1);
    Picture(2);
    // an IDR picture marked here without the slice layer's own clearing
    ASSERT_EQ(Start(0, true, true, 0, QZ264D_SLICE_I, 16, true), QZ264D_OK);
    QZ264D_FRAME_STORE *idr = common_->pCurFs;
    // Fetched before the marking, which takes the reference state this lookup depends on.
    QZ264D_FRAME_STORE *prev = StoreWithFrameNum(2);
    ASSERT_NE(prev, nullptr);
    // Finish has already output this picture, so it is put back to waiting. Otherwise the flag
    // would have nothing to act on.
    prev->uiOutState = 0;  // not yet output
    dec_->sh.no_output_of_prior_pics_flag = noOutput;
    ASSERT_EQ(StorePicInDpb(dec_.get(), common_.get()), QZ264D_OK);
    EXPECT_EQ(common_->bFlush, 1u);
    EXPECT_EQ(common_->iMaxLongTermFrameIdx, -1);
    EXPECT_EQ(ShortTermFrameNums(), std::set<int32_t>({0}));
    EXPECT_EQ(idr->uiRefState, 3u);
    // With the flag set, the waiting picture is dropped without output and its store is free,
    // state 3. Without it, only the reference hold ends, and state 2 keeps the picture waiting for
    // output.
    EXPECT_EQ(prev->uiOutState, noOutput ? 3u : 2u);
    for (uint32_t i = 0; i < dpb_->uiSize; i++) {
      if (dpb_->fs[i] != idr && dpb_->fs[i] != prev) {
        EXPECT_EQ(dpb_->fs[i]->uiOutState & 2, 2u);
      }
    }
  }
}

struct MmcoCase {
  const char *name;
  // The fields of an operation are its number, the picture number difference minus one, the
  // long-term picture number, the long-term index, and the maximum index plus one.
  std::vector<QZ264D_MMCO> ops;  // without the closing operation 0
  std::set<int32_t> shortTerm;   // frame_num of the short-term references after the current picture (6)
  std::set<int32_t> longTerm;    // LongTermFrameIdx
  int32_t maxLongTermFrameIdx;
};

// Operations 1 and 3 name a picture by its distance from the current one: a difference field of 2
// gives 6 - (2 + 1) = 3. Operation 4 with 1 sets the maximum to 1 - 1 = 0, so index 1 is released
// and index 0 stays. Operation 5 turns the current picture into frame 0, hence the expected set
// {0}.
TEST_F(DpbTest, MemoryManagementOperations) {
  // before each case: short-term references 1, 2, 3; long-term 0 (frame 4)
  // and 1 (frame 5) with MaxLongTermFrameIdx 3; the current picture is 6
  const MmcoCase cases[] = {
      {"1 unmarks a short-term picture", {{1, 2, 0, 0, 0}}, {1, 2, 6}, {0, 1}, 3},
      {"1 naming no picture", {{1, 9, 0, 0, 0}}, {1, 2, 3, 6}, {0, 1}, 3},
      {"2 unmarks a long-term picture", {{2, 0, 1, 0, 0}}, {1, 2, 3, 6}, {0}, 3},
      {"3 makes a short-term picture long-term", {{3, 4, 0, 2, 0}}, {2, 3, 6}, {0, 1, 2}, 3},
      {"3 replaces the holder of the index", {{3, 4, 0, 0, 0}}, {2, 3, 6}, {0, 1}, 3},
      {"4 lowers the maximum index", {{4, 0, 0, 0, 1}}, {1, 2, 3, 6}, {0}, 0},
      {"4 with 0 releases all long-term pictures", {{4, 0, 0, 0, 0}}, {1, 2, 3, 6}, {}, -1},
      {"5 releases everything", {{5, 0, 0, 0, 0}}, {0}, {}, -1},
      {"6 makes the current picture long-term", {{6, 0, 0, 2, 0}}, {1, 2, 3}, {0, 1, 2}, 3},
      {"6 replaces the holder of the index", {{6, 0, 0, 1, 0}}, {1, 2, 3}, {0, 1}, 3},
      {"several in order", {{1, 2, 0, 0, 0}, {3, 3, 0, 3, 0}}, {1, 6}, {0, 1, 3}, 3},
  };
  for (const MmcoCase &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_EQ(Configure(6), QZ264D_OK);
    for (int32_t n = 0; n < 6; n++) {
      Picture(n, n == 0);
    }
    // frames 4 and 5 long-term with indices 0 and 1
    StoreWithFrameNum(4)->uiLongTerm = 3;
    StoreWithFrameNum(4)->iLongTermFrameIdx = 0;
    StoreWithFrameNum(5)->uiLongTerm = 3;
    StoreWithFrameNum(5)->iLongTermFrameIdx = 1;
    // Frame 0 leaves so that five references remain. With the current picture that makes six, the
    // limit configured above.
    UnmarkForReference(dpb_.get(), IndexOf(StoreWithFrameNum(0)));
    common_->iMaxLongTermFrameIdx = 3;
    ASSERT_EQ(Start(6, false, true, 12), QZ264D_OK);  // numbers the references
    // Operation 0 ends the list, so clearing the array also puts the closing entry behind the
    // copied operations.
    memset(dec_->sh.mmco, 0, sizeof(dec_->sh.mmco));
    for (size_t i = 0; i < c.ops.size(); i++) {
      dec_->sh.mmco[i] = c.ops[i];
    }
    // Selects the explicit operations; without this flag the sliding window would run instead.
    dec_->sh.adaptive_ref_pic_marking_mode_flag = 1;
    ASSERT_EQ(StorePicInDpb(dec_.get(), common_.get()), QZ264D_OK);
    EXPECT_EQ(ShortTermFrameNums(), c.shortTerm);
    EXPECT_EQ(LongTermIdx(), c.longTerm);
    EXPECT_EQ(common_->iMaxLongTermFrameIdx, c.maxLongTermFrameIdx);
  }
}

TEST_F(DpbTest, OperationFiveRestartsNumbering) {
  ASSERT_EQ(Configure(4), QZ264D_OK);
  Picture(0, true);
  Picture(1);
  ASSERT_EQ(Start(2, false, true, 4), QZ264D_OK);
  dec_->sh.adaptive_ref_pic_marking_mode_flag = 1;
  // Operation 5 acts much like an IDR picture: all references go, and the current picture counts
  // from then on as frame_num 0 with order count 0. Both the store and the common state must
  // change, and the flush is set.
  dec_->sh.mmco[0] = {5, 0, 0, 0, 0};
  dec_->sh.mmco[1] = {0, 0, 0, 0, 0};
  ASSERT_EQ(StorePicInDpb(dec_.get(), common_.get()), QZ264D_OK);
  EXPECT_EQ(common_->bFlush, 1u);
  EXPECT_EQ(common_->pCurFs->iFrameNum, 0);
  EXPECT_EQ(common_->pCurFs->iPicOrderCnt, 0);
  EXPECT_EQ(common_->iPicOrderCnt, 0);
  EXPECT_EQ(ShortTermFrameNums(), std::set<int32_t>({0}));
}

TEST_F(DpbTest, MarkingWithoutClosingOperationFails) {
  ASSERT_EQ(Configure(4), QZ264D_OK);
  Picture(0, true);
  ASSERT_EQ(Start(1, false, true, 2), QZ264D_OK);
  dec_->sh.adaptive_ref_pic_marking_mode_flag = 1;
  // Fills every entry with a valid operation, so the scan reaches the end of the array without
  // meeting operation 0. It must stop there with an error and not read on.
  for (QZ264D_MMCO &op : dec_->sh.mmco) {
    op = {4, 0, 0, 0, 1};
  }
  EXPECT_EQ(StorePicInDpb(dec_.get(), common_.get()), QZ264D_ERR_STREAM);
  dec_->sh.mmco[3].memory_management_control_operation = 7;
  EXPECT_EQ(StorePicInDpb(dec_.get(), common_.get()), QZ264D_ERR_STREAM);
}

struct ListCase {
  const char *name;
  std::vector<int32_t> refFrameNums;    // in decoding order after an IDR picture with frame_num first
  std::vector<int32_t> longTermFrames;  // of those, made long-term with index = position in this list
  int32_t currFrameNum;
  uint32_t active;
  std::vector<int32_t> expected;  // frame_num, 100 + LongTermFrameIdx
};

TEST_F(DpbTest, ListInitialisationOrder) {
  // Wrap case: with current frame_num 2, a larger value such as 15 counts as 15 - 16 = -1 and 12
  // as -4, so the order is 1, 0, 15, 14, 13, 12. Long-term case: frame 3 gets index 0 and frame 1
  // index 1, so they read 100 and 101.
  const ListCase cases[] = {
      {"descending PicNum", {0, 1, 2, 3}, {}, 4, 16, {3, 2, 1, 0}},
      {"frame_num wrap", {12, 13, 14, 15, 0, 1}, {}, 2, 16, {1, 0, 15, 14, 13, 12}},
      {"long-term after short-term, ascending", {0, 1, 2, 3, 4}, {3, 1}, 5, 16, {4, 2, 0, 100, 101}},
      {"truncated to the active count", {0, 1, 2, 3}, {}, 4, 2, {3, 2}},
      {"fewer pictures than active entries", {0}, {}, 1, 4, {0}},
  };
  for (const ListCase &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // Eight references are more than any case uses, so the sliding window removes none of them.
    ASSERT_EQ(Configure(8), QZ264D_OK);
    for (size_t i = 0; i < c.refFrameNums.size(); i++) {
      Picture(c.refFrameNums[i], i == 0);
    }
    for (size_t i = 0; i < c.longTermFrames.size(); i++) {
      QZ264D_FRAME_STORE *fs = StoreWithFrameNum(c.longTermFrames[i]);
      fs->uiLongTerm = 3;
      fs->bIsLongTerm = 1;
      fs->iLongTermFrameIdx = static_cast<int32_t>(i);
    }
    ASSERT_EQ(Start(c.currFrameNum, false, true, 50, QZ264D_SLICE_P, c.active), QZ264D_OK);
    EXPECT_EQ(ListFrameNums(), c.expected);
    // No reordering flag is set, so this call must leave the initial list as it is.
    EXPECT_EQ(reorder_list(dec_.get()), QZ264D_OK);
    EXPECT_EQ(ListFrameNums(), c.expected);
  }
}

TEST_F(DpbTest, ISlicesGetAnEmptyListAndPSlicesWithoutReferencesFail) {
  ASSERT_EQ(Configure(2), QZ264D_OK);
  Picture(0, true);
  ASSERT_EQ(Start(1, false, true, 2, QZ264D_SLICE_I), QZ264D_OK);
  EXPECT_EQ(dec_->iRefListLen, 0);
  EXPECT_EQ(reorder_list(dec_.get()), QZ264D_OK);
  EXPECT_EQ(StoreWithFrameNum(0)->iPicNum, 0) << "numbers are assigned for I slices too";
  // after a sequence change nothing is left to predict from
  ASSERT_EQ(Configure(2), QZ264D_OK);
  // Start itself succeeds with an empty list. The missing reference is reported only by
  // reorder_list, and only for a P slice.
  ASSERT_EQ(Start(1, false, true, 2), QZ264D_OK);
  EXPECT_EQ(reorder_list(dec_.get()), QZ264D_ERR_STREAM);
}

struct ReorderCase {
  const char *name;
  // The fields of a command are its idc, the picture number difference minus one, and the
  // long-term picture number.
  std::vector<QZ264D_REORDER_CMD> cmds;  // without the closing idc 3
  uint32_t active;
  uint32_t status;
  std::vector<int32_t> expected;
};

// Differences start from the current number 3 and then run from the last picture named. {0, 4}
// gives 3 - 5 = -2, which is frame 14 (14 - 16), and {1, 0} after it gives -1, frame 15. {0, 5}
// gives -3, frame 13, which is now long-term and so no match for a short-term command.
TEST_F(DpbTest, ReorderingCommands) {
  // short-term 14, 15, 0, 1, 2 (MaxFrameNum 16), long-term index 0 (frame 13); current 3
  const ReorderCase cases[] = {
      {"none", {}, 6, QZ264D_OK, {2, 1, 0, 15, 14, 100}},
      {"idc 0 moves an older picture first", {{0, 2, 0}}, 6, QZ264D_OK, {0, 2, 1, 15, 14, 100}},
      {"idc 0 across the wrap", {{0, 4, 0}}, 6, QZ264D_OK, {14, 2, 1, 0, 15, 100}},
      {"idc 0 then idc 1 from the predictor", {{0, 4, 0}, {1, 0, 0}}, 6, QZ264D_OK, {14, 15, 2, 1, 0, 100}},
      {"idc 2 moves the long-term picture", {{2, 0, 0}}, 6, QZ264D_OK, {100, 2, 1, 0, 15, 14}},
      {"a picture past the active count comes in", {{0, 4, 0}}, 2, QZ264D_OK, {14, 2}},
      {"picture not in the buffer", {{0, 5, 0}}, 6, QZ264D_ERR_STREAM, {}},
      {"long-term number not in the buffer", {{2, 0, 3}}, 6, QZ264D_ERR_STREAM, {}},
      {"more commands than entries", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 2, QZ264D_ERR_STREAM, {}},
      {"unknown idc", {{4, 0, 0}}, 6, QZ264D_ERR_STREAM, {}},
  };
  for (const ReorderCase &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_EQ(Configure(8), QZ264D_OK);
    const int32_t frames[] = {12, 13, 14, 15, 0, 1, 2};
    for (size_t i = 0; i < 7; i++) {
      Picture(frames[i], i == 0);
    }
    // Removes the IDR picture, which leaves five short-term pictures besides frame 13.
    UnmarkForReference(dpb_.get(), IndexOf(StoreWithFrameNum(12)));
    QZ264D_FRAME_STORE *lt = StoreWithFrameNum(13);
    lt->uiLongTerm = 3;
    lt->bIsLongTerm = 1;
    lt->iLongTermFrameIdx = 0;
    ASSERT_EQ(Start(3, false, true, 50, QZ264D_SLICE_P, c.active), QZ264D_OK);
    dec_->sh.ref_pic_list_reordering_flag_l0 = c.cmds.empty() ? 0 : 1;
    for (size_t i = 0; i < c.cmds.size(); i++) {
      dec_->sh.reorder[i] = c.cmds[i];
    }
    // idc 3 closes the commands, even when there are none.
    dec_->sh.reorder[c.cmds.size()] = {3, 0, 0};
    EXPECT_EQ(reorder_list(dec_.get()), c.status);
    if (c.status == QZ264D_OK) {
      EXPECT_EQ(ListFrameNums(), c.expected);
      // The entry behind the last valid one must be null, also when the active count has cut the
      // list short.
      EXPECT_EQ(dec_->RefPicList0[dec_->iRefListLen], nullptr);
    }
  }
}

TEST_F(DpbTest, ReorderingNeverWritesPastTheList) {
  // MaxFrameNum 64 keeps frame_nums 0 to 17 free of wrapping. Of the 17 pictures decoded, frame 0
  // slides out and 16 references remain.
  ASSERT_EQ(Configure(16, 2, 2, 64), QZ264D_OK);
  for (int32_t n = 0; n < 17; n++) {
    Picture(n, n == 0);
  }
  // references 1 .. 16; an active count far beyond the list's room
  ASSERT_EQ(Start(17, false, true, 50, QZ264D_SLICE_P, 1000), QZ264D_OK);
  EXPECT_EQ(dec_->iRefListLen, 16);
  // The entry just past the room for commands. Its value is compared after reordering to show that
  // it wasn't overwritten.
  QZ264D_FRAME_STORE *guard = dec_->RefPicList0[QZ264D_MAX_REORDER_CMDS];
  dec_->sh.ref_pic_list_reordering_flag_l0 = 1;
  // 15, 16, 14, 15, 13, 14, ...: every command finds its picture
  for (int32_t i = 0; i < 30; i++) {
    // Even commands step back by 2 and odd ones forward by 1. From 17 the 30 commands run 15, 16,
    // 14, 15 and so on down to 1, 2, so each one names a reference between 1 and 16.
    dec_->sh.reorder[i] = {static_cast<uint32_t>(i & 1), (i & 1) ? 0u : 1u, 0};
  }
  dec_->sh.reorder[30] = {3, 0, 0};
  EXPECT_EQ(reorder_list(dec_.get()), QZ264D_OK);
  EXPECT_EQ(dec_->RefPicList0[QZ264D_MAX_REORDER_CMDS], guard);
  // a picture placed again lands beside its earlier place: 30 entries
  ASSERT_EQ(dec_->iRefListLen, 30);
  EXPECT_EQ(ListFrameNums()[0], 15);
  EXPECT_EQ(ListFrameNums()[1], 16);
  EXPECT_EQ(ListFrameNums()[3], 15);
}

TEST_F(DpbTest, OutputChoice) {
  ASSERT_EQ(Configure(2), QZ264D_OK);
  QZ264D_OUTPUT out;
  ASSERT_EQ(Start(0, true, true, 0), QZ264D_OK);
  QZ264D_FRAME_STORE *idr = common_->pCurFs;
  ASSERT_EQ(Finish(&out), QZ264D_OK);
  // The output carries the store's own pointers and not a copy of the picture.
  EXPECT_EQ(out.pY, idr->pY);
  EXPECT_EQ(out.iStride, idr->iStride);
  EXPECT_EQ(out.pBufferAlloc, idr->pBufferAlloc);
  EXPECT_EQ(out.pMbInfo, idr->pMbInfo);
  EXPECT_EQ(out.iMbWidth, 2);
  EXPECT_EQ(common_->bFlush, 0u) << "no earlier picture waits";
  EXPECT_EQ(idr->uiOutState & 1, 1u);

  // a picture with a smaller order count still waiting goes first
  ASSERT_EQ(Start(1, false, true, 8), QZ264D_OK);
  QZ264D_FRAME_STORE *p1 = common_->pCurFs;
  // Finish would give up the waiting picture at the next call, so the pictures are only stored
  // here. Both still wait when the choice is made, and order count 4 goes before 8 although it was
  // decoded later.
  ASSERT_EQ(StorePicInDpb(dec_.get(), common_.get()), QZ264D_OK);
  ASSERT_EQ(Start(2, false, true, 4), QZ264D_OK);
  QZ264D_FRAME_STORE *p2 = common_->pCurFs;
  ASSERT_EQ(StorePicInDpb(dec_.get(), common_.get()), QZ264D_OK);
  int32_t index = -1;
  int32_t storeFree = -1;
  ASSERT_EQ(GetDecodeOutput(dec_.get(), &index, &storeFree, &out), QZ264D_OK);
  EXPECT_EQ(out.pY, p2->pY);
  EXPECT_EQ(dpb_->fs[index], p2);
  EXPECT_EQ(storeFree, 0) << "still a reference";
  ASSERT_EQ(GetDecodeOutput(dec_.get(), &index, &storeFree, &out), QZ264D_OK);
  EXPECT_EQ(out.pY, p1->pY);
}

TEST_F(DpbTest, FlushAfterIdrOutputsTheWaitingPicturesFirst) {
  ASSERT_EQ(Configure(2), QZ264D_OK);
  Picture(0, true);
  ASSERT_EQ(Start(1, false, true, 2), QZ264D_OK);
  QZ264D_FRAME_STORE *waiting = common_->pCurFs;
  ASSERT_EQ(StorePicInDpb(dec_.get(), common_.get()), QZ264D_OK);
  // the IDR picture arrives while picture 1 is not yet output
  ASSERT_EQ(Start(0, true, true, 0, QZ264D_SLICE_I, 16, true), QZ264D_OK);
  QZ264D_FRAME_STORE *idr = common_->pCurFs;
  ASSERT_EQ(StorePicInDpb(dec_.get(), common_.get()), QZ264D_OK);
  ASSERT_EQ(common_->bFlush, 1u);
  QZ264D_OUTPUT out;
  int32_t index = -1;
  int32_t storeFree = -1;
  ASSERT_EQ(GetDecodeOutput(dec_.get(), &index, &storeFree, &out), QZ264D_OK);
  EXPECT_EQ(out.pY, waiting->pY) << "the earlier picture, not the IDR picture with its smaller order count";
  // The IDR marking ended its use as a reference and it is now output, so nothing holds the store
  // any more.
  EXPECT_EQ(storeFree, 1);
  EXPECT_EQ(common_->bFlush, 1u) << "one candidate after an IDR slice keeps the flush";
  ASSERT_EQ(GetDecodeOutput(dec_.get(), &index, &storeFree, &out), QZ264D_OK);
  EXPECT_EQ(out.pY, idr->pY);
  EXPECT_EQ(common_->bFlush, 0u);
}

TEST_F(DpbTest, OutputWithoutStoresOrPicturesFails) {
  QZ264D_OUTPUT out;
  int32_t index;
  int32_t storeFree;
  // Before any Configure the buffer has no stores at all.
  EXPECT_EQ(GetDecodeOutput(dec_.get(), &index, &storeFree, &out), QZ264D_ERR_STREAM);
  ASSERT_EQ(Configure(1), QZ264D_OK);
  Picture(0, true);
  Picture(1);
  // no current picture, every store taken: the oldest reference is dropped
  for (uint32_t i = 0; i < dpb_->uiSize; i++) {
    dpb_->fs[i]->uiRefState = 3;
    // All stores are references and already output, so there is neither a picture to output nor a
    // store to take.
    dpb_->fs[i]->uiOutState = 1;
  }
  // The smallest iFrameNumWrap marks the oldest reference, here frame 0.
  StoreWithFrameNum(0)->iFrameNumWrap = 0;
  StoreWithFrameNum(1)->iFrameNumWrap = 1;
  QZ264D_FRAME_STORE *oldest = StoreWithFrameNum(0);
  common_->pCurFs = nullptr;
  EXPECT_EQ(GetDecodeOutput(dec_.get(), &index, &storeFree, &out), QZ264D_ERR_STREAM);
  // The call fails, yet it still gives up the oldest reference, which leaves a store for the next
  // picture.
  EXPECT_EQ(oldest->uiRefState, 0u);
  EXPECT_EQ(ShortTermFrameNums(), std::set<int32_t>({1}));
}

TEST_F(DpbTest, NoFreeStoreReusesTheLastPicturesStore) {
  ASSERT_EQ(Configure(1), QZ264D_OK);
  Picture(0, true);
  QZ264D_FRAME_STORE *last = common_->pCurFs;
  for (uint32_t i = 0; i < dpb_->uiSize; i++) {
    // With every store held as a reference no store is free, and the one of the last picture is
    // taken again.
    dpb_->fs[i]->uiRefState = 3;
  }
  EXPECT_EQ(DpbInitBuffer(common_.get()), QZ264D_OK);
  EXPECT_EQ(common_->pCurFs, last);
}

TEST_F(DpbTest, AllocationFailureIsStickyAndLeavesNoCurrentStore) {
  ASSERT_EQ(Configure(1), QZ264D_OK);
  Picture(0, true);
  // Makes the very next request fail. DpbInitBuffer still succeeds, because it only picks a store;
  // the error comes from the step that allocates.
  g_alloc.failAt = g_alloc.calls + 1;
  ASSERT_EQ(DpbInitBuffer(common_.get()), QZ264D_OK);
  EXPECT_EQ(DpbInitBufferRealloc(dec_.get(), common_.get()), QZ264D_ERR_MEMORY);
  EXPECT_EQ(common_->pCurFs, nullptr);
  EXPECT_EQ(StorePicInDpb(dec_.get(), common_.get()), QZ264D_ERR_MEMORY);
  // the callback works again, but the instance does not ask it any more
  g_alloc.failAt = 0;
  // The failure is remembered, so later calls, including a whole new Configure, fail without
  // asking the callback again.
  const int calls = g_alloc.calls;
  ASSERT_EQ(DpbInitBuffer(common_.get()), QZ264D_OK);
  EXPECT_EQ(DpbInitBufferRealloc(dec_.get(), common_.get()), QZ264D_ERR_MEMORY);
  EXPECT_EQ(Configure(1), QZ264D_ERR_MEMORY);
  EXPECT_EQ(g_alloc.calls, calls);
}

TEST_F(DpbTest, FailedSequenceSetUpKeepsWhatItAllocatedReleasable) {
  // One reference means two stores of three allocations each, and the slice group map makes seven.
  // Each pass fails at a different one, and the TearDown that follows checks that everything
  // obtained before it was released.
  for (int failAt = 1; failAt <= 7; failAt++) {
    SCOPED_TRACE(failAt);
    TearDown();
    SetUp();
    g_alloc.failAt = failAt;
    EXPECT_EQ(Configure(1), QZ264D_ERR_MEMORY);
  }
}

// Reference windows over many pictures: frame_num wraps (MaxFrameNum 16)
// while the lists reach back over the wrap.
TEST(DpbStreamTest, ReferenceWindowsMatchFfmpeg) {
  QZ264D_ASSERT_PEERS();
  // Scene cuts are off because extra intra pictures would disturb the planned windows. With a key
  // interval of 1000 the longer cases have a single IDR picture, while an interval of 7 over 30
  // pictures puts one at 0, 7, 14, 21 and 28.
  const std::vector<std::string> common = {"--bframes", "0", "--weightp", "0", "--no-scenecut"};
  const std::vector<qz264d_test::StreamCase> cases = {
      {"one reference, 40 pictures", 64, 64, 40, {"--ref", "1", "--keyint", "1000"}},
      {"16 references, 60 pictures", 64, 64, 60, {"--ref", "16", "--keyint", "1000", "--mixed-refs"}},
      {"16 references, CAVLC slices", 96, 64, 40, {"--ref", "16", "--keyint", "1000", "--no-cabac", "--slices", "3"}},
      {"5 references, IDR every 7 pictures", 96, 64, 30, {"--ref", "5", "--keyint", "7", "--min-keyint", "7"}},
  };
  qz264d_test::ExpectStreamsMatchFfmpeg(common, cases);
}

}  // namespace
