/*
 * Microphone-array control (auds_mic_array): the byte channel to up to three
 * extension microphones inside the audio stream. Each capture frame carries
 * one byte of a 384-byte command frame per microphone in a byte lane of its
 * up-slot; each playback frame carries one byte towards it in its
 * down-slot. The receive side (capture thread) synchronises to the frames,
 * takes acknowledgements and watches the link and key bits; the send side
 * (playback thread) sends the queued commands one at a time and resends on
 * time-out. Commands wait in Q_MIC_ARRAY1_CMD_F..Q_MIC_ARRAY3_CMD_F.
 *
 * Everything arriving in the stream is outside input: positions come from
 * the terminal adaptation record and are checked against the buffer sizes
 * below before any byte is read or written.
 */
#ifndef AUDS_MIC_ARRAY_H
#define AUDS_MIC_ARRAY_H

#include "aud_msg_head.h"
#include "nuvi_base.h"
#include "os_sem.h"

NUVI_EXTERN_C_BEGIN

#define AUDIO_E_MIC_ARRAY_0 0u
#define AUDIO_E_MIC_ARRAY_1 1u
#define AUDIO_E_MIC_ARRAY_2 2u
#define AUDIO_E_MIC_ARRAY_ID_BUTT 3u

/* Command ids. */
#define AUD_MIC_CMD_VER 0u
#define AUD_MIC_CMD_FPGA 1u
#define AUD_MIC_CMD_FLASH 2u
#define AUD_MIC_CMD_LED 3u
#define AUD_MIC_CMD_KEY 4u
#define AUD_MIC_CMD_LINK 5u
#define AUD_MIC_CMD_SLEEP 6u
#define AUD_MIC_CMD_GAIN 7u
#define AUD_MIC_CMD_BUTT 8u
#define AUD_MIC_CMD_TYPE_QUERY 0u
#define AUD_MIC_CMD_TYPE_SET 1u

/* The command frame. */
#define AUD_MIC_FRAME_LEN 384u
#define AUD_MIC_FRAME_HEAD 0xAAu
#define AUD_MIC_FRAME_HEAD_LEN 4u
#define AUD_MIC_FRAME_FILL 0x55u
#define AUD_MIC_FRAME_FILL_FIRST 94u
#define AUD_MIC_FRAME_XOR_POS 383u

/* Buffers the stream hands over: the capture adapter's microphone buffer
 * and the playback frame's slot buffer, of the same size. A byte of
 * microphone m in sample i sits at ((i x stride + slot) x 4 + lane): the
 * capture stride is the record's, the playback one every 8th sample. */
#define AUD_MIC_AI_BUF_BYTES 46080u
#define AUD_MIC_AO_SLOT_STRIDE 8u
#define AUD_MIC_AO_BUF_BYTES 46080u

/* Receive ring per microphone. */
#define AUD_MIC_RING_BYTES 4096u
#define AUD_MIC_RING_MEM_BYTES 4224u

/* Logs. */
#define AUD_MIC_CMD_LOG_NUM 200u
#define AUD_MIC_STRM_LOG_NUM 400u
#define AUD_MIC_DIRECTION_NUM 2u
#define AUD_MIC_CHNNL_LOG_BYTES (AUD_MIC_CMD_LOG_NUM * AUD_MIC_FRAME_LEN) /* 76800 */

/* Sync defaults (frames), sleep wake-up and the key debounce (adapter time units). */
#define AUD_MIC_UP_SYNC_FRAMES 100u
#define AUD_MIC_DOWN_SYNC_FRAMES 30u
#define AUD_MIC_WAKE_FRAMES 600u
#define AUD_MIC_NOT_SYNC_RESET_FRAMES 500u
#define AUD_MIC_KEY_MIN_INTERVAL 40u

/* Array status. */
#define AUD_MIC_STATUS_AWAKE 0u
#define AUD_MIC_STATUS_ASLEEP 1u
#define AUD_MIC_STATUS_WAKING 2u

/* LED values. */
#define AUD_MIC_LED_KEY_ON 1u
#define AUD_MIC_LED_KEY_OFF 2u
#define AUD_MIC_LED_WALKING 4u
#define AUD_MIC_LED_OFF 15u

