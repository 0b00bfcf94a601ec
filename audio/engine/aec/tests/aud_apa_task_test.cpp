// AUDMAEC on its real loop in a forked "AUDIO_MAIN": the control table's
// 57 messages, the sources it accepts, and capture frames with the 3A
// library absent (they reach AUDAM bit-exact), present, and lacking its
// frame processing.
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "apa_lib.h"
#include "apa_types.h"
#include "aud_apa_test_support.h"
#include "aud_xml_cfg.h"
#include "auds_aitask_info.h"
#include "auds_aotask_info.h"
#include "auds_sf.h"

namespace {

using apatest::ApaTask;
using audmsgtest::InEngineProcess;
using audmsgtest::Plain;
using EngineTaskRef = std::reference_wrapper<audmsgtest::EngineTask>;

// The lambdas in Cases() call this when they run, not when the table is built, so building the
// table in the parent for the coverage check reads no task state.
AudApaInfo &Info()
{
    return *AudsGetApaInfo();
}

// The length is given explicitly because the payloads contain zero bytes: a u16 of 1 has a zero
// half, and a string built from the pointer alone would stop there. The bytes are copied, so a
// case may outlive the array it came from.
std::string Bytes(const void *p, size_t n)
{
    return std::string(static_cast<const char *>(p), n);
}

// One control message and what it must have changed.
struct MsgCase {
    // Goes to SCOPED_TRACE, so a failure in the shared loop names its row.
    const char *what;
    // Need not be unique: a message that can be refused has one row for an accepted value and
    // others for values that must leave the field as it was.
    u16 msgId;
    // 64 bits wide so that a row can carry more than the handler keeps. "agc avg gain" sends
    // 0x100000011 and expects 0x11, the bits above the low word being dropped.
    u64 p1;
    u64 p2;
    std::string data;              // sent as the message's data when not empty
    // Runs after the channel is open and just before the send, so what it sets replaces the values
    // of the task's start. It is used where the expected result would otherwise already hold, or
    // where a precondition such as DNN support is needed.
    std::function<void()> before;  // state set before the message, or null
    // Evaluated right after Send returns, so it relies on Send coming back only once the task has
    // handled the message. For a refused value it checks that the old state still stands.
    std::function<bool()> changed;
};

// Builds the table anew on each call. The coverage check uses one copy in the parent and the
// message loop another in the child. The lambdas capture nothing, so the rows do not depend on the
// local arrays.
std::vector<MsgCase> Cases()
{
    // Four u16 words, 8 bytes. The first is the number of arrays and the rest are their link
    // flags: two arrays, the first two linked and the third not.
    const u16 ma[4] = {2, 1, 1, 0};
    // Six u32 words, 24 bytes. The first word selects what the message means: 1 updates the motor
    // state and its two values, while the otherwise equal zoom block with 2 must leave motorUpdate
    // alone.
    const u32 motor[6] = {1, 3, 4, 0, 0, 0};
    const u32 zoom[6] = {2, 3, 4, 0, 0, 0};
    // Negative parameters travel as unsigned words. The frequency shift is in thousandths: -10 is
    // sent as 4294967286, must be read back as a signed 32-bit number and gives -0.01; 20000 would
    // be 20 and is clamped to 15. Equalizer gains are whole numbers: -6 is accepted and -7
    // refused. An equalizer index of 7 raises eqBandNum to 8, and index 8 is refused.
    return {
        {"aec off", MSG_AEC_SET, 0, 0, "", nullptr, [] { return Info().AECEnable == 0; }},
        {"kalman", MSG_SET_AECKL_ENABLE, 5, 0, "", nullptr, [] { return Info().AECKLEnable == 1; }},
        {"32 ms", MSG_SET_32MS_ENABLE, 1, 0, "", nullptr, [] { return Info().used32ms == 1; }},
        {"loop", MSG_SET_LOOP, 1, 0, "", nullptr, [] { return Info().inLoop == 1; }},
        {"ops", MSG_OPS_INSERT, 1, 0, "", nullptr, [] { return Info().opsInsertStatus == 1; }},
        {"usb spk", MSG_SET_USB_SPK, 1, 0, "", nullptr, [] { return Info().usbSpkEnable == 1; }},
        {"usb spk card", MSG_SET_USB_SPK_CARD_ID, 3, 0, "", nullptr, [] { return Info().usbSpkCardId == 3; }},
        {"usb mic card", MSG_SET_USB_MIC_CARD_ID, 29, 7, "", nullptr, [] { return Info().usbMicCardId[5] == 7; }},
        {"usb mic card id 30 ignored", MSG_SET_USB_MIC_CARD_ID, 30, 7, "", nullptr,
         [] {
             // Card ids map to slots from 24 up: id 29 in the row above lands in slot 5, so id 30
             // would be slot 6. Looking at each slot shows that the refused id was not written to
             // another one either.
             for (u32 id : Info().usbMicCardId) {
                 if (id != 0) {
                     return false;
                 }
             }
             return true;
         }},
        {"mic run mute", MSG_MIC_RUN_MUTE, 1, 0, "", nullptr, [] { return Info().MicRunMute == 1; }},
        {"nlp", MSG_SET_MAEC_NLP_THRD, 21, 0, "", nullptr, [] { return Info().lNlpThrd == 21; }},
        {"sin low", MSG_SET_MAEC_SIN_LOW_THRD, 123, 0, "", nullptr, [] { return Info().ulSinLowThrd == 123; }},
        {"block", MSG_SET_MAEC_BLOCK, 2, 3, "", nullptr,
         [] { return Info().ulBlockMode[0] == 2 && Info().ulBlockMode[1] == 3; }},
        {"res factor", MSG_SET_MAEC_RES_FACTOR, 25, 0, "", nullptr, [] { return Info().ulResFactor == 25; }},
        {"make rate", MSG_SET_MAEC_RES_MAKERATE, 30, 0, "", nullptr, [] { return Info().ulMakeRateThrd == 30; }},
        {"res1", MSG_SET_MAEC_RES1_UPFACT, 9, 0, "", nullptr, [] { return Info().ulRes1Thrd == 9; }},
        {"res2", MSG_SET_MAEC_RES2_UPFACT, 4, 0, "", nullptr, [] { return Info().ulRes2Thrd == 4; }},
        {"mdf", MSG_SET_MAEC_MDF_UPDATE_THRD, 1, 9, "", nullptr,
         [] { return Info().ulMdfUpdatThrd[1] == 1 && Info().ulMdfUpdatThrd[0] == 6; }},
        {"agc avg gain", MSG_AGC_AVGGAIN, 0x100000011ull, 0, "", nullptr,
         [] { return Info().agcAvgGain == 0x11 && AudsGetApaChnManage()->agcAvgGain == 0x11; }},
        {"fence grade", MSG_SET_FENCE_GRADE, 2, 0, "", nullptr, [] { return AudsGetApaChnManage()->fenceGrade == 2; }},
        {"fence grade 3 ignored", MSG_SET_FENCE_GRADE, 3, 0, "", nullptr,
         [] { return AudsGetApaChnManage()->fenceGrade == 1; }},
        {"just join", MSG_JUST_JOIN_MEETING, 1, 0, "", nullptr, [] { return true; }},
        {"inner spk", MSG_ENFORCE_INNER_SPK, 0, 0, "", nullptr, [] { return Info().bInerSpk == 0; }},
        {"delay estimator", MSG_DELAY_ESTIMATE, 1, 0, "", nullptr, [] { return Info().bEnableDelayEstimtor == 1; }},
        {"ans off pushed", MSG_ANS_SET, 0, 0, "", nullptr,
         [] { return Info().ANSEnable == 0 && AudsGetApaStatus()->ans == 0; }},
        {"music", MSG_MUSIC_MODE, 1, 0, "", nullptr,
         [] { return Info().MusicMode == 1 && AudsGetApaStatus()->musicMode == 1; }},
        {"dnn res without dnn support", MSG_DNN_RES_SET, 1, 0, "", [] { Info().bSupportDnn = 0; },
         [] { return Info().DnnResEnable == 0 && AudsGetApaStatus()->aires == 0; }},
        {"dnn res", MSG_DNN_RES_SET, 1, 0, "", [] { Info().bSupportDnn = 1; },
         [] {
             // The DNN and the classic residual suppression exclude each other in the status
             // record: switching the first on must switch the second off.
             return Info().DnnResEnable == 1 && AudsGetApaStatus()->aires == 1 && AudsGetApaStatus()->classicRes == 0;
         }},
        {"denoise", MSG_BURST_DENOISE_LEVEL, 1, 0, "", [] { Info().bSupportDnn = 1; },
         [] { return Info().aidnsEnable == 1; }},
        {"dereverb", MSG_DNN_DEREVERB_SET, 1, 0, "", nullptr, [] { return Info().aidrbEnable == 1; }},
        {"dereverb level 3", MSG_SET_DEREVERB_PARAM, 3, 0, "", nullptr,
         [] {
             // Level 3 does two things: it turns dereverberation on and sets the strength in both
             // the APA record and the status given to the library. Of the rows below, level 7
             // turns it on but keeps the strength, and level 4 turns it off.
             return Info().aidrbEnable == 1 && Info().drbStrength == 0.1f && AudsGetApaStatus()->drbStrength == 0.1f;
         }},
        {"dereverb level 7 keeps strength", MSG_SET_DEREVERB_PARAM, 7, 0, "", [] { Info().drbStrength = 0.25f; },
         [] { return Info().aidrbEnable == 1 && Info().drbStrength == 0.25f && Info().drbLevel == 7; }},
        {"dereverb level 4 off", MSG_SET_DEREVERB_PARAM, 4, 0, "", nullptr, [] { return Info().aidrbEnable == 0; }},
        {"dereverb level 0", MSG_SET_DEREVERB_PARAM, 0, 0, "", nullptr, [] { return Info().rt60Enable == 1; }},
        {"howl", MSG_HOWL_DECT_SET, 1, 0, "", [] { Info().howl.HowlCnt = 9; },
         [] { return Info().howl.HowldtEnable == 1 && Info().howl.HowlCnt == 0; }},
        {"encode end marks the filters", MSG_ENCODE_STATUS, 0, 0, "",
         [] {
             // Encoding has to be running for its end to be a change, and the tag is cleared so
             // that the 1 found afterwards can come only from this message.
             Info().isEncoding = 1;
             AudsGetApaChnManage()->filterTag = 0;
         },
         [] { return Info().isEncoding == 0 && AudsGetApaChnManage()->filterTag == 1; }},
        {"uac", MSG_UAC_STREAM_STATE, 1, 0, "", nullptr, [] { return Info().uacOutStreamState == 1; }},
        {"android", MSG_ANDROID_RECORDING, 1, 0, "", nullptr, [] { return Info().androidRecordStatus == 1; }},
        {"auto mic", MSG_AUTO_MIC_OUT_STATE, 1, 0, "", nullptr, [] { return Info().autoMicUsed == 1; }},
        {"16 kHz 10 ms", MSG_SET_SAMPLERATE_AND_FRAMELEN, 1, 1, "", nullptr,
         [] {
             // 16000 samples a second times 10 ms gives 160 samples per frame. The library's own
             // working size stays at 384 whatever the outer rate is, so the two numbers must not
             // be mixed up.
             return Info().enWorkSampleRate == 1 && Info().enFrameLen == 1 && Info().ulSampleNum == 160 &&
                    Info().MaecWorkSR == 1 && AudAPAGetWorkSampleNum() == 384;
         }},
        {"rate 2 ignored", MSG_SET_SAMPLERATE_AND_FRAMELEN, 2, 0, "", nullptr,
         [] { return Info().ulSampleNum == 384; }},
        {"maec rate", MSG_UPDATE_MAEC_SR, 1, 0, "", nullptr, [] { return Info().MaecWorkSR == 1; }},
        {"maec rate 5 refused", MSG_UPDATE_MAEC_SR, 5, 0, "", [] { Info().MaecWorkSR = 1; },
         [] { return Info().MaecWorkSR == 1; }},
        {"stereo with a usb mic is mono", MSG_3A_WORK_MODE, 1, 2, "", [] { Info().usbMicLink[0] = 1; },
         [] { return Info().WorkMode == 0 && Info().workModeHint == 2; }},
        {"work mode 3 refused", MSG_3A_WORK_MODE, 3, 0, "", nullptr, [] { return Info().WorkMode == WORK_MODE_BUTT; }},
        {"reset buf", MSG_RESET_MAEC_BUF, 0, 0, "",
         [] {
             // A started task has WorkMode at WORK_MODE_BUTT, so a real mode is set first. The 9
             // left-over echo samples are there to make the reset visible.
             Info().WorkMode = 0;
             Info().EchoLeftSampleNum = 9;
         },
         [] { return Info().EchoLeftSampleNum == 0 && AudsGetApaChnManage()->bChnActive == 1; }},
        {"ma link", MSG_MA_LINK_STATUS, 0, 0, Bytes(ma, 8), nullptr,
         [] {
             // Traced from the words 2, 1, 1, 0: two arrays, flags 1 and 1 for the first two, and
             // 0 for the third. A linked array gets its restart counter set to 8; the unlinked
             // third one keeps 0.
             return Info().MicArrNum == 2 && Info().MicArrLink[0] == 1 && Info().MicArrLink[1] == 1 &&
                    Info().micArrRestart[0] == 8 && Info().micArrRestart[2] == 0;
         }},
        {"ma link of 7 bytes dropped", MSG_MA_LINK_STATUS, 0, 0, Bytes(ma, 7), nullptr,
         [] { return Info().MicArrNum == 0; }},
        {"ma link of 9 bytes dropped", MSG_MA_LINK_STATUS, 0, 0, Bytes(ma, 8) + "x", nullptr,
         [] { return Info().MicArrNum == 0; }},
        {"usb mic", MSG_SET_USB_MIC_STATUS, 25, 1, "", nullptr,
         [] { return Info().usbMicLink[1] == 1 && Info().usbMicNum == 1; }},
        {"usb mic 30 ignored", MSG_SET_USB_MIC_STATUS, 30, 1, "", nullptr, [] { return Info().usbMicNum == 0; }},
        {"local unmute restarts arrays", MSG_LOCAL_MIC_MUTE, 0, 0, "",
         [] {
             // Unmuting is tested as a change from 1 to 0. Besides clearing the mute it must set
             // the arrays' restart counters to 8 and forget that howling was already reported.
             Info().LocalMicMute = 1;
             Info().howl.HowlNotified = 1;
         },
         [] { return Info().LocalMicMute == 0 && Info().micArrRestart[1] == 8 && Info().howl.HowlNotified == 0; }},
        {"line-in type", MSG_SET_LINEIN_TYPE, 1, 0, "", [] { Info().lineInMode = 1; },
         [] { return Info().lineInType == 1 && Info().LineIn3A == 1; }},
        {"line-in mode", MSG_LINEIN_MODE, 1, 0, "", nullptr,
         [] { return Info().lineInMode == 1 && Info().LineIn3A == 0; }},
        {"noise mode", MSG_NOISE_MODE, 1, 0, "", nullptr,
         [] { return AudsGetApaStatus()->noiseMode == 1 && Info().NoiseMode == 0; }},
        {"dyn gain", MSG_SWITCH_MAEC_ANS_DYN, 0, 0, "", nullptr,
         [] { return Info().bDynGainSwitch == 0 && AudsGetApaStatus()->dynGain == 0; }},
        {"input eq", MSG_SET_INPUT_EQ_PARAM, 7, static_cast<u64>(-6), "", nullptr,
         [] { return g_apaInputEqGain[7] == -6.0f && AudsGetApaStatus()->eqBandNum == 8; }},
        {"input eq gain -7 refused", MSG_SET_INPUT_EQ_PARAM, 2, static_cast<u64>(-7), "", nullptr,
         [] { return g_apaInputEqGain[2] == 0.0f && AudsGetApaStatus()->eqBandNum == 0; }},
        {"input eq index 8 refused", MSG_SET_INPUT_EQ_PARAM, 8, 1, "", nullptr,
         [] { return AudsGetApaStatus()->eqBandNum == 0; }},
        {"set all", MSG_DNN_DEREVERB_SET2, 0, 0, "", nullptr, [] { return true; }},
        {"reset", MSG_RESET_MAEC, 0, 0, "", nullptr, [] { return true; }},
        {"clear echo buffer", MSG_CLEAR_MAEC_BUFFER, 0, 0, "",
         [] {
             // A silent record is put on the reference queue first; without it the queue could be
             // empty before the message and the check below would prove nothing.
             const i16 ref[AUD_APA_SAMPLE_NUM] = {};
             apatest::PostReference(ref);
         },
         [] {
             // The queue's own node count is the evidence: zero means the posted record was taken
             // off it.
             u32 err = 0;
             return AcmQueGetQNodeNum(AudsQueHandlePtr(), Q_REF_DATA_3A_F, &err) == 0;
         }},
        {"output sco", MSG_SET_OUTPUT_MODE, 5, 0, "", nullptr, [] { return Info().bScoEnable == 1; }},
        {"output 6 refused", MSG_SET_OUTPUT_MODE, 6, 0, "", [] { Info().bScoEnable = 1; },
         [] { return Info().bScoEnable == 1; }},
        {"motor", MSG_MOTOR_STATUS, 0, 0, Bytes(motor, 24), nullptr,
         [] {
             // Words 1, 3, 4 of the block become the state and the two values, and motorUpdate
             // marks them as new.
             const ApaStatusInfo &st = *AudsGetApaStatus();
             return st.motorState == 1 && st.motorValue1 == 3 && st.motorValue2 == 4 && st.motorUpdate == 1;
         }},
        {"motor of 20 bytes dropped", MSG_MOTOR_STATUS, 0, 0, Bytes(motor, 20), nullptr,
         [] { return AudsGetApaStatus()->motorUpdate == 0; }},
        {"motor of 25 bytes dropped", MSG_MOTOR_STATUS, 0, 0, Bytes(motor, 24) + "x", nullptr,
         [] { return AudsGetApaStatus()->motorUpdate == 0; }},
        {"motor zoom only traced", MSG_MOTOR_STATUS, 0, 0, Bytes(zoom, 24), [] { AudsGetApaStatus()->motorUpdate = 0; },
         [] { return AudsGetApaStatus()->motorUpdate == 0; }},
        {"leak thd", MSG_LEAK_THD, 40, 0, "", nullptr, [] { return Info().ulLeakThd == 40; }},
        {"leak level 2", MSG_SET_LEAK_LEVEL, 2, 0, "", nullptr,
         [] {
             // A leak level does more than store a number: level 2 also turns the leak switch on
             // and picks the classic suppression over the DNN one. The refused level 5 below must
             // not even raise resUpdate.
             const ApaStatusInfo &st = *AudsGetApaStatus();
             return Info().ulLeakLevel == 2 && st.leakSwitch == 1 && st.classicRes == 1 && st.aires == 0;
         }},
        {"leak level 5 refused", MSG_SET_LEAK_LEVEL, 5, 0, "", [] { Info().ulLeakLevel = 1; },
         [] { return Info().ulLeakLevel == 1 && AudsGetApaStatus()->resUpdate == 0; }},
        {"fence switch without the fence", MSG_SWITCH_FENCE, 1, 0, "", nullptr,
         [] { return AudsGetApaChnManage()->fenceSwitch == 0; }},
        {"fence switch", MSG_SWITCH_FENCE, 1, 0, "", [] { AudmGetFenceCfg()->enable = 1; },
         [] { return AudsGetApaChnManage()->fenceSwitch == 1; }},
        {"start sf", MSG_START_SF, 0, 0, "", nullptr, [] { return GetSfData()->state == SF_START; }},
        {"stop sf", MSG_STOP_SF, 0, 0, "", nullptr, [] { return GetSfData()->stop == 1; }},
        {"sf enable", MSG_SET_FREQ_SHIFT_ENABLE, 1, 0, "", nullptr, [] { return GetSfData()->enable == 1; }},
        {"sf shift clamped", MSG_SET_FREQ_SHIFT, 20000, 0, "", nullptr, [] { return GetSfData()->diffFreq == 15.0f; }},
        {"sf shift small", MSG_SET_FREQ_SHIFT, static_cast<u32>(-10), 0, "", nullptr,
         [] { return GetSfData()->diffFreq == -0.01f; }},
    };
}

// Each message in a task of its own, from AUDCTRL, with the stand-in's
// channel (the status record starts from its defaults each time).
TEST(AudApaMsgTest, EachControlMessageChangesItsField)
{
    // The ids are read from the handlers' own table, so a message added there without a row in
    // Cases() fails here by its number.
    std::vector<u16> ids;
    for (const AudApaMsgRow &row : g_audApaMsgPro) {
        ids.push_back(static_cast<u16>(row.msgId));
    }
    std::vector<u16> covered;
    for (const MsgCase &c : Cases()) {
        covered.push_back(c.msgId);
    }
    // This looks in one direction. The opposite mistake, a row whose message the task does not
    // handle, shows up in the loop below as an "UnSupport Msg" trace.
    for (u16 id : ids) {
        EXPECT_NE(covered.end(), std::find(covered.begin(), covered.end(), id)) << "no case for " << id;
    }
    // One child process serves the whole loop. Each case gets a new ApaTask, but process-wide
    // state carries over, which is why the loop body resets some of it by hand.
    InEngineProcess([&] {
        for (const MsgCase &c : Cases()) {
            SCOPED_TRACE(c.what);
            ApaTask task(nuvi::testing::BuildLibDir());
            task.OpenChannel(false);
            // Without a handle the control handlers skip the library, and the rows that look at
            // the status record would fail for a reason that has nothing to do with their message.
            ASSERT_NE(nullptr, AudsGetApaChnManage()->apaHandle);
            // The "stop sf" row expects 1 here, so an earlier stop must not be left standing.
            GetSfData()->stop = 0;
            if (c.before) {
                c.before();
            }
            // Rows with data send neither p1 nor p2. The length of the string is part of the test:
            // 7 and 9 bytes are refused where 8 are wanted, 20 and 25 where 24 are.
            if (c.data.empty()) {
                task.Send(AUD_TASK_AUDCTRL, Plain(c.msgId, c.p1, c.p2));
            } else {
                task.Send(AUD_TASK_AUDCTRL, audmsgtest::WithData(c.msgId, c.data), true);
            }
            // EXPECT rather than ASSERT, so that one failing row does not hide the ones after it.
            EXPECT_TRUE(c.changed());
            EXPECT_TRUE(task.Log().Matching("UnSupport Msg").empty());
            // Undoes what rows leave in process-wide records. The "start sf" row leaves a
            // detection running, the fence row leaves the fence enabled, and the equalizer rows
            // that must be refused expect a band count of 0, not the 8 that index 7 produces.
            StopSf(nullptr);
            AudmGetFenceCfg()->enable = 0;
            Info().usbMicLink[0] = 0;
            g_apaInputEqGain[7] = 0.0f;
            AudsGetApaStatus()->eqBandNum = 0;
        }
    });
}

TEST(AudApaMsgTest, SourcesTheTaskAccepts)
{
    // A directory with no library in it: this test is about which sender is heard, and that is
    // decided without the 3A library.
    nuvi::testing::TempDir empty;
    InEngineProcess([&] {
        ApaTask task(empty.path());
        // AUDCTRL, the fourth accepted source here, is the sender throughout the table test above.
        // The flag is cleared before each send so that a 1 is due to this sender.
        for (u32 src : {AUD_TASK_MCMSG, AUD_TASK_AUDAM, AUD_TASK_MSC}) {
            Info().inLoop = 0;
            task.Send(src, Plain(MSG_SET_LOOP, 1));
            EXPECT_EQ(1u, Info().inLoop) << src;
        }
        Info().inLoop = 0;
        task.Send(AUD_TASK_AUDDEC, Plain(MSG_SET_LOOP, 1));
        EXPECT_EQ(0u, Info().inLoop) << "AUDDEC is no source of control";
        // This trace prints the message id in decimal, whereas the one for an unknown message
        // prints it in hex: 0xaf8 is 2808.
        EXPECT_EQ(1u, task.Log().Matching("error msg. udwTaskID[6] uwMsgID[1509]").size());
        // 2808 from AUDAM is a control message the table does not hold.
        task.Send(AUD_TASK_AUDAM, Plain(MSG_AI_DATA));
        EXPECT_EQ(1u, task.Log().Matching("UnSupport Msg, Maec Pro Failed! MsgID[0xaf8]").size());
        // The sender matters as well as the id: this counter goes up by one for each capture
        // frame, and the data message coming from AUDAM must not count as one.
        EXPECT_EQ(0u, Info().MaecProCnt);
        // Other ids from a data source are ignored.
        task.Send(AUD_TASK_AUDAI, Plain(MSG_SET_LOOP, 1));
        EXPECT_EQ(0u, Info().inLoop);
        // The sender is in the upper 16 bits and the message id in the lower. The newest entry is
        // the sentinel of the fence, sent under AUDTIMER's name, and not the ignored message
        // before it.
        EXPECT_EQ(static_cast<u32>(AUD_TASK_AUDTIMER << 16 | audmsgtest::kSentinelId), g_stNewestAPAMsg.taskAndId)
            << "the fence came last";
    });
}

// A stereo request with a USB microphone becomes mono; the message goes on
// unchanged to AUDAI, AUDAM and AUDAO, and a repeat is already set.
TEST(AudApaMsgTest, WorkModeIsForwardedAsItCame)
{
    nuvi::testing::TempDir empty;
    InEngineProcess([&] {
        ApaTask task(empty.path());
        // Id 24 is the first USB microphone slot. Its link is what turns the stereo request below
        // into mono.
        task.Send(AUD_TASK_AUDCTRL, Plain(MSG_SET_USB_MIC_STATUS, 24, 1));
        EXPECT_EQ(1u, Info().usbMicNum);
        task.Send(AUD_TASK_AUDCTRL, Plain(MSG_3A_WORK_MODE, 1, 2));
        EXPECT_EQ(0u, Info().WorkMode);
        // An initializer list holds copies, so the tasks are passed as reference wrappers and the
        // real queues are drained.
        for (EngineTaskRef t : {std::ref(task.Ai()), std::ref(task.Am())}) {
            const std::vector<audmsgtest::Got> got = t.get().Drain();
            ASSERT_EQ(1u, got.size());
            EXPECT_EQ(MSG_3A_WORK_MODE, got[0].msg.msgId);
            EXPECT_EQ(1u, got[0].msg.sdwParam1) << "forwarded unchanged";
            // The message keeps its first sender: the receivers see AUDCTRL and not the task that
            // passed it on.
            EXPECT_EQ(static_cast<u32>(AUD_TASK_AUDCTRL), got[0].msg.taskId);
        }
        task.Send(AUD_TASK_AUDCTRL, Plain(MSG_3A_WORK_MODE, 1, 2));
        EXPECT_EQ(1u, task.Ai().Drain().size()) << "a repeat goes nowhere";
        // The USB microphone's enabling asked AUDCTRL for mono first.
        const std::vector<audmsgtest::Got> ctrl = task.Ctrl().Drain();
        // The queue to AUDCTRL may hold other messages too, so this looks for one that matches.
        // Mode 0 is mono, and the request is sent under AUDMCTRL's name.
        const bool askedMono = std::any_of(ctrl.begin(), ctrl.end(), [](const audmsgtest::Got &g) {
            return g.msg.msgId == MSG_3A_WORK_MODE && g.msg.sdwParam1 == 0 && g.msg.taskId == AUD_TASK_AUDMCTRL;
        });
        EXPECT_TRUE(askedMono);
    });
}

TEST(AudApaFrameTest, WithoutTheLibraryFramesReachTheAutoMixerBitExact)
{
    nuvi::testing::TempDir empty;
    InEngineProcess([&] {
        ApaTask task(empty.path());
        EXPECT_EQ(nullptr, AudsGetApaChnManage()->apaHandle);
        size_t driven = 0;
        for (u32 f = 0; f < 3; f++) {
            std::vector<i16> mic(AUD_APA_SAMPLE_NUM);
            for (u32 i = 0; i < mic.size(); i++) {
                // Within a frame the values are all different, since 383 * 97 = 37151 stays below
                // 65536, and f shifts them by 13 from frame to frame. A moved, swapped or stale
                // sample therefore shows. The subtraction wraps in u32 and the cast brings it
                // back: i = 0, f = 0 gives -32768, and i = 383 gives 4383.
                mic[i] = static_cast<i16>((i * 97 + f * 13) % 65536 - 32768);
            }
            const std::vector<i16> out = apatest::RunFrame(task, mic.data(), nullptr, driven);
            EXPECT_EQ(mic, out) << f;
        }
        EXPECT_EQ(3u, Info().MaecProCnt);
        // No reference was supplied, so each frame counts a miss, yet the frame still goes out: a
        // missing reference does not hold back the microphone.
        EXPECT_EQ(3u, Info().GetRefDataFailed);
        // Three frames passed through but the trace appears once, so it is not repeated per frame.
        EXPECT_EQ(1u, task.Log().Matching("capture frames pass through").size());
        // The control handlers skip the library.
        task.Send(AUD_TASK_AUDCTRL, Plain(MSG_NOISE_MODE, 1));
        // The same message sets this field to 1 in the table test, where a channel is open; here
        // it has to stay 0.
        EXPECT_EQ(0u, AudsGetApaStatus()->noiseMode);
        // 16 kHz, 10 ms: the frame carries the record's samples per frame.
        task.Send(AUD_TASK_AUDCTRL, Plain(MSG_SET_SAMPLERATE_AND_FRAMELEN, 1, 1));
        std::vector<i16> mic(AUD_APA_SAMPLE_NUM, 77);
        const std::vector<i16> out = apatest::RunFrame(task, mic.data(), nullptr, driven);
        // 384 samples go in and 160 come out, the new frame length, while the library's working
        // size checked next is still 384.
        EXPECT_EQ(std::vector<i16>(160, 77), out);
        EXPECT_EQ(AUD_APA_SAMPLE_NUM, AudAPAGetWorkSampleNum());
    });
}

TEST(AudApaFrameTest, ALibraryWithoutProcessingServesControlsAndFramesPassThrough)
{
    InEngineProcess([&] {
        // This directory holds a library that opens and takes commands but cannot process frames,
        // so a valid handle does not mean that frames can be processed.
        ApaTask task(nuvi::testing::BuildLibDir() + "/apa_partial");
        task.OpenChannel();
        ASSERT_NE(nullptr, AudsGetApaChnManage()->apaHandle);
        task.Send(AUD_TASK_AUDCTRL, Plain(MSG_NOISE_MODE, 1));
        // The word contains the id of the command, which shows that the control really reached the
        // library.
        EXPECT_EQ(0xC0DE0000u | APA_CMD_NOISE_MODE, AudsGetApaStatus()->locWord);
        size_t driven = 0;
        std::vector<i16> mic(AUD_APA_SAMPLE_NUM, 1234), ref(AUD_APA_SAMPLE_NUM, 55);
        // The microphone samples come back as 1234 with nothing of the reference's 55 in them, so
        // a failed processing falls back to the raw capture.
        EXPECT_EQ(mic, apatest::RunFrame(task, mic.data(), ref.data(), driven));
        EXPECT_EQ(1u, Info().apaProcessFailCnt);
        // The reference is fetched before the processing is tried, so this counts as a success
        // although the frame itself was a failure.
        EXPECT_EQ(1u, Info().GetRefDataSuccess);
    });
}

// The reference record as the playback posts it: its head gives the
// channels and samples per channel, the planes follow the head. Records the
// head does not cover are refused and counted.
TEST(AudApaFrameTest, ReferenceRecordsAreReadByTheirHead)
{
    struct Case {
        const char *name;
        u32 channels;
        u32 samples;
        // Whether the record must be taken as the frame's reference. It decides which of the two
        // counters has to go up by one.
        bool filled;
    };
    const Case cases[] = {
        {"mono record", 1, AUD_APA_SAMPLE_NUM, true},
        {"stereo record, the first plane used", 2, AUD_APA_SAMPLE_NUM, true},
        {"no channels", 0, AUD_APA_SAMPLE_NUM, false},
        {"short planes", 1, AUD_APA_SAMPLE_NUM - 1, false},
        {"planes beyond the node", 1, 1u << 20, false},
    };
    InEngineProcess([&] {
        ApaTask task(nuvi::testing::BuildLibDir());
        task.OpenChannel();
        ASSERT_NE(nullptr, AudsGetApaChnManage()->apaHandle);
        size_t driven = 0;
        const std::vector<i16> mic(AUD_APA_SAMPLE_NUM, 0);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            u32 err = 0;
            // The record is built by hand instead of with PostReference, so that the head can
            // claim things the planes do not hold, such as 383 samples, one short of a frame, or 1
            // << 20.
            AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_DATA_16K_E, &err, __FILE__, __LINE__);
            ASSERT_NE(nullptr, node);
            // What the pool left in the node's header says nothing.
            node->channelNum = 7;
            node->samplesPerChannel = 0;
            // The reader must go by word 1 for the channels and word 2 for the samples per
            // channel. The samples begin right after these words.
            const u32 head[AUD_APA_REF_HEAD_WORDS] = {42, c.channels, c.samples, 0};
            memcpy(apatest::Data(node), head, sizeof(head));
            i16 *plane = reinterpret_cast<i16 *>(apatest::Data(node) + sizeof(head));
            for (u32 i = 0; i < AUD_APA_SAMPLE_NUM; i++) {
                // The same ramp, from -6000 to 5873, is written in each case whatever the head
                // says, so a refusal can only come from the head. In the stereo case the second
                // plane is left unwritten, as only the first is read.
                plane[i] = static_cast<i16>(i * 31 - 6000);
            }
            // Posted before the frame, which then finds it. RunFrame is given no reference below,
            // so it adds no second record.
            ASSERT_EQ(0u, AcmQuePostEx(AudsQueHandlePtr(), node, Q_REF_DATA_3A_F));
            // The counters run on through the cases, so each case compares with their values from
            // just before its own frame.
            const u32 filled = Info().FillRefDataSuccess;
            const u32 refused = Info().FillRefDataFailed;
            EXPECT_EQ(AUD_APA_SAMPLE_NUM, apatest::RunFrame(task, mic.data(), nullptr, driven).size());
            // The output can reach AUDAM before the frame's handler has returned, so the counters
            // and the plane are read after a fence.
            task.Fence();
            EXPECT_EQ(filled + (c.filled ? 1 : 0), Info().FillRefDataSuccess);
            EXPECT_EQ(refused + (c.filled ? 0 : 1), Info().FillRefDataFailed);
            if (c.filled) {
                // The reference starts one APA_FRAME_SAMPLES into the plane. The floats keep the
                // integer scale: -6000 becomes -6000.0 and is not divided by 32768.
                const float *ref = &AudsGetApaChnManage()->planes[0][APA_FRAME_SAMPLES];
                for (u32 i = 0; i < AUD_APA_SAMPLE_NUM; i++) {
                    ASSERT_EQ(static_cast<float>(static_cast<i16>(i * 31 - 6000)), ref[i]) << i;
                }
            }
        }
    });
}

