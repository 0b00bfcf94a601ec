// The display road as the engine drives it through the video link's C
// functions: a decoder bridge (node-creation type 3) bound to a preview
// channel (type 13) whose render callback is the device manager's drawer,
// decoded pictures handed in with NuviVideoReceiveVDecFrame and taken back by
// a release function of the road's own, as the decoder plug-in would.
#ifndef VDM_DISPLAY_ROAD_H
#define VDM_DISPLAY_ROAD_H

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "nuvi_base.h"
#include "nuvi_video_codec_plugin.h"

class OsvGraphicBuffer;

namespace vdm_road {

// The node ids (engine node indexes) and image numbers of the road.
constexpr u32 kDecNode = 27;
constexpr u32 kDecImgNo = 150;
constexpr u32 kDecPort = 62;
constexpr u32 kVoNode = 112;
constexpr u32 kVoImgNo = 10;
constexpr u32 kVoPort = 3;

// Decoded pictures of one size, owned by the road like a decoder's pool.
class DisplayRoad {
public:
    DisplayRoad() = default;
    ~DisplayRoad();
    DisplayRoad(const DisplayRoad &) = delete;
    DisplayRoad &operator=(const DisplayRoad &) = delete;

    // Creates both nodes for window and binds them; false when a step failed.
    bool Open(u64 window);
    // Unbinds and destroys both nodes.
    void Close();

    // count zeroed I420 pictures of width x height with their image records;
    // the caller fills them through Buffer.
    bool MakePictures(u32 count, u32 width, u32 height);
    OsvGraphicBuffer *Buffer(u32 index) const;
    u32 Pictures() const { return static_cast<u32>(m_images.size()); }

    // Hands picture index in; the answer of NuviVideoReceiveVDecFrame.
    int Send(u32 index);
    // Waits (bounded) until every picture sent came back through the release function.
    bool WaitReturned(std::chrono::milliseconds bound = std::chrono::seconds(10));
    u32 Sent() const;
    u32 Returned() const;
    // How often picture index came back through the release function.
    u32 ReturnsOf(u32 index) const;
    // With refuse set the release function answers 0: the node then frees
    // buffer and record itself, and the road forgets them.
    void RefuseReturns(bool refuse);
    // The picture's record (its strategy slot is read after a return); null
    // once the node freed it.
    const OS_S_VIDEO_CODEC_IMG_INFO *Record(u32 index) const;

    // The release function the decoder parameters carry.
    static unsigned Release(unsigned nodeId, OS_S_VIDEO_CODEC_IMG_INFO *image);

private:
    unsigned TakeBack(const OS_S_VIDEO_CODEC_IMG_INFO *image);

    std::vector<OS_S_VIDEO_CODEC_IMG_INFO *> m_images;  // guarded by m_lock once pictures are out
    std::vector<OsvGraphicBuffer *> m_buffers;          // guarded by m_lock once pictures are out
    std::vector<u32> m_returns;                         // guarded by m_lock
    bool m_refuse = false;                              // guarded by m_lock
    bool m_open = false;
    mutable std::mutex m_lock;
    std::condition_variable m_back;
    u32 m_sent = 0;      // guarded by m_lock
    u32 m_returned = 0;  // guarded by m_lock
};

}  // namespace vdm_road

#endif  // VDM_DISPLAY_ROAD_H
