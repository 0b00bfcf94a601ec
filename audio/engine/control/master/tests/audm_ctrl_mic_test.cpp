// The master's microphone-array key control over the real message system:
// every case runs in a forked child that is "AUDIO_MAIN", with the real
// master task and an AUDCTRL task of the test that records what arrives.
// The engine file names two cpus, 0x1 (local and master) and 0x2 (codec).
//
// The program does not link the microphone-array task or the capture task;
// this file stands in for them with what the master relies on: the key toggles the
// key-control status (event 0, or event 1 on an enabled microphone), an
// enable report stores the microphone's enable, and the capture HAL's
// command entry answers the link, microphone-control and gain commands.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_log.h"
#include "aud_msg.h"
#include "aud_msg_test_support.h"
#include "aud_xml_cfg.h"
#include "audm_ctrl.h"
#include "audm_ctrl_internal.h"
#include "auds_aitask_info.h"
#include "audm_test_support.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"

namespace {

// Starts at 1, meaning inputs on. Each forked child gets its own copy, so a toggle in one case is
// gone in the next and every child begins at 1 again. It is atomic because the master's thread
// changes it while the test's thread reads.
std::atomic<u32> g_keyStatus{1};
// One enable per microphone, indexed by microphone id 0 to 2. An enable report changes the entry
// through AudMicSetMicEnable, and key event 1 consults it.
std::atomic<u32> g_micEnabled[3] = {{1}, {1}, {1}};
// What the double returns for HAL command 24. A case stores another value here to make the gain
// read fail.
std::atomic<u32> g_gainResult{0xF100};

// Answers by command number. 0xF100 is the result of a command that worked, and a number without a
// case gets 0xF104, so a new command used by the master fails here until it is given a case.
u32 DoubleHalCmd(u32 command, void *argument)
{
    switch (command) {
        case 16:
            return 0xF100;  // every microphone linked
        case 21: {
            // Must match the layout of the request the master passes through the void pointer: a
            // data pointer followed by five 32-bit words. The data pointer leads to the caller's
            // own buffer, so filling it needs no copy back, whereas the status lives in the
            // request and reaches the caller only through the second memcpy.
            struct {
                u8 *data;
                u32 capacity;
                u32 status;
                u32 micId;
                u32 command;
                u32 reserved;
            } request;
            memcpy(&request, argument, sizeof(request));
            // Gives version bytes and gain bytes different values, so a case can tell which query
            // filled which part of a message: six gain bytes read 0x47 and four version bytes read
            // 0x56.
            const u8 fill = request.command == 0 ? 0x56 : 0x47;  // version, gain
            memset(request.data, fill, request.capacity);
            request.status = 0;
            memcpy(argument, &request, sizeof(request));
            return 0xF100;
        }
        // Only the result counts here; the argument is left as it was.
        case 24:
            return g_gainResult.load();
        default:
            return 0xF104;
    }
}

// The capture record's HAL command entry is the double's.
const bool kHalBound = [] {
    // Assigned from the initialiser of a namespace-scope constant, so it is in place before a test
    // forks and each child inherits the pointer.
    g_stAIProInfo.aiAdaptCMDControlFunc = DoubleHalCmd;
    return true;
}();

}  // namespace

extern "C" {

// Needs C linkage and this exact name, since the master's calls are resolved to these definitions
// by the linker.
u32 AudMicGetMaKeyCtrlStatus(void)
{
    return g_keyStatus.load();
}

void AudMicHandleKey(u32 micId, u32 keyEvent)
{
    // Event 0 toggles whatever the microphone id is. For event 1 the range check comes before the
    // array access, so id 3 or above is ignored rather than read past the end. With microphone 1
    // disabled, event 1 from it leaves a status of 1 at 1.
    if (keyEvent == 0 || (keyEvent == 1 && micId < 3 && g_micEnabled[micId].load() != 0)) {
        g_keyStatus.store(g_keyStatus.load() != 0 ? 0u : 1u);
    }
}

void AudMicSetMicEnable(u32 micId, u32 enable)
{
    // Ids beyond the three entries are dropped without a report.
    if (micId < 3) {
        g_micEnabled[micId].store(enable);
    }
}

}  // extern "C"

