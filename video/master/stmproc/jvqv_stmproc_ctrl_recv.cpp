/*
 * jvqv_stmproc_ctrl_recv: what VSPC does with the control messages of
 * receive channels: create, update and delete a channel with its RTP unpack
 * handle and FEC decoder, pause, freeze, output and discard modes, FEC
 * capability, local loss rate and the need-report flag.
 */
#include <cstdio>
#include <cstring>

#include "jvqv_stmproc_internal.h"

namespace {

using stmproc::PassToCodec;
using stmproc::PayloadOf;
using stmproc::ReturnPayload;

// Compared with udwDecProto; kSec6 below has the same value 5 but is compared with udwSecCap, so
// the two are not interchangeable.
constexpr u32 kProtoUc264 = 5;
constexpr u32 kSec6 = 5;
// A freeze message with this sub id also makes JVQVStmProcFreezeDec call RestartFec; other sub ids
// leave FEC alone.
constexpr u16 kFreezeRestartFec = 0xDAC0;

JVQV_STMPROC_RECV_CHN_S *ChannelOf(u32 decNo, const char *missing)
{
    JVQV_STMPROC_RECV_CHN_S *chn = JVQVStmProcGetOneRecvChnMgnt(decNo);
    if (chn == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, missing, decNo);
    }
    return chn;
}

tagJVQV_STMPROC_DEC_PARAM_S *ParamsOf(JVQV_STMPROC_MSG_S *msg)
{
    auto *p = PayloadOf<tagJVQV_STMPROC_DEC_PARAM_S>(msg);
    if (p == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "pstDecParams is NULL\n");
    }
    return p;
}

/* A copy of the message with sub id sub and of the payload to the channel's codec. */
u32 PassOn(const JVQV_STMPROC_MSG_S *msg, const JVQV_STMPROC_RECV_CHN_S *chn, u16 sub, const void *payload, u32 size)
{
    // Works on a copy, so the caller's message keeps its sub id and its buffer fields for the
    // payload return.
    JVQV_STMPROC_MSG_S out = *msg;
    out.usSubMsgID = sub;
    // The target CPU comes from the channel's stored configuration, so this must run after
    // JVQVStmProcCreateDec has stored it and before a release wipes it.
    return PassToCodec(&out, payload, size, chn->stDecConfig.udwDecCpuId);
}

u32 PassParamsOn(const JVQV_STMPROC_MSG_S *msg, const JVQV_STMPROC_RECV_CHN_S *chn, u16 sub)
{
    return PassOn(msg, chn, sub, reinterpret_cast<const void *>(msg->ulParam1), sizeof(tagJVQV_STMPROC_DEC_PARAM_S));
}

/* The decoder parameters of msg and their receive channel; null (logged) when either is missing. */
JVQV_STMPROC_RECV_CHN_S *TargetOf(JVQV_STMPROC_MSG_S *msg, const char *missing, tagJVQV_STMPROC_DEC_PARAM_S **params)
{
    *params = ParamsOf(msg);
    // The lookup is skipped when the payload is missing. Callers may use the parameters once a
    // channel has come back.
    return *params != nullptr ? ChannelOf((*params)->udwDecNo, missing) : nullptr;
}

/* The parameters passed on under sub: a failure is logged with decNo and answers 1, else the payload is returned. */
u32 PassOnAndRelease(JVQV_STMPROC_MSG_S *msg, const JVQV_STMPROC_RECV_CHN_S *chn, u16 sub, const char *failText,
                     u32 decNo)
{
    // On failure the payload stays with the message, because JVQVStmProcCtrlMsgDeal returns it
    // when a handler reports an error; returning it here too would give it back twice.
    if (PassParamsOn(msg, chn, sub) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, failText, decNo);
        return JVQV_ERR;
    }
    ReturnPayload(msg);
    return JVQV_OK;
}

