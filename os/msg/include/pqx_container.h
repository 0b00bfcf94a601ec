/*
 * PQX containers: a chained hash table with pluggable hash, match and
 * copy/free functions (with integer-keyed and string-keyed variants), and a
 * circular doubly linked list with optional element copy and free functions.
 * Memory comes from the monitored allocator. Nothing here locks: users lock.
 *
 * Keys and values of the hash table are stored as uintptr_t: an integer or a
 * pointer. Without a copy function the value itself is stored; with one, the
 * copy function's result, released later by the free function.
 */
#ifndef PQX_CONTAINER_H
#define PQX_CONTAINER_H

#include <stddef.h>
#include <stdint.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Copy of an element, key or value; null means the copy failed. */
typedef void *(*PQX_DupFunc)(void *src);
typedef void (*PQX_FreeFunc)(void *ptr);

/* A pair of copy and free functions; either may be null. */
typedef struct {
    PQX_DupFunc dupFunc;
    PQX_FreeFunc freeFunc;
} PQX_DupFreeOps;

/* ---- hash table ---- */

/* Bucket index of key among buckets. */
typedef u32 (*PQX_HashCodeCalcFunc)(uintptr_t key, u32 buckets);
/* Non-zero when the keys are equal. */
typedef int (*PQX_HashMatchFunc)(uintptr_t a, uintptr_t b);

typedef struct PQX_HashTable PQX_HashTable;

/* Position of an entry (its links); the end position belongs to no entry. */
typedef struct PQX_HashLink {
    struct PQX_HashLink *next;
    struct PQX_HashLink *prev;
} PQX_HashLink;
typedef PQX_HashLink *PQX_HashIter;

/* Null for 0 buckets or no memory; a null hashFn or matchFn takes the integer ones. */
NUVI_API PQX_HashTable *PQX_HashCreate(u32 buckets, PQX_HashCodeCalcFunc hashFn, PQX_HashMatchFunc matchFn,
                                       const PQX_DupFreeOps *keyOps, const PQX_DupFreeOps *valueOps);
/* Stores the functions; a null hash or match function takes the default. 1 for a null handle. */
NUVI_API u32 PqxHashHookRegister(PQX_HashTable *handle, PQX_HashCodeCalcFunc hashFn, PQX_HashMatchFunc matchFn,
                                 const PQX_DupFreeOps *keyOps, const PQX_DupFreeOps *valueOps);

/* 0, or 1 when the key is present (the old entry stays), memory or the key copy fails. */
NUVI_API u32 PQX_HashInsert(PQX_HashTable *handle, uintptr_t key, uintptr_t value);
/* The entry's position, or the end position. */
NUVI_API PQX_HashIter PQX_HashFind(const PQX_HashTable *handle, uintptr_t key);
/* 0 and the value in *value, or 1 when absent. */
NUVI_API u32 PQX_HashAt(const PQX_HashTable *handle, uintptr_t key, uintptr_t *value);
/* Releases the entry's key and value; returns the position after it, or the end. */
NUVI_API PQX_HashIter PQX_HashErase(PQX_HashTable *handle, uintptr_t key);
NUVI_API u32 PQX_HashSize(const PQX_HashTable *handle);
/* Non-zero when there are no entries (also for a null handle). */
NUVI_API int PQX_HashEmpty(const PQX_HashTable *handle);
/* Releases every entry; the table stays usable. */
NUVI_API void PQX_HashClear(PQX_HashTable *handle);
/* Releases every entry, the buckets and the handle. */
NUVI_API void PQX_HashDestory(PQX_HashTable *handle);

/* Iteration: bucket by bucket, and in a bucket in insertion order. */
NUVI_API PQX_HashIter PQX_HashIterBegin(const PQX_HashTable *handle);
NUVI_API PQX_HashIter PQX_HashIterNext(const PQX_HashTable *handle, PQX_HashIter position);
NUVI_API PQX_HashIter PQX_HashIterEnd(const PQX_HashTable *handle);
/* 0 for a null position or the end. */
NUVI_API uintptr_t PQX_HashIterKey(PQX_HashIter position);
NUVI_API uintptr_t PQX_HashIterValue(PQX_HashIter position);

/* Building blocks. */
NUVI_API PQX_HashIter HashFirstNode(const PQX_HashTable *handle);
/* First entry of the first non-empty bucket from bktIndex on, or the end. */
NUVI_API PQX_HashIter HashFirstNodeByBktIndex(const PQX_HashTable *handle, u32 bktIndex);
NUVI_API PQX_HashIter HashNextNode(const PQX_HashTable *handle, PQX_HashIter position);
/* Bucket index of an entry through its table's hash function. */
NUVI_API u32 AdaptDataEntryKey(PQX_HashIter entry);
/* An entry's key against another's through the first one's match function; 0 without one. */
NUVI_API int AdaptDataEntryMatch(PQX_HashIter entry, PQX_HashIter other);
/* Unlinks an entry from its table and releases its key, value and memory. */
NUVI_API void FreeDataEntry(PQX_HashIter entry);

