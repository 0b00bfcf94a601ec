/*
 * The entry points of libnuvi_audiocore_APA_D that this stand-in provides:
 * one echo-cancellation and noise-suppression channel per ApaPreCreate over
 * webrtc-audio-processing, the common initialisation, the status-record
 * defaults and a three-band analysis filter bank. The other entry points
 * of the platform's library are not exported.
 */
#ifndef AUDIOCORE_APA_H
#define AUDIOCORE_APA_H

#include "apa_types.h"

NUVI_EXTERN_C_BEGIN

/* Keeps the engine's log and memory functions; 0, or 1 when the log or a
 * memory function is missing. The model callback, when given, is called on
 * the library's own thread now and after every set-parameters command. */
NUVI_API u32 ApaComInit(ApaLogFn log, ApaMallocFn alloc, ApaFreeFn release, ApaModelInitFn modelInit,
                        const ApaComInitInfo *info);
/* Writes the defaults into the status record (null: nothing). */
NUVI_API void ApaStatusReset(ApaStatusInfo *status);
/* A channel for micNum microphone and refNum reference tracks (1 to 14
 * each); output, when given, receives each processed frame. Null for
 * counts out of range or when memory is missing. */
NUVI_API void *ApaPreCreate(u32 micNum, u32 refNum, ApaOutputFn output);
/* 0, or 1 for a null handle. */
NUVI_API u32 ApaPreDel(void *handle);
/* One command with its record; 0, or 1 for a null handle, an unknown
 * command or a missing record. Set-parameters (24) also takes the record's
 * post-process callback (postProc while procCallback is set, else none). */
NUVI_API u32 ApaPreControl(void *handle, u32 command, void *record);
/* While a post-process callback is set, every 256 samples of each band of
 * the processed output's three-band split (and the reference's band 0) are
 * handed to it on the library's thread, one channel, before this returns.
 * One work frame of count blocks (APA_BLOCK_FLOATS floats each, 16-bit
 * sample scale): microphone 0 of block 0 is cancelled against reference 0
 * of block 0, near-end talk kept where it stands above the expected echo;
 * the 384 processed samples (APA_LATENCY_SAMPLES late) go to out (i16) and
 * to the output callback. 0, or 1 for a null argument or a count outside
 * 1 to 14. */
NUVI_API u32 ApaPreProcess(void *handle, const float *frame, u32 count, i16 *out);
/* Splits 480 samples at 48 kHz into three bands of 160 samples (band 0
 * first, 0-8, 8-16 and 16-24 kHz) with a cosine-modulated filter bank; the
 * caller keeps the 192-byte state, zeroed before the first call. count must
 * be 480, otherwise nothing is written. */
NUVI_API void ThreeBandAnalysis(const float *in, float *out, void *state, u32 count);
/* The frequency-shift test's kernels: a high-pass over float samples and a
 * shift detector (apa_sf_kernels.cpp). */
NUVI_API void *HpCreate(u32 mode);
NUVI_API void HpDel(void *handle);
NUVI_API u32 HpProc(void *handle, void *in, void *out, u32 length);
NUVI_API void *CreateDetectFs(void);
NUVI_API float DetectFsProcess(void *handle, const float *samples, float *confidence);
NUVI_API void DelDetectFs(void *handle);
/* The alternative beamformer: 1..24 microphones, 1..6 beams; null
 * otherwise. BFProcess takes the microphones' float planes
 * (APA_BLOCK_FLOATS apart) and leaves beam b in plane b, every beam the
 * microphones' mean; 0, or 1 for a foreign handle or another count. */
NUVI_API void *BFCreate(u32 micCount, u32 beamCount, u8 flags);
NUVI_API void BFDel(void *handle);
NUVI_API u32 BFProcess(void *handle, void *data, u32 micCount);
/* The auxiliary processor: 1 or 2 channels. AuxControl takes command 1
 * with a record; AuxProcess hands the 384-float frame back unchanged and
 * writes 384 (u32) at outCount; 0, or 1 for a foreign handle or a null. */
NUVI_API void *AuxCreate(u32 mode, u32 channels);
NUVI_API u32 AuxDel(void *handle);
NUVI_API u32 AuxControl(void *handle, u32 command, void *record);
NUVI_API u32 AuxProcess(void *handle, void *in, u32 mode, void *out, void *outCount);

NUVI_EXTERN_C_END

#endif /* AUDIOCORE_APA_H */