/* Protocol 5 is UC264 over the H.264 decoder. */
void TakeUc264(JVQV_STMPROC_RECV_CHN_S *chn, tagJVQV_STMPROC_DEC_CONFIG_S *c)
{
    // Changes the caller's configuration in place, so it has to run before that is stored,
    // compared or sent. A 5 then becomes the H.264 value everywhere, and the flag in stRunInfo is
    // what still tells the two apart.
    if (c->udwDecProto == kProtoUc264) {
        c->udwDecProto = RFC3984_PROTO_H264;
        chn->stRunInfo.udwLyncUC264 = 1;
    }
}

// Keeps the capability and its two flags in step: 2 gives enable 1 and open 1, and 0 clears both.
// It changes the record alone; callers follow it with JVQVStmSecCtrlDecChn.
void SetSecCap(JVQV_STMPROC_RECV_CHN_S *chn, u32 cap)
{
    chn->stDecConfig.udwSecCap = cap;
    chn->stDecConfig.udwSecEnable = cap != 0 ? 1u : 0u;
    chn->SecCtrlDecMng.udwSecOpenFlag = cap != 0 ? 1u : 0u;
}

/* Switches the FEC decoder off and back to its open flag. */
u32 RestartFec(JVQV_STMPROC_RECV_CHN_S *chn)
{
    const u32 open = chn->SecCtrlDecMng.udwSecOpenFlag;
    if (chn->stDecConfig.udwSecCap == kSec6) {
        return JVQVStmSec6SetDecSwitch(chn, 0) | JVQVStmSec6SetDecSwitch(chn, open);
    }
    return JVQVStmSecSetDecSwitch(chn, 0) | JVQVStmSecSetDecSwitch(chn, open);
}

/* Releases a record whose create failed after the claim, with what it holds. */
void UndoCreate(JVQV_STMPROC_RECV_CHN_S *chn, u32 decNo)
{
    // The record goes last, as its release zeroes the handle pointer and udwSecCap, which the two
    // steps before it read.
    if (chn->pRfc3984Handle != nullptr) {
        (void)Rfc3984FreeHandle(chn->pRfc3984Handle);
        chn->pRfc3984Handle = nullptr;
    }
    if (chn->stDecConfig.udwSecCap != 0 && JVQVStmSecDeleteDec(chn) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "JVQVStmSecDeleteDec error!\n");
    }
    JVQVStmProcReleaseOneRecvChnMgnt(decNo);
}

// Called after the FEC decoder is made. If no handle can be created, this undoes the whole create,
// FEC decoder and record included, so after an error the caller must not use chn or release it
// again.
u32 CreateUnpackHandle(JVQV_STMPROC_RECV_CHN_S *chn, const tagJVQV_STMPROC_DEC_CONFIG_S &c)
{
    Rfc3984InitParam p{};
    p.udwChnNo = chn->stChnPublic.udwChnID;
    p.udwDecNo = chn->stChnPublic.udwChnCdcNo;
    p.udwChnSwitch = 1;
    p.eChnType = RFC3984_UNPACK_CHN;
    p.eInType = RFC3984_IN_RTP;
    p.udwProtocol = c.udwDecProto;
    p.pfnPrint = NuviVideoLogSshTracePrintf;
    p.DebugLevel = 0;
    chn->pRfc3984Handle = Rfc3984CreateHandle(&g_rfc3984IntfcFxns, &p);
    if (chn->pRfc3984Handle == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "fail to create a rtp unpack channel handle!\n");
        if (c.udwSecCap != 0 && JVQVStmSecDeleteDec(chn) != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "JVQVStmSecDeleteDec error!\n");
        }
        JVQV_LOG(JVQV_LOG_ERROR, "JVQVStmSecDeleteDec error");
        JVQVStmProcReleaseOneRecvChnMgnt(c.udwDecNo);
        std::printf("---------- JVQVStmProcCreateDec 7 ----------\n");
        return JVQV_ERR;
    }
    if (Rfc3984SetRtpBufFunc(chn->pRfc3984Handle, RFC3984GetFreeRTPBuf, RFC3984RtnFreeRTPBuf, RFC3984SendFullRTPBuf) !=
        0) {
        JVQV_LOG(JVQV_LOG_ERROR, "Rfc3984SetRtpBufFunc error!\n");
    }
    return JVQV_OK;
}

}  // namespace

