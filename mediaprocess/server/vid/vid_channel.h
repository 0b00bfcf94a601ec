/*
 * Video channels of the stream layer and their recovery judgement.
 *
 * A video or aux stream gets a video channel: its configuration as the
 * client last sent it and the per-poll state of its receive path
 * (vid_interface.cpp, vid_proc.cpp, vid_debug.cpp). The channel installs
 * hooks on its stream: the receive method, the recover method that builds
 * the NACK list, and the data notify that judges recovery groups after each
 * packet is sorted into the jitter buffer (vid_nack_list.cpp); on a send
 * stream a data notify that writes the NAL priority into the header
 * extension.
 *
 * Packet inspection (vid_packet_inspect.cpp) is stateless: RTP header
 * checks, H.264/H.265 NAL types, SEI/SPS/VPS/key-frame tests, the recovery
 * tail of an SEI packet, 16-bit sequence arithmetic. The SEC3 group
 * judgement and the delivery past a covered gap (vid_sec_judge_recovery.cpp)
 * and the SEC6 window judgement (vid_sec6_judge.cpp) keep their results in
 * each packet's side information (VidRecvSecInfo).
 *
 * Threads: configuration on the server's message task; the hooks on the
 * stream layer's receive and read paths under the stream lock, which also
 * guards the jitter buffer list and the packets' side information. The
 * channel map's mutex is held for a whole receive poll; g_stmChanMgntLock
 * only around single lookups of a VidStreamParam, and is never taken while
 * the caller holds it.
 *
 * Internal to the server library.
 */
#ifndef VID_CHANNEL_H
#define VID_CHANNEL_H

#include <string.h>

#include "mp_stream_layer.h"
#include "rtp_layer.h"
#include "vid_layer.h"

NUVI_EXTERN_C_BEGIN

/* ---- stream numbers ---- */
#define VID_STRM_MEDIA(strmNo) ((strmNo) >> 16)
#define VID_STRM_DIR(strmNo) (((strmNo) >> 8) & 0xFFu)
#define VID_MEDIA_VIDEO 1u
#define VID_MEDIA_AUX 2u
#define VID_DIR_SEND 1u
#define VID_DIR_RECV 2u

/* Codecs of a channel (VidStreamParam.proto). */
#define VID_PROTO_H264 1u
#define VID_PROTO_H265 2u

/* Recovery modes (VidStreamParam.antiloss, VidGetSecType). */
#define VID_SEC_MODE_NONE 0u
#define VID_SEC_MODE_PLAIN 2u
#define VID_SEC_MODE_SEC3 3u
#define VID_SEC_MODE_SEC6 5u
#define VID_SEC_MODE_NO_CHANNEL 6u

/* SEI payload types of the recovery tails. */
#define VID_SEI_PT_SEC3_H264 172u
#define VID_SEI_PT_SEC3_H265 173u
#define VID_SEI_PT_SEC6_H264 175u
#define VID_SEI_PT_SEC6_H265 176u
#define VID_SEC3_TAIL_LEN 11u
#define VID_SEC3_EXT_LEN 4u
#define VID_SEC6_TAIL_LEN 17u
#define VID_SEC6_EXT_LEN 8u
#define VID_GROUP_SPAN_MAX 60u /* sequence numbers a group may span */
#define VID_SEC6_GROUPS 4096u  /* SEC6 group numbers wrap here */
#define VID_SEC6_WINDOW_MAX 9u /* entries of a judged window */

#define VID_TEST_COUNTERS 200u
#define VID_TEST_VALUES 20u
#define VID_NACK_SEQ_MAX 2048u /* RTP_NACK_LOSTSQUE_LENGTH */
#define VID_NACK_STACK_CHOOSES 0xFFFFFFFFu

/* ---- records ---- */

/* A channel's configuration as the client last sent it; zero when the
 * channel is created. */
typedef struct {
    u8 payload;
    u8 dtmfPayload;
    u32 ssrc;
    u8 isFixed;
    u32 bitrate;
    u32 lineBitrate;
    u32 jbms;
    u32 sample;
    u32 extendId;
    u8 arq;
    u8 reserved;    /* always 0 */
    i32 antiloss;   /* recovery mode */
    u8 configured;  /* 1 once VidSetStreamParam ran */
    u32 streamType; /* media type of the stream number */
    u32 proto;      /* VID_PROTO_* */
} VidStreamParam;

