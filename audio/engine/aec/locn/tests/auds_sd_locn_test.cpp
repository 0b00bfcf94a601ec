// AUDSL on its real loop in a forked "AUDIO_MAIN": the control table, the
// temperature rule, and microphone blocks from a test AUDAI's queue through
// the localisation kernel stand-in to MSG_ANGLE_RESULT at a recording
// AUDMCTRL; built a second time without the kernel (the engine's absent one).
#include <gtest/gtest.h>

#include <math.h>

#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "acm_queue.h"
#include "aud_absent_algo.h"
#include "aud_msg_id.h"
#include "aud_msg_test_support.h"
#include "aud_xml_cfg.h"
#include "auds_aitask_info.h"
#include "auds_ctrl.h"
#include "auds_queue.h"
#include "auds_queue_table.h"
#include "auds_sd_locn.h"
#include "nuvi_testing.h"
#include "os_msg.h"

namespace {

using audmsgtest::EngineTask;
using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;
using audmsgtest::Plain;
using audmsgtest::WithData;

// The line the handler logs when it refuses the fence message. Both numbers must agree with the
// sender and id that Fence() uses, or the wait there runs out without a match.
constexpr char kFenceText[] = "[AudSdlocnMsgHandler]error msg. udwTaskID[11] uwMsgID[3700].";
constexpr u32 kMics = 6;
// Spacing and speed bound the delay between neighbouring microphones: 0.04 / 347 * 48000 is about
// 5.53 samples at 48 kHz, so the shifts of 2 and 4 samples used below belong to real angles.
constexpr double kSpacing = 0.04;
constexpr double kSpeed = 347.0;

AudSdLocnProInfo &Sl()
{
    return g_stSdLocnProInfo;
}

// Only the control table calls this, and that is compiled out when NUVI_SDLOCN_ABSENT is defined;
// the attribute keeps that build free of an unused-function warning.
[[maybe_unused]] std::string Bytes(const void *p, size_t n)
{
    return std::string(static_cast<const char *>(p), n);
}

// AUDSL with a recording AUDMCTRL and AUDCTRL around it.
class SlTask {
public:
    // Brings the surroundings up before the task: queues first, then the log recorder, the
    // configuration and the two neighbouring tasks, and the thread last. The kernel is not
    // initialised here; a test calls Init() for that, so the configuration written below is in
    // place by then.
    explicit SlTask(u32 tempComp = 0)
    {
        EXPECT_EQ(0u, AudsInitSysQue());
        log_ = std::make_unique<LogRecorder>();
        AudsSetTraceOn(AUD_TRACE_INFO, 1);
        AudSdlocnCfg &cfg = AudmGetSysXmlInfo()->sdlocn;
        cfg.enable = 1;
        cfg.allmicnum = kMics;
        cfg.temperature = tempComp;
        AudsSetTaskInitOk(AUD_TASK_AUDCTRL, 1);
        mctrl_ = std::make_unique<EngineTask>("AUDMCTRL");
        ctrl_ = std::make_unique<EngineTask>("AUDCTRL");
        EXPECT_EQ(0u, OsMsgRegTask("AUDSL", 0, AudSdlocnMsgHandler));
        thread_ = std::thread([this] {
            (void)AudSdlocnTaskEntry(nullptr);
            // Set only after the entry function has returned, which lets WaitLoopEnded() wait with
            // a limit before it joins instead of blocking in join() on a loop that never ends.
            ended_.store(true);
        });
        // Returns only once the task's loop is marked as running, so that a test's first message
        // does not race the thread's start.
        EXPECT_TRUE(nuvi::testing::WaitFor(
            [] { return __atomic_load_n(&AudsGetTaskInfo()->loopRun[AUD_TASK_AUDSL], __ATOMIC_ACQUIRE) != 0; }));
    }
    ~SlTask()
    {
        (void)OsMsgUnregTask(nullptr, 0, "AUDSL");
        // The thread has to be gone before the recorder, the neighbouring tasks and the queues are
        // torn down, because until its loop ends it may still log, send or touch a queue.
        WaitLoopEnded();
        mctrl_.reset();
        ctrl_.reset();
        log_.reset();
        // The mute flag is a global outside the task's record, and one of the blanking cases sets
        // it; clearing it here keeps it from outliving the fixture.
        __atomic_store_n(&g_stAIProInfo.bMicMute, 0u, __ATOMIC_RELAXED);
        EXPECT_EQ(0u, AudsUnInitSysQue());
    }
    // The thread's lambda holds this, so a copy would leave the thread tied to the first object.
    SlTask(const SlTask &) = delete;
    SlTask &operator=(const SlTask &) = delete;

