/* The shared message header as a C client sees it. */
#include "audio_msg.h"

u32 AudMsgHeaderCSize(void);

u32 AudMsgHeaderCSize(void)
{
    AudioMsg msg = {AUD_TASK_AUDLAYER, MSG_LAYER_CONNECT, EVENT_IO_VOL, 0, sizeof(AudLayerConnectData)};
    return (u32)(sizeof(msg) + msg.sdwParam2 + AUD_PORT_ID_ACCEPTED(AUD_INVALID_PORT_ID));
}
