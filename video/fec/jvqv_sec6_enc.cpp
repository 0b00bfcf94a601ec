/*
 * The Sec6 sender's public operations, the closed path, loss accounting,
 * the byte statistics and the flushes. Grouping and check packets are in
 * jvqv_sec6_enc_group.cpp. Every taken packet and every check buffer goes
 * back through the send callback exactly once.
 */
#include <string.h>

#include <new>

#include "jvqv_sec6_enc_internal.h"

using namespace sec6enc;

// These objects live until the program ends, and their destructor sends nothing. A channel that
// still holds packets has to go through DeleteSec6Enc first.
JvqvSec6EncAdapt g_sec6encoders[SEC6_ENC_CHANNELS];

JvqvSec6EncAdapt::JvqvSec6EncAdapt() = default;

// Frees the matrix encoder only. Held packets and check buffers are not handed to the send
// callback here; that is the work of DeleteSec6Enc.
JvqvSec6EncAdapt::~JvqvSec6EncAdapt()
{
    st_.inForce.isOpenFlag = 0;
    isInitalFlag = 0;
    delete m_sec6IntegratePtr;
    m_sec6IntegratePtr = nullptr;
}

// Replaces everything in st_ by its defaults. The callbacks, init_, isInitalFlag and the matrix
// encoder lie outside st_ and survive.
void JvqvSec6EncAdapt::ResetState() { st_ = State{}; }

// Tests the parameters before it changes anything, so a refused record leaves a running encoder as
// it was. Later failures come after the old encoder has been flushed and deleted. Callbacks set
// earlier stay valid across a new init.
u32 JvqvSec6EncAdapt::InitSec6Enc(const TagSec6EncInitialParam *param)
{
    if (param == nullptr || param->trace == nullptr) {
        return SEC6_ENC_ERR_INIT_PARAM;
    }
    if (param->windowSize < 1 || param->windowSize > SEC6_ENC_MAX_WINDOW) {
        SEC6_ERROR("Chn[%u] window size [%u] is out of range [1-5]!", param->udwChanNo, param->windowSize);
        return SEC6_ENC_ERR_INIT_PARAM;
    }
    if (param->encProto != SEC6_ENC_PROTO_H264 && param->encProto != SEC6_ENC_PROTO_H265) {
        SEC6_ERROR("Chn[%u] encProto [%u] is not h264 or h265! /n", param->udwChanNo, param->encProto);
        return SEC6_ENC_ERR_INIT_PARAM;
    }
    /* Flushed before the state is zeroed, so no held packet is lost. */
    if (isInitalFlag == 1) {
        SEC6_WARNING("chn[%u] initial an already initailed sec6 encoder", init_.udwChanNo);
        DeleteSec6Enc();
    }
    if (SEC6_SetTrace(param->trace) != 0) {
        SEC6_ERROR_ALWAYS("chn[%u] InitSec6EncParams err", param->udwChanNo);
        return SEC6_ENC_ERR_SET_TRACE;
    }
    init_ = *param;
    ResetState();
    st_.inForce.refType = 3;
    if (m_sec6IntegratePtr != nullptr) {
        SEC6_WARNING("chn[%u] m_sec6IntegratePtr[%0x08] is not null", init_.udwChanNo,
                     (u32)(uintptr_t)m_sec6IntegratePtr);
        delete m_sec6IntegratePtr;
        m_sec6IntegratePtr = nullptr;
    }
    m_sec6IntegratePtr = new (std::nothrow) JvqRersEncoder();
    if (m_sec6IntegratePtr == nullptr) {
        SEC6_ERROR_ALWAYS("chn[%u] fail to new m_sec6IntegratePtr pointer!", init_.udwChanNo);
        return 1;
    }
    // The two 24s are the information and parity rows, the limits that SetSec6Param relies on. The
    // cast loses nothing, since the window size was bounded above.
    const Jvq_v_sec7_encoder_params_t encParams = { (u8)init_.windowSize, 8, 0, 0, 24, 24, 0 };
    if (m_sec6IntegratePtr->Jvq_v_sec7_encoder_init(encParams) != 0) {
        SEC6_ERROR_ALWAYS("chn[%u] Jvq_v_sec7_encoder_init fail", init_.udwChanNo);
        delete m_sec6IntegratePtr;
        m_sec6IntegratePtr = nullptr;
        return 1;
    }
    // Lets the first SetSec6Param take force at once instead of waiting as pending.
    st_.isUpdateCtrlParm = 1;
    st_.isNotFirstPktInSec6 = 0;
    st_.preFrmRef = SEC6_FRM_REF_DEFAULT;
    st_.preMarker = 1;
    st_.baseTimeStamp = SEC6_ENC_NO_BASE_TS;
    // Set after every step that can fail, so a failed init leaves the encoder marked as not
    // initialised.
    isInitalFlag = 1;
    SEC6_INFO("chn[%u] sec6 initial success, encProto[%u], windowSize[%u]", init_.udwChanNo, init_.encProto,
              init_.windowSize);
    return 0;
}

