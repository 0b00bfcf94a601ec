/*
 * The board memory library, loaded by name ("libnuvi_bsp_mmz.so") and used
 * through two C symbols. Blocks are page-aligned.
 */
#ifndef BSP_MMZ_H
#define BSP_MMZ_H

#include <stddef.h>

#define BSP_MMZ_LIBRARY "libnuvi_bsp_mmz.so"
#define BSP_MSC_MALLOC_NAME "BspMscMalloc"
#define BSP_MSC_FREE_NAME "BspMscFree"

/* 1 or more: success, the block's address in *out. 0 for size 0, a null out
 * or no memory; *out is then left alone. */
typedef int (*BspMscMallocFn)(size_t size, void **out);
/* A null address is ignored. */
typedef void (*BspMscFreeFn)(void *address);

#endif /* BSP_MMZ_H */
