// Counting of operator new calls made by the calling thread.
#ifndef ALLOC_COUNT_H
#define ALLOC_COUNT_H

#include <stddef.h>

void AllocCountStart();
// The number of allocations since AllocCountStart.
size_t AllocCountStop();

#endif  // ALLOC_COUNT_H
