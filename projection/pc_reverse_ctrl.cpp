// Reverse control, the sending side (being built).
#include "pc_reverse_ctrl.h"

#include "pc_log.h"

// Takes the reverse control calls without keeping the callback or any state; only an arriving
// input record leaves a trace, in the log.
void ProjectionClientReverseCtrlInit(ProjectionSlideShowCallback) {}
void ProjectionClientReverseCtrlUninit(void) {}
void ProjectionClientReverseCtrlStart(void) {}
void ProjectionClientReverseCtrlStop(void) {}
void ProjectionClientReverseCtrlNotify(const void *, u32 length)
{
    // Logs the length only; the record's content is never read, so a null pointer is harmless
    // here.
    PC_LOG(PC_LOG_WARN, "reverse control input not available, len %u", length);
}
