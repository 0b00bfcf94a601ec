/*
 * Fixed-width integer names, the export macro of every Pontivar library and
 * the pause of spin loops. Symbols are hidden by default; a library exports
 * its API with NUVI_API.
 */
#ifndef NUVI_BASE_H
#define NUVI_BASE_H

#include <stdint.h>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t i8;
typedef int16_t i16;
typedef int32_t i32;
typedef int64_t i64;

#ifdef __cplusplus
#define NUVI_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define NUVI_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#define NUVI_API __attribute__((visibility("default")))

/* A pause inside a spin loop. */
#if defined(__x86_64__) || defined(__i386__)
#define NUVI_CPU_RELAX() __builtin_ia32_pause()
#elif defined(__aarch64__)
#define NUVI_CPU_RELAX() __asm__ __volatile__("yield" ::: "memory")
#else
#define NUVI_CPU_RELAX() ((void)0)
#endif

/* Between two tries of a spin loop on a lock: *pauses pauses, doubling up to
 * NUVI_SPIN_PAUSES_MAX from 1. Each failed try writes the lock's cache line;
 * backing off lets the holder keep it and leave sooner. */
#define NUVI_SPIN_PAUSES_MAX 32
static inline void NuviSpinPause(int *pauses)
{
    for (int k = 0; k < *pauses; k++) {
        NUVI_CPU_RELAX();
    }
    if (*pauses < NUVI_SPIN_PAUSES_MAX) {
        *pauses *= 2;
    }
}

#ifdef __cplusplus
#define NUVI_EXTERN_C_BEGIN extern "C" {
#define NUVI_EXTERN_C_END }
#else
#define NUVI_EXTERN_C_BEGIN
#define NUVI_EXTERN_C_END
#endif

#endif /* NUVI_BASE_H */
