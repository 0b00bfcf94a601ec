/*
 * The sliding-window matrix recovery code of Sec6 over GF(2^8): field
 * arithmetic (CauchyRS), the frames x packets x bytes buffer the code works
 * on (TCircleVoidBuffer3D), the codec (CoreCodec, MatrixFRCodec) and the
 * front end TCodec that builds a codec from a text parameter map.
 *
 * A parity packet of a frame combines the information packets of that frame
 * and of the WS - 1 frames before it with Cauchy coefficients; the decoder
 * keeps WS + BS frames and solves the window systems it can. Nothing here
 * knows RTP; the sec7 encoder and decoder each own a data and a length pair
 * of codec and buffer. One owner thread per codec, no locking inside.
 */
#ifndef MATRIX_FR_CODEC_H
#define MATRIX_FR_CODEC_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nuvi_base.h"

typedef std::map<std::string, std::string> TCodecParamMap;

/* Side of the fixed Cauchy matrix C: k·WS and r·WS may not exceed it. */
constexpr u32 MATRIX_FR_CAUCHY_SIZE = 120;
/* Field degree every codec is built with. */
constexpr u32 MATRIX_FR_GF_DEGREE = 8;

/* C[i][j] = 1 / (i XOR (120 + j)), i, j < 120, low byte of a 32-bit word. */
NUVI_API u32 MatrixFRCauchyCoef(u32 i, u32 j);

/* GF(2^8) with polynomial 0x11D: exp/log tables and the 64 KiB product and
 * quotient tables, built once per instance. */
class NUVI_API CauchyRS {
public:
    /* The codec passes 8; a degree above 255 builds nothing (valid() false). */
    explicit CauchyRS(u32 degree);
    CauchyRS(const CauchyRS &) = delete;
    CauchyRS &operator=(const CauchyRS &) = delete;

    bool valid() const { return built_; }
    /* 0 when a or b is 0 (division by 0 yields 0). */
    u8 mul(u8 a, u8 b) const;
    u8 div(u8 a, u8 b) const;
    /* div[a][b] by table. */
    u8 matrix_div(u8 a, u8 b) const { return div_[(size_t)a * 256u + b]; }

    /* dst[i] ^= src[i]. */
    void matrix_add_list(u8 *dst, const u8 *src, u32 len) const;
    /* dst[i] ^= c x src[i]; c 0 does nothing, c 1 is matrix_add_list. Takes
     * the SSSE3 split-nibble path where the processor has it, same bytes as
     * the table path. */
    void matrix_multiply_add_list(u8 *dst, u8 c, const u8 *src, u32 len) const;
    /* The two paths by name (the table path is the reference). */
    void matrix_multiply_add_list_table(u8 *dst, u8 c, const u8 *src, u32 len) const;
    void matrix_multiply_add_list_nibble(u8 *dst, u8 c, const u8 *src, u32 len) const;
    static bool HaveSplitNibble();
    /* dsts[d][i] ^= sum over t of coefs[d * stride + t] x srcs[t][i] for
     * d < nDst: the same bytes as one matrix_multiply_add_list per output
     * and source, reading each source once for several outputs (AVX2).
     * Uses the instance's scratch: one thread per instance. */
    void matrix_dot_add_rows(u8 *const *dsts, u32 nDst, const u8 *coefs, u32 stride, const u8 *const *srcs,
                             u32 count, u32 len) const;
    void matrix_dot_add_rows_table(u8 *const *dsts, u32 nDst, const u8 *coefs, u32 stride, const u8 *const *srcs,
                                   u32 count, u32 len) const;

    u8 expAt(u32 i) const { return exp_[i & 0xFFu]; }
    u8 logAt(u32 i) const { return log_[i & 0xFFu]; }
    /* mul[a][b] and div[a][b] as tables. */
    u8 mulAt(u8 a, u8 b) const { return mul_[(size_t)a * 256u + b]; }
    u8 divAt(u8 a, u8 b) const { return div_[(size_t)a * 256u + b]; }

private:
    bool built_ = false;
    u8 exp_[256] = {};
    u8 log_[256] = {};
    std::vector<u8> mul_; /* mul_[a * 256 + b] */
    std::vector<u8> div_;
    std::vector<u8> hiTab_; /* hiTab_[c * 16 + x] = c x (x << 4) */
    /* Scratch tables of matrix_dot_add_rows (one owner thread). */
    mutable std::vector<u8> dotTables_;
    mutable std::vector<u8> dotTail_; /* zero-padded source tails */
    mutable std::vector<const u8 *> dotTailSrc_;
};

/* m columns (frames) of n rows (packets) of cellSize-byte cells, with an
 * erasure flag per cell and two counts per column. Columns are addressed by
 * age: back 0 is the head (newest), column (head - back) mod m. */
class NUVI_API TCircleVoidBuffer3D {
public:
    TCircleVoidBuffer3D();
    ~TCircleVoidBuffer3D();
    TCircleVoidBuffer3D(const TCircleVoidBuffer3D &) = delete;
    TCircleVoidBuffer3D &operator=(const TCircleVoidBuffer3D &) = delete;

