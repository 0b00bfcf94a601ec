/*
 * Audio client: the client layer "AUDLAYER" of the calling process (server
 * discovery, connection, heartbeats, event subscriptions) and the operations
 * through which audio callers drive the audio server. Every function returns
 * a u32 status, 0 for success, unless said otherwise.
 */
#ifndef NUVI_AUDIO_H
#define NUVI_AUDIO_H

#include "audio_msg.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define NUVI_AUDIO_OK 0u
#define NUVI_AUDIO_ERR 1u

#define NUVI_AUD_EVENT_NUM 23u          /* events 0..22 */
#define NUVI_AUDIO_SERVER_NAME_SIZE 63u /* the name and its terminator */
#define NUVI_AUDIO_INVALID_PORT AUD_INVALID_PORT_ID

/* An event kind of AudEventKind. */
typedef u32 NuviAudEventId;

/* Runs on the layer's thread; data is valid only during the call. */
typedef void (*AudEventCallback)(NuviAudEventId eventId, uintptr_t privateData, const void *data);

/* ---- client layer ---- */
/* 1 when the layer runs already (and then the search for a server that had quit is re-armed). */
NUVI_API u32 NuviAudioClientInit(void);
NUVI_API void NuviAudioClientUninit(void);
NUVI_API u32 NuviAudioSubscribeEvent(NuviAudEventId eventId, u8 isSubscribe, AudEventCallback callback,
                                     u64 privateData);
NUVI_API u32 NuviAudioQueryEvent(u32 eventId, u8 *isSubscribe, u64 *privateData);
NUVI_API u32 NuviAudioCancelAllEvent(void);
/* 1 while the layer runs and is connected, else 0. */
NUVI_API u32 NuviAudioCheckReady(void);
NUVI_API u32 NuviAudioWaitForClientReady(void);
NUVI_API u32 AudLayerGetLolcalCpuId(void);
NUVI_API u32 AudApiGetLocalCpuId(void);

/* ---- codec channels ---- */
typedef AudCodecParam NuviAudioCodecParam; /* the 72-byte record of the messages */
NUVI_STATIC_ASSERT(sizeof(NuviAudioCodecParam) == 72, "NuviAudioCodecParam is 72 bytes");

#define NUVI_AUDIO_CODEC_CAP_SIZE 776u

NUVI_API u32 NuviAudioGetCodecCapability(void *cap);
/* 0 only when the server's answer is a send (receive) channel; *port holds the answer. */
NUVI_API u32 NuviAudioCreateSendChannel(u32 *port);
NUVI_API u32 NuviAudioCreateRcvChannel(u32 *port);
NUVI_API u32 NuviAudioDelSendChannel(u32 port);
NUVI_API u32 NuviAudioDelRcvChannel(u32 port);
NUVI_API u32 NuviAudioSetRcvCodecCap(u32 port, const NuviAudioCodecParam *param);
NUVI_API u32 NuviAudioSetSendCodec(u32 port, const NuviAudioCodecParam *param);
NUVI_API u32 NuviAudioSetRcvCodec(u32 port, const NuviAudioCodecParam *param);
NUVI_API u32 NuviAudioStartSendStream(u32 port);
NUVI_API u32 NuviAudioStopSendStream(u32 port);
NUVI_API u32 NuviAudioStartRcvStream(u32 port);
NUVI_API u32 NuviAudioStopRcvStream(u32 port);
NUVI_API u32 NuviAudioDelSendCodec(u32 port);
NUVI_API u32 NuviAudioDelRcvCodec(u32 port);
NUVI_API u32 NuviAudioSetFec(u32 port, u8 enable);
NUVI_API u32 NuviAudioSetJitNum(u32 port, u32 jitNum);
NUVI_API u32 NuviAudioStreamDelay(u32 port, u32 delayMs);
NUVI_API u32 NuviAudioStreamGain(u32 port, u32 gain);
NUVI_API u32 NuviAudioSetServerName(const char *name);
NUVI_API u32 NuviAudioSetEncRtpPacktBufId(u32 port, u32 queType, u32 queId);
NUVI_API u32 NuviAudioSetDecRtpPacktBufId(u32 port, u32 queType, u32 queId);
NUVI_API u32 NuviAudioCreateDecRtpPacktBuf(u32 *queId);
NUVI_API u32 NuviAudioDestroyRtpPacktBuf(u32 queId);
NUVI_API u32 NuviAudioActivateRtpPacktBuf(u32 port, u32 queType, u32 queId, u8 activate);
NUVI_API u32 NuviAudioSetAndroidProjection(u32 value, u64 projection);
NUVI_API u32 NuviAudioSetAndroidContext(void *p, u64 context);
NUVI_API u32 NuviAudioStreamConnect(u32 src, u32 dst);
NUVI_API u32 NuviAudioStreamDisconnect(u32 src, u32 dst);
NUVI_API u32 NuviAudioSetCapability(u32 type, u8 value);
NUVI_API u32 NuviAudioEnableBt(u32 id, u8 enable);
NUVI_API u32 NuviAudioSetOutputMode(u32 type, u32 id);
NUVI_API u32 NuviAudioPlayCompound(u32 index, u32 playType);
NUVI_API u32 NuviAudioSetRemotePktLossInfo(const void *info);
NUVI_API u32 NuviAudioSendDtmf(const void *request);
NUVI_API u32 NuviAudioGetEncParamInfo(u32 port, void *out);
NUVI_API u32 NuviAudioGetDecParamInfo(u32 port, void *out);

