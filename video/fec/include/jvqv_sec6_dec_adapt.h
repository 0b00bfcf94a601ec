/*
 * The Sec6 receiver: one per video receive channel (g_sec6decoders). It
 * forwards data packets as soon as their order allows, holds what follows a
 * gap and the check packets, rebuilds lost data packets with the sec7 matrix
 * decoder over a window of groups and renumbers its output without the check
 * packets. Buffers come and go through the three callbacks the channel
 * control registers. No lock inside: the caller serialises every call.
 */
#ifndef JVQV_SEC6_DEC_ADAPT_H
#define JVQV_SEC6_DEC_ADAPT_H

#include <memory>

#include "jvq_rers_decoder.h"
#include "nuvi_base.h"
#include "sec6_common.h"

constexpr u32 SEC6_DEC_DATA_SLOTS = 100;
constexpr u32 SEC6_DEC_CHECK_SLOTS = 25;
constexpr u32 SEC6_DEC_COPY_BLOCK = 2048;
constexpr u32 SEC6_DEC_MIN_RTP = 13;
constexpr u32 SEC6_DEC_MAX_RTP = 1500;
constexpr u32 SEC6_DEC_HEADERS = 10;
constexpr u32 SEC6_DEC_IFRAME_HEADER = 9;
constexpr u32 SEC6_DEC_HEADER_BYTES = 100;
constexpr u32 SEC6_DEC_CHANNELS = 50;
/* Blocks per frame of the code: 24 information, then 24 parity. */
constexpr u32 SEC6_DEC_CODE_K = 24;
constexpr u32 SEC6_DEC_CODE_R = 24;
/* Result of Sec6SetRtpBufFunc when the Sec6 trace refuses the function. */
constexpr u32 SEC6_DEC_ERR_TRACE = 0x80100006u;

struct TagJvqvSec6DecPkgItem {
    u8 *pucRtpMount;   /* the buffer as received; the receiver's once stored */
    u32 rtpLen;
    u8 *pucRtpCopy;    /* copy in the slot's copy block (data packets) */
    u16 usSeqNo;
    u8 naluType;
    u32 timeStamp;
    u8 seiPldTyp;
    u32 groupNo;
    u32 groupCheckSeq;
    u32 preGroupDataNum;
    u32 preGroupCheckNum;
    u8 windowSize;
    u32 windowFirstSN;
    u32 windowLastSN;
    u32 sendDataNum;
    u32 sendCheckNum;
};

struct TagJvqvSec6DecCtrl {
    u32 isOpenFlag;
    u32 protocol;
};

struct TagJvqvSec6DecMgnt {
    TagJvqvSec6DecPkgItem dataSlot[SEC6_DEC_DATA_SLOTS];
    TagJvqvSec6DecPkgItem checkSlot[SEC6_DEC_CHECK_SLOTS];
    u16 lastSn;
    i32 lastChkPosition;
    u32 recoverFail;
    u32 FailToReset;
    u32 isPrePktCheck;     /* 2 nothing stored since a reset, 1 check, 0 data */
    i32 preDecGroupNo;
    u32 InThisGroup;
    i32 writeIdx;
    i32 sendIndex;
    i32 cacheHeaderIdx;
    u32 groupResetFlag;
    u32 freeHanCheckNum;
    u8 cacheHeader[SEC6_DEC_HEADERS][SEC6_DEC_HEADER_BYTES];
    u32 cacheHeaderLen[SEC6_DEC_HEADERS];
    u32 cacheDataNum[SEC6_DEC_HEADERS - 1];
    u32 cacheCheckNum[SEC6_DEC_HEADERS - 1];
    /* From here to lastIdrSeqNo: kept by the flush. */
    TagJvqvSec6DecCtrl decCtrl; /* protocol is read through decCtrl.protocol */
    u32 chanNo;
    u16 upreRecSeqNum;
    u16 preSendSeq;
    u16 preSendRealSeq;
    u16 nextSendRealSeq;
    u16 windowSize;
    u32 baseTimeStamp;
    u32 paramSetCnt;
    u32 chkPktSeen;
    u32 lastIdrSeqNo;
};

struct JvqvSec6DecAdaptParams {
    Jvq_v_sec7_decoder_params_t decParams;
    u32 TSnow;
    u16 chanNo;
    u32 protocol;
};

typedef u32 (*Sec6DecGetBufFn)(u32 chanNo, u8 **buf, u32 *len);
typedef u32 (*Sec6DecRetBufFn)(u32 chanNo, u8 *buf, u32 len);
typedef u32 (*Sec6DecSendFn)(u32 chanNo, u8 *buf, u32 len, u32 flag);

struct TagSec6DecCallBackFuncs {
    Sec6DecGetBufFn getDecRtpBuf;
    Sec6DecRetBufFn retDecRtpBuf;
    Sec6DecSendFn sendRtpPkg; /* takes the buffer over whatever it returns */
    Sec6TraceFn traceFunc;
};