    /* *status 0, or -1 for a zero dimension or a failed allocation. Leaves
     * the buffer cleared. */
    void init(u32 m, u32 n, u32 cellSize, int *status);
    /* Zeroes every cell, flag, count and the head. */
    void clear();
    /* Head moves on; the recycled (oldest) column becomes an empty head. */
    void tickCol();

    u32 cols() const { return m_; }
    u32 rows() const { return n_; }
    u32 cellSize() const { return cellSize_; }
    u32 head() const { return head_; }
    const std::string &name() const { return name_; }

    /* Null when back or row is out of range or the buffer is not built. */
    u8 *cell(u32 back, u32 row);
    const u8 *cell(u32 back, u32 row) const;
    /* 1 missing, 0 present or known; rows and backs must be in range. */
    u8 &erasure(u32 back, u32 row);
    u8 erasure(u32 back, u32 row) const;
    /* Parity cells: 1 once the codec has taken the known information
     * packets out of it, 0 as received; clear and tickCol reset it. */
    u8 &reduced(u32 back, u32 row);
    u8 reduced(u32 back, u32 row) const;
    /* Missing information packets of the column. */
    u64 &ersPerCol(u32 back);
    u64 ersPerCol(u32 back) const;
    /* Parity rows that belong to the column's frame. */
    u64 &parityCount(u32 back);
    u64 parityCount(u32 back) const;

private:
    u32 colOf(u32 back) const { return (head_ + m_ - back % m_) % m_; }

    std::string name_;
    u32 m_ = 0;
    u32 n_ = 0;
    u32 cellSize_ = 0;
    u32 head_ = 0;
    std::vector<u8> cells_;  /* column-major: (col * n + row) * cellSize */
    std::vector<u8> flags_;  /* col * n + row */
    std::vector<u8> reduced_; /* col * n + row */
    std::vector<u64> ers_;   /* per column */
    std::vector<u64> parity_; /* per column */
};

struct TagMatrixFRCodecInitParms {
    u64 k;            /* InfoPacketsPerFrame */
    u64 r;            /* ParityPacketsPerFrame */
    u64 WS;           /* WindowSize */
    u64 BS;           /* BackwardSteps */
    u64 gfDegree;     /* GaloisFieldExtensionDegree */
    u64 initSection;
};
static_assert(sizeof(TagMatrixFRCodecInitParms) == 48, "six 64-bit words");

/* Status of decode. */
enum {
    MATRIX_FR_DECODE_OK = 0,
    MATRIX_FR_DECODE_SHORT = 1,    /* fewer equations than unknowns in a window */
    MATRIX_FR_DECODE_SINGULAR = 2, /* a window system did not invert */
};

class NUVI_API CoreCodec {
public:
    virtual ~CoreCodec();
    /* True on success. */
    virtual bool init(const TagMatrixFRCodecInitParms &parms) = 0;
    /* Parity rows k .. k + count - 1 of the head column; 0, or -1 on bad
     * arguments. */
    virtual int encode(TCircleVoidBuffer3D *buffer, u32 len, u32 count) = 0;
    /* MATRIX_FR_DECODE_* (a null buffer gives MATRIX_FR_DECODE_SHORT). */
    virtual int decode(TCircleVoidBuffer3D *buffer, u32 len) = 0;
    /* Places a late packet into the column of age back; 0, or -1 when it
     * cannot be placed. */
    virtual int insertPacket(TCircleVoidBuffer3D *buffer, const u8 *data, u32 back, u32 row, u32 len) = 0;
    virtual void tickSect() = 0;
    /* Back to the initial section; ws != 0 also sets the window size. */
    virtual void reset(u32 ws) = 0;
};

/* A received parity is reduced (the known information packets it covers
 * taken out) only when a system that is solved first reads it, or when its
 * oldest covered frame is about to leave the buffer while a packet it covers
 * is still missing; the results are those of reducing it on arrival. The
 * owner's cycle is binding for this: per frame, write the head column, one
 * decode, then tickCol and tickSect. */
class NUVI_API MatrixFRCodec : public CoreCodec {
public:
    MatrixFRCodec();
    /* eagerReduce: reduce every parity on arrival instead (the reference
     * form, same results). */
    explicit MatrixFRCodec(bool eagerReduce);
    ~MatrixFRCodec() override;
    MatrixFRCodec(const MatrixFRCodec &) = delete;
    MatrixFRCodec &operator=(const MatrixFRCodec &) = delete;

    /* Fails for a zero k, r or WS and when k·WS or r·WS exceeds 120. */
    bool init(const TagMatrixFRCodecInitParms &parms) override;
    int encode(TCircleVoidBuffer3D *buffer, u32 len, u32 count) override;
    int decode(TCircleVoidBuffer3D *buffer, u32 len) override;
    int insertPacket(TCircleVoidBuffer3D *buffer, const u8 *data, u32 back, u32 row, u32 len) override;
    void tickSect() override;
    void reset(u32 ws) override;

    /* True when the field was built; false traces and leaves it null. */
    virtual bool initCauchyRs(u32 degree);
    virtual void delCauchyRs();

