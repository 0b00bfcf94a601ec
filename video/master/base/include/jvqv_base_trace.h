/*
 * The engine's trace shorthands: error and info traces, and the report of
 * a null argument.
 */
#ifndef JVQV_BASE_TRACE_H
#define JVQV_BASE_TRACE_H

#include "jvqv_trace.h"

#define JVQV_ERR_TRACE(...) JVQV_TRACE(JVQV_TRACE_ERROR, __VA_ARGS__)
#define JVQV_INFO_TRACE(...) JVQV_TRACE(JVQV_TRACE_INFO, __VA_ARGS__)
/* A null argument: traced and logged "%s is NULL!" with its name. */
#define JVQV_NULL_REPORT(name)                                  \
    do {                                                        \
        JVQV_ERR_TRACE("%s is NULL!", (name));                  \
        JVQV_LOG(JVQV_LOG_ERROR, "%s is NULL!", (name));        \
    } while (0)

#endif /* JVQV_BASE_TRACE_H */
