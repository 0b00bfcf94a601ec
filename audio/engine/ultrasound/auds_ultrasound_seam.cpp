/*
 * The playback task's ultrasound send state, held here until the playback
 * task keeps it in its own record (weak; the playback task's definition
 * replaces it).
 */
#include "auds_ultrasound.h"

namespace {

AudAoUltraInfo g_ultraSendInfo;

}  // namespace

extern "C" __attribute__((weak)) AudAoUltraInfo *AudAOGetUltraSoundInfo(void)
{
    return &g_ultraSendInfo;
}