    /* Predicts by counts whether every missing packet can be recovered,
     * with receivedInfo / receivedParity packets of the head frame. */
    bool canRecover(const TCircleVoidBuffer3D *buffer, u32 receivedInfo, u32 receivedParity);

    u32 k() const { return k_; }
    u32 r() const { return r_; }
    u32 windowSize() const { return ws_; }
    u32 backwardSteps() const { return bs_; }
    u32 currentSection() const { return sect_; }
    /* G[i][j] = C[i][j] (0 outside the 120 x 120 matrix). */
    u8 coef(u32 i, u32 j) const;
    const CauchyRS *field() const { return rs_.get(); }

private:
    void updateThisParity(TCircleVoidBuffer3D *buffer, u32 p, u32 row, u32 len);
    bool addToParityRows(TCircleVoidBuffer3D *buffer, u32 p, const u32 *rows, u32 nRows, u32 count, u32 len);
    void reduceParityRows(TCircleVoidBuffer3D *buffer, u32 p, const u32 *rows, u32 nRows, u32 len);
    void reduceHeadParities(TCircleVoidBuffer3D *buffer, u32 count, u32 len);
    u32 receivedParityRows(const TCircleVoidBuffer3D *buffer, u32 p, u8 mark);
    void reduceColumnParities(TCircleVoidBuffer3D *buffer, u32 p, u32 len);
    void reduceSystemParities(TCircleVoidBuffer3D *buffer, u32 b, u32 n, u32 len);
    void reduceLeavingParities(TCircleVoidBuffer3D *buffer, u32 cols, u32 len);
    void updateParities(TCircleVoidBuffer3D *buffer, u32 c, u32 i, u32 len);
    void updateSolvedParities(TCircleVoidBuffer3D *buffer, u32 b, u32 n, u32 len);
    /* Equations (rows) and unknowns of the window at back step b. */
    void composeMatr(const TCircleVoidBuffer3D *buffer, u32 b, u32 *rows, u32 *unknowns);
    bool writeMatrRow(const TCircleVoidBuffer3D *buffer, u32 b, u32 o, u32 j, u32 row, u32 unknowns);
    bool invMatr(u32 n);
    void DecodeSubFunc(u32 n, u32 b, TCircleVoidBuffer3D *buffer, u32 len);
    u8 &matr(u32 row, u32 col) { return matr_[(size_t)row * matrCols_ + col]; }
    u8 mulByte(u8 a, u8 b) const;

    bool eager_ = false;
    u32 k_ = 0;
    u32 r_ = 0;
    u32 n_ = 0;
    u32 ws_ = 0;
    u32 bs_ = 0;
    u32 sect_ = 0;
    u32 initSect_ = 0;
    u32 allocWs_ = 0; /* WS at init */
    u32 maxWs_ = 0;   /* largest WS the coefficients and matrix hold */
    std::vector<u8> matr_; /* maxWs·r + 1 rows of matrCols_ */
    u32 matrCols_ = 0;
    std::vector<u64> ibk_; /* canRecover counts, maxWs + BS each */
    std::vector<u64> ibr_;
    /* Scratch of one parity update or solve: coefficients (rows x
     * sources), sources, their window positions and the rows written. */
    std::vector<u8> dotCoef_;
    std::vector<const u8 *> dotSrc_;
    std::vector<u32> dotX_;
    std::vector<u8 *> dotDst_;
    std::vector<u32> dotRow_;
    std::unique_ptr<CauchyRS> rs_;
};

/* Front end: builds the codec the map's CodecType names ("matrix_fr"). */
class NUVI_API TCodec {
public:
    /* *status 0, or -1 for a missing or unknown codec type, a zero key
     * other than BackwardSteps, or a codec that did not initialise. */
    TCodec(const TCodecParamMap &map, int *status);
    ~TCodec();
    TCodec(const TCodec &) = delete;
    TCodec &operator=(const TCodec &) = delete;

    int encode(TCircleVoidBuffer3D *buffer, u32 len, u32 count);
    /* A codec that did not build gives MATRIX_FR_DECODE_SHORT. */
    int decode(TCircleVoidBuffer3D *buffer, u32 len);
    void reset(u32 ws);
    void tickSect();
    /* Forwards only when the cell is marked missing; otherwise nothing. */
    int insertPacket(TCircleVoidBuffer3D *buffer, const u8 *data, u32 back, u32 row, u32 len);

    const std::string &codecType() const { return type_; }
    /* Null until a codec was built. */
    MatrixFRCodec *codec() { return codec_.get(); }

private:
    int createMatrixCodec(const TCodecParamMap &map);

    std::string type_;
    std::unique_ptr<MatrixFRCodec> codec_;
};

/* The value parsed as a decimal long, 0 when the key is absent. */
NUVI_API long GetIntFromMap(const TCodecParamMap &map, const std::string &key);
/* The value, "" when absent. */
NUVI_API std::string GetStrFromMap(const TCodecParamMap &map, const std::string &key);
NUVI_API std::string int2strDec(long value);
/* a mod m in 0..m-1, negative a too; 0 when m is 0 or -1. */
NUVI_API long ModNeg(long a, long m);

#endif
