/*
 * Stand-in for the engine parts that come later. Each call traces
 * "not built" and reports failure.
 */
#include "jvqv_internal.h"

namespace {

void NotBuilt(const char *what)
{
    JVQV_TRACE(JVQV_TRACE_WARNING, "%s: not built", what);
}

}  // namespace

extern "C" {

u32 NuviVideoSendMsgDiffCpu(u32, u32, u32, u32, const TagJvqvSmsg *) { NotBuilt(__func__); return JVQV_ERR; }
u32 NuviVideoFreeOsShmInfo(const TagMsgBlock *) { NotBuilt(__func__); return JVQV_ERR; }
}