extern "C" {

// Builds a channel in steps that rely on each other: claim the record, number it, store the
// configuration, make the FEC decoder, make the unpack handle, tell the codec. A failure undoes
// what was built and returns an error, which leaves the payload to JVQVStmProcCtrlMsgDeal.
u32 JVQVStmProcCreateDec(JVQV_STMPROC_MSG_S *msg)
{
    auto *c = PayloadOf<tagJVQV_STMPROC_DEC_CONFIG_S>(msg);
    if (c == nullptr) {
        return JVQV_ERR;
    }
    c->udwSecEnable = 1;
    u32 idx = 0;
    JVQV_STMPROC_RECV_CHN_S *chn = JVQVStmProcGetOneIdleRecvChnMgnt(&idx);
    if (chn == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "can't get a idle recv channel mgnt.\n");
        return JVQV_ERR;
    }
    JVQV_INFO_TRACE("---------- create decoder decNo=%d ------------", c->udwDecNo);
    // The slot index gives the channel id: slot 3 becomes the base plus 3, so ids stay unique
    // among receive channels.
    chn->stChnPublic.udwChnID = JVQV_STMPROC_RECV_CHN_BASE + idx;
    JVQV_INFO_TRACE("---------- create decoder udwChnID=%d ------------", chn->stChnPublic.udwChnID);
    JVQV_LOG(JVQV_LOG_INFO, "create dec decNo[%d] isReCreate[%d]", c->udwDecNo, c->isReCreate);
    // The failure paths below release by decoder number, so it must be in the record before the
    // first of them.
    chn->stChnPublic.udwChnCdcNo = c->udwDecNo;
    chn->stChnPublic.udwChnType = 1;
    chn->stChnPublic.udwChnIsActive = 1;
    chn->stChnPublic.udwChnIsOk = 0;
    chn->bRtvIFrameSeen = 0;
    chn->bIFrameReported = 1;
    chn->IFrameNum = 0;
    chn->IRequestNum = 0;
    chn->profileIdc = 100;
    TakeUc264(chn, c);
    c->udwSendTaskID = TASKIDX_VSPC;
    // A copy, since the payload goes back at the end. It must be filled before
    // JVQVStmSecCreateDec, which is given nothing but the channel.
    chn->stDecConfig = *c;
    if (c->udwSecCap == 0) {
        std::memset(&chn->SecCtrlDecMng, 0, sizeof(chn->SecCtrlDecMng));
    } else {
        const u32 ret = JVQVStmSecCreateDec(chn);
        if (ret != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "JVQVStmSecCreateDec error!ret: %d!\n", ret);
            JVQV_DEBUG_LOG("JVQVStmSecCreateDec error!ret: %d!", ret);
            JVQVStmProcReleaseOneRecvChnMgnt(c->udwDecNo);
            return JVQV_ERR;
        }
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "JVQVStmSecCreateDec success!\n");
    }
    if (CreateUnpackHandle(chn, *c) != 0) {
        return JVQV_ERR;
    }
    JVQV_STMPROC_MSG_S out = *msg;
    // The sub id has 16 bits, so a larger decoder number is cut: 65537 arrives as 1. The full
    // number is in the configuration sent along.
    out.usSubMsgID = static_cast<u16>(c->udwDecNo);
    JVQV_INFO_TRACE("createdec[0x%x][0x%x][0x%x][0x%x][0x%x]SVC[%u]SEC[%u]\n", out.udwBufId, out.udwHasBuf,
                    out.usMsgID, out.usSubMsgID, 0u, c->bIsSvc, c->udwSecCap);
    JVQV_LOG(JVQV_LOG_INFO, "createdec[0x%x][0x%x][0x%x][0x%x][0x%x]SVC[%u]SEC[%u]\n", out.udwBufId, out.udwHasBuf,
             out.usMsgID, out.usSubMsgID, 0u, c->bIsSvc, c->udwSecCap);
    if (PassOn(&out, chn, out.usSubMsgID, c, sizeof(*c)) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "send create dec msg fail!\n");
        JVQV_DEBUG_LOG("send create dec msg fail!");
        UndoCreate(chn, c->udwDecNo);
        return JVQV_ERR;
    }
    ReturnPayload(msg);
    return JVQV_OK;
}

