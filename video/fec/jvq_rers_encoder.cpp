/*
 * The sec7 matrix encoder over two matrix_fr codecs: data blocks in
 * 1500-byte cells, block lengths in 4-byte cells, one section per group.
 * Every failure is the result 1 without a message; the sender restarts its
 * window on it.
 */
#include "jvq_rers_encoder.h"

#include <string.h>

#include <algorithm>
#include <new>

namespace {

// Derives the geometry of one side. The comparison comes before the subtraction, so a depth below
// the window gives 0 instead of wrapping. Window 5 and depth 8 give 4 backward steps, hence 9
// columns in BuildSide.
JvqRersEncConfig MakeConfig(Jvq_v_sec7_encoder_params_t p, u32 elementSize)
{
    JvqRersEncConfig c{};
    c.elementSize = elementSize;
    c.windowSize = p.windowSize;
    c.backwardSteps = p.depth < p.windowSize ? 0u : (u32)p.depth - p.windowSize + 1u;
    c.rows = (u32)p.infoPacketsPerFrame + p.parityPacketsPerFrame;
    c.infoRows = p.infoPacketsPerFrame;
    c.parityRows = p.parityPacketsPerFrame;
    c.depth = p.depth;
    return c;
}

// The stage must hold at least one cell, since encodeSide copies up to elementSize bytes through
// it. With 9 columns and 48 rows the product is 9 * 49 = 441, so the 1500-byte cell decides for
// data and 441 for lengths.
size_t StageLen(const JvqRersEncConfig &cfg)
{
    return std::max((size_t)(cfg.windowSize + cfg.backwardSteps) * (cfg.rows + 1), (size_t)cfg.elementSize);
}

/* Builds one codec, its buffer and the stage its encodes copy each block through; 0 when all built. */
int BuildSide(const TCodecParamMap &map, const JvqRersEncConfig &cfg, TCodec **codec, TCircleVoidBuffer3D **buffer,
              u8 **stage)
{
    // Starts as a failure, so only a codec that reports 0 is accepted.
    int codecRc = -1;
    *codec = new (std::nothrow) TCodec(map, &codecRc);
    *buffer = new (std::nothrow) TCircleVoidBuffer3D();
    *stage = new (std::nothrow) u8[StageLen(cfg)];
    int bufRc = -1;
    if (*buffer != nullptr) {
        (*buffer)->init(cfg.windowSize + cfg.backwardSteps, cfg.rows, cfg.elementSize, &bufRc);
    }
    // A null buffer needs no test of its own: its init never ran and bufRc is still -1. After a
    // failure the parts that were built stay in the caller's pointers, for DeInit to free.
    return (*codec != nullptr && codecRc == 0 && bufRc == 0 && *stage != nullptr) ? 0 : 1;
}

} // namespace

JvqRersEncoder::JvqRersEncoder() = default;

JvqRersEncoder::~JvqRersEncoder() { Jvq_v_sec7_encoder_DeInit(); }

std::string JvqRersEncoder::int2str(const int &value) { return std::to_string(value); }

// The cell size passed here has no effect on the result, because the map does not carry it; that
// is why one map can serve both codecs.
TCodecParamMap JvqRersEncoder::ParamMap(Jvq_v_sec7_encoder_params_t params)
{
    const JvqRersEncConfig c = MakeConfig(params, JVQ_SEC7_ENC_DATA_CELL);
    TCodecParamMap map;
    map["GaloisFieldExtensionDegree"] = "8";
    map["InfoPacketsPerFrame"] = int2str((int)c.infoRows);
    map["ParityPacketsPerFrame"] = int2str((int)c.parityRows);
    map["WindowSize"] = int2str((int)c.windowSize);
    map["BackwardSteps"] = int2str((int)c.backwardSteps);
    map["CodecType"] = "matrix_fr";
    return map;
}

// Frees an earlier set first, as BuildSide overwrites the raw pointers without looking at them.
// After a result of 1 the object may be half built; the encode calls refuse a side whose codec,
// buffer or stage is null.
int JvqRersEncoder::Jvq_v_sec7_encoder_init(Jvq_v_sec7_encoder_params_t params)
{
    Jvq_v_sec7_encoder_DeInit();
    dataCfg_ = MakeConfig(params, JVQ_SEC7_ENC_DATA_CELL);
    lenCfg_ = MakeConfig(params, JVQ_SEC7_ENC_LEN_CELL);
    const TCodecParamMap map = ParamMap(params);
    if (BuildSide(map, dataCfg_, &dataCodec_, &dataBuf_, &dataStage_) != 0) {
        return 1;
    }
    return BuildSide(map, lenCfg_, &lenCodec_, &lenBuf_, &lenStage_);
}

// Only the pointer of the entry is tested. The caller guarantees that blocks has more than index
// entries and that the block has len readable bytes.
int JvqRersEncoder::getDataFromOriginals(u8 *dest, int len, const JvqvSec7Block *blocks, int index)
{
    if (dest == nullptr || blocks == nullptr || len < 0 || index < 0 || blocks[index].data == nullptr) {
        return 1;
    }
    memcpy(dest, blocks[index].data, (size_t)len);
    return 0;
}

