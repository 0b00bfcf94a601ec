/*
 * The EQ and voice-enhancement adapters between the engine's audio paths
 * and the DSP kernels: the playback three-band EQ (10 ms blocks, fed and
 * drained in 8 ms frames), the playback stereo VE, and the auto-mixer's
 * mono and stereo microphone VE. Frames are 16-bit at 48 kHz, multi-channel
 * frames planar.
 *
 * Each EQ and playback VE instance belongs to the one task that created it
 * (the playback task). The EQ conversion buffers are shared by all EQ
 * instances, so all EQ processing runs on that one task. The microphone VE
 * state belongs to the auto-mixer task.
 */
#ifndef AUDS_EQ_VE_H
#define AUDS_EQ_VE_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUD_EQ_BASS_MID_TREBLE 3u   /* user gains: bass, mid, treble */
#define AUD_EQ_FRAME_SAMPLES 384u   /* 8 ms in and out */

typedef struct AudEqHandle AudEqHandle;

/* A new EQ, empty; null when memory is short or the kernel refuses. */
AudEqHandle *AudEqCreate(void);
/* Sets the bass, mid and treble gains (gains[0..2], dB); 0, 0xEF000 for a
 * null argument, 0xEF003 when the kernel refuses. */
u32 AudEqSetGain(AudEqHandle *handle, const i16 *gains);
/* Takes n samples of in and gives 384 samples in out (silence until the
 * first block is processed). 0; 0xEF000 null argument; 0xEF008 the input
 * would pass the buffer (nothing is taken, out untouched); 0xEF003 the kernel
 * failed; 1 a buffer move failed. */
u32 AudEqProcess(AudEqHandle *handle, const i16 *in, u32 n, i16 *out);
/* Frees the EQ; nothing for null. */
void AudEqDelete(AudEqHandle *handle);

/* The stereo playback VE (virtual bass, DRC, fixed direct EQ curve), or
 * null. Returned even when one of its settings failed. */
void *AudVeCreate(void);
/* One 8 ms frame: in and out hold 2 x n samples (planar), n must be 384.
 * avgGain gets the DRC average gain (1.0 when the kernel does not tell).
 * 0; 0xEF000 null argument or n not 384 (out untouched); 0xEF003 the VE
 * failed. */
u32 AudVeProcess(void *ve, const i16 *in, u32 n, i16 *out, float *avgGain);
/* Deletes the VE; nothing for null. */
void AudVeDel(void *ve);

/* Modes of AudAmVeProcess; AudAmVeCreate takes the channel count. */
#define AUD_AM_VE_MODE_MONO 0u
#define AUD_AM_VE_MODE_STEREO 1u
#define AUD_AM_VE_CHN_STEREO 2u
#define AUD_AM_VE_WORK_BYTES 2880u  /* the largest frame AudAmVeProcess copies */

/* The microphone VE state of the auto-mixer. enableAmVE is written by the
 * auto-mixer task (MSG_AM_VE_SET) with __atomic_store_n and read with
 * __atomic_load_n; the rest belongs to the auto-mixer task. */
typedef struct AudAmVeInfo {
    u32 enableAmVE;     /* 0: the microphone frame passes unchanged */
    i32 amVeDigitGain;  /* Q13 gain before the VE */
    void *monoVe;
    void *stereoVe;
} AudAmVeInfo;

/* The auto-mixer's microphone VE state. */
AudAmVeInfo *AudGetAmVeInfoPtr(void);
/* Switches the microphone VE off, sets the gain to 0 dB and creates the mono
 * and the stereo VE; 0 or 0xEF003 when either cannot be created. */
u32 AudAmVeInit(void);
/* A microphone VE: two channels for mode 2, otherwise one; null on failure. */
void *AudAmVeCreate(u32 mode);
/* Runs the mono (mode 0) or stereo (mode 1) microphone VE in place on buf
 * (n samples, planar; 384 a channel), after the digital gain; nothing while
 * enableAmVE is 0. */
void AudAmVeProcess(u32 mode, i16 *buf, u32 n);
/* Deletes both microphone VEs and switches the microphone VE off. */
void AudAmVeDel(void);

NUVI_EXTERN_C_END

#endif /* AUDS_EQ_VE_H */
