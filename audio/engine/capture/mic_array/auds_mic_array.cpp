/*
 * The microphone-array byte channel: initialisation, the command queues,
 * the send side (one byte per playback sample towards each microphone) and
 * the receive side (one byte per capture sample from each microphone,
 * gathered in a linear AcmBuf, synchronised on the frame header and checked
 * by its XOR). Acknowledgements, key and link state go on to
 * auds_mic_array_msg_pro.cpp.
 */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "acm_queue.h"
#include "aud_log.h"
#include "aud_msg.h"
#include "auds_aitask_state.h"
#include "auds_mic_array_internal.h"
#include "auds_queue.h"

// State shared by the command posting, the send side, the receive side and the message side. A
// command runs from AudMicPostCmd through its microphone's queue to AudMicSendCmd2OneMic, which
// writes it into the playback buffer and switches the acknowledgement check on; the answer returns
// through RcvStream and the ring to AwaitAck, which switches the check off or asks for a resend.
// Until sending is in sync, LED commands take this same path as sync commands. AudMicInit sets
// inited as its last step, and no command is sent or parsed before that.
AudMicState g_micState;
// AudGetMicCtrlPtr hands out this record. Stride, lane and microphone count are read from it as
// buffers are handled, whereas changed slots take effect when AudMic_AdaptTermInit copies them.
AudMicTermAdptCtrl g_stAudMicTermAdptCtrl = {0, 3, 16, 16, 3, {{0, 0}, {0, 0}, {0, 0}}, {0, 0, 0}, {{0}}};
u32 g_caulAudMicSlot[AUDIO_E_MIC_ARRAY_ID_BUTT][2];