    LogRecorder &Log() { return *log_; }
    EngineTask &Mctrl() { return *mctrl_; }
    EngineTask &Ctrl() { return *ctrl_; }

    // Sends one message and waits until the task has handled it, so the caller may read the record
    // or the log directly afterwards. A fatal failure in here only leaves this function; a caller
    // that must stop as well wraps the call in ASSERT_NO_FATAL_FAILURE.
    void Send(u32 src, AudioMsg msg, bool withData = false)
    {
        ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, src, AUD_TASK_AUDSL, &msg, withData ? 1 : 0));
        Fence();
    }
    // Queues a message with an id the handler refuses behind the earlier ones. Once its refusal is
    // logged, whatever was queued before it has been handled.
    void Fence()
    {
        AudioMsg fence = Plain(audmsgtest::kSentinelId);
        ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDTIMER, AUD_TASK_AUDSL, &fence, 0));
        // The recorder keeps old lines, so the wait is for a running total: the third fence is
        // passed when three refusals are in the log, not when one is.
        fences_++;
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return log_->Matching(kFenceText).size() >= fences_; }));
    }
    // The terminal type message is what triggers the initialisation. The type 3 sent here is also
    // the value that the "terminal type above 24" row later expects to find unchanged.
    void Init() { Send(AUD_TASK_AUDCTRL, Plain(MSG_TERMINAL_TYPE, 3)); }
    // The task's thread has left its entry (its loop ended and its end ran).
    void WaitLoopEnded()
    {
        // May be called twice: the quit test calls it directly and the destructor calls it again,
        // when the thread is no longer joinable and the join is skipped.
        EXPECT_TRUE(nuvi::testing::WaitFor([this] { return ended_.load(); }));
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    std::unique_ptr<LogRecorder> log_;
    std::unique_ptr<EngineTask> mctrl_, ctrl_;
    std::thread thread_;
    std::atomic<bool> ended_{false};
    size_t fences_ = 0;
};

// Noise from a talker at angle degrees in front of the array: microphone m
// hears the source m * spacing * cos(angle) / c later (whole samples at
// 48 kHz, so the chosen angles give exact delays).
class Talker {
public:
    // Delay in samples from one microphone to the next: 0 at 90 degrees, positive below 90 and
    // negative above. At about 68.8 degrees the cosine is 0.3615, which gives 2 samples.
    explicit Talker(double angle) : delay_(kSpacing * cos(angle * M_PI / 180.0) / kSpeed * 48000.0)
    {
        // The fixed seed makes each run hear the same noise. The four seconds hold 192000 samples,
        // or 500 blocks, far more than the 64 blocks of the longest run.
        std::mt19937 gen(7);
        std::normal_distribution<double> n(0.0, 3000.0);
        src_.resize(48000 * 4);
        for (double &s : src_) {
            s = n(gen);
        }
    }
    // One 8 ms block of kMics 32-bit planes.
    std::vector<i32> Block(u32 index) const
    {
        std::vector<i32> planes(kMics * AUD_SDLOCN_BLOCK_48K);
        for (u32 m = 0; m < kMics; m++) {
            const long shift = lround(delay_ * m);
            for (u32 n = 0; n < AUD_SDLOCN_BLOCK_48K; n++) {
                // The offset of 1000 keeps the position positive. The largest shift is 4 * 5 = 20
                // samples for the last microphone, so block 0 starts no lower than 980; a negative
                // position would turn into a huge size_t and pick an unrelated sample.
                const long at = 1000 + static_cast<long>(index) * AUD_SDLOCN_BLOCK_48K + n - shift;
                planes[m * AUD_SDLOCN_BLOCK_48K + n] = static_cast<i32>(src_[static_cast<size_t>(at) % src_.size()]);
            }
        }
        return planes;
    }

private:
    double delay_;
    std::vector<double> src_;
};

