/*
 * The rest of a sound road (capture, playback): after a number of frames in
 * which nothing kept the road awake, its task asks the HAL's device threads
 * to rest; whoever starts something the road carries wakes them at once.
 *
 * Threads: AfterFrame runs on the road's task thread; Wake on any thread.
 * Going to rest and waking are serialised by one lock. A waker changes what
 * it wakes for before it looks at the resting word; the task sets that word
 * before it looks again at everything that would keep it awake; so a wake
 * is never lost between the two.
 */
#ifndef AUD_ROAD_REST_H
#define AUD_ROAD_REST_H

#include <atomic>
#include <mutex>

#include "nuvi_base.h"

class AudRoadRest {
public:
    /* The HAL's rest call: non-zero rests its threads, 0 starts them. */
    typedef u32 (*HalFn)(u32 rest);
    /* Told 1 before the HAL rests and 0 after it runs again. */
    typedef void (*NoteFn)(u32 resting);

    explicit AudRoadRest(u32 restFrames) : restFrames_(restFrames) {}
    AudRoadRest(const AudRoadRest &) = delete;
    AudRoadRest &operator=(const AudRoadRest &) = delete;

    /* After each frame of the task: keep says the frame had something to
     * carry; once the resting word is set, awake() is asked again before
     * the HAL rests. */
    template <typename Awake>
    void AfterFrame(bool keep, Awake awake)
    {
        if (keep) {
            quietFrames_.store(0);
            return;
        }
        if (quietFrames_.fetch_add(1) + 1 < restFrames_ || resting_.load() != 0) {
            return;
        }
        std::lock_guard<std::mutex> hold(lock_);
        resting_.store(1);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (awake()) {
            resting_.store(0);
            quietFrames_.store(0);
            return;
        }
        CallHal(1);
    }

    /* The HAL's rest call (null for none); the road runs. */
    void Bind(HalFn hal)
    {
        std::lock_guard<std::mutex> hold(lock_);
        hal_.store(hal, std::memory_order_release);
        resting_.store(0);
        quietFrames_.store(0);
        CallHal(0);
    }

    void SetNote(NoteFn note) { note_.store(note, std::memory_order_release); }

    /* Starts a resting road again; nothing when it runs. */
    void Wake()
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (resting_.load() == 0) {
            return;
        }
        std::lock_guard<std::mutex> hold(lock_);
        if (resting_.load() == 0) {
            return;
        }
        resting_.store(0);
        quietFrames_.store(0);
        CallHal(0);
    }

    u32 Resting() const { return resting_.load(); }

private:
    void CallHal(u32 rest)
    {
        const NoteFn note = note_.load(std::memory_order_acquire);
        if (note != nullptr && rest != 0) {
            note(1);
        }
        const HalFn hal = hal_.load(std::memory_order_acquire);
        if (hal != nullptr) {
            (void)hal(rest);
        }
        if (note != nullptr && rest == 0) {
            note(0);
        }
    }

    const u32 restFrames_;
    std::mutex lock_;
    std::atomic<u32> resting_{0};
    std::atomic<u32> quietFrames_{0};
    std::atomic<HalFn> hal_{nullptr};
    std::atomic<NoteFn> note_{nullptr};
};

#endif /* AUD_ROAD_REST_H */
