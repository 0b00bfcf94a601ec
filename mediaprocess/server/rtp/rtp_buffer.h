/*
 * RTP buffers and their queues. Every RTP or RTCP packet of the
 * media-process server lives in one record of the server's shared-memory
 * pool "RtpPool": a 2560-byte data block with 128 bytes of head room in
 * front of the packet. The record is the OS layer's buffer header seen with
 * the stack's field names; the pool, the queues and their locks are the OS
 * layer's shared-memory buffer queues. This module adds the fixed pool
 * parameters, the buffer operations (shared and deep copies, seek, side
 * information), the queue wrappers with their counters and the debug texts.
 *
 * Threads: buffers are taken, freed and queued from the server task, the
 * stream thread, the receive thread and the direct client calls; the OS
 * layer locks the pool and the rings. The pool's reference count changes
 * only on the server's message task. The counters are diagnostics and are
 * counted with relaxed atomics.
 */
#ifndef RTP_BUFFER_H
#define RTP_BUFFER_H

#include "nuvi_base.h"
#include "os_queue.h"

NUVI_EXTERN_C_BEGIN

typedef OsShmBuffer RTP_BUFFER;

#define RTP_BUFFER_BLOCK_SIZE 2560u /* data block of size class 1 */
#define RTP_BUFFER_SIZE_TYPE 1u
#define RTP_BUFFER_HEAD_ROOM 128u
#define RTP_BUFFER_EXTRA_MAX 111u /* bytes of side information */
#define RTP_BUFFER_REF_MAX 255u
#define RTP_BUFFER_QUEUE_RECORDS 512u /* by the low 9 bits of a queue id */
#define RTP_BUFFER_SERVER_NAME_LEN 64u
#define RTP_POOL_NAME "RtpPool"
#define RTP_POOL_MODULE "MPServer"

/* Send byte: bits 0-6 the send count, bit 7 the test-drop mark. */
#define RTP_BUFFER_SEND_COUNT_MASK 0x7Fu
#define RTP_BUFFER_TEST_DROP 0x80u
/* Flag byte: bit 0 encrypted, bit 1 peeked, bits 2-7 the side-information length. */
#define RTP_BUFFER_ENCRYPTED 0x01u
#define RTP_BUFFER_PEEKED 0x02u
#define RTP_BUFFER_EXTRA_SHIFT 2

/* The queue id of the RTP pool, 0 when there is none. */
NUVI_API extern u32 g_RtpPoolId;

/* ---- field views ---- */
static inline u32 RtpBufferBlockSize(const RTP_BUFFER *buf)
{
    u32 size;
    __builtin_memcpy(&size, buf->rsv0 + 4, sizeof(size));
    return size;
}
static inline u32 RtpBufferSendCount(const RTP_BUFFER *buf)
{
    return buf->rsv1 & RTP_BUFFER_SEND_COUNT_MASK;
}
static inline void RtpBufferSetSendCount(RTP_BUFFER *buf, u32 count)
{
    buf->rsv1 = (u8)((buf->rsv1 & RTP_BUFFER_TEST_DROP) | (count & RTP_BUFFER_SEND_COUNT_MASK));
}
static inline u32 RtpBufferTestDrop(const RTP_BUFFER *buf)
{
    return (buf->rsv1 & RTP_BUFFER_TEST_DROP) != 0;
}
static inline void RtpBufferSetTestDrop(RTP_BUFFER *buf, u32 on)
{
    buf->rsv1 = (u8)(on ? (buf->rsv1 | RTP_BUFFER_TEST_DROP) : (buf->rsv1 & ~RTP_BUFFER_TEST_DROP));
}
static inline u32 RtpBufferEncrypted(const RTP_BUFFER *buf)
{
    return (buf->extraLen & RTP_BUFFER_ENCRYPTED) != 0;
}
static inline void RtpBufferSetEncrypted(RTP_BUFFER *buf, u32 on)
{
    buf->extraLen = (u8)(on ? (buf->extraLen | RTP_BUFFER_ENCRYPTED) : (buf->extraLen & ~RTP_BUFFER_ENCRYPTED));
}
static inline u32 RtpBufferPeeked(const RTP_BUFFER *buf)
{
    return (buf->extraLen & RTP_BUFFER_PEEKED) != 0;
}
static inline void RtpBufferSetPeeked(RTP_BUFFER *buf, u32 on)
{
    buf->extraLen = (u8)(on ? (buf->extraLen | RTP_BUFFER_PEEKED) : (buf->extraLen & ~RTP_BUFFER_PEEKED));
}

/* ---- buffers ---- */
/* One buffer of the RTP pool without waiting, or null when it is empty or absent. */
RTP_BUFFER *RtpAllocBufferType(void);
/* Drops one reference; the last one returns the buffer to its pool. Null is ignored. */
void RtpFreeBuffer(RTP_BUFFER *buf);
/* The same buffer with one more reference; null at 255 references or when its pool is not mapped. */
RTP_BUFFER *RtpCopyBuffer(RTP_BUFFER *buf);
/* The neighbour in the buffer's list, null when that is the list head. */
RTP_BUFFER *RtpNextBuffer(RTP_BUFFER *buf);
RTP_BUFFER *RtpPrevBuffer(RTP_BUFFER *buf);
/* Copies n bytes of side information (n above 111 is refused: 1); the
 * stored length is n modulo 64, 1 for a non-zero multiple of 64. */
