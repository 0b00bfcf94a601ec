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

void JVQV_RegDebugFun(void) { NotBuilt(__func__); }
u32 JVQV_IMG_Init(void) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQV_IMG_MsgHandle(JVQV_S_MESSAGE *) { NotBuilt(__func__); return JVQV_ERR; }
void *JVQV_IMG_OsImgHeaderMalloc(u32) { NotBuilt(__func__); return nullptr; }
void JVQV_IMG_OsImgHeaderFree(void *) { NotBuilt(__func__); }
}
