// Neighbour cache: availability at slice starts and picture edges, the
// start-of-slice state, the neighbours' counts and modes in the cache, the
// save of a macroblock (row records, picture arrays, non-reference pictures)
// and the skip run of the macroblock write.
#include <gtest/gtest.h>

#include "mb_test_support.h"

namespace {

using mbtest::EncContext;
using mbtest::ModelDecoder;

// The numbers in the table below are sums of these bits: 1 left, 2 above, 4 above-right, 8
// above-left. So 15 is everything and 11 is everything but above-right.
const uint32_t L = QZ264E_AVAIL_LEFT, T = QZ264E_AVAIL_TOP, TR = QZ264E_AVAIL_TOPRIGHT, TL = QZ264E_AVAIL_TOPLEFT;

TEST(NeighbourAvailability, BySliceStartAndPictureEdge) {
  // A neighbour counts if it lies inside the picture and not before sliceStart. Example with start
  // 6 and macroblock 9: left is 8 and above-right is 6, both in the slice; above is 5 and
  // above-left is 4, both before it. Block 0 looks above-right into macroblock 5 and keeps 1,
  // while block 5 in the top right corner looks into macroblock 6 and gets 1 + 4 = 5.
  struct Case {
    const char *name;
    int sliceStart;
    int idx;          // in a 4 x 3 picture
    uint32_t avail;
    uint8_t b0, b1, b5, b2;  // edge-dependent 4x4 block bytes
  };
  const Case cases[] = {
      {"first macroblock", 0, 0, 0, 0, 1, 1, 6},
      {"top row", 0, 2, L, 1, 1, 1, 15},
      {"first column", 0, 4, T | TR, 6, 15, 15, 6},
      {"interior", 0, 5, L | T | TR | TL, 15, 15, 15, 15},
      {"last column: no above-right", 0, 7, L | T | TL, 15, 15, 11, 15},
      {"slice start mid-row: nothing", 6, 6, 0, 0, 1, 1, 6},
      {"after a mid-row start, last column", 6, 7, L, 1, 1, 1, 15},
      {"next row: above-right in the slice only", 6, 9, L | TR, 1, 1, 5, 15},
      {"next row: above in the slice, above-left not", 6, 10, L | T | TR, 7, 15, 15, 15},
      {"next row, last column", 6, 11, L | T | TL, 15, 15, 11, 15},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EncContext ec(4, 3);
    QZ264E_ENCODER *ctx = ec.ctx();
    // The slice start has to be set before InvalidLeftMbInfo, which takes it over into the
    // macroblock state that the availability is worked out from.
    ctx->slice.iFirstMbIdx = c.sliceStart;
    QZ264E_InvalidLeftMbInfo(ctx, 26);
    QZ264E_MBUpdateInfo(ctx, c.idx % 4, c.idx / 4, 26);
    const QZ264E_MB_STATE &mb = ec.mb();
    EXPECT_EQ(mb.uiAvail, c.avail);
    EXPECT_EQ(mb.aucAvail4x4[0], c.b0);
    EXPECT_EQ(mb.aucAvail4x4[1], c.b1);
    // Blocks 1 and 4 lie on the top edge between the corners and so share one value, as do blocks
    // 2, 8 and 10 below the corner on the left edge.
    EXPECT_EQ(mb.aucAvail4x4[4], c.b1);
    EXPECT_EQ(mb.aucAvail4x4[5], c.b5);
    EXPECT_EQ(mb.aucAvail4x4[2], c.b2);
    EXPECT_EQ(mb.aucAvail4x4[8], c.b2);
    EXPECT_EQ(mb.aucAvail4x4[10], c.b2);
    EXPECT_EQ(mb.aucAvail8x8[0], c.b0);
    EXPECT_EQ(mb.aucAvail8x8[1], c.b5);
    EXPECT_EQ(mb.aucAvail8x8[2], c.b2);
    // blocks whose neighbours lie inside the macroblock
    for (int i : {3, 7, 11, 13, 15}) EXPECT_EQ(mb.aucAvail4x4[i], L | T | TL) << i;
    // Above-right of these blocks lies an earlier block of the same macroblock: 5 for block 6, 6
    // for 9, 7 for 12 and 13 for 14. The blocks checked before have a later block or the next
    // macroblock there, which is not coded yet.
    for (int i : {6, 9, 12, 14}) EXPECT_EQ(mb.aucAvail4x4[i], L | T | TR | TL) << i;
    EXPECT_EQ(mb.aucAvail8x8[3], L | T | TL);
  }
}

TEST(NeighbourEdge, AboveRightSamplesAreNotLoadedInTheLastColumn) {
  struct Case {
    const char *name;
    int x;
    bool loaded;
  };
  const Case cases[] = {{"inner column", 1, true}, {"last column", 2, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EncContext ec(3, 2);
    QZ264E_ENCODER *ctx = ec.ctx();
    // The pattern also covers the border around the picture. In the last column the samples
    // above-right would come from that border, so loading them by mistake would replace the marker
    // set below.
    for (size_t i = 0; i < (size_t)ctx->cfg.iLumaStride * (ec.height() + 64); ++i) ec.planeY()[i] = (uint8_t)(i * 7);
    for (size_t i = 0; i < (size_t)ctx->cfg.iChromaStride * (ec.height() / 2 + 32); ++i)
      ec.planeUV()[i] = (uint8_t)(i * 5);
    QZ264E_InvalidLeftMbInfo(ctx, 26);
    QZ264E_MB_STATE &mb = ec.mb();
    // The prediction buffer has 32 bytes per row: -32 is the row above the macroblock and +16 the
    // first sample to its right. The marker must be set before MBUpdateInfo, since a surviving
    // 0xEE is the proof that nothing was loaded.
    memset(mb.pPredY - 32 + 16, 0xEE, 8);
    memset(mb.pPredCb - 32 + 8, 0xEE, 4);
    memset(mb.pPredCr - 32 + 8, 0xEE, 4);
    QZ264E_MBUpdateInfo(ctx, c.x, 1, 26);
    for (int k = 0; k < 8; ++k) {
      const uint8_t pic = ec.RecY(16 * c.x + 16 + k, 15);
      EXPECT_EQ(mb.pPredY[-32 + 16 + k], c.loaded ? pic : 0xEE) << k;
    }
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(mb.pPredCb[-32 + 8 + k], c.loaded ? ec.RecC(0, 8 * c.x + 8 + k, 7) : 0xEE) << k;
      EXPECT_EQ(mb.pPredCr[-32 + 8 + k], c.loaded ? ec.RecC(1, 8 * c.x + 8 + k, 7) : 0xEE) << k;
    }
    // the row above, the left column and the above-left sample always
    for (int k = 0; k < 16; ++k) EXPECT_EQ(mb.pPredY[-32 + k], ec.RecY(16 * c.x + k, 15)) << k;
    // The left column is the byte before each row, and -33 is the corner above it. In both columns
    // tested these samples lie inside the picture.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(mb.pPredY[32 * k - 1], ec.RecY(16 * c.x - 1, 16 + k)) << k;
    EXPECT_EQ(mb.pPredY[-33], ec.RecY(16 * c.x - 1, 15));
    EXPECT_EQ(mb.pPredCr[-33], ec.RecC(1, 8 * c.x - 1, 7));
  }
}

TEST(NeighbourCache, SliceStartState) {
  EncContext ec(2, 2);
  QZ264E_ENCODER *ctx = ec.ctx();
  ctx->stPps.chroma_qp_index_offset = 2;
  QZ264E_MB_STATE &mb = ec.mb();
  // The cache is filled with a foreign value first, so that each entry checked below must have
  // been written by InvalidLeftMbInfo.
  memset(&mb.stCache, 0x11, sizeof(mb.stCache));
  // Type and QP of an imagined macroblock before the slice. They must not survive as iPrevMbType
  // and iPrevQp, or the QP difference would refer to another slice.
  mb.iMbType = QZ264E_MB_I16x16;
  mb.iQp = 10;
  ctx->slice.iFirstMbIdx = 3;
  QZ264E_InvalidLeftMbInfo(ctx, 40);
  EXPECT_EQ(mb.iSliceFirstMb, 3);
  EXPECT_EQ(mb.uiAvail, 0u);
  // The table index is the slice QP plus the offset of the picture parameter set, 40 + 2.
  EXPECT_EQ(mb.iChromaQp, CHROMA_QP_TABLE[42]);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(mb.stCache.aiNbType[k], -1);
  // -2 stands for a neighbour that is not available, apart from -1 for an intra neighbour, which
  // exists but has no reference.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(mb.stCache.acRef[k], -2);
  // the neighbour entries the writers read at -1 and -9 (counts), -1 and -6 (modes)
  for (int i : {0, 2, 8, 10, 16, 18, 20, 22}) EXPECT_EQ(mb.stCache.aucNnz[SCAN[i] - 1], 0x80) << i;
  for (int i : {0, 1, 4, 5, 16, 17, 20, 21}) EXPECT_EQ(mb.stCache.aucNnz[SCAN[i] - 9], 0x80) << i;
  for (int i : {0, 2, 8, 10}) EXPECT_EQ(mb.stCache.acMode[LUMA_SCAN[i] - 1], -1) << i;
  for (int i : {0, 1, 4, 5}) EXPECT_EQ(mb.stCache.acMode[LUMA_SCAN[i] - 6], -1) << i;
  // The OR of both components is 0 only if each of them is 0.
  for (int k = 0; k < 12; ++k) EXPECT_EQ(mb.stCache.astMv[k][0] | mb.stCache.astMv[k][1], 0);
  // the first macroblock takes type 4 and the slice QP as its predecessors
  QZ264E_MBUpdateInfo(ctx, 1, 1, 30);
  EXPECT_EQ(mb.iPrevMbType, QZ264E_MB_P);
  EXPECT_EQ(mb.iPrevQp, 40);
  EXPECT_EQ(mb.uiPrevCbp, 0u);
  // The difference is taken against the slice QP, 30 - 40.
  EXPECT_EQ(mb.iQpDelta, -10);
  EXPECT_EQ(mb.iLambda, QP_LAMBDA_TABLE[30]);
  EXPECT_EQ(mb.bSkipCopy, 1u);
}

TEST(NeighbourCache, CountsAndModesComeFromTheNeighbourRecords) {
  EncContext ec(3, 2);
  QZ264E_ENCODER *ctx = ec.ctx();
  QZ264E_MB_STATE &mb = ec.mb();
  ctx->slice.iFirstMbIdx = 0;
  QZ264E_InvalidLeftMbInfo(ctx, 26);
  // records: upper row in [1], current row in [0]
  QZ264E_MB_ROWINFO &up = mb.apRowInfo[1][1];
  QZ264E_MB_ROWINFO &left = mb.apRowInfo[0][0];
  // The ranges do not overlap: upper luma 1 to 16, left luma 21 to 36, upper chroma 41 to 48, left
  // chroma 51 to 58. A wrong count in a failure therefore tells which record and entry it came
  // from. The modes stay within 0 to 8.
  for (int k = 0; k < 16; ++k) {
    up.aucNnzY[k] = (uint8_t)(k + 1);
    left.aucNnzY[k] = (uint8_t)(k + 21);
    up.acI4x4Mode[k] = (int8_t)(k % 9);
    left.acI4x4Mode[k] = (int8_t)((k + 4) % 9);
  }
  for (int k = 0; k < 8; ++k) {
    up.aucNnzC[k] = (uint8_t)(k + 41);
    left.aucNnzC[k] = (uint8_t)(k + 51);
  }
  up.iMbType = QZ264E_MB_I4x4;
  left.iMbType = QZ264E_MB_I16x16;
  QZ264E_MBUpdateInfo(ctx, 1, 1, 26);
  // A reference, not a copy: the checks after the second MBUpdateInfo below see the new content
  // through it.
  const QZ264E_MB_CACHE &c = mb.stCache;
  EXPECT_EQ(c.aiNbType[1], QZ264E_MB_I4x4);
  EXPECT_EQ(c.aiNbType[3], QZ264E_MB_I16x16);
  // upper neighbour of luma block i (raster column x) is the upper record's
  // bottom row; left neighbour of row y the left record's right column
  const int topBlocks[4] = {0, 1, 4, 5}, leftBlocks[4] = {0, 2, 8, 10};
  // With k = 1, block 1 takes the upper record's entry 13, count 14, and block 2 the left record's
  // entry 7, count 28.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(c.aucNnz[SCAN[topBlocks[k]] - 9], up.aucNnzY[12 + k]) << k;
    EXPECT_EQ(c.aucNnz[SCAN[leftBlocks[k]] - 1], left.aucNnzY[4 * k + 3]) << k;
    EXPECT_EQ(c.acMode[LUMA_SCAN[topBlocks[k]] - 6], up.acI4x4Mode[12 + k]) << k;
    EXPECT_EQ(c.acMode[LUMA_SCAN[leftBlocks[k]] - 1], left.acI4x4Mode[4 * k + 3]) << k;
  }
  // chroma: Cb blocks 16, 17 (top row) and 16, 18 (left column); Cr from 20
  for (int p = 0; p < 2; ++p) {
    // The chroma counts are 2 x 2 per plane, Cb in 0 to 3 and Cr in 4 to 7. The upper neighbour
    // gives its bottom row, 2 and 3, the left one its right column, 1 and 3; for Cr 4 is added.
    const int b = 16 + 4 * p;
    EXPECT_EQ(c.aucNnz[SCAN[b] - 9], up.aucNnzC[4 * p + 2]);
    EXPECT_EQ(c.aucNnz[SCAN[b + 1] - 9], up.aucNnzC[4 * p + 3]);
    EXPECT_EQ(c.aucNnz[SCAN[b] - 1], left.aucNnzC[4 * p + 1]);
    EXPECT_EQ(c.aucNnz[SCAN[b + 2] - 1], left.aucNnzC[4 * p + 3]);
  }
  // the same macroblock at a slice start: nothing of the neighbours
  ctx->slice.iFirstMbIdx = 4;
  // The records still hold the counts from above. Macroblock 4 being the first of the slice is
  // what keeps them out of the cache.
  QZ264E_InvalidLeftMbInfo(ctx, 26);
  QZ264E_MBUpdateInfo(ctx, 1, 1, 26);
  EXPECT_EQ(c.aiNbType[1], -1);
  EXPECT_EQ(c.aiNbType[3], -1);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(c.aucNnz[SCAN[topBlocks[k]] - 9], 0x80);
    EXPECT_EQ(c.aucNnz[SCAN[leftBlocks[k]] - 1], 0x80);
    EXPECT_EQ(c.acMode[LUMA_SCAN[topBlocks[k]] - 6], -1);
    EXPECT_EQ(c.acMode[LUMA_SCAN[leftBlocks[k]] - 1], -1);
  }
}

