/*
 * The contract between the codec manager of the audio engine and the codec
 * libraries: the operation table AcmCodecOp that a library's entry
 * JVQ_<NAME>_GetAddr hands out, the codec information record the manager
 * fills before a parameter setting, and the encode, pack and decode records
 * it passes per call. The engine control registers each table under the
 * library's codec name; the manager fetches it by that name and reaches the
 * codec only through it.
 *
 * Calling sequence per encoder channel: pCreateEnc (or pCreateEncMem);
 * pGetDefaultInfo, then pFuncEncCtrl ACM_CODEC_CTRL_SET; per block one or
 * more pFucEncode (Opus: each followed by pEncPack); a status change repeats
 * pGetDefaultInfo and ACM_CODEC_CTRL_SET; finally pDeleteEnc. Per decoder
 * channel: pCreateDec (or pCreateDecMem); pGetDefaultInfo, then
 * pFuncDecCtrl ACM_CODEC_CTRL_SET; per packet one or more pFucDecode;
 * finally pDeleteDec. The manager does not test slots: a library fills
 * every slot this sequence uses for its codec.
 *
 * Sample counts are per channel on input and for all channels together on
 * output; multi-channel blocks are planar (one channel's samples after the
 * other's). What one call writes at most: encode, G.711 one byte per sample,
 * G.722 one per two, G.729 ten per 80, Opus ACM_OPUS_MAX_PACKET_BYTES;
 * decode, G.711 one sample per byte, G.722 two, G.729 80 per ten bytes (80
 * for a lost packet without bytes), Opus the decoder frame length times the
 * channels. A lost packet gives no samples from G.711 and G.722, concealed
 * ones from G.729 and, with its decoder word set, from Opus. An instance is
 * used by one thread at a time.
 */
#ifndef ACM_CODEC_OP_H
#define ACM_CODEC_OP_H

#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Codec names the engine control registers the tables under; the library
 * file libnuvi_codec_<name in lower case>.so gives the name. */
#define ACM_CODEC_NAME_G711 "G711"
#define ACM_CODEC_NAME_G722 "G722"
#define ACM_CODEC_NAME_G722X1C "G722x1C"
#define ACM_CODEC_NAME_G729 "G729"
#define ACM_CODEC_NAME_G719 "G719"
#define ACM_CODEC_NAME_OPUS "OPUS"
#define ACM_CODEC_NAME_AACLD "AACLD"

/* Results of the operations: 0, or one of the codes below (the manager traces
 * them in hexadecimal). */
#define ACM_CODEC_OK 0u
#define ACM_CODEC_ERR_NULL 0xAC000001u   /* a null handle, record or address */
#define ACM_CODEC_ERR_PARAM 0xAC000002u  /* a parameter the codec does not take */
#define ACM_CODEC_ERR_NO_MEM 0xAC000003u /* the instance could not be allocated */
#define ACM_CODEC_ERR_LENGTH 0xAC000004u /* an input or output length the call does not take */
#define ACM_CODEC_ERR_CMD 0xAC000005u    /* an unknown control command */
#define ACM_CODEC_ERR_CODEC 0xAC000006u  /* the codec refused the data */

/* Commands of pFuncEncCtrl and pFuncDecCtrl. */
#define ACM_CODEC_CTRL_GET 0u   /* read the current parameters into the record */
#define ACM_CODEC_CTRL_APPLY 1u /* apply a record read with ACM_CODEC_CTRL_GET and changed */
#define ACM_CODEC_CTRL_SET 2u   /* set all parameters from the record */

/* The G.711 law word (ulG711Law). */
#define ACM_G711_LAW_A 0u
#define ACM_G711_LAW_MU 1u

/* Loss indicator of pFucDecode: 0 the packet was received, else lost. */
#define ACM_PACKET_RECEIVED 0u

/* Most samples per channel one encode or decode call of these codecs takes
 * or gives (60 ms); a longer input is refused whole. */
#define ACM_G711_MAX_CALL_SAMPLES 480u
#define ACM_G722_MAX_CALL_SAMPLES 960u
#define ACM_G729_MAX_CALL_SAMPLES 480u
/* Samples per G.729 frame and its bytes. */
#define ACM_G729_FRAME_SAMPLES 80u
#define ACM_G729_FRAME_BYTES 10u

