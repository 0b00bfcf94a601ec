/*
 * jvqv_stmproc_ctrl_send: what VSPC does with the control messages of send
 * channels: create, update and delete a channel with its RTP pack handle,
 * frame rate, bit rate, I frames, FEC settings and the one-second update.
 * Each operation passes its message on to the codec where the codec must act.
 */
#include <cstring>
#include <random>

#include "h263_pack.h"
#include "jvqv_secctrl_enc.h"
#include "jvqv_secctrl_fun.h"
#include "jvqv_stmproc_internal.h"

namespace {

// Used only to fetch the message text that BitRateZero and JVQVStmProcSetEncBitRate log when a bit
// rate of zero is refused.
constexpr u64 kBitRateErrCode = 0x40200000002ull;
// One limit serves two places, the channel's raw stream record and the H.263 packer's
// configuration, so both must keep using this constant.
constexpr u32 kH263MaxPkt = 1200;
// Selects the H.263 packer at creation; any other protocol value gets an RTP pack handle from
// CreateHandle.
constexpr u32 kProtoH263 = 1;
// Known only on this side of the codec boundary: ForwardConfig replaces it with RFC3984_PROTO_H264
// before the configuration is sent.
constexpr u32 kProtoUc264 = 5;
// The FEC capability whose encoder is reset when a start flag of 0 arrives.
constexpr u32 kSecCapSec6 = 5;

using stmproc::PassToCodec;
using stmproc::PayloadOf;
using stmproc::ReturnPayload;

// Fills the packer's parameters from the configuration, creates the handle, registers the RTP
// buffer callbacks, then sets the SSRC and, if one was kept, the sequence number. Run it after
// TakeConfig, which may have lowered or raised c.udwEncFrmRate; the packer then works with the
// adjusted rate. When no handle comes back the caller releases the channel record.
u32 CreateHandle(JVQV_STMPROC_SEND_CHN_S *chn, const tagJVQV_STMPROC_ENC_CONFIG_S &c)
{
    Rfc3984InitParam p{};
    p.udwChnNo = chn->stChnPublic.udwChnID;
    p.udwChnSwitch = 1;
    p.eChnType = RFC3984_PACK_CHN;
    p.eInType = RFC3984_IN_RAW;
    p.udwProtocol = c.udwEncProto;
    p.udwPackFrmRate = c.udwEncFrmRate;
    // The packet limit is the slice limit plus 12, so a slice size of 1200 gives 1212.
    p.udwMaxPackSize = c.udwMaxSliceSize + 12;
    p.udwPayloadType = c.udwH264EncPT;
    p.udwCsrcCount = c.udwRtpHeadCC;
    p.udwPacketMode = c.udwRTPPacketMode;
    p.bEnableFuANum = 1;
    p.pfnPrint = NuviVideoLogSshTracePrintf;
    chn->pRfc3984Handle = Rfc3984CreateHandle(&g_rfc3984IntfcFxns, &p);
    if (chn->pRfc3984Handle == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "fail to create a rtp pack channel handle!\n");
        return JVQV_ERR;
    }
    if (Rfc3984SetRtpBufFunc(chn->pRfc3984Handle, RFC3984GetFreeRTPBuf, RFC3984RtnFreeRTPBuf, RFC3984SendFullRTPBuf) !=
        0) {
        JVQV_LOG(JVQV_LOG_ERROR, "Rfc3984SetRtpBufFunc error!\n");
    } else {
        JVQV_INFO_TRACE("pRfc3984Handle Regiter Successful");
    }
    // The SSRC is stored in the record as well as in the handle, because JVQVStmProcNewSsrc
    // compares new values against the records of active channels.
    chn->udwSsrc = JVQVStmProcNewSsrc();
    (void)Rfc3984SetSsrc(chn->pRfc3984Handle, chn->udwSsrc);
    // Zero means there is no earlier sequence to continue. Otherwise numbering goes on one past
    // the kept value, within 16 bits: 41 continues at 42, and 65535 wraps to 0.
    if (chn->udwOldSeqNo != 0) {
        SetOldSeqToChn(chn, (chn->udwOldSeqNo + 1) % 65536u);
        JVQV_LOG(JVQV_LOG_INFO, "set oldSeq[%u] done", chn->udwOldSeqNo);
    }
    return JVQV_OK;
}

