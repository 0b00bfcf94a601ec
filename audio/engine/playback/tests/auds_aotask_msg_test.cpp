// The playback task's control, decode-task and data messages through the
// real AUDAO handler on a real task loop in a forked "AUDIO_MAIN", on the
// real node queues and output matrix. A plain message from AUDTIMER (a task
// the handler takes nothing from) is the fence: its "error msg" line says
// that everything sent before it was handled. The chain's steps run on the
// record the task's initialisation made.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "acm_matrix.h"
#include "acm_queue.h"
#include "aud_dev_cfg.h"
#include "aud_dyn_library.h"
#include "aud_log.h"
#include "aud_msg_id.h"
#include "aud_msg_test_support.h"
#include "aud_tone.h"
#include "auds_aotask_info.h"
#include "auds_aotask_test_support.h"
#include "auds_aotask_vol.h"
#include "auds_ctrl.h"
#include "auds_queue.h"
#include "nuvi_testing.h"
#include "os_msg.h"

namespace {

using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;
using audmsgtest::Plain;
using audmsgtest::WithData;

// One work frame: 384 samples, 8 ms at 48 kHz. It is the length written into the posted queue
// nodes and the frame size for the chain steps, so the milliseconds in the delay messages turn
// into frame counts by dividing by 8.
constexpr u32 kWork = AUD_AO_WORK_SAMPLES;
// AddDevices registers this id with adaptId left at 0 by the memset. Connecting the auto
// microphone to it takes a different path than connecting it to the soft loudspeaker;
// MessagesToOtherTasks covers both.
constexpr u32 kMainOutDevice = 0;          // output device id of the main output
constexpr u32 kLineInDevice = 0xAA000010u; // a three-channel input device
constexpr u32 kSoftOutDevice = 0xBB000010u;
constexpr u32 kAutoMicDevice = 0xAA000011u; // the auto microphone, one channel
// Used as the adaptId of the auto microphone's record, not as the id that messages carry; messages
// name the device by kAutoMicDevice.
constexpr u32 kAutoMicPort = 31;
constexpr u16 kMsgSetConfStatus = 2048;
constexpr u16 kMsgSetLowFreqMode = 2051;
// The first parameter of MSG_SET_STREAM_DELAY is this word with the site index or-ed into its low
// bits, so site 5 is 0xAA000005. A word with another top part, such as 0xAB000005, is expected to
// change nothing even though its low bits name a valid site.
constexpr u32 kSiteWord = 0xAA000000u;

// Message parameters are passed as u64, so a negative gain is sign-extended to 64 bits: Neg(-6) is
// 0xFFFFFFFFFFFFFFFA. A handler gets -6 back when it narrows the word to a signed type.
u64 Neg(i64 v)
{
    return static_cast<u64>(v);
}

// The output device records: the main output carries message output ids
// 11, 12 and 37 (each naming the equipment of the same number); a soft
// loudspeaker carries outputs 40 and 41. One input device has three
// channels (in-ports 32, 33, 34).
void AddDevices()
{
    // One zeroed heap record is filled and added twice, and another serves both input devices, so
    // fields that aren't set below are 0.
    auto out = std::make_unique<AudOutDeviceCap>();
    memset(out.get(), 0, sizeof(AudOutDeviceCap));
    out->caps.portId = kMainOutDevice;
    snprintf(out->caps.devName, sizeof(out->caps.devName), "main");
    // For the main output subDev and equipId are equal, so the output id in a message and the
    // index used in the matrix and in g_aoInfo.outPortState are the same number. That lets the
    // cases check the port directly by the id they sent.
    const u32 subs[] = {AUD_OUTPUT_E_TRS1_L, AUD_OUTPUT_E_TRS1_R, AUD_OUTPUT_E_ALL};
    out->caps.subCount = 3;
    for (u32 k = 0; k < 3; k++) {
        out->sub[k].subDev = subs[k];
        out->sub[k].equipId = subs[k];
    }
    // Adding a capacity reports success with a nonzero value, the reverse of the engine calls here
    // that return 0. A failing ASSERT leaves only this function; the constructor that called it
    // goes on.
    ASSERT_NE(0u, AudmAddOutDeviceCapacity(out.get()));
    // Clears the main output's entries before the record is reused; without it the soft device
    // would still carry the third sub entry of the main output.
    memset(out.get(), 0, sizeof(AudOutDeviceCap));
    // This is the index that MSG_OUT_DEVICE_SWITCH ends up with: OutputModesAndDeviceSwitches
    // sends kSoftOutDevice and reads outDeviceSwitch[20]. It must stay below
    // AUD_AO_OUTPORT_TYPE_NUM (55).
    out->adaptId = 20;
    out->caps.portId = kSoftOutDevice;
    snprintf(out->caps.devName, sizeof(out->caps.devName), "soft");
    out->caps.subCount = 2;
    out->sub[0] = {90, AUD_OUTPUT_E_SOFT_SPK_L, {0}};
    out->sub[1] = {91, AUD_OUTPUT_E_SOFT_SPK_R, {0}};
    ASSERT_NE(0u, AudmAddOutDeviceCapacity(out.get()));
    auto in = std::make_unique<AudInDeviceCap>();
    memset(in.get(), 0, sizeof(AudInDeviceCap));
    in->adaptId = 2;
    in->caps.portId = kLineInDevice;
    snprintf(in->caps.devName, sizeof(in->caps.devName), "line");
    in->caps.subCount = 3;
    for (u32 k = 0; k < 3; k++) {
        // The channels take consecutive in-ports from AUD_INPUT_E_TRS1_L, so the third channel is
        // AUD_INPUT_E_TRS1_L + 2. The three-to-two channel case relies on this.
        in->sub[k] = {100 + k, AUD_INPUT_E_TRS1_L + k, {0}};
    }
    ASSERT_NE(0u, AudmAddInDeviceCapacity(in.get()));
    memset(in.get(), 0, sizeof(AudInDeviceCap));
    in->adaptId = kAutoMicPort;
    in->caps.portId = kAutoMicDevice;
    snprintf(in->caps.devName, sizeof(in->caps.devName), "automic");
    in->caps.subCount = 1;
    in->sub[0] = {110, AUD_INPUT_E_AUTO_MIC, {0}};
    ASSERT_NE(0u, AudmAddInDeviceCapacity(in.get()));
}


// The in-ports that feed an out-port.
std::vector<u32> Sources(u32 output)
{
    // The entry goes in with the out-port index and comes back with the number of in-port pairs
    // and the pairs themselves. The request {1, &entry} asks for a single output.
    ACM_S_MATRIX_OUTMAP_ENTRY entry;
    memset(&entry, 0, sizeof(entry));
    entry.ulOutPortIndex = output;
    ACM_S_MATRIX_OUTMAP request = {1, &entry};
    EXPECT_EQ(0u, AcmMatrixControl(g_aoInfo.acmMatrixPtr, ACM_MATRIX_CMD_GET_OUTPORT_MAP, &request));
    std::vector<u32> on;
    for (u32 k = 0; k < entry.ulInPortNum; k++) {
        // A pair may be listed with value 0, which means the in-port is not feeding the output, so
        // such pairs are skipped. The result keeps the matrix's order, not the order of the edits:
        // in the line-in case AUD_INPUT_E_RCV_C is switched on first and yet expected last.
        // Expected lists must be written in that order.
        if (entry.astPair[k].ulValue != 0) {
            on.push_back(entry.astPair[k].ulInPortIndex);
        }
    }
    return on;
}

// Reads gain and mute from the matrix itself, to compare with what the record says. Call it after
// Send has returned, when the task has finished the message under test. EXPECT is used because a
// gtest ASSERT cannot stand in a function that returns a value.
ACM_S_MATRIX_OUTPORT_STATUS OutPort(u32 output)
{
    ACM_S_MATRIX_OUTPORT_STATUS status = {};
    status.ulOutPortIndex = output;
    EXPECT_EQ(0u, AcmMatrixControl(g_aoInfo.acmMatrixPtr, ACM_MATRIX_CMD_GET_OUTPORT_STATUS, &status));
    return status;
}

// Number of nodes waiting in a queue. Used together with PostNodes to see whether a handler
// emptied it.
u32 Count(u32 queue)
{
    u32 err = 0;
    return AcmQueGetQNodeNum(AudsQueHandlePtr(), queue, &err);
}

// Takes n free nodes from the 8 ms pool Q_RAW_DATA_8MS_E and posts them to the given queue as mono
// frames of 384 samples. The samples are not written, because the cases count nodes and don't look
// at their content.
void PostNodes(u32 queue, u32 n)
{
    for (u32 i = 0; i < n; i++) {
        u32 err = 0;
        AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
        ASSERT_NE(nullptr, node);
        node->channelNum = 1;
        node->samplesPerChannel = kWork;
        ASSERT_EQ(0u, AcmQuePostEx(AudsQueHandlePtr(), node, queue));
    }
}

// The node queues, the device records, the task record initialised with a
// map installed as the HAL-out library would, and AUDAO's handler on its
// own loop; AUDCTRL is a recording task of the test.
class AoTask {
public:
    // The order matters: the queues come before the record, and the record and its map before the
    // loop, so the setup runs on the test's thread with no handler working beside it. An empty
    // routes list gives a matrix with nothing mapped, which is what the cases without maps use.
    explicit AoTask(const std::vector<std::pair<u32, u32>> &routes = {})
    {
        EXPECT_EQ(0u, AudsInitSysQue());
        // The cases judge many handlers by their log lines, so the info trace is turned on before
        // anything is sent.
        AudsSetTraceOn(AUD_TRACE_INFO, 1);
        AddDevices();
        EXPECT_EQ(0u, AudAoInit());
        MatrixMap map(routes);
        EXPECT_EQ(AUD_AO_HAL_OK, AudSetMatrixMap(&map.cfg));
        // Made before the loop's thread starts, so that no fence line can be missed; Send counts
        // them from the first one.
        log_ = std::make_unique<LogRecorder>();
        // Stands in for the control task, which receives the quit acknowledgement and the loop
        // request that AUDAO sends.
        ctrl_ = std::make_unique<audmsgtest::EngineTask>("AUDCTRL");
        // Must precede the thread below, which finds the task by its name.
        EXPECT_EQ(0u, OsMsgRegTask("AUDAO", 0, AudAOMsgHandler));
        thread_ = std::thread([] { (void)OsMsgTaskRoutineByName("AUDAO"); });
    }
    // Takes everything down in reverse. Unregistering AUDAO ends the loop routine, so the join can
    // return; the record is deleted after the join because the handler works on it until then, and
    // the queues go last.
    ~AoTask()
    {
        (void)OsMsgUnregTask(nullptr, 0, "AUDAO");
        // Also needed for the thread object itself: destroying a std::thread that is still
        // joinable terminates the process.
        thread_.join();
        ctrl_.reset();
        log_.reset();
        AudAoDel();
        EXPECT_EQ(0u, AudsUnInitSysQue());
    }
    // An instance stands for process-wide state (g_aoInfo, the queues, the task names), so there
    // can be one at a time in a process, and a copy would make no sense.
    AoTask(const AoTask &) = delete;
    AoTask &operator=(const AoTask &) = delete;

