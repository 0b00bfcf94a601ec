/* Shared by the time library and its tests. */
#ifndef OS_TIME_INTERNAL_H
#define OS_TIME_INTERNAL_H

#include <time.h>

#include "nuvi_base.h"

/* Milliseconds of a monotonic reading, cut to 32 bits (wraps after about 49.7 days). */
static inline u32 OsRunTimeFromTimespec(const struct timespec *mono)
{
    return (u32)((u64)mono->tv_sec * 1000u + (u64)mono->tv_nsec / 1000000u);
}

#endif