/* Result codes. */
#define AUD_MIC_OK 0u
#define AUD_MIC_ERR_NULL 0xdd000000u
#define AUD_MIC_ERR_NOT_INIT 0xdd000001u
#define AUD_MIC_ERR_MIC_ID 0xdd000002u
#define AUD_MIC_ERR_CMD_ID 0xdd000003u
#define AUD_MIC_ERR_ADAPTER 0xdd000004u
#define AUD_MIC_ERR_ACK 0xdd00000eu
#define AUD_MIC_ERR_NO_NODE 0xdd00000fu
#define AUD_MIC_ERR_POST 0xdd000010u
#define AUD_MIC_ERR_NO_FIELD 0xdd000011u
#define AUD_MIC_ERR_ROUTE 0xdd000013u
#define AUD_MIC_ERR_SEM_WAIT 0xdd000014u
#define AUD_MIC_ERR_SEM_POST 0xdd000015u
#define AUD_MIC_ERR_QUE_STATUS 0xdd000016u
#define AUD_MIC_ERR_QUE_READ 0xdd000017u
#define AUD_MIC_ERR_ACK_TIMEOUT 0xdd000018u
#define AUD_MIC_ERR_WRONG_ACK 0xdd000019u
#define AUD_MIC_ERR_SEM_CREATE 0xdd00001au
#define AUD_MIC_ERR_LINK 0xdd00001eu
#define AUD_MIC_ERR_HEADER 0xdd00001fu
#define AUD_MIC_ERR_XOR 0xdd000020u
#define AUD_MIC_ERR_RING_CREATE 0xdd000021u
#define AUD_MIC_ERR_RING_WRITE 0xdd000023u
#define AUD_MIC_ERR_RING_READ 0xdd000024u
#define AUD_MIC_ERR_RING_SYNC 0xdd000025u
#define AUD_MIC_ERR_RING_STATE 0xdd000026u
#define AUD_MIC_ERR_LOG_ALLOC 0xdd000027u
#define AUD_MIC_ERR_NO_DATA 0xdd000029u

/* Transfer command record (what callers post) and acknowledgement record:
 * the acknowledgement travels with its data length plus the 24-byte head. */
#define AUD_MIC_TRS_HEAD_LEN 24u
#define AUD_MIC_TRS_DATA_MAX (AUD_MIC_FRAME_LEN - AUD_MIC_TRS_HEAD_LEN)
typedef struct {
    u32 micId;
    u32 cmdId;
    u32 cmdType; /* AUD_MIC_CMD_TYPE_QUERY, AUD_MIC_CMD_TYPE_SET */
    u32 reserved0;
    u32 dataLen;
    u32 reserved1;
    u8 data[AUD_MIC_TRS_DATA_MAX];
} AudMicTrsCmd;
NUVI_STATIC_ASSERT(sizeof(AudMicTrsCmd) == AUD_MIC_FRAME_LEN, "transfer command record is 384 bytes");
NUVI_STATIC_ASSERT(offsetof(AudMicTrsCmd, dataLen) == 16, "data length at byte 16");
NUVI_STATIC_ASSERT(offsetof(AudMicTrsCmd, data) == AUD_MIC_TRS_HEAD_LEN, "data at byte 24");

/* Terminal adaptation record, filled by the capture adapter (command 10). */
typedef struct {
    u32 bArrayEnable;   /* 0 until the adapter filled the record */
    u32 ulMicNum;       /* microphones (at most 3) */
    u32 ulAiSampleStride; /* capture buffer: 32-bit words per sample */
    u32 ulAoSampleStride;
    u32 ulByteLane;     /* byte of the command byte inside a capture word */
    struct {
        u32 upSlot;
        u32 downSlot;
    } slot[AUDIO_E_MIC_ARRAY_ID_BUTT];
    u8 keyBit[3];       /* byte index, shift, mask in the first up-slot */
    u8 linkBits[AUDIO_E_MIC_ARRAY_ID_BUTT][3];
} AudMicTermAdptCtrl;
NUVI_STATIC_ASSERT(sizeof(AudMicTermAdptCtrl) == 56, "terminal adaptation record as the adapter fills it");

/* Per-microphone control record (AudMicGetMicCtrl copies it out). */
typedef struct {
    OsSem ackSem;       /* guards bAckCheck */
    u32 bAckCheck;      /* a command awaits its acknowledgement */
    u32 bLinked;
    u32 syncedFrameCnt;
    u32 bResync;
    u32 bRcvSyncOk;
    u32 syncAckCnt;
    u32 bNeedSendSync;
    u32 bSendSyncOk;
    u32 bKeyStatusInit;
    u32 resendCnt;
    u32 bResend;
    u32 timeoutCnt;
    u32 notSyncCnt;
    u32 curTimeout;
    u32 waitedFrames;
    u32 lastCmdId;      /* command id of lastCmd */
    u8 lastCmd[AUD_MIC_FRAME_LEN];
} AudMicCtrlInfo;
NUVI_STATIC_ASSERT(sizeof(AudMicCtrlInfo) == 488, "microphone control record is 488 bytes");

