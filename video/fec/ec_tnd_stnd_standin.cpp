/*
 * Stand-in for the H.264 TND and STND modes until they are built: their check
 * packets are given back and counted, held data packets leave unrepaired, and
 * encoder channels send their packets on unprotected with an error result.
 * The STND matrix sizes (data and check packets per matrix index) are real.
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

/* k (data) and m (check) of STND_5_5 .. STND_26_6. */
const u32 kStndSizes[12][2] = { { 5, 5 },  { 7, 7 },  { 8, 4 },   { 9, 6 },   { 10, 4 },  { 11, 4 },
                                { 12, 6 }, { 15, 5 }, { 18, 6 },  { 19, 5 },  { 24, 7 },  { 26, 6 } };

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

u32 EcDecH264STNDDealVerifyPkt(void *handle, tagEcDecTndPktItem *item)
{
    EcDecMgntOf(handle)->stRing.bChkSeen = 1;
    return NotBuiltCheck(handle, item);
}

u32 EcDecH264STNDDealNewMatrix(void *handle, tagEcDecTndPktItem *item) { return NotBuiltCheck(handle, item); }

u32 EcDecH264StndRecover(void *handle)
{
    EcDecMgntOf(handle)->stStat.udwStndRecFail++;
    return 1;
}

u32 EcDecH264StndClear(void *handle, u32 final)
{
    (void)final;
    EcDecH264StndRsHandOnGroup(EcDecMgntOf(handle));
    return 0;
}

u32 EcDecH264StndCheckTail(void *handle, u32 afterLastData)
{
    (void)handle;
    (void)afterLastData;
    return 0;
}

u32 EcEncH264TndProcess(void *handle, u8 *rtp, u32 len)
{
    EcEncPassOn(EcEncMgntOf(handle), rtp, len);
    return VID_ECENC_ERR_MODE;
}

u32 EcEncStndProcess(void *handle, u8 *rtp, u32 len)
{
    EcEncPassOn(EcEncMgntOf(handle), rtp, len);
    return VID_ECENC_ERR_MODE;
}

void EcEncH264TndClear(void *handle) { (void)handle; }
void EcEncStndClear(void *handle) { (void)handle; }

void EcEncStndMatrix(u32 matIdx, u32 *groupPktNum, u32 *checkNum)
{
    if (matIdx >= 12) {
        *groupPktNum = 0;
        *checkNum = 0;
        return;
    }
    *groupPktNum = kStndSizes[matIdx][0];
    *checkNum = kStndSizes[matIdx][1];
}
