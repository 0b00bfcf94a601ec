/*
 * Weak forms of the encode-site calls the auto-mixer and the capture
 * mixer make, for a library built without the encode sites: no site is in
 * use, no frame is encoded, no control message is taken. The encode
 * sites' own definitions replace them; this file goes when they land.
 */
#include <string.h>

#include "aud_engine_result.h"
#include "aud_log.h"
#include "auds_am_enc.h"
#include "auds_enc_pipeline.h"
#include "auds_enc_site.h"

namespace {
AudEncSiteInfo g_idleSites[AUD_ENC_SITE_NUM];
}

extern "C" {

__attribute__((weak)) AudEncSiteInfo *AudEncGetSiteInfo(u32 siteIndex)
{
    return siteIndex < AUD_ENC_SITE_NUM ? &g_idleSites[siteIndex] : nullptr;
}

__attribute__((weak)) u32 AudEncResetSiteArray(void)
{
    memset(g_idleSites, 0, sizeof(g_idleSites));
    return 0;
}

__attribute__((weak)) void AudEncProEncData(const AudEncDataInfo *dataInfo)
{
    (void)dataInfo;
}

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
