#include "pc_mirror_shown.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>

#include "endpoint_media_caster.h"

namespace mirror_road {

namespace {

// Time between two reads: often enough to see every frame of a 30 fps
// cast, seldom enough to leave the X server to the painter.
constexpr std::chrono::milliseconds kReadEvery{2};

}  // namespace

double ShownFigures::Complete() const
{
    const uint64_t due = shown + skipped;
    return due == 0 ? 100.0 : 100.0 * static_cast<double>(shown + caughtUp) / static_cast<double>(due);
}

std::string ShownFigures::Text() const
{
    char text[256];
    std::snprintf(text, sizeof(text),
                  "%llu frames shown (%d..%d), %llu skipped (%llu catching up; %.2f %% complete), longest freeze "
                  "%lld ms, %llu torn, %llu unreadable, %llu backwards, %llu samples",
                  static_cast<unsigned long long>(shown), first, last, static_cast<unsigned long long>(skipped),
                  static_cast<unsigned long long>(caughtUp), Complete(), static_cast<long long>(longestFreeze.count()), static_cast<unsigned long long>(torn),
                  static_cast<unsigned long long>(unreadable), static_cast<unsigned long long>(backwards),
                  static_cast<unsigned long long>(samples));
    return text;
}

ShownFigures Figures(const std::vector<ShownSample> &samples, Clock::time_point from, Clock::time_point to,
                     uint32_t clipFrames, Clock::duration framePeriod)
{
    ShownFigures f;
    bool painted = false;
    int32_t current = -1;
    Clock::time_point since = from;  // when the shown number came, from the stretch's start on
    Clock::time_point changed = from;  // when it came
    Clock::time_point end = from;
    const auto freeze = [&f](Clock::time_point a, Clock::time_point b) {
        f.longestFreeze = std::max(f.longestFreeze, std::chrono::duration_cast<std::chrono::milliseconds>(b - a));
    };
    for (const ShownSample &s : samples) {
        const bool good = s.top >= 0 && s.top == s.bottom;
        painted = painted || good;
        if (!painted || s.at < from || s.at > to) {
            // Before the stretch the shown number is carried into it.
            if (painted && s.at < from && good && s.top != current) {
                current = s.top;
                changed = s.at;
            }
            continue;
        }
        ++f.samples;
        end = s.at;
        if (s.top < 0 || s.bottom < 0) {
            ++f.unreadable;
            continue;
        }
        if (s.top != s.bottom) {
            ++f.torn;
            continue;
        }
        if (s.top == current) {
            continue;
        }
        if (current >= 0) {
            // Forward by up to half the clip (across its wrap too);
            // further is a step back.
            const uint32_t ahead = (static_cast<uint32_t>(s.top) + clipFrames - static_cast<uint32_t>(current)) % clipFrames;
            if (ahead <= clipFrames / 2) {
                f.skipped += ahead - 1;
                // Shown sooner than a frame period after the one before:
                // the road was catching up.
                f.caughtUp += s.at - changed < framePeriod * 3 / 4 ? ahead - 1 : 0;
            } else {
                ++f.backwards;
            }
        }
        freeze(since, s.at);
        since = s.at;
        changed = s.at;
        current = s.top;
        f.first = f.first < 0 ? current : f.first;
        f.last = current;
        ++f.shown;
    }
    freeze(since, std::min(end, to));
    return f;
}

ShownReader::ShownReader(::Window window, uint32_t height) : window_(window), height_(height) {}

ShownReader::~ShownReader()
{
    Stop();
}

bool ShownReader::Start(std::string *why)
{
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) {
        *why = "no X display for the reader";
        return false;
    }
    stop_.store(false);
    thread_ = std::thread([this] { Run(); });
    return true;
}

void ShownReader::Stop()
{
    stop_.store(true);
    if (thread_.joinable()) {
        thread_.join();
    }
    if (display_ != nullptr) {
        XCloseDisplay(display_);
        display_ = nullptr;
    }
}

std::vector<ShownSample> ShownReader::Samples() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return samples_;
}

ShownSample ShownReader::Newest() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return samples_.empty() ? ShownSample() : samples_.back();
}

bool ShownReader::ReadRow(uint32_t top, int32_t *number)
{
    // The rows through the middle of the blocks, which is all the code
    // reader looks at.
    const uint32_t y0 = top + endpoint::kCodeBlock / 4;
    XImage *image = XGetImage(display_, window_, 0, static_cast<int>(y0), endpoint::kCodeWidth,
                              endpoint::kCodeBlock / 2, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    const bool wide = image->bits_per_pixel == 32;
    if (wide) {
        *number = endpoint::ReadCodeRow(
            [image, y0](uint32_t x, uint32_t y) {
                const auto *p = reinterpret_cast<const uint8_t *>(image->data) +
                                static_cast<size_t>(y - y0) * static_cast<size_t>(image->bytes_per_line) + x * 4;
                return (uint32_t{p[0]} + p[1] + p[2]) / 3;
            },
            top);
    }
    XDestroyImage(image);
    return wide;
}

void ShownReader::Run()
{
    while (!stop_.load()) {
        ShownSample s;
        // Both rows from one paint: the painter waits while the server is held.
        XGrabServer(display_);
        const bool read = ReadRow(0, &s.top) && ReadRow(endpoint::CodeBottomY(height_), &s.bottom);
        XUngrabServer(display_);
        XFlush(display_);
        s.at = Clock::now();
        if (read) {
            std::lock_guard<std::mutex> hold(lock_);
            samples_.push_back(s);
        }
        std::this_thread::sleep_for(kReadEvery);
    }
}

}  // namespace mirror_road
