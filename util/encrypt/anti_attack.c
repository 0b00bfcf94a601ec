/*
 * Lock-out table: a fixed pool of entries hashed into buckets by client
 * address and name. Each bucket is a circular doubly linked ring whose
 * head is the bucket pointer; unused entries wait in a free ring behind a
 * sentinel. Entries expire lazily: every walk of a bucket drops the entries
 * whose last failure is older than the lock time.
 */
#include <stdarg.h>
#include <string.h>

#include "nuvi_anti_attack.h"
#include "nuvi_common.h"
#include "nuvi_encrypt.h"
#include "os_mem.h"
#include "secbnd.h"

#define AA_TAG "anti_attack.c"
#define AA_EVICT_TRIES 5
#define AA_LOG_LINE 512
#define AA_NAME_HASH_MUL 131u

typedef struct NuviIpLockNode {
    struct NuviIpLockNode *next;
    struct NuviIpLockNode *prev;
    u32 inUse;
    NuviIpLockAddr addr;
    u32 count;
    u32 locked;
    u32 lastUpdate;
    char *name;
} NuviIpLockNode;

struct NuviIpLockTable {
    u32 lockMs;
    u32 threshold;
    u32 capacity;
    u32 lastCheck;
    u32 interval;
    u32 hashSize;
    NuviIpLockNode **buckets;
    NuviIpLockNode *nodes; /* capacity + 1; nodes[0] is the free ring's sentinel */
};

static NuviAntiAttackLogFunc g_aaSink;
static u32 g_aaLevel = 5;

NUVI_API void nuvi_antiattack_register_logfunc(NuviAntiAttackLogFunc fn)
{
    g_aaSink = fn;
}

NUVI_API void ANTI_ATTACK_LOG(u32 level, const char *fmt, ...)
{
    NuviAntiAttackLogFunc sink = g_aaSink;
    if (sink == NULL || g_aaLevel < level) {
        return;
    }
    char line[AA_LOG_LINE];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf_s(line, sizeof(line), sizeof(line) - 1, fmt, ap);
    va_end(ap);
    if (n < 0) {
        EncryptBlankPrint("DNS_LOG secure func vsprintf_s return fail!");
        return;
    }
    sink(line);
}

static void *AaAlloc(u32 size)
{
    return OsMemMallocSetCharMon(size, 0, 0, 0, __LINE__, AA_TAG);
}

static void AaFree(void *p)
{
    if (p != NULL) {
        (void)OSMemTypeFreeMon(p, 0, 0, __LINE__, AA_TAG);
    }
}

static u32 NameHash(const char *name)
{
    u32 h = 0;
    if (name != NULL) {
        for (const unsigned char *p = (const unsigned char *)name; *p != '\0'; p++) {
            h = h * AA_NAME_HASH_MUL + *p;
        }
    }
    return h;
}

static u32 AddrWord(const NuviIpLockAddr *addr)
{
    u32 w;
    memcpy(&w, addr->addr, sizeof(w));
    return w;
}

static u32 BucketOf(const NuviIpLockTable *t, const NuviIpLockAddr *addr, const char *name)
{
    return (AddrWord(addr) + NameHash(name)) % t->hashSize;
}

static int Matches(const NuviIpLockNode *n, const NuviIpLockAddr *addr, const char *name)
{
    if (!n->inUse || n->addr.kind != addr->kind) {
        return 0;
    }
    size_t len = addr->kind == NUVI_IPLOCK_KIND_IPV6 ? 16 : 4;
    if (memcmp(n->addr.addr, addr->addr, len) != 0) {
        return 0;
    }
    return n->name == NULL || name == NULL || strcmp(n->name, name) == 0;
}

static void FreeRingPush(NuviIpLockTable *t, NuviIpLockNode *n)
{
    NuviIpLockNode *s = &t->nodes[0];
    n->next = s->next;
    n->prev = s;
    s->next->prev = n;
    s->next = n;
}

static NuviIpLockNode *FreeRingPop(NuviIpLockTable *t)
{
    NuviIpLockNode *s = &t->nodes[0];
    NuviIpLockNode *n = s->next;
    if (n == s) {
        return NULL;
    }
    s->next = n->next;
    n->next->prev = s;
    return n;
}

static void Unlink(NuviIpLockTable *t, u32 b, NuviIpLockNode *n)
{
    if (n->next == n) {
        t->buckets[b] = NULL;
    } else {
        n->prev->next = n->next;
        n->next->prev = n->prev;
        if (t->buckets[b] == n) {
            t->buckets[b] = n->next;
        }
    }
}

