/*
 * The test input: an input node that feeds one picture file (a BMP, or raw
 * I420 named "*dat") into the graph instead of a camera or the screen. The
 * picture is read once per start, wrapped in 16 frame buffers, and one of
 * them goes to the next nodes every 500 ms from a sender thread.
 */
#ifndef NUVI_VIDEO_VLINK_TEST_INPUT_NODE_H
#define NUVI_VIDEO_VLINK_TEST_INPUT_NODE_H

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "nuvi_video_vlink_node.h"
#include "nuvi_video_vlink_records.h"

#define VLINK_TEST_CACHE_SIZE 16u
#define VLINK_TEST_SEND_PERIOD_MS 500u
#define VLINK_TEST_BLACK_WIDTH 1920u
#define VLINK_TEST_BLACK_HEIGHT 1080u

class TestPictureCache;

class TestInputInputNode : public VideoVlinkNode {
public:
    explicit TestInputInputNode(unsigned nodeId);
    ~TestInputInputNode() override;
    int StartProcess() override;
    int StopProcess() override;
    virtual int SetParam(const TestDevInfo &param);
    virtual int CheckParam(const TestDevInfo &param);
    TestDevInfo GetParam();

    /* The picture at path (resolved under the picture folders) into a new cache. */
    int ReadImage(const char *path);
    /* The picture as I420 that the call mallocs; a file that cannot be read
     * or has no known format gives the black picture; 1 when its
     * conversion fails. */
    int ReadImageFile(const char *path, u8 *&data, u32 &width, u32 &height);
    int CreateBlackPicture(u8 *&data, u32 &width, u32 &height);
    int InitCache();
    /* A buffer of the cache nobody holds, after the one handed out last; null when all are held. */
    OsvGraphicBuffer *GetFreeCache();
    /* 0 once the cache is gone; 1 while a buffer is still held downstream. */
    int ReleaseCache();
    void SendTestImgFunc();

private:
    /* Waits until deadline or the node closes; false when it closed. */
    bool WaitOpen(std::chrono::steady_clock::time_point deadline);

    TestDevInfo m_param{};                       // guarded by m_nodeLock
    std::thread m_sender;                        // guarded by m_nodeLock; joined outside it
    std::shared_ptr<TestPictureCache> m_cache;   // guarded by m_nodeLock
    u8 *m_pending = nullptr;                     // a read picture until InitCache takes it; guarded by m_nodeLock
    u32 m_lastIndex = 0;                         // guarded by m_nodeLock
    std::mutex m_waitLock;
    std::condition_variable m_wake;              // signalled when the node closes
};

#endif /* NUVI_VIDEO_VLINK_TEST_INPUT_NODE_H */
