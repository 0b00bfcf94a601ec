/*
 * PQX list: a circular doubly linked list whose head is the end position.
 * Elements are copied in by the list's copy function and released by its
 * free function when there are ones. Nodes come from the monitored allocator.
 */
#include <stddef.h>

#include "os_mem.h"
#include "pqx_container.h"

u32 PQX_ListInit(PQX_List *list, const PQX_DupFreeOps *ops)
{
    if (list == NULL) {
        return 1;
    }
    list->head.next = &list->head;
    list->head.prev = &list->head;
    list->head.data = NULL;
    list->count = 0;
    list->dupFunc = ops != NULL ? ops->dupFunc : NULL;
    list->freeFunc = ops != NULL ? ops->freeFunc : NULL;
    return 0;
}

void PQX_RawListInsert(PQX_List *list, PQX_ListNode *position, PQX_ListNode *node)
{
    if (list == NULL || position == NULL || node == NULL) {
        return;
    }
    node->next = position;
    node->prev = position->prev;
    position->prev->next = node;
    position->prev = node;
    list->count++;
}

void DupUserData(PQX_DupFunc copyFn, PQX_ListNode *node, void *data)
{
    if (node != NULL) {
        node->data = copyFn != NULL ? copyFn(data) : data;
    }
}

u32 PQX_ListInsert(PQX_List *list, PQX_ListNode *position, void *data)
{
    if (list == NULL || position == NULL) {
        return 1;
    }
    PQX_ListNode *node = OsMemMalloc(sizeof(*node));
    if (node == NULL) {
        return 1;
    }
    DupUserData(list->dupFunc, node, data);
    PQX_RawListInsert(list, position, node);
    return 0;
}

u32 PQX_ListPushFront(PQX_List *list, void *data)
{
    return list == NULL ? 1 : PQX_ListInsert(list, list->head.next, data);
}

u32 PQX_ListPushBack(PQX_List *list, void *data)
{
    return list == NULL ? 1 : PQX_ListInsert(list, &list->head, data);
}

void FreeListNode(PQX_List *list, PQX_ListNode *node)
{
    if (list == NULL || node == NULL || node == &list->head) {
        return;
    }
    node->prev->next = node->next;
    node->next->prev = node->prev;
    list->count--;
    if (list->freeFunc != NULL) {
        list->freeFunc(node->data);
    }
    OsMemFree(node);
}

void *PQX_ListFront(const PQX_List *list)
{
    return PQX_ListEmpty(list) ? NULL : list->head.next->data;
}

void *PQX_ListBack(const PQX_List *list)
{
    return PQX_ListEmpty(list) ? NULL : list->head.prev->data;
}

void PQX_ListPopFront(PQX_List *list)
{
    if (!PQX_ListEmpty(list)) {
        FreeListNode(list, list->head.next);
    }
}

void PQX_ListPopBack(PQX_List *list)
{
    if (!PQX_ListEmpty(list)) {
        FreeListNode(list, list->head.prev);
    }
}

PQX_ListNode *PQX_ListIterBegin(PQX_List *list)
{
    return list == NULL ? NULL : list->head.next;
}

PQX_ListNode *PQX_ListIterEnd(PQX_List *list)
{
    return list == NULL ? NULL : &list->head;
}

PQX_ListNode *PQX_ListIterNext(PQX_List *list, PQX_ListNode *node)
{
    if (list == NULL || node == NULL) {
        return NULL;
    }
    return node == &list->head ? node : node->next;
}

void *PQX_ListIterData(const PQX_ListNode *node)
{
    return node == NULL ? NULL : node->data;
}

PQX_ListNode *PQX_ListIterErase(PQX_List *list, PQX_ListNode *node)
{
    if (list == NULL || node == NULL) {
        return NULL;
    }
    if (node == &list->head) {
        return node;
    }
    PQX_ListNode *next = node->next;
    FreeListNode(list, node);
    return next;
}

int PQX_ListEmpty(const PQX_List *list)
{
    return list == NULL || list->count == 0;
}

u32 PQX_ListSize(const PQX_List *list)
{
    return list == NULL ? 0 : list->count;
}

void PQX_ListDeinit(PQX_List *list)
{
    if (list == NULL) {
        return;
    }
    while (list->count > 0) {
        FreeListNode(list, list->head.next);
    }
    list->dupFunc = NULL;
    list->freeFunc = NULL;
}