namespace {

using audmsgtest::EngineTask;
using audmsgtest::Got;
using audmsgtest::LogRecorder;
using audmsgtest::Plain;
using audmsgtest::WithData;
using audmtest::Bytes;
using audmtest::Event;
using audmtest::Master;
using audmtest::OfId;
using audmtest::RecordEvent;
using audmtest::Slaves;
using audmtest::TakeEvents;
using audmtest::WaitEvents;

// Two cpus: 0x1 (local and master) and 0x2 (codec).
std::string EngineFile()
{
    // Having two cpus fixes the counts used below: a message sent to every cpu is recorded twice,
    // one with a single recipient once.
    return audmtest::EngineFile({3, 0x1, 0x1, 0x2}, {{0x1, 1, audmtest::kLeftOut, audmtest::kLeftOut},
                                                     {0x2, audmtest::kLeftOut, 1, audmtest::kLeftOut}});
}

// Gives the cases one way to start: the base holds the engine text for two cpus, and InMaster
// wraps a case body in a child with slaves, master and event subscription. Bodies run in that
// child, so they can change globals and engine state freely.
class MicCtrlTest : public audmtest::EngineFileTest {
protected:
    MicCtrlTest() : EngineFileTest(EngineFile()) {}

    // Runs fn in a child with the configuration read, the master running
    // and the events subscribed.
    void InMaster(const std::function<void(LogRecorder &, Slaves &)> &fn)
    {
        InConfigured([&](LogRecorder &log) {
            // Subscribed before the master exists, so an event raised while it starts is recorded
            // as well.
            EXPECT_EQ(0, NAESubscribe(RecordEvent, nullptr));
            // Declared before the master, so it is destroyed after it: the recording slaves are
            // still there while the master shuts down.
            Slaves slaves;
            Master master;
            fn(log, slaves);
            // Reached even when an ASSERT in the case fails, because that returns only from fn.
            // The subscription therefore ends while slaves and master are both still alive.
            EXPECT_EQ(0, NAESubscribe(nullptr, nullptr));
        });
    }
};

// The key-control type through the engine interface; what it caused.
std::vector<Got> SetMode(Slaves &slaves, u32 type)
{
    // Returns the messages recorded as a result, which includes the forwarded mode message itself.
    return slaves.Through(AUD_TASK_API, Plain(MSG_MIC_ARRAY_MODE, type));
}

// Checks that the array state went out as nine switch messages in rising order of input, all with
// the same value. A failed ASSERT leaves only this helper, so the calling case continues with its
// own checks.
void ExpectArraySwitch(const std::vector<Got> &all, u64 arraySwitch)
{
    const std::vector<Got> switches = OfId(all, MSG_INPUT_KEY_SWITCH);
    ASSERT_EQ(9u, switches.size());
    for (u32 i = 0; i < 9; i++) {
        EXPECT_EQ(AUD_TASK_CFG, switches[i].msg.taskId);
        // Runs from 36 for the first message to 44 for the ninth.
        EXPECT_EQ(36u + i, switches[i].msg.sdwParam1);
        EXPECT_EQ(arraySwitch, switches[i].msg.sdwParam2);
    }
}

// The server request event of a local microphone mute.
u64 MuteRequestValue(u32 mute)
{
    // The mute sits in the upper 32 bits and the number 1505 in the lower ones: mute 0 gives 1505,
    // mute 1 gives 4294968801. The cast has to come before the shift, as shifting a 32-bit value
    // by 32 is undefined.
    return (static_cast<u64>(mute) << 32) | 1505u;
}

// One key press and its outcome, starting from status 1 with all three microphones enabled.
struct KeyCase {
    const char *what;
    u32 type;
    u32 keyEvent;
    u32 micId;
    // Has the case send an enable report of 0 for micId before the key is pressed.
    bool micDisabled;
    // Key-control status after the press, which is also the value carried by the nine switch
    // messages.
    u32 switchAfter;
    const char *operLog; /* null: none */
    // Whether the press also brings a local mute message, a tone and a server request event.
    bool mutes;
};

// The press goes through the key double first, and the status it leaves drives everything else.
// That status is sent even when nothing toggled: in the disabled-microphone row it stays 1, yet
// nine switches with 1 and a mute of 0 still go out. The mute needs both type 1 and key event 1;
// the operation log depends on the type alone.
TEST_F(MicCtrlTest, KeyPressSwitchesTheArrayInputsAndForTypeOneMutesTheLocalMicrophones)
{
    const KeyCase cases[] = {
        {"type 0, switched off", 0, 1, 0, false, 0, "AUDIO DEVICE mic array switch off!", false},
        {"type 1, switched off", 1, 1, 0, false, 0, "AUDIO DEVICE All audio in switch off!", true},
        {"type 1, key of a disabled microphone", 1, 1, 1, true, 1, "AUDIO DEVICE All audio in switch on!", true},
        {"type 1, key event 0 toggles without the mute", 1, 0, 2, false, 0, "AUDIO DEVICE All audio in switch off!",
         false},
        {"type 2, no operation log", 2, 1, 0, false, 0, nullptr, false},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A new child per row, so the toggles of one row do not shift the starting status of the
        // next.
        InMaster([&](LogRecorder &log, Slaves &slaves) {
            if (c.micDisabled) {
                // The report is two words, the microphone id and then its enable.
                const u32 enable[2] = {c.micId, 0};
                (void)slaves.Report(MSG_MA_ENABLE_STATUS, Bytes(enable, sizeof(enable)));
                EXPECT_EQ(0u, g_micEnabled[c.micId].load());
            }
            (void)SetMode(slaves, c.type);
            EXPECT_EQ(c.type, AudGetMaKeyCtrlType());
            (void)TakeEvents();
            // Setting type 1 has already raised a mute event of its own. Events and log are
            // emptied here so that the counts below belong to the key press alone.
            log.Clear();

            const std::vector<Got> all = slaves.Report(Plain(MSG_MA_KEY_SWITCH, c.keyEvent, c.micId));
            EXPECT_EQ(c.switchAfter, AudmGetMicArraySwitch());
            ExpectArraySwitch(all, c.switchAfter);
            // The number in the brackets is the key status after the press, not the control type,
            // despite the wording: the type 2 row logs [0].
            EXPECT_EQ(1u, log.Matching("[MA KEY CTRL] AudmCtrlProMAKeyMsg event msg heandle MACtlType[" +
                                       std::to_string(c.switchAfter) + "]")
                              .size());
            if (c.operLog != nullptr) {
                EXPECT_EQ(2u, log.Matching(c.operLog).size());  // operation line and its debug copy
            } else {
                EXPECT_TRUE(log.Matching("AUDIO DEVICE").empty());
            }
            const std::vector<Got> mutes = OfId(all, MSG_LOCAL_MIC_MUTE);
            const std::vector<Got> tones = OfId(all, MSG_PLAY_COMPOUND);
            const std::vector<Event> events = TakeEvents();
            // For rows without a mute the return ends only this child's body; the loop goes on to
            // the next row.
            if (!c.mutes) {
                EXPECT_TRUE(mutes.empty());
                EXPECT_TRUE(tones.empty());
                EXPECT_TRUE(events.empty());
                return;
            }
            // Mute is the inverse of the switch: inputs off (0) gives mute 1, inputs still on (1)
            // gives mute 0.
            const u32 mute = c.switchAfter == 0 ? 1 : 0;
            ASSERT_EQ(1u, mutes.size());
            EXPECT_EQ(mute, mutes[0].msg.sdwParam1);
            ASSERT_EQ(1u, tones.size());
            EXPECT_EQ(8u, tones[0].msg.sdwParam1);
            EXPECT_EQ(0u, tones[0].msg.sdwParam2);
            // The switches, then the mute, then the tone.
            EXPECT_EQ(MSG_INPUT_KEY_SWITCH, all[8].msg.msgId);
            // Indices 0 to 8 hold the nine switches, so the mute is the tenth message and the tone
            // the eleventh.
            EXPECT_EQ(MSG_LOCAL_MIC_MUTE, all[9].msg.msgId);
            EXPECT_EQ(MSG_PLAY_COMPOUND, all[10].msg.msgId);
            ASSERT_EQ(1u, events.size());
            EXPECT_EQ(2u, events[0].head.type);
            EXPECT_EQ(0u, events[0].head.subType);
            EXPECT_EQ(MuteRequestValue(mute), events[0].head.value);
            EXPECT_TRUE(events[0].data.empty());
        });
    }
}

// Type 0 is merely passed on, while type 1 first brings the local mute in line with the present
// key status. Both modes are set in the same child, without a key press between them.
TEST_F(MicCtrlTest, ModeOneAppliesTheMuteOfTheCurrentSwitchBeforeItIsForwarded)
{
    InMaster([](LogRecorder &log, Slaves &slaves) {
        std::vector<Got> all = SetMode(slaves, 0);
        // A single copy although there are two cpus: the mode message is not broadcast.
        ASSERT_EQ(1u, all.size());
        EXPECT_EQ(MSG_MIC_ARRAY_MODE, all[0].msg.msgId);
        EXPECT_TRUE(TakeEvents().empty());

        all = SetMode(slaves, 1);
        // Must be fatal, since the next checks index three messages.
        ASSERT_EQ(3u, all.size());
        EXPECT_EQ(MSG_LOCAL_MIC_MUTE, all[0].msg.msgId);
        // No key was pressed, so the status is still 1 and the mute sent is 0.
        EXPECT_EQ(0u, all[0].msg.sdwParam1);
        EXPECT_EQ(MSG_PLAY_COMPOUND, all[1].msg.msgId);
        EXPECT_EQ(MSG_MIC_ARRAY_MODE, all[2].msg.msgId);
        EXPECT_EQ(1u, all[2].msg.sdwParam1);
        const std::vector<Event> events = TakeEvents();
        ASSERT_EQ(1u, events.size());
        EXPECT_EQ(MuteRequestValue(0), events[0].head.value);
        EXPECT_EQ(1u, log.Matching("Set MicArray Mode setMic Array mode[1]").size());
    });
}

// Mute and status have opposite senses, so equal numbers mean they disagree. Request 1 against
// status 1 toggles the status to 0; a second request 1 against status 0 already agrees and changes
// nothing. The request is forwarded in both cases.
TEST_F(MicCtrlTest, LocalMuteRequestEqualToTheStatusTogglesTheKeyAndIsForwardedToEveryCpu)
{
    InMaster([](LogRecorder &, Slaves &slaves) {
        (void)SetMode(slaves, 1);
        (void)TakeEvents();
        // Muted while the inputs are on: the key toggles them off.
        std::vector<Got> all = slaves.Through(AUD_TASK_API, Plain(MSG_LOCAL_MIC_MUTE, 1));
        ExpectArraySwitch(all, 0);
        EXPECT_EQ(0u, AudmGetMicArraySwitch());
        std::vector<Got> mutes = OfId(all, MSG_LOCAL_MIC_MUTE);
        ASSERT_EQ(2u, mutes.size());  // the request itself, once per cpu
        EXPECT_TRUE(OfId(all, MSG_PLAY_COMPOUND).empty());
        // Unlike a key press in type 1, a toggle caused by a request plays no tone and raises no
        // request event.
        EXPECT_TRUE(TakeEvents().empty());

        // Muted again while the inputs are off: only forwarded.
        all = slaves.Through(AUD_TASK_API, Plain(MSG_LOCAL_MIC_MUTE, 1));
        EXPECT_TRUE(OfId(all, MSG_INPUT_KEY_SWITCH).empty());
        EXPECT_EQ(2u, OfId(all, MSG_LOCAL_MIC_MUTE).size());
        EXPECT_EQ(0u, AudmGetMicArraySwitch());
    });
}

// The report comes in under the AUDM_ id and leaves under the MSG_ id with the same eight bytes.
TEST_F(MicCtrlTest, LinkReportIsKeptAndBroadcastToEveryCpuWithItsData)
{
    InMaster([](LogRecorder &log, Slaves &slaves) {
        // The first word is the number of arrays and the other three are their links, so the kept
        // link of index 0 comes from word 1.
        const u16 link[4] = {3, 1, 0, 1};
        const std::string data = Bytes(link, sizeof(link));
        std::vector<Got> all = slaves.Report(AUDM_MSG_MA_LINK_STATUS, data);
        ASSERT_EQ(2u, all.size());
        for (const Got &g : all) {
            EXPECT_EQ(MSG_MA_LINK_STATUS, g.msg.msgId);
            EXPECT_EQ(AUD_TASK_AUDMCTRL, g.msg.taskId);
            ASSERT_TRUE(g.hasData);
            EXPECT_EQ(data, g.data);
        }
        EXPECT_EQ(1u, AudmGetMicArrayLink()[0]);
        EXPECT_EQ(0u, AudmGetMicArrayLink()[1]);
        EXPECT_EQ(1u, AudmGetMicArrayLink()[2]);
        EXPECT_EQ(1u, log.Matching("ArrNum = 3, MicArrLink Arr01 = 1, Arr02 = 0, Arr03 = 1").size());

        // A report of the wrong length is refused: nothing kept or sent.
        all = slaves.Report(AUDM_MSG_MA_LINK_STATUS, data.substr(0, 6));
        EXPECT_TRUE(all.empty());
        EXPECT_EQ(1u, log.Matching("maLinkStatus is NULL").size());
        // Eight stands in the second parameter but no data is attached. The log text is the same
        // as for the short report, which brings its count in this child to two.
        all = slaves.Report(Plain(AUDM_MSG_MA_LINK_STATUS, 0, 8));
        EXPECT_TRUE(all.empty());
        EXPECT_EQ(2u, log.Matching("maLinkStatus is NULL").size());
        // Still the value of the first report: neither refused one overwrote it.
        EXPECT_EQ(1u, AudmGetMicArrayLink()[0]);
    });
}

// The 384-byte microphone command record of an acknowledgement.
std::string MicAck(u32 micId, u32 command, u32 word6)
{
    // All words start at zero, so only three carry meaning: word 0 the microphone, word 1 the
    // command and word 6, at byte 24, the command's value.
    std::string record(384, '\0');
    memcpy(&record[0], &micId, 4);
    memcpy(&record[4], &command, 4);
    memcpy(&record[24], &word6, 4);
    return record;
}

// The steps share one child, and with it the Tarvo state and the log, so their order matters: the
// pending flags are consumed by one flash acknowledgement before the next is sent, and the failing
// gain result stays set from then on.
TEST_F(MicCtrlTest, AcknowledgementsByCommand)
{
    InMaster([](LogRecorder &log, Slaves &slaves) {
        // Points to the master's own state. It is read or set between reports, each time after the
        // previous report has been handled.
        AudmTarvoTestInfo *tarvo = AudmGetTarvoTestInfo();

        // Version: broadcast as the version report, the text its number.
        const std::string version = MicAck(0, 0, 4711);
        std::vector<Got> all = slaves.Report(MSG_MIC_ARRAY_ACK, version);
        ASSERT_EQ(2u, all.size());
        for (const Got &g : all) {
            EXPECT_EQ(MSG_MA_REPORT_VERSION, g.msg.msgId);
            EXPECT_EQ(version, g.data);
        }
        // Word 6 of the record printed in decimal.
        EXPECT_STREQ("4711", tarvo->text);

        // Flash of microphone 1 only logs.
        all = slaves.Report(MSG_MIC_ARRAY_ACK, MicAck(1, 2, 0));
        EXPECT_TRUE(all.empty());
        EXPECT_EQ(1u, log.Matching("AUDIO_E_MIC_CMD_FLASH return. enMicId[1]").size());

        // Flash of microphone 0 with a gain update pending: the gain and
        // version of microphone 0 go to every cpu.
        tarvo->pendingGain = 1;
        // Both flags are set by hand here, and the acknowledgement that follows has to clear them.
        tarvo->pendingBarcode = 1;
        all = slaves.Report(MSG_MIC_ARRAY_ACK, MicAck(0, 2, 0x01020304));
        ASSERT_EQ(2u, all.size());
        // Eleven bytes: six of gain, four of version and a closing zero. The fill values of the
        // HAL double show that each part came from its own query.
        const std::string change = std::string(6, '\x47') + std::string(4, '\x56') + std::string(1, '\0');
        for (const Got &g : all) {
            EXPECT_EQ(MSG_TARVO_GAIN_CHANGE, g.msg.msgId);
            EXPECT_EQ(change, g.data);
        }
        EXPECT_EQ(0u, tarvo->pendingGain);
        EXPECT_EQ(0u, tarvo->pendingBarcode);
        const u32 word6 = 0x01020304;
        // Word 6 is also kept as the first four bytes of the request, in native byte order.
        EXPECT_EQ(0, memcmp(tarvo->request, &word6, 4));

        // The HAL cannot give the gain.
        g_gainResult.store(0xFFFFFFFFu);
        // No update is pending any more, so this acknowledgement reports the gain as text instead
        // of broadcasting it, and the text tells of the failed read.
        all = slaves.Report(MSG_MIC_ARRAY_ACK, MicAck(0, 2, 0));
        EXPECT_TRUE(all.empty());
        EXPECT_STREQ("Get Tarvo Gain fail\r\n", tarvo->text);

        // FPGA register, mute, word 5, others.
        (void)slaves.Report(MSG_MIC_ARRAY_ACK, MicAck(0, 1, 0xA1B2C3D4));
        // Kept for microphone 0 only; the same command from microphone 2 just leaves a log line.
        const u32 reg = 0xA1B2C3D4;
        EXPECT_EQ(0, memcmp(tarvo->fpgaReg, &reg, 4));
        (void)slaves.Report(MSG_MIC_ARRAY_ACK, MicAck(2, 1, 0));
        EXPECT_EQ(1u, log.Matching("AUDIO_E_MIC_CMD_FPGA_REG return. enMicId[2]").size());
        // The mute acknowledgement is turned into text while this is set.
        tarvo->watchMute = 1;
        (void)slaves.Report(MSG_MIC_ARRAY_ACK, MicAck(0, 4, 0));
        EXPECT_STREQ("Mute\r\n", tarvo->text);
        (void)slaves.Report(MSG_MIC_ARRAY_ACK, MicAck(0, 5, 99));
        EXPECT_EQ(99u, tarvo->word6);
        (void)slaves.Report(MSG_MIC_ARRAY_ACK, MicAck(0, 9, 0));
        EXPECT_EQ(1u, log.Matching("Current mic cmd is not support").size());
        (void)slaves.Report(MSG_MIC_ARRAY_ACK, version.substr(0, 100));
        // The record has data, but 100 bytes instead of 384, and is refused with the same text as
        // a missing one.
        EXPECT_EQ(1u, log.Matching("micCmd is NULL").size());
    });
}

// A version takes at most 4 bytes and a gain at most 6, so 5 and 7 are the first refused lengths.
// Refusals return 1 and success returns 0.
TEST_F(MicCtrlTest, TarvoReadsRefuseNullOutputAndLongLengths)
{
    InMaster([](LogRecorder &log, Slaves &) {
        // Zeroed and larger than either read, so a byte written by a refused call or past the
        // length would show.
        u8 out[8] = {0};
        EXPECT_EQ(1u, AudmGetTarvoVersion(0, nullptr, 4));
        EXPECT_EQ(1u, AudmGetTarvoVersion(0, out, 5));
        EXPECT_EQ(1u, AudmGetTarvoGain(0, nullptr, 6));
        EXPECT_EQ(1u, AudmGetTarvoGain(0, out, 7));
        EXPECT_EQ(1u, log.Matching("pstVersion is NULL").size());
        EXPECT_EQ(1u, log.Matching("ucVersionLen is too long").size());
        EXPECT_EQ(1u, log.Matching("pTarvoGain is NULL").size());
        EXPECT_EQ(1u, log.Matching("ucTarvoGainLen is too long ucTarvoGainLen[7]").size());
        EXPECT_EQ(0, out[0]);
        EXPECT_EQ(0u, AudmGetTarvoGain(1, out, 6));
        // The sixth byte is the last one written and the seventh remains zero, so the read filled
        // exactly the length asked for.
        EXPECT_EQ(0x47, out[5]);
        EXPECT_EQ(0, out[6]);
    });
}

// A localisation result whose first float is the angle.
std::string AngleResult(float angle)
{
    // The filler is non-zero so that a comparison of all 208 bytes notices a result that was cut
    // short or rebuilt.
    std::string result(208, '\x5a');
    memcpy(&result[0], &angle, sizeof(angle));
    return result;
}

// The expected text must be the end of the log line, not just part of it.
struct AngleCase {
    const char *what;
    std::vector<float> kept;  // the 90 angles of every 31st result
    const char *text;
};

TEST_F(MicCtrlTest, EveryThirtyFirstAngleIsKeptAndNinetyAreLoggedAsRuns)
{
    // Runs of 3 and 2, two single angles and 83 of 7.5 make up the 90. The single 7.25 appears in
    // the text as 7.
    std::vector<float> mixed = {10, 10, 10, 0, 0, -5, 7.25f};
    mixed.resize(90, 7.5f);
    const AngleCase cases[] = {
        {"equal angles", std::vector<float>(90, 12.5f), "SDLOCN NotifyEvent, 12.5*90,"},
        {"runs and single angles", mixed, "SDLOCN NotifyEvent, 10.0*3,0*2,-5,7,7.5*83,"},
    };
    for (const AngleCase &c : cases) {
        SCOPED_TRACE(c.what);
        InMaster([&](LogRecorder &log, Slaves &) {
            // 2790 results, of which numbers 31, 62 and so on up to 2790 are kept.
            const u32 total = 90 * 31;
            u32 sent = 0;
            while (sent < total) {
                // In batches the master's queue holds.
                const u32 batch = std::min(total - sent, 500u);
                for (u32 i = 0; i < batch; i++) {
                    const u32 n = sent + i + 1;  // 1-based number of the result
                    // Result 31 takes kept[0] and result 2790 takes kept[89]. All others carry 99,
                    // so an angle picked from the wrong place would show up in the logged text.
                    const float angle = n % 31 == 0 ? c.kept[n / 31 - 1] : 99.0f;
                    const std::string result = AngleResult(angle);
                    AudioMsg msg = WithData(MSG_ANGLE_RESULT, result);
                    ASSERT_EQ(0u, AudsSendDataMsgToAudmCtrl(&msg));
                }
                sent += batch;
                // Every result raises one event, so waiting for as many events as were sent means
                // the batch has been worked off before the next is queued.
                ASSERT_TRUE(WaitEvents(sent));
                if (sent < total) {
                    // After 2500 results only 80 angles have been kept, so the line cannot be due
                    // before the last batch.
                    EXPECT_TRUE(log.Matching("SDLOCN NotifyEvent").empty());
                }
            }
            const std::vector<Event> events = TakeEvents();
            ASSERT_EQ(total, events.size());
            EXPECT_EQ(7u, events.back().head.type);
            EXPECT_EQ(6u, events.back().head.subType);
            EXPECT_EQ(AngleResult(c.kept.back()), events.back().data);
            const std::vector<audmsgtest::Line> lines = log.Matching("SDLOCN NotifyEvent");
            ASSERT_EQ(1u, lines.size());
            EXPECT_NE(std::string::npos, lines[0].text.find(c.text)) << lines[0].text;
            // Position plus length equals the size of the line, so nothing follows the last run.
            EXPECT_EQ(lines[0].text.size(), lines[0].text.find(c.text) + strlen(c.text));
        });
    }
}

TEST_F(MicCtrlTest, ReportsWithoutTheirMessageOrDataAreRefused)
{
    InMaster([](LogRecorder &log, Slaves &slaves) {
        (void)slaves.Report(MSG_MA_ENABLE_STATUS, std::string(4, '\0'));
        EXPECT_EQ(1u, log.Matching("micEnable is NULL").size());
        // Four zero bytes would name microphone 0, but the report needs two words; the enable is
        // left at 1.
        EXPECT_EQ(1u, g_micEnabled[0].load());
        (void)slaves.Report(Plain(MSG_ANGLE_RESULT, 0, 208));
        EXPECT_EQ(1u, log.Matching("angleResult is NULL").size());
        EXPECT_TRUE(TakeEvents().empty());

        using Handler = void (*)(const AudioMsg *);
        const Handler handlers[] = {AudmCtrlProMAKeyMsg,       AudmCtrlProMaLinkMsg,          AudmCtrlProMaEnableMsg,
                                    AudmCtrlProMaVersionMsg,   AudmCtrlProcMicHandleSlaveMsg, AudmCtrlProAngleResultMsg,
                                    AudmCtrlProLocalMicMuteMsg};
        for (Handler handler : handlers) {
            handler(nullptr);
        }
        EXPECT_EQ(0xFFFFFFFFu, AudmCtrlSetMicArrayMode(nullptr));
        // Seven handlers and the mode function, one line each.
        EXPECT_EQ(8u, log.Matching("msgPtr is NULL").size());
    });
}

}  // namespace
