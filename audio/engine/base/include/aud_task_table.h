/*
 * The audio engine's task ids and task table. Every engine message names
 * its source and its destination by an id of AudTaskId; the id table gives
 * each id its task name (the name functions are the message adapter's,
 * aud_msg_id.h). The task table holds the rows of the fifteen tasks that
 * the engine's start can run: name, scheduling, queue depth and the flag of
 * the cpu record that selects the task. A task's thread entry and message
 * handler are its own; the start joins them to these rows.
 */
#ifndef AUD_TASK_TABLE_H
#define AUD_TASK_TABLE_H

#include "aud_msg_head.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Task and queue names: at most 15 characters in a 16-byte field. */
#define AUD_TASK_NAME_LEN 16u
/* Name of every id from AUD_TASK_BUTT on. */
#define AUD_TASK_UNKNOWN_NAME "UNKNOW"

/* One row of the id table. */
typedef struct {
    u32 id;
    char name[AUD_TASK_NAME_LEN];
} AudTaskIdName;
NUVI_STATIC_ASSERT(sizeof(AudTaskIdName) == 20, "AudTaskIdName is 20 bytes");

/* Ids 0 to 33 in order; row i has id i. */
#define AUD_TASK_ID_TABLE_NUM (AUD_TASK_BUTT + 1)
extern const AudTaskIdName g_audTaskIdTable[AUD_TASK_ID_TABLE_NUM];

/* The cpu record flag that selects a task; ALWAYS: every cpu runs it. */
typedef enum {
    AUD_TASK_START_MASTERCTRL = 0,
    AUD_TASK_START_SLAVECTRL,
    AUD_TASK_START_AI,
    AUD_TASK_START_AO,
    AUD_TASK_START_DEC,
    AUD_TASK_START_MAEC,
    AUD_TASK_START_AM,
    AUD_TASK_START_SDLOCN,
    AUD_TASK_START_XPU,
    AUD_TASK_START_ULTRASOUND,
    AUD_TASK_START_ALWAYS,
    AUD_TASK_START_BUTT
} AudTaskStartFlag;

/* Scheduling of a row: 0 normal, otherwise first-in-first-out real time at
 * that priority. Stack size 0: the system default. */
#define AUD_TASK_PRIO_NORMAL 0u
#define AUD_TASK_PRIO_REALTIME 99u
#define AUD_TASK_STACK_DEFAULT 0u
#define AUD_TASK_QUEUE_DEPTH 1024u

/* One task the engine's start can run. */
typedef struct {
    u32 taskId; /* AudTaskId */
    char name[AUD_TASK_NAME_LEN];
    u32 priority;
    u32 stackSize;
    u32 queueDepth;
    u32 startFlag; /* AudTaskStartFlag */
} AudTaskRow;

/* The fifteen rows, in the table's own order (not by id). */
#define AUD_TASK_INFO_TABLE_NUM 15u
extern const AudTaskRow g_audTaskInfoTable[AUD_TASK_INFO_TABLE_NUM];

NUVI_EXTERN_C_END

#endif /* AUD_TASK_TABLE_H */