    LogRecorder &Log() { return *log_; }
    audmsgtest::EngineTask &CtrlTask() { return *ctrl_; }
    // Counts over the whole life of the recorder, so a case that provokes a line again expects the
    // running total: the map-edit case sees 1 after the first refusal and 3 after two more.
    size_t Lines(const std::string &fragment) { return log_->Matching(fragment).size(); }

    // Sends msg from src (with its data when withData), then the fence, and
    // waits until AUDAO has handled both.
    void Send(u32 src, AudioMsg msg, u32 withData = 0)
    {
        // A failing ASSERT in here ends Send but not the case, which then goes on to its own
        // checks with the message perhaps not handled.
        ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, src, AUD_TASK_AUDAO, &msg, withData));
        AudioMsg fence = Plain(audmsgtest::kSentinelId);
        ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDTIMER, AUD_TASK_AUDAO, &fence, 0));
        // Fence lines add up in the log, so the wait is for the total sent so far: the third Send
        // returns when three of them are there. Waiting for any fence line would let the second
        // Send return on the first one's line.
        fences_++;
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return log_->Matching(kFence).size() >= fences_; }));
    }
    // p1 and p2 become the two message parameters and sub the extra 16-bit word. MSG_AUDIO_MAP
    // uses all three: in-port, out-port, and 1 in sub to switch the pair on.
    void Ctrl(u16 msgId, u64 p1 = 0, u64 p2 = 0, u16 sub = 0) { Send(AUD_TASK_AUDCTRL, Plain(msgId, p1, p2, sub)); }
    // Sends a message with a payload. The source is a parameter because the handler chooses its
    // dispatcher by the sending task; the payloads below come from AUDCTRL, MCMSG and MSC.
    void Data(u32 src, u16 msgId, const std::string &data) { Send(src, WithData(msgId, data), 1); }

    // The text has to match the handler's line exactly: 11 is AUD_TASK_AUDTIMER and 3700 is
    // kSentinelId. If the ids or the wording change, the wait in Send can't succeed and every case
    // fails there.
    static constexpr const char *kFence = "[AudAOMsgHandler]error msg. udwTaskID[11] uwMsgID[3700].";

private:
    std::unique_ptr<LogRecorder> log_;
    std::unique_ptr<audmsgtest::EngineTask> ctrl_;
    std::thread thread_;
    size_t fences_ = 0;
};

// One table row: the name is shown with a failure, and run gets a freshly built task.
struct MsgCase {
    const char *name;
    std::function<void(AoTask &)> run;
};

// Runs each case in its own process with its own AoTask, so a case starts from the initialised
// record and may leave gains, maps or modes changed without affecting the next one.
void RunCases(const std::vector<std::pair<u32, u32>> &routes, const std::vector<MsgCase> &cases)
{
    for (const MsgCase &c : cases) {
        SCOPED_TRACE(c.name);
        InEngineProcess([&] {
            AoTask ao(routes);
            c.run(ao);
        });
    }
}

// Pairs of in-port and out-port. They are chosen so that edits show: AUD_INPUT_E_RCV_L feeds two
// outputs, the main left also has the prompt tone, which a loop must leave alone, and the main
// centre has a line input, which shut-down must remove.
const std::vector<std::pair<u32, u32>> kRcvRoutes = {
    {AUD_INPUT_E_RCV_L, AUD_OUTPUT_E_MAINOUT_L}, {AUD_INPUT_E_RCV_R, AUD_OUTPUT_E_MAINOUT_R},
    {AUD_INPUT_E_RCV_L, AUD_OUTPUT_E_TRS1_L},    {AUD_INPUT_E_COMPOUND, AUD_OUTPUT_E_MAINOUT_L},
    {AUD_INPUT_E_TRS1_L, AUD_OUTPUT_E_MAINOUT_C}};

// ---- the acceptance table: gains and messages ----

