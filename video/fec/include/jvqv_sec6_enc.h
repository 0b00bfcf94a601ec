/*
 * The Sec6 FEC sender of one H.264/H.265 send channel. Closed, it renumbers
 * each packet onto the channel's running sequence and sends it. Open, it
 * holds the data packets of a group, has the sec7 matrix encoder compute
 * check rows over the group and the groups before it in the window, and
 * sends the data packets followed by the group's SEI check packets on one
 * continuous sequence. Packets come and go through the owner's two buffer
 * callbacks. No lock of its own: the owner serialises every call.
 */
#ifndef JVQV_SEC6_ENC_H
#define JVQV_SEC6_ENC_H

#include "jvq_rers_encoder.h"
#include "nuvi_base.h"
#include "sec6_common.h"

/* Results besides 0 (success) and 1 (refused or failed). */
#define SEC6_ENC_ERR_NULL_INIT 0x80100000u
#define SEC6_ENC_ERR_NULL_TRACE 0x80100001u
#define SEC6_ENC_ERR_INIT_PARAM 0x80100002u
#define SEC6_ENC_ERR_INIT_COPY 0x80100003u
#define SEC6_ENC_ERR_SET_TRACE 0x80100006u
/* DoSec6Enc: the group was flushed without check packets, window reset. */
#define SEC6_ENC_STEP_FAILED 2u

constexpr u32 SEC6_ENC_CHANNELS = 12;
constexpr u32 SEC6_ENC_PARAM_SETS = 6;
/* Limits of one parameter set: the matrix code has 24 + 24 rows. */
constexpr u32 SEC6_ENC_MAX_DATA_NUM = 24;
constexpr u32 SEC6_ENC_MAX_CHK_NUM = 24;
constexpr u32 SEC6_ENC_MAX_CUT_LEN = 1500;
constexpr u32 SEC6_ENC_MAX_WINDOW = 5;
constexpr u32 SEC6_ENC_SLOTS = 256;
constexpr u32 SEC6_ENC_BROTHERS = 5;
/* Packets the sender takes, and the bytes of a buffer it codes in. */
constexpr u32 SEC6_ENC_MIN_PKT_LEN = 13;
constexpr u32 SEC6_ENC_MAX_PKT_LEN = 1500;
constexpr u32 SEC6_ENC_BUF_REQ_LEN = 2048;
constexpr u32 SEC6_ENC_SEI_HEAD_BUF = 4100;
/* Group information, length parity, data count and stop byte. */
constexpr u32 SEC6_ENC_CHK_TAIL = 12;
constexpr u32 SEC6_ENC_BLOCK_TRAILER = 5;
constexpr u32 SEC6_ENC_GROUP_NO_MASK = 0xFFFu;
constexpr u32 SEC6_ENC_NO_BASE_TS = 0xFFFFFFFFu;

enum Sec6EncProto : u32 {
    SEC6_ENC_PROTO_H264 = 1,
    SEC6_ENC_PROTO_H265 = 2,
};

/* Frame reference type of a packet; the send path passes 5. */
enum Sec6FrmRef : u32 {
    SEC6_FRM_REF_0 = 0,
    SEC6_FRM_REF_1 = 1,
    SEC6_FRM_REF_2 = 2,
    SEC6_FRM_REF_3 = 3,
    SEC6_FRM_REF_4 = 4,
    SEC6_FRM_REF_DEFAULT = 5,
};

struct TagSec6EncInitialParam {
    u32 udwChanNo;  /* first argument of both callbacks and of every trace line */
    u32 windowSize; /* 1..5 */
    u32 encProto;   /* Sec6EncProto */
    Sec6TraceFn trace; /* must not be null */
};

struct TagSec6EncControlParam {
    u32 isOpenFlag;
    u32 refType;      /* carried into the status only */
    u32 multiFrm;     /* 0: groups end by count; n: also at the n-th frame end */
    u32 sliceCutFlag; /* carried into the status only */
    u32 dataNum[SEC6_ENC_PARAM_SETS];
    u32 chkNum[SEC6_ENC_PARAM_SETS]; /* used rounded up to even */
    u32 cutLen[SEC6_ENC_PARAM_SETS]; /* carried into the status only */
};
static_assert(sizeof(TagSec6EncControlParam) == 22 * 4, "22 words");

struct TagJvqvSec6EncStatusParam {
    u32 udwChanNo;
    u32 isInitalFlag;
    u32 isOpenFlag;
    u32 prePktsDByts;
    u32 prePktsCByts;
    u32 refType;
    u32 sliceCutFlag;
    u32 dataNum;
    u32 chkNum;
    u32 cutLen;
    u32 isOdd;
    u32 multiFrm;
    u32 preFrmDByts;
    u32 preFrmCByts;
    u32 bytesListIdx;
    u32 sec6BufSnd;
    u32 curGrpPktCnt;
    u32 nalRefIdc;
    u32 frmCnt;
    u32 rtpBufPktNum;
    u32 isGroupEnd;
    u32 lastGroupMark;
    u32 isPreIdrFrame;
    u32 preMarker;
    u32 preTimeStamp;
    u32 lastChkNum;
    u32 lastDataNum;
    u32 frameCntFor;
    u32 realChkPktNum;
};
static_assert(sizeof(TagJvqvSec6EncStatusParam) == 29 * 4, "29 words");

/* Stores a buffer in *buffer (or leaves it null); *length goes in as 2048
 * and comes back as the buffer's size. The result is not read. */
typedef u32 (*Sec6GetFreeRtpBufFn)(u32 chanNo, void **buffer, int *length);
/* Sends length bytes and takes the buffer back; length 0 takes it unsent. */
typedef u32 (*Sec6SendFullRtpBufFn)(u32 chanNo, void *buffer, int length);

