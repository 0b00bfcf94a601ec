/*
 * Play-out processing of a jitter buffer: packets from the store are
 * decoded through the caller's callback into a decode queue per channel,
 * 20-ms steps move decoded or concealed audio into the concealment queue,
 * and 20-ms time-scale steps move that into the play-out queue,
 * compressed with WSOLA while the algorithm asks for it. Every queue
 * lives in the instance block; a queue is compacted when less than
 * JB_QUEUE_MOVE_ROOM samples of room remain behind its write position,
 * and nothing is ever written past its end.
 */
#include <stddef.h>
#include <string.h>

#include <initializer_list>

#include "aiplc_binding.h"
#include "jb_internal.h"

namespace {

// Starting value of ausWsolaLen before a compressed step has produced a length; later steps
// overwrite entry 0 with the length shared by the channels.
constexpr u32 kNoWsolaLen = 65535;
constexpr float kStartLossRate = 0.03f;
// Byte offsets into the AI instance's memory, so they hold only for that instance's layout and
// must change together with it.
constexpr u32 kAiFrameLenOffset = 10272;
constexpr u32 kAiBandOffset = 10348;
constexpr u32 kAiRecordHead = 4;  // 16-bit words ahead of a history record's samples

// Divides before multiplying, so rates that are not whole kilohertz are rounded down: 16000 Hz
// gives 320 samples for 20 ms, while 44100 Hz gives 44 * 20 = 880.
u32 Ms(const JbPcmPro *pcm, u32 ms)
{
    return static_cast<u32>(JVQ_JB_Conf_GetFrequency(pcm->pstConf)) / 1000u * ms;
}

// Room for n more samples behind the write position, compacting the
// queue from its read position first when little is left.
bool MakeRoom(JbQueue *q, u32 n)
{
    if (JB_QUEUE_SAMPLES - q->ulWrite < JB_QUEUE_MOVE_ROOM) {
        const u32 from = q->ulRead;
        // The span to keep is measured from the positions, not from usLen, because the concealment
        // queue holds up to 20 ms of consumed samples behind its unread ones for WSOLA. Compacting
        // by usLen would cut off the newest audio. Source and target may overlap, hence memmove.
        const u32 count = q->ulWrite - from;
        memmove(q->asBuf, q->asBuf + from, count * sizeof(i16));
        q->ulRead = 0;
        q->ulWrite = count;
    }
    return JB_QUEUE_SAMPLES - q->ulWrite >= n;
}

// Appends either all n samples or none. The length is tested first because usLen is 16 bits wide
// and would wrap, for example 65000 + 960. A call may compact the queue, so pointers into it taken
// earlier no longer hold.
bool Append(JbQueue *q, const i16 *src, u32 n)
{
    if (n > 65535u - q->usLen || !MakeRoom(q, n)) {
        return false;
    }
    memcpy(q->asBuf + q->ulWrite, src, n * sizeof(i16));
    q->ulWrite += n;
    q->usLen = static_cast<u16>(q->usLen + n);
    return true;
}

// Books n concealed samples that no packet timestamp accounts for. In adaptive mode they go to the
// repair count, unless the history buffer state is 1; in the remaining cases they adjust the
// newest used timestamp. Call it once per stream, not once per channel.
void ChargeConcealment(JbPcmPro *pcm, u32 n)
{
    JbConf *conf = pcm->pstConf;
    if (JVQ_JB_Conf_RdHistyPacketBufState(conf) != 1 && pcm->ulMode == AJB_ADAPTIVE_MODE) {
        JVQ_JB_Conf_ModifyRepairData(conf, n);
    } else {
        JVQ_JB_Conf_ModifyNewlyUsedTs(conf, n);
    }
}

bool AiOn(u32 plcType)
{
    return plcType == JVQ_JB_PLC_AI && g_ulAiPlcSwitch != 0;
}

// Takes n samples from a channel's decode queue into its concealment
// queue, dropping the AI history records that cover them.
bool TakeDecoded(JbPcmPro *pcm, u16 ch, u32 n)
{
    JbChnQueues *cq = &pcm->astQueues[ch];
    if (n > cq->stDec.usLen) {
        n = cq->stDec.usLen;
    }
    // Append comes before the decode queue's counters move, so a full concealment queue leaves the
    // decoded samples in place.
    if (!Append(&cq->stPlc, cq->stDec.asBuf + cq->stDec.ulRead, n)) {
        return false;
    }
    cq->stDec.ulRead += n;
    cq->stDec.usLen = static_cast<u16>(cq->stDec.usLen - n);
    pcm->ulPlcInSamples += n;
    JbQueue *ai = &cq->stAi;
    // Records are dropped whole, so history follows the decode queue only at record boundaries.
    // Taking 320 samples removes one 324-word record of 320 samples; if that record held 960
    // samples, all 960 go and the mismatch is logged.
    if (g_ulAiPlcSwitch != 0 && n != 0 && ai->usLen >= n) {
        u32 dropped = 0;
        while (dropped < n && ai->usLen >= kAiRecordHead) {
            const u16 words = static_cast<u16>(ai->asBuf[ai->ulRead]);
            // The length word includes the record head, so a value below kAiRecordHead would stop
            // the read position from advancing properly, and one above usLen would run past the
            // stored data.
            if (words < kAiRecordHead || words > ai->usLen) {
                break;
            }
            dropped += words - kAiRecordHead;
            ai->ulRead += words;
            ai->usLen = static_cast<u16>(ai->usLen - words);
        }
        if (dropped > n) {
            AJB_LOG_TRACE(1, JB_LOG_ERR, "packetLen align Err: readLen = %u, usOutPutLen = %u\n", dropped, n);
        }
    }
    return true;
}

// Stores one record: total word count, sequence number, bandwidth in two words, then the samples.
// TakeDecoded walks the queue by that first word, so both must agree on the layout. A record that
// does not fit is left out without an error, and decoding goes on.
void AiHistoryRecord(JbPcmPro *pcm, u16 ch, u16 sn, const i16 *samples, u32 n)
{
    JbQueue *ai = &pcm->astQueues[ch].stAi;
    const u32 words = n + kAiRecordHead;
    if (words > 65535u || !MakeRoom(ai, words) || words > 65535u - ai->usLen) {
        return;
    }
    i16 *at = ai->asBuf + ai->ulWrite;
    at[0] = static_cast<i16>(words);
    at[1] = static_cast<i16>(sn);
    memcpy(at + 2, &pcm->ulOpusBandwidth, sizeof(u32));
    memcpy(at + kAiRecordHead, samples, n * sizeof(i16));
    ai->ulWrite += words;
    ai->usLen = static_cast<u16>(ai->usLen + words);
}

// Share of a channel's input removed by compression, in whole percent rounded down: 40 removed of
// 320 gives 12. The product is taken in 64 bits because removed * 100 would overflow 32 bits above
// 42949672 samples. No input gives 0.
void RecomputePct(JbPcmPro *pcm, u16 ch)
{
    pcm->ausCompressPct[ch] = pcm->aulCompressIn[ch] != 0
                                  ? static_cast<u16>(static_cast<u64>(pcm->aulCompressRemoved[ch]) * 100 /
                                                     pcm->aulCompressIn[ch])
                                  : 0;
}

}  // namespace

