/*
 * Switch routes of main control: the channel requests VCTL posts to the
 * video switch (add, delete, delete all, connect). No route state is kept
 * here; the switch owns its channels.
 */
#include <cstring>

#include "jvqv_m_adapter.h"
#include "jvqv_m_later_parts.h"
#include "mc_internal.h"
#include "swhv.h"

namespace {

constexpr u16 kMsgAddChan = 0x8001;
constexpr u16 kMsgDelChan = 0x8002;
constexpr u16 kMsgDelAll = 0x8003;
constexpr u16 kMsgSwitch = 0x8004;
constexpr u32 kRouterLen = sizeof(SWHV_ADD_ROUTER);
constexpr u32 kRouterBufType = 1;
constexpr u8 kNoStream = 255;

bool IsSendStm(u32 stmNo) { return VideoEncStmInRange(stmNo); }
bool IsRecvStm(u32 stmNo) { return stmNo <= 27; }
bool IsMouseSendStm(u32 stmNo) { return stmNo == 200; }
bool IsMouseRecvStm(u32 stmNo) { return stmNo >= 201 && stmNo <= 204; }

u16 BandOf(u32 isSvc) { return isSvc != 0 ? 8000 : 16000; }

u32 PostToSwitch(u16 id, u16 sub, u64 param1, u32 param2)
{
    JvqvSendRec rec{};
    rec.senderTaskId = TASKIDX_VCTL;
    rec.receiverTaskId = TASKIDX_SWHV;
    rec.usMsgID = id;
    rec.usSubMsgID = sub;
    rec.ulParam1 = param1;
    rec.ulParam2 = static_cast<i32>(param2);
    rec.routeWord = JVQV_ROUTE_PLAIN;
    return JVQV_SendMessage(&rec);
}

SWHV_ADD_ROUTER *TakeRouter()
{
    void *buf = JVQV_GetBuffer(kRouterBufType, kRouterLen);
    if (buf != nullptr) {
        std::memset(buf, 0, kRouterLen);
    }
    return static_cast<SWHV_ADD_ROUTER *>(buf);
}

void GiveBack(SWHV_ADD_ROUTER *r) { (void)JVQV_ReturnBuffer(r, kRouterLen, kRouterBufType); }

/* Posts the add request; the switch owns the buffer once it is sent. */
u32 PostAdd(u32 stmNo, SWHV_ADD_ROUTER *r)
{
    if (PostToSwitch(kMsgAddChan, static_cast<u16>(stmNo), reinterpret_cast<u64>(r), kRouterLen) != 0) {
        GiveBack(r);
        return JVQV_ERR;
    }
    return 0;
}

void FillSendStm(SWHV_ADD_ROUTER *r, u8 isLocOrRem, u32 stmNo, const VIDEO_S_STM_ENC_INFO *info)
{
    r->isLocOrRem = isLocOrRem;
    r->StmType = static_cast<u8>(info->udwStreamType);
    r->RcvStrmNo = kNoStream;
    r->SndStrmNo = static_cast<u8>(stmNo);
    r->ucProtocol = static_cast<u8>(info->udwProto);
    r->ucH263Plus = info->udwRfcNum == 1 ? 1 : 0;
    r->ucEcCap = static_cast<u8>(info->udwSecCap);
    r->ucAttrib = static_cast<u8>(info->udwFormat);
    r->ucType = static_cast<u8>(info->stEncParams.uiPayloadType);
    r->ucSvc = info->bIsSvc != 0 ? 1 : 0;
}

void FillRecvStm(SWHV_ADD_ROUTER *r, u32 stmNo, const VIDEO_S_STM_DEC_INFO *info)
{
    r->isLocOrRem = 1;
    r->StmType = info->StreamType != 0 ? 1 : 0;
    r->RcvStrmNo = static_cast<u8>(stmNo);
    r->SndStrmNo = kNoStream;
    r->ucProtocol = static_cast<u8>(info->Protocol);
    r->ucH263Plus = info->RfcNum == 1 ? 1 : 0;
    r->ucEcCap = static_cast<u8>(info->SecMode);
    r->ucAttrib = static_cast<u8>(info->Format);
    r->ucType = static_cast<u8>(info->H264PT);
    r->ucSvc = info->bIsSvc != 0 ? 1 : 0;
}

}  // namespace

