// Constant tables shared by the parsers, the reconstruction and the
// deblocking filter.
#include "qz264d_internal.h"

// Positions in a grid 16 entries wide, in decoding order: block 2 is 40 = 24 + 16, one row below
// block 0. Block 0 sits at row 1, column 8, so index - 16 and index - 1 reach its upper and left
// neighbours inside the grid.
const uint8_t BLOCK_4X4_SCAN[16] = {24, 25, 40, 41, 26, 27, 42, 43, 56, 57, 72, 73, 58, 59, 74, 75};
const uint8_t BLOCK_4X4_SCAN_EX[24] = {24, 25, 40, 41, 26, 27, 42, 43, 56, 57, 72, 73,
                                       58, 59, 74, 75, 20, 21, 36, 37, 68, 69, 84, 85};
const uint8_t BLOCK_8X8_SCAN[4] = {24, 26, 56, 58};
// The map is its own inverse (2 gives 4, 4 gives 2), so it also turns raster order into decoding
// order.
const uint8_t BLOCK_DEC_TO_RASTER[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
const uint8_t BLK_4x4_SCAN_XY[16][2] = {{0, 0}, {4, 0}, {0, 4},  {4, 4},  {8, 0},  {12, 0}, {8, 4},  {12, 4},
                                        {0, 8}, {4, 8}, {0, 12}, {4, 12}, {8, 8},  {12, 8}, {8, 12}, {12, 12}};
// A transposed zigzag: the second coefficient goes to index 4, not 1, so position (x, y) is stored
// at 4 * x + y.
const uint8_t AC_ZIGZAG_SCAN_4x4[16] = {0, 4, 1, 2, 5, 8, 12, 9, 6, 3, 7, 10, 13, 14, 11, 15};
const uint8_t AC_ZIGZAG_SCAN_8x8[64] = {0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40,
                                        33, 26, 19, 12, 5,  6,  13, 20, 27, 34, 41, 48, 56, 49, 42, 35,
                                        28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58, 51, 44, 37, 30,
                                        23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63};
// Each entry is 16 times a block's decoding index: the fourth DC goes to block 8, hence 128.
const uint16_t LUMA_DC_ZIGZAG_SCAN[16] = {0,   16,  32,  128, 48,  64,  80,  96,
                                          144, 160, 176, 192, 112, 208, 224, 240};
const uint8_t CHROMA_DC_SCAN[4] = {0, 16, 32, 48};
// Identity up to 29, then flatter: 30 gives 29 and 51 gives 39. The index must already be within
// 0..51.
const uint8_t QP_TO_QPC_MAP[52] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                   18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 29, 30, 31, 32, 32, 33,
                                   34, 34, 35, 35, 36, 36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39};
const uint8_t MBTYPE_MB_MODE_MAP[5] = {QZ264D_MB_P16X16, QZ264D_MB_P16X8, QZ264D_MB_P8X16, QZ264D_MB_P8X8,
                                       QZ264D_MB_P8X8REF0};
const uint8_t MBTYPE_PART_NUM_MAP[5] = {1, 2, 2, 4, 4};
const uint8_t MBTYPE_PART_WIDTH_MAP[5] = {16, 16, 8, 8, 8};
const uint8_t MBTYPE_PART_HEIGHT_MAP[5] = {16, 8, 16, 8, 8};
const uint8_t SUBTYPE_PART_NUM_MAP[4] = {1, 2, 2, 4};
const uint8_t SUBTYPE_PART_WIDTH_MAP[4] = {8, 8, 4, 4};
const uint8_t SUBTYPE_PART_HEIGHT_MAP[4] = {8, 4, 8, 4};
const uint8_t SUB_PART_IDX[4][4] = {{0, 0, 0, 0}, {0, 2, 0, 0}, {0, 1, 0, 0}, {0, 1, 2, 3}};
// A partition covers its SUB_PART_IDX start plus 0, step, and so on up to the end value inclusive.
// The second 4x8 half covers 1 + 0 and 1 + 2.
const uint8_t SUB_PART_4x4_STEP[4] = {1, 1, 2, 1};
const uint8_t SUB_PART_4x4_IDX_END[4] = {3, 1, 2, 0};
