/*
 * Changes of one switch channel's FEC capability (0x8009, 0x800a), video
 * protocol (0x800c) and frame rate (0x800d), sent by main control. P1 holds
 * {isLocOrRem, coder id, value} in its low three bytes; the sub id is the
 * stream number. All run on the SWHV thread.
 */
#include "swhv_internal.h"

namespace {

constexpr u32 kFecDecChanBase = 0x10000;

struct CtrlArgs {
    u8 isLocOrRem;
    u8 value;
};

u8 P1Byte(const JVQV_S_MESSAGE *msg, u32 k) { return static_cast<u8>((msg->ulParam1 >> (8 * k)) & 0xFFu); }

/* Traces the head and the eight bytes of P1, and takes out what the handlers use. */
CtrlArgs Dump(const JVQV_S_MESSAGE *msg)
{
    SWHV_TRACE(JVQV_TRACE_INFO, "MsgID(%u);SubMsgID(%u);%u_%u_%u_%u--%u_%u_%u_%u", msg->usMsgID, msg->usSubMsgID,
               P1Byte(msg, 0), P1Byte(msg, 1), P1Byte(msg, 2), P1Byte(msg, 3), P1Byte(msg, 4), P1Byte(msg, 5),
               P1Byte(msg, 6), P1Byte(msg, 7));
    return CtrlArgs{ P1Byte(msg, 0), P1Byte(msg, 2) };
}

}  // namespace

extern "C" {

int SWHV_ProModifySecCap(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        SWHV_ERR_TRACE("pMsg is NULL");
        return 1;
    }
    const CtrlArgs a = Dump(msg);
    const u32 c = SWHV_GetSwhvChanNoByStrmNo(a.isLocOrRem, msg->usSubMsgID);
    if (c == JVQV_INVALID_U32) {
        SWHV_ERR_TRACE("Modify Sec Capacity, site[%d]  isLocOrRemp[%d] is not in conference",
                       static_cast<int>(msg->usSubMsgID), static_cast<int>(a.isLocOrRem));
        return 1;
    }
    SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(c);
    if (chan == nullptr) {
        SWHV_ERR_TRACE("Modify Sec Capacity, pstSwhvChan[%u] is NULL!", c);
        return 1;
    }
    SWHV_INFO_TRACE("Modify Sec Capacity, pstSwhvChan[%u] udwEcCap[%u]!", c, static_cast<u32>(a.value));
    SWHV_DEBUG_LOG("INFO: Modify Sec Capacity, pstSwhvChan[%u] udwEcCap[%u]!", c, static_cast<u32>(a.value));
    chan->udwEcCap = a.value;
    return 0;
}

int SWHV_ProModifyDecVidPT(JVQV_S_MESSAGE *msg)
{
    SWHV_DEBUG_LOG("INFO: Modify decoded video protocol");
    if (msg == nullptr) {
        SWHV_ERR_TRACE("pMsg is NULL");
        return 1;
    }
    const CtrlArgs a = Dump(msg);
    const u32 c = SWHV_GetSwhvChanNoByStrmNo(a.isLocOrRem, msg->usSubMsgID);
    if (c == JVQV_INVALID_U32) {
        SWHV_ERR_TRACE("Modify dec udwVidPT, strmNO[%d] isLocOrRem[%d] is not in conference",
                       static_cast<int>(msg->usSubMsgID), static_cast<int>(a.isLocOrRem));
        return 1;
    }
    SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(c);
    if (chan == nullptr) {
        SWHV_ERR_TRACE("Modify dec udwVidPT, pstSwhvChan[%d] is NULL!", static_cast<int>(c));
        return 1;
    }
    void *dec = chan->pstSecRstRcvHandle;
    if (dec != nullptr && a.value != chan->stSendAttrib.udwVidPT) {
        /* The decoder is switched off around the change; each step runs whatever the one before gave. */
        const u32 id = kFecDecChanBase + c;
        const u32 off = SWHV_StmSecSetDecSwitch(dec, id, 0);
        const u32 ptl = SWHV_SecSetDecVidPtl(dec, id, a.value);
        const u32 on = SWHV_StmSecSetDecSwitch(dec, id, 1);
        if (off != SWHV_OK || ptl != SWHV_OK || on != SWHV_OK) {
            SWHV_ERR_TRACE("Sec update VidPtl failed. SwhvChanNo %d, VidPtl %d.\n", static_cast<int>(id),
                           static_cast<int>(a.value));
        }
    }
    chan->stSendAttrib.udwVidPT = a.value;
    return 0;
}

int SWHV_UpdateFrameRate(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        SWHV_ERR_TRACE("pMsg is NULL");
        return 1;
    }
    const CtrlArgs a = Dump(msg);
    const u32 c = SWHV_GetSwhvChanNoByStrmNo(a.isLocOrRem, msg->usSubMsgID);
    if (c == JVQV_INVALID_U32) {
        SWHV_ERR_TRACE("UPdate frame rate, strmNO[%d] isLocOrRem[%d] is not in conference",
                       static_cast<int>(msg->usSubMsgID), static_cast<int>(a.isLocOrRem));
        return 1;
    }
    SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(c);
    if (chan == nullptr) {
        SWHV_ERR_TRACE("UPdate frame rate, swhvChan[%d] is NULL!", static_cast<int>(c));
        return 1;
    }
    chan->udwFrameRate = a.value;
    SWHV_DEBUG_LOG("INFO: Update framerate[%d] strmNO[%u] isLocOrRem[%u]", static_cast<int>(a.value),
                   static_cast<u32>(msg->usSubMsgID), static_cast<u32>(a.isLocOrRem));
    return 0;
}

}  // extern "C"