TEST(AudAoMsgTest, GainsAndMessages)
{
    // The outputs that a gain sent to AUD_OUTPUT_E_ALL reaches. The output switch, tested further
    // down, is expected to mute the same list without output 5.
    const u32 group[] = {0, 1, 2, 3, 4, 6, 5};
    RunCases(kRcvRoutes, {
        {"level 0 gives -100 dB on the local group",
         [&](AoTask &ao) {
             // Level 0 is not on the step scale: by steps it would lie 15 steps below 0 dB, but it
             // gives -100 dB on every port of the group. The gain is checked in the matrix and in
             // the record's integer copy.
             ao.Ctrl(MSG_SET_OUTPUT_GAIN, AUD_OUTPUT_E_ALL, 0);
             for (u32 out : group) {
                 EXPECT_FLOAT_EQ(-100.0f, OutPort(out).lGainLevel) << out;
                 EXPECT_EQ(-100, g_aoInfo.outPortState[out].gainDb) << out;
             }
             EXPECT_FLOAT_EQ(-100.0f, g_aoInfo.aoCountInfo.AllGain);
             EXPECT_EQ(0u, g_aoInfo.aoCountInfo.volumeLevel);
         }},
        {"level 10 on output 11 gives -15 dB there only, whatever the steps and heighten",
         [](AoTask &ao) {
             // Step and heighten are changed first on purpose. Both alter the group's gain in the
             // next case, so a single output that followed them would not end at -15 dB.
             ao.Ctrl(MSG_GAIN_STEP_BELOW_ZERO, 20);
             ao.Ctrl(MSG_SET_OUT_HEIGHTEN, 1);
             ao.Ctrl(MSG_SET_OUTPUT_GAIN, AUD_OUTPUT_E_TRS1_L, 10);
             EXPECT_FLOAT_EQ(-15.0f, OutPort(AUD_OUTPUT_E_TRS1_L).lGainLevel);
             EXPECT_EQ(-15, g_aoInfo.outPortState[AUD_OUTPUT_E_TRS1_L].gainDb);
             EXPECT_FLOAT_EQ(0.0f, OutPort(AUD_OUTPUT_E_TRS1_R).lGainLevel);
         }},
        {"level 10 on the group with step 2.0 gives -10 dB, with heighten -4 dB",
         [](AoTask &ao) {
             // The step is sent in tenths, so 20 is 2.0 dB. Level 10 is 5 steps below level 15,
             // the 0 dB point, hence -5 x 2.0 = -10 dB.
             ao.Ctrl(MSG_GAIN_STEP_BELOW_ZERO, 20);
             ao.Ctrl(MSG_SET_OUTPUT_GAIN, AUD_OUTPUT_E_ALL, 10);
             EXPECT_FLOAT_EQ(-10.0f, OutPort(AUD_OUTPUT_E_MAINOUT_L).lGainLevel);
             // No new gain message follows, so the handler itself must apply the kept level again.
             // The result rises by 6 dB, from -10 to -4, also on AUD_OUTPUT_E_COMPOUND.
             ao.Ctrl(MSG_SET_OUT_HEIGHTEN, 1);
             EXPECT_FLOAT_EQ(-4.0f, OutPort(AUD_OUTPUT_E_MAINOUT_L).lGainLevel);
             EXPECT_FLOAT_EQ(-4.0f, OutPort(AUD_OUTPUT_E_COMPOUND).lGainLevel);
         }},
        {"levels 15 and 40 both give 0 dB",
         [](AoTask &ao) {
             for (u64 level : {15u, 40u}) {
                 // Puts the group at -100 dB before each level, so that the 0 dB read afterwards
                 // comes from the level under test and is not left over from initialisation or
                 // from the first round.
                 ao.Ctrl(MSG_SET_OUTPUT_GAIN, AUD_OUTPUT_E_ALL, 0);
                 ao.Ctrl(MSG_SET_OUTPUT_GAIN, AUD_OUTPUT_E_ALL, level);
                 EXPECT_FLOAT_EQ(0.0f, OutPort(AUD_OUTPUT_E_AUXOUT_R).lGainLevel) << level;
             }
         }},
        {"an output id without equipment is refused",
         [](AoTask &ao) {
             // No registered device carries output id 55, so the lookup yields 78, one past the
             // last output, which is the number the log shows. Level 3 must not be stored either,
             // so volumeLevel stays 0.
             ao.Ctrl(MSG_SET_OUTPUT_GAIN, 55, 3);
             EXPECT_EQ(1u, ao.Lines("[AudAoSetAudioOutGain]Bad enAudioOut, Set SPK Gain Failed! enAudioOut[78]"));
             EXPECT_EQ(0u, g_aoInfo.aoCountInfo.volumeLevel);
         }},
        {"MSG_EQ_SET band 1 -6 then 0 turns the EQ on then off; gain 7 and band 3 are refused",
         [](AoTask &ao) {
             // Band 1 is the middle band (enMid). The EQ is on while a band has a nonzero gain, so
             // setting the band back to 0 turns it off again. -6 is still accepted, 7 and -7 are
             // not.
             ao.Ctrl(MSG_EQ_SET, 1, Neg(-6));
             EXPECT_EQ(1u, g_aoInfo.bEnableEQ);
             EXPECT_EQ(-6, g_aoInfo.enMid);
             ao.Ctrl(MSG_EQ_SET, 1, 0);
             EXPECT_EQ(0u, g_aoInfo.bEnableEQ);
             EXPECT_EQ(0, g_aoInfo.enMid);
             ao.Ctrl(MSG_EQ_SET, 1, 7);
             ao.Ctrl(MSG_EQ_SET, 0, Neg(-7));
             // Tests that the range is checked before narrowing: enTreble is an i16, and the low
             // 16 bits of 0x7FFFFFFF are 0xFFFF, which is -1 and would pass as a valid gain.
             ao.Ctrl(MSG_EQ_SET, 2, 0x7FFFFFFFu);
             EXPECT_EQ(1u, ao.Lines("[AudAoEQSet]Set Output Eq Failed! Bad gain: [7]"));
             EXPECT_EQ(1u, ao.Lines("[AudAoEQSet]Set Output Eq Failed! Bad gain: [-7]"));
             EXPECT_EQ(1u, ao.Lines("[AudAoEQSet]Set Output Eq Failed! Bad gain: [2147483647]"));
             ao.Ctrl(MSG_EQ_SET, 3, 2);
             EXPECT_EQ(1u, ao.Lines("[AudAoEQSet]Set Output Eq Failed! Bad bandType: [3]"));
             EXPECT_EQ(0u, g_aoInfo.bEnableEQ);
             EXPECT_EQ(0, g_aoInfo.enBass);
             EXPECT_EQ(0, g_aoInfo.enTreble);
         }},
        {"MSG_SYNC_VIDEO_DELAY 300 gives 37 frames, 301 is refused, 7 gives 0",
         [](AoTask &ao) {
             // The delay in ms is divided by the 8 ms frame and rounded down: 300 / 8 = 37.5 gives
             // 37, and 7 / 8 gives 0. 300 is the largest value taken; 301 leaves the 37 in place.
             ao.Ctrl(MSG_SYNC_VIDEO_DELAY, 0, 300);
             EXPECT_EQ(37u, g_aoInfo.aoCountInfo.delayNodeNum);
             ao.Ctrl(MSG_SYNC_VIDEO_DELAY, 0, 301);
             EXPECT_EQ(1u, ao.Lines("[AudAoSetVASync]AudAoSetVASync Failed! ulDelayms[301] > MaxDelayms[300]"));
             EXPECT_EQ(37u, g_aoInfo.aoCountInfo.delayNodeNum);
             ao.Ctrl(MSG_SYNC_VIDEO_DELAY, 0, 7);
             EXPECT_EQ(0u, g_aoInfo.aoCountInfo.delayNodeNum);
         }},
        {"a message from task 7 is logged and dropped",
         [](AoTask &ao) {
             // The same message from AUDCTRL gives -15 dB in the case above, so a gain still at 0
             // dB shows that the sender decides, not the content.
             ao.Send(AUD_TASK_AUDMAEC, Plain(MSG_SET_OUTPUT_GAIN, AUD_OUTPUT_E_TRS1_L, 10));
             EXPECT_EQ(1u, ao.Lines("[AudAOMsgHandler]error msg. udwTaskID[7] uwMsgID[1014]."));
             EXPECT_FLOAT_EQ(0.0f, OutPort(AUD_OUTPUT_E_TRS1_L).lGainLevel);
             EXPECT_EQ(0u, g_aoInfo.aoCountInfo.volumeLevel);
         }},
        {"map edits outside the table are refused and leave the map",
         [](AoTask &ao) {
             const std::vector<u32> before = Sources(AUD_OUTPUT_E_MAINOUT_L);
             ao.Ctrl(MSG_AUDIO_MAP, 200, AUD_OUTPUT_E_MAINOUT_L, 1);
             // In-ports run from 0 to 157, so 200 is outside. The two edits after it break the
             // in-port and the out-port in turn; the total of 3 lines says that each was refused
             // once.
             EXPECT_EQ(1u, ao.Lines("[AudAoSetMapByInPortID]Invalid Port ID, inputEquip[200] outputEquip[0]"));
             ao.Ctrl(MSG_AUDIO_MAP, AUD_INPUT_E_BUTT, AUD_OUTPUT_E_MAINOUT_L, 1);
             ao.Ctrl(MSG_AUDIO_MAP, AUD_INPUT_E_RCV_C, AUD_OUTPUT_E_BUTT, 1);
             EXPECT_EQ(3u, ao.Lines("[AudAoSetMapByInPortID]Invalid Port ID"));
             EXPECT_EQ(before, Sources(AUD_OUTPUT_E_MAINOUT_L));
             struct Edit {
                 u32 output;
                 std::vector<u32> inPorts;
                 u32 result;
             };
             // These rows call the map function directly, with flag 0, which switches pairs off.
             // The row with AUD_INPUT_E_RCV_L and 179 is the telling one: RCV_L is valid and on,
             // so if ports were edited as they are checked, it would be gone from the main left. A
             // wrong in-port gives AUD_AO_ERR_PARAM; a wrong output or an empty list gives
             // AUD_AO_ERR_NULL.
             const Edit edits[] = {
                 {5, {200}, AUD_AO_ERR_PARAM},
                 {AUD_OUTPUT_E_MAINOUT_L, {AUD_INPUT_E_BUTT}, AUD_AO_ERR_PARAM},
                 {AUD_OUTPUT_E_MAINOUT_L, {AUD_INPUT_E_RCV_L, 179}, AUD_AO_ERR_PARAM},
                 {AUD_OUTPUT_E_BUTT, {AUD_INPUT_E_RCV_L}, AUD_AO_ERR_NULL},
                 {AUD_OUTPUT_E_MAINOUT_L, {}, AUD_AO_ERR_NULL},
             };
             for (const Edit &e : edits) {
                 EXPECT_EQ(e.result, AudAoMatrixInportMapCtrl(e.output, e.inPorts.empty() ? nullptr : e.inPorts.data(),
                                                              static_cast<u32>(e.inPorts.size()), 0));
             }
             // The map must be the same as before all the refused edits: a list with one bad port
             // is refused as a whole.
             EXPECT_EQ(before, Sources(AUD_OUTPUT_E_MAINOUT_L));
             // The same call with flag 1 adds both ports and keeps AUD_INPUT_E_RCV_R, which was
             // already on.
             const u32 dec[] = {AUD_INPUT_E_DEC01_L, AUD_INPUT_E_DEC30_R};
             EXPECT_EQ(0u, AudAoMatrixInportMapCtrl(AUD_OUTPUT_E_MAINOUT_R, dec, 2, 1));
             EXPECT_EQ((std::vector<u32>{AUD_INPUT_E_RCV_R, AUD_INPUT_E_DEC01_L, AUD_INPUT_E_DEC30_R}),
                       Sources(AUD_OUTPUT_E_MAINOUT_R));
         }},
    });
}

// ---- maps and loop ----

TEST(AudAoMsgTest, MapEditsLoopAndShutDown)
{
    RunCases(kRcvRoutes, {
        {"the loop swaps the receive in-ports for the loop-back ones and back; a second loop is refused",
         [](AoTask &ao) {
             // Each receive in-port is replaced by the loop-back one of its side on every output
             // it feeds, here main left, main right and TRS1 left. The prompt tone on main left is
             // not a receive port and stays.
             ao.Ctrl(MSG_SET_LOOP, LOOP_LOCAL_DIRECT);
             EXPECT_EQ((std::vector<u32>{AUD_INPUT_E_LOOP_L, AUD_INPUT_E_COMPOUND}), Sources(AUD_OUTPUT_E_MAINOUT_L));
             EXPECT_EQ((std::vector<u32>{AUD_INPUT_E_LOOP_R}), Sources(AUD_OUTPUT_E_MAINOUT_R));
             EXPECT_EQ((std::vector<u32>{AUD_INPUT_E_LOOP_L}), Sources(AUD_OUTPUT_E_TRS1_L));
             // A loop must be ended with LOOP_NONE before another type can start. Type 4 is
             // refused for a different reason: it lies above LOOP_REMOTE_CODE (3).
             ao.Ctrl(MSG_SET_LOOP, LOOP_LOCAL_CODE);
             EXPECT_EQ(1u, ao.Lines("[AudAoProLoopMsg]AO In Looping, Don't Set New Loop. enLoopType[0x1], SetLoop[0x2]"));
             ao.Ctrl(MSG_SET_LOOP, 4);
             EXPECT_EQ(1u, ao.Lines("[AudAoProLoopMsg]Invalid Loop Type, AO Set Loop Failed! enLoopType[0x4]"));
             ao.Ctrl(MSG_SET_LOOP, LOOP_NONE);
             EXPECT_EQ((std::vector<u32>{AUD_INPUT_E_RCV_L, AUD_INPUT_E_COMPOUND}), Sources(AUD_OUTPUT_E_MAINOUT_L));
             EXPECT_EQ((std::vector<u32>{AUD_INPUT_E_RCV_R}), Sources(AUD_OUTPUT_E_MAINOUT_R));
             EXPECT_EQ(LOOP_NONE, g_aoInfo.aostatusCtrlInfo.enLoopType);
         }},
        {"the audio map and the line-in type switch single in-ports",
         [](AoTask &ao) {
             // kRcvRoutes leaves this output empty, so the list shows just what the messages add.
             ao.Ctrl(MSG_AUDIO_MAP, AUD_INPUT_E_RCV_C, AUD_OUTPUT_E_AUXOUT_L, 1);
             EXPECT_EQ((std::vector<u32>{AUD_INPUT_E_RCV_C}), Sources(AUD_OUTPUT_E_AUXOUT_L));
             // Type 0 puts the TRS1 and RCA inputs of each side on the auxiliary output of that
             // side. Type 5 takes them off again, leaves the separately mapped AUD_INPUT_E_RCV_C,
             // and is stored as 1.
             ao.Ctrl(MSG_SET_LINEIN_TYPE, 0);
             EXPECT_EQ((std::vector<u32>{AUD_INPUT_E_TRS1_L, AUD_INPUT_E_RCA_L, AUD_INPUT_E_RCV_C}),
                       Sources(AUD_OUTPUT_E_AUXOUT_L));
             EXPECT_EQ((std::vector<u32>{AUD_INPUT_E_TRS1_R, AUD_INPUT_E_RCA_R}), Sources(AUD_OUTPUT_E_AUXOUT_R));
             ao.Ctrl(MSG_SET_LINEIN_TYPE, 5);
             EXPECT_EQ((std::vector<u32>{AUD_INPUT_E_RCV_C}), Sources(AUD_OUTPUT_E_AUXOUT_L));
             EXPECT_EQ(1u, g_aoInfo.aostatusCtrlInfo.lineInType);
         }},
        {"terminal shut-down leaves only the prompt tone on the main outputs",
         [](AoTask &ao) {
             // The centre loses its line input, and centre and right gain a prompt tone they did
             // not have, so the handler both removes and adds. The receive port on TRS1 left
             // stays, since that is not a main output.
             ao.Ctrl(MSG_TERM_SHUT_DOWN);
             for (u32 out : {AUD_OUTPUT_E_MAINOUT_L, AUD_OUTPUT_E_MAINOUT_C, AUD_OUTPUT_E_MAINOUT_R}) {
                 EXPECT_EQ((std::vector<u32>{AUD_INPUT_E_COMPOUND}), Sources(out)) << out;
             }
             EXPECT_EQ((std::vector<u32>{AUD_INPUT_E_RCV_L}), Sources(AUD_OUTPUT_E_TRS1_L));
             EXPECT_EQ(3u, ao.Lines("] ok"));
         }},
        {"a device stream of three channels to two maps channels 1 and 3",
         [](AoTask &ao) {
             // With three channels going to two, the left output takes the first and the right
             // output the last: in-ports 32 and 34, while 33 is not used. The disconnect must find
             // the same pairs to switch them off.
             ao.Ctrl(MSG_DEV_STREAM_CONNECT, kLineInDevice, kSoftOutDevice);
             EXPECT_EQ((std::vector<u32>{AUD_INPUT_E_TRS1_L}), Sources(AUD_OUTPUT_E_SOFT_SPK_L));
             EXPECT_EQ((std::vector<u32>{AUD_INPUT_E_TRS1_L + 2}), Sources(AUD_OUTPUT_E_SOFT_SPK_R));
             ao.Ctrl(MSG_DEV_STREAM_DISCONNECT, kLineInDevice, kSoftOutDevice);
             EXPECT_TRUE(Sources(AUD_OUTPUT_E_SOFT_SPK_L).empty());
             EXPECT_TRUE(Sources(AUD_OUTPUT_E_SOFT_SPK_R).empty());
             // No input device is registered under this id, so the handler finds no record, logs
             // it and leaves the map alone.
             ao.Ctrl(MSG_DEV_STREAM_CONNECT, 0xAA0000FFu, kSoftOutDevice);
             EXPECT_EQ(1u, ao.Lines("[AudProcDevStreamAoConnect]Check pointer Failed ! inPortCap is NULL ~!"));
         }},
        {"the output switch mutes the local group and the quiet state is kept",
         [](AoTask &ao) {
             // The switch and the quiet state are opposites: switch 0 means quiet 1. The state is
             // written to the matrix port and to outPortState, and the compound output is left
             // unmuted.
             ao.Ctrl(MSG_OUTPUT_SWITCH, AUD_OUTPUT_E_ALL, 0);
             for (u32 out : {0u, 1u, 2u, 3u, 4u, 6u}) {
                 EXPECT_EQ(1u, OutPort(out).ulMute) << out;
                 EXPECT_EQ(1u, g_aoInfo.outPortState[out].quiet) << out;
             }
             EXPECT_EQ(0u, OutPort(AUD_OUTPUT_E_COMPOUND).ulMute);
             ao.Ctrl(MSG_LOCAL_SPK_QUIET, 0);
             EXPECT_EQ(0u, OutPort(AUD_OUTPUT_E_MAINOUT_L).ulMute);
             // 2 is neither on nor off, so the flag keeps the 0 of the message before. It is read
             // atomically because the device threads share the word.
             ao.Ctrl(MSG_LOCAL_SPK_QUIET, 2);
             EXPECT_EQ(0u, __atomic_load_n(&g_aoInfo.aostatusCtrlInfo.bSpkQuiet, __ATOMIC_ACQUIRE));
         }},
    });
}

