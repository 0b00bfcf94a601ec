/*
 * What the files of the master control task share and nobody else uses:
 * the family handlers of the routing and the handshake's helpers.
 *
 * Every function here runs on the AUDMCTRL thread unless it says so.
 */
#ifndef AUDM_CTRL_INTERNAL_H
#define AUDM_CTRL_INTERNAL_H

#include "aud_dev_cfg.h"
#include "aud_log.h"
#include "audm_ctrl.h"

/* Failures are error traces, refusals warnings; progress goes to the log. */
#define AUDM_ERR(...) AudmTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, __VA_ARGS__)
#define AUDM_WARN(...) AudmTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, __VA_ARGS__)
#define AUDM_LOG(...) AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, __VA_ARGS__)
#define AUDM_NULL_TRACE(name) AUDM_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, (name))

/* Answers of the synchronous table, the result of the handler. */
#define AUDM_SYN_INVALID 0xFFFFFFFFu
/* Results of the master's own steps. */
#define AUDM_ERR_GENERIC 0xFFFFFFFFu
#define AUDM_ERR_SHORT_READ 0xFFFFFFF6u
#define AUDM_TERMINAL_TYPE_MAX 24u

/* Prompt-tone file request: {u32 tone type; char path[256]}. */
#define AUDM_FLASH_PATH_LEN 256u
typedef struct {
    u32 toneType;
    char path[AUDM_FLASH_PATH_LEN];
} AudmFlashFileInfo;
NUVI_STATIC_ASSERT(sizeof(AudmFlashFileInfo) == 260, "a prompt-tone request is 260 bytes");

/* The record sent to the codec cpu ahead of the file's bytes. */
#define AUDM_FLASH_NAME_LEN 20u
typedef struct {
    u32 reserved; /* 0 */
    u32 toneType;
    u32 size;
    char name[AUDM_FLASH_NAME_LEN]; /* left empty */
    u32 nameLen;
} AudmFlashDataHead;
NUVI_STATIC_ASSERT(sizeof(AudmFlashDataHead) == 36, "the prompt-tone head is 36 bytes");

/* Wired DOVI connect bytes. */
#define AUDM_DOVI_INPUT 0u
#define AUDM_DOVI_OUTPUT 1u

/* Compound gain: a scale index 0 to 3 and its gain. */
#define AUDM_COMPOUND_SCALE_NUM 4u

/* Error trace codes of the codec libraries, g711 first. */
#define AUDM_ERR_CODE_LOAD_CODEC 10501u

/* ---- audm_ctrl_route.cpp ---- */
u32 AudmCtrlProSynMsg(TagMsgBlock *block, const AudioMsg *msg);
u32 AudmCtrlProAudmMsg(const AudioMsg *msg);
u32 AudmCtrlProApiMsg(const AudioMsg *msg);
void AudmCtrlProSlaveMsg(const AudioMsg *msg);
void AudmCtrlProAudSwhMsg(const AudioMsg *msg);
u32 AudmCtrlProTimerMsg(const AudioMsg *msg);
u32 AudmCtrlProSysMsg(const AudioMsg *msg);
u32 AudmCtrlProQuitMsg(const AudioMsg *msg);
u32 AudmCtrlProConfMsg(const AudioMsg *msg);
u32 AudmCtrlProDevicesMsg(const AudioMsg *msg);
u32 AudmTransDevicesMsgToAudCtrl(const AudioMsg *msg);
u32 AudmMsgNeedBroadcast(u32 msgId);
u32 AudmCtrlProEffectMsg(const AudioMsg *msg);
u32 AudmCtrlProAIMsg(const AudioMsg *msg);
u32 AudmCtrlProSdlocnMsg(const AudioMsg *msg);
u32 AudmCtrlProVolumeContrlMsg(const AudioMsg *msg);
u32 AudmProCompoundGainMsg(const AudioMsg *msg);
/* Updates one connect byte (AUDM_DOVI_INPUT / AUDM_DOVI_OUTPUT) and posts
 * MSG_DOVI_WIRE_STATUS to the master's own queue; the post's result. */
u32 AudmCtrlSendWireDoviStatus(u32 which, u8 connected);
/* Sends of the routing: data or simple by AudCheckDataMsg. A data message
 * goes out only with the data the message system delivered. */
u32 AudmBroadcastMsg(const AudioMsg *msg);
u32 AudmSendToCodecCpu(const AudioMsg *msg);
u32 AudmSendToLocalCpu(const AudioMsg *msg);
/* The wave-out mute word, the prompt ring status and the loop status. */
u32 AudmGetWaveOutMute(void);
u32 AudmGetRingStatus(void);
u32 AudmGetLoopStatus(void);

