/*
 * What the files of the PCM device layer share and nobody else uses: log
 * levels, the iaudio log, the backend rows and the PulseAudio stream's
 * buffer attributes.
 */
#ifndef AUD_HAL_PCM_INTERNAL_H
#define AUD_HAL_PCM_INTERNAL_H

#include <pulse/def.h>
#include <sched.h>

#include "aud_hal_pcm.h"

/* Levels of the HAL log. */
#define AUD_PCM_LOG_INFO 1u
#define AUD_PCM_LOG_WARN 2u
#define AUD_PCM_LOG_ERR 3u

/* aud_hal_pcm.cpp: the scheduling of the device threads. */
#define AUD_PCM_THREAD_POLICY SCHED_RR
#define AUD_PCM_THREAD_PRIORITY 99u

/* Writes one line through the iaudio log; silent without one. */
void IAudioLog(u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

/* iaudio_pulse.cpp */
const IAudio *IAudioPulseRow(void);
/* The buffer attributes of a stream of config (direction, rate, channels, name). */
pa_buffer_attr IAudioPulseBufferAttr(const IAudioConfig *config);
/* How long an open may go without progress, and how long a read or write may
 * wait for the server, in microseconds. */
#define AUD_PULSE_STALL_US 450000u
#define AUD_PULSE_IO_WAIT_US 500000u

/* iaudio_virtual.cpp */
const IAudio *IAudioVirtualRow(void);

/* aud_hal_pcm_param.cpp: takes the staged parameters into the context;
 * paramLock held, no thread running. */
void AudPcmApplyStaged(AudPcmDevInfo *ctx);
/* The rate the next open uses: the staged one when staged. */
u32 AudPcmNextRate(AudPcmDevInfo *ctx);

#endif /* AUD_HAL_PCM_INTERNAL_H */
