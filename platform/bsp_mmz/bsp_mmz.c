/*
 * Board memory stand-in: page-aligned blocks from the heap. Loaded by name
 * by the memory module, which puts guard pages inside the blocks, so every
 * block starts on a page boundary.
 */
#define _POSIX_C_SOURCE 200809L
#include "bsp_mmz.h"

#include <stdlib.h>
#include <unistd.h>

#include "nuvi_base.h"

NUVI_API int BspMscMalloc(size_t size, void **out);
NUVI_API void BspMscFree(void *address);

int BspMscMalloc(size_t size, void **out)
{
    if (size == 0 || out == NULL) {
        return 0;
    }
    long page = sysconf(_SC_PAGESIZE);
    void *block = NULL;
    if (posix_memalign(&block, page > 0 ? (size_t)page : 4096, size) != 0) {
        return 0;
    }
    *out = block;
    return 1;
}

void BspMscFree(void *address)
{
    free(address);
}
