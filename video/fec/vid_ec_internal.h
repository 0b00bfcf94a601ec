/*
 * What the files of the EC codec share: the channel records behind the
 * handles, the trace macro and the helpers of one mode that another calls.
 * Nobody outside video/fec includes this.
 */
#ifndef VID_EC_INTERNAL_H
#define VID_EC_INTERNAL_H

#include "vid_ec.h"
#include "sec6_common.h"
#include "ec_rs_code.h"

/* Codec trace lines ("SEC" against the EC trace level). */
#define EC_TRACE(level, ...) \
    JVQV_Trace(EcGetSecTracLevel(), (level), "SEC", __func__, (u32)__LINE__, __VA_ARGS__)

#define EC_HD_STORE_NUM 512u
#define EC_H263_TND_ITEMS 44u
#define EC_RING_DATA_NUM 88u
#define EC_RING_CHECK_NUM 256u
#define EC_RS_WORK_LEN 53248u     /* 26 rows of 2048 */
#define EC_STND_WORK_LEN 4096u
#define EC_ASSEMBLY_LEN 9218u
#define EC_WORK_BUF_OFFSET 18692u
#define EC_DEC_WORK_LEN 23044u
#define EC_ENC_DATA_SLOTS 36u
#define EC_ENC_CHECK_SLOTS 12u
#define EC_ENC_FRAME_WINDOW 5u
#define EC_MAX_PKT_LEN 1456u
#define EC_HD_MAX_END 2000u
/* Group word of the STND/RS group. */
#define EC_GROUP_NO_MASK 0x000Fu
#define EC_GROUP_CHK_SHIFT 8
#define EC_GROUP_CHK_MASK 0x0F00u
#define EC_GROUP_LOSS_SHIFT 12
#define EC_GROUP_LOSS_MASK 0xF000u

/* STND matrix: k, m, then rows of data-packet flags (row = check packet);
 * the decoder appends its virtual rows from row m on. */
#define EC_STND_MAX_ROWS 256u
#define EC_STND_MAX_COLS 36u
typedef struct {
    u8 ucDataNum;
    u8 ucChkNum;
    u8 aucRow[EC_STND_MAX_ROWS][EC_STND_MAX_COLS];
} EC_STND_MAT_S;
NUVI_STATIC_ASSERT(sizeof(EC_STND_MAT_S) == 9218, "EC_STND_MAT_S");

/* TND matrix: d, c, then rows of data-position flags (row = check packet). */
#define EC_TND_MAX_ROWS 8u
#define EC_TND_MAX_COLS 36u
#define EC_TND_ITEMS 44u
typedef struct {
    u8 ucDataNum;
    u8 ucChkNum;
    u8 aucRow[EC_TND_MAX_ROWS][EC_TND_MAX_COLS];
} EC_TND_MAT_S;
NUVI_STATIC_ASSERT(sizeof(EC_TND_MAT_S) == 290, "EC_TND_MAT_S");

/* H.264 TND group of a decoder channel: positions 0..d-1 data, d.. checks. */
typedef struct {
    tagEcDecTndPktItem astItem[EC_TND_ITEMS];
    u8 aucChkByte[EC_TND_MAX_COLS];
    u32 udwGroupWord;   /* bits 0-3 group, 4-7 matrix, 8-11 checks seen, 12-15 recovery */
    u32 udwDataCnt;     /* n */
    u32 udwTotalCnt;    /* c + n */
    u32 udwLastChkPos;
    u32 udwNextPos;     /* position after the last data packet placed */
    u32 udwTs;          /* timestamp of the group's check packets */
} EC_DEC_TND_S;

/* HD store of a decoder channel (data packets of one frame). */
typedef struct {
    tagEcDecTndPktItem astItem[EC_HD_STORE_NUM];
    u32 udwPktCnt;       /* held packets */
    u32 udwResumeIdx;    /* index where the lost packet goes back */
} EC_DEC_HD_STORE_S;

