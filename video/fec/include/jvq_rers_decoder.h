/*
 * The sec7 matrix decoder: the receive-side wrapper of the matrix recovery
 * codec for the Sec6 receiver. Per frame the receiver writes the packet data
 * (1500-byte blocks) and the packet lengths (4-byte blocks, the same code)
 * with a received/missing marker per block, decodes, takes back every
 * buffered frame that became complete (oldest first, row = frame age, with
 * the sequence record it attached to the frame) and ticks, which ages every
 * frame by one. One receive channel owns a decoder; no locking inside.
 */
#ifndef JVQ_RERS_DECODER_H
#define JVQ_RERS_DECODER_H

#include <cstddef>
#include <memory>
#include <vector>

#include "jvq_sec7_block.h"
#include "matrix_fr_codec.h"
#include "nuvi_base.h"

/* Marker of a missing block. */
constexpr i32 JVQ_SEC7_BLOCK_MISSING = -1;
/* Blocks of one output row, rows of the receiver's output array (ages 0..8). */
constexpr u32 JVQ_SEC7_OUT_ROW_BLOCKS = 25;
constexpr u32 JVQ_SEC7_OUT_ROWS = 9;
/* Cell sizes of the data and the length side. */
constexpr u32 JVQ_SEC7_DATA_CELL = 1500;
constexpr u32 JVQ_SEC7_LEN_CELL = 4;
/* OC + RC of one frame may not exceed this. */
constexpr u32 JVQ_SEC7_MAX_FRAME_BLOCKS = 256;

struct Jvq_v_sec7_decoder_params_t {
    u8 WS;          /* window size in frames */
    u8 RS;          /* highest frame age kept (WS + BS - 1) */
    u8 OC;          /* information blocks sent in this frame */
    u8 RC;          /* redundancy blocks of this frame */
    u16 BB;         /* block bytes, at most 1500 (4 for lengths) */
    u8 MAXRC;       /* parity blocks per frame of the code (r) */
    u8 MAXOC;       /* information blocks per frame of the code (k) */
    u8 RcheckNum;   /* check blocks received (not read here) */
    u8 RecvdataNum; /* data blocks received (not read here) */
    u8 reserved[2];
};
static_assert(sizeof(Jvq_v_sec7_decoder_params_t) == 12, "12-byte decoder parameters");
static_assert(offsetof(Jvq_v_sec7_decoder_params_t, BB) == 4, "BB at byte 4");
static_assert(offsetof(Jvq_v_sec7_decoder_params_t, MAXRC) == 6, "MAXRC at byte 6");

/* The receiver's sequence record of a frame; stored and returned as is. */
struct RedSN {
    u16 firstSn;
    u16 lastSn;
    u8 reserved[4];
    u32 count;
};
static_assert(sizeof(RedSN) == 12, "12-byte sequence record");

/* Output rows: row b holds the block addresses the frame of age b goes to. */
typedef u8 *const JvqSec7OutRow[JVQ_SEC7_OUT_ROW_BLOCKS];

class NUVI_API JvqRersDecoder {
public:
    JvqRersDecoder();
    ~JvqRersDecoder();
    JvqRersDecoder(const JvqRersDecoder &) = delete;
    JvqRersDecoder &operator=(const JvqRersDecoder &) = delete;

    /* 0 when both codecs and buffers were built, else 1 (what was built is
     * kept for the destructor). */
    int Jvq_v_sec7_decoder_init(Jvq_v_sec7_decoder_params_t params);
    /* Writes the frame's data blocks (markers: JVQ_SEC7_BLOCK_MISSING or
     * received) and decodes: the codec's MATRIX_FR_DECODE_* status, or 1 on
     * bad arguments. limit is not read. */
    int Jvq_v_sec7_decode(const JvqvSec7Block *blocks, const i32 *markers, Jvq_v_sec7_decoder_params_t params,
                          const RedSN *redSN, int limit);
    int Jvq_v_sec7_decode_len(const JvqvSec7Block *blocks, const i32 *markers, Jvq_v_sec7_decoder_params_t params,
                              const RedSN *redSN, int limit);
    /* Copies every pending frame that is complete, oldest first, into row =
     * its age of out (JVQ_SEC7_OUT_ROWS rows) and its record into
     * outRedSN[age]; *count frames were output, in rows
     * lastDataPopRow() .. lastDataPopRow() + *count - 1. A frame leaving
     * the buffer incomplete clears *completeFlag. 0, or 1 on bad arguments. */
    int Jvq_v_popDatatoBlock_data(const JvqSec7OutRow *out, Jvq_v_sec7_decoder_params_t params, u32 *completeFlag,
                                  u16 *count, RedSN *outRedSN);
    int Jvq_v_popDatatoBlock_len(const JvqSec7OutRow *out, Jvq_v_sec7_decoder_params_t params, u32 *completeFlag,
                                 u16 *count, RedSN *outRedSN);
    /* Ages every buffered frame by one. 0. */
    int Jvq_v_sec7_decoder_tick();
    /* Empties the decoder; ws != 0 also sets the codecs' window size. 0, or
     * 1 when the decoder was not built. */
    int Jvq_v_sec7_decoder_reinit(u32 ws);
    void reinit_rers_pop_indexs();

    /* Lowest row (newest age) the last output filled, -1 when it output
     * nothing. */
    int lastDataPopRow() const { return data_.lastPopRow; }
    int lastLenPopRow() const { return len_.lastPopRow; }
    /* Age of the oldest frame not yet output, -1 when none is pending. */
    int dataPopPointer() const { return data_.popPointer; }
    int lenPopPointer() const { return len_.popPointer; }
    u32 decodeCount() const { return decodeCount_; }
    /* The codec and buffer of each side (null until built). */
    TCodec *dataCodec() { return data_.codec.get(); }
    TCircleVoidBuffer3D *dataBuffer() { return data_.buffer.get(); }
    TCodec *lenCodec() { return len_.codec.get(); }
    TCircleVoidBuffer3D *lenBuffer() { return len_.buffer.get(); }

private:
    struct Side {
        std::unique_ptr<TCodec> codec;
        std::unique_ptr<TCircleVoidBuffer3D> buffer;
        std::vector<RedSN> redSN; /* WS + BS; the last is the newest frame */
        u32 cellSize = 0;
        u32 WS = 0;
        u32 BS = 0;
        u32 n = 0;
        u32 k = 0;
        u32 r = 0;
        u32 highestAge = 0;
        int popPointer = -1;
        int lastPopRow = -1;
    };

    int decodeSide(Side &side, const JvqvSec7Block *blocks, const i32 *markers,
                   const Jvq_v_sec7_decoder_params_t &params, const RedSN *redSN);
    int popSide(Side &side, const JvqSec7OutRow *out, const Jvq_v_sec7_decoder_params_t &params,
                u32 *completeFlag, u16 *count, RedSN *outRedSN);
    void writeBlocktoTxdata(const Side &side, const JvqvSec7Block *blocks, const i32 *markers,
                            const Jvq_v_sec7_decoder_params_t &params);
    static void reinitVector(std::vector<RedSN> &v);
    static void tickRedVector(std::vector<RedSN> &v);

    Side data_;
    Side len_;
    u32 decodeCount_ = 0;
};

#endif
