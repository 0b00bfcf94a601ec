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

/* Traces the head and the eight bytes of P1, takes out what the handlers use and finds the stream's channel;
 * the texts say why there is none (stream and side, or channel number). */
SWHV_CHAN_INFO_S *Resolve(const JVQV_S_MESSAGE *msg, const char *notInConf, const char *noRecord, CtrlArgs *a, u32 *c)
{
    if (msg == nullptr) {
        SWHV_ERR_TRACE("pMsg is NULL");
        return nullptr;
    }
    SWHV_TRACE(JVQV_TRACE_INFO, "MsgID(%u);SubMsgID(%u);%u_%u_%u_%u--%u_%u_%u_%u", msg->usMsgID, msg->usSubMsgID,
               P1Byte(msg, 0), P1Byte(msg, 1), P1Byte(msg, 2), P1Byte(msg, 3), P1Byte(msg, 4), P1Byte(msg, 5),
               P1Byte(msg, 6), P1Byte(msg, 7));
    *a = CtrlArgs{ P1Byte(msg, 0), P1Byte(msg, 2) };
    *c = SWHV_GetSwhvChanNoByStrmNo(a->isLocOrRem, msg->usSubMsgID);
    if (*c == JVQV_INVALID_U32) {
        SWHV_ERR_TRACE(notInConf, static_cast<int>(msg->usSubMsgID), static_cast<int>(a->isLocOrRem));
        return nullptr;
    }
    SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(*c);
    if (chan == nullptr) {
        SWHV_ERR_TRACE(noRecord, static_cast<int>(*c));
    }
    return chan;
}

}  // namespace

extern "C" {

int SWHV_ProModifySecCap(JVQV_S_MESSAGE *msg)
{
    CtrlArgs a{};
    u32 c = 0;
    SWHV_CHAN_INFO_S *chan = Resolve(msg, "Modify Sec Capacity, site[%d]  isLocOrRemp[%d] is not in conference",
                                     "Modify Sec Capacity, pstSwhvChan[%u] is NULL!", &a, &c);
    if (chan == nullptr) {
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
    CtrlArgs a{};
    u32 c = 0;
    SWHV_CHAN_INFO_S *chan = Resolve(msg, "Modify dec udwVidPT, strmNO[%d] isLocOrRem[%d] is not in conference",
                                     "Modify dec udwVidPT, pstSwhvChan[%d] is NULL!", &a, &c);
    if (chan == nullptr) {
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
    CtrlArgs a{};
    u32 c = 0;
    SWHV_CHAN_INFO_S *chan = Resolve(msg, "UPdate frame rate, strmNO[%d] isLocOrRem[%d] is not in conference",
                                     "UPdate frame rate, swhvChan[%d] is NULL!", &a, &c);
    if (chan == nullptr) {
        return 1;
    }
    chan->udwFrameRate = a.value;
    SWHV_DEBUG_LOG("INFO: Update framerate[%d] strmNO[%u] isLocOrRem[%u]", static_cast<int>(a.value),
                   static_cast<u32>(msg->usSubMsgID), static_cast<u32>(a.isLocOrRem));
    return 0;
}

}  // extern "C"
