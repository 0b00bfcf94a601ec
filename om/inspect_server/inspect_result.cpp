/*
 * Result manager: the server's one book of item and group runs. It keeps
 * the last result of every registered item and group, counts the open
 * starts of each run, starts items at their owners through the pipeline,
 * waits for asynchronous results through the task runner and broadcasts
 * the progress events 8 and 9.
 *
 * Lock order: the manager lock before the task runner's lock, never the
 * other way round; the lock is never held while an owner runs an item.
 */
#include <string.h>

#include <algorithm>

#include "inspect_server_internal.h"
#include "os_thread.h"
#include "os_time.h"
#include "secbnd.h"

#define RESULT_SRC "ResultMgr"

namespace {

const char *const kTextInit = "init";
const char *const kTextBegin = "begin";
const char *const kTextEnd = "end";
const char *const kTextRunErr = "run err";
const char *const kTextWaitErr = "wait err";
const char *const kTextTimeout = "timeout";
const char *const kTextNoSupport = "no support";

/* The fixed group table: group name -> its items, in order. */
const std::map<std::string, std::vector<std::string>> &GroupTable()
{
    static const std::map<std::string, std::vector<std::string>> table = {
        { INSPECT_GROUP_TRACE, { "nuvi_om_diag_log", "nuvi_om_diag_reports", "nuvi_om_diag_msg", "nuvi_devm_uwb_log" } },
    };
    return table;
}

const std::string g_unknownGroup = INSPECT_GROUP_UNKNOWN;

ResultMgr g_resultMgr;

std::string NameOf(const char *field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

}  // namespace

ResultMgr &InspectResultMgr()
{
    return g_resultMgr;
}

ResultMgr::ResultMgr() = default;
ResultMgr::~ResultMgr() = default;

void ResultMgr::Broadcast(u32 eventId, const void *body, u32 len)
{
    OsMsgEventRecord record;
    (void)memset_s(&record, sizeof(record), 0, sizeof(record));
    (void)strcpy_s(record.taskName, sizeof(record.taskName), INSPECT_SERVER_TASK_NAME);
    record.eventId = eventId;
    record.dataLen = (i32)len;
    record.data = body;
    if (OsMsgBroadcastEvent(&record, 1) != 0) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, RESULT_SRC, "broadcast err id[%u]", eventId);
    }
}

void ResultMgr::StartInspect(ResultData &entry, const char *text)
{
    tagNuviOmInspectionResult &result = entry.item.result;
    if (entry.startCount == 0) {
        entry.item.startTime = OsGetSystemTime();
        if (runningCount_ == 0) {
            u32 busy = INSPECT_SERVER_STATE_BUSY;
            Broadcast(INSPECT_EVENT_SERVER_STATE, &busy, sizeof(busy));
        }
        ++runningCount_;
        if (text != nullptr) {
            int rc = InspectSetField(result.text, sizeof(result.text), text);
            if (rc != 0) {
                INSPECT_LOG(INSPECT_LEVEL_INFO, RESULT_SRC, "StartInspect strcpy_s %s err, ret %d", text, rc);
            }
        }
        Broadcast(INSPECT_EVENT_RESULT, &result, sizeof(result));
    }
    /* The count is 8 bits wide; it stays at its top rather than wrap to
       "no run open". */
    if (entry.startCount < UINT8_MAX) {
        ++entry.startCount;
    }
}

void ResultMgr::StopInspect(ResultData &entry, const char *text, bool force)
{
    if (entry.startCount == 0) {
        return;
    }
    --entry.startCount;
    if (entry.startCount > 0 && !force) {
        return;
    }
    tagNuviOmInspectionResult &result = entry.item.result;
    entry.item.endTime = OsGetSystemTime();
    if (text != nullptr) {
        int rc = InspectSetField(result.text, sizeof(result.text), text);
        if (rc != 0) {
            INSPECT_LOG(INSPECT_LEVEL_INFO, RESULT_SRC, "StopInspect strcpy_s %s err, ret %d", text, rc);
        }
    }
    Broadcast(INSPECT_EVENT_RESULT, &result, sizeof(result));
    if (runningCount_ > 0) {
        --runningCount_;
        if (runningCount_ == 0) {
            u32 idle = INSPECT_SERVER_STATE_IDLE;
            Broadcast(INSPECT_EVENT_SERVER_STATE, &idle, sizeof(idle));
        }
    }
    entry.requesters.clear();
}

