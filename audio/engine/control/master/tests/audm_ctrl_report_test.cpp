// The master's device reports and engine events over the real message
// system: every case runs in a forked child that is "AUDIO_MAIN", with the
// real master task, a test AUDCTRL that records what the master sends it,
// and an engine file of the test's own with three input and two output
// devices. Reports come from AUDCTRL (the device tables' own updates among
// them); events are taken by a subscriber that copies their data.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "aud_dev_table.h"
#include "aud_log.h"
#include "aud_msg.h"
#include "aud_msg_test_support.h"
#include "aud_xml_cfg.h"
#include "audm_ctrl.h"
#include "audm_ctrl_internal.h"
#include "audm_test_support.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"

namespace {

using audmsgtest::EngineTask;
using audmsgtest::Got;
using audmsgtest::LogRecorder;
using audmsgtest::Plain;
using audmsgtest::WithData;
using audmtest::Ask;
using audmtest::Bytes;
using audmtest::Master;
using audmtest::Words;
using audmtest::WordAt;

// At 200 characters this name is over the 127 that the capability answer accepts, so sub-device 33
// can show how a name that does not fit is handled.
const std::string kLongSubName(200, 'n');

// One cpu, 0x1, with three input and two output devices.
std::string EngineFile()
{
    // The raw string is closed and reopened around kLongSubName so that the long name lands in
    // sub-device 33. A cpu member set to kLeftOut gets no element in the file. The port ids,
    // sub-device ids and names below are compared literally by the cases, so a change here has to
    // be followed there.
    return audmtest::EngineFile({0, 0x1, 0x1, 0x1}, {{0x1, 1, 1, audmtest::kLeftOut}}, R"(<audio_device_capacity>
  <input>
    <item portId="0x11" dev="NUVI_AUD_INPUT_DEV_SOFT_MIC" adaptId="AUDIO_INPORT_SOFT_MIC" monitType="AUDIO_PORT_SOFT_MIC"
          devName="mic">
      <sub_item subDev="30" equipId="AUD_INPUT_E_SOFT_MIC_1" subDevName="Microphone"/>
    </item>
    <item portId="0x12" dev="NUVI_AUD_INPUT_DEV_TRS" adaptId="AUDIO_INPORT_TRS1" monitType="AUDIO_PORT_AI_LINEIN"
          devName="line">
      <sub_item subDev="32" equipId="AUD_INPUT_E_TRS1_L" subDevName="L"/>
      <sub_item subDev="33" equipId="AUD_INPUT_E_TRS1_R" subDevName=")" + kLongSubName + R"("/>
    </item>
    <item portId="0x13" dev="NUVI_AUD_INPUT_DEV_SOFT_MIC" adaptId="AUDIO_INPORT_ULTRA_MIC"
          monitType="AUDIO_PORT_ULTRA_MIC" devName="ultra">
      <sub_item subDev="79" equipId="AUD_INPUT_E_ULTRA_MIC" subDevName="U"/>
    </item>
  </input>
  <output>
    <item portId="0x0" dev="NUVI_AUD_OUTPUT_DEV_INNER_SPK" adaptId="AUDIO_OUTPORT_SOFT_SPK" monitType="AUDIO_PORT_SOFT_SPK"
          devName="spk">
      <sub_item subDev="40" equipId="AUD_OUTPUT_E_SOFT_SPK_L" subDevName="SL"/>
      <sub_item subDev="41" equipId="AUD_OUTPUT_E_SOFT_SPK_R" subDevName="SR"/>
    </item>
    <item portId="0x22" dev="NUVI_AUD_OUTPUT_DEV_HDMI" adaptId="AUDIO_OUTPORT_HDMI1" monitType="AUDIO_PORT_AO_HDMI1"
          devName="hdmi">
      <sub_item subDev="17" equipId="AUD_OUTPUT_E_HDMI1_L" subDevName="HL"/>
    </item>
  </output>
</audio_device_capacity>
)");
}

// One event as the subscriber copied it.
struct Event {
    u32 type;
    u32 subType;
    std::string data;
};

// The events the shared subscriber kept, as this file compares them.
std::vector<Event> Simple(const std::vector<audmtest::Event> &events)
{
    std::vector<Event> simple;
    for (const audmtest::Event &e : events) {
        simple.push_back(Event{e.head.type, e.head.subType, e.data});
    }
    return simple;
}

std::vector<Event> TakeEvents()
{
    return Simple(audmtest::TakeEvents());
}

// A howling report of this value closes every case.
constexpr u32 kMarker = 0x4d41524b;

bool IsMarker(const audmtest::Event &e)
{
    // The value starts at 0, which differs from kMarker, so an event of another kind or size can
    // never pass as the marker. The howling case in the table carries 3 and is likewise told
    // apart.
    u32 value = 0;
    if (e.head.type == AUDM_EVENT_TYPE_MASTER && e.head.subType == AUDM_EVENT_HOWLING && e.data.size() == 4) {
        memcpy(&value, e.data.data(), 4);
    }
    return value == kMarker;
}

// Sends the marker report and returns the events before it.
std::vector<Event> EventsUpToMarker()
{
    // The marker is sent after the reports under test and its event comes after theirs, so its
    // arrival means that they have been dealt with. This is what lets an empty result prove that a
    // report raised nothing, without any sleep. If the marker does not come, TakeEventsUpTo
    // records a failure after 10 seconds.
    AudioMsg marker = Plain(MSG_IS_HOWL, kMarker);
    EXPECT_EQ(0u, AudsSendSimpleMsgToAudmCtrl(&marker));
    return Simple(audmtest::TakeEventsUpTo(IsMarker));
}

// The engine file is handed to the base fixture as text, and each case reads it anew in its own
// child, so plug states and log lines of one case do not reach the next.
class ReportTest : public audmtest::EngineFileTest {
protected:
    ReportTest() : EngineFileTest(EngineFile()) {}