// The instance lives in the caller's memory, which must hold sizeof(JbPcmPro) bytes. Zeroing it
// matters for JVQ_JB_PcmPro_Init, which reads pfDecode and pstEst back out of the block and keeps
// them.
i32 JVQ_JB_PcmPro_Create(JbPcmPro **out, void *memory)
{
    if (memory == nullptr) {
        if (out != nullptr) {
            *out = nullptr;
        }
        return JVQ_JB_ERR_FAIL;
    }
    memset(memory, 0, sizeof(JbPcmPro));
    if (out != nullptr) {
        *out = static_cast<JbPcmPro *>(memory);
    }
    return JVQ_JB_OK;
}

i32 JVQ_JB_PcmPro_Init(JbPcmPro *pcm, JbConf *conf, TplcState *tplc, u32 mode, u16 channels)
{
    if (pcm == nullptr) {
        return JVQ_JB_ERR_FAIL;
    }
    // The decode callback and the delay estimator are carried over the memset, so they can be set
    // before Init and survive a repeated one. The memset ends at astQueues: the queues' sample
    // buffers keep their old contents, and resetting positions and lengths is enough to empty
    // them.
    const JbDecodeFn decode = pcm->pfDecode;
    JbDelayEst *est = pcm->pstEst;
    memset(pcm, 0, offsetof(JbPcmPro, astQueues));
    pcm->pfDecode = decode;
    pcm->pstEst = est;
    pcm->pstConf = conf;
    pcm->ucFrameType = 1;
    pcm->ulMode = mode;
    pcm->usChnNum = channels < JVQ_JB_MAX_CHANNELS ? channels : JVQ_JB_MAX_CHANNELS;
    // Covers the maximum number of channels, not just usChnNum, since PlcApply and TsmApply accept
    // a channel index up to that maximum.
    for (u32 c = 0; c < JVQ_JB_MAX_CHANNELS; ++c) {
        pcm->ausBudget[c] = JB_COMPRESS_BUDGET;
        pcm->ausWsolaLen[c] = kNoWsolaLen;
        for (JbQueue *q : {&pcm->astQueues[c].stDec, &pcm->astQueues[c].stAi, &pcm->astQueues[c].stPlc,
                           &pcm->astQueues[c].stPlay}) {
            q->ulRead = 0;
            q->ulWrite = 0;
            q->usLen = 0;
        }
    }
    pcm->ulPlcInSamples = 1;
    pcm->fAveJBOutLossRate = kStartLossRate;
    memset(pcm->asOut, 0, sizeof(pcm->asOut));
    pcm->pvAiHandle = nullptr;
    pcm->ulOpusBandwidth = 0;
    pcm->ulAiActive = 0;
    pcm->lAiFailSaid = 0;
    if (TPLC_Initial(tplc, JVQ_JB_Conf_GetFrequency(conf)) != 0) {
        return JVQ_JB_ERR_FAIL;
    }
    return JVQ_JB_OK;
}