/* Steps shared by create and update: copy, frame-rate adjustment, current values. */
void TakeConfig(JVQV_STMPROC_SEND_CHN_S *chn, tagJVQV_STMPROC_ENC_CONFIG_S *c)
{
    // The record is filled before c is changed below. JVQVStmProcAdjustFrameRate receives only the
    // channel, so the configuration and EncFrmRateInit must already be in it.
    chn->stEncConfig = *c;
    chn->EncFrmRateInit = c->udwEncFrmRate;
    const u32 adj = JVQVStmProcAdjustFrameRate(chn);
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG,
                  "udwChnID %u, AdjFrmRate %u, CfgFrmRate %u, udwEncBitRate %u, udwRefFrameNum %u, udwH264EncLevel %u.\n",
                  chn->stChnPublic.udwChnID, adj, c->udwEncFrmRate, c->udwEncBitRate, c->udwRefFrameNum,
                  c->udwH264EncLevel);
    // Zero means no adjustment. Any other value replaces the rate in the message payload itself,
    // so CreateHandle and ForwardConfig, which read the same payload later, see the adjusted rate.
    if (adj != 0) {
        c->udwEncFrmRate = adj;
    }
    // These hold the values in force, apart from the configured ones in stEncConfig; the debug
    // printout shows both side by side.
    chn->EncRealViFrmRate = c->udwViFramRate;
    chn->EncRealFrmRate = c->udwEncFrmRate;
    chn->EncRealBitRate = c->udwEncBitRate;
    chn->EncRealMaxSliceSize = c->udwMaxSliceSize;
    chn->stRawStmInfo.H263MaxPktLen = kH263MaxPkt;
}

// Sends the configuration to the codec on the encoder's CPU. Both the header and the configuration
// are copied first, so the caller's message keeps its own sub-ID and protocol value. The result of
// PassToCodec is returned as it is, with 0 for success.
u32 ForwardConfig(JVQV_STMPROC_MSG_S *msg, tagJVQV_STMPROC_ENC_CONFIG_S *c)
{
    tagJVQV_STMPROC_ENC_CONFIG_S copy = *c;
    if (copy.udwEncProto == kProtoUc264) {
        copy.udwEncProto = RFC3984_PROTO_H264;  // the codec sees H.264
    }
    JVQV_STMPROC_MSG_S out = *msg;
    // The codec finds the encoder by the sub-message ID, which carries the low 16 bits of the
    // encoder number.
    out.usSubMsgID = static_cast<u16>(c->udwEncNo);
    const u32 ret = PassToCodec(&out, &copy, sizeof(copy), c->udwEncCpuId);
    if (ret != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "send create enc msg fail! ulReceiverPid %u!\n", TASKIDX_VCODEC);
    }
    return ret;
}

// Returns true when the caller must give up, that is for a rate of 0, and logs the refusal. The
// word in what only goes into the log text.
bool BitRateZero(const char *what, u32 encNo, u32 rate)
{
    if (rate != 0) {
        return false;
    }
    JVQV_LOG(JVQV_LOG_ERROR, "Enc[%u] %s Bitrate Error!udwEncBitRate[%u]\n", encNo, what, rate);
    JVQV_DEBUG_LOG("Enc[%u] %s Bitrate Error!udwEncBitRate[%u]\n", encNo, what, rate);
    JVQV_LOG(JVQV_LOG_ERROR, "Enc[%u] %s Bitrate Error!udwEncBitRate[%u][%s]\n", encNo, what, rate,
             JVQV_ErrPrint(kBitRateErrCode));
    return true;
}

// Looks a channel up by encoder number and logs a miss, so callers need only test for null and
// return.
JVQV_STMPROC_SEND_CHN_S *ChannelOf(u32 encNo)
{
    JVQV_STMPROC_SEND_CHN_S *chn = JVQVStmProcGetOneSendChnMgnt(encNo);
    if (chn == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "can't get a send channel mgnt. udwEncNo %d.\n", encNo);
    }
    return chn;
}

/* The encoder-parameter messages that go on to the codec unchanged. */
u32 PassParamOn(JVQV_STMPROC_MSG_S *msg, JVQV_STMPROC_SEND_CHN_S *chn)
{
    // The payload is sent from where it lies, so whatever a caller wrote into it beforehand, such
    // as a lowered frame rate, reaches the codec.
    const u32 ret = PassToCodec(msg, reinterpret_cast<const void *>(msg->ulParam1), sizeof(tagJVQV_STMPROC_ENC_PARAM_S),
                                chn->stEncConfig.udwEncCpuId);
    if (ret != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "sen msg to m3 enc failed. udwEncNo %d\n", chn->stChnPublic.udwChnCdcNo);
        return JVQV_ERR;
    }
    // The payload goes back only after PassToCodec has read it; nothing may use the message's
    // parameters after this.
    ReturnPayload(msg);
    return JVQV_OK;
}

/* The FEC side's net bit rate and frame rate report after a change. */
void ReportBitAndFrameRate(JVQV_STMPROC_SEND_CHN_S *chn)
{
    // A failed report is logged and nothing more, so the create or update that called it still
    // succeeds.
    if (JVQVSecReportBitandFrmRate(chn, 0, 1) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "JVQVSecReportBitandFrmRate error\n");
    }
}

}  // namespace

