/*
 * The Reed-Solomon code of the H.264/H.265 RS mode: GF(2^8) with polynomial
 * 0x11D and alpha = 2, the generator polynomials, the systematic encoder's
 * shift register run over whole packets, the per-group erasure solve, and the
 * RS check packet's wire format (RS header, SEI body, emulation prevention).
 *
 * Everything here works on byte vectors the caller owns; the RS encoder and
 * decoder of the EC codec keep the group state and call down into it.
 */
#ifndef NUVI_VIDEO_FEC_EC_RS_CODE_H
#define NUVI_VIDEO_FEC_EC_RS_CODE_H

#include <cstddef>
#include <cstdint>

#include "nuvi_base.h"

enum {
    EC_RS_MAX_CHK_NUM = 12,   /* 2t: check symbols per code word */
    EC_RS_MAX_DATA_NUM = 40,  /* k': data packets per group */
    EC_RS_MAX_SYM_NUM = 52,   /* k' + 2t */
    EC_RS_MAX_SYM_LEN = 2048, /* bytes per code position */
    EC_RS_HEAD_LEN = 7,
    EC_RS_LEN_WORD = 4,       /* length and marker code words, little-endian */
};

/* Logarithms of g0 .. g(n-1) of (x + a)(x + a^2)..(x + a^n), lowest degree
 * first, leading 1 implicit; an odd n holds the row of n + 1. */
extern "C" NUVI_API const int16_t swGenPoly[13][12];

/* Field arithmetic. */
NUVI_API uint8_t EcRsMul(uint8_t a, uint8_t b);
NUVI_API uint8_t EcRsDiv(uint8_t a, uint8_t b); /* b != 0 */
NUVI_API uint8_t EcRsPow(int e);                 /* alpha^e, any e >= 0 */

/* Polynomial product over GF(2^8): a (lenA coefficients) := a * b; a must
 * hold lenA + lenB - 1 coefficients. Lowest degree first. */
extern "C" NUVI_API void EcDecH264RsConv(uint8_t *a, const uint8_t *b, uint32_t lenA, uint32_t lenB);

/* Logarithms of g's 2t coefficients, computed; 1 for 2t odd or above 12. */
NUVI_API uint32_t EcRsGenPolyLogs(uint32_t twoT, int16_t *logs);

/* dst[i] ^= c * src[i]. The table path is the reference; EcRsMulAdd takes the
 * SSSE3 split-nibble path where the processor has it, same bytes. */
NUVI_API void EcRsMulAddTable(uint8_t *dst, const uint8_t *src, uint8_t c, size_t len);
NUVI_API void EcRsMulAddSsse3(uint8_t *dst, const uint8_t *src, uint8_t c, size_t len);
NUVI_API void EcRsMulAdd(uint8_t *dst, const uint8_t *src, uint8_t c, size_t len);
NUVI_API bool EcRsHaveSsse3();

/* One data symbol vector into the check vectors: the shift register
 * f = d ^ C0; Cj := C(j+1) ^ f * g(2t-1-j); C(2t-1) := f * g0, at every byte
 * offset below symLen (data beyond dataLen counts as zero). chk[0..2t-1]
 * are the check vectors in order C0..C(2t-1); the step works in place and
 * rotates the pointers so that chk[j] is Cj again on return. */
NUVI_API void EcRsEncodeStep(uint8_t **chk, uint32_t twoT, const int16_t *genLogs, const uint8_t *data,
                             uint32_t dataLen, uint32_t symLen);
/* The same through the table path only (the reference for the fast one). */
NUVI_API void EcRsEncodeStepTable(uint8_t **chk, uint32_t twoT, const int16_t *genLogs, const uint8_t *data,
                                  uint32_t dataLen, uint32_t symLen);