u32 JVQV_McAddSwhvRouteLoc(u32 stmNo, u32 portNo, u32 dir)
{
    (void)portNo;
    const VIDEO_S_STM_ENC_INFO *info = IsSendStm(stmNo) ? JVQV_StmEnc_GetStmInfoPtr(stmNo) : nullptr;
    if (info == nullptr) {
        return 0x70000701;
    }
    SWHV_ADD_ROUTER *r = TakeRouter();
    if (r == nullptr) {
        return 0x70000702;
    }
    FillSendStm(r, 0, stmNo, info);
    r->Dir = static_cast<u8>(dir);
    r->usBand = BandOf(info->bIsSvc);
    MC_DEBUG_TRACE("bIsSvc=%d, pstAddRouterInfo->uwRate=%d", static_cast<int>(info->bIsSvc),
                   static_cast<int>(r->usBand));
    if (PostAdd(stmNo, r) != 0) {
        MC_ERR_TRACE("Send SWITCH_MSG_ADD_VIDEO_CHAN Fail!ulStreamNo[%u]", stmNo);
        return 0x70000703;
    }
    return 0;
}

u32 JVQV_McAddSwhvRouteRem(u32 stmNo, u32 portNo, u32 dir, u32 shareQHandle)
{
    SWHV_ADD_ROUTER *r = TakeRouter();
    if (r == nullptr) {
        return 0x70000701;
    }
    r->Dir = static_cast<u8>(dir);
    r->shareQHandle = shareQHandle;
    u32 isSvc = 0;
    if (IsSendStm(stmNo) || IsRecvStm(stmNo)) {
        if (IsSendStm(stmNo)) {
            const VIDEO_S_STM_ENC_INFO *info = JVQV_StmEnc_GetStmInfoPtr(stmNo);
            if (info == nullptr) {
                GiveBack(r);
                return 0x70000702;
            }
            FillSendStm(r, 1, stmNo, info);
            isSvc = info->bIsSvc;
        } else {
            const VIDEO_S_STM_DEC_INFO *info = JVQV_StmDec_GetStmInfoPtr(stmNo);
            if (info == nullptr) {
                GiveBack(r);
                return 0x70000703;
            }
            FillRecvStm(r, stmNo, info);
            isSvc = info->bIsSvc;
        }
        const VIDEO_S_STREAM_INFO *common =
            IsSendStm(stmNo) ? JVQV_StmEnc_GetStmNoPtr(stmNo) : JVQV_StmDec_GetStmNoPtr(stmNo);
        if (common == nullptr) {
            MC_ERR_TRACE("JVQV_StmDec_GetStmNoPtr failed! StreamNo[%u].", stmNo);
            GiveBack(r);
            return 0x70000705;
        }
        r->usBand = BandOf(isSvc);
    } else if (IsMouseSendStm(stmNo) || IsMouseRecvStm(stmNo)) {
        r->isLocOrRem = 1;
        r->StmType = 1;
        r->RcvStrmNo = IsMouseSendStm(stmNo) ? kNoStream : static_cast<u8>(stmNo);
        r->SndStrmNo = IsMouseSendStm(stmNo) ? static_cast<u8>(stmNo) : kNoStream;
        r->ucMouse = 1;
    } else {
        GiveBack(r);
        return 0x70000704;
    }
    const u32 streamType = r->StmType;
    if (PostAdd(stmNo, r) != 0) {
        MC_ERR_TRACE("Send SWITCH_MSG_ADD_VIDEO_CHAN Fail!ulStreamNo[%u]", stmNo);
        return 0x70000707;
    }
    MC_INFO_TRACE("Send SWITCH_MSG_ADD_VIDEO_CHAN Success!ulStreamNo[%u] StreamType[%u] ulPortNo[%u]ulDir[%u] "
                  "shareQHandle[%u]",
                  stmNo, streamType, portNo, dir, shareQHandle);
    return 0;
}