#define VID_POLL_HISTORY 60u

/* Per-poll state of a channel's receive path. */
typedef struct {
    u32 strmNo;
    u32 userPktAvgDelay;
    u32 pktAvgDelay;
    u32 pollCount;
    /* paced output bookkeeping (never in force: mode, kind and rate stay 0) */
    u32 frameRate;
    u32 mode;
    u32 kind;
    u8 bufferHeavy;
    u32 frameOutRate;
    u32 framesThisPeriod;
    u32 framesLastPeriod;
    u32 lastTimestamp;
    u8 newFrame;
    u32 calmPeriods;
    u32 pollIntervals[VID_POLL_HISTORY];
} VidChanInfo;

/* Side information of a received video packet (its RTP_BUFFER extra area;
 * VID_SEC_INFO_LEN bytes are written, zero-filled first). */
typedef struct {
    u16 seq;
    u8 isSec;
    u32 secPt;
    u8 judged;
    u8 windowHead;
    u8 canRecover;
    u16 firstSN;
    u16 lastSN;
    u8 pktNum;
    u8 chkNum;
    u8 recvPktNum;
    u8 recvChkNum;
    u16 groupNum;
    u8 windowSize;
    u8 lastPktNum;
    u8 lastChkNum;
} VidRecvSecInfo;

#define VID_SEC_INFO_LEN 40u
NUVI_STATIC_ASSERT(sizeof(VidRecvSecInfo) <= VID_SEC_INFO_LEN, "side information fits its 40 bytes");

/* One group of a SEC6 window. */
typedef struct {
    u8 windowSize;
    u16 groupNum;
    u16 firstSN;
    u16 lastSN;
    u8 pktNum;
    u8 chkNum;
    u8 recvPktNum;
    u8 recvChkNum;
    RTP_BUFFER *firstBuf; /* oldest packet of the group present; not owned */
    RTP_BUFFER *lastBuf;  /* newest packet of the group present; not owned */
    u8 lastPktNum;
    u8 lastChkNum;
} tagSHWV_RECV_RECOVER_INFO_STRU;

/* The side information of a packet copied out: false when the packet has
 * none (or too little to be one). */
static inline bool VidReadSecInfo(RTP_BUFFER *buf, VidRecvSecInfo *out)
{
    u8 *extra = NULL;
    if (buf == NULL || out == NULL || RtpBufferGetExtra(buf, &extra) < sizeof(VidRecvSecInfo) || extra == NULL) {
        return false;
    }
    memcpy(out, extra, sizeof(*out));
    return true;
}

/* Stores a packet's side information (zero-filled to its 40 bytes): 0, or
 * 1 for a missing buffer. */
static inline u32 VidWriteSecInfo(RTP_BUFFER *buf, const VidRecvSecInfo *info)
{
    u8 block[VID_SEC_INFO_LEN];
    if (buf == NULL || info == NULL) {
        return 1;
    }
    memset(block, 0, sizeof(block));
    memcpy(block, info, sizeof(*info));
    return RtpBufferWriteExtra(buf, block, sizeof(block));
}

/* The sequence number in a packet's RTP header, 0 when it has none. */
static inline u16 VidRtpSeqOf(RTP_BUFFER *buf)
{
    const u8 *data = RtpApiGetBufferData(buf);
    if (data == NULL || buf->dataLen < 4) {
        return 0;
    }
    return (u16)((data[2] << 8) | data[3]);
}

/* ---- channels (vid_interface.cpp, vid_proc.cpp) ---- */
/* VidInitProcChannel, VidConfigureParam, VidDeInitProcChannel and
 * VidShouldReqIFrame are declared with VidCfgParam in mp_server_calls.h. */
u32 VidProcCreateChannel(u32 strmNo);
u32 VidProcDeleteChannel(u32 strmNo);
u32 VidSetStreamParam(u32 strmNo, const VidStreamParam *param);
/* Copies the channel's VidStreamParam under g_stmChanMgntLock: 0, or 1
 * when the stream has no video channel. */
u32 VidCopyStreamParam(u32 strmNo, VidStreamParam *out);
/* Valid only while the channel map's mutex is held (the receive poll, or
 * between VidLockChanInfoMap and VidUnlockChanInfoMap). */
