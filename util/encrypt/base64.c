/*
 * Base64 with an allocated, zero-terminated result. Encoding writes the
 * standard alphabet with padding; decoding also takes the URL-safe "-" and
 * "_" and skips padding, line breaks and zero bytes, so wrapped and unpadded
 * texts decode alike.
 */
#include <pthread.h>
#include <stddef.h>
#include <string.h>

#include "nuvi_encrypt.h"
#include "os_mem.h"

/* Turns bytes into base64 text and back through look-up tables that are filled on first use and
   shared by all threads. Both directions clear *out first, allocate a worst-case buffer, fill it
   and hand it over only on success; the caller then owns it until NUVI_BASE64Free. Since 0 means
   failure, empty input and input that decodes to no bytes count as failures too. */
#define B64_TAG "base64.c"

static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/* Value of a significant character, -1 for one to skip, -2 for a foreign one. */
static signed char g_decode[256];
static int g_decodeReady;

static void BuildDecodeTable(void)
{
    /* Filled locally and published entry by entry; the release store of g_decodeReady comes last,
       so a reader that sees 1 sees a full table. Two threads may both build it, which is harmless
       because they store equal values. */
    signed char table[256];
    for (int i = 0; i < 256; i++) {
        table[i] = -2;
    }
    for (int i = 0; i < 64; i++) {
        table[(unsigned char)kAlphabet[i]] = (signed char)i;
    }
    table['-'] = 62;
    table['_'] = 63;
    table['='] = -1;
    table['\r'] = -1;
    table['\n'] = -1;
    table[0] = -1;
    for (int i = 0; i < 256; i++) {
        __atomic_store_n(&g_decode[i], table[i], __ATOMIC_RELAXED);
    }
    __atomic_store_n(&g_decodeReady, 1, __ATOMIC_RELEASE);
}

/* The two characters of each 12-bit value: a whole 3-byte group is two
 * look-ups. Built once, on the first encode. */
static char g_pairs[4096][2];
static pthread_once_t g_pairsOnce = PTHREAD_ONCE_INIT;

static void BuildPairTable(void)
{
    for (int i = 0; i < 4096; i++) {
        g_pairs[i][0] = kAlphabet[i >> 6];
        g_pairs[i][1] = kAlphabet[i & 63];
    }
}

NUVI_API i32 NUVI_BASE64Encode(const void *data, u32 len, char **out)
{
    if (out == NULL) {
        return 0;
    }
    *out = NULL;
    if (data == NULL || len == 0) {
        return 0;
    }
    /* Covers the rounded-up groups and the zero: 4 bytes give 5 + 5 = 10 for the 9 needed. The
       64-bit product cannot wrap, and the limit below keeps the length within i32. */
    u64 size = 4ull * len / 3 + 5;
    if (size > 0x7fffffffull) {
        return 0;
    }
    char *text = OSMemTypeMallocMon((u32)size, 0, 0, __LINE__, B64_TAG);
    if (text == NULL) {
        return 0;
    }
    (void)pthread_once(&g_pairsOnce, BuildPairTable);
    const u8 *in = data;
    u32 i = 0;
    u32 o = 0;
    for (; i + 3 <= len; i += 3) {
        /* "Man" is 0x4d616e: the upper half 0x4d6 looks up "TW", the lower half 0x16e "Fu". */
        u32 v = ((u32)in[i] << 16) | ((u32)in[i + 1] << 8) | in[i + 2];
        memcpy(text + o, g_pairs[v >> 12], 2);
        memcpy(text + o + 2, g_pairs[v & 0xfff], 2);
        o += 4;
    }
    if (len - i == 1) {
        u32 v = (u32)in[i] << 16;
        text[o++] = kAlphabet[(v >> 18) & 63];
        text[o++] = kAlphabet[(v >> 12) & 63];
        text[o++] = '=';
        text[o++] = '=';
    } else if (len - i == 2) {
        u32 v = ((u32)in[i] << 16) | ((u32)in[i + 1] << 8);
        text[o++] = kAlphabet[(v >> 18) & 63];
        text[o++] = kAlphabet[(v >> 12) & 63];
        text[o++] = kAlphabet[(v >> 6) & 63];
        text[o++] = '=';
    }
    text[o] = '\0';
    *out = text;
    return (i32)o;
}

NUVI_API i32 NUVI_BASE64Decode(const char *text, u32 len, char **out)
{
    if (out == NULL) {
        return 0;
    }
    *out = NULL;
    if (text == NULL || len == 0) {
        return 0;
    }
    if (!__atomic_load_n(&g_decodeReady, __ATOMIC_ACQUIRE)) {
        BuildDecodeTable();
    }
    /* Sized as if every character were significant; multiplying after the division keeps 3 * len
       from wrapping. */
    u8 *buf = OSMemTypeMallocMon(3u * (len / 4) + 3u * (len % 4) / 4 + 4u, 0, 0, __LINE__, B64_TAG);
    if (buf == NULL) {
        return 0;
    }
    u32 o = 0;
    u32 group = 0;
    u32 have = 0;
    for (u32 i = 0; i < len; i++) {
        signed char v = __atomic_load_n(&g_decode[(unsigned char)text[i]], __ATOMIC_RELAXED);
        if (v == -1) {
            continue;
        }
        if (v < 0) {
            OsMemFree(buf);
            return 0;
        }
        group = (group << 6) | (u32)v;
        if (++have == 4) {
            buf[o++] = (u8)(group >> 16);
            buf[o++] = (u8)(group >> 8);
            buf[o++] = (u8)group;
            group = 0;
            have = 0;
        }
    }
    /* Leftover bits below a whole byte are dropped: "TWE" holds 18 bits and gives "Ma", "TQ" holds
       12 and gives "M". A single leftover character gives nothing. */
    if (have == 3) {
        buf[o++] = (u8)(group >> 10);
        buf[o++] = (u8)(group >> 2);
    } else if (have == 2) {
        buf[o++] = (u8)(group >> 4);
    }
    if (o == 0) {
        OsMemFree(buf);
        return 0;
    }
    buf[o] = 0;
    *out = (char *)buf;
    return (i32)o;
}

NUVI_API void NUVI_BASE64Free(char **p)
{
    if (p == NULL || *p == NULL) {
        return;
    }
    (void)OSMemTypeFreeMon(*p, 0, 0, __LINE__, B64_TAG);
    *p = NULL;
}