u32 JVQV_McConfDoSwitchVideo(u8 srcStmNo, u8 srcIsLocOrRem, u8 encId, u8 dstStmNo, u8 dstIsLocOrRem)
{
    const u64 packed = static_cast<u64>(srcStmNo) | (static_cast<u64>(srcIsLocOrRem) << 8) |
                       (static_cast<u64>(encId) << 16) | (static_cast<u64>(dstStmNo) << 24) |
                       (static_cast<u64>(dstIsLocOrRem) << 32);
    const u32 ret = PostToSwitch(kMsgSwitch, 0, packed, dstIsLocOrRem);
    if (ret != 0) {
        MC_ERR_TRACE("Send SWITCH_MSG_VIDEO_SWITCH Fail! src[%u] srcIsLocOrRem[%u] encId[%u] dst[%u] "
                     "dstIsLocOrRem[%u]",
                     srcStmNo, srcIsLocOrRem, encId, dstStmNo, dstIsLocOrRem);
        return 1;
    }
    return 0;
}

u32 JVQV_McAddSwhvRouter(u32 stmNo, u32 streamType, u32 portNo, u32 shareQHandle)
{
    MC_INFO_TRACE("Add Video Route !ulStmNo[%u] streamType[%u] portNo[%u]", stmNo, streamType, portNo);
    u32 ret = 0;
    if (IsSendStm(stmNo)) {
        ret = JVQV_McAddSwhvRouteLoc(stmNo, portNo, 1);
        if (ret != 0) {
            MC_ERR_TRACE("Add Loc Send Video Route Fail!Ret[0x%08x] streamNo[%u] PortNo[%u]", ret, stmNo, portNo);
            return ret;
        }
        ret = JVQV_McAddSwhvRouteRem(stmNo, portNo, 1, shareQHandle);
        if (ret != 0) {
            MC_ERR_TRACE("Add Remote Send Video Route Fail!ret[0x%08x] streamNo[%u] portNo[%u]", ret, stmNo, portNo);
            JVQV_McDelSwhvRoute(static_cast<u8>(stmNo), 0, 1);
            return ret;
        }
        if (JVQV_StmEnc_GetStmNoPtr(stmNo) == nullptr) {
            return 1;
        }
        const u8 s = static_cast<u8>(stmNo);
        return JVQV_McConfDoSwitchVideo(s, 0, 0, s, 1) != 0 ? 0x70000704 : 0;
    }
    if (IsRecvStm(stmNo)) {
        if (JVQV_StmDec_GetStmNoPtr(stmNo) == nullptr) {
            return 1;
        }
        ret = JVQV_McAddSwhvRouteRem(stmNo, portNo, 0, shareQHandle);
        if (ret != 0) {
            MC_ERR_TRACE("Add Remote Recv Video Route Fail!ret[0x%08x] streamNo[%u] portNo[%u]", ret, stmNo, portNo);
        }
        return ret;
    }
    if (IsMouseSendStm(stmNo) || IsMouseRecvStm(stmNo)) {
        ret = JVQV_McAddSwhvRouteRem(stmNo, portNo, IsMouseSendStm(stmNo) ? 1 : 0, shareQHandle);
        if (ret != 0) {
            MC_ERR_TRACE("Add Remote Mouse Video Route Fail!ret[0x%08x] streamNo[%u] portNo[%u]", ret, stmNo, portNo);
        }
        return ret;
    }
    MC_ERR_TRACE("Input streamNo[%u] is invaild!", stmNo);
    return 1;
}

void JVQV_McDelSwhvRoute(u8 stmNo, u32 isLocOrRem, u32 dir)
{
    const u64 which = (isLocOrRem & 0xFFu) | ((dir & 0xFFu) << 8);
    if (PostToSwitch(kMsgDelChan, stmNo, which, 0) != 0) {
        MC_LOG_ERR("Send SWITCH_MSG_DEL_VIDEO_CHAN Fail! ucStreamNo = %d, isLocOrRem = %d", static_cast<int>(stmNo),
                   static_cast<int>(isLocOrRem));
    }
}

u32 JVQV_McDelAllSwhvRoute(void)
{
    if (PostToSwitch(kMsgDelAll, 0, 0, 0) != 0) {
        MC_DEBUG_TRACE("Send SWITCH_MSG_DEL_ALL_VIDEO Fail!");
        return JVQV_ERR;
    }
    return 0;
}
