/*
 * Shared declarations of the inspection server's sources: the server log,
 * the task runner, the item pipeline, the result manager and the request
 * handlers. Nothing here is exported; the library exports its task mains
 * only.
 */
#ifndef INSPECT_SERVER_INTERNAL_H
#define INSPECT_SERVER_INTERNAL_H

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nuvi_base.h"
#include "om_inspect_protocol.h"
#include "os_lock.h"
#include "os_msg.h"
#include "os_sysctrl_interface.h"

/* ---- server log ---- */

#define INSPECT_LOG_MODULE_NAME "om_inspect"
#define INSPECT_LOG_FILE_NAME "inspect.log"
#define INSPECT_LOG_MAX_RECORD 512u
#define INSPECT_LOG_FILE_NUM 2u
#define INSPECT_LOG_FILE_SIZE 2097152u
#define INSPECT_LOG_TEXT_MAX 399u
#define INSPECT_LOG_ERR 15u

#define INSPECT_LEVEL_ERROR 1
#define INSPECT_LEVEL_WARN 2
#define INSPECT_LEVEL_INFO 3
#define INSPECT_LEVEL_DEBUG 4

u32 InspectLogInit(const char *module);
void InspectLogUninit(void);
void InspectModuleLog(u8 level, const char *file, u8 fileLength, u32 line, const char *format, ...)
    __attribute__((format(printf, 5, 6)));
void InspectLog(u8 level, u16 type, const char *file, u8 fileLength, u32 line, const char *format, ...)
    __attribute__((format(printf, 6, 7)));

/* Sees every module record of the server (level, source name, text) in
   addition to the log; for tests. Null removes it. */
using InspectLogObserver = void (*)(u8 level, const char *src, const char *text);
void InspectSetLogObserverForTest(InspectLogObserver fn);

/* src is a string literal: the source name of the record. */
#define INSPECT_LOG(level, src, ...) \
    InspectModuleLog((u8)(level), (src), (u8)(sizeof(src) - 1u), (u32)__LINE__, __VA_ARGS__)

/* ---- small helpers shared by the handlers ---- */

/* Copies the string member key of a JSON object text into buf when it is
   shorter than size: 0, else 1 (buf untouched). */
u32 JsonGetValue(const char *text, const char *key, char *buf, u32 size);
u32 JsonSetValue(void);
u32 JsonAddValue(void);
u32 JsonDelValue(void);

/* Copies a synchronous answer's payload into buf and frees the answer:
   0, 10 no answer, 11 no payload, 13 does not fit. */
u32 TransMsgBlockAndFree(TagMsgBlock *answer, void *buf, u32 capacity);

/* Status codes of the server's own operations. */
#define INSPECT_OK 0u
#define INSPECT_ERR_SEND 10u
#define INSPECT_ERR_NO_DATA 11u
#define INSPECT_ERR_NO_OWNER 12u
#define INSPECT_ERR_COPY 13u
#define INSPECT_ERR_NOMEM 14u

/* Copies text into a fixed field, bounded and NUL-terminated; the field is
   cleared first. 0 or the bounded copy's error. */
int InspectSetField(char *field, size_t size, const char *text);

/* Sets a result record to {name, state, text}. */
void InspectSetResult(tagNuviOmInspectionResult *result, const char *name, const char *state, const char *text);

/* True when the field holds exactly "running". */
bool InspectIsRunning(const char *state);

/* ---- client addresses ---- */

struct InspectClientMsg {
    std::string procName;
    std::string taskName;
};

/* The requester of a received client message: its sending process and the
   client task name of header bytes 140..155. */
InspectClientMsg InspectRequesterOf(const TagMsgBlock *msg);

/* Sends an asynchronous message to a client task; the payload is copied. */
u32 InspectSendToClient(const InspectClientMsg &client, u32 msgId, const void *data, u32 len);

/* ---- owned message copy ---- */

class InspectMsgBlock {
public:
    explicit InspectMsgBlock(const TagMsgBlock *header);
    InspectMsgBlock(u32 msgId, const std::string &sendProc, const std::string &sendTask, const std::string &recvProc,
                    const std::string &recvTask, const void *data, u32 len);
    ~InspectMsgBlock();
    InspectMsgBlock(const InspectMsgBlock &) = delete;
    InspectMsgBlock &operator=(const InspectMsgBlock &) = delete;

    void RefreshData(const void *data, u32 len);
    void FreeMsgData();

