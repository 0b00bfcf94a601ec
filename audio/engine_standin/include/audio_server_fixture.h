// The audio server's control task "AUDIOCTRL" in the test's own process,
// for tests of audio callers that use the real audio client: the server's
// engine bridge loads the engine stand-in from beside the server, the
// layer table is set up, the server counts as initialised and takes the
// engine's events, as its task entry would leave it (without the log and
// configuration clients). The client layer of the process finds it on its
// 500 ms timer, so the timer manager is started here too. Every message
// the control task takes is kept (id and data) before it handles it.
//
// StartWithoutEngine() answers in the control task's place as the server
// does on a machine without an audio engine (the server's own test boots it
// so): every synchronous request gets the status answer AUD_ERR_NO_ENGINE
// at once, everything else is dropped.
//
// The test program links libnuvi_audio, the client and
// nuvi_audio_engine_standin_folder (so its libnuvi_audio.so is the copy
// beside the stand-in); it adds the audio server's folder to its include path.
#ifndef AUDIO_SERVER_FIXTURE_H
#define AUDIO_SERVER_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "aud_engine_bridge_internal.h"
#include "aud_layer_mgr.h"
#include "aud_server_main.h"
#include "nuvi_audio_engine_standin.h"
#include "nuvi_testing.h"
#include "nuvi_testing_msg.h"
#include "os_timer.h"

namespace nuvi {
namespace testing {

// One message the control task took.
struct AudioServerGot {
    u16 msgId;
    std::string data;
};

class AudioServerInProcess {
public:
    AudioServerInProcess() : engine_(AudioEngineStandinPath())
    {
        instance_ = this;
        EXPECT_TRUE(engine_.ok()) << engine_.error();
        if (engine_.ok()) {
            engine_.Reset();
        }
        (void)OsTmrManagerInit(0, 10000, 0);  // an earlier start keeps its tick
        EXPECT_EQ(0u, AudmCtrlInitLayerEventManage());
        AudSetServerInitStatus(1);
        EXPECT_EQ(0, NAESubscribe(AudioOnNAEEvent, nullptr));
        Start();
    }
    ~AudioServerInProcess()
    {
        ctrl_.reset();
        instance_ = nullptr;
    }
    AudioServerInProcess(const AudioServerInProcess &) = delete;
    AudioServerInProcess &operator=(const AudioServerInProcess &) = delete;

    // The server goes away (sends to it fail) and comes back.
    void Stop() { ctrl_.reset(); }
    void Start()
    {
        ctrl_.reset();
        handler_ = AudioCtrlMsgHandler;
        ctrl_ = std::make_unique<TaskLoop>(AUD_CTRL_TASK_NAME, &Handle, AUD_CTRL_DEPTH);
    }
    // The answers of a server without an audio engine, until Start().
    void StartWithoutEngine()
    {
        ctrl_.reset();
        handler_ = AnswerWithoutEngine;
        ctrl_ = std::make_unique<TaskLoop>(AUD_CTRL_TASK_NAME, &Handle, AUD_CTRL_DEPTH);
    }

    // The data of every message with this id the control task took so far, in order.
    std::vector<std::string> Got(u16 msgId)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> data;
        for (const AudioServerGot &got : got_) {
            if (got.msgId == msgId) {
                data.push_back(got.data);
            }
        }
        return data;
    }
    // Waits (bounded) until count messages with this id arrived.
    bool WaitForGot(u16 msgId, size_t count)
    {
        return WaitFor([&] { return Got(msgId).size() >= count; });
    }

    AudioEngineStandin &Engine() { return engine_; }

    // The extArgs of every NAEControl call with this engine id so far, in order.
    std::vector<std::string> ControlExts(u32 cmd)
    {
        std::vector<std::string> exts;
        if (!engine_.ok()) {
            return exts;
        }
        const std::string prefix = "NAEControl cmd=" + std::to_string(cmd) + " ";
        u32 index = 0;
        for (u32 i = 0; i < engine_.CallCount(); i++) {
            const std::string line = engine_.Line(i);
            if (line.rfind("NAEControl ", 0) != 0) {
                continue;
            }
            if (line.rfind(prefix, 0) == 0) {
                char buf[1024];
                const i32 len = engine_.ControlExt(index, buf, sizeof(buf));
                exts.push_back(len > 0 ? std::string(buf, static_cast<size_t>(len)) : std::string());
            }
            index++;
        }
        return exts;
    }
    // Waits (bounded) until count NAEControl calls with this engine id arrived.
    bool WaitForControls(u32 cmd, size_t count)
    {
        return WaitFor([&] { return ControlExts(cmd).size() >= count; });
    }

private:
    static u32 AnswerWithoutEngine(TagMsgBlock *block)
    {
        if (block->kind == OS_MSG_KIND_SYN_REQ) {
            const AudStatusAnswer answer = {AUD_STATUS_ANSWER_MARK, AUD_ERR_NO_ENGINE, block->msgId, 0};
            (void)OsMsgSynSendResp(block, &answer, sizeof(answer));
        }
        return 0;
    }
    static u32 Handle(TagMsgBlock *block)
    {
        AudioMsg head{};
        if (block != nullptr && AudSerParseOsMsgBlock(block, &head) == 0) {
            AudioServerGot got{head.msgId, std::string()};
            if (block->data != nullptr && block->dataLen != 0) {
                got.data.assign(static_cast<const char *>(block->data), block->dataLen);
            }
            std::lock_guard<std::mutex> lock(instance_->mutex_);
            instance_->got_.push_back(got);
        }
        return instance_->handler_(block);
    }

    static inline AudioServerInProcess *instance_ = nullptr;
    u32 (*handler_)(TagMsgBlock *) = AudioCtrlMsgHandler;  // changed only while no loop runs
    AudioEngineStandin engine_;
    std::mutex mutex_;
    std::vector<AudioServerGot> got_;  // guarded by mutex_
    std::unique_ptr<TaskLoop> ctrl_;
};

}  // namespace testing
}  // namespace nuvi

#endif  // AUDIO_SERVER_FIXTURE_H
