/*
 * Stand-in for the H.264/H.265 RS mode until it is built: RS check packets are
 * given back and counted, held data packets leave unrepaired, and an RS
 * encoder channel sends its packets on unprotected with an error result.
 * Nothing here claims a recovery or a check packet it did not make.
 */
#include <string.h>

#include "vid_ec_internal.h"

u32 EcDecH264RsDealVerifyPkt(void *handle, tagEcDecTndPktItem *item)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    m->stStat.audwEventCnt[VID_ECDEC_EVT_MODE_NOT_BUILT]++;
    EcDecGiveBack(m, item->pucRtpBuf, item->udwRtpLth);
    m->stRing.bChkSeen = 1;
    return VID_EC_ERR_CHECK_PKT;
}

u32 EcDecH264RsRecover(void *handle)
{
    EcDecMgntOf(handle)->stStat.udwRSRecoverFail++;
    return 1;
}

u32 EcDecH264RsClear(void *handle, u32 final)
{
    (void)final;
    EcDecH264StndRsHandOnGroup(EcDecMgntOf(handle));
    return 0;
}

u32 EcDecH264RsCheckTail(void *handle)
{
    (void)handle;
    return 0;
}

u32 EcEncRsProcess(void *handle, u8 *rtp, u32 len, u32 refType)
{
    (void)refType;
    EcEncPassOn(EcEncMgntOf(handle), rtp, len);
    return VID_EC_ERR_RS_PACKET;
}

void EcEncRsClear(void *handle) { (void)handle; }

void EcEncRsGenPoly(tagEcEncMgnt *m, u32 checkNum)
{
    (void)checkNum;
    memset(m->aucRsGenPoly, 0, sizeof(m->aucRsGenPoly));
}
