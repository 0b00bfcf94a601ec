/*
 * The codec worker pool. One mutex guards the queue, both maps, the counts
 * and the flag; tasks run without it.
 */
#include "jvqv_codec_thread_pool.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <cstring>
#include <new>

#include "jvqv_trace.h"

// Runs queued functions on pthread workers, adding a worker when all are busy and letting surplus
// ones go after an idle time. executeTask enters a task in both the queue and the map; a worker
// takes it from the queue, runs it under the task's thread parameters, restores its own and marks
// it finished. waitForTask then takes the task out of the map and deletes it, while a task that
// nobody waits for stays there until shutdown.
#define POOL_ERR(...) JVQV_TRACE(JVQV_TRACE_ERROR, __VA_ARGS__)
#define POOL_INFO(...) JVQV_TRACE(JVQV_TRACE_INFO, __VA_ARGS__)

namespace {

// A count outside 1 to 9 means no binding. Applying and restoring both ask here, so they agree on
// whether there is a mask to undo.
bool BindsCpus(const TagThreadParam *param) { return param->cpuCount >= 1 && param->cpuCount <= 9; }

}  // namespace

JvqvThreadPoolTask::JvqvThreadPoolTask(void *(*function)(void *), void *argument, u64 id,
                                       const TagThreadParam *param)
    : function_(function), argument_(argument), finished_(0), id_(id), param_()
{
    // The struct is copied, and the last byte of the name is zeroed so that an unterminated name
    // cannot be read past its array.
    if (param != nullptr) {
        param_ = *param;
        param_.name[JVQV_THREAD_NAME_LEN - 1] = '\0';
    }
}

void JvqvThreadPoolTask::run()
{
    if (function_ != nullptr) {
        function_(argument_);
    }
}

JvqvThreadPool::JvqvThreadPool(u32 corePoolSize, u32 maxPoolSize, u32 keepAliveTime)
    : corePoolSize_(corePoolSize), maxPoolSize_(maxPoolSize), keepAliveTime_(keepAliveTime), workingCount_(0),
      shutdown_(0), nextTaskId_(0), nextWorkerNo_(0)
{
}

JvqvThreadPool::~JvqvThreadPool()
{
    // The flag is read in a scope of its own because shutdown() takes the same mutex and would
    // block if it were still held here.
    bool running;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running = shutdown_ == 0;
    }
    if (running) {
        shutdown();
    }
}

JvqvThreadPoolTask *JvqvThreadPool::executeTask(void *(*function)(void *), void *argument,
                                                const TagThreadParam *param)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (shutdown_ != 0) {
        POOL_ERR("JvqvThreadPool already shutdown!");
        return nullptr;
    }
    const u64 id = nextTaskId_++;
    JvqvThreadPoolTask *task = new (std::nothrow) JvqvThreadPoolTask(function, argument, id, param);
    if (task == nullptr) {
        POOL_ERR("JvqvThreadPool new task fail!");
        return nullptr;
    }
    // workingCount_ rises only when a worker takes a task, so with 2 workers and 1 at work no
    // thread is added and the task is left to the other. With both at work a third is made, if
    // maxPoolSize_ allows it.
    if (static_cast<size_t>(workingCount_) == workerMap_.size() && static_cast<u32>(workingCount_) < maxPoolSize_) {
        if (addWorker(1) != 0) {
            // The task is in neither the queue nor the map yet, so nothing else points to it.
            delete task;
            return nullptr;
        }
    }
    taskMap_[id] = task;
    taskQueue_.push_back(task);
    idle_.notify_one();
    return task;
}

JvqvThreadPoolTask *JvqvThreadPool::executeTask(void *(*function)(void *), void *argument)
{
    return executeTask(function, argument, nullptr);
}

void JvqvThreadPool::waitForTask(const JvqvThreadPoolTask **handle)
{
    if (handle == nullptr || *handle == nullptr) {
        POOL_ERR("JvqvThreadPool task_handle is null!");
        return;
    }
    JvqvThreadPoolTask *task;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (shutdown_ != 0) {
            POOL_ERR("JvqvThreadPool already shutdown!");
            return;
        }
        auto it = taskMap_.find((*handle)->id_);
        if (it == taskMap_.end()) {
            POOL_ERR("JvqvThreadPool not such a task");
            return;
        }
        task = it->second;
        // Removing the entry first makes this caller the owner: a second wait for the same id
        // finds nothing, and shutdown(), which frees what the map still holds, leaves this task
        // alone.
        taskMap_.erase(it);
        // The wait gives up the mutex, which the worker needs to set finished_. A shutdown also
        // ends it for a task that is still queued.
        task->done_.wait(lock, [task] { return task->finished_ != 0; });
    }
    delete task;
    *handle = nullptr;
}

