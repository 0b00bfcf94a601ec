/*
 * Stand-in for the H.263 HD parity and TND modes until they are built: H.263
 * packets pass through unrepaired (decoder) or unprotected (encoder), each
 * with a failure result.
 */
#include "vid_ec_internal.h"

u32 EcDecH263Process(void *handle, u8 *rtp, u32 len)
{
    tagEcDecMgnt *m = EcDecMgntOf(handle);
    m->stStat.audwEventCnt[VID_ECDEC_EVT_MODE_NOT_BUILT]++;
    m->stStat.udwOtherBufSnd++;
    m->pfnSndFullRtpBuf(m->stInit.udwChanNo, rtp, len, 0);
    return 1;
}

void EcDecH263Close(void *handle) { (void)handle; }

u32 EcEncH263Process(void *handle, u8 *rtp, u32 len)
{
    EcEncPassOn(EcEncMgntOf(handle), rtp, len);
    return 1;
}

void EcEncH263Clear(void *handle) { (void)handle; }
