/*
 * Record helpers of the configuration protocol: filling and copying keys,
 * values, items and collections, and turning value texts into numbers. The
 * client uses them on its own records; the server has them compiled in.
 */
#include <errno.h>
#include <inttypes.h>
#include <stdlib.h>
#include <string.h>

#include "config_internal.h"
#include "secbnd.h"

/* Fills, copies and parses fixed-size records, with 0 for success and this all-ones value for a
   refused argument; a failed secure copy passes its own status through instead. The number setters
   format digits and hand them to the text setter, so its bounds hold for them too. Copies nest:
   collections copy each collection, which copies each indexed value, and the first failure stops
   the loop with earlier elements already written. Parsing checks the characters first, converts
   through one signed 64-bit routine, then narrows to the result type. */
#define ERR NUVI_OM_CONFIG_HELPER_ERR

/* Accepts 1 to 127 characters. An empty or overlong text is refused before the key is touched. */
u32 NuviOmConfigcopyStr2Key(NuviOmConfigKey *key, const char *text)
{
    if (key == NULL || text == NULL) {
        CFG_HELPER_LOG(CFG_RECORD_FILE, "NuviOmConfigcopyStr2Key param is null");
        return ERR;
    }
    /* The bounded scan returns 128 when no NUL lies within the first 128 bytes, so an overlong
       text is detected without reading further. */
    size_t len = strnlen(text, NUVI_OM_CONFIG_KEY_SIZE);
    if (len == 0 || len >= NUVI_OM_CONFIG_KEY_SIZE) {
        return ERR;
    }
    /* The extra byte is the terminating NUL, which the scan has already found inside the field
       size. */
    errno_t rc = memcpy_s(key->name, sizeof(key->name), text, len + 1);
    if (rc != 0) {
        return (u32)rc;
    }
    key->length = (u8)len;
    return 0;
}

/* Unlike a key, a value may be empty: "" stores a lone NUL and length 0. The longest accepted text
   has 1023 characters. */
u32 NuviOmConfigcopyStr2Val(NuviOmConfigVal *value, const char *text)
{
    if (value == NULL || text == NULL) {
        CFG_HELPER_LOG(CFG_RECORD_FILE, "NuviOmConfigcopyStr2Val param is null");
        return ERR;
    }
    size_t len = strnlen(text, NUVI_OM_CONFIG_VAL_SIZE);
    if (len >= NUVI_OM_CONFIG_VAL_SIZE) {
        return ERR;
    }
    errno_t rc = memcpy_s(value->text, sizeof(value->text), text, len + 1);
    if (rc != 0) {
        return (u32)rc;
    }
    value->length = (u32)len;
    return 0;
}

u32 NuviOmConfigsetUintValue(NuviOmConfigVal *value, u64 number)
{
    if (value == NULL) {
        CFG_HELPER_LOG(CFG_RECORD_FILE, "NuviOmConfigsetUintValue param is null");
        return ERR;
    }
    /* The longest u64 has 20 digits, so the formatted number plus its NUL fits easily. */
    char buf[NUVI_OM_CONFIG_VAL_SIZE];
    if (sprintf_s(buf, sizeof(buf), "%llu", (unsigned long long)number) < 0) {
        return ERR;
    }
    return NuviOmConfigcopyStr2Val(value, buf);
}

u32 NuviOmConfigsetIntValue(NuviOmConfigVal *value, i64 number)
{
    if (value == NULL) {
        CFG_HELPER_LOG(CFG_RECORD_FILE, "NuviOmConfigsetIntValue param is null");
        return ERR;
    }
    char buf[NUVI_OM_CONFIG_VAL_SIZE];
    if (sprintf_s(buf, sizeof(buf), "%lld", (long long)number) < 0) {
        return ERR;
    }
    return NuviOmConfigcopyStr2Val(value, buf);
}

/* Trusts the stored length to decide how much to copy: a length of 5 copies 6 bytes, the last
   being the NUL. */
u32 NuviOmConfigcopyKey(NuviOmConfigKey *dst, const NuviOmConfigKey *src)
{
    if (dst == NULL || src == NULL) {
        CFG_HELPER_LOG(CFG_RECORD_FILE, "NuviOmConfigcopyKey param is null");
        return ERR;
    }
    size_t count = (size_t)src->length + 1;
    /* A u8 length can reach 255, which would ask for 256 bytes from a 128-byte field; the clamp
       keeps both the read and the write inside it. */
    if (count > sizeof(dst->name)) {
        count = sizeof(dst->name);
    }
    errno_t rc = memcpy_s(dst->name, sizeof(dst->name), src->name, count);
    if (rc != 0) {
        return (u32)rc;
    }
    /* After a clamped copy the last byte may be ordinary text, so termination is forced here. */
    dst->name[sizeof(dst->name) - 1] = '\0';
    dst->length = src->length;
    return 0;
}

