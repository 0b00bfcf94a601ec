/*
 * Module list of the log server: registered module names in registration
 * order, each with the small id that travels in the records. Writers take the
 * write lock, lookups the read lock; ids are never reused.
 */
#include <string.h>

#include "log_server_internal.h"
#include "om_log_server.h"
#include "os_lock.h"
#include "os_mem.h"
#include "secbnd.h"

/* Nodes belong to the list and are freed only by ModuleListUnInit. Name and id don't change once a
   node is linked, which is why a name pointer handed out by ModuleIdToName outlives the read lock. */
typedef struct ModuleNode {
    struct ModuleNode *next;
    char name[PLOG_MODULE_NAME_LEN];
    u8 id;
} ModuleNode;

typedef struct {
    OsRwLock lock;
    u32 count;
    ModuleNode *head;
    ModuleNode *tail;
    /* Registration stops once this reaches PLOG_MODULE_ID_UNKNOWN, so that value is never given to
       a module. It only grows while the list exists. */
    u32 nextId;
} ModuleList;

static ModuleList *g_moduleList = NULL;

/* A second call is refused with an error and leaves the existing list as it is. */
u32 ModuleListInit(void)
{
    if (g_moduleList != NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "list has already inited");
        return PLOG_SERVER_ERR;
    }
    ModuleList *list = (ModuleList *)OsMemMalloc(sizeof(ModuleList));
    if (list == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "Init Faild!");
        return PLOG_SERVER_ERR;
    }
    (void)memset_s(list, sizeof(*list), 0, sizeof(*list));
    if (OsRwLockInit(&list->lock, NULL) != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "Mutex init error!");
        (void)OsMemFree(list);
        return PLOG_SERVER_ERR;
    }
    list->nextId = PLOG_MODULE_ID_FIRST;
    /* The list is published last, because the other functions take a non-NULL pointer to mean that
       the lock is ready. */
    g_moduleList = list;
    PLOG_PRINT(PLOG_PRINT_INFO, "ModuleListInit Success");
    return PLOG_SERVER_OK;
}

/* No other call may still be using the list, nor a name obtained from ModuleIdToName, since the
   nodes and the lock are released here. Calling it without a list is harmless. */
void ModuleListUnInit(void)
{
    ModuleList *list = g_moduleList;
    if (list == NULL) {
        PLOG_PRINT(PLOG_PRINT_INFO, "has already UnInit");
        return;
    }
    g_moduleList = NULL;
    ModuleNode *node = list->head;
    while (node != NULL) {
        /* The successor is read first, as the node can't be touched after it is freed. */
        ModuleNode *next = node->next;
        (void)OsMemFree(node);
        node = next;
    }
    (void)OsRwLockDestroy(&list->lock);
    (void)OsMemFree(list);
    PLOG_PRINT(PLOG_PRINT_INFO, "uninit Success");
}

/* Copies the first length bytes into a zeroed buffer; refuses a name without NUL or an empty one. */
static int CopyModuleName(const char *name, u32 length, char out[PLOG_MODULE_NAME_LEN])
{
    (void)memset_s(out, PLOG_MODULE_NAME_LEN, 0, PLOG_MODULE_NAME_LEN);
    if (name == NULL || length == 0 || length > PLOG_MODULE_NAME_LEN) {
        PLOG_PRINT(PLOG_PRINT_ERR, "err nameLen:%u", length);
        return -1;
    }
    /* The length has to cover the NUL: "net" passes with length 4 but is refused with length 3.
       Bytes after the first NUL play no part, since the copy is compared and stored as a string. */
    if (memcpy_s(out, PLOG_MODULE_NAME_LEN, name, length) != 0 || memchr(out, '\0', length) == NULL ||
        out[0] == '\0') {
        PLOG_PRINT(PLOG_PRINT_ERR, "err module name");
        return -1;
    }
    return 0;
}

/* The caller holds the lock in either mode and passes a NUL-terminated name. */
static ModuleNode *FindNodeLocked(const ModuleList *list, const char *name)
{
    for (ModuleNode *node = list->head; node != NULL; node = node->next) {
        if (strcmp(node->name, name) == 0) {
            return node;
        }
    }
    return NULL;
}

/* Registering a known name again succeeds and returns its old id. Search and insertion share one
   hold of the write lock, so two threads registering the same name can't add it twice. */
