/*
 * Configuration client: the records and message ids exchanged with the
 * configuration server (process "omconfig", task "MSG_TASK"), the client
 * calls that turn reads, writes and watches into those messages, the record
 * and number helpers, and the payload wrapping that both ends share (payloads
 * too large for one message travel through a named shared-memory block).
 */
#ifndef NUVI_OM_CONFIG_H
#define NUVI_OM_CONFIG_H

#include <stdbool.h>
#include <stddef.h>

#include "nuvi_base.h"
#include "os_msg.h"
#include "os_shmem.h"

NUVI_EXTERN_C_BEGIN

/* ---- addresses ---- */
#define NUVI_OM_CONFIG_SERVER_PROC "omconfig"
#define NUVI_OM_CONFIG_SERVER_TASK "MSG_TASK"
#define NUVI_OM_CONFIG_UPDATE_TASK "UPDATE_TASK" /* the server's store writer */
#define NUVI_OM_CONFIG_SERVER_CPU 0
#define NUVI_OM_CONFIG_CLIENT_TASK "ConfigClient"
#define NUVI_OM_CONFIG_CLIENT_DEPTH 32u
#define NUVI_OM_CONFIG_VERSION "4.1.0.1"

/* ---- limits ---- */
#define NUVI_OM_CONFIG_KEY_SIZE 128u       /* key text field, NUL included */
#define NUVI_OM_CONFIG_VAL_SIZE 1024u      /* value text field, NUL included */
#define NUVI_OM_CONFIG_NAME_SIZE 16u       /* module, process and task names */
#define NUVI_OM_CONFIG_MAX_ITEMS 500u      /* items of one request or answer */
#define NUVI_OM_CONFIG_MODULE_SLOTS 128u
#define NUVI_OM_CONFIG_INLINE_MAX 4194135u /* longer payloads travel in a shared block */
#define NUVI_OM_CONFIG_TIMEOUT_MS 5000u
#define NUVI_OM_CONFIG_IMPORT_TIMEOUT_MS 20000u
#define NUVI_OM_CONFIG_CHECK_TIMEOUT_MS 3000u
#define NUVI_OM_CONFIG_IMPORT_ERR_MIN 128u
#define NUVI_OM_CONFIG_VERSION_BUF_MIN 64u
#define NUVI_OM_CONFIG_NO_INDEX 0xFFFFFFFFu /* index of a key without instances */

/* Flag word of a message: how its payload travels. */
#define NUVI_OM_CONFIG_FLAG_INLINE 0u
#define NUVI_OM_CONFIG_FLAG_SHARED 1u

/* ---- client results ---- */
#define NUVI_OM_CONFIG_OK 0u
#define NUVI_OM_CONFIG_NO_ANSWER 9u     /* a value query got no or an empty answer */
#define NUVI_OM_CONFIG_NO_MODULE 11u    /* checker registration for an unknown module */
#define NUVI_OM_CONFIG_EMPTY_DATA 12u   /* data answer with a pointer but length 0 */
#define NUVI_OM_CONFIG_SEND_FAIL 13u
#define NUVI_OM_CONFIG_NO_MEM 14u
#define NUVI_OM_CONFIG_INVALID_LEN 15u
#define NUVI_OM_CONFIG_NULL_PTR 16u
#define NUVI_OM_CONFIG_INVALID_PARAM 17u
#define NUVI_OM_CONFIG_TASK_FAIL 18u
#define NUVI_OM_CONFIG_NOT_FOUND 19u
/* Result of the record helpers on an invalid argument. */
#define NUVI_OM_CONFIG_HELPER_ERR 0xFFFFFFFFu