extern "C" {

// Draws random 32-bit values until one is neither zero nor held by an active send channel. With a
// small channel table a second draw is rarely needed.
u32 JVQVStmProcNewSsrc(void)
{
    static std::random_device rd;
    for (;;) {
        const u32 ssrc = static_cast<u32>(rd());
        // Zero counts as taken, so a channel does not get an SSRC of 0.
        bool used = ssrc == 0;
        for (const JVQV_STMPROC_SEND_CHN_S &c : g_stmProcSendChnMgnt.astSendChn) {
            // Only active channels block a value; an SSRC left behind in an inactive record may be
            // drawn again.
            used = used || (c.stChnPublic.udwChnIsActive == 1 && c.udwSsrc == ssrc);
        }
        if (!used) {
            return ssrc;
        }
    }
}

// Replaces a channel of the same number, takes an idle record, stores the configuration, builds
// the packer, informs the codec, opens the FEC encoder and reports the rates. The order matters:
// the packer needs the adjusted frame rate from TakeConfig, and the codec is told only once the
// packer exists.
u32 JVQVStmProcCreateEnc(JVQV_STMPROC_MSG_S *msg)
{
    auto *c = PayloadOf<tagJVQV_STMPROC_ENC_CONFIG_S>(msg);
    if (c == nullptr) {
        return JVQV_ERR;
    }
    JVQV_INFO_TRACE("VSPC 1 pstEncConfig->udwEncNo=%d", c->udwEncNo);
    // An encoder number already in use means replacement. JVQVStmProcDeleteEnc takes the first u32
    // of the payload as the encoder number, so the configuration must begin with udwEncNo for the
    // right channel to go. If the delete fails, creation continues with a log entry.
    if (JVQVStmProcGetOneSendChnMgnt(c->udwEncNo) != nullptr) {
        JVQV_LOG(JVQV_LOG_INFO, "encoder %u send channel mgnt have exit!\n", c->udwEncNo);
        if (JVQVStmProcDeleteEnc(msg, 0) != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "JVQVStmProcDeleteEnc error.\n");
        }
    }
    u32 idx = 0;
    // Looked for after the delete, so that the old channel has been released before a record is
    // chosen.
    JVQV_STMPROC_SEND_CHN_S *chn = JVQVStmProcGetOneIdleSendChnMgnt(&idx);
    if (chn == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "can't get a idle send channel mgnt.\n");
        return JVQV_ERR;
    }
    // The two numbers differ: udwChnID is the position in the channel table, udwChnCdcNo the
    // encoder number used in messages to the codec and the application.
    chn->stChnPublic.udwChnID = idx;
    chn->stChnPublic.udwChnCdcNo = c->udwEncNo;
    chn->stChnPublic.udwChnType = 0;
    chn->stChnPublic.udwChnIsOk = 0;
    // Turns the interval into a number of frames, using the requested frame rate before any
    // adjustment. The division comes first and drops the part below 1000: 2500 at 30 frames gives
    // 2 * 30 = 60. If either value is 0 the interval stays as it came.
    if (c->udwIFrameInterval != 0 && c->udwEncFrmRate != 0) {
        c->udwIFrameInterval = (c->udwIFrameInterval / 1000u) * c->udwEncFrmRate;
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "Encoder Config IFrameInterval = %d.\n", c->udwIFrameInterval);
    }
    if (BitRateZero("Config", c->udwEncNo, c->udwEncBitRate)) {
        return JVQV_ERR;
    }
    // Must come before the packer is created, since it may rewrite c->udwEncFrmRate.
    TakeConfig(chn, c);
    if (c->udwEncProto == kProtoH263) {
        // The H.263 packer is given the channel and the send function at creation, so it needs no
        // later registration step as the RTP pack handle does.
        const H263PackConfig pc = {chn->stChnPublic.udwChnID, kH263MaxPkt, chn, JVQVStmH263PackSend};
        chn->pH263PackHandle = H263PACK_Create(&pc);
        if (chn->pH263PackHandle == nullptr) {
            // The record stays in use.
            JVQV_LOG(JVQV_LOG_ERROR, "Enc[%u] H263PACK_Create failed!\n", c->udwEncNo);
            JVQV_DEBUG_LOG("Enc[%u] H263PACK_Create failed!\n", c->udwEncNo);
            return JVQV_ERR;
        }
        // CreateHandle draws the SSRC for the other protocols; the H.263 path does not run it and
        // draws its own.
        chn->udwSsrc = JVQVStmProcNewSsrc();
    } else if (CreateHandle(chn, *c) != 0) {
        // With no packer there is nothing to free; the record goes back with no sequence number to
        // keep.
        JVQVStmProcReleaseOneSendChnMgnt(c->udwEncNo, 0, false);
        return JVQV_ERR;
    }
    // If the codec cannot be told, the packer is torn down before the record is released, because
    // the handles are reached through that record.
    if (ForwardConfig(msg, c) != 0) {
        (void)Rfc3984FreeHandle(chn->pRfc3984Handle);
        H263PACK_Delete(static_cast<H263PackHandle *>(chn->pH263PackHandle));
        JVQVStmProcReleaseOneSendChnMgnt(c->udwEncNo, 0, false);
        return JVQV_ERR;
    }
    JVQV_INFO_TRACE("VSPC Send Creater Encoder Successful");
    // Without FEC the whole manager is zeroed, so SecOpenFlag and pSecEncHandle from an earlier
    // use of the record cannot mislead the update and delete steps that test them.
    if (c->udwSecCap == 0) {
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "Sec=0");
        std::memset(&chn->SecCtrlEncMng, 0, sizeof(chn->SecCtrlEncMng));
    } else if (JVQVStmSecCreateEnc(chn) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "JVQVStmSecCreateEnc error! ret: %d!\n", JVQV_ERR);
        // Marks the FEC encoder as not open, so that JVQVStmProcUpdateEnc does not try to set a
        // bit rate on it.
        chn->SecCtrlEncMng.SecOpenFlag = 0;
        chn->SecCtrlEncMng.pSecEncHandle = nullptr;
        chn->SecCtrlEncMng.EncInitFlg = 0;
        return JVQV_ERR;
    }
    // Done last, when the FEC manager has been either opened or cleared for this channel.
    ReportBitAndFrameRate(chn);
    ReturnPayload(msg);
    return JVQV_OK;
}