namespace {

constexpr u32 kAdaptOk = AUD_AI_HAL_OK;
constexpr u32 kCmdMicInit = 19;
constexpr u32 kCmdMicIsInit = 17;
// One queue per microphone, indexed by its id, so one that still awaits an acknowledgement does
// not hold up the others.
constexpr u32 kCmdQue[AUDIO_E_MIC_ARRAY_ID_BUTT] = {Q_MIC_ARRAY1_CMD_F, Q_MIC_ARRAY2_CMD_F, Q_MIC_ARRAY3_CMD_F};
/* Acknowledgement time-outs in frames, by command id. */
u32 g_ackTimeout[AUD_MIC_CMD_BUTT] = {100, 125, 700, 50, 100, 100, 20, 700};

/* Where a command sits in a frame: its flag byte and its data byte (-1: none). */
struct CmdPos {
    int flag;
    int data;
};
// Indexed by command id. Id 1 is {8, 9}: flag in byte 8, data in byte 9. Ids 4 and 5 have neither,
// so AudMicPackChnnlCmd refuses them.
constexpr CmdPos kCmdPos[AUD_MIC_CMD_BUTT] = {
    {-1, 4}, {8, 9}, {13, 14}, {66, 67}, {-1, -1}, {-1, -1}, {69, -1}, {13, 14},
};
// AudMicParseChnnlCmd recognises a command by bit 0 of its flag byte. 1, 3 and 7 have that bit; 2
// does not, so a frame still carrying the query flag is not taken as an acknowledgement.
constexpr u8 kFlagSet = 1;
constexpr u8 kFlagQuery = 2;
constexpr u8 kFlagLed = 3;
constexpr u8 kFlagSleepOn = 7;
constexpr u8 kFlagSleepOff = 3;
constexpr u8 kMarkerMic0 = 1;
constexpr u8 kMarkerOther = 17;

// How many good frames in a row, and how many acknowledgements without a time-out between,
// complete the sync in each direction. Atomic, since the setters may run while buffers are
// handled.
std::atomic<u32> g_upSyncFrames{AUD_MIC_UP_SYNC_FRAMES};
std::atomic<u32> g_downSyncFrames{AUD_MIC_DOWN_SYNC_FRAMES};
/* The trace switches of err, warn and info; all off until a debug command sets them. */
std::atomic<u32> g_micTraceOn[AUD_MIC_TRACE_LEVELS] = {{0}, {0}, {0}};
/* Control-stream recording: switch and microphone set by the debug
 * commands, the frames written by the capture thread under g_strmLock. */
std::atomic<u32> g_saveCtrlStrm{0};
std::atomic<u32> g_strmMidId{AUDIO_E_MIC_ARRAY_0};
std::mutex g_strmLock;
/* The receive capture, filled by the capture thread under g_capLock once
 * its request is set. */
AudMicArrayData g_arrayData;
std::atomic<u32> g_capRequest{0};
std::mutex g_capLock;

AudMicCtrlInfo &Ctrl(u32 micId)
{
    return g_micState.ctrl[micId];
}

u32 MicNum()
{
    // The count in the record is limited to the size of the per-microphone arrays, which the loops
    // over it index.
    const u32 n = MicLoad(g_stAudMicTermAdptCtrl.ulMicNum);
    return n < AUDIO_E_MIC_ARRAY_ID_BUTT ? n : AUDIO_E_MIC_ARRAY_ID_BUTT;
}

bool Enabled()
{
    // The acquire loads pair with the release stores in AudMicInit and AudMic_AdaptTermInit:
    // whoever sees 1 also sees the rings, semaphores and slots set up before it.
    return g_micState.inited.load(std::memory_order_acquire) != 0 &&
           g_micState.adapted.load(std::memory_order_acquire) != 0 && g_stAudMicTermAdptCtrl.bArrayEnable != 0;
}

u8 FrameXor(const u8 *frame)
{
    // The four equal header bytes cancel each other out, so this sum says nothing about them;
    // AudMicParseChnnlCmd compares them separately.
    u8 x = 0;
    for (u32 i = 0; i < AUD_MIC_FRAME_XOR_POS; i++) {
        x ^= frame[i];
    }
    return x;
}

void LogFrame(u8 (*log)[AUD_MIC_FRAME_LEN], u32 *sum, u32 *end, const void *frame)
{
    // Circular: *end is the next place to write and, once *sum has reached AUD_MIC_CMD_LOG_NUM,
    // also the oldest entry. The copy is AUD_MIC_FRAME_LEN bytes whatever is logged, so an
    // AudMicTrsCmd must be at least that long. No lock is taken here; the callers that write
    // trsLog hold postLock.
    memcpy(log[*end], frame, AUD_MIC_FRAME_LEN);
    *end = (*end + 1) % AUD_MIC_CMD_LOG_NUM;
    if (*sum < AUD_MIC_CMD_LOG_NUM) {
        (*sum)++;
    }
}

/* Byte offset of sample i of a microphone's down-slot in the playback buffer. */
u32 DownOffset(u32 micId, u32 sample)
{
    // Slot 2 and lane 1 put sample 0 at byte 2 * 4 + 1 = 9. The callers also write the byte after
    // it, which AudMicPositionsFit allows for.
    return (sample * AUD_MIC_AO_SLOT_STRIDE + g_caulAudMicSlot[micId][1]) * 4u +
           MicLoad(g_stAudMicTermAdptCtrl.ulByteLane);
}

/* ---- packing ---- */

/* A transfer command as a channel frame; 0 or a code. */
u32 AudMicPackChnnlCmd(const AudMicTrsCmd *cmd, u8 *frame)
{
    if (cmd->cmdId >= AUD_MIC_CMD_BUTT) {
        return AUD_MIC_ERR_CMD_ID;
    }
    const CmdPos pos = kCmdPos[cmd->cmdId];
    if (pos.flag < 0 && pos.data < 0) {
        return AUD_MIC_ERR_NO_FIELD;
    }
    const bool set = cmd->cmdType == AUD_MIC_CMD_TYPE_SET;
    // A set needs at least one data byte, though only data[0] goes into the frame; a query needs
    // none.
    if (set && (cmd->dataLen == 0 || cmd->dataLen > AUD_MIC_TRS_DATA_MAX)) {
        return AUD_MIC_ERR_NO_DATA;
    }
    // Later writes overwrite earlier ones: zeros, header, filler up to the XOR byte, then the flag
    // and data bytes. The XOR comes last because it covers everything before it.
    memset(frame, 0, AUD_MIC_FRAME_LEN);
    memset(frame, AUD_MIC_FRAME_HEAD, AUD_MIC_FRAME_HEAD_LEN);
    memset(frame + AUD_MIC_FRAME_FILL_FIRST, AUD_MIC_FRAME_FILL, AUD_MIC_FRAME_XOR_POS - AUD_MIC_FRAME_FILL_FIRST);
    if (cmd->cmdId == AUD_MIC_CMD_LED) {
        frame[pos.flag] = kFlagLed;
    } else if (cmd->cmdId == AUD_MIC_CMD_SLEEP) {
        // Sleep has no data byte, so its flag carries the state: set with 1 gives 7, set with 0
        // gives 3, a query gives 2.
        frame[pos.flag] = !set ? kFlagQuery : (cmd->data[0] != 0 ? kFlagSleepOn : kFlagSleepOff);
    } else if (pos.flag >= 0) {
        frame[pos.flag] = set ? kFlagSet : kFlagQuery;
    }
    if (set && pos.data >= 0) {
        frame[pos.data] = cmd->data[0];
    }
    frame[AUD_MIC_FRAME_XOR_POS] = FrameXor(frame);
    return AUD_MIC_OK;
}

/* ---- the receive ring ---- */

/* One received frame into the control-stream record; it stops full at the
 * last frame. */
void RecordStrmFrame(const u8 *frame)
{
    std::lock_guard<std::mutex> hold(g_strmLock);
    if (g_micState.strmLog == nullptr || g_micState.strmLogSum >= AUD_MIC_STRM_LOG_NUM) {
        return;
    }
    memcpy(g_micState.strmLog + g_micState.strmLogEnd * AUD_MIC_FRAME_LEN, frame, AUD_MIC_FRAME_LEN);
    g_micState.strmLogSum++;
    // The position stops at the last index, so with a full record it names the last frame instead
    // of a free place.
    if (g_micState.strmLogEnd + 1 < AUD_MIC_STRM_LOG_NUM) {
        g_micState.strmLogEnd++;
    }
}

/* The receive capture of one capture buffer: only what the buffer holds
 * at the adaptation's stride is read. */
void CaptureArrayData(const u8 *data)
{
    std::lock_guard<std::mutex> hold(g_capLock);
    const u32 stride = MicLoad(g_stAudMicTermAdptCtrl.ulAiSampleStride);
    // A stride of 0, or one whose samples overrun the buffer, cancels the request and leaves the
    // previous capture in place.
    if (stride == 0 || stride * 4u * AUD_MIC_FRAME_LEN > AUD_MIC_AI_BUF_BYTES) {
        g_capRequest.store(0);
        return;
    }
    const u32 byteSel = g_arrayData.byteSel;
    for (u32 i = 0; i < AUD_MIC_FRAME_LEN; i++) {
        const u8 *frame = data + i * stride * 4u;
        // A selected byte or a row outside the sample's words is stored as 0, so the reader gets a
        // full-size table for small strides too.
        g_arrayData.byteSlot[0][i] = byteSel < stride * 4u ? frame[byteSel] : 0;
        for (u32 j = 0; j < AUD_MIC_CAP_ROWS; j++) {
            u32 word = 0;
            if (j < stride) {
                memcpy(&word, frame + 4u * j, sizeof(word));
            }
            g_arrayData.intSlot[j][i] = word;
        }
    }
    g_arrayData.request = 0;
    // The request is cleared after the data are written and under the lock, so a reader who sees
    // it cleared gets a finished capture.
    g_capRequest.store(0);
}

/* Copies the lane bytes of the microphone's up-slot into its ring. */
u32 RcvStream(u32 micId, const u8 *micData)
{
    u8 bytes[AUD_MIC_FRAME_LEN];
    for (u32 i = 0; i < AUD_MIC_FRAME_LEN; i++) {
        bytes[i] = micData[AudMicUpByteOffset(micId, i, MicLoad(g_stAudMicTermAdptCtrl.ulByteLane))];
    }
    // Recorded before alignment, so the record shows the stream as it arrived, with frames cut
    // anywhere.
    if (g_saveCtrlStrm.load(std::memory_order_relaxed) != 0 && g_strmMidId.load() == micId) {
        RecordStrmFrame(bytes);
    }
    ACM_S_BUF *ring = &g_micState.ring[micId];
    // A ring without room for a frame is emptied completely and the new bytes are written into it.
    // A partial frame in it is lost, and AlignOnHeader finds the next header.
    if (AcmBuf_GetEmptyLen(ring) < AUD_MIC_FRAME_LEN) {
        MIC_WARN("AcmBuf is full ~! MicId[%d]", static_cast<int>(micId));
        g_micState.dbg[micId].ringFull++;
        (void)AcmBuf_Clear(ring);
    }
    if (AcmBuf_Write(ring, bytes, AUD_MIC_FRAME_LEN) != ACM_BUF_OK) {
        g_micState.dbg[micId].ringErr++;
        return AUD_MIC_ERR_RING_WRITE;
    }
    return AUD_MIC_OK;
}

// kAtHeader: a frame may be read. kDropped: bytes were consumed, so trying again makes progress.
// kNoData: wait for the next buffer.
enum class Align { kAtHeader, kDropped, kNoData };

/* Brings a frame header to the read position. Bytes before it are dropped
 * (all but the last 4 when there is none): kDropped, a refused frame. */
Align AlignOnHeader(u32 micId, bool trace)
{
    ACM_S_BUF *ring = &g_micState.ring[micId];
    const u32 len = AcmBuf_GetDataLen(ring);
    const u8 *data = AcmBuf_GetReadAddr(ring);
    if (data == nullptr || len < AUD_MIC_FRAME_HEAD_LEN) {
        return Align::kNoData;
    }
    // With a header at position 30, 30 bytes are skipped and kDropped is returned; the next call
    // finds it at 0 and returns kAtHeader.
    for (u32 i = 0; i + AUD_MIC_FRAME_HEAD_LEN <= len; i++) {
        if (data[i] == AUD_MIC_FRAME_HEAD && data[i + 1] == AUD_MIC_FRAME_HEAD && data[i + 2] == AUD_MIC_FRAME_HEAD &&
            data[i + 3] == AUD_MIC_FRAME_HEAD) {
            if (i == 0) {
                return Align::kAtHeader;
            }
            (void)AcmBuf_ReadNoCopy(ring, i);
            if (trace) {
                MIC_INFO("MicCmd sync: search header ok. MicId[%d] ", static_cast<int>(micId));
                g_micState.dbg[micId].headerSearchOk++;
            }
            return Align::kDropped;
        }
    }
    // Nothing could be dropped while keeping 4 bytes. Returning kDropped here would consume
    // nothing, and the loops in ReceiveSync and AwaitAck would not end.
    if (len == AUD_MIC_FRAME_HEAD_LEN) {
        return Align::kNoData;
    }
    (void)AcmBuf_ReadNoCopy(ring, len - AUD_MIC_FRAME_HEAD_LEN);
    // The 4 kept bytes may hold the start of a header whose rest comes with the next buffer: of
    // 100 bytes without a header, 96 go.
    if (trace) {
        MIC_WARN("MicCmd sync: sync failed, search header failed. MicId[%d] ", static_cast<int>(micId));
        g_micState.dbg[micId].headerSearchFail++;
    }
    return Align::kDropped;
}

/* Takes one whole frame from the ring: 0, AUD_MIC_ERR_HEADER when bytes had
 * to be dropped to find a header, AUD_MIC_ERR_RING_READ when less than a
 * frame waits. */
u32 TakeFrame(u32 micId, u8 *frame, bool traceSearch)
{
    ACM_S_BUF *ring = &g_micState.ring[micId];
    const Align align = AlignOnHeader(micId, traceSearch);
    if (align == Align::kDropped) {
        g_micState.dbg[micId].headerErr++;
        return AUD_MIC_ERR_HEADER;
    }
    // A header with less than a frame behind it stays in the ring until more bytes arrive.
    if (align == Align::kNoData || AcmBuf_GetDataLen(ring) < AUD_MIC_FRAME_LEN) {
        return AUD_MIC_ERR_RING_READ;
    }
    if (AcmBuf_Read(ring, frame, AUD_MIC_FRAME_LEN, AUD_MIC_FRAME_LEN) != ACM_BUF_OK) {
        g_micState.dbg[micId].ringErr++;
        return AUD_MIC_ERR_RING_READ;
    }
    return AUD_MIC_OK;
}

/* ---- receive side of one microphone ---- */

void ReceiveSync(u32 micId)
{
    AudMicCtrlInfo &c = Ctrl(micId);
    u8 frame[AUD_MIC_FRAME_LEN];
    for (;;) {
        u32 ret = TakeFrame(micId, frame, c.syncedFrameCnt == 0);
        if (ret == AUD_MIC_ERR_RING_READ) {
            return;
        }
        u32 cmdId = 0;
        if (ret == AUD_MIC_OK) {
            ret = AudMicParseChnnlCmd(micId, frame, &cmdId);
        }
        // A good frame without a recognised command still counts, but a lost header or a wrong XOR
        // starts over. With a threshold of 3, the results good, bad, good, good, good sync at the
        // fifth.
        if (ret == AUD_MIC_ERR_HEADER || ret == AUD_MIC_ERR_XOR) {
            c.syncedFrameCnt = 0;
            continue;
        }
        c.syncedFrameCnt++;
        if (c.syncedFrameCnt < g_upSyncFrames.load()) {
            continue;
        }
        (void)AcmBuf_Clear(&g_micState.ring[micId]);
        // Receiving is in step now; bNeedSendSync makes AudMicSendCmd2OneMic queue sync commands
        // so that the other direction follows.
        MicStore(c.bRcvSyncOk, 1);
        MicStore(c.bNeedSendSync, 1);
        c.syncAckCnt = 0;
        MIC_INFO("MicId[%u] receive sync ok after %u frames.", micId, c.syncedFrameCnt);
        AudioMsg msg = {AUD_TASK_AUDAI, MSG_ZELT_INSERT, 0, 1, 0};
        const u32 sent = AudsTransferMsg(AUD_TASK_AUDAI, AUD_TASK_AUDCTRL, &msg, 0);
        if (sent != AUD_ENG_OK) {
            MIC_ERR("AudMicNtfZeltInsert failed. lRet[%#x].", sent);
        }
        return;
    }
}

/* A good acknowledgement of the awaited command. */
void AckReceived(u32 micId, u32 cmdId, const u8 *frame)
{
    // The ring is emptied first, then the check is switched off, which lets the send side take its
    // next command.
    AudMicCtrlInfo &c = Ctrl(micId);
    (void)AcmBuf_Clear(&g_micState.ring[micId]);
    (void)AudMicSetAckCheck(micId, 0);
    g_micState.dbg[micId].ackOk++;
    // During sync the answers belong to the LED sync commands. They are counted and not passed to
    // AudMicHandleAck; a time-out in AwaitAck sets the count back to 0.
    if (MicLoad(c.bSendSyncOk) == 0) {
        c.syncAckCnt++;
        if (c.syncAckCnt >= g_downSyncFrames.load()) {
            MicStore(c.bSendSyncOk, 1);
            MicStore(c.bNeedSendSync, 0);
            MIC_INFO("MicId[%u] send sync ok after %u acks.", micId, c.syncAckCnt);
            (void)AudMicRefreshStatus(micId, AUD_MIC_CMD_KEY, 0);
            (void)AudMicRefreshStatus(micId, AUD_MIC_CMD_LINK, 1);
        }
        return;
    }
    AudMicTrsCmd ack = {};
    ack.micId = micId;
    ack.cmdId = cmdId;
    // Set or query is taken from the flag byte of the frame that was sent, not from the answer.
    ack.cmdType = c.lastCmd[kCmdPos[cmdId].flag >= 0 ? kCmdPos[cmdId].flag : 0] == kFlagQuery
                      ? AUD_MIC_CMD_TYPE_QUERY
                      : AUD_MIC_CMD_TYPE_SET;
    ack.dataLen = AudMicCmdDataLen(cmdId);
    const CmdPos pos = kCmdPos[cmdId];
    if (cmdId == AUD_MIC_CMD_SLEEP) {
        ack.data[0] = frame[pos.flag] == kFlagSleepOn ? 1 : 0;
    } else if (pos.data >= 0) {
        ack.data[0] = frame[pos.data];
    }
    MIC_INFO("MicRcvCmd: Rcv a cmd from mic[%d] ok. ", static_cast<int>(micId));
    (void)AudMicHandleAck(&ack);
}

u32 AwaitAck(u32 micId)
{
    AudMicCtrlInfo &c = Ctrl(micId);
    // Counts capture buffers, as this runs once per buffer. With a time-out of 20, buffers 1 to 19
    // are searched and the 20th gives up before reading the ring.
    const u32 waited = MicLoad(c.waitedFrames) + 1;
    MicStore(c.waitedFrames, waited);
    const u32 awaited = c.lastCmdId;
    if (waited >= MicLoad(c.curTimeout)) {
        (void)AcmBuf_Clear(&g_micState.ring[micId]);
        MIC_WARN("ParseChnnlCmd timeout. MicId[%d], CmdId[%d]", static_cast<int>(micId), static_cast<int>(awaited));
        c.timeoutCnt++;
        c.syncAckCnt = 0;
        g_micState.dbg[micId].ackTimeout++;
        // The check stays on and the command stays in lastCmd; AudMicSendCmd2OneMic repeats it and
        // restarts the count.
        MicStore(c.bResend, 1);
        return AUD_MIC_ERR_ACK_TIMEOUT;
    }
    u8 frame[AUD_MIC_FRAME_LEN];
    for (;;) {
        u32 ret = TakeFrame(micId, frame, false);
        if (ret == AUD_MIC_ERR_RING_READ) {
            return AUD_MIC_OK;
        }
        u32 cmdId = 0;
        if (ret == AUD_MIC_OK) {
            ret = AudMicParseChnnlCmd(micId, frame, &cmdId);
        }
        if (ret != AUD_MIC_OK) {
            continue; /* a bad frame or one without a command: not the acknowledgement */
        }
        // An answer to another command does not end the wait; the rest of the ring is still
        // searched.
        if (cmdId != awaited) {
            MIC_WARN("ParseChnnlCmd err cmd. MicId[%d], RcvCmdId[%d], DstAckCmdId[%d]", static_cast<int>(micId),
                     static_cast<int>(cmdId), static_cast<int>(awaited));
            g_micState.dbg[micId].ackWrong++;
            continue;
        }
        // For the LED command the answer must repeat the data byte that was sent, otherwise it
        // does not count as an acknowledgement.
        const int dataPos = kCmdPos[AUD_MIC_CMD_LED].data;
        if (cmdId == AUD_MIC_CMD_LED && frame[dataPos] != c.lastCmd[dataPos]) {
            MIC_WARN("AudMicCheckLedAckData error");
            g_micState.dbg[micId].ledAckErr++;
            continue;
        }
        AckReceived(micId, cmdId, frame);
        return AUD_MIC_OK;
    }
}

/* The link bits of sample 0: microphones 0, 1, 2 show 1, 2, 3 when plugged. */
bool LinkBitsSayLinked(u32 micId, const u8 *micData)
{
    // The three link values are byte in word, shift and mask. For microphone 1 with {0, 4, 3}, a
    // byte 0x25 gives (0x25 >> 4) & 3 = 2, which is 1 + 1: linked.
    const u8 *bits = g_stAudMicTermAdptCtrl.linkBits[micId];
    const u8 byte = micData[AudMicUpByteOffset(micId, 0, bits[0])];
    return ((byte >> bits[1]) & bits[2]) == micId + 1;
}

u32 AudMicRcvCmdFromOneMic(u32 micId, u8 *micData)
{
    AudMicCtrlInfo &c = Ctrl(micId);
    // The link state comes first: for an unlinked microphone neither the keys nor the ring are
    // touched.
    const bool linked = LinkBitsSayLinked(micId, micData);
    if (!linked) {
        if (MicLoad(c.bLinked) != 0) {
            MIC_WARN("MicId[%d] has just been off line. ", static_cast<int>(micId));
            AudMicLinkLost(micId);
        }
        return AUD_MIC_OK;
    }
    if (MicLoad(c.bLinked) == 0) {
        MicStore(c.bLinked, 1);
        g_micState.dbg[micId].linkUp++;
    }
    const bool synced = MicLoad(c.bRcvSyncOk) != 0 && MicLoad(c.bSendSyncOk) != 0;
    if (!synced) {
        c.notSyncCnt++;
        // The count runs on, so the reset is asked for again after each further
        // AUD_MIC_NOT_SYNC_RESET_FRAMES buffers without full sync.
        if (c.notSyncCnt % AUD_MIC_NOT_SYNC_RESET_FRAMES == 0) {
            MIC_WARN("Sync failed, Reset Zelt[%d] bFirstRcvCmdSyncOk[%d] bFirstSendCmdSyncOk[%d] ulNotSyncOkCnt[%d]",
                     static_cast<int>(micId), static_cast<int>(MicLoad(c.bRcvSyncOk)),
                     static_cast<int>(MicLoad(c.bSendSyncOk)), static_cast<int>(c.notSyncCnt));
            g_micState.dbg[micId].resetAll++;
            AudioMsg msg = {AUD_TASK_AUDAI, MSG_ZELT_RESETALL, 0, 0, 0};
            const u32 ret = AudsTransferMsg(AUD_TASK_AUDAI, AUD_TASK_AUDMONIT, &msg, 0);
            if (ret != AUD_ENG_OK) {
                MIC_ERR("AUD_E_MSG_ZELT_RESETALL Failed! lRet[0x%x]", ret);
            }
        }
    } else {
        AudMicCheckKey(micId, micData);
    }
    u32 ret = RcvStream(micId, micData);
    if (ret != AUD_MIC_OK) {
        return ret;
    }
    // The ring has one reader per buffer: ReceiveSync until receiving is in step, then AwaitAck
    // while an answer is due.
    if (MicLoad(c.bRcvSyncOk) == 0) {
        ReceiveSync(micId);
        return AUD_MIC_OK;
    }
    if (AudMicGetAckCheck(micId) != 0) {
        return AwaitAck(micId);
    }
    /* Nothing awaited: frames in between carry nothing for us. */
    (void)AcmBuf_Clear(&g_micState.ring[micId]);
    return AUD_MIC_OK;
}

/* ---- send side of one microphone ---- */

void WriteDownSlot(u32 micId, u8 *ao, const u8 *frame)
{
    // Fills the byte after the marker byte. The idle pattern must be written before this, since it
    // sets the same bytes to 0.
    for (u32 i = 0; i < AUD_MIC_FRAME_LEN; i++) {
        ao[DownOffset(micId, i) + 1] = frame[i];
    }
}

u32 AudMicSendCmd2OneMic(u32 micId, u8 *ao)
{
    AudMicCtrlInfo &c = Ctrl(micId);
    // While sending is out of step and nothing is awaited, an LED command is queued as sync
    // command; it goes through the same queue, acknowledgement and time-out as other commands.
    if (MicLoad(c.bNeedSendSync) != 0 && MicLoad(c.bSendSyncOk) == 0 && AudMicGetAckCheck(micId) == 0) {
        AudMicTrsCmd sync = {};
        sync.micId = micId;
        sync.cmdId = AUD_MIC_CMD_LED;
        sync.cmdType = AUD_MIC_CMD_TYPE_SET;
        sync.dataLen = 2;
        sync.data[0] = AUD_MIC_LED_WALKING;
        const u32 ret = AudMicPostCmd(&sync, sizeof(sync));
        if (ret == AUD_MIC_OK) {
            MIC_INFO("AudMicSendSyncFrame: send sync-cmd to mic[%d] ok. ", static_cast<int>(micId));
            g_micState.dbg[micId].syncFrames++;
        } else {
            MIC_WARN("AudMicSendSyncFrame: send sync-cmd to mic[%d] failed. ", static_cast<int>(micId));
        }
    }
    const u8 marker = micId == AUDIO_E_MIC_ARRAY_0 ? kMarkerMic0 : kMarkerOther;
    // Idle pattern: marker and 0 in each of the slot's AUD_MIC_FRAME_LEN samples. A buffer without
    // a command keeps it, which also wipes what those bytes held before.
    for (u32 i = 0; i < AUD_MIC_FRAME_LEN; i++) {
        const u32 off = DownOffset(micId, i);
        ao[off] = marker;
        ao[off + 1] = 0;
    }
    // A resend goes before queued commands and repeats the stored frame byte for byte. The waiting
    // time restarts at 0, or the next capture buffer would time out at once.
    if (MicLoad(c.bResend) != 0) {
        MIC_WARN("Ack failed, Send cmd again! \r\n");
        WriteDownSlot(micId, ao, c.lastCmd);
        MicStore(c.bResend, 0);
        c.resendCnt++;
        g_micState.dbg[micId].resends++;
        MicStore(c.waitedFrames, 0);
        return AudMicSetAckCheck(micId, 1);
    }
    // One command at a time: the queue waits until the last one is acknowledged.
    if (AudMicGetAckCheck(micId) != 0) {
        return AUD_MIC_OK;
    }
    u32 err = 0;
    if (AcmQueGetQNodeNum(AudsQueHandlePtr(), kCmdQue[micId], &err) == 0) {
        return err == 0 ? AUD_MIC_OK : AUD_MIC_ERR_QUE_STATUS;
    }
    AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), kCmdQue[micId], &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return AUD_MIC_ERR_QUE_READ;
    }
    AudMicTrsCmd cmd;
    memcpy(&cmd, reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE, sizeof(cmd));
    (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
    u8 frame[AUD_MIC_FRAME_LEN];
    const u32 ret = AudMicPackChnnlCmd(&cmd, frame);
    // The command has already left its queue, so one that cannot be packed is dropped and not
    // retried.
    if (ret != AUD_MIC_OK) {
        MIC_ERR("MicSendCmd: pack cmd failed. MicId[%u], CmdId[%u], ret[%#x]", micId, cmd.cmdId, ret);
        return ret;
    }
    LogFrame(g_micState.chnnlLog[0], &g_micState.chnnlLogSum[0], &g_micState.chnnlLogEnd[0], frame);
    // Id, time-out, count and frame are stored before the check is switched on, since the receive
    // side uses them as soon as it sees the check set.
    c.lastCmdId = cmd.cmdId;
    MicStore(c.curTimeout, g_ackTimeout[cmd.cmdId]);
    MicStore(c.waitedFrames, 0);
    memcpy(c.lastCmd, frame, sizeof(frame));
    const u32 set = AudMicSetAckCheck(micId, 1);
    WriteDownSlot(micId, ao, frame);
    g_micState.dbg[micId].sentCmds++;
    MIC_INFO("MicSendCmd: send a cmd to mic[%d] ok. ", static_cast<int>(micId));
    return set;
}

