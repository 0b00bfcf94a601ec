/*
 * Result collector of the record query: the lines found, each with its sequence
 * number, kept as runs in descending sequence order. A closed run goes into a
 * stack of runs that are merged pairwise like the carries of a base-2 counter;
 * every run and every merge keeps at most the maximum number of entries, those
 * with the largest sequence numbers (unsigned). One collector per process, used
 * from one thread.
 */
#include <string.h>

#include "log_server_internal.h"
#include "secbnd.h"

typedef struct {
    u32 sequence;
    char *line;
} QueryEntry;

typedef struct {
    QueryEntry *entries;
    u32 count;
    u32 capacity;
} QueryRun;

/* Slot k of the counter holds a run made of 2^k closed runs; 32 slots cover every u32 count. */
#define QUERY_RUN_SLOTS 33u

typedef enum { QUERY_IDLE, QUERY_COLLECTING, QUERY_STOPPED } QueryState;

typedef struct {
    QueryState state;
    u32 maximum;
    QueryRun current;
    QueryRun slots[QUERY_RUN_SLOTS];
} QueryCollector;

static QueryCollector g_query;

static void RunFree(QueryRun *run)
{
    for (u32 i = 0; i < run->count; i++) {
        PLOG_FREE(run->entries[i].line);
    }
    PLOG_FREE(run->entries);
    run->entries = NULL;
    run->count = 0;
    run->capacity = 0;
}

/* Room for one more entry, growing up to the maximum. */
static int RunReserve(QueryRun *run, u32 maximum)
{
    if (run->count < run->capacity) {
        return 0;
    }
    u32 capacity = run->capacity == 0 ? 16u : run->capacity * 2u;
    if (capacity > maximum || capacity < run->capacity) {
        capacity = maximum;
    }
    if (capacity <= run->capacity || (u64)capacity * sizeof(QueryEntry) > 0xffffffffull) {
        return -1;
    }
    QueryEntry *entries = (QueryEntry *)PLOG_MALLOC((u32)(capacity * sizeof(QueryEntry)));
    if (entries == NULL) {
        return -1;
    }
    if (run->count > 0) {
        (void)memcpy_s(entries, capacity * sizeof(QueryEntry), run->entries, run->count * sizeof(QueryEntry));
    }
    PLOG_FREE(run->entries);
    run->entries = entries;
    run->capacity = capacity;
    return 0;
}

/* Merges two descending runs into one of at most maximum entries; the lines left out are freed.
   Both inputs are emptied, also on failure. */
static int RunMerge(QueryRun *a, QueryRun *b, u32 maximum, QueryRun *out)
{
    u64 total = (u64)a->count + b->count;
    u32 keep = total < maximum ? (u32)total : maximum;
    u32 i = 0;
    u32 j = 0;

    out->entries = NULL;
    out->count = 0;
    out->capacity = 0;
    if (keep > 0) {
        if ((u64)keep * sizeof(QueryEntry) <= 0xffffffffull) {
            out->entries = (QueryEntry *)PLOG_MALLOC((u32)(keep * sizeof(QueryEntry)));
        }
        if (out->entries == NULL) {
            RunFree(a);
            RunFree(b);
            return -1;
        }
        out->capacity = keep;
    }
    while (out->count < keep) {
        /* On equal numbers the older run goes first. */
        if (j >= b->count || (i < a->count && a->entries[i].sequence >= b->entries[j].sequence)) {
            out->entries[out->count++] = a->entries[i++];
        } else {
            out->entries[out->count++] = b->entries[j++];
        }
    }
    for (; i < a->count; i++) {
        PLOG_FREE(a->entries[i].line);
    }
    for (; j < b->count; j++) {
        PLOG_FREE(b->entries[j].line);
    }
    PLOG_FREE(a->entries);
    PLOG_FREE(b->entries);
    a->entries = b->entries = NULL;
    a->count = b->count = 0;
    a->capacity = b->capacity = 0;
    return 0;
}