void ResultMgr::WaitWork(ResultMgr *mgr, const std::string &name, u32 timeout, TaskData &task)
{
    INSPECT_LOG(INSPECT_LEVEL_INFO, RESULT_SRC, "start wait[%s]", name.c_str());
    u32 elapsed = 0;
    if (task.stop.load() == 0) {
        for (;;) {
            (void)OsSleep(1);
            if (timeout != 0) {
                elapsed += 1000u;
                if (timeout <= elapsed) {
                    break;
                }
            }
            if (task.stop.load() != 0) {
                break;
            }
        }
    }
    INSPECT_LOG(INSPECT_LEVEL_INFO, RESULT_SRC, "stop wait[%s]", name.c_str());
    if (task.stop.load() != 0) {
        return;
    }
    OsMutexLock(&mgr->lock_);
    auto it = mgr->entries_.find(name);
    if (it == mgr->entries_.end() || !InspectIsRunning(it->second.item.result.state)) {
        OsMutexUnLock(&mgr->lock_);
        return;
    }
    ResultData &entry = it->second;
    entry.item.endTime = OsGetSystemTime();
    entry.waitTaskId = 0;
    InspectSetResult(&entry.item.result, name.c_str(), INSPECT_STATE_TEXT_FAIL, kTextTimeout);
    OsMutexUnLock(&mgr->lock_);
    if (task.stop.load() == 0) {
        INSPECT_LOG(INSPECT_LEVEL_INFO, RESULT_SRC, "timeout wait[%s]", name.c_str());
    }
}

void ResultMgr::WaitResult(ResultData &entry)
{
    std::string name = NameOf(entry.item.result.name, sizeof(entry.item.result.name));
    u32 timeout = entry.timeout;
    ResultMgr *mgr = this;
    u32 id = InspacetTask::CreateTask(
        [mgr, name, timeout](TaskData &task) { WaitWork(mgr, name, timeout, task); }, true);
    entry.waitTaskId = id;
    if (id == 0) {
        InspectSetResult(&entry.item.result, name.c_str(), INSPECT_STATE_TEXT_FAIL, kTextWaitErr);
        INSPECT_LOG(INSPECT_LEVEL_INFO, RESULT_SRC, "create thread err[%s]", name.c_str());
    }
}

void ResultMgr::Init()
{
    OsMutexLock(&lock_);
    runningCount_ = 0;
    OsMutexUnLock(&lock_);
}

void ResultMgr::AddGroup(const std::vector<std::string> &names)
{
    for (const std::string &name : names) {
        ResultData &entry = entries_[name];
        entry.item.startTime = 0;
        entry.item.endTime = 0;
        InspectSetResult(&entry.item.result, name.c_str(), INSPECT_STATE_TEXT_SUCCESS, kTextInit);
    }
}

void ResultMgr::AddItem(const std::string &name, u32 timeout, const InspectClientMsg &owner)
{
    INSPECT_LOG(INSPECT_LEVEL_INFO, RESULT_SRC, "add inspection in result: [%s] ", name.c_str());
    tagNuviOmInspectionDataItem record;
    (void)memset_s(&record, sizeof(record), 0, sizeof(record));
    InspectSetResult(&record.result, name.c_str(), INSPECT_STATE_TEXT_IDLE, kTextInit);
    OsMutexLock(&lock_);
    ResultData &entry = entries_[name];
    entry.item = record;
    entry.timeout = timeout;
    INSPECT_LOG(INSPECT_LEVEL_INFO, RESULT_SRC, "result size[%lu] ", (unsigned long)entries_.size());
    OsMutexUnLock(&lock_);
    (void)pipeline_.RegInspectItem(name, owner);
}

void ResultMgr::DelItem(const std::string &name)
{
    INSPECT_LOG(INSPECT_LEVEL_INFO, RESULT_SRC, "del inspection in result: [%s] ", name.c_str());
    u32 waitId = 0;
    OsMutexLock(&lock_);
    auto it = entries_.find(name);
    if (it != entries_.end()) {
        StopInspect(it->second, nullptr, true);
        waitId = it->second.waitTaskId;
        entries_.erase(it);
    }
    OsMutexUnLock(&lock_);
    (void)pipeline_.UnRegInspectItem(name);
    if (waitId != 0) {
        (void)InspacetTask::StopTask(waitId, true);
    }
}