/* ---- message ids ---- */
typedef enum tagOmConfigMsgId {
    NUVI_OM_CONFIG_NOTIFY = 0x10000,
    NUVI_OM_CONFIG_INIT = 0x10001,
    NUVI_OM_CONFIG_WATCH = 0x10002,
    NUVI_OM_CONFIG_UNWATCH = 0x10003,
    NUVI_OM_CONFIG_IMPORT = 0x10004,
    NUVI_OM_CONFIG_EXPORT = 0x10005,
    NUVI_OM_CONFIG_RESET = 0x10006,
    NUVI_OM_CONFIG_BACKUP = 0x10007,
    NUVI_OM_CONFIG_RESTORE = 0x10008,
    NUVI_OM_CONFIG_RECOVERABLE = 0x10009,
    NUVI_OM_CONFIG_STRINGGET = 0x1000a,
    NUVI_OM_CONFIG_STRINGGETDEFAULT = 0x1000b,
    NUVI_OM_CONFIG_STRINGMGET = 0x1000c,
    NUVI_OM_CONFIG_STRINGMGETDEFAULT = 0x1000d,
    NUVI_OM_CONFIG_STRINGINSGET = 0x1000e,
    NUVI_OM_CONFIG_STRINGINSGETDEFAULT = 0x1000f,
    NUVI_OM_CONFIG_STRINGSET = 0x10010,
    NUVI_OM_CONFIG_STRINGMSET = 0x10011,
    NUVI_OM_CONFIG_SETCOLLECTIONS = 0x10012,
    NUVI_OM_CONFIG_GET = 0x10013,
    NUVI_OM_CONFIG_GETDEFAULT = 0x10014,
    NUVI_OM_CONFIG_GETIMPORTERR = 0x10015,
    NUVI_OM_CONFIG_GETATTRIBUTE = 0x10016,
    NUVI_OM_CONFIG_GETVERSION = 0x10017,
    NUVI_OM_CONFIG_REGCHECKER = 0x10018,
    NUVI_OM_CONFIG_CUSTOMCHECK = 0x10019,
    NUVI_OM_CONFIG_FLUSH = 0x1001a, /* to the update task: answered once the store holds every accepted value */
    NUVI_OM_CONFIG_CMDREG = 0x9999,
} tagOmConfigMsgId;

/* ---- records ---- */
typedef struct tagNuviOmConfigKey {
    char name[NUVI_OM_CONFIG_KEY_SIZE];
    u8 length; /* characters of name, NUL not counted */
} NuviOmConfigKey;

typedef struct {
    char text[NUVI_OM_CONFIG_VAL_SIZE];
    u32 length;
} NuviOmConfigVal;

typedef struct {
    NuviOmConfigVal value;
    u32 index;
} NuviOmConfigValWithIndex;

typedef struct tagNuviOmConfigItem {
    NuviOmConfigKey key;
    u8 padding[3];
    NuviOmConfigVal value;
} NuviOmConfigItem;

typedef struct tagNuviOmConfigItemWithIndex {
    NuviOmConfigItem item;
    u32 index;
} NuviOmConfigItemWithIndex;

typedef struct {
    i32 cpuId;
    char name[NUVI_OM_CONFIG_NAME_SIZE];
    char procName[NUVI_OM_CONFIG_NAME_SIZE];
    char taskName[NUVI_OM_CONFIG_NAME_SIZE];
    char taskNameAlias[NUVI_OM_CONFIG_NAME_SIZE];
} ModuleInfo;

typedef struct {
    char key[NUVI_OM_CONFIG_KEY_SIZE];
    u8 keyLength;
    char moduleName[NUVI_OM_CONFIG_KEY_SIZE];
    u8 moduleNameLength;
} NuviOmConfigWatchReq;

typedef struct tagNuviOmConfigAttribute {
    u32 isInstance;
    u32 encrypted;
    u32 validCount;
    char group[64];
} tagNuviOmConfigAttribute;