/* Moves the current run into the counter, carrying merges upward. */
static int CloseCurrentRun(QueryCollector *q)
{
    QueryRun run = q->current;
    q->current.entries = NULL;
    q->current.count = 0;
    q->current.capacity = 0;
    if (run.count == 0) {
        RunFree(&run);
        return 0;
    }
    for (u32 k = 0; k < QUERY_RUN_SLOTS; k++) {
        if (q->slots[k].count == 0) {
            RunFree(&q->slots[k]);
            q->slots[k] = run;
            return 0;
        }
        QueryRun merged;
        if (RunMerge(&q->slots[k], &run, q->maximum, &merged) != 0) {
            return -1;
        }
        run = merged;
    }
    RunFree(&run);
    return -1;
}

u32 LogQueryStart(u32 maximum)
{
    if (maximum == 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "query maximum is 0");
        return PLOG_SERVER_PARAM_ERR;
    }
    LogQueryClear();
    g_query.maximum = maximum;
    g_query.state = QUERY_COLLECTING;
    return PLOG_SERVER_OK;
}

u32 LogQueryAdd(u32 sequence, const char *line)
{
    QueryCollector *q = &g_query;

    if (line == NULL) {
        return PLOG_SERVER_PARAM_ERR;
    }
    if (q->state != QUERY_COLLECTING) {
        return PLOG_SERVER_ERR;
    }
    QueryRun *run = &q->current;
    if (run->count > 0 && sequence > run->entries[run->count - 1].sequence) {
        if (CloseCurrentRun(q) != 0) {
            return PLOG_SERVER_ERR;
        }
    }
    if (run->count >= q->maximum) {
        return PLOG_SERVER_OK; /* smaller than every kept entry of a full run */
    }
    size_t len = strlen(line);
    if (len >= 0xffffffffu || RunReserve(run, q->maximum) != 0) {
        return PLOG_SERVER_ERR;
    }
    char *copy = (char *)PLOG_MALLOC((u32)(len + 1));
    if (copy == NULL) {
        return PLOG_SERVER_ERR;
    }
    (void)memcpy_s(copy, len + 1, line, len + 1);
    run->entries[run->count].sequence = sequence;
    run->entries[run->count].line = copy;
    run->count++;
    return PLOG_SERVER_OK;
}

u32 LogQueryStop(void)
{
    QueryCollector *q = &g_query;

    if (q->state != QUERY_COLLECTING) {
        return PLOG_SERVER_ERR;
    }
    if (CloseCurrentRun(q) != 0) {
        return PLOG_SERVER_ERR;
    }
    /* Everything into slot 0 as one list. */
    QueryRun all = {NULL, 0, 0};
    for (u32 k = 0; k < QUERY_RUN_SLOTS; k++) {
        if (q->slots[k].count == 0) {
            continue;
        }
        QueryRun merged;
        if (RunMerge(&q->slots[k], &all, q->maximum, &merged) != 0) {
            return PLOG_SERVER_ERR;
        }
        all = merged;
    }
    q->slots[0] = all;
    q->state = QUERY_STOPPED;
    return PLOG_SERVER_OK;
}

u32 LogQueryGetBuf(char **text, u32 *length, u32 first)
{
    const QueryRun *list = &g_query.slots[0];
    u64 total = 0;

    if (text == NULL || length == NULL) {
        return PLOG_SERVER_PARAM_ERR;
    }
    *text = NULL;
    *length = 0;
    if (g_query.state != QUERY_STOPPED) {
        return PLOG_SERVER_ERR;
    }
    for (u32 i = first; i < list->count; i++) {
        total += strlen(list->entries[i].line);
    }
    if (total >= 0xffffffffull) {
        return PLOG_SERVER_ERR;
    }
    char *buf = (char *)PLOG_MALLOC((u32)total + 1u);
    if (buf == NULL) {
        return PLOG_SERVER_ERR;
    }
    size_t pos = 0;
    for (u32 i = first; i < list->count; i++) {
        size_t len = strlen(list->entries[i].line);
        (void)memcpy_s(buf + pos, (size_t)total + 1 - pos, list->entries[i].line, len);
        pos += len;
    }
    buf[pos] = '\0';
    *text = buf;
    *length = (u32)pos;
    return PLOG_SERVER_OK;
}

void LogQueryClear(void)
{
    QueryCollector *q = &g_query;

    RunFree(&q->current);
    for (u32 k = 0; k < QUERY_RUN_SLOTS; k++) {
        RunFree(&q->slots[k]);
    }
    q->maximum = 0;
    q->state = QUERY_IDLE;
}