u32 JVQVStmProcSec3UpdateProto(JVQV_STMPROC_RECV_CHN_S *chn, u32 protocol)
{
    return JVQVStmSecSetDecSwitch(chn, 0) | JVQVStmSecSetDecVidPtl(chn, protocol) |
           JVQVStmSecSetDecSwitch(chn, chn->SecCtrlDecMng.udwSecOpenFlag);
}

u32 JVQVStmProcSec6UpdateProto(JVQV_STMPROC_RECV_CHN_S *chn, u32 protocol)
{
    return JVQVStmSec6SetDecSwitch(chn, 0) | JVQVStmSec6SetDecVidPtl(chn, protocol) |
           JVQVStmSec6SetDecSwitch(chn, chn->SecCtrlDecMng.udwSecOpenFlag);
}

u32 JVQVStmProcUpdateRfc3984(JVQV_STMPROC_RECV_CHN_S *chn, const tagJVQV_STMPROC_DEC_CONFIG_S *c)
{
    JVQV_INFO_TRACE("Protocal[%u], ChnID[%u]", c->udwDecProto, chn->stChnPublic.udwChnID);
    // A channel without an unpack handle has nothing to switch and counts as success.
    if (chn->pRfc3984Handle == nullptr) {
        return JVQV_OK;
    }
    Rfc3984InitParam p{};
    p.udwProtocol = c->udwDecProto;
    const u32 ret = Rfc3984Control(chn->pRfc3984Handle, RFC3984_SET_PROTOCOL, &p);
    if (ret != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "Rfc3984Control error! ret[0x%x]\n", ret);
    }
    return ret;
}

// Compares the new configuration with the stored one, so it must run before JVQVStmProcUpdateDec
// overwrites stDecConfig. Failures are logged and do not stop the later steps.
void JVQVStmProcUpdateDecNoZirAux(JVQV_STMPROC_RECV_CHN_S *chn, tagJVQV_STMPROC_DEC_CONFIG_S *c)
{
    if (c->udwSecCap != chn->stDecConfig.udwSecCap) {
        SetSecCap(chn, c->udwSecCap);
        if (JVQVStmSecCtrlDecChn(chn) != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "Sec update Err! CdcNo %d.\n", c->udwDecNo);
        }
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "Sec update Success! CdcNo %d.\n", c->udwDecNo);
    }
    // Read after the change above: going from 0 to 2 together with a new protocol gives 2 here and
    // ends in JVQVStmProcSec3UpdateProto.
    const u32 cap = chn->stDecConfig.udwSecCap;
    if (cap != 0 && c->udwDecProto != chn->stDecConfig.udwDecProto) {
        // Capabilities 1 to 3 share one set of calls and 5 has its own; another value, such as 4,
        // changes no FEC protocol.
        if (cap >= 1 && cap <= 3) {
            if (JVQVStmProcSec3UpdateProto(chn, c->udwDecProto) != 0) {
                JVQV_LOG(JVQV_LOG_ERROR, "Sec update VidPtl failed. udwDecNo %d, DecProto %d, switch %d.\n",
                         c->udwDecNo, c->udwDecProto, chn->SecCtrlDecMng.udwSecOpenFlag);
            }
        } else if (cap == kSec6 && JVQVStmProcSec6UpdateProto(chn, c->udwDecProto) != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "sec6 proto update fail! CdcNo %d.\n", c->udwDecNo);
        }
    }
    if (JVQVStmProcUpdateRfc3984(chn, c) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "update Rfc3984 fail! CdcNo %d.\n", c->udwDecNo);
    }
}

