/*
 * The sec7 matrix encoder: the send-side wrapper of the matrix recovery
 * codec for the Sec6 sender. It owns a data pair (1500-byte cells) and a
 * length pair (4-byte cells) of codec and section buffer. Per group the
 * sender hands over its blocks; the encoder writes them into the current
 * section, has the codec compute the parity rows of that section (which
 * also cover the sections kept before it), copies them to the caller's
 * check buffers and moves on one section. One sender owns an encoder; no
 * locking inside.
 */
#ifndef JVQ_RERS_ENCODER_H
#define JVQ_RERS_ENCODER_H

#include <string>

#include "jvq_sec7_block.h"
#include "matrix_fr_codec.h"
#include "nuvi_base.h"

/* Cell sizes of the data and the length side. */
constexpr u32 JVQ_SEC7_ENC_DATA_CELL = 1500;
constexpr u32 JVQ_SEC7_ENC_LEN_CELL = 4;
/* dataNum + chkNum of one section may not exceed this. */
constexpr u32 JVQ_SEC7_ENC_MAX_SECTION_BLOCKS = 256;

/* Passed by value; fields in this order. */
struct Jvq_v_sec7_encoder_params_t {
    u8 windowSize;            /* sections one parity row covers */
    u8 depth;                 /* buffers keep depth + 1 sections */
    u8 dataNum;               /* data blocks of this section (encode only) */
    u8 chkNum;                /* parity rows wanted (encode only) */
    u8 parityPacketsPerFrame;
    u8 infoPacketsPerFrame;   /* also the first parity row */
    u16 blockLen;             /* bytes taken from each block (encode only) */
};
static_assert(sizeof(Jvq_v_sec7_encoder_params_t) == 8, "8-byte encoder parameters");

/* Element size, window, BackwardSteps, rows, information and parity rows
 * and depth of one side. */
struct JvqRersEncConfig {
    u32 elementSize;
    u32 windowSize;
    u32 backwardSteps;
    u32 rows;
    u32 infoRows;
    u32 parityRows;
    u32 depth;
};

class NUVI_API JvqRersEncoder {
public:
    JvqRersEncoder();
    ~JvqRersEncoder();
    JvqRersEncoder(const JvqRersEncoder &) = delete;
    JvqRersEncoder &operator=(const JvqRersEncoder &) = delete;

    /* 0 when both codecs and both buffers were built, else 1; what was
     * built is kept for DeInit or the destructor. */
    int Jvq_v_sec7_encoder_init(Jvq_v_sec7_encoder_params_t params);
    /* Encodes one section: block i becomes information row i, parity rows
     * 0 .. chkNum - 1 go to recovers[0 .. chkNum - 1] (1500 bytes each for
     * data, blockLen bytes for lengths). 1 for a zero count or length, more
     * than 256 blocks, more blocks or rows than the code has, a block
     * longer than a cell, null arrays or an encoder not built; 0 otherwise.
     * The two capacities are not read. */
    int Jvq_v_sec7_encode_data(Jvq_v_sec7_encoder_params_t params, const JvqvSec7Block *blocks, u8 **recovers,
                               int blockCap, int recoverCap);
    int Jvq_v_sec7_encode_len(Jvq_v_sec7_encoder_params_t params, const JvqvSec7Block *blocks, u8 **recovers,
                              int blockCap, int recoverCap);
    /* Forgets every section: both codecs reset with windowSize, both buffers
     * cleared. */
    void Jvq_v_sec7_encoder_reinit(u8 windowSize);
    /* Destroys both codecs and both buffers. */
    void Jvq_v_sec7_encoder_DeInit();

    /* Parity rows of the current column to recovers, elementLen bytes each. */
    void writeDataToRecovers(Jvq_v_sec7_encoder_params_t params, u8 **recovers, TCircleVoidBuffer3D *buffer,
                             int elementLen);
    /* len bytes of block index into dest; 1 for null arguments. */
    int getDataFromOriginals(u8 *dest, int len, const JvqvSec7Block *blocks, int index);
    static std::string int2str(const int &value);

    const JvqRersEncConfig &dataConfig() const { return dataCfg_; }
    const JvqRersEncConfig &lenConfig() const { return lenCfg_; }
    u32 lenEncodeCount() const { return lenEncodes_; }
    /* Null before init. */
    TCircleVoidBuffer3D *dataBuffer() { return dataBuf_; }
    TCircleVoidBuffer3D *lenBuffer() { return lenBuf_; }
    TCodec *dataCodec() { return dataCodec_; }
    /* The parameter map init builds. */
    static TCodecParamMap ParamMap(Jvq_v_sec7_encoder_params_t params);

private:
    int encodeSide(Jvq_v_sec7_encoder_params_t params, const JvqvSec7Block *blocks, u8 **recovers, TCodec *codec,
                   TCircleVoidBuffer3D *buffer, const JvqRersEncConfig &cfg, u32 copyOutLen);

    TCodec *dataCodec_ = nullptr;
    TCircleVoidBuffer3D *dataBuf_ = nullptr;
    u8 *dataStage_ = nullptr; /* made at init, the block copy of every encode */
    TCodec *lenCodec_ = nullptr;
    TCircleVoidBuffer3D *lenBuf_ = nullptr;
    u8 *lenStage_ = nullptr;
    JvqRersEncConfig dataCfg_{};
    JvqRersEncConfig lenCfg_{};
    u32 lenEncodes_ = 0;
};

#endif