void ResultMgr::RunResult(const tagNuviOmInspectionRequestMsg &request, tagNuviOmInspectionResult *result)
{
    std::string name = NameOf(request.name, sizeof(request.name));
    InspectSetResult(result, name.c_str(), INSPECT_STATE_TEXT_FAIL, kTextRunErr);
    u32 code = pipeline_.GetInspectResult(request, result);
    INSPECT_LOG(INSPECT_LEVEL_INFO, RESULT_SRC, "RunResult ret[%u] name[%s] result[%s]", code,
                NameOf(result->name, sizeof(result->name)).c_str(),
                NameOf(result->state, sizeof(result->state)).c_str());
}

void ResultMgr::GetResult(const tagNuviOmInspectionRequestMsg &request, tagNuviOmInspectionDataItem *item)
{
    std::string name = NameOf(request.name, sizeof(request.name));
    OsMutexLock(&lock_);
    auto it = entries_.find(name);
    if (it == entries_.end()) {
        InspectSetResult(&item->result, name.c_str(), INSPECT_STATE_TEXT_FAIL, kTextNoSupport);
        OsMutexUnLock(&lock_);
        INSPECT_LOG(INSPECT_LEVEL_ERROR, RESULT_SRC, "Get Result fail, name [%s]", name.c_str());
        return;
    }
    ResultData *entry = &it->second;
    if (entry->startCount > 0) {
        *item = entry->item;
        if (InspectIsRunning(entry->item.result.state)) {
            StartInspect(*entry);
        }
        OsMutexUnLock(&lock_);
        return;
    }
    InspectSetResult(&entry->item.result, name.c_str(), INSPECT_STATE_TEXT_RUNNING, kTextBegin);
    StartInspect(*entry);
    OsMutexUnLock(&lock_);

    RunResult(request, &item->result);

    OsMutexLock(&lock_);
    it = entries_.find(name);
    if (it == entries_.end()) {
        OsMutexUnLock(&lock_);
        INSPECT_LOG(INSPECT_LEVEL_ERROR, RESULT_SRC, "can not find name [%s]", name.c_str());
        return;
    }
    entry = &it->second;
    /* A final result that reached the entry while the owner ran the item (its
       own SetResult) is newer than the run's answer: it stays, with its time,
       and closes the run. */
    if (InspectIsRunning(entry->item.result.state)) {
        entry->item.result = item->result;
        if (!InspectIsRunning(entry->item.result.state)) {
            entry->item.endTime = OsGetSystemTime();
        }
    }
    if (!InspectIsRunning(entry->item.result.state)) {
        StopInspect(*entry, nullptr, false);
    } else {
        WaitResult(*entry);
    }
    *item = entry->item;
    OsMutexUnLock(&lock_);
}

void ResultMgr::SetResult(const tagNuviOmInspectionResult &result)
{
    std::string name = NameOf(result.name, sizeof(result.name));
    OsMutexLock(&lock_);
    auto it = entries_.find(name);
    if (it == entries_.end()) {
        OsMutexUnLock(&lock_);
        return;
    }
    ResultData &entry = it->second;
    bool newRunning = InspectIsRunning(result.state);
    if (InspectIsRunning(entry.item.result.state) || !newRunning) {
        entry.item.result = result;
    }
    if (newRunning) {
        OsMutexUnLock(&lock_);
        return;
    }
    entry.item.endTime = OsGetSystemTime();
    u32 waitId = entry.waitTaskId;
    entry.waitTaskId = 0;
    OsMutexUnLock(&lock_);
    if (waitId != 0) {
        (void)InspacetTask::StopTask(waitId, true);
    }
}

u8 ResultMgr::UnLockResult(const std::string &name, tagNuviOmInspectionDataItem *item)
{
    OsMutexLock(&lock_);
    auto it = entries_.find(name);
    if (it == entries_.end()) {
        InspectSetResult(&item->result, name.c_str(), INSPECT_STATE_TEXT_FAIL, kTextNoSupport);
        OsMutexUnLock(&lock_);
        INSPECT_LOG(INSPECT_LEVEL_ERROR, RESULT_SRC, "find name err [%s] ", name.c_str());
        return 1;
    }
    ResultData &entry = it->second;
    *item = entry.item;
    u8 over = 0;
    if (!InspectIsRunning(entry.item.result.state)) {
        StopInspect(entry, nullptr, false);
        over = 1;
    }
    OsMutexUnLock(&lock_);
    return over;
}

void ResultMgr::GetResultStatic(const std::string &name, tagNuviOmInspectionDataItem *item)
{
    OsMutexLock(&lock_);
    auto it = entries_.find(name);
    if (it != entries_.end()) {
        *item = it->second.item;
    }
    OsMutexUnLock(&lock_);
}

