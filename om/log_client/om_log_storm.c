/*
 * Storm filter of the log client: one entry per source position (file name
 * and line). A position that writes more than the repeat number of records
 * within the monitor time is held back for the inhibition time, then starts
 * afresh. A detached thread removes entries that have gone quiet.
 *
 * Writers of every service call in at once: the list, its entries, its
 * presence and the parameters are all guarded by the list's one lock, which
 * is always taken for writing. The list object itself is never freed, so a
 * writer that races an uninit finds it absent instead of freed.
 */
#include <stdio.h>
#include <string.h>

#include "log_client_internal.h"
#include "os_lock.h"
#include "os_mem.h"
#include "os_thread.h"
#include "os_time.h"
#include "secbnd.h"

/* Counts records per source position and decides whether each one goes to the server.
   StormLogOutputf looks the position up in a linked list: a known one goes through Decide, an
   unknown one is registered by StormLogRegistItem and its first record sent. An entry alternates
   between a counting phase and a held-back phase, told apart by its counting flag. StormLogInit
   must have run before records are accepted, and StormLogCheckThread prunes entries whose state no
   longer matters. */
#define STORM_INHIBITION_DEFAULT 1800000u
#define STORM_INHIBITION_MIN 600000u
#define STORM_INHIBITION_MAX 3600000u
#define STORM_MONITOR_DEFAULT 2000u
#define STORM_MONITOR_MIN 1000u
#define STORM_MONITOR_MAX 5000u
#define STORM_REPEAT_DEFAULT 5u
#define STORM_REPEAT_MIN 3u
#define STORM_REPEAT_MAX 10u
#define STORM_ENTRIES_DEFAULT 1024u
#define STORM_ENTRIES_MIN 256u
#define STORM_ENTRIES_MAX 1024u
#define STORM_FILE_FIELD_LEN 432u
#define STORM_CHECK_PERIOD_S 5u
#define STORM_DUMP_LINE_LEN 464u
#define STORM_DUMP_HEAD_LEN 512u

/* The file and line identify a position; the limits are copied at registration, so
   NuviOmLogSetStormLogPara does not change entries that already exist. Four u32 and the 432-byte
   name make the asserted 448 bytes, with no padding. */
typedef struct {
    u32 inhibitionTime;
    u32 monitorTime;
    u32 repeatNum;
    u32 line;
    char file[STORM_FILE_FIELD_LEN];
} StormItem;
NUVI_STATIC_ASSERT(sizeof(StormItem) == 448, "StormItem is 448 bytes");

/* While counting is 1, startTime marks the beginning of the window and count the records seen in
   it. While counting is 0 the position is held back, and endTime is the time of the record that
   triggered the hold. */
typedef struct StormEntry {
    struct StormEntry *next;
    StormItem item;
    u32 counting;
    u32 count;
    u32 startTime;
    u32 endTime;
} StormEntry;

typedef struct {
    u32 present; /* 1 from StormLogInit to StormLogUninit */
    u32 count;
    StormEntry *head;
    StormEntry *tail;
    OsRwLock lock;
} StormList;

/* Parameters that new entries copy: guarded by g_storm.lock. */
static u32 g_inhibitionTime = STORM_INHIBITION_DEFAULT;
static u32 g_monitorTime = STORM_MONITOR_DEFAULT;
static u32 g_repeatNum = STORM_REPEAT_DEFAULT;
static u32 g_maxStormLog = STORM_ENTRIES_DEFAULT;
/* Every field guarded by its lock. */
static StormList g_storm = { .lock = PTHREAD_RWLOCK_INITIALIZER };
static StormList *const g_stormList = &g_storm;

/* Checks all four values before taking the lock, so a rejected call leaves the old set whole. It
   works before StormLogInit too, and a lower maxStormLog removes no entries. */
