/*
 * Relative timer groups: a fixed array of items sharing one callback, each
 * item driven by a relative timer of its own that calls back with the item's
 * index and value. A group is freed on the tick thread, after any callback
 * that may still use it. A group takes no lock: its caller keeps start,
 * stop and free of one group on one thread at a time; the tick thread reads
 * an item's index and callback, set at init, and its value, which a restart
 * may write while the stopped timer's last expiry still runs.
 */
#include <assert.h>
#include <stddef.h>

#include "os_mem.h"
#include "timer_internal.h"

#define GROUP_READY 1u
#define GROUP_TIMER_LINE 175u
#define GROUP_TIMER_FILE "tmr_group.c"

typedef struct {
    u32 value;                  /* atomic: the caller's, read on the tick thread */
    u32 index;                  /* set at init; read on the tick thread */
    u8 mode;                    /* the caller's */
    u32 timeoutMs;              /* the caller's */
    OsRelTimerGrpProc callback; /* set at init; read on the tick thread */
    OsRelTimer timer;           /* the caller's */
    u32 running;                /* the caller's */
} GroupItem;

struct OsRelTimerGroup {
    u32 count;                  /* set at init */
    u32 state;                  /* the caller's */
    OsRelTimerGrpProc callback; /* set at init */
    GroupItem items[];
};

static void ItemExpired(void *arg)
{
    assert(TimerOnTickThread());
    GroupItem *item = arg;
    item->callback(item->index, __atomic_load_n(&item->value, __ATOMIC_RELAXED));
}

u32 PLOV_InitReltimerGrp(OsRelTimerGroup **groupOut, u32 count, OsRelTimerGrpProc callback)
{
    if (groupOut == NULL) {
        return OS_TMR_GRP_ERR_NULL_OUT;
    }
    if (count > TimerRelMaxNum()) {
        return OS_TMR_GRP_ERR_COUNT;
    }
    if (callback == NULL) {
        return OS_TMR_GRP_ERR_NULL_CALLBACK;
    }
    u64 size = sizeof(OsRelTimerGroup) + (u64)count * sizeof(GroupItem);
    OsRelTimerGroup *group = (size > 0xffffffffu) ? NULL : OsMemMallocSetNull((u32)size);
    if (group == NULL) {
        return OS_TMR_GRP_ERR_NOMEM;
    }
    group->count = count;
    group->callback = callback;
    for (u32 i = 0; i < count; i++) {
        group->items[i].index = i;
        group->items[i].callback = callback;
    }
    group->state = GROUP_READY;
    *groupOut = group;
    return 0;
}

u32 OsInitReltimerGrp(OsRelTimerGroup **groupOut, u32 count, OsRelTimerGrpProc callback)
{
    return PLOV_InitReltimerGrp(groupOut, count, callback);
}

u32 PLOV_StartRelTimerofGrp(OsRelTimerGroup *group, u32 index, u32 timeoutMs, u32 value, u32 mode)
{
    if (group == NULL || group->state != GROUP_READY) {
        return OS_TMR_GRP_ERR_START_GROUP;
    }
    if (index >= group->count) {
        return OS_TMR_GRP_ERR_START_INDEX;
    }
    if (mode > OS_TMR_GRP_ONESHOT) {
        return OS_TMR_GRP_ERR_START_MODE;
    }
    GroupItem *item = &group->items[index];
    if (item->running) {
        return 0;
    }
    /* The item's mode is the timer's: a one-shot item fires once. */
    OsRelTimer timer = OsCreateRelTimerM(ItemExpired, mode, GROUP_TIMER_LINE, GROUP_TIMER_FILE);
    if (timer == NULL) {
        return OS_TMR_GRP_ERR_START_TIMER;
    }
    __atomic_store_n(&item->value, value, __ATOMIC_RELAXED);
    item->mode = (u8)mode;
    item->timeoutMs = timeoutMs;
    item->timer = timer;
    if (OsStartRelTimer(timer, timeoutMs, item) != OS_TIMER_OK) {
        (void)OsFreeRelTimer(timer);
        item->timer = NULL;
        return OS_TMR_GRP_ERR_START_TIMER;
    }
    item->running = 1;
    return 0;
}

u32 OsStartRelTimerofGrp(OsRelTimerGroup *group, u32 index, u32 timeoutMs, u32 value, u32 mode)
{
    return PLOV_StartRelTimerofGrp(group, index, timeoutMs, value, mode);
}

u32 PLOV_StopRelTimerofGrp(OsRelTimerGroup *group, u32 index)
{
    if (group == NULL) {
        return OS_TMR_GRP_ERR_STOP_NULL;
    }
    if (group->state != GROUP_READY) {
        return OS_TMR_GRP_ERR_STOP_STATE;
    }
    if (index >= group->count) {
        return OS_TMR_GRP_ERR_STOP_INDEX;
    }
    GroupItem *item = &group->items[index];
    if (!item->running) {
        return OS_TMR_GRP_ERR_STOP_IDLE;
    }
    u32 stopped = OsStopRelTimerSafe(item->timer, NULL, NULL);
    u32 freed = OsFreeRelTimer(item->timer);
    item->timer = NULL;
    item->running = 0;
    return (stopped == OS_TIMER_OK && freed == OS_TIMER_OK) ? 0 : OS_TMR_GRP_ERR_STOP_TIMER;
}

u32 OsStopRelTimerofGrp(OsRelTimerGroup *group, u32 index)
{
    return PLOV_StopRelTimerofGrp(group, index);
}

u32 PLOV_FreeRelTimerGrp(OsRelTimerGroup *group)
{
    if (group == NULL) {
        return OS_TMR_GRP_ERR_FREE_NULL;
    }
    if (group->state != GROUP_READY) {
        return OS_TMR_GRP_ERR_FREE_STATE;
    }
    if (group->count > TimerRelMaxNum()) {
        return OS_TMR_GRP_ERR_COUNT;
    }
    u32 rc = 0;
    for (u32 i = 0; i < group->count; i++) {
        GroupItem *item = &group->items[i];
        if (item->running) {
            if (OsFreeRelTimer(item->timer) != OS_TIMER_OK) {
                rc = OS_TMR_GRP_ERR_FREE_TIMER;
            }
            item->timer = NULL;
            item->running = 0;
        }
    }
    group->state = 0;
    (void)OsFreeRelTimerArgSafe(group);
    return rc;
}

u32 OsFreeRelTimerGrp(OsRelTimerGroup *group)
{
    return PLOV_FreeRelTimerGrp(group);
}
