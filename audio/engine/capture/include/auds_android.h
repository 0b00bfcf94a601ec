/*
 * Android upstream inputs (auds_android): once per capture frame the
 * capture task feeds the upstream record queues: the auxiliary stream (one
 * chosen input, or the projection mix of selected playback-side queues,
 * down-mixed to mono) to Q_ANDROID_RECORD_AUX_F and the raw frames of six
 * microphones to Q_ANDROID_RECORD_MIC_RAW_F, and the projection mixer's
 * inport list. Everything runs on the capture task thread. The map between
 * upstream stream ports and capture inputs is auds_android_port.h.
 */
#ifndef AUDS_ANDROID_H
#define AUDS_ANDROID_H

#include "auds_android_port.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUD_ANDROID_INPORT_MAX 29u
#define AUD_ANDROID_QUE_MAX 361u
#define AUD_ANDROID_AUX_QUE_LIMIT 5u  /* the aux queue is fed while it holds fewer */
#define AUD_ANDROID_RAW_QUE_LIMIT 32u
#define AUD_ANDROID_DOWNMIX_GAIN 2906 /* Q13, about -9 dB */
#define AUD_ANDROID_SIX_MIC 6u
/* AudAndroidOutSwitchInport: the list already holds 29 queues. */
#define AUD_ANDROID_ERR_FULL 1u

/* Per frame: the auxiliary stream, then the six microphones. */
NUVI_API void AudAISendAIDataToAndroid(void);
NUVI_API void AudAISendAuxstreamToAndroid(void);
NUVI_API void AudAISixMicDataToAndroid(void);
/* Adds (enable) or removes a routing queue of the projection mix: 0;
 * 0xEF001 enabling a queue above 361; AUD_ANDROID_ERR_FULL with 29 listed. */
NUVI_API u32 AudAndroidOutSwitchInport(u32 queue, u32 enable);
/* The projection mixer's inports: copies at most capacity queue ids into
 * out and returns how many are listed. */
NUVI_API u32 AudAndroidGetInports(u32 *out, u32 capacity);

NUVI_EXTERN_C_END

#endif /* AUDS_ANDROID_H */