void JVQ_JB_PcmPro_RegDecode(JbPcmPro *pcm, JbDecodeFn decode)
{
    if (pcm != nullptr) {
        pcm->pfDecode = decode;
    }
}

// Decodes one frame for all channels in a single callback. A null packet asks the decoder for a
// substitute frame: no data, length 0 and the payload type of the last packet. The output is
// planar, so channel c starts at c * ulOutLen.
i32 JVQ_JB_PcmPro_DecApply(JbPcmPro *pcm, void *decContext, const JbRtpPacket *packet, u16 sn, u32 plcType)
{
    if (pcm == nullptr || pcm->pfDecode == nullptr) {
        return JVQ_JB_ERR_FAIL;
    }
    const bool ai = AiOn(plcType);
    JbDecParam prm;
    memset(&prm, 0, sizeof(prm));
    if (packet != nullptr) {
        pcm->ucPt = packet->ucPt;
        JVQ_JB_Conf_WrNewlyUsedTs(pcm->pstConf, packet->ulTs);
        // The fixed RTP header is 12 bytes long, so a length above 12 means at least one payload
        // byte, the Opus TOC, can be read.
        if (ai && packet->pucData != nullptr && packet->ulLen > 12) {
            pcm->ulOpusBandwidth = JVQ_JB_Opus_Packet_Get_Bandwidth(packet->pucData + 12);
        }
        prm.pucData = packet->pucData;
        prm.ulLen = packet->ulLen;
    }
    const u32 channels = pcm->usChnNum;
    prm.ucPt = pcm->ucPt;
    prm.ulLost = 0;
    prm.psOut = pcm->asDecArea;
    prm.ucFrameType = 1;
    prm.ulChannel = 0;
    // The decoder sees a zeroed area; only what the last decode wrote needs
    // clearing again.
    const u32 area = (channels != 0 ? channels : 1) * JB_QUEUE_SAMPLES;
    memset(pcm->asDecArea, 0, (pcm->ulDecAreaDirty < area ? pcm->ulDecAreaDirty : area) * sizeof(i16));
    pcm->ulDecAreaDirty = area;  // until the decoder says how much it wrote
    const u32 ret = pcm->pfDecode(decContext, &prm);
    if (ret != 0) {
        AJB_LOG_TRACE(1, JB_LOG_ERR, ". JB_PCMPROCESS_DecWrite, Decode_Error, err = 0x%x", 1u);
        return JVQ_JB_ERR_FAIL;
    }
    if (prm.ulOutLen == 0) {
        AJB_LOG_TRACE(1, JB_LOG_ERR, ".... JB_PCMPROCESS_DecWrite , Decode_Error stDecPrm.ulOutputLength = %d",
                      static_cast<int>(prm.ulOutLen));
        return JVQ_JB_ERR_FAIL;
    }
    // A frame that does not fit the decode queues is a decoding failure.
    for (u32 c = 0; c < channels; ++c) {
        JbQueue *q = &pcm->astQueues[c].stDec;
        // All channels are checked before one of them is written, so a refusal leaves their decode
        // queues equally long. It also makes the room that the Append calls below rely on, which
        // is why their result is not looked at.
        if (prm.ulOutLen > JB_QUEUE_SAMPLES || !MakeRoom(q, prm.ulOutLen) ||
            prm.ulOutLen > 65535u - q->usLen) {
            AJB_LOG_TRACE(1, JB_LOG_ERR, ".... JB_PCMPROCESS_DecWrite , Decode_Error stDecPrm.ulOutputLength = %d",
                          static_cast<int>(prm.ulOutLen));
            return JVQ_JB_ERR_FAIL;
        }
    }
    pcm->ucFrameType = prm.ucFrameType;
    pcm->ulDecAreaDirty = channels * prm.ulOutLen;
    for (u32 c = 0; c < channels; ++c) {
        const i16 *block = pcm->asDecArea + c * prm.ulOutLen;
        (void)Append(&pcm->astQueues[c].stDec, block, prm.ulOutLen);
        if (ai) {
            if (prm.ulAiOutLen != prm.ulOutLen) {
                AJB_LOG_TRACE(1, JB_LOG_ERR,
                              "DecOutLength is Incorrect. CurrentSN %u, BandWidth %d, DecOutLength %u, "
                              "DecOutAILength %u",
                              sn, static_cast<int>(pcm->ulOpusBandwidth), prm.ulOutLen, prm.ulAiOutLen);
            }
            // The history takes the shorter of the two lengths, so it never reads beyond this
            // channel's block into the next.
            const u32 aiLen = prm.ulAiOutLen < prm.ulOutLen ? prm.ulAiOutLen : prm.ulOutLen;
            AiHistoryRecord(pcm, static_cast<u16>(c), sn, block, aiLen);
        }
    }
    if (packet == nullptr) {
        ChargeConcealment(pcm, prm.ulOutLen);
    }
    // The packet length is learned from decoded output. The delay estimator is told, in time
    // rather than samples, only when it changes.
    if (JVQ_JB_Conf_RdPackTimeLen(pcm->pstConf) != prm.ulOutLen) {
        JVQ_JB_Conf_WrPackeTimeLen(pcm->pstConf, prm.ulOutLen);
        JVQ_JB_DelayEstimate_SetPacketLen(pcm->pstEst,
                                          JVQ_JB_Conf_SampleConvToTime(pcm->pstConf, static_cast<i32>(prm.ulOutLen)));
    }
    return JVQ_JB_OK;
}