TEST(AudApaFrameTest, WithTheStandInFramesAreProcessedAndCounted)
{
    InEngineProcess([&] {
        ApaTask task(nuvi::testing::BuildLibDir());
        EXPECT_EQ(nullptr, AudsGetApaChnManage()->apaHandle) << "no channel before the first check";
        EXPECT_NE(nullptr, Info().src16kTo48k) << "the frame handler's converter";
        EXPECT_EQ(5u, Info().enWorkSampleRate);
        EXPECT_EQ(WORK_MODE_BUTT, Info().WorkMode);
        EXPECT_EQ(38u, Info().ulLeakThd);
        task.OpenChannel();
        ASSERT_NE(nullptr, AudsGetApaChnManage()->apaHandle);
        size_t driven = 0;
        // Silence is enough here: the test counts the steps of a frame and does not look at the
        // sound.
        std::vector<i16> mic(AUD_APA_SAMPLE_NUM, 0), ref(AUD_APA_SAMPLE_NUM, 0);
        for (u32 f = 0; f < 5; f++) {
            const std::vector<i16> out = apatest::RunFrame(task, mic.data(), ref.data(), driven);
            EXPECT_EQ(AUD_APA_SAMPLE_NUM, out.size());
        }
        task.Fence();  // the last frame's handler has returned
        // Started, called back and handed on must each be five. A difference between these
        // counters would mean a frame lost between the library and the auto-mixer.
        EXPECT_EQ(5u, Info().apaProcessCnt);
        EXPECT_EQ(5u, Info().apaCallBackCnt);
        EXPECT_EQ(0u, Info().apaProcessFailCnt);
        EXPECT_EQ(5u, Info().driveAmCnt);
    });
}

