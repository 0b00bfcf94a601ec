/*
 * Seams of the parts that stream processing calls but that are not built
 * yet: the per-channel FEC control of send channels. Each call traces "not
 * built" and fails. FEC stays off for every send channel.
 */
#include "jvqv_stmproc_internal.h"

namespace {

void NotBuilt(const char *what)
{
    JVQV_TRACE(JVQV_TRACE_WARNING, "%s: not built", what);
}

}  // namespace

u32 g_udwStmProcNotBuiltDrop = 0;

extern "C" {

u32 JVQVStmSecCreateEnc(JVQV_STMPROC_SEND_CHN_S *) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSecDeleteEnc(JVQV_STMPROC_SEND_CHN_S *) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSecDeleteSec6Enc(JVQV_STMPROC_SEND_CHN_S *) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSec6ResetEnc(JVQV_STMPROC_SEND_CHN_S *) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSecRtpEncProcess(JVQV_STMPROC_SEND_CHN_S *, u8 *, u32) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSec6RtpEncProcess(JVQV_STMPROC_SEND_CHN_S *, u8 *, u32) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSecSetEncCap(JVQV_STMPROC_SEND_CHN_S *, u32) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSecSetBitRate(JVQV_STMPROC_SEND_CHN_S *, u32) { NotBuilt(__func__); return JVQV_ERR; }

}  // extern "C"