    // Runs fn in a child with the configuration read, the subscriber, a
    // recording AUDCTRL and the master.
    void InMaster(const std::function<void(LogRecorder &, EngineTask &)> &fn)
    {
        // The nesting gives the order of teardown. The subscriber and the recording task exist
        // before the master starts, so its first messages and events find a receiver. The inner
        // block ends the master before the subscriber is removed and before the recording task
        // goes away.
        InConfigured([&](LogRecorder &log) {
            EXPECT_EQ(0, NAESubscribe(audmtest::RecordEvent, nullptr));
            EngineTask slave("AUDCTRL");
            {
                Master master;
                (void)EventsUpToMarker();  // the master runs
                fn(log, slave);
            }
            (void)NAESubscribe(nullptr, nullptr);
        });
    }
};

// ---- reports that become events ----

struct ReportCase {
    // Used only as the trace text, so a failure inside the loop names its case.
    const char *name;
    u16 msgId;
    // Both parameters are used only by cases without data. With withData set, the message is built
    // from the data string alone.
    u64 p1;
    u64 p2;
    bool withData;
    std::string data;
    // Events expected in this order, each as type, subtype and raw bytes. An empty list means that
    // the report must raise nothing.
    std::vector<Event> events;
    const char *logLine;  // null: none looked for
};

TEST_F(ReportTest, EachReportRaisesItsEventWithItsData)
{
    // The length 4 is given explicitly because the literal holds zero bytes, which would otherwise
    // end the string early. With the word 7 the report is 8 bytes long, and the 0x7 in the
    // expected log line is that word.
    const std::string listChange = std::string("\x01\x01\x00\x00", 4) + Words({0x7});
    // Three words, of which the expected log line shows the first and the third: input 3 and
    // output 13.
    const std::string link = Words({3, 9, 13});
    // 44 bytes is a length the master accepts. The case below that drops one byte with substr(1)
    // gets a check line in the log and no event.
    const std::string cap(44, 'c');
    const std::string code("PROJECT01", 9);
    const std::string bandwidth(20, 'b');
    // Reports with a bare value turn their first parameter into one 32-bit word: the input gain 5
    // becomes event 7/15 with the four bytes of 5. Reports with data pass their bytes on
    // unchanged. Cases with an empty event list show that the report is consumed quietly or
    // refused with the log line given.
    const std::vector<ReportCase> cases = {
        {"in gain", MSG_SYS_IN_DEV_GAIN_CHANGE, 5, 0, false, "", {{7, 15, Words({5})}}, nullptr},
        {"out gain", MSG_SYS_OUT_DEV_GAIN_CHANGE, 6, 0, false, "", {{7, 16, Words({6})}}, nullptr},
        {"in default", MSG_SYS_EVENT_IN_DEVICE_DEFAULT_CHANGE, 7, 0, false, "", {{7, 17, Words({7})}}, nullptr},
        {"out default", MSG_SYS_EVENT_OUT_DEVICE_DEFAULT_CHANGE, 8, 0, false, "", {{7, 18, Words({8})}}, nullptr},
        {"local vad", AUDM_E_MSG_LOCAL_VAD, 1, 0, false, "", {{7, 11, Words({1})}}, nullptr},
        {"fence vad", MSG_FENCE_VAD, 2, 0, false, "", {{7, 12, Words({2})}}, nullptr},
        {"howling", MSG_IS_HOWL, 3, 0, false, "", {{7, 14, Words({3})}}, nullptr},
        {"list change", MSG_SYS_DEV_LITS_CHANGE, 0, 0, true, listChange, {{7, 19, listChange}},
         "Audio device[in, 0x7] lists change[add]."},
        {"list change without data", MSG_SYS_DEV_LITS_CHANGE, 1, 8, false, "", {},
         "The audio device list change information is empty."},
        {"stream link", MSG_CLOUD_CONFERENCE_AUX_SWITCH, 0, 0, true, link, {{7, 10, link}},
         "engine report event, inputDev:3 outputDev:13 [13 for disconnect]"},
        {"audio cap", MSG_AUDIO_CAP, 0, 0, true, cap, {{7, 13, cap}}, nullptr},
        {"audio cap of 43 bytes", MSG_AUDIO_CAP, 0, 0, true, cap.substr(1), {},
         "[AudmCtrlProcAudioCapResult]Check pointer Failed ! capAtyPtr is NULL ~!"},
        {"projection code", 18, 0, 0, true, code, {{7, 21, code}}, nullptr},
        {"projection code without data", 18, 0, 0, false, "", {}, "The audio ultra sound decode info is empty."},
        {"bandwidth", MSG_ENCODE_BANDWIDTH, 0, 0, true, bandwidth, {{7, 3, bandwidth}}, nullptr},
        {"decode error", MSG_DECODE_ERR, 1, 0, false, "", {}, nullptr},
        {"pcm end", MSG_PLAY_PCM_END_NOTIFY, 1, 0, false, "", {}, nullptr},
        {"terminate ok", MSG_SLAVE_DEV_TERMINATE_OK, 1, 0, false, "", {}, nullptr},
        {"output device list", MSG_SYS_GET_AO_DEV_INFO, 0, 0, true, std::string(336, '\0'), {}, nullptr},
        {"sco pause", MSG_SCO_PAUSE, 4, 0, false, "", {{14, 0, Words({4})}}, nullptr},
    };
    InMaster([&](LogRecorder &log, EngineTask &) {
        for (const ReportCase &c : cases) {
            SCOPED_TRACE(c.name);
            // Lines of earlier cases are dropped so that the count of exactly one below belongs to
            // this case.
            log.Clear();
            AudioMsg msg = c.withData ? WithData(c.msgId, c.data) : Plain(c.msgId, c.p1, c.p2);
            // This message is posted through the general transfer call with the API task as
            // sender, while the other reports use the two AUDCTRL senders.
            if (msg.msgId == MSG_SCO_PAUSE) {
                EXPECT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_API, AUD_TASK_AUDMCTRL, &msg, 0));
            } else if (c.withData) {
                EXPECT_EQ(0u, AudsSendDataMsgToAudmCtrl(&msg));
            } else {
                EXPECT_EQ(0u, AudsSendSimpleMsgToAudmCtrl(&msg));
            }
            std::vector<Event> got = EventsUpToMarker();
            // The sizes must agree before the loop indexes both lists by i. A mismatch returns
            // from the lambda, so the cases after it do not run.
            ASSERT_EQ(c.events.size(), got.size());
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(c.events[i].type, got[i].type);
                EXPECT_EQ(c.events[i].subType, got[i].subType);
                EXPECT_EQ(c.events[i].data, got[i].data);
            }
            if (c.logLine != nullptr) {
                EXPECT_EQ(1u, log.Matching(c.logLine).size());
            }
        }
    });
}

