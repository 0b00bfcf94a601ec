/*
 * Records and callback types of the 3A library libnuvi_audiocore_APA_D:
 * the status record the engine hands to ApaPreControl, the 48 kHz work
 * frame of ApaPreProcess, the filter-state block of the read-out and load
 * commands. Shared by the library and the engine's binding.
 */
#ifndef APA_TYPES_H
#define APA_TYPES_H

#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define APA_FRAME_SAMPLES 384u   /* 8 ms at 48 kHz */
#define APA_LATENCY_SAMPLES 960u /* processed output lags its input by this much */
#define APA_BLOCK_FLOATS 768u    /* one track block: 384 microphone, then 384 reference values */
#define APA_MAX_TRACKS 14u       /* blocks of a work frame */
#define APA_MAX_MICS 14u
#define APA_OFFLINE_WORDS 4u
#define APA_EQ_BANDS 8u
#define APA_PARAM_BUF_BYTES 4992u /* the buffer of command 25 */
#define APA_THREE_BAND_IN 480u
#define APA_THREE_BAND_OUT 160u
#define APA_THREE_BAND_STATE_BYTES 192u
#define APA_FIR_BYTES 66048u /* one echo-path filter */
#define APA_FIR_MAX 28u      /* filters of an instance: 14 channels x 2 references */
#define APA_ANS_GROUP_NUM 14u
#define APA_STATUS_BLOCK_BYTES 64u

/* ApaPreControl commands. */
enum ApaPreCmd : u32 {
    APA_CMD_LEAK_APPLY = 3,
    APA_CMD_EQ_SWITCH = 9, /* applies the record's EQ switch */
    APA_CMD_GET_COUNTERS = 12,
    APA_CMD_STATUS_PRE = 13, /* status query before a block */
    APA_CMD_NOISE_MODE = 14,
    APA_CMD_DYN_GAIN = 15,
    APA_CMD_RESET = 17,
    APA_CMD_GET_FILTER = 21, /* copies the filters into the record's filter arrays, and the delay */
    APA_CMD_SET_FILTER = 22, /* loads the filters the record's arrays point at */
    APA_CMD_OFFLINE_PARAMS = 22,
    APA_CMD_CHN_GAIN = 23,
    APA_CMD_SET_PARAMS = 24,
    APA_CMD_PARAM_BUF = 25,
    APA_CMD_STATUS_POST = 29, /* status query after a block */
    APA_CMD_MOTOR = 31,
    APA_CMD_LEAK_LEVEL = 36,
    APA_CMD_LEAK_LEVEL_UPDATE = 39,
    APA_CMD_OFFLINE = 42,
    APA_CMD_ANS_GROUP = 48,
    APA_CMD_MAX = 64,
};

/* An EQ gain map handed to the library: count frequencies and gains. */
typedef struct ApaEqGainMap {
    float gain24k;
    u32 count;
    const i32 *frequencies;
    const float *gains;
} ApaEqGainMap;

typedef void (*ApaVadPostFn)(void *data, u32 count);
typedef void (*ApaAecPostFn)(void *data, u32 samples, u32 channels);

/* The status record: the engine's switches and tuning, the library's
 * per-microphone counters. */
