// The AI picture path in one process, for the image task's tests and its
// bench: engine buffers of types 1 and 9, the sharing-queue map, the codec
// thread pool, the image task VIMG on a thread of its own, consumer queues,
// and frames whose video buffer offers its bytes as the native handle. The
// message system of "VIDEO" must be up before Start.
#ifndef JVQV_IMG_RIG_H
#define JVQV_IMG_RIG_H

#include <string>
#include <thread>
#include <vector>

#include "jvqv_ctrl_adp_cap.h"
#include "jvqv_img.h"
#include "os_queue.h"

namespace jvqvimg {

// The OS node type of an AI output's frames: the OS layer's release answers 0.
constexpr u32 kNodeAiOut = 21;

// A video buffer with a native handle: its own bytes.
class HandleBuffer : public OsVideoBuffer {
public:
    explicit HandleBuffer(std::vector<u8> bytes) : OsVideoBuffer(nullptr, 0), bytes_(std::move(bytes)) {}
    void *GetNativeHandle(unsigned int *stride) override
    {
        *stride = static_cast<unsigned int>(bytes_.size());
        return bytes_.data();
    }
    const std::vector<u8> &Bytes() const { return bytes_; }

private:
    std::vector<u8> bytes_;
};

// An image of width x height (YUV 4:2:0 size) filled from seed.
std::vector<u8> Picture(u32 width, u32 height, u32 seed);

// One frame as the OS layer offers it: an image record around a buffer.
struct Frame {
    explicit Frame(OsVideoBuffer *buffer);
    JvqvOsImgBufferInfo info{};
};

class Rig {
public:
    Rig() = default;
    ~Rig();
    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;

    // Buffers in dir, the queue map named from tag, the pool and VIMG.
    // extraItems: more memory-queue items (as "<item ...>...</item>") for the engine's buffers.
    bool Start(const std::string &dir, const char *tag, std::string *why, const std::string &extraItems = "");

    // A sharing queue of count buffers with room for bytes each, attached as
    // "VIDEO" and active; 0 when it could not be made.
    static u32 MakeQueue(u32 count, u32 bytes);

    // Posts the connection record to VIMG as the input/output control does.
    static bool PostConnect(u8 connect, u32 outEngNo, u32 queueId, u32 imgNo, u32 inEngNo = 31);
    // Posts the queue teardown as the main control does.
    static bool PostDestroy(u32 outEngNo, u32 queueId);

    // Waits (bounded) until the output is connected with its return thread,
    // or disconnected with none.
    static bool WaitConnected(u32 outEngNo, bool connected);

    // A type-9 header for output index, size and depth around frame.
    static void *Header(u32 outputIndex, u32 width, u32 height, Frame *frame, u32 colorDepth = 2);

private:
    std::thread vimg_;
    bool started_ = false;
};

// Waits (bounded) until pred holds.
template <typename Pred> bool WaitUntil(Pred pred);
bool WaitUntilFn(bool (*pred)(const void *), const void *arg);

template <typename Pred> bool WaitUntil(Pred pred)
{
    return WaitUntilFn([](const void *p) { return (*static_cast<const Pred *>(p))(); }, &pred);
}

}  // namespace jvqvimg

#endif  // JVQV_IMG_RIG_H
