/*
 * What the sources of the video OS layer share and nobody else uses: the
 * trace shorthand under the module name "OSV".
 */
#ifndef OS_VID_INTERNAL_H
#define OS_VID_INTERNAL_H

#include "jvqv_base.h"
#include "jvqv_trace.h"

/* The level is tested first: the frame relays trace on every frame. */
#define OSV_TRACE(level, ...)                                                              \
    do {                                                                                   \
        u32 osvLevel_ = JVQV_GetVideoTracLevel();                                          \
        if ((level) <= osvLevel_) {                                                        \
            JVQV_Trace(osvLevel_, (level), "OSV", __func__, (u32)__LINE__, __VA_ARGS__);   \
        }                                                                                  \
    } while (0)
#define OSV_ERR_TRACE(...) OSV_TRACE(JVQV_TRACE_ERROR, __VA_ARGS__)
#define OSV_WARN_TRACE(...) OSV_TRACE(JVQV_TRACE_WARNING, __VA_ARGS__)
#define OSV_INFO_TRACE(...) OSV_TRACE(JVQV_TRACE_INFO, __VA_ARGS__)

#endif /* OS_VID_INTERNAL_H */
