// Provisional site array of the tests, until the encode sites are merged.
#include "auds_enc_site.h"

namespace {
AudEncSiteInfo g_sites[30];
}

extern "C" AudEncSiteInfo *AudEncGetSiteInfo(u32 siteIndex)
{
    return siteIndex < 30 ? &g_sites[siteIndex] : nullptr;
}