/* STND/RS group state with the shared data ring. */
typedef struct {
    tagEcDecTndPktItem astData[EC_RING_DATA_NUM];
    tagEcDecTndPktItem astCheck[EC_RING_CHECK_NUM];
    u32 udwReadIdx;     /* first slot of the group */
    u32 udwWriteIdx;    /* next slot */
    i32 sdwKeptStartIdx; /* first slot of a slice kept over from the last group (it ends
                          * at udwReadIdx), -1 none */
    u32 udwGroupWord;   /* bits 0-3 group, 8-11 checks seen, 12-15 loss */
    u32 udwContDataPktNum;
    u32 udwContFrmNum;
    u8 bChkSeen;
    u8 bLastDataSeen;
    u8 bDataSeen;
    u8 bFrameEnd;
    u32 udwRunTs;
    u32 udwTsStep;
    /* RS group values from its latest check packet */
    u8 ucRsGroupPktNum;  /* k' */
    u8 ucRsChkNum;       /* 2t */
    u8 ucRsSentNum;
    u8 ucRsNalRefIdc;
    u8 ucRsChkHeld;      /* check packets held */
    u8 ucRsLastIdx;      /* highest j held */
    u8 bRsAnchored;      /* the group's place is known: udwReadIdx holds usRsBaseSeq */
    u8 bRsNoRegion;      /* the group's data left before the mode was known */
    u16 usRsBaseSeq;     /* wire number of the anchored group's first data packet */
    u8 bRsStartExact;    /* the ring starts right after an anchored group's check packets */
    u8 ucRsRes;
    /* STND group values from its check packets */
    u16 usStndMask;      /* mask in use */
    u16 usStndPrevMask;  /* mask of the group before */
    u8 ucStndDataCnt;    /* data packets of the group */
    u8 ucStndMatIdx;     /* index of the loaded matrix */
    u8 ucStndVirtNum;    /* virtual rows of the loaded matrix */
    u8 bStndNewMat;      /* a matrix was received in band */
    u8 ucStndChkHeld;
    u8 ucStndLastIdx;    /* highest check index held */
    u8 aucStndRes[2];
    u8 aucWork[EC_RS_WORK_LEN];
} EC_DEC_RING_S;

/* H.263 TND group of a decoder channel (its packets are in astH263Tnd). */
typedef struct {
    u8 bOpen;           /* a group is held */
    u8 ucGroup;         /* group number 0..7 */
    u8 ucMat;           /* matrix index 0..11 */
    u8 bMark;           /* a packet of the group carried the marker bit */
    u8 bDataCntKnown;   /* ucDataCnt came from a check packet */
    u8 ucDataCnt;       /* data packets of the group */
    u8 bChkSeen;        /* a check packet of the group arrived */
    u8 ucHighChk;       /* highest check position received */
    u32 udwLostCnt;     /* packets of the group lost so far */
    u32 udwExtGap;      /* packets lost before position 0 (two's complement) */
    u32 udwOwed;        /* output mode 0: lost check packets of the last group */
} EC_DEC_H263_TND_S;

typedef struct {
    tagEcDecInitParams stInit;
    /* sequence state */
    u8 bInSeqSeen;
    u8 ucOutPt;
    u16 usPreSeq;
    u32 udwPreTs;
    u16 usNextOutSeq;
    u16 usRes;
    u32 udwOutTs;
    i32 sdwPendOutMode;     /* -1 none */
    u16 uwEcType;           /* H264_EC_TYPE_ENUM; H.263: of the last packet */
    u8 bFragSeen;           /* FU seen while no EC type was known */
    u8 bStaleRun;           /* the last packet was far behind; usStaleNext follows it */
    u16 usStaleNext;
    u16 usRes2;
    EC_DEC_HD_STORE_S stHd;
    tagEcDecTndPktItem astH263Tnd[EC_H263_TND_ITEMS];
    EC_DEC_TND_S stTnd;
    EC_DEC_RING_S stRing;
    tagEcDecStatus stStat;  /* counters; the init fields are filled on request */
    u8 *pucAssembly;        /* record 2 */
    u8 *pucWorkBuf;         /* record 2 + EC_WORK_BUF_OFFSET */
    EcTraceFn pfnTrace;
    u32 TraceLevel;
    EcCacheFn pfnCacheCopyback;
    EcCacheFn pfnCacheInvalidate;
    EcDecGetFreeRtpBufFn pfnGetFreeRtpBuf;
    EcDecRtnFreeRtpBufFn pfnRtnFreeRtpBuf;
    EcDecSndFullRtpBufFn pfnSndFullRtpBuf;
    EC_DEC_H263_TND_S stH263Tnd;
} tagEcDecMgnt;