// ---- dispatch and life cycle ----

TEST(AudAoMsgTest, DispatchAndLifeCycle)
{
    RunCases({}, {
        {"the work format takes rate 1 or 5 and frame codes 0 to 2",
         [](AoTask &ao) {
             // samples is the length expected after the row, so a refused row repeats the last
             // accepted one. Rate 5 with code 0 is 48 kHz at 8 ms = 384; rate 1 with code 1 is 16
             // kHz at 10 ms = 160. Rate 3 and the codes -1 and 3 are refused, so 160 stays.
             struct Format {
                 u64 rate;
                 u64 code;
                 u32 samples;
             };
             const Format formats[] = {{5, 0, 384}, {1, 1, 160}, {3, 0, 160}, {5, Neg(-1), 160}, {5, 3, 160}};
             for (const Format &f : formats) {
                 ao.Ctrl(MSG_SET_SAMPLERATE_AND_FRAMELEN, f.rate, f.code);
                 EXPECT_EQ(f.samples, AudAOGetWorkSampleNum()) << f.rate << " " << f.code;
             }
             // The refused rows with rate 5 had a valid rate and a bad frame code. The index still
             // being 1 shows that rate and code are taken together or not at all.
             EXPECT_EQ(1u, AudAOGetWorkSampleRate());
             ao.Ctrl(MSG_SET_SAMPLERATE_AND_FRAMELEN, 5, 0);
             // The matrix holds a frame length of its own, which has to follow the work format.
             EXPECT_EQ(384u, static_cast<ACM_S_MATRIX *>(g_aoInfo.acmMatrixPtr)->ulFrameLen);
         }},
        {"unknown ids of each dispatcher are logged",
         [](AoTask &ao) {
             // An id that the control, decode and AO dispatchers all lack. The sender picks the
             // dispatcher, so the same id from AUDCTRL, AUDDEC and MSC gives three different
             // lines.
             ao.Ctrl(MSG_QUIT_ACK);
             EXPECT_EQ(1u, ao.Lines("[AudAoProCtrlMsg]UnSupport Msg, Enc Pro Failed! MsgID[0x3ea]"));
             ao.Send(AUD_TASK_AUDDEC, Plain(MSG_QUIT_ACK));
             EXPECT_EQ(1u, ao.Lines("[AudAoProDECTaskMsg]UnSupport Msg, AO Pro Failed! MsgID[0x3ea]"));
             ao.Send(AUD_TASK_MSC, Plain(MSG_QUIT_ACK));
             EXPECT_EQ(1u, ao.Lines("[AudAoProAoTaskMsg]UnSupport Msg, Enc Pro Failed! MsgID[0x3ea]"));
             ao.Send(AUD_TASK_AUDAI, Plain(MSG_SET_OUTPUT_GAIN, AUD_OUTPUT_E_TRS1_L, 10));
             EXPECT_EQ(0u, g_aoInfo.aoCountInfo.volumeLevel);
         }},
        {"quit acknowledges to AUDCTRL and clears the running flag, again after a quit",
         [](AoTask &ao) {
             for (int round = 0; round < 2; round++) {
                 // Set by hand before each round, so that the 0 read at the end is the handler's
                 // doing.
                 AudsSetTaskLoopRun(AUD_TASK_AUDAO, 1);
                 ao.Ctrl(MSG_QUIT);
                 // The acknowledgement arrives on the recording task's own thread, and its
                 // messages add up over the rounds, hence round + 1.
                 ASSERT_TRUE(ao.CtrlTask().WaitCount(static_cast<size_t>(round + 1)));
                 const audmsgtest::Got got = ao.CtrlTask().All().back();
                 EXPECT_EQ(MSG_QUIT_ACK, got.msg.msgId);
                 // The message names AUD_TASK_AUDMCTRL as its sender although AUDAO sends it; the
                 // task that has quit is in the first parameter.
                 EXPECT_EQ(AUD_TASK_AUDMCTRL, got.msg.taskId);
                 EXPECT_EQ(static_cast<u64>(AUD_TASK_AUDAO), got.msg.sdwParam1);
                 EXPECT_EQ(0u, __atomic_load_n(&AudsGetTaskInfo()->loopRun[AUD_TASK_AUDAO], __ATOMIC_ACQUIRE));
             }
         }},
        {"the CPU information takes exactly 24 bytes",
         [](AoTask &ao) {
             // Word 3 is the codec flag and word 4 the 3A flag. Six words make the 24 bytes the
             // handler insists on.
             u32 words[6] = {0x20, 0, 0, 1, 1, 0};
             ao.Data(AUD_TASK_AUDCTRL, MSG_SLAVE_CPU_INFO, std::string(reinterpret_cast<char *>(words), 24));
             EXPECT_EQ(1u, AudAoGetIs3ACpu());
             EXPECT_EQ(1u, AudAoGetIsCodecCpu());
             // Five zero words: if they were taken, both flags would drop to 0. They stay 1, so a
             // short payload is refused before anything is copied.
             ao.Data(AUD_TASK_AUDCTRL, MSG_SLAVE_CPU_INFO, std::string(20, '\0'));
             EXPECT_EQ(1u, ao.Lines("[AudAOProCpuInfo]Check pointer Failed ! cpuInfoPtr is NULL ~!"));
             EXPECT_EQ(1u, AudAoGetIs3ACpu());
         }},
        {"sleep and the terminal type without a HAL-out library",
         [](AoTask &ao) {
             ao.Ctrl(MSG_TERMINAL_SLEEP, 1);
             EXPECT_EQ(1u, g_aoInfo.aostatusCtrlInfo.sleepStatus);
             EXPECT_EQ(0u, g_aoInfo.aostatusCtrlInfo.wakeUpStatus);
             // No HAL-out library is bound in this test, so cmdControlFunc is null. The handler
             // must notice this before the call; the receive gain then stays 0.
             ao.Ctrl(MSG_TERMINAL_TYPE);
             EXPECT_EQ(1u, ao.Lines("[AudAoProTerminalType]Check pointer Failed ! g_aoInfo.halAdaptFunc.cmdControlFunc is NULL ~!"));
             EXPECT_EQ(0, g_aoInfo.aoCountInfo.rcvDigitGain);
         }},
    });
}

// ---- effects, delays, steps ----

