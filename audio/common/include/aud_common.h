/*
 * Audio common utilities: monitored allocation, real-time threads and
 * periodic timers, a fixed-capacity text buffer with a small text-table
 * layout, string and number checks, 16-bit sample functions and a G.711
 * decoder, enumeration name tables and audio format tables.
 *
 * Every audio library links its own copy (a static library built with
 * hidden visibility), so each keeps its own module state: the memory
 * monitor flag here and the shared XML document of aud_common_xml.h.
 * None of these names is exported from a shared library.
 */
#ifndef AUD_COMMON_H
#define AUD_COMMON_H

#include <pthread.h>
#include <sched.h>
#include <stdbool.h>
#include <stddef.h>
#include <sys/time.h>

#include "nuvi_base.h"
#include "os_mem.h"
#include "os_timer.h"

NUVI_EXTERN_C_BEGIN

/* ---- Memory ---- */

/* Alignment of every audio allocation unless one is given. */
#define AUD_MEM_ALIGN 128
/* Memory types of the OS layer used here: ordinary and media memory. */
#define AUD_MEM_TYPE_ORDINARY OS_MEM_TYPE_DYN
#define AUD_MEM_TYPE_MEDIA OS_MEM_TYPE_PLAIN

/* Receives one report text and its length; the text is valid only during the call. */
typedef OsMemOutputFunc AudioMemOutputFunc;

/* Result of a report wrapper given no output function. */
#define AUD_MEM_REPORT_NO_OUTPUT 1u

/* Ordinary block tagged with this file and line; null for size 0. Does not
 * open the memory monitor. */
void *AudioSysMalloc(u32 size);
/* Frees a block of AudioSysMalloc; null is ignored. */
void AudioSysFree(void *block);

/* The wrappers below first open the memory monitor (once per library). */
/* Ordinary block, null for size 0. */
void *AudioMemMalloc(u32 size, const char *file, u32 line);
/* Ordinary block with that alignment (the OS layer uses 128 when it is not a
 * power of two); null for size 0. */
void *AudioMemAlign(u32 alignment, u32 size, const char *file, u32 line);
/* Ordinary block filled with zeros, null for size 0. */
void *AudioMemCalloc(u32 size, const char *file, u32 line);
/* Block of media memory, null for size 0. */
void *AudioMediaMemMalloc(u32 size, const char *file, u32 line);
/* Free; null is ignored. */
void AudioMemFree(void *block, const char *file, u32 line);
void AudioMediaMemFree(void *block, const char *file, u32 line);

/* Asks the OS layer to switch allocation monitoring on and marks the monitor
 * open. The OS layer honours it only before its first allocation. */
void AudioOpenMemMonitor(void);
/* Allocation records, all of them (null name) or those whose file matches
 * name, one line at a time through out. The OS layer's result (0xFFFFFFFF
 * while monitoring is off), AUD_MEM_REPORT_NO_OUTPUT for a null out. */
u32 AudioMemGetMemRec(const char *name, AudioMemOutputFunc out);
/* Statistics, guard-word scan and memory-use reports of the OS monitor. */
u32 AudioMemGetMemStatus(AudioMemOutputFunc out);
u32 AudioMemGetMemScan(AudioMemOutputFunc out);
u32 AudioMemGetMemoryUseMonitor(AudioMemOutputFunc out);

/* ---- Threads and timers ---- */

typedef void *(*AudThreadEntry)(void *arg);
/* Receives one report line of AudThreadCreate. */
typedef void (*AudThreadLogFunc)(const char *text);

/* Longest report line of AudThreadCreate, without the terminator. */
#define AUD_THREAD_LOG_MAX 1023

/* Priority of a thread with normal (not real-time) scheduling. */
#define AUD_THREAD_PRIORITY_NORMAL 0u
/* Scheduling of a thread with a real-time priority, as the OS layer's tasks. */
#define AUD_THREAD_POLICY_REAL_TIME SCHED_FIFO

/* Starts entry(arg) on a detached thread with scheduling of its own (never
 * the creator's): normal for AUD_THREAD_PRIORITY_NORMAL, else real-time at
 * priority. Where the process has no right to real-time scheduling the
 * thread runs with normal scheduling and one report line says so. 0 and
 * *threadIdOut written, or the failing step's code; a failed detach is
 * reported but still counts as success, as the thread runs. Every step
 * reports through log (null: silent). */
u32 AudThreadCreate(AudThreadEntry entry, u32 priority, pthread_t *threadIdOut, void *arg, AudThreadLogFunc log);
/* The same with a real-time policy of the caller's (SCHED_FIFO or SCHED_RR). */
u32 AudThreadCreateWithPolicy(AudThreadEntry entry, int policy, u32 priority, pthread_t *threadIdOut, void *arg,
                              AudThreadLogFunc log);