u32 NuviOmLogSetStormLogPara(u32 inhibitionTime, u32 monitorTime, u32 repeatNum, u32 maxStormLog)
{
    if (inhibitionTime < STORM_INHIBITION_MIN || inhibitionTime > STORM_INHIBITION_MAX) {
        PLOG_PRINT(PLOG_PRINT_ERR, "timeOut err");
        return NUVI_OM_LOG_INVALID_STORM_PARA;
    }
    if (monitorTime < STORM_MONITOR_MIN || monitorTime > STORM_MONITOR_MAX) {
        PLOG_PRINT(PLOG_PRINT_ERR, "monitorTime err");
        return NUVI_OM_LOG_INVALID_STORM_PARA;
    }
    if (repeatNum < STORM_REPEAT_MIN || repeatNum > STORM_REPEAT_MAX) {
        PLOG_PRINT(PLOG_PRINT_ERR, "repeatNum err");
        return NUVI_OM_LOG_INVALID_STORM_PARA;
    }
    if (maxStormLog < STORM_ENTRIES_MIN || maxStormLog > STORM_ENTRIES_MAX) {
        PLOG_PRINT(PLOG_PRINT_ERR, "maxStormLog err");
        return NUVI_OM_LOG_INVALID_STORM_PARA;
    }
    (void)OsRwLockWrLock(&g_stormList->lock);
    g_inhibitionTime = inhibitionTime;
    g_monitorTime = monitorTime;
    g_repeatNum = repeatNum;
    g_maxStormLog = maxStormLog;
    (void)OsRwLockUnLock(&g_stormList->lock);
    return NUVI_OM_LOG_OK;
}

u32 StormLogInit(void)
{
    (void)OsRwLockWrLock(&g_stormList->lock);
    u32 was = g_stormList->present;
    g_stormList->present = 1;
    (void)OsRwLockUnLock(&g_stormList->lock);
    if (was != 0) {
        PLOG_PRINT(PLOG_PRINT_INFO, "StormRestrain has already inited!");
    } else {
        PLOG_PRINT(PLOG_PRINT_INFO, "StormRestrain Init Success!");
    }
    return NUVI_OM_LOG_OK;
}

/* Caller holds the lock. */
static void DeleteAllStormLog(void)
{
    StormEntry *e = g_stormList->head;
    while (e != NULL) {
        StormEntry *next = e->next;
        OsMemFree(e);
        e = next;
    }
    /* Reset all three together, so that the next StormLogInit starts with a valid empty list. */
    g_stormList->head = NULL;
    g_stormList->tail = NULL;
    g_stormList->count = 0;
}

/* The entries are freed and the flag cleared under one lock hold. The check thread is not stopped;
   it finds present at 0 and goes back to sleep. */
u32 StormLogUninit(void)
{
    (void)OsRwLockWrLock(&g_stormList->lock);
    u32 was = g_stormList->present;
    if (was != 0) {
        DeleteAllStormLog();
        g_stormList->present = 0;
    }
    (void)OsRwLockUnLock(&g_stormList->lock);
    if (was == 0) {
        PLOG_PRINT(PLOG_PRINT_INFO, "StomrRestrain didn't init or has already uninitd!");
    } else {
        PLOG_PRINT(PLOG_PRINT_INFO, "StormRestrain Uninit Success!");
    }
    return NUVI_OM_LOG_OK;
}

/* Caller holds the lock. */
static StormEntry *GetStormLogNodeByFileLine(const char *file, u32 line)
{
    StormEntry *e = g_stormList->head;
    for (u32 i = 0; e != NULL && i < g_stormList->count; i++, e = e->next) {
        if (e->item.line == line && strncmp(e->item.file, file, STORM_FILE_FIELD_LEN) == 0) {
            return e;
        }
    }
    return NULL;
}

/* Starts a counting phase with the current record as its first, hence count 1 and not 0. Used when
   a window has run out and when a hold ends. */
static void RestartWindow(StormEntry *e, u32 now)
{
    e->counting = 1;
    e->count = 1;
    e->startTime = now;
    e->endTime = 0;
}

/* Adds an entry, or refreshes the limits of one that exists. It checks present and searches again
   because StormLogOutputf released the lock after its own lookup: another thread may have removed
   the list or registered the same position meanwhile. */
