/*
 * Stand-in calls of the parts not built yet (aud_standin.h).
 */
#include "aud_log.h"
#include "aud_standin.h"

extern "C" {

u32 AudGetAndroidPortFromStreamPort(u32 auxPort)
{
    static const u32 kAndroidPort[] = {0, 61, 45, 53, 56, 50, 32, 46};
    return auxPort < sizeof(kAndroidPort) / sizeof(kAndroidPort[0]) ? kAndroidPort[auxPort] : 97u;
}

u32 AudAndroidOutSwitchAuxToRemote(u32 androidPort, u32 on)
{
    AudsTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, "[%s]capture task not built: port %u on %u", __func__,
                        androidPort, on);
    return AUD_ENG_ERR_STEP_2;
}

u32 AudsGetAIInputQueId(u32 index)
{
    (void)index;
    return AUD_STANDIN_NO_QUEUE;
}

void AudMic_HandleAudmCmdMsg(const AudioMsg *msg)
{
    AudsTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, "[%s]microphone array not built: msg %u", __func__,
                        msg != nullptr ? msg->msgId : 0u);
}

u32 AudSwhIsMyMsg(u32 msgId)
{
    (void)msgId;
    return 0;
}

u32 AudAMGetAudioCapRsp(TagMsgBlock *request)
{
    AudmTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, "[%s]auto-mixer not built", __func__);
    if (request != nullptr) {
        (void)OsMsgSynSendResp(request, nullptr, 0);
    }
    return 1;
}

void AudSaveFirParams(void)
{
    AudsTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, "[%s]echo canceller not built", __func__);
}

const void *AudioGetInCapacityByInPort(u32 inPort)
{
    (void)inPort;
    return nullptr;
}

}  // extern "C"
