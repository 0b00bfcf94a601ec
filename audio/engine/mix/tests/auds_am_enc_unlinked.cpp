// The encode sites' control-message calls for programs that run AUDAM with
// the encode sites replaced by a recorder of their frames: no message is
// taken.
#include "aud_engine_result.h"
#include "aud_msg_head.h"

extern "C" {

u32 AudEncProCtrlMsg(AudioMsg *msg)
{
    (void)msg;
    return AUD_ENG_ERR_STEP_2;
}

// No encode site is ever made here, so the task's end has none to release.
void AudEncDelAllSites(void) {}

u32 AudRecvRtcpMsg(AudioMsg *msg)
{
    (void)msg;
    return AUD_ENG_ERR_STEP_2;
}

}  // extern "C"