i32 JVQ_JB_PcmPro_PlcApply(JbPcmPro *pcm, TplcState *, void *decContext, u32 step, u16, u32 plcType, u16 ch)
{
    if (pcm == nullptr || ch >= JVQ_JB_MAX_CHANNELS) {
        return JVQ_JB_ERR_FAIL;
    }
    // The AI path is tried first for each kind of step. Success ends the call, so the queue moves
    // below are the fallback for a failed or absent AI instance.
    if (AiOn(plcType)) {
        pcm->ulAiActive = 1;
        i32 ret = AIPLC_ERR_MISSING;
        {
            // Handle lookup and use share one hold of the lock, so another holder cannot replace
            // the instance in between. The mutex is not recursive: do not call this function with
            // g_aiPlcLock held.
            std::lock_guard<std::mutex> hold(g_aiPlcLock);
            pcm->pvAiHandle = g_pAiPlcHandle;
            // Without an instance the library is not asked.
            if (g_pAiPlcHandle != nullptr) {
                ret = AudioAiPlcApply(pcm, decContext, ch);
            }
        }
        if (ret == 0) {
            pcm->lAiFailSaid = 0;
            return JVQ_JB_OK;
        }
        // Each step of a run of failures (every step while no instance
        // exists) falls back alike: the run is said once per error.
        if (ret != pcm->lAiFailSaid) {
            pcm->lAiFailSaid = ret;
            AJB_LOG_TRACE(1, JB_LOG_ERR, "AiPlc Apply is fail, err = %d\r\n", static_cast<int>(ret));
        }
    }
    JbChnQueues *cq = &pcm->astQueues[ch];
    if (step == JB_PLC_STEP_CONCEAL) {
        pcm->ulPlcChnCount[ch]++;
        JbQueue *q = &cq->stPlc;
        // The decoder writes straight into the concealment queue and its output length is unknown
        // beforehand, so a full JB_QUEUE_MOVE_ROOM is secured first. The positions move only after
        // the reported length has passed the check below.
        if (pcm->pfDecode == nullptr || !MakeRoom(q, JB_QUEUE_MOVE_ROOM)) {
            return JVQ_JB_ERR_FAIL;
        }
        JbDecParam prm;
        memset(&prm, 0, sizeof(prm));
        prm.ucPt = pcm->ucPt;
        // Here the loss flag is set and one channel is named, unlike DecApply, which leaves it at
        // 0 and gets all channels from one call.
        prm.ulLost = 1;
        prm.psOut = q->asBuf + q->ulWrite;
        prm.ucFrameType = 1;
        prm.ulChannel = ch;
        const u32 ret = pcm->pfDecode(decContext, &prm);
        if (ret != 0) {
            AJB_LOG_TRACE(1, JB_LOG_ERR, ". JB_PCMPROCESS_PlcInDecWrite, dec error, err = 0x%x", ret);
            return JVQ_JB_ERR_FAIL;
        }
        if (prm.ulOutLen > JB_QUEUE_SAMPLES - q->ulWrite || prm.ulOutLen > 65535u - q->usLen) {
            AJB_LOG_TRACE(1, JB_LOG_ERR, ". JB_PCMPROCESS_PlcInDecWrite, dec error, err = 0x%x", prm.ulOutLen);
            return JVQ_JB_ERR_FAIL;
        }
        q->ulWrite += prm.ulOutLen;
        q->usLen = static_cast<u16>(q->usLen + prm.ulOutLen);
        pcm->ulPlcMadeSamples += prm.ulOutLen;
        pcm->ulPlcInSamples += prm.ulOutLen;
        // The play-out timestamp moves once per stream, not per channel.
        if (ch == 0) {
            ChargeConcealment(pcm, prm.ulOutLen);
        }
        return JVQ_JB_OK;
    }
    // A flush takes whatever is left in the decode queue. A regular step asks for 20 ms, which
    // TakeDecoded cuts to what is there: with 100 samples queued at 16 kHz, 100 move instead of
    // 320.
    const u32 n = step == JB_PLC_STEP_FLUSH ? cq->stDec.usLen : Ms(pcm, 20);
    return TakeDecoded(pcm, ch, n) ? JVQ_JB_OK : JVQ_JB_ERR_FAIL;
}

