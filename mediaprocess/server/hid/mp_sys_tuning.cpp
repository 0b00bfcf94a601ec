// Tuning values of the send-rate strategy with their start values; kept
// apart from the system adaptation's functions so that tests can build those
// in while the values stay the library's.
#include "mp_sys_adaptation.h"

i32 g_iDelayWaitForRecover = MP_DELAY_WAIT_FOR_RECOVER_START;
u32 g_ulVideoJitterBufferLen = MP_VIDEO_JITTER_BUFFER_LEN_START;
u32 g_ulTopBandWidthDiscardedTime = MP_TOP_BANDWIDTH_DISCARDED_TIME_START;
