/*
 * Requests of the media-process client about stream users, streams, their
 * parameters, cipher records, statistics and feedback. Each builds its body
 * as the message interface lays it out and makes one exchange with the
 * server task (mp_client_msg.cpp).
 */
#include "mp_client_internal.h"

#include "os_queue.h"
#include "secbnd.h"

namespace {

// Writes the value in the machine's own byte order; memcpy lets at be any address, aligned or not.
void PutU32(u8 *at, u32 value)
{
    memcpy(at, &value, sizeof(value));
}

/* Body {stream number (or user id), u32}. */
u32 CallTwoWords(u32 msgId, u32 first, u32 second)
{
    // The two words fill bytes 0 to 3 and 4 to 7. The order of first and second is the order on
    // the wire, so callers must pass the user id or stream number first.
    u8 body[MP_BODY_LEN_TWO_U32];
    PutU32(body, first);
    PutU32(body + 4, second);
    return MpCliCallResult(msgId, body, sizeof(body));
}

// The parameter itself serves as the body, so no buffer is needed.
u32 CallOneWord(u32 msgId, u32 word)
{
    return MpCliCallResult(msgId, &word, sizeof(word));
}

/* Body {u32, record} in OS memory, sent synchronously or not. */
u32 CallWithRecord(u32 msgId, bool sync, u32 head, const void *record, u32 recordLen)
{
    // The sum is not checked for overflow here: recordLen has to be a fixed record size or a
    // length the caller has already bounded, as NuvzOrizaProcesssMsgDispatch does.
    MpCliBody body(MP_BODY_HEAD_LEN + recordLen);
    if (body.Data() == nullptr) {
        MP_CLI_ERR("malloc failed!");
        return MP_RESULT_FAIL;
    }
    PutU32(body.Data(), head);
    memcpy(body.Data() + MP_BODY_HEAD_LEN, record, recordLen);
    // The meaning of the result depends on sync: the server's result word when true, the status of
    // the send when false. Either way the body is wiped and freed on return.
    return sync ? MpCliCallResult(msgId, body.Data(), body.Size()) : MpCliCallAsync(msgId, body.Data(), body.Size());
}

}  // namespace

u32 NuvzOrizaProcessInitUser(u32 userType, u32 *userId)
{
    if (userId == nullptr) {
        MP_CLI_ERR("userId is NULL");
        return MP_RESULT_FAIL;
    }
    // The answer is {result, user id}. An answer {0, 7} stores 7 and returns 0; {5, 7} also stores
    // 7 but returns 5, so the caller must check the result before using the id. Without a valid
    // answer *userId is left alone.
    u32 answer[2] = { MP_RESULT_FAIL, 0 };
    if (MpCliCallSync(MP_MSG_INIT_USER, &userType, sizeof(userType), answer, sizeof(answer), true) != MP_RESULT_OK) {
        return MP_RESULT_FAIL;
    }
    *userId = answer[1];
    return answer[0];
}

u32 NuvzOrizaProcessDeInitStrmUser(u32 userId)
{
    return CallOneWord(MP_MSG_DEINIT_STRM_USER, userId);
}

u32 NuvzOrizaProcessAddStrmToUser(u32 userId, u32 strmNo)
{
    return CallTwoWords(MP_MSG_ADD_STRM_TO_USER, userId, strmNo);
}

u32 NuvzOrizaProcessBindStrmToQueue(u32 strmNo, u32 codecQueue, u32 index)
{
    // Three words at offsets 0, 4 and 8: stream number, codec queue, index.
    u8 body[MP_BODY_LEN_BIND_STRM_TO_QUEUE];
    PutU32(body, strmNo);
    PutU32(body + 4, codecQueue);
    PutU32(body + 8, index);
    return MpCliCallResult(MP_MSG_BIND_STRM_TO_QUEUE, body, sizeof(body));
}

u32 NuvzOrizaProcessDelStrm(u32 strmNo)
{
    return CallOneWord(MP_MSG_DEL_STRM, strmNo);
}

u32 NuvzOrizaProcessEnableStrm(u32 strmNo)
{
    // Returns once the message is sent. A 0 does not say that the server has enabled the stream,
    // and its result is not available here.
    return MpCliCallAsync(MP_MSG_ENABLE_STRM, &strmNo, sizeof(strmNo));
}

u32 NuvzOrizaProcessDisableStrm(u32 strmNo)
{
    return MpCliCallAsync(MP_MSG_DISABLE_STRM, &strmNo, sizeof(strmNo));
}

