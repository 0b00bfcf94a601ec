/*
 * Stand-in for the master's parts not built yet: the codec-stream release
 * and the engine stream request. Each traces "not built"; a synchronous one
 * answers empty at once. This file goes as each part lands.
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

__attribute__((weak)) u32 NAEReleaseAllCodecStream(void)
{
    AUDM_NOT_BUILT(MSG_RESET_CODEC);
    return AUD_ENG_OK;
}

u32 AudmCtrlProNaeStreamMsg(TagMsgBlock *block)
{
    return AnswerEmpty(__func__, block);
}

}  // extern "C"
