// The microphone-array control against the real input HAL library (loaded
// from the build's library folder, its microphone commands answering), the
// real node queues and recording engine tasks AUDCTRL, AUDMCTRL and
// AUDMONIT. The test plays the microphone: it writes its command frames
// into the capture buffer's lane and reads the engine's frames out of the
// playback buffer's down-slot. Every case runs in a forked "AUDIO_MAIN".
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "aud_hal_ai.h"
#include "aud_log.h"
#include "aud_msg_test_support.h"
#include "auds_aitask_info.h"
#include "auds_mic_array.h"
#include "auds_queue.h"
#include "nuvi_testing.h"

namespace {

using audmsgtest::EngineTask;
using audmsgtest::Got;
using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;
using Frame = std::array<u8, AUD_MIC_FRAME_LEN>;

constexpr u32 kStride = 16;
constexpr u32 kLane = 3;
constexpr u32 kLinkByte = 1;
constexpr u32 kKeyByte = 2;
constexpr u32 kUpSlot[3] = {0, 1, 2};
constexpr u32 kDownSlot[3] = {0, 1, 2};
constexpr u32 kFlagPos[] = {8, 13, 66, 69};

u8 Xor(const Frame &f)
{
    u8 x = 0;
    for (u32 i = 0; i < AUD_MIC_FRAME_XOR_POS; i++) {
        x ^= f[i];
    }
    return x;
}

// What a microphone sends when it has nothing to say.
Frame Idle()
{
    Frame f{};
    for (u32 i = 0; i < AUD_MIC_FRAME_HEAD_LEN; i++) {
        f[i] = AUD_MIC_FRAME_HEAD;
    }
    for (u32 i = AUD_MIC_FRAME_FILL_FIRST; i < AUD_MIC_FRAME_XOR_POS; i++) {
        f[i] = AUD_MIC_FRAME_FILL;
    }
    f[AUD_MIC_FRAME_XOR_POS] = Xor(f);
    return f;
}

// The microphone's answer to a command frame: the same frame with bit 0 of
// its flag set.
Frame AckOf(Frame f)
{
    for (u32 pos : kFlagPos) {
        if (f[pos] != 0) {
            f[pos] |= 1;
            break;
        }
    }
    f[AUD_MIC_FRAME_XOR_POS] = Xor(f);
    return f;
}

// The input HAL library as the capture task binds it: its command entry in
// the capture record, the microphone-array post as its postMicCmdFunc.
class Hal {
public:
    Hal()
    {
        const std::string path = nuvi::testing::BuildLibDir() + "/libnuvi_audio_halai.so";
        lib_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(nullptr, lib_) << dlerror();
        if (lib_ == nullptr) {
            return;
        }
        auto cmd = reinterpret_cast<AudAiHalCmdFn>(dlsym(lib_, "AIAdaptCMDControl"));
        auto reg = reinterpret_cast<u32 (*)(const AudAiCallbackFuncs *)>(dlsym(lib_, "AiAdaptRegCallBackFunc"));
        EXPECT_NE(nullptr, cmd);
        EXPECT_NE(nullptr, reg);
        AudAiCallbackFuncs table{};
        table.postMicCmdFunc = AudMicPostCmd;
        table.logFunc = AudsHalAILog;
        EXPECT_EQ(0u, reg(&table));
        g_stAIProInfo.aiAdaptCMDControlFunc = cmd;
    }
    ~Hal()
    {
        g_stAIProInfo.aiAdaptCMDControlFunc = nullptr;
        if (lib_ != nullptr) {
            dlclose(lib_);
        }
    }
    Hal(const Hal &) = delete;
    Hal &operator=(const Hal &) = delete;

private:
    void *lib_ = nullptr;
};

void FillTermRecord(AudMicTermAdptCtrl *rec)
{
    rec->bArrayEnable = 1;
    rec->ulMicNum = 3;
    rec->ulAiSampleStride = kStride;
    rec->ulAoSampleStride = kStride;
    rec->ulByteLane = kLane;
    for (u32 m = 0; m < 3; m++) {
        rec->slot[m].upSlot = kUpSlot[m];
        rec->slot[m].downSlot = kDownSlot[m];
        rec->linkBits[m][0] = kLinkByte;
        rec->linkBits[m][1] = 0;
        rec->linkBits[m][2] = 3;
    }
    rec->keyBit[0] = kKeyByte;
    rec->keyBit[1] = 0;
    rec->keyBit[2] = 1;
}

// The engine side (queues, log, tasks, HAL, module) and the microphones'
// side of the stream.
class MicRig {
public:
    MicRig()
    {
        EXPECT_EQ(0u, AudsInitSysQue());
        AudsSetTraceOn(AUD_TRACE_INFO, 1);
        for (u32 level = 0; level < AUD_MIC_TRACE_LEVELS; level++) {
            AudsSetMicTraceSwitch(level, 1);
        }
        log_ = std::make_unique<LogRecorder>();
        ctrl_ = std::make_unique<EngineTask>("AUDCTRL");
        master_ = std::make_unique<EngineTask>("AUDMCTRL");
        monit_ = std::make_unique<EngineTask>("AUDMONIT");
        hal_ = std::make_unique<Hal>();
        FillTermRecord(AudGetMicCtrlPtr());
        EXPECT_EQ(AUD_MIC_OK, AudMic_AdaptTermInit());
        EXPECT_EQ(AUD_MIC_OK, AudMicInit());
        ai_.assign(AUD_MIC_AI_BUF_BYTES, 0);
        ao_.assign(AUD_MIC_AO_BUF_BYTES, 0);
    }
    ~MicRig()
    {
        hal_.reset();
        monit_.reset();
        master_.reset();
        ctrl_.reset();
        log_.reset();
        EXPECT_EQ(0u, AudsUnInitSysQue());
    }
    MicRig(const MicRig &) = delete;
    MicRig &operator=(const MicRig &) = delete;