/* ---- audm_ctrl_inspect.cpp: the inspection items ---- */
/* A port of the device tables as the inspection sees it. */
typedef struct {
    u8 exists;
    u8 plugged; /* 0 when it does not exist */
} AudmInspectPort;

#define AUDM_INSPECT_SUB_NUM 32u
/* What the items read, taken once per request. */
typedef struct {
    AudmInspectPort inTrs1;   /* input port 32, "AUDIO_INPORT_TRS1" */
    AudmInspectPort inMicArr; /* input port 36, "AUDIO_INPORT_MICARR1_1" */
    AudmInspectPort outTrs1;  /* output port 6, "AUDIO_OUTPORT_TRS1" */
    AudmInspectPort outHdmi1; /* output port 9, "AUDIO_OUTPORT_HDMI1" */
    AudmInspectPort outUsbSpk; /* output port 13, "AUDIO_OUTPORT_USB_SPK" */
    /* the playback task's */
    u32 outputMode;
    u32 needPlayDev;
    u32 spkQuiet;
    /* the echo-canceller capability word of the processing configuration */
    u32 aecCaps;
    /* input port 0, "AUDIO_INPORT_MIC1", with the capture task's levels (dB) */
    u8 micHasCap;
    u8 micIsXlr;      /* its name is "XLR" */
    u8 micMute;       /* the capture task reports the microphone muted */
    float micLevel;   /* capture level of input record 0 */
    float micGain;    /* its gain setting */
    u32 micArrLink;   /* the capture task's array-link indicator */
    u32 micSubNum;    /* sub-devices of the port, at most AUDM_INSPECT_SUB_NUM */
    float micSubLevel[AUDM_INSPECT_SUB_NUM];
    /* the ultrasound microphone */
    u8 ultraHasCap;
    u8 ultraInUse;
    u8 ultraMute;
    u32 ultraRate;
} AudmInspectInfo;

#define AUDM_INSPECT_UNKNOWN 0xFFFFFFFFu
/* The answer of one item; AUDM_INSPECT_UNKNOWN (logged) for an unknown one. */
u32 AudmInspectItem(u32 item, const AudmInspectInfo *info);
u32 AudMicHwLinkFt(const AudmInspectInfo *info);
u32 AudAecCapsFt(const AudmInspectInfo *info);
u32 AudLineInLinkFt(const AudmInspectInfo *info);
u32 AudLineOutLinkFt(const AudmInspectInfo *info);
u32 AudOutNotSpkFt(const AudmInspectInfo *info);
u32 AudDeviceModeExFt(const AudmInspectInfo *info);
u32 AudOutModeExFt(const AudmInspectInfo *info);
u32 AudLineInFt(const AudmInspectInfo *info);
u32 AudLineOutFt(const AudmInspectInfo *info);
u32 AudUltraSoundHighFreFt(const AudmInspectInfo *info);
NUVI_EXTERN_C_BEGIN
/* Synchronous MSG_GET_DEV_STATUS: answers one u32. */
u32 AudHandleInspectStatusMsg(TagMsgBlock *block);
NUVI_EXTERN_C_END

/* ---- audm_ctrl_task.cpp ---- */
/* The cpu resource table's ids for the route, published while it exists. */
void AudmPublishCpuResIds(const AudmCpuResTable *table);

/* ---- audm_site.cpp: posts to the master's own queue ---- */
/* A simple message from src; the post's result. */
u32 AudmSitePost(u32 src, u32 msgId, u16 sub, u64 param1, u64 param2);
/* A data message from src; the data is copied before the call returns. */
u32 AudmSitePostData(u32 src, u32 msgId, u16 sub, const void *data, u32 length);

/* ---- audm_ctrl_mic.cpp: the microphone arrays' key control ---- */
NUVI_EXTERN_C_BEGIN
/* The key-control status as last read from the microphone-array task (1 =
 * array inputs on) and the link state of arrays 1 to 3. */
u32 AudmGetMicArraySwitch(void);
const u32 *AudmGetMicArrayLink(void);
/* MSG_MIC_ARRAY_MODE: 0, or 0xFFFFFFFF when it cannot be forwarded. */
u32 AudmCtrlSetMicArrayMode(const AudioMsg *msg);
/* MSG_LOCAL_MIC_MUTE at the device routing, before it is forwarded. */
void AudmCtrlProLocalMicMuteMsg(const AudioMsg *msg);
void AudmCtrlProMAKeySwitchEvent(u32 arraySwitch);
/* Only for key-control type 1. */
void AudmMkCtrlLocalMicMute(u32 mute);
/* The slave reports of the report table, and the version report. */
void AudmCtrlProMAKeyMsg(const AudioMsg *msg);
void AudmCtrlProMaLinkMsg(const AudioMsg *msg);
void AudmCtrlProMaEnableMsg(const AudioMsg *msg);
void AudmCtrlProMaVersionMsg(const AudioMsg *msg);
void AudmCtrlProcMicHandleSlaveMsg(const AudioMsg *msg);
void AudmCtrlProAngleResultMsg(const AudioMsg *msg);

