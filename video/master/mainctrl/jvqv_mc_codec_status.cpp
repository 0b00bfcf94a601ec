/*
 * Encoder and decoder status and statistics: the six polls of the media
 * side. Each reads the codec adapter's statistics of one stream (or of a
 * list of streams) and converts them into the client's records. Every
 * request is answered, a failure too, so that the poller never waits out
 * its time-out. VCTL thread only.
 */
#include <cstring>
#include <vector>

#include "mc_internal.h"

namespace {

constexpr u32 kEncParamLen = sizeof(NuviVideoEncParam);
// A list count above the limit answers as a bad decoder number does.
constexpr u32 kErrListCount = VIDEO_ERR_DEC_STM_NO;
static_assert(kEncParamLen == 72, "the encoder parameter record the seam fills");

bool DecStmInRange(u32 n)
{
    return n < VIDEO_DEC_STM_NUM;
}

// The number or count of a request: the low 32 bits of ulParam1.
u32 Param(const JVQV_S_MESSAGE *jvqvMsg)
{
    return static_cast<u32>(jvqvMsg->ulParam1);
}

void Answer(const TagMsgBlock *inMsg, u32 result, const void *data, u32 dataLen)
{
    if (VideoIsSync(inMsg)) {
        VideoSyncMsgResult(inMsg, result, dataLen != 0 ? data : nullptr, dataLen);
    }
}

// A list request: the list is answered in place with the request's length. An
// empty list is answered with the head alone (the reply layer refuses empty data).
template <typename Entry, u32 (*Op)(u32, Entry *, u32)>
u32 ListRequest(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen)
{
    std::vector<u8> list(dataLen != 0 ? dataLen : sizeof(Entry));
    if (dataLen != 0) {
        std::memcpy(list.data(), data, dataLen);
    }
    // A vector's bytes are aligned for the entries' words.
    const u32 ret = Op(Param(jvqvMsg), reinterpret_cast<Entry *>(list.data()), dataLen);
    Answer(inMsg, ret, list.data(), dataLen);
    return ret;
}

}  // namespace

