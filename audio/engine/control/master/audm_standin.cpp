/*
 * Stand-in for the master's parts not built yet: the site and codec
 * configuration of conference channels, the microphone-array controls, the
 * slave reports other than the handshake's and the heartbeat's, the device
 * answers, and what the inspection reads of the
 * device tables and of the device and processing tasks. Each traces "not
 * built"; a synchronous one answers empty at once. This file goes as each
 * part lands.
 */
#include "audm_ctrl_internal.h"
#include "audm_site.h"
#include "os_msg.h"

namespace {

u32 AnswerEmpty(const char *function, TagMsgBlock *block)
{
    AUDM_WARN("[%s]not built, synmsg[%u]", function, block != nullptr ? block->msgId : 0u);
    return block != nullptr ? OsMsgSynSendResp(block, nullptr, 0) : 1u;
}

}  // namespace

extern "C" {

u32 AudmCtrlProConfChannelMsg(const AudioMsg *msg)
{
    AUDM_NOT_BUILT(msg != nullptr ? msg->msgId : 0u);
    return 1;
}

u32 AudCreateChannel(u32 direction, u32 portId, u32 *channel)
{
    (void)direction;
    (void)portId;
    AUDM_NOT_BUILT(0u);
    if (channel != nullptr) {
        *channel = 0xFFFFFFFFu;
    }
    return 6;
}

u32 AudmSetSendCodec(u32 channel, const AudCodecInfo *info)
{
    (void)channel;
    (void)info;
    return 0xFFFFFFFDu;
}

u32 AudmSetRcvCodec(u32 channel, const AudCodecInfo *info)
{
    (void)channel;
    (void)info;
    return 0xFFFFFFFDu;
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