// Changes a running channel in place. The packer, SSRC and sequence number are left alone; the
// stored configuration, the codec, the FEC bit rate and the FEC update cycle are renewed.
u32 JVQVStmProcUpdateEnc(JVQV_STMPROC_MSG_S *msg)
{
    auto *c = PayloadOf<tagJVQV_STMPROC_ENC_CONFIG_S>(msg);
    if (c == nullptr) {
        return JVQV_ERR;
    }
    JVQV_STMPROC_SEND_CHN_S *chn = ChannelOf(c->udwEncNo);
    if (chn == nullptr) {
        return JVQV_ERR;
    }
    // Checked before TakeConfig, so a refused update leaves the stored configuration as it was.
    if (BitRateZero("Config", c->udwEncNo, c->udwEncBitRate)) {
        return JVQV_ERR;
    }
    TakeConfig(chn, c);
    if (ForwardConfig(msg, c) != 0) {
        return JVQV_ERR;
    }
    // Only an open FEC encoder takes the new rate. Failure is logged and the update goes on, as
    // the codec already has the new configuration.
    if (chn->SecCtrlEncMng.SecOpenFlag == 1 && JVQVStmSecSetBitRate(chn, c->udwEncBitRate) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "JVQVStmSecSetBitRate failed !!!.\n");
    }
    // Puts the update cycle back to its waiting state: JVQVStmProcUpdateSecState starts counting
    // again only after the cycle history has become positive.
    chn->SecCtrlEncMng.bStartUpdate = 0;
    JVQVSecCycleHisSet(chn, 0);
    chn->SecCtrlEncMng.CurCntInS = 0;
    ReportBitAndFrameRate(chn);
    ReturnPayload(msg);
    return JVQV_OK;
}