static void LinkAfterHead(NuviIpLockTable *t, u32 b, NuviIpLockNode *n)
{
    NuviIpLockNode *head = t->buckets[b];
    if (head == NULL) {
        n->next = n;
        n->prev = n;
        t->buckets[b] = n;
        return;
    }
    n->next = head->next;
    n->prev = head;
    head->next->prev = n;
    head->next = n;
}

static void Release(NuviIpLockTable *t, u32 b, NuviIpLockNode *n)
{
    Unlink(t, b, n);
    AaFree(n->name);
    n->name = NULL;
    memset(&n->addr, 0, sizeof(n->addr));
    n->inUse = 0;
    n->count = 0;
    n->locked = 0;
    FreeRingPush(t, n);
}

static int Expired(const NuviIpLockTable *t, const NuviIpLockNode *n, u32 now)
{
    return n->inUse && (u32)(now - n->lastUpdate) > t->lockMs;
}

/* Walks bucket b (the entries after the head, then the head), dropping
 * expired entries; with addr, returns the matching entry (the head wins,
 * else the last met). fn sees each dropped entry before it goes. */
static NuviIpLockNode *WalkBucket(NuviIpLockTable *t, u32 b, const NuviIpLockAddr *addr, const char *name,
                                  NuviIpUnlockFunc fn)
{
    NuviIpLockNode *head = t->buckets[b];
    if (head == NULL) {
        return NULL;
    }
    u32 now = PLOV_GetSysRunTime();
    NuviIpLockNode *found = NULL;
    NuviIpLockNode *cur = head->next;
    for (;;) {
        NuviIpLockNode *next = cur->next;
        int last = cur == head;
        if (Expired(t, cur, now)) {
            if (fn != NULL) {
                fn(&cur->addr, cur->name);
            }
            Release(t, b, cur);
        } else if (addr != NULL && Matches(cur, addr, name)) {
            found = cur;
        }
        if (last) {
            break;
        }
        cur = next;
    }
    return found;
}

static NuviIpLockNode *Find(NuviIpLockTable *t, const NuviIpLockAddr *addr, const char *name, u32 *bucket)
{
    u32 b = BucketOf(t, addr, name);
    if (bucket != NULL) {
        *bucket = b;
    }
    return WalkBucket(t, b, addr, name, NULL);
}

/* Puts every entry back in the bucket its key gives under the current hash size. */
static void Rehash(NuviIpLockTable *t)
{
    NuviIpLockNode *pending = NULL;
    for (u32 b = 0; b < t->capacity; b++) {
        while (t->buckets[b] != NULL) {
            NuviIpLockNode *n = t->buckets[b];
            Unlink(t, b, n);
            n->next = pending;
            pending = n;
        }
    }
    while (pending != NULL) {
        NuviIpLockNode *n = pending;
        pending = n->next;
        LinkAfterHead(t, BucketOf(t, &n->addr, n->name), n);
    }
}

NUVI_API u32 nuvi_antiattack_iplock_init(u32 capacity, u32 lock_ms, u32 threshold, u32 interval_ms,
                                         NuviIpLockTable **table)
{
    if (table == NULL || capacity == 0) {
        return 1;
    }
    NuviIpLockTable *t = *table;
    if (t != NULL) {
        u32 size = capacity < t->capacity ? capacity : t->capacity;
        t->lockMs = lock_ms;
        t->threshold = threshold;
        t->interval = interval_ms;
        t->lastCheck = 0;
        if (size != t->hashSize) {
            t->hashSize = size;
            Rehash(t);
        }
        return 0;
    }
    if ((u64)capacity + 1 > 0x7fffffffull / sizeof(NuviIpLockNode)) {
        return 1;
    }
    t = AaAlloc(sizeof(*t));
    if (t == NULL) {
        return 1;
    }
    t->buckets = AaAlloc(capacity * (u32)sizeof(NuviIpLockNode *));
    t->nodes = AaAlloc((capacity + 1) * (u32)sizeof(NuviIpLockNode));
    if (t->buckets == NULL || t->nodes == NULL) {
        AaFree(t->buckets);
        AaFree(t->nodes);
        AaFree(t);
        return 1;
    }
    t->lockMs = lock_ms;
    t->threshold = threshold;
    t->capacity = capacity;
    t->hashSize = capacity;
    t->interval = interval_ms;
    t->lastCheck = 0;
    NuviIpLockNode *s = &t->nodes[0];
    s->next = s;
    s->prev = s;
    for (u32 i = 1; i <= capacity; i++) {
        FreeRingPush(t, &t->nodes[i]);
    }
    *table = t;
    return 0;
}