// Both pointers are tested before either is stored, so a refused call leaves the previous pair in
// place.
u32 JvqvSec6EncAdapt::SetRtpBufFunc(Sec6GetFreeRtpBufFn getFreeRtpBuf, Sec6SendFullRtpBufFn sndFullRtpBuf)
{
    if (getFreeRtpBuf == nullptr) {
        SEC6_ERROR_ALWAYS("chn[%u] getFreeRtpBuf is null \n", init_.udwChanNo);
        return 1;
    }
    if (sndFullRtpBuf == nullptr) {
        SEC6_ERROR_ALWAYS("chn[%u] sndFullRtpBuf is null \n", init_.udwChanNo);
        return 1;
    }
    m_sec6EncGetFreeRtpBuf = getFreeRtpBuf;
    m_sec6EncSendFullRtpBuf = sndFullRtpBuf;
    return 0;
}

// Returns the values in force, which can differ from the last SetSec6Param while that record is
// still pending.
u32 JvqvSec6EncAdapt::GetSec6Param(TagSec6EncControlParam *param)
{
    if (param == nullptr) {
        SEC6_ERROR_ALWAYS("chn[%u] params is null \n", init_.udwChanNo);
        return 1;
    }
    *param = st_.inForce;
    return 0;
}

// Stores a legal record as pending and puts it in force only if isUpdateCtrlParm is 1, which it
// then clears. A second call straight after the first therefore changes only the pending record,
// and the group being built keeps its numbers.
u32 JvqvSec6EncAdapt::SetSec6Param(const TagSec6EncControlParam *param)
{
    if (param == nullptr) {
        SEC6_ERROR_ALWAYS("chn[%u] params is null \n", init_.udwChanNo);
        SEC6_ERROR_ALWAYS("chn[%u] control param is wrong", init_.udwChanNo);
        return 1;
    }
    /* The matrix code has 24 information and 24 parity rows: a set beyond
     * them could not be coded, so the record is refused. */
    bool legal = true;
    // The loop does not stop at the first bad set, so each illegal one gets its own warning.
    for (u32 t = 0; t < SEC6_ENC_PARAM_SETS; ++t) {
        if (param->dataNum[t] > SEC6_ENC_MAX_DATA_NUM || param->chkNum[t] > SEC6_ENC_MAX_CHK_NUM ||
            param->cutLen[t] > SEC6_ENC_MAX_CUT_LEN) {
            SEC6_WARNING("Chn[%u] tempType[%u] dataNum[%u] chkNum[%u] or cutLen[%u] is illegal! \n",
                         init_.udwChanNo, t, param->dataNum[t], param->chkNum[t], param->cutLen[t]);
            legal = false;
        }
    }
    if (!legal) {
        SEC6_ERROR_ALWAYS("chn[%u] control param is wrong", init_.udwChanNo);
        return 1;
    }
    SEC6_INFO("chn[%u] set sec6 para and isUpdateCtrlParm is [%u] dataNum[%d]", init_.udwChanNo,
              st_.isUpdateCtrlParm, (int)param->dataNum[SEC6_FRM_REF_DEFAULT]);
    st_.pending = *param;
    // The whole record is copied, isOpenFlag included, so protection can also switch on or off
    // here.
    if (st_.isUpdateCtrlParm == 1) {
        st_.inForce = st_.pending;
        st_.isUpdateCtrlParm = 0;
    }
    return 0;
}

