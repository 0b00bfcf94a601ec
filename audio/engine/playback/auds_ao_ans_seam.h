/*
 * The noise suppressor and the frequency shifter as the playback chain
 * calls them (ANS_*, FsShif*). Until the suppressor is built into the
 * engine, auds_ao_ans_seam.cpp stands for it: the calls check their
 * arguments and give the suppressor's result codes, and a block passes
 * unchanged. The frequency shifter comes from an algorithm library that this
 * system does not ship: FsShifCreate finds none and FsShifProcess does
 * nothing, as they do when the library lacks them. The day the suppressor
 * lands, both files go.
 */
#ifndef AUDS_AO_ANS_SEAM_H
#define AUDS_AO_ANS_SEAM_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define ANS_OK 0u
#define ANS_ERR_NULL 0xC2000000u
#define ANS_ERR_MODE 0xC2000001u
#define ANS_ERR_MEM_SIZE 0xC2000004u
#define ANS_ERR_MEM_ALIGN 0xC2000005u
#define ANS_ERR_HANDLE 0xC2000007u
#define ANS_ERR_VALUE 0xC2000008u
#define ANS_ERR_EQ_GAIN 0xC200000Du
#define ANS_ERR_LENGTH 0xFFFFFFFFu

#define ANS_BLOCK_SAMPLES 768u  /* per channel, 16 ms at 48 kHz */
#define ANS_MAX_CHANNELS 2u
#define ANS_MEM_MODE 1u

#define ANS_CMD_SET_ENABLE 1
#define ANS_CMD_SET_ANS_EQ 10
#define ANS_CMD_SET_DIRECT_EQ 12
#define ANS_CMD_SET_LOW_FREQ_GAIN 13

typedef struct {
    void *bufA;
    u32 lenA;
    void *bufB;
    u32 lenB;
    u32 channels;
    u32 mode;
    u32 one;
} AnsCreateParam;

/* ANS_CMD_SET_DIRECT_EQ: count gains (dB, -20..20) at count frequencies. */
typedef struct {
    const float *gains;
    const i32 *frequencies;
    u32 count;
} AnsDirectEq;

u32 ANS_GetChanLen(u32 channels, u32 mode, u32 *lenA, u32 *lenB);
void *ANS_Create(const AnsCreateParam *param, u32 *errOut);
/* samples per channel, channels planar at a stride of samples. */
u32 ANS_Process(void *handle, const i16 *in, i16 *out, u32 samples, float gain);
u32 ANS_Control(void *handle, i32 command, void *record);
u32 ANS_Delete(void *handle);

void *FsShifCreate(void);
void FsShifProcess(void *shifter, float *buffer, float factor);

NUVI_EXTERN_C_END

#endif /* AUDS_AO_ANS_SEAM_H */
