/*
 * What the files of the time-domain tools share: status codes, limits and
 * the sample counts of durations.
 */
#ifndef TPLC_INTERNAL_H
#define TPLC_INTERNAL_H

#include "nuvi_base.h"

#define TPLC_OK 0
#define TPLC_WSOLA_ERR_NULL (-1)
#define TPLC_WSOLA_ERR_LENGTH (-2)
#define TPLC_WSOLA_ERR_SHIFT (-3)
#define TPLC_WSOLA_ERR_SEARCH (-4)
#define TPLC_WSOLA_ERR_RATE (-5)
#define TPLC_ERR_NULL (-1)
#define TPLC_ERR_FRAME (-2)
#define TPLC_ERR_MODE (-3)
#define TPLC_ERR_SMOOTH (-4)
#define TPLC_ERR_DEPTH (-5)
#define TPLC_ERR_RATE (-6)

constexpr i32 kTplcMinRate = 8000;
constexpr i32 kTplcMaxRate = 48000;
constexpr u16 kTplcVadSpeech = 300;

/* Samples of ms milliseconds: rate / 1000 x ms in double, truncated. */
inline i32 TplcMs(i32 rate, double ms)
{
    return static_cast<i32>(rate / 1000.0 * ms);
}

/* A random value of the jitter buffer's OS layer. */
i32 JVQ_OS_GetRandom(void);

#endif /* TPLC_INTERNAL_H */
