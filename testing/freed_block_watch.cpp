#include "freed_block_watch.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
std::atomic<bool> g_watchFrees{false};
const char *g_watchedText = nullptr;  // set before g_watchFrees
std::atomic<int> g_freedWithText{0};

void CheckFreed(void *p)
{
    if (p == nullptr || !g_watchFrees.load()) {
        return;
    }
    size_t size = malloc_usable_size(p);
    size_t len = std::strlen(g_watchedText);
    if (size >= len && memmem(p, size, g_watchedText, len) != nullptr) {
        g_freedWithText.fetch_add(1);
    }
}
}  // namespace

__attribute__((noinline)) void *operator new(size_t size)
{
    void *p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
__attribute__((noinline)) void operator delete(void *p) noexcept
{
    CheckFreed(p);
    std::free(p);
}
void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void *p, size_t) noexcept
{
    ::operator delete(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept
{
    ::operator delete(p);
}

namespace nuvi {
namespace testing {

int FreedBlocksHolding(const char *text, const std::function<void()> &fn)
{
    g_freedWithText.store(0);
    g_watchedText = text;
    g_watchFrees.store(true);
    fn();
    g_watchFrees.store(false);
    return g_freedWithText.load();
}

}  // namespace testing
}  // namespace nuvi