/* The widths the step runs on; every one gives the table path's bytes. */
enum EcRsSimd : uint32_t {
    EC_RS_SIMD_TABLE = 0,  /* log/antilog tables */
    EC_RS_SIMD_SSSE3 = 1,  /* split-nibble products, 16 bytes, the rest by table */
    EC_RS_SIMD_AVX2 = 2,   /* 32 bytes */
    EC_RS_SIMD_AVX512 = 3, /* 64 bytes (AVX-512BW) */
    EC_RS_SIMD_GFNI = 4,   /* AVX-512BW with GFNI: the solve's products as affine transforms */
};
/* The widest this processor has, read once; EcRsEncodeStep runs on it. */
NUVI_API uint32_t EcRsSimdBest();
/* EcRsEncodeStep on one width; a width above EcRsSimdBest() runs on that. */
NUVI_API void EcRsEncodeStepOn(uint32_t simd, uint8_t **chk, uint32_t twoT, const int16_t *genLogs,
                               const uint8_t *data, uint32_t dataLen, uint32_t symLen);

/* The per-group erasure solve: every lost symbol is a fixed combination of
 * the received ones, and the coefficients depend only on which positions of
 * the n = k' + 2t word are lost (position i sits at exponent n - 1 - i). */
struct EcRsSolve {
    uint32_t udwLostNum;
    uint32_t udwRecvNum;
    uint8_t aucLost[EC_RS_MAX_CHK_NUM];
    uint8_t aucRecv[EC_RS_MAX_SYM_NUM];
    uint8_t aucCoef[EC_RS_MAX_CHK_NUM][EC_RS_MAX_SYM_NUM];
};
/* 0, or 1 when n is above 52, a position repeats or is outside the word,
 * or the losses outnumber 2t. */
NUVI_API uint32_t EcRsSolveBuild(EcRsSolve *solve, uint32_t n, uint32_t twoT, const int32_t *lostPos,
                                 uint32_t lostNum);
/* Writes every lost vector (len bytes) from the received ones; the lost and
 * received vectors do not overlap. With AVX2 (and GFNI) every lost row is
 * built in one pass, each received vector read once. */
NUVI_API void EcRsSolveApply(const EcRsSolve *solve, uint8_t *const *symbols, size_t len);
/* The same on one width (EcRsSimd); a width above EcRsSimdBest() runs on
 * that, and every width gives the table path's bytes. */
NUVI_API void EcRsSolveApplyOn(uint32_t simd, const EcRsSolve *solve, uint8_t *const *symbols, size_t len);
NUVI_API void EcRsSolveApplyTable(const EcRsSolve *solve, uint8_t *const *symbols, size_t len);

/* RS header, byte 0 first on the wire. */
struct EcRsHeader {
    uint8_t ucMarkParity;  /* check symbol j of the marker code words, low byte */
    uint8_t ucSentNum;     /* check packets sent for the group (4 bits) */
    uint8_t ucChkNum;      /* 2t (4 bits) */
    uint8_t ucIdx;         /* j */
    uint8_t bLast;         /* last check packet sent for the group */
    uint8_t bFrameEnd;     /* the group's last data packet carried the marker */
    uint8_t ucNalRefIdc;   /* 2 bits */
    uint8_t ucGroupNo;     /* 4 bits */
    uint16_t usLenParity;  /* check symbol j of the length code words, two low bytes */
    uint8_t ucGroupPktNum; /* k' */
};
NUVI_API void EcRsHeaderWrite(uint8_t *out, const EcRsHeader &h);
/* 0 when the header is usable; 0x84000020 for a k' above 40, 1 for a j not
 * below 2t (the check packet is given back either way). */
NUVI_API uint32_t EcRsHeaderRead(const uint8_t *in, size_t len, EcRsHeader *h);

/* The NAL unit of an RS check packet: SEI header (0x06 0xAC or 0x4E 0x00
 * 0xAD), size bytes, L parity bytes, RS header, 0x80, emulation-prevented.
 * Written into out (room bytes); returns its length, 0 when it does not fit. */
