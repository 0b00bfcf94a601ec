/*
 * Seams of the parts that stream processing calls but that are not built
 * yet: the receive path's frame assemblers and packet intake, the UC264 and
 * RTV packers, the per-channel FEC control of send and receive channels
 * and the codec control's I-frame flag. Each call traces "not built" and fails
 * (the flag reads as not set); FEC stays off for every channel.
 */
#include "jvqv_stmproc_internal.h"

namespace {

void NotBuilt(const char *what)
{
    JVQV_TRACE(JVQV_TRACE_WARNING, "%s: not built", what);
}

}  // namespace

extern "C" {

u32 JVQVStmProcUnpackH264Rtp2RawStm(JVQV_STMPROC_RECV_CHN_S *, u8 *, u32) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmProcUnpackH265Rtp2RawStm(JVQV_STMPROC_RECV_CHN_S *, u8 *, u32) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSecCreateEnc(JVQV_STMPROC_SEND_CHN_S *) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSecDeleteEnc(JVQV_STMPROC_SEND_CHN_S *) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSecDeleteSec6Enc(JVQV_STMPROC_SEND_CHN_S *) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSec6ResetEnc(JVQV_STMPROC_SEND_CHN_S *) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSecRtpEncProcess(JVQV_STMPROC_SEND_CHN_S *, u8 *, u32) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSec6RtpEncProcess(JVQV_STMPROC_SEND_CHN_S *, u8 *, u32) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmProcPackOtherRawStm(JVQV_STMPROC_SEND_CHN_S *, JVQV_STMPROC_ENC_RAW_STM_S *, u32) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmProcReceiveDecStm(JVQV_STMPROC_MSG_S *) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSecSetEncCap(JVQV_STMPROC_SEND_CHN_S *, u32) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSecDealLstRate(JVQV_STMPROC_SEND_CHN_S *, u32, u32) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmProcUpdateDynamicRednRate(JVQV_STMPROC_SEND_CHN_S *) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSecSetBitRate(JVQV_STMPROC_SEND_CHN_S *, u32) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVSecReportBitandFrmRate(JVQV_STMPROC_SEND_CHN_S *, u32, u32) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSecCreateDec(JVQV_STMPROC_RECV_CHN_S *) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSecDeleteDec(JVQV_STMPROC_RECV_CHN_S *) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSecCtrlDecChn(JVQV_STMPROC_RECV_CHN_S *) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSecSetDecSwitch(JVQV_STMPROC_RECV_CHN_S *, u32) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSec6SetDecSwitch(JVQV_STMPROC_RECV_CHN_S *, u32) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSecSetDecVidPtl(JVQV_STMPROC_RECV_CHN_S *, u32) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQVStmSec6SetDecVidPtl(JVQV_STMPROC_RECV_CHN_S *, u32) { NotBuilt(__func__); return JVQV_ERR; }
// No channel protects with dynamic Reed-Solomon groups until the FEC is built.
u32 JVQVStmProcIsSecDynamicRs(JVQV_STMPROC_SEND_CHN_S *) { NotBuilt(__func__); return 0; }
u32 JVQVSecSetDynamicEncPar(JVQV_STMPROC_SEND_CHN_S *, u32, u32, u32) { NotBuilt(__func__); return JVQV_ERR; }

}  // extern "C"
