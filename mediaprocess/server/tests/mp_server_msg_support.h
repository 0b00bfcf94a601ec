// Requests to the server task "MediaProcTask" through the message system of
// the test process, their bodies and answers, and a task that watches the
// server's event.
#ifndef MP_SERVER_MSG_SUPPORT_H
#define MP_SERVER_MSG_SUPPORT_H

#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mediaprocess_msg.h"
#include "mediaprocess_server.h"
#include "os_msg.h"

namespace mp_test {

// The server task on a thread of its own, as the message task runs it.
inline void StartServerTask(const char *taskName = MP_SERVER_TASK_NAME)
{
    ASSERT_EQ(OS_MSG_OK, OsMsgRegTask(taskName, MP_TASK_QUEUE_DEPTH, MediaProcSrvMsgHandler));
    std::string name = taskName;
    std::thread([name] { (void)OsMsgTaskRoutineByName(name.c_str()); }).detach();
}

inline TagMsgBlock Block(u32 msgId, void *data, u32 len, const char *task = MP_SERVER_TASK_NAME)
{
    TagMsgBlock block;
    memset(&block, 0, sizeof(block));
    block.msgId = msgId;
    strcpy(block.recvProcName, MP_PROCESS_NAME);
    strcpy(block.recvTaskName, task);
    block.data = data;
    block.dataLen = len;
    return block;
}

struct Reply {
    u32 status = 0;
    std::string body;
};

inline Reply Send(u32 msgId, const std::string &body, const char *task = MP_SERVER_TASK_NAME,
                  u32 timeoutMs = 3000)
{
    TagMsgBlock block = Block(msgId, body.empty() ? nullptr : const_cast<char *>(body.data()),
                              static_cast<u32>(body.size()), task);
    TagMsgBlock *response = nullptr;
    Reply reply;
    reply.status = OsMsgSynSend(&block, &response, timeoutMs);
    if (response != nullptr) {
        if (response->data != nullptr) {
            reply.body.assign(static_cast<const char *>(response->data), response->dataLen);
        }
        (void)OsMsgSynRespFree(response);
    }
    return reply;
}

inline std::string U32s(std::initializer_list<u32> values)
{
    std::string out;
    for (u32 v : values) {
        out.append(reinterpret_cast<const char *>(&v), sizeof(v));
    }
    return out;
}

// The word at offset, 0xDEADBEEF when the body is too short.
inline u32 WordAt(const std::string &body, size_t offset)
{
    u32 v = 0xDEADBEEF;
    if (body.size() >= offset + 4) {
        memcpy(&v, body.data() + offset, 4);
    }
    return v;
}

// A task of this process subscribed to the server's event.
struct EventWatch {
    std::mutex mutex;
    std::vector<std::string> bodies;  // guarded by mutex
    std::atomic<int> count{0};
};
inline EventWatch g_watch;

inline u32 WatchHandler(TagMsgBlock *block)
{
    if (block->msgId == MP_EVENT_ID && block->data != nullptr) {
        std::lock_guard<std::mutex> lock(g_watch.mutex);
        g_watch.bodies.emplace_back(static_cast<const char *>(block->data), block->dataLen);
        g_watch.count++;
    }
    return 0;
}

// Starts the watching task and subscribes it to the server task's event.
inline void WatchEvents()
{
    static const char kWatchTask[] = "mpEventWatch";
    ASSERT_EQ(OS_MSG_OK, OsMsgRegTask(kWatchTask, 0, WatchHandler));
    std::thread([] { (void)OsMsgTaskRoutineByName(kWatchTask); }).detach();
    OsMsgSubscribeEntry entry;
    memset(&entry, 0, sizeof(entry));
    entry.eventId = MP_EVENT_ID;
    strcpy(entry.procName, MP_PROCESS_NAME);
    strcpy(entry.taskName, MP_SERVER_TASK_NAME);
    strcpy(entry.recvTaskName, kWatchTask);
    ASSERT_EQ(OS_MSG_OK, OsMsgSubscribeEvent(&entry, 1));
}

}  // namespace mp_test

#endif  // MP_SERVER_MSG_SUPPORT_H