// The test's commands and its recording buffer, which exists only during a
// test; "sfthread" ends with DeInifSfData.
TEST(AudApaSfTest, StartStopAndTheRecordingBuffer)
{
    nuvi::testing::TempDir empty;
    InEngineProcess([&] {
        {
            // The inner block ends this object before the checks after it, because the exit flag
            // is set by the task's end.
            ApaTask task(empty.path());
            task.Send(AUD_TASK_AUDCTRL, Plain(MSG_START_SF));
            ASSERT_EQ(static_cast<u32>(SF_START), GetSfData()->state);
            float *buffer = GetSfData()->buffer;
            ASSERT_NE(nullptr, buffer);
            // A marker: a second start that began anew would put the counter back or replace the
            // buffer.
            GetSfData()->frameCnt = 5;
            task.Send(AUD_TASK_AUDCTRL, Plain(MSG_START_SF));
            EXPECT_EQ(5, GetSfData()->frameCnt) << "a second start changes nothing";
            EXPECT_EQ(buffer, GetSfData()->buffer);
            // The message only raises the stop flag. The change to idle and the release of the
            // buffer happen in the frame path, so one more frame has to be run.
            task.Send(AUD_TASK_AUDCTRL, Plain(MSG_STOP_SF));
            // The next frame ends the test.
            size_t driven = 0;
            std::vector<i16> mic(AUD_APA_SAMPLE_NUM, 100);
            (void)apatest::RunFrame(task, mic.data(), nullptr, driven);
            EXPECT_EQ(static_cast<u32>(SF_IDLE), GetSfData()->state);
            EXPECT_EQ(nullptr, GetSfData()->buffer);
            EXPECT_STREQ("stop detect", GetSfData()->reason);
            EXPECT_EQ(0u, GetSfData()->exit);
        }
        EXPECT_EQ(1u, GetSfData()->exit) << "the task's end stops sfthread";
        // 8 still has a name and 9 does not; an unknown type yields "error" and no null pointer.
        EXPECT_STREQ("error", GetSFTypeName(9));
        EXPECT_STREQ("echo ref check data", GetSFTypeName(8));
        float a = 0, b = 0, c = 0;
        // One null pointer among the three is accepted: the call returns 0 and the other two
        // values are still filled in.
        EXPECT_EQ(0u, GetSnrPercent(&a, &b, nullptr));
        EXPECT_EQ(0.05f, a);
        EXPECT_EQ(0.01f, b);
        (void)c;
    });
}