/* ---- the up-channel check and the key test ---- */
std::atomic<u32> g_checkUpChannel{0};
std::atomic<u32> g_testKey{0};
std::atomic<u32> g_keyInterval{0};
u32 g_upLastValue = 0;
u32 g_testKeyLevel = 0;

void CheckUpChannel(const u8 *micData)
{
    // Microphone 0 is expected to deliver a 16-bit counter that rises by 1 per sample, with 0
    // after 65535. After a mismatch the received value becomes the new base, so a single gap gives
    // one error.
    for (u32 i = 0; i < AUD_MIC_FRAME_LEN; i++) {
        const u32 value = AudMicGetValue(micData + AudMicUpByteOffset(0, i, 0));
        const u32 expected = (g_upLastValue + 1) & 0xFFFFu;
        if (value != expected) {
            MIC_ERR("*************[%d Frame],should be: %u, In fact: %u********** ",
                    static_cast<int>(g_micState.rcvFrameCnt), expected, value);
        }
        g_upLastValue = value;
    }
}

void ApplyTestKey(u8 *micData)
{
    const u32 interval = g_keyInterval.load();
    if (g_testKey.load() == 0 || interval == 0) {
        return;
    }
    // The level flips at each multiple: an interval of 50 gives one level for frames 50 to 99 and
    // the other for 100 to 149.
    if (g_micState.rcvFrameCnt % interval == 0) {
        g_testKeyLevel ^= 1u;
    }
    const u8 *key = g_stAudMicTermAdptCtrl.keyBit;
    u8 &byte = micData[AudMicUpByteOffset(0, 0, key[0])];
    // keyBit is byte in word, shift and mask: {0, 4, 1} gives the mask 0x10. Changing the capture
    // data itself lets the normal key check see the test key.
    const u8 mask = static_cast<u8>(key[2] << key[1]);
    byte = static_cast<u8>(g_testKeyLevel != 0 ? (byte | mask) : (byte & ~mask));
}

}  // namespace