/* ---- devices, prompts and capabilities ---- */
#define NUVI_AUDIO_DEV_IN_CAPS_SIZE 17068u
#define NUVI_AUDIO_DEV_OUT_CAPS_SIZE 17052u

/* status[0] is the port; the answer fills all three words. */
NUVI_API u32 NuviAudioGetInputDevStatus(u32 *status);
NUVI_API u32 NuviAudioGetOutputDevStatus(u32 *status);
NUVI_API u32 NuviAudioGetInputDevNums(u32 *n);
NUVI_API u32 NuviAudioGetOutputDevNums(u32 *n);
NUVI_API u32 NuviAudioGetInputDevCaps(u32 count, void *list);
NUVI_API u32 NuviAudioGetOutputDevCaps(u32 count, void *list);
NUVI_API u32 NuviAudioGetInputDevCapItem(u32 port, void *item);
NUVI_API u32 NuviAudioGetOutputDevCapItem(u32 port, void *item);
NUVI_API u32 NuviAudioMuteOutDevice(u32 port, u8 mute);
NUVI_API u32 NuviAudioSetOutDeviceGain(u32 port, u32 gain);
NUVI_API u32 NuviAudioSetInDeviceGain(u32 port, u32 gain);
NUVI_API u32 NuviAudioSwitchInDevice(u32 port, u8 immediate);
NUVI_API u32 NuviAudioSwitchOutDevice(u32 port, u8 immediate);
NUVI_API u32 NuviAudioMuteInDevice(u32 port, u8 mute);
NUVI_API u32 NuviAudioActivateInDevice(u32 port, u8 activate);
NUVI_API u32 NuviAudioActivateOutDevice(u32 port, u8 activate);
/* The first answer is kept for the life of the layer. */
NUVI_API u32 NuviAudioGetOutDeviceGainRange(u32 port, u32 *min, u32 *max);
NUVI_API u32 NuviAudioGetOutputModeListNum(u32 *n);
NUVI_API u32 NuviAudioGetOutputModeList(void *list, int count);
NUVI_API u32 NuviAudioGetCapability(void *cap);
NUVI_API u32 NuviAudioCorrectSDAngel(float a, float b);
NUVI_API u32 NuviAudioSetProjectionCode(const char *code, u32 length);
NUVI_API u32 NuviAudioSetAioCallback(u32 port, const void *callbackRecord);
NUVI_API u32 NuviAudioGetDiagStatus(u32 type, void *resp);
/* info: size bytes (2..512) of text with its terminator. */
NUVI_API u32 NuviAudioSetWaterMark(u32 port, const char *info, u32 size);
/* file: u32 index, char path[256] of an existing ".wav" file. */
NUVI_API u32 NuviAudioLoadCompound(const void *file);
NUVI_API const char *NuviAudioGetVersion(void);

/* Speech operations: not on this platform, always 1. */
NUVI_API u32 NuviAudioAIEvent(void);
NUVI_API u32 NuviAudioAISetParam(void);
NUVI_API u32 NuviAudioWakeStartRecord(void);
NUVI_API u32 NuviAudioWakeStopRecord(void);
NUVI_API u32 NuviAudioWakeRead(void);
NUVI_API u32 NuviAudioAsrStartRecord(void);
NUVI_API u32 NuviAudioAsrStopRecord(void);
NUVI_API u32 NuviAudioAsrRead(void);
NUVI_API u32 NuviAudioTtsStartPlay(void);
NUVI_API u32 NuviAudioTtsStopPlay(void);
NUVI_API u32 NuviAudioTtsWrite(void);

NUVI_EXTERN_C_END

#endif /* NUVI_AUDIO_H */
