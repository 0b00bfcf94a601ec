// A stand-in for the media-control server's task in tests: task
// "MediaCtlSrvTask" of the test process (named "MediaCtlSrvPro") records
// every request it receives and answers synchronous ones from a table.
#ifndef MEDIA_SERVER_TASK_H
#define MEDIA_SERVER_TASK_H

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os_msg.h"

namespace mctest {

struct Request {
    u32 msgId = 0;
    u32 kind = 0;
    std::string payload;
    std::string recvTask;
};

struct Answer {
    std::string bytes;  // the reply's data; empty: a reply without data
    u32 delayMs = 0;    // the peer answers this late
};

// Registers taskName in the current process and runs its loop on a thread
// of its own until destroyed. Requests without a row get no answer. A
// request may be followed by a media event to the clients, as the server
// tells them what came of it (a started stream's encoder, for one).
class ServerTask {
public:
    explicit ServerTask(const char *taskName = "MediaCtlSrvTask");
    ~ServerTask();
    ServerTask(const ServerTask &) = delete;
    ServerTask &operator=(const ServerTask &) = delete;

    void SetAnswer(u32 msgId, const Answer &answer);
    // After each request of msgId: the media event data (EventData) broadcast.
    void SetEventAfter(u32 msgId, const std::string &eventData);
    void ClearAnswer(u32 msgId);
    std::vector<Request> Requests();
    // Waits (bounded) until at least n requests were recorded.
    bool WaitRequests(size_t n, int boundMs = 15000);

private:
    static u32 Handler(TagMsgBlock *block);
    void Handle(TagMsgBlock *block);

    const std::string name_;
    std::thread loop_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<u32, Answer> answers_;  // guarded by mutex_
    std::map<u32, std::string> events_;  // guarded by mutex_
    std::vector<Request> requests_;  // guarded by mutex_
};

// Little-endian u32 words as bytes.
std::string Words(std::initializer_list<u32> words);
// Event message data: u32 event id, u32 text length, the bytes.
std::string EventData(u32 event, u32 textLen, const std::string &bytes);

}  // namespace mctest

#endif  // MEDIA_SERVER_TASK_H
