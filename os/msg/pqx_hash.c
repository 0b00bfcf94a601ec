/*
 * PQX hash table: a fixed array of buckets, each the head of a circular
 * doubly linked list of entries. New entries go to their bucket's tail, so
 * iteration runs bucket by bucket and in insertion order within a bucket.
 * The end position is a sentinel entry of the table that no bucket holds.
 * Entries and buckets come from the monitored allocator.
 */
#include <stddef.h>
#include <string.h>

#include "os_mem.h"
#include "pqx_container.h"
#include "secbnd.h"

typedef struct {
    PQX_HashLink link; /* first: a position is the entry's address */
    uintptr_t key;
    uintptr_t value;
    PQX_HashTable *owner;
} HashEntry;

struct PQX_HashTable {
    PQX_HashCodeCalcFunc hashFn;
    PQX_HashMatchFunc matchFn;
    PQX_DupFreeOps keyOps;
    PQX_DupFreeOps valueOps;
    u32 bucketCount;
    u32 size;
    PQX_HashLink *buckets;
    HashEntry end; /* never linked; key and value 0 */
};

static HashEntry *EntryOf(PQX_HashIter position)
{
    return (HashEntry *)position;
}

static PQX_HashIter EndOf(const PQX_HashTable *handle)
{
    return (PQX_HashIter)&handle->end.link;
}

static void InitBuckets(PQX_HashTable *handle)
{
    for (u32 i = 0; i < handle->bucketCount; ++i) {
        handle->buckets[i].next = &handle->buckets[i];
        handle->buckets[i].prev = &handle->buckets[i];
    }
    handle->size = 0;
}

/* A user's hash function is kept inside the bucket array. */
static u32 BucketOf(const PQX_HashTable *handle, uintptr_t key)
{
    return handle->hashFn(key, handle->bucketCount) % handle->bucketCount;
}

/* ---- default hash and match functions ---- */

u32 PQX_HashCodeCalcInt(uintptr_t key, u32 buckets)
{
    u32 k = (u32)key;
    k = ~k + (k << 15);
    k ^= k >> 12;
    k += k << 2;
    k ^= k >> 4;
    k = k * 2057U;
    k ^= k >> 16;
    return buckets == 0 ? k : k % buckets;
}

int PQX_HashMatchInt(uintptr_t a, uintptr_t b)
{
    return a == b;
}

u32 PQX_HashCodeCalcStr(uintptr_t key, u32 buckets)
{
    const unsigned char *p = (const unsigned char *)key;
    u64 h = 0;
    if (p != NULL) {
        for (; *p != '\0'; ++p) {
            h = h * 131U + *p;
        }
    }
    u32 v = (u32)h;
    return buckets == 0 ? v : v % buckets;
}

int PQX_HashMatchStr(uintptr_t a, uintptr_t b)
{
    const char *x = (const char *)a;
    const char *y = (const char *)b;
    if (x == NULL || y == NULL) {
        return x == y;
    }
    return strcmp(x, y) == 0;
}

static void *StrKeyDup(void *src)
{
    if (src == NULL) {
        return NULL;
    }
    size_t len = strlen(src) + 1;
    if (len > UINT32_MAX) {
        return NULL;
    }
    char *copy = OsMemMalloc((u32)len);
    if (copy != NULL && memcpy_s(copy, len, src, len) != 0) {
        OsMemFree(copy);
        return NULL;
    }
    return copy;
}

static void StrKeyFree(void *ptr)
{
    if (ptr != NULL) {
        OsMemFree(ptr);
    }
}

/* ---- building blocks ---- */

PQX_HashIter HashFirstNodeByBktIndex(const PQX_HashTable *handle, u32 bktIndex)
{
    if (handle == NULL) {
        return NULL;
    }
    for (u32 i = bktIndex; i < handle->bucketCount; ++i) {
        if (handle->buckets[i].next != &handle->buckets[i]) {
            return handle->buckets[i].next;
        }
    }
    return EndOf(handle);
}

PQX_HashIter HashFirstNode(const PQX_HashTable *handle)
{
    return HashFirstNodeByBktIndex(handle, 0);
}

PQX_HashIter HashNextNode(const PQX_HashTable *handle, PQX_HashIter position)
{
    if (handle == NULL || position == NULL) {
        return NULL;
    }
    if (position == EndOf(handle)) {
        return position;
    }
    u32 bucket = AdaptDataEntryKey(position);
    if (position->next != &handle->buckets[bucket]) {
        return position->next;
    }
    return HashFirstNodeByBktIndex(handle, bucket + 1);
}