class NUVI_API JvqvSec6EncAdapt {
public:
    JvqvSec6EncAdapt();
    ~JvqvSec6EncAdapt();
    JvqvSec6EncAdapt(const JvqvSec6EncAdapt &) = delete;
    JvqvSec6EncAdapt &operator=(const JvqvSec6EncAdapt &) = delete;

    u32 InitSec6Enc(const TagSec6EncInitialParam *param);
    /* 1 when either is null (then neither is stored). */
    u32 SetRtpBufFunc(Sec6GetFreeRtpBufFn getFreeRtpBuf, Sec6SendFullRtpBufFn sndFullRtpBuf);
    u32 GetSec6Param(TagSec6EncControlParam *param);
    /* 1 for null and for a set above the limits (24 data, 24 check
     * packets, cut length 1500): the records in force and pending stay. */
    u32 SetSec6Param(const TagSec6EncControlParam *param);
    void GetSec6Status(TagJvqvSec6EncStatusParam *status);
    /* The packet belongs to the sender from here on unless the call fails
     * before taking it (null packet, a missing callback). 0 handled, 1
     * refused or failed, SEC6_ENC_STEP_FAILED. */
    u32 DoSec6Enc(u8 *rtp, int len, Sec6FrmRef frmRef);
    void DeleteSec6Enc();

private:
    struct DataSlot {
        u8 *buf;
        u32 len;
        u32 blockLen; /* its bytes are the block's length element, LSB first */
    };
    struct ChkSlot {
        u8 *buf;
        u32 parityLen;
        u32 lenParity; /* parity element of the length code */
        u32 cleared;
        u32 bufLen; /* size the get-buffer callback gave */
    };

    /* jvqv_sec6_enc.cpp */
    void CheckLosPkt(u16 seq);
    void StatisticFrameInfo();
    void ClearSec6(u32 mode);
    void InitialParamAfterAGroup();
    void SendRaw(u8 *buf, int len);
    void GiveBackChk(u32 i);
    void GiveBackAllChk();
    void SendHeldSlots();
    void ResetState();

    /* jvqv_sec6_enc_group.cpp */
    u32 Sec6Process(u8 *rtp, int len, Sec6FrmRef frmRef);
    void PreProcessDataPkt(const u8 *rtp, u32 len, Sec6FrmRef frmRef);
    void Sec6RefMode(Sec6FrmRef frmRef);
    u32 GenerateChkPktAndSndDataPkt();
    u32 GetFreeBufferForCheckPkt();
    u32 SendRtpToSec6Enc();
    u32 AddDataToBlock(JvqvSec7Block *blocks, JvqvSec7Block *lenBlocks, u32 *largest);
    void UpdateBrotherQueue(u32 largest);
    u32 WhoIsBrother() const;
    void SendAllDataPacket(u32 num);
    u32 Sec6PackChkAndSend();
    u32 AddExtInfo(u32 i);
    int PackChkNal(u32 i);

    /* Everything InitSec6Enc zeroes: both control records and the state. */
    struct State {
        TagSec6EncControlParam inForce{};
        TagSec6EncControlParam pending{};
        u32 isUpdateCtrlParm = 0;
        u32 gotFirstPkt = 0;
        u16 preInSeqNo = 0;
        u16 outSeqNo = 0;
        u32 lostPktNum = 0;
        u32 isNotFirstPktInSec6 = 0;
        u32 baseTimeStamp = 0;
        u32 preFrmRef = 0;
        /* the selected parameter set */
        u32 dataNum = 0;
        u32 chkNum = 0;
        u32 cutLen = 0;
        u32 fixedOne = 0;
        u32 isOdd = 0;
        u32 multiFrm = 0;
        /* byte statistics */
        u32 bytesListIdx = 0;
        u32 dBytesRing[5] = {};
        u32 cBytesRing[5] = {};
        u32 preFrmDByts = 0;
        u32 preFrmCByts = 0;
        u32 prePktsDByts = 0;
        u32 prePktsCByts = 0;
        u32 sec6BufSnd = 0;
        u32 curGrpPktCnt = 0;
        u32 nalRefIdc = 0;
        /* group state */
        u32 frmCnt = 0;
        u32 rtpBufPktNum = 0;
        u32 isGroupEnd = 0;
        u8 groupRtpHead[12] = {};
        u32 lastGroupMark = 0;
        u32 isPreIdrFrame = 0;
        u32 preMarker = 0;
        u32 preTimeStamp = 0;
        u32 isPeriodStarted = 0;
        u32 lastChkNum = 0;
        u32 lastDataNum = 0;
        u32 frameCntFor = 0;
        u32 brotherQueue[SEC6_ENC_BROTHERS] = {}; /* newest first */
        u32 realChkPktNum = 0;
        u8 seiHeadBuf[SEC6_ENC_SEI_HEAD_BUF] = {};
        ChkSlot chkSlots[SEC6_ENC_SLOTS] = {};
        DataSlot dataSlots[SEC6_ENC_SLOTS] = {};
    };

    TagSec6EncInitialParam init_{};
    State st_{};
    JvqRersEncoder *m_sec6IntegratePtr = nullptr;
    Sec6GetFreeRtpBufFn m_sec6EncGetFreeRtpBuf = nullptr;
    Sec6SendFullRtpBufFn m_sec6EncSendFullRtpBuf = nullptr;
    u32 isInitalFlag = 0;
};

/* One sender per send channel, built when the library loads. */
NUVI_API extern JvqvSec6EncAdapt g_sec6encoders[SEC6_ENC_CHANNELS];

#endif
