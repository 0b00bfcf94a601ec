/*
 * The split of the bandwidth detection record: the drop, rise and split rules
 * that move its bandwidth state and the bit-rate requests they make.
 */
#ifndef MP_STREAM_SPLIT_H
#define MP_STREAM_SPLIT_H

#include "mp_stream_bd.h"

NUVI_EXTERN_C_BEGIN

NUVI_API extern u32 g_rtpZovEveRiseTable[3][2];
void RTP_UpdateCeilingState(StrmStrgyBdDetect *bd);
void RTP_UpdateDropRatio(StrmStrgyBdDetect *bd);
void RTP_ReduceBandWitdhByDropRatio(StrmStrgyBdDetect *bd);
void RTP_AjustBandWidthNetBad(StrmStrgyBdDetect *bd);
void RTP_GetRiseRatioAccordingToPast(StrmStrgyBdDetect *bd);
void RTP_caculateRiseRatioByCurBandWidth(StrmStrgyBdDetect *bd);
void RTP_CaculateMaxRiseBandWidth(StrmStrgyBdDetect *bd);
/* True when the rise to udwIncBandWidth may happen now; h is the count of
 * refusals after which the top band is discarded. */
bool RTP_ProcessBandwitdhChange(StrmStrgyBdDetect *bd, u32 h);
void RTP_AjustBandWidthNetGood(StrmStrgyBdDetect *bd);
void RTP_GetChannelToAdjust(StrmStrgyBdDetect *bd);
void RTP_CalcMonoBandWidth(StrmStrgyBdDetect *bd);
void RTP_CalcBiBandWidth(StrmStrgyBdDetect *bd);
void RTP_ReCalcBandWidth(StrmStrgyBdDetect *bd, u32 mainTarget, u32 auxTarget);

NUVI_EXTERN_C_END

#endif /* MP_STREAM_SPLIT_H */