/* Per-microphone debug counters (AudMicGetMicDbgInfo copies them out). */
typedef struct {
    u32 rcvFrames;       /* capture frames taken */
    u32 goodFrames;      /* frames with a good header and XOR */
    u32 headerErr;
    u32 xorErr;
    u32 headerSearchOk;
    u32 headerSearchFail;
    u32 ringFull;
    u32 ringErr;
    u32 ackOk;
    u32 ackWrong;
    u32 ackTimeout;
    u32 ledAckErr;
    u32 sentCmds;
    u32 resends;
    u32 syncFrames;
    u32 queuedCmds;
    u32 queueFull;
    u32 keyPress;
    u32 keyRelease;
    u32 keyJitter;
    u32 linkUp;
    u32 linkDown;
    u32 resetAll;
    u32 routeErr;
    u32 reserved[22];
} AudMicDbgInfo;
NUVI_STATIC_ASSERT(sizeof(AudMicDbgInfo) == 184, "debug counters are 184 bytes");

/* LED counters (AudMicGetLedRec copies them out), 16 words in this order. */
#define AUD_MIC_LED_REC_RCV_LINK 0u
#define AUD_MIC_LED_REC_RCV_UNLINK 1u
#define AUD_MIC_LED_REC_RCV_KEY_ON 2u
#define AUD_MIC_LED_REC_RCV_KEY_OFF 3u
#define AUD_MIC_LED_REC_VERIFY_LINK 4u
#define AUD_MIC_LED_REC_VERIFY_KEY 5u
#define AUD_MIC_LED_REC_SET_OK 6u
#define AUD_MIC_LED_REC_SET_FAILED 7u
#define AUD_MIC_LED_REC_LINK_SET_OK 8u
#define AUD_MIC_LED_REC_LINK_SET_FAILED 9u
#define AUD_MIC_LED_REC_KEY_SET_OK 10u
#define AUD_MIC_LED_REC_KEY_SET_FAILED 11u
#define AUD_MIC_LED_REC_ERR_ACK 12u
#define AUD_MIC_LED_REC_LOCAL_MUTE_OK 13u
#define AUD_MIC_LED_REC_KEY_TO_MASTER_OK 14u
#define AUD_MIC_LED_REC_KEY_TO_MASTER_FAILED 15u
#define AUD_MIC_LED_REC_WORDS 16u
typedef struct {
    u32 words[AUD_MIC_LED_REC_WORDS];
} AudMicLedRec;

/* Receive capture: on request, the next capture buffer's 384 frames as
 * the byte at byteSel of each frame (row 0 of byteSlot) and word j of each
 * frame (row j of intSlot). */
#define AUD_MIC_CAP_ROWS 16u
#define AUD_MIC_CAP_BYTE_SEL_MAX 31u
#define AUD_MIC_CAP_INT_SEL_MAX 7u
typedef struct {
    u32 request;
    u8 byteSlot[AUD_MIC_CAP_ROWS][AUD_MIC_FRAME_LEN];
    u32 intSlot[AUD_MIC_CAP_ROWS][AUD_MIC_FRAME_LEN];
    u32 byteSel;
    u32 intSel;
} AudMicArrayData;

/* ---- module ---- */
NUVI_API u32 AudMicInit(void);
/* The terminal adaptation record handed to the adapter with command 10. */
NUVI_API AudMicTermAdptCtrl *AudGetMicCtrlPtr(void);
/* After the adapter filled the record: takes over its slot map. */
NUVI_API u32 AudMic_AdaptTermInit(void);

/* ---- commands ---- */
/* Queues one 384-byte transfer command for its microphone. */
NUVI_API u32 AudMicPostCmd(const void *cmd, u32 length);
/* AUDCTRL's MSG_MIC_ARRAY_POST_CMD: the command in the message's data. */
NUVI_API void AudMic_HandleAudmCmdMsg(const AudioMsg *msg);

/* ---- the stream ---- */
/* Send side, once per playback frame: aoBuf holds AUD_MIC_AO_BUF_BYTES. */
u32 AudMicSendCmd2AllMic(void *aoBuf);
/* Receive side, once per capture frame (the adapter's rcvCmdFromAllMicFunc):
 * micData holds AUD_MIC_AI_BUF_BYTES; micRecord is the adapter's own. */