/* One packet slot of the encoder. */
typedef struct {
    u8 *pucBuf;
    u32 udwLen;
} EC_ENC_SLOT_S;

/* H.263 TND group of an encoder channel: data packets held in astData
 * (count udwGroupPktCnt), check rows in astCheck (udwLen = longest L). */
typedef struct {
    u32 audwChkSum[8];  /* sum of the covered lengths per check row */
    u32 udwPos;         /* position of the next data packet */
    u32 udwSkip;        /* groups since the last protected one */
    u16 usCounter;      /* data packet counter of the channel */
    u8 ucMat;           /* matrix of the current group */
    u8 bProtected;      /* the current frame is protected */
    u8 bSeen;           /* a packet has been taken since the last clear */
    u8 aucRes[3];
} EC_ENC_H263_S;

typedef struct {
    tagEcEncInitParams stInit;     /* active values */
    tagEcEncInitParams stStaged;   /* staged by control, applied at a group boundary */
    u32 udwParamsChange;           /* mask of the staged values */
    u8 ucEcType;
    u8 bNeedConfig;
    u16 usNextOutSeq;
    u16 usPreSeq;
    u8 bInSeqSeen;
    u8 ucRes;
    /* current group */
    u32 udwGroupNo;
    u32 udwGroupPktNum;            /* packets per group */
    u32 udwGroupPktCnt;
    u32 udwGroupDataCnt;
    u32 udwFrmCnt;
    u32 udwPreRefType;
    u32 udwLastMark;
    u32 udwLastTs;
    u32 udwCheckNum;
    u32 udwSndMask;
    /* RS parameters (current set, check number rounded up to even) */
    u32 udwRsDataNum;
    u32 udwRsChkNum;
    u32 udwRsGroupPktNum;
    u32 udwIsOdd;
    u8 aucRsGenPoly[16];
    /* open RS group: check slots' code words, header values of its checks */
    EcRsEncGroup stRsGroup;
    u8 aucRsRtpTmpl[12];           /* RTP header of the group's latest data packet */
    u8 bRsFrameEnd;
    u8 ucRsNalRefIdc;
    u8 bRsPreKey;                  /* the previous packet was a key packet */
    u8 bRsGroupOpen;               /* check slots hold the open group's buffers */
    /* STND and TND: XOR check slots beside astCheck (parity length in its udwLen) */
    u32 audwXorLenPar[EC_ENC_CHECK_SLOTS];  /* STND length parity, TND sum of lengths */
    u8 aucXorMarkPar[EC_ENC_CHECK_SLOTS];   /* STND marker parity */
    u8 aucXorRtpHdr[12];           /* RTP header of the latest data packet */
    u8 bXorGroupMark;              /* the group's last data packet had the marker */
    u8 bXorPreKey;                 /* the previous packet was an IDR or parameter set */
    u8 aucTndChkByte[EC_ENC_DATA_SLOTS];
    u32 udwTndSkipCnt;
    u32 udwTndMatNo;               /* matrix of the open TND group */
    EC_ENC_SLOT_S astCheck[EC_ENC_CHECK_SLOTS];
    EC_ENC_SLOT_S astData[EC_ENC_DATA_SLOTS];
    u32 udwDataWrIdx;
    u32 udwDataCnt;
    u8 aucDataFlag[EC_ENC_DATA_SLOTS];
    u8 aucH263TndTrailer[16];
    /* five-frame byte window */
    i32 asdwFrmDByts[EC_ENC_FRAME_WINDOW];
    i32 asdwFrmCByts[EC_ENC_FRAME_WINDOW];
    u32 udwFrmWinIdx;
    i32 sdwCurFrmDByts;
    i32 sdwCurFrmCByts;
    tagEcEncStatus stStat;         /* counters */
    u8 aucWork[2048];
    EcTraceFn pfnTrace;
    u32 TraceLevel;
    EcCacheFn pfnCacheCopyback;
    EcCacheFn pfnCacheInvalidate;
    EcEncGetFreeRtpBufFn pfnGetFreeRtpBuf;
    EcEncSndFullRtpBufFn pfnSndFullRtpBuf;
    EC_ENC_H263_S stH263;
} tagEcEncMgnt;

