/*
 * What the send-channel FEC sources share: their log (source
 * "jvqv_secctrl"), the atomic view of the fields the send task tests, and
 * the unprotected send of one packet.
 */
#ifndef JVQV_SECCTRL_ENC_INTERNAL_H
#define JVQV_SECCTRL_ENC_INTERNAL_H

#include "jvqv_secctrl_enc.h"
#include "jvqv_secctrl_internal.h"

#define JVQV_SECCTRL_SOURCE "jvqv_secctrl"

#define JVQV_SECCTRL_LOG(...)                                                                                          \
    JVQV_SlotLogRecord(JVQV_LOG_SLOT_VIDEO, (u8)JVQV_LOG_ERROR, JVQV_SECCTRL_SOURCE,                                   \
                       (u8)(sizeof(JVQV_SECCTRL_SOURCE) - 1), (u32)__LINE__, __VA_ARGS__)

namespace secctrl {

/* The handle and usable flag are written under g_stVidSecSem and read by
 * the send task's path choice without it: both go through these. */
inline void *LoadHandle(const JVQV_STMPROC_SEND_CHN_S *chn)
{
    return __atomic_load_n(&chn->SecCtrlEncMng.pSecEncHandle, __ATOMIC_ACQUIRE);
}
inline void StoreHandle(JVQV_STMPROC_SEND_CHN_S *chn, void *h)
{
    __atomic_store_n(&chn->SecCtrlEncMng.pSecEncHandle, h, __ATOMIC_RELEASE);
}
inline u32 LoadInit(const JVQV_STMPROC_SEND_CHN_S *chn)
{
    return __atomic_load_n(&chn->SecCtrlEncMng.EncInitFlg, __ATOMIC_ACQUIRE);
}
inline void StoreInit(JVQV_STMPROC_SEND_CHN_S *chn, u32 v)
{
    __atomic_store_n(&chn->SecCtrlEncMng.EncInitFlg, v, __ATOMIC_RELEASE);
}
inline u32 LoadCap(const JVQV_STMPROC_SEND_CHN_S *chn)
{
    return __atomic_load_n(&chn->stEncConfig.udwSecCap, __ATOMIC_ACQUIRE);
}
inline void StoreCap(JVQV_STMPROC_SEND_CHN_S *chn, u32 v)
{
    __atomic_store_n(&chn->stEncConfig.udwSecCap, v, __ATOMIC_RELEASE);
}

/* The open flag is read by the send task's packer (dynamic redundancy) without a lock. */
inline void StoreOpen(JVQV_STMPROC_SEC_ENC_MNG_S *m, u32 v)
{
    __atomic_store_n(&m->SecOpenFlag, v, __ATOMIC_RELAXED);
}

/* Holds the send channels' FEC state lock for its scope. */
class ChnStateGuard {
public:
    ChnStateGuard() { JVQVSecChnStateLock(); }
    ~ChnStateGuard() { JVQVSecChnStateUnlock(); }
    ChnStateGuard(const ChnStateGuard &) = delete;
    ChnStateGuard &operator=(const ChnStateGuard &) = delete;
};

/* True when h is one of the Sec6 sender objects. */
bool IsSec6Sender(const void *h);

/* Capture point 9500, the trailer and 0x6021 to the application side; 0 when it went out. */
u32 SendWithTrailer(JVQV_STMPROC_SEND_CHN_S *chn, u8 *packet, u32 len);

/* Milliseconds from t0 to t1 of the run-time clock, as the encode statistics count them. */
inline u32 ElapsedMs(u32 t0, u32 t1)
{
    return t1 >= t0 ? t1 - t0 : t1 - 1u - t0;
}

}  // namespace secctrl

#endif /* JVQV_SECCTRL_ENC_INTERNAL_H */