TEST_F(ReportTest, SlaveLogLineIsWrittenAsTheSlaveWroteIt)
{
    InMaster([](LogRecorder &log, EngineTask &) {
        AudSlaveTraceInfo line;
        // Filling the whole record with x leaves the text without a terminator, so the master has
        // to bound it itself.
        memset(&line, 'x', sizeof(line));  // neither text is terminated
        line.level = AUD_LOG_ERROR;
        line.line = 77;
        // The 13 bytes are the 12 characters of the name and its terminator. The file name
        // therefore ends properly, while the text stays unterminated.
        memcpy(line.file, "auds_dev.cpp", 13);
        const std::string bytes = Bytes(&line, sizeof(line));
        AudioMsg msg = WithData(MSG_SLAVE_LOG, bytes);
        ASSERT_EQ(0u, AudsSendDataMsgToAudmCtrl(&msg));
        (void)EventsUpToMarker();
        // The text is cut to its 1023 characters, too long with the prefix:
        // the line is dropped whole.
        EXPECT_TRUE(log.Matching("[auds_dev.cpp:77][").empty());
        // The text now ends after 100 characters, which leaves room for the prefix, so the same
        // record is written this time.
        line.text[100] = '\0';
        const std::string fitting = Bytes(&line, sizeof(line));
        AudioMsg second = WithData(MSG_SLAVE_LOG, fitting);
        ASSERT_EQ(0u, AudsSendDataMsgToAudmCtrl(&second));
        (void)EventsUpToMarker();
        // "[file:line][pid:pid]" and the text.
        std::vector<audmsgtest::Line> lines = log.Matching("[auds_dev.cpp:77][");
        // Exactly one line also confirms that the first, overlong record did not turn up late. It
        // guards the access to lines[0] as well.
        ASSERT_EQ(1u, lines.size());
        // The bracket closes the prefix, so this checks that the text follows it directly.
        EXPECT_NE(std::string::npos, lines[0].text.find("]xxxx"));
        // The level travels in the record and is mapped from the slave's constant to the logger's
        // own.
        EXPECT_EQ(AUD_LOGGER_ERROR, lines[0].level);

        // 100 bytes are far fewer than the record holds, its text alone being longer. The master
        // must refuse such data instead of reading past its end, and says so with the check line
        // below.
        const std::string hundred(100, 'x');
        AudioMsg shorter = WithData(MSG_SLAVE_LOG, hundred);
        ASSERT_EQ(0u, AudsSendDataMsgToAudmCtrl(&shorter));
        (void)EventsUpToMarker();
        EXPECT_EQ(1u, log.Matching("[AudmCtrlProSlaveLogMsg]Check pointer Failed ! traceInfo is NULL ~!").size());
    });
}

