// The test double of AudmLoadDynLibCodec (audm_codec_double.cpp).
#ifndef AUDM_CODEC_DOUBLE_H
#define AUDM_CODEC_DOUBLE_H

// How often the slave asked for the codec libraries in this process.
int AudmLoadDynLibCodecCalls();

#endif  // AUDM_CODEC_DOUBLE_H