// The survey ends with errAioMode once the microphone is muted (the APA
// record's local mute or the capture task's) or the speaker quieted (the
// playback task's); with none of them it goes on.
TEST(AudApaSfTest, TheSurveyEndsWhenTheMicrophoneIsMutedOrTheSpeakerQuiet)
{
    audmsgtest::InEngineProcess([&] {
        ApaTask task(nuvi::testing::BuildLibDir());
        task.OpenChannel();
        const struct {
            const char *what;
            // Called with 1 to bring the condition about and with 0 to remove it. The flags of the
            // other tasks are stored atomically because the APA task reads them from its own
            // thread.
            std::function<void(u32)> set;
            const char *reason;  // null: the survey goes on
        } rows[] = {
            {"nothing", [](u32) {}, nullptr},
            {"APA local mute", [](u32 on) { Info().LocalMicMute = static_cast<u8>(on); }, "errAioMode"},
            {"capture task's mute", [](u32 on) { __atomic_store_n(&g_stAIProInfo.bMicMute, on, __ATOMIC_RELAXED); },
             "errAioMode"},
            {"playback task's quiet speaker",
             [](u32 on) { __atomic_store_n(&g_aoInfo.aostatusCtrlInfo.bSpkQuiet, on, __ATOMIC_RELAXED); }, "errAioMode"},
        };
        size_t driven = 0;
        std::vector<i16> mic(AUD_APA_SAMPLE_NUM, 100);
        for (const auto &r : rows) {
            SCOPED_TRACE(r.what);
            // A stop left from the row before would end this survey at its first frame with the
            // wrong reason.
            GetSfData()->stop = 0;
            task.Send(AUD_TASK_AUDCTRL, Plain(MSG_START_SF));
            ASSERT_EQ(static_cast<u32>(SF_START), GetSfData()->state);
            // Set after the start, so that it is the running survey that notices the condition and
            // not the start that is refused.
            r.set(1);
            (void)apatest::RunFrame(task, mic.data(), nullptr, driven);
            // The row without a condition shows that one frame alone does not end the survey. It
            // then has to be stopped by message and given another frame, or the next start would
            // find a test running and change nothing.
            if (r.reason == nullptr) {
                EXPECT_EQ(static_cast<u32>(SF_START), GetSfData()->state);
                EXPECT_EQ(1, GetSfData()->frameCnt);
                task.Send(AUD_TASK_AUDCTRL, Plain(MSG_STOP_SF));
                (void)apatest::RunFrame(task, mic.data(), nullptr, driven);
            } else {
                EXPECT_STREQ(r.reason, GetSfData()->reason);
            }
            EXPECT_EQ(static_cast<u32>(SF_IDLE), GetSfData()->state);
            EXPECT_EQ(nullptr, GetSfData()->buffer);
            // Without this the next row would end with errAioMode because of this row's condition.
            r.set(0);
        }
    });
}