/* ---- shared with the message side ---- */

u32 AudMicAdaptCmd(u32 command, void *argument)
{
    AudAiHalCmdFn fn = __atomic_load_n(&g_stAIProInfo.aiAdaptCMDControlFunc, __ATOMIC_ACQUIRE);
    return fn != nullptr ? fn(command, argument) : 0u;
}

u32 AudMicSetAckCheck(u32 micId, u32 on)
{
    AudMicCtrlInfo &c = Ctrl(micId);
    // ackSem starts at 1 and works as a lock around bAckCheck, which the send and the receive side
    // both change.
    if (OsSemWait(&c.ackSem) != 0) {
        return AUD_MIC_ERR_SEM_WAIT;
    }
    MicStore(c.bAckCheck, on);
    return OsSemPost(&c.ackSem) == 0 ? AUD_MIC_OK : AUD_MIC_ERR_SEM_POST;
}

u32 AudMicGetAckCheck(u32 micId)
{
    AudMicCtrlInfo &c = Ctrl(micId);
    if (OsSemWait(&c.ackSem) != 0) {
        return 0;
    }
    const u32 on = MicLoad(c.bAckCheck);
    (void)OsSemPost(&c.ackSem);
    return on;
}

void AudMicLogTrsCmd(u32 direction, const AudMicTrsCmd *cmd)
{
    // Takes postLock, which is not recursive, so a caller must not hold it.
    std::lock_guard<std::mutex> lock(g_micState.postLock);
    LogFrame(g_micState.trsLog[direction], &g_micState.trsLogSum[direction], &g_micState.trsLogEnd[direction], cmd);
}

