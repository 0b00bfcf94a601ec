/*
 * Seams of the parts that stream processing calls but that are not built
 * yet: the per-channel FEC control of send and receive channels. Each call
 * traces "not built" and fails; a receive seam drops its packet, counted, and
 * gives its buffer back. FEC stays off for every channel.
 */
#include "jvqv_stmproc_internal.h"

namespace {

void NotBuilt(const char *what)
{
    JVQV_TRACE(JVQV_TRACE_WARNING, "%s: not built", what);
}

// A received packet that no built branch takes: dropped, counted, its buffer back in the RTP pool.
u32 DropNotBuilt(const char *what, JVQV_STMPROC_RECV_CHN_S *chn, u8 *buf, u32 len)
{
    NotBuilt(what);
    g_udwStmProcNotBuiltDrop++;
    if (chn != nullptr && buf != nullptr && chn->pfnRtnBuf != nullptr) {
        chn->pfnRtnBuf(buf, len, JVQV_STMPROC_BUF_RECV_RTP);
    }
    return JVQV_ERR;
}

}  // namespace

u32 g_udwStmProcNotBuiltDrop = 0;

extern "C" {

u32 JVQVStmSecRtpDecProcess(JVQV_STMPROC_RECV_CHN_S *chn, u8 *buf, u32 len) { return DropNotBuilt(__func__, chn, buf, len); }
void JVQVStmSec6SetFirstRtpSeqNum(u32, u16) { NotBuilt(__func__); }

u32 JVQVStmSecDealLstRate(JVQV_STMPROC_SEND_CHN_S *, u32, u32) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSecCreateDec(JVQV_STMPROC_RECV_CHN_S *) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSecDeleteDec(JVQV_STMPROC_RECV_CHN_S *) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSecCtrlDecChn(JVQV_STMPROC_RECV_CHN_S *) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSecSetDecSwitch(JVQV_STMPROC_RECV_CHN_S *, u32) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSec6SetDecSwitch(JVQV_STMPROC_RECV_CHN_S *, u32) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSecSetDecVidPtl(JVQV_STMPROC_RECV_CHN_S *, u32) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSec6SetDecVidPtl(JVQV_STMPROC_RECV_CHN_S *, u32) { NotBuilt(__func__); return JVQV_ERR; }

}  // extern "C"