i32 JVQ_JB_PcmPro_TsmApply(JbPcmPro *pcm, u16 ajbMode, u32 step, u16 ch)
{
    if (pcm == nullptr || ch >= JVQ_JB_MAX_CHANNELS) {
        return JVQ_JB_ERR_FAIL;
    }
    JbQueue *plc = &pcm->astQueues[ch].stPlc;
    JbQueue *play = &pcm->astQueues[ch].stPlay;
    const u32 half = Ms(pcm, 20);
    // usLen counts samples not yet passed on, while ulRead trails them by up to 20 ms of history
    // that WSOLA needs. After the first 20 ms the next new sample is therefore at ulRead + half.
    const u32 n = step == JB_TSM_STEP_WHOLE ? plc->usLen : half;
    if (n > plc->usLen) {
        return JVQ_JB_ERR_FAIL;
    }
    const i16 *data = nullptr;
    bool shift = false;
    if (pcm->ausLookDone[ch] == 0) {
        data = plc->asBuf + plc->ulRead + pcm->ausLookFill[ch];
        pcm->ausLookFill[ch] = static_cast<u16>(pcm->ausLookFill[ch] + n);
        if (pcm->ausLookFill[ch] >= half) {
            // Leaves exactly 20 ms of history behind the unread samples. At 16 kHz a first step of
            // 500 samples advances the read position by 180 and keeps 320.
            plc->ulRead = plc->ulRead + pcm->ausLookFill[ch] - half;
            pcm->ausLookDone[ch] = 1;
        }
    } else {
        // Compression needs a 20-ms step and finished history. Its input is then 40 ms, the
        // previous 20 ms and the new 20 ms, so data starts at ulRead; otherwise it starts at the
        // new samples.
        shift = step == JB_TSM_STEP_20MS && ajbMode == JB_AJB_MODE_COMPRESS;
        data = plc->asBuf + plc->ulRead + (shift ? 0 : half);
        plc->ulRead += n;
    }
    plc->usLen = static_cast<u16>(plc->usLen - n);
    if (!shift) {
        if (step == JB_TSM_STEP_20MS) {
            JVQ_JB_Conf_WrInitCompressRate(pcm->pstConf, JB_COMPRESS_BUDGET);
        }
        return Append(play, data, n) ? JVQ_JB_OK : JVQ_JB_ERR_FAIL;
    }

    const u16 budget = JVQ_JB_Conf_RdInitCompressRate(pcm->pstConf);
    // A changed budget starts the ratio afresh, so removals made under the old one do not count
    // against it.
    if (budget != pcm->ausBudget[ch]) {
        pcm->ausCompressPct[ch] = 0;
        pcm->aulCompressIn[ch] = 0;
        pcm->aulCompressRemoved[ch] = 0;
        pcm->ausBudget[ch] = budget;
    }
    pcm->aulCompressIn[ch] += half;
    // With a budget of 10, removing 40 of 320 samples gives 12 percent, so the next step passes
    // unscaled. Its input brings the ratio to 40 of 640, 6 percent, and the step after that
    // compresses again.
    if (pcm->ausCompressPct[ch] >= pcm->ausBudget[ch]) {
        // The unscaled step lowers the ratio, so compression resumes once it falls below the budget.
        RecomputePct(pcm, ch);
        return Append(play, data + half, half) ? JVQ_JB_OK : JVQ_JB_ERR_FAIL;
    }
    const i32 rate = JVQ_JB_Conf_GetFrequency(pcm->pstConf);
    i16 out[JB_OUT_BLOCK * 2];
    u16 outLen = 0;
    // Asks for 2.5 ms to be removed, negative for shortening: -40 samples at 16 kHz, -120 at 48
    // kHz.
    const i16 compress = static_cast<i16>(-(rate / 1000 * 5 / 2));
    const i32 ret = JVQ_JbWsola_Process(data, out, static_cast<i16>(2 * half), &outLen, compress, rate,
                                        &pcm->ausVad[ch]);
    // An output longer than 20 ms counts as failure too, since half - outLen below would wrap. The
    // new 20 ms is queued unscaled before the error is returned, and JbPcmProFillChannel relies on
    // that.
    if (ret != 0 || outLen > half) {
        (void)Append(play, data + half, half);
        AJB_LOG_TRACE(1, JB_LOG_ERR, ". JB_PCMPROCESS_TsmWrite, TSM COMPRESS running error, err = 0x%x",
                      static_cast<u32>(ret));
        return JVQ_JB_ERR_FAIL;
    }
    // Channels must stay equally long, so the shortest result of a step wins, which needs channels
    // handled in ascending order. If channel 0 gives 280 and channel 1 gives 260, channel 0 loses
    // its last 20 queued samples; a channel 2 result of 300 is then clipped to 260.
    if (ch == 0) {
        pcm->ausWsolaLen[0] = outLen;
    } else if (outLen < pcm->ausWsolaLen[0]) {
        const u32 diff = pcm->ausWsolaLen[0] - outLen;
        for (u16 lower = 0; lower < ch; ++lower) {
            JbQueue *lq = &pcm->astQueues[lower].stPlay;
            const u32 cut = diff < lq->usLen ? diff : lq->usLen;
            lq->ulWrite -= cut;
            lq->usLen = static_cast<u16>(lq->usLen - cut);
            pcm->aulCompressRemoved[lower] += cut;
            RecomputePct(pcm, lower);
        }
        pcm->ausWsolaLen[0] = outLen;
    } else {
        outLen = pcm->ausWsolaLen[0];
    }
    if (!Append(play, out, outLen)) {
        return JVQ_JB_ERR_FAIL;
    }
    const u32 removed = half - outLen;
    pcm->aulCompressRemoved[ch] += removed;
    // Running total for the closing log line; unlike aulCompressRemoved it is not reset when the
    // budget changes.
    pcm->TSMDataSample[ch] += removed;
    pcm->ulTsmChnCount[ch]++;
    AJB_LOG_TRACE(1, JB_LOG_ERR, "[AJB PROCESS] compress [channel : %d] [outLen : %d]", ch, outLen);
    AJB_LOG_TRACE(1, JB_LOG_STAT, ". JB_PCMPROCESS_TsmWrite, JVQ_JB_COMPRESS, (COMPRESS_Len = %4d)",
                  160 - static_cast<int>(pcm->ausWsolaLen[0]));
    RecomputePct(pcm, ch);
    return JVQ_JB_OK;
}

