/*
 * Task runner: long pieces of server work (the wait for an asynchronous
 * result, asynchronous single runs, group runs) on detached threads, each
 * with a task id above 16 and a cooperative stop flag.
 */
#include <stdint.h>

#include <mutex>
#include <tuple>

#include "inspect_server_internal.h"
#include "os_thread.h"
#include "os_time.h"

InspacetTask InspacetTask::manager;

namespace {

std::once_flag g_counterOnce;
u32 g_counter = 0; /* guarded by the manager's lock after its first setting */

void *TaskThreadEntry(void *arg)
{
    InspacetTask::ThreadFunc((u32)(uintptr_t)arg);
    return nullptr;
}

}  // namespace

void InspacetTask::SetCounterForTest(u32 counter)
{
    std::call_once(g_counterOnce, [] {});
    OsMutexLock(&manager.lock_);
    g_counter = counter;
    OsMutexUnLock(&manager.lock_);
}

u32 InspacetTask::CreateTask(const std::function<void(TaskData &)> &work, bool forceOnly)
{
    std::call_once(g_counterOnce, [] { g_counter = (u32)OsGetSystemTime(); });
    OsMutexLock(&manager.lock_);
    u32 id = g_counter + 1u;
    for (;;) {
        while (id <= INSPECT_GROUP_RUNNING) {
            ++id;
        }
        if (manager.tasks_.count(id) == 0) {
            break;
        }
        ++id;
    }
    g_counter = id;
    auto placed = manager.tasks_.emplace(std::piecewise_construct, std::forward_as_tuple(id), std::forward_as_tuple());
    TaskData &record = placed.first->second;
    record.forceOnly = forceOnly ? 1 : 0;
    record.id = id;
    record.work = work;
    OsMutexUnLock(&manager.lock_);

    pthread_t thread;
    if (OsPthreadCreate(&thread, nullptr, TaskThreadEntry, (void *)(uintptr_t)id) != 0) {
        RemoveTask(id);
        INSPECT_LOG(INSPECT_LEVEL_ERROR, "inspacetTask", "createthread error");
        return 0;
    }
    (void)OsPthreadDetach(thread);
    return id;
}

u32 InspacetTask::StopTask(u32 id, bool force)
{
    u32 ret = 1;
    OsMutexLock(&manager.lock_);
    auto it = manager.tasks_.find(id);
    if (it != manager.tasks_.end() && (force || it->second.forceOnly == 0)) {
        it->second.stop.store(1);
        ret = 0;
    }
    OsMutexUnLock(&manager.lock_);
    return ret;
}

void InspacetTask::RemoveTask(u32 id)
{
    OsMutexLock(&manager.lock_);
    manager.tasks_.erase(id);
    OsMutexUnLock(&manager.lock_);
}

void InspacetTask::ThreadFunc(u32 id)
{
    OsMutexLock(&manager.lock_);
    auto it = manager.tasks_.find(id);
    if (it == manager.tasks_.end()) {
        OsMutexUnLock(&manager.lock_);
        return;
    }
    TaskData &record = it->second;
    OsMutexUnLock(&manager.lock_);
    if (record.work) {
        record.work(record);
    }
    RemoveTask(id);
}
