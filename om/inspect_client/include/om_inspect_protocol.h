/*
 * Records and ids exchanged between the inspection server and its clients.
 * All numbers are little-endian, native width; character arrays are
 * NUL-terminated within their field and zero beyond.
 */
#ifndef OM_INSPECT_PROTOCOL_H
#define OM_INSPECT_PROTOCOL_H

#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* ---- addresses ---- */
#define INSPECT_SERVER_PROC_NAME "ominspect"
#define INSPECT_SERVER_TASK_NAME "iom_srv_task"
#define INSPECT_CLIENT_TASK_NAME "inspect_client"

/* First service word (header flag, bytes 88..91) of every client message. */
#define INSPECT_MSG_SERVICE_WORD 16u
/* Header bytes 140..155 carry the sender's client task name. */
#define INSPECT_MSG_CLIENT_NAME_OFFSET 140u
#define INSPECT_MSG_CLIENT_NAME_LEN 16u
/* The same place as an offset into TagMsgBlock.reserved (which starts at 96). */
#define INSPECT_MSG_CLIENT_NAME_RESERVED_OFFSET 44u

/* Time-out of every synchronous exchange, in ms. */
#define INSPECT_SYNC_TIMEOUT_MS 300000u

/* ---- client to server ---- */
#define INSPECT_MSG_SYNC_SINGLE 0x00u       /* sync: request text -> 192-byte result */
#define INSPECT_MSG_SYNC_GROUP 0x01u        /* sync: group payload -> 6688 zero bytes */
#define INSPECT_MSG_REG_ITEM 0x02u          /* async: item name; parameter word = time-out ms */
#define INSPECT_MSG_UNREG_ITEM 0x03u        /* async: item name */
#define INSPECT_MSG_ASYNC_RESULT 0x05u      /* async: exactly 192 bytes */
#define INSPECT_MSG_STOP_GROUP 0x06u        /* sync: parameter word = group task id -> u32 */
#define INSPECT_MSG_GET_STATE 0x07u         /* sync: item name -> u32 */
#define INSPECT_MSG_EVENT_REPORT 0x0Eu      /* async: event record; ignored by the server */
#define INSPECT_MSG_IGNORED 0x10u           /* any: ignored by the server */
#define INSPECT_MSG_ASYNC_SINGLE 0x12u      /* async: request text; results come back as 0 */
#define INSPECT_MSG_ASYNC_GROUP 0x13u       /* sync: group payload -> u32 task id; result comes back as 1 */
#define INSPECT_MSG_GET_ITEM_NUM 0x25u      /* sync: -> u32 number of configured items */
#define INSPECT_MSG_GET_ITEM_LIST 0x26u     /* sync: -> 12296 bytes of item records */
/* Reserved ids the server accepts and ignores: 10, 11, 12, 13, 1000. */

/* ---- server to client ---- */
#define INSPECT_MSG_RUN_ITEM 0x04u          /* sync: run-item request -> 192-byte result */
#define INSPECT_MSG_SINGLE_RESULT 0x00u     /* async: 192-byte result for a 0x12 requester */
#define INSPECT_MSG_GROUP_RESULT 0x01u      /* async: 6688-byte group result for a 0x13 requester */

/* ---- broadcast events of ominspect/iom_srv_task ---- */
#define INSPECT_EVENT_RESULT 8u             /* body: 192-byte result (run started or ended) */
#define INSPECT_EVENT_SERVER_STATE 9u       /* body: u32 */
#define INSPECT_SERVER_STATE_BUSY 0u
#define INSPECT_SERVER_STATE_IDLE 1u

/* ---- answers ---- */
#define INSPECT_STOP_DONE 0u                /* message 6: the task was told to stop */
#define INSPECT_STOP_NONE 1u                /* message 6: no such task or it cannot be stopped */
#define INSPECT_STATE_BUSY 0u               /* message 7: any state other than "idle" */
#define INSPECT_STATE_IDLE 1u               /* message 7: "idle" or unknown item */
#define INSPECT_STATE_NO_NAME 2u            /* message 7: empty payload */
#define INSPECT_GROUP_TASK_FAIL 14u         /* message 0x13: the task could not be created */
#define INSPECT_GROUP_RUNNING 16u           /* message 0x13: the same group is already running */
#define INSPECT_GROUP_TASK_ID_MIN 17u       /* message 0x13: task ids are above 16 */

/* ---- result states ---- */
#define INSPECT_STATE_TEXT_RUNNING "running"   /* the only state that is not final */
#define INSPECT_STATE_TEXT_IDLE "idle"
#define INSPECT_STATE_TEXT_SUCCESS "success"
#define INSPECT_STATE_TEXT_FAIL "fail"