// The block as the capture task queues it, then MSG_SDLOCN_WRITE.
void PostBlock(SlTask &task, const std::vector<i32> &planes, u32 channels)
{
    // The pool holds ten nodes: wait for the task to give one back.
    u32 err = 0;
    // Takes a node from the empty queue, fills it and posts it on the task's input queue. It does
    // not wait for the block to be handled; callers use Fence() after the last one.
    AcmStQueHeader *node = nullptr;
    ASSERT_TRUE(nuvi::testing::WaitFor([&] {
        node = AcmQueGetEx(AudsQueHandlePtr(), Q_RAW_SD_MIC_E, &err, __FILE__, __LINE__);
        return node != nullptr;
    })) << std::hex << err;
    // The samples start right behind the node's header. All six planes are copied whatever
    // channels says, so a test can make the header claim fewer or more planes than the data has.
    memcpy(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE, planes.data(), planes.size() * sizeof(i32));
    node->channelNum = channels;
    node->samplesPerChannel = AUD_SDLOCN_BLOCK_48K;
    // The node goes on the queue before the message, since the task looks for the block there when
    // MSG_SDLOCN_WRITE arrives.
    ASSERT_EQ(0u, AcmQuePostEx(AudsQueHandlePtr(), node, Q_MIC_SDLOCN_IN_F));
    AudioMsg msg = Plain(MSG_SDLOCN_WRITE);
    ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDTIMER, AUD_TASK_AUDSL, &msg, 0));
    (void)task;
}

// The beam results AUDMCTRL received.
std::vector<std::vector<float>> Results(SlTask &task)
{
    // Each entry holds one report, with the beams one after another, so beam b starts at b *
    // SDLOCN_BEAM_VALUES. Messages with other ids are passed over.
    std::vector<std::vector<float>> out;
    for (const audmsgtest::Got &g : task.Mctrl().Drain()) {
        if (g.msg.msgId == MSG_ANGLE_RESULT) {
            EXPECT_EQ(AUD_SDLOCN_RESULT_LEN, g.data.size());
            std::vector<float> values(SDLOCN_BEAMS * SDLOCN_BEAM_VALUES);
            // The size check above does not stop the test, so the copy is limited to the smaller
            // length: a short message leaves zeros at the end and a long one cannot overrun the
            // vector.
            memcpy(values.data(), g.data.data(), std::min(g.data.size(), values.size() * sizeof(float)));
            out.push_back(values);
        }
    }
    return out;
}

[[maybe_unused]] std::vector<std::vector<float>> RunTalker(SlTask &task, const Talker &talker, u32 blocks)
{
    for (u32 b = 0; b < blocks; b++) {
        PostBlock(task, talker.Block(b), kMics);
    }
    // The last blocks may still be waiting when the loop ends; without the fence their reports
    // could be missing from the count.
    task.Fence();
    return Results(task);
}

TEST(AudSdlocnTest, SpeedOfSoundFollowsTheTemperature)
{
    // The inputs sit on both sides of the steps: 25 and 26 give 343 and 347, 49 and 50 give 350
    // and the current speed. As 333 is none of the table's speeds, getting it back shows that the
    // current one was kept.
    const struct {
        i32 celsius;
        float speed;
    } cases[] = {{20, 343.0f}, {25, 343.0f}, {26, 347.0f}, {30, 347.0f}, {40, 350.0f}, {49, 350.0f},
                 {50, 333.0f}, {60, 333.0f}, {5, 333.0f}, {-10, 333.0f}};
    for (const auto &c : cases) {
        EXPECT_EQ(c.speed, AudSdlocnSpeedForTemp(c.celsius, 333.0f)) << c.celsius;
    }
}

#ifndef NUVI_SDLOCN_ABSENT

// One control message and what it must have changed (or left).
struct CtrlCase {
    const char *what;
    u16 msgId;
    u64 p1;
    u64 p2;
    std::string data;  // the message's data when not empty
    // Evaluated after the message has been handled. For a refused message it checks that the value
    // set by an earlier row is still there.
    std::function<bool()> holds;
    const char *line;  // a line the handler logs, or ""
};

// Reads the parameters back from the kernel channel and not from the task's record, which shows
// that a setting really arrived there. Needs a successful Init() first.
SdLocnParams KernelParams()
{
    SdLocnParams p = {};
    EXPECT_EQ(0u, ZORIZA_Sd_Locn_GetParams(Sl().kernelChan, &p));
    return p;
}