TEST_F(ReportTest, DelayTestIsEchoedWithDataOfTheSameLength)
{
    InMaster([](LogRecorder &, EngineTask &slave) {
        // Only the length of the echo is compared below, not its bytes, since the rule under test
        // is that 100 bytes in give 100 bytes out.
        const std::string filler(100, 'd');
        AudioMsg test = WithData(AUDM_MSG_MSC_DELAY_TEST, filler);
        ASSERT_EQ(0u, AudsSendDataMsgToAudmCtrl(&test));
        // The second parameter is a huge number on purpose: with no data attached it must not be
        // taken for a length to echo.
        AudioMsg bare = Plain(AUDM_MSG_MSC_DELAY_TEST, 0x1234, 1u << 30);  // no data: nothing echoed
        ASSERT_EQ(0u, AudsSendSimpleMsgToAudmCtrl(&bare));
        (void)EventsUpToMarker();
        // Counting starts after the marker, when both tests have been handled, so a total of 1
        // shows that the first was echoed once and the second not at all.
        size_t echoes = 0;
        for (const Got &got : slave.Drain()) {
            if (got.msg.msgId == MSG_MSC_DELAY_TEST) {
                echoes++;
                EXPECT_TRUE(got.hasData);
                EXPECT_EQ(100u, got.data.size());
            }
        }
        EXPECT_EQ(1u, echoes);
    });
}