i32 JVQ_JB_PcmPro_RdPlayOutBuf(JbPcmPro *pcm, i16 **out, u16 *length)
{
    if (pcm == nullptr || out == nullptr || length == nullptr) {
        return JVQ_JB_ERR_FAIL;
    }
    // Hands out 10 ms per channel, one channel's block after the other, and length is the count
    // per channel. A short queue is padded with zeros instead of failing. The returned pointer is
    // the instance's own buffer, which the next call overwrites.
    const u32 n = Ms(pcm, 10);
    for (u32 c = 0; c < pcm->usChnNum; ++c) {
        JbQueue *q = &pcm->astQueues[c].stPlay;
        const u32 take = n < q->usLen ? n : q->usLen;
        memcpy(pcm->asOut + c * n, q->asBuf + q->ulRead, take * sizeof(i16));
        memset(pcm->asOut + c * n + take, 0, (n - take) * sizeof(i16));
        q->ulRead += take;
        q->usLen = static_cast<u16>(q->usLen - take);
    }
    *out = pcm->asOut;
    *length = static_cast<u16>(n);
    return JVQ_JB_OK;
}

i32 JVQ_JB_PcmPro_RdDecOutBufDataLen(const JbPcmPro *pcm, u16 *length, u16 ch)
{
    if (pcm == nullptr || length == nullptr || ch >= JVQ_JB_MAX_CHANNELS) {
        return JVQ_JB_ERR_FAIL;
    }
    *length = pcm->astQueues[ch].stDec.usLen;
    return JVQ_JB_OK;
}

// Counts unread samples only; the 20 ms of history kept for WSOLA is not included.
i32 JVQ_JB_PcmPro_RdPlcOutBufDataLen(const JbPcmPro *pcm, u16 *length, u16 ch)
{
    if (pcm == nullptr || length == nullptr || ch >= JVQ_JB_MAX_CHANNELS) {
        return JVQ_JB_ERR_FAIL;
    }
    *length = pcm->astQueues[ch].stPlc.usLen;
    return JVQ_JB_OK;
}

i32 JVQ_JB_PcmPro_RdPlayOutBufDataLen(const JbPcmPro *pcm, u16 *length, u16 ch)
{
    if (pcm == nullptr || length == nullptr || ch >= JVQ_JB_MAX_CHANNELS) {
        return JVQ_JB_ERR_FAIL;
    }
    *length = pcm->astQueues[ch].stPlay.usLen;
    return JVQ_JB_OK;
}

i32 JVQ_JB_PcmPro_RdPcmBufTotalDataLen(const JbPcmPro *pcm, u16 *length)
{
    if (pcm == nullptr || length == nullptr) {
        return JVQ_JB_ERR_FAIL;
    }
    if (pcm->usChnNum == 0) {
        *length = 0;
        return JVQ_JB_OK;
    }
    u16 sum = 0;
    for (u32 c = 0; c < pcm->usChnNum; ++c) {
        const JbChnQueues *cq = &pcm->astQueues[c];
        // The AI history is left out because it duplicates samples already counted in the decode
        // queue.
        sum = static_cast<u16>(sum + cq->stDec.usLen + cq->stPlc.usLen + cq->stPlay.usLen);
    }
    *length = static_cast<u16>(sum / pcm->usChnNum);
    return JVQ_JB_OK;
}

