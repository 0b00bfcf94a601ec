/*
 * What the video link tests share: the trace lines the library wrote, a
 * bounded wait, a gate that holds tasks, and a node that records what it
 * was handed.
 */
#ifndef VLINK_TEST_SUPPORT_H
#define VLINK_TEST_SUPPORT_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nuvi_video_data_container.h"
#include "nuvi_video_vlink_node.h"

/* Registers the trace capture on channel 0 at level 4 and forgets old lines. */
void VlinkTraceCapture();
std::vector<std::string> VlinkTraceLines();
/* True when some captured line contains text. */
bool VlinkTraced(const std::string &text);

/* Starts one Xvfb (1920x1080) for the whole program, once, and points
 * DISPLAY at it; false when it did not start. */
bool VlinkTestDisplay();

/* The container the engine fills for an engine node, emptied and given values. */
void VlinkFill(u32 node, std::initializer_list<std::pair<const char *, JvqvAny>> values);
/* A node through the C interface's tables, as the engine reaches it: the entry of its type (or of its
 * child and parent types), called; -1 without one. */
int VlinkCreate(u32 type, u32 node, void *record);
int VlinkDestroy(u32 type, u32 node);
int VlinkUpdate(u32 type, u32 node, void *record);
int VlinkBind(bool bind, u32 childType, u32 parentType, u32 child, u32 parent);

/* Polls until done() or 10 s passed; the answer is done(). */
bool WaitUntil(const std::function<bool()> &done);

class Gate {
public:
    void Open();
    void Wait();

private:
    std::mutex m_lock;
    std::condition_variable m_opened;
    bool m_open = false;  // guarded by m_lock
};

/* A node that takes every buffer (or refuses it, when told), remembers the
 * thread that handled it and drops the reference it was given. */
class RecordingNode : public VideoVlinkNode {
public:
    explicit RecordingNode(unsigned id) : VideoVlinkNode(id, OS_E_MPP_DEV_PREVIEW)
    {
        m_nodeName = "REC_" + std::to_string(id);
        s_alive.fetch_add(1);
    }
    ~RecordingNode() override { s_alive.fetch_sub(1); }

    int StartProcess() override
    {
        SetRunning(true);
        return 0;
    }
    int StopProcess() override
    {
        SetRunning(false);
        return VideoVlinkNode::StopProcess();
    }
    int HandleBuffer(OsvGraphicBuffer *buffer) override;
    void ReleaseFrame(OsvGraphicBuffer *buffer) override;

    std::atomic<int> handled{0};
    std::atomic<int> released{0};
    std::atomic<bool> refuse{false};
    std::atomic<int> countSeen{0};      // the buffer's count as HandleBuffer saw it
    std::function<void()> onHandle;     // set before buffers flow
    std::mutex lock;
    std::vector<std::thread::id> threads;  // guarded by lock

    static std::atomic<int> s_alive;
};

#endif /* VLINK_TEST_SUPPORT_H */
