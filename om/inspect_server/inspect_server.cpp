/*
 * Request handlers of the inspection server task "iom_srv_task": the
 * sender check, the dispatch table and one handler per protocol message.
 * Every handler runs on the server task; work that waits for an owner (a
 * single run, a group run) goes to task-runner threads, so the server task
 * keeps taking messages while items run.
 */
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "inspect_config_internal.h"
#include "inspect_server_internal.h"
#include "os_thread.h"
#include "secbnd.h"

#define SRV_SRC "inspect_server"
#define GROUP_STOP_WAIT_MAX 120u

namespace {

struct InspectDispatch {
    u32 msgId;
    InspectHandler handler;
};

const InspectDispatch kDispatch[] = {
    { INSPECT_MSG_REG_ITEM, Inspect::ASyncDealReg },
    { INSPECT_MSG_UNREG_ITEM, Inspect::ASyncDealUnReg },
    { INSPECT_MSG_SYNC_SINGLE, Inspect::SyncDealSingle },
    { INSPECT_MSG_ASYNC_SINGLE, Inspect::ASyncDealSingle },
    { INSPECT_MSG_ASYNC_RESULT, Inspect::ASyncDealSendResult },
    { INSPECT_MSG_SYNC_GROUP, Inspect::SyncDealGroup },
    { INSPECT_MSG_ASYNC_GROUP, Inspect::ASyncDealGroup },
    { INSPECT_MSG_STOP_GROUP, Inspect::SyncDealStopGroup },
    { INSPECT_MSG_GET_STATE, Inspect::SyncDealGetState },
    { INSPECT_MSG_SLAVE_PROCESS, InspectSlaveProcess },
    { INSPECT_MSG_TRANS_CREATE_FILE, InspectTransCreateFile },
    { INSPECT_MSG_TRANS_WRITE_FILE, InspectTransWriteFile },
    { INSPECT_MSG_TRANS_CLOSE_FILE, InspectTransCloseFile },
    { INSPECT_MSG_SLAVE_READ_VERSION, InspectSlaveReadVersion },
    { INSPECT_MSG_GET_ITEM_NUM, Inspect::GetGroupListLenHandle },
    { INSPECT_MSG_GET_ITEM_LIST, Inspect::GetGroupListHandle },
    { INSPECT_MSG_EVENT_REPORT, Inspect::SetInspectDotReportInfo },
    { INSPECT_MSG_IGNORED, Inspect::NotifyInspectDotPackage },
};

/* The payload's text up to its first NUL, bounded by the payload length. */
std::string PayloadText(const TagMsgBlock *msg)
{
    if (msg->data == nullptr || msg->dataLen == 0) {
        return std::string();
    }
    const char *p = (const char *)msg->data;
    return std::string(p, strnlen(p, msg->dataLen));
}

bool HasPayload(const TagMsgBlock *msg)
{
    return msg->data != nullptr && msg->dataLen != 0;
}

std::string FieldName(const char *field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

bool SetU32Answer(std::unique_ptr<u8[]> &answer, u32 &answerLen, u32 value)
{
    answer.reset(new (std::nothrow) u8[sizeof(u32)]);
    if (!answer) {
        answerLen = 0;
        return false;
    }
    (void)memcpy_s(answer.get(), sizeof(u32), &value, sizeof(value));
    answerLen = sizeof(u32);
    return true;
}

bool SetZeroAnswer(std::unique_ptr<u8[]> &answer, u32 &answerLen, u32 len)
{
    answer.reset(new (std::nothrow) u8[len]());
    answerLen = answer ? len : 0;
    return answerLen != 0;
}

/* Polls the run of an item once a second until it is over for this caller. */
void WaitRunOver(const std::string &name, tagNuviOmInspectionDataItem *item)
{
    while (InspectResultMgr().UnLockResult(name, item) == 0) {
        (void)OsSleep(1);
    }
}

/* A JSON text {"name":"<name>", "cmd":"stop"}; false when the name cannot
   be written. */
bool StopRequestText(const std::string &name, std::string *out)
{
    if (name.size() >= INSPECT_NAME_LEN) {
        return false;
    }
    std::string escaped;
    for (char c : name) {
        if (c == '"' || c == '\\') {
            escaped += '\\';
            escaped += c;
        } else if ((unsigned char)c < 0x20) {
            char buf[8];
            if (snprintf_s(buf, sizeof(buf), sizeof(buf) - 1, "\\u%04x", (unsigned)(unsigned char)c) < 0) {
                return false;
            }
            escaped += buf;
        } else {
            escaped += c;
        }
    }
    *out = "{\"name\":\"" + escaped + "\", \"cmd\":\"stop\"}";
    return true;
}

/* Splits a group payload: texts ended by their NUL, up to an empty text or
   the end of the payload. */
std::vector<std::string> SplitGroupPayload(const TagMsgBlock *msg)
{
    std::vector<std::string> texts;
    const char *p = (const char *)msg->data;
    u32 pos = 0;
    while (pos < msg->dataLen) {
        size_t n = strnlen(p + pos, msg->dataLen - pos);
        if (n == 0) {
            break;
        }
        texts.emplace_back(p + pos, n);
        pos += (u32)n + 1u;
    }
    return texts;
}

void GroupWork(const std::vector<std::string> &texts, const InspectClientMsg &requester, const std::string &group,
               TaskData &task)
{
    ResultMgr &mgr = InspectResultMgr();
    (void)OsSleep(1);
    std::unique_ptr<tagNuviOmInspectionGroupResult> result(new (std::nothrow) tagNuviOmInspectionGroupResult());
    if (result) {
        result->taskId = task.id;
        u32 count = (u32)std::min<size_t>(texts.size(), INSPECT_GROUP_MAX);
        result->count = count;
        std::vector<u32> pending;
        for (u32 i = 0; i < count && task.stop.load() == 0; ++i) {
            if (!InspectSingleStep(texts[i].c_str(), &result->items[i])) {
                pending.push_back(i);
            }
        }
        bool stopSent = false;
        while (!pending.empty()) {
            if (task.stop.load() != 0 && !stopSent) {
                stopSent = true;
                for (u32 i : pending) {
                    std::string name = FieldName(result->items[i].result.name, INSPECT_NAME_LEN);
                    INSPECT_LOG(INSPECT_LEVEL_INFO, SRV_SRC, "stop name[%s]", name.c_str());
                    std::string text;
                    if (!StopRequestText(name, &text)) {
                        INSPECT_LOG(INSPECT_LEVEL_ERROR, SRV_SRC, "stop fail[%s]", name.c_str());
                        continue;
                    }
                    tagNuviOmInspectionRequestMsg request{};
                    (void)InspectSetField(request.name, sizeof(request.name), name.c_str());
                    request.len = (u32)text.size() + 1u;
                    request.data = text.c_str();
                    tagNuviOmInspectionResult answer{};
                    mgr.RunResult(request, &answer);
                }
            }
            (void)OsSleep(1);
            for (auto it = pending.begin(); it != pending.end();) {
                std::string name = FieldName(result->items[*it].result.name, INSPECT_NAME_LEN);
                if (mgr.UnLockResult(name, &result->items[*it]) != 0) {
                    it = pending.erase(it);
                } else {
                    ++it;
                }
            }
        }
        (void)InspectSendToClient(requester, INSPECT_MSG_GROUP_RESULT, result.get(), sizeof(*result));
    } else {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, SRV_SRC, "group result alloc fail[%u]", task.id);
    }
    if (task.stop.load() == 0) {
        u32 waited = 0;
        while (task.stop.load() == 0 && waited < GROUP_STOP_WAIT_MAX) {
            (void)OsSleep(1);
            ++waited;
        }
        if (task.stop.load() == 0) {
            INSPECT_LOG(INSPECT_LEVEL_INFO, SRV_SRC, "group wait stop overtime[%u]", task.id);
        }
    }
    mgr.StopGroup(group);
    for (const std::string &text : texts) {
        char name[INSPECT_NAME_LEN] = { 0 };
        (void)JsonGetValue(text.c_str(), INSPECT_REQ_KEY_NAME, name, sizeof(name));
        mgr.SetResultStatic(name, INSPECT_STATE_TEXT_IDLE);
        INSPECT_LOG(INSPECT_LEVEL_INFO, SRV_SRC, "group task set : %s to %s", name, INSPECT_STATE_TEXT_IDLE);
    }
}

}  // namespace