TEST_F(ReportTest, PromptToneReportSetsTheRingStatus)
{
    InMaster([](LogRecorder &log, EngineTask &) {
        AudioMsg notify = Plain(MSG_PLAY_COMPOUND_NOTIFY, 1);
        ASSERT_EQ(0u, AudsSendSimpleMsgToAudmCtrl(&notify));
        (void)EventsUpToMarker();
        // The ring status is read back with a synchronous request, as its first word. The
        // notification itself gives no answer, so the marker before it makes sure that the status
        // was already set.
        EXPECT_EQ(1u, WordAt(Ask(Plain(MSG_DIAG_GET_STATUS_INFO)), 0));
        EXPECT_EQ(1u, log.Matching("[PlayCompoundNotify MSG] param1 = [1]").size());
    });
}

// ---- device plug events ----

TEST_F(ReportTest, PlugChangesOfTheDeviceTablesBecomeStatusEvents)
{
    InMaster([](LogRecorder &log, EngineTask &) {
        // The call changes the device table of this process, and the table itself sends the report
        // to the master. No message is built by the test here.
        AudioUpdateInPortPlug(AudsGetInPortEnum("AUDIO_INPORT_SOFT_MIC"), 1);
        std::vector<Event> got = EventsUpToMarker();
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(1u, got[0].subType);
        // The three words are port id, plugged and in use, as the log line for the same event
        // confirms.
        EXPECT_EQ(Words({0x11, 1, 0}), got[0].data);
        EXPECT_EQ(2u, log.Matching("AUDIO DEVICE Input [mic] plug in, use[0]").size());  // operation line and its debug copy

        // The value the port already has: no report, no event.
        AudioUpdateInPortPlug(AudsGetInPortEnum("AUDIO_INPORT_SOFT_MIC"), 1);
        // Without this rule every repeated update would reach the subscriber as a new plug event.
        EXPECT_TRUE(EventsUpToMarker().empty());

        // An output of kind HDMI: its status, then output type 4.
        AudioUpdateOutPortPlug(AudsGetOutPortEnum("AUDIO_OUTPORT_HDMI1"), 1);
        got = EventsUpToMarker();
        // One report gives two events here, and their order is checked: the port's status first,
        // then the output type with its connect flag.
        ASSERT_EQ(2u, got.size());
        EXPECT_EQ(7u, got[0].type);
        EXPECT_EQ(2u, got[0].subType);
        EXPECT_EQ(Words({0x22, 1, 0}), got[0].data);
        EXPECT_EQ(15u, got[1].type);
        EXPECT_EQ(Words({4, 1}), got[1].data);
        EXPECT_EQ(1u, log.Matching("report outputtype status type[4] connect[1].").size());

        // An output of kind built-in speaker: its status only.
        AudioMsg spk = Plain(MSG_SYS_OUTPUT_DEV_EVENT, 0);
        // The report names its port in the first parameter, here port 0, the speaker. Nothing has
        // plugged it, so the status is 0 and the log calls it pulled out. The single event shows
        // that no output type event follows for this kind.
        ASSERT_EQ(0u, AudsSendSimpleMsgToAudmCtrl(&spk));
        got = EventsUpToMarker();
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(Words({0, 0, 0}), got[0].data);
        EXPECT_EQ(2u, log.Matching("AUDIO DEVICE Output [spk] pull out, use[0]").size());  // operation line and its debug copy

        // Ports that are gone: their status with nothing plugged.
        for (u16 id : {static_cast<u16>(MSG_SYS_INPUT_DEV_EVENT), static_cast<u16>(MSG_SYS_OUTPUT_DEV_EVENT)}) {
            // 0x99 is in neither device table. The event still goes out with the port id kept and
            // both flags 0, under subtype 1 for the input and 2 for the output.
            AudioMsg gone = Plain(id, 0x99);
            ASSERT_EQ(0u, AudsSendSimpleMsgToAudmCtrl(&gone));
            got = EventsUpToMarker();
            ASSERT_EQ(1u, got.size()) << id;
            EXPECT_EQ(id == MSG_SYS_INPUT_DEV_EVENT ? 1u : 2u, got[0].subType);
            EXPECT_EQ(Words({0x99, 0, 0}), got[0].data);
        }
        // Two reports named a missing port, yet this wording is expected only once.
        EXPECT_EQ(1u, log.Matching("InCap is not found. The device has been deleted.").size());

        // The status answers read the same flags.
        EXPECT_EQ(Words({0x11, 1, 0}), Ask(Plain(MSG_GET_INPUT_DEV_STATUS, 0x11)));
        EXPECT_EQ(Words({0x22, 1, 0}), Ask(Plain(MSG_GET_OUTPUT_DEV_STATUS, 0x22)));
        // Port 0x22 exists only as an output, so asking for it as an input finds nothing. The
        // answer is then zero in all three words, the port id included, unlike the event for a
        // missing port above, which keeps the id.
        EXPECT_EQ(Words({0, 0, 0}), Ask(Plain(MSG_GET_INPUT_DEV_STATUS, 0x22)));
    });
}

