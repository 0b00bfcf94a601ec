// What the AUDMAEC tests share: the task on its real loop in the test's
// "AUDIO_MAIN" child, recording tasks around it, the node queues, and the
// capture and reference nodes a test AUDAI and playback would post.
#ifndef AUD_APA_TEST_SUPPORT_H
#define AUD_APA_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "aud_apa.h"
#include "aud_apa_chn.h"
#include "aud_dev_cfg.h"
#include "aud_msg_id.h"
#include "aud_msg_test_support.h"
#include "auds_ctrl.h"
#include "auds_queue.h"
#include "nuvi_testing.h"
#include "os_msg.h"

namespace apatest {

using audmsgtest::EngineTask;
using audmsgtest::LogRecorder;

inline std::string Real(const std::string &path)
{
    char *real = realpath(path.c_str(), nullptr);
    std::string out = real != nullptr ? real : path;
    free(real);
    return out;
}

// The unknown-source fence: the task logs it once it has handled all before.
const char kFenceText[] = "[AudAPAMsgHandler]error msg. udwTaskID[11] uwMsgID[3700].";

class ApaTask {
public:
    // folder: the library folder the binding opens; amReact, when given,
    // runs on the test AUDAM's thread for each message it records.
    // items, when given, replace the two channels below.
    explicit ApaTask(const std::string &folder, EngineTask::React amReact = nullptr,
                     const std::vector<AudApaItem> &items = {})
    {
        EXPECT_EQ(0u, AudsInitSysQue());
        log_ = std::make_unique<LogRecorder>();
        EXPECT_EQ(0u, AudCtrlSetLibraryFolder(Real(folder).c_str()));
        AudApaCfgInfo *cfg = AudmGetApaCfgInfo();
        // Two mono 3A channels over mic_01 (slot 6), any line-in condition:
        // a normal one and the fence's.
        for (AudApaItem &it : items_) {
            it.echoId = AUD_APA_CAP_SLOT_MIC1;
            it.trs3a = AUD_APA_ANY_TRS3A;
            it.gainType = AUD_APA_CAP_SLOT_MIC1;
        }
        items_[1].fenceValid = 1;
        if (!items.empty()) {
            items_ = items;
        }
        cfg->items = items_.data();
        cfg->itemCount = static_cast<u32>(items_.size());
        // The 3A and codec work on this cpu: the 3A drives the auto-mixer.
        AudsCtrlTaskInfo ctrl = *AudsGetCtrlTaskInfo();
        ctrl.isCodecCpu = 1;
        ctrl.is3ACpu = 1;
        (void)AudSetCtrlTaskInfo(&ctrl, sizeof(ctrl));
        AudsSetTaskInitOk(AUD_TASK_AUDCTRL, 1);
        am_ = std::make_unique<EngineTask>("AUDAM", 0, true, std::move(amReact));
        ctrl_ = std::make_unique<EngineTask>("AUDCTRL");
        ai_ = std::make_unique<EngineTask>("AUDAI");
        ao_ = std::make_unique<EngineTask>("AUDAO");
        EXPECT_EQ(0u, OsMsgRegTask("AUDMAEC", 0, AudAPAMsgHandler));
        thread_ = std::thread([] { (void)AudApaTaskEntry(nullptr); });
        EXPECT_TRUE(nuvi::testing::WaitFor(
            [] { return __atomic_load_n(&AudsGetTaskInfo()->loopRun[AUD_TASK_AUDMAEC], __ATOMIC_ACQUIRE) != 0; }));
    }
    ~ApaTask()
    {
        (void)OsMsgUnregTask(nullptr, 0, "AUDMAEC");
        thread_.join();
        AudmGetApaCfgInfo()->items = nullptr;
        AudmGetApaCfgInfo()->itemCount = 0;
        am_.reset();
        ctrl_.reset();
        ai_.reset();
        ao_.reset();
        log_.reset();
        EXPECT_EQ(0u, AudsUnInitSysQue());
    }
    ApaTask(const ApaTask &) = delete;
    ApaTask &operator=(const ApaTask &) = delete;

