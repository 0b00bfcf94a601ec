/*
 * The tables of the external bit-rate control: default QP ranges by
 * profile, picture size, frame rate and bit rate; page-turn start QPs; the
 * skip patterns.
 */
#ifndef EXTERNAL_RC_TABLES_H
#define EXTERNAL_RC_TABLES_H

#include "nuvi_base.h"

/* One row: profile, min macroblocks, min frame rate, min kbit/s, I value, minIqp, maxIqp, P value, minPqp, maxPqp. */
struct RcQpInfo {
    i32 v[10];
};
/* profile, min macroblocks, min kbit/s, start QP. */
struct RcPageTurnQp {
    i32 v[4];
};

extern const RcQpInfo m_h264EncQpInfo[];
extern const u32 kH264EncQpInfoRows;
extern const RcPageTurnQp m_h264PageTurnQpInfoAux[];
extern const u32 kH264PageTurnRows;
extern const u8 kSkipGeneral[6][6];
extern const u8 kSkipLayered[4][6];

#endif /* EXTERNAL_RC_TABLES_H */
