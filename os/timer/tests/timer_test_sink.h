// A debug sink for the timer tests: keeps every text the engines write.
#ifndef TIMER_TEST_SINK_H
#define TIMER_TEST_SINK_H

#include <mutex>
#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "os_timer.h"

namespace timer_test {

// Being inline, the function and its static are shared by every source file that includes this
// header, so all of them use one lock.
inline std::mutex &SinkLock()
{
    static std::mutex lock;
    return lock;
}

// Hold SinkLock for as long as the returned reference is used.
inline std::vector<std::string> &SinkTexts()
{
    static std::vector<std::string> texts;
    return texts;
}

inline void CaptureText(const char *text)
{
    std::lock_guard<std::mutex> hold(SinkLock());
    SinkTexts().emplace_back(text);
}

inline void ClearTexts()
{
    std::lock_guard<std::mutex> hold(SinkLock());
    SinkTexts().clear();
}

// The copy is made under the lock, so callers search it while engine threads go on writing.
inline std::vector<std::string> Texts()
{
    std::lock_guard<std::mutex> hold(SinkLock());
    return SinkTexts();
}

// Counts texts, not occurrences: a text containing part twice adds one.
inline size_t CountTexts(const std::string &part)
{
    size_t n = 0;
    for (const std::string &text : Texts()) {
        if (text.find(part) != std::string::npos) {
            ++n;
        }
    }
    return n;
}

inline bool SawText(const std::string &part)
{
    return CountTexts(part) > 0;
}

// Texts captured before the call count too; use ClearTexts first to wait for a new one.
inline bool WaitForText(const std::string &part, std::chrono::milliseconds bound = std::chrono::seconds(10))
{
    return nuvi::testing::WaitFor([&] { return SawText(part); }, bound);
}

}  // namespace timer_test

#endif  // TIMER_TEST_SINK_H