// Serves two callers. With forward 1 the message is a delete request: it goes on under its own ID
// and its payload is returned here. With forward 0 JVQVStmProcCreateEnc is replacing a channel:
// the codec gets a delete ID and the payload stays untouched, because the create still needs it.
u32 JVQVStmProcDeleteEnc(JVQV_STMPROC_MSG_S *msg, u32 forward)
{
    auto *p = PayloadOf<u32>(msg);
    if (p == nullptr) {
        return JVQV_ERR;
    }
    const u32 encNo = *p;
    JVQV_STMPROC_SEND_CHN_S *chn = JVQVStmProcGetOneSendChnMgnt(encNo);
    if (chn == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "can't find the send channel mgnt, EncNO %d.\n", encNo);
        return JVQV_ERR;
    }
    // A create that replaces a channel carries an encoder configuration, not parameters:
    // it starts afresh and keeps no sequence.
    bool keep = false;
    // ulParam2 is the payload length. A payload too short to hold the parameter structure, such as
    // a bare encoder number, is not read for innerReCreate and keeps no sequence.
    if (forward == 1 && msg->ulParam2 >= sizeof(tagJVQV_STMPROC_ENC_PARAM_S)) {
        keep = reinterpret_cast<const tagJVQV_STMPROC_ENC_PARAM_S *>(msg->ulParam1)->innerReCreate != 0;
    }
    JVQV_LOG(JVQV_LOG_INFO, "delete encoder=%d innerReCreate[%d] bReCreate[%d]", encNo, keep ? 1 : 0,
             chn->stEncConfig.bReCreate);
    // An EC mode changed to none keeps its switched-off encoder: it goes with the channel too.
    if (chn->stEncConfig.udwSecCap != 0 || chn->SecCtrlEncMng.pSecEncHandle != nullptr) {
        // Capability 5 has its own delete function. The others, including a capability of 0 whose
        // encoder handle is still there, go through JVQVStmSecDeleteEnc.
        const u32 ret = chn->stEncConfig.udwSecCap == 5 ? JVQVStmSecDeleteSec6Enc(chn) : JVQVStmSecDeleteEnc(chn);
        if (ret != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "JVQVStmSecDeleteEnc error! EncNO %d, ret %d.\n", encNo, ret);
        }
    }
    // Read while the pack handle still exists, since the next step frees it.
    const u32 seq = GetSeqNoFromChn(chn);
    JVQV_LOG(JVQV_LOG_INFO, "encNo[%u] set oldSeqNo[%u]", encNo, seq);
    if (chn->pRfc3984Handle != nullptr && Rfc3984FreeHandle(chn->pRfc3984Handle) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "Rfc3984FreeHandle error! EncNO %d, ret %d.\n", encNo, JVQV_ERR);
    }
    // Cleared even if freeing failed, so that the record no longer points at the old handle.
    chn->pRfc3984Handle = nullptr;
    H263PACK_Delete(static_cast<H263PackHandle *>(chn->pH263PackHandle));
    chn->pH263PackHandle = nullptr;
    tagJVQV_STMPROC_ENC_PARAM_S param{};
    // Copies the smaller of the payload length and the structure size. A 4-byte payload fills the
    // first four bytes and the rest stays zero; a longer encoder configuration is cut to the
    // structure.
    std::memcpy(&param, reinterpret_cast<const void *>(msg->ulParam1),
                msg->ulParam2 < sizeof(param) ? msg->ulParam2 : sizeof(param));
    // A copy of the header, because the create path goes on to send msg itself with its original
    // message ID.
    JVQV_STMPROC_MSG_S out = *msg;
    out.usSubMsgID = static_cast<u16>(encNo);
    if (forward == 0) {
        out.usMsgID = MSG_APP_STMPROC_M3_DELETE_ENC;
        // On this path the bytes came from an encoder configuration, so whatever landed in this
        // field is not a flag and must be cleared.
        param.innerReCreate = 0;
    }
    // The CPU number comes from the record, so the send has to precede the release. A failed send
    // does not stop the release.
    if (PassToCodec(&out, &param, sizeof(param), chn->stEncConfig.udwEncCpuId) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "send delete enc msg fail! udwEncNo %d\n", encNo);
    }
    chn->stChnPublic.udwChnIsOk = 0;
    JVQVStmProcReleaseOneSendChnMgnt(encNo, seq, keep);
    // A replacing create reads its configuration after this call, so only a delete request hands
    // its payload back.
    if (forward == 1) {
        ReturnPayload(msg);
    }
    return JVQV_OK;
}

// Stores the requested frame rate, lets the adjustment lower it, and sends the payload with the
// resulting rate to the codec.
u32 JVQVStmProcSetEncFrameRate(JVQV_STMPROC_MSG_S *msg)
{
    auto *p = PayloadOf<tagJVQV_STMPROC_ENC_PARAM_S>(msg);
    // A missing payload and an unknown encoder end in the same null channel, so one test covers
    // both without reading p.
    JVQV_STMPROC_SEND_CHN_S *chn = p == nullptr ? nullptr : ChannelOf(p->udwEncNo);
    if (chn == nullptr) {
        return JVQV_ERR;
    }
    // Set before the adjustment, which gets nothing but the channel to work from.
    chn->EncFrmRateInit = p->udwEncFrmRate;
    const u32 adj = JVQVStmProcAdjustFrameRate(chn);
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "AdjFrmRate %u, CfgFrmRate %u.\n", adj, p->udwEncFrmRate);
    // Only a lower, non-zero value wins: for a request of 30, an adjustment of 25 gives 25, while
    // 60 or 0 leaves 30.
    if (adj != 0 && adj < p->udwEncFrmRate) {
        p->udwEncFrmRate = adj;
    }
    chn->stEncConfig.udwEncFrmRate = p->udwEncFrmRate;
    chn->EncRealFrmRate = p->udwEncFrmRate;
    return PassParamOn(msg, chn);
}

