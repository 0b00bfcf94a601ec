/*
 * The frequency-shift and echo test's record: its states, modes and checks,
 * read by the output matrix and the playback chain while the test runs
 * (auds_sf.h holds the test's commands and frame hooks).
 */
#ifndef AUDS_SF_DATA_H
#define AUDS_SF_DATA_H

#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define SF_TRACK_SAMPLES 1179648u /* 24.576 s at 48 kHz */
#define SF_SLOTS 17u
#define SF_BUFFER_BYTES (SF_SLOTS * SF_TRACK_SAMPLES * 4u)
#define SF_MIC_TRACKS 14u
#define SF_REF_TRACKS 2u
#define SF_ESTIMATES 16u
#define SF_REASON_LEN 100u
#define SF_FRAME_SAMPLES 384u
#define SF_BLOCK_FLOATS 768u
#define SF_NONE_ESTIMATE 10000.0f
#define SF_ECHO_GAIN_MIN 153u /* echo-counter gain a check must pass */
#define SF_REPLAY_FRAMES (SF_TRACK_SAMPLES / SF_FRAME_SAMPLES)

enum SfState : u32 {
    SF_IDLE = 0,
    SF_START = 1,
    SF_SAVE_DATA = 2,
    SF_ECHO_CHECK = 3,
    SF_ECHO_SHIF_CHECK = 4,
    SF_ECHO_REF_CHECK = 5,
    SF_ECHO_CHECK_DATA = 6,
    SF_ECHO_SHIF_CHECK_DATA = 7,
    SF_ECHO_REF_CHECK_DATA = 8,
};

enum SfMode : u32 {
    SF_MODE_NONE = 0,
    SF_MODE_NORMAL = 1,
    SF_MODE_ADAPT = 2,
    SF_MODE_ENHANCE = 3
};

typedef struct SfCheck {
    u32 frames;
    u32 above3;
    u32 above6;
    u32 above12;
    u32 groups;
    u32 riseBelow3;
    u32 riseBelow5;
    u32 riseFrom5;
    u32 gain;
    float lastGroupDb;
    float groupEnergy;
} SfCheck;

/* Words other threads read are accessed with __atomic builtins. */
typedef struct SfData {
    u8 stop;
    u8 enable;
    float diffFreq; /* configured shift, Hz */
    u32 cleared;
    float detectFreq; /* detected shift, Hz */
    float estimate[SF_ESTIMATES];
    float confidence[SF_ESTIMATES];
    u32 state;
    u32 prevState;
    u32 mode;
    u32 durationMs;
    i32 selectMic;
    i32 frameCnt;
    u32 refLoss;
    float loudDb;
    float floorDb;
    float micSum[SF_MIC_TRACKS];
    SfCheck check[3];
    char status[16];
    char reason[SF_REASON_LEN];
    char stopReason[SF_REASON_LEN];
    void *shifter[2];
    void *sem;
    u32 exit;
    float *buffer; /* SF_BUFFER_BYTES during a test, else null */
    u32 micTracks; /* of the recording */
    u32 refTracks;
} SfData;

/* The playback side reads the state as the word behind the estimates. */
NUVI_STATIC_ASSERT(offsetof(SfData, state) == 36 * sizeof(u32), "the state is word 36");

/* The one record (aud_apa_sf_data.cpp). */
SfData *GetSfData(void);

NUVI_EXTERN_C_END

#endif /* AUDS_SF_DATA_H */