TEST(NeighbourSave, RecordsAndPictureArraysOfAReferencePicture) {
  EncContext ec(3, 2);
  ec.FillSource(5);
  ModelDecoder model(ec.width(), ec.height());
  // Six different QPs, so that a QP stored for the wrong macroblock shows up.
  std::vector<int> qps = {20, 31, 12, 45, 26, 7};
  mbtest::EncodeIntraPicture(ec, model, {0}, [&](int idx) { return qps[idx]; });
  EXPECT_EQ(mbtest::CountMismatches(ec, model), 0);
  const QZ264E_PICTURE *pic = ec.ctx()->fs.pCurPic;
  // the last row's records are the current row until the row update swaps
  // them: after the last row they are in [1]
  const QZ264E_MB_STATE &mb = ec.mb();
  for (int x = 0; x < 3; ++x) {
    SCOPED_TRACE(x);
    // The picture arrays run over the whole picture, 3 macroblocks per row, while the row record
    // is addressed by column.
    const int idx = 3 + x;
    const QZ264E_MB_ROWINFO &r = mb.apRowInfo[1][x];
    EXPECT_EQ(pic->pMbType[idx], (uint8_t)r.iMbType);
    EXPECT_EQ(pic->pMbQp[idx], r.ucQp);
    // An intra macroblock is stored with reference -1, in the record and in the picture array
    // alike.
    EXPECT_EQ(r.cRefIdx, -1);
    EXPECT_EQ(pic->pRefIdx[idx], -1);
    EXPECT_EQ(memcmp(pic->pNnz + 16 * idx, r.aucNnzY, 16), 0);
    if (r.iMbType == QZ264E_MB_I16x16) {
      // Mode 2 is DC. A neighbour coded as I4x4 predicts its modes from these entries, and the
      // standard counts a neighbour that is not I4x4 as DC.
      for (int k = 0; k < 16; ++k) EXPECT_EQ(r.acI4x4Mode[k], 2);
    }
    // the QP as coded (the QP rule may have made it the previous one)
    if (r.usCbp != 0 || r.iMbType == QZ264E_MB_I16x16) {
      // The bitstream carries a QP difference just for a macroblock with residual or of type
      // I16x16. Without one the decoder keeps the previous QP, so the chosen QP is expected in
      // these cases alone.
      EXPECT_EQ(r.ucQp, qps[idx]);
    }
  }
  EXPECT_EQ(pic->pMbAvail[0], 0u);
  // Macroblock 4 is the middle of the second row and has all four neighbours; 5 is in the last
  // column and has nothing above-right.
  EXPECT_EQ(pic->pMbAvail[4], L | T | TR | TL);
  EXPECT_EQ(pic->pMbAvail[5], L | T | TL);
}