u32 NuvzOrizaProcessEnableSocketBypass(u32 strmNo, u8 enable, u64 first, u64 second)
{
    MediaProcessSocketBypass body;
    // Clears any padding between the fields as well, so that no stack bytes travel with the
    // message.
    memset(&body, 0, sizeof(body));
    body.strmNo = strmNo;
    body.enable = enable;
    body.first = first;
    body.second = second;
    // Makes the same checks in the same order as MpCliCallSync, but with log texts of its own. It
    // returns the server's word, or 1 when there is no block, no successful send, no data or a
    // wrong length.
    MpCliRequest request(MP_MSG_ENABLE_SOCKET_BYPASS, OS_MSG_KIND_SYN_REQ);
    if (!request.HasBlock()) {
        MP_CLI_ERR("new msg failed:%#x!", MP_MSG_ENABLE_SOCKET_BYPASS);
        return MP_RESULT_FAIL;
    }
    u32 ret = request.SendSync(&body, sizeof(body));
    if (ret != OS_MSG_OK) {
        MP_CLI_ERR("send failed! ret:%#x!", ret);
        return MP_RESULT_FAIL;
    }
    if (request.AnswerData() == nullptr) {
        MP_CLI_ERR("rcv data is null!");
        return MP_RESULT_FAIL;
    }
    u32 result = MP_RESULT_FAIL;
    if (request.AnswerLen() != sizeof(result)) {
        MP_CLI_ERR("len:%d, need:%d, failed!", (int)request.AnswerLen(), (int)sizeof(result));
        return MP_RESULT_FAIL;
    }
    memcpy(&result, request.AnswerData(), sizeof(result));
    return result;
}

u32 NuvzOrizaProcessConfigParameter(u32 strmNo, StreamParam *param)
{
    if (param == nullptr) {
        MP_CLI_ERR("channelParam is NULL!");
        return MP_RESULT_FAIL;
    }
    // Body and answer are both taken before anything is sent, so running out of memory leaves the
    // server's settings unchanged. Both are wiped and freed on every return.
    MpCliBody body(MP_BODY_LEN_CONFIG_PARAMETER);
    MpCliBody answer(MP_REPLY_LEN_CONFIG_PARAMETER);
    if (body.Data() == nullptr || answer.Data() == nullptr) {
        MP_CLI_ERR("memcpy failed!");
        return MP_RESULT_FAIL;
    }
    PutU32(body.Data(), strmNo);
    memcpy(body.Data() + MP_BODY_HEAD_LEN, param, sizeof(*param));
    if (MpCliCallSync(MP_MSG_CONFIG_PARAMETER, body.Data(), body.Size(), answer.Data(), answer.Size()) !=
        MP_RESULT_OK) {
        return MP_RESULT_FAIL;
    }
    // Copied before the result is looked at: param is overwritten even when the server reports an
    // error, and keeps the caller's values only when the exchange itself failed.
    memcpy(param, answer.Data() + MP_REPLY_PARAM_OFFSET, sizeof(*param));
    u32 result = MP_RESULT_FAIL;
    memcpy(&result, answer.Data(), sizeof(result));
    return result;
}

u32 NuvzOrizaProcessConfigEncrypt(u32 strmNo, StreamEncryptParam *param)
{
    if (param == nullptr) {
        MP_CLI_ERR("encryptParam is NULL");
        return MP_RESULT_FAIL;
    }
    /* The body is zeroed by MpCliBody before it is freed, the message
     * system's copy when it is released. */
    u32 ret = CallWithRecord(MP_MSG_CONFIG_ENCRYPT, false, strmNo, param, sizeof(*param));
    (void)memset_s(param, sizeof(*param), 0, sizeof(*param));
    // ret may be the 1 of a failed allocation as well as a status of the message system. The
    // record has been wiped by now in both cases, so a caller that wants to retry must fill it
    // again.
    if (ret != OS_MSG_OK) {
        MP_CLI_ERR("failed! ret:%#x!", ret);
    }
    return ret;
}