static u32 StormLogRegistItem(const StormItem *item)
{
    (void)OsRwLockWrLock(&g_stormList->lock);
    if (g_stormList->present == 0) {
        (void)OsRwLockUnLock(&g_stormList->lock);
        PLOG_PRINT(PLOG_PRINT_ERR, "StormRestrain didn't Init!");
        return NUVI_OM_LOG_ERR;
    }
    u32 count = g_stormList->count;
    if (count >= g_maxStormLog) {
        (void)OsRwLockUnLock(&g_stormList->lock);
        PLOG_PRINT(PLOG_PRINT_ERR, "more log need suppress:%d", (int)count);
        return NUVI_OM_LOG_ERR;
    }
    if (item == NULL) {
        (void)OsRwLockUnLock(&g_stormList->lock);
        PLOG_PRINT(PLOG_PRINT_ERR, "Invailid input param.");
        return NUVI_OM_LOG_ERR;
    }
    StormEntry *e = GetStormLogNodeByFileLine(item->file, item->line);
    if (e != NULL) {
        PLOG_PRINT(PLOG_PRINT_INFO, "Item has alread registered, now update it.");
        e->item = *item;
        (void)OsRwLockUnLock(&g_stormList->lock);
        return NUVI_OM_LOG_OK;
    }
    e = (StormEntry *)OsMemMallocSetNull(sizeof(StormEntry));
    if (e == NULL) {
        (void)OsRwLockUnLock(&g_stormList->lock);
        PLOG_PRINT(PLOG_PRINT_ERR, "Malloc failed");
        return NUVI_OM_LOG_ERR;
    }
    /* next and endTime are not set here: appending at the tail relies on the allocator handing
       back zeroed memory. */
    e->item = *item;
    e->count = 1;
    e->startTime = OsGetSysRunTime();
    e->counting = 1;
    if (g_stormList->tail == NULL) {
        g_stormList->head = e;
    } else {
        g_stormList->tail->next = e;
    }
    g_stormList->tail = e;
    g_stormList->count++;
    PLOG_PRINT(PLOG_PRINT_INFO, "Reg Log num = %u", g_stormList->count);
    (void)OsRwLockUnLock(&g_stormList->lock);
    return NUVI_OM_LOG_OK;
}

/* Caller holds the lock; 1 when the record is to be sent. */
static int Decide(StormEntry *e)
{
    u32 now = OsGetSysRunTime();
    e->count++;
    if (e->counting != 0) {
        e->endTime = now;
        PLOG_PRINT(PLOG_PRINT_DEBUG, "Rec log RepeatCount=%d, lEndRpTime=%d, lStartRpTime=%d.", (int)e->count,
                   (int)e->endTime, (int)e->startTime);
        /* Unsigned subtraction stays right when the clock wraps: a start of 4294967000 and an end
           of 200 give 496. */
        u32 window = e->endTime - e->startTime;
        /* With a monitor time of 2000, a record 2000 after the start still belongs to the window
           and one at 2001 opens a new one. */
        if (window > e->item.monitorTime) {
            PLOG_PRINT(PLOG_PRINT_DEBUG, "Clean Repeat REC LOG.RepeatCount=%d,DurTime=%d ms.", (int)e->count,
                       (int)window);
            RestartWindow(e, now);
            return 1;
        }
        /* With a repeat number of 5, registration counted record 1, records 2 to 5 pass here, and
           the sixth makes count 6 and starts the hold. endTime stays at that sixth record. */
        if (e->count > e->item.repeatNum) {
            e->counting = 0;
            e->count = 0;
            PLOG_PRINT(PLOG_PRINT_DEBUG, "Repeat record log happen!");
            return 0;
        }
        return 1;
    }
    /* Held records do not move endTime, so the hold ends a fixed time after it began even if the
       position keeps writing. The first record beyond that time is sent and opens a new window. */
    if ((u32)(now - e->endTime) <= e->item.inhibitionTime) {
        return 0;
    }
    RestartWindow(e, now);
    return 1;
}

/* Returns OK for a held-back record as well, so the caller cannot tell it from a sent one. The
   result of the send itself is ignored. */
u32 StormLogOutputf(const PlogRecord *record)
{
    StormItem item;
    (void)OsRwLockWrLock(&g_stormList->lock);
    if (g_stormList->present == 0) {
        (void)OsRwLockUnLock(&g_stormList->lock);
        PLOG_PRINT(PLOG_PRINT_ERR, "Storm log not uninitd!");
        return NUVI_OM_LOG_ERR;
    }
    StormEntry *e = GetStormLogNodeByFileLine(record->fileName, record->line);
    if (e != NULL) {
        if (Decide(e) != 0) {
            (void)SendLogInfoToServer(record);
        }
        (void)OsRwLockUnLock(&g_stormList->lock);
        return NUVI_OM_LOG_OK;
    }
    (void)memset_s(&item, sizeof(item), 0, sizeof(item));
    item.inhibitionTime = g_inhibitionTime;
    item.monitorTime = g_monitorTime;
    item.repeatNum = g_repeatNum;
    (void)OsRwLockUnLock(&g_stormList->lock);

    item.line = record->line;
    (void)strncpy_s(item.file, sizeof(item.file), record->fileName,
                    strnlen(record->fileName, PLOG_FILE_NAME_LEN - 1));
    u32 rc = StormLogRegistItem(&item);
    if (rc != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "Register debug log failed.");
        return rc;
    }
    (void)SendLogInfoToServer(record);
    return NUVI_OM_LOG_OK;
}

