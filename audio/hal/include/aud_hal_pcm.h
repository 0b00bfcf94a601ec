/*
 * The PCM device layer both HAL libraries compile in: one device context per
 * configured PCM device, opened through the iaudio backend table, one
 * real-time thread per open device, close and reopen through that thread,
 * and timing statistics of every blocking read or write. Each library keeps
 * its own copy of the layer's statics (log functions, once-flags).
 *
 * Internal to the HAL libraries: nothing here is exported.
 */
#ifndef AUD_HAL_PCM_H
#define AUD_HAL_PCM_H

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <mutex>

#include "aud_hal_common.h"
#include "aud_monitor_event.h"

/* ---- Result codes of the device layer ---- */
#define AUD_PCM_OK 0u
#define AUD_PCM_ERR_UNUSED 0xEF000u  /* device not used, or a wait timed out */
#define AUD_PCM_ERR_NULL 0xEF00Au    /* null argument or missing stream (978954) */
#define AUD_PCM_ERR_CLOSED 0xEF00Cu  /* open or thread failure; the device is closed, leave the loop (978956) */
#define AUD_PCM_ERR_OTHER 1u

/* Results of the PulseAudio backend's read and write. */
#define AUD_PCM_PA_WRITE_BAD_STATE 0x801B0010u
#define AUD_PCM_PA_READ_NO_DATA 0x801B0009u
/* A backend call without a handle, bytes or descriptor. */
#define AUD_PCM_IAUDIO_FAILED 0xFFFFFFFFu

/* ---- Sizes and tables ---- */
#define AUD_PCM_NAME_LEN 512u          /* name: chars; address: wide chars */
#define AUD_PCM_HISTORY_LEN 1000u
#define AUD_PCM_BACKEND_NUM 13u        /* rows of the backend table; 13 means none */
#define AUD_PCM_BACKEND_VIRTUAL 6u
#define AUD_PCM_BACKEND_PULSE 9u
#define AUD_PCM_BACKEND_NONE 13u

/* Directions of a device context. */
#define AUD_PCM_DIR_IN 1u              /* "pcm_in" */
#define AUD_PCM_DIR_OUT 2u             /* "pcm_out" */
#define AUD_PCM_DIR_STREAM_CAPTURE 3u  /* "pcm_stream_capture" */
#define AUD_PCM_DIR_SOURCE_PLAY 4u     /* "pcm_source_play" */

/* Backend modes. */
#define AUD_PCM_MODE_STREAM 0u  /* a PulseAudio stream */
#define AUD_PCM_MODE_FILE 1u    /* a file or FIFO named by the device name */
#define AUD_PCM_MODE_SILENT 2u  /* paces the caller only */

/* Values of AudPcmDevInfo::state. */
#define AUD_PCM_STATE_RUNNING 1u
#define AUD_PCM_STATE_CLOSING 2u
#define AUD_PCM_STATE_CLOSED 3u

/* Format 9: 32-bit float samples. */
#define AUD_PCM_FORMAT_FLOAT_LE 9u

/* PCM configuration of one device: the "config" child of a capability item
 * of either HAL file, then what the layer fills from device reports. */
typedef struct {
    u32 channels;
    u32 rate;
    u32 periodSize; /* samples per channel */
    u32 periodCount;
    u32 format;     /* 0..10, see AudGetFormatSize */
    u32 start;
    u32 stop;
    u32 silence;
    u32 silenceSize;
    u32 availMin;
    u64 extra;
    char name[AUD_PCM_NAME_LEN];        /* sink or source name, or the file of mode 1 */
    wchar_t address[AUD_PCM_NAME_LEN];
    u32 mode;
} AudPcmConfig;

/* What AudInitPcmDevCfg takes of a capability record of either HAL file. */
typedef struct {
    u32 pcmId;
    u32 mask;
    u32 cardId;
    u32 deviceId;
    u32 subDevId;
    u32 audioType;   /* backend type */
    u32 defaultOpen;
    u32 option;      /* the word after defaultOpen: endianSwap for capture devices */
    u32 used;
    const AudPcmConfig *config;
} AudPcmDevRecord;

/* What AudioOpen hands to a backend. */
typedef struct {
    u32 cardId;
    u32 deviceId;
    u32 subDevice;
    u32 mode;
    u32 startMode; /* the start value, given ahead of the direction too */
    u32 direction;
    u32 channels;
    u32 rate;
    u32 periodSize;
    u32 periodCount;
    u32 format;
    u32 start;
    u32 stop;
    u32 silence;
    u32 silenceSize;
    u32 availMin;
    u64 extra;
    char name[AUD_PCM_NAME_LEN];
    wchar_t address[AUD_PCM_NAME_LEN];
} IAudioConfig;

/* A backend's report of a new configuration of its stream. */
typedef void (*IAudioEventCb)(void *context, const IAudioConfig *config);