TEST(NeighbourSave, NonReferencePictureKeepsOnlyWhatLaterMacroblocksRead) {
  // The same picture coded as a reference and as a non-reference picture
  // must give the same decode; the non-reference picture holds only the
  // right column of each macroblock.
  EncContext ref(3, 3), nonRef(3, 3);
  ref.FillSource(9);
  nonRef.FillSource(9);
  nonRef.ctx()->fs.bRefFrame = 0;
  ModelDecoder m1(ref.width(), ref.height()), m2(nonRef.width(), nonRef.height());
  mbtest::EncodeIntraPicture(ref, m1, {0}, [](int) { return 24; });
  mbtest::EncodeIntraPicture(nonRef, m2, {0}, [](int) { return 24; });
  // The whole-picture comparison is made for the reference picture only. The other one is
  // incomplete by design and is compared column by column below.
  EXPECT_EQ(mbtest::CountMismatches(ref, m1), 0);
  int written = 0;
  for (int y = 0; y < nonRef.height(); ++y)
    for (int x = 0; x < nonRef.width(); ++x) {
      ASSERT_EQ(m1.Y(x, y), m2.Y(x, y)) << x << "," << y;
      // Column 15 of a macroblock is the left neighbour of the next one and must be in the
      // picture. Elsewhere each sample has to be still 0, and written counts those that are not.
      if (x % 16 == 15) {
        ASSERT_EQ(nonRef.RecY(x, y), m2.Y(x, y)) << x << "," << y;
      } else {
        written += nonRef.RecY(x, y) != 0;
      }
    }
  EXPECT_EQ(written, 0);
  for (int p = 0; p < 2; ++p)
    for (int y = 0; y < nonRef.height() / 2; ++y)
      for (int x = 7; x < nonRef.width() / 2; x += 8) ASSERT_EQ(nonRef.RecC(p, x, y), m2.C(p, x, y));
}

