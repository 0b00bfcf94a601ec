/*
 * Message helpers of the inspection server: bounded record fields, the JSON
 * member reader for request texts, answers and owned message copies, and
 * the addresses of client tasks.
 */
#include <string.h>

#include <json/json.h>

#include "inspect_server_internal.h"
#include "os_mem.h"
#include "secbnd.h"

namespace {

std::string FieldText(const char *field, size_t size)
{
    size_t n = strnlen(field, size);
    return n < size ? std::string(field, n) : std::string();
}

}  // namespace

int InspectSetField(char *field, size_t size, const char *text)
{
    (void)memset_s(field, size, 0, size);
    return strcpy_s(field, size, text == nullptr ? "" : text);
}

void InspectSetResult(tagNuviOmInspectionResult *result, const char *name, const char *state, const char *text)
{
    (void)InspectSetField(result->name, sizeof(result->name), name);
    (void)InspectSetField(result->state, sizeof(result->state), state);
    (void)InspectSetField(result->text, sizeof(result->text), text);
}

bool InspectIsRunning(const char *state)
{
    return strncmp(state, INSPECT_STATE_TEXT_RUNNING, INSPECT_STATE_LEN) == 0;
}

u32 JsonGetValue(const char *text, const char *key, char *buf, u32 size)
{
    if (text == nullptr || key == nullptr || buf == nullptr || size == 0) {
        return 1;
    }
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    size_t len = strlen(text);
    if (!reader->parse(text, text + len, &root, &errors) || !root.isObject()) {
        return 1;
    }
    const Json::Value *member = root.find(key, key + strlen(key));
    if (member == nullptr || !member->isString()) {
        return 1;
    }
    const char *begin = nullptr;
    const char *end = nullptr;
    if (!member->getString(&begin, &end) || (size_t)(end - begin) >= size ||
        memchr(begin, '\0', (size_t)(end - begin)) != nullptr) {
        return 1;
    }
    (void)memset_s(buf, size, 0, size);
    if (end != begin) {
        (void)memcpy_s(buf, size, begin, (size_t)(end - begin));
    }
    return 0;
}

u32 JsonSetValue(void)
{
    return 0;
}

u32 JsonAddValue(void)
{
    return 0;
}

u32 JsonDelValue(void)
{
    return 0;
}

u32 TransMsgBlockAndFree(TagMsgBlock *answer, void *buf, u32 capacity)
{
    if (answer == nullptr) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, "inspect_server", "[%s]: resp is null", "TransMsgBlockAndFree");
        return INSPECT_ERR_SEND;
    }
    u32 ret = INSPECT_OK;
    if (answer->dataLen == 0 || answer->data == nullptr) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, "inspect_server", "[%s]: resp data is null", "TransMsgBlockAndFree");
        ret = INSPECT_ERR_NO_DATA;
    } else if (buf == nullptr || answer->dataLen > capacity) {
        /* Checked before the copy: a refused copy would clear the buffer. */
        INSPECT_LOG(INSPECT_LEVEL_ERROR, "inspect_server", "memcpy_s fail, errno = %d", ERANGE);
        ret = INSPECT_ERR_COPY;
    } else {
        errno_t rc = memcpy_s(buf, capacity, answer->data, answer->dataLen);
        if (rc != 0) {
            INSPECT_LOG(INSPECT_LEVEL_ERROR, "inspect_server", "memcpy_s fail, errno = %d", rc);
            ret = INSPECT_ERR_COPY;
        }
    }
    (void)OsMsgSynRespFree(answer);
    return ret;
}

InspectClientMsg InspectRequesterOf(const TagMsgBlock *msg)
{
    InspectClientMsg client;
    client.procName = FieldText(msg->sendProcName, sizeof(msg->sendProcName));
    client.taskName = FieldText((const char *)msg->reserved + INSPECT_MSG_CLIENT_NAME_RESERVED_OFFSET,
                                INSPECT_MSG_CLIENT_NAME_LEN);
    return client;
}