u32 JvqvThreadPool::initCoreWorker()
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (corePoolSize_ > maxPoolSize_) {
        POOL_ERR("JvqvThreadPool corePoolSize is large than maxPoolSize");
        return 1;
    }
    if (addWorker(corePoolSize_) != 0) {
        // Some workers may have been made before the failure. shutdown() joins them and takes the
        // mutex itself, so it has to be free by then.
        lock.unlock();
        shutdown();
        return 1;
    }
    // The new workers are still blocked on the mutex, so they first read the flag after this, even
    // when the pool had been shut down before.
    shutdown_ = 0;
    return 0;
}

/* Called with the mutex held. */
u32 JvqvThreadPool::addWorker(u32 count)
{
    for (u32 i = 0; i < count; i++) {
        TagThreadInfo *info = new (std::nothrow) TagThreadInfo();
        if (info == nullptr) {
            POOL_ERR("JvqvThreadPool new ThreadInfo fail!");
            return 1;
        }
        info->name = "VCODEC_TP_" + std::to_string(nextWorkerNo_++);
        const int ret = OsPthreadCreate(&info->thread, nullptr, &JvqvThreadPool::doTaskWork, this);
        if (ret != 0) {
            delete info;
            POOL_ERR("JvqvThreadPool pthread_create fail!");
            return static_cast<u32>(ret);
        }
        // The caller holds the mutex, so the new thread cannot look for its entry in work() before
        // it is stored here.
        workerMap_[info->thread] = info;
    }
    return 0;
}

void JvqvThreadPool::setKeepAliveTime(u32 milliseconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const bool shrinks = milliseconds < keepAliveTime_;
    keepAliveTime_ = milliseconds;
    if (shrinks) {
        idle_.notify_all();
    }
}

void JvqvThreadPool::shutdown()
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (shutdown_ != 0) {
        POOL_ERR("JvqvThreadPool already shutdown!");
        return;
    }
    shutdown_ = 1;
    /* A task still queued is not run; one that a caller waits for ends now. */
    for (JvqvThreadPoolTask *task : taskQueue_) {
        task->setFinished(1);
        task->done_.notify_all();
    }
    taskQueue_.clear();
    idle_.notify_all();
    while (!workerMap_.empty()) {
        auto it = workerMap_.begin();
        TagThreadInfo *info = it->second;
        workerMap_.erase(it);
        // A worker needs the mutex to leave its wait or to report its task as finished, so joining
        // with it held would never end. A task already running is waited for, however long it
        // takes.
        lock.unlock();
        OsPthreadJoin(info->thread, nullptr);
        delete info;
        lock.lock();
    }
    // The workers have been joined, so the tasks nobody waited for can go; their handles are
    // invalid from here on.
    for (auto &entry : taskMap_) {
        delete entry.second;
    }
    taskMap_.clear();
}

void *JvqvThreadPool::doTaskWork(void *pool)
{
    if (pool != nullptr) {
        static_cast<JvqvThreadPool *>(pool)->work();
    }
    return nullptr;
}

void JvqvThreadPool::changeThreadParam(const TagThreadParam *param)
{
    if (param == nullptr) {
        POOL_ERR("threadParam is null!");
        return;
    }
    if (param->setName == 1) {
        OsPthreadSetName(param->name);
    }
    if (param->priority > 0) {
        sched_param sp{};
        sp.sched_priority = param->priority;
        // A refused priority is only traced and the task still runs, at the worker's usual
        // priority.
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp) != 0) {
            POOL_ERR("Failed to sched_setscheduler to %d", param->priority);
        }
    }
    if (BindsCpus(param)) {
        OsCpuSet mask{};
        for (u32 i = 0; i < param->cpuCount; i++) {
            if (param->cpuIds[i] < OS_CPU_MASK_BYTES * 8) {
                // One bit per CPU: id 10 sets bit 2 of byte 1, that is 0x04. Ids beyond the mask
                // are left out.
                mask.bits[param->cpuIds[i] / 8] |= static_cast<u8>(1u << (param->cpuIds[i] % 8));
            }
        }
        if (OsSetProcessAffinity(0, &mask) != 0) {
            POOL_INFO("could not set CPU affinity, continuing...");
        }
    }
}