u32 AdaptDataEntryKey(PQX_HashIter entry)
{
    const HashEntry *e = EntryOf(entry);
    if (e == NULL || e->owner == NULL) {
        return 0;
    }
    return BucketOf(e->owner, e->key);
}

int AdaptDataEntryMatch(PQX_HashIter entry, PQX_HashIter other)
{
    const HashEntry *a = EntryOf(entry);
    const HashEntry *b = EntryOf(other);
    if (a == NULL || b == NULL || a->owner == NULL || a->owner->matchFn == NULL) {
        return 0;
    }
    return a->owner->matchFn(a->key, b->key);
}

void FreeDataEntry(PQX_HashIter entry)
{
    HashEntry *e = EntryOf(entry);
    if (e == NULL || e->owner == NULL) {
        return;
    }
    PQX_HashTable *t = e->owner;
    e->link.prev->next = e->link.next;
    e->link.next->prev = e->link.prev;
    t->size--;
    if (t->keyOps.freeFunc != NULL) {
        t->keyOps.freeFunc((void *)e->key);
    }
    if (t->valueOps.freeFunc != NULL) {
        t->valueOps.freeFunc((void *)e->value);
    }
    OsMemFree(e);
}

/* ---- table ---- */

u32 PqxHashHookRegister(PQX_HashTable *handle, PQX_HashCodeCalcFunc hashFn, PQX_HashMatchFunc matchFn,
                        const PQX_DupFreeOps *keyOps, const PQX_DupFreeOps *valueOps)
{
    static const PQX_DupFreeOps none = { NULL, NULL };
    if (handle == NULL) {
        return 1;
    }
    handle->hashFn = hashFn != NULL ? hashFn : PQX_HashCodeCalcInt;
    handle->matchFn = matchFn != NULL ? matchFn : PQX_HashMatchInt;
    handle->keyOps = keyOps != NULL ? *keyOps : none;
    handle->valueOps = valueOps != NULL ? *valueOps : none;
    return 0;
}

PQX_HashTable *PQX_HashCreate(u32 buckets, PQX_HashCodeCalcFunc hashFn, PQX_HashMatchFunc matchFn,
                              const PQX_DupFreeOps *keyOps, const PQX_DupFreeOps *valueOps)
{
    if (buckets == 0 || buckets > UINT32_MAX / sizeof(PQX_HashLink)) {
        return NULL;
    }
    PQX_HashTable *handle = OsMemMallocSetNull(sizeof(*handle));
    if (handle == NULL) {
        return NULL;
    }
    handle->buckets = OsMemMalloc((u32)(buckets * sizeof(PQX_HashLink)));
    if (handle->buckets == NULL) {
        OsMemFree(handle);
        return NULL;
    }
    handle->bucketCount = buckets;
    InitBuckets(handle);
    (void)PqxHashHookRegister(handle, hashFn, matchFn, keyOps, valueOps);
    return handle;
}

PQX_HashIter PQX_HashFind(const PQX_HashTable *handle, uintptr_t key)
{
    if (handle == NULL) {
        return NULL;
    }
    const PQX_HashLink *head = &handle->buckets[BucketOf(handle, key)];
    for (PQX_HashLink *p = head->next; p != head; p = p->next) {
        if (handle->matchFn(EntryOf(p)->key, key)) {
            return p;
        }
    }
    return EndOf(handle);
}

u32 PQX_HashInsert(PQX_HashTable *handle, uintptr_t key, uintptr_t value)
{
    if (handle == NULL || PQX_HashFind(handle, key) != EndOf(handle)) {
        return 1;
    }
    HashEntry *e = OsMemMalloc(sizeof(*e));
    if (e == NULL) {
        return 1;
    }
    e->key = key;
    if (handle->keyOps.dupFunc != NULL) {
        e->key = (uintptr_t)handle->keyOps.dupFunc((void *)key);
        if (e->key == 0) {
            OsMemFree(e);
            return 1;
        }
    }
    e->value = handle->valueOps.dupFunc != NULL ? (uintptr_t)handle->valueOps.dupFunc((void *)value) : value;
    e->owner = handle;
    /* The stored key decides the bucket, as for every later lookup. */
    PQX_HashLink *head = &handle->buckets[BucketOf(handle, e->key)];
    e->link.next = head;
    e->link.prev = head->prev;
    head->prev->next = &e->link;
    head->prev = &e->link;
    handle->size++;
    return 0;
}

