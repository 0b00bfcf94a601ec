/*
 * Audio common utilities: the fixed-capacity text buffer and the text-table
 * layout of debug output, string checks and conversions, wall-clock marks
 * and the periodic stream log decision.
 */
#include "aud_common.h"

#include <ctype.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "nuvi_hex.h"
#include "os_time.h"

namespace {

const char kEmptyBufferText[] = " ";

/* Formats into the free space; what does not fit is cut, so the length
 * counts only what was stored and stays below the capacity. */
void AppendV(AudStrBuff *buffer, const char *format, va_list ap)
{
    if (buffer == nullptr || format == nullptr || buffer->text == nullptr || buffer->capacity == 0 ||
        buffer->length >= buffer->capacity) {
        return;
    }
    u32 room = buffer->capacity - buffer->length;
    int n = vsnprintf(buffer->text + buffer->length, room, format, ap);
    if (n > 0) {
        buffer->length += (u32)n < room - 1 ? (u32)n : room - 1;
    } else {
        buffer->text[buffer->length] = '\0';
    }
}

void AppendText(AudStrBuff *buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));

void AppendText(AudStrBuff *buffer, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    AppendV(buffer, format, ap);
    va_end(ap);
}

/* strtol over the whole text; false when something is left over. */
bool ParseLong(const char *text, long *value, bool *overflow)
{
    char *end = nullptr;
    errno = 0;
    *value = strtol(text, &end, 10);
    *overflow = errno == ERANGE;
    return end != nullptr && *end == '\0';
}

bool ParseDouble(const char *text, double *value, bool *overflow)
{
    char *end = nullptr;
    errno = 0;
    *value = strtod(text, &end);
    *overflow = errno == ERANGE;
    return end != nullptr && *end == '\0';
}

/* Most hex digits AudHexStrToInt32 reads. */
const u32 kHexDigitsMax = 8;

/* Periodic log: every 2 s up to 10 s, then every 10 min. */
const i32 kLogEarlyEndMs = 10000;
const i32 kLogEarlyPeriodMs = 2000;
const i32 kLogLatePeriodMs = 600000;

}  // namespace

