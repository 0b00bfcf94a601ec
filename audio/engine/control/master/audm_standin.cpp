/*
 * Stand-in for the master's parts not built yet: the capture HAL command
 * and the codec-stream release that the sites use, the microphone-array controls, the
 * slave reports other than the handshake's and the heartbeat's, the device
 * answers, and what the inspection reads of the
 * device tables and of the device and processing tasks. Each traces "not
 * built"; a synchronous one answers empty at once. This file goes as each
 * part lands.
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

// The capture task is not built: no HAL command is bound.
AudmAiCmdFn AudmGetAiCmdControl(void)
{
    return nullptr;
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

// The device tables and the capture, playback and processing tasks are not
// built: no port, no capability, every word 0.
void AudmInspectReadInfo(AudmInspectInfo *info)
{
    if (info != nullptr) {
        *info = AudmInspectInfo{};
    }
}

#define AUDM_DEFINE_SLAVE_REPORT(name)                                                                                 \
    void name(const AudioMsg *msg)                                                                                     \
    {                                                                                                                  \
        AUDM_NOT_BUILT(msg != nullptr ? msg->msgId : 0u);                                                              \
    }
AUDM_SLAVE_REPORT_STANDINS(AUDM_DEFINE_SLAVE_REPORT)
#undef AUDM_DEFINE_SLAVE_REPORT

}  // extern "C"
