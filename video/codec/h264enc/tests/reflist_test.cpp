// Reference list: the pool of picture records sorted by key, the IDR reset,
// the oldest reference overwritten when the pool is full, non-reference
// pictures freed at once, the below / above counts and the reference record
// of anchor pictures.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "mb_test_support.h"
#include "qz264e_internal.h"

namespace {

// Five records, each tagged by the planes it owns (swaps move them along).
class RefListPool : public ::testing::Test {
 protected:
  RefListPool() {
    memset(pics_, 0, sizeof(pics_));
    for (int i = 0; i < QZ264E_PICTURES; ++i) pics_[i].apY[0] = &tags_[i];
  }
  std::vector<int> Keys(int n = QZ264E_PICTURES) const {
    std::vector<int> k;
    for (int i = 0; i < n; ++i) k.push_back(pics_[i].iKey);
    return k;
  }
  // Requests a record; returns its index in the pool (-1 none).
  int Get(int poc, uint32_t ref, int *below = nullptr, int *above = nullptr, int n = QZ264E_PICTURES) {
    int b = -7, a = -7;
    QZ264E_PICTURE *cur = QZ264E_RefListGetBuf(pics_, &b, &a, poc, ref, n);
    if (below) *below = b;
    if (above) *above = a;
    return cur != nullptr ? (int)(cur - pics_) : -1;
  }
  const uint8_t *Tag(int poc) const {
    for (const QZ264E_PICTURE &p : pics_)
      if (p.iKey == poc) return p.apY[0];
    return nullptr;
  }
  QZ264E_PICTURE pics_[QZ264E_PICTURES];
  uint8_t tags_[QZ264E_PICTURES] = {};
};

}  // namespace

TEST_F(RefListPool, ReferencesStayInDescendingOrderAndTheOldestIsOverwritten) {
  QZ264E_RefListReset(pics_, QZ264E_PICTURES);
  EXPECT_EQ(Keys(), (std::vector<int>{-1, -1, -1, -1, -1}));
  const struct {
    int poc, below;
    std::vector<int> keys;
  } steps[] = {
      {0, 0, {0, -1, -1, -1, -1}},   {2, 1, {2, 0, -1, -1, -1}},   {4, 2, {4, 2, 0, -1, -1}},
      {6, 3, {6, 4, 2, 0, -1}},      {8, 4, {8, 6, 4, 2, 0}},      {10, 4, {10, 8, 6, 4, 2}},
      {12, 4, {12, 10, 8, 6, 4}},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE("key " + std::to_string(s.poc));
    const uint8_t *oldest = Tag(s.keys.back() == -1 ? -1000 : s.poc - 10);
    int below = 0, above = 0;
    EXPECT_EQ(Get(s.poc, 1, &below, &above), 0);
    EXPECT_EQ(below, s.below);
    EXPECT_EQ(above, 0);
    EXPECT_EQ(Keys(), s.keys);
    // From key 10 on the pool is full: the record of the oldest picture
    // (key - 10) receives the new one.
    if (s.poc >= 10) {
      EXPECT_EQ(pics_[0].apY[0], oldest);
    }
  }
}

TEST_F(RefListPool, NonReferencePictureIsFreedAtOnce) {
  QZ264E_RefListReset(pics_, QZ264E_PICTURES);
  for (int poc : {0, 2, 4}) ASSERT_GE(Get(poc, 1), 0);
  int below = 0, above = 0;
  const int idx = Get(6, 0, &below, &above);
  ASSERT_EQ(idx, 0);
  EXPECT_EQ(below, 3);
  EXPECT_EQ(above, 0);
  EXPECT_EQ(Keys(), (std::vector<int>{-1, 4, 2, 0, -1}));
  const uint8_t *tag = pics_[idx].apY[0];
  // The next picture may take the same record.
  EXPECT_EQ(Get(8, 1, &below), 0);
  EXPECT_EQ(pics_[0].apY[0], tag);
  EXPECT_EQ(below, 3);
  EXPECT_EQ(Keys(), (std::vector<int>{8, 4, 2, 0, -1}));
}

// Pictures with a higher key than the requested one count as above (the
// key is found below them after the sort).
TEST_F(RefListPool, CountsAboveAndBelowTheCurrentKey) {
  QZ264E_RefListReset(pics_, QZ264E_PICTURES);
  for (int poc : {6, 8}) ASSERT_GE(Get(poc, 1), 0);
  int below = 0, above = 0;
  EXPECT_EQ(Get(4, 1, &below, &above), 2);
  EXPECT_EQ(below, 0);
  EXPECT_EQ(above, 2);
  EXPECT_EQ(Keys(), (std::vector<int>{8, 6, 4, -1, -1}));
}

