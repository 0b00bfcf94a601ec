/*
 * The SF detector's state record as the playback side reads it. The
 * detector itself is not built yet: until it lands, auds_sf_standin.cpp
 * gives an idle record (state 0, SF mode off) that nothing else writes.
 */
#ifndef AUDS_SF_H
#define AUDS_SF_H

#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUD_SF_MODE_WORD 36u /* the word of the SF mode flag */

typedef struct {
    u32 ulState;                            /* 0: idle */
    u32 aulDetect[AUD_SF_MODE_WORD - 1u];   /* the detector's own words */
    u32 ulSfMode;                           /* non-zero: the playback takes its SF path */
} AudSfData;

NUVI_STATIC_ASSERT(offsetof(AudSfData, ulSfMode) == AUD_SF_MODE_WORD * sizeof(u32), "SF mode word");

/* The detector's record; never null. */
AudSfData *GetSfData(void);

NUVI_EXTERN_C_END

#endif /* AUDS_SF_H */