// Check blocks are the rows after the information rows of column 0: with 24 information rows,
// check 2 comes from row 26. The infoPacketsPerFrame in params must therefore be the value given
// at init. A null destination is skipped without an error.
void JvqRersEncoder::writeDataToRecovers(Jvq_v_sec7_encoder_params_t params, u8 **recovers,
                                         TCircleVoidBuffer3D *buffer, int elementLen)
{
    if (recovers == nullptr || buffer == nullptr || params.chkNum == 0 || elementLen <= 0) {
        return;
    }
    for (u32 j = 0; j < params.chkNum; ++j) {
        const u8 *row = buffer->cell(0, (u32)params.infoPacketsPerFrame + j);
        if (row != nullptr && recovers[j] != nullptr) {
            memcpy(recovers[j], row, std::min((size_t)elementLen, (size_t)buffer->cellSize()));
        }
    }
}

// Encodes one group: blocks into column 0, parity computed by the codec, check rows copied out,
// then the window moved on. On failure nothing ticks and column 0 may be partly filled, so the
// caller must call Jvq_v_sec7_encoder_reinit before the next group.
int JvqRersEncoder::encodeSide(Jvq_v_sec7_encoder_params_t params, const JvqvSec7Block *blocks, u8 **recovers,
                               TCodec *codec, TCircleVoidBuffer3D *buffer, const JvqRersEncConfig &cfg,
                               u32 copyOutLen)
{
    if (params.dataNum == 0 || params.chkNum == 0 || params.blockLen == 0 ||
        (u32)params.dataNum + params.chkNum > JVQ_SEC7_ENC_MAX_SECTION_BLOCKS || blocks == nullptr ||
        recovers == nullptr) {
        return 1;
    }
    /* The code has infoRows + parityRows rows of elementSize bytes: more
     * would write or read past the section. */
    if (codec == nullptr || buffer == nullptr || params.dataNum > cfg.infoRows || params.chkNum > cfg.parityRows ||
        params.blockLen > cfg.elementSize || copyOutLen > cfg.elementSize) {
        return 1;
    }
    // Made at init: an encode allocates nothing.
    u8 *stage = codec == dataCodec_ ? dataStage_ : lenStage_;
    if (stage == nullptr) {
        return 1;
    }
    int rc = 0;
    // A null data pointer ends the list early and is not an error; the rows after it go into the
    // code as the column holds them.
    for (u32 i = 0; i < params.dataNum && blocks[i].data != nullptr; ++i) {
        u8 *row = buffer->cell(0, i);
        if (row == nullptr || getDataFromOriginals(stage, params.blockLen, blocks, (int)i) != 0) {
            rc = 1;
            break;
        }
        // Only blockLen bytes are replaced, while encode below is given the full cell size.
        memcpy(row, stage, params.blockLen);
    }
    if (rc == 0 && codec->encode(buffer, cfg.elementSize, params.chkNum) != 0) {
        rc = 1;
    }
    // The check rows are read before the tick because column 0 stands for the next group
    // afterwards. Buffer and codec tick together so that both agree on which column is newest.
    if (rc == 0) {
        writeDataToRecovers(params, recovers, buffer, (int)copyOutLen);
        buffer->tickCol();
        codec->tickSect();
    }
    return rc;
}

// Copies out whole cells, so every recovers buffer needs room for the full data cell even when
// blockLen is smaller.
int JvqRersEncoder::Jvq_v_sec7_encode_data(Jvq_v_sec7_encoder_params_t params, const JvqvSec7Block *blocks,
                                           u8 **recovers, int, int)
{
    return encodeSide(params, blocks, recovers, dataCodec_, dataBuf_, dataCfg_, dataCfg_.elementSize);
}

int JvqRersEncoder::Jvq_v_sec7_encode_len(Jvq_v_sec7_encoder_params_t params, const JvqvSec7Block *blocks,
                                          u8 **recovers, int, int)
{
    // Unlike the data side, only blockLen bytes of each check row are copied out.
    const int rc = encodeSide(params, blocks, recovers, lenCodec_, lenBuf_, lenCfg_, params.blockLen);
    if (rc == 0) {
        lenEncodes_++;
    }
    return rc;
}

// Drops the coding history without freeing or allocating. The window size reaches only the codecs;
// the buffers keep the number of columns from init.
void JvqRersEncoder::Jvq_v_sec7_encoder_reinit(u8 windowSize)
{
    if (dataCodec_ != nullptr) {
        dataCodec_->reset(windowSize);
    }
    if (dataBuf_ != nullptr) {
        dataBuf_->clear();
    }
    if (lenCodec_ != nullptr) {
        lenCodec_->reset(windowSize);
    }
    if (lenBuf_ != nullptr) {
        lenBuf_->clear();
    }
}

// Each pointer is nulled after its delete, so a second call does nothing. DeleteSec6Enc depends on
// this: it calls DeInit and then deletes the object, whose destructor calls it again.
void JvqRersEncoder::Jvq_v_sec7_encoder_DeInit()
{
    delete dataCodec_;
    dataCodec_ = nullptr;
    delete dataBuf_;
    dataBuf_ = nullptr;
    delete lenCodec_;
    lenCodec_ = nullptr;
    delete lenBuf_;
    lenBuf_ = nullptr;
    delete[] dataStage_;
    dataStage_ = nullptr;
    delete[] lenStage_;
    lenStage_ = nullptr;
}
