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

#endif /* RTP_INSTANCE_INTERNAL_H */