    // Mono work while encoding, then the mic-status check the next frame
    // would run: the 3A instance exists after it when the library does.
    // keepMono false puts the task's work mode and encoding back (the next
    // frame's check then drops the channel).
    void OpenChannel(bool keepMono = true)
    {
        Fence();
        AudApaInfo &info = *AudsGetApaInfo();
        const u32 mode = info.WorkMode;
        const u8 encoding = info.isEncoding;
        info.WorkMode = 0;
        info.isEncoding = 1;
        AudApaCheckMicStatus(0);
        if (!keepMono) {
            info.WorkMode = mode;
            info.isEncoding = encoding;
        }
    }

    LogRecorder &Log() { return *log_; }
    EngineTask &Am() { return *am_; }
    EngineTask &Ctrl() { return *ctrl_; }
    EngineTask &Ai() { return *ai_; }

    // Sends msg from src, then the fence, and waits for both.
    void Send(u32 src, AudioMsg msg, bool withData = false)
    {
        ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, src, AUD_TASK_AUDMAEC, &msg, withData ? 1 : 0));
        Fence();
    }
    void Fence()
    {
        AudioMsg fence = audmsgtest::Plain(audmsgtest::kSentinelId);
        ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDTIMER, AUD_TASK_AUDMAEC, &fence, 0));
        fences_++;
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return log_->Matching(kFenceText).size() >= fences_; }));
    }

private:
    std::vector<AudApaItem> items_ = std::vector<AudApaItem>(2);
    std::unique_ptr<LogRecorder> log_;
    std::unique_ptr<EngineTask> am_, ctrl_, ai_, ao_;
    std::thread thread_;
    size_t fences_ = 0;
};

inline u8 *Data(AcmStQueHeader *node)
{
    return reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE;
}

// A capture frame as AUDAI posts it: mic in the first microphone slot.
inline void PostCapture(const i16 *mic)
{
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_RAW_MAEC_MIC_E, &err, __FILE__, __LINE__);
    ASSERT_NE(nullptr, node) << std::hex << err;
    i32 *slots = reinterpret_cast<i32 *>(Data(node));
    memset(slots, 0, AUD_APA_CAP_SLOTS * AUD_APA_SAMPLE_NUM * sizeof(i32));
    for (u32 i = 0; i < AUD_APA_SAMPLE_NUM; i++) {
        slots[AUD_APA_CAP_SLOT_MIC1 * AUD_APA_SAMPLE_NUM + i] = mic[i];
        slots[(AUD_APA_CAP_SLOT_MIC1 + 1) * AUD_APA_SAMPLE_NUM + i] = mic[i];
    }
    ASSERT_EQ(0u, AcmQuePostEx(AudsQueHandlePtr(), node, Q_MIC_MAEC_IN_F));
}

// An echo-reference node as the playback task posts it: the record's head
// (frame count, channels, samples, reserved), then the plane.
inline void PostReference(const i16 *ref)
{
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    ASSERT_NE(nullptr, node) << std::hex << err;
    const u32 head[AUD_APA_REF_HEAD_WORDS] = {0, 1, AUD_APA_SAMPLE_NUM, 0};
    memcpy(Data(node), head, sizeof(head));
    memcpy(Data(node) + sizeof(head), ref, AUD_APA_SAMPLE_NUM * sizeof(i16));
    ASSERT_EQ(0u, AcmQuePostEx(AudsQueHandlePtr(), node, Q_REF_DATA_3A_F));
}

// The frame AUDMAEC handed to AUDAM, taken off Q_APA_OUT_F.
inline std::vector<i16> TakeOutput()
{
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_APA_OUT_F, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return {};
    }
    const i16 *s = reinterpret_cast<const i16 *>(Data(node));
    std::vector<i16> out(s, s + node->samplesPerChannel);
    EXPECT_EQ(1u, node->channelNum);
    (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
    return out;
}

// One frame through the task from a test AUDAI: capture and reference in,
// 2808 sent, then waits for AUDAM's drive and takes the output.
inline std::vector<i16> RunFrame(ApaTask &task, const i16 *mic, const i16 *ref, size_t &driven)
{
    if (ref != nullptr) {
        PostReference(ref);
    }
    PostCapture(mic);
    AudioMsg msg = audmsgtest::Plain(MSG_AI_DATA);
    EXPECT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDAI, AUD_TASK_AUDMAEC, &msg, 0));
    driven++;
    EXPECT_TRUE(task.Am().WaitCount(driven));
    return TakeOutput();
}

}  // namespace apatest

#endif  // AUD_APA_TEST_SUPPORT_H