void AudMicClearCmdQue(u32 micId)
{
    (void)AcmClearQueNodeEx(AudsQueHandlePtr(), kCmdQue[micId], __FILE__, __LINE__);
}

u32 AudMicUpByteOffset(u32 micId, u32 sample, u32 byteInWord)
{
    // With stride 16 and up-slot 3, byte 1 of sample 2 is at (2 * 16 + 3) * 4 + 1 = 141.
    return (sample * MicLoad(g_stAudMicTermAdptCtrl.ulAiSampleStride) + g_caulAudMicSlot[micId][0]) * 4u + byteInWord;
}

bool AudMicPositionsFit(const AudMicTermAdptCtrl *rec)
{
    if (rec->keyBit[1] > 7) {
        return false;
    }
    // 64-bit sums keep a huge stride or slot from wrapping into a small offset that would pass the
    // test.
    const u64 aiStride = rec->ulAiSampleStride;
    const u64 lane = rec->ulByteLane;
    const u32 mics = rec->ulMicNum < AUDIO_E_MIC_ARRAY_ID_BUTT ? rec->ulMicNum : AUDIO_E_MIC_ARRAY_ID_BUTT;
    for (u32 m = 0; m < mics; m++) {
        const u64 up = rec->slot[m].upSlot;
        const u64 down = rec->slot[m].downSlot;
        if (rec->linkBits[m][1] > 7) {
            return false;
        }
        const u64 bitsByte = rec->keyBit[0] > rec->linkBits[m][0] ? rec->keyBit[0] : rec->linkBits[m][0];
        // Offsets grow with the sample number, so testing the last sample covers the others. Link
        // and key bits are read from sample 0 and need no stride; the down-slot needs one byte
        // more, for the command byte beside the marker.
        const u64 lastUp = ((AUD_MIC_FRAME_LEN - 1) * aiStride + up) * 4u + lane;
        const u64 bitsAt = up * 4u + bitsByte;
        const u64 lastDown = ((AUD_MIC_FRAME_LEN - 1) * AUD_MIC_AO_SLOT_STRIDE + down) * 4u + lane + 1u;
        if (lastUp >= AUD_MIC_AI_BUF_BYTES || bitsAt >= AUD_MIC_AI_BUF_BYTES || lastDown >= AUD_MIC_AO_BUF_BYTES) {
            return false;
        }
    }
    return true;
}

