// Provisional site array of the tests, until the encode sites' unit is merged.
#include "auds_enc_site.h"

namespace {
AudEncSiteInfo g_sites[AUD_ENC_SITE_NUM];
}

extern "C" AudEncSiteInfo *AudEncGetSiteInfo(u32 siteIndex)
{
    return siteIndex < AUD_ENC_SITE_NUM ? &g_sites[siteIndex] : nullptr;
}
