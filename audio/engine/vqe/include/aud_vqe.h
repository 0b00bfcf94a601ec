/*
 * The voice-quality task "AUDVQE": a mean-opinion score (MOS) for up to
 * four monitored streams, the left and right encoder input and the left and
 * right playback output. While a type is enabled, the auto-mixer and the
 * playback task post copies of their frames (384 samples at 48 kHz, one
 * channel per node) into the type's queue; on each MSG_CAL_MOS from
 * AUDHALAO the task takes them, converts them to 16 kHz, runs the
 * voice-activity detector on 256-sample frames and, every 9 seconds of
 * audio with enough speech, scores the stretch with the voice-quality model
 * and keeps the last 30 scores.
 *
 * The task has an entry and a handler but no row in the engine's task
 * table, so the engine does not start it.
 *
 * The MOS block is written by the task's thread, holding the type's lock;
 * the debug command clears a type's block and sets its enable flag through
 * AudsSetMosEnable, which takes the same lock. The flags are read with
 * __atomic_load_n.
 */
#ifndef AUD_VQE_H
#define AUD_VQE_H

#include "aud_msg.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

struct VadHandle; /* rnn_vad.h */

/* The monitored streams; AUD_MOS_TYPE_BUTT: not a MOS queue. */
typedef enum {
    AUD_MOS_ENC_L = 0,
    AUD_MOS_ENC_R = 1,
    AUD_MOS_AO_L = 2,
    AUD_MOS_AO_R = 3,
    AUD_MOS_TYPE_BUTT = 4
} AudMosType;
#define AUD_MOS_TYPE_NUM 4u

/* Scoring state of a type. */
typedef enum {
    AUD_MOS_STATE_IDLE = 0,
    AUD_MOS_STATE_SIG = 1, /* the next frame computes the signal score */
    AUD_MOS_STATE_BAK = 2  /* the next frame computes the background score */
} AudMosState;

#define AUD_MOS_FRAME_SAMPLES 384u     /* 48 kHz samples of one monitored node */
#define AUD_MOS_SAMPLE_NUM 144000u     /* one stretch: 9 s at 16 kHz */
#define AUD_MOS_SAMPLE_SCALE (1.0f / 32.0f)
#define AUD_MOS_VAD_FRAME_LEN 256u
#define AUD_MOS_VAD_FRAME_MAX 600u
#define AUD_MOS_SPEECH_PROB 0.7f       /* a detector frame above this is speech */
#define AUD_MOS_SPEECH_FRAME_MIN 337u  /* a stretch is scored with more speech frames */
#define AUD_MOS_HISTORY_NUM 30u
#define AUD_MOS_GOOD_SCORE 3.4f

/* One row of the stream map. */
typedef struct {
    u32 queId;   /* AudQueId */
    u32 mosType; /* AudMosType */
    const char *name;
} AudMosQueMap;

/* What the task keeps of one type. */
typedef struct {
    float samples[AUD_MOS_SAMPLE_NUM]; /* 16 kHz samples scaled by AUD_MOS_SAMPLE_SCALE */
    u32 sampleNum;
    i16 vadBuf[AUD_MOS_VAD_FRAME_LEN];
    u32 vadBufNum;
    float speechProb[AUD_MOS_VAD_FRAME_MAX]; /* per detector frame of the stretch */
    u32 vadFrameNum;
    u32 speechFrameNum;                      /* frames above AUD_MOS_SPEECH_PROB */
    u32 state;                               /* AudMosState */
    float sigScore;
    float bakScore;
    float ovrScore;
    float sigHistory[AUD_MOS_HISTORY_NUM];
    float bakHistory[AUD_MOS_HISTORY_NUM];
    float ovrHistory[AUD_MOS_HISTORY_NUM];
    u32 historyIndex; /* next slot, modulo AUD_MOS_HISTORY_NUM */
    u32 speakNum;     /* stretches evaluated with enough speech */
    u32 quietNum;     /* stretches with too little speech */
    u32 enable;       /* written by the debug command; __atomic_load_n */
} AudMosTypeInfo;

/* The MOS information block. */
typedef struct {
    void *model;      /* the voice-quality model */
    u32 modelLoaded;
    struct VadHandle *vad; /* the voice-activity detector, created on first use */
    u32 vadInitFailed;     /* its creation failed: tried again once a type is enabled; __atomic */
    AudMosTypeInfo type[AUD_MOS_TYPE_NUM];
} AudMosInfo;

/* ---- task entry and handler ---- */
/* Names the thread, runs the message loop of "AUDVQE" (registered by the
 * caller) and releases the voice-quality model when the loop ends. */
void *AudVQETaskEntry(void *arg);
/* MSG_CAL_MOS from AUDHALAO runs the detection over every enabled type;
 * anything else is traced. 1 for a null block, else the parse result. */
u32 AudVQEMsgHandler(TagMsgBlock *block);

/* ---- getters ---- */
AudMosInfo *AudsGetMosInfo(void);
/* Clears a type's block and sets its enable flag, holding the type's lock
 * (the task holds it while it works on the block); 0, or 1 for a type
 * above AUD_MOS_AO_R. */
u32 AudsSetMosEnable(u32 type, u32 enable);
/* 1 when any type is enabled, else 0. */
u32 AudsMosAnyEnabled(void);
/* The map row of a type; null above AUD_MOS_AO_R. */
const AudMosQueMap *AudsGetMosMap(u32 type);
/* The type of a MOS queue; AUD_MOS_TYPE_BUTT for any other id. */
u32 AudsGetMosTypeFromQue(u32 queId);

NUVI_EXTERN_C_END

#endif /* AUD_VQE_H */
