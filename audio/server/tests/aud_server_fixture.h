// The control task "AUDIOCTRL" in the test's own message system, with a
// stand-in "AUDLAYER" task that keeps every message the server sends it.
#ifndef AUD_SERVER_FIXTURE_H
#define AUD_SERVER_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "aud_layer_mgr.h"
#include "aud_server_main.h"
#include "nuvi_testing.h"
#include "nuvi_testing_msg.h"
#include "os_msg.h"
#include "secbnd.h"

namespace audtest {

struct LayerGot {
    AudioMsg head;
    std::string data;
};

class LayerInbox {
public:
    static LayerInbox &Get()
    {
        static LayerInbox inbox;
        return inbox;
    }
    static u32 Handler(TagMsgBlock *block)
    {
        LayerGot got{};
        (void)AudSerParseOsMsgBlock(block, &got.head);
        if (block->dataLen != 0) {
            got.data.assign(static_cast<const char *>(block->data), block->dataLen);
        }
        std::lock_guard<std::mutex> lock(Get().mutex_);
        Get().got_.push_back(got);
        return 0;
    }
    std::vector<LayerGot> Snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return got_;
    }
    // The first message with that layer id from index from on, waiting (bounded).
    bool WaitFor(u32 layerMsgId, LayerGot *out, size_t from = 0)
    {
        return nuvi::testing::WaitFor([&] {
            std::vector<LayerGot> all = Snapshot();
            for (size_t i = from; i < all.size(); i++) {
                if (all[i].head.msgId == layerMsgId) {
                    *out = all[i];
                    return true;
                }
            }
            return false;
        });
    }
    size_t Size() { return Snapshot().size(); }
    size_t Count(u32 layerMsgId)
    {
        size_t n = 0;
        for (const LayerGot &got : Snapshot()) {
            n += got.head.msgId == layerMsgId ? 1 : 0;
        }
        return n;
    }
    // The n-th message (from 1) with that layer id, waiting (bounded).
    bool WaitNth(u32 layerMsgId, size_t n, LayerGot *out)
    {
        return nuvi::testing::WaitFor([&] {
            size_t seen = 0;
            for (const LayerGot &got : Snapshot()) {
                if (got.head.msgId == layerMsgId && ++seen == n) {
                    *out = got;
                    return true;
                }
            }
            return false;
        });
    }

private:
    std::mutex mutex_;
    std::vector<LayerGot> got_;
};

// One message from a sender task to "AUDIOCTRL".
inline u32 SendToCtrl(u32 fromTask, u32 msgId, u64 p1, u64 p2, const void *data = nullptr, u32 len = 0)
{
    AudioMsg msg{};
    msg.taskId = fromTask;
    msg.msgId = static_cast<u16>(msgId);
    if (data != nullptr) {
        msg.sdwParam1 = static_cast<u64>(reinterpret_cast<uintptr_t>(data));
        msg.sdwParam2 = len;
    } else {
        msg.sdwParam1 = p1;
        msg.sdwParam2 = p2;
    }
    return AudSerAsynTransferMasterMsg(AUD_SERVER_CPU_ID, fromTask, AUD_TASK_AUDIOCTRL, &msg, data != nullptr ? 1u : 0u);
}


// Connect requests sent to a running layer so far, each answered by one ack.
inline size_t &AcksExpected()
{
    static size_t n = 0;
    return n;
}

inline u32 Connect(const char *procName, u32 cpuId = 0)
{
    AcksExpected()++;
    AudLayerConnectData req{};
    req.cpuId = cpuId;
    (void)strncpy_s(req.procName, sizeof(req.procName), procName, sizeof(req.procName) - 1);
    return SendToCtrl(AUD_TASK_AUDLAYER, MSG_LAYER_CONNECT, 0, 0, &req, sizeof(req));
}

// Connects and waits for the answer, which also shows that the control task
// has taken every message sent before.
inline LayerGot ConnectAndWait(const char *procName = AUD_SERVER_PROC_NAME, u32 cpuId = 0)
{
    EXPECT_EQ(0u, Connect(procName, cpuId));
    LayerGot ack{};
    EXPECT_TRUE(LayerInbox::Get().WaitNth(AUD_LYAER_E_MSG_CONNECT_ACK, AcksExpected(), &ack)) << procName;
    return ack;
}

inline u32 Subscribe(u32 session, u32 kind, u32 enable)
{
    const u32 req[3] = { session, kind, enable };
    return SendToCtrl(AUD_TASK_AUDLAYER, MSG_LAYER_SUBSCRIBE_EVENT, 0, 0, req, sizeof(req));
}

// The control task and the stand-in layer, both in this process "AUDIO_MAIN";
// the in-process message system hands the layer every message addressed to
// an "AUDLAYER", whatever process name the layer gave.
class ServerTasks {
public:
    ServerTasks()
    {
        EXPECT_EQ(0u, OsMsgInit(AUD_SERVER_PROC_NAME));
        EXPECT_EQ(0u, AudmCtrlInitLayerEventManage());
        layer_ = std::make_unique<nuvi::testing::TaskLoop>("AUDLAYER", &LayerInbox::Handler);
        ctrl_ = std::make_unique<nuvi::testing::TaskLoop>(AUD_CTRL_TASK_NAME, &AudioCtrlMsgHandler, AUD_CTRL_DEPTH);
    }
    // The layer process goes away (its task with it) and comes back.
    void StopLayer() { layer_.reset(); }
    void StartLayer()
    {
        layer_ = std::make_unique<nuvi::testing::TaskLoop>("AUDLAYER", &LayerInbox::Handler);
    }

private:
    std::unique_ptr<nuvi::testing::TaskLoop> layer_;
    std::unique_ptr<nuvi::testing::TaskLoop> ctrl_;
};

}  // namespace audtest

#endif  // AUD_SERVER_FIXTURE_H
