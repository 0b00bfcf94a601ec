/* Settings read from the environment. */
#ifndef NUVI_ENV_H
#define NUVI_ENV_H

#include <errno.h>
#include <stdlib.h>

#include "nuvi_base.h"

/*
 * A period from a setting's text: true, with *ms, when text is a whole
 * decimal number of milliseconds in 1..max; false (and *ms as it was) for
 * anything else, a sign, a space or a fraction included.
 */
static inline int NuviParsePeriodMs(const char *text, u32 max, u32 *ms)
{
    if (text == NULL || text[0] < '0' || text[0] > '9') {
        return 0;
    }
    char *end = NULL;
    errno = 0;
    unsigned long value = strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || value == 0 || value > max) {
        return 0;
    }
    *ms = (u32)value;
    return 1;
}

#endif /* NUVI_ENV_H */
