// What the equaliser's two files share: the band table that EQ_Init hangs
// on the state (eq_gain.cpp).
#ifndef NUVI_AUDIO_EQ_INTERNAL_H
#define NUVI_AUDIO_EQ_INTERNAL_H

#include "include/eq.h"

extern const EqBand g_eqBands[EQ_BAND_NUM];

#endif