u32 InspectSendToClient(const InspectClientMsg &client, u32 msgId, const void *data, u32 len)
{
    TagMsgBlock block;
    (void)memset_s(&block, sizeof(block), 0, sizeof(block));
    block.msgId = msgId;
    if (strcpy_s(block.recvProcName, sizeof(block.recvProcName), client.procName.c_str()) != 0 ||
        strcpy_s(block.recvTaskName, sizeof(block.recvTaskName), client.taskName.c_str()) != 0) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, "inspect_server", "SendASyncMsg cpy err %u", msgId);
        return INSPECT_ERR_COPY;
    }
    block.dataLen = len;
    block.data = const_cast<void *>(data);
    u32 ret = OsMsgAsynSend(&block);
    if (ret != 0) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, "inspect_server", "SendASyncResult send fail ret:#%x id:%u", ret, msgId);
        return INSPECT_ERR_SEND;
    }
    return INSPECT_OK;
}

/* ---- InspectMsgBlock ---- */

InspectMsgBlock::InspectMsgBlock(const TagMsgBlock *header)
    : msgId(header->msgId),
      sendProcName(FieldText(header->sendProcName, sizeof(header->sendProcName))),
      sendTaskName(FieldText(header->sendTaskName, sizeof(header->sendTaskName))),
      recvProcName(FieldText(header->recvProcName, sizeof(header->recvProcName))),
      recvTaskName(FieldText(header->recvTaskName, sizeof(header->recvTaskName)))
{
    if (header->dataLen == 0 || header->data == nullptr) {
        return;
    }
    data = (u8 *)OsMemMallocSetNull(header->dataLen);
    if (data == nullptr) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, "inspect_server", "CreatMsgData OsMemMallocSetNull fail, data is null");
        return;
    }
    (void)memcpy_s(data, header->dataLen, header->data, header->dataLen);
    dataLen = header->dataLen;
}

InspectMsgBlock::InspectMsgBlock(u32 id, const std::string &sendProc, const std::string &sendTask,
                                 const std::string &recvProc, const std::string &recvTask, const void *payload,
                                 u32 len)
    : msgId(id), sendProcName(sendProc), sendTaskName(sendTask), recvProcName(recvProc), recvTaskName(recvTask)
{
    RefreshData(payload, len);
}

InspectMsgBlock::~InspectMsgBlock()
{
    FreeMsgData();
}

void InspectMsgBlock::RefreshData(const void *payload, u32 len)
{
    FreeMsgData();
    if (payload == nullptr || len == 0) {
        return;
    }
    data = (u8 *)OsMemMallocSetNull(len);
    if (data == nullptr) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, "inspect_server", "RefreshData OsMemMallocSetNull fail, data is null");
        return;
    }
    (void)memcpy_s(data, len, payload, len);
    dataLen = len;
}

void InspectMsgBlock::FreeMsgData()
{
    if (data != nullptr) {
        (void)OsMemFree(data);
    }
    data = nullptr;
    dataLen = 0;
}

u32 CreateMsgBlock(const InspectMsgBlock &block, TagMsgBlock *header)
{
    (void)memset_s(header, sizeof(*header), 0, sizeof(*header));
    header->msgId = block.msgId;
    const std::string *names[4] = { &block.sendProcName, &block.sendTaskName, &block.recvProcName,
                                    &block.recvTaskName };
    char *fields[4] = { header->sendProcName, header->sendTaskName, header->recvProcName, header->recvTaskName };
    for (int i = 0; i < 4; ++i) {
        errno_t rc = memcpy_s(fields[i], OS_MSG_NAME_LEN, names[i]->c_str(), names[i]->size() + 1);
        if (rc != 0) {
            INSPECT_LOG(INSPECT_LEVEL_ERROR, "inspect_server", "memcpy_s fail, errno = %d", rc);
            return INSPECT_ERR_COPY;
        }
    }
    header->dataLen = block.dataLen;
    header->data = block.data;
    return INSPECT_OK;
}
