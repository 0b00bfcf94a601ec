/*
 * Fixed-width integer names and the export macro of every Pontivar library.
 * Symbols are hidden by default; a library exports its API with NUVI_API.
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

#ifdef __cplusplus
#define NUVI_EXTERN_C_BEGIN extern "C" {
#define NUVI_EXTERN_C_END }
#else
#define NUVI_EXTERN_C_BEGIN
#define NUVI_EXTERN_C_END
#endif

#endif /* NUVI_BASE_H */