/* Most bytes one Opus encode writes, and so one pack: pEncPack's output must
 * have room for them. */
#define ACM_OPUS_MAX_PACKET_BYTES 1275u

/* Allocation functions handed to pCreateEncMem and pCreateDecMem: (size or
 * address, source file text, line). */
typedef void *(*AcmMallocFunc)(u32 size, const char *file, u32 line);
typedef void (*AcmFreeFunc)(void *address, const char *file, u32 line);

/*
 * The codec information record (160 bytes, 32-bit little-endian words at the
 * offsets below). pGetDefaultInfo fills it whole with the library's
 * defaults; the manager then writes the words its codec uses and sets it;
 * every other byte keeps the default.
 */
typedef struct {
    u32 ulMode;              /* 0: mode word */
    u32 aulReserved1[8];     /* 4 */
    u32 ulSampleRate;        /* 36: sample rate, Hz */
    u32 ulChannels;          /* 40: channel count */
    u32 aulReserved2[7];     /* 44 */
    u32 ulEncBitrate;        /* 72: encoder bit rate, bit/s */
    u32 ulEncFrameLen;       /* 76: encoder frame length, samples per channel */
    u32 ulEncMode;           /* 80: encoder word */
    u32 ulReserved3;         /* 84 */
    u32 ulDecMode;           /* 88: decoder word (Opus, AAC-LD: concealment on) */
    u32 ulDecBitrate;        /* 92: decoder bit rate, bit/s */
    u32 ulDecFrameLen;       /* 96: decoder frame length, samples per channel */
    u32 aulReserved4[3];     /* 100 */
    u32 ulG711Law;           /* 112: ACM_G711_LAW_MU or ACM_G711_LAW_A */
    u32 aulReserved5[4];     /* 116 */
    u32 ulAacldCbr;          /* 132: AAC-LD constant bit rate, 1 or 0 */
    u32 ulAacldPackMode;     /* 136: AAC-LD packing mode 0..5 */
    u32 ulAacldEncSubFrames; /* 140: AAC-LD encoder sub-frames per call */
    u32 aulReserved6[2];     /* 144 */
    u32 ulAacldDecSubFrames; /* 152: AAC-LD decoder sub-frames per packet */
    u32 ulAacldLatmWord;     /* 156: AAC-LD encoder word for LATM */
} ACM_S_CODEC_INFO;
NUVI_STATIC_ASSERT(sizeof(ACM_S_CODEC_INFO) == 160, "ACM_S_CODEC_INFO is 160 bytes");
NUVI_STATIC_ASSERT(offsetof(ACM_S_CODEC_INFO, ulSampleRate) == 36, "sample rate at 36");
NUVI_STATIC_ASSERT(offsetof(ACM_S_CODEC_INFO, ulChannels) == 40, "channel count at 40");
NUVI_STATIC_ASSERT(offsetof(ACM_S_CODEC_INFO, ulEncBitrate) == 72, "encoder bit rate at 72");
NUVI_STATIC_ASSERT(offsetof(ACM_S_CODEC_INFO, ulEncFrameLen) == 76, "encoder frame length at 76");
NUVI_STATIC_ASSERT(offsetof(ACM_S_CODEC_INFO, ulEncMode) == 80, "encoder word at 80");
NUVI_STATIC_ASSERT(offsetof(ACM_S_CODEC_INFO, ulDecMode) == 88, "decoder word at 88");
NUVI_STATIC_ASSERT(offsetof(ACM_S_CODEC_INFO, ulDecBitrate) == 92, "decoder bit rate at 92");
NUVI_STATIC_ASSERT(offsetof(ACM_S_CODEC_INFO, ulDecFrameLen) == 96, "decoder frame length at 96");
NUVI_STATIC_ASSERT(offsetof(ACM_S_CODEC_INFO, ulG711Law) == 112, "G.711 law at 112");
NUVI_STATIC_ASSERT(offsetof(ACM_S_CODEC_INFO, ulAacldCbr) == 132, "AAC-LD CBR flag at 132");
NUVI_STATIC_ASSERT(offsetof(ACM_S_CODEC_INFO, ulAacldPackMode) == 136, "AAC-LD packing at 136");
NUVI_STATIC_ASSERT(offsetof(ACM_S_CODEC_INFO, ulAacldEncSubFrames) == 140, "AAC-LD encoder sub-frames at 140");
NUVI_STATIC_ASSERT(offsetof(ACM_S_CODEC_INFO, ulAacldDecSubFrames) == 152, "AAC-LD decoder sub-frames at 152");
NUVI_STATIC_ASSERT(offsetof(ACM_S_CODEC_INFO, ulAacldLatmWord) == 156, "AAC-LD LATM word at 156");