u32 NuviOmConfigcopyVal(NuviOmConfigVal *dst, const NuviOmConfigVal *src)
{
    if (dst == NULL || src == NULL) {
        CFG_HELPER_LOG(CFG_RECORD_FILE, "NuviOmConfigcopyVal param is null");
        return ERR;
    }
    /* The source may come from the wire: never read past its text field. */
    size_t count = src->length < sizeof(src->text) ? src->length : sizeof(src->text);
    /* Stops at the first NUL or after count characters and terminates the result. A source that
       fills all 1024 bytes without a NUL leaves no room for the terminator, so the copy fails. */
    errno_t rc = strncpy_s(dst->text, sizeof(dst->text), src->text, count);
    if (rc != 0) {
        CFG_HELPER_LOG(CFG_RECORD_FILE, "ConfigcopyVal strncpy_s failed, ret = %d", (int)rc);
        dst->length = 0;
        return (u32)rc;
    }
    /* Measured again rather than taken from the source: a claimed length of 10 over the text "abc"
       is stored as 3. */
    dst->length = (u32)strlen(dst->text);
    return 0;
}

u32 NuviOmConfigcopyItem(NuviOmConfigItem *dst, const NuviOmConfigItem *src)
{
    if (dst == NULL || src == NULL) {
        CFG_HELPER_LOG(CFG_RECORD_FILE, "NuviOmConfigcopyItem param is null");
        return ERR;
    }
    /* The key goes first, so when the value copy fails the destination already holds the new key. */
    u32 rc = NuviOmConfigcopyKey(&dst->key, &src->key);
    if (rc != 0) {
        return rc;
    }
    return NuviOmConfigcopyVal(&dst->value, &src->value);
}

u32 NuviOmConfigcopyValWithIndex(NuviOmConfigValWithIndex *dst, const NuviOmConfigValWithIndex *src)
{
    if (dst == NULL || src == NULL) {
        CFG_HELPER_LOG(CFG_RECORD_FILE, "NuviOmConfigcopyValWithIndex param is null");
        return ERR;
    }
    u32 rc = NuviOmConfigcopyVal(&dst->value, &src->value);
    /* The index is set even if the value copy failed; callers must go by the returned status. */
    dst->index = src->index;
    return rc;
}

/* The caller provides dst->values with room for src->valueCount elements; nothing is allocated
   here and the capacity cannot be checked. dst->values must be non-null even for a source without
   values. */
u32 NuviOmConfigcopyCollection(NuviOmConfigCollection *dst, const NuviOmConfigCollection *src)
{
    if (dst == NULL || src == NULL || dst->values == NULL) {
        CFG_HELPER_LOG(CFG_RECORD_FILE, "NuviOmConfigcopyCollection param is null");
        return ERR;
    }
    if (src->valueCount > 0 && src->values == NULL) {
        return ERR;
    }
    /* The name must hold a NUL within its 128 bytes, otherwise the collection is refused before
       anything is written. */
    size_t len = strnlen(src->name, sizeof(src->name));
    if (len >= sizeof(src->name)) {
        return ERR;
    }
    errno_t rc = memcpy_s(dst->name, sizeof(dst->name), src->name, len + 1);
    if (rc != 0) {
        return (u32)rc;
    }
    dst->length = src->length;
    dst->valueCount = src->valueCount;
    for (u32 i = 0; i < src->valueCount; i++) {
        u32 st = NuviOmConfigcopyValWithIndex(&dst->values[i], &src->values[i]);
        if (st != 0) {
            return st;
        }
    }
    return 0;
}

/* Needs room for count entries in dst, each with its own values array already attached. A count of
   0 is refused, although a single collection with no values copies fine. */
u32 NuviOmConfigcopyCollections(NuviOmConfigCollections *dst, u32 count, const NuviOmConfigCollection *src)
{
    if (dst == NULL || src == NULL || dst->entries == NULL) {
        CFG_HELPER_LOG(CFG_RECORD_FILE, "NuviOmConfigcopyCollections param is null");
        return ERR;
    }
    if (count == 0) {
        return ERR;
    }
    dst->count = count;
    for (u32 i = 0; i < count; i++) {
        u32 st = NuviOmConfigcopyCollection(&dst->entries[i], &src[i]);
        if (st != 0) {
            return st;
        }
    }
    return 0;
}

