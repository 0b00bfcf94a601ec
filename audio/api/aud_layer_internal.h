// Client side of the audio message head and the layer's send functions,
// shared by the layer and the client operations.
#ifndef AUD_LAYER_INTERNAL_H
#define AUD_LAYER_INTERNAL_H

#include <cstddef>

#include "audio_msg.h"
#include "nuvi_audio.h"
#include "os_msg.h"

// Task ids.
constexpr u32 kAudTaskMctrl = AUD_TASK_AUDMCTRL;
constexpr u32 kAudTaskApi = AUD_TASK_API;
constexpr u32 kAudTaskLayer = AUD_TASK_AUDLAYER;
constexpr u32 kAudTaskCtrl = AUD_TASK_AUDIOCTRL;
constexpr u32 kAudTaskUnknown = AUD_TASK_BUTT;

constexpr const char *kAudServerProc = AUD_SERVER_PROC_NAME;
constexpr u32 kAudSyncTimeoutMs = AUD_SYN_TIMEOUT_MS;

// Server ids sent by the layer.
constexpr u16 kMsgLayerSubscribe = MSG_LAYER_SUBSCRIBE_EVENT;
constexpr u16 kMsgLayerHeartbeat = MSG_LAYER_HEARTBEAT;
constexpr u16 kMsgLayerWhoisMaster = MSG_LAYER_WHOIS_MASTER;
constexpr u16 kMsgLayerConnect = MSG_LAYER_CONNECT;
constexpr u16 kMsgLayerDisconnect = MSG_LAYER_DISCONNECT;
constexpr u16 kMsgLayerCancelAll = MSG_LAYER_CANCEL_ALL_EVENT;

// The layer task's own ids.
constexpr u16 kLayerMsgSubscribe = AUD_LYAER_E_MSG_SUBSCRIBE;
constexpr u16 kLayerMsgEvent = AUD_LYAER_E_MSG_EVENT;
constexpr u16 kLayerMsgTimer = AUD_LYAER_E_MSG_TIMER;
constexpr u16 kLayerMsgHeartbeat = AUD_LYAER_E_MSG_HEARTBEAT;
constexpr u16 kLayerMsgConnectAck = AUD_LYAER_E_MSG_CONNECT_ACK;
constexpr u16 kLayerMsgMasterQuit = AUD_LYAER_E_MSG_MASTER_QUIT;
constexpr u16 kLayerMsgIamMaster = AUD_LYAER_E_MSG_IAMMASTER;

constexpr size_t kBlockParam1 = AUD_BLOCK_PARAM1_OFFSET;
constexpr size_t kBlockParam2 = AUD_BLOCK_PARAM2_OFFSET;

extern "C" {

NUVI_API u32 AudApiMessageToAudioMsg(const AudioMsg *msg, TagMsgBlock *block, u32 isData);
NUVI_API u32 AudApiFillMsgRecvInfo(TagMsgBlock *block, u32 cpuId, const char *procName, u32 toTask,
                                   u32 fromTask);
NUVI_API u32 AudApiASynSendMsg(TagMsgBlock *block);
NUVI_API u32 AudApiAsynTransferMasterMsg(u32 cpuId, u32 fromTask, u32 toTask, AudioMsg *msg, u32 isData);
NUVI_API u32 AudApiAsynTransferLayerMsg(u32 cpuId, const char *procName, u32 fromTask, AudioMsg *msg,
                                        u32 isData);
NUVI_API u32 AudApiParseMsgBlock(const TagMsgBlock *block, AudioMsg *out);

NUVI_API u32 AudLayerTransferMsg2Master(AudioMsg *msg);
NUVI_API u32 AudLayerTransferDataMsg2Master(AudioMsg *msg);
NUVI_API u32 AudLayerBroadCastDataMsg(AudioMsg *msg);
NUVI_API u32 AudLayerTransferDataMsg2Layer(AudioMsg *msg);
NUVI_API u32 AudLayerTransferSynMsg2Master(AudioMsg *msg, TagMsgBlock **reply);
/* Copies an answer of exactly length bytes: 0; the status of the server's
   status answer (AudStatusAnswer) when it refused the request; else 1. */
NUVI_API u32 AudLayerGetSyncMsgRespData(AudioMsg *msg, void *buffer, u32 length);

NUVI_API u32 AudLayerInitTimer(void);
NUVI_API void AudLayerDelTimer(void);
NUVI_API void AudLayerFreeEventMem(void *buffer);

NUVI_API void AudioApiLog(u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
NUVI_API u32 AudioApiLogInit(void);

}  // extern "C"

// Caches of the client operations in the layer record.
struct AudLayerCaches {
    u8 codecCapValid;
    u8 codecCap[NUVI_AUDIO_CODEC_CAP_SIZE];
    u8 gainRangeValid;
    u32 gainMin;
    u32 gainMax;
};
AudLayerCaches *AudLayerGetCaches();

// The shared-memory queue server name given to the server: kept so that a
// name the server did not get (none found yet, or a new one) is sent again
// after the next connect acknowledgement. Send returns the send status.
u32 AudLayerSendServerName(const char *name, u32 len);

#define AUD_API_INFO 1u
#define AUD_API_WARN 2u
#define AUD_API_ERR 3u
#define AUD_API_LOG(level, file, ...) AudioApiLog((level), (file), __LINE__, __VA_ARGS__)

#endif  // AUD_LAYER_INTERNAL_H