u32 PQX_HashAt(const PQX_HashTable *handle, uintptr_t key, uintptr_t *value)
{
    if (handle == NULL || value == NULL) {
        return 1;
    }
    PQX_HashIter it = PQX_HashFind(handle, key);
    if (it == EndOf(handle)) {
        return 1;
    }
    *value = EntryOf(it)->value;
    return 0;
}

PQX_HashIter PQX_HashErase(PQX_HashTable *handle, uintptr_t key)
{
    if (handle == NULL) {
        return NULL;
    }
    PQX_HashIter it = PQX_HashFind(handle, key);
    if (it == EndOf(handle)) {
        return it;
    }
    PQX_HashIter next = HashNextNode(handle, it);
    FreeDataEntry(it);
    return next;
}

u32 PQX_HashSize(const PQX_HashTable *handle)
{
    return handle == NULL ? 0 : handle->size;
}

int PQX_HashEmpty(const PQX_HashTable *handle)
{
    return handle == NULL || handle->size == 0;
}

void PQX_HashClear(PQX_HashTable *handle)
{
    if (handle == NULL) {
        return;
    }
    for (u32 i = 0; i < handle->bucketCount; ++i) {
        PQX_HashLink *head = &handle->buckets[i];
        while (head->next != head) {
            FreeDataEntry(head->next);
        }
    }
    InitBuckets(handle);
}

void PQX_HashDestory(PQX_HashTable *handle)
{
    if (handle == NULL) {
        return;
    }
    PQX_HashClear(handle);
    OsMemFree(handle->buckets);
    OsMemFree(handle);
}

PQX_HashIter PQX_HashIterBegin(const PQX_HashTable *handle)
{
    return HashFirstNode(handle);
}

PQX_HashIter PQX_HashIterNext(const PQX_HashTable *handle, PQX_HashIter position)
{
    return HashNextNode(handle, position);
}

PQX_HashIter PQX_HashIterEnd(const PQX_HashTable *handle)
{
    return handle == NULL ? NULL : EndOf(handle);
}

uintptr_t PQX_HashIterKey(PQX_HashIter position)
{
    return position == NULL ? 0 : EntryOf(position)->key;
}

uintptr_t PQX_HashIterValue(PQX_HashIter position)
{
    return position == NULL ? 0 : EntryOf(position)->value;
}

/* ---- integer keys ---- */

PQX_HashTable *PQX_IntHashCreate(u32 buckets)
{
    return PQX_HashCreate(buckets, PQX_HashCodeCalcInt, PQX_HashMatchInt, NULL, NULL);
}

u32 PQX_IntHashInsert(PQX_HashTable *handle, u32 key, uintptr_t value)
{
    return PQX_HashInsert(handle, key, value);
}

PQX_HashIter PQX_IntHashFind(const PQX_HashTable *handle, u32 key)
{
    return PQX_HashFind(handle, key);
}

PQX_HashIter PQX_IntHashErase(PQX_HashTable *handle, u32 key)
{
    return PQX_HashErase(handle, key);
}

/* ---- string keys ---- */

PQX_HashTable *PQX_StrHashCreate(u32 buckets)
{
    static const PQX_DupFreeOps keyOps = { StrKeyDup, StrKeyFree };
    return PQX_HashCreate(buckets, PQX_HashCodeCalcStr, PQX_HashMatchStr, &keyOps, NULL);
}

u32 PQX_StrHashInsert(PQX_HashTable *handle, const char *key, uintptr_t value)
{
    return key == NULL ? 1 : PQX_HashInsert(handle, (uintptr_t)key, value);
}

PQX_HashIter PQX_StrHashFind(const PQX_HashTable *handle, const char *key)
{
    if (handle == NULL) {
        return NULL;
    }
    return key == NULL ? EndOf(handle) : PQX_HashFind(handle, (uintptr_t)key);
}

PQX_HashIter PQX_StrHashErase(PQX_HashTable *handle, const char *key)
{
    if (handle == NULL) {
        return NULL;
    }
    return key == NULL ? EndOf(handle) : PQX_HashErase(handle, (uintptr_t)key);
}
