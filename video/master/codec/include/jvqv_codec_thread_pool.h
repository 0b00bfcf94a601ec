/*
 * The codec side's worker pool: workers start on demand up to a maximum,
 * are named "VCODEC_TP_<n>", and those above the core size end after an
 * idle keep-alive time. A task may carry thread parameters (name, priority,
 * CPUs) that its worker takes on only while it runs that task.
 */
#ifndef JVQV_CODEC_THREAD_POOL_H
#define JVQV_CODEC_THREAD_POOL_H

#include <pthread.h>

#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "nuvi_base.h"
#include "os_thread.h"

#define JVQV_THREAD_NAME_LEN 64u
#define JVQV_THREAD_CPU_MAX 10u

struct TagThreadParam {
    u32 setName;                   /* 1: the worker takes name while it runs the task */
    char name[JVQV_THREAD_NAME_LEN];
    i32 priority;                  /* above 0: real-time first-in-first-out at this priority */
    u32 cpuCount;                  /* 1..9: bound to the first cpuCount ids */
    u32 cpuIds[JVQV_THREAD_CPU_MAX];
};

struct TagThreadInfo {
    pthread_t thread;
    std::string name;
};

class NUVI_API JvqvThreadPoolTask {
public:
    JvqvThreadPoolTask(void *(*function)(void *), void *argument, u64 id, const TagThreadParam *param);
    void run();
    void setFinished(u32 finished) { finished_ = finished; }
    const TagThreadParam *GetThreadParam() const { return &param_; }

    std::condition_variable done_;
    void *(*function_)(void *);
    void *argument_;
    u32 finished_;
    u64 id_;
    TagThreadParam param_;
};

class NUVI_API JvqvThreadPool {
public:
    JvqvThreadPool(u32 corePoolSize, u32 maxPoolSize, u32 keepAliveTime);
    /* Stops the pool (the codec pool itself is never freed). */
    ~JvqvThreadPool();
    JvqvThreadPool(const JvqvThreadPool &) = delete;
    JvqvThreadPool &operator=(const JvqvThreadPool &) = delete;

    JvqvThreadPoolTask *executeTask(void *(*function)(void *), void *argument, const TagThreadParam *param);
    JvqvThreadPoolTask *executeTask(void *(*function)(void *), void *argument);
    void waitForTask(const JvqvThreadPoolTask **handle);
    u32 initCoreWorker();
    u32 addWorker(u32 count);
    void setKeepAliveTime(u32 milliseconds);
    void shutdown();
    void work();
    static void *doTaskWork(void *pool);

    /* Worker and busy counts, for inspection. */
    u32 WorkerCount();
    u32 WorkingCount();

private:
    void changeThreadParam(const TagThreadParam *param);
    void restoreThreadParam(const TagThreadParam *param, const char *name, const sched_param *originSched,
                            int originPolicy, const OsCpuSet *originCpus);

    u32 corePoolSize_;
    u32 maxPoolSize_;
    u32 keepAliveTime_;
    i32 workingCount_;
    std::list<JvqvThreadPoolTask *> taskQueue_;
    std::map<u64, JvqvThreadPoolTask *> taskMap_;
    std::map<pthread_t, TagThreadInfo *> workerMap_;
    u32 shutdown_;
    std::mutex mutex_;
    std::condition_variable idle_;
    u64 nextTaskId_;
    u64 nextWorkerNo_;
};

#endif /* JVQV_CODEC_THREAD_POOL_H */
