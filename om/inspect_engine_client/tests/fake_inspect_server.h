// A stand-in for the inspection server task: the test process takes the
// logical process name "ominspect" and registers "iom_srv_task" itself; the
// fake records every message and answers synchronous ones as told.
#ifndef FAKE_INSPECT_SERVER_H
#define FAKE_INSPECT_SERVER_H

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "nuvi_testing_msg.h"
#include "om_inspect_protocol.h"
#include "os_msg.h"

namespace inspect_test {

struct Seen {
    u32 msgId;
    u32 kind;
    u32 flag;
    u32 option;
    std::string clientName; // header bytes 140..155
    std::string data;
};

enum class Answer { Data, Empty, None };

class FakeServer {
public:
    // Nothing is sent to the task before the constructor returns.
    FakeServer() : task_(INSPECT_SERVER_TASK_NAME, Handle) { instance_ = this; }
    FakeServer(const FakeServer &) = delete;
    FakeServer &operator=(const FakeServer &) = delete;

    // What every synchronous request is answered with.
    void SetAnswer(Answer mode, const std::string &data = std::string())
    {
        std::lock_guard<std::mutex> lock(m_);
        mode_ = mode;
        answer_ = data;
    }
    template <typename T> void SetAnswerValue(const T &value)
    {
        SetAnswer(Answer::Data, std::string(reinterpret_cast<const char *>(&value), sizeof(value)));
    }
    std::vector<Seen> Messages()
    {
        std::lock_guard<std::mutex> lock(m_);
        return seen_;
    }
    std::vector<Seen> WithId(u32 id)
    {
        std::vector<Seen> out;
        for (const Seen &s : Messages()) {
            if (s.msgId == id) {
                out.push_back(s);
            }
        }
        return out;
    }
    // Asynchronous messages arrive later; waits until count of them are in.
    bool WaitCount(u32 id, size_t count)
    {
        return nuvi::testing::WaitFor([&] { return WithId(id).size() >= count; });
    }

private:
    static u32 Handle(TagMsgBlock *b)
    {
        FakeServer &s = *instance_;
        Answer mode;
        std::string answer;
        {
            std::lock_guard<std::mutex> lock(s.m_);
            const char *name = reinterpret_cast<const char *>(b) + INSPECT_MSG_CLIENT_NAME_OFFSET;
            Seen seen{ b->msgId, b->kind, b->flag, b->option, std::string(name, strnlen(name, INSPECT_MSG_CLIENT_NAME_LEN)),
                       b->data != nullptr ? std::string(static_cast<const char *>(b->data), b->dataLen) : "" };
            s.seen_.push_back(seen);
            mode = s.mode_;
            answer = s.answer_;
        }
        if (b->kind == OS_MSG_KIND_SYN_REQ && mode != Answer::None) {
            if (mode == Answer::Empty) {
                OsMsgSynSendResp(b, nullptr, 0);
            } else {
                OsMsgSynSendResp(b, answer.data(), static_cast<u32>(answer.size()));
            }
        }
        return 0;
    }

    static inline FakeServer *instance_ = nullptr;
    std::mutex m_;
    std::vector<Seen> seen_;
    Answer mode_ = Answer::Empty;
    std::string answer_;
    nuvi::testing::TaskLoop task_; // last: its loop stops before the members above go
};

// Runs body in a forked child that is process "ominspect" with the fake
// server task; the client state is process-wide, so each case needs its own.
template <typename Body> void InChild(Body body)
{
    nuvi::testing::ExpectChildPasses([&] {
        alarm(120);
        ASSERT_EQ(0u, OsMsgInit(INSPECT_SERVER_PROC_NAME));
        FakeServer server;
        body(server);
    });
}

} // namespace inspect_test

#endif // FAKE_INSPECT_SERVER_H