/* One row of the backend table; an instance is a copy with its handle. */
typedef struct {
    void *handle;
    void *(*open)(const IAudioConfig *config);
    void (*close)(void *handle);
    u32 (*write)(void *handle, const void *data, u32 bytes);
    u32 (*read)(void *handle, void *buffer, u32 bytes);
    u32 (*setParam)(void *handle, u32 key, u32 value);
    void (*stop)(void *handle);
    void (*setEventCb)(void *handle, IAudioEventCb callback, void *context);
} IAudio;

/* Body of a device thread; its argument is the pcm id. */
typedef void *(*AudPcmThreadEntry)(void *pcmId);

/* One PCM device. The control side (HAL commands, device reports) and the
 * device thread share the flags; parameters that a report changes while the
 * device is open are staged under `paramLock` and taken by the next open. */
struct AudPcmDevInfo {
    std::atomic<IAudio *> audio{nullptr};
    u32 direction = 0;
    u32 pcmId = 0;
    u32 channels = 0;
    u32 rate = 0;
    u32 periodSize = 0;
    u32 periodCount = 0;
    u32 format = 0;
    u32 start = 0;
    u32 stop = 0;
    u32 silence = 0;
    u32 silenceSize = 0;
    u32 availMin = 0;
    u64 extra = 0;
    char name[AUD_PCM_NAME_LEN] = {};
    wchar_t address[AUD_PCM_NAME_LEN] = {};
    u32 mode = 0;
    u32 mask = 0;
    u32 option = 0;
    u32 enable = 0;
    u32 used = 0;
    u32 cardId = 0;
    u32 deviceId = 0;
    u32 subDevice = 0;
    u32 backendType = AUD_PCM_BACKEND_NONE;

    std::atomic<u32> opened{0};
    std::atomic<u32> state{AUD_PCM_STATE_CLOSED};
    std::atomic<u32> reopenPending{0};
    std::atomic<u32> recordStats{0};
    u32 retryIndex = 0;
    u32 createRetries = 0;
    u32 createFailures = 0;
    std::atomic<u32> reopenCount{0};
    std::atomic<u32> threadAlive{0};
    AudPcmThreadEntry threadEntry = nullptr;

    /* Timing of the blocking calls, written by the device thread. */
    u32 blockCount = 0;
    u32 callInterval = 0;
    u32 maxCallInterval = 0;
    u32 callTimeouts = 0;
    u32 blockTime = 0;
    u32 maxBlockTime = 0;
    u32 blockTimeouts = 0;
    u32 fastBlocks = 0;
    u32 historyIndex = 0;
    u32 intervalHistory[AUD_PCM_HISTORY_LEN] = {};
    u32 blockHistory[AUD_PCM_HISTORY_LEN] = {};
    u64 lastCallSec = 0;
    u64 lastCallUsec = 0;
    u32 timeoutThreshold = 0;
    /* When a block and a call time-out were last logged (seconds of the
     * call's start); 0: never. The device thread's own. */
    u64 blockTimeoutLogSec = 0;
    u64 callTimeoutLogSec = 0;

    /* Staged parameters of a device report, taken by the next open. */
    std::mutex paramLock;
    bool paramsStaged = false;    /* paramLock: the card numbers below */
    bool stagedHasPcm = false;    /* paramLock: stagedConfig and stagedDirection */
    AudPcmConfig stagedConfig = {};
    u32 stagedCardId = 0;
    u32 stagedDeviceId = 0;
    u32 stagedSubDevice = 0;
    u32 stagedDirection = 0;

    /* Held across a whole open, so that one open runs at a time per device
     * (the control side's and the device thread's reopen). Taken before
     * paramLock. Never taken on the period path. */
    std::mutex openLock;
    /* What the control side last asked for: 1 open or reopen, 0 close. A
     * reopen the device thread carries out keeps a close that came meanwhile. */
    std::atomic<u32> wantOpen{0};
    /* Guards stopping the stream against closing and freeing it. */
    std::mutex streamLock;

    /* Members the HAL libraries keep per device. */
    u32 endianSwap = 0;
    u32 taskAffinity = 255;
    u32 monitorType = 0;
    u32 monitorPort = 0;
    std::atomic<u32> isReady{0};
    std::atomic<u32> isDriver{0};
    std::atomic<u32> usbSlotUsed{0};
    std::atomic<u32> reOpenCnt{0};
    u32 processFailedCnt = 0;
    u32 retNoneZreoTime = 0;
    u32 pcmReturnErrTimes = 0;
    u32 startMuteCnt = 0;
    u32 contNoDataCnt = 0;
    u32 contDataCnt = 0;
    u32 streamProcMaxErrCnt = 0;
    std::atomic<u32> streamStatus{0};
};

