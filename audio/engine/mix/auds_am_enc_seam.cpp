/*
 * Weak forms of the encode sites' control-message calls the auto-mixer
 * makes, for a library built without them: no message is taken. The
 * encode control messages' own definitions replace them; this file goes
 * when they land.
 */
#include "aud_engine_result.h"
#include "auds_am_enc.h"

extern "C" {

__attribute__((weak)) u32 AudEncProCtrlMsg(AudioMsg *msg)
{
    (void)msg;
    return AUD_ENG_ERR_STEP_2;
}

__attribute__((weak)) u32 AudRecvRtcpMsg(AudioMsg *msg)
{
    (void)msg;
    return AUD_ENG_ERR_STEP_2;
}

}  // extern "C"