u32 JVQVStmProcUpdateDecSendMsg(tagJVQV_STMPROC_DEC_CONFIG_S *c, JVQV_STMPROC_MSG_S *msg)
{
    // Set after the caller stored the configuration in the channel, so the sender id reaches the
    // codec but not the stored copy.
    c->udwSendTaskID = TASKIDX_VSPC;
    JVQV_STMPROC_MSG_S out = *msg;
    out.usSubMsgID = static_cast<u16>(c->udwDecNo);
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "update dec[0x%x][0x%x][0x%x][0x%x][0x%x]\n", out.udwBufId, out.udwHasBuf,
                  out.usMsgID, out.usSubMsgID, c->udwDecNo);
    return PassToCodec(&out, c, sizeof(*c), c->udwDecCpuId);
}

// A failed send to the codec is logged but does not fail the update, as the channel already has
// the new configuration. The payload is returned here in both cases, and the result stays JVQV_OK
// so that it does not go back a second time.
u32 JVQVStmProcUpdateDec(JVQV_STMPROC_MSG_S *msg)
{
    auto *c = PayloadOf<tagJVQV_STMPROC_DEC_CONFIG_S>(msg);
    if (c == nullptr) {
        return JVQV_ERR;
    }
    JVQV_STMPROC_RECV_CHN_S *chn = ChannelOf(c->udwDecNo, "can't get a recv channel mgnt. decNo %d.\n");
    if (chn == nullptr) {
        return JVQV_ERR;
    }
    // Comes first because the stored protocol was converted too: an update from 5 to 5 then
    // compares H.264 with H.264 and switches no FEC protocol.
    TakeUc264(chn, c);
    JVQVStmProcUpdateDecNoZirAux(chn, c);
    chn->stDecConfig = *c;
    if (JVQVStmProcUpdateDecSendMsg(c, msg) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "sen update dec msg failed. decNo %d\n", c->udwDecNo);
        JVQV_LOG(JVQV_LOG_ERROR, "send msg 2 codec failed. decNo %d\n", c->udwDecNo);
    }
    ReturnPayload(msg);
    return JVQV_OK;
}

// Once the channel is found the delete runs to the end: failures of FEC decoder, handle and codec
// message are logged and the result is still JVQV_OK, so the record is not left half torn down.
u32 JVQVStmProcDeleteDec(JVQV_STMPROC_MSG_S *msg)
{
    tagJVQV_STMPROC_DEC_PARAM_S *p = ParamsOf(msg);
    if (p == nullptr) {
        return JVQV_ERR;
    }
    const u32 decNo = p->udwDecNo;
    JVQV_INFO_TRACE("delete decoder delete_decodId=%d", decNo);
    JVQV_STMPROC_RECV_CHN_S *chn = ChannelOf(decNo, "can't find the recv channel mgnt, DecNO %d.\n");
    if (chn == nullptr) {
        return JVQV_ERR;
    }
    if (chn->stDecConfig.udwSecCap != 0) {
        const u32 ret = JVQVStmSecDeleteDec(chn);
        if (ret != 0) {
            JVQV_ERR_TRACE("JVQVStmSecDeleteDec error! DecNO %d, ret %d.\n", decNo, ret);
        }
    }
    std::memset(&chn->SecCtrlDecMng, 0, sizeof(chn->SecCtrlDecMng));
    const u32 ret = Rfc3984FreeHandle(chn->pRfc3984Handle);
    if (ret != 0) {
        JVQV_TRACE(JVQV_TRACE_WARNING, "Rfc3984FreeHandle error! DecNO %d, ret %d.\n", decNo, ret);
    }
    chn->pRfc3984Handle = nullptr;
    // Has to come before the release, which zeroes the CPU id that PassOn sends to.
    if (PassParamsOn(msg, chn, static_cast<u16>(decNo)) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "send delete dec msg fail! DecNO %d\n", decNo);
    }
    // A raw frame buffer still held when the channel goes must be returned now; the release would
    // wipe its pointer and lose it.
    if (chn->stRawStmInfo.pucRawStmBuf != nullptr) {
        if (chn->pfnRtnBuf != nullptr) {
            chn->pfnRtnBuf(chn->stRawStmInfo.pucRawStmBuf, chn->stRawStmInfo.udwCurDataSize, JVQV_STMPROC_BUF_RAW_FRAME);
        }
        chn->stRawStmInfo.pucRawStmBuf = nullptr;
    }
    chn->stChnPublic.udwChnIsOk = 0;
    JVQVStmProcReleaseOneRecvChnMgnt(decNo);
    ReturnPayload(msg);
    return JVQV_OK;
}