TEST(NeighbourWrite, SkipRunPrecedesACodedMacroblockOfAPSlice) {
  struct Case {
    const char *name;
    uint32_t sliceType;
    int type;
    uint32_t run;
    const char *prefix;  // first bits written
    uint32_t bits;       // 0: do not check the count
  };
  const Case cases[] = {
      {"P slice, run 0: the bit 1", QZ264E_SLICE_P, QZ264E_MB_I16x16, 0, "10", 0},
      {"P slice, run 3: ue(3)", QZ264E_SLICE_P, QZ264E_MB_I16x16, 3, "001000", 0},
      {"P_Skip writes nothing", QZ264E_SLICE_P, QZ264E_MB_PSKIP, 2, "", 1},
      {"I slice: no run, mb_type first", QZ264E_SLICE_I, QZ264E_MB_I16x16, 5, "0", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EncContext ec(1, 1);
    memset(ec.srcY(), 100, 256);
    memset(ec.srcU(), 128, 64);
    memset(ec.srcV(), 128, 64);
    QZ264E_ENCODER *ctx = ec.ctx();
    QZ264E_InvalidLeftMbInfo(ctx, 26);
    QZ264E_MBUpdateInfo(ctx, 0, 0, 26);
    // WriteMb needs a macroblock that has been analysed, saved to the cache and encoded. The type
    // is replaced after EncodeMB, so the P_Skip case goes through the same steps and differs just
    // at the write.
    QZ264E_AnalyseIMB(ctx);
    ec.mb().stI16x16.cBestMode = 6;
    QZ264E_IMBSaveCache(ctx, QZ264E_MB_I16x16);
    QZ264E_EncodeMB(ctx);
    ec.mb().iMbType = c.type;
    ctx->slice.uiSliceType = c.sliceType;
    ctx->slice.uiSkipRun = c.run;
    ctx->slice.stHeader.num_ref_idx_l0_active = 1;
    uint8_t buf[256] = {};
    ctx->stBw.pStart = ctx->stBw.pPos = buf;
    ctx->stBw.pEnd = buf + sizeof(buf);
    ctx->stBw.uiPending = 0;
    ctx->stBw.uiFree = 8;
    QZ264E_WriteMb(ctx);
    // The count is taken first, so that it leaves out the trailing bits. These are needed all the
    // same: they push the last, partly filled byte out into buf, from which the bits are read
    // below.
    const uint32_t n = QZ264E_BsBitCount(&ctx->stBw);
    QZ264E_BsRbspTrailingBits(&ctx->stBw);
    std::string bits;
    for (uint32_t k = 0; k < n; ++k) bits += (buf[k / 8] >> (7 - k % 8)) & 1 ? '1' : '0';
    // Used as a flag: any value but 0 asks for an empty output, as for P_Skip, whose run goes out
    // with a later coded macroblock.
    if (c.bits != 0) {
      EXPECT_EQ(n, 0u);
    } else {
      ASSERT_GE(bits.size(), strlen(c.prefix));
      EXPECT_EQ(bits.substr(0, strlen(c.prefix)), c.prefix);
    }
  }
}

TEST(NeighbourInter, PSliceCacheTakesTheNeighboursVectorsAndReferences) {
  EncContext ec(3, 2);
  QZ264E_ENCODER *ctx = ec.ctx();
  QZ264E_MB_STATE &mb = ec.mb();
  ctx->fs.uiFrameType = QZ264E_FRAME_P;
  ctx->slice.uiSliceType = QZ264E_SLICE_P;
  ctx->slice.iFirstMbIdx = 0;
  QZ264E_InvalidLeftMbInfo(ctx, 26);
  // upper row records in [1], the left record in [0]; record r's 8x8 block
  // b has the vector (10 r + b, -(10 r + b))
  QZ264E_MB_ROWINFO *rec[4] = {&mb.apRowInfo[1][0], &mb.apRowInfo[1][1], &mb.apRowInfo[1][2], &mb.apRowInfo[0][0]};
  for (int r = 0; r < 4; ++r) {
    rec[r]->iMbType = r == 3 ? QZ264E_MB_I16x16 : QZ264E_MB_P;
    rec[r]->cRefIdx = (int8_t)(r == 3 ? -1 : r);
    for (int b = 0; b < 4; ++b) {
      rec[r]->astMv[b][0] = (int16_t)(10 * r + b);
      rec[r]->astMv[b][1] = (int16_t)-(10 * r + b);
      rec[r]->astMvd[b][0] = (int16_t)(100 + 10 * r + b);
      rec[r]->astMvd[b][1] = 0;
    }
  }
  QZ264E_MBUpdateInfo(ctx, 1, 1, 26);
  const QZ264E_MB_CACHE &c = mb.stCache;
  EXPECT_EQ(mb.uiAvail, L | T | TR | TL);
  const int types[4] = {QZ264E_MB_P, QZ264E_MB_P, QZ264E_MB_P, QZ264E_MB_I16x16};
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(c.aiNbType[n], types[n]) << n;
    EXPECT_EQ(c.acRef[n], n == 3 ? -1 : n) << n;
  }
  // Entry 5 belongs to none of the four neighbours and keeps the value from the slice start.
  EXPECT_EQ(c.acRef[5], -2);
  // cell, record, 8x8 block: above-left block 3, above blocks 2 and 3,
  // above-right block 2, left blocks 1 and 3
  const int cells[6][3] = {{0, 0, 3}, {1, 1, 2}, {2, 1, 3}, {3, 2, 2}, {4, 3, 1}, {8, 3, 3}};
  for (auto &k : cells) {
    SCOPED_TRACE(testing::Message() << "cell " << k[0]);
    EXPECT_EQ(c.astMv[k[0]][0], 10 * k[1] + k[2]);
    EXPECT_EQ(c.astMv[k[0]][1], -(10 * k[1] + k[2]));
    EXPECT_EQ(c.astMvd[k[0]][0], 100 + 10 * k[1] + k[2]);
  }
  // Cells 7 and 11 lie to the right of the macroblock, where nothing is coded yet, so their
  // vectors stay zero.
  EXPECT_EQ(c.astMv[7][0] | c.astMv[7][1] | c.astMv[11][0] | c.astMv[11][1], 0);

  // the same macroblock as the first of a slice: nothing available
  ctx->slice.iFirstMbIdx = 4;
  QZ264E_InvalidLeftMbInfo(ctx, 26);
  QZ264E_MBUpdateInfo(ctx, 1, 1, 26);
  EXPECT_EQ(mb.uiAvail, 0u);
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(c.aiNbType[n], -1);
    EXPECT_EQ(c.acRef[n], -2);
  }
  // The records still contain the vectors written above; the slice border alone makes the cache
  // show zero.
  for (auto &k : cells) EXPECT_EQ(c.astMv[k[0]][0] | c.astMv[k[0]][1], 0) << k[0];
  EXPECT_EQ(c.aucNnz[SCAN[0] - 1], 0x80);
  EXPECT_EQ(c.acMode[LUMA_SCAN[0] - 6], -1);
}

