/*
 * What the files of the master control task share and nobody else uses:
 * the family handlers of the routing, the handshake's helpers and the
 * parts of the task that the next issue fills (audm_standin.cpp).
 *
 * Every function here runs on the AUDMCTRL thread unless it says so.
 */
#ifndef AUDM_CTRL_INTERNAL_H
#define AUDM_CTRL_INTERNAL_H

#include "aud_log.h"
#include "audm_ctrl.h"

/* Failures are error traces, "not built" warnings; progress goes to the log. */
#define AUDM_ERR(...) AudmTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, __VA_ARGS__)
#define AUDM_WARN(...) AudmTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, __VA_ARGS__)
#define AUDM_LOG(...) AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, __VA_ARGS__)
#define AUDM_NULL_TRACE(name) AUDM_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, (name))
#define AUDM_NOT_BUILT(id) AUDM_WARN("[%s]not built, msg[%u]", __func__, static_cast<u32>(id))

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

/* ---- audm_standin.cpp: parts the next issue builds ---- */
NUVI_EXTERN_C_BEGIN
/* The capture HAL's command function as the capture task bound it
 * (AIAdaptCMDControl), or null while it is not bound. */
typedef u32 (*AudmAiCmdFn)(u32 command, void *argument);
AudmAiCmdFn AudmGetAiCmdControl(void);
u32 AudmCtrlSetMicArrayMode(const AudioMsg *msg);
void AudmMkCtrlLocalMicMute(const AudioMsg *msg);
u32 AudmCtrlNotifyMainOutputCaps(u32 portId);
u32 AudmCtrlNotifyScoPause(u32 value);
/* Synchronous answers: each sends one (empty) response. */
u32 AudSendInputDevStatusRsp(TagMsgBlock *block);
u32 AudSendOutputDevStatusRsp(TagMsgBlock *block);
u32 AudSendDevicesCapListRsp(TagMsgBlock *block);
/* The engine streams (nae_stream.h), on AUDMCTRL: their open and close
 * request (MSG_NAE_STREAM), and the release of every codec stream
 * (MSG_RESET_CODEC); 0. */
u32 NAEStreamMsgPro(TagMsgBlock *block);
u32 NAEReleaseAllCodecStream(void);
/* What the inspection reads of the device tables and of the capture,
 * playback and processing tasks. */
void AudmInspectReadInfo(AudmInspectInfo *info);

/* The slave report handlers of the report table. */
#define AUDM_SLAVE_REPORT_STANDINS(X)                                                                                  \
    X(AudmCtrlProMAKeyMsg)                                                                                             \
    X(AudmCtrlProDecErrMsg)                                                                                            \
    X(AudmCtrlProBandWidthMsg)                                                                                         \
    X(AudmCtrlProSlaveLogMsg)                                                                                          \
    X(AudmCtrlProMaLinkMsg)                                                                                            \
    X(AudmCtrlProMaEnableMsg)                                                                                          \
    X(AudmCtrlProMSCDelayTestMsg)                                                                                      \
    X(AudmCtrlProAngleResultMsg)                                                                                       \
    X(AudmCtrlProcMicHandleSlaveMsg)                                                                                   \
    X(AudmCtrlProcPlayPcmEndNotify)                                                                                    \
    X(AudmCtrlProcPlayCompoundNotify)                                                                                  \
    X(AudmCtrlProSlaveDevTerminateOK)                                                                                  \
    X(AudmCtrlProAIDevInfo)                                                                                            \
    X(AudmCtrlProInputDeviceEvent)                                                                                     \
    X(AudmCtrlProOutputDeviceEvent)                                                                                    \
    X(AudmCtrlProSysDeviceNotifyEvent)                                                                                 \
    X(AudmCtrlProSysDeviceListChange)                                                                                  \
    X(AudmCtrlProAoDevInfo)                                                                                            \
    X(AudmCtrlProcCloudConfAuxSwitch)                                                                                  \
    X(AudmCtrlProcMuteVoiceResult)                                                                                     \
    X(AudmCtrlProcFenceVadResult)                                                                                      \
    X(AudmCtrlProcAudioCapResult)                                                                                      \
    X(AudmCtrlProcHowlDectResult)                                                                                      \
    X(AudmCtrlProProjectionCodeFind)
#define AUDM_DECLARE_SLAVE_REPORT(name) void name(const AudioMsg *msg);
AUDM_SLAVE_REPORT_STANDINS(AUDM_DECLARE_SLAVE_REPORT)
#undef AUDM_DECLARE_SLAVE_REPORT
NUVI_EXTERN_C_END

#endif /* AUDM_CTRL_INTERNAL_H */
