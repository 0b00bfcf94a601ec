// What the codec-manager modules' tests share: the engine log and a module
// trace output captured as lines, and an allocator that counts what is
// live and can refuse one chosen allocation.
#pragma once

#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "aud_log.h"

namespace acmtest {

class Lines {
public:
    void Add(const std::string &line)
    {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.push_back(line);
    }
    std::vector<std::string> All() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return lines_;
    }
    // How many lines hold fragment.
    size_t Count(const std::string &fragment) const
    {
        size_t n = 0;
        for (const std::string &line : All()) {
            n += line.find(fragment) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.clear();
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

// The engine log's lines (NAESetLogger) and the modules' trace lines.
inline Lines &EngineLog()
{
    static Lines lines;
    return lines;
}
inline Lines &ModuleTrace()
{
    static Lines lines;
    return lines;
}

inline void TakeEngineLine(const char *, i32, const char *text, void *)
{
    EngineLog().Add(text != nullptr ? text : "");
}

// A module trace output: called as ("%s", line).
inline void TakeTrace(const char *format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    ModuleTrace().Add(text);
}

inline void CaptureEngineLog()
{
    // The error and warning traces the cases read; the library loads them off.
    for (u32 level : {0u, 1u}) {
        AudmSetTraceOn(level, 1);
        AudsSetTraceOn(level, 1);
    }
    static bool once = (NAESetLogger(TakeEngineLine, nullptr), true);
    (void)once;
}

// The allocator: counts live blocks; the allocation numbered failAt (1 the
// next one) is refused once.
struct Memory {
    std::atomic<long> live{0};
    std::atomic<long> calls{0};
    std::atomic<long> failAt{0};
};
inline Memory &Mem()
{
    static Memory memory;
    return memory;
}
inline void FailAllocation(long nth)
{
    Mem().calls = 0;
    Mem().failAt = nth;
}
inline void *Alloc(u32 size)
{
    const long call = ++Mem().calls;
    if (Mem().failAt != 0 && call == Mem().failAt) {
        Mem().failAt = 0;
        return nullptr;
    }
    void *p = malloc(size == 0 ? 1 : size);
    if (p != nullptr) {
        ++Mem().live;
    }
    return p;
}
inline void Release(void *p)
{
    if (p != nullptr) {
        --Mem().live;
        free(p);
    }
}
inline void *AllocEx(u32 size, const char *, u32)
{
    return Alloc(size);
}
inline void ReleaseEx(void *p, const char *, u32)
{
    Release(p);
}

}  // namespace acmtest
