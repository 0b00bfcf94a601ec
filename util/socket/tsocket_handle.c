/*
 * Handle map of the socket layer: a power-of-two array of slots whose index
 * is the handle. Free slots form a list in ascending id order, so a new handle
 * is always the lowest free one. A slot's reference count is 1 while its owner
 * holds it, plus one per open reference; only the owner's free releases it.
 */
#include <stdlib.h>
#include <string.h>

#include "tsocket_internal.h"

#define HANDLEMAP_MIN_CAP 2u
#define HANDLEMAP_MAX_CAP 1024u

static tsocket_handle_slot *lookup(tsocket_handlemap *map, int id)
{
    tsocket_handle_slot *slot = &map->slots[(size_t)(unsigned)id & (map->cap - 1)];
    return slot->id == id ? slot : NULL;
}

tsocket_handlemap *tsocket_handlemap_init(size_t cap)
{
    if (cap < HANDLEMAP_MIN_CAP || cap > HANDLEMAP_MAX_CAP || (cap & (cap - 1)) != 0) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "handlemap size must pow of 2 and bigger 2");
        return NULL;
    }
    tsocket_handlemap *map = tsocket_malloc(sizeof(*map));
    if (map == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "malloc failed size=%zu", sizeof(*map));
        return NULL;
    }
    memset(map, 0, sizeof(*map));
    map->mutex = tsocket_mutex_create();
    if (map->mutex == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "init s_socket_handlemap failed! ");
        tsocket_free(map);
        return NULL;
    }
    map->slots = tsocket_malloc(cap * sizeof(tsocket_handle_slot));
    if (map->slots == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "malloc failed size=%zu", cap * sizeof(tsocket_handle_slot));
        tsocket_mutex_destroy(&map->mutex);
        tsocket_free(map);
        return NULL;
    }
    for (size_t i = 0; i < cap; i++) {
        map->slots[i].id = (i32)i;
        map->slots[i].next_free_id = i + 1 < cap ? (i32)(i + 1) : HANDLE_D_INVALID_ID;
        map->slots[i].ref = 0;
        map->slots[i].used = 0;
        map->slots[i].data = NULL;
    }
    map->cap = cap;
    map->n = 0;
    map->min_free_id = 0;
    return map;
}

void tsocket_handlemap_uninit(tsocket_handlemap *map, tsocket_handlemap_free_func free_func)
{
    if (map == NULL) {
        return;
    }
    tsocket_mutex_lock(map->mutex);
    for (size_t i = 0; i < map->cap; i++) {
        tsocket_handle_slot *slot = &map->slots[i];
        if (slot->used && free_func != NULL) {
            free_func(slot->data);
        }
        slot->id = HANDLE_D_INVALID_ID;
        slot->next_free_id = HANDLE_D_INVALID_ID;
        slot->ref = 0;
        slot->used = 0;
        slot->data = NULL;
    }
    tsocket_free(map->slots);
    map->slots = NULL;
    tsocket_mutex_unlock(map->mutex);
    tsocket_mutex_destroy(&map->mutex);
    tsocket_free(map);
}

int tsocket_handlemap_malloc(tsocket_handlemap *map, void *data)
{
    if (map == NULL || data == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "data or handlemap is NULL");
        return -1;
    }
    tsocket_mutex_lock(map->mutex);
    if (map->n >= map->cap || map->min_free_id == HANDLE_D_INVALID_ID) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "handlemap cap=%zu n=%zu min_free_id=%d", map->cap, map->n,
                    map->min_free_id);
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "handlemap is full, cap=%zu size=%zu", map->cap, map->n);
        tsocket_mutex_unlock(map->mutex);
        return -1;
    }
    tsocket_handle_slot *slot = &map->slots[map->min_free_id];
    TSOCKET_ASSERT(slot->used == 0);
    slot->ref = 1;
    slot->used = 1;
    slot->data = data;
    map->min_free_id = slot->next_free_id;
    slot->next_free_id = HANDLE_D_INVALID_ID;
    map->n++;
    int id = slot->id;
    tsocket_mutex_unlock(map->mutex);
    return id;
}