void AudsMicTracePrintf(u32 level, const char *file, u32 line, const char *format, ...)
{
    static const char *const kLevelName[] = {"ERR ", "WARN", "INFO"};
    // The switch lookup returns 0 for an unknown level, which also keeps the index into kLevelName
    // in range.
    if (AudsGetMicTraceSwitch(level) == 0 || file == nullptr || format == nullptr) {
        return;
    }
    // Longer texts are cut at 1023 characters. The result is passed on as a %s argument, so
    // percent signs in it are not expanded again.
    char text[1024];
    va_list args;
    va_start(args, format);
    (void)vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    const char *base = strrchr(file, '/');
    AudsTraceInfoPrintf(level, file, line, "[%s][%s:%u]<AUD_MIC>%s", kLevelName[level],
                        base != nullptr ? base + 1 : file, line, text);
}

/* ---- the interface ---- */

extern "C" {

u32 AudMicParseChnnlCmd(u32 micId, const u8 *frame, u32 *cmdIdOut)
{
    for (u32 i = 0; i < AUD_MIC_FRAME_HEAD_LEN; i++) {
        if (frame[i] != AUD_MIC_FRAME_HEAD) {
            g_micState.dbg[micId].headerErr++;
            return AUD_MIC_ERR_HEADER;
        }
    }
    const u8 fact = FrameXor(frame);
    if (fact != frame[AUD_MIC_FRAME_XOR_POS]) {
        MIC_ERR("ParseChnnlCmd: check xor failed. factXor[%#x], RcvXor[%#x] ! ", fact, frame[AUD_MIC_FRAME_XOR_POS]);
        g_micState.dbg[micId].xorErr++;
        return AUD_MIC_ERR_XOR;
    }
    // Counted and logged before the command search, so frames that end in AUD_MIC_ERR_NO_FIELD are
    // in the log too.
    g_micState.dbg[micId].goodFrames++;
    LogFrame(g_micState.chnnlLog[1], &g_micState.chnnlLogSum[1], &g_micState.chnnlLogEnd[1], frame);
    for (u32 id = 0; id < AUD_MIC_CMD_BUTT; id++) {
        const int flag = kCmdPos[id].flag;
        // The first id with bit 0 set in its flag byte wins; ids without a flag byte cannot be
        // recognised. *cmdIdOut is written on success only.
        if (flag < 0 || (frame[flag] & 1u) == 0) {
            continue;
        }
        if (id == AUD_MIC_CMD_SLEEP) {
            MIC_INFO("ParseChnnlCmd: rcv cmd_sleep. cmdId[%d], bSleep[%d].", static_cast<int>(id),
                     frame[flag] == kFlagSleepOn ? 1 : 0);
        }
        *cmdIdOut = id;
        return AUD_MIC_OK;
    }
    return AUD_MIC_ERR_NO_FIELD;
}

AudMicTermAdptCtrl *AudGetMicCtrlPtr(void)
{
    return &g_stAudMicTermAdptCtrl;
}

u32 AudMic_AdaptTermInit(void)
{
    if (!AudMicPositionsFit(&g_stAudMicTermAdptCtrl)) {
        MIC_ERR("AudMic_AdaptTermInit: slot map does not fit the stream buffers. MicNum[%u], stride[%u], lane[%u]",
                g_stAudMicTermAdptCtrl.ulMicNum, g_stAudMicTermAdptCtrl.ulAiSampleStride,
                g_stAudMicTermAdptCtrl.ulByteLane);
        // Switches the channel off through Enabled(), even if an earlier record fitted.
        g_micState.adapted.store(0, std::memory_order_release);
        return AUD_MIC_ERR_NOT_INIT;
    }
    // The slots are in place before adapted becomes 1, so the first enabled buffer finds them
    // complete.
    for (u32 m = 0; m < AUDIO_E_MIC_ARRAY_ID_BUTT; m++) {
        g_caulAudMicSlot[m][0] = g_stAudMicTermAdptCtrl.slot[m].upSlot;
        g_caulAudMicSlot[m][1] = g_stAudMicTermAdptCtrl.slot[m].downSlot;
    }
    g_micState.adapted.store(1, std::memory_order_release);
    MIC_INFO("AudMic_AdaptTermInit: MicNum[%u], enable[%u].", g_stAudMicTermAdptCtrl.ulMicNum,
             g_stAudMicTermAdptCtrl.bArrayEnable);
    return AUD_MIC_OK;
}

u32 AudMicInit(void)
{
    if (__atomic_load_n(&g_stAIProInfo.aiAdaptCMDControlFunc, __ATOMIC_ACQUIRE) == nullptr) {
        MIC_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "aiAdaptCMDControlFunc");
        return AUD_MIC_ERR_NULL;
    }
    // Marks the module as off before anything is torn down. A repeated call then releases the
    // semaphores and the stream record of the earlier one.
    if (g_micState.inited.exchange(0) != 0) {
        for (u32 m = 0; m < AUDIO_E_MIC_ARRAY_ID_BUTT; m++) {
            (void)OsSemDestroy(&Ctrl(m).ackSem);
        }
        free(g_micState.strmLog);
        g_micState.strmLog = nullptr;
    }
    for (u32 m = 0; m < AUDIO_E_MIC_ARRAY_ID_BUTT; m++) {
        if (AcmBuf_Init(&g_micState.ring[m], AUD_MIC_RING_BYTES, ACM_BUF_TYPE_LINEAR, g_micState.ringMem[m],
                        AUD_MIC_RING_MEM_BYTES) != ACM_BUF_OK) {
            MIC_ERR("AudMic rcv sync buf Init failed !");
            return AUD_MIC_ERR_RING_CREATE;
        }
    }
    MIC_INFO("AudMic RcvSyncBuf Init  successful. ");
    for (u32 m = 0; m < AUDIO_E_MIC_ARRAY_ID_BUTT; m++) {
        // Cleared before the semaphore is created, since ackSem is inside this record.
        memset(&Ctrl(m), 0, sizeof(AudMicCtrlInfo));
        if (OsSemInit(&Ctrl(m).ackSem, 0, 1) != 0) {
            MIC_ERR("AudMic ctrl info Init failed !");
            return AUD_MIC_ERR_SEM_CREATE;
        }
    }
    memset(g_micState.dbg, 0, sizeof(g_micState.dbg));
    MIC_INFO("AudMic CtrlInfo Init successful .");
    {
        std::lock_guard<std::mutex> lock(g_micState.postLock);
        memset(g_micState.trsLog, 0, sizeof(g_micState.trsLog));
        memset(g_micState.trsLogSum, 0, sizeof(g_micState.trsLogSum));
        memset(g_micState.trsLogEnd, 0, sizeof(g_micState.trsLogEnd));
    }
    memset(g_micState.chnnlLog, 0, sizeof(g_micState.chnnlLog));
    memset(g_micState.chnnlLogSum, 0, sizeof(g_micState.chnnlLogSum));
    memset(g_micState.chnnlLogEnd, 0, sizeof(g_micState.chnnlLogEnd));
    g_micState.strmLogSum = 0;
    g_micState.strmLogEnd = 0;
    g_micState.strmLog = static_cast<u8 *>(calloc(AUD_MIC_STRM_LOG_NUM, AUD_MIC_FRAME_LEN));
    if (g_micState.strmLog == nullptr) {
        MIC_ERR("AudMic log Init failed !");
        return AUD_MIC_ERR_LOG_ALLOC;
    }
    MIC_INFO("AudMic Log Init successful .");
    const u32 ret = AudMicAdaptCmd(kCmdMicInit, g_ackTimeout);
    if (ret != kAdaptOk) {
        MIC_ERR("AudMic Common Init failed !");
        free(g_micState.strmLog);
        g_micState.strmLog = nullptr;
        return AUD_MIC_ERR_ADAPTER;
    }
    AudMicMsgProInit();
    if (AudMicKeyJitterInit() != AUD_MIC_OK) {
        MIC_ERR("AudMicKeyJitter Init failed !");
        return AUD_MIC_ERR_NOT_INIT;
    }
    g_micState.rcvFrameCnt = 0;
    g_upLastValue = 0;
    g_testKeyLevel = 0;
    // Last step: with this store the per-buffer functions and AudMicPostCmd begin to work on what
    // was set up above.
    g_micState.inited.store(1, std::memory_order_release);
    MIC_INFO("AudMic All Init successfully !");
    return AUD_MIC_OK;
}

