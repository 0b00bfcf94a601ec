/*
 * What the H.263 encoder and decoder share: the twelve TND parity-check
 * matrices, the trailer and check-packet layout, and the EC type carried in
 * the reserved bits of the RFC 2190 payload header.
 */
#ifndef EC_H263_TND_H
#define EC_H263_TND_H

#include "vid_ec_internal.h"

namespace ech263 {

constexpr u32 kRtpHead = 12;
constexpr u32 kPldHead = 4;
constexpr u32 kTrailerLen = 8;
constexpr u32 kMatNum = 12;
constexpr u32 kMaxChecks = 8;
constexpr u32 kXorMax = 1600;
/* A check packet is 16 bytes of headers, L XOR bytes, sum, count, trailer. */
constexpr u32 kCheckExtra = 27;
/* Item lengths: data packet - 20, check packet - 23 (L + 4). */
constexpr u32 kDataItemCut = kRtpHead + kTrailerLen;
constexpr u32 kCheckItemCut = 23;
constexpr u8 kCheckPt = 34;
constexpr u8 kEcTypeHd = 2;
constexpr u8 kEcTypeTnd = 3;
constexpr u8 kChkBit = 0x80;
constexpr char kTrailerMark[4] = { 'T', 'N', 'D', 'O' };

struct TndMatrix {
    u8 d;                         /* data positions */
    u8 c;                         /* check rows */
    const char *rows[kMaxChecks]; /* '1' where the row covers the position */
};

/* Identical on both sides of the link; the encoder uses 5, 7, 8 and 9. */
inline const TndMatrix kTndMat[kMatNum] = {
    { 2, 1, { "11" } },
    { 4, 3, { "1011", "1101", "1110" } },
    { 4, 4, { "1111", "1111", "1001", "0101" } },
    { 6, 4, { "111111", "101110", "001101", "110100" } },
    { 24, 6,
      { "111111101111111111101111", "110000111111111111110001", "110101001111101000010010",
        "110011001001010101010100", "111110100000111000101000", "101111010011110110110000" } },
    { 10, 4, { "0110011111", "1010110011", "0111100101", "1111111010" } },
    { 10, 5, { "1111111111", "1011011111", "1100001101", "1000111010", "0010011001" } },
    { 15, 5, { "111111100111111", "001111111010110", "011000110110101", "001001010011011", "110010011010111" } },
    { 20, 5,
      { "01111011110100111011", "11101011000011010111", "00111111000101001100", "01001001011110110100",
        "11001110111111001101" } },
    { 29, 6,
      { "01101111111101011011111111111", "11110101100111111110100011101", "01101001010001110100000111110",
        "11100010011101001100100101000", "00100101000110000111010101100", "10111010010111111111001100101" } },
    { 34, 6,
      { "1111111000111010111111101110111110", "1101111110001001101110111011001001",
        "1010110000000011100100110011101111", "0000111101010001100011001010110011",
        "0000011100001111111101100101100000", "0110011111110111011101011011101011" } },
    { 34, 1, { "1111111111111111111111111111111111" } },
};

inline bool Covers(const TndMatrix &mt, u32 row, u32 pos) { return mt.rows[row][pos] == '1'; }

/* EC type in the reserved bits: mode A R's two low bits, mode B R, mode C none. */
inline u8 EcTypeOf(const u8 *ph)
{
    if ((ph[0] & 0x80) == 0) {
        return (u8)((ph[2] >> 5) & 3);
    }
    if ((ph[0] & 0x40) == 0) {
        return (u8)(ph[3] & 3);
    }
    return 0;
}

/* Clears the whole R field (mode A four bits, mode B two). */
inline void ClearR(u8 *ph)
{
    if ((ph[0] & 0x80) == 0) {
        ph[1] &= (u8)~0x01;
        ph[2] &= (u8)~0xE0;
    } else if ((ph[0] & 0x40) == 0) {
        ph[3] &= (u8)~0x03;
    }
}

/* Marks a TND data packet: R := 0b0011 (mode A) or 0b11 (mode B). */
inline void SetTndR(u8 *ph)
{
    if ((ph[0] & 0x80) == 0) {
        ph[1] &= (u8)~0x01;
        ph[2] = (u8)((ph[2] & ~0xE0) | 0x60);
    } else if ((ph[0] & 0x40) == 0) {
        ph[3] |= 0x03;
    }
}

inline void SetMarker(u8 *rtp, bool on) { rtp[1] = (u8)(on ? (rtp[1] | 0x80) : (rtp[1] & 0x7F)); }

inline void WriteTrailer(u8 *at, u8 low, u8 high, u16 counter)
{
    at[0] = low;
    at[1] = high;
    at[2] = (u8)(counter >> 8);
    at[3] = (u8)counter;
    at[4] = 'T';
    at[5] = 'N';
    at[6] = 'D';
    at[7] = 'O';
}

inline u8 Descriptor(u32 mat, u32 group, bool check)
{
    return (u8)((mat & 0x0F) | ((group & 7) << 4) | (check ? kChkBit : 0));
}

/* Header, sum, data count and trailer of a check packet around its L XOR
 * bytes at offset 16; sequence and marker are set when it is sent. */
inline void WriteCheckFrame(u8 *buf, u32 l, u32 ts, u16 sum, u8 dataCnt, u8 low, u8 pos, u16 counter)
{
    buf[0] = 0x80;
    buf[1] = kCheckPt;
    buf[4] = (u8)(ts >> 24);
    buf[5] = (u8)(ts >> 16);
    buf[6] = (u8)(ts >> 8);
    buf[7] = (u8)ts;
    buf[8] = buf[9] = buf[10] = buf[11] = 0;
    buf[12] = 0x00;
    buf[13] = 0x00;
    buf[14] = 0x60;
    buf[15] = 0x00;
    buf[16 + l] = (u8)(sum >> 8);
    buf[17 + l] = (u8)sum;
    buf[18 + l] = dataCnt;
    WriteTrailer(buf + 19 + l, low, pos, counter);
}

} // namespace ech263

#endif
