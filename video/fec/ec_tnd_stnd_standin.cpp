/*
 * Stand-in for the H.264 TND mode until it is built: its check packets are
 * given back and counted, its data packets leave unrepaired, and encoder
 * channels send their packets on unprotected with an error result.
 */
#include "vid_ec_internal.h"

namespace {

u32 NotBuiltCheck(void *handle, tagEcDecTndPktItem *item)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    m->stStat.audwEventCnt[VID_ECDEC_EVT_MODE_NOT_BUILT]++;
    EcDecGiveBack(m, item->pucRtpBuf, item->udwRtpLth);
    return VID_EC_ERR_CHECK_PKT;
}

} // namespace

u32 EcDecH264TNDDealVerifyPkt(void *handle, tagEcDecTndPktItem *item) { return NotBuiltCheck(handle, item); }

u32 EcDecH264TNDDealDataPkt(void *handle, tagEcDecTndPktItem *item)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    m->stStat.audwEventCnt[VID_ECDEC_EVT_MODE_NOT_BUILT]++;
    m->stStat.udwOtherBufSnd++;
    EcDecHandOn(m, item->pucRtpBuf, item->udwRtpLth, item->udwLstNum);
    return 1;
}

u32 EcDecH264TNDClose(void *handle)
{
    (void)handle;
    return 0;
}

u32 EcEncH264TndProcess(void *handle, u8 *rtp, u32 len)
{
    EcEncPassOn(EcEncMgntOf(handle), rtp, len);
    return VID_ECENC_ERR_MODE;
}

void EcEncH264TndClear(void *handle) { (void)handle; }