NUVI_STATIC_ASSERT(sizeof(NuviOmConfigKey) == 129, "NuviOmConfigKey is 129 bytes");
NUVI_STATIC_ASSERT(sizeof(NuviOmConfigVal) == 1028, "NuviOmConfigVal is 1028 bytes");
NUVI_STATIC_ASSERT(sizeof(NuviOmConfigItem) == 1160, "NuviOmConfigItem is 1160 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviOmConfigItem, value) == 132, "item value at 132");
NUVI_STATIC_ASSERT(sizeof(NuviOmConfigItemWithIndex) == 1164, "NuviOmConfigItemWithIndex is 1164 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviOmConfigItemWithIndex, index) == 1160, "index at 1160");
NUVI_STATIC_ASSERT(sizeof(ModuleInfo) == 68, "ModuleInfo is 68 bytes");
NUVI_STATIC_ASSERT(sizeof(NuviOmConfigWatchReq) == 258, "NuviOmConfigWatchReq is 258 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviOmConfigWatchReq, moduleName) == 129, "module name at 129");
NUVI_STATIC_ASSERT(offsetof(NuviOmConfigWatchReq, moduleNameLength) == 257, "module name length at 257");
NUVI_STATIC_ASSERT(sizeof(tagNuviOmConfigAttribute) == 76, "tagNuviOmConfigAttribute is 76 bytes");

/* One base key with its instance values. */
typedef struct {
    char name[NUVI_OM_CONFIG_KEY_SIZE];
    u8 length;
    u8 valueCount;
    NuviOmConfigValWithIndex *values;
} NuviOmConfigCollection;

typedef struct {
    u32 count; /* at most 500 */
    NuviOmConfigCollection *entries;
} NuviOmConfigCollections;

/* Caller's buffer for the errors of the last import. */
typedef struct {
    char *buf;
    u32 len; /* at least 128 */
} NuviOmConfigImportErrBuf;

/* data is a NuviOmConfigCollections that lives only during the call. */
typedef void (*NuviOmConfigNotifyFunc)(u32 msgId, u32 param1, u32 param2, void *data);
/* 0 accepts the new values, anything else refuses them. */
typedef u32 (*NuviOmConfigCheckFunc)(const NuviOmConfigKey *key, const NuviOmConfigVal *values, u32 count);

/* ---- payload wrapping (both ends) ---- */
NUVI_API u32 ConvertMsgData(TagMsgBlock *msg, void *data, u32 length);
NUVI_API u32 ConvertData(TagMsgBlock *msg, void **data, u32 *length);
NUVI_API void ResMsg(TagMsgBlock *msg, void *data, u32 length, u32 *sendStatus);
/* Shared payloads are checked (name form, size) and mapped; the receiver
 * releases the descriptor with FreeMsgData. */
NUVI_API u32 GetMsgData(const TagMsgBlock *msg, OsShmInfo *descriptor);
NUVI_API u32 FreeMsgData(OsShmInfo *descriptor);
/* The name is kept by pointer; it names the blocks this process creates. */
NUVI_API void SetProcName(const char *name);

/* ---- registration and client task ---- */
NUVI_API u32 NuviOmConfigInit(i32 cpuId, const char *procName, const char *moduleName);
NUVI_API u32 NuviOmConfigInitWithMsgReg(i32 cpuId, const char *procName, const char *moduleName);
NUVI_API u32 NuviOmConfigInformServer(void);
NUVI_API u32 NuviOmConfigUnInit(const char *moduleName);
NUVI_API void NuviOmConfigNotifyCallback(NuviOmConfigNotifyFunc fn, const char *moduleName);
NUVI_API u32 NuviOmConfigStart(void);

/* ---- watching and checkers ---- */
NUVI_API u32 NuviOmConfigWatch(const char *key, u32 keyLength, const char *moduleName);
NUVI_API u32 NuviOmConfigUnwatch(const char *key, u32 keyLength, const char *moduleName);
NUVI_API u32 NuviOmConfigWatchBasic(const char *key, u32 keyLength, u32 msgId, const char *upperName);
NUVI_API u32 NuviOmConfigRegisterChecker(const NuviOmConfigKey *keys, u32 count, NuviOmConfigCheckFunc fn,
                                         const char *moduleName);

/* ---- reads ---- */
NUVI_API u32 NuviOmConfigStringGet(NuviOmConfigItem *item);
NUVI_API u32 NuviOmConfigStringGetDefault(NuviOmConfigItem *item);
NUVI_API u32 NuviOmConfigStringMget(NuviOmConfigItem *items, u32 count);
NUVI_API u32 NuviOmConfigStringMgetDefault(NuviOmConfigItem *items, u32 count);
/* *values is monitored memory of the plain type; the caller frees it. */
NUVI_API u32 NuviOmConfigStringInstGet(const NuviOmConfigKey *key, NuviOmConfigVal **values, u32 *count);
NUVI_API u32 NuviOmConfigStringInstGetDefault(const NuviOmConfigKey *key, NuviOmConfigVal **values, u32 *count);
/* The caller frees *collections with NuviOmConfigFreeCollections, on failure too. */
NUVI_API u32 NuviOmConfigGet(const NuviOmConfigKey *key, NuviOmConfigCollections **collections);
NUVI_API u32 NuviOmConfigGetDefault(const NuviOmConfigKey *key, NuviOmConfigCollections **collections);
NUVI_API u32 NuviOmConfigGetAttribute(const NuviOmConfigKey *key, tagNuviOmConfigAttribute *attribute);

/* ---- writes ---- */
/* The caller's item is zeroed on every path. */
NUVI_API u32 NuviOmConfigStringSet(NuviOmConfigItem *item);
NUVI_API u32 NuviOmConfigStringMset(NuviOmConfigItem *items, u32 count);
NUVI_API u32 NuviOmConfigStringInstSet(NuviOmConfigKey *key, NuviOmConfigVal *values, u32 count);
NUVI_API u32 NuviOmConfigSetCollections(NuviOmConfigCollections *collections);

/* ---- whole store ---- */
NUVI_API u32 NuviOmConfigImport(const char *text, u32 length);
NUVI_API u32 NuviOmConfigGetImportErr(NuviOmConfigImportErrBuf *errorBuffer);
/* *data is monitored memory of the plain type; *length counts its NUL. */
NUVI_API u32 NuviOmConfigExport(char **data, u32 *length);
NUVI_API u32 NuviOmConfigReset(void);
NUVI_API u32 NuviOmConfigBackup(void);
NUVI_API u32 NuviOmConfigRestore(void);
NUVI_API u32 NuviOmConfigRecoverable(void);
/* Waits (5000 ms at most) until every value the server accepted so far is in
 * its store; the server's status, or NUVI_OM_CONFIG_SEND_FAIL. */
NUVI_API u32 NuviOmConfigFlush(void);
NUVI_API u32 NuviOmConfigGetVersion(char *buffer, u32 size);

/* ---- collections ---- */
NUVI_API u32 NuviOmConfigIndex2Collections(const NuviOmConfigItemWithIndex *items, u32 count,
                                           NuviOmConfigCollections **collections);
NUVI_API void NuviOmConfigFreeCollections(NuviOmConfigCollections *collections);

/* ---- record helpers: 0, NUVI_OM_CONFIG_HELPER_ERR or the failed copy's status ---- */
NUVI_API u32 NuviOmConfigcopyStr2Key(NuviOmConfigKey *key, const char *text);
NUVI_API u32 NuviOmConfigcopyStr2Val(NuviOmConfigVal *value, const char *text);
NUVI_API u32 NuviOmConfigsetUintValue(NuviOmConfigVal *value, u64 number);
NUVI_API u32 NuviOmConfigsetIntValue(NuviOmConfigVal *value, i64 number);
NUVI_API u32 NuviOmConfigcopyKey(NuviOmConfigKey *dst, const NuviOmConfigKey *src);
NUVI_API u32 NuviOmConfigcopyVal(NuviOmConfigVal *dst, const NuviOmConfigVal *src);
NUVI_API u32 NuviOmConfigcopyItem(NuviOmConfigItem *dst, const NuviOmConfigItem *src);
NUVI_API u32 NuviOmConfigcopyValWithIndex(NuviOmConfigValWithIndex *dst, const NuviOmConfigValWithIndex *src);
NUVI_API u32 NuviOmConfigcopyCollection(NuviOmConfigCollection *dst, const NuviOmConfigCollection *src);
NUVI_API u32 NuviOmConfigcopyCollections(NuviOmConfigCollections *dst, u32 count, const NuviOmConfigCollection *src);

/* ---- number parsing (no range check: the low bits are kept) ---- */
NUVI_API u32 NuviOmConfigstr2U8Value(u8 *result, const char *text);
NUVI_API u32 NuviOmConfigstr2U32Value(u32 *result, const char *text);
NUVI_API u32 NuviOmConfigstr2I32Value(i32 *result, const char *text);
NUVI_API u32 NuviOmConfigstr2U64Value(u64 *result, const char *text);
NUVI_API u32 NuviOmConfigstr2I64Value(i64 *result, const char *text);
NUVI_API u32 IsDig(const char *text, bool signAllowed);
NUVI_API u32 NuviConfigStrToIntValue(const char *text, u64 *value);

NUVI_EXTERN_C_END

#endif /* NUVI_OM_CONFIG_H */