/* Integer keys: mix hash, equality, no copy functions. */
NUVI_API PQX_HashTable *PQX_IntHashCreate(u32 buckets);
NUVI_API u32 PQX_IntHashInsert(PQX_HashTable *handle, u32 key, uintptr_t value);
NUVI_API PQX_HashIter PQX_IntHashFind(const PQX_HashTable *handle, u32 key);
NUVI_API PQX_HashIter PQX_IntHashErase(PQX_HashTable *handle, u32 key);
/* 32-bit integer mix of the key, modulo buckets (none when buckets is 0). */
NUVI_API u32 PQX_HashCodeCalcInt(uintptr_t key, u32 buckets);
NUVI_API int PQX_HashMatchInt(uintptr_t a, uintptr_t b);

/* String keys: the table keeps its own copy of each key text. */
NUVI_API PQX_HashTable *PQX_StrHashCreate(u32 buckets);
NUVI_API u32 PQX_StrHashInsert(PQX_HashTable *handle, const char *key, uintptr_t value);
NUVI_API PQX_HashIter PQX_StrHashFind(const PQX_HashTable *handle, const char *key);
NUVI_API PQX_HashIter PQX_StrHashErase(PQX_HashTable *handle, const char *key);
/* h = h * 131 + byte over the text (unsigned bytes, 64-bit sum cut to 32 bits),
 * modulo buckets (none when buckets is 0); key is the text's address. */
NUVI_API u32 PQX_HashCodeCalcStr(uintptr_t key, u32 buckets);
NUVI_API int PQX_HashMatchStr(uintptr_t a, uintptr_t b);

/* ---- list ---- */

typedef struct PQX_ListNode {
    struct PQX_ListNode *next;
    struct PQX_ListNode *prev;
    void *data;
} PQX_ListNode;

/* The head is the end position; its data is always null. */
typedef struct {
    PQX_ListNode head;
    u32 count;
    PQX_DupFunc dupFunc;
    PQX_FreeFunc freeFunc;
} PQX_List;

/* An empty list with the functions of ops (none when null). 1 for a null list. */
NUVI_API u32 PQX_ListInit(PQX_List *list, const PQX_DupFreeOps *ops);
/* 0, or 1 when no node can be allocated. The stored data is the copy
 * function's result when there is one (null stays null), else data. */
NUVI_API u32 PQX_ListPushFront(PQX_List *list, void *data);
NUVI_API u32 PQX_ListPushBack(PQX_List *list, void *data);
/* Inserts before position. */
NUVI_API u32 PQX_ListInsert(PQX_List *list, PQX_ListNode *position, void *data);
/* Links a ready node before position. */
NUVI_API void PQX_RawListInsert(PQX_List *list, PQX_ListNode *position, PQX_ListNode *node);
/* Fills a node's data: copyFn(data) when given, else data. */
NUVI_API void DupUserData(PQX_DupFunc copyFn, PQX_ListNode *node, void *data);
/* Unlinks a node, releases its data with the free function and frees it. */
NUVI_API void FreeListNode(PQX_List *list, PQX_ListNode *node);

/* Null when empty. */
NUVI_API void *PQX_ListFront(const PQX_List *list);
NUVI_API void *PQX_ListBack(const PQX_List *list);
/* Nothing when empty. */
NUVI_API void PQX_ListPopFront(PQX_List *list);
NUVI_API void PQX_ListPopBack(PQX_List *list);

NUVI_API PQX_ListNode *PQX_ListIterBegin(PQX_List *list);
NUVI_API PQX_ListNode *PQX_ListIterEnd(PQX_List *list);
/* The end stays the end. */
NUVI_API PQX_ListNode *PQX_ListIterNext(PQX_List *list, PQX_ListNode *node);
NUVI_API void *PQX_ListIterData(const PQX_ListNode *node);
/* Erases node and returns the one after it; the end is not erased. */
NUVI_API PQX_ListNode *PQX_ListIterErase(PQX_List *list, PQX_ListNode *node);

/* Non-zero when empty (also for a null list). */
NUVI_API int PQX_ListEmpty(const PQX_List *list);
NUVI_API u32 PQX_ListSize(const PQX_List *list);
/* Erases every element and clears the copy and free functions. */
NUVI_API void PQX_ListDeinit(PQX_List *list);

NUVI_EXTERN_C_END

#endif /* PQX_CONTAINER_H */