// ---- the input device list ----

TEST_F(ReportTest, InputDeviceReportListsEveryDeviceWithItsSubDevices)
{
    InMaster([](LogRecorder &, EngineTask &) {
        // The report is filled with zeros apart from its first three words and, later, the count.
        // Port ids and sub-devices seen in the event can therefore only come from the master's own
        // configuration.
        u32 report[AUDM_DEV_INFO_LEN / 4] = {};
        report[0] = 10;
        report[1] = 11;
        report[2] = 12;
        const std::string zero = Bytes(report, sizeof(report));
        AudioMsg none = WithData(MSG_SYS_GET_AI_DEV_INFO, zero);
        ASSERT_EQ(0u, AudsSendDataMsgToAudmCtrl(&none));  // a count of 0: nothing
        EXPECT_TRUE(EventsUpToMarker().empty());

        // The count alone turns the same report from one that is ignored into one that raises an
        // event.
        report[AUDM_DEV_INFO_COUNT_WORD] = 3;
        const std::string counted = Bytes(report, sizeof(report));
        AudioMsg three = WithData(MSG_SYS_GET_AI_DEV_INFO, counted);
        ASSERT_EQ(0u, AudsSendDataMsgToAudmCtrl(&three));
        std::vector<Event> got = EventsUpToMarker();
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(0u, got[0].subType);
        // The event has the full structure size whatever its count, and this must hold before the
        // bytes are copied into the structure.
        ASSERT_EQ(sizeof(AudmIoVolEvent), got[0].data.size());
        AudmIoVolEvent event;
        memcpy(&event, got[0].data.data(), sizeof(event));
        EXPECT_EQ(10u, event.words[0]);
        EXPECT_EQ(12u, event.words[2]);
        ASSERT_EQ(3u, event.count);
        EXPECT_EQ(0x11u, event.entries[0].portId);
        // Entry 1 is the line input, whose two sub-devices are 32 and 33. Index 1 is thus
        // sub-device 33, and its word is the number of the equipment name given in the engine
        // file.
        EXPECT_EQ(2u, event.entries[1].subCount);
        EXPECT_EQ(33u, event.entries[1].subIds[1]);
        EXPECT_EQ(AudsGetInputEquipEnum("AUD_INPUT_E_TRS1_R"), event.entries[1].subWords[1]);
        EXPECT_EQ(0x13u, event.entries[2].portId);
    });
}

struct BatchCase {
    u32 devices;
    // No devices still give one event, with count 0. 33 devices give events of 32 and 1, and 65
    // give 32, 32 and 1.
    std::vector<u32> counts;  // entry count of each event
};

// This case needs no master or child, because it calls the function that raises the events
// directly.
TEST(IoVolEventTest, DevicesGoThirtyTwoToAnEvent)
{
    const std::vector<BatchCase> cases = {{0, {0}}, {1, {1}}, {32, {32}}, {33, {32, 1}}, {65, {32, 32, 1}}};
    ASSERT_EQ(0, NAESubscribe(audmtest::RecordEvent, nullptr));
    const u32 words[3] = {1, 2, 3};
    for (const BatchCase &c : cases) {
        SCOPED_TRACE(c.devices);
        std::vector<AudmIoVolEntry> entries(c.devices);
        for (u32 i = 0; i < c.devices; ++i) {
            // Every entry gets its own port id, so a device that is lost, repeated or moved at a
            // batch border shows up as a wrong id.
            entries[i].portId = 0x100 + i;
            entries[i].subCount = 1;
            entries[i].subIds[0] = i;
        }
        (void)TakeEvents();
        // The events are taken right after the call without waiting, so they must have reached the
        // subscriber by the time it returns.
        AudmRaiseIoVolEvents(words, entries.data(), c.devices);
        std::vector<Event> got = TakeEvents();
        ASSERT_EQ(c.counts.size(), got.size());
        // The index runs on across events. With 33 devices the second event's only entry is
        // expected to be 0x100 + 32, which is 0x120.
        u32 next = 0;
        for (size_t e = 0; e < got.size(); ++e) {
            AudmIoVolEvent event;
            ASSERT_EQ(sizeof(event), got[e].data.size());
            memcpy(&event, got[e].data.data(), sizeof(event));
            EXPECT_EQ(c.counts[e], event.count);
            EXPECT_EQ(3u, event.words[2]);
            for (u32 i = 0; i < event.count; ++i, ++next) {
                EXPECT_EQ(0x100 + next, event.entries[i].portId);  // every device exactly once, in order
            }
        }
        EXPECT_EQ(c.devices, next);
    }
    (void)NAESubscribe(nullptr, nullptr);
}

