/*
 * The intrusive lists of the transport's files: a node embedded in its
 * record, a sentinel node in the list with the count. A node that is in no
 * list has a null head.
 */
#ifndef RTP_TRANSPORT_INTERNAL_H
#define RTP_TRANSPORT_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "rtp_transport.h"

#define TRANS_CONTAINER(node, type, member)                                                                            \
    reinterpret_cast<type *>(reinterpret_cast<uintptr_t>(node) - offsetof(type, member))

static inline void TransListInit(TransList *list)
{
    list->node.next = &list->node;
    list->node.prev = &list->node;
    list->node.head = list;
    list->count = 0;
}

static inline void TransListInsertBefore(TransList *list, TransNode *at, TransNode *node)
{
    node->next = at;
    node->prev = at->prev;
    at->prev->next = node;
    at->prev = node;
    node->head = list;
    list->count++;
}

static inline void TransListAppend(TransList *list, TransNode *node)
{
    TransListInsertBefore(list, &list->node, node);
}

static inline void TransListUnlink(TransNode *node)
{
    if (node->head == nullptr) {
        return;
    }
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->head->count--;
    node->next = nullptr;
    node->prev = nullptr;
    node->head = nullptr;
}

#endif /* RTP_TRANSPORT_INTERNAL_H */
