/*
 * What the two files of the Sec6 sender share: RTP header fields of the
 * packets it holds (every one at least 13 bytes long) and its test dots.
 */
#ifndef JVQV_SEC6_ENC_INTERNAL_H
#define JVQV_SEC6_ENC_INTERNAL_H

#include "jvqv_ctrl_records.h"
#include "jvqv_sec6_enc.h"

namespace sec6enc {

constexpr u32 kRtpHead = 12;

inline u16 Seq(const u8 *p) { return (u16)(((u32)p[2] << 8) | p[3]); }
inline void SetSeq(u8 *p, u16 seq)
{
    p[2] = (u8)(seq >> 8);
    p[3] = (u8)seq;
}
inline u32 Ts(const u8 *p) { return ((u32)p[4] << 24) | ((u32)p[5] << 16) | ((u32)p[6] << 8) | p[7]; }
inline u32 Marker(const u8 *p) { return p[1] >> 7; }
inline u32 CsrcBytes(const u8 *p) { return 4u * (p[0] & 0x0Fu); }

/* Test dots of the sender. */
enum : u32 {
    TP_ENTRY = 452,
    TP_OUT_OF_RANGE = 453,
    TP_STALE_SLOT = 454,
    TP_DATA_SENT = 455,
    TP_CHECK_SENT = 457,
    TP_UNPROTECTED_SENT = 458,
    TP_CHECK_BUF_ASKED = 459,
    TP_PROTECTED = 464,
    TP_HELD = 466,
    TP_STEP_FAILED = 467,
    TP_FLUSH = 468,
    TP_FLUSH_HELD = 469,
    TP_FLUSH_PLAIN = 470,
    TP_NO_MARKER = 471,
    TP_REF_CHANGE = 472,
    TP_CHECK_BUF_MISSING = 473,
    TP_LEFTOVERS = 475,
    TP_FLUSH_FINAL = 476,
    TP_DELETE = 479,
    TP_GROUP_CLOSING = 484,
    TP_DATA_AFTER_ENCODE = 485,
    TP_GROUP_COMPLETE = 486,
    TP_GROUP_EARLY = 487,
};

inline void Dot(u32 point) { JVQV_TestDotAdd(point); }

} // namespace sec6enc

#endif
