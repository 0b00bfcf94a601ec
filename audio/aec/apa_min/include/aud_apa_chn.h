/*
 * The least of the APA channel that the echo-cancellation task needs: the
 * status and channel records, the 3A channel's creation, the capture-frame
 * handler and the filter-coefficient calls, each doing the one thing its
 * callers rely on. The voice-processing tasks' issue replaces this unit.
 */
#ifndef AUD_APA_CHN_H
#define AUD_APA_CHN_H

#include "apa_types.h"
#include "aud_msg.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUD_APA_HISTORY_NUM 6u
#define AUD_APA_HISTORY_BYTES 18432u
#define AUD_APA_CAP_SLOTS 60u    /* i32 slots of a capture frame */
#define AUD_APA_CAP_SLOT_MIC1 6u /* the first microphone's slot */

/* The reference nodes taken for the channel. */
typedef struct AudApaRefNodeList {
    u32 count;
    u32 cleared;
} AudApaRefNodeList;

typedef struct AudApaChnManage {
    void *apaHandle; /* the 3A channel; null without the library */
    u32 echoNum;
    void **echoItem; /* the echo list's two arrays */
    void **echoItemEx;
    u8 *history[AUD_APA_HISTORY_NUM];
    AudApaRefNodeList *refNodeList;
    u32 bChnActive;
    u32 enableMaec;
    u32 enEchoTrack;
    u32 enEchoBitsMode;
    u32 echoSampleNum;
    u32 echoDataTotalSize;
    u32 readPos;
    u32 readCnt;
    u32 mcseOn;      /* MCSE path: McseCallBack is the library's post-process callback */
    u32 fenceOn;     /* fence available (AudsGetFenceCap): FenceProcess is, without MCSE */
    u32 fenceSwitch; /* MSG_SWITCH_FENCE, for the fence */
    u32 fenceGrade;  /* MSG_SET_FENCE_GRADE, 1 or 2 */
    u32 fenceProCount;
    float mcseGain;
    u32 agcAvgGain;
    u32 passThroughLogged;
    ApaFilterState filter; /* the coefficients read last */
    u32 filterValid;
    u32 filterTag; /* marked for saving */
} AudApaChnManage;

ApaStatusInfo *AudsGetApaStatus(void);
/* Never null. */
AudApaChnManage *AudsGetApaChnManage(void);
/* The reference management, then the 3A channel; 0, or 0xef001 after
 * "[%s]Init Ref Manage Failed! lRet[0x%x]". A 3A channel that cannot be
 * created is logged and leaves the handle null: frames then pass through. */
u32 AudApaCreateChn(void);
/* No stored coefficients on this platform: "Read Apa Params Failed", 0. */
u32 AudLoadApaChnlParams(void);
/* 1.0: the beam-gain levels are not mapped here. */
float AudioApaGetBeamGain(void);
/* One capture frame (message 2808): its node from Q_MIC_MAEC_IN_F and the
 * echo reference from Q_REF_DATA_3A_F through the 3A channel, the result to
 * Q_APA_OUT_F, then MSG_AM_PRO_DATA_TIMER to AUDAM. With a channel, a change
 * of the fence's availability first hands the library the post-process
 * callback of the status record (AudApaUpdateParam). */
void AudApaProAIData(AudioMsg *msg);
void AudUpdateFirParam(u32 micNum, u32 refNum);
void AudUpdateFirTag(void);
/* Loads the coefficients read last; all ones without a channel. */
u32 AudSetFirParamtoApa(u32 micNum, u32 refNum);
void AudApaProJustJoinMeet(AudioMsg *msg);
/* Frees the reference list and the echo arrays (task end). */
void AudApaFreeChn(void);

NUVI_EXTERN_C_END

#endif /* AUD_APA_CHN_H */
