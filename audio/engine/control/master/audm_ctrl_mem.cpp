/*
 * The master's system queues (it keeps none) and a small fixed-size buffer
 * list over nodes its owner provides. The list belongs to its owner's
 * thread.
 */
#include <cstring>

#include "audm_ctrl_internal.h"

extern "C" {

u32 AudmInitSysQue(void)
{
    AUDM_LOG("Create Audm Que Success!");
    return AUD_ENG_OK;
}

void AudmUnInitSysQue(void)
{
    AUDM_LOG("Audm Unint Auds Que!");
}

u32 AudBufListInit(AudBufList *list, u32 capacity)
{
    if (list == nullptr) {
        AUDM_NULL_TRACE("pstBufList");
        return AUD_ENG_ERR_NULL_PTR;
    }
    if (capacity == 0 || list->magic == AUDM_BUF_LIST_MAGIC) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    list->capacity = capacity;
    std::memset(list->count, 0, sizeof(list->count));
    list->removed = 0;
    list->held = 0;
    list->readIndex = 0;
    list->inited = 1;
    list->magic = AUDM_BUF_LIST_MAGIC;
    return AUD_ENG_OK;
}

u32 AudBufListDelNode(AudBufList *list)
{
    if (list == nullptr) {
        AUDM_NULL_TRACE("pstBufList");
        return AUD_ENG_ERR_NULL_PTR;
    }
    if (list->magic != AUDM_BUF_LIST_MAGIC) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    if (list->held == 0) {
        AUDM_ERR("[%s]The Node is null, no data !! ", __func__);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    if (list->nodes == nullptr) {
        AUDM_NULL_TRACE("nodes");
        return AUD_ENG_ERR_NULL_PTR;
    }
    const u32 index = list->readIndex % AUDM_BUF_LIST_NODE_NUM;
    std::memset(list->nodes + static_cast<size_t>(index) * AUDM_BUF_LIST_NODE_SIZE, 0, AUDM_BUF_LIST_NODE_SIZE);
    ++list->removed;
    --list->held;
    list->readIndex = (index + 1) % AUDM_BUF_LIST_NODE_NUM;
    return AUD_ENG_OK;
}

}  // extern "C"