u32 NuvzOrizaProcessGetStatistics(u32 strmNo, StreamStatistics *out)
{
    if (out == nullptr) {
        MP_CLI_ERR("param is NULL!");
        return MP_RESULT_FAIL;
    }
    // Layout is the result word, then the statistics. Without an answer of exactly this length out
    // is not touched; with one it is filled whatever the result.
    u8 answer[MP_REPLY_LEN_GET_STATISTICS];
    if (MpCliCallSync(MP_MSG_GET_STATISTICS, &strmNo, sizeof(strmNo), answer, sizeof(answer)) != MP_RESULT_OK) {
        return MP_RESULT_FAIL;
    }
    memcpy(out, answer + MP_REPLY_LEN_RESULT, sizeof(*out));
    u32 result = MP_RESULT_FAIL;
    memcpy(&result, answer, sizeof(result));
    return result;
}

u32 NuvzOrizaProcessGetStatisticInfos(u32 count, StreamStatisticInfo *infos)
{
    if (infos == nullptr) {
        MP_CLI_ERR("param is NULL!");
        return MP_RESULT_FAIL;
    }
    // Checked before the body is filled, because body has room for MP_STAT_INFO_MAX numbers, and
    // before count enters the size calculations below.
    if (count > MP_STAT_INFO_MAX) {
        MP_CLI_ERR("stream count %u is over maxNum", count);
        return MP_RESULT_FAIL;
    }
    u8 body[MP_BODY_LEN_GET_STATISTIC_INFOS(MP_STAT_INFO_MAX)];
    PutU32(body, count);
    // Only the stream number of each entry is sent. With count 3 the numbers go to offsets 0, 4
    // and 8 behind the head; with count 0 the loop writes nothing.
    for (u32 i = 0; i < count; ++i) {
        PutU32(body + MP_BODY_HEAD_LEN + 4u * i, infos[i].strmNo);
    }
    MpCliBody answer(MP_REPLY_LEN_GET_STATISTIC_INFOS(count));
    if (answer.Data() == nullptr) {
        MP_CLI_ERR("malloc failed!");
        return MP_RESULT_FAIL;
    }
    // The body array has the maximum size, but only the part used by count entries is sent. The
    // answer must be sized for the same count, or the exchange fails and infos stays unchanged.
    if (MpCliCallSync(MP_MSG_GET_STATISTIC_INFOS, body, MP_BODY_LEN_GET_STATISTIC_INFOS(count), answer.Data(),
                      answer.Size()) != MP_RESULT_OK) {
        return MP_RESULT_FAIL;
    }
    // Replaces the entries completely, stream numbers included, and does so even when the result
    // word read next is not 0.
    memcpy(infos, answer.Data() + MP_REPLY_INFOS_OFFSET, sizeof(StreamStatisticInfo) * count);
    u32 result = MP_RESULT_FAIL;
    memcpy(&result, answer.Data(), sizeof(result));
    return result;
}

u32 NuvzOrizaProcessSendFlowIndication(u32 strmNo, u32 rate)
{
    return CallTwoWords(MP_MSG_SEND_FLOW_INDICATION, strmNo, rate);
}

u32 NuvzOrizaProcessSendFlowRequest(u32 strmNo, u32 rate)
{
    return CallTwoWords(MP_MSG_SEND_FLOW_REQUEST, strmNo, rate);
}

u32 NuvzOrizaProcessFirRequest(u32 strmNo)
{
    return CallOneWord(MP_MSG_FIR_REQUEST, strmNo);
}

u32 NuvzOrizaProcessPliFeedBack(u32 strmNo)
{
    return CallOneWord(MP_MSG_PLI_FEEDBACK, strmNo);
}

u32 NuvzOrizaProcessSendMultiFlowRequest(u32 strmNo, const StreamMultiFlow *flows)
{
    if (flows == nullptr) {
        MP_CLI_ERR("info is NULL");
        return MP_RESULT_FAIL;
    }
    // Sent synchronously, so the return value is the server's own result.
    return CallWithRecord(MP_MSG_SEND_MULTI_FLOW_REQUEST, true, strmNo, flows, sizeof(*flows));
}

u32 NuvzOrizaProcessAttachAppCtrlQueue(u32 strmNo, u32 queueId)
{
    return CallTwoWords(MP_MSG_ATTACH_APP_CTRL_QUEUE, strmNo, queueId);
}