/* Visible to the library's own tests (the export map keeps them in). */
#pragma GCC visibility push(default)

/* vid_ec_dec.cpp, vid_ec_enc.cpp */
/* Checks the caller's memory table against the sizes asked for; returns 0 or
 * the low half of a code (0x10, 0x12..0x15) for the interface's prefix. */
u32 EcCheckMemTab(const void *handle, const void *params, const TagVidEcMemRec *memTab, u32 count,
                  const u32 *sizes, u32 n);
tagEcDecMgnt *EcDecMgntOf(void *handle);
/* Writes the RTP sequence number. */
void EcSetRtpSeq(u8 *rtp, u16 seq);
u16 EcGetRtpSeq(const u8 *rtp);
u32 EcGetRtpTs(const u8 *rtp);
/* Hands a packet on with sequence next-output + gap (next-output advances);
 * the flag is 1 while the channel has an EC type. */
void EcDecHandOn(tagEcDecMgnt *m, u8 *rtp, u32 len, u32 gap);
/* Gives a buffer back unused and counts it. */
void EcDecGiveBack(tagEcDecMgnt *m, u8 *rtp, u32 len);
/* A whole 2048-byte buffer from the pool, or null (a shorter one goes
 * back); *got and *size report what the pool said. */
u8 *EcDecGetFullBuf(tagEcDecMgnt *m, u32 *got, u32 *size);
/* Gives a malformed check packet back, counted; returns rc. */
u32 EcDecRefuseCheck(tagEcDecMgnt *m, tagEcDecTndPktItem *item, u32 rc);
/* Closes the mode state of the channel (reset, switch-off). */
u32 EcDecCloseMode(void *handle);
/* Resets a packet item to empty. */
void EcDecResetItem(tagEcDecTndPktItem *item);

/* ec_dec_h264.cpp */
u32 EcDecH264Process(void *handle, u8 *rtp, u32 len);
u32 EcDecH264CheckHDPkt(void *handle, tagEcDecTndPktItem *item);
u32 EcDecH264ClearHDPkt(tagEcDecMgnt *m);
u32 EcDecH264RbspToEbsp(void *handle, u8 *dst, const u8 *src, u32 len, i32 room);
u32 EcDecH264StndRsInit(void *handle, H264_EC_TYPE_ENUM type);
u32 EcDecH264StndRsDealDataPkt(void *handle, tagEcDecTndPktItem *item, H264_EC_TYPE_ENUM type);
u32 EcDecH264STNDSearchDataPktPos(void *handle, u32 *first);
/* 1 when a data packet carries its group's end mark (the R bit of an FU-A,
 * nal_ref_idc 1, or for RS H.265 the layer id 63). */
u8 EcDecH264GroupEndMark(const tagEcDecMgnt *m, const tagEcDecTndPktItem *item, H264_EC_TYPE_ENUM type);
/* Hands the ring's held data packets of the group on in order and gives the
 * check packets back (the common part of the STND and RS clears). */
void EcDecH264StndRsHandOnGroup(tagEcDecMgnt *m);

/* ec_fua_merge.cpp: the trace texts of the mode whose ring is output. */
typedef struct {
    const char *pcSliceLost; /* a slice with a loss inside, dropped */
    const char *pcFirstS;    /* a fragment without its start, dropped */
    const char *pcMergeLen;  /* a slice too long for one buffer */
    const char *pcLost;      /* a merged slice with losses before it */
    const char *pcLeft;      /* an open slice kept for the next group */
    const char *pcStill;     /* an open slice sent on at a final output */
} EcDecMergeTexts;
/* Mode-0 output of the prepared ring from the kept slice (if any) to the
 * write index; with FU merging a slice's fragments leave as one packet, a
 * slice with a loss or without its start is dropped (holes kept), and an
 * open slice stays for the next group unless `final`. Counts the packets
 * sent in *sndCnt; returns the holes after the last one. */