// The record is left as it is and the request goes on to the codec. A failed send is logged, yet
// the payload goes back here and the result is JVQV_OK.
u32 JVQVStmProcPauseDec(JVQV_STMPROC_MSG_S *msg)
{
    tagJVQV_STMPROC_DEC_PARAM_S *p = nullptr;
    JVQV_STMPROC_RECV_CHN_S *chn = TargetOf(msg, "can't find the recv channel mgnt, DecNO %d.\n", &p);
    if (chn == nullptr) {
        return JVQV_ERR;
    }
    if (PassParamsOn(msg, chn, static_cast<u16>(p->udwDecNo)) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "send pause dec msg fail! DecNO %d\n", p->udwDecNo);
    }
    ReturnPayload(msg);
    return JVQV_OK;
}

u32 JVQVStmProcFreezeDec(JVQV_STMPROC_MSG_S *msg)
{
    tagJVQV_STMPROC_DEC_PARAM_S *p = nullptr;
    JVQV_STMPROC_RECV_CHN_S *chn = TargetOf(msg, "can't get a send channel mgnt. udwDecNo %d.\n", &p);
    if (chn == nullptr) {
        return JVQV_ERR;
    }
    if (msg->usSubMsgID == kFreezeRestartFec && chn->stDecConfig.udwSecCap != 0 && RestartFec(chn) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "Sec set dec switch failed. udwDecNo %d, switch %d.\n", p->udwDecNo,
                 chn->SecCtrlDecMng.udwSecOpenFlag);
    }
    // Stored before the send, so the record keeps the new flag even when the codec message fails
    // and an error is returned.
    chn->stDecConfig.udwFreezeFlag = p->udwDecFreeze;
    return PassOnAndRelease(msg, chn, msg->usSubMsgID, "sen msg to m3 dec failed. udwDecNo %d\n", p->udwDecNo);
}

u32 JVQVStmProcSetDecOutputMode(JVQV_STMPROC_MSG_S *msg)
{
    tagJVQV_STMPROC_DEC_PARAM_S *p = nullptr;
    JVQV_STMPROC_RECV_CHN_S *chn = TargetOf(msg, "can't get a send channel mgnt. udwDecNo %d.\n", &p);
    if (chn == nullptr) {
        return JVQV_ERR;
    }
    chn->stDecConfig.udwOutputMode = p->udwOutputMode;
    return PassOnAndRelease(msg, chn, msg->usSubMsgID, "sen msg to m3 dec failed. udwDecNo %d\n", p->udwDecNo);
}