/* Equipment test of the external microphone: plain state, no requester in
 * this system sets the pending steps. */
#define AUDM_TARVO_REQUEST_LEN 52u
#define AUDM_TARVO_TEXT_LEN 64u
#define AUDM_TARVO_GAIN_LEN 6u
#define AUDM_TARVO_VERSION_LEN 4u
typedef struct {
    u8 request[AUDM_TARVO_REQUEST_LEN]; /* the last flash action's request */
    char text[AUDM_TARVO_TEXT_LEN];     /* the equipment-test text */
    u32 pendingBarcode;
    u32 pendingSerial;
    u32 pendingGain;
    u32 watchMute;     /* the test watches microphone 0's mute */
    u8 fpgaReg[4];     /* data of the last FPGA register acknowledgement */
    u32 word6;         /* data word 6 of the last command-5 acknowledgement */
} AudmTarvoTestInfo;
AudmTarvoTestInfo *AudmGetTarvoTestInfo(void);
/* 0, or 1 (logged) for a null output, a length above the maximum, an
 * unlinked microphone or a failed request. */
u32 AudmGetTarvoVersion(u32 micId, u8 *version, u32 length);
u32 AudmGetTarvoGain(u32 micId, u8 *gain, u32 length);
/* request: the command data of a flash acknowledgement, at least
 * AUDM_TARVO_REQUEST_LEN bytes. 0, or 1 (logged). */
u32 AudmCtrlProcTarvoEquipFlashAction(const u8 *request);
u32 AudmCtrlProcTarvoGainSet(const u8 *request);
u32 AudmCtrlProcSetTarvoStatus(const u8 *request);
NUVI_EXTERN_C_END

/* ---- the engine streams (nae_stream.h), on AUDMCTRL ---- */
NUVI_EXTERN_C_BEGIN
/* Their open and close request (MSG_NAE_STREAM), and the release of every
 * codec stream (MSG_RESET_CODEC); 0. */
u32 NAEStreamMsgPro(TagMsgBlock *block);
u32 NAEReleaseAllCodecStream(void);
NUVI_EXTERN_C_END

/* ---- audm_ctrl_report.cpp: device answers and the inspection's device reads ---- */
NUVI_EXTERN_C_BEGIN
u32 AudmCtrlNotifyMainOutputCaps(u32 portId);
u32 AudmCtrlNotifyScoPause(u32 value);
/* Synchronous answers: each sends one (empty) response. */
u32 AudSendInputDevStatusRsp(TagMsgBlock *block);
u32 AudSendOutputDevStatusRsp(TagMsgBlock *block);
u32 AudSendDevicesCapListRsp(TagMsgBlock *block);
/* What the inspection reads of the device tables and of the capture,
 * playback and processing tasks. */
void AudmInspectReadInfo(AudmInspectInfo *info);

NUVI_EXTERN_C_END

/* ---- audm_ctrl_report.cpp: device reports and engine events ---- */
NUVI_EXTERN_C_BEGIN
/* The slave report handlers of the device and event reports. */
void AudmCtrlProDecErrMsg(const AudioMsg *msg);
void AudmCtrlProBandWidthMsg(const AudioMsg *msg);
void AudmCtrlProSlaveLogMsg(const AudioMsg *msg);
void AudmCtrlProMSCDelayTestMsg(const AudioMsg *msg);
void AudmCtrlProcPlayPcmEndNotify(const AudioMsg *msg);
void AudmCtrlProcPlayCompoundNotify(const AudioMsg *msg);
void AudmCtrlProSlaveDevTerminateOK(const AudioMsg *msg);
void AudmCtrlProAIDevInfo(const AudioMsg *msg);
void AudmCtrlProInputDeviceEvent(const AudioMsg *msg);
void AudmCtrlProOutputDeviceEvent(const AudioMsg *msg);
void AudmCtrlProSysDeviceNotifyEvent(const AudioMsg *msg);
void AudmCtrlProSysDeviceListChange(const AudioMsg *msg);
void AudmCtrlProAoDevInfo(const AudioMsg *msg);
void AudmCtrlProcCloudConfAuxSwitch(const AudioMsg *msg);
void AudmCtrlProcMuteVoiceResult(const AudioMsg *msg);
void AudmCtrlProcFenceVadResult(const AudioMsg *msg);
void AudmCtrlProcAudioCapResult(const AudioMsg *msg);
void AudmCtrlProcHowlDectResult(const AudioMsg *msg);
void AudmCtrlProProjectionCodeFind(const AudioMsg *msg);
NUVI_EXTERN_C_END