VidChanInfo *VidGetChanInfoByChanNo(u32 strmNo);
void VidLockChanInfoMap(void);
void VidUnlockChanInfoMap(void);
u32 VidReceiveRTPBufferFromJitterBuffer(u32 strmNo, RTP_BUFFER **out, u32 capacity);
u32 VidGetOneVideoRtpPackage(u32 strmNo, RTP_BUFFER **out);
void VidSetRtpExtendNriBySvcLayer(u32 strmNo, RTP_BUFFER *buf);
void PrintRtp(u32 strmNo, RTP_BUFFER *buf, u32 mode);

/* ---- test counters (vid_debug.cpp) ---- */
void VidProcTestAdd(u32 index);
/* Adds n at once: for the per-packet counters of a walk. */
void VidProcTestAddN(u32 index, u32 n);
u32 VidGetTestCounter(u32 index);
u32 VidGetTestValue(u32 index);
/* The "vidtestinfo" text (VidShowTestInfo, mp_server_calls.h) is at most
 * this long. */
#define VID_TEST_INFO_TEXT_MAX 3700u
/* Debug-command form; prints nothing: 0. */
u32 VidShowChannelInfo(u32 argc, char **argv, char *out, u32 size);
/* Hands len bytes of text to the debug session's reply. */
void VidDebugSendToClient(u32 session0, u32 session1, const char *text, i32 len);

/* ---- packet inspection (vid_packet_inspect.cpp) ---- */
u32 VidRTPCheck(RTP_BUFFER *buf);
u32 VidGetRtpHeadLen(RTP_BUFFER *buf);
u32 VidGetH264NalType(RTP_BUFFER *buf);
u32 VidGetH265NalType(RTP_BUFFER *buf);
u32 VidGetH264SeiPt(RTP_BUFFER *buf);
u32 VidGetH265SeiPt(RTP_BUFFER *buf);
bool VidIsH264SeiPackage(RTP_BUFFER *buf);
bool VidIsH265SeiPackage(RTP_BUFFER *buf);
bool VidIsSeiPackage(RTP_BUFFER *buf, u32 codec);
bool VidIsSpsPackage(RTP_BUFFER *buf);
bool VidIsH265VpsPackage(RTP_BUFFER *buf);
bool VidIsIFrame(RTP_BUFFER *buf);
bool VidHasIFrameInAjb(RTP_BUFFER *buf, bool *found);
u32 VidGetRtpSsrc(RTP_BUFFER *buf);
void VidGetRtpRsExt(RTP_BUFFER *buf, u8 *ext, u32 m, u8 *work, u32 n);
/* Marks the NAL unit at 4 x CC + headLen damaged (within dataLen). */
void VidSetForbiddenBit(u8 *data, u32 dataLen, u32 headLen);
i32 VidBaseSystemU16Diff(u16 a, u16 b);
bool VidIsLessThesholdOfAbsDiff(u16 a, u16 b, u16 threshold);
bool VidIsSeqInsideRsGroup(u16 first, u16 last, u16 seq);
void VidStreamBufferWriteExtra(RTP_BUFFER *buf, const void *bytes, u32 len);
u32 VidStreamBufferGetExtra(RTP_BUFFER *buf, u8 **out);

/* ---- SEC3 judgement and delivery (vid_sec_judge_recovery.cpp) ---- */
u32 VidGetSecType(u32 strmNo);
bool VidIsSec3Supported(u32 strmNo);
bool VidIsSec6Supported(u32 strmNo);
void VidRtpHandleRtpPacketSecInfo(u32 strmNo, RTP_BUFFER *buf);
void VidHandleRtpPacketSecInfoForH264(RTP_BUFFER *buf);
void VidHandleRtpPacketSecInfoForH265(RTP_BUFFER *buf);
void VidGetRtpPacketSecInfoForH264(RTP_BUFFER *buf, VidRecvSecInfo *out);
void VidGetRtpPacketSecInfoForH265(RTP_BUFFER *buf, VidRecvSecInfo *out);
void VidGetRtpPacketSecInfo(RTP_BUFFER *buf, VidRecvSecInfo *out, u32 nalType, u32 seiPt, u16 seq);
void VidUpdateSecInfoAfterSortPacket(RTP_BUFFER *buf);
void VidRtpHandleGroupPacketIsSec(RTP_BUFFER *buf);
void VidRtpHandleGroupPacketNoSec(RTP_BUFFER *buf);
/* Counts group [first, last] around redundancy packet sec (sec itself
 * included) and gives its older and newer edges. */
