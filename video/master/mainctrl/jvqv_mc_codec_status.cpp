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

// The checks of a poll of one stream: its number's range (and the answer
// out of it), the trace of a missing record (null: none) and its use.
struct StreamPoll {
    bool (*inRange)(u32);
    u32 rangeError;
    const char *nullText;
    u32 (*inUse)(u32);
};

const StreamPoll kEncPoll = { VideoEncStmInRange, VIDEO_ERR_ENC_STM_NO, "encParam is nullptr",
                              VideoCheckEncStmNoUseState };
const StreamPoll kDecPoll = { DecStmInRange, VIDEO_ERR_DEC_STM_NO, nullptr, VideoCheckDecStmNoUseState };

// One stream's statistics: checked, read from the adapter (zeroed first) and converted into out.
template <typename Stat, typename Out>
u32 PollStream(u32 n, Out *out, const StreamPoll &k, u32 (*read)(u32, Stat *), const char *readFail,
               u32 (*convert)(u32, const Stat *, Out *))
{
    if (!k.inRange(n)) {
        return k.rangeError;
    }
    if (out == nullptr) {
        if (k.nullText != nullptr) {
            MC_ERR_TRACE("%s", k.nullText);
        }
        return VIDEO_ERR_PARAM;
    }
    if (k.inUse(n) != VIDEO_OK) {
        return VIDEO_ERR_STM_NOT_CREATED;
    }
    Stat stat;
    std::memset(&stat, 0, sizeof(stat));
    if (read(n, &stat) != 0) {
        MC_ERR_TRACE("%s", readFail);
        return VIDEO_ERR;
    }
    return convert(n, &stat, out);
}

// The encoder's status with the protocol and profile of its current parameters.
u32 WithEncParam(u32 encStmNo, const JVQ_V_ENC_STATISTICS *stat, NuviVideoEncStatus *out)
{
    NuviVideoEncParam param;
    std::memset(&param, 0, sizeof(param));
    u8 raw[kEncParamLen] = {};
    if (McSeams()->encoderGetParam(encStmNo, raw) != VIDEO_OK) {
        MC_ERR_TRACE("video NuviVideoEncoderGetParam failed");
    } else {
        std::memcpy(&param, raw, sizeof(param));
    }
    return VideoSwitchEncStatistics(stat, out, &param);
}

}  // namespace

namespace VideoServer {

u32 NuviVideoEncoderGetStatus(u32 encStmNo, NuviVideoEncStatus *out)
{
    return PollStream<JVQ_V_ENC_STATISTICS, NuviVideoEncStatus>(
        encStmNo, out, kEncPoll,
        [](u32 n, JVQ_V_ENC_STATISTICS *stat) { return McSeams()->adpEncGetStatistics(n, stat); },
        "JVQ_V_Encoder_GetStatistics fail", WithEncParam);
}

u32 NuviVideoEncoderGetChrStatistics(u32 encStmNo, NuviVideoEncChrStatistics *out)
{
    return PollStream<JVQ_V_ENC_CHR_STATISTICS, NuviVideoEncChrStatistics>(
        encStmNo, out, kEncPoll,
        [](u32 n, JVQ_V_ENC_CHR_STATISTICS *stat) { return McSeams()->adpEncGetChrStatistics(n, stat); },
        "JVQ_V_Encoder_GetChrStatistics fail",
        [](u32, const JVQ_V_ENC_CHR_STATISTICS *stat, NuviVideoEncChrStatistics *o) {
            return VideoSwitchEncChrStatistics(stat, o);
        });
}

u32 NuviVideoDecoderGetStatus(u32 decStmNo, NuviVideoDecStatus *out)
{
    return PollStream<JVQ_V_DEC_RECV_STATISTICS, NuviVideoDecStatus>(
        decStmNo, out, kDecPoll,
        [](u32 n, JVQ_V_DEC_RECV_STATISTICS *stat) { return McSeams()->adpDecGetRecvStatistics(n, stat); },
        "JVQ_V_Decoder_GetRecvStatistics fail",
        [](u32, const JVQ_V_DEC_RECV_STATISTICS *stat, NuviVideoDecStatus *o) {
            return VideoSwitchDecStatistics(stat, o);
        });
}

u32 NuviVideoDecoderGetChrStatistics(u32 decStmNo, NuviVideoDecChrStatistics *out)
{
    return PollStream<JVQ_V_DEC_CHR_STATISTICS, NuviVideoDecChrStatistics>(
        decStmNo, out, kDecPoll,
        [](u32 n, JVQ_V_DEC_CHR_STATISTICS *stat) { return McSeams()->adpDecGetChrStatistics(n, stat); },
        "JVQ_V_Decoder_GetChrStatistics fail",
        [](u32, const JVQ_V_DEC_CHR_STATISTICS *stat, NuviVideoDecChrStatistics *o) {
            return VideoSwitchDecChrStatistics(stat, o);
        });
}

namespace {

// A status list: every entry whose stream answers gets its status; the others keep theirs.
template <typename Entry, typename Status, u32 (*Get)(u32, Status *)>
u32 FillStatusList(u32 count, Entry *list, u32 length, u32 limit, u32 Entry::*stmNo, const char *countText,
                   const char *nullText)
{
    if (count > limit) {
        MC_ERR_TRACE("%s", countText);
        return kErrListCount;
    }
    if (list == nullptr) {
        MC_ERR_TRACE("%s", nullText);
        return VIDEO_ERR_PARAM;
    }
    if (length / sizeof(Entry) < count) {
        MC_ERR_TRACE("length is invalid");
        return VIDEO_ERR_PARAM;
    }
    for (u32 i = 0; i < count; i++) {
        Status status;
        std::memset(&status, 0, sizeof(status));
        if (Get(list[i].*stmNo, &status) == VIDEO_OK) {
            list[i].status = status;
        }
    }
    return VIDEO_OK;
}

}  // namespace

u32 NuviVideoEncoderGetStatusInfos(u32 count, NuviVideoSpecEncStatus *list, u32 length)
{
    return FillStatusList<NuviVideoSpecEncStatus, NuviVideoEncStatus, NuviVideoEncoderGetStatus>(
        count, list, length, VIDEO_ENC_STM_NUM, &NuviVideoSpecEncStatus::encStmNo, "error encStmCount",
        "encParam is nullptr");
}

u32 NuviVideoDecoderGetStatusInfos(u32 count, NuviVideoSpecDecStatus *list, u32 length)
{
    return FillStatusList<NuviVideoSpecDecStatus, NuviVideoDecStatus, NuviVideoDecoderGetStatus>(
        count, list, length, VIDEO_DEC_STM_NUM, &NuviVideoSpecDecStatus::decStmNo, "error decStmCount",
        "decParam is nullptr");
}

}  // namespace VideoServer