/* Report data lengths. */
#define AUDM_DEV_INFO_LEN 336u
#define AUDM_DEV_INFO_COUNT_WORD 78u
#define AUDM_AUDIO_CAP_LEN 44u
#define AUDM_STREAM_LINK_LEN 12u
#define AUDM_DEV_LIST_CHANGE_LEN 8u
#define AUDM_PROJECTION_CODE_LEN 9u



/* Device status: of events 1 and 2 and of the status answers. */
typedef struct {
    u32 portId;
    u32 plugged;
    u32 inUse;
} AudmDevStatus;
NUVI_STATIC_ASSERT(sizeof(AudmDevStatus) == 12, "a device status is 12 bytes");

/* EVENT_IO_VOL: the input devices, at most 32 a time. */
#define AUDM_IO_VOL_ENTRY_NUM 32u
#define AUDM_IO_VOL_SUB_NUM 32u
typedef struct {
    u32 portId;
    u32 subCount;
    u32 subIds[AUDM_IO_VOL_SUB_NUM];
    u32 subWords[AUDM_IO_VOL_SUB_NUM];
} AudmIoVolEntry;
NUVI_STATIC_ASSERT(sizeof(AudmIoVolEntry) == 264, "an input device entry is 264 bytes");
typedef struct {
    u32 words[3];
    u32 count;
    AudmIoVolEntry entries[AUDM_IO_VOL_ENTRY_NUM];
} AudmIoVolEvent;
NUVI_STATIC_ASSERT(sizeof(AudmIoVolEvent) == 8464, "EVENT_IO_VOL data is 8464 bytes");

/* Output type status (type 15). */
typedef struct {
    u32 outputType;
    u32 connected;
} AudmOutputTypeStatus;
NUVI_STATIC_ASSERT(sizeof(AudmOutputTypeStatus) == 8, "an output type status is 8 bytes");

/* Type-7 event ids the master raises. */
#define AUDM_EVENT_IO_VOL 0u
#define AUDM_EVENT_INPUT_STATUS 1u
#define AUDM_EVENT_OUTPUT_STATUS 2u
#define AUDM_EVENT_ENC_BANDWIDTH 3u
#define AUDM_EVENT_STREAM_LINK 10u
#define AUDM_EVENT_LOCAL_VAD 11u
#define AUDM_EVENT_FENCE_VAD 12u
#define AUDM_EVENT_AUDIO_CAP 13u
#define AUDM_EVENT_HOWLING 14u
#define AUDM_EVENT_DEV_LISTS_CHANGE 19u
#define AUDM_EVENT_PROJECTION_CODE_FIND 21u
/* Event types other than 7 (13, the main output's capability, is
 * NAE_EVENT_DEVICE_CAPABILITY). */
#define AUDM_EVENT_TYPE_SCO_PAUSE 14u
#define AUDM_EVENT_TYPE_OUTPUT_TYPE 15u

/* Raises EVENT_IO_VOL for count input device entries: one event per 32
 * and one for the rest; one event without entries when count is 0. */
void AudmRaiseIoVolEvents(const u32 words[3], const AudmIoVolEntry *entries, u32 count);

NUVI_EXTERN_C_BEGIN
/* The capability records of the answers, sub-device ids and names
 * refreshed (a name of 128 characters or more is logged and left empty):
 * count records from the first, the number of devices; one record by port
 * id, 0, or AUD_ENG_ERR_BAD_VALUE with out zeroed when the port is not
 * found. */
u32 AudmGetInputDevCaps(AudDevInCaps *out, u32 count);
u32 AudmGetOutputDevCaps(AudDevOutCaps *out, u32 count);
u32 AudmGetInputDevCapByPort(u32 portId, AudDevInCaps *out);
u32 AudmGetOutputDevCapByPort(u32 portId, AudDevOutCaps *out);
NUVI_EXTERN_C_END
/* The prompt ring status that MSG_PLAY_COMPOUND_NOTIFY reports. */
void AudmSetRingStatus(u32 status);

#endif /* AUDM_CTRL_INTERNAL_H */
