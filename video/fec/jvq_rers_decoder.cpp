/*
 * The sec7 matrix decoder: two codec/buffer pairs (packet data in 1500-byte
 * cells, packet lengths in 4-byte cells) under one frame cycle of write,
 * decode, output and tick. Frames leave oldest first into the output row of
 * their age, each with the sequence record the receiver gave it; the rows
 * of the last output are reported so that a caller never pairs a frame with
 * another frame's record.
 */
#include "jvq_rers_decoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "sec6_common.h"

JvqRersDecoder::JvqRersDecoder() = default;

JvqRersDecoder::~JvqRersDecoder()
{
    // The body runs before the members are destroyed, so the pointer printed is still the live
    // codec's, or 0 when init never made one.
    SEC6_INFO("codec_data_dec %lx", (unsigned long)(uintptr_t)data_.codec.get());
}

int JvqRersDecoder::Jvq_v_sec7_decoder_init(Jvq_v_sec7_decoder_params_t params)
{
    // The difference is taken in int so that RS below WS shows as negative and gives 0 backward
    // steps. With WS 5 and RS 8, diff is 3, bs is 4 and cols below is 9, one column for each age 0
    // to 8.
    const int diff = (int)params.RS - (int)params.WS;
    const u32 bs = diff < 0 ? 0u : (u32)diff + 1u;
    // Both sides get the same geometry because they carry the same frames; only the cell size set
    // below differs.
    for (Side *side : { &data_, &len_ }) {
        side->WS = params.WS;
        side->BS = bs;
        side->k = params.MAXOC;
        side->r = params.MAXRC;
        side->n = side->k + side->r;
        side->highestAge = params.RS;
        // -1 means that no frame waits for output; popSide adds one before it looks, so its first
        // call starts at age 0.
        side->popPointer = -1;
        side->lastPopRow = -1;
    }
    data_.cellSize = JVQ_SEC7_DATA_CELL;
    len_.cellSize = JVQ_SEC7_LEN_CELL;

    TCodecParamMap map;
    map["GaloisFieldExtensionDegree"] = int2strDec((long)MATRIX_FR_GF_DEGREE);
    map["InfoPacketsPerFrame"] = int2strDec((long)params.MAXOC);
    map["ParityPacketsPerFrame"] = int2strDec((long)params.MAXRC);
    map["WindowSize"] = int2strDec((long)params.WS);
    map["BackwardSteps"] = int2strDec((long)bs);
    map["CodecType"] = "matrix_fr";

    const u32 cols = params.WS + bs;
    for (Side *side : { &data_, &len_ }) {
        // Both results start as failures, so a buffer that could not be allocated and never ran
        // its init is caught by the same test as a failed one.
        int codecSt = -1;
        int bufSt = -1;
        side->codec.reset(new (std::nothrow) TCodec(TCodecParamMap(map), &codecSt));
        side->buffer.reset(new (std::nothrow) TCircleVoidBuffer3D());
        if (side->buffer != nullptr) {
            side->buffer->init(cols, side->n, side->cellSize, &bufSt);
        }
        // This exit comes before redSN is sized. After a failed first init the vector is therefore
        // still empty, and decodeSide and popSide refuse that side.
        if (side->codec == nullptr || side->buffer == nullptr || codecSt != 0 || bufSt != 0) {
            SEC6_ERROR("sec7 decoder init fail, WS[%u] BS[%u] k[%u] r[%u]", side->WS, side->BS, side->k, side->r);
            return 1;
        }
        // One record per buffer column, newest at the back: the frame of age b has its record at
        // index cols - 1 - b.
        side->redSN.assign(cols, RedSN{});
    }
    decodeCount_ = 1;
    return 0;
}

// Fills column 0, the newest frame. A received row is copied and marked present; a missing row is
// marked erased only if the frame really had it. With OC 8, k 24 and r 24, missing rows 0 to 7 and
// 24 to 47 are marked, while rows 8 to 23 are left as the column has them.
void JvqRersDecoder::writeBlocktoTxdata(const Side &side, const JvqvSec7Block *blocks, const i32 *markers,
                                        const Jvq_v_sec7_decoder_params_t &params)
{
    TCircleVoidBuffer3D *buf = side.buffer.get();
    if (blocks == nullptr) {
        SEC6_ERROR("blocks is null \n");
        return;
    }
    if (buf == nullptr) {
        SEC6_ERROR("TXdata is null \n");
        return;
    }
    if (markers == nullptr) {
        SEC6_ERROR("iLen is null \n");
        return;
    }
    const u32 total = side.k + side.r;
    for (u32 i = 0; i < total; ++i) {
        if (markers[i] != JVQ_SEC7_BLOCK_MISSING) {
            buf->erasure(0, i) = 0;
            // With no block bytes the row counts as present and its cell is left untouched.
            if (params.BB == 0) {
                continue;
            }
            // The bound is the cell of this side, so a length block may have at most 4 bytes
            // although the message speaks of 1500.
            if (params.BB > side.cellSize || blocks[i].data == nullptr) {
                SEC6_ERROR("BlockBytes [%u] is over 1500 \n", (u32)params.BB);
                return;
            }
            memcpy(buf->cell(0, i), blocks[i].data, params.BB);
        } else if (i < params.OC || i >= side.k) {
            buf->erasure(0, i) = 1;
            if (i < side.k) {
                // Only information rows are counted. A frame that lost nothing but parity keeps a
                // count of 0 and can be output by popSide at once.
                ++buf->ersPerCol(0);
                SEC6_DEBUG("block [%u], (*TXdata).ersPerCol(0) [%lu]! \n", i, (unsigned long)buf->ersPerCol(0));
            }
        }
    }
    // The count is the code's full r, not the frame's RC; parity rows that did not arrive are
    // already marked as erasures.
    buf->parityCount(0) = side.r;
}

