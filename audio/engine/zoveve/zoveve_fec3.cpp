// The instance's FEC3 encoder and decoder: handles, the send and receive
// hand-over and the statistics report in APP framing.
#include <stdlib.h>
#include <string.h>

#include "zoveve_internal.h"
#include "zoveve_log.h"

u32 JVQ_ZovEVE_CreateFec3EncodeHandle(ZovEVEInstance *z)
{
    if (z == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    // An existing encoder is released first; overwriting the pointer would leak it.
    if (z->pstFec3Enc != nullptr) {
        (void)JVQ_ZovEVE_DeleteFec3EncodeHandle(z);
    }
    Fec3Encoder *e = static_cast<Fec3Encoder *>(malloc(FEC3_ENCODER_BYTES));
    if (e == nullptr) {
        return JVQ_ZOVEVE_ERR_FAIL;
    }
    // The block is zeroed before init, so if init stops early, the release below finds zeros in
    // the fields it did not reach.
    memset(e, 0, FEC3_ENCODER_BYTES);
    const u32 ret = Fec3EncodeInit(e);
    if (ret != FEC3_OK) {
        Fec3EncodeRelease(e);
        free(e);
        // The encoder library's own code is passed on here, whereas decoder creation turns a
        // failed init into JVQ_ZOVEVE_ERR_FAIL.
        return ret;
    }
    // The handle is stored only after init succeeded, so a non-null pointer means an initialised
    // encoder.
    z->pstFec3Enc = e;
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_DeleteFec3EncodeHandle(ZovEVEInstance *z)
{
    if (z == nullptr || z->pstFec3Enc == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    // Release works on the block and must run before free. Clearing the pointer afterwards makes a
    // second delete return an error instead of freeing twice.
    Fec3EncodeRelease(z->pstFec3Enc);
    free(z->pstFec3Enc);
    z->pstFec3Enc = nullptr;
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_CreateFec3DecodeHandle(ZovEVEInstance *z)
{
    if (z == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (z->pstFec3Dec != nullptr) {
        (void)JVQ_ZovEVE_DeleteFec3DecodeHandle(z);
    }
    Fec3Decoder *d = static_cast<Fec3Decoder *>(malloc(FEC3_DECODER_BYTES));
    if (d == nullptr) {
        return JVQ_ZOVEVE_ERR_FAIL;
    }
    memset(d, 0, FEC3_DECODER_BYTES);
    if (Fec3DecodeInit(d) != FEC3_OK) {
        Fec3DecodeRelease(d);
        free(d);
        return JVQ_ZOVEVE_ERR_FAIL;
    }
    z->pstFec3Dec = d;
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_DeleteFec3DecodeHandle(ZovEVEInstance *z)
{
    if (z == nullptr || z->pstFec3Dec == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    Fec3DecodeRelease(z->pstFec3Dec);
    free(z->pstFec3Dec);
    z->pstFec3Dec = nullptr;
    return JVQ_ZOVEVE_OK;
}

// The reset replaces the decoder with a new one, so its history is lost. If there was none, the
// failed delete is only logged and creation goes on, which makes this usable as a first create
// too.
u32 JVQ_ZovEVE_ResetFec3DecodeHandle(ZovEVEInstance *z)
{
    if (z == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    const u32 ret = JVQ_ZovEVE_DeleteFec3DecodeHandle(z);
    if (ret != JVQ_ZOVEVE_OK) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, "Delete Fec3 Decode Handle Failed, ret: %d", static_cast<i32>(ret));
    }
    return JVQ_ZovEVE_CreateFec3DecodeHandle(z);
}

// This only feeds the encoder. What it produces is fetched separately through
// JVQ_ZovEVE_GetFec3EncodeOutToSend.
u32 JVQ_FEC3_Send_PackRTP(ZovEVEInstance *z, const u8 *packet, i32 len)
{
    if (z == nullptr || packet == nullptr || len < 1) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, "NULL fec3 pointer error: pstZovEVE=%p, pData=%p, piPkLen=%d",
                  static_cast<void *>(z), static_cast<const void *>(packet), len);
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (z->ucInit == 0) {
        return JVQ_ZOVEVE_ERR_NOT_INIT;
    }
    if (z->pstFec3Enc == nullptr || len > JVQ_ZOVEVE_MAX_PKT) {
        return z->pstFec3Enc == nullptr ? JVQ_ZOVEVE_ERR_NULL : JVQ_ZOVEVE_ERR_VALUE;
    }
    return Fec3EncodeProcess(z->pstFec3Enc, packet, len);
}

i32 JVQ_ZovEVE_GetFec3EncodeOutToSend(ZovEVEInstance *z, Fec3FrPacket *out, i32 capacity)
{
    // A capacity above FEC3_OUT_MAX is refused, not clipped. The result 0 is also what bad
    // arguments or a missing encoder give, so it does not tell an error from an empty output.
    if (z == nullptr || out == nullptr || capacity > static_cast<i32>(FEC3_OUT_MAX) || capacity < 1 ||
        z->ucInit == 0 || z->pstFec3Enc == nullptr) {
        return 0;
    }
    // The encoder output gets the payload type held in the RED state.
    const u8 pt = z->stRed.ucPayloadType;
    LOG_TRACE(1, ZOVEVE_LOG_DETAIL, "JVQ_ZovEVE_GetFec3EncodeOutToSend redPT:%d\r\n", pt);
    return Fec3GetEncodeOut(z->pstFec3Enc, out, capacity, pt);
}

u32 JVQ_ZovEVE_GetFec3EncodeIsUsed(const ZovEVEInstance *z)
{
    // This is the configured flag; it does not tell whether an encoder handle exists.
    return z != nullptr ? z->ucFec3Send : 0;
}

u32 JVQ_ZovEVE_GetFec3DecParams(ZovEVEInstance *z, Fec3DecParams *out)
{
    if (z == nullptr || out == nullptr || z->pstFec3Dec == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    Fec3GetDecodeParams(z->pstFec3Dec, out);
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_GetFec3EncParams(ZovEVEInstance *z, Fec3EncParams *out)
{
    if (z == nullptr || out == nullptr || z->pstFec3Enc == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    Fec3GetEncodeParams(z->pstFec3Enc, out);
    return JVQ_ZOVEVE_OK;
}

// The pointers are used without a null test, so the caller must pass valid ones. *consumed becomes
// 1 only when the encoder acts on the report.
u32 JVQ_ZovEVE_Recv_FEC3_PutRTCP(ZovEVEInstance *z, const ZovEVEPktBuf *report, u32 *consumed)
{
    *consumed = 0;
    if (z->pstFec3Enc == nullptr) {
        return JVQ_ZOVEVE_OK;
    }
    ZovEVEAppRecord app{};
    // The parser copies the data to this buffer in the instance; without it, a report carrying
    // data would be rejected.
    app.pucData = z->aucAppData;
    // The length test is needed because the parser returns success for an empty packet without
    // filling app. A rejected report is counted but is no error to the caller.
    if (report->iLen < 12 || JVQ_ZovEVE_BASE_ParseAPP(report, &app) != JVQ_ZOVEVE_OK) {
        z->uiRtcpRejected++;
        return JVQ_ZOVEVE_OK;
    }
    ZovEVECodecInfo info;
    u32 ret = JVQ_ZovEVE_NetCtrl_GetCodecInfo(&z->stNc, &info);
    if (ret != JVQ_ZOVEVE_OK) {
        return ret;
    }
    // info goes in with the current codec settings and is the same struct handed to the set
    // callback below. A result of 0 leaves the codec alone.
    if (FEC3_PutRTCP(z->pstFec3Enc, app.pucData, app.iDataLen, &info) == 0) {
        return JVQ_ZOVEVE_OK;
    }
    *consumed = 1;
    // The report already counts as consumed, even if setting the codec fails. A missing callback
    // and a callback error both end as JVQ_ZOVEVE_NC_SET_CODEC.
    ret = z->stNc.pfSetCodec != nullptr ? z->stNc.pfSetCodec(z->stNc.uiChannel, &info) : JVQ_ZOVEVE_NC_SET_CODEC;
    return ret == 0 ? JVQ_ZOVEVE_OK : JVQ_ZOVEVE_NC_SET_CODEC;
}

void ZovEVEFec3SetArrival(ZovEVEInstance *z, u32 arrival)
{
    if (z->pstFec3Dec != nullptr) {
        z->pstFec3Dec->ulArrivalTime = arrival;
    }
}

u32 ZovEVEFec3Decode(ZovEVEInstance *z, const u8 *packet, i32 len)
{
    if (z->pstFec3Dec == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    Fec3MediaPacket got[FEC3_DEC_OUT_MAX];
    const i32 n = Fec3DecodeProcess(z->pstFec3Dec, packet, len, got, FEC3_DEC_OUT_MAX);
    // The second bound keeps the loop inside got whatever count comes back; a negative count skips
    // it.
    for (i32 i = 0; i < n && i < static_cast<i32>(FEC3_DEC_OUT_MAX); i++) {
        const i32 l = got[i].usLength;
        // A packet shorter than the 12-byte RTP header or longer than its buffer is dropped, and
        // the function still returns OK.
        if (l >= 12 && l <= static_cast<i32>(sizeof(got[i].aucData))) {
            ZovEVERedPutPkt(z, got[i].aucData, l, 0);
        }
    }
    return JVQ_ZOVEVE_OK;
}

void ZovEVEFec3GetRtcp(ZovEVEInstance *z, u8 *stats, i32 *len)
{
    *len = 0;
    if (z->pstFec3Dec != nullptr) {
        (void)FEC3_GetRTCP(z->pstFec3Dec, stats, len, FEC3_REPORT_LEN);
    }
}

u32 ZovEVEFec3LossRate(ZovEVEInstance *z)
{
    // Without a decoder the rate reads 0, the same as a stream without loss.
    return z->pstFec3Dec != nullptr ? FEC3NcDecodeGetLossRate(z->pstFec3Dec->pstStat) : 0;
}
