/*
 * The picture size of an H.265 SPS (ITU-T H.265 clause 7.3.2.2), read from
 * a copy of the unit without its start code; the caller's bytes stay as
 * they are. The reader never reads past the copy.
 */
#ifndef H265_SPS_H
#define H265_SPS_H

#include "nuvi_base.h"

/* 0 and the cropped size, or -1 for a truncated or invalid SPS. */
i32 ParseH265SpsWH(const u8 *nal, u32 length, u32 *width, u32 *height);

#endif /* H265_SPS_H */
