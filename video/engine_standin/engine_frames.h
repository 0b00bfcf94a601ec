// The engine stand-in's test-frame feeder: it watches the requests the
// engine gets (buffer callbacks, encoder parameters, queue handles, start and
// stop) and runs one feeding thread per started encoder that has an RTP
// queue, while the engine holds the RTP-buffer callbacks; and one per
// started local cursor that has a queue, writing cursor packets through the
// buffer callbacks when the engine holds them, else straight into that
// shared-memory queue, as the engine's cursor capture does.
//
// Lock order: FrameFeeder::mutex_ only; threads are joined without it.
#ifndef ENGINE_FRAMES_H
#define ENGINE_FRAMES_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "video_engine_standin.h"

namespace nuvi::video {

class FrameFeeder {
public:
    FrameFeeder() = default;
    ~FrameFeeder();
    FrameFeeder(const FrameFeeder &) = delete;
    FrameFeeder &operator=(const FrameFeeder &) = delete;

    // Every request, on the engine's task, before it is answered.
    void Observe(const EngineRequest &request);
    // Stops every feeding thread.
    void StopAll();

    void SetFrameRate(u32 fps) { override_ = fps; }
    // Called once an encoder's first frame was written (on the feeding
    // thread), or at its start when it has no queue to feed, as the engine
    // reports a new encoder's first picture.
    void SetFirstFrameHook(std::function<void(u32 enc)> hook)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        firstFrame_ = std::move(hook);
    }
    TestFrameCounts Counts() const;
    bool Wait(const std::function<bool(const TestFrameCounts &)> &done, u32 timeoutMs) const;

    // The buffer callbacks as the engine calls them.
    using WriteFn = u32 (*)(u32 queueId, void **buffers, u32 count);
    using AllocFn = void *(*)(u32 size);
    using FreeFn = u32 (*)(void *buffer);

private:
    struct Runner {
        std::atomic<bool> stop{false};
        std::atomic<u32> fps{kTestFrameRate};
        std::thread thread;
    };
    struct Encoder {
        u32 queue = 0;
        bool queueSet = false;
        bool started = false;
        u32 fps = 0;
        u8 pt = 0;
        std::shared_ptr<Runner> runner;
    };

    // Starts or stops the encoder's feeding; mutex_ held. A runner to join
    // goes to *stopped.
    void Reconsider(u32 enc, std::shared_ptr<Runner> *stopped);
    void Run(std::shared_ptr<Runner> runner, u32 enc, u32 queue, u8 pt);
    void ReconsiderCursor(u32 eng, std::shared_ptr<Runner> *stopped);
    void RunCursor(std::shared_ptr<Runner> runner, u32 eng, u32 queue);
    void Join(const std::shared_ptr<Runner> &runner);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<u32, Encoder> encoders_;   // guarded by mutex_
    std::map<u32, Encoder> cursors_;    // guarded by mutex_; by cursor engine number
    WriteFn write_ = nullptr;           // guarded by mutex_
    AllocFn alloc_ = nullptr;           // guarded by mutex_
    FreeFn free_ = nullptr;             // guarded by mutex_
    TestFrameCounts counts_;            // guarded by mutex_
    std::function<void(u32)> firstFrame_;  // guarded by mutex_
    std::atomic<u32> override_{0};      // frame rate for every encoder, 0: their own
};

}  // namespace nuvi::video

#endif  // ENGINE_FRAMES_H
