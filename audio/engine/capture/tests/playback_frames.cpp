// The playback task's frame count, which the capture task reads for its
// start-up alignment: the test sets the real record's word, as the playback
// task does not run here.
#include "auds_aotask_info.h"

void SetPlaybackFrames(u32 frames)
{
    __atomic_store_n(&g_aoInfo.aoCountInfo.ulAOProTimes, frames, __ATOMIC_RELEASE);
}