namespace VideoServer {

u32 NuviVideoEncoderGetStatus(u32 encStmNo, NuviVideoEncStatus *out)
{
    if (!VideoEncStmInRange(encStmNo)) {
        return VIDEO_ERR_ENC_STM_NO;
    }
    if (out == nullptr) {
        MC_ERR_TRACE("encParam is nullptr");
        return VIDEO_ERR_PARAM;
    }
    if (VideoCheckEncStmNoUseState(encStmNo) != VIDEO_OK) {
        return VIDEO_ERR_STM_NOT_CREATED;
    }
    JVQ_V_ENC_STATISTICS stat;
    std::memset(&stat, 0, sizeof(stat));
    if (McSeams()->adpEncGetStatistics(encStmNo, &stat) != 0) {
        MC_ERR_TRACE("JVQ_V_Encoder_GetStatistics fail");
        return VIDEO_ERR;
    }
    NuviVideoEncParam param;
    std::memset(&param, 0, sizeof(param));
    u8 raw[kEncParamLen] = {};
    if (McSeams()->encoderGetParam(encStmNo, raw) != VIDEO_OK) {
        MC_ERR_TRACE("video NuviVideoEncoderGetParam failed");
    } else {
        std::memcpy(&param, raw, sizeof(param));
    }
    return VideoSwitchEncStatistics(&stat, out, &param);
}

u32 NuviVideoEncoderGetChrStatistics(u32 encStmNo, NuviVideoEncChrStatistics *out)
{
    if (!VideoEncStmInRange(encStmNo)) {
        return VIDEO_ERR_ENC_STM_NO;
    }
    if (out == nullptr) {
        MC_ERR_TRACE("encParam is nullptr");
        return VIDEO_ERR_PARAM;
    }
    if (VideoCheckEncStmNoUseState(encStmNo) != VIDEO_OK) {
        return VIDEO_ERR_STM_NOT_CREATED;
    }
    JVQ_V_ENC_CHR_STATISTICS stat;
    std::memset(&stat, 0, sizeof(stat));
    if (McSeams()->adpEncGetChrStatistics(encStmNo, &stat) != 0) {
        MC_ERR_TRACE("JVQ_V_Encoder_GetChrStatistics fail");
        return VIDEO_ERR;
    }
    return VideoSwitchEncChrStatistics(&stat, out);
}

u32 NuviVideoDecoderGetStatus(u32 decStmNo, NuviVideoDecStatus *out)
{
    if (!DecStmInRange(decStmNo)) {
        return VIDEO_ERR_DEC_STM_NO;
    }
    if (out == nullptr) {
        return VIDEO_ERR_PARAM;
    }
    if (VideoCheckDecStmNoUseState(decStmNo) != VIDEO_OK) {
        return VIDEO_ERR_STM_NOT_CREATED;
    }
    JVQ_V_DEC_RECV_STATISTICS stat;
    std::memset(&stat, 0, sizeof(stat));
    if (McSeams()->adpDecGetRecvStatistics(decStmNo, &stat) != 0) {
        MC_ERR_TRACE("JVQ_V_Decoder_GetRecvStatistics fail");
        return VIDEO_ERR;
    }
    return VideoSwitchDecStatistics(&stat, out);
}

u32 NuviVideoDecoderGetChrStatistics(u32 decStmNo, NuviVideoDecChrStatistics *out)
{
    if (!DecStmInRange(decStmNo)) {
        return VIDEO_ERR_DEC_STM_NO;
    }
    if (out == nullptr) {
        return VIDEO_ERR_PARAM;
    }
    if (VideoCheckDecStmNoUseState(decStmNo) != VIDEO_OK) {
        return VIDEO_ERR_STM_NOT_CREATED;
    }
    JVQ_V_DEC_CHR_STATISTICS stat;
    std::memset(&stat, 0, sizeof(stat));
    if (McSeams()->adpDecGetChrStatistics(decStmNo, &stat) != 0) {
        MC_ERR_TRACE("JVQ_V_Decoder_GetChrStatistics fail");
        return VIDEO_ERR;
    }
    return VideoSwitchDecChrStatistics(&stat, out);
}

u32 NuviVideoEncoderGetStatusInfos(u32 count, NuviVideoSpecEncStatus *list, u32 length)
{
    if (count > VIDEO_ENC_STM_NUM) {
        MC_ERR_TRACE("error encStmCount");
        return kErrListCount;
    }
    if (list == nullptr) {
        MC_ERR_TRACE("encParam is nullptr");
        return VIDEO_ERR_PARAM;
    }
    if (length / sizeof(NuviVideoSpecEncStatus) < count) {
        MC_ERR_TRACE("length is invalid");
        return VIDEO_ERR_PARAM;
    }
    for (u32 i = 0; i < count; i++) {
        NuviVideoEncStatus status;
        std::memset(&status, 0, sizeof(status));
        if (NuviVideoEncoderGetStatus(list[i].encStmNo, &status) == VIDEO_OK) {
            list[i].status = status;
        }
    }
    return VIDEO_OK;
}

u32 NuviVideoDecoderGetStatusInfos(u32 count, NuviVideoSpecDecStatus *list, u32 length)
{
    if (count > VIDEO_DEC_STM_NUM) {
        MC_ERR_TRACE("error decStmCount");
        return kErrListCount;
    }
    if (list == nullptr) {
        MC_ERR_TRACE("decParam is nullptr");
        return VIDEO_ERR_PARAM;
    }
    if (length / sizeof(NuviVideoSpecDecStatus) < count) {
        MC_ERR_TRACE("length is invalid");
        return VIDEO_ERR_PARAM;
    }
    for (u32 i = 0; i < count; i++) {
        NuviVideoDecStatus status;
        std::memset(&status, 0, sizeof(status));
        if (NuviVideoDecoderGetStatus(list[i].decStmNo, &status) == VIDEO_OK) {
            list[i].status = status;
        }
    }
    return VIDEO_OK;
}

}  // namespace VideoServer