/* 0 when the entry has expired. */
static int CheckNodeUnuse(const StormEntry *e, u32 now)
{
    if (e == NULL) {
        return 1;
    }
    /* A counting entry can go once its window has passed: the next record would restart the window
       anyway, and registering the position again gives the same count of 1. */
    if (e->counting != 0) {
        return (u32)(now - e->startTime) > e->item.monitorTime ? 0 : 1;
    }
    /* A held entry must outlive its inhibition time. Removed earlier, the position would be
       registered afresh and its records sent again. */
    return (u32)(now - e->endTime) > e->item.inhibitionTime ? 0 : 1;
}

/* Caller holds the lock. Removing the sole entry must clear tail too, or the next registration
   would append to freed memory. */
static void DeleteHead(void)
{
    StormEntry *e = g_stormList->head;
    if (e == NULL) {
        return;
    }
    g_stormList->head = e->next;
    if (g_stormList->head == NULL) {
        g_stormList->tail = NULL;
    }
    g_stormList->count--;
    OsMemFree(e);
}

/* Caller holds the lock and passes the node just before tail, as the links run forward only. Any
   other node leaves the list as it is. */
static void DeleteTail(StormEntry *beforeTail)
{
    StormEntry *e = g_stormList->tail;
    if (e == NULL || beforeTail == NULL || beforeTail->next != e) {
        return;
    }
    beforeTail->next = NULL;
    g_stormList->tail = beforeTail;
    g_stormList->count--;
    OsMemFree(e);
}

static void PlogStormLogCheck(void)
{
    (void)OsRwLockWrLock(&g_stormList->lock);
    if (g_stormList->present == 0) {
        (void)OsRwLockUnLock(&g_stormList->lock);
        PLOG_PRINT(PLOG_PRINT_DEBUG, "storm log didn't init");
        return;
    }
    u32 now = OsGetSysRunTime();
    PLOG_PRINT(PLOG_PRINT_DEBUG, "start storm Log num:%d", (int)g_stormList->count);
    if (g_stormList->head == NULL) {
        PLOG_PRINT(PLOG_PRINT_DEBUG, "no strom log");
    } else if (g_stormList->head == g_stormList->tail) {
        if (CheckNodeUnuse(g_stormList->head, now) == 0) {
            PLOG_PRINT(PLOG_PRINT_DEBUG, "del head");
            DeleteHead();
        }
        PLOG_PRINT(PLOG_PRINT_DEBUG, "no node need del");
    } else {
        StormEntry *prev = g_stormList->head;
        StormEntry *cur = prev->next;
        /* Visits only the nodes between head and tail, so those two stay put while others are
           unlinked. prev moves only past a node that is kept. */
        while (cur != NULL && cur != g_stormList->tail && g_stormList->count > 2) {
            if (CheckNodeUnuse(cur, now) == 0) {
                prev->next = cur->next;
                g_stormList->count--;
                OsMemFree(cur);
                cur = prev->next;
            } else {
                prev = cur;
                cur = cur->next;
            }
        }
        /* The tail is checked after the middle, and the head last. If the middle and the tail have
           gone, head is alone and DeleteHead empties the list. */
        if (CheckNodeUnuse(g_stormList->tail, now) == 0) {
            StormEntry *beforeTail = g_stormList->head;
            while (beforeTail->next != NULL && beforeTail->next != g_stormList->tail) {
                beforeTail = beforeTail->next;
            }
            DeleteTail(beforeTail);
        }
        if (CheckNodeUnuse(g_stormList->head, now) == 0) {
            DeleteHead();
        }
    }
    PLOG_PRINT(PLOG_PRINT_DEBUG, "now storm Log num:%d.", (int)g_stormList->count);
    (void)OsRwLockUnLock(&g_stormList->lock);
}

/* An expired entry may linger until the next pass, which changes no decision, as Decide tests the
   times itself. */
void *StormLogCheckThread(void *arg)
{
    (void)arg;
    (void)OsPthreadSetName("StormLogCheck");
    for (;;) {
        (void)OsSleep(STORM_CHECK_PERIOD_S);
        PlogStormLogCheck();
    }
    return NULL;
}