// A whole test on the frame side: the survey finds the microphone loud
// enough, the recording fills, "sfthread" takes over and, the high-passed
// square wave being as loud everywhere as in its quietest part, ends it with
// errSignalMode; the buffer goes with it.
TEST(AudApaSfTest, ARecordingIsHandedToTheThread)
{
    InEngineProcess([&] {
        ApaTask task(nuvi::testing::BuildLibDir());
        task.OpenChannel();
        task.Send(AUD_TASK_AUDCTRL, Plain(MSG_START_SF));
        size_t driven = 0;
        std::vector<i16> mic(AUD_APA_SAMPLE_NUM), ref(AUD_APA_SAMPLE_NUM);
        for (u32 i = 0; i < mic.size(); i++) {
            // The microphone wave repeats every 2 samples and the reference every 3. Both divide
            // the 384 samples of a frame, so the same frame sent again and again joins up without
            // a jump.
            mic[i] = static_cast<i16>(i % 2 == 0 ? 1000 : -1000);
            ref[i] = static_cast<i16>(i % 3 == 0 ? 2000 : -1000);
        }
        // The frames that fill the recording, plus 1000 as time for "sfthread" to wake. The loop
        // leaves earlier, as soon as the state shows that the thread has taken over.
        const u32 frames = SF_TRACK_SAMPLES / AUD_APA_SAMPLE_NUM + 1000;
        for (u32 f = 0; f < frames && __atomic_load_n(&GetSfData()->state, __ATOMIC_ACQUIRE) < SF_ECHO_CHECK; f++) {
            const std::vector<i16> out = apatest::RunFrame(task, mic.data(), ref.data(), driven);
            if (f >= SF_TRACK_SAMPLES / AUD_APA_SAMPLE_NUM) {
                continue;  // the recording is full: "sfthread" takes the channel when it wakes
            }
            // The test holds the frame: the auto-mixer is driven without one.
            ASSERT_TRUE(out.empty()) << "the test owns the channel: frame " << f;
        }
        // The rest happens on "sfthread" without frames, so the test polls. The acquire load makes
        // what the thread wrote before its final state visible to the checks below.
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return __atomic_load_n(&GetSfData()->state, __ATOMIC_ACQUIRE) == 0; }));
        EXPECT_EQ(static_cast<u32>(SF_ECHO_CHECK), GetSfData()->prevState);
        EXPECT_STREQ("errSignalMode", GetSfData()->reason);
        EXPECT_EQ(nullptr, GetSfData()->buffer);
        EXPECT_EQ(0u, GetSfData()->refLoss);
        // The level of the wave in dB of full scale: 20 * log10(1000 / 32768) = -30.3.
        EXPECT_NEAR(-30.3f, GetSfData()->micSum[0], 0.1f);
        // The prompt tone: started at frame 10, stopped at the recording's
        // frame 2822 and at the test's end.
        const std::vector<audmsgtest::Got> ctrl = task.Ctrl().Drain();
        // A compound message with parameters 17 and 1 counts as a start, one with 0 and 2 as a
        // stop. The starts must match exactly; for the stops only a minimum is required.
        int starts = 0, stops = 0;
        for (const audmsgtest::Got &g : ctrl) {
            if (g.msg.msgId == MSG_PLAY_COMPOUND) {
                starts += g.msg.sdwParam1 == 17 && g.msg.sdwParam2 == 1 ? 1 : 0;
                stops += g.msg.sdwParam1 == 0 && g.msg.sdwParam2 == 2 ? 1 : 0;
            }
        }
        EXPECT_EQ(2, starts) << "the survey and the detection";
        EXPECT_GE(stops, 2);
    });
}