bool InspectSingleStep(const char *text, tagNuviOmInspectionDataItem *item)
{
    tagNuviOmInspectionResult *result = &item->result;
    char name[INSPECT_NAME_LEN] = { 0 };
    (void)JsonGetValue(text, INSPECT_REQ_KEY_NAME, name, sizeof(name));
    (void)JsonGetValue(text, INSPECT_REQ_KEY_CMD, result->text, sizeof(result->text));
    INSPECT_LOG(INSPECT_LEVEL_INFO, SRV_SRC, "InspectSingle[%s][%s][%s]", text, name, result->text);
    if (InspectSetField(result->name, sizeof(result->name), name) != 0) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, SRV_SRC, "InspectSingle cpy err");
    }
    tagNuviOmInspectionRequestMsg request{};
    (void)InspectSetField(request.name, sizeof(request.name), name);
    request.len = (u32)strlen(text) + 1u;
    request.data = text;

    ResultMgr &mgr = InspectResultMgr();
    if (strcmp(result->text, INSPECT_REQ_CMD_STOP) == 0) {
        mgr.RunResult(request, result);
        return true;
    }
    if (strcmp(result->text, INSPECT_REQ_CMD_DONE) == 0) {
        mgr.SetResultStatic(name, INSPECT_STATE_TEXT_IDLE);
        return true;
    }
    mgr.GetResult(request, item);
    return !InspectIsRunning(result->state);
}