u32 RegModuleName(const char *name, u32 length, u8 *id)
{
    char buf[PLOG_MODULE_NAME_LEN];
    u32 ret = PLOG_SERVER_ERR;

    if (id == NULL || CopyModuleName(name, length, buf) != 0) {
        return PLOG_SERVER_ERR;
    }
    ModuleList *list = g_moduleList;
    if (list == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "module not init");
        return PLOG_SERVER_ERR;
    }
    (void)OsRwLockWrLock(&list->lock);
    ModuleNode *node = FindNodeLocked(list, buf);
    if (node != NULL) {
        PLOG_PRINT(PLOG_PRINT_INFO, "module:%s has registered", buf);
        *id = node->id;
        ret = PLOG_SERVER_OK;
    } else if (list->nextId >= PLOG_MODULE_ID_UNKNOWN) {
        PLOG_PRINT(PLOG_PRINT_ERR, "too more module");
    } else if ((node = (ModuleNode *)OsMemMalloc(sizeof(ModuleNode))) == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "Malloc failed");
    } else {
        (void)memset_s(node, sizeof(*node), 0, sizeof(*node));
        (void)strcpy_s(node->name, sizeof(node->name), buf);
        /* The id is taken only after the allocation succeeded, so a failed registration uses none
           up. */
        node->id = (u8)list->nextId++;
        /* An empty list has no tail to hang the node on, so the node becomes the head as well. */
        if (list->tail == NULL) {
            list->head = node;
        } else {
            list->tail->next = node;
        }
        list->tail = node;
        list->count++;
        *id = node->id;
        PLOG_PRINT(PLOG_PRINT_INFO, "module name:%s", buf);
        PLOG_PRINT(PLOG_PRINT_INFO, "Reg Log num = %d.", (int)list->count);
        ret = PLOG_SERVER_OK;
    }
    (void)OsRwLockUnLock(&list->lock);
    return ret;
}

/* PLOG_MODULE_ID_NONE stands for every failure: no list, an unusable name or a name that isn't
   registered. */
u8 FindModuleName(const char *name, u32 length)
{
    char buf[PLOG_MODULE_NAME_LEN];
    u8 id = PLOG_MODULE_ID_NONE;

    ModuleList *list = g_moduleList;
    if (list == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "module not init");
        return PLOG_MODULE_ID_NONE;
    }
    if (CopyModuleName(name, length, buf) != 0) {
        return PLOG_MODULE_ID_NONE;
    }
    (void)OsRwLockRdLock(&list->lock);
    const ModuleNode *node = FindNodeLocked(list, buf);
    if (node != NULL) {
        id = node->id;
    }
    (void)OsRwLockUnLock(&list->lock);
    if (id == PLOG_MODULE_ID_NONE) {
        PLOG_PRINT(PLOG_PRINT_INFO, "not find:%s", buf);
    }
    return id;
}

const char *ModuleIdToName(u8 id)
{
    const char *name = NULL;

    /* Answered before the list is looked at, so this id has a name even without a list. */
    if (id == PLOG_MODULE_ID_UNKNOWN) {
        return PLOG_MODULE_UNKNOWN_NAME;
    }
    ModuleList *list = g_moduleList;
    if (list == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "not init");
        return NULL;
    }
    (void)OsRwLockRdLock(&list->lock);
    for (const ModuleNode *node = list->head; node != NULL; node = node->next) {
        if (node->id == id) {
            name = node->name;
            break;
        }
    }
    (void)OsRwLockUnLock(&list->lock);
    if (name == NULL) {
        PLOG_PRINT(PLOG_PRINT_INFO, "Didn't find %d", (int)id);
    }
    return name;
}

/* A missing list is no error: the caller gets PLOG_SERVER_OK and a count of 0. */
u32 GetModulesList(PlogModuleList *out)
{
    if (out == NULL) {
        return PLOG_SERVER_PARAM_ERR;
    }
    (void)memset_s(out, sizeof(*out), 0, sizeof(*out));
    ModuleList *list = g_moduleList;
    if (list == NULL) {
        PLOG_PRINT(PLOG_PRINT_INFO, "No module registed!");
        return PLOG_SERVER_OK;
    }
    (void)OsRwLockRdLock(&list->lock);
    u32 n = 0;
    /* Modules beyond PLOG_MODULE_LIST_MAX are left out; the earliest registered ones come first. */
    for (const ModuleNode *node = list->head; node != NULL && n < PLOG_MODULE_LIST_MAX; node = node->next) {
        (void)strcpy_s(out->names[n], PLOG_MODULE_NAME_LEN, node->name);
        n++;
    }
    /* The count matches the filled slots, so a reader never walks past the 64 names. */
    out->count = n;
    (void)OsRwLockUnLock(&list->lock);
    return PLOG_SERVER_OK;
}
