/*
 * The H.263 bit-stream walker: the picture header fields, the GOB start codes
 * with their byte offsets and start bits, and per GOB on demand the end bit,
 * motion-vector data of every macroblock. Code lengths only; nothing is
 * decoded beyond what the RFC 2190 packer needs.
 */
#ifndef H263_PROCESSOR_H
#define H263_PROCESSOR_H

#include "nuvi_base.h"

#define MAX_NUMBER_OF_H263_GOB 32u
#define H263_MAX_MBS 6336u

class NUVI_API H263StreamProcessor {
public:
    H263StreamProcessor();
    virtual ~H263StreamProcessor();
    virtual void ClearParams();
    H263StreamProcessor(const H263StreamProcessor &) = delete;
    H263StreamProcessor &operator=(const H263StreamProcessor &) = delete;

    u32 InitH263Params();
    u32 CheckEncInfo(const u8 *picture, u32 length);
    u32 CheckMB(const u8 *picture, u32 length, u8 g);
    i32 GetMbOffset(u8 g) const;
    const u16 *GetCountOfMBsArr() const { return m_countOfMBsArr; }
    const u32 *GetGobbufferArr() const { return m_gobBufferArr; }
    const u8 *GetGobBufStartBitArr() const { return m_gobBufStartBitArr; }
    const u8 *GetGobQuantArr() const { return m_gobQuantArr; }

    /* Picture fields and macroblock arrays, read by the packer. */
    u8 h263PTypeFmt = 0;
    u8 m_ptypeFlags = 0;  /* bit 3 inter, 2 UMV, 1 SAC, 0 AP */
    u8 m_pquant = 0;
    u8 m_countOfGobs = 0;
    u32 *m_mbEndArr = nullptr;
    i8 *m_mbHmvArr = nullptr;
    i8 *m_mbVmvArr = nullptr;

private:
    u32 InitH263Info(const u8 *picture, u32 length);
    u32 SeekGobInfo(const u8 *picture, u32 length);
    bool HandleGroupNum(const u8 *picture, u32 i);
    u32 UpdateMbBuffer();
    u32 FindMBs(const u8 *picture, u32 length, u8 g);
    u32 WrapMacroData(u32 first, u32 count);
    u32 CheckNextGobAndPic(u8 g, u32 first, u32 count);
    i32 SeekCodedBlockPatternChrom(u32 *type, u32 *cbpc);
    i32 SeekCodedBlockPatternLum(u32 *cbpy);
    i32 SeekMotionVecData(i8 *value);
    i32 SeekTransCoefficient(u32 *last);
    u32 GetCoefficient(u32 type, u32 cbp);
    void AlignStreamBufferData(u32 n);
    u32 Peek16();

    u32 m_bitPos = 0;
    u8 m_alignedBytes[3] = {};
    u32 m_countOfMBs = 0;
    u8 m_cpm = 0;
    u8 m_interPicture = 0;
    u32 m_mbBufferBytes = 0;
    u32 m_mbCapacity = 0;
    u32 m_mbBufferSize = 0;       /* picture length */
    const u8 *m_base = nullptr;   /* first byte of the walk */
    u32 m_limitBits = 0;          /* bits from m_base to the picture end */
    u32 m_posShift = 0;           /* 8 when positions count from the byte after m_base */
    void *m_mbArea = nullptr;
    u16 m_countOfMBsArr[MAX_NUMBER_OF_H263_GOB] = {};
    u32 m_gobBufferArr[MAX_NUMBER_OF_H263_GOB + 1] = {};
    u8 m_gobNumArr[MAX_NUMBER_OF_H263_GOB] = {};
    u8 m_gobBufStartBitArr[MAX_NUMBER_OF_H263_GOB + 1] = {};
    u8 m_gobQuantArr[MAX_NUMBER_OF_H263_GOB] = {};
};

#endif /* H263_PROCESSOR_H */
