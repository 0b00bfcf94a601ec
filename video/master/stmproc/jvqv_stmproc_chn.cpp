/*
 * jvqv_stmproc_chn: the send and receive channel tables of stream processing:
 * claim, lookup by codec number or index, release.
 */
#include <cstring>

#include "jvqv_stmproc_internal.h"

// Keeps a fixed array of records for each direction and hands out pointers into it, so no record
// is allocated or freed. A claim marks the first idle record active and counts it; the caller then
// writes its codec number, by which lookup and release find it. Initialisation has to run before
// the buffer functions are registered, because it wipes them, while a release keeps them. Nothing
// here takes a lock, so callers that may race with a claim or release must hold the lock of that
// table.
tagJVQV_STMPROC_SEND_CHN_MGNT_S g_stmProcSendChnMgnt = {};
tagJVQV_STMPROC_RECV_CHN_MGNT_S g_stmProcRecvChnMgnt = {};

namespace {

void SendFree(JVQV_STMPROC_SEND_CHN_S &c)
{
    c.stChnPublic.udwChnIsActive = 0;
    c.stChnPublic.udwChnIsOk = 0;
    c.stChnPublic.udwDstPid = JVQV_INVALID_U32;
}

// Runs after the record was zeroed: 0 is a valid RTP sequence number, so the fields that remember
// earlier packets need a separate mark for "none yet".
void RecvFree(JVQV_STMPROC_RECV_CHN_S &c)
{
    c.stChnPublic.udwChnIsActive = 0;
    c.stChnPublic.udwChnIsOk = 0;
    c.stChnPublic.udwDstPid = JVQV_INVALID_U32;
    c.stRawStmInfo.udwPreRtpNaluType = JVQV_INVALID_U32;
    c.stRunInfo.udwChnPreRtpSeqNum = JVQV_INVALID_U32;
    c.stOrder.udwNext = JVQV_INVALID_U32;
    c.stOrder.udwFarNext = JVQV_INVALID_U32;
    c.stRunInfo.audwUc264PreSeq[0] = JVQV_INVALID_U32;
    c.stRunInfo.audwUc264PreSeq[1] = JVQV_INVALID_U32;
}

/* Clears a record except its buffer functions. */
template <typename Rec>
void ClearKeepFuncs(Rec &c)
{
    // The pointers are registered for the whole table at start-up, so wiping them would leave the
    // next owner of the slot without buffer functions. The memset also drops handles and buffers
    // without freeing them; that has to happen first.
    const JvqvStmProcGetBufFn get = c.pfnGetBuf;
    const JvqvStmProcRtnBufFn rtn = c.pfnRtnBuf;
    std::memset(&c, 0, sizeof(c));
    c.pfnGetBuf = get;
    c.pfnRtnBuf = rtn;
}

}  // namespace