NUVI_API void nuvi_antiattack_iplock_uninit(NuviIpLockTable *table)
{
    if (table == NULL) {
        return;
    }
    for (u32 i = 1; i <= table->capacity; i++) {
        AaFree(table->nodes[i].name);
        table->nodes[i].name = NULL;
        memset(&table->nodes[i].addr, 0, sizeof(table->nodes[i].addr));
    }
    AaFree(table->nodes);
    AaFree(table->buckets);
    AaFree(table);
}

/* Frees one entry by evicting the head of a random non-empty bucket. */
static u32 Evict(NuviIpLockTable *t, NuviIpLockAddr *kicked_addr)
{
    for (int i = 0; i < AA_EVICT_TRIES; i++) {
        u32 r = 0;
        if (NUVI_CPYPT_RealRandom((u8 *)&r, sizeof(r)) != 0) {
            return 1;
        }
        u32 b = r % t->hashSize;
        NuviIpLockNode *head = t->buckets[b];
        if (head != NULL) {
            if (kicked_addr != NULL) {
                *kicked_addr = head->addr;
            }
            Release(t, b, head);
            return 0;
        }
    }
    return 1;
}

NUVI_API u32 nuvi_antiattack_add_lock_ip(NuviIpLockTable *table, const NuviIpLockAddr *addr, const char *name,
                                         u32 *kicked, NuviIpLockAddr *kicked_addr)
{
    if (table == NULL || addr == NULL) {
        return 1;
    }
    if (kicked != NULL) {
        *kicked = 0;
    }
    u32 b = 0;
    NuviIpLockNode *n = Find(table, addr, name, &b);
    if (n == NULL) {
        n = FreeRingPop(table);
        if (n == NULL) {
            if (kicked != NULL) {
                *kicked = 1;
            }
            if (Evict(table, kicked_addr) != 0) {
                return 1;
            }
            n = FreeRingPop(table);
        }
        LinkAfterHead(table, b, n);
    }
    n->addr = *addr;
    if (!n->inUse) {
        n->count = 1;
        n->locked = 0;
    } else {
        n->count++;
    }
    if (name != NULL) {
        char *copy = PLOV_StrDupEx(name, __LINE__, AA_TAG);
        if (copy != NULL) {
            AaFree(n->name);
            n->name = copy;
        }
    }
    n->inUse = 1;
    if (n->count >= table->threshold) {
        n->locked = 1;
    }
    n->lastUpdate = PLOV_GetSysRunTime();
    return 0;
}

NUVI_API u32 nuvi_antiattack_is_ip_locked(NuviIpLockTable *table, const NuviIpLockAddr *addr, u32 check,
                                          const char *name)
{
    if (table == NULL || addr == NULL) {
        return 0;
    }
    if (check == 1) {
        u32 now = PLOV_GetSysRunTime();
        if ((u32)(now - table->lastCheck) < table->interval) {
            return 1;
        }
        table->lastCheck = now;
    }
    NuviIpLockNode *n = Find(table, addr, name, NULL);
    return n == NULL ? 0u : n->locked;
}

NUVI_API u32 nuvi_antiattack_unlocked_ip(NuviIpLockTable *table, const NuviIpLockAddr *addr, const char *name)
{
    if (table == NULL || addr == NULL) {
        return 1;
    }
    u32 b = 0;
    NuviIpLockNode *n = Find(table, addr, name, &b);
    if (n != NULL) {
        Release(table, b, n);
    }
    return 0;
}

NUVI_API u32 nuvi_antiattack_get_node_info_by_ip(NuviIpLockTable *table, const NuviIpLockAddr *addr,
                                                 const char *name, u32 *count, u32 *locked)
{
    if (table == NULL || addr == NULL) {
        return 1;
    }
    NuviIpLockNode *n = Find(table, addr, name, NULL);
    if (n == NULL) {
        return 1;
    }
    if (count != NULL) {
        *count = n->count;
    }
    if (locked != NULL) {
        *locked = n->locked;
    }
    return 0;
}

NUVI_API u32 nuvi_antiattack_timed_unlock(NuviIpLockTable *table, NuviIpUnlockFunc fn)
{
    if (table == NULL) {
        return 1;
    }
    for (u32 b = 0; b < table->hashSize; b++) {
        (void)WalkBucket(table, b, NULL, NULL, fn);
    }
    return 0;
}
