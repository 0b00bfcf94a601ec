/*
 * The ultrasound task "AUDULTRASOUND" (task 32) and the beacon codec's C
 * entry points. The task turns a projection code into the beacon that the
 * playback task plays (the send state below), and finds codes in the
 * ultrasound microphone's frames that the capture task queues on
 * Q_AI_TO_ULTRA_MIC_F, reporting them to the master control task (message
 * 18) and answering detect and high-frequency requests with engine events
 * 10 and 11.
 *
 * Threads: every handler runs on the task's thread. The send state is read
 * by the playback task's device threads, the find flags are written by the
 * capture and device-monitor tasks: shared bytes and pointers are read and
 * written with __atomic builtins; beaconUpdated is stored (release) only
 * after the beacon is complete.
 */
#ifndef AUDS_ULTRASOUND_H
#define AUDS_ULTRASOUND_H

#include "aud_msg.h"
#include "auds_aotask_state.h"
#include "auds_ultra_beacon.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* ---- sizes ---- */
#define AUD_ULTRA_BEACON_LEN 40940u       /* samples of one beacon */
#define AUD_ULTRA_BUF_BYTES 84000u        /* each beacon and window buffer */
#define AUD_ULTRA_WINDOW_SAMPLES 42000u   /* room of the find window */
#define AUD_ULTRA_HEAD_LEN 7940u
#define AUD_ULTRA_TICK_SAMPLES 4608u      /* 12 frames, 96 ms */
#define AUD_ULTRA_PROJECTION_INFO_LEN 16u /* MSG_SET_ULTRA_PROJECTION_INFO's block */
#define AUD_ULTRA_MIC_EQUIP 79u           /* the ultrasound microphone's equipment */
/* Master message 18: the found code (9 bytes; empty = the beacon was lost). */
#define AUD_ULTRA_MSG_CODE_FIND 18u
/* Engine events: the detect answer (the code or ""), the high-frequency
 * check ("Normal" or "Warning"). */
#define AUD_ULTRA_EVENT_DETECT 10u
#define AUD_ULTRA_EVENT_HIGH_FRE 11u
/* The high-frequency check's "Normal" threshold. */
#define AUD_ULTRA_HIGH_FRE_MIN_DB (-75.0f)

/* The send state AudAoUltraInfo, its sizes and its lock are a part of the
 * playback task's record: auds_aotask_state.h. This task writes the beacon
 * and the switches. */
/* Starts the playback task's resting road again, for a beacon to send. */
void AudAoWakePlay(void);

/* The find state. findActive, highFreqCheck and detectRequest are the
 * capture record's ultrasound flags (g_stAIProInfo.ultra: detectEnable,
 * highFreqCheck, projectionDetect), which the capture path reads. */
typedef struct {
    i16 *window;         /* AUD_ULTRA_WINDOW_SAMPLES; the newest 40940 are analysed */
    u32 windowLen;       /* 40940 */
    u16 headLen;         /* 7940 */
    u8 config;           /* MSG_SET_ULTRASOUND_FIND (shown only) */
    char foundCode[AUD_ULTRA_CODE_SIZE];
    i32 fillCount;       /* samples held in window */
    u8 firstFill;        /* the next full window keeps only the newest 40940 */
    i16 timer;           /* tick counter modulo 100 */
    u16 failCount;       /* ticks since the last success */
    i16 decodedOnce;     /* shared: the device-monitor task clears it */
    u8 slowPoll;
    i16 holdOff;
    char lastCode[AUD_ULTRA_CODE_SIZE];
    u8 restartPending;   /* shared: set by the device-monitor task */
    u8 decodeInit;       /* the find side is initialised */
} AudUltraFindInfo;

AudUltraFindInfo *AudsGetUltraFindInfo(void);
const AudAoUltraInfo *AudsGetUltraSendInfo(void);

/* ---- what the device-monitor task changes of the find state ---- */
/* The window restarts at the next detect trigger. */
void AudsUltraFindRestart(void);
/* Another task switched the microphone: findActive = on, decodedOnce = 0. */
void AudsUltraFindSetActive(u8 on);
/* This task switched the microphone for its high-frequency check. */
void AudsUltraFindSetHighFreqCheck(u8 on);
/* Non-zero while findActive or highFreqCheck is set. */
u8 AudsUltraFindMicWanted(void);

/* ---- the task ---- */
void *AudUltraSoundTaskEntry(void *arg);
/* 0, 1 for a null message, or the message check's refusal. */
u32 AudUltraSoundMsgHandler(TagMsgBlock *osMsg);
/* Frees the beacon buffers and the window. */
void AudUltraSoundDel(void);

NUVI_EXTERN_C_END

#endif /* AUDS_ULTRASOUND_H */