/* Starts a repeating timer of the OS timer manager: period in 10 ms ticks,
 * no parameter words. The timer runs until AudioStopTimer names its
 * callback. The OS layer's result (0 success). */
u32 AudioStartTimer(OsTmrCallback callback, u32 period);
/* Deletes every timer AudioStartTimer started for callback; the number
 * deleted. A tick already running may still call it once. */
u32 AudioStopTimer(OsTmrCallback callback);

/* ---- Text buffer and text table ---- */

/* One allocation: this header followed by capacity bytes of storage. */
typedef struct AudStrBuff {
    char *text;      /* start of the storage that follows the header */
    u32 capacity;    /* bytes of storage */
    u32 length;      /* bytes of text, without the terminator; below capacity */
    u32 cellCount;   /* cells appended since the last table title */
    u32 cellsPerRow; /* cells after which a line break goes in; 0 never */
} AudStrBuff;

/* Line break of debug text. */
#define AUD_STR_LINE_BREAK "\r\n"

/* A buffer with empty text; null for capacity 0 or when memory is short. */
AudStrBuff *AudStrBuffCreate(u32 capacity);
/* Null is ignored. */
void AudStrBuffDestroy(AudStrBuff *buffer);
/* Empties the text; the cell counters stay. */
void AudStrBuffReset(AudStrBuff *buffer);
/* Appends formatted text; what does not fit is cut, the buffer never grows. */
void AudStrBuffAppend(AudStrBuff *buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));
/* The text; " " for a null or empty buffer or one without storage. */
const char *AudStrBufStr(const AudStrBuff *buffer);
/* The length; 0 for null. */
u32 AudStrBufLen(const AudStrBuff *buffer);

/* Appends "\r\n", restarts the cell count, appends the title and "\r\n". */
void AudioTableTitle(AudStrBuff *buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));
/* Appends one cell and a "\r\n" after every full row. */
void AudioTableCellAppend(AudStrBuff *buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));
/* Sets the cells per row (0: rows are never broken). */
void AudioTableRowCells(AudStrBuff *buffer, u32 cells);

/* ---- Strings and numbers ---- */

/* Decimal value as 32 bits when the whole text converts, else the default;
 * the default for null; 0 for the empty text. */
i32 AudioStrToInt(const char *text, i32 defaultValue);
float AudioStrTofloat(const char *text, float defaultValue);
/* The whole text converts (the empty text too); false for null. */
bool AudioIsIntStr(const char *text);
bool AudioIsFloatStr(const char *text);
/* An integer (float) text within [min, max] that did not overflow. */
bool AudioVerifyIntLimit(const char *text, i32 min, i32 max);
bool AudioVerifyFloatLimit(const char *text, float min, float max);

/* Result of AudHexStrToInt32 for a text that is not "0x" and hex digits. */
#define AUD_HEX_INVALID 0xFFFFFFFFu
/* "0x"/"0X" and up to 8 hex digits; anything after the eighth is ignored. */
u32 AudHexStrToInt32(const char *text);

/* Exact / case-blind equality; false when either is null. */
bool AudioStrEquals(const char *a, const char *b);
bool AudioStrEqualsCase(const char *a, const char *b);
/* Exactly "0" or "1". */
bool AudioIsBoolValue(const char *text);
/* Exactly "true" or "TRUE". */
bool AudsParseBoolStr(const char *text);
/* Trims white space in place: the first non-space character, with zeros
 * written over trailing white space; null for a null or empty text. */
char *AudStrim(char *text);
/* Longest text AudStrToLower touches. */
#define AUD_STR_LOWER_MAX 32767
/* Lower-cases in place, at most AUD_STR_LOWER_MAX characters. */
void AudStrToLower(char *text);
/* Longest path AudioGetFileName takes. */
#define AUD_FILE_PATH_MAX 1000
/* The part after the last '/' or '\\'; null for null or a longer path. */
const char *AudioGetFileName(const char *path);
/* Wall-clock milliseconds since *mark, then the current time into *mark;
 * 0 for a null mark or when the clock fails. */
i64 AudioGetInterValTimeMs(struct timeval *mark);
/* Current wall-clock time; 0 on success, 1 on failure or null. */
u32 AudioGetSystemTimeval(struct timeval *out);
/* Whether a stream's periodic log line is due at frame count: at the first
 * frame, every 2 s during the first 10 s, then every 10 min. */
bool AudStreamProCntLog(u32 count, u32 frameMs);

/* ---- Samples and gains (16-bit samples, Q13 gains) ---- */

#define AUD_GAIN_Q13_UNITY 8192

/* out = a + b saturated to 16 bits. */
void AudSum(i16 *out, const i16 *a, const i16 *b, u32 n);
/* 16-bit sums that wrap. */
void AudSum16(i16 *out, const i16 *a, const i16 *b, u32 n);
/* 32-bit sums that wrap. */
void AudSum32(i32 *out, const i32 *a, const i32 *b, u32 n);
/* In place: sample times gain / 8192 toward zero, saturated to 16 bits;
 * nothing for unity gain or n 0. */
