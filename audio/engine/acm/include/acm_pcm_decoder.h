/*
 * The PCM protocol's decoder (row 7 of the decoder rows), the protocol
 * names and the cycle counter.
 *
 * The decoder uses no codec library: it recognises the sender's format by
 * the payload size alone, writes it planar, converts it to two planar
 * channels at 48 kHz with the resampler wrapper (kept between payloads,
 * rebuilt only when the sender's rate changes) and can pass the result
 * through the common concealment engine. One task uses a channel.
 */
#ifndef ACM_PCM_DECODER_H
#define ACM_PCM_DECODER_H

#include "acm_decoder.h"

NUVI_EXTERN_C_BEGIN

/* Results. */
#define ACM_PCM_OK 0u
#define ACM_PCM_ERR_CONCEAL 1u       /* concealment asked for without an instance */
#define ACM_PCM_ERR_BUFFERS 3u       /* missing buffers inside the decode */
#define ACM_PCM_ERR_PLC_NULL 4u      /* AcmCreatePcmPlc / AcmDelPcmPlc: null argument */
#define ACM_PCM_ERR_CHANNELS 13u     /* output channels other than 1 or 2 */
#define ACM_PCM_ERR_SAMPLE_RATE 17u  /* output rate index above 7 */
#define ACM_PCM_ERR_DECODE_NULL 205u /* AcmPcmDecoderDecode: missing argument */
#define ACM_PCM_ERR_FORMAT 0xEF002u  /* payload size unknown or beyond the settings */
#define ACM_PCM_ERR_SRC 0xEF008u     /* the resampler was not created */
#define ACM_PCM_ERR_NULL 0xEF00Au    /* missing argument */

/* Channel memory: the object's header, the state, then the temporary
 * buffer (not used by the PCM path). */
#define ACM_PCM_DEC_CHAN_BYTES 18200u
#define ACM_PCM_DEC_TMP_OFFSET 920u
#define ACM_PCM_DEC_TMP_BYTES 17280u
/* The work buffer of one decode call. */
#define ACM_PCM_DEC_WORK_BYTES 16384u
/* Concealment instances a lost payload may name. */
#define ACM_PCM_PLC_INDEX_NUM 3u
/* The resampler's longest block, ms. */
#define ACM_PCM_SRC_MAX_MS 60u

/* The decoder's state, after the object header. */
typedef struct {
    u32 enLastInSampleRate;   /* rate index the resampler was made for; ACM_RATE_IDX_NONE at first */
    u32 ulLastInChannels;     /* that input's channels; 7 at first */
    u32 enSrcOutSampleRate;   /* ACM_RATE_IDX_48K */
    u32 ulSrcMaxChannels;     /* 2 */
    void *pvSrcHandle;        /* AcmSrc handle or null */
    ACM_S_DEC_INFO stDecInfo; /* the settings: limits enSampleRate, enTrack, fPackTimeLen */
} ACM_S_PCM_DEC_STATE;
NUVI_STATIC_ASSERT(ACM_DEC_OBJ_HEAD_BYTES + sizeof(ACM_S_PCM_DEC_STATE) <= ACM_PCM_DEC_TMP_OFFSET,
                   "the PCM state fits before the temporary buffer");
NUVI_STATIC_ASSERT(ACM_PCM_DEC_TMP_OFFSET + ACM_PCM_DEC_TMP_BYTES <= ACM_PCM_DEC_CHAN_BYTES,
                   "the temporary buffer fits the channel memory");

/* What AcmPcmDecoderDecode's pExtInfo points to. */
typedef struct {
    u32 ulLost;     /* 0: the payload was received */
    u32 ulPlcIndex; /* concealment instance for a lost payload, below 3 */
} ACM_S_PCM_EXT_INFO;

/* One AcmPcmDecode call: the payload in, two planar 48 kHz channels out
 * into pwWork (ACM_PCM_DEC_WORK_BYTES), their total sample count. */
typedef struct {
    const u8 *pucInData;
    u32 ulInBytes;
    i16 *pwWork;
    u32 ulOutSamples;
} ACM_S_PCM_DEC_IO;

/* Row functions. */
u32 AcmPcmDecoderGetChanLen(const ACM_S_DEC_PARA *pstDecPara, ACM_S_DEC_MEM_INFO *pstMemInfo);
u32 AcmCreatePcmDecoder(ACM_S_DEC_OBJ *pstDecObj, const ACM_S_DEC_PARA *pstDecPara, ACM_S_DEC_MEM_INFO *pstMemInfo);
u32 AcmPcmDecoderSetParam(ACM_S_DEC_OBJ *pstDecObj, ACM_S_CODEC_INFO *pstCodecInfo);
/* pExtInfo: an ACM_S_PCM_EXT_INFO. *pulOutSamples: samples written (both
 * channels). */
u32 AcmPcmDecoderDecode(ACM_S_DEC_OBJ *pstDecObj, const u8 *pucInData, u32 ulInBytes, i16 *pwOutData,
                        u32 *pulOutSamples, const void *pExtInfo);
u32 AcmDelPcmDecoder(ACM_S_DEC_OBJ *pstDecObj);
u32 AcmCreatePcmPlc(ACM_S_DEC_OBJ *pstDecObj, const ACM_S_DEC_PARA *pstDecPara, ACM_S_DEC_MEM_INFO *pstMemInfo);
u32 AcmDelPcmPlc(ACM_S_DEC_OBJ *pstDecObj);
u32 AcmPcmDecCtrl(void *hDecoder, u32 enCmd, void *pstParams);
/* The internal steps: the output settings, and one payload's decode. */
u32 AcmPcmDecoderSetParams(ACM_S_PCM_DEC_STATE *state, const ACM_S_DEC_INFO *stDecInfo);
u32 AcmPcmDecode(ACM_S_PCM_DEC_STATE *state, ACM_S_PCM_DEC_IO *io);

/* Protocol names. */
#define AUD_PROTOCOL_NAME_MAX 40u
/* The name does not fit, or the destination is missing. */
#define AUD_PROTOCOL_NAME_UNKNOWN 1u
#define AUD_PROTOCOL_NAME_NULL 0xFFFFFFFFu
/* Copies protocol's name into dest of destSize bytes: 0; the copy's error
 * when it does not fit (dest then holds ""); AUD_PROTOCOL_NAME_UNKNOWN for
 * an id not in the table; AUD_PROTOCOL_NAME_NULL for a null dest. */
u32 AudsGetAudioProtocolName(u32 protocol, char *dest, u32 destSize);

/* The cycle counter the decode and encode tasks read around their work:
 * always 0 here. */
u32 AudsCycles(void);

NUVI_EXTERN_C_END

#endif /* ACM_PCM_DECODER_H */