bool InspectCheckPackagesValidByUid(u32 uid)
{
    return uid == 0 || uid == (u32)getuid();
}

u32 InspectMsgProcess(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, SRV_SRC, "inspect server input is null");
        return 1;
    }
    std::string sendProc = FieldName(msg->sendProcName, sizeof(msg->sendProcName));
    std::string sendTask = FieldName(msg->sendTaskName, sizeof(msg->sendTaskName));
    if (!InspectCheckPackagesValidByUid(msg->uid)) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, SRV_SRC,
                    "[%s]Permission deny. Inspect Server Check srcPorcName[%s] uid:[%d] msgId:[%d].",
                    "InspectMsgProcess", sendProc.c_str(), (int)msg->uid, (int)msg->msgId);
        return 1;
    }
    INSPECT_LOG(INSPECT_LEVEL_INFO, SRV_SRC, "inspect server recv msg id %u from [%s:%s]", msg->msgId,
                sendProc.c_str(), sendTask.c_str());
    std::unique_ptr<u8[]> answer;
    u32 answerLen = 0;
    u32 status = 0;
    for (const InspectDispatch &row : kDispatch) {
        if (row.msgId == msg->msgId && row.handler != nullptr) {
            status = row.handler(msg, answer, answerLen);
            break;
        }
    }
    if (msg->kind != OS_MSG_KIND_SYN_REQ || status == INSPECT_ANSWER_DEFERRED) {
        return 0;
    }
    u32 ret = OsMsgSynSendResp(msg, answerLen != 0 ? answer.get() : nullptr, answerLen);
    if (ret != 0) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, SRV_SRC, "[ OsMsgSynSendResp ] OsMsgSynSendResp err, ret = #%x ", ret);
        return ret;
    }
    return 0;
}

namespace Inspect {

void Init()
{
    ResultMgr &mgr = InspectResultMgr();
    mgr.Init();
    mgr.AddGroup(GetGroupList());
    InspectConfigMgr *config = InspectConfigMgr::GetInstance();
    if (config == nullptr) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, SRV_SRC, "g_inspectConfigMgr instance null");
        return;
    }
    config->InitInspectConfig();
}

void InitDot()
{
}

u32 ASyncDealReg(TagMsgBlock *msg, std::unique_ptr<u8[]> &, u32 &)
{
    if (!HasPayload(msg)) {
        return 0;
    }
    std::string name = PayloadText(msg);
    if (name.empty() || name.size() >= INSPECT_NAME_LEN) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, SRV_SRC, "reg item name err, len %lu", (unsigned long)name.size());
        return 1;
    }
    InspectResultMgr().AddItem(name, msg->option, InspectRequesterOf(msg));
    return 0;
}