    LogRecorder &Log() { return *log_; }
    EngineTask &Ctrl() { return *ctrl_; }
    EngineTask &Master() { return *master_; }
    EngineTask &Monit() { return *monit_; }

    void Plug(u32 mic, bool on) { linked_[mic] = on; }
    void Key(u32 mic, u8 on) { key_[mic] = on; }

    // One capture frame carrying frame for mic (the others idle).
    u32 Receive(u32 mic, const Frame &frame)
    {
        std::fill(ai_.begin(), ai_.end(), 0);
        const Frame idle = Idle();
        for (u32 m = 0; m < 3; m++) {
            const Frame &f = m == mic ? frame : idle;
            for (u32 i = 0; i < AUD_MIC_FRAME_LEN; i++) {
                ai_[(i * kStride + kUpSlot[m]) * 4 + kLane] = f[i];
            }
            ai_[kUpSlot[m] * 4 + kLinkByte] = static_cast<u8>(linked_[m] ? m + 1 : 0);
            ai_[kUpSlot[m] * 4 + kKeyByte] = key_[m];
        }
        return AudMicRcvCmdFromAllMic(ai_.data(), nullptr);
    }

    // One playback frame; the command frame in mic's down-slot (all zero
    // when nothing was sent).
    Frame Send(u32 mic)
    {
        std::fill(ao_.begin(), ao_.end(), 0);
        (void)AudMicSendCmd2AllMic(ao_.data());
        Frame f{};
        for (u32 i = 0; i < AUD_MIC_FRAME_LEN; i++) {
            const u32 off = (i * AUD_MIC_AO_SLOT_STRIDE + kDownSlot[mic]) * 4 + kLane;
            EXPECT_EQ(mic == 0 ? 1 : 17, ao_[off]) << "marker of sample " << i;
            f[i] = ao_[off + 1];
        }
        return f;
    }

