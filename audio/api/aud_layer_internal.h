// Client side of the audio message head and the layer's send functions,
// shared by the layer and the client operations.
#ifndef AUD_LAYER_INTERNAL_H
#define AUD_LAYER_INTERNAL_H

#include <cstddef>

#include "nuvi_audio.h"
#include "os_msg.h"

// The audio message head that rides in a TagMsgBlock.
struct AudioMsg {
    u32 taskId;
    u16 msgId;
    u16 uwSubMsgID;
    u64 sdwParam1;
    u64 sdwParam2;
};
static_assert(sizeof(AudioMsg) == 24, "AudioMsg is 24 bytes");

// Task ids.
constexpr u32 kAudTaskMctrl = 2;
constexpr u32 kAudTaskApi = 18;
constexpr u32 kAudTaskLayer = 19;
constexpr u32 kAudTaskCtrl = 22;
constexpr u32 kAudTaskUnknown = 33;

constexpr const char *kAudServerProc = "AUDIO_MAIN";
constexpr u32 kAudSyncTimeoutMs = 10000;

// Server ids sent by the layer.
constexpr u16 kMsgLayerSubscribe = 159;
constexpr u16 kMsgLayerHeartbeat = 160;
constexpr u16 kMsgLayerWhoisMaster = 161;
constexpr u16 kMsgLayerConnect = 162;
constexpr u16 kMsgLayerDisconnect = 163;
constexpr u16 kMsgLayerCancelAll = 164;

// The layer task's own ids.
constexpr u16 kLayerMsgSubscribe = 0;
constexpr u16 kLayerMsgEvent = 1;
constexpr u16 kLayerMsgTimer = 2;
constexpr u16 kLayerMsgHeartbeat = 3;
constexpr u16 kLayerMsgConnectAck = 4;
constexpr u16 kLayerMsgMasterQuit = 5;
constexpr u16 kLayerMsgIamMaster = 6;

// Where the head's fields sit in the block besides msgId and the payload:
// the sender task id in the low byte of flag, the sub type in its high half,
// the two parameters of a plain message in the first 16 reserved bytes.
constexpr size_t kBlockParam1 = 0;
constexpr size_t kBlockParam2 = 8;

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

#define AUD_API_INFO 1u
#define AUD_API_WARN 2u
#define AUD_API_ERR 3u
#define AUD_API_LOG(level, file, ...) AudioApiLog((level), (file), __LINE__, __VA_ARGS__)

#endif  // AUD_LAYER_INTERNAL_H
