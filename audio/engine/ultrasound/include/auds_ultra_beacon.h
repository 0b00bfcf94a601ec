/*
 * The ultrasonic beacon's C entry points (exported by the audio engine
 * library): the tables, the generator, the finder and the high-pass on
 * 16-bit samples. The beacon is 40940 samples at 48 kHz carrying an
 * 8-character projection code; every number of it is shared with the
 * other devices that send or find it.
 */
#ifndef AUDS_ULTRA_BEACON_H
#define AUDS_ULTRA_BEACON_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* ---- the beacon codec (exported) ---- */
/* The tone table, the band edges and the Reed-Solomon generator; once. */
NUVI_API void init_UltraSound(void);
/* The finder's head template; once, before the first ultraProcess. */
NUVI_API void generateHead(void);
/* Writes the beacon of code (8 characters 'A'-'Z' or '0'-'9' and a NUL)
 * into out. 0; -1 and nothing written when codeSize is not 9, outLen not
 * 40940, a pointer is null or the code cannot be carried. */
NUVI_API int generateUltra(const char *code, int codeSize, short *out, int outLen);
/* Looks for a beacon in a circular window of 40940 samples. 0 and the code
 * in codeOut; 1 and codeOut[0] NUL when none was found; -1 (codeOut
 * untouched) when sampleCount is not 40940, codeSize not 9 or a pointer
 * is null. */
NUVI_API int ultraProcess(const short *samples, int sampleCount, char *codeOut, int codeSize);
/* The beacon's 20 kHz high-pass on 16-bit samples, from rest. */
NUVI_API void AudIIRFilter(const short *in, short *out, int count);

NUVI_EXTERN_C_END

#endif /* AUDS_ULTRA_BEACON_H */