/* Links a released id into the free list, keeping it in ascending order. */
static void linkFree(tsocket_handlemap *map, tsocket_handle_slot *slot)
{
    if (map->min_free_id == HANDLE_D_INVALID_ID || slot->id < map->min_free_id) {
        slot->next_free_id = map->min_free_id;
        map->min_free_id = slot->id;
        return;
    }
    tsocket_handle_slot *prev = &map->slots[map->min_free_id];
    size_t steps = 0;
    while (prev->next_free_id != HANDLE_D_INVALID_ID && prev->next_free_id < slot->id) {
        TSOCKET_ASSERT(++steps <= map->cap);
        prev = &map->slots[prev->next_free_id];
    }
    slot->next_free_id = prev->next_free_id;
    prev->next_free_id = slot->id;
}

void *tsocket_handlemap_free(tsocket_handlemap *map, int id)
{
    if (map == NULL) {
        return NULL;
    }
    tsocket_mutex_lock(map->mutex);
    if (id < 0 || (size_t)id >= map->cap) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "id is error, id=%d", id);
        tsocket_mutex_unlock(map->mutex);
        return NULL;
    }
    tsocket_handle_slot *slot = &map->slots[id];
    if (!slot->used || slot->id != id) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "id is error, slot id=%d id=%d", slot->id, id);
        tsocket_mutex_unlock(map->mutex);
        return NULL;
    }
    if (slot->ref != 1) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "open data not close ref=%d", slot->ref);
        tsocket_mutex_unlock(map->mutex);
        return NULL;
    }
    void *data = slot->data;
    slot->ref = 0;
    slot->used = 0;
    slot->data = NULL;
    map->n--;
    linkFree(map, slot);
    tsocket_mutex_unlock(map->mutex);
    return data;
}

void *tsocket_handlemap_open_data(tsocket_handlemap *map, int id)
{
    if (map == NULL || id == HANDLE_D_INVALID_ID) {
        return NULL;
    }
    void *data = NULL;
    tsocket_mutex_lock(map->mutex);
    tsocket_handle_slot *slot = lookup(map, id);
    if (slot == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "hanlde is error");
    } else if (slot->ref == 0) {
        TSOCKET_LOG(TSOCKET_LOG_DEBUG, "debug hanlde is free");
    } else {
        slot->ref++;
        data = slot->data;
    }
    tsocket_mutex_unlock(map->mutex);
    return data;
}

int tsocket_handlemap_close_data(tsocket_handlemap *map, int id)
{
    if (map == NULL || id == HANDLE_D_INVALID_ID) {
        return -1;
    }
    int ret = -1;
    tsocket_mutex_lock(map->mutex);
    tsocket_handle_slot *slot = lookup(map, id);
    if (slot == NULL) {
        tsocket_handle_slot *other = &map->slots[(size_t)(unsigned)id & (map->cap - 1)];
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "id is error, slot id=%d id=%d", other->id, id);
    } else if (slot->ref > 1) {
        slot->ref--;
        ret = 0;
    } else {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "tsocket_handlemap_close_data failed ref=%d", slot->ref);
    }
    tsocket_mutex_unlock(map->mutex);
    return ret;
}

void tsocket_handlemap_output_all_handle(tsocket_handlemap *map, tsocket_handlemap_output_func fn)
{
    if (map == NULL || fn == NULL) {
        return;
    }
    tsocket_mutex_lock(map->mutex);
    for (size_t i = 0; i < map->cap; i++) {
        const tsocket_handle_slot *slot = &map->slots[i];
        if (slot->used) {
            fn(slot->id, slot->data, slot, map->n, map->cap);
        }
    }
    tsocket_mutex_unlock(map->mutex);
}