static bool IsDecimal(char c)
{
    return c >= '0' && c <= '9';
}

/* Returns 0 when the text is numeric, so the result must not be read as a boolean. A lone "+" or
   "-" passes here when signs are allowed; the conversion step rejects it later because it finds no
   digits. */
u32 IsDig(const char *text, bool signAllowed)
{
    if (text == NULL) {
        CFG_HELPER_LOG(CFG_RECORD_FILE, "IsDig param is null");
        return ERR;
    }
    if (text[0] == '\0') {
        return ERR;
    }
    if (!IsDecimal(text[0]) && !(signAllowed && (text[0] == '+' || text[0] == '-'))) {
        return ERR;
    }
    for (const char *p = text + 1; *p != '\0'; p++) {
        if (!IsDecimal(*p)) {
            return ERR;
        }
    }
    return 0;
}

/* The output is written before the checks, so it can change even when the call fails. Signed
   results travel as their 64-bit two's complement pattern: "-1" becomes 0xFFFFFFFFFFFFFFFF. */
u32 NuviConfigStrToIntValue(const char *text, u64 *value)
{
    if (text == NULL || value == NULL) {
        CFG_HELPER_LOG(CFG_COMMON_FILE, "ptr is null");
        return ERR;
    }
    char *end = NULL;
    /* strtoll leaves errno alone on success, so a stale ERANGE from an earlier call would
       otherwise look like an overflow. */
    errno = 0;
    long long n = strtoll(text, &end, 10);
    *value = (u64)n;
    /* Catches text without any digits as well as trailing characters, such as "12x". */
    if (end == text || *end != '\0') {
        CFG_HELPER_LOG(CFG_COMMON_FILE, "invalid str = %s.", text);
        return ERR;
    }
    /* strtoll reports a number outside the signed 64-bit range only through errno, while returning
       the nearest limit. */
    if (errno == ERANGE) {
        CFG_HELPER_LOG(CFG_COMMON_FILE, "Overflow condition occurred.str = %s.", text);
        return ERR;
    }
    return 0;
}

/* Checks and converts; the caller keeps the low bits it needs. */
static u32 Str2Number(const char *func, const void *result, const char *text, bool signAllowed, u64 *out)
{
    if (result == NULL) {
        CFG_HELPER_LOG(CFG_RECORD_FILE, "%s param is null", func);
        return ERR;
    }
    /* Needed before the conversion because strtoll itself would skip leading blanks and accept a
       sign. It also covers a null text. */
    if (IsDig(text, signAllowed) != 0) {
        return ERR;
    }
    if (NuviConfigStrToIntValue(text, out) != 0) {
        CFG_HELPER_LOG(CFG_RECORD_FILE, "NuviConfigStrToIntValue failed.");
        return ERR;
    }
    return 0;
}

/* Keeps the low 8 bits: "300" yields 44. Parsing into a local first leaves the caller's result
   unchanged on failure, as in the other typed parsers. */
u32 NuviOmConfigstr2U8Value(u8 *result, const char *text)
{
    u64 v = 0;
    u32 rc = Str2Number(__func__, result, text, false, &v);
    if (rc == 0) {
        *result = (u8)v;
    }
    return rc;
}

/* Keeps the low 32 bits, so "4294967297" yields 1. */
u32 NuviOmConfigstr2U32Value(u32 *result, const char *text)
{
    u64 v = 0;
    u32 rc = Str2Number(__func__, result, text, false, &v);
    if (rc == 0) {
        *result = (u32)v;
    }
    return rc;
}

/* Takes the low 32 bits and reads them as signed: "-1" stays -1, and "4294967295" also gives -1. */
u32 NuviOmConfigstr2I32Value(i32 *result, const char *text)
{
    u64 v = 0;
    u32 rc = Str2Number(__func__, result, text, true, &v);
    if (rc == 0) {
        *result = (i32)(u32)v;
    }
    return rc;
}

u32 NuviOmConfigstr2U64Value(u64 *result, const char *text)
{
    u64 v = 0;
    u32 rc = Str2Number(__func__, result, text, false, &v);
    if (rc == 0) {
        *result = v;
    }
    return rc;
}

u32 NuviOmConfigstr2I64Value(i64 *result, const char *text)
{
    u64 v = 0;
    u32 rc = Str2Number(__func__, result, text, true, &v);
    if (rc == 0) {
        *result = (i64)v;
    }
    return rc;
}
