// What the engine interface's tests share: a recorder of one request's
// completion calls and a request builder.
#ifndef NAE_TEST_SUPPORT_H
#define NAE_TEST_SUPPORT_H

#include <mutex>
#include <string>
#include <vector>

#include "aud_msg_test_support.h"
#include "nae_ctrl.h"

namespace naetest {

struct DoneCall {
    u32 value;
    u32 result;
    bool hasData;
    std::string data;
    i32 dataLen;
};

// The completion of the requests it builds; records every call.
class DoneRecorder {
public:
    NAEControlInfo Request(u32 cmd, u32 subCmd = 0, i32 arg1 = 0, i32 arg2 = 0)
    {
        NAEControlInfo info{};
        info.cmd = cmd;
        info.subCmd = subCmd;
        info.arg1 = arg1;
        info.arg2 = arg2;
        info.context = this;
        info.done = &DoneRecorder::Done;
        return info;
    }
    // A request carrying text as its extArgs, at its length.
    NAEControlInfo WithText(u32 cmd, u32 subCmd, const std::string &text)
    {
        NAEControlInfo info = Request(cmd, subCmd);
        info.extArgs = const_cast<char *>(text.data());
        info.extLen = static_cast<i32>(text.size());
        return info;
    }
    std::vector<DoneCall> Calls() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }

private:
    static void Done(void *context, u32 value, u32 result, const void *data, i32 dataLen)
    {
        auto *self = static_cast<DoneRecorder *>(context);
        DoneCall call{value, result, data != nullptr, "", dataLen};
        if (data != nullptr && dataLen > 0) {
            call.data.assign(static_cast<const char *>(data), static_cast<size_t>(dataLen));
        }
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->calls_.push_back(call);
    }

    mutable std::mutex mutex_;
    std::vector<DoneCall> calls_;
};

// The messages of one task since the last call: what arrived before a
// sentinel sent now, without the sentinels.
class NewMessages {
public:
    explicit NewMessages(audmsgtest::EngineTask &task) : task_(task) {}
    std::vector<audmsgtest::Got> Take()
    {
        (void)task_.Drain();
        std::vector<audmsgtest::Got> fresh;
        std::vector<audmsgtest::Got> all = task_.All();
        for (size_t i = seen_; i < all.size(); i++) {
            if (all[i].msg.msgId != audmsgtest::kSentinelId) {
                fresh.push_back(all[i]);
            }
        }
        seen_ = all.size();
        return fresh;
    }

private:
    audmsgtest::EngineTask &task_;
    size_t seen_ = 0;
};

}  // namespace naetest

#endif  // NAE_TEST_SUPPORT_H
