/*
 * What the decode task's sources share: the site table, the task record,
 * the codec-manager decoder and fixed jitter buffer calls, trace helpers.
 */
#ifndef AUDS_DECTASK_INTERNAL_H
#define AUDS_DECTASK_INTERNAL_H

#include "acm_decoder.h"
#include "acm_fjb.h"
#include "aud_log.h"
#include "auds_dectask.h"

#define DEC_TRACE(level, ...) AudsTraceInfoPrintf(level, __FILE__, __LINE__, __VA_ARGS__)
#define DEC_ERR(...) DEC_TRACE(AUD_TRACE_ERROR, __VA_ARGS__)
#define DEC_WARN(...) DEC_TRACE(AUD_TRACE_WARNING, __VA_ARGS__)
#define DEC_INFO(...) DEC_TRACE(AUD_TRACE_INFO, __VA_ARGS__)
#define DEC_DEBUG_LOG(level, ...) AudsDebugLog(level, __FILE__, __LINE__, __VA_ARGS__)
#define DEC_CHECK_PTR(name) DEC_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, name)

#define AUD_DEC_LOG_INFO 1u
#define AUD_DEC_LOG_ERR 3u

extern AudDecSiteInfo g_audDecSites[AUD_DEC_SITE_NUM];
extern u32 g_audDecTaskInfo[AUD_DEC_TASK_WORDS];

/* 16- and 32-bit big-endian fields of a packet. */
static inline u16 AudDecRd16(const u8 *p)
{
    return static_cast<u16>((p[0] << 8) | p[1]);
}
static inline u32 AudDecRd32(const u8 *p)
{
    return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) | p[3];
}

/* Host-order header fields (the receive path converts them in place). */
u16 AudDecHdrSeq(const u8 *rtp);
u32 AudDecHdrTs(const u8 *rtp);
u32 AudDecHdrSsrc(const u8 *rtp);
void AudDecSetHdrTs(u8 *rtp, u32 ts);

/* Whether the protocol is one of the three G.722 rates. */
bool AudDecIsG722(u32 protocol);
const char *AudDecProtocolName(u32 protocol);
/* Sends an AudDecParam as MSG_ADD_DECODER data through task 2 to 3. */
u32 AudDecSendAddDecoder(const AudDecParam *param);
/* Sends MSG_DEL_DECODER (site) through task 2 to 3. */
u32 AudDecSendDelDecoder(u32 site);

/* The packet a ZovEVE receiver gives out, shared by all sites; filled and
 * consumed within one tick of a site. */
extern u8 m_aucTempZoveveRtpBuf[AUD_DEC_MAX_RTP_PKT];

#endif /* AUDS_DECTASK_INTERNAL_H */
