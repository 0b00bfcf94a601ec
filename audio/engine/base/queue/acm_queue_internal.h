/*
 * Node queues, inside: the queue record and the handle behind the AcmQue*
 * calls, and the trace line the layer writes.
 *
 * Lock order: none is needed, as no call holds two queue locks. A node's
 * header fields that a get or post changes are written under the lock of
 * the queue it leaves or enters; between those, the task that holds the
 * node owns them.
 */
#ifndef ACM_QUEUE_INTERNAL_H
#define ACM_QUEUE_INTERNAL_H

#include <memory>
#include <mutex>
#include <vector>

#include "acm_queue.h"

/* One queue. What every get and post takes and changes (the lock, the
 * head, the fill and the counters) shares one cache line, the first of the
 * record; the rest is fixed after Init and only read. Each record has its
 * own cache lines, so two queues never share one. */
class alignas(64) AcmStQueStatusEx {
public:
    AcmStQueStatusEx() = default;
    ~AcmStQueStatusEx();
    AcmStQueStatusEx(const AcmStQueStatusEx &) = delete;
    AcmStQueStatusEx &operator=(const AcmStQueStatusEx &) = delete;

    /* Copies the definition, sizes the ring and, for a pool, lays out its
     * nodes. A queue whose ring already has entries is left alone. false
     * when memory is short (the queue then stays empty). */
    bool Init(const AcmStQueParam &param);
    /* The head node, with the get site stamped; null and *err on an empty queue. */
    AcmStQueHeader *GetNode(u32 *err, const char *file, u32 line);
    /* Appends a node; with isReturn set it goes back to its pool, stamped
     * with the return site. */
    u32 PostNode(AcmStQueHeader *node, bool isReturn, const char *file, u32 line);
    /* Takes every waiting node out, in queue order, into nodes (which has
     * room for the queue's capacity). */
    void GetAllNode(std::vector<AcmStQueHeader *> *nodes);
    u32 GetNum();
    bool IsFull();
    void GetStatus(AcmStQueStatus *status);

    bool IsPool() const
    {
        return def_.ownsNodes != 0;
    }
    u32 NodeSize() const
    {
        return def_.nodeSize;
    }
    u32 NodeNum() const
    {
        return def_.nodeNum;
    }
    AcmStQueHeader *Base() const
    {
        return reinterpret_cast<AcmStQueHeader *>(memory_);
    }

private:
    std::mutex mutex_;
    u32 head_ = 0;          /* guarded by mutex_ */
    u32 numInQue_ = 0;      /* guarded by mutex_ */
    u32 getOk_ = 0;         /* guarded by mutex_ */
    u32 postFailFull_ = 0;  /* guarded by mutex_ */
    u32 getFailEmpty_ = 0;  /* guarded by mutex_ */
    u32 postOk_ = 0;        /* guarded by mutex_ */

    /* Written by Init only, before the handle is shared. */
    AcmStQueParam def_{};
    u32 capacity_ = 0;                    /* ring entries: nodeNum, 0 when the ring could not be had */
    AcmStQueHeader **ring_ = nullptr;     /* the entries are guarded by mutex_ */
    std::vector<AcmStQueHeader *> ringStore_;
    u8 *memory_ = nullptr;                /* pools: nodeNum * stride bytes */
};

/* The handle: every queue by id and the automatic pools in table order;
 * neither changes after AcmQueCreate. */
class AcmQueHander {
public:
    explicit AcmQueHander(u32 queNum);
    AcmQueHander(const AcmQueHander &) = delete;
    AcmQueHander &operator=(const AcmQueHander &) = delete;

    /* Builds every queue from its row; false when memory is short. */
    bool Build(const AcmStQueParam *definitions);

    AcmStQueHeader *GetNode(u32 queId, u32 *err, const char *file, u32 line);
    u32 PostNode(u32 queId, AcmStQueHeader *node);
    u32 ReturnNode(AcmStQueHeader *node, const char *file, u32 line);
    AcmStQueHeader *GetAutoNode(u32 size, u32 *err, const char *file, u32 line);
    u32 GetAllNode(u32 queId, std::vector<AcmStQueHeader *> *nodes);
    u32 GetQNum(u32 queId, u32 *err);
    u32 GetStatus(u32 queId, AcmStQueStatus *status);
    AcmStQueHeader *GetHeaderBuf(u32 queId, u32 *nodeNum);
    bool QueIsFull(u32 queId);

    u32 QueNum() const
    {
        return queNum_;
    }

private:
    AcmStQueStatusEx *Queue(u32 queId)
    {
        return queId < queNum_ ? &queues_[queId] : nullptr;
    }

    const u32 queNum_;
    std::unique_ptr<AcmStQueStatusEx[]> queues_;
    std::vector<u32> autoPools_;
};

/* acm_queue_trace.cpp */
/* A trace of this layer at the error level, from the calling file and line. */
#define ACM_QUE_TRACE(...) AcmQueueTracePrintf(ACM_QUE_TRACE_ERR, __FILE_NAME__, __LINE__, __VA_ARGS__)
/* The null-pointer trace every exported call writes for a refused argument. */
#define ACM_QUE_CHECK_PTR_TRACE(argName) ACM_QUE_TRACE("[%s]Check pointer Failed ! %s is NULL ~!", __func__, argName)

#endif /* ACM_QUEUE_INTERNAL_H */
