/*
 * What the picture-source tests share: a node that collects the frames it
 * is sent (their arrival time, image number, size and, when asked, their
 * pixels), optionally holding them, a counter of buffers given back, and
 * the picture roots of a temporary install.
 */
#ifndef VLINK_SOURCE_SUPPORT_H
#define VLINK_SOURCE_SUPPORT_H

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "nuvi_video_vlink_node.h"

struct CollectedFrame {
    std::chrono::steady_clock::time_point at;
    u32 imgNo = 0;
    u32 width = 0;
    u32 height = 0;
    OsvGraphicBuffer *buffer = nullptr;
    std::vector<u8> i420;  // when the collector copies pixels
};

class CollectNode : public VideoVlinkNode {
public:
    explicit CollectNode(unsigned id);
    int StartProcess() override;
    int StopProcess() override;
    int HandleBuffer(OsvGraphicBuffer *buffer) override;

    size_t Count();
    std::vector<CollectedFrame> Frames();
    /* Waits (bounded) until n frames came. */
    bool WaitFrames(size_t n);
    /* Gives back every held buffer. */
    void ReleaseHeld();

    std::atomic<bool> copyPixels{false};
    std::atomic<bool> hold{false};

private:
    std::mutex m_lock;
    std::vector<CollectedFrame> m_frames;      // guarded by m_lock
    std::vector<OsvGraphicBuffer *> m_held;    // guarded by m_lock
};

/* Counts buffers whose last reference went. */
class ReturnCounter : public OsvReleaseBase<OsvGraphicBuffer> {
public:
    void ReleaseBufferDeal(OsvGraphicBuffer *) override { returned.fetch_add(1); }
    std::atomic<int> returned{0};
};

/* A temporary install: "<root>/files/config" is the configuration root (with
 * "picture/"), "<root>/files/share/resource" the shipped pictures and
 * "<root>/data/media" the data root's pictures. Set as the process's roots
 * while it lives. */
class PictureRoots {
public:
    PictureRoots();
    ~PictureRoots();
    std::string Config(const std::string &name) const { return m_dir.path() + "/files/config/" + name; }
    std::string Picture(const std::string &name) const { return Config("picture/" + name); }
    std::string Shipped(const std::string &name) const { return m_dir.path() + "/files/share/resource/" + name; }
    std::string Media(const std::string &name) const { return m_dir.path() + "/data/media/" + name; }
    std::string Outside(const std::string &name) const { return m_dir.path() + "/" + name; }

private:
    nuvi::testing::TempDir m_dir;
};

/* A 24-bit BMP of width x height, every pixel (b, g, r). */
std::string BmpBytes(u32 width, u32 height, u8 b, u8 g, u8 r);
void WriteBytes(const std::string &path, const std::string &bytes);

#endif /* VLINK_SOURCE_SUPPORT_H */
