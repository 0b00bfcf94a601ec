// The frequency-shift test's record, alone, so that the tasks that only
// read it link nothing else.
#include "auds_sf_data.h"

namespace {
SfData g_sfData;
}

SfData *GetSfData(void)
{
    return &g_sfData;
}