i32 JVQ_JB_PcmPro_GetFrameType(const JbPcmPro *pcm, u32 *frameType)
{
    if (pcm == nullptr || frameType == nullptr) {
        return JVQ_JB_ERR_FAIL;
    }
    *frameType = pcm->ucFrameType;
    return JVQ_JB_OK;
}

i32 JVQ_JB_PcmPro_ComputeAveJBLR(JbPcmPro *pcm, TplcState *tplc, float outLossRate)
{
    if (pcm == nullptr) {
        return JVQ_JB_ERR_FAIL;
    }
    // Smooths the loss rate, a fraction and not a percentage. From the starting 0.03, a report of
    // 0 gives 0.027, or 2.7 percent, which selects 35 ms: a depth of 560 samples at 16 kHz. Below
    // 1.5 percent it is 280, below 0.5 percent 200.
    pcm->fAveJBOutLossRate = static_cast<float>(0.9 * pcm->fAveJBOutLossRate + 0.1 * outLossRate);
    const double percent = pcm->fAveJBOutLossRate * 100.0;
    const i32 rate = JVQ_JB_Conf_GetFrequency(pcm->pstConf);
    const double ms = percent < 0.5 ? 12.5 : (percent < 1.5 ? 17.5 : 35.0);
    (void)TPLC_DepthSet(tplc, static_cast<i16>(rate / 1000.0 * ms));
    AJB_LOG_TRACE(1, JB_LOG_STAT, ". JVQ_JB_PcmPro_ComputeAveJBLR, (AveJBOutLossRate = %5.2f)", percent);
    return JVQ_JB_OK;
}

// Frees nothing, as the memory belongs to the caller of Create; it just logs channel 0's counters.
void JVQ_JB_PcmPro_Destroy(JbPcmPro *pcm)
{
    if (pcm == nullptr) {
        return;
    }
    AJB_LOG_TRACE(1, JB_LOG_ERR, "Tip: PcmPro PlcCount = %u,TsmCount = %u,TsmDatatSample = %u", pcm->ulPlcChnCount[0],
                  pcm->ulTsmChnCount[0], pcm->TSMDataSample[0]);
}

u32 JVQ_JB_Opus_Packet_Get_Bandwidth(const u8 *toc)
{
    if (toc == nullptr) {
        return 0;
    }
    // The upper five bits of the TOC byte are the Opus configuration number. 0x48 gives 9, so 1101
    // + 9 / 4 = 1103, wideband; 0x78 gives 15, hybrid fullband, 1105.
    const u32 config = toc[0] >> 3;
    if (config < 12) {  // SILK: NB, MB, WB in fours
        return 1101 + config / 4;
    }
    if (config < 16) {  // hybrid: SWB, FB in pairs
        return config < 14 ? 1104 : 1105;
    }
    // CELT: NB, WB, SWB, FB in fours
    static const u32 celt[4] = {1101, 1103, 1104, 1105};
    return celt[(config - 16) / 4];
}

