// The multicast diagnosis item (being built).
#include "pc_diagnosis.h"

#include "pc_log.h"

u32 ProjectionClientRegisterDiagnosisItems(void) { return 0; }
void ProjectionClientMulticastInspectResult(const u8 *, u32 length, u32, u32)
{
    PC_LOG(PC_LOG_INFO, "multicast inspect result not taken, len %u", length);
}