typedef struct ApaStatusInfo {
    u32 classicRes; /* classic residual-echo suppression */
    u32 aires;      /* AI residual-echo suppression */
    u32 musicMode;
    u32 ans; /* noise suppression */
    u32 kalman;
    u32 howl;
    u32 used32ms;
    u32 aidrb; /* dereverberation */
    u32 rt60;  /* dereverberation level-0 flag */
    float drbStrength;
    u32 aidns;
    float dnsRate;
    u32 noiseMode; /* 0 normal, 1 higher */
    u32 dynGain;
    u32 leakSwitch;
    u32 resUpdate; /* residual-update flag */
    u32 eqBandNum;
    const u32 *eqFreq;
    const float *eqGain;
    u32 motorState;
    u32 motorValue1;
    u32 motorValue2;
    u32 motorResult;
    u32 motorUpdate;
    u32 compute;
    float micGain[APA_MAX_MICS];
    u32 micWord[APA_MAX_MICS]; /* per-microphone words behind the gains */
    u32 micDisable[APA_MAX_MICS];
    u32 selChn[2]; /* selected microphone words */
    u32 offlineSwitch[APA_OFFLINE_WORDS];
    u32 offline;
    u32 procCallback; /* the fence or MCSE callback is on */
    /* that callback: band frame, channels */
    u32 (*postProc)(void *frame, u32 channels);
    u32 echoCounter[APA_MAX_MICS]; /* written by command 12 */
    float locValue[2];             /* written by command 12 */
    u32 locWord;
    /* the instance's shape */
    u32 chnNum;
    u32 refNum;
    u8 adaptSwitch;
    u8 delayEstSwitch;
    u32 chnIndex[APA_MAX_MICS];
    /* filter exchange (commands 21 and 22) */
    u32 firCount; /* references x channels */
    u32 firSize;  /* APA_FIR_BYTES */
    u8 **firA;    /* APA_FIR_MAX filter-A pointers */
    u8 **firB;    /* APA_FIR_MAX filter-B pointers */
    u32 firReadDelay;
    u32 firDelay[APA_MAX_MICS];
    /* callbacks */
    u32 cbReserve;
    ApaVadPostFn vadPost;
    ApaAecPostFn aecPost;
    u8 motorAns;
    u8 enhanceNoise[APA_ANS_GROUP_NUM];
    i32 ansMinGain;
    u32 ansGroupChn[APA_ANS_GROUP_NUM];
    u32 ansGroupNum;
    u32 libWorkMode; /* 1 mono, 2 stereo */
    u8 hpSwitch;
    u8 eqSwitch;
    u8 eqDeEsser;
    ApaEqGainMap eqMap[APA_MAX_MICS];
    u8 nlpSwitch;
    u8 cngSwitch;
    u8 aeqSwitch;
    /* status queries (13, 29, 12) */
    float inputLevel;
    u32 howlFlag;
    u32 valueRing[16];
    u32 valueIdx;
    u32 statusValue;
    u8 statusBlock[APA_STATUS_BLOCK_BYTES];
} ApaStatusInfo;

/* The head of a channel's first filter as commands 21 and 22 copy it. */
#define APA_FILTER_MAGIC 0x41504146u
typedef struct ApaFilterState {
    u32 magic;
    u32 micNum;
    u32 refNum;
    u32 reserved;
    u64 frames;
    float echoGainDb; /* smoothed reduction of the channel's echo, dB */
    float refLevelDb; /* smoothed reference level */
} ApaFilterState;

/* Callbacks the engine gives the library. */
typedef void (*ApaLogFn)(u32 level, const char *file, u32 line, const char *format, ...);
typedef void *(*ApaMallocFn)(u32 size);
typedef void (*ApaFreeFn)(void *ptr);
typedef void (*ApaModelInitFn)(void);
/* Output of a processed frame: samples per channel, channels. */
typedef void (*ApaOutputFn)(const i16 *data, u32 samples, u32 channels);
/* DSP offload: kind, input, output, length, extra; 0 when done. */
typedef u32 (*ApaXpuFn)(u32 kind, void *input, void *output, u32 length, i64 extra);

/* The post-process callback's band frame: per channel (APA_POST_CHN_STRIDE
 * bytes apart, data APA_POST_DATA_OFFSET bytes in) three bands of
 * APA_POST_BAND_VALUES floats at 16 kHz, then the reference's band 0; each
 * call brings APA_POST_CALL_SAMPLES new samples per band. */
#define APA_POST_CHN_STRIDE 37168u
#define APA_POST_DATA_OFFSET 16u
#define APA_POST_BAND_VALUES 1032u
#define APA_POST_CALL_SAMPLES 256u

/* The model paths handed to ApaComInit. */
typedef struct ApaComInitInfo {
    const char *modelPath[4]; /* aires, aidns, aidrb extra, aidrb; null when absent */
} ApaComInitInfo;

NUVI_EXTERN_C_END

#endif /* APA_TYPES_H */
