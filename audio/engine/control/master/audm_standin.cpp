/*
 * Stand-in for the master's parts not built yet: the message records, the
 * slave heartbeat, the site and codec configuration of conference channels,
 * the microphone-array controls, the slave reports other than the
 * handshake's, the device and inspection answers and the engine stream
 * request. Each traces "not built"; a synchronous one answers empty at once.
 * This file goes as each part lands.
 */
#include "audm_ctrl_internal.h"
#include "os_msg.h"

namespace {

u32 AnswerEmpty(const char *function, TagMsgBlock *block)
{
    AUDM_WARN("[%s]not built, synmsg[%u]", function, block != nullptr ? block->msgId : 0u);
    return block != nullptr ? OsMsgSynSendResp(block, nullptr, 0) : 1u;
}

}  // namespace

extern "C" {

void AudmCtrlRecMsg(u32 taskId, const AudioMsg *msg)
{
    (void)taskId;
    (void)msg;
}

void AudmCtrlRecAndroidMsg(u32 taskId, const AudioMsg *msg, const char *keyName)
{
    (void)taskId;
    (void)msg;
    (void)keyName;
}

u32 AudmCtrlInitHeartbeat(void)
{
    return AUD_ENG_OK;
}

void AudmCtrlDelHeartbeat(void) {}

void AudmCtrlProHeartBeatMsg(void)
{
    AUDM_NOT_BUILT(AUDM_MSG_HEART_BEAT_TIMER);
}

void AudmUnInitSysQue(void)
{
    AUDM_LOG("Audm Unint Auds Que!");
}

u32 AudmCtrlProConfChannelMsg(const AudioMsg *msg)
{
    AUDM_NOT_BUILT(msg != nullptr ? msg->msgId : 0u);
    return 1;
}

u32 AudmCtrlSetMicArrayMode(const AudioMsg *msg)
{
    AUDM_NOT_BUILT(msg != nullptr ? msg->msgId : 0u);
    return AUD_ENG_OK;
}

void AudmMkCtrlLocalMicMute(const AudioMsg *msg)
{
    AUDM_NOT_BUILT(msg != nullptr ? msg->msgId : 0u);
}

u32 AudmCtrlNotifyMainOutputCaps(u32 portId)
{
    (void)portId;
    AUDM_NOT_BUILT(MSG_SYNC_MAIN_OUTPUT_INFO);
    return AUD_ENG_OK;
}

u32 AudmCtrlNotifyScoPause(u32 value)
{
    (void)value;
    AUDM_NOT_BUILT(MSG_SCO_PAUSE);
    return AUD_ENG_OK;
}

u32 AudSendInputDevStatusRsp(TagMsgBlock *block)
{
    return AnswerEmpty(__func__, block);
}

u32 AudSendOutputDevStatusRsp(TagMsgBlock *block)
{
    return AnswerEmpty(__func__, block);
}

u32 AudSendDevicesCapListRsp(TagMsgBlock *block)
{
    return AnswerEmpty(__func__, block);
}

u32 AudHandleInspectStatusMsg(TagMsgBlock *block)
{
    return AnswerEmpty(__func__, block);
}

u32 AudmCtrlProNaeStreamMsg(TagMsgBlock *block)
{
    return AnswerEmpty(__func__, block);
}

#define AUDM_DEFINE_SLAVE_REPORT(name)                                                                                 \
    void name(const AudioMsg *msg)                                                                                     \
    {                                                                                                                  \
        AUDM_NOT_BUILT(msg != nullptr ? msg->msgId : 0u);                                                              \
    }
AUDM_SLAVE_REPORT_STANDINS(AUDM_DEFINE_SLAVE_REPORT)
#undef AUDM_DEFINE_SLAVE_REPORT

}  // extern "C"