NUVI_API size_t EcRsChkNalWrite(uint8_t *out, size_t room, bool h265, const uint8_t *parity, uint32_t parityLen,
                                const EcRsHeader &h);
/* A received check NAL unit, unescaped in place (*nalLen shrinks). On 0,
 * *parity points at L bytes inside the unit and *h is the RS header.
 * 0x84000000 for a bad size or a unit too short, the header codes above. */
NUVI_API uint32_t EcRsChkNalRead(uint8_t *nal, uint32_t *nalLen, bool h265, const uint8_t **parity,
                                 uint32_t *parityLen, EcRsHeader *h);

/* Emulation prevention: escape into out (room bytes; 0 when it does not
 * fit) and unescape in place (new length). */
NUVI_API size_t EcRsEscape(uint8_t *out, size_t room, const uint8_t *in, size_t len);
NUVI_API size_t EcRsUnescape(uint8_t *buf, size_t len);

/* ---- ec_rs_group.cpp: one group's code words on both sides ---- */

/* Check packets to send for a group: 2t less the odd flag, and when the
 * group closed with k' < k - 1 data packets floor(s * k' / k) + 1. */
NUVI_API uint32_t EcRsChkSendNum(uint32_t twoT, uint32_t isOdd, uint32_t groupPktNum, uint32_t dataNum);

/* The encoder's check symbols of one open group: payload vectors in the
 * caller's buffers (zeroed for the whole symbol length at start), the
 * 4-byte length and marker words here, side by side in one 8-byte vector
 * per check (the code works byte by byte, so one step codes both). */
struct EcRsEncGroup {
    uint32_t udwTwoT;
    uint32_t udwGroupPktNum; /* k' coded so far */
    uint32_t udwMaxLen;      /* L, the longest payload coded */
    uint8_t *apChk[EC_RS_MAX_CHK_NUM];
    uint8_t *apWord[EC_RS_MAX_CHK_NUM];                     /* length word, then marker word */
    uint8_t aaucWord[EC_RS_MAX_CHK_NUM][2 * EC_RS_LEN_WORD];
    int16_t aswGen[EC_RS_MAX_CHK_NUM];
};
/* chk: 2t buffers of EC_RS_MAX_SYM_LEN bytes. 1 for a 2t the code refuses. */
NUVI_API uint32_t EcRsEncGroupStart(EcRsEncGroup *g, uint32_t twoT, uint8_t *const *chk);
/* Codes one data packet's payload (len <= EC_RS_MAX_SYM_LEN), length and
 * marker bit. */
NUVI_API void EcRsEncGroupAdd(EcRsEncGroup *g, const uint8_t *payload, uint32_t len, uint32_t marker);
/* Check symbol j: payload vector (udwMaxLen bytes), length parity (two low
 * bytes), marker parity (low byte). */
NUVI_API const uint8_t *EcRsEncGroupParity(const EcRsEncGroup *g, uint32_t j, uint16_t *lenParity,
                                           uint8_t *markParity);

/* The decoder's words of one group: k' data then 2t check positions. A null
 * payload is lost and gets written into the buffer at the same index of
 * out (EC_RS_MAX_SYM_LEN bytes each). */
struct EcRsDecWord {
    uint8_t *pucPayload;    /* padded with zeros to L by the caller */
    uint32_t udwLen;        /* data: payload length; check: length parity */
    uint32_t udwMark;       /* data: marker bit; check: marker parity */
};
/* Rebuilds the lost positions of word[0 .. k'+2t-1] with payloads of L bytes.
 * 1 when the losses outnumber 2t or a rebuilt data length is above L or a
 * rebuilt marker above 1 (nothing is then taken as recovered). */
NUVI_API uint32_t EcRsDecGroupRecover(EcRsDecWord *word, uint32_t groupPktNum, uint32_t twoT, uint32_t maxLen,
                                      uint8_t *const *out);

#endif