i32 JbPcmProFillChannel(JbInstance *jb, u16 ch)
{
    JbPcmPro *pcm = jb->pstPcm;
    const u32 rate = static_cast<u32>(JVQ_JB_Conf_GetFrequency(jb->pstConf));
    const u16 d20 = static_cast<u16>(rate / 1000 * 20);
    const u16 d10 = static_cast<u16>(rate / 1000 * 10);
    if (AiOn(jb->ulPlcType)) {
        // The lock is released at the end of this block, before the loops reach PlcApply, which
        // takes it again.
        std::lock_guard<std::mutex> hold(g_aiPlcLock);
        // The AI instance's frame fields (its memory is the creating block's).
        if (g_pAiPlcHandle != nullptr && g_pucAiPlcMem != nullptr) {
            const u32 frame = rate == 16000 ? 320 : 960;
            const u32 band = rate == 16000 ? 0 : 1;
            memcpy(g_pucAiPlcMem + kAiFrameLenOffset, &frame, sizeof(frame));
            memcpy(g_pucAiPlcMem + kAiBandOffset, &band, sizeof(band));
        }
    }
    JbChnQueues *cq = &pcm->astQueues[ch];
    bool unscaled = false;
    // Works backwards from demand: play-out wants 10 ms, so concealment is filled, which in turn
    // pulls from decoding. The caps of 10 end rounds that make no progress. Running out of them is
    // not an error, and RdPlayOutBuf pads what is missing.
    for (u32 outer = 0; outer < 10 && cq->stPlay.usLen < d10; ++outer) {
        for (u32 inner = 0; inner < 10 && cq->stPlc.usLen < jb->ausTsmDemand[ch]; ++inner) {
            if (cq->stDec.usLen < jb->ausDecDemand[ch]) {
                for (u32 tries = 0; tries < 10 && cq->stDec.usLen < jb->ausDecDemand[ch]; ++tries) {
                    JbRtpPacket *packet = nullptr;
                    i32 got = 1;
                    // Only channel 0 fetches packets, because one decode fills the queues of all
                    // channels. The others live on what that left behind, so channel 0 has to be
                    // filled first.
                    if (ch == 0) {
                        got = JVQ_JB_PM_GetPacket(jb->pstPm, &packet, jb->pstAlgm->uiCurrentBuffingDelay,
                                                  jb->usInitDepth, jb->ulMode);
                    }
                    if (got == JVQ_JB_OK && packet != nullptr) {
                        const i32 ret = JBHandleGoodPacket(jb, packet);
                        if (ret != JVQ_JB_OK) {
                            return ret;
                        }
                        continue;
                    }
                    // No packet came and the last frame type was 1. Leftover decoded audio is
                    // flushed first; with none left, demand 0 requests concealment. Either way
                    // ausTsmDemand becomes 0, which ends the inner loop after one step and sends
                    // the whole concealment queue on uncompressed.
                    if (pcm->ucFrameType == 1) {
                        jb->ausDecDemand[ch] = cq->stDec.usLen != 0 ? JB_DEMAND_FLUSH : 0;
                        jb->ausTsmDemand[ch] = 0;
                        break;
                    }
                    // For other frame types leftovers are flushed too. A higher channel with an
                    // empty queue also takes this way, moving nothing, so that just channel 0
                    // advances the sequence number and decodes a substitute frame.
                    if (cq->stDec.usLen != 0 || ch != 0) {
                        jb->ausDecDemand[ch] = JB_DEMAND_FLUSH;
                        jb->ausTsmDemand[ch] = 0;
                        break;
                    }
                    // The cast keeps the sequence number in 16 bits, so 65535 is followed by 0.
                    JVQ_JB_PM_WrSnNewlyUsed(jb->pstPm, static_cast<u16>(jb->pstPm->usSnNewlyUsed + 1));
                    if (JVQ_JB_PcmPro_DecApply(pcm, jb->pvDecContext, nullptr, jb->pstPm->usSnNewlyUsed,
                                               jb->ulPlcType) != JVQ_JB_OK) {
                        JVQ_JB_PM_SetGetPacketFlag(jb->pstPm, 1);
                        AJB_LOG_TRACE(1, JB_LOG_ERR, "[AJB PROCESS] get plc cache failed");
                        return JVQ_JB_ERR_FAIL;
                    }
                    JVQ_JB_PM_SetGetPacketFlag(jb->pstPm, 0);
                }
            }
            // Demand 0 and JB_DEMAND_FLUSH are one-shot requests. They are turned into a step and
            // put back to 20 ms before the call, so they do not repeat even if it fails.
            u32 step = JB_PLC_STEP_REGULAR;
            const char *failure = "[AJB PROCESS] dec buf write to playout buf failed";
            if (jb->ausDecDemand[ch] == 0) {
                step = JB_PLC_STEP_CONCEAL;
                failure = "[AJB PROCESS] dec plc error";
                jb->ausDecDemand[ch] = d20;
            } else if (jb->ausDecDemand[ch] == JB_DEMAND_FLUSH) {
                step = JB_PLC_STEP_FLUSH;
                failure = "[AJB PROCESS] get dec cache failed";
                jb->ausDecDemand[ch] = d20;
            }
            if (JVQ_JB_PcmPro_PlcApply(pcm, jb->pstTplc, jb->pvDecContext, step, jb->usAJBMode, jb->ulPlcType, ch) !=
                JVQ_JB_OK) {
                JVQ_JB_PM_SetGetPacketFlag(jb->pstPm, 1);
                AJB_LOG_TRACE(1, JB_LOG_ERR, "%s", failure);
                return JVQ_JB_ERR_FAIL;
            }
            JVQ_JB_PM_SetGetPacketFlag(jb->pstPm, 0);
        }
        u32 blocks = 0;
        JVQ_JB_DelayEstimate_GetBlockCount(jb->pstAlgm->pstEst, &blocks);
        // The mode belongs to the instance, so this stops compression for the other channels as
        // well, until something sets it again.
        if (blocks > 1) {
            jb->usAJBMode = JB_AJB_MODE_NONE;
        }
        if (jb->ausTsmDemand[ch] == 0) {
            jb->ausTsmDemand[ch] = d20;
            if (JVQ_JB_PcmPro_TsmApply(pcm, jb->usAJBMode, JB_TSM_STEP_WHOLE, ch) != JVQ_JB_OK) {
                AJB_LOG_TRACE(1, JB_LOG_ERR, "[AJB PROCESS] plc buf write to playout buf failed");
                return JVQ_JB_ERR_FAIL;
            }
        } else if (cq->stPlc.usLen >= d20) {
            if (JVQ_JB_PcmPro_TsmApply(pcm, jb->usAJBMode, JB_TSM_STEP_20MS, ch) != JVQ_JB_OK) {
                // A failed compression still queued the audio unscaled.
                if (cq->stPlay.usLen < d10) {
                    return JVQ_JB_ERR_FAIL;
                }
                unscaled = true;
            }
        }
    }
    return unscaled ? JB_FILL_UNSCALED : JVQ_JB_OK;
}
