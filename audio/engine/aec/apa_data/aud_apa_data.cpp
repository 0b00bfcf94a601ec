/*
 * The 3A task's information record and the APA adapter's channel record
 * (aud_apa_data.h).
 */
#include "aud_apa_data.h"

AudApaInfo g_stApaInfo;
AudApaChnManage g_apaChn;

extern "C" {

AudApaInfo *AudsGetApaInfo(void)
{
    return &g_stApaInfo;
}

AudApaChnManage *AudsGetApaChnManage(void)
{
    return &g_apaChn;
}

}  // extern "C"