/* ---- request texts ---- */
#define INSPECT_REQ_KEY_NAME "name"         /* at most 31 characters */
#define INSPECT_REQ_KEY_CMD "cmd"           /* at most 127 characters */
#define INSPECT_REQ_CMD_STOP "stop"
#define INSPECT_REQ_CMD_DONE "done"
#define INSPECT_REQ_EMPTY_TEXT "{}"         /* sent for a request without text */
#define INSPECT_REQ_EMPTY_TEXT_LEN 3u       /* with its NUL */

/* ---- records ---- */
#define INSPECT_NAME_LEN 32u
#define INSPECT_STATE_LEN 32u
#define INSPECT_TEXT_LEN 128u
#define INSPECT_LEVEL_LEN 8u
#define INSPECT_GROUP_MAX 32u
#define INSPECT_ITEM_LIST_MAX 256u

typedef struct tagNuviOmInspectionResult {
    char name[INSPECT_NAME_LEN];   /* item or group name */
    char state[INSPECT_STATE_LEN]; /* "running" while in progress; anything else is final */
    char text[INSPECT_TEXT_LEN];   /* detail of the result */
} tagNuviOmInspectionResult;
NUVI_STATIC_ASSERT(sizeof(tagNuviOmInspectionResult) == 192, "result is 192 bytes");

typedef struct tagNuviOmInspectionDataItem {
    tagNuviOmInspectionResult result;
    u64 startTime; /* ms since the epoch */
    u64 endTime;   /* ms since the epoch */
} tagNuviOmInspectionDataItem;
NUVI_STATIC_ASSERT(sizeof(tagNuviOmInspectionDataItem) == 208, "data item is 208 bytes");
NUVI_STATIC_ASSERT(offsetof(tagNuviOmInspectionDataItem, startTime) == 192, "startTime at 192");
NUVI_STATIC_ASSERT(offsetof(tagNuviOmInspectionDataItem, endTime) == 200, "endTime at 200");

typedef struct tagNuviOmInspectionGroupResult {
    u32 taskId;
    u8 reserved1[20];
    u32 count; /* number of requests, at most 32 */
    u8 reserved2[4];
    tagNuviOmInspectionDataItem items[INSPECT_GROUP_MAX]; /* slot i: request i; unused slots zero */
} tagNuviOmInspectionGroupResult;
NUVI_STATIC_ASSERT(sizeof(tagNuviOmInspectionGroupResult) == 6688, "group result is 6688 bytes");
NUVI_STATIC_ASSERT(offsetof(tagNuviOmInspectionGroupResult, count) == 24, "count at 24");
NUVI_STATIC_ASSERT(offsetof(tagNuviOmInspectionGroupResult, items) == 32, "items at 32");

/* In-process only, never on the wire as such. */
typedef struct tagNuviOmInspectionRequestMsg {
    char name[INSPECT_NAME_LEN]; /* item name */
    u32 len;                     /* length of the request text including its NUL */
    const char *data;            /* request text; not owned */
} tagNuviOmInspectionRequestMsg;
NUVI_STATIC_ASSERT(sizeof(tagNuviOmInspectionRequestMsg) == 48, "request is 48 bytes");
NUVI_STATIC_ASSERT(offsetof(tagNuviOmInspectionRequestMsg, len) == 32, "len at 32");
NUVI_STATIC_ASSERT(offsetof(tagNuviOmInspectionRequestMsg, data) == 40, "data at 40");

/* A configured item; the item-list answer (message 0x26) carries these. */
typedef struct tagNuviOmInspectionItem {
    char name[INSPECT_NAME_LEN];
    char level[INSPECT_LEVEL_LEN];
    i64 feature; /* feature bits */
} tagNuviOmInspectionItem;
NUVI_STATIC_ASSERT(sizeof(tagNuviOmInspectionItem) == 48, "item is 48 bytes");
NUVI_STATIC_ASSERT(offsetof(tagNuviOmInspectionItem, feature) == 40, "feature at 40");

/* Answer of message 0x26: up to 256 item records from offset 0, rest zero. */
#define INSPECT_ITEM_LIST_ANSWER_LEN 12296u

/*
 * Run-item request (message 4), 37 + n bytes: name[32], u32 n (argument
 * length counting its NUL), n bytes of argument text, one more zero byte.
 */
#define INSPECT_RUN_REQ_NAME_OFFSET 0u
#define INSPECT_RUN_REQ_LEN_OFFSET 32u
#define INSPECT_RUN_REQ_TEXT_OFFSET 36u
#define INSPECT_RUN_REQ_FIXED_LEN 37u

/*
 * Event record (message 14), 40 + 260 * s + 136 * i bytes: u32 word, u32 event
 * id, u32 s, s string entries, u32 i, i integer entries, 24 zero bytes.
 */
#define INSPECT_EVENT_STRING_LEN 260u
#define INSPECT_EVENT_INT_LEN 136u
#define INSPECT_EVENT_FIXED_LEN 40u
#define INSPECT_EVENT_TAIL_LEN 24u

NUVI_EXTERN_C_END

#endif /* OM_INSPECT_PROTOCOL_H */
