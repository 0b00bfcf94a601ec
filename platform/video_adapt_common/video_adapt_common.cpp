// Stand-in for the platform library libnuvi_video_adapt_common: this desktop
// build runs on none of the processors or operating-system variants that the
// video libraries adapt to, so every test answers false.
#include "video_adapt_common.h"

extern "C" {

bool IsTargetCpu(const char *) { return false; }
bool IsTargetOs(const char *) { return false; }
bool IsTalpoUOS(void) { return false; }
bool IsTalpoKOS(void) { return false; }

}  // extern "C"