void JvqvThreadPool::restoreThreadParam(const TagThreadParam *param, const char *name, const sched_param *originSched,
                                        int originPolicy, const OsCpuSet *originCpus)
{
    if (param == nullptr || name == nullptr || originSched == nullptr || originCpus == nullptr) {
        POOL_ERR("threadParam/threadName/originSchedParam/originCpuset is null!");
        return;
    }
    if (BindsCpus(param) && OsSetProcessAffinity(0, originCpus) != 0) {
        POOL_INFO("could not set CPU affinity, continuing...");
    }
    if (param->priority > 0 && pthread_setschedparam(pthread_self(), originPolicy, originSched) != 0) {
        POOL_ERR("Failed to sched_setscheduler to %d", originSched->sched_priority);
    }
    // This runs whatever setName said, so between tasks a worker carries its pool name.
    OsPthreadSetName(name);
}

void JvqvThreadPool::work()
{
    // A new thread blocks here until its creator lets go of the mutex, by which time its map entry
    // exists.
    std::unique_lock<std::mutex> lock(mutex_);
    if (shutdown_ != 0) {
        POOL_ERR("JvqvThreadPool has been shutdown!");
        return;
    }
    const pthread_t self = OsPthreadSelf();
    auto found = workerMap_.find(self);
    if (found == workerMap_.end()) {
        return;
    }
    // A copy, because the name is used after each task at a point where the mutex is not held.
    const std::string name = found->second->name;
    OsPthreadSetName(name.c_str());
    // Policy, priority and CPU mask are taken before the first task can change them; each task's
    // changes are undone from these values.
    sched_param originSched{};
    int originPolicy = SCHED_OTHER;
    if (pthread_getschedparam(self, &originPolicy, &originSched) != 0) {
        POOL_ERR("JvqvThreadPool sched_getparam fail!");
    }
    OsCpuSet originCpus{};
    if (OsGetProcessAffinity(0, &originCpus) != 0) {
        POOL_ERR("sched_getaffinity failed");
    }
    POOL_INFO("JvqvThreadPool worker[%s] prio[%d] is ready!", name.c_str(), originSched.sched_priority);
    while (shutdown_ == 0) {
        while (taskQueue_.empty() && shutdown_ == 0) {
            // Only workers beyond the core count wait with a time limit; the others wait until
            // they are woken.
            if (workerMap_.size() > corePoolSize_) {
                const bool woken = idle_.wait_for(lock, std::chrono::milliseconds(keepAliveTime_),
                                                  [this] { return !taskQueue_.empty() || shutdown_ != 0; });
                // The size is tested again because other workers may have left during the wait.
                // With a core of 2 and 4 workers timing out together, two leave and the other two
                // find the size at 2 and stay.
                if (!woken && workerMap_.size() > corePoolSize_) {
                    POOL_INFO("JvqvThreadPool exit one thread!");
                    auto own = workerMap_.find(self);
                    if (own != workerMap_.end()) {
                        delete own->second;
                        workerMap_.erase(own);
                    }
                    /* Nobody joins a worker that left the map. */
                    OsPthreadDetach(self);
                    return;
                }
            } else {
                idle_.wait(lock);
            }
        }
        if (shutdown_ != 0) {
            POOL_ERR("JvqvThreadPool has been shutdown!");
            return;
        }
        JvqvThreadPoolTask *task = taskQueue_.front();
        taskQueue_.pop_front();
        workingCount_++;
        lock.unlock();
        changeThreadParam(task->GetThreadParam());
        // The task runs without the mutex, so others can queue work or wait meanwhile. It is not
        // freed before finished_ is set or this worker is joined.
        task->run();
        restoreThreadParam(task->GetThreadParam(), name.c_str(), &originSched, originPolicy, &originCpus);
        lock.lock();
        // Both steps are done under the mutex. Once it is released a waiter may delete the task,
        // so the worker must not touch it after that.
        task->setFinished(1);
        task->done_.notify_all();
        workingCount_--;
        if (workingCount_ < 0) {
            workingCount_ = 0;
            POOL_ERR("JvqvThreadPool workingCouunt is invalid!");
            return;
        }
    }
    POOL_ERR("JvqvThreadPool has been shutdown!");
}

u32 JvqvThreadPool::WorkerCount()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<u32>(workerMap_.size());
}

u32 JvqvThreadPool::WorkingCount()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<u32>(workingCount_);
}
