/*
 * Node queues: fixed-size nodes from pre-allocated pools, handed between
 * the engine's tasks through named queues of node pointers.
 *
 * A pool owns the memory of its nodes; at creation every node sits in it and
 * a node always goes back to the pool it came from. A routing queue owns no
 * memory and carries nodes of pools from a producing task to a consuming
 * one. The cycle: get a node from a pool, write its data, post it to a
 * routing queue (a refused post leaves the node with the caller, which
 * returns it); the consumer gets it, uses the data and returns it to its
 * pool. Nothing here blocks: an empty get and a full post fail at once.
 *
 * Every queue has its own lock; no call holds two. A handle's queues never
 * change after creation. auds_queue.h holds the engine's one instance.
 */
#ifndef ACM_QUEUE_H
#define ACM_QUEUE_H

#include <stddef.h>

#include "nuvi_base.h"

/* Result codes of the queue layer (0 is success). */
enum AcmEnQueErrCode : u32 {
    ACM_QUE_OK = 0,
    ACM_QUE_ERR_NULL_HANDLE = 0xE0000000u,      /* null handle */
    ACM_QUE_ERR_NULL_TABLE = 0xE0000002u,       /* null definition table at creation */
    ACM_QUE_ERR_QUE_NUM = 0xE0000003u,          /* queue count 0 at creation */
    ACM_QUE_ERR_NO_MEM = 0xE0000004u,           /* handle or aligned allocation failed */
    ACM_QUE_ERR_EMPTY = 0xE0000005u,            /* queue empty */
    ACM_QUE_ERR_NOT_IN_USE = 0xE0000007u,       /* node returned while not in use (double return) */
    ACM_QUE_ERR_SIZE = 0xE0000008u,             /* size or alignment 0 */
    ACM_QUE_ERR_NULL_DATA = 0xE0000009u,        /* null data pointer */
    ACM_QUE_ERR_NULL_NODE = 0xE000000Du,        /* null node on post or return */
    ACM_QUE_ERR_NULL_RETURN_NODE = 0xE000000Eu, /* null node given to the handle's return */
    ACM_QUE_ERR_ALIGN = 0xE0000012u,            /* alignment not a multiple of 8, or above ACM_MEM_ALIGN_MAX */
    ACM_QUE_ERR_QUE_ID = 0xE0000013u,           /* id out of range, or the wrong kind of queue */
    ACM_QUE_ERR_NO_AUTO_POOL = 0xE0000014u,     /* no automatic pool is large enough */
    ACM_QUE_ERR_NULL_TRACE = 0xE0000015u,       /* null trace output */
    ACM_QUE_ERR_NULL_STATUS = 0xE0000016u,      /* null status pointer */
    ACM_QUE_ERR_NO_NAME = 0xE0000017u,          /* a definition has no name */
    ACM_QUE_ERR_AUTO_ON_ROUTE = 0xE0000018u,    /* automatic allocation on a routing queue */
    ACM_QUE_ERR_PARAM = 0xE0000019u,            /* null source file, or trace level out of range */
    ACM_QUE_ERR_FULL = 0xE000001Eu,             /* queue full */
};

/* Result of AcmQueDel for a null handle. */
#define ACM_QUE_DEL_NULL_HANDLE 0xFFFFFFFFu

/* One queue definition; the table index is the queue id. */
typedef struct AcmStQueParam {
    u32 queId;         /* equals the row's index in the table */
    const char *name;  /* constant text, not empty */
    u8 ownsNodes;      /* 1 pool, 0 routing queue */
    u32 nodeNum;       /* nodes of a pool, capacity of a routing queue */
    u32 nodeSize;      /* data bytes per node of a pool; 0 for routing queues */
    u8 autoAlloc;      /* serves AcmMalloc; pools only */
} AcmStQueParam;

/* Bytes of the node header; a node's data starts right behind it. */
#define ACM_QUE_HEADER_SIZE 112u
/* Node strides are multiples of this, node blocks aligned to it. */
#define ACM_QUE_NODE_ALIGN 128u
/* File name of both call sites of a node that was never taken. */
#define ACM_QUE_NO_FILE "XXXX"

/* The header in front of every node's data. The queue layer owns the in-use
 * flag, the ids, stride, index, counters and call sites; the frame words
 * belong to the tasks. */
typedef struct AcmStQueHeader {
    u8 inUse;                /* set from the get until the node is back in its pool */
    u8 reserved0[3];
    u32 frameInfo[7];        /* the tasks' frame information */
    u32 ownerQueId;          /* the pool that owns the node; fixed at creation */
    u32 curQueId;            /* the queue the node was last posted to */
    u32 taskWord;
    u32 channelNum;          /* written by producers; cleared on return to the pool */
    u32 frameWord[2];        /* written by producers; cleared on return to the pool */
    u32 samplesPerChannel;   /* written by producers; cleared on return to the pool */
    u32 stride;              /* header plus data bytes, a multiple of ACM_QUE_NODE_ALIGN */
    u32 nodeIndex;           /* position inside the pool */
    u32 postCnt;             /* posts to a routing queue */
    u32 returnCnt;           /* returns to the pool */
    u32 getCnt;              /* gets from any queue; at rest postCnt + returnCnt */
    u32 returnTaskWord;      /* cleared on return to the pool */
    u32 getLine;             /* line of the last get */
    u32 returnLine;          /* line of the last return */
    u32 reserved1;
    const char *getFile;     /* source file of the last get */
    const char *returnFile;  /* source file of the last return */
} AcmStQueHeader;