extern "C" {

void JVQVStmProcInitChnTables(void)
{
    std::memset(&g_stmProcSendChnMgnt, 0, sizeof(g_stmProcSendChnMgnt));
    std::memset(&g_stmProcRecvChnMgnt, 0, sizeof(g_stmProcRecvChnMgnt));
    // Set after the memset, which would zero it.
    g_stmProcSendChnMgnt.udwMaxNaluLen = GetMaxNaluLenFromXml();
    for (JVQV_STMPROC_SEND_CHN_S &c : g_stmProcSendChnMgnt.astSendChn) {
        SendFree(c);
        c.stRawStmInfo.PreRtpNaluType = JVQV_INVALID_U32;
    }
    for (JVQV_STMPROC_RECV_CHN_S &c : g_stmProcRecvChnMgnt.astRecvChn) {
        RecvFree(c);
    }
}

void JVQVStmProcRegFunx(JvqvStmProcGetBufFn getBuf, JvqvStmProcRtnBufFn rtnBuf)
{
    if (getBuf == nullptr || rtnBuf == nullptr) {
        JVQV_ERR_TRACE("input funx pointer is NULL!\n");
    }
    for (JVQV_STMPROC_SEND_CHN_S &c : g_stmProcSendChnMgnt.astSendChn) {
        c.pfnGetBuf = getBuf;
        c.pfnRtnBuf = rtnBuf;
    }
    for (JVQV_STMPROC_RECV_CHN_S &c : g_stmProcRecvChnMgnt.astRecvChn) {
        c.pfnGetBuf = getBuf;
        c.pfnRtnBuf = rtnBuf;
    }
}

// Takes the lowest idle slot: with 0 and 1 active and 2 idle it returns slot 2 and writes 2 to
// idx. When all are active it returns null and idx gets the invalid mark. idx may be null.
JVQV_STMPROC_SEND_CHN_S *JVQVStmProcGetOneIdleSendChnMgnt(u32 *idx)
{
    for (u32 i = 0; i < JVQV_STMPROC_SEND_CHN_NUM; ++i) {
        JVQV_STMPROC_SEND_CHN_S &c = g_stmProcSendChnMgnt.astSendChn[i];
        if (c.stChnPublic.udwChnIsActive != 1) {
            c.stChnPublic.udwChnIsActive = 1;
            g_stmProcSendChnMgnt.udwUsedChnNum++;
            if (idx != nullptr) {
                *idx = i;
            }
            return &c;
        }
    }
    if (idx != nullptr) {
        *idx = JVQV_INVALID_U32;
    }
    return nullptr;
}

// A claimed record holds codec number 0 from its last wipe until the caller sets it, so claim and
// fill belong under one hold of the lock.
JVQV_STMPROC_RECV_CHN_S *JVQVStmProcGetOneIdleRecvChnMgnt(u32 *idx)
{
    for (u32 i = 0; i < JVQV_STMPROC_RECV_CHN_NUM; ++i) {
        JVQV_STMPROC_RECV_CHN_S &c = g_stmProcRecvChnMgnt.astRecvChn[i];
        if (c.stChnPublic.udwChnIsActive != 1) {
            JVQV_INFO_TRACE("---------- create_codecId=%d ----------\n", c.stChnPublic.udwChnCdcNo);
            c.stChnPublic.udwChnIsActive = 1;
            g_stmProcRecvChnMgnt.udwUsedChnNum++;
            if (idx != nullptr) {
                *idx = i;
            }
            return &c;
        }
    }
    if (idx != nullptr) {
        *idx = JVQV_INVALID_U32;
    }
    return nullptr;
}

// Scans the whole table without stopping, so if two active records share a number the last one
// wins, whereas the receive lookup returns the first.
JVQV_STMPROC_SEND_CHN_S *JVQVStmProcGetOneSendChnMgnt(u32 encNo)
{
    JVQV_STMPROC_SEND_CHN_S *found = nullptr;
    for (JVQV_STMPROC_SEND_CHN_S &c : g_stmProcSendChnMgnt.astSendChn) {
        if (c.stChnPublic.udwChnIsActive == 1 && c.stChnPublic.udwChnCdcNo == encNo) {
            found = &c;
        }
    }
    return found;
}

JVQV_STMPROC_RECV_CHN_S *JVQVStmProcGetOneRecvChnMgnt(u32 decNo)
{
    for (JVQV_STMPROC_RECV_CHN_S &c : g_stmProcRecvChnMgnt.astRecvChn) {
        if (c.stChnPublic.udwChnIsActive == 1 && c.stChnPublic.udwChnCdcNo == decNo) {
            return &c;
        }
    }
    return nullptr;
}

// Checks the range but not the active mark, so an idle record can come back.
JVQV_STMPROC_SEND_CHN_S *JVQVStmProcGetOneSendChnMgntByIdx(u32 idx)
{
    return idx < JVQV_STMPROC_SEND_CHN_NUM ? &g_stmProcSendChnMgnt.astSendChn[idx] : nullptr;
}

JVQV_STMPROC_RECV_CHN_S *JVQVStmProcGetOneRecvChnMgntByIdx(u32 idx)
{
    return idx < JVQV_STMPROC_RECV_CHN_NUM ? &g_stmProcRecvChnMgnt.astRecvChn[idx] : nullptr;
}

// Goes through all records and frees each active one with this number; an unknown number changes
// nothing.
void JVQVStmProcReleaseOneSendChnMgnt(u32 encNo, u32 seq, bool keep)
{
    for (JVQV_STMPROC_SEND_CHN_S &c : g_stmProcSendChnMgnt.astSendChn) {
        if (c.stChnPublic.udwChnIsActive != 1 || c.stChnPublic.udwChnCdcNo != encNo) {
            continue;
        }
        g_stmProcSendChnMgnt.udwUsedChnNum--;
        ClearKeepFuncs(c);
        // Written after the wipe, so that the sequence number outlives the channel in its slot.
        if (keep) {
            c.udwOldSeqNo = seq;
        }
        SendFree(c);
    }
}

void JVQVStmProcReleaseOneRecvChnMgnt(u32 decNo)
{
    for (JVQV_STMPROC_RECV_CHN_S &c : g_stmProcRecvChnMgnt.astRecvChn) {
        if (c.stChnPublic.udwChnIsActive != 1 || c.stChnPublic.udwChnCdcNo != decNo) {
            continue;
        }
        g_stmProcRecvChnMgnt.udwUsedChnNum--;
        // Called while the record is still filled, since the wipe below clears stOrder.
        JVQVStmProcOrderDrop(&c);
        ClearKeepFuncs(c);
        JVQV_INFO_TRACE("set decoder_codeId=%d inactive", decNo);
        RecvFree(c);
    }
}

// Gives 0 for a null channel and for a failed read, so a 0 does not prove that a number was read.
u32 GetSeqNoFromChn(const JVQV_STMPROC_SEND_CHN_S *chn)
{
    u32 seq = 0;
    if (chn == nullptr || Rfc3984GetPackSeqNo(chn->pRfc3984Handle, &seq) != 0) {
        return 0;
    }
    return seq;
}

void SetOldSeqToChn(JVQV_STMPROC_SEND_CHN_S *chn, u32 seq)
{
    if (chn != nullptr) {
        (void)Rfc3984SetPackSeqNo(chn->pRfc3984Handle, seq);
    }
}

}  // extern "C"