TEST(NeighbourInter, DecisionVectorsAndDifferencesInTheCache) {
  // cellPart follows the shape of the partition: 16x8 gives record 0 to the upper cells 5 and 6
  // and record 1 to the lower ones, 8x16 splits them left and right. For 16x16 the four cells
  // share one record.
  struct Case {
    const char *name;
    int type, partition;
    int cellPart[4];  // partition record of cells 5, 6, 9, 10 (-1: the 16x16 record)
    int ref;
  };
  const Case cases[] = {
      {"P 16x16", QZ264E_MB_P, QZ264E_PART_16x16, {-1, -1, -1, -1}, 1},
      {"P 16x8", QZ264E_MB_P, QZ264E_PART_16x8, {0, 0, 1, 1}, 0},
      {"P 8x16", QZ264E_MB_P, QZ264E_PART_8x16, {0, 1, 0, 1}, 0},
      {"P 8x8", QZ264E_MB_P8x8, QZ264E_PART_8x8, {0, 1, 2, 3}, 0},
  };
  const int cells[4] = {5, 6, 9, 10};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EncContext ec(1, 1);
    QZ264E_MB_STATE &mb = ec.mb();
    mb.stDec = {c.type, c.partition, 0};
    mb.st16x16.iRefIdx = c.ref;
    mb.st16x16.stMv[0] = 40;
    mb.st16x16.stMv[1] = -12;
    mb.st16x16.stMvp[0] = 36;
    mb.st16x16.stMvp[1] = -4;
    for (int k = 0; k < 4; ++k) {
      // Each partition gets its own vector, so a swapped cell is noticed. Partition 2 has the
      // vector (17, 18) and the prediction (2, 0), which makes the difference (15, 18).
      mb.astPart[k].stMv[0] = (int16_t)(8 * k + 1);
      mb.astPart[k].stMv[1] = (int16_t)(8 * k + 2);
      mb.astPart[k].stMvp[0] = (int16_t)k;
      mb.astPart[k].stMvp[1] = 0;
    }
    // Preset to 0, so the 16x16 case with reference 1 passes only if PMBSaveCache writes the
    // entry.
    mb.stCache.acRef[4] = 0;
    QZ264E_PMBSaveCache(ec.ctx(), 1);
    EXPECT_EQ(mb.iMbType, c.type);
    EXPECT_EQ(mb.iPartition, c.partition);
    if (c.type == QZ264E_MB_P) {
      EXPECT_EQ(mb.stCache.acRef[4], c.ref);
    }
    // An inter macroblock also fills in mode 2, DC, as the value an I4x4 neighbour later predicts
    // from.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(mb.stCache.acMode[LUMA_SCAN[i]], 2);
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(testing::Message() << "cell " << cells[k]);
      const QZ264E_ME_CTX &me = c.cellPart[k] < 0 ? mb.st16x16 : mb.astPart[c.cellPart[k]];
      EXPECT_EQ(mb.stCache.astMv[cells[k]][0], me.stMv[0]);
      EXPECT_EQ(mb.stCache.astMv[cells[k]][1], me.stMv[1]);
      // The difference is vector minus prediction: for 16x16 it is 40 - 36 = 4 and -12 - (-4) =
      // -8.
      EXPECT_EQ(mb.stCache.astMvd[cells[k]][0], me.stMv[0] - me.stMvp[0]);
      EXPECT_EQ(mb.stCache.astMvd[cells[k]][1], me.stMv[1] - me.stMvp[1]);
    }
  }
}