// Records the new rate, works out the matching frame rate and the rate to report, then tells the
// application and after it the codec. Both get the reported rate, while EncRealBitRate keeps the
// requested one.
u32 JVQVStmProcSetEncBitRate(JVQV_STMPROC_MSG_S *msg)
{
    auto *p = PayloadOf<tagJVQV_STMPROC_ENC_PARAM_S>(msg);
    JVQV_STMPROC_SEND_CHN_S *chn = p == nullptr ? nullptr : ChannelOf(p->udwEncNo);
    if (chn == nullptr) {
        return JVQV_ERR;
    }
    const u32 rate = p->udwBitRate;
    tagJVQV_STMPROC_ENC_CONFIG_S &cfg = chn->stEncConfig;
    cfg.EncOrigBitRate = rate;
    // The recorded range only widens: with 500 to 2000 on record, a request of 3000 moves the
    // maximum to 3000 and leaves the minimum.
    cfg.udwMaxBitRate = rate > cfg.udwMaxBitRate ? rate : cfg.udwMaxBitRate;
    cfg.udwMinBitRate = rate < cfg.udwMinBitRate ? rate : cfg.udwMinBitRate;
    if (rate == 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "Enc[%u] Set Bitrate Error!udwEncBitRate[%u]\n", p->udwEncNo, rate);
        JVQV_DEBUG_LOG("Enc[%u] Set Bitrate[%u] Error!\n", p->udwEncNo, rate);
        JVQV_LOG(JVQV_LOG_ERROR, "Enc[%u] Set Bitrate[%u] Error![%s]\n", p->udwEncNo, rate, JVQV_ErrPrint(kBitRateErrCode));
        return JVQV_ERR;
    }
    cfg.udwEncBitRate = rate;
    // The FEC control is not called here (an open channel got its rate from JVQVStmSecSetBitRate at
    // creation); the new rate goes to the encoder and, as MSG_STMPROC_M3_SET_SEC_ENC_PARAMS, to the codec task.
    const u32 adj = JVQVStmProcAdjustFrameRate(chn);
    // The smaller of the adjusted and the last requested frame rate, with an adjustment of 0
    // meaning none.
    const u32 frameRate = (adj != 0 && adj < chn->EncFrmRateInit) ? adj : chn->EncFrmRateInit;
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "adjust fr dynamic fr = %d %d\n", adj, chn->EncFrmRateInit);
    chn->EncRealFrmRate = frameRate;
    chn->EncRealBitRate = rate;
    const u64 len = chn->EncRealMaxSliceSize;
    // Shorter slices lower the reported rate. At 1000000, a length of 100 gives 750000, a length
    // of 500 gives 1000000 * 450 / 500 = 900000, and 1000 or more gives the full rate. The first
    // case also keeps a length of 0 away from the division. The products need 64 bits: 6000000 *
    // 950 is already past the 32-bit range.
    const u64 report = len < 200 ? static_cast<u64>(rate) * 150u / 200u
                                 : (len < 1000 ? static_cast<u64>(rate) * (len - 50u) / len : rate);
    chn->EncReportBitrate = static_cast<u32>(report);
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "adjust fr dynamic fr = %d %d udwRtpLen = %u ReportBitrate = %u\n", adj,
                  chn->EncFrmRateInit, static_cast<u32>(len), chn->EncReportBitrate);
    // The order is the message's layout: encoder number, 0, frame rate, reported bit rate.
    const u32 update[4] = {chn->stChnPublic.udwChnCdcNo, 0, frameRate, chn->EncReportBitrate};
    JVQV_STMPROC_MSG_S up{};
    up.udwBufId = JVQV_STMPROC_BUF_MSG;
    up.udwHasBuf = 1;
    up.usMsgID = VID_SUB_UPDATE_ENC_PARAMS;
    if (JVQVStmProcChnSendMsgToAPP(&up, 0, update, sizeof(update)) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "update framerate error! ulRet %d!\n", JVQV_ERR);
        return JVQV_ERR;
    }
    tagJVQV_STMPROC_ENC_PARAM_S sec{};
    sec.udwEncNo = chn->stChnPublic.udwChnCdcNo;
    sec.udwEncFrmRate = frameRate;
    sec.udwBitRate = chn->EncReportBitrate;
    // Set explicitly, because the zero initialisation would otherwise leave it as reference number
    // 0.
    sec.udwSecEncRefNo = JVQV_INVALID_U32;
    JVQV_STMPROC_MSG_S secMsg{};
    secMsg.udwSenderTaskId = TASKIDX_VSPC;
    secMsg.udwReceiverTaskId = TASKIDX_VCODEC;
    secMsg.udwBufId = JVQV_STMPROC_BUF_MSG;
    secMsg.udwHasBuf = 1;
    secMsg.usMsgID = MSG_STMPROC_M3_SET_SEC_ENC_PARAMS;
    // Goes to the CPU that runs this encoder. The channel record and the application already have
    // the new rate by now.
    if (JVQVStmProcAdaptSendMsg(&secMsg, cfg.udwEncCpuId, &sec, sizeof(sec)) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "send msg to m3 enc failed. udwChnID %d\n", chn->stChnPublic.udwChnID);
        return JVQV_ERR;
    }
    ReturnPayload(msg);
    return JVQV_OK;
}

u32 JVQVStmProcReqEncIFrame(JVQV_STMPROC_MSG_S *msg)
{
    auto *p = PayloadOf<tagJVQV_STMPROC_ENC_PARAM_S>(msg);
    JVQV_STMPROC_SEND_CHN_S *chn = p == nullptr ? nullptr : ChannelOf(p->udwEncNo);
    if (chn == nullptr) {
        return JVQV_ERR;
    }
    // Counted before sending, so the figure printed as IFrameReqNum is requests received,
    // including those whose send failed.
    chn->udwIReqNum++;
    return PassParamOn(msg, chn);
}

