/*
 * The fixed jitter buffer (acm_fjb.h): 85 nodes cut from one pool, a free
 * list and a sort list of packets, oldest first. Sequence distances are
 * taken modulo 65536; a distance above 60000 is a wrap.
 */
#include "acm_fjb.h"

#include <stdlib.h>
#include <string.h>
#include <sys/time.h>

#include <atomic>

#include "aud_log.h"
#include "auds_queue.h"

// Puts received RTP packets in sequence order and hands them out one per call after holding back a
// set number. A caller takes a node from AudioJitBufGetEmptyBuffer, fills it and passes it to
// AudioJitBufSortPacket, which links it into the sort list or recycles it; AudioJitBufGetPacket
// copies the head out and recycles its node. The buffer alternates between filling, until more
// than jitterNum packets wait, and playing, until the list runs empty. Nothing here locks a
// buffer, so threads that share one must take turns.
#define FJB_TRACE(level, ...) AudsTraceInfoPrintf(level, __FILE__, __LINE__, __VA_ARGS__)

// A node is in the free list, in the sort list, or with the caller that took it. Both lists link
// through the same pNext, so a node must never be in two of these places.
struct AudioJitBuf {
    AudioJitBuf *self; /* validity mark */
    RtpDataNode nodes[AUDIOJITBUF_NODES];
    // One allocation cut into equal slices; a node keeps its slice for life, so the pool is freed
    // only as a whole.
    u8 *pool;
    AudioJitBufRcvEntry sort; /* head, count, last handed-out sequence */
    RtpDataNode *emptyHead;
    RtpDataNode *emptyTail;
    u32 emptyCount;
    u32 payloadType;
    // Upper bound of jitterNum, and the distance AudioJitBufSortPacket uses to tell a late packet
    // from a jump.
    u32 maxCanSort;
    // Depth to hold: playing starts at one packet more, and AudioJitBufGetPacket steers the list
    // back to it.
    u32 jitterNum;
    u32 startDepth;
    u32 dynJitFactor;
    u32 enable; /* 1 filling, 0 playing */
    u32 totalRcv;
    u32 dropPacket;
    u32 lostPkt;
    u32 sendPkt;
    // Gets in a row that found no packet; above 2, HandOut stops waiting for the missing sequence.
    u32 conFailTime;
    // -1 while the depth is in order, otherwise the gets left before the depth is corrected.
    i32 syncCount;
    u32 adjDropPkt;
    u32 adjWaitPkt;
    // 0 until the first packet has been handed out, 1 after that.
    u32 justJoin;
    // When 1, the next head is taken whatever its sequence, and nextPktSeq is set anew from it.
    u32 needPkt;
    u16 nextPktSeq;
    u32 jitBufEnableCnt;
    /* Jitter estimate, used only when dynJitTime > 0. */
    u16 lastSortSeq;
    u32 dynJitTime;
    u32 maxDynJitNum;
    u32 curCntTime;
    u32 adjTime;
    u32 sampleNumms;
    u32 timeStampDif;
    u32 lastTimeStamp;
    // 0 means no earlier arrival to measure from.
    i64 lastArrivalMs;
    // In milliseconds times 1024, so 5 ms is 5120.
    i64 jitter;
    i32 minJitValue;
    i32 maxJitValue;
    /* Frame counters of the traces that can repeat every packet. */
    u32 ptTraceCnt;
    u32 sortTraceCnt;
    u32 fillTraceCnt;
};