TEST(NeighbourSave, PSkipOfANonReferencePictureStoresItsRightColumn) {
  struct Case {
    const char *name;
    uint32_t skipCopy;
    int buffer;  // the buffer that is the reconstruction
  };
  // A P_Skip macroblock has no residual, so its prediction is its reconstruction. bSkipCopy tells
  // which of the two buffers holds it: 1 selects apPredBuf[1], 0 selects apPredBuf[0].
  const Case cases[] = {{"skip prediction left by the skip test", 1, 1},
                        {"converted from P_L0: the prediction buffer", 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EncContext ec(2, 1);
    QZ264E_ENCODER *ctx = ec.ctx();
    ctx->fs.uiFrameType = QZ264E_FRAME_P;
    ctx->fs.bRefFrame = 0;
    ctx->slice.uiSliceType = QZ264E_SLICE_P;
    QZ264E_InvalidLeftMbInfo(ctx, 26);
    QZ264E_MBUpdateInfo(ctx, 1, 0, 26);
    QZ264E_MB_STATE &mb = ec.mb();
    // The buffers use separate ranges, 50 to 56 and 150 to 160. A saved sample shows which buffer
    // it came from and cannot be mistaken for the 0 of a place not written.
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < 27 * 32; ++i) mb.apPredBuf[k][i] = (uint8_t)(k == 0 ? 50 + i % 7 : 150 + i % 11);
    mb.iMbType = QZ264E_MB_PSKIP;
    // Has to come after MBUpdateInfo, which sets bSkipCopy to 1 for each new macroblock.
    mb.bSkipCopy = c.skipCopy;
    mb.stCache.acRef[4] = 0;
    QZ264E_MBSaveInfo(ctx);
    const uint8_t *buf = mb.apPredBuf[c.buffer];
    // The plane pointers lead into buffer 0. Their offsets are applied to the buffer under test,
    // as both have the same layout.
    const ptrdiff_t offY = mb.pPredY - mb.apPredBuf[0], offCb = mb.pPredCb - mb.apPredBuf[0],
                    offCr = mb.pPredCr - mb.apPredBuf[0];
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const uint8_t expect = x == 15 ? buf[offY + 32 * y + 15] : 0;
        ASSERT_EQ(ec.RecY(16 + x, y), expect) << x << "," << y;
      }
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        ASSERT_EQ(ec.RecC(0, 8 + x, y), x == 7 ? buf[offCb + 32 * y + 7] : 0);
        ASSERT_EQ(ec.RecC(1, 8 + x, y), x == 7 ? buf[offCr + 32 * y + 7] : 0);
      }
    const QZ264E_MB_ROWINFO &r = mb.apRowInfo[0][1];
    // Rows 15 and 7 are the bottom rows of luma and chroma. The picture receives just the right
    // column of this macroblock, so the record is where its complete bottom row is kept for the
    // row below.
    EXPECT_EQ(memcmp(r.aucLastRowY, buf + offY + 15 * 32, 16), 0);
    EXPECT_EQ(memcmp(r.aucLastRowCb, buf + offCb + 7 * 32, 8), 0);
    EXPECT_EQ(memcmp(r.aucLastRowCr, buf + offCr + 7 * 32, 8), 0);
    EXPECT_EQ(r.iMbType, QZ264E_MB_PSKIP);
    // Taken from acRef[4], the macroblock's own reference entry, set to 0 above.
    EXPECT_EQ(r.cRefIdx, 0);
  }
}

}  // namespace
