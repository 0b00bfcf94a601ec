// Replaces the global operator new of the test program to count the
// allocations of one thread while counting is on.
#include "alloc_count.h"

#include <cstdlib>
#include <new>

// Counts through a flag and a counter held per thread, so allocations of other threads stay out of
// the result; the array forms of operator new forward to the scalar ones, so one new[] counts
// once.
static thread_local bool t_counting = false;
static thread_local size_t t_allocs = 0;

void AllocCountStart()
{
    t_allocs = 0;
    t_counting = true;
}

size_t AllocCountStop()
{
    t_counting = false;
    return t_allocs;
}

void* operator new(size_t size)
{
    if (t_counting) {
        // Counted before malloc, so an allocation that then fails is in the number too.
        t_allocs++;
    }
    // malloc(0) may return null, which would be taken for exhaustion and throw.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void* operator new[](size_t size)
{
    return operator new(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    if (t_counting) {
        t_allocs++;
    }
    return std::malloc(size == 0 ? 1 : size);
}

void* operator new[](size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