TEST(AudAoMsgTest, EffectDelayAndStepSetters)
{
    RunCases({}, {
        {"gain steps take 1..30 tenths and fall back to their defaults",
         [](AoTask &ao) {
             struct Step {
                 u64 value;
                 float step;
             };
             // Values are tenths. The values out of range, 0 and 31, follow 1.5 and 3.0, so the
             // 1.0 they give is the default and not the value kept from before. The step below
             // zero falls back to a different default, 3.0.
             const Step steps[] = {{15, 1.5f}, {0, 1.0f}, {30, 3.0f}, {31, 1.0f}, {1, 0.1f}};
             for (const Step &s : steps) {
                 ao.Ctrl(MSG_GAIN_LEVEL_STEP, s.value);
                 EXPECT_FLOAT_EQ(s.step, g_aoInfo.aoCountInfo.fGainLevelStep) << s.value;
             }
             ao.Ctrl(MSG_GAIN_STEP_BELOW_ZERO, 5);
             EXPECT_FLOAT_EQ(0.5f, g_aoInfo.aoCountInfo.fGainLevelStep0_15);
             ao.Ctrl(MSG_GAIN_STEP_BELOW_ZERO, 99);
             EXPECT_FLOAT_EQ(3.0f, g_aoInfo.aoCountInfo.fGainLevelStep0_15);
             EXPECT_EQ(1u, ao.Lines("[AudAoSetGainLevelStepBelowZero]AudAoSetGainLevelStepBelowZero Error sdwParam1[99]"));
         }},
        {"one site carries the stream delay; a site outside 1..29 changes nothing",
         [](AoTask &ao) {
             // Gives site 3 a delay first, so that the message for site 5 has something to take
             // over: one site at a time carries the delay, and site 3 must be back at 0.
             ao.Ctrl(MSG_SET_STREAM_DELAY, kSiteWord | 3, 40);
             // The queue of a site is the base queue plus the site index. Nodes are waiting so
             // that the test can see the handler empty the queue when it sets the delay.
             PostNodes(Q_DEC_OUT01_AO_MATRIX_F + 5, 2);
             ao.Ctrl(MSG_SET_STREAM_DELAY, kSiteWord | 5, 120);
             // 120 ms / 8 ms = 15 frames, the fill the site's queue must reach before it is read.
             // The time in ms is kept beside it.
             EXPECT_EQ(15u, g_aoInfo.decSiteInfo[5].delayCnt);
             EXPECT_EQ(120u, g_aoInfo.decSiteInfo[5].time);
             EXPECT_EQ(1u, g_aoInfo.decSiteInfo[5].enable);
             EXPECT_EQ(0u, g_aoInfo.decSiteInfo[3].delayCnt);
             EXPECT_EQ(0u, Count(Q_DEC_OUT01_AO_MATRIX_F + 5));
             // The first three words have a bad site or prefix and go with a usable 80 ms; the
             // last has a good site and goes with 1001 ms. Each message is thus wrong in one
             // respect, and site 5 must keep its 15.
             const u64 words[] = {kSiteWord | 30, kSiteWord | 0, 0xAB000005u, kSiteWord | 6};
             for (u64 word : words) {
                 ao.Ctrl(MSG_SET_STREAM_DELAY, word, word == (kSiteWord | 6) ? 1001 : 80);
             }
             EXPECT_EQ(15u, g_aoInfo.decSiteInfo[5].delayCnt);
             // Deleting the decoder clears its site's delay. Site 30 is just past the table's last
             // index, 29.
             ao.Send(AUD_TASK_AUDDEC, Plain(MSG_DEL_DECODER, 5));
             EXPECT_EQ(0u, g_aoInfo.decSiteInfo[5].delayCnt);
             ao.Send(AUD_TASK_AUDDEC, Plain(MSG_DEL_DECODER, 30));
             EXPECT_EQ(1u, ao.Lines("[AudAoProDelDecSite]Bad Site Index, Del Dec Failed! site[30]"));
         }},
        {"the HDMI check sequence turns the fractional-delay filter off only for 1",
         [](AoTask &ao) {
             // The filter is on for every value but 1, and 2 is stored as it comes. The last 1
             // repeats the first after other values, so turning off again is covered too.
             for (u64 v : {1u, 0u, 2u, 1u}) {
                 ao.Ctrl(MSG_CAP_HDMI_CHECKDATA, v);
                 EXPECT_EQ(v == 1 ? 0u : 1u, g_aoInfo.bEnableFarrow) << v;
                 EXPECT_EQ(static_cast<u32>(v), g_aoInfo.hdmiCheck.bStartHdmiCheck);
             }
             // The delta goes to all four filter states, left and right of both paths, so that
             // they stay in step.
             ao.Ctrl(MSG_MAEC_DELTA, 17);
             for (const AudAoFarrowState &f : g_aoInfo.farrow) {
                 EXPECT_EQ(17, f.DeltaT);
             }
         }},
        {"the low-frequency mode follows the conference state unless one is requested",
         [](AoTask &ao) {
             // With no mode requested, the conference state chooses: 0 gives mode 4, and 0x101,
             // which is stored as 1, gives mode 0. A requested mode then takes precedence, and 5
             // is refused, leaving 2.
             ao.Ctrl(kMsgSetConfStatus, 0);
             EXPECT_EQ(4u, g_aoInfo.lowFreq.AoUseLowFreqMode);
             ao.Ctrl(kMsgSetConfStatus, 0x101);
             EXPECT_EQ(1u, g_aoInfo.lowFreq.confStatus);
             EXPECT_EQ(0u, g_aoInfo.lowFreq.AoUseLowFreqMode);
             ao.Ctrl(kMsgSetLowFreqMode, 2);
             EXPECT_EQ(2u, g_aoInfo.lowFreq.AoUseLowFreqMode);
             ao.Ctrl(kMsgSetLowFreqMode, 5);
             EXPECT_EQ(2u, g_aoInfo.lowFreq.AoCurLowFreqMode);
         }},
        {"work mode, effect types and modes keep their ranges",
         [](AoTask &ao) {
             ao.Ctrl(MSG_3A_WORK_MODE, 2);
             ao.Ctrl(MSG_3A_WORK_MODE, 3);
             EXPECT_EQ(2u, g_aoInfo.aostatusCtrlInfo.enAOWorkMode);
             // Set by hand so that speaker type 1 has something to turn off; the same message
             // turns the AGC on.
             g_aoInfo.bEnableANS = 1;
             ao.Ctrl(MSG_SET_EFF_SPK, 1);
             EXPECT_EQ(1u, g_aoInfo.aostatusCtrlInfo.enAoSpkType);
             EXPECT_EQ(0u, g_aoInfo.bEnableANS);
             EXPECT_EQ(1u, g_aoInfo.bEnableAoAgc);
             ao.Ctrl(MSG_SET_EFF_SPK, 3);
             EXPECT_EQ(1u, ao.Lines("[AudAoSetEffectSpk]Invalid Spk Type <0x3>"));
             ao.Ctrl(OUT_EFFECT_MODE, 1);
             ao.Ctrl(OUT_EFFECT_MODE, 5);
             EXPECT_EQ(1u, g_aoInfo.outputEffectMode);
             // The gain is in Q13, where 1.0 is 8192, so a scale of 2 gives 16384.
             ao.Ctrl(MSG_SET_SPEAKER_VOLUME_SCALE, 2);
             EXPECT_EQ(16384, g_aoInfo.aoCountInfo.SpkGain);
             ao.Ctrl(MSG_PLAY_COMPOUND, 1, 3);
             EXPECT_EQ(1u, ao.Lines("Invalid Play Type or compoundIndex, Can't Play Compound! playType[3] compoundIndex[1]"));
         }},
        {"the watermark text is taken only from a 524-byte payload within its buffer",
         [](AoTask &ao) {
             // The layout as filled below: the parameter at byte 4, the text at 8, and its length
             // at 520, right after the 512-byte text buffer. 520 + 4 = 524 bytes in all.
             std::string payload(524, '\0');
             const u32 param = 9;
             const u32 len = 5;
             memcpy(&payload[4], &param, 4);
             memcpy(&payload[8], "hello", 5);
             memcpy(&payload[520], &len, 4);
             ao.Data(AUD_TASK_AUDCTRL, MSG_SET_WATER_MARK_INFO, payload);
             EXPECT_EQ(std::string("hello"), std::string(g_aoInfo.waterMark.info));
             EXPECT_EQ(9u, g_aoInfo.waterMark.param);
             EXPECT_EQ(1u, g_aoInfo.waterMark.isEnableWaterMark);
             // The length comes from the payload, so it is checked against the 512-byte buffer.
             // 600 is refused and the stored length stays 5.
             const u32 tooLong = 600;
             memcpy(&payload[520], &tooLong, 4);
             ao.Data(AUD_TASK_AUDCTRL, MSG_SET_WATER_MARK_INFO, payload);
             EXPECT_EQ(5u, g_aoInfo.waterMark.infoLen);
             ao.Data(AUD_TASK_AUDCTRL, MSG_SET_WATER_MARK_INFO, payload.substr(0, 523));
             EXPECT_EQ(1u, ao.Lines("[AudAoSetWaterMarkInfo]Check pointer Failed ! waterMarkInfo is NULL ~!"));
         }},
    });
}

// ---- output devices ----

