/*
 * Decimal text to a 32-bit integer as atoi reads it, shared by the
 * configuration reads and the capability file of this library.
 */
#ifndef MEDIA_INT_TEXT_INTERNAL_H
#define MEDIA_INT_TEXT_INTERNAL_H

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>

/* Leading white space and a sign are accepted, reading stops at the first
 * non-digit and nothing readable gives 0. A number outside 32 bits is a
 * range error (*rangeError set) and is clamped to the nearer limit rather
 * than cut to its low bits. */
static inline int32_t MediaIntFromText(const char* text, bool* rangeError)
{
    errno = 0;
    long long value = strtoll(text != nullptr ? text : "", nullptr, 10);
    bool overflow = errno == ERANGE;
    if (value > INT32_MAX) {
        value = INT32_MAX;
        overflow = true;
    } else if (value < INT32_MIN) {
        value = INT32_MIN;
        overflow = true;
    }
    if (rangeError != nullptr) {
        *rangeError = overflow;
    }
    return static_cast<int32_t>(value);
}

#endif /* MEDIA_INT_TEXT_INTERNAL_H */