u32 EcDecH264OutRing(tagEcDecMgnt *m, u32 final, const EcDecMergeTexts &t, u32 *sndCnt);
/* Slots held by a kept slice (before udwReadIdx). */
u32 EcDecH264KeptCount(const EC_DEC_RING_S &r);
/* Sends a kept slice's fragments on as they are; returns its trailing holes. */
u32 EcDecH264FlushKept(tagEcDecMgnt *m, u32 *sndCnt);

/* Mode steps of the H.264 TND, STND and RS decoders (their own files). */
u32 EcDecH264TNDDealVerifyPkt(void *handle, tagEcDecTndPktItem *item);
u32 EcDecH264TNDDealDataPkt(void *handle, tagEcDecTndPktItem *item);
/* Recovers what the group allows, hands it on and re-initialises the group. */
u32 EcDecH264TNDClose(void *handle);
u32 EcDecH264TNDRecover(void *handle);
u32 EcDecH264TNDClear(void *handle, u8 frameEnded);
u32 EcDecH264TNDInit(void *handle);
/* Output mode 1: rebuilds the lost check packet at position q. */
u32 EcDecH264TNDReCreateChkPkt(void *handle, u32 q);
u32 EcDecH264STNDDealVerifyPkt(void *handle, tagEcDecTndPktItem *item);
u32 EcDecH264STNDDealNewMatrix(void *handle, tagEcDecTndPktItem *item);
u32 EcDecH264StndRecover(void *handle);
/* Counts a group's losses (data lost now in the ring, check packets of the
 * mask not received) into the loss or pre-receive table. */
u32 EcDecH264STNDRecoverInfo(void *handle, u32 first, u32 lostData, u32 isPreRecv);
u32 EcDecH264StndClear(void *handle, u32 final);
/* Output mode 1: the group leaves as sent, lost check packets rebuilt. */
u32 EcDecH264STNDClearMode1(void *handle);
u32 EcDecH264STNDReCreateChkPkt(void *handle, u32 j);
/* Check packets of the group lost at its end, by which a data packet's gap
 * shrinks when it closes the group (afterLastData: the last data packet was
 * seen rather than check packets). */
u32 EcDecH264StndCheckTail(void *handle, u32 afterLastData);
u32 EcDecH264RsCheckTail(void *handle);
/* One RS check packet; `fresh`: the channel took RS from this packet on. */
u32 EcDecH264RsDealVerifyPkt(void *handle, tagEcDecTndPktItem *item, bool fresh);
u32 EcDecH264RsRecover(void *handle);
u32 EcDecH264RsClear(void *handle, u32 final);
u32 EcDecH264RSClearMode1(void *handle);
u32 EcDecH264RsChkPackaging(void *handle);
u32 EcDecH264RsDecoding(void *handle, u8 **symbols, i32 n, u32 len, i32 twoT, i32 *lostPos, u32 maxLost,
                         u32 *lostMask);
/* H.263 decoder (HD parity and TND). */
u32 EcDecH263Process(void *handle, u8 *rtp, u32 len);
/* Hands on the held TND group and HD store (close, reset, switch-off). */
void EcDecH263Close(void *handle);
u32 EcDecH263CheckHDPkt(void *handle, tagEcDecTndPktItem *item);
u32 EcDecH263ClearHDPkt(tagEcDecMgnt *m);
u32 EcDecH263TndDealPkt(void *handle, u8 *rtp, u32 len, u32 lost);
u32 EcDecH263TNDRecover(void *handle);
u32 EcDecH263TNDClear(void *handle, u8 frameEnded);
u32 EcDecH263TNDClearMode1(void *handle, u8 frameEnded);
u32 EcDecH263TNDReCreateChkPkt(void *handle, u32 mat, i32 *lastCheckPos);
u32 EcDecH263TNDInit(void *handle);

/* vid_ec_enc.cpp */
tagEcEncMgnt *EcEncMgntOf(void *handle);
void EcEncReInitChn(void *handle);
/* Takes the oldest held data packet off the ring. */
EC_ENC_SLOT_S EcEncRingPop(tagEcEncMgnt *m);
/* Gives back what is still held after a group closed, each consuming an
 * output number so the receiver sees the hole. */
void EcEncGiveBackLeftovers(tagEcEncMgnt *m, const char *text);
/* The process steps' handle, check word and packet checks (nullText null:
 * no packet to check); 0 or the code. */
