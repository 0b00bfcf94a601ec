/*
 * The API side of the microphone-array protocol inside the input HAL: the
 * cached status of up to three arrays, the command profile, posting get and
 * set commands through the engine, acknowledgements and status reports, the
 * command logs and the control-word placement handed to the engine.
 */
#ifndef AUD_MIC_CTRL_H
#define AUD_MIC_CTRL_H

#include "nuvi_base.h"

#define AUD_MIC_ARRAY_NUM 3u       /* AUDIO_E_MIC_ARRAY_0..2; 3 is AUDIO_E_MIC_ARRAY_ID_BUTT */
#define AUD_MIC_CMD_NUM 8u         /* AUDIO_E_MIC_CMD_VER..; 8 is AUDIO_E_MIC_CMD_BUTT */
#define AUD_MIC_STATUS_BYTES 74u
#define AUD_MIC_ALL_STATUS_BYTES (AUD_MIC_ARRAY_NUM * AUD_MIC_STATUS_BYTES) /* 222 */
#define AUD_MIC_POST_BYTES 384u
#define AUD_MIC_LOG_LEN 200u
#define AUD_MIC_GAIN_NUM 6u

/* Result codes. */
#define AUD_MIC_OK 0u
#define AUD_MIC_ERR_NULL 0xDD000000u
#define AUD_MIC_ERR_NOT_INIT 0xDD000001u
#define AUD_MIC_ERR_MIC_ID 0xDD000002u
#define AUD_MIC_ERR_CMD_ID 0xDD000003u
#define AUD_MIC_ERR_CMD_TYPE 0xDD000004u
#define AUD_MIC_ERR_NOT_LINKED 0xDD000005u
#define AUD_MIC_ERR_DATA 0xDD000006u
#define AUD_MIC_ERR_LENGTH 0xDD000007u
#define AUD_MIC_ERR_ALIGN 0xDD000028u
#define AUD_MIC_ERR_GAIN_NUM 0xDD000029u
/* The plain failure of the initialisation, the status copy, the forward
 * and the adaptation; a status copy from null answers all ones. */
#define AUD_MIC_FAILED 1u
#define AUD_MIC_SYNC_ERR_NULL 0xFFFFFFFFu
/* Results of the forward to the master processor. */
#define AUD_MIC_FWD_ERR_COPY 0xEF001u
#define AUD_MIC_FWD_ERR_SEND 0xEF007u
#define AUD_MIC_FWD_ERR_NULL 0xEF00Au

typedef enum {
    AUDIO_E_MIC_CMD_VER = 0,
    AUDIO_E_MIC_CMD_FPGA = 1,
    AUDIO_E_MIC_CMD_FLASH = 2,
    AUDIO_E_MIC_CMD_LED = 3,
    AUDIO_E_MIC_CMD_KEY = 4,
    AUDIO_E_MIC_CMD_LINK = 5,
    AUDIO_E_MIC_CMD_SLEEP = 6,
    AUDIO_E_MIC_CMD_GAIN = 7,
    AUDIO_E_MIC_CMD_BUTT = 8,
} AudioMicCmdId;

/* The 12-byte command shared with the engine; type 0 get, 1 set. */
typedef struct {
    u32 enMicId;
    u32 enCmdId;
    u32 enCmdType;
} AudioMicApiCmd;
NUVI_STATIC_ASSERT(sizeof(AudioMicApiCmd) == 12, "AudioMicApiCmd is 12 bytes");

/* The engine's microphone adaptation record, filled once. */
typedef struct {
    u32 bAdapted;
    u32 ulMicNum;
    u32 ulAiSlot;
    u32 ulAoSlot;
    u32 ulCtrlSlotOffset;
    struct {
        u32 ctrlFir;
        u32 ctrlSec;
    } ctrlItems[3];
    u8 micKeyBit[3];      /* byteoffset, bitoffset, mask */
    u8 ctrlKeyBits[3][3];
} AudMicAdaptCtrl;

u32 AudioMicInit(const u32 *timeouts, u32 length);
u32 AudioMicIsInit(void);
u32 AudioMicIsLink(u32 micId);
u32 AUDIO_MicIsLink(u32 micId);
u32 AudioInquireMicArrayNum(void);
u32 AudioMicIsCmdValid(u32 cmdId, u32 type);
u32 AudioMicGetCmdDataLen(u32 cmdId);
u32 AudioMicGetLocalAPId(void);
u32 AUDIO_MicCtrl(const AudioMicApiCmd *apiCmd, u8 *data, u32 dataLen);
u32 AudioMicCtrl(u32 micId, u32 cmdId, u32 type, u8 *data, u32 length);
u32 AudioFillCmdData(u32 micId, u32 cmdId, u8 **field);
/* report: {u32 array id, u32 command id, ...}; data at byte 24 of it. */
u32 AudioMicRefreshStatus(const void *report, const u8 *data);
u32 AudioMicUnlinkClear(u32 micId);
/* ack: {12-byte command, ..., u32 data length at byte 16}. */
u32 AudioMicCallbackAckHandler(const AudioMicApiCmd *ack, const u8 *data, u32 length);
u32 AudioMic_SendAckToMaster(const AudioMicApiCmd *ack, const u8 *data, u32 length);
u32 AudioMicSyncMicStatus(const u8 *status, u32 length);
u32 AudioMic_SyncStatusToMaster(void);
u32 AUDIO_MicGainGetFloat(const u8 *flash, float *gains, u32 count);
char *AudioMicGetAllStatus(char *buffer, u32 capacity);
void AudMicAddApiCmdLog(u32 direction, const AudioMicApiCmd *command);
/* The two counts of the command logs. */
const u32 *AudioGetMicApiCmdSum(void);
/* The log of direction 0 or 1 (200 commands), null above. */
const AudioMicApiCmd *AudioGetMicApiCmdLog(u32 direction);
u32 AudMicAdaptTermInit(AudMicAdaptCtrl *record);
void AudioMicTraceFlash(char *buffer, const u8 *flash, u32 capacity);

#endif /* AUD_MIC_CTRL_H */
