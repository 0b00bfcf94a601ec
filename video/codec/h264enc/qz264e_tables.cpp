// Constant tables of the macroblock coder: block positions in the neighbour
// cache, the chroma QP mapping, the decimation weights and the fast P-skip
// thresholds. Read by the macroblock coder, the analysis, the writers and
// the loop filter.
#include "qz264e_internal.h"

// Non-zero-count cache position of 4x4 block i (luma 0..15, Cb 16..19,
// Cr 20..23); 9 entries per cache row.
const uint8_t SCAN[24] = {23, 24, 32, 33, 25, 26, 34, 35, 41, 42, 50, 51,
                          43, 44, 52, 53, 10, 11, 19, 20, 37, 38, 46, 47};

// Intra-mode grid position of luma block i; 6 entries per grid row.
const uint8_t LUMA_SCAN[16] = {7, 8, 13, 14, 9, 10, 15, 16, 19, 20, 25, 26, 21, 22, 27, 28};

// Raster position (4 x row + column, in 4x4 units) of luma block i.
const int32_t BLK4x4_IDX_MAP[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};

// Neighbour samples each internal 8x8 mode reads (1 left, 2 top,
// 4 top-right, 8 top-left).
const int32_t QZ264E_PredI8x8Neighbors[12] = {2, 1, 3, 6, 11, 11, 11, 6, 1, 1, 2, 0};

// QPc by qPi (Table 8-15).
const uint8_t CHROMA_QP_TABLE[52] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                     18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 29, 30, 31, 32, 32, 33,
                                     34, 34, 35, 35, 36, 36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39};

// Decimation weight by the number of zeros before a +-1 level.
const uint8_t s_DsTable4[16] = {3, 2, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const uint8_t s_DsTable8[64] = {3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Fast P-skip SATD limits by QP (luma; Cb and Cr are indexed by the luma QP).
const int32_t szYSatdSkipThreshold[52] = {
    64,    64,    76,    102,   136,   160,   186,   203,   248,   288,   290,   319,   372,
    455,   546,   615,   704,   833,   936,   1083,  1240,  1407,  1628,  1863,  2064,  2325,
    2574,  2781,  3024,  3306,  3540,  3906,  4320,  4554,  5066,  5565,  5904,  6882,  7448,
    8190,  9280,  9922,  10710, 10793, 10428, 11205, 12098, 12549, 13440, 15778, 17900, 18258};

const double szUSatdSkipThreshold[52] = {
    46.33,   46.33,   56,      58.29,   69.32,   78.2,    85.86,   92.89,   100.24,  96.12,   101.9,
    127.27,  147.84,  172.9,   190.26,  199.35,  229.76,  299.71,  314.82,  322.05,  381.4,   436.17,
    550.44,  701.73,  774.48,  803,     860.08,  915.03,  983.36,  1051.83, 1056.9,  1068.26, 1092.48,
    1086.69, 1081.54, 1099.7,  1108.08, 1093.72, 1098.58, 1131,    1141.6,  1116.43, 1115.52, 1139.93,
    1166.88, 1164.6,  1147.24, 1162.31, 1165.92, 1172.57, 1169.5,  1155.15};

const double szVSatdSkipThreshold[52] = {
    45,      45,      58.4,    65.13,   72,      80.45,   91.38,   107.31,  114.32,  117.45,  129.5,
    143.44,  160.32,  184.86,  206.64,  249.75,  291.36,  325.89,  382.32,  434.53,  474.6,   543.48,
    643.94,  689.54,  727.92,  814.75,  863.98,  893.97,  1013.88, 1046.03, 1019.4,  1155.99, 1195.84,
    1295.91, 1499.06, 1549.8,  1461.6,  1353.09, 1335.32, 1347.84, 1394,    1446.48, 1442.7,  1486.51,
    1557.16, 1545.75, 1546.06, 1561.81, 1549.92, 1569.96, 1585,    1574.88};