// The rows depend on their order, because all of them run against one task. The refused angle
// ranges expect the 30 and 150 of the first row, and the board check expects to clear the
// startCheck that the row before it set. A new row belongs after the rows whose state it relies
// on.
std::vector<CtrlCase> CtrlCases()
{
    const float check[7] = {1, 2, 3, 4, 5, 6, 0};
    u32 checkCount = 9;
    // Six floats and a 32-bit count make the 28 bytes of a valid message; the seventh float is not
    // sent. The refused message of 27 bytes is one byte short of that.
    std::string checkData = Bytes(check, 24) + Bytes(&checkCount, 4);
    const float phase[2] = {0.5f, 0.25f};
    const float spk[3] = {1.5f, 2.5f, 3.5f};
    const float cfgGood[6] = {0.5f, 0, 20.0f, 4.0f, 0, 0.75f};
    std::string good = Bytes(cfgGood, 24);
    const u32 frames = 12;
    // The second word of the block is an integer, so its bits are copied in over the float
    // placeholder. Written as the float 12.0 it would read back as a very large frame count.
    memcpy(&good[4], &frames, 4);
    std::string badFrames = good;
    const u32 four = 4;
    memcpy(&badFrames[4], &four, 4);
    // The two arrays are opposites: 1,0,0,0 must give linked and 0,1,1,1 unlinked, so the outcome
    // follows the first word. The 6-byte row sends the linked words cut short and must leave the
    // status at 0.
    const u16 linked[4] = {1, 0, 0, 0};
    const u16 unlinked[4] = {0, 1, 1, 1};
    return {
        {"angle range", MSG_SET_ANGLE_RANGE, 30, 150, "",
         [] { return KernelParams().angleMin == 30 && KernelParams().angleMax == 150; },
         "set Lev Min[30]/Max[150] Value success"},
        {"angle range min = max changes nothing", MSG_SET_ANGLE_RANGE, 100, 100, "",
         [] { return KernelParams().angleMin == 30 && KernelParams().angleMax == 150; }, ""},
        {"angle range min > max changes nothing", MSG_SET_ANGLE_RANGE, 120, 60, "",
         [] { return KernelParams().angleMin == 30 && KernelParams().angleMax == 150; }, ""},
        {"angle range above 180 changes nothing", MSG_SET_ANGLE_RANGE, 10, 181, "",
         [] { return KernelParams().angleMin == 30 && KernelParams().angleMax == 150; }, ""},
        {"mic check", MSG_SET_MIC_CHECK, 0, 0, checkData,
         [] { return KernelParams().micCheck[5] == 6.0f && KernelParams().micCheckCount == 9; },
         "set sdlocn params success"},
        {"mic check of 27 bytes", MSG_SET_MIC_CHECK, 0, 0, std::string(27, '\x7f'),
         [] { return KernelParams().micCheck[0] == 1.0f; }, "[AudSdlocnProMicCheckMsg]set sdlocn params fail."},
        {"phase", MSG_SET_PHASE_PARAM, 0, 0, Bytes(phase, 8), [] { return KernelParams().phase[1] == 0.25f; },
         "Set Phase Check Param Success"},
        {"phase of 9 bytes", MSG_SET_PHASE_PARAM, 0, 0, std::string(9, '\x01'),
         [] { return KernelParams().phase[1] == 0.25f; }, "[AudSdlocnSetPhaseMsg]Set Phase Check Param Failed."},
        {"spk param", MSG_SET_SPK_PARAM, 0, 0, Bytes(spk, 12), [] { return g_stBarSpkCheck.param[2] == 3.5f; },
         "Set Spk Check Param Success"},
        {"config param", MSG_CONFIG_PARAM, 0, 0, good,
         [] { return AudSdlocnDefaultParams()->cfgFrames == 12 && AudSdlocnDefaultParams()->cfgRatio2 == 0.75f; }, ""},
        {"config param with 4 frames refused", MSG_CONFIG_PARAM, 0, 0, badFrames,
         [] { return AudSdlocnDefaultParams()->cfgFrames == 12; }, ""},
        {"config param of 23 bytes refused", MSG_CONFIG_PARAM, 0, 0, good.substr(1),
         [] { return AudSdlocnDefaultParams()->cfgFrames == 12; }, ""},
        {"ma linked", MSG_MA_LINK_STATUS, 0, 0, Bytes(linked, 8), [] { return Sl().maLinked == 1; }, ""},
        {"ma unlinked", MSG_MA_LINK_STATUS, 0, 0, Bytes(unlinked, 8), [] { return Sl().maLinked == 0; }, ""},
        {"ma of 6 bytes", MSG_MA_LINK_STATUS, 0, 0, Bytes(linked, 6), [] { return Sl().maLinked == 0; }, ""},
        {"input 2 off", MSG_INPUT_SWITCH, 2, 0, "", [] { return Sl().micInput[2] == 0 && Sl().micInput[1] == 1; },
         "LOCAL mic [2] m1:[1] m2:[1] m3:[0] m4:[1]"},
        {"input 4 refused", MSG_INPUT_SWITCH, 4, 0, "", [] { return Sl().micInput[3] == 1; }, ""},
        {"back talk", MSG_SWITCH_BACK_TALK, 2, 0, "", [] { return Sl().backTalkMode == 2; }, "Switch Talk Mode[2]"},
        {"track", MSG_SWITCH_TRACK, 1, 0, "", [] { return Sl().trackSwitch == 1; }, "Switch[1] Track Success."},
        {"consistency", MSG_START_CONSISTENCY, 0, 0, "", [] { return Sl().startCheck == 1; },
         "Start Mic Consistency, iStartCheck[0x1]."},
        {"board mic check", MSG_CHECK_BOARD_MIC, 0, 0, "",
         [] { return Sl().startCheck == 0 && Sl().startCheckMicBoard == 1; },
         "Start Mic Board Check, lStartCheckMicBoard[0x1]."},
        {"phase check", MSG_START_PHASE_CHECK, 0, 0, "", [] { return Sl().phaseTestStart == 1; }, ""},
        {"left spk", MSG_START_L_SPK_CHECK, 0, 0, "", [] { return g_stBarSpkCheck.leftStart == 1; },
         "Start Bar Left Spk Check Success."},
        {"right spk", MSG_START_R_SPK_CHECK, 0, 0, "", [] { return g_stBarSpkCheck.rightStart == 1; },
         "Start Bar Right Spk Check Success."},
        {"spk positive does nothing", MSG_SPK_POSITIVE, 0, 0, "", [] { return true; }, ""},
        {"switch 2 refused", MSG_SWITCH_SDLOCN, 2, 0, "", [] { return Sl().sdLocnSwitch == 1; }, ""},
        {"switch off", MSG_SWITCH_SDLOCN, 0, 0, "", [] { return Sl().sdLocnSwitch == 0 && Sl().maecSwitch == 0; },
         "bSdLocnSwitch [0] bMaecSwitch [0]"},
        {"reset maec buffer", MSG_RESET_MAEC_BUF, 0, 0, "", [] { return Sl().aecBlocks == 0; }, ""},
        {"id outside the table", 2699, 0, 0, "", [] { return true; },
         "[AudSdlocnProCtrlMsg]UnSupport Msg, Sdlocn Pro Failed! MsgID[0xa8b]"},
        {"terminal type above 24", MSG_TERMINAL_TYPE, 25, 0, "", [] { return Sl().terminalType == 3; },
         "[AudSdlocnProTerminalType]Invalid Terminal Type <0x19>"},
    };
}