// Speech-like noise gated 1 s on and 0.5 s off over noise at -55 dBFS:
// with echo the far end plays it and the microphone hears it 20 ms later at
// -6 dB; without, the reference stays silent and the microphone hears a
// near talker of the same gating.
struct SfSignals {
    std::vector<i16> far, mic;
    // Both signals are made in full before any frame is sent. They have the same length, so frame
    // f starts at f * AUD_APA_SAMPLE_NUM in each.
    SfSignals(u32 frames, bool echo) : far(frames * AUD_APA_SAMPLE_NUM), mic(frames * AUD_APA_SAMPLE_NUM)
    {
        // A fixed seed, so repeated runs get the same signals and the levels compared with the
        // thresholds do not change from run to run.
        std::mt19937 rng(11);
        std::normal_distribution<double> g(0.0, 1.0);
        double lpFar = 0.0, lpOther = 0.0;
        std::vector<double> other(far.size());
        for (size_t i = 0; i < far.size(); i++) {
            // At 48 kHz 72000 samples are 1.5 s, of which the first 48000 are on: sample 47999
            // still sounds and 48000 is silent.
            const bool on = (i % 72000) < 48000;
            // A one-pole low-pass that gives the noise a speech-like tilt. Its output has a
            // deviation of 9000 * 0.2 / sqrt(1 - 0.64) = 3000, far enough below 32767 for the
            // plain cast to i16. The filter runs on through the pauses; the gate only mutes what
            // is stored.
            lpFar = 0.8 * lpFar + 0.2 * g(rng) * 9000.0;
            lpOther = 0.8 * lpOther + 0.2 * g(rng) * 9000.0;
            far[i] = static_cast<i16>(on && echo ? lpFar : 0.0);
            other[i] = on ? lpOther : 0.0;
        }
        // -55 dB of full scale is a deviation of about 58, against about 1500 for the halved
        // signal, so the pauses stand out clearly from the speech.
        const double noise = 32768.0 * std::pow(10.0, -55.0 / 20.0);
        for (size_t i = 0; i < mic.size(); i++) {
            // 960 samples are 20 ms at 48 kHz and a factor of 0.5 is -6 dB. The first 960 samples
            // have no echo yet, and the test on i also keeps the unsigned index from wrapping.
            // Without echo the microphone hears the other signal, which has nothing to do with the
            // reference.
            const double heard = echo ? (i >= 960 ? 0.5 * far[i - 960] : 0.0) : 0.5 * other[i];
            // Limited to the i16 range before rounding, since the sum of signal and noise has no
            // upper bound.
            mic[i] = static_cast<i16>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, heard + noise * g(rng)))));
        }
    }
};