void VidSumOfPackageInRtpList(RTP_BUFFER *sec, u16 first, u16 last, u32 *dataNum, u32 *chkNum, RTP_BUFFER **olderEdge,
                              RTP_BUFFER **newerEdge);
/* One direction of the count (newer: towards newer packets). */
void VidSumOfPackageInRtpListSide(RTP_BUFFER *sec, u16 first, u16 last, bool newer, u32 *dataNum, u32 *chkNum,
                                  RTP_BUFFER **edge);
bool VidJudgeIsSecPkg(RTP_BUFFER *buf);
bool VidCanSecRecovery(RTP_BUFFER *buf);
bool VidIsArrayIntersect(u16 first, u16 last, RTP_BUFFER *buf);
bool IsSec6FirstGroup(u32 mode, const VidRecvSecInfo *before, RTP_BUFFER *buf);
bool VidGetSec3RecoveryPackage(u32 strmNo, RTP_BUFFER **out);

/* ---- SEC6 window judgement (vid_sec6_judge.cpp) ---- */
RTP_BUFFER *VidGetNearestSecPkgInRtpList(RTP_BUFFER *buf, VidRecvSecInfo *info);
RTP_BUFFER *VidGetGroupSecPkgInRtpList(RTP_BUFFER *buf, VidRecvSecInfo *info);
RTP_BUFFER *VidFindOtherGroupSecPkgInRtpList(RTP_BUFFER *buf, bool newer, VidRecvSecInfo *info);
RTP_BUFFER *VidFindGroupEdgeInRtpList(RTP_BUFFER *buf, u16 first, u16 last, bool newer);
void VidCountWindowGroupPkts(RTP_BUFFER *first, RTP_BUFFER *last, u16 groupNum, u8 *recvPktNum, u8 *recvChkNum);
RTP_BUFFER *VidFindFirstPktAfterGroup(RTP_BUFFER *buf, u16 first, u16 last);
void VidSetSec6RecoverInfo(tagSHWV_RECV_RECOVER_INFO_STRU *entry, const VidRecvSecInfo *info);
u32 VidSec6FindWindowGroups(RTP_BUFFER *buf, u32 *windowSize, tagSHWV_RECV_RECOVER_INFO_STRU *entries, u32 *count);
bool VidSec6IsWindowCanRecoverForFlag(u32 windowSize, u32 count, u32 extra,
                                      const tagSHWV_RECV_RECOVER_INFO_STRU *entries, u32 *summed);
u32 VidSec6CheckCanrecoverInfo(RTP_BUFFER *buf, RTP_BUFFER *sec, const VidRecvSecInfo *info, bool *already);
u32 VidSec6FinGroupNumOfPkt(const VidRecvSecInfo *info, u16 seq);
void VidSec6WriteCanRevcoverInfo(const tagSHWV_RECV_RECOVER_INFO_STRU *entries, u32 count, u16 seq);
void VidSec6SetFirstLastSn(RTP_BUFFER *buf, VidRecvSecInfo *info);
void VidSec6UpdateCanrecoverInfo(RTP_BUFFER *buf, RTP_BUFFER *target, u32 *groupNum, bool *ok);
void VidUpdateSec6InfoAfterSortPacket(RTP_BUFFER *buf);

/* ---- after-sort hook and NACK lists (vid_nack_list.cpp) ---- */
void VidRtpUpdateSecInfoAfterSortPacket(u32 strmNo, RTP_BUFFER *buf);
u32 VidRtpClearJbForIframe(u32 strmNo, RTP_BUFFER *buf);
u32 VidRtpClearJbForIframeDo(u32 strmNo, RTP_BUFFER *buf);
u32 VidGetActualSeqArray(RTP_BUFFER *start, u16 *actual, u16 *count, u16 *lowSeq, u32 *packets);
u32 VidRtpCreateNackList(u32 strmNo, RTP_BUFFER *start, u32 *list, u32 capacity);
u32 VidRtpCreateNackListNew(u32 strmNo, RTP_BUFFER *start, u32 *list, u32 capacity);

NUVI_EXTERN_C_END

#endif /* VID_CHANNEL_H */