TEST(AudSdlocnTest, ControlMessagesInTurn)
{
    InEngineProcess([] {
        SlTask task;
        task.Init();
        // Fatal on purpose: the rows below read the kernel channel, which is only there after a
        // successful initialisation.
        ASSERT_EQ(1u, Sl().inited);
        EXPECT_EQ(1u, task.Log().Matching("[AudSdLocnInit]AudSdLocnInit successful[0x0]!!!").size());
        EXPECT_EQ(kMics, AudSdlocnGetMicNum());
        for (const CtrlCase &c : CtrlCases()) {
            SCOPED_TRACE(c.what);
            // Counts the line beforehand, since a similar one may already be in the log; the row
            // then has to add exactly one.
            const size_t before = c.line[0] != '\0' ? task.Log().Matching(c.line).size() : 0;
            if (c.data.empty()) {
                task.Send(AUD_TASK_AUDCTRL, Plain(c.msgId, c.p1, c.p2));
            } else {
                task.Send(AUD_TASK_AUDCTRL, WithData(c.msgId, c.data), true);
            }
            EXPECT_TRUE(c.holds());
            if (c.line[0] != '\0') {
                EXPECT_EQ(before + 1, task.Log().Matching(c.line).size());
            }
        }
        // The temperature comes from the device monitor; another source is refused.
        task.Send(AUD_TASK_AUDMONIT, Plain(MSG_BSP_TEMP, 41));
        EXPECT_EQ(41, Sl().temperature);
        EXPECT_EQ(1u, Sl().tempMsgCnt);
        task.Send(AUD_TASK_AUDAI, Plain(MSG_BSP_TEMP, 12));
        EXPECT_EQ(41, Sl().temperature);
        EXPECT_EQ(1u, task.Log().Matching("error msg. udwTaskID[4] uwMsgID[1272].").size());
        // Quitting answers AUDCTRL and ends the task's loop.
        AudioMsg quit = Plain(MSG_QUIT);
        // Sent without Send(), because the loop ends on this message and a fence queued behind it
        // might never be answered.
        ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDCTRL, AUD_TASK_AUDSL, &quit, 0));
        EXPECT_TRUE(nuvi::testing::WaitFor([&] { return task.Log().Matching("Sdlocn TASK QUIT").size() == 1; }));
        // Once the thread has left its entry, an acknowledgement sent on the way out has been sent
        // too, so the search below does not come too early.
        task.WaitLoopEnded();
        bool acked = false;
        for (const audmsgtest::Got &g : task.Ctrl().Drain()) {
            acked = acked || (g.msg.msgId == MSG_QUIT_ACK && g.msg.sdwParam1 == AUD_TASK_AUDSL);
        }
        EXPECT_TRUE(acked);
    });
}

