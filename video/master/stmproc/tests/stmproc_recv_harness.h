// A receive channel for decoder decNo as a decoder create leaves it, made
// without the codec tasks, for programs that drive the 0x6014 entry
// themselves (the receive fuzz target and bench); and its deletion.
#ifndef STMPROC_RECV_HARNESS_H
#define STMPROC_RECV_HARNESS_H

#include "jvqv_stmproc.h"
#include "rfc3984.h"

namespace sptest {

// Null when no channel is idle or the payload module did not open.
inline JVQV_STMPROC_RECV_CHN_S *CreateRecvChannel(u32 decNo, u32 proto, u32 stmType, u32 outputMode, u32 cpuId)
{
    u32 idx = 0;
    JVQV_STMPROC_RECV_CHN_S *chn = JVQVStmProcGetOneIdleRecvChnMgnt(&idx);
    if (chn == nullptr) {
        return nullptr;
    }
    chn->stChnPublic.udwChnID = JVQV_STMPROC_RECV_CHN_BASE + idx;
    chn->stChnPublic.udwChnCdcNo = decNo;
    chn->stChnPublic.udwChnType = 1;
    chn->stChnPublic.udwChnIsActive = 1;
    chn->bIFrameReported = 1;
    chn->profileIdc = 100;
    tagJVQV_STMPROC_DEC_CONFIG_S &c = chn->stDecConfig;
    c = tagJVQV_STMPROC_DEC_CONFIG_S{};
    c.udwDecNo = decNo;
    c.udwDecProto = proto;
    c.udwStmType = stmType;
    c.udwOutputMode = outputMode;
    c.udwDecCpuId = cpuId;
    Rfc3984InitParam p{};
    p.udwChnNo = chn->stChnPublic.udwChnID;
    p.udwDecNo = decNo;
    p.udwChnSwitch = 1;
    p.eChnType = RFC3984_UNPACK_CHN;
    p.eInType = RFC3984_IN_RTP;
    p.udwProtocol = proto;
    chn->pRfc3984Handle = Rfc3984CreateHandle(&g_rfc3984IntfcFxns, &p);
    if (chn->pRfc3984Handle == nullptr ||
        Rfc3984SetRtpBufFunc(chn->pRfc3984Handle, RFC3984GetFreeRTPBuf, RFC3984RtnFreeRTPBuf,
                             RFC3984SendFullRTPBuf) != 0) {
        return nullptr;
    }
    return chn;
}

// What deleting the decoder frees: the payload module and a frame being built. 0 or the module's code.
inline u32 DeleteRecvChannel(JVQV_STMPROC_RECV_CHN_S *chn)
{
    const u32 ret = Rfc3984FreeHandle(chn->pRfc3984Handle);
    chn->pRfc3984Handle = nullptr;
    if (chn->stRawStmInfo.pucRawStmBuf != nullptr) {
        JVQVStmProcAdaptRtnBuf(chn->stRawStmInfo.pucRawStmBuf, chn->stRawStmInfo.udwCurDataSize,
                               JVQV_STMPROC_BUF_RAW_FRAME);
        chn->stRawStmInfo.pucRawStmBuf = nullptr;
    }
    JVQVStmProcReleaseOneRecvChnMgnt(chn->stChnPublic.udwChnCdcNo);
    return ret;
}

}  // namespace sptest

#endif  // STMPROC_RECV_HARNESS_H