// ---- the capability answers ----

struct CapsCase {
    const char *name;
    u64 p1;
    // A number of records for queries 2 and 3, a port id for queries 4 and 5.
    u64 p2;
    // Expected length of the answer in bytes, where 0 stands for an answer without data.
    size_t size;
};

TEST_F(ReportTest, CapabilityAnswersByQueryType)
{
    InMaster([](LogRecorder &log, EngineTask &) {
        // The first parameter picks the query: 0 and 1 count the inputs and outputs, 2 and 3 list
        // records, 4 and 5 fetch the record of one port. A list may ask for up to 16 records. 17
        // gives an empty answer and not a shortened list, while a missing port still gives a
        // record of full size.
        const std::vector<CapsCase> sizes = {
            {"input count", 0, 0, 4},
            {"output count", 1, 0, 4},
            {"17 input records", 2, 17, 0},
            {"16 input records", 2, 16, 16 * sizeof(AudDevInCaps)},
            {"no input records", 2, 0, 0},
            {"17 output records", 3, 17, 0},
            {"one input record", 4, 0x11, sizeof(AudDevInCaps)},
            {"a missing input port", 4, 0x99, sizeof(AudDevInCaps)},
            {"the main output", 5, 0, sizeof(AudDevOutCaps)},
            {"an unknown query", 6, 0, 0},
        };
        for (const CapsCase &c : sizes) {
            EXPECT_EQ(c.size, Ask(Plain(MSG_SYS_GET_DEVICE_CAPS, c.p1, c.p2)).size()) << c.name;
        }
        // The size checks above have already asked for the input count, so its log line must be
        // cleared before it is counted.
        log.Clear();
        EXPECT_EQ(3u, WordAt(Ask(Plain(MSG_SYS_GET_DEVICE_CAPS, 0)), 0));
        EXPECT_EQ(2u, WordAt(Ask(Plain(MSG_SYS_GET_DEVICE_CAPS, 1)), 0));
        EXPECT_EQ(1u, log.Matching("get Device inCaps size:3").size());

        // Four input records of three devices: the last all zero; sub-device
        // ids and names from the sub-device table, a name of 128 characters
        // or more left out.
        log.Clear();
        const std::string list = Ask(Plain(MSG_SYS_GET_DEVICE_CAPS, 2, 4));
        // The answer has as many records as were asked for, not as many as there are devices. The
        // check also protects the copy into records.
        ASSERT_EQ(4 * sizeof(AudDevInCaps), list.size());
        std::vector<AudDevInCaps> records(4);
        memcpy(records.data(), list.data(), list.size());
        EXPECT_EQ(0x11u, records[0].portId);
        EXPECT_STREQ("mic", records[0].devName);
        EXPECT_EQ(30u, records[0].subIds[0]);
        EXPECT_STREQ("Microphone", records[0].subNames[0]);
        EXPECT_EQ(33u, records[1].subIds[1]);
        // Only the name is dropped when it is too long. The sub-device keeps its place and its id
        // 33, as the check before shows.
        EXPECT_STREQ("", records[1].subNames[1]);
        EXPECT_EQ(1u, log.Matching("set Input sebDev Name err. subdev[33]").size());
        EXPECT_EQ(1u, log.Matching("get input dev list, size[3]").size());
        EXPECT_EQ(std::string(sizeof(AudDevInCaps), '\0'), Bytes(&records[3], sizeof(AudDevInCaps)));

        AudDevOutCaps main;
        const std::string one = Ask(Plain(MSG_SYS_GET_DEVICE_CAPS, 5, 0));
        ASSERT_EQ(sizeof(main), one.size());
        memcpy(&main, one.data(), sizeof(main));
        EXPECT_STREQ("spk", main.devName);
        EXPECT_EQ(2u, main.subCount);
        EXPECT_EQ(41u, main.subIds[1]);
        EXPECT_STREQ("SR", main.subNames[1]);
        // A port that is not found cannot be told from the length of the answer, only from its
        // contents: the record is all zero and does not repeat the port asked for.
        EXPECT_EQ(std::string(sizeof(AudDevInCaps), '\0'), Ask(Plain(MSG_SYS_GET_DEVICE_CAPS, 4, 0x99)));
    });
}

