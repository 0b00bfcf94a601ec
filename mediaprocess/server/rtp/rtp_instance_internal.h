/*
 * What the instance table's files share: the operations each kind of
 * instance brings to the table (rtp_kinds.cpp).
 */
#ifndef RTP_INSTANCE_INTERNAL_H
#define RTP_INSTANCE_INTERNAL_H

#include "rtp_instance.h"

/* A kind's stack start (null: none), and its record's creation and release. */
typedef struct {
    u32 (*start)(void);
    u32 (*init)(RtpComCtx *slot, u32 dir);
    void (*deinit)(RtpComCtx *slot);
} RtpKindOps;

/* rtp_kinds.cpp: indexed by RTP_KIND_*. */
extern const RtpKindOps g_rtpKindOps[RTP_KIND_NUM];

/* rtp_instance.cpp */
/* The SSRC a new RTP instance starts with (RFC 3550 section 8): random,
 * from the key service or, when it fails, from OpenSSL; never 0 and never
 * the SSRC another sending instance writes, so that two streams under one
 * key never share a keystream. Recorded for the slot when dir sends. The
 * caller holds the table lock (a kind's init); 0 when none could be drawn. */
u32 RtpComDrawSsrc(RtpComCtx *slot, u32 dir);
/* The sending RTP instance of handle writes ssrc from now on. The caller
 * holds the slot's lock; the table lock is taken under it. */
void RtpComNoteSsrc(u32 handle, u32 ssrc);

#endif /* RTP_INSTANCE_INTERNAL_H */