void ResultMgr::SetResultStatic(const std::string &name, const char *state)
{
    OsMutexLock(&lock_);
    auto it = entries_.find(name);
    if (it != entries_.end()) {
        int rc = InspectSetField(it->second.item.result.state, sizeof(it->second.item.result.state), state);
        INSPECT_LOG(INSPECT_LEVEL_INFO, RESULT_SRC, "SetResultStatic %s to %s", name.c_str(), state);
        if (rc != 0) {
            INSPECT_LOG(INSPECT_LEVEL_INFO, RESULT_SRC, "SetResultStatic %s err, ret : %d", name.c_str(), rc);
        }
    }
    OsMutexUnLock(&lock_);
}

void ResultMgr::AddRequesterMsg(const std::string &name, const InspectClientMsg &requester)
{
    INSPECT_LOG(INSPECT_LEVEL_INFO, RESULT_SRC, "add requester [%s] to [%s:%s]", name.c_str(),
                requester.procName.c_str(), requester.taskName.c_str());
    OsMutexLock(&lock_);
    auto it = entries_.find(name);
    if (it != entries_.end()) {
        it->second.requesters.push_back(requester);
    }
    OsMutexUnLock(&lock_);
}

void ResultMgr::GetRequesterMsg(const std::string &name, std::list<InspectClientMsg> *list)
{
    OsMutexLock(&lock_);
    auto it = entries_.find(name);
    if (it != entries_.end()) {
        *list = it->second.requesters;
    }
    OsMutexUnLock(&lock_);
}

void ResultMgr::DelRequesterMsg(const std::string &name, const InspectClientMsg &requester)
{
    INSPECT_LOG(INSPECT_LEVEL_INFO, RESULT_SRC, "del requester [%s] to [%s:%s]", name.c_str(),
                requester.procName.c_str(), requester.taskName.c_str());
    OsMutexLock(&lock_);
    auto it = entries_.find(name);
    if (it != entries_.end() && !it->second.requesters.empty()) {
        it->second.requesters.pop_back();
    }
    OsMutexUnLock(&lock_);
}

u8 ResultMgr::StartGroup(const std::string &group)
{
    OsMutexLock(&lock_);
    auto it = entries_.find(group);
    if (it == entries_.end()) {
        OsMutexUnLock(&lock_);
        return 0;
    }
    ResultData &entry = it->second;
    if (entry.startCount == 0) {
        InspectSetResult(&entry.item.result, group.c_str(), INSPECT_STATE_TEXT_RUNNING, kTextBegin);
    }
    StartInspect(entry, group.c_str());
    u8 count = entry.startCount;
    OsMutexUnLock(&lock_);
    return count;
}

void ResultMgr::StopGroup(const std::string &group)
{
    OsMutexLock(&lock_);
    auto it = entries_.find(group);
    if (it == entries_.end()) {
        OsMutexUnLock(&lock_);
        return;
    }
    ResultData &entry = it->second;
    if (entry.startCount == 1) {
        InspectSetResult(&entry.item.result, group.c_str(), INSPECT_STATE_TEXT_SUCCESS, kTextEnd);
    }
    StopInspect(entry, group.c_str(), false);
    OsMutexUnLock(&lock_);
}

u32 ResultMgr::RunningCountForTest()
{
    OsMutexLock(&lock_);
    u32 n = runningCount_;
    OsMutexUnLock(&lock_);
    return n;
}

bool ResultMgr::EntryForTest(const std::string &name, ResultData *out)
{
    OsMutexLock(&lock_);
    auto it = entries_.find(name);
    bool found = it != entries_.end();
    if (found) {
        *out = it->second;
    }
    OsMutexUnLock(&lock_);
    return found;
}

std::string GetGroupName(const std::vector<std::string> &requests)
{
    for (const auto &group : GroupTable()) {
        for (const std::string &text : requests) {
            char name[INSPECT_NAME_LEN] = { 0 };
            if (JsonGetValue(text.c_str(), INSPECT_REQ_KEY_NAME, name, sizeof(name)) != 0) {
                return g_unknownGroup;
            }
            const std::vector<std::string> &items = group.second;
            if (std::find(items.begin(), items.end(), std::string(name)) != items.end()) {
                return group.first;
            }
        }
    }
    return g_unknownGroup;
}

std::vector<std::string> GetGroupList()
{
    std::vector<std::string> names{ g_unknownGroup };
    for (const auto &group : GroupTable()) {
        names.push_back(group.first);
    }
    return names;
}
