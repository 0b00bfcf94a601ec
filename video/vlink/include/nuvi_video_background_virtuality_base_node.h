/*
 * What the virtual background stage keeps whatever engine segments its
 * pictures: the parameters, the enable switch, the open state and its two
 * locks; and two small utilities it uses, a thread-safe queue and a scope
 * guard. Lock order: the switch lock, then the processing lock, then the
 * node lock; the background lock is taken alone.
 */
#ifndef NUVI_VIDEO_BACKGROUND_VIRTUALITY_BASE_NODE_H
#define NUVI_VIDEO_BACKGROUND_VIRTUALITY_BASE_NODE_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "nuvi_video_vlink_node.h"
#include "nuvi_video_vlink_records.h"

/* An unbounded FIFO shared by threads. */
template <typename T>
class OsThreadSafeQueue {
public:
    void enqueue(const T &value)
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_items.push_back(value);
        }
        m_ready.notify_one();
    }
    /* The oldest element into out (dropped when out is null); with a time-out
     * of 0 no wait, else one wait of at most timeoutMs. */
    bool dequeue(T *out, unsigned timeoutMs)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        if (m_items.empty()) {
            if (timeoutMs == 0) {
                return false;
            }
            m_ready.wait_for(hold, std::chrono::milliseconds(timeoutMs));
            if (m_items.empty()) {
                return false;
            }
        }
        if (out != nullptr) {
            *out = m_items.front();
        }
        m_items.pop_front();
        return true;
    }
    /* The newest element, no wait: takes back what was just queued. */
    bool dequeueBack(T *out)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_items.empty()) {
            return false;
        }
        if (out != nullptr) {
            *out = m_items.back();
        }
        m_items.pop_back();
        return true;
    }
    bool empty()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_items.empty();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<T> m_items;  // guarded by m_lock
};

/* Runs its functions once, newest first, when executed or destroyed. */
class ScopeGuard {
public:
    static std::unique_ptr<ScopeGuard> Create(std::function<void()> &&fn);
    ScopeGuard() = default;
    ~ScopeGuard();
    ScopeGuard(const ScopeGuard &) = delete;
    ScopeGuard &operator=(const ScopeGuard &) = delete;
    void Add(std::function<void()> &&fn);
    void Execute();

private:
    std::mutex m_lock;
    std::vector<std::function<void()>> m_functions;  // guarded by m_lock
    bool m_executed = false;                         // guarded by m_lock
};

class BackgroundVirtualityBaseNode : public VideoVlinkNode {
public:
    explicit BackgroundVirtualityBaseNode(unsigned nodeId);
    ~BackgroundVirtualityBaseNode() override;
    int StartProcess() override;
    int StopProcess() override;
    virtual int SetParam(const BackgroundVirtualityParams &param);
    virtual int Start() = 0;
    virtual int Stop() = 0;
    /* 0: the frame waits for its mask with the node's reference. */
    virtual int Overlayer(OsvGraphicBuffer *frame) = 0;

    /* The same value again: 0; else stores it and starts or stops (1 when that fails). */
    int SetEnable(bool enable);
    bool GetEnable();
    BackgroundVirtualityParams GetParam();
    void ReleaseBuffer(OsvGraphicBuffer *buffer);

protected:
    u32 m_taskId = 0;                        // guarded by m_processLock
    BackgroundVirtualityParams m_param{};    // guarded by m_nodeLock
    std::atomic<bool> m_processing{false};   // written under m_processLock
    std::mutex m_bgLock;                     // the background picture
    std::mutex m_processLock;                // switching and the frame path

private:
    std::mutex m_switchLock;  // one SetEnable at a time
    bool m_enable = false;    // guarded by m_switchLock
};

#endif /* NUVI_VIDEO_BACKGROUND_VIRTUALITY_BASE_NODE_H */