// Copies the state field by field for the caller. prePktsDByts and prePktsCByts are sums over the
// last five closed periods, while the preFrm values belong to the period still being counted.
void JvqvSec6EncAdapt::GetSec6Status(TagJvqvSec6EncStatusParam *s)
{
    if (s == nullptr) {
        SEC6_ERROR_ALWAYS("chn[%u] sec6StatusParam is null \n", init_.udwChanNo);
        return;
    }
    s->udwChanNo = init_.udwChanNo;
    s->isInitalFlag = isInitalFlag;
    s->isOpenFlag = st_.inForce.isOpenFlag;
    s->prePktsDByts = st_.prePktsDByts;
    s->prePktsCByts = st_.prePktsCByts;
    s->refType = st_.inForce.refType;
    s->sliceCutFlag = st_.inForce.sliceCutFlag;
    s->dataNum = st_.dataNum;
    s->chkNum = st_.chkNum;
    s->cutLen = st_.cutLen;
    s->isOdd = st_.isOdd;
    s->multiFrm = st_.multiFrm;
    s->preFrmDByts = st_.preFrmDByts;
    s->preFrmCByts = st_.preFrmCByts;
    s->bytesListIdx = st_.bytesListIdx;
    s->sec6BufSnd = st_.sec6BufSnd;
    s->curGrpPktCnt = st_.curGrpPktCnt;
    s->nalRefIdc = st_.nalRefIdc;
    s->frmCnt = st_.frmCnt;
    s->rtpBufPktNum = st_.rtpBufPktNum;
    s->isGroupEnd = st_.isGroupEnd;
    s->lastGroupMark = st_.lastGroupMark;
    s->isPreIdrFrame = st_.isPreIdrFrame;
    s->preMarker = st_.preMarker;
    s->preTimeStamp = st_.preTimeStamp;
    s->lastChkNum = st_.lastChkNum;
    s->lastDataNum = st_.lastDataNum;
    s->frameCntFor = st_.frameCntFor;
    s->realChkPktNum = st_.realChkPktNum;
}

// Hands a buffer over for good; the caller must not touch it afterwards. Length 0 returns a buffer
// that carries nothing. Without a callback or a buffer the call does nothing.
void JvqvSec6EncAdapt::SendRaw(u8 *buf, int len)
{
    if (m_sec6EncSendFullRtpBuf != nullptr && buf != nullptr) {
        m_sec6EncSendFullRtpBuf(init_.udwChanNo, buf, len);
    }
}

// Checks for loss, closes the byte period if one is running, then passes the packet to grouping or
// sends it directly. Returns for a null pointer or a missing callback come before the packet is
// taken, so the caller still owns it. From the length check on, the encoder has taken it, even if
// the result is not 0.
u32 JvqvSec6EncAdapt::DoSec6Enc(u8 *rtp, int len, Sec6FrmRef frmRef)
{
    Dot(TP_ENTRY);
    if (rtp == nullptr) {
        SEC6_ERROR_ALWAYS("chn[%u] dataBuf is null \n", init_.udwChanNo);
        return 1;
    }
    if (m_sec6EncGetFreeRtpBuf == nullptr) {
        SEC6_ERROR_ALWAYS("chn[%u] m_sec6EncGetFreeRtpBuf is null \n", init_.udwChanNo);
        return 1;
    }
    if (m_sec6EncSendFullRtpBuf == nullptr) {
        SEC6_ERROR_ALWAYS("chn[%u] m_sec6EncSendFullRtpBuf is null \n", init_.udwChanNo);
        return 1;
    }
    // The comparison is signed, so a negative length falls below the minimum and is caught here.
    if (len < (int)SEC6_ENC_MIN_PKT_LEN || len > (int)SEC6_ENC_MAX_PKT_LEN) {
        SEC6_ERROR("chn[%u] dataLen [%u] is out of range [%u-%u]", init_.udwChanNo, (u32)len, kRtpHead,
                   SEC6_ENC_MAX_PKT_LEN);
        Dot(TP_OUT_OF_RANGE);
        /* A negative length cannot be sent: the buffer goes back. */
        SendRaw(rtp, len < 0 ? 0 : len);
        st_.outSeqNo++;
        // Byte statistics count what follows the RTP header, so a packet no longer than the header
        // adds nothing.
        if (len > (int)kRtpHead) {
            st_.preFrmDByts += (u32)len - kRtpHead;
        }
        return 1;
    }
    /* Read before the packet may leave. */
    const u16 inSeq = Seq(rtp);
    const u32 marker = Marker(rtp);
    // Must come before the packet is numbered, because it sets the first output number and carries
    // input gaps over to it.
    CheckLosPkt(inSeq);
    // Runs before the packet is processed: its bytes count for the new period, and a change of the
    // open flag made in there already decides the branch below.
    if (st_.isPeriodStarted == 1) {
        StatisticFrameInfo();
    }
    SEC6_DEBUG("Chn[%u] isUpdate[%u] isOpenFlag[%u]", init_.udwChanNo, st_.isUpdateCtrlParm, st_.inForce.isOpenFlag);
    u32 rc = 0;
    if (st_.inForce.isOpenFlag == 1) {
        Dot(TP_PROTECTED);
        if (Sec6Process(rtp, len, frmRef) != 0) {
            Dot(TP_STEP_FAILED);
            // Mode 0 releases the held packets without trying to code them, since it was a
            // processing step that just failed.
            ClearSec6(0);
            if (m_sec6IntegratePtr != nullptr) {
                m_sec6IntegratePtr->Jvq_v_sec7_encoder_reinit((u8)init_.windowSize);
            }
            /* The packet was numbered and sent with its group: keep the
             * input position too, or the next packet shows a false loss. */
            rc = SEC6_ENC_STEP_FAILED;
        }
    } else {
        // The number is written before SendRaw, as the buffer is no longer ours afterwards.
        SetSeq(rtp, st_.outSeqNo);
        Dot(TP_UNPROTECTED_SENT);
        SendRaw(rtp, len);
        st_.outSeqNo++;
        st_.preFrmDByts += (u32)len - kRtpHead;
    }
    if (marker != 0) {
        st_.isPeriodStarted = 1;
    }
    // Stored last, because CheckLosPkt compares the next packet with it.
    st_.preInSeqNo = inSeq;
    return rc;
}

