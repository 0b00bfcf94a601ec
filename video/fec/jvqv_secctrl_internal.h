/*
 * What the FEC parameter sources share: their error log (source
 * "jvqv_secctrl_fun"), the FEC semaphore guard and the channel numbers.
 */
#ifndef JVQV_SECCTRL_INTERNAL_H
#define JVQV_SECCTRL_INTERNAL_H

#include "jvqv_base_trace.h"
#include "jvqv_secctrl_chn.h"
#include "jvqv_secctrl_fun.h"
#include "jvqv_stmproc.h"

#define JVQV_SECFUN_SOURCE "jvqv_secctrl_fun"

/* One error record of the video log under the FEC parameter source. */
#define JVQV_SECFUN_LOG(...)                                                                                           \
    JVQV_SlotLogRecord(JVQV_LOG_SLOT_VIDEO, (u8)JVQV_LOG_ERROR, JVQV_SECFUN_SOURCE,                                    \
                       (u8)(sizeof(JVQV_SECFUN_SOURCE) - 1), (u32)__LINE__, __VA_ARGS__)

#ifdef __cplusplus
namespace secctrl {

constexpr u32 kMaxSendChn = JVQV_STMPROC_SEND_CHN_NUM - 1;

/* Holds g_stVidSecSem for its scope. */
class SecSemGuard {
public:
    SecSemGuard() { JVQVStmProcAdaptSmP(&g_stVidSecSem, 0); }
    ~SecSemGuard() { JVQVStmProcAdaptSmV(&g_stVidSecSem); }
    SecSemGuard(const SecSemGuard &) = delete;
    SecSemGuard &operator=(const SecSemGuard &) = delete;
};

/* Message 0x601e to the codec on cpu: frame rate, bit rate and reference strategy words
 * (JVQV_INVALID_U32: no value). */
u32 SendEncParams(const JVQV_STMPROC_SEND_CHN_S *chn, u32 cpu, u32 frameRate, u32 bitRate, u32 refStrategy);

inline u32 ReadDebugWord(const u32 *word)
{
    return __atomic_load_n(word, __ATOMIC_RELAXED);
}

}  // namespace secctrl
#endif

#endif /* JVQV_SECCTRL_INTERNAL_H */