u32 JVQVStmProcSetEncIFrameInterval(JVQV_STMPROC_MSG_S *msg)
{
    auto *p = PayloadOf<tagJVQV_STMPROC_ENC_PARAM_S>(msg);
    JVQV_STMPROC_SEND_CHN_S *chn = p == nullptr ? nullptr : ChannelOf(p->udwEncNo);
    if (chn == nullptr) {
        return JVQV_ERR;
    }
    // The record takes the new interval first and keeps it whatever the codec send returns.
    chn->stEncConfig.udwIFrameInterval = p->udwIFrameInterval;
    return PassParamOn(msg, chn);
}

// Changes the FEC capability of a channel. The work is left to JVQVStmSecSetEncCap, and nothing is
// sent to the codec from here. An error from that call is logged, yet the message counts as
// handled.
u32 JVQVStmProcSetEncSecCap(JVQV_STMPROC_MSG_S *msg)
{
    auto *p = PayloadOf<tagJVQV_STMPROC_ENC_PARAM_S>(msg);
    JVQV_STMPROC_SEND_CHN_S *chn = p == nullptr ? nullptr : JVQVStmProcGetOneSendChnMgnt(p->udwEncNo);
    if (chn == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "can't get any channel mgnt. udwCdcNo %d.\n", p == nullptr ? 0u : p->udwEncNo);
        return JVQV_ERR;
    }
    // Saved before the change so that the old value is still there for the trace; asking for the
    // capability already in force does nothing.
    const u32 old = chn->stEncConfig.udwSecCap;
    if (p->udwSecCap != old) {
        const u32 ret = JVQVStmSecSetEncCap(chn, p->udwSecCap);
        if (ret != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "JVQVStmSecCtrlEncChn error! udwCdcNo %d, ret %d.\n", p->udwEncNo, ret);
        }
    }
    ReturnPayload(msg);
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "ret(%d), udwPreSecCap(%u), udwSecCap(%u).\n", 0, old, p->udwSecCap);
    return JVQV_OK;
}

u32 JVQVStmProcSetRemoteLostRate(JVQV_STMPROC_MSG_S *msg)
{
    auto *p = PayloadOf<tagJVQV_STMPROC_ENC_PARAM_S>(msg);
    JVQV_STMPROC_SEND_CHN_S *chn = p == nullptr ? nullptr : JVQVStmProcGetOneSendChnMgnt(p->udwEncNo);
    if (chn == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "can't get any channel mgnt. udwCdcNo %d.\n", p == nullptr ? 0u : p->udwEncNo);
        return JVQV_ERR;
    }
    // Hands the loss rate and the run of lost packets reported by the far end to the FEC control.
    // Unlike a capability change, a failure here is returned to the caller.
    const u32 ret = JVQVStmSecDealLstRate(chn, p->udwLostRate, p->constLostNum);
    if (ret != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "JVQVStmSecCtrlEncChn error! udwCdcNo %d, ret %u.\n", p->udwEncNo, ret);
        return JVQV_ERR;
    }
    ReturnPayload(msg);
    return JVQV_OK;
}

// The mode, 0 or 1, travels in the sub-message ID, so there is no payload to fetch or return. It
// is one setting for all channels, and the channels able to deal with sporadic loss are
// re-evaluated at once.
u32 JVQVStmProcSetSecHpMode(JVQV_STMPROC_MSG_S *msg)
{
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "JVQVStmProcSetSecHpMode:set up HP SEC MODE\n");
    if (msg == nullptr || msg->usSubMsgID > 1) {
        JVQV_LOG(JVQV_LOG_ERROR, "JVQVStmProcSetSecHpMode err:wrong HP SEC MODE input\n");
        return JVQV_ERR;
    }
    // Stored before the loop, so the loss-rate step of each channel below runs with the new mode
    // already set. The store is atomic but orders no other data.
    __atomic_store_n(&g_udwSecHpMode, static_cast<u32>(msg->usSubMsgID), __ATOMIC_RELAXED);
    for (u32 i = 0; i < JVQV_STMPROC_SEND_CHN_NUM; ++i) {
        JVQV_STMPROC_SEND_CHN_S *chn = JVQVStmProcGetOneSendChnMgntByIdx(i);
        if (chn == nullptr || chn->stChnPublic.udwChnIsActive != 1) {
            JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "can't get any channel mgnt. udwCdcNo %d.\n", i);
            continue;
        }
        if (JVQVStmProcIsAbleToDealSporadicLoss(chn)) {
            // Applies a loss rate of 3 with a loss run of 0; an error on one channel is logged and
            // the loop moves on.
            const u32 ret = JVQVStmSecDealLstRate(chn, 3, 0);
            if (ret != 0) {
                JVQV_LOG(JVQV_LOG_ERROR, "JVQVStmSecCtrlEncChn error! udwCdcNo %d, ulRet %d.\n",
                         chn->stChnPublic.udwChnCdcNo, ret);
            }
        }
    }
    return JVQV_OK;
}