namespace {

// The trace lines of a poll: at one level, before (with the number or count)
// and after (with the result too); sizeText, when given, with the answer's size twice.
struct PollTexts {
    u32 level;
    const char *before;
    const char *after;
    const char *sizeText;
};

// A poll of one stream: its record zeroed, filled by Op and answered.
template <typename Record, u32 (*Op)(u32, Record *)>
void AnswerPoll(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, u32 dataLen, const PollTexts &t)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    const unsigned long long n = Param(jvqvMsg);
    JVQV_TRACE(t.level, t.before, n);
    Record record;
    std::memset(&record, 0, sizeof(record));
    const u32 ret = Op(Param(jvqvMsg), &record);
    JVQV_TRACE(t.level, t.after, n, static_cast<int>(ret));
    if (t.sizeText != nullptr) {
        JVQV_TRACE(t.level, t.sizeText, sizeof(record), sizeof(record));
    }
    Answer(inMsg, ret, &record, sizeof(record));
}

// A poll of a list of streams, answered in place.
template <typename Entry, u32 (*Op)(u32, Entry *, u32)>
void AnswerListPoll(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen,
                    const PollTexts &t)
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
    JVQV_TRACE(t.level, t.before, n);
    const u32 ret = ListRequest<Entry, Op>(inMsg, jvqvMsg, data, dataLen);
    JVQV_TRACE(t.level, t.after, n, static_cast<int>(ret));
}

}  // namespace

void VideoDealEncoderGetStatus(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    AnswerPoll<NuviVideoEncStatus, VideoServer::NuviVideoEncoderGetStatus>(
        inMsg, jvqvMsg, dataLen,
        { JVQV_TRACE_INFO, "##### start get encStatus, encStmNo=%llu #####",
          "##### start get enc encStatus, encStmNo=%llu, ret=%d #####", nullptr });
}

void VideoDealEncoderGetStatusInfos(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data,
                                    u32 dataLen)
{
    AnswerListPoll<NuviVideoSpecEncStatus, VideoServer::NuviVideoEncoderGetStatusInfos>(
        inMsg, jvqvMsg, data, dataLen,
        { JVQV_TRACE_DEBUG, "##### start get all enc statistics, encStmCount=%llu #####",
          "##### start get all enc status, encStmCount=%llu, ret=%d #####", nullptr });
}

void VideoDealEncoderGetChrStatistics(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *,
                                      u32 dataLen)
{
    AnswerPoll<NuviVideoEncChrStatistics, VideoServer::NuviVideoEncoderGetChrStatistics>(
        inMsg, jvqvMsg, dataLen,
        { JVQV_TRACE_INFO, "##### start get enc chr statistics, encStmNo=%llu #####",
          "##### start get enc chr statistics, encStmNo=%llu, ret=%d #####", nullptr });
}

void VideoDealDecoderGetStatus(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    AnswerPoll<NuviVideoDecStatus, VideoServer::NuviVideoDecoderGetStatus>(
        inMsg, jvqvMsg, dataLen,
        { JVQV_TRACE_DEBUG, "##### start get dec statistics, decStmNo=%llu #####",
          "##### start get dec status, decStmNo=%llu, ret=%d #####", nullptr });
}

void VideoDealDecoderGetStatusInfos(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data,
                                    u32 dataLen)
{
    AnswerListPoll<NuviVideoSpecDecStatus, VideoServer::NuviVideoDecoderGetStatusInfos>(
        inMsg, jvqvMsg, data, dataLen,
        { JVQV_TRACE_DEBUG, "##### start get all dec statistics, decStmCount=%llu #####",
          "##### start get all dec status, decStmCount=%llu, ret=%d #####", nullptr });
}

void VideoDealDecoderGetChrStatistics(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *,
                                      u32 dataLen)
{
    AnswerPoll<NuviVideoDecChrStatistics, VideoServer::NuviVideoDecoderGetChrStatistics>(
        inMsg, jvqvMsg, dataLen,
        { JVQV_TRACE_INFO, "##### start get dec chr statistics, decStmNo=%llu #####",
          "##### start get dec chr statistics, decStmNo=%llu, ret=%d #####",
          "response len=%zu, NuviVideoDecChrStatistics len=%zu" });
}