/* ---- Logging ---- */
/* The HAL log (and the iaudio log when none is set yet). */
void SetAudAdaptLogFuncPtr(AudHalLogFunc fn);
/* Formats into 1024 bytes and logs "%s" with the text; silent without a function. */
void AudHalAdaptLog(u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
/* Logs "[levelName] text" at level 0 with the file name without its folders. */
void AudAdaptTracePrintf(const char *levelName, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
/* The iaudio log function, set once. */
void AudioSetLog(AudHalLogFunc fn);
AudHalLogFunc AudioGetLog(void);

/* ---- iaudio ---- */
/* setParam key: 1 pauses the stream (what it holds is dropped), 0 resumes it. */
#define AUD_PCM_PARAM_CORK 0x100u

IAudio *AudioOpen(const IAudioConfig *config, u32 type);
void AudioStop(IAudio *instance);
void AudioClose(IAudio *instance);
u32 AudioWrite(IAudio *instance, const void *data, u32 bytes);
u32 AudioRead(IAudio *instance, void *buffer, u32 bytes);
u32 AudioSetParam(IAudio *instance, u32 key, u32 value);
void AudioSetEventCb(IAudio *instance, IAudioEventCb callback, void *context);
void *AudioGetImp(IAudio *instance);
/* Installs row as the backend of a placeholder type (never 6 or 9), for a
 * backend of another platform or a test's double; null puts the placeholder
 * back. False for any other type. */
bool IAudioSetBackendRow(u32 type, const IAudio *row);

/* ---- Device operations ---- */
u32 AudInitPcmDevCfg(AudPcmDevInfo *ctx, const AudPcmDevRecord *record, AudPcmThreadEntry threadEntry,
                     u32 direction);
/* Opens every enabled context of contexts[0..count); 0. */
u32 AudInitPcmThread(AudPcmDevInfo *contexts, u32 count);
u32 AudHalOpenPcmDev(AudPcmDevInfo *ctx);
u32 AudHalClosePcmDev(AudPcmDevInfo *ctx);
u32 AudReOpenPcmDevice(AudPcmDevInfo *ctx);
/* Called by the device thread at the top of every loop: 0 to go on. */
u32 AudCheckPcmDevStatus(AudPcmDevInfo *ctx);
/* Closes the stream at once; while the device thread runs, asks it to
 * close instead (the thread owns the stream). */
u32 AudPcmClose(AudPcmDevInfo *ctx);
/* Waits up to ms until every device thread of this library has left its
 * entry; true when none is left. */
bool AudPcmWaitThreadsGone(u32 ms);
/* Parks the calling device thread of ctx for at most ms, until
 * AudPcmWakeRested is called, the device is no longer open or stillResting
 * answers false. */
void AudPcmRest(AudPcmDevInfo *ctx, bool (*stillResting)(void), u32 ms);
/* The rest of ctx's device thread: pauses its stream (what the server held
 * is dropped), parks in AudPcmRest, checking at least every checkMs, while
 * stillResting answers true and the device is open, then resumes the stream
 * and starts the call timing again (the rest is no late call). */
void AudPcmRestStream(AudPcmDevInfo *ctx, bool (*stillResting)(void), u32 checkMs);
/* Wakes every thread in AudPcmRest to look again. */
void AudPcmWakeRested(void);
u32 AudRecordPcmBlockTime(AudPcmDevInfo *ctx, u64 startSec, u64 startUsec, u64 endSec, u64 endUsec);

/* Takes the numbers of a device the device monitor reported: card, device
 * and sub-device; mode, channels, rate, period size and count, format,
 * extra, name and address when the event is valid and its rate is at least
 * 8000. While the device is open they are staged for the next open. */
u32 AudHalSetPcmDevParam(AudPcmDevInfo *ctx, const AudioMonitorDeviceEvent *event, u32 direction);
/* Applies a reported device change: a rate below 8000 closes, the same rate
 * while open changes nothing, a new rate reopens. */
u32 AudHalPorcPcmSmapleChange(AudPcmDevInfo *ctx, const AudioMonitorDeviceEvent *event);

const char *AudGetPcmDirectName(u32 direction);
u32 AudGetSampleRateValByEnum(u32 index); /* 0 above 7 */
u32 AudGetSampleRateIdx(u32 rate);        /* 8 for an unknown rate */
u32 AudGetMonoSampleNum(u32 rate);        /* samples per channel of one frame, 0 unknown */
u32 AudGetFormatSize(u32 format);         /* bytes per sample, 0 above 10 */

/* Appends the formatted text to the 32-byte name buffer and names the calling thread. */
void AudioSetThreadName(char *buffer, u32 size, const char *format, ...) __attribute__((format(printf, 3, 4)));
/* Binds thread (0: the caller) to one core 0..254; 255 and above leave it unbound. */
void AudioSetTaskAffinityCpuCore(pthread_t thread, u32 core);

#endif /* AUD_HAL_PCM_H */