/* Encode record (48 bytes), zeroed by the manager: input and count in,
 * auxiliary word and output byte count out. */
typedef struct {
    const i16 *psInData; /* 0: planar input */
    u32 ulInSamples;     /* 8: samples per channel */
    u32 ulReserved1;     /* 12 */
    u64 ullReserved2;    /* 16 */
    u64 ullAuxInfo;      /* 24: written by the codec (Opus: handed to pEncPack) */
    u8 *pucOutData;      /* 32 */
    u32 ulOutBytes;      /* 40: written by the codec */
    u32 ulReserved3;     /* 44 */
} ACM_S_ENC_PROC;
NUVI_STATIC_ASSERT(sizeof(ACM_S_ENC_PROC) == 48, "ACM_S_ENC_PROC is 48 bytes");
NUVI_STATIC_ASSERT(offsetof(ACM_S_ENC_PROC, ulInSamples) == 8, "input count at 8");
NUVI_STATIC_ASSERT(offsetof(ACM_S_ENC_PROC, ullAuxInfo) == 24, "auxiliary word at 24");
NUVI_STATIC_ASSERT(offsetof(ACM_S_ENC_PROC, pucOutData) == 32, "output at 32");
NUVI_STATIC_ASSERT(offsetof(ACM_S_ENC_PROC, ulOutBytes) == 40, "output count at 40");

/* Pack record (Opus, 24 bytes): what one pFucEncode gave. */
typedef struct {
    u64 ullAuxInfo;       /* the encode record's auxiliary word */
    const u8 *pucEncData; /* the encoded bytes */
    u64 ullEncBytes;      /* their count */
} ACM_S_ENC_PACK;
NUVI_STATIC_ASSERT(sizeof(ACM_S_ENC_PACK) == 24, "ACM_S_ENC_PACK is 24 bytes");

/* Channels of the decode record's per-channel outputs. */
#define ACM_DEC_MAX_CHANNELS 8

/* Decode record (144 bytes), zeroed by the manager: output, input and their
 * counts; the codec writes the sample count (all channels) and, for a codec
 * that decodes one packet over several calls, the packet-finished mark. */
typedef struct {
    i16 *pwOutData;                             /* 0 */
    u32 ulOutSamples;                           /* 8: written by the codec (AAC-LD: frame length in) */
    u32 ulReserved1;                            /* 12 */
    u64 ullReserved2;                           /* 16 */
    const u8 *pucInData;                        /* 24 */
    u32 ulInBytes;                              /* 32 */
    u32 ulReserved3;                            /* 36 */
    u32 bPacketDone;                            /* 40: AAC-LD: non-zero when the packet is decoded */
    u32 ulReserved4;                            /* 44 */
    i16 *apwChnOutData[ACM_DEC_MAX_CHANNELS];   /* 48: AAC-LD with concealment */
    u32 aulChnOutSamples[ACM_DEC_MAX_CHANNELS]; /* 112 */
} ACM_S_DEC_PROC;
NUVI_STATIC_ASSERT(sizeof(ACM_S_DEC_PROC) == 144, "ACM_S_DEC_PROC is 144 bytes");
NUVI_STATIC_ASSERT(offsetof(ACM_S_DEC_PROC, ulOutSamples) == 8, "output count at 8");
NUVI_STATIC_ASSERT(offsetof(ACM_S_DEC_PROC, pucInData) == 24, "input at 24");
NUVI_STATIC_ASSERT(offsetof(ACM_S_DEC_PROC, ulInBytes) == 32, "input count at 32");
NUVI_STATIC_ASSERT(offsetof(ACM_S_DEC_PROC, bPacketDone) == 40, "packet-finished mark at 40");
NUVI_STATIC_ASSERT(offsetof(ACM_S_DEC_PROC, apwChnOutData) == 48, "channel outputs at 48");
NUVI_STATIC_ASSERT(offsetof(ACM_S_DEC_PROC, aulChnOutSamples) == 112, "channel counts at 112");

