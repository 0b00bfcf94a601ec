/*
 * The upstream ports (auds_android_port.h): the port map and the selection
 * of the upstream port in the capture record, which the capture task and
 * the slave control task make.
 */
#include "auds_android_port.h"

#include "aud_engine_result.h"
#include "auds_aitask_state.h"

const u32 g_androidUpStreamInputMap[AUD_ANDROID_PORT_NUM] = {
    AUDIO_INPORT_MIC1,  AUD_ANDROID_PROJECTION_INPUT, AUDIO_INPORT_HDMI1, AUDIO_INPORT_TYPE_C,
    AUDIO_INPORT_OPS,   AUDIO_INPORT_CAST,            AUDIO_INPORT_TRS1,  AUDIO_INPORT_HDMI2,
};

extern "C" {

u32 AudAndroidOutSwitchAuxToRemote(u32 inputId, u32 enable)
{
    for (u32 port = 0; port < AUD_ANDROID_PORT_NUM; port++) {
        if (g_androidUpStreamInputMap[port] == inputId) {
            __atomic_store_n(&g_stAIProInfo.upStreamPort, enable != 0 ? port : AUD_ANDROID_PORT_NONE, __ATOMIC_RELEASE);
            return AUD_ENG_OK;
        }
    }
    return AUD_ENG_ERR_STEP_2;
}

u32 AudGetAndroidPortFromStreamPort(u32 port)
{
    return port < AUD_ANDROID_PORT_NUM ? g_androidUpStreamInputMap[port] : AUD_ANDROID_INPUT_NONE;
}

}  // extern "C"
