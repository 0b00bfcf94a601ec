// A small scripted "AUDIOCTRL" task for the client tests: it records every
// message it receives, answers the layer's find-master and connect requests,
// echoes heartbeats unless told to stay silent and answers synchronous
// requests from a queue of scripted replies.
#ifndef AUD_SERVER_SCRIPT_H
#define AUD_SERVER_SCRIPT_H

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "aud_layer_internal.h"
#include "nuvi_testing_msg.h"
#include "os_timer.h"

namespace aud_api_test {

using Bytes = std::vector<u8>;

struct Received {
    AudioMsg head;
    Bytes data;
    bool sync;
    char sendTask[OS_MSG_NAME_LEN];
};

class ScriptedServer {
public:
    ScriptedServer()
    {
        instance_ = this;
        loop_ = std::make_unique<nuvi::testing::TaskLoop>("AUDIOCTRL", &ScriptedServer::Handle);
    }
    ~ScriptedServer()
    {
        loop_.reset();
        instance_ = nullptr;
    }

    // Silencing forgets what came before in the same step, so every
    // heartbeat recorded afterwards went unanswered.
    void SetSilent(bool silent)
    {
        std::lock_guard<std::mutex> lock(mu_);
        silent_ = silent;
        if (silent) {
            got_.clear();
        }
    }
    void SetAnswerConnect(bool answer)
    {
        std::lock_guard<std::mutex> lock(mu_);
        answerConnect_ = answer;
    }
    void SetSessionId(u32 sid)
    {
        std::lock_guard<std::mutex> lock(mu_);
        sid_ = sid;
    }
    // Replies to the next synchronous requests, in order; an empty queue
    // answers 4 zero bytes.
    void QueueReply(Bytes reply)
    {
        std::lock_guard<std::mutex> lock(mu_);
        replies_.push_back(std::move(reply));
    }

    std::vector<Received> Messages()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return got_;
    }
    size_t Count(u16 msgId)
    {
        std::lock_guard<std::mutex> lock(mu_);
        size_t n = 0;
        for (const Received &r : got_) {
            n += r.head.msgId == msgId ? 1 : 0;
        }
        return n;
    }
    // For a WaitFor predicate, which runs under the lock.
    size_t CountUnlocked(u16 msgId) const
    {
        size_t n = 0;
        for (const Received &r : got_) {
            n += r.head.msgId == msgId ? 1 : 0;
        }
        return n;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mu_);
        got_.clear();
    }
    // Waits (bounded) until pred holds over the received messages; tick,
    // when given, runs between checks.
    bool WaitFor(const std::function<bool(const std::vector<Received> &)> &pred,
                 std::chrono::milliseconds limit = std::chrono::seconds(20),
                 const std::function<void()> &tick = nullptr)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        std::unique_lock<std::mutex> lock(mu_);
        while (!pred(got_)) {
            if (std::chrono::steady_clock::now() >= end) {
                return false;
            }
            if (tick) {
                lock.unlock();
                tick();
                lock.lock();
                (void)cv_.wait_for(lock, std::chrono::milliseconds(5));
            } else {
                (void)cv_.wait_for(lock, std::chrono::milliseconds(50));
            }
        }
        return true;
    }

    // A message of the server to the layer of this process.
    static u32 ToLayer(u16 id, u16 sub, u64 p1, u64 p2, const void *data = nullptr, u32 len = 0)
    {
        char proc[OS_MSG_NAME_LEN] = {};
        (void)OsMsgGetProcName(proc, sizeof(proc));
        AudioMsg msg = {kAudTaskMctrl, id, sub, p1, p2};
        if (data != nullptr) {
            msg.sdwParam1 = reinterpret_cast<uintptr_t>(data);
            msg.sdwParam2 = len;
            return AudApiAsynTransferLayerMsg(0, proc, kAudTaskMctrl, &msg, 1);
        }
        return AudApiAsynTransferLayerMsg(0, proc, kAudTaskMctrl, &msg, 0);
    }

private:
    static u32 Handle(TagMsgBlock *block) { return instance_->OnMessage(block); }

    u32 OnMessage(TagMsgBlock *block)
    {
        Received r{};
        (void)AudApiParseMsgBlock(block, &r.head);
        if (block->dataLen != 0 && block->data != nullptr) {
            const u8 *p = static_cast<const u8 *>(block->data);
            r.data.assign(p, p + block->dataLen);
        }
        r.sync = block->kind == OS_MSG_KIND_SYN_REQ;
        (void)memcpy(r.sendTask, block->sendTaskName, OS_MSG_NAME_LEN);
        bool silent;
        bool answerConnect;
        u32 sid;
        Bytes reply(4, 0);
        {
            std::lock_guard<std::mutex> lock(mu_);
            silent = silent_;
            answerConnect = answerConnect_;
            sid = sid_;
            if (r.sync && !replies_.empty()) {
                reply = replies_.front();
                replies_.pop_front();
            }
            got_.push_back(r);
        }
        cv_.notify_all();
        if (r.sync) {
            (void)OsMsgSynSendResp(block, reply.empty() ? nullptr : reply.data(), static_cast<u32>(reply.size()));
            return 0;
        }
        if (silent) {
            return 0;
        }
        if (r.head.msgId == kMsgLayerWhoisMaster) {
            u8 iam[20] = {};
            (void)ToLayer(kLayerMsgIamMaster, 0, 0, 0, iam, sizeof(iam));
        } else if (r.head.msgId == kMsgLayerConnect && answerConnect) {
            (void)ToLayer(kLayerMsgConnectAck, 0, sid, 0);
        } else if (r.head.msgId == kMsgLayerHeartbeat) {
            (void)ToLayer(kLayerMsgHeartbeat, 0, r.head.sdwParam1, 0);
        }
        return 0;
    }

    static inline ScriptedServer *instance_ = nullptr;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Received> got_;
    std::deque<Bytes> replies_;
    bool silent_ = false;
    bool answerConnect_ = true;
    u32 sid_ = 3;
    std::unique_ptr<nuvi::testing::TaskLoop> loop_;
};

// The message system of a client process and the timer manager, once per program.
class ClientEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(0u, OsMsgInit("MCServer"));
        ASSERT_EQ(0, OsTmrManagerInit(0, 10000, 0));
    }
};

}  // namespace aud_api_test

#endif  // AUD_SERVER_SCRIPT_H