// The whole detection with the 3A stand-in: offline set-up, two replays,
// the echo checks and the result applied and published. An echo that the
// canceller takes out passes the plain check (normalMode, leak level 1);
// with a silent reference no check passes (enhanceMode, leak level 3).
TEST(AudApaSfTest, DetectionChoosesAMode)
{
    const struct {
        const char *what;
        bool echo;
        const char *mode;
        u32 modeWord;
        u32 leak;
        // Whether the extra check of the reference must run. It does in the case where the plain
        // echo check does not pass.
        bool refCheck;
    } cases[] = {
        {"echo", true, "normalMode", SF_MODE_NORMAL, 1, false},
        {"silent reference", false, "enhanceMode", SF_MODE_ENHANCE, 3, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A child process for each case, so the second detection starts without the first one's
        // results and traces.
        InEngineProcess([&] {
            ApaTask task(nuvi::testing::BuildLibDir());
            task.OpenChannel();
            // The checks below count trace lines, so the info level is switched on before the
            // detection starts.
            AudsSetTraceOn(AUD_TRACE_INFO, 1);
            ASSERT_NE(nullptr, AudsGetApaChnManage()->apaHandle);
            task.Send(AUD_TASK_AUDCTRL, Plain(MSG_START_SF));
            const u32 frames = SF_REPLAY_FRAMES;
            const SfSignals sig(frames, c.echo);
            size_t driven = 0;
            // The comparison relies on the order of the states: from SF_ECHO_CHECK on the thread
            // works on the recording and needs no more frames.
            for (u32 f = 0; f < frames && __atomic_load_n(&GetSfData()->state, __ATOMIC_ACQUIRE) < SF_ECHO_CHECK;
                 f++) {
                (void)apatest::RunFrame(task, sig.mic.data() + f * AUD_APA_SAMPLE_NUM,
                                        sig.far.data() + f * AUD_APA_SAMPLE_NUM, driven);
            }
            // The replays run the whole recording through the canceller on "sfthread", hence the
            // long limit of 120 s.
            ASSERT_TRUE(nuvi::testing::WaitFor(
                [] { return __atomic_load_n(&GetSfData()->state, __ATOMIC_ACQUIRE) == SF_IDLE; }, std::chrono::seconds(120)));
            // After a success the reason holds the name of the chosen mode; in the other tests it
            // holds the cause of the end.
            EXPECT_STREQ(c.mode, GetSfData()->reason);
            EXPECT_EQ(c.modeWord, GetSfData()->mode);
            EXPECT_EQ(0.0f, GetSfData()->detectFreq) << "the stand-in's detector finds no shift";
            EXPECT_EQ(1u, task.Log().Matching("check sf 0.000000").size());
            // Exactly one line each: the plain check runs in both cases, the reference check only
            // after it has failed, and the shifted check not at all when no shift was found.
            EXPECT_EQ(1u, task.Log().Matching("SfAecCheck echo check (").size());
            EXPECT_EQ(c.refCheck ? 1u : 0u, task.Log().Matching("SfEchoCheck echo ref check data snr(").size());
            EXPECT_TRUE(task.Log().Matching("SfAecCheck echo shif check").empty()) << "no shift, no shifted check";
            EXPECT_EQ(1u, task.Log().Matching(std::string(" success ") + c.mode + " 0").size());
            EXPECT_EQ(1u, task.Log().Matching("NAESetConfig AUDIO.LEAK_LEVEL " + std::to_string(c.leak)).size());
            EXPECT_TRUE(task.Log().Matching("NAESetConfig AUDIO.FREQSHIFT ").empty()) << "no shift to store";
            // The level must arrive in two places: stored as a setting, as the trace shows, and in
            // the running record.
            EXPECT_EQ(c.leak, Info().ulLeakLevel);
            EXPECT_EQ(1u, AudsGetApaChnManage()->filterTag) << "the filters are marked for saving";
            EXPECT_EQ(0u, AudsGetApaStatus()->offline) << "the live record never went offline";
            if (c.refCheck) {
                EXPECT_EQ(SF_REPLAY_FRAMES, GetSfData()->check[2].frames) << "the reference check counted its replay";
                // SF_ECHO_GAIN_MIN separates the two cases: a gain at or below it goes with the
                // failed check, and the echo that is cancelled must lie above it.
                EXPECT_LE(GetSfData()->check[2].gain, SF_ECHO_GAIN_MIN);
            } else {
                EXPECT_GT(GetSfData()->check[0].gain, SF_ECHO_GAIN_MIN);
            }
            EXPECT_EQ(nullptr, GetSfData()->buffer);
        });
    }
}

// A stop while "sfthread" replays ends the detection with the stop's reason
// and changes no setting.
TEST(AudApaSfTest, AStopDuringTheReplays)
{
    InEngineProcess([&] {
        ApaTask task(nuvi::testing::BuildLibDir());
        task.OpenChannel();
        AudsSetTraceOn(AUD_TRACE_INFO, 1);
        task.Send(AUD_TASK_AUDCTRL, Plain(MSG_START_SF));
        const SfSignals sig(SF_REPLAY_FRAMES, true);
        size_t driven = 0;
        for (u32 f = 0; f < SF_REPLAY_FRAMES && __atomic_load_n(&GetSfData()->state, __ATOMIC_ACQUIRE) < SF_ECHO_CHECK;
             f++) {
            (void)apatest::RunFrame(task, sig.mic.data() + f * AUD_APA_SAMPLE_NUM,
                                    sig.far.data() + f * AUD_APA_SAMPLE_NUM, driven);
        }
        // The "check sf" trace shows that "sfthread" is at work on its replays, so the stop below
        // arrives in the middle of them and not during the recording.
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return !task.Log().Matching("check sf ").empty(); }, std::chrono::seconds(60)));
        // Read before the stop, so that the comparison at the end shows whether the aborted
        // detection touched the level.
        const u32 leak = Info().ulLeakLevel;
        // Called directly from the test's thread and not by message, with a reason of its own that
        // must come through unchanged.
        StopSf("user stop");
        ASSERT_TRUE(nuvi::testing::WaitFor(
            [] { return __atomic_load_n(&GetSfData()->state, __ATOMIC_ACQUIRE) == SF_IDLE; }, std::chrono::seconds(60)));
        EXPECT_STREQ("user stop", GetSfData()->reason);
        // No mode, no stored leak level and an unchanged record: a result is applied as a whole or
        // not at all.
        EXPECT_EQ(static_cast<u32>(SF_MODE_NONE), GetSfData()->mode);
        EXPECT_EQ(leak, Info().ulLeakLevel);
        EXPECT_TRUE(task.Log().Matching("NAESetConfig AUDIO.LEAK_LEVEL").empty());
        EXPECT_EQ(0u, AudsGetApaStatus()->offline);
    });
}

}  // namespace