TEST(AudAoMsgTest, OutputModesAndDeviceSwitches)
{
    RunCases({}, {
        {"main play device modes set the output type and line-out mode",
         [](AoTask &ao) {
             // Preset so that both outcomes show: mode 6 leaves the line-out mode at 1, while mode
             // 8 moves it to 3.
             g_aoInfo.aostatusCtrlInfo.lineOutMode = 1;
             ao.Ctrl(MSG_OUTPUT_MODE, 6);
             EXPECT_EQ(6u, g_aoInfo.aostatusCtrlInfo.outputMode);
             EXPECT_EQ(1u, g_aoInfo.aostatusCtrlInfo.outputType);
             EXPECT_EQ(1u, g_aoInfo.aostatusCtrlInfo.lineOutMode);
             ao.Ctrl(MSG_OUTPUT_MODE, 8);
             EXPECT_EQ(3u, g_aoInfo.aostatusCtrlInfo.outputType);
             EXPECT_EQ(3u, g_aoInfo.aostatusCtrlInfo.lineOutMode);
             ao.Ctrl(MSG_OUTPUT_MODE, 9);
             EXPECT_EQ(1u, ao.Lines("Unsupported output device or mode[9]."));
             EXPECT_EQ(8u, g_aoInfo.aostatusCtrlInfo.outputMode);
         }},
        {"an output type maps back to a mode; BT has none",
         [](AoTask &ao) {
             // This message carries an output type and derives the mode from it, the reverse of
             // MSG_OUTPUT_MODE. Type 5 gives mode 9, which MSG_OUTPUT_MODE itself refuses in the
             // case above. Type 7 has no mode, so the type stays 5.
             ao.Ctrl(MSG_SET_OUTPUT_MODE, 5);
             EXPECT_EQ(9u, g_aoInfo.aostatusCtrlInfo.outputMode);
             EXPECT_EQ(5u, g_aoInfo.aostatusCtrlInfo.outputType);
             ao.Ctrl(MSG_SET_OUTPUT_MODE, 7);
             EXPECT_EQ(1u, ao.Lines("Unsupported output mode[7]."));
             EXPECT_EQ(5u, g_aoInfo.aostatusCtrlInfo.outputType);
         }},
        {"an output device switch is kept by its port below 55",
         [](AoTask &ao) {
             // The message names the device; the handler looks up its record and uses the adaptId,
             // 20, as the index. An id without a record is logged and nothing is stored.
             ao.Ctrl(MSG_OUT_DEVICE_SWITCH, kSoftOutDevice, 1);
             EXPECT_EQ(1u, g_aoInfo.outDeviceSwitch[20]);
             ao.Ctrl(MSG_OUT_DEVICE_SWITCH, 0xBB0000EEu, 1);
             EXPECT_EQ(1u, ao.Lines("[AudAoProcOutDeviceSwitch]Check pointer Failed ! outPortCap is NULL ~!"));
         }},
        {"the OPS stream state sets the OPS output flags",
         [](AoTask &ao) {
             // One stream state drives both flags of the output, present and may be fed. The log
             // line gives the old state and the new one, so it also shows that the first message
             // was kept.
             ao.Ctrl(MSG_UAC_STREAM_STATE, 1);
             EXPECT_EQ(1u, AudAOGetAOMapbUsed(AUD_OUTPUT_E_OPS_L));
             EXPECT_EQ(1u, AudAOGetAOMapbEnable(AUD_OUTPUT_E_OPS_L));
             ao.Ctrl(MSG_UAC_STREAM_STATE, 0);
             EXPECT_EQ(0u, AudAOGetAOMapbUsed(AUD_OUTPUT_E_OPS_L));
             EXPECT_EQ(1u, ao.Lines("Ao Rcv stream state, Status[1 -> 0]"));
         }},
    });
}

// ---- what the handlers send to other tasks ----

// Recording tasks for the master control and the 3A task besides AUDCTRL.
struct Peers {
    audmsgtest::EngineTask mctrl{"AUDMCTRL"};
    audmsgtest::EngineTask maec{"AUDMAEC"};
};

TEST(AudAoMsgTest, MessagesToOtherTasks)
{
    RunCases({}, {
        {"the auto microphone on the main output starts the local loop through AUDCTRL",
         [](AoTask &ao) {
             // Made before the message is sent, so that the receiving tasks exist when the handler
             // sends to them.
             Peers peers;
             // The handler does not edit the map itself here: it asks AUDCTRL for loop type 1
             // (LOOP_LOCAL_DIRECT), and the 3A task hears nothing.
             ao.Ctrl(MSG_DEV_STREAM_CONNECT, kAutoMicDevice, kMainOutDevice);
             ASSERT_TRUE(ao.CtrlTask().WaitCount(1));
             const audmsgtest::Got got = ao.CtrlTask().All()[0];
             EXPECT_EQ(MSG_SET_LOOP, got.msg.msgId);
             EXPECT_EQ(1u, got.msg.sdwParam1);
             EXPECT_EQ(AUD_TASK_AUDCTRL, got.msg.taskId);
             EXPECT_TRUE(peers.maec.Drain().empty());
         }},
        {"the auto microphone elsewhere tells the 3A task; the local-in queue empties only when the summary changes",
         [](AoTask &ao) {
             Peers peers;
             PostNodes(Q_LOCALIN_TO_AO_MATRIX_F, 2);
             ao.Ctrl(MSG_DEV_STREAM_CONNECT, kAutoMicDevice, kSoftOutDevice);
             // The first connection changes the summary from 0 to 1, so the two stale nodes are
             // dropped. The microphone has one channel, which feeds both sides of the loudspeaker.
             EXPECT_EQ(0u, Count(Q_LOCALIN_TO_AO_MATRIX_F));
             EXPECT_EQ((std::vector<u32>{AUD_INPUT_E_AUTO_MIC}), Sources(AUD_OUTPUT_E_SOFT_SPK_L));
             EXPECT_EQ((std::vector<u32>{AUD_INPUT_E_AUTO_MIC}), Sources(AUD_OUTPUT_E_SOFT_SPK_R));
             PostNodes(Q_LOCALIN_TO_AO_MATRIX_F, 2);
             ao.Ctrl(MSG_DEV_STREAM_CONNECT, kAutoMicDevice, kSoftOutDevice);
             EXPECT_EQ(2u, Count(Q_LOCALIN_TO_AO_MATRIX_F)) << "the summary stayed 1";
             ao.Ctrl(MSG_DEV_STREAM_DISCONNECT, kAutoMicDevice, kSoftOutDevice);
             EXPECT_EQ(0u, Count(Q_LOCALIN_TO_AO_MATRIX_F));
             const std::vector<audmsgtest::Got> sent = peers.maec.Drain();
             ASSERT_EQ(3u, sent.size());
             // The 3A task is told after every request, even when the summary is unchanged, so the
             // repeated connect accounts for the second 1.
             const u64 summaries[] = {1, 1, 0};
             for (size_t i = 0; i < sent.size(); i++) {
                 EXPECT_EQ(MSG_AUTO_MIC_OUT_STATE, sent[i].msg.msgId);
                 EXPECT_EQ(summaries[i], sent[i].msg.sdwParam1) << i;
             }
             EXPECT_TRUE(ao.CtrlTask().All().empty());
         }},
        {"the device report carries the first four outputs' levels to the master control task",
         [](AoTask &ao) {
             Peers peers;
             // Written straight into the record; the task is idle between two Send calls.
             g_aoInfo.outVolInfo[0].volLevel = 7;
             g_aoInfo.outVolInfo[3].volLevel = 2;
             ao.Ctrl(MSG_SYS_DRIVE_REPORT_AO);
             const std::vector<audmsgtest::Got> sent = peers.mctrl.Drain();
             ASSERT_EQ(1u, sent.size());
             EXPECT_EQ(MSG_SYS_GET_AO_DEV_INFO, sent[0].msg.msgId);
             EXPECT_EQ(AUD_TASK_AUDCTRL, sent[0].msg.taskId);
             ASSERT_TRUE(sent[0].hasData);
             // Four 32-bit levels take 16 bytes, and the other 320 are expected to be zero. The
             // levels are copied out with memcpy, since a byte string gives no alignment for i32.
             ASSERT_EQ(336u, sent[0].data.size());
             i32 levels[4];
             memcpy(levels, sent[0].data.data(), sizeof(levels));
             EXPECT_EQ(7, levels[0]);
             EXPECT_EQ(0, levels[1]);
             EXPECT_EQ(2, levels[3]);
             EXPECT_EQ(std::string(320, '\0'), sent[0].data.substr(16));
         }},
        {"the prompt-tone in-port takes its mute and gain; a stop of all prompts plays nothing",
         [](AoTask &ao) {
             // The first parameter mutes the in-port and the second is the gain in dB. Both are
             // read back from the matrix's in-port state, which is separate from the out-ports
             // that OutPort reads.
             ao.Ctrl(MSG_COMPOUND_GAIN, 1, Neg(-12));
             ACM_S_MATRIX_INPORT_STATUS in = {};
             in.ulInPortIndex = AUD_INPUT_E_COMPOUND;
             ASSERT_EQ(0u, AcmMatrixControl(g_aoInfo.acmMatrixPtr, ACM_MATRIX_CMD_GET_INPORT_STATUS, &in));
             EXPECT_EQ(1u, in.ulMute);
             EXPECT_FLOAT_EQ(-12.0f, in.lGainLevel);
             ao.Ctrl(MSG_PLAY_COMPOUND, 0, 2);
             EXPECT_EQ(0u, AudCheckCompoundPlay());
         }},
    });
}

// The capture task reads the output levels on its own thread while the
// playback task meters them.
TEST(AudAoMsgTest, LevelsAreReadWhileTheTaskMetersThem)
{
    InEngineProcess([] {
        AoTask ao;
        std::atomic<bool> stop{false};
        // The values read are dropped here: the thread is there to keep both getters running while
        // the task updates the same meters.
        std::thread reader([&] {
            while (!stop.load()) {
                (void)AudAoGetMainOutVol(AUD_OUTPUT_E_UAC_L);
                (void)AudAoGetMainOutVolDbu(AUD_OUTPUT_E_UAC_R);
            }
        });
        // 960 samples make 1920 bytes, followed by the sequence number at 1920 and the marker at
        // 1924, 1928 in all. The samples are a constant 20000, a little over 4 dB below full
        // scale.
        std::string d(1928, '\0');
        const i16 loud = 20000;
        for (u32 i = 0; i < 960; i++) {
            memcpy(&d[i * 2], &loud, 2);
        }
        const u32 marker = 0xA1A2A3A4u;
        memcpy(&d[1924], &marker, 4);
        // A meter works over AUD_AO_VOL_FRAMES (5) frames, so 10 messages cover two rounds of it.
        // The sequence number rises by one each time, as the receiver checks continuity.
        for (u32 seq = 1; seq <= 2 * AUD_AO_VOL_FRAMES; seq++) {
            memcpy(&d[1920], &seq, 4);
            ao.Data(AUD_TASK_MCMSG, MSG_SOFT_UP_DATA, d);
        }
        // Must come before the join, since the reader loops until it sees the flag.
        stop.store(true);
        reader.join();
        EXPECT_GT(AudAoGetMainOutVol(AUD_OUTPUT_E_UAC_L), 0u);
        EXPECT_GT(AudAoGetMainOutVolDbu(AUD_OUTPUT_E_UAC_R), -29);
    });
}

// ---- with the real HAL-out library bound ----