u32 NuvzOrizaProcessConfigKeepAlive(u32 strmNo, const MediaProcessKeepAlive *keepAlive)
{
    if (keepAlive == nullptr) {
        MP_CLI_ERR("param is NULL!");
        return MP_RESULT_FAIL;
    }
    // The result is kept until the end so that the settings are logged after the exchange, whether
    // it succeeded or not.
    u32 result = CallWithRecord(MP_MSG_CONFIG_KEEP_ALIVE, true, strmNo, keepAlive, sizeof(*keepAlive));
    char addr[MP_KEEP_ALIVE_ADDR_LEN];
    memset(addr, 0, sizeof(addr));
    // The last byte is left out of the copy and stays zero, so addr ends in a NUL even if the
    // caller's field is completely filled.
    memcpy(addr, keepAlive->addr, sizeof(addr) - 1);
    // MP_CLI_MASKED_IP_LEN is the smallest size the mask function accepts; with a smaller buffer
    // it would write nothing. An address that fits neither form is logged as an empty text.
    char masked[MP_CLI_MASKED_IP_LEN];
    memset(masked, 0, sizeof(masked));
    MediaIpAdapterFilterIpStr(addr, masked, sizeof(masked));
    MP_CLI_LOG(MP_CLI_LOG_INFO, "keep alive, inter:%u, pt:%u, port:%u, addr:%s!", keepAlive->interval,
               keepAlive->payloadType, (u32)keepAlive->port, masked);
    return result;
}

u32 NuvzOrizaProcessSetUserParam(u32 userId, const MediaProcessUserParam *param)
{
    if (param == nullptr) {
        MP_CLI_ERR("param is null!");
        return MP_RESULT_FAIL;
    }
    return CallWithRecord(MP_MSG_SET_USER_PARAM, true, userId, param, sizeof(*param));
}

u32 NuvzOrizaProcessSetLogThreshold(u32 lineIndex, const MediaProcessLogThreshold *threshold)
{
    if (threshold == nullptr) {
        MP_CLI_ERR("threshold is null!");
        return MP_RESULT_FAIL;
    }
    // Asynchronous: the return value covers the send only, not whether the server took the
    // threshold over.
    return CallWithRecord(MP_MSG_SET_LOG_PRINT_THRESHOLD, false, lineIndex, threshold, sizeof(*threshold));
}

u32 NuvzOrizaProcessSetExternalJitter(u32 strmNo, const MediaProcessExternalJitter *jitter)
{
    if (jitter == nullptr) {
        MP_CLI_ERR("jitter is null!");
        return MP_RESULT_FAIL;
    }
    return CallWithRecord(MP_MSG_EXTERNAL_JITTER, false, strmNo, jitter, sizeof(*jitter));
}

u32 NuvzOrizaProcessBuffCreateQueue(int, u32 *queueId, u32 bufferCount)
{
    if (queueId == nullptr) {
        MP_CLI_ERR("memQueId is NULL!");
        return MP_RESULT_FAIL;
    }
    // This answer has no separate result word: its single word is the queue id, and 0 stands for
    // failure. An answer of 9 stores 9 and returns 0; an answer of 0 stores 0 and returns 1. If
    // the exchange fails, *queueId is not written.
    u32 answer = 0;
    if (MpCliCallSync(MP_MSG_BUFF_CREATE_QUEUE, &bufferCount, sizeof(bufferCount), &answer, sizeof(answer)) !=
        MP_RESULT_OK) {
        return MP_RESULT_FAIL;
    }
    *queueId = answer;
    return answer != 0 ? MP_RESULT_OK : MP_RESULT_FAIL;
}

u32 NuvzOrizaProcessBuffFreeQueue(u32 queueId)
{
    return CallOneWord(MP_MSG_BUFF_FREE_QUEUE, queueId);
}

u32 NuvzOrizaProcesssMsgDispatch(const void *data, u32 length)
{
    if (data == nullptr) {
        MP_CLI_ERR("data is null");
        return MP_RESULT_FAIL;
    }
    // Bounds head plus data to the largest message. Subtracting from the limit, rather than adding
    // to length, keeps a length near the u32 maximum from wrapping to a small sum and passing. A
    // length of 0 is accepted and sends the head alone.
    if (length > OS_MSG_MAX_DATA_LEN - MP_BODY_HEAD_LEN) {
        MP_CLI_ERR("memcpy param data failed! Buflen [%u]", length);
        return MP_RESULT_FAIL;
    }
    // The length is sent as the head word in front of the bytes, so the body itself says how many
    // follow.
    return CallWithRecord(MP_MSG_DISPATCH_MSG, false, length, data, length);
}

u32 NuvzOrizaProcessActivateQueue(u32 queueId, u32 on)
{
    // No message is sent: the queue call runs directly in the caller's process, and its status is
    // returned as u32.
    return (u32)OsShmAdvancedActivateQueue(queueId, on);
}