u32 ASyncDealUnReg(TagMsgBlock *msg, std::unique_ptr<u8[]> &, u32 &)
{
    if (HasPayload(msg)) {
        InspectResultMgr().DelItem(PayloadText(msg));
    }
    return 0;
}

u32 SyncDealSingle(TagMsgBlock *msg, std::unique_ptr<u8[]> &, u32 &)
{
    if (!HasPayload(msg)) {
        return 0;
    }
    /* The run waits on a task thread and answers from there, so the server
       task is free while the owner works. */
    TagMsgBlock header = *msg;
    header.data = nullptr;
    header.dataLen = 0;
    std::string text = PayloadText(msg);
    InspectClientMsg requester = InspectRequesterOf(msg);
    u32 id = InspacetTask::CreateTask(
        [header, text, requester](TaskData &) mutable {
            tagNuviOmInspectionDataItem item{};
            if (!InspectSingleStep(text.c_str(), &item)) {
                std::string name = FieldName(item.result.name, INSPECT_NAME_LEN);
                InspectResultMgr().AddRequesterMsg(name, requester);
                WaitRunOver(name, &item);
            }
            u32 ret = OsMsgSynSendResp(&header, &item.result, sizeof(item.result));
            if (ret != 0) {
                INSPECT_LOG(INSPECT_LEVEL_ERROR, SRV_SRC, "[ OsMsgSynSendResp ] OsMsgSynSendResp err, ret = #%x ",
                            ret);
            }
        },
        true);
    if (id == 0) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, SRV_SRC, "single task create fail");
        return 0; /* empty answer now */
    }
    return INSPECT_ANSWER_DEFERRED;
}

u32 ASyncDealSingle(TagMsgBlock *msg, std::unique_ptr<u8[]> &, u32 &)
{
    if (!HasPayload(msg)) {
        return 0;
    }
    std::string text = PayloadText(msg);
    InspectClientMsg requester = InspectRequesterOf(msg);
    u32 id = InspacetTask::CreateTask(
        [text, requester](TaskData &) {
            tagNuviOmInspectionDataItem item{};
            bool complete = InspectSingleStep(text.c_str(), &item);
            (void)InspectSendToClient(requester, INSPECT_MSG_SINGLE_RESULT, &item.result, sizeof(item.result));
            if (!complete) {
                std::string name = FieldName(item.result.name, INSPECT_NAME_LEN);
                InspectResultMgr().AddRequesterMsg(name, requester);
                WaitRunOver(name, &item);
                (void)InspectSendToClient(requester, INSPECT_MSG_SINGLE_RESULT, &item.result, sizeof(item.result));
            }
        },
        true);
    if (id == 0) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, SRV_SRC, "single task create fail");
    }
    return 0;
}

u32 ASyncDealSendResult(TagMsgBlock *msg, std::unique_ptr<u8[]> &, u32 &)
{
    if (msg->data == nullptr || msg->dataLen != sizeof(tagNuviOmInspectionResult)) {
        return 1;
    }
    tagNuviOmInspectionResult result;
    (void)memcpy_s(&result, sizeof(result), msg->data, sizeof(result));
    if (result.name[INSPECT_NAME_LEN - 1] != '\0' || result.state[INSPECT_STATE_LEN - 1] != '\0' ||
        result.text[INSPECT_TEXT_LEN - 1] != '\0') {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, SRV_SRC, "err result data.");
        return 1;
    }
    INSPECT_LOG(INSPECT_LEVEL_INFO, SRV_SRC, "now send result to [%s]", result.name);
    ResultMgr &mgr = InspectResultMgr();
    mgr.SetResult(result);
    if (InspectIsRunning(result.state)) {
        std::list<InspectClientMsg> requesters;
        mgr.GetRequesterMsg(result.name, &requesters);
        for (const InspectClientMsg &r : requesters) {
            (void)InspectSendToClient(r, INSPECT_MSG_SINGLE_RESULT, &result, sizeof(result));
        }
    }
    return 0;
}

