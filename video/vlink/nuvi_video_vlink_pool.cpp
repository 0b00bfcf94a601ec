/*
 * The node pool of nuvi_video_vlink_pool.h.
 */
#include "nuvi_video_vlink_pool.h"

ThreadPool::ThreadPool(unsigned long size) : m_size(size)
{
    Start();
}

ThreadPool::~ThreadPool()
{
    if (m_running.load()) {
        Stop();
    }
    RunQueued();
}

void ThreadPool::Start()
{
    std::lock_guard<std::mutex> life(m_lifeLock);
    if (m_running.load()) {
        return;
    }
    {
        std::lock_guard<std::mutex> hold(m_queueLock);
        m_running.store(true);
    }
    m_workers.reserve(m_size);
    for (unsigned long i = 0; i < m_size; i++) {
        m_workers.emplace_back(&ThreadPool::ThreadFunc, this);
    }
    m_workerCount.store(m_workers.size());
}

void ThreadPool::Stop()
{
    std::lock_guard<std::mutex> life(m_lifeLock);
    if (!m_running.load()) {
        return;
    }
    {
        std::lock_guard<std::mutex> hold(m_queueLock);
        m_running.store(false);
        m_taskAvailable.notify_all();
        m_taskDone.notify_all();
    }
    for (std::thread &worker : m_workers) {
        worker.join();
    }
    m_workers.clear();
    m_workers.shrink_to_fit();
    m_workerCount.store(0);
    // What was queued when the workers left runs here: no handle stays open.
    RunQueued();
}

void ThreadPool::RunQueued()
{
    while (std::optional<Item> item = m_queue.Pop()) {
        item->first();
        item->second->set_value();
    }
}

ThreadPool::Handle *ThreadPool::Add(const Task &task)
{
    auto *handle = new Handle;
    if (m_workerCount.load() == 0) {
        task();
        handle->set_value();
        return handle;
    }
    Item item(task, handle);
    {
        std::lock_guard<std::mutex> hold(m_queueLock);
        if (!m_running.load()) {
            delete handle;
            return nullptr;
        }
        m_queue.Push(std::move(item));
    }
    // Pushed under the lock with which workers test the queue: a worker
    // that has not tested yet sees the task, one that waits gets this signal.
    m_taskAvailable.notify_one();
    return handle;
}

std::optional<ThreadPool::Item> ThreadPool::Take()
{
    std::unique_lock<std::mutex> hold(m_queueLock);
    m_taskAvailable.wait(hold, [this] { return !m_running.load() || !m_queue.IsEmpty(); });
    return m_queue.Pop();
}

void ThreadPool::ThreadFunc()
{
    while (m_running.load()) {
        std::optional<Item> item = Take();
        if (!item) {
            continue;
        }
        item->first();
        item->second->set_value();
        // Only a waiter of WaitAllEnd needs to hear of it; it counts itself
        // in under the queue lock before it tests the queue.
        if (m_running.load() && m_doneWaiters.load() != 0) {
            std::lock_guard<std::mutex> hold(m_queueLock);
            m_taskDone.notify_all();
        }
    }
}

int ThreadPool::WaitQueueEmpty()
{
    if (!m_running.load()) {
        return 1;
    }
    std::unique_lock<std::mutex> hold(m_queueLock);
    m_doneWaiters.fetch_add(1);
    m_taskDone.wait(hold, [this] { return m_queue.IsEmpty() || !m_running.load(); });
    m_doneWaiters.fetch_sub(1);
    return 0;
}

int ThreadPool::WaitAllEnd()
{
    if (WaitQueueEmpty() != 0) {
        return 1;
    }
    Stop();
    Start();
    return 0;
}

int ThreadPool::WaitAllEndToStop()
{
    if (WaitQueueEmpty() != 0) {
        return 1;
    }
    Stop();
    return 0;
}
