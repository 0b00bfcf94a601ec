/* Common utilities of the projection client: JSON getters, masking of
 * addresses and codes for logs, address checks, text checks. */
#ifndef PC_UTIL_H
#define PC_UTIL_H

#include "nuvi_base.h"

#ifdef __cplusplus
#include <stddef.h>

#include <mutex>
#include <string>

#include <json/value.h>

/* Typed members of a JSON object; 0, or 1 for a missing or mistyped member. */
NUVI_API u32 JsonGetStr(const Json::Value &object, const char *key, u32 keyLen, char *buffer, u32 bufferSize);
NUVI_API u32 JsonGetUint32(const Json::Value &object, const char *key, u32 keyLen, u32 *out);
NUVI_API u32 JsonGetBool(const Json::Value &object, const char *key, u32 keyLen, u32 *out);
/* Parses len bytes of text as strict JSON (no comments, one root value) into root. */
bool JsonParseStrict(const char *text, size_t len, Json::Value *root);
/* A received text (up to its first zero byte, at most length bytes) as a
 * strict JSON object; false, logged ("json string is null" for no text,
 * "json parse failed"), otherwise. */
bool JsonParseReceivedObject(const u8 *body, u32 length, Json::Value *root);
/* The member named key when it is there and not null; null otherwise (also
 * when object is no object). */
const Json::Value *JsonPresentMember(const Json::Value &object, const char *key);
/* One line without indentation. */
std::string JsonCompactText(const Json::Value &root);
/* The styled writer's layout ("key" : value, one member per line, three
 * spaces per level, a final line break), which the endpoint reads. */
std::string JsonStyledText(const Json::Value &root);
/* Held while this library opens an X connection, makes its first extension
 * query on it and closes it (rank PC_LOCK_X_CONNECTION). The X extension
 * libraries keep one record per extension for the whole process, made with
 * the first connection that uses the extension and freed when the last one
 * closes, with no lock of their own: two threads doing this at once write
 * freed memory. */
std::mutex &PcXConnectionLock();
#endif

NUVI_EXTERN_C_BEGIN

#define PC_IP_TYPE_V4 0u
#define PC_IP_TYPE_V6 1u
#define PC_IP_TYPE_BAD 2u
#define PC_MASK_BUF_LEN 40u

NUVI_API u32 GetIPAddressType(const char *text);
/* 0 valid dotted IPv4, else 2. */
NUVI_API u32 JudgeIPV4(const char *text, u32 length);
/* 1 full eight-group IPv6, else 2. */
NUVI_API u32 JudgeIPV6(const char *text, u32 length);
/* Copies text into buffer and masks the copy; 0, or 1 (nothing written). */
NUVI_API u32 MarkIpString(const char *text, u32 length, char *buffer, u32 bufferSize);
NUVI_API void MarkIpv4(char *text, u32 length, u32 size);
NUVI_API void MarkIpv6(char *text, u32 length, u32 size);
NUVI_API void MarkHalf(char *text, u32 length, u32 size);
/* Copies code into buffer with its first four characters masked; 0 or 1. */
NUVI_API u32 MarkCastCode(const char *code, u32 length, char *buffer, u32 bufferSize);
/* True when text is not null, length is at most 8192 and a NUL lies within length bytes. */
NUVI_API bool CheckValidString(const char *text, u32 length);
/* Automatic base; 0, or 1 when nothing converts or the value is out of range. */
NUVI_API u32 CAST_StrToInt32(const char *text, i32 *out);
/* Zeroes size bytes of secret data at buffer (none for null or 0); not
 * optimised away. Inside the library only. */
void PcWipe(void *buffer, size_t size);

NUVI_EXTERN_C_END

#endif /* PC_UTIL_H */