TEST_F(RefListPool, SmallPoolsAndInvalidSizes) {
  QZ264E_RefListReset(pics_, 1);
  int below = 0, above = 0;
  EXPECT_EQ(Get(0, 1, &below, &above, 1), 0);
  EXPECT_EQ(Get(2, 1, &below, &above, 1), 0);  // overwrites the only record
  EXPECT_EQ(below, 0);
  EXPECT_EQ(pics_[0].iKey, 2);
  EXPECT_EQ(Get(4, 1, &below, &above, 0), -1);
  EXPECT_EQ(QZ264E_RefListGetBuf(pics_, nullptr, &above, 4, 1, 5), nullptr);
}

// Three temporal layers: temporal_id 0 pictures (anchors, nal_ref_idc 2)
// reference the previous temporal_id 0 picture across the temporal_id 1
// one; the non-reference pictures are not held.
TEST_F(RefListPool, AnchorPicturesReferenceThePreviousPictureOfTheirLayer) {
  QZ264E_RefListReset(pics_, QZ264E_PICTURES);
  const struct {
    int poc;
    uint32_t ref, anchor, nalRefIdc;
    int refKey;  // -2: no reference record
  } pictures[] = {
      {0, 1, 0, 3, -2}, {2, 0, 0, 0, 0}, {4, 1, 0, 2, 0}, {6, 0, 0, 0, 4}, {8, 1, 1, 2, 0},
  };
  for (const auto &p : pictures) {
    SCOPED_TRACE("key " + std::to_string(p.poc));
    const int idx = Get(p.poc, p.ref);
    ASSERT_GE(idx, 0);
    const QZ264E_PICTURE *ref = QZ264E_RefListRefPic(pics_, &pics_[idx], p.anchor, p.nalRefIdc, QZ264E_PICTURES);
    ASSERT_NE(ref, nullptr);
    if (p.refKey != -2) {
      EXPECT_EQ(ref->iKey, p.refKey);
    }
  }
  EXPECT_EQ(Keys(3), (std::vector<int>{8, 4, 0}));
  // Offsets: next record, second (nal_ref_idc 2), fourth (3); past the pool
  // there is none.
  EXPECT_EQ(QZ264E_RefListRefPic(pics_, &pics_[0], 0, 3, 5), &pics_[1]);
  EXPECT_EQ(QZ264E_RefListRefPic(pics_, &pics_[0], 1, 2, 5), &pics_[2]);
  EXPECT_EQ(QZ264E_RefListRefPic(pics_, &pics_[0], 1, 3, 5), &pics_[4]);
  EXPECT_EQ(QZ264E_RefListRefPic(pics_, &pics_[1], 1, 3, 5), nullptr);
  EXPECT_EQ(QZ264E_RefListRefPic(pics_, &pics_[4], 0, 2, 5), nullptr);
}

// The instance form works on the five records and fills the frame state.
TEST(RefList, InstanceFormKeepsTheCountAndThePictureKeys) {
  mbtest::EncContext ec(1, 1);
  QZ264E_ENCODER *e = ec.ctx();
  QZ264E_RefListReset(e);
  for (const QZ264E_PICTURE &p : e->astPic) EXPECT_EQ(p.iKey, -1);
  e->fs.uiFrameType = QZ264E_FRAME_IDR;
  e->fs.iFrameNum = 0;
  QZ264E_PICTURE *idr = QZ264E_RefListGetBuf(e, 0, 1);
  ASSERT_EQ(idr, &e->astPic[0]);
  EXPECT_EQ(e->fs.iActiveRefs, 0);
  e->fs.uiFrameType = QZ264E_FRAME_P;
  e->fs.iFrameNum = 1;
  QZ264E_PICTURE *p = QZ264E_RefListGetBuf(e, 2, 1);
  ASSERT_EQ(p, &e->astPic[0]);
  EXPECT_EQ(e->fs.iActiveRefs, 1);
  EXPECT_EQ(p->iPoc, 2);
  EXPECT_EQ(p->iKey, 2);
  EXPECT_EQ(p->iFrameNum, 1);
  EXPECT_EQ(p->iFrameType, QZ264E_FRAME_P);
  EXPECT_EQ(e->astPic[1].iKey, 0);
  EXPECT_EQ(e->astPic[1].iFrameType, QZ264E_FRAME_IDR);
}
