/* The luma quarter-sample positions of clause 8.4.2.2.1 (Table 8-12) as
 * averages of at most two named samples, shared by the portable and the
 * SSE2 forms: each form supplies its sample planes and its average. */
#ifndef H264K_QPEL_H
#define H264K_QPEL_H

#include "h264k_common.h"

/* One w x w plane of a named sample kind from src (integer position). */
typedef void (*H264K_PLANE_FXN)(uint8_t *out, int32_t os, const uint8_t *src, int32_t stride, int32_t w);
/* dst = (a + b + 1) >> 1 over w x w. */
typedef void (*H264K_AVG2_FXN)(uint8_t *dst, int32_t ds, const uint8_t *a, int32_t sa, const uint8_t *b,
                               int32_t sb, int32_t w);

enum { H264K_QP_G, H264K_QP_B, H264K_QP_H, H264K_QP_J, H264K_QP_NONE };

typedef struct {
  H264K_PLANE_FXN plane[4]; /* G (copy), b, h, j */
  H264K_AVG2_FXN avg;
} H264K_QPEL_OPS;

/* A named sample at an integer offset: G(1,0) is H, G(0,1) is M, b(0,1)
 * is s, h(1,0) is m. */
typedef struct {
  int8_t kind, ox, oy;
} H264K_QPEL_TERM;

#define H264K_T(k, x, y) {H264K_QP_##k, x, y}
#define H264K_T0 {H264K_QP_NONE, 0, 0}
/* Index dy * 4 + dx. */
static const H264K_QPEL_TERM kH264kQpelTerms[16][2] = {
    {H264K_T(G, 0, 0), H264K_T0},          {H264K_T(G, 0, 0), H264K_T(B, 0, 0)}, /* G, a */
    {H264K_T(B, 0, 0), H264K_T0},          {H264K_T(G, 1, 0), H264K_T(B, 0, 0)}, /* b, c */
    {H264K_T(G, 0, 0), H264K_T(H, 0, 0)}, {H264K_T(B, 0, 0), H264K_T(H, 0, 0)}, /* d, e */
    {H264K_T(B, 0, 0), H264K_T(J, 0, 0)}, {H264K_T(B, 0, 0), H264K_T(H, 1, 0)}, /* f, g */
    {H264K_T(H, 0, 0), H264K_T0},          {H264K_T(H, 0, 0), H264K_T(J, 0, 0)}, /* h, i */
    {H264K_T(J, 0, 0), H264K_T0},          {H264K_T(H, 1, 0), H264K_T(J, 0, 0)}, /* j, k */
    {H264K_T(G, 0, 1), H264K_T(H, 0, 0)}, {H264K_T(B, 0, 1), H264K_T(H, 0, 0)}, /* n, p */
    {H264K_T(B, 0, 1), H264K_T(J, 0, 0)}, {H264K_T(B, 0, 1), H264K_T(H, 1, 0)}, /* q, r */
};
#undef H264K_T
#undef H264K_T0

/* A term as a block: G is read in place, the others go to tmp (pitch 16). */
H264K_INLINE const uint8_t *H264kQpelTerm(const H264K_QPEL_OPS *ops, H264K_QPEL_TERM t, uint8_t *tmp,
                                          const uint8_t *src, int32_t stride, int32_t w, int32_t *pitch) {
  const uint8_t *at = src + t.ox + t.oy * stride;
  if (t.kind == H264K_QP_G) {
    *pitch = stride;
    return at;
  }
  ops->plane[t.kind](tmp, 16, at, stride, w);
  *pitch = 16;
  return tmp;
}

/* One w x w block (w <= 16) at fraction pos = dy * 4 + dx. */
H264K_INLINE void H264kQpel(const H264K_QPEL_OPS *ops, uint8_t *dst, const uint8_t *src, int32_t stride, int32_t w,
                            int32_t pos) {
  const H264K_QPEL_TERM a = kH264kQpelTerms[pos][0], b = kH264kQpelTerms[pos][1];
  if (b.kind == H264K_QP_NONE) {
    ops->plane[a.kind](dst, stride, src + a.ox + a.oy * stride, stride, w);
    return;
  }
  uint8_t ta[16 * 16], tb[16 * 16];
  int32_t pa, pb;
  const uint8_t *sa = H264kQpelTerm(ops, a, ta, src, stride, w, &pa);
  const uint8_t *sb = H264kQpelTerm(ops, b, tb, src, stride, w, &pb);
  ops->avg(dst, stride, sa, pa, sb, pb, w);
}

#endif
