/* The time scale of the relative timers (os_timer.h). */
#ifndef OS_TIMER_SCALE_H
#define OS_TIMER_SCALE_H

#include "nuvi_base.h"
#include "os_timer.h"

NUVI_EXTERN_C_BEGIN

/*
 * The time scale of relative timers (1, the default: real time): with scale
 * N every time-out and period of a relative timer (and of a timer group)
 * lasts 1/N of its milliseconds, rounded, from the next time the timer is
 * started or re-armed. For tests that play out periods of seconds; the
 * absolute timers and the timer manager keep real time. OS_TIMER_EINVAL for
 * 0 or above OS_REL_TIMER_SCALE_MAX.
 */
#define OS_REL_TIMER_SCALE_MAX 1000u
NUVI_API u32 OsSetRelTimerScale(u32 scale);
NUVI_API u32 OsGetRelTimerScale(void);

NUVI_EXTERN_C_END

#endif /* OS_TIMER_SCALE_H */