// The HAL-out library of the build, bound as the task binds it at start.
void BindHalOut()
{
    // Binds the library in the order the calls need: open it, hand over the handle, then let the
    // task fill halAdaptFunc. The handle is kept open, because those function pointers lead into
    // the library. Cases call this before their first message, while the task is idle.
    const std::string path = nuvi::testing::BuildLibDir() + "/libnuvi_audio_halao.so";
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, lib) << dlerror();
    AudAdaptLoadInfo load = {nullptr, lib};
    ASSERT_EQ(0u, AudDynLibrarySetAdaptLoadInfo(&load));
    ASSERT_EQ(0u, AudAOInitHalAdapt());
    ASSERT_NE(nullptr, g_aoInfo.halAdaptFunc.cmdControlFunc);
}

TEST(AudAoMsgTest, CommandsReachTheHalOutLibrary)
{
    RunCases(kRcvRoutes, {
        {"the line input goes to the main outputs through the library's rewiring and back",
         [](AoTask &ao) {
             BindHalOut();
             // The line inputs are added in front of what is already on each side, and switching
             // back restores exactly the earlier lists.
             ao.Ctrl(MSG_LINEIN_LOCAL_OUT, 1);
             EXPECT_EQ((std::vector<u32>{AUD_INPUT_E_TRS1_L, AUD_INPUT_E_RCA_L, AUD_INPUT_E_RCV_L, AUD_INPUT_E_COMPOUND}),
                       Sources(AUD_OUTPUT_E_MAINOUT_L));
             EXPECT_EQ((std::vector<u32>{AUD_INPUT_E_TRS1_R, AUD_INPUT_E_RCA_R, AUD_INPUT_E_RCV_R}),
                       Sources(AUD_OUTPUT_E_MAINOUT_R));
             ao.Ctrl(MSG_LINEIN_LOCAL_OUT, 0);
             EXPECT_EQ((std::vector<u32>{AUD_INPUT_E_RCV_L, AUD_INPUT_E_COMPOUND}), Sources(AUD_OUTPUT_E_MAINOUT_L));
             EXPECT_EQ((std::vector<u32>{AUD_INPUT_E_RCV_R}), Sources(AUD_OUTPUT_E_MAINOUT_R));
         }},
        {"a quiet message goes to the library each time, to the matrix only on a change",
         [](AoTask &ao) {
             BindHalOut();
             ao.Ctrl(MSG_OUTPUT_SWITCH, AUD_OUTPUT_E_TRS1_L, 0);
             // How many lines the library writes for one message is measured, not assumed; the
             // later checks compare with this number. A repeated message must double it, while the
             // matrix line for output 11 still appears once.
             const size_t once = ao.Lines("set ao adapt output[11] switch[0].");
             EXPECT_LT(0u, once);
             ao.Ctrl(MSG_OUTPUT_SWITCH, AUD_OUTPUT_E_TRS1_L, 0);
             EXPECT_EQ(2 * once, ao.Lines("set ao adapt output[11] switch[0]."));
             EXPECT_EQ(1u, ao.Lines("Set Out equip [11] Quiet [1]"));
             EXPECT_EQ(1u, OutPort(AUD_OUTPUT_E_TRS1_L).ulMute);
             ao.Ctrl(MSG_OUTPUT_SWITCH, AUD_OUTPUT_E_TRS1_L, 1);
             EXPECT_EQ(once, ao.Lines("set ao adapt output[11] switch[1]."));
             EXPECT_EQ(0u, OutPort(AUD_OUTPUT_E_TRS1_L).ulMute);
             EXPECT_EQ(0u, ao.Lines("AOADAPT_E_CMD_SET_LINEOUT_INSERT CMD Failed"));
         }},
        {"system settings, SCO sample and output type reach the library",
         [](AoTask &ao) {
             BindHalOut();
             // The settings are confirmed by the library's own line where it has one. Where it has
             // none, the check is that the task logged no failed command, next to the value kept
             // in the record.
             ao.Ctrl(MSG_SYS_SET_SPEAKER_MUTE, 1);
             EXPECT_LT(0u, ao.Lines("set ao adapt set system speak mute [1]."));
             ao.Ctrl(MSG_SCO_SAMPLE_SWITCH, 1);
             EXPECT_EQ(1u, ao.Lines("Ao Set AdaptSco Sample<1> success!"));
             // Type 2 gives output mode 4. The type reaches the library as well, so a missing
             // failure line is part of the check.
             ao.Ctrl(MSG_SET_OUTPUT_MODE, 2);
             EXPECT_EQ(4u, g_aoInfo.aostatusCtrlInfo.outputMode);
             EXPECT_EQ(2u, g_aoInfo.aostatusCtrlInfo.outputType);
             EXPECT_EQ(0u, ao.Lines("AOADAPT_E_CMD_SET_OUTPUT_TYPE CMD Failed"));
             ao.Ctrl(MSG_SET_LINEOUT_MODE, 2);
             EXPECT_EQ(2u, g_aoInfo.aostatusCtrlInfo.lineOutMode);
             EXPECT_EQ(0u, ao.Lines("AOADAPT_E_CMD_SET_LINEOUT_MODE CMD Failed"));
         }},
    });
}

// ---- data messages ----

TEST(AudAoMsgTest, DataMessagesAreLengthChecked)
{
    RunCases({}, {
        {"soft up-data counts continuity failures and bad markers",
         [](AoTask &ao) {
             // Builds one payload of 960 equal samples, then the sequence number and the marker,
             // so that each call below varies one thing.
             auto soft = [](u32 seq, u32 marker, i16 sample) {
                 std::string d(1928, '\0');
                 for (u32 i = 0; i < 960; i++) {
                     memcpy(&d[i * 2], &sample, 2);
                 }
                 memcpy(&d[1920], &seq, 4);
                 memcpy(&d[1924], &marker, 4);
                 return d;
             };
             AudAoUacInfo &uac = g_aoInfo.uacInfo;
             ao.Data(AUD_TASK_MCMSG, MSG_SOFT_UP_DATA, soft(7, 0xA1A2A3A4u, 100));
             ao.Data(AUD_TASK_MCMSG, MSG_SOFT_UP_DATA, soft(7, 0xA1A2A3A4u, 100));
             // Taken as the base so that the test doesn't depend on how the first frame or the
             // repeated 7 is counted. What it pins down is the step from 7 to 9, which skips 8 and
             // must add one failure.
             const u32 failedAfterRepeat = uac.rcvDataContFailedCnt;
             ao.Data(AUD_TASK_MCMSG, MSG_SOFT_UP_DATA, soft(9, 0xA1A2A3A4u, 100));
             EXPECT_EQ(failedAfterRepeat + 1, uac.rcvDataContFailedCnt);
             EXPECT_EQ(0u, uac.rcvDataBadFixedCnt);
             EXPECT_EQ(100, AudAoGetMatrixOutDataPtr(AUD_OUTPUT_E_UAC_R)[479]);
             // A wrong marker is counted, but the samples are still taken: the output holds 5
             // afterwards.
             ao.Data(AUD_TASK_MCMSG, MSG_SOFT_UP_DATA, soft(10, 1, 5));
             EXPECT_EQ(1u, uac.rcvDataBadFixedCnt);
             EXPECT_EQ(5, AudAoGetMatrixOutDataPtr(AUD_OUTPUT_E_UAC_L)[0]);
             // One byte short of 1928. The message counts as bad and as received, which makes 5
             // received in all, but it is logged as invalid.
             ao.Data(AUD_TASK_MCMSG, MSG_SOFT_UP_DATA, soft(11, 0xA1A2A3A4u, 6).substr(0, 1927));
             EXPECT_EQ(2u, uac.rcvDataBadFixedCnt);
             EXPECT_EQ(1u, ao.Lines("[AudAoRcvSoftDataMsg]Invalid Data!!!"));
             EXPECT_EQ(5u, uac.uacDataRcvCount);
         }},
        {"slot data fills the HDMI and UAC outputs only at its full length",
         [](AoTask &ao) {
             // The layout used here: 384 samples for the HDMI output at the start, and 480 for the
             // UAC output at byte 2496. 2496 + 960 = 3456, the full length. The checks read the
             // last sample of each block, so a copy that stops short would show.
             std::string slot(3456, '\0');
             const i16 a = 11, b = 22;
             for (u32 i = 0; i < 384; i++) {
                 memcpy(&slot[i * 2], &a, 2);
             }
             for (u32 i = 0; i < 480; i++) {
                 memcpy(&slot[2496 + i * 2], &b, 2);
             }
             ao.Data(AUD_TASK_MSC, MSG_SLOT_DATA, slot);
             EXPECT_EQ(a, AudAoGetMatrixOutDataPtr(AUD_OUTPUT_E_HDMI1_L)[383]);
             EXPECT_EQ(b, AudAoGetMatrixOutDataPtr(AUD_OUTPUT_E_UAC_R)[479]);
             ao.Data(AUD_TASK_MSC, MSG_SLOT_DATA, slot.substr(0, 1000));
             EXPECT_EQ(1u, ao.Lines("[AudAoRcvOutDataMsg]Invalid Hdmi Data!!!"));
             // The counter rises for the refused message too: it counts arrivals, not accepted
             // data.
             EXPECT_EQ(2u, g_aoInfo.hdmiCheck.ulHdmiDateRcvCount);
         }},
    });
}

// ---- the processing chain ----

double Rms(const std::vector<i16> &x)
{
    // Gives the level in sample units, summed in double so that no frame length can overflow it.
    // An empty vector would divide zero by zero; the callers pass 384 samples.
    double e = 0.0;
    for (i16 v : x) {
        e += static_cast<double>(v) * v;
    }
    return std::sqrt(e / static_cast<double>(x.size()));
}

// Passes one frame through the suppression step, in place. The frame count is raised first, as for
// a new pass of the task. A plain load and store is enough, because nothing else writes the count
// in these cases.
void ChainFrame(std::vector<i16> &left, std::vector<i16> &right)
{
    const u32 count = __atomic_load_n(&g_aoInfo.aoCountInfo.ulAOProTimes, __ATOMIC_ACQUIRE) + 1;
    __atomic_store_n(&g_aoInfo.aoCountInfo.ulAOProTimes, count, __ATOMIC_RELEASE);
    AudsAoAnsProc(left.data(), right.data(), kWork);
}