    u32 msgId = 0;
    std::string sendProcName;
    std::string sendTaskName;
    std::string recvProcName;
    std::string recvTaskName;
    u32 dataLen = 0;
    u8 *data = nullptr;
};

/* Fills an asynchronous header from a block (the payload is shared): 0 or 13. */
u32 CreateMsgBlock(const InspectMsgBlock &block, TagMsgBlock *header);

/* ---- task runner ---- */

struct TaskData {
    std::atomic<u8> stop{ 0 };
    u8 forceOnly = 0;
    u32 id = 0;
    std::function<void(TaskData &)> work;
};

class InspacetTask {
public:
    static u32 CreateTask(const std::function<void(TaskData &)> &work, bool forceOnly);
    static u32 StopTask(u32 id, bool force);
    static void RemoveTask(u32 id);
    static void ThreadFunc(u32 id);

    /* Sets the id counter as the first CreateTask would; for tests of the
       id rules. */
    static void SetCounterForTest(u32 counter);

    static InspacetTask manager;

private:
    std::map<u32, TaskData> tasks_;
    OsMutex lock_ = OS_MUTEX_INITIALIZER;
};

/* ---- item pipeline ---- */

class PipeliningMgr {
public:
    PipeliningMgr();
    virtual ~PipeliningMgr();
    PipeliningMgr(const PipeliningMgr &) = delete;
    PipeliningMgr &operator=(const PipeliningMgr &) = delete;

    virtual u32 RegInspectItem(const std::string &name, const InspectClientMsg &owner);
    virtual u32 UnRegInspectItem(const std::string &name);
    virtual u32 StartInspectPipeLining();
    virtual u32 StopInspectPipeLining();
    virtual u32 GetInspectResult(const tagNuviOmInspectionRequestMsg &request, tagNuviOmInspectionResult *result);

    /* The registered owner of an item; false when it has none. */
    bool OwnerOf(const std::string &name, InspectClientMsg *owner);

private:
    OsRwLock lock_;
    std::map<std::string, InspectClientMsg> owners_;
};

/* ---- result manager ---- */

#define INSPECT_GROUP_UNKNOWN "unknown_group"
#define INSPECT_GROUP_TRACE "nuvi_group_trace"

struct ResultData {
    u8 startCount = 0;
    u32 waitTaskId = 0;
    u32 timeout = 0;
    tagNuviOmInspectionDataItem item{}; /* result, start time, stop time */
    std::list<InspectClientMsg> requesters;
};

class ResultMgr {
public:
    ResultMgr();
    ~ResultMgr();
    ResultMgr(const ResultMgr &) = delete;
    ResultMgr &operator=(const ResultMgr &) = delete;

    void Init();
    void AddGroup(const std::vector<std::string> &names);
    void AddItem(const std::string &name, u32 timeout, const InspectClientMsg &owner);
    void DelItem(const std::string &name);
    void GetResult(const tagNuviOmInspectionRequestMsg &request, tagNuviOmInspectionDataItem *item);
    void RunResult(const tagNuviOmInspectionRequestMsg &request, tagNuviOmInspectionResult *result);
    void SetResult(const tagNuviOmInspectionResult &result);
    u8 UnLockResult(const std::string &name, tagNuviOmInspectionDataItem *item);
    void GetResultStatic(const std::string &name, tagNuviOmInspectionDataItem *item);
    void SetResultStatic(const std::string &name, const char *state);
    void AddRequesterMsg(const std::string &name, const InspectClientMsg &requester);
    void GetRequesterMsg(const std::string &name, std::list<InspectClientMsg> *list);
    void DelRequesterMsg(const std::string &name, const InspectClientMsg &requester);
    u8 StartGroup(const std::string &group);
    void StopGroup(const std::string &group);

    /* Copies of the internal state, for tests. */
    u32 RunningCountForTest();
    bool EntryForTest(const std::string &name, ResultData *out);

    PipeliningMgr &Pipeline() { return pipeline_; }

private:
    void StartInspect(ResultData &entry, const char *text = nullptr);
    void StopInspect(ResultData &entry, const char *text, bool force);
    void WaitResult(ResultData &entry);
    void Broadcast(u32 eventId, const void *body, u32 len);
    static void WaitWork(ResultMgr *mgr, const std::string &name, u32 timeout, TaskData &task);

    OsMutex lock_ = OS_MUTEX_INITIALIZER;
    u32 runningCount_ = 0;
    std::map<std::string, ResultData> entries_;
    PipeliningMgr pipeline_;
};

/* The server's one result manager. */
ResultMgr &InspectResultMgr();

