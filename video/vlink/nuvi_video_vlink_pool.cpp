/*
 * The node pool of nuvi_video_vlink_pool.h.
 *
 * A task wakes a sleeping worker only when the workers already woken are
 * fewer than the tasks queued; a worker that finishes a task takes the next
 * queued one without sleeping, and yields the core once before it sleeps.
 * No worker is woken to find nothing but where a worker coming back from a
 * task took the task first.
 */
#include "nuvi_video_vlink_pool.h"

#include <sched.h>

ThreadPool::ThreadPool(unsigned long size) : m_size(size)
{
    m_parking.reserve(size);
    for (unsigned long i = 0; i < size; i++) {
        m_parking.push_back(std::make_unique<Parking>());
    }
    m_idle.reserve(size);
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
        m_idle.clear();
        m_waking = 0;
        m_running.store(true);
    }
    m_workers.reserve(m_size);
    for (unsigned long i = 0; i < m_size; i++) {
        m_workers.emplace_back(&ThreadPool::ThreadFunc, this, m_parking[i].get());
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
        for (Parking *parking : m_idle) {
            Wake(parking);
        }
        m_waking += m_idle.size();
        m_idle.clear();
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
    std::lock_guard<std::mutex> hold(m_queueLock);
    m_queued = 0;
}

void ThreadPool::RunQueued()
{
    while (std::optional<Item> item = m_queue.Pop()) {
        item->first();
        item->second->set_value();
    }
}

void ThreadPool::Wake(Parking *parking)
{
    sem_post(&parking->sem);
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
    Parking *sleeper = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_queueLock);
        if (!m_running.load()) {
            delete handle;
            return nullptr;
        }
        m_queue.Push(std::move(item));
        m_queued++;
        if (m_queued > m_waking && !m_idle.empty()) {
            sleeper = m_idle.back();
            m_idle.pop_back();
            m_waking++;
        }
    }
    // The sleeper is off the idle list and counted as waking; it looks at
    // the queue again once posted.
    if (sleeper != nullptr) {
        Wake(sleeper);
    }
    return handle;
}

std::optional<ThreadPool::Item> ThreadPool::Take(Parking *self)
{
    std::unique_lock<std::mutex> hold(m_queueLock);
    bool yielded = false;
    for (;;) {
        // A stopping pool still hands out what is queued to a worker that
        // looks; Stop runs the rest.
        if (m_queued != 0) {
            m_queued--;
            return m_queue.Pop();
        }
        if (!m_running.load()) {
            return std::nullopt;
        }
        // Before sleeping, let a thread that is ready on this core run: a
        // sender often is, and the task it queues is then taken here with
        // no sleep and no wake.
        if (!yielded) {
            yielded = true;
            hold.unlock();
            sched_yield();
            hold.lock();
            continue;
        }
        yielded = false;
        // Parked under the queue lock, so an Add after this sees us idle.
        m_idle.push_back(self);
        hold.unlock();
        while (sem_wait(&self->sem) != 0) {  // only a signal interrupts it
        }
        hold.lock();
        m_waking--;
    }
}

void ThreadPool::ThreadFunc(Parking *self)
{
    while (m_running.load()) {
        std::optional<Item> item = Take(self);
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
