// What a window shows of the stand-in's numbered cast, read back as it runs:
// a thread of its own reads the two code rows of the picture every few
// milliseconds (one small XGetImage each, under a server grab so that both
// come from the same paint) and keeps (time, top number, bottom number).
// The figures over a stretch of time tell how many frames were shown, how
// many the window skipped, the longest time one stayed, and whether any
// picture was torn across frames, unreadable or shown out of order.
#ifndef PC_MIRROR_SHOWN_H
#define PC_MIRROR_SHOWN_H

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mirror_road {

using Clock = std::chrono::steady_clock;

struct ShownSample {
    Clock::time_point at;
    int32_t top = -1;  // the frame numbers read, -1 where none could be read
    int32_t bottom = -1;
};

struct ShownFigures {
    uint64_t samples = 0;
    uint64_t shown = 0;       // frames shown: a number that replaced another
    uint64_t skipped = 0;     // numbers passed over between two shown
    // Of those, the ones passed over while the road caught up after a
    // stall: the next frame came sooner than a frame period, so the
    // decoder had pictures waiting (it keeps at most 4 and lets the oldest
    // go). They were decoded, not lost.
    uint64_t caughtUp = 0;
    uint64_t torn = 0;        // samples whose top and bottom differ
    uint64_t unreadable = 0;  // samples with a row that reads as no number
    uint64_t backwards = 0;   // a number below the one before, not at the clip's wrap
    std::chrono::milliseconds longestFreeze{0};  // longest time one number stayed
    int32_t first = -1;       // the numbers shown first and last
    int32_t last = -1;

    // Shown or caught up of shown and skipped, in %; 100 when nothing
    // was due.
    double Complete() const;
    std::string Text() const;
};

// The figures of the samples taken from `from` to `to` for a clip of
// clipFrames frames cast one every framePeriod. A sample before the first
// readable one is left out (the window was not painted yet); a stretch
// ends at the last sample or at `to`.
ShownFigures Figures(const std::vector<ShownSample> &samples, Clock::time_point from, Clock::time_point to,
                     uint32_t clipFrames, Clock::duration framePeriod);

class ShownReader {
public:
    // Reads the window (of a picture height lines high) on the display of
    // $DISPLAY, on a connection of its own.
    ShownReader(::Window window, uint32_t height);
    ~ShownReader();
    ShownReader(const ShownReader &) = delete;
    ShownReader &operator=(const ShownReader &) = delete;

    bool Start(std::string *why);
    void Stop();
    std::vector<ShownSample> Samples() const;
    // The newest sample; top and bottom -1 before the first.
    ShownSample Newest() const;

private:
    void Run();
    bool ReadRow(uint32_t top, int32_t *number);

    const ::Window window_;
    const uint32_t height_;
    Display *display_ = nullptr;  // the reader thread's while it runs
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::vector<ShownSample> samples_;  // guarded by lock_
};

}  // namespace mirror_road

#endif