std::string GetGroupName(const std::vector<std::string> &requests);
std::vector<std::string> GetGroupList();

/* ---- request handlers ---- */

/* A handler answers through answer/answerLen; it returns
   INSPECT_ANSWER_DEFERRED when it answers the request itself later. */
#define INSPECT_ANSWER_DEFERRED 0xFFFFFFFFu

/* Reserved ids the server accepts and leaves unanswered. */
#define INSPECT_MSG_SLAVE_PROCESS 10u
#define INSPECT_MSG_TRANS_CREATE_FILE 11u
#define INSPECT_MSG_TRANS_WRITE_FILE 12u
#define INSPECT_MSG_TRANS_CLOSE_FILE 13u
#define INSPECT_MSG_SLAVE_READ_VERSION 1000u
using InspectHandler = u32 (*)(TagMsgBlock *msg, std::unique_ptr<u8[]> &answer, u32 &answerLen);

namespace Inspect {
void Init();
void InitDot();
u32 ASyncDealReg(TagMsgBlock *msg, std::unique_ptr<u8[]> &answer, u32 &answerLen);
u32 ASyncDealUnReg(TagMsgBlock *msg, std::unique_ptr<u8[]> &answer, u32 &answerLen);
u32 SyncDealSingle(TagMsgBlock *msg, std::unique_ptr<u8[]> &answer, u32 &answerLen);
u32 ASyncDealSingle(TagMsgBlock *msg, std::unique_ptr<u8[]> &answer, u32 &answerLen);
u32 ASyncDealSendResult(TagMsgBlock *msg, std::unique_ptr<u8[]> &answer, u32 &answerLen);
u32 SyncDealGroup(TagMsgBlock *msg, std::unique_ptr<u8[]> &answer, u32 &answerLen);
u32 ASyncDealGroup(TagMsgBlock *msg, std::unique_ptr<u8[]> &answer, u32 &answerLen);
u32 SyncDealStopGroup(TagMsgBlock *msg, std::unique_ptr<u8[]> &answer, u32 &answerLen);
u32 SyncDealGetState(TagMsgBlock *msg, std::unique_ptr<u8[]> &answer, u32 &answerLen);
u32 GetGroupListLenHandle(TagMsgBlock *msg, std::unique_ptr<u8[]> &answer, u32 &answerLen);
u32 GetGroupListHandle(TagMsgBlock *msg, std::unique_ptr<u8[]> &answer, u32 &answerLen);
u32 SetInspectDotReportInfo(TagMsgBlock *msg, std::unique_ptr<u8[]> &answer, u32 &answerLen);
u32 NotifyInspectDotPackage(TagMsgBlock *msg, std::unique_ptr<u8[]> &answer, u32 &answerLen);
}  // namespace Inspect

u32 InspectMsgProcess(TagMsgBlock *msg);
bool InspectCheckPackagesValidByUid(u32 uid);

/* The single-request step for a request text: fills item (zeroed by the
   caller); false when the item is still running afterwards. */
bool InspectSingleStep(const char *text, tagNuviOmInspectionDataItem *item);

/* ---- own item and placeholder handlers ---- */

#define INSPECT_INSIDE_ITEM_NAME "nuvi_om_get_log_dir"
#define INSPECT_INSIDE_TIMEOUT_MS 1000u

u32 InitInspectInside(void);
u32 InspectTransCreateFile(TagMsgBlock *msg, std::unique_ptr<u8[]> &answer, u32 &answerLen);
u32 InspectTransWriteFile(TagMsgBlock *msg, std::unique_ptr<u8[]> &answer, u32 &answerLen);
u32 InspectTransCloseFile(TagMsgBlock *msg, std::unique_ptr<u8[]> &answer, u32 &answerLen);
u32 InspectSlaveProcess(TagMsgBlock *msg, std::unique_ptr<u8[]> &answer, u32 &answerLen);
u32 InspectSlaveReadVersion(TagMsgBlock *msg, std::unique_ptr<u8[]> &answer, u32 &answerLen);

/* ---- start-up ---- */

u32 InitTimer(void);
void InitInspectServer(void);
u32 InspectHeartBeatMsgProcess(TagMsgBlock *msg);
void *InspectHeartBeatThread(void *arg);

/* The full task table ("iom_srv_task" and "heartbeat") that main runs. */
#define INSPECT_FULL_TASK_NUM 2
extern const OsTaskInfo g_inspectFullTasks[INSPECT_FULL_TASK_NUM];

#endif /* INSPECT_SERVER_INTERNAL_H */