struct TagJvqvSec6StatusInfo {
    u32 chanNo;
    u32 protocol;
    u8 WindowSize;
    u8 ReturnShift;
    u8 OriginalCount;
    u8 RecoveryCount;
    u16 BlockBytes;
    u8 MAXRecoveryCount;
    u8 MAXOriginalCount;
    u8 uiRecvcheckPktNum;
    u8 uiRecvdataPktNum;
    u32 TSnow;
    u32 recoverFail;
    u32 FailToReset;
    u32 chanNoMgnt;
    u32 protocolMgnt;
    u32 isInitialed;
    u16 upreRecSeqNum;
    u16 preSendSeq;
    u16 preSendRealSeq;
    u16 nextSendRealSeq;
    u16 windowSize;
    u16 lastSn;
    i32 writeIdx;
    i32 lastChkPosition;
    i32 preDecGroupNo;
    i32 sendIndex;
    i32 HeaderIdx;
};

struct TagJvqvSec6WindowInfo {
    u32 windowSize;
    u32 groupNum;
    u32 windowFirstSN;
    u32 windowLastSN;
    u32 recvChkPkgNum;
    u32 recvDataPkgNum;
    i32 lastPktNum;  /* -1 for a window built for the previous group */
    u32 chanNum;
    u32 sendDataNum;
    u32 sendCheckNum;
    i32 dataBeginIdx;
    i32 dataEndIdx;
    i32 checkBeginIdx;
    i32 checkEndIdx;
    u32 headerStored;
};

struct TagJvqvSec6DecFeedBackParams {
    u32 canRecoverData;
    u32 canRecoverLen;
    u16 popDataNum;
    u16 popLenNum;
    i32 popDataRow;  /* newest row the data output filled */
    i32 popLenRow;
    u8 shiftedData[JVQ_SEC7_OUT_ROWS][JVQ_SEC7_OUT_ROW_BLOCKS][JVQ_SEC7_DATA_CELL];
    u8 shiftedLen[JVQ_SEC7_OUT_ROWS][JVQ_SEC7_OUT_ROW_BLOCKS][JVQ_SEC7_DATA_CELL];
    RedSN dataPopSn[JVQ_SEC7_OUT_ROWS];
    RedSN lenPopSn[JVQ_SEC7_OUT_ROWS];
};

struct TagJvqvSec6InsertJbParam {
    u16 usSeq;
    u32 timeStamp;  /* network byte order */
    u32 mark;
    u32 dataLen;
    const u8 *pucData;
    u32 reserved;
    u32 sendDataNum;
    u32 sendCheckNum;
    u32 cacheHeaderIdx;
};

/* diffUits of a time stamp against the base, and its inverse (a result of
 * 0xFFFFFFFF becomes 0). */
NUVI_API u32 Sec6DiffUits(u32 ts, u32 base);
NUVI_API u32 Sec6TimeFromDiffUits(u32 base, u32 diffUits);

class NUVI_API JvqvSec6DecAdapt {
public:
    JvqvSec6DecAdapt();
    virtual ~JvqvSec6DecAdapt();
    JvqvSec6DecAdapt(const JvqvSec6DecAdapt &) = delete;
    JvqvSec6DecAdapt &operator=(const JvqvSec6DecAdapt &) = delete;

    u32 Sec6SetRtpBufFunc(const TagSec6DecCallBackFuncs *callBackFuncs);
    u32 Sec6DecChannelInit(const JvqvSec6DecAdaptParams *params);
    /* 0: the receiver took the buffer over; 1: the caller frees it. */
    u32 Sec6RtpPackRecover(u8 *rtp, u32 len);
    void Sec6DecSetOpenFlag(u32 flag);
    void Sec6DecProtoChangeProc(u32 protocol);
    void Sec6SetPreSendRealSeq(u32 seq);
    void Sec6DecGetStatus(TagJvqvSec6StatusInfo *info);
    u32 Sec6DecChannelDelete();
    /* Flush: held data packets out in ring order, check packets back. */
    u32 Sec6RtpPackRecoverClear();
    u32 Sec6DecReset(u32 windowSize);
    /* Group recovery of the group a check packet (or a record built for the
     * previous group) belongs to; 0 when decoded and output. */
    u32 Sec6GroupChangeRecover(const TagJvqvSec6DecPkgItem *record);

private:
    friend struct JvqvSec6DecAdaptTestPeer;