// The talker's direction through the resamplers and the kernel, and the
// rules that blank it.
TEST(AudSdlocnTest, TalkerDirectionIsReported)
{
    // The angles are worked back from whole sample delays of 0, 2, -2 and 4, which gives about 90,
    // 68.8, 111.2 and 43.7 degrees.
    const struct {
        double angle;
        u32 shift;  // samples per microphone at 48 kHz
    } talkers[] = {{90.0, 0}, {acos(2.0 * kSpeed / 48000.0 / kSpacing) * 180.0 / M_PI, 2},
                   {acos(-2.0 * kSpeed / 48000.0 / kSpacing) * 180.0 / M_PI, 2},
                   {acos(4.0 * kSpeed / 48000.0 / kSpacing) * 180.0 / M_PI, 4}};
    for (const auto &t : talkers) {
        SCOPED_TRACE(t.angle);
        InEngineProcess([&] {
            SlTask task;
            task.Init();
            const std::vector<std::vector<float>> results = RunTalker(task, Talker(t.angle), 64);
            // A report every fourth block.
            ASSERT_EQ(16u, results.size());
            // Only the last of the 16 reports is compared with the true angle, after 64 blocks or
            // 512 ms of sound.
            const std::vector<float> &last = results.back();
            EXPECT_NEAR(t.angle, last[0], 4.0);
            EXPECT_GT(last[1], -40.0f) << "level";
            EXPECT_EQ(1.0f, last[2]) << "speech";
            // With a single talker only beam 0 may carry a direction; the others must report -1 as
            // their angle.
            for (u32 b = 1; b < SDLOCN_BEAMS; b++) {
                EXPECT_EQ(-1.0f, last[b * SDLOCN_BEAM_VALUES]) << "beam " << b;
            }
            EXPECT_EQ(static_cast<u16>(lroundf(last[0])), __atomic_load_n(&g_sdlocnAngle, __ATOMIC_RELAXED));
            EXPECT_EQ(16u, Sl().reportOk);
            EXPECT_GE(Sl().currPos, 0) << "the history has an entry";
        });
    }
}

