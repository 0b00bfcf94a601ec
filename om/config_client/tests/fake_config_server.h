// A stand-in for the configuration server task: the test process takes the
// logical process name "omconfig" and registers "MSG_TASK" itself; the fake
// records every request (payload unwrapped as the server would) and answers
// synchronous ones through a replaceable responder.
#ifndef FAKE_CONFIG_SERVER_H
#define FAKE_CONFIG_SERVER_H

#include <unistd.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_om_config.h"
#include "nuvi_testing.h"
#include "nuvi_testing_msg.h"

namespace config_test {

struct Seen {
    u32 msgId;
    u32 kind;
    u32 flag;
    std::string recvProc;
    std::string recvTask;
    std::string sendTask;
    std::string data; // unwrapped payload
};

// Answers a synchronous request; returns false to leave it unanswered.
using Responder = std::function<void(TagMsgBlock *, const Seen &)>;

inline void AnswerBytes(TagMsgBlock *b, const std::string &bytes)
{
    u32 st = 0;
    ResMsg(b, const_cast<char *>(bytes.data()), static_cast<u32>(bytes.size()), &st);
}
inline void AnswerEmpty(TagMsgBlock *b)
{
    OsMsgSynSendResp(b, nullptr, 0);
}
inline void AnswerStatus(TagMsgBlock *b, u32 status)
{
    AnswerBytes(b, std::string(reinterpret_cast<const char *>(&status), sizeof(status)));
}
inline std::string WithNul(const std::string &s)
{
    return s + '\0';
}

class FakeServer {
public:
    // Nothing is sent to the task before the constructor returns.
    FakeServer() : task_(NUVI_OM_CONFIG_SERVER_TASK, Handle) { instance_ = this; }
    FakeServer(const FakeServer &) = delete;
    FakeServer &operator=(const FakeServer &) = delete;

    void Respond(Responder r)
    {
        std::lock_guard<std::mutex> lock(m_);
        responder_ = std::move(r);
    }
    std::vector<Seen> WithId(u32 id)
    {
        std::lock_guard<std::mutex> lock(m_);
        std::vector<Seen> out;
        for (const Seen &s : seen_) {
            if (s.msgId == id) {
                out.push_back(s);
            }
        }
        return out;
    }
    bool WaitCount(u32 id, size_t count)
    {
        return nuvi::testing::WaitFor([&] { return WithId(id).size() >= count; });
    }

private:
    static u32 Handle(TagMsgBlock *b)
    {
        FakeServer &s = *instance_;
        OsShmInfo shm{};
        std::string data;
        if (GetMsgData(b, &shm) == 0 && shm.address != nullptr) {
            data.assign(static_cast<const char *>(shm.address), shm.size);
        }
        FreeMsgData(&shm);
        Seen seen{ b->msgId, b->kind, b->flag, b->recvProcName, b->recvTaskName, b->sendTaskName, data };
        Responder r;
        {
            std::lock_guard<std::mutex> lock(s.m_);
            s.seen_.push_back(seen);
            r = s.responder_;
        }
        if (b->kind == OS_MSG_KIND_SYN_REQ) {
            if (r) {
                r(b, seen);
            } else {
                AnswerEmpty(b);
            }
        }
        return 0;
    }

    static inline FakeServer *instance_ = nullptr;
    std::mutex m_;
    std::vector<Seen> seen_;
    Responder responder_;
    nuvi::testing::TaskLoop task_; // last: its loop stops before the members above go
};

// Runs body in a forked child that is process "omconfig" with the fake
// server task; the message system and the client state are per process.
template <typename Body> void InChild(Body body)
{
    nuvi::testing::ExpectChildPasses([&] {
        alarm(120);
        ASSERT_EQ(0u, OsMsgInit(NUVI_OM_CONFIG_SERVER_PROC));
        FakeServer server;
        body(server);
    });
}

} // namespace config_test

#endif // FAKE_CONFIG_SERVER_H
