// A receive channel for decoder decNo as a decoder create leaves it, made
// without the codec tasks, for programs that drive the 0x6014 entry
// themselves (the receive fuzz target and bench); and its deletion.
#ifndef STMPROC_RECV_HARNESS_H
#define STMPROC_RECV_HARNESS_H

#include <cstring>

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

// The rtpLen-byte packet at the start of pool buffer buf (type 2), with the
// trailer naming decoder decNo put behind it, handed to the 0x6014 entry as
// VSPR's handler hands it; the entry's result. The entry owns buf from here.
inline u32 EnterRecvRtp(u8 *buf, u32 rtpLen, u32 decNo)
{
    const u32 trailer[3] = {decNo, 0, 0xFFFFFFFFu};
    std::memcpy(buf + rtpLen, trailer, sizeof(trailer));
    JVQV_STMPROC_MSG_S msg{};
    msg.udwSenderTaskId = TASKIDX_SWHV;
    msg.udwReceiverTaskId = TASKIDX_VSPR;
    msg.usMsgID = JVQV_STMPROC_MSG_RECV_RTP;
    msg.udwBufId = JVQV_STMPROC_BUF_RECV_RTP;
    msg.udwHasBuf = 1;
    msg.ulParam1 = reinterpret_cast<u64>(buf);
    msg.ulParam2 = rtpLen + JVQV_STMPROC_TRAILER_LEN;
    return JVQVStmProcReceiveDecStm(&msg);
}

}  // namespace sptest

#endif  // STMPROC_RECV_HARNESS_H