static_assert(sizeof(AcmStQueHeader) == ACM_QUE_HEADER_SIZE, "node header is 112 bytes");
static_assert(offsetof(AcmStQueHeader, ownerQueId) == 32, "owner pool id behind the frame words");
static_assert(offsetof(AcmStQueHeader, channelNum) == 44, "producer frame words");
static_assert(offsetof(AcmStQueHeader, stride) == 60, "stride");
static_assert(offsetof(AcmStQueHeader, getCnt) == 76, "node counters");
static_assert(offsetof(AcmStQueHeader, getFile) == 96, "call sites");

/* A queue's status, copied out under its lock. */
typedef struct AcmStQueStatus {
    u32 queId;
    const char *name;
    u8 ownsNodes;
    u8 autoAlloc;
    u32 nodeNum;
    u32 nodeSize;
    u32 numInQue;      /* nodes waiting in the queue */
    u32 getOk;         /* gets served */
    u32 postFailFull;  /* posts refused because the queue was full */
    u32 getFailEmpty;  /* gets refused because the queue was empty */
    u32 postOk;        /* posts accepted (returns to a pool among them) */
    u32 reserved[2];   /* stay 0 */
} AcmStQueStatus;

/* Trace levels of the layer. */
enum AcmQueTraceLevel : u32 {
    ACM_QUE_TRACE_ERR = 0,
    ACM_QUE_TRACE_WARN = 1,
    ACM_QUE_TRACE_INFO = 2,
};
#define ACM_QUE_TRACE_LEVELS 3u
/* Longest trace line, without the terminator. */
#define ACM_QUE_TRACE_LINE_MAX 1023u

/* The trace output: printf-style; the layer passes "%s" and one line. */
typedef void (*AcmQueDebugFunc)(const char *format, ...);

/* Largest alignment of AcmMemAlloc: the gap to the node's data is kept in
 * the one byte before the returned address. */
#define ACM_MEM_ALIGN_MAX 248u

class AcmQueHander;

/* Validates the table and builds the handle with all queues; null with
 * *errCode set when a row is bad or memory is short. A null errCode is
 * refused without a code. A pool whose node block cannot be allocated stays
 * empty (traced). */
AcmQueHander *AcmQueCreate(const AcmStQueParam *definitions, u32 count, u32 *errCode);
/* Frees every pool and the handle; 0, or ACM_QUE_DEL_NULL_HANDLE. */
u32 AcmQueDel(AcmQueHander *handle);

/* Takes the head node of a queue (pool or routing queue) and records file
 * and line as its last get; null with *errCode set when there is none.
 * *errCode is 0 on success. */
AcmStQueHeader *AcmQueGetEx(AcmQueHander *handle, u32 queId, u32 *errCode, const char *file, u32 line);
/* Appends a node to a routing queue; on failure the node stays with the caller. */
u32 AcmQuePostEx(AcmQueHander *handle, AcmStQueHeader *node, u32 queId);
/* Puts a node back into its pool and records file and line as its last return. */
u32 AcmQueReturnEx(AcmQueHander *handle, AcmStQueHeader *node, const char *file, u32 line);
/* Called after each accepted post, on the posting thread; must not block. */
typedef void (*AcmQuePostHook)(AcmQueHander *handle, u32 queId);
/* Installs (or, with null, removes) the one post hook of the process. */
void AcmQueSetPostHook(AcmQuePostHook hook);
/* Returns every node waiting in a routing queue to its pool. */
u32 AcmClearQueNodeEx(AcmQueHander *handle, u32 queId, const char *file, u32 line);

/* Nodes waiting in the queue; 0 with *errCode set on error. */
u32 AcmQueGetQNodeNum(AcmQueHander *handle, u32 queId, u32 *errCode);
/* The queue holds node-count nodes; false for a bad handle or id. */
bool AcmQueIsFull(AcmQueHander *handle, u32 queId);
u32 AcmQueGetStatus(AcmQueHander *handle, AcmStQueStatus *status, u32 queId);
/* Base of a pool's node memory (null for a routing queue or a pool without
 * memory) and the queue's node count; null and 0 for a bad id. */
AcmStQueHeader *AcmGetQueHeader(AcmQueHander *handle, u32 queId, u32 *nodeNum);
/* Number of queues; 0 for a null handle. */
u32 AcmGetHandleNum(AcmQueHander *handle);

/* A data area of at least size bytes from the first automatic pool whose
 * node size is at least size + ACM_QUE_HEADER_SIZE; its address is the
 * node's header plus ACM_QUE_HEADER_SIZE. */
void *AcmMalloc(AcmQueHander *handle, u32 size, const char *file, u32 line, u32 *errCode);
/* Returns the node of a data address from AcmMalloc. */
u32 AcmFree(AcmQueHander *handle, void *data, const char *file, u32 line);
/* size bytes aligned to alignment (a multiple of 8, at most ACM_MEM_ALIGN_MAX). */
void *AcmMemAlloc(AcmQueHander *handle, u32 size, u32 alignment, const char *file, u32 line, u32 *errCode);
/* Frees an address from AcmMemAlloc; the size is only checked for 0. */
u32 AcmMemFree(AcmQueHander *handle, void *address, u32 size, const char *file, u32 line);

/* Switches one trace level (all off at start); ACM_QUE_ERR_PARAM above 2. */
u32 AcmQueSetDebugCmd(u32 level, u8 on);
/* Installs the trace output; a null one is refused with ACM_QUE_ERR_NULL_TRACE. */
u32 AcmRegDebug(AcmQueDebugFunc output);
/* Removes the trace output. */
void AcmUnRegDebug(void);
/* One trace line "[LEVEL][file:line]text" to the output, when the level is
 * on and an output is installed. */
void AcmQueueTracePrintf(u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

#endif /* ACM_QUEUE_H */
