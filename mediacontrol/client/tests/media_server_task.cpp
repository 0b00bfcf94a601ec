// The recording server task of the client tests (see media_server_task.h).
#include "media_server_task.h"

#include "media_client.h"

#include <string.h>

#include <chrono>

namespace mctest {

namespace {

std::mutex g_tasksMutex;
// Handler gets only a message block, so it finds its object here by task name. The pointers are
// not owned; the destructor removes its entry.
std::map<std::string, ServerTask *> g_tasks;  // guarded by g_tasksMutex

}  // namespace

// The entry is made before the task is registered, so that the first message already finds its
// object. If registration fails, no loop thread is started.
ServerTask::ServerTask(const char *taskName) : name_(taskName)
{
    {
        std::lock_guard<std::mutex> lock(g_tasksMutex);
        g_tasks[name_] = this;
    }
    if (OsMsgRegTask(name_.c_str(), 0, Handler) == 0) {
        loop_ = std::thread([this] { (void)OsMsgTaskRoutineByName(name_.c_str()); });
    }
}

// Unregistering comes first because the join relies on the message loop ending. The map entry goes
// last, as Handler may still look it up until the thread has finished.
ServerTask::~ServerTask()
{
    (void)OsMsgUnregTask(nullptr, 0, name_.c_str());
    if (loop_.joinable()) {
        loop_.join();
    }
    std::lock_guard<std::mutex> lock(g_tasksMutex);
    g_tasks.erase(name_);
}

void ServerTask::SetAnswer(u32 msgId, const Answer &answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[msgId] = answer;
}

void ServerTask::ClearAnswer(u32 msgId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.erase(msgId);
}

// Returns a copy, so a test can read it while the loop thread records more.
std::vector<Request> ServerTask::Requests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// True as soon as at least n requests are recorded, at once if they already are; false when
// boundMs runs out first.
bool ServerTask::WaitRequests(size_t n, int boundMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(boundMs), [&] { return requests_.size() >= n; });
}

u32 ServerTask::Handler(TagMsgBlock *block)
{
    ServerTask *task = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_tasksMutex);
        // The name may fill its field without a NUL, hence the bounded length.
        auto it = g_tasks.find(std::string(block->recvTaskName, strnlen(block->recvTaskName, OS_MSG_NAME_LEN)));
        if (it != g_tasks.end()) {
            task = it->second;
        }
    }
    // Called after g_tasksMutex is released, so a delayed answer doesn't hold up other tasks.
    if (task != nullptr) {
        task->Handle(block);
    }
    return 0;
}

void ServerTask::Handle(TagMsgBlock *block)
{
    Request request;
    request.msgId = block->msgId;
    request.kind = block->kind;
    request.recvTask.assign(block->recvTaskName, strnlen(block->recvTaskName, OS_MSG_NAME_LEN));
    if (block->data != nullptr) {
        request.payload.assign(static_cast<const char *>(block->data), block->dataLen);
    }
    bool answer = false;
    Answer row;
    std::string event;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recording comes before the event and the reply, so a synchronous caller finds its
        // request in the list once it has its answer.
        requests_.push_back(request);
        auto it = answers_.find(block->msgId);
        if (it != answers_.end()) {
            answer = true;
            row = it->second;
        }
        auto ev = events_.find(block->msgId);
        if (ev != events_.end()) {
            event = ev->second;
        }
    }
    changed_.notify_all();
    if (!event.empty()) {
        OsMsgEventRecord record;
        memset(&record, 0, sizeof(record));
        strncpy(record.taskName, name_.c_str(), sizeof(record.taskName) - 1);
        record.eventId = MEDIA_CLI_EVENT_MEDIA;
        record.data = event.data();
        record.dataLen = static_cast<i32>(event.size());
        (void)OsMsgBroadcastEvent(&record, 1);
    }
    // A synchronous request without a set answer gets no reply at all.
    if (!answer || block->kind != OS_MSG_KIND_SYN_REQ) {
        return;
    }
    if (row.delayMs != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(row.delayMs));
    }
    (void)OsMsgSynSendResp(block, row.bytes.empty() ? nullptr : row.bytes.data(), static_cast<u32>(row.bytes.size()));
}

void ServerTask::SetEventAfter(u32 msgId, const std::string &eventData)
{
    std::lock_guard<std::mutex> lock(mutex_);
    events_[msgId] = eventData;
}

std::string Words(std::initializer_list<u32> words)
{
    // The words keep the machine's byte order: on a little-endian one, 5 becomes 05 00 00 00.
    std::string out;
    for (u32 w : words) {
        char b[4];
        memcpy(b, &w, sizeof(b));
        out.append(b, sizeof(b));
    }
    return out;
}

std::string EventData(u32 event, u32 textLen, const std::string &bytes)
{
    // textLen is taken as given, so it may differ from the size of bytes.
    return Words({ event, textLen }) + bytes;
}

}  // namespace mctest
