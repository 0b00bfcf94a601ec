// The zir bit-rate state machine (being built).
#include "pc_zir.h"

u32 FlowCtrlInit(void) { return 0; }
u32 FlowCtrlStart(int) { return 1; }
u32 FlowCtrlBandWidthCalc(int, uint32_t *rateOut)
{
    if (rateOut != nullptr) {
        *rateOut = 0;
    }
    return 1;
}
u32 FlowCtrlStop(void) { return 0; }
u32 FlowCtrlUnInit(void) { return 0; }
u32 CheckSumCrc32(const char *, int) { return 0; }