namespace {

constexpr u32 kWrapDistance = 60000;
constexpr u32 kTracePeriod = 100;
constexpr u32 kCountTime = 3000;

/* Free-node refusals of all buffers, for the every-100th warning. */
std::atomic<u32> g_emptyRunOutCnt{0};

// The order of the arguments matters: Dist(2, 65535) is 3, but Dist(65535, 2) is 65533, which is
// above kWrapDistance and so shows that 2 comes after 65535.
u16 Dist(u32 a, u32 b)
{
    return static_cast<u16>((a - b) & 0xFFFFu);
}

// Big-endian bytes 2 and 3 of the RTP header: 0x12 0x34 gives 4660. The node must hold a whole
// header, which AudioJitBufSortPacket checks before it links one.
u16 SeqOf(const RtpDataNode *node)
{
    return static_cast<u16>((node->pData[2] << 8) | node->pData[3]);
}

u32 TimeStampOf(const RtpDataNode *node)
{
    const u8 *p = node->pData;
    return (static_cast<u32>(p[4]) << 24) | (static_cast<u32>(p[5]) << 16) | (static_cast<u32>(p[6]) << 8) | p[7];
}

// True on calls 1, 101, 201 and so on, as the old value is tested.
bool Periodic(u32 *counter)
{
    return ((*counter)++ % kTracePeriod) == 0;
}

// The null test comes first because the mark is read through the pointer. The flag lower only
// picks the wording of the message.
u32 CheckHandle(const AudioJitBuf *handle, const char *function, bool lower)
{
    if (handle == nullptr) {
        FJB_TRACE(AUD_TRACE_ERROR,
                  lower ? "[%s]\r\n Error! %s: NULL JitBuf handle!!" : "[%s]\r\n Error! %s: NULL JitBuf Handle!!",
                  function, function);
        return AUDIOJITBUF_ERR_NULL_HANDLE;
    }
    if (handle->self != handle) {
        FJB_TRACE(AUD_TRACE_ERROR,
                  lower ? "[%s]\r\n Error! %s: Invalid JitBuf handle!!" : "[%s]\r\n Error! %s: Invalid JitBuf Handle!!",
                  function, function);
        return AUDIOJITBUF_ERR_INVALID_HANDLE;
    }
    return 0;
}

// Appends at the tail, so the node freed longest ago is reused first. The node must already be out
// of both lists: its pNext is overwritten here, and pushing it twice would cut the chain.
void PushEmpty(AudioJitBuf *jb, RtpDataNode *node)
{
    node->pNext = nullptr;
    if (jb->emptyTail == nullptr) {
        jb->emptyHead = node;
    } else {
        jb->emptyTail->pNext = node;
    }
    jb->emptyTail = node;
    jb->emptyCount++;
}

/* Empties the sort list and chains every node, data cleared, into the free
 * list. */
u32 RechainAll(AudioJitBuf *jb)
{
    // The lists are dropped without a walk, because the loop below visits the node array itself.
    // That takes in nodes a caller still holds, so those must not be sorted or returned
    // afterwards.
    jb->sort.pHead = nullptr;
    jb->sort.udwCurrDataNumInBuff = 0;
    jb->emptyHead = nullptr;
    jb->emptyTail = nullptr;
    jb->emptyCount = 0;
    for (u32 i = 0; i < AUDIOJITBUF_NODES; i++) {
        RtpDataNode *node = &jb->nodes[i];
        if (node->pData == nullptr) {
            FJB_TRACE(AUD_TRACE_ERROR, "[%s]%s failed! m_e_m_s_e_t error.udwI = %d", __func__, __func__,
                      static_cast<int>(i));
            return AUDIOJITBUF_ERR_RESET;
        }
        memset(node->pData, 0, AUDIOJITBUF_NODE_BYTES);
        node->udwDataLen = 0;
        PushEmpty(jb, node);
    }
    return 0;
}

/* Unlinks the sort list's head and returns it to the free list. */
void DropHead(AudioJitBuf *jb)
{
    RtpDataNode *head = jb->sort.pHead;
    // The head moves on before PushEmpty overwrites the node's pNext. Callers make sure the list
    // is not empty.
    jb->sort.pHead = head->pNext;
    if (jb->sort.udwCurrDataNumInBuff > 0) {
        jb->sort.udwCurrDataNumInBuff--;
    }
    PushEmpty(jb, head);
}

/* A refused node goes back to the free list and is counted. */
u32 Refuse(AudioJitBuf *jb, RtpDataNode *node, u32 code)
{
    PushEmpty(jb, node);
    jb->dropPacket++;
    return code;
}

// Wall-clock time. A failure gives 0, which UpdateJitter reads at the next packet as no earlier
// arrival.
i64 NowMs()
{
    struct timeval tv;
    if (gettimeofday(&tv, nullptr) != 0) {
        return 0;
    }
    return static_cast<i64>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

// Running estimate in the manner of RTP: a sixteenth of each new deviation is mixed in. It only
// feeds the figures of AudioJitBufGetStatus; the depth held stays at jitterNum.
void UpdateJitter(AudioJitBuf *jb, const RtpDataNode *node)
{
    const i64 now = NowMs();
    FJB_TRACE(AUD_TRACE_INFO, "[%s]rt cur time is %d\r\n", __func__, static_cast<int>(now));
    const u32 ts = TimeStampOf(node);
    // Timestamp units per millisecond, 16 when none were set. With 16, packets 320 units apart
    // that arrive 25 ms apart give 25600 - 20480 = 5120, and a jitter of 0 becomes 320.
    const i64 perMs = (jb->sampleNumms != 0) ? jb->sampleNumms : 16;
    const i64 arrival = (jb->lastArrivalMs != 0) ? (now - jb->lastArrivalMs) * 1024 : 0;
    // The signed 32-bit difference keeps a timestamp wrap small and makes a reordered packet
    // negative.
    const i64 tsDiff = static_cast<i64>(static_cast<i32>(ts - jb->lastTimeStamp));
    const i64 d = arrival - tsDiff * 1024 / perMs;
    jb->jitter = (jb->jitter * 15 + (d < 0 ? -d : d)) / 16;
    jb->timeStampDif = ts - jb->lastTimeStamp;
    jb->lastTimeStamp = ts;
    jb->lastArrivalMs = now;
    const i32 j = static_cast<i32>(jb->jitter);
    jb->minJitValue = (j < jb->minJitValue) ? j : jb->minJitValue;
    jb->maxJitValue = (j > jb->maxJitValue) ? j : jb->maxJitValue;
}

/* Takes the head (step 5). */
u32 TakeHead(AudioJitBuf *jb, u8 *out, u32 *length)
{
    RtpDataNode *head = jb->sort.pHead;
    if (head->pData == nullptr) {
        FJB_TRACE(AUD_TRACE_ERROR, "[%s]%s is NULL!", __func__, "pGetDataAddr");
        FJB_TRACE(AUD_TRACE_ERROR, "[%s]--------AUDIOJITBUF_ERR_EMPTY_SORTLINK 444--------", __func__);
        return AUDIOJITBUF_ERR_EMPTY_SORTLINK;
    }
    const u16 s = SeqOf(head);
    // There is no size parameter, so out must have room for AUDIOJITBUF_NODE_BYTES, the longest
    // packet AudioJitBufSortPacket lets in.
    memcpy(out, head->pData, head->udwDataLen);
    *length = head->udwDataLen;
    jb->sort.uwLastSeq = s;
    // The cast wraps 65535 to 0.
    jb->nextPktSeq = static_cast<u16>(s + 1);
    jb->sendPkt++;
    jb->conFailTime = 0;
    jb->needPkt = 0;
    // Comes after the copy, since the node may be reused from here on.
    DropHead(jb);
    if (jb->justJoin == 0) {
        FJB_TRACE(AUD_TRACE_INFO, "[%s]\r\n Common: %s Get first packet successfully! Seq = %d", __func__,
                  "AudioJitBufGetPacket", static_cast<int>(s));
        jb->justJoin = 1;
    }
    return 0;
}

/* The list ran empty (step 6). */
u32 EmptySortList(AudioJitBuf *jb)
{
    // Once playing has begun, an empty list costs one lost packet, moves the expected sequence on
    // and returns to filling. Before the first packet no sequence is expected, so nothing counts
    // as lost.
    if (jb->justJoin != 0) {
        jb->enable = 1;
        jb->lostPkt++;
        jb->conFailTime++;
        jb->nextPktSeq++;
        jb->jitBufEnableCnt++;
    } else {
        jb->needPkt = 1;
        FJB_TRACE(AUD_TRACE_INFO, "[%s]\r\n Common. %s: Get failed! Sort-link is empty,while first packet isnot given",
                  __func__, "AudioJitBufGetPacket");
    }
    FJB_TRACE(AUD_TRACE_INFO, "[%s]--------AUDIOJITBUF_ERR_EMPTY_SORTLINK 111--------", __func__);
    return AUDIOJITBUF_ERR_EMPTY_SORTLINK;
}

/* A purge of an outdated head that left the list empty. */
u32 PurgedEmpty(AudioJitBuf *jb, const char *mark)
{
    // The wanted packet counts as lost, and playing pauses until the list has filled again.
    jb->enable = 1;
    jb->conFailTime++;
    jb->lostPkt++;
    jb->nextPktSeq++;
    FJB_TRACE(AUD_TRACE_WARNING, "[%s]--------AUDIOJITBUF_ERR_EMPTY_SORTLINK %s--------", __func__, mark);
    return AUDIOJITBUF_ERR_EMPTY_SORTLINK;
}

u32 Lost(AudioJitBuf *jb, u16 s)
{
    FJB_TRACE(AUD_TRACE_WARNING, "[%s]\r\n Error! %s: Lost packet! need-seq = %d, cur-seq = %d", __func__,
              "AudioJitBufGetPacket", static_cast<int>(jb->nextPktSeq), static_cast<int>(s));
    // The head stays in the list while the expected sequence steps forward. With 10 expected and
    // 12 at the head, two gets report a loss and the third delivers 12.
    jb->nextPktSeq++;
    jb->lostPkt++;
    jb->conFailTime++;
    return AUDIOJITBUF_ERR_LOST;
}

/* Step 4: the head in sequence, a gap, or outdated heads purged. */
u32 HandOut(AudioJitBuf *jb, u8 *out, u32 *length)
{
    if (jb->sort.pHead == nullptr) {
        return EmptySortList(jb);
    }
    // Ends a long gap early: with 10 expected and 20 at the head, three gets report a loss and the
    // fourth jumps to 20.
    if (jb->conFailTime > 2) {
        FJB_TRACE(AUD_TRACE_WARNING, "[%s]\r\n Warning. %s: Get failed 3 times continuously.", __func__,
                  "AudioJitBufGetPacket");
        jb->conFailTime = 0;
        jb->needPkt = 1;
        return TakeHead(jb, out, length);
    }
    while (jb->sort.pHead != nullptr) {
        const u16 s = SeqOf(jb->sort.pHead);
        const u16 q = jb->nextPktSeq;
        if (jb->needPkt != 0 || s == q) {
            return TakeHead(jb, out, length);
        }
        if (s < q) {
            // A smaller number can still be newer: with 65534 expected and 3 at the head the
            // distance is 65531, so the head lies past the wrap and there is a gap. With 100
            // expected and 98 at the head it is 2, and the head is dropped as outdated.
            if (Dist(q, s) > kWrapDistance) {
                return Lost(jb, s);
            }
            DropHead(jb);
            if (jb->sort.pHead == nullptr) {
                FJB_TRACE(AUD_TRACE_WARNING,
                          "[%s]Get failed!Deleting outdated node leads to empty sort-link, NextSeq(%u) CurSeq(%u).",
                          __func__, static_cast<unsigned>(q), static_cast<unsigned>(s));
                return PurgedEmpty(jb, "333");
            }
            continue;
        }
        // The mirror case: with 2 expected, a head of 65535 is 65533 away and dates from before
        // the wrap, while a head of 5 is a plain gap.
        if (Dist(s, q) <= kWrapDistance) {
            return Lost(jb, s);
        }
        FJB_TRACE(AUD_TRACE_INFO,
                  "[%s]\r\n Common. AudioJitBufGetPacket: Delete outdated node. need-seq = %d, cur-seq = %d", __func__,
                  static_cast<int>(q), static_cast<int>(s));
        DropHead(jb);
        if (jb->sort.pHead == nullptr) {
            FJB_TRACE(AUD_TRACE_WARNING,
                      "[%s]\r\n Warning. %s: Get failed!Deleting outdated node leads to empty sort-link", __func__,
                      "AudioJitBufGetPacket");
            return PurgedEmpty(jb, "222");
        }
    }
    return EmptySortList(jb);
}

}  // namespace

AudioJitBuf *AudioJitBufCreat(const AudioJitBufParams *pstParams, u32 *error)
{
    if (error == nullptr) {
        FJB_TRACE(AUD_TRACE_ERROR, "[%s]\r\n Error! %s: ErrorCode pointer is NULL.", __func__, __func__);
        return nullptr;
    }
    if (pstParams == nullptr) {
        FJB_TRACE(AUD_TRACE_ERROR, "[%s]\r\n Error! %s: Parameter pointer is NULL. ", __func__, __func__);
        *error = AUDIOJITBUF_ERR_NULL_PARAM;
        return nullptr;
    }
    // Sets up the rule jitterNum <= maxCanSort <= AUDIOJITBUF_MAX_SORT, which AudioJitBufControl
    // keeps later.
    if (pstParams->udwJitterNum == 0 || pstParams->udwMaxCanSortPackets > AUDIOJITBUF_MAX_SORT ||
        pstParams->udwMaxCanSortPackets < pstParams->udwJitterNum) {
        FJB_TRACE(AUD_TRACE_ERROR,
                  "[%s]\r\n Error! %s: Parameters out of range ! pstParams->udwJitterNum = %d  "
                  "pstParams->udwMaxCanSortPackets = %d ",
                  __func__, __func__, static_cast<int>(pstParams->udwJitterNum),
                  static_cast<int>(pstParams->udwMaxCanSortPackets));
        *error = AUDIOJITBUF_ERR_PARAM_RANGE;
        return nullptr;
    }
    AudioJitBuf *jb = static_cast<AudioJitBuf *>(AudSysMalloc(sizeof(AudioJitBuf)));
    if (jb == nullptr) {
        FJB_TRACE(AUD_TRACE_ERROR, "[%s]\r\n Error! %s: Allocating  memory for a new handle failed !", __func__,
                  __func__);
        *error = AUDIOJITBUF_ERR_ALLOC;
        return nullptr;
    }
    // Also zeroes the fields that AudioJitBufReset leaves alone, such as the trace counters.
    memset(jb, 0, sizeof(*jb));
    jb->payloadType = pstParams->udwPayloadType;
    jb->maxCanSort = pstParams->udwMaxCanSortPackets;
    jb->jitterNum = pstParams->udwJitterNum;
    jb->pool = static_cast<u8 *>(AudSysMalloc(AUDIOJITBUF_NODES * AUDIOJITBUF_NODE_BYTES));
    if (jb->pool == nullptr) {
        FJB_TRACE(AUD_TRACE_ERROR, "[%s]%s() allocate RTP recv pool failed!", __func__, __func__);
        AudSysFree(jb);
        *error = AUDIOJITBUF_ERR_ALLOC;
        return nullptr;
    }
    // Must come before the reset, because RechainAll fails on a node without data.
    for (u32 k = 0; k < AUDIOJITBUF_NODES; k++) {
        jb->nodes[k].pData = jb->pool + static_cast<size_t>(k) * AUDIOJITBUF_NODE_BYTES;
    }
    // The reset below checks this mark, so it has to be set first.
    jb->self = jb;
    if (AudioJitBufReset(jb) != 0) {
        FJB_TRACE(AUD_TRACE_ERROR, "[%s]%s() JitBuf Reset failed!", __func__, __func__);
        jb->self = nullptr;
        AudSysFree(jb->pool);
        AudSysFree(jb);
        *error = AUDIOJITBUF_ERR_INVALID_HANDLE;
        return nullptr;
    }
    *error = AUDIOJITBUF_OK;
    return jb;
}

u32 AudioJitBufDelete(AudioJitBuf *handle)
{
    const u32 check = CheckHandle(handle, __func__, true);
    if (check != 0) {
        return check;
    }
    // Cleared before the memory is given back. Nodes still held by a caller end with the pool.
    handle->self = nullptr;
    AudSysFree(handle->pool);
    AudSysFree(handle);
    FJB_TRACE(AUD_TRACE_INFO, "[%s]\r\n Common. %s: Delete jitter buffer successfully", __func__, __func__);
    return 0;
}

// Drops the queued packets and the counters but keeps the payload type, maxCanSort and jitterNum.
// It also clears dynJitTime and sampleNumms, so the jitter estimate stays off until
// AUDIOJITBUF_CMD_SET_JITTER is sent again.
u32 AudioJitBufReset(AudioJitBuf *handle)
{
    const u32 check = CheckHandle(handle, __func__, false);
    if (check != 0) {
        return check;
    }
    AudioJitBuf *jb = handle;
    jb->enable = 1;
    jb->totalRcv = 0;
    jb->dropPacket = 0;
    jb->lostPkt = 0;
    jb->sendPkt = 0;
    jb->conFailTime = 0;
    jb->adjDropPkt = 0;
    jb->adjWaitPkt = 0;
    jb->justJoin = 0;
    jb->nextPktSeq = 0;
    jb->jitBufEnableCnt = 0;
    jb->syncCount = -1;
    // The first packet may carry any sequence, so nextPktSeq is taken from it instead of being
    // compared.
    jb->needPkt = 1;
    jb->sort.uwLastSeq = 0;
    jb->dynJitTime = 0;
    jb->maxDynJitNum = 0;
    jb->sampleNumms = 0;
    jb->timeStampDif = 0;
    jb->lastTimeStamp = 0;
    jb->lastArrivalMs = 0;
    jb->jitter = 0;
    jb->curCntTime = kCountTime;
    jb->adjTime = kCountTime;
    // Starts at the largest value so that the first estimate replaces it; the status shows this
    // number until then.
    jb->minJitValue = 0x7FFFFFFF;
    jb->maxJitValue = 0;
    return RechainAll(jb);
}

u32 AudioJitBufControl(AudioJitBuf *handle, u32 command, const AudioJitBufCtrlParams *pstParams)
{
    const u32 check = CheckHandle(handle, __func__, false);
    if (check != 0) {
        return check;
    }
    if (pstParams == nullptr) {
        FJB_TRACE(AUD_TRACE_ERROR, "[%s]%s is NULL! %s(%d).", __func__, "pstParams", "enCmd",
                  static_cast<int>(command));
        return AUDIOJITBUF_ERR_NULL_PARAM;
    }
    AudioJitBuf *jb = handle;
    switch (command) {
        case AUDIOJITBUF_CMD_SET_PT:
            jb->payloadType = pstParams->udwPayloadType;
            break;
        case AUDIOJITBUF_CMD_SET_MAX_SORT:
            // The new limit may not fall below the jitterNum in force.
            if (pstParams->udwMaxCanSort > AUDIOJITBUF_MAX_SORT || pstParams->udwMaxCanSort < jb->jitterNum) {
                FJB_TRACE(AUD_TRACE_ERROR,
                          "[%s]\r\n Error! %s: Parameter out of range. param->MaxCanSort = %dMAX_DATA_NODES = %d, "
                          "jitterNum = %d",
                          __func__, __func__, static_cast<int>(pstParams->udwMaxCanSort),
                          static_cast<int>(AUDIOJITBUF_NODES), static_cast<int>(jb->jitterNum));
                return AUDIOJITBUF_ERR_PARAM_RANGE;
            }
            jb->maxCanSort = pstParams->udwMaxCanSort;
            break;
        case AUDIOJITBUF_CMD_SET_JITTER:
            // Checked against the current limit, so to go from 5 of 10 to a depth of 20 the caller
            // has to raise the limit first.
            if (pstParams->udwJitterNum > jb->maxCanSort) {
                FJB_TRACE(AUD_TRACE_ERROR,
                          "[%s]\r\n Error! %s: Parameter out of range. param->jitterNum = %dMaxCanSort = %d", __func__,
                          __func__, static_cast<int>(pstParams->udwJitterNum), static_cast<int>(jb->maxCanSort));
                return AUDIOJITBUF_ERR_PARAM_RANGE;
            }
            jb->jitterNum = pstParams->udwJitterNum;
            jb->startDepth = pstParams->udwStartDepth;
            jb->maxDynJitNum = pstParams->udwMaxDynJitNum;
            jb->dynJitFactor = pstParams->udwDynJitFactor;
            // A zero in either factor turns the jitter estimate off, as AudioJitBufSortPacket
            // updates it only when this is above 0.
            jb->dynJitTime = pstParams->udwDynJitFactor * pstParams->udwMaxDynJitNum;
            jb->sampleNumms = pstParams->udwSampleNumms;
            break;
        case AUDIOJITBUF_CMD_RESET:
            // Leaves early because the reset already sets enable and has its own result.
            return AudioJitBufReset(jb);
        default:
            FJB_TRACE(AUD_TRACE_ERROR, "[%s]\r\n Error! %s: Cmd error. enCmd = %d", __func__, __func__,
                      static_cast<int>(command));
            return AUDIOJITBUF_ERR_CMD;
    }
    // Every accepted setting sends the buffer back to filling. Packets already queued stay and
    // count towards the new depth.
    jb->enable = 1;
    return 0;
}

u32 AudioJitBufGetStatus(AudioJitBuf *handle, AudioJitBufStatus *status)
{
    const u32 check = CheckHandle(handle, __func__, false);
    if (check != 0) {
        return check;
    }
    if (status == nullptr) {
        FJB_TRACE(AUD_TRACE_ERROR, "[%s]\r\n Error! %s: Parameter pointer is NULL!", __func__, __func__);
        return AUDIOJITBUF_ERR_NULL_STATUS;
    }
    const AudioJitBuf *jb = handle;
    memset(status, 0, sizeof(*status));
    status->udwPtVal = jb->payloadType;
    status->udwMaxSort = jb->maxCanSort;
    status->udwJitNum = jb->jitterNum;
    status->udwInSortLink = jb->sort.udwCurrDataNumInBuff;
    status->udwEnable = jb->enable;
    status->udwTotalRcv = jb->totalRcv;
    status->udwDropPacket = jb->dropPacket;
    status->udwEmptyBuf = jb->emptyCount;
    status->udwLostPkt = jb->lostPkt;
    status->udwSendPkt = jb->sendPkt;
    status->udwConFailTime = jb->conFailTime;
    // With no countdown running, -1 appears here as 0xFFFFFFFF.
    status->udwSyncCount = static_cast<u32>(jb->syncCount);
    status->udwAdjDropPkt = jb->adjDropPkt;
    status->udwAdjWaitPkt = jb->adjWaitPkt;
    status->udwJustJoin = jb->justJoin;
    status->udwNeedPkt = jb->needPkt;
    status->udwNextPktSeq = jb->nextPktSeq;
    status->udwJitBufEnableCnt = jb->jitBufEnableCnt;
    status->udwDynJitTime = jb->dynJitTime;
    status->udwMaxDynJitNum = jb->maxDynJitNum;
    status->udwCurCntTime = jb->curCntTime;
    status->udwAdjTime = jb->adjTime;
    status->udwSampleNumms = jb->sampleNumms;
    status->udwTimeStampDif = jb->timeStampDif;
    status->udwMinJitValue = static_cast<u32>(jb->minJitValue);
    status->udwMaxJitValue = static_cast<u32>(jb->maxJitValue);
    status->udwCurJitValue = static_cast<u32>(jb->jitter);
    return 0;
}

RtpDataNode *AudioJitBufGetEmptyBuffer(AudioJitBuf *handle, u32 *error)
{
    if (error == nullptr) {
        FJB_TRACE(AUD_TRACE_ERROR, "[%s]\r\n Error! %s: ErrorCode pointer is NULL!", __func__, __func__);
        return nullptr;
    }
    const u32 check = CheckHandle(handle, __func__, false);
    if (check != 0) {
        *error = check;
        return nullptr;
    }
    AudioJitBuf *jb = handle;
    RtpDataNode *head = jb->emptyHead;
    if (head == nullptr) {
        FJB_TRACE(AUD_TRACE_ERROR, "[%s]EmptyBuffer-Link head is NULL! Empty(%u)", __func__, jb->emptyCount);
        *error = AUDIOJITBUF_ERR_NO_FREE_NODE;
        return nullptr;
    }
    /* The free list's last node is never handed out. */
    if (head->pNext == nullptr || head == jb->emptyTail) {
        // The counter is shared by all buffers, so the warning marks every 100th refusal overall
        // and not per buffer.
        if ((g_emptyRunOutCnt.fetch_add(1, std::memory_order_relaxed) + 1) % kTracePeriod == 0) {
            FJB_TRACE(AUD_TRACE_WARNING, "[%s]\r\n Warning. %s: Empty buffers run out !", __func__, __func__);
        }
        *error = AUDIOJITBUF_ERR_NO_FREE_NODE;
        return nullptr;
    }
    // emptyTail needs no update: the test above leaves at least one node behind, so of 85 nodes no
    // more than 84 are out at once.
    jb->emptyHead = head->pNext;
    jb->emptyCount--;
    head->pNext = nullptr;
    *error = AUDIOJITBUF_OK;
    return head;
}

// For a node that was taken but not sorted. One that AudioJitBufSortPacket linked or refused is
// already in a list and must not come back through here.
u32 AudioJitBufReturnEmptyBuffer(AudioJitBuf *handle, RtpDataNode *node)
{
    const u32 check = CheckHandle(handle, __func__, false);
    if (check != 0) {
        return check;
    }
    if (node == nullptr) {
        FJB_TRACE(AUD_TRACE_ERROR, "[%s]\r\n Error! %s: DataNode is NULL!", __func__, __func__);
        return AUDIOJITBUF_ERR_NULL_NODE;
    }
    PushEmpty(handle, node);
    return 0;
}

// Given a valid handle and a node with data, this takes the node over: 0 means it is in the sort
// list, an error means Refuse has put it back in the free list. The caller must not touch it after
// either.
u32 AudioJitBufSortPacket(AudioJitBuf *handle, RtpDataNode *node)
{
    const u32 check = CheckHandle(handle, __func__, true);
    if (check != 0) {
        return check;
    }
    AudioJitBuf *jb = handle;
    if (node == nullptr) {
        FJB_TRACE(AUD_TRACE_ERROR, "[%s]\r\n Error! %s: NULL RtpDataNode pointer !", __func__, __func__);
        return AUDIOJITBUF_ERR_NULL_NODE;
    }
    jb->totalRcv++;
    if (node->pData == nullptr) {
        return AUDIOJITBUF_ERR_NODE_NO_DATA;
    }
    /* The header is read below and the data copied out whole: both must be
     * inside the node. */
    if (node->udwDataLen < AUDIOJITBUF_RTP_HEAD_BYTES || node->udwDataLen > AUDIOJITBUF_NODE_BYTES) {
        return Refuse(jb, node, AUDIOJITBUF_ERR_DISCARD);
    }
    // The top bit of this byte is the RTP marker, not part of the type: 0xE0 is type 96.
    const u32 pt = node->pData[1] & 0x7Fu;
    if (Periodic(&jb->ptTraceCnt)) {
        FJB_TRACE(AUD_TRACE_INFO, "[%s]headPT %u( = ntohl(%u) ),jitPT:%u", __func__, pt,
                  static_cast<unsigned>(node->pData[1]), jb->payloadType);
    }
    if (pt != jb->payloadType) {
        FJB_TRACE(AUD_TRACE_WARNING, "[%s]Error! Rcv error packet, RcvPT = %u,should be = %u", __func__, pt,
                  jb->payloadType);
        return Refuse(jb, node, AUDIOJITBUF_ERR_PT);
    }
    // Runs before the sequence tests, so a packet discarded below still counts in the estimate.
    if (jb->dynJitTime > 0) {
        UpdateJitter(jb, node);
    }
    const u16 s = SeqOf(node);
    jb->lastSortSeq = s;
    if (Periodic(&jb->sortTraceCnt)) {
        FJB_TRACE(AUD_TRACE_INFO, "[%s]Cur Rcv Rtp Seq = %u (=ntohs(%u))", __func__, static_cast<unsigned>(s),
                  static_cast<unsigned>(s));
    }
    const u32 m = jb->maxCanSort;
    RtpDataNode *prev = nullptr;
    RtpDataNode *cur = jb->sort.pHead;
    // Walks from the oldest packet and stops at the first one newer than the new packet. If none
    // is newer, cur ends null and the node goes to the tail.
    while (cur != nullptr) {
        const u16 n = SeqOf(cur);
        bool insertHere = false;
        if (n > s) {
            const u16 d = Dist(n, s);
            // With m = 20 and 100 in the list, 95 goes in front of it and 50 is too late and
            // refused. Against 65530, sequence 5 is 65525 away, so it is newer across the wrap and
            // the walk goes on.
            if (d < m) {
                insertHere = true;
            } else if (d <= kWrapDistance) {
                FJB_TRACE(AUD_TRACE_WARNING,
                          "[%s]\r\n Warning. %s: Discard packet. Rcv Rtp Seq = %d, Current Rtp Seq = %d", __func__,
                          __func__, static_cast<int>(s), static_cast<int>(n));
                // The node is refused before the jump handling, which may rebuild the free list
                // from all nodes. The other way round it would be pushed while already in that
                // list and cut it short.
                const u32 code = Refuse(jb, node, AUDIOJITBUF_ERR_DISCARD);
                (void)AudioJitBufSeqJumpProcess(jb);
                return code;
            }
        } else if (n == s) {
            FJB_TRACE(AUD_TRACE_WARNING,
                      "[%s]\r\n Warning. %s: RTP Seq repeated. usRcvRtpSeq = %d, usCurrentRtpSeq = %d", __func__,
                      __func__, static_cast<int>(s), static_cast<int>(n));
            return Refuse(jb, node, AUDIOJITBUF_ERR_DISCARD);
        } else {
            const u16 d = Dist(s, n);
            // Up to 2 * m ahead is normal progress: with m = 20, 140 may follow 100, but 141 is
            // taken as a jump.
            if (d > 2 * m) {
                const bool olderAcrossWrap = d > kWrapDistance;
                const u16 last = jb->sort.uwLastSeq;
                // An older packet from before the wrap is kept only if playing has not passed it.
                // With 3 in the list, 65534 goes in front if the last one handed out was 65530,
                // but is refused if that was 65535 or 1.
                if (olderAcrossWrap && (jb->justJoin == 0 || (last < s && Dist(s, last) <= kWrapDistance))) {
                    insertHere = true;
                } else {
                    FJB_TRACE(AUD_TRACE_WARNING,
                              "[%s]\r\n Warning. %s: Discard packet.Rcv Rtp Seq = %d, Current Rtp Seq = %d", __func__,
                              __func__, static_cast<int>(s), static_cast<int>(n));
                    const u32 code = Refuse(jb, node, AUDIOJITBUF_ERR_DISCARD);
                    (void)AudioJitBufSeqJumpProcess(jb);
                    return code;
                }
            }
        }
        if (insertHere) {
            break;
        }
        prev = cur;
        cur = cur->pNext;
    }
    node->pNext = cur;
    if (prev == nullptr) {
        jb->sort.pHead = node;
    } else {
        prev->pNext = node;
    }
    jb->sort.udwCurrDataNumInBuff++;
    if (Periodic(&jb->fillTraceCnt)) {
        FJB_TRACE(AUD_TRACE_INFO, "[%s]Cur jit in sortlinK:  %u", __func__,
                  static_cast<unsigned>(jb->sort.udwCurrDataNumInBuff));
    }
    return 0;
}

u32 AudioJitBufSeqJumpProcess(AudioJitBuf *handle)
{
    const u32 check = CheckHandle(handle, __func__, false);
    if (check != 0) {
        return check;
    }
    AudsDebugLog(1, __FILE__, __LINE__, "[%s]\r\n Warning. %s: bAudioJifferBufferEnable = %d", __func__, __func__,
                 static_cast<int>(handle->enable));
    // The list is thrown away only while filling, so that a stream whose numbers jumped can
    // collect afresh. While playing, the queued packets are kept for AudioJitBufGetPacket to use
    // up.
    if (handle->enable == 0) {
        return 0;
    }
    return RechainAll(handle);
}

// Gives at most one packet per call. It first waits for the fill level, then compares the depth
// with jitterNum, and either hands out through HandOut or corrects the depth first.
u32 AudioJitBufGetPacket(AudioJitBuf *handle, u8 *out, u32 *length)
{
    if (handle == nullptr) {
        FJB_TRACE(AUD_TRACE_ERROR, "[%s]NULL JitBuf Handle!!", __func__);
        return AUDIOJITBUF_ERR_NULL_HANDLE;
    }
    if (handle->self != handle) {
        FJB_TRACE(AUD_TRACE_ERROR, "[%s]Invalid JitBuf Handle!!", __func__);
        return AUDIOJITBUF_ERR_INVALID_HANDLE;
    }
    if (out == nullptr) {
        FJB_TRACE(AUD_TRACE_ERROR, "[%s]Output-buffer is NULL!", __func__);
        return AUDIOJITBUF_ERR_NULL_PARAM;
    }
    if (length == nullptr) {
        FJB_TRACE(AUD_TRACE_ERROR, "[%s]Output-length pointer is NULL!", __func__);
        return AUDIOJITBUF_ERR_NULL_PARAM;
    }
    AudioJitBuf *jb = handle;
    // Signed 64-bit, so that j - 1 is -1 for a jitterNum of 0 and does not wrap to a huge number.
    const i64 j = jb->jitterNum;
    const i64 m = jb->maxCanSort;
    if (jb->enable != 0) {
        const u32 n = jb->sort.udwCurrDataNumInBuff;
        // Filling ends above jitterNum, not at it: with a depth of 3, the fourth packet starts
        // playing.
        if (n <= j) {
            if (Periodic(&jb->fillTraceCnt)) {
                FJB_TRACE(AUD_TRACE_INFO,
                          "[%s]Sort-link isnot filled, while JitBuf enabled jitNum = %u,CurNumInBuf = %u", __func__,
                          jb->jitterNum, n);
            }
            return AUDIOJITBUF_ERR_NOT_FILLED;
        }
        FJB_TRACE(AUD_TRACE_INFO, "[%s]Sort-link is filled. jitNum = %d, CurNumInBuf = %d", __func__,
                  static_cast<int>(jb->jitterNum), static_cast<int>(n));
        jb->enable = 0;
        // Packets may have been lost or flushed during filling, so playing starts from whatever
        // head is there.
        jb->needPkt = 1;
    }
    const i64 n = jb->sort.udwCurrDataNumInBuff;
    // One packet either way counts as on target and cancels a running countdown.
    if (n >= j - 1 && n <= j + 1) {
        jb->syncCount = -1;
        return HandOut(jb, out, length);
    }
    // Beyond maxCanSort + 1 the correction comes at once; a smaller deviation has to last.
    bool adjust = n > m + 1;
    if (!adjust) {
        if (jb->syncCount == -1) {
            // This call and the 198 after it still hand out normally; the 200th call in a row off
            // target corrects the depth.
            jb->syncCount = 199;
        } else if (jb->syncCount > 1) {
            jb->syncCount--;
        } else {
            adjust = true;
        }
    }
    if (!adjust) {
        return HandOut(jb, out, length);
    }
    jb->syncCount = -1;
    if (n > j + 1) {
        // Sheds the oldest packets: with a depth of 5 and 9 queued, 4 are dropped and HandOut then
        // delivers one of the 5 left. needPkt keeps the resulting jump from being reported as a
        // gap.
        while (jb->sort.pHead != nullptr && static_cast<i64>(jb->sort.udwCurrDataNumInBuff) > j) {
            FJB_TRACE(AUD_TRACE_INFO, "[%s]prmrt->udwCurrDataNumInBuff[%u]", __func__,
                      static_cast<unsigned>(jb->sort.udwCurrDataNumInBuff));
            DropHead(jb);
            jb->adjDropPkt++;
            FJB_TRACE(AUD_TRACE_INFO, "[%s]pstAudioJitBuf->udwAdjustDropPacketNum[%u]", __func__, jb->adjDropPkt);
            jb->needPkt = 1;
        }
        // Reached when jitterNum is 0, where the loop above empties the list.
        if (jb->sort.pHead == nullptr) {
            return EmptySortList(jb);
        }
        return HandOut(jb, out, length);
    }
    // Only a list that is too short gets here, as maxCanSort is never below jitterNum. Giving out
    // nothing for one call lets it grow by a packet, and nextPktSeq stays where it is.
    jb->adjWaitPkt++;
    jb->needPkt = 1;
    AudsDebugLog(1, __FILE__, __LINE__,
                 "[%s]\r\n Warning. %s: Get packet failed.Adjust time difference, don't give packet this time.\r\n "
                 "udwCurrDataNumInBuff(%u), jitNum(%u)",
                 __func__, __func__, static_cast<unsigned>(n), jb->jitterNum);
    return AUDIOJITBUF_ERR_WITHHELD;
}

// Clears the entry without recycling the nodes its head may point to; null is ignored.
void AudioJitBufZeroRcvEntry(AudioJitBufRcvEntry *entry)
{
    if (entry != nullptr) {
        memset(entry, 0, sizeof(*entry));
    }
}