u32 EcEncCheckProcessArgs(void *handle, const u8 *rtp, const char *checkText, const char *nullText);
/* Sends a packet on unprotected with the next output sequence number. */
u32 EcEncPassOn(tagEcEncMgnt *m, u8 *rtp, u32 len);
u32 EcEncConfigParams(void *handle, u32 needConfig);

/* Mode steps of the encoders (their own files). */
u32 EcEncH263Process(void *handle, u8 *rtp, u32 len);
u32 EcEncH264TndProcess(void *handle, u8 *rtp, u32 len);
u32 EcEncH264STndProcess(void *handle, u8 *rtp, u32 len);
u32 EcEncH264RsProcess(void *handle, u8 *rtp, u32 len, u32 refType);
void EcEncH264RsRefMode(void *handle, u32 refType);
u32 EcEncH264RsGenPoly(void *handle);
u32 EcEncH264RsChkPktAndSndDataPkt(void *handle, u32 closeGroup);
u32 EcEncH264RsSndChkPkts(void *handle);
void EcEncH264RsInitClear(void *handle);
void EcEncH263Clear(void *handle);
/* Flush the held H.263 group unprotected (the first applies staged values). */
void EcEncH263TndPktsClear(void *handle);
void EcEncH263TndPktsInitClear(void *handle);
u32 EcEncH264TndPktsClear(void *handle);
u32 EcEncH264TndPktsInitClear(void *handle);
u32 EcEncH264TndRbspToEbsp(void *handle, u8 *dst, const u8 *src, u32 len, i32 max);
/* Codes one held packet at its group position into the check slots. */
u32 EcEncH264TndCheckPacket(void *handle, const u8 *rtp, u32 len, u32 pos, u32 mat);
/* Sends held packets [from, from + n) as one group, after its check
 * packets when withChecks. */
u32 EcEncH264TndSendGroupPkts(void *handle, u32 from, u32 n, u32 mat, bool withChecks);
/* Writes a TND check NAL unit (SEI 169) around the L parity bytes at
 * nal + 10 and escapes it in place through `stage`; its length, 0 when it
 * does not fit. */
u32 EcTndChkNalWrite(u8 *nal, u32 room, u8 *stage, u32 stageLen, u32 L, const u8 *chkBytes, u32 n, u32 lenSum,
                     u32 pos, u32 mat, u32 group);
/* The TND matrix of an index 0..8, null above. */
const EC_TND_MAT_S *EcH264TndMat(u32 index);
void EcEncH264STndClear(void *handle);
void EcEncH264STndInitClear(void *handle);
/* Sends the held pieces up to the group's last (1 when it was reached). */
u32 EcEncH264STndChkPktAndSndDataPkt(void *handle, u32 forceEnd);
/* Sends the group's check packets; the number sent. */
u32 EcEncH264STndSndChkPkts(void *handle);
/* Writes an escaped STND check NAL unit (SEI 170) of L parity bytes and
 * the trailer fields through `stage`; the unit's length, 0 when it does not
 * fit. */
u32 EcStndChkNalWrite(u8 *out, u32 room, u8 *stage, u32 stageLen, const u8 *parity, u32 L, u32 word, u32 mask,
                      u32 lenPar, u32 count);
/* The sender's STND matrix of an index 0..15 (k = m = 0 above 12), null
 * above 15; the decoder loads the same rows. */
const EC_STND_MAT_S *EcEncH264GetSTndMat(u32 index);
void EcEncH264RsClear(void *handle);
/* STND band table row of a video band, and the group packet number after
 * the matrix saturation. */
u32 EcEncStndBandRow(u32 band);
u32 EcEncSaturateGroup(u32 groupPktNum, u32 sat);
/* Fills aucRsGenPoly for 2t check packets. */
void EcEncRsGenPoly(tagEcEncMgnt *m, u32 checkNum);
/* Group packet number and check number of an STND matrix (0 when none). */
void EcEncStndMatrix(u32 matIdx, u32 *groupPktNum, u32 *checkNum);

/* ec_fua_cut.cpp */
u32 VidCutRfc3984FuAPkt(void *handle, u8 *rtp, u32 len);
u32 VidRfc3984FragUnitA(void *handle, u8 *rtp, u32 len);

#pragma GCC visibility pop

#endif