u32 SyncDealGroup(TagMsgBlock *msg, std::unique_ptr<u8[]> &answer, u32 &answerLen)
{
    if (msg->data != nullptr && msg->dataLen > 2u) {
        (void)SetZeroAnswer(answer, answerLen, sizeof(tagNuviOmInspectionGroupResult));
    }
    return 0;
}

u32 ASyncDealGroup(TagMsgBlock *msg, std::unique_ptr<u8[]> &answer, u32 &answerLen)
{
    if (msg->data == nullptr || msg->dataLen <= 2u) {
        return 0;
    }
    std::vector<std::string> texts = SplitGroupPayload(msg);
    InspectClientMsg requester = InspectRequesterOf(msg);
    std::string group = GetGroupName(texts);
    ResultMgr &mgr = InspectResultMgr();
    u32 value = 0;
    if (mgr.StartGroup(group) >= 2) {
        mgr.StopGroup(group);
        value = INSPECT_GROUP_RUNNING;
    } else {
        value = InspacetTask::CreateTask(
            [texts, requester, group](TaskData &task) { GroupWork(texts, requester, group, task); }, false);
        if (value == 0) {
            mgr.StopGroup(group);
            value = INSPECT_GROUP_TASK_FAIL;
        }
    }
    INSPECT_LOG(INSPECT_LEVEL_INFO, SRV_SRC, "start group [%u]", value);
    (void)SetU32Answer(answer, answerLen, value);
    return 0;
}

u32 SyncDealStopGroup(TagMsgBlock *msg, std::unique_ptr<u8[]> &answer, u32 &answerLen)
{
    INSPECT_LOG(INSPECT_LEVEL_INFO, SRV_SRC, "stop group [%u]", msg->option);
    (void)SetU32Answer(answer, answerLen, InspacetTask::StopTask(msg->option, false));
    return 0;
}

u32 SyncDealGetState(TagMsgBlock *msg, std::unique_ptr<u8[]> &answer, u32 &answerLen)
{
    u32 value = INSPECT_STATE_NO_NAME;
    if (HasPayload(msg)) {
        tagNuviOmInspectionDataItem item{};
        (void)InspectSetField(item.result.state, sizeof(item.result.state), INSPECT_STATE_TEXT_IDLE);
        InspectResultMgr().GetResultStatic(PayloadText(msg), &item);
        value = strcmp(item.result.state, INSPECT_STATE_TEXT_IDLE) == 0 ? INSPECT_STATE_IDLE : INSPECT_STATE_BUSY;
    }
    (void)SetU32Answer(answer, answerLen, value);
    return 0;
}

u32 GetGroupListLenHandle(TagMsgBlock *, std::unique_ptr<u8[]> &answer, u32 &answerLen)
{
    u32 value = 0;
    InspectConfigMgr *config = InspectConfigMgr::GetInstance();
    if (config == nullptr) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, SRV_SRC, "g_inspectConfigMgr is nullptr");
    } else {
        value = (u32)config->GetInspectItemList().size();
    }
    (void)SetU32Answer(answer, answerLen, value);
    return 0;
}

u32 GetGroupListHandle(TagMsgBlock *, std::unique_ptr<u8[]> &answer, u32 &answerLen)
{
    if (!SetZeroAnswer(answer, answerLen, INSPECT_ITEM_LIST_ANSWER_LEN)) {
        return 0;
    }
    InspectConfigMgr *config = InspectConfigMgr::GetInstance();
    if (config == nullptr) {
        return 0;
    }
    u32 n = 0;
    for (const tagNuviOmInspectionItem &item : config->GetInspectItemList()) {
        if (n == INSPECT_ITEM_LIST_MAX) {
            break;
        }
        (void)memcpy_s(answer.get() + (size_t)n * sizeof(item), INSPECT_ITEM_LIST_ANSWER_LEN - (size_t)n * sizeof(item),
                       &item, sizeof(item));
        ++n;
    }
    return 0;
}

u32 SetInspectDotReportInfo(TagMsgBlock *, std::unique_ptr<u8[]> &, u32 &)
{
    return 0;
}

u32 NotifyInspectDotPackage(TagMsgBlock *, std::unique_ptr<u8[]> &, u32 &)
{
    return 0;
}

}  // namespace Inspect
