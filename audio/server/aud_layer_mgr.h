// Client-layer table of the control task: sessions, subscriptions and
// heartbeats of every connected "AUDLAYER".
#ifndef AUD_LAYER_MGR_H
#define AUD_LAYER_MGR_H

#include "audio_msg.h"
#include "aud_trace.h"
#include "nuvi_base.h"

#include <vector>

#define AUD_LAYER_PROC_NAME_LEN 64u
#define AUD_LAYER_GROW_STEP 3u
#define AUD_LAYER_TIMEOUT_THRD 10u
#define AUD_LAYER_MAX_SEND_FAILS 5u

struct AudLayerNode {
    u32 inUse;
    u32 layerCpuId;
    char layerProcName[AUD_LAYER_PROC_NAME_LEN];
    u32 index;
    u32 rcvHeartbeatCnt;
    u32 lastRcvHeartbeat;
    u32 sndHeartbeatCnt;
    u32 timeoutCnt;
    u32 timeoutThrd;
    u32 sndFailCnt;
    u32 subEvent[EVENT_AUD_BUTT];
    u32 sndEventCnt[EVENT_AUD_BUTT];
};

struct AudLayerEventManage {
    u32 layerCnt;
    u32 historyConnectCnt;
    AudLayerNode *nodes;
};

// A copy of the table, taken under its lock (any thread).
struct AudLayerSnapshot {
    u32 layerCnt = 0;
    u32 historyConnectCnt = 0;
    std::vector<AudLayerNode> nodes;
};
AudLayerSnapshot AudmCopyLayerTable(void);

NUVI_EXTERN_C_BEGIN
NUVI_API u32 AudmCtrlInitLayerEventManage(void);
NUVI_API void AudmCtrlProLayerMsg(const AudioMsg *msg);
NUVI_API void AudmCtrlProLayerTimer(const AudioMsg *msg);
NUVI_API void AudioNotifyEvent(u32 kind, const void *data, i32 len);
// The live table: control task only (and tests on the thread that drives it).
NUVI_API AudLayerEventManage *AudmGetEventManage(void);
NUVI_API void AudmCtrlDisconnectLayer(void);
NUVI_API u32 AudmCtrlSendSimpleEvent2Layer(const AudLayerNode *node, u32 value);
// Server-initialised flag, read by the kind-5 subscription.
NUVI_API u32 AudGetServerInitStatus(void);
NUVI_EXTERN_C_END

#endif  // AUD_LAYER_MGR_H