u32 AudMicPostCmd(const void *cmd, u32 length)
{
    if (cmd == nullptr) {
        MIC_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "cmd");
        return AUD_MIC_ERR_NULL;
    }
    u32 probe = 0; /* the adapter wants an argument for every query */
    if (g_micState.inited.load(std::memory_order_acquire) == 0 || AudMicAdaptCmd(kCmdMicIsInit, &probe) != kAdaptOk) {
        MIC_ERR("Aud PostCmd: mic array module is not inited yet. ");
        return AUD_MIC_ERR_NOT_INIT;
    }
    if (length != sizeof(AudMicTrsCmd)) {
        MIC_ERR("Aud PostCmd: invalid cmd length[%u].", length);
        return AUD_MIC_ERR_NO_DATA;
    }
    AudMicTrsCmd trs;
    memcpy(&trs, cmd, sizeof(trs));
    if (trs.micId >= AUDIO_E_MIC_ARRAY_ID_BUTT) {
        MIC_ERR("[%s]invalid MicId,enMicId=%u", __func__, trs.micId);
        return AUD_MIC_ERR_MIC_ID;
    }
    if (trs.cmdId >= AUD_MIC_CMD_BUTT) {
        MIC_ERR("[%s]invalid CmdId,enCmdId=%u", __func__, trs.cmdId);
        return AUD_MIC_ERR_CMD_ID;
    }
    if (trs.dataLen > AUD_MIC_TRS_DATA_MAX) {
        MIC_ERR("[%s]invalid data length[%u]", __func__, trs.dataLen);
        return AUD_MIC_ERR_NO_DATA;
    }
    // Held through the post, so the log order matches the queue order. A command whose post fails
    // is logged as well.
    std::lock_guard<std::mutex> lock(g_micState.postLock);
    LogFrame(g_micState.trsLog[0], &g_micState.trsLogSum[0], &g_micState.trsLogEnd[0], &trs);
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_DATA_1K_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        MIC_ERR("Get cmd buf-node failed.  ErrCode[%#x]", err);
        return AUD_MIC_ERR_NO_NODE;
    }
    memcpy(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE, &trs, sizeof(trs));
    const u32 ret = AcmQuePostEx(AudsQueHandlePtr(), node, kCmdQue[trs.micId]);
    if (ret != 0) {
        MIC_ERR("AudMic: Post cmd to QID_E_MIC_ARRAY_CMD_F Failed, lRet[%#x]", ret);
        (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
        g_micState.dbg[trs.micId].queueFull++;
        return AUD_MIC_ERR_POST;
    }
    g_micState.dbg[trs.micId].queuedCmds++;
    return AUD_MIC_OK;
}

void AudMic_HandleAudmCmdMsg(const AudioMsg *msg)
{
    if (msg == nullptr) {
        MIC_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "msg");
        return;
    }
    if (msg->msgId != MSG_MIC_ARRAY_POST_CMD) {
        MIC_ERR("AudMic Rcv invalid audm msg[%u]. ", static_cast<u32>(msg->msgId));
        return;
    }
    const void *data = AudioMsgGetData(msg, sizeof(AudMicTrsCmd));
    if (data == nullptr) {
        MIC_ERR("[%s]Check pointer Failed ! %s is NULL ~!", "AudMicHandleAudmPostCmd", "pstTrsCmd");
        return;
    }
    AudMicTrsCmd cmd;
    memcpy(&cmd, data, sizeof(cmd));
    MIC_INFO("[%s]AudMic Rcv audm-post-cmd. MicId[%u], CmdId[%u], CmdType[%u]. ", "AudMicHandleAudmPostCmd",
             cmd.micId, cmd.cmdId, cmd.cmdType);
    (void)AudMicPostCmd(&cmd, sizeof(cmd));
}

u32 AudMicSendCmd2AllMic(void *aoBuf)
{
    if (aoBuf == nullptr) {
        MIC_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "aoBuf");
        return AUD_MIC_ERR_NULL;
    }
    if (!Enabled()) {
        return AUD_MIC_ERR_NOT_INIT;
    }
    // One microphone's error does not stop the rest; the last error is the one returned.
    u32 result = AUD_MIC_OK;
    for (u32 m = 0; m < MicNum(); m++) {
        const u32 ret = AudMicSendCmd2OneMic(m, static_cast<u8 *>(aoBuf));
        if (ret != AUD_MIC_OK) {
            result = ret;
        }
    }
    return result;
}

u32 AudMicRcvCmdFromAllMic(void *micData, void *micRecord)
{
    (void)micRecord;
    if (micData == nullptr) {
        MIC_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "micData");
        return AUD_MIC_ERR_NULL;
    }
    u8 *data = static_cast<u8 *>(micData);
    // Runs before the Enabled() test, so a capture can be taken while the array is off.
    if (g_capRequest.load(std::memory_order_relaxed) != 0) {
        CaptureArrayData(data);
    }
    if (!Enabled()) {
        return AUD_MIC_OK;
    }
    // The order matters: ApplyTestKey uses the new count and changes the data before
    // AudMicCheckKey reads the keys in the loop.
    g_micState.rcvFrameCnt++;
    AudMicWakeStep();
    ApplyTestKey(data);
    if (g_checkUpChannel.load() != 0) {
        CheckUpChannel(data);
    }
    u32 result = AUD_MIC_OK;
    for (u32 m = 0; m < MicNum(); m++) {
        g_micState.dbg[m].rcvFrames++;
        const u32 ret = AudMicRcvCmdFromOneMic(m, data);
        if (ret != AUD_MIC_OK) {
            result = ret;
        }
    }
    return result;
}

u32 AudMicTestShowRcv(void *micData)
{
    (void)micData;
    return AUD_AI_HAL_OK;
}

/* ---- debug accessors of the channel ---- */

u32 AudsGetMicCtrlOffset(void)
{
    return MicLoad(g_stAudMicTermAdptCtrl.ulByteLane);
}

u32 AudsGetMicTraceSwitch(u32 level)
{
    return level < AUD_MIC_TRACE_LEVELS ? g_micTraceOn[level].load() : 0u;
}

void AudsSetMicTraceSwitch(u32 level, u32 on)
{
    if (level < AUD_MIC_TRACE_LEVELS) {
        g_micTraceOn[level].store(on != 0 ? 1u : 0u);
    }
}

void AudMicSetCheckUpChannel(u32 on)
{
    g_checkUpChannel.store(on != 0 ? 1u : 0u);
}

void AudMicSetTestKey(u32 on)
{
    g_testKey.store(on != 0 ? 1u : 0u);
}

void AudMicSetKeyInterVal(u32 frames)
{
    g_keyInterval.store(frames);
}

