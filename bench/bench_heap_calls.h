// Heap calls counted while a bench asks, by who asked: the first library on
// the stack outside the C and C++ runtimes, sorted into the bench's own
// groups by a function of the library's file name. Counting can be on for
// the calling thread only or for every thread. The allocation functions are
// replaced in the program that links bench_heap_calls.cpp.
#ifndef NUVI_BENCH_HEAP_CALLS_H
#define NUVI_BENCH_HEAP_CALLS_H

namespace nuvi {
namespace bench {

constexpr int kHeapAskers = 8;

// Group (0 .. kHeapAskers - 1) of a library, by its file name without folder;
// the program itself comes as its own file name.
using HeapAskerOf = int (*)(const char *library);

void SetHeapAskers(HeapAskerOf classify);
void CountHeapCallsOnThisThread(bool on);
void CountHeapCallsEverywhere(bool on);
unsigned long HeapCalls(int asker);
void ResetHeapCalls();

}  // namespace bench
}  // namespace nuvi

#endif