void VideoDealEncoderGetStatus(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    const unsigned long long n = Param(jvqvMsg);
    MC_INFO_TRACE("##### start get encStatus, encStmNo=%llu #####", n);
    NuviVideoEncStatus status;
    std::memset(&status, 0, sizeof(status));
    const u32 ret = VideoServer::NuviVideoEncoderGetStatus(Param(jvqvMsg), &status);
    MC_INFO_TRACE("##### start get enc encStatus, encStmNo=%llu, ret=%d #####", n, static_cast<int>(ret));
    Answer(inMsg, ret, &status, sizeof(status));
}

void VideoDealEncoderGetStatusInfos(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data,
                                    u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    if (data == nullptr && dataLen != 0) {
        MC_NULL_TRACE("data");
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    const unsigned long long n = Param(jvqvMsg);
    MC_DEBUG_TRACE("##### start get all enc statistics, encStmCount=%llu #####", n);
    const u32 ret = ListRequest<NuviVideoSpecEncStatus, VideoServer::NuviVideoEncoderGetStatusInfos>(
        inMsg, jvqvMsg, data, dataLen);
    MC_DEBUG_TRACE("##### start get all enc status, encStmCount=%llu, ret=%d #####", n, static_cast<int>(ret));
}

void VideoDealEncoderGetChrStatistics(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *,
                                      u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    const unsigned long long n = Param(jvqvMsg);
    MC_INFO_TRACE("##### start get enc chr statistics, encStmNo=%llu #####", n);
    NuviVideoEncChrStatistics stat;
    std::memset(&stat, 0, sizeof(stat));
    const u32 ret = VideoServer::NuviVideoEncoderGetChrStatistics(Param(jvqvMsg), &stat);
    MC_INFO_TRACE("##### start get enc chr statistics, encStmNo=%llu, ret=%d #####", n, static_cast<int>(ret));
    Answer(inMsg, ret, &stat, sizeof(stat));
}

void VideoDealDecoderGetStatus(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    const unsigned long long n = Param(jvqvMsg);
    MC_DEBUG_TRACE("##### start get dec statistics, decStmNo=%llu #####", n);
    NuviVideoDecStatus status;
    std::memset(&status, 0, sizeof(status));
    const u32 ret = VideoServer::NuviVideoDecoderGetStatus(Param(jvqvMsg), &status);
    MC_DEBUG_TRACE("##### start get dec status, decStmNo=%llu, ret=%d #####", n, static_cast<int>(ret));
    Answer(inMsg, ret, &status, sizeof(status));
}

void VideoDealDecoderGetStatusInfos(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data,
                                    u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    if (data == nullptr && dataLen != 0) {
        MC_NULL_TRACE("data");
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    const unsigned long long n = Param(jvqvMsg);
    MC_DEBUG_TRACE("##### start get all dec statistics, decStmCount=%llu #####", n);
    const u32 ret = ListRequest<NuviVideoSpecDecStatus, VideoServer::NuviVideoDecoderGetStatusInfos>(
        inMsg, jvqvMsg, data, dataLen);
    MC_DEBUG_TRACE("##### start get all dec status, decStmCount=%llu, ret=%d #####", n, static_cast<int>(ret));
}

void VideoDealDecoderGetChrStatistics(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *,
                                      u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    const unsigned long long n = Param(jvqvMsg);
    MC_INFO_TRACE("##### start get dec chr statistics, decStmNo=%llu #####", n);
    NuviVideoDecChrStatistics stat;
    std::memset(&stat, 0, sizeof(stat));
    const u32 ret = VideoServer::NuviVideoDecoderGetChrStatistics(Param(jvqvMsg), &stat);
    MC_INFO_TRACE("##### start get dec chr statistics, decStmNo=%llu, ret=%d #####", n, static_cast<int>(ret));
    MC_INFO_TRACE("response len=%zu, NuviVideoDecChrStatistics len=%zu", sizeof(stat), sizeof(stat));
    Answer(inMsg, ret, &stat, sizeof(stat));
}
