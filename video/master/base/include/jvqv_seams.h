/*
 * The records of function pointers through which a folder calls a
 * neighbour that a test may replace: a test's record is put in use entry by
 * entry, a null entry keeping its default. C++ only.
 */
#ifndef JVQV_SEAMS_H
#define JVQV_SEAMS_H

#include <cstddef>
#include <cstring>

namespace jvqv {

// Fills `out` from `given`, taking the default for each null entry.
template <typename T>
void FillSeams(T &out, const T &given, const T &defaults)
{
    using Entry = void (*)(void);
    static_assert(sizeof(T) % sizeof(Entry) == 0, "records of plain function pointers");
    constexpr size_t kCount = sizeof(T) / sizeof(Entry);
    Entry to[kCount];
    Entry from[kCount];
    Entry fallback[kCount];
    std::memcpy(from, &given, sizeof(from));
    std::memcpy(fallback, &defaults, sizeof(fallback));
    for (size_t i = 0; i < kCount; i++) {
        to[i] = from[i] != nullptr ? from[i] : fallback[i];
    }
    std::memcpy(&out, to, sizeof(out));
}

}  // namespace jvqv

#endif
