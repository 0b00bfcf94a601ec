/*
 * Lock-out table: counts failed attempts per client address (and optional
 * name) and locks an address once a threshold is reached, for a time after
 * its last failure. The table has no lock: its owner serialises all calls
 * on one table. Functions give 0 for success and 1 for failure unless noted.
 */
#ifndef NUVI_ANTI_ATTACK_H
#define NUVI_ANTI_ATTACK_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define NUVI_IPLOCK_KIND_IPV4 0u
#define NUVI_IPLOCK_KIND_IPV6 1u /* any other kind is IPv4 */

typedef struct {
    u32 kind;
    u8 addr[16]; /* IPv4 uses the first 4 bytes */
} NuviIpLockAddr;
NUVI_STATIC_ASSERT(sizeof(NuviIpLockAddr) == 20, "NuviIpLockAddr is 20 bytes");

typedef struct NuviIpLockTable NuviIpLockTable;

typedef void (*NuviIpUnlockFunc)(const NuviIpLockAddr *addr, const char *name);
typedef void (*NuviAntiAttackLogFunc)(const char *text);

/* Creates a table in *table when it is null, else replaces its times,
 * threshold and hash size (at most the capacity it was created with). */
NUVI_API u32 nuvi_antiattack_iplock_init(u32 capacity, u32 lock_ms, u32 threshold, u32 interval_ms,
                                         NuviIpLockTable **table);
NUVI_API void nuvi_antiattack_iplock_uninit(NuviIpLockTable *table);
/* Records one failure; when the table is full an entry is evicted at random
 * (*kicked 1, its address in kicked_addr). */
NUVI_API u32 nuvi_antiattack_add_lock_ip(NuviIpLockTable *table, const NuviIpLockAddr *addr, const char *name,
                                         u32 *kicked, NuviIpLockAddr *kicked_addr);
/* The locked flag of the matching entry (0 when none). With check 1, a query
 * within the check interval of the last checked one answers 1 unseen. */
NUVI_API u32 nuvi_antiattack_is_ip_locked(NuviIpLockTable *table, const NuviIpLockAddr *addr, u32 check,
                                          const char *name);
NUVI_API u32 nuvi_antiattack_unlocked_ip(NuviIpLockTable *table, const NuviIpLockAddr *addr, const char *name);
/* 1 when there is no matching entry. */
NUVI_API u32 nuvi_antiattack_get_node_info_by_ip(NuviIpLockTable *table, const NuviIpLockAddr *addr,
                                                 const char *name, u32 *count, u32 *locked);
/* Removes every expired entry, calling fn (when given) with its address and name. */
NUVI_API u32 nuvi_antiattack_timed_unlock(NuviIpLockTable *table, NuviIpUnlockFunc fn);
NUVI_API void nuvi_antiattack_register_logfunc(NuviAntiAttackLogFunc fn);
NUVI_API void ANTI_ATTACK_LOG(u32 level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

NUVI_EXTERN_C_END

#endif /* NUVI_ANTI_ATTACK_H */