    AudMicCtrlInfo CtrlInfo(u32 mic)
    {
        AudMicCtrlInfo info{};
        EXPECT_EQ(AUD_MIC_OK, AudMicGetMicCtrl(mic, &info, sizeof(info)));
        return info;
    }

    // Receive sync with idle frames, then the send sync, the microphone
    // answering every frame the engine sends.
    void SyncBothWays(u32 mic)
    {
        Plug(mic, true);
        for (u32 i = 0; i < AUD_MIC_UP_SYNC_FRAMES; i++) {
            (void)Receive(mic, Idle());
        }
        ASSERT_EQ(1u, CtrlInfo(mic).bRcvSyncOk);
        for (u32 round = 0; round < 4 * AUD_MIC_DOWN_SYNC_FRAMES && CtrlInfo(mic).bSendSyncOk == 0; round++) {
            const Frame sent = Send(mic);
            (void)Receive(mic, sent[0] == AUD_MIC_FRAME_HEAD ? AckOf(sent) : Idle());
        }
        ASSERT_EQ(1u, CtrlInfo(mic).bSendSyncOk);
    }

    // Answers whatever the engine sends until nothing more is sent.
    void AnswerAll(u32 mic)
    {
        for (u32 round = 0; round < 16; round++) {
            const Frame sent = Send(mic);
            if (sent[0] != AUD_MIC_FRAME_HEAD) {
                return;
            }
            (void)Receive(mic, AckOf(sent));
        }
    }

    // What reached task since the last call for it (the sentinels left out).
    std::vector<Got> Fresh(EngineTask &task)
    {
        (void)task.Drain();
        const std::vector<Got> all = task.All();
        size_t &seen = seen_[&task];
        std::vector<Got> out;
        for (size_t i = seen; i < all.size(); i++) {
            if (all[i].msg.msgId != audmsgtest::kSentinelId) {
                out.push_back(all[i]);
            }
        }
        seen = all.size();
        return out;
    }