// Finds the gap between two input numbers and widens the output numbering by the same amount, so
// the receiver sees the loss too. The first packet only sets the starting number.
void JvqvSec6EncAdapt::CheckLosPkt(u16 seq)
{
    if (st_.gotFirstPkt == 0) {
        st_.gotFirstPkt = 1;
        st_.outSeqNo = seq;
        return;
    }
    // Adding 65535 keeps the value from going negative, and the modulo handles the wrap. From 10
    // to 11 gives 0, from 10 to 13 gives 2, from 65535 to 0 gives 0. A repeated number gives
    // 65535, which moves the 16-bit output number back by one.
    const u32 missing = (u32)(((int)seq - (int)st_.preInSeqNo + 65535) % 65536);
    if (missing > 0) {
        SEC6_ERROR("chn[%u] lost packets[%u] sn(pre-%d, cur-%d) \n", init_.udwChanNo, missing, (int)st_.preInSeqNo,
                   (int)seq);
        st_.outSeqNo = (u16)(st_.outSeqNo + missing);
        st_.lostPktNum += missing;
    }
}

// Closes one byte period in a ring of five and keeps the totals current without summing again.
// With 100, 200, 300, 400, 500 in the ring, a total of 1500 and the index at 0, a new 600 replaces
// the 100 and the total becomes 2000. It is also the place where a pending change of the open flag
// takes effect.
void JvqvSec6EncAdapt::StatisticFrameInfo()
{
    const u32 idx = st_.bytesListIdx;
    st_.prePktsDByts += st_.preFrmDByts - st_.dBytesRing[idx];
    st_.prePktsCByts += st_.preFrmCByts - st_.cBytesRing[idx];
    st_.dBytesRing[idx] = st_.preFrmDByts;
    st_.cBytesRing[idx] = st_.preFrmCByts;
    st_.preFrmDByts = 0;
    st_.preFrmCByts = 0;
    st_.bytesListIdx = (idx + 1) % 5;
    if (st_.pending.isOpenFlag == 1 && st_.inForce.isOpenFlag == 0) {
        st_.inForce.isOpenFlag = 1;
        st_.isUpdateCtrlParm = 1;
    } else if (st_.pending.isOpenFlag == 0 && st_.inForce.isOpenFlag == 1) {
        // The flush comes while the flag is still open, and in mode 1, so the packets already held
        // leave with check packets.
        ClearSec6(1);
        st_.inForce.isOpenFlag = 0;
        st_.isUpdateCtrlParm = 1;
    }
}

// Returns an unused check buffer with length 0. Resetting the slot afterwards makes a second call
// for it harmless, which keeps each buffer from going back twice.
void JvqvSec6EncAdapt::GiveBackChk(u32 i)
{
    ChkSlot &c = st_.chkSlots[i];
    if (c.buf != nullptr) {
        SendRaw(c.buf, 0);
        st_.sec6BufSnd++;
    }
    c = ChkSlot{};
}

void JvqvSec6EncAdapt::GiveBackAllChk()
{
    for (u32 i = 0; i < SEC6_ENC_SLOTS; ++i) {
        GiveBackChk(i);
    }
}