TEST(AudSdlocnTest, BlankedResults)
{
    const struct {
        const char *what;
        // Runs after the initialisation and before the first block, so the condition holds from
        // the first report on.
        std::function<void(SlTask &)> before;
    } cases[] = {
        {"microphones muted", [](SlTask &) { __atomic_store_n(&g_stAIProInfo.bMicMute, 1u, __ATOMIC_RELAXED); }},
        {"every local input switched off",
         [](SlTask &task) {
             for (u64 k = 0; k < AUD_SDLOCN_MIC_INPUTS; k++) {
                 task.Send(AUD_TASK_AUDCTRL, Plain(MSG_INPUT_SWITCH, k, 0));
             }
         }},
        {"talker outside the angle range",
         [](SlTask &task) { task.Send(AUD_TASK_AUDCTRL, Plain(MSG_SET_ANGLE_RANGE, 0, 60)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        InEngineProcess([&] {
            SlTask task;
            task.Init();
            c.before(task);
            const std::vector<std::vector<float>> results = RunTalker(task, Talker(90.0), 32);
            // Blanking does not stop the reports: 32 blocks still bring 8 of them, with the values
            // replaced.
            ASSERT_EQ(8u, results.size());
            // The case is recognised by its text, so renaming it in the table means changing it
            // here too. Muting and switched-off inputs blank all values, while a talker outside
            // the range loses the direction but keeps the level.
            const bool all = std::string(c.what) != "talker outside the angle range";
            for (const std::vector<float> &r : results) {
                if (all) {
                    for (float v : r) {
                        ASSERT_EQ(-1.0f, v);
                    }
                } else {
                    ASSERT_EQ(-1.0f, r[0]) << "no direction";
                    ASSERT_GT(r[1], -40.0f) << "the level stays";
                }
            }
            // The angle word is unsigned and 16 bits wide, so the -1 for no direction reads as
            // 0xFFFF.
            EXPECT_EQ(0xFFFFu, __atomic_load_n(&g_sdlocnAngle, __ATOMIC_RELAXED));
        });
    }
}

// With compensation on, every 60th temperature message may change the speed
// of sound; the kernel then gets the new delay table.
TEST(AudSdlocnTest, TemperatureCompensation)
{
    InEngineProcess([] {
        SlTask task(1);
        task.Init();
        // Each message reports 20 degrees, which belongs to 343 m/s. Sixty of them are needed to
        // reach the point where the speed may change.
        for (u32 k = 0; k < 60; k++) {
            ASSERT_NO_FATAL_FAILURE(task.Send(AUD_TASK_AUDMONIT, Plain(MSG_BSP_TEMP, 20)));
        }
        (void)RunTalker(task, Talker(90.0), 2);
        EXPECT_EQ(343.0f, Sl().soundSpeed);
        EXPECT_EQ(1u, task.Log().Matching("Sd_Locn temp cnt 60, c speed is : 343.00").size());
        (void)RunTalker(task, Talker(90.0), 2);
        // The pattern also matches the line logged earlier, so a count that stays at 1 means no
        // second one was written.
        EXPECT_EQ(1u, task.Log().Matching("c speed is").size()) << "unchanged speed: no new table";
    });
}

// A node with fewer planes than microphones: the missing ones are silent,
// nothing is read beyond the node.
TEST(AudSdlocnTest, ShortNodes)
{
    InEngineProcess([] {
        SlTask task;
        task.Init();
        const Talker talker(90.0);
        for (u32 b = 0; b < 8; b++) {
            // Even blocks claim one plane and odd ones 200. At 384 samples of 4 bytes each, 200
            // planes would be 307200 bytes, while only 9216 were filled in.
            PostBlock(task, talker.Block(b), b % 2 == 0 ? 1u : 200u);
        }
        task.Fence();
        EXPECT_EQ(2u, Results(task).size());
        u32 err = 0;
        // An empty input queue shows that the blocks with odd channel counts were taken off as
        // well.
        EXPECT_EQ(0u, AcmQueGetQNodeNum(AudsQueHandlePtr(), Q_MIC_SDLOCN_IN_F, &err));
    });
}

#else

// Without a kernel the task does not initialise; blocks are dropped.
TEST(AudSdlocnTest, WithoutTheKernel)
{
    InEngineProcess([] {
        SlTask task;
        task.Init();
        EXPECT_EQ(0u, Sl().inited);
        EXPECT_EQ(1u, task.Log().Matching("Aud SdLocn Init Failed!").size());
        const Talker talker(90.0);
        for (u32 b = 0; b < 4; b++) {
            PostBlock(task, talker.Block(b), kMics);
        }
        task.Fence();
        // One line per block: each MSG_SDLOCN_WRITE finds the task uninitialised and reports it
        // again.
        EXPECT_EQ(4u, task.Log().Matching("AUDIO SDLOCN INIT Failed![0xef002]").size());
        EXPECT_TRUE(Results(task).empty());
        u32 err = 0;
        // Dropped blocks must still leave the queue, or the pool's ten nodes would run out after
        // ten blocks.
        EXPECT_EQ(0u, AcmQueGetQNodeNum(AudsQueHandlePtr(), Q_MIC_SDLOCN_IN_F, &err));
        task.Send(AUD_TASK_AUDCTRL, Plain(MSG_SET_ANGLE_RANGE, 30, 150));
        EXPECT_TRUE(task.Log().Matching("set Lev Min").empty());
    });
}

#endif

}  // namespace