    /* intake */
    u32 Sec6GetRtpPackInfo(u8 *rtp, u32 len, TagJvqvSec6DecPkgItem *item);
    u32 Sec6ProcIFrame(TagJvqvSec6DecPkgItem *item, u32 *isIFrame);
    u32 Sec6JudgeIFrame(u32 naluType);
    u32 Sec6IsPacsiIFrame(const TagJvqvSec6DecPkgItem *item);
    u32 Sec6IFrameClear();
    u32 Sec6PacsiIFrameClear();
    u32 Sec6RtpPackRecoverProc(TagJvqvSec6DecPkgItem *item);
    u32 Sec6RtpDealDataPkg(TagJvqvSec6DecPkgItem *item);
    u32 Sec6RtpDealVerifyPkg(TagJvqvSec6DecPkgItem *item);
    u32 Sec6RtpVerifyPkgAnalysis(TagJvqvSec6DecPkgItem *item);
    u32 getRtpRsExt(TagJvqvSec6DecPkgItem *item);
    u32 Sec6RecoverDoAdapt(u32 kind, const TagJvqvSec6DecPkgItem *record);
    u32 Sec6mounPktInfo(TagJvqvSec6DecPkgItem *item);
    u32 mountChkPktInfo(TagJvqvSec6DecPkgItem *item);
    u32 mountDataPktInfo(TagJvqvSec6DecPkgItem *item);
    u32 Sec6FindWritePositionAndSetGap(const TagJvqvSec6DecPkgItem *item, i32 *pos, u32 *behind);
    void OneFramePerSecondAndItsIFrame(const TagJvqvSec6DecPkgItem *item, i32 pos);
    void AdaptNoSei(const TagJvqvSec6DecPkgItem *item, i32 pos);
    u32 sendDataPktWhenOpenFlagClose(u8 *rtp, u32 len);
    bool IsSeiPacket(const TagJvqvSec6DecPkgItem *item) const;
    /* Where a packet stands to the input sequence (SeqStep of the .cpp). */
    u32 Sec6SeqStep(const TagJvqvSec6DecPkgItem *item);
    u32 NalTypeOf(const u8 *rtp, u32 len) const;

    /* state and control */
    void sendMoutedDataPkt(i32 pos);
    u32 Sec6FreeHanData(u32 begin, u32 end);
    u32 Sec6FreeHanCheck(i32 begin, u32 end);
    u32 Sec6FreeOneHanData(u32 slot);
    u32 ReturnBuf(u8 *buf, u32 len);
    void ClearMgntKeepingRun();
    u16 NextAfterHeldChecks() const;

    /* group recovery */
    i32 caculateNumToDec(const TagJvqvSec6DecPkgItem *record);
    void Sec6CheckResetGroup(i32 preGroup, u32 groupNo);
    u32 adaptDecDataAndLenParam(const TagJvqvSec6DecPkgItem *record, TagJvqvSec6WindowInfo *window, i32 index);
    void sumOutRecieveDataAndChkNum(TagJvqvSec6WindowInfo *window);
    /* 0 decoded, 1 failed, 2 nothing to decode (the window's data is out). */
    u32 Sec6DecDataAndLen(TagJvqvSec6WindowInfo *window, TagJvqvSec6DecFeedBackParams *feedback);
    u32 Sec6DecAfter(TagJvqvSec6DecFeedBackParams *feedback, TagJvqvSec6WindowInfo *window);
    u32 Sec6DecRecover(TagJvqvSec6DecFeedBackParams *feedback, TagJvqvSec6WindowInfo *window);
    u32 Sec6DecRecoverDo(TagJvqvSec6DecFeedBackParams *feedback, i32 row, u32 index, TagJvqvSec6WindowInfo *window,
                         u32 headerIdx);
    u32 Sec6SendRecoverDataAdapt(const TagJvqvSec6InsertJbParam *insert);
    u32 storeRtpHead(TagJvqvSec6WindowInfo *window, const u8 *rtp, u32 headLen);
    void PopHeaderCache(u32 n);

public:
    u32 isInitialed = 0;

private:
    Sec6DecGetBufFn m_getRtpBufCallBack = nullptr;
    Sec6DecRetBufFn m_retRtpBufCallBack = nullptr;
    Sec6DecSendFn m_sendRtpPkgCallBack = nullptr;
    u8 *m_cirBufOrigin = nullptr;
    u8 *m_cirBuf[SEC6_DEC_DATA_SLOTS] = {};
    TagJvqvSec6DecMgnt m_sec6DecMgnt{};
    JvqvSec6DecAdaptParams m_createParams{};
    std::unique_ptr<JvqRersDecoder> m_integreteRersDecoder;
    u32 m_isNotFirstInSec6 = 0;
    /* Frames the decoder has taken since its last reset: a window's parity
     * also covers the WS - 1 groups before it. */
    u32 m_decodedSinceReset = 0;
    /* The input sequence: the last packet taken, and a run of packets far
     * behind it (the next one it expects). */
    u32 m_inSeqSeen = 0;
    u16 m_lastInSeq = 0;
    u16 m_staleNext = 0;
    u32 m_staleRun = 0;
    /* Reused by every group recovery of this receiver. */
    std::unique_ptr<TagJvqvSec6DecFeedBackParams> m_feedback;
};

/* The receivers of the 50 receive channels. */
NUVI_API extern JvqvSec6DecAdapt g_sec6decoders[SEC6_DEC_CHANNELS];

#endif