u32 JVQVStmProcSetSecCloseTime(JVQV_STMPROC_MSG_S *msg)
{
    if (msg == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "Got null msg pointer.\n");
        return JVQV_ERR;
    }
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "JVQVStmProcSetSecCloseTime:set g_udwSecCloseTime from %u to %u\n",
                  g_udwSecCloseTime, msg->usSubMsgID);
    // The value is the sub-message ID itself, so it lies between 0 and 65535.
    g_udwSecCloseTime = msg->usSubMsgID;
    return JVQV_OK;
}

// The encoder number is in the sub-message ID and the start flag in ulParam1, which is a plain
// value here and not the address of a payload.
u32 JVQVStmProcSetEncStartFlag(JVQV_STMPROC_MSG_S *msg)
{
    JVQV_STMPROC_SEND_CHN_S *chn = msg == nullptr ? nullptr : ChannelOf(msg->usSubMsgID);
    if (chn == nullptr) {
        return JVQV_ERR;
    }
    // A flag of 0 on a Sec6 channel resets the FEC encoder before the codec hears of it; other
    // capabilities need no step here.
    if (msg->ulParam1 == 0 && chn->stEncConfig.udwSecCap == kSecCapSec6) {
        (void)JVQVStmSec6ResetEnc(chn);
        JVQV_SP_TRACE(JVQV_TRACE_INFO, "EncNo %u, StartFlag %u, JVQVStmSec6ResetEnc", msg->usSubMsgID,
                      static_cast<u32>(msg->ulParam1));
    }
    JVQV_STMPROC_MSG_S out = *msg;
    // Marks the message as having no buffer, because ulParam1 holds the flag and must not be taken
    // for one.
    out.udwHasBuf = 0;
    if (PassToCodec(&out, nullptr, 0, chn->stEncConfig.udwEncCpuId) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "sen msg to m3 enc failed. udwEncNo %d\n", msg->usSubMsgID);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JVQVStmProcSetIsAuxDelay(JVQV_STMPROC_MSG_S *msg)
{
    if (msg == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "message is Null!\n");
        return JVQV_ERR;
    }
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "JVQVStmProcSetIsAuxDelay: set isAuxDelay to %u\n", msg->usSubMsgID);
    JVQV_STMPROC_MSG_S out = *msg;
    out.udwBufId = JVQV_STMPROC_BUF_NONE;
    out.udwHasBuf = 0;
    // The setting belongs to no encoder, so no channel supplies a CPU number and the local one is
    // used.
    if (PassToCodec(&out, nullptr, 0, JVQV_GetLocalCpuId()) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "send msg MSG_APP_STMPROC_SET_IS_AUX_DELAY to codec failed.\n");
        return JVQV_ERR;
    }
    return JVQV_OK;
}

// Runs one step of each active channel's FEC update cycle. A waiting channel starts once its cycle
// history is positive; from the next call on, the counter goes up by one and the redundancy rate
// is updated. The starting call itself only sets the counter to 0, so the first update sees 1.
u32 JVQVStmProcUpdateSecState(void)
{
    for (JVQV_STMPROC_SEND_CHN_S &c : g_stmProcSendChnMgnt.astSendChn) {
        if (c.stChnPublic.udwChnIsActive != 1) {
            continue;
        }
        // The cycle sets the encoder parameters that VSPS's dynamic-parameter step uses.
        JVQVSecChnStateLock();
        if (c.SecCtrlEncMng.bStartUpdate == 1) {
            // Raised before the update, so that the call below sees the current step's count.
            c.SecCtrlEncMng.CurCntInS++;
            (void)JVQVStmProcUpdateDynamicRednRate(&c);
        } else if (JVQVSecCycleHisGet(&c) > 0) {
            JVQV_SP_TRACE(JVQV_TRACE_INFO, "udwChnID:%d, bStartUpdate:%u, sdwCycleHisBuff:%d, begin to update rs\n",
                          static_cast<int>(c.stChnPublic.udwChnID), c.SecCtrlEncMng.bStartUpdate,
                          static_cast<int>(JVQVSecCycleHisGet(&c)));
            c.SecCtrlEncMng.CurCntInS = 0;
            c.SecCtrlEncMng.bStartUpdate = 1;
            // The history is used up by the start, so after a reset a new positive value is needed
            // to begin again.
            JVQVSecCycleHisSet(&c, 0);
        }
        // The lock is taken and released for each channel, so other users of the state wait for
        // one channel's step and not for the whole table.
        JVQVSecChnStateUnlock();
    }
    return JVQV_OK;
}

}  // extern "C"
