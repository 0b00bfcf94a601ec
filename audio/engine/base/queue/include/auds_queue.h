/*
 * The engine's one set of node queues: the 362 queue ids, the system
 * instance that the slave control task creates before anything else and
 * every engine task reaches through AudsQueHandlePtr, and the engine's
 * monitored allocation with call sites.
 *
 * The instance writes its log lines with AudioLog and its traces with
 * AudsTracePrintf, which it also installs as the queue layer's trace output
 * (aud_log.h).
 */
#ifndef AUDS_QUEUE_H
#define AUDS_QUEUE_H

#include "acm_queue.h"
#include "auds_queue_table.h"

/* Queue ids: the row index of each queue in the system table. */
enum AudQueId : u32 {
#define AUDS_QUEUE_ID(name, owns, nodes, size, autoAlloc) name,
    AUDS_QUEUE_TABLE(AUDS_QUEUE_ID)
#undef AUDS_QUEUE_ID
    AUD_QUE_NUM /* 362: the number of queues, and "no such queue" of AudsGetQueIdByName */
};
static_assert(AUD_QUE_NUM == 362, "the system table holds 362 queues");
static_assert(Q_RAW_DATA_8MS_E == 352 && Q_DATA_16K_E == 361, "the pools close the table");

/* Creates the system instance from the table with AUD_QUE_NUM queues: 0, or
 * the creation's error code (no handle is kept). A second call only traces
 * and returns 0. */
u32 AudsInitSysQue(void);
/* Removes the layer's trace output and deletes the instance; 0, or the delete's
 * code (the handle is then kept). */
u32 AudsUnInitSysQue(void);
/* The system instance; null before AudsInitSysQue and after AudsUnInitSysQue. */
AcmQueHander *AudsQueHandlePtr(void);

/* Id of the first table row whose name contains name; AUD_QUE_NUM when none
 * does or name is null or empty. */
u32 AudsGetQueIdByName(const char *name);
/* Node count of a row for instances created afterwards; 0xFFFFFFFF above 361. */
u32 AudsSetQueNodeNum(u32 queId, u32 count);
#define AUDS_QUE_BAD_ID 0xFFFFFFFFu

/* The queue-scan message: traces only. */
void AudQueScan(void);

/* 128-byte aligned monitored blocks with this file as call site; null for
 * size 0 or no memory (traced). */
void *AudSysMalloc(u32 size);
/* A null pointer is traced and ignored. */
void AudSysFree(void *pointer);
/* The same with the caller's file and line. */
void *AudMallocEx(u32 size, const char *file, u32 line);
void AudFreeEx(void *pointer, const char *file, u32 line);

#endif /* AUDS_QUEUE_H */