TEST_F(ReportTest, MainOutputCapabilityIsRaisedAsItsOwnEvent)
{
    InMaster([](LogRecorder &log, EngineTask &) {
        // The known port goes first and the missing one second, so one event in total shows that
        // the second request ended in its log line alone.
        for (u64 port : {0x22ull, 0x99ull}) {
            AudioMsg sync = Plain(MSG_SYNC_MAIN_OUTPUT_INFO, port);
            ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_API, AUD_TASK_AUDMCTRL, &sync, 0));
        }
        std::vector<Event> got = EventsUpToMarker();
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(13u, got[0].type);
        ASSERT_EQ(sizeof(AudDevOutCaps), got[0].data.size());
        // The port id is the second word of the record, at byte offset 4.
        EXPECT_EQ(0x22u, WordAt(got[0].data, 1));
        EXPECT_EQ(1u, log.Matching("main output port[0x99] has no capability record").size());
    });
}

// ---- the inspection ----

TEST(InspectReadTest, PortsComeFromTheDeviceTables)
{
    // The child keeps the records added here out of the device tables that other cases in this
    // process would see.
    nuvi::testing::ExpectChildPasses([] {
        // The adaptId values 32, 60, 0 and 9 differ from the port ids 1 to 4, so the inspection
        // passes only if it finds its ports by adaptId.
        AudInDeviceCap trs = {};
        trs.adaptId = 32;
        trs.caps.portId = 1;
        trs.state.plug = 1;
        AudInDeviceCap ultra = {};
        ultra.adaptId = 60;
        ultra.caps.portId = 2;
        ultra.state.use = 1;
        ultra.state.sampleRate = 48000;
        AudInDeviceCap mic = {};
        mic.adaptId = 0;
        mic.caps.portId = 3;
        mic.caps.subCount = 2;
        // Four bytes copy the terminator too. This device name is what sets micIsXlr below.
        memcpy(mic.caps.devName, "XLR", 4);
        AudOutDeviceCap hdmi = {};
        hdmi.adaptId = 9;
        hdmi.caps.portId = 4;
        (void)AudmAddInDeviceCapacity(&trs);
        (void)AudmAddInDeviceCapacity(&ultra);
        (void)AudmAddInDeviceCapacity(&mic);
        (void)AudmAddOutDeviceCapacity(&hdmi);
        // The structure is not initialised here, so the zeros expected below for absent ports have
        // to be written by the read itself.
        AudmInspectInfo info;
        AudmInspectReadInfo(&info);
        EXPECT_EQ(1, info.inTrs1.exists);
        EXPECT_EQ(1, info.inTrs1.plugged);
        EXPECT_EQ(0, info.inMicArr.exists);
        EXPECT_EQ(0, info.outTrs1.exists);
        EXPECT_EQ(1, info.outHdmi1.exists);
        EXPECT_EQ(0, info.outHdmi1.plugged);
        EXPECT_EQ(1, info.micHasCap);
        EXPECT_EQ(1, info.micIsXlr);
        EXPECT_EQ(2u, info.micSubNum);
        EXPECT_EQ(1, info.ultraHasCap);
        EXPECT_EQ(1, info.ultraInUse);
        EXPECT_EQ(0, info.ultraMute);
        EXPECT_EQ(48000u, info.ultraRate);
        EXPECT_EQ(0u, AudUltraSoundHighFreFt(&info));
        // The conditional turns an item result of 0 into 1, so this line expects AudLineInFt to
        // return 0.
        EXPECT_EQ(1u, AudLineInFt(&info) == 0 ? 1u : 0u);  // input port 32 plugged
    });
}

}  // namespace