    static std::vector<Got> WithId(const std::vector<Got> &all, u16 msgId)
    {
        std::vector<Got> out;
        for (const Got &g : all) {
            if (g.msg.msgId == msgId) {
                out.push_back(g);
            }
        }
        return out;
    }

private:
    std::unique_ptr<LogRecorder> log_;
    std::unique_ptr<EngineTask> ctrl_;
    std::unique_ptr<EngineTask> master_;
    std::unique_ptr<EngineTask> monit_;
    std::unique_ptr<Hal> hal_;
    std::vector<u8> ai_;
    std::vector<u8> ao_;
    std::map<EngineTask *, size_t> seen_;
    bool linked_[3] = {false, false, false};
    u8 key_[3] = {0, 0, 0};
};

// Receive sync needs 100 good frames in a row: a frame with a bad XOR or a
// bad header is refused (the XOR with the module's log line) and starts
// the count again.
TEST(MicArraySyncTest, NeedsHundredGoodFramesInARow)
{
    struct Case {
        const char *name;
        bool badXor;
    };
    const Case cases[] = {{"xor", true}, {"header", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InEngineProcess([&] {
            MicRig rig;
            rig.Plug(0, true);
            for (u32 i = 0; i < 50; i++) {
                ASSERT_EQ(AUD_MIC_OK, rig.Receive(0, Idle()));
            }
            Frame bad = Idle();
            if (c.badXor) {
                bad[AUD_MIC_FRAME_XOR_POS] ^= 0xFF;
            } else {
                bad[2] = 0xAB;
                bad[AUD_MIC_FRAME_XOR_POS] = Xor(bad);
            }
            (void)rig.Receive(0, bad);
            if (c.badXor) {
                char text[96];
                snprintf(text, sizeof(text), "ParseChnnlCmd: check xor failed. factXor[%#x], RcvXor[%#x] ! ",
                         Xor(bad), bad[AUD_MIC_FRAME_XOR_POS]);
                EXPECT_EQ(1u, rig.Log().Matching(text).size()) << text;
            }
            AudMicDbgInfo dbg{};
            ASSERT_EQ(AUD_MIC_OK, AudMicGetMicDbgInfo(0, &dbg, sizeof(dbg)));
            EXPECT_EQ(c.badXor ? 1u : 0u, dbg.xorErr);
            EXPECT_EQ(50u, dbg.goodFrames);
            for (u32 i = 0; i < 99; i++) {
                (void)rig.Receive(0, Idle());
            }
            EXPECT_EQ(0u, rig.CtrlInfo(0).bRcvSyncOk) << "the refused frame counted";
            EXPECT_EQ(99u, rig.CtrlInfo(0).syncedFrameCnt);
            (void)rig.Receive(0, Idle());
            EXPECT_EQ(1u, rig.CtrlInfo(0).bRcvSyncOk);
            EXPECT_EQ(1u, rig.CtrlInfo(0).bNeedSendSync);
            const auto inserts = MicRig::WithId(rig.Fresh(rig.Ctrl()), MSG_ZELT_INSERT);
            ASSERT_EQ(1u, inserts.size());
            EXPECT_EQ(1u, inserts[0].msg.sdwParam1);
            EXPECT_EQ(static_cast<u32>(AUD_TASK_AUDAI), inserts[0].msg.taskId);
        });
    }
}

// The send sync: 30 acknowledged LED frames of value 4, then the link goes
// to the master control task and the link LED command follows.
TEST(MicArraySyncTest, SendSyncThenLinkReportedToMaster)
{
    InEngineProcess([] {
        MicRig rig;
        rig.Plug(0, true);
        for (u32 i = 0; i < AUD_MIC_UP_SYNC_FRAMES; i++) {
            (void)rig.Receive(0, Idle());
        }
        const Frame sync = rig.Send(0);
        EXPECT_EQ(AUD_MIC_FRAME_HEAD, sync[0]);
        EXPECT_EQ(3u, sync[66]) << "the LED flag";
        EXPECT_EQ(AUD_MIC_LED_WALKING, sync[67]);
        EXPECT_EQ(Xor(sync), sync[AUD_MIC_FRAME_XOR_POS]);
        EXPECT_EQ(Frame{}, rig.Send(0)) << "nothing more while the acknowledgement is awaited";
        (void)rig.Receive(0, AckOf(sync));
        EXPECT_EQ(1u, rig.CtrlInfo(0).syncAckCnt);
        for (u32 i = 1; i < AUD_MIC_DOWN_SYNC_FRAMES; i++) {
            const Frame f = rig.Send(0);
            ASSERT_EQ(sync, f) << i;
            (void)rig.Receive(0, AckOf(f));
        }
        EXPECT_EQ(1u, rig.CtrlInfo(0).bSendSyncOk);
        const auto links = MicRig::WithId(rig.Fresh(rig.Master()), AUDM_MSG_MA_LINK_STATUS);
        ASSERT_EQ(1u, links.size());
        ASSERT_TRUE(links[0].hasData);
        ASSERT_EQ(8u, links[0].data.size());
        const u16 *status = reinterpret_cast<const u16 *>(links[0].data.data());
        EXPECT_EQ(1u, status[0]) << "one linked and enabled microphone";
        EXPECT_EQ(1u, status[1]);
        EXPECT_EQ(0u, status[2]);
        // The link LED: enabled with the key status on.
        const Frame led = rig.Send(0);
        EXPECT_EQ(3u, led[66]);
        EXPECT_EQ(AUD_MIC_LED_KEY_ON, led[67]);
    });
}

// A command whose acknowledgement does not come within its time-out (125
// frames for command 1) is sent again in the next frame; a wrong command in
// the answer does not count as its acknowledgement.
TEST(MicArrayCmdTest, UnansweredCommandIsSentAgainAfterItsTimeout)
{
    InEngineProcess([] {
        MicRig rig;
        rig.SyncBothWays(0);
        rig.AnswerAll(0);
        AudMicTrsCmd cmd{};
        cmd.micId = 0;
        cmd.cmdId = AUD_MIC_CMD_FPGA;
        cmd.cmdType = AUD_MIC_CMD_TYPE_SET;
        cmd.dataLen = 4;
        cmd.data[0] = 0x5A;
        ASSERT_EQ(AUD_MIC_OK, AudMicPostCmd(&cmd, sizeof(cmd)));
        const Frame sent = rig.Send(0);
        EXPECT_EQ(1u, sent[8]) << "set flag of command 1";
        EXPECT_EQ(0x5Au, sent[9]);
        Frame wrong = Idle();
        wrong[13] = 1;
        wrong[AUD_MIC_FRAME_XOR_POS] = Xor(wrong);
        EXPECT_EQ(AUD_MIC_OK, rig.Receive(0, wrong));
        EXPECT_EQ(1u, rig.Log().Matching("ParseChnnlCmd err cmd. MicId[0], RcvCmdId[2], DstAckCmdId[1]").size());
        for (u32 i = 2; i < 125; i++) {
            ASSERT_EQ(AUD_MIC_OK, rig.Receive(0, Idle())) << i;
        }
        EXPECT_EQ(AUD_MIC_ERR_ACK_TIMEOUT, rig.Receive(0, Idle()));
        EXPECT_EQ(1u, rig.Log().Matching("ParseChnnlCmd timeout. MicId[0], CmdId[1]").size());
        EXPECT_EQ(sent, rig.Send(0)) << "the same frame again";
        EXPECT_EQ(1u, rig.Log().Matching("Ack failed, Send cmd again!").size());
        EXPECT_EQ(1u, rig.CtrlInfo(0).resendCnt);
        (void)rig.Receive(0, AckOf(sent));
        EXPECT_EQ(0u, rig.CtrlInfo(0).bAckCheck);
        const auto acks = MicRig::WithId(rig.Fresh(rig.Master()), MSG_MIC_ARRAY_ACK);
        ASSERT_FALSE(acks.empty());
        const Got &last = acks.back();
        ASSERT_EQ(AUD_MIC_TRS_HEAD_LEN + 4u, last.data.size());
        AudMicTrsCmd ack{};
        memcpy(&ack, last.data.data(), last.data.size());
        EXPECT_EQ(AUD_MIC_CMD_FPGA, ack.cmdId);
        EXPECT_EQ(0x5Au, ack.data[0]);
        const u32 acked = AudMicGetMicTrsCmdSum(1);
        ASSERT_GT(acked, 0u);
        AudMicTrsCmd logged{};
        ASSERT_EQ(AUD_MIC_OK, AudMicGetCmdLog(1, acked - 1, &logged, sizeof(logged)));
        EXPECT_EQ(0, memcmp(&ack, &logged, AUD_MIC_TRS_HEAD_LEN + 4)) << "the acknowledgement in the receive log";
        EXPECT_EQ(AUD_MIC_ERR_NO_DATA, AudMicGetCmdLog(1, AUD_MIC_CMD_LOG_NUM, &logged, sizeof(logged)));
        EXPECT_EQ(AUD_MIC_ERR_NO_DATA, AudMicGetCmdLog(2, 0, &logged, sizeof(logged)));
        EXPECT_EQ(AUD_MIC_ERR_NO_DATA, AudMicGetCmdLog(0, 0, &logged, sizeof(logged) - 1));
    });
}

// Posted commands are outside input: their length and fields are checked
// before anything is queued.
TEST(MicArrayCmdTest, PostedCommandsAreChecked)
{
    InEngineProcess([] {
        MicRig rig;
        struct Case {
            const char *name;
            u32 micId;
            u32 cmdId;
            u32 dataLen;
            u32 length;
            u32 result;
        };
        const Case cases[] = {
            {"good", 1, AUD_MIC_CMD_LED, 2, AUD_MIC_FRAME_LEN, AUD_MIC_OK},
            {"short record", 0, AUD_MIC_CMD_LED, 2, AUD_MIC_FRAME_LEN - 1, AUD_MIC_ERR_NO_DATA},
            {"microphone 3", 3, AUD_MIC_CMD_LED, 2, AUD_MIC_FRAME_LEN, AUD_MIC_ERR_MIC_ID},
            {"command 8", 0, AUD_MIC_CMD_BUTT, 2, AUD_MIC_FRAME_LEN, AUD_MIC_ERR_CMD_ID},
            {"data past the record", 0, AUD_MIC_CMD_LED, AUD_MIC_TRS_DATA_MAX + 1, AUD_MIC_FRAME_LEN,
             AUD_MIC_ERR_NO_DATA},
        };
        u8 record[AUD_MIC_FRAME_LEN + 1] = {};
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            AudMicTrsCmd cmd{};
            cmd.micId = c.micId;
            cmd.cmdId = c.cmdId;
            cmd.cmdType = AUD_MIC_CMD_TYPE_SET;
            cmd.dataLen = c.dataLen;
            memcpy(record, &cmd, sizeof(cmd));
            EXPECT_EQ(c.result, AudMicPostCmd(record, c.length));
        }
        EXPECT_EQ(1u, rig.Log().Matching("[AudMicPostCmd]invalid MicId,enMicId=3").size());
        EXPECT_EQ(AUD_MIC_ERR_NULL, AudMicPostCmd(nullptr, AUD_MIC_FRAME_LEN));
        u32 err = 0;
        EXPECT_EQ(1u, AcmQueGetQNodeNum(AudsQueHandlePtr(), Q_MIC_ARRAY2_CMD_F, &err)) << "only the good one queued";
        EXPECT_EQ(0u, AcmQueGetQNodeNum(AudsQueHandlePtr(), Q_MIC_ARRAY1_CMD_F, &err));

        AudioMsg other = audmsgtest::Plain(MSG_ZELT_INSERT);
        AudMic_HandleAudmCmdMsg(&other);
        EXPECT_EQ(1u, rig.Log().Matching("AudMic Rcv invalid audm msg[2851]. ").size());
    });
}

// The slot map comes from the adapter's configuration: positions outside
// the capture or playback buffer disable the array instead of being used.
TEST(MicArrayCmdTest, SlotMapOutsideTheBuffersIsRefused)
{
    struct Case {
        const char *name;
        u32 stride;
        u32 upSlot;
        u32 downSlot;
        u32 lane;
        u8 linkShift;
    };
    const Case cases[] = {
        {"stride past the capture buffer", 40, 0, 0, kLane, 0},
        {"up-slot past the capture buffer", kStride, 6000, 0, kLane, 0},
        {"down-slot past the playback buffer", kStride, 0, 9000, kLane, 0},
        {"lane past the capture buffer", kStride, 0, 0, 30000, 0},
        {"link bits past their byte", kStride, 0, 0, kLane, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InEngineProcess([&] {
            MicRig rig;
            AudMicTermAdptCtrl *rec = AudGetMicCtrlPtr();
            rec->ulAiSampleStride = c.stride;
            rec->slot[1].upSlot = c.upSlot;
            rec->slot[1].downSlot = c.downSlot;
            rec->ulByteLane = c.lane;
            rec->linkBits[2][1] = c.linkShift;
            EXPECT_EQ(AUD_MIC_ERR_NOT_INIT, AudMic_AdaptTermInit());
            std::vector<u8> ai(AUD_MIC_AI_BUF_BYTES, 0xAA);
            EXPECT_EQ(AUD_MIC_OK, AudMicRcvCmdFromAllMic(ai.data(), nullptr)) << "a disabled array reads nothing";
            AudMicDbgInfo dbg{};
            ASSERT_EQ(AUD_MIC_OK, AudMicGetMicDbgInfo(0, &dbg, sizeof(dbg)));
            EXPECT_EQ(0u, dbg.rcvFrames);
        });
    }
    // The placement of the installed input HAL configuration fits.
    InEngineProcess([] {
        MicRig rig;
        AudMicTermAdptCtrl *rec = AudGetMicCtrlPtr();
        rec->ulAiSampleStride = 8;
        rec->ulByteLane = 6;
        for (u32 m = 0; m < 3; m++) {
            rec->slot[m].upSlot = 6;
            rec->slot[m].downSlot = 7;
        }
        EXPECT_EQ(AUD_MIC_OK, AudMic_AdaptTermInit());
    });
}

// A key press of a synced microphone reaches the master control task; a
// second press within 40 time units of the adapter's clock is dropped.
TEST(MicArrayKeyTest, PressReachesMasterAndQuickSecondPressIsIgnored)
{
    InEngineProcess([] {
        MicRig rig;
        rig.SyncBothWays(0);
        rig.AnswerAll(0);
        (void)rig.Fresh(rig.Master());
        rig.Key(0, 1);
        (void)rig.Receive(0, Idle());
        rig.Key(0, 0);
        (void)rig.Receive(0, Idle());
        rig.Key(0, 1);
        (void)rig.Receive(0, Idle());
        const auto keys = MicRig::WithId(rig.Fresh(rig.Master()), MSG_MA_KEY_SWITCH);
        ASSERT_EQ(1u, keys.size());
        EXPECT_EQ(1u, keys[0].msg.sdwParam1);
        EXPECT_EQ(0u, keys[0].msg.sdwParam2);
        EXPECT_EQ(1u, rig.Log().Matching("Rcv Key down, while jitter-enable, don't process this event.").size());
    });
}

// Sleep turns the LEDs off; waking shows the walking light for 600
// capture frames, then the key state again.
TEST(MicArraySleepTest, SleepThenWakeAfterSixHundredFrames)
{
    InEngineProcess([] {
        MicRig rig;
        rig.SyncBothWays(0);
        rig.AnswerAll(0);
        EXPECT_EQ(AUD_MIC_OK, AudMicSetSleep(1));
        EXPECT_EQ(AUD_MIC_STATUS_ASLEEP, AudMicGetStatus());
        Frame led = rig.Send(0);
        EXPECT_EQ(AUD_MIC_LED_OFF, led[67]);
        (void)rig.Receive(0, AckOf(led));
        EXPECT_EQ(AUD_MIC_OK, AudMicSetSleep(1));
        EXPECT_EQ(Frame{}, rig.Send(0)) << "asleep already: nothing to send";
        EXPECT_EQ(AUD_MIC_OK, AudMicSetSleep(0));
        EXPECT_EQ(AUD_MIC_STATUS_WAKING, AudMicGetStatus());
        led = rig.Send(0);
        EXPECT_EQ(AUD_MIC_LED_WALKING, led[67]);
        (void)rig.Receive(0, AckOf(led));
        for (u32 i = 1; i < AUD_MIC_WAKE_FRAMES - 1; i++) { // the acknowledgement was frame 1
            (void)rig.Receive(0, Idle());
        }
        EXPECT_EQ(AUD_MIC_STATUS_WAKING, AudMicGetStatus());
        (void)rig.Receive(0, Idle());
        EXPECT_EQ(AUD_MIC_STATUS_AWAKE, AudMicGetStatus());
        led = rig.Send(0);
        EXPECT_EQ(AUD_MIC_LED_KEY_ON, led[67]);
    });
}

// A microphone whose link bits go away is reported gone: insert 0 to
// AUDCTRL, no linked microphone to the master, its sync starts again.
TEST(MicArrayLinkTest, UnplugReportsLinkLossAndClearsSync)
{
    InEngineProcess([] {
        MicRig rig;
        rig.SyncBothWays(0);
        rig.AnswerAll(0);
        (void)rig.Fresh(rig.Ctrl());
        (void)rig.Fresh(rig.Master());
        rig.Plug(0, false);
        (void)rig.Receive(0, Idle());
        EXPECT_EQ(1u, rig.Log().Matching("MicId[0] has just been off line. ").size());
        const auto inserts = MicRig::WithId(rig.Fresh(rig.Ctrl()), MSG_ZELT_INSERT);
        ASSERT_EQ(1u, inserts.size());
        EXPECT_EQ(0u, inserts[0].msg.sdwParam1);
        const auto links = MicRig::WithId(rig.Fresh(rig.Master()), AUDM_MSG_MA_LINK_STATUS);
        ASSERT_EQ(1u, links.size());
        EXPECT_EQ(0u, reinterpret_cast<const u16 *>(links[0].data.data())[0]);
        const AudMicCtrlInfo info = rig.CtrlInfo(0);
        EXPECT_EQ(0u, info.bLinked);
        EXPECT_EQ(0u, info.bRcvSyncOk);
        EXPECT_EQ(0u, info.bSendSyncOk);
    });
}

// The send side on a playback thread and the receive side on a capture
// thread at once, as the engine runs them: the microphone answers each
// frame the engine sent; both syncs complete and the link reaches the
// master control task.
TEST(MicArraySyncTest, SidesOnTheirOwnThreads)
{
    InEngineProcess([] {
        MicRig rig;
        std::mutex lock;
        std::deque<Frame> sent; // guarded by lock
        std::atomic<bool> done{false};
        std::thread playback([&] {
            std::vector<u8> ao(AUD_MIC_AO_BUF_BYTES);
            while (!done.load()) {
                std::fill(ao.begin(), ao.end(), 0);
                (void)AudMicSendCmd2AllMic(ao.data());
                Frame f{};
                for (u32 i = 0; i < AUD_MIC_FRAME_LEN; i++) {
                    f[i] = ao[(i * AUD_MIC_AO_SLOT_STRIDE + kDownSlot[0]) * 4 + kLane + 1];
                }
                if (f[0] == AUD_MIC_FRAME_HEAD) {
                    std::lock_guard<std::mutex> hold(lock);
                    sent.push_back(f);
                }
                std::this_thread::yield();
            }
        });
        std::thread capture([&] {
            std::vector<u8> ai(AUD_MIC_AI_BUF_BYTES);
            for (u32 frame = 0; frame < 1000; frame++) {
                Frame f = Idle();
                bool idle = true;
                // The playback side gets a moment to send, however the
                // threads are scheduled; then the frame goes as it is.
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
                do {
                    {
                        std::lock_guard<std::mutex> hold(lock);
                        if (!sent.empty()) {
                            f = AckOf(sent.front());
                            sent.pop_front();
                            idle = false;
                        }
                    }
                    if (idle) {
                        std::this_thread::yield();  // the playback side's turn
                    }
                } while (idle && std::chrono::steady_clock::now() < until);
                std::fill(ai.begin(), ai.end(), 0);
                for (u32 i = 0; i < AUD_MIC_FRAME_LEN; i++) {
                    ai[(i * kStride + kUpSlot[0]) * 4 + kLane] = f[i];
                }
                ai[kUpSlot[0] * 4 + kLinkByte] = 1;
                (void)AudMicRcvCmdFromAllMic(ai.data(), nullptr);
            }
            done.store(true);
        });
        capture.join();
        playback.join();
        EXPECT_EQ(1u, rig.CtrlInfo(0).bRcvSyncOk);
        EXPECT_EQ(1u, rig.CtrlInfo(0).bSendSyncOk);
        const auto links = MicRig::WithId(rig.Fresh(rig.Master()), AUDM_MSG_MA_LINK_STATUS);
        ASSERT_EQ(1u, links.size());
        EXPECT_EQ(1u, reinterpret_cast<const u16 *>(links[0].data.data())[0]);
    });
}

}  // namespace
