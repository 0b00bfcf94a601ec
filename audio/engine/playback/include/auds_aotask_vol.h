/*
 * What other tasks call of the playback task besides its record
 * (auds_aotask_vol.cpp): the output level statistics read by the capture
 * task's level report, and the prompt-tone play status that the prompt
 * player reports. Safe from any task's thread.
 */
#ifndef AUDS_AOTASK_VOL_H
#define AUDS_AOTASK_VOL_H

#include "auds_volumecalc.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Meters one frame of an output on the playback task's thread, publishing
 * the display level and the dBu value so that other tasks read them
 * without a lock (AudAoGetMainOutVol, AudAoGetMainOutVolDbu). Nothing above
 * output 77. */
void AudAoMeterOutput(u32 output, const i16 *samples, u32 count);

/* Records one reading of an output's meter (nothing above output 77). */
void AudsAOVolValueProcess(u32 output, u32 level, i32 dbu);
/* The display level of an output's meter, recorded as a reading; 0 and a
 * trace line above 77. */
u32 AudAoGetMainOutVol(u32 output);
/* The dBu value of an output's meter; 0 and a trace line above 77. */
i32 AudAoGetMainOutVolDbu(u32 output);
/* The 26752-byte statistics area. */
void *AudAoGetOutEquipVol(void);
/* Reports a change of the prompt-tone play status to the master control
 * task (MSG_PLAY_COMPOUND_NOTIFY); the same status again sends nothing. */
void AudAoSetCompoundPlayStatus(u32 status);

NUVI_EXTERN_C_END

#endif /* AUDS_AOTASK_VOL_H */