// Asks for the full slot range and not for rtpBufPktNum, so the call does not depend on that
// counter being right.
void JvqvSec6EncAdapt::SendHeldSlots() { SendAllDataPacket(SEC6_ENC_SLOTS); }

// Readies the counters and check slots for the next group. Normally no data packet is held at this
// point; any that is must leave before rtpBufPktNum is zeroed.
void JvqvSec6EncAdapt::InitialParamAfterAGroup()
{
    if (st_.rtpBufPktNum > 0) {
        SEC6_ERROR("Chn[%u] finish a group(%d), but buf is not empty(%d)!\r\n!", init_.udwChanNo,
                   (int)st_.frameCntFor, (int)st_.rtpBufPktNum);
        Dot(TP_LEFTOVERS);
        SendHeldSlots();
    }
    st_.curGrpPktCnt = 0;
    st_.frmCnt = 0;
    st_.rtpBufPktNum = 0;
    st_.isGroupEnd = 0;
    GiveBackAllChk();
    // At the last group of a run the parameters may change again, so a SetSec6Param after this
    // takes force at once.
    if (st_.lastGroupMark == 1) {
        st_.isUpdateCtrlParm = 1;
    }
}

// Empties the group and restarts the coding window. Mode 1 first tries to finish the group with
// check packets; the other mode returns the check buffers and sends the data as it is. Output
// numbering, byte totals and the pending parameters are not reset here, so the stream carries on
// after the flush.
void JvqvSec6EncAdapt::ClearSec6(u32 mode)
{
    Dot(TP_FLUSH);
    SEC6_ERROR("Chn[%u] do ClearSec6", init_.udwChanNo);
    if (mode == 1) {
        SEC6_DEBUG("Chn[%u] rtpBufPktNum[%u]! \n", init_.udwChanNo, st_.rtpBufPktNum);
        if (st_.rtpBufPktNum > 0) {
            Dot(TP_FLUSH_HELD);
            /* Check packets carry the group header as it stands; before the
             * first group there is none (version 0), so take the last held
             * packet's. */
            if ((st_.groupRtpHead[0] & 0xC0u) == 0 && st_.dataSlots[st_.rtpBufPktNum - 1].buf != nullptr) {
                memcpy(st_.groupRtpHead, st_.dataSlots[st_.rtpBufPktNum - 1].buf, sizeof(st_.groupRtpHead));
            }
            if (GenerateChkPktAndSndDataPkt() != 0) {
                /* No check packets for this group; the rest of the flush
                 * still restarts the window. */
                SEC6_ERROR("chn[%u] GenerateChkPktAndSndDataPkt is wrong", init_.udwChanNo);
            } else {
                (void)Sec6PackChkAndSend();
            }
        }
    } else {
        Dot(TP_FLUSH_PLAIN);
        GiveBackAllChk();
        SendHeldSlots();
    }
    InitialParamAfterAGroup();
    Dot(TP_FLUSH_FINAL);
    // InitialParamAfterAGroup sends slots only when its counter is above 0; this call covers
    // packets held without being counted.
    SendHeldSlots();
    // The matrix encoder restarts together with the window fields below, so the next group is
    // coded without the groups before the flush.
    if (m_sec6IntegratePtr != nullptr) {
        m_sec6IntegratePtr->Jvq_v_sec7_encoder_reinit((u8)init_.windowSize);
    }
    st_.isNotFirstPktInSec6 = 0;
    st_.isUpdateCtrlParm = 1;
    st_.isGroupEnd = 0;
    st_.baseTimeStamp = SEC6_ENC_NO_BASE_TS;
    st_.lastChkNum = 0;
    st_.lastDataNum = 0;
    memset(st_.brotherQueue, 0, sizeof(st_.brotherQueue));
}

// Flushes before it frees, because ClearSec6 still uses the matrix encoder and the send callback.
// Mode 0 means that held packets leave without check packets. It can also be called after a failed
// init, when the matrix encoder pointer is null.
void JvqvSec6EncAdapt::DeleteSec6Enc()
{
    st_.inForce.isOpenFlag = 0;
    isInitalFlag = 0;
    Dot(TP_DELETE);
    ClearSec6(0);
    if (m_sec6IntegratePtr != nullptr) {
        m_sec6IntegratePtr->Jvq_v_sec7_encoder_DeInit();
        delete m_sec6IntegratePtr;
        m_sec6IntegratePtr = nullptr;
    }
    SEC6_INFO("chn[%u] sec6 delete success \n", init_.udwChanNo);
}
