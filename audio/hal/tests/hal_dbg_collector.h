// The engine's debug-output callback as the HAL debug tests play it: every
// piece a debug command sends, with its request words, behind one lock; and
// a gate that parks a device thread inside one of its engine callbacks, so
// that a command reads the device state while the thread stands still.
#ifndef HAL_DBG_COLLECTOR_H
#define HAL_DBG_COLLECTOR_H

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "aud_hal_common.h"

namespace hal_dbg_test {

struct Piece {
    u32 a;
    u32 b;
    std::string text;
    u32 length;  // what the library passed: the text with its terminator
};

class Collector {
public:
    // Never destroyed: device threads may still call in while the program ends.
    static Collector &Get()
    {
        static Collector *collector = new Collector;
        return *collector;
    }
    static u32 Send(u32 a, u32 b, const char *text, u32 length)
    {
        Get().Add(a, b, text, length);
        return 0;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(mu_);
        pieces_.clear();
    }
    std::vector<Piece> Pieces() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return pieces_;
    }
    std::string Text() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        std::string all;
        for (const Piece &piece : pieces_) {
            all += piece.text;
        }
        return all;
    }

private:
    void Add(u32 a, u32 b, const char *text, u32 length)
    {
        std::lock_guard<std::mutex> lock(mu_);
        // The text must carry its terminator inside length.
        std::string copy = length != 0 && text != nullptr && text[length - 1] == '\0' ? std::string(text) : "<bad>";
        pieces_.push_back({a, b, copy, length});
    }

    mutable std::mutex mu_;
    std::vector<Piece> pieces_;
};

// Parks the next thread that passes Pass() until Release().
class Gate {
public:
    // Never destroyed: device threads may still call in while the program ends.
    static Gate &Get()
    {
        static Gate *gate = new Gate;
        return *gate;
    }
    void Pass()
    {
        std::unique_lock<std::mutex> lock(mu_);
        passes_++;
        cv_.notify_all();
        if (!armed_) {
            return;
        }
        armed_ = false;
        parked_ = true;
        cv_.notify_all();
        cv_.wait(lock, [this] { return !parked_; });
    }
    // Arms the gate and waits (bounded) until a thread stands in it.
    bool Park()
    {
        std::unique_lock<std::mutex> lock(mu_);
        armed_ = true;
        return cv_.wait_for(lock, std::chrono::seconds(10), [this] { return parked_; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mu_);
        armed_ = false;
        parked_ = false;
        cv_.notify_all();
    }
    // Waits (bounded) until count more threads passed.
    bool WaitPasses(u32 count)
    {
        std::unique_lock<std::mutex> lock(mu_);
        u64 target = passes_ + count;
        return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return passes_ >= target; });
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool armed_ = false;
    bool parked_ = false;
    u64 passes_ = 0;
};

// Text between the title line that contains title and the next title or the end.
inline std::vector<std::string> Titles(const std::string &text, const std::string &marker)
{
    std::vector<std::string> titles;
    size_t at = 0;
    while ((at = text.find(marker, at)) != std::string::npos) {
        size_t start = text.rfind('\n', at);
        start = start == std::string::npos ? 0 : start + 1;
        size_t end = text.find("\r\n", at);
        titles.push_back(text.substr(start, end - start));
        at = end == std::string::npos ? text.size() : end;
    }
    return titles;
}

// Counts occurrences of what in text.
inline size_t Count(const std::string &text, const std::string &what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        count++;
    }
    return count;
}

}  // namespace hal_dbg_test

#endif  // HAL_DBG_COLLECTOR_H
