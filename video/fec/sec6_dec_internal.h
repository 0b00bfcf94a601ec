/*
 * What the Sec6 receiver's two files share: the protocol numbers, the
 * intake's own results, the module log, the in-place unescape and the
 * sequence range tests.
 */
#ifndef SEC6_DEC_INTERNAL_H
#define SEC6_DEC_INTERNAL_H

#include <cstring>

#include "nuvi_base.h"
#include "om_log_client.h"

constexpr u32 JVQV_PROTO_H264 = 2;
constexpr u32 JVQV_PROTO_H265 = 3;
/* A check packet beyond the check slots: not kept, the caller frees it. */
constexpr u32 SEC6_DEC_REFUSED = 2;
/* A packet the output has passed: given back to the pool, so taken. */
constexpr u32 SEC6_DEC_RETURNED = 3;

#define SEC6_DEC_LOG_SOURCE "jvqv_sec6_dec_adapt"
#define SEC6_DEC_LOG(level, ...)                                                                                       \
    JVQV_SlotLogRecord(0, (u8)(level), SEC6_DEC_LOG_SOURCE, (u8)std::strlen(SEC6_DEC_LOG_SOURCE), (u32)__LINE__,       \
                       __VA_ARGS__)

/* Removes every 0x03 that follows two zero bytes, moving the rest down;
 * the number removed. */
u32 Sec6UnescapeInPlace(u8 *p, u32 len);
bool Sec6JudgeInsideGroup(u16 first, u16 last, u16 x);
bool Sec6JudgeNeighborGroup(u16 first, u16 span, u16 x);

#endif
