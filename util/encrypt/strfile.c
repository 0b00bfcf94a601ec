/*
 * String files: one append interface over a growing memory buffer or a
 * file stream. Memory buffers are wiped before they are released, since the
 * HTTP client builds authorization lines in them.
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <openssl/crypto.h>

#include "nuvi_common.h"
#include "nuvi_strfile.h"
#include "os_mem.h"
#include "secbnd.h"

#define SF_TAG "strfile.c"

struct NuviStrFile {
    u32 kind;
    u32 length;
    union {
        char *buf;
        FILE *fp;
    } u;
    u32 capacity;
    u32 allocated; /* bytes really held by buf, for the wipe */
};

static void *SfAlloc(u32 size)
{
    return OsMemMallocSetCharMon(size, 0, 0, 0, __LINE__, SF_TAG);
}

static void SfFree(void *p)
{
    (void)OSMemTypeFreeMon(p, 0, 0, __LINE__, SF_TAG);
}

static void WipeAndFree(char *buf, u32 allocated)
{
    if (buf != NULL) {
        OPENSSL_cleanse(buf, allocated);
        SfFree(buf);
    }
}

NUVI_API NuviStrFile *NUVI_STRFILEOpen(u32 capacity)
{
    if (capacity == 0) {
        capacity = NUVI_STRFILE_DEFAULT_CAPACITY;
    }
    NuviStrFile *sf = SfAlloc(sizeof(*sf));
    if (sf == NULL) {
        return NULL;
    }
    sf->u.buf = SfAlloc(capacity);
    if (sf->u.buf == NULL) {
        SfFree(sf);
        return NULL;
    }
    sf->kind = NUVI_STRFILE_KIND_MEMORY;
    sf->capacity = capacity;
    sf->allocated = capacity;
    return sf;
}

NUVI_API NuviStrFile *NUVI_STRFILEOpenEx(char *text, u32 flag)
{
    if (text == NULL || flag == 0) {
        return NULL;
    }
    size_t len = strlen(text);
    if (len >= 0x7fffffffu) {
        return NULL;
    }
    NuviStrFile *sf = SfAlloc(sizeof(*sf));
    if (sf == NULL) {
        return NULL;
    }
    sf->kind = NUVI_STRFILE_KIND_MEMORY;
    sf->length = (u32)len;
    sf->u.buf = text;
    sf->capacity = 0;
    sf->allocated = (u32)len + 1;
    return sf;
}

NUVI_API NuviStrFile *NUVI_STRFILEFOpen(const char *path)
{
    if (path == NULL) {
        return NULL;
    }
    FILE *fp = PLOV_Fopen(path, "wb");
    if (fp == NULL) {
        return NULL;
    }
    NuviStrFile *sf = SfAlloc(sizeof(*sf));
    if (sf == NULL) {
        (void)PLOV_Fclose(fp);
        return NULL;
    }
    sf->kind = NUVI_STRFILE_KIND_FILE;
    sf->u.fp = fp;
    return sf;
}

static u32 Room(const NuviStrFile *sf)
{
    return sf->capacity > sf->length ? sf->capacity - sf->length : 0;
}

/* Raises the capacity in steps of 256 until need more bytes fit after the
 * text; the written text is kept. 0 on success. */
static int Grow(NuviStrFile *sf, u32 need)
{
    u64 target = sf->capacity;
    while (target <= (u64)sf->length + need) {
        target += NUVI_STRFILE_GROW_STEP;
    }
    if (target > 0x7fffffffu) {
        return 1;
    }
    char *bigger = SfAlloc((u32)target);
    if (bigger == NULL) {
        return 1;
    }
    if (sf->length > 0 && memcpy_s(bigger, (size_t)target, sf->u.buf, sf->length) != 0) {
        SfFree(bigger);
        return 1;
    }
    WipeAndFree(sf->u.buf, sf->allocated);
    sf->u.buf = bigger;
    sf->capacity = (u32)target;
    sf->allocated = (u32)target;
    return 0;
}

NUVI_API i32 NUVI_STRFILEPrintf(NuviStrFile *sf, const char *fmt, ...)
{
    if (sf == NULL || fmt == NULL) {
        return 0;
    }
    va_list ap;
    if (sf->kind == NUVI_STRFILE_KIND_FILE) {
        va_start(ap, fmt);
        int n = vfprintf(sf->u.fp, fmt, ap);
        va_end(ap);
        if (n <= 0) {
            return 0;
        }
        sf->length += (u32)n;
        return n;
    }
    if (sf->kind != NUVI_STRFILE_KIND_MEMORY) {
        return 0;
    }
    va_start(ap, fmt);
    int need = vsnprintf(NULL, 0, fmt, ap); /* measures only */
    va_end(ap);
    if (need < 0) {
        return 0;
    }
    if ((u32)need >= Room(sf) && Grow(sf, (u32)need) != 0) {
        return 0;
    }
    va_start(ap, fmt);
    int n = vsprintf_s(sf->u.buf + sf->length, Room(sf), fmt, ap);
    va_end(ap);
    if (n < 0) {
        return 0;
    }
    sf->length += (u32)n;
    return n;
}

NUVI_API i32 NUVI_STRFILEWriteBin(NuviStrFile *sf, const void *data, u32 len)
{
    if (sf == NULL || data == NULL) {
        return 0;
    }
    if (sf->kind == NUVI_STRFILE_KIND_FILE) {
        if (len == 0) {
            return 1;
        }
        if (PLOV_Fwrite(data, len, 1, sf->u.fp) != 1) {
            return 0;
        }
        sf->length += len;
        return 1;
    }
    if (sf->kind != NUVI_STRFILE_KIND_MEMORY) {
        return 1;
    }
    if (len >= Room(sf) || memcpy_s(sf->u.buf + sf->length, Room(sf), data, len) != 0) {
        return 0;
    }
    sf->length += len;
    return 1;
}

NUVI_API i32 NUVI_STRFILEReSize(NuviStrFile *sf, u32 size)
{
    if (sf == NULL || sf->kind != NUVI_STRFILE_KIND_MEMORY) {
        return 1;
    }
    WipeAndFree(sf->u.buf, sf->allocated);
    sf->u.buf = size == 0 ? NULL : SfAlloc(size);
    sf->length = 0;
    if (sf->u.buf == NULL) {
        sf->capacity = 0;
        sf->allocated = 0;
        return 0;
    }
    sf->capacity = size;
    sf->allocated = size;
    return 1;
}

NUVI_API u32 NUVI_STRFILETell(const NuviStrFile *sf)
{
    return sf == NULL ? 0u : sf->length;
}

NUVI_API char *NUVI_STRFILEBuffer(const NuviStrFile *sf)
{
    return sf == NULL || sf->kind != NUVI_STRFILE_KIND_MEMORY ? NULL : sf->u.buf;
}

NUVI_API i32 NUVI_STRFILEFlush(NuviStrFile *sf)
{
    if (sf == NULL) {
        return 0;
    }
    if (sf->kind == NUVI_STRFILE_KIND_FILE) {
        return PLOV_Fflush(sf->u.fp);
    }
    sf->length = 0;
    return 0;
}

NUVI_API void NUVI_STRFILEClose(NuviStrFile *sf)
{
    if (sf == NULL) {
        return;
    }
    if (sf->kind == NUVI_STRFILE_KIND_FILE) {
        (void)PLOV_Fclose(sf->u.fp);
    } else {
        WipeAndFree(sf->u.buf, sf->allocated);
    }
    SfFree(sf);
}
