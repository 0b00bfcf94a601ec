/*
 * Stand-in for the master's parts not built yet: the site and codec
 * configuration of conference channels, the microphone-array controls and
 * reports, and the engine stream request. Each traces "not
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
