/*
 * The capture side of the input HAL, shared by its files and nobody else:
 * bring-up from the configuration, the capture thread of each PCM input
 * device and its per-period steps, device-monitor port events, the
 * microphone-array step of the first I2S input, and the slot checks of I2S
 * time-division data.
 */
#ifndef AUD_AI_CAP_H
#define AUD_AI_CAP_H

#include <sys/time.h>

#include "aud_hal_ai_state.h"

/* PCM input devices the capture side treats apart. */
#define AUD_AI_PCM_IIS_IN_1 0u
#define AUD_AI_PCM_IIS_IN_3 2u
#define AUD_AI_PCM_UAC_IN 3u
#define AUD_AI_PCM_USB_MIC_FIRST 8u
#define AUD_AI_PCM_USB_MIC_LAST 13u
#define AUD_AI_PCM_ULTRA_MIC 22u

/* Input ports and port types of the capture side. */
#define AUD_AI_INPORT_USB1 24u
#define AUD_AI_INPORT_SCO 51u
#define AUD_AI_INPORT_OPS 56u
#define AUD_AI_PORT_USB_MIC 16u

/* Kinds of setAIMapFunc and of the input-port change callback. */
#define AUD_AI_MAP_ENABLE 0u
#define AUD_AI_MAP_TO_AM 1u
#define AUD_AI_MAP_TO_AO 2u
#define AUD_AI_PORT_CHANGE_PLUG 0u
#define AUD_AI_PORT_CHANGE_STREAM 1u

/* Periods and limits of the capture loop. */
#define AUD_AI_PERIOD_US 8000u
#define AUD_AI_DROP_BLOCK_US 30000u /* a read blocked this long is dropped */
#define AUD_AI_UAC_SILENCE_BLOCK_US 100000u
#define AUD_AI_START_MUTE_PERIODS 60u
#define AUD_AI_FAILED_READS_PER_REOPEN 10u
#define AUD_AI_REOPEN_MAX 4u /* reOpenCnt at most this gets one more reopen */
#define AUD_AI_READ_FAILED (-2)
#define AUD_AI_NO_DATA_INACTIVE 49u /* more empty reads than this: inactive */
#define AUD_AI_DATA_ACTIVE 50u      /* more reads with data than this: active */
#define AUD_AI_MIN_RATE 8000u
#define AUD_AI_MUTEX_POLL_MS 20u
#define AUD_AI_MUTEX_POLLS 50u
#define AUD_AI_THREAD_NAME_LEN 32u

/* The name of a PCM input device ("I2S1" ... "UltraMic", "Unknown" above 22). */
const char *AudAiPcmDevName(u32 pcmId);

/* ---- aud_ai_cap.cpp ---- */

/* The wall clock of the capture loop's block-time rule. Tests of the library's
 * objects step it; null restores gettimeofday. */
typedef void (*AudAiClockFunc)(struct timeval *now);
void AudAiSetClockFunc(AudAiClockFunc clock);

/* Whole bring-up below configRoot: 0, or 1 with the failed step logged. */
u32 AudsAIAdaptInit(const char *configRoot);
u32 AudInitAIInputDev(void);
u32 AudInitPcmInDevCfg(void);
/* Thread body of one PCM input device; 0. */
u32 AudInCap(u32 deviceId);
/* The rest of every capture thread (AiAdaptSetCapRest); also woken by the end. */
void AudAiSetCapRest(u32 rest);
/* One device-monitor port event of the input side. */
void AudHaiProMonitorEvent(const AudioMonitorDeviceEvent *event);
/* For PCM inputs 8..13: tells the engine about a USB microphone. */
void AudUsbMicPortEventStatus(u32 pcmDevId, u32 inserted, u32 cardId);
/* The per-period hand-over of a device's raw period to the engine. */
u32 AudSendDevDataToAI(AudPcmDevInfo *record);
u32 AudPutFrameIntoAI(AudPcmDevInfo *record, const AudInPcmCap *capability);

/* ---- aud_ai_check.cpp ---- */

/* Swaps the two bytes of each 16-bit word; an odd last byte stays. */
void SwapsBigSmallEndian(u8 *buffer, u32 bytes);
/* The terminal I2S step of PCM inputs 0..2: nothing on this system; 0. */
u32 AudsAiProcTerminalI2SData(AudPcmDevInfo *record);
/* Microphone-array control data of one I2S-1 period (period: its raw bytes);
 * the microphone test show callback's result, or an error code. */
u32 AudHalAdaptProMicArrayInfo(AudHalMicInfo *record, const u8 *period, u32 bytes);

/* The word of a slot value: (word & mask) >> shift, bytes swapped first when swap is set. */
typedef struct {
    u8 swap;
    u32 mask;
    u32 shift;
    u32 modulus;
} AudAiSlotCheckParam;

#define AUD_AI_FRAME_HEADER_SLOTS_MAX 48u

/* Looks for the column of the 16-bit key in one period of slotNum-slot rows;
 * -1 for bad arguments or while 100 or fewer periods were seen, else 0. */
i32 AudsAiCheckFrameHeader(const u8 *slotData, u32 key, u32 slotNum, u32 shift);
/* Continuity of the counter carried in word index of every row of I2S input iis. */
u32 AudAICheckSlot(u32 iis, const u32 *slotData, u32 step, u32 index, const AudAiSlotCheckParam *checkParam);
u32 AudAICorrectSlotData(u32 iis, const u32 *slotData, u32 step, u32 index, const AudAiSlotCheckParam *checkParam);
u32 AudAICheckBadData(u32 iis, const AudAiSlotCheckParam *checkParam);
/* Event types 0..8. */
u32 AudAdaptRecordEventTime(u32 type, u32 value);
/* Types 0..5, rows up to 383; data: 768 values. */
u32 AudAdaptRecBadSlotData(u32 type, const u32 *data, u32 row);

#endif /* AUD_AI_CAP_H */