// Checks the layout, stores the record and blocks of one frame in the newest place, then runs the
// codec over the whole buffer. ersPerCol is incremented and not set, so a tick has to come between
// two frames on the same side.
int JvqRersDecoder::decodeSide(Side &side, const JvqvSec7Block *blocks, const i32 *markers,
                               const Jvq_v_sec7_decoder_params_t &params, const RedSN *redSN)
{
    if (blocks == nullptr) {
        SEC6_ERROR("blocks is null \n");
        return 1;
    }
    if (markers == nullptr) {
        SEC6_ERROR("iLen is null \n");
        return 1;
    }
    if ((u32)params.OC + params.RC > JVQ_SEC7_MAX_FRAME_BLOCKS) {
        return 1;
    }
    /* The frame must be laid out as the code is: k information rows then r
     * parity rows, every block of them described by the caller. */
    if (side.codec == nullptr || side.buffer == nullptr || side.redSN.empty() || params.MAXOC != side.k ||
        params.MAXRC != side.r) {
        SEC6_ERROR("MAXOC[%u] MAXRC[%u] differ from the code's k[%u] r[%u] \n", (u32)params.MAXOC,
                   (u32)params.MAXRC, side.k, side.r);
        return 1;
    }
    // The last entry belongs to column 0, so record and blocks enter together and age together.
    // Without a record an empty one is stored, which replaces whatever the slot held.
    side.redSN.back() = redSN != nullptr ? *redSN : RedSN{};
    writeBlocktoTxdata(side, blocks, markers, params);
    // The counter is shared by both sides: a frame decoded for data and for lengths adds 2.
    ++decodeCount_;
    return side.codec->decode(side.buffer.get(), side.cellSize);
}

int JvqRersDecoder::Jvq_v_sec7_decode(const JvqvSec7Block *blocks, const i32 *markers,
                                      Jvq_v_sec7_decoder_params_t params, const RedSN *redSN, int limit)
{
    (void)limit;
    return decodeSide(data_, blocks, markers, params, redSN);
}

// The length side keeps its own row of records, so the caller has to pass the frame's record here
// as well as to the data decode.
int JvqRersDecoder::Jvq_v_sec7_decode_len(const JvqvSec7Block *blocks, const i32 *markers,
                                          Jvq_v_sec7_decoder_params_t params, const RedSN *redSN, int limit)
{
    (void)limit;
    return decodeSide(len_, blocks, markers, params, redSN);
}

