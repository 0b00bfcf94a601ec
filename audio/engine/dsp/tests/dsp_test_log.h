// A logger for the adapters' tests: keeps every engine line it is given.
#ifndef DSP_TEST_LOG_H
#define DSP_TEST_LOG_H

#include <mutex>
#include <string>
#include <vector>

#include "aud_log.h"

namespace dsptest {

class LogRecorder {
public:
    void Start()
    {
        Clear();
        // The traces the cases read; the library loads them off.
        for (u32 level : {AUD_TRACE_ERROR, AUD_TRACE_WARNING, AUD_TRACE_INFO}) {
            AudsSetTraceOn(level, 1);
        }
        AudmSetTraceOn(AUD_TRACE_ERROR, 1);
        AudmSetTraceOn(AUD_TRACE_WARNING, 1);
        (void)NAESetLogger(Take, this);
    }
    void Stop() { (void)NAESetLogger(nullptr, nullptr); }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.clear();
    }
    // Whether a line holds the text.
    bool Has(const std::string &text) const
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (const std::string &line : lines_) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

private:
    static void Take(const char *, i32, const char *text, void *context)
    {
        auto *self = static_cast<LogRecorder *>(context);
        std::lock_guard<std::mutex> hold(self->lock_);
        self->lines_.emplace_back(text);
    }
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

}  // namespace dsptest

#endif