NUVI_API u32 AudMicRcvCmdFromAllMic(void *micData, void *micRecord);
/* The adapter's micTestShowFunc: nothing to show; AUD_HAL_OK. */
NUVI_API u32 AudMicTestShowRcv(void *micData);
/* One received frame: 0 with the first command whose flag has bit 0 set,
 * AUD_MIC_ERR_HEADER, AUD_MIC_ERR_XOR (traced) or AUD_MIC_ERR_NO_FIELD. */
NUVI_API u32 AudMicParseChnnlCmd(u32 micId, const u8 *frame, u32 *cmdIdOut);
/* An acknowledgement record of a key or link state. */
NUVI_API u32 AudMicAckDriver(const AudMicTrsCmd *ack);

/* ---- LEDs, sleep, key, enable ---- */
NUVI_API u32 AudMicSetLed(u32 micId, u32 value);
NUVI_API u32 AudMicSetMicLed(u32 micId, u32 keyStatus);
NUVI_API void AudMicHandleKey(u32 micId, u32 keyEvent);
NUVI_API u32 AudMicSetSleep(u32 bSleep);
NUVI_API u32 AudMicNotifyDevSleep(u32 micId, u32 bSleep);
NUVI_API void AudMicSetMicEnable(u32 micId, u32 enable);
NUVI_API void AudMicSetMaKeyCtrlStatus(u32 on);
NUVI_API u32 AudMicGetMaKeyCtrlStatus(void);
NUVI_API u32 AudMicKeyJitterInit(void);

/* ---- debug accessors: copy out with size checks, or set a value ---- */
/* The trace switches: 0 err, 1 warn, 2 info; a line of a level is written
 * only while its switch is 1. The getter gives 0 for any other level, the
 * setter ignores it. */
#define AUD_MIC_TRACE_LEVELS 3u
NUVI_API u32 AudsGetMicTraceSwitch(u32 level);
void AudsSetMicTraceSwitch(u32 level, u32 on);
NUVI_API u32 AudsGetMicCtrlOffset(void);
NUVI_API void AudMicSetCheckUpChannel(u32 on);
NUVI_API u32 AudMicGetMicCtrl(u32 micId, void *out, u32 size);
NUVI_API u32 AudMicGetMicDbgInfo(u32 micId, void *out, u32 size);
NUVI_API u32 AudMicGetAcmBuff(u32 micId, void *out, u32 size);
NUVI_API u32 AudMicGetMicTrsCmdSum(u32 direction);
NUVI_API u32 AudMicGetCmdLog(u32 direction, u32 index, void *out, u32 size);
NUVI_API u32 AudMicGetMicChnnlCmdLog(u32 direction, void *out, u32 size);
NUVI_API void AudMicSetTestKey(u32 on);
NUVI_API void AudMicSetKeyInterVal(u32 frames);
NUVI_API void AudMicSetUpNeedSyncFrame(u32 frames);
NUVI_API u32 AudMicGetUpNeedSyncFrame(void);
NUVI_API void AudMicSetDownNeedSyncFrame(u32 frames);
NUVI_API u32 AudMicGetDownNeedSyncFrame(void);
NUVI_API u32 AudGetMicStrmFrameLog(u32 index, void *out, u32 size);
NUVI_API u32 AudMicGetLed(u32 micId);
NUVI_API u32 AudGetMicCtrlStrmFrameSum(void);
NUVI_API u32 AudGetMicCtrlStrmFrameEnd(void);
NUVI_API u32 AudGetMicStrmMidId(void);
NUVI_API u32 AudGetMicSaveCtrlStrm(void);
/* Control-stream recording: the save switch, the recorded microphone, and
 * the count and end position back to 0. */
NUVI_API void AudMicSetSaveCtrlStrm(u32 on);
NUVI_API void AudMicSetStrmMidId(u32 micId);
NUVI_API void AudMicResetCtrlStrm(void);
NUVI_API u32 AudMicGetLedRec(void *out, u32 size);
/* The receive capture: a copy of the record, its two selectors, and the
 * request that the next capture buffer fills it. */
NUVI_API u32 AudMicGetArrayData(void *out, u32 size);
NUVI_API void AudMicSetArraySlots(u32 byteSel, u32 intSel);
NUVI_API void AudMicAskArrayCapture(void);
NUVI_API u32 AudMicGetValue(const u8 *sample);
NUVI_API u32 AudMicGetEquiptestSwitch(void);
NUVI_API u32 AudMicGetStatus(void);

NUVI_EXTERN_C_END

#endif /* AUDS_MIC_ARRAY_H */
