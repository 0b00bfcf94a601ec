/*
 * Stand-in for the SF detector until it is built: one idle record, SF mode
 * off, so the playback side runs its ordinary path.
 */
#include "auds_sf.h"

namespace {
AudSfData g_sfData;
}

AudSfData *GetSfData(void)
{
    return &g_sfData;
}
