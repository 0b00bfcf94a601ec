/*
 * The auto-mixer task AUDAM (task 8): once per MSG_AM_PRO_DATA_TIMER it
 * takes the processed microphone frame of Q_APA_OUT_F, applies AGC, mute
 * and voice enhancement, adds the line-in frames, meters the result, posts
 * it to the capture mixer's microphone queue and runs the capture mixer,
 * whose out-ports feed the encode sites. Its control messages set its
 * modes and are passed on to the encode sites. Its record and the words
 * other units read without the task are in auds_am_data.h.
 * The VE switch, gain and instances stay in the adapter's record
 * (AudGetAmVeInfoPtr).
 */
#ifndef AUDS_AUTOMIXERTASK_H
#define AUDS_AUTOMIXERTASK_H

#include "auds_am_data.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

struct TagMsgBlock;

#define AUD_AM_STEREO_SAMPLES 384u
#define AUD_AM_TERMINAL_MAX 24u
#define AUD_AM_MIC_BUF_LISTS 18u
#define AUD_AM_MIC_BUF_ENTRIES 30u
#define AUD_AM_CTRL_ROWS 26u

void *AudAMTaskEntry(void *arg);
u32 AudAMMsgHandler(struct TagMsgBlock *osMsg);
/* 0, or 0xEF001 when a step failed. */
u32 AudAMInit(void);
void AudAMDel(void);

/* 384 mono samples to queue: 0, 0xEF000, 0xEF004, 0xEF00D, 0xEF005. */
u32 AudAmMicDataPostQue(const i16 *data, u32 sampleNum, u32 queue);

/* One frame, as on MSG_AM_PRO_DATA_TIMER. */
void AudAMProData(void);

NUVI_EXTERN_C_END

#endif /* AUDS_AUTOMIXERTASK_H */