TEST(AudAoChainTest, ChainSteps)
{
    // These cases need no message loop: they call the chain's steps directly on the test's thread,
    // so run takes no AoTask.
    struct Case {
        const char *name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"with the ANS on the frames leave in pairs two frames late, through the suppressor",
         [] {
             g_aoInfo.bEnableANS = 1;
             // 8192 is 1.0 in Q13, so the speaker gain does not change the level that is compared.
             g_aoInfo.aoCountInfo.SpkGain = 8192;
             std::vector<double> inRms, outRms;
             for (int t = 0; t < 12; t++) {
                 std::vector<i16> l(kWork), r(kWork);
                 for (u32 i = 0; i < kWork; i++) {
                     // The phase runs on over the frames, so the tone has no jumps. 1000 Hz has 48
                     // samples per period and a frame holds 8 whole periods, which gives every
                     // input frame the same level; the comparison below is therefore not disturbed
                     // by the two frames of delay.
                     const double v = 3000.0 * std::sin(2.0 * M_PI * 1000.0 * (t * kWork + i) / 48000.0);
                     l[i] = static_cast<i16>(v);
                     r[i] = static_cast<i16>(-v);
                 }
                 inRms.push_back(Rms(l));
                 ChainFrame(l, r);
                 outRms.push_back(Rms(l));
                 EXPECT_EQ(Rms(l), Rms(r)) << t;
             }
             EXPECT_EQ(0.0, outRms[0]);
             EXPECT_EQ(0.0, outRms[1]) << "the first pair is still in the suppressor";
             // Frames 2 and 3 are left out of the comparison; from frame 4 on the level must be
             // within 3 dB of the input.
             for (int t = 4; t < 12; t++) {
                 EXPECT_NEAR(20.0 * std::log10(outRms[t] / inRms[t]), 0.0, 3.0) << "a fresh tone passes, frame " << t;
             }
         }},
        {"with the ANS off the frame passes at once",
         [] {
             // Different values on the two sides, so that swapped channels would show as well as a
             // delay.
             std::vector<i16> l(kWork, 7), r(kWork, 8);
             ChainFrame(l, r);
             EXPECT_EQ(7, l[0]);
             EXPECT_EQ(8, r[383]);
         }},
        {"the sawtooth runs -15000..15000 with a period of 30001 samples",
         [] {
             g_aoInfo.aostatusCtrlInfo.ulFillFlag = 1;
             // 160 frames of 384 are 61440 samples, just over two periods, so the repeat at 100 +
             // 30001 lies inside. The ramp starts at 0, reaches 15000 at sample 15000 and restarts
             // at -15000; it has to carry on from one call to the next.
             std::vector<i16> all;
             for (int f = 0; f < 160; f++) {
                 std::vector<i16> l(kWork), r(kWork);
                 AudAoFillTestData(l.data(), r.data(), kWork);
                 EXPECT_EQ(l, r);
                 all.insert(all.end(), l.begin(), l.end());
             }
             EXPECT_EQ(0, all[0]);
             EXPECT_EQ(15000, all[15000]);
             EXPECT_EQ(-15000, all[15001]);
             EXPECT_EQ(all[100], all[100 + 30001]);
             EXPECT_EQ(15000, *std::max_element(all.begin(), all.end()));
             EXPECT_EQ(-15000, *std::min_element(all.begin(), all.end()));
         }},
        {"fill flag 2 gives the constant 26214 on both channels",
         [] {
             g_aoInfo.aostatusCtrlInfo.ulFillFlag = 2;
             std::vector<i16> l(kWork, 1), r(kWork, 2);
             AudAoFillTestData(l.data(), r.data(), kWork);
             EXPECT_EQ(std::vector<i16>(kWork, 26214), l);
             EXPECT_EQ(std::vector<i16>(kWork, 26214), r);
         }},
        {"1000 silent frames with 3 nodes waiting empty the device queues, again on every silent frame after",
         [] {
             AudAoOutData out = {};
             std::vector<i16> l(kWork, 0), r(kWork, 0);
             out.outDataPtr[AUD_OUTPUT_E_MAINOUT_L] = l.data();
             out.outDataPtr[AUD_OUTPUT_E_MAINOUT_R] = r.data();
             PostNodes(Q_AO_OUT_TRS1_L_F, 3);
             // 999 silent frames, one short of the limit, must leave the nodes alone; the call
             // after the check is the thousandth.
             for (int f = 1; f < 1000; f++) {
                 AudAoMainOutSilenceProcess(&out, kWork);
             }
             EXPECT_EQ(3u, Count(Q_AO_OUT_TRS1_L_F));
             AudAoMainOutSilenceProcess(&out, kWork);
             EXPECT_EQ(0u, Count(Q_AO_OUT_TRS1_L_F));
             EXPECT_EQ(1u, g_aoInfo.aoCountInfo.CleanAoDataCnt);
             // A different queue is filled this time. The count is not restarted by the clearing,
             // so the very next silent frame empties the queues again.
             PostNodes(Q_AO_OUT_RCA1_L_F, 3);
             AudAoMainOutSilenceProcess(&out, kWork);
             EXPECT_EQ(0u, Count(Q_AO_OUT_RCA1_L_F));
             EXPECT_EQ(2u, g_aoInfo.aoCountInfo.CleanAoDataCnt);
             std::fill(l.begin(), l.end(), 8000);
             std::fill(r.begin(), r.end(), 8000);
             // One loud frame is not enough: the silence is judged by a meter that works over
             // AUD_AO_VOL_FRAMES frames, so five are sent before the count must be 0.
             for (u32 f = 0; f < AUD_AO_VOL_FRAMES; f++) {
                 AudAoMainOutSilenceProcess(&out, kWork);
             }
             EXPECT_EQ(0u, g_aoInfo.aoCountInfo.SilenceCnt);
         }},
        {"the level getters refuse output 78",
         [] {
             LogRecorder log;
             EXPECT_EQ(0u, AudAoGetMainOutVol(AUD_OUTPUT_E_BUTT));
             EXPECT_EQ(0, AudAoGetMainOutVolDbu(AUD_OUTPUT_E_BUTT));
             EXPECT_EQ(2u, log.Matching("Invalid Main Out Index, ulMainOutIndex[78]").size());
             EXPECT_NE(nullptr, AudAoGetOutEquipVol());
         }},
        {"a level reading while asleep counts as 0, or 1 from -44 dBu up",
         [] {
             // The getter returns an untyped pointer, so this struct repeats the layout of the
             // block behind it. Its fields must keep the same order, types and array sizes as that
             // block, or the checks below read the wrong words.
             struct Stats {
                 u32 current[AUD_AO_OUTPUT_NUM];
                 u32 maximum[AUD_AO_OUTPUT_NUM];
                 u32 minimum[AUD_AO_OUTPUT_NUM];
                 u32 history[AUD_AO_OUTPUT_NUM][80];
                 u32 windowIndex;
                 u32 readCount;
                 u32 sum[AUD_AO_OUTPUT_NUM];
             };
             const auto *st = static_cast<const Stats *>(AudAoGetOutEquipVol());
             AudsAOVolValueProcess(3, 7, -10);
             EXPECT_EQ(7u, st->current[3]);
             EXPECT_EQ(7u, st->maximum[3]);
             EXPECT_EQ(7u, st->sum[3]);
             g_aoInfo.aostatusCtrlInfo.sleepStatus = 1;
             // Asleep, the value 9 is not used: -44 dBu counts as 1 and -45 as 0. The sum goes 7 +
             // 1 + 0 = 8, and the current value is the last one, 0.
             AudsAOVolValueProcess(3, 9, -44);
             AudsAOVolValueProcess(3, 9, -45);
             EXPECT_EQ(0u, st->current[3]);
             EXPECT_EQ(8u, st->sum[3]);
             AudsAOVolValueProcess(AUD_OUTPUT_E_BUTT, 9, 0);
             // Storing values, including one for the invalid output 78, does not count as a read.
             // Reading a level through the getter does.
             EXPECT_EQ(0u, st->readCount);
             (void)AudAoGetMainOutVol(3);
             EXPECT_EQ(1u, st->readCount);
         }},
        {"prompt speech reads only delivered data and stays inside its buffer",
         [] {
             LogRecorder log;
             i16 outside[4] = {1, 2, 3, 4};
             // The message carries an address and a size in its parameters but no delivered data.
             // The handler must not follow the address, so nothing is written and the position
             // stays 0.
             AudioMsg msg = Plain(0, static_cast<u64>(reinterpret_cast<uintptr_t>(outside)), sizeof(outside));
             g_aoInfo.ttsSwitch = 1;
             AudProTTSData(&msg);
             EXPECT_EQ(1u, log.Matching("[AudProTTSData]Invald TTS Data.").size());
             EXPECT_EQ(0u, g_aoInfo.ttsWritePos);
             // As an unsigned 64-bit word -5 is a huge size; it must be refused too.
             msg.sdwParam2 = Neg(-5);
             AudProTTSData(&msg);
             EXPECT_EQ(2u, log.Matching("[AudProTTSData]Invald TTS Data.").size());
         }},
        {"the VE step copies the frame on a CPU that is not both 3A and codec CPU, and AGC flag 2 runs no AGC",
         [] {
             g_aoInfo.bEnableVE = 1;
             // 0 runs the AGC before the voice enhancement and 1 after it; 2 is neither. Together
             // with the plain copy of the VE step, the frame must come out unchanged.
             g_aoInfo.lAoAgcFlg = 2;
             std::vector<i16> l(kWork), r(kWork);
             for (u32 i = 0; i < kWork; i++) {
                 l[i] = static_cast<i16>(3000 * std::sin(i * 0.1));
                 r[i] = static_cast<i16>(-l[i]);
             }
             const std::vector<i16> l0 = l, r0 = r;
             AudsAoVeProcess(l.data(), r.data(), kWork);
             EXPECT_EQ(l0, l);
             EXPECT_EQ(r0, r);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InEngineProcess([&] {
            // Each case runs on a new queue system and record in its own process. The queues come
            // first and are released last, around the record's life.
            EXPECT_EQ(0u, AudsInitSysQue());
            EXPECT_EQ(0u, AudAoInit());
            // Initialisation itself creates the suppressor, though the first case still has to
            // switch it on. AudAoDel must clear the handle, not just release it, which the check
            // after it confirms.
            EXPECT_NE(nullptr, g_aoInfo.ansHandle);
            EXPECT_EQ(1u, g_aoInfo.ansEqSwitch);
            c.run();
            AudAoDel();
            EXPECT_EQ(nullptr, g_aoInfo.ansHandle);
            EXPECT_EQ(0u, AudsUnInitSysQue());
        });
    }
}

}  // namespace