extern "C" {

AudStrBuff *AudStrBuffCreate(u32 capacity)
{
    if (capacity == 0 || capacity > UINT32_MAX - sizeof(AudStrBuff)) {
        return nullptr;
    }
    AudStrBuff *buffer = (AudStrBuff *)AudioMemMalloc((u32)sizeof(AudStrBuff) + capacity, __FILE__, __LINE__);
    if (buffer == nullptr) {
        return nullptr;
    }
    buffer->text = (char *)(buffer + 1);
    buffer->capacity = capacity;
    buffer->length = 0;
    buffer->cellCount = 0;
    buffer->cellsPerRow = 0;
    buffer->text[0] = '\0';
    return buffer;
}

void AudStrBuffDestroy(AudStrBuff *buffer)
{
    if (buffer != nullptr) {
        AudioMemFree(buffer, __FILE__, __LINE__);
    }
}

void AudStrBuffReset(AudStrBuff *buffer)
{
    if (buffer == nullptr) {
        return;
    }
    buffer->length = 0;
    if (buffer->text != nullptr && buffer->capacity != 0) {
        buffer->text[0] = '\0';
    }
}

void AudStrBuffAppend(AudStrBuff *buffer, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    AppendV(buffer, format, ap);
    va_end(ap);
}

const char *AudStrBufStr(const AudStrBuff *buffer)
{
    if (buffer == nullptr || buffer->text == nullptr || buffer->capacity == 0 || buffer->length == 0) {
        return kEmptyBufferText;
    }
    return buffer->text;
}

u32 AudStrBufLen(const AudStrBuff *buffer)
{
    return buffer == nullptr ? 0 : buffer->length;
}

void AudioTableTitle(AudStrBuff *buffer, const char *format, ...)
{
    if (buffer == nullptr || format == nullptr) {
        return;
    }
    AppendText(buffer, "%s", AUD_STR_LINE_BREAK);
    buffer->cellCount = 0;
    va_list ap;
    va_start(ap, format);
    AppendV(buffer, format, ap);
    va_end(ap);
    AppendText(buffer, "%s", AUD_STR_LINE_BREAK);
}

void AudioTableCellAppend(AudStrBuff *buffer, const char *format, ...)
{
    if (buffer == nullptr || format == nullptr) {
        return;
    }
    va_list ap;
    va_start(ap, format);
    AppendV(buffer, format, ap);
    va_end(ap);
    buffer->cellCount++;
    if (buffer->cellsPerRow != 0 && buffer->cellCount % buffer->cellsPerRow == 0) {
        AppendText(buffer, "%s", AUD_STR_LINE_BREAK);
    }
}

void AudioTableRowCells(AudStrBuff *buffer, u32 cells)
{
    if (buffer != nullptr) {
        buffer->cellsPerRow = cells;
    }
}

i32 AudioStrToInt(const char *text, i32 defaultValue)
{
    if (text == nullptr) {
        return defaultValue;
    }
    long value = 0;
    bool overflow = false;
    return ParseLong(text, &value, &overflow) ? (i32)value : defaultValue;
}

float AudioStrTofloat(const char *text, float defaultValue)
{
    if (text == nullptr) {
        return defaultValue;
    }
    double value = 0;
    bool overflow = false;
    return ParseDouble(text, &value, &overflow) ? (float)value : defaultValue;
}

bool AudioIsIntStr(const char *text)
{
    long value = 0;
    bool overflow = false;
    return text != nullptr && ParseLong(text, &value, &overflow);
}

bool AudioIsFloatStr(const char *text)
{
    double value = 0;
    bool overflow = false;
    return text != nullptr && ParseDouble(text, &value, &overflow);
}

bool AudioVerifyIntLimit(const char *text, i32 min, i32 max)
{
    long value = 0;
    bool overflow = false;
    if (text == nullptr || !ParseLong(text, &value, &overflow) || overflow) {
        return false;
    }
    return value >= min && value <= max;
}

bool AudioVerifyFloatLimit(const char *text, float min, float max)
{
    double value = 0;
    bool overflow = false;
    if (text == nullptr || !ParseDouble(text, &value, &overflow) || overflow) {
        return false;
    }
    return value >= min && value <= max;
}

u32 AudHexStrToInt32(const char *text)
{
    if (text == nullptr || strnlen(text, 3) < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        return AUD_HEX_INVALID;
    }
    u32 value = 0;
    for (u32 i = 0; i < kHexDigitsMax && text[2 + i] != '\0'; i++) {
        int digit = NuviHexDigit(text[2 + i]);
        if (digit < 0) {
            return AUD_HEX_INVALID;
        }
        value = (value << 4) | (u32)digit;
    }
    return value;
}

bool AudioStrEquals(const char *a, const char *b)
{
    return a != nullptr && b != nullptr && strcmp(a, b) == 0;
}

bool AudioStrEqualsCase(const char *a, const char *b)
{
    return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}

bool AudioIsBoolValue(const char *text)
{
    return AudioStrEquals(text, "0") || AudioStrEquals(text, "1");
}

bool AudsParseBoolStr(const char *text)
{
    return AudioStrEquals(text, "true") || AudioStrEquals(text, "TRUE");
}

char *AudStrim(char *text)
{
    if (text == nullptr || text[0] == '\0') {
        return nullptr;
    }
    char *start = text;
    while (*start != '\0' && isspace((unsigned char)*start)) {
        start++;
    }
    size_t len = strlen(start);
    while (len > 0 && isspace((unsigned char)start[len - 1])) {
        start[--len] = '\0';
    }
    return start;
}

void AudStrToLower(char *text)
{
    if (text == nullptr) {
        return;
    }
    for (u32 i = 0; i < AUD_STR_LOWER_MAX && text[i] != '\0'; i++) {
        text[i] = (char)tolower((unsigned char)text[i]);
    }
}

const char *AudioGetFileName(const char *path)
{
    if (path == nullptr || strnlen(path, AUD_FILE_PATH_MAX + 1) > AUD_FILE_PATH_MAX) {
        return nullptr;
    }
    const char *name = path;
    for (const char *p = path; *p != '\0'; p++) {
        if (*p == '/' || *p == '\\') {
            name = p + 1;
        }
    }
    return name;
}

i64 AudioGetInterValTimeMs(struct timeval *mark)
{
    if (mark == nullptr) {
        return 0;
    }
    struct timeval now;
    if (OsGetTimeOfDay(&now, nullptr) != 0) {
        return 0;
    }
    i64 ms = ((i64)now.tv_sec - (i64)mark->tv_sec) * 1000 + ((i64)now.tv_usec - (i64)mark->tv_usec) / 1000;
    *mark = now;
    return ms;
}

u32 AudioGetSystemTimeval(struct timeval *out)
{
    if (out == nullptr || OsGetTimeOfDay(out, nullptr) != 0) {
        return 1;
    }
    return 0;
}

bool AudStreamProCntLog(u32 count, u32 frameMs)
{
    if (count == 1) {
        return true;
    }
    i32 t = (i32)(count * frameMs);
    if (t <= kLogEarlyEndMs && t % kLogEarlyPeriodMs == 0) {
        return true;
    }
    return t % kLogLatePeriodMs == 0;
}

}  // extern "C"