void AudMicSetUpNeedSyncFrame(u32 frames)
{
    g_upSyncFrames.store(frames != 0 ? frames : 1u);
}

u32 AudMicGetUpNeedSyncFrame(void)
{
    return g_upSyncFrames.load();
}

void AudMicSetDownNeedSyncFrame(u32 frames)
{
    g_downSyncFrames.store(frames != 0 ? frames : 1u);
}

u32 AudMicGetDownNeedSyncFrame(void)
{
    return g_downSyncFrames.load();
}

u32 AudMicGetMicCtrl(u32 micId, void *out, u32 size)
{
    if (out == nullptr) {
        return AUD_MIC_ERR_NULL;
    }
    if (micId >= AUDIO_E_MIC_ARRAY_ID_BUTT) {
        return AUD_MIC_ERR_MIC_ID;
    }
    if (size < sizeof(AudMicCtrlInfo)) {
        return AUD_MIC_ERR_NO_DATA;
    }
    // A raw copy of the record. Its ackSem bytes are of no use for locking; AudMicSetAckCheck
    // works on the one in g_micState.
    memcpy(out, &Ctrl(micId), sizeof(AudMicCtrlInfo));
    return AUD_MIC_OK;
}

u32 AudMicGetMicDbgInfo(u32 micId, void *out, u32 size)
{
    if (out == nullptr) {
        return AUD_MIC_ERR_NULL;
    }
    if (micId >= AUDIO_E_MIC_ARRAY_ID_BUTT) {
        return AUD_MIC_ERR_MIC_ID;
    }
    if (size < sizeof(AudMicDbgInfo)) {
        return AUD_MIC_ERR_NO_DATA;
    }
    memcpy(out, &g_micState.dbg[micId], sizeof(AudMicDbgInfo));
    return AUD_MIC_OK;
}

u32 AudMicGetAcmBuff(u32 micId, void *out, u32 size)
{
    if (out == nullptr) {
        return AUD_MIC_ERR_NULL;
    }
    if (micId >= AUDIO_E_MIC_ARRAY_ID_BUTT) {
        return AUD_MIC_ERR_MIC_ID;
    }
    if (size < sizeof(ACM_S_BUF)) {
        return AUD_MIC_ERR_NO_DATA;
    }
    memcpy(out, &g_micState.ring[micId], sizeof(ACM_S_BUF));
    return AUD_MIC_OK;
}

u32 AudMicGetMicTrsCmdSum(u32 direction)
{
    std::lock_guard<std::mutex> lock(g_micState.postLock);
    return direction < AUD_MIC_DIRECTION_NUM ? g_micState.trsLogSum[direction] : 0u;
}

u32 AudMicGetCmdLog(u32 direction, u32 index, void *out, u32 size)
{
    if (out == nullptr) {
        return AUD_MIC_ERR_NULL;
    }
    if (direction >= AUD_MIC_DIRECTION_NUM || index >= AUD_MIC_CMD_LOG_NUM || size < AUD_MIC_FRAME_LEN) {
        return AUD_MIC_ERR_NO_DATA;
    }
    std::lock_guard<std::mutex> lock(g_micState.postLock);
    // The index is a place in the circular log, not an age: in a full log the oldest entry is at
    // trsLogEnd.
    memcpy(out, g_micState.trsLog[direction][index], AUD_MIC_FRAME_LEN);
    return AUD_MIC_OK;
}

u32 AudMicGetMicChnnlCmdLog(u32 direction, void *out, u32 size)
{
    if (out == nullptr) {
        return AUD_MIC_ERR_NULL;
    }
    if (direction >= AUD_MIC_DIRECTION_NUM || size < AUD_MIC_CHNNL_LOG_BYTES) {
        return AUD_MIC_ERR_NO_DATA;
    }
    memcpy(out, g_micState.chnnlLog[direction], AUD_MIC_CHNNL_LOG_BYTES);
    return AUD_MIC_OK;
}

u32 AudGetMicStrmFrameLog(u32 index, void *out, u32 size)
{
    if (out == nullptr || g_micState.strmLog == nullptr) {
        return AUD_MIC_ERR_NULL;
    }
    if (index >= AUD_MIC_STRM_LOG_NUM || size < AUD_MIC_FRAME_LEN) {
        return AUD_MIC_ERR_NO_DATA;
    }
    std::lock_guard<std::mutex> hold(g_strmLock);
    // After AudMicResetCtrlStrm the old bytes remain until they are overwritten, so
    // AudGetMicCtrlStrmFrameSum tells which frames are valid.
    memcpy(out, g_micState.strmLog + index * AUD_MIC_FRAME_LEN, AUD_MIC_FRAME_LEN);
    return AUD_MIC_OK;
}

u32 AudGetMicCtrlStrmFrameSum(void)
{
    std::lock_guard<std::mutex> hold(g_strmLock);
    return g_micState.strmLogSum;
}

u32 AudGetMicCtrlStrmFrameEnd(void)
{
    std::lock_guard<std::mutex> hold(g_strmLock);
    return g_micState.strmLogEnd;
}

u32 AudGetMicStrmMidId(void)
{
    return g_strmMidId.load();
}

u32 AudGetMicSaveCtrlStrm(void)
{
    return g_saveCtrlStrm.load();
}

void AudMicSetSaveCtrlStrm(u32 on)
{
    g_saveCtrlStrm.store(on != 0 ? 1u : 0u);
}

void AudMicSetStrmMidId(u32 micId)
{
    if (micId < AUDIO_E_MIC_ARRAY_ID_BUTT) {
        g_strmMidId.store(micId);
    }
}

void AudMicResetCtrlStrm(void)
{
    std::lock_guard<std::mutex> hold(g_strmLock);
    g_micState.strmLogSum = 0;
    g_micState.strmLogEnd = 0;
}

u32 AudMicGetArrayData(void *out, u32 size)
{
    if (out == nullptr) {
        return AUD_MIC_ERR_NULL;
    }
    if (size < sizeof(AudMicArrayData)) {
        return AUD_MIC_ERR_NO_DATA;
    }
    std::lock_guard<std::mutex> hold(g_capLock);
    // 1 here means the asked capture is still pending and the data are those of an earlier one.
    g_arrayData.request = g_capRequest.load();
    memcpy(out, &g_arrayData, sizeof(g_arrayData));
    return AUD_MIC_OK;
}

void AudMicSetArraySlots(u32 byteSel, u32 intSel)
{
    std::lock_guard<std::mutex> hold(g_capLock);
    // Out-of-range selections become 0. byteSel steers the next capture; intSel does not, as
    // CaptureArrayData stores AUD_MIC_CAP_ROWS words per sample regardless.
    g_arrayData.byteSel = byteSel <= AUD_MIC_CAP_BYTE_SEL_MAX ? byteSel : 0u;
    g_arrayData.intSel = intSel <= AUD_MIC_CAP_INT_SEL_MAX ? intSel : 0u;
}

void AudMicAskArrayCapture(void)
{
    std::lock_guard<std::mutex> hold(g_capLock);
    g_arrayData.request = 1;
    g_capRequest.store(1);
}

u32 AudMicGetValue(const u8 *sample)
{
    // Byte 1 is the low and byte 2 the high part: 0x34 and 0x12 there give 0x1234. Byte 0 is not
    // used.
    return sample != nullptr ? static_cast<u32>(sample[1]) | (static_cast<u32>(sample[2]) << 8) : 0u;
}

}  // extern "C"
