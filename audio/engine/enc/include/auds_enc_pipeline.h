/*
 * The encode frame pipeline: one input frame of an encode site is adapted
 * to the site's channels, gained, metered, resampled to the site rate and
 * buffered; every whole send frame goes to DTMF, encoding and RTP sending
 * (AudEncUnQZALD). The statistics line and the periodic encoder report to
 * the switch task are written here. AUDAM thread only.
 */
#ifndef AUDS_ENC_PIPELINE_H
#define AUDS_ENC_PIPELINE_H

#include <stddef.h>

#include "auds_enc_site.h"
#include "nae_interface.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* One input frame: planar 16-bit samples, channel 0's block first. */
typedef struct {
    u32 siteIndex;
    u32 samples;    /* per channel */
    u32 srcTask;    /* not used */
    u32 chnNum;     /* 1..3 */
    u32 sampleRate; /* rate index */
    u64 data;       /* address of the samples */
} AudEncDataInfo;

/* Work buffer of one send frame. */
#define AUD_ENC_WORK_BYTES 8640u
/* Frames dropped after every stream start. */
#define AUD_ENC_START_DROP 3u
/* Encoded frames between reports. */
#define AUD_ENC_REPORT_FRAMES 125u

/* MSG_REPORT_ENC_INFO's data: AudEncReportInfo (nae_interface.h). */

/* The per-frame entry; failures are logged. */
void AudEncProEncData(const AudEncDataInfo *dataInfo);

/* The site's last report record; null for site 0 and above 29. */
const AudEncReportInfo *AudEncGetReportRecord(u32 siteIndex);

/* Channel adapters, index (site count - 1) * 3 + (data count - 1), planes
 * of n samples in place. */
typedef u32 (*AudEncTrackAdapterFn)(i16 *planes, u32 n);
extern const AudEncTrackAdapterFn m_apfnEncTrackAdapter[9];

/* Send level in dB (-72..0) of an energy. */
i32 AudEncCalcVolumeByEgy(double energy);

NUVI_EXTERN_C_END

#endif /* AUDS_ENC_PIPELINE_H */
