// One registered callback with its context, set by a registration function
// and read by any engine thread: a reader always gets a pair that was set
// together, and calls it outside the lock.
#ifndef AUD_CALLBACK_SLOT_H
#define AUD_CALLBACK_SLOT_H

#include <mutex>

template <typename Fn> class AudCallbackSlot {
public:
    struct Pair {
        Fn callback;
        void *context;
    };

    void Set(Fn callback, void *context)
    {
        std::lock_guard<std::mutex> hold(lock_);
        pair_ = {callback, context};
    }
    Pair Get() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return pair_;
    }

private:
    mutable std::mutex lock_;
    Pair pair_ = {nullptr, nullptr};  // guarded by lock_
};

#endif  // AUD_CALLBACK_SLOT_H
