// Replaces malloc and its siblings with counting forwards to the C library.
#include "bench_heap_calls.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void *__libc_memalign(size_t, size_t);

namespace nuvi {
namespace bench {
namespace {

std::atomic<HeapAskerOf> g_classify{nullptr};
std::atomic<bool> g_everywhere{false};
thread_local bool t_counting = false;
thread_local bool t_inside = false;
std::atomic<unsigned long> g_calls[kHeapAskers];

// caller is where the hook returns to: the frames above it are the hook's.
int AskerOf(void *const *frames, int n, void *caller, HeapAskerOf classify)
{
    int first = 0;
    while (first < n && frames[first] != caller) {
        ++first;
    }
    for (int i = first; i < n; ++i) {
        Dl_info info;
        if (dladdr(frames[i], &info) == 0 || info.dli_fname == nullptr) {
            continue;
        }
        const char *name = std::strrchr(info.dli_fname, '/');
        name = name != nullptr ? name + 1 : info.dli_fname;
        if (std::strncmp(name, "libstdc++", 9) == 0 || std::strncmp(name, "libc.so", 7) == 0) {
            continue;
        }
        return classify(name);
    }
    return classify("");
}

void Count(void *caller)
{
    if ((!t_counting && !g_everywhere.load(std::memory_order_relaxed)) || t_inside) {
        return;
    }
    HeapAskerOf classify = g_classify.load(std::memory_order_relaxed);
    if (classify == nullptr) {
        return;
    }
    t_inside = true;  // backtrace and dladdr may allocate
    void *frames[10];
    const int n = backtrace(frames, 10);
    const int asker = AskerOf(frames, n, caller, classify);
    if (asker >= 0 && asker < kHeapAskers) {
        g_calls[asker].fetch_add(1, std::memory_order_relaxed);
    }
    t_inside = false;
}

}  // namespace

void SetHeapAskers(HeapAskerOf classify) { g_classify.store(classify); }
void CountHeapCallsOnThisThread(bool on) { t_counting = on; }
void CountHeapCallsEverywhere(bool on) { g_everywhere.store(on, std::memory_order_relaxed); }
unsigned long HeapCalls(int asker) { return asker >= 0 && asker < kHeapAskers ? g_calls[asker].load() : 0; }

void ResetHeapCalls()
{
    for (std::atomic<unsigned long> &c : g_calls) {
        c.store(0);
    }
}

}  // namespace bench
}  // namespace nuvi

extern "C" void *malloc(size_t n)
{
    nuvi::bench::Count(__builtin_return_address(0));
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t n, size_t size)
{
    nuvi::bench::Count(__builtin_return_address(0));
    return __libc_calloc(n, size);
}
extern "C" void *realloc(void *p, size_t n)
{
    nuvi::bench::Count(__builtin_return_address(0));
    return __libc_realloc(p, n);
}
extern "C" void *memalign(size_t align, size_t n)
{
    nuvi::bench::Count(__builtin_return_address(0));
    return __libc_memalign(align, n);
}
extern "C" void *aligned_alloc(size_t align, size_t n)
{
    nuvi::bench::Count(__builtin_return_address(0));
    return __libc_memalign(align, n);
}
extern "C" int posix_memalign(void **out, size_t align, size_t n)
{
    nuvi::bench::Count(__builtin_return_address(0));
    *out = __libc_memalign(align, n);
    return *out != nullptr ? 0 : ENOMEM;
}