// Tied to no single decoder: it reads no payload and looks up no channel, and the mode travels in
// usSubMsgID, which the copy keeps.
u32 JVQVStmProcSetDecDiscardFrameMode(JVQV_STMPROC_MSG_S *msg)
{
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "Set discard frame mode to %u\n", msg->usSubMsgID);
    JVQV_LOG(JVQV_LOG_INFO, "Set discard frame mode to %d.", msg->usSubMsgID);
    JVQV_STMPROC_MSG_S out = *msg;
    out.udwSenderTaskId = TASKIDX_VSPC;
    out.udwReceiverTaskId = TASKIDX_VCODEC;
    // The buffer fields are cleared in the copy so that the message to the codec claims no buffer.
    out.udwBufId = JVQV_STMPROC_BUF_NONE;
    out.udwHasBuf = 0;
    out.usMsgID = MSG_APP_STMPROC_SET_DEC_DISCARD_MODE;
    if (JVQVStmProcAdaptSendMsg(&out, JVQV_GetLocalCpuId(), nullptr, 0) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "send msg MSG_APP_STMPROC_SET_DEC_DISCARD_MODE to m3 failed.\n");
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JVQVStmProcSetDecSecCap(JVQV_STMPROC_MSG_S *msg)
{
    tagJVQV_STMPROC_DEC_PARAM_S *p = nullptr;
    JVQV_STMPROC_RECV_CHN_S *chn = TargetOf(msg, "can't get any channel mgnt. udwCdcNo %d.\n", &p);
    if (chn == nullptr) {
        return JVQV_ERR;
    }
    // An unchanged capability skips the FEC work, but the message still goes to the codec.
    if (p->udwSecCap != chn->stDecConfig.udwSecCap) {
        SetSecCap(chn, p->udwSecCap);
        const u32 ret = JVQVStmSecCtrlDecChn(chn);
        if (ret != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "JVQVStmSecCtrlDecChn error! udwCdcNo %d, ret %d.\n", p->udwDecNo, ret);
            return JVQV_ERR;
        }
    }
    return PassOnAndRelease(msg, chn, msg->usSubMsgID, "sen msg to m3 dec failed. udwCdcNo %d\n", p->udwDecNo);
}

u32 JVQVStmProcSetLocalLostRate(JVQV_STMPROC_MSG_S *msg)
{
    tagJVQV_STMPROC_DEC_PARAM_S *p = nullptr;
    JVQV_STMPROC_RECV_CHN_S *chn = TargetOf(msg, "can't get any channel mgnt. udwCdcNo %d.\n", &p);
    if (chn == nullptr) {
        return JVQV_ERR;
    }
    // The rate stays on this side: it is stored, as a signed value, and not sent to the codec.
    chn->stDecConfig.udwLostRate = static_cast<i32>(p->udwLocalRecvRate);
    // The table runs this handler without the receive lock, so the two counters, which may change
    // meanwhile, are read atomically; relaxed order is enough for a trace.
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "udwChnID %u, DstPid %u, receive rate %u, buf %u %u.\n",
                  chn->stChnPublic.udwChnID, chn->stChnPublic.udwDstPid, p->udwLocalRecvRate,
                  __atomic_load_n(&chn->SecCtrlDecMng.SecGetBufCnt, __ATOMIC_RELAXED),
                  __atomic_load_n(&chn->SecCtrlDecMng.SecSndBufCnt, __ATOMIC_RELAXED));
    ReturnPayload(msg);
    return JVQV_OK;
}

// The record is looked up for its CPU id and not changed; an unknown decoder number is an error
// and nothing is sent.
u32 JVQVStmProcSetDecNeedReport(JVQV_STMPROC_MSG_S *msg)
{
    tagJVQV_STMPROC_DEC_PARAM_S *p = nullptr;
    JVQV_STMPROC_RECV_CHN_S *chn = TargetOf(msg, "can't find the recv channel mgnt, DecNO %d.\n", &p);
    if (chn == nullptr) {
        return JVQV_ERR;
    }
    return PassOnAndRelease(msg, chn, msg->usSubMsgID, "send msg MSG_APP_M3_SET_DEC_NEED_REPORT to m3 dec failed.\n", p->udwDecNo);
}

}  // extern "C"
