/*
 * Test stand-in for the special memory library: counts calls, hands out
 * memory full of junk and can hand it out off a page boundary. It keeps a
 * table of its live blocks, as a memory pool would, so a block that is never
 * handed back stays owned. Tests put it beside a copy of libnuvi_os_mem.so
 * under the library's real file name.
 */
#define _POSIX_C_SOURCE 200809L
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "nuvi_base.h"

#define JUNK 0xa5
#define MAX_BLOCKS 256

typedef struct {
    void *base;
    void *user;
} Block;

static Block s_blocks[MAX_BLOCKS];
static int s_mallocs;
static int s_frees;
static void *s_lastFreed;
static size_t s_shift;

NUVI_API int BspMscMalloc(size_t size, void **out);
NUVI_API void BspMscFree(void *address);
NUVI_API int TestBspMallocCount(void);
NUVI_API int TestBspFreeCount(void);
NUVI_API void *TestBspLastFreed(void);
NUVI_API void TestBspShift(size_t bytes);

int BspMscMalloc(size_t size, void **out)
{
    Block *slot = NULL;
    for (int i = 0; i < MAX_BLOCKS && slot == NULL; ++i) {
        if (s_blocks[i].base == NULL) {
            slot = &s_blocks[i];
        }
    }
    void *base = NULL;
    if (size == 0 || out == NULL || slot == NULL ||
        posix_memalign(&base, (size_t)sysconf(_SC_PAGESIZE), size + s_shift) != 0) {
        return 0;
    }
    memset(base, JUNK, size + s_shift);
    slot->base = base;
    slot->user = (char *)base + s_shift;
    s_mallocs++;
    *out = slot->user;
    return 1;
}

void BspMscFree(void *address)
{
    s_frees++;
    s_lastFreed = address;
    for (int i = 0; i < MAX_BLOCKS; ++i) {
        if (address != NULL && s_blocks[i].user == address) {
            free(s_blocks[i].base);
            s_blocks[i].base = NULL;
            s_blocks[i].user = NULL;
            return;
        }
    }
}

int TestBspMallocCount(void)
{
    return s_mallocs;
}

int TestBspFreeCount(void)
{
    return s_frees;
}

void *TestBspLastFreed(void)
{
    return s_lastFreed;
}

void TestBspShift(size_t bytes)
{
    s_shift = bytes;
}