/* A channel object's first field, where the create operations store the
 * instance handle. */
typedef struct {
    void *pvCodec;
} ACM_S_CODEC_CHANNEL_HEAD;

/* The operation table, in slot order (one pointer each). Slots 1, 2, 11 and
 * 13 are not used by the manager. */
typedef struct {
    u32 (*pGetDefaultInfo)(ACM_S_CODEC_INFO *info);                                                    /* 0 */
    void *pvReserved1;                                                                                 /* 1 */
    void *pvReserved2;                                                                                 /* 2 */
    u32 (*pCreateEnc)(void *channelObject);                                                            /* 3 */
    u32 (*pDeleteEnc)(void *handle);                                                                   /* 4 */
    u32 (*pCreateDec)(void *channelObject);                                                            /* 5 */
    u32 (*pDeleteDec)(void *handle);                                                                   /* 6 */
    u32 (*pFuncEncCtrl)(void *handle, u32 command, ACM_S_CODEC_INFO *info);                            /* 7 */
    u32 (*pEncPack)(void *handle, const ACM_S_ENC_PACK *pack, u32 frameCount, u8 *out, u32 *outBytes); /* 8 */
    u32 (*pFucEncode)(void *handle, ACM_S_ENC_PROC *record);                                           /* 9 */
    u32 (*pFuncDecCtrl)(void *handle, u32 command, ACM_S_CODEC_INFO *info);                            /* 10 */
    void *pvReserved11;                                                                                /* 11 */
    u32 (*pFucDecode)(void *handle, ACM_S_DEC_PROC *record, u32 lossIndicator);                        /* 12 */
    void *pvReserved13;                                                                                /* 13 */
    u32 (*pCreateEncMem)(void *channelObject, AcmMallocFunc pfMalloc, AcmFreeFunc pfFree);             /* 14 */
    u32 (*pCreateDecMem)(void *channelObject, AcmMallocFunc pfMalloc, AcmFreeFunc pfFree);             /* 15 */
} AcmCodecOp;

#define ACM_CODEC_OP_SLOTS 16
NUVI_STATIC_ASSERT(sizeof(AcmCodecOp) == ACM_CODEC_OP_SLOTS * sizeof(void *), "AcmCodecOp is 16 slots");
NUVI_STATIC_ASSERT(offsetof(AcmCodecOp, pGetDefaultInfo) == 0 * sizeof(void *), "slot 0");
NUVI_STATIC_ASSERT(offsetof(AcmCodecOp, pCreateEnc) == 3 * sizeof(void *), "slot 3");
NUVI_STATIC_ASSERT(offsetof(AcmCodecOp, pDeleteEnc) == 4 * sizeof(void *), "slot 4");
NUVI_STATIC_ASSERT(offsetof(AcmCodecOp, pCreateDec) == 5 * sizeof(void *), "slot 5");
NUVI_STATIC_ASSERT(offsetof(AcmCodecOp, pDeleteDec) == 6 * sizeof(void *), "slot 6");
NUVI_STATIC_ASSERT(offsetof(AcmCodecOp, pFuncEncCtrl) == 7 * sizeof(void *), "slot 7");
NUVI_STATIC_ASSERT(offsetof(AcmCodecOp, pEncPack) == 8 * sizeof(void *), "slot 8");
NUVI_STATIC_ASSERT(offsetof(AcmCodecOp, pFucEncode) == 9 * sizeof(void *), "slot 9");
NUVI_STATIC_ASSERT(offsetof(AcmCodecOp, pFuncDecCtrl) == 10 * sizeof(void *), "slot 10");
NUVI_STATIC_ASSERT(offsetof(AcmCodecOp, pFucDecode) == 12 * sizeof(void *), "slot 12");
NUVI_STATIC_ASSERT(offsetof(AcmCodecOp, pCreateEncMem) == 14 * sizeof(void *), "slot 14");
NUVI_STATIC_ASSERT(offsetof(AcmCodecOp, pCreateDecMem) == 15 * sizeof(void *), "slot 15");

/* Entry JVQ_<NAME>_GetAddr of a codec library: stores the address of its
 * AcmCodecOp in *cell (which the engine sets to null first). */
typedef void (*AcmCodecGetAddrFunc)(void **cell);

NUVI_EXTERN_C_END

#endif /* ACM_CODEC_OP_H */