u32 RtpBufferWriteExtra(RTP_BUFFER *buf, const void *src, u32 n);
/* Points out at the side information and gives its stored length. */
u32 RtpBufferGetExtra(RTP_BUFFER *buf, u8 **out);
u32 RtpBufferSeqNum(const RTP_BUFFER *buf);
u32 RtpBufferTm(const RTP_BUFFER *buf);
/* Bytes from the packet start to the end of the block. */
u32 RtpBufferCapacity(const RTP_BUFFER *buf);
/* Moves the packet start by n (forward at most the length, back at most the
 * head offset): the signed distance moved. The head offset is one byte, so
 * forward seeks past 255 bytes in all are not undone by a rewind. */
i32 RtpBufferSeek(RTP_BUFFER *buf, i32 n);
/* Back to the start of the block. */
void RtpBufferRewind(RTP_BUFFER *buf);
/* Copies the packet bytes and the encrypted mark of src into dst at the
 * same position: 0, or 1 for a null argument or when src does not fit. */
u32 RtpDeepCopyBuffer(RTP_BUFFER *src, RTP_BUFFER *dst);
/* 1 when buf is a record of the server's RTP pool: a jitter buffer finds
 * the packets it holds again by their pool index there. */
u32 RtpBufferOfServerPool(const RTP_BUFFER *buf);
/* The record of a buffer id (or of a bare pool index of the RTP pool) in
 * this process's mapping, null when it names none. */
RTP_BUFFER *RtpGetBufferByIndex(u32 id);
/* The packet start recomputed from this process's mapping; null for a null
 * buffer, a buffer of no mapped pool or one whose length runs past its block. */
u8 *RtpApiGetBufferData(RTP_BUFFER *buf);

/* Entry points of the stream layer and the direct server calls. */
void *RtpApiAllocBuffer(void);
/* 0, or 1 for null. */
u32 RtpApiFreeBuffer(void *buffer);
RTP_BUFFER *RtpApiCopyBuffer(RTP_BUFFER *buf);
RTP_BUFFER *RtpApiGetNextBuffer(RTP_BUFFER *buf);
RTP_BUFFER *RtpApiGetPrevBuffer(RTP_BUFFER *buf);
u32 RtpApiBufferWriteExtra(RTP_BUFFER *buf, const void *src, u32 n);
u32 RtpApiBufferGetExtra(RTP_BUFFER *buf, u8 **out);
u32 RtpApiGetSeqNum(const RTP_BUFFER *buf);
i32 RtpApiSeekBuffer(RTP_BUFFER *buf, i32 n);
u32 RtpApiDeepCopyBuffer(RTP_BUFFER *src, RTP_BUFFER *dst);

/* ---- queues (ids of the OS layer's shared-memory queues) ---- */
/* 0, or the OS layer's error; a failed write leaves the buffer with the caller. */
u32 RtpApiWriteBufferQue(u32 queueId, RTP_BUFFER *buf);
u32 RtpApiWriteBulkBufferQue(u32 queueId, RTP_BUFFER **bufs, u32 n);
/* One buffer or null; wait: block while the queue is active and empty. A
 * buffer whose length runs past its block is released and not returned. */
RTP_BUFFER *RtpApiReadBufferQue(u32 queueId, u32 wait);
u32 RtpApiReadBulkBufferQue(u32 queueId, u32 wait, RTP_BUFFER **bufs, u32 max);
/* Deactivation frees the queued buffers and wakes blocked readers. */
u32 RtpApiActivateBufferQue(u32 queueId, u32 active);
void RtpApiRecordWriteBuffer(u32 queueId, u32 ok);

/* ---- pool and attachment ---- */
/* Creates the pool on the first reference: 0, or 1 when it could not be made. */
u32 RtpApiAddBufferPool(u32 bufferNum);
/* Drops one reference; the last destroys the pool. 1 when there was none. */
u32 RtpApiRemoveBufferPool(void);
void RtpApiReInitBufferPool(void);
u32 RtpApiGetBufferPool(void);
/* Attaches to the named queue server: the attach result (0 success), 1 for null. */
u32 RtpApiInitBufferQueue(const char *queueServerName);
u32 RtpApiDeInitBufferQueue(void);

/* ---- counters and debug texts ---- */
typedef struct {
    u32 totalRead;
    u32 totalWrite;
    u32 malloc;
    u32 free;
} RtpBufferPoolTotals;

typedef struct {
    u32 writeSuccess;
    u32 writeErr;
    u32 readSuccess;
    u32 readErr;
    u8 active;
} RtpBufferQueueRecord;

/* Copies of the counters (of the queue's record). */
RtpBufferPoolTotals RtpApiGetBufferTotals(void);
RtpBufferQueueRecord RtpApiGetBufferRecord(u32 queueId);
/* The characters written. */
u32 RtpApiPrintBufferRecordById(u32 queueId, char *out, u32 size);
u32 RtpApiStreamLogPrint(u32 queueId, char *out, u32 size);
/* The OS layer's pool print of the RTP pool or of one queue's pool: 0, or 1
 * when there is no such pool or the text does not fit. */
u32 RtpApiPrintBufferPool(char *out, u32 size);
u32 RtpApiPrintBufferPoolById(u32 queueId, char *out, u32 size);

NUVI_EXTERN_C_END

#endif /* RTP_BUFFER_H */