void AudDigitGain(i16 *samples, u32 n, i32 gain);
/* 32-bit samples: sample times gain / 8192 toward zero; nothing for unity or n 0. */
void AudDigitGain32(i32 *samples, u32 n, i32 gain);
/* 32-bit samples doubled, saturated. */
void AudDigitGain32Val(i32 *samples, u32 n);
/* out = (a + b) times gain, clipped and scaled as AudDigitGain. */
void AudMixAndGain(i16 *out, const i16 *a, const i16 *b, u32 n, i32 gain);
/* value clamped to [-limit-1, limit], as 16 bits. */
i16 AudIclipi(i32 value, i32 limit);
/* 10^(dB/20) times 8192, truncated. */
i32 AudioGetGainValQ13(float dB);
/* 10^(dB/20), truncated. */
i32 AudioGetGainVal(float dB);
/* n G.711 bytes to linear 16-bit samples: A-law when aLaw is non-zero, else
 * mu-law (ITU-T G.711). */
void AudConvertG711WavToPCM(const u8 *in, u32 n, u32 aLaw, i16 *out);

/* ---- Audio formats ---- */

#define AUD_SAMPLE_RATE_NUM 8
#define AUD_FRAME_LEN_NUM 3
#define AUD_SAMPLE_FORMAT_NUM 4
#define AUD_MAX_CHANNELS 6

/* Rate of index i, 0 for i above 7. */
u32 AudioGetSampleRateByIdx(u32 index);
/* Index of the rate, AUD_SAMPLE_RATE_NUM when not in the table. */
u32 AudioGetIdxBySampleRate(u32 rate);
/* Index of 8000, 16000, 32000, 44100 or 48000; AUD_SAMPLE_RATE_NUM for every other rate. */
u32 AudGetSampleRate(u32 rate);
/* Frame length in ms of index i, 0 for i above 2. */
u32 AudioGetFrameLenMsByIdx(u32 index);
/* Samples per second for 1 to 6 channels; 0 otherwise. */
u32 AudioCalcSampleNumPerSecond(u32 rateIndex, u32 channels);
/* Samples of one frame; 0 for a frame index above 2. */
u32 AudioCalcSampleNum(u32 rateIndex, u32 channels, u32 frameIndex);
/* Bytes per sample of a sample format; 2 for formats above 3. */
u32 AudGetSampleSize(u32 format);

/* ---- Enumeration name tables ---- */

/* Name of a value without one, or of a value above the table. */
#define AUD_ENUM_NAME_UNKNOWN "unknow"

/* Rows of each table before its end row; the end row's value means none. */
#define AUD_PORT_TYPE_NUM 27u
#define AUD_PCM_IN_NUM 23u
#define AUD_PCM_OUT_NUM 13u
#define AUD_INPUT_DEV_NUM 16u
#define AUD_OUTPUT_DEV_NUM 13u
#define AUD_AO_OUTPUT_TYPE_NUM 11u
#define AUD_IN_DATA_TYPE_NUM 2u
#define AUD_IN_PORT_NUM 97u
#define AUD_OUT_PORT_NUM 55u
#define AUD_INPUT_EQUIP_NUM 158u
#define AUD_OUTPUT_EQUIP_NUM 78u

/* Text to value: the first row equal to the text (the end row included);
 * the end row's value for null or no match. Value to text: the row's text;
 * AUD_ENUM_NAME_UNKNOWN for rows without a name and values above the end row. */
u32 AudsGetPortTypeEnum(const char *name);
const char *AudsGetPortTypeEnumName(u32 value);
u32 AudsGetPcmInIdEnum(const char *name);
const char *AudsGetPcmInEnumName(u32 value);
u32 AudsGetPcmOutIdEnum(const char *name);
const char *AudsGetPcmOutEnumName(u32 value);
u32 AudsGetInputEquipEnum(const char *name);
const char *AudsGetInputEquipEnumName(u32 value);
u32 AudsGetOutputEquipEnum(const char *name);
const char *AudsGetOutputEquipEnumName(u32 value);
u32 AudsGetInputDevEnum(const char *name);
const char *AudsGetInputDevEnumName(u32 value);
u32 AudsGetOutputDevEnum(const char *name);
const char *AudsGetOutputDevEnumName(u32 value);
u32 AudsGetInPortEnum(const char *name);
const char *AudsGetInPortName(u32 value);
u32 AudsGetOutPortEnum(const char *name);
const char *AudsGetOutPortName(u32 value);
u32 AudsGetAoOutputTypeEnum(const char *name);
const char *AudsGetAoOutputTypeName(u32 value);
u32 AudsGetInDataTypeEnum(const char *name);
const char *AudsGetInDataTypeName(u32 value);

NUVI_EXTERN_C_END

#endif /* AUD_COMMON_H */
