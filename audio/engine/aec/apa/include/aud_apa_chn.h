/*
 * The APA adapter of the 3A task: the parameter records, the per-frame
 * capture handler (channel mixing and selection, float planes, reference,
 * 3A instance), the 48 kHz 3A block and its framing, the beamforming
 * kernel's wrapper and the coefficient file "maecinfo". Runs on the 3A
 * task; its channel-management record, of which other tasks read single
 * words (__atomic), is in aud_apa_data.h.
 */
#ifndef AUD_APA_CHN_H
#define AUD_APA_CHN_H

#include "apa_types.h"
#include "aud_apa_data.h"
#include "aud_msg.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUD_APA_HISTORY_BYTES 18432u
#define AUD_APA_CAP_SLOTS 60u    /* i32 slots of a capture frame, one per data source id */
#define AUD_APA_CAP_SLOT_MIC1 6u /* mic_01 */
#define AUD_APA_SLOT_SCO 59u
#define AUD_APA_SLOT_SOFT_MIC 58u
#define AUD_APA_SLOT_USB_MIC1 25u
#define AUD_APA_INST_MAX 14u     /* channels of one 3A instance */
#define AUD_APA_ANY_TRS3A 196u   /* line-in-3A condition: any */
#define AUD_APA_BEAM_GAIN_LEVELS 4u
/* The playback's reference record: frame count, channels, samples per
 * channel and a reserved word, then the channels' planes of 16-bit samples. */
#define AUD_APA_REF_HEAD_WORDS 4u
#define AUD_APA_REF_W_CHANNELS 1u
#define AUD_APA_REF_W_SAMPLES 2u

/* ---- coefficient file ---- */
#define AUD_APA_FIR_FILE "maecinfo"
#define AUD_APA_FIR_PATH_MAX 255u
#define AUD_APA_FIR_REFS 2u
#define AUD_APA_FIR_BLOCK_BYTES (APA_FIR_BYTES * AUD_APA_FIR_REFS) /* 132096 */
#define AUD_APA_FIR_RECORD_BYTES (4u + 2u * AUD_APA_FIR_BLOCK_BYTES) /* 264196 */
#define AUD_APA_FIR_SAVE_SECONDS 300

/* Words of a channel configuration. */
enum AudApaCfgWord {
    AUD_APA_W_SOURCE = 0,
    AUD_APA_W_WORK_MODE,
    AUD_APA_W_MIC_ARR_LINK,
    AUD_APA_W_MIC_ARR_MAX,
    AUD_APA_W_USB_MIC,
    AUD_APA_W_TRS3A,
    AUD_APA_W_FENCE,
    AUD_APA_W_SDLOCN,
    AUD_APA_W_MCSE,
    AUD_APA_W_PARAM,
    AUD_APA_W_EQ,
    AUD_APA_W_MCSE_EQ,
    AUD_APA_W_GAIN_SRC,
    AUD_APA_CFG_WORDS
};

/* One configured 3A channel: its 13 configuration words, then the filter
 * delay (word 13) and the two filter blocks, in the coefficient file's
 * layout. */
typedef struct AudApaChnCfg {
    u32 word[AUD_APA_CFG_WORDS];
    u32 firDelay;
    u8 firA[AUD_APA_FIR_BLOCK_BYTES];
    u8 firB[AUD_APA_FIR_BLOCK_BYTES];
} AudApaChnCfg;


/* A level of g_gainCoeffLevelMap. */
typedef struct AudApaGainLevel {
    u32 level;
    float gain;
} AudApaGainLevel;
extern const AudApaGainLevel g_gainCoeffLevelMap[AUD_APA_BEAM_GAIN_LEVELS];

ApaStatusInfo *AudsGetApaStatus(void);

/* ---- adapter ---- */
/* The four flags, the reference-node list, bChnActive 0, EnableMaec 1,
 * average gain 32767; 0, or 0xef001. */
u32 AudApaCreateChn(void);
void AudApaInitChn(AudApaChnManage *manage);
/* Frees the lists, the instance and the channel configurations (task end). */
void AudApaFreeChn(void);
/* One capture frame (MSG_AI_DATA). */
void AudApaProAIData(AudioMsg *msg);
void AudApaProJustJoinMeet(AudioMsg *msg);
void AudApaDriveAM(void);
/* 1 when the 3A works on at least one channel (read by the capture task). */
u32 AudsGetApaWorkStatus(void);
float AudioApaGetBeamGain(void);
void AudApaGetAIData(const i32 *frame);
u32 AudApaIsNeeded(void);
u32 AudApaIsWorking(void);
u32 AudApaChnIsActive(const AudApaChnCfg *cfg, u32 workMode);
void AudApaCheckMicStatus(u32 workMode);
/* 0; 0xef000 when ApaPreCreate fails. */
u32 AudApaCreatApaHandle(u32 changed);
void AudApaUpdateChnGain(void);
void AudApaUpdateAnsGroup(void);
void AudApaMixChannels(void);
void AudApaConvertToFloat(void);
void AudApaVadPostProcess(void *data, u32 count);
void AudApaAecPostProcess(void *data, u32 samples, u32 channels);
/* The configured channels, in configuration order, and their number. */
AudApaChnCfg *AudApaGetChnCfg(u32 *countOut);

/* ---- 48 kHz block and framing ---- */
/* 0, 0xef000 for a missing record, or the block's failure. */
u32 AudApaProcess48K(AudApaChnManage *apaChn);
void AudApaOutDataProc(void *handle, u32 chn, const i16 *outBuf, u32 samples, u32 channels);
/* One block's howl flag into the 64-block history; MSG_IS_HOWL once when
 * more than 11 of them are set. */
void AudApaHowlDetect(u32 howl);

/* ---- coefficient file ---- */
u32 AudLoadApaChnlParams(void);
u32 AudSetFirParamtoApa(u32 channels, u32 references);
u32 AudUpdateFirParam(u32 channels, u32 references);
void AudUpdateFirTag(void);
u32 AudWriteApaFirParams(void);
/* On the control task (SAVE_FIR_PARAM). */
void AudSaveFirParams(void);
u32 AudGetFileSize(const char *path);
u32 AudCreateDir(const char *path);
/* Forgets the save time and buffer (task end, tests). */
void AudApaFirReset(void);

NUVI_EXTERN_C_END

#endif /* AUD_APA_CHN_H */
