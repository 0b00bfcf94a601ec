/*
 * Weak forms of the DTMF queues for a library built without the DTMF
 * sending: no digit is queued. This file goes when it lands.
 */
#include "auds_enc_site.h"
#include "auds_enctask_msg_dtmf.h"

extern "C" {

__attribute__((weak)) u32 AudSaveDtmfNo(const void *dial)
{
    (void)dial;
    return AUD_ENC_ERR_NA;
}

__attribute__((weak)) u32 AudPro2833DtmfInfo(const void *dial)
{
    (void)dial;
    return AUD_ENC_ERR_NA;
}

}  // extern "C"