// Walks from the oldest waiting age down to 0 and stops at the first column with erased
// information rows, so no frame overtakes an older one. If ages 2 and 1 are whole and 0 is not,
// rows 2 and 1 are written, count is 2, popPointer ends at 0 and lastPopRow at 1.
int JvqRersDecoder::popSide(Side &side, const JvqSec7OutRow *out, const Jvq_v_sec7_decoder_params_t &params,
                            u32 *completeFlag, u16 *count, RedSN *outRedSN)
{
    if (out == nullptr) {
        SEC6_ERROR("blocks is null \n");
        return 1;
    }
    if (completeFlag == nullptr || count == nullptr || outRedSN == nullptr || side.buffer == nullptr ||
        side.redSN.empty()) {
        return 1;
    }
    // Cleared first, so that the exits below which deliver nothing report no row.
    side.lastPopRow = -1;
    /* An output row holds 25 blocks of the code's information rows. */
    if (params.MAXOC > side.k || params.MAXOC > JVQ_SEC7_OUT_ROW_BLOCKS) {
        SEC6_ERROR("MAXOC[%u] is over k[%u] or a row of %u blocks \n", (u32)params.MAXOC, side.k,
                   JVQ_SEC7_OUT_ROW_BLOCKS);
        return 1;
    }
    // Each call expects one tick since the last, which made every waiting frame one step older.
    // The cap holds the pointer at the highest age; a frame still broken there is passed over once
    // it ages further.
    if (side.popPointer < (int)side.highestAge) {
        ++side.popPointer;
    }
    const u32 cols = side.buffer->cols();
    const u32 vecLast = (u32)side.redSN.size() - 1;
    u32 output = 0;
    for (int b = side.popPointer; b >= 0; --b) {
        // The column bound is tested first because ersPerCol must not be asked for a column
        // outside the buffer.
        if ((u32)b >= cols || side.buffer->ersPerCol((u32)b) > 0) {
            if (output > 0) {
                break;
            }
            *count = 0;
            // The flag is written only here, when the oldest permitted age is still broken, so the
            // caller must set it to another value before the call.
            if (b == (int)side.highestAge) {
                *completeFlag = 0;
            }
            return 0;
        }
        /* The caller's array has rows for ages 0..8 only. */
        if ((u32)b >= JVQ_SEC7_OUT_ROWS) {
            SEC6_ERROR("popPointer[%d] WS_data_dec[%d] BS_data_dec[%d] WS + BS - popPointer - 1[%d] is wrong!\n", b,
                       (int)side.WS, (int)side.BS, (int)(side.WS + side.BS) - b - 1);
            return 1;
        }
        for (u32 i = 0; i < params.MAXOC; ++i) {
            if (out[b][i] == nullptr) {
                SEC6_ERROR("memcpy fail! \n");
                return 1;
            }
            // Whole cells are copied, so each output block needs 1500 bytes on the data side and 4
            // on the length side, whatever the real block length.
            memcpy(out[b][i], side.buffer->cell((u32)b, i), side.cellSize);
        }
        // With 9 columns vecLast is 8, so age 0 reads entry 8 and age 3 reads entry 5.
        outRedSN[b] = (u32)b <= vecLast ? side.redSN[vecLast - (u32)b] : RedSN{};
        ++output;
    }
    side.popPointer -= (int)output;
    // The loop ends at the newest frame written, so the filled rows run from lastPopRow to
    // lastPopRow + count - 1.
    side.lastPopRow = output > 0 ? side.popPointer + 1 : -1;
    *count = (u16)output;
    return 0;
}

int JvqRersDecoder::Jvq_v_popDatatoBlock_data(const JvqSec7OutRow *out, Jvq_v_sec7_decoder_params_t params,
                                              u32 *completeFlag, u16 *count, RedSN *outRedSN)
{
    return popSide(data_, out, params, completeFlag, count, outRedSN);
}

int JvqRersDecoder::Jvq_v_popDatatoBlock_len(const JvqSec7OutRow *out, Jvq_v_sec7_decoder_params_t params,
                                             u32 *completeFlag, u16 *count, RedSN *outRedSN)
{
    return popSide(len_, out, params, completeFlag, count, outRedSN);
}

void JvqRersDecoder::reinitVector(std::vector<RedSN> &v) { std::fill(v.begin(), v.end(), RedSN{}); }

// Moves every record one place to the front, dropping the oldest: A, B, C becomes B, C, empty. The
// ascending loop matters, since each entry is read before it is overwritten.
void JvqRersDecoder::tickRedVector(std::vector<RedSN> &v)
{
    if (v.empty()) {
        SEC6_ERROR("vector is null \n");
        return;
    }
    for (size_t i = 1; i < v.size(); ++i) {
        v[i - 1] = v[i];
    }
    if (v.size() > 1) {
        v.back() = RedSN{};
    }
}

// Buffer, codec and records must step together, or a column would be paired with the record of a
// neighbouring frame. The pop pointers are not moved here; popSide does that on its next call.
int JvqRersDecoder::Jvq_v_sec7_decoder_tick()
{
    for (Side *side : { &data_, &len_ }) {
        if (side->buffer != nullptr) {
            side->buffer->tickCol();
        }
        if (side->codec != nullptr) {
            side->codec->tickSect();
        }
        tickRedVector(side->redSN);
    }
    return 0;
}

// Empties the history but keeps the allocations and the geometry from init; ws goes to the codecs
// only. The pop pointers stay, so a full restart also needs reinit_rers_pop_indexs.
int JvqRersDecoder::Jvq_v_sec7_decoder_reinit(u32 ws)
{
    for (Side *side : { &data_, &len_ }) {
        if (side->codec == nullptr) {
            SEC6_ERROR("decoder reinit,codec_data_dec null ptr \n");
            return 1;
        }
        side->codec->reset(ws);
        if (side->buffer == nullptr) {
            SEC6_ERROR("decoder reinit,rxdata_data_dec null ptr \n");
            return 1;
        }
        side->buffer->clear();
        reinitVector(side->redSN);
    }
    return 0;
}

void JvqRersDecoder::reinit_rers_pop_indexs()
{
    data_.popPointer = -1;
    len_.popPointer = -1;
}
